#include "aircraft/stl_export.h"

#include <array>
#include <bit>
#include <cmath>
#include <system_error>
#include <vector>

#include "aircraft/panel_export.h"
#include "common/atomic_file.h"
#include "common/errors.h"

namespace halvane::aircraft {

namespace {


void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFFu);
}

// Zero is written as +0.0, so that a point on a symmetry plane has one form
// in the file whichever side it came from.
void put_f32(std::string& out, double value) {
    put_u32(out, std::bit_cast<std::uint32_t>(value == 0.0 ? 0.0f : static_cast<float>(value)));
}

// A coordinate as the file stores it, in single precision. The float is held
// in a volatile: GCC 12 turns two neighbouring double -> float -> double
// conversions into one vector operation and then drops it (at -O3, and at -O2
// for separate casts), so the Release build judged every facet unrounded.
double as_stored(double value) {
    const volatile float stored = static_cast<float>(value);
    return stored;
}

Eigen::Vector3d as_stored(const Eigen::Vector3d& p) { return {as_stored(p.x()), as_stored(p.y()), as_stored(p.z())}; }

}  // namespace

TriangulatedSurface triangulated_surface(const PartMeshMap& parts, double scale) {
    if (!(std::isfinite(scale) && scale > 0.0)) throw InvalidValue("STL の倍率は正の有限の数でなければなりません");
    // No least size in metres: the faces of a tip or a tail a few hundredths
    // of a millimetre long (a pointed tip typed as a chord of 0.00003 m) lie
    // under the panel methods' least panel of 1e-12 m^2, and left out they
    // opened the file's surface (31 open edges on a fin of 30 µm chord, 62
    // at a wing tip of 10 µm). A facet is left out only where it has no
    // area, or none as the file holds it.
    const SurfacePanels surface = quadrilateral_surface(parts, {}, {}, 0.0);
    auto point = [&](std::int64_t i) { return Eigen::Vector3d(surface.vertices.row(i).transpose()); };

    std::vector<std::array<std::int64_t, 3>> faces;
    faces.reserve(static_cast<size_t>(surface.quads.rows()) * 2);
    auto keep = [&](std::int64_t p, std::int64_t q, std::int64_t r) {
        const Eigen::Vector3d cross = (point(q) - point(p)).cross(point(r) - point(p));
        if (!(cross.norm() > 0.0)) return;
        // Judged as the file holds it too: a sliver whose corners single
        // precision puts on one line, or turns the other way round, would be
        // a facet without area, or one whose corners contradict its normal.
        const Eigen::Vector3d a = as_stored(point(p) * scale), b = as_stored(point(q) * scale),
                              c = as_stored(point(r) * scale);
        if ((b - a).cross(c - a).dot(cross) > 0.0) faces.push_back({p, q, r});
    };
    for (Eigen::Index k = 0; k < surface.quads.rows(); ++k) {
        const std::int64_t a = surface.quads(k, 0), b = surface.quads(k, 1), c = surface.quads(k, 2),
                           d = surface.quads(k, 3);
        keep(a, b, c);
        if (surface.sources[static_cast<size_t>(k)].face_kind != "triangle") keep(a, c, d);
    }

    TriangulatedSurface out;
    out.vertices = surface.vertices * scale;
    out.faces.resize(static_cast<Eigen::Index>(faces.size()), 3);
    for (size_t i = 0; i < faces.size(); ++i) {
        for (int j = 0; j < 3; ++j) out.faces(static_cast<Eigen::Index>(i), j) = faces[i][j];
    }
    out.panel_count = surface.quads.rows();
    return out;
}

std::string binary_stl_bytes(const MeshVertices& vertices, const TriangleIndices& faces) {
    std::string out(80, '\0');
    out.reserve(84 + 50 * static_cast<size_t>(faces.rows()));
    put_u32(out, static_cast<std::uint32_t>(faces.rows()));
    for (Eigen::Index f = 0; f < faces.rows(); ++f) {
        const Eigen::Vector3d a = vertices.row(faces(f, 0)).transpose();
        const Eigen::Vector3d b = vertices.row(faces(f, 1)).transpose();
        const Eigen::Vector3d c = vertices.row(faces(f, 2)).transpose();
        const Eigen::Vector3d cross = (b - a).cross(c - a);
        const double length = cross.norm();
        const Eigen::Vector3d normal = length > 0.0 ? Eigen::Vector3d(cross / length) : Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& v : {normal, a, b, c}) {
            for (int axis = 0; axis < 3; ++axis) put_f32(out, v[axis]);
        }
        out += '\0';
        out += '\0';
    }
    return out;
}

StlExportCounts export_stl(const std::filesystem::path& path, const PartMeshMap& parts, double scale) {
    const TriangulatedSurface surface = triangulated_surface(parts, scale);
    const std::string bytes = binary_stl_bytes(surface.vertices, surface.faces);

    save_file(path, bytes);
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(path, ec);
    if (!exists || std::filesystem::file_size(path, ec) == 0 || ec) {
        throw Error(save_failure_message(path, "保存したファイルが見当たらないか空です"));
    }
    return {surface.panel_count, static_cast<long long>(surface.faces.rows()),
            static_cast<long long>(surface.vertices.rows())};
}

}  // namespace halvane::aircraft
