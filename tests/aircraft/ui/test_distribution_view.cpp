// The distribution figure of the fairing window: data and airframe outlines,
// the handles and regions a paint registers, drags, clicks and double clicks
// turned into limited edits and letter picks, and pixels of the drawing.
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/ui/distribution_view.h"

namespace halvane::fairing {
namespace {

FairingStation station(double x, double a, double z0 = 0.3, double bu = 0.1, double bl = 0.1) {
    FairingStation s;
    s.x = x;
    s.params = {a, bu, bl, z0, 2.0, 0.45, 2.0, 0.45, 0.0};
    return s;
}

// Six stations over 5 m: letters A, B, C on stations 1, 2 and 5.
std::vector<FairingStation> six() {
    std::vector<FairingStation> st = {station(0, 0.02), station(0.5, 0.2), station(1.5, 0.3),
                                      station(2.5, 0.3), station(4.0, 0.15), station(5.0, 0.02)};
    const double nu[] = {0.40, 0.42, 0.45, 0.48, 0.50, 0.51};
    for (size_t i = 0; i < st.size(); ++i) st[i].params.nu = nu[i];
    return st;
}

QImage rendered(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Edit {
    int row;
    QString key;
    double value;
};
std::vector<Edit> edits(const QSignalSpy& spy) {
    std::vector<Edit> out;
    for (const auto& args : spy) out.push_back({args[0].toInt(), args[1].toString(), args[2].toDouble()});
    return out;
}

class DistributionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(1200, DistributionView::VIEW_HEIGHT);
        view.set_data(six(), std::nullopt, 5.0);
        repaint();
    }
    void repaint() { image = rendered(view); }
    const DistributionView::DragHandle& handle(int row, const char* key, size_t nth = 0) {
        for (const auto& h : view.handles)
            if (h.row == row && h.key == key && nth-- == 0) return h;
        throw std::runtime_error("no handle");
    }
    // Graph rectangles of a 1200-pixel-wide view: x from 240 to 976.
    static constexpr double X0 = 240, BAND = 736;
    double column(double x) const { return X0 + BAND * x / 5.0; }

