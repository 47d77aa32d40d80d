#include "airfoil/analysis_workers.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "common/error_message.h"
#include "airfoil/airfoil_coordinates.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::airfoil_database_main {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ------------------------------------------------------------ active case

ActiveCase::Held::Held(ActiveCase& owner, std::shared_ptr<xfoil::CancellableAnalysis> analysis)
    : owner_(owner), analysis_(std::move(analysis)) {
    std::lock_guard lock(owner_.mutex_);
    owner_.case_ = analysis_;
}

ActiveCase::Held::~Held() {
    std::lock_guard lock(owner_.mutex_);
    owner_.case_.reset();
}

ActiveCase::Held ActiveCase::open(const std::string& exe, const xfoil::SessionOptions& options) {
    return Held(*this, std::make_shared<xfoil::CancellableAnalysis>(exe, options));
}

void ActiveCase::abort() {
    std::shared_ptr<xfoil::CancellableAnalysis> running;
    {
        std::lock_guard lock(mutex_);
        running = case_;
    }
    if (running) running->abort();
}

// ------------------------------------------------------------ outcome

int AnalysisOutcome::converged_count() const {
    return std::visit([](const auto& r) { return static_cast<int>(r.converged_points().size()); }, result);
}

int AnalysisOutcome::requested_count() const {
    return std::visit([](const auto& r) { return static_cast<int>(r.points.size()); }, result);
}

std::string AnalysisOutcome::failure() const {
    return std::visit([](const auto& r) { return database::filed_failure(r); }, result);
}

int64_t AnalysisOutcome::save(const std::filesystem::path& db_path, int64_t airfoil_id) const {
    return std::visit(
        [&](const auto& r) {
            return database::save_analysis(db_path, airfoil_id, settings, &r, executable, "", solver_name,
                                           solver_version);
        },
        result);
}

// ------------------------------------------------------------ single analysis

SingleAnalysisWorker::SingleAnalysisWorker(std::string name_, Eigen::MatrixX2d coords_, Json settings_)
    : name(std::move(name_)), coords(std::move(coords_)), settings(std::move(settings_)) {}

void SingleAnalysisWorker::stop() {
    stop_ = true;
    abort_child();
}

void SingleAnalysisWorker::watch(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(watch_mutex_);
    if (watch_wake_.wait_until(lock, deadline, [this] { return finished_; })) return;
    timed_out_ = true;
    lock.unlock();
    abort_child();
}

void SingleAnalysisWorker::run() {
    {
        std::lock_guard lock(watch_mutex_);
        finished_ = false;
    }
    std::thread watchdog([this, deadline = std::chrono::steady_clock::now() + timeout_] { watch(deadline); });
    const CancelFn cancelled = [this] { return stop_.load() || timed_out_.load(); };
    const ProgressFn forward = [this](int i, int n, const std::string& message) {
        emit progress(i, n, qtext(message));
    };
    std::shared_ptr<const AnalysisOutcome> outcome;
    std::string failure;
    try {
        auto made = std::make_shared<AnalysisOutcome>(compute(forward, cancelled));
        if (!cancelled()) outcome = std::move(made);
    } catch (...) {
        failure = error_message(std::current_exception());
    }
    {
        std::lock_guard lock(watch_mutex_);
        finished_ = true;
    }
    watch_wake_.notify_all();
    watchdog.join();
    if (!outcome && timed_out_) {
        const auto seconds = std::chrono::duration<double>(timeout_).count();
        failure = method_name() + "の解析が時間切れになりました（" + format_g(seconds) + " 秒）";
    } else if (!outcome && stop_) {
        failure = Cancelled::for_method(method_name() + "の解析").what();
    }
    if (outcome) {
        emit completed(outcome);
    } else {
        emit failed(qtext(failure));
    }
}

AnalysisWorker::AnalysisWorker(std::string name_, Eigen::MatrixX2d coords_, Json settings_,
                               std::optional<std::string> exe_path_, xfoil::SessionOptions options)
    : SingleAnalysisWorker(std::move(name_), std::move(coords_), std::move(settings_)),
      exe_path(std::move(exe_path_)),
      options_(options) {}

