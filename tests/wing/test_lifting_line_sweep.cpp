// The all-methods comparison: the adapter table checked with recording
// fakes, the normalisation of result records, the summary, the run's
// selection, progress, failures and cancellation, the real solvers on a
// rectangular wing (independence of speed and density, lift integral, span
// efficiency), the rows of the straight methods that name the sweep they leave
// out, the table rows and the CSV file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <thread>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "wing/lifting_line_sweep.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using aircraft::AircraftSpec;
using Eigen::VectorXd;
using halvane::testing::rectangular_wing;
using std::numbers::pi;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

VectorXd two(double a, double b) { return (VectorXd(2) << a, b).finished(); }

// Solvers that record what the adapters hand them and return two stations.
struct Recorder {
    SchrenkSettings schrenk;
    TaniSettings tani;
    LippischSettings lippisch;
    LotzSettings lotz;
    PrandtlSettings prandtl;
    MutterperlSettings mutterperl;
    FalknerSettings falkner;
    MulthoppSettings multhopp;
    weissinger_lifting_line::WeissingerSettings weissinger;
    weissinger_l_method::WeissingerLSettings weissinger_l;
    SivellsSettings sivells;
    double extended_alpha = NaN, extended_speed = NaN, extended_rho = NaN;
    int extended_m = 0, extended_big_m = 0, extended_stations = 0;
    double extended_alpha0 = NaN, extended_slope = NaN;

    SpanLoadingSolvers solvers() {
        SpanLoadingSolvers s;
        auto fill = [](auto& r) {
            r.y = two(-1, 1);
            r.lift_per_length = two(3, 3);
            r.cl = 0.5;
            if constexpr (requires { r.convergence; }) {
                r.convergence = halvane::ConvergenceRecord(halvane::SolverControl{10, 1e-6});
                r.convergence.add(0.0);
            }
        };
        s.schrenk = [this, fill](const AircraftSpec&, const SchrenkSettings& x) { schrenk = x; SchrenkResult r; fill(r); return r; };
        s.tani = [this, fill](const AircraftSpec&, const TaniSettings& x) { tani = x; TaniResult r; fill(r); return r; };
        s.lippisch = [this, fill](const AircraftSpec&, const LippischSettings& x) { lippisch = x; LippischResult r; fill(r); return r; };
        s.lotz = [this, fill](const AircraftSpec&, const LotzSettings& x) { lotz = x; LotzResult r; fill(r); return r; };
        s.prandtl = [this, fill](const AircraftSpec&, const PrandtlSettings& x) { prandtl = x; PrandtlResult r; fill(r); return r; };
        s.mutterperl = [this, fill](const AircraftSpec&, const MutterperlSettings& x) { mutterperl = x; MutterperlResult r; fill(r); return r; };
        s.falkner = [this, fill](const AircraftSpec&, const FalknerSettings& x) { falkner = x; FalknerResult r; fill(r); return r; };
        s.multhopp = [this, fill](const AircraftSpec&, const MulthoppSettings& x) { multhopp = x; MulthoppResult r; fill(r); return r; };
        s.weissinger = [this](const AircraftSpec&, const weissinger_lifting_line::WeissingerSettings& x) {
            weissinger = x;
            auto r = std::make_shared<weissinger_lifting_line::WeissingerResult>();
            r->y = two(-1, 1);
            r->gamma = two(1, 2);
            return std::shared_ptr<const weissinger_lifting_line::WeissingerResult>(r);
        };
        s.weissinger_l = [this](const AircraftSpec&, const weissinger_l_method::WeissingerLSettings& x) {
            weissinger_l = x;
            auto r = std::make_shared<weissinger_l_method::WeissingerLResult>();
            r->y = two(-1, 1);
            r->gamma = two(1, 2);
            r->cdi = 0.03;  // near field
            r->cdi_trefftz = 0.02;
            return std::shared_ptr<const weissinger_l_method::WeissingerLResult>(r);
        };
        s.sivells = [this, fill](const AircraftSpec&, const SivellsSettings& x) { sivells = x; SivellsResult r; fill(r); return r; };
        s.extended = [this](const WingGeometry& g, double alpha, double u, double rho, int m, int big_m, int n) {
            extended_alpha = alpha, extended_speed = u, extended_rho = rho;
            extended_m = m, extended_big_m = big_m, extended_stations = n;
            const Eigen::ArrayXd eta = Eigen::ArrayXd::LinSpaced(3, -0.5, 0.5);
            extended_alpha0 = g.alpha0L(eta)[2];
            extended_slope = g.cl_alpha(eta)[0];
            EXPECT_EQ(g.alpha0L(eta).size(), 3);
            WingLoads l;
            l.y = Eigen::ArrayXd::LinSpaced(3, -1, 1);
            l.lift_per_length = Eigen::ArrayXd::Constant(3, 2.0);
            l.cl_local = Eigen::ArrayXd::Constant(3, 0.4);
            l.CL = 0.41, l.CD = 0.01, l.lift = 7.0, l.drag = 0.2;
            return l;
        };
        return s;
    }
};

MethodEntry fake(const std::string& key, std::function<MethodOutput()> body) {
    return {key, "label " + key, [body](const AircraftSpec&, double, double, double, int, double, double) { return body(); },
            "", true};
}

