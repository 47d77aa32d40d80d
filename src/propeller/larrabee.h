// Larrabee's minimum-induced-loss propeller design, after Prandtl's tip-loss
// theory: exact at zero disk loading, close for lightly loaded propellers,
// unsuited to heavily loaded ones. From a design condition (required thrust
// at a flight speed, rotational speed, diameter, blade count and lift
// coefficients) and an airfoil model it gives chord and blade angle at every
// radial station with circulation, thrust and torque gradients, Reynolds
// numbers and the integral thrust, torque, power and efficiency.
//
// The airfoil models are those of the catalogue (airfoil/airfoil_polar.h):
// the stored-polar sets PolarSet and RadialPolarSet serve the design as they
// are, beside the fixed ConstantAirfoil here and the XFLR5 polar folders
// (propeller/larrabee_xflr.h).
//
// SI units; angles in radians except in names ending in _deg. The design runs
// on the caller's thread, has no progress and cannot be cancelled.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "airfoil/airfoil_polar.h"
#include "common/convergence.h"
#include "common/errors.h"
#include "propeller/section_model.h"

namespace halvane::larrabee {

using Eigen::VectorXd;

// What the design asks of a section model (drag and angle of attack from
// Reynolds number and lift coefficient).
using AirfoilModel = airfoil_polar::AirfoilModel;

// Invalid input, a condition that cannot be met: the message is the whole
// Japanese text shown to the user.
class LarrabeeError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "LarrabeeError"; }
};

// The design request; the defaults describe a human-powered-aircraft
// propeller.
struct DesignCondition {
    int n_blades = 2;
    int n_div = 100;           // the station step is radius_m() / n_div
    double diameter_m = 3.2;
    double r_start_m = 0.1;    // radius of the root station
    double rpm = 120.0;
    double velocity_ms = 7.0;
    double thrust_n = 26.0;
    double rho = 1.184;        // kg/m^3
    double nu = 1.54e-5;       // m^2/s
    double cl_root = 0.6;      // design lift coefficient at the first station
    double cl_tip = 0.6;       // ... and at the last

    double radius_m() const { return diameter_m / 2.0; }
    double omega() const;  // rad/s
    // r_start_m + k * R / n_div for k = 0 ... floor((R - r_start_m) / step +
    // 1e-9). LarrabeeError "直径・分割数・開始半径の関係が不正です。" when
    // n_div < 1, the start lies at or beyond the tip, or fewer than two
    // stations result.
    VectorXd r() const;
    // cl_root to cl_tip evenly over the stations of r().
    VectorXd cl() const;
    // Tc = 2 T / (rho V^2 pi R^2).
    double thrust_coefficient() const;
    // LarrabeeError with the first failed check: blade count, speed,
    // rotational speed, start radius (positive, inside the tip), then
    // thrust, density and viscosity (positive finite numbers).
    void validate() const;
};

// Everything the design computes; every vector has one entry per station,
// root first.
struct DesignResult {
    explicit DesignResult(DesignCondition cond) : condition(std::move(cond)) {}

    DesignCondition condition;
    std::string airfoil_label;  // describe() of the airfoil model
    std::string airfoil_label_marked;  // describe_marked(), for windows
    VectorXd r;                 // m
    VectorXd xi;                // r / R
    VectorXd chord;             // m
    VectorXd beta;              // blade angle = phi + angle of attack, rad
    VectorXd phi;               // flow angle, rad
    VectorXd gamma;             // circulation of one blade, m^2/s
    VectorXd dTdr;              // N/m, all blades
    VectorXd dQdr;              // N m/m, all blades
    VectorXd reynolds;
    VectorXd cl;
    VectorXd cd;
    VectorXd alpha_deg;
    double zeta = 0.0;          // displacement velocity ratio
    double lambda_ = 0.0;       // V / (Omega R)
    double thrust = 0.0;        // N
    double torque = 0.0;        // N m
    double power = 0.0;         // W
    double efficiency = 0.0;    // fraction
    double tc = 0.0;            // thrust coefficient
    // thrust, torque, power and efficiency above are those of the blade with
    // the root vortex of its first station counted (the theory has no hub
    // factor): blade_figures_on_hub() from hub_loss_shares() of the
    // designed blade, its sections' lift rising through each station's
    // design lift and angle at the airfoil model's slope there (2 pi per
    // radian for a model whose angle does not follow the lift, such as
    // ConstantAirfoil, which has no slope of its own: a section of 5.7 per
    // radian keeps 0.7 % more of the theory's thrust on a hub of 0.5 R and
    // 1.6 % more on 0.75 R), their drag held. The theory is asked for the thrust
    // that makes that blade give the condition's (size_for_hub_loss()), so
    // its own thrust here is the larger. The radial distributions (dTdr,
    // dQdr), zeta and tc stay the theory's. Set by design().
    struct TheoryFigures {
        double thrust = 0.0;      // N
        double torque = 0.0;      // N m
        double power = 0.0;       // W
        double efficiency = 0.0;  // fraction
    };
    std::optional<TheoryFigures> theory;
    int iterations = 1;         // passes of the Reynolds-number loop
    // The Reynolds-number loop: one residual per pass, the largest relative
    // change of the stations' Reynolds numbers (0 for a model that needs no
    // loop).
    ConvergenceRecord convergence;

