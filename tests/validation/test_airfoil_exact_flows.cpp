// Inviscid airfoil theories on sections whose flow is known in closed form:
// conformal images of a circle, mapped here (airfoil_theory/mapped_circle_flows.h),
// whose lift, zero-lift angle and surface pressure follow from the flow about
// the circle with the Kutta condition at the trailing edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/lighthill_design.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_synthesis.h"
#include "airfoil_theory/theory_engines.h"
#include "common/number_text.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::Json;
using halvane::TheoryPoint;
using halvane::testing::MappedCircle;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
constexpr double ANGLES[] = {0.0, 4.0, 8.0};
// Pressures are compared away from both edges, where every method resolves them.
constexpr double CP_FROM = 0.05, CP_TO = 0.95;
constexpr double CP_ANGLE = 4.0;

// A section of chord 1 with its leading edge at x = 0, as a coordinate file
// gives it (trailing edge, upper surface, leading edge, lower surface,
// trailing edge again), and its exact flow.
struct Section {
    std::string name;
    MappedCircle map;
    Eigen::MatrixX2d points;
    // Upper and lower surface of a dense sampling, from the leading edge:
    // circle angles and abscissae.
    std::vector<double> upper_omega, upper_x, lower_omega, lower_x;
    double x_min = 0.0, chord = 1.0;

    Section(std::string label, MappedCircle m, int count) : name(std::move(label)), map(m) {
        const int dense = 40000;
        std::vector<std::complex<double>> z(dense);
        x_min = 1e300;
        double x_max = -1e300;
        int le = 0;
        for (int k = 0; k < dense; ++k) {
            z[size_t(k)] = map.point(map.omega_te + 2 * PI * k / dense);
            if (z[size_t(k)].real() < x_min) {
                x_min = z[size_t(k)].real();
                le = k;
            }
            x_max = std::max(x_max, z[size_t(k)].real());
        }
        chord = x_max - x_min;
        for (int k = le; k >= 1; --k) {
            upper_omega.push_back(map.omega_te + 2 * PI * k / dense);
            upper_x.push_back((z[size_t(k)].real() - x_min) / chord);
        }
        for (int k = le; k < dense; ++k) {
            lower_omega.push_back(map.omega_te + 2 * PI * k / dense);
            lower_x.push_back((z[size_t(k)].real() - x_min) / chord);
        }
        points.resize(count + 1, 2);
        for (int k = 0; k <= count; ++k) {
            const std::complex<double> p = map.point(map.omega_te + 2 * PI * (k % count) / count);
            points(k, 0) = (p.real() - x_min) / chord;
            points(k, 1) = p.imag() / chord;
        }
    }

    double cl(double alpha_deg) const { return map.cl(alpha_deg * DEG); }
    double zero_lift_deg() const { return map.omega_te / DEG; }

    // Exact pressure at chord station x on the upper or the lower surface.
    double cp(double x, bool upper, double alpha_deg) const {
        const std::vector<double>& xs = upper ? upper_x : lower_x;
        const std::vector<double>& om = upper ? upper_omega : lower_omega;
        const auto it = std::lower_bound(xs.begin(), xs.end(), x);
        const size_t j = std::clamp<size_t>(size_t(it - xs.begin()), 1, xs.size() - 1);
        const double t = (x - xs[j - 1]) / (xs[j] - xs[j - 1]);
        const double omega = om[j - 1] + t * (om[j] - om[j - 1]);
        const double q = map.speed(omega, alpha_deg * DEG);
        return 1.0 - q * q;
    }
    // The surface a point (x, y) of a method's pressure table lies on: above
    // or below the exact mean line there.
    bool on_upper(double x, double y) const {
        const auto ordinate = [&](bool upper) {
            const std::vector<double>& xs = upper ? upper_x : lower_x;
            const std::vector<double>& om = upper ? upper_omega : lower_omega;
            const auto it = std::lower_bound(xs.begin(), xs.end(), x);
            const size_t j = std::clamp<size_t>(size_t(it - xs.begin()), 1, xs.size() - 1);
            return map.point(om[j]).imag() / chord;
        };
        return y > 0.5 * (ordinate(true) + ordinate(false));
    }

