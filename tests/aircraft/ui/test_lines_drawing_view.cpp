// The lines-drawing figure: construction and input, the mouse and wheel on
// its 3-D view, and what a drawing pass puts into an image.
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/surface_fairing.h"
#include "aircraft/ui/lines_drawing_view.h"
#include "common/ui/language_manager.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"

namespace halvane::fairing {
namespace {

std::vector<Section> body(int count) {
    std::vector<Section> out;
    for (int i = 0; i < count; ++i) {
        const double s = 0.2 + std::sin(M_PI * i / (count - 1));
        out.emplace_back(2.0 * i / (count - 1), section_points(0.3 * s, 0.4 * s, 2, 0.5, 0.2 * s, 2, 0.5, 0.1));
    }
    return out;
}

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void wheel(QWidget* w, int dy, int dx = 0) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

QImage rendered(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

TEST(LinesDrawingView, ConstructionAndInput) {
    LinesDrawingView view;
    EXPECT_EQ(view.title, QStringLiteral("立体表面の作図 — (a) 正面図 (b) 側面図 (c) 平面図"));
    EXPECT_EQ(LinesDrawingView(nullptr, QStringLiteral("図")).title, QStringLiteral("図"));
    EXPECT_EQ(view.minimumHeight(), 420);
    EXPECT_TRUE(view.hasMouseTracking());
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    view.orbit_yaw = 40.0;
    view.smooth_sections = body(3);
    view.set_sections(body(4), -1.0);
    EXPECT_EQ(view.sections.size(), 4u);
    EXPECT_TRUE(view.smooth_sections.empty());
    EXPECT_TRUE(view.marks.empty());
    EXPECT_EXACT(view.length, 1e-06);
    EXPECT_EXACT(view.orbit_yaw, 40.0);
}

TEST(LinesDrawingView, MouseOrbitsPansAndZooms) {
    LinesDrawingView view;
    auto drag = [&](Qt::MouseButton button, QPointF from, QPointF to) {
        mouse(&view, QEvent::MouseButtonPress, from, button, button);
        mouse(&view, QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(&view, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    };
    struct Case {
        QPointF move;
        double yaw, pitch;
    };
    for (const Case& c : {Case{{10, 0}, 37.7, 18.5}, Case{{200, 0}, 65.0, 18.5}, Case{{-100, 0}, 2.5, 18.5},
                          Case{{-110, 0}, 0.0, 18.5}, Case{{0, -100}, 34.5, -13.5}, Case{{0, -150}, 34.5, -25.0},
                          Case{{0, 100}, 34.5, 42.0}}) {
        view.reset_3d_view();
        drag(Qt::LeftButton, {300, 300}, QPointF(300, 300) + c.move);
        EXPECT_NEAR(view.orbit_yaw, c.yaw, 1e-12) << c.move.x() << "," << c.move.y();
        EXPECT_NEAR(view.orbit_pitch, c.pitch, 1e-12) << c.move.x() << "," << c.move.y();
    }
    // A move without a press changes nothing.
    view.reset_3d_view();
    mouse(&view, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::NoButton);
    mouse(&view, QEvent::MouseMove, {90, 50}, Qt::NoButton, Qt::NoButton);
    EXPECT_EXACT(view.orbit_yaw, LinesDrawingView::DEFAULT_ORBIT_YAW);

    // Pan at a canvas scale of 2 (drawing area 1600 x 800 pixels).
    view.set_sections(body(5), 2.0);
    view.resize(1620, 856);
    (void)rendered(view);
    ASSERT_DOUBLE_EQ(view.canvas_scale(), 2.0);
    drag(Qt::RightButton, {100, 100}, {110, 96});
    EXPECT_EQ(view.view_pan, QPointF(5.0, -2.0));
    drag(Qt::MiddleButton, {100, 100}, {110, 96});
    EXPECT_EQ(view.view_pan, QPointF(10.0, -4.0));
    // A right press, then a left press: the move orbits.
    view.reset_3d_view();
    mouse(&view, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    mouse(&view, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    mouse(&view, QEvent::MouseMove, {20, 10}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_NEAR(view.orbit_yaw, 37.7, 1e-12);
    EXPECT_EQ(view.view_pan, QPointF(0, 0));
    mouse(&view, QEvent::MouseButtonRelease, {20, 10}, Qt::RightButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseMove, {40, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.orbit_yaw, 37.7, 1e-12);   // the release of either button ends the drag

    wheel(&view, 120);
    EXPECT_NEAR(view.view_zoom, 1.15, 1e-12);
    for (int k = 0; k < 9; ++k) wheel(&view, 120);
    EXPECT_EXACT(view.view_zoom, 4.0);
    view.view_zoom = 1.0;
    for (int k = 0; k < 8; ++k) wheel(&view, -120);
    EXPECT_EXACT(view.view_zoom, 0.35);
    wheel(&view, 0, 120);
    EXPECT_EXACT(view.view_zoom, 0.35);

    // A left double click resets in place; a move after it changes nothing.
    view.orbit_pitch = 30;
    view.view_pan = QPointF(3, 3);
    mouse(&view, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    mouse(&view, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EXACT(view.orbit_yaw, 34.5);
    EXPECT_EXACT(view.orbit_pitch, 18.5);
    EXPECT_EXACT(view.view_zoom, 1.0);
    EXPECT_EQ(view.view_pan, QPointF(0, 0));
    // A right double click starts a pan drag like a press.
    mouse(&view, QEvent::MouseButtonDblClick, {10, 10}, Qt::RightButton, Qt::RightButton);
    mouse(&view, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(view.view_pan, QPointF(10, 0));
}

TEST(LinesDrawingView, DrawingPassInTheImage) {
    LinesDrawingView view;
    view.resize(820, 456);   // drawing area 800 x 400: one pixel per canvas unit
    // No data: the message on the paper, no white canvas.
    QImage empty = rendered(view);
    EXPECT_EQ(QColor(empty.pixel(30, 300)), PAPER);
    view.set_sections(body(7), 2.0);
    view.orbit_yaw = 0.0;
    view.orbit_pitch = 0.0;
    const QImage image = rendered(view);
    EXPECT_DOUBLE_EQ(view.canvas_scale(), 1.0);
    const QPointF canvas(10, 30);
    EXPECT_EQ(QColor(image.pixel(30, 300)), QColor(Qt::white));   // the canvas
    auto dark = [&](Point2 canvas_point) {
        int best = 999;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c(image.pixel(int(canvas.x() + canvas_point.x) + dx, int(canvas.y() + canvas_point.y) + dy));
                best = std::min(best, c.red() + c.green() + c.blue());
            }
        return best;
    };
    // The side view's upper outline at mid-length, and the middle ring in the
    // 3-D view: at yaw = pitch = 0 its +y half is drawn solid over the
    // dashed -y half, a vertical line at the middle of the solid.
    const auto sections = body(7);
    const LinesFrame f(sections, 2.0, OrbitView{0, 0, 1, {}});
    const double top = sections[3].second(40, 1);
    EXPECT_LT(dark(f.point(LinesFrame::SIDE, 1.0, 0, top)), 450);
    for (double z : {0.0, 0.2, 0.4}) {
        const Point2 p = f.solid(1.0, 0.0, z);
        EXPECT_LT(dark(p), 450) << z;
    }
    // Beside the ring, nothing.
    EXPECT_GT(dark(Point2{f.solid(1.0, 0, 0.2).x + 12, f.solid(1.0, 0, 0.2).y}), 700);
}

TEST(LinesDrawingView, FrontHalfSolidBackHalfDashed) {
    // Bodies lying wholly on the +y or the -y side: at yaw = pitch = 0 the
    // middle ring is a vertical line in the 3-D view, solid ink for +y,
    // dashed grey for -y.
    for (double side : {1.0, -1.0}) {
        std::vector<Section> shifted = body(7);
        for (auto& [x, r] : shifted) r.col(0) = r.col(0).array() + side * r.col(0).cwiseAbs().maxCoeff();
        LinesDrawingView view;
        view.resize(820, 456);
        view.set_sections(shifted, 2.0);
        view.orbit_yaw = 0.0;
        view.orbit_pitch = 0.0;
        const QImage image = rendered(view);
        const LinesFrame f(shifted, 2.0, OrbitView{0, 0, 1, {}});
        const Point2 top = f.solid(1.0, 0, shifted[3].second.col(1).maxCoeff());
        const Point2 keel = f.solid(1.0, 0, shifted[3].second.col(1).minCoeff());
        int ink = 0, grey = 0, blank = 0;
        for (int y = int(top.y) + 33; y <= int(keel.y) + 27; ++y) {
            const QColor c(image.pixel(int(10 + top.x), y));
            const int sum = c.red() + c.green() + c.blue();
            if (sum < 300) ++ink;
            else if (std::abs(c.red() - 0x9d) < 40 && std::abs(c.blue() - 0xa8) < 40) ++grey;
            else if (sum > 700) ++blank;
        }
        if (side > 0) {
            EXPECT_GT(ink, 30);
            EXPECT_EQ(blank, 0);
        } else {
            EXPECT_EQ(ink, 0);
            EXPECT_GT(grey, 10);
            EXPECT_GT(blank, 5);   // the gaps of the dashes
        }
    }
}

// The hint under the 3-D view is longer than the room right of its anchor
// in either language: it runs over more lines rather than past the white
// sheet and the figure's edge, at the fairing window's least size on a
// laptop screen, at one pixel per unit and on a large screen.
TEST(LinesDrawingView, TheHintStaysOnTheSheetInEitherLanguage) {
    const halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const QSize size : {QSize(893, 420), QSize(820, 456), QSize(1400, 760)}) {
            LinesDrawingView view;
            view.resize(size);
            view.set_sections(body(7), 2.0);
            const std::vector<halvane::testing::PaintedText> texts = halvane::testing::painted_texts(&view);
            const QString where = QStringLiteral("%1 %2x%3").arg(code).arg(size.width()).arg(size.height());
            EXPECT_TRUE(halvane::testing::painted_text_faults(texts, size).isEmpty())
                << (where + ": " + halvane::testing::painted_text_faults(texts, size).join("; ")).toStdString();
            // The sheet: 800 x 400 units, centred in the drawing area below
            // the title.
            const double scale = view.canvas_scale();
            const double left = 10.0 + 0.5 * (size.width() - 20) - 400.0 * scale;
            const double top = 30.0 + 0.5 * (size.height() - 56) - 200.0 * scale;
            bool hint = false;
            for (const auto& text : texts) {
                if (text.ink.bottom() < top) continue;  // the title
                EXPECT_GE(text.ink.left(), left - 0.5) << (where + ": " + text.text).toStdString();
                EXPECT_LE(text.ink.right(), left + 800.0 * scale + 0.5) << (where + ": " + text.text).toStdString();
                hint = hint || text.ink.left() > left + 400.0 * scale;
            }
            EXPECT_TRUE(hint) << where.toStdString();
        }
    }
}

}  // namespace
}  // namespace halvane::fairing
