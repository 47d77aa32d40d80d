// The launchers of the analysis, design and optimisation windows: what each
// works on in each mode, the glide window's airfoil check, the follow-up of
// the surface fairing and an optimised path shown in the simulator; the
// aircraft lists of the analysis windows read the aircraft stores.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <memory>

#include "aircraft/aircraft_db.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "wing/ui/analysis_db_picker.h"

namespace halvane {
namespace {

using testing::full_registry;
using testing::Record;
using Window = testing::Prompted<HalvaneMainWindow>;

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { testing::use_temp_tree_icon_dir(); }
    std::unique_ptr<Window> make(MainWindowRegistry registry) { return std::make_unique<Window>(std::move(registry)); }
    // The view the last request worked on; "-" when no window was asked for.
    std::string opened(QAction* entry) {
        const size_t before = record.requests.size();
        entry->setEnabled(true);  // the launchers check the mode themselves
        entry->trigger();
        if (record.requests.size() == before) return "-";
        QWidget* view = record.requests.back().view;
        return view ? view->objectName().toStdString() : std::string("none");
    }
    Record record;
};

TEST_F(LauncherTest, EachWindowWorksOnTheViewOfItsMode) {
    auto window = make(full_registry(record));
    window->glwidget->setObjectName("propeller");
    QAction* rotor = testing::find_entry(window->menu_design, "回転翼の局所運動量理論(LMT) 性能解析...");
    struct Row {
        AppMode mode;
        std::string rotor, wing, sweep, search;
    };
    const Row rows[] = {
        {AppMode::Propeller, "propeller", "-", "glider", "none"},
        {AppMode::GliderModel, "-", "glider", "glider", "none"},
        {AppMode::HpaModel, "hpa", "hpa", "hpa", "none"},
        {AppMode::Glider, "-", "-", "glider", "none"},
        // The human-powered aircraft in flight is the aircraft on screen.
        {AppMode::Hpa, "-", "-", "hpa", "none"},
        {AppMode::Walk, "-", "-", "glider", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(mode_key(row.mode)));
        window->set_mode(row.mode);
        EXPECT_EQ(opened(rotor), row.rotor);
        EXPECT_EQ(opened(window->act_wing_analysis), row.wing);
        EXPECT_EQ(opened(window->act_aeroelastic_analysis), row.wing);
        EXPECT_EQ(opened(window->act_auto_lifting_line_sweep), row.sweep);
        EXPECT_EQ(opened(window->act_auto_search), row.search);
        EXPECT_EQ(opened(window->act_scgra3_optimization), "none");
        EXPECT_EQ(record.requests.back().argument, "SCGRA3");
    }
}

TEST(WingSections, WithoutAirfoil) {
    using Stations = std::vector<aircraft::PlanformStation>;
    const Stations taper{{0.0, 1.0, 0}, {1.0, 0.5, 0}};
    EXPECT_EQ(wing_sections_without_airfoil(taper, 0), std::vector<int>({1}));
    EXPECT_TRUE(wing_sections_without_airfoil(taper, 4).empty());
    // The tip station's own airfoil is not looked at.
    const Stations three{{0.0, 1.0, 0}, {0.4, 0.9, 7}, {0.8, 0.7, 0}, {1.0, 0.5, 0}};
    EXPECT_EQ(wing_sections_without_airfoil(three, 0), std::vector<int>({1, 3}));
    EXPECT_TRUE(wing_sections_without_airfoil({{0.0, 1.0, 3}, {0.5, 0.8, 3}, {1.0, 0.5, 0}}, 0).empty());
}

TEST_F(LauncherTest, GlideWindowNeedsAnAirfoilInEverySection) {
    auto window = make(full_registry(record));
    window->set_mode(AppMode::Walk);
    window->build_view(AppMode::GliderModel);
    aircraft::AircraftSpec& glider = *window->registry().aircraft_view_operations.airframe(*window->glider_model);
    glider.wing_airfoil_id = 0;
    glider.set_planform_sections({{0.0, 1.0, 0}, {0.4, 0.9, 7}, {0.8, 0.7, 0}, {1.0, 0.5, 0}});
    EXPECT_EQ(opened(window->act_auto_glide_airfoil), "-");
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "滑空機シム＋最大飛距離 翼型計算");
    EXPECT_EQ(window->informs[0].text,
              "主翼の第1・3区間に翼型が選択されていません。\n「翼型」メニューまたは平面図から翼型データベースの翼型を割り当ててください。");
    glider.wing_airfoil_id = 2;
    EXPECT_EQ(opened(window->act_auto_glide_airfoil), "glider");
}