    DistributionView view;
    QImage image;
};

TEST(DistributionViewData, ConstructionDataAndAirframe) {
    DistributionView view;
    EXPECT_EQ(view.height(), 840);
    EXPECT_TRUE(view.stations.empty());
    EXPECT_EXACT(view.length, 1.0);
    EXPECT_FALSE(view.edit_lower);
    EXPECT_TRUE(view.hasMouseTracking());

    view.set_data(six(), std::nullopt, 0.0);
    EXPECT_EXACT(view.length, 1e-06);
    view.picked[0] = 4;
    view.set_data(six(), std::nullopt, 5.0);
    EXPECT_EQ(view.picked.size(), 1u);  // same count: picks survive
    view.set_data({station(0, 0.1), station(1, 0.1)}, std::nullopt, 5.0);
    EXPECT_TRUE(view.picked.empty());

    aircraft::AircraftSpec spec;
    view.set_airframe(&spec);
    ASSERT_EQ(view.airframe_outlines.size(), 3u);
    view.airframe_outlines.pop_back();
    view.set_airframe(&spec);  // unchanged: not built again
    EXPECT_EQ(view.airframe_outlines.size(), 2u);
    spec.label = "別の機体";     // any field counts
    view.set_airframe(&spec);
    EXPECT_EQ(view.airframe_outlines.size(), 3u);
    view.set_airframe(nullptr);
    EXPECT_TRUE(view.airframe_outlines.empty());
}

TEST_F(DistributionViewTest, HandlesAndRegionsOfOnePaint) {
    // Fore-and-aft handles of A and B (C is the last station), three profile
    // handles per station, three per sketch, one per station in each graph.
    ASSERT_EQ(view.handles.size(), 2u + 18 + 9 + 18);
    EXPECT_EQ(view.handles[0].key, "x");
    EXPECT_EQ(view.handles[0].row, 1);
    EXPECT_EQ(view.handles[1].row, 2);
    EXPECT_TRUE(view.handles[0].horizontal);
    EXPECT_EXACT(view.handles[0].point.x(), column(0.5));
    const char* profile[] = {"bu", "bl", "z0"};
    for (size_t k = 0; k < 18; ++k) EXPECT_EQ(view.handles[2 + k].key, profile[k % 3]);
    EXPECT_EQ(view.handles[20].key, "a");
    EXPECT_EQ(view.handles[20].row, 1);
    EXPECT_EQ(view.handles[29].key, "z0");

    // The worked ranges: z0 all 0.3, m all 2.0, n from 0.40 to 0.51.
    ASSERT_EQ(view.edit_regions.size(), 3u);
    const double lo[] = {0.232, 1.66, 0.3802}, hi[] = {0.368, 2.34, 0.5298};
    const double tops[] = {365, 441, 619}, heights[] = {32, 150, 156};
    const char* keys[] = {"z0", "mu", "nu"};
    for (size_t g = 0; g < 3; ++g) {
        const auto& region = view.edit_regions[g];
        EXPECT_EQ(region.key, keys[g]);
        EXPECT_EQ(region.rect, QRectF(X0, tops[g], BAND, heights[g]));
        // The bottom edge holds lo, the top edge hi.
        EXPECT_NEAR((region.rect.bottom() - region.origin) / region.slope, lo[g], 1e-9) << keys[g];
        EXPECT_NEAR((region.rect.top() - region.origin) / region.slope, hi[g], 1e-9) << keys[g];
    }
    view.edit_lower = true;
    repaint();
    EXPECT_EQ(view.edit_regions[1].key, "ml");
    EXPECT_EQ(view.edit_regions[2].key, "nl");
    EXPECT_NEAR(handle(2, "ml").point.y(), 591 - 150 * (2.0 - 1.66) / 0.68, 1e-9);

    for (int width : {900, 700}) {
        view.resize(width, DistributionView::VIEW_HEIGHT);
        repaint();
        EXPECT_EXACT(view.edit_regions[0].rect.left(), 90);
        EXPECT_EXACT(view.edit_regions[0].rect.right(), width - 74);
    }
}

TEST_F(DistributionViewTest, DragsAndClicks) {
    QSignalSpy spy(&view, &DistributionView::parameterEdited);
    const QPointF mu = handle(2, "mu").point;
    ASSERT_NEAR(mu.x(), column(1.5), 1e-9);
    ASSERT_NEAR(mu.y(), 591 - 150 * (2.0 - 1.66) / 0.68, 1e-9);
    const QPointF nu = handle(0, "nu").point;
    struct Step {
        QEvent::Type type;
        QPointF at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Edit> expected;
    };
    const auto P = QEvent::MouseButtonPress, M = QEvent::MouseMove, R = QEvent::MouseButtonRelease;
    const QPointF d14(7, 7), d145(7.25, 7.25);
    const double clicked = 1.66 + (591 - (mu.y() + 7.25)) / 150 * 0.68;
    const Case cases[] = {
        {"grab at 14 px, drag far up", {{P, mu + d14}, {M, mu - QPointF(0, 1000)}, {R, mu - QPointF(0, 1000)}},
         {{2, "mu", 6.0}, {2, "mu", 6.0}}},
        {"14.5 px: the graph edits the nearest station at the press", {{P, mu + d145}, {R, mu + d145}},
         {{2, "mu", clicked}}},
        {"press and release without a move", {{P, mu}, {R, mu}}, {}},
        {"release 2 px from the press adds nothing", {{P, mu}, {M, mu + QPointF(0, 30)}, {R, mu + QPointF(1, 1)}},
         {{2, "mu", 1.66 + (591 - mu.y() - 30) / 150 * 0.68}}},
        {"release 3 px away edits once more",
         {{P, mu}, {M, mu + QPointF(0, 30)}, {R, mu + QPointF(0, 3)}},
         {{2, "mu", 1.66 + (591 - mu.y() - 30) / 150 * 0.68}, {2, "mu", 1.66 + (591 - mu.y() - 3) / 150 * 0.68}}},
        {"n below zero", {{P, nu}, {M, nu + QPointF(0, 400)}, {R, nu + QPointF(0, 400)}},
         {{0, "nu", 0.08}, {0, "nu", 0.08}}},
        {"fore-and-aft handle kept between its neighbours",
         {{P, handle(1, "x").point}, {M, QPointF(100, 55)}, {M, QPointF(1100, 55)}, {R, QPointF(1100, 55)}},
         {{1, "x", 0.05}, {1, "x", 1.45}, {1, "x", 1.45}}},
    };
    for (const Case& c : cases) {
        spy.clear();
        for (const Step& s : c.steps) mouse(&view, s.type, s.at);
        const std::vector<Edit> got = edits(spy);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, c.expected[i].row) << c.what;
            EXPECT_EQ(got[i].key, c.expected[i].key) << c.what;
            EXPECT_NEAR(got[i].value, c.expected[i].value, 1e-9) << c.what;
        }
    }

    // A right press starts nothing.
    spy.clear();
    mouse(&view, P, mu, Qt::RightButton);
    mouse(&view, M, mu - QPointF(0, 40), Qt::RightButton);
    mouse(&view, R, mu - QPointF(0, 40), Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);

    // The lower half's exponent from a click in graph (b).
    view.edit_lower = true;
    repaint();
    spy.clear();
    mouse(&view, P, QPointF(column(2.4), 500));
    mouse(&view, R, QPointF(column(2.4), 500));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(edits(spy)[0].row, 3);
    EXPECT_EQ(edits(spy)[0].key, "ml");
    EXPECT_NEAR(edits(spy)[0].value, 1.66 + (591 - 500) / 150.0 * 0.68, 1e-9);
}