MethodOutput good() {
    ResultFields f;
    f.set("y", two(-1, 1)).set("lift_per_length", two(1, 1)).set("cl", 0.5);
    return f;
}

MethodResult succeeded(const std::string& key, double cl, VectorXd y = two(-2, 2), VectorXd lift = two(10, 30),
                       VectorXd local_cl = two(0.4, 0.6)) {
    MethodResult m;
    m.key = key;
    m.label = "M-" + key;
    m.ok = true;
    m.y = y;
    m.lift_per_length = lift;
    m.local_cl = local_cl;
    m.cl = cl;
    m.cdi = 0.01;
    m.seconds = 0.125;
    return m;
}

}  // namespace

TEST(LiftingLineSweep, AdapterTableHandsTheSharedConditions) {
    Recorder rec;
    const std::vector<MethodEntry> table = method_table(rec.solvers());
    const std::vector<std::string> keys{"schrenk", "tani",     "lippisch",     "lotz",    "prandtl",
                                        "mutterperl", "falkner", "multhopp", "weissinger", "weissinger_l",
                                        "sivells", "wickenheiser"};
    ASSERT_EQ(table.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(table[k].key, keys[k]);
        EXPECT_EQ(available_methods()[k].first, keys[k]);
        EXPECT_EQ(available_methods()[k].second, table[k].label);
    }
    EXPECT_EQ(table[10].label, "Sivells\u2013Neely (TN-1269)");
    EXPECT_EQ(table[11].label, "Wickenheiser\u30fbGarcia (2007)");

    const AircraftSpec a = rectangular_wing(6.0);
    for (const MethodEntry& e : table) e.adapter(a, 5.0, 20.0, 1.1, 401, -2.0, 5.5);
    auto common = [](const auto& x, const char* name) {
        EXPECT_EXACT(x.rho, 1.1) << name;
    };
    EXPECT_EXACT(rec.schrenk.alpha_deg, 5.0);
    EXPECT_EXACT(rec.schrenk.speed_mps, 20.0);
    EXPECT_EQ(rec.schrenk.samples, 401);
    EXPECT_EXACT(rec.schrenk.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.schrenk.slope_2d_per_rad, 5.5);
    common(rec.schrenk, "schrenk");
    EXPECT_EQ(rec.tani.samples, 401);
    EXPECT_EXACT(rec.tani.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.tani.sigma, 5.5 / (2.0 * pi));  // the section slope 2πσ
    common(rec.tani, "tani");
    EXPECT_EXACT(rec.lippisch.alpha_deg, 7.0);  // from zero lift
    EXPECT_EXACT(rec.lippisch.lift_slope_per_rad, 5.5);
    EXPECT_EQ(rec.lippisch.grid_points, 802);
    EXPECT_EXACT(rec.lotz.c1, 2.75);  // half the slope
    EXPECT_EXACT(rec.lotz.zero_lift_deg, -2.0);
    EXPECT_EQ(rec.lotz.samples, 401);
    EXPECT_EXACT(rec.prandtl.fallback_lift_slope, 5.5);
    EXPECT_EXACT(rec.prandtl.fallback_zero_lift_deg, -2.0);
    EXPECT_FALSE(rec.prandtl.catalogue_sections);
    EXPECT_EXACT(rec.mutterperl.alpha_deg, 7.0);
    EXPECT_EQ(rec.mutterperl.samples, 401);
    EXPECT_EXACT(rec.falkner.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.falkner.speed_mps, 20.0);
    EXPECT_EXACT(rec.multhopp.lift_curve_slope, 5.5);
    EXPECT_EXACT(rec.multhopp.zero_lift_deg, -2.0);
    EXPECT_EQ(rec.multhopp.samples, 401);
    for (const auto* w : {&rec.weissinger.lift_curve_slope, &rec.weissinger_l.lift_curve_slope}) EXPECT_EXACT(*w, 5.5);
    EXPECT_TRUE(rec.weissinger.finite_slope);  // the linear method's strips take the slope
    // Weissinger-L's row reads its Trefftz-plane drag.
    EXPECT_EXACT(std::get<ResultFields>(table[9].adapter(a, 5.0, 20.0, 1.1, 401, -2.0, 5.5)).values.at("cdi")[0], 0.02);
    EXPECT_EXACT(rec.weissinger.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.weissinger_l.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.weissinger.speed, 20.0);
    EXPECT_EQ(rec.weissinger_l.mode, weissinger_l_method::WeissingerLSettings{}.mode);
    EXPECT_EXACT(rec.sivells.zero_lift_deg, -2.0);
    EXPECT_EXACT(rec.sivells.lift_curve_slope, 5.5);
    EXPECT_EXACT(rec.extended_alpha, 5.0);
    EXPECT_EXACT(rec.extended_speed, 20.0);
    EXPECT_EXACT(rec.extended_rho, 1.1);
    EXPECT_EQ(rec.extended_m, 61);
    EXPECT_EQ(rec.extended_big_m, 61);
    EXPECT_EQ(rec.extended_stations, 200);
    EXPECT_NEAR(rec.extended_alpha0, radians(-2.0), 1e-15);
    EXPECT_EXACT(rec.extended_slope, 5.5);

    // Grid and station counts for other sample counts.
    for (auto [n, grid, stations] : {std::tuple{361, 722, 180}, {181, 720, 180}}) {
        table[2].adapter(a, 3, 12, 1.225, n, 0, 2 * pi);
        table[11].adapter(a, 3, 12, 1.225, n, 0, 2 * pi);
        EXPECT_EQ(rec.lippisch.grid_points, grid);
        EXPECT_EQ(rec.extended_stations, stations);
    }
}

