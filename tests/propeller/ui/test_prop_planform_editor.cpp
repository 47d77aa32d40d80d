// The propeller dimension editor's frame: the fixed boxes, captions and
// buttons, the airfoil selectors without a catalogue, switching on and off.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "airfoil/airfoil_source.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/prop_planform_editor_access.h"

namespace halvane {
namespace {

using Access = PropPlanformEditorTestAccess;

class PropPlanformEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::use_temp_tree_icon_dir();
        airfoil_source::set_catalogue_file(std::filesystem::temp_directory_path() / "halvane-no-catalogue.sqlite3");
    }
    std::unique_ptr<PropellerGLWidget> view{PropellerGLWidget::create<PropellerGLWidget>(static_cast<QWidget*>(nullptr))};
};

TEST_F(PropPlanformEditorTest, FixedBoxesHaveTheirRangesAndLook) {
    PropPlanformEditor editor(view.get());
    EXPECT_TRUE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Front);
    struct Case {
        QDoubleSpinBox* box;
        double lo, hi, step;
        int decimals;
        QString suffix;
        QSize size;
    };
    for (const Case& c : {Case{editor.dia_box, 20.0, 6000.0, 5.0, 1, QStringLiteral(" mm"), {112, 38}},
                          Case{editor.hub_box, 2.0, 1000.0, 1.0, 1, QStringLiteral(" mm"), {112, 38}},
                          Case{editor.blend_box, 0.0, 0.5, 0.01, 3, QString(), {96, 38}}}) {
        EXPECT_EQ(c.box->minimum(), c.lo);
        EXPECT_EQ(c.box->maximum(), c.hi);
        EXPECT_EQ(c.box->singleStep(), c.step);
        EXPECT_EQ(c.box->decimals(), c.decimals);
        EXPECT_EQ(c.box->suffix(), c.suffix);
        EXPECT_EQ(c.box->size(), c.size);
        EXPECT_FALSE(c.box->keyboardTracking());
    }
    EXPECT_EQ(editor.blades_box->minimum(), 1);
    EXPECT_EQ(editor.blades_box->maximum(), 12);
    EXPECT_EQ(editor.blades_box->size(), QSize(92, 38));
    EXPECT_TRUE(editor.blades_box->styleSheet().startsWith(QStringLiteral("QSpinBox {")));
    EXPECT_FALSE(editor.blades_box->styleSheet().contains(QStringLiteral("QDoubleSpinBox")));
    ASSERT_EQ(editor.labels.size(), 5u);
    EXPECT_EQ(editor.labels[4].second->text(), QStringLiteral("プロペラ正面図 — 寸法と翼型"));
    EXPECT_TRUE(editor.hide_button->isCheckable());
    EXPECT_EQ(editor.add_button->size(), QSize(140, 34));
    // Without a catalogue each selector holds its first entry, id 0.
    editor.airfoil_combo->populate();
    ASSERT_EQ(editor.airfoil_combo->count(), 1);
    EXPECT_EQ(editor.airfoil_combo->itemText(0), QStringLiteral("内蔵翼型 (パラメータ生成)"));
    StableAirfoilComboBox* station = Access::combo(editor);
    station->populate();
    ASSERT_EQ(station->count(), 1);
    EXPECT_EQ(station->itemText(0), QStringLiteral("プロペラ全体の翼型に従う"));
    EXPECT_EQ(station->width(), 196);
    EXPECT_EQ(selected_airfoil(station), 0);
}

TEST_F(PropPlanformEditorTest, SwitchingOnSeedsTheStationTableAndOffKeepsTheMode) {
    view->spec.blade_json.clear();
    PropPlanformEditor editor(view.get());
    editor.set_active(true, DrawingView::Side);
    EXPECT_FALSE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Side);
    EXPECT_EQ(view->spec.blade_table().size(), 5u);
    EXPECT_TRUE(Access::timer(editor)->isActive());
    const auto table = view->spec.blade_table();
    editor.set_active(true);
    EXPECT_EQ(view->spec.blade_table(), table);  // kept as it is
    editor.set_active(false, DrawingView::Front);
    EXPECT_TRUE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Front);
    EXPECT_FALSE(Access::timer(editor)->isActive());

    PropPlanformEditor orphan(nullptr);
    orphan.set_active(true, DrawingView::Side);
    EXPECT_TRUE(orphan.isHidden());
    EXPECT_EQ(orphan.view_mode(), DrawingView::Front);
}

TEST(LargestStationChord, TakesTheLargestOrAMillimetre) {
    EXPECT_EQ(largest_station_chord({}), 0.001);
    EXPECT_EQ(largest_station_chord({{0.1, 0.02, 0.5}, {0.2, 0.035, 0.4}, {0.3, 0.0005, 0.3}}), 0.035);
}

}  // namespace
}  // namespace halvane
