#include "airfoil/xfoil_analysis.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "airfoil/theory_result.h"
#include "airfoil/xfoil_display.h"
#include "common/data_location.h"
#include "common/field_range.h"
#include "common/number_text.h"

namespace halvane::xfoil {

namespace {

// A temporary folder of one adapter call, removed on every way out.
class CallFolder {
public:
    explicit CallFolder(const char* prefix) : path_(make_temp_folder(prefix)) {}
    ~CallFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    CallFolder(const CallFolder&) = delete;
    CallFolder& operator=(const CallFolder&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

const Json& required(const Json& settings, const char* key) {
    if (!settings.is_object() || !settings.contains(key)) throw MissingSetting(key);
    return settings.at(key);
}

std::string find_or_fail(const std::optional<std::string>& hint) {
    auto exe = find_solver(hint);
    if (!exe || exe->empty()) throw FileNotFound("propeller/xfoil.exe が見つかりません");
    return *exe;
}

// XFOIL's own reader needs at least 10 points; say so before a child starts.
void check_point_count(const Eigen::MatrixX2d& coordinates) {
    if (coordinates.rows() < 10) {
        throw XfoilError("XFOIL で解析するには 10 点以上の座標が必要です (" + std::to_string(coordinates.rows()) +
                         " 点)");
    }
}

// Refuses, naming the dialog's field, a setting that is no number or that
// XFOIL cannot take, before any of it is typed into the program.
void check_config(const RunConfig& cfg) {
    struct Rule {
        const char* label;
        double value;
        FieldRange range;
    };
    const Rule rules[] = {
        {"Reynolds数", cfg.reynolds, {"", 0.0, NO_HIGH_END, true}},
        {"Mach数", cfg.mach, {"", 0.0, 0.99, false}},
        {"Ncrit", cfg.ncrit, {"", 0.0, NO_HIGH_END, true}},
        {"上面強制遷移 x/c", cfg.xtr_top, {"", 0.0, 1.0, false}},
        {"下面強制遷移 x/c", cfg.xtr_bot, {"", 0.0, 1.0, false}},
        {"開始迎角 [deg]", cfg.start, {"", -90.0, 90.0, false}},
        {"終了迎角 [deg]", cfg.end, {"", -90.0, 90.0, false}},
        {"迎角刻み [deg]", cfg.step, {"", -180.0, 180.0, false}},
        {"パネル数", static_cast<double>(cfg.n_panel), {"", 10.0, 10000.0, false}},
        {"最大反復回数", static_cast<double>(cfg.iter_limit), {"", 1.0, 1e6, false}},
        {"再試行回数", static_cast<double>(cfg.retries), {"", 0.0, 1000.0, false}},
    };
    for (const Rule& rule : rules) check_in_range(std::string("XFOIL解析の ") + rule.label, rule.value, rule.range);
    // sweep_values takes int(span / |step| + 1e-6) steps after the start.
    if (cfg.step != 0.0 && !(std::fabs(cfg.end - cfg.start) / std::fabs(cfg.step) + 1e-6 < MAX_SWEEP_ANGLES))
        throw InvalidValue(cformat("迎角の数が多すぎます（1回の解析は %d 点まで）。", MAX_SWEEP_ANGLES));
}

}  // namespace

std::string default_xfoil() {
#ifdef _WIN32
    return (executable_folder() / "xfoil.exe").string();
#else
    return (executable_folder() / "xfoil").string();
#endif
}

std::optional<std::string> find_solver(const std::optional<std::string>& hint) {
    std::vector<std::optional<std::string>> candidates = {hint};
    if (const char* env = std::getenv("XFOIL_PATH")) candidates.emplace_back(env);
    candidates.emplace_back(default_xfoil());
    for (const auto& c : candidates) {
        std::error_code ec;
        if (c && !c->empty() && std::filesystem::is_regular_file(*c, ec)) {
            return std::filesystem::absolute(*c).lexically_normal().string();
        }
    }
    return find_xfoil_exe();
}

RunConfig config_from_settings(const Json& settings, const std::string& name, const std::string& dat_path,
                               bool optional_dumps) {
    RunConfig cfg;
    cfg.n_panel = required(settings, "n_panel").get<int>();
    cfg.reynolds = required(settings, "reynolds").get<double>();
    cfg.mach = required(settings, "mach").get<double>();
    cfg.ncrit = required(settings, "ncrit").get<double>();
    cfg.xtr_top = required(settings, "xtr_top").get<double>();
    cfg.xtr_bot = required(settings, "xtr_bot").get<double>();
    cfg.iter_limit = required(settings, "iter_limit").get<int>();
    cfg.retries = required(settings, "retries").get<int>();
    cfg.start = required(settings, "alpha_start").get<double>();
    cfg.end = required(settings, "alpha_end").get<double>();
    cfg.step = required(settings, "alpha_step").get<double>();
    if (optional_dumps) {
        cfg.want_cp = settings.value("want_cp", false);
        cfg.want_bl = settings.value("want_bl", false);
    } else {
        cfg.want_cp = required(settings, "want_cp").get<bool>();
        cfg.want_bl = required(settings, "want_bl").get<bool>();
    }
    cfg.source = "file";
    cfg.dat_path = dat_path;
    cfg.airfoil_label = name;
    cfg.repanel = true;
    cfg.viscous = true;
    cfg.mode = "alpha";
    check_config(cfg);
    return cfg;
}

XfoilRun run_airfoil(const std::string& name, const Eigen::MatrixX2d& coordinates, const Json& settings,
                     const ProgressFn& progress, const std::optional<std::string>& exe_hint,
                     const CancelFn& is_cancelled, const SessionOptions& options) {
    const std::string exe = find_or_fail(exe_hint);
    CallFolder folder(SWEEP_FOLDER_PREFIX);
    const std::string input = folder.file("input.dat");
    write_airfoil_dat(input, name, coordinates);
    RunConfig cfg = config_from_settings(settings, name, input);
    check_point_count(coordinates);
    RunResult result = XfoilRunner(exe, std::nullopt, options).run(cfg, progress, {}, is_cancelled);
    return {std::move(cfg), std::move(result), exe};
}

OrderedMap<double, Table> inviscid_cp(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                      const std::vector<double>& alphas, double n_panel, double mach,
                                      const std::optional<std::string>& exe_hint, const SessionOptions& options) {
    const std::string exe = find_or_fail(exe_hint);
    return CancellableInviscidCp(exe, options).run(name, coordinates, alphas, n_panel, mach);
}

void SessionSlot::hold(std::shared_ptr<XfoilSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

void SessionSlot::release() {
    std::lock_guard lock(mutex_);
    session_.reset();
}

void SessionSlot::abort() {
    std::shared_ptr<XfoilSession> session;
    {
        std::lock_guard lock(mutex_);
        session = session_;
    }
    if (session) session->abort();
}

OrderedMap<double, Table> CancellableInviscidCp::run(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                                     const std::vector<double>& alphas, double n_panel, double mach,
                                                     const CancelFn& is_cancelled) {
    if (alphas.empty()) return {};
    check_point_count(coordinates);
    CallFolder folder(PRESSURE_FOLDER_PREFIX);
    const std::string input = folder.file("input.dat");
    write_airfoil_dat(input, name, coordinates);
    auto solved = run_held(exe_path, options_, is_cancelled, [&](XfoilSession& session) {
        OrderedMap<double, Table> out;
        session.start();
        session.load_file(input);
        session.repanel({.npan = static_cast<int>(trunc_to_int(n_panel))});
        session.setup_flow(false, 0.0, mach, 9.0, 1.0, 1.0, 100);
        session.polar_begin(session.temp_name("polar", "txt"));
        for (double alpha : alphas) {
            if (is_cancelled && is_cancelled()) break;
            if (!session.solve_point("alpha", alpha, 0).first) continue;
            if (auto cp = session.dump_cp()) out.insert_or_assign(alpha, std::move(*cp));
        }
        try {
            session.polar_end();
        } catch (const std::exception&) {
        }
        return out;
    });
    return solved ? std::move(*solved) : OrderedMap<double, Table>{};
}

std::pair<RunConfig, RunResult> CancellableAnalysis::run(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                                         const Json& settings, const ProgressFn& progress,
                                                         const CancelFn& is_cancelled) {
    CallFolder folder(BATCH_FOLDER_PREFIX);
    const std::string input = folder.file("input.dat");
    write_airfoil_dat(input, name, coordinates);
    RunConfig cfg = config_from_settings(settings, name, input, true);
    check_point_count(coordinates);
    auto swept = run_held(exe_path, options_, is_cancelled, [&](XfoilSession& session) {
        session.start();
        session.load_file(input);
        session.repanel({.npan = cfg.n_panel});
        RunResult result = run_sweep(session, cfg, progress, is_cancelled);
        result.log = session.record_log();
        return result;
    });
    if (!swept) {
        // Stopped before the child started: an empty aborted result.
        swept.emplace(cfg.label() + " (中断)", cfg);
        swept->aborted = true;
    }
    return {std::move(cfg), std::move(*swept)};
}

}  // namespace halvane::xfoil
