#pragma once

// Adaptive Dormand–Prince integration with dense output: integration up to the first crossing
// of an event function (located with TOMS 748 on the dense output) and resampling at given times.

#include <boost/math/tools/roots.hpp>
#include <boost/numeric/odeint.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace halvane::ode {

struct DenseSettings {
    double rtol = 1e-10;
    double atol = 1e-12;
    double max_step = 0.5;    // largest step of the dense-output stepper
    double first_step = 0.01;
};

// Which sign change of the event function ends the integration.
enum class Crossing { Downward, Upward, Either };

template <class State>
struct EventEnd {
    bool hit = false;  // false: t_max reached without a crossing
    double t = 0.0;
    State y{};
};

namespace detail {

template <class State>
auto dense_stepper(const DenseSettings& s) {
    return boost::numeric::odeint::make_dense_output(s.atol, s.rtol, s.max_step,
                                                     boost::numeric::odeint::runge_kutta_dopri5<State>());
}

inline bool crosses(double before, double after, Crossing c) {
    const bool down = before >= 0.0 && after < 0.0;
    const bool up = before <= 0.0 && after > 0.0;
    return c == Crossing::Downward ? down : c == Crossing::Upward ? up : (down || up);
}

}  // namespace detail

// Integrates dy/dt = rhs(y, dydt, t) from (t0, y0) until event(t, y) changes sign in the given
// direction across an accepted step, or until t_max. The crossing time is the root of the event
// function on the step's dense output; a crossing later than t_max is not one.
template <class State, class Rhs, class Event>
EventEnd<State> integrate_to_event(Rhs&& rhs, const State& y0, double t0, double t_max, Event&& event,
                                   Crossing crossing = Crossing::Downward, const DenseSettings& settings = {}) {
    auto stepper = detail::dense_stepper<State>(settings);
    stepper.initialize(y0, t0, settings.first_step);
    double g_before = event(t0, y0);
    if (t_max <= t0) return {false, t0, y0};
    while (stepper.current_time() < t_max) {
        const auto [ta, tb] = stepper.do_step(rhs);
        const double g_after = event(tb, stepper.current_state());
        if (detail::crosses(g_before, g_after, crossing)) {
            State probe = y0;
            const auto g = [&](double time) {
                stepper.calc_state(time, probe);
                return event(time, probe);
            };
            std::uintmax_t iterations = 200;
            const auto root = boost::math::tools::toms748_solve(
                g, ta, tb, g_before, g_after, boost::math::tools::eps_tolerance<double>(50), iterations);
            const double t_hit = 0.5 * (root.first + root.second);
            // The last step may pass t_max: a crossing beyond it lies outside the interval asked
            // for, and the integration ends at t_max without one.
            if (t_hit > t_max) break;
            EventEnd<State> end{true, t_hit, y0};
            stepper.calc_state(end.t, end.y);
            return end;
        }
        g_before = g_after;
    }
    // The last step may pass t_max: the end state comes from its dense output.
    EventEnd<State> end{false, t_max, y0};
    stepper.calc_state(t_max, end.y);
    return end;
}

// The dense-output solution from (times.front(), y0) at every entry of the ascending times.
template <class State, class Rhs>
std::vector<State> sample_dense(Rhs&& rhs, const State& y0, const std::vector<double>& times,
                                const DenseSettings& settings = {}) {
    std::vector<State> out;
    out.reserve(times.size());
    if (times.empty()) return out;
    State y = y0;
    boost::numeric::odeint::integrate_times(detail::dense_stepper<State>(settings), rhs, y, times.begin(), times.end(),
                                            settings.first_step,
                                            [&](const State& s, double) { out.push_back(s); });
    return out;
}

}  // namespace halvane::ode
