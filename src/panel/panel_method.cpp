#include "panel/panel_method.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "panel/suscap_shapes.h"

namespace halvane::panel_method {

namespace {

const PartMesh& part_of(const PartMeshMap& parts, const std::string& name) {
    auto it = parts.find(name);
    if (it == parts.end()) throw InvalidValue("パネルモデルに必要な部品がありません: " + name);
    return it->second;
}

// max − min − 1 of the first quad's indices, or nothing without quads.
std::optional<long> ring_size_of(const PartMesh& part) {
    if (part.quads.empty()) return std::nullopt;
    const auto& q = part.quads.front();
    const auto [lo, hi] = std::minmax_element(q.begin(), q.end());
    return static_cast<long>(*hi) - static_cast<long>(*lo) - 1;
}

std::int64_t lookup_face(const FaceLookup& lookup, const std::string& part, long long index) {
    auto it = lookup.find(FaceKey{part, "quad", index});
    if (it == lookup.end()) {
        throw InvalidValue("後縁パネルがサーフェスにありません: (" + part + ", quad, " + std::to_string(index) + ")");
    }
    return it->second;
}

}  // namespace

Points solver_coordinates(const MeshVertices& vertices) {
    Points out(vertices.rows(), 3);
    for (Eigen::Index i = 0; i < vertices.rows(); ++i) out.row(i) << vertices(i, 2), vertices(i, 0), vertices(i, 1);
    return out;
}

aircraft::PartPredicate part_filter(bool include_body, bool include_tail, bool include_canopy, bool include_fin) {
    return [=](const std::string& name) {
        if (name.starts_with("prop_") || name.starts_with("pilot_")) return false;
        if (name == "fuselage") return include_body;
        if (name == "canopy") return include_canopy;
        if (name == "fin") return include_tail && include_fin;
        if (name.starts_with("tail_")) return include_tail;
        return true;
    };
}

aircraft::FacePredicate aerodynamic_face_filter(const PartMeshMap& parts) {
    std::map<std::string, long> ring_sizes;
    for (const std::string& name : lifting_parts()) {
        auto it = parts.find(name);
        if (it == parts.end()) continue;
        if (const auto ring = ring_size_of(it->second)) ring_sizes[name] = *ring;
    }
    return [ring_sizes](const std::string& part, const std::string& face_kind, int index, std::span<const int>) {
        auto it = ring_sizes.find(part);
        const long ring = it == ring_sizes.end() ? 0 : it->second;
        if (face_kind == "triangle" && ring != 0) return false;
        if (face_kind != "quad") return true;
        if (ring == 0) return true;
        // Python-style modulo: the index is never negative here.
        return static_cast<long>(index) % ring != ring / 2 - 1;
    };
}

FaceLookup face_lookup(const aircraft::SurfacePanels& surface) {
    FaceLookup lookup;
    for (size_t i = 0; i < surface.sources.size(); ++i) {
        const auto& s = surface.sources[i];
        lookup.emplace(FaceKey{s.part, s.face_kind, s.index}, static_cast<std::int64_t>(i));
    }
    return lookup;
}

std::optional<TrailingEdge> trailing_edge(const PartMeshMap& parts, const std::string& part_name,
                                          const FaceLookup& lookup) {
    const PartMesh& part = part_of(parts, part_name);
    const auto ring = ring_size_of(part);
    if (!ring) return std::nullopt;
    const long n_quads = static_cast<long>(part.quads.size());
    if (*ring < 8 || n_quads % *ring != 0) return std::nullopt;
    const long half = *ring / 2;
    const long strips = n_quads / *ring;
    MeshVertices nodes(strips + 1, 3);
    for (long i = 0; i <= strips; ++i) {
        const long a = i * *ring + half - 1;
        const long b = i * *ring + half;
        if (b >= part.vertices.rows()) throw InvalidValue("後縁の頂点が部品にありません: " + part_name);
        nodes.row(i) = 0.5 * (part.vertices.row(a) + part.vertices.row(b));
    }
    TrailingEdge te{solver_coordinates(nodes), IndexArray(strips), IndexArray(strips)};
    for (long j = 0; j < strips; ++j) {
        te.upper[j] = lookup_face(lookup, part_name, j * *ring + half - 2);
        te.lower[j] = lookup_face(lookup, part_name, j * *ring + half);
    }
    return te;
}

Wake make_wake(const Points& nodes, const IndexArray& upper, const IndexArray& lower, double length,
               long station_count, const std::string& wake_name) {
    const suscap::VectorXd s = suscap::wake_stations(length, station_count);
    suscap::Lines lines(nodes.rows(), s.size() + 1);
    for (Eigen::Index i = 0; i < nodes.rows(); ++i) {
        const suscap::Vec3 p = suscap::row3(nodes, i);
        lines.set_node(i, 0, p);
        for (Eigen::Index k = 0; k < s.size(); ++k) lines.set_node(i, k + 1, p + suscap::Vec3(s[k], 0.0, 0.0));
    }
    return Wake(std::move(lines), upper, lower, std::nullopt, wake_name);
}

std::optional<TrailingEdge> joined_trailing_edge(const PartMeshMap& parts, const std::string& left_name,
                                                 const std::string& right_name, const FaceLookup& lookup) {
    const auto left = trailing_edge(parts, left_name, lookup);
    const auto right = trailing_edge(parts, right_name, lookup);
    if (!left || !right) return std::nullopt;
    const Eigen::Index nl = left->nodes.rows(), nr = right->nodes.rows();
    const Eigen::Index sl = left->upper.size(), sr = right->upper.size();
    TrailingEdge joined{Points(nl + nr - 1, 3), IndexArray(sl + sr), IndexArray(sl + sr)};
    for (Eigen::Index i = 0; i < nl; ++i) joined.nodes.row(i) = left->nodes.row(nl - 1 - i);
    for (Eigen::Index i = 1; i < nr; ++i) joined.nodes.row(nl - 1 + i) = right->nodes.row(i);
    for (Eigen::Index j = 0; j < sl; ++j) {
        joined.upper[j] = left->upper[sl - 1 - j];
        joined.lower[j] = left->lower[sl - 1 - j];
    }
    joined.upper.tail(sr) = right->upper;
    joined.lower.tail(sr) = right->lower;
    return joined;
}

std::optional<Wake> wake_from_halves(const PartMeshMap& parts, const std::string& left_name,
                                     const std::string& right_name, const FaceLookup& lookup, double length,
                                     long station_count, const std::string& wake_name) {
    const auto te = joined_trailing_edge(parts, left_name, right_name, lookup);
    if (!te) return std::nullopt;
    return make_wake(te->nodes, te->upper, te->lower, length, station_count, wake_name);
}

std::optional<Wake> wake_from_part(const PartMeshMap& parts, const std::string& part_name, const FaceLookup& lookup,
                                   double length, long station_count, const std::string& wake_name) {
    const auto te = trailing_edge(parts, part_name, lookup);
    if (!te) return std::nullopt;
    return make_wake(te->nodes, te->upper, te->lower, length, station_count, wake_name);
}

BuiltModel build_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe, const PartSwitches& sw,
                       long wake_station_count) {
    const double area = airframe.wing_area();
    if (!(area > 0.0)) throw InvalidValue("主翼面積が 0 以下のためパネル法の係数を計算できません");
    const auto include = part_filter(sw.include_body, sw.include_tail, sw.include_canopy, sw.include_fin);
    const aircraft::SurfacePanels surface =
        aircraft::quadrilateral_surface(parts, include, aerodynamic_face_filter(parts));
    suscap::PanelSet panels(solver_coordinates(surface.vertices), surface.quads, surface.patch, surface.patch_names);
    const FaceLookup lookup = face_lookup(surface);
    const double l_wake = std::max({3.0 * airframe.span_m, 5.0 * airframe.fuselage_len_m, 30.0});
    std::vector<Wake> wakes;
    if (auto w = wake_from_halves(parts, "wing_left", "wing_right", lookup, l_wake, wake_station_count,
                                  "main_wing_wake")) {
        wakes.push_back(std::move(*w));
    }
    if (sw.include_tail) {
        if (auto w = wake_from_halves(parts, "tail_left", "tail_right", lookup, 0.65 * l_wake, wake_station_count,
                                      "horizontal_tail_wake")) {
            wakes.push_back(std::move(*w));
        }
        if (sw.include_fin) {
            if (auto w = wake_from_part(parts, "fin", lookup, 0.65 * l_wake, wake_station_count,
                                        "vertical_tail_wake")) {
                wakes.push_back(std::move(*w));
            }
        }
    }
    const double l_ref = std::max(area / std::max(airframe.span_m, 1e-6), 0.05);
    const suscap::Vec3 x_ref(airframe.wing_z_m, 0.0, 0.55 * airframe.fuselage_radius_m);
    Model model(std::move(panels), std::move(wakes), area, l_ref, airframe.span_m, x_ref, airframe.label);
    std::vector<std::string> excluded;
    for (const auto& [name, part] : parts) {
        if (!include(name)) excluded.push_back(name);
    }
    return BuiltModel{std::move(model), std::move(excluded)};
}

