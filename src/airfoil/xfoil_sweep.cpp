// The polar sweep on a started session, and the one-shot runner.
#include <cmath>
#include <exception>

#include "airfoil/xfoil_session.h"
#include "common/number_text.h"

namespace halvane::xfoil {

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

    std::exception_ptr failure;
    try {
        for (int i = 0; i < n; ++i) {
            if (cancelled()) break;
            const double v = values[static_cast<size_t>(i)];
            note(i, n, word + " = " + format_g(v) + " を計算中… (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")");
            const bool added = session.solve_point(cfg.mode, v, cfg.viscous ? cfg.retries : 0).first;
            OperPoint point(v);
            point.converged = added;
            if (added && cfg.want_cp) point.cp = session.dump_cp();
            if (added && cfg.want_bl && cfg.viscous) point.bl = session.dump_bl();
            result.points.push_back(std::move(point));
        }
    } catch (const XfoilError&) {
        if (!cancelled()) failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        session.polar_end();
    } catch (const XfoilError&) {
    }
    if (failure) std::rethrow_exception(failure);

    note(n, n, "結果を読み込んでいます…");
    PolarFile polar = session.read_polar_file(polar_name);
    result.columns = std::move(polar.columns);
    result.polar = std::move(polar.table);
    result.info = std::move(polar.info);
    detail::attach_polar_rows(result, cfg);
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
    result.log = session.log();
    return result;
}

}  // namespace halvane::xfoil
