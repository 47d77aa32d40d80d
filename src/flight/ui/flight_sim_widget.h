// The flight simulator's 3-D view and the holder of the simulator's state:
// the venue and its meshes, the flight model of the current attempt, the
// aircraft on screen (its own copy of the airframe: flying never edits the
// modelling view's), the walker, every display switch and colour, the
// attempts, and the child widgets over the view (scene tree, mini-map).
// Each concern of its own is a member with private state: the held input
// (SimInput), the cameras (SimCamera), the flight samples recorded and
// played back (FlightRecorder, FlightReplay), the heads-up labels and
// instruments (SimHud) and what the OpenGL context keeps (SimGlCache).
//
// A frame is the painted background, the lit scene drawn with OpenGL 2.1
// fixed function between the painter's native-painting brackets (sky haze,
// scene parts from display lists, picture boards, aircraft, walker, water,
// tracks, shadow), and the painted instruments on top.
//
// The frame loop (tick) advances the flight, the water, the replay or the
// walker every 16 ms while the host runs its timer (set_frame_timer), and
// 5 times a second while nothing but the water moves; with the timer
// stopped an idle view repaints only when something changed.
//
// Scene frame of the lake scene: metres, Y up with the still lake at 0,
// flights toward -Z, X to their right.
#pragma once

#include <QColor>
#include <QFont>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <Eigen/Core>
#include <array>
#include <string_view>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/json_text.h"
#include "common/ordered_map.h"
#include "common/ui/view_background.h"
#include "flight/flight_model.h"
#include "flight/lake_scene.h"
#include "flight/nonlinear_preparation.h"
#include "flight/sim_hud_text.h"
#include "flight/sim_view_geometry.h"
#include "flight/ui/sim_camera.h"
#include "flight/ui/sim_gl_cache.h"
#include "flight/ui/sim_hud.h"
#include "flight/ui/sim_input.h"
#include "flight/ui/sim_pictures.h"
#include "flight/ui/sim_replay.h"
#include "flight/simulation_db.h"
#include "flight/walk_model.h"
#include "propeller/geometry.h"

class QBrush;
class QFocusEvent;
class QHideEvent;
class QShowEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QLabel;
class QOpenGLFunctions_2_1;
class QPainter;
class QTimer;

namespace halvane::flight {

class SceneTreeWidget;
class WalkMiniMap;

// Module constants of the simulator view.
inline const QColor DEFAULT_SKY_TOP{74, 128, 214};
inline const QColor DEFAULT_SKY_BOTTOM{200, 226, 242};
// User colours and their defaults; a colour equal to its default counts as
// not customised.
inline const QColor DEFAULT_SKY_COLOR{120, 170, 220};
inline const QColor DEFAULT_WATER_COLOR{60, 130, 190};
inline const QColor DEFAULT_TRACK_COLOR{215, 35, 30};
inline const QColor DEFAULT_TRACK_DROPS_COLOR{60, 200, 240};
// Picture files of the platform's advertisement boards and of the signboard;
// empty: the offer text and the built-in picture.
inline constexpr const char* PLATFORM_AD_IMAGE_PATH = "";
inline constexpr const char* SIGNBOARD_IMAGE_PATH = "";

class FlightSimWidget : public QOpenGLWidget, public SkyBackground {
    Q_OBJECT

public:
    static constexpr double FLIGHT_SAMPLE_RATE_HZ = FlightRecorder::SAMPLE_RATE_HZ;
    static constexpr std::array<std::string_view, 5> CAMERA_MODES{"pilot", "launch", "chase", "side", "free"};

    explicit FlightSimWidget(QWidget* parent = nullptr);
    ~FlightSimWidget() override;

    // What a new view starts with: the venue, its flight model's spec and
    // the airframe on screen. The constructor takes these, and a host tells
    // them from here while it has built no view.
    struct StartingSetup {
        lake_scene::SceneConfig cfg;
        GliderSpec spec;
        aircraft::AircraftSpec airframe;
    };
    static StartingSetup starting_setup();

    // The venue configuration, shared with the flight model (it is the
    // model's own) and handed to the walker when walking starts.
    lake_scene::SceneConfig& cfg() { return model.cfg; }
    const lake_scene::SceneConfig& cfg() const { return model.cfg; }

