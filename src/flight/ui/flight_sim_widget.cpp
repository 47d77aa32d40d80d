// The simulator view's state: construction, the scene rebuild, the display
// switches, the aircraft rebuild, colours, pictures, walking, settings and
// the optimised path.
#include "flight/ui/flight_sim_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "common/data_location.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/scene_queries.h"
#include "flight/sim_aircraft_parts.h"
#include "flight/ui/scene_tree.h"
#include "flight/ui/sim_pictures.h"
#include "flight/ui/sim_settings_dialog.h"
#include "flight/ui/walk_minimap.h"
#include "view3d/ui/view_constants.h"

namespace halvane::flight {

namespace {

QString from_std(const std::string& text) { return QString::fromStdString(text); }

// The constructor's rule: an empty constant means no file.
QString picture_path_of_constant(const char* constant) {
    const QString path = QString::fromUtf8(constant);
    return path.isEmpty() ? QString() : resolve_picture_path(path);
}

}  // namespace

QString resolve_picture_path(const QString& path) {
    QString expanded = path;
    if (expanded.startsWith(QLatin1Char('~'))) expanded = QDir::homePath() + expanded.mid(1);
    if (QFileInfo(expanded).isAbsolute()) return expanded;
    const QString folder = QString::fromStdString(executable_folder().string());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical).filePath(expanded);
}

// --------------------------------------------------------------- construction

