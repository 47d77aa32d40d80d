// A quantity given along the span of a wing: one number for every station,
// one value per station, or a function that receives the whole array of
// stations at once and returns one value or one value per station.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <utility>

namespace halvane::wing {

class SpanFunction {
public:
    using Function = std::function<Eigen::VectorXd(const Eigen::VectorXd& stations)>;

    SpanFunction(double value) : _f([value](const Eigen::VectorXd&) { return Eigen::VectorXd::Constant(1, value); }) {}
    SpanFunction(Eigen::VectorXd values) : _f([v = std::move(values)](const Eigen::VectorXd&) { return v; }) {}
    SpanFunction(Function f) : _f(std::move(f)) {}

    // A new array of one value per station: a single value fills every
    // station. Throws InvalidValue when the count fits neither; an error of
    // the function passes through.
    Eigen::VectorXd at(const Eigen::VectorXd& stations) const;

private:
    Function _f;
};

}  // namespace halvane::wing
