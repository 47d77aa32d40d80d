// The status-bar panels of the long background jobs (the batch analysis of
// all airfoils and the automatic-calculation search) and the close of the
// main window, which first stops or waits for a job behind a progress dialog,
// then asks before it drops wing-table edits not yet applied
// (the docks' and the open method windows'), offers to save edited models,
// asks about each running job, asks the modal windows open over it their own
// questions, all before any closes, and only when all have agreed closes them
// and stops the jobs.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "aircraft/aircraft_geometry.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/window_texts.h"
#include "common/error_message.h"
#include "common/language.h"
#include "common/ui/close_questions.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/window_utils.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/simulation_db_view.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_view.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane {

namespace {

constexpr int CLOSE_WAIT_MS = 20000;

// Ctrl+Q typed in a modal window over the main window, where the window's
// own quit entry cannot be reached: the window is closed as from its menu,
// asking as usual; its close ends by closing the modal windows as their own
// close does, each asking about its edits, so that their event loops end
// and the application quits, or one kept keeps the main window too.
class QuitFromModalWindows : public QObject {
public:
    explicit QuitFromModalWindows(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (!window_ || !modal || modal == window_) return false;
        if (pending_) return true;
        pending_ = true;
        QTimer::singleShot(0, window_, [this] {
            // Ctrl+Q in the quit's own questions does nothing more.
            if (window_) window_->close();
            pending_ = false;
        });
        return true;
    }

private:
    QPointer<QWidget> window_;
    bool pending_ = false;
};

// The main window's own yes/no question, for the checks that ask through Prompts.
class WindowQuestion final : public Prompts {
public:
    explicit WindowQuestion(std::function<bool(const QString&, const QString&)> ask) : ask_(std::move(ask)) {}
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override { return ask_(title, text); }

private:
    std::function<bool(const QString&, const QString&)> ask_;
};

}  // namespace

void HalvaneMainWindow::_quit_through_modal_windows() {
    qApp->installEventFilter(new QuitFromModalWindows(this));
}

QWidget* HalvaneMainWindow::_job_panel(QLabel*& label, QProgressBar*& progress, QPushButton*& stop,
                                       const QString& label_style, const QString& stop_tooltip) {
    auto* panel = new QWidget(this);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label = new QLabel(panel);
    label->setStyleSheet(label_style);
    progress = new QProgressBar(panel);
    progress->setMaximumWidth(180);
    stop = new QPushButton(QStringLiteral("停止"), panel);
    stop->setToolTip(stop_tooltip);
    layout->addWidget(label);
    layout->addWidget(progress);
    layout->addWidget(stop);
    insert_first_permanent(statusBar(), panel);
    panel->hide();
    return panel;
}

// ----------------------------------------------------------------- batch

void HalvaneMainWindow::_build_batch_status() {
    batch_status = _job_panel(batch_status_label, batch_status_progress, batch_status_stop,
                              QStringLiteral("color: #b33; font-weight: bold;"),
                              QStringLiteral("実行中の翼型バッチ解析を止めます"));
    connect(batch_status_stop, &QPushButton::clicked, this, [this] { _stop_airfoil_batch(); });
}

BatchJobPage* HalvaneMainWindow::airfoil_view() const { return airfoil_page.widget ? airfoil_page.jobs : nullptr; }

bool HalvaneMainWindow::_batch_running() const {
    const BatchJobPage* page = airfoil_view();
    return page && page->batch_running();
}

void HalvaneMainWindow::_on_batch_progress(int done, int total, const QString& /*message*/) {
    if (!batch_status) return;
    const QString solver = airfoil_page.batch_title ? airfoil_page.batch_title() : QString();
    batch_status_label->setText(
        QString::fromStdString(batch_progress_label(BATCH_TITLE, solver.toStdString(), done, total)));
    batch_status_progress->setMaximum(std::max(1, total));
    batch_status_progress->setValue(done);
    batch_status_stop->setEnabled(true);
    batch_status->setVisible(mode != AppMode::Airfoil);
}

