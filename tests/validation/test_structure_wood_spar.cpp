// The wooden box spar against closed forms of beam and thin-walled theory:
// two-rectangle section properties, σ = M·y/I at the extreme fibres, V·Q/I at
// the glue line, Euler–Bernoulli deflection, Bredt–Batho twist; and the
// inputs that make no spar, refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "structure/spar_volume.h"
#include "structure/wood_spar.h"
#include "support/two_rectangles.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::structure;

namespace {

constexpr double SEMI_SPAN = 8500.0, ROOT_CHORD = 1320.0, TIP_CHORD = 480.0;  // mm

double chord_at(double x) { return ROOT_CHORD + (TIP_CHORD - ROOT_CHORD) * x / SEMI_SPAN; }

std::vector<std::pair<double, double>> tapered(int n) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) {
        const double x = i == n - 1 ? SEMI_SPAN : SEMI_SPAN * i / (n - 1);
        out.emplace_back(x, chord_at(x));
    }
    return out;
}

using halvane::testing::two_rectangles;
using halvane::testing::TwoRectangles;

// The box plywood t2 closes the box across the top and the bottom of the
// spar height H, over the flanges: the two rectangles lie in the depth
// between its inner faces, H − 2·t2.
double flange_room(const SparInputs& in, double H) { return H - 2.0 * in.box_web_thickness_mm; }

// Bredt–Batho's enclosed area of the torsion box, that of the mid-line of
// its walls: the outline H × b holds the spar web t1 (the one the sizing
// adopted: the input's, or thicker where the flows need it) and the rear web
// t2 across b and the two box webs t2 across H.
double mid_line_area(const SparInputs& in, const SparResult& r, double H, double b) {
    return (H - in.box_web_thickness_mm) * (b - 0.5 * (r.web_thickness_mm + in.box_web_thickness_mm));
}

// The loads of the envelope's seven points, built from the inputs alone: the
// stall speed √(16·W/(S·CLmax)), VA = Vs·√n1, VD and VC as given (1.87 and
// 1.47 Vs for 0), CL = 16·n·W/(V²·S), the polar of the inputs (α = CL/2π,
// CD = 0.012 + 0.02·CL² without one) at a CL held within ±CLmax, Cn = CL·cos φ
// + Cd·sin φ with φ the angle of attack from the structural axis, and
// Cmζ = Cm,ac + (ζ − ¼)·CL. The wing's weight is spread as the chord, the
// air load in two ways, each carrying the whole of it: as the chord, and as
// Schrenk's mean of the chord and the elliptic chord of the same semi-span L
// and area A, ce(s) = 4A/(π·L)·√(1 − s²/L²). Of a panel's couple q·Cmζ·c²
// the lift's moment about the axis, q·(ζ − ¼)·CL·c², goes with its air load,
// times its share of Schrenk's over its share of the chord's, while the
// section's own couple q·Cm,ac·c² is the same under either loading (at zero
// lift the loadings differ in nothing). Each panel's chord is linear between
// its stations:
// V(y) = ∫_y^L w, M(y) = ∫_y^L w·(s − y), T(y) = ∫_y^L q·Cmζ·c², by
// Gauss–Legendre on each panel (exact for these polynomials), the elliptic
// chord's in closed form, ∫_y^L ce = ce(0)·L·G(x) and ∫_y^L ce·(s − y) =
// ce(0)·L²·((1 − x²)^{3/2}/3 − x·G(x)), x = y/L, G(x) = π/4 − (x·√(1 − x²) +
// asin x)/2. Each load is the larger in magnitude of the two loadings'.
// Limit loads; the caller applies the safety factor.
class EnvelopeLoads {
public:
    struct Loading {
        double q, net, cm;  // kgf/m², net load per chord area [kgf/m²], Cmζ
        double factor;      // load factor n [G]
        double air;         // air load per chord area [kgf/m²]
    };

    explicit EnvelopeLoads(const SparInputs& in) {
        for (const auto& [x, chord] : in.stations) s_.push_back(x), c_.push_back(chord);
        double half_area = 0.0;  // m²
        for (std::size_t k = 0; k + 1 < s_.size(); ++k) half_area += 0.5 * (c_[k] + c_[k + 1]) * (s_[k + 1] - s_[k]) / 1e6;
        const double vs = std::sqrt(16.0 * in.mass_kg / (in.area_m2 * in.cl_max));
        const double vd = in.speed_dive != 0.0 ? in.speed_dive : 1.87 * vs;
        const double vc = in.speed_cruise != 0.0 ? in.speed_cruise : 1.47 * vs;
        const auto alpha_of = [&](double cl) {
            return in.alpha_of_cl ? in.alpha_of_cl(cl) : cl / (2.0 * std::numbers::pi) * 180.0 / std::numbers::pi;
        };
        const auto cd_of = [&](double cl) { return in.cd_of_cl ? in.cd_of_cl(cl) : 0.012 + 0.02 * cl * cl; };
        for (const auto& [speed, factor] : std::vector<std::pair<double, double>>{
                 {vs * std::sqrt(in.n1), in.n1}, {vd, in.n2}, {vd, 0.0}, {vc, 1.0}, {vs, 1.0}, {vd, 1.0}, {vd, in.n1}}) {
            const double cl = 16.0 * factor * in.mass_kg / (speed * speed * in.area_m2);
            const double held = std::clamp(cl, -in.cl_max, in.cl_max);
            const double phi = (alpha_of(held) - in.axis_angle_deg) * std::numbers::pi / 180.0, cd = cd_of(held);
            // The half wing carries n·W/2 whatever its stations' own area:
            // the dynamic pressure on their chords is that of the area S.
            const double q = speed * speed / 16.0 * in.area_m2 / (2.0 * half_area);
            const double air = q * (cl * std::cos(phi) + cd * std::sin(phi));
            cases_.push_back({q, air - factor * in.wing_mass_kg / half_area, in.cm_ac + (in.axis_position - 0.25) * cl,
                              factor, air});
        }
        cm_ac_ = in.cm_ac;
        semi_ = s_.back();
        ellipse_root_ = 4.0 * half_area * 1e6 / (std::numbers::pi * semi_);
    }

    // Each load under the two loadings, the chord's first.
    struct Both {
        double by_chord, by_schrenk;
    };

    const std::vector<Loading>& cases() const { return cases_; }
    double shear(const Loading& k, double y) const { return larger(shears(k, y)); }     // kgf
    double moment(const Loading& k, double y) const { return larger(moments(k, y)); }   // kgf·mm
    double torque(const Loading& k, double y) const { return larger(torques(k, y)); }   // kgf·mm
    Both shears(const Loading& k, double y) const {
        const double by_chord = outboard(y, [&](double x) { return k.net * chord_at(x) / 1e6; });
        return {by_chord, by_chord + 0.5 * k.air / 1e6 * (ellipse_area(y) - chord_area(y))};
    }
    Both moments(const Loading& k, double y) const {
        const double by_chord = outboard(y, [&](double x) { return k.net * chord_at(x) / 1e6 * (x - y); });
        const double chord_moment = outboard(y, [&](double x) { return chord_at(x) * (x - y); });
        return {by_chord, by_chord + 0.5 * k.air / 1e6 * (ellipse_moment(y) - chord_moment)};
    }
    Both torques(const Loading& k, double y) const {
        double by_chord = 0.0, by_schrenk = 0.0;
        for (std::size_t p = 0; p + 1 < s_.size(); ++p) {
            const double a = std::max(s_[p], y), b = s_[p + 1];
            if (!(b > a)) continue;
            const double part = panel(a, b, [&](double x) { return k.q * k.cm * chord_at(x) * chord_at(x) / 1e6; });
            const double own = panel(a, b, [&](double x) { return k.q * cm_ac_ * chord_at(x) * chord_at(x) / 1e6; });
            const double chord_share = panel(s_[p], b, [&](double x) { return chord_at(x); });
            const double schrenk_share = 0.5 * (chord_share + ellipse_area(s_[p]) - ellipse_area(b));
            by_chord += part;
            by_schrenk += own + (part - own) * schrenk_share / chord_share;
        }
        return {by_chord, by_schrenk};
    }

private:
    static double larger(const Both& b) {
        return std::fabs(b.by_schrenk) > std::fabs(b.by_chord) ? b.by_schrenk : b.by_chord;
    }
    // ∫_y^L of the elliptic chord [mm²], of its first moment about y [mm³], and of the chord [mm²].
    double ellipse_area(double y) const {
        const double x = std::min(y / semi_, 1.0);
        return ellipse_root_ * semi_ * ellipse_rest(x);
    }
    double ellipse_moment(double y) const {
        const double x = std::min(y / semi_, 1.0), root = std::sqrt(1.0 - x * x);
        return ellipse_root_ * semi_ * semi_ * (root * root * root / 3.0 - x * ellipse_rest(x));
    }
    static double ellipse_rest(double x) {
        return std::numbers::pi / 4.0 - (x * std::sqrt(1.0 - x * x) + std::asin(x)) / 2.0;
    }
    double chord_area(double y) const { return outboard(y, [&](double x) { return chord_at(x); }); }
    double panel(double a, double b, const std::function<double(double)>& f) const {  // ∫_a^b f ds
        const double g = std::sqrt(0.6), x[3] = {-g, 0.0, g}, w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
        double sum = 0.0;
        for (int j = 0; j < 3; ++j) sum += w[j] * 0.5 * (b - a) * f(0.5 * (a + b) + 0.5 * (b - a) * x[j]);
        return sum;
    }

    double chord_at(double y) const {
        std::size_t k = 0;
        while (k + 2 < s_.size() && y > s_[k + 1]) ++k;
        return c_[k] + (c_[k + 1] - c_[k]) * (y - s_[k]) / (s_[k + 1] - s_[k]);
    }
    double outboard(double y, const std::function<double(double)>& f) const {  // ∫_y^L f ds
        const double g = std::sqrt(0.6), x[3] = {-g, 0.0, g}, w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
        double sum = 0.0;
        for (std::size_t k = 0; k + 1 < s_.size(); ++k) {
            const double a = std::max(s_[k], y), b = s_[k + 1];
            for (int j = 0; b > a && j < 3; ++j) sum += w[j] * 0.5 * (b - a) * f(0.5 * (a + b) + 0.5 * (b - a) * x[j]);
        }
        return sum;
    }

