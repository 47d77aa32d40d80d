// A test of the library docks' stores: the stores live in a folder of the
// test's own, and the docks' analysis pages are left out (the stores are what
// is read).
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/data_location.h"
#include "support/test_support.h"

namespace halvane::testing {

class LibraryDockStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(dir.path());
        factories = std::exchange(dock_analysis_factories(), {});
    }
    void TearDown() override {
        dock_analysis_factories() = std::move(factories);
        set_store_folder({});
    }

    TempDir dir;
    DockAnalysisFactories factories;
};

}  // namespace halvane::testing
