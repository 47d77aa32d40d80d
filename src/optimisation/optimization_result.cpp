#include "optimisation/optimization_result.h"

namespace halvane::optimisation {

const std::vector<double>& OptimizationResult::array(std::string_view name) const {
    static const std::vector<double> none;
    const std::pair<std::string_view, const std::vector<double>*> arrays[] = {
        {"t", &t}, {"x", &x}, {"h", &h}, {"V", &V}, {"gamma", &gamma}, {"CL", &CL}, {"CD", &CD}, {"LD", &LD}};
    for (const auto& [key, values] : arrays)
        if (key == name) return *values;
    return none;
}

std::optional<std::string> OptimizationResult::text(std::string_view name) const {
    if (name == "method") return method;
    if (name == "aircraft_label") return aircraft_label;
    return std::nullopt;
}

std::vector<double> to_vector(const Eigen::Ref<const Eigen::VectorXd>& v) { return {v.data(), v.data() + v.size()}; }

}  // namespace halvane::optimisation