    VectorXd beta_deg() const;
    // Whether the light-loading theory no longer holds:
    // larrabee::beyond_light_loading() of zeta, tc and lambda_. Such a design
    // is computed and shown, with BEYOND_LIGHT_LOADING beside it.
    bool beyond_light_loading() const;
    // Whether Prandtl's tip factor overstates this design's thrust: at most
    // FEW_BLADES blades. Shown with FEW_BLADES_TIP_FACTOR beside it.
    bool few_blades() const;
    // Whether the blade begins on a hub large enough that the missing hub
    // loss costs much of its thrust: larrabee::large_hub() of the blade count
    // and r_start_m / radius_m(). Shown with LARGE_HUB_NO_HUB_LOSS beside it.
    bool large_hub() const;
    // Geometric pitch 2 pi r tan(beta) at r = xi_ref R, beta interpolated over
    // the stations (end values held; the radius itself is not clamped).
    double pitch_at(double xi_ref = 0.75) const;
};

// The displacement velocity ratio up to which the light-loading relations
// hold. Past it, and past LIGHT_LOADING_TIP_SPEED_TC, the designed blade set
// in Goldstein's rigid helical wake (a lifting line of rigid helices of the
// displaced pitch) gives less thrust than the design reports, by a share
// that grows with the loading and with λ and falls with the blade count. On
// the Larrabee designs of the three-method engine (D 3.0 m, 140 rpm, power
// 0.05 to 0.3 ρV³πR², ζ 0.06 to 0.72), wherever beyond_light_loading(): with
// three blades by 2 to 5 % at λ 0.34 and 4 to 15 % at λ 0.5, with four by 1 to
// 2 % and 3 to 10 %, with six by under 1 % and 1 to 6 %, and within 1.5 % at
// λ 0.2 (one and two blades: FEW_BLADES_TIP_FACTOR). At a given ζ the miss
// grows with λ: at λ 0.5 three blades miss by 7 % at ζ 0.24, so ζ 0.4 is no
// bound there. At ζ = 2 (1 + x^2) the rotational interference
// 1 - zeta / (2 (1 + x^2)), x = Omega r / V, turns negative and with it the
// thrust per radius, far past these bounds.
inline constexpr double LIGHT_LOADING_ZETA = 0.4;

// The thrust coefficient on the tip speed, Tc λ² = 2 T / (ρ π R² (Ω R)²), up
// to which the light-loading relations hold whatever ζ: the measured misses
// above 3 % lie at 0.02 and above (three blades, λ 0.5, ζ 0.12, 4.2 %), those
// below it at 1.7 % or less with three blades or more.
inline constexpr double LIGHT_LOADING_TIP_SPEED_TC = 0.015;

// The thrust coefficient Tc = 2 T / (ρ V² π R²) of a thrust T [N] at air
// density ρ [kg/m³], speed V [m/s] and tip radius R [m].
double thrust_coefficient(double thrust, double rho, double velocity, double radius);

// Whether a propeller of thrust coefficient Tc = 2 T / (ρ V² π R²) at
// λ = V / (Ω R) is loaded past LIGHT_LOADING_TIP_SPEED_TC.
bool heavy_on_tip_speed(double thrust_coefficient, double lambda);

// Whether a design of displacement velocity ratio zeta, thrust coefficient Tc
// and λ is beyond the light-loading theory: zeta above LIGHT_LOADING_ZETA or
// heavy_on_tip_speed().
bool beyond_light_loading(double zeta, double thrust_coefficient, double lambda);

