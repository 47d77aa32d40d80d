// The fixture of the pilot search's window tests: its stores in a folder of
// their own, a shown main window of 800 × 600 with its status bar, scripted
// prompts; at the end a run still going is stopped and waited for, and the
// last result, the language and the store folder are put back.
#pragma once

#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "common/data_location.h"
#include "common/language.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::pilot_ga {

class PilotWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(stores.path());
        clear_last_result();
        window.resize(800, 600);
        window.statusBar();
        window.show();
    }
    void TearDown() override {
        stop_running_optimization();
        EXPECT_TRUE(testing::pump_until([] { return pending_run() == nullptr; }));
        clear_last_result();
        set_current_language(LANG_JA);
        set_store_folder({});
    }

    halvane::testing::TempDir stores;
    testing::ScriptedPrompts prompts;
    QMainWindow window;
};

}  // namespace halvane::pilot_ga