    std::vector<double> s_, c_;
    std::vector<Loading> cases_;
    double cm_ac_ = 0.0;
    double semi_ = 0.0, ellipse_root_ = 0.0;  // mm
};

// The design case: the largest root bending moment, the first on a tie.
const EnvelopeLoads::Loading& design_loading(const EnvelopeLoads& loads) {
    const EnvelopeLoads::Loading* design = &loads.cases().front();
    for (const EnvelopeLoads::Loading& k : loads.cases())
        if (std::fabs(loads.moment(k, 0.0)) > std::fabs(loads.moment(*design, 0.0))) design = &k;
    return *design;
}

// The largest σ = M·y/I over its allowable, both faces, every case at the
// ultimate factor, over every station that carries a moment, of the
// two-rectangle sections at the heights `height` [mm] (the result's where
// none are given).
double worst_fibre_ratio(const SparInputs& in, const SparResult& r, const Eigen::ArrayXd& height) {
    const WoodMaterial& m = in.flange_material;
    const EnvelopeLoads loads(in);
    double worst = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const TwoRectangles s =
            two_rectangles(r.flange_width_mm[i], flange_room(in, height[i]), r.flange_upper[i], r.flange_lower[i]);
        for (const EnvelopeLoads::Loading& k : loads.cases()) {
            const double M = loads.moment(k, r.station_mm[i]) * in.safety_factor;  // kgf·mm; + compresses the top
            worst = std::max({worst, std::fabs(M * s.top / s.inertia) / (M >= 0 ? m.compress : m.tensile),
                              std::fabs(M * s.bottom / s.inertia) / (M >= 0 ? m.tensile : m.compress)});
        }
    }
    return worst;
}
double worst_fibre_ratio(const SparInputs& in, const SparResult& r) { return worst_fibre_ratio(in, r, r.height_mm); }

}  // namespace

TEST(StructureWoodSpar, SectionPropertiesAndExtremeFibreStress) {
    struct Variant {
        const char* name;
        double safety, flange_root, flange_tip;
    };
    for (const Variant& v : {Variant{"record defaults (safety factor 1.5)", 1.5, 36.0, 10.0},
                             Variant{"panel defaults (safety factor 2.5)", 2.5, 36.0, 10.0},
                             Variant{"thick flanges (width 20 to 6 mm, safety factor 2.5)", 2.5, 20.0, 6.0}}) {
        SparInputs in;
        in.stations = tapered(18);
        in.safety_factor = v.safety;
        in.flange_width_root_mm = v.flange_root;
        in.flange_width_tip_mm = v.flange_tip;
        const SparResult r = solve_spar(in);
        const hv::Case c{"structure", "wooden box spar", std::string("tapered, 18 stations, ") + v.name};
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, ultimate load", worst_fibre_ratio(in, r),
                         hv::ref(1.0, "σ = M·y/I of the two-rectangle section ≤ σc or σt, M of the loads built "
                                      "from the envelope"));
        const TwoRectangles root =
            two_rectangles(r.flange_width_mm[0], flange_room(in, r.height_mm[0]), r.flange_upper[0], r.flange_lower[0]);
        VALIDATE_RELATIVE(c, "root second moment of area [mm⁴]", r.inertia_mm4[0],
                          hv::ref(root.inertia, "two rectangles, parallel-axis theorem"), 1e-12);
        // Glue line between the lower flange and the web: the flow it is
        // sized for (V/h and the torque's T/(2A)) must not be below V·Q/I
        // of the design case's ultimate root shear.
        const EnvelopeLoads loads(in);
        const double V = in.safety_factor * std::fabs(loads.shear(design_loading(loads), 0.0));
        VALIDATE_AT_LEAST(c, "root glue-line shear flow [kgf/mm]", r.glue_shear[0] * r.flange_lower[0],
                          hv::ref(V * root.lower_first_moment / root.inertia,
                                  "V·Q/I of the two-rectangle section, V of the loads built from the envelope"));
    }
}

TEST(StructureWoodSpar, ExtremeFibreStressBetweenStations) {
    // The flanges, the chord and so the spar height taper linearly between
    // the stations. Every case's moment is the larger of its two span
    // loadings' (the envelope's loads built here: spread as the chord, or as
    // Schrenk's mean of the chord and the elliptic chord); σ = M·y/I of the
    // interpolated section, 64 points inside every panel, no margin on the
    // flanges.
    for (const int stations : {5, 12}) {
        SparInputs in;
        in.stations = tapered(stations);
        in.flange_margin = 1.0;
        const SparResult r = solve_spar(in);
        const WoodMaterial& m = in.flange_material;
        const Eigen::Index n = r.station_mm.size();
        const EnvelopeLoads loads(in);
        double worst = 0.0;
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 1; q < 64; ++q) {
                const double t = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * t; };
                const TwoRectangles s =
                    two_rectangles(at(r.flange_width_mm), flange_room(in, at(r.height_mm)), at(r.flange_upper),
                                   at(r.flange_lower));
                for (const EnvelopeLoads::Loading& load : loads.cases()) {
                    const double M = loads.moment(load, at(r.station_mm)) * in.safety_factor;  // kgf·mm
                    worst = std::max({worst, std::fabs(M * s.top / s.inertia) / (M >= 0 ? m.compress : m.tensile),
                                      std::fabs(M * s.bottom / s.inertia) / (M >= 0 ? m.tensile : m.compress)});
                }
            }
        const hv::Case c{"structure", "wooden box spar",
                         "tapered, " + std::to_string(stations) + " stations, flange margin 1.0, between the stations"};
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, ultimate load", worst,
                         hv::ref(1.0, "σ = M·y/I, M the larger of ∫ c(s)(s − y) ds and Schrenk's, ≤ σc or σt"));
    }
}

// A spar at 25 % of the chord of Wortmann's FX 74-080 (8.15 % thick at
// 43.5 %, strongly cambered), where the section is 0.07082 of the chord deep
// (the file's points, straight lines between them, worked by hand), not its
// largest 0.08151. The spar height is that depth times the chord less a 10 mm
// margin, and the adopted flanges carry the ultimate moments at that height
// by σ = M·y/I of the two rectangles.
TEST(StructureWoodSpar, SparAtTheStructuralAxisOfAThinCamberedSection) {
    HALVANE_NEED_AIRFOIL_DATA("fx74080.dat");
    const Eigen::MatrixX2d points =
        halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / "fx74080.dat", false).coordinates;
    const hv::Case c{"structure", "wooden box spar", "FX 74-080, spar at 25 % chord, tapered, 18 stations"};
    const double hand_depth = 0.070820;  // upper 0.069530 less lower -0.001290 at x = 0.25
    const double depth = section_depth_ratio(points, 0.25);
    VALIDATE_RELATIVE(c, "section depth at the spar / chord", depth,
                      hv::ref(hand_depth, "the file's surfaces at x = 0.25, linear between its points, by hand"), 1e-4);
    SparInputs in;
    in.stations = tapered(18);
    in.thickness_ratio = 0.0815;
    in.axis_position = 0.25;
    in.spar_height_margin_mm = 10.0;
    in.safety_factor = 2.5;
    in.station_thickness_ratios.assign(in.stations.size(), depth);
    const SparResult r = solve_spar(in);
    const Eigen::ArrayXd H = hand_depth * r.chord_mm - in.spar_height_margin_mm;  // the wing's own depth
    VALIDATE_AT_MOST(c, "largest extreme-fibre stress at the real depth / allowable, ultimate load",
                     worst_fibre_ratio(in, r, H),
                     hv::ref(1.0 + 1e-9, "σ = M·y/I of the two-rectangle section at the section's depth at 25 %, M of "
                                         "the loads built from the envelope"));
}

TEST(StructureWoodSpar, WebShearInTheWorstCase) {
    // Every case at the ultimate factor. The spar web, the front wall of the
    // box, carries the bending flow V/h and, from the equilibrium of the
    // closed cell, the torsion flow T/(2A), A enclosed by the mid-line of
    // the walls, which a nose-up T sends up the front wall as an upward V
    // does: V/h + T/(2A). The box webs carry T/(2A). At the least thicknesses
    // the sizing gives, the worst case reaches the allowable. The loads are
    // the envelope's, built here from the inputs alone.
    SparInputs in;
    in.stations = tapered(18);
    in.safety_factor = 2.5;
    const SparResult r = solve_spar(in);
    const EnvelopeLoads loads(in);
    const double H = r.height_mm[0], b = r.box_width_mm[0];
    const double gap = flange_room(in, H) - 0.5 * (r.flange_upper[0] + r.flange_lower[0]);
    double web = 0.0, box = 0.0;
    for (const EnvelopeLoads::Loading& k : loads.cases()) {
        const double qT = in.safety_factor * loads.torque(k, 0.0) / (2.0 * mid_line_area(in, r, H, b));
        const double qF = in.safety_factor * loads.shear(k, 0.0) / gap;
        web = std::max(web, std::fabs(qF + qT));
        box = std::max(box, std::fabs(qT));
    }
    const hv::Case c{"structure", "wooden box spar", "tapered, 18 stations, panel defaults, root"};
    VALIDATE_RELATIVE(c, "spar web shear stress at t1 min [kgf/mm²]", web / r.web_thickness_min[0],
                      hv::ref(in.web_shear_allowable, "plywood allowable, worst of the seven envelope points"), 1e-9);
    VALIDATE_RELATIVE(c, "box web shear stress at t2 min [kgf/mm²]", box / r.box_web_thickness_min[0],
                      hv::ref(in.web_shear_allowable, "plywood allowable, worst of the seven envelope points"), 1e-9);
}

// The root of a sized spar worked by hand from the envelope's loads built
// here: the spar height H, the largest torque of the seven cases, the height
// h between the flange centroids, and the spar web's largest ultimate flow
// q = V/h + T/(2A) round a torsion box of mid-line area A.
struct RootByHand {
    const SparInputs& in;
    const EnvelopeLoads loads{in};
    const double sf = in.safety_factor, t2 = in.box_web_thickness_mm, tau = in.web_shear_allowable;
    const double H = in.thickness_ratio * ROOT_CHORD - in.spar_height_margin_mm;
    double largest_torque = 0.0, gap;

