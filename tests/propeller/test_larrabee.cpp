// Larrabee's minimum-induced-loss design: the condition and its stations, the
// fixed airfoil model, the solver against closed forms and its worked
// example, the Reynolds-number loop, and the catalogue's stored-polar sets
// serving as airfoil models.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "airfoil/airfoil_polar.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/figure_text.h"
#include "propeller/larrabee.h"
#include "propeller/larrabee_output.h"
#include "propeller/larrabee_xflr.h"
#include "support/test_support.h"
#include "validation/propeller_references.h"

using namespace halvane;
using namespace halvane::larrabee;
using halvane::testing::error_message;
using Eigen::VectorXd;

namespace {

// The design theory's own figures, kept beside the blade's.
DesignResult::TheoryFigures theory_of(const DesignResult& r) {
    return r.theory ? *r.theory : DesignResult::TheoryFigures{r.thrust, r.torque, r.power, r.efficiency};
}

constexpr double PI = std::numbers::pi;

// The design of `c` whose theory is asked `thrust`: the blade, on the hub of
// its first station, keeps a share of its theory's thrust, and the design
// asks its theory for the thrust that makes the blade's the condition's; a
// condition of `thrust` times that share asks the theory for `thrust`,
// the share taken again from each design until the theory's thrust meets
// `thrust` to 1e-11.
DesignResult design_asking_theory(DesignCondition c, double thrust, const AirfoilModel* model = nullptr) {
    c.thrust_n = thrust;
    DesignResult d = design(c, model);
    for (int k = 0; k < 8 && std::abs(d.theory.value().thrust / thrust - 1.0) > 1e-11; ++k) {
        c.thrust_n *= thrust / d.theory.value().thrust;
        d = design(c, model);
    }
    return d;
}

// Constant coefficients that nevertheless ask for the Reynolds loop; counts
// the calls.
class ConstantButIterating final : public AirfoilModel {
public:
    bool needs_iteration() const override { return true; }
    VectorXd initial_re(Eigen::Index n) const override { return VectorXd::Constant(n, 150000.0); }
    std::pair<VectorXd, VectorXd> coefficients(const VectorXd&, const VectorXd& cl) const override {
        ++calls;
        return {VectorXd::Constant(cl.size(), 0.01), VectorXd::Constant(cl.size(), 4.0)};
    }
    std::string describe_with(bool) const override { return "iterating"; }
    mutable int calls = 0;
};

// The efficiency of an ideal actuator disk at the thrust coefficient tc.
double actuator_disk(double tc) { return 2.0 / (1.0 + std::sqrt(1.0 + tc)); }

// The designed blade `d` of condition `c` analysed by blade-element momentum
// theory with Prandtl's hub and tip factors, its sections lifting at
// `lift_slope` per radian from `zero_lift`, with the design's 0.01 drag.
reference::Loads analysed_with_hub_loss(const DesignResult& d, const DesignCondition& c, double lift_slope,
                                        double zero_lift) {
    reference::Section polar;
    polar.lift_slope = lift_slope;
    polar.zero_lift = zero_lift;
    polar.cl_max = 10.0;
    polar.cl_min = -10.0;
    polar.cd_min = 0.01;
    reference::Blade blade;
    blade.blades = c.n_blades;
    blade.hub = d.r[0];
    blade.radius = c.radius_m();
    blade.hub_loss = true;
    blade.chord = [&](double at) { return interp(at, d.r, d.chord); };
    blade.beta = [&](double at) { return interp(at, d.r, d.beta); };
    blade.section = [=](double) { return polar; };
    return reference::bem_analysis(blade, c.velocity_ms, c.omega(), c.rho, 2000);
}

}  // namespace

// ------------------------------------------------------------------ records

TEST(LarrabeeCondition, DefaultStationsAndCoefficients) {
    const DesignCondition c;
    EXPECT_DOUBLE_EQ(c.radius_m(), 1.6);
    EXPECT_NEAR(c.omega(), 4.0 * PI, 1e-12);
    EXPECT_NEAR(c.thrust_coefficient(), 0.11145, 5e-6);
    const VectorXd r = c.r();
    ASSERT_EQ(r.size(), 94);
    EXPECT_DOUBLE_EQ(r[0], 0.1);
    EXPECT_NEAR(r[93], 1.588, 1e-12);
    EXPECT_TRUE((c.cl().array() == 0.6).all());
    EXPECT_EQ(c.cl().size(), 94);
}

