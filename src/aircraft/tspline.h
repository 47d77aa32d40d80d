// T-spline surfaces read from Autodesk T-Spline IGA files: the records of a
// loaded surface, rational Bézier evaluation, and the strict reader.
//
// The reader accepts a file whole or rejects it with IgaFormatError and a
// fixed Japanese message; it never repairs data and never rebuilds
// connectivity from point positions. Its cost is linear in the file size:
// the file, the orders of the Bézier pieces, the number of Bézier elements
// and the totals of extraction coefficients and face-vertex entries are
// capped, every face loop is walked once, and the text control points are
// matched against the binary ones through a hash.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/ordered_map.h"

namespace halvane::tspline {

// Every unsupported or damaged T-spline file, a vanishing rational weight
// and a Bézier point beyond every finite number.
class IgaFormatError : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// Limits that keep the reader's cost bounded on untrusted input.
inline constexpr std::uint64_t MAX_FILE_BYTES = 256ull << 20;   // 256 MiB
inline constexpr std::uint32_t MAX_PIECE_ORDER = 32;
inline constexpr std::uint64_t MAX_COEFFICIENTS = 1ull << 25;   // extraction coefficients in all
inline constexpr std::uint64_t MAX_FACE_ENTRIES = 1ull << 25;   // vertex entries of all faces
// Elements in all: the wireframe draws ten iso-curves of fifteen points on
// each (1.8 KB and 150 evaluations an element).
inline constexpr std::uint64_t MAX_BEZIER_ELEMENTS = 1ull << 17;

// One half-edge of the T-mesh, as the file's "l" row gives it.
struct Link {
    long long next = 0;
    long long previous = 0;
    long long opposite = 0;
    long long vertex = 0;
    long long face = 0;
    long long edge = 0;
    long long flag = 0;
    bool operator==(const Link&) const = default;
};

// One rational control point. `xyz` and `weight` are the stored values,
// unchanged: `xyz` are weighted (homogeneous) coordinates, so the point's
// position is xyz / weight.
struct ControlPoint {
    long long vertex = 0;
    std::array<double, 3> xyz{};
    double weight = 1.0;
    std::array<double, 3> position() const { return {xyz[0] / weight, xyz[1] / weight, xyz[2] / weight}; }
    bool operator==(const ControlPoint&) const = default;
};

// The contribution of one control point to one Bézier element. The
// coefficient of s-function i and t-function j is coefficients[i + j * order_s].
struct BezierPiece {
    int order_s = 1;
    int order_t = 1;
    std::array<double, 4> point{};   // x, y, z (weighted), weight
    std::vector<double> coefficients;
    bool operator==(const BezierPiece&) const = default;
};

// One surface element in exact rational Bézier form.
struct BezierElement {
    std::vector<BezierPiece> pieces;

    // The `order` Bernstein values of degree order - 1 at t (not clamped).
    static std::vector<double> bernstein(int order, double t);
    // The surface point at (s, t): the blended weighted coordinates divided
    // by the blended weight. A blended weight below 1e-12 in magnitude, or
    // a point that is not finite, throws IgaFormatError.
    std::array<double, 3> evaluate(double s, double t) const;
    bool operator==(const BezierElement&) const = default;
};

using Point3 = std::array<double, 3>;

struct TSSurface {
    std::filesystem::path source;
    long long degree = 0;
    std::vector<Link> links;
    OrderedMap<long long, ControlPoint> control_points;   // by vertex, in "v" row order
    std::vector<std::vector<long long>> faces;            // vertex numbers along each loop
    std::vector<std::pair<long long, long long>> edges;   // control-net edges, sorted
    bool has_bezier_extraction = false;
    std::vector<BezierElement> bezier_elements;

    // The control points in insertion order.
    std::vector<ControlPoint> points() const;
    // The corners of the box around the control points' positions.
    std::pair<Point3, Point3> bounds() const;
};

// Reads the file at `path` and parses it. A missing or unreadable file throws
// FileNotFound or Error naming the path; a file over MAX_FILE_BYTES and every
// format fault throw IgaFormatError.
TSSurface load(const std::filesystem::path& path);

// What a read on a worker thread reports and is asked: `progress` gets the
// share done in percent (0 to 100) now and then, and `cancelled` is asked at
// the same points. Either may be empty.
struct LoadControl {
    std::function<void(int percent)> progress;
    std::function<bool()> cancelled;
};

// load() that reads the file in pieces, reporting to and asking `control`
// between them and, through the parse, every few thousand rows and faces:
// nothing once `cancelled` said yes, however far the parse had gone.
// Faults as load().
std::optional<TSSurface> load(const std::filesystem::path& path, const LoadControl& control);

// Parses the bytes of a whole IGA file; `source` becomes the surface's source.
TSSurface parse_iga(std::string_view bytes, const std::filesystem::path& source);

// ------------------------------------------------- container and rows

// The blocks of the container, by tag (the last of a repeated tag wins);
// the contents are views into `data`.
std::map<std::string, std::string_view> container_blocks(std::string_view data);

// The payload of a framed binary block.
std::string_view binary_block_of(std::string_view raw, std::string_view tag);

// One "2DPIECE" entry and one "SHAPE--" entry.
struct PieceEntry {
    std::uint32_t packed_order = 0;
    std::uint32_t s_index = 0;
    std::uint32_t t_index = 0;
    std::uint32_t point_index = 0;
};
struct ShapeEntry {
    std::uint32_t end = 0;
    std::uint32_t layout = 0;
    std::uint32_t edge_end = 0;
};

// The elements of the four array blocks, in file order.
std::vector<double> unpack_values(std::string_view raw);                     // "VECDICT"
std::vector<std::array<double, 4>> unpack_points(std::string_view raw);      // "PT3DW--"
std::vector<PieceEntry> unpack_pieces(std::string_view raw);                 // "2DPIECE"
std::vector<ShapeEntry> unpack_shapes(std::string_view raw);                 // "SHAPE--"

// The rows of the TS0200 text whose first word is `prefix`, each as all its
// words (the prefix included), in text order.
std::vector<std::vector<std::string>> prefixed_rows(std::string_view text, std::string_view prefix);

// The Bézier elements of the extraction blocks; empty when one is missing.
std::vector<BezierElement> read_bezier_elements(const std::map<std::string, std::string_view>& blocks);

// The half-edges of the face loop that starts at `first`, in walking order.
std::vector<long long> face_cycle(long long first, const std::vector<Link>& links);

}  // namespace halvane::tspline
