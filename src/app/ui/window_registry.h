// The views, docks, pages and windows that the main window shows but other
// parts of the application build, and the model exports it calls.
//
// The main window creates every mode view, dock and page through this one
// registry, and every menu entry that opens a window asks it for the
// window's factory. What is not registered does not exist in this build: its
// menu entries are disabled with the tool tip "まだ利用できません", and the
// mode whose view is missing cannot be entered. A subsystem that builds one
// of these windows adds one line to `register_application_windows`
// (window_registrations.cpp) and its entries work from the next start.
//
// Every factory is called on the GUI thread while the main window exists;
// views, docks and pages it creates take the given parent and live as long
// as the main window.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/stl_export.h"
#include "app/halvane_main.h"
#include "app/window_texts.h"
#include "common/ordered_map.h"
#include "common/ui/job_guard.h"
#include "geometry3d/part_mesh.h"
#include "propeller/geometry.h"
#include "view3d/ui/planform_editor_base.h"

class QDockWidget;
class QWidget;

namespace halvane {

class BackgroundView;
class BatchJobPage;
class SimulationLibraryPanel;
namespace flight {
class FlightSimWidget;
}
class HalvaneMainWindow;
class PropellerGLWidget;

using StatusCallback = std::function<void(const QString&)>;

// ------------------------------------------------------------- mode views

// An optimised glide path: downrange and height from the launch point, in
// metres, and the method that found it ("SCGRA2", "SCGRA3", "DCNLP"; empty
// when the result names none).
struct OptimizedPath {
    std::vector<double> x_m;
    std::vector<double> h_m;
    QString method;
};

// The simulator menu's commands, each an operation of the flight view. The
// camera and HUD flag are the flight view's own keys ("pilot", "launch",
// "chase", "side", "free"; "show_hud", ...).
struct FlightCommands {
    std::function<void()> launch;
    std::function<void()> reload_airframe;
    std::function<void()> reset_flight;
    std::function<void(const QString& camera)> set_camera_mode;
    std::function<void(const QString& flag, bool on)> set_hud_flag;
    std::function<void()> open_settings;
    std::function<void()> clear_records;
};

// The flight and walking view shared by the modes glider, hpa and walk.
struct FlightViewHandle {
    QWidget* widget = nullptr;
    // The simulator itself, for the engine selector, the dock's loaders and
    // the flight records (null for a stand-in view).
    flight::FlightSimWidget* simulator = nullptr;
    // Its background, for the background settings dialog (may be null).
    BackgroundView* background = nullptr;
    // Its rendered picture (grabFramebuffer of the OpenGL view).
    std::function<QImage()> grab_framebuffer;
    std::function<void(StatusCallback)> set_status_callback;
    // Called with the attempt name when a flight has ended; the callback
    // stores the flight and returns its rank.
    std::function<void(std::function<std::optional<int>(const QString&)>)> set_flight_record_callback;
    // The status-bar line of the flight or the walk, and whether the scene
    // is drawn as wire surfaces.
    std::function<QString()> status_text;
    std::function<bool()> wireframe;
    // Draws the scene as wire surfaces (true) or solid (false).
    std::function<void(bool)> set_wireframe;
    // The camera in use ("pilot", "launch", ...) and a HUD flag by name.
    std::function<QString()> camera_mode;
    std::function<bool(const QString& flag)> hud_flag;
    // The scene and airframe lines of the about box.
    std::function<FlightAboutFacts()> about_facts;
    // Starts (true) or stops its 16 ms frame timer.
    std::function<void(bool)> set_frame_timer;
    // Shows an optimised glide path as the track from the launch point,
    // under the label.
    std::function<void(const OptimizedPath& path, const QString& label)> set_optimized_track;
    // Clears the result of the last landing.
    std::function<void()> clear_result;
    // Turns the walking mode on (true) or off.
    std::function<void(bool)> set_walk_mode;
    // Loads an airframe with its propeller: kind "glider" or "prop" (the
    // human-powered aircraft).
    std::function<void(const QString& kind, const geometry::PropellerSpec& propeller,
                       const aircraft::AircraftSpec& airframe)>
        set_aircraft;
    // The simulator menu's commands; an entry whose command is missing stays
    // disabled.
    FlightCommands commands;
};

// ------------------------------------------------------------- airfoils

// An airfoil of the catalogue: its id (0: the built-in section, or for a
// section: the one that follows the reference airfoil) and name.
struct CatalogueAirfoil {
    int64_t id = 0;
    QString name;
};

// One tab of the multi-section airfoil dialog: its caption and current
// airfoil (the first tab is the reference).
struct AirfoilTab {
    QString label;
    int64_t id = 0;
    QString name;
};

// The catalogue access of the airfoil menu.
struct AirfoilPickers {
    // Whether the catalogue file exists.
    std::function<bool()> available;
    // The name of a catalogue airfoil; `fallback` for 0 or an unknown id.
    std::function<QString(int64_t id, const QString& fallback)> name_of;
    // One airfoil: (airfoil, scale flag); nothing when cancelled.
    std::function<std::optional<std::pair<CatalogueAirfoil, bool>>(
        QWidget* parent, const QString& title, int64_t current_id, bool scale, const QString& scale_label)>
        pick_one;
    // A reference and one airfoil per section: (one per tab, scale flag);
    // nothing when cancelled. `follow` is the (Japanese, English) caption of
    // a section's choice to follow the reference, or the dialog's own.
    std::function<std::optional<std::pair<std::vector<CatalogueAirfoil>, bool>>(
        QWidget* parent, const QString& title, const std::vector<AirfoilTab>& tabs, bool scale,
        const QString& scale_label, const std::optional<std::pair<QString, QString>>& follow)>
        pick_sections;
};

// The airfoil analysis page of the airfoil mode.
struct AirfoilPageHandle {
    QWidget* widget = nullptr;
    // Whether its batch of all airfoils runs.
    BatchJobPage* jobs = nullptr;
    std::function<void(StatusCallback)> set_status_callback;
    // The page's status-bar line.
    std::function<QString()> status_text;
    // The mode entered again with the page built: a list the catalogue could
    // not give last time (held by another program) is read again.
    std::function<void()> entered_again;
    // The airfoil selected on the page; nothing while none is.
    std::function<std::optional<CatalogueAirfoil>()> selected_airfoil;
    // Display name of the solver of the running batch.
    std::function<QString()> batch_title;
    // Asks the running batch to stop; it ends through the finished receiver.
    std::function<void()> stop_batch;
    // For application exit: stops the batch and waits for its workers.
    std::function<void()> stop_batch_for_exit;
    // For application exit: asks about a designed airfoil not yet saved;
    // false when the user keeps the window.
    std::function<bool()> may_quit;
    // The all-data archive commands of the page.
    std::function<void()> export_archive;
    std::function<void()> import_archive;
    // One of the two archive commands.
    using Command = std::function<void()> AirfoilPageHandle::*;
    // Connects the page's batch progress (done, total, message) and batch
    // end to the receivers.
    std::function<void(std::function<void(int, int, const QString&)>, std::function<void(const BatchSummary&)>)>
        connect_batch;
};

// A library dock of the right-hand dock area and its panel.
struct LibraryDockHandle {
    QDockWidget* dock = nullptr;
    std::function<void(StatusCallback)> set_status_callback;
    // Receives the panel's word that its target was saved to or loaded from
    // the store.
    std::function<void(std::function<void()>)> set_stored_callback;
    // Receives the question the panel asks before a loaded row replaces its
    // target (false: keep the target).
    std::function<void(std::function<bool()>)> set_replace_callback;
    // Re-reads the panel's database and refills its list.
    std::function<void()> refresh;
    // Starts the panel's "save as" of the current airframe or propeller.
    std::function<void()> save_as;
    // The propeller dock: the view whose propeller the panel saves and loads.
    std::function<void(PropellerGLWidget*)> set_target;
    // The aircraft dock: the view whose airframe the panel saves and loads,
    // and the kind of its database ("glider" or "hpa").
    std::function<void(PropellerGLWidget*, const QString& kind)> set_aircraft_target;
    // The flight-record dock: the kind ("glider" or "hpa") whose records it
    // lists.
    std::function<void(const QString& kind)> set_kind;
    // The flight-record dock's panel, whose stores keep the finished flights
    // (null for the other docks).
    SimulationLibraryPanel* flight_records = nullptr;
    // Further wiring between the panel and the window, run once after the
    // dock is created.
    std::function<void(HalvaneMainWindow&)> connect_window;
    // The messages of the store files the dock could not open (each names
    // the file and says what the user can do); the dock works without them.
    QStringList store_problems;
};

// ------------------------------------------------------------------ windows

// What a menu entry asks of a window factory.
struct WindowRequest {
    HalvaneMainWindow* window = nullptr;
    // The view of the current mode (null in modes without one).
    QWidget* view = nullptr;
    AppMode mode = AppMode::Propeller;
    // The entry's own argument: a method key, a section key, a design kind.
    QString argument;
    // The optimisation window sends a finished path of the kind ("glider" or
    // "hpa") here to show it in the simulator.
    std::function<void(const QString& kind, const OptimizedPath& path)> show_optimized_path;
    // The window stored the view's model as it is on screen (a wing table
    // registered the modelled airframe in the aircraft store).
    std::function<void()> model_stored;
};

// Opens the window of one menu entry. Returns the window when it is to be
// shown non-modally (the main window shows, raises and keeps it, one per
// entry, argument and mode, until it is destroyed), or null after running a
// modal dialog itself.
using WindowFactory = std::function<QWidget*(const WindowRequest&)>;

// Keys of the windows and commands that menu entries open.
namespace window_keys {
inline constexpr const char* ROTOR_LMT = "rotor_lmt";                       // RotorLMTDialog
inline constexpr const char* MORIYA_PROPELLER = "moriya_propeller";         // MoriyaPropellerDialog
inline constexpr const char* SURFACE_FAIRING = "surface_fairing";           // SurfaceFairingDialog
inline constexpr const char* WING_METHOD = "wing_method";                   // WingMethodDialog (method key)
inline constexpr const char* WING_ANALYSIS = "wing_analysis";               // WingAnalysisDialog
inline constexpr const char* STRUCTURAL_ANALYSIS = "structural_analysis";   // StructuralAnalysisDialog
inline constexpr const char* WING_AEROELASTIC = "wing_aeroelastic";         // WingAeroelasticDialog
inline constexpr const char* AERO_FEM_ELASTIC = "aero_fem_elastic";         // AeroFEMElasticDialog
inline constexpr const char* NONLINEAR_3DOF = "nonlinear_3dof";             // glide with section polars
inline constexpr const char* AUTOCALC_SEARCH = "autocalc_search";           // AutoSearchDialog
inline constexpr const char* LIFTING_LINE_SWEEP = "lifting_line_sweep";     // all-methods comparison
inline constexpr const char* OPTIMIZATION = "optimization";                 // method key SCGRA2/SCGRA3/DCNLP
inline constexpr const char* ZIRI6_GA = "ziri6_ga";                         // pilot genetic optimisation
}  // namespace window_keys

// ------------------------------------------------------------------ exports

using StlCounts = aircraft::StlExportCounts;

// ----------------------------------------------------------------- registry

// The commands of the aircraft views that the aircraft menu runs; the view
// is the aircraft modelling view on screen.
struct AircraftViewOperations {
    std::function<void(PropellerGLWidget& view)> edit_airframe;
    std::function<void(PropellerGLWidget& view)> edit_propeller_spec;
    // The view takes the given propeller for its nose.
    std::function<void(PropellerGLWidget& view, const geometry::PropellerSpec& propeller)> set_propeller_spec;
    // The airframe on screen (null when the view is not an aircraft view).
    // The caller that changes it rebuilds the view.
    std::function<aircraft::AircraftSpec*(PropellerGLWidget& view)> airframe;
    // Whether the view's airframe can be edited in the drawing (a hang
    // glider only in the plan view); missing: every drawing.
    std::function<bool(const PropellerGLWidget& view, DrawingView drawing)> supports_drawing;
    // The one-line summary of the airframe for the status bar.
    std::function<QString(const PropellerGLWidget& view)> status_text;
    // Whether the view shows the whole-aircraft panel mesh, and switching
    // it: on builds the mesh at once (with its progress dialog when slow)
    // and turns the wire surface off.
    std::function<bool(const PropellerGLWidget& view)> panel_display;
    std::function<void(PropellerGLWidget& view, bool on)> set_panel_display;

