// Lippisch's span-loading method of 1935 as a calculation library, in the
// scale of the paper: lengths divided by the half span (the span runs from
// y = -1 at the left tip through 0 to +1 at the right tip), dynamic pressure
// 1, angles in radians. Nothing here knows the airframe; the adapter
// lippisch_lifting_line.h applies the method to the modelled wing.
//
// The angle coordinate phi has cos(phi) = -y: 0 at the left tip, pi/2 at the
// centre, pi at the right tip. The chord t is t/(b/2); the section lift slope
// is 2 pi eta, and the method's chord function is xi = sin(phi)/(2 pi t eta).
//
// The loading splits into the four elementary distributions of the paper's
// eq. (10): the normal distribution (eqs. 11-17) and the null distribution of
// a twist (eq. 18), both symmetric and odd sine series in phi; the normal roll
// distribution (eqs. 19-26) and the aileron's roll-null distribution
// (eqs. 27-30), both antisymmetric and even series. Each is found by a fixed
// number of stages of successive approximation, numbered from 1 as in the
// paper, and every stage is kept.
//
// Messages are German without umlauts, as the paper's notation, and are
// never translated. Every failure is InvalidValue.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane::wing::lippisch {

using Eigen::VectorXd;

// Sine coefficients by harmonic order, in the order the orders were asked.
using Coefficients = OrderedMap<int, double>;

// The finest grid and the most stages a distribution takes. Every stage is
// kept as an array on the grid and stage m sums m - 1 corrections over it,
// so the work grows with the grid times the square of the stages: 10^5
// intervals and 100 stages, far past the paper's 720 and 4, take 14 s and
// 0.6 GB at most in a checked build, where 10^8 intervals held 9.6 GB and
// 2000 stages took half a minute.
inline constexpr int MAX_GRID_INTERVALS = 100000;
inline constexpr int MAX_STAGES = 100;

// The angle grid: n intervals evenly spaced in phi over [0, pi], phi_n = pi
// exactly; y = -cos(phi) runs from exactly -1 to exactly +1, clustered at the
// tips. For an even n the middle point stands for the centre.
class Grid {
public:
    // InvalidValue "n zu klein" for n < 8 (tested before the count is
    // truncated toward zero, so 8.9 gives 8), "n zu gross (hoechstens
    // 100000)" past MAX_GRID_INTERVALS.
    explicit Grid(double n = 720);

    int n() const { return n_; }
    const VectorXd& phi() const { return phi_; }
    const VectorXd& y() const { return y_; }
    const VectorXd& sin() const { return sin_; }

    // Trapezoidal rule of grid values over y from -1 to +1.
    double integrate_y(const VectorXd& f) const;
    // The same over the right half, grid points ceil(n/2) .. n: for an odd n
    // the strip between the centre and the first point right of it is left
    // out.
    double integrate_half(const VectorXd& f) const;
    // Grid values interpolated linearly at stations ys (end values held).
    VectorXd at(const VectorXd& values, const VectorXd& ys) const;

private:
    int n_ = 0;
    VectorXd phi_, y_, sin_;
};

// The wing in the scale b/2 = 1. Stations ascending: 0 .. 1 for a half wing,
// or -1 .. +1 for a symmetric whole span (folded onto |y|). A table is read
// on the grid linearly in |y|, end values held.
class Wing {
public:
    // InvalidValue "chord oder xi muss angegeben werden" without either
    // table; "n zu klein"; a table that does not fit y, or an xi without a
    // single finite value to fill the tips from; "chord darf nicht negativ
    // sein", "xi darf nicht negativ sein", "eta darf nicht negativ sein".
    Wing(VectorXd y, std::optional<VectorXd> chord, double eta = 0.89, std::optional<VectorXd> xi = std::nullopt,
         std::optional<double> xi_tip = std::nullopt, double n = 720);
    static Wing from_chord(VectorXd y, VectorXd chord, double eta = 0.89, std::optional<double> xi_tip = std::nullopt,
                           double n = 720);
    static Wing from_xi(VectorXd y, VectorXd xi, double eta = 0.89, double n = 720);

    const VectorXd& y() const { return y_; }
    const std::optional<VectorXd>& chord() const { return chord_; }
    double eta() const { return eta_; }
    const std::optional<VectorXd>& xi() const { return xi_; }
    const std::optional<double>& xi_tip() const { return xi_tip_; }
    const Grid& grid() const { return grid_; }

