#include "wing/lippisch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>

#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::wing::lippisch {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

VectorXd sqrt_one_minus_y2(const VectorXd& y) { return (1.0 - y.array().square()).sqrt().matrix(); }

// A station table in ascending order of its stations (their magnitudes when
// `fold`), for interpolation: a table written from the tip inwards is taken
// backwards first, so that a station listed twice where the value jumps
// keeps its inboard and outboard values in place.
std::pair<VectorXd, VectorXd> ascending_table(const VectorXd& stations, const VectorXd& values, bool fold) {
    auto key = [&](Eigen::Index k) { return fold ? std::abs(stations[k]) : stations[k]; };
    const Eigen::Index n = stations.size();
    std::vector<Eigen::Index> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    if (n > 1 && key(0) > key(n - 1)) std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return key(a) < key(b); });
    VectorXd xs(n), fs(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        xs[k] = key(order[static_cast<size_t>(k)]);
        fs[k] = values[order[static_cast<size_t>(k)]];
    }
    return {std::move(xs), std::move(fs)};
}

// A station table read at |y| of the grid: linear in |y|, end values held; a
// table with negative stations is folded onto |y| first.
VectorXd table_on_grid(const Grid& grid, const VectorXd& stations, const VectorXd& values) {
    if (stations.size() == 0 || values.size() != stations.size()) {
        throw InvalidValue("Tabelle passt nicht zu den Stationen y");
    }
    const auto [xs, fs] = ascending_table(stations, values, true);
    return interp(grid.y().cwiseAbs(), xs, fs);
}

int ceil_half(int n) { return (n + 1) / 2; }

void check_stage_count(int stages) {
    if (stages > MAX_STAGES) throw InvalidValue("zu viele Stufen (hoechstens " + std::to_string(MAX_STAGES) + ")");
}

const VectorXd& stage_of(const std::vector<VectorXd>& stages, int k) {
    if (k < 1 || k > static_cast<int>(stages.size())) throw InvalidValue("Stufe ausserhalb des Bereichs");
    return stages[static_cast<size_t>(k - 1)];
}

