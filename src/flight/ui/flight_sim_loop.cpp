// The simulator's frame loop and keyboard: the 16 ms step of the water, the
// replay, the walker or the live flight; launch and reset; held keys turned
// into control commands; the recording and the replay started and stepped;
// and the landing result with the in-memory ranking of the best twelve.
#include <QApplication>
#include <QColorDialog>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/ui/flight_sim_widget.h"

namespace halvane::flight {

namespace {

constexpr double MAX_STEP_S = 0.1;
constexpr int FRAME_MS = 16;
// While nothing but the water moves (on the deck, landed), 5 frames a
// second: the waves animate more coarsely and the view costs a fraction of
// the flying rate (on a software rasteriser of a busy machine a frame of the
// full window takes about 100 ms of processor time). The waves keep the clock's pace over these
// longer frames; a stalled loop (a frame more than two idle frames late)
// still moves them by MAX_STEP_S only.
constexpr int IDLE_FRAME_MS = 200;
constexpr double MAX_IDLE_STEP_S = 2.0 * IDLE_FRAME_MS / 1000.0;
constexpr double FPS_WINDOW_S = 0.5;
constexpr int HUD_EVERY = 6;
constexpr std::size_t RANKING_SIZE = 12;

QString num(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }

// The landing's rank as the banner and the status line give it. An attempt
// beyond the kept twelve with no stored rank has no place to show: say so
// rather than "0 位".
QString rank_phrase(const std::optional<int>& rank, bool english) {
    if (rank) return (english ? QStringLiteral("provisional rank %1") : QStringLiteral("暫定 %1 位")).arg(*rank);
    return english ? QStringLiteral("out of the ranking") : QStringLiteral("暫定 圏外");
}

bool is_tail_engine(std::string_view engine) {
    return engine == FlightModel::ENGINE_ZEPHRIM || engine == FlightModel::ENGINE_6DOF ||
           engine == FlightModel::ENGINE_NONLINEAR_6DOF || engine == FlightModel::ENGINE_GAME6DOF;
}

bool is_rudder_engine(std::string_view engine) {
    return engine == FlightModel::ENGINE_6DOF || engine == FlightModel::ENGINE_NONLINEAR_6DOF ||
           engine == FlightModel::ENGINE_ZIRI6DOF || engine == FlightModel::ENGINE_GAME6DOF;
}

}  // namespace

double sim_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ------------------------------------------------------------------ the loop

void FlightSimWidget::set_frame_timer(bool on) {
    _paused_out_of_sight = false;
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(FRAME_MS);
        connect(_timer, &QTimer::timeout, this, &FlightSimWidget::_tick);
    }
    if (on) {
        _last_time = sim_clock_seconds();
        _timer->start();
    } else {
        _timer->stop();
    }
}

// A flight does not go on unseen: a minimised window (a spontaneous hide,
// sent to every shown widget of the window) or a hidden one stops the loop,
// and showing it again starts it with the clock set to that moment, so that
// the flight goes on from where it was.
void FlightSimWidget::hideEvent(QHideEvent* event) {
    if (frame_timer_active()) {
        _timer->stop();
        _paused_out_of_sight = true;
    }
    QOpenGLWidget::hideEvent(event);
}

void FlightSimWidget::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    if (_paused_out_of_sight) set_frame_timer(true);
}

bool FlightSimWidget::frame_timer_active() const { return _timer && _timer->isActive(); }

int FlightSimWidget::frame_interval_ms() const { return _timer ? _timer->interval() : FRAME_MS; }

bool FlightSimWidget::_only_water_moves() const {
    // Walking, the flight model stands still whatever its state; the walker
    // at rest moves nothing either.
    const bool still = walk_mode ? walk.at_rest()
                                 : model.state == FlightModel::READY || model.state == FlightModel::LANDED;
    return !_replay.active() && _input.idle() && !_pending_layout && !_pending_platform && still;
}

