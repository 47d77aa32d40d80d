#include "optimisation/jones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::jones {

namespace {

constexpr double PI = std::numbers::pi;

double divide(double a, double b) {
    if (b == 0.0) throw InvalidValue("division by zero");
    return a / b;
}

double checked_sqrt(double v) {
    if (v < 0.0) throw InvalidValue("math domain error");
    return std::sqrt(v);
}

}  // namespace

// ---- Closed form ----------------------------------------------------------------------

double calibrate_k_from_elliptical_reference(double lift, double wing_weight, double s_ell) {
    return divide(8.0 * wing_weight, lift * s_ell * s_ell);
}

double elliptical_semi_span(double lift, double wing_weight, double k) {
    return checked_sqrt(divide(8.0 * wing_weight, k * lift));
}

double stationary_semi_span(double lift, double wing_weight, double k) {
    return checked_sqrt(divide(12.0 * wing_weight, k * lift));
}

std::pair<double, double> coefficients(const JonesCase& c) {
    const double s = c.semi_span, q = c.flight.q();
    const double A1 = divide(c.lift, PI * q * s * s);
    const double A3 = divide(8.0 * c.wing_weight, PI * c.k * std::pow(s, 4) * q) - divide(c.lift, PI * s * s * q);
    return {A1, A3};
}

std::pair<double, double> shown_coefficients(double A1, double A3) {
    const double noise = 1e-12 * std::max(std::fabs(A1), std::fabs(A3));
    const auto shown = [noise](double a) { return std::fabs(a) < noise ? 0.0 : a; };
    return {shown(A1), shown(A3)};
}

ArrayXd theta_from_y(const ArrayXd& y, double s) { return (y / s).max(-1.0).min(1.0).acos(); }

ArrayXd circulation(const ArrayXd& y, const JonesCase& c) {
    const auto [A1, A3] = coefficients(c);
    const ArrayXd t = theta_from_y(y, c.semi_span);
    return c.semi_span * c.flight.velocity * (A1 * t.sin() + A3 * (3.0 * t).sin());
}

ArrayXd nondimensional_circulation(const ArrayXd& y, const JonesCase& c) {
    return circulation(y, c) / (c.semi_span * c.flight.velocity);
}

ArrayXd lift_per_span(const ArrayXd& y, const JonesCase& c) {
    return c.flight.rho * c.flight.velocity * circulation(y, c);
}

ArrayXd downwash(const ArrayXd& y, const JonesCase& c) {
    const auto [A1, A3] = coefficients(c);
    const ArrayXd t = theta_from_y(y, c.semi_span);
    const double V = c.flight.velocity;
    ArrayXd w(y.size());
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        const double st = std::sin(t[i]);
        w[i] = std::fabs(st) > 1e-12 ? (V / 4.0) * (A1 * st + 3.0 * A3 * std::sin(3.0 * t[i])) / st
                                      : (V / 4.0) * (A1 + 9.0 * A3);
    }
    return w;
}

ArrayXd local_induced_drag_per_span(const ArrayXd& y, const JonesCase& c) {
    return c.flight.rho * downwash(y, c) * circulation(y, c);
}

double induced_drag(const JonesCase& c) {
    const auto [A1, A3] = coefficients(c);
    return (PI / 4.0) * c.flight.q() * c.semi_span * c.semi_span * (A1 * A1 + 3.0 * A3 * A3);
}

ArrayMap sample(const JonesCase& c, int n) {
    const double s = c.semi_span;
    ArrayXd y(std::max(n, 0));
    for (int i = 0; i < n; ++i) y[i] = n == 1 ? -s : (i == n - 1 ? s : -s + 2.0 * s * i / (n - 1));
    ArrayMap out;
    out.insert_or_assign("y", y);
    out.insert_or_assign("gamma", circulation(y, c));
    out.insert_or_assign("G", nondimensional_circulation(y, c));
    out.insert_or_assign("lift_per_span", lift_per_span(y, c));
    out.insert_or_assign("downwash", downwash(y, c));
    out.insert_or_assign("local_induced_drag_per_span", local_induced_drag_per_span(y, c));
    return out;
}

std::pair<double, OrderedMap<std::string, std::pair<double, double>>> paper_example() {
    FlightCondition flight;
    flight.rho = 1.225;
    flight.velocity = 8.0;
    const double L = 980.0, W = 15.0, s_ell = 15.0;
    const double k = calibrate_k_from_elliptical_reference(L, W, s_ell);
    OrderedMap<std::string, std::pair<double, double>> rows;
    for (const auto& [label, factor] : {std::pair<const char*, double>{"elliptical", 1.0}, {"10% longer", 1.1},
                                        {"stationary", std::sqrt(1.5)}}) {
        const JonesCase c{L, W, factor * s_ell, k, flight};
        rows.insert_or_assign(label, std::make_pair(2.0 * c.semi_span, induced_drag(c)));
    }
    return {k, rows};
}

// ---- Multi-stage planform ---------------------------------------------------------

