// The side-view fuselage editor's frame: the fixed controls, activation and
// the shift of the model, the hide switch, the wing boxes and their deferred
// rebuild, the coordinate box's commit keys, the launchers and the pointer
// pass-through to the view.
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QSpontaneKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "common/json_text.h"
#include "common/language.h"
#include "common/number_text.h"
#include "propeller/ui/view_overlay.h"
#include "aircraft/ui/fuselage_editor.h"
#include "support/ui/fuselage_editor_access.h"
#include "aircraft/ui/tspline_launcher.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using EditorAccess = FuselageEditorTestAccess;
using aircraft::AircraftKind;
using testing::StatusLog;

class FuselageEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }

    FuselageEditorTest() { register_fuselage_editor(); }
    ~FuselageEditorTest() override {
        aircraft_view_factories() = AircraftViewFactories{};
        fuselage_editor_hooks() = FuselageEditorHooks{};
        recumbent_iga_launcher() = nullptr;
    }

    std::unique_ptr<testing::RecordingAircraftView> make(AircraftKind kind = AircraftKind::Glider) {
        auto view = testing::make_view(kind, log);
        view->resize(1000, 700);
        return view;
    }
    static FuselageEditor* editor_of(AircraftGLWidget& view) {
        return dynamic_cast<FuselageEditor*>(view.fuselage_editor());
    }
    static FuselageEditor* open_side(AircraftGLWidget& view) {
        EXPECT_TRUE(view.apply_planform_mode(true, DrawingView::Side, false));
        return editor_of(view);
    }
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }
    // A closed square ring of half side h.
    static Eigen::MatrixX2d square_ring(double h) {
        Eigen::MatrixX2d ring(5, 2);
        ring << h, h, -h, h, -h, -h, h, -h, h, h;
        return ring;
    }
    // The second section's box, holding the keyboard focus. The view stays
    // off screen (it draws with OpenGL); being the active window is enough
    // for its boxes to take the focus.
    static CoordinateEdit* focused_ring_box(AircraftGLWidget& view, FuselageEditor& editor) {
        QApplication::setActiveWindow(&view);
        CoordinateEdit* box = editor.rows[1].edit;
        box->show();
        box->setFocus();
        EXPECT_TRUE(box->hasFocus());
        return box;
    }

    StatusLog log;
};

// ------------------------------------------------------------- construction

TEST_F(FuselageEditorTest, ViewMakesAHiddenEditorWithItsFixedControls) {
    auto view = make();
    FuselageEditor* editor = editor_of(*view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), view.get());
    EXPECT_EQ(view->fuselage_editor(), editor);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(editor->view_mode(), DrawingView::Side);
    EXPECT_TRUE(editor->testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_FALSE(editor->autoFillBackground());
    EXPECT_TRUE(editor->hasMouseTracking());
    EXPECT_EQ(editor->spec(), &view->airframe);
    EXPECT_TRUE(editor->rows.empty());
    EXPECT_TRUE(editor->spine_rows.empty());

    EXPECT_EQ(editor->hide_button->size(), QSize(140, 34));
    EXPECT_TRUE(editor->hide_button->isCheckable());
    EXPECT_EQ(editor->fair_button->size(), QSize(252, 62));
    EXPECT_EQ(editor->reset_button->size(), QSize(180, 34));
    EXPECT_EQ(editor->recumbent_button->size(), QSize(252, 40));
    EXPECT_EQ(editor->title->text(), QStringLiteral("側面図 — 胴体断面・基準曲線・主翼取付位置を編集"));
    EXPECT_EQ(fuselage_style::BOX_STYLE_BAD(),
              QStringLiteral("QPlainTextEdit { background: rgba(255,238,214,245); border: 1px solid #e08000; "
                             "border-radius: 3px; font-family: Consolas, monospace; font-size: 11px; color: #202028; }"));
    auto* timer = EditorAccess::timer(*editor);
    auto* rebuild = EditorAccess::rebuild_timer(*editor);
    EXPECT_EQ(timer->interval(), 120);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(rebuild->interval(), 180);
    EXPECT_TRUE(rebuild->isSingleShot());
    EXPECT_FALSE(rebuild->isActive());
    EXPECT_EXACT(editor->wing_z_spin->value(), 0.0);
}

TEST_F(FuselageEditorTest, WingBoxesHaveTheirRangesStepsAndUnits) {
    auto view = make();
    FuselageEditor* editor = editor_of(*view);
    struct Case {
        QDoubleSpinBox* spin;
        double lo, hi, step;
    };
    for (const Case& c : {Case{editor->wing_z_spin, -20.0, 20.0, 0.05}, Case{editor->wing_y_spin, -3.0, 3.0, 0.02}}) {
        EXPECT_EXACT(c.spin->minimum(), c.lo);
        EXPECT_EXACT(c.spin->maximum(), c.hi);
        EXPECT_EXACT(c.spin->singleStep(), c.step);
        EXPECT_EQ(c.spin->decimals(), 3);
        EXPECT_EQ(c.spin->suffix(), QStringLiteral(" m"));
        EXPECT_EQ(c.spin->size(), QSize(112, 36));
        EXPECT_EQ(c.spin->styleSheet(), fuselage_style::SPIN_STYLE);
        EXPECT_EQ(c.spin->toolTip(), QStringLiteral("▲▼で少しずつ変えられます（ホイールでも動きます）"));
        c.spin->setValue(c.hi + 5.0);
        EXPECT_EXACT(c.spin->value(), c.hi);
        c.spin->setValue(c.lo);
        EXPECT_EQ(c.spin->text(), QString::number(c.lo, 'f', 3) + QStringLiteral(" m"));
    }
    QDoubleSpinBox* bare = EditorAccess::make_spin(*editor, -1.0, 1.0, 0.1);
    EXPECT_EQ(bare->suffix(), QString());
    EXPECT_EQ(bare->parentWidget(), editor);
}

// ------------------------------------------------------------- model shift

