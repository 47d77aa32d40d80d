#include "optimisation/scgra3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::scgra3 {

using vizizi::Array;
using vizizi::Column;
using vizizi::Vector;

namespace {

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

}  // namespace

const RangeTable& PAPER_RANGES_NO_GROUND() {
    static const RangeTable table = {{{20.0, 20.0}, 640.39}, {{20.0, 25.0}, 953.44},  {{22.5, 20.0}, 682.75},
                                     {{22.5, 25.0}, 1013.56}, {{22.5, 27.5}, 1202.86}, {{25.0, 20.0}, 722.25},
                                     {{25.0, 25.0}, 1069.79}};
    return table;
}

const RangeTable& PAPER_RANGES_GROUND() {
    static const RangeTable table = {{{20.0, 20.0}, 814.92},  {{20.0, 25.0}, 1135.27}, {{22.5, 20.0}, 852.36},
                                     {{22.5, 25.0}, 1187.52}, {{22.5, 27.5}, 1376.55}, {{25.0, 20.0}, 884.71},
                                     {{25.0, 25.0}, 1233.36}};
    return table;
}

// The cubic through the study's curve of ARe/AR over (h + 1 m)/b: (0, 3), (0.1, 2.0), (0.5, 1.1),
// (1, 1), with 78 % of its excess over 1 taken. It is not monotonic (it rises again to about 1.36
// near r = 0.79, 11 m for a 15 m span), yet with it the computed ground-effect ranges meet the
// published ones within about 1 %, whereas a monotone curve through the same points falls 1–3 %
// short; so the cubic stays as the study's model.
double ground_effect_ratio(double height_m, double span_m) {
    const double r = std::clamp((height_m + 1.0) / span_m, 0.0, 1.0);
    if (r >= 1.0) return 1.0;
    const double p = ((-13.22222222 * r + 23.43333333) * r - 12.21111111) * r + 3.0;
    return std::max(1.0 + 0.78 * (p - 1.0), 1.0);
}

double PaperGliderModel::span_m() const { return std::sqrt(aspect_ratio * WING_AREA_M2); }

double PaperGliderModel::induced_k(double height_m) const {
    const double ratio = ground_effect ? ground_effect_ratio(height_m, span_m()) : 1.0;
    return 1.0 / (std::numbers::pi * SPAN_EFFICIENCY * aspect_ratio * ratio);
}

Array PaperGliderModel::operator()(const Column&, const Array& state, const Array& control) const {
    Array d(state.rows(), 4);
    for (Eigen::Index i = 0; i < state.rows(); ++i) {
        const double V = std::max(state(i, 0), 1.0e-5), gam = state(i, 1), h = state(i, 3), cl = control(i, 0);
        const double q = 0.5 * RHO * V * V;
        const double L = q * WING_AREA_M2 * cl;
        const double D = q * WING_AREA_M2 * (CD0 + induced_k(h) * cl * cl);
        d(i, 0) = -D / MASS_KG - G * std::sin(gam);
        d(i, 1) = (L / MASS_KG - G * std::cos(gam)) / V;
        d(i, 2) = V * std::cos(gam);
        d(i, 3) = V * std::sin(gam);
    }
    return d;
}

Vector PaperTranscription::inequality(const Vector& z) const {
    const Vector xf = final_state(z);
    const double Vf = xf[0], gf = xf[1];
    Vector g(4);
    g << Vf - VF_MIN_MPS, VF_MAX_MPS - Vf, gf - radians(GAMMA_F_MIN_DEG), radians(GAMMA_F_MAX_DEG) - gf;
    return g;
}

TheoreticalValues theoretical_values(double aspect_ratio) {
    const double cl_opt = std::sqrt(std::numbers::pi * SPAN_EFFICIENCY * aspect_ratio * CD0);
    return {cl_opt, cl_opt / (2.0 * CD0), std::sqrt(2.0 * MASS_KG * G / (RHO * WING_AREA_M2 * cl_opt))};
}

