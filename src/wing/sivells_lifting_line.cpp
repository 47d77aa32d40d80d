#include "wing/sivells_lifting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/section_zero_lift.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace sivells {

namespace {

constexpr double PI = std::numbers::pi;

}  // namespace

namespace {

// sin(m k pi / N) for m, k = 0 .. N - 1.
MatrixXd sine_table(Eigen::Index N) {
    MatrixXd table(N, N);
    for (Eigen::Index m = 0; m < N; ++m) {
        for (Eigen::Index k = 0; k < N; ++k) table(m, k) = std::sin(static_cast<double>(m * k) * PI / N);
    }
    return table;
}

VectorXd induced_angles(const VectorXd& root_to_tip_load, const MatrixXd& sines) {
    const Eigen::Index h = root_to_tip_load.size();
    const Eigen::Index N = 2 * h;
    // F_k at theta_k = k pi / N for k = 1 .. N - 1, tip first, the other half
    // mirrored without repeating the root.
    VectorXd f = VectorXd::Zero(N);
    for (Eigen::Index k = 1; k <= h; ++k) f[k] = root_to_tip_load[h - k];
    for (Eigen::Index k = h + 1; k < N; ++k) f[k] = f[N - k];
    // B_m = (2/N) sum_k F_k sin(m k pi/N); the k = 0 column adds nothing.
    VectorXd b = (2.0 / static_cast<double>(N)) * (sines * f);
    b[0] = 0.0;
    VectorXd out(h);
    for (Eigen::Index k = 1; k <= h; ++k) {
        double sum = 0.0;
        for (Eigen::Index m = 1; m < N; ++m) sum += static_cast<double>(m) * b[m] * sines(m, k);
        out[h - k] = (180.0 / PI) * sum / (4.0 * sines(1, k));
    }
    return out;
}

}  // namespace

VectorXd induced_angles(const VectorXd& root_to_tip_load) {
    return induced_angles(root_to_tip_load, sine_table(2 * root_to_tip_load.size()));
}

MatrixXd induced_angle_matrix(int n) {
    const MatrixXd sines = sine_table(2 * n);
    MatrixXd a(n, n);
    for (int j = 0; j < n; ++j) a.col(j) = induced_angles(VectorXd::Unit(n, j), sines);
    return a;
}

VectorXd dihedral_deg(const aircraft::AircraftSpec& airframe, const VectorXd& eta) {
    const double brk = std::clamp(airframe.dihedral_break, 0.0, 1.0);
    return eta.unaryExpr([&](double e) { return e <= brk ? airframe.dihedral_deg : airframe.dihedral_outer_deg; });
}

VectorXd dihedral_height(const aircraft::AircraftSpec& airframe, const VectorXd& eta) {
    const double half = 0.5 * std::max(airframe.span_m, 1e-9);
    const double brk = std::clamp(airframe.dihedral_break, 0.0, 1.0);
    return eta.unaryExpr([&](double e) {
        return aircraft::dihedral_rise(e * half, half, airframe.dihedral_deg, airframe.dihedral_outer_deg, brk);
    });
}

int64_t airfoil_id_at(const aircraft::AircraftSpec& airframe, double eta) {
    const std::vector<aircraft::PlanformStation> stations = airframe.planform_stations();
    size_t panel = stations.size() >= 2 ? stations.size() - 2 : 0;
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
        if (eta <= stations[i + 1].s + 1e-12) {
            panel = i;
            break;
        }
    }
    const int64_t own = stations.empty() ? 0 : stations[panel].airfoil_id;
    return own != 0 ? own : std::max<int64_t>(airframe.wing_airfoil_id, 0);
}