TEST_F(FuselageEditorTest, ActivationShiftsTheModelOnceAndTakesBackOnlyThatAmount) {
    struct Case {
        const char* name;
        double radius;
        int activations;
        double user_pan;  // panned by the user while active
        bool deactivate;
        double pan_active;  // pan_x - start after the activations
        double pan_after;   // pan_x - start at the end
    };
    const Case cases[] = {
        {"once", 2.0, 1, 0.0, true, 0.84, 0.0},
        {"twice", 2.0, 2, 0.0, true, 0.84, 0.0},
        {"user pans meanwhile", 2.0, 1, 0.3, true, 0.84, 0.3},
        {"still active", 1.5, 1, 0.0, false, 0.63, 0.63},
        {"radius zero", 0.0, 1, 0.0, true, 0.0, 0.0},
        {"never activated", 2.0, 0, 0.0, true, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = make();
        FuselageEditor* editor = editor_of(*view);
        view->model_radius = c.radius;
        view->pan_x = 0.25;
        for (int i = 0; i < c.activations; ++i) editor->set_active(true);
        EXPECT_NEAR(view->pan_x - 0.25, c.pan_active, 1e-12);
        view->pan_x += c.user_pan;
        if (c.deactivate) editor->set_active(false);
        EXPECT_NEAR(view->pan_x - 0.25, c.pan_after, 1e-12);
        if (c.deactivate) {
            EXPECT_EXACT(EditorAccess::pan_delta(*editor), 0.0);
            EXPECT_FALSE(EditorAccess::timer(*editor)->isActive());
            EXPECT_TRUE(editor->isHidden());
        }
    }
}

TEST_F(FuselageEditorTest, ActivationWithoutAnAirframeChangesAndReportsNothing) {
    FuselageEditor editor(nullptr);
    EXPECT_EQ(editor.spec(), nullptr);
    editor.set_active(true, DrawingView::Side);
    EXPECT_TRUE(editor.isHidden());
    EXPECT_FALSE(EditorAccess::timer(editor)->isActive());
    EXPECT_EXACT(EditorAccess::pan_delta(editor), 0.0);
    editor.refresh();
    editor.set_active(false);
    EXPECT_TRUE(editor.isHidden());
}

TEST_F(FuselageEditorTest, ViewSideModeActivatesSeedsRaisesAndStartsTheTimer) {
    auto view = make();
    view->airframe.fuselage_json.clear();
    view->airframe.wing_z_m = -0.35;
    view->airframe.wing_y_offset_m = 0.12;
    FuselageEditor* editor = open_side(*view);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isHidden());
    EXPECT_EQ(view->planform_mode(), DrawingView::Side);
    EXPECT_TRUE(EditorAccess::timer(*editor)->isActive());
    EXPECT_FALSE(view->airframe.fuselage_stations().empty());  // seeded
    EXPECT_EQ(editor->geometry(), view->rect());
    EXPECT_NEAR(editor->wing_z_spin->value(), -0.35, 1e-12);
    EXPECT_NEAR(editor->wing_y_spin->value(), 0.12, 1e-12);
    EXPECT_FALSE(EditorAccess::updating_controls(*editor));
    // Writing the boxes from the airframe queues no rebuild.
    EXPECT_FALSE(EditorAccess::rebuild_timer(*editor)->isActive());
    view->apply_planform_mode(false, DrawingView::Side);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_FALSE(EditorAccess::timer(*editor)->isActive());
}

// ------------------------------------------------------------- layout

TEST_F(FuselageEditorTest, FixedControlsSitOnTheirPointsAndPlannedButtonsOnlyForHpa) {
    for (AircraftKind kind : {AircraftKind::Glider, AircraftKind::Hpa}) {
        const bool hpa = kind == AircraftKind::Hpa;
        SCOPED_TRACE(hpa ? "hpa" : "glider");
        auto view = make(kind);
        FuselageEditor* editor = open_side(*view);
        EXPECT_EQ(editor->show_planned, hpa);
        EXPECT_EQ(editor->hide_button->geometry().center() + QPoint(1, 1), QPoint(104, 700 - 66));
        EXPECT_EQ(editor->reset_button->geometry().topLeft(), QPoint(124 - 90, 700 - 108 - 17));
        EXPECT_EQ(editor->fair_button->geometry().topLeft(), QPoint(160 - 126, 700 - 190 - 31));
        EXPECT_EQ(editor->wing_z_spin->geometry().topLeft(), QPoint(1000 - 238 - 56, 82 - 18));
        EXPECT_EQ(editor->wing_y_spin->geometry().topLeft(), QPoint(1000 - 112 - 56, 82 - 18));
        const QRect title = editor->title->geometry();
        EXPECT_EQ(title.x(), static_cast<int>(500 - title.width() / 2.0));
        for (const QWidget* widget : std::initializer_list<const QWidget*>{
                 editor->title, editor->hide_button, editor->reset_button, editor->fair_button, editor->wing_z_label,
                 editor->wing_y_spin}) {
            EXPECT_TRUE(shown(widget));
        }
        // In every layout, sections shown or hidden.
        for (bool hidden : {false, true, false}) {
            editor->hide_button->setChecked(hidden);
            EditorAccess::relayout(*editor);
            EXPECT_EQ(shown(editor->recumbent_button), hpa && !hidden);
            EXPECT_EQ(shown(editor->upright_button), hpa && !hidden);
        }
        EXPECT_FALSE(editor->upright_button->isEnabled());
        if (hpa) {
            EXPECT_EQ(editor->recumbent_button->geometry().center().y() + 1, 700 - 290);
        }
    }
}

TEST_F(FuselageEditorTest, HideToggleLeavesOnlyItsButtonAndSurvivesLeavingTheSideView) {
    auto view = make(AircraftKind::Hpa);
    FuselageEditor* editor = open_side(*view);
    editor->hide_button->setChecked(true);
    EXPECT_TRUE(editor->dimensions_hidden());
    EXPECT_EQ(editor->hide_button->text(), QStringLiteral("断面を表示"));
    EXPECT_EQ(log.last(), QStringLiteral("胴体の断面表示を隠しました"));
    auto visible_children = [&] {
        QList<QWidget*> out;
        for (QWidget* child : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (shown(child)) out << child;
        }
        return out;
    };
    EXPECT_EQ(visible_children(), QList<QWidget*>{editor->hide_button});
    EXPECT_TRUE(EditorAccess::timer(*editor)->isActive());  // still editing

    view->apply_planform_mode(false, DrawingView::Side);
    open_side(*view);
    EXPECT_TRUE(editor->dimensions_hidden());
    EXPECT_EQ(visible_children(), QList<QWidget*>{editor->hide_button});

    editor->hide_button->setChecked(false);
    EXPECT_EQ(editor->hide_button->text(), QStringLiteral("断面を隠す"));
    EXPECT_EQ(log.last(), QStringLiteral("胴体の断面表示に戻しました"));
    EXPECT_TRUE(shown(editor->fair_button));
    EXPECT_TRUE(shown(editor->wing_y_spin));
    EXPECT_TRUE(shown(editor->recumbent_button));
}

// ------------------------------------------------------- wing boxes, rebuild

TEST_F(FuselageEditorTest, WingEditWritesBothFieldsAndABurstRebuildsOnce180msAfterTheLast) {
    for (bool leave_side_view : {false, true}) {
        SCOPED_TRACE(leave_side_view ? "after deactivation" : "while active");
        auto view = make();
        FuselageEditor* editor = open_side(*view);
        int window_refreshes = 0;
        view->model_changed_callback = [&] { ++window_refreshes; };
        const int serial = testing::Access::panel_serial(*view);
        const QTimer* rebuild = EditorAccess::rebuild_timer(*editor);
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(editor->wing_z_spin, Qt::LeftButton);  // focus, no change
            editor->wing_z_spin->stepUp();
        }
        editor->wing_y_spin->setValue(0.1);
        const double z = editor->wing_z_spin->value();
        EXPECT_EXACT(view->airframe.wing_z_m, z);
        EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.1);
        // The burst left one single-shot rebuild pending, 180 ms from the last
        // edit (each edit restarted it), and nothing rebuilt yet.
        EXPECT_TRUE(rebuild->isActive());
        EXPECT_TRUE(rebuild->isSingleShot());
        EXPECT_EQ(rebuild->interval(), 180);
        EXPECT_EQ(testing::Access::panel_serial(*view), serial);
        if (leave_side_view) view->apply_planform_mode(false, DrawingView::Side);
        ASSERT_TRUE(halvane::testing::eventually([&] { return testing::Access::panel_serial(*view) != serial; }));
        EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
        EXPECT_EQ(window_refreshes, 1);
        EXPECT_FALSE(EditorAccess::rebuild_timer(*editor)->isActive());
    }
}