std::pair<vizizi::OCP, PaperGliderModel> paper_glider_problem(double aspect_ratio, double initial_speed, bool ground_effect) {
    const PaperGliderModel model{aspect_ratio, ground_effect};
    const double v_opt = theoretical_values(aspect_ratio).v_opt;
    const double dh = std::max(0.0, (initial_speed * initial_speed - v_opt * v_opt) / (2.0 * G));
    const double h_up = H0_M + 0.65 * dh + 1.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    vizizi::OCP ocp;
    ocp.n_state = 4;
    ocp.n_control = 1;
    ocp.dynamics = model;
    ocp.t0 = 0.0;
    ocp.tf = 45.0;
    ocp.x0 = (Vector(4) << initial_speed, 0.0, 0.0, H0_M).finished();
    ocp.xf = (Vector(4) << nan, nan, nan, 0.0).finished();
    ocp.mayer = [](const Vector& xf) { return -xf[2]; };
    // Never evaluated: its presence makes the solve include the terminal inequalities.
    ocp.path = [](const Column& t, const Array&, const Array&) { return Array::Ones(t.size(), 1).eval(); };
    ocp.x_bounds = std::pair{(Vector(4) << 10.0, radians(-20.0), 0.0, 0.0).finished(),
                             (Vector(4) << 40.0, radians(6.0), 3000.0, h_up).finished()};
    ocp.u_bounds = std::pair{Vector::Constant(1, CL_MIN), Vector::Constant(1, CL_MAX)};
    ocp.free_tf = true;
    ocp.tf_bounds = {8.0, 160.0};
    ocp.name = "paper 1996 maximum range";
    return {ocp, model};
}

Vector paper_glider_initial_guess(const vizizi::Transcription& tr, double aspect_ratio, double initial_speed) {
    const int N = tr.n_seg;
    const double V0 = initial_speed;
    const TheoreticalValues th = theoretical_values(aspect_ratio);
    const double h_e = H0_M + (V0 * V0 - 400.0) / (2.0 * G);
    const double R = std::max(100.0, th.ld_max * h_e);
    const double v_m = std::max(0.5 * (V0 + 20.0), 10.0);
    const double t_f = std::clamp(R / v_m, 10.0, 120.0);
    vizizi::Pieces p;
    p.X.resize(N + 1, 4);
    for (int i = 0; i <= N; ++i) {
        const double s = static_cast<double>(i) / N;
        p.X.row(i) << V0 + (20.0 - V0) * s, radians(-1.0) * s, R * s, H0_M * (1.0 - s);
    }
    p.U = Array::Constant(N + 1, 1, th.cl_opt);
    p.TF = t_f;
    return tr.pack(p);
}

