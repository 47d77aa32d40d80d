// The dimension overlays' shared kit: the projection, the value boxes and
// captions, placement, label sides, overlap test and the painted lines with
// their arrow heads (read back from the painted pixels).
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "support/ui/typing.h"
#include "view3d/ui/overlay_kit.h"

namespace halvane::overlay {
namespace {

using halvane::testing::Enter;
using halvane::testing::Focus;
using halvane::testing::select_and_type;

// ------------------------------------------------------------- projection

TEST(OverlayProjector, UnitViewMapsKnownPointsWithTruncation) {
    OverlayCamera camera;
    camera.width = 800;
    camera.height = 600;
    const OverlayProjector project(camera);
    struct Case {
        Eigen::Vector3d point;
        QPoint pixel;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, {400, 300}},
        {{1.0, 0.0, 0.0}, {774, 300}},
        {{0.5, 0.5, 0.0}, {587, 112}},
        {{0.0, 1.0, 0.0}, {400, -74}},  // -74.66 truncated toward zero
    };
    for (const Case& c : cases) {
        const std::optional<QPoint> pixel = project(c.point);
        ASSERT_TRUE(pixel.has_value());
        EXPECT_EQ(*pixel, c.pixel) << c.point.transpose();
    }
    EXPECT_FALSE(project({0.0, 0.0, 2.2}).has_value());  // the eye plane
}

TEST(OverlayProjector, SizePanRotationAndCentreMoveThePixels) {
    OverlayCamera camera;
    camera.width = 800;
    camera.height = 600;
    const QPoint base = *OverlayProjector(camera)({1.0, 0.0, 0.0});

    OverlayCamera wider = camera;
    wider.width = 1000;
    EXPECT_NE(*OverlayProjector(wider)({1.0, 0.0, 0.0}), base);

    // A pan by one unit is the same as moving the centre the other way.
    OverlayCamera panned = camera;
    panned.pan_x = 0.5;
    OverlayCamera moved = camera;
    moved.center = Eigen::Vector3d(-0.5, 0.0, 0.0);
    EXPECT_EQ(*OverlayProjector(panned)({1.0, 0.0, 0.0}), *OverlayProjector(moved)({1.0, 0.0, 0.0}));
    EXPECT_GT(OverlayProjector(panned)({1.0, 0.0, 0.0})->x(), base.x());

    // A quarter turn about Y brings +Z to the right.
    OverlayCamera turned = camera;
    turned.rotation << 0, 0, 1, 0, 1, 0, -1, 0, 0;
    EXPECT_EQ(*OverlayProjector(turned)({0.0, 0.0, 1.0}), base);

    OverlayCamera empty;
    empty.width = 0;
    empty.height = 0;
    const OverlayProjector tiny(empty);
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.height(), 1);
    EXPECT_TRUE(tiny({0.1, 0.2, 0.3}).has_value());
}

// ------------------------------------------------------------- inputs

