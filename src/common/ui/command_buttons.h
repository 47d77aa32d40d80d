// The buttons of a window that Enter in a field must never press: those
// that change what was typed (a table's stations, a field's value), turn or
// zoom a figure, or switch the window to another airframe. Enter in a field
// runs the window's default, its calculation, or presses nothing.
#pragma once

class QPushButton;

namespace halvane {

// Takes `button` out of those Enter in a field presses: it is no
// auto-default button (with no default named, Qt falls back on the first
// auto-default button after the focus). While it holds the focus, Return
// and Enter press it, as Space does: a keyboard user who has tabbed onto it
// means it. Left to QPushButton, such a button passed the key on, and the
// dialog pressed its default instead. Once per button.
void take_own_enter_only(QPushButton* button);

}  // namespace halvane
