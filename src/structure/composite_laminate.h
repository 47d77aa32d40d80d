// Ply material, laminate stiffness and the eight-node serendipity shape
// functions of the composite shell model.
//
// Axes: in-plane quantities are ordered (x, y, xy) with the engineering shear
// strain γxy; transverse shear quantities (xz, yz). SI units throughout, ply
// angles in degrees, measured from the laminate x axis towards y.
#pragma once

#include <Eigen/Core>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace halvane::structure {

using Matrix3 = Eigen::Matrix3d;
using Matrix2 = Eigen::Matrix2d;

// One unidirectional ply material in its axes 1 (fibre), 2 (transverse),
// 3 (thickness). Strengths are positive magnitudes.
struct OrthotropicLamina {
    double E1 = 0.0;
    double E2 = 0.0;
    double G12 = 0.0;
    double nu12 = 0.0;
    double Xt = 0.0;
    double Xc = 0.0;
    double Yt = 0.0;
    double Yc = 0.0;
    double S12 = 0.0;
    std::optional<double> G13;
    std::optional<double> G23;

    double nu21() const { return nu12 * E2 / E1; }
    // Plane-stress reduced stiffness in material axes.
    Matrix3 Q() const;
    // (G13, G23), each falling back to G12 when absent.
    std::pair<double, double> shear_moduli() const;

    bool operator==(const OrthotropicLamina&) const = default;
};

struct Ply {
    OrthotropicLamina material;
    double angle_deg = 0.0;
    double thickness = 0.0;

    bool operator==(const Ply&) const = default;
};

// Reduced stiffness of `mat` rotated by the ply angle into laminate axes.
Matrix3 transformed_Q(const OrthotropicLamina& mat, double angle_deg);

struct LaminateMatrices {
    Matrix3 A;   // membrane, N/m
    Matrix3 B;   // membrane-bending coupling, N
    Matrix3 D;   // bending, N·m
    Matrix2 As;  // transverse shear with the correction factor applied, N/m
};

// Plies stacked in list order, the first at the bottom face (z = -h/2).
class Laminate {
public:
    // Throws InvalidValue for an empty ply list and for a ply whose moduli or
    // thickness are not positive finite numbers, whose angle is not finite or
    // whose Poisson's ratio leaves the reduced stiffness not positive
    // definite (nu12² ≥ E1/E2).
    explicit Laminate(std::vector<Ply> plies, double shear_correction = 5.0 / 6.0);

    std::vector<Ply> plies;
    double h = 0.0;
    double ks = 0.0;
    std::vector<double> z;  // n + 1 ply interfaces from the mid-plane

    LaminateMatrices matrices() const;
};

// One ply of `mat` and thickness t per angle, bottom ply first.
Laminate ply_stack(const OrthotropicLamina& mat, const std::vector<double>& angles_deg, double t);

// Eight-node serendipity quadrilateral: corners at local nodes 0, 2, 4, 6,
// mid-sides at 1, 3, 5, 7, counter-clockwise from (ξ, η) = (−1, −1).
using Q8Values = std::array<double, 8>;

inline constexpr std::array<double, 8> Q8_XI = {-1, 0, 1, 1, 1, 0, -1, -1};
inline constexpr std::array<double, 8> Q8_ETA = {-1, -1, -1, 0, 1, 1, 1, 0};

// Gauss–Legendre points and weights on [−1, 1].
inline constexpr std::array<double, 3> GAUSS3 = {-0.7745966692414834, 0.0, 0.7745966692414834};
inline constexpr std::array<double, 3> GAUSS3_WEIGHTS = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
inline constexpr std::array<double, 2> GAUSS2 = {-0.5773502691896258, 0.5773502691896258};

// The shape functions in any number type (complex for a complex-step check).
template <class T>
std::array<T, 8> q8_shape_generic(T xi, T eta) {
    const T one(1.0);
    return {T(-0.25) * (one - xi) * (one - eta) * (one + xi + eta),
            T(0.5) * (one - xi * xi) * (one - eta),
            T(-0.25) * (one + xi) * (one - eta) * (one - xi + eta),
            T(0.5) * (one + xi) * (one - eta * eta),
            T(-0.25) * (one + xi) * (one + eta) * (one - xi - eta),
            T(0.5) * (one - xi * xi) * (one + eta),
            T(-0.25) * (one - xi) * (one + eta) * (one + xi - eta),
            T(0.5) * (one - xi) * (one - eta * eta)};
}

inline Q8Values q8_shape(double xi, double eta) { return q8_shape_generic(xi, eta); }

// Analytic (∂N/∂ξ, ∂N/∂η).
std::pair<Q8Values, Q8Values> q8_derivatives(double xi, double eta);

}  // namespace halvane::structure