    RootByHand(const SparInputs& inputs, const SparResult& r)
        : in(inputs), gap(flange_room(inputs, H) - 0.5 * (r.flange_upper[0] + r.flange_lower[0])) {
        for (const EnvelopeLoads::Loading& k : loads.cases())
            largest_torque = std::max(largest_torque, std::fabs(loads.torque(k, 0.0)));
    }
    double flow(double area) const {
        double q = 0.0;
        for (const EnvelopeLoads::Loading& k : loads.cases())
            q = std::max(q, std::fabs(sf * loads.shear(k, 0.0) / gap + sf * loads.torque(k, 0.0) / (2.0 * area)));
        return q;
    }
};

TEST(StructureWoodSpar, SparWebSizedForItsShearAndTorsionFlows) {
    // The panel's defaults: an 18-station taper from 1320 to 480 mm chord,
    // 8.5 m semi-span, safety factor 2.5, a 1 mm spar web typed. By hand at
    // the root, from the envelope's loads built here: H = 0.15·1320 − 30 =
    // 168 mm; the box widened until its 1 mm webs carry the largest torque
    // (case Do, 12.77 kgf·m limit) at the ultimate factor, its mid-line
    // (H − t2) = 167 mm deep and w = 2.5·T/(2·t2·τ·(H − t2)) = 119.5 mm wide;
    // the spar web carries q = V/h + T/(2A), h = 83 mm between the flange
    // centroids, worst in case A (V = 77.8 kgf, T = 4.30 kgf·m limit):
    // 2.343 + 0.269 = 2.613 kgf/mm, so t1 = q/τ = 3.27 mm, over three times
    // the 1 mm typed. The sized spar adopts it and is not warned of.
    SparInputs in;
    in.stations = tapered(18);
    in.safety_factor = 2.5;
    const SparResult r = solve_spar(in);
    const RootByHand root(in, r);
    const double tau = root.tau, depth = root.H - root.t2;
    const double width = root.sf * root.largest_torque / (2.0 * root.t2 * tau * depth);
    const double flow = root.flow(depth * width);
    const hv::Case c{"structure", "wooden box spar", "tapered, 18 stations, panel defaults, spar web typed 1 mm"};
    VALIDATE_RELATIVE(c, "sized spar web t1 [mm]", r.web_thickness_mm,
                      hv::ref(flow / tau, "t1 = (V/h + T/(2A))/τ at the root, worst of the seven cases, by hand"), 1e-6);
    VALIDATE_AT_MOST(c, "root spar web shear stress at the sized t1 [kgf/mm²]", flow / r.web_thickness_mm,
                     hv::ref(tau * (1 + 1e-9), "τ = q/t1 ≤ the plywood allowable"));
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("桁ウェブの板厚が足りない断面があります。")), 0);
    EXPECT_EXACT(in.web_thickness_mm, 1.0);  // the inputs keep the thickness typed
}

// Plywood is bought by the grade, so a spar web the flows thicken is the
// thinnest aircraft plywood on sale that carries them: 0.5, 1.0, 1.5, 2.0 or
// 2.5 mm (the plywood table of the inputs). The record defaults: the
// 18-station taper, safety factor 1.5, a 1 mm spar web typed. By hand at the
// root, from the envelope's loads built here: H = 0.15·1320 − 30 = 168 mm, t2 =
// 1 mm, τ = 0.8 kgf/mm²; the box is the planned 100 mm (its webs need only
// 1.5·T/(2·t2·τ·(H − t2)) + (t1 + t2)/2 ≈ 73 mm), its mid-line (H − t2) ×
// (100 − (t1 + t2)/2); the spar web carries q = V/h + T/(2A), h = 139.2 mm
// between the flange centroids, worst of the seven cases, 1.034 kgf/mm, so it
// needs 1.29 mm. At the 1 mm grade τ = q/t1 = 1.034 kgf/mm² is over the
// allowable, at 1.5 mm 0.689 within it: the spar has the 1.5 mm web, not a
// 1.29 mm one, and weighs as one, 1300 g/m² over ∫H ds = (168 + 42)/2 · 8.5 m.
// At the safety factor 1.8 the root needs 1.71 mm: the 2.0 mm grade.
TEST(StructureWoodSpar, SparWebThickenedToAPlywoodGrade) {
    struct Grade {
        double thickness, weight;  // mm, g/m²
    };
    const Grade grades[] = {{0.5, 540.0}, {1.0, 900.0}, {1.5, 1300.0}, {2.0, 1700.0}, {2.5, 2100.0}};
    struct Variant {
        const char* name;
        double safety, grade;  // the grade the hand check above arrives at, mm
    };
    for (const Variant& v : {Variant{"record defaults (safety factor 1.5)", 1.5, 1.5},
                             Variant{"safety factor 1.8", 1.8, 2.0}}) {
        SparInputs in;
        in.stations = tapered(18);
        in.safety_factor = v.safety;
        const SparResult r = solve_spar(in);
        const RootByHand root(in, r);
        const double t2 = root.t2, tau = root.tau, H = root.H;
        // The root's shear stress in a spar web of thickness t, the box round it.
        const auto stress = [&](double t) {
            const double half_webs = 0.5 * (t + t2);
            const double outline = std::max(
                {in.box_width_root_mm, root.sf * root.largest_torque / (2.0 * t2 * tau * (H - t2)) + half_webs, t + t2});
            return root.flow((H - t2) * (outline - half_webs)) / t;
        };
        const Grade* held = std::find_if(std::begin(grades), std::end(grades), [&](const Grade& g) {
            return g.thickness >= in.web_thickness_mm && stress(g.thickness) <= tau;
        });
        ASSERT_NE(held, std::end(grades)) << v.name;
        ASSERT_NE(held, std::begin(grades)) << v.name;
        ASSERT_EXACT(held->thickness, v.grade) << v.name;  // the case is what its comment says
        const double thinner = (held - 1)->thickness;
        const hv::Case c{"structure", "wooden box spar", std::string("tapered, 18 stations, spar web typed 1 mm, ") + v.name};
        VALIDATE_RELATIVE(c, "spar web t1 adopted [mm]", r.web_thickness_mm,
                          hv::ref(held->thickness, "the thinnest plywood grade with (V/h + T/(2A))/t1 ≤ τ at the root, by hand"),
                          1e-12);
        VALIDATE_AT_MOST(c, "root spar web shear stress at the adopted grade [kgf/mm²]", stress(r.web_thickness_mm),
                         hv::ref(tau, "τ = q/t1 ≤ the plywood allowable"));
        VALIDATE_AT_LEAST(c, "root spar web shear stress at the next thinner grade [kgf/mm²]", stress(thinner),
                          hv::ref(tau * (1 + 1e-9), "τ = q/t1 over the plywood allowable: that grade does not hold"));
        const double web_area = 0.5 * (H + in.thickness_ratio * TIP_CHORD - in.spar_height_margin_mm) * SEMI_SPAN / 1e6;
        VALIDATE_RELATIVE(c, "spar web mass of the adopted grade [kg]", r.web_mass_kg,
                          hv::ref(web_area * held->weight / 1000.0, "∫H ds of the linear taper × the grade's weight per area"),
                          1e-9);
        EXPECT_EXACT(in.web_thickness_mm, 1.0);
    }
}

TEST(StructureWoodSpar, TorsionBoxWidenedForItsTorque) {
    // A box planned too narrow for the torque is widened by the sizing. The
    // box webs' shear stress is Bredt–Batho's T/(2·A·t2), A enclosed by the
    // mid-line of the walls, every case at the ultimate factor, its torque
    // the larger of its two span loadings' (the envelope's loads built here:
    // the couples q·Cmζ·c², with the panels' air loads under Schrenk's); the
    // height and the box width run linearly between the stations, 64 points
    // inside every panel.
    struct Variant {
        const char* name;
        double t1, t2, safety;
    };
    for (const Variant& v : {Variant{"box planned 3 mm wide, t1 = t2 = 1 mm, safety factor 1.5", 1.0, 1.0, 1.5},
                             Variant{"box planned 4.5 mm wide, t1 = 2.5 mm, t2 = 1 mm, safety factor 2.5", 2.5, 1.0,
                                     2.5}}) {
        SparInputs in;
        in.stations = tapered(18);
        in.web_thickness_mm = v.t1;
        in.box_web_thickness_mm = v.t2;
        in.safety_factor = v.safety;
        in.box_width_root_mm = in.box_width_tip_mm = v.t1 + v.t2 + 1.0;
        const SparResult r = solve_spar(in);
        const EnvelopeLoads loads(in);
        double at_stations = 0.0, between = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q < 64; ++q) {
                const double f = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double y = at(r.station_mm);
                double stress = 0.0;
                for (const EnvelopeLoads::Loading& load : loads.cases())
                    stress = std::max(stress, std::fabs(v.safety * loads.torque(load, y)) /
                                                  (2.0 * mid_line_area(in, r, at(r.height_mm), at(r.box_width_mm)) * v.t2));
                (q == 0 ? at_stations : between) = std::max(q == 0 ? at_stations : between, stress);
            }
        const hv::Case c{"structure", "wooden box spar", std::string("tapered, 18 stations, ") + v.name};
        VALIDATE_AT_MOST(c, "largest box web shear stress / allowable at the stations, ultimate torque",
                         at_stations / in.web_shear_allowable,
                         hv::ref(1.0 + 1e-9,
                                 "Bredt–Batho τ = T/(2·A·t), A of the walls' mid-line, T = q·Cmζ·∫ c² ds or Schrenk's"));
        VALIDATE_AT_MOST(c, "largest box web shear stress / allowable between the stations, ultimate torque",
                         between / in.web_shear_allowable,
                         hv::ref(1.0 + 1e-9,
                                 "Bredt–Batho τ = T/(2·A·t), A of the walls' mid-line, T = q·Cmζ·∫ c² ds or Schrenk's"));
    }
}