void FlightSimWidget::_pace_frames() {
    if (!_timer || !_timer->isActive()) return;
    const int interval = _only_water_moves() ? IDLE_FRAME_MS : FRAME_MS;
    if (_timer->interval() != interval) _timer->setInterval(interval);
}

void FlightSimWidget::_tick() { tick(sim_clock_seconds()); }

void FlightSimWidget::tick(double now) {
    const double elapsed = now - _last_time;
    const double dt = std::min(elapsed, MAX_STEP_S);
    _last_time = now;
    const bool still = _only_water_moves();
    anim_time += still && elapsed > 0.0 && elapsed <= MAX_IDLE_STEP_S ? elapsed : dt;
    // A venue change takes a frame of its own; the next painting shows it
    // (the aircraft back on the platform, whatever the frames after it move).
    if (_pending_layout) {
        const std::string name = *std::exchange(_pending_layout, std::nullopt);
        set_layout(name);
        update();
        return;
    }
    if (_pending_platform) {
        const std::string name = *std::exchange(_pending_platform, std::nullopt);
        set_platform_style(name);
        update();
        return;
    }
    water.update(anim_time);
    model.set_water_time(anim_time);

    if (_replay.active()) {
        _advance_replay(dt);
        _camera.follow(model.pos);
    } else if (walk_mode) {
        const WalkInput& input = _input.read_walk_input();
        walk.update(dt, input.move_f, input.move_r, input.running);
    } else {
        _apply_controls(dt);
        const std::string before = model.state;
        model.update(dt, water);
        if (prop_part && (model.state == FlightModel::TAKEOFF || model.state == FlightModel::FLYING)) {
            const double rpm = 60.0 + 0.3 * model.power_w;
            prop_angle = std::fmod(prop_angle + rpm / 60.0 * 360.0 * dt, 360.0);
        }
        const bool landed_now = before != FlightModel::LANDED && model.state == FlightModel::LANDED;
        _recorder.capture(model, prop_angle, landed_now);
        if (landed_now) _on_landed();
        _camera.follow(model.pos);
    }
    // Still before and after the frame, with the lake hidden, nothing on
    // screen moved: the view is not painted again for nothing.
    _frame_end(elapsed, !(still && _only_water_moves() && !is_visible("water")));
}

// The frame rate is counted on the clock, not in the steps the flight
// advances by: those are capped at MAX_STEP_S, so frames longer than that
// (the idle pace of 200 ms, a software rasteriser's 120 ms) would all read
// 10 fps.
void FlightSimWidget::_frame_end(double elapsed, bool repaint) {
    _frames += 1;
    _fps_elapsed += std::max(elapsed, 0.0);
    if (_fps_elapsed >= FPS_WINDOW_S) {
        fps = _frames / _fps_elapsed;
        _frames = 0;
        _fps_elapsed = 0.0;
    }
    _hud_tick += 1;
    if (_hud_tick % HUD_EVERY == 0) update_hud_labels();
    _pace_frames();
    if (repaint) update();
}

void FlightSimWidget::launch() {
    if (_replay.active()) {
        stop_replay(true);
        model.reset();
        _recorder.clear();
        update_hud_labels();
        update();
        return;
    }
    const std::string before = model.state;
    clear_result();
    if (before == FlightModel::READY || before == FlightModel::LANDED) _recorder.clear();
    // After a landing the command only sets the aircraft back on the
    // platform; the next press launches.
    if (before == FlightModel::LANDED) model.reset();
    else model.launch();
    if (before == FlightModel::READY) {
        if (_camera.mode() == "launch") _camera.set_mode("chase");
        notify(_with_launch_remarks("発進!", false));
    } else if (before == FlightModel::LANDED) {
        notify(QStringLiteral("発進位置にセットしました"));
    }
}

void FlightSimWidget::reset_flight() {
    _settle_splash();
    stop_replay(false);
    model.reset();
    _recorder.clear();
    clear_result();
    notify(QStringLiteral("機体を発進位置に戻しました"));
    update();
}

