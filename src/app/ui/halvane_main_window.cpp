#include "app/ui/halvane_main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

#include "app/halvane_main.h"
#include "app/mode_entries.h"
#include "app/ui/menu_text.h"
#include "app/window_texts.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/processors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/progress_job.h"
#include "common/ui/qt_tr.h"
#include "common/ui/view_background.h"
#include "common/ui/window_utils.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_view.h"
#include "view3d/ui/background_dialog.h"

namespace halvane {

namespace {

struct ModeTexts {
    AppMode mode;
    const char* title;
    const char* hint;
};

// Window title and status hint of each mode.
constexpr ModeTexts MODE_TEXTS[] = {
    {AppMode::Airfoil, "airfoil解析 (2D翼型データベース)",
     "airfoil解析: 左で絞り込み → 翼型を選択 / 右の解析エンジンで XFOIL・理論解析 (このページ内のメニュー)"},
    {AppMode::Propeller, "プロペラ モデリング", "プロペラモデリング: ブレードをクリックで諸元編集 / [W] 表示モード / [Space] 回転"},
    {AppMode::GliderModel, "グライダー モデリング",
     "グライダーモデリング: 機体をクリックで諸元編集 / 左ドラッグ回転 / [W] 表示モード"},
    {AppMode::HpaModel, "人力飛行機 モデリング",
     "人力飛行機モデリング: 機体・プロペラをクリックで諸元編集 / [Space] プロペラ回転 / [W] 表示モード"},
    {AppMode::Glider, "湖畔水泳場 グライダー滑空距離競技",
     "グライダー: [Space] 発進 / [↑↓] 昇降舵 / [←→] バンク / [1-5] カメラ"},
    {AppMode::Hpa, "湖畔水泳場 人力プロペラ機 飛行距離競技",
     "人力プロペラ機: [Space] 発進 / [↑↓] 昇降舵 / [←→] バンク / [Z/X] ペダル出力 / [1-5] カメラ"},
    {AppMode::Walk, "湖畔水泳場 散策",
     "水泳場散策: [W/A/S/D] 移動 / [Shift] 走る / [1] 一人称 [2] 三人称 [3] トップダウン / 左ドラッグ: 視点 / [R] 戻る"},
};

const ModeTexts* mode_texts(AppMode mode) {
    for (const ModeTexts& texts : MODE_TEXTS) {
        if (texts.mode == mode) return &texts;
    }
    return nullptr;
}

// The property that keeps a page's own size policy while it is behind.
constexpr const char* PAGE_POLICY = "halvane_page_policy";

// Only the shown page sets the window's least size: a stacked widget asks
// all its pages, and once the airfoil page was built (its least size about
// 1400×660) every mode's window stayed taller than a 1366×768 screen. The
// pages behind ignore their size until they are shown again.
void size_by_current_page(QStackedWidget* stack) {
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        const QVariant kept = page->property(PAGE_POLICY);
        if (page == stack->currentWidget()) {
            if (!kept.isValid()) continue;
            page->setSizePolicy(kept.value<QSizePolicy>());
            page->setProperty(PAGE_POLICY, QVariant());
        } else if (!kept.isValid()) {
            page->setProperty(PAGE_POLICY, QVariant::fromValue(page->sizePolicy()));
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
    }
    stack->updateGeometry();
}

// Holds the frames of the OpenGL views among `views` while a switch lays the
// window out: the view being left would draw again as the docks change the
// central area, and the view being shown would draw on each of its resizes
// (a QOpenGLWidget draws a frame in its resize event unless its updates are
// off), each frame into framebuffers nobody sees. Released, the shown view
// draws once, in its final size; a hidden one draws nothing.
class HeldFrames {
public:
    explicit HeldFrames(std::initializer_list<QWidget*> views) {
        for (QWidget* view : views) {
            if (!qobject_cast<QOpenGLWidget*>(view) || !view->updatesEnabled()) continue;
            if (std::find(held_.begin(), held_.end(), view) != held_.end()) continue;
            view->setUpdatesEnabled(false);
            held_.emplace_back(view);
        }
    }
    ~HeldFrames() {
        for (const QPointer<QWidget>& view : held_) {
            if (view) view->setUpdatesEnabled(true);
        }
    }
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;

private:
    std::vector<QPointer<QWidget>> held_;
};

}  // namespace

std::optional<WindowRefit> refit_window(const QRect& area, const QRect& frame, const QSize& client, bool maximised) {
    constexpr int TOLERANCE = 2;
    if (maximised) {
        // A maximised frame is reported a little larger than the area: its
        // client height is measured instead.
        if (client.height() <= area.height() + TOLERANCE) return std::nullopt;
        return WindowRefit{client};
    }
    if (frame.bottom() <= area.bottom() + TOLERANCE && frame.height() <= area.height() + TOLERANCE) return std::nullopt;
    const int decoration = frame.height() - client.height();
    const int width = std::min(client.width(), area.width());
    const int height = std::min(client.height(), std::max(area.height() - decoration, 560));
    return WindowRefit{QSize(width, height)};
}

QRect main_window_geometry(const QRect& area, int width, int height, int margin) {
    const int w = std::min(width, std::max(area.width() - margin, 800));
    const int h = std::min(height, std::max(area.height() - margin, 560));
    const int x = area.center().x() - w / 2;
    const int y = std::max(area.top() + 8, area.center().y() - h / 2);
    return QRect(x, y, w, h);
}

// ------------------------------------------------------------ construction

HalvaneMainWindow::HalvaneMainWindow() : HalvaneMainWindow(main_window_registry()) {}

HalvaneMainWindow::HalvaneMainWindow(const MainWindowRegistry& registry) : registry_(registry) { construct(); }

HalvaneMainWindow::~HalvaneMainWindow() {
    _disconnect_search_worker();
    // The docks are hidden while the base destroys them: nothing of this
    // window may follow them any more.
    for (LibraryDockHandle* dock : {&db_dock, &prop_dock, &sim_db_dock}) {
        if (!dock->dock) continue;
        dock->dock->disconnect(this);
        dock->dock->toggleViewAction()->disconnect(this);
    }
}

const std::map<AppMode, QString>& HalvaneMainWindow::_slow_mode_labels() {
    static const std::map<AppMode, QString> labels = {
        {AppMode::GliderModel, QStringLiteral("グライダー モデリングを準備しています…")},
        {AppMode::HpaModel, QStringLiteral("人力飛行機 モデリングを準備しています…")},
        {AppMode::Glider, QStringLiteral("シミュレータ画面を準備しています…")},
        {AppMode::Hpa, QStringLiteral("シミュレータ画面を準備しています…")},
        {AppMode::Walk, QStringLiteral("シミュレータ画面を準備しています…")},
        {AppMode::Airfoil, QStringLiteral("翼型解析を準備しています…")},
    };
    return labels;
}

void HalvaneMainWindow::construct() {
    mode = AppMode::Propeller;

    const QList<QAction*> spec_actions = _actions_starting_with({QStringLiteral("現在の諸元情報を表示")});
    act_spec_info = spec_actions.isEmpty() ? nullptr : spec_actions.first();

    glwidget->planform_callback = [this](bool on, DrawingView drawing) { _on_prop_planform_changed(on, drawing); };
    glwidget->model_changed_callback = [this] { _refresh_ui_state(); };
    glwidget->replace_callback = [this] { return _settle_before_replace(glwidget, Replacement::Defaults); };

    // The library docks are built with their modes (build_view): the
    // propeller dock by the first set_mode below, the other two on first use.

    // The central stack. The propeller view leaves the central place
    // without being deleted, then becomes a page. The views of the other
    // modes are built on their first use (build_view): until then an empty
    // stand-in page holds their place.
    stack = new QStackedWidget(this);
    connect(stack, &QStackedWidget::currentChanged, this, [this] { size_by_current_page(stack); });
    takeCentralWidget();
    OrderedMap<AppMode, QWidget*> widgets;
    auto stand_in = [this, &widgets](const std::vector<AppMode>& modes) {
        auto* page = new QWidget(stack);
        stack->addWidget(page);
        for (AppMode m : modes) widgets.insert_or_assign(m, page);
    };
    if (registry_.airfoil_page && registry_.airfoil_available && registry_.airfoil_available()) {
        stand_in({AppMode::Airfoil});
    }
    stack->addWidget(glwidget);
    widgets.insert_or_assign(AppMode::Propeller, glwidget);
    if (registry_.aircraft_view) {
        stand_in({AppMode::GliderModel});
        stand_in({AppMode::HpaModel});
    }
    if (registry_.flight_view) stand_in(std::vector<AppMode>(SCENE_MODES.begin(), SCENE_MODES.end()));
    stack->setMinimumWidth(520);
    setCentralWidget(stack);
    _mode_widgets = std::move(widgets);

    _build_panel_display_action();
    _build_panel_export_action();
    _build_mode_menu();
    _build_model_menu();
    _build_sim_menu();
    _build_auto_calc_menu();
    _build_optimization_menu();
    _build_language_menu();
    _move_settings_next_to_help();
    _build_sim_toolbar();
    _build_flight_engine_status();
    _rename_help_items();

    set_mode(AppMode::Propeller);
    _quit_through_modal_windows();
    _build_search_status();
    _resize_within_screen(1280, 860);
    if (_mode_widgets->contains(AppMode::Airfoil)) {
        _show_status_message(QString::fromStdString(parallel_info()));
        _build_batch_status();
    }
    // The model as built is the default the store starts from.
    _mark_stored(glwidget);
}

// ------------------------------------------------- docks built on first use

HalvaneMainWindow::DockSlot HalvaneMainWindow::_dock_slot(const LibraryDockHandle& dock) {
    if (&dock == &db_dock) {
        return {&registry_.aircraft_dock, &_db_dock_hidden_by_user, {AppMode::GliderModel, AppMode::HpaModel}};
    }
    if (&dock == &prop_dock) return {&registry_.propeller_dock, &_prop_dock_hidden_by_user, {AppMode::Propeller}};
    return {&registry_.flight_record_dock, &_sim_dock_hidden_by_user, {AppMode::Glider, AppMode::Hpa}};
}

LibraryDockHandle* HalvaneMainWindow::_dock_of_mode(AppMode for_mode) {
    if (is_aircraft_mode(for_mode)) return &db_dock;
    if (for_mode == AppMode::Propeller) return &prop_dock;
    if (mode_in(for_mode, SIM_MODES)) return &sim_db_dock;
    return nullptr;
}

bool HalvaneMainWindow::build_dock(LibraryDockHandle& dock) {
    if (dock.dock) return true;
    const DockSlot slot = _dock_slot(dock);
    if (!*slot.factory) return false;
    dock = (*slot.factory)(this);
    if (!dock.dock) return false;
    if (dock.set_status_callback) {
        dock.set_status_callback([this](const QString& text) { _show_status_message(text); });
    }
    if (dock.set_stored_callback) {
        // The aircraft dock stores the model of the mode it is aimed at.
        dock.set_stored_callback([this, &dock] {
            if (&dock == &prop_dock) _mark_stored(glwidget);
            if (&dock == &db_dock) _mark_stored(_db_dock_target == AppMode::HpaModel ? hpa_model : glider_model);
        });
    }
    if (dock.set_replace_callback) {
        // A row loaded from the store replaces the model of the mode the dock
        // is aimed at: its unsaved edits are not lost unasked.
        dock.set_replace_callback([this, &dock] {
            return _settle_before_replace(&dock == &prop_dock                  ? glwidget
                                          : _db_dock_target == AppMode::HpaModel ? hpa_model
                                                                                 : glider_model,
                                          Replacement::StoredRow);
        });
    }
    if (&dock == &prop_dock && dock.set_target) {
        dock.set_target(glwidget);
        _prop_dock_aimed = true;
    }
    if (dock.connect_window) dock.connect_window(*this);
    addDockWidget(Qt::RightDockWidgetArea, dock.dock);
    bool* flag = slot.hidden_by_user;
    connect(dock.dock, &QDockWidget::visibilityChanged, this, [this, flag, modes = slot.modes](bool visible) {
        if (!isVisible()) return;
        if (std::find(modes.begin(), modes.end(), mode) != modes.end()) *flag = !visible;
    });
    dock.dock->hide();
    // The menu entries follow the dock also when the user closes it.
    connect(dock.dock->toggleViewAction(), &QAction::toggled, this, [this] { _sync_dock_entries(); });
    if (&dock == &sim_db_dock) _connect_flight_records();
    // Told once the window is back in its event loop and the start's splash
    // has gone (on screen, at start); nothing waits for the answer.
    store_problems << dock.store_problems;
    store_problems.removeDuplicates();
    if (store_problems.size() > _store_problems_told && !_store_warning_pending) {
        _store_warning_pending = true;
        after_the_splash(this, [this] { _report_store_problems(); });
    }
    return true;
}

void HalvaneMainWindow::_sync_dock_entries() {
    const std::pair<QAction*, const LibraryDockHandle*> entries[] = {
        {act_db_panel, &db_dock}, {act_prop_panel, &prop_dock}, {act_sim_db_panel, &sim_db_dock}};
    for (const auto& [entry, dock] : entries) {
        if (entry) set_checked_quietly(entry, dock->dock && !dock->dock->isHidden());
    }
}

void HalvaneMainWindow::_report_store_problems() {
    _store_warning_pending = false;
    if (store_problems.size() <= _store_problems_told) return;
    const QString text =
        LanguageManager::with_store_paths(store_problems.mid(_store_problems_told).join(QStringLiteral("\n\n")));
    _store_problems_told = store_problems.size();
    _warn(QStringLiteral("データベースを開けません"),
          text + QStringLiteral("\n\nこのデータベースを使わない機能は、そのまま使えます。"));
}

// ------------------------------------------------- views built on first use

void HalvaneMainWindow::build_view(AppMode for_mode) {
    if (!_mode_widgets || !_mode_widgets->contains(for_mode)) return;
    // The mode's dock first: the simulator's records come from its stores.
    if (LibraryDockHandle* dock = _dock_of_mode(for_mode)) build_dock(*dock);
    switch (for_mode) {
        case AppMode::Airfoil: _build_airfoil_page(); break;
        case AppMode::GliderModel: _aircraft_view(aircraft::AircraftKind::Glider); break;
        case AppMode::HpaModel: _aircraft_view(aircraft::AircraftKind::Hpa); break;
        case AppMode::Glider:
        case AppMode::Hpa:
        case AppMode::Walk: _build_flight_view(); break;
        case AppMode::Propeller: break;
    }
}

void HalvaneMainWindow::_place_view(AppMode for_mode, QWidget* view) {
    QWidget* stand_in = _mode_widgets->at(for_mode);
    if (stand_in == view) return;
    stack->insertWidget(stack->indexOf(stand_in), view);
    for (auto& [m, widget] : *_mode_widgets) {
        if (widget == stand_in) widget = view;
    }
    stack->removeWidget(stand_in);
    delete stand_in;
    size_by_current_page(stack);
}

void HalvaneMainWindow::_drop_mode(AppMode for_mode) {
    QWidget* stand_in = _mode_widgets->at(for_mode);
    for (AppMode m : _mode_widgets->keys()) {
        if (_mode_widgets->at(m) != stand_in) continue;
        _mode_widgets->erase(m);
        if (const auto it = _mode_actions.find(m); it != _mode_actions.end()) {
            _mark_unavailable(it->second);
            set_checked_quietly(it->second, false);
        }
    }
    stack->removeWidget(stand_in);
    delete stand_in;
}

bool HalvaneMainWindow::_release_view_resources(QWidget* view) {
    if (!qobject_cast<QOpenGLWidget*>(view)) return false;
    // A QOpenGLWidget moved to another top-level window destroys its
    // context (the view's aboutToBeDestroyed handler deletes its lists and
    // textures first); hidden, it makes no new one until it is shown. The
    // move out of the window and straight back is that change of window,
    // with the view in the same place of the stack.
    const int place = stack->indexOf(view);
    view->setParent(nullptr);
    stack->insertWidget(place, view);
    return true;
}

PropellerGLWidget* HalvaneMainWindow::_aircraft_view(aircraft::AircraftKind kind) {
    const bool hpa = kind == aircraft::AircraftKind::Hpa;
    PropellerGLWidget*& view = hpa ? hpa_model : glider_model;
    if (view || !registry_.aircraft_view) return view;
    PropellerGLWidget* built = registry_.aircraft_view(kind, this);
    built->status_callback = [this](const QString& text) { _show_status_message(text); };
    built->planform_callback = [this](bool on, DrawingView drawing) { _on_planform_changed(on, drawing); };
    built->model_changed_callback = [this] { _refresh_ui_state(); };
    built->replace_callback = [this, built] { return _settle_before_replace(built, Replacement::Defaults); };
    built->set_frame_timer(false);
    view = built;
    _place_view(hpa ? AppMode::HpaModel : AppMode::GliderModel, built);
    // The model as built is the default the store starts from.
    _mark_stored(built);
    return built;
}

void HalvaneMainWindow::_build_flight_view() {
    if (sim_widget.widget || !registry_.flight_view) return;
    FlightViewHandle built = registry_.flight_view(this);
    if (!built.widget) {
        _drop_mode(AppMode::Glider);
        throw Error("フライトシミュレータを使えません。");
    }
    sim_widget = std::move(built);
    if (sim_widget.simulator) {
        if (!sim_widget.commands.reload_airframe) sim_widget.commands.reload_airframe = [this] { _reload_airframe(); };
        if (!sim_widget.commands.clear_records) sim_widget.commands.clear_records = [this] { _clear_records(); };
    }
    if (sim_widget.set_status_callback) {
        sim_widget.set_status_callback([this](const QString& text) { _show_status_message(text); });
    }
    if (sim_widget.set_flight_record_callback) {
        sim_widget.set_flight_record_callback([this](const QString& attempt) { return _store_sim_flight(attempt); });
    }
    if (sim_widget.set_frame_timer) sim_widget.set_frame_timer(false);
    _place_view(AppMode::Glider, sim_widget.widget);
    // The simulator menu's entries whose command this view lacks.
    for (const auto& [action, present] : _flight_command_entries) _require(action, present());
    _build_flight_engine_status();
    _connect_flight_records();
}

void HalvaneMainWindow::_build_airfoil_page() {
    if (airfoil_page.widget || !registry_.airfoil_page) return;
    try {
        // Built in the stack it is shown in: a page moved there once built
        // would have each of its widgets take its style again.
        airfoil_page = registry_.airfoil_page(stack);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("翼型解析モードを使えません。") + QString::fromStdString(error_message(e));
        qCWarning(lc_app).noquote() << message;
        airfoil_page = AirfoilPageHandle{};
        _drop_mode(AppMode::Airfoil);
        throw Error(message.toStdString());
    }
    if (airfoil_page.set_status_callback) {
        airfoil_page.set_status_callback([this](const QString& text) { _show_status_message(text); });
    }
    _place_view(AppMode::Airfoil, airfoil_page.widget);
    if (airfoil_page.connect_batch) {
        airfoil_page.connect_batch(
            [this](int done, int total, const QString& message) { _on_batch_progress(done, total, message); },
            [this](const BatchSummary& summary) { _on_batch_finished(summary); });
    }
}

// ------------------------------------------------------ entry availability

void HalvaneMainWindow::_mark_unavailable(QAction* action) {
    if (!action) return;
    action->setProperty(UNAVAILABLE_PROPERTY, true);
    action->setToolTip(qstring(NOT_AVAILABLE_YET));
    action->setEnabled(false);
    unavailable_.append(QPointer<QAction>(action));
}

void HalvaneMainWindow::_require(QAction* action, bool available) {
    if (!available) _mark_unavailable(action);
}

void HalvaneMainWindow::_apply_unavailable() {
    for (const QPointer<QAction>& action : unavailable_) {
        if (action) action->setEnabled(false);
    }
}

// ------------------------------------------------------------------- modes

QWidget* HalvaneMainWindow::active_view() const {
    if (!_mode_widgets) return glwidget;
    return _mode_widgets->at(mode);
}

PropellerGLWidget* HalvaneMainWindow::active_model_view() const {
    return qobject_cast<PropellerGLWidget*>(active_view());
}

void HalvaneMainWindow::set_mode(AppMode new_mode) {
    // A mode without a view is refused before anything changes; so is one
    // whose view cannot be built on this first visit.
    QWidget* const before = _mode_widgets->at(new_mode);
    try {
        build_view(new_mode);
    } catch (const std::exception&) {
        for (const auto& [key, action] : _mode_actions) set_checked_quietly(action, key == mode);
        throw;
    }
    QWidget* target = _mode_widgets->at(new_mode);
    const AppMode previous = mode;
    try {
        _enter_mode(new_mode, target);
    } catch (const std::exception& e) {
        // All or nothing: the previous mode comes back in full (view, docks,
        // timers, menus) before the error goes on to the caller.
        qCWarning(lc_app).noquote() << QStringLiteral("モードを切り替えられませんでした: ") + QString::fromUtf8(e.what());
        try {
            _enter_mode(previous, _mode_widgets->at(previous));
        } catch (const std::exception& again) {
            qCWarning(lc_app).noquote() << QStringLiteral("元のモードに戻せませんでした: ") +
                                               QString::fromUtf8(again.what());
        }
        throw;
    }
    // Entered again (not built now): the airfoil page reads what it could
    // not read last time.
    if (new_mode == AppMode::Airfoil && target == before && airfoil_page.entered_again) airfoil_page.entered_again();
    // The view left behind lets its OpenGL resources go (they are rebuilt
    // when it is shown again). That, or a first visit that built a view
    // (and its dock) with temporaries freed on the heaps of this and the
    // worker threads: the freed memory goes back to the system instead of
    // staying in the process (blocks freed inside the heap stay resident
    // until it is trimmed).
    QWidget* const left = previous != new_mode ? _mode_widgets->at(previous) : nullptr;
    const bool released = left && left != target && _release_view_resources(left);
    if (released || target != before) {
        ::malloc_trim(0);
        // The shown OpenGL view's first frame in a new context compiles its
        // shaders and lists, with large temporaries: those go back as well.
        QObject::disconnect(_trim_after_frame);
        if (auto* shown = qobject_cast<QOpenGLWidget*>(target)) {
            _trim_after_frame = connect(shown, &QOpenGLWidget::frameSwapped, this, [] { ::malloc_trim(0); },
                                        Qt::SingleShotConnection);
        }
    }
}

bool HalvaneMainWindow::_own_nose_propeller() const {
    return hpa_model && _nose_handed_over && geometry::propeller_snapshot(hpa_model->spec) != *_nose_handed_over;
}

const geometry::PropellerSpec& HalvaneMainWindow::_hpa_flight_propeller() const {
    return _own_nose_propeller() ? hpa_model->spec : glwidget->spec;
}

void HalvaneMainWindow::_load_mode_model(AppMode new_mode) {
    const AircraftViewOperations& operations = registry_.aircraft_view_operations;
    if (new_mode == AppMode::HpaModel && hpa_model && operations.set_propeller_spec) {
        // The nose propeller follows the propeller mode; an equal propeller
        // is not rebuilt. A nose propeller changed since it was last handed
        // over (edited in this mode or loaded with a stored airframe) is the
        // user's own and stays; the model menu takes the propeller mode's
        // one over on request.
        const bool own_nose = _own_nose_propeller();
        if (!own_nose && geometry::propeller_snapshot(hpa_model->spec) != geometry::propeller_snapshot(glwidget->spec)) {
            // The hand-over is no edit of the aircraft: a nose propeller the
            // aircraft held as stored is still counted as stored, while an
            // edit of its airframe is still seen.
            const auto stored = _stored_models.find(hpa_model);
            const bool nose_as_stored =
                stored != _stored_models.end() && stored->second.propeller == geometry::propeller_snapshot(hpa_model->spec);
            operations.set_propeller_spec(*hpa_model, glwidget->spec);
            if (nose_as_stored) stored->second.propeller = geometry::propeller_snapshot(hpa_model->spec);
        }
        if (!own_nose) _nose_handed_over = geometry::propeller_snapshot(hpa_model->spec);
    }
    if (mode_in(new_mode, SIM_MODES) && sim_widget.set_aircraft && operations.airframe) {
        const bool hpa = new_mode == AppMode::Hpa;
        PropellerGLWidget* source = _aircraft_view(hpa ? aircraft::AircraftKind::Hpa : aircraft::AircraftKind::Glider);
        const aircraft::AircraftSpec* airframe = source ? operations.airframe(*source) : nullptr;
        if (airframe) {
            sim_widget.set_aircraft(hpa ? QStringLiteral("prop") : QStringLiteral("glider"),
                                    hpa ? _hpa_flight_propeller() : glwidget->spec, *airframe);
        }
    }
}

void HalvaneMainWindow::_enter_mode(AppMode new_mode, QWidget* target) {
    const HeldFrames held({stack->currentWidget(), target});
    mode = new_mode;
    if (sim_widget.clear_result) sim_widget.clear_result();
    if (sim_widget.set_walk_mode) sim_widget.set_walk_mode(new_mode == AppMode::Walk);
    _load_mode_model(new_mode);

    _update_db_dock(new_mode);
    stack->setCurrentWidget(target);
    for (const auto& [key, action] : _mode_actions) set_checked_quietly(action, key == new_mode);

    // Only the shown view's frame timer runs.
    for (PropellerGLWidget* view : {glwidget, glider_model, hpa_model}) {
        if (view) view->set_frame_timer(view == target);
    }
    if (sim_widget.widget && sim_widget.set_frame_timer) sim_widget.set_frame_timer(sim_widget.widget == target);

    const ModeEntries entries = mode_entries(new_mode);
    if (QAction* edit = _menubar_action(QStringLiteral("編集"))) edit->setEnabled(entries.edit_menu);
    if (menu_model) menu_model->menuAction()->setEnabled(entries.model_menu);
    for (QAction* action : _aircraft_model_actions) action->setEnabled(entries.aircraft_actions);
    for (QAction* action : _propeller_view_actions) action->setEnabled(entries.propeller_actions);
    if (act_prop_dims) act_prop_dims->setEnabled(entries.propeller_actions && glwidget->planform_active());
    // The drawing marks are read once the view is on screen, where its open
    // editor counts as active.
    _sync_dimension_actions(new_mode);
    if (menu_sim) menu_sim->menuAction()->setEnabled(entries.sim_menu);

    act_spin->setEnabled(entries.spin);
    if (!entries.spin) {
        if (auto* view = qobject_cast<PropellerGLWidget*>(target)) view->spin_enabled = false;
        set_checked_quietly(act_spin, false);
    }
    if (act_panel_display) act_panel_display->setVisible(entries.panel_display);
    if (sim_toolbar) sim_toolbar->setVisible(entries.sim_toolbar);
    _sync_flight_engine_status();
    for (QToolBar* toolbar : findChildren<QToolBar*>()) {
        if (toolbar->objectName() == QLatin1String(DISPLAY_TOOLBAR_NAME)) toolbar->setVisible(entries.display_toolbar);
    }
    _update_menu_availability(new_mode);
    _apply_unavailable();

    const ModeTexts* texts = mode_texts(new_mode);
    if (texts) {
        // Set in Japanese: the language manager shows it in English and
        // puts it back on a switch to Japanese, which it cannot do for a
        // title already translated here.
        setWindowTitle(qstring(APP_NAME) + QStringLiteral(" — ") + QString::fromUtf8(texts->title));
    }
    target->setFocus();
    if (texts) _show_status_message(QString::fromUtf8(texts->hint));
    _refresh_ui_state();
    _schedule_fit_window();
}

void HalvaneMainWindow::_request_mode(AppMode new_mode) {
    // Leaving a modelling view leaves its open editor: a text a box there
    // cannot read is told, and the mode stays for it to be mended.
    if ((new_mode != mode && !_typed_numbers_read({active_model_view()})) || !_may_reaim_aircraft_dock(new_mode)) {
        for (const auto& [key, action] : _mode_actions) set_checked_quietly(action, key == mode);
        return;
    }
    // The slow modes switch behind a window-modal busy dialog, painted once
    // before the switch blocks the event loop.
    std::unique_ptr<QProgressDialog> busy;
    const auto& labels = _slow_mode_labels();
    // The modelling modes are slow on every switch, the others when their
    // view is built on the first visit.
    const bool first_visit = _mode_widgets->contains(new_mode) && !mode_in(new_mode, MODEL_MODES) &&
                             (new_mode == AppMode::Airfoil ? !airfoil_page.widget : !sim_widget.widget);
    if (const auto it = labels.find(new_mode); it != labels.end() && (is_aircraft_mode(new_mode) || first_visit)) {
        busy = std::make_unique<QProgressDialog>(it->second, QString(), 0, 0, this);
        busy->setWindowTitle(halvane::tr(QStringLiteral("読み込み中")));
        busy->setWindowModality(Qt::WindowModal);
        busy->setMinimumDuration(0);
        busy->setCancelButton(nullptr);
        // A switch cannot stop part-way: the dialog stays up until it ends.
        escape_cancels(*busy);
        busy->setAutoClose(false);
        busy->setAutoReset(false);
        busy->show();
        QApplication::processEvents();
    }
    try {
        set_mode(new_mode);
    } catch (const std::exception& e) {
        // The previous mode is in place again (set_mode); the user is told why.
        if (busy) busy->close();
        _warn(QStringLiteral("モードの切り替え"), QString::fromStdString(error_message(e)));
        return;
    }
    if (busy) busy->close();
}

void HalvaneMainWindow::_model_view_call(void (PropellerGLWidget::*command)()) {
    PropellerGLWidget* view = active_model_view();
    if (!view) return;
    (view->*command)();
    _refresh_ui_state();
}

void HalvaneMainWindow::_model_view_call(AircraftViewOperations::Command command) {
    PropellerGLWidget* view = active_model_view();
    const auto& operation = registry_.aircraft_view_operations.*command;
    if (!view || !operation || (view != glider_model && view != hpa_model)) return;
    operation(*view);
    _refresh_ui_state();
}

void HalvaneMainWindow::_update_db_dock(AppMode new_mode) {
    const bool aircraft = is_aircraft_mode(new_mode);
    const bool propeller = new_mode == AppMode::Propeller;
    const bool flight = mode_in(new_mode, SIM_MODES);
    // Each dock is aimed at the mode's view or kind before it shows (a dock
    // already aimed there is left as it is, its list is not re-read); a dock
    // the user closed in its modes stays closed there.
    bool reaimed_on_screen = false;
    if (db_dock.dock && aircraft && db_dock.set_aircraft_target && _db_dock_target != new_mode) {
        reaimed_on_screen = reaimed_on_screen || db_dock.dock->isVisible();
        const bool hpa = new_mode == AppMode::HpaModel;
        db_dock.set_aircraft_target(hpa ? hpa_model : glider_model, hpa ? QStringLiteral("hpa") : QStringLiteral("glider"));
        _db_dock_target = new_mode;
    }
    if (prop_dock.dock && propeller && prop_dock.set_target && !_prop_dock_aimed) {
        prop_dock.set_target(glwidget);
        _prop_dock_aimed = true;
    }
    if (sim_db_dock.dock && flight && sim_db_dock.set_kind && _sim_dock_target != new_mode) {
        reaimed_on_screen = reaimed_on_screen || sim_db_dock.dock->isVisible();
        sim_db_dock.set_kind(new_mode == AppMode::Hpa ? QStringLiteral("hpa") : QStringLiteral("glider"));
        _sim_dock_target = new_mode;
        _sync_sim_records();
    }
    const std::tuple<LibraryDockHandle*, bool, bool> docks[] = {
        {&db_dock, aircraft, _db_dock_hidden_by_user},
        {&prop_dock, propeller, _prop_dock_hidden_by_user},
        {&sim_db_dock, flight, _sim_dock_hidden_by_user},
    };
    // The docks that leave go first: a dock shown while another is still on
    // screen shares its place with it for a moment, held to the other's
    // width (a folded dock's strip).
    for (const bool showing : {false, true}) {
        for (const auto& [dock, shown_here, hidden_by_user] : docks) {
            const bool visible = shown_here && !hidden_by_user;
            if (dock->dock && visible == showing) dock->dock->setVisible(visible);
        }
    }
    _sync_dock_entries();
    // A dock re-aimed while on screen refilled its texts in Japanese; the
    // language manager treats a dock only when it is shown.
    if (reaimed_on_screen && is_english()) {
        if (LanguageManager* manager = LanguageManager::of_application()) manager->refresh();
    }
    const ModeEntries entries = mode_entries(new_mode);
    for (QAction* action : {act_db_panel, _act_db_save}) {
        if (action) action->setEnabled(entries.aircraft_dock_entries);
    }
    for (QAction* action : {act_prop_panel, _act_prop_save}) {
        if (action) action->setEnabled(entries.propeller_dock_entries);
    }
    if (act_sim_db_panel) act_sim_db_panel->setEnabled(entries.flight_record_dock_entry);
    _update_airfoil_menu(new_mode);

    if (act_prop_front) act_prop_front->setEnabled(entries.propeller_actions);
    if (act_prop_side) act_prop_side->setEnabled(entries.propeller_actions);

    if (batch_status) {
        batch_status->setVisible(_batch_running() && new_mode != AppMode::Airfoil);
    }
    if (menu_design) {
        menu_design->menuAction()->setEnabled(entries.design_menu);
        for (QAction* action : _design_actions) action->setEnabled(entries.propeller_design);
        if (act_wing_analysis) act_wing_analysis->setEnabled(entries.wing_entries);
    }
    for (QAction* action : _wing_method_actions) action->setEnabled(entries.wing_entries);
    if (act_surface_fairing) act_surface_fairing->setEnabled(entries.wing_entries);
}

void HalvaneMainWindow::_resize_within_screen(int width, int height, int margin) {
    QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(width, height);
        return;
    }
    setGeometry(main_window_geometry(screen->availableGeometry(), width, height, margin));
}

