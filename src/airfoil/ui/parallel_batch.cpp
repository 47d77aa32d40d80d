#include "airfoil/ui/parallel_batch.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>
#include <variant>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "airfoil_theory/theory_engines.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"

namespace halvane::airfoil_view {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }


PoolFactory& pool_factory() {
    static PoolFactory factory;
    return factory;
}

double real(const Json& settings, const char* key) { return settings.at(key).get<double>(); }

// The conditions an XFOIL case is stored with.
RunSettings xfoil_conditions(const Json& s) {
    RunSettings c;
    c.reynolds = real(s, "reynolds");
    c.mach = real(s, "mach");
    c.ncrit = real(s, "ncrit");
    c.start = real(s, "alpha_start");
    c.end = real(s, "alpha_end");
    c.step = real(s, "alpha_step");
    c.xtr_top = real(s, "xtr_top");
    c.xtr_bot = real(s, "xtr_bot");
    c.n_panel = s.at("n_panel").get<int>();
    c.iter_limit = s.at("iter_limit").get<int>();
    return c;
}

// A one-shot timer on a thread of its own; cancelling does not wait for an
// action that has already begun.
class GiveUpTimer {
public:
    GiveUpTimer(std::chrono::milliseconds after, std::function<void()> action)
        : thread_([this, after, action = std::move(action)] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, after, [this] { return cancelled_; })) return;
              lock.unlock();
              action();
          }) {}
    ~GiveUpTimer() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace

std::chrono::milliseconds xfoil_case_timeout(const Json& settings) {
    double angles = 1.0;
    try {
        const double a0 = real(settings, "alpha_start"), a1 = real(settings, "alpha_end");
        const double da = std::abs(real(settings, "alpha_step"));
        if (da > 0.0 && std::isfinite(a0) && std::isfinite(a1)) angles = std::floor(std::abs(a1 - a0) / da + 1e-9) + 1.0;
    } catch (const std::exception&) {
        // An incomplete map fails later, in the analysis itself.
    }
    const double hundreds = std::max(1.0, std::ceil(angles / 100.0));
    return std::chrono::milliseconds(static_cast<long long>(CASE_TIMEOUT_S * hundreds * 1000.0));
}

BatchCatalogue BatchCatalogue::standard() { return standard_with({}); }

BatchCatalogue BatchCatalogue::standard_with(const xfoil::SessionOptions& options) {
    BatchCatalogue c;
    c.all_airfoils = [](const Path& db) { return database::all_airfoils(db); };
    // Stored points that no coordinate file could hold are refused as the case's error.
    c.coordinates = [](const Path& db, int64_t id) {
        auto [record, points] = database::get_airfoil(db, id);
        airfoil_coordinates::check_outline(points, record ? user_part(record->name) : "id " + std::to_string(id));
        return points;
    };
    c.analysis_exists = [](const Path& db, int64_t id, const RunSettings& s, const std::string& solver) {
        return database::analysis_exists(db, id, s.reynolds, s.mach, s.ncrit, s.start, s.end, s.step, s.xtr_top,
                                         s.xtr_bot, s.n_panel, s.iter_limit, solver, s.settings_key);
    };
    c.save_analysis = [](const Path& db, int64_t id, const AnalysisOutcome& outcome) {
        std::lock_guard lock(database::WRITE_LOCK);
        outcome.save(db, id);
    };
    c.save_analyses = [](const Path& db, const std::vector<std::pair<int64_t, const AnalysisOutcome*>>& runs) {
        std::vector<database::AnalysisResult> views;
        views.reserve(runs.size());
        std::vector<database::RunToSave> rows;
        rows.reserve(runs.size());
        for (const auto& [id, outcome] : runs) {
            views.push_back(std::visit([](const auto& r) { return database::analysis_result_of(r); }, outcome->result));
            rows.push_back({id, outcome->settings, &views.back(), outcome->executable, outcome->solver_name,
                            outcome->solver_version});
        }
        std::vector<std::exception_ptr> failures;
        failures.reserve(runs.size());
        for (const database::SavedRun& saved : database::save_analyses(db, rows)) failures.push_back(saved.error);
        return failures;
    };
    c.run_xfoil = [options](const std::string& exe, const std::string& name, const Eigen::MatrixX2d& coords,
                            const Json& settings, const CancelFn& cancelled, ActiveCase& active) {
        const ActiveCase::Held analysis = active.open(exe, options);
        auto [cfg, result] = analysis->run(name, coords, settings, {}, cancelled);
        return AnalysisOutcome{run_settings_of(cfg), std::move(result), exe, xfoil::SOLVER_NAME,
                               xfoil::SOLVER_VERSION};
    };
    c.make_pool = [](int processes, const std::vector<std::string>& paths) -> std::unique_ptr<JobPool> {
        const PoolFactory& factory = pool_factory();
        if (!factory) throw FileNotFound("ワーカープロセスを起動できません");
        return factory(processes, paths);
    };
    return c;
}