    // Largest |Cp - exact| over the rows (x, y, Cp) between CP_FROM and CP_TO.
    double largest_cp_miss(const Eigen::MatrixXd& rows, double alpha_deg) const {
        const double lo = rows.col(0).minCoeff(), hi = rows.col(0).maxCoeff();
        double worst = 0.0;
        for (Eigen::Index i = 0; i < rows.rows(); ++i) {
            const double x = (rows(i, 0) - lo) / (hi - lo), y = rows(i, 1) / (hi - lo);
            if (x < CP_FROM || x > CP_TO || !std::isfinite(rows(i, 2))) continue;
            worst = std::max(worst, std::abs(rows(i, 2) - cp(x, on_upper(x, y), alpha_deg)));
        }
        return worst;
    }
};

// The cambered Joukowski section of 12 % thickness and 2.85 % camber (cusped
// trailing edge) and a Kármán–Trefftz section of 18 degrees trailing-edge
// angle, 20 % thickness and 2.6 % camber; 200 points each.
const std::vector<Section>& sections() {
    static const std::vector<Section> s = {
        Section("Joukowski 12 %, camber 2.85 %, 200 points", MappedCircle::cambered_joukowski(), 200),
        Section("Kármán–Trefftz 20 %, 18° trailing edge, 200 points",
                MappedCircle::karman_trefftz(1.9, {-0.12, 0.06}), 200),
    };
    return s;
}

// What a theory gives at one angle: its lift and pressure table, or nothing.
struct Answer {
    std::optional<double> cl;
    std::optional<Eigen::MatrixXd> cp;
    std::optional<double> cm;
};

// A row that is out of reach today: the section (its index in sections()),
// the quantity and why.
struct Miss {
    size_t section;
    const char* quantity;
    const char* why;
};

// A theory's answers at ANGLES; `withheld` names the theory's own check by
// which it may honestly decline a point, when it has one.
struct Theory {
    const char* method;
    std::vector<Answer> (*run)(const Section&);
    double cl_tolerance;
    const char* withheld = nullptr;
    std::vector<Miss> misses = {};

    std::string miss(size_t section, const std::string& quantity) const {
        for (const Miss& m : misses)
            if (m.section == section && quantity.rfind(m.quantity, 0) == 0) return m.why;
        return "";
    }
};