TEST(LiftingLineSweep, ExtractReadsFieldsByNameWithFallbacks) {
    ResultFields w;
    w.set("y", two(0, 1)).set("gamma", two(1, 2)).set("cl_strip", two(0.3, 0.4)).set("lift", 9.0).set("induced_drag", 0.5);
    const MethodResult m = extract_method_result(w, "weissinger", "W", 0.5, 1.225, 12.0);
    EXPECT_TRUE(m.ok);
    EXPECT_NEAR(m.lift_per_length[0], 14.7, 1e-12);
    EXPECT_NEAR(m.lift_per_length[1], 29.4, 1e-12);
    EXPECT_EXACT(m.local_cl, two(0.3, 0.4));
    EXPECT_EXACT(m.lift_n, 9.0);
    EXPECT_EXACT(m.induced_drag_n, 0.5);
    EXPECT_TRUE(std::isnan(m.cl));
    EXPECT_TRUE(std::isnan(m.lift_to_induced_drag()));

    ResultFields bare;
    bare.set("y", two(0, 1)).set("gamma", VectorXd());
    const MethodResult e = extract_method_result(bare, "k", "L", 0.0);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.lift_per_length.size(), 0);
    EXPECT_EQ(e.local_cl.size(), 0);
    EXPECT_TRUE(std::isnan(e.lift_n) && std::isnan(e.induced_drag_n) && std::isnan(e.cdi));

    MethodResult r;
    r.cl = 0.8, r.cdi = 0.02;
    EXPECT_NEAR(r.lift_to_induced_drag(), 40.0, 1e-12);
    for (double cdi : {0.0, -0.01, NaN}) {
        r.cdi = cdi;
        EXPECT_TRUE(std::isnan(r.lift_to_induced_drag())) << cdi;
    }
}

TEST(LiftingLineSweep, SummaryLines) {
    SweepResult s;
    s.zero_lift_deg = -2.5;
    std::vector<std::string> lines = s.summary_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "迎角 3.00°  速度 12.00 m/s  ρ=1.225 kg/m³");
    EXPECT_EQ(lines[3], "共通条件: 零揚力角 -2.50°  2次元揚力傾斜 6.283 /rad");
    EXPECT_EQ(lines[4], "計算できた手法 0 / 0");
    s.zero_lift_deg = 1.0;
    s.methods = {succeeded("a", 0.5), succeeded("b", 0.6), succeeded("c", NaN)};
    lines = s.summary_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].substr(0, std::string("共通条件: 零揚力角 +1.00").size()), "共通条件: 零揚力角 +1.00");
    EXPECT_EQ(lines[5], "C_L のばらつき 0.5000〜0.6000 (平均 0.5500 / 幅 0.1000)");
    s.methods.pop_back();
    s.methods.pop_back();
    EXPECT_EQ(s.summary_lines().size(), 5u);
}

TEST(LiftingLineSweep, RunSelectsReportsAndKeepsFailures) {
    AircraftSpec a = rectangular_wing(6.0);
    a.flight_cd0 = -0.01;
    std::vector<MethodEntry> table{fake("a", good), fake("b", []() -> MethodOutput { throw InvalidValue("壊れた"); }),
                                   fake("c", good), fake("d", [] {
                                       ResultFields f;
                                       f.set("y", VectorXd::Zero(1)).set("lift_per_length", VectorXd::Zero(1));
                                       return MethodOutput(f);
                                   })};
    std::vector<std::tuple<int, int, std::string>> reports;
    auto record = [&](int d, int t, const std::string& m) { reports.emplace_back(d, t, m); };
    SweepSettings s;
    s.keys = std::vector<std::string>{"c", "b", "a", "zzz", "a"};
    const SweepResult r = run_sweep(a, s, record, {}, &table);
    ASSERT_EQ(r.methods.size(), 3u);
    EXPECT_EQ(r.methods[0].key, "a");
    EXPECT_EQ(r.methods[1].key, "b");
    EXPECT_FALSE(r.methods[1].ok);
    EXPECT_EQ(r.methods[1].error, "InvalidValue: 壊れた");
    EXPECT_EQ(r.succeeded().size(), 2u);
    EXPECT_EQ(r.failed().size(), 1u);
    const std::vector<std::tuple<int, int, std::string>> expected{
        {0, 3, "label a を計算中…"}, {1, 3, "label b を計算中…"}, {2, 3, "label b: 失敗 (InvalidValue)"},
        {2, 3, "label c を計算中…"}, {3, 3, "完了: 2 / 3 手法"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EXACT(r.profile_drag_coefficient, 0.0);
    EXPECT_NEAR(r.aspect_ratio, 6.0, 1e-12);

    s.keys = std::vector<std::string>{"d"};
    const SweepResult one = run_sweep(a, s, {}, {}, &table);
    EXPECT_EQ(one.methods[0].error, std::string("InvalidValue: ") + NO_DISTRIBUTION_TEXT);

    reports.clear();
    s.keys = std::vector<std::string>{};
    EXPECT_TRUE(run_sweep(a, s, record, {}, &table).methods.empty());
    EXPECT_EQ(reports, (std::vector<std::tuple<int, int, std::string>>{{1, 1, "完了: 0 / 1 手法"}}));

    a.span_m = 4.0;
    a.planform_json.clear();
    AircraftSpec zero_area = a;
    zero_area.root_chord_m = zero_area.tip_chord_m = 0.0;
    if (zero_area.wing_area() == 0.0) {
        EXPECT_NEAR(run_sweep(zero_area, s, {}, {}, &table).aspect_ratio, 16.0 / 1e-9, 1e-3);
    }
}

TEST(LiftingLineSweep, CancellationEndsTheRunBeforeTheNextMethod) {
    const AircraftSpec a = rectangular_wing(6.0);
    std::vector<MethodEntry> table{fake("a", good), fake("b", good), fake("c", good)};
    int reports = 0;
    auto count = [&](int, int, const std::string&) { ++reports; };
    try {
        run_sweep(a, {}, count, [] { return true; }, &table);
        ADD_FAILURE();
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), SWEEP_STOP_TEXT);
    }
    EXPECT_EQ(reports, 0);
    int asked = 0;
    EXPECT_THROW(run_sweep(a, {}, count, [&] { return ++asked > 2; }, &table), Cancelled);
    EXPECT_EQ(reports, 2);
}