    // ---- scene
    // Regenerates the scene meshes from cfg() after its fields changed. The
    // meshes are built off the GUI thread; they replace the shown ones, with
    // the scene tree rebuilt, as soon as they are ready.
    void rebuild_scene();
    // Takes a finished scene build, if there is one for the current
    // configuration: true when the parts were replaced. With `wait`, first
    // waits for a build in progress.
    bool take_built_scene(bool wait = false);
    bool is_full_scale_layout() const { return cfg().offshore_m() > 100.0; }
    // The display switches by scene key ("sky", "water", "glider", "track",
    // "track_drops", "optimized_track", "layout_full", "platform_merivon",
    // "platform_merivon2", "platform_merivon3" or a part name). Layout and
    // platform requests wait in _pending_layout / _pending_platform for the
    // frame loop.
    bool is_visible(const std::string& key) const;
    void set_visible(const std::string& key, bool on);
    // Switch the venue layout ("full" or "compact"; another name fails with
    // InvalidValue before anything changes) or the platform style, rebuild the
    // scene and put the aircraft back on the platform with no result shown.
    void set_layout(const std::string& name);
    void set_platform_style(const std::string& name);

    // ---- aircraft
    // Loads an aircraft of the kind "glider" or "prop" (any other kind fails
    // with InvalidValue before anything changes): a fresh flight spec of the
    // kind with the airframe's flight data, the airframe handed to the model
    // (the kind's preset when none is given), the kind's ranking list, the
    // aircraft redrawn and the model back on the platform. A given propeller
    // replaces the drawn one; none keeps it.
    void set_aircraft(const std::string& kind, const std::optional<geometry::PropellerSpec>& prop_spec = std::nullopt,
                      const std::optional<aircraft::AircraftSpec>& airframe = std::nullopt);
    bool is_hang_glider() const { return model.is_hang_glider(); }
    bool can_weight_shift() const { return model.can_weight_shift(); }
    void set_weight_shift_mode(bool enabled);
    // Rebuilds the drawn aircraft from the airframe (with the flight spec's
    // propeller diameter) and the propeller; only a human-powered aircraft
    // shows its propeller.
    void rebuild_glider();
    // The launch speed of the next launch, limited to 2..8 m/s; drops the
    // section polars prepared for the old speed. Returns the speed set; one
    // that is not a finite number is refused (nothing changes, the present
    // speed is returned).
    double set_launch_speed(double speed_mps, bool announce = true);
    QString aircraft_label() const { return QString::fromStdString(flight::aircraft_label(aircraft)); }

    // ---- colours and pictures
    void set_sky_color(const QColor& color);
    void set_water_color(const QColor& color);
    // Takes a new signboard picture file (relative paths from the
    // application's folder) or, without one, reloads the current one.
    void reload_signboard_image(const std::optional<QString>& path = std::nullopt);
    // Shows a glide path of an optimisation result ('x' distances and 'h'
    // heights, metres) beside the flight; other entries are ignored.
    void set_optimized_track(const Json& result, const QString& label = QStringLiteral("SCGRA2最適化経路"));

    // ---- walking and cameras
    void set_walk_mode(bool on);
    void set_walk_view(const QString& name);
    // The flight cameras (the walking views are walk_view's).
    SimCamera& camera() { return _camera; }
    const SimCamera& camera() const { return _camera; }
    // Where the next frame's camera stands and looks.
    CameraPlacement camera_placement() const;
    // A camera of CAMERA_MODES (others are ignored); "free" orbits the
    // aircraft's present position.
    void set_camera_mode(const QString& mode);
    void reset_view();

    // ---- frame loop
    // Starts (with the clock set to now, so that time spent stopped never
    // enters a step) or stops the 16 ms frame timer. The host runs it only
    // while one of the simulator modes is shown. Out of sight (its window
    // minimised or hidden) the view stops a running timer itself and starts
    // it again in the same way once it is shown; a call here overrides that.
    void set_frame_timer(bool on);
    bool frame_timer_active() const;
    // The timer's interval: 16 ms, or 200 ms while nothing but the
    // water moves (on the deck or landed, no replay, no walking, no key or
    // mouse button held); an input brings the 16 ms back at once.
    int frame_interval_ms() const;
    // One frame at clock reading `now` (seconds, monotonic): a pending venue
    // change, else the water and one activity (replay, walker or live
    // flight), the frame count, the labels on every sixth frame and a
    // repaint.
    void tick(double now);
    // Launches from the platform, or sets a landed aircraft back on it; ends
    // a replay instead.
    void launch();
    // Back to the launch position from any state.
    void reset_flight();
    // Plays a flight in its splash out now, so that it is reported and
    // stored before the window closes; nothing for any other state.
    void settle_splash() { _settle_splash(); }
    // Forgets every held key and mouse button (the walker was moved
    // elsewhere by the mini-map).
    void release_input();