void set_pool_factory(PoolFactory factory) { pool_factory() = std::move(factory); }

bool parallel_batch_supports(const std::string& key) {
    for (const char* k : {"xfoil", "theodorsen", "eppler", "imai", "moriguchi", "mizuno_bem"}) {
        if (key == k) return true;
    }
    return false;
}

// ------------------------------------------------------------ runner

ParallelBatchRunner::ParallelBatchRunner(BatchCatalogue app_, Path db_path_, std::string solver_key_,
                                         const Json& settings, std::optional<std::string> exe_, int n_workers_,
                                         QObject* parent)
    : QObject(parent),
      app(std::move(app_)),
      db_path(std::move(db_path_)),
      solver_key(std::move(solver_key_)),
      exe(std::move(exe_)),
      n_workers(std::max(1, n_workers_)) {
    _build_cases(settings);
    total = static_cast<int>(_cases.size());
}

ParallelBatchRunner::~ParallelBatchRunner() {
    // Workers are Qt children: none may be destroyed while it runs.
    stop();
    for (const auto& w : _workers) {
        if (w) w->wait();
    }
}

void ParallelBatchRunner::_build_cases(const Json& settings) {
    const auto airfoils = app.all_airfoils(db_path);
    if (solver_key == "xfoil") {
        const Json& values = settings.at("reynolds_values");
        for (const Json& re : values) {
            const double reynolds = re.get<double>();
            for (const auto& row : airfoils) {
                Json s = settings;
                s.erase("reynolds_values");
                s["reynolds"] = reynolds;
                _cases.push_back(
                    BatchCase{row.id, row.name, std::move(s), user_part(row.name) + " / Re=" + format_g(reynolds, 4)});
            }
        }
        return;
    }
    for (const auto& row : airfoils) _cases.push_back(BatchCase{row.id, row.name, settings, user_part(row.name)});
}

std::optional<BatchCase> ParallelBatchRunner::next_case() {
    std::lock_guard lock(_lock);
    if (_index >= _cases.size() || stopped) return std::nullopt;
    return _cases[_index++];
}

std::shared_ptr<const Eigen::MatrixX2d> ParallelBatchRunner::coordinates(int64_t airfoil_id) {
    {
        std::lock_guard lock(_lock);
        if (auto it = _coord_cache.find(airfoil_id); it != _coord_cache.end()) return it->second;
    }
    auto coords = std::make_shared<const Eigen::MatrixX2d>(app.coordinates(db_path, airfoil_id));
    std::lock_guard lock(_lock);
    if (_coord_cache.size() > COORD_CACHE_LIMIT) _coord_cache.clear();
    _coord_cache[airfoil_id] = coords;
    return coords;
}

bool ParallelBatchRunner::case_exists(const BatchCase& c) const {
    if (solver_key == "xfoil") return app.analysis_exists(db_path, c.airfoil_id, xfoil_conditions(c.settings), "XFOIL");
    const std::string key = theory_engines::find(solver_key) ? solver_key : "mizuno_bem";
    return app.analysis_exists(db_path, c.airfoil_id, theory_engines::stored_run_settings(key, c.settings),
                               theory_engines::solver_db_name(key));
}

BatchSummary ParallelBatchRunner::_summary() const {
    BatchSummary s;
    s.done = done;
    s.total = total;
    s.saved = saved;
    s.skipped = skipped;
    s.errors = failures;
    s.stopped = stopped;
    s.workers = n_workers;
    return s;
}

