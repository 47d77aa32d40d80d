#include "optimisation/vizizi_nlp.h"

#include <nlopt.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/log.h"

namespace halvane::vizizi {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

int collocation_count(const std::string& kind) { return kind == "gl4" ? 2 : (kind == "gl5" ? 3 : 1); }
bool has_centre(const std::string& kind) { return kind == "gl4" || kind == "gl5"; }

Array rows(const Array& a, Eigen::Index first, Eigen::Index count) { return a.middleRows(first, count); }

Vector flatten(const Array& a) {
    Vector out(a.size());
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) out[k++] = a(i, j);
    return out;
}

Array shaped(const Vector& z, const Slice& s, Eigen::Index cols) {
    const Eigen::Index rows_count = (s.end - s.start) / std::max<Eigen::Index>(cols, 1);
    Array out(rows_count, cols);
    for (Eigen::Index i = 0; i < rows_count; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) out(i, j) = z[s.start + i * cols + j];
    return out;
}

}  // namespace

Transcription::Transcription(const OCP& ocp_, int n_seg_, std::string kind_, bool modified_)
    : ocp(ocp_), n_seg(n_seg_), kind(std::move(kind_)), modified(modified_) {
    if (std::find(TRANSCRIPTIONS.begin(), TRANSCRIPTIONS.end(), kind) == TRANSCRIPTIONS.end())
        throw InvalidValue("kind must be one of ('dcnlp', 'simpson', 'gl4', 'gl5')");
    const Eigen::Index N = n_seg, nx = ocp.n_state, nu = ocp.n_control;
    times = Column(N + 1);
    for (Eigen::Index i = 0; i <= N; ++i)
        times[i] = i == N ? ocp.tf : ocp.t0 + (ocp.tf - ocp.t0) * static_cast<double>(i) / static_cast<double>(N);
    Eigen::Index at = 0;
    const auto add = [&](const char* name, std::vector<Eigen::Index> shape) {
        Eigen::Index size = 1;
        for (auto s : shape) size *= s;
        _slices[name] = Slice{at, at + size, std::move(shape)};
        at += size;
    };
    add("X", {N + 1, nx});
    if (has_centre(kind)) add("XC", {N, nx});
    add("U", {N + 1, nu});
    if (!modified) add("UC", {N, k(), nu});
    if (ocp.free_tf) add("TF", {1});
    n_var = at;
}

int Transcription::k() const { return collocation_count(kind); }

int n_nlp_variables(const Transcription& t) { return static_cast<int>(t.n_var); }

double Transcription::tf_of(const Vector& z) const {
    if (!has("TF")) return ocp.tf;
    return z[_slices.at("TF").start];
}

Column Transcription::times_of(const Vector& z) const {
    if (!has("TF")) return times;
    const double tf = tf_of(z);
    Column t(n_seg + 1);
    for (int i = 0; i <= n_seg; ++i)
        t[i] = i == n_seg ? tf : ocp.t0 + (tf - ocp.t0) * static_cast<double>(i) / static_cast<double>(n_seg);
    return t;
}

Pieces Transcription::unpack(const Vector& z) const {
    if (z.size() < n_var) throw InvalidValue("NLP vector too short");
    Pieces p;
    p.X = shaped(z, _slices.at("X"), ocp.n_state);
    if (has("XC")) p.XC = shaped(z, _slices.at("XC"), ocp.n_state);
    p.U = shaped(z, _slices.at("U"), ocp.n_control);
    if (has("UC")) p.UC = shaped(z, _slices.at("UC"), static_cast<Eigen::Index>(k()) * ocp.n_control);
    if (has("TF")) p.TF = z[_slices.at("TF").start];
    return p;
}

Vector Transcription::final_state(const Vector& z) const {
    if (z.size() < n_var) throw InvalidValue("NLP vector too short");
    return z.segment(_slices.at("X").start + static_cast<Eigen::Index>(n_seg) * ocp.n_state, ocp.n_state);
}

