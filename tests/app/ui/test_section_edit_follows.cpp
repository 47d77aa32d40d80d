// An edit of the wing's section alone (its camber or its thickness, typed in
// the airframe's own dialog) is a change of the airframe: the 3-D wing is
// lofted anew, results of the old section go, and the boxes whose defaults
// come from the section (the span-loading tabs' and the structure view's
// zero-lift angle, the structure view's moment) take the new section's
// values, on the page in front as on one that comes to the front later.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view.h"
#include "app/ui/halvane_main_window.h"
#include "app/wired_application_fixture.h"
#include "app/ui/window_test_support.h"
#include "structure/ui/structural_analysis_view.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/span_loading_host.h"

namespace halvane {
namespace {

class SectionEdit : public testing::WiredApplication {};

QDoubleSpinBox* zero_lift_box(const wing::SpanLoadingTab& tab) {
    for (int row = 0; row < tab.form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(tab.form->itemAt(row, QFormLayout::LabelRole)
                                                ? tab.form->itemAt(row, QFormLayout::LabelRole)->widget()
                                                : nullptr);
        auto* field = tab.form->itemAt(row, QFormLayout::FieldRole);
        if (label && field && label->text() == QStringLiteral("零揚力迎角:"))
            return qobject_cast<QDoubleSpinBox*>(field->widget());
    }
    return nullptr;
}

// Types into the dialog's box `which` its value and `step`, and accepts it.
void edit_in_dialog(AircraftGLWidget& view, QDoubleSpinBox* AircraftDialog::*which, double step) {
    bool accepted = false;
    QTimer::singleShot(0, &view, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<AircraftDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            (dialog->*which)->setValue((dialog->*which)->value() + step);
            dialog->accept();
            accepted = true;
        }
    });
    view.edit_airframe();
    ASSERT_TRUE(accepted);
}

// The built-in section's thin-airfoil figures (parabolic mean line of
// camber f): zero lift at -2f rad, Cm about the quarter chord -πf.
double builtin_zero_lift_deg(double camber) { return -2.0 * camber * 180.0 / std::numbers::pi; }
double builtin_cm_quarter(double camber) { return -std::numbers::pi * camber; }

struct SectionEditCase {
    const char* what;
    QDoubleSpinBox* AircraftDialog::*box;
    double step;  // added to what the box shows
    bool section_angle_changes;  // of the built-in section: its camber alone
};

const SectionEditCase SECTION_EDITS[] = {
    {"span (no section edit)", &AircraftDialog::span, 0.5, false},
    {"thickness alone", &AircraftDialog::thickness, 0.01, false},
    {"camber alone", &AircraftDialog::camber, 0.01, true},
    {"camber alone, back", &AircraftDialog::camber, -0.015, true},
};

TEST_F(SectionEdit, TheBoxesOnShowFollowAnEditOfTheSectionAlone) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    auto* panel = window.findChild<AircraftLibraryPanel*>();
    ASSERT_TRUE(view && panel);
    ASSERT_EQ(view->airframe.wing_airfoil_id, 0);  // the built-in section
    testing::ScriptedPrompts prompts;
    panel->prompts = &prompts;
    const auto page_of = [&](int index) {
        panel->tabs->setCurrentIndex(index);
        return panel->tabs->widget(index);
    };
    auto* aerodynamic = page_of(panel->analysis.aerodynamic_index)->findChild<wing::AircraftAnalysisPanel*>();
    ASSERT_TRUE(aerodynamic && aerodynamic->lifting_line && aerodynamic->lifting_line->schrenk);
    wing::SpanLoadingTab& schrenk = *aerodynamic->lifting_line->schrenk;
    QDoubleSpinBox* schrenk_zero_lift = zero_lift_box(schrenk);
    ASSERT_TRUE(schrenk_zero_lift);
    auto* structural = page_of(panel->analysis.structural_index)->findChild<structure::StructuralAnalysisTabs*>();
    ASSERT_TRUE(structural && structural->beam);
    structure::StructuralAnalysisPanel& beam = *structural->beam;
    beam.set_prompts(&prompts);

    const struct {
        const char* name;
        int index;
        QDoubleSpinBox* zero_lift;
        QDoubleSpinBox* cm0;  // null where the page has none
    } pages[] = {
        {"空力解析", panel->analysis.aerodynamic_index, schrenk_zero_lift, nullptr},
        {"構造解析", panel->analysis.structural_index, beam.zero_lift, beam.cm0},
    };
    for (const auto& page : pages) {
        for (const SectionEditCase& edit : SECTION_EDITS) {
            SCOPED_TRACE(std::string(page.name) + ": " + edit.what);
            panel->tabs->setCurrentIndex(page.index);  // in front while the model is edited
            // Values of the user's own, which an edit that leaves the
            // section's figures as they were keeps.
            page.zero_lift->setValue(1.25);
            if (page.cm0) page.cm0->setValue(0.1);
            schrenk.run_analysis();
            ASSERT_TRUE(wing::span_loading_host::wait_idle(schrenk));
            ASSERT_TRUE(schrenk.last_result());
            const auto wing_before = view->parts.at("wing_right").vertices;

            edit_in_dialog(*view, edit.box, edit.step);
            const double camber = view->airframe.camber;
            // The 3-D wing and the results follow each of these edits.
            const auto& wing_after = view->parts.at("wing_right").vertices;
            EXPECT_FALSE(wing_after.rows() == wing_before.rows() && wing_after == wing_before);
            EXPECT_FALSE(schrenk.last_result());
            const auto expect_section = [&] {
                EXPECT_NEAR(page.zero_lift->value(), builtin_zero_lift_deg(camber), 0.005 + 1e-9);
                if (page.cm0) {
                    EXPECT_NEAR(page.cm0->value(), builtin_cm_quarter(camber), 0.0005 + 1e-9);
                }
            };
            if (edit.section_angle_changes) {
                expect_section();
            } else {
                EXPECT_NEAR(page.zero_lift->value(), 1.25, 1e-9);
                if (page.cm0) {
                    EXPECT_NEAR(page.cm0->value(), 0.1, 1e-9);
                }
            }
            // The page coming to the front again is handed the changed airframe.
            panel->tabs->setCurrentIndex(0);
            panel->tabs->setCurrentIndex(page.index);
            expect_section();
        }
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
}

}  // namespace
}  // namespace halvane