// The note beside a design that is beyond_light_loading().
inline constexpr const char* BEYOND_LIGHT_LOADING =
    "軽荷重理論の適用範囲を超えています(変位速度比 ζ が 0.4 を超えるか、翼端速度に対する推力係数 Tc·λ² が 0.015 を超えています)。"
    "この翼が実際に出す推力は設計値より小さくなります(Goldstein の剛体らせん後流に置いた同じ翼に対し、"
    "3枚では λ 0.34 で 2〜5 %、λ 0.5 で 4〜15 %、4枚では λ 0.34 で 1〜2 %、λ 0.5 で 3〜10 %、"
    "6枚では λ 0.34 で 1 % 以内、λ 0.5 で 1〜6 %、λ 0.2 では 1.5 % 以内。ζ 0.7 まで。2枚以下はブレード数の注意のとおり)。"
    "推力・パワーを下げるか、直径・回転数を上げてください。";

// The blade count up to which Prandtl's tip factor, in F x^2 / (1 + x^2),
// stands well above Goldstein's circulation of the optimum propeller for the
// same wake (B rigid helicoidal sheets under Betz's condition): at r/R 0.7
// in the light-loading limit by 1, 7, 18 and 29 % at λ 0.1, 0.2, 0.34 and 0.5
// with two blades, by 5, 22, 47 and 67 % with one; with three blades by 0,
// 3, 9 and 16 %, with four by 0, 1, 5 and 9 %. The designed blade, analysed
// by the vortex lifting line and by Moriya's method (which agree within 1 %
// and with the blade in Goldstein's wake), then gives less thrust than the
// design reports, by the shares in FEW_BLADES_TIP_FACTOR, growing with λ and
// the loading (measured against the blade in Goldstein's wake up to ζ 0.91
// with one blade, 0.72 with two); at its design point the efficiency is
// overstated far less. With three blades or more the shortfall is the
// loading's (BEYOND_LIGHT_LOADING, HEAVY_LOADING_TIP_FACTOR).
inline constexpr int FEW_BLADES = 2;

// The note beside a design with few_blades().
inline constexpr const char* FEW_BLADES_TIP_FACTOR =
    "ブレード数が2枚以下のため、Prandtl の翼端損失係数が Goldstein の最適循環を過大に見積もり、"
    "この翼が実際に出す推力は設計値より小さくなります(Goldstein の剛体らせん後流に置いた同じ翼に対し、2枚では λ 0.2 で 2 % 以内、"
    "λ 0.34 で 1〜11 %、λ 0.5 で 3〜27 %。1枚では λ 0.2 で 1〜13 %、λ 0.34 で 4〜35 %、λ 0.5 で 9〜68 %。"
    "小さい方は軽荷重 ζ 0.05 前後、大きい方は ζ 0.4〜0.9)。効率の過大は2枚で約 1 %、1枚で約 4 % までです。"
    "推力に余裕を見込んでください。";

// The note beside a blade-element momentum design (Adkins & Liebeck's) of
// more than FEW_BLADES blades loaded past heavy_on_tip_speed(). Its momentum
// balance with Prandtl's tip factor, on the displaced helix, then reports
// more thrust than the blade gives in Goldstein's rigid helical wake, by the
// shares given (D 3.0 m, 140 rpm, power 0.05 to 0.3 ρV³πR², ζ 0.06 to 0.68);
// below the bound the excess is 1.7 % or less.
inline constexpr const char* HEAVY_LOADING_TIP_FACTOR =
    "翼端速度に対する推力係数 Tc·λ² が 0.015 を超える重荷重のため、この翼が実際に出す推力は設計値より小さくなります"
    "(Goldstein の剛体らせん後流に置いた同じ翼に対し、3枚では λ 0.34 で 3〜6 %、λ 0.5 で 4〜12 %、"
    "4枚では λ 0.34 で 2〜4 %、λ 0.5 で 2〜8 %、6枚では λ 0.34 で 1〜2 %、λ 0.5 で 1〜4 %、λ 0.2 では 2 % 以内。"
    "ζ 0.7 まで)。推力に余裕を見込んでください。";

