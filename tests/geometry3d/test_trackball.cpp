// The virtual trackball and the quaternion helpers it rests on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "geometry3d/quaternion.h"
#include "geometry3d/trackball.h"
#include "support/trackball_access.h"

using namespace halvane;
using Eigen::Quaterniond;
using Eigen::Vector3d;

namespace {

constexpr double kPi = std::numbers::pi;

// The same rotation (q and -q are one rotation).
bool same_rotation(const Quaterniond& a, const Quaterniond& b, double tol = 1e-12) {
    return std::fabs(std::fabs(a.dot(b)) - 1.0) < tol;
}

}  // namespace

TEST(Trackball, ProjectsOntoSphereAndSheet) {
    EXPECT_TRUE(TrackballTestAccess::project_to_sphere(200, 150, 400, 300).isApprox(Vector3d(0, 0, 1), 1e-15));
    // 150 pixels right of the centre: nx = 1, in the sheet with z = 0.32.
    Vector3d v = TrackballTestAccess::project_to_sphere(350, 150, 400, 300);
    Vector3d expected = Vector3d(1.0, 0.0, 0.32).normalized();
    EXPECT_TRUE(v.isApprox(expected, 1e-15));
    EXPECT_NEAR(v.x(), 0.952, 5e-4);
    EXPECT_NEAR(v.z(), 0.305, 5e-4);
    // Inside the sphere part: (nx, ny, sqrt(r^2 - d^2)) normalised; above the
    // centre gives positive y.
    Vector3d up = TrackballTestAccess::project_to_sphere(200, 120, 400, 300);
    double ny = 30.0 / 150.0;
    EXPECT_TRUE(up.isApprox(Vector3d(0, ny, std::sqrt(0.64 - ny * ny)).normalized(), 1e-15));
    // Sphere and sheet meet continuously at d^2 = r^2 / 2.
    double edge = 150.0 * 0.8 / std::sqrt(2.0);
    Vector3d in = TrackballTestAccess::project_to_sphere(200 + edge - 1e-7, 150, 400, 300);
    Vector3d out = TrackballTestAccess::project_to_sphere(200 + edge + 1e-7, 150, 400, 300);
    EXPECT_LT((in - out).norm(), 1e-8);
    for (double x : {-5000.0, 0.0, 123.0, 399.0, 9000.0}) {
        for (double y : {-700.0, 0.0, 150.0, 299.0}) {
            Vector3d p = TrackballTestAccess::project_to_sphere(x, y, 400, 300);
            EXPECT_NEAR(p.norm(), 1.0, 1e-15);
            EXPECT_GT(p.z(), 0.0);
            if (y != 150.0) {
                EXPECT_EQ(p.y() > 0, y < 150.0);
            }
        }
    }
}

TEST(Trackball, WorkedDragStep) {
    Trackball tb;
    tb.start_drag(200, 150, 400, 300);
    tb.drag(350, 150, 400, 300);
    Eigen::AngleAxisd turned(tb.orientation);
    EXPECT_NEAR(turned.angle(), std::acos(Vector3d(1.0, 0.0, 0.32).normalized().z()), 1e-12);
    EXPECT_NEAR(turned.angle(), 1.261, 5e-4);
    EXPECT_TRUE(turned.axis().isApprox(Vector3d(0, 1, 0), 1e-12));
    // The surface facing the viewer moves right.
    EXPECT_GT((tb.orientation * Vector3d(0, 0, 1)).x(), 0.0);
    ASSERT_TRUE(TrackballTestAccess::last_vec(tb).has_value());
    EXPECT_TRUE(TrackballTestAccess::last_vec(tb)->isApprox(TrackballTestAccess::project_to_sphere(350, 150, 400, 300)));
}

TEST(Trackball, DragUpTurnsAboutMinusX) {
    Trackball tb;
    tb.start_drag(200, 150, 400, 300);
    tb.drag(200, 100, 400, 300);
    Eigen::AngleAxisd turned(tb.orientation);
    EXPECT_TRUE(turned.axis().isApprox(Vector3d(-1, 0, 0), 1e-12));
    EXPECT_GT((tb.orientation * Vector3d(0, 0, 1)).y(), 0.0);
}

TEST(Trackball, StepsComposeFromTheLeft) {
    Trackball tb;
    const Quaterniond start(Eigen::AngleAxisd(0.7, Vector3d(1, 2, 3).normalized()));
    tb.orientation = start;
    tb.start_drag(100, 100, 400, 300);
    tb.drag(180, 120, 400, 300);
    tb.drag(220, 60, 400, 300);
    auto step = [](Vector3d a, Vector3d b) {
        return Quaterniond(Eigen::AngleAxisd(std::acos(a.dot(b)), a.cross(b).normalized()));
    };
    Vector3d p0 = TrackballTestAccess::project_to_sphere(100, 100, 400, 300);
    Vector3d p1 = TrackballTestAccess::project_to_sphere(180, 120, 400, 300);
    Vector3d p2 = TrackballTestAccess::project_to_sphere(220, 60, 400, 300);
    EXPECT_TRUE(same_rotation(tb.orientation, step(p1, p2) * step(p0, p1) * start));
}

