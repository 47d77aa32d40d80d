// The application's main window: the propeller viewer's window reworked into
// a workbench of seven modes on one stacked central widget, with the library
// docks, the mode, aircraft, database, airfoil, design, coupled-analysis,
// simulator, automatic-calculation and optimisation menus, the language
// submenu, the status-bar panels of the long background jobs, the model
// exports and the shutdown that stops those jobs.
//
// Views, docks, pages and windows built elsewhere come from the window
// registry (window_registry.h). Entries whose window is not registered stay
// disabled with a tool tip saying that they are not available yet.
//
// Entries and menus are found by the Japanese text they were created with,
// never by the text shown, so that every lookup works in both languages.
#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/halvane_main.h"
#include "app/ui/base_main_window.h"
#include "app/ui/window_registry.h"
#include "common/json_text.h"
#include "common/ordered_map.h"
#include "common/ui/job_guard.h"
#include "view3d/ui/planform_editor_base.h"

class QButtonGroup;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace halvane {

class HalvaneMainWindow : public propeller_viewer::MainWindow, public HeavyJobHost, public SearchStatusHost {
    Q_OBJECT

public:
    // Built from the application's registry.
    HalvaneMainWindow();
    // Built from the given registry (tests).
    explicit HalvaneMainWindow(const MainWindowRegistry& registry);
    ~HalvaneMainWindow() override;

    // The about box's text with the flight view's current scene and airframe.
    QString about_text() const;

    // ---- modes
    // Switches to the mode, building its view first when it is the first
    // visit; a mode without a view throws std::out_of_range. All or
    // nothing: when a step fails, the previous mode is restored in full and
    // the error passes on (a view that cannot be built leaves its mode out).
    virtual void set_mode(AppMode mode);
    // Builds the view of the mode (with what hangs on it: callbacks, the
    // engine selector, the flight records' wiring) unless it is built or not
    // registered. The window starts with the propeller view only; the other
    // views, the simulator and the airfoil page are built when first used,
    // so that the window shows quickly. A view that cannot be built throws;
    // its mode is then left out.
    void build_view(AppMode mode);
    // Builds a library dock (db_dock, prop_dock or sim_db_dock) unless it is
    // built or not registered; true when it is there. The window starts with
    // the propeller dock only; the aircraft dock is built with the first
    // aircraft modelling mode and the flight-record dock with the first
    // flight mode (build_view), or when an entry first needs it. Its stores
    // are opened then, and a store it cannot open is told in a warning.
    bool build_dock(LibraryDockHandle& dock);
    // The view of the current mode (the propeller view during construction).
    QWidget* active_view() const;
    // The active view when it is a modelling view, else null.
    PropellerGLWidget* active_model_view() const;

    // ---- background jobs on the status bar
    // Takes over the progress display and the stop of a running search
    // whose window was closed: the worker's progress and its end are
    // followed, and its best distance is reported when it has finished.
    void attach_autocalc_search(SearchWorker* worker) override;
    // Forgets the attached worker (which goes on running) and hides the panel.
    void detach_autocalc_search() override;
    bool search_running() const override;
    BatchJobPage* airfoil_view() const override;

    // ---- state
    AppMode mode = AppMode::Propeller;
    QAction* act_spec_info = nullptr;
    // The simulator, the aircraft views and the airfoil page: empty until
    // built (build_view).
    FlightViewHandle sim_widget;
    PropellerGLWidget* glider_model = nullptr;
    PropellerGLWidget* hpa_model = nullptr;
    LibraryDockHandle db_dock;
    LibraryDockHandle prop_dock;
    LibraryDockHandle sim_db_dock;
    AirfoilPageHandle airfoil_page;
    QStackedWidget* stack = nullptr;
    // The store files that the docks built so far could not open (one
    // message each, naming the file and what the user can do). Those a dock
    // adds are told in one warning once the window is back in its event
    // loop; the windows that need them work without them.
    QStringList store_problems;

    QMenu* menu_settings = nullptr;
    QAction* act_language_ja = nullptr;
    QAction* act_language_en = nullptr;