Vector Transcription::pack(const Pieces& pieces) const {
    Vector z = Vector::Zero(n_var);
    const auto put = [&](const char* name, const Array& value, bool given) {
        if (!has(name)) return;
        if (!given) throw InvalidValue(std::string("missing piece '") + name + "'");
        const Slice& s = _slices.at(name);
        const Eigen::Index size = s.end - s.start;
        if (value.size() == 1) {
            z.segment(s.start, size).setConstant(value(0, 0));
            return;
        }
        if (value.size() != size) throw InvalidValue(std::string("piece '") + name + "' has the wrong number of values");
        z.segment(s.start, size) = flatten(value);
    };
    put("X", pieces.X, pieces.X.size() > 0);
    put("XC", pieces.XC, pieces.XC.size() > 0);
    put("U", pieces.U, pieces.U.size() > 0);
    put("UC", pieces.UC, pieces.UC.size() > 0);
    put("TF", pieces.TF ? Array::Constant(1, 1, *pieces.TF) : Array(), pieces.TF.has_value());
    return z;
}

Array Transcription::collocation_times(const std::optional<Column>& given) const {
    const Column t = given ? *given : times;
    const Eigen::Index N = t.size() - 1;
    const Column h = t.tail(N) - t.head(N);
    const Column mid = t.head(N) + 0.5 * h;
    std::vector<double> s;
    if (kind == "gl4")
        s = {-1.0 / SQRT5, 1.0 / SQRT5};
    else if (kind == "gl5")
        s = {-std::sqrt(0.42857142857142855), 0.0, std::sqrt(0.42857142857142855)};
    else
        s = {0.0};
    Array out(N, static_cast<Eigen::Index>(s.size()));
    for (size_t c = 0; c < s.size(); ++c) out.col(static_cast<Eigen::Index>(c)) = mid + 0.5 * h * s[c];
    return out;
}

Array Transcription::_collocation_controls(const Array& U, const Array* UC) const {
    if (UC) return *UC;
    const Eigen::Index N = U.rows() - 1, nu = U.cols();
    const Array ua = rows(U, 0, N), ub = rows(U, 1, N);
    std::vector<Array> points;
    if (kind == "gl4") {
        auto [u1, u2] = control_gl4(ua, ub);
        points = {u1, u2};
    } else if (kind == "gl5") {
        auto [u1, uc, u3] = control_gl5(ua, ub);
        points = {u1, uc, u3};
    } else {
        points = {control_simpson(ua, ub)};
    }
    Array out(N, static_cast<Eigen::Index>(points.size()) * nu);
    for (size_t c = 0; c < points.size(); ++c) out.middleCols(static_cast<Eigen::Index>(c) * nu, nu) = points[c];
    return out;
}

Vector Transcription::defects(const Vector& z) const {
    const Pieces p = unpack(z);
    const Eigen::Index N = n_seg, nu = ocp.n_control;
    const Column t = times_of(z);
    const Column dt = t.tail(N) - t.head(N);
    const Array F = ocp.dynamics(t, p.X, p.U);
    const Array xa = rows(p.X, 0, N), xb = rows(p.X, 1, N), fa = rows(F, 0, N), fb = rows(F, 1, N);
    const Array tc = collocation_times(t);
    const Array uc = _collocation_controls(p.U, has("UC") ? &p.UC : nullptr);
    const auto u_point = [&](int c) -> Array { return uc.middleCols(c * nu, nu); };
    if (kind == "dcnlp" || kind == "simpson") {
        const Array xc = dcnlp_center_state(xa, xb, fa, fb, dt);
        const Array fc = ocp.dynamics(tc.col(0), xc, u_point(0));
        return flatten(kind == "dcnlp" ? dcnlp_defect(xa, xb, fa, fb, fc, dt) : simpson_defect(xa, xb, fa, fc, fb, dt));
    }
    Vector out(2 * N * ocp.n_state);
    if (kind == "gl4") {
        const auto [x1, x2] = gl4_interior_states(xa, p.XC, xb, fa, fb, dt);
        const Array f1 = ocp.dynamics(tc.col(0), x1, u_point(0)), f2 = ocp.dynamics(tc.col(1), x2, u_point(1));
        const auto [d1, d2] = gl4_defects(xa, p.XC, xb, fa, f1, f2, fb, dt);
        out << flatten(d1), flatten(d2);
        return out;
    }
    const Column mid = t.head(N) + 0.5 * dt;
    const Array fc = ocp.dynamics(mid, p.XC, u_point(1));
    const auto [x1, x3] = gl5_interior_states(xa, p.XC, xb, fa, fc, fb, dt);
    const Array f1 = ocp.dynamics(tc.col(0), x1, u_point(0)), f3 = ocp.dynamics(tc.col(2), x3, u_point(2));
    const auto [d1, d3] = gl5_defects(xa, p.XC, xb, fa, f1, fc, f3, fb, dt);
    out << flatten(d1), flatten(d3);
    return out;
}