namespace {

// Whether the machine's OpenGL is a software rasteriser (Mesa's llvmpipe,
// softpipe or swrast): there each multisample costs about one more frame's
// fill, so the view draws without them (no context at all: not software,
// the format stays).
bool software_opengl() {
    const std::string& renderer = default_opengl().renderer;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (renderer.find(name) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

FlightSimWidget::StartingSetup FlightSimWidget::starting_setup() {
    return {lake_scene::SceneConfig(), glider_spec(), aircraft::glider_airframe()};
}

FlightSimWidget::FlightSimWidget(QWidget* parent) : FlightSimWidget(parent, starting_setup()) {}

FlightSimWidget::FlightSimWidget(QWidget* parent, const StartingSetup& start)
    : QOpenGLWidget(parent),
      SkyBackground(DEFAULT_SKY_TOP, DEFAULT_SKY_BOTTOM),
      model(start.cfg, start.spec),
      parts(lake_scene::build_scene_for_view(model.cfg)),
      airframe(start.airframe),
      glider_part(build_aircraft_parts(airframe).first),
      walk(model.cfg),
      person_parts(lake_scene::build_person()) {
    setFocusPolicy(Qt::StrongFocus);
    if (software_opengl() && format().samples() > 0) {
        QSurfaceFormat single = format();
        single.setSamples(0);
        setFormat(single);
    }
    sky_haze_color = {lake_scene::HORIZON_COLOR[0], lake_scene::HORIZON_COLOR[1], lake_scene::HORIZON_COLOR[2]};
    platform_ad_image_path = picture_path_of_constant(PLATFORM_AD_IMAGE_PATH);
    signboard_image_path = picture_path_of_constant(SIGNBOARD_IMAGE_PATH);
    _last_time = sim_clock_seconds();

    scene_tree = new SceneTreeWidget(this, this);
    walk_minimap = new WalkMiniMap(*this);
    _hud.emplace(this);
    _update_help_label();
    _layout_tree();
    LanguageManager::follow_language(this, [this] { _follow_language(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { _quitting = true; });
}

FlightSimWidget::~FlightSimWidget() {
    // The context goes with the base class: free its lists and textures while
    // this object is whole, and stop listening to its end.
    QObject::disconnect(_context_connection);
    if (_gl_cache.gl() && context()) _release_gl();
}

void FlightSimWidget::notify(const QString& text) const {
    if (status_callback) status_callback(text);
}

bool* FlightSimWidget::hud_flag(const std::string& name) {
    if (name == "show_leaderboard") return &show_leaderboard;
    if (name == "show_distance_big") return &show_distance_big;
    if (name == "show_altitude_scale") return &show_altitude_scale;
    if (name == "show_track") return &show_track;
    if (name == "show_track_drops") return &show_track_drops;
    if (name == "show_hud") return &show_hud;
    return nullptr;
}

// --------------------------------------------------------------------- scene

void FlightSimWidget::rebuild_scene() {
    // The walker stands on the venue that is shown, also when it changes
    // during a walk: its feet then settle on the new surfaces. A change that
    // takes the structure from under it (the compact layout after the full
    // one, the platform moved toward the shore) would leave it in water
    // deeper than a step may enter, where every step is refused: it then
    // starts again from the walk's start.
    walk.cfg = cfg();
    const lake_scene::WalkSupport ground = lake_scene::walk_surface(walk.cfg, walk.x, walk.z);
    if (!ground.on_structure && !(lake_scene::WATER_LEVEL - ground.height <= WalkModel::WADE_DEPTH)) walk.reset();
    if (!_scene_worker) _scene_worker = std::make_unique<lake_scene::SceneBuildWorker>();
    _scene_worker->request(cfg());
    if (!_scene_poll) {
        _scene_poll = new QTimer(this);
        _scene_poll->setInterval(15);
        connect(_scene_poll, &QTimer::timeout, this, [this] { _poll_scene_build(); });
    }
    _scene_poll->start();
    notify(from_std(scene_rebuilt_text(cfg())));
}

void FlightSimWidget::_poll_scene_build() {
    // Whether a build is still running is asked before the finished scene is
    // taken: a build that ends between the two is then collected on the next
    // poll, not left behind with the poll stopped.
    const bool building = _scene_worker && _scene_worker->busy();
    try {
        take_built_scene();
    } catch (const std::exception& e) {
        notify(QString::fromStdString(error_message(e)));
    }
    if (!building) _scene_poll->stop();
}

bool FlightSimWidget::take_built_scene(bool wait) {
    if (!_scene_worker) return false;
    if (wait) _scene_worker->wait_idle();
    std::optional<lake_scene::BuiltScene> built = _scene_worker->take();
    // A build for an earlier configuration is stale: a newer one is coming.
    if (!built || !(built->cfg == cfg())) return false;
    if (!built->error.empty()) {
        notify(from_std(built->error));
        return false;
    }
    parts = std::move(built->parts);
    _gl_cache.mark_lists_stale();
    if (scene_tree) {
        scene_tree->rebuild();
        _layout_tree();  // as wide as its new rows
    }
    update();
    return true;
}

bool FlightSimWidget::is_visible(const std::string& key) const {
    if (key == "sky") return _sky_visible;
    if (key == "water") return _water_visible.value_or(true);
    if (key == "glider") return glider_visible;
    if (key == "track") return show_track;
    if (key == "track_drops") return show_track_drops;
    if (key == "optimized_track") return show_optimized_track && !optimized_track.empty();
    if (key == "layout_full") return is_full_scale_layout();
    if (key == "platform_merivon") return cfg().platform_style() == "merivon";
    if (key == "platform_merivon2") return cfg().platform_style() == "merivon2";
    if (key == "platform_merivon3") return cfg().platform_style() == "merivon3";
    auto it = parts.find(key);
    return it != parts.end() && it->second.visible;
}

void FlightSimWidget::set_visible(const std::string& key, bool on) {
    if (key == "sky") _sky_visible = on;
    else if (key == "water") _water_visible = on;
    else if (key == "glider") glider_visible = on;
    else if (key == "track") show_track = on;
    else if (key == "track_drops") show_track_drops = on;
    else if (key == "optimized_track") show_optimized_track = on;
    else if (key == "layout_full") _pending_layout = on ? "full" : "compact";
    else if (key == "platform_merivon" || key == "platform_merivon2" || key == "platform_merivon3")
        _pending_platform = on ? key.substr(std::string("platform_").size()) : std::string("default");
    else if (auto it = parts.find(key); it != parts.end()) it->second.visible = on;
    update();
}

void FlightSimWidget::set_layout(const std::string& name) {
    _settle_splash();
    cfg().apply_layout(name);
    rebuild_scene();
    model.reset();
    clear_result();
    notify(from_std(layout_switched_text(name, cfg())));
}

void FlightSimWidget::set_platform_style(const std::string& name) {
    _settle_splash();
    cfg().apply_platform_style(name);
    rebuild_scene();
    model.reset();
    clear_result();
    notify(from_std(platform_switched_text(name, cfg())));
}

// ------------------------------------------------------------------ aircraft

void FlightSimWidget::set_aircraft(const std::string& kind, const std::optional<geometry::PropellerSpec>& propeller,
                                   const std::optional<aircraft::AircraftSpec>& new_airframe) {
    if (kind != "glider" && kind != "prop") throw InvalidValue("未知の機体種別です: " + kind);
    const bool prop = kind == "prop";
    // The simulator flies its own copy: the modelling view's airframe and
    // propeller stay as they are.
    aircraft::AircraftSpec frame =
        new_airframe ? *new_airframe : (prop ? aircraft::human_powered_airframe() : aircraft::glider_airframe());
    const GliderSpec spec = airframe_flight_spec(frame, kind);

    _settle_splash();
    stop_replay(false);
    if (propeller) prop_spec = propeller;
    const bool request_dropped = _abandon_nonlinear6dof();
    aircraft = kind;
    model.spec = spec;
    airframe = std::move(frame);
    model.set_airframe(airframe, aircraft);
    selected_record = -1;
    rebuild_glider();
    model.reset();
    clear_result();
    prop_angle = 0.0;
    notify(_with_launch_remarks(aircraft_loaded_text(aircraft, model.spec)));
    // The selector shows the engine that flies instead of the dropped one.
    if (request_dropped) emit flight_engine_changed(from_std(model.engine_kind));
    emit weight_shift_changed(model.weight_shift_enabled);
    update();
}

void FlightSimWidget::set_weight_shift_mode(bool enabled) {
    const bool on = model.set_weight_shift_enabled(enabled);
    setFocus(Qt::OtherFocusReason);
    notify(from_std(weight_shift_text(on)));
    emit weight_shift_changed(on);
    _update_help_label();
    update_hud_labels();
    emit flight_engine_changed(from_std(model.engine_kind));
    update();
}

void FlightSimWidget::rebuild_glider() {
    airframe.prop_diameter_m = model.spec.prop_diameter_m;
    model.airframe.prop_diameter_m = model.spec.prop_diameter_m;
    auto [body, propeller] = build_aircraft_parts(airframe, prop_spec ? &*prop_spec : nullptr);
    glider_part = std::move(body);
    prop_part = aircraft == "prop" ? std::move(propeller) : std::nullopt;
    _gl_cache.mark_lists_stale();
}

double FlightSimWidget::set_launch_speed(double speed_mps, bool announce) {
    // No spin box gives a speed that is not a finite number, but a stored
    // setting or a caller can: it is refused, and the present speed stays.
    if (!std::isfinite(speed_mps)) return model.spec.launch_speed;
    const double speed = std::clamp(speed_mps, 2.0, 8.0);
    if (std::abs(model.spec.launch_speed - speed) <= 1e-9) return speed;
    const bool request_dropped = _abandon_nonlinear6dof();
    const std::string engine = model.engine_kind;
    model.spec.launch_speed = speed;
    model.set_nonlinear_cases(std::nullopt);
    if (request_dropped || model.engine_kind != engine) emit flight_engine_changed(from_std(model.engine_kind));
    if (announce) notify(_with_launch_remarks(launch_speed_text(speed), false));
    update();
    return speed;
}

// ------------------------------------------------------- colours and pictures

void FlightSimWidget::set_sky_color(const QColor& color) {
    if (!color.isValid()) return;
    sky_color = color;
    if (color.toRgb() == DEFAULT_SKY_COLOR) {
        bg_gradient_top = DEFAULT_SKY_TOP;
        bg_gradient_bottom = DEFAULT_SKY_BOTTOM;
        sky_haze_color = {lake_scene::HORIZON_COLOR[0], lake_scene::HORIZON_COLOR[1], lake_scene::HORIZON_COLOR[2]};
    } else {
        bg_gradient_top = color.darker(135);
        bg_gradient_bottom = color.lighter(145);
        sky_haze_color = fractions(bg_gradient_bottom);
    }
    bg_gradient_enabled = true;
    update();
}

void FlightSimWidget::set_water_color(const QColor& color) {
    if (!color.isValid()) return;
    water_color = color;
    const std::array<double, 3> rgb{color.redF(), color.greenF(), color.blueF()};
    water.set_display_color(rgb);
    update();
}

void FlightSimWidget::reload_signboard_image(const std::optional<QString>& path) {
    if (path) signboard_image_path = resolve_picture_path(*path);
    // A reload reads the file again, also one that kept its size and time.
    _pictures.forget_signboard();
    // Before the first initializeGL there is no context: initializeGL makes
    // the texture from the path.
    if (_gl_cache.gl() && context() && context()->isValid()) {
        makeCurrent();
        _create_signboard_texture();
        doneCurrent();
    }
    update();
}

void FlightSimWidget::set_optimized_track(const Json& result, const QString& label) {
    auto numbers = [&result](const char* key) {
        std::vector<double> values;
        if (!result.is_object() || !result.contains(key)) return values;
        const Json& list = result.at(key);
        if (!list.is_array()) throw InvalidValue(std::string("最適化結果の ") + key + " が数値の列ではありません");
        for (const Json& v : list) {
            if (!v.is_number()) throw InvalidValue(std::string("最適化結果の ") + key + " に数値でない値があります");
            values.push_back(v.get<double>());
        }
        return values;
    };
    const std::vector<double> xs = numbers("x");
    const std::vector<double> hs = numbers("h");
    optimized_track = optimized_track_points(cfg().launch_point(), xs, hs);
    optimized_track_label = label;
    show_optimized_track = true;
    if (scene_tree) {
        scene_tree->rebuild();
        _layout_tree();
    }
    update();
    notify(label + QStringLiteral("を3D画面に表示しました"));
}

// ------------------------------------------------------- walking and cameras

void FlightSimWidget::set_walk_mode(bool on) {
    // A replay would take every frame from the walker (it wins over walking)
    // and play on unseen, the walker standing still whatever is pressed:
    // walking ends it, with the aircraft back on the platform.
    if (on) _settle_splash();
    if (on && _replay.active()) {
        stop_replay(false);
        model.reset();
        _recorder.clear();
    }
    walk_mode = on;
    _layout_tree();
    _update_help_label();
    if (walk_mode) {
        walk.cfg = cfg();
        walk.reset();
        clear_result();
        notify(QString::fromUtf8(WALK_MODE_NOTICE.data(), static_cast<int>(WALK_MODE_NOTICE.size())));
    }
    update();
}

void FlightSimWidget::set_walk_view(const QString& name) {
    const KeyLabel* view = find_label(WALK_VIEW_LABELS, name.toStdString());
    if (!view) return;
    walk_view = name.toStdString();
    notify(QStringLiteral("視点: ") + QString::fromUtf8(view->label.data(), static_cast<int>(view->label.size())));
    update();
}

CameraPlacement FlightSimWidget::camera_placement() const {
    return flight::camera_placement(walk_mode, walk_view, walk, _camera.settings(), model, airframe);
}

// ------------------------------------------------------------------ commands

void FlightSimWidget::clear_result() {
    _landing.reset();
    if (_hud->clear_result()) {
        _layout_hud();  // the scene tree back where it gave way
        update();
    }
}

void FlightSimWidget::open_settings() {
    SimSettingsDialog dialog(this, window());
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.apply();
    notify(_with_launch_remarks(settings_updated_text(model.wind_speed, cfg().deck_height_m())));
}

}  // namespace halvane::flight