    // One of the commands that act on the view alone.
    using Command = std::function<void(PropellerGLWidget& view)> AircraftViewOperations::*;
};

struct MainWindowRegistry {
    // The aircraft modelling view of a kind.
    std::function<PropellerGLWidget*(aircraft::AircraftKind kind, QWidget* parent)> aircraft_view;
    // Commands of the aircraft views that the aircraft menu runs ("reset_spec"
    // is the view's own).
    AircraftViewOperations aircraft_view_operations;

    std::function<FlightViewHandle(QWidget* parent)> flight_view;
    // The about box's facts of the flight view while it is not built: those
    // it starts with, told without building it.
    std::function<FlightAboutFacts()> flight_view_starting_facts;

    // Whether the airfoil catalogue component can be used, and its page.
    std::function<bool()> airfoil_available;
    std::function<AirfoilPageHandle(QWidget* parent)> airfoil_page;

    // The catalogue access of the airfoil menu.
    AirfoilPickers airfoil_pickers;

    std::function<LibraryDockHandle(QWidget* parent)> aircraft_dock;
    std::function<LibraryDockHandle(QWidget* parent)> propeller_dock;
    std::function<LibraryDockHandle(QWidget* parent)> flight_record_dock;

    // Windows and commands of the menus, by window key.
    OrderedMap<std::string, WindowFactory> windows;
    // Whether the WING_METHOD window of a method key exists in this build
    // (missing: every key).
    std::function<bool(const QString& method)> wing_method_available;

    // The airframe surface of a part mesh map written as binary STL in
    // millimetres, and its quadrilateral panels as CSV (the number of panel
    // rows). Both throw an Error whose message the window shows.
    std::function<StlCounts(const std::string& path, const PartMeshMap& parts)> write_stl;
    std::function<long long(const std::string& path, const PartMeshMap& parts)> write_panel_csv;

    bool has_window(const std::string& key) const { return windows.contains(key) && bool(windows.at(key)); }
};

// The application's registry.
MainWindowRegistry& main_window_registry();

// Fills the registry with every window this build has (once).
void register_application_windows();

}  // namespace halvane