    // xi on the grid: the xi table, or sin/(2 pi t eta) from the chord with
    // its non-finite points (a pointed tip) set to xi_tip or, without it,
    // interpolated in |y| from the finite points of the right half.
    const VectorXd& xi_grid() const { return xi_grid_; }
    // The chord on the grid: the chord table, or sin/(2 pi eta xi) with NaN
    // and +inf set to 0.
    VectorXd chord_on_grid() const;
    // F = integral of t dy over the span, in (b/2)^2.
    double area() const;
    // 4 / F; InvalidValue for a wing without area.
    double aspect_ratio() const;

private:
    VectorXd y_;
    std::optional<VectorXd> chord_;
    double eta_;
    std::optional<VectorXd> xi_;
    std::optional<double> xi_tip_;
    Grid grid_;
    VectorXd xi_grid_;
};

// sin(n u)/sin(u), with n cos(n u)/cos(u) where |sin u| < 1e-9.
VectorXd sin_ratio(int n, const VectorXd& u);
// (2/pi) times the trapezoidal integral of f sin(n phi) over the nodes phi,
// for each order (a repeated order keeps one entry).
Coefficients harmonic_analysis(const VectorXd& f, const VectorXd& phi, const std::vector<int>& orders);
// The plain mean of the grid values, both ends at full weight.
double mean_phi(const VectorXd& x);

// ---------------------------------------------------------------- results

// A symmetric distribution: kind "normal" (c_a t/a_1 = sin phi + the elliptic
// null part) or "null" (c_a t_D of a twist, absolute). Coefficient maps hold
// the null part's a_n (per a_1 for kind "normal"); a map reports the orders
// above its stage's own order corrected by the phi-mean of the ratio of the
// denominators.
struct SeriesResult {
    Grid grid;
    std::vector<VectorXd> stages;  // stage 1 first, grid order
    std::vector<Coefficients> coefficients;
    std::optional<double> alpha_m_over_a1;  // kind "normal"
    std::optional<VectorXd> delta;          // the twist handed to the series
    std::optional<double> epsilon;          // kind "null", radians
    std::string kind = "normal";

    const VectorXd& y() const { return grid.y(); }
    // The last stage; InvalidValue without stages.
    const VectorXd& final() const;
    // Stage k counted from 1; InvalidValue outside 1 .. stages.
    const VectorXd& stage(int k) const;
    // (c_a t, c_a) for the whole-wing lift coefficient cl (eq. 8): a_1 = cl F
    // / (pi/2) with F = area or the wing's own area, times the final stage or
    // stage `stage`; c_a is NaN where the chord is 1e-12 or less.
    std::pair<VectorXd, VectorXd> scaled(double cl, const Wing& wing, std::optional<int> stage = std::nullopt,
                                         std::optional<double> area = std::nullopt) const;
    // {kind, alpha_m_over_a1, epsilon, coefficients (orders as text),
    // y, stages at y}; y the grid's own stations when absent.
    Json to_dict(const std::optional<VectorXd>& y = std::nullopt) const;
};

// An antisymmetric distribution: kind "roll" (c_a t_q/a_2 = sin 2 phi + the
// roll-null part) or "aileron" (the aileron's roll-null part c_a t_qD per
// radian of deflection, or for beta_deg when given). Coefficient maps hold the
// roll-null part's a_n.
struct RollResult {
    Grid grid;
    std::vector<VectorXd> stages;
    std::vector<Coefficients> coefficients;
    std::optional<double> roll_angle_over_a2;
    std::optional<double> a2;               // kind "aileron", per radian
    std::optional<double> alpha_qm_over_y;  // kind "aileron"
    std::optional<VectorXd> delta_q_over_y;
    std::string kind = "roll";

    const VectorXd& y() const { return grid.y(); }
    const VectorXd& final() const;
    const VectorXd& stage(int k) const;
    // M_q/q = integral of c_a t y dy of the final stage or of stage `stage`.
    double rolling_moment(std::optional<int> stage = std::nullopt) const;
    // {kind, roll_angle_over_a2, a2, alpha_qm_over_y, coefficients, y, stages}.
    Json to_dict(const std::optional<VectorXd>& y = std::nullopt) const;
};

// ------------------------------------------------------- symmetric (eqs. 11-18)

