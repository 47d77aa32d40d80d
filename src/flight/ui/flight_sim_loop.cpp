// The simulator's frame loop and keyboard: the 16 ms step of the water, the
// replay, the walker or the live flight; launch and reset; held keys turned
// into control commands; the flight samples taken at 30 Hz of flight time;
// and the landing result with the in-memory ranking of the best twelve.
#include <QApplication>
#include <QColorDialog>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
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

bool FlightSimWidget::frame_timer_active() const { return _timer && _timer->isActive(); }

int FlightSimWidget::frame_interval_ms() const { return _timer ? _timer->interval() : FRAME_MS; }

bool FlightSimWidget::_only_water_moves() const {
    return !replay_active && !walk_mode && _input.idle() && !_pending_layout &&
           !_pending_platform && (model.state == FlightModel::READY || model.state == FlightModel::LANDED);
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
    anim_time += _only_water_moves() && elapsed > 0.0 && elapsed <= MAX_IDLE_STEP_S ? elapsed : dt;
    // A venue change takes a frame of its own; the next frame shows it.
    if (_pending_layout) {
        const std::string name = *std::exchange(_pending_layout, std::nullopt);
        set_layout(name);
        return;
    }
    if (_pending_platform) {
        const std::string name = *std::exchange(_pending_platform, std::nullopt);
        set_platform_style(name);
        return;
    }
    water.update(anim_time);
    model.set_water_time(anim_time);

    if (replay_active) {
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
        _capture_flight_sample(landed_now);
        if (landed_now) _on_landed();
        _camera.follow(model.pos);
    }
    _frame_end(dt);
}

void FlightSimWidget::_frame_end(double dt) {
    _frames += 1;
    _fps_elapsed += dt;
    if (_fps_elapsed >= FPS_WINDOW_S) {
        fps = _frames / _fps_elapsed;
        _frames = 0;
        _fps_elapsed = 0.0;
    }
    _hud_tick += 1;
    if (_hud_tick % HUD_EVERY == 0) update_hud_labels();
    _pace_frames();
    update();
}

void FlightSimWidget::launch() {
    if (replay_active) {
        stop_replay(true);
        model.reset();
        _reset_flight_samples();
        update_hud_labels();
        update();
        return;
    }
    const std::string before = model.state;
    clear_result();
    if (before == FlightModel::READY || before == FlightModel::LANDED) _reset_flight_samples();
    // After a landing the command only sets the aircraft back on the
    // platform; the next press launches.
    if (before == FlightModel::LANDED) model.reset();
    else model.launch();
    if (before == FlightModel::READY) {
        if (_camera.mode() == "launch") _camera.set_mode("chase");
        notify(QStringLiteral("発進!"));
    } else if (before == FlightModel::LANDED) {
        notify(QStringLiteral("発進位置にセットしました"));
    }
}

