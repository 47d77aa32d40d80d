#include "propeller/larrabee.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/annulus_balance.h"
#include "propeller/geometry.h"

namespace halvane::larrabee {

using Eigen::ArrayXd;
using Eigen::Index;

namespace {

constexpr double PI = std::numbers::pi;

bool positive(double value) { return value > 0.0 && std::isfinite(value); }

[[noreturn]] void fail(const std::string& message) { throw LarrabeeError(message); }

// Drag that eats the whole thrust of the blade elements (the thrust integral
// is not positive), or an efficiency that is not positive.
[[noreturn]] void fail_drag() {
    fail("翼型の抗力が大きすぎて推力が得られません。\n"
         "  抗力係数を下げるか、揚力係数・回転数を上げてください。");
}

// A design lift coefficient that the airfoil model's polars do not reach at
// a station: the model holds its end values there, so the chord was sized for
// the design Cl while the blade angle holds the angle of the polar's last
// (or first) point, a lift the section does not give. On a polar that stalls
// at Cl 1.0 a design Cl of 1.2 gave a blade 16.5 % short of its design
// thrust at its design point (the Moriya lifting line with the polar's own
// section), 1.5 one 33 % short. A Cl at the reach itself is taken.
void check_lift_reach(const AirfoilModel& model, const VectorXd& re, const VectorXd& cl, const VectorXd& r) {
    const auto [least, largest] = model.lift_reach(re, cl.size());
    if (least.size() != cl.size() || largest.size() != cl.size()) {
        throw InvalidValue("翼型モデルの係数の数が分割点の数と一致しません。");
    }
    for (Index j = 0; j < cl.size(); ++j) {
        const double slack = 1e-9 * std::max(1.0, std::fabs(cl[j]));
        if (cl[j] <= largest[j] + slack && cl[j] >= least[j] - slack) continue;
        fail("局所揚力係数Clが翼型のポーラの揚力係数の範囲を超えています(r = " + cformat("%.3f", r[j]) +
             " m で Cl = " + cformat("%.3f", cl[j]) + "、ポーラは Cl " + cformat("%.3f", least[j]) + " 〜 " +
             cformat("%.3f", largest[j]) + ")。\n"
             "  揚力係数をこの範囲に収めるか、その揚力係数まで解析したポーラを使ってください。");
    }
}

// One pass of Larrabee's method with the given section coefficients.
DesignResult solve(const DesignCondition& cond, const VectorXd& cl, const VectorXd& cd, const VectorXd& alpha_rad) {
    const double B = cond.n_blades;
    const double R = cond.radius_m();
    const double V = cond.velocity_ms;
    const double omega = cond.omega();
    const double rho = cond.rho;
    const double Tc = cond.thrust_coefficient();
    const VectorXd r = cond.r();

    const ArrayXd eps = cd.array() / cl.array();
    const ArrayXd x = omega * r.array() / V;
    const ArrayXd root = (1.0 + x.square()).sqrt();
    const ArrayXd s = 1.0 / root;
    const ArrayXd c = x / root;
    const double lambda = V / (omega * R);
    const ArrayXd f = (B / 2.0) * std::sqrt(lambda * lambda + 1.0) / lambda * (1.0 - r.array() / R);
    const ArrayXd F = (2.0 / PI) * (-f).exp().min(1.0).max(-1.0).acos();
    const ArrayXd G = F * x.square() / (1.0 + x.square());
    const ArrayXd xi = r.array() / R;
    const ArrayXd lift_share = 1.0 - eps / x;  // (1 - eps / x)

    const VectorXd xi_v = xi.matrix();
    const double I1 = 4.0 * trapz((G * lift_share * xi).matrix(), xi_v);
    const double I2 = 2.0 * trapz((G * lift_share * xi / (x.square() + 1.0)).matrix(), xi_v);
    if (!(I1 > 0.0)) fail_drag();
    const double D = 1.0 - 4.0 * I2 * Tc / (I1 * I1);
    if (!(D >= 0.0)) {
        fail("必要推力に対して回転数・直径・機速が不足しています(ζが実数解を持ちません)。\n"
             "  推力係数 Tc = " + cformat("%.3f", Tc) + " が大きすぎます。\n"
             "  必要推力を下げるか、直径・回転数を上げてください。");
    }
    // The smaller root of Tc = I1 zeta - I2 zeta^2, written without the
    // cancellation of I1 / (2 I2) (1 - sqrt(D)).
    const double zeta = 2.0 * Tc / (I1 * (1.0 + std::sqrt(D)));

    const double v = zeta * V;
    const ArrayXd gamma = 2.0 * PI * r.array() * v * s * c * F / B;
    const ArrayXd a = 0.5 * v / V / (x.square() + 1.0);
    const ArrayXd chord = (4.0 * PI / B) * lambda * G / root * zeta / cl.array() * R;
    const ArrayXd phi = (lambda / xi * (1.0 + zeta / 2.0)).atan();
    const ArrayXd dTdr = rho * omega * r.array() * (1.0 - a) * B * gamma * lift_share;
    const double T = trapz(dTdr.matrix(), r);
    // Each element's lift and drag in the plane of rotation: the lift
    // rho B Gamma W turned by phi and the drag eps times the lift along W,
    // dQ/dr = r rho B Gamma W_t (tan(phi) + eps) with W_t = Omega r (1 - a)
    // the tangential speed. The efficiency T V / (Q omega) is then the
    // thrust-weighted harmonic mean of the elements' efficiencies, not their
    // arithmetic mean (which Jensen's inequality puts above it). Written as
    // r dT/dr tan(phi + atan(eps)) the torque would take the thrust's drag
    // share (1 - eps / x, at the undisplaced angle) for the rotated one: where
    // phi + atan(eps) nears 90 degrees at the root it would grow without
    // bound or turn negative while the element still pulls.
    const ArrayXd dQdr =
        r.array() * rho * B * gamma * omega * r.array() * (1.0 - a) * (phi.tan() + eps);
    const double Q = trapz(dQdr.matrix(), r);
    const double eta = Q > 0.0 ? T * V / (Q * omega) : 0.0;
    if (!(eta > 0.0)) fail_drag();

    DesignResult result(cond);
    result.r = r;
    result.xi = xi_v;
    result.chord = chord.matrix();
    result.phi = phi.matrix();
    result.beta = (phi + alpha_rad.array()).matrix();
    result.gamma = gamma.matrix();
    result.dTdr = dTdr.matrix();
    result.dQdr = dQdr.matrix();
    const ArrayXd w_t = omega * r.array() * (1.0 - a);
    result.reynolds = ((V * V + w_t.square()).sqrt() * chord / cond.nu).matrix();
    result.cl = cl;
    result.cd = cd;
    result.alpha_deg = alpha_rad.unaryExpr([](double al) { return degrees(al); });
    result.zeta = zeta;
    result.lambda_ = lambda;
    result.thrust = T;
    result.torque = Q;
    result.power = result.torque * omega;
    result.efficiency = eta;
    result.tc = Tc;
    return result;
}

// The sections' lift slope per radian at their design lift, from the
// model's angles of attack 0.05 above and below it (held within its
// lift_reach) at the Reynolds numbers `re`; 2 pi where the model's angle does
// not follow the lift (a fixed angle) or gives a slope outside 1 to 4 pi.
VectorXd lift_slopes(const AirfoilModel& model, const VectorXd& re, const VectorXd& cl) {
    constexpr double STEP = 0.05;
    const auto [least, largest] = model.lift_reach(re, cl.size());
    VectorXd above(cl.size()), below(cl.size());
    for (Index j = 0; j < cl.size(); ++j) {
        above[j] = std::min(cl[j] + STEP, largest[j]);
        below[j] = std::max(cl[j] - STEP, least[j]);
    }
    const VectorXd alpha_above = model.coefficients(re, above).second;
    const VectorXd alpha_below = model.coefficients(re, below).second;
    VectorXd slope = VectorXd::Constant(cl.size(), 2.0 * PI);
    for (Index j = 0; j < cl.size() && alpha_above.size() == cl.size() && alpha_below.size() == cl.size(); ++j) {
        const double rise = radians(alpha_above[j] - alpha_below[j]);
        const double k = (above[j] - below[j]) / rise;
        if (above[j] - below[j] >= STEP && std::isfinite(k) && k >= 1.0 && k <= 4.0 * PI) slope[j] = k;
    }
    return slope;
}

// The shares of its thrust and power that the blade of `result` keeps with
// the root vortex of its first station counted, its sections' lift rising at
// `slope` per radian through their design lift and angle. LarrabeeError
// where the shares are not found.
HubLossShares blade_hub_shares(const DesignResult& result, const VectorXd& slope) {
    const DesignCondition& c = result.condition;
    const VectorXd& r = result.r;
    const auto element = [&](double at) {
        BladeElementAt e;
        e.chord = interp(at, r, result.chord);
        e.beta = interp(at, r, result.beta);
        const double lift = interp(at, r, result.cl);
        e.section.lift_slope = interp(at, r, slope);
        e.section.zero_lift = radians(interp(at, r, result.alpha_deg)) - lift / e.section.lift_slope;
        e.section.cd_min = interp(at, r, result.cd);
        e.section.dcd_dcl2 = 0.0;
        return e;
    };
    const HubLossShares shares = hub_loss_shares(c.n_blades, r[0], c.radius_m(), c.velocity_ms, c.omega(), element);
    if (!positive(shares.thrust) || !positive(shares.power)) fail("設計した翼のハブ損失を求められませんでした。");
    return shares;
}

// The blade's figures (blade_figures_on_hub()) in place of the theory's
// (kept in DesignResult::theory).
void count_hub_loss(DesignResult& result, const HubFigures& blade) {
    result.theory = DesignResult::TheoryFigures{result.thrust, result.torque, result.power, result.efficiency};
    result.thrust = blade.thrust;
    result.power = blade.power;
    result.torque = blade.power / result.condition.omega();
    result.efficiency = result.thrust * result.condition.velocity_ms / result.power;
}

// One design by the theory: its Reynolds-number loop from the model's first
// guess, the Reynolds numbers the returned pass's coefficients were taken at
// and its record.
struct TheoryDesign {
    std::optional<DesignResult> result;
    VectorXd re_asked;
    ConvergenceRecord record;
};

TheoryDesign design_by_theory(const DesignCondition& cond, const AirfoilModel& model, const VectorXd& cl,
                              int max_iter, double tol) {
    TheoryDesign out;
    out.record = ConvergenceRecord({max_iter, tol});
    VectorXd re = model.initial_re(cl.size());
    for (int k = 1; k <= max_iter; ++k) {
        out.re_asked = re;
        const auto [cd, alpha_deg] = model.coefficients(re, cl);
        if (cd.size() != cl.size() || alpha_deg.size() != cl.size()) {
            throw InvalidValue("翼型モデルの係数の数が分割点の数と一致しません。");
        }
        // An angle of attack that is no number gave blade angles of NaN
        // beside finite thrust and power.
        if (!cd.allFinite() || !alpha_deg.allFinite()) fail("翼型モデルの抗力係数・迎角に数でないものがあります。");
        // A drag below zero (a polar file or a stored run that says so)
        // gave a blade that takes less power than its thrust needs:
        // efficiencies above the actuator disc's.
        if ((cd.array() < 0.0).any()) fail("翼型モデルの抗力係数に負の値があります。");
        out.result = solve(cond, cl, cd, alpha_deg.unaryExpr([](double a) { return radians(a); }));
        out.result->iterations = k;
        if (!model.needs_iteration()) {
            out.record.add(0.0);
            break;
        }
        // Largest relative change over the stations that carry a blade: one
        // below Re 1 (the tip station, whose chord is zero) has nothing to
        // settle, and its falling guess would hold the loop to the end.
        const VectorXd& re_new = out.result->reynolds;
        double change = 0.0;
        for (Eigen::Index j = 0; j < re.size(); ++j) {
            if (re_new[j] >= 1.0) change = std::max(change, std::abs(re_new[j] - re[j]) / re_new[j]);
        }
        re = 0.5 * (re + re_new);
        out.record.add(change);
        if (change < tol) break;
    }
    return out;
}

}  // namespace

double DesignCondition::omega() const { return rpm / 60.0 * 2.0 * PI; }

VectorXd DesignCondition::r() const {
    const double R = radius_m();
    const std::string message = "直径・分割数・開始半径の関係が不正です。";
    if (n_div < 1) fail(message);
    const double dr = R / n_div;
    if (!(dr > 0.0) || !(R > r_start_m) || !std::isfinite(R) || !std::isfinite(r_start_m)) fail(message);
    const double steps = std::floor((R - r_start_m) / dr + 1e-9);
    // Two stations at least: a single one has no span to integrate over.
    if (!(steps >= 1.0) || steps > 1e7) fail(message);
    const Index n = static_cast<Index>(steps);
    VectorXd out(n + 1);
    for (Index k = 0; k <= n; ++k) out[k] = r_start_m + static_cast<double>(k) * dr;
    return out;
}

VectorXd DesignCondition::cl() const {
    const Index n = r().size();
    return linspace(cl_root, cl_tip, static_cast<int>(n));
}

double DesignCondition::thrust_coefficient() const {
    return larrabee::thrust_coefficient(thrust_n, rho, velocity_ms, radius_m());
}

void DesignCondition::validate() const {
    if (n_blades < 1) fail("ブレード数は1以上にしてください。");
    if (!positive(velocity_ms)) fail("機速Vは0より大きい値にしてください。");
    if (!positive(rpm)) fail("回転数は0より大きい値にしてください。");
    if (!positive(r_start_m)) fail("ペラ開始位置は0より大きい値にしてください。");
    if (!(r_start_m < radius_m())) fail("ペラ開始位置が半径以上になっています。");
    if (!positive(thrust_n)) fail("必要推力は0より大きい値にしてください。");
    if (!positive(rho)) fail("空気密度は0より大きい値にしてください。");
    if (!positive(nu)) fail("動粘性係数は0より大きい値にしてください。");
    // The design takes the air as incompressible.
    if (auto past = geometry::tip_past_sound(radius_m(), rpm, velocity_ms)) fail(*past);
}

VectorXd DesignResult::beta_deg() const {
    return beta.unaryExpr([](double b) { return degrees(b); });
}

double thrust_coefficient(double thrust, double rho, double velocity, double radius) {
    return 2.0 * thrust / (rho * velocity * velocity * PI * radius * radius);
}

bool heavy_on_tip_speed(double thrust_coefficient, double lambda) {
    return thrust_coefficient * lambda * lambda > LIGHT_LOADING_TIP_SPEED_TC;
}

bool beyond_light_loading(double zeta, double thrust_coefficient, double lambda) {
    return zeta > LIGHT_LOADING_ZETA || heavy_on_tip_speed(thrust_coefficient, lambda);
}

bool DesignResult::beyond_light_loading() const { return larrabee::beyond_light_loading(zeta, tc, lambda_); }

bool DesignResult::few_blades() const { return condition.n_blades <= FEW_BLADES; }

bool large_hub(int blades, double hub_ratio, double lambda) {
    const double span = std::isfinite(lambda)
                            ? std::max(LARGE_HUB_BLADE_SPAN, LARGE_HUB_SPAN_PER_LAMBDA * lambda - LARGE_HUB_SPAN_OFFSET)
                            : LARGE_HUB_BLADE_SPAN;
    return hub_ratio > 0.0 && hub_ratio < 1.0 && blades * (1.0 - hub_ratio) < span * hub_ratio;
}

bool DesignResult::large_hub() const {
    return larrabee::large_hub(condition.n_blades, condition.r_start_m / condition.radius_m(),
                               condition.velocity_ms / (condition.omega() * condition.radius_m()));
}

double DesignResult::pitch_at(double xi_ref) const {
    const double r_ref = xi_ref * condition.radius_m();
    const double beta_ref = interp(r_ref, r, beta);
    return 2.0 * PI * r_ref * std::tan(beta_ref);
}

HubLossShares hub_loss_shares(int blades, double hub, double radius, double speed, double omega,
                              const std::function<BladeElementAt(double r)>& blade, int cells) {
    HubLossShares out;
    if (!(hub > 0.0)) return out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (blades < 1 || !(radius > hub) || !positive(speed) || !positive(omega) || cells < 1) return {nan, nan};
    const double dr = (radius - hub) / cells;
    double thrust[2] = {0.0, 0.0}, power[2] = {0.0, 0.0};
    for (int i = 0; i < cells; ++i) {
        const double r = hub + (i + 0.5) * dr;
        const BladeElementAt e = blade(r);
        if (!(e.chord > 0.0)) continue;
        for (int with_hub = 0; with_hub < 2; ++with_hub) {
            const std::optional<propeller::AnnulusElement> a = propeller::balance_annulus(
                e.section, e.beta, e.chord, r, blades, radius, with_hub == 1 ? hub : 0.0, speed, omega);
            if (!a) continue;
            const double q = 0.5 * a->speed * a->speed * e.chord * dr * blades;
            const double sp = std::sin(a->phi), cp = std::cos(a->phi);
            thrust[with_hub] += q * (a->lift * cp - a->drag * sp);
            power[with_hub] += q * (a->lift * sp + a->drag * cp) * r * omega;
        }
    }
    if (!(thrust[0] > 0.0) || !(power[0] > 0.0) || !(thrust[1] > 0.0) || !(power[1] > 0.0)) return {nan, nan};
    return {thrust[1] / thrust[0], power[1] / power[0], thrust[0], power[0], thrust[1], power[1]};
}

HubFigures blade_figures_on_hub(const HubLossShares& blade, const HubLossShares& asked, double theory_thrust,
                                double theory_power) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!positive(asked.free_thrust) || !positive(asked.free_power)) return {nan, nan};
    return {blade.hub_thrust * theory_thrust / asked.free_thrust, blade.hub_power * theory_power / asked.free_power};
}