    QActionGroup* mode_group = nullptr;
    QMenu* menu_mode = nullptr;
    QAction* act_planform = nullptr;
    QAction* act_frontview = nullptr;
    QAction* act_sideview = nullptr;
    QAction* act_prop_front = nullptr;
    QAction* act_prop_side = nullptr;
    QAction* act_prop_dims = nullptr;
    QMenu* menu_model = nullptr;
    QAction* act_db_panel = nullptr;
    QAction* act_prop_panel = nullptr;
    QAction* act_sim_db_panel = nullptr;
    QMenu* menu_db = nullptr;

    QMenu* menu_airfoil = nullptr;
    QMenu* menu_design = nullptr;
    QMenu* menu_coupled_analysis = nullptr;
    QAction* act_moriya_solution = nullptr;
    QAction* act_wing_analysis = nullptr;
    QAction* act_surface_fairing = nullptr;
    QAction* act_strength_structure = nullptr;
    QAction* act_aeroelastic_analysis = nullptr;
    QAction* act_aero_fem_elastic = nullptr;

    QMenu* menu_sim = nullptr;
    QMenu* menu_auto_calc = nullptr;
    QAction* act_auto_glide_airfoil = nullptr;
    QAction* act_auto_search = nullptr;
    QAction* act_auto_lifting_line_sweep = nullptr;
    QMenu* menu_optimization = nullptr;
    QAction* act_optimization = nullptr;
    QAction* act_scgra3_optimization = nullptr;
    QAction* act_dcnlp_optimization = nullptr;
    QAction* act_ga_optimization = nullptr;
    QAction* act_launch = nullptr;
    QToolBar* sim_toolbar = nullptr;
    QAction* act_panel_display = nullptr;
    QAction* act_export_panel = nullptr;
    QAction* act_export_stl = nullptr;

    // ---- the flight-engine selector on the display toolbar (flight modes)
    QWidget* flight_engine_status = nullptr;
    QButtonGroup* flight_engine_group = nullptr;
    // The engine buttons by engine key ("point_mass", "zephrim3dof", ...).
    std::map<std::string, QPushButton*> flight_engine_buttons;
    QLabel* initial_speed_label = nullptr;
    QDoubleSpinBox* initial_speed_spin = nullptr;
    QPushButton* weight_shift_button = nullptr;
    QAction* flight_engine_toolbar_action = nullptr;

    QWidget* batch_status = nullptr;
    QLabel* batch_status_label = nullptr;
    QProgressBar* batch_status_progress = nullptr;
    QPushButton* batch_status_stop = nullptr;
    QWidget* search_status = nullptr;
    QLabel* search_status_label = nullptr;
    QProgressBar* search_status_progress = nullptr;
    QPushButton* search_status_stop = nullptr;

    const MainWindowRegistry& registry() const { return registry_; }

    // Property set on entries whose window this build does not have.
    static constexpr const char* UNAVAILABLE_PROPERTY = "halvane_unavailable";

protected:
    // ---- overridden base operations
    // The summary and marks of the view on screen (main_window_display.cpp).
    void _refresh_ui_state() override;
    // The display modes of the view on screen; solid and wire surface end
    // an aircraft view's panel display.
    void _set_solid_mode() override;
    void _set_wireframe_mode() override;
    // The specification summary of the modelling mode on screen.
    void _show_spec_info() override;
    // The display, spin, snap, blade-count and reset-spec commands act on
    // the modelling view of the mode, and on nothing in the other modes.
    PropellerGLWidget* _command_view() const override;
    void _save_screenshot() override;
    void _open_background_settings() override;
    void _show_controls_help() override;
    void _show_about() override;

    // ---- menus that a later window replaces
    virtual void _build_sim_menu();
    virtual void _build_auto_calc_menu();
    virtual void _build_optimization_menu();
    virtual void _build_sim_toolbar();

    // Stores an ended flight in the flight-record store of the simulator's
    // kind, shows it in the dock, refreshes the ranking and returns the
    // flight's rank among the stored flights (nothing without the simulator
    // or the dock). Store failures pass on to the simulator, which reports them.
    virtual std::optional<int> _store_sim_flight(const QString& attempt_name);

