#include "wing/analysis_overlay.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <tuple>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::wing {

namespace {

Eigen::Vector3d row3(const Points3& points, Eigen::Index i) { return points.row(i).transpose(); }

bool grid_ok(const Grid3& grid) { return grid.values.rows() == grid.rows * grid.cols; }
bool grid_ok(const Grid& grid) { return grid.values.size() == grid.rows * grid.cols; }

Eigen::Vector3d grid_at(const Grid3& grid, Eigen::Index i, Eigen::Index j) {
    return grid.values.row(i * grid.cols + j).transpose();
}

}  // namespace

double chord_fraction(std::string_view method) {
    for (const auto& [key, fraction] : CHORD_FRACTION) {
        if (key == method) return fraction;
    }
    return 0.25;
}

std::optional<std::string_view> curve_label(std::string_view key) {
    for (const auto& [name, label] : CURVE_LABELS) {
        if (name == key) return label;
    }
    return std::nullopt;
}

// ------------------------------------------------------------- AnalysisOverlay

bool AnalysisOverlay::has_distribution() const { return eta.size() >= 2 && primary().has_value(); }

bool AnalysisOverlay::has_wake() const { return !wake_lines.empty() || wake_length_m > 0.0; }

bool AnalysisOverlay::has_panel_data() const {
    const Eigen::Index p = panel_points.rows();
    return p > 0 && panel_corners.rows() == p && panel_forces.rows() == p && panel_lift.size() == p &&
           panel_gamma.size() == p && panel_dcp.size() == p;
}

bool AnalysisOverlay::has_surface_cp() const {
    const Eigen::Index m = surface_cp.size();
    return m > 0 && surface_corners.rows() == m && surface_corner_cp.rows() == m;
}

bool AnalysisOverlay::is_valid() const {
    return has_distribution() || has_wake() || has_panel_data() || has_surface_cp();
}

namespace {

// The curves in the order in which they are tried as the primary one.
std::array<std::pair<const char*, const std::optional<Eigen::VectorXd>*>, 4> curves_of(const AnalysisOverlay& o) {
    return {{{"lift", &o.lift}, {"ccl", &o.ccl}, {"gamma", &o.gamma}, {"cl", &o.cl}}};
}

}  // namespace

std::optional<Eigen::VectorXd> AnalysisOverlay::primary() const {
    for (const auto& [key, curve] : curves_of(*this)) {
        if (*curve && (*curve)->size() == eta.size()) return **curve;
    }
    return std::nullopt;
}

std::string AnalysisOverlay::primary_key() const {
    for (const auto& [key, curve] : curves_of(*this)) {
        if (*curve && (*curve)->size() == eta.size()) return key;
    }
    return "lift";
}

OverlayStations AnalysisOverlay::stations(const aircraft::AircraftSpec& spec) const {
    const double fraction = chord_fraction(method);
    OverlayStations out;
    out.values = primary().value_or(Eigen::VectorXd());
    const Eigen::Index n = eta.size();
    out.points.resize(n, 3);
    out.normals.resize(n, 3);
    const aircraft::WingStations wing(spec);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double e = eta[i];
        const double side = e >= 0.0 ? 1.0 : -1.0;
        const aircraft::StationPoint station = wing.point(std::abs(e), side, fraction);
        out.points.row(i) = station.point.transpose();
        out.normals.row(i) = station.normal.transpose();
    }
    return out;
}

std::string AnalysisOverlay::panel_text(long long index) const {
    if (!has_panel_data() || index < 0 || index >= panel_points.rows() || index >= panel_indices.rows()) return {};
    const auto i = static_cast<Eigen::Index>(index);
    const Eigen::Vector3d force = row3(panel_forces, i);
    std::string text = "VLM格子  コード方向 " + std::to_string(panel_indices(i, 0) + 1) + " / 翼幅方向 " +
                       std::to_string(panel_indices(i, 1) + 1);
    text += "\nΓ = " + format_g(panel_gamma[i], 6) + " m²/s";
    text += "\nΔCp = " + format_g(panel_dcp[i], 6);
    text += "\n格子揚力 = " + format_g(panel_lift[i], 6) + " N";
    text += "\n合力 = (" + format_g(force.x(), 6) + ", " + format_g(force.y(), 6) + ", " + format_g(force.z(), 6) +
            ") N";
    return text;
}

