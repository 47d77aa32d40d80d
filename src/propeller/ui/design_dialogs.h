// Registers the propeller design dialogs with the propeller view's factories
// (propeller_view_factories), so that the views' design commands open them,
// and the three designs and the Moriya solution as quick analyses of the
// propeller dock.
#pragma once

namespace halvane {

void register_propeller_design_dialogs();

}  // namespace halvane