// ------------------------------------------------------------------- cameras

void FlightSimWidget::set_camera_mode(const QString& mode) {
    const KeyLabel* camera = find_label(CAMERA_LABELS, mode.toStdString());
    if (!camera) return;
    _camera.set_mode(mode.toStdString());
    if (_camera.is_free()) _camera.set_target(model.pos);
    notify(QStringLiteral("カメラ: ") + QString::fromUtf8(camera->label.data(), static_cast<int>(camera->label.size())));
    update();
}

void FlightSimWidget::reset_view() {
    _camera.reset();
    notify(QStringLiteral("視点をリセットしました"));
    update();
}

// --------------------------------------------------------------------- mouse

void FlightSimWidget::mousePressEvent(QMouseEvent* event) {
    _input.press_button(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton) _camera.take_over(model.pos);
    _pace_frames();
}

void FlightSimWidget::mouseReleaseEvent(QMouseEvent* event) {
    _input.release_button(event->button());
}

void FlightSimWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint d = _input.move_to(event->position().toPoint());
    if (walk_mode) {
        if (!_input.left_down()) return;
        walk.yaw = std::fmod(walk.yaw - 0.3 * d.x(), 360.0);
        if (walk.yaw < 0.0) walk.yaw += 360.0;
        walk.pitch = std::clamp(walk.pitch - 0.22 * d.y(), -80.0, 80.0);
        update();
        return;
    }
    if (_input.left_down()) {
        _camera.orbit(d);
    } else if (_input.right_down()) {
        _camera.pan(d);
    }
    update();
}

void FlightSimWidget::wheelEvent(QWheelEvent* event) {
    _camera.zoom(event->angleDelta().y());
    update();
}

void FlightSimWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QLabel* rank = _hud->rank_label();
    if (rank->isVisible() && !rank->text().isEmpty() && rank->geometry().contains(at)) {
        _choose_rank_color();
        event->accept();
        return;
    }
    if (_hud->result_shown()) {
        const QRect r = _hud->result_label()->geometry();
        const int top_line = r.top() - 4;
        const int bottom_line = r.top() + r.height() + 4;
        if (std::abs(at.y() - top_line) <= 8 || std::abs(at.y() - bottom_line) <= 8) {
            _choose_result_line_color();
            event->accept();
            return;
        }
        if (_hud->result_text()->endsWith(QStringLiteral(" m")) && r.contains(at)) {
            _choose_result_color();
            event->accept();
            return;
        }
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}

// ------------------------------------------------------------------ keyboard

void FlightSimWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool pitch_key = key == Qt::Key_Up || key == Qt::Key_W || key == Qt::Key_Down || key == Qt::Key_S;
    const bool tail_key = !walk_mode && !model.weight_shift_enabled && is_tail_engine(model.engine_kind) && pitch_key;
    if (event->isAutoRepeat()) return;
    _input.press_key(key);
    _pace_frames();
    auto toggle_hud = [this] {
        show_hud = !show_hud;
        update_hud_labels();  // the tree and the key help laid out again with the labels
    };
    // Escape closes a simulator that stands alone; inside the main window
    // it must not end the application.
    auto escape = [this] {
        if (window() == this) close();
    };
    if (walk_mode) {
        switch (key) {
        case Qt::Key_1: set_walk_view(QStringLiteral("first")); break;
        case Qt::Key_2: set_walk_view(QStringLiteral("third")); break;
        case Qt::Key_3: set_walk_view(QStringLiteral("top")); break;
        case Qt::Key_C: _copy_walk_position(); break;
        case Qt::Key_R:
            walk.reset();
            notify(QStringLiteral("出発地点(桟橋の付け根)に戻りました"));
            break;
        case Qt::Key_H: toggle_hud(); break;
        case Qt::Key_Escape: escape(); break;
        default: break;
        }
        return;
    }
    if (key == Qt::Key_Space) launch();
    else if (key == Qt::Key_Backspace) reset_flight();
    else if (key == Qt::Key_R) reset_view();
    else if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        const std::string_view camera = CAMERA_MODES[static_cast<std::size_t>(key - Qt::Key_1)];
        set_camera_mode(QString::fromUtf8(camera.data(), static_cast<int>(camera.size())));
    }
    else if ((key == Qt::Key_Z || key == Qt::Key_X) && aircraft == "prop") _pedal_step(key);
    else if (tail_key) _adjust_zephrim_tail_key(key);
    else if (key == Qt::Key_H) toggle_hud();
    else if (key == Qt::Key_Escape) escape();
    else QOpenGLWidget::keyPressEvent(event);
}

