#include "aircraft/aircraft_stl.h"

#include <lzma.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <numbers>

#include "aircraft/body1_stl_data.h"
#include "aircraft/hpa_pilot_stl_data.h"
#include "common/errors.h"

namespace halvane::aircraft {

namespace {

constexpr std::string_view kB85Alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";

// Largest decompressed size accepted from one packed text.
constexpr size_t kMaxUnpacked = size_t{512} << 20;

std::array<int, 256> b85_values() {
    std::array<int, 256> values;
    values.fill(-1);
    for (size_t i = 0; i < kB85Alphabet.size(); ++i) values[static_cast<unsigned char>(kB85Alphabet[i])] = static_cast<int>(i);
    return values;
}

std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float read_f32(const unsigned char* p) { return std::bit_cast<float>(read_u32(p)); }

std::string lzma_complaint(lzma_ret code) {
    switch (code) {
        case LZMA_MEM_ERROR: return "メモリが足りません";
        case LZMA_FORMAT_ERROR: return "XZ 形式ではありません";
        case LZMA_OPTIONS_ERROR: return "対応していない XZ の設定です";
        case LZMA_DATA_ERROR: return "XZ データが壊れています";
        case LZMA_BUF_ERROR: return "XZ データが途中で終わっています";
        default: return "XZ データを展開できません (コード " + std::to_string(static_cast<int>(code)) + ")";
    }
}

// Reflects every point of a figure into the analysis frame and moves it; the
// triangles are taken the other way round, since each placement mirrors the
// file's axes and the placed figure is to face outward like the file's.
PartMesh placed(const StlMesh& figure, MeshVertices vertices) {
    PartMesh part;
    part.vertices = std::move(vertices);
    part.tris = figure.tris_reversed;
    part.color = PILOT_COLOR;
    return part;
}

struct Bounds {
    Eigen::RowVector3d min;
    Eigen::RowVector3d max;
};

Bounds bounds_of(const MeshVertices& v) {
    if (v.rows() == 0) return {Eigen::RowVector3d::Zero(), Eigen::RowVector3d::Zero()};
    return {v.colwise().minCoeff(), v.colwise().maxCoeff()};
}

// The body figure prone along +Z, crown at z = 0, centred in x and y, metres.
MeshVertices prone_body(const StlMesh& figure) {
    const Bounds b = bounds_of(figure.vertices);
    const double cx = (b.min.x() + b.max.x()) / 2.0;
    const double cz = (b.min.z() + b.max.z()) / 2.0;
    MeshVertices out(figure.vertices.rows(), 3);
    for (Eigen::Index i = 0; i < out.rows(); ++i) {
        out(i, 0) = (figure.vertices(i, 0) - cx) * 0.001;
        out(i, 1) = (figure.vertices(i, 2) - cz) * 0.001;
        out(i, 2) = (figure.vertices(i, 1) - b.min.y()) * 0.001;
    }
    return out;
}

void shift(MeshVertices& v, double dx, double dy, double dz) {
    v.col(0).array() += dx;
    v.col(1).array() += dy;
    v.col(2).array() += dz;
}

// ------------------------------------------------------------- cache

struct CacheEntry {
    std::string text;
    std::string label;
    std::shared_ptr<const StlMesh> mesh;
};

std::mutex cache_mutex;
std::list<CacheEntry> cache;  // most recently used first
constexpr size_t kCacheSize = 4;

std::shared_ptr<const StlMesh> cache_lookup(std::string_view text, std::string_view label) {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->label == label && it->text == text) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().mesh;
        }
    }
    return nullptr;
}

std::shared_ptr<const StlMesh> cache_store(std::string_view text, std::string_view label,
                                           std::shared_ptr<const StlMesh> mesh) {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->label == label && it->text == text) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().mesh;
        }
    }
    cache.push_front({std::string(text), std::string(label), std::move(mesh)});
    while (cache.size() > kCacheSize) cache.pop_back();
    return cache.front().mesh;
}

}  // namespace

// ------------------------------------------------------ packed form

