// The catalogue window's working commands: one analysis of the selected
// airfoil and the sequential batch over every airfoil (each on a worker
// thread behind a window-modal progress dialog), the engine readiness test
// and the XFOIL location, the run CSV export and the all-data archive, the
// deletions, and the about box.
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "airfoil/data_archive.h"
#include "airfoil/solver_registry.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/catalogue_plots.h"
#include "common/ui/progress_job.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_location.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/ui/qspec_design_view.h"
#include "common/data_location.h"
#include "airfoil/airfoil_coordinates.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/qt_number_text.h"

namespace halvane::airfoil_database_main {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

inline constexpr const char* NOT_AVAILABLE_YET = "まだ利用できません";

// "<kind>: <message>" of a failure; the message alone for an archive error.
// A library's own text (a file system or JSON error) comes inside a sentence
// of the interface's.
QString failure_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const data_archive::ArchiveError& e) {
        return qtext(e.what());
    } catch (const Error& e) {
        return qtext(std::string(e.kind()) + ": " + e.what());
    } catch (const std::exception& e) {
        return qtext("処理中にエラーが起きたため、中断しました。詳細: " + error_message(e));
    } catch (...) {
        return QStringLiteral("Error: 不明なエラー");
    }
}

// A line of the import's report ("機体 「試作機」→「試作機 (2)」") with the
// names it quotes in 「」 marked as the user's.
QString with_quoted_names_marked(const std::string& line) {
    const QString text = qtext(line);
    QString out;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QChar(0x300C)); open >= 0; open = text.indexOf(QChar(0x300C), from)) {
        const qsizetype close = text.indexOf(QChar(0x300D), open + 1);
        if (close < 0) break;
        out += text.mid(from, open + 1 - from) + LanguageManager::user_part(text.mid(open + 1, close - open - 1));
        from = close;
    }
    return out + text.mid(from);
}

// The archive operations' progress scale.
constexpr int PROGRESS_STEPS = 1000;

// Runs an archive operation on a worker thread behind `dialog`, whose cancel
// button asks the operation to stop; its result, or its exception, comes
// back here once it has ended. The dialog is deleted afterwards.
template <class Result>
Result run_archive_job(QProgressDialog* dialog,
                       const std::function<Result(const data_archive::Progress&, const data_archive::IsCancelled&)>& work) {
    std::unique_ptr<QProgressDialog> owned(dialog);
    ProgressJob job(*dialog);
    Result result{};
    job.run([&](const ProgressJob::Report& report, const ProgressJob& self) {
        const data_archive::Progress progress = [&report](long long done, long long total, const std::string& text) {
            report(total > 0 ? static_cast<int>(std::clamp<long long>(done * PROGRESS_STEPS / total, 0, PROGRESS_STEPS)) : 0,
                   text);
        };
        result = work(progress, [&self] { return self.cancelled(); });
    });
    return result;
}

// The warning text of a theory engine that cannot run.
const char* missing_engine_text(const std::string& key) {
    static const std::pair<const char*, const char*> TEXTS[] = {
        {"theodorsen", "Theodorsenコードが見つかりません。\n"}, {"eppler", "Epplerコードが見つかりません。\n"},
        {"imai", "今井コードが見つかりません。\n"},             {"moriguchi", "森口コードが見つかりません。\n"},
        {"moriya", "守屋コードが見つかりません。\n"},           {"mizuno_bem", "水野BEMコードが見つかりません。\n"},
    };
    for (const auto& [k, text] : TEXTS) {
        if (key == k) return text;
    }
    return nullptr;
}

// The run a row of the runs table shows, as it was listed.
database::RunKey listed_run(const QTableWidgetItem* item) {
    return {item->data(Qt::UserRole).toLongLong(), item->data(RUN_AIRFOIL_ROLE).toLongLong(),
            item->data(RUN_STORED_AT_ROLE).toByteArray().toStdString()};
}

}  // namespace

MainWindow::~MainWindow() {
    // Worker threads are the window's children: none may outlive it running.
    if (_worker) {
        _worker->stop();
        _worker->wait();
    }
    if (_batch_worker) {
        _batch_worker->stop();
        _batch_worker->wait();
    }
}

void MainWindow::_not_available_yet() {
    statusBar()->showMessage(halvane::tr(QString::fromUtf8(NOT_AVAILABLE_YET)), 4000);
}

void MainWindow::_disable_unavailable_commands() {
    const QString tip = QString::fromUtf8(NOT_AVAILABLE_YET);
    const data_archive::Operations& ops = data_archive::operations();
    for (QAction* action : findChildren<QAction*>()) {
        const QString text = action->text();
        const bool export_entry = action == archive_export_action || text == QStringLiteral("一括保存");
        const bool import_entry = action == archive_import_action || text == QStringLiteral("一括読込");
        if ((export_entry && !ops.export_ready()) || (import_entry && !ops.import_ready())) {
            action->setEnabled(false);
            action->setToolTip(tip);
        }
    }
    if (!data_archive::operations().export_run) export_csv_button->setToolTip(tip);
}