Vector Transcription::boundary(const Vector& z) const {
    const Pieces p = unpack(z);
    std::vector<double> r;
    const auto block = [&](const std::optional<Vector>& target, Eigen::Index node) {
        if (!target) return;
        for (Eigen::Index j = 0; j < target->size(); ++j)
            if (!std::isnan((*target)[j])) r.push_back(p.X(node, j) - (*target)[j]);
    };
    block(ocp.x0, 0);
    block(ocp.xf, n_seg);
    return Eigen::Map<Vector>(r.data(), static_cast<Eigen::Index>(r.size()));
}

std::vector<std::pair<double, double>> Transcription::variable_bounds() const {
    std::vector<std::pair<double, double>> b(static_cast<size_t>(n_var), {-INF, INF});
    const auto apply = [&](const std::optional<std::pair<Vector, Vector>>& bounds, const char* name, Eigen::Index width) {
        if (!bounds || !has(name)) return;
        const Slice& s = _slices.at(name);
        for (const Vector* side : {&bounds->first, &bounds->second})
            if (side->size() != 1 && side->size() != width) throw InvalidValue("bounds of the wrong length");
        for (Eigen::Index pos = s.start; pos < s.end; ++pos) {
            const Eigen::Index j = (pos - s.start) % width;
            const auto pick = [&](const Vector& side) { return side.size() == 1 ? side[0] : side[j]; };
            b[static_cast<size_t>(pos)] = {pick(bounds->first), pick(bounds->second)};
        }
    };
    apply(ocp.x_bounds, "X", ocp.n_state);
    apply(ocp.x_bounds, "XC", ocp.n_state);
    apply(ocp.u_bounds, "U", ocp.n_control);
    apply(ocp.u_bounds, "UC", ocp.n_control);
    if (has("TF")) b.back() = ocp.tf_bounds;
    return b;
}

Vector Transcription::equality(const Vector& z) const {
    const Vector d = defects(z), r = boundary(z);
    Vector out(d.size() + r.size());
    out << d, r;
    return out;
}

Vector Transcription::inequality(const Vector& z) const {
    if (!ocp.path) return Vector();
    const Pieces p = unpack(z);
    const Column t = times_of(z);
    const Vector nodes = flatten(ocp.path(t, p.X, p.U));
    if (!has("XC")) return nodes;
    const Eigen::Index N = n_seg, nu = ocp.n_control;
    const Column dt = t.tail(N) - t.head(N);
    const Array uc = _collocation_controls(p.U, has("UC") ? &p.UC : nullptr);
    const Vector centres = flatten(ocp.path(t.head(N) + 0.5 * dt, p.XC, uc.middleCols((k() / 2) * nu, nu)));
    Vector out(nodes.size() + centres.size());
    out << nodes, centres;
    return out;
}

double Transcription::objective(const Vector& z) const {
    if (!ocp.mayer && !ocp.mayer_with_time) return 0.0;
    const Vector x_final = final_state(z);
    return ocp.mayer_with_time ? ocp.mayer_with_time(x_final, tf_of(z)) : ocp.mayer(x_final);
}