MultiStagePlanform::MultiStagePlanform(std::vector<double> y_, std::vector<double> chord_,
                                       std::optional<std::vector<double>> x_quarter_,
                                       std::optional<std::vector<double>> twist_deg_)
    : y(std::move(y_)), chord(std::move(chord_)), x_quarter(std::move(x_quarter_)), twist_deg(std::move(twist_deg_)) {
    bool ordered = y.size() == chord.size() && y.size() >= 2 && std::fabs(y[0]) <= 1e-12;
    for (size_t i = 1; ordered && i < y.size(); ++i) ordered = y[i] - y[i - 1] > 0.0;
    if (!ordered) throw InvalidValue("y must be strictly increasing from 0 to semispan.");
    for (double c : chord)
        if (!(c > 0.0)) throw InvalidValue("chord must be positive.");
    if (x_quarter && x_quarter->size() != y.size()) throw InvalidValue("x_quarter length mismatch.");
    if (twist_deg && twist_deg->size() != y.size()) throw InvalidValue("twist_deg length mismatch.");
}

double MultiStagePlanform::semi_span() const { return y.back(); }

double MultiStagePlanform::area() const {
    double sum = 0.0;
    for (size_t i = 0; i + 1 < y.size(); ++i) sum += (y[i + 1] - y[i]) * (chord[i] + chord[i + 1]) / 2.0;
    return 2.0 * sum;
}

double MultiStagePlanform::aspect_ratio() const { return divide(std::pow(2.0 * semi_span(), 2), area()); }

ArrayXd MultiStagePlanform::_sym_interp(const ArrayXd& yy, const std::vector<double>& vals) const {
    const Eigen::Map<const Eigen::VectorXd> xp(y.data(), static_cast<Eigen::Index>(y.size()));
    const Eigen::Map<const Eigen::VectorXd> fp(vals.data(), static_cast<Eigen::Index>(vals.size()));
    ArrayXd out(yy.size());
    for (Eigen::Index i = 0; i < yy.size(); ++i) out[i] = interp(std::fabs(yy[i]), xp, fp);
    return out;
}

ArrayXd MultiStagePlanform::chord_at(const ArrayXd& yy) const { return _sym_interp(yy, chord); }

ArrayXd MultiStagePlanform::x_quarter_at(const ArrayXd& yy) const {
    return _sym_interp(yy, x_quarter ? *x_quarter : std::vector<double>(y.size(), 0.0));
}

ArrayXd MultiStagePlanform::twist_at_deg(const ArrayXd& yy) const {
    return _sym_interp(yy, twist_deg ? *twist_deg : std::vector<double>(y.size(), 0.0));
}

PlanformAnalysis analyze(const JonesCase& c, const MultiStagePlanform& wing, int n) {
    const double s = c.semi_span;
    if (std::fabs(s - wing.semi_span()) > 1e-9) throw InvalidValue("Jones semi_span must equal planform semi_span.");
    const double eps = s * 1e-8;
    PlanformAnalysis a;
    a.y = n > 0 ? ArrayXd(linspace(-s + eps, s - eps, n).array()) : ArrayXd();
    const double q = c.flight.q();
    a.chord = wing.chord_at(a.y);
    a.x_quarter = wing.x_quarter_at(a.y);
    a.twist_deg = wing.twist_at_deg(a.y);
    a.gamma = circulation(a.y, c);
    a.lift_per_span = lift_per_span(a.y, c);
    a.downwash = downwash(a.y, c);
    a.cl = a.lift_per_span / (q * a.chord);
    a.reynolds = c.flight.rho * c.flight.velocity * a.chord / c.flight.mu;
    a.area = wing.area();
    a.AR = wing.aspect_ratio();
    a.Di = induced_drag(c);
    return a;
}

// ---- Airframe stations -------------------------------------------------------------

std::pair<ArrayXd, ArrayXd> planform_stations(const aircraft::AircraftSpec& spec, std::optional<double> semi_span) {
    std::vector<std::pair<double, double>> sections;
    for (const auto& p : spec.planform_sections()) sections.emplace_back(p.s, p.chord_m);
    if (sections.size() < 2) sections = {{0.0, spec.root_chord_m}, {1.0, spec.tip_chord_m}};
    const double s = semi_span && *semi_span != 0.0 ? *semi_span : spec.span_m * 0.5;
    std::vector<std::pair<double, double>> stations;
    for (const auto& [ratio, chord] : sections) stations.emplace_back(std::max(std::min(ratio, 1.0), 0.0) * s, chord);
    std::stable_sort(stations.begin(), stations.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> y, chord;
    for (size_t i = 0; i < stations.size(); ++i) {
        if (i > 0 && !(stations[i].first - stations[i - 1].first > 1e-9)) continue;
        y.push_back(stations[i].first);
        chord.push_back(stations[i].second);
    }
    return {Eigen::Map<ArrayXd>(y.data(), static_cast<Eigen::Index>(y.size())),
            Eigen::Map<ArrayXd>(chord.data(), static_cast<Eigen::Index>(chord.size()))};
}

std::pair<ArrayXd, ArrayXd> mirror_halves(const ArrayXd& y_half, const ArrayXd& values_half) {
    if (y_half.size() == 0) throw InvalidValue("_mirror needs at least one station");
    const Eigen::Index first = std::fabs(y_half[0]) < 1e-12 ? 1 : 0;
    const Eigen::Index outer = y_half.size() - first;
    ArrayXd y(outer + y_half.size()), v(outer + values_half.size());
    y << -y_half.tail(outer).reverse(), y_half;
    v << values_half.tail(outer).reverse(), values_half;
    return {y, v};
}

bool available() { return true; }

}  // namespace halvane::jones
