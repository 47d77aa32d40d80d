// The pilot-position dialog: the canvas's extent, side outline, mapping and
// drawing, dragging with its limits, the fields kept in step with the
// drawing, the standard position of each kind, and moving the view's pilot.
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/pilot_position_dialog.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/aircraft_view_access.h"
#include "support/ui/pilot_position_canvas_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using TreeAccess = AircraftTreeTestAccess;
using testing::type_over;

MeshVertices rows(std::initializer_list<std::array<double, 3>> points) {
    MeshVertices v(static_cast<Eigen::Index>(points.size()), 3);
    Eigen::Index i = 0;
    for (const auto& p : points) v.row(i++) << p[0], p[1], p[2];
    return v;
}

// A box-shaped fuselage from z = -2 to 3 (y from -0.4 to 0.5) and a pilot
// cloud around z = 0.
struct Shapes {
    MeshVertices fuselage = rows({{0, 0, -2}, {0.3, 0.5, 0}, {-0.3, -0.4, 0}, {0, 0.2, 3}, {0, -0.1, 3}});
    MeshVertices pilot = rows({{0, 0.1, -0.5}, {0, 0.3, 0.5}, {0.1, 0.2, 0.0}});
};

class PilotDialogTest : public ::testing::Test {
protected:
    Shapes shapes;
    std::vector<std::pair<double, double>> reported;

    std::unique_ptr<PilotPositionCanvas> canvas(double z = 0.5, double y = 0.0) {
        auto out = std::make_unique<PilotPositionCanvas>(shapes.fuselage, shapes.pilot, z, y,
                                                         [this](double cz, double cy) { reported.emplace_back(cz, cy); });
        out->resize(700, 380);
        return out;
    }
};

TEST_F(PilotDialogTest, ExtentOutlineAndMapping) {
    auto c = canvas();
    EXPECT_EQ(c->minimumSize(), QSize(680, 330));
    EXPECT_EQ(c->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_DOUBLE_EQ(c->z_min, -2.0 - 1.05);
    EXPECT_DOUBLE_EQ(c->z_max, 3.0 + 1.05);
    EXPECT_DOUBLE_EQ(c->y_min, -0.4 - 0.67);
    EXPECT_DOUBLE_EQ(c->y_max, 0.5 + 0.67);

    using Outline = std::vector<std::pair<double, double>>;
    EXPECT_EXACT(PilotPositionCanvasTestAccess::side_outline(shapes.fuselage),
              (Outline{{-2, 0}, {0, 0.5}, {3, 0.2}, {3, -0.1}, {0, -0.4}, {-2, 0}}));
    // Z is grouped to the micrometre.
    EXPECT_EXACT(PilotPositionCanvasTestAccess::side_outline(rows({{0, 1, 1.0000004}, {0, 2, 1.0}})),
              (Outline{{1.0, 2.0}, {1.0, 1.0}}));

    // One scale for both axes, the drawing centred in the plot area.
    const auto to_point = PilotPositionCanvasTestAccess::mapping(*c);
    const double area_w = 700 - 82.0, area_h = 380 - 76.0;
    const double expected = std::min(area_w / (c->z_max - c->z_min), area_h / (c->y_max - c->y_min));
    EXPECT_DOUBLE_EQ(c->scale, expected);
    const QPointF lo = to_point(c->z_min, c->y_min), hi = to_point(c->z_max, c->y_max);
    EXPECT_NEAR((lo.x() + hi.x()) / 2.0, 58.0 + area_w / 2.0, 1e-9);
    EXPECT_NEAR((lo.y() + hi.y()) / 2.0, 28.0 + area_h / 2.0, 1e-9);
    EXPECT_LT(hi.y(), lo.y());  // up is up
}

TEST_F(PilotDialogTest, DrawingShowsThePilotCentreCross) {
    auto c = canvas(0.5, 0.0);
    c->set_offsets(1.0, 0.2);  // drawn 0.5 m further aft and 0.2 m higher than built
    EXPECT_TRUE(reported.empty());
    const QImage image = c->grab().toImage();
    const auto to_point = PilotPositionCanvasTestAccess::mapping(*c);
    const QPointF centre = to_point(shapes.pilot.col(2).mean() + 0.5, shapes.pilot.col(1).mean() + 0.2);
    // The reddest pixel just right of the centre, on the cross's arm.
    QColor at_cross(Qt::white);
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = image.pixelColor((centre + QPointF(5, dy)).toPoint());
        if (c.red() - c.green() > at_cross.red() - at_cross.green()) at_cross = c;
    }
    EXPECT_GT(at_cross.red(), 150);
    EXPECT_LT(at_cross.green(), 120);
    EXPECT_EQ(image.pixelColor(3, 3), QColor(QStringLiteral("#f8fafc")));
}