TEST(LarrabeeCondition, StationCountFollowsTheStepWithItsTolerance) {
    DesignCondition c;
    c.diameter_m = 3.0;
    c.r_start_m = 0.15;
    c.n_div = 100;  // (1.5 - 0.15) / 0.015 = 90.00000000000001
    ASSERT_EQ(c.r().size(), 91);
    EXPECT_NEAR(c.r()[90], 1.5, 1e-12);
    c.diameter_m = 2.0;
    c.r_start_m = 0.1;
    c.n_div = 10;
    ASSERT_EQ(c.r().size(), 10);
    EXPECT_NEAR(c.r()[9], 1.0, 1e-12);

    c.cl_root = 0.8;
    c.cl_tip = 0.4;
    const VectorXd cl = c.cl();
    EXPECT_EXACT(cl[0], 0.8);
    EXPECT_EXACT(cl[9], 0.4);
    EXPECT_NEAR(cl[3] - cl[2], -0.4 / 9, 1e-15);
}

TEST(LarrabeeCondition, ChecksInOrderAndStationErrors) {
    const std::string stations = "直径・分割数・開始半径の関係が不正です。";
    struct Case {
        void (*change)(DesignCondition&);
        std::string message;
    };
    const Case cases[] = {
        {[](DesignCondition& c) { c.n_blades = 0, c.velocity_ms = 0.0; }, "ブレード数は1以上にしてください。"},
        {[](DesignCondition& c) { c.velocity_ms = 0.0; }, "機速Vは0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.velocity_ms = std::nan(""); }, "機速Vは0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.rpm = -1.0; }, "回転数は0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.r_start_m = 0.0; }, "ペラ開始位置は0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.r_start_m = 1.6; }, "ペラ開始位置が半径以上になっています。"},
        {[](DesignCondition& c) { c.thrust_n = 0.0; }, "必要推力は0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.thrust_n = INFINITY; }, "必要推力は0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.rho = std::nan(""); }, "空気密度は0より大きい値にしてください。"},
        {[](DesignCondition& c) { c.nu = -1e-5; }, "動粘性係数は0より大きい値にしてください。"},
    };
    for (const Case& k : cases) {
        DesignCondition c;
        k.change(c);
        EXPECT_EQ(error_message<LarrabeeError>([&] { c.validate(); }), k.message);
        EXPECT_EQ(error_message<LarrabeeError>([&] { design(c); }), k.message);
    }
    // Division counts and a single station: validate passes, the stations fail.
    for (int n_div : {-5, 0}) {
        DesignCondition c;
        c.n_div = n_div;
        EXPECT_NO_THROW(c.validate());
        EXPECT_EQ(error_message<LarrabeeError>([&] { c.r(); }), stations);
        EXPECT_EQ(error_message<LarrabeeError>([&] { design(c); }), stations);
    }
    DesignCondition one;
    one.n_div = 1;  // one step of 1.6 m from 0.1 m: only the root station
    EXPECT_EQ(error_message<LarrabeeError>([&] { design(one); }), stations);
}

TEST(LarrabeeRecords, ConstantAirfoilAndEmptyResult) {
    const ConstantAirfoil a;
    EXPECT_EQ(a.describe(), "直接指定  Cd = 0.0100   α = 4.00 [deg]");
    EXPECT_FALSE(a.needs_iteration());
    EXPECT_EXACT(a.initial_re(3), VectorXd::Constant(3, 150000.0));
    const auto [cd, alpha] = a.coefficients(1e5, 0.5);
    EXPECT_EXACT(cd, 0.01);
    EXPECT_EXACT(alpha, 4.0);

    const DesignResult empty{DesignCondition{}};
    EXPECT_EQ(empty.r.size(), 0);
    EXPECT_EXACT(empty.thrust, 0.0);
    EXPECT_EQ(empty.iterations, 1);
    EXPECT_EQ(empty.airfoil_label, "");
}

// ------------------------------------------------------------------ solver

