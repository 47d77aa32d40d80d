// The software camera matrices and the ray-box test used for picking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <Eigen/Geometry>

#include "geometry3d/view_math.h"

using namespace halvane;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using Eigen::Vector4d;

TEST(ViewMath, TranslateMovesPointsNotDirections) {
    EXPECT_EXACT(translate_matrix(0, 0, 0), Matrix4d::Identity());
    Matrix4d t = translate_matrix(1, 2, 3);
    EXPECT_EXACT(t * Vector4d(0, 0, 0, 1), Vector4d(1, 2, 3, 1));
    EXPECT_EXACT(t * Vector4d(5, -1, 2, 0), Vector4d(5, -1, 2, 0));
    EXPECT_EXACT(translate_matrix(1, 2, 3) * translate_matrix(-1, -2, -3), Matrix4d::Identity());
}

TEST(ViewMath, RotateXIsRightHanded) {
    Matrix4d r = rotate_x_matrix(90.0);
    EXPECT_TRUE((r * Vector4d(0, 1, 0, 1)).isApprox(Vector4d(0, 0, 1, 1), 1e-15));
    EXPECT_TRUE((r * Vector4d(0, 0, 1, 1)).isApprox(Vector4d(0, -1, 0, 1), 1e-15));
    EXPECT_EXACT(r(0, 0), 1.0);
    EXPECT_TRUE((rotate_x_matrix(30.0) * rotate_x_matrix(-30.0)).isApprox(Matrix4d::Identity(), 1e-15));
}

TEST(ViewMath, PerspectiveMapsTheFrustumToTheCube) {
    const double fovy = 40.0, aspect = 1.5, n = 0.01, f = 100.0;
    Matrix4d p = perspective_matrix(fovy, aspect, n, f);
    auto ndc = [&](Vector3d eye) {
        Vector4d c = p * eye.homogeneous();
        return Vector3d(c.head<3>() / c.w());
    };
    double half = std::tan(fovy / 2.0 * std::numbers::pi / 180.0);
    // Near and far planes go to z = -1 and +1; the frustum edges to x, y = +-1.
    EXPECT_NEAR(ndc(Vector3d(0, 0, -n)).z(), -1.0, 1e-12);
    EXPECT_NEAR(ndc(Vector3d(0, 0, -f)).z(), 1.0, 1e-9);
    EXPECT_NEAR(ndc(Vector3d(0, 5.0 * half, -5.0)).y(), 1.0, 1e-12);
    EXPECT_NEAR(ndc(Vector3d(5.0 * half * aspect, 0, -5.0)).x(), 1.0, 1e-12);
    EXPECT_EXACT(p(3, 2), -1.0);
    EXPECT_EXACT(p(3, 3), 0.0);
}

TEST(ViewMath, LookAtPlacesTheEyeAtTheOrigin) {
    const double d = 3.19;
    Matrix4d v = look_at_matrix(Vector3d(0, 0, d), Vector3d(0, 0, 0), Vector3d(0, 1, 0));
    EXPECT_TRUE(v.isApprox(translate_matrix(0, 0, -d), 1e-15));
    // An oblique camera: the eye goes to the origin, the target onto -Z, the
    // up vector into the upper half of the view.
    Vector3d eye(2, 3, -1), target(0.5, -0.5, 1.0), up(0, 0, 1);
    Matrix4d m = look_at_matrix(eye, target, up);
    EXPECT_LT((m * eye.homogeneous()).head<3>().norm(), 1e-15);
    Vector3d t = (m * target.homogeneous()).head<3>();
    EXPECT_NEAR(t.x(), 0.0, 1e-15);
    EXPECT_NEAR(t.y(), 0.0, 1e-15);
    EXPECT_NEAR(t.z(), -(target - eye).norm(), 1e-15);
    EXPECT_GT((m * Vector4d(up.x(), up.y(), up.z(), 0.0)).y(), 0.0);
    EXPECT_NEAR((m.topLeftCorner<3, 3>().determinant()), 1.0, 1e-12);
}

