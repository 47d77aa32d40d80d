// How the side-view fuselage editor reaches the T-spline wireframe window.
// The editor includes only this header: its recumbent-fuselage button is
// enabled, for human-powered aircraft, when `recumbent_iga_launcher()` is set,
// and its click calls the launcher with the editor.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "aircraft/tspline.h"

class QWidget;

namespace halvane {

class Prompts;

// Empty until the application registers the wireframe window.
std::function<void(QWidget* editor)>& recumbent_iga_launcher();

// Reads an IGA file under a control (tspline::load with its control).
using IgaReader =
    std::function<std::optional<tspline::TSSurface>(const std::filesystem::path&, const tspline::LoadControl&)>;

// Asks for an IGA file and reads it with `read` (tspline::load when empty) on
// a worker thread, behind a window-modal progress dialog whose cancel button
// stops the read. Nothing when no file is chosen or the read is cancelled; a
// read or format fault is shown as the warning "IGAを読み込めません" with the
// fault's message, and gives nothing.
std::shared_ptr<const tspline::TSSurface> choose_recumbent_surface(QWidget* editor, Prompts& prompts,
                                                                   const IgaReader& read = {});

// The launcher: chooses and reads a file, then runs the wireframe window
// modally over the editor's top-level window.
void open_recumbent_iga(QWidget* editor, Prompts& prompts);

}  // namespace halvane
