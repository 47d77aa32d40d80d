// Lan's quasi-vortex-lattice method as a method tab ("QVLM") of the
// span-loading tab frame (span_loading_tab.h): its conditions (angle, speed,
// density, Mach number, chordwise vortices Nc, half-wing strips Ns, Multhopp
// stations), a summary, the strip table, the right-half-wing distributions of
// section CL and CDi (each scaled to its own peak), CSV and the overlay
// (stations, chord and section cl).
//
// A run, on the worker thread (qvlm_airframe_solution): 8 % while the
// airframe becomes the lattice planform and camber slope (qvlm_airframe.h),
// one stop test ("QVLM解析を停止しました"), 18 % and qvlm::solve_wing (which
// runs to its end once started), then 95 % while the result is presented;
// the worker fills the result's speed, rho and unknown_count (strips times
// chordwise vortices + 1). A test may register another solver.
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

// The airframe's planform and camber slope solved at the settings, with the
// progress reports and the stop test of a run.
qvlm::Wing3DResult qvlm_airframe_solution(const aircraft::AircraftSpec& airframe, const QvlmSettings& settings);

// Replaces the solver of every QVLM tab run from now on; an empty one brings
// back qvlm_airframe_solution. Call on the GUI thread.
void set_qvlm_solver(QvlmSolver solver);

std::unique_ptr<SpanLoadingMethod> qvlm_method();

// The summary of a finished run (eight lines): the worker fills the result's
// speed, rho and unknown_count.
std::string qvlm_summary(const qvlm::Wing3DResult& r);

}  // namespace halvane::wing