std::vector<Answer> catalogue(const char* key, const std::string& name, const Eigen::MatrixX2d& points, Json settings) {
    settings["alpha_start"] = ANGLES[0];
    settings["alpha_end"] = ANGLES[2];
    settings["alpha_step"] = ANGLES[1] - ANGLES[0];
    settings["want_cp"] = true;
    const halvane::TheoryRun run = halvane::theory_engines::engine(key)->run_airfoil(name, points, settings);
    std::vector<Answer> out;
    for (const TheoryPoint& p : run.result.points) {
        Answer a;
        if (p.converged && p.values.contains("CL")) a.cl = p.values.at("CL");
        if (p.converged && p.values.contains("CM")) a.cm = p.values.at("CM");
        if (p.converged && p.cp) a.cp = Eigen::MatrixXd(*p.cp);
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<Answer> catalogue(const char* key, const Section& s, Json settings) {
    return catalogue(key, s.name, s.points, std::move(settings));
}

std::vector<Answer> qspec(const Section& s) {
    const Eigen::ArrayXd x = s.points.col(0).array(), y = s.points.col(1).array();
    std::vector<Answer> out;
    for (const double alpha : ANGLES) {
        const halvane::qspec_panel::PanelFlow f = halvane::qspec_panel::solve(x, y, alpha);
        Eigen::MatrixXd rows(f.q.size(), 3);
        rows.col(0) = f.mid_x.matrix();
        rows.col(1) = f.mid_y.matrix();
        rows.col(2) = f.cp().matrix();
        out.push_back(Answer{f.cl(), rows, std::nullopt});
    }
    return out;
}

constexpr size_t JOUKOWSKI = 0, KARMAN_TREFFTZ = 1;

const char* const MIZUNO_MISS =
    "at most 49 elements (the program's array limit, 40 by default): 2.9 % low at 40, 2.6 % at 49";
const char* const MORIYA_1937_EDGE_CP_MISS =
    "within three points of the 18° edge the pressure converges at first order: 0.027 at the default 120 points, "
    "0.013 at 240 (upper surface near 95 % chord)";
const char* const MORIYA_1937_CUSP_MISS =
    "on the cusp the lift converges from above, at first order once the points are fine: at α = 0° 1.6 % high at "
    "the default 120 points, 1.2 % at 300, 0.43 % at 1200 and 0.23 % at 2400 (|ΔCp| 0.028 at 120, 0.019 at 300; "
    "C_m at 8° 0.003 off at 120)";
const char* const FOURIER_MISS = "first approximation of the 1938 paper: 8 to 15 % low, corrected by the 1941 mapping";
const char* const FOURIER_MOMENT_MISS =
    "first approximation of the 1938 paper: its moment follows the incidence too little (−0.081, −0.085, −0.087 at "
    "0°, 4° and 8° on the Kármán–Trefftz section, exact −0.088, −0.101, −0.114), corrected by the 1941 mapping";
const char* const EPPLER_CUSP_MOMENT_MISS =
    "the cusped trailing edge on the 81 outline points: the moment converges as the points rise (at 8° 0.0025 too "
    "nose-down on 81, 0.0009 on 161, 0.0007 on 220)";

const char* const MORIYA_1937_WITHHELD =
    "the circulation of its sheets for the free streams along and across the chord differs by more than 2 % at "
    "twice the contour points (120 points by default)";

const Theory THEORIES[] = {
    {"Theodorsen–Garrick conformal map", [](const Section& s) { return catalogue("theodorsen", s, Json::object()); }, 0.01},
    {"Imai successive mapping", [](const Section& s) { return catalogue("imai", s, Json::object()); }, 0.01},
    // The finest harmonic order the settings offer, with their largest limit of approximations.
    {"Imai successive mapping, 160 harmonics",
     [](const Section& s) { return catalogue("imai", s, {{"n_harmonics", 160}, {"max_iter", 500}}); }, 0.01},
    {"Specified-velocity panel method (Qspec)", qspec, 0.01},
    {"Mizuno boundary elements", [](const Section& s) { return catalogue("mizuno_bem", s, Json::object()); }, 0.01,
     nullptr,
     {{JOUKOWSKI, "CL", MIZUNO_MISS}, {KARMAN_TREFFTZ, "CL", MIZUNO_MISS}}},
    {"Moriguchi successive mapping", [](const Section& s) { return catalogue("moriguchi", s, Json::object()); }, 0.01},
    // Shown only where it agrees with a panel solution of the same contour
    // (1.5 % in lift, 20 % in the suction peak); withholding is its answer.
    {"Moriya 1941 successive mapping",
     [](const Section& s) { return catalogue("moriya", s, {{"method", "mapping1941"}}); }, 0.02,
     "disagrees with the panel solution of the contour (lift or suction peak)"},
    // The engine's own count: the passes settle on these sections only when
    // they take the modes a few at a time, and no point may be withheld.
    {"Moriya 1941 successive mapping, 40 modes",
     [](const Section& s) { return catalogue("moriya", s, {{"method", "mapping1941"}, {"n_modes", 40}}); }, 0.02},
    {"Moriya 1938 Fourier series", [](const Section& s) { return catalogue("moriya", s, {{"method", "fourier1938"}}); },
     0.01, nullptr,
     {{JOUKOWSKI, "CL", FOURIER_MISS},
      {KARMAN_TREFFTZ, "CL", FOURIER_MISS},
      {JOUKOWSKI, "largest |ΔCp|", FOURIER_MISS},
      {KARMAN_TREFFTZ, "largest |ΔCp|", FOURIER_MISS},
      {JOUKOWSKI, "Cm about c/4 at α = 4°", FOURIER_MOMENT_MISS},
      {JOUKOWSKI, "Cm about c/4 at α = 8°", FOURIER_MOMENT_MISS},
      {KARMAN_TREFFTZ, "Cm about c/4", FOURIER_MOMENT_MISS}}},
    {"Moriya 1937 vortex sheet", [](const Section& s) { return catalogue("moriya", s, {{"method", "prager1937"}}); },
     0.01, MORIYA_1937_WITHHELD,
     {{JOUKOWSKI, "CL at α = 0°", MORIYA_1937_CUSP_MISS},
      {JOUKOWSKI, "largest |ΔCp|", MORIYA_1937_CUSP_MISS},
      {KARMAN_TREFFTZ, "largest |ΔCp|", MORIYA_1937_EDGE_CP_MISS}}},
    {"Eppler panel method, inviscid",
     [](const Section& s) { return catalogue("eppler", s, {{"want_bl", false}}); }, 0.01, nullptr,
     {{JOUKOWSKI, "CL at α = 0°",
       "the cusped trailing edge on the 81 outline points: its trailing-edge condition meets the cusp only roughly"},
      {JOUKOWSKI, "Cm about c/4 at α = 8°", EPPLER_CUSP_MOMENT_MISS}}},
};

const char* const EXACT = "exact conformal map (Kutta condition at the trailing edge)";

}  // namespace

TEST(AirfoilExactFlows, LiftZeroLiftAngleAndPressure) {
    for (const Theory& t : THEORIES) {
        for (size_t k = 0; k < sections().size(); ++k) {
            const Section& s = sections()[k];
            SCOPED_TRACE(std::string(t.method) + " — " + s.name);
            const hv::Case c{"airfoil", t.method, s.name};
            const std::vector<Answer> a = t.run(s);
            ASSERT_EQ(a.size(), std::size(ANGLES));
            for (size_t i = 0; i < a.size(); ++i) {
                const std::string quantity = "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°";
                const hv::Reference reference = hv::ref(s.cl(ANGLES[i]), EXACT);
                if (!a[i].cl && t.withheld) {
                    hv::record_withheld(c, quantity, reference, t.withheld);
                    continue;
                }
                VALIDATE_RELATIVE(c, quantity, a[i].cl.value_or(NAN), reference, t.cl_tolerance, t.miss(k, quantity));
            }
            if (a[0].cl && a[1].cl) {
                // Every one of these theories is linear in the two components
                // of the stream: CL = A cos α + B sin α, zero at tan α = -A/B.
                const double A = *a[0].cl, B = (*a[1].cl - A * std::cos(ANGLES[1] * DEG)) / std::sin(ANGLES[1] * DEG);
                const std::string quantity = "zero-lift angle [°]";
                VALIDATE_ABSOLUTE(c, quantity, std::atan2(-A, B) / DEG, hv::ref(s.zero_lift_deg(), EXACT), 0.1,
                                  t.miss(k, quantity));
            }
            if (a[1].cp) {
                const std::string quantity = "largest |ΔCp|, 5–95 % chord, α = 4°";
                VALIDATE_AT_MOST(c, quantity, s.largest_cp_miss(*a[1].cp, CP_ANGLE),
                                 hv::ref(0.02, "exact conformal map; bound 0.02"), t.miss(k, quantity));
            }
        }
    }
}

// Every theory's moment about the quarter chord of the chord line, where it
// gives one, against the exact flow's (the 1937 sheet's below, held to its
// finer run).
TEST(AirfoilExactFlows, MomentAboutTheQuarterChord) {
    for (const Theory& t : THEORIES) {
        if (std::string_view(t.method) == "Moriya 1937 vortex sheet") continue;
        for (size_t k = 0; k < sections().size(); ++k) {
            const Section& s = sections()[k];
            SCOPED_TRACE(std::string(t.method) + " — " + s.name);
            const hv::Case c{"airfoil", t.method, s.name};
            const std::vector<Answer> a = t.run(s);
            ASSERT_EQ(a.size(), std::size(ANGLES));
            for (size_t i = 0; i < a.size(); ++i) {
                const std::string quantity = "Cm about c/4 at α = " + halvane::format_g(ANGLES[i], 3) + "°";
                const hv::Reference reference = hv::ref(s.map.cm_quarter_chord(ANGLES[i] * DEG), EXACT);
                if (!a[i].cm) {
                    if (!a[i].cl && t.withheld) hv::record_withheld(c, quantity, reference, t.withheld);
                    continue;
                }
                VALIDATE_ABSOLUTE(c, quantity, *a[i].cm, reference, 0.002, t.miss(k, quantity));
            }
        }
    }
}

// The 1937 sheet's moment about the quarter chord of the chord line, held
// to the finer run as its lift is, against the exact flow's.
TEST(AirfoilExactFlows, Moriya1937MomentAboutTheQuarterChord) {
    for (const Section& s : sections()) {
        SCOPED_TRACE(s.name);
        const hv::Case c{"airfoil", "Moriya 1937 vortex sheet", s.name};
        const std::vector<Answer> a = catalogue("moriya", s, {{"method", "prager1937"}});
        ASSERT_EQ(a.size(), std::size(ANGLES));
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string quantity = "Cm about c/4 at α = " + halvane::format_g(ANGLES[i], 3) + "°";
            const hv::Reference reference = hv::ref(s.map.cm_quarter_chord(ANGLES[i] * DEG), EXACT);
            if (!a[i].cm) {
                hv::record_withheld(c, quantity, reference, MORIYA_1937_WITHHELD);
                continue;
            }
            VALIDATE_ABSOLUTE(c, quantity, *a[i].cm, reference, 0.002,
                              &s == &sections()[JOUKOWSKI] && i == 2 ? MORIYA_1937_CUSP_MISS : "");
        }
    }
}