TEST(LiftingLineSweep, RealSolversOnARectangularWing) {
    // Every method at two speeds and densities: C_L does not depend on
    // them, the lift integral over the span (8 m) matches the lift, the span
    // efficiency of a planar wing does not exceed the elliptic optimum.
    const AircraftSpec wing = halvane::testing::flat(rectangular_wing(8.0));
    SweepSettings slow;
    slow.samples = 181;
    slow.alpha_deg = 4.0;
    SweepSettings fast = slow;
    fast.speed_mps = 31.0;
    fast.rho = 0.9;
    const SweepResult a = run_sweep(wing, slow);
    const SweepResult b = run_sweep(wing, fast);
    ASSERT_EQ(a.methods.size(), 12u);
    const double ar = a.aspect_ratio;
    for (size_t k = 0; k < 12; ++k) {
        const MethodResult& m = a.methods[k];
        ASSERT_TRUE(m.ok) << m.key << " " << m.error;
        ASSERT_TRUE(b.methods[k].ok) << m.key << " " << b.methods[k].error;
        EXPECT_NEAR(b.methods[k].cl / m.cl, 1.0, 1e-6) << m.key;
        EXPECT_GT(m.cl, 0.2) << m.key;
        const auto [ys, lift] = [&] {
            // Lift per length vanishes at the tips; stations at strip
            // centres (Falkner's) stop short of them.
            std::vector<std::pair<double, double>> p{{-4.0, 0.0}, {4.0, 0.0}};
            for (Eigen::Index i = 0; i < m.y.size(); ++i) p.emplace_back(m.y[i], m.lift_per_length[i]);
            std::sort(p.begin(), p.end());
            VectorXd y(p.size()), l(p.size());
            for (size_t i = 0; i < p.size(); ++i) y[i] = p[i].first, l[i] = p[i].second;
            return std::pair{y, l};
        }();
        EXPECT_NEAR(trapz(lift, ys) / m.lift_n, 1.0, 0.02) << m.key;
        // Lift and drag are the coefficients on the airframe's own area,
        // 8 m², not on a method's approximation of it.
        const double qS = 0.5 * slow.rho * slow.speed_mps * slow.speed_mps * wing.wing_area();
        EXPECT_NEAR(m.lift_n / (qS * m.cl), 1.0, 1e-3) << m.key;
        if (std::isfinite(m.cdi)) {
            EXPECT_NEAR(m.induced_drag_n / (qS * m.cdi), 1.0, 1e-3) << m.key;
        }
        // Every row's drag is one a planar wing can have (Weissinger-L's
        // near-field strip drag once read 20–34 % above its Trefftz drag).
        if (std::isfinite(m.cdi)) {
            EXPECT_LE(m.cl * m.cl / (pi * ar * m.cdi), 1.005) << m.key;
        }
    }
    // On a straight wing the extended lifting line is the Weissinger
    // L-method, which its own solver computes independently.
    const auto row = [&](const std::string& key) {
        return *std::find_if(a.methods.begin(), a.methods.end(), [&](const MethodResult& m) { return m.key == key; });
    };
    EXPECT_NEAR(row("wickenheiser").cl / row("weissinger_l").cl, 1.0, 2e-3);
    EXPECT_NEAR(row("wickenheiser").cdi / row("weissinger_l").cdi, 1.0, 4e-3);
}