    // ---- simulator (main_window_simulator.cpp)
    // The engine buttons, launch speed and weight-shift switch, placed on
    // the display toolbar before the solid-display entry.
    void _build_flight_engine_status();
    // Shown in the flight modes only; marks the pending or active engine,
    // the launch speed and the weight-shift state without driving the
    // simulator.
    void _sync_flight_engine_status();
    // The flight-record dock's callbacks (records changed, loading a stored
    // aircraft or propeller, replay) and the first ranking.
    void _connect_flight_records();
    // Loads the modelling view's airframe (and the propeller view's
    // propeller) of the flight mode into the simulator.
    void _reload_airframe();
    // A stored airframe (with its propeller, if any) or propeller chosen in
    // the dock: loaded into the simulator only, in the flight mode of its
    // kind (otherwise ignored); the modelling views keep theirs.
    void _apply_sim_aircraft_from_db(const QString& kind, const aircraft::AircraftSpec& airframe,
                                     const std::optional<geometry::PropellerSpec>& propeller,
                                     const QString& source_name,
                                     const std::function<void(double, const QString&)>& progress);
    void _apply_sim_propeller_from_db(const geometry::PropellerSpec& propeller, const QString& source_name);
    // "hpa" while the simulator flies the human-powered aircraft, else "glider".
    QString _simulation_db_kind() const;
    // The simulator's ranking of its kind from the store's best twelve.
    void _sync_sim_records();
    // Deletes the stored flights of the flight mode's kind (after the dock's
    // question) and numbers attempts from one again.
    void _clear_records();
    // Replays a stored flight in its flight mode with the airframe,
    // propeller, venue, wind and engine it was flown with; the live venue,
    // wind and engine come back when the replay ends.
    void _replay_sim_record(const QString& kind, int64_t rec_id);

    void closeEvent(QCloseEvent* event) override;

    // Asks for one of the items (the first preselected); nothing when
    // cancelled.
    virtual std::optional<QString> _ask_item(const QString& title, const QString& label, const QStringList& items);

    // Stops the automatic-calculation search (interruption request and a
    // painting wait); true when no search runs any more.
    virtual bool _stop_running_search(int wait_ms);
    // The same for the pilot genetic optimisation.
    virtual bool _stop_running_optimization(int wait_ms);

private:
    friend struct HalvaneMainWindowTestAccess;

    // Busy-dialog texts of the modes whose view takes long to prepare.
    static const std::map<AppMode, QString>& _slow_mode_labels();
    // The default process count of the search over the logical processors.
    static QString _autocalc_parallel_info();

    void construct();

    // The weight-shift button's caption, greyed with the button where the
    // aircraft cannot shift its weight.
    QLabel* _weight_shift_caption = nullptr;

    // ---- library docks built on first use (halvane_main_window.cpp)
    // A dock's factory, hidden-by-user flag and the modes that show it.
    struct DockSlot {
        const std::function<LibraryDockHandle(QWidget*)>* factory;
        bool* hidden_by_user;
        std::vector<AppMode> modes;
    };
    DockSlot _dock_slot(const LibraryDockHandle& dock);
    // The dock a mode shows; null for a mode without one.
    LibraryDockHandle* _dock_of_mode(AppMode mode);
    // Checks each dock's menu entry while the dock is shown.
    void _sync_dock_entries();
    // Warns once about the store problems collected so far.
    void _report_store_problems();
    // Whether a warning about store problems is already scheduled, and how
    // many of them were told.
    bool _store_warning_pending = false;
    qsizetype _store_problems_told = 0;

    // ---- views built on first use (halvane_main_window.cpp)
    // The aircraft modelling view of a kind, built if need be; null when
    // none is registered.
    PropellerGLWidget* _aircraft_view(aircraft::AircraftKind kind);
    void _build_flight_view();
    void _build_airfoil_page();
    // Puts a built view in the place of the stand-in page of the mode (and
    // of the modes that share it).
    void _place_view(AppMode mode, QWidget* view);
    // Leaves a mode whose view could not be built out of the window.
    void _drop_mode(AppMode mode);
    // The OpenGL view of a left mode lets its context go, with the
    // framebuffers, display lists and textures held in it; it stays in its
    // place of the stack, keeps its own state (model, camera, selections)
    // and builds its context afresh when it is shown again. False for a
    // view that is not an OpenGL view.
    bool _release_view_resources(QWidget* view);
    // The simulator menu's entries with the command each runs; an entry
    // whose command the built flight view lacks is marked unavailable.
    std::vector<std::pair<QAction*, std::function<bool()>>> _flight_command_entries;

