#include "airfoil/ui/airfoil_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QTableView>
#include <QThread>

#include <memory>

#include "airfoil/solver_registry.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil_theory/theory_engines.h"
#include "common/error_message.h"
#include "common/ui/language_manager.h"
#include "common/language.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"

namespace halvane::airfoil_view {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// Keys of the catalogue's actions that the main window uses itself.
const std::map<QString, QString>& shortcut_remap() {
    static const std::map<QString, QString> remap{{QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+Alt+S")},
                                                  {QStringLiteral("Ctrl+I"), QStringLiteral("Ctrl+Alt+I")}};
    return remap;
}

// A menu title without its mnemonic: "ファイル(&F)" reads "ファイル" and
// "&File" reads "File"; a doubled "&&" is the sign itself and stays.
QString without_mnemonic(const QString& title) {
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(&[^&]\\)$"));
    if (title.contains(suffix)) return QString(title).remove(suffix);
    QString bare;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&') && i + 1 < title.size()) {
            ++i;  // the mark goes, the letter after it stays
            if (title[i] == QLatin1Char('&')) bare += QLatin1Char('&');
        }
        bare += title[i];
    }
    return bare;
}

}  // namespace

int default_workers() {
    static const int workers = max_workers();
    return workers;
}

bool available() { return true; }

// ------------------------------------------------------------ worker count