std::vector<std::vector<Eigen::Index>> Transcription::equality_column_groups() const {
    std::vector<std::vector<Eigen::Index>> groups;
    const auto nodes = [&](const char* name, Eigen::Index width) {
        const Slice& s = _slices.at(name);
        for (Eigen::Index parity = 0; parity < 2; ++parity)
            for (Eigen::Index j = 0; j < width; ++j) {
                std::vector<Eigen::Index> g;
                for (Eigen::Index node = parity; node <= n_seg; node += 2) g.push_back(s.start + node * width + j);
                groups.push_back(std::move(g));
            }
    };
    const auto segments = [&](const char* name, Eigen::Index width) {
        if (!has(name)) return;
        const Slice& s = _slices.at(name);
        for (Eigen::Index j = 0; j < width; ++j) {
            std::vector<Eigen::Index> g;
            for (Eigen::Index seg = 0; seg < n_seg; ++seg) g.push_back(s.start + seg * width + j);
            groups.push_back(std::move(g));
        }
    };
    nodes("X", ocp.n_state);
    segments("XC", ocp.n_state);
    nodes("U", ocp.n_control);
    segments("UC", static_cast<Eigen::Index>(k()) * ocp.n_control);
    if (has("TF")) groups.push_back({_slices.at("TF").start});
    return groups;
}

namespace {

// The node or segment a column of z belongs to; -1 for the final time.
struct ColumnPlace {
    bool node = false;
    Eigen::Index index = -1;
};

}  // namespace

Eigen::Index Transcription::equality_owner(Eigen::Index row, const std::vector<Eigen::Index>& group) const {
    const Eigen::Index nx = ocp.n_state;
    const Eigen::Index n_def = static_cast<Eigen::Index>(has_centre(kind) ? 2 : 1) * n_seg * nx;
    const auto place = [&](Eigen::Index col) -> ColumnPlace {
        for (const auto& [name, s] : _slices) {
            if (col < s.start || col >= s.end) continue;
            if (name == "TF") return {false, -1};
            const Eigen::Index width = (s.end - s.start) / s.shape[0];
            return {name == "X" || name == "U", (col - s.start) / width};
        }
        return {false, -2};
    };
    if (row < n_def) {
        const Eigen::Index seg = (row % (n_seg * nx)) / nx;
        for (Eigen::Index col : group) {
            const ColumnPlace p = place(col);
            if (p.index == -1 || (p.node && (p.index == seg || p.index == seg + 1)) || (!p.node && p.index == seg))
                return col;
        }
        return -1;
    }
    // Boundary residuals: the first node's states, then the last node's.
    const Eigen::Index fixed0 = ocp.x0 ? (ocp.x0->isNaN() == false).count() : 0;
    const Eigen::Index node = row - n_def < fixed0 ? 0 : n_seg;
    for (Eigen::Index col : group) {
        const ColumnPlace p = place(col);
        if (p.node && p.index == node) return col;
    }
    return -1;
}