TEST(LiftingLineSweep, EveryMethodGivesAWingOfAnySizeTheSameCoefficients) {
    // The same planform at 1 cm, 5 cm and 1 km: a coefficient is a property
    // of the shape alone. Sivells' chords were raised to a centimetre (C_L
    // 0.71 against 0.18 at 1 cm) and the extended lifting line's semispan to
    // 10 cm (C_L 0.216 against 0.173, e 17.6).
    const auto wing_of = [](double span) {
        return halvane::testing::flat(halvane::testing::tapered_wing(span, span / 6.0, span / 12.0));
    };
    SweepSettings settings;
    settings.samples = 121;
    const SweepResult reference = run_sweep(wing_of(8.0), settings);
    for (const double span : {0.01, 0.05, 1000.0}) {
        const SweepResult r = run_sweep(wing_of(span), settings);
        ASSERT_EQ(r.methods.size(), reference.methods.size());
        for (size_t k = 0; k < r.methods.size(); ++k) {
            const MethodResult& m = r.methods[k];
            const MethodResult& ref = reference.methods[k];
            ASSERT_TRUE(m.ok && ref.ok) << m.key << " at " << span << " m: " << m.error << ref.error;
            EXPECT_NEAR(m.cl / ref.cl, 1.0, 1e-6) << m.key << " at " << span << " m";
            if (std::isfinite(ref.cdi)) {
                EXPECT_NEAR(m.cdi / ref.cdi, 1.0, 1e-6) << m.key << " at " << span << " m";
            }
        }
    }
}

TEST(LiftingLineSweep, EveryLiftingLineTakesTheSharedSlope) {
    // An elliptic wing of aspect ratio 8 with the section slope 5.5 per
    // radian: a / (1 + a / (π A)) for every lifting-line method (Tani read
    // 8 % low with its own σ); the thin-plate methods and Mutterperl's
    // equivalent wing say what they do not share.
    const AircraftSpec wing = halvane::testing::flat(halvane::testing::elliptic_wing(8.0));
    SweepSettings s;
    s.alpha_deg = 4.0;
    s.slope_per_rad = 5.5;
    const SweepResult r = run_sweep(wing, s);
    const double ar = r.aspect_ratio, expected = 5.5 / (1.0 + 5.5 / (pi * ar)) * radians(4.0);
    for (const MethodResult& m : r.methods) {
        ASSERT_TRUE(m.ok) << m.key << " " << m.error;
        if (m.key == "prandtl" || m.key == "multhopp" || m.key == "lotz" || m.key == "tani" || m.key == "lippisch" ||
            m.key == "sivells") {
            EXPECT_NEAR(m.cl / expected, 1.0, 0.005) << m.key;
        }
        const bool thin_plate = m.key == "falkner" || m.key == "weissinger_l" || m.key == "mutterperl";
        EXPECT_EQ(m.note.find(THIN_PLATE_SLOPE_NOTE) != std::string::npos, thin_plate) << m.key;
        EXPECT_EQ(m.note.find(MUTTERPERL_NOTE) != std::string::npos, m.key == "mutterperl") << m.key;
    }
    // At 2π only Mutterperl's note is left.
    s.slope_per_rad = 2.0 * pi;
    s.keys = std::vector<std::string>{"falkner", "mutterperl"};
    const SweepResult plate = run_sweep(wing, s);
    ASSERT_EQ(plate.methods.size(), 2u);  // in table order
    EXPECT_EQ(plate.methods[0].note, MUTTERPERL_NOTE);
    EXPECT_EQ(plate.methods[1].note, "");
    EXPECT_EQ(comparison_table(plate)[0][6], MUTTERPERL_NOTE);
}

TEST(LiftingLineSweep, EachMethodReadsTheSlopeAndSampleCountAsItsEntrySays) {
    // The real solvers on a tapered wing: a method whose entry says it
    // reads the shared slope or sample count gives another lift or another
    // distribution when that value changes, and one that says it does not
    // gives the same result (the windows disable the fields on that word).
    const AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(8.0, 1.2, 0.6));
    SweepSettings base;
    base.alpha_deg = 4.0;
    base.samples = 401;
    SweepSettings other_slope = base;
    other_slope.slope_per_rad = 5.0;
    SweepSettings other_samples = base;
    other_samples.samples = 801;
    const SweepResult a = run_sweep(wing, base), b = run_sweep(wing, other_slope), c = run_sweep(wing, other_samples);
    const std::vector<MethodEntry> table = method_table();
    ASSERT_EQ(a.methods.size(), table.size());
    auto differs = [](const MethodResult& x, const MethodResult& y) {
        return x.y.size() != y.y.size() || std::fabs(x.cl / y.cl - 1.0) > 1e-6;
    };
    for (size_t k = 0; k < table.size(); ++k) {
        const MethodResult& m = a.methods[k];
        ASSERT_TRUE(m.ok && b.methods[k].ok && c.methods[k].ok) << m.key;
        EXPECT_EQ(differs(m, b.methods[k]), table[k].takes_slope) << m.key << " C_L " << m.cl << " / " << b.methods[k].cl;
        EXPECT_EQ(differs(m, c.methods[k]), table[k].takes_samples)
            << m.key << " C_L " << m.cl << " / " << c.methods[k].cl << ", stations " << m.y.size() << " / "
            << c.methods[k].y.size();
        ASSERT_NE(standard_method(m.key), nullptr);
        EXPECT_EQ(standard_method(m.key)->takes_samples, table[k].takes_samples) << m.key;
    }
    EXPECT_EQ(standard_method("zzz"), nullptr);
}

