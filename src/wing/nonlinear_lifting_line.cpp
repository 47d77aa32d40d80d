#include "wing/nonlinear_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_source.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::wing {

using Eigen::ArrayXd;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

constexpr double DEG_PER_RAD = 180.0 / pi;
// Half the angle step of the central difference that gives a polar's slope.
constexpr double SLOPE_STEP_DEG = 0.25;
// The smallest share of a correction, relative to the first, before a step
// that lets the residual grow is taken all the same.
constexpr double MIN_SHARE = 1.0 / 1024.0;

// The polars that the spanwise lookup reads at |eta|: the panel's own and,
// within its blending width, its inner neighbour's.
std::vector<const SectionCase*> cases_read(const SpanwisePolars& polars, double eta) {
    const std::vector<SectionCase>& cases = polars.cases;
    const double p = std::fabs(eta);
    size_t k = 0;
    while (k + 1 < cases.size() && cases[k].eta_end < p) ++k;
    std::vector<const SectionCase*> read{&cases[k]};
    if (k > 0 && polars.blend_fraction > 0.0) {
        const double w = std::min(polars.blend_fraction, std::max(cases[k].eta_end - cases[k].eta_start, 1e-9));
        if (p < cases[k].eta_start + w) read.push_back(&cases[k - 1]);
    }
    return read;
}

// "<panel> (<airfoil> Re=<Re>)": the section a station reads.
std::string panel_label(const SectionCase& c) {
    const XfoilPolar& polar = *c.polar;
    const std::string name = c.airfoil_name.empty() ? polar.name : c.airfoil_name;
    return std::to_string(c.panel) + " (" + name + " Re=" +
           format_fixed(c.reynolds > 0.0 ? c.reynolds : polar.reynolds, 0) + ")";
}

// Outside its table a polar holds its end values: no data of XFOIL's stands
// behind them. Names the first station whose effective angle lies beyond the
// converged points of a polar it reads, or "" when every one lies within.
std::string outside_polar(const SpanwisePolars& polars, const ArrayXd& eta, const ArrayXd& alpha_deg) {
    constexpr double SLACK_DEG = 1e-9;
    for (Index i = 0; i < eta.size(); ++i) {
        for (const SectionCase* c : cases_read(polars, eta[i])) {
            const XfoilPolar& polar = *c->polar;
            if (polar.alpha_deg.size() == 0) continue;
            const double lo = polar.alpha_deg.minCoeff(), hi = polar.alpha_deg.maxCoeff();
            if (alpha_deg[i] >= lo - SLACK_DEG && alpha_deg[i] <= hi + SLACK_DEG) continue;
            return "有効迎角がXFOIL収束点の範囲を外れています: 区間 " + panel_label(*c) + " α=" +
                   format_real(alpha_deg[i], 2) + "°、収束点 " + format_real(lo, 2) + "° – " + format_real(hi, 2) + "°";
        }
    }
    return "";
}

// Where a station's section lift turns at either end of its attached range:
// the angle and lift of its negative stall (low) and of its positive stall
// (high), on the lift that the station reads; a station without polar points
// has none.
struct StallAngles {
    double low_deg = -std::numeric_limits<double>::infinity(), low_cl = 0.0;
    double high_deg = std::numeric_limits<double>::infinity(), high_cl = 0.0;
};

// The lift a turn has to lose (past the positive stall) or gain (past the
// negative one) before the lift curve counts as turned: well above the scatter
// of XFOIL's attached lift (printed to 1e-4, smooth to about 1e-3), well below
// what a section loses at a stall. Wiggles smaller than it pass as scatter.
constexpr double TURN_CL = 0.02;

// The stalls of a lift curve sampled at ascending angles. The walk starts in
// the attached range, at the smallest lift where the curve rises (its zero
// crossing as a rule), and runs out to either side, keeping the largest
// (smallest) lift met until the lift has fallen (risen) TURN_CL from it: that
// extreme is the stall. The curve's overall extremes will not do, for XFOIL's
// scatter past a stall often sets them at the table's ends (SD7037 at
// Re 150 000: cl −0.4117 at −7°, its negative stall, then −0.3642 at −9° and
// −0.4127 at −12°, the table's last angle). A table that does not turn ends
// its walk at its end, and a lift held flat at its extreme keeps the first
// angle of the flat.
StallAngles stall_angles(const ArrayXd& at, const ArrayXd& cl) {
    const Index n = at.size();
    Index anchor = -1;
    for (Index k = 0; k < n; ++k) {
        const bool rising = cl[std::min(k + 1, n - 1)] > cl[std::max<Index>(k - 1, 0)];
        if (rising && (anchor < 0 || std::fabs(cl[k]) < std::fabs(cl[anchor]))) anchor = k;
    }
    if (anchor < 0) cl.abs().minCoeff(&anchor);
    Index top = anchor;
    for (Index k = anchor + 1; k < n; ++k) {
        if (cl[k] > cl[top]) {
            top = k;
        } else if (cl[k] < cl[top] - TURN_CL) {
            break;
        }
    }
    Index bottom = anchor;
    for (Index k = anchor - 1; k >= 0; --k) {
        if (cl[k] < cl[bottom]) {
            bottom = k;
        } else if (cl[k] > cl[bottom] + TURN_CL) {
            break;
        }
    }
    return {at[bottom], cl[bottom], at[top], cl[top]};
}

