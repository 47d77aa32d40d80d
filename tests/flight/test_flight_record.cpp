// A finished flight as the store takes it, and stored snapshots laid back
// over default records for a replay: written by the store, read back equal;
// damaged or foreign texts leave the defaults.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "common/data_location.h"
#include "flight/flight_model.h"
#include "flight/flight_record.h"
#include "flight/simulation_db.h"
#include "propeller/propeller_fields.h"
#include "support/test_support.h"

namespace halvane::flight {
namespace {

// Snapshots that restore nothing: each leaves the default record as it was.
TEST(FlightRecordSnapshots, DamagedOrForeignTextsKeepTheDefaults) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    const geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("{}"),
          std::optional<std::string>("{not json"), std::optional<std::string>("[1, 2]"),
          std::optional<std::string>(R"({"no_such_field": 3, "span_m": "wide"})"),
          std::optional<std::string>(R"({"span_m": null, "label": [1], "flight_mass_kg": {"kg": 9}})")}) {
        const std::string what = text.value_or("(none)");
        EXPECT_EQ(aircraft_db::snapshot(restore_airframe(text, glider)), aircraft_db::snapshot(glider)) << what;
        EXPECT_EQ(geometry::propeller_snapshot(restore_propeller(text, propeller)),
                  geometry::propeller_snapshot(propeller))
            << what;
        EXPECT_TRUE(restore_scene(text) == lake_scene::SceneConfig()) << what;
    }
}

TEST(FlightRecordSnapshots, StoredSnapshotsComeBackEqual) {
    halvane::testing::TempDir dir;
    set_store_folder(dir.path());
    aircraft::AircraftSpec airframe = aircraft::human_powered_airframe();
    airframe.label = "試験機";
    airframe.span_m = 21.5;
    airframe.flight_mass_kg = 101.0;
    geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    propeller.n_blades = 3;
    geometry::BladeDesign design;
    design.r_m = Eigen::Vector3d(0.2, 0.9, 1.5);
    design.chord_m = Eigen::Vector3d(0.2, 0.15, 0.1);
    design.beta_rad = Eigen::Vector3d(0.6, 0.4, 0.2);
    propeller.design = design;
    lake_scene::SceneConfig scene;
    scene.set_deck_height_m(7.5);

    FlightModel model(scene, human_powered_spec());
    model.wind_speed = 3.25;
    model.wind_dir_deg = 170.0;
    model.distance_m = 123.5;
    model.time_s = 19.0;
    const simulation_db::FlightOutcome outcome = flight_outcome(model);
    EXPECT_DOUBLE_EQ(outcome.distance_m, 123.5);
    EXPECT_DOUBLE_EQ(outcome.wind_dir_deg, 170.0);
    EXPECT_EQ(outcome.engine_kind, "point_mass");
    EXPECT_DOUBLE_EQ(outcome.mass_kg, model.spec.mass_kg);

    simulation_db::SimulationDB store(simulation_db::KIND_HPA);
    const int64_t id = store.save_flight("試技1", outcome, airframe, propeller, scene);
    const auto row = store.get(id);
    ASSERT_TRUE(row);
    const aircraft::AircraftSpec back =
        restore_airframe(row->optional_text("aircraft_json"), aircraft::glider_airframe());
    EXPECT_EQ(aircraft_db::snapshot(back), aircraft_db::snapshot(airframe));
    // The propeller comes back without its stored blade design.
    const geometry::PropellerSpec prop_back =
        restore_propeller(row->optional_text("propeller_json"), geometry::default_propeller_spec());
    EXPECT_EQ(prop_back.n_blades, 3);
    EXPECT_FALSE(prop_back.design);
    EXPECT_TRUE(restore_scene(row->optional_text("scene_json")) == scene);
    set_store_folder({});
}

// A stored snapshot that holds a non-finite number (the store writes it as a
// bare NaN or Infinity token) still restores every other field.
TEST(FlightRecordSnapshots, ANonFiniteFieldKeepsOnlyItsOwnDefault) {
    halvane::testing::TempDir dir;
    set_store_folder(dir.path());
    aircraft::AircraftSpec airframe = aircraft::human_powered_airframe();
    airframe.label = "試験機";
    airframe.span_m = 21.5;
    airframe.flight_mass_kg = std::numeric_limits<double>::infinity();
    geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    propeller.n_blades = 3;
    propeller.pitch_mm = std::numeric_limits<double>::quiet_NaN();
    lake_scene::SceneConfig scene;
    scene.set_deck_height_m(7.5);
    FlightModel model(scene, human_powered_spec());
    simulation_db::SimulationDB store(simulation_db::KIND_HPA);
    const int64_t id = store.save_flight("試技1", flight_outcome(model), airframe, propeller, scene);
    const auto row = store.get(id);
    ASSERT_TRUE(row);
    const aircraft::AircraftSpec base = aircraft::glider_airframe();
    const aircraft::AircraftSpec back = restore_airframe(row->optional_text("aircraft_json"), base);
    EXPECT_EQ(back.label, "試験機");
    EXPECT_DOUBLE_EQ(back.span_m, 21.5);
    EXPECT_DOUBLE_EQ(back.flight_mass_kg, base.flight_mass_kg);
    const geometry::PropellerSpec prop_base = geometry::default_propeller_spec();
    const geometry::PropellerSpec prop_back = restore_propeller(row->optional_text("propeller_json"), prop_base);
    EXPECT_EQ(prop_back.n_blades, 3);
    EXPECT_DOUBLE_EQ(prop_back.pitch_mm, prop_base.pitch_mm);
    set_store_folder({});
}

}  // namespace
}  // namespace halvane::flight
