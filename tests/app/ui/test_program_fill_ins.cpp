// Tables the program fills into a model on its own when a view or a window
// opens on a model that has none: the fuselage sections of the side view and
// the fairing window, the blade stations of the propeller's dimension
// editor. Quitting after only looking asks nothing about an airframe, an edit
// made afterwards is still seen, and the one fill-in that changes the shape
// (the propeller's) is asked about and named for what it is.
#include <QCoreApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "app/ui/blade_editor_application.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "support/ui/installed_language.h"
#include "support/ui/main_window_access.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

using Window = testing::Prompted<HalvaneMainWindow>;

const QString BLADE_TABLE_MADE =
    QStringLiteral("寸法編集を開いたときに今のブレードから定義点の表を作ったため、コード長とピッチ角が変わっています");

class ProgramFillIns : public testing::BladeEditorApplication {};

std::vector<PropellerGLWidget*> edited(Window& window) { return HalvaneMainWindowTestAccess::edited_models(window); }

// The built airframes have no fuselage table; opening the side view or the
// fairing window writes the sections of the body into it. That is no edit:
// the quit asks nothing. An edit of a section or of the body afterwards is
// seen, and put back it is not.
TEST_F(ProgramFillIns, SectionsWrittenOnOpeningAreNoEditOfTheAirframe) {
    const struct {
        const char* name;
        AppMode mode;
        bool fairing_window;
    } cases[] = {
        {"glider side view", AppMode::GliderModel, false},
        {"human-powered side view", AppMode::HpaModel, false},
        {"glider fairing window", AppMode::GliderModel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the view or the window on the mode's airframe and closes it.
        const auto look = [&c](Window& window) -> AircraftGLWidget* {
            window.set_mode(c.mode);
            auto* view = dynamic_cast<AircraftGLWidget*>(window.active_model_view());
            if (!view || !view->airframe.fuselage_json.empty()) return nullptr;
            if (c.fairing_window) {
                testing::ScriptedPrompts prompts;
                fairing::SurfaceFairingDialog dialog(view, nullptr, &prompts);
                dialog.done(QDialog::Rejected);
            } else if (!view->apply_planform_mode(true, DrawingView::Side, false) ||
                       !view->apply_planform_mode(false, DrawingView::Side, false)) {
                return nullptr;
            }
            window.set_mode(AppMode::Propeller);
            return view;
        };
        {
            Window window{main_window_registry()};
            AircraftGLWidget* view = look(window);
            ASSERT_NE(view, nullptr);
            ASSERT_GE(view->airframe.fuselage_stations().size(), 2u) << "the sections are written in";
            EXPECT_TRUE(edited(window).empty());
            EXPECT_TRUE(window.close());
            EXPECT_TRUE(window.save_questions.empty()) << "only looked: the quit asks nothing";
        }

        Window window{main_window_registry()};
        AircraftGLWidget* view = look(window);
        ASSERT_NE(view, nullptr);
        // A longer body, whose sections were written for the old one, is an
        // edit; put back, it is none.
        const double length = view->airframe.fuselage_len_m;
        view->airframe.fuselage_len_m = length + 0.5;
        EXPECT_EQ(edited(window), std::vector<PropellerGLWidget*>{view});
        view->airframe.fuselage_len_m = length;
        EXPECT_TRUE(edited(window).empty());

        // So is a section typed in the side view, asked about on quit.
        window.set_mode(c.mode);
        ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Side, false));
        auto* editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
        ASSERT_NE(editor, nullptr);
        ASSERT_GE(editor->rows.size(), 2u);
        Eigen::MatrixX2d square(5, 2);
        square << 0.21, 0.21, -0.21, 0.21, -0.21, -0.21, 0.21, -0.21, 0.21, 0.21;
        editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(square)));
        EXPECT_EQ(edited(window), std::vector<PropellerGLWidget*>{view});
        window.save_answers_on_quit = {QMessageBox::Discard};
        EXPECT_TRUE(window.close());
        EXPECT_EQ(window.save_questions.size(), 1u);
    }
}

// The propeller's dimension editor makes a station table from a blade that
// has none, as it is asked to, and the table moves the chords and angles
// between its stations: a real change, asked about on quit and named as the
// editor's table. An edit of the user's own is named as a plain change.
TEST_F(ProgramFillIns, TheBladeTableMadeOnOpeningIsAskedAboutAndNamed) {
    for (const DrawingView drawing : {DrawingView::Front, DrawingView::Side}) {
        SCOPED_TRACE(drawing == DrawingView::Front ? "front view" : "side view");
        Window window{main_window_registry()};
        window.set_mode(AppMode::Propeller);
        PropellerGLWidget* view = window.glwidget;
        ASSERT_TRUE(view->spec.blade_table().empty());
        const double root_chord = view->spec.root_chord_mm;
        view->set_planform_mode(true, drawing, false);
        ASSERT_NE(dynamic_cast<PropPlanformEditor*>(view->planform_editor()), nullptr);
        view->set_planform_mode(false, drawing, false);
        ASSERT_FALSE(view->spec.blade_table().empty()) << "the table the editor makes stays";
        EXPECT_GT(std::abs(view->spec.root_chord_mm - root_chord), 0.1) << "and it changes the blade";

        window.save_answers_on_quit = {QMessageBox::Cancel};
        EXPECT_FALSE(window.close());
        ASSERT_EQ(window.save_questions.size(), 1u);
        EXPECT_TRUE(window.save_questions[0].text.contains(QStringLiteral("プロペラ: ") + BLADE_TABLE_MADE))
            << window.save_questions[0].text.toStdString();

        {
            testing::InstalledLanguage language;
            language.manager->set_language("en", false);
            window.save_answers_on_quit = {QMessageBox::Cancel};
            EXPECT_FALSE(window.close());
            language.manager->set_language("ja", false);
        }
        ASSERT_EQ(window.save_questions.size(), 2u);
        EXPECT_TRUE(window.save_questions[1].text.contains(QStringLiteral(
            "(Propeller: opening the dimension editor made a station table from the blade, which changes its chords "
            "and pitch angles)")))
            << window.save_questions[1].text.toStdString();

        view->spec.pitch_mm += 10.0;
        window.save_answers_on_quit = {QMessageBox::Cancel};
        EXPECT_FALSE(window.close());
        ASSERT_EQ(window.save_questions.size(), 3u);
        EXPECT_TRUE(window.save_questions[2].text.contains(QStringLiteral("（プロペラ）")))
            << window.save_questions[2].text.toStdString();
        window.save_answers_on_quit = {QMessageBox::Discard};
        EXPECT_TRUE(window.close());
    }
}

}  // namespace
}  // namespace halvane
