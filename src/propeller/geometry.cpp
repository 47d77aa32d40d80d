#include "propeller/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <variant>

#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "geometry3d/part_geometry.h"
#include "common/text.h"

namespace halvane::geometry {

using Eigen::VectorXd;

namespace {

constexpr double kPi = std::numbers::pi;

// One row of a table given as JSON: r/R, chord and angle, and an optional
// airfoil id. The message of what is wrong when it cannot be read.
std::variant<BladeRow, const char*> parse_row(const Json& element) {
    if (!element.is_array() || element.size() < 3)
        return "翼素表の各行には r/R・翼弦・取付角の3つ以上の値が必要です";
    auto rr = json_item_double(element[0]);
    auto chord = json_item_double(element[1]);
    auto angle = json_item_double(element[2]);
    if (!rr || !chord || !angle) return "翼素表の値が数値ではありません";
    int id = 0;
    if (element.size() > 3) {
        auto parsed = json_item_id(element[3]);
        if (!parsed) return "翼素表の翼型番号が整数ではありません";
        id = *parsed;
    }
    return BladeRow{*rr, *chord, *angle, id};
}

// One stored row, or nothing when it cannot be read.
std::optional<BladeRow> read_row(const Json& element) {
    const auto parsed = parse_row(element);
    const BladeRow* row = std::get_if<BladeRow>(&parsed);
    if (!row) return std::nullopt;
    // A row with a non-finite value would put NaN into every blade built
    // from the table.
    if (!std::isfinite(row->rr) || !std::isfinite(row->chord_mm) || !std::isfinite(row->angle_deg))
        return std::nullopt;
    return *row;
}

void sort_rows(BladeTable& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const BladeRow& a, const BladeRow& b) { return a.rr < b.rr; });
}

VectorXd column(const BladeTable& rows, double BladeRow::*member, double factor = 1.0) {
    VectorXd out(static_cast<Eigen::Index>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) out[static_cast<Eigen::Index>(i)] = rows[i].*member * factor;
    return out;
}

// The parametric chord curve: control chords sampled at 201 points and
// smoothed by a 15-point moving average with the end values repeated.
struct ChordCurve {
    VectorXd grid;
    VectorXd smooth;
};

ChordCurve chord_curve(double root_chord, double max_chord, double tip_chord) {
    VectorXd xs(6), cs(6);
    xs << 0.0, 0.2, 0.42, 0.68, 0.88, 1.0;
    cs << root_chord, root_chord + 0.85 * (max_chord - root_chord), max_chord, 0.93 * max_chord, 0.7 * max_chord,
        tip_chord;
    constexpr int n = 201;
    constexpr int width = 15;
    constexpr int pad = 7;
    VectorXd grid = linspace(0.0, 1.0, n);
    VectorXd raw = interp(grid, xs, cs);
    VectorXd padded(n + 2 * pad);
    padded.segment(0, pad).setConstant(raw[0]);
    padded.segment(pad, n) = raw;
    padded.segment(pad + n, pad).setConstant(raw[n - 1]);
    VectorXd smooth(n);
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int k = 0; k < width; ++k) sum += padded[j + k] * (1.0 / width);
        smooth[j] = sum;
    }
    return {grid, smooth};
}

}  // namespace

// ------------------------------------------------------------ BladeDesign

double BladeDesign::radius_m() const { return r_m[r_m.size() - 1]; }
double BladeDesign::root_radius_m() const { return r_m[0]; }
double BladeDesign::chord_at(double r) const { return interp(r, r_m, chord_m); }
VectorXd BladeDesign::chord_at(const Eigen::Ref<const VectorXd>& r) const { return interp(r, r_m, chord_m); }
double BladeDesign::beta_at(double r) const { return interp(r, r_m, beta_rad); }
VectorXd BladeDesign::beta_at(const Eigen::Ref<const VectorXd>& r) const { return interp(r, r_m, beta_rad); }

// ----------------------------------------------------------- PropellerSpec

double PropellerSpec::radius_mm() const { return diameter_mm / 2.0; }

double PropellerSpec::pitch_diameter_ratio() const { return diameter_mm == 0.0 ? 0.0 : pitch_mm / diameter_mm; }