void FlightSimWidget::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    _input.release_key(event->key());
}

void FlightSimWidget::focusOutEvent(QFocusEvent* event) {
    // A release that goes to another window never reaches us: forget every
    // held key and mouse button rather than fly on with them (a button left
    // down would also keep the loop at the flying pace on the deck).
    _input.release_all();
    _pace_frames();
    QOpenGLWidget::focusOutEvent(event);
}

void FlightSimWidget::release_input() { _input.release_all(); }

void FlightSimWidget::_pedal_step(int key) {
    const double step = key == Qt::Key_X ? 0.1 : -0.1;
    model.power_cmd = std::clamp(model.power_cmd + step, 0.0, 1.2);
    notify(QStringLiteral("ペダル出力 ") + num(model.power_cmd * 100.0, 0) + QStringLiteral(" % (") +
           num(model.spec.pilot_power_w * model.power_cmd, 0) + QStringLiteral(" W)"));
}

void FlightSimWidget::_adjust_zephrim_tail_key(int key) {
    const double delta = (key == Qt::Key_Up || key == Qt::Key_W) ? FlightModel::TAIL_KEY_STEP_DEG
                                                                 : -FlightModel::TAIL_KEY_STEP_DEG;
    const double angle = model.adjust_zephrim_tail(delta);
    // The sign and the sense as shown: an angle that rounds to zero reads
    // "+0.0°", leading edge down, whatever the sign of its last bits.
    const QString shown = QString::fromStdString(format_real(angle, 1, 'f', true));
    const bool nose_up = shown.startsWith(QLatin1Char('-'));
    notify(QString::fromStdString(model.engine_label()) + QStringLiteral(" 手動尾翼角 ") + shown + QStringLiteral("° (") +
           (nose_up ? QStringLiteral("前縁上げ") : QStringLiteral("前縁下げ")) + QStringLiteral(")"));
    update_hud_labels();
    update();
}

void FlightSimWidget::_apply_controls(double dt) {
    const double u = _input.pitch_axis();
    const double r = _input.roll_axis();
    const std::string& engine = model.engine_kind;
    const bool shifting = model.weight_shift_enabled && model.can_weight_shift();
    if (shifting) {
        model.update_weight_shift(dt, u, r);
    } else if (is_tail_engine(engine)) {
        model.elevator = 0.0;
        if (u != 0.0) model.adjust_zephrim_tail(u * FlightModel::TAIL_KEY_RATE_DEG_PER_S * dt);
    } else {
        model.elevator += (u - model.elevator) * 0.18;
    }
    if (!shifting) {
        if (engine == FlightModel::ENGINE_ZEPHRIM) model.bank_cmd = 0.0;
        else model.bank_cmd += (r - model.bank_cmd) * 0.14;
    }
    if (is_rudder_engine(engine)) {
        double y = _input.yaw_axis();
        if (engine == FlightModel::ENGINE_ZIRI6DOF && !model.weight_shift_enabled) y = std::clamp(r + y, -1.0, 1.0);
        model.rudder_cmd += (y - model.rudder_cmd) * 0.14;
    } else {
        model.rudder_cmd = 0.0;
    }
}

// ------------------------------------------------------------------ landing

