// Shared pieces of the simulator view's widget and drawing tests.
#pragma once

#include <QImage>
#include <QPointF>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/scene_tree.h"
#include "geometry3d/view_math.h"
#include "support/test_support.h"
#include "view3d/ui/model_tree_base.h"

namespace halvane::flight::testing {

// Sends the tree decoration images to a temporary folder.
inline void use_temp_tree_icon_dir() {
    static halvane::testing::TempDir dir;
    set_tree_icon_dir(QString::fromStdString((dir.path() / ".tree_icons").string()));
}

// Where a scene point lands in the view with the camera of the next frame,
// in widget pixels.
inline QPointF project_scene_point(const FlightSimWidget& view, const Vec3& p) {
    const CameraPlacement c = view.camera_placement();
    const double w = view.width(), h = view.height();
    const double near = near_plane(view.walk_mode, view.camera().mode());
    const Eigen::Matrix4d m = perspective_matrix(FIELD_OF_VIEW_DEG, w / std::max(h, 1.0), near, FAR_PLANE_M) *
                              look_at_matrix(c.eye, c.target, c.up);
    Eigen::Vector4d clip = m * Eigen::Vector4d(p.x(), p.y(), p.z(), 1.0);
    clip /= clip[3];
    return QPointF((clip[0] + 1.0) / 2.0 * w, (1.0 - clip[1]) / 2.0 * h);
}

// Two samples of an aircraft in flight ten seconds apart: a replay that
// lasts for many frames.
inline std::vector<simulation_db::FlightSample> lasting_track() {
    simulation_db::FlightSample first;
    first.state = FlightModel::FLYING;
    simulation_db::FlightSample last = first;
    last.time_s = 10.0;
    return {first, last};
}

inline bool near_colour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels that differ by more than `tolerance` in some channel, inside `area`
// (the whole image when null).
inline int changed_pixels(const QImage& a, const QImage& b, QRect area = {}, int tolerance = 12) {
    if (area.isNull()) area = a.rect();
    area &= a.rect() & b.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += near_colour(QColor(a.pixel(x, y)), QColor(b.pixel(x, y)), tolerance) ? 0 : 1;
    }
    return count;
}

inline int count_pixels(const QImage& image, QRect area, const std::function<bool(QColor)>& wanted) {
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += wanted(QColor(image.pixel(x, y))) ? 1 : 0;
    }
    return count;
}

// A fresh 640 x 400 simulator view whose status messages are collected.
class SimViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { use_temp_tree_icon_dir(); }
    void SetUp() override {
        view = std::make_unique<FlightSimWidget>();
        view->resize(640, 400);
        view->status_callback = [this](const QString& text) { messages.push_back(text); };
    }

    std::unique_ptr<FlightSimWidget> view;
    QStringList messages;
};

}  // namespace halvane::flight::testing