TEST_F(FuselageEditorTest, WingEditLeavesTheOtherWingFieldAsStored) {
    // Values the boxes cannot show as they are: more decimals than three, or
    // beyond a box's range.
    struct Case {
        double z, y;
    };
    for (const Case& c : {Case{-0.31234, 0.12345}, Case{-25.0, 4.0}}) {
        SCOPED_TRACE(::testing::Message() << c.z << ", " << c.y);
        auto view = make();
        view->airframe.wing_z_m = c.z;
        view->airframe.wing_y_offset_m = c.y;
        FuselageEditor* editor = open_side(*view);
        editor->wing_z_spin->setValue(-0.5);
        EXPECT_EXACT(view->airframe.wing_z_m, -0.5);
        EXPECT_EXACT(view->airframe.wing_y_offset_m, c.y);
        editor->refresh();
        editor->wing_y_spin->setValue(0.2);
        EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.2);
        EXPECT_EXACT(view->airframe.wing_z_m, -0.5);
        view->airframe.wing_z_m = c.z;
        editor->refresh();
        editor->wing_y_spin->setValue(0.3);
        EXPECT_EXACT(view->airframe.wing_z_m, c.z);
    }
}

// A Qt program takes on the system's locale for the C library at start; where
// that writes decimals with a comma, the box that was not edited still reads
// its own field as shown and writes nothing.
TEST_F(FuselageEditorTest, WingEditUnderADecimalCommaLocaleLeavesTheOtherField) {
    testing::DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "this machine has no decimal-comma locale";
    auto view = make();
    view->airframe.wing_z_m = -0.31234;
    view->airframe.wing_y_offset_m = 0.12345;
    FuselageEditor* editor = open_side(*view);
    editor->wing_z_spin->setValue(-0.5);
    EXPECT_EXACT(view->airframe.wing_z_m, -0.5);
    EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.12345);
    view->airframe.wing_z_m = -0.31234;
    editor->refresh();
    editor->wing_y_spin->setValue(0.2);
    EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.2);
    EXPECT_EXACT(view->airframe.wing_z_m, -0.31234);
}

// A number pasted with the other separator into a box that reads as it is
// typed: Qt dropped the separator ("1,5" moved the wing 15 m aft, "0,2"
// raised a section 2 m), and later refused it, keeping the old value. It is
// the decimal separator; a grouped number ("1,500") moves nothing.
TEST_F(FuselageEditorTest, ANumberPastedWithEitherSeparatorIsItsDecimalAGroupedOneMovesNothing) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    ASSERT_FALSE(editor->spine_rows.empty());
    struct Case {
        bool wing;  // else the second spine row
        const char* locale;
        const char* pasted;
        std::optional<double> value;  // none: refused
    };
    for (const Case& c : {Case{true, "C", "1,5", 1.5}, Case{true, "de_DE", "1.5", 1.5},
                          Case{true, "C", "1,500", std::nullopt}, Case{false, "C", "1,250", std::nullopt},
                          Case{false, "C", "0,2", 0.2}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.pasted);
        view->airframe.wing_z_m = -0.3;
        editor->refresh();
        QDoubleSpinBox* box = c.wing ? editor->wing_z_spin : editor->spine_rows[1].spin;
        box->setLocale(QLocale(QString::fromLatin1(c.locale)));
        const double before = box->value();
        const std::string spine = view->airframe.fuselage_spine_json;
        box->findChild<QLineEdit*>()->setText(QString::fromLatin1(c.pasted) + box->suffix());
        box->interpretText();
        EXPECT_NEAR(box->value(), c.value.value_or(before), 1e-12);
        if (c.wing) {
            EXPECT_NEAR(view->airframe.wing_z_m, c.value.value_or(-0.3), 1e-12);
        }
        if (c.wing || !c.value) {
            EXPECT_EQ(view->airframe.fuselage_spine_json, spine);
        }
        if (!c.wing && c.value) {
            EXPECT_NE(view->airframe.fuselage_spine_json, spine);
        }
    }
}