std::optional<Eigen::Vector4d> AnalysisOverlay::surface_panel_cp(long long index) const {
    if (!has_surface_cp() || index < 0 || index >= surface_cp.size()) return std::nullopt;
    const auto i = static_cast<Eigen::Index>(index);
    const double own = surface_cp[i];
    if (!std::isfinite(own)) return std::nullopt;
    Eigen::Vector4d values;
    for (int k = 0; k < 4; ++k) {
        const double corner = surface_corner_cp(i, k);
        values[k] = std::isfinite(corner) ? corner : own;
    }
    return values;
}

// ------------------------------------------------------- lattice and surface data

void LatticePanelData::apply_to(AnalysisOverlay& overlay) const {
    overlay.panel_points = panel_points;
    overlay.panel_corners = panel_corners;
    overlay.panel_normals = panel_normals;
    overlay.panel_forces = panel_forces;
    overlay.panel_lift_vectors = panel_lift_vectors;
    overlay.panel_lift = panel_lift;
    overlay.panel_gamma_vectors = panel_gamma_vectors;
    overlay.panel_gamma = panel_gamma;
    overlay.panel_dcp = panel_dcp;
    overlay.panel_indices = panel_indices;
}

void SurfaceCpData::apply_to(AnalysisOverlay& overlay) const {
    overlay.surface_corners = surface_corners;
    overlay.surface_cp = surface_cp;
    overlay.surface_corner_cp = surface_corner_cp;
}

Eigen::Vector3d aircraft_axes(const Eigen::Vector3d& solver) { return {solver.y(), solver.z(), solver.x()}; }

std::optional<SurfaceCpData> surface_cp_data(const CornerArray& corners, const Eigen::VectorXd& cp) {
    const Eigen::Index n = corners.rows();
    if (n == 0 || cp.size() != n) return std::nullopt;

    SurfaceCpData out;
    out.surface_corners.resize(n, 12);
    for (Eigen::Index p = 0; p < n; ++p) {
        for (int k = 0; k < 4; ++k) {
            const Eigen::Vector3d solver(corners(p, 3 * k), corners(p, 3 * k + 1), corners(p, 3 * k + 2));
            out.surface_corners.block<1, 3>(p, 3 * k) = aircraft_axes(solver).transpose();
        }
    }
    out.surface_cp = cp;

    // All corner points, panel by panel; one quantised key each.
    const Eigen::Index count = 4 * n;
    auto point = [&](Eigen::Index c) {
        return Eigen::Vector3d(out.surface_corners.block<1, 3>(c / 4, 3 * (c % 4)).transpose());
    };
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d hi = -lo;
    for (Eigen::Index c = 0; c < count; ++c) {
        const Eigen::Vector3d q = point(c);
        if (!q.allFinite()) continue;
        lo = lo.cwiseMin(q);
        hi = hi.cwiseMax(q);
    }
    double spread = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        if (hi[axis] >= lo[axis]) spread = std::max(spread, hi[axis] - lo[axis]);
    }
    const double tolerance = std::max(spread, 1.0) * 1e-8;

    // A point that is not finite is a vertex of its own.
    using Key = std::tuple<int, std::int64_t, std::int64_t, std::int64_t>;
    std::vector<Key> keys(static_cast<size_t>(count));
    for (Eigen::Index c = 0; c < count; ++c) {
        const Eigen::Vector3d q = point(c);
        if (q.allFinite()) {
            keys[static_cast<size_t>(c)] = {0, static_cast<std::int64_t>(std::nearbyint(q.x() / tolerance)),
                                            static_cast<std::int64_t>(std::nearbyint(q.y() / tolerance)),
                                            static_cast<std::int64_t>(std::nearbyint(q.z() / tolerance))};
        } else {
            keys[static_cast<size_t>(c)] = {1, c, 0, 0};
        }
    }
    std::vector<Eigen::Index> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });

    out.surface_corner_cp.resize(n, 4);
    size_t start = 0;
    while (start < order.size()) {
        size_t end = start + 1;
        while (end < order.size() && keys[static_cast<size_t>(order[end])] == keys[static_cast<size_t>(order[start])])
            ++end;
        double sum = 0.0;
        int finite = 0;
        for (size_t k = start; k < end; ++k) {
            const double value = cp[order[k] / 4];
            if (std::isfinite(value)) {
                sum += value;
                ++finite;
            }
        }
        const double mean = finite > 0 ? sum / finite : 0.0;
        for (size_t k = start; k < end; ++k) out.surface_corner_cp(order[k] / 4, order[k] % 4) = mean;
        start = end;
    }
    return out;
}