TEST(OverlayInputs, DefaultBoxIsRightAlignedAndReportsATypedValueOnce) {
    QWidget parent;
    QDoubleSpinBox* box = make_spin(&parent, 1.0, 60.0, 0.5);
    EXPECT_EQ(box->size(), QSize(130, 42));
    EXPECT_EQ(box->decimals(), 2);
    EXPECT_EQ(box->suffix(), QStringLiteral(" m"));
    EXPECT_EQ(box->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(box->styleSheet(), BOX_STYLE);
    EXPECT_EQ(box->parentWidget(), &parent);

    QDoubleSpinBox* percent = make_spin(&parent, 10.0, 100.0, 5.0, 0, QStringLiteral(" %"), 100);
    percent->setValue(55.0);
    EXPECT_EQ(percent->size(), QSize(112, 42));
    EXPECT_EQ(percent->text(), QStringLiteral("55 %"));

    parent.show();
    box->setValue(10.0);
    QSignalSpy changed(box, &QDoubleSpinBox::valueChanged);
    select_and_type(box, QStringLiteral("12.5"), Focus::first);
    EXPECT_EQ(changed.count(), 0);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EXACT(changed.front().front().toDouble(), 12.5);
    box->setValue(99.0);
    EXPECT_EXACT(box->value(), 60.0);  // clamped, no error
}

// Qt drops a locale's group separator from a typed number: "2,5" under a
// decimal point read as 25 m, "2.5" under a decimal comma too. Either
// separator is the decimal one; a grouped number ("1,000", "1.000,5") is
// refused and the box keeps its value, never read as another.
TEST(OverlayInputs, ANumberWithEitherSeparatorIsItsDecimalAGroupedOneRefused) {
    struct Case {
        const char* locale;
        const char* typed;
        double value;  // 10.0: refused, the value the box had
    };
    const Case cases[] = {
        {"C", "2,5", 2.5},      {"C", "2.5", 2.5},         {"ja_JP", "2,5", 2.5}, {"en_US", "1,000", 10.0},
        {"de_DE", "2.5", 2.5},  {"de_DE", "2,5", 2.5},     {"C", "25", 25.0},     {"de_DE", "1.000,5", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed);
        QWidget parent;
        QDoubleSpinBox* box = make_spin(&parent, 1.0, 60.0, 0.5);
        box->setLocale(QLocale(QString::fromLatin1(c.locale)));
        box->setValue(10.0);
        parent.show();
        QSignalSpy changed(box, &QDoubleSpinBox::valueChanged);
        select_and_type(box, QString::fromLatin1(c.typed), Focus::first, Enter::yes);
        box->clearFocus();
        EXPECT_NEAR(box->value(), c.value, 1e-12);
        EXPECT_EQ(changed.count(), c.value == 10.0 ? 0 : 1);
        EXPECT_EQ(box->text(), box->textFromValue(box->value()) + box->suffix());
    }
}

TEST(OverlayInputs, LabelsFitTheirText) {
    QWidget parent;
    QLabel* short_label = make_label(&parent, QStringLiteral("翼幅"));
    QLabel* long_label = make_label(&parent, QStringLiteral("水平尾翼スパン"));
    EXPECT_EQ(short_label->styleSheet(), LABEL_STYLE);
    EXPECT_LT(short_label->width(), long_label->width());
    EXPECT_EQ(short_label->height(), long_label->height());
}

TEST(OverlayPlacement, PlaceCentresFixedBoxesAndFitsLabels) {
    QWidget parent;
    parent.resize(800, 600);
    auto* box = new QWidget(&parent);
    box->setFixedSize(75, 42);
    place(box, 100, 100);
    EXPECT_EQ(box->geometry(), QRect(62, 79, 75, 42));
    EXPECT_FALSE(box->isHidden());
    place(box, 300, 300, false);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(box->pos(), QPoint(62, 79));
    box->setFixedSize(25, 10);
    place(box, 10, 3);
    EXPECT_EQ(box->pos(), QPoint(-2, -2));  // -2.5 truncated toward zero

    QLabel* label = make_label(&parent, QStringLiteral("a"));
    const int narrow = label->width();
    label->setText(QStringLiteral("a much longer caption"));
    place(label, 400, 300);
    EXPECT_GT(label->width(), narrow);
    EXPECT_EQ(label->x(), static_cast<int>(400 - label->width() / 2.0));
}

TEST(OverlayPlacement, LabelSideAndOverlapMargin) {
    EXPECT_EQ(label_x(399, 800), 551);
    EXPECT_EQ(label_x(400, 800), 248);
    EXPECT_EQ(label_x(600, 800), 448);
    EXPECT_EQ(label_x(100, 800, 20), 120);

    QWidget parent;
    auto* tested = new QWidget(&parent);
    tested->setGeometry(0, 0, 50, 20);
    auto* neighbour = new QWidget(&parent);
    auto* hidden = new QWidget(&parent);
    hidden->setGeometry(0, 0, 50, 20);
    hidden->hide();
    new QTimer(&parent);  // not a widget
    tested->show();
    neighbour->show();
    EXPECT_FALSE(overlaps_others(&parent, {}));
    neighbour->setGeometry(53, 0, 20, 20);  // 3 free pixels
    EXPECT_TRUE(overlaps_others(&parent, {tested}));
    neighbour->setGeometry(54, 0, 20, 20);  // 4 free pixels
    EXPECT_FALSE(overlaps_others(&parent, {tested}));
    neighbour->setGeometry(10, 0, 20, 20);  // given together: not tested against each other
    EXPECT_FALSE(overlaps_others(&parent, {tested, neighbour}));
}

// Groups taken in order move by the least step that clears them, down
// before up, inside the bounds; one that nothing clears stays; the far end
// of a leader goes with the box nearest it, a dimension line stays.
TEST(OverlayPlacement, GroupsMoveOffEachOtherAndLeadersFollow) {
    const QRect box(100, 100, 100, 40);
    struct Case {
        const char* what;
        std::vector<Footprint> footprints;
        int groups, top, bottom;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {"clear already", {{box, -1}, {box.translated(0, 44), 0}}, 1, 0, 600, {0}},
        // 40 + 4 of margin below the box that stays: 7 steps of 6 px.
        {"down first", {{box, -1}, {box.translated(0, 2), 0}}, 1, 0, 600, {42}},
        {"up at the bottom edge", {{box, -1}, {box.translated(0, 2), 0}}, 1, 0, 160, {-48}},
        {"nothing clears", {{box, -1}, {box, 0}}, 1, 130, 150, {0}},
        // The second group yields to the first, which moved off the one that
        // stays: down is taken, so it goes up.
        {"in order", {{box, -1}, {box, 0}, {box, 1}}, 2, 0, 600, {48, -48}},
        // A box clear of the one that stays moves with its caption that is not.
        {"a group moves whole", {{box, -1}, {box.translated(0, 48), 0}, {QRect(100, 78, 60, 20), 0}}, 1, 0, 600, {66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clearing_offsets(c.footprints, c.groups, c.top, c.bottom), c.offsets);
    }

    const std::vector<Footprint> footprints{{box, -1}, {box.translated(0, 30), 0}};
    std::vector<OverlayLine> lines{{QPoint(0, 0), QPoint(150, 150), OverlayLine::Leader},
                                   {QPoint(0, 0), QPoint(150, 118), OverlayLine::Leader},
                                   {QPoint(150, 150), QPoint(300, 150), OverlayLine::Dim},
                                   {QPoint(0, 0), QPoint(500, 500), OverlayLine::Leader}};
    follow(lines, footprints, {42});
    EXPECT_EQ(lines[0].p2, QPoint(150, 192));  // nearest the moved box
    EXPECT_EQ(lines[1].p2, QPoint(150, 118));  // nearest the box that stays
    EXPECT_EQ(lines[2], (OverlayLine{QPoint(150, 150), QPoint(300, 150), OverlayLine::Dim}));
    EXPECT_EQ(lines[3].p2, QPoint(500, 500));  // near no box
}

// ------------------------------------------------------------- painting

// An overlay that paints the kit's lines, rendered on a transparent image.
class LineOverlay : public QWidget {
public:
    std::vector<OverlayLine> lines;
    int paints = 0;

    LineOverlay() {
        setAttribute(Qt::WA_NoSystemBackground, true);
        setAutoFillBackground(false);
        resize(240, 160);
    }
    QImage render_image() {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        paint_lines(this, lines);
    }
};

bool red_at(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 100 && c.red() > 120 && c.green() < 110 && c.blue() < 110;
}

TEST(OverlayLines, DimensionLinesGetOpenHeadsAndTheRestStaysTransparent) {
    LineOverlay overlay;
    overlay.lines = {{{40, 50}, {200, 50}, OverlayLine::Dim}, {{40, 120}, {200, 120}, OverlayLine::Leader}};
    const QImage image = overlay.render_image();
    // The lines themselves.
    EXPECT_TRUE(red_at(image, 120, 50));
    EXPECT_TRUE(red_at(image, 120, 120));
    // Heads of the dimension line: strokes toward (50, 46) and (50, 54), (190, 46) and (190, 54).
    EXPECT_TRUE(red_at(image, 47, 47) || red_at(image, 47, 48));
    EXPECT_TRUE(red_at(image, 47, 53) || red_at(image, 47, 52));
    EXPECT_TRUE(red_at(image, 193, 47) || red_at(image, 193, 48));
    // No head on the leader line.
    EXPECT_FALSE(red_at(image, 47, 117));
    EXPECT_FALSE(red_at(image, 47, 123));
    // Everywhere else the view shows through.
    EXPECT_EQ(image.pixelColor(120, 90).alpha(), 0);
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

// Records the strokes an arrow head draws.
class StrokeRecorder : public QPaintEngine {
public:
    std::vector<QLine> lines;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawLines(const QLine* lines_in, int count) override { lines.insert(lines.end(), lines_in, lines_in + count); }
    Type type() const override { return User; }
};

class RecordingDevice : public QPaintDevice {
public:
    StrokeRecorder engine;
    QPaintEngine* paintEngine() const override { return const_cast<StrokeRecorder*>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 400;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return 1 * QPaintDevice::devicePixelRatioFScale();
            default:
                return 1;
        }
    }
};

TEST(OverlayLines, ArrowHeadEndsAreTruncatedTowardZero) {
    struct Case {
        QPoint tip, other;
        QLine first, second;
    };
    const Case cases[] = {
        {{100, 50}, {200, 50}, {100, 50, 110, 46}, {100, 50, 110, 54}},
        {{200, 50}, {100, 50}, {200, 50, 190, 54}, {200, 50, 190, 46}},
        {{100, 100}, {100, 300}, {100, 100, 104, 110}, {100, 100, 96, 110}},
        {{0, 0}, {10, 10}, {0, 0, 9, 4}, {0, 0, 4, 9}},
        {{10, 10}, {0, 0}, {10, 10, 0, 5}, {10, 10, 5, 0}},
        {{3, 0}, {0, 0}, {3, 0, -7, 4}, {3, 0, -7, -4}},
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        QPainter painter(&device);
        arrow(painter, c.tip, c.other);
        painter.end();
        ASSERT_EQ(device.engine.lines.size(), 2u);
        EXPECT_EQ(device.engine.lines[0], c.first);
        EXPECT_EQ(device.engine.lines[1], c.second);
    }
    RecordingDevice device;
    QPainter painter(&device);
    arrow(painter, {5, 5}, {5, 5});
    painter.end();
    EXPECT_TRUE(device.engine.lines.empty());
}

}  // namespace
}  // namespace halvane::overlay
