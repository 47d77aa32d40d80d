// The simulator view's held input: the keys held down, the mouse buttons
// held with the last mouse position, and the axes the frame loop reads from
// the keys (arrows or W/A/S/D, Q/E for the rudder, Shift to run).
#pragma once

#include <Qt>
#include <QPoint>
#include <set>

namespace halvane::flight {

// The walker's inputs (forward, right) and whether it runs.
struct WalkInput {
    double move_f = 0.0;
    double move_r = 0.0;
    bool running = false;
};

class SimInput {
public:
    // Key presses and releases (the caller drops auto-repeats).
    void press_key(int key) { _keys.insert(key); }
    void release_key(int key) { _keys.erase(key); }
    // Forgets every held key: a release that goes to another window never
    // comes back.
    void release_keys() { _keys.clear(); }
    // Forgets every held key and mouse button.
    void release_all();
    bool held(int key) const { return _keys.count(key) > 0; }

    // Up/W minus Down/S, Right/D minus Left/A, E minus Q: -1, 0 or 1.
    double pitch_axis() const;
    double roll_axis() const;
    double yaw_axis() const;

    // Reads the walker's inputs from the held keys and keeps them as the
    // last ones.
    const WalkInput& read_walk_input();
    const WalkInput& walk_input() const { return _walk_input; }

    // A button pressed at `at` (any button moves the drag origin).
    void press_button(Qt::MouseButton button, QPoint at);
    void release_button(Qt::MouseButton button);
    // The mouse moved to `at`: the step from the last position.
    QPoint move_to(QPoint at);
    bool left_down() const { return _left_down; }
    bool right_down() const { return _right_down; }

    // No key or mouse button is held.
    bool idle() const { return _keys.empty() && !_left_down && !_right_down; }

private:
    std::set<int> _keys;
    bool _left_down = false;
    bool _right_down = false;
    QPoint _last_mouse{0, 0};
    WalkInput _walk_input;
};

}  // namespace halvane::flight