// ------------------------------------------------------------ engines and XFOIL

bool MainWindow::_solver_ready() {
    const SolverSpec* chosen = solver_panel->solver();
    if (chosen == nullptr) {
        prompts->inform(this, QStringLiteral("解析エンジン"), QStringLiteral("解析エンジンを選択してください。"));
        return false;
    }
    const SolverSpec& spec = *chosen;
    if (spec.design_only) {
        _open_inverse_design(spec.key);
        prompts->inform(this, QStringLiteral("解析エンジン"),
                        qtext(spec.display_name()) +
                            QStringLiteral("は翼型を作る逆設計エンジンです。\n\n「逆翼型設計」タブを開きました。"
                                           "目標分布を設定して「逆設計を計算」を押してください。"));
        return false;
    }
    if (const char* text = missing_engine_text(spec.key)) {
        const auto engine = theory_engines::engine(spec.key);
        if (!engine->available()) {
            prompts->warn(this, QStringLiteral("解析エンジン"), QString::fromUtf8(text) + qtext(engine->engine_file()));
            return false;
        }
    }
    return true;
}

std::optional<std::string> MainWindow::_resolve_xfoil(bool interactive) {
    if (auto found = xfoil_location::resolve(db_path)) return found;
    if (!interactive) return std::nullopt;
    if (!prompts->ask_yes_no(this, QStringLiteral("XFOILが見つかりません"),
                             QStringLiteral("xfoil.exeが既定位置、環境変数XFOIL_PATH、PATHのいずれにも見つかりません。\n\n"
                                            "実行ファイルの場所を指定しますか？"))) {
        return std::nullopt;
    }
    return _choose_xfoil();
}

std::optional<std::string> MainWindow::_choose_xfoil() {
    const std::string start = database::get_setting(db_path, database::XFOIL_EXECUTABLE_KEY, "").value_or("");
    const QString chosen = prompts->ask_open_path(
        this, QStringLiteral("xfoil.exeを選択"),
        start.empty() ? qtext(executable_folder().string()) : qtext(start),
        QStringLiteral("XFOIL実行ファイル (xfoil xfoil.exe);;実行ファイル (*.exe);;すべてのファイル (*)"));
    if (chosen.isEmpty()) return std::nullopt;
    // The Debian program is "xfoil"; "xfoil.exe" is accepted as well.
    const QString file_name = QFileInfo(chosen).fileName().toLower();
    if (file_name != QStringLiteral("xfoil.exe") && file_name != QStringLiteral("xfoil")) {
        prompts->warn(this, QStringLiteral("XFOIL設定"), QStringLiteral("選択されたファイル名がxfoil.exeではありません。"));
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(chosen.toStdString()), ec);
    if (ec) resolved = std::filesystem::absolute(chosen.toStdString());
    xfoil_location::choose(db_path, resolved.string());
    statusBar()->showMessage(
        LanguageManager::compose(QStringLiteral("XFOILを設定しました: ") + LanguageManager::user_part(chosen)), 5000);
    return resolved.string();
}

void MainWindow::_show_xfoil_status() {
    const auto path = _resolve_xfoil(false);
    const std::string saved = database::get_setting(db_path, database::XFOIL_EXECUTABLE_KEY, "").value_or("");
    if (path) {
        prompts->inform(this, QStringLiteral("XFOIL検出状況"),
                        QStringLiteral("XFOIL 6.99を使用できます。\n\n実行ファイル:\n") + qtext(*path));
        return;
    }
    prompts->warn(this, QStringLiteral("XFOIL検出状況"),
                  QStringLiteral("XFOILが見つかりません。\n保存済みパス: ") +
                      (saved.empty() ? QStringLiteral("なし") : qtext(saved)) +
                      QStringLiteral("\n\n設定メニューからxfoil.exeを指定してください。"));
}

// ------------------------------------------------------------ single analysis

bool MainWindow::_outline_refused(const QString& title) {
    // Stored points that no coordinate file could hold are reported and kept
    // as they are.
    try {
        airfoil_coordinates::check_outline(*current_coords, halvane::user_part(current_row->name));
    } catch (const InvalidValue& e) {
        prompts->warn(this, title, qtext(e.what()));
        return true;
    }
    return false;
}

bool MainWindow::_refuse_empty_catalogue(const QString& title, long long airfoils) {
    if (airfoils > 0) return false;
    prompts->inform(this, title, QString::fromUtf8(EMPTY_CATALOGUE_TEXT));
    return true;
}