inline const std::vector<int> SYMMETRIC_ORDERS{3, 5, 7, 9, 11};
inline const std::vector<int> SYMMETRIC_M_VALUES{1, 2, 3};

// alpha_m/a_1 (eq. 12): the mean over m of (pi/2)/integral(sin phi/(xi +
// (2m+1)/8) dy) - m/4, and the map of the variants (NaN and empty for no m).
std::pair<double, OrderedMap<int, double>> alpha_m_over_a1(const Wing& wing,
                                                           const std::vector<int>& m_values = SYMMETRIC_M_VALUES);

// The successive approximation of the odd series for the twist delta: stage m
// is sin phi/(xi + (2m+1)/8) times delta plus the corrections of the orders
// below the stage's own. InvalidValue "zu viele Stufen (hoechstens 100)" past
// MAX_STAGES, as for the even series and every distribution.
std::pair<std::vector<VectorXd>, std::vector<Coefficients>> odd_series(const Wing& wing, const VectorXd& delta,
                                                                       int stages, const std::vector<int>& orders);

SeriesResult normal_distribution(const Wing& wing, int stages = 4, const std::vector<int>& orders = SYMMETRIC_ORDERS,
                                 const std::vector<int>& m_values = SYMMETRIC_M_VALUES);
// The twist (radians, any reference level) at stations twist_y, listed root
// to tip or tip to root: a table with no negative station is mirrored onto
// the left half. epsilon makes the
// first stage carry no lift (integrals over the right half).
SeriesResult null_distribution(const Wing& wing, const VectorXd& twist_y, const VectorXd& twist, int stages = 4,
                               const std::vector<int>& orders = SYMMETRIC_ORDERS);

// ---------------------------------------------------- antisymmetric (eqs. 19-30)

inline const std::vector<int> ROLL_ORDERS{4, 6, 8, 10};
inline const std::vector<int> ROLL_M_VALUES{2};

// (alpha_qm/y)/a_2 (eq. 21): the mean over m of -(pi/8)/D_m + (m - 1)/2 with
// D_m = integral over the right half of y^2 sqrt(1 - y^2)/(xi + m/4) dy.
std::pair<double, OrderedMap<int, double>> roll_angle_over_a2(const Wing& wing,
                                                              const std::vector<int>& m_values = ROLL_M_VALUES);

// The even series (eqs. 25/26) for the roll twist delta_q/y; stage k uses
// the weight xi + (k+1)/4.
std::pair<std::vector<VectorXd>, std::vector<Coefficients>> even_series(const Wing& wing,
                                                                        const VectorXd& delta_q_over_y, int stages,
                                                                        const std::vector<int>& orders);

RollResult normal_roll_distribution(const Wing& wing, int stages = 3, const std::vector<int>& orders = ROLL_ORDERS,
                                    const std::vector<int>& m_values = ROLL_M_VALUES);
// eps = d(Delta alpha_0)/d(beta) at the half-wing stations eps_y (root to tip
// or tip to root, a station listed twice where eps jumps), continued
// antisymmetrically.
RollResult aileron_distribution(const Wing& wing, const VectorXd& eps_y, const VectorXd& eps,
                                std::optional<double> beta_deg = std::nullopt, int stages = 4,
                                const std::vector<int>& orders = ROLL_ORDERS,
                                const std::vector<int>& m_values = ROLL_M_VALUES);

// The elementwise sum of the parts (eq. 10); InvalidValue "keine Anteile
// uebergeben" without parts, or for parts of different lengths.
VectorXd combine(const std::vector<VectorXd>& parts);

// ------------------------------------------------------- the worked example

// The half wing of the paper's example (Abb. 11 / Tafel I) and its aileron.
extern const std::vector<double> EXAMPLE_Y;
extern const std::vector<double> EXAMPLE_CHORD;
extern const std::vector<double> EXAMPLE_XI;
inline constexpr double EXAMPLE_AREA = 0.4894;
inline constexpr double EXAMPLE_LAMBDA = 8.173;
extern const std::vector<double> EXAMPLE_EPS_Y;
extern const std::vector<double> EXAMPLE_EPS;

VectorXd vector_of(const std::vector<double>& values);

// The example wing, eta 0.89: with the tabulated xi, or with xi from the
// chords and the tip limit 0.427.
Wing example_wing(bool use_table_xi = true, double n = 720);

}  // namespace halvane::wing::lippisch