optimisation::OptimizationResult solve(double aspect_ratio, double initial_speed, bool ground_effect, int n_seg,
                                       int maxiter, const std::function<bool()>& stop,
                                       const std::function<void(int, int)>& progress) {
    if (aspect_ratio != 20.0 && aspect_ratio != 22.5 && aspect_ratio != 25.0)
        throw InvalidValue("ARは論文条件の20.0、22.5、25.0から選択してください");
    if (initial_speed != 20.0 && initial_speed != 25.0 && initial_speed != 27.5)
        throw InvalidValue("初期速度は論文条件の20、25、27.5 m/sから選択してください");
    if (initial_speed == 27.5 && aspect_ratio != 22.5) throw InvalidValue("論文の27.5 m/s条件はAR=22.5のみです");
    const auto [ocp, model] = paper_glider_problem(aspect_ratio, initial_speed, ground_effect);
    PaperTranscription tr(ocp, n_seg, "dcnlp", true);
    tr.stop_requested = stop;
    tr.on_progress = progress;
    vizizi::TranscriptionResult sol = tr.solve(paper_glider_initial_guess(tr, aspect_ratio, initial_speed), "SLSQP",
                                               maxiter, 1e-11);
    // SLSQP stops by round-off at most optima of this problem, but also short of one (AR 20,
    // 20 m/s with ground effect: first-order residual 2e-5, 0.1 mm of range short); and its
    // objective can settle on a feasible iterate short of one too (AR 25, 20 m/s with ground
    // effect on 41 segments: residual 6e-5, 3.3 m of range short). Both stops are the minimiser's
    // own and are judged alike: a fresh start from the stop point, its curvature estimate reset,
    // goes on from there. Each leg spends what the ones before left of the iteration limit and
    // reports its iterations after theirs; the record holds the whole history of the violation and
    // the last leg's stop. A stop at the iteration limit is judged as the collocation of the
    // modelled glider judges it: its last iterate may already be the optimum (SLSQP circling it),
    // and is converged when it meets the first-order conditions; no restart follows it. A failure
    // has no residual. The user's stop, during a leg, at the start of a restart or during the
    // check, ends the solve at the last leg's iterate, unjudged; before the first leg's first step,
    // at its start, the initial guess, iteration 0.
    const auto residual_of = [&tr, &stop](vizizi::TranscriptionResult& leg) {
        if (leg.stopped ||
            !(leg.message == "roundoff limited" || leg.message == "converged" || leg.message == "iteration limit"))
            return std::numeric_limits<double>::quiet_NaN();
        try {
            return optimisation::first_order_residual(tr, leg.x, stop);
        } catch (const Cancelled&) {
            leg.stopped = true;
            return std::numeric_limits<double>::quiet_NaN();
        }
    };
    ConvergenceRecord history = sol.convergence;
    int iterations = sol.nit;
    double residual = residual_of(sol);
    for (int restart = 0;
         restart < MAX_RESTARTS && !sol.stopped && residual > FIRST_ORDER_TOLERANCE && iterations < maxiter; ++restart) {
        if (progress)
            tr.on_progress = [&progress, done = iterations, maxiter](int i, int) { progress(done + i, maxiter); };
        vizizi::TranscriptionResult leg = tr.solve(sol.x, "SLSQP", maxiter - iterations, 1e-11);
        if (leg.stopped_at_start()) {
            sol.stopped = true;  // before the restart's first step: the leg before it stands
            break;
        }
        sol = std::move(leg);
        history.append(sol.convergence);
        iterations += sol.nit;
        residual = residual_of(sol);
    }
    const Column t = tr.times_of(sol.x);
    const TheoreticalValues th = theoretical_values(aspect_ratio);
    const RangeTable& table = ground_effect ? PAPER_RANGES_GROUND() : PAPER_RANGES_NO_GROUND();
    const auto published = table.find({aspect_ratio, initial_speed});

    optimisation::OptimizationResult r;
    r.method = "SCGRA3";
    const auto column = [&](int c) { return to_vector(sol.solution.X.col(c).matrix()); };
    r.t = to_vector(t.matrix());
    r.tf = t[t.size() - 1];
    r.V = column(0);
    r.gamma = column(1);
    r.x = column(2);
    r.h = column(3);
    r.CL = to_vector(sol.solution.U.col(0).matrix());
    r.range = r.x.back();
    // Converged on the defects (within 1e-5; the NLP's own feasibility bound of 1e-8 is not asked)
    // and within the terminal ranges, when the last leg's stop is a genuine one: its objective
    // settled, or round-off stopped it, at a point that meets the first-order optimality
    // conditions. A stop on a path whose segment centre sits at the kink of the ground-effect curve
    // 1 m under the ground stays short of them however often it restarts: there the residual of
    // one-sided derivatives cannot tell an optimum of the non-smooth programme, and the point lies
    // under the ground the model is meant for, so it is not taken for one. That, a feasible iterate
    // cut off by the iteration limit, or any other stop short, is a path, not the optimum's range;
    // the minimiser's own reason is kept, and a settled stop, which has none, says it ended early.
    r.convergence = optimisation::rejudged(history, 1e-5, false);
    r.stopped = sol.stopped;
    if (r.stopped && r.convergence.state() != ConvergenceState::diverged)
        r.convergence.mark_not_converged(vizizi::STOPPED_REASON);
    else if (r.convergence.converged() && !(residual <= FIRST_ORDER_TOLERANCE)) {
        const std::string& short_stop = history.reason();
        r.convergence.mark_not_converged(short_stop.empty() ? "最適化が途中で終了しました" : short_stop);
    }
    const vizizi::Vector terminal = tr.inequality(sol.x);
    if (!(terminal.allFinite() && terminal.minCoeff() >= -1e-6))
        r.convergence.mark_not_converged("終端の速度・経路角が論文の範囲を外れています");
    r.ground_touch_x = optimisation::mid_flight_ground_touch(r.x, r.h);
    r.iterations = iterations;
    r.max_defect = sol.max_defect;
    r.ld_max = th.ld_max;
    r.cl_star = th.cl_opt;
    r.h0 = H0_M;
    r.aspect_ratio = aspect_ratio;
    r.aircraft_label = "論文機体 AR=" + format_g(aspect_ratio);
    optimisation::PaperExtras extras{PAPER_CITATION, th.v_opt, initial_speed, ground_effect, std::nullopt,
                                     std::nullopt};
    if (published != table.end()) {
        extras.paper_range = published->second;
        extras.paper_error = r.range - published->second;
    }
    r.paper = extras;
    return r;
}

}  // namespace halvane::scgra3
