// The propeller the human-powered aircraft flies in the simulator is the one
// its modelling mode shows: a nose propeller the user changed there, or else
// the propeller mode's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "aircraft/ui/aircraft_view.h"
#include "airfoil/airfoil_source.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "flight/ui/flight_sim_widget.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;
using Window = testing::Prompted<HalvaneMainWindow>;

class HpaFlightPropeller : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        previous_catalogue = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores / "airfoils.sqlite3");
        register_application_windows();
        window = std::make_unique<Window>();
        for (AppMode m : {AppMode::Hpa, AppMode::HpaModel}) window->build_view(m);
        sim = window->sim_widget.simulator;
        ASSERT_NE(sim, nullptr);
    }
    void TearDown() override {
        window.reset();
        airfoil_source::set_catalogue_file(previous_catalogue);
        set_store_folder({});
    }
    // The blades of the propeller the simulator flies, entered by the mode
    // switch or reloaded there (Ctrl+L).
    int flown_blades(bool reload) {
        window->set_mode(AppMode::Hpa);
        if (reload) WindowAccess::reload_airframe(*window);
        return sim->prop_spec ? sim->prop_spec->n_blades : -1;
    }

    testing::TempDir stores;
    std::filesystem::path previous_catalogue;
    std::unique_ptr<Window> window;
    flight::FlightSimWidget* sim = nullptr;
};

TEST_F(HpaFlightPropeller, TheNosePropellerChangedInItsModeIsFlown) {
    window->glwidget->spec.n_blades = 2;
    window->set_mode(AppMode::HpaModel);
    auto* hpa = dynamic_cast<AircraftGLWidget*>(window->hpa_model);
    ASSERT_NE(hpa, nullptr);
    ASSERT_EQ(hpa->spec.n_blades, 2);
    geometry::PropellerSpec own = hpa->spec;
    own.n_blades = 3;
    hpa->set_propeller_spec(own);  // as the nose propeller's dialog applies it
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reloaded" : "entered");
        EXPECT_EQ(flown_blades(reload), 3);
        EXPECT_EQ(window->glwidget->spec.n_blades, 2);
    }

    // Taken over from the propeller mode on request, the nose follows that
    // mode again, also into the simulator without a visit to the model.
    window->set_mode(AppMode::HpaModel);
    window->glwidget->spec.n_blades = 4;
    testing::find_entry(window->menu_model, "プロペラモデリングの諸元を取り込む")->trigger();
    ASSERT_EQ(hpa->spec.n_blades, 4);
    window->glwidget->spec.n_blades = 5;
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reloaded" : "entered");
        EXPECT_EQ(flown_blades(reload), 5);
    }
}

}  // namespace
}  // namespace halvane
