// The source–doublet panel method's preview: the wake cut back to the
// painter's limit, on a copy; surface panels and Cp colours drawn by the
// shared painter.
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

#include "panel/suscap_shapes.h"
#include "panel/ui/katz_model_preview.h"
#include "panel/ui/katz_result_plot.h"

namespace halvane::panel_ui {
namespace {

// A flat plate of one panel and a wake of three panels behind it.
std::shared_ptr<katz::KatzModel> plate_with_wake(bool with_wake) {
    Corners plate(1, 12);
    plate << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0;
    auto m = std::make_shared<katz::KatzModel>();
    m->surface = katz::make_geometry(plate);
    if (with_wake) {
        Corners w(3, 12);
        w << 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0,  //
            2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0,   //
            3, 0, 0, 4, 0, 0, 4, 1, 0, 3, 1, 0;
        m->wake = katz::make_geometry(w);
    }
    return m;
}

TEST(KatzModelPreview, WakeCutBackToTheLimit) {
    KatzModelPreview preview;
    EXPECT_EQ(preview.wake_quads(10.0).rows(), 0);  // no model
    auto model = plate_with_wake(true);
    const Corners before = model->wake->corners;
    preview.set_model(model);
    const Corners all = preview.wake_quads(10.0);
    EXPECT_EXACT(all, before);  // wholly upstream: unchanged
    const Corners cut = preview.wake_quads(2.5);
    ASSERT_EQ(cut.rows(), 2);  // the panel starting at x = 3 is dropped
    EXPECT_EXACT(cut(1, 3), 2.5);
    EXPECT_EXACT(cut(1, 6), 2.5);
    EXPECT_EXACT(cut(1, 0), 2.0);
    EXPECT_EQ(preview.wake_quads(3.0).rows(), 2);  // smallest x equal to the limit: dropped
    EXPECT_EXACT(model->wake->corners, before);
    preview.set_model(plate_with_wake(false));
    EXPECT_EQ(preview.wake_quads(10.0).rows(), 0);
}

TEST(KatzModelPreview, DrawsSurfaceCpAndClears) {
    KatzModelPreview preview;
    preview.resize(400, 300);
    auto light = [](QColor c) { return c.red() > 190 && c.green() > 200 && c.blue() > 220; };
    auto count = [](const QImage& image, const std::function<bool(QColor)>& pick) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) n += pick(image.pixelColor(x, y));
        }
        return n;
    };
    const int empty = count(preview.grab().toImage(), light);
    const suscap::PanelSet s = suscap::sphere(1.0, 12, 8);
    Corners c(s.n(), 12);
    for (Eigen::Index p = 0; p < s.n(); ++p) {
        for (int k = 0; k < 4; ++k) c.block(p, 3 * k, 1, 3) = s.nodes().row(s.quads()(p, k));
    }
    auto built = std::make_shared<katz::KatzModel>();
    built->surface = katz::make_geometry(c);
    std::shared_ptr<const katz::KatzModel> model = built;
    preview.set_model(model, std::nullopt, QStringLiteral("note"));
    EXPECT_GT(count(preview.grab().toImage(), light), empty + 300);
    Eigen::VectorXd cp(s.n());
    for (Eigen::Index i = 0; i < cp.size(); ++i) cp[i] = i < cp.size() / 2 ? -1.0 : 1.0;
    preview.set_model(model, cp);
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 110; };
    EXPECT_GT(count(preview.grab().toImage(), red), 300);
    EXPECT_EQ(preview.note(), QStringLiteral("note"));
    preview.clear(QStringLiteral("機体を選ぶと表示します"));
    EXPECT_FALSE(preview.katz_model());
    EXPECT_EQ(count(preview.grab().toImage(), red), 0);
}

int count_pixels(const QImage& image, const std::function<bool(QColor)>& pick) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += pick(image.pixelColor(x, y));
    }
    return n;
}

TEST(KatzResultPlot, CpScatterAndSignedCirculation) {
    KatzResultPlot plot;
    plot.resize(600, 240);
    auto colour = [](const char* hex) {
        const QColor want(hex);
        return [want](QColor c) {
            return std::abs(c.red() - want.red()) < 30 && std::abs(c.green() - want.green()) < 30 &&
                   std::abs(c.blue() - want.blue()) < 30;
        };
    };
    EXPECT_EQ(count_pixels(plot.grab().toImage(), colour("#1565c0")), 0);
    auto r = std::make_shared<katz::KatzPanelResult>();
    const int n = 400;
    r->collocation = katz::Points::Zero(n, 3);
    r->collocation.col(0) = Eigen::VectorXd::LinSpaced(n, 0.0, 2.0);
    r->cp = Eigen::VectorXd::LinSpaced(n, -1.0, 1.0);
    r->patch = katz::IndexArray::Zero(n);
    r->patch_names = {"wing_right"};
    // Strips: the wing (negative Γ, lifting) and the fin.
    r->strip_y = Eigen::VectorXd::LinSpaced(10, -5.0, 5.0);
    r->circulation = -Eigen::VectorXd::LinSpaced(10, 0.0, 1.0).array().sin().matrix();
    r->strip_part = {"wing", "wing", "wing", "wing", "wing", "wing", "wing", "wing", "fin", "fin"};
    plot.set_result(r);
    const QImage image = plot.grab().toImage();
    EXPECT_GT(count_pixels(image, colour("#1565c0")), 200);  // Cp points and the wing curve
    EXPECT_GT(count_pixels(image, colour("#d84315")), 10);   // the fin's curve
    // The curve of a lifting wing (−Γ > 0) lies above the zero line: in the
    // upper part of the right box.
    int upper = 0;
    for (int y = 26; y < 26 + 87; ++y) {
        for (int x = 344; x < 600 - 18; ++x) upper += colour("#1565c0")(image.pixelColor(x, y));
    }
    EXPECT_GT(upper, 0);
}

}  // namespace
}  // namespace halvane::panel_ui
