// The table of what each mode of the main window enables or shows.
#include <gtest/gtest.h>

#include "app/halvane_main.h"
#include "app/mode_entries.h"

namespace halvane {
namespace {

TEST(ModeEntries, TablePerMode) {
    // edit, model, aircraft, propeller, sim, spin, panel, sim bar, display bar,
    // aircraft dock, propeller dock, record dock, design, propeller design,
    // wing, airfoil
    struct Row {
        AppMode mode;
        ModeEntries entries;
    };
    const Row rows[] = {
        {AppMode::Airfoil, {false, false, false, false, false, false, false, false, false, false, false, false, false,
                            false, false, false}},
        {AppMode::Propeller, {true, true, false, true, false, true, false, false, true, false, true, false, true, true,
                              false, true}},
        {AppMode::GliderModel, {false, true, true, false, false, false, true, false, true, true, false, false, true,
                                false, true, true}},
        {AppMode::HpaModel, {false, true, true, false, false, true, true, false, true, true, false, false, true, true,
                             true, true}},
        {AppMode::Glider, {false, false, false, false, true, false, false, true, true, false, false, true, false, false,
                           false, false}},
        {AppMode::Hpa, {false, false, false, false, true, false, false, true, true, false, false, true, false, false,
                        false, false}},
        {AppMode::Walk, {false, false, false, false, false, false, false, false, true, false, false, false, false,
                         false, false, false}},
    };
    for (const Row& row : rows) EXPECT_EQ(mode_entries(row.mode), row.entries) << mode_key(row.mode);
}

}  // namespace
}  // namespace halvane