// The worked example is the theory's for 26 N; the default condition's
// blade begins on a hub of 0.1 m, and its theory is asked a little more
// (DesignGivesTheAskedFigureWithItsHubLoss).
TEST(LarrabeeDesign, WorkedExampleOfTheDefaultCondition) {
    const DesignResult r = design_asking_theory(DesignCondition{}, 26.0);
    EXPECT_EQ(r.iterations, 1);
    ASSERT_EQ(r.r.size(), 94);
    EXPECT_NEAR(r.lambda_, 0.34815, 5e-6);
    EXPECT_NEAR(r.zeta, 0.12318, 5e-6);
    ASSERT_TRUE(r.theory.has_value());
    EXPECT_NEAR(r.theory->thrust, 26.0, 26.0 * 1e-9);
    EXPECT_NEAR(r.theory->torque, 15.9943, 5e-4);
    EXPECT_NEAR(r.theory->power, 200.990, 5e-3);
    EXPECT_NEAR(r.theory->efficiency, 0.905515, 5e-6);
    EXPECT_NEAR(r.chord.maxCoeff(), 0.2423, 5e-5);
    EXPECT_NEAR(r.beta_deg()[0], 84.40, 5e-3);
    EXPECT_NEAR(r.beta_deg()[93], 24.42, 5e-3);
    EXPECT_NEAR(r.reynolds[0], 9805, 0.5);
    EXPECT_NEAR(r.pitch_at(), 4.394, 5e-4);
    EXPECT_NEAR(r.pitch_at() / 3.2, 1.373, 5e-4);
    EXPECT_EQ(r.airfoil_label, ConstantAirfoil().describe());
    EXPECT_NEAR(r.tc, DesignCondition{}.thrust_coefficient(), 1e-9 * r.tc);
    // Power is thrust times speed over efficiency, and the torque gradient
    // integrates to the torque.
    EXPECT_NEAR(r.power, r.thrust * 7.0 / r.efficiency, 1e-9);
    EXPECT_NEAR(trapz(r.dQdr, r.r), theory_of(r).torque, 1e-9);
    // Beyond the stations the pitch takes the last blade angle at the given radius.
    EXPECT_NEAR(r.pitch_at(1.2), 2 * PI * 1.92 * std::tan(r.beta[93]), 1e-12);
}

TEST(LarrabeeDesign, FrictionlessBladeMeetsTheClosedForms) {
    // Without drag the local efficiency is 1/(1 + zeta/2) everywhere.
    const ConstantAirfoil frictionless(0.0, 4.0);
    const DesignResult d = design(DesignCondition{}, &frictionless);
    EXPECT_NEAR(theory_of(d).efficiency, 1.0 / (1.0 + d.zeta / 2.0), 1e-12);

    // Many blades turning fast: the light-loading limit of the ideal
    // actuator disk, which no design may exceed.
    DesignCondition many;
    many.n_blades = 40;
    many.velocity_ms = 1.0;
    many.rpm = 1.0 / (0.02 * 1.6) * 30.0 / PI;  // lambda = 0.02
    many.r_start_m = 0.0016;
    many.n_div = 2000;
    many.thrust_n = 0.1 * 0.5 * many.rho * PI * 1.6 * 1.6;  // Tc = 0.1
    const DesignResult ideal = design_asking_theory(many, many.thrust_n, &frictionless);
    EXPECT_NEAR(ideal.lambda_, 0.02, 1e-12);
    EXPECT_NEAR(ideal.tc, 0.1, 1e-12);
    EXPECT_NEAR(theory_of(ideal).thrust, many.thrust_n, many.thrust_n * 1e-9);
    EXPECT_LE(ideal.efficiency, actuator_disk(ideal.tc));
    EXPECT_NEAR(theory_of(ideal).efficiency / actuator_disk(ideal.tc), 1.0, 0.002);
    for (double thrust : {5.0, 26.0, 100.0}) {
        DesignCondition c;
        c.thrust_n = thrust;
        const DesignResult r = design(c);
        EXPECT_NEAR(r.thrust, thrust, thrust * HUB_THRUST_TOLERANCE);
        EXPECT_GT(theory_of(r).thrust, thrust);
        EXPECT_LT(r.efficiency, actuator_disk(r.tc)) << thrust;
    }
}