TEST_F(PilotDialogTest, DragMovesWithTheMouseAndStopsAtTheLimits) {
    auto c = canvas(0.5, 0.0);
    c->show();
    PilotPositionCanvasTestAccess::mapping(*c);
    const double scale = c->scale;
    QTest::mousePress(c.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(c->dragging);
    EXPECT_EQ(c->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(c.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(reported.empty());  // a click moves nothing
    EXPECT_EQ(c->cursor().shape(), Qt::OpenHandCursor);

    QTest::mousePress(c.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), c->mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.get(), &move);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported[0].first, 0.5 + 30.0 / scale, 1e-12);
    EXPECT_NEAR(reported[0].second, 10.0 / scale, 1e-12);  // moving up raises the pilot
    EXPECT_EXACT(c->z_offset, reported[0].first);

    // Far past the aft limit, then back: the stored value is the clamped one.
    QMouseEvent far(QEvent::MouseMove, QPointF(130 + 50 * scale, 90), c->mapToGlobal(QPointF(0, 0)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.get(), &far);
    EXPECT_EXACT(c->z_offset, 5.0);
    QMouseEvent back(QEvent::MouseMove, QPointF(130 + 50 * scale - 10, 90), c->mapToGlobal(QPointF(0, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.get(), &back);
    EXPECT_NEAR(c->z_offset, 5.0 - 10.0 / scale, 1e-12);
    QTest::mouseRelease(c.get(), Qt::LeftButton);
    EXPECT_FALSE(c->dragging);
}

TEST_F(PilotDialogTest, FieldsAndDrawingStayInStep) {
    PilotPositionDialog dialog(shapes.fuselage, shapes.pilot, 0.0, 0.0, aircraft::AircraftKind::Hpa);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("パイロット位置 — 2次元平面移動"));
    EXPECT_EXACT(dialog.z_spin->minimum(), -3.0);
    EXPECT_EXACT(dialog.z_spin->maximum(), 5.0);
    EXPECT_EXACT(dialog.y_spin->minimum(), -2.0);
    EXPECT_EQ(dialog.y_spin->decimals(), 3);
    EXPECT_EQ(dialog.z_spin->suffix(), QStringLiteral(" m"));

    // A drag step sets the fields without their notifications looping back.
    dialog.canvas->changed(0.12345, -0.2);
    EXPECT_EXACT(dialog.values(), (std::pair{0.123, -0.2}));
    dialog.z_spin->setValue(1.25);  // a typed value moves the drawing
    EXPECT_EXACT(dialog.canvas->z_offset, 1.25);
    EXPECT_EXACT(dialog.canvas->y_offset, -0.2);

    // The standard position of the human-powered view is 0 m aft.
    auto* standard = dialog.findChild<QPushButton*>();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->text(), QStringLiteral("標準位置"));
    standard->click();
    EXPECT_EXACT(dialog.values(), (std::pair{0.0, 0.0}));
    EXPECT_EXACT(dialog.canvas->z_offset, 0.0);

    PilotPositionDialog glider(shapes.fuselage, shapes.pilot, 2.0, 0.3, aircraft::AircraftKind::Glider);
    glider.findChild<QPushButton*>()->click();
    EXPECT_EXACT(glider.values(), (std::pair{0.5, 0.0}));
    EXPECT_EXACT(standard_pilot_offsets(aircraft::AircraftKind::Glider), (std::pair{0.5, 0.0}));
    EXPECT_EXACT(standard_pilot_offsets(aircraft::AircraftKind::Hpa), (std::pair{0.0, 0.0}));
}

// The fields move only the drawing as they are typed, so they follow each
// key; what is typed or pasted in the locale's decimal sign is the offset the
// dialog gives, and the drawing shows it.
TEST_F(PilotDialogTest, TypedOrPastedOffsetsInEachLocaleReachTheDrawing) {
    struct Case {
        const char* locale;
        bool z_box;
        const char* text;
        bool pasted;
        double value;
    };
    const Case cases[] = {
        {"de_DE", true, "1,5", false, 1.5},     {"en_US", true, "1.5", false, 1.5}, {"C", false, "-0.25", false, -0.25},
        {"de_DE", false, "-0,25", true, -0.25}, {"en_US", true, "4.125", true, 4.125},
    };
    const QLocale kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.text << (c.pasted ? " pasted" : ""));
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        PilotPositionDialog dialog(shapes.fuselage, shapes.pilot, 0.25, 0.1, aircraft::AircraftKind::Glider);
        dialog.show();
        QDoubleSpinBox* box = c.z_box ? dialog.z_spin : dialog.y_spin;
        box->selectAll();
        if (c.pasted) {
            box->findChild<QLineEdit*>()->insert(QString::fromLatin1(c.text));
        } else {
            QTest::keyClicks(box, QString::fromLatin1(c.text));
        }
        QTest::keyClick(box, Qt::Key_Tab);
        const std::pair<double, double> wanted = c.z_box ? std::pair{c.value, 0.1} : std::pair{0.25, c.value};
        EXPECT_NEAR(dialog.values().first, wanted.first, 1e-12);
        EXPECT_NEAR(dialog.values().second, wanted.second, 1e-12);
        EXPECT_NEAR(dialog.canvas->z_offset, wanted.first, 1e-12);
        EXPECT_NEAR(dialog.canvas->y_offset, wanted.second, 1e-12);
    }
    QLocale::setDefault(kept);
}

