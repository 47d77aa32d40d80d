#include "wing/span_loading.h"

#include <cmath>
#include <limits>

#include "common/errors.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::wing {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

void check_flight_condition(double span_m, double area_m2, double speed_mps, double rho,
                            std::optional<double> kinematic_viscosity) {
    if (!positive(span_m) || !positive(area_m2) || !positive(speed_mps)) throw InvalidValue(SPAN_AREA_SPEED_MESSAGE);
    if (!positive(rho) || (kinematic_viscosity && !positive(*kinematic_viscosity))) {
        throw InvalidValue(DENSITY_VISCOSITY_MESSAGE);
    }
}

ResultFields span_overlay_fields(const Eigen::VectorXd& y, double semispan, const Eigen::VectorXd& chord,
                                 const Eigen::VectorXd& circulation, const Eigen::VectorXd& lift_per_length,
                                 const std::optional<Eigen::VectorXd>& local_cl) {
    ResultFields fields;
    fields.set("eta", y / std::max(semispan, 1e-9));
    fields.set("chord", chord);
    fields.set("circulation", circulation);
    if (local_cl) fields.set("local_cl", *local_cl);
    fields.set("lift_per_length", lift_per_length);
    return fields;
}

double trapezoid(const Eigen::VectorXd& f, const Eigen::VectorXd& x) {
    return detail::trapezoid(f.array(), x.array());
}

double lift_to_drag(double cl, double cdi, double floor) {
    return std::abs(cdi) > floor ? cl / cdi : std::numeric_limits<double>::infinity();
}

}  // namespace halvane::wing