BatchWorkersDialog::BatchWorkersDialog(const QString& title, const QString& message, int default_workers_,
                                       QWidget* parent, Prompts* prompts_)
    : QDialog(parent), _prompts(prompts_ ? prompts_ : &Prompts::standard()) {
    setWindowTitle(title);
    // The message above the controls, wide enough for its lines.
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message);
    text->setWordWrap(true);
    text->setMinimumWidth(460);
    layout->addWidget(text, 1);
    auto* row = new QWidget;
    auto* row_layout = new QHBoxLayout(row);
    row_layout->addWidget(new QLabel(QStringLiteral("並列数:")));
    spin = new_whole_number_box();
    spin->setRange(1, std::max(1, cpu_count()));
    spin->setValue(default_workers_);
    spin->setToolTip(qtext(parallel_info()));
    row_layout->addWidget(spin);
    auto* start = new QPushButton(QStringLiteral("開始"));
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    row_layout->addWidget(start);
    auto* cancel = new QPushButton(QStringLiteral("やめる"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row_layout->addWidget(cancel);
    layout->addWidget(row);
}

int BatchWorkersDialog::workers() const { return spin->value(); }

void BatchWorkersDialog::accept() {
    // An emptied or unreadable count is told and left as typed, not started
    // with the count the box held before the typing.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal({spin}))) return;
    QDialog::accept();
}

// ------------------------------------------------------------ page

AirfoilAnalysisView::AirfoilAnalysisView(QWidget* parent, std::filesystem::path db_path_)
    : MainWindow(std::move(db_path_), DeferLoad{}, parent), catalogue(&BatchCatalogue::standard) {
    // The page is of no use without its catalogue: the host is told why.
    if (!store_problem.isEmpty()) throw Error(store_problem.toStdString());
    if (parent == nullptr) setWindowFlags(Qt::Widget);
    _build_batch_bar();
    _fix_shortcut_conflicts();
    _first_load();
}

AirfoilAnalysisView::~AirfoilAnalysisView() {
    if (_runner) {
        _runner->stop();
        _runner->wait(4000);
    }
}

void AirfoilAnalysisView::_fix_shortcut_conflicts() {
    for (QAction* action : findChildren<QAction*>()) {
        const QString text = action->text();
        if (text.startsWith(QStringLiteral("終了"))) {
            action->setShortcut(QKeySequence());
            action->setVisible(false);
            continue;
        }
        const QString key = action->shortcut().toString(QKeySequence::PortableText);
        const auto it = shortcut_remap().find(key);
        if (it == shortcut_remap().end()) continue;
        action->setShortcut(QKeySequence(it->second));
        action->setToolTip(text + QStringLiteral("  (") + it->second + QStringLiteral(")"));
    }
    // The main window's menu bar takes Alt and a letter in the whole window,
    // and this bar would take the same letters ("ファイル(&F)", "表示(&V)", ...):
    // each press would then go to the two bars in turn. Shown inside the
    // main window, this bar's titles carry no letter, in either language.
    for (QAction* title : menuBar()->actions()) {
        const QString japanese = title->text();
        const auto show = [title, japanese] { title->setText(without_mnemonic(halvane::tr(japanese))); };
        LanguageManager::keep_user_text(title);
        LanguageManager::follow_language(title, show);
        show();
    }
}

void AirfoilAnalysisView::_build_batch_bar() {
    batch_bar = new QWidget;
    auto* layout = new QHBoxLayout(batch_bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    batch_label = new QLabel;
    batch_progress = new QProgressBar;
    batch_progress->setMaximumWidth(220);
    batch_stop = new QPushButton(QStringLiteral("停止"));
    connect(batch_stop, &QPushButton::clicked, this, [this] { _stop_batch(); });
    layout->addWidget(batch_label);
    layout->addWidget(batch_progress);
    layout->addWidget(batch_stop);
    statusBar()->addPermanentWidget(batch_bar);
    batch_bar->hide();
}

void AirfoilAnalysisView::_notify(const QString& text) {
    // Parts marked as the user's (a file path) are shown as they are.
    statusBar()->showMessage(LanguageManager::compose(text), 8000);
    if (status_callback) status_callback(text);
}

void AirfoilAnalysisView::_load_results() {
    // A catalogue that could not be read keeps the list, its selection and
    // the airfoil on display as they were, and is listed again at the mode's
    // next entry (list_if_unlisted).
    _unlisted = !_list_results();
    if (_unlisted) return;
    results->selectionModel()->clearSelection();
    if (results_model->rowCount() > 0) results->selectRow(0);
}

void AirfoilAnalysisView::list_if_unlisted() {
    if (_unlisted) _load_results();
}

QString AirfoilAnalysisView::status_text() const {
    // Composed in the language on screen from whole labels: the catalogue's
    // count line is already in it, and the airfoil name is data, marked as
    // the user's for compose.
    const bool english = is_english();
    const QString name = current_row && !current_row->name.empty()
                             ? LanguageManager::user_part(qtext(current_row->name))
                             : QString();
    const QString head = name.isEmpty() ? QString()
                                        : (english ? QStringLiteral("Airfoil: %1    ") : QStringLiteral("翼型: %1    ")).arg(name);
    const QString tail = (english ? QStringLiteral("    Engine: %1") : QStringLiteral("    解析エンジン: %1"))
                             .arg(halvane::tr(solver_label()));
    return head + (stats ? stats->text() : QString()) + tail;
}

QString AirfoilAnalysisView::solver_label() const {
    try {
        return qtext(get_solver(solver_panel->solver_key()).display_name());
    } catch (const std::exception&) {
        return QStringLiteral("XFOIL 6.99");
    }
}

void AirfoilAnalysisView::_set_batch_controls(bool enabled) {
    batch_action->setEnabled(enabled);
    run_button->setEnabled(enabled);
    solver_panel->batch->setEnabled(enabled);
}

// ------------------------------------------------------------ batch control

bool AirfoilAnalysisView::_resolve_search_conflict() {
    if (running_search() == nullptr) return true;
    const bool stop_search = prompts->ask_choice(
        this, QStringLiteral("GA探索が実行中です"),
        QStringLiteral("自動計算の「翼型自動選定＋最大飛距離 探索(GA)」が動いています。\n"
                       "バッチ解析も XFOIL と翼型データベースを使うので、同時に回すとCPUの取り合いとデータベースの書き込み衝突が起きます。\n\n"
                       "どちらを続けますか?"),
        QStringLiteral("GA探索を止めてバッチ解析を始める"), QStringLiteral("GA探索を続ける(バッチ解析はやめる)"));
    if (!stop_search) return false;
    _notify(QStringLiteral("GA探索を停止しています…(実行中の1個体が終わるまで数秒かかります)"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool stopped = false;
    try {
        // The individual being evaluated has to finish first.
        stopped = stop_running_search();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (stopped) return true;
    prompts->warn(this, QStringLiteral("GA探索の停止"),
                  QStringLiteral("GA探索が時間内に止まりませんでした。しばらく待ってからもう一度お試しください。"));
    return false;
}

void AirfoilAnalysisView::_start_batch() {
    if (_runner) {
        prompts->inform(this, QStringLiteral("バッチ解析"), QStringLiteral("すでにバッチ解析が動いています。"));
        return;
    }
    if (refuse_if_busy(this, BATCH, std::set<JobKind>{OPTIMIZATION})) return;
    if (!_resolve_search_conflict()) return;
    if (!_solver_ready()) return;
    const std::string key = solver_panel->solver_key();
    if (!parallel_batch_supports(key)) {
        // Moriya's methods run in the catalogue's own batch, one case after another.
        if (theory_engines::find(key)) MainWindow::_start_batch();
        return;
    }
    const SolverSpec& engine = get_solver(key);
    // Started from a menu or a button: a catalogue that is locked or damaged
    // is told, not thrown through the event loop.
    long long airfoils = 0;
    try {
        airfoils = static_cast<long long>(database::all_airfoils(db_path).size());
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("バッチ解析"), QStringLiteral("バッチ解析を始められませんでした: ") + qtext(error_message(e)));
        return;
    }
    if (_refuse_empty_catalogue(QStringLiteral("バッチ解析"), airfoils)) return;
    std::optional<std::string> exe;
    Json settings;
    if (key == theory_engines::XFOIL_KEY) {
        exe = _resolve_xfoil(true);
        if (!exe) return;
        airfoil_database_main::BatchDialog dialog(static_cast<int>(airfoils), this);
        if (prompts->run_dialog(dialog) != QDialog::Accepted) return;
        settings = dialog.settings();
    } else {
        std::unique_ptr<airfoil_database_main::EngineDialog> dialog(
            airfoil_database_main::make_engine_dialog(key, "全翼型バッチ", this));
        if (!dialog) return;
        dialog->prepare_for_batch();
        if (prompts->run_dialog(*dialog) != QDialog::Accepted) return;
        settings = dialog->settings();
    }
    const long long cases =
        key == theory_engines::XFOIL_KEY ? airfoils * static_cast<long long>(settings.at("reynolds_values").size()) : airfoils;
    // Whole sentences in the language on screen, the numbers put in.
    const bool english = is_english();
    QString condition;
    if (key == theory_engines::XFOIL_KEY) {
        condition = (english ? QStringLiteral("%1 Reynolds numbers, at most %2 cases.")
                             : QStringLiteral("%1 種類の Reynolds 数、最大 %2 ケースです。"))
                        .arg(settings.at("reynolds_values").size())
                        .arg(grouped_text(cases));
    } else if (key == "eppler") {
        condition = (english ? QStringLiteral("Eppler viscous analysis at Re=%1: %2 cases.")
                             : QStringLiteral("Re=%1 のEppler粘性解析で %2 ケースです。"))
                        .arg(qtext(format_g(settings.at("reynolds").get<double>(), 4)), grouped_text(cases));
    } else {
        condition = (english ? QStringLiteral("Inviscid theory: %1 cases.") : QStringLiteral("非粘性理論で %1 ケースです。"))
                        .arg(grouped_text(cases));
    }
    const QString name = halvane::tr(qtext(engine.display_name()));
    const QString message =
        (english ? QStringLiteral("%1 analyzes all %2 airfoils.\n%3 Cases already done are skipped.\n\n%4\n"
                                  "While it runs you can switch modes and use the modeling and the flight simulator.")
                 : QStringLiteral("%1 で全 %2 翼型を解析します。\n%3完了済みのケースはスキップされます。\n\n%4\n"
                                  "解析中もモードを切り替えて、モデリングや飛行シミュレータを使えます。"))
            .arg(name, grouped_text(airfoils), condition, halvane::tr(qtext(parallel_info())));
    BatchWorkersDialog workers_dialog(
        (english ? QStringLiteral("Automatic Analysis of All Airfoils with %1") : QStringLiteral("全翼型 %1 自動解析")).arg(name),
        message, default_workers(), this, prompts);
    if (prompts->run_dialog(workers_dialog) != QDialog::Accepted) return;
    const int workers = workers_dialog.workers();

    _set_batch_controls(false);
    try {
        _runner = new ParallelBatchRunner(catalogue(), db_path, key, settings, exe, workers, this);
    } catch (const std::exception& e) {
        _set_batch_controls(true);
        prompts->warn(this, QStringLiteral("バッチ解析"), QStringLiteral("バッチ解析を始められませんでした: ") + qtext(error_message(e)));
        return;
    }
    connect(_runner, &ParallelBatchRunner::progress, this, &AirfoilAnalysisView::_batch_progress_changed);
    // The finish is handled for the runner that sends it: one released for
    // exit may still report after a newer batch has started.
    connect(_runner, &ParallelBatchRunner::finished, this,
            [this, runner = _runner](const BatchSummary& s) { _runner_finished(runner, s); });
    _batch_title = name;
    batch_label->setText(halvane::tr(QString::fromUtf8(BATCH_TITLE)) + QStringLiteral(" — ") + name +
                         (english ? QStringLiteral("  preparing…") : QStringLiteral("  準備中…")));
    batch_progress->setRange(0, std::max(1, _runner->total));
    batch_progress->setValue(0);
    batch_stop->setEnabled(true);
    batch_bar->show();
    _notify((english ? QStringLiteral("Batch analysis with %1 started (workers: %2, %3 cases in all)")
                     : QStringLiteral("%1 のバッチ解析を %2 並列で開始しました (全 %3 ケース)"))
                .arg(name)
                .arg(workers)
                .arg(grouped_text(_runner->total)));
    _runner->start();
}

void AirfoilAnalysisView::_batch_progress_changed(int done, int total, const QString& message) {
    batch_progress->setMaximum(std::max(1, total));
    batch_progress->setValue(done);
    const QString text = (is_english() ? QStringLiteral("%1 — %2  %3 / %4 cases (%5 %)")
                                       : QStringLiteral("%1 — %2  %3 / %4 ケース (%5 %)"))
                             .arg(halvane::tr(QString::fromUtf8(BATCH_TITLE)), _batch_title, grouped_text(done),
                                  grouped_text(total), qtext(progress_percent_text(done, total)));
    batch_label->setText(text);
    // The case's airfoil name in `message` is marked as the user's.
    statusBar()->showMessage(LanguageManager::compose(text + QStringLiteral("    ") + message), 4000);
    emit batchProgress(done, total, message);
}

void AirfoilAnalysisView::_runner_finished(ParallelBatchRunner* runner, const BatchSummary& s) {
    if (runner == _runner) {
        _batch_finished(s);
        return;
    }
    // A runner released for exit whose close was then cancelled: it ends
    // without a box, and a newer batch keeps its runner, its bar and its own
    // finish report.
    runner->wait(3000);
    if (!runner->running()) runner->deleteLater();
    if (_runner) return;
    const bool quiet = std::exchange(_quiet_batch_finish, true);
    try {
        _batch_finished(s);
    } catch (...) {
        _quiet_batch_finish = quiet;
        throw;
    }
    _quiet_batch_finish = quiet;
}

void AirfoilAnalysisView::_batch_finished(const airfoil_database_main::BatchSummary& s) {
    if (ParallelBatchRunner* runner = std::exchange(_runner, nullptr)) {
        runner->wait(3000);
        if (!runner->running()) runner->deleteLater();
    }
    batch_bar->hide();
    _set_batch_controls(true);
    emit batchFinished(s);
    const QString text =
        (is_english() ? (s.stopped ? QStringLiteral("All-airfoil batch stopped  %1/%2 cases (saved %3 / skipped %4 / "
                                                    "errors %5  workers: %6)")
                                   : QStringLiteral("All-airfoil batch finished  %1/%2 cases (saved %3 / skipped %4 / "
                                                    "errors %5  workers: %6)"))
                      : (s.stopped ? QStringLiteral("翼型全解析バッチを停止しました  %1/%2 ケース (保存 %3 / スキップ %4 / "
                                                    "エラー %5  %6 並列)")
                                   : QStringLiteral("翼型全解析バッチを完了しました  %1/%2 ケース (保存 %3 / スキップ %4 / "
                                                    "エラー %5  %6 並列)")))
            .arg(grouped_text(s.done), grouped_text(s.total), grouped_text(s.saved), grouped_text(s.skipped),
                 grouped_text(s.errors), QString::number(s.workers));
    _notify(text);
    // Reached from the workers' report: a catalogue that cannot be read now
    // costs the run list, not the summary (nor the program).
    try {
        _load_runs();
    } catch (const std::exception& e) {
        _notify(QStringLiteral("翼型データベースを読めませんでした: ") +
                LanguageManager::with_user_path(qtext(error_message(e)), QString::fromStdString(db_path.string())));
    }
    if (!_quiet_batch_finish) prompts->inform(this, QStringLiteral("バッチ解析"), text);
}

void AirfoilAnalysisView::_stop_batch() {
    if (!_runner) {
        // The catalogue's own batch (Moriya's methods) stops as it does there.
        MainWindow::_stop_batch();
        return;
    }
    batch_stop->setEnabled(false);
    batch_label->setText(QStringLiteral("停止処理中…"));
    _notify(QStringLiteral("バッチ解析を停止しています(実行中の解析を終了中)"));
    _runner->stop();
}

void AirfoilAnalysisView::stop_batch_for_exit() {
    ParallelBatchRunner* runner = std::exchange(_runner, nullptr);
    if (!runner) return;
    // The application is quitting: the released runner's late finish report
    // shows no box that would hold the quit until the user answers it (it is
    // no longer the page's runner), and its progress no longer reaches the
    // bar, which a batch started after a cancelled close may own.
    disconnect(runner, &ParallelBatchRunner::progress, this, nullptr);
    runner->stop();
    runner->wait(4000);
}

bool AirfoilAnalysisView::stop_batch_and_wait(int wait_ms) {
    if (!_runner) return true;
    QPointer<ParallelBatchRunner> runner(_runner);
    _quiet_batch_finish = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_quiet_batch_finish};
    batch_stop->setEnabled(false);
    batch_label->setText(QStringLiteral("停止処理中…"));
    runner->stop();
    const QDeadlineTimer deadline(wait_ms);
    while (_runner && runner && runner->running()) {
        if (deadline.hasExpired()) break;
        runner->wait(100);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The finish report of workers that have just ended.
    if (_runner) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    _quiet_batch_finish = false;
    if (!_runner && (!runner || !runner->running())) return true;
    batch_stop->setEnabled(true);
    return false;
}

}  // namespace halvane::airfoil_view