std::string b85encode(std::string_view bytes) {
    const size_t padding = (4 - bytes.size() % 4) % 4;
    std::string padded(bytes);
    padded.append(padding, '\0');
    std::string out;
    out.reserve(padded.size() / 4 * 5);
    for (size_t i = 0; i < padded.size(); i += 4) {
        std::uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = word << 8 | static_cast<unsigned char>(padded[i + k]);
        char chunk[5];
        for (int k = 4; k >= 0; --k) {
            chunk[k] = kB85Alphabet[word % 85];
            word /= 85;
        }
        out.append(chunk, 5);
    }
    out.resize(out.size() - padding);
    return out;
}

std::string b85decode(std::string_view text) {
    static const std::array<int, 256> values = b85_values();
    const size_t padding = (5 - text.size() % 5) % 5;
    std::string padded(text);
    padded.append(padding, '~');
    std::string out;
    out.reserve(padded.size() / 5 * 4);
    for (size_t i = 0; i < padded.size(); i += 5) {
        std::uint64_t acc = 0;
        for (size_t k = 0; k < 5; ++k) {
            const int value = values[static_cast<unsigned char>(padded[i + k])];
            if (value < 0) throw InvalidValue("Base85 の文字が不正です (位置 " + std::to_string(i + k) + ")");
            acc = acc * 85 + static_cast<std::uint64_t>(value);
        }
        if (acc > 0xFFFFFFFFull) throw InvalidValue("Base85 の値が範囲を超えています (位置 " + std::to_string(i) + ")");
        for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>((acc >> (8 * k)) & 0xFF));
    }
    out.resize(out.size() - padding);
    return out;
}

std::string xz_compress(std::string_view bytes) {
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    size_t written = 0;
    lzma_ret ret = lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                           reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    if (ret != LZMA_OK) throw InvalidValue(lzma_complaint(ret));
    out.resize(written);
    return out;
}

std::string xz_decompress(std::string_view data) {
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_stream_decoder(&strm, UINT64_MAX, LZMA_CONCATENATED);
    if (ret != LZMA_OK) throw InvalidValue(lzma_complaint(ret));
    std::string out;
    std::array<uint8_t, 1 << 16> buffer;
    strm.next_in = reinterpret_cast<const uint8_t*>(data.data());
    strm.avail_in = data.size();
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (strm.avail_in == 0) action = LZMA_FINISH;
        strm.next_out = buffer.data();
        strm.avail_out = buffer.size();
        ret = lzma_code(&strm, action);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - strm.avail_out);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK || out.size() > kMaxUnpacked) {
            lzma_end(&strm);
            throw InvalidValue(ret != LZMA_OK ? lzma_complaint(ret) : "XZ データが大きすぎます");
        }
    }
    lzma_end(&strm);
    return out;
}

StlMesh parse_binary_stl(std::string_view bytes, std::string_view label) {
    const std::string prefix = "内蔵 " + std::string(label);
    if (bytes.size() < 84) throw InvalidValue(prefix + " のヘッダが不正です");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t n = read_u32(data + 80);
    if (bytes.size() != 84 + 50 * n) throw InvalidValue(prefix + " の面データが不正です");

    using Point = std::array<double, 3>;
    std::vector<Point> corners(3 * n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const unsigned char* record = data + 84 + 50 * i;
        Eigen::Vector3d normal(read_f32(record), read_f32(record + 4), read_f32(record + 8));
        std::array<Eigen::Vector3d, 3> p;
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                const double value = read_f32(record + 12 + 12 * c + 4 * k);
                if (!std::isfinite(value)) throw InvalidValue(prefix + " に有限でない座標があります");
                p[static_cast<size_t>(c)][k] = value;
            }
        }
        if ((p[1] - p[0]).cross(p[2] - p[0]).dot(normal) < 0.0) std::swap(p[1], p[2]);
        for (int c = 0; c < 3; ++c) corners[3 * i + static_cast<std::uint64_t>(c)] = {p[static_cast<size_t>(c)].x(), p[static_cast<size_t>(c)].y(), p[static_cast<size_t>(c)].z()};
    }

    std::vector<Point> distinct = corners;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    StlMesh mesh;
    mesh.vertices.resize(static_cast<Eigen::Index>(distinct.size()), 3);
    for (size_t i = 0; i < distinct.size(); ++i) {
        for (int k = 0; k < 3; ++k) mesh.vertices(static_cast<Eigen::Index>(i), k) = distinct[i][static_cast<size_t>(k)];
    }
    auto index_of = [&](const Point& p) {
        return static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), p) - distinct.begin());
    };
    mesh.tris.reserve(n);
    mesh.tris_reversed.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const Tri t{index_of(corners[3 * i]), index_of(corners[3 * i + 1]), index_of(corners[3 * i + 2])};
        mesh.tris.push_back(t);
        mesh.tris_reversed.push_back({t[0], t[2], t[1]});
    }
    return mesh;
}

