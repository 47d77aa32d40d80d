// The fake components of the main window's tests: a registry whose views,
// docks, pages and windows record what the window asks of them.
#pragma once

#include <QColor>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QThread>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/errors.h"
#include "common/ui/job_guard.h"
#include "common/ui/view_background.h"
#include "propeller/ui/propeller_view.h"
#include "support/condition_wait.h"

namespace halvane::testing {

class FakeSky : public QWidget, public SkyBackground {
public:
    explicit FakeSky(QWidget* parent) : QWidget(parent), SkyBackground(QColor(70, 120, 200), QColor(190, 215, 240)) {}

protected:
    void background_changed() override { update(); }
};

class FakeBatchPage : public BatchJobPage {
public:
    bool running = false;
    bool batch_running() const override { return running; }
};

// A search or optimisation worker that runs until it is asked to stop.
class FakeWorker : public SearchWorker {
public:
    std::optional<double> best;
    QString fail;  // empty: the search did not fail
    std::optional<double> best_distance_m() const override { return best; }
    std::optional<QString> failure() const override {
        return fail.isEmpty() ? std::nullopt : std::optional<QString>(fail);
    }

protected:
    void run() override {
        halvane::testing::hold_until([this] { return isInterruptionRequested(); });
        mark_ended();
    }
};

// What the fake components record.
struct Record {
    std::vector<std::string> stl_paths;
    std::vector<std::string> csv_paths;
    size_t parts_seen = 0;
    std::vector<QString> commands;
    std::vector<WindowRequest> requests;
    int refreshes = 0;
    int save_as = 0;
    int stop_batch = 0;
    int stop_batch_for_exit = 0;
    int exports = 0;
    int imports = 0;
    std::vector<bool> frame_timer;
    FakeBatchPage page;
    std::function<void(int, int, const QString&)> batch_progress;
    std::function<void(const BatchSummary&)> batch_finished;
    bool throw_in_writers = false;
    // When set, the STL writer refuses every path: this text, the path, " (書き込みの権限がありません)".
    std::string stl_refusal;
    // The mode steps the fake views and docks saw, in order.
    std::vector<QString> steps;
    // The airframes of the fake aircraft views, by view name ("glider", "hpa").
    std::map<QString, aircraft::AircraftSpec> airframes;
    // Thrown by the flight view's set_aircraft when set (a failing mode step).
    std::optional<std::string> aircraft_load_error;
    // The flight view's camera and the HUD flags that are off.
    QString camera = QStringLiteral("launch");
    std::set<QString> hud_off;
    // Whether the flight view draws its scene as wire surfaces.
    bool scene_wireframe = false;
    // The fake aircraft views that show their panel mesh.
    std::set<QString> panel_display;
    // The airfoil catalogue: whether its file exists, the airfoil selected
    // on the airfoil page, and the answers of the pickers (nothing: cancel),
    // with the tabs the section picker was shown.
    bool catalogue = true;
    std::optional<CatalogueAirfoil> selected_airfoil;
    std::optional<std::pair<CatalogueAirfoil, bool>> pick_one_answer;
    std::optional<std::pair<std::vector<CatalogueAirfoil>, bool>> pick_sections_answer;
    std::vector<AirfoilTab> shown_tabs;
    QString shown_title;
    std::optional<std::pair<QString, QString>> shown_follow;
};

inline LibraryDockHandle fake_dock(QWidget* parent, Record& record, const QString& title) {
    auto* dock = new QDockWidget(title, parent);
    dock->setWidget(new QWidget(dock));
    LibraryDockHandle handle;
    handle.dock = dock;
    handle.set_target = [&record, title](PropellerGLWidget*) { record.steps.push_back(title + QStringLiteral(" target")); };
    handle.set_aircraft_target = [&record, title](PropellerGLWidget* view, const QString& kind) {
        record.steps.push_back(title + QStringLiteral(" target ") + view->objectName() + QStringLiteral(" ") + kind);
    };
    handle.set_kind = [&record, title](const QString& kind) { record.steps.push_back(title + QStringLiteral(" kind ") + kind); };
    handle.set_status_callback = [](StatusCallback) {};
    handle.refresh = [&record] { ++record.refreshes; };
    handle.save_as = [&record] { ++record.save_as; };
    return handle;
}

// A registry with every component present.
inline MainWindowRegistry full_registry(Record& record) {
    MainWindowRegistry registry;
    registry.aircraft_view = [](aircraft::AircraftKind kind, QWidget* parent) {
        auto* view = PropellerGLWidget::create(parent);
        view->setObjectName(QString::fromLatin1(aircraft::aircraft_kind_key(kind)));
        return view;
    };
    // Each command records its name.
    auto recorded = [&record](const char* name) {
        return [&record, name](auto&&...) { record.commands.push_back(QString::fromLatin1(name)); };
    };
    registry.aircraft_view_operations.edit_airframe = recorded("edit_airframe");
    registry.aircraft_view_operations.edit_propeller_spec = recorded("edit_propeller_spec");
    registry.aircraft_view_operations.set_propeller_spec = [&record](PropellerGLWidget& view,
                                                                      const geometry::PropellerSpec& propeller) {
        record.commands.push_back(QStringLiteral("set_propeller_spec"));
        view.spec = propeller;
    };
    registry.aircraft_view_operations.status_text = [](const PropellerGLWidget& view) {
        return view.objectName() + QStringLiteral(" の機体");
    };
    registry.aircraft_view_operations.panel_display = [&record](const PropellerGLWidget& view) {
        return record.panel_display.count(view.objectName()) > 0;
    };
    registry.aircraft_view_operations.set_panel_display = [&record](PropellerGLWidget& view, bool on) {
        if (on) {
            view.wireframe = false;
            record.panel_display.insert(view.objectName());
        } else {
            record.panel_display.erase(view.objectName());
        }
    };
    registry.aircraft_view_operations.airframe = [&record](PropellerGLWidget& view) {
        auto [it, added] = record.airframes.try_emplace(view.objectName());
        if (added) it->second = aircraft::preset_airframe(view.objectName() == "hpa" ? aircraft::AircraftKind::Hpa
                                                                                      : aircraft::AircraftKind::Glider);
        return &it->second;
    };
    registry.flight_view = [&record, recorded](QWidget* parent) {
        auto* sky = new FakeSky(parent);
        FlightViewHandle handle;
        handle.widget = sky;
        handle.background = sky;
        handle.grab_framebuffer = [] {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(Qt::blue);
            return image;
        };
        handle.about_facts = [] { return FlightAboutFacts{10.0, 45.0, 60.0, "グライダー", 13.4, 25.26}; };
        handle.set_frame_timer = [&record](bool on) { record.frame_timer.push_back(on); };
        handle.set_optimized_track = [&record](const OptimizedPath& path, const QString& label) {
            record.steps.push_back(QStringLiteral("track %1 %2").arg(label).arg(path.x_m.size()));
        };
        handle.status_text = [] { return QStringLiteral("湖畔水泳場"); };
        handle.camera_mode = [&record] { return record.camera; };
        handle.hud_flag = [&record](const QString& flag) { return !record.hud_off.count(flag); };
        handle.wireframe = [&record] { return record.scene_wireframe; };
        handle.set_wireframe = [&record](bool on) { record.scene_wireframe = on; };
        handle.clear_result = [&record] { record.steps.push_back(QStringLiteral("clear_result")); };
        handle.set_walk_mode = [&record](bool on) {
            record.steps.push_back(QStringLiteral("walk ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
        };
        handle.set_aircraft = [&record](const QString& kind, const geometry::PropellerSpec& propeller,
                                        const aircraft::AircraftSpec& airframe) {
            if (record.aircraft_load_error) throw InvalidValue(*record.aircraft_load_error);
            record.steps.push_back(QStringLiteral("set_aircraft %1 %2 %3")
                                       .arg(kind, QString::fromStdString(airframe.label),
                                            QString::fromStdString(propeller.label())));
        };
        handle.commands = {recorded("launch"),          recorded("reload_airframe"), recorded("reset_flight"),
                           recorded("set_camera_mode"), recorded("set_hud_flag"),    recorded("open_settings"),
                           recorded("clear_records")};
        return handle;
    };
    registry.flight_view_starting_facts = [] { return FlightAboutFacts{10.0, 45.0, 60.0, "グライダー", 13.4, 25.26}; };
    registry.airfoil_available = [] { return true; };
    registry.airfoil_page = [&record](QWidget* parent) {
        AirfoilPageHandle page;
        page.widget = new QLabel(QStringLiteral("翼型"), parent);
        page.jobs = &record.page;
        page.batch_title = [] { return QStringLiteral("XFOIL"); };
        page.stop_batch = [&record] { ++record.stop_batch; };
        page.stop_batch_for_exit = [&record] {
            ++record.stop_batch_for_exit;
            record.page.running = false;
        };
        page.selected_airfoil = [&record] { return record.selected_airfoil; };
        page.export_archive = [&record] { ++record.exports; };
        page.import_archive = [&record] { ++record.imports; };
        page.connect_batch = [&record](auto progress, auto finished) {
            record.batch_progress = progress;
            record.batch_finished = finished;
        };
        return page;
    };
    registry.airfoil_pickers.available = [&record] { return record.catalogue; };
    registry.airfoil_pickers.name_of = [](int64_t id, const QString& fallback) {
        return id > 0 && id < 100 ? QStringLiteral("AF%1").arg(id) : fallback;
    };
    registry.airfoil_pickers.pick_one = [&record](QWidget*, const QString& title, int64_t, bool, const QString&) {
        record.shown_title = title;
        return record.pick_one_answer;
    };
    registry.airfoil_pickers.pick_sections = [&record](QWidget*, const QString& title, const std::vector<AirfoilTab>& tabs,
                                                       bool, const QString&,
                                                       const std::optional<std::pair<QString, QString>>& follow) {
        record.shown_title = title;
        record.shown_tabs = tabs;
        record.shown_follow = follow;
        return record.pick_sections_answer;
    };
    registry.aircraft_dock = [&record](QWidget* p) { return fake_dock(p, record, QStringLiteral("機体")); };
    registry.propeller_dock = [&record](QWidget* p) { return fake_dock(p, record, QStringLiteral("プロペラ")); };
    registry.flight_record_dock = [&record](QWidget* p) { return fake_dock(p, record, QStringLiteral("飛行記録")); };
    for (const char* key : {window_keys::ROTOR_LMT, window_keys::MORIYA_PROPELLER, window_keys::SURFACE_FAIRING,
                            window_keys::WING_ANALYSIS, window_keys::STRUCTURAL_ANALYSIS,
                            window_keys::WING_AEROELASTIC, window_keys::AERO_FEM_ELASTIC,
                            window_keys::NONLINEAR_3DOF,
                            window_keys::AUTOCALC_SEARCH, window_keys::LIFTING_LINE_SWEEP,
                            window_keys::OPTIMIZATION, window_keys::ZIRI6_GA}) {
        registry.windows.insert_or_assign(key, [&record](const WindowRequest& request) -> QWidget* {
            record.requests.push_back(request);
            return nullptr;
        });
    }
    registry.windows.insert_or_assign(window_keys::WING_METHOD, [&record](const WindowRequest& request) {
        record.requests.push_back(request);
        return new QWidget(request.window, Qt::Window);
    });
    registry.write_stl = [&record](const std::string& path, const PartMeshMap& parts) {
        if (record.throw_in_writers) throw InvalidValue("出力できる四角形サーフェスがありません");
        if (!record.stl_refusal.empty()) throw Error(record.stl_refusal + path + " (書き込みの権限がありません)");
        std::ofstream(path) << "solid";
        record.stl_paths.push_back(path);
        record.parts_seen = parts.size();
        return StlCounts{1234, 2468, 1300};
    };
    registry.write_panel_csv = [&record](const std::string& path, const PartMeshMap& parts) -> long long {
        if (record.throw_in_writers) throw InvalidValue("出力できる表面パネルがありません");
        std::ofstream(path) << "panel_id";
        record.csv_paths.push_back(path);
        record.parts_seen = parts.size();
        return 1234;
    };
    return registry;
}

}  // namespace halvane::testing