TEST(LarrabeeDesign, TorqueOfEveryElementIsItsLiftAndDragInTheRotationPlane) {
    // Kutta-Joukowski on the designed blade: lift rho W Gamma per blade
    // normal to the inflow W (angle phi), drag eps times the lift along it;
    // the torque per span is r B rho Gamma (W_a + eps W_t) with the
    // tangential speed W_t = Omega r (1 - zeta / (2 (1 + x^2))) and the axial
    // W_a = W_t tan(phi). With Cd near 0.1 at Cl 0.6 the root element's flow
    // and drag angles add up to about 90 degrees.
    for (double cd : {0.01, 0.1, 0.103, 0.106, 0.12}) {
        const ConstantAirfoil airfoil(cd, 4.0);
        const DesignCondition c;
        const DesignResult d = design(c, &airfoil);
        const double omega = c.omega(), eps = cd / 0.6;
        for (Eigen::Index i = 0; i < d.r.size(); ++i) {
            const double x = omega * d.r[i] / c.velocity_ms;
            const double w_t = omega * d.r[i] * (1.0 - 0.5 * d.zeta / (1.0 + x * x));
            const double w_a = w_t * std::tan(d.phi[i]);
            const double dq = d.r[i] * c.n_blades * c.rho * d.gamma[i] * (w_a + eps * w_t);
            ASSERT_NEAR(d.dQdr[i], dq, 1e-9 * std::abs(dq) + 1e-15) << "Cd " << cd << " station " << i;
        }
        EXPECT_GT(d.dQdr.minCoeff(), -1e-15) << cd;
        EXPECT_NEAR(trapz(d.dQdr, d.r), theory_of(d).torque, 1e-9 * theory_of(d).torque) << cd;
        EXPECT_NEAR(d.power, d.thrust * c.velocity_ms / d.efficiency, 1e-9 * d.power) << cd;
        EXPECT_LT(d.efficiency, actuator_disk(d.tc)) << cd;
    }
}

// The design's blade begins at its first station, on a hub whose root vortex
// the theory leaves out: the design reports the thrust, torque, power and
// efficiency of the blade with it counted, and keeps the theory's beside
// them; the blade gives the required thrust, the theory is asked the more.
// The reference is the designed blade analysed by blade-element momentum
// theory with Prandtl's hub and tip factors, the fixed section's lift rising
// at 2π per radian through its design point (Cl 0.6 at 4°) and its drag held
// (it finds 0.9 %, 0.7 % and 1.6 % more thrust than the design on hubs of
// 0.1, 0.8 and 1.2 m: the blade on 1.2 m, whose theory is asked 43 N at
// ζ 0.55, is not reported at that theory's figures, which stray 2.7 % below
// the balance's; its blade, analysed, gives the 26 N asked within as much).
TEST(LarrabeeDesign, ReportsTheFiguresOfItsBladeWithTheHubLoss) {
    const ConstantAirfoil airfoil(0.01, 4.0);
    for (const double start : {0.1, 0.8, 1.2}) {
        DesignCondition c;
        c.r_start_m = start;
        SCOPED_TRACE(start);
        const DesignResult d = design(c, &airfoil);
        const reference::Loads loads =
            analysed_with_hub_loss(d, c, 2.0 * PI, (4.0 - 0.6 / (2.0 * PI) * 180.0 / PI) * PI / 180.0);
        const double speed = c.velocity_ms;
        EXPECT_NEAR(d.thrust / loads.thrust, 1.0, 0.02);
        EXPECT_NEAR(d.power / loads.power, 1.0, 0.02);
        EXPECT_NEAR(loads.thrust / 26.0, 1.0, 0.02);
        EXPECT_NEAR(d.power, d.torque * c.omega(), 1e-9 * d.power);
        EXPECT_NEAR(d.efficiency, d.thrust * speed / d.power, 1e-12);
        EXPECT_NEAR(d.thrust, 26.0, 26.0 * HUB_THRUST_TOLERANCE);
        ASSERT_TRUE(d.theory.has_value());
        EXPECT_NEAR(d.theory->power, d.theory->torque * c.omega(), 1e-9 * d.theory->power);
        if (start > 0.5) {
            EXPECT_LT(d.thrust, 0.95 * d.theory->thrust);
        }
        // The report leads with the blade's figures and names the theory's.
        const std::string text = format_result_text(d, 11, {});
        EXPECT_NE(text.find("推力T\t\t= " + propeller::figure_text(d.thrust, 2) + " [N]\n"), std::string::npos) << text;
        EXPECT_NE(text.find("効率η\t\t= " + cformat("%.2f", d.efficiency * 100.0) + " [%]\n" + DESIGN_THEORY_FIGURES +
                            "\t: T = " + propeller::figure_text(d.theory->thrust, 2) + " [N]   Q = " +
                            propeller::figure_text(d.theory->torque, 2) + " [Nm]   W = " +
                            propeller::figure_text(d.theory->power, 1) + " [W]   η = " +
                            cformat("%.2f", d.theory->efficiency * 100.0) + " [%]\n"),
                  std::string::npos)
            << text;
    }
}