// The wing boxes move the wing as each key is typed; a rebuild landing
// between two keys leaves the text being typed alone: "-0,5" typed slowly
// under a decimal comma is the wing's -0.5 m, the other field untouched.
// Either separator is the decimal one: "1,5" under a decimal point kept the
// "1" typed before it.
TEST_F(FuselageEditorTest, AWingPositionTypedSlowlyKeyByKeyIsTheOneTaken) {
    struct Case {
        const char* locale;
        bool z_box;
        const char* typed;
        double value;
    };
    const QLocale kept;
    for (const Case& c : {Case{"de_DE", true, "-0,5", -0.5}, Case{"en_US", true, "1.25", 1.25},
                          Case{"C", false, "-0.15", -0.15}, Case{"C", false, "1,5", 1.5},
                          Case{"de_DE", true, "-0.5", -0.5}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        auto view = make();
        view->airframe.wing_z_m = -0.3;
        view->airframe.wing_y_offset_m = 0.05;
        FuselageEditor* editor = open_side(*view);
        QDoubleSpinBox* box = c.z_box ? editor->wing_z_spin : editor->wing_y_spin;
        box->selectAll();
        for (const QChar key : QString::fromLatin1(c.typed)) {
            const int serial = testing::Access::panel_serial(*view);
            const double before = box->value();
            QTest::keyClicks(box, QString(key));
            if (box->value() != before) {
                EXPECT_TRUE(halvane::testing::eventually([&] { return testing::Access::panel_serial(*view) != serial; }));
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_NEAR(c.z_box ? view->airframe.wing_z_m : view->airframe.wing_y_offset_m, c.value, 1e-12);
        EXPECT_NEAR(c.z_box ? view->airframe.wing_y_offset_m : view->airframe.wing_z_m, c.z_box ? 0.05 : -0.3, 1e-12);
        EXPECT_NEAR(box->value(), c.value, 1e-12);
    }
    QLocale::setDefault(kept);
}

// ------------------------------------------------------------- boxes

TEST(CoordEditTest, CtrlEnterAndFocusLossCommitWhileReturnBreaksTheLine) {
    QWidget window;
    auto* edit = new CoordinateEdit(&window);
    QSignalSpy committed(edit, &CoordinateEdit::committed);
    window.show();
    edit->setFocus();
    edit->setPlainText(QStringLiteral("0, 1"));
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(committed.count(), 0);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("0, 1\n"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(committed.count(), 2);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("0, 1\n"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(committed.count(), 3);
}

// ------------------------------------------------------------- launchers

TEST_F(FuselageEditorTest, LaunchersStayDisabledUntilTheirWindowsRegister) {
    auto view = make(AircraftKind::Hpa);
    FuselageEditor* editor = open_side(*view);
    EXPECT_FALSE(editor->fair_button->isEnabled());
    EXPECT_EQ(editor->fair_button->toolTip(), QStringLiteral("まだ利用できません"));
    EXPECT_FALSE(editor->recumbent_button->isEnabled());
    EXPECT_EQ(editor->recumbent_button->toolTip(), QStringLiteral("まだ利用できません"));

    int fairings = 0;
    bool fair = false;  // whether the stand-in window changes the airframe
    fuselage_editor_hooks().surface_fairing = [&](AircraftGLWidget* target, QWidget*) {
        EXPECT_EQ(target, view.get());
        ++fairings;
        if (fair) target->airframe.fuselage_len_m += 0.5;
    };
    int viewers = 0;
    recumbent_iga_launcher() = [&](QWidget* parent) {
        EXPECT_EQ(parent, editor);
        ++viewers;
    };
    view->apply_planform_mode(false, DrawingView::Side);
    open_side(*view);
    EXPECT_TRUE(editor->fair_button->isEnabled());
    EXPECT_TRUE(editor->fair_button->toolTip().startsWith(QStringLiteral("胴体のワイヤーフレーム")));
    EXPECT_TRUE(editor->recumbent_button->isEnabled());
    EXPECT_FALSE(editor->upright_button->isEnabled());

    const int serial = testing::Access::panel_serial(*view);
    editor->fair_button->click();
    EXPECT_EQ(fairings, 1);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
    // Closed after only a look: the fuselage is not said to be updated.
    EXPECT_EQ(log.last(), QStringLiteral("機体表面整形のウィンドウを閉じました(胴体は変わっていません)"));

    editor->recumbent_button->click();
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);  // the airframe is left alone

    fair = true;
    editor->fair_button->click();
    EXPECT_EQ(fairings, 2);
    EXPECT_EQ(log.last(), QStringLiteral("機体表面整形のウィンドウを閉じました(胴体を更新しました)"));

    // A glider view never offers the T-spline button.
    auto glider = make();
    FuselageEditor* glider_editor = open_side(*glider);
    EXPECT_FALSE(glider_editor->recumbent_button->isEnabled());
    EXPECT_FALSE(shown(glider_editor->recumbent_button));
}

TEST_F(FuselageEditorTest, ResetKeepsTheWingPositionAndReturnsTheDefaults) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    view->airframe.wing_z_m = -0.4;
    view->airframe.wing_y_offset_m = 0.2;
    view->airframe.fuselage_spine_json = "[[0.0, 0.0, 0.1], [1.0, 0.0, 0.2]]";
    const int serial = testing::Access::panel_serial(*view);
    editor->reset_button->click();
    EXPECT_EXACT(view->airframe.wing_z_m, -0.4);
    EXPECT_EXACT(view->airframe.wing_y_offset_m, 0.0);
    EXPECT_TRUE(view->airframe.fuselage_spine_json.empty());
    EXPECT_FALSE(view->airframe.fuselage_stations().empty());
    EXPECT_EXACT(editor->wing_y_spin->value(), 0.0);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
    EXPECT_EQ(log.last(), QStringLiteral("胴体の輪切りを既定の形に戻しました"));
}

// ------------------------------------------------------------- pointer

TEST_F(FuselageEditorTest, PointerEventsOverTheOverlayTurnAndZoomTheView) {
    auto view = make();
    view->show();
    FuselageEditor* editor = open_side(*view);
    const QPoint empty(500, 400);
    ASSERT_EQ(editor->childAt(empty), nullptr);

    const double zoom = view->zoom;
    // As the window system delivers it: Qt passes an ignored wheel event on to
    // the parent only when it is spontaneous.
    QWheelEvent wheel(empty, editor->mapToGlobal(empty), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(editor, &wheel);  // as QTest does: sendEvent would make it not spontaneous
    EXPECT_LT(view->zoom, zoom);

    // A right-button drag pans: the press and moves reach the view.
    const double pan_y = view->pan_y;
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, editor->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(editor, &event);
    };
    send(QEvent::MouseButtonPress, empty, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, empty + QPoint(0, 30), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, empty + QPoint(0, 30), Qt::RightButton, Qt::NoButton);
    EXPECT_NE(view->pan_y, pan_y);
    view->part_menus.clear();

    // A left drag turns the model, which ends the side view.
    send(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, empty + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, empty + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->planform_active());
    EXPECT_TRUE(editor->isHidden());
}


// ------------------------------------------------------- sections, spine

TEST_F(FuselageEditorTest, SectionBoxesRoundTripAndABadTextKeepsThePreviousRing) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    const auto stations = view->airframe.fuselage_stations();
    ASSERT_EQ(editor->rows.size(), stations.size());
    ASSERT_GE(stations.size(), 3u);
    EXPECT_EQ(editor->rows[1].edit->toPlainText().toStdString(), aircraft::format_outline(stations[1].outline));
    EXPECT_EQ(editor->rows[1].label->text(),
              QStringLiteral("t = ") + QString::fromStdString(format_fixed(stations[1].t, 2)));

    // Focus leaving an unchanged box rebuilds nothing.
    const int serial = testing::Access::panel_serial(*view);
    EditorAccess::commit(*editor, 1);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial);

    // A square: stored, rebuilt at once, and a refresh shows the same text.
    const Eigen::MatrixX2d square = square_ring(0.2);
    const QString text = QString::fromStdString(aircraft::format_outline(square));
    editor->rows[1].edit->setPlainText(text);
    EditorAccess::commit(*editor, 1);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
    editor->refresh();
    EXPECT_EQ(editor->rows[1].edit->toPlainText(), text);
    EXPECT_EXACT(view->airframe.fuselage_stations()[0].outline, stations[0].outline);

    // Bad texts: the message names the rule, the ring stays, nothing is rebuilt.
    const std::string before = view->airframe.fuselage_json;
    const QString bad_texts[] = {
        QStringLiteral("0.2, 0.2\n-0.2, 0.2\n-0.2, -0.2\n0.2, -0.25"),  // not closed
        QStringLiteral("0.2, 0.2\n-0.2, 0.2\n0.2, 0.2"),                 // too few
        QStringLiteral("0.2, 0.2\nabc, 0.2\n-0.2, -0.2\n0.2, -0.2\n0.2, 0.2"),  // not a number
        QStringLiteral("0, 0\n0.1, 0\n0.2, 0\n0.1, 0\n0, 0"),            // no area
        // 8 µm across: the table's five decimals keep one point, which the
        // model replaced, unsaid, by the default ring (0.78 m wide at t = 0.2).
        QStringLiteral("0.000004, 0\n0, 0.000004\n-0.000004, 0\n0, -0.000004\n0.000004, 0"),
    };
    QStringList messages;
    for (const QString& bad : bad_texts) {
        log.texts.clear();
        editor->rows[2].edit->setPlainText(bad);
        EditorAccess::commit(*editor, 2);
        ASSERT_FALSE(log.texts.empty()) << bad.toStdString();
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("t = "))) << log.last().toStdString();
        EXPECT_TRUE(log.last().endsWith(QStringLiteral(" → 前の断面のままにしました")));
        EXPECT_EQ(view->airframe.fuselage_json, before);
        EXPECT_EQ(editor->rows[2].edit->toPlainText(), bad);
        EXPECT_EQ(editor->rows[2].edit->styleSheet(), fuselage_style::BOX_STYLE_BAD());
        messages << log.last();
    }
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
    EXPECT_TRUE(messages[2].contains(QStringLiteral("abc"))) << messages[2].toStdString();  // the bad line

    // The English interface reads these messages and the boxes' tool tips
    // without Japanese or the stand-in for unknown Japanese.
    ASSERT_FALSE(editor->spine_rows.empty());
    const QStringList tips{editor->rows[2].edit->toolTip(), editor->spine_rows[0].spin->toolTip()};
    for (const QString& text : messages + tips) {
        const std::string english = english_form(text.toStdString());
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_EQ(english.find("Details"), std::string::npos) << english;
    }
}

