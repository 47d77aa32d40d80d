// A number typed in an overlay box of a modelling view that the box cannot
// read (grouped, empty, beyond its range) is told when the user quits, leaves
// the mode or the editor, or replaces the model, and the window stays with the
// box focused and the text as typed: turned back to the old value, the edit
// was lost without a word before the question about unsaved changes.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_test_support.h"
#include "app/ui/blade_editor_application.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "support/ui/main_window_access.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using Window = testing::Prompted<HalvaneMainWindow>;
using testing::Focus;
using testing::select_and_type;

const QString REFUSAL_TITLE = QStringLiteral("入力した数値を読めません");
const QString UNREADABLE = QStringLiteral("1,500");  // a thousand and a half, or one and a half
const QString REFUSED = QStringLiteral("「1,500」は数値として読めません。");

class UnreadableTypingOnLeave : public testing::BladeEditorApplication {};

// An overlay box of a modelling view, and a number it reads.
struct EditorBox {
    const char* name;
    AppMode mode;
    DrawingView drawing;
    const char* readable;
};

const EditorBox BOXES[] = {
    {"propeller front view, diameter", AppMode::Propeller, DrawingView::Front, "300"},
    {"glider plan view, span", AppMode::GliderModel, DrawingView::Plan, "15"},
    {"human-powered side view, wing height", AppMode::HpaModel, DrawingView::Side, "0.5"},
};

// Opens the box's editor in its mode and gives the box.
QDoubleSpinBox* open_box(Window& window, const EditorBox& at) {
    window.set_mode(at.mode);
    PropellerGLWidget* view = window.active_model_view();
    if (!view) return nullptr;
    if (at.mode == AppMode::Propeller) {
        view->set_planform_mode(true, at.drawing, false);
        auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
        return editor ? editor->dia_box : nullptr;
    }
    auto* aircraft = dynamic_cast<AircraftGLWidget*>(view);
    if (!aircraft || !aircraft->apply_planform_mode(true, at.drawing, false)) return nullptr;
    if (at.drawing == DrawingView::Side) {
        auto* editor = dynamic_cast<FuselageEditor*>(aircraft->fuselage_editor());
        return editor ? editor->wing_z_spin : nullptr;
    }
    auto* editor = dynamic_cast<PlanformEditor*>(aircraft->planform_editor());
    return editor ? editor->span_box : nullptr;
}