// The stalls of the lift each station reads. That lift is piecewise linear
// between the angles of the polars it reads, so it is sampled at all of them.
std::vector<StallAngles> station_stalls(const SpanwisePolars& polars, const ArrayXd& eta) {
    std::vector<StallAngles> stalls(static_cast<size_t>(eta.size()));
    for (Index i = 0; i < eta.size(); ++i) {
        std::vector<double> angles;
        for (const SectionCase* c : cases_read(polars, eta[i])) {
            angles.insert(angles.end(), c->polar->alpha_deg.begin(), c->polar->alpha_deg.end());
        }
        if (angles.empty()) continue;
        std::sort(angles.begin(), angles.end());
        const ArrayXd at = Eigen::Map<const ArrayXd>(angles.data(), static_cast<Index>(angles.size()));
        const ArrayXd cl = polars.coefficients(ArrayXd::Constant(at.size(), eta[i]), at).first;
        stalls[static_cast<size_t>(i)] = stall_angles(at, cl);
    }
    return stalls;
}

// Past its stall a section's lift no longer rises with the angle, and the
// lifting line has as many circulations as ways of spreading the stall over
// the stations: the iteration settles on one of them by its path, a share or
// a number of terms apart giving lift coefficients 15 % apart. Names the first
// station whose effective angle lies past either stall of the section lift it
// reads (above the positive stall, or below the negative one, with a lift
// other than the stall's), or "" when none does. A lift held at its stall
// value beyond it (a plateau) leaves the circulation one.
std::string past_stall(const SpanwisePolars& polars, const std::vector<StallAngles>& stalls, const ArrayXd& eta,
                       const ArrayXd& alpha_deg) {
    constexpr double LIFT_SLACK = 1e-9;
    const ArrayXd here = polars.coefficients(eta, alpha_deg).first;
    for (Index i = 0; i < eta.size(); ++i) {
        const StallAngles& s = stalls[static_cast<size_t>(i)];
        const bool above = alpha_deg[i] > s.high_deg && std::fabs(here[i] - s.high_cl) > LIFT_SLACK;
        const bool below = alpha_deg[i] < s.low_deg && std::fabs(here[i] - s.low_cl) > LIFT_SLACK;
        if (!above && !below) continue;
        return "有効迎角が失速域にあり、解が一つに定まりません: 区間 " + panel_label(*cases_read(polars, eta[i]).front()) +
               " α=" + format_real(alpha_deg[i], 2) + "°、" + (above ? "最大" : "最小") + "揚力 cl=" +
               format_real(above ? s.high_cl : s.low_cl, 3) + " (α=" + format_real(above ? s.high_deg : s.low_deg, 2) +
               "°)";
    }
    return "";
}

}  // namespace

// ------------------------------------------------------------ section polars

std::pair<double, double> XfoilPolar::coefficients(double a) const {
    return {interp(a, alpha_deg.matrix(), cl.matrix()), interp(a, alpha_deg.matrix(), cd.matrix())};
}

std::pair<ArrayXd, ArrayXd> XfoilPolar::coefficients(const ArrayXd& a) const {
    return {interp(a.matrix(), alpha_deg.matrix(), cl.matrix()).array(),
            interp(a.matrix(), alpha_deg.matrix(), cd.matrix()).array()};
}