std::shared_ptr<const StlMesh> read_embedded_binary_stl(std::optional<std::string_view> text, std::string_view label) {
    const std::string_view packed = text ? *text : BODY1_STL_XZ_B85;
    if (auto hit = cache_lookup(packed, label)) return hit;
    const std::string compressed = b85decode(packed);
    std::string stl;
    try {
        stl = xz_decompress(compressed);
    } catch (const InvalidValue&) {
        std::throw_with_nested(InvalidValue("内蔵 " + std::string(label) + " を展開できません"));
    }
    auto mesh = std::make_shared<const StlMesh>(parse_binary_stl(stl, label));
    return cache_store(packed, label, std::move(mesh));
}

// ------------------------------------------------------- placements

PartMesh build_glider_pilot(const AircraftSpec& spec, double z_offset, double y_offset) {
    const auto figure = read_embedded_binary_stl();
    MeshVertices v = prone_body(*figure);
    const Bounds b = bounds_of(figure->vertices);
    const double length = (b.max.y() - b.min.y()) * 0.001;
    const double z0 = spec.nose_z() + 0.25 + z_offset;
    const double t = (0.25 + 0.5 + length / 2.0) / std::max(spec.fuselage_len_m, 1e-9);
    auto [lateral, vertical] = spec.spine_offset_at(t);
    shift(v, lateral, vertical + 0.03 + y_offset, z0);
    return placed(*figure, std::move(v));
}

PartMesh build_hpa_pilot(const AircraftSpec& spec, double z_offset, double y_offset) {
    const auto figure = read_embedded_binary_stl(HPA_PILOT1_STL_XZ_B85, HPA_PILOT1_LABEL);
    const Bounds b = bounds_of(figure->vertices);
    const double cx = (b.min.x() + b.max.x()) / 2.0;
    const double cy = (b.min.y() + b.max.y()) / 2.0;
    MeshVertices v(figure->vertices.rows(), 3);
    for (Eigen::Index i = 0; i < v.rows(); ++i) {
        v(i, 0) = (figure->vertices(i, 0) - cx) * 0.001;
        v(i, 1) = (figure->vertices(i, 1) - cy) * 0.001;
        v(i, 2) = (b.max.z() - figure->vertices(i, 2)) * 0.001;
    }
    const double length = (b.max.z() - b.min.z()) * 0.001;
    const double z0 = spec.nose_z() + HPA_PILOT_TOE_CLEARANCE_M + z_offset;
    const double t = (HPA_PILOT_TOE_CLEARANCE_M + length / 2.0) / std::max(spec.fuselage_len_m, 1e-9);
    auto [lateral, vertical] = spec.spine_offset_at(t);
    shift(v, lateral, vertical + y_offset, z0);
    return placed(*figure, std::move(v));
}

PartMesh build_hang_glider_pilot() {
    const auto figure = read_embedded_binary_stl();
    MeshVertices v = prone_body(*figure);
    const double a = 18.0 * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (Eigen::Index i = 0; i < v.rows(); ++i) {
        const double y = v(i, 1), z = v(i, 2);
        v(i, 1) = y * c - z * s;
        v(i, 2) = y * s + z * c;
    }
    shift(v, 0.0, -0.48, -0.22);
    return placed(*figure, std::move(v));
}

}  // namespace halvane::aircraft