std::string PropellerSpec::label() const {
    std::string text = format_fixed(diameter_mm / INCH_MM, 1) + "x" + format_fixed(pitch_mm / INCH_MM, 1) + " (" +
                       std::to_string(n_blades) + "枚)";
    if (design) {
        text += " [" + design->name + "]";
    } else if (!blade_table().empty()) {
        text += " [多段ブレード]";
    }
    return text;
}

BladeTable PropellerSpec::blade_table() const {
    std::string text = strip(blade_json);
    if (text.empty()) return {};
    Json parsed = try_parse_json(text);
    if (parsed.is_discarded() || !parsed.is_array()) return {};
    BladeTable rows;
    for (const auto& element : parsed) {
        auto row = read_row(element);
        if (!row) continue;
        row->rr = std::clamp(row->rr, 0.0, 1.0);
        row->chord_mm = std::max(row->chord_mm, 0.2);
        rows.push_back(*row);
    }
    if (rows.size() < 2) return {};
    sort_rows(rows);
    rows.back().rr = 1.0;
    return rows;
}

void PropellerSpec::set_blade_table(const BladeTable& rows) {
    for (const auto& row : rows) {
        if (!std::isfinite(row.rr) || !std::isfinite(row.chord_mm) || !std::isfinite(row.angle_deg))
            throw InvalidValue("翼素表の値が数値ではありません");
    }
    if (rows.size() < 2) {
        blade_json.clear();
        return;
    }
    BladeTable stored;
    stored.reserve(rows.size());
    for (const auto& row : rows) {
        stored.push_back({round_decimals(std::clamp(row.rr, 0.0, 1.0), 4), round_decimals(row.chord_mm, 3),
                          round_decimals(row.angle_deg, 3), row.airfoil_id});
    }
    sort_rows(stored);
    stored.back().rr = 1.0;
    Json out = Json::array();
    double largest = stored.front().chord_mm;
    for (const auto& row : stored) {
        out.push_back(Json::array({row.rr, row.chord_mm, row.angle_deg, row.airfoil_id}));
        largest = std::max(largest, row.chord_mm);
    }
    blade_json = dump_json(out);
    root_chord_mm = stored.front().chord_mm;
    tip_chord_mm = stored.back().chord_mm;
    max_chord_mm = largest;
}

void PropellerSpec::set_blade_table(const Json& rows) {
    if (rows.is_null()) {
        set_blade_table(BladeTable{});
        return;
    }
    if (!rows.is_array()) throw InvalidValue("翼素表は行の並びでなければなりません");
    BladeTable converted;
    for (const auto& row : rows) {
        auto parsed = parse_row(row);
        if (const char* const* fault = std::get_if<const char*>(&parsed)) throw InvalidValue(*fault);
        converted.push_back(std::get<BladeRow>(parsed));
    }
    set_blade_table(converted);
}

double PropellerSpec::blade_root_rr() const {
    double R = radius_mm() * MM;
    if (R <= 0.0) return 0.0;
    return std::clamp(blade_root_radius_m(*this) / R, 0.0, 0.95);
}

PropellerSpec default_propeller_spec() { return PropellerSpec{}; }

// ---------------------------------------------------------------- sections

double naca_thickness(double x, double t) {
    return 5.0 * t *
           (0.2969 * std::sqrt(std::max(x, 0.0)) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x -
            0.1015 * x * x * x * x);
}

VectorXd naca_thickness(const Eigen::Ref<const VectorXd>& x, double t) {
    VectorXd out(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) out[i] = naca_thickness(x[i], t);
    return out;
}

SectionLoop airfoil_section(double chord, int n_pts, double thickness, double camber) {
    if (n_pts < 1) throw InvalidValue("翼型断面の点数は1以上でなければなりません");
    VectorXd theta = linspace(0.0, kPi, n_pts);
    SectionLoop loop(2 * n_pts, 2);
    for (int k = 0; k < n_pts; ++k) {
        double x = (1.0 - std::cos(theta[k])) / 2.0;
        double t = naca_thickness(x, thickness);
        double yc = 4.0 * camber * x * (1.0 - x);
        loop(k, 0) = x;
        loop(k, 1) = yc + t;
        int lower = 2 * n_pts - 1 - k;
        loop(lower, 0) = x;
        loop(lower, 1) = yc - t;
    }
    return loop * chord;
}