void FlightSimWidget::_on_landed() {
    flight_no += 1;
    LandingResult landing;
    landing.disqualified = model.disqualified;
    landing.crashed = model.crashed;
    landing.reason = model.crash_reason;
    landing.time_s = model.time_s;
    landing.distance_m = model.distance_m;
    if (model.disqualified) {
        selected_record = -1;
    } else {
        const std::string name = attempt_name(flight_no, model.crashed);
        std::vector<AttemptRecord>& list = records();
        list.emplace_back(name, model.distance_m);
        // The new attempt is found by where the sort put it, not by its name:
        // the stored best twelve may hold attempts of earlier sessions under
        // the same name (the numbers start again at each session), and the
        // first of those is not this flight.
        std::vector<std::size_t> order(list.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&list](std::size_t a, std::size_t b) { return list[a].second > list[b].second; });
        const auto placed = std::find(order.begin(), order.end(), list.size() - 1);
        const auto place = static_cast<std::size_t>(placed - order.begin());
        std::vector<AttemptRecord> ranked;
        ranked.reserve(std::min(order.size(), RANKING_SIZE));
        for (std::size_t i = 0; i < order.size() && i < RANKING_SIZE; ++i) ranked.push_back(std::move(list[order[i]]));
        list = std::move(ranked);
        selected_record = place < list.size() ? static_cast<int>(place) : -1;
        // A tie shares its rank, as the store and the ranking on screen give it.
        if (selected_record >= 0) landing.rank = shared_rank(list, place);
        if (flight_record_callback) {
            try {
                if (const std::optional<int> stored = flight_record_callback(QString::fromStdString(name)))
                    landing.rank = stored;
            } catch (const std::exception& e) {
                // The store's path (the user's folders) is shown as it is.
                notify(QStringLiteral("飛行記録DBへの保存に失敗しました: ") +
                       LanguageManager::with_store_paths(QString::fromStdString(error_message(e))));
            }
        }
    }
    _landing = landing;
    // The banner and the status line are whole sentences in the language on
    // screen; the aircraft label and the reason are texts of their own.
    const bool english = is_english();
    const QString time = num(landing.time_s, 1);
    const QString distance = num(landing.distance_m, 2);
    const QString reason = halvane::tr(QString::fromStdString(landing.reason));
    QString message;
    if (landing.disqualified) {
        message = (english ? QStringLiteral("Disqualified: %1 (flight time %2 s / no record)")
                           : QStringLiteral("失格: %1 (飛行時間 %2 秒 / 記録なし)"))
                      .arg(reason, time);
    } else {
        const QString rank_text = rank_phrase(landing.rank, english);
        message = (english ? (landing.crashed ? QStringLiteral("Crashed: distance %1 m (flight time %2 s / %3)")
                                              : QStringLiteral("Landed: distance %1 m (flight time %2 s / %3)"))
                           : (landing.crashed ? QStringLiteral("墜落: 飛距離 %1 m (飛行時間 %2 秒 / %3)")
                                              : QStringLiteral("着水: 飛距離 %1 m (飛行時間 %2 秒 / %3)")))
                      .arg(distance, time, rank_text);
        if (landing.crashed) message += QStringLiteral(" — ") + reason;
    }
    const auto [result, sub] = _landing_texts();
    _hud->show_result(result, sub, landing.disqualified);
    _layout_hud();
    notify(message);
}

void FlightSimWidget::_settle_splash() {
    if (_replay.active() || model.state != FlightModel::SPLASH) return;
    // The splash ends within SPLASH_MAX_S of its own clock; the bound only
    // guards against a model that would not end it.
    constexpr double STEP_S = 1.0 / 60.0;
    const int most = static_cast<int>(std::ceil(FlightModel::SPLASH_MAX_S / STEP_S)) + 2;
    for (int i = 0; i < most && model.state == FlightModel::SPLASH; ++i) {
        model.update(STEP_S, water);
        const bool landed_now = model.state == FlightModel::LANDED;
        _recorder.capture(model, prop_angle, landed_now);
        if (landed_now) _on_landed();
    }
}

