#include "optimisation/vizizi_glide.h"

#include <boost/math/tools/minima.hpp>
#include <boost/numeric/odeint.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "optimisation/field_checks.h"
#include "optimisation/ode_events.h"
#include "optimisation/optimization_result.h"

namespace halvane::vizizi {

namespace odeint = boost::numeric::odeint;
using State = std::array<double, 4>;

// ---- Reference glider ------------------------------------------------------------------------

double drag_coefficient(double cl, double cd0, double k) { return cd0 + k * cl * cl; }
double lift(double cl, double v, double rho, double s) { return 0.5 * rho * s * v * v * cl; }

double cl0_thermal(double v0, double gamma0) {
    if (v0 == 0.0) throw InvalidValue("division by zero");
    return 2.0 * WEIGHT * std::cos(gamma0) / (RHO * WING_AREA * v0 * v0);
}

std::vector<std::pair<std::string, std::pair<double, double>>> report() {
    return {
        {"K (B.6-B.7)", {K_EXACT, K_PAPER}},
        {"C_D0 (B.10-B.11)", {CD0_EXACT, CD0_PAPER}},
        {"gamma(0) [rad] (B.14)", {GAMMA0_TTT, -0.0303}},
        {"C_L(0) (B.16)", {cl0_thermal(), CL0_TTT_PAPER}},
        {"(L/D)_max = 1/(2 sqrt(K C_D0))", {1.0 / (2.0 * std::sqrt(K_PAPER * CD0_PAPER)), LD_BEST}},
        {"(L/D)_minsink = sqrt(3/(16 K C_D0)) (B.8)", {std::sqrt(3.0 / (16.0 * K_PAPER * CD0_PAPER)), LD_MIN_SINK}},
    };
}

// ---- Glide model ---------------------------------------------------------------------------------

double GlideModel::wind(double h) const { return wind_x + wind_shear * std::min(std::max(h, 0.0), h_shear_top); }

double GlideModel::shear(double h) const { return (h >= 0.0 && h < h_shear_top) ? wind_shear : 0.0; }

Eigen::Array4d GlideModel::derivative(const Eigen::Array4d& y, double cl) const {
    const double V = std::max(y[0], 1e-6), gamma = y[1], h = y[3];
    const double q = 0.5 * rho * s * V * V;
    const double L = q * cl, D = q * drag_coefficient(cl, cd0, k), m = mass();
    const double climb = V * std::sin(gamma) + updraft;
    const double sh = shear(h);
    Eigen::Array4d d;
    d[0] = -D / m - g * std::sin(gamma) - sh * climb * std::cos(gamma);
    d[1] = (L / m - g * std::cos(gamma) + sh * climb * std::sin(gamma)) / V;
    d[2] = V * std::cos(gamma) + wind(h);
    d[3] = climb;
    return d;
}

Array GlideModel::operator()(const Column&, const Array& y, const Array& u) const {
    Array out(y.rows(), 4);
    for (Eigen::Index i = 0; i < y.rows(); ++i)
        out.row(i) = derivative(y.row(i).transpose(), u(u.rows() == 1 ? 0 : i, 0)).transpose();
    return out;
}

// ---- Speed-to-fly theory --------------------------------------------------------------------------

double glide_speed(double cl, const Aircraft& a) { return std::sqrt(2.0 * a.weight / (a.rho * a.s * std::max(cl, 1e-9))); }

double sink_rate(double cl, const Aircraft& a) {
    return glide_speed(cl, a) * drag_coefficient(cl, a.cd0, a.k) / std::max(cl, 1e-9);
}

double ground_glide_ratio(double cl, double wind_x, double updraft, const Aircraft& a) {
    const double num = glide_speed(cl, a) + wind_x, den = sink_rate(cl, a) - updraft;
    return den > 1e-9 ? num / std::max(den, 1e-9) : std::numeric_limits<double>::infinity();
}

double stall_speed(double cl_max, const Aircraft& a) { return glide_speed(cl_max, a); }

AnalyticGlide analytic_range(double h0, double wind_x, double updraft, double cl_min, double cl_max, const Aircraft& a) {
    const auto negative_ratio = [&](double cl) { return -ground_glide_ratio(cl, wind_x, updraft, a); };
    // Brent's method halves a finite interval to 1e-10 within some 60 steps; the limit keeps a
    // bound that is not a number (the search never closes on it) from looping for ever.
    std::uintmax_t max_iter = 500;
    const double cl = boost::math::tools::brent_find_minima(negative_ratio, cl_min, cl_max, 34, max_iter).first;
    const double ratio = ground_glide_ratio(cl, wind_x, updraft, a);
    const double V = glide_speed(cl, a), ws = sink_rate(cl, a);
    return {cl,
            V,
            ws,
            ratio,
            h0 * ratio,
            -std::atan2(ws - updraft, V + wind_x) * 180.0 / std::numbers::pi,
            h0 / std::max(ws - updraft, 1e-9)};
}

// ---- Glide case -----------------------------------------------------------------------------------

namespace {

// Two figures printed with as few significant digits (at least four) as tell
// them apart: at four, an updraft a few hundred-thousandths above the sink
// rate read as the same number as that sink rate.
std::pair<std::string, std::string> told_apart(double a, double b) {
    for (int digits = 4; digits < 17; ++digits) {
        std::string first = format_g(a, digits), second = format_g(b, digits);
        if (first != second) return {std::move(first), std::move(second)};
    }
    return {format_g(a, 17), format_g(b, 17)};
}

}  // namespace

void GlideCase::finish() {
    // The fields are outside input: a height, an air or an aircraft figure that is not a finite
    // number (or not positive where it divides) would run through the reference and the
    // programme as NaN.
    const auto finite = optimisation::require_finite;
    const auto positive = optimisation::require_positive;
    const auto not_negative = optimisation::require_not_negative;
    positive("h0", h0);
    finite("wind_x", wind_x);
    finite("wind_shear", wind_shear);
    finite("updraft", updraft);
    positive("wing_area", wing_area);
    positive("weight", weight);
    positive("rho", rho);
    positive("g", g);
    not_negative("cd0", cd0);
    not_negative("k", k);
    not_negative("cl_min", cl_min);
    positive("cl_max", cl_max);
    if (cl_min > cl_max)
        throw InvalidValue("cl_min " + format_g(cl_min, 6) + " が cl_max " + format_g(cl_max, 6) + " を超えています");
    positive("v_min_factor", v_min_factor);
    if (V0) positive("V0", *V0);
    if (gamma0_deg) finite("gamma0_deg", *gamma0_deg);
    if (h_max) positive("h_max", *h_max);
    model = GlideModel{};
    model.wind_x = wind_x;
    model.wind_shear = wind_shear;
    model.updraft = updraft;
    model.rho = rho;
    model.s = wing_area;
    model.weight = weight;
    model.g = g;
    model.cd0 = cd0;
    model.k = k;
    const double wx = wind_x + 0.5 * wind_shear * h0;
    ref = analytic_range(h0, wx, updraft, cl_min, cl_max, aircraft());
    // Air rising as fast as the glider sinks gives no descent to optimise:
    // an infinite glide ratio, a flight time of h0·1e9 s and an infinite
    // start trajectory. A polar without drag at its best C_L sinks not at all,
    // in still air too: that is its own fault, not the air's.
    if (!(ref.sink - updraft > 1e-9)) {
        if (!(ref.sink > 1e-9))
            throw InvalidValue("極曲線の抗力が 0 です (C_D0 = " + format_g(cd0, 4) + " / K = " + format_g(k, 4) +
                               " / C_L = " + format_g(ref.C_L, 4) + ")。沈下しないため、滑空は地面に届きません");
        const auto [rising, sinking] = told_apart(updraft, ref.sink);
        // Within 1e-9 m/s below the sink rate the air counts as rising as fast.
        if (updraft < ref.sink)
            throw InvalidValue("上昇気流 " + rising + " m/s と沈下率 " + sinking +
                               " m/s の差が 1e-09 m/s 以下のため、滑空は地面に届きません");
        throw InvalidValue("上昇気流 " + rising + " m/s が沈下率 " + sinking + " m/s 以上のため、滑空は地面に届きません");
    }
    // The model's path angle is the air's (tan γ = −D/L in a steady glide at
    // the speed-to-fly C_L); the reference's is over the ground, which wind
    // and rising air turn away from it, and would start the glide out of trim.
    const double trim_gamma = ref.C_L > 0.0 ? -std::atan(drag_coefficient(ref.C_L, cd0, k) / ref.C_L) : 0.0;
    // The trimmed speed of that glide: its lift carries W cos γ, V = √(2W cos γ/(ρS C_L)). The
    // reference's level-flight speed starts the glide out of trim by 1/√cos γ, and with the end
    // speed held at the start's the optimum must then bleed the surplus on a C_L below the best:
    // 2 % short of h·C_L/C_D on a glide of 14°.
    if (!V0) V0 = ref.V * std::sqrt(std::cos(trim_gamma));
    if (!gamma0_deg) gamma0_deg = trim_gamma * 180.0 / std::numbers::pi;
    const double v_end = terminal_speed();  // refuses an end speed that is no positive number
    // A start or an end outside the programme's bounds leaves it no feasible point: the minimiser
    // stops after a few iterations on words of its own. The reference speed lies there when the
    // polar's best glide is at almost no lift (no zero-lift drag and C_L,min 0 fly it at some
    // 10⁵ m/s).
    const auto beyond_speed = [](const char* what, double v) {
        return InvalidValue(std::string(what) + format_g(v, 4) + " m/s が速度の上限 " + format_g(MAX_AIRSPEED, 4) +
                            " m/s を超えているため、解ける経路がありません");
    };
    if (*V0 > MAX_AIRSPEED) throw beyond_speed("初速 ", *V0);
    if (v_end > MAX_AIRSPEED) throw beyond_speed("終端速度 ", v_end);  // false for "free" (NaN)
    if (h_max && h0 > *h_max)
        throw InvalidValue("初期高度 " + format_g(h0, 4) + " m が高度の上限 " + format_g(*h_max, 4) +
                           " m を超えているため、解ける経路がありません");
}

GlideCase make_case(GlideCase fields) {
    fields.finish();
    return fields;
}

double GlideCase::terminal_speed() const {
    double v;
    if (const auto* text = std::get_if<std::string>(&Vf)) {
        if (*text == "same") return *V0;
        if (*text == "free") return std::numeric_limits<double>::quiet_NaN();
        const auto parsed = parse_double(*text);
        if (!parsed) throw InvalidValue("終端速度 Vf は \"same\"、\"free\" または数値です: " + *text);
        v = *parsed;
    } else {
        v = std::get<double>(Vf);
    }
    // A NaN end speed is the problem's mark of a free end: a speed typed as "nan" (or computed
    // as one) would silently be solved as "free", and an infinite one as a residual that is
    // never a number.
    optimisation::require_positive("Vf", v);
    return v;
}

double GlideCase::v_stall() const { return glide_speed(cl_max, aircraft()); }

OCP GlideCase::to_ocp() const {
    OCP ocp;
    ocp.n_state = 4;
    ocp.n_control = 1;
    const GlideModel m = model;
    ocp.dynamics = [m](const Column& t, const Array& y, const Array& u) { return m(t, y, u); };
    ocp.t0 = 0.0;
    const double tf_guess = ref.duration;
    ocp.tf = tf_guess;
    ocp.x0 = (Vector(4) << *V0, *gamma0_deg * std::numbers::pi / 180.0, 0.0, h0).finished();
    ocp.xf = (Vector(4) << terminal_speed(), hold_gamma_f ? *gamma0_deg * std::numbers::pi / 180.0 : NAN, NAN, 0.0)
                 .finished();
    ocp.mayer = [](const Vector& s) { return -s[2]; };
    const double v_lo = std::min(v_min_factor * v_stall(), 0.99 * *V0);
    const double h_hi = h_max ? *h_max : 5.0 * h0 + 50.0;
    // The distance bound stays clear of the optimum: ±10 km clips glides
    // from a few hundred metres.
    const double x_bound = std::max(10000.0, 10.0 * ref.range);
    ocp.x_bounds = std::make_pair((Vector(4) << v_lo, -1.4, -x_bound, 0.0).finished(),
                                  (Vector(4) << MAX_AIRSPEED, 1.4, x_bound, h_hi).finished());
    ocp.u_bounds = std::make_pair(Vector::Constant(1, cl_min), Vector::Constant(1, cl_max));
    ocp.free_tf = true;
    ocp.tf_bounds = {0.2 * tf_guess, 20.0 * tf_guess};
    ocp.name = name;
    return ocp;
}

// ---- Solution driver ---------------------------------------------------------------------------------

Vector initial_guess(const Transcription& tr, const GlideCase& c) {
    const double tf = tr.ocp.tf;
    const Vector y0 = *tr.ocp.x0;
    const double gamma_a = *c.gamma0_deg * std::numbers::pi / 180.0;
    const auto trial = [&](const Column& t) {
        Array X(t.size(), 4);
        for (Eigen::Index i = 0; i < t.size(); ++i) {
            const double frac = t[i] / tf, h = y0[3] * (1.0 - frac);
            X.row(i) << y0[0], gamma_a, c.ref.glide_ratio * (y0[3] - h), h;
        }
        return X;
    };
    Pieces p;
    p.X = trial(tr.times);
    p.U = Array::Constant(tr.times.size(), 1, c.ref.C_L);
    if (tr.has("XC")) {
        const Eigen::Index N = tr.n_seg;
        p.XC = trial(tr.times.head(N) + 0.5 * (tr.times.tail(N) - tr.times.head(N)));
    }
    if (tr.has("UC")) p.UC = Array::Constant(tr.n_seg, tr.k(), c.ref.C_L);
    // The trial flies at V0 on γ0 all the way, so it sinks at −(V0 sin γ0 + w_a) and lands after
    // h0 over that, not at the nominal time of the quasi-steady theory, whose sink is level
    // flight's: from a trimmed start 1/cos^1.5 γ of it, 39 % more on a glide of 37° and 3.7 times
    // on one of 65°. A start at the nominal time is that far from flying its own path, and on the
    // C_L bound the first linearisation cannot close the defects.
    const double sink = -(y0[0] * std::sin(gamma_a) + c.updraft);
    const double landing = sink > 0.0 ? y0[3] / sink : tf;
    if (tr.has("TF"))
        p.TF = std::isfinite(landing) && landing > 0.0
                   ? std::clamp(landing, tr.ocp.tf_bounds.first, tr.ocp.tf_bounds.second)
                   : tf;
    return tr.pack(p);
}

bool smaller_defect(double defect, double kept) {
    if (std::isnan(defect)) return false;
    return std::isnan(kept) || defect < kept;
}

void judge_short_stop(TranscriptionResult& res, const Transcription& tr, const std::function<bool()>& stop) {
    if (!res.stopped_short || res.convergence.state() == ConvergenceState::diverged) return;
    if (!(res.convergence.last_residual() <= res.convergence.control().tolerance)) return;  // false for NaN
    double residual = std::numeric_limits<double>::quiet_NaN();
    try {
        residual = optimisation::first_order_residual(tr, res.x, stop);
    } catch (const Cancelled&) {
        // Stopped before the check could tell: the minimiser's last iterate, unjudged.
        res.stopped = true;
        return;
    }
    if (!(residual <= GLIDE_FIRST_ORDER_TOLERANCE)) return;
    ConvergenceRecord judged(res.convergence.control());
    for (const double violation : res.convergence.residuals()) judged.add(violation);
    res.convergence = judged;
    res.success = true;
}

GlideSolve solve(const GlideCase& c, int n_seg, const std::string& kind, bool modified, int restarts, int maxiter,
                 double tol_defect, const std::function<bool()>& stop, const std::function<void(int, int)>& progress) {
    GlideSolve out;
    out.ocp = std::make_unique<OCP>(c.to_ocp());
    out.tr = std::make_unique<Transcription>(*out.ocp, n_seg, kind, modified);
    out.tr->stop_requested = stop;
    out.tr->on_progress = progress;
    Vector z = initial_guess(*out.tr, c);
    for (int attempt = 0; attempt < restarts; ++attempt) {
        TranscriptionResult res = out.tr->solve(z, "SLSQP", maxiter, 1e-12);
        // Stopped at the start of a restart: the attempts before it are what there is. A stop at
        // the start of the first keeps that start, the initial guess, as iteration 0.
        if (res.stopped_at_start() && out.best) {
            out.best->stopped = true;
            break;
        }
        judge_short_stop(res, *out.tr, stop);
        // A stopped attempt is where the run ended: its iterate, however it compares.
        if (res.stopped) {
            out.best = std::move(res);
            break;
        }
        const bool better = !out.best || smaller_defect(res.max_defect, out.best->max_defect);
        const bool done = res.max_defect < tol_defect;
        z = res.x;
        if (better) out.best = std::move(res);
        if (done) break;
    }
    return out;
}

namespace {

Eigen::Array4d as_eigen(const State& s) { return {s[0], s[1], s[2], s[3]}; }

// Thrown by the re-integration's observer when its step budget is spent.
struct StepBudgetSpent {};

}  // namespace

Verification verify(const Column& t, const Column& cl, const GlideCase& c, const std::optional<Eigen::Array4d>& y0) {
    State y = y0 ? State{(*y0)[0], (*y0)[1], (*y0)[2], (*y0)[3]}
                 : State{*c.V0, *c.gamma0_deg * std::numbers::pi / 180.0, 0.0, c.h0};
    const auto rhs = [&](const State& s, State& d, double time) {
        const Eigen::Array4d f = c.model.derivative(as_eigen(s), interp(time, t.matrix(), cl.matrix()));
        for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = f[i];
    };
    Verification v;
    v.h_max = v.h_min = y[3];
    bool ok = true;
    long steps = 0;
    try {
        odeint::integrate_adaptive(odeint::make_controlled<odeint::runge_kutta_dopri5<State>>(1e-13, 1e-12), rhs, y,
                                   t[0], t[t.size() - 1], (t[t.size() - 1] - t[0]) / 100.0,
                                   [&](const State& s, double) {
                                       v.h_max = std::max(v.h_max, s[3]);
                                       v.h_min = std::min(v.h_min, s[3]);
                                       if (++steps > VERIFY_STEP_LIMIT) throw StepBudgetSpent{};
                                   });
    } catch (const StepBudgetSpent&) {
        ok = false;  // not flown to its end: no verdict on where it ends
    } catch (const std::exception&) {
        ok = false;  // the integrator gave up; the record describes where
    }
    v.x = y[2];
    v.h = y[3];
    v.V = y[0];
    v.gamma_deg = y[1] * 180.0 / std::numbers::pi;
    v.ok = ok && std::isfinite(y[0]);
    return v;
}

GlideSummary summarize(const TranscriptionResult& res, const Transcription& tr, const GlideCase& c) {
    const Array& X = res.solution.X;
    const Array& U = res.solution.U;
    GlideSummary s;
    s.name = c.name;
    s.t = tr.times_of(res.x);
    s.tf = s.t[s.t.size() - 1];
    s.V = X.col(0);
    s.gamma_deg = X.col(1) * (180.0 / std::numbers::pi);
    s.x = X.col(2);
    s.h = X.col(3);
    s.CL = U.col(0);
    const Eigen::Index last = X.rows() - 1;
    s.range = X(last, 2);
    s.glide_ratio = s.range / c.h0;
    s.V_mean = s.V.mean();
    s.CL_mean = s.CL.mean();
    s.CL_min = s.CL.minCoeff();
    s.CL_max = s.CL.maxCoeff();
    s.V_end = X(last, 0);
    s.gamma_end_deg = s.gamma_deg[last];
    s.energy_height_0 = c.model.energy_height(X.row(0).transpose());
    s.energy_height_f = c.model.energy_height(X.row(last).transpose());
    s.h_top = s.h.maxCoeff();
    s.max_defect = res.max_defect;
    s.success = res.success;
    s.ref = c.ref;
    s.verify = verify(s.t, s.CL, c);
    return s;
}

std::optional<std::string> unflown_path(const GlideSummary& s, int n_seg, double tolerance) {
    const Eigen::Index last = s.x.size() - 1;
    if (last < 0 || !s.verify.ok) return std::string("最適経路の C_L で運動方程式を積分できません");
    // The flown path's end against the drawn one's, and how far it sinks under the ground on the way.
    const double dx = s.verify.x - s.x[last], dh = s.verify.h - s.h[last];
    double miss = std::hypot(dx, dh);
    // A height left over (or missing) at the end is distance still to fly (or flown too far) along
    // the drawn path's last slope: on a glide of 1 in 18 half a metre of it is some nine metres of
    // range, which a miss measured as a point would take for half a metre.
    // No glide turns a height into more distance than the best glide ratio, however flat the
    // drawn path's last segment: an optimum that ends skimming the ground (a last drop of 1e-9 m
    // over 8 m) would otherwise turn a few millimetres of height into millions of metres.
    if (last > 0) {
        const double run = s.x[last] - s.x[last - 1], drop = s.h[last - 1] - s.h[last];
        if (run > 0.0 && drop > 0.0) {
            double ratio = run / drop;
            if (std::isfinite(s.ref.glide_ratio) && s.ref.glide_ratio > 0.0) ratio = std::min(ratio, s.ref.glide_ratio);
            miss = std::max(miss, std::fabs(dx + dh * ratio));
        }
    }
    const double bound = tolerance * std::max(std::fabs(s.range), 1.0);
    if (miss <= bound && s.verify.h_min >= std::min(s.h.minCoeff(), 0.0) - bound) return std::nullopt;  // false for NaN
    return "最適経路の C_L で運動方程式を積分すると終端が " + format_real(miss, 1) + " m ずれます (x " +
           format_real(s.verify.x, 1) + " m, h " + format_real(s.verify.h, 1) + " m, 最低高度 " +
           format_real(s.verify.h_min, 1) + " m): 分割数 N = " + std::to_string(n_seg) + " は経路の変化に対して粗すぎます";
}

// ---- Reference integration and examples -----------------------------------------------------------

SteadyGlide steady_glide(const GlideCase& c, std::optional<double> cl_given) {
    const double cl = cl_given ? *cl_given : c.ref.C_L;
    if (cl == 0.0) throw InvalidValue("division by zero");
    // A lift coefficient below zero (or not a number) trims no glide: the speed floor of the
    // polar's C_L would start it at some 10⁵ m/s and return a "range" of a few metres in a
    // fraction of a second. One above C_L,max is a glide the wing cannot hold.
    optimisation::require_positive("cl", cl);
    if (cl > c.cl_max)
        throw InvalidValue("C_L = " + format_g(cl, 4) + " が最大揚力係数 C_L,max = " + format_g(c.cl_max, 4) +
                           " を超えています");
    // The trim of a steady glide: tan γ = −C_D/C_L, and the lift carries W cos γ, so that
    // V = sqrt(2 W cos γ / (ρ S C_L)). At the level-flight speed the glide would start with the
    // surplus kinetic energy of the missing cos γ and fly past h·C_L/C_D.
    const double gamma = -std::atan(drag_coefficient(cl, c.cd0, c.k) / cl);
    const double V0 = glide_speed(cl, c.aircraft()) * std::sqrt(std::cos(gamma));
    State y{V0, gamma, 0.0, c.h0};
    const auto rhs = [&](const State& s, State& d, double) {
        const Eigen::Array4d f = c.model.derivative(as_eigen(s), cl);
        for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = f[i];
    };
    // Touchdown: the downward crossing of the height, located on the dense output. A glide from
    // a great height lasts longer than 1000 s (from 1000 m in still air some 1500 s): the horizon
    // covers ten times the quasi-steady flight time, so the record always ends on the ground.
    const double sink = sink_rate(cl, c.aircraft()) - c.updraft;
    const double horizon = sink > 0.0 ? std::max(1000.0, 10.0 * c.h0 / sink) : 1000.0;
    const auto end = ode::integrate_to_event(
        rhs, y, 0.0, horizon, [](double, const State& s) { return s[3]; }, ode::Crossing::Downward,
        ode::DenseSettings{.rtol = 1e-12, .atol = 1e-13, .max_step = 0.05, .first_step = 0.01});
    // Without a touchdown the distance flown so far is no range.
    if (!end.hit || !std::isfinite(end.y[2]))
        throw InvalidValue("C_L = " + format_g(cl, 4) + " の定常滑空は " + format_g(horizon, 4) +
                           " 秒以内に地面に届きませんでした");
    return {cl, end.y[2], end.t, V0, end.y[0], end.y[2] / c.h0};
}

std::vector<GlideCase> examples(double h0) {
    const auto make = [&](const char* name, const char* note, auto&& set) {
        GlideCase c;
        c.name = name;
        c.h0 = h0;
        c.note = note;
        set(c);
        return make_case(c);
    };
    return {
        make("1 無風(基準)", "解析解 h0*(L/D)max と照合", [](GlideCase&) {}),
        make("2 向かい風 3m/s", "速度を上げて対地滑空比を稼ぐ", [](GlideCase& c) { c.wind_x = -3.0; }),
        make("3 向かい風 6m/s", "さらに増速", [](GlideCase& c) { c.wind_x = -6.0; }),
        make("4 追い風 3m/s", "速度を落として滞空時間を稼ぐ", [](GlideCase& c) { c.wind_x = 3.0; }),
        make("5 追い風 6m/s", "さらに減速", [](GlideCase& c) { c.wind_x = 6.0; }),
        make("6 下降気流 -0.5m/s", "MacCready: 増速して沈下域を速く抜ける", [](GlideCase& c) { c.updraft = -0.5; }),
        make("7 上昇気流 +0.3m/s", "減速して上昇風を長く使う", [](GlideCase& c) { c.updraft = 0.3; }),
        make("8 C_L<=0.45 制限", "最良滑空 C_L*=0.594 を使えない場合", [](GlideCase& c) { c.cl_max = 0.45; }),
        make("9 終端 22m/s まで", "減速して運動エネルギも距離に変換する", [](GlideCase& c) { c.Vf = 22.0; }),
        make("10 終端速度自由", "失速速度まで使い切る (エネルギ高度が上限)", [](GlideCase& c) { c.Vf = std::string("free"); }),
    };
}

}  // namespace halvane::vizizi