void FlightSimWidget::reset_flight() {
    stop_replay(false);
    model.reset();
    _reset_flight_samples();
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
    if (rank_label && rank_label->isVisible() && !rank_label->text().isEmpty() && rank_label->geometry().contains(at)) {
        _choose_rank_color();
        event->accept();
        return;
    }
    const bool result_shown = result_label && result_label->isVisible() && result_text && !result_text->isEmpty();
    if (result_shown) {
        const QRect r = result_label->geometry();
        const int top_line = r.top() - 4;
        const int bottom_line = r.top() + r.height() + 4;
        if (std::abs(at.y() - top_line) <= 8 || std::abs(at.y() - bottom_line) <= 8) {
            _choose_result_line_color();
            event->accept();
            return;
        }
        if (result_text->endsWith(QStringLiteral(" m")) && r.contains(at)) {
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
        update_hud_labels();
        _layout_tree();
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
    // held key rather than fly on with it.
    _input.release_keys();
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
    const double delta = (key == Qt::Key_Up || key == Qt::Key_W) ? 0.2 : -0.2;
    const double angle = model.adjust_zephrim_tail(delta);
    const QString sign = angle >= 0.0 ? QStringLiteral("+") : QString();
    notify(QString::fromStdString(model.engine_label()) + QStringLiteral(" 手動尾翼角 ") + sign + num(angle, 1) +
            QStringLiteral("° (") + (angle >= 0.0 ? QStringLiteral("前縁下げ") : QStringLiteral("前縁上げ")) +
            QStringLiteral(")"));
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
        if (u != 0.0) model.adjust_zephrim_tail(u * 6.0 * dt);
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

// ------------------------------------------------------------ flight samples

void FlightSimWidget::_reset_flight_samples() {
    flight_samples.clear();
    _next_flight_sample_s = 0.0;
}

void FlightSimWidget::_capture_flight_sample(bool force) {
    const std::string& state = model.state;
    if (state != FlightModel::TAKEOFF && state != FlightModel::FLYING && state != FlightModel::SPLASH &&
        state != FlightModel::LANDED)
        return;
    const double interval = 1.0 / FLIGHT_SAMPLE_RATE_HZ;
    const double now = model.time_s + 1e-9;
    if (!force && now < _next_flight_sample_s) return;
    while (_next_flight_sample_s <= now) _next_flight_sample_s += interval;
    double heading = model.heading_rad;
    if (model.engine_kind == FlightModel::ENGINE_POINT_MASS && std::hypot(model.vel.x(), model.vel.z()) > 1e-6)
        heading = std::atan2(model.vel.x(), -model.vel.z());
    simulation_db::FlightSample s;
    s.sequence = static_cast<int64_t>(flight_samples.size());
    s.time_s = model.time_s;
    s.state = state;
    s.pos_x = model.pos.x();
    s.pos_y = model.pos.y();
    s.pos_z = model.pos.z();
    s.vel_x = model.vel.x();
    s.vel_y = model.vel.y();
    s.vel_z = model.vel.z();
    s.roll_deg = model.bank_deg;
    s.pitch_deg = model.pitch_deg;
    s.yaw_deg = heading * 180.0 / M_PI;
    s.elevator_cmd = model.elevator;
    s.aileron_cmd = model.bank_cmd;
    s.rudder_cmd = model.rudder_cmd;
    s.tail_angle_deg = model.tail_angle_deg;
    s.weight_shift_longitudinal_deg = model.weight_shift.longitudinal_deg;
    s.weight_shift_lateral_deg = model.weight_shift.lateral_deg;
    s.power_cmd = model.power_cmd;
    s.cl = model.cl;
    s.alpha_deg = model.alpha_deg;
    s.airspeed_mps = model.airspeed;
    s.propeller_angle_deg = prop_angle;
    flight_samples.push_back(std::move(s));
}

// ------------------------------------------------------------------ landing

void FlightSimWidget::_on_landed() {
    flight_no += 1;
    // The banner and the status line are whole sentences in the language on
    // screen; the aircraft label and the reason are texts of their own.
    const bool english = is_english();
    const QString label = halvane::tr(aircraft_label());
    const QString time = num(model.time_s, 1);
    const QString distance = num(model.distance_m, 2);
    const QString reason = halvane::tr(QString::fromStdString(model.crash_reason));
    QString message;
    if (model.disqualified) {
        selected_record = -1;
        result_text = halvane::tr(QStringLiteral("失格"));
        result_sub = (english ? QStringLiteral("%1 — %2  flight time %3 s  no record  [Space] to try again")
                              : QStringLiteral("%1 — %2　飛行時間 %3 秒　記録なし　[Space] で再挑戦"))
                         .arg(reason, label, time);
        _set_result_color(true);
        message = (english ? QStringLiteral("Disqualified: %1 (flight time %2 s / no record)")
                           : QStringLiteral("失格: %1 (飛行時間 %2 秒 / 記録なし)"))
                      .arg(reason, time);
    } else {
        const std::string name = "試技" + std::to_string(flight_no) + (model.crashed ? "(墜落)" : "");
        std::vector<AttemptRecord>& list = records();
        list.emplace_back(name, model.distance_m);
        std::stable_sort(list.begin(), list.end(),
                         [](const AttemptRecord& a, const AttemptRecord& b) { return a.second > b.second; });
        if (list.size() > RANKING_SIZE) list.resize(RANKING_SIZE);
        const auto found = std::find_if(list.begin(), list.end(), [&](const AttemptRecord& r) { return r.first == name; });
        selected_record = found == list.end() ? -1 : static_cast<int>(found - list.begin());
        std::optional<int> rank;
        if (selected_record >= 0) rank = selected_record + 1;
        if (flight_record_callback) {
            try {
                if (const std::optional<int> stored = flight_record_callback(QString::fromStdString(name))) rank = stored;
            } catch (const std::exception& e) {
                notify(QStringLiteral("飛行記録DBへの保存に失敗しました: ") + QString::fromUtf8(e.what()));
            }
        }
        // An attempt beyond the kept twelve with no stored rank has no place
        // to show: say so rather than "0 位".
        const QString rank_text =
            rank ? (english ? QStringLiteral("provisional rank %1") : QStringLiteral("暫定 %1 位")).arg(*rank)
                 : (english ? QStringLiteral("out of the ranking") : QStringLiteral("暫定 圏外"));
        result_text = distance + QStringLiteral(" m");
        const QString prefix =
            model.crashed ? (english ? QStringLiteral("Crashed (%1) — ") : QStringLiteral("墜落 (%1) — ")).arg(reason)
                          : (english ? QStringLiteral("Landed on the water — ") : QStringLiteral("着水 — "));
        result_sub = (english ? QStringLiteral("%1%2  flight time %3 s  %4  [Space] to try again")
                              : QStringLiteral("%1%2　飛行時間 %3 秒　%4　[Space] で再挑戦"))
                         .arg(prefix, label, time, rank_text);
        _set_result_color(false);
        message = (english ? (model.crashed ? QStringLiteral("Crashed: distance %1 m (flight time %2 s / %3)")
                                            : QStringLiteral("Landed: distance %1 m (flight time %2 s / %3)"))
                           : (model.crashed ? QStringLiteral("墜落: 飛距離 %1 m (飛行時間 %2 秒 / %3)")
                                            : QStringLiteral("着水: 飛距離 %1 m (飛行時間 %2 秒 / %3)")))
                      .arg(distance, time, rank_text);
        if (model.crashed) message += QStringLiteral(" — ") + reason;
    }
    if (result_label) {
        result_label->setText(*result_text);
        result_label->show();
    }
    if (result_sub_label) {
        result_sub_label->setText(*result_sub);
        result_sub_label->show();
    }
    _layout_hud_labels();
    notify(message);
}

void FlightSimWidget::_set_result_color(bool dq) {
    if (!result_label) return;
    const QString text = dq ? QStringLiteral("#ff4030") : result_color.name();
    const QColor glow = dq ? QColor(255, 255, 255, 255) : QColor(200, 0, 0, 255);
    result_label->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: ") + text +
                                QStringLiteral("; }"));
    if (auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(result_label->graphicsEffect()))
        effect->setColor(glow);
}

void FlightSimWidget::set_rank_color(const QColor& color) {
    if (!color.isValid()) return;
    rank_color = color;
    if (rank_label) {
        rank_label->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: ") + color.name() +
                                  QStringLiteral("; border: none; padding: 2px 4px; }"));
        const QColor glow = color.lightness() > 127 ? QColor(0, 0, 0, 220) : QColor(255, 255, 255, 235);
        if (auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(rank_label->graphicsEffect()))
            effect->setColor(glow);
    }
    update();
}

void FlightSimWidget::_choose_result_color() {
    const QColor c = QColorDialog::getColor(result_color, this, QStringLiteral("飛行結果の文字色を選択"));
    if (!c.isValid()) return;
    result_color = c;
    _set_result_color(false);
    update();
}

void FlightSimWidget::_choose_result_line_color() {
    const QColor c = QColorDialog::getColor(result_line_color, this, QStringLiteral("飛行結果の線色を選択"));
    if (!c.isValid()) return;
    result_line_color = c;
    update();
}

void FlightSimWidget::_choose_rank_color() {
    const QColor c = QColorDialog::getColor(rank_color, this, halvane::tr(QStringLiteral("飛距離ランキングの文字色を選択")));
    if (!c.isValid()) return;
    set_rank_color(c);
    if (status_callback)
        status_callback(QStringLiteral("飛距離ランキングの文字色を ") + c.name().toUpper() + QStringLiteral(" にしました"));
}

// ------------------------------------------------------------------- replay

bool FlightSimWidget::start_replay(const std::vector<simulation_db::FlightSample>& samples, const QString& label) {
    if (samples.empty()) return false;
    std::vector<simulation_db::FlightSample> copies = samples;
    std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
        const int64_t sa = a.sequence.value_or(0), sb = b.sequence.value_or(0);
        return a.time_s < b.time_s || (a.time_s == b.time_s && sa < sb);
    });
    const double t0 = copies.front().time_s;
    for (auto& c : copies) c.time_s = std::max(0.0, c.time_s - t0);
    clear_result();
    model.reset();
    flight_samples.clear();
    _replay_samples = std::move(copies);
    _replay_index = 0;
    _replay_time_s = 0.0;
    _replay_label = label.isEmpty() ? QStringLiteral("飛行記録") : label;
    replay_active = true;
    _camera.set_mode("chase");
    _apply_replay_sample(_replay_samples.front(), _replay_samples.front(), 0.0);
    model.track = {model.pos};
    _camera.set_target(model.pos);
    _input.release_keys();
    notify(QStringLiteral("「") + _replay_label + QStringLiteral("」の記録再生を開始しました"));
    update_hud_labels();
    update();
    return true;
}