void HalvaneMainWindow::_on_batch_finished(const BatchSummary& summary) {
    if (batch_status) batch_status->hide();
    _show_status_message(
        QString::fromStdString(batch_finished_message(summary.stopped, summary.done, summary.total)));
}

void HalvaneMainWindow::_stop_airfoil_batch() {
    if (!_batch_running()) {
        if (batch_status) batch_status->hide();
        return;
    }
    batch_status_stop->setEnabled(false);
    batch_status_label->setText(halvane::tr(qstring(BATCH_TITLE)) +
                                (is_english() ? QStringLiteral(" — stopping…") : QStringLiteral(" — 停止処理中…")));
    if (airfoil_page.stop_batch) airfoil_page.stop_batch();
}

// ---------------------------------------------------------------- search

void HalvaneMainWindow::_build_search_status() {
    search_status = _job_panel(search_status_label, search_status_progress, search_status_stop,
                               QStringLiteral("color: #175; font-weight: bold;"),
                               QStringLiteral("実行中の翼型自動選定＋GA探索を止めます"));
    connect(search_status_stop, &QPushButton::clicked, this, [this] { _stop_autocalc_search(); });
    _search_worker = nullptr;
}

void HalvaneMainWindow::_disconnect_search_worker() {
    QObject::disconnect(search_progress_connection_);
    QObject::disconnect(search_finished_connection_);
    search_progress_connection_ = {};
    search_finished_connection_ = {};
}

void HalvaneMainWindow::attach_autocalc_search(SearchWorker* worker) {
    if (!search_status) _build_search_status();
    _disconnect_search_worker();
    _search_worker = worker;
    if (worker) {
        search_progress_connection_ =
            connect(worker, &SearchWorker::advanced, this, &HalvaneMainWindow::_on_search_progress);
        search_finished_connection_ =
            connect(worker, &QThread::finished, this, [this, worker] { _on_search_finished(worker); });
        // A search that ended before this connection is reported all the same
        // (the handler takes each worker's end once).
        if (worker->ended())
            QMetaObject::invokeMethod(
                this, [this, w = QPointer<SearchWorker>(worker)] { _on_search_finished(w); }, Qt::QueuedConnection);
    }
    search_status_stop->setEnabled(true);
    search_status_label->setText(QStringLiteral("翼型自動選定＋GA探索 — 実行中"));
    search_status_progress->setRange(0, 0);
    search_status->show();
    _schedule_fit_window();
}

void HalvaneMainWindow::detach_autocalc_search() {
    if (_search_worker) _disconnect_search_worker();
    _search_worker = nullptr;
    if (search_status) search_status->hide();
}

void HalvaneMainWindow::_on_search_progress(int done, int total, const QString& message) {
    if (!search_status) return;
    if (total > 1) {
        search_status_progress->setRange(0, total);
        search_status_progress->setValue(done);
    } else {
        search_status_progress->setRange(0, 0);
    }
    search_status_label->setText(QStringLiteral("GA探索 — ") + message);
}

void HalvaneMainWindow::_on_search_finished(SearchWorker* worker) {
    if (!worker || worker != _search_worker) return;
    _disconnect_search_worker();
    _search_worker = nullptr;
    if (search_status) search_status->hide();
    const std::optional<QString> failure = worker->failure();
    const std::optional<double> best = worker->best_distance_m();
    const std::optional<std::string> reason =
        failure ? std::optional<std::string>(failure->toStdString()) : std::nullopt;
    _show_status_message(QString::fromStdString(search_finished_message(best, reason)), best || failure ? 12000 : 8000);
}

