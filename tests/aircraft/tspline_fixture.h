// Writes T-spline IGA files for the reader's tests, benchmarks and fuzz seeds:
// the container, framed binary blocks, and whole surfaces built from control
// points, quad or triangle faces and optional Bézier-extraction data.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/tspline.h"
#include "common/pcg64.h"

namespace halvane::tspline::fixture {

template <class T>
void put_le(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// A framed binary block content: identifier, length, payload, length, LF.
inline std::string binary_block(const std::string& payload, bool trailing_lf = true) {
    std::string out;
    put_le<std::uint64_t>(out, 7);
    put_le<std::uint64_t>(out, payload.size());
    out += payload;
    put_le<std::uint64_t>(out, payload.size());
    if (trailing_lf) out += '\n';
    return out;
}

inline std::string points_payload(const std::vector<std::array<double, 4>>& points) {
    std::string out;
    for (const auto& p : points)
        for (double v : p) put_le(out, v);
    return out;
}

inline std::string values_payload(const std::vector<double>& values) {
    std::string out;
    for (double v : values) put_le(out, v);
    return out;
}

inline std::string pieces_payload(const std::vector<PieceEntry>& pieces) {
    std::string out;
    for (const auto& p : pieces) {
        put_le(out, p.packed_order);
        put_le(out, p.s_index);
        put_le(out, p.t_index);
        put_le(out, p.point_index);
    }
    return out;
}

inline std::string shapes_payload(const std::vector<std::uint32_t>& ends) {
    std::string out;
    for (std::uint32_t end : ends) {
        put_le(out, end);
        put_le<std::uint32_t>(out, 0);
        put_le<std::uint32_t>(out, 0);
    }
    return out;
}

// The header and the blocks in the order given.
inline std::string container(const std::vector<std::pair<std::string, std::string>>& blocks) {
    std::string out = "#TSS0001\n";
    for (const auto& [tag, content] : blocks) out += "BLOCK:\n" + tag + "\n" + content;
    return out;
}

// Shortest text that reads back as the same double.
inline std::string number(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// A surface to write: control points by vertex number (weighted xyz and
// weight, in the order given), faces as vertex loops, and optional
// extraction blocks.
struct SurfaceFile {
    std::vector<std::pair<long long, std::array<double, 4>>> points;
    std::vector<std::vector<long long>> faces;
    std::string degree = "3";
    std::optional<std::vector<double>> vecdict;
    std::optional<std::vector<PieceEntry>> pieces;
    std::optional<std::vector<std::uint32_t>> shape_ends;
    std::string line_end = "\n";

    // The TS0200 text: one loop of half-edges per face, a "v" row per point
    // naming the first half-edge that carries its vertex, "0g" rows, and an
    // "f" row per face.
    std::string ts0200() const {
        std::string text = "#TS0200" + line_end + "degree " + degree + line_end;
        std::map<long long, size_t> carrier;
        size_t h = 0;
        for (const auto& face : faces) {
            const size_t n = face.size();
            for (size_t k = 0; k < n; ++k) {
                const size_t next = h - k + (k + 1) % n;
                const size_t previous = h - k + (k + n - 1) % n;
                text += "l " + std::to_string(next) + " " + std::to_string(previous) + " -1 " +
                        std::to_string(face[k]) + " 0 0 0" + line_end;
                carrier.emplace(face[k], h);
                h += 1;
            }
        }
        for (const auto& [vertex, p] : points) {
            text += "v " + std::to_string(carrier.at(vertex)) + line_end;
            text += "0g " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + " " + number(p[3]) + line_end;
        }
        size_t first = 0;
        for (const auto& face : faces) {
            text += "f " + std::to_string(first) + line_end;
            first += face.size();
        }
        return text;
    }

    std::vector<std::pair<std::string, std::string>> blocks() const {
        std::vector<std::array<double, 4>> stored;
        for (const auto& [vertex, p] : points) stored.push_back(p);
        std::vector<std::pair<std::string, std::string>> out = {
            {"IGAFILE", "fixture\n"},
            {"SRFTYPE", "tspline-g0\n"},
            {"TSM----", ts0200()},
            {"PT3DW--", binary_block(points_payload(stored))},
        };
        if (vecdict) out.emplace_back("VECDICT", binary_block(values_payload(*vecdict)));
        if (pieces) out.emplace_back("2DPIECE", binary_block(pieces_payload(*pieces)));
        if (shape_ends) out.emplace_back("SHAPE--", binary_block(shapes_payload(*shape_ends)));
        return out;
    }

    std::string bytes() const { return container(blocks()); }
};

inline std::uint32_t packed_order(std::uint32_t order_s, std::uint32_t order_t) { return order_s | (order_t << 16); }

// A rows × cols grid of control points (vertex r * cols + c), unit weights,
// at (c, r, z(r, c)) with quad faces.
inline SurfaceFile grid_surface(int rows, int cols) {
    SurfaceFile file;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const double z = 0.1 * ((r * 7 + c * 3) % 5);
            file.points.push_back({static_cast<long long>(r) * cols + c, {double(c), double(r), z, 1.0}});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            const long long v = static_cast<long long>(r) * cols + c;
            file.faces.push_back({v, v + 1, v + cols + 1, v + cols});
        }
    }
    return file;
}


// A bicubic B-spline patch on the knots 0,0,0,0,1,2,2,2,2 in both directions:
// 5 x 5 control points of grid_surface, 2 x 2 elements whose pieces carry
// the Bézier extraction operator in tensor form.
inline SurfaceFile bicubic_patch() {
    // Bézier extraction operators of the two elements of 0,0,0,0,1,2,2,2,2:
    // row i holds the Bernstein coefficients of basis function i.
    const double C[2][5][4] = {
        {{1, 0, 0, 0}, {0, 1, 0.5, 0.25}, {0, 0, 0.5, 0.5}, {0, 0, 0, 0.25}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0.25, 0, 0, 0}, {0.5, 0.5, 0, 0}, {0.25, 0.5, 1, 0}, {0, 0, 0, 1}}};
    SurfaceFile file = grid_surface(5, 5);
    std::vector<double> vecdict;
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < 5; ++i)
            for (int a = 0; a < 4; ++a) vecdict.push_back(C[e][i][a]);
    auto row_of = [](int e, int i) { return static_cast<std::uint32_t>((e * 5 + i) * 4); };
    std::vector<PieceEntry> pieces;
    std::vector<std::uint32_t> ends;
    for (int et = 0; et < 2; ++et) {          // t runs along the grid rows
        for (int es = 0; es < 2; ++es) {      // s along the columns
            for (int r = et; r < et + 4; ++r)
                for (int c = es; c < es + 4; ++c)
                    pieces.push_back({packed_order(4, 4), row_of(es, c), row_of(et, r), std::uint32_t(r * 5 + c)});
            ends.push_back(static_cast<std::uint32_t>(pieces.size()));
        }
    }
    file.vecdict = vecdict;
    file.pieces = pieces;
    file.shape_ends = ends;
    return file;
}

