// The drawing sheet of the fairing window (paper, frame, cosmetic pens, the
// wheel handed to the page that can scroll) and the curve-family figure
// drawn into an image.
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

#include "aircraft/ui/curve_family_view.h"
#include "aircraft/ui/fairing_panel.h"

namespace halvane::fairing {
namespace {

QImage rendered(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

// The pixel near `at` (within 2 pixels) that scores best.
QColor best_near(const QImage& image, QPointF at, const std::function<int(QColor)>& score) {
    QColor best;
    int best_score = -100000;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c(image.pixel(int(at.x()) + dx, int(at.y()) + dy));
            if (score(c) > best_score) best_score = score(c), best = c;
        }
    }
    return best;
}

int closeness(QColor c, QColor target) {
    return -(std::abs(c.red() - target.red()) + std::abs(c.green() - target.green()) + std::abs(c.blue() - target.blue()));
}

TEST(FairingSheet, PensPaperAndFrame) {
    const QPen pen = cosmetic_pen(ACCENT, 1.8, Qt::DashLine);
    EXPECT_TRUE(pen.isCosmetic());
    EXPECT_EXACT(pen.widthF(), 1.8);
    EXPECT_EQ(pen.style(), Qt::DashLine);
    EXPECT_EQ(pen.color(), QColor(178, 26, 22));
    EXPECT_EXACT(cosmetic_pen(INK).widthF(), 1.4);
    EXPECT_EQ(cosmetic_pen(INK).capStyle(), Qt::SquareCap);

    FigurePanel panel;
    EXPECT_EQ(panel.minimumHeight(), 200);
    panel.setMinimumHeight(0);
    panel.resize(200, 100);
    ASSERT_EQ(panel.size(), QSize(200, 100));
    const QImage image = rendered(panel);
    EXPECT_EQ(QColor(image.pixel(100, 50)), PAPER);
    EXPECT_EQ(QColor(image.pixel(3, 50)), PAPER);
    EXPECT_EQ(QColor(image.pixel(196, 50)), PAPER);
    // The frame runs through (0, 0) and (199, 99); antialiasing may share an
    // edge with the pixel inside it.
    auto inked = [&](QPoint a, QPoint b) { return QColor(image.pixel(a)) != PAPER || QColor(image.pixel(b)) != PAPER; };
    EXPECT_TRUE(inked({0, 50}, {1, 50}));
    EXPECT_TRUE(inked({199, 50}, {198, 50}));
    EXPECT_TRUE(inked({100, 0}, {100, 1}));
    EXPECT_TRUE(inked({100, 99}, {100, 98}));
}

void send_wheel(QWidget* w, int dy, int dx = 0) {
    QWheelEvent event(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(dx, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

TEST(FairingSheet, WheelScrollsThePageNotTheSidewaysContainer) {
    QScrollArea page;
    page.resize(300, 200);
    auto* content = new QWidget;
    content->setMinimumSize(280, 900);
    auto* column = new QVBoxLayout(content);
    auto* sideways = new QScrollArea;
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidgetResizable(false);
    sideways->setFixedHeight(260);
    auto* panel = new FigurePanel(QStringLiteral("図"));
    panel->resize(900, 230);
    sideways->setWidget(panel);
    column->addWidget(sideways);
    column->addStretch(1);
    page.setWidget(content);
    page.show();
    QApplication::processEvents();
    QScrollBar* bar = page.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(sideways->verticalScrollBar()->maximum(), 0);

    send_wheel(panel, -120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(sideways->horizontalScrollBar()->value(), 0);
    const int moved = bar->value();
    send_wheel(panel, 0, 120);   // sideways only: never handed on
    EXPECT_EQ(bar->value(), moved);
    bar->setValue(bar->maximum());
    send_wheel(panel, -120);     // at the bottom: passed over
    EXPECT_EQ(bar->value(), bar->maximum());
    send_wheel(panel, 120);
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST(CurveFamily, FamilyAndMarksWhereTheyBelong) {
    CurveFamilyView view;
    EXPECT_EQ(view.minimumHeight(), 300);
    EXPECT_EXACT(view.m, 2.0);
    view.resize(420, 320);
    const double left = 46, top = 26, w = 420 - 66, h = 320 - 62;
    auto to_pt = [&](double Y, double Z) { return QPointF(left + Y * w, top + h - Z * h); };
    // m = 2, n = 0.5 is the quarter circle through (0.6, 0.8).
    QImage image = rendered(view);
    EXPECT_GT(closeness(best_near(image, to_pt(0.6, 0.8), [](QColor c) { return closeness(c, BLUE); }), BLUE), -60);
    view.set_marks({{2.0, 0.5, QStringLiteral("A")}});
    image = rendered(view);
    EXPECT_GT(closeness(best_near(image, to_pt(0.6, 0.8), [](QColor c) { return closeness(c, ACCENT); }), ACCENT),
              -60);
    // A mark far from the family: (m, n) = (6, 3) at Y = 0.6 lies at Z = (1 - 0.6^6)^3.
    view.set_marks({{6.0, 3.0, QStringLiteral("B")}});
    image = rendered(view);
    const double z = std::pow(1 - std::pow(0.6, 6), 3);
    EXPECT_GT(closeness(best_near(image, to_pt(0.6, z), [](QColor c) { return closeness(c, ACCENT); }), ACCENT), -60);
    EXPECT_LT(closeness(best_near(image, to_pt(0.6, 0.8), [](QColor c) { return closeness(c, ACCENT); }), ACCENT),
              -200);

    // Too small a plot: paper and frame only.
    CurveFamilyView small;
    small.resize(105, 300);
    const QImage blank = rendered(small);
    for (int y = 3; y < 296; y += 7) {
        for (int x = 3; x < 101; x += 5) ASSERT_EQ(QColor(blank.pixel(x, y)), PAPER) << x << "," << y;
    }
}

}  // namespace
}  // namespace halvane::fairing