std::pair<QString, QString> FlightSimWidget::_landing_texts() const {
    if (!_landing) return {};
    const LandingResult& landing = *_landing;
    const bool english = is_english();
    const QString label = halvane::tr(aircraft_label());
    const QString time = num(landing.time_s, 1);
    const QString reason = halvane::tr(QString::fromStdString(landing.reason));
    if (landing.disqualified) {
        return {halvane::tr(QStringLiteral("失格")),
                (english ? QStringLiteral("%1 — %2  flight time %3 s  no record  [Space] to try again")
                         : QStringLiteral("%1 — %2　飛行時間 %3 秒　記録なし　[Space] で再挑戦"))
                    .arg(reason, label, time)};
    }
    const QString rank_text = rank_phrase(landing.rank, english);
    const QString prefix =
        landing.crashed ? (english ? QStringLiteral("Crashed (%1) — ") : QStringLiteral("墜落 (%1) — ")).arg(reason)
                        : (english ? QStringLiteral("Landed on the water — ") : QStringLiteral("着水 — "));
    return {num(landing.distance_m, 2) + QStringLiteral(" m"),
            (english ? QStringLiteral("%1%2  flight time %3 s  %4  [Space] to try again")
                     : QStringLiteral("%1%2　飛行時間 %3 秒　%4　[Space] で再挑戦"))
                .arg(prefix, label, time, rank_text)};
}

void FlightSimWidget::_follow_language() {
    _update_help_label();
    // A banner the user has not dismissed yet reads in the new language
    // (the manager would translate its sentence word by word).
    if (_landing && _hud->result_text()) {
        const auto [result, sub] = _landing_texts();
        _hud->show_result(result, sub, _landing->disqualified);
    }
    // The labels refreshed now, not on the next sixth frame: they show the
    // banner only with the heads-up display, and are laid out again.
    update_hud_labels();
    update();
}

void FlightSimWidget::set_rank_color(const QColor& color) {
    if (!color.isValid()) return;
    _hud->set_rank_color(color);
    update();
}

void FlightSimWidget::_choose_result_color() {
    const QColor c = QColorDialog::getColor(_hud->result_color(), this, QStringLiteral("飛行結果の文字色を選択"));
    if (!c.isValid()) return;
    _hud->set_result_color(c);
    update();
}

void FlightSimWidget::_choose_result_line_color() {
    const QColor c = QColorDialog::getColor(_hud->result_line_color(), this, QStringLiteral("飛行結果の線色を選択"));
    if (!c.isValid()) return;
    _hud->set_result_line_color(c);
    update();
}

void FlightSimWidget::_choose_rank_color() {
    const QColor c = QColorDialog::getColor(_hud->rank_color(), this, halvane::tr(QStringLiteral("飛距離ランキングの文字色を選択")));
    if (!c.isValid()) return;
    set_rank_color(c);
    if (status_callback)
        status_callback(QStringLiteral("飛距離ランキングの文字色を ") + c.name().toUpper() + QStringLiteral(" にしました"));
}

// ------------------------------------------------------------------- replay

bool FlightSimWidget::start_replay(const std::vector<simulation_db::FlightSample>& samples, const QString& label,
                                   const std::optional<std::string>& engine_kind, std::optional<double> distance_m) {
    if (samples.empty()) return false;
    _settle_splash();
    clear_result();
    model.reset();
    _recorder.clear();
    _replay.load(samples, label, engine_kind, distance_m);
    _camera.set_mode("chase");
    prop_angle = _replay.show(model, _replay.samples().front(), _replay.samples().front(), 0.0);
    model.track = {model.pos};
    _camera.set_target(model.pos);
    _input.release_keys();
    notify(QStringLiteral("「%1」の記録再生を開始しました").arg(_replay.label()));
    update_hud_labels();
    update();
    return true;
}