void ParallelBatchRunner::start() {
    if (total == 0) {
        _finished = true;
        emit finished(_summary());
        return;
    }
    const int count = solver_key == "xfoil" ? std::min(n_workers, total) : 1;
    for (int i = 0; i < count; ++i) {
        BatchWorkerThread* worker = nullptr;
        if (solver_key == "xfoil") {
            worker = new ThreadBatchWorker(*this, this);
        } else {
            worker = new ProcessBatchWorker(*this, this);
        }
        connect(worker, &BatchWorkerThread::caseDone, this, &ParallelBatchRunner::_on_case_done);
        connect(worker, &BatchWorkerThread::caseError, this, &ParallelBatchRunner::_on_case_error);
        connect(worker, &BatchWorkerThread::workerDone, this, &ParallelBatchRunner::_on_worker_done);
        _workers.emplace_back(worker);
        ++_alive;
        worker->start();
    }
    emit progress(0, total, QString::number(n_workers) + QStringLiteral(" 並列でバッチ解析を開始しました"));
}

void ParallelBatchRunner::stop() {
    stopped = true;
    for (const auto& w : _workers) {
        if (w) w->abort();
    }
}

void ParallelBatchRunner::wait(int ms) {
    for (const auto& w : _workers) {
        if (w) w->wait(QDeadlineTimer(ms));
    }
}

bool ParallelBatchRunner::running() const {
    return std::any_of(_workers.begin(), _workers.end(), [](const auto& w) { return w && w->isRunning(); });
}

void ParallelBatchRunner::_on_case_done(const QString& message, bool was_saved) {
    ++done;
    if (was_saved) {
        ++saved;
    } else if (message.startsWith(QStringLiteral("スキップ"))) {
        ++skipped;
    }
    emit progress(done, total, message);
}

void ParallelBatchRunner::_on_case_error(const QString& message) {
    ++failures;
    errors.push_back(message);
    if (errors.size() > ERROR_LIMIT) errors.erase(errors.begin(), errors.end() - ERROR_LIMIT);
}

void ParallelBatchRunner::_on_worker_done() {
    --_alive;
    if (_alive <= 0 && !_finished) {
        _finished = true;
        emit finished(_summary());
    }
}

// ------------------------------------------------------------ thread worker

void ThreadBatchWorker::abort() { active_.abort(); }

void ThreadBatchWorker::give_up() {
    timed_out_ = true;
    abort();
}

void ThreadBatchWorker::run() {
    while (!runner.stopped) {
        const auto c = runner.next_case();
        if (!c) break;
        try {
            _run_case(*c);
        } catch (...) {
            if (!runner.stopped) {
                emit caseError(qtext(c->label + ": " + error_message(std::current_exception())));
                emit caseDone(qtext("エラー: " + c->label), false);
            }
        }
    }
    emit workerDone();
}

void ThreadBatchWorker::_run_case(const BatchCase& c) {
    if (runner.case_exists(c)) {
        emit caseDone(qtext("スキップ: " + c.label), false);
        return;
    }
    const auto coords = runner.coordinates(c.airfoil_id);
    timed_out_ = false;
    const auto timeout = runner.xfoil_case_timeout_of(c);
    std::optional<AnalysisOutcome> outcome;
    {
        GiveUpTimer timer(timeout, [this] { give_up(); });
        const CancelFn cancelled = [this] { return runner.stopped.load() || timed_out_.load(); };
        try {
            outcome = runner.app.run_xfoil(runner.exe.value_or(""), c.name, *coords, c.settings, cancelled, active_);
        } catch (...) {
            // A give-up that struck while XFOIL was starting ends the start
            // with its own error: the case is given up all the same.
            if (!timed_out_) throw;
        }
    }
    if (timed_out_) {
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        const std::string reason = std::to_string(seconds) + " 秒で収束しないため打ち切りました";
        emit caseError(qtext(c.label + ": " + reason));
        // The points solved before the give-up are stored with the reason.
        if (auto* run = outcome ? std::get_if<xfoil::RunResult>(&outcome->result) : nullptr;
            run != nullptr && !runner.stopped) {
            run->aborted = false;
            run->failure = reason;
            runner.app.save_analysis(runner.db_path, c.airfoil_id, *outcome);
        }
        emit caseDone(qtext("打ち切り: " + c.label), false);
        return;
    }
    if (runner.stopped) return;
    runner.app.save_analysis(runner.db_path, c.airfoil_id, *outcome);
    // A run the store files as failed is a failure of the case, not a result.
    if (const std::string failure = outcome->failure(); !failure.empty()) {
        emit caseError(qtext(c.label + ": " + failure));
        emit caseDone(qtext("エラー: " + c.label), false);
        return;
    }
    emit caseDone(qtext("完了: " + c.label), true);
}