SectionData::SectionData(int64_t airfoil_id, const aircraft::AircraftSpec& airframe,
                         const std::optional<LinearSection>& linear)
    : drag_base_(std::max(airframe.flight_cd0, 0.001)) {
    if (linear) {
        source_ = Source::linear;
        label_ = SIVELLS_LINEAR_LABEL;
        zero_lift_deg_ = linear->first;
        slope_ = linear->second;
        return;
    }
    if (airfoil_id != 0) {
        const std::shared_ptr<const airfoil_polar::Curves> curves = airfoil_polar::curves(airfoil_id);
        if (curves && !curves->polars.empty()) {
            source_ = Source::polar;
            label_ = airfoil_source::name_of(airfoil_id, "翼型") + SIVELLS_POLAR_SUFFIX;
            log_re_ = curves->re_list.unaryExpr([](double re) { return std::log(std::max(re, 1.0)); });
            for (const airfoil_polar::PolarCurve& c : curves->polars) {
                alpha_.push_back(c.alpha_deg);
                cl_.push_back(c.cl);
                cd_.push_back(c.cd);
            }
            return;
        }
    }
    source_ = Source::approximation;
    label_ = SIVELLS_APPROXIMATION_LABEL;
    // The section flown: its outline's thin-airfoil angle, or the built-in
    // section's; flight_alpha0_deg is the whole wing's angle, not a section's.
    zero_lift_deg_ = aircraft::airfoil_zero_lift(airframe, airfoil_id).deg;
    positive_limit_ = std::max(airframe.flight_cl_max, 0.2);
    negative_limit_ = std::max(std::abs(airframe.flight_cl_min), 0.65 * positive_limit_);
}

std::pair<double, double> SectionData::at(double reynolds, double alpha_deg) const {
    switch (source_) {
        case Source::linear: {
            const double cl = slope_ * radians(alpha_deg - zero_lift_deg_);
            return {cl, drag_base_ + 0.01 * cl * cl};
        }
        case Source::polar: {
            const Eigen::Index count = log_re_.size();
            VectorXd cls(count), cds(count);
            for (Eigen::Index j = 0; j < count; ++j) {
                const auto k = static_cast<size_t>(j);
                cls[j] = interp(alpha_deg, alpha_[k], cl_[k]);
                cds[j] = interp(alpha_deg, alpha_[k], cd_[k]);
            }
            const double x = std::log(std::max(reynolds, 1.0));
            return {interp(x, log_re_, cls), std::max(interp(x, log_re_, cds), 0.0)};
        }
        case Source::approximation:
            break;
    }
    const double linear = 2.0 * PI * radians(alpha_deg - zero_lift_deg_);
    const double limit = linear >= 0.0 ? positive_limit_ : negative_limit_;
    const double cl = limit * std::tanh(linear / std::max(limit, 1e-9));
    return {cl, drag_base_ + 0.01 * cl * cl};
}

SectionCoefficients polar_coefficients(int64_t airfoil_id, double reynolds, double alpha_deg,
                                       const aircraft::AircraftSpec& airframe,
                                       const std::optional<LinearSection>& linear) {
    const SectionData data(airfoil_id, airframe, linear);
    const auto [cl, cd] = data.at(reynolds, alpha_deg);
    return {cl, cd, data.label()};
}

}  // namespace sivells

namespace {

constexpr double PI = std::numbers::pi;
// Angle step (degrees) of the sections' local lift slopes.
constexpr double SLOPE_STEP_DEG = 0.01;
constexpr double SHARE_FLOOR = 0.05;

bool all_finite(const VectorXd& v) { return v.allFinite(); }

// Half-wing values (root first, tip last) across the whole span: the tip
// inward without the root, then root to tip.
VectorXd symmetric(const VectorXd& half) {
    const Eigen::Index n = half.size() - 1;
    VectorXd full(2 * n + 1);
    for (Eigen::Index i = 0; i < n; ++i) full[i] = half[n - i];
    full.tail(n + 1) = half;
    return full;
}

VectorXd with_tip(const VectorXd& stations, double tip) {
    VectorXd out(stations.size() + 1);
    out << stations, tip;
    return out;
}

}  // namespace