// A rational quarter cylinder of radius 1 and height 1: quadratic in s
// (the arc, middle weight sqrt(1/2)), linear in t; one element.
inline SurfaceFile quarter_cylinder() {
    const double w = std::sqrt(0.5);
    SurfaceFile file;
    // Quadratic in s (the arc), linear in t (the height); xyz stored weighted.
    for (int r = 0; r < 2; ++r) {
        const double z = r;
        file.points.push_back({r * 3 + 0, {1, 0, z, 1}});
        file.points.push_back({r * 3 + 1, {w, w, w * z, w}});
        file.points.push_back({r * 3 + 2, {0, 1, z, 1}});
    }
    file.faces = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    std::vector<double> identity;
    std::vector<PieceEntry> pieces;
    for (std::uint32_t k = 0; k < 6; ++k) {
        for (std::uint32_t m = 0; m < 6; ++m) identity.push_back(m == k ? 1.0 : 0.0);
        pieces.push_back({packed_order(3, 2), k * 6, 0xFFFFFFFFu, k});
    }
    file.vecdict = identity;
    file.pieces = pieces;
    file.shape_ends = std::vector<std::uint32_t>{6};
    return file;
}

// grid_surface with one bilinear element per face: (rows - 1) x (cols - 1)
// elements, each blending its four corner points.
inline SurfaceFile bilinear_grid(int rows, int cols) {
    SurfaceFile file = grid_surface(rows, cols);
    std::vector<double> unit;
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m) unit.push_back(m == k ? 1.0 : 0.0);
    std::vector<PieceEntry> pieces;
    std::vector<std::uint32_t> ends;
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            const std::uint32_t v = static_cast<std::uint32_t>(r * cols + c);
            const std::uint32_t corners[4] = {v, v + 1, v + static_cast<std::uint32_t>(cols),
                                              v + static_cast<std::uint32_t>(cols) + 1};
            for (std::uint32_t k = 0; k < 4; ++k) pieces.push_back({packed_order(2, 2), 4 * k, 0xFFFFFFFFu, corners[k]});
            ends.push_back(static_cast<std::uint32_t>(pieces.size()));
        }
    }
    file.vecdict = unit;
    file.pieces = pieces;
    file.shape_ends = ends;
    return file;
}

// The valid files that the mutation test and the fuzzer start from.
inline std::vector<std::string> seed_files() {
    return {bicubic_patch().bytes(), quarter_cylinder().bytes(), bilinear_grid(3, 4).bytes(), grid_surface(3, 3).bytes()};
}

// One to four random edits of a file: bit flips, bytes, deletions, inserted
// tokens of the format, duplicated runs, a cut, extreme 32-bit fields.
inline std::string mutate(std::string bytes, halvane::Pcg64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng.next_u64() % n); };
    static const std::vector<std::string> tokens = {
        "BLOCK:\n", "#TS0200", "\n", "\r\n", " ", "-", "0", "1", "-1", "9223372036854775807", "99999999999999999999",
        "1e400", "nan", "l 0 0 0 0 0 0 0\n", "v 0\n", "f 0\n", "0g 0 0 0 1\n", "degree 3\n", "\xC0\xAF", "\xE3\x80\x80",
        std::string(8, '\xFF'), std::string(4, '\0'), "SHAPE--\n", "2DPIECE\n", "VECDICT\n", "PT3DW--\n"};
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(bytes.size() + 1);
        switch (pick(7)) {
            case 0:   // flip a bit
                if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(8)));
                break;
            case 1:   // set a byte
                if (at < bytes.size()) bytes[at] = static_cast<char>(rng.next_u64());
                break;
            case 2:   // delete a run
                bytes.erase(at, 1 + pick(16));
                break;
            case 3:   // insert a token
                bytes.insert(at, tokens[pick(tokens.size())]);
                break;
            case 4: {   // duplicate a run
                const size_t n = 1 + pick(64);
                if (at < bytes.size()) bytes.insert(at, bytes.substr(at, n));
                break;
            }
            case 5:   // cut the file
                bytes.resize(at);
                break;
            default: {   // overwrite a 32-bit field with an extreme value
                const std::uint32_t values[] = {0, 1, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 33, 0x00210021u};
                const std::uint32_t v = values[pick(8)];
                if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &v, 4);
                break;
            }
        }
    }
    return bytes;
}


}  // namespace halvane::tspline::fixture
