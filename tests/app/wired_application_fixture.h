// The set-up the application's window tests share: every window, engine and
// command registered, the stores in a folder of their own, the tree icons in
// a temporary folder; and the same with a catalogue of one airfoil and a
// language manager, for the tests that walk the whole interface.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "app/ui/launcher.h"
#include "common/data_location.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/installed_language.h"

namespace halvane::testing {

class WiredApplication : public ::testing::Test {
protected:
    void SetUp() override {
        use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        wire_application();
    }
    void TearDown() override { set_store_folder({}); }
    TempDir stores;
};

// As WiredApplication, the catalogue holding NACA 2412 and a language
// manager installed (Japanese on show) for the length of the test.
class WiredInterface : public WiredApplication {
protected:
    void SetUp() override {
        WiredApplication::SetUp();
        catalogue.add_airfoil("NACA 2412", naca4(2, 4, 12, 40));
        language.emplace();
    }
    void TearDown() override {
        language.reset();
        WiredApplication::TearDown();
    }
    ScopedCatalogue catalogue;
    std::optional<InstalledLanguage> language;
};

}  // namespace halvane::testing