TEST_F(DistributionViewTest, TiedHandlesAndProfileLimit) {
    auto st = six();
    st[3].params.bu = 0.0;  // the bu handle sits on the z0 handle
    view.set_data(st, std::nullopt, 5.0);
    repaint();
    QSignalSpy spy(&view, &DistributionView::parameterEdited);
    const QPointF at = handle(3, "z0").point;
    ASSERT_EQ(handle(3, "bu").point, at);
    mouse(&view, QEvent::MouseButtonPress, at);
    mouse(&view, QEvent::MouseMove, at + QPointF(0, 20));  // below the split line
    mouse(&view, QEvent::MouseButtonRelease, at + QPointF(0, 20));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(edits(spy)[0].key, "bu");
    EXPECT_EXACT(edits(spy)[0].value, 0.0001);
}

TEST_F(DistributionViewTest, DoubleClicksMoveLetters) {
    QSignalSpy spy(&view, &DistributionView::representativePicked);
    auto double_click = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    double_click(QPointF(column(0.5), 100));  // A's own station
    EXPECT_EQ(spy.count(), 0);
    double_click(QPointF(column(2.5), 48 - 25));  // above the letters: passed on
    EXPECT_EQ(spy.count(), 0);
    double_click(QPointF(column(2.5), 48 - 15));  // station 3: B stands nearer than C
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "B");
    EXPECT_EXACT(spy[0][1].toDouble(), 2.5);
    EXPECT_EQ(view.picked, (std::map<int, int>{{1, 3}}));
    repaint();
    EXPECT_EQ(handle(3, "x").row, 3);  // B's fore-and-aft handle moved along

    // Halfway between A and B: A moves.
    std::vector<FairingStation> five = {station(0, 0.1), station(1, 0.2), station(2, 0.3), station(3, 0.2),
                                        station(4, 0.1)};
    view.set_data(five, std::nullopt, 4.0);
    repaint();
    spy.clear();
    double_click(QPointF(X0 + BAND * 1.0 / 4.0, 100));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "A");

    // A single station: passed on.
    view.set_data({station(1, 0.1)}, std::nullopt, 4.0);
    repaint();
    spy.clear();
    double_click(QPointF(X0 + BAND / 2, 100));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(DistributionViewTest, PixelsOfProfileAndHandles) {
    // A handle is a white disc with a blue rim.
    const QPointF centre = handle(2, "mu").point;
    const QColor inside(image.pixel(centre.toPoint()));
    EXPECT_GT(inside.lightness(), 240);
    bool rim = false;
    for (int dx = 3; dx <= 5; ++dx) {
        const QColor c(image.pixel(int(centre.x()) + dx, int(centre.y())));
        rim = rim || (c.blue() > c.red() + 40);
    }
    EXPECT_TRUE(rim);

    // A flat profile is drawn one tenth of the band above its bottom edge.
    view.set_data({station(0, 0.1, 0.3, 0.0, 0.0), station(5, 0.1, 0.3, 0.0, 0.0)}, std::nullopt, 5.0);
    repaint();
    auto dark_in_column = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (QColor(image.pixel(x, y)).lightness() < 160) return true;
        return false;
    };
    const int x = int(column(1.7));
    EXPECT_TRUE(dark_in_column(x, 178 - 13 - 1, 178 - 13 + 1));
    EXPECT_FALSE(dark_in_column(x, 150, 162));
    EXPECT_FALSE(dark_in_column(x, 168, 177));
    EXPECT_NEAR(handle(0, "z0").point.y(), 178 - 13, 1e-9);
}

}  // namespace
}  // namespace halvane::fairing