// ------------------------------------------------------------ process worker

namespace {

// Stores the runs through the catalogue's group save, or one by one where it
// has none; for each run the failure that kept it out (null when stored).
std::vector<std::exception_ptr> save_all(const BatchCatalogue& app, const Path& db,
                                         const std::vector<std::pair<int64_t, const AnalysisOutcome*>>& runs) {
    if (runs.empty()) return {};
    if (app.save_analyses) return app.save_analyses(db, runs);
    std::vector<std::exception_ptr> failures(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        try {
            app.save_analysis(db, runs[k].first, *runs[k].second);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    }
    return failures;
}

}  // namespace

ProcessBatchWorker::~ProcessBatchWorker() {
    if (auto pool = take_pool()) pool->shutdown(true, true);
}

std::shared_ptr<JobPool> ProcessBatchWorker::take_pool() {
    std::lock_guard lock(pool_mutex_);
    return std::exchange(pool_, nullptr);
}

void ProcessBatchWorker::abort() {
    if (auto pool = take_pool()) pool->shutdown(false, true);
}

void ProcessBatchWorker::run() {
    const std::string folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : "";
    const std::vector<std::string> paths{folder, folder};
    std::shared_ptr<JobPool> pool;
    try {
        pool = std::shared_ptr<JobPool>(runner.app.make_pool(runner.n_workers, paths));
        if (!pool) throw FileNotFound("ワーカープロセスを起動できません");
        std::lock_guard lock(pool_mutex_);
        if (runner.stopped) throw Cancelled("停止しました");
        pool_ = pool;
    } catch (...) {
        if (pool) pool->shutdown(false, true);
        // A stop asked meanwhile is no failure of the batch: no case failed.
        if (!runner.stopped) {
            // Not one case can run: each is a failure, and the progress ends.
            _fail_all({}, "プロセスプールを作れませんでした: " + error_message(std::current_exception()));
        }
        emit workerDone();
        return;
    }
    std::map<JobPool::Ticket, BatchCase> pending;
    std::vector<std::pair<JobPool::Outcome, std::optional<BatchCase>>> finished;
    const size_t limit = 2 * static_cast<size_t>(runner.n_workers);
    try {
        while (!runner.stopped) {
            while (pending.size() < limit && !runner.stopped) {
                const auto c = runner.next_case();
                if (!c) break;
                try {
                    if (runner.case_exists(*c)) {
                        emit caseDone(qtext("スキップ: " + c->label), false);
                        continue;
                    }
                    airfoil_batch_worker::CasePayload payload{paths,        runner.solver_key, c->name,
                                                              *runner.coordinates(c->airfoil_id), c->settings,
                                                              c->airfoil_id, c->label};
                    const Json input = airfoil_batch_worker::payload_json(payload);
                    try {
                        pending.emplace(pool->submit(airfoil_batch_worker::CASE_JOB, input, THEORY_CASE_TIMEOUT), *c);
                    } catch (const PoolClosed&) {
                        runner.stopped = true;
                        break;
                    }
                } catch (...) {
                    if (runner.stopped) break;
                    emit caseError(qtext(c->label + ": " + error_message(std::current_exception())));
                    emit caseDone(qtext("エラー: " + c->label), false);
                }
            }
            // The results of the last wait are stored while the workers
            // compute the cases just sent.
            _collect(std::exchange(finished, {}));
            if (pending.empty()) break;
            std::vector<JobPool::Ticket> tickets;
            tickets.reserve(pending.size());
            for (const auto& entry : pending) tickets.push_back(entry.first);
            for (JobPool::Outcome& outcome : pool->wait_any(tickets, std::chrono::milliseconds(500))) {
                std::optional<BatchCase> c;
                if (auto it = pending.find(outcome.ticket); it != pending.end()) {
                    c = std::move(it->second);
                    pending.erase(it);
                }
                finished.emplace_back(std::move(outcome), std::move(c));
            }
        }
    } catch (...) {
        // The batch must still finish: the cases sent and those not yet taken
        // are failures of a broken pool, unless the batch was stopped (the
        // stop closes the pool, which then refuses the wait).
        if (!runner.stopped) _fail_all(pending, error_message(std::current_exception()));
    }
    // Those that came back in the wait before a stop are stored all the same.
    // Each collect takes its results out first: one that breaks off cannot
    // leave them to be stored again here.
    _collect(std::exchange(finished, {}));
    take_pool();
    const bool stop = runner.stopped;
    pool->shutdown(!stop, stop);
    emit workerDone();
}

void ProcessBatchWorker::_fail_all(const std::map<JobPool::Ticket, BatchCase>& pending, const std::string& reason) {
    const auto fail = [&](const BatchCase& c) {
        emit caseError(qtext(c.label + ": " + reason));
        emit caseDone(qtext("エラー: " + c.label), false);
    };
    for (const auto& entry : pending) fail(entry.second);
    while (const auto c = runner.next_case()) fail(*c);
}

void ProcessBatchWorker::_collect(const std::vector<std::pair<JobPool::Outcome, std::optional<BatchCase>>>& finished) {
    // What each finished case reports, in the order the cases came.
    struct Report {
        std::string label;
        int64_t airfoil_id = 0;
        std::optional<AnalysisOutcome> stored;  // the result to store
        std::optional<std::string> error;       // the case's failure
        bool dropped = false;                   // cancelled by the stop: not reported
    };
    std::vector<Report> reports;
    reports.reserve(finished.size());
    for (const auto& [outcome, c] : finished) {
        Report& report = reports.emplace_back();
        report.label = c ? c->label : "?";
        if (!outcome.result) {
            // A stopped batch drops what the stop cancelled; the cases of a
            // broken pool are failures all the same.
            report.dropped = runner.stopped && outcome.cancelled;
            report.error = report.label + ": " + outcome.failure;
            continue;
        }
        // A record that cannot be read fails its case alone. Nothing may
        // leave here: the cases of this wait would go unreported.
        try {
            const Json& record = *outcome.result;
            if (record.contains("error")) {
                const std::string why = record.at("error").get<std::string>();
                report.label = record.value("label", report.label);
                report.error = why;
                continue;
            }
            airfoil_batch_worker::CaseRecord r = airfoil_batch_worker::record_from_json(record);
            report.label = r.label;
            report.stored = AnalysisOutcome{r.cfg, std::move(r.result), r.source, r.solver_name, r.solver_version};
            report.airfoil_id = r.airfoil_id;
        } catch (...) {
            report.error = report.label + " の保存に失敗: " + error_message(std::current_exception());
        }
    }
    // The results of one wait go into the catalogue together: the check of
    // the whole file before a write is made once for them, not once each.
    std::vector<std::pair<int64_t, const AnalysisOutcome*>> runs;
    std::vector<Report*> owners;
    for (Report& report : reports) {
        if (!report.stored) continue;
        runs.emplace_back(report.airfoil_id, &*report.stored);
        owners.push_back(&report);
    }
    std::vector<std::exception_ptr> failures(runs.size());
    try {
        failures = save_all(runner.app, runner.db_path, runs);
    } catch (...) {
        std::fill(failures.begin(), failures.end(), std::current_exception());
    }
    for (size_t k = 0; k < owners.size(); ++k) {
        Report& report = *owners[k];
        if (failures[k]) {
            report.error = report.label + " の保存に失敗: " + error_message(failures[k]);
            continue;
        }
        // A run the store files as failed is a failure of the case, not a
        // result; one that cannot even say so fails its case alone.
        try {
            if (const std::string failure = report.stored->failure(); !failure.empty()) {
                report.error = report.label + ": " + failure;
            }
        } catch (...) {
            report.error = report.label + ": " + error_message(std::current_exception());
        }
    }
    for (const Report& report : reports) {
        if (report.dropped) continue;
        if (report.error) {
            emit caseError(qtext(*report.error));
            emit caseDone(qtext("エラー: " + report.label), false);
        } else {
            emit caseDone(qtext("完了: " + report.label), true);
        }
    }
}

}  // namespace halvane::airfoil_view
