// Records, section model and set-up of the three-method engine, and its two
// closed-form designs (Larrabee, blade-element momentum).
#include "propeller/quorvel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/actuator_disc.h"
#include "propeller/figure_text.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_analysis.h"

namespace halvane::quorvel {

using Eigen::ArrayXd;
using Eigen::Index;

namespace {

constexpr double PI = std::numbers::pi;

bool positive(double value) { return value > 0.0 && std::isfinite(value); }

[[noreturn]] void fail(const std::string& message) { throw QuorvelError(message); }

void require_positive(double value, const char* message) {
    if (!positive(value)) fail(message);
}

VectorXd degrees_of(const VectorXd& rad) {
    return rad.unaryExpr([](double a) { return degrees(a); });
}

// The sections' parameters interpolated over their positions (sorted,
// checked) at the given positions.
SectionTable sections_at(const std::vector<SectionAirfoil>& sorted, const VectorXd& positions) {
    const Index m = static_cast<Index>(sorted.size());
    auto column = [&](double SectionAirfoil::*field) {
        VectorXd pos(m), values(m);
        for (Index k = 0; k < m; ++k) {
            pos[k] = sorted[static_cast<size_t>(k)].position;
            values[k] = sorted[static_cast<size_t>(k)].*field;
        }
        return interp(positions, pos, values);
    };
    SectionTable t;
    t.cl = column(&SectionAirfoil::cl);
    t.zero_lift_deg = column(&SectionAirfoil::zero_lift_deg);
    t.dcl_dalpha = column(&SectionAirfoil::dcl_dalpha);
    t.max_cl = column(&SectionAirfoil::max_cl);
    t.min_cl = column(&SectionAirfoil::min_cl);
    t.min_cd = column(&SectionAirfoil::min_cd);
    t.cl_at_min_cd = column(&SectionAirfoil::cl_at_min_cd);
    t.dcd_dcl2 = column(&SectionAirfoil::dcd_dcl2);
    t.re_ref = column(&SectionAirfoil::re_ref);
    t.re_exp = column(&SectionAirfoil::re_exp);
    return t;
}

// The sections by position (stable), checked.
std::vector<SectionAirfoil> checked_sections(std::vector<SectionAirfoil> sections) {
    if (sections.size() < 2) fail("翼型断面は最低2つ(根元0.0と翼端1.0)必要です。");
    std::stable_sort(sections.begin(), sections.end(),
                     [](const SectionAirfoil& a, const SectionAirfoil& b) { return a.position < b.position; });
    for (const SectionAirfoil& s : sections) {
        const double values[] = {s.position, s.cl,     s.zero_lift_deg, s.dcl_dalpha, s.max_cl, s.min_cl,
                                 s.min_cd,   s.cl_at_min_cd, s.dcd_dcl2, s.re_ref,     s.re_exp};
        for (double v : values) {
            if (!std::isfinite(v)) fail("翼型断面の値に数でないものがあります。");
        }
    }
    // A position off the blade names no station on it: a row typed at r/R
    // 1.5 bent the tip's coefficients a third of the way back to the row
    // inboard of it.
    if (sections.front().position < -1e-09 || sections.back().position > 1.0 + 1e-09) {
        fail("翼型断面の位置 r/R は 0.0 から 1.0 までの値にしてください。");
    }
    if (!(sections.front().position <= 1e-09) || !(sections.back().position >= 0.999999999)) {
        fail("翼型断面は r/R = 0.0 と 1.0 を含む必要があります。");
    }
    for (const SectionAirfoil& s : sections) {
        if (!(s.cl > 0.0)) fail("翼型断面の設計揚力係数 Cl は0より大きい値にしてください。");
        if (!(s.dcl_dalpha > 0.0)) fail("翼型断面の揚力傾斜 dCl/dα は0より大きい値にしてください。");
        if (!(s.re_ref > 0.0)) fail("翼型断面の基準レイノルズ数 Re_ref は0より大きい値にしてください。");
        if (s.min_cl > s.max_cl) fail("翼型断面の最小揚力係数 min_cl が最大揚力係数 max_cl より大きくなっています。");
        // A design lift coefficient past the lift limits sizes the chord for
        // a lift the section cannot give (its angle of attack is held at the
        // limit): the blade then gives less thrust than the design reports,
        // by about the share of the lift it cannot reach.
        if (s.cl > s.max_cl || s.cl < s.min_cl) {
            fail("翼型断面の設計揚力係数 Cl が最小揚力係数 min_cl から最大揚力係数 max_cl の範囲の外にあります。");
        }
        // A negative drag term would let the blade take less power than its
        // lift needs: efficiencies past 100 %.
        if (!(s.min_cd >= 0.0)) fail("翼型断面の最小抗力係数 Cd min は0以上の値にしてください。");
        if (!(s.dcd_dcl2 >= 0.0)) fail("翼型断面の抗力の係数 d²Cd/dCl² は0以上の値にしてください。");
    }
    return sections;
}

// The 1000 radii, hub to tip, on which the closed-form designs integrate
// (1e-6 R for a hub of zero).
VectorXd fine_grid(double radius_in, double radius) {
    VectorXd r = linspace(radius_in, radius, 1000);
    if (radius_in == 0.0) r[0] = 1e-6 * radius;
    return r;
}

// Drag at Reynolds number 100000 and angle of attack of the design lift
// coefficients of a section table.
VectorXd drag_at_re_ref(const SectionTable& t) {
    VectorXd cd(t.cl.size());
    for (Index j = 0; j < cd.size(); ++j) {
        cd[j] = detail::cd_from_cl(t.cl[j], 100000.0, t.min_cd[j], t.cl_at_min_cd[j], t.dcd_dcl2[j], t.re_ref[j],
                                   t.re_exp[j]);
    }
    return cd;
}

// The shares of its thrust and power that the blade of `result` keeps with
// the root vortex of its hub counted: larrabee::hub_loss_shares() of the
// blade at its design point, the sections with the design's drag, at Re
// 100000. QuorvelError where the shares are not found.
larrabee::HubLossShares blade_hub_shares(const QuorvelResult& result, const SectionTable& foil,
                                         const VectorXd& stations) {
    const QuorvelCondition& c = result.condition;
    const VectorXd& r = result.r;
    const VectorXd& chord = result.chord;
    const VectorXd& theta = result.theta;
    const auto element = [&](double at) {
        larrabee::BladeElementAt e;
        e.chord = interp(at, r, chord);
        e.beta = interp(at, r, theta);
        const auto of = [&](const VectorXd& column) { return interp(at, stations, column); };
        const double scale = std::pow(100000.0 / of(foil.re_ref), of(foil.re_exp));
        e.section.lift_slope = of(foil.dcl_dalpha);
        e.section.zero_lift = radians(of(foil.zero_lift_deg));
        e.section.cl_max = of(foil.max_cl);
        e.section.cl_min = of(foil.min_cl);
        e.section.cd_min = of(foil.min_cd) * scale;
        e.section.cl_at_cd_min = of(foil.cl_at_min_cd);
        e.section.dcd_dcl2 = of(foil.dcd_dcl2) * scale;
        return e;
    };
    const larrabee::HubLossShares shares =
        larrabee::hub_loss_shares(c.n_blades, c.radius_in, c.radius, c.uinf, c.omega(), element);
    if (!positive(shares.thrust) || !positive(shares.power)) fail("設計した翼のハブ損失を求められませんでした。");
    return shares;
}

// The blade's figures (larrabee::blade_figures_on_hub()) in place of the
// theory's (kept in result.theory).
void count_hub_loss(QuorvelResult& result, const larrabee::HubFigures& blade) {
    result.theory = QuorvelResult::TheoryFigures{result.thrust, result.power, result.efficiency};
    result.thrust = blade.thrust;
    result.power = blade.power;
    result.efficiency = result.thrust * result.condition.uinf / result.power * 100.0;
}

}  // namespace

// ---------------------------------------------------------------- sections

namespace detail {

double alpha_rad_from_cl(double cl, double dcl_dalpha, double zero_lift_deg, double min_cl, double max_cl) {
    const double held = std::min(std::max(cl, min_cl), max_cl);
    return held / dcl_dalpha + radians(zero_lift_deg);
}

double cl_from_alpha_rad(double alpha, double dcl_dalpha, double zero_lift_deg, double min_cl, double max_cl) {
    const double cl = dcl_dalpha * (alpha - radians(zero_lift_deg));
    return std::min(std::max(cl, min_cl), max_cl);
}

double cd_from_cl(double cl, double re, double min_cd, double cl_at_min_cd, double dcd_dcl2, double re_ref,
                  double re_exp) {
    const double re_eff = std::max(re, 1.0);
    const double d = cl - cl_at_min_cd;
    return (dcd_dcl2 * d * d + min_cd) * std::pow(re_eff / re_ref, re_exp);
}

}  // namespace detail

SectionTable interpolate_sections(const std::vector<SectionAirfoil>& sections, int n) {
    return sections_at(checked_sections(sections), linspace(0.0, 1.0, n));
}

// ---------------------------------------------------------------- records

double QuorvelCondition::omega() const { return rpm / 60.0 * 2.0 * PI; }

void QuorvelCondition::validate() const {
    if (!(radius > radius_in)) fail("半径 Radius は内側半径 Radius_in より大きくしてください。");
    if (!positive(uinf) || !positive(rpm)) fail("機速・回転数は0より大きい値にしてください。");
    if (n_blades < 1) fail("ブレード数は1以上にしてください。");
    if (n_div < 5) fail("分割数は5以上にしてください。");
    if (!(radius_in >= 0.0) || !std::isfinite(radius)) fail("内側半径 Radius_in は0以上、半径は有限の値にしてください。");
    require_positive(rho, "空気密度は0より大きい値にしてください。");
    require_positive(nu, "動粘性係数は0より大きい値にしてください。");
    if (!(error > 0.0 && error < 1.0)) fail("収束判定値 error は0より大きく1より小さい値にしてください。");
    if (!(relax_alpha > 0.0 && relax_alpha <= 1.0)) {
        fail("パワー合わせ込みの緩和係数は0より大きく1以下の値にしてください。");
    }
    if (t_length < 1 || !positive(wake_first_step) || !positive(wake_step) || !positive(lambda_t) ||
        !positive(wake_length)) {
        fail("後流の刻みの設定が不正です(刻み・lambda_t・後流の長さは正、t_length は1以上)。");
    }
    // The low-Reynolds-number term adds drag: a negative one took drag away
    // from the small chords of a light design (factor -1 at 5 W: a vortex
    // design of 364 % efficiency reported as converged).
    if (!(factor >= 0.0) || !std::isfinite(factor)) fail("低Re時Cd増加係数 factor は0以上の有限の値にしてください。");
}

VectorXd QuorvelResult::phi_deg() const { return degrees_of(phi); }

// ---------------------------------------------------------------- set-up

QuorvelProp::QuorvelProp(QuorvelCondition cond, std::optional<std::vector<SectionAirfoil>> sections)
    : cond_(std::move(cond)) {
    cond_.validate();
    const int n = cond_.n_div;
    if (sections) {
        sections_ = std::move(*sections);
    } else {
        SectionAirfoil tip;
        tip.position = 1.0;
        sections_ = {SectionAirfoil{}, tip};
    }
    const std::vector<SectionAirfoil> sorted = checked_sections(sections_);
    foil_ = sections_at(sorted, linspace(0.0, 1.0, n));
    CDs_ = drag_at_re_ref(foil_);
    AOAs_.resize(n);
    for (Index j = 0; j < n; ++j) {
        AOAs_[j] = detail::alpha_rad_from_cl(foil_.cl[j], foil_.dcl_dalpha[j], foil_.zero_lift_deg[j],
                                             foil_.min_cl[j], foil_.max_cl[j]);
    }
    const double span = cond_.radius - cond_.radius_in;
    db_ = span / (n - 1);
    R_ = linspace(cond_.radius_in, cond_.radius, n);
    if (cond_.radius_in == 0.0) R_[0] = 1e-06;

    // The lattice: n panels that fill [radius_in, radius], control points at
    // their middles, sections evaluated there.
    panel_width_ = span / n;
    R_full_ = linspace(cond_.radius_in, cond_.radius, n + 1);
    CPy_ = (R_full_.head(n) + R_full_.tail(n)) / 2.0;
    VectorXd cp_positions(n);
    for (Index j = 0; j < n; ++j) cp_positions[j] = (static_cast<double>(j) + 0.5) / n;
    foil_cp_ = sections_at(sorted, cp_positions);
}

QuorvelResult QuorvelProp::_base_result(std::string method) const {
    QuorvelResult result(cond_);
    result.method = std::move(method);
    result.r = R_;
    result.cls = foil_.cl;
    result.cds = CDs_;
    result.alphas = AOAs_;
    return result;
}

VectorXd QuorvelProp::_at_control_points(const VectorXd& station_values) const {
    return interp(CPy_, R_, station_values);
}

VectorXd QuorvelProp::_at_stations(const VectorXd& control_point_values) const {
    const VectorXd& v = control_point_values;
    VectorXd out = interp(R_, CPy_, v);
    // The end stations lie half a panel beyond the outermost control points:
    // there the value follows the line through the two outermost ones, cut
    // off at zero where that line crosses it (or starts from zero).
    const Index n = CPy_.size();
    auto extend = [&](Index station, Index end, Index next) {
        const double slope = (v[next] - v[end]) / (CPy_[next] - CPy_[end]);
        const double value = v[end] + slope * (R_[station] - CPy_[end]);
        out[station] = v[end] == 0.0 || value * v[end] < 0.0 ? 0.0 : value;
    };
    if (n >= 2) {
        extend(0, 0, 1);
        extend(n - 1, n - 1, n - 2);
    }
    return out;
}

// ---------------------------------------------------------------- Larrabee

QuorvelResult QuorvelProp::_sized_for_hub(bool by_thrust, double tolerance, const TheoryDesign& theory) const {
    const double asked = by_thrust ? cond_.thrust : cond_.power;
    QuorvelResult result = theory(asked);
    if (!(cond_.radius_in > 0.0)) return result;
    // The theory has no hub factor: it is asked for the power (or thrust)
    // that its blade, with the root vortex of its hub counted, takes (or
    // gives) as the condition's.
    const larrabee::HubLossShares at_asked = blade_hub_shares(result, foil_, R_);
    const double theory_thrust = result.thrust, theory_power = result.power;
    const auto figures_of = [&](const larrabee::HubLossShares& blade) {
        return larrabee::blade_figures_on_hub(blade, at_asked, theory_thrust, theory_power);
    };
    larrabee::HubFigures blade = figures_of(at_asked);
    const auto delivered = [by_thrust](const larrabee::HubFigures& b) { return by_thrust ? b.thrust : b.power; };
    const larrabee::HubSizing sizing =
        larrabee::size_for_hub_loss(asked, delivered(blade), tolerance, [&](double figure) -> std::optional<double> {
            try {
                QuorvelResult next = theory(figure);
                const larrabee::HubFigures kept = figures_of(blade_hub_shares(next, foil_, R_));
                result = std::move(next);
                blade = kept;
                return delivered(blade);
            } catch (const QuorvelError&) {
                return std::nullopt;
            }
        });
    if (!sizing.settled) fail(larrabee::HUB_SIZING_NOT_SETTLED);
    count_hub_loss(result, blade);
    return result;
}

QuorvelResult QuorvelProp::design_larrabee(std::string_view spec) const {
    const bool by_thrust = spec == "thrust";
    if (by_thrust) {
        require_positive(cond_.thrust, "設計推力は0より大きい値にしてください。");
    } else {
        require_positive(cond_.power, "設計パワーは0より大きい値にしてください。");
    }
    return _sized_for_hub(by_thrust, HUB_FIGURE_TOLERANCE,
                          [&](double asked) { return _larrabee_theory(by_thrust, asked); });
}

QuorvelResult QuorvelProp::_larrabee_theory(bool by_thrust, double asked) const {
    const double V = cond_.uinf;
    const double B = cond_.n_blades;
    const double omega = cond_.omega();
    const double R = cond_.radius;
    // Coefficients on the disk of the tip radius: with the integrals below,
    // the blade then absorbs the requested power (or gives the requested
    // thrust) exactly, hub or not.
    const double disk = PI * R * R;
    const double Pc = 2.0 * asked / (cond_.rho * V * V * V * disk);
    const double Tc = larrabee::thrust_coefficient(asked, cond_.rho, V, R);
    const double lam = V / omega / R;

    // The integrals on a fine grid of the blade (the loading falls to zero
    // at the tip like a square root, which a coarse trapezoidal sum misses by
    // a few tenths of a per cent), the distributions sampled at the stations.
    const VectorXd r_grid = fine_grid(cond_.radius_in, R);
    const ArrayXd r = r_grid.array();
    const ArrayXd eps = interp(r_grid, R_, CDs_).array() / interp(r_grid, R_, foil_.cl).array();
    const ArrayXd cl = interp(r_grid, R_, foil_.cl).array();
    const ArrayXd x = omega * r / V;
    const ArrayXd sinphi = (1.0 / (1.0 + x.square())).sqrt();
    const ArrayXd cosphi = x * sinphi;
    const ArrayXd f = (B / 2.0) * std::sqrt(lam * lam + 1.0) / lam * (1.0 - r / R);
    const ArrayXd F = (2.0 / PI) * (-f).exp().min(1.0).max(-1.0).acos();
    const ArrayXd G = F * x.square() / (1.0 + x.square());
    const VectorXd xi = (r / R).matrix();
    const ArrayXd thrust_share = 1.0 - eps / x;
    const ArrayXd torque_share = 1.0 + eps * x;
    const ArrayXd swirl = x.square() / (x.square() + 1.0);

    double zeta = 0.0;
    const double I1 = 4.0 * trapz((G * thrust_share * xi.array()).matrix(), xi);
    const double I2 = 2.0 * trapz((G * thrust_share * xi.array() / (x.square() + 1.0)).matrix(), xi);
    if (by_thrust) {
        if (!(I1 > 0.0)) fail(DRAG_OUTWEIGHS_THRUST);
        const double disc = 1.0 - 4.0 * I2 * Tc / (I1 * I1);
        if (!(disc >= 0.0)) fail("必要推力が大きすぎてζが実数解を持ちません。\n推力を下げるか、直径・回転数を上げてください。");
        zeta = 2.0 * Tc / (I1 * (1.0 + std::sqrt(disc)));  // the smaller root of Tc = I1 z - I2 z^2
    } else {
        const double J1 = 4.0 * trapz((G * torque_share * xi.array()).matrix(), xi);
        const double J2 = 2.0 * trapz((G * torque_share * xi.array() * swirl).matrix(), xi);
        // The positive root of Pc = J1 z + J2 z^2.
        zeta = 2.0 * Pc / (J1 * (1.0 + std::sqrt(1.0 + 4.0 * J2 * Pc / (J1 * J1))));
    }
    if (!positive(zeta)) fail("Larrabee法の設計条件から変位速度比ζが求まりません。");
    // Tc = I1 z - I2 z^2 is greatest at z = I1 / (2 I2): a power that needs
    // a larger z buys less thrust than a smaller one (at 0.22 W on a 40 mm
    // blade, 1 mN for a power that the same theory turns into that thrust
    // with a hundredth of it). The thrust mode never goes there (it takes
    // the smaller root), nor does the power mode now. (A drag that leaves
    // I1 at 0 or below is the refusal of no thrust, below.)
    if (I1 > 0.0 && !(I1 > 2.0 * I2 * zeta)) fail(POWER_PAST_THRUST_MAXIMUM);

    const double vd = zeta * V;
    const ArrayXd gamma = 2.0 * PI * r * vd * sinphi * cosphi * F / B;
    const ArrayXd ad = 0.5 * vd / V / (x.square() + 1.0);
    const ArrayXd aa = 0.5 * vd / V * swirl;
    const ArrayXd planform = 4.0 * PI / B * lam * G / (1.0 + x.square()).sqrt();
    const ArrayXd ci = planform * zeta / cl * R;
    const ArrayXd phi = (lam / xi.array() * (1.0 + zeta / 2.0)).atan();
    const ArrayXd dTdr = cond_.rho * omega * r * (1.0 - ad) * B * gamma * thrust_share;
    const ArrayXd rdQdr = cond_.rho * V * (1.0 + aa) * B * gamma * torque_share;
    const double T = trapz(dTdr.matrix(), r_grid);
    const double Q = trapz((rdQdr * r).matrix(), r_grid);
    const ArrayXd w_t = omega * r * (1.0 - ad);
    // A blade whose drag outweighs its lift gives no thrust; one that would
    // give more than the actuator disc for its power is a displacement
    // velocity far past the lightly loaded helix (the swirl factor
    // 1 - zeta / (2 (1 + x^2)) turned negative), not a design.
    if (!(T > 0.0)) fail(DRAG_OUTWEIGHS_THRUST);
    if (!(Q * omega > propeller::actuator_disc_power(T, V, cond_.rho, disk))) {
        fail("Larrabee法の設計条件から変位速度比ζが求まりません。");
    }

    QuorvelResult result = _base_result(by_thrust ? "Larrabee(推力指定)" : "Larrabee(パワー指定)");
    result.chord = interp(R_, r_grid, ci.matrix());
    result.phi = interp(R_, r_grid, phi.matrix());
    result.theta = result.phi + AOAs_;
    result.gamma = interp(R_, r_grid, gamma.matrix());
    result.reynolds = interp(R_, r_grid, ((V * V + w_t.square()).sqrt() * ci / cond_.nu).matrix());
    result.zeta = zeta;
    result.beyond_light_loading = larrabee::beyond_light_loading(zeta, larrabee::thrust_coefficient(T, cond_.rho, V, R), lam);
    result.few_blades = cond_.n_blades <= larrabee::FEW_BLADES;
    result.large_hub = larrabee::large_hub(cond_.n_blades, cond_.radius_in / cond_.radius, lam);
    result.thrust = T;
    result.power = Q * omega;
    result.efficiency = result.power > 0.0 ? T * V / result.power * 100.0 : 0.0;
    result.iterations = 1;
    return result;
}

// ---------------------------------------------------------------- BEM

QuorvelResult QuorvelProp::design_bem(int max_iter, double tol) const {
    require_positive(cond_.power, "設計パワーは0より大きい値にしてください。");
    // The power of each design is met within sqrt(tol); the blade's with its
    // hub loss, within a few times that.
    const double tolerance = std::max(HUB_FIGURE_TOLERANCE, 3.0 * std::sqrt(std::max(tol, 0.0)));
    return _sized_for_hub(false, tolerance, [&](double power) { return _bem_theory(power, max_iter, tol); });
}

QuorvelResult QuorvelProp::_bem_theory(double power, int max_iter, double tol) const {
    const double B = cond_.n_blades;
    const double V = cond_.uinf;
    const double omega = cond_.rpm * PI / 30.0;
    const double R = cond_.radius;
    // Referred to the disk of the tip radius, as the reported power below.
    const double q_disk = 0.5 * cond_.rho * PI * R * R;
    const double Pc = power / (q_disk * V * V * V);
    const double lam = V / (omega * R);

    const VectorXd r_grid = fine_grid(cond_.radius_in, R);
    const VectorXd xi = r_grid / R;
    const ArrayXd Cl = interp(r_grid, R_, foil_.cl).array();
    const ArrayXd eps = interp(r_grid, R_, CDs_).array() / Cl;
    const ArrayXd xa = xi.array();

    double zeta = 0.129;
    int converged_at = 0;
    ArrayXd phi, F, W;
    double I1 = 0.0, I2 = 0.0, Pc_zeta = 0.0;
    for (int it = 1; it <= max_iter; ++it) {
        const ArrayXd tan_phi = (1.0 + zeta / 2.0) * lam / xa;
        phi = tan_phi.atan();
        const double phi_t = std::atan(lam * (1.0 + zeta / 2.0));
        const ArrayXd f = (B / 2.0) * (1.0 - xa) / std::sin(phi_t);
        F = (2.0 / PI) * (-f).exp().min(1.0).max(-1.0).acos();
        const ArrayXd cos_phi = phi.cos(), sin_phi = phi.sin();
        const ArrayXd a = (zeta / 2.0) * cos_phi.square() * (1.0 - eps * tan_phi);
        W = V * (1.0 + a) / sin_phi;
        const ArrayXd x = xa / lam;
        const ArrayXd J1p = 4.0 * xa * F * x * cos_phi * sin_phi * (1.0 + eps / tan_phi);
        const ArrayXd J2p = (J1p / 2.0) * (1.0 - eps * tan_phi) * cos_phi.square();
        const ArrayXd I1p = 4.0 * xa * F * x * cos_phi * sin_phi * (1.0 - eps * tan_phi);
        const ArrayXd I2p = lam * I1p / (2.0 * xa) * (1.0 + eps / tan_phi) * sin_phi * cos_phi;
        const double J1 = trapz(J1p.matrix(), xi), J2 = trapz(J2p.matrix(), xi);
        I1 = trapz(I1p.matrix(), xi);
        I2 = trapz(I2p.matrix(), xi);
        Pc_zeta = J1 * zeta + J2 * zeta * zeta;
        // Relative to the power asked for: an absolute test on Pc would pass
        // a lightly loaded design (Pc of a few thousandths) while its power
        // is still per cents away.
        const double miss = (Pc - Pc_zeta) / Pc;
        if (miss * miss < tol) {
            converged_at = it;
            break;
        }
        // Half the step towards the positive root of Pc = J1 z + J2 z^2.
        const double zeta_new = 2.0 * Pc / (J1 * (1.0 + std::sqrt(1.0 + 4.0 * J2 * Pc / (J1 * J1))));
        zeta = 0.5 * (zeta + zeta_new);
        if (!std::isfinite(zeta)) break;
    }
    if (converged_at == 0) fail(BEM_ZETA_NOT_SETTLED);

    const double Tc_zeta = I1 * zeta - I2 * zeta * zeta;
    const ArrayXd rg = r_grid.array();
    const ArrayXd chord = 4.0 * PI * rg * F * phi.cos() * phi.sin() * V * zeta / (B * Cl * W);
    // Where ε·tan φ passes 1 an element's drag outweighs the thrust of its
    // lift: the power is then met by a ζ of no propeller (negative thrust,
    // W and the chord turned negative, or more thrust than the actuator disc
    // allows for the power).
    if (!(Tc_zeta > 0.0) || !(chord >= 0.0).all()) fail(DRAG_OUTWEIGHS_THRUST);
    // Past the top of Tc = I1 z - I2 z^2 (at the integrals of the ζ found)
    // more power buys less thrust: the ζ is no design, as in Larrabee's.
    if (!(I1 > 2.0 * I2 * zeta)) fail(POWER_PAST_THRUST_MAXIMUM);
    if (!(Pc_zeta * q_disk * V * V * V >
          propeller::actuator_disc_power(Tc_zeta * q_disk * V * V, V, cond_.rho, PI * R * R))) {
        fail(BEM_ZETA_NOT_SETTLED);
    }
    const ArrayXd Re = chord * W / cond_.nu;
    const ArrayXd gamma = 0.5 * W * chord * Cl;

    QuorvelResult result = _base_result("BEM(Adkins&Liebeck)");
    result.chord = interp(R_, r_grid, chord.matrix());
    result.phi = interp(R_, r_grid, phi.matrix());
    result.theta = result.phi + AOAs_;
    result.gamma = interp(R_, r_grid, gamma.matrix());
    result.reynolds = interp(R_, r_grid, Re.matrix());
    result.zeta = zeta;
    result.few_blades = cond_.n_blades <= larrabee::FEW_BLADES;
    result.large_hub = larrabee::large_hub(cond_.n_blades, cond_.radius_in / cond_.radius, lam);
    result.heavy_loading = !result.few_blades && larrabee::heavy_on_tip_speed(Tc_zeta, lam);
    result.power = Pc_zeta * q_disk * V * V * V;
    result.thrust = Tc_zeta * q_disk * V * V;
    result.efficiency = Tc_zeta / Pc_zeta * 100.0;
    result.iterations = converged_at;
    return result;
}

void register_quick_engines() {
    namespace pa = propeller_analysis;
    using Design = std::function<QuorvelResult(const QuorvelProp&, const pa::Progress&)>;
    const auto engine = [](Design design) {
        return [design](const geometry::PropellerSpec&, const pa::Conditions&, const pa::DesignCondition& c,
                        const pa::Progress& progress) {
            const QuorvelResult r = design(QuorvelProp(c), progress);
            pa::QuickResult q;
            q.method = r.method;
            q.thrust = r.thrust;
            q.power = r.power;
            q.efficiency = r.efficiency;
            q.iterations = r.iterations;
            q.r = r.r;
            q.gamma = r.gamma;
            q.chord = r.chord;
            q.reynolds = r.reynolds;
            if (r.beyond_light_loading) q.note = larrabee::BEYOND_LIGHT_LOADING;
            if (r.few_blades) q.note += (q.note.empty() ? "" : "\n") + std::string(larrabee::FEW_BLADES_TIP_FACTOR);
            if (r.heavy_loading) q.note += (q.note.empty() ? "" : "\n") + std::string(larrabee::HEAVY_LOADING_TIP_FACTOR);
            if (r.large_hub) q.note += (q.note.empty() ? "" : "\n") + std::string(larrabee::LARGE_HUB_NO_HUB_LOSS);
            // The figures above are the blade's with its hub loss; the
            // design theory's own stand beside them.
            if (const auto& t = r.theory) {
                q.note += (q.note.empty() ? "" : "\n") + std::string(larrabee::DESIGN_THEORY_FIGURES) +
                          ": T = " + propeller::figure_text(t->thrust, 2) + " N, P = " +
                          propeller::figure_text(t->power, 1) + " W, η = " + format_fixed(t->efficiency, 1) + " %";
            }
            return q;
        };
    };
    pa::register_quick_engine("larrabee", engine([](const QuorvelProp& prop, const pa::Progress&) {
        return prop.design_larrabee("power");
    }));
    pa::register_quick_engine("bem", engine([](const QuorvelProp& prop, const pa::Progress&) { return prop.design_bem(); }));
    pa::register_quick_engine("harada", engine([](const QuorvelProp& prop, const pa::Progress& progress) {
        Progress report;
        if (progress) report = [progress](int percent) { progress(percent); };
        // A fixed visiting order: the same propeller gives the same design.
        return prop.design_harada(report, 24, 1);
    }));
}

}  // namespace halvane::quorvel
