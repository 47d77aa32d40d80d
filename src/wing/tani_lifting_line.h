// Tani's mean-value method with successive approximation: the dimensionless
// circulation gamma = Gamma / (b V) is sought at four or five fixed stations of
// the semispan; the induced angle at each station is a weighted sum of the
// station values, with weights exact for the loadings sqrt(1 - eta^2) times an
// even polynomial of degree below 2n (the elliptic family); relaxed passes
// move each value part of the way to what its section carries at the current
// induced angle. The station values are then expanded in that family for the
// distributions over the whole span. One section lift slope 2 pi sigma and one
// zero-lift angle; chord and linear twist from the airframe.
//
// The problem is linear: a pass of share w multiplies the distance from what
// the sections carry by 1 - w (1 + lambda) along each eigenvector of the
// loading operator (eigenvalue lambda, larger for a wing of smaller aspect
// ratio or larger chord). The relaxation setting is the largest share: the
// passes take the share up to it whose slowest factor is the smallest, so
// that they neither overshoot for ever nor crawl (at the mean-value share
// 0.5, wings of aspect ratio 5 to 6 with a section slope near 2 pi needed 170
// passes, their slowest factor 0.95; they take 18 now).
//
// The passes end in the result's convergence record (the residual of a pass
// is the largest distance of gamma from what the sections carry at its
// induced angles, whatever share of it the pass moves): converged at the tolerance, not converged
// at the pass limit, diverged when a change is not finite or grows far
// beyond the first pass's (the relaxation too large for a wing of small
// aspect ratio; a pass whose change grows halves it for the passes after
// it). A result that did not converge carries the last iterate and must not
// be shown as a loading.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string>

#include "common/convergence.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

inline constexpr std::array<double, 4> ETA_N4{0.0, 0.4, 0.7, 0.9};
inline constexpr std::array<double, 5> ETA_N5{0.0, 0.3, 0.5, 0.7, 0.9};

// The reason of a diverging relaxation.
inline constexpr const char* TANI_DIVERGED_MESSAGE =
    "谷法の逐次近似が発散しました。中間値緩和率を小さくしてください。";

struct TaniSettings {
    double alpha_deg = 3.0;  // of the root section
    double speed_mps = 12.0;
    double rho = 1.225;
    double sigma = 0.875;      // section lift slope 2 pi sigma, clamped to 0.05 .. 1.5
    int point_count = 5;       // 5 or more: ETA_N5, else ETA_N4
    int samples = 361;         // output stations, at least 81
    double zero_lift_deg = 0.0;
    double relaxation = 0.5;   // clamped to 0.05 .. 1
    double tolerance = 1e-7;   // on the distance of gamma from what the sections carry, at least 1e-12
    int max_iterations = 100;  // at least 1
};

struct TaniResult {
    // Output stations, -s .. +s.
    Eigen::VectorXd y;
    Eigen::VectorXd eta;  // |y| / s
    Eigen::VectorXd chord;
    Eigen::VectorXd alpha_geometric_deg;  // from zero lift, twist included
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd gamma_over_bv;
    Eigen::VectorXd circulation;
    Eigen::VectorXd lift_per_length;
    Eigen::VectorXd induced_drag_per_length;
    Eigen::VectorXd local_cl;
    Eigen::VectorXd collocation_eta;
    Eigen::VectorXd collocation_gamma_over_bv;
    Eigen::VectorXd series_coefficients;
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double lift_to_induced_drag = 0.0;
    ConvergenceRecord convergence;  // the largest change of gamma per pass
    double relaxation = 0.0;        // the share the passes began with (tani_share)
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
};

// Throws InvalidValue for a span, area or speed that is not positive, or a
// density that is not.
TaniResult analyze_tani(const aircraft::AircraftSpec& airframe, const TaniSettings& settings = {});

// The four or five stations end at 0.9 of the semispan and the loading
// outboard of them is the family's extrapolation: on a wing with washout it
// can be several times the loading there (the human-powered preset at 3°:
// 6.3 N/m at 0.97 of the semispan where Glauert's series gives 0.9) and CL a
// few per cent off. The remark a run on a twisted wing carries, "" for an
// untwisted one.
std::string tani_twist_note(double twist_deg);

// The share at most `relaxation` (clamped to 0.05 .. 1) whose passes shrink
// the slowest part of the distance most, for the loading operator (d gamma
// carried per d gamma assumed, n x n); `relaxation` itself when the operator
// is not finite or no smaller share does better.
double tani_share(const Eigen::MatrixXd& loading, double relaxation);

// The pieces of the method.
double tani_p(int order);                       // P_r = prod (2k - 1) / (2k)
double tani_g(int order, double eta);           // induced angle of eta^(2r) sqrt(1 - eta^2)
Eigen::VectorXd lambda_weights(const Eigen::VectorXd& points, double eta);  // induced angle at eta
Eigen::VectorXd mu_weights(const Eigen::VectorXd& points);  // (2/pi) integral over eta 0 .. 1

}  // namespace halvane::wing