TranscriptionResult Transcription::solve(const Vector& z0, const std::string& method, int maxiter, double ftol,
                                         bool verbose) const {
    const auto bounds = variable_bounds();
    const size_t n = static_cast<size_t>(n_var);
    // A problem refused before the minimiser sees it: not converged, at the point x.
    const auto refusal = [&](const Vector& x, const std::string& why, const char* message) {
        TranscriptionResult refused;
        refused.convergence = ConvergenceRecord(SolverControl{maxiter, 1e-8});
        refused.convergence.mark_not_converged(why);
        refused.message = message;
        refused.x = x;
        refused.objective = objective(x);
        refused.transcription = this;
        refused.solution = unpack(x);
        const Vector d = n_seg == 0 ? Vector() : defects(x);
        refused.max_defect =
            d.size() == 0 ? 0.0 : (d.allFinite() ? d.abs().maxCoeff() : std::numeric_limits<double>::quiet_NaN());
        return refused;
    };
    // A variable whose lower bound lies above its upper one (or is NaN) admits no value: there
    // is nothing to minimise, and the start could not even be clamped into its box.
    if (std::any_of(bounds.begin(), bounds.end(), [](const auto& b) { return !(b.first <= b.second); }))
        return refusal(z0, "変数の上下限が矛盾しているため解けません", "contradictory bounds");
    const auto step_of = [](double v) { return std::sqrt(std::numeric_limits<double>::epsilon()) * std::max(1.0, std::fabs(v)); };
    // A variable whose bounds are one value, or lie closer together than the step of the
    // finite differences, is no unknown the minimiser can move: it is held at its start (clamped
    // into the bounds) and the minimiser sees only the others. SLSQP fails on a box of zero width,
    // and on one far narrower than its derivative step ("more than iter SQP iterations"); a glide
    // whose C_L range is one value is then solved for its states and final time alone.
    // The minimiser sees every free variable divided by its scale, so that all are of order one
    // (speeds, angles in radians, distances in metres and the final time differ by orders of
    // magnitude, and SLSQP stops short on the unscaled problem): the width of its bounds when
    // both are finite, else its starting magnitude (at least 1).
    std::vector<double> held(n);
    std::vector<size_t> free_of;  // the problem's index of each of the minimiser's variables
    for (size_t i = 0; i < n; ++i) {
        const double lo = bounds[i].first, up = bounds[i].second;
        held[i] = std::clamp(z0[static_cast<Eigen::Index>(i)], lo, up);
        const bool pinned = std::isfinite(lo) && std::isfinite(up) && up - lo <= step_of(lo);
        if (!pinned) free_of.push_back(i);
    }
    const size_t m = free_of.size();
    std::vector<double> lower(m), upper(m), z(m), scale(m);
    for (size_t k = 0; k < m; ++k) {
        const double lo = bounds[free_of[k]].first, up = bounds[free_of[k]].second, start = held[free_of[k]];
        scale[k] = std::isfinite(lo) && std::isfinite(up) ? up - lo : std::max(1.0, std::fabs(start));
        lower[k] = lo / scale[k];
        upper[k] = up / scale[k];
        z[k] = start / scale[k];
    }
    // The problem's variables from the minimiser's scaled ones, the held ones in their places.
    const auto as_vector = [&](const double* x) {
        Vector v = Eigen::Map<const Vector>(held.data(), static_cast<Eigen::Index>(n));
        for (size_t k = 0; k < m; ++k) v[static_cast<Eigen::Index>(free_of[k])] = x[k] * scale[k];
        return v;
    };
    // The minimiser's index of each of the problem's variables, -1 for a held one.
    std::vector<Eigen::Index> reduced(n, -1);
    for (size_t k = 0; k < m; ++k) reduced[free_of[k]] = static_cast<Eigen::Index>(k);
    std::vector<std::vector<Eigen::Index>> groups;
    for (auto g : equality_column_groups()) {
        std::erase_if(g, [&](Eigen::Index col) { return reduced[static_cast<size_t>(col)] < 0; });
        if (!g.empty()) groups.push_back(std::move(g));
    }
    // The column of each group that each equality row's difference belongs to (equality_owner),
    // found once for the solve: the Jacobian of every iteration asks it of every row.
    std::vector<std::vector<Eigen::Index>> owners;
    // The largest constraint violation at a point: NaN when any constraint is not finite.
    const auto violation = [this](const Vector& v) {
        const Vector eq = equality(v), in = inequality(v);
        if (!eq.allFinite() || !in.allFinite()) return std::numeric_limits<double>::quiet_NaN();
        double worst = eq.size() > 0 ? eq.abs().maxCoeff() : 0.0;
        if (in.size() > 0) worst = std::max(worst, -in.minCoeff());
        return worst;
    };
    TranscriptionResult result;
    result.convergence = ConvergenceRecord(SolverControl{maxiter, 1e-8});

    struct Context {
        const Transcription* self = nullptr;
        int evaluations = 0;
        int maxiter = 0;
        // The objective of the previous iteration, and whether the iterate
        // has settled: its objective changed by at most ftol and it meets
        // the constraints (NLopt's own tolerance test ignores feasibility).
        std::optional<double> previous;
        bool settled = false;
        std::vector<double> best_x;
        bool stopped = false;
        // The iterate the minimiser had accepted when the stop was heard, the start itself when
        // it was heard there, before any step.
        std::vector<double> stopped_at;
        bool stopped_at_start = false;
        nlopt::opt* opt = nullptr;
        std::function<double(const double*, double*)> objective;
        std::function<void(const double*, double*, double*)> equality;
        std::function<void(const double*, double*, double*)> inequality;
    } context;
    context.self = this;
    context.maxiter = maxiter;

    context.objective = [&](const double* x, double* grad) {
        Vector v = as_vector(x);
        const double f = objective(v);
        if (grad) {
            if (!context.stopped && stop_requested && stop_requested()) {
                // A point whose gradient is asked for is one SLSQP has accepted as its next
                // iterate; the first is the start itself, which no step has reached.
                context.stopped = true;
                context.stopped_at.assign(x, x + m);
                context.stopped_at_start = context.evaluations == 0;
                if (context.opt) context.opt->force_stop();
            }
            // An evaluation past the limit only stops the run; it is no iteration.
            const bool over = ++context.evaluations > context.maxiter;
            if (over && context.opt) context.opt->force_stop();
            else if (on_progress && !context.stopped) on_progress(context.evaluations, context.maxiter);
            const double worst = violation(v);
            if (!over) result.convergence.add(std::isfinite(f) ? worst : std::numeric_limits<double>::quiet_NaN());
            if (!std::isfinite(f) || !std::isfinite(worst)) {
                // Nothing sound follows a non-finite objective or constraint.
                if (context.opt) context.opt->force_stop();
            } else if (context.previous && std::fabs(f - *context.previous) <= ftol * std::max(std::fabs(f), 1.0)) {
                if (worst <= 1e-8) {
                    context.settled = true;
                    context.best_x.assign(x, x + m);
                    if (context.opt) context.opt->force_stop();
                }
            }
            context.previous = f;
            for (size_t k = 0; k < m; ++k) {
                const Eigen::Index i = static_cast<Eigen::Index>(free_of[k]);
                const double h = step_of(v[i]), keep = v[i];
                v[i] = keep + h;
                grad[k] = (objective(v) - f) / h * scale[k];
                v[i] = keep;
            }
        }
        return f;
    };
    context.equality = [&](const double* x, double* result, double* grad) {
        Vector v = as_vector(x);
        const Vector e0 = equality(v);
        for (Eigen::Index r = 0; r < e0.size(); ++r) result[r] = e0[r];
        if (!grad) return;
        std::fill(grad, grad + static_cast<size_t>(e0.size()) * m, 0.0);
        for (size_t gi = 0; gi < groups.size(); ++gi) {
            const auto& g = groups[gi];
            Vector w = v;
            for (Eigen::Index col : g) w[col] += step_of(v[col]);
            const Vector e1 = equality(w);
            for (Eigen::Index r = 0; r < e0.size(); ++r) {
                const double d = e1[r] - e0[r];
                if (d == 0.0) continue;
                const Eigen::Index owner = owners[gi][static_cast<size_t>(r)];
                if (owner < 0) continue;
                const size_t k = static_cast<size_t>(reduced[static_cast<size_t>(owner)]);
                grad[static_cast<size_t>(r) * m + k] = d / (w[owner] - v[owner]) * scale[k];
            }
        }
    };
    context.inequality = [&](const double* x, double* result, double* grad) {
        Vector v = as_vector(x);
        const Vector g0 = inequality(v);
        // NLopt states inequalities as c(z) ≤ 0.
        for (Eigen::Index r = 0; r < g0.size(); ++r) result[r] = -g0[r];
        if (!grad) return;
        for (size_t k = 0; k < m; ++k) {
            const Eigen::Index i = static_cast<Eigen::Index>(free_of[k]);
            const double h = step_of(v[i]), keep = v[i];
            v[i] = keep + h;
            const Vector g1 = inequality(v);
            v[i] = keep;
            for (Eigen::Index r = 0; r < g0.size(); ++r) grad[static_cast<size_t>(r) * m + k] = -(g1[r] - g0[r]) / h * scale[k];
        }
    };

    // With variables held, the equalities can outnumber the unknowns left (the states of a glide
    // whose C_L is held and whose end is given at both its height and its speed): no minimiser
    // takes such a system, and in general no point meets it.
    const Eigen::Index n_eq = equality(as_vector(z.data())).size();
    if (n_eq > static_cast<Eigen::Index>(m))
        return refusal(as_vector(z.data()),
                       "等式拘束の数が固定されていない変数の数より多いため解けません: " + std::to_string(n_eq) + " > " +
                           std::to_string(m),
                       "more equalities than free variables");
    owners.reserve(groups.size());
    for (const auto& g : groups) {
        std::vector<Eigen::Index>& of_rows = owners.emplace_back(static_cast<size_t>(n_eq));
        for (Eigen::Index r = 0; r < n_eq; ++r) of_rows[static_cast<size_t>(r)] = equality_owner(r, g);
    }

    const bool slsqp = method == "SLSQP";
    nlopt::opt opt(slsqp ? nlopt::LD_SLSQP : nlopt::AUGLAG, static_cast<unsigned>(m));
    nlopt::opt local(nlopt::LD_LBFGS, static_cast<unsigned>(m));
    if (!slsqp) {
        local.set_ftol_rel(1e-12);
        opt.set_local_optimizer(local);
    }
    context.opt = &opt;
    opt.set_lower_bounds(lower);
    opt.set_upper_bounds(upper);
    opt.set_min_objective(
        [](unsigned, const double* x, double* grad, void* data) {
            return static_cast<Context*>(data)->objective(x, grad);
        },
        &context);
    if (n_eq > 0)
        opt.add_equality_mconstraint(
            [](unsigned, double* result, unsigned, const double* x, double* grad, void* data) {
                static_cast<Context*>(data)->equality(x, result, grad);
            },
            &context, std::vector<double>(static_cast<size_t>(n_eq), 1e-10));
    const bool has_path = static_cast<bool>(ocp.path);
    Eigen::Index n_in = 0;
    if (has_path) {
        n_in = inequality(as_vector(z.data())).size();
        if (n_in > 0)
            opt.add_inequality_mconstraint(
                [](unsigned, double* result, unsigned, const double* x, double* grad, void* data) {
                    static_cast<Context*>(data)->inequality(x, result, grad);
                },
                &context, std::vector<double>(static_cast<size_t>(n_in), 1e-10));
    }
    // Rows that keep SLSQP's stacked inequalities off a spacing that its subproblem walks slowly
    // (slsqp_spacer_rows): each is 1 ≥ 0 with no derivative, met everywhere and never binding.
    const int spacers = slsqp && _spacer_rows ? slsqp_spacer_rows(n_in, static_cast<Eigen::Index>(m)) : 0;
    if (spacers > 0)
        opt.add_inequality_mconstraint(
            [](unsigned rows, double* result, unsigned cols, const double*, double* grad, void*) {
                std::fill(result, result + rows, -1.0);
                if (grad) std::fill(grad, grad + static_cast<size_t>(rows) * cols, 0.0);
            },
            nullptr, std::vector<double>(static_cast<size_t>(spacers), 1e-10));
    // The objective tolerance is tested above together with feasibility.
    (void)ftol;
    opt.set_maxeval(std::max(1, 20 * maxiter));

    double f = 0.0;
    nlopt::result code = nlopt::FAILURE;
    try {
        code = opt.optimize(z, f);
        result.message = "converged";
    } catch (const nlopt::forced_stop&) {
        result.message = context.settled ? "converged" : "iteration limit";
        code = context.settled ? nlopt::FTOL_REACHED : nlopt::FORCED_STOP;
    } catch (const nlopt::roundoff_limited&) {
        result.message = "roundoff limited";
        code = nlopt::ROUNDOFF_LIMITED;
    } catch (const std::runtime_error& e) {
        // NLopt's own failures; the problem's errors are Halvane errors and pass.
        if (dynamic_cast<const Error*>(&e)) throw;
        result.message = e.what();
        code = nlopt::FAILURE;
    } catch (const std::invalid_argument& e) {
        result.message = e.what();
        code = nlopt::INVALID_ARGS;
    }
    // The caller's stop ends the solve at the iterate it stopped at, marked so: before the first
    // accepted step that is the start, iteration 0, as a later stop keeps its step's point.
    if (context.stopped) {
        z = context.stopped_at;
        result.message = "stopped";
        result.stopped = true;
    } else if (context.settled && context.best_x.size() == z.size())
        z = context.best_x;
    if (verbose) log_message(LogLevel::info, "vizizi", "SLSQP: " + result.message + " (" + std::to_string(static_cast<int>(code)) + ")");
    result.x = as_vector(z.data());
    result.objective = objective(result.x);
    result.nit = context.stopped_at_start ? 0 : std::min(context.evaluations, maxiter);
    const double worst = violation(result.x);
    result.convergence.close_with(std::isfinite(result.objective) ? worst : std::numeric_limits<double>::quiet_NaN());
    const bool converged = !result.stopped && (code == nlopt::SUCCESS || code == nlopt::FTOL_REACHED ||
                                               code == nlopt::XTOL_REACHED || code == nlopt::STOPVAL_REACHED);
    // The caller's stop is no end of the minimiser's own: nothing for a caller's test to judge.
    result.stopped_short = !converged && !result.stopped;
    if (result.convergence.state() == ConvergenceState::diverged)
        result.convergence.mark_diverged("目的関数または拘束条件が有限値ではありません");
    else if (result.stopped)
        result.convergence.mark_not_converged(STOPPED_REASON);
    else if (!converged) {
        const bool own_words = code == nlopt::FAILURE || code == nlopt::INVALID_ARGS;
        result.convergence.mark_not_converged(nlopt_stop_reason(static_cast<int>(code), own_words ? result.message : std::string()));
    }
    result.success = result.convergence.converged();
    result.transcription = this;
    result.solution = unpack(result.x);
    const Vector d = n_seg == 0 ? Vector() : defects(result.x);
    result.max_defect = d.size() == 0 ? 0.0 : (d.allFinite() ? d.abs().maxCoeff() : std::numeric_limits<double>::quiet_NaN());
    return result;
}