std::optional<LatticePanelData> katz_panel_data(const KatzLattice& result) {
    if (!result.mesh) return std::nullopt;
    const LatticeMesh& mesh = *result.mesh;
    const Grid3& force = result.panel_force;
    if (!grid_ok(force) || !grid_ok(result.gamma) || !grid_ok(result.dcp)) return std::nullopt;
    if (result.gamma.rows != force.rows || result.gamma.cols != force.cols) return std::nullopt;
    if (result.dcp.rows != result.gamma.rows || result.dcp.cols != result.gamma.cols) return std::nullopt;
    if (result.lift_axis.size() != 3) return std::nullopt;
    const Eigen::Index nc = result.gamma.rows;
    const Eigen::Index ns = result.gamma.cols;
    if (!grid_ok(mesh.qc) || mesh.qc.rows != nc || mesh.qc.cols != ns) return std::nullopt;
    if (!grid_ok(mesh.qf) || mesh.qf.rows != nc + 1 || mesh.qf.cols != ns + 1) return std::nullopt;
    if (!grid_ok(mesh.normals) || mesh.normals.rows != nc || mesh.normals.cols != ns) {
        throw InvalidValue("格子の法線が格子の数と合いません");
    }

    const Eigen::Vector3d lift_axis = result.lift_axis;
    const Eigen::Index k = nc * ns;
    LatticePanelData out;
    out.panel_points.resize(k, 3);
    out.panel_corners.resize(k, 12);
    out.panel_normals.resize(k, 3);
    out.panel_forces.resize(k, 3);
    out.panel_lift_vectors.resize(k, 3);
    out.panel_lift.resize(k);
    out.panel_gamma_vectors.resize(k, 3);
    out.panel_gamma.resize(k);
    out.panel_dcp.resize(k);
    out.panel_indices.resize(k, 2);
    for (Eigen::Index i = 0; i < nc; ++i) {
        for (Eigen::Index j = 0; j < ns; ++j) {
            const Eigen::Index r = i * ns + j;
            const std::array<Eigen::Vector3d, 4> corners{grid_at(mesh.qf, i, j), grid_at(mesh.qf, i, j + 1),
                                                         grid_at(mesh.qf, i + 1, j + 1), grid_at(mesh.qf, i + 1, j)};
            for (int c = 0; c < 4; ++c) out.panel_corners.block<1, 3>(r, 3 * c) = aircraft_axes(corners[c]).transpose();
            const Eigen::Vector3d f = grid_at(force, i, j);
            const double lift = f.dot(lift_axis);
            const Eigen::Vector3d segment = corners[1] - corners[0];
            const double length = segment.norm();
            const Eigen::Vector3d direction = length > 1e-12 ? Eigen::Vector3d(segment / length) : Eigen::Vector3d::Zero();
            const double gamma = result.gamma.values[r];
            out.panel_points.row(r) = aircraft_axes(grid_at(mesh.qc, i, j)).transpose();
            out.panel_normals.row(r) = aircraft_axes(grid_at(mesh.normals, i, j)).transpose();
            out.panel_forces.row(r) = aircraft_axes(f).transpose();
            out.panel_lift_vectors.row(r) = aircraft_axes(lift * lift_axis).transpose();
            out.panel_lift[r] = lift;
            out.panel_gamma_vectors.row(r) = aircraft_axes(gamma * direction).transpose();
            out.panel_gamma[r] = gamma;
            out.panel_dcp[r] = result.dcp.values[r];
            out.panel_indices(r, 0) = i;
            out.panel_indices(r, 1) = j;
        }
    }
    return out;
}

// ------------------------------------------------------ building and publishing

ResultFields& ResultFields::set(const std::string& name, Eigen::VectorXd value) {
    values.insert_or_assign(name, std::move(value));
    return *this;
}

ResultFields& ResultFields::set(const std::string& name, double value) {
    return set(name, Eigen::VectorXd::Constant(1, value));
}

std::optional<Eigen::VectorXd> first_present_field(const ResultFields& result, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto it = result.values.find(name);
        if (it != result.values.end() && it->second.size() > 0) return it->second;
    }
    return std::nullopt;
}

std::pair<Eigen::VectorXd, MirrorArrays> mirror_to_both_wings(const Eigen::VectorXd& eta, MirrorArrays arrays) {
    const Eigen::Index n = eta.size();
    if (n == 0 || eta.minCoeff() < -1e-6) return {eta, std::move(arrays)};
    for (const auto& [name, values] : arrays) {
        if (values && values->size() != n) throw InvalidValue(name + " の点数が翼幅方向の点数と合いません");
    }

    std::vector<Eigen::Index> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return eta[a] < eta[b]; });
    const Eigen::Index skip = std::abs(eta[order.front()]) < 1e-9 ? 1 : 0;
    const Eigen::Index mirrored = n - skip;

    // v(n-1), ..., v(skip) followed by v(0), ..., v(n-1) of the ordered values.
    auto arrange = [&](const Eigen::VectorXd& v, double sign) {
        Eigen::VectorXd out(mirrored + n);
        for (Eigen::Index k = 0; k < mirrored; ++k) out[k] = sign * v[order[static_cast<size_t>(n - 1 - k)]];
        for (Eigen::Index k = 0; k < n; ++k) out[mirrored + k] = v[order[static_cast<size_t>(k)]];
        return out;
    };
    for (auto& [name, values] : arrays) {
        if (values) values = arrange(*values, 1.0);
    }
    return {arrange(eta, -1.0), std::move(arrays)};
}