AnalysisOutcome AnalysisWorker::compute(const ProgressFn& progress, const CancelFn& cancelled) {
    const auto exe = xfoil::find_solver(exe_path);
    if (!exe) throw FileNotFound("propeller/xfoil.exe が見つかりません");
    const ActiveCase::Held analysis = active_.open(*exe, options_);
    auto [cfg, result] = analysis->run(name, coords, settings, progress, cancelled);
    AnalysisOutcome out{run_settings_of(cfg), std::move(result), *exe, xfoil::SOLVER_NAME, xfoil::SOLVER_VERSION};
    return out;
}

void AnalysisWorker::abort_child() { active_.abort(); }

TheoryWorker::TheoryWorker(std::shared_ptr<const TheoryEngine> engine_, std::string name_, Eigen::MatrixX2d coords_,
                           Json settings_, std::optional<std::string> settings_key_)
    : SingleAnalysisWorker(std::move(name_), std::move(coords_), std::move(settings_)),
      engine(std::move(engine_)),
      settings_key(std::move(settings_key_)) {}

AnalysisOutcome TheoryWorker::compute(const ProgressFn& progress, const CancelFn& cancelled) {
    TheoryRun run = engine->run_airfoil(name, coords, settings, progress, cancelled);
    run.settings.settings_key = settings_key;
    return AnalysisOutcome{run.settings, std::move(run.result), run.engine_file, engine->solver_name(),
                           engine->solver_version()};
}

// ------------------------------------------------------------ batches

SequentialBatchWorker::SequentialBatchWorker(std::filesystem::path db_path_, Json settings_)
    : db_path(std::move(db_path_)), settings(std::move(settings_)) {}

void SequentialBatchWorker::stop() { stop_ = true; }

void SequentialBatchWorker::run() {
    BatchSummary s;
    try {
        const auto airfoils = database::all_airfoils(db_path);
        const int per_airfoil = cases_per_airfoil();
        s.total = static_cast<int>(airfoils.size()) * per_airfoil;
        for (const auto& row : airfoils) {
            if (stop_) break;
            auto [record, coords] = database::get_airfoil(db_path, row.id);
            const std::string name = record ? record->name : row.name;
            const std::string filename = record ? record->filename : row.filename;
            // The airfoil's name and file name are the user's: the messages
            // mark them, so that only the words around them are translated.
            const std::string shown_name = user_part(name);
            for (int i = 0; i < per_airfoil; ++i) {
                if (stop_) break;
                const std::string label = case_label(shown_name, i);
                if (stored(row.id, i)) {
                    ++s.skipped;
                    ++s.done;
                    emit progress(s.done, s.total, qtext("スキップ: " + label));
                    continue;
                }
                emit progress(s.done, s.total, qtext(running_text() + label));
                try {
                    if (!record) throw InvalidValue("翼型が見つかりません: id=" + std::to_string(row.id));
                    airfoil_coordinates::check_outline(coords, shown_name);
                    if (run_case(row.id, name, coords, i)) ++s.saved;
                } catch (...) {
                    if (!stop_) {
                        ++s.errors;
                        emit case_error(
                            qtext(error_label(user_part(filename), i) + ": " + error_message(std::current_exception())));
                    }
                }
                ++s.done;
                emit progress(s.done, s.total, qtext("完了: " + label));
            }
        }
    } catch (...) {
        s.failure = error_message(std::current_exception());
        emit case_error(qtext(s.failure));
    }
    s.stopped = stop_;
    emit completed(s);
}

BatchWorker::BatchWorker(std::filesystem::path db_path_, std::string exe_, Json settings_,
                         xfoil::SessionOptions options)
    : SequentialBatchWorker(std::move(db_path_), std::move(settings_)), exe(std::move(exe_)), options_(options) {}

void BatchWorker::stop() {
    stop_ = true;
    active_.abort();
}

int BatchWorker::cases_per_airfoil() const { return static_cast<int>(settings.at("reynolds_values").size()); }

