// How the side-view fuselage editor reaches the T-spline wireframe window.
// The editor includes only this header: its recumbent-fuselage button is
// enabled, for human-powered aircraft, when `recumbent_iga_launcher()` is set,
// and its click calls the launcher with the editor.
#pragma once

#include <functional>
#include <memory>

#include "aircraft/tspline.h"

class QWidget;

namespace halvane {

class Prompts;

// Empty until the application registers the wireframe window.
std::function<void(QWidget* editor)>& recumbent_iga_launcher();

// Asks for an IGA file and reads it. Nothing when no file is chosen; a read
// or format fault is shown as the warning "IGAを読み込めません" with the
// fault's message, and gives nothing.
std::shared_ptr<const tspline::TSSurface> choose_recumbent_surface(QWidget* editor, Prompts& prompts);

// The launcher: chooses and reads a file, then runs the wireframe window
// modally over the editor's top-level window.
void open_recumbent_iga(QWidget* editor, Prompts& prompts);

}  // namespace halvane