double mean_of(const OrderedMap<int, double>& values) {
    if (values.empty()) return NaN;
    double sum = 0.0;
    for (const auto& [m, v] : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double coefficient(const Coefficients& c, int n) {
    auto it = c.find(n);
    return it == c.end() ? 0.0 : it->second;
}

Json optional_number(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json list_of(const VectorXd& v) {
    Json out = Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

// The common part of both results' map form.
void add_series(Json& out, const Grid& grid, const std::vector<VectorXd>& stages,
                const std::vector<Coefficients>& coefficients, const std::optional<VectorXd>& y) {
    const VectorXd ys = y ? *y : grid.y();
    Json maps = Json::array();
    for (const Coefficients& c : coefficients) {
        Json map = Json::object();
        for (const auto& [n, v] : c) map[std::to_string(n)] = v;
        maps.push_back(std::move(map));
    }
    out["coefficients"] = std::move(maps);
    out["y"] = list_of(ys);
    Json arrays = Json::array();
    for (const VectorXd& s : stages) arrays.push_back(list_of(grid.at(s, ys)));
    out["stages"] = std::move(arrays);
}

}  // namespace

// ------------------------------------------------------------------ grid

Grid::Grid(double n) {
    if (!(n >= 8)) throw InvalidValue("n zu klein");
    if (n > MAX_GRID_INTERVALS) {
        throw InvalidValue("n zu gross (hoechstens " + std::to_string(MAX_GRID_INTERVALS) + ")");
    }
    n_ = static_cast<int>(std::trunc(n));
    phi_ = linspace(0.0, PI, n_ + 1);
    y_ = -phi_.array().cos().matrix();
    sin_ = phi_.array().sin().matrix();
}

double Grid::integrate_y(const VectorXd& f) const { return trapz(f, y_); }

double Grid::integrate_half(const VectorXd& f) const {
    const int k = ceil_half(n_);
    return trapz(f.segment(k, n_ - k + 1), y_.segment(k, n_ - k + 1));
}

VectorXd Grid::at(const VectorXd& values, const VectorXd& ys) const { return interp(ys, y_, values); }

// ------------------------------------------------------------------ wing

Wing::Wing(VectorXd y, std::optional<VectorXd> chord, double eta, std::optional<VectorXd> xi,
           std::optional<double> xi_tip, double n)
    : y_(std::move(y)),
      chord_(std::move(chord)),
      eta_(eta),
      xi_(std::move(xi)),
      xi_tip_(xi_tip),
      grid_(chord_ || xi_ ? Grid(n) : throw InvalidValue("chord oder xi muss angegeben werden")) {
    // A chord, its xi and the section efficiency are never negative: a
    // negative one gives a loading of the wrong sign and a negative area.
    auto negative = [](const VectorXd& v) { return (v.array() < 0.0).any(); };
    if (chord_ && negative(*chord_)) throw InvalidValue("chord darf nicht negativ sein");
    if (xi_ && negative(*xi_)) throw InvalidValue("xi darf nicht negativ sein");
    if (eta_ < 0.0) throw InvalidValue("eta darf nicht negativ sein");
    if (xi_) {
        xi_grid_ = table_on_grid(grid_, y_, *xi_);
        return;
    }
    const VectorXd t = table_on_grid(grid_, y_, *chord_);
    xi_grid_ = (grid_.sin().array() / ((2.0 * PI * t.array()) * eta_)).matrix();
    std::vector<Eigen::Index> bad;
    for (Eigen::Index i = 0; i < xi_grid_.size(); ++i) {
        if (!std::isfinite(xi_grid_[i])) bad.push_back(i);
    }
    if (bad.empty()) return;
    if (xi_tip_) {
        for (Eigen::Index i : bad) xi_grid_[i] = *xi_tip_;
        return;
    }
    std::vector<double> xs, fs;
    for (Eigen::Index i = ceil_half(grid_.n()); i <= grid_.n(); ++i) {
        if (std::isfinite(xi_grid_[i])) {
            xs.push_back(std::abs(grid_.y()[i]));
            fs.push_back(xi_grid_[i]);
        }
    }
    if (xs.empty()) throw InvalidValue("xi ist nirgends endlich");
    const VectorXd xp = vector_of(xs), fp = vector_of(fs);
    for (Eigen::Index i : bad) xi_grid_[i] = interp(std::abs(grid_.y()[i]), xp, fp);
}

Wing Wing::from_chord(VectorXd y, VectorXd chord, double eta, std::optional<double> xi_tip, double n) {
    return Wing(std::move(y), std::move(chord), eta, std::nullopt, xi_tip, n);
}

Wing Wing::from_xi(VectorXd y, VectorXd xi, double eta, double n) {
    return Wing(std::move(y), std::nullopt, eta, std::move(xi), std::nullopt, n);
}

VectorXd Wing::chord_on_grid() const {
    if (chord_) return table_on_grid(grid_, y_, *chord_);
    VectorXd t = (grid_.sin().array() / ((2.0 * PI * eta_) * xi_grid_.array())).matrix();
    for (double& v : t) {
        if (std::isnan(v) || v == std::numeric_limits<double>::infinity()) v = 0.0;
    }
    return t;
}

double Wing::area() const { return grid_.integrate_y(chord_on_grid()); }

double Wing::aspect_ratio() const {
    const double f = area();
    if (f == 0.0) throw InvalidValue("Fluegelflaeche ist null");
    return 4.0 / f;
}

// ------------------------------------------------------------------ tools

VectorXd sin_ratio(int n, const VectorXd& u) {
    VectorXd out(u.size());
    for (Eigen::Index i = 0; i < u.size(); ++i) {
        const double s = std::sin(u[i]);
        out[i] = std::abs(s) < 1e-9 ? n * std::cos(n * u[i]) / std::cos(u[i]) : std::sin(n * u[i]) / s;
    }
    return out;
}

Coefficients harmonic_analysis(const VectorXd& f, const VectorXd& phi, const std::vector<int>& orders) {
    Coefficients out;
    for (int n : orders) {
        const VectorXd integrand = (f.array() * (n * phi.array()).sin()).matrix();
        out.insert_or_assign(n, (2.0 / PI) * trapz(integrand, phi));
    }
    return out;
}

double mean_phi(const VectorXd& x) { return x.size() ? x.mean() : NaN; }

// ---------------------------------------------------------------- results

const VectorXd& SeriesResult::final() const { return stage_of(stages, static_cast<int>(stages.size())); }

const VectorXd& SeriesResult::stage(int k) const { return stage_of(stages, k); }

std::pair<VectorXd, VectorXd> SeriesResult::scaled(double cl, const Wing& wing, std::optional<int> k,
                                                   std::optional<double> area) const {
    const double f = area ? *area : wing.area();
    const double a1 = cl * f / (PI / 2.0);
    const VectorXd ca_t = a1 * (k ? stage(*k) : final());
    const VectorXd t = wing.chord_on_grid();
    VectorXd ca(ca_t.size());
    for (Eigen::Index i = 0; i < ca.size(); ++i) ca[i] = t[i] > 1e-12 ? ca_t[i] / t[i] : NaN;
    return {ca_t, ca};
}

Json SeriesResult::to_dict(const std::optional<VectorXd>& y) const {
    Json out = Json::object();
    out["kind"] = kind;
    out["alpha_m_over_a1"] = optional_number(alpha_m_over_a1);
    out["epsilon"] = optional_number(epsilon);
    add_series(out, grid, stages, coefficients, y);
    return out;
}

const VectorXd& RollResult::final() const { return stage_of(stages, static_cast<int>(stages.size())); }

const VectorXd& RollResult::stage(int k) const { return stage_of(stages, k); }

double RollResult::rolling_moment(std::optional<int> k) const {
    const VectorXd& f = k ? stage(*k) : final();
    return grid.integrate_y((f.array() * grid.y().array()).matrix());
}

Json RollResult::to_dict(const std::optional<VectorXd>& y) const {
    Json out = Json::object();
    out["kind"] = kind;
    out["roll_angle_over_a2"] = optional_number(roll_angle_over_a2);
    out["a2"] = optional_number(a2);
    out["alpha_qm_over_y"] = optional_number(alpha_qm_over_y);
    add_series(out, grid, stages, coefficients, y);
    return out;
}

// -------------------------------------------------------------- symmetric

std::pair<double, OrderedMap<int, double>> alpha_m_over_a1(const Wing& wing, const std::vector<int>& m_values) {
    const Grid& g = wing.grid();
    const VectorXd root = sqrt_one_minus_y2(g.y());
    OrderedMap<int, double> variants;
    for (int m : m_values) {
        const double denom = g.integrate_y((root.array() / (wing.xi_grid().array() + (2.0 * m + 1.0) / 8.0)).matrix());
        variants.insert_or_assign(m, (PI / 2.0) / denom - m / 4.0);
    }
    return {mean_of(variants), variants};
}

std::pair<std::vector<VectorXd>, std::vector<Coefficients>> odd_series(const Wing& wing, const VectorXd& delta,
                                                                       int stages, const std::vector<int>& orders) {
    check_stage_count(stages);
    const Grid& g = wing.grid();
    const Eigen::ArrayXd xi = wing.xi_grid().array();
    Coefficients coeffs;
    for (int n : orders) coeffs.insert_or_assign(n, 0.0);
    std::vector<VectorXd> arrays;
    std::vector<Coefficients> history;
    for (int m = 1; m <= stages; ++m) {
        const int order = 2 * m + 1;
        VectorXd bracket = delta;
        for (int j = 1; j <= m - 1; ++j) {
            const int n = 2 * j + 1;
            bracket += ((m - j) / 4.0) * coefficient(coeffs, n) * sin_ratio(n, g.phi());
        }
        const Eigen::ArrayXd weight = xi + order / 8.0;
        const VectorXd dist = (g.sin().array() / weight * bracket.array()).matrix();
        arrays.push_back(dist);
        const Coefficients d = harmonic_analysis(dist, g.phi(), orders);
        Coefficients next;
        for (int n : orders) {
            const double value = d.at(n);
            next.insert_or_assign(n, n <= order ? value : value * mean_phi((weight / (xi + n / 8.0)).matrix()));
        }
        coeffs = next;
        history.push_back(next);
    }
    return {arrays, history};
}

SeriesResult normal_distribution(const Wing& wing, int stages, const std::vector<int>& orders,
                                 const std::vector<int>& m_values) {
    const double am = alpha_m_over_a1(wing, m_values).first;
    const VectorXd delta = (am - (wing.xi_grid().array() + 0.125)).matrix();
    auto [arrays, maps] = odd_series(wing, delta, stages, orders);
    for (VectorXd& a : arrays) a += wing.grid().sin();
    return SeriesResult{wing.grid(), std::move(arrays), std::move(maps), am, delta, std::nullopt, "normal"};
}

SeriesResult null_distribution(const Wing& wing, const VectorXd& twist_y, const VectorXd& twist, int stages,
                               const std::vector<int>& orders) {
    if (twist_y.size() == 0 || twist.size() != twist_y.size()) {
        throw InvalidValue("Schraenkungstabelle passt nicht zu den Stationen");
    }
    const Grid& g = wing.grid();
    const bool half = twist_y.minCoeff() >= 0.0;
    const auto [ty, tw] = ascending_table(twist_y, twist, false);
    const VectorXd theta = half ? interp(g.y().cwiseAbs(), ty, tw) : interp(g.y(), ty, tw);
    const VectorXd kernel = (sqrt_one_minus_y2(g.y()).array() / (wing.xi_grid().array() + 0.375)).matrix();
    const double eps = g.integrate_half(theta.cwiseProduct(kernel)) / g.integrate_half(kernel);
    const VectorXd delta = (theta.array() - eps).matrix();
    auto [arrays, maps] = odd_series(wing, delta, stages, orders);
    return SeriesResult{g, std::move(arrays), std::move(maps), std::nullopt, delta, eps, "null"};
}

// ---------------------------------------------------------- antisymmetric

std::pair<double, OrderedMap<int, double>> roll_angle_over_a2(const Wing& wing, const std::vector<int>& m_values) {
    const Grid& g = wing.grid();
    const Eigen::ArrayXd kernel = g.y().array().square() * sqrt_one_minus_y2(g.y()).array();
    OrderedMap<int, double> variants;
    for (int m : m_values) {
        const double d = g.integrate_half((kernel / (wing.xi_grid().array() + m / 4.0)).matrix());
        variants.insert_or_assign(m, -(PI / 8.0) / d + (m - 1) / 2.0);
    }
    return {mean_of(variants), variants};
}

std::pair<std::vector<VectorXd>, std::vector<Coefficients>> even_series(const Wing& wing,
                                                                        const VectorXd& delta_q_over_y, int stages,
                                                                        const std::vector<int>& orders) {
    check_stage_count(stages);
    const Grid& g = wing.grid();
    const Eigen::ArrayXd xi = wing.xi_grid().array();
    const Eigen::ArrayXd yroot = g.y().array() * sqrt_one_minus_y2(g.y()).array();
    const VectorXd two_phi = 2.0 * g.phi();
    Coefficients coeffs;
    for (int n : orders) coeffs.insert_or_assign(n, 0.0);
    std::vector<VectorXd> arrays;
    std::vector<Coefficients> history;
    for (int m = 2; m <= stages + 1; ++m) {
        VectorXd bracket = delta_q_over_y;
        for (int j = 2; j <= m - 1; ++j) {
            bracket -= ((m - j) / 2.0) * coefficient(coeffs, 2 * j) * sin_ratio(j, two_phi);
        }
        const Eigen::ArrayXd weight = xi + m / 4.0;
        const VectorXd dist = (yroot / weight * bracket.array()).matrix();
        arrays.push_back(dist);
        const Coefficients d = harmonic_analysis(dist, g.phi(), orders);
        Coefficients next;
        for (int n : orders) {
            const int k = static_cast<int>(std::floor(n / 2.0));
            const double value = d.at(n);
            next.insert_or_assign(n, k <= m ? value : value * mean_phi((weight / (xi + k / 4.0)).matrix()));
        }
        coeffs = next;
        history.push_back(next);
    }
    return {arrays, history};
}

RollResult normal_roll_distribution(const Wing& wing, int stages, const std::vector<int>& orders,
                                    const std::vector<int>& m_values) {
    const double r = roll_angle_over_a2(wing, m_values).first;
    const VectorXd delta = (r + 2.0 * (wing.xi_grid().array() + 0.25)).matrix();
    auto [arrays, maps] = even_series(wing, delta, stages, orders);
    const VectorXd sin2 = (2.0 * wing.grid().phi()).array().sin().matrix();
    for (VectorXd& a : arrays) a += sin2;
    return RollResult{wing.grid(), std::move(arrays), std::move(maps), r, std::nullopt, std::nullopt, delta, "roll"};
}

RollResult aileron_distribution(const Wing& wing, const VectorXd& eps_y, const VectorXd& eps,
                                std::optional<double> beta_deg, int stages, const std::vector<int>& orders,
                                const std::vector<int>& m_values) {
    if (eps_y.size() == 0 || eps.size() != eps_y.size()) {
        throw InvalidValue("Querrudertabelle passt nicht zu den Stationen");
    }
    const Grid& g = wing.grid();
    const VectorXd ya = g.y().cwiseAbs();
    const auto [ey, ev] = ascending_table(eps_y, eps, false);
    const VectorXd e = interp(ya, ey, ev);
    VectorXd eps_over_y(ya.size());
    for (Eigen::Index i = 0; i < ya.size(); ++i) eps_over_y[i] = ya[i] > 1e-9 ? e[i] / ya[i] : 0.0;
    const VectorXd kern =
        (g.y().array().square() * sqrt_one_minus_y2(g.y()).array() / (wing.xi_grid().array() + 0.5)).matrix();
    const double a2 = 2.0 * g.integrate_half(eps_over_y.cwiseProduct(kern)) / (g.integrate_half(kern) - PI / 4.0);
    const double r = roll_angle_over_a2(wing, m_values).first;
    const double aqy = a2 * r;
    const VectorXd delta = (aqy - eps_over_y.array()).matrix();
    auto [arrays, maps] = even_series(wing, delta, stages, orders);
    if (beta_deg) {
        const double scale = *beta_deg * PI / 180.0;
        for (VectorXd& a : arrays) a *= scale;
    }
    return RollResult{g, std::move(arrays), std::move(maps), r, a2, aqy, delta, "aileron"};
}

VectorXd combine(const std::vector<VectorXd>& parts) {
    if (parts.empty()) throw InvalidValue("keine Anteile uebergeben");
    VectorXd out = VectorXd::Zero(parts.front().size());
    for (const VectorXd& p : parts) {
        if (p.size() != out.size()) throw InvalidValue("Anteile verschiedener Laenge");
        out += p;
    }
    return out;
}

// -------------------------------------------------------------- example

const std::vector<double> EXAMPLE_Y{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.975, 1.0};
const std::vector<double> EXAMPLE_CHORD{0.32,  0.32, 0.32, 0.2975, 0.275,  0.2525, 0.23,
                                        0.2075, 0.185, 0.16, 0.1235, 0.091, 0.0};
const std::vector<double> EXAMPLE_XI{0.5584, 0.5558, 0.5471, 0.573,  0.5953, 0.6129, 0.6212,
                                     0.615,  0.5795, 0.4869, 0.452,  0.4365, 0.427};
const std::vector<double> EXAMPLE_EPS_Y{0.0, 0.1, 0.2, 0.3, 0.4, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.975, 1.0};
const std::vector<double> EXAMPLE_EPS{0.0,   0.0,   0.0,  0.0,  0.0,   0.48,  0.508,
                                      0.536, 0.571, 0.611, 0.66, 0.743, 0.85, 1.0};

VectorXd vector_of(const std::vector<double>& values) {
    return eigen_view(values);
}

Wing example_wing(bool use_table_xi, double n) {
    if (use_table_xi) {
        return Wing(vector_of(EXAMPLE_Y), vector_of(EXAMPLE_CHORD), 0.89, vector_of(EXAMPLE_XI), std::nullopt, n);
    }
    return Wing(vector_of(EXAMPLE_Y), vector_of(EXAMPLE_CHORD), 0.89, std::nullopt, 0.427, n);
}

}  // namespace halvane::wing::lippisch