// The figure asked of a theory that leaves the hub loss out: its blade's
// share falls as the loading grows, and a figure past what the theory can
// design is stepped back from. Neither the share nor the theory's reach is
// known to the search, only what each design delivers.
TEST(LarrabeeDesign, SizingForTheHubLossFindsTheFigureToAskOfTheTheory) {
    int calls = 0;
    // delivered(x) = x (0.9 - 0.1 x / 30), 26 N at x = 30.0 exactly.
    const auto share_falls = [&](double x) -> std::optional<double> {
        ++calls;
        return x * (0.9 - 0.1 * x / 30.0) * 26.0 / 24.0;
    };
    const HubSizing found = size_for_hub_loss(26.0, *share_falls(26.0), 1e-9, share_falls);
    ASSERT_TRUE(found.settled);
    EXPECT_NEAR(found.figure, 30.0, 1e-6);
    EXPECT_NEAR(found.delivered, 26.0, 26.0 * 1e-9);
    EXPECT_LE(found.passes, 8);
    EXPECT_EQ(found.passes, calls);  // the first design was the caller's
    // The theory refuses anything past 29: the figure lies short of it,
    // and the search says it did not settle.
    const auto reach = [](double x) -> std::optional<double> {
        if (x > 29.0) return std::nullopt;
        return 0.8 * x;
    };
    const HubSizing beyond = size_for_hub_loss(26.0, 0.8 * 26.0, 1e-9, reach);
    EXPECT_FALSE(beyond.settled);
    EXPECT_LE(beyond.passes, HUB_SIZING_PASSES);
    EXPECT_LE(beyond.figure, 29.0);
    // Where the theory can reach it, a refusal on the way only shortens the
    // step: a blade keeping 0.9 needs 28.89, inside the reach.
    const auto near_reach = [](double x) -> std::optional<double> {
        if (x > 29.0) return std::nullopt;
        return 0.9 * x;
    };
    const HubSizing inside = size_for_hub_loss(26.0, 0.5 * 26.0, 1e-9, near_reach);
    ASSERT_TRUE(inside.settled);
    EXPECT_NEAR(inside.figure, 26.0 / 0.9, 1e-6);
    // A blade that gives nothing has no figure.
    EXPECT_FALSE(size_for_hub_loss(26.0, 0.0, 1e-9, reach).settled);
    // The design: on a hub of 1.2 m the theory is asked 43.6 N for the
    // blade's 26 N (HubLoss's reference figures), and a thrust the theory
    // cannot give with its hub loss is refused with the plain message.
    DesignCondition big;
    big.r_start_m = 1.2;
    big.thrust_n = 200.0;
    EXPECT_EQ(error_message<LarrabeeError>([&] { design(big); }), HUB_SIZING_NOT_SETTLED);
}