    // Plays stored samples back from their first time on (false, with
    // nothing changed, when there are none).
    // `engine_kind` is the engine that flew the samples when known (else the
    // model's): the attitude shown is the recorded one unless the point-mass
    // model flew them. `distance_m` is the distance the flight was credited
    // with, shown from the splash on (FlightReplay::show).
    bool start_replay(const std::vector<simulation_db::FlightSample>& samples, const QString& label = QString(),
                      const std::optional<std::string>& engine_kind = std::nullopt,
                      std::optional<double> distance_m = std::nullopt);
    void stop_replay(bool announce = false);
    bool replay_active() const { return _replay.active(); }
    // The samples of the present flight (or the last one), taken 30 times a
    // second of flight time from the launch on.
    const std::vector<simulation_db::FlightSample>& flight_samples() const { return _recorder.samples(); }
    // The venue, wind and engine a flight is flown in.
    struct FlightConditions {
        lake_scene::SceneConfig cfg;
        double wind_speed = 2.0;
        double wind_dir_deg = 0.0;
        std::string engine_kind{FlightModel::ENGINE_POINT_MASS};
    };
    FlightConditions flight_conditions() const;
    // Plays a stored flight in the venue, wind and engine it was flown in;
    // the live ones come back when the replay ends, is stopped, or cannot
    // start (no samples: false). An engine that cannot fly now (an unknown
    // key, or the nonlinear engine without prepared polars) is replaced by
    // the point-mass engine.
    bool start_recorded_replay(const std::vector<simulation_db::FlightSample>& samples, const QString& label,
                               const FlightConditions& recorded, std::optional<double> distance_m = std::nullopt);

    // ---- flight engines
    // Makes an engine active; the nonlinear engine first has its section
    // polars prepared on a worker while the active engine flies on.
    void set_flight_engine(const std::string& engine_kind);
    // The engine waiting for its section polars, if one is.
    const std::optional<std::string>& pending_flight_engine() const { return _pending_flight_engine; }

    // ---- result colours
    // The ranking's text colour, with a glow that contrasts with it.
    void set_rank_color(const QColor& color);

    // The main window's status-bar line (untranslated; the airframe's label
    // marked as the user's, to be composed).
    QString status_text() const {
        return QString::fromStdString(
            sim_status_text(walk_mode, walk_view, walk, model, airframe, aircraft, _camera.mode()));
    }

    // ---- commands
    // Empties the landing result and hides its two labels.
    void clear_result();
    // The simulator settings dialog; applied when accepted.
    void open_settings();

    // ---- heads-up display
    SimHud& hud() { return *_hud; }
    const SimHud& hud() const { return *_hud; }
    // Refreshes the labels over the view (and the walker's mini-map) from
    // the present state and puts them in place.
    void update_hud_labels();
    // Lays the scene tree out again to its rows (as wide and as tall as the
    // view leaves room for) and the labels around it: a group of it was
    // opened or closed.
    void layout_scene_tree();

    // Reports through status_callback when one is set.
    void notify(const QString& text) const;

    // ---- scene and flight
    FlightModel model;
    lake_scene::PartMap parts;
    lake_scene::WaterSurface water;
    QColor water_color = DEFAULT_WATER_COLOR;

    // ---- aircraft on screen
    std::string aircraft = "glider";  // "glider" or "prop"
    aircraft::AircraftSpec airframe;
    std::optional<geometry::PropellerSpec> prop_spec;
    std::optional<lake_scene::Part> prop_part;
    double prop_angle = 0.0;
    lake_scene::Part glider_part;
    bool glider_visible = true;

    // ---- picture files of the boards
    QString platform_ad_image_path;
    QString signboard_image_path;

    // ---- sky (the background colours and haze come with SkyBackground)
    QColor sky_color = DEFAULT_SKY_COLOR;
    bool wireframe = false;

    // ---- host hooks
    std::function<void(const QString&)> status_callback;
    // Called with the attempt name when a flight has ended; stores the flight
    // and returns its rank.
    std::function<std::optional<int>(const QString&)> flight_record_callback;