// Larrabee's and Adkins & Liebeck's designs carry Prandtl's tip factor but
// no hub factor, so a blade that begins on a large hub sheds a root vortex
// they leave out, and the blade gives less thrust than they report. Against
// blade-element momentum theory with Prandtl's hub and tip factors, at
// 120 rpm, 8 m/s, R 1.6 m, 250 W (λ 0.40) the shortfall passes 10 % just
// below hub ratios 0.325, 0.475, 0.575, 0.65 and 0.775 with 1, 2, 3, 4 and 8 blades,
// about where B (1 − h) / h falls to 2.2; at λ 0.34 (D 3.0 m, 140 rpm) the
// same, and at λ 0.16 later (0.4, 0.625, 0.725 with 1 to 3 blades). With two
// blades at λ 0.40 it is 12 % at hub ratio 0.5 and 58 % at 0.875, with eight
// 2 % and 26 %.
inline constexpr double LARGE_HUB_BLADE_SPAN = 2.2;
// At a larger λ (a blade turning slowly for its speed) the root vortex
// reaches further out and the loss comes on a smaller hub. Against the
// lifting-line vortex analysis of the three-method engine (the designed
// blade at its point, R 1.6 m, 8 m/s, 250 W, the shortfall taken against the
// same design on a hub of 0.05 R) the 10 % point lies at B (1 − h) / h of
// 1.7 to 1.9 at λ 0.3, 2.1 to 2.7 at λ 0.4, 2.6 to 4.1 at λ 0.6 and 3.1 to
// 6.0 at λ 1.0 with 1 to 8 blades; at λ 0.8 the rule B (1 − h) / h < 2.2
// left 17 % with three blades at h 0.5 and 22 % with four at 0.6 unsaid.
// The bound grows as LARGE_HUB_SPAN_PER_LAMBDA λ − LARGE_HUB_SPAN_OFFSET
// where that exceeds LARGE_HUB_BLADE_SPAN.
inline constexpr double LARGE_HUB_SPAN_PER_LAMBDA = 7.5;
inline constexpr double LARGE_HUB_SPAN_OFFSET = 0.6;

// Whether a blade of `blades` blades beginning at hub_ratio of the tip radius
// is past the hub where the missing hub loss costs it about 10 % of its
// thrust at the advance ratio λ = V / (Ω R): blades (1 − hub_ratio) /
// hub_ratio below the larger of LARGE_HUB_BLADE_SPAN and
// LARGE_HUB_SPAN_PER_LAMBDA λ − LARGE_HUB_SPAN_OFFSET.
bool large_hub(int blades, double hub_ratio, double lambda);

// The note beside a design with a large_hub().
inline constexpr const char* LARGE_HUB_NO_HUB_LOSS =
    "ハブ半径が翼端半径に比べて大きく、設計理論にハブ損失係数がないため、この翼が実際に出す推力は設計理論の値より"
    "10 % 以上小さくなることがあります(2枚・λ 0.4 ではハブ半径比 0.5 で約 12 %、0.875 で約 58 %)。"
    "推力・パワー・効率は Prandtl のハブ損失係数で見積もった値です。";

// The blade at one radius for hub_loss_shares(): chord [m], blade angle from
// the plane of rotation [rad] and its section.
struct BladeElementAt {
    double chord = 0.0;
    double beta = 0.0;
    section_model::SectionPolar section;
};

// The shares of its thrust and power that a blade laid out on Prandtl's tip
// factor alone keeps once the root vortex of its hub is counted: the blade
// analysed at its point by blade-element momentum theory with Prandtl's hub
// and tip factors, over that with his tip factor alone, each element balanced
// by propeller::balance_annulus on the middles of `cells` equal cells from
// the hub to the tip (an element with no balance carries nothing in that
// analysis). (1, 1) on no
// hub (hub <= 0); the shares are those of a blade with thrust and power in
// both analyses, else not finite. The two analyses' own figures are kept per
// unit air density (N and W per kg/m^3; 0 on no hub).
struct HubLossShares {
    double thrust = 1.0;
    double power = 1.0;
    double free_thrust = 0.0;  // tip factor alone
    double free_power = 0.0;
    double hub_thrust = 0.0;  // hub and tip factors
    double hub_power = 0.0;
};
HubLossShares hub_loss_shares(int blades, double hub, double radius, double speed, double omega,
                              const std::function<BladeElementAt(double r)>& blade, int cells = 400);

// The figures of a blade on a hub whose theory is asked more than the
// condition's figure to make up for the root vortex. That theory design is
// more heavily loaded than the one for the condition's figure, and a
// lightly-loaded theory strays from the momentum balance as the loading
// grows (Larrabee's, asked 2.7 times the power on a hub of 0.875 R at
// lambda 0.4, zeta 1.26, comes 6 % above the balance of its own blade), so
// its figures are not scaled by the shares: the blade's are the balance's
// with the hub factor (`blade`, per unit density), each times the ratio of
// the theory's figure to the balance's with the tip factor alone for the
// design at the condition's figure (`asked`, and its theory's thrust and
// power). At the condition's figure this is the theory's times the shares,
// and on a vanishing hub the theory's own.
struct HubFigures {
    double thrust = 0.0;  // N
    double power = 0.0;   // W
};
HubFigures blade_figures_on_hub(const HubLossShares& blade, const HubLossShares& asked, double theory_thrust,
                                double theory_power);