// The 1941 mapping's lift as its modes rise: it settles on one value instead
// of wandering with the truncation. The row holds the method against itself
// at other mode counts (convergence as the modes rise); the exact lift only
// scales the bound, and the rows above hold the lift to it.
TEST(AirfoilExactFlows, Moriya1941LiftAsTheModesRise) {
    for (const Section& s : sections()) {
        SCOPED_TRACE(s.name);
        const hv::Case c{"airfoil", "Moriya 1941 successive mapping, 15 to 40 modes", s.name};
        double least = INFINITY, most = -INFINITY;
        for (const int modes : {15, 20, 30, 40}) {
            const std::vector<Answer> a = catalogue("moriya", s, {{"method", "mapping1941"}, {"n_modes", modes}});
            ASSERT_EQ(a.size(), std::size(ANGLES));
            const double cl = a[1].cl.value_or(NAN);
            least = std::min(least, cl);
            most = std::max(most, cl);
            if (std::isnan(cl)) least = most = NAN;
        }
        const double exact = s.cl(ANGLES[1]);
        VALIDATE_AT_MOST(c, "largest CL difference between 15, 20, 30 and 40 modes, α = 4°, / exact CL",
                         (most - least) / exact,
                         hv::ref(0.005, "convergence as the modes rise: the method against itself at 15 to 40 modes; "
                                        "bound 0.5 % of the exact conformal map's lift"),
                         "");
    }
}