// The wing half lifts n·W/2 at every load factor, whatever wing area S is
// typed beside its stations (the panel's defaults give 18 m² beside the
// stations' own 15.3 m²): the air load's root shear along the spar's normal
// axis is n·W/2·Cn/CL, Cn = CL·cos φ + CD·sin φ with φ the angle of attack
// from the structural axis, on the built-in polar (α = CL/2π, CD = 0.012 +
// 0.02·CL²). Case A flies at VA = Vs·√n1, Vs = √(16·W/(S·CLmax)), so its CL
// = 16·n1·W/(VA²·S) is CLmax.
TEST(StructureWoodSpar, TheWingHalfLiftsHalfTheLoadFactorTimesTheWeight) {
    for (const double area : {18.0, 15.3, 24.0}) {
        SparInputs in;
        in.stations = tapered(18);
        in.area_m2 = area;
        const SparResult r = solve_spar(in);
        const double va = std::sqrt(16.0 * in.mass_kg / (area * in.cl_max)) * std::sqrt(in.n1);
        const double cl = 16.0 * in.n1 * in.mass_kg / (va * va * area);
        const double phi = cl / (2.0 * std::numbers::pi) - in.axis_angle_deg * std::numbers::pi / 180.0;
        const double cn = cl * std::cos(phi) + (0.012 + 0.02 * cl * cl) * std::sin(phi);
        const hv::Case c{"structure", "wooden box spar",
                         "tapered, 18 stations (15.3 m²), S = " + halvane::format_fixed(area, 1) + " m²"};
        VALIDATE_RELATIVE(c, "root shear of the air load along the normal axis, case A [kgf]", r.cases.at("A").shear_n[0],
                          hv::ref(in.n1 * in.mass_kg / 2.0 * cn / cl, "statics: the half wing lifts n·W/2"), 1e-9);
    }
}

TEST(StructureWoodSpar, EveryPartHoldsOnPlanformsThatAreNotOneTaper) {
    // A kinked and a near-elliptic planform, each panel's chord linear
    // between its stations. The loads are built here from the envelope's seven
    // points, the corner (VD, n1) of its outline among them: the
    // stall speed √(16·W/(S·CLmax)), VA = Vs·√n1, CL = 16·n·W/(V²·S), the
    // polar of the inputs, Cn = CL·cos α + Cd·sin α and Cmζ = Cm,ac + (ζ − ¼)·CL;
    // the air load less n times the wing's weight is spread as the chord, the
    // torque as the chord squared: V(y) = ∫_y^L w, M(y) = ∫_y^L w·(s − y),
    // T(y) = ∫_y^L q·Cmζ·c², by Gauss–Legendre on each panel (exact for these
    // polynomials). Every case at the ultimate factor, at 128 points of every
    // panel on the linearly interpolated part: σ = M·y/I of the two flanges,
    // Bredt–Batho's T/(2·A·t) in the box webs, V/h + T/(2A) in the spar web
    // and through the glue line of either flange.
    struct Planform {
        const char* name;
        std::vector<std::pair<double, double>> stations;
    };
    std::vector<std::pair<double, double>> elliptic;
    for (int i = 0; i < 8; ++i) {
        const double x = 8500.0 * i / 7.0;
        elliptic.emplace_back(x, std::max(1320.0 * std::sqrt(1.0 - x * x / (8500.0 * 8500.0)), 420.0));
    }
    for (const Planform& p : {Planform{"kinked, 4 stations", {{0, 1200}, {3000, 1200}, {6000, 900}, {8500, 450}}},
                              Planform{"near-elliptic, 8 stations", elliptic}}) {
        SparInputs in;
        in.stations = p.stations;
        in.web_thickness_mm = 2.5;
        in.box_web_thickness_mm = 1.5;
        in.alpha_of_cl = [](double cl) { return -2.0 + cl / 0.1; };
        in.cd_of_cl = [](double cl) { return 0.01 + 0.01 * cl * cl; };
        const SparResult r = solve_spar(in);
        const EnvelopeLoads loads(in);

        const WoodMaterial& m = in.flange_material;
        const double sf = in.safety_factor, t1 = in.web_thickness_mm, t2 = in.box_web_thickness_mm;
        double fibre = 0.0, box = 0.0, web = 0.0, glue = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q < 128; ++q) {
                const double f = q / 128.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double y = at(r.station_mm), H = at(r.height_mm), hu = at(r.flange_upper), hl = at(r.flange_lower);
                const TwoRectangles sec = two_rectangles(at(r.flange_width_mm), flange_room(in, H), hu, hl);
                const double gap = flange_room(in, H) - 0.5 * (hu + hl), A = mid_line_area(in, r, H, at(r.box_width_mm));
                for (const EnvelopeLoads::Loading& k : loads.cases()) {
                    const double M = sf * loads.moment(k, y), V = sf * loads.shear(k, y), T = sf * loads.torque(k, y);
                    fibre = std::max({fibre, std::fabs(M * sec.top / sec.inertia) / (M >= 0 ? m.compress : m.tensile),
                                      std::fabs(M * sec.bottom / sec.inertia) / (M >= 0 ? m.tensile : m.compress)});
                    const double flow = std::fabs(V / gap + T / (2.0 * A));
                    box = std::max(box, std::fabs(T) / (2.0 * A * t2 * in.web_shear_allowable));
                    web = std::max(web, flow / (t1 * in.web_shear_allowable));
                    glue = std::max(glue, flow / (std::min(hu, hl) * m.shear));
                }
            }
        const hv::Case cs{"structure", "wooden box spar", std::string(p.name) + ", loads built from the envelope"};
        VALIDATE_RELATIVE(cs, "root net bending moment, case A [kgf·m]", r.cases.at("A").net_moment[0],
                          hv::ref(loads.moment(loads.cases()[0], 0.0) / 1000.0,
                                  "∫ w(s)·s ds over the half span, the larger of the chord's and Schrenk's"),
                          1e-9);
        VALIDATE_RELATIVE(cs, "root torque, case Do [kgf·m]", r.cases.at("Do").torque[0],
                          hv::ref(loads.torque(loads.cases()[2], 0.0) / 1000.0,
                                  "∫ q·Cmζ·c² ds over the half span, the larger of the chord's and Schrenk's"),
                          1e-9);
        VALIDATE_AT_MOST(cs, "largest extreme-fibre stress / allowable, at and between the stations", fibre,
                         hv::ref(1.0 + 1e-9, "σ = M·y/I of the two-rectangle section ≤ σc or σt"));
        VALIDATE_AT_MOST(cs, "largest box web shear stress / allowable, at and between the stations", box,
                         hv::ref(1.0 + 1e-9, "Bredt–Batho τ = T/(2·A·t2), A of the walls' mid-line"));
        // No warning says that a web or a glue line falls short here, so
        // each must hold everywhere. Where the flanges fill the depth inside
        // the box plywood they are widened, and that is said: no shortfall.
        for (const std::string& warning : r.warnings) {
            EXPECT_EQ(warning, "フランジで桁高さを埋めても縁応力が許容応力を超えるため、フランジ幅を広げた断面があります。")
                << p.name;
        }
        VALIDATE_AT_MOST(cs, "largest spar web shear stress / allowable, at and between the stations", web,
                         hv::ref(1.0, "(V/h + T/(2A))/t1, no warning of a thin spar web"));
        VALIDATE_AT_MOST(cs, "largest glue-line shear stress / τ//, either flange, at and between the stations", glue,
                         hv::ref(1.0, "(V/h + T/(2A)) over the thinner flange, no warning of a short glue face"));
    }
}

namespace {

// One load case at limit load as functions of the distance y from the root
// [mm]: shear [kgf], bending moment and torque [kgf·mm].
struct LimitLoads {
    std::function<double(double)> shear, moment, torque;
};

std::vector<LimitLoads> envelope_cases(const EnvelopeLoads& loads) {
    std::vector<LimitLoads> out;
    for (const EnvelopeLoads::Loading& k : loads.cases())
        out.push_back({[&loads, k](double y) { return loads.shear(k, y); }, [&loads, k](double y) { return loads.moment(k, y); },
                       [&loads, k](double y) { return loads.torque(k, y); }});
    return out;
}

// The largest stress over its allowable of every part the sizing chose,
// every case at the ultimate factor: the adopted flanges (σ = M·y/I of the
// two rectangles, at and between the stations, the section interpolated
// linearly), the least flanges at the stations, the box webs of the widened
// box (Bredt–Batho T/(2·A·t2), at and between the stations), and at the
// stations the spar web at its least thickness t1 min ((V/h + T/(2A))/t1),
// the box web at t2 min (T/(2A)/t2) and the glue line at its least depth;
// and the spar web as adopted, one thickness along the span, at and between
// the stations.
struct SizedRatios {
    double flanges = 0.0, least_flanges = 0.0, box_webs = 0.0, spar_web_min = 0.0, box_web_min = 0.0, glue_min = 0.0;
    double spar_web = 0.0;
};

SizedRatios sized_ratios(const SparInputs& in, const SparResult& r, const std::vector<LimitLoads>& cases) {
    const WoodMaterial& m = in.flange_material;
    const double sf = in.safety_factor, t2 = in.box_web_thickness_mm, tau = in.web_shear_allowable;
    const auto fibre = [&](const TwoRectangles& s, double M) {
        return std::max(std::fabs(M * s.top / s.inertia) / (M >= 0 ? m.compress : m.tensile),
                        std::fabs(M * s.bottom / s.inertia) / (M >= 0 ? m.tensile : m.compress));
    };
    SizedRatios out;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
        for (int q = 0; q < 128; ++q) {
            const double f = q / 128.0;
            const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
            const double y = at(r.station_mm), H = at(r.height_mm), B = at(r.flange_width_mm);
            const double hu = at(r.flange_upper), hl = at(r.flange_lower);
            const TwoRectangles adopted = two_rectangles(B, flange_room(in, H), hu, hl);
            const double gap = flange_room(in, H) - 0.5 * (hu + hl), A = mid_line_area(in, r, H, at(r.box_width_mm));
            for (const LimitLoads& k : cases) {
                const double M = sf * k.moment(y), V = sf * k.shear(y), T = sf * k.torque(y);
                out.flanges = std::max(out.flanges, fibre(adopted, M));
                out.box_webs = std::max(out.box_webs, std::fabs(T) / (2.0 * A * t2 * tau));
                const double flow = std::fabs(V / gap + T / (2.0 * A));
                out.spar_web = std::max(out.spar_web, flow / (r.web_thickness_mm * tau));
                if (q != 0) continue;  // the least sizes are given at the stations only
                out.least_flanges =
                    std::max(out.least_flanges, fibre(two_rectangles(B, flange_room(in, H), r.flange_upper_min[i], r.flange_lower_min[i]), M));
                out.spar_web_min = std::max(out.spar_web_min, flow / (r.web_thickness_min[i] * tau));
                out.box_web_min = std::max(out.box_web_min, std::fabs(T) / (2.0 * A * r.box_web_thickness_min[i] * tau));
                out.glue_min = std::max(out.glue_min, flow / (r.glue_required_mm[i] * m.shear));
            }
        }
    return out;
}

// The rows of one sized spar: each ratio at most 1, beyond round-off.
void validate_sized(const hv::Case& c, const SizedRatios& s, const std::string& loads) {
    const double bound = 1.0 + 1e-9;
    VALIDATE_AT_MOST(c, "sized part: adopted flanges, largest extreme-fibre stress / allowable, at and between the stations",
                     s.flanges, hv::ref(bound, "σ = M·y/I of the two-rectangle section ≤ σc or σt; " + loads));
    VALIDATE_AT_MOST(c, "sized part: least flanges, largest extreme-fibre stress / allowable, at the stations",
                     s.least_flanges, hv::ref(bound, "σ = M·y/I of the two-rectangle section ≤ σc or σt; " + loads));
    VALIDATE_AT_MOST(c, "sized part: box webs of the box as widened, largest shear stress / allowable, at and between the stations",
                     s.box_webs, hv::ref(bound, "Bredt–Batho τ = T/(2·A·t2), A of the walls' mid-line; " + loads));
    VALIDATE_AT_MOST(c, "sized part: spar web as adopted, largest shear stress / allowable, at and between the stations",
                     s.spar_web, hv::ref(bound, "(V/h + T/(2A))/t1, h between the flange centroids; " + loads));
    VALIDATE_AT_MOST(c, "sized part: spar web at t1 min, largest shear stress / allowable, at the stations",
                     s.spar_web_min, hv::ref(bound, "(V/h + T/(2A))/t1, h between the flange centroids; " + loads));
    VALIDATE_AT_MOST(c, "sized part: box web at t2 min, largest shear stress / allowable, at the stations",
                     s.box_web_min, hv::ref(bound, "Bredt–Batho T/(2·A·t2); " + loads));
    VALIDATE_AT_MOST(c, "sized part: glue line at its least depth, largest shear stress / τ//, at the stations",
                     s.glue_min, hv::ref(bound, "(V/h + T/(2A)) over the glue face; " + loads));
}

}  // namespace