TEST(LiftingLineSweep, TheRemarksStateASampleCountOtherThanTheSharedOne) {
    // Schrenk and Mutterperl take an odd count of at least 81, Multhopp shows at least 81
    // stations, Lippisch's grid and the extended lifting line take at least
    // 360 (2·360 grid points, 180 per half): a row computed with another
    // count than the shared one says which, and the solver got that count.
    SpanLoadingSolvers solvers = SpanLoadingSolvers::standard();
    int grid = 0, half_points = 0;
    const auto lippisch = solvers.lippisch;
    solvers.lippisch = [&grid, lippisch](const AircraftSpec& a, const LippischSettings& x) {
        grid = x.grid_points;
        return lippisch(a, x);
    };
    const auto extended = solvers.extended;
    solvers.extended = [&half_points, extended](const WingGeometry& g, double al, double u, double rho, int m, int big_m,
                                                int n) {
        half_points = n;
        return extended(g, al, u, rho, m, big_m, n);
    };
    const std::vector<MethodEntry> table = method_table(solvers);
    const AircraftSpec wing = halvane::testing::flat(rectangular_wing(6.0));
    struct Case {
        int samples;
        int schrenk, multhopp, fine;  // the counts the methods compute with
    };
    for (const Case c : {Case{50, 81, 81, 360}, Case{100, 101, 100, 360}, Case{400, 401, 400, 400}}) {
        SweepSettings s;
        s.samples = c.samples;
        s.keys = std::vector<std::string>{"schrenk", "mutterperl", "multhopp", "lippisch", "wickenheiser"};
        const SweepResult r = run_sweep(wing, s, {}, {}, &table);
        ASSERT_EQ(r.methods.size(), 5u);
        const std::map<std::string, int> used{{"schrenk", c.schrenk}, {"mutterperl", c.schrenk}, {"multhopp", c.multhopp},
                                              {"lippisch", c.fine}, {"wickenheiser", c.fine}};
        for (const MethodResult& m : r.methods) {
            ASSERT_TRUE(m.ok) << m.key << " " << m.error;
            const int n = used.at(m.key);
            const std::string stated = std::string(SAMPLES_USED_NOTE) + " " + std::to_string(n);
            std::string expected = m.key == "mutterperl" ? MUTTERPERL_NOTE : "";
            if (n != c.samples) expected += (expected.empty() ? "" : " / ") + stated;
            EXPECT_EQ(m.note, expected) << m.key << " " << c.samples;
            if (m.key != "lippisch" && m.key != "wickenheiser") {
                EXPECT_EQ(m.y.size(), n) << m.key;
            }
        }
        EXPECT_EQ(grid, 2 * c.fine);
        EXPECT_EQ(half_points, c.fine / 2);
    }
}

TEST(LiftingLineSweep, TheStraightMethodsNameTheSweepTheyLeaveOut) {
    // Swept 40°, the methods that compute the wing as a straight one keep
    // the straight wing's lift coefficient; their rows say the sweep is left
    // out, the rows of the methods that take it do not, and up to 3° none.
    const std::set<std::string> straight{"schrenk", "tani", "lippisch", "lotz", "prandtl", "multhopp", "sivells"};
    SweepSettings s;
    s.samples = 81;
    const SweepResult plain = run_sweep(halvane::testing::flat(rectangular_wing(8.0)), s);
    for (const double sweep : {3.0, 40.0}) {
        const SweepResult r = run_sweep(halvane::testing::flat(rectangular_wing(8.0, sweep)), s);
        ASSERT_EQ(r.methods.size(), 12u);
        for (size_t k = 0; k < r.methods.size(); ++k) {
            const MethodResult& m = r.methods[k];
            ASSERT_TRUE(m.ok) << m.key << " " << m.error;
            const bool leaves_out = straight.count(m.key) > 0;
            if (leaves_out) {
                EXPECT_NEAR(m.cl, plain.methods[k].cl, 1e-9) << m.key;
            }
            const bool named = leaves_out && sweep > LEFT_OUT_SWEEP_LIMIT_DEG;
            EXPECT_EQ(m.note.find("この方法では後退角 40.0° を考慮しません(直線翼として計算)") != std::string::npos, named)
                << m.key << " " << sweep << ": " << m.note;
            EXPECT_EQ(m.note.find("後退角") != std::string::npos, named) << m.key << " " << sweep;
        }
    }
}

TEST(LiftingLineSweep, TaniNamesItsTipLoadingOnATwistedWing) {
    // Its lift goes on to the structural window from here: on a wing with
    // washout Tani's row says that its loading outboard of 0.9 of the
    // semispan is an extrapolation; no other row and no untwisted wing does.
    SweepSettings s;
    s.samples = 81;
    for (const double twist : {0.0, -3.0}) {
        AircraftSpec wing = halvane::testing::flat(rectangular_wing(8.0));
        wing.twist_deg = twist;
        const SweepResult r = run_sweep(wing, s);
        ASSERT_EQ(r.methods.size(), 12u);
        for (const MethodResult& m : r.methods) {
            ASSERT_TRUE(m.ok) << m.key << " " << m.error;
            const bool noted = m.key == "tani" && twist != 0.0;
            EXPECT_EQ(m.note.find(tani_twist_note(-3.0)) != std::string::npos, noted) << m.key << " " << twist;
        }
    }
}