void HalvaneMainWindow::_stop_autocalc_search() {
    if (!_search_worker || !_search_worker->isRunning()) {
        if (search_status) search_status->hide();
        return;
    }
    search_status_stop->setEnabled(false);
    search_status_label->setText(QStringLiteral("GA探索 — 停止処理中…(実行中の1個体が終わるまで数秒)"));
    _search_worker->requestInterruption();
}

bool HalvaneMainWindow::search_running() const {
    if (_search_worker && _search_worker->isRunning()) return true;
    return running_search() != nullptr;
}

// ------------------------------------------------------------- shutdown

bool HalvaneMainWindow::_stop_running_search(int wait_ms) { return stop_running_search(wait_ms, this); }

bool HalvaneMainWindow::_stop_running_optimization(int wait_ms) {
    QPointer<QThread> worker = running_optimization();
    if (!worker) return true;
    worker->requestInterruption();
    return wait_for_thread(worker, wait_ms);
}

// ------------------------------------------------------------- unsaved models

HalvaneMainWindow::ModelSnapshot HalvaneMainWindow::_model_snapshot(PropellerGLWidget& view) const {
    ModelSnapshot snapshot{geometry::propeller_snapshot(view.spec), std::nullopt};
    if (const aircraft::AircraftSpec* airframe = _airframe_of(view)) {
        // An airframe without fuselage sections is weighed with the ones the
        // side view and the fairing window write into it when they open (the
        // sections of the body as it is): that fill-in is the program's, and
        // an airframe stored without them still agrees with its store, while
        // every edit of the body or of the sections is seen.
        snapshot.airframe = *airframe;
        try {
            aircraft::seed_fuselage_stations(*snapshot.airframe);
        } catch (const std::exception&) {
            // A body whose sections cannot be written (no editor could
            // write them either) is weighed as it is.
            snapshot.airframe = *airframe;
        }
    }
    return snapshot;
}

bool HalvaneMainWindow::_only_blade_table_filled_in(PropellerGLWidget& view) const {
    const auto stored = _stored_models.find(&view);
    if (stored == _stored_models.end()) return false;
    const ModelSnapshot now = _model_snapshot(view);
    if (now.airframe != stored->second.airframe) return false;
    // The propeller as stored, with the station table the dimension editor
    // makes from its blade when it opens on a propeller that has none.
    geometry::PropellerSpec filled;
    for (const auto& field : geometry::propeller_spec_fields()) {
        const std::string name(field.name);
        if (!stored->second.propeller.contains(name) ||
            !geometry::set_propeller_field(filled, field.name, stored->second.propeller.at(name)))
            return false;
    }
    if (!filled.blade_table().empty()) return false;
    try {
        geometry::seed_blade_table(filled);
    } catch (const std::exception&) {
        return false;
    }
    return geometry::propeller_snapshot(filled) == now.propeller;
}

void HalvaneMainWindow::_mark_stored(PropellerGLWidget* view) {
    if (view) _stored_models.insert_or_assign(view, _model_snapshot(*view));
}

void HalvaneMainWindow::_model_stored_from_window(PropellerGLWidget* view) {
    if (!view) return;
    _mark_stored(view);
    if (!db_dock.dock || !db_dock.refresh) return;
    // The row is stored: a store the list cannot read now is told, and the
    // list stays as it was until its next refresh.
    try {
        db_dock.refresh();
    } catch (const std::exception& e) {
        _show_status_message(LanguageManager::with_store_paths(QString::fromStdString(error_message(e))));
    }
}

std::vector<PropellerGLWidget*> HalvaneMainWindow::_edited_models() {
    std::vector<PropellerGLWidget*> edited;
    for (PropellerGLWidget* view : {glwidget, glider_model, hpa_model}) {
        if (!view) continue;
        // A text an editor cannot read was told before (_typed_numbers_read)
        // and stays in its box: what the boxes read is weighed.
        view->commit_pending_edits();
        const auto stored = _stored_models.find(view);
        if (stored != _stored_models.end() && !(stored->second == _model_snapshot(*view))) edited.push_back(view);
    }
    return edited;
}

