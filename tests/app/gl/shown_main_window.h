// The application's main window as the program wires it, shown on the test's
// display, its stores in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "view3d/ui/view_constants.h"

namespace halvane {

class ShownMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_surface_format();
        testing::use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        // The catalogue file takes the store folder only at its first use:
        // each test points it at its own folder, not at an earlier test's,
        // gone with that test.
        catalogue_before = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores.path() / database::CATALOGUE_FILE_NAME);
        register_application_windows();
        window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(main_window_registry());
        window->show();
        ASSERT_TRUE(halvane::testing::window_exposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        airfoil_source::set_catalogue_file(catalogue_before);
        set_store_folder({});
    }

    testing::TempDir stores;
    std::filesystem::path catalogue_before;
    std::unique_ptr<testing::Prompted<HalvaneMainWindow>> window;
};

}  // namespace halvane