void MainWindow::_start_analysis() {
    if (!_solver_ready()) return;
    if (!current_row) {
        // With nothing stored there is nothing to select: the user is told
        // how to fill the catalogue instead.
        long long airfoils = 1;
        try {
            airfoils = static_cast<long long>(database::all_airfoils(db_path).size());
        } catch (const std::exception&) {
            // An unreadable catalogue has been told where it was read.
        }
        if (_refuse_empty_catalogue(QStringLiteral("XFOIL解析"), airfoils)) return;
        prompts->inform(this, QStringLiteral("XFOIL解析"), QStringLiteral("翼型を選択してください。"));
        return;
    }
    if (_outline_refused(QStringLiteral("XFOIL解析"))) return;
    const std::string key = solver_panel->solver_key();
    std::optional<std::string> exe;
    if (key == theory_engines::XFOIL_KEY) {
        exe = _resolve_xfoil(true);
        if (!exe) return;
    }
    std::unique_ptr<EngineDialog> dialog(make_engine_dialog(key, halvane::user_part(current_row->name), this));
    if (!dialog) return;
    if (prompts->run_dialog(*dialog) != QDialog::Accepted) return;
    _analysis_settings = dialog->settings();
    dialog.reset();

    run_button->setEnabled(false);
    if (_analysis_progress) _analysis_progress->deleteLater();
    // Its cancel stops the run; the worker then ends with its stop message.
    _analysis_progress =
        new QProgressDialog(QStringLiteral("解析エンジンを準備中…"), QStringLiteral("中止"), 0, 100, this);
    connect(_analysis_progress, &QProgressDialog::canceled, this, [this] {
        if (_worker) _worker->stop();
    });
    _analysis_progress->setWindowModality(Qt::WindowModal);
    _analysis_progress->setMinimumDuration(0);
    escape_cancels(*_analysis_progress);
    _analysis_progress->show();

    if (_worker && _worker->isFinished()) _worker->deleteLater();
    SingleAnalysisWorker* worker = nullptr;
    if (key == theory_engines::XFOIL_KEY) {
        worker = new AnalysisWorker(current_row->name, *current_coords, _analysis_settings, exe);
    } else {
        worker = new TheoryWorker(theory_engines::engine(key), current_row->name, *current_coords, _analysis_settings,
                                  theory_engines::stored_run_settings(key, _analysis_settings).settings_key);
    }
    worker->setParent(this);
    _worker = worker;
    connect(worker, &SingleAnalysisWorker::progress, this, &MainWindow::_analysis_progress_update);
    connect(worker, &SingleAnalysisWorker::completed, this, &MainWindow::_analysis_completed);
    connect(worker, &SingleAnalysisWorker::failed, this, &MainWindow::_analysis_failed);
    worker->start();
}

void MainWindow::_analysis_progress_update(int i, int n, const QString& message) {
    if (!_analysis_progress) return;
    _analysis_progress->setMaximum(std::max(1, n));
    set_progress_value(*_analysis_progress, i);
    show_progress_label(*_analysis_progress, message);
}

void MainWindow::_analysis_completed(const std::shared_ptr<const AnalysisOutcome>& outcome) {
    int64_t run_id = 0;
    std::exception_ptr failure;
    try {
        if (!current_id) throw InvalidValue("翼型が見つかりません");
        run_id = outcome->save(db_path, *current_id);
    } catch (...) {
        failure = std::current_exception();
    }
    _close_analysis_progress();
    run_button->setEnabled(true);
    if (failure) {
        // The store refused the run (a locked or unwritable file).
        prompts->critical(this, QStringLiteral("翼型解析エラー"), failure_text(failure));
        return;
    }
    _load_runs();
    // A sweep without a converged angle is stored for the record as failed:
    // it is reported as the failure it is, not as saved results.
    if (const std::string reason = outcome->failure(); !reason.empty()) {
        statusBar()->showMessage(halvane::tr(QStringLiteral("失敗した解析を記録しました: Run #") + QString::number(run_id)),
                                 5000);
        prompts->critical(this, QStringLiteral("翼型解析エラー"),
                          qtext(outcome->solver_name) + QStringLiteral("の解析に失敗しました: ") + qtext(reason));
        return;
    }
    statusBar()->showMessage(halvane::tr(QStringLiteral("解析を保存しました: Run #") + QString::number(run_id)), 5000);
    prompts->inform(this, QStringLiteral("解析完了"),
                    qtext(outcome->solver_name) + QStringLiteral("の解析結果を保存しました。\n計算点: ") +
                        QString::number(outcome->converged_count()) + QStringLiteral("/") +
                        QString::number(outcome->requested_count()) + QStringLiteral(" 点"));
}

void MainWindow::_analysis_failed(const QString& message) {
    _close_analysis_progress();
    run_button->setEnabled(true);
    // A run the user stopped is no error.
    if (_worker && _worker->stop_requested()) {
        statusBar()->showMessage(halvane::tr(message), 5000);
        return;
    }
    prompts->critical(this, QStringLiteral("翼型解析エラー"), message);
}

void MainWindow::_close_analysis_progress() {
    if (!_analysis_progress) return;
    // Closing a progress dialog reports a cancel: the finished run has nothing to stop.
    disconnect(_analysis_progress, &QProgressDialog::canceled, this, nullptr);
    _analysis_progress->close();
}

// ------------------------------------------------------------ sequential batch