SectionLoop section_for(const AirfoilRef& ref, double chord, int n_pts, double thickness, double camber) {
    if (ref.airfoil_id == 0) return airfoil_section(chord, n_pts, thickness, camber);
    std::optional<double> t, c;
    if (ref.airfoil_scale) {
        t = thickness;
        c = camber;
    }
    auto loop = airfoil_source::section(ref.airfoil_id, chord, n_pts, t, c);
    if (!loop) return airfoil_section(chord, n_pts, thickness, camber);
    return *loop;
}

SectionFunction blade_section_at(const PropellerSpec& spec) {
    return blade_section_at(spec, [](const AirfoilRef& ref, double chord, int n_pts, double thickness, double camber) {
        return section_for(ref, chord, n_pts, thickness, camber);
    });
}

SectionFunction blade_section_at(const PropellerSpec& spec, SectionSource source) {
    BladeTable table = spec.blade_table();
    double blend = std::max(spec.airfoil_blend_rr, 0.0);
    bool scale = spec.airfoil_scale;
    int base = spec.airfoil_id;

    auto make = [scale, base, source = std::move(source)](int foil, double chord, int n_pts, double thickness,
                                                         double camber) {
        return source(AirfoilRef(foil != 0 ? foil : base, scale), chord, n_pts, thickness, camber);
    };

    bool per_station = std::any_of(table.begin(), table.end(), [](const BladeRow& r) { return r.airfoil_id != 0; });
    if (!per_station) {
        return [make](double, double chord, int n_pts, double thickness, double camber) {
            return make(0, chord, n_pts, thickness, camber);
        };
    }
    return [make, table, blend](double x, double chord, int n_pts, double thickness, double camber) -> SectionLoop {
        size_t n = table.size();
        size_t i = 0;
        while (i < n - 2 && x > table[i + 1].rr) ++i;
        int foil = table[i].airfoil_id;
        SectionLoop cur = make(foil, chord, n_pts, thickness, camber);
        if (i == 0 || blend <= 0.0) return cur;
        int prev = table[i - 1].airfoil_id;
        if (prev == foil) return cur;
        double w = std::min(blend, std::max(table[i + 1].rr - table[i].rr, 1e-09));
        if (x >= table[i].rr + w) return cur;
        double t = std::clamp((x - table[i].rr) / w, 0.0, 1.0);
        return make(prev, chord, n_pts, thickness, camber) * (1.0 - t) + cur * t;
    };
}

// ------------------------------------------------------ spanwise distributions

double chord_distribution(double x, double root_chord, double max_chord, double tip_chord) {
    ChordCurve curve = chord_curve(root_chord, max_chord, tip_chord);
    return interp(x, curve.grid, curve.smooth);
}

VectorXd chord_distribution(const Eigen::Ref<const VectorXd>& x, double root_chord, double max_chord,
                            double tip_chord) {
    ChordCurve curve = chord_curve(root_chord, max_chord, tip_chord);
    return interp(x, curve.grid, curve.smooth);
}

double pitch_angle(double radius_m, double pitch_m, double offset_deg, double max_deg) {
    double r = std::max(radius_m, 1e-06);
    double beta = std::atan2(pitch_m, 2.0 * kPi * r) + radians(offset_deg);
    double limit = radians(max_deg);
    return std::clamp(beta, -limit, limit);
}

VectorXd pitch_angle(const Eigen::Ref<const VectorXd>& radius_m, double pitch_m, double offset_deg, double max_deg) {
    VectorXd out(radius_m.size());
    for (Eigen::Index i = 0; i < radius_m.size(); ++i) out[i] = pitch_angle(radius_m[i], pitch_m, offset_deg, max_deg);
    return out;
}

double blade_root_radius_m(const PropellerSpec& spec) {
    // Either root stays within 90 % of the tip radius. A diameter typed below
    // a design's root (the specification dialog keeps the design) would
    // otherwise start the blade outside its tip: the blade was built inside
    // out and its seeded or absorbed table was rows all at r/R 1.0.
    double limit = 0.9 * spec.radius_mm() * MM;
    if (spec.design) return std::min(std::max(0.9 * spec.design->root_radius_m(), 0.0001), limit);
    return std::min(std::max(0.8 * spec.hub_radius_mm * MM, 0.0001), limit);
}

