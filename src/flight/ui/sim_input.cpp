#include "flight/ui/sim_input.h"

namespace halvane::flight {

namespace {

double pair(bool positive, bool negative) { return (positive ? 1.0 : 0.0) - (negative ? 1.0 : 0.0); }

}  // namespace

void SimInput::release_all() {
    _keys.clear();
    _left_down = false;
    _right_down = false;
}

double SimInput::pitch_axis() const {
    return pair(held(Qt::Key_Up) || held(Qt::Key_W), held(Qt::Key_Down) || held(Qt::Key_S));
}

double SimInput::roll_axis() const {
    return pair(held(Qt::Key_Right) || held(Qt::Key_D), held(Qt::Key_Left) || held(Qt::Key_A));
}

double SimInput::yaw_axis() const { return pair(held(Qt::Key_E), held(Qt::Key_Q)); }

const WalkInput& SimInput::read_walk_input() {
    _walk_input.move_f = pitch_axis();
    _walk_input.move_r = roll_axis();
    _walk_input.running = held(Qt::Key_Shift);
    return _walk_input;
}

void SimInput::press_button(Qt::MouseButton button, QPoint at) {
    _last_mouse = at;
    if (button == Qt::LeftButton) _left_down = true;
    else if (button == Qt::RightButton) _right_down = true;
}

void SimInput::release_button(Qt::MouseButton button) {
    if (button == Qt::LeftButton) _left_down = false;
    else if (button == Qt::RightButton) _right_down = false;
}

QPoint SimInput::move_to(QPoint at) {
    const QPoint step = at - _last_mouse;
    _last_mouse = at;
    return step;
}

}  // namespace halvane::flight
