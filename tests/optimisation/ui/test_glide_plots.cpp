// The glide charts read back from their pixels: the empty state, the flight
// path from 10 m starting at the plot area's top-left corner, the shared
// pitch and speed scale that always covers -10 ... 10, and samples that are
// not numbers, and the texts kept whole at the width the glide window gives
// its charts.
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "optimisation/nonlinear3dof.h"
#include "optimisation/ui/glide_plots.h"
#include "support/ui/glide_plots_access.h"
#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"

namespace halvane::optimisation::ui {
namespace {

using halvane::testing::colour_hits;

// A straight glide from 10 m over 50 m, pitch from 5 to -5 deg, speed 8 m/s.
std::shared_ptr<Nonlinear3DOFResult> straight_glide(int n = 51) {
    auto r = std::make_shared<Nonlinear3DOFResult>();
    for (int i = 0; i < n; ++i) {
        const double s = static_cast<double>(i) / (n - 1);
        r->x_m.push_back(50.0 * s);
        r->z_m.push_back(-10.0 + 10.0 * s);
        r->pitch_deg.push_back(5.0 - 10.0 * s);
        r->speed_mps.push_back(8.0);
    }
    return r;
}

QImage draw(GlidePlotBase& plot, int width = 600, int height = 400) {
    plot.resize(width, height);
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the colour lies within `radius` pixels of `point`.
bool colour_near(const QImage& image, const QColor& colour, QPoint point, int radius = 3) {
    return colour_hits(image.copy(QRect(point - QPoint(radius, radius), QSize(2 * radius + 1, 2 * radius + 1))), colour)
               .count > 0;
}

TEST(GlidePlots, EmptyStateWithoutACurve) {
    for (int samples : {0, 1}) {
        TrajectoryPlot trajectory;
        PitchSpeedPlot pitch;
        if (samples) {
            trajectory.set_result(straight_glide(1));
            pitch.set_result(straight_glide(1));
        }
        for (GlidePlotBase* plot : {static_cast<GlidePlotBase*>(&trajectory), static_cast<GlidePlotBase*>(&pitch)}) {
            const QImage image = draw(*plot);
            EXPECT_EQ(colour_hits(image, GlidePlotBase::TRACK_COLOR, 30).count, 0);
            EXPECT_EQ(colour_hits(image, GlidePlotBase::SPEED_COLOR, 30).count, 0);
            const auto message = colour_hits(image, QColor("#68788a"), 30);
            EXPECT_GT(message.count, 0);
            EXPECT_TRUE(GlidePlotBaseTestAccess::frame(*plot).contains(message.box.center()));
        }
    }
}

TEST(GlidePlots, FlightPathFromTenMetres) {
    TrajectoryPlot plot;
    plot.set_result(straight_glide());
    const QImage image = draw(plot);
    const QRect area = GlidePlotBaseTestAccess::frame(plot);
    EXPECT_EQ(area, QRect(QPoint(64, 34), QPoint(600 - 1 - 22, 400 - 1 - 46)));
    const auto track = colour_hits(image, GlidePlotBase::TRACK_COLOR, 30);
    ASSERT_GT(track.count, 0);
    // The launch (x 0, z -10) on the top-left corner, the end (50, 0) on the
    // bottom edge at the right.
    EXPECT_NEAR(track.box.left(), area.left(), 2);
    EXPECT_NEAR(track.box.top(), area.top(), 2);
    EXPECT_NEAR(track.box.right(), area.left() + area.width(), 2);
    EXPECT_NEAR(track.box.bottom(), area.top() + area.height(), 2);
    // Half way: x 25, z -5.
    EXPECT_TRUE(colour_near(image, GlidePlotBase::TRACK_COLOR,
                            QPoint(area.left() + area.width() / 2, area.top() + area.height() / 2)));

    // A flight that stays below 1 m: the scale spans 1 m below its top.
    auto low = straight_glide();
    for (double& z : low->z_m) z *= 0.04;  // -0.4 ... 0
    plot.set_result(low);
    const auto flat = colour_hits(draw(plot), GlidePlotBase::TRACK_COLOR, 30);
    EXPECT_NEAR(flat.box.bottom(), area.top() + 0.4 * area.height(), 2);
}

TEST(GlidePlots, PitchAndSpeedShareAScaleOverMinusTenToTen) {
    PitchSpeedPlot plot;
    plot.set_result(straight_glide());
    QImage image = draw(plot);
    const QRect area = GlidePlotBaseTestAccess::frame(plot);
    const auto y_of = [&](double v, double low, double span) {
        return static_cast<int>(area.bottom() - (v - low) / span * area.height());
    };
    // Speed 8 m/s on the scale -10 ... 10, drawn across the whole area.
    const int speed_y = y_of(8.0, -10.0, 20.0);
    EXPECT_TRUE(colour_near(image, GlidePlotBase::SPEED_COLOR, QPoint(area.left() + area.width() / 4, speed_y)));
    // Pitch 0 at x 25 in the middle of the scale.
    EXPECT_TRUE(colour_near(image, GlidePlotBase::PITCH_COLOR,
                            QPoint(area.left() + area.width() / 2, y_of(0.0, -10.0, 20.0))));

    // A speed peak of 24.6 m/s raises the top of the scale to it.
    auto fast = straight_glide();
    fast->speed_mps[25] = 24.6;
    plot.set_result(fast);
    image = draw(plot);
    EXPECT_TRUE(colour_near(image, GlidePlotBase::SPEED_COLOR, QPoint(area.left() + area.width() / 2, area.top())));
    EXPECT_TRUE(colour_near(image, GlidePlotBase::SPEED_COLOR,
                            QPoint(area.left() + area.width() / 8, y_of(8.0, -10.0, 34.6))));
}

TEST(GlidePlots, SamplesThatAreNotNumbersAreLeftOut) {
    auto broken = straight_glide();
    broken->z_m[20] = std::nan("");
    broken->speed_mps[30] = std::numeric_limits<double>::infinity();
    TrajectoryPlot trajectory;
    trajectory.set_result(broken);
    const QImage path = draw(trajectory);
    const QRect area = GlidePlotBaseTestAccess::frame(trajectory);
    const auto track = colour_hits(path, GlidePlotBase::TRACK_COLOR, 30);
    EXPECT_NEAR(track.box.top(), area.top(), 2);
    EXPECT_NEAR(track.box.bottom(), area.top() + area.height(), 2);
    PitchSpeedPlot pitch;
    pitch.set_result(broken);
    const QImage curves = draw(pitch);
    // The scale ignores the infinite sample: 8 m/s stays where -10 ... 10 puts it.
    EXPECT_TRUE(colour_near(curves, GlidePlotBase::SPEED_COLOR,
                            QPoint(area.left() + area.width() / 4, static_cast<int>(area.bottom() - 18.0 / 20.0 * area.height()))));
}

// The charts share the glide window's width with its settings: at 300 px,
// in either language, the titles, the empty-state message and the legend
// are painted whole inside the chart (the English title ran past its right
// edge, being placed for the short Japanese one).
TEST(GlidePlots, TheTextsStayWholeInANarrowChart) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const bool computed : {false, true}) {
            TrajectoryPlot trajectory;
            PitchSpeedPlot pitch;
            if (computed) {
                trajectory.set_result(straight_glide());
                pitch.set_result(straight_glide());
            }
            for (GlidePlotBase* plot : {static_cast<GlidePlotBase*>(&trajectory), static_cast<GlidePlotBase*>(&pitch)}) {
                plot->resize(300, 400);
                EXPECT_EQ(halvane::testing::painted_text_faults(halvane::testing::painted_texts(plot), plot->size())
                              .join("; ")
                              .toStdString(),
                          "")
                    << code << (computed ? " computed" : " empty");
            }
        }
    }
}

}  // namespace
}  // namespace halvane::optimisation::ui