SivellsResult analyze_sivells(const aircraft::AircraftSpec& airframe, const SivellsSettings& settings) {
    using sivells::SectionData;
    // A condition that is not finite and positive is refused as by every
    // other span-loading method; raised to a floor, a negative or zero speed
    // came out as a converged loading of a picoNewton.
    const FlightCondition condition =
        flight_condition(airframe, settings.speed_mps, settings.rho, settings.kinematic_viscosity);
    const int n = std::clamp(settings.station_count, 4, 40);
    const double b = condition.span;
    const double s = condition.semispan;
    const double speed = condition.speed;
    const double rho = condition.rho;
    const double nu = settings.kinematic_viscosity;
    const double area = condition.area;
    double share = std::clamp(settings.relaxation, SHARE_FLOOR, 1.0);
    const double tolerance = std::max(settings.tolerance, 1e-10);
    const int max_iterations = std::max(1, settings.max_iterations);
    const int series = 2 * n;

    const double chord_floor = 1e-6 * b;
    // Stations, root first (k = n .. 1).
    VectorXd eta(n), chord(n), alpha_g(n), reynolds(n);
    std::vector<int64_t> airfoils;
    for (int i = 0; i < n; ++i) {
        const int k = n - i;
        eta[i] = std::cos(k * PI / series);
        // Only a floor that scales with the wing: a fixed centimetre made the
        // chords of a small wing larger than they are (a 3 cm span came out
        // with twice its lift coefficient).
        chord[i] = std::max(airframe.chord_at(eta[i]), chord_floor);
        alpha_g[i] = settings.alpha_deg + airframe.twist_deg * eta[i];
        reynolds[i] = speed * chord[i] / nu;
        airfoils.push_back(sivells::airfoil_id_at(airframe, eta[i]));
    }
    const VectorXd y_half = s * eta;
    const VectorXd dihedral = sivells::dihedral_deg(airframe, eta);
    const VectorXd cos_dihedral = dihedral.unaryExpr([](double d) { return std::cos(radians(d)); });
    const VectorXd load_weight = (chord.array() * cos_dihedral.array() / b).matrix();  // G = cl * load_weight
    const MatrixXd influence = sivells::induced_angle_matrix(n);

    std::optional<sivells::LinearSection> linear;
    if (settings.zero_lift_deg && settings.lift_curve_slope) {
        linear = sivells::LinearSection{*settings.zero_lift_deg, *settings.lift_curve_slope};
    }
    std::vector<SectionData> sections;
    sections.reserve(static_cast<size_t>(n));
    std::vector<std::string> labels;
    VectorXd cl(n), cd(n);
    for (int i = 0; i < n; ++i) {
        sections.emplace_back(airfoils[static_cast<size_t>(i)], airframe, linear);
        std::tie(cl[i], cd[i]) = sections.back().at(reynolds[i], alpha_g[i] * cos_dihedral[i]);
        const std::string& label = sections.back().label();
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }

    // (I + diag(slope cos Gamma) A diag(w)): the change of cl - f(alpha_eff(cl))
    // with cl, for section slopes per degree.
    auto newton_matrix = [&](const VectorXd& slope) {
        MatrixXd m = influence;
        for (int i = 0; i < n; ++i) m.row(i) *= slope[i] * cos_dihedral[i];
        for (int j = 0; j < n; ++j) m.col(j) *= load_weight[j];
        m += MatrixXd::Identity(n, n);
        return m;
    };
    if (linear) {
        // cl = a (alpha_eff - alpha_0), linear in cl: one solve.
        const double slope = linear->second * PI / 180.0;
        const VectorXd rhs = (slope * (alpha_g.array() * cos_dihedral.array() - linear->first)).matrix();
        cl = solve_copy(newton_matrix(VectorXd::Constant(n, slope)), rhs, 1);
    }

    // The section state of a set of coefficients: induced and effective
    // angles and the sections' coefficients there.
    VectorXd induced(n), effective(n), target_cl(n), target_cd(n), slope(n);
    auto evaluate = [&](const VectorXd& at, bool with_slope) {
        induced = influence * at.cwiseProduct(load_weight);
        effective = ((alpha_g - induced).array() * cos_dihedral.array()).matrix();
        for (int i = 0; i < n; ++i) {
            const SectionData& section = sections[static_cast<size_t>(i)];
            std::tie(target_cl[i], target_cd[i]) = section.at(reynolds[i], effective[i]);
            if (!with_slope) continue;
            const double up = section.at(reynolds[i], effective[i] + SLOPE_STEP_DEG).first;
            const double down = section.at(reynolds[i], effective[i] - SLOPE_STEP_DEG).first;
            slope[i] = (up - down) / (2.0 * SLOPE_STEP_DEG);
        }
        return (target_cl - at).cwiseAbs().maxCoeff();
    };

    ConvergenceRecord convergence(SolverControl{max_iterations, tolerance});
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        const double residual = evaluate(cl, true);
        const VectorXd state_induced = induced, state_effective = effective, state_cd = target_cd;
        const VectorXd step = solve_copy(newton_matrix(slope), target_cl - cl, 1);
        const double distance = step.cwiseAbs().maxCoeff();
        // The share of the step: halved until the residual falls (at most
        // eight times), then the next iteration starts from twice it.
        double applied = share;
        bool fell = false;
        for (int halving = 0; halving < 8 && std::isfinite(distance); ++halving) {
            if (evaluate(cl + applied * step, false) < residual) {
                fell = true;
                break;
            }
            applied *= 0.5;
        }
        share = fell && applied == share ? std::min(2.0 * share, 1.0) : std::max(0.5 * share, SHARE_FLOOR);
        cl += applied * step;
        induced = state_induced;
        effective = state_effective;
        cd = state_cd;
        if (convergence.add(distance) || convergence.state() == ConvergenceState::diverged) break;
    }

    // Half-wing loads per metre of y with the tip appended. y is the
    // projected span (the dihedral raises a station by y tan(Gamma)), so a
    // metre of y holds 1 / cos(Gamma) metres of panel: the normal force
    // q c cl / cos(Gamma) per metre of y has the vertical component q c cl
    // (rho V Gamma), and the profile drag is q c cd / cos(Gamma).
    const double q = 0.5 * rho * speed * speed;
    const VectorXd tip_eta = VectorXd::Ones(1);
    const VectorXd circulation = 0.5 * speed * chord.cwiseProduct(cl);
    const VectorXd lift = q * chord.cwiseProduct(cl);
    const VectorXd induced_drag =
        (lift.array() * induced.array().unaryExpr([](double a) { return std::tan(radians(a)); })).matrix();
    const VectorXd profile_drag = (q * chord.array() * cd.array() / cos_dihedral.array()).matrix();
    const double tip_chord = std::max(airframe.chord_at(1.0), chord_floor);

    const VectorXd y_tip = with_tip(y_half, s);
    const VectorXd lift_tip = with_tip(lift, 0.0);
    const VectorXd induced_drag_tip = with_tip(induced_drag, 0.0);
    const VectorXd profile_drag_tip = with_tip(profile_drag, 0.0);

    SivellsResult r;
    r.lift_n = 2.0 * trapz(lift_tip, y_tip);
    r.induced_drag_n = 2.0 * trapz(induced_drag_tip, y_tip);
    r.profile_drag_n = 2.0 * trapz(profile_drag_tip, y_tip);
    r.cl = r.lift_n / (q * area);
    r.cdi = r.induced_drag_n / (q * area);
    r.cd_profile = r.profile_drag_n / (q * area);
    const double total = r.cdi + r.cd_profile;
    r.lift_to_drag = total > 1e-12 ? r.cl / total : std::numeric_limits<double>::infinity();

    VectorXd y_full = symmetric(y_tip);
    y_full.head(n) = -y_full.head(n);
    r.y = y_full;
    r.eta = y_full.cwiseAbs() / s;
    r.z = symmetric(with_tip(sivells::dihedral_height(airframe, eta), sivells::dihedral_height(airframe, tip_eta)[0]));
    r.chord = symmetric(with_tip(chord, tip_chord));
    r.dihedral_deg = symmetric(with_tip(dihedral, sivells::dihedral_deg(airframe, tip_eta)[0]));
    r.alpha_geometric_deg = symmetric(with_tip(alpha_g, settings.alpha_deg + airframe.twist_deg));
    r.alpha_effective_deg = symmetric(with_tip(effective, effective[n - 1]));
    r.induced_angle_deg = symmetric(with_tip(induced, induced[n - 1]));
    r.circulation = symmetric(with_tip(circulation, 0.0));
    r.lift_per_length = symmetric(lift_tip);
    r.induced_drag_per_length = symmetric(induced_drag_tip);
    r.profile_drag_per_length = symmetric(profile_drag_tip);
    r.local_cl = symmetric(with_tip(cl, 0.0));
    r.local_cd = symmetric(with_tip(cd, cd[n - 1]));
    r.source_labels = std::move(labels);
    r.area_m2 = area;
    r.aspect_ratio = b * b / area;
    r.station_count = n;

    const bool finite = all_finite(r.local_cl) && all_finite(r.local_cd) && all_finite(r.induced_angle_deg) &&
                        std::isfinite(r.lift_n) && std::isfinite(r.induced_drag_n) && std::isfinite(r.profile_drag_n);
    if (!finite) convergence.mark_diverged(SIVELLS_NOT_FINITE_MESSAGE);
    r.convergence = std::move(convergence);
    return r;
}

}  // namespace halvane::wing