// Compressible lift of a thin section at a small angle: Prandtl–Glauert's
// factor 1/√(1 − M²) over the incompressible lift (Kármán–Tsien is a little
// more for a 12 % section; the row takes the linear theory's factor).
TEST(AirfoilExactFlows, EpplerCompressibleLiftAgainstPrandtlGlauert) {
    const auto c = halvane::theodorsen::naca4("0012", 161, true);
    Eigen::MatrixXd m(c.x.size(), 2);
    m.col(0) = c.x.matrix();
    m.col(1) = c.y.matrix();
    auto cl_at = [&](double mach) {
        const Json settings = {{"alpha_start", 2}, {"alpha_end", 2}, {"alpha_step", 1},
                               {"want_bl", false}, {"want_cp", false}, {"mach", mach}};
        const auto run = halvane::eppler_analysis::run("NACA 0012", m, settings);
        return *run.result.points.at(0).values.at("CL");
    };
    const double incompressible = cl_at(0.0);
    for (double mach : {0.2, 0.4, 0.5}) {
        const hv::Case k{"airfoil", "Eppler panel method, inviscid, compressible",
                         "NACA 0012, α = 2°, M = " + halvane::format_g(mach, 2)};
        VALIDATE_RELATIVE(k, "CL(M) / CL(0)", cl_at(mach) / incompressible,
                          hv::ref(1.0 / std::sqrt(1.0 - mach * mach), "Prandtl–Glauert 1/√(1 − M²)"), 0.02);
    }
}