    // ---- unsaved models (main_window_jobs.cpp)
    // A modelling view's propeller and airframe as the stores hold them.
    struct ModelSnapshot {
        Json propeller;
        std::optional<aircraft::AircraftSpec> airframe;
        bool operator==(const ModelSnapshot&) const = default;
    };
    ModelSnapshot _model_snapshot(PropellerGLWidget& view) const;
    // The view's model agrees with the store (built, saved or loaded).
    void _mark_stored(PropellerGLWidget* view);
    // A window stored the view's model as it is on screen (registered from
    // a wing table): it is marked stored and the aircraft dock lists the row.
    void _model_stored_from_window(PropellerGLWidget* view);
    // The modelling views whose model changed since then.
    std::vector<PropellerGLWidget*> _edited_models();
    // Before a quit, a switch of mode or a replaced model: the open editors
    // of `views` take in what is typed there; a text a box there cannot read
    // is told instead, its view put on screen with that box focused and the
    // text as typed, and false is given for the caller to stay.
    bool _typed_numbers_read(std::initializer_list<PropellerGLWidget*> views);
    // Saves the view's model through its library dock; false when the user
    // cancelled or the save failed.
    bool _save_model(PropellerGLWidget* view);
    // Whether the view's model differs from the store only by the blade
    // station table the propeller's dimension editor made from the stored
    // blade when it opened.
    bool _only_blade_table_filled_in(PropellerGLWidget& view) const;
    // The kind of model the view holds, in the language on screen, with that
    // fill-in said when it is the model's only change.
    QString _model_name(PropellerGLWidget* view) const;
    // Before a quit: asks to save, discard or cancel when a model has
    // unsaved changes; false when the quit is cancelled.
    bool _settle_unsaved_models();
    // The same question about the models `edited` (none: nothing asked).
    bool _settle_unsaved_models(const std::vector<PropellerGLWidget*>& edited);
    // What replaces a view's whole model.
    enum class Replacement { StoredRow, Defaults };
    // Before a row from a store or the defaults replace the view's model:
    // asks to save, discard or cancel when that model has unsaved changes;
    // false when the replacement is cancelled.
    bool _settle_before_replace(PropellerGLWidget* view, Replacement replacement);
    // Before a quit: asks whether to drop the notes typed in the library
    // docks and not stored; false when the quit is cancelled.
    bool _may_drop_typed_notes();
    // Before a switch to `mode` that aims the aircraft dock at the other
    // kind's view (its aerodynamic tab loads that airframe's wing tables
    // afresh): asks while a table there holds edits not yet applied; false
    // when the user keeps them (and the mode).
    bool _may_reaim_aircraft_dock(AppMode mode);
    // Lets Ctrl+Q quit also while a modal window is open.
    void _quit_through_modal_windows();
    // Last of a quit's questions: the modal windows open over this one (the
    // quit typed in one of them) are closed as their own close closes them,
    // the one on top first, each asking about its own edits; false when one
    // stays, which keeps this window and the quit with it.
    bool _close_modal_windows();

    // ---- model exports
    void _export_panel_coordinates();
    void _export_stl();

    // ---- menu bar
    // The first menu-bar action whose Japanese text begins with the prefix.
    QAction* _menubar_action(const QString& title_startswith) const;
    void _insert_menu_before_help(QMenu* menu);
    // Every action of the window, at any depth, whose Japanese text begins
    // with one of the prefixes.
    QList<QAction*> _actions_starting_with(const QStringList& prefixes) const;
    void _build_language_menu();
    void _move_settings_next_to_help();
    void _set_language(const QString& language);
    void _sync_language_actions();
    void _update_spec_action(AppMode mode);
    void _rename_help_items();
    void _update_menu_availability(AppMode mode);

