// The two Cartesian frames of the aircraft side and the conversions between
// them. Calculations and aircraft and scene geometry use the analysis frame;
// what the user sees and types is in the modelling frame. The frames share
// origin and units and differ in the Y and Z axes:
//
//   axis   analysis frame                modelling frame
//   X      span, right wing towards +X   span, right wing towards +X
//   Y      up                            aft (nose towards -Y)
//   Z      aft (nose towards -Z)         up
//
// Exchanging Y and Z is a reflection, so polar vectors (points, velocities,
// forces, normals) exchange Y and Z, while axial vectors (angular velocities,
// moments) exchange Y and Z and change the sign of all three components.
// Every conversion is its own inverse.
#pragma once

#include <Eigen/Core>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace halvane::coordinate_system {

struct AxisColor {
    std::string_view axis;
    std::array<int, 3> rgb;  // 8-bit red, green, blue
};

// Display colour of each modelling axis, in the order x, y, z: X red, Y (aft)
// blue, Z (up) green.
inline constexpr std::array<AxisColor, 3> MODELING_AXIS_COLORS{{
    {"x", {230, 70, 70}},
    {"y", {90, 150, 235}},
    {"z", {90, 200, 90}},
}};

// Modelling name of each analysis axis, and the inverse map (the same pairs).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> INTERNAL_TO_MODELING_AXIS{{
    {"x", "x"}, {"y", "z"}, {"z", "y"},
}};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> MODELING_TO_INTERNAL_AXIS{{
    {"x", "x"}, {"z", "y"}, {"y", "z"},
}};

// (x, y, z) -> (x, z, y)
Eigen::Vector3d analysis_to_modeling_point(const Eigen::Vector3d& p);
Eigen::Vector3d modeling_to_analysis_point(const Eigen::Vector3d& p);
Eigen::Vector3d analysis_to_modeling_vector(const Eigen::Vector3d& v);
Eigen::Vector3d modeling_to_analysis_vector(const Eigen::Vector3d& v);
// (x, y, z) -> (-x, -z, -y)
Eigen::Vector3d analysis_to_modeling_axial(const Eigen::Vector3d& v);
Eigen::Vector3d modeling_to_analysis_axial(const Eigen::Vector3d& v);

// The same for values given as a sequence; anything but exactly three values
// throws InvalidValue.
Eigen::Vector3d analysis_to_modeling_point(std::span<const double> p);
Eigen::Vector3d modeling_to_analysis_vector(std::span<const double> v);
Eigen::Vector3d analysis_to_modeling_axial(std::span<const double> v);
Eigen::Vector3d modeling_to_analysis_axial(std::span<const double> v);

// (axis name in lower case, +1 or -1). The name is compared case-insensitively;
// an unknown name throws InvalidValue ("未知のモデリング軸: 'w'" and
// "未知の解析内部軸: 'w'" with the name as given).
std::pair<std::string, int> modeling_axis_to_internal(std::string_view axis, int sign = 1);
std::pair<std::string, int> internal_axis_to_modeling(std::string_view axis, int sign = 1);

}  // namespace halvane::coordinate_system