void HalvaneMainWindow::_schedule_fit_window() {
    for (int delay : {0, 250, 1000}) QTimer::singleShot(delay, this, [this] { _fit_window_to_screen(); });
}

void HalvaneMainWindow::_fit_window_to_screen() {
    if (_fitting_window || !isVisible()) return;
    QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const bool maximised = isMaximized() || isFullScreen();
    const std::optional<WindowRefit> refit = refit_window(area, frameGeometry(), size(), maximised);
    if (!refit) return;
    _fitting_window = true;
    try {
        if (maximised) {
            // The window system lays a maximised window out afresh.
            showNormal();
            QApplication::processEvents();
            showMaximized();
        } else {
            resize(refit->client);
            const int frame_height = frameGeometry().height();
            move(x(), std::max(area.top(), std::min(y(), area.bottom() - frame_height + 1)));
        }
    } catch (...) {
        _fitting_window = false;
        throw;
    }
    _fitting_window = false;
}

namespace {

void present(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void HalvaneMainWindow::_show_window(QPointer<QWidget>& holder, QWidget* window) {
    if (!window) return;
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    // Closed, the window is deleted; once it is gone, the heap it freed
    // goes back to the system.
    connect(window, &QObject::destroyed, this, [] { QTimer::singleShot(0, [] { ::malloc_trim(0); }); });
    holder = window;
    present(window);
}

QWidget* HalvaneMainWindow::_create_window(const std::string& key, const QString& argument, QWidget* view) {
    WindowRequest request;
    request.window = this;
    request.view = view;
    request.mode = mode;
    request.argument = argument;
    request.show_optimized_path = [this](const QString& kind, const OptimizedPath& path) {
        _apply_optimization_path(kind, path);
    };
    if (auto* model_view = dynamic_cast<PropellerGLWidget*>(view)) {
        request.model_stored = [this, model_view = QPointer<PropellerGLWidget>(model_view)] {
            _model_stored_from_window(model_view);
        };
    }
    try {
        return registry_.windows.at(key)(request);
    } catch (const std::exception& e) {
        _warn(QStringLiteral("エラー"), QString::fromStdString(error_message(e)));
        return nullptr;
    }
}

void HalvaneMainWindow::_open_window(const std::string& key, const QString& argument) {
    // Outside its modes a launcher does nothing.
    const std::optional<QWidget*> target = _launcher_target(key);
    if (!target) return;
    if (!registry_.has_window(key)) {
        _show_status_message(qstring(NOT_AVAILABLE_YET));
        return;
    }
    if (key == window_keys::NONLINEAR_3DOF && !_glide_airfoils_assigned(*target)) return;
    const auto slot = std::make_tuple(key, argument, mode);
    const auto open = _open_windows.find(slot);
    if (open != _open_windows.end() && open->second) {
        present(open->second);
        return;
    }
    // The airframe as the surface fairing finds it: closed after only a
    // look, the window leaves it as it was.
    std::optional<aircraft::AircraftSpec> before;
    auto* model_view = qobject_cast<PropellerGLWidget*>(*target);
    if (model_view && key == window_keys::SURFACE_FAIRING) {
        if (const aircraft::AircraftSpec* airframe = _airframe_of(*model_view)) before = *airframe;
    }
    if (QWidget* window = _create_window(key, argument, *target)) {
        _show_window(_open_windows[slot], window);
    } else if (key == window_keys::SURFACE_FAIRING) {
        _after_surface_fairing(*target, before);
    }
}

void HalvaneMainWindow::_open_wing_method(const QString& method) {
    if (!is_aircraft_mode(mode)) return;
    const auto slot = std::make_pair(method.toStdString(), mode);
    const auto it = _wing_method_windows.find(slot);
    if (it != _wing_method_windows.end() && it->second) {
        present(it->second);
        return;
    }
    if (!registry_.has_window(window_keys::WING_METHOD)) {
        _show_status_message(qstring(NOT_AVAILABLE_YET));
        return;
    }
    if (QWidget* window = _create_window(window_keys::WING_METHOD, method, _aircraft_model_view(mode))) {
        _show_window(_wing_method_windows[slot], window);
    }
}

PropellerGLWidget* HalvaneMainWindow::_aircraft_model_view(AppMode for_mode) const {
    if (for_mode == AppMode::GliderModel) return glider_model;
    if (for_mode == AppMode::HpaModel) return hpa_model;
    return nullptr;
}

PropellerGLWidget* HalvaneMainWindow::_design_target() const {
    if (mode == AppMode::Propeller) return glwidget;
    if (mode == AppMode::HpaModel) return hpa_model;
    return nullptr;
}

void HalvaneMainWindow::_propeller_design(void (PropellerGLWidget::*open_dialog)()) {
    PropellerGLWidget* target = _design_target();
    if (!target) return;
    (target->*open_dialog)();
    _refresh_ui_state();
}

void HalvaneMainWindow::_clear_propeller_design() {
    PropellerGLWidget* target = _design_target();
    if (!target) return;
    target->clear_design();
    _refresh_ui_state();
}

void HalvaneMainWindow::_save_airframe_to_db() {
    if (!is_aircraft_mode(mode) || !build_dock(db_dock)) return;
    _db_dock_hidden_by_user = false;
    db_dock.dock->show();
    if (db_dock.save_as) db_dock.save_as();
}

void HalvaneMainWindow::_save_propeller_to_db() {
    if (mode != AppMode::Propeller || !build_dock(prop_dock)) return;
    _prop_dock_hidden_by_user = false;
    prop_dock.dock->show();
    if (prop_dock.save_as) prop_dock.save_as();
}

// ------------------------------------------------------- overridden commands

PropellerGLWidget* HalvaneMainWindow::_command_view() const { return active_model_view(); }

void HalvaneMainWindow::_save_screenshot() {
    const QString path = _ask_save_path(QStringLiteral("スクリーンショットを保存"),
                                        QString::fromStdString(screenshot_proposed_name(mode)),
                                        QStringLiteral("PNG画像 (*.png)"));
    if (path.isEmpty()) return;
    QWidget* view = active_view();
    QImage image;
    if (auto* gl_view = qobject_cast<PropellerGLWidget*>(view)) {
        image = gl_view->grabFramebuffer();
    } else if (sim_widget.widget && view == sim_widget.widget && sim_widget.grab_framebuffer) {
        image = sim_widget.grab_framebuffer();
    } else if (view) {
        // A page without an OpenGL framebuffer (the airfoil page): its
        // widgets as they are drawn.
        image = view->grab().toImage();
    }
    _save_screenshot_image(image, path);
}

void HalvaneMainWindow::_open_background_settings() {
    QWidget* view = active_view();
    BackgroundTarget target;
    if (auto* model_view = qobject_cast<PropellerGLWidget*>(view)) {
        target = BackgroundTarget::of(model_view);
    } else if (sim_widget.widget && view == sim_widget.widget && sim_widget.background) {
        target = BackgroundTarget::of(sim_widget.background);
    } else {
        return;
    }
    BackgroundSettingsDialog dialog(target, this);
    if (_exec_dialog(dialog) != QDialog::Accepted) return;
    dialog.apply();
    _show_status_message(QStringLiteral("背景設定を変更しました"));
}

void HalvaneMainWindow::_show_controls_help() {
    _inform(QStringLiteral("操作方法"), QString::fromStdString(controls_help_text()));
}

QString HalvaneMainWindow::_autocalc_parallel_info() {
    return QString::fromStdString(autocalc_parallel_info_text(std::max(1, max_workers()), cpu_count()));
}

QString HalvaneMainWindow::about_text() const {
    // The simulator's own scene and airframe, or while its view is not built
    // those it starts with.
    const bool simulator = _mode_widgets->contains(AppMode::Glider);
    std::optional<FlightAboutFacts> facts;
    if (sim_widget.about_facts) {
        facts = sim_widget.about_facts();
    } else if (simulator && !sim_widget.widget && registry_.flight_view_starting_facts) {
        facts = registry_.flight_view_starting_facts();
    }
    // The airframe's label is the user's (or the program's default name).
    if (facts) facts->airframe_label = LanguageManager::user_part(QString::fromStdString(facts->airframe_label)).toStdString();
    AboutFeatures features;
    features.airfoil_catalogue = _mode_widgets->contains(AppMode::Airfoil);
    features.simulator = simulator;
    features.nonlinear_glide = registry_.has_window(window_keys::NONLINEAR_3DOF);
    features.airfoil_search = registry_.has_window(window_keys::AUTOCALC_SEARCH);
    features.lifting_line_sweep = registry_.has_window(window_keys::LIFTING_LINE_SWEEP);
    return QString::fromStdString(
        halvane::about_text(facts, parallel_info(), _autocalc_parallel_info().toStdString(), features));
}

void HalvaneMainWindow::_show_about() {
    _about_box(qstring(APP_NAME) + QStringLiteral(" について"), about_text());
}

// ----------------------------------------------------------- model exports

std::optional<std::pair<PropellerGLWidget*, std::string>> HalvaneMainWindow::_export_source(const QString& title) {
    const auto stem = export_file_stem(mode);
    PropellerGLWidget* view = _aircraft_model_view(mode);
    if (!stem || !view) {
        _inform(title, QStringLiteral("グライダーまたは人力飛行機モデリングへ切り替えてください。"));
        return std::nullopt;
    }
    return std::make_pair(view, *stem);
}

void HalvaneMainWindow::_export_panel_coordinates() {
    const QString title = QStringLiteral("パネル座標出力");
    const auto source = _export_source(title);
    if (!source) return;
    const auto& [view, stem] = *source;
    const QString path = _ask_save_path(QStringLiteral("四角形パネル座標をCSV保存"),
                                        QString::fromStdString(stem + "_panel_coordinates.csv"),
                                        QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        if (!registry_.write_panel_csv) throw Error(std::string(NOT_AVAILABLE_YET));
        const long long panels = registry_.write_panel_csv(path.toStdString(), view->parts);
        const std::string shown_path = LanguageManager::user_part(path).toStdString();
        _show_status_message(QString::fromStdString(panel_csv_saved_message(panels, shown_path)), 7000);
    } catch (const std::exception& e) {
        _warn(title, LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
    }
}

void HalvaneMainWindow::_export_stl() {
    const QString title = QStringLiteral("STL出力");
    const auto source = _export_source(title);
    if (!source) return;
    const auto& [view, stem] = *source;
    const QString chosen = _ask_save_path(QStringLiteral("機体サーフェスをSTL保存"),
                                          QString::fromStdString(stem + "_surface_mm.stl"), QStringLiteral("STL (*.stl)"));
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    try {
        if (!registry_.write_stl) throw Error(std::string(NOT_AVAILABLE_YET));
        const StlCounts counts = registry_.write_stl(path, view->parts);
        const std::string shown_path = LanguageManager::user_part(QString::fromStdString(path)).toStdString();
        _show_status_message(QString::fromStdString(stl_saved_message(counts.panel_count, counts.triangle_count,
                                                                      counts.vertex_count, shown_path)),
                             9000);
    } catch (const std::exception& e) {
        _warn(title,
              LanguageManager::with_user_path(QString::fromStdString(error_message(e)), QString::fromStdString(path)));
    }
}

}  // namespace halvane