void MainWindow::_start_batch() {
    if (!_solver_ready()) return;
    const std::string key = solver_panel->solver_key();
    const SolverSpec& spec = get_solver(key);
    const long long airfoils = static_cast<long long>(database::all_airfoils(db_path).size());
    if (_refuse_empty_catalogue(QStringLiteral("バッチ解析"), airfoils)) return;
    const theory_engines::EngineEntry* entry = theory_engines::find(key);

    std::optional<std::string> exe;
    Json settings;
    QString case_text;
    long long total = airfoils;
    if (key == theory_engines::XFOIL_KEY) {
        exe = _resolve_xfoil(true);
        if (!exe) return;
        BatchDialog dialog(static_cast<int>(airfoils), this);
        if (prompts->run_dialog(dialog) != QDialog::Accepted) return;
        settings = dialog.settings();
        const long long n_re = static_cast<long long>(settings.at("reynolds_values").size());
        total = airfoils * n_re;
        case_text = QString::number(n_re) + QStringLiteral(" 種類のReynolds数、最大 ") + grouped_text(total) +
                    QStringLiteral(" ケース");
    } else if (entry != nullptr) {
        std::unique_ptr<EngineDialog> dialog(make_engine_dialog(key, "全翼型バッチ", this));
        if (!dialog) return;
        dialog->prepare_for_batch();
        if (prompts->run_dialog(*dialog) != QDialog::Accepted) return;
        settings = dialog->settings();
        case_text = (key == "eppler" ? QStringLiteral("Eppler粘性解析で ") : QStringLiteral("非粘性理論で ")) +
                    grouped_text(total) + QStringLiteral(" ケース");
    } else {
        return;
    }
    if (!prompts->ask_yes_no(this, QStringLiteral("バッチ解析の確認"),
                             qtext(spec.display_name()) + QStringLiteral("で全 ") + grouped_text(airfoils) +
                                 QStringLiteral(" 翼型を解析します。\n") + case_text +
                                 QStringLiteral("です。完了済みケースはスキップされます。\n\n開始しますか？"))) {
        return;
    }

    batch_action->setEnabled(false);
    run_button->setEnabled(false);
    _batch_errors.clear();
    if (_batch_progress) _batch_progress->deleteLater();
    _batch_progress = new QProgressDialog(QStringLiteral("バッチ解析を開始しています…"), QStringLiteral("停止"), 0,
                                          static_cast<int>(std::min<long long>(total, 0x7fffffff)), this);
    _batch_progress->setWindowTitle(QStringLiteral("全翼型 ") + qtext(spec.display_name()) + QStringLiteral(" 自動解析"));
    _batch_progress->setWindowModality(Qt::WindowModal);
    _batch_progress->setAutoClose(false);
    _batch_progress->setAutoReset(false);
    _batch_progress->setMinimumDuration(0);
    connect(_batch_progress, &QProgressDialog::canceled, this, [this] { _stop_batch(); });
    escape_cancels(*_batch_progress);
    _batch_progress->show();

    if (_batch_worker && _batch_worker->isFinished()) _batch_worker->deleteLater();
    SequentialBatchWorker* worker = nullptr;
    if (exe) {
        worker = new BatchWorker(db_path, *exe, settings);
    } else {
        worker = new TheoryBatchWorker(db_path, theory_engines::engine(key), settings,
                                       theory_engines::stored_run_settings(key, settings), entry->running_text);
    }
    worker->setParent(this);
    _batch_worker = worker;
    connect(worker, &SequentialBatchWorker::progress, this, &MainWindow::_batch_progress_update);
    connect(worker, &SequentialBatchWorker::case_error, this, &MainWindow::_batch_case_error);
    connect(worker, &SequentialBatchWorker::completed, this, &MainWindow::_batch_completed);
    worker->start();
}

void MainWindow::_stop_batch() {
    if (!_batch_worker || !_batch_worker->isRunning()) return;
    if (_batch_progress) show_progress_label(*_batch_progress, QStringLiteral("停止処理中… 実行中のXFOILを終了しています"));
    _batch_worker->stop();
}

void MainWindow::_batch_progress_update(int done, int total, const QString& message) {
    if (!_batch_progress) return;
    _batch_progress->setMaximum(total);
    set_progress_value(*_batch_progress, done);
    // The case's airfoil name is marked as the user's (the workers' labels).
    show_progress_label(*_batch_progress, message + QStringLiteral("\n") + grouped_text(done) + QStringLiteral(" / ") +
                                              grouped_text(total) + QStringLiteral(" ケース    エラー ") +
                                              grouped_text(_batch_errors.size()) + QStringLiteral("件"));
}

void MainWindow::_batch_case_error(const QString& message) {
    _batch_errors.append(message);
    if (_batch_errors.size() > 1000) _batch_errors.erase(_batch_errors.begin(), _batch_errors.end() - 1000);
}

