// Conversions between the analysis frame (Y up, Z aft) and the modelling
// frame (Y aft, Z up).
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <array>
#include <vector>

#include "common/errors.h"
#include "geometry3d/coordinate_system.h"

using namespace halvane;
using namespace halvane::coordinate_system;
using Eigen::Vector3d;

namespace {

using Conversion = Vector3d (*)(const Vector3d&);

struct Named {
    const char* name;
    Conversion f;
};

const std::array<Named, 6> kConversions{{
    {"analysis_to_modeling_point", analysis_to_modeling_point},
    {"modeling_to_analysis_point", modeling_to_analysis_point},
    {"analysis_to_modeling_vector", analysis_to_modeling_vector},
    {"modeling_to_analysis_vector", modeling_to_analysis_vector},
    {"analysis_to_modeling_axial", analysis_to_modeling_axial},
    {"modeling_to_analysis_axial", modeling_to_analysis_axial},
}};

// The reflection that exchanges Y and Z.
Eigen::Matrix3d reflection() {
    Eigen::Matrix3d p;
    p << 1, 0, 0, 0, 0, 1, 0, 1, 0;
    return p;
}

}  // namespace

TEST(CoordinateSystem, EveryConversionIsItsOwnInverse) {
    const Vector3d v(1.5, -2.25, 3.125);
    for (const Named& c : kConversions) EXPECT_EXACT(c.f(c.f(v)), v) << c.name;
    EXPECT_EXACT(modeling_to_analysis_point(analysis_to_modeling_point(v)), v);
    EXPECT_EXACT(modeling_to_analysis_axial(analysis_to_modeling_axial(v)), v);
}

TEST(CoordinateSystem, PolarAndAxialValues) {
    EXPECT_EXACT(analysis_to_modeling_point(Vector3d(1, 2, 3)), Vector3d(1, 3, 2));
    EXPECT_EXACT(modeling_to_analysis_point(Vector3d(1, 3, 2)), Vector3d(1, 2, 3));
    EXPECT_EXACT(analysis_to_modeling_vector(Vector3d(0, 1, 0)), Vector3d(0, 0, 1));  // a force up stays up
    EXPECT_EXACT(analysis_to_modeling_axial(Vector3d(1, 2, 3)), Vector3d(-1, -3, -2));
    EXPECT_EXACT(modeling_to_analysis_axial(Vector3d(-1, -3, -2)), Vector3d(1, 2, 3));
    // A turn about the analysis up axis is a turn about the modelling up axis
    // with the opposite sign, because the modelling frame is left-handed.
    EXPECT_EXACT(analysis_to_modeling_axial(Vector3d(0, 1, 0)), Vector3d(0, 0, -1));
}

TEST(CoordinateSystem, AxialVectorsFollowTheCrossProductRule) {
    // An axial vector such as a moment r x F converts as the cross product of
    // the converted polar vectors.
    const Vector3d r(0.3, -1.2, 2.0), f(4.0, 0.5, -1.5);
    EXPECT_TRUE(analysis_to_modeling_axial(r.cross(f))
                    .isApprox(analysis_to_modeling_vector(r).cross(analysis_to_modeling_vector(f)), 1e-15));
    EXPECT_TRUE(modeling_to_analysis_axial(r.cross(f))
                    .isApprox(modeling_to_analysis_vector(r).cross(modeling_to_analysis_vector(f)), 1e-15));
    // The same as det(P) * P for the reflection P.
    EXPECT_TRUE(analysis_to_modeling_axial(r).isApprox(reflection().determinant() * reflection() * r, 1e-15));
}

TEST(CoordinateSystem, SequencesMustHoldThreeValues) {
    std::vector<double> three{1, 2, 3};
    EXPECT_EXACT(analysis_to_modeling_point(std::span<const double>(three)), Vector3d(1, 3, 2));
    EXPECT_EXACT(modeling_to_analysis_axial(std::span<const double>(three)), Vector3d(-1, -3, -2));
    std::vector<double> two{1, 2}, four{1, 2, 3, 4};
    try {
        analysis_to_modeling_point(std::span<const double>(two));
        FAIL() << "two values accepted";
    } catch (const InvalidValue& e) {
        EXPECT_NE(std::string(e.what()).find('3'), std::string::npos);
        EXPECT_NE(std::string(e.what()).find('2'), std::string::npos);
    }
    EXPECT_THROW(modeling_to_analysis_vector(std::span<const double>(four)), InvalidValue);
    EXPECT_THROW(analysis_to_modeling_axial(std::span<const double>()), InvalidValue);
}

TEST(CoordinateSystem, AxisNames) {
    using Pair = std::pair<std::string, int>;
    EXPECT_EQ(modeling_axis_to_internal("Y"), (Pair{"z", 1}));
    EXPECT_EQ(modeling_axis_to_internal("z", -3), (Pair{"y", -1}));
    EXPECT_EQ(modeling_axis_to_internal("x", 0), (Pair{"x", 1}));
    EXPECT_EQ(internal_axis_to_modeling("Z", 7), (Pair{"y", 1}));
    EXPECT_EQ(internal_axis_to_modeling("y", -1), (Pair{"z", -1}));
    for (const auto& [from, to] : INTERNAL_TO_MODELING_AXIS) {
        EXPECT_EQ(modeling_axis_to_internal(internal_axis_to_modeling(from).first).first, from);
    }
    try {
        internal_axis_to_modeling("W");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "未知の解析内部軸: 'W'");
    }
    try {
        modeling_axis_to_internal("xy", 1);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "未知のモデリング軸: 'xy'");
    }
}

TEST(CoordinateSystem, AxisColours) {
    ASSERT_EQ(MODELING_AXIS_COLORS.size(), 3u);
    EXPECT_EQ(MODELING_AXIS_COLORS[0].axis, "x");
    EXPECT_EQ(MODELING_AXIS_COLORS[0].rgb, (std::array<int, 3>{230, 70, 70}));
    EXPECT_EQ(MODELING_AXIS_COLORS[1].axis, "y");
    EXPECT_EQ(MODELING_AXIS_COLORS[1].rgb, (std::array<int, 3>{90, 150, 235}));
    EXPECT_EQ(MODELING_AXIS_COLORS[2].axis, "z");
    EXPECT_EQ(MODELING_AXIS_COLORS[2].rgb, (std::array<int, 3>{90, 200, 90}));
}