    void _build_mode_menu();
    void _build_model_menu();
    void _build_db_menu();
    // Runs the airfoil page's export or import of all data; an import also
    // refreshes the library docks.
    void _data_archive(AirfoilPageHandle::Command command);
    void _build_airfoil_menu();
    void _build_design_menu();
    void _build_analysis_methods_menu();
    void _build_coupled_analysis_menu();
    void _build_panel_display_action();
    // The camera and HUD marks of the flight view (written quietly where
    // they differ, so that mirroring never drives the view).
    void _refresh_flight_marks();
    // Shows the whole-aircraft panel mesh of the aircraft view on screen;
    // refused while the side-view section editor is open.
    void _set_panel_display_mode();
    // Whether the aircraft view's side-view section editor is open.
    static bool _side_view_editing(const PropellerGLWidget& view);
    void _build_panel_export_action();

    // ---- modes
    // The steps of set_mode for a mode whose view is `target`.
    void _enter_mode(AppMode mode, QWidget* target);
    // Loads what the mode shows: the propeller mode's propeller into the
    // human-powered aircraft's nose (unless equal), the airframe of the
    // modelling view of the kind into the simulator.
    void _load_mode_model(AppMode mode);
    // Whether the human-powered view's nose propeller was changed since the
    // propeller mode last handed it over (edited in its mode, or loaded with
    // a stored airframe): then it is the user's own.
    bool _own_nose_propeller() const;
    // The propeller the human-powered aircraft flies: the nose propeller when
    // it is the user's own, else the propeller mode's.
    const geometry::PropellerSpec& _hpa_flight_propeller() const;
    // The mode menu's slot: set_mode with a busy dialog for the slow modes;
    // a failed switch is shown to the user.
    void _request_mode(AppMode mode);
    // Runs a command of the active modelling view, then refreshes.
    void _model_view_call(void (PropellerGLWidget::*command)());
    // Runs an aircraft-view command of the registry on the active aircraft
    // modelling view, then refreshes; nothing in other modes.
    void _model_view_call(AircraftViewOperations::Command command);
    void _update_db_dock(AppMode mode);
    // ---- airfoil menu (main_window_airfoils.cpp)
    // The parts of the model on screen that take an airfoil, by key ("prop",
    // "wing", "tail"), in menu order, with the view that owns each.
    using AirfoilTargets = std::vector<std::pair<std::string, PropellerGLWidget*>>;
    AirfoilTargets _airfoil_targets() const;
    void _update_airfoil_menu(AppMode mode);
    // The airframe of an aircraft view; null for another view.
    aircraft::AircraftSpec* _airframe_of(PropellerGLWidget& view) const;
    // (airfoil id, scale flag) of a part; nothing when the view lacks it.
    std::optional<std::pair<int64_t, bool>> _airfoil_current(const std::string& key, PropellerGLWidget& view) const;
    // Writes a part's airfoil, rebuilds the view and reports it.
    void _airfoil_apply(const std::string& key, PropellerGLWidget& view, int64_t id, const QString& name, bool scale);
    void _reset_airfoil();
    struct AirfoilRow {
        QString label;
        QString name;
        bool scaled = false;
    };
    std::vector<AirfoilRow> _airfoil_summary() const;
    void _show_airfoil_info();
    void _apply_selected_airfoil();
    void _choose_airfoil(const std::string& key);
    void _choose_wing_airfoils(PropellerGLWidget& view, bool scale);
    void _choose_propeller_airfoils(PropellerGLWidget& view, const QString& title, bool scale,
                                    const QString& scale_label);
    // The name of a section's airfoil; empty for 0 or an unknown id.
    QString _section_airfoil_name(int64_t id) const;
    void _resize_within_screen(int width, int height, int margin = 60);
    // Refits the window 0, 250 and 1000 ms from now (after a mode switch
    // has shown and hidden its docks).
    void _schedule_fit_window();
    // Puts a window that has grown past the screen's available area back
    // inside it (refit_window).
    void _fit_window_to_screen();
    // Opens the registered window of an entry for the current mode.
    void _open_window(const std::string& key, const QString& argument = QString());
    void _open_wing_method(const QString& method);
    // The view whose propeller the design entries work on: the propeller
    // view in the propeller mode, the human-powered aircraft view in its
    // modelling mode, none elsewhere.
    PropellerGLWidget* _design_target() const;
    // Opens a design dialog of the design target (its open_..._dialog).
    void _propeller_design(void (PropellerGLWidget::*open_dialog)());
    void _clear_propeller_design();
    void _save_airframe_to_db();
    void _save_propeller_to_db();

