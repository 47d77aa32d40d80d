#include "wing/span_function.h"

#include <string>

#include "common/errors.h"

namespace halvane::wing {

Eigen::VectorXd SpanFunction::at(const Eigen::VectorXd& stations) const {
    Eigen::VectorXd v = _f(stations);
    if (v.size() == 1) return Eigen::VectorXd::Constant(stations.size(), v[0]);
    if (v.size() != stations.size())
        throw InvalidValue("a span value of " + std::to_string(v.size()) + " entries does not fit " +
                           std::to_string(stations.size()) + " stations");
    return v;
}

}  // namespace halvane::wing