using halvane::testing::LighthillMap;

// The inverse-design page's default Lighthill section (ln q0 = -0.1 cos 2θ -
// 0.025 sin 3θ + 0.015 cos 4θ on 720 angles), as the page registers it: its
// contour on the chord line. A finite ln q0 makes dz/dθ vanish at both ends
// of the segment of the map, so the section is pointed at both ends, a
// needle nose and a cusped trailing edge (there the Theodorsen map's walk
// once started on the wrong root: 0.417 at 4° against 0.453, shown as
// converged). Its contour against the closed form of its map, and the mapping
// methods that take a contour against the closed form's lift.
TEST(AirfoilExactFlows, LighthillSectionPointedAtBothEnds) {
    const int grid = 720, steps = 100 * grid;
    const LighthillMap map({{2, -0.1, 0.0}, {3, 0.0, -0.025}, {4, 0.015, 0.0}}, steps);
    const halvane::lighthill_design::DesignResult d = halvane::lighthill_design::run_design(
        {{"harmonics", Json::parse("[[2, -0.1, 0.0], [3, 0.0, -0.025], [4, 0.015, 0.0]]")}, {"n_grid", grid}});
    ASSERT_EQ(d.x_chord.size(), grid);
    const std::string name = "page's default Lighthill section (needle nose, cusped trailing edge), 720 points";
    const char* const closed_form = "closed form of the map of ln q0 (Simpson, 72,000 steps)";
    // The design's angles lie at the midpoints of its 720 steps.
    double off = 0.0;
    for (int k = 0; k < grid; ++k)
        off = std::max(off, std::abs(map.on_chord(size_t(100 * k + 50)) - std::complex<double>(d.x_chord[k], d.y_chord[k])));
    VALIDATE_AT_MOST((hv::Case{"airfoil", "Lighthill inverse design", name}), "largest distance of the contour from the map [chord]",
                     off, hv::ref(1e-4, closed_form));

    Eigen::MatrixX2d points(grid, 2);
    points.col(0) = d.x_chord.matrix();
    points.col(1) = d.y_chord.matrix();
    struct Mapping {
        const char* method;
        const char* key;
        Json settings;
        double cl_tolerance;
        std::string withheld;  // empty: every point must be shown
    };
    const Mapping mappings[] = {
        {"Theodorsen–Garrick conformal map", "theodorsen", Json::object(), 0.01, ""},
        {"Imai successive mapping", "imai", Json::object(), 0.01, ""},
        {"Moriguchi successive mapping", "moriguchi", Json::object(), 0.01, ""},
        {"Moriya 1941 successive mapping", "moriya", {{"method", "mapping1941"}}, 0.02,
         "withheld by its own check of the map at the nose: the needle nose makes its pressure peak too sharp "
         "(20.8 against its bound of 8), where the map does not hold"},
        {"Eppler panel method, inviscid", "eppler", {{"want_bl", false}}, 0.01,
         "withheld by its own check: on its 81 panel points the lift slope is under the flat plate's 2π (2.93 /rad; "
         "0.188 at 4°)"},
    };
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.method);
        const hv::Case c{"airfoil", m.method, name};
        const std::vector<Answer> a = catalogue(m.key, name, points, m.settings);
        ASSERT_EQ(a.size(), std::size(ANGLES));
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string quantity = "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°";
            const hv::Reference reference = hv::ref(map.cl(ANGLES[i]), closed_form);
            if (!a[i].cl && !m.withheld.empty()) {
                hv::record_withheld(c, quantity, reference, m.withheld);
                continue;
            }
            // Zero lift within the bound of the symmetric sections' rows.
            if (std::fabs(reference.value) < 1e-3)
                VALIDATE_ABSOLUTE(c, quantity, a[i].cl.value_or(NAN), reference, 1e-3);
            else
                VALIDATE_RELATIVE(c, quantity, a[i].cl.value_or(NAN), reference, m.cl_tolerance);
        }
        if (a[0].cl && a[1].cl) {
            const double A = *a[0].cl, B = (*a[1].cl - A * std::cos(ANGLES[1] * DEG)) / std::sin(ANGLES[1] * DEG);
            VALIDATE_ABSOLUTE(c, "zero-lift angle [°]", std::atan2(-A, B) / DEG, hv::ref(map.alpha0 / DEG, closed_form), 0.1);
        }
    }
}