std::vector<SectionCase> section_panels(const aircraft::AircraftSpec& airframe) {
    const auto stations = airframe.planform_stations();
    std::vector<SectionCase> cases;
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
        SectionCase c;
        c.panel = static_cast<int>(i) + 1;
        c.eta_start = stations[i].s;
        c.eta_end = stations[i + 1].s;
        c.eta_mid = 0.5 * (c.eta_start + c.eta_end);
        c.chord_m = airframe.chord_at(c.eta_mid);
        c.airfoil_id = stations[i].airfoil_id != 0 ? stations[i].airfoil_id : airframe.wing_airfoil_id;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<SectionCase> section_cases(const aircraft::AircraftSpec& airframe, double speed,
                                       double kinematic_viscosity) {
    std::vector<SectionCase> cases = section_panels(airframe);
    for (SectionCase& c : cases) {
        if (c.airfoil_id == 0) {
            throw InvalidValue("主翼の第" + std::to_string(c.panel) + "区間に翼型が選択されていません。\n" +
                               "平面図またはモデリングツリーで翼型DBの翼型を選択してください。");
        }
        c.airfoil_name = airfoil_source::name_of(c.airfoil_id, "翼型 #" + std::to_string(c.airfoil_id));
        c.reynolds = std::max(speed * c.chord_m / std::max(kinematic_viscosity, 1e-12), 1000.0);
    }
    return cases;
}

// ------------------------------------------------------------ spanwise polars

SpanwisePolars::SpanwisePolars(const std::vector<SectionCase>& cases_, double blend)
    : cases(cases_), blend_fraction(std::max(blend, 0.0)) {}

std::pair<ArrayXd, ArrayXd> SpanwisePolars::coefficients(const ArrayXd& eta, const ArrayXd& alpha_deg) const {
    ArrayXd cl(alpha_deg.size()), cd(alpha_deg.size());
    const size_t n = cases.size();
    for (Index i = 0; i < alpha_deg.size(); ++i) {
        const double p = std::fabs(eta[i]);
        size_t k = 0;
        while (k + 1 < n && cases[k].eta_end < p) ++k;
        const SectionCase& own = cases[k];
        auto [l, d] = own.polar->coefficients(alpha_deg[i]);
        if (k > 0 && blend_fraction > 0.0) {
            const double w = std::min(blend_fraction, std::max(own.eta_end - own.eta_start, 1e-9));
            if (p < own.eta_start + w) {
                const double t = std::clamp((p - own.eta_start) / w, 0.0, 1.0);
                const auto [li, di] = cases[k - 1].polar->coefficients(alpha_deg[i]);
                l = (1.0 - t) * li + t * l;
                d = (1.0 - t) * di + t * d;
            }
        }
        cl[i] = l;
        cd[i] = d;
    }
    return {cl, cd};
}

// ------------------------------------------------------------ iteration

NonlinearLoads analyze_nonlinear(const WingGeometry& geom, const aircraft::AircraftSpec& airframe,
                                 const std::vector<SectionCase>& cases, double alpha_deg, double speed, double rho,
                                 const NonlinearOptions& options) {
    const int m = options.terms;
    const double y0 = geom.y0;
    const CollocationSystem sys = collocation_system(geom, m, options.quadrature);
    const MatrixXd& A = sys.matrix;
    // Station values from sine coefficients and back: the sine matrix is a
    // DST-I, whose inverse is 2/(m + 1) times its transpose.
    MatrixXd sine(m, m);
    for (Index v = 0; v < m; ++v) {
        for (Index k = 0; k < m; ++k) sine(v, k) = std::sin(static_cast<double>(k + 1) * sys.phi[v]);
    }
    const MatrixXd sine_inverse = (2.0 / (m + 1)) * sine.transpose();
    // Three-quarter-chord downwash straight from station circulations.
    const MatrixXd wash = A * sine_inverse;

    const ArrayXd alpha_geo = radians(alpha_deg) + geom.twist(sys.eta);
    const VectorXd a_linear = solve_dense(A, alpha_geo.matrix());
    const ArrayXd G_linear = (sine * a_linear).array();
    const ArrayXd c_v = geom.chord(sys.eta);
    // The wash of the section's own bound vortex at its three-quarter chord
    // in two-dimensional flow, per unit G, taken out of the three-dimensional one.
    const ArrayXd self_wash = y0 / (pi * c_v);
    const ArrayXd eff_linear = alpha_geo - (A * a_linear).array() + self_wash * G_linear;

    const SpanwisePolars polars(cases, std::max(airframe.airfoil_blend_m / y0, 0.0));
    const std::vector<StallAngles> stalls = station_stalls(polars, sys.eta);
    // The section lift of every station at effective angles in degrees: the
    // polars', or (for the second search below) the polars' held at their
    // stall values beyond either stall.
    using StationLift = std::function<ArrayXd(const ArrayXd&)>;
    const StationLift section_lift = [&](const ArrayXd& eff_deg) {
        return ArrayXd(polars.coefficients(sys.eta, eff_deg).first);
    };
    const StationLift held_lift = [&](const ArrayXd& eff_deg) {
        ArrayXd within(eff_deg.size());
        for (Index i = 0; i < eff_deg.size(); ++i) {
            const StallAngles& s = stalls[static_cast<size_t>(i)];
            within[i] = std::clamp(eff_deg[i], s.low_deg, s.high_deg);
        }
        return section_lift(within);
    };
    // The Newton correction of G = c cl(alpha_eff(G)) / 2 y0 at G, with the
    // lift's local slopes; the plain difference G_new − G where its system
    // is singular.
    auto newton_correction = [&](const StationLift& lift, const ArrayXd& G_now, const ArrayXd& eff,
                                 const ArrayXd& G_new) {
        const ArrayXd eff_deg = eff * DEG_PER_RAD;
        const ArrayXd slope = (lift(eff_deg + SLOPE_STEP_DEG) - lift(eff_deg - SLOPE_STEP_DEG)) /
                              radians(2.0 * SLOPE_STEP_DEG);
        const ArrayXd gain = c_v * slope / (2.0 * y0);  // d(G_new) / d(alpha_eff)
        MatrixXd jacobian = gain.matrix().asDiagonal() * wash;
        jacobian.diagonal() += (1.0 - gain * self_wash).matrix();
        const ArrayXd residual = G_new - G_now;
        try {
            const ArrayXd step = solve_dense(jacobian, residual.matrix()).array();
            if (step.allFinite()) return step;
        } catch (const SingularSystem&) {
        }
        return residual;
    };

    // One search for the circulation on `lift`, from G with its effective
    // angles eff; its progress is numbered on from `done` iterations.
    struct Search {
        ArrayXd G, alpha_eff;
        ConvergenceRecord convergence;
    };
    auto iterate = [&](ArrayXd G, ArrayXd alpha_eff, const StationLift& lift, int done) {
        int passes = 0;
        bool converged = false;
        ConvergenceRecord convergence(SolverControl{options.max_iterations, options.tolerance});
        // Step control: the share of the correction taken starts at the fading
        // memory, doubles (up to 1) after a step that reduced the residual, and
        // halves, going back to the last accepted circulation, after one that
        // made it grow; below MIN_SHARE of the start the step is taken anyway.
        const double f = options.fading_memory;
        double share = f;
        double accepted_residual = std::numeric_limits<double>::infinity();
        ArrayXd G_accepted = G;
        ArrayXd correction = ArrayXd::Zero(m);
        for (int it = 1; it <= options.max_iterations; ++it) {
            if (options.is_cancelled && options.is_cancelled()) throw Cancelled::for_method("非線形揚力線解析");
            const ArrayXd cl = lift(alpha_eff * DEG_PER_RAD);
            const ArrayXd G_new = c_v * cl / (2.0 * y0);
            // maxCoeff would pass over a NaN: a change that is not finite anywhere is the residual.
            const ArrayXd change = (G_new - G).abs() / G.abs().max(1e-05);
            const double error = change.allFinite() ? change.maxCoeff() : std::numeric_limits<double>::quiet_NaN();
            convergence.add(error);
            if (convergence.state() == ConvergenceState::diverged) break;
            passes = error < options.tolerance ? passes + 1 : 0;
            if (options.progress && (it == 1 || it % 10 == 0)) {
                options.progress(done + it, options.max_iterations,
                                 cformat("非線形反復 %d: 最大相対差=%.3e", done + it, error));
            }
            if (passes >= options.consecutive_required) {
                G = G_new;
                converged = true;
                break;
            }
            const double residual = (G_new - G).matrix().norm();
            if (residual > accepted_residual && share > MIN_SHARE * f) {
                share *= 0.5;
            } else {
                if (it > 1) share = residual <= accepted_residual ? std::min(2.0 * share, 1.0) : f;
                accepted_residual = residual;
                G_accepted = G;
                correction = newton_correction(lift, G, alpha_eff, G_new);
            }
            G = G_accepted + share * correction;
            alpha_eff = alpha_geo - (wash * G.matrix()).array() + self_wash * G;
        }
        // The record's own test is the last residual; the iteration also asks
        // for consecutive_required passes in a row below the tolerance.
        if (!converged && convergence.converged()) {
            convergence.mark_not_converged("許容値を下回る反復が" + std::to_string(options.consecutive_required) +
                                           "回続きませんでした");
        }
        return Search{std::move(G), std::move(alpha_eff), std::move(convergence)};
    };

    NonlinearLoads loads;
    loads.eta = detail::output_stations(std::max(options.n_stations, 2));
    loads.y = loads.eta * y0;
    // Everything on the stations and the two tips; the arrays of the record
    // are the stations alone.
    const Eigen::Index n = loads.eta.size();
    const ArrayXd eta = detail::closed_stations(loads.eta);
    // Effective angles over ascending eta (the stations run from the right tip).
    const VectorXd eta_asc = sys.eta.reverse().matrix();
    auto output_angles = [&](const ArrayXd& alpha_eff) {
        return ArrayXd(interp(eta.matrix(), eta_asc, VectorXd(alpha_eff.reverse().matrix())).array());
    };
    // A circulation that settled on held end values past a polar's last
    // converged point is no result of the section data, and one with a
    // station past a stall of its section lift is one of many: the reason,
    // or "" for a circulation that stands.
    auto refusal = [&](const Search& s) {
        std::string why = outside_polar(polars, sys.eta, s.alpha_eff * DEG_PER_RAD);
        if (why.empty()) why = outside_polar(polars, loads.eta, output_angles(s.alpha_eff).segment(1, n) * DEG_PER_RAD);
        if (why.empty()) why = past_stall(polars, stalls, sys.eta, s.alpha_eff * DEG_PER_RAD);
        return why;
    };

    Search found = iterate(G_linear, eff_linear, section_lift, 0);
    if (found.convergence.converged()) {
        const std::string why = refusal(found);
        if (!why.empty()) found.convergence.mark_not_converged(why);
    }
    // Where the stall left more than one circulation (or the search found
    // none), one with every station short of its stalls may still exist that
    // the first search's path passed by (the wing of taper 0.5 at 12°, stall
    // at 10°: stalled at CL 1.16 to 1.20 by share and terms, while the one
    // short of the stall gives 1.213). It is the circulation of the section
    // lift held at its stall values beyond either stall, a lift that never
    // falls and so leaves one circulation; where that keeps every station
    // within its stalls, the polars' own lift has it too, and a search on them
    // from it confirms it. The record is then that of these two searches.
    // Otherwise the first search's refusal stands: none exists.
    if (!found.convergence.converged() && found.convergence.state() != ConvergenceState::diverged) {
        Search held = iterate(G_linear, eff_linear, held_lift, found.convergence.iterations());
        if (held.convergence.converged() && refusal(held).empty()) {
            const int done = found.convergence.iterations() + held.convergence.iterations();
            const ArrayXd eff = alpha_geo - (wash * held.G.matrix()).array() + self_wash * held.G;
            Search check = iterate(held.G, eff, section_lift, done);
            if (check.convergence.converged() && refusal(check).empty()) {
                held.convergence.append(check.convergence);
                found = Search{std::move(check.G), std::move(check.alpha_eff), std::move(held.convergence)};
            }
        }
    }
    const VectorXd a = sine_inverse * found.G.matrix();
    const ArrayXd& alpha_eff = found.alpha_eff;

    const ArrayXd G_out = sine_series(a, eta);
    loads.circulation = y0 * speed * G_out.segment(1, n);
    const ArrayXd eff = output_angles(alpha_eff);
    ArrayXd induced = bound_vortex_downwash(a, eta);
    std::tie(induced[0], induced[n + 1]) = detail::tip_downwash(a);
    const ArrayXd c = geom.chord(eta);
    const ArrayXd x = geom.quarter_chord(eta);
    // Lift from the circulation (Kutta-Joukowski), profile drag from the
    // polars at the effective angle.
    const ArrayXd cl = (c > 0.0).select(2.0 * y0 * G_out / c.max(std::numeric_limits<double>::min()), 0.0);
    const ArrayXd cd = polars.coefficients(eta, eff * DEG_PER_RAD).second;
    const ArrayXd cl_axis = cl * induced.cos() - cd * induced.sin();
    const ArrayXd cd_axis = cl * induced.sin() + cd * induced.cos();
    loads.cl_local = cl_axis.segment(1, n);
    loads.cd_local = cd_axis.segment(1, n);
    loads.downwash_deg = induced.segment(1, n) * DEG_PER_RAD;
    loads.local_incidence_deg = eff.segment(1, n) * DEG_PER_RAD;
    const double q = 0.5 * rho * speed * speed;
    loads.lift_per_length = q * c.segment(1, n) * loads.cl_local;
    loads.drag_per_length = q * c.segment(1, n) * loads.cd_local;
    detail::fill_totals(loads, y0, c, x, cl_axis, cd_axis, q, 1e-12);
    loads.CDi = detail::wing_coefficient(cl * induced.sin(), c, eta, y0, loads.S);
    loads.CD_profile = detail::wing_coefficient(cd * induced.cos(), c, eta, y0, loads.S);
    loads.convergence = std::move(found.convergence);
    loads.section_cases = cases;
    return loads;
}

}  // namespace halvane::wing