bool HalvaneMainWindow::_typed_numbers_read(std::initializer_list<PropellerGLWidget*> views) {
    for (PropellerGLWidget* view : views) {
        if (!view) continue;
        std::optional<QString> refusal = view->commit_pending_edits();
        if (!refusal) continue;
        if (view != active_view()) {
            // The box to mend is brought on screen and focused there.
            try {
                set_mode(view == glwidget ? AppMode::Propeller
                                          : view == hpa_model ? AppMode::HpaModel : AppMode::GliderModel);
            } catch (const std::exception& e) {
                qCWarning(lc_app).noquote() << QString::fromUtf8(e.what());
            }
            if (view == active_view()) refusal = view->commit_pending_edits().value_or(*refusal);
        }
        const auto warn = [this](const QString& title, const QString& text) { _warn(title, text); };
        tell_typed_numbers_refusal(this, refusal, warn);
        return false;
    }
    return true;
}

bool HalvaneMainWindow::_save_model(PropellerGLWidget* view) {
    const bool propeller = view == glwidget;
    LibraryDockHandle& dock = propeller ? prop_dock : db_dock;
    if (!build_dock(dock) || !dock.save_as) return false;
    // The docks save the model of the mode on screen. Entering the
    // human-powered modelling mode hands its nose propeller the propeller
    // mode's one; the model to be saved keeps the propeller it was edited with.
    const geometry::PropellerSpec own_propeller = view->spec;
    const auto stored = _stored_models.find(view);
    const std::optional<ModelSnapshot> stored_before =
        stored != _stored_models.end() ? std::optional<ModelSnapshot>(stored->second) : std::nullopt;
    set_mode(propeller ? AppMode::Propeller : view == hpa_model ? AppMode::HpaModel : AppMode::GliderModel);
    const auto& set_propeller = registry_.aircraft_view_operations.set_propeller_spec;
    if (!propeller && set_propeller &&
        geometry::propeller_snapshot(view->spec) != geometry::propeller_snapshot(own_propeller)) {
        set_propeller(*view, own_propeller);
        // The model's mark, which followed that hand-over, goes back with it.
        if (stored_before) _stored_models.insert_or_assign(view, *stored_before);
    }
    if (propeller) {
        _save_propeller_to_db();
    } else {
        _save_airframe_to_db();
    }
    const std::vector<PropellerGLWidget*> edited = _edited_models();
    return std::find(edited.begin(), edited.end(), view) == edited.end();
}

QString HalvaneMainWindow::_model_name(PropellerGLWidget* view) const {
    const QString name = halvane::tr(view == glwidget    ? QStringLiteral("プロペラ")
                                     : view == hpa_model ? QStringLiteral("人力飛行機")
                                                         : QStringLiteral("グライダー"));
    // The station table the dimension editor made on opening samples the
    // blade at five stations, which moves its chords and angles: a change of
    // the blade that the user did not type, named as such.
    if (view && _only_blade_table_filled_in(*view)) {
        return name + halvane::tr(QStringLiteral(": 寸法編集を開いたときに今のブレードから定義点の表を作ったため、コード長とピッチ角が変わっています"));
    }
    return name;
}

bool HalvaneMainWindow::_settle_unsaved_models() { return _settle_unsaved_models(_edited_models()); }

