// The source–doublet panel method's preview: the wake cut back to the
// painter's limit, on a copy; surface panels and Cp colours drawn by the
// shared painter.
#include <QImage>
#include <gtest/gtest.h>

#include "panel/suscap_shapes.h"
#include "panel/ui/katz_model_preview.h"

namespace halvane::panel_ui {
namespace {

// A flat plate of one panel and a wake of three panels behind it.
std::shared_ptr<katz::KatzModel> plate_with_wake(bool with_wake) {
    Corners plate(1, 12);
    plate << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0;
    auto m = std::make_shared<katz::KatzModel>(katz::KatzModel{katz::make_geometry(plate)});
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
    EXPECT_EQ(all, before);  // wholly upstream: unchanged
    const Corners cut = preview.wake_quads(2.5);
    ASSERT_EQ(cut.rows(), 2);  // the panel starting at x = 3 is dropped
    EXPECT_EQ(cut(1, 3), 2.5);
    EXPECT_EQ(cut(1, 6), 2.5);
    EXPECT_EQ(cut(1, 0), 2.0);
    EXPECT_EQ(preview.wake_quads(3.0).rows(), 2);  // smallest x equal to the limit: dropped
    EXPECT_EQ(model->wake->corners, before);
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
    auto model = std::make_shared<const katz::KatzModel>(katz::KatzModel{katz::make_geometry(c)});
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

}  // namespace
}  // namespace halvane::panel_ui