    // ---- background jobs on the status bar
    void _build_batch_status();
    void _build_search_status();
    void _stop_autocalc_search();
    void _on_search_progress(int done, int total, const QString& message);
    void _on_search_finished(SearchWorker* worker);
    void _on_batch_progress(int done, int total, const QString& message);
    void _on_batch_finished(const BatchSummary& summary);
    void _stop_airfoil_batch();

    // Marks an entry whose window or view this build lacks: disabled, with
    // the not-available tool tip, whatever the mode.
    void _mark_unavailable(QAction* action);
    void _require(QAction* action, bool available);
    void _apply_unavailable();
    // Calls the registered factory of `key` for the current mode and the
    // view it works on; null when it ran a modal dialog itself or failed
    // (the failure is shown).
    QWidget* _create_window(const std::string& key, const QString& argument, QWidget* view);
    // ---- launchers (main_window_launchers.cpp)
    // What the window of `key` works on in the current mode: the design
    // target for the propeller analyses, the aircraft view of the mode for
    // the wing analyses, the human-powered view in its modelling mode and
    // the glider view elsewhere for the glide, sweep and pilot windows, no
    // view for the search and the optimisation; nothing where it does not
    // open (or the aircraft view lacks an airframe).
    std::optional<QWidget*> _launcher_target(const std::string& key);
    // Whether every wing section of the view's airframe has an airfoil;
    // tells the user which have none otherwise.
    bool _glide_airfoils_assigned(QWidget* view);
    // After the surface fairing closed: the view is rebuilt from its airframe,
    // and the status says whether the window changed it from `before` (the
    // airframe as the window found it; none when there was none).
    void _after_surface_fairing(QWidget* view, const std::optional<aircraft::AircraftSpec>& before);
    // Shows an optimised glide path in the simulator of its flight mode.
    void _apply_optimization_path(const QString& kind, const OptimizedPath& path);
    // Shows a non-modal window, deleted when closed (the heap it freed then
    // goes back to the system), and keeps it in holder.
    void _show_window(QPointer<QWidget>& holder, QWidget* window);
    // ---- drawing entries (main_window_dimensions.cpp)
    // The aircraft drawing entries with their drawings: plan, front, side.
    std::array<std::pair<QAction*, DrawingView>, 3> _planform_actions() const;
    // Whether the aircraft view's airframe can be edited in the drawing.
    bool _supports_drawing(const PropellerGLWidget& view, DrawingView drawing) const;
    // The slots of the aircraft and propeller drawing entries.
    void _toggle_planform(bool on, DrawingView drawing);
    void _toggle_prop_drawing(bool on, DrawingView drawing);
    void _toggle_prop_dims(bool hidden);
    // Marks that mirror an aircraft view's editor (its planform callback).
    void _on_planform_changed(bool on, DrawingView drawing = DrawingView::Plan);
    // Enables the aircraft drawing entries the mode's airframe supports and
    // marks the one its editor shows.
    void _sync_aircraft_dimension_actions();
    // Marks that mirror the propeller view's editor (its planform callback);
    // the hide-dimensions entry is enabled while an editor is on.
    void _on_prop_planform_changed(bool on, DrawingView drawing = DrawingView::Front);
    // Every drawing mark of the mode, read from the view on screen.
    void _sync_dimension_actions(AppMode for_mode);
    // Gives the aircraft view of the mode the propeller of the propeller mode.
    void _sync_propeller_to_aircraft();
    // The aircraft modelling view of a mode; null outside the two aircraft
    // modelling modes.
    PropellerGLWidget* _aircraft_model_view(AppMode for_mode) const;
    // The aircraft view and file stem of an export; nothing (after telling
    // the user to switch modes) outside the aircraft modelling modes.
    std::optional<std::pair<PropellerGLWidget*, std::string>> _export_source(const QString& title);
    // The window's entry that shows and hides a dock, building it on its
    // first use; checked while the dock is shown.
    QAction* _dock_action(LibraryDockHandle& dock, const QString& text);
    // An entry opening the registered window of `key`, with `argument` when
    // it is not null.
    struct WindowEntry {
        const char* text;
        const char* tooltip;
        const char* key;
        const char* argument;
        QAction** member;
    };
    void _add_window_entries(QMenu* menu, std::initializer_list<WindowEntry> entries);
    void _disconnect_search_worker();
    // Whether the airfoil page's batch of all airfoils runs.
    bool _batch_running() const;
    QWidget* _job_panel(QLabel*& label, QProgressBar*& progress, QPushButton*& stop, const QString& label_style,
                        const QString& stop_tooltip);

