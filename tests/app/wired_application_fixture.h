// The set-up the application's window tests share: every window, engine and
// command registered, the stores in a folder of their own, the tree icons in
// a temporary folder. The airfoil catalogue lies in that folder too: its
// path, once asked for, stays until it is set again.
#pragma once

#include <gtest/gtest.h>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "app/ui/launcher.h"
#include "common/data_location.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"

namespace halvane::testing {

class WiredApplication : public ::testing::Test {
protected:
    void SetUp() override {
        use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        catalogue_before = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores.path() / database::CATALOGUE_FILE_NAME);
        wire_application();
    }
    void TearDown() override {
        airfoil_source::set_catalogue_file(catalogue_before);
        set_store_folder({});
    }
    TempDir stores;
    std::filesystem::path catalogue_before;
};

}  // namespace halvane::testing