    // ---- heads-up switches, tracks and colours
    bool show_leaderboard = true;
    // The landing banner's large distance readout (its line below stays).
    bool show_distance_big = true;
    bool show_altitude_scale = true;
    bool show_track = true;
    QColor track_color = DEFAULT_TRACK_COLOR;
    bool show_track_drops = true;
    QColor track_drops_color = DEFAULT_TRACK_DROPS_COLOR;
    double track_drop_interval_m = 5.0;
    bool show_optimized_track = true;
    std::vector<Vec3> optimized_track;
    QString optimized_track_label;
    bool show_hud = true;
    // A heads-up switch above by its name ("show_leaderboard", ...,
    // "show_hud"); null for another name.
    bool* hud_flag(const std::string& name);

    // ---- attempts and results
    std::map<std::string, std::vector<AttemptRecord>> records_by_kind{{"glider", {}}, {"prop", {}}};
    // The attempts of the kind on screen (the list kept under `aircraft`).
    std::vector<AttemptRecord>& records() { return records_by_kind[aircraft]; }
    int selected_record = -1;
    int flight_no = 0;

    // ---- walking
    bool walk_mode = false;
    WalkModel walk;
    std::string walk_view = "first";
    lake_scene::PartMap person_parts;

    // ---- frame timing and input (advanced by the frame loop)
    double anim_time = 0.0;
    double fps = 0.0;

    // ---- child widgets over the view
    SceneTreeWidget* scene_tree = nullptr;
    // The walking mode's mini-map; the label refresh makes it follow the walker.
    WalkMiniMap* walk_minimap = nullptr;

signals:
    void flight_engine_changed(const QString& engine_kind);
    void weight_shift_changed(bool enabled);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void background_changed() override { update(); }

private:
    friend struct FlightSimWidgetTestAccess;

    FlightSimWidget(QWidget* parent, const StartingSetup& start);

    // ---- controls
    // Turns the held keys into the flight model's control commands.
    void _apply_controls(double dt);
    // One press step (0.2 degrees) of the manual tail angle.
    void _adjust_zephrim_tail_key(int key);
    void _pedal_step(int key);

    // ---- flight samples, landing and replay (used by the frame loop)
    void _on_landed();
    // A flight that has met the water is over, its distance fixed at the
    // contact: what takes the aircraft off the water before its splash has
    // played out (another aircraft or mode, the walk, a venue or engine
    // change, a replay, the return to the platform) first lets the splash
    // end as the frames would, so that the attempt is reported, ranked and
    // stored with the airframe and venue it flew. Nothing otherwise.
    void _settle_splash();
    // What the landing banner says of the last flight, kept so that the
    // banner can be written again in another language while it is shown.
    struct LandingResult {
        bool disqualified = false;
        bool crashed = false;
        std::string reason;  // the model's crash reason, untranslated
        double time_s = 0.0;
        double distance_m = 0.0;
        std::optional<int> rank;
    };
    std::optional<LandingResult> _landing;
    // The banner's big text and its line below in the language on show.
    std::pair<QString, QString> _landing_texts() const;
    // After a change of language: the texts the view writes itself (the key
    // help and the landing banner) written again in the new language.
    void _follow_language();
    void _advance_replay(double dt);
    // Sets the venue (rebuilding the scene when it changed), the wind and,
    // through the engine's own checks, the engine.
    void _apply_conditions(const FlightConditions& conditions);
    // The live conditions kept while a recorded replay runs, and the
    // recorded ones the replay put in their place.
    std::optional<FlightConditions> _live_conditions;
    std::optional<FlightConditions> _replay_conditions;
    // The live conditions to come back after the replay: those the user
    // changed while it ran (the venue, the wind, the engine) as they are now.
    FlightConditions _conditions_after_replay() const;
    void _restore_live_conditions();

    // ---- flight engines
    void _activate_flight_engine(const std::string& engine_kind);
    // A status text followed by the remarks that apply: with `tail_trim`,
    // that of tail_trim_text when the selected engine's tail cannot start
    // the aircraft in trim; and that of launch_air_text when the present
    // wind meets the launch from behind, else that of crosswind_heading_text
    // when it turns the point-mass or longitudinal engine's heading.
    QString _with_launch_remarks(const std::string& text, bool tail_trim = true) const;
    void _prepare_nonlinear6dof();
    // Asks a running preparation to stop: what it still reports belongs to a
    // request that no longer holds. Forgets the engine waiting for it; true
    // when one waited.
    bool _abandon_nonlinear6dof();
    void _nonlinear6dof_progress(int current, int total, const QString& message);
    void _nonlinear6dof_prepared(const SectionCaseList& cases);
    void _nonlinear6dof_failed(const QString& message);
    void _nonlinear6dof_finished();