void MainWindow::_batch_completed(const BatchSummary& s) {
    if (_batch_progress) _batch_progress->close();
    batch_action->setEnabled(true);
    run_button->setEnabled(true);
    _load_runs();
    const QString first = QStringLiteral("バッチ解析を") +
                          (s.stopped ? QStringLiteral("停止しました") : QStringLiteral("完了しました")) +
                          QStringLiteral("。");
    QString text = first + QStringLiteral("\n\n処理: ") + grouped_text(s.done) + QStringLiteral("/") + grouped_text(s.total) +
                   QStringLiteral("\n新規保存: ") + grouped_text(s.saved) + QStringLiteral("\n既存スキップ: ") +
                   grouped_text(s.skipped) + QStringLiteral("\nエラー: ") + grouped_text(s.errors);
    if (!s.failure.empty()) text += QStringLiteral("\n\n") + qtext(s.failure);
    if (!_batch_errors.isEmpty()) {
        text += QStringLiteral("\n\n直近のエラー:\n") + _batch_errors.mid(std::max<qsizetype>(0, _batch_errors.size() - 5)).join('\n');
    }
    prompts->inform(this, QStringLiteral("XFOILバッチ解析"), text);
    statusBar()->showMessage(halvane::tr(first), 5000);
}

// ------------------------------------------------------------ run CSV export

void MainWindow::_export_selected_run_csv() {
    const QList<QTableWidgetItem*> selected = runs_table->selectedItems();
    if (selected.isEmpty()) return;
    const auto& export_run = data_archive::operations().export_run;
    if (!export_run) {
        _not_available_yet();
        return;
    }
    const long long run_id = selected.front()->data(Qt::UserRole).toLongLong();
    const std::string name = current_row ? current_row->name : "翼型";
    const QString folder = prompts->ask_folder(this, QStringLiteral("CSV の保存先フォルダを選ぶ"), QDir::homePath());
    if (folder.isEmpty()) return;
    std::vector<std::filesystem::path> written;
    const QString title = QStringLiteral("解析データのCSV出力");
    try {
        written = run_archive_job<std::vector<std::filesystem::path>>(
            _archive_progress(title, QStringLiteral("CSV を書き出しています…")),
            [&](const data_archive::Progress& progress, const data_archive::IsCancelled& cancelled) {
                return export_run(db_path, run_id, folder.toStdString(), name, progress, cancelled);
            });
    } catch (const Cancelled&) {
        statusBar()->showMessage(halvane::tr(QStringLiteral("CSV の書き出しを中止しました")), 4000);
        return;
    } catch (...) {
        prompts->warn(this, title, LanguageManager::with_user_path(failure_text(std::current_exception()), folder));
        return;
    }
    QStringList names;
    for (size_t i = 0; i < written.size() && i < 6; ++i) {
        names << LanguageManager::user_part(qtext(written[i].filename().string()));
    }
    QString listing = names.join('\n');
    if (written.size() > 6) listing += QStringLiteral("\nほか ") + QString::number(written.size() - 6) + QStringLiteral(" 件");
    const QString count = QString::number(written.size());
    prompts->inform(this, title,
                    count + QStringLiteral(" 件のファイルを書き出しました。\n\n") + LanguageManager::user_part(folder) +
                        QStringLiteral("\n\n") + listing);
    statusBar()->showMessage(LanguageManager::compose(QStringLiteral("CSV を ") + count + QStringLiteral(" 件書き出しました: ") +
                                                      LanguageManager::user_part(folder)),
                             5000);
}

// ------------------------------------------------------------ archive

QProgressDialog* MainWindow::_archive_progress(const QString& title, const QString& label) {
    auto* dialog = new QProgressDialog(label, QStringLiteral("中止"), 0, PROGRESS_STEPS, this);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    return dialog;
}