// A section whose angle of attack follows its lift, at 4 per radian through
// Cl 0.6 at 4°: the blade's figures on a hub take that slope, not 2π (at
// hub ratio 0.75 the thrust kept is 72 % at 4 per radian, 67 % at 2π).
TEST(LarrabeeDesign, TheHubLossTakesTheModelsLiftSlope) {
    class Sloped final : public AirfoilModel {
    public:
        bool needs_iteration() const override { return false; }
        VectorXd initial_re(Eigen::Index n) const override { return VectorXd::Constant(n, 150000.0); }
        std::pair<VectorXd, VectorXd> coefficients(const VectorXd&, const VectorXd& cl) const override {
            return {VectorXd::Constant(cl.size(), 0.01),
                    ((cl.array() - 0.6) / 4.0 * 180.0 / PI + 4.0).matrix()};
        }
        std::string describe_with(bool) const override { return "sloped"; }
    } model;
    DesignCondition c;
    c.r_start_m = 1.2;
    const DesignResult d = design(c, &model);
    const reference::Loads loads = analysed_with_hub_loss(d, c, 4.0, 4.0 * PI / 180.0 - 0.6 / 4.0);
    EXPECT_NEAR(d.thrust / loads.thrust, 1.0, 0.02);
    EXPECT_NEAR(d.power / loads.power, 1.0, 0.02);
}

TEST(LarrabeeDesign, ThrustBeyondReachAndNonPositiveLift) {
    DesignCondition c;
    c.thrust_n = 422.0;
    EXPECT_NO_THROW(design(c));
    c.thrust_n = 423.0;
    EXPECT_EQ(error_message<LarrabeeError>([&] { design(c); }),
              "必要推力に対して回転数・直径・機速が不足しています(ζが実数解を持ちません)。\n"
              "  推力係数 Tc = 1.813 が大きすぎます。\n"
              "  必要推力を下げるか、直径・回転数を上げてください。");
    c.thrust_n = 450.0;
    EXPECT_NE(error_message<LarrabeeError>([&] { design(c); }).find("Tc = 1.929 "), std::string::npos);

    // A lift coefficient <= 0 is refused before the model is asked.
    DesignCondition zero;
    zero.cl_root = 0.0;
    ConstantButIterating model;
    EXPECT_EQ(error_message<LarrabeeError>([&] { design(zero, &model); }),
              "局所揚力係数Clは0より大きい値にしてください。");
    EXPECT_EQ(model.calls, 0);

    // Drag that leaves no thrust at any station.
    const ConstantAirfoil draggy(5.0, 4.0);
    EXPECT_NE(error_message<LarrabeeError>([&] { design(DesignCondition{}, &draggy); }).find("抗力が大きすぎ"),
              std::string::npos);

    // Coefficients that are no number: the angle of attack gave blade angles
    // of NaN beside finite thrust and power.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (const ConstantAirfoil& broken : {ConstantAirfoil(0.01, nan), ConstantAirfoil(0.01, -inf),
                                          ConstantAirfoil(nan, 4.0), ConstantAirfoil(inf, 4.0)}) {
        EXPECT_EQ(error_message<LarrabeeError>([&] { design(DesignCondition{}, &broken); }),
                  "翼型モデルの抗力係数・迎角に数でないものがあります。")
            << broken.cd << " " << broken.alpha_deg;
    }
}

// A drag coefficient below zero (a polar file or a stored run that says so)
// let the blade take less power than its thrust needs: on the default
// condition an efficiency of 1.005 against the actuator disc's 0.974.
TEST(LarrabeeDesign, NegativeDragIsRefused) {
    const airfoil_polar::PolarCurve negative{Eigen::Vector2d(0.2, 0.9), Eigen::Vector2d(-0.01, -0.02),
                                             Eigen::Vector2d(0.0, 6.0)};
    const airfoil_polar::PolarCurve dipping{Eigen::Vector3d(0.2, 0.6, 0.9), Eigen::Vector3d(0.012, -0.002, 0.02),
                                            Eigen::Vector3d(0.0, 3.0, 6.0)};
    const XflrPolarSet negative_file("neg", VectorXd::Constant(1, 1e5), {negative});
    const XflrPolarSet dipping_file("dip", VectorXd::Constant(1, 1e5), {dipping});
    const ConstantAirfoil constant(-0.01, 4.0);
    const std::initializer_list<const AirfoilModel*> models{&constant, &negative_file, &dipping_file};
    for (const AirfoilModel* model : models) {
        EXPECT_EQ(error_message<LarrabeeError>([&] { design(DesignCondition{}, model); }),
                  "翼型モデルの抗力係数に負の値があります。")
            << model->describe();
    }
    // No drag at all is the frictionless blade, below the actuator disc.
    const ConstantAirfoil frictionless(0.0, 4.0);
    const DesignResult r = design(DesignCondition{}, &frictionless);
    EXPECT_LT(r.efficiency, actuator_disk(r.tc));
}

