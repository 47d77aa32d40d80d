#include "wing/span_loading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::wing {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

FlightCondition flight_condition(const aircraft::AircraftSpec& airframe, double speed_mps, double rho,
                                 std::optional<double> kinematic_viscosity) {
    FlightCondition f;
    f.span = airframe.span_m;
    f.area = airframe.wing_area();
    if (!positive(f.span) || !positive(f.area) || !positive(speed_mps)) throw InvalidValue(SPAN_AREA_SPEED_MESSAGE);
    if (!positive(rho) || (kinematic_viscosity && !positive(*kinematic_viscosity))) {
        throw InvalidValue(DENSITY_VISCOSITY_MESSAGE);
    }
    f.semispan = 0.5 * f.span;
    f.speed = speed_mps;
    f.rho = rho;
    f.q = 0.5 * rho * speed_mps * speed_mps;
    return f;
}

void require_finite_angles(const aircraft::AircraftSpec& airframe, std::initializer_list<double> values) {
    if (!std::isfinite(airframe.twist_deg)) throw InvalidValue(ANGLES_NOT_FINITE);
    for (const double v : values)
        if (!std::isfinite(v)) throw InvalidValue(ANGLES_NOT_FINITE);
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

std::string left_out_sweep_text(double sweep_deg) {
    if (!(std::abs(sweep_deg) > LEFT_OUT_SWEEP_LIMIT_DEG)) return {};
    return "この方法では後退角 " + format_real(sweep_deg, 1) + "° を考慮しません(直線翼として計算)";
}

int odd_sample_count(int samples) {
    const int count = std::max(samples, 81);
    return count % 2 == 0 ? count + 1 : count;
}

double trapezoid(const Eigen::VectorXd& f, const Eigen::VectorXd& x) {
    return detail::trapezoid(f.array(), x.array());
}

double lift_to_drag(double cl, double cdi, double floor) {
    return std::abs(cdi) > floor ? cl / cdi : std::numeric_limits<double>::infinity();
}

}  // namespace halvane::wing
