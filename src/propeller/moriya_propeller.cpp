#include "propeller/moriya_propeller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "propeller/propeller_analysis.h"

namespace halvane::moriya {

namespace {

constexpr double PI = std::numbers::pi;
// analyze_spec collocates at this many points per sine term. A square system
// over the whole radius wobbles by a few per cent with the number of terms
// (the circulation jumps to zero at the blade root); the least-squares fit
// over twice as many points settles to within 1 %.
constexpr int OVERSAMPLE = 2;

// What the rows of the lifting-line equation share at one advance ratio.
struct Flow {
    double lam;       // J / π
    double cos_tip;   // max(cos φ_tip, 1e-10)
    double m0;        // lift slope, per radian
};

Flow flow_of(double advance_ratio, double lift_slope_factor) {
    const double lam = advance_ratio / PI;
    return {lam, std::max(std::cos(std::atan(lam)), 1e-10), 2.0 * PI * std::max(lift_slope_factor, 1e-6)};
}

double theta_of(double x) { return std::acos(std::clamp(2.0 * x - 1.0, -1.0, 1.0)); }

// Row i of the equation at r/R x with chord ratio c: κ (4/(c m0) + n/s) sin nθ.
Eigen::RowVectorXd lifting_row(double x, double c, const Flow& f, int n_terms) {
    const double theta = theta_of(x);
    const double s = std::max(std::sin(theta), 1e-10);
    const double kappa = std::cos(std::atan2(f.lam, x)) / (f.cos_tip * x);
    Eigen::RowVectorXd row(n_terms);
    for (int n = 1; n <= n_terms; ++n) row[n - 1] = kappa * (4.0 / (c * f.m0) + n / s) * std::sin(n * theta);
    return row;
}

// A by the direct solve when the system is square and well conditioned,
// else the minimum-norm least-squares solution (relative cut-off 1e-10).
VectorXd solve_system(const Eigen::MatrixXd& m, const VectorXd& b, double& condition) {
    if (!m.allFinite() || !b.allFinite())
        throw LinearAlgebraError("守屋解の連立方程式に有限でない値があります");
    condition = condition_number(m);
    if (m.rows() == m.cols() && std::isfinite(condition) && condition < 1e11) return solve_copy(m, b);
    return least_squares(m, b, 1e-10).x.col(0);
}

// Everything that follows from the coefficients at the stations x (chords
// c, angles beta, zero-lift a0), integrated over the stations' cells.
void evaluate(MoriyaResult& out, const VectorXd& a, const VectorXd& x, const VectorXd& c, const VectorXd& beta,
              double advance_ratio, int blade_count, const Flow& f, double cd0) {
    const Eigen::Index n = x.size();
    const int terms = int(a.size());
    const double blades = std::max(blade_count, 1);
    out.advance_ratio = advance_ratio;
    out.rr = x;
    out.chord_ratio = c;
    out.beta_rad = beta;
    out.inflow_rad.resize(n);
    out.induced_rad.resize(n);
    out.circulation_star.resize(n);
    out.local_cl.resize(n);
    out.thrust_density.resize(n);
    out.torque_density.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double theta = theta_of(x[i]);
        const double s = std::max(std::sin(theta), 1e-10);
        const double phi = std::atan2(f.lam, x[i]);
        const double kappa = std::cos(phi) / (f.cos_tip * x[i]);
        double gamma = 0.0, induced = 0.0;
        for (int k = 1; k <= terms; ++k) {
            const double sk = std::sin(k * theta);
            gamma += a[k - 1] * sk;
            induced += kappa * k * sk / s * a[k - 1];
        }
        const double cl = 4.0 * gamma * kappa / c[i];
        const double cd = cd0 + cl * induced;
        const double q = (f.lam * f.lam + x[i] * x[i]) * c[i];
        out.inflow_rad[i] = phi;
        out.induced_rad[i] = induced;
        out.circulation_star[i] = gamma;
        out.local_cl[i] = cl;
        out.thrust_density[i] = blades * PI * PI / 8.0 * q * (cl * std::cos(phi) - cd * std::sin(phi));
        out.torque_density[i] = blades * PI * PI / 16.0 * q * x[i] * (cl * std::sin(phi) + cd * std::cos(phi));
    }
    const VectorXd w = cell_weights(x);
    out.thrust_coefficient = out.thrust_density.dot(w);
    out.torque_coefficient = out.torque_density.dot(w);
    out.efficiency = out.torque_coefficient > 1e-12
                         ? advance_ratio * out.thrust_coefficient / (2.0 * PI * out.torque_coefficient)
                         : 0.0;
    out.coefficients = a;
}

void check_stations(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad) {
    if (rr.size() < 3) throw InvalidValue("半径方向の計算点は3点以上必要です");
    if (chord_ratio.size() != rr.size() || beta_rad.size() != rr.size())
        throw InvalidValue("半径・コード・ピッチの点数が一致していません");
    for (Eigen::Index i = 0; i < rr.size(); ++i) {
        const bool inside = rr[i] > 0.0 && rr[i] < 1.0;
        const bool rising = i == 0 || rr[i] - rr[i - 1] > 0.0;
        if (!inside || !rising) throw InvalidValue("r/R は0より大きく1より小さい昇順で指定してください");
    }
    if (!(chord_ratio.array() > 0.0).all()) throw InvalidValue("コード長は正の値が必要です");
}

}  // namespace