HubSizing size_for_hub_loss(double asked, double first, double tolerance,
                            const std::function<std::optional<double>(double figure)>& delivered) {
    HubSizing out{asked, first, 1, false};
    if (!positive(asked) || !positive(first)) return out;
    const auto meets = [&](double given) { return std::abs(given / asked - 1.0) <= tolerance; };
    out.settled = meets(first);
    double slope = 1.0;  // d ln(delivered) / d ln(figure)
    while (!out.settled && out.passes < HUB_SIZING_PASSES) {
        double step = (std::log(asked) - std::log(out.delivered)) / slope;
        std::optional<double> given;
        double trial = out.figure;
        while (out.passes < HUB_SIZING_PASSES) {
            trial = out.figure * std::exp(step);
            given = delivered(trial);
            ++out.passes;
            if (given && positive(*given)) break;
            given.reset();
            step *= 0.5;
        }
        if (!given) return out;
        const double secant = (std::log(*given) - std::log(out.delivered)) / (std::log(trial) - std::log(out.figure));
        if (std::isfinite(secant) && secant > 0.2 && secant < 5.0) slope = secant;
        out.figure = trial;
        out.delivered = *given;
        out.settled = meets(*given);
    }
    return out;
}

VectorXd ConstantAirfoil::initial_re(Index n) const { return VectorXd::Constant(std::max<Index>(n, 0), re_init); }