std::optional<AnalysisOverlay> build_overlay(const ResultFields& result, const aircraft::AircraftSpec& spec,
                                             const std::string& label, const std::string& method,
                                             double wake_length_m, const std::string& summary,
                                             std::vector<std::pair<std::string, std::string>> details) {
    const double semispan = std::max(spec.span_m * 0.5, 1e-9);
    std::optional<Eigen::VectorXd> stations = first_present_field(result, {"eta", "y_over_semispan"});
    if (!stations) {
        std::optional<Eigen::VectorXd> y = first_present_field(result, {"y", "y_m", "stations", "y_stations"});
        if (!y) return std::nullopt;
        stations = *y / semispan;
    }
    Eigen::VectorXd eta = *stations;
    for (Eigen::Index i = 0; i < eta.size(); ++i) {
        if (eta[i] < -1.0) eta[i] = -1.0;
        if (eta[i] > 1.0) eta[i] = 1.0;
    }
    const Eigen::Index n = eta.size();
    if (n < 2) return std::nullopt;

    std::optional<Eigen::VectorXd> chord = first_present_field(result, {"chord", "chord_m", "c"});
    if (!chord || chord->size() != n) {
        chord = Eigen::VectorXd(n);
        for (Eigen::Index i = 0; i < n; ++i) (*chord)[i] = spec.chord_at(std::abs(eta[i]));
    }
    auto per_station = [&](const std::vector<std::string>& names) {
        std::optional<Eigen::VectorXd> values = first_present_field(result, names);
        if (values && values->size() != n) values.reset();
        return values;
    };
    std::optional<Eigen::VectorXd> gamma = per_station({"gamma_strip", "circulation", "gamma", "Gamma"});
    std::optional<Eigen::VectorXd> cl = per_station({"cl_strip", "local_cl", "cl", "section_cl"});
    std::optional<Eigen::VectorXd> ccl = per_station({"ccl", "c_cl"});
    std::optional<Eigen::VectorXd> lift = per_station({"lift_per_length", "lift_per_span", "lift_distribution"});
    if (!ccl && cl) ccl = Eigen::VectorXd(cl->cwiseProduct(*chord));

    auto [mirrored, arrays] = mirror_to_both_wings(
        eta, {{"chord", chord}, {"gamma", gamma}, {"cl", cl}, {"ccl", ccl}, {"lift", lift}});

    AnalysisOverlay overlay;
    overlay.label = label;
    overlay.method = method;
    overlay.eta = std::move(mirrored);
    overlay.chord = *arrays[0].second;
    overlay.gamma = std::move(arrays[1].second);
    overlay.cl = std::move(arrays[2].second);
    overlay.ccl = std::move(arrays[3].second);
    overlay.lift = std::move(arrays[4].second);
    overlay.wake_length_m = wake_length_m;
    overlay.summary = summary;
    overlay.details = std::move(details);
    if (method == "vlm" && result.lattice) {
        if (std::optional<LatticePanelData> lattice = katz_panel_data(*result.lattice)) lattice->apply_to(overlay);
    }
    return overlay;
}

OverlayPtr publish_overlay(const OverlayCallback& callback, const aircraft::AircraftSpec* airframe,
                           const ResultFields& result, const std::string& label, const std::string& method,
                           double wake_length_m, const std::string& summary,
                           std::vector<std::pair<std::string, std::string>> details) {
    if (!callback || !airframe) return nullptr;
    std::optional<AnalysisOverlay> overlay;
    try {
        overlay = build_overlay(result, *airframe, label, method, wake_length_m, summary, std::move(details));
    } catch (const std::exception&) {
        // A result that cannot be drawn must not disturb the end of the analysis.
        return nullptr;
    }
    if (!overlay || !overlay->is_valid()) return nullptr;
    auto delivered = std::make_shared<const AnalysisOverlay>(std::move(*overlay));
    callback(delivered);
    return delivered;
}

}  // namespace halvane::wing
