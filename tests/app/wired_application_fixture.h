// The set-up the application's window tests share: every window, engine and
// command registered, the stores in a folder of their own, the tree icons in
// a temporary folder.
#pragma once

#include <gtest/gtest.h>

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
        wire_application();
    }
    void TearDown() override { set_store_folder({}); }
    TempDir stores;
};

}  // namespace halvane::testing