// The preset restored while the side view is open: its sections are the
// boxes' (the old boxes once stayed, and a ring typed into one was dropped
// without a word, the preset having no section table).
TEST_F(FuselageEditorTest, ARingTypedAfterThePresetIsRestoredReachesThePreset) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    std::vector<aircraft::FuselageSection> stations = view->airframe.fuselage_stations();
    ASSERT_GE(stations.size(), 3u);
    stations.pop_back();
    view->airframe.set_fuselage_stations(stations);
    editor->refresh();
    ASSERT_EQ(editor->rows.size(), stations.size());
    view->reset_spec();
    const std::vector<aircraft::FuselageSection> preset = view->airframe.fuselage_stations();
    ASSERT_EQ(editor->rows.size(), preset.size());
    EXPECT_EQ(editor->rows[1].edit->toPlainText().toStdString(), aircraft::format_outline(preset[1].outline));
    const Eigen::MatrixX2d square = square_ring(0.2);
    editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(square)));
    EditorAccess::commit(*editor, 1);
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
}

// Rows of the stored table that the body leaves out (a ring that crosses
// itself, a t that is no number, a ring of two points) have no box; the
// loading of the airframe has said them. An edit of another section keeps
// them as they are (it rewrote the table from the boxes alone, and they were
// gone without a word), and so does the laying out of the default sections
// for a table with fewer than two it can use.
TEST_F(FuselageEditorTest, RowsTheBodyLeavesOutSurviveAnEditOfAnotherSection) {
    const Json left_out = parse_json(
        "[[0.55,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],"
        "[\"x\",[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]],[0.4,[[0.1,0],[-0.1,0]]]]");
    const auto with_left_out = [&](const std::string& table) {
        Json rows = parse_json(table);
        for (const Json& row : left_out) rows.push_back(row);
        return dump_json(rows);
    };
    const auto expect_kept = [&](const aircraft::AircraftSpec& airframe) {
        const Json rows = parse_json(airframe.fuselage_json);
        ASSERT_GE(rows.size(), left_out.size());
        for (std::size_t i = 0; i < left_out.size(); ++i)
            EXPECT_EQ(rows[rows.size() - left_out.size() + i], left_out[i]) << airframe.fuselage_json;
        EXPECT_EQ(airframe.fuselage_crossing_stations().size(), 1u);
        EXPECT_EQ(airframe.fuselage_unreadable_rows().size(), 2u);
    };

    auto view = make();
    const std::vector<aircraft::FuselageSection> stations = aircraft::seed_fuselage_stations(view->airframe);
    ASSERT_GE(stations.size(), 3u);
    view->airframe.fuselage_json = with_left_out(view->airframe.fuselage_json);
    FuselageEditor* editor = open_side(*view);
    ASSERT_EQ(editor->rows.size(), stations.size());
    const Eigen::MatrixX2d square = square_ring(0.2);
    editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(square)));
    EditorAccess::commit(*editor, 1);
    ASSERT_EQ(view->airframe.fuselage_stations().size(), stations.size());
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
    expect_kept(view->airframe);

    // One usable section: the editor lays out the default ones, keeping the rest.
    auto lone = make();
    lone->airframe.fuselage_json = with_left_out("[[0.3,[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]]]");
    FuselageEditor* seeded = open_side(*lone);
    EXPECT_GE(seeded->rows.size(), 3u);
    EXPECT_EQ(seeded->rows.size(), lone->airframe.fuselage_stations().size());
    expect_kept(lone->airframe);
}

// A table with one section the body can use (the other rows cross
// themselves or cannot be read): opening the side view lays the default
// sections out around it and keeps it, as it is stored, in its place of a
// default section at the same station (it was replaced by the defaults,
// without a question).
TEST_F(FuselageEditorTest, TheOneUsableSectionIsKeptAmongTheDefaultOnes) {
    const std::string left_out =
        "[0.55,[[0.2,-0.1],[0.2,0.1],[-0.1,-0.05],[-0.1,0.05],[0.2,-0.1]]],"
        "[\"x\",[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]]";
    Eigen::MatrixX2d diamond(5, 2);
    diamond << 0.123456, 0, 0, 0.0654321, -0.123456, 0, 0, -0.0654321, 0.123456, 0;
    // On a default station (the glider's pod ends at 0.6, its fifth station
    // at half of that), and between two of them.
    for (const double t : {0.3, 0.45}) {
        SCOPED_TRACE(t);
        const std::string lone = "[" + format_fixed(t, 2) +
                                 ",[[0.123456,0],[0,0.0654321],[-0.123456,0],[0,-0.0654321],[0.123456,0]]]";
        auto view = make();
        view->airframe.fuselage_json = "[" + lone + "," + left_out + "]";
        FuselageEditor* editor = open_side(*view);
        const std::vector<aircraft::FuselageSection> stations = view->airframe.fuselage_stations();
        ASSERT_GE(stations.size(), 3u);
        ASSERT_EQ(editor->rows.size(), stations.size());
        const auto at_t = std::ranges::count_if(stations, [&](const auto& s) { return std::fabs(s.t - t) < 1e-9; });
        EXPECT_EQ(at_t, 1);
        const auto mine = std::ranges::find_if(stations, [&](const auto& s) { return std::fabs(s.t - t) < 1e-9; });
        ASSERT_NE(mine, stations.end());
        EXPECT_TRUE(mine->outline.isApprox(diamond, 1e-12)) << mine->outline;
        // Stored as it was, digits and all, before the rows the body leaves out.
        const Json rows = parse_json(view->airframe.fuselage_json);
        const Json expected = parse_json("[" + lone + "," + left_out + "]");
        ASSERT_GE(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows[rows.size() - expected.size() + i], expected[i]) << view->airframe.fuselage_json;
        }
        EXPECT_EQ(view->airframe.fuselage_crossing_stations().size(), 1u);
        EXPECT_EQ(view->airframe.fuselage_unreadable_rows().size(), 1u);
        // A refresh lays out nothing more.
        const std::string opened = view->airframe.fuselage_json;
        editor->refresh();
        EXPECT_EQ(view->airframe.fuselage_json, opened);
    }
}

