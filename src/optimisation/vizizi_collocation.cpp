#include "optimisation/vizizi_collocation.h"

#include "common/pcg64.h"

namespace halvane::vizizi {

namespace {

// dt broadcast along the rows of a state array.
Array times_dt(const Column& dt, const Array& a) { return a.colwise() * dt; }
Array over_dt(const Array& a, const Column& dt) { return a.colwise() / dt; }

}  // namespace

Eigen::Matrix4d C19_PRINTED() {
    Eigen::Matrix4d m;
    m << 1, 0, 0, 0, 0, 1, 0, 0, -11, -4, -5, 1, 18, 5, 14, -3;
    return m;
}

Eigen::Matrix4d hermite_cubic_coefficients() {
    Eigen::Matrix4d m;
    m << 1, 0, 0, 0, 0, 1, 0, 0, -3, -2, 3, -1, 2, 1, -2, 1;
    return m;
}

Array dcnlp_center_state(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1,
                         const Column& dt, std::optional<bool> printed) {
    const double s = printed.value_or(USE_PRINTED_C22.load()) ? -1.0 : 1.0;
    return 0.5 * (x_i + x_ip1) + (s * 0.125) * times_dt(dt, f_i - f_ip1);
}

Array dcnlp_center_deriv(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1,
                         const Column& dt) {
    return over_dt(-1.5 * (x_i - x_ip1), dt) - 0.25 * (f_i + f_ip1);
}

Array dcnlp_defect(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1, const Array& f_c,
                   const Column& dt) {
    return dcnlp_center_deriv(x_i, x_ip1, f_i, f_ip1, dt) - f_c;
}

Array simpson_defect(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_c, const Array& f_ip1,
                     const Column& dt) {
    return (x_i - x_ip1) + times_dt(dt / 6.0, f_i + 4.0 * f_c + f_ip1);
}

std::pair<Array, Array> gl4_interior_states(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_ip1, const Column& dt) {
    const double r = SQRT5;
    const Array x1 = ((9 + 7 * r) * x_i + 32 * x_c + (9 - 7 * r) * x_ip1 +
                      times_dt(dt, (r + 1) * f_i + (r - 1) * f_ip1)) / 50.0;
    const Array x2 = ((9 - 7 * r) * x_i + 32 * x_c + (9 + 7 * r) * x_ip1 +
                      times_dt(dt, (1 - r) * f_i - (r + 1) * f_ip1)) / 50.0;
    return {x1, x2};
}

std::pair<Array, Array> gl4_interior_derivs(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_ip1, const Column& dt) {
    const double r = SQRT5;
    const Array d1 = (over_dt(-(32 * r + 60) * x_i + 64 * r * x_c + (60 - 32 * r) * x_ip1, dt) - (5 + 3 * r) * f_i +
                      (3 * r - 5) * f_ip1) / 50.0;
    const Array d2 = (over_dt((32 * r - 60) * x_i - 64 * r * x_c + (32 * r + 60) * x_ip1, dt) + (3 * r - 5) * f_i -
                      (5 + 3 * r) * f_ip1) / 50.0;
    return {d1, d2};
}

std::pair<Array, Array> gl4_defects(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                    const Array& f_1, const Array& f_2, const Array& f_ip1, const Column& dt) {
    const double r = SQRT5;
    const Array c1 = ((32 * r + 60) * x_i - 64 * r * x_c + (32 * r - 60) * x_ip1 +
                      times_dt(dt, (5 + 3 * r) * f_i + 50 * f_1 + (5 - 3 * r) * f_ip1)) / 120.0;
    const Array c2 = ((60 - 32 * r) * x_i + 64 * r * x_c - (32 * r + 60) * x_ip1 +
                      times_dt(dt, (5 - 3 * r) * f_i + 50 * f_2 + (5 + 3 * r) * f_ip1)) / 120.0;
    return {c1, c2};
}

std::pair<Array, Array> gl5_interior_states(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_c, const Array& f_ip1, const Column& dt) {
    const double r = SQRT21;
    const Array x1 = ((231 + 39 * r) * x_i + 224 * x_c + (231 - 39 * r) * x_ip1 +
                      times_dt(dt, (21 + 3 * r) * f_i - 16 * r * f_c + (3 * r - 21) * f_ip1)) / 686.0;
    const Array x3 = ((231 - 39 * r) * x_i + 224 * x_c + (231 + 39 * r) * x_ip1 +
                      times_dt(dt, (21 - 3 * r) * f_i + 16 * r * f_c - (3 * r + 21) * f_ip1)) / 686.0;
    return {x1, x3};
}

std::pair<Array, Array> gl5_interior_derivs(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_c, const Array& f_ip1, const Column& dt) {
    const double r = SQRT21;
    const Array d1 = (over_dt(-(32 * r + 180) * x_i + 64 * r * x_c + (180 - 32 * r) * x_ip1, dt) - (9 + r) * f_i -
                      64 * f_c + (r - 9) * f_ip1) / 98.0;
    const Array d3 = (over_dt((32 * r - 180) * x_i - 64 * r * x_c + (32 * r + 180) * x_ip1, dt) + (r - 9) * f_i -
                      64 * f_c - (9 + r) * f_ip1) / 98.0;
    return {d1, d3};
}

std::pair<Array, Array> gl5_defects(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                    const Array& f_1, const Array& f_c, const Array& f_3, const Array& f_ip1,
                                    const Column& dt) {
    const double r = SQRT21;
    const Array c1 = ((32 * r + 180) * x_i - 64 * r * x_c + (32 * r - 180) * x_ip1 +
                      times_dt(dt, (9 + r) * f_i + 98 * f_1 + 64 * f_c + (9 - r) * f_ip1)) / 360.0;
    const Array c3 = ((180 - 32 * r) * x_i + 64 * r * x_c - (32 * r + 180) * x_ip1 +
                      times_dt(dt, (9 - r) * f_i + 98 * f_3 + 64 * f_c + (9 + r) * f_ip1)) / 360.0;
    return {c1, c3};
}

Array control_simpson(const Array& u_i, const Array& u_ip1) { return 0.5 * (u_ip1 + u_i); }

std::pair<Array, Array> control_gl4(const Array& u_i, const Array& u_ip1) {
    const Array du = u_ip1 - u_i;
    return {u_i + du * (0.5 - 0.5 / SQRT5), u_i + du * (0.5 + 0.5 / SQRT5)};
}

std::tuple<Array, Array, Array> control_gl5(const Array& u_i, const Array& u_ip1) {
    const double r = std::sqrt(0.42857142857142855);
    const Array du = u_ip1 - u_i;
    return {u_i + du * (0.5 - 0.5 * r), u_i + du * 0.5, u_i + du * (0.5 + 0.5 * r)};
}

const std::map<std::string, ControlInterpolator>& CONTROL_INTERPOLATORS() {
    static const std::map<std::string, ControlInterpolator> table = {
        {"simpson", [](const Array& a, const Array& b) { return std::vector<Array>{control_simpson(a, b)}; }},
        {"gl4",
         [](const Array& a, const Array& b) {
             auto [u1, u2] = control_gl4(a, b);
             return std::vector<Array>{u1, u2};
         }},
        {"gl5",
         [](const Array& a, const Array& b) {
             auto [u1, uc, u3] = control_gl5(a, b);
             return std::vector<Array>{u1, uc, u3};
         }},
    };
    return table;
}

std::vector<std::pair<std::string, double>> hermite_center_sign_check(unsigned long long seed) {
    Pcg64 random(seed);
    const double c0 = random.normal(), c1 = random.normal(), c2 = random.normal(), c3 = random.normal();
    const auto p = [&](double t) { return c0 + c1 * t + c2 * t * t + c3 * t * t * t; };
    const auto dp = [&](double t) { return c1 + 2 * c2 * t + 3 * c3 * t * t; };
    const double t1 = 0.7, dt = 0.31, tc = t1 + dt / 2, t2 = t1 + dt;
    const double x1 = p(t1), x2 = p(t2), xd1 = dp(t1), xd2 = dp(t2);
    const Eigen::Vector4d v(x1, dt * xd1, x2, dt * xd2);
    const auto centre = [](const Eigen::Vector4d& c) { return c[0] + 0.5 * c[1] + 0.25 * c[2] + 0.125 * c[3]; };
    const auto one = [](double value) { return Array::Constant(1, 1, value); };
    const Column w = Column::Constant(1, dt);
    return {
        {"x_c exact", p(tc)},
        {"x_c from corrected C19", centre(hermite_cubic_coefficients() * v)},
        {"x_c from printed C19", centre(C19_PRINTED() * v)},
        {"x_c from corrected C22", dcnlp_center_state(one(x1), one(x2), one(xd1), one(xd2), w, false)(0, 0)},
        {"x_c from printed C22", dcnlp_center_state(one(x1), one(x2), one(xd1), one(xd2), w, true)(0, 0)},
        {"xdot_c exact", dp(tc)},
        {"xdot_c from C27", dcnlp_center_deriv(one(x1), one(x2), one(xd1), one(xd2), w)(0, 0)},
    };
}

}  // namespace halvane::vizizi