TEST(StructureWoodSpar, EverySizedPartHoldsUnderTheLoadsItWasSizedFor) {
    // Human-powered aircraft and glider loads, a spar whose flanges fill its
    // height and are widened, and a wood weaker in tension under a negative
    // dive factor that designs the spar: every part the sizing chose, under
    // the envelope's loads built here from the inputs alone.
    struct Variant {
        const char* name;
        std::function<void(SparInputs&)> set;
        bool widened;  // the flanges are meant to fill the height somewhere and be widened
    };
    const auto glider = [](SparInputs& in, int stations, double flange_root, double flange_tip) {
        in.mass_kg = 300.0, in.area_m2 = 12.0, in.cl_max = 1.4, in.wing_mass_kg = 40.0;
        in.n1 = 5.3, in.n2 = -2.65, in.speed_dive = 60.0, in.speed_cruise = 45.0, in.cm_ac = -0.05;
        in.flange_width_root_mm = flange_root, in.flange_width_tip_mm = flange_tip;
        in.web_thickness_mm = 2.5, in.box_web_thickness_mm = 1.5, in.box_width_root_mm = 200.0, in.box_width_tip_mm = 60.0;
        in.flange_margin = 1.0, in.flange_min_mm = 2.0, in.spar_height_margin_mm = 10.0;
        in.stations.clear();
        for (int i = 0; i < stations; ++i) {
            const double x = 7500.0 * i / (stations - 1);
            in.stations.emplace_back(x, 1000.0 - 600.0 * x / 7500.0);
        }
    };
    // A 3 m model glider: 250 mm chord at the root to 150 mm at the tip, a
    // 9 % section, 3 mm of margin; its spar is so low that the flanges fill
    // it over most of the span and are widened.
    const auto model_glider = [](SparInputs& in, const WoodMaterial& wood) {
        in.mass_kg = 2.5, in.area_m2 = 0.6, in.span_m = 3.0, in.cl_max = 1.2, in.wing_mass_kg = 0.3;
        in.n1 = 6.0, in.n2 = -3.0, in.speed_dive = 30.0, in.speed_cruise = 15.0, in.safety_factor = 1.5, in.cm_ac = -0.05;
        in.thickness_ratio = 0.09, in.spar_height_margin_mm = 3.0;
        in.flange_width_root_mm = 10.0, in.flange_width_tip_mm = 4.0, in.flange_margin = 1.0, in.flange_min_mm = 1.0;
        in.web_thickness_mm = 0.4, in.box_web_thickness_mm = 0.4, in.box_width_root_mm = 40.0, in.box_width_tip_mm = 15.0;
        in.flange_material = wood;
        in.stations.clear();
        for (int i = 0; i < 12; ++i) {
            const double x = 1500.0 * i / 11.0;
            in.stations.emplace_back(x, 250.0 - 100.0 * x / 1500.0);
        }
    };
    const std::vector<Variant> variants = {
        {"human-powered aircraft, 18 stations, panel defaults (safety factor 2.5)",
         [](SparInputs& in) { in.stations = tapered(18), in.safety_factor = 2.5; }, false},
        {"human-powered aircraft, 3 stations, safety factor 2.5",
         [](SparInputs& in) { in.stations = tapered(3), in.safety_factor = 2.5; }, false},
        {"glider 300 kg, 12 m², n1 5.3, n2 −2.65, VD 60 m/s, 12 stations, flanges 60 to 20 mm wide",
         [&](SparInputs& in) { glider(in, 12, 60.0, 20.0); }, false},
        {"glider 300 kg, 4 stations, flanges 25 to 8 mm wide",
         [&](SparInputs& in) { glider(in, 4, 25.0, 8.0); }, true},
        {"model glider 3 m, 2.5 kg, 0.6 m², n1 6, n2 −3, VD 30 m/s, 12 stations, 1 mm flanges at least, 0.4 mm plywood",
         [&](SparInputs& in) { model_glider(in, FLANGE_MATERIALS[0]); }, true},
        {"model glider 3 m, hinoki flanges",
         [&](SparInputs& in) { model_glider(in, FLANGE_MATERIALS[4]); }, true},
        {"hinoki flanges, n2 −3 at VD 20 m/s (case D designs), 8 stations, no flange margin",
         [](SparInputs& in) {
             in.stations = tapered(8), in.flange_material = FLANGE_MATERIALS[4];
             in.n2 = -3.0, in.speed_dive = 20.0, in.flange_margin = 1.0;
         },
         false},
    };
    for (const Variant& v : variants) {
        SparInputs in;
        v.set(in);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << v.name;
        const Eigen::ArrayXd planned = in.flange_width_root_mm + (in.flange_width_tip_mm - in.flange_width_root_mm) *
                                                                     r.station_mm / r.station_mm[r.station_mm.size() - 1];
        if (v.widened) {
            EXPECT_TRUE((r.flange_width_mm > planned * (1.0 + 1e-9)).any()) << v.name;
        }
        const EnvelopeLoads loads(in);
        validate_sized(hv::Case{"structure", "wooden box spar", v.name}, sized_ratios(in, r, envelope_cases(loads)),
                       "loads of the seven envelope points, ∫ w·(s − y) ds, ∫ q·Cmζ·c² ds");
    }
}

TEST(StructureWoodSpar, SizedRectangularCantileverHoldsByClosedForm) {
    // A rectangular wing of one chord c: every case's net load is uniform,
    // w = (q·Cn − n·Ww/S½)·c, and its torque per length t = q·Cmζ·c², so
    // V = w·(L − y), M = w·(L − y)²/2 and T = t·(L − y). Constant flange
    // width, no margin and a box planned 4 mm wide: the flanges and the box
    // are sized by their stresses alone.
    SparInputs in;
    const double L = 8000.0, c = 1200.0;
    for (int i = 0; i < 6; ++i) in.stations.emplace_back(L * i / 5, c);
    in.flange_width_root_mm = in.flange_width_tip_mm = 40.0;
    in.flange_margin = 1.0;
    in.flange_min_mm = 1.0;
    in.box_width_root_mm = in.box_width_tip_mm = 4.0;
    in.cm_ac = -0.2;
    const SparResult r = solve_spar(in);
    ASSERT_TRUE(r.convergence.converged());
    ASSERT_TRUE((r.box_width_mm.head(5) > 4.0).all());  // every station but the tip, which carries no torque
    const EnvelopeLoads envelope(in);
    std::vector<LimitLoads> cases;
    for (const EnvelopeLoads::Loading& k : envelope.cases()) {
        const double w = k.net * c / 1e6, t = k.q * k.cm * c * c / 1e6;  // kgf/mm, kgf·mm/mm
        cases.push_back({[=](double y) { return w * (L - y); }, [=](double y) { return w * (L - y) * (L - y) / 2.0; },
                         [=](double y) { return t * (L - y); }});
    }
    validate_sized(hv::Case{"structure", "wooden box spar", "rectangular cantilever, 6 stations, box planned 4 mm wide"},
                   sized_ratios(in, r, cases), "closed forms M = w(L − y)²/2, V = w(L − y), T = t(L − y)");
}

