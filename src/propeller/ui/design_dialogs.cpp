#include "propeller/ui/design_dialogs.h"

#include "propeller/moriya_propeller.h"
#include "propeller/quorvel.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/quorvel_dialog.h"

namespace halvane {

void register_propeller_design_dialogs() {
    moriya::register_quick_engine();
    quorvel::register_quick_engines();
    PropellerViewFactories& factories = propeller_view_factories();
    factories.larrabee_dialog = [](PropellerGLWidget* view, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<LarrabeeDialog>(view_design_target(view), parent);
    };
    factories.quorvel_dialog = [](PropellerGLWidget* view, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<QuorvelDialog>(view_design_target(view), parent);
    };
}

}  // namespace halvane
