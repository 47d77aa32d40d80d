// The wired application with the propeller's blade editor registered: the
// application is wired once per program, and a test of the propeller view
// may have dropped its factories since, so the editor is registered again
// for each test and the factories are left as they were found.
#pragma once

#include "app/wired_application_fixture.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"

namespace halvane::testing {

class BladeEditorApplication : public WiredApplication {
protected:
    void SetUp() override {
        WiredApplication::SetUp();
        _found = propeller_view_factories();
        if (!propeller_view_factories().planform_editor) register_prop_planform_editor();
    }
    void TearDown() override {
        propeller_view_factories() = _found;
        WiredApplication::TearDown();
    }

private:
    PropellerViewFactories _found;
};

}  // namespace halvane::testing