TEST(Trackball, IdleTinyAndResetBehaviour) {
    Trackball tb;
    // Press and release at one point: nothing turns.
    tb.start_drag(200, 150, 400, 300);
    tb.drag(200, 150, 400, 300);
    tb.end_drag();
    EXPECT_FALSE(TrackballTestAccess::last_vec(tb).has_value());
    EXPECT_TRUE(tb.orientation.isApprox(Quaterniond::Identity()));
    // A drag without a press only records the position.
    tb.drag(300, 100, 400, 300);
    EXPECT_TRUE(tb.orientation.isApprox(Quaterniond::Identity()));
    EXPECT_TRUE(TrackballTestAccess::last_vec(tb).has_value());
    // Moves below the threshold never add up, each being measured from the
    // last.
    Trackball slow;
    slow.start_drag(200, 150, 400, 300);
    for (int i = 1; i <= 100; ++i) slow.drag(200 + i * 1e-5, 150, 400, 300);
    EXPECT_EXACT(slow.orientation.coeffs(), Quaterniond::Identity().coeffs());
    // Reset during a drag returns to idle and the identity.
    tb.start_drag(10, 10, 400, 300);
    tb.drag(60, 40, 400, 300);
    tb.reset();
    EXPECT_FALSE(TrackballTestAccess::last_vec(tb).has_value());
    EXPECT_EXACT(tb.orientation.coeffs(), Quaterniond::Identity().coeffs());
    tb.drag(100, 100, 400, 300);
    EXPECT_EXACT(tb.orientation.coeffs(), Quaterniond::Identity().coeffs());
}

TEST(Trackball, RotationMatrixForOpenGL) {
    Trackball tb;
    std::array<float, 16> identity = tb.rotation_matrix4();
    for (int i = 0; i < 16; ++i) EXPECT_EXACT(identity[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    tb.orientation = Quaterniond(Eigen::AngleAxisd(kPi / 2, Vector3d::UnitY()));
    tb.orientation.coeffs() *= 3.0;  // not unit: normalised when read
    std::array<float, 16> m = tb.rotation_matrix4();
    EXPECT_NEAR(m[8], 1.0f, 1e-7f);   // row 0, column 2
    EXPECT_NEAR(m[2], -1.0f, 1e-7f);  // row 2, column 0
    EXPECT_NEAR(m[5], 1.0f, 1e-7f);
    EXPECT_EXACT(m[15], 1.0f);
    EXPECT_EXACT(m[3], 0.0f);
    EXPECT_EXACT(m[12], 0.0f);
    EXPECT_NEAR(tb.orientation.norm(), 1.0, 1e-15);
}

TEST(Quaternion, RotationMatrixNormalisesInPlace) {
    Quaterniond q(2.0, 0.0, 0.0, 2.0);  // 90 degrees about z, length 2*sqrt(2)
    Eigen::Matrix3d r = rotation_matrix(q);
    EXPECT_NEAR(q.norm(), 1.0, 1e-15);
    EXPECT_TRUE((r * Vector3d::UnitX()).isApprox(Vector3d::UnitY(), 1e-15));
}

TEST(Quaternion, FromMatrixChecksOrthogonality) {
    const Quaterniond q(Eigen::AngleAxisd(1.1, Vector3d(-0.3, 0.8, 0.2).normalized()));
    Eigen::Matrix3d r = q.toRotationMatrix();
    EXPECT_TRUE(same_rotation(quaternion_from_matrix(r), q));
    Eigen::Matrix3d nearly = r;
    nearly(0, 1) += 4e-7;  // within 1e-6
    EXPECT_NO_THROW(quaternion_from_matrix(nearly));
    Eigen::Matrix3d skewed = r;
    skewed(0, 1) += 1e-4;
    EXPECT_THROW(quaternion_from_matrix(skewed), InvalidValue);
    EXPECT_THROW(quaternion_from_matrix(-Eigen::Matrix3d::Identity()), InvalidValue);  // a reflection

    // The three-quarter view of the propeller view: rows right, up, back.
    Vector3d d = Vector3d(-0.72, 0.34, 0.6).normalized();
    Vector3d right = Vector3d::UnitY().cross(d).normalized();
    Vector3d up = d.cross(right);
    Eigen::Matrix3d view;
    view.row(0) = right;
    view.row(1) = up;
    view.row(2) = d;
    Quaterniond v = quaternion_from_matrix(view);
    Quaterniond expected(0.8919, 0.1568, 0.4178, 0.0734);
    EXPECT_LT((v.coeffs() - (v.w() < 0 ? -1.0 : 1.0) * expected.coeffs()).cwiseAbs().maxCoeff(), 1e-4);
}

TEST(Quaternion, EigenSlerpTakesTheShorterArc) {
    const Quaterniond a = Quaterniond::Identity();
    const Quaterniond b(Eigen::AngleAxisd(0.6, Vector3d::UnitZ()));
    Quaterniond b_neg = b;
    b_neg.coeffs() *= -1.0;  // the same rotation, other hemisphere
    Quaterniond half = a.slerp(0.5, b_neg);
    EXPECT_NEAR(Eigen::AngleAxisd(half).angle(), 0.3, 1e-12);
}