TEST(LarrabeeDesign, PastItsDisplacementRatioADesignIsBeyondTheLightLoadingTheory) {
    // Past zeta 0.4 (or Tc λ² 0.015) the design's thrust strays from its
    // blade's; long before zeta = 2 (1 + x0^2) (2.06 on the default
    // condition), x0 = Omega r0 / V, where the root element pushes, the
    // design says so.
    const DesignCondition base;
    const double x0 = base.omega() * base.r_start_m / base.velocity_ms;
    const double root_pushes = 2.0 * (1.0 + x0 * x0);
    for (double thrust : {26.0, 60.0, 80.0, 100.0, 200.0, 422.0}) {
        DesignCondition c;
        c.thrust_n = thrust;
        const DesignResult d = design(c);
        const bool beyond = d.zeta > LIGHT_LOADING_ZETA || d.tc * d.lambda_ * d.lambda_ > LIGHT_LOADING_TIP_SPEED_TC;
        EXPECT_EQ(d.beyond_light_loading(), beyond) << thrust << " N, zeta " << d.zeta;
        EXPECT_EQ(d.dTdr[0] < 0.0, d.zeta > root_pushes) << thrust;
        const std::string text = format_result_text(d, 11, {});
        EXPECT_EQ(text.find(BEYOND_LIGHT_LOADING) != std::string::npos, beyond) << thrust;
    }
    // A root element inside x = eps, whose drag alone turns its thrust
    // negative at light loading, is no such case.
    DesignCondition hub;
    hub.r_start_m = 0.005;
    const DesignResult light = design(hub);
    ASSERT_LT(light.dTdr[0], 0.0);
    EXPECT_FALSE(light.beyond_light_loading());
}

// Below ζ 0.4 a fast propeller under heavy loading is beyond the light-loading
// theory all the same: with three blades at λ 0.5 and ζ 0.24 its blade in
// Goldstein's rigid wake gives 7 % less thrust than the design (the
// validation rows of the tip factor). At λ 0.2 the same ζ misses by less than
// 1 %, and so does a light loading at λ 0.5.
TEST(LarrabeeDesign, AFastHeavilyLoadedDesignIsBeyondTheLightLoadingTheoryBelowZeta04) {
    struct Case {
        double lambda, tc;
        bool beyond;
    };
    for (const Case k : {Case{0.5, 0.17, true}, Case{0.2, 0.3, false}, Case{0.5, 0.03, false}}) {
        DesignCondition c;
        c.n_blades = 3;
        c.velocity_ms = k.lambda * c.omega() * c.radius_m();
        c.thrust_n = 0.5 * k.tc * c.rho * c.velocity_ms * c.velocity_ms * PI * c.radius_m() * c.radius_m();
        const DesignResult d = design(c);
        ASSERT_LT(d.zeta, LIGHT_LOADING_ZETA) << k.lambda << ", Tc " << k.tc;
        EXPECT_EQ(d.beyond_light_loading(), k.beyond) << k.lambda << ", Tc " << k.tc << ", zeta " << d.zeta;
        EXPECT_EQ(format_result_text(d, 11, {}).find(BEYOND_LIGHT_LOADING) != std::string::npos, k.beyond) << k.lambda;
    }
}

// With one or two blades Prandtl's tip factor overstates the optimum
// circulation, and so the thrust the blade gives: the design says so in its
// report, with three blades or more it has no such word.
TEST(LarrabeeDesign, WithTwoBladesOrFewerTheDesignSaysItOverstatesItsThrust) {
    for (int blades : {1, 2, 3, 4}) {
        DesignCondition c;
        c.n_blades = blades;
        const DesignResult d = design(c);
        EXPECT_EQ(d.few_blades(), blades <= 2) << blades;
        EXPECT_EQ(format_result_text(d, 11, {}).find(FEW_BLADES_TIP_FACTOR) != std::string::npos, blades <= 2) << blades;
    }
}