Eigen::Vector3d chord_direction(double beta_rad) {
    return Eigen::Vector3d(std::sin(beta_rad), 0.0, -std::cos(beta_rad));
}

double skew_turn(const PropellerSpec& spec, double s) { return -radians(spec.skew_deg) * s * s; }

BladeStations blade_stations(const PropellerSpec& spec, const Eigen::Ref<const VectorXd>& s) {
    double R = spec.radius_mm() * MM;
    double r0 = blade_root_radius_m(spec);
    VectorXd r = (r0 + (R - r0) * s.array()).matrix();
    double offset = radians(spec.pitch_offset_deg);

    if (spec.design) {
        const BladeDesign& d = *spec.design;
        double floor = std::max(0.02 * d.chord_m.maxCoeff(), 0.0001);
        VectorXd chord = d.chord_at(r).cwiseMax(floor);
        VectorXd beta = (d.beta_at(r).array() + offset).matrix();
        return {r, chord, beta};
    }
    BladeTable table = spec.blade_table();
    if (!table.empty()) {
        VectorXd ratio = r / std::max(R, 1e-09);
        VectorXd rrs = column(table, &BladeRow::rr);
        VectorXd chord = interp(ratio, rrs, column(table, &BladeRow::chord_mm, MM)).cwiseMax(0.0001);
        VectorXd angles = column(table, &BladeRow::angle_deg).unaryExpr([](double a) { return radians(a); });
        VectorXd beta = (interp(ratio, rrs, angles).array() + offset).matrix();
        return {r, chord, beta};
    }
    VectorXd chord = chord_distribution(s, spec.root_chord_mm * MM, spec.max_chord_mm * MM, spec.tip_chord_mm * MM);
    VectorXd beta = pitch_angle(r, spec.pitch_mm * MM, spec.pitch_offset_deg);
    return {r, chord, beta};
}

BladeStation blade_stations(const PropellerSpec& spec, double s) {
    VectorXd one(1);
    one[0] = s;
    BladeStations st = blade_stations(spec, one);
    return {st.r[0], st.chord[0], st.beta[0]};
}

// ------------------------------------------------------------------ meshes

Mesh build_blade(const PropellerSpec& spec, int n_span, int n_chord) {
    double R = spec.radius_mm() * MM;
    int n_sec = std::max(n_span, 3);
    VectorXd s(n_sec);
    for (int k = 0; k < n_sec; ++k) s[k] = static_cast<double>(k) / (n_sec - 1);
    BladeStations st = blade_stations(spec, s);
    SectionFunction section_at = blade_section_at(spec);
    double rake = std::tan(radians(spec.rake_deg));

    Mesh mesh;
    int n_prof = -1;
    for (int k = 0; k < n_sec; ++k) {
        double t = spec.thickness_root + (spec.thickness_tip - spec.thickness_root) * s[k];
        double f = spec.camber_root + (spec.camber_tip - spec.camber_root) * s[k];
        double beta = st.beta[k];
        double r = st.r[k];
        double c = st.chord[k];
        const Eigen::Vector3d e_chord = chord_direction(beta);
        // The cambered (suction) side faces forward.
        const Eigen::Vector3d e_norm(-std::cos(beta), 0.0, -std::sin(beta));
        SectionLoop loop = section_at(r / std::max(R, 1e-9), c, n_chord, t, f);
        if (n_prof < 0) {
            n_prof = static_cast<int>(loop.rows());
            mesh.vertices.resize(static_cast<Eigen::Index>(n_sec) * n_prof + 2, 3);
        } else if (loop.rows() != n_prof) {
            throw InvalidValue("翼断面の点数が断面ごとに異なります");
        }
        double sigma = skew_turn(spec, s[k]);
        bool turn = std::fabs(sigma) > 1e-9;
        double cs = std::cos(sigma), sn = std::sin(sigma);
        for (int j = 0; j < n_prof; ++j) {
            Eigen::Vector3d p = (loop(j, 0) - 0.25 * c) * e_chord + loop(j, 1) * e_norm;
            p.y() += r;
            p.x() += r * rake;
            if (turn) {
                double y = p.y() * cs - p.z() * sn;
                double z = p.y() * sn + p.z() * cs;
                p.y() = y;
                p.z() = z;
            }
            mesh.vertices.row(static_cast<Eigen::Index>(k) * n_prof + j) = p.transpose();
        }
    }

    mesh.quads.reserve(static_cast<size_t>((n_sec - 1) * n_prof));
    for (int i = 0; i < n_sec - 1; ++i) {
        for (int j = 0; j < n_prof; ++j) {
            int j2 = (j + 1) % n_prof;
            mesh.quads.push_back({i * n_prof + j, (i + 1) * n_prof + j, (i + 1) * n_prof + j2, i * n_prof + j2});
        }
    }
    int tip_start = (n_sec - 1) * n_prof;
    int tip_center_idx = n_sec * n_prof;
    int root_center_idx = n_sec * n_prof + 1;
    mesh.tris.reserve(static_cast<size_t>(2 * n_prof));
    // The caps close the end sections, n_prof triangles each, the tip cap
    // facing +Y and the root cap -Y, each a strip between the section's
    // upper and lower points (a fan from the section's mean folded: a tip 6 %
    // thick with 4 % camber turned 6 of 36 triangles inward; 1 % thick with
    // 10 % camber, its triangles covered 12 times the section).
    cap_end_section(mesh, tip_start, n_prof, tip_center_idx, true);
    cap_end_section(mesh, 0, n_prof, root_center_idx, false);
    return mesh;
}

