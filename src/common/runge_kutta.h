// The classical fourth-order Runge-Kutta step, the one fixed-step integrator
// of the flight engines, the nonlinear glide and the gradient-restoration
// solver. Written by hand rather than taken from Boost.Odeint's runge_kutta4:
// that stepper forms the weighted sum in its own order, which would move
// every stored flight and solution in its last digits.
#pragma once

namespace halvane {

// The order in which the step adds up its four slopes. All three are the
// same scheme (weights 1, 2, 2, 1 over 6) with different roundings; each
// caller keeps the one its results were made with.
enum class Rk4Sum {
    step_times_sum_over_six,  // y + h (((k1 + 2 k2) + 2 k3) + k4) / 6
    sixth_step_times_sum,     // y + (h / 6) (((k1 + 2 k2) + 2 k3) + k4)
    mean_slope_times_step,    // y + (((k1 + 2 (k2 + k3)) + k4) / 6) h
};

// One step of length h of dy/dt = f(t, y) from (t, y). f is called exactly
// four times, in this order: at (t, y), (t + h/2, y + (h/2) k1),
// (t + h/2, y + (h/2) k2) and (t + h, y + h k3), so a slope that keeps a warm
// start sees the stages in turn. State is a vector with + and a scalar
// product (an Eigen vector of doubles).
template <class State, class Slope>
State runge_kutta4(Slope&& f, double t, const State& y, double h, Rk4Sum sum) {
    const State k1 = f(t, y);
    const State k2 = f(t + 0.5 * h, State(y + (0.5 * h) * k1));
    const State k3 = f(t + 0.5 * h, State(y + (0.5 * h) * k2));
    const State k4 = f(t + h, State(y + h * k3));
    switch (sum) {
        case Rk4Sum::step_times_sum_over_six: return y + h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
        case Rk4Sum::sixth_step_times_sum: return y + (h / 6.0) * (((k1 + 2.0 * k2) + 2.0 * k3) + k4);
        case Rk4Sum::mean_slope_times_step: break;
    }
    return y + ((k1 + 2.0 * (k2 + k3) + k4) / 6.0) * h;
}

}  // namespace halvane