int slsqp_spacer_rows(Eigen::Index inequalities, Eigen::Index variables) {
    return (inequalities + 2 * variables) % 128 == 0 ? 1 : 0;
}

std::string nlopt_stop_reason(int code, const std::string& detail) {
    const char* words = nullptr;
    switch (code) {
        case nlopt::SUCCESS:
        case nlopt::STOPVAL_REACHED:
        case nlopt::FTOL_REACHED:
        case nlopt::XTOL_REACHED: return {};
        // The evaluation budget is the collocation's iteration limit; forced stops other than a
        // settled answer or a cancel come from that limit too.
        case nlopt::MAXEVAL_REACHED:
        case nlopt::FORCED_STOP: words = "反復上限に達しました"; break;
        case nlopt::MAXTIME_REACHED: words = "時間の上限に達したため収束前に停止しました"; break;
        case nlopt::ROUNDOFF_LIMITED: words = "丸め誤差のため停止しました"; break;
        case nlopt::INVALID_ARGS: words = "最適化の設定が不正なため解けませんでした"; break;
        case nlopt::OUT_OF_MEMORY: words = "メモリが足りないため最適化できませんでした"; break;
        default: words = "最適化が収束前に失敗しました"; break;
    }
    std::string reason = words;
    if (!detail.empty()) reason += " (NLopt: " + detail + ")";
    return reason;
}

}  // namespace halvane::vizizi