TEST(LiftingLineSweep, FalknersRowSaysWhenItsCoreMovesTheLift) {
    // The comparison leaves Falkner's core at its default; from an aspect
    // ratio of about 140 that core moves the lift by more than half a per
    // cent (at A = 400 it lifts the wing above the thin-aerofoil value 2π·α),
    // and the row says so as the Falkner tab does. A sailplane's A = 30 is
    // far from it.
    SweepSettings s;
    s.keys = std::vector<std::string>{"falkner"};
    for (const double aspect_ratio : {30.0, 400.0}) {
        SCOPED_TRACE(aspect_ratio);
        const AircraftSpec wing = halvane::testing::flat(rectangular_wing(aspect_ratio));
        const SweepResult r = run_sweep(wing, s);
        ASSERT_EQ(r.methods.size(), 1u);
        const MethodResult& m = r.methods[0];
        ASSERT_TRUE(m.ok) << m.error;
        const bool moved = aspect_ratio > 100.0;
        EXPECT_EQ(m.cl > 2.0 * pi * radians(s.alpha_deg), moved) << m.cl;
        FalknerSettings x;
        x.alpha_deg = s.alpha_deg, x.speed_mps = s.speed_mps, x.rho = s.rho, x.zero_lift_deg = s.zero_lift_deg;
        const double effect = analyze_falkner(wing, x).core_effect;
        // The comparison has no core box: its remark does not ask for a
        // smaller core there but names the tab where one can be computed.
        const std::string note = "※ 渦芯半径を 1/10 にすると CL が " + format_real(100.0 * effect, 1, 'f', true) +
                                 " % 変わります。この比較は既定の渦芯半径で計算します。"
                                 "渦芯半径を小さくした計算は「揚力線理論」の Falkner タブでできます。";
        EXPECT_EQ(m.note.find(note) != std::string::npos, moved) << m.note;
        EXPECT_EQ(m.note.find("渦芯半径を小さくしてください"), std::string::npos) << m.note;
        EXPECT_EQ(comparison_table(r)[0][6], m.note);
        if (moved) {
            const std::string english = english_form(m.note);
            EXPECT_FALSE(contains_japanese(english)) << english;
            EXPECT_NE(english.find("in the Falkner tab"), std::string::npos) << english;
            EXPECT_EQ(english.find("Make the vortex core smaller"), std::string::npos) << english;
        }
    }
}

TEST(LiftingLineSweep, AnIterationThatDoesNotConvergeIsAFailedRow) {
    SpanLoadingSolvers solvers = SpanLoadingSolvers::standard();
    solvers.tani = [](const AircraftSpec& a, const TaniSettings& x) {
        TaniSettings few = x;
        few.max_iterations = 2;
        return analyze_tani(a, few);
    };
    const std::vector<MethodEntry> table = method_table(solvers);
    SweepSettings s;
    s.keys = std::vector<std::string>{"tani"};
    const SweepResult r = run_sweep(rectangular_wing(6.0), s, {}, {}, &table);
    ASSERT_EQ(r.methods.size(), 1u);
    EXPECT_FALSE(r.methods[0].ok);
    EXPECT_EQ(r.methods[0].error.rfind("InvalidValue: 収束しませんでした (反復 2 回、", 0), 0u) << r.methods[0].error;
}

TEST(LiftingLineSweep, AConditionNoMethodCanUseFailsEveryRow) {
    // Sivells' method once raised a still or backward flight to 1e-6 m/s
    // (and no air to 1e-9 kg/m^3) and was the one computed row, with a lift
    // of a picoNewton.
    const AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(8.0, 1.2, 0.6));
    struct Case {
        double speed, rho;
    };
    for (const Case c : {Case{0.0, 1.225}, Case{-12.0, 1.225}, Case{12.0, 0.0}}) {
        SweepSettings s;
        s.samples = 121;
        s.speed_mps = c.speed, s.rho = c.rho;
        const SweepResult r = run_sweep(wing, s);
        ASSERT_EQ(r.methods.size(), 12u);
        EXPECT_TRUE(r.succeeded().empty()) << c.speed << " m/s, " << c.rho << " kg/m^3";
        for (const MethodResult& m : r.methods) {
            EXPECT_FALSE(m.ok) << m.key << " at " << c.speed << " m/s, " << c.rho << " kg/m^3: C_L " << m.cl;
            EXPECT_FALSE(m.error.empty()) << m.key;
        }
    }
    // An airframe without a span: the extended lifting line once solved a
    // 20 cm wing in its place (C_L 0.018 at 3°), the one computed row.
    for (const double span : {0.0, -2.0}) {
        AircraftSpec none = wing;
        none.span_m = span;
        SweepSettings s;
        s.samples = 121;
        const SweepResult r = run_sweep(none, s);
        ASSERT_EQ(r.methods.size(), 12u);
        for (const MethodResult& m : r.methods) {
            EXPECT_FALSE(m.ok) << m.key << " at a span of " << span << " m: C_L " << m.cl;
            EXPECT_FALSE(m.error.empty()) << m.key;
        }
    }
}

