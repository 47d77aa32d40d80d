// Figures of the Eppler results: what each figure holds (curves, colours,
// limits, titles) and that the saved PNG files decode with their curves
// drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>
#include <vector>

#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/ui/eppler_plotting.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"

namespace ep = halvane::eppler;
namespace pl = halvane::eppler::plotting;
namespace chart = halvane::chart;
using halvane::testing::TempDir;

namespace {

void naca(ep::Eppler& e, const char* code = "2412", int n = 61) {
    const auto c = halvane::theodorsen::naca4(code, n, true);
    e.load_coordinates(Eigen::VectorXd(c.x.matrix()), Eigen::VectorXd(c.y.matrix()));
}

int pixels_of(const QImage& image, const QColor& c) {
    return halvane::testing::colour_hits(image, c).count;
}

// The figure saved through save_all and read back.
QImage saved(const pl::FigurePtr& fig, const TempDir& dir, const std::string& name,
             double dpi = 100.0) {
    halvane::OrderedMap<std::string, pl::FigurePtr> figs;
    figs.insert_or_assign(name, fig);
    const auto paths = pl::save_all(figs, dir.path(), dpi);
    EXPECT_EQ(paths.size(), 1u);
    QImage img;
    EXPECT_TRUE(img.load(QString::fromStdString(paths.at(0).string()), "PNG"));
    return img;
}

TEST(EpplerFigures, AirfoilOutline) {
    TempDir dir;
    ep::Eppler e({.name = "N2412"});
    naca(e);
    ASSERT_EQ(e.st.MSPLI, 0);
    const pl::FigurePtr fig = pl::plot_airfoil(e, {.show_points = true});
    EXPECT_EQ(e.st.MSPLI, 1);  // the spline needed the tangent angles
    chart::Axes& ax = *fig->axes()[0];
    EXPECT_EQ(ax.title, "AIRFOIL N2412");
    EXPECT_TRUE(ax.equal_aspect);
    ASSERT_EQ(ax.series.size(), 2u);
    EXPECT_GT(ax.series[0].x.size(), 61u);  // smoothed
    EXPECT_EQ(ax.series[0].label, "N2412");
    EXPECT_EQ(ax.series[1].x.size(), 61u);  // the contour points
    EXPECT_EXACT(fig->width_in(), 9.0);
    const QImage img = saved(fig, dir, "airfoil", 80.0);
    EXPECT_GT(pixels_of(img, chart::color(pl::CYCLE[0])), 200);
    EXPECT_GT(pixels_of(img, chart::color("#c0392b")), 20);

    // Unsmoothed: the tangent angles are left alone; a colour option.
    ep::Eppler plain;
    naca(plain, "0012", 41);
    const pl::FigurePtr f2 = pl::plot_airfoil(plain, {.smooth = false, .color = "#1e8449"});
    EXPECT_EQ(plain.st.MSPLI, 0);
    const chart::Axes& a2 = *f2->axes()[0];
    EXPECT_EQ(a2.series[0].label, "airfoil");
    EXPECT_EQ(a2.title, "AIRFOIL");
    EXPECT_EQ(a2.series[0].x.size(), 41u);
    EXPECT_GT(pixels_of(saved(f2, dir, "plain"), chart::color("#1e8449")), 100);

    // Three points: drawn as they are.
    ep::Eppler three;
    three.load_coordinates(std::vector<double>{1, 0, 1}, std::vector<double>{0, 0, -0.1});
    EXPECT_EQ(pl::plot_airfoil(three)->axes()[0]->series[0].x.size(), 3u);
}

TEST(EpplerFigures, VelocityDistribution) {
    TempDir dir;
    ep::Eppler e({.name = "N2412", .verbose_panel = 0});
    naca(e);
    e.analyze({0.0, 4.0, 8.0}, false, true);
    e.analyze({2.0}, true, true);
    const pl::FigurePtr fig = pl::plot_velocity_distribution(e, 0, {.show_sonic = 1.2});
    const chart::Axes& ax = *fig->axes()[0];
    ASSERT_EQ(ax.series.size(), 3u);
    EXPECT_EQ(ax.series[1].label, "α = 4.00°");
    EXPECT_EQ(ax.series[2].color, chart::color(pl::CYCLE[2]));
    EXPECT_EXACT(ax.ymin, 0.0);
    EXPECT_GE(*ax.ymax, 1.3);
    EXPECT_EQ(ax.title, "VELOCITY DISTRIBUTION  N2412");
    EXPECT_EQ(ax.hlines.size(), 1u);
    ASSERT_EQ(ax.texts.size(), 2u);  // " sonic" and the box
    EXPECT_NE(ax.texts[1].text.find("t/c = 12."), std::string::npos);
    const QImage img = saved(fig, dir, "vd", 80.0);
    for (int k = 0; k < 3; ++k) EXPECT_GT(pixels_of(img, chart::color(pl::CYCLE[k])), 100) << k;

    // The most recent one: pressure coefficients, y axis inverted.
    const pl::FigurePtr latest = pl::plot_velocity_distribution(e);
    const chart::Axes& cp = *latest->axes()[0];
    EXPECT_TRUE(cp.invert_y);
    EXPECT_EQ(cp.ylabel, "$c_p$");
    EXPECT_THROW(pl::plot_velocity_distribution(e, 2), ep::IndexOutOfRange);
    EXPECT_THROW(pl::plot_velocity_distribution(e, -3), ep::IndexOutOfRange);

    // Limits of a speed plot; a first x of 0 leaves x unscaled; no legend
    // or box without annotation.
    ep::VelocityDistribution vd;
    vd.x = Eigen::Vector3d(0.0, 2.0, 4.0);
    vd.values = Eigen::MatrixXd::Constant(3, 1, 1.2);
    vd.alphas = Eigen::VectorXd::Zero(1);
    const pl::FigurePtr plain = pl::plot_velocity_distribution(vd, {.annotate = false});
    const chart::Axes& a1 = *plain->axes()[0];
    EXPECT_EXACT(*a1.ymax, 1.3);
    EXPECT_EXACT(a1.series[0].x.back(), 4.0);
    EXPECT_FALSE(a1.legend);
    EXPECT_TRUE(a1.texts.empty());
    vd.values(1, 0) = 2.0;
    EXPECT_DOUBLE_EQ(*pl::plot_velocity_distribution(vd)->axes()[0]->ymax, 2.1);
}

ep::BoundaryLayerRecord record(double alpha, std::vector<double> res) {
    ep::BoundaryLayerRecord r;
    r.alpha = alpha;
    for (const double re : res) {
        ep::ReynoldsResult e;
        e.cl = 0.1 * alpha;
        e.cd = 0.008 + 1e-4 * alpha * alpha;
        e.cm = -0.05;
        e.s_trans_upper = 0.5 - 0.02 * alpha;
        e.s_trans_lower = 0.5 + 0.02 * alpha;
        e.cd_upper = 0.004;
        e.cd_lower = 0.004;
        r.re.insert_or_assign(re, e);
    }
    return r;
}

TEST(EpplerFigures, Polars) {
    TempDir dir;
    EXPECT_THROW(pl::plot_polar(std::vector<ep::BoundaryLayerRecord>{}), halvane::InvalidValue);
    const std::vector<ep::BoundaryLayerRecord> recs{record(4.0, {500000.0, 200000.0}),
                                                    record(-2.0, {500000.0, 200000.0}),
                                                    record(0.0, {500000.0})};
    const pl::FigurePtr fig = pl::plot_polar(recs, {.name = "X", .cd_lim = 0.0});
    const auto ax = fig->axes();
    ASSERT_EQ(ax.size(), 4u);
    EXPECT_EQ(fig->suptitle, "POLARS  X");
    // The smaller Reynolds number first.
    EXPECT_EQ(ax[0]->series[0].label, "Re = 200 000");
    EXPECT_EQ(ax[0]->series[0].color, chart::color("#1f4e79"));
    EXPECT_EQ(ax[0]->series[1].color, chart::color("#c0392b"));
    // Drag polar in ascending lift, lift curve in record order.
    EXPECT_EXACT(ax[0]->series[1].y, (std::vector<double>{-0.2, 0.0, 0.4}));
    EXPECT_EXACT(ax[1]->series[1].x, (std::vector<double>{4.0, -2.0, 0.0}));
    EXPECT_EQ(ax[3]->series[1].label, "Re = 200 000 lower");
    EXPECT_EXACT(ax[0]->xmin, 0.0);
    EXPECT_FALSE(ax[0]->xmax.has_value());
    EXPECT_EXACT(pl::plot_polar(recs, {.cd_lim = 0.02})->axes()[0]->xmax, 0.02);
    const QImage img = saved(fig, dir, "polar");
    EXPECT_GT(pixels_of(img, chart::color("#1f4e79")), 100);
    EXPECT_GT(pixels_of(img, chart::color("#c0392b")), 100);

    // Nine Reynolds numbers: the ninth takes the first colour again.
    std::vector<double> nine;
    for (int k = 1; k <= 9; ++k) nine.push_back(1e5 * k);
    const pl::FigurePtr f9 = pl::plot_polar({record(1.0, nine)});
    EXPECT_EQ(f9->axes()[1]->series[8].color, chart::color("#1f4e79"));
    // A figure of the wrong shape.
    EXPECT_THROW(pl::plot_polar(recs, {.fig = chart::Figure::create_grid(4, 4, 1, 3)}),
                 halvane::InvalidValue);
}

TEST(EpplerFigures, BoundaryLayerAndHRDiagram) {
    TempDir dir;
    const pl::FigurePtr empty = pl::plot_boundary_layer({});
    ASSERT_EQ(empty->axes().size(), 2u);
    EXPECT_EQ(empty->axes()[0]->title, "SURFACE DRAG");
    EXPECT_EQ(empty->axes()[1]->title, "SEPARATION");
    EXPECT_EQ(empty->suptitle, "BOUNDARY LAYER");

    ep::Eppler e({.name = "N0012", .verbose_panel = 0, .hr_plot_re_index = 1});
    naca(e, "0012", 61);
    e.analyze({0.0, 3.0, 6.0}, false, true);
    e.boundary_layer({1e6});
    const pl::FigurePtr bl = pl::plot_boundary_layer(e);
    EXPECT_EQ(bl->suptitle, "BOUNDARY LAYER  N0012");
    EXPECT_EQ(bl->axes()[0]->series[0].label, "Re=1 000 000 upper");
    EXPECT_GT(pixels_of(saved(bl, dir, "bl"), chart::color("#1f4e79")), 50);

    const pl::FigurePtr polar = pl::plot_polar(e);
    EXPECT_EQ(polar->suptitle, "POLARS  N0012");
    EXPECT_GT(pixels_of(saved(polar, dir, "polar"), chart::color("#1f4e79")), 100);

    const pl::FigurePtr hr = pl::plot_hr_diagram(e);
    const chart::Axes& ax = *hr->axes()[0];
    ASSERT_EQ(ax.series.size(), 1u);
    EXPECT_EQ(ax.series[0].label, "Re = 1 000 000");
    EXPECT_EQ(ax.hlines.size(), 2u);
    EXPECT_EQ(ax.texts[0].text, " H32 = 1.51509 (laminar separation)");
    EXPECT_GT(pixels_of(saved(hr, dir, "hr", 80.0), chart::color("#1f4e79")), 100);

    const pl::FigurePtr none = pl::plot_hr_diagram(std::vector<ep::HRCurve>{});
    EXPECT_TRUE(none->axes()[0]->series.empty());
    EXPECT_EQ(none->axes()[0]->hlines.size(), 2u);
}

TEST(EpplerFigures, Templates) {
    TempDir dir;
    ep::Eppler e;
    naca(e, "0012", 41);
    const pl::FigurePtr fig = pl::plot_template(e, {100.0, 300.0, 200.0});
    const chart::Axes& ax = *fig->axes()[0];
    EXPECT_EQ(ax.title, "TEMPLATE");
    ASSERT_EQ(ax.series.size(), 6u);  // outline and chord line of each
    EXPECT_EQ(ax.series[0].label, "chord = 300 mm");
    EXPECT_EQ(ax.series[0].color, chart::color("#1f4e79"));
    EXPECT_EQ(ax.series[2].label, "chord = 200 mm");
    EXPECT_EQ(ax.series[2].color, chart::color("#c0392b"));
    EXPECT_EQ(ax.series[4].color, chart::color("#1e8449"));
    EXPECT_EXACT(ax.series[1].y, (std::vector<double>{0.0, 0.0}));
    EXPECT_NEAR(ax.series[3].y[0], 1.15 * 300.0 * 0.12, 0.5);
    ASSERT_EQ(e.results().templates.size(), 1u);
    EXPECT_EXACT(e.results().templates[0].chords, (std::vector<double>{100.0, 300.0, 200.0}));
    const QImage img = saved(fig, dir, "templates", 80.0);
    for (int k = 0; k < 3; ++k) EXPECT_GT(pixels_of(img, chart::color(pl::CYCLE[k])), 50) << k;
}

TEST(EpplerFigures, InverseDesignSummary) {
    TempDir dir;
    ep::Eppler e({.name = "INVERSE DESIGN", .verbose_design = 0, .verbose_panel = 0});
    try {
        pl::plot_inverse_summary(e);
        FAIL();
    } catch (const halvane::Error& err) {
        EXPECT_STREQ(err.what(), "design() を先に実行してください");
    }
    e.design({{12, 10.0}, {24, 8.0}, {0, 6.0}, {44, -1.0}, {60, -3.0}}, {10, 15, 2, 2.0, 0.7},
             {10, 10, 2, 2.0, 0.8});
    const pl::FigurePtr fig = pl::plot_inverse_summary(e);
    const auto ax = fig->axes();
    ASSERT_EQ(ax.size(), 3u);
    EXPECT_EQ(ax[0]->title, "AIRFOIL INVERSE DESIGN");
    EXPECT_TRUE(ax[1]->series[0].step_post);
    EXPECT_EQ(ax[1]->series[0].x.size(), 6u);
    EXPECT_EQ(ax[1]->vlines.size(), 1u);
    EXPECT_EQ(ax[1]->texts[0].text, " JST");
    // Angles 0, then the first, boundary and last design angles.
    ASSERT_EQ(ax[2]->series.size(), 4u);
    EXPECT_EQ(ax[2]->series[1].label, "α = 10.00°");
    EXPECT_EQ(ax[2]->series[2].label, "α = 6.00°");
    EXPECT_EQ(ax[2]->series[3].label, "α = -3.00°");
    EXPECT_EQ(fig->suptitle.rfind("INVERSE DESIGN  INVERSE DESIGN  t/c=", 0), 0u);
    const QImage img = saved(fig, dir, "inverse", 80.0);
    for (int k = 0; k < 4; ++k) EXPECT_GT(pixels_of(img, chart::color(pl::CYCLE[k])), 50) << k;

    // A summary without a name, all angles zero and no boundary element.
    halvane::Json s = *e.results().inverse;
    s.erase("name");
    s["jst"] = 0;
    for (auto& a : s["alpha_star"]) a = 0.0;
    const pl::FigurePtr f2 = pl::plot_inverse_summary(e.st, s);
    EXPECT_EQ(f2->axes()[2]->series.size(), 1u);
    EXPECT_EQ(f2->axes()[2]->series[0].label, "α = 0.00°");
    EXPECT_TRUE(f2->axes()[1]->vlines.empty());
    EXPECT_EQ(f2->suptitle.rfind("INVERSE DESIGN    t/c=", 0), 0u);
    s.erase("vf");
    EXPECT_THROW(pl::plot_inverse_summary(e.st, s), halvane::InvalidValue);
}

TEST(EpplerFigures, SaveAll) {
    TempDir dir;
    const auto folder = dir / "a" / "b";
    EXPECT_TRUE(pl::save_all({}, folder).empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    halvane::OrderedMap<std::string, pl::FigurePtr> figs;
    figs.insert_or_assign("hr", pl::plot_hr_diagram(std::vector<ep::HRCurve>{}));
    figs.insert_or_assign("bl", pl::plot_boundary_layer({}));
    const auto paths = pl::save_all(figs, folder);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder / "hr.png");
    EXPECT_EQ(paths[1], folder / "bl.png");
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(paths[1].string()), "PNG"));
    // 150 dots per inch, cropped to the drawing: at most 11 x 4.4 inches.
    EXPECT_LE(img.width(), 1650);
    EXPECT_GT(img.width(), 1200);
    EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 150.0, 0.5);
}

TEST(EpplerFigures, ReynoldsLabels) {
    EXPECT_EQ(pl::reynolds_label(1000000.0), "Re = 1 000 000");
    EXPECT_EQ(pl::reynolds_label(500000.4, "Re="), "Re=500 000");
    EXPECT_EQ(pl::reynolds_label(999.0), "Re = 999");
}

}  // namespace