bool HalvaneMainWindow::_settle_unsaved_models(const std::vector<PropellerGLWidget*>& edited) {
    if (edited.empty()) return true;
    QStringList names;
    for (PropellerGLWidget* view : edited) names << _model_name(view);
    // Whole sentences in the language on screen; the names come translated.
    // English says several models in the plural, listed with "and".
    QString text;
    if (!is_english()) {
        text = QStringLiteral("画面のモデルに保存していない変更があります（%1）。\n終了する前にデータベースへ保存しますか?")
                   .arg(names.join(QStringLiteral("、")));
    } else if (names.size() == 1) {
        text = QStringLiteral("The model on screen has unsaved changes (%1).\nSave it to the database before quitting?")
                   .arg(names.front());
    } else {
        const QString last = names.takeLast();
        text = QStringLiteral("The models have unsaved changes (%1 and %2).\nSave them to the database before quitting?")
                   .arg(names.join(QStringLiteral(", ")), last);
    }
    const QMessageBox::StandardButton answer =
        _ask_save_discard_cancel(halvane::tr(QStringLiteral("終了の確認")), text);
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    for (PropellerGLWidget* view : edited) {
        if (!_save_model(view)) return false;
    }
    return true;
}

bool HalvaneMainWindow::_settle_before_replace(PropellerGLWidget* view, Replacement replacement) {
    if (!_typed_numbers_read({view})) return false;
    const std::vector<PropellerGLWidget*> edited = _edited_models();
    if (!view || std::find(edited.begin(), edited.end(), view) == edited.end()) return true;
    const QString name = _model_name(view);
    const bool load = replacement == Replacement::StoredRow;
    const QString text =
        is_english()
            ? QStringLiteral("The model on screen has unsaved changes (%1).\n").arg(name) +
                  (load ? QStringLiteral("Save it to the database before the selected row replaces it?")
                        : QStringLiteral("Save it to the database before it is reset to the defaults?"))
            : QStringLiteral("画面のモデルに保存していない変更があります（%1）。\n").arg(name) +
                  (load ? QStringLiteral("選んだ行で置き換える前にデータベースへ保存しますか?")
                        : QStringLiteral("既定の諸元に戻す前にデータベースへ保存しますか?"));
    const QMessageBox::StandardButton answer = _ask_save_discard_cancel(
        halvane::tr(load ? QStringLiteral("読み込みの確認") : QStringLiteral("リセットの確認")), text);
    if (answer == QMessageBox::Discard) return true;
    return answer == QMessageBox::Save && _save_model(view);
}

bool HalvaneMainWindow::_may_drop_typed_notes() {
    // Asked after the models are settled: a model saved there stores the
    // note in its panel's field with it.
    const QList<LibraryPanelBase*> panels = findChildren<LibraryPanelBase*>();
    if (std::none_of(panels.begin(), panels.end(), [](const LibraryPanelBase* p) { return p->holds_unstored_note(); })) {
        return true;
    }
    return _ask_yes_no(QStringLiteral("終了の確認"),
                       QStringLiteral("入力したメモは保存されていません。メモを破棄して終了しますか?")) == QMessageBox::Yes;
}

bool HalvaneMainWindow::_may_reaim_aircraft_dock(AppMode new_mode) {
    if (!db_dock.dock || !is_aircraft_mode(new_mode) || _db_dock_target == new_mode) return true;
    WindowQuestion question(
        [this](const QString& t, const QString& text) { return _ask_yes_no(t, text) == QMessageBox::Yes; });
    return wing::may_drop_unapplied_tables(db_dock.dock, question, wing::TableDrop::Reloading);
}