// The section measures of the Theodorsen pages on exact sections listed from
// their nose, as the exact sections and the mapped ones are: the ellipse of
// the report's eq. (6) with ψ constant is tanh ψ thick at mid-chord and has no
// camber, wherever its loop begins.
TEST(AirfoilExactFlows, SectionMeasuresOfALoopListedFromTheNose) {
    namespace th = halvane::theodorsen;
    for (const double psi : {0.1, 0.3}) {
        const th::FramedContour e = th::ellipse(1.0, psi, 241);
        const th::ShapeTable g = th::thickness_and_camber(e.x, e.y);
        const hv::Case c{"airfoil", "Theodorsen section measures",
                         "ellipse ψ = " + halvane::format_fixed(psi, 1) + ", 241 points listed from its nose"};
        VALIDATE_RELATIVE(c, "t/c", g.at("t_c"), hv::ref(std::tanh(psi), "closed form tanh ψ"), 0.002);
        VALIDATE_ABSOLUTE(c, "camber/c", g.at("camber_c"), hv::ref(0.0, "symmetric section"), 1e-9);
    }
}

// The 1941 mapping on the Kármán–Trefftz section drawn tilted 15° nose up in
// its file, chord taken between the two points farthest apart (the paper's):
// the angles are from the file's x axis, so at α the flow is the level
// section's at α + 15° (−15°, −11° and −7° here, the level section's 0°, 4°
// and 8°), and the exact lift is taken per the trailing edge's distance to
// the farthest point of the contour. Its check
// against a panel solution once took the panel lift per the x extent, the
// cosine of the tilt short of the chord, and withheld every point.
TEST(AirfoilExactFlows, Moriya1941OnASectionTiltedInItsFile) {
    const Section& s = sections()[KARMAN_TREFFTZ];
    const double tilt = -15.0 * DEG;
    Eigen::MatrixX2d tilted(s.points.rows(), 2);
    tilted.col(0) = std::cos(tilt) * s.points.col(0) - std::sin(tilt) * s.points.col(1);
    tilted.col(1) = std::sin(tilt) * s.points.col(0) + std::cos(tilt) * s.points.col(1);
    const std::complex<double> edge = s.map.point(s.map.omega_te);
    double farthest = 0.0;
    for (int k = 0; k < 40000; ++k)
        farthest = std::max(farthest, std::abs(s.map.point(s.map.omega_te + 2 * PI * k / 40000) - edge));
    const Json settings = {{"method", "mapping1941"}, {"chord_mode", "farthest"}, {"want_cp", false},
                           {"alpha_start", ANGLES[0] + tilt / DEG}, {"alpha_end", ANGLES[2] + tilt / DEG},
                           {"alpha_step", ANGLES[1] - ANGLES[0]}};
    const halvane::TheoryRun run = halvane::theory_engines::engine("moriya")->run_airfoil(s.name, tilted, settings);
    ASSERT_EQ(run.result.points.size(), std::size(ANGLES));
    const hv::Case c{"airfoil", "Moriya 1941 successive mapping", s.name + ", tilted 15° nose up in its file"};
    for (size_t i = 0; i < std::size(ANGLES); ++i) {
        const TheoryPoint& p = run.result.points[i];
        const double level = ANGLES[i];
        VALIDATE_RELATIVE(c, "CL per chord at α = " + halvane::format_g(level + tilt / DEG, 3) + "° from the file's x axis",
                          p.converged && p.values.contains("CL") ? p.values.at("CL").value_or(NAN) : NAN,
                          hv::ref(s.cl(level) * s.map.chord() / farthest,
                                  "exact conformal map at α + 15° to the level section, per the farthest-point chord"),
                          0.02);
    }
}