Mesh rotate_about_x(const Mesh& mesh, double angle_deg) {
    double a = radians(angle_deg);
    double c = std::cos(a), s = std::sin(a);
    Mesh out = mesh;
    for (Eigen::Index i = 0; i < out.vertices.rows(); ++i) {
        double y = mesh.vertices(i, 1), z = mesh.vertices(i, 2);
        out.vertices(i, 1) = y * c - z * s;
        out.vertices(i, 2) = y * s + z * c;
    }
    return out;
}

Mesh build_revolution(const Eigen::Ref<const VectorXd>& xs, const Eigen::Ref<const VectorXd>& radii, int n_seg,
                      bool cap_front, bool cap_back) {
    if (xs.size() != radii.size()) throw InvalidValue("回転体の位置と半径の数が一致しません");
    if (xs.size() == 0) throw InvalidValue("回転体には1つ以上の輪が必要です");
    n_seg = std::max(n_seg, 0);
    int n = static_cast<int>(xs.size());
    Mesh mesh;
    int n_verts = n * n_seg + (cap_front ? 1 : 0) + (cap_back ? 1 : 0);
    mesh.vertices.resize(n_verts, 3);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n_seg; ++k) {
            double theta = 2.0 * kPi * k / n_seg;
            mesh.vertices.row(i * n_seg + k) << xs[i], radii[i] * std::cos(theta), radii[i] * std::sin(theta);
        }
    }
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n_seg; ++j) {
            int j2 = (j + 1) % n_seg;
            mesh.quads.push_back({i * n_seg + j, i * n_seg + j2, (i + 1) * n_seg + j2, (i + 1) * n_seg + j});
        }
    }
    // The caps are wound so that the front one faces -X and the back one +X,
    // out of the body like the side faces.
    int next = n * n_seg;
    if (cap_front) {
        int fi = next++;
        mesh.vertices.row(fi) << xs[0], 0.0, 0.0;
        for (int j = 0; j < n_seg; ++j) mesh.tris.push_back({(j + 1) % n_seg, j, fi});
    }
    if (cap_back) {
        int bi = next++;
        int base = (n - 1) * n_seg;
        mesh.vertices.row(bi) << xs[n - 1], 0.0, 0.0;
        for (int j = 0; j < n_seg; ++j) mesh.tris.push_back({base + j, base + (j + 1) % n_seg, bi});
    }
    return mesh;
}

Mesh build_spinner(const PropellerSpec& spec, int n_seg, int n_len) {
    if (n_len < 2) throw InvalidValue("スピナーの輪の数は2以上でなければなりません");
    double Rh = spec.hub_radius_mm * MM;
    double L = spec.spinner_len_mm * MM;
    VectorXd x(n_len), radius(n_len);
    for (int k = 0; k < n_len; ++k) {
        double t = static_cast<double>(k) / (n_len - 1);
        x[k] = -L * (1.0 - t);
        double u = 1.0 - (1.0 - t) * (1.0 - t);
        radius[k] = Rh * std::pow(std::sqrt(std::clamp(u, 0.0, 1.0)), 0.85);
    }
    radius[0] = std::max(radius[0], 0.0001);
    return build_revolution(x, radius, n_seg, true, false);
}

