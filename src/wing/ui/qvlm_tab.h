// Lan's quasi-vortex-lattice method as a method tab ("QVLM") of the
// span-loading tab frame (span_loading_tab.h): its conditions (angle, speed,
// density, Mach number, chordwise vortices Nc, half-wing strips Ns, Multhopp
// stations), a summary, the strip table, the right-half-wing distributions of
// section CL and CDi (each scaled to its own peak), CSV and the overlay
// (stations, chord and section cl).
//
// The run itself comes from the registered solver: it builds the planform and
// camber slope of the airframe and calls qvlm::solve_wing on the worker
// thread (it may report progress with SpanLoadingWorker::report and ask
// SpanLoadingWorker::stop_requested). Until one is registered a run fails
// with "まだ利用できません".
#pragma once

#include <functional>
#include <memory>

#include "aircraft/aircraft_spec.h"
#include "wing/qvlm_core.h"
#include "wing/ui/span_loading_tab.h"

namespace halvane::wing {

// The conditions of one run, as the tab's inputs hold them.
struct QvlmSettings {
    double alpha_deg = 3.0;
    double speed = 12.0;   // m/s
    double rho = 1.225;    // kg/m³
    double mach = 0.035;
    int chordwise = 6;     // vortices per strip
    int spanwise = 24;     // strips requested for the half wing
    int multhopp = 31;     // Multhopp intervals of the far-field drag
};

// Solves the airframe's wing (a copy, owned by the run) at the settings.
using QvlmSolver = std::function<qvlm::Wing3DResult(const aircraft::AircraftSpec&, const QvlmSettings&)>;

// Registers the solver of every QVLM tab run from now on; an empty one
// withdraws it. Call on the GUI thread.
void set_qvlm_solver(QvlmSolver solver);

std::unique_ptr<SpanLoadingMethod> qvlm_method();

// The summary of a finished run (eight lines): the worker fills the result's
// speed, rho and unknown_count.
std::string qvlm_summary(const qvlm::Wing3DResult& r);

}  // namespace halvane::wing