TEST(StructureWoodSpar, EulerBernoulliDeflection) {
    // A constant section (rectangular wing, constant widths, flanges held at
    // the smallest thickness) under the uniform load of a rectangular wing,
    // w = K·c of the design case's net load per area K built here from the
    // envelope: tip deflection w·L⁴/(8EI).
    for (int n : {18, 80}) {
        SparInputs in;
        for (int i = 0; i < n; ++i) in.stations.emplace_back(8000.0 * i / (n - 1), 1200.0);
        in.flange_width_root_mm = in.flange_width_tip_mm = 60.0;
        in.box_width_root_mm = in.box_width_tip_mm = 300.0;
        in.flange_min_mm = 30.0;
        in.box_web_thickness_mm = in.web_thickness_mm = 2.0;
        in.deflection_load_factor = 2.0;  // n1, that of the design case: the corner (VD, n1)
        const SparResult r = solve_spar(in);
        ASSERT_EQ(r.design_case, "Dn1");
        ASSERT_NEAR(r.flange_upper.maxCoeff() - r.flange_upper.minCoeff(), 0.0, 1e-12);
        const EnvelopeLoads loads(in);
        const EnvelopeLoads::Loading& design = design_loading(loads);
        ASSERT_EQ(&design, &loads.cases().back());  // the corner (VD, n1)
        const double L = 8000.0, w = design.net * 1200.0 / 1e6;  // kgf/mm
        const double EI = in.flange_material.young * r.inertia_mm4[0];
        const hv::Case c{"structure", "wooden box spar", "uniform section and load, " + std::to_string(n) + " stations"};
        VALIDATE_RELATIVE(c, "tip deflection [mm]", r.deflection_mm[n - 1],
                          hv::ref(w * std::pow(L, 4) / (8.0 * EI), "Euler–Bernoulli cantilever wL⁴/8EI"), 0.005);
    }
    // A negative dive factor beyond n1 makes case D the design case; at +1 G
    // the wing still bends up under the design case's load per G.
    SparInputs in;
    const int n = 80;
    for (int i = 0; i < n; ++i) in.stations.emplace_back(8000.0 * i / (n - 1), 1200.0);
    in.flange_width_root_mm = in.flange_width_tip_mm = 200.0;
    in.box_width_root_mm = in.box_width_tip_mm = 300.0;
    in.flange_min_mm = 40.0;
    in.n2 = -5.0;
    in.deflection_load_factor = 1.0;
    const SparResult r = solve_spar(in);
    ASSERT_EQ(r.design_case, "D");
    ASSERT_NEAR(r.flange_upper.maxCoeff() - r.flange_upper.minCoeff(), 0.0, 1e-12);
    const EnvelopeLoads loads(in);
    const EnvelopeLoads::Loading& design = design_loading(loads);
    ASSERT_EQ(&design, &loads.cases()[1]);  // case D, (VD, n2)
    const double L = 8000.0, w = design.net * 1200.0 / 1e6 / design.factor;  // kgf/mm per G
    const double EI = in.flange_material.young * r.inertia_mm4[0];
    const hv::Case c{"structure", "wooden box spar", "uniform section and load, case D at −5 G designs it, 1 G, 80 stations"};
    VALIDATE_RELATIVE(c, "tip deflection [mm]", r.deflection_mm[n - 1],
                      hv::ref(w * std::pow(L, 4) / (8.0 * EI), "Euler–Bernoulli cantilever wL⁴/8EI, upward at +1 G"), 0.005);
}

TEST(StructureWoodSpar, FlangeMassIsTheVolumeOfLinearlyTaperedFlanges) {
    // Five stations, the flange widening outward while it thins: width and
    // depth both run linearly between the stations, and the volume of their
    // product, summed on fine slices, times the specific gravity is the mass.
    SparInputs in;
    in.stations = tapered(5);
    in.flange_width_root_mm = 12.0;
    in.flange_width_tip_mm = 60.0;
    in.flange_min_mm = 1.0;
    const SparResult r = solve_spar(in);
    ASSERT_TRUE(r.convergence.converged());
    const double volume = halvane::testing::sliced_flange_volume_mm3(r);  // mm³
    const hv::Case c{"structure", "wooden box spar", "tapered, 5 stations, flange widening outward"};
    VALIDATE_RELATIVE(c, "flange mass of the wing half [kg]", r.flange_mass_kg,
                      hv::ref(in.flange_material.gravity * volume / 1e6, "volume of the linearly tapered flanges × specific gravity"),
                      1e-6);
}

TEST(StructureWoodSpar, EulerBernoulliDeflectionOfTheTaperedSpar) {
    // The designed spar, its flanges and height running linearly between
    // the stations, under the design case's net load spread as the chord
    // (the envelope's loads built here): tip deflection
    // ∫₀ᴸ M(x)·(L − x)/(E·I(x)) dx, M and the integral by Simpson's rule on
    // 2000 intervals, I of the two rectangles.
    for (int n : {5, 18}) {
        SparInputs in;
        in.stations = tapered(n);
        const SparResult r = solve_spar(in);
        const EnvelopeLoads loads(in);
        const EnvelopeLoads::Loading& design = design_loading(loads);
        const double scale = in.deflection_load_factor / design.factor;
        const Eigen::ArrayXd& x = r.station_mm;
        const auto panel_of = [&](double s) {
            Eigen::Index i = 0;
            while (i + 2 < x.size() && s > x[i + 1]) ++i;
            return i;
        };
        const auto along = [&](const Eigen::ArrayXd& v, double s) {
            const Eigen::Index i = panel_of(s);
            return v[i] + (v[i + 1] - v[i]) * (s - x[i]) / (x[i + 1] - x[i]);
        };
        // The net load per mm at s (kgf/mm): the load per area spread as the chord.
        const auto load = [&](double s) { return design.net * chord_at(s) / 1e6; };
        const auto simpson = [](const std::function<double(double)>& f, double a, double b, int m) {
            double sum = f(a) + f(b);
            for (int k = 1; k < m; ++k) sum += (k % 2 ? 4.0 : 2.0) * f(a + (b - a) * k / m);
            return sum * (b - a) / (3.0 * m);
        };
        const auto moment = [&](double at) {  // kgf·mm
            if (at >= SEMI_SPAN) return 0.0;
            double total = 0.0;  // panel by panel, the load kinks at the stations
            for (Eigen::Index i = 0; i + 1 < x.size(); ++i) {
                const double a = std::max(x[i], at), b = x[i + 1];
                if (b > a) total += simpson([&](double s) { return load(std::min(s, b - 1e-9)) * (s - at); }, a, b, 40);
            }
            return total;
        };
        const double tip = simpson(
            [&](double at) {
                const TwoRectangles sec = two_rectangles(along(r.flange_width_mm, at), flange_room(in, along(r.height_mm, at)),
                                                         along(r.flange_upper, at), along(r.flange_lower, at));
                return moment(at) * scale * (SEMI_SPAN - at) / (in.flange_material.young * sec.inertia);
            },
            0.0, SEMI_SPAN, 2000);
        const hv::Case c{"structure", "wooden box spar", "tapered, design case, " + std::to_string(n) + " stations"};
        VALIDATE_RELATIVE(c, "tip deflection [mm]", r.deflection_mm[n - 1],
                          hv::ref(tip, "Euler–Bernoulli ∫M(L − x)/EI dx on the designed spar"), 0.005);
    }
}

namespace {

// The human-powered wing of 17 m span on 12 stations, its tip chord `taper`
// of its root chord, a 5 mm height margin leaving the thin tips room.
SparInputs tapered_wing(double taper) {
    SparInputs in;
    const double tip = ROOT_CHORD * taper;
    for (int i = 0; i < 12; ++i) {
        const double x = i == 11 ? SEMI_SPAN : SEMI_SPAN * i / 11;
        in.stations.emplace_back(x, ROOT_CHORD + (tip - ROOT_CHORD) * x / SEMI_SPAN);
    }
    in.area_m2 = SEMI_SPAN * (ROOT_CHORD + tip) / 1e6;
    in.spar_height_margin_mm = 5.0;
    return in;
}

// The sized spar's deflection and twist under each of the two span loadings,
// worked out here from the envelope's statics (EnvelopeLoads) and the sized
// section, its dimensions running linearly between the stations.
struct Deformation {
    const SparInputs& in;
    const SparResult& r;
    EnvelopeLoads loads{in};

    template <class F>
    double integral(double to, F f) const {  // ∫₀^to f dx, Simpson's rule on 200 intervals a panel
        const Eigen::ArrayXd& x = r.station_mm;
        double sum = 0.0;
        for (Eigen::Index i = 0; i + 1 < x.size() && x[i] < to; ++i) {
            const double a = x[i], b = std::min(x[i + 1], to);
            const int m = 200;
            double part = f(a, i) + f(b, i);
            for (int k = 1; k < m; ++k) part += (k % 2 ? 4.0 : 2.0) * f(a + (b - a) * k / m, i);
            sum += part * (b - a) / (3.0 * m);
        }
        return sum;
    }
    double along(const Eigen::ArrayXd& v, double s, Eigen::Index i) const {
        const Eigen::ArrayXd& x = r.station_mm;
        return v[i] + (v[i + 1] - v[i]) * (s - x[i]) / (x[i + 1] - x[i]);
    }
    // Deflection [mm] at `at` of the design case at the deflection load
    // factor: ∫₀^at M(x)·(at − x)/(E·I(x)) dx.
    double deflection(double at, bool schrenk) const {
        const EnvelopeLoads::Loading& design = design_loading(loads);
        const double scale = in.deflection_load_factor / design.factor;
        return integral(at, [&](double s, Eigen::Index i) {
            const EnvelopeLoads::Both m = loads.moments(design, s);
            const TwoRectangles sec = two_rectangles(along(r.flange_width_mm, s, i), flange_room(in, along(r.height_mm, s, i)),
                                                     along(r.flange_upper, s, i), along(r.flange_lower, s, i));
            return (schrenk ? m.by_schrenk : m.by_chord) * scale * (at - s) / (in.flange_material.young * sec.inertia);
        });
    }
    // Twist [°] at `at` of case k at limit load, Bredt–Batho round the
    // mid-line of the box wall: the spar web carries qT + qF, the two box
    // webs and the rear web qT.
    double twist(const EnvelopeLoads::Loading& k, double at, bool schrenk) const {
        const double t1 = r.web_thickness_mm, t2 = in.box_web_thickness_mm;
        return integral(at, [&](double s, Eigen::Index i) {
                   const double H = along(r.height_mm, s, i), b = along(r.box_width_mm, s, i);
                   const double h = H - t2, w = b - 0.5 * (t1 + t2), A = h * w;
                   const double gap = flange_room(in, H) - 0.5 * (along(r.flange_upper, s, i) + along(r.flange_lower, s, i));
                   const EnvelopeLoads::Both T = loads.torques(k, s), V = loads.shears(k, s);
                   const double qT = (schrenk ? T.by_schrenk : T.by_chord) / (2.0 * A);
                   const double qF = (schrenk ? V.by_schrenk : V.by_chord) / gap;
                   return ((qT + qF) * h / (in.web_shear_modulus * t1) + qT * (2.0 * w + h) / (in.box_shear_modulus * t2)) /
                          (2.0 * A);
               }) *
               180.0 / std::numbers::pi;
    }
};

}  // namespace

