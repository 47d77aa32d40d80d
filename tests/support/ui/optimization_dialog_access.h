// The tests' way to the glide optimisation window's runs: a hold run on a run's thread first,
// before its worker takes a step.
#pragma once

#include <functional>

#include "optimisation/ui/optimization_view.h"

namespace halvane::optimisation {

struct OptimizationDialogTestAccess {
    static void set_run_hold(OptimizationDialog& d, std::function<void()> hold) { d._run_hold = std::move(hold); }
};

}  // namespace halvane::optimisation
