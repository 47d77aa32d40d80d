// The figures beside the multi-stage wing table, checked on their pixels:
// the strip and lattice preview (plan and front view) and the normalised
// planform and dihedral figure.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/language.h"
#include "support/ui/image_checks.h"
#include "support/ui/painted_texts.h"
#include "support/ui/wing_geometry_previews_access.h"
#include "wing/ui/wing_geometry_previews.h"

namespace halvane::wing {
namespace {

using halvane::testing::colour_hits;

constexpr double DEG = std::numbers::pi / 180.0;
const QColor RED{0xd0, 0x20, 0x20};
const QColor EDGE{0x1f, 0x29, 0x33};
const QColor VORTEX{0x17, 0x46, 0xc8};
const QColor FRONT_BLUE{0x15, 0x65, 0xc0};

StationRow station(double eta, double chord, double le, double dihedral, bool on = true) {
    return {on, eta, chord, le, dihedral, 0.0, 0};
}

QImage render(QWidget& widget, int w = 400, int h = 400) {
    widget.resize(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// True when a pixel within `radius` of (x, y) has the colour.
bool near_colour(const QImage& image, double x, double y, const QColor& colour, int radius = 2) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    return colour_hits(image.copy(cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1), colour, 60).count > 0;
}

// The topmost row in column x that has the colour; -1 when none.
int topmost(const QImage& image, int x, const QColor& colour, int from_y = 0, int to_y = -1) {
    if (to_y < 0) to_y = image.height();
    for (int y = from_y; y < to_y; ++y) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
                std::abs(qBlue(p) - colour.blue()) <
            60) {
            return y;
        }
    }
    return -1;
}

TEST(WingLatticePreview, CountsAndStations) {
    WingLatticePreview lattice;
    EXPECT_EQ(lattice.chordwise, 4);
    EXPECT_EQ(lattice.spanwise, 10);
    EXPECT_EQ(lattice.minimumSize(), QSize(300, 300));
    WingLatticePreview strip(nullptr, WingLatticePreview::Mode::Strip);
    EXPECT_EQ(strip.spanwise, 12);
    lattice.set_lattice(0, -3);
    EXPECT_EQ(lattice.chordwise, 1);
    EXPECT_EQ(lattice.spanwise, 1);
    lattice.set_stations({station(0, 1, 0, 0), station(1, 1, 0, 0)}, 6.7);
    lattice.set_stations({station(0, 1, 0, 0)});
    EXPECT_EXACT(lattice.half_span, 6.7);
    EXPECT_EQ(lattice.stations.size(), 1U);
}

TEST(WingLatticePreview, TooFewStationsShowOnlyTheMessage) {
    WingLatticePreview preview;
    preview.set_stations({station(0, 1, 0, 5), station(1, 1, 0, 5, false)}, 5.0);
    const QImage image = render(preview);
    EXPECT_EQ(colour_hits(image, RED).count, 0);
    EXPECT_EQ(colour_hits(image, VORTEX).count, 0);
    EXPECT_EQ(colour_hits(image, AXIS_Z_COLOR).count, 0);
    EXPECT_TRUE(preview.sweep_note().isEmpty());
}

TEST(WingLatticePreview, FrontViewOfTheDihedralPolyline) {
    // Root 2° (unused), 5° to the break at 0.6, 8° beyond: the outer
    // segment red. In a 400 x 400 widget the front view is (46, 246, 326,
    // 130), its origin (52, 358), 267.32 px per unit span, and the tip rise
    // 0.6 tan 5° + 0.4 tan 8° = 0.109 maps to 62 % of the view's height.
    WingLatticePreview preview;
    preview.set_stations({station(1, 0.5, 0.3, 8), station(0, 1, 0, 2), station(0.6, 0.7, 0.18, 5)}, 5.0);
    const QImage image = render(preview);
    const double scale_y = 0.82 * 326, tip_rise = 0.6 * std::tan(5 * DEG) + 0.4 * std::tan(8 * DEG);
    const double scale_z = 0.62 * 130 / tip_rise;
    auto at = [&](double eta, double height) { return QPointF(52 + eta * scale_y, 358 - height * scale_z); };
    const QPointF tip = at(1.0, tip_rise);
    const QPointF brk = at(0.6, 0.6 * std::tan(5 * DEG));
    EXPECT_NEAR(tip.y(), 358 - 80.6, 1e-9);
    EXPECT_TRUE(near_colour(image, tip.x() - 3, tip.y() + 0.5, RED));
    const QPointF outer_mid = (tip + brk) / 2;
    EXPECT_TRUE(near_colour(image, outer_mid.x(), outer_mid.y(), RED, 1));
    const QPointF inner_mid = (at(0, 0) + brk) / 2;
    EXPECT_TRUE(near_colour(image, inner_mid.x(), inner_mid.y(), EDGE, 1));
    EXPECT_FALSE(near_colour(image, inner_mid.x(), inner_mid.y(), RED, 1));
    // Nothing is drawn at the height the root's 2° would give.
    EXPECT_FALSE(near_colour(image, tip.x() - 3, 358 - std::tan(2 * DEG) * scale_z, RED, 1));
}

TEST(WingLatticePreview, RootAndTipOnlyHaveNoRedStage) {
    WingLatticePreview preview;
    preview.set_stations({station(0, 1, 0, 5), station(1, 0.5, 0.3, 9)}, 5.0);
    const QImage image = render(preview);
    EXPECT_EQ(colour_hits(image, RED).count, 0);
    preview.set_stations({station(0, 1, 0, 5), station(0.4, 0.8, 0.1, 5), station(1, 0.5, 0.3, 9)});
    EXPECT_GT(colour_hits(render(preview), RED).count, 100);
}

TEST(WingLatticePreview, RootAndTipOfTwoAnglesBreakWhereTheAirframeDoes) {
    // Given the airframe's break at 0.55, root 3° and tip 10° are the two
    // stages the wing written back has: 3° to 0.55, then 10° in red. The
    // geometry of the view is that of FrontViewOfTheDihedralPolyline.
    WingLatticePreview preview;
    preview.show_airframe_dihedral(AirframeDihedral{3, 10, 0.55});
    preview.set_stations({station(0, 1.35, 0, 3), station(1, 0.55, 0.434, 10)}, 6.7);
    const QImage image = render(preview);
    const double scale_y = 0.82 * 326, tip_rise = 0.55 * std::tan(3 * DEG) + 0.45 * std::tan(10 * DEG);
    const double scale_z = 0.62 * 130 / tip_rise;
    auto at = [&](double eta, double height) { return QPointF(52 + eta * scale_y, 358 - height * scale_z); };
    const QPointF tip = at(1.0, tip_rise), brk = at(0.55, 0.55 * std::tan(3 * DEG));
    const QPointF outer_mid = (tip + brk) / 2, inner_mid = (at(0, 0) + brk) / 2;
    EXPECT_TRUE(near_colour(image, outer_mid.x(), outer_mid.y(), RED, 1));
    EXPECT_TRUE(near_colour(image, inner_mid.x(), inner_mid.y(), EDGE, 1));
    EXPECT_FALSE(near_colour(image, inner_mid.x(), inner_mid.y(), RED, 1));
}

TEST(WingLatticePreview, ControlPointAndSweepOfThePlan) {
    // Plan (46, 40, 326, 160), origin (52, 66); chordwise 160·0.62/1.3 px
    // per metre. The horseshoe sits on strip 5 of 10 (eta 0.4 ... 0.5); its
    // control point at 3/4 of the first of 4 chordwise panels, eta 0.45.
    WingLatticePreview preview;
    preview.set_stations({station(0, 1.0, 0.0, 3), station(1, 0.5, 0.3, 3)}, 5.0);
    const QImage image = render(preview);
    const double scale_y = 0.82 * 326, scale_x = 160 * 0.62 / 1.3;
    const double lead = 0.45 * 0.3, chord = 1.0 - 0.45 * 0.5;
    const QPointF ctrl(52 + 0.45 * scale_y, 66 + (lead + chord * 0.75 / 4) * scale_x);
    const QRgb centre = image.pixel(static_cast<int>(std::lround(ctrl.x())), static_cast<int>(std::lround(ctrl.y())));
    EXPECT_EQ(QColor(centre), VORTEX) << QColor(centre).name().toStdString();
    EXPECT_EQ(preview.sweep_note(), QStringLiteral("前縁後退角 Λ = 3.4°"));

    // Swept back: the tip leading edge is drawn below the root's.
    // Columns between the strip lines at eta 0.25 and 0.95.
    const int inner_le = topmost(image, 119, EDGE, 60);
    const int outer_le = topmost(image, 306, EDGE, 60);
    EXPECT_NEAR(inner_le, 66 + 0.25 * 0.3 * scale_x, 1.5);
    EXPECT_NEAR(outer_le, 66 + 0.95 * 0.3 * scale_x, 1.5);

    WingLatticePreview without_span;
    without_span.set_stations({station(0, 1.0, 0.0, 3), station(1, 0.5, 0.3, 3)});
    render(without_span);
    EXPECT_EQ(without_span.sweep_note(), QStringLiteral("前縁後退量 0.300 m"));
    without_span.set_stations({station(0, 1.0, 0.0, 3), station(1, 0.5, -0.3, 3)}, 5.0);
    render(without_span);
    EXPECT_EQ(without_span.sweep_note(), QStringLiteral("前縁後退角 Λ = -3.4°"));
}

// Runs of drawn (not background) pixels along a row or a column.
int drawn_runs(const QImage& image, QPoint from, QPoint step, int count) {
    int runs = 0;
    bool inside = false;
    for (QPoint p = from; count-- > 0; p += step) {
        const QRgb c = image.pixel(p);
        const bool drawn = qRed(c) + qGreen(c) + qBlue(c) < 700;
        if (drawn && !inside) ++runs;
        inside = drawn;
    }
    return runs;
}

TEST(WingLatticePreview, GridIsCappedAtFortyByFourteen) {
    // A rectangular wing of 1 m chord: strip lines 267.32 / 40 px apart from
    // x = 52, chordwise lines 99.2 / 14 px apart from y = 66.
    WingLatticePreview preview;
    preview.set_lattice(20, 50);
    preview.set_stations({station(0, 1, 0, 3), station(1, 1, 0, 3)}, 5.0);
    const QImage image = render(preview);
    // Row between chordwise lines 12 and 13, right of every annotation:
    // strip lines 23 ... 40.
    EXPECT_EQ(drawn_runs(image, {200, 155}, {1, 0}, 126), 18);
    // Column in the middle of strip 31: leading edge, 13 lines, trailing edge.
    EXPECT_EQ(drawn_runs(image, {256, 60}, {0, 1}, 110), 15);

    WingLatticePreview strip(nullptr, WingLatticePreview::Mode::Strip);
    strip.set_lattice(20, 50);
    strip.set_stations({station(0, 1, 0, 3), station(1, 1, 0, 3)}, 5.0);
    const QImage strips = render(strip);
    EXPECT_EQ(drawn_runs(strips, {200, 155}, {1, 0}, 126), 18);
    // Strip mode: only the leading and trailing edges run spanwise (the
    // column crosses no horseshoe, annotation or legend).
    EXPECT_EQ(drawn_runs(strips, {256, 60}, {0, 1}, 110), 2);
}

TEST(WingLatticePreview, TextsStayWholeAndApartInBothLanguages) {
    // The analysis windows give the preview about 300 px of width. The
    // legend below the plan and the summary below the front view are longer
    // than that in English, and the plan's legend used to run into the front
    // view's title in both languages.
    const std::vector<StationRow> two = {station(0, 1.35, 0, 3), station(1, 0.55, 0.434, 10)};
    const std::vector<StationRow> three = {station(0, 1.35, 0, 3), station(0.6, 1.0, 0.2, 6),
                                           station(1, 0.55, 0.434, 10)};
    for (std::string_view language : {LANG_JA, LANG_EN}) {
        set_current_language(language);
        for (auto mode : {WingLatticePreview::Mode::Strip, WingLatticePreview::Mode::Lattice}) {
            for (const auto& rows : {two, three}) {
                for (QSize size : {QSize(300, 300), QSize(300, 329), QSize(400, 400)}) {
                    WingLatticePreview preview(nullptr, mode);
                    preview.set_stations(rows, 6.7);
                    preview.resize(size);
                    const QStringList faults =
                        halvane::testing::painted_text_faults(halvane::testing::painted_texts(&preview), size);
                    EXPECT_TRUE(faults.isEmpty()) << language << " " << size.width() << "×" << size.height() << ", "
                                                  << rows.size() << " stations: "
                                                  << faults.join("; ").toStdString();
                }
            }
        }
    }
    set_current_language(LANG_JA);
}

TEST(WingLatticePreview, HeadingLegendsAndViewsKeepApartWithinTheFigure) {
    // The heading took two lines in a box of fixed height while the plan's
    // vertical axis and its letter "y" rose into its second line; where the
    // figure is narrower than its least size (the windows squeeze it) the
    // heading takes a third line and a legend line is cut with an ellipsis
    // and shown whole as the tool tip.
    const std::vector<StationRow> rows = {station(0, 1.35, 0, 3), station(0.6, 1.0, 0.2, 6),
                                          station(1, 0.55, 0.434, 10)};
    struct Case {
        std::string_view language;
        QSize size;
        bool cut;  // a legend line cannot be whole
    };
    const Case cases[] = {{LANG_EN, {300, 300}, false}, {LANG_EN, {460, 329}, false}, {LANG_EN, {200, 320}, true},
                          {LANG_JA, {300, 300}, false}, {LANG_JA, {200, 320}, true}};
    for (const Case& c : cases) {
        set_current_language(c.language);
        for (auto mode : {WingLatticePreview::Mode::Strip, WingLatticePreview::Mode::Lattice}) {
            WingLatticePreview preview(nullptr, mode);
            preview.set_stations(rows, 6.7);
            preview.setMinimumSize(1, 1);
            render(preview, c.size.width(), c.size.height());
            const std::string where = std::string(c.language) + " " + std::to_string(c.size.width()) + "×" +
                                      std::to_string(c.size.height());
            EXPECT_TRUE(WingLatticePreviewTestAccess::block_faults(preview).isEmpty())
                << where << ": " << WingLatticePreviewTestAccess::block_faults(preview).join("; ").toStdString();
            EXPECT_EQ(!WingLatticePreviewTestAccess::cut_captions(preview).isEmpty(), c.cut) << where;
        }
    }
    set_current_language(LANG_JA);
}

// ------------------------------------------------------------ normalised

TEST(WingNormalizedPreview, EmptyFigureShowsTheMessageOnly) {
    WingNormalizedPreview preview;
    EXPECT_EQ(preview.minimumSize(), QSize(280, 220));
    preview.set_stations({station(0, 1, 0, 5), station(1, 1, 0, 5, false)});
    const QImage image = render(preview);
    EXPECT_EQ(colour_hits(image, FRONT_BLUE).count, 0);
    EXPECT_EQ(colour_hits(image, EDGE, 10).count, 0);
}

TEST(WingNormalizedPreview, SweptBackTipDrawnBelowTheRoot) {
    // Plan (38, 28, 342, 216): chord scale 0.75·216 / (1 + 0.25) px per
    // metre; a set-back of 0.5 m lies 0.35·0.5 of it lower.
    WingNormalizedPreview preview;
    preview.set_stations({station(1, 0.5, 0.5, 5), station(0, 1.0, 0.0, 5)});
    const QImage image = render(preview);
    const double chord_scale = 0.75 * 216 / 1.25;
    const int root = topmost(image, 40, EDGE, 30, 240);
    const int tip = topmost(image, 377, EDGE, 30, 240);
    ASSERT_GT(root, 0);
    ASSERT_GT(tip, 0);
    EXPECT_NEAR(tip - root, 0.35 * 0.5 * chord_scale * (337.0 / 342.0), 3);
    // The trailing edge of the root lies a root chord below its leading edge.
    EXPECT_TRUE(near_colour(image, 40, root + chord_scale, EDGE));
}

TEST(WingNormalizedPreview, DihedralHeights) {
    // Front (38, 278, 342, 104), zero line at 330. Root and tip at 5°: the
    // tip rises tan 5° / 0.12 of 0.42 of the panel height.
    WingNormalizedPreview preview;
    preview.set_stations({station(0, 1, 0, 5), station(1, 1, 0, 9)});
    const double cy = 330, full = 0.42 * 104;
    EXPECT_TRUE(near_colour(render(preview), 378, cy - std::tan(5 * DEG) / 0.12 * full, FRONT_BLUE));
    // 2° / 8° / 8° at 0, 0.5, 1: the root's angle is not used and the tip
    // reaches the full 0.42.
    preview.set_stations({station(0, 1, 0, 2), station(0.5, 1, 0, 8), station(1, 1, 0, 8)});
    QImage image = render(preview);
    EXPECT_TRUE(near_colour(image, 378, cy - full, FRONT_BLUE));
    EXPECT_TRUE(near_colour(image, 38 + 0.25 * 342, cy - full / 4, FRONT_BLUE));
    // Root 3° and tip 10° of an airframe breaking at 0.55: the tip rises
    // 0.55 tan 3° + 0.45 tan 10° (0.108; tan 3° alone is 0.052).
    preview.show_airframe_dihedral(AirframeDihedral{3, 10, 0.55});
    preview.set_stations({station(0, 1, 0, 3), station(1, 1, 0, 10)});
    image = render(preview);
    const double rise = 0.55 * std::tan(3 * DEG) + 0.45 * std::tan(10 * DEG);
    EXPECT_TRUE(near_colour(image, 378, cy - rise / 0.12 * full, FRONT_BLUE));
    EXPECT_TRUE(near_colour(image, 38 + 0.55 * 342, cy - 0.55 * std::tan(3 * DEG) / 0.12 * full, FRONT_BLUE));
    preview.show_airframe_dihedral(std::nullopt);
    // A flat wing lies on the zero line.
    preview.set_stations({station(0, 1, 0, 0), station(1, 1, 0, 0)});
    image = render(preview);
    EXPECT_TRUE(near_colour(image, 200, cy, FRONT_BLUE, 1));
    EXPECT_FALSE(near_colour(image, 200, cy - 10, FRONT_BLUE, 3));
}

}  // namespace
}  // namespace halvane::wing