TEST(StructureWoodSpar, DeflectionAndTwistUnderTheLoadingThatSizesTheSpar) {
    // The spar is sized for two span loadings, the chord's and Schrenk's,
    // and bends and twists as far as the worse of them: at each station the
    // larger in magnitude of the two, by double integration of M/EI and by
    // Bredt–Batho from each loading's statics. Untapered, the chord's
    // loading bends it further; at a taper of 0.2 and 0.1 Schrenk's, further
    // outboard, bends it 7.7 % and 20.9 % further at the tip. At zero lift
    // (case Do) the two loadings twist it alike: the couple is the
    // section's own.
    for (const double taper : {1.0, 0.5, 0.2, 0.1}) {
        SCOPED_TRACE(taper);
        const SparInputs in = tapered_wing(taper);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged());
        const Deformation d{in, r};
        const auto larger = [](double by_chord, double by_schrenk) {
            return std::fabs(by_schrenk) > std::fabs(by_chord) ? by_schrenk : by_chord;
        };
        const Eigen::Index tip = r.station_mm.size() - 1;
        const std::vector<std::string> keys = r.twist_deg.keys();  // the envelope's order
        for (Eigen::Index j = 1; j <= tip; ++j) {
            SCOPED_TRACE(j);
            const double y = r.station_mm[j];
            const double bent = larger(d.deflection(y, false), d.deflection(y, true));
            EXPECT_NEAR(r.deflection_mm[j], bent, 1e-4 * std::fabs(bent));
            for (std::size_t c = 0; c < d.loads.cases().size(); ++c) {
                const EnvelopeLoads::Loading& k = d.loads.cases()[c];
                const double twist = larger(d.twist(k, y, false), d.twist(k, y, true));
                EXPECT_NEAR(r.twist_deg.at(keys[c])[j], twist, 1e-4 * std::fabs(twist) + 1e-9) << keys[c];
            }
        }
        const double L = r.station_mm[tip];
        const hv::Case c{"structure", "wooden box spar",
                         "17 m human-powered wing, 12 stations, taper " + halvane::format_g(taper, 2)};
        const double by_chord = d.deflection(L, false), by_schrenk = d.deflection(L, true);
        VALIDATE_RELATIVE(c, "tip deflection [mm]", r.deflection_mm[tip],
                          hv::ref(larger(by_chord, by_schrenk),
                                  std::fabs(by_schrenk) > std::fabs(by_chord)
                                      ? "∫M(L − x)/EI dx of Schrenk's loading, the larger"
                                      : "∫M(L − x)/EI dx of the chord's loading, the larger"),
                          1e-3);
        const EnvelopeLoads::Loading& design = design_loading(d.loads);
        const std::size_t design_index = static_cast<std::size_t>(&design - d.loads.cases().data());
        ASSERT_EQ(keys[design_index], r.design_case);
        VALIDATE_RELATIVE(c, "tip twist of the design case [°]", r.twist_deg.at(r.design_case)[tip],
                          hv::ref(larger(d.twist(design, L, false), d.twist(design, L, true)),
                                  "Bredt–Batho under each loading's torque and shear, the larger"),
                          1e-3);
        const EnvelopeLoads::Loading& zero_lift = d.loads.cases()[2];
        VALIDATE_RELATIVE(c, "tip twist at zero lift, case Do [°]", r.twist_deg.at("Do")[tip],
                          hv::ref(d.twist(zero_lift, L, false), "Bredt–Batho under the couple q·Cm,ac·c² alone"), 1e-3);
    }
}

TEST(StructureWoodSpar, BredtBathoTwistConvergesWithStations) {
    // Case Do (zero lift, no weight relief) loads the tapered spar with torque
    // alone: T(x) = q·Cm·∫ₓᴸ c² ds. Bredt–Batho: θ' = T/(4A²)·Σ s/(G·t)
    // round the mid-line of the box wall, (H − t2) deep and b − (t1 + t2)/2
    // wide: the spar web h and the rest 2w + h, integrated here with
    // Simpson's rule on 4000 intervals. Thick box webs keep the planned box,
    // and a spar web thicker than the other cases' flows need keeps its t1.
    SparInputs base;
    base.box_web_thickness_mm = 2.5;
    base.web_thickness_mm = 2.0;
    base.area_m2 = (ROOT_CHORD + TIP_CHORD) * SEMI_SPAN / 1e6;  // the stations' own planform
    const double q = base.speed_dive * base.speed_dive / LIFT_CONSTANT;  // kgf/m²
    const double k = (TIP_CHORD - ROOT_CHORD) / SEMI_SPAN;              // chord slope
    const auto torque = [&](double x) {  // kgf·mm
        const double c_x = chord_at(x) / 1000.0, c_l = TIP_CHORD / 1000.0;
        return q * base.cm_ac * (c_l * c_l * c_l - c_x * c_x * c_x) / (3.0 * k) * 1000.0;
    };
    const auto rate = [&](double x) {
        const double H = base.thickness_ratio * chord_at(x) - base.spar_height_margin_mm;
        const double b = base.box_width_root_mm + (base.box_width_tip_mm - base.box_width_root_mm) * x / SEMI_SPAN;
        const double h = H - base.box_web_thickness_mm;
        const double w = b - 0.5 * (base.web_thickness_mm + base.box_web_thickness_mm);
        const double A = h * w;
        return torque(x) / (4.0 * A * A) *
               (h / (base.web_shear_modulus * base.web_thickness_mm) +
                (2.0 * w + h) / (base.box_shear_modulus * base.box_web_thickness_mm));
    };
    const int m = 4000;
    double simpson = rate(0.0) + rate(SEMI_SPAN);
    for (int i = 1; i < m; ++i) simpson += (i % 2 ? 4.0 : 2.0) * rate(SEMI_SPAN * i / m);
    const double reference = simpson * SEMI_SPAN / (3.0 * m) * 180.0 / std::numbers::pi;

    std::vector<double> errors;
    for (int n : {5, 9, 18, 36}) {
        SparInputs in = base;
        in.stations = tapered(n);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE((r.box_width_min < r.box_width_mm).all());
        ASSERT_EXACT(r.web_thickness_mm, in.web_thickness_mm);
        ASSERT_NEAR(r.cases.at("Do").net_shear.abs().maxCoeff(), 0.0, 1e-12);
        const double tip = r.twist_deg.at("Do")[n - 1];
        errors.push_back(std::fabs(tip / reference - 1.0));
        if (n == 9) continue;
        const hv::Case c{"structure", "wooden box spar", "tapered, pure torque (case Do), " + std::to_string(n) + " stations"};
        VALIDATE_RELATIVE(c, "tip twist [°]", tip, hv::ref(reference, "Bredt–Batho, θ' = T/(4A²)·∮ds/(G·t)"), 0.02);
    }
    // Four panels and eight: above the reference's own error at 18 and 36
    // stations, where both agree with it to 1e-12.
    const hv::Case c{"structure", "wooden box spar", "tapered, pure torque (case Do), 5 → 9 stations"};
    VALIDATE_AT_LEAST(c, "observed order of the tip twist", std::log2(errors[0] / errors[1]),
                      hv::ref(8.0, "six Gauss points per panel: 12"));
}