void HalvaneMainWindow::closeEvent(QCloseEvent* event) {
    const QString title = QStringLiteral("終了の確認");
    // A job behind its progress dialog is never left running under closed
    // windows: one that can stop is stopped if the user agrees, one that
    // cannot (a store write, a mode switch) is waited for, and the quit is
    // taken once it has ended, with the questions below.
    if (!quit_may_go_on(this, [this, &title] {
            return _ask_yes_no(title, QStringLiteral("実行中の処理を中止して終了しますか?")) == QMessageBox::Yes;
        })) {
        event->ignore();
        return;
    }
    WindowQuestion question(
        [this](const QString& t, const QString& text) { return _ask_yes_no(t, text) == QMessageBox::Yes; });
    // A number typed in an editor that its box cannot read is told first:
    // the quit stays for it to be mended, as an OK does.
    if (!_typed_numbers_read({active_model_view(), glwidget, glider_model, hpa_model}) ||
        !wing::may_drop_unapplied_tables(this, question) || !_settle_unsaved_models() || !_may_drop_typed_notes() ||
        (airfoil_page.may_quit && !airfoil_page.may_quit())) {
        event->ignore();
        return;
    }
    // A flight that has met the water but not yet ended its splash is
    // played out and stored now (its result comes only at the splash's end,
    // which the closed window would not see); a store that cannot take it
    // holds it for the question below.
    if (sim_widget.simulator) sim_widget.simulator->settle_splash();
    // Flights whose store cannot take them now are stored, or the user says
    // what becomes of them; they are forgotten only once the quit goes on.
    SimulationLibraryPanel* const flight_records = sim_db_dock.flight_records;
    if (flight_records && !flight_records->may_quit_holding_flights()) {
        event->ignore();
        return;
    }
    // Each running job is asked about first and stopped only once every
    // question has been answered: a later No (a job, or a modal window kept
    // with its edits) leaves all the jobs running.
    const bool stop_batch = _batch_running();
    const bool stop_search = search_running();
    const bool stop_optimisation = running_optimization() != nullptr;
    const auto agreed = [&](bool running, const QString& text) {
        return !running || _ask_yes_no(title, text) == QMessageBox::Yes;
    };
    if (!agreed(stop_batch, QStringLiteral("翼型のバッチ解析が実行中です。停止して終了しますか?")) ||
        !agreed(stop_search, QStringLiteral("翼型自動選定＋GA探索が実行中です。停止して終了しますか?")) ||
        !agreed(stop_optimisation, QStringLiteral("GA最適化(滑空距離最大化)が実行中です。停止して終了しますか?"))) {
        event->ignore();
        return;
    }
    // Some modal windows apply their edits to a model as they close (the
    // surface-fairing window its fuselage): a model the closing changed is
    // offered for saving again, whatever was answered for it before; a
    // Cancel there keeps this window and every job, the edits in the model.
    std::vector<std::pair<PropellerGLWidget*, ModelSnapshot>> before_closing;
    for (PropellerGLWidget* view : {glwidget, glider_model, hpa_model}) {
        if (view) before_closing.emplace_back(view, _model_snapshot(*view));
    }
    // A modal window kept open with its edits keeps the held flights too.
    if (!_close_modal_windows()) {
        event->ignore();
        return;
    }
    std::vector<PropellerGLWidget*> edited_by_closing;
    for (PropellerGLWidget* view : _edited_models()) {
        const auto was = std::find_if(before_closing.begin(), before_closing.end(),
                                      [view](const auto& entry) { return entry.first == view; });
        if (was != before_closing.end() && !(was->second == _model_snapshot(*view))) edited_by_closing.push_back(view);
    }
    if (!_settle_unsaved_models(edited_by_closing)) {
        event->ignore();
        return;
    }
    if (stop_batch && airfoil_page.stop_batch_for_exit) airfoil_page.stop_batch_for_exit();
    if (stop_search) {
        _stop_running_search(CLOSE_WAIT_MS);
        // A worker still attached here is asked once more and waited for;
        // it is never terminated, since it may be writing its results.
        if (_search_worker && _search_worker->isRunning()) {
            _search_worker->requestInterruption();
            _search_worker->wait(static_cast<unsigned long>(CLOSE_WAIT_MS));
        }
    }
    if (stop_optimisation) _stop_running_optimization(CLOSE_WAIT_MS);
    if (flight_records) flight_records->drop_agreed_flights();
    MainWindow::closeEvent(event);
}

bool HalvaneMainWindow::_close_modal_windows() {
    // Closed after this window's questions, not before them: a modal window
    // is closed only once the quit has been let go on here. Every one is
    // asked before any closes, so one kept keeps the others with their edits.
    return close_modal_windows(this);
}

}  // namespace halvane
