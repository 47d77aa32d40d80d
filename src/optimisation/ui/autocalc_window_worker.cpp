#include "optimisation/ui/autocalc_window_worker.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>

#include "airfoil/airfoil_source.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/ui/qt_tr.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/window_utils.h"

namespace halvane::optimisation::ui {

using namespace autocalc;

namespace {

// Whether the catalogue file is there; a folder that cannot be looked into
// counts as holding it, so that the store's own error is shown.
bool catalogue_file_made() {
    std::error_code unknown;
    return std::filesystem::exists(airfoil_source::catalogue_file(), unknown) || unknown;
}

}  // namespace

AutocalcEngine AutocalcEngine::standard() {
    AutocalcEngine engine;
    // A new user's catalogue file is made on the first visit of the airfoil
    // mode: until then it holds no airfoil, as an empty one, and is not a
    // store that cannot be opened.
    engine.filter = [](const SearchSpec& spec) {
        if (!catalogue_file_made()) return Candidates{};
        return select_candidates(spec);
    };
    engine.build_library = [](const SearchSpec& spec, const std::vector<CandidateRow>& candidates,
                              const ProgressFn& progress, const CancelFn& cancel) {
        return build_polar_library(spec, candidates, progress, cancel);
    };
    engine.search = [](const SearchSpec& spec, const PolarLibrary& library, const ProgressFn& progress,
                       const CancelFn& cancel, const GenerationFn& on_generation, const PoolFactory& pools) {
        GeneticSearch search(spec, library, pools);
        return run_keeping_stopped_ranking(search, progress, cancel, on_generation, 50);
    };
    engine.save = [](const SearchSpec& spec, const PolarLibrary& library, const std::vector<EvaluationRecord>& records,
                     const std::string& label, const std::filesystem::path& db) {
        return save_ranking(spec, library, records, label, db);
    };
    engine.catalogue_size = [] { return catalogue_file_made() ? catalogue_airfoil_count() : int64_t{0}; };
    return engine;
}

bool catalogue_is_empty(const AutocalcEngine& engine) {
    if (!engine.catalogue_size) return false;
    try {
        return engine.catalogue_size() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

QString empty_catalogue_text() {
    return QStringLiteral(
        "翼型カタログに翼型が登録されていません。モード「airfoil解析」の2D翼型データベースで、"
        "「ファイル」→「UIUC DATフォルダを取り込む…」か「データを一括読み込み…（*.b2c）」で翼型を取り込んでください。");
}

QStringList left_out_lines(const std::vector<std::pair<std::string, std::string>>& left_out, bool mark_names) {
    QStringList lines;
    if (left_out.empty()) return lines;
    lines << QStringLiteral("除外 %1 翼型:").arg(left_out.size());
    for (const auto& [name, reason] : left_out) {
        const QString shown = QString::fromStdString(name);
        lines << QStringLiteral("  ✗ ") + (mark_names ? LanguageManager::user_part(shown) : shown) +
                     QStringLiteral(": ") + QString::fromStdString(reason);
    }
    return lines;
}

AutocalcEngine& autocalc_engine() {
    static AutocalcEngine engine = AutocalcEngine::standard();
    return engine;
}

namespace {

const int registered_types = [] {
    qRegisterMetaType<RankingPtr>();
    qRegisterMetaType<LibraryPtr>();
    qRegisterMetaType<GenerationPtr>();
    return 0;
}();

}  // namespace

AutoSearchWorker::AutoSearchWorker(SearchSpec spec_, QObject* parent)
    : SearchWorker(parent), spec(std::move(spec_)), engine_(autocalc_engine()) {}

std::optional<double> AutoSearchWorker::best_distance_m() const {
    if (!ranked_ || ranked_->empty()) return std::nullopt;
    return ranked_->front().distance_or_zero();
}

void AutoSearchWorker::run() {
    const ProgressFn relay = [this](int done, int total, const std::string& message) {
        emit advanced(done, std::max(1, total), QString::fromStdString(message));
    };
    const CancelFn cancelled = [this] { return isInterruptionRequested(); };
    try {
        const Candidates candidates = engine_.filter(spec);
        if (candidates.rows.empty()) {
            // A refusal before anything ran, worded as the window's own
            // refusals are: the reason alone, without an error's kind; the
            // airfoils of the band passed over for damage are named.
            QStringList text{catalogue_is_empty(engine_)
                                 ? empty_catalogue_text()
                                 : QStringLiteral("指定した翼根翼厚の範囲に該当する翼型がありません。許容幅を広げてください。")};
            text << left_out_lines(candidates.passed_over, false);
            failure_ = text.join(QLatin1Char('\n'));
            emit failed(*failure_);
            mark_ended();
            return;
        }
        emit advanced(0, 1, QStringLiteral("候補 %1 翼型を XFOIL で事前解析します…").arg(candidates.rows.size()));
        PolarLibrary built = engine_.build_library(spec, candidates.rows, relay, cancelled);
        if (!candidates.passed_over.empty()) {
            // The airfoils passed over before the preparation are left out
            // as those it dropped are: in the log, the count and the store.
            built.skipped.insert(built.skipped.begin(), candidates.passed_over.begin(), candidates.passed_over.end());
            emit advanced(1, 1, QStringLiteral("XFOIL事前解析 完了: 使用 %1 翼型 / 除外 %2 翼型")
                                    .arg(built.size())
                                    .arg(built.skipped.size()));
        }
        auto library = std::make_shared<const PolarLibrary>(std::move(built));
        emit library_ready(library);
        if (library->size() == 0)
            throw InvalidValue(
                "XFOILが全ての候補翼型で失敗しました。迎角範囲を狭めるか、翼厚の指定を変えて試してください。");
        const GenerationFn on_generation = [this](const GenerationRecord& record,
                                                  const std::vector<EvaluationRecord>&) {
            emit generation(std::make_shared<const GenerationRecord>(record));
        };
        std::shared_ptr<const std::vector<EvaluationRecord>> ranking;
        try {
            ranking = std::make_shared<const std::vector<EvaluationRecord>>(
                engine_.search(spec, *library, relay, cancelled, on_generation, engine_.pool_factory));
        } catch (const SearchStopped& stop) {
            // The designs of the generations scored before the stop are the
            // search's result, said to be stopped.
            stopped_after_ = static_cast<int>(stop.generations_done);
            stop_text_ = QString::fromUtf8(stop.what());
            ranking = std::make_shared<const std::vector<EvaluationRecord>>(stop.ranking);
        }
        ranked_ = ranking;
        library_ = library;
        emit completed(ranking, library);
    } catch (const std::exception& e) {
        failure_ = QString::fromStdString(error_text(e));
        emit failed(*failure_);
    }
    mark_ended();
}

AutoSearchWorker* running_auto_search() {
    WorkerCollection* searches = active_searches_if_used();
    if (!searches) return nullptr;
    for (const QPointer<QThread>& worker : searches->snapshot()) {
        if (worker && worker->isRunning()) return qobject_cast<AutoSearchWorker*>(worker.data());
    }
    return nullptr;
}

QMainWindow* autocalc_main_window() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(top);
        if (window && window->isVisible()) return window;
    }
    return nullptr;
}

namespace {

void show_finish_message(const QString& message) {
    QWidget* target = QApplication::activeWindow();
    if (QMainWindow* main = autocalc_main_window()) target = main;
    if (auto* window = qobject_cast<QMainWindow*>(target)) {
        window->statusBar()->showMessage(halvane::tr(message), 15000);
        return;
    }
    qCInfo(lc_app).noquote() << message;
}

}  // namespace

void finish_detached(AutoSearchWorker* worker) {
    if (!worker) return;
    active_searches().remove(worker);
    const RankingPtr ranked = worker->ranked();
    const LibraryPtr library = worker->library();
    // A search stopped for the quit or for another job keeps the quit and
    // that job waiting for no store; one stopped by its own stop button
    // stores the designs of its whole generations.
    const bool stopped_for_other_work = worker->property(STOPPED_FOR_OTHER_WORK).toBool();
    const bool store = worker->detached && ranked && !ranked->empty() && library &&
                       !(worker->stopped_after() && stopped_for_other_work);
    const SearchSpec spec = worker->spec;
    const std::optional<int> stopped_after = worker->stopped_after();
    // The thread has emitted its last signal; it is gone once wait returns.
    worker->wait();
    worker->deleteLater();
    if (!store) return;

    const auto message = std::make_shared<QString>();
    const auto save = autocalc_engine().save;
    const std::filesystem::path db = autocalc_engine().db_path;
    run_off_gui_thread(
        [=] {
            const std::vector<EvaluationRecord> best(ranked->begin(),
                                                     ranked->begin() + std::min<size_t>(10, ranked->size()));
            try {
                const std::string label = stopped_after ? std::string(BACKGROUND_LABEL) + STOPPED_LABEL_SUFFIX
                                                        : std::string(BACKGROUND_LABEL);
                const std::vector<int64_t> ids = save(spec, *library, best, label, db);
                const std::string opening = stopped_after ? "翼型自動選定＋GA探索を停止しました: 第 " +
                                                                std::to_string(*stopped_after) + " 世代までの最良 "
                                                          : std::string("翼型自動選定＋GA探索が完了しました: 最良 ");
                *message = QString::fromStdString(opening + format_fixed(ranked->front().distance_or_zero(), 2) +
                                                  " m / autocalc.db へ " + std::to_string(ids.size()) + " 件保存");
            } catch (const std::exception& e) {
                *message = QString::fromStdString("GA探索の保存に失敗しました: " + error_text(e));
            }
        },
        qApp, [message] { show_finish_message(*message); });
}

int default_workers() { return std::max(1, max_workers()); }

namespace {

// The threads that store rankings. The quit handler waits for them: a
// process that ended under a store would lose the designs being written.
WorkerCollection& store_threads() {
    static WorkerCollection threads;
    return threads;
}

}  // namespace

void run_off_gui_thread(std::function<void()> work, QObject* context, std::function<void()> done) {
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    hold_until_ended(thread, store_threads());
    thread->start();
}

}  // namespace halvane::optimisation::ui
