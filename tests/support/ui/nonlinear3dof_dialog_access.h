// The tests' way into the glide window: one friend of the dialog.
#pragma once

#include "optimisation/ui/nonlinear3dof_dialog.h"

namespace halvane::optimisation::ui {

struct Nonlinear3DOFDialogTestAccess {
    using D = Nonlinear3DOFDialog;
    static QString section_text(const D& d) { return d._section_text(); }
    static double auto_reference_speed(const D& d) { return d._auto_reference_speed(); }
    static GlideRunSettings settings(const D& d) { return d._settings(); }
    static void save(D& d) { d._save(); }
    static void reload_ranking(D& d) { d._reload_ranking(); }
};

}  // namespace halvane::optimisation::ui