Mesh build_backplate(const PropellerSpec& spec, int n_seg) {
    double Rh = spec.hub_radius_mm * MM;
    double L = spec.backplate_len_mm * MM;
    VectorXd x(5), radius(5);
    x << 0.0, 0.55 * L, L, 1.05 * L, 1.9 * L;
    radius << Rh, 0.98 * Rh, 0.8 * Rh, 0.42 * Rh, 0.38 * Rh;
    return build_revolution(x, radius, n_seg, false, true);
}

PartMeshMap build_propeller(const PropellerSpec& spec, int n_span, int n_chord) {
    Mesh base = build_blade(spec, n_span, n_chord);
    int n = std::max(spec.n_blades, 1);
    PartMeshMap parts;
    for (int i = 0; i < n; ++i) {
        Mesh blade = i == 0 ? base : rotate_about_x(base, 360.0 * i / n);
        parts.insert_or_assign("blade_" + std::to_string(i + 1), PartMesh{std::move(blade), BLADE_COLOR});
    }
    parts.insert_or_assign("spinner", PartMesh{build_spinner(spec), SPINNER_COLOR});
    parts.insert_or_assign("backplate", PartMesh{build_backplate(spec), BACKPLATE_COLOR});
    return parts;
}

PartMeshMap build_propeller(int n_span, int n_chord) {
    return build_propeller(default_propeller_spec(), n_span, n_chord);
}

std::vector<std::string> blade_part_names(const PropellerSpec& spec) {
    int n = std::max(spec.n_blades, 1);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) names.push_back("blade_" + std::to_string(i));
    return names;
}

double tip_speed_mps(const PropellerSpec& spec, double rpm) { return (spec.radius_mm() * MM) * 2.0 * kPi * rpm / 60.0; }

namespace {

// The tip's speed through the air, told when it reaches the speed of sound.
std::optional<std::string> tip_speed_past_sound(double speed) {
    if (!std::isfinite(speed) || speed < SPEED_OF_SOUND_MPS) return std::nullopt;
    return "翼端の対気速度 " + format_fixed(speed, 1) + " m/s(マッハ " + format_fixed(speed / SPEED_OF_SOUND_MPS, 2) +
           TIP_PAST_SOUND;
}

double turning_speed(double radius_m, double rpm) { return radius_m * 2.0 * kPi * rpm / 60.0; }

}  // namespace

std::optional<std::string> tip_past_sound(double radius_m, double rpm, double velocity_ms) {
    return tip_speed_past_sound(std::hypot(turning_speed(radius_m, rpm), velocity_ms));
}

std::optional<std::string> advancing_tip_past_sound(double radius_m, double rpm, double forward_speed_ms) {
    // Whichever way it turns, one side of the disc advances into the flight.
    return tip_speed_past_sound(std::abs(turning_speed(radius_m, rpm)) + std::abs(forward_speed_ms));
}

// ----------------------------------------------------------- blade transfer

PropellerSpec& apply_blade_design(PropellerSpec& spec, const Eigen::Ref<const VectorXd>& r_m,
                                  const Eigen::Ref<const VectorXd>& chord_m, const Eigen::Ref<const VectorXd>& beta_rad,
                                  const std::string& name, double pitch_ref_xi) {
    if (r_m.size() == 0 || chord_m.size() != r_m.size() || beta_rad.size() != r_m.size())
        throw InvalidValue("設計分布の半径・翼弦・取付角は同じ数の値を持たなければなりません");
    spec.design = BladeDesign{r_m, chord_m, beta_rad, name};
    const BladeDesign& d = *spec.design;
    double R = d.radius_m();

    BladeTable table = spec.blade_table();
    if (!table.empty()) {
        for (auto& row : table) {
            row.chord_mm = d.chord_at(row.rr * R) / MM;
            row.angle_deg = degrees(d.beta_at(row.rr * R));
        }
        spec.set_blade_table(table);
    }

    spec.diameter_mm = 2.0 * R / MM;
    double h = d.root_radius_m() / MM;
    spec.hub_radius_mm = h;
    spec.spinner_len_mm = 3.2 * h;
    spec.backplate_len_mm = 0.8 * h;
    spec.root_chord_mm = d.chord_m[0] / MM;
    spec.max_chord_mm = d.chord_m.maxCoeff() / MM;
    spec.tip_chord_mm = d.chord_m[d.chord_m.size() - 1] / MM;
    double r_ref = pitch_ref_xi * R;
    double beta_ref = interp(r_ref, d.r_m, d.beta_rad);
    spec.pitch_mm = 2.0 * kPi * r_ref * std::tan(beta_ref) / MM;
    return spec;
}