void MainWindow::_export_archive() {
    const data_archive::Operations& ops = data_archive::operations();
    if (!ops.export_ready()) {
        _not_available_yet();
        return;
    }
    const QString title = QStringLiteral("データを一括保存");
    data_archive::Counts counts = ops.database_counts(db_path);
    const data_archive::StoreCounts others = ops.other_counts();
    for (const auto& [key, value] : others.counts) counts[key] = value;
    if (!others.unreadable.empty()) {
        // A store that cannot be read shows as 0 in the dialog: the user is
        // told which, before choosing what to save.
        QStringList files;
        for (const std::string& failure : others.unreadable) files << qtext(failure);
        prompts->warn(this, title,
                      QStringLiteral("次のデータベースを読めないため、その件数を 0 としています。その種類を選ぶと書き出しは失敗します。") +
                          QStringLiteral("\n\n") + files.join('\n'));
    }
    if (!archive_has_data(counts)) {
        prompts->inform(this, title, QStringLiteral("書き出すデータがありません。"));
        return;
    }
    std::map<std::string, long long> dialog_counts(counts.begin(), counts.end());
    for (const char* key : {"runs", "points", "cp_points", "used_airfoils", "own_airfoils", "aircraft", "propellers",
                            "flights", "autocalc"}) {
        dialog_counts.emplace(key, 0);
    }
    ArchiveExportDialog dialog(dialog_counts, ops.app_version, this);
    if (prompts->run_dialog(dialog) != QDialog::Accepted) return;
    const std::set<std::string> sections = dialog.sections();
    if (sections.empty()) {
        prompts->inform(this, title, QStringLiteral("保存する種類を選んでください。"));
        return;
    }
    const QString proposed = QDir::home().filePath(QStringLiteral("brca_data_") +
                                                   QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                                   QString::fromUtf8(data_archive::SUFFIX));
    const QString path = prompts->ask_save_path(this, QStringLiteral("データの保存先"), proposed,
                                                QString::fromUtf8(data_archive::FILE_FILTER));
    if (path.isEmpty()) return;

    data_archive::ExportResult result;
    try {
        const data_archive::ExportRequest request{db_path, path.toStdString(), dialog.cp->isChecked(),
                                                  dialog.all_airfoils->isChecked(), sections};
        result = run_archive_job<data_archive::ExportResult>(
            _archive_progress(title, QStringLiteral("データを書き出しています…")),
            [&](const data_archive::Progress& progress, const data_archive::IsCancelled& cancelled) {
                return ops.export_archive(request, progress, cancelled);
            });
    } catch (...) {
        prompts->warn(this, title, LanguageManager::with_user_path(failure_text(std::current_exception()), path));
        return;
    }
    if (result.cancelled) {
        statusBar()->showMessage(halvane::tr(QStringLiteral("データの書き出しを中止しました")), 4000);
        return;
    }
    const QString size = qtext(DatabaseCleanupDialog::human_bytes(static_cast<double>(result.size)));
    const data_archive::Counts& c = result.counts;
    const QString written = LanguageManager::user_part(qtext(result.path.string()));
    prompts->inform(this, title,
                    QStringLiteral("解析 ") + grouped_text(c.of("runs")) + QStringLiteral(" 件（計算点 ") + grouped_text(c.of("points")) +
                        QStringLiteral("）/ 翼型 ") + grouped_text(c.of("airfoils")) + QStringLiteral(" 件 / 機体 ") +
                        grouped_text(c.of("aircraft")) + QStringLiteral(" 件 / プロペラ ") + grouped_text(c.of("propellers")) +
                        QStringLiteral(" 件 / 飛行記録 ") + grouped_text(c.of("flights")) + QStringLiteral(" 件 / 再生時系列 ") +
                        grouped_text(c.of("flight_samples")) + QStringLiteral(" サンプル / 自動計算 ") +
                        grouped_text(c.of("autocalc")) + QStringLiteral(" 件\nを保存しました。\n\n") + written +
                        QStringLiteral("\n") + size);
    statusBar()->showMessage(LanguageManager::compose(QStringLiteral("データを書き出しました: ") + written +
                                                      QStringLiteral("（") + size + QStringLiteral("）")),
                             6000);
}