TEST(LiftingLineSweep, RunsOnTwoThreadsAtOnceAsAlone) {
    // A detached run and a new one may overlap: the solvers share nothing.
    const AircraftSpec wing = halvane::testing::flat(rectangular_wing(7.0));
    SweepSettings s;
    s.samples = 121;
    const SweepResult alone = run_sweep(wing, s);
    SweepResult first, second;
    std::thread a([&] { first = run_sweep(wing, s); });
    std::thread b([&] { second = run_sweep(wing, s); });
    a.join();
    b.join();
    for (const SweepResult* r : {&first, &second}) {
        ASSERT_EQ(r->methods.size(), alone.methods.size());
        for (size_t k = 0; k < alone.methods.size(); ++k) {
            EXPECT_EXACT(r->methods[k].cl, alone.methods[k].cl) << alone.methods[k].key;
            EXPECT_EXACT(r->methods[k].lift_per_length, alone.methods[k].lift_per_length) << alone.methods[k].key;
        }
    }
}

TEST(LiftingLineSweep, TableRows) {
    SweepResult s;
    s.profile_drag_coefficient = 0.0;
    MethodResult bad;
    bad.key = "x", bad.label = "X", bad.seconds = 1.234, bad.error = "InvalidValue: だめ";
    MethodResult flat_drag = succeeded("z", 0.4);
    flat_drag.cdi = 0.0;
    flat_drag.local_cl = VectorXd();
    MethodResult nan_cl = succeeded("n", 0.45);
    nan_cl.local_cl = two(NaN, NaN);
    s.methods = {succeeded("a", 0.5), bad, flat_drag, nan_cl};
    s.profile_drag_coefficient = 0.02;
    const auto rows = comparison_table(s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"M-a", "0.5000", "0.01000", "16.7", "0.600", "0.12", ""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"X", "—", "—", "—", "—", "1.23", "InvalidValue: だめ"}));
    EXPECT_EQ(rows[2][3], "20.0");
    EXPECT_EQ(rows[2][4], "—");
    EXPECT_EQ(rows[3][4], "nan");
    s.methods[0].note = "注記";
    EXPECT_EQ(comparison_table(s)[0][6], "注記");
    s.profile_drag_coefficient = 0.0;
    EXPECT_EQ(comparison_table(s)[2][3], "—");
    EXPECT_EQ(comparison_table(s)[2][1], "0.4000");
}

TEST(LiftingLineSweep, CsvFile) {
    halvane::testing::TempDir dir;
    SweepResult s;
    s.span_m = 4.0;
    MethodResult right_half = succeeded("r", 0.5, two(0.5, 2.0), two(8, 2), VectorXd());
    MethodResult bad;
    bad.key = "x";
    s.methods = {succeeded("a", 0.5), bad, right_half};
    const auto path = dir / "lifting_line_comparison.csv";
    EXPECT_EQ(export_csv(s, path), 2);
    const std::string text = halvane::testing::read_file(path);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    size_t from = 3;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) lines.push_back(text.substr(from, at - from));
    ASSERT_EQ(lines.size(), 203u);
    EXPECT_EQ(lines[0], "# 迎角 3.00°  速度 12.00 m/s  ρ=1.225 kg/m³ / 翼幅 4.00 m  翼面積 0.00 m²  AR 0.00 / "
                        "揚抗比: 機体 CD0=0.0000 を含む C_L / (CD0 + C_Di) / 共通条件: 零揚力角 +0.00°  2次元揚力傾斜 6.283 /rad / "
                        "計算できた手法 2 / 3 / C_L のばらつき 0.5000〜0.5000 (平均 0.5000 / 幅 0.0000)");
    EXPECT_EQ(lines[1], "y[m],eta,M-a dA/dx[N/m],M-r dA/dx[N/m],M-a Cl");
    EXPECT_EQ(lines[2], "-2,-1,10,8,0.4");
    EXPECT_EQ(lines[102], "0,0,20,8,0.5");
    EXPECT_EQ(lines[103], "0.02,0.01,20.1,8,0.501");
    EXPECT_EQ(lines[202], "2,1,30,2,0.6");

    EXPECT_EQ(export_csv(s, path, 5, std::vector<std::string>{"r", "nope"}), 1);
    const std::string five = halvane::testing::read_file(path);
    EXPECT_NE(five.find("\ny[m],eta,M-r dA/dx[N/m]\n-2,-1,8\n"), std::string::npos);

    // Nothing to write, or a file that cannot be written: an error, and the
    // file is left as it was.
    const std::string before = halvane::testing::read_file(path);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { export_csv(s, path, 201, std::vector<std::string>{}); }),
              NO_METHOD_TEXT);
    SweepResult none;
    none.methods = {bad};
    EXPECT_THROW(export_csv(none, path), InvalidValue);
    EXPECT_THROW(export_csv(s, dir / "missing" / "x.csv"), Error);
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::close);
        EXPECT_ANY_THROW(export_csv(s, path));
    }
    EXPECT_EQ(halvane::testing::read_file(path), before);
    EXPECT_THROW(export_csv(s, path, 1), InvalidValue);

    // A span of zero: every grid point lies at about zero span.
    s.span_m = 0.0;
    EXPECT_EQ(export_csv(s, path, 3, std::vector<std::string>{"a"}), 1);
}