    // True while _fit_window_to_screen changes the geometry.
    bool _fitting_window = false;
    // The mode whose view or kind the aircraft and flight-record docks are
    // aimed at, and whether the propeller dock is aimed at the propeller view.
    std::optional<AppMode> _db_dock_target;
    std::optional<AppMode> _sim_dock_target;
    bool _prop_dock_aimed = false;
    bool _db_dock_hidden_by_user = false;
    bool _prop_dock_hidden_by_user = false;
    bool _sim_dock_hidden_by_user = false;
    std::optional<OrderedMap<AppMode, QWidget*>> _mode_widgets;
    // Gives the freed heap back after the next frame of the view shown by
    // set_mode (one at a time).
    QMetaObject::Connection _trim_after_frame;
    std::map<const PropellerGLWidget*, ModelSnapshot> _stored_models;
    std::map<std::pair<std::string, AppMode>, QPointer<QWidget>> _wing_method_windows;
    // Windows opened non-modally from other entries, one per entry,
    // argument and mode.
    std::map<std::tuple<std::string, QString, AppMode>, QPointer<QWidget>> _open_windows;
    std::map<AppMode, QAction*> _mode_actions;
    std::vector<QAction*> _aircraft_model_actions;
    std::vector<QAction*> _propeller_view_actions;
    QAction* _act_db_save = nullptr;
    QAction* _act_prop_save = nullptr;
    std::map<std::string, QAction*> _airfoil_actions;
    std::vector<QAction*> _design_actions;
    std::vector<QAction*> _wing_method_actions;
    std::map<std::string, QAction*> _cam_actions;
    // The HUD entries by the flight view's flag name.
    std::map<std::string, QAction*> _hud_actions;
    QPointer<SearchWorker> _search_worker;

    MainWindowRegistry registry_;
    QList<QPointer<QAction>> unavailable_;
    QMetaObject::Connection search_progress_connection_;
    QMetaObject::Connection search_finished_connection_;
    // The human-powered view's nose propeller as the propeller mode last
    // handed it over (none before the first hand-over).
    std::optional<Json> _nose_handed_over;
};

// The wing sections (numbered from 1 at the root) of the stations that have
// no airfoil: a section takes its inboard station's airfoil, or the wing's
// when that is 0; the tip station's own airfoil is not looked at.
std::vector<int> wing_sections_without_airfoil(const std::vector<aircraft::PlanformStation>& stations,
                                               int wing_airfoil_id);

// How a window that no longer fits the screen's available `area` is put
// back: its new client size. A normal window fits while its frame ends at
// most 2 px below the area and is at most 2 px taller; otherwise its client
// takes at most the area's width and the area's height less the frame's
// decoration, but at least 560 px, and the caller moves it up until its frame
// ends at the area's bottom (never above the area's top). A maximised window
// fits while its client height is at most the area's height + 2; otherwise it
// is shown normal and maximised again. Nothing when the window fits.
struct WindowRefit {
    QSize client;
};
std::optional<WindowRefit> refit_window(const QRect& area, const QRect& frame, const QSize& client, bool maximised);

// The size and place of the main window on a screen whose usable area is
// `area`: width min(width, max(area width - margin, 800)), height likewise
// with 560, centred, its top edge at least 8 pixels below the area's top.
QRect main_window_geometry(const QRect& area, int width, int height, int margin = 60);

}  // namespace halvane
