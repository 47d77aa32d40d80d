#include "wing/lippisch_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "aircraft/aircraft_spec.h"
#include "common/numeric.h"
#include "wing/lippisch.h"
#include "wing/span_loading.h"

namespace halvane::wing {

LippischResult analyze_lippisch(const aircraft::AircraftSpec& airframe, const LippischSettings& settings) {
    namespace lp = lippisch;
    constexpr double PI = std::numbers::pi;
    // Span, area, speed and density are positive here: no floor in metres
    // or square metres, which would misstate a wing of a few millimetres.
    const FlightCondition f = flight_condition(airframe, settings.speed_mps, settings.rho);
    require_finite_angles(airframe, {settings.alpha_deg, settings.lift_slope_per_rad});
    const double span = f.span, s = f.semispan, area = f.area, speed = f.speed, rho = f.rho;
    const double efficiency = std::max(settings.lift_slope_per_rad / (2.0 * PI), 0.05);
    const int stages = std::clamp(settings.stages, 1, 8);
    const int intervals = std::clamp(settings.grid_points, 120, 2400);
    int highest = std::max(5, settings.harmonics);
    if (highest % 2 == 0) ++highest;
    std::vector<int> orders;
    for (int n = 3; n <= highest; n += 2) orders.push_back(n);

    const std::vector<aircraft::PlanformSection> sections = airframe.planform_sections();
    Eigen::VectorXd positions(static_cast<Eigen::Index>(sections.size()));
    Eigen::VectorXd chords(positions.size()), twists(positions.size());
    for (size_t k = 0; k < sections.size(); ++k) {
        const auto i = static_cast<Eigen::Index>(k);
        positions[i] = sections[k].s;
        // In the library's scale (b/2 = 1): a chord floor in metres would
        // widen every chord of a wing of a few millimetres.
        chords[i] = std::max(sections[k].chord_m / s, 2e-5);
        twists[i] = radians(airframe.twist_deg * sections[k].s);
    }
    const lp::Wing wing = lp::Wing::from_chord(positions, chords, efficiency, std::nullopt, intervals);
    const lp::Grid& grid = wing.grid();
    const lp::SeriesResult normal = lp::normal_distribution(wing, stages, orders);
    const lp::SeriesResult null = lp::null_distribution(wing, positions, twists, stages, orders);

    const double eps = null.epsilon.value_or(0.0);
    const double alpha = radians(settings.alpha_deg) + eps;
    const double am = normal.alpha_m_over_a1.value_or(0.0);
    const double a1 = alpha / std::max(std::abs(am), 1e-9);

    LippischResult r;
    for (int k = 1; k <= stages; ++k) r.stage_loadings.push_back(a1 * normal.stage(k) + null.stage(k));
    r.loading = r.stage_loadings.back();
    r.y = grid.y() * s;
    r.eta = grid.y().cwiseAbs();
    r.chord = wing.chord_on_grid() * s;
    r.local_cl.resize(r.y.size());
    for (Eigen::Index i = 0; i < r.y.size(); ++i) {
        r.local_cl[i] =
            r.chord[i] > 1e-8 * s ? r.loading[i] * s / r.chord[i] : std::numeric_limits<double>::quiet_NaN();
    }

    for (int n = 1; n <= highest; ++n) r.harmonic_orders.push_back(n);
    const lp::Coefficients c = lp::harmonic_analysis(r.loading, grid.phi(), r.harmonic_orders);
    r.harmonic_coefficients.resize(highest);
    Eigen::ArrayXd induced = Eigen::ArrayXd::Zero(grid.phi().size());
    double sum_nc2 = 0.0;
    for (int n = 1; n <= highest; ++n) {
        const double cn = c.at(n);
        r.harmonic_coefficients[n - 1] = cn;
        induced += n * cn * (n * grid.phi().array()).sin();
        sum_nc2 += n * cn * cn;
    }
    induced /= 8.0 * grid.sin().array().max(1e-8);
    const Eigen::Index last = induced.size() - 1;
    induced[0] = induced[1];
    induced[last] = induced[last - 1];
    r.induced_angle_deg = (induced * (180.0 / PI)).matrix();
    r.alpha_geometric_deg = (settings.alpha_deg + airframe.twist_deg * r.eta.array()).matrix();
    r.alpha_effective_deg = r.alpha_geometric_deg - r.induced_angle_deg;

    const double q = 0.5 * rho * speed * speed;
    r.lift_per_length = q * s * r.loading;
    r.lift_n = trapz(r.lift_per_length, r.y);
    r.cl = r.lift_n / (q * area);
    r.aspect_ratio = span * span / area;
    r.cdi = (PI * r.aspect_ratio / 64.0) * sum_nc2;
    r.induced_drag_n = r.cdi * q * area;
    r.efficiency = r.cdi > 1e-12 ? r.cl * r.cl / (PI * r.aspect_ratio * r.cdi) : std::numeric_limits<double>::infinity();
    r.lift_residual = grid.integrate_y(a1 * normal.final()) - 0.5 * PI * a1;
    r.alpha_m_over_a1 = am;
    r.twist_zero_direction_deg = degrees(eps);
    r.area_m2 = area;
    return r;
}

}  // namespace halvane::wing
