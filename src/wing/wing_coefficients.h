// The wing coefficient and stability-derivative table: the multi-stage wing
// shape of the airframe, a linear Weissinger three-quarter-chord vortex model
// of it with flat-plate sections (induced drag only), and the 44 display rows
// of coefficients and central-difference derivatives.
//
// Frame of the vortex model: half span = 1, body axes x forward, y towards the
// right tip, z down; velocities in units of the flight speed; roll and yaw
// rates non-dimensional (rate × half span / speed). The shape keeps metres and
// degrees; only its stations and its height are in half-span units.
//
// The flight condition: the wing moves at (cos α cos β, cos α sin β, sin α),
// so the sideslip enters as v = cos α·sin β, and turns at the rates about the
// root quarter chord, the point every moment is taken about. Coefficients
// refer to the developed area of the vortex model (strip widths along the
// dihedral) and its span; the table's area row is the projected area.
//
// The airframe's sweep_deg is the sweep of its quarter-chord line: the
// leading edge of a station lies a quarter chord ahead of that line, the
// root's leading edge at 0.
#pragma once

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane {
class DenseLu;
}

namespace halvane::wing::coefficients {

// Reference line of the equivalent sweep when a call names none:
// "quarter_chord" (the line whose sweep governs the lift) or "leading_edge".
// Read at every call.
inline std::string SWEEP_REFERENCE = "quarter_chord";

struct PlanformMetrics {
    double area_m2 = 0.0;
    double mean_chord_m = 0.0;  // geometric
    double mac_m = 0.0;
};

struct EquivalentAngles {
    double dihedral_deg = 0.0;
    double sweep_deg = 0.0;
};

// The right half of a symmetric multi-stage wing. Stages between stations are
// linear in chord, setback and twist, with one dihedral each. Every station
// argument is signed; only its magnitude is used.
struct WingShape {
    double half_span_m = 0.0;
    std::vector<double> etas;          // ascending, 0 = root, 1 = tip
    std::vector<double> chords_m;      // per station
    std::vector<double> le_m;          // leading-edge setback, positive aft
    std::vector<double> dihedral_deg;  // per stage
    std::vector<double> twist_deg;     // per station, positive leading edge up

    double chord(double eta) const;
    double twist(double eta) const;
    // Rise above the root in half spans, positive up.
    double height(double eta) const;
    double local_dihedral_deg(double eta) const;
    Eigen::VectorXd chord(const Eigen::VectorXd& eta) const;
    Eigen::VectorXd leading_edge(const Eigen::VectorXd& eta) const;
    Eigen::VectorXd twist(const Eigen::VectorXd& eta) const;
    Eigen::VectorXd height(const Eigen::VectorXd& eta) const;

    PlanformMetrics planform_metrics(int samples = 20000) const;
    // Means weighted with y·c(y); sweep about `sweep_reference` (SWEEP_REFERENCE
    // when absent or empty).
    EquivalentAngles equivalent_angles(int samples = 20000,
                                       const std::optional<std::string>& sweep_reference = std::nullopt) const;

    // Field by field, element by element: the key of the cached model.
    bool operator==(const WingShape&) const = default;
};

// Chord at the y·c-weighted span position over the root chord.
double equivalent_taper(const WingShape& shape, int samples = 20000);

// The airframe's planform stations, with a station of its own at the
// dihedral break when the two dihedral angles differ and the break lies
// inside a stage.
WingShape shape_from_airframe(const aircraft::AircraftSpec& spec);

// Force and moment coefficients of one flight condition (body axes).
struct Coefficients {
    Eigen::Vector3d force;      // Cx, Cy, Cz
    Eigen::Vector3d moment;     // Cl, Cm, Cn
    Eigen::Vector3d moment_tv;  // part of `moment` from the trailing-vortex pieces on the wing
    Eigen::Vector3d centre;     // centre of lift, model frame, half spans
};

struct WindAxis {
    double lift = 0.0;
    double drag = 0.0;
};

// One horseshoe per strip on the quarter-chord line, tangency at three
// quarters of the chord, full-cosine strips over the whole span (n per half
// wing). Built once per shape (the influence matrix factorised), then
// evaluated at any condition. Immutable.
class WeissingerModel {
public:
    explicit WeissingerModel(const WingShape& shape, int n = 16);
    ~WeissingerModel();
    WeissingerModel(const WeissingerModel&) = delete;
    WeissingerModel& operator=(const WeissingerModel&) = delete;

    // alpha, beta in radians; p, r non-dimensional.
    Coefficients coefficients(double alpha, double beta = 0.0, double p = 0.0, double r = 0.0) const;
    static WindAxis wind_axis(double alpha, const Eigen::Vector3d& force);
    // Air velocity relative to the wing at each row of `points` while it
    // turns at the rates about `centre`.
    static Eigen::MatrixX3d velocity(const Eigen::MatrixX3d& points, const Eigen::Vector3d& centre, double alpha,
                                     double beta, double p, double r);

    const WingShape& shape() const { return shape_; }
    int n() const { return n_; }
    int strips() const { return 2 * n_; }
    const Eigen::MatrixX3d& x() const { return x_; }
    const Eigen::VectorXd& eta_c() const { return eta_c_; }
    const Eigen::VectorXd& dy() const { return dy_; }
    double S() const { return S_; }
    double MAC() const { return MAC_; }
    double AR() const { return AR_; }

private:
    WingShape shape_;
    int n_;
    Eigen::MatrixX3d x_, xtv_;
    Eigen::VectorXd c_edge_;
    Eigen::MatrixX3d xbv_;
    Eigen::VectorXd c_;
    Eigen::MatrixX3d xbc_;
    Eigen::VectorXd eta_c_, dy_;
    Eigen::MatrixX3d nvect_;
    double S_ = 0.0, MAC_ = 0.0, AR_ = 0.0;
    Eigen::MatrixX3d dx_;
    Eigen::MatrixXd wnG_;
    Eigen::MatrixXd factors_;  // LU factors of wnG_ (kept in place of its inverse)
    std::unique_ptr<DenseLu> lu_;
    std::vector<Eigen::MatrixX3d> w_inf_;  // per strip j: (N+1)×3, half the far-wake velocity per edge
};

// One row of the table: label, formatted value, unit.
struct CoefficientRow {
    std::string label;
    std::string value;
    std::string unit;
    bool operator==(const CoefficientRow&) const = default;
};

// Central-difference step of every derivative (rad, or non-dimensional rate).
inline constexpr double STEP = 0.01;

// "%.5f" (digits decimals) text, "nan" for NaN; empty for an absent value.
std::string number(std::optional<double> value, int digits = 5);

// The 44 rows at the condition; `model` (of the same shape) is reused when given.
std::vector<CoefficientRow> compute_rows(const aircraft::AircraftSpec& spec, double alpha_deg, double beta_deg = 0.0,
                                         double roll_rate = 0.0, double yaw_rate = 0.0,
                                         const WeissingerModel* model = nullptr);

}  // namespace halvane::wing::coefficients