TEST_F(LauncherTest, SurfaceFairingRebuildsTheViewWhenItCloses) {
    auto window = make(full_registry(record));
    window->set_mode(AppMode::GliderModel);
    // Closed after only a look: the fuselage is not said to be updated.
    EXPECT_EQ(opened(window->act_surface_fairing), "glider");
    EXPECT_EQ(window->status_text(), "機体表面整形のウィンドウを閉じました(胴体は変わっていません)");

    MainWindowRegistry registry = full_registry(record);
    registry.windows.insert_or_assign(window_keys::SURFACE_FAIRING, [this](const WindowRequest& request) -> QWidget* {
        record.requests.push_back(request);
        record.airframes[request.view->objectName()].fuselage_len_m += 0.5;  // the faired sections applied
        return nullptr;
    });
    auto faired = make(std::move(registry));
    faired->set_mode(AppMode::GliderModel);
    EXPECT_EQ(opened(faired->act_surface_fairing), "glider");
    EXPECT_EQ(faired->status_text(), "機体表面整形のウィンドウを閉じました(胴体を更新しました)");
}

TEST_F(LauncherTest, OptimisedPathGoesToTheSimulatorOfItsKind) {
    MainWindowRegistry registry = full_registry(record);
    QString kind = "hpa";
    OptimizedPath path{{0.0, 10.0, 20.0}, {10.0, 8.0, 5.0}, QString()};
    registry.windows.insert_or_assign(window_keys::OPTIMIZATION, [&](const WindowRequest& request) -> QWidget* {
        request.show_optimized_path(kind, path);
        return nullptr;
    });
    auto window = make(registry);
    window->set_mode(AppMode::GliderModel);
    window->act_optimization->trigger();
    EXPECT_EQ(window->mode, AppMode::Hpa);
    EXPECT_NE(std::find(record.steps.begin(), record.steps.end(), "track 最適化人力機最適化経路 3"), record.steps.end());
    EXPECT_EQ(window->status_text(), "最適化人力機最適化経路を3Dシミュレーション画面へ表示しました");

    kind = "glider";
    path.method = "DCNLP";
    window->act_optimization->trigger();
    EXPECT_EQ(window->mode, AppMode::Glider);
    EXPECT_EQ(window->status_text(), "DCNLPグライダー最適化経路を3Dシミュレーション画面へ表示しました");
}

// Once the application has registered its windows, the aircraft picker of the
// analysis windows lists what the user saved in the aircraft stores.
TEST(AnalysisAircraftLists, ShowTheAircraftStores) {
    testing::TempDir stores;
    set_store_folder(stores.path());
    aircraft::AircraftSpec saved = aircraft::human_powered_airframe();
    saved.span_m = 31.5;
    aircraft_db::AircraftDB(aircraft_db::KIND_HPA).save("my HPA", saved, {}, "memo");
    register_application_windows();
    // The application's list source, whatever a test before this one in the
    // same process left (registration runs once a process).
    aircraft::set_stored_aircraft_source(&aircraft_db::stored_airframes);
    AnalysisAircraftPicker picker(aircraft::KIND_HPA);
    // The saved airframe first (newest), after it the store's built-in rows.
    ASSERT_EQ(picker.table->rowCount(), aircraft_db::AircraftDB(aircraft_db::KIND_HPA).count());
    EXPECT_EQ(picker.table->item(0, 0)->text(), QStringLiteral("my HPA"));
    EXPECT_EQ(picker.table->item(0, 1)->text(), QStringLiteral("31.50"));
    EXPECT_EQ(picker.table->item(picker.table->rowCount() - 1, 0)->text(),
              QString::fromUtf8(aircraft_db::STANDARD_HPA_NAME));
    set_store_folder({});
}

}  // namespace
}  // namespace halvane