    // ---- result colours
    void _choose_result_color();
    void _choose_result_line_color();
    void _choose_rank_color();

    // ---- heads-up display
    void _update_help_label();
    void _layout_tree();
    // The heads-up labels laid out clear of the scene tree, which gives way
    // while a landing result that finds no room beside it shows.
    void _layout_hud();
    QString _walk_position_text() const;
    void _copy_walk_position();

    QBrush _background_brush() const;

    // ---- frame
    void _setup_projection();
    void _setup_view();
    // Clears the frame to the sky's colour (black with the sky hidden) and
    // the depth buffer.
    void _clear_frame();
    // The sky's gradient and haze where the opaque scene left the cleared
    // depth (after the opaque parts, before what is see-through).
    void _draw_sky();
    void _draw_background_gradient();
    void _draw_sky_haze();
    void _draw_water();
    void _draw_glider();
    void _draw_person();
    void _draw_glider_shadow();
    void _draw_track();
    void _draw_track_drops();
    void _draw_optimized_track();

    // ---- pictures
    void _create_signboard_texture();
    void _draw_platform_advertisements();
    void _draw_signboard_face();
    void _draw_deck_logo();



    // After the scene: the state the painter needs for the heads-up display.
    void _end_scene_state();
    // The context is going away: its lists and textures with it.
    void _release_gl();
    // Line width in device pixels for a width given in widget pixels.
    float _line_width(double logical) const;
    void _poll_scene_build();
    // Whether the frame loop has nothing but the water to move.
    bool _only_water_moves() const;
    // Sets the timer's interval for what moves.
    void _pace_frames();

    void _tick();
    // Counts the frame (`elapsed`: clock seconds since the last one) and
    // requests its painting when `repaint`.
    void _frame_end(double elapsed, bool repaint);

    // ---- water and sky switches
    std::optional<bool> _water_visible;
    bool _sky_visible = true;

    // ---- section-polar preparation of the nonlinear engine (control loop)
    QPointer<Nonlinear6DOFPreparationThread> _nonlinear6dof_worker;
    std::optional<std::string> _pending_flight_engine;
    // The worker was asked to stop. Its progress, polars and failure are not
    // shown; a request of the engine made meanwhile waits in
    // _pending_flight_engine and gets a new preparation once it has ended.
    bool _nonlinear6dof_abandoned = false;
    // The application quits: a request waiting for a stopped worker starts
    // no new one.
    bool _quitting = false;

    // ---- display lists, textures and the OpenGL functions of the context
    SimGlCache _gl_cache;
    // The boards' pictures, painted once for the contexts to come.
    BoardPictures _pictures;

    // ---- flight samples and replay
    FlightRecorder _recorder;
    FlightReplay _replay;

    SimCamera _camera;

    // The labels over the view and the painted instruments (made in the
    // constructor, after the scene tree and the mini-map).
    std::optional<SimHud> _hud;

    // ---- scene changes asked for from the scene tree (the frame loop applies them)
    std::optional<std::string> _pending_layout;
    std::optional<std::string> _pending_platform;

    // ---- frame timing and input (advanced by the frame loop)
    int _frames = 0;
    double _fps_elapsed = 0.0;
    double _last_time = 0.0;
    int _hud_tick = 0;
    SimInput _input;

    QMetaObject::Connection _context_connection;
    std::unique_ptr<lake_scene::SceneBuildWorker> _scene_worker;
    QTimer* _scene_poll = nullptr;
    QTimer* _timer = nullptr;
    // The frame timer was stopped because the view went out of sight, and
    // starts again when it is shown.
    bool _paused_out_of_sight = false;
};

// The simulator's clock: monotonic seconds.
double sim_clock_seconds();

// The picture-file rule: a leading "~" is the home folder, a relative path
// (also an empty one) lies in the application's folder, links resolved.
QString resolve_picture_path(const QString& path);

}  // namespace halvane::flight