// Sends one mouse event to the view as Qt would deliver it.
void send_mouse(QWidget& view, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, view.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// A left drag across the view, which turns the model and leaves the editor.
void drag(QWidget& view) {
    send_mouse(view, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(view, QEvent::MouseMove, {210, 200}, Qt::NoButton, Qt::LeftButton);
    send_mouse(view, QEvent::MouseMove, {220, 200}, Qt::NoButton, Qt::LeftButton);
    send_mouse(view, QEvent::MouseButtonRelease, {220, 200}, Qt::LeftButton, Qt::NoButton);
}

// The quit tells the text and stays, asking nothing more; the box keeps the
// text and the focus, on screen also when its mode was left without the
// user (a save or a launch switches modes). Once mended, the quit asks about
// the edit as for any other and goes on.
TEST_F(UnreadableTypingOnLeave, QuitTellsTheTextAndStaysWithTheBoxFocused) {
    for (const EditorBox& at : BOXES) {
        for (const bool left_by_a_command : {false, true}) {
            SCOPED_TRACE(std::string(at.name) + (left_by_a_command ? ", mode left" : ""));
            Window window{main_window_registry()};
            QDoubleSpinBox* box = open_box(window, at);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isVisibleTo(window.active_model_view()));
            const double held = box->value();
            select_and_type(box, UNREADABLE, Focus::first);
            if (left_by_a_command) window.set_mode(at.mode == AppMode::Propeller ? AppMode::GliderModel : AppMode::Propeller);

            EXPECT_FALSE(window.close());
            EXPECT_EQ(window.warns.size(), 1u);
            if (!window.warns.empty()) {
                EXPECT_EQ(window.warns[0].title, REFUSAL_TITLE);
                EXPECT_TRUE(window.warns[0].text.startsWith(REFUSED)) << window.warns[0].text.toStdString();
            }
            EXPECT_TRUE(window.save_questions.empty());
            EXPECT_EQ(window.mode, at.mode);
            EXPECT_TRUE(box->text().contains(UNREADABLE)) << box->text().toStdString();
            EXPECT_EQ(window.focusWidget(), box);

            select_and_type(box, QString::fromLatin1(at.readable), Focus::first);
            window.save_answers_on_quit = {QMessageBox::Cancel};
            EXPECT_FALSE(window.close());
            EXPECT_EQ(window.warns.size(), 1u);
            EXPECT_EQ(window.save_questions.size(), 1u);
            EXPECT_NEAR(box->value(), QString::fromLatin1(at.readable).toDouble(), 1e-9);
            EXPECT_GT(std::abs(box->value() - held), 1e-6);
            window.save_answers_on_quit = {QMessageBox::Discard};
            EXPECT_TRUE(window.close());
        }
    }
}

// Another mode, another drawing or none from the menu, a standard view, a
// row loaded from the dock and the defaults all leave the open editor: each
// tells the text (the menus in a box, the view on its status line) and
// leaves the mode, the editor, its menu mark and the model as they were.
TEST_F(UnreadableTypingOnLeave, LeavingTheEditorOrReplacingTheModelTellsTheTextAndStays) {
    struct Leave {
        const char* name;
        bool boxed;  // told in a box, else on the status line
        std::function<void(Window&)> act;
    };
    const Leave leaves[] = {
        {"another mode", true,
         [](Window& w) { HalvaneMainWindowTestAccess::request_mode(w, AppMode::Propeller); }},
        {"the menu's front view", true, [](Window& w) { w.act_frontview->trigger(); }},
        {"the menu's plan view off", true, [](Window& w) { w.act_planform->trigger(); }},
        {"a row of the dock", true,
         [](Window& w) {
             auto* panel = w.findChild<AircraftLibraryPanel*>();
             ASSERT_NE(panel, nullptr);
             ASSERT_GE(panel->table->rowCount(), 1);
             panel->table->selectRow(0);
             panel->load_selected();
         }},
        {"the defaults", true,
         [](Window& w) {
             QAction* reset = testing::find_entry(w.menu_model, QStringLiteral("既定の機体諸元に戻す"));
             ASSERT_NE(reset, nullptr);
             reset->trigger();
         }},
        {"a standard view", false, [](Window& w) { w.active_model_view()->snap_view(QStringLiteral("z"), -1.0); }},
        {"a drag of the view", false, [](Window& w) { drag(*w.active_model_view()); }},
        {"a stage added", false,
         [](Window& w) {
             auto* editor = dynamic_cast<PlanformEditor*>(w.active_model_view()->planform_editor());
             ASSERT_NE(editor, nullptr);
             editor->add_button->click();
         }},
    };
    const EditorBox& at = BOXES[1];
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.name);
        Window window{main_window_registry()};
        QDoubleSpinBox* box = open_box(window, at);
        ASSERT_NE(box, nullptr);
        auto* view = dynamic_cast<AircraftGLWidget*>(window.active_model_view());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(window.act_planform->isChecked());
        const double span = view->airframe.span_m;
        const std::string label = view->airframe.label;
        const size_t stages = view->airframe.planform_stations().size();
        select_and_type(box, UNREADABLE, Focus::first);

        leave.act(window);
        if (leave.boxed) {
            EXPECT_EQ(window.warns.size(), 1u);
            if (!window.warns.empty()) {
                EXPECT_EQ(window.warns[0].title, REFUSAL_TITLE);
                EXPECT_TRUE(window.warns[0].text.startsWith(REFUSED)) << window.warns[0].text.toStdString();
            }
        } else {
            EXPECT_TRUE(window.status_text().startsWith(REFUSED)) << window.status_text().toStdString();
        }
        EXPECT_TRUE(window.save_questions.empty());
        EXPECT_EQ(window.mode, at.mode);
        EXPECT_TRUE(view->planform_active());
        EXPECT_EQ(view->planform_mode(), DrawingView::Plan);
        EXPECT_TRUE(window.act_planform->isChecked());
        EXPECT_FALSE(window.act_frontview->isChecked());
        EXPECT_TRUE(box->text().contains(UNREADABLE)) << box->text().toStdString();
        EXPECT_EQ(window.focusWidget(), box);
        EXPECT_NEAR(view->airframe.span_m, span, 1e-12);
        EXPECT_EQ(view->airframe.label, label);
        EXPECT_EQ(view->airframe.planform_stations().size(), stages);

        // Mended, the same step goes on.
        select_and_type(box, QString::fromLatin1(at.readable), Focus::first);
        window.save_answers_on_quit = {QMessageBox::Discard};
        window.close();
    }
}