PanelAnalysisResult analyze(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe,
                            const PanelAnalysisSettings& settings, const std::function<bool()>& cancel,
                            const suscap::SuscapOptions& options) {
    // Private copies: nothing the solver does to its model reaches the caller.
    const PartMeshMap parts_copy = parts;
    const aircraft::AircraftSpec airframe_copy = airframe;
    BuiltModel built = build_model(parts_copy, airframe_copy, settings.parts, settings.wake_station_count);
    Model& model = built.model;
    suscap::Freestream fs;
    fs.alpha = settings.alpha_deg;
    fs.sideslip = settings.sideslip_deg;
    fs.mach = settings.mach;
    fs.speed = settings.speed;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    suscap::Result result;
    double circulation = NaN;
    double induced = NaN;
    {
        suscap::SuscapOptions opts = options;
        if (cancel) opts.cancel = cancel;
        // The solver holds a reference to the model: it ends with this scope,
        // before the model moves into the result.
        suscap::Suscap solver(model, fs, settings.velocity_method, false, opts);
        auto r = solver.run(settings.wake_iterations, 0.45, 0.5);
        if (!r) throw InvalidValue("後流緩和の回数は 0 以上が必要です");
        result = std::move(*r);
        if (!model.wakes.empty()) {
            circulation = solver.lift_from_circulation();
            induced = solver.induced_drag_trefftz();
        }
        if (solver.R() && settings.wake_iterations > 0) {
            // The relaxed wakes live in the transformed space: map them back
            // (x·β, then Rᵀ) so that the result shows them on the real body.
            const suscap::Mat3 Rt = solver.R()->transpose();
            for (size_t k = 0; k < model.wakes.size(); ++k) {
                model.wakes[k] = solver.wakes()[k].scaled(suscap::Vec3(solver.beta(), 1.0, 1.0)).scaled(
                    suscap::Vec3::Ones(), Rt);
            }
        }
    }
    const double q = 0.5 * settings.rho * settings.speed * settings.speed;
    const double cl_force = std::isfinite(circulation) ? circulation : result.CL;
    PanelAnalysisResult out{std::move(result),
                            std::move(model),
                            0.0,
                            circulation,
                            induced,
                            q,
                            0.0,
                            0.0,
                            0,
                            0,
                            std::move(built.excluded),
                            settings.alpha_deg,
                            settings.sideslip_deg};
    out.pressure_lift = out.result.CL;
    out.lift_newton = q * out.model.s_ref * cl_force;
    out.induced_drag_newton = q * out.model.s_ref * induced;
    out.source_panels = static_cast<long>(out.model.n_panels());
    out.wake_panels = static_cast<long>(out.model.n_wake_panels());
    return out;
}

}  // namespace halvane::panel_method