// A stored section table that is no table at all (cut short, a JSON object,
// a number) was laid over with the default sections when the side view
// opened, without a word, and gone at the next save. The opening says it in
// the stores' words, shows the default sections in boxes and keeps the text
// through refreshes and edits of the spine; the first edit of a section
// stores the boxes' table in its place, and says so.
TEST_F(FuselageEditorTest, ATableTextThatIsNoTableIsSaidAndKeptUntilASectionIsEdited) {
    aircraft::AircraftSpec plain = aircraft::glider_airframe();
    const std::vector<aircraft::FuselageSection> defaults = aircraft::seed_fuselage_stations(plain);
    for (const std::string damaged : {"[[0.0, [[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0]]], [1.0, [[0.1",
                                      "{\"sections\": []}", "7"}) {
        SCOPED_TRACE(damaged);
        auto view = make();
        view->airframe.fuselage_json = damaged;
        log.texts.clear();
        FuselageEditor* editor = open_side(*view);
        EXPECT_EQ(view->airframe.fuselage_json, damaged);
        ASSERT_EQ(editor->rows.size(), defaults.size());
        EXPECT_EQ(editor->rows[1].edit->toPlainText().toStdString(), aircraft::format_outline(defaults[1].outline));
        EXPECT_TRUE(shown(editor->rows[1].edit));
        const auto notice = std::ranges::find_if(
            log.texts, [](const QString& text) { return text.contains(QStringLiteral("表として読めません")); });
        ASSERT_NE(notice, log.texts.end());
        EXPECT_TRUE(notice->startsWith(QStringLiteral("機体諸元の fuselage_json の値が使えません"))) << notice->toStdString();
        const std::string english = english_form(notice->toStdString());
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("kept"), std::string::npos) << english;

        editor->refresh();
        EditorAccess::relayout(*editor);
        ASSERT_FALSE(editor->spine_rows.empty());
        editor->spine_rows[0].spin->setValue(editor->spine_rows[0].spin->value() + 0.05);
        EXPECT_FALSE(view->airframe.fuselage_spine_json.empty());
        EXPECT_EQ(view->airframe.fuselage_json, damaged);

        const Eigen::MatrixX2d square = square_ring(0.2);
        editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(square)));
        EditorAccess::commit(*editor, 1);
        const std::vector<aircraft::FuselageSection> stored = view->airframe.fuselage_stations();
        ASSERT_EQ(stored.size(), defaults.size());
        EXPECT_TRUE(stored[1].outline.isApprox(square));
        EXPECT_TRUE(stored[2].outline.isApprox(defaults[2].outline, 1e-12));
        EXPECT_EQ(log.last(), QStringLiteral("読めなかった胴体断面の表を、既定の断面と今回の編集で置き換えました"));
        EXPECT_FALSE(contains_japanese(english_form(log.last().toStdString())));
    }
}

// Rows of a stored table that the body leaves out are said when the side
// view opens, in the stores' words, each by its row (they were said by the
// loading from a store alone).
TEST_F(FuselageEditorTest, RowsTheBodyLeavesOutAreSaidWhenTheEditorOpens) {
    auto view = make();
    aircraft::seed_fuselage_stations(view->airframe);
    Json rows = parse_json(view->airframe.fuselage_json);
    rows.push_back(parse_json("[\"x\",[[0.1,0],[0,0.1],[-0.1,0],[0,-0.1],[0.1,0]]]"));
    rows.push_back(parse_json("{\"t\": 0.5}"));
    view->airframe.fuselage_json = dump_json(rows);
    log.texts.clear();
    open_side(*view);
    const std::vector<std::string> problems = aircraft::fuselage_table_problems(view->airframe);
    ASSERT_EQ(problems.size(), 2u);
    const auto notice = std::ranges::find_if(log.texts, [&](const QString& text) {
        return text.startsWith(QString::fromStdString(problems[0]));
    });
    ASSERT_NE(notice, log.texts.end());
    EXPECT_TRUE(notice->contains(QString::fromStdString(problems[1]))) << notice->toStdString();
    EXPECT_FALSE(contains_japanese(english_form(notice->toStdString()))) << english_form(notice->toStdString());
}

// A ring too thin for the table's five decimals (0.01 mm): read at full
// precision it is a shape, but stored, its halves fall onto one another, the
// outline meets itself and the body leaves the section out (the box took it,
// and the body lost the section without a word). It is refused as a text that
// cannot be read is: the section stays, the box keeps the text to be mended.
TEST_F(FuselageEditorTest, ARingTooThinForTheStoredDigitsIsRefused) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    const std::vector<aircraft::FuselageSection> stations = view->airframe.fuselage_stations();
    ASSERT_GE(stations.size(), 3u);
    // 0.2 m wide and 0.2 mm high, its halves thinning to the ends as
    // (1 - (x/a)^2)^3: the outer fifth of each half is under 0.005 mm.
    const auto section = [](double height) {
        Eigen::MatrixX2d ring(41, 2);
        for (int k = 0; k < 41; ++k) {
            const double angle = 2.0 * std::numbers::pi * (k % 40) / 40.0, s = std::sin(angle);
            ring.row(k) << 0.1 * std::cos(angle), 0.5 * height * std::pow(s, 5) * std::fabs(s);
        }
        return ring;
    };
    Eigen::MatrixX2d sliver = section(0.0002);
    {
        aircraft::AircraftSpec stored;
        stored.set_fuselage_stations({{0.0, sliver}, {1.0, sliver}});
        ASSERT_EQ(stored.fuselage_crossing_stations().size(), 2u);  // lost once stored
    }
    const QString text = QString::fromStdString(aircraft::format_outline(sliver, 7));
    ASSERT_NO_THROW(aircraft::parse_outline(text.toStdString()));  // a shape as typed
    const std::string before = view->airframe.fuselage_json;
    const int serial = testing::Access::panel_serial(*view);
    log.texts.clear();
    editor->rows[2].edit->setPlainText(text);
    EditorAccess::commit(*editor, 2);
    EXPECT_EQ(view->airframe.fuselage_json, before);
    EXPECT_EQ(view->airframe.fuselage_stations().size(), stations.size());
    EXPECT_EQ(testing::Access::panel_serial(*view), serial);
    EXPECT_EQ(editor->rows[2].edit->toPlainText(), text);
    EXPECT_EQ(editor->rows[2].edit->styleSheet(), fuselage_style::BOX_STYLE_BAD());
    ASSERT_FALSE(log.texts.empty());
    const QString t = QString::fromStdString(format_fixed(stations[2].t, 2));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("t = ") + t + QStringLiteral(" の断面: ")))
        << log.last().toStdString();
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" → 前の断面のままにしました")));
    const std::string english = english_form(log.last().toStdString());
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_EQ(english.find("Details"), std::string::npos) << english;

    // 4 mm high, it keeps its height when stored.
    sliver = section(0.004);
    editor->rows[2].edit->setPlainText(QString::fromStdString(aircraft::format_outline(sliver, 7)));
    EditorAccess::commit(*editor, 2);
    ASSERT_EQ(view->airframe.fuselage_stations().size(), stations.size());
    const Eigen::MatrixX2d stored = view->airframe.fuselage_stations()[2].outline;
    EXPECT_NEAR(stored.col(1).maxCoeff() - stored.col(1).minCoeff(), 0.004, 0.00001);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);
}