// The view's own ways out of its editor tell the text on the status line
// and keep the editor: a drag ends unturned (and its release is no click),
// and the model's dialog, which shows the model as typed, does not open.
TEST_F(UnreadableTypingOnLeave, TheViewsDragAndDialogTellTheTextAndKeepTheEditor) {
    for (const EditorBox& at : BOXES) {
        for (const bool dialog : {false, true}) {
            SCOPED_TRACE(std::string(at.name) + (dialog ? ", the model's dialog" : ", a drag"));
            Window window{main_window_registry()};
            QDoubleSpinBox* box = open_box(window, at);
            ASSERT_NE(box, nullptr);
            // Shown (the propeller view counts its editor open only then), but
            // kept off the offscreen platform, which cannot paint OpenGL.
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.show();
            PropellerGLWidget* view = window.active_model_view();
            ASSERT_TRUE(view->planform_active());
            const Eigen::Quaterniond turned = view->trackball.orientation;
            select_and_type(box, UNREADABLE, Focus::first);

            // Any dialog that opens is counted and closed.
            int opened = 0;
            QTimer closer;
            closer.setInterval(0);
            QObject::connect(&closer, &QTimer::timeout, [&opened] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* shown = qobject_cast<QDialog*>(top);
                    if (!shown || !shown->isVisible()) continue;
                    ++opened;
                    shown->reject();
                }
            });
            closer.start();
            if (dialog) {
                view->edit_spec();
            } else {
                drag(*view);
            }
            closer.stop();

            EXPECT_EQ(opened, 0);
            EXPECT_TRUE(window.status_text().startsWith(REFUSED)) << window.status_text().toStdString();
            EXPECT_TRUE(window.warns.empty());
            EXPECT_TRUE(view->planform_active());
            EXPECT_EQ(view->planform_mode(), at.drawing);
            EXPECT_TRUE(view->trackball.orientation.coeffs().isApprox(turned.coeffs()));
            EXPECT_TRUE(box->text().contains(UNREADABLE)) << box->text().toStdString();
            EXPECT_EQ(window.focusWidget(), box);

            select_and_type(box, QString::fromLatin1(at.readable), Focus::first);
            window.save_answers_on_quit = {QMessageBox::Discard};
            window.close();
        }
    }
}

// The blade's or the wing's airfoils chosen from the airfoil menu write the
// stations copied before the choice and then the open editor anew: a number
// typed there and not yet entered is kept in the model (it was written over
// without a word), and one its box cannot read is told, with no choice
// offered.
TEST_F(UnreadableTypingOnLeave, AnAirfoilChoiceTakesInTheTypedNumberOrTellsIt) {
    const struct {
        const EditorBox& at;
        const char* key;
        std::function<double(PropellerGLWidget&)> value;  // what the box edits
    } cases[] = {
        {BOXES[0], "prop", [](PropellerGLWidget& v) { return v.spec.diameter_mm; }},
        {BOXES[1], "wing", [](PropellerGLWidget& v) { return dynamic_cast<AircraftGLWidget&>(v).airframe.span_m; }},
    };
    for (const auto& c : cases) {
        for (const bool readable : {true, false}) {
            SCOPED_TRACE(std::string(c.at.name) + (readable ? ", readable" : ", grouped"));
            MainWindowRegistry registry = main_window_registry();
            int offered = 0;
            registry.airfoil_pickers.available = [] { return true; };
            registry.airfoil_pickers.pick_sections =
                [&offered](QWidget*, const QString&, const std::vector<AirfoilTab>& tabs, bool, const QString&,
                           const std::optional<std::pair<QString, QString>>&)
                -> std::optional<std::pair<std::vector<CatalogueAirfoil>, bool>> {
                ++offered;
                std::vector<CatalogueAirfoil> choices(tabs.size());
                return std::make_pair(choices, false);
            };
            Window window{registry};
            QDoubleSpinBox* box = open_box(window, c.at);
            ASSERT_NE(box, nullptr);
            PropellerGLWidget* view = window.active_model_view();
            ASSERT_NE(view, nullptr);
            const double held = c.value(*view);
            select_and_type(box, readable ? QString::fromLatin1(c.at.readable) : UNREADABLE, Focus::first);
            HalvaneMainWindowTestAccess::airfoil_actions(window).at(c.key)->trigger();
            if (readable) {
                EXPECT_EQ(offered, 1);
                EXPECT_NEAR(c.value(*view), QString::fromLatin1(c.at.readable).toDouble(), 1e-9);
                EXPECT_NEAR(box->value(), c.value(*view), 1e-6);
                EXPECT_TRUE(window.warns.empty());
            } else {
                EXPECT_EQ(offered, 0);
                EXPECT_NEAR(c.value(*view), held, 1e-12);
                EXPECT_EQ(window.warns.size(), 1u);
                if (!window.warns.empty()) {
                    EXPECT_EQ(window.warns[0].title, REFUSAL_TITLE);
                    EXPECT_TRUE(window.warns[0].text.startsWith(REFUSED)) << window.warns[0].text.toStdString();
                }
                EXPECT_TRUE(box->text().startsWith(UNREADABLE)) << box->text().toStdString();
                EXPECT_EQ(window.focusWidget(), box);
            }
        }
    }
}

}  // namespace
}  // namespace halvane