// An ellipse of 12 % thickness, as a file of 161 points at equal parameter
// steps: with the flow leaving the end of its major axis, CL = 2π (1 + t/c)
// sin α, and the speed on the surface is V (a + b) |sin(θ − α) + sin α| /
// sqrt(a² sin²θ + b² cos²θ) at x = a cos θ, y = b sin θ. The section has no
// corner, so the mapping must settle on its exact circle (radius (a + b) / 2).
TEST(AirfoilExactFlows, MoriguchiOnAnEllipse) {
    const double a = 0.5, b = 0.06;
    const int n = 160;
    Eigen::MatrixX2d points(n + 1, 2);
    for (int k = 0; k <= n; ++k) {
        const double theta = 2 * PI * k / n;
        points(k, 0) = a + a * std::cos(theta);
        points(k, 1) = b * std::sin(theta);
    }
    points.row(n) = points.row(0);
    const std::string name = "ellipse 12 %, 161 points";
    const std::vector<Answer> answers = catalogue("moriguchi", name, points, Json::object());
    ASSERT_EQ(answers.size(), std::size(ANGLES));
    const hv::Case c{"airfoil", "Moriguchi successive mapping", name};
    const char* const closed_form = "closed form of the ellipse, flow leaving the major axis";
    for (size_t i = 1; i < std::size(ANGLES); ++i) {
        const double alpha = ANGLES[i] * DEG;
        VALIDATE_RELATIVE(c, "CL at α = " + halvane::format_g(ANGLES[i], 3) + "°", answers[i].cl.value_or(NAN),
                          hv::ref(2 * PI * (1 + 2 * b) * std::sin(alpha), closed_form), 0.001);
    }
    double worst = answers[1].cp ? 0.0 : NAN;
    if (answers[1].cp) {
        const Eigen::MatrixXd& cp = *answers[1].cp;
        const double alpha = ANGLES[1] * DEG;
        for (Eigen::Index r = 0; r < cp.rows(); ++r) {
            if (cp(r, 0) < 0.05 || cp(r, 0) > 0.95) continue;
            const double theta = std::atan2(cp(r, 1) / b, (cp(r, 0) - a) / a);
            const double q = (a + b) * std::fabs(std::sin(theta - alpha) + std::sin(alpha)) /
                             std::hypot(a * std::sin(theta), b * std::cos(theta));
            worst = std::max(worst, std::fabs(cp(r, 2) - (1 - q * q)));
        }
    }
    VALIDATE_AT_MOST(c, "largest |ΔCp|, 5–95 % chord, α = 4°", worst, hv::ref(0.005, "closed form of the ellipse; bound 0.005"));
}
