#include "geometry3d/coordinate_system.h"

#include "common/errors.h"
#include "common/text.h"

namespace halvane::coordinate_system {

namespace {

Eigen::Vector3d three_values(std::span<const double> v) {
    if (v.size() < 3)
        throw InvalidValue("3個の値が必要ですが、" + std::to_string(v.size()) + "個しかありません");
    if (v.size() > 3) throw InvalidValue("3個の値が必要です (値が多すぎます)");
    return {v[0], v[1], v[2]};
}

Eigen::Vector3d swap_yz(const Eigen::Vector3d& v) { return {v.x(), v.z(), v.y()}; }

template <size_t N>
std::pair<std::string, int> map_axis(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                     std::string_view axis, int sign, const char* unknown) {
    std::string key = to_lower_ascii(axis);
    for (const auto& [from, to] : table) {
        if (from == key) return {std::string(to), sign >= 0 ? 1 : -1};
    }
    throw InvalidValue(std::string(unknown) + "'" + std::string(axis) + "'");
}

}  // namespace

Eigen::Vector3d analysis_to_modeling_point(const Eigen::Vector3d& p) { return swap_yz(p); }
Eigen::Vector3d modeling_to_analysis_point(const Eigen::Vector3d& p) { return swap_yz(p); }
Eigen::Vector3d analysis_to_modeling_vector(const Eigen::Vector3d& v) { return analysis_to_modeling_point(v); }
Eigen::Vector3d modeling_to_analysis_vector(const Eigen::Vector3d& v) { return modeling_to_analysis_point(v); }
Eigen::Vector3d analysis_to_modeling_axial(const Eigen::Vector3d& v) { return -analysis_to_modeling_vector(v); }
Eigen::Vector3d modeling_to_analysis_axial(const Eigen::Vector3d& v) { return -modeling_to_analysis_vector(v); }

Eigen::Vector3d analysis_to_modeling_point(std::span<const double> p) { return analysis_to_modeling_point(three_values(p)); }
Eigen::Vector3d modeling_to_analysis_vector(std::span<const double> v) { return modeling_to_analysis_vector(three_values(v)); }
Eigen::Vector3d analysis_to_modeling_axial(std::span<const double> v) { return analysis_to_modeling_axial(three_values(v)); }
Eigen::Vector3d modeling_to_analysis_axial(std::span<const double> v) { return modeling_to_analysis_axial(three_values(v)); }

std::pair<std::string, int> modeling_axis_to_internal(std::string_view axis, int sign) {
    return map_axis(MODELING_TO_INTERNAL_AXIS, axis, sign, "未知のモデリング軸: ");
}

std::pair<std::string, int> internal_axis_to_modeling(std::string_view axis, int sign) {
    return map_axis(INTERNAL_TO_MODELING_AXIS, axis, sign, "未知の解析内部軸: ");
}

}  // namespace halvane::coordinate_system
