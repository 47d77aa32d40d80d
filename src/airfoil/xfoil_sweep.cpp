// The polar sweep on a started session, and the one-shot runner.
#include <algorithm>
#include <cmath>
#include <exception>

#include "airfoil/xfoil_session.h"
#include "common/number_text.h"

namespace halvane::xfoil {

namespace {

// Stalls and deaths in a row that end a leg: the first two get a new child
// each, the third ends it. Past the stall XFOIL mostly diverges at every
// further angle, but a third child started fresh still solves some of them
// (whole negative-stall tails of real sections at Re 3e5), at the cost of at
// most one more child per leg.
constexpr int LEG_FAILURES = 3;

}  // namespace

namespace detail {

void attach_polar_rows(RunResult& result, const RunConfig& cfg) {
    // The row of each point is checked by the requested value where the polar
    // shows it: alpha as printed (3 decimals) in "alpha" mode, the specified
    // lift coefficient in "cl" mode. In "cli" mode the polar holds the viscous
    // CL, so only the solve order pairs rows and points.
    std::optional<Eigen::Index> key;
    double tolerance = 0.0;
    const std::string key_name = cfg.mode == "alpha" ? "alpha" : cfg.mode == "cl" ? "CL" : "";
    if (!key_name.empty()) {
        for (size_t j = 0; j < result.columns.size(); ++j) {
            if (result.columns[j] == key_name) {
                key = static_cast<Eigen::Index>(j);
                break;
            }
        }
        tolerance = cfg.mode == "alpha" ? 1e-3 : 5e-3;
    }
    const Eigen::Index rows = result.polar.rows();
    const bool keyed = key && *key < result.polar.cols();
    Eigen::Index next = 0;
    for (auto& p : result.points) {
        if (!p.converged) continue;
        std::optional<Eigen::Index> row;
        if (keyed) {
            for (Eigen::Index r = next; r < rows; ++r) {
                if (std::fabs(result.polar(r, *key) - p.request) <= tolerance) {
                    row = r;
                    break;
                }
            }
        } else if (key_name.empty() && next < rows) {
            row = next;
        }
        if (!row) {
            p.converged = false;
            p.values.clear();
            p.cp.reset();
            p.bl.reset();
            continue;
        }
        p.values.clear();
        for (size_t j = 0; j < result.columns.size() && static_cast<Eigen::Index>(j) < result.polar.cols(); ++j) {
            p.values.insert_or_assign(result.columns[j], result.polar(*row, static_cast<Eigen::Index>(j)));
        }
        next = *row + 1;
    }
}

std::vector<size_t> solve_order(const std::vector<double>& values) {
    size_t pivot = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        if (std::fabs(values[i]) < std::fabs(values[pivot])) pivot = i;
    }
    std::vector<size_t> order;
    order.reserve(values.size());
    for (size_t i = pivot; i < values.size(); ++i) order.push_back(i);
    for (size_t i = pivot; i-- > 0;) order.push_back(i);
    return order;
}

}  // namespace detail