TEST(StructureWoodSpar, InputsThatMakeNoSparAreRefused) {
    struct Bad {
        const char* what;
        double value;
        std::function<void(SparInputs&)> change;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Bad> bad = {
        {"spar web thickness t1 [mm]", 0.0, [](SparInputs& s) { s.web_thickness_mm = 0.0; },
         "桁ウェブ板厚 t1 は正の値にしてください"},
        {"box web thickness t2 [mm]", -1.0, [](SparInputs& s) { s.box_web_thickness_mm = -1.0; },
         "ボックスウェブ板厚 t2 は正の値にしてください"},
        {"smallest flange thickness [mm]", 0.0, [](SparInputs& s) { s.flange_min_mm = 0.0; },
         "最小フランジ厚みは正の値にしてください"},
        {"root flange width [mm]", -36.0, [](SparInputs& s) { s.flange_width_root_mm = -36.0; },
         "フランジ幅 (翼根) は正の値にしてください"},
        {"box width at the tip [mm]", 0.0, [](SparInputs& s) { s.box_width_tip_mm = 0.0; },
         "ボックス幅は正の値にしてください"},
        {"thickness ratio t/c", 0.0, [](SparInputs& s) { s.thickness_ratio = 0.0; }, "翼厚比は正の値にしてください"},
        {"box web thickness t2 [mm], wider than the tip box", 30.0, [](SparInputs& s) { s.box_web_thickness_mm = 30.0; },
         "ボックス幅が桁ウェブ板厚 t1 とボックスウェブ板厚 t2 の和より狭い断面があります"},
        {"all-up mass [kg]", nan, [&](SparInputs& s) { s.mass_kg = nan; }, "全備重量 W は正の値にしてください"},
        {"safety factor", nan, [&](SparInputs& s) { s.safety_factor = nan; }, "安全率 (終極/制限) は 1 以上にしてください"},
    };
    const hv::Case c{"structure", "wooden box spar", "inputs that make no spar"};
    for (const Bad& b : bad) {
        SparInputs in;
        in.stations = tapered(18);
        b.change(in);
        const std::string message = halvane::testing::error_message<halvane::InvalidValue>([&] { solve_spar(in); });
        EXPECT_EQ(message, b.message) << b.what;
        if (message == b.message)
            hv::record_withheld(c, b.what, hv::ref(b.value, "no spar has this"), "refused, naming the field");
    }
}

// A section that falls straight from its thickest point at the spar to the
// trailing edge, depth/c = k·(1 − x)/(1 − ζ) aft of ζ = 0.30 (k = 0.15): the
// box's rear web, b aft of the spar, is as deep as the section there less the
// margin, H2 = H − k·b/(1 − ζ), so the rear is clearly shallower than the
// spar (at the root by a sixth of its height under the milder pitching
// moment, by two fifths under the larger, whose box is wider). By Bredt at the root,
// from the envelope's loads built here: the mid-line encloses the trapezoid
// A(b) = (b − (t1 + t2)/2)·((H − t2) + (H2 − t2))/2, the box webs carry
// q = T/(2A), and the least box whose t2 webs hold the largest ultimate
// torque is the smaller root of A(b) = sf·T/(2·t2·τ), a quadratic in b. At
// every station the rear web's stress q/t2 and the spar web's
// (V/h + T/(2A))/t1, with the heights read off the section at each web, are
// within the plywood allowable.
TEST(StructureWoodSpar, TorsionBoxOnATrapezoidWhereTheRearIsShallower) {
    constexpr double k = 0.15, zeta = 0.30, slope = k / (1.0 - zeta);  // rear height lost per mm of box width
    struct Variant {
        const char* name;
        double cm_ac;
    };
    for (const Variant& v : {Variant{"Cm,ac −0.12", -0.12}, Variant{"Cm,ac −0.25", -0.25}}) {
        SparInputs in;
        in.stations = tapered(18);
        in.safety_factor = 2.5;
        in.thickness_ratio = k;
        in.axis_position = zeta;
        in.cm_ac = v.cm_ac;
        in.station_depth_profiles.assign(in.stations.size(), [](double x) {
            return x <= zeta ? k : k * (1.0 - x) / (1.0 - zeta);
        });
        const SparResult r = solve_spar(in);
        const EnvelopeLoads loads(in);
        const double sf = in.safety_factor, t1 = r.web_thickness_mm, t2 = in.box_web_thickness_mm;
        const double tau = in.web_shear_allowable, m = in.spar_height_margin_mm, half_webs = 0.5 * (t1 + t2);
        const hv::Case c{"structure", "wooden box spar",
                         std::string("tapered, 18 stations, section falling straight aft of the spar at 30 %, ") + v.name};

        // The root, by hand.
        const double H = k * ROOT_CHORD - m, b = r.box_width_mm[0];
        const double H2 = k * (1.0 - zeta - b / ROOT_CHORD) / (1.0 - zeta) * ROOT_CHORD - m;
        double torque = 0.0;  // kgf·mm, limit
        for (const EnvelopeLoads::Loading& load : loads.cases())
            torque = std::max(torque, std::fabs(loads.torque(load, 0.0)));
        const double D = H - t2, need = sf * torque / (2.0 * t2 * tau);
        const double p = D + 0.5 * slope * half_webs;
        const double least = (p - std::sqrt(p * p - 2.0 * slope * (half_webs * D + need))) / slope;
        const double area = (b - half_webs) * 0.5 * ((H - t2) + (H2 - t2));
        VALIDATE_RELATIVE(c, "root rear web height [mm]", r.rear_height_mm[0],
                          hv::ref(H2, "the section's depth at ζ + b/c less the margin, by hand"), 1e-9);
        VALIDATE_AT_LEAST(c, "root spar height over rear web height", H / r.rear_height_mm[0],
                          hv::ref(1.15, "a rear web clearly shallower than the spar"));
        VALIDATE_RELATIVE(c, "root least box width [mm]", r.box_width_min[0],
                          hv::ref(least, "smaller root of (b − (t1 + t2)/2)·(H − t2 − k·b/(2(1 − ζ))) = sf·T/(2·t2·τ)"),
                          1e-9);
        VALIDATE_RELATIVE(c, "root box web shear flow q = T/(2A), ultimate [kgf/mm]", r.box_web_thickness_min[0] * tau,
                          hv::ref(sf * torque / (2.0 * area), "Bredt on the trapezoid between the two webs, by hand"),
                          1e-9);

        // Every station that carries a torque, by hand.
        double rear_web = 0.0, spar_web = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const double y = r.station_mm[i], chord = r.chord_mm[i], width = r.box_width_mm[i];
            const double front = k * chord - m, rear = k * (1.0 - zeta - width / chord) / (1.0 - zeta) * chord - m;
            const double A = (width - half_webs) * 0.5 * ((front - t2) + (rear - t2));
            const double gap = flange_room(in, front) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
            for (const EnvelopeLoads::Loading& load : loads.cases()) {
                const double qT = sf * loads.torque(load, y) / (2.0 * A), qF = sf * loads.shear(load, y) / gap;
                rear_web = std::max(rear_web, std::fabs(qT) / t2);
                spar_web = std::max(spar_web, std::fabs(qF + qT) / t1);
            }
        }
        VALIDATE_AT_MOST(c, "rear web shear stress T/(2A·t2), worst station and case [kgf/mm²]", rear_web,
                         hv::ref(tau * (1 + 1e-9), "plywood allowable, heights from the section at each web"));
        VALIDATE_AT_MOST(c, "spar web shear stress (V/h + T/(2A))/t1, worst station and case [kgf/mm²]", spar_web,
                         hv::ref(tau * (1 + 1e-9), "plywood allowable, heights from the section at each web"));
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("ボックスウェブの板厚が足りない断面があります。")),
                  0);
    }
}

// The box's rear web on curved sections, at and between the stations. Aft of
// the spar at ζ = 0.30 the depth falls along a curve: the symmetric NACA
// four-digit section of 15 % thickness, depth/c = 10·t·(0.2969·√x − 0.1260·x
// − 0.3516·x² + 0.2843·x³ − 0.1015·x⁴), bulging above the straight line
// between two of its points, and a hollow section, depth/c = t·((1 − x)/(1 −
// ζ))², below it. The wing between two stations is lofted from the same
// section scaled by the chord, so at every spanwise y the rear web, at the
// chord fraction ζ + b(y)/c(y), is d(ζ + b/c)·c − m deep, no straight line
// between the stations' rear webs. From the envelope's loads built here,
// every case at the ultimate factor, at 128 points a panel, Bredt on the
// trapezoid between the two webs' depths: A = (b − (t1 + t2)/2)·((H − t2) +
// (H2 − t2))/2, the box webs and the rear web carry q = T/(2A), the spar web
// V/h + T/(2A). A box planned 3 mm wide is widened by the sizing all along
// the span.
TEST(StructureWoodSpar, TorsionBoxOnCurvedSectionsHoldsBetweenTheStations) {
    constexpr double zeta = 0.30, t = 0.15;
    const std::function<double(double)> naca = [](double x) {
        return 10.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                           0.1015 * x * x * x * x);
    };
    const std::function<double(double)> hollow = [](double x) {
        return x <= zeta ? t : t * std::pow((1.0 - x) / (1.0 - zeta), 2);
    };
    struct Variant {
        const char* name;
        const std::function<double(double)>& depth;
        int stations;
        double cm_ac;
    };
    for (const Variant& v : {Variant{"NACA 0015, Cm,ac −0.25, 18 stations", naca, 18, -0.25},
                             Variant{"hollow section, Cm,ac −0.12, 18 stations", hollow, 18, -0.12},
                             Variant{"hollow section, Cm,ac −0.12, 9 stations", hollow, 9, -0.12}}) {
        SparInputs in;
        in.stations = tapered(v.stations);
        in.safety_factor = 2.5;
        in.thickness_ratio = v.depth(zeta);
        in.axis_position = zeta;
        in.cm_ac = v.cm_ac;
        in.box_width_root_mm = in.box_width_tip_mm = 3.0;
        in.station_depth_profiles.assign(in.stations.size(), v.depth);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << v.name;
        ASSERT_TRUE((r.box_width_mm.head(v.stations - 1) > 3.0).all()) << v.name;
        const EnvelopeLoads loads(in);
        const double sf = in.safety_factor, t1 = r.web_thickness_mm, t2 = in.box_web_thickness_mm;
        const double tau = in.web_shear_allowable, m = in.spar_height_margin_mm, half_webs = 0.5 * (t1 + t2);
        double rear_at = 0.0, rear_between = 0.0, spar_web = 0.0, rear_height_error = 0.0, flow_error = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q < 128; ++q) {
                const double f = q / 128.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double y = at(r.station_mm), chord = chord_at(y), width = at(r.box_width_mm);
                const double front = v.depth(zeta) * chord - m;
                const double rear = std::min(v.depth(zeta + width / chord), v.depth(zeta)) * chord - m;
                const double A = (width - half_webs) * 0.5 * ((front - t2) + (rear - t2));
                const double gap = flange_room(in, front) - 0.5 * (at(r.flange_upper) + at(r.flange_lower));
                double box_flow = 0.0;
                for (const EnvelopeLoads::Loading& load : loads.cases()) {
                    const double qT = sf * loads.torque(load, y) / (2.0 * A), qF = sf * loads.shear(load, y) / gap;
                    box_flow = std::max(box_flow, std::fabs(qT));
                    spar_web = std::max(spar_web, std::fabs(qF + qT) / (t1 * tau));
                }
                (q == 0 ? rear_at : rear_between) = std::max(q == 0 ? rear_at : rear_between, box_flow / (t2 * tau));
                if (q != 0) continue;
                rear_height_error = std::max(rear_height_error, std::fabs(r.rear_height_mm[i] / rear - 1.0));
                flow_error = std::max(flow_error, std::fabs(r.box_web_thickness_min[i] * tau / box_flow - 1.0));
            }
        const hv::Case c{"structure", "wooden box spar",
                         std::string("tapered, box planned 3 mm wide, spar at 30 %, ") + v.name};
        VALIDATE_ABSOLUTE(c, "rear web height at the stations, largest relative error", rear_height_error,
                          hv::ref(0.0, "the section's depth at ζ + b/c less the margin"), 1e-9);
        VALIDATE_ABSOLUTE(c, "box web shear flow q = T/(2A) at the stations, ultimate, largest relative error", flow_error,
                          hv::ref(0.0, "Bredt on the trapezoid between the two webs, loads built from the envelope"),
                          1e-9);
        VALIDATE_AT_MOST(c, "rear and box web shear stress T/(2A·t2) / allowable, at the stations", rear_at,
                         hv::ref(1.0 + 1e-9, "Bredt on the trapezoid, rear web as deep as the section there"));
        VALIDATE_AT_MOST(c, "rear and box web shear stress T/(2A·t2) / allowable, between the stations", rear_between,
                         hv::ref(1.0 + 1e-9, "Bredt on the trapezoid, rear web d(ζ + b/c)·c − m of the lofted section"));
        VALIDATE_AT_MOST(c, "spar web shear stress (V/h + T/(2A))/t1 / allowable, at and between the stations",
                         spar_web, hv::ref(1.0 + 1e-9, "Bredt on the trapezoid, V/h between the flange centroids"));
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("ボックスウェブの板厚が足りない断面があります。")),
                  0)
            << v.name;
    }
}