void FlightSimWidget::stop_replay(bool announce) {
    const bool running = _replay.active();
    _replay.stop();
    model.replay_attitude_deg.reset();
    model.replay_stall_alpha_deg.reset();
    if (running && announce) notify(QStringLiteral("記録再生を停止しました"));
    _restore_live_conditions();
}

FlightSimWidget::FlightConditions FlightSimWidget::flight_conditions() const {
    return {cfg(), model.wind_speed, model.wind_dir_deg, model.engine_kind};
}

void FlightSimWidget::_apply_conditions(const FlightConditions& conditions) {
    if (!(cfg() == conditions.cfg)) {
        cfg() = conditions.cfg;
        walk.cfg = cfg();
        rebuild_scene();
    }
    model.wind_speed = conditions.wind_speed;
    model.wind_dir_deg = conditions.wind_dir_deg;
    const std::string before = model.engine_kind;
    try {
        model.set_engine(conditions.engine_kind);
    } catch (const InvalidValue&) {
        model.set_engine(FlightModel::ENGINE_POINT_MASS);
    }
    if (model.engine_kind != before) emit flight_engine_changed(QString::fromStdString(model.engine_kind));
}

bool FlightSimWidget::start_recorded_replay(const std::vector<simulation_db::FlightSample>& samples,
                                            const QString& label, const FlightConditions& recorded,
                                            std::optional<double> distance_m) {
    if (samples.empty()) return false;
    _settle_splash();
    // A replay started during another keeps the conditions from before both.
    const FlightConditions live = _live_conditions ? _conditions_after_replay() : flight_conditions();
    stop_replay(false);
    _live_conditions = live;
    _apply_conditions(recorded);
    _replay_conditions = flight_conditions();
    // An engine that cannot fly now is replaced, but its recorded attitude is shown.
    if (start_replay(samples, label, recorded.engine_kind, distance_m)) return true;
    _restore_live_conditions();
    return false;
}

FlightSimWidget::FlightConditions FlightSimWidget::_conditions_after_replay() const {
    FlightConditions out = *_live_conditions;
    if (!_replay_conditions) return out;
    // A setting the user made during the replay is kept, not taken back.
    const FlightConditions now = flight_conditions();
    const FlightConditions& played = *_replay_conditions;
    if (!(now.cfg == played.cfg)) out.cfg = now.cfg;
    if (now.wind_speed != played.wind_speed || now.wind_dir_deg != played.wind_dir_deg) {
        out.wind_speed = now.wind_speed;
        out.wind_dir_deg = now.wind_dir_deg;
    }
    if (now.engine_kind != played.engine_kind) out.engine_kind = now.engine_kind;
    return out;
}

void FlightSimWidget::_restore_live_conditions() {
    if (!_live_conditions) return;
    const FlightConditions live = _conditions_after_replay();
    _live_conditions.reset();
    _replay_conditions.reset();
    _apply_conditions(live);
}

void FlightSimWidget::_advance_replay(double dt) {
    if (_replay.samples().empty()) return;
    _replay.advance(dt);
    const FlightReplay::Between around = _replay.between();
    prop_angle = _replay.show(model, *around.left, *around.right, around.fraction);
    const std::vector<simulation_db::FlightSample>& played = _replay.samples();
    model.track.clear();
    for (int i = 0; i <= _replay.index(); ++i)
        model.track.emplace_back(played[i].pos_x, played[i].pos_y, played[i].pos_z);
    if (model.track.empty() || (model.track.back() - model.pos).norm() > 1e-6) model.track.push_back(model.pos);
    if (_replay.at_end()) {
        _replay.stop();
        model.replay_stall_alpha_deg.reset();
        // Back to the live engine: a change of engine resets the model to
        // the platform, otherwise the aircraft stays where the flight ended.
        _restore_live_conditions();
        if (model.state != FlightModel::READY) model.state = std::string(FlightModel::LANDED);
        notify(QStringLiteral("「%1」の記録再生が終了しました").arg(_replay.label()));
    }
}

}  // namespace halvane::flight