VectorXd cell_weights(const VectorXd& x) {
    const Eigen::Index n = x.size();
    VectorXd e(n + 1);
    e[0] = std::max(0.0, x[0] - (x[1] - x[0]) / 2.0);
    for (Eigen::Index k = 1; k < n; ++k) e[k] = (x[k - 1] + x[k]) / 2.0;
    e[n] = std::min(1.0, x[n - 1] + (x[n - 1] - x[n - 2]) / 2.0);
    return e.tail(n) - e.head(n);
}

MoriyaResult solve_moriya_distribution(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad,
                                       double advance_ratio, int blade_count, double lift_slope_factor,
                                       const VectorXd& zero_lift_rad, double cd0) {
    check_stations(rr, chord_ratio, beta_rad);
    const Eigen::Index n = rr.size();
    VectorXd a0;
    if (zero_lift_rad.size() == 1) {
        a0 = VectorXd::Constant(n, zero_lift_rad[0]);
    } else if (zero_lift_rad.size() == n) {
        a0 = zero_lift_rad;
    } else {
        throw InvalidValue("零揚力角は1つの値か計算点ごとの値で指定してください");
    }
    const Flow f = flow_of(advance_ratio, lift_slope_factor);
    Eigen::MatrixXd m(n, n);
    VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        m.row(i) = lifting_row(rr[i], chord_ratio[i], f, int(n));
        b[i] = beta_rad[i] - std::atan2(f.lam, rr[i]) - a0[i];
    }
    MoriyaResult out;
    const VectorXd a = solve_system(m, b, out.condition_number);
    out.residual = (m * a - b).norm();
    evaluate(out, a, rr, chord_ratio, beta_rad, advance_ratio, blade_count, f, cd0);
    return out;
}

VectorXd blade_points(int n, double root_rr) {
    const double xr = std::clamp(root_rr, 0.03, 0.85);
    VectorXd x(n);
    for (int k = 1; k <= n; ++k) {
        const double t = PI * (1.0 - double(k) / (n + 1));
        x[k - 1] = xr + (0.985 - xr) * (1.0 + std::cos(t)) / 2.0;
    }
    return x;
}

MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity, double rpm, double rho,
                          double lift_slope_factor, double zero_lift_deg, double cd0, int stations) {
    const int n = std::max(4, std::min(stations, 24));
    const double radius = std::max(spec.radius_mm() * geometry::MM, 1e-5);
    const double xr = std::min(std::max(geometry::blade_root_radius_m(spec) / radius, 0.03), 0.85);
    const double span = std::max(1.0 - xr, 1e-9);
    const double diameter = 2.0 * radius;
    const double rev = std::max(rpm / 60.0, 1e-9);
    const double j = velocity / (rev * diameter);
    const double a0 = zero_lift_deg * PI / 180.0;
    const int blades = std::max(1, spec.n_blades);
    const Flow f = flow_of(j, lift_slope_factor);

    // Collocation over the whole radius: the blade's equation outboard of
    // the root, no circulation inboard of it.
    const int rows = OVERSAMPLE * n;
    VectorXd xc(rows);
    for (int k = 1; k <= rows; ++k) xc[k - 1] = (1.0 + std::cos(k * PI / (rows + 1))) / 2.0;
    const VectorXd sc = ((xc.array() - xr) / span).matrix();
    const geometry::BladeStations at_c = geometry::blade_stations(spec, sc);
    Eigen::MatrixXd m(rows, n);
    VectorXd b(rows);
    for (int i = 0; i < rows; ++i) {
        if (xc[i] >= xr) {
            m.row(i) = lifting_row(xc[i], at_c.chord[i] / radius, f, n);
            b[i] = at_c.beta[i] - std::atan2(f.lam, xc[i]) - a0;
        } else {
            const double theta = theta_of(xc[i]);
            for (int k = 1; k <= n; ++k) m(i, k - 1) = std::sin(k * theta);
            b[i] = 0.0;
        }
    }
    MoriyaResult out;
    const VectorXd a = solve_system(m, b, out.condition_number);
    out.residual = (m * a - b).norm();

    const VectorXd xb = blade_points(n, xr);
    const VectorXd sb = ((xb.array() - xr) / span).matrix();
    const geometry::BladeStations at_b = geometry::blade_stations(spec, sb);
    // Thrust and torque integrate the series over the whole blade (fine
    // midpoint cells from the root to the tip): the series has no circulation
    // inside the root, so the loading jumps there, and a coarse sum over
    // the reported points would pick up its ripple.
    constexpr int CELLS = 400;
    VectorXd xf(CELLS);
    for (int k = 0; k < CELLS; ++k) xf[k] = xr + span * (k + 0.5) / CELLS;
    const geometry::BladeStations at_f = geometry::blade_stations(spec, ((xf.array() - xr) / span).matrix());
    MoriyaResult fine;
    evaluate(fine, a, xf, at_f.chord / radius, at_f.beta, j, blades, f, cd0);
    evaluate(out, a, xb, at_b.chord / radius, at_b.beta, j, blades, f, cd0);
    out.thrust_coefficient = fine.thrust_density.sum() * span / CELLS;
    out.torque_coefficient = fine.torque_density.sum() * span / CELLS;
    out.efficiency = out.torque_coefficient > 1e-12
                         ? j * out.thrust_coefficient / (2.0 * PI * out.torque_coefficient)
                         : 0.0;
    out.thrust_n = out.thrust_coefficient * rho * rev * rev * std::pow(diameter, 4);
    out.torque_nm = out.torque_coefficient * rho * rev * rev * std::pow(diameter, 5);
    out.power_w = 2.0 * PI * rev * out.torque_nm;
    return out;
}

std::vector<std::optional<MoriyaResult>> performance_curve(const geometry::PropellerSpec& spec, double velocity,
                                                           const std::vector<double>& rpm_values, double rho,
                                                           double lift_slope_factor, double zero_lift_deg,
                                                           double cd0, int stations) {
    std::vector<std::optional<MoriyaResult>> out;
    out.reserve(rpm_values.size());
    for (double rpm : rpm_values) {
        try {
            MoriyaResult r = analyze_spec(spec, velocity, rpm, rho, lift_slope_factor, zero_lift_deg, cd0, stations);
            const bool finite = std::isfinite(r.thrust_n) && std::isfinite(r.power_w) && std::isfinite(r.efficiency);
            out.push_back(finite ? std::optional<MoriyaResult>(std::move(r)) : std::nullopt);
        } catch (const InvalidValue&) {
            out.push_back(std::nullopt);
        }
    }
    return out;
}

double ideal_efficiency(double thrust_coefficient, double advance_ratio) {
    if (thrust_coefficient <= 0.0) return 1.0;
    if (advance_ratio <= 0.0) return 0.0;
    return 2.0 / (1.0 + std::sqrt(1.0 + 8.0 * thrust_coefficient / (PI * advance_ratio * advance_ratio)));
}

void register_quick_engine() {
    namespace pa = propeller_analysis;
    pa::register_quick_engine("moriya", [](const geometry::PropellerSpec& spec, const pa::Conditions& settings,
                                           const pa::DesignCondition&, const pa::Progress&) {
        const MoriyaResult m = analyze_spec(spec, settings.velocity, settings.rpm, settings.rho, 1.0, 0.0, 0.02, 10);
        const double radius = std::max(spec.radius_mm() * geometry::MM, 1e-5);
        pa::QuickResult q;
        q.method = "守屋解（プロペラ揚力線理論）";
        q.thrust = m.thrust_n;
        q.power = m.power_w;
        q.efficiency = m.power_w > 0.0 ? m.thrust_n * settings.velocity / m.power_w * 100.0 : 0.0;
        q.r = m.rr * radius;
        q.gamma = m.circulation_star;
        q.chord = m.chord_ratio * radius;
        q.reynolds = VectorXd::Zero(m.rr.size());
        return q;
    });
}

}  // namespace halvane::moriya