void MainWindow::_import_archive() {
    const data_archive::Operations& ops = data_archive::operations();
    if (!ops.import_ready()) {
        _not_available_yet();
        return;
    }
    const QString title = QStringLiteral("データを一括読み込み");
    const QString path = prompts->ask_open_path(this, QStringLiteral("データ書庫を開く"), QDir::homePath(),
                                                QString::fromUtf8(data_archive::FILE_FILTER));
    if (path.isEmpty()) return;
    // Opening a file from outside (its directory, its manifest) may take a
    // while: it runs on a worker thread like the import itself.
    data_archive::ArchiveDescription d;
    try {
        d = run_archive_job<data_archive::ArchiveDescription>(
            _archive_progress(title, QStringLiteral("データ書庫を調べています…")),
            [&](const data_archive::Progress&, const data_archive::IsCancelled&) {
                return ops.describe_archive(path.toStdString());
            });
    } catch (...) {
        prompts->warn(this, title, LanguageManager::with_user_path(failure_text(std::current_exception()), path));
        return;
    }
    QString note = d.include_cp ? QString() : QStringLiteral("\n（Cp分布・境界層は入っていません）");
    note += qtext(skipped_entries_block(d.skipped));
    const QString version = QStringLiteral("\u3000作成した版: ") +
                            (d.app_version.empty() ? QStringLiteral("—") : qtext(d.app_version)) +
                            (d.newer ? QStringLiteral("（この版より新しい）") : QString());
    const data_archive::Counts& n = d.counts;
    const QString question =
        LanguageManager::user_part(QFileInfo(path).fileName()) + QStringLiteral("\n作成日時: ") +
        (d.created_at.empty() ? QStringLiteral("—") : qtext(d.created_at)) + version + QStringLiteral("\n解析 ") +
        grouped_text(n.of("runs")) + QStringLiteral(" 件 / 翼型 ") + grouped_text(n.of("airfoils")) + QStringLiteral(" 件 / 機体 ") +
        grouped_text(n.of("aircraft")) + QStringLiteral(" 件 / プロペラ ") + grouped_text(n.of("propellers")) +
        QStringLiteral(" 件 / 飛行記録 ") + grouped_text(n.of("flights")) + QStringLiteral(" 件 / 再生時系列 ") +
        grouped_text(n.of("flight_samples")) + QStringLiteral(" サンプル / 自動計算 ") + grouped_text(n.of("autocalc")) +
        QStringLiteral(" 件") + note +
        QStringLiteral("\n\nこのうち、いまのデータベースに無いものだけを取り込みます。よろしいですか？");
    if (!prompts->ask_yes_no(this, title, question)) return;

    data_archive::ImportResult r;
    try {
        r = run_archive_job<data_archive::ImportResult>(
            _archive_progress(title, QStringLiteral("データを取り込んでいます…")),
            [&](const data_archive::Progress& progress, const data_archive::IsCancelled& cancelled) {
                return ops.import_archive(db_path, path.toStdString(), progress, cancelled);
            });
    } catch (...) {
        prompts->warn(this, title, LanguageManager::with_user_path(failure_text(std::current_exception()), path));
        return;
    }
    _load_results();
    _load_runs();
    const data_archive::Counts& c = r.counts;
    const auto line = [&c](const char* head, const char* added, const char* skipped) {
        return QString::fromUtf8(head) + grouped_text(c.of(added)) + QStringLiteral(" 件を追加（既にある ") +
               grouped_text(c.of(skipped)) + QStringLiteral(" 件は飛ばしました");
    };
    QString text = r.cancelled ? QStringLiteral("取り込みを中止しました（そこまでの分は入っています）。\n\n") : QString();
    text += line("解析: ", "runs_added", "runs_skipped") + QStringLiteral(" / 計算点 ") + grouped_text(c.of("points")) +
            QStringLiteral("）\n") + line("翼型: ", "airfoils_added", "airfoils_skipped") + QStringLiteral("）\n") +
            line("機体: ", "aircraft_added", "aircraft_skipped") + QStringLiteral("）\n") +
            line("プロペラ: ", "propellers_added", "propellers_skipped") + QStringLiteral("）\n") +
            line("飛行記録: ", "flights_added", "flights_skipped") + QStringLiteral(" / 再生時系列 ") +
            grouped_text(c.of("flight_samples_added")) + QStringLiteral(" サンプルを追加）\n") +
            line("自動計算: ", "autocalc_added", "autocalc_skipped") + QStringLiteral("）");
    if (!r.renamed.empty()) {
        QStringList names;
        for (size_t i = 0; i < r.renamed.size() && i < 6; ++i) names << with_quoted_names_marked(r.renamed[i]);
        text += QStringLiteral("\n\n同じ名前があったので、名前を変えて足しました:\n") + names.join('\n');
        if (r.renamed.size() > 6) text += QStringLiteral("\nほか ") + QString::number(r.renamed.size() - 6) + QStringLiteral(" 件");
    }
    if (!r.notes.empty()) {
        QStringList notes;
        for (size_t i = 0; i < r.notes.size() && i < 6; ++i) notes << with_quoted_names_marked(r.notes[i]);
        text += QStringLiteral("\n\n取り込みの注意:\n") + notes.join('\n');
        if (r.notes.size() > 6) text += QStringLiteral("\nほか ") + QString::number(r.notes.size() - 6) + QStringLiteral(" 件");
    }
    text += qtext(skipped_sections_block(r.skipped_sections));
    if (!r.dropped_columns.empty()) {
        QStringList columns;
        for (const std::string& column : r.dropped_columns) {  // a std::set: sorted by name
            if (columns.size() == 8) break;
            columns << qtext(column);
        }
        text += QStringLiteral("\n\n新しい版で増えた欄 ") + QString::number(r.dropped_columns.size()) +
                QStringLiteral(" 個は落としました:\n") + columns.join(QStringLiteral("、"));
        if (r.dropped_columns.size() > 8) text += QStringLiteral("\u3000ほか");
    }
    prompts->inform(this, title, text);
    statusBar()->showMessage(halvane::tr(QStringLiteral("解析 ") + grouped_text(c.of("runs_added")) +
                                         QStringLiteral(" 件・機体 ") + grouped_text(c.of("aircraft_added")) +
                                         QStringLiteral(" 件・プロペラ ") + grouped_text(c.of("propellers_added")) +
                                         QStringLiteral(" 件・飛行記録 ") + grouped_text(c.of("flights_added")) +
                                         QStringLiteral(" 件・自動計算 ") + grouped_text(c.of("autocalc_added")) +
                                         QStringLiteral(" 件を取り込みました")),
                             6000);
}

// ------------------------------------------------------------ deletions

void MainWindow::_delete_selected_run() {
    const QList<QTableWidgetItem*> selected = runs_table->selectedItems();
    if (selected.isEmpty()) return;
    const database::RunKey listed = listed_run(selected.front());
    const long long run_id = listed.id;
    if (!prompts->ask_yes_no(this, QStringLiteral("解析結果を削除"),
                             QStringLiteral("選択した解析結果を1件削除します。よろしいですか？"))) {
        return;
    }
    bool deleted = false;
    try {
        // Each deletion first checks the whole catalogue file (a second or
        // more on a catalogue of some hundred megabytes) and waits for the
        // catalogue while another program writes it: off the window's thread.
        run_store_job(this, QStringLiteral("解析結果を削除"), QStringLiteral("解析結果を削除しています…"),
                      [path = db_path, &listed, &deleted] { deleted = database::delete_listed_runs(path, {listed}) == 1; });
    } catch (...) {
        prompts->warn(this, QStringLiteral("解析結果を削除"), failure_text(std::current_exception()));
        return;
    }
    _load_runs();
    if (!deleted) {
        // Deleted meanwhile by another program, and perhaps its id given to
        // a run stored since, which stays: the list now shows what is stored.
        prompts->warn(this, QStringLiteral("解析結果を削除"), QStringLiteral("対象データが見つかりませんでした。"));
        return;
    }
    statusBar()->showMessage(
        halvane::tr(QStringLiteral("解析結果 (ID=") + QString::number(run_id) + QStringLiteral(") を削除しました")),
        4000);
}