// A desktop that writes a decimal comma: the height boxes show one, while the
// section boxes keep the point and the comma between x and y. A section typed
// with decimal commas is refused, naming its line and asking for the point
// (it was taken as x 1, y 2 ... or refused as a flattened shape).
TEST_F(FuselageEditorTest, ASectionTypedWithDecimalCommasAsksForThePoint) {
    struct DefaultLocale {
        QLocale previous;
        ~DefaultLocale() { QLocale::setDefault(previous); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    ASSERT_GE(editor->rows.size(), 3u);
    ASSERT_FALSE(editor->spine_rows.empty());
    const QString height = editor->spine_rows[0].spin->text();
    EXPECT_TRUE(height.contains(QLatin1Char(','))) << height.toStdString();
    EXPECT_TRUE(editor->rows[2].edit->toPlainText().contains(QLatin1Char('.')));

    const std::string before = view->airframe.fuselage_json;
    const int serial = testing::Access::panel_serial(*view);
    const QString typed[] = {
        QStringLiteral("1,2, 0,5\n-1,3, 0,5\n-2,4, -0,5\n1,1, -0,5\n1,2, 0,5"),  // was stored as (1, 2) (-1, 3) (-2, 4) (1, 1)
        QStringLiteral("0,2, 0,2\n-0,2, 0,2\n-0,2, -0,2\n0,2, -0,2\n0,2, 0,2"),  // was "no extent"
    };
    for (const QString& text : typed) {
        log.texts.clear();
        editor->rows[2].edit->setPlainText(text);
        EditorAccess::commit(*editor, 2);
        ASSERT_FALSE(log.texts.empty()) << text.toStdString();
        EXPECT_TRUE(log.last().contains(QStringLiteral(" 行目「") + text.section(QLatin1Char('\n'), 0, 0) +
                                        QStringLiteral("」: 小数点は「.」で書いてください")))
            << log.last().toStdString();
        EXPECT_TRUE(log.last().endsWith(QStringLiteral(" → 前の断面のままにしました")));
        EXPECT_EQ(view->airframe.fuselage_json, before);
        EXPECT_EQ(editor->rows[2].edit->toPlainText(), text);
        const std::string english = english_form(log.last().toStdString());
        EXPECT_NE(english.find("write the decimal point as \".\""), std::string::npos) << english;
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
    EXPECT_EQ(testing::Access::panel_serial(*view), serial);

    // The same ring with points is stored.
    editor->rows[2].edit->setPlainText(QStringLiteral("1.2, 0.5\n-1.3, 0.5\n-2.4, -0.5\n1.1, -0.5\n1.2, 0.5"));
    EditorAccess::commit(*editor, 2);
    EXPECT_NEAR(view->airframe.fuselage_stations()[2].outline(2, 0), -2.4, 1e-12);
}

TEST_F(FuselageEditorTest, ARefreshShowsTheNewRingInAFocusedBoxNothingWasTypedIn) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    ASSERT_GE(editor->rows.size(), 3u);
    CoordinateEdit* box = focused_ring_box(*view, *editor);

    // The ring changes elsewhere while the box holds the focus untouched.
    auto stations = view->airframe.fuselage_stations();
    const Eigen::MatrixX2d square = square_ring(0.23);
    stations[1].outline = square;
    view->airframe.set_fuselage_stations(stations);
    editor->refresh();
    const QString shown = QString::fromStdString(aircraft::format_outline(view->airframe.fuselage_stations()[1].outline));
    EXPECT_EQ(box->toPlainText().toStdString(), shown.toStdString());

    // A text being typed stays through a refresh, and leaving the box stores it.
    Eigen::MatrixX2d typed = square * 0.5;
    const QString text = QString::fromStdString(aircraft::format_outline(typed));
    box->setPlainText(text);
    editor->refresh();
    EXPECT_EQ(box->toPlainText().toStdString(), text.toStdString());
    editor->rows[2].edit->show();
    editor->rows[2].edit->setFocus();
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(typed));
}

// A ring typed in a box and not yet committed, when a dialog opened from a
// tool button or a shortcut (which leave the focus in the box) changes the
// airframe: the refresh after it keeps the text, and it is stored later.
TEST_F(FuselageEditorTest, ATextBeingTypedSurvivesTheSpecificationDialog) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    ASSERT_GE(editor->rows.size(), 3u);
    CoordinateEdit* box = focused_ring_box(*view, *editor);
    const Eigen::MatrixX2d square = square_ring(0.22);
    const QString text = QString::fromStdString(aircraft::format_outline(square));
    box->setPlainText(text);

    const double fin = view->airframe.fin_height_m;
    bool accepted = false;
    QTimer::singleShot(0, view.get(), [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<AircraftDialog*>(window);
            if (!dialog || !dialog->isVisible()) continue;
            dialog->fin_h->setValue(dialog->fin_h->value() + 0.1);
            dialog->accept();
            accepted = true;
        }
    });
    view->edit_airframe();
    ASSERT_TRUE(accepted);
    EXPECT_GT(view->airframe.fin_height_m, fin + 0.05);
    EXPECT_EQ(box->toPlainText().toStdString(), text.toStdString());
    view->commit_pending_edits();
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
}

// A box still being edited when the editor goes away (its focus went to a
// menu or another window, which does not commit it) keeps what was typed:
// leaving the side view stores the ring, and coming back shows it.
TEST_F(FuselageEditorTest, LeavingTheSideViewKeepsATextNotYetCommitted) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    ASSERT_GE(editor->rows.size(), 3u);
    const Eigen::MatrixX2d square = square_ring(0.21);
    const QString text = QString::fromStdString(aircraft::format_outline(square));
    editor->rows[1].edit->setPlainText(text);
    ASSERT_TRUE(view->apply_planform_mode(true, DrawingView::Plan, false));
    EXPECT_TRUE(editor->isHidden());
    EXPECT_TRUE(view->airframe.fuselage_stations()[1].outline.isApprox(square));
    open_side(*view);
    EXPECT_EQ(editor->rows[1].edit->toPlainText(), text);

    // A text that reads as no ring is reported and changes nothing.
    const std::string before = view->airframe.fuselage_json;
    log.texts.clear();
    editor->rows[2].edit->setPlainText(QStringLiteral("0, 0\n1, 0"));
    view->close_editors();
    EXPECT_EQ(view->airframe.fuselage_json, before);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" → 前の断面のままにしました")));
}