RunResult run_sweep(XfoilSession& session, const RunConfig& cfg, const ProgressFn& progress,
                    const CancelFn& is_cancelled) {
    auto note = [&progress](int i, int n, const std::string& message) {
        if (progress) progress(i, n, message);
    };
    auto cancelled = [&is_cancelled] { return is_cancelled && is_cancelled(); };

    RunResult result(cfg.label(), cfg);
    auto [name, geometry] = session.read_geometry();
    result.airfoil_name = name;
    result.geometry = std::move(geometry);
    note(0, 1, "流れ条件を設定しています…");
    session.setup_flow(cfg.viscous, cfg.reynolds, cfg.mach, cfg.ncrit, cfg.xtr_top, cfg.xtr_bot, cfg.iter_limit,
                       cfg.flow_type, cfg.vaccel);
    const std::string polar_name = session.temp_name("polar", "txt");
    session.polar_begin(polar_name);
    const std::vector<double> values = cfg.sweep_values();
    const int n = static_cast<int>(values.size());
    const std::string word = detail::oper_command(cfg.mode);
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (cfg.viscous) order = detail::solve_order(values);

    // Points in solve order (the polar's row order) with their sweep index;
    // the polar files in the order the children wrote them.
    std::vector<std::pair<size_t, OperPoint>> solved;
    std::vector<std::string> polar_names = {polar_name};
    std::exception_ptr failure;
    try {
        bool fresh = true;          // the next point has no earlier solution to start from
        bool restart_next = false;  // the next point should not start from the last solution
        bool child_ended = false;   // a stall or a death ended the child: the next point needs a new one
        bool leg_ended = false;     // the rest of this leg is not solved
        bool untried_child = false;  // a new child has not yet answered a point
        int stalls = 0;             // stalls and deaths on this leg since its last converged point
        bool answered = false;      // some child answered a point of this sweep
        bool stalled = false;       // some child stalled or timed out on a point
        std::string death;          // why the last child that died on a point died
        for (size_t k = 0; k < order.size(); ++k) {
            if (cancelled()) break;
            const size_t i = order[k];
            const double v = values[i];
            // The second leg of the sweep starts again from the value nearest
            // zero, not from the far end of the first leg.
            if (k > 0 && i + 1 == order.front()) {
                restart_next = true;
                leg_ended = false;
                stalls = 0;
            }
            // Kept, unconverged: the record shows the values the sweep asked
            // for and did not solve, not a shorter sweep that looks complete.
            if (leg_ended) {
                solved.emplace_back(i, OperPoint(v));
                continue;
            }
            // A child that died while it waited for this point (killed
            // between points, or gone with its display) never saw it: a new
            // child solves it, as one does after a stall. Only a death seen
            // once the point's lines are on their way counts against it.
            if (!child_ended && !session.alive()) child_ended = true;
            if (child_ended) {
                session.restart();
                session.setup_flow(cfg.viscous, cfg.reynolds, cfg.mach, cfg.ncrit, cfg.xtr_top, cfg.xtr_bot,
                                   cfg.iter_limit, cfg.flow_type, cfg.vaccel);
                polar_names.push_back(session.temp_name("polar", "txt"));
                session.polar_begin(polar_names.back());
                fresh = true;
                child_ended = false;
                untried_child = true;
            }
            const bool fresh_layer = cfg.viscous && restart_next && !fresh;
            const bool from_fresh = fresh || restart_next;
            fresh = restart_next = false;
            note(static_cast<int>(k), n,
                 word + " = " + format_g(v) + " を計算中… (" + std::to_string(k + 1) + "/" + std::to_string(n) + ")");
            // Entered before it is solved: a point that ends the sweep is
            // kept as not converged.
            OperPoint& point = solved.emplace_back(i, OperPoint(v)).second;
            // Everything said to the child for this point is guarded: a child
            // that died while idle is first seen by the next line sent.
            try {
                if (fresh_layer) session.restart_boundary_layer();
                bool added = session.solve_point(cfg.mode, v, cfg.viscous ? cfg.retries : 0).first;
                // From a fresh layer again, unless it already started from one
                // (XFOIL would repeat the same iterations).
                if (!added && cfg.viscous && !from_fresh) {
                    session.restart_boundary_layer();
                    added = session.solve_point(cfg.mode, v, 0).first;
                }
                untried_child = false;
                answered = true;
                if (added) stalls = 0;
                restart_next = !added;
                // Converged once XFOIL has stored it (its polar row is
                // written): a child lost while dumping costs only the dumps.
                point.converged = added;
                if (added && cfg.want_cp) point.cp = session.dump_cp();
                if (added && cfg.want_bl && cfg.viscous) point.bl = session.dump_bl();
            } catch (const XfoilTimeout&) {
                // The child was ended on this point; the next point gets a
                // new one, until the failures in a row on this leg end it.
                if (cancelled()) throw;
                child_ended = true;
                stalled = true;
                leg_ended = ++stalls >= LEG_FAILURES;
                continue;
            } catch (const XfoilDied& e) {
                // XFOIL crashed on this point: it is left unconverged and the
                // next point gets a new child, as after a stall. A new child
                // that dies on its first point ends this leg (XFOIL dies past
                // here, and is not started without end); the other leg is
                // still run from the value nearest zero.
                if (cancelled()) throw;
                child_ended = true;
                leg_ended = ++stalls >= LEG_FAILURES || untried_child;
                death = e.what();
                continue;
            }
        }
        // No child answered a point, and one died: this XFOIL dies on the
        // airfoil whatever it is asked, and the sweep failed for the reason
        // the last death gave. No child answered and none died: every point
        // tried stalled, which is said as plainly.
        if (!answered && !cancelled()) {
            if (!death.empty()) {
                result.failure = death;
            } else if (stalled) {
                result.failure = EVERY_POINT_STALLED;
            }
        }
    } catch (const XfoilError& e) {
        if (!cancelled()) result.failure = e.what();
    } catch (...) {
        failure = std::current_exception();
    }
    if (session.alive()) {
        try {
            session.polar_end();
        } catch (const XfoilError&) {
        }
    }
    if (failure) std::rethrow_exception(failure);

    // XFOIL writes each stored point to the polar file at once, so the file
    // holds every converged point even when the child was ended mid-sweep.
    note(n, n, "結果を読み込んでいます…");
    PolarFile polar = session.read_polar_file(polar_names.front());
    for (size_t f = 1; f < polar_names.size(); ++f) {
        const PolarFile more = session.read_polar_file(polar_names[f]);
        if (more.columns != polar.columns || more.table.rows() == 0) continue;
        Table joined(polar.table.rows() + more.table.rows(), polar.table.cols());
        joined << polar.table, more.table;
        polar.table = std::move(joined);
    }
    result.columns = std::move(polar.columns);
    result.polar = std::move(polar.table);
    result.info = std::move(polar.info);
    for (auto& entry : solved) result.points.push_back(std::move(entry.second));
    detail::attach_polar_rows(result, cfg);
    std::vector<size_t> by_sweep(solved.size());
    for (size_t k = 0; k < by_sweep.size(); ++k) by_sweep[k] = k;
    std::sort(by_sweep.begin(), by_sweep.end(),
              [&solved](size_t a, size_t b) { return solved[a].first < solved[b].first; });
    std::vector<OperPoint> sweep_points;
    sweep_points.reserve(by_sweep.size());
    for (size_t k : by_sweep) sweep_points.push_back(std::move(result.points[k]));
    result.points = std::move(sweep_points);
    if (cancelled()) {
        result.aborted = true;
        result.label += " (中断)";
    }
    return result;
}

RunResult XfoilRunner::run(const RunConfig& cfg, const ProgressFn& progress, const EchoFn& echo,
                           const CancelFn& is_cancelled) const {
    // The session's destructor disposes of it on every way out.
    XfoilSession session(exe_path, workdir, echo, options);
    session.start();
    if (cfg.source == "naca") {
        session.load_naca(cfg.naca);
    } else {
        session.load_file(cfg.dat_path);
    }
    if (cfg.repanel) session.repanel({.npan = cfg.n_panel});
    RunResult result = run_sweep(session, cfg, progress, is_cancelled);
    result.log = session.record_log();
    return result;
}

}  // namespace halvane::xfoil