std::pair<VectorXd, VectorXd> ConstantAirfoil::coefficients(const VectorXd& /*re*/, const VectorXd& cl) const {
    return {VectorXd::Constant(cl.size(), cd), VectorXd::Constant(cl.size(), alpha_deg)};
}

std::string ConstantAirfoil::describe_with(bool /*mark_names*/) const {
    return "直接指定  Cd = " + cformat("%.4f", cd) + "   α = " + cformat("%.2f", alpha_deg) + " [deg]";
}

DesignResult design(const DesignCondition& cond, const AirfoilModel* airfoil, int max_iter, double tol) {
    if (max_iter < 1) throw InvalidValue("Re の反復回数は1以上にしてください。");
    cond.validate();
    const ConstantAirfoil fallback;
    const AirfoilModel& model = airfoil != nullptr ? *airfoil : fallback;
    const VectorXd cl = cond.cl();
    if (!(cl.array() > 0.0).all()) fail("局所揚力係数Clは0より大きい値にしてください。");

    // The theory has no hub factor: it is asked for the thrust that its
    // blade, with the root vortex of its first station counted, gives as
    // the condition's.
    TheoryDesign pass = design_by_theory(cond, model, cl, max_iter, tol);
    const HubLossShares at_asked = blade_hub_shares(*pass.result, lift_slopes(model, pass.re_asked, cl));
    const double theory_thrust = pass.result->thrust, theory_power = pass.result->power;
    const auto figures_of = [&](const HubLossShares& blade) {
        return blade_figures_on_hub(blade, at_asked, theory_thrust, theory_power);
    };
    HubFigures blade = figures_of(at_asked);
    const HubSizing sizing = size_for_hub_loss(
        cond.thrust_n, blade.thrust, HUB_THRUST_TOLERANCE, [&](double thrust) -> std::optional<double> {
            DesignCondition asked = cond;
            asked.thrust_n = thrust;
            try {
                TheoryDesign next = design_by_theory(asked, model, cl, max_iter, tol);
                const HubFigures kept =
                    figures_of(blade_hub_shares(*next.result, lift_slopes(model, next.re_asked, cl)));
                pass = std::move(next);
                blade = kept;
                return blade.thrust;
            } catch (const LarrabeeError&) {
                return std::nullopt;
            }
        });
    if (!sizing.settled) fail(HUB_SIZING_NOT_SETTLED);
    DesignResult& result = *pass.result;
    // The lift the returned blade is sized for, at the Reynolds numbers its
    // coefficients were taken at.
    check_lift_reach(model, pass.re_asked, cl, result.r);
    result.condition = cond;
    count_hub_loss(result, blade);
    result.airfoil_label = model.describe();
    result.airfoil_label_marked = model.describe_marked();
    result.convergence = std::move(pass.record);
    return std::move(result);
}

}  // namespace halvane::larrabee