double BatchWorker::reynolds(int index) const {
    return settings.at("reynolds_values").at(static_cast<size_t>(index)).get<double>();
}

Json BatchWorker::case_settings(int index) const {
    Json out = settings;
    out["reynolds"] = reynolds(index);
    return out;
}

bool BatchWorker::stored(int64_t airfoil_id, int index) const {
    const Json c = case_settings(index);
    const auto real = [&c](const char* key) { return c.at(key).get<double>(); };
    return database::analysis_exists(db_path, airfoil_id, real("reynolds"), real("mach"), real("ncrit"),
                                     real("alpha_start"), real("alpha_end"), real("alpha_step"), real("xtr_top"),
                                     real("xtr_bot"), c.at("n_panel").get<int>(), c.at("iter_limit").get<int>(),
                                     xfoil::SOLVER_NAME);
}

std::string BatchWorker::case_label(const std::string& name, int index) const {
    return name + " / Re=" + format_g(reynolds(index), 4);
}

std::string BatchWorker::error_label(const std::string& filename, int index) const {
    return filename + " / Re=" + format_g(reynolds(index), 6);
}

bool BatchWorker::run_case(int64_t airfoil_id, const std::string& name, const Eigen::MatrixX2d& coords, int index) {
    const ActiveCase::Held analysis = active_.open(exe, options_);
    auto [cfg, result] = analysis->run(name, coords, case_settings(index), {}, [this] { return stop_.load(); });
    if (stop_) return false;
    database::save_analysis(db_path, airfoil_id, cfg, &result, exe);
    // Stored as failed with the points it solved; the batch reports the case.
    if (const std::string failure = database::filed_failure(result); !failure.empty()) throw xfoil::XfoilError(failure);
    return true;
}

TheoryBatchWorker::TheoryBatchWorker(std::filesystem::path db_path_, std::shared_ptr<const TheoryEngine> engine_,
                                     Json settings_, RunSettings conditions_, std::string running_text)
    : SequentialBatchWorker(std::move(db_path_), std::move(settings_)),
      engine(std::move(engine_)),
      conditions(std::move(conditions_)),
      running_text_(std::move(running_text)) {}

bool TheoryBatchWorker::stored(int64_t airfoil_id, int) const {
    const RunSettings& c = conditions;
    return database::analysis_exists(db_path, airfoil_id, c.reynolds, c.mach, c.ncrit, c.start, c.end, c.step,
                                     c.xtr_top, c.xtr_bot, c.n_panel, c.iter_limit, engine->solver_name(),
                                     c.settings_key);
}

bool TheoryBatchWorker::run_case(int64_t airfoil_id, const std::string& name, const Eigen::MatrixX2d& coords, int) {
    TheoryRun run = engine->run_airfoil(name, coords, settings, {}, [this] { return stop_.load(); });
    if (stop_) return false;
    run.settings.settings_key = conditions.settings_key;
    database::save_analysis(db_path, airfoil_id, run.settings, &run.result, run.engine_file, "",
                            engine->solver_name(), engine->solver_version());
    // Stored as failed: the batch reports the case instead of counting it.
    if (const std::string failure = database::filed_failure(run.result); !failure.empty()) throw InvalidValue(failure);
    return true;
}

// ------------------------------------------------------------ Reynolds list

std::vector<double> parse_reynolds_values(const std::string& text) {
    std::string joined = text;
    std::replace(joined.begin(), joined.end(), ';', ',');
    std::vector<double> values;
    for (const std::string& piece : split(joined, ",")) {
        const std::string trimmed = strip(piece);
        if (trimmed.empty()) continue;
        const auto value = parse_double(trimmed);
        if (!value) throw InvalidValue("Reynolds数として読めません: " + trimmed);
        values.push_back(*value);
    }
    const auto outside = [](double v) { return !(v >= 1000.0 && v <= 1e9); };
    if (values.empty() || std::any_of(values.begin(), values.end(), outside)) {
        throw InvalidValue("Reynolds数は1,000～1,000,000,000で指定してください");
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace halvane::airfoil_database_main