TEST(ViewMath, RayBoxSlabTest) {
    const Vector3d mins(-1, -1, -1), maxs(1, 1, 1);
    struct Case {
        const char* name;
        Vector3d origin, direction;
        std::optional<double> expected;
    };
    const double tiny = 1e-13;
    for (const Case& c : {
             Case{"ahead", Vector3d(-6, 0, 0), Vector3d(1, 0, 0), 5.0},
             Case{"ahead_scaled_direction", Vector3d(-6, 0, 0), Vector3d(2, 0, 0), 2.5},
             Case{"inside", Vector3d(0.2, 0.3, -0.5), Vector3d(0, 0, 1), 0.0},
             Case{"behind", Vector3d(5, 0, 0), Vector3d(1, 0, 0), std::nullopt},
             Case{"ends_at_origin", Vector3d(1, 0, 0), Vector3d(1, 0, 0), 0.0},
             Case{"miss", Vector3d(-6, 2, 0), Vector3d(1, 0, 0), std::nullopt},
             Case{"diagonal_miss", Vector3d(-3, 0, 1), Vector3d(1, 1, 0).normalized(), std::nullopt},
             Case{"through_diagonal", Vector3d(-2, -2, -2), Vector3d(1, 1, 1), 1.0},
             Case{"grazing_corner", Vector3d(2, 0, 0), Vector3d(-1, 1, 1), 1.0},
             Case{"grazing_edge", Vector3d(-2, 0, 1), Vector3d(1, 1, 0), 1.0},
             Case{"parallel_on_face", Vector3d(-5, 1, 0), Vector3d(1, 0, 0), 4.0},
             Case{"parallel_outside", Vector3d(-5, 1.0000001, 0), Vector3d(1, tiny, 0), std::nullopt},
             Case{"zero_inside", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 0.0},
             Case{"zero_outside", Vector3d(0, 0, 2), Vector3d(0, 0, 0), std::nullopt},
         }) {
        std::optional<double> t = ray_intersects_aabb(c.origin, c.direction, mins, maxs);
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.name;
        if (t) {
            EXPECT_NEAR(*t, *c.expected, 1e-12) << c.name;
        }
    }
    // A component of exactly 1e-12 is divided by, not taken as parallel: in a
    // very long box the slab of y is crossed from t = 1e12 on. Below 1e-12
    // the ray counts as parallel and, starting outside that slab, misses.
    const Vector3d long_maxs(1e13, 1, 1);
    std::optional<double> slow = ray_intersects_aabb(Vector3d(-2, -2, 0), Vector3d(1, 1e-12, 0), mins, long_maxs);
    ASSERT_TRUE(slow.has_value());
    EXPECT_NEAR(*slow, 1e12, 1e-3);
    EXPECT_FALSE(ray_intersects_aabb(Vector3d(-2, -2, 0), Vector3d(1, 9.9e-13, 0), mins, long_maxs).has_value());
}

// A box of a part whose vertices are not numbers is drawn nowhere, so no ray
// hits it: neither a ray aimed at where the box would be nor one pointing
// away from it, whether the NaN is in a bound, the origin or the direction.
TEST(ViewMath, RayBoxSlabTestMissesWhatIsNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vector3d mins(-1, -1, -1), maxs(1, 1, 1);
    struct Case {
        const char* name;
        Vector3d origin, direction, lo, hi;
    };
    for (const Case& c : {
             Case{"nan_min_ahead", Vector3d(-6, 0, 0), Vector3d(1, 0, 0), Vector3d(nan, -1, -1), maxs},
             Case{"nan_min_away", Vector3d(-6, 0, 0), Vector3d(-1, 0, 0), Vector3d(nan, -1, -1), maxs},
             Case{"nan_max_other_axis", Vector3d(-6, 0, 0), Vector3d(1, 0.1, 0), mins, Vector3d(1, 1, nan)},
             Case{"nan_box_parallel", Vector3d(-6, 0, 0), Vector3d(1, 0, 0), mins, Vector3d(1, nan, 1)},
             Case{"nan_box", Vector3d(-6, 0, 0), Vector3d(1, 0, 0), Vector3d::Constant(nan), Vector3d::Constant(nan)},
             Case{"nan_origin", Vector3d(nan, 0, 0), Vector3d(1, 0, 0), mins, maxs},
             Case{"nan_direction", Vector3d(-6, 0, 0), Vector3d(1, nan, 0), mins, maxs},
         }) {
        EXPECT_FALSE(ray_intersects_aabb(c.origin, c.direction, c.lo, c.hi).has_value()) << c.name;
    }
}