void FlightSimWidget::stop_replay(bool announce) {
    const bool running = replay_active;
    replay_active = false;
    model.replay_attitude_deg.reset();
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
                                            const QString& label, const FlightConditions& recorded) {
    if (samples.empty()) return false;
    // A replay started during another keeps the conditions from before both.
    const FlightConditions live = _live_conditions.value_or(flight_conditions());
    stop_replay(false);
    _live_conditions = live;
    _apply_conditions(recorded);
    if (start_replay(samples, label)) return true;
    _restore_live_conditions();
    return false;
}

void FlightSimWidget::_restore_live_conditions() {
    if (!_live_conditions) return;
    const FlightConditions live = std::move(*_live_conditions);
    _live_conditions.reset();
    _apply_conditions(live);
}

void FlightSimWidget::_advance_replay(double dt) {
    if (_replay_samples.empty()) return;
    const double end_time = _replay_samples.back().time_s;
    _replay_time_s = std::min(end_time, _replay_time_s + std::max(dt, 0.0));
    const auto count = static_cast<int>(_replay_samples.size());
    while (_replay_index + 1 < count && _replay_samples[_replay_index + 1].time_s <= _replay_time_s) ++_replay_index;
    const auto& left = _replay_samples[_replay_index];
    const auto& right = _replay_index + 1 < count ? _replay_samples[_replay_index + 1] : _replay_samples.back();
    const double span = right.time_s - left.time_s;
    const double fraction = span > 1e-9 ? (_replay_time_s - left.time_s) / span : 0.0;
    _apply_replay_sample(left, right, fraction);
    model.track.clear();
    for (int i = 0; i <= _replay_index; ++i)
        model.track.emplace_back(_replay_samples[i].pos_x, _replay_samples[i].pos_y, _replay_samples[i].pos_z);
    if (model.track.empty() || (model.track.back() - model.pos).norm() > 1e-6) model.track.push_back(model.pos);
    if (_replay_time_s >= end_time - 1e-9) {
        replay_active = false;
        // Back to the live engine: a change of engine resets the model to
        // the platform, otherwise the aircraft stays where the flight ended.
        _restore_live_conditions();
        if (model.state != FlightModel::READY) model.state = std::string(FlightModel::LANDED);
        notify(QStringLiteral("「") + _replay_label + QStringLiteral("」の記録再生が終了しました"));
    }
}