namespace {

// `lead`, the reference radius, the attached design's blade angle there and
// `tail`, when that angle is 90 deg or more.
std::optional<std::string> told_past_the_axis(const PropellerSpec& spec, double pitch_ref_xi, const char* lead,
                                              const char* tail) {
    if (!spec.design) return std::nullopt;
    const double r_ref = pitch_ref_xi * spec.design->radius_m();
    const double beta_ref = spec.design->beta_at(r_ref);
    if (!(beta_ref >= 0.5 * kPi)) return std::nullopt;
    return lead + format_fixed(r_ref, 3) + " m(翼端半径の " + format_fixed(pitch_ref_xi * 100.0, 0) +
           " %)で取付角が " + format_fixed(degrees(beta_ref), 2) + tail;
}

}  // namespace

std::optional<std::string> stored_design_past_the_axis(const PropellerSpec& spec, double pitch_ref_xi) {
    return told_past_the_axis(spec, pitch_ref_xi, "読み込んだ設計データは基準半径 r = ", STORED_BLADE_PAST_THE_AXIS);
}

std::optional<std::string> design_past_the_axis(const PropellerSpec& spec, double pitch_ref_xi) {
    // The blade angle is the flow angle plus the angle of attack, and the
    // flow angle nears 90 deg where the flight speed outruns the section's
    // turning speed. A section at 90 deg or more has its chord turned past
    // the axis: at the nominal pitch's radius the pitch 2 pi r tan(beta) is
    // then negative (or past any length), a reversed propeller in every
    // label, and the parametric blade left when the design is taken off
    // pushes backwards.
    return told_past_the_axis(spec, pitch_ref_xi, "設計したブレードは基準半径 r = ", BLADE_PAST_THE_AXIS);
}

PropellerSpec& clear_blade_design(PropellerSpec& spec) {
    spec.design.reset();
    return spec;
}

BladeTable seed_blade_table(PropellerSpec& spec, int n) {
    BladeTable rows = spec.blade_table();
    if (!rows.empty()) return rows;
    double rr0 = spec.blade_root_rr();
    VectorXd s = linspace(0.0, 1.0, std::max(n, 2));
    BladeStations st = blade_stations(spec, s);
    double R = std::max(spec.radius_mm() * MM, 1e-09);
    // The table keeps blade angles without the pitch offset, which every
    // reader of the table adds; the stations above already include it.
    for (Eigen::Index i = 0; i < s.size(); ++i) {
        rows.push_back({std::clamp(st.r[i] / R, rr0, 1.0), st.chord[i] / MM,
                        degrees(st.beta[i]) - spec.pitch_offset_deg, 0});
    }
    spec.set_blade_table(rows);
    return spec.blade_table();
}

BladeTable absorb_design(PropellerSpec& spec, int n) {
    if (!spec.design) return spec.blade_table();
    BladeTable kept = spec.blade_table();
    spec.blade_json.clear();
    BladeTable rows = seed_blade_table(spec, n);
    if (!kept.empty()) {
        for (auto& row : rows) {
            size_t best = 0;
            double best_diff = std::fabs(row.rr - kept[0].rr);
            for (size_t k = 1; k < kept.size(); ++k) {
                double diff = std::fabs(row.rr - kept[k].rr);
                if (diff < best_diff) {
                    best = k;
                    best_diff = diff;
                }
            }
            row.airfoil_id = kept[best].airfoil_id;
        }
        spec.set_blade_table(rows);
    }
    spec.design.reset();
    return spec.blade_table();
}

}  // namespace halvane::geometry