// A pilot moved by a drag, a typed field or the standard button is dropped
// by Cancel or Escape only after the user agrees; a dialog left where it
// opened (or moved back there) closes without a question.
TEST_F(PilotDialogTest, ClosingAMovedPilotAsksFirst) {
    const std::vector<std::pair<const char*, std::function<void(PilotPositionDialog&)>>> moves = {
        {"drag", [](PilotPositionDialog& d) { d.canvas->changed(0.8, 0.1); }},
        {"field", [](PilotPositionDialog& d) { d.y_spin->setValue(-0.3); }},
        {"standard", [](PilotPositionDialog& d) { d.findChild<QPushButton*>()->click(); }},
    };
    const QString question = QStringLiteral("変更の確認|変更した値は反映されません。変更を破棄して閉じますか?");
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        testing::ScriptedPrompts prompts;
        PilotPositionDialog dialog(shapes.fuselage, shapes.pilot, 0.25, 0.0, aircraft::AircraftKind::Glider, nullptr,
                                   &prompts);
        dialog.show();
        move(dialog);
        prompts.answers = {QMessageBox::No};
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(prompts.shown, QStringList{question});
        prompts.answers = {QMessageBox::Yes};
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    testing::ScriptedPrompts prompts;
    PilotPositionDialog dialog(shapes.fuselage, shapes.pilot, 0.25, 0.0, aircraft::AircraftKind::Glider, nullptr,
                               &prompts);
    dialog.show();
    dialog.z_spin->setValue(1.0);
    dialog.z_spin->setValue(0.25);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// OK on an offset typed and not entered: an emptied offset closed the dialog
// on the offset shown before. It is told and the dialog stays open; the
// offset typed, not entered, is the one the dialog closes with.
TEST_F(PilotDialogTest, OkOnAnOffsetItsBoxCannotReadTellsIt) {
    testing::ScriptedPrompts prompts;
    PilotPositionDialog dialog(shapes.fuselage, shapes.pilot, 0.25, 0.0, aircraft::AircraftKind::Glider, nullptr,
                               &prompts);
    dialog.show();
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    type_over(dialog.z_spin, QString());
    ok->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.z_spin, QStringLiteral("0.5"));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(dialog.values().first, 0.5, 1e-12);
    EXPECT_EQ(prompts.shown.size(), 1);
}

// Through the model tree: an accepted dialog moves the pilot figure of the view.
TEST(PilotPositionEdit, AcceptedDialogMovesTheViewsPilot) {
    testing::use_temp_tree_icon_dir();
    std::unique_ptr<AircraftGLWidget> view(
        PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Glider, static_cast<QWidget*>(nullptr)));
    testing::StatusLog log;
    log.attach(*view);
    auto* tree = dynamic_cast<AircraftTreeWidget*>(view->model_tree);
    ASSERT_NE(tree, nullptr);
    const double before = view->parts.at("pilot_body").vertices.col(2).mean();

    testing::when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<PilotPositionDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EXACT(dialog->values(), (std::pair{0.5, 0.0}));
        dialog->z_spin->setValue(1.2);
        dialog->y_spin->setValue(-0.05);
        dialog->accept();
    });
    TreeAccess::edit_pilot_position(*tree);
    EXPECT_EXACT(view->pilot_offset_z_m, 1.2);
    EXPECT_EXACT(view->pilot_offset_y_m, -0.05);
    EXPECT_NEAR(view->parts.at("pilot_body").vertices.col(2).mean() - before, 0.7, 1e-9);
    EXPECT_EQ(log.last(), QStringLiteral("パイロット位置を後方 +1.200 m / 上下 -0.050 m にしました"));

    testing::when_modal_opens([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    TreeAccess::edit_pilot_position(*tree);
    EXPECT_EXACT(view->pilot_offset_z_m, 1.2);
    EXPECT_EQ(log.texts.size(), 1u);
}

}  // namespace
}  // namespace halvane