// A design on a hub is asked for a thrust or a power that its blade is to
// give with the root vortex counted; its theory, which leaves that vortex
// out, is asked for more. The figure to ask of the theory: `delivered(x)`
// designs the blade for x and returns what that blade gives with its hub
// loss (nothing where the theory cannot design for x); `first` is what it
// gave for x = `asked`. From there secant steps on ln(delivered) against
// ln(x) (a slope of 1 where the secant's is not between 0.2 and 5), a step
// the theory refuses halved, until |delivered / asked - 1| <= `tolerance`
// or HUB_SIZING_PASSES designs are made. When `settled`, the last call of
// `delivered` was that of `figure`.
struct HubSizing {
    double figure = 0.0;     // asked of the theory
    double delivered = 0.0;  // what its blade gives
    int passes = 1;          // designs made, the first one included
    bool settled = false;
};
inline constexpr int HUB_SIZING_PASSES = 40;
// How near the thrust of design()'s blade with its hub loss comes to the
// condition's thrust, relative.
inline constexpr double HUB_THRUST_TOLERANCE = 1e-5;
HubSizing size_for_hub_loss(double asked, double first, double tolerance,
                            const std::function<std::optional<double>(double figure)>& delivered);

// Why a design on a hub gives no blade: the theory cannot design for the
// figure the hub loss needs, or size_for_hub_loss() did not settle.
inline constexpr const char* HUB_SIZING_NOT_SETTLED =
    "ハブ損失を見込んで指定の推力・パワーを出す翼が求まりませんでした"
    "(必要な推力・パワーを設計理論が設計できないか、その反復が収束しません)。\n"
    "  ハブ半径を小さくするか、直径・回転数を上げてください。";

// The design theory's own figures of a design on a hub, beside those its
// blade gives with the hub loss counted (the theory has none).
inline constexpr const char* DESIGN_THEORY_FIGURES = "設計理論の値(ハブ損失なし)";

// Drag coefficient and angle of attack given directly; the Reynolds number
// does not enter, so the design makes one pass.
class ConstantAirfoil final : public AirfoilModel {
public:
    explicit ConstantAirfoil(double cd = 0.01, double alpha_deg = 4.0, double re_init = 150000.0)
        : cd(cd), alpha_deg(alpha_deg), re_init(re_init) {}

    bool needs_iteration() const override { return false; }
    VectorXd initial_re(Eigen::Index n) const override;
    std::pair<VectorXd, VectorXd> coefficients(const VectorXd& re, const VectorXd& cl) const override;
    using AirfoilModel::coefficients;
    // "直接指定  Cd = 0.0100   α = 4.00 [deg]" (no names to mark)
    std::string describe_with(bool mark_names) const override;

    double cd;
    double alpha_deg;
    double re_init;
};

// The minimum-induced-loss blade for `cond`. Without an airfoil model a
// default ConstantAirfoil serves. A model whose coefficients depend on the
// Reynolds number is asked again with the mean of the previous and the new
// Reynolds numbers until their largest relative change (over the stations of
// Re 1 or more: a zero chord has nothing to settle) falls below `tol` or
// `max_iter` passes (at least 1) are done; not settling is no error, the
// caller reads `convergence` (and shows its message in place of the
// figures). LarrabeeError for an invalid condition, a lift
// coefficient <= 0, a model's drag or angle of attack that is not finite, a
// model's drag below zero, drag that leaves no thrust, a thrust beyond
// reach, or a lift coefficient outside the model's lift_reach at a station
// (at the Reynolds numbers of the returned pass: a chord sized for a lift
// that the polars do not give); the airfoil model's own errors pass through.
// The blade gives the condition's thrust with the root vortex of its first
// station counted (within HUB_THRUST_TOLERANCE): the theory, which leaves
// that vortex out, is asked for more (DesignResult::theory), each such
// design with its own Reynolds-number loop; LarrabeeError
// HUB_SIZING_NOT_SETTLED where no thrust asked of the theory gives that.
DesignResult design(const DesignCondition& cond, const AirfoilModel* airfoil = nullptr, int max_iter = 25,
                    double tol = 0.001);

}  // namespace halvane::larrabee