TEST_F(FuselageEditorTest, PopupOrWindowFocusLossDoesNotCommit) {
    QWidget window;
    auto* edit = new CoordinateEdit(&window);
    QSignalSpy committed(edit, &CoordinateEdit::committed);
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(edit, &out);
    }
    EXPECT_EQ(committed.count(), 0);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(FuselageEditorTest, ASpineEditChangesOnlyThatHeightAndRowsFollowTheCurvePoints) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    const auto points = view->airframe.fuselage_spine_stations();
    ASSERT_EQ(editor->spine_rows.size(), points.size());
    EXPECT_EQ(editor->spine_rows[1].label->text(),
              QStringLiteral("t=") + QString::fromStdString(format_fixed(points[1].t, 2)));
    editor->spine_rows[1].spin->setValue(0.3);
    const auto changed = view->airframe.fuselage_spine_stations();
    ASSERT_EQ(changed.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(changed[k].t, points[k].t, 1e-4);
        EXPECT_NEAR(changed[k].vertical, k == 1 ? 0.3 : points[k].vertical, 1e-5);
    }
    EXPECT_TRUE(EditorAccess::rebuild_timer(*editor)->isActive());

    // Fewer curve points than before: fewer rows, each labelled with its own t.
    view->airframe.set_fuselage_spine_stations({{0.0, 0.0, 0.05}, {0.7, 0.0, 0.1}});
    editor->refresh();
    ASSERT_EQ(editor->spine_rows.size(), 2u);
    EXPECT_EQ(editor->spine_rows[1].label->text(), QStringLiteral("t=0.70"));
    EXPECT_NEAR(editor->spine_rows[1].spin->value(), 0.1, 1e-9);
}

// A height box that still shows the stored height (rounded to its three
// decimals) carries no edit: Return in it, or a text it refuses, leaves the
// point where it is.
TEST_F(FuselageEditorTest, ASpineBoxThatOnlyShowsItsHeightMovesNothing) {
    auto view = make();
    auto points = view->airframe.fuselage_spine_stations();
    ASSERT_GE(points.size(), 2u);
    points[1].vertical = 0.00685;
    view->airframe.set_fuselage_spine_stations(points);
    FuselageEditor* editor = open_side(*view);
    QDoubleSpinBox* spin = editor->spine_rows[1].spin;
    spin->show();
    spin->setFocus();
    auto* line = spin->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    for (const char* typed : {"", "-", "nan", "9"}) {
        SCOPED_TRACE(typed);
        line->selectAll();
        QTest::keyClicks(line, QString::fromLatin1(typed));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_NEAR(view->airframe.fuselage_spine_stations()[1].vertical, 0.00685, 1e-9);
    }
}

// ------------------------------------------------------------- painting

TEST_F(FuselageEditorTest, PaintingDrawsLinesSpineMarkSectionsAndShadowedTexts) {
    auto view = make();
    FuselageEditor* editor = open_side(*view);
    editor->hide_button->setChecked(true);  // no widgets over the drawing
    editor->resize(400, 300);
    auto render = [&] {
        QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        editor->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    // Nothing without rings, lines or shapes, whatever else is there.
    EditorAccess::spine_points(*editor) = {{300, 50}, {300, 150}};
    EditorAccess::wing_reference(*editor) = QPointF(200, 200);
    EditorAccess::texts(*editor) = {{QPoint(20, 280), QStringLiteral("幅")}};
    const QImage empty = render();
    EXPECT_EQ(empty.pixelColor(300, 100).alpha(), 0);
    EXPECT_EQ(empty.pixelColor(200, 200).alpha(), 0);

    EditorAccess::lines(*editor) = {{QPointF(20, 100), QPointF(120, 100), SideLine::Leader}};
    QPolygonF square;
    square << QPointF(100, 80) << QPointF(140, 80) << QPointF(140, 120) << QPointF(100, 120) << QPointF(100, 80);
    EditorAccess::shapes(*editor) = {square};
    EditorAccess::texts(*editor) = {{QPoint(20, 280), QStringLiteral("WWWW")}};
    const QImage image = render();
    auto rgb = [&](int x, int y) { return image.pixelColor(x, y); };
    EXPECT_GT(rgb(50, 100).red(), 180);  // the leader
    EXPECT_LT(rgb(50, 100).green(), 80);
    EXPECT_GT(rgb(115, 100).green(), 180);  // covered by the white section fill
    EXPECT_GT(rgb(300, 100).red(), 150);    // the spine curve (a vertical line here)
    EXPECT_LT(rgb(300, 100).green(), 80);
    EXPECT_GT(rgb(300, 50).green(), 200);   // a white dot ...
    EXPECT_LT(rgb(305, 50).green(), 120);   // ... with a red rim
    const QColor plus = rgb(210, 200);      // orange plus, 24 x 16
    EXPECT_GT(plus.red(), 200);
    EXPECT_GT(plus.green(), 90);
    EXPECT_LT(plus.blue(), 60);
    EXPECT_GT(rgb(200, 207).red(), 200);
    EXPECT_EQ(rgb(215, 200).alpha(), 0);
    EXPECT_EQ(rgb(200, 211).alpha(), 0);
    // The text: white over a dark shadow one pixel right and down.
    int white = 0, dark = 0;
    for (int y = 265; y < 285; ++y) {
        for (int x = 18; x < 80; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 230 && c.blue() > 230) ++white;
            if (c.alpha() > 120 && c.red() < 60 && c.blue() < 90) ++dark;
        }
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(dark, 10);
}


TEST_F(FuselageEditorTest, ProjectionFollowsTheShiftWhileActiveOnly) {
    auto view = make();
    const Eigen::Vector3d point(0.3, 0.2, -1.0);
    const QPoint before = *overlay::OverlayProjector(overlay_camera(*view))(point);
    FuselageEditor* editor = open_side(*view);
    overlay::OverlayCamera shifted = overlay_camera(*view);
    EXPECT_NEAR(shifted.pan_x, 0.42 * view->model_radius, 1e-12);
    const QPoint active = *overlay::OverlayProjector(shifted)(point);
    EXPECT_GT(active.x(), before.x());
    EXPECT_EQ(active.y(), before.y());
    editor->set_active(true);  // twice: shifted once
    EXPECT_EQ(*overlay::OverlayProjector(overlay_camera(*view))(point), active);
    editor->set_active(false);
    EXPECT_EQ(*overlay::OverlayProjector(overlay_camera(*view))(point), before);
}

}  // namespace
}  // namespace halvane