void MainWindow::_delete_all_runs_for_airfoil() {
    if (!current_id) return;
    const QString name = current_row ? LanguageManager::user_part(qtext(current_row->name)) : QString();
    // The runs listed are the ones deleted, each while it is still the run
    // listed: a run that another copy of the program stores meanwhile stays,
    // also under the id of a listed run it deleted.
    std::vector<database::RunKey> listed;
    for (int row = 0; row < runs_table->rowCount(); ++row) listed.push_back(listed_run(runs_table->item(row, 0)));
    if (!prompts->ask_yes_no(this, QStringLiteral("解析結果を全削除"),
                             QStringLiteral("「") + name + QStringLiteral("」の解析結果をすべて削除します。よろしいですか？"))) {
        return;
    }
    int count = 0;
    try {
        run_store_job(this, QStringLiteral("解析結果を全削除"), QStringLiteral("解析結果を削除しています…"),
                      [path = db_path, &count, &listed] { count = database::delete_listed_runs(path, listed); });
    } catch (...) {
        prompts->warn(this, QStringLiteral("解析結果を全削除"), failure_text(std::current_exception()));
        return;
    }
    _load_runs();
    const QString done = LanguageManager::compose(QStringLiteral("「") + name + QStringLiteral("」の解析結果を") +
                                                  grouped_text(count) + QStringLiteral("件削除しました"));
    statusBar()->showMessage(done, 4000);
    const QString note = bulk_deletion_note(static_cast<int64_t>(listed.size()), count, runs_table->rowCount());
    if (!note.isEmpty()) prompts->inform(this, QStringLiteral("解析結果を全削除"), done + note);
}

void MainWindow::_delete_selected_airfoil() {
    const QString title = QStringLiteral("翼型データを削除");
    if (!current_id || !current_row) {
        prompts->inform(this, title, QStringLiteral("翼型を選択してください。"));
        return;
    }
    const QString name = LanguageManager::user_part(qtext(current_row->name));
    if (!prompts->ask_yes_no(this, title,
                             QStringLiteral("「") + name + QStringLiteral("」(") +
                                 LanguageManager::user_part(qtext(current_row->filename)) +
                                 QStringLiteral(") をデータベースから削除しますか?\n座標と、この翼型の全解析結果も削除されます。\n"
                                                "この操作は元に戻せません。"))) {
        return;
    }
    bool deleted = false;
    try {
        run_store_job(this, title, QStringLiteral("翼型データを削除しています…"),
                      [path = db_path, &deleted, id = *current_id] { deleted = database::delete_airfoil(path, id); });
    } catch (...) {
        prompts->warn(this, title, failure_text(std::current_exception()));
        return;
    }
    if (!deleted) {
        prompts->warn(this, title, QStringLiteral("対象データが見つかりませんでした。"));
        return;
    }
    current_id.reset();
    current_row.reset();
    current_coords = std::make_shared<const Eigen::MatrixX2d>(0, 2);
    plot->set_airfoil("", current_coords);
    info->setText(QStringLiteral("翼型を選択してください"));
    coords_table->setRowCount(0);
    // Without an airfoil: no runs, every result page cleared, the run
    // commands off.
    _load_runs();
    _load_results();
    statusBar()->showMessage(
        LanguageManager::compose(QStringLiteral("「") + name + QStringLiteral("」をデータベースから削除しました")), 5000);
}

void MainWindow::_open_database_cleanup() {
    DatabaseCleanupDialog dialog(db_path, this);
    dialog.prompts = prompts;
    prompts->run_dialog(dialog);
    _load_runs();
}

// ------------------------------------------------------------ design, about

void MainWindow::_open_qspec_design() {
    if (!current_row || current_coords->rows() < 8) {
        prompts->inform(this, QStringLiteral("Qspec逆設計"), QStringLiteral("翼型を選択してください。"));
        return;
    }
    if (_outline_refused(QStringLiteral("Qspec逆設計"))) return;
    const bool shown = qspec_design_view::open_qspec_design(this, QString::fromStdString(current_row->name),
                                                            *current_coords,
                                                            QString::fromStdString(db_path.string()), *prompts);
    if (shown) _load_results();
}

void MainWindow::_about() {
    const QString title = QStringLiteral("２D翼型データベース+（Brisane）");
    QMessageBox::about(this, title,
                       title + QStringLiteral("\n\nUIUC の Selig 形式 DAT 翼型ファイルを SQLite 3 データベースに収め、"
                                              "検索・表示・書き出しを行う Qt 6 製のアプリケーションです。"));
}

}  // namespace halvane::airfoil_database_main