TEST(LarrabeeDesign, ReynoldsLoopHalvesItsChangeUntilTheTolerance) {
    // The coefficients never change, so each pass halves the distance of the
    // Reynolds guess from the solver's fixed answer: 14.299 at first.
    ConstantButIterating model;
    const DesignResult r = design(DesignCondition{}, &model);
    EXPECT_EQ(r.iterations, 15);
    // One call a pass, and two for the sections' lift slope, in each design
    // of the theory: the first, and one more for the thrust the hub needs.
    EXPECT_EQ(model.calls, 2 * (15 + 2));
    EXPECT_EQ(r.airfoil_label, "iterating");
    const DesignResult for_26 = design_asking_theory(DesignCondition{}, 26.0, &model);
    EXPECT_NEAR((150000.0 - for_26.reynolds[0]) / for_26.reynolds[0], 14.299, 5e-4);
    EXPECT_TRUE(r.convergence.converged());
    const DesignResult limited = design(DesignCondition{}, &model, 10);
    EXPECT_EQ(limited.iterations, 10);
    EXPECT_EXACT(limited.thrust, r.thrust);
    // Ten passes leave the Reynolds numbers unsettled, and the record says so.
    EXPECT_FALSE(limited.convergence.converged());
    EXPECT_EQ(limited.convergence.message().rfind("収束しませんでした (反復 10 回", 0), 0u);
    EXPECT_TRUE(design(DesignCondition{}).convergence.converged());  // no loop needed
    EXPECT_THROW(design(DesignCondition{}, &model, 0), InvalidValue);
}

// ------------------------------------------------------------------ stored polars

TEST(LarrabeeDesign, StoredPolarSetsServeAsAirfoilModels) {
    halvane::testing::ScopedCatalogue cat;
    const int64_t foil = cat.add_airfoil("NACA0012", halvane::testing::naca4(0, 0, 12, 40));
    cat.add_run(foil, 5e4, halvane::testing::linear_polar(-4, 10, 0.1, 0.0, 0.02));
    cat.add_run(foil, 2e5, halvane::testing::linear_polar(-4, 12, 0.105, 0.0, 0.009));
    airfoil_polar::clear_cache();
    const airfoil_polar::PolarSet stored(foil);
    const DesignResult by_set = design(DesignCondition{}, &stored);
    EXPECT_GT(by_set.iterations, 1);
    EXPECT_LT(by_set.iterations, 25);
    EXPECT_EQ(by_set.airfoil_label, stored.describe());
    EXPECT_NEAR(by_set.thrust, 26.0, 26.0 * HUB_THRUST_TOLERANCE);
    // The drag follows the designed Reynolds numbers between the two polars.
    EXPECT_GT(by_set.cd[0], by_set.cd[60]);

    // The same curves read from polar files give the same blade; so does
    // the radial set with that airfoil along the whole blade.
    const XflrPolarSet files("NACA0012", stored.re_list(), stored.polars());
    const DesignResult by_files = design(DesignCondition{}, &files);
    EXPECT_EQ(by_files.iterations, by_set.iterations);
    EXPECT_EXACT(by_files.chord, by_set.chord);
    const airfoil_polar::RadialPolarSet radial({{0.0, foil}, {1.0, foil}}, 0.1 / 1.6);
    const DesignResult by_radius = design(DesignCondition{}, &radial);
    EXPECT_EQ(by_radius.iterations, by_set.iterations);
    EXPECT_LT((by_radius.chord - by_set.chord).cwiseAbs().maxCoeff(), 1e-12);

    // The stored polars reach CL 1.0 at Re 50,000 and 1.26 at 200,000: a
    // design lift past both is refused by every set (the chord sized for a
    // lift that the held angle of attack does not give).
    const auto [least, largest] = stored.lift_reach((VectorXd(3) << 5e4, 1.25e5, 4e5).finished(), 3);
    EXPECT_LT((largest - (VectorXd(3) << 1.0, 1.13, 1.26).finished()).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((least - (VectorXd(3) << -0.4, -0.41, -0.42).finished()).cwiseAbs().maxCoeff(), 1e-12);
    DesignCondition past;
    past.cl_root = past.cl_tip = 1.3;
    for (const AirfoilModel* model : std::initializer_list<const AirfoilModel*>{&stored, &files, &radial}) {
        EXPECT_EQ(error_message<LarrabeeError>([&] { design(past, model); }).rfind("局所揚力係数Clが翼型のポーラ", 0), 0u)
            << model->describe();
    }
    airfoil_polar::clear_cache();
}