double FlightSimWidget::_replay_lerp_angle(double a, double b, double fraction) {
    double wrapped = std::fmod(b - a + 180.0, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    return a + (wrapped - 180.0) * fraction;
}

void FlightSimWidget::_apply_replay_sample(const simulation_db::FlightSample& left,
                                           const simulation_db::FlightSample& right, double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto value = [f](double a, double b) { return a + (b - a) * f; };
    using S = simulation_db::FlightSample;
    auto field = [&](double S::*member) { return value(left.*member, right.*member); };
    model.pos = Vec3(field(&S::pos_x), field(&S::pos_y), field(&S::pos_z));
    model.vel = Vec3(field(&S::vel_x), field(&S::vel_y), field(&S::vel_z));
    model.bank_deg = _replay_lerp_angle(left.roll_deg, right.roll_deg, f);
    model.pitch_deg = _replay_lerp_angle(left.pitch_deg, right.pitch_deg, f);
    const double yaw = _replay_lerp_angle(left.yaw_deg, right.yaw_deg, f);
    model.heading_rad = yaw * M_PI / 180.0;
    if (model.engine_kind == FlightModel::ENGINE_POINT_MASS) model.replay_attitude_deg.reset();
    else model.replay_attitude_deg = Vec3(model.bank_deg, model.pitch_deg, yaw);
    model.elevator = field(&S::elevator_cmd);
    model.bank_cmd = field(&S::aileron_cmd);
    model.rudder_cmd = field(&S::rudder_cmd);
    model.tail_angle_deg = field(&S::tail_angle_deg);
    model.weight_shift.longitudinal_deg = field(&S::weight_shift_longitudinal_deg);
    model.weight_shift.lateral_deg = field(&S::weight_shift_lateral_deg);
    model.power_cmd = field(&S::power_cmd);
    model.cl = field(&S::cl);
    model.alpha_deg = field(&S::alpha_deg);
    model.airspeed = field(&S::airspeed_mps);
    double angle = std::fmod(field(&S::propeller_angle_deg), 360.0);
    prop_angle = angle < 0.0 ? angle + 360.0 : angle;
    model.time_s = _replay_time_s;
    model.distance_m = std::hypot(model.pos.x() - model.launch_pos.x(), model.pos.z() - model.launch_pos.z());
    model.sink_rate = std::max(0.0, -model.vel.y());
    const double horizontal = std::hypot(model.vel.x(), model.vel.z());
    model.glide_ratio = model.sink_rate > 0.001 ? horizontal / model.sink_rate : 0.0;
    const std::string& state = (f < 0.5 ? left : right).state;
    const bool known = state == FlightModel::TAKEOFF || state == FlightModel::FLYING || state == FlightModel::SPLASH ||
                       state == FlightModel::LANDED;
    model.state = known ? state : std::string(FlightModel::FLYING);
}

}  // namespace halvane::flight
