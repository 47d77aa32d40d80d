// The third Jones version: section polars matched by Reynolds number, the
// extended (modified-Weissinger) lifting line iterated on them, and the
// automatic chord design that makes the wing carry the Jones loading,
// c = 2·s·G_Jones / Cl(α_eff, Re).
#pragma once

#include <Eigen/Core>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/convergence.h"
#include "optimisation/jones.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::wing {
struct SectionCase;
}

namespace halvane::jones {

// Section coefficients over angle of attack at one Reynolds number; the rows
// are sorted by angle (stable) at construction.
struct PolarTable {
    PolarTable(double reynolds, std::vector<double> alpha_deg, std::vector<double> cl, std::vector<double> cd,
               std::vector<double> cm);
    double reynolds;
    ArrayXd alpha_deg, cl, cd, cm;

    struct Coefficients {
        ArrayXd cl, cd, cm;
    };
    // Linear in angle, end rows held, NaN for NaN.
    Coefficients at_alpha(const ArrayXd& alpha_deg) const;
};

// Tables sorted by Reynolds number (stable). Lookup interpolates in angle
// inside each table, then in ln Re between the two tables that bracket it,
// holding the end tables outside.
class XFoilPolarFamily {
public:
    explicit XFoilPolarFamily(std::vector<PolarTable> tables);
    static XFoilPolarFamily from_xfoil_files(const std::vector<std::string>& paths);

    std::vector<PolarTable> tables;
    // The section airfoils the tables were taken for, when known (a family
    // of the airframe's panels): it blends them by Reynolds number alone.
    std::vector<std::string> airfoils;
    ArrayXd reynolds_values() const;
    // A single-valued argument pairs with every element of the other.
    PolarTable::Coefficients lookup(const ArrayXd& alpha_deg, const ArrayXd& reynolds) const;
    // The angles of attack (degrees, lowest and highest) that lookup finds
    // polar points for at `reynolds`: those every table it blends there
    // holds. Beyond them a table gives its end row, which no point stands behind.
    std::pair<double, double> alpha_range(double reynolds) const;
};

double parse_re_from_text(const std::string& text);
PolarTable read_xfoil_polar(const std::filesystem::path& path);

// ---- Polar family of the airframe's sections ---------------------------------------------

// One XFOIL polar per distinct section Reynolds number (to 0.1), the panel
// nearest the root first; stored runs are reused, new ones stored.
std::pair<std::shared_ptr<const XFoilPolarFamily>, std::vector<wing::SectionCase>> xfoil_polar_family(
    const aircraft::AircraftSpec& spec, double speed, double rho, double mu, double alpha_start = -8.0,
    double alpha_end = 16.0, double alpha_step = 1.0,
    const std::function<void(int, int, const std::string&)>& progress = {},
    const std::function<bool()>& is_cancelled = {});

// The sections xfoil_polar_family prepares its polars for at these
// conditions, each with its Reynolds number ρVc/μ, their polars not yet set.
// Raises as section_cases does (a panel without an airfoil).
std::vector<wing::SectionCase> family_section_cases(const aircraft::AircraftSpec& spec, double speed, double rho,
                                                    double mu);

// Whether polars prepared for the sections `prepared` serve the sections
// `now`: as many, in order, each of the same airfoil and with a Reynolds
// number within 0.5 of the prepared one (as a stored run is reused).
bool same_section_conditions(const std::vector<wing::SectionCase>& prepared,
                             const std::vector<wing::SectionCase>& now);

// The tables of prepared cases: one per Reynolds number (to 0.1), from the
// case nearest the root; cases without a polar of 3 angles are passed over.
// InvalidValue "XFOIL のポーラが得られませんでした" when none is left.
std::shared_ptr<const XFoilPolarFamily> family_from_cases(const std::vector<wing::SectionCase>& cases);

// ---- Nonlinear lifting line ------------------------------------------------------------------

// A half-span station table, mirrored about the root.
struct StationGeometry {
    std::vector<double> y, chord;
    std::optional<std::vector<double>> x_quarter, twist_deg;

    struct Functions {
        double s;
        wing::LengthFn chord, quarter_chord;
        wing::AngleFn twist;  // radians
    };
    Functions functions() const;
    // The wing of these stations, as the lifting lines take it.
    wing::WingGeometry wing() const;
};

struct NonlinearResult {
    ArrayXd eta, y, chord, reynolds, alpha_eff_deg, cl, cd, cm, G, gamma;
    // The largest relative change of G per pass; converged after
    // `consecutive` passes in a row below `tol`, diverged on a change that is
    // not finite.
    ConvergenceRecord convergence;
};

// Fading-memory iteration G ← (1 − D)·G + D·c/(2·y0)·Cl(α_eff, Re) on the
// extended lifting line's collocation matrix, seeded by its linear solution,
// the effective angle α_geo − α_3d + y0·G/(π·c) as in wing::analyze_nonlinear
// (so that a 2π polar gives back the linear solution, swept or not).
NonlinearResult nonlinear_lifting_line(const wing::WingGeometry& geom, const XFoilPolarFamily& polars,
                                       double alpha_deg, double U_inf, double rho = 1.225, double mu = 1.81e-05,
                                       int m = 31, int M = 121, double D = 0.05, double tol = 0.001,
                                       int consecutive = 5, int max_iter = 1000);

// ---- Chord design ------------------------------------------------------------------------

struct AutoChordOptions {
    double min_chord = 0.05;
    double max_chord = 10.0;
    double outer_relax = 0.15;
    double outer_tol = 0.002;
    int outer_max_iter = 100;
    int m = 31;
    int M = 121;
    double nonlinear_D = 0.05;
    double nonlinear_tol = 0.001;
    // Largest relative difference between the lift the designed wing carries
    // and the target lift for the design to count as converged.
    double lift_tol = 0.05;
    // Between outer steps: the step done and the most steps; a true cancel
    // ends the design with Cancelled.
    std::function<void(int step, int most)> progress;
    std::function<bool()> cancel;
};

struct AutoChordResult {
    ArrayXd y_half, chord_half, target_G_half;
    NonlinearResult final_nonlinear;
    // The largest relative chord change of every outer step against
    // outer_tol; not converged also where the designed lift has the wrong
    // sign (sign_mismatches).
    ConvergenceRecord outer;
    // Stations whose designed section lift has the opposite sign of the
    // target loading: there |2sG/cl| gives the size of the chord but not the
    // loading, so the design has not reached the target there.
    int sign_mismatches = 0;
    // Stations whose chord for the target lay above max_chord in the last
    // step: held at the bound, they carry less than the target (not converged).
    int capped_stations = 0;
    // Stations of the final solution whose effective angle lies beyond the
    // angles their polars hold (alpha_range): their lift is a table's end
    // row, no section data, and the design is not converged.
    int outside_polar_stations = 0;
    // Largest |Γ − Γ_target| / max |Γ_target| of the final solution.
    double loading_error = 0.0;
    // The lift of the final solution, ρ·V·∫Γ dy [N]. The chord lives only at
    // the given stations: with too few of them (a straight taper from root to
    // tip) it settles where it meets the target loading at the stations only,
    // and the wing carries another lift than the target. Beyond lift_tol of
    // the target the design is not converged.
    double lift = 0.0;
};

// Throws InvalidValue "Initial geometry semispan must match Jones case."
// and for outer_max_iter < 1, Cancelled "コード自動設計を停止しました" on a stop.
AutoChordResult auto_chord_for_jones(const JonesCase& c, const XFoilPolarFamily& polars, double alpha_deg,
                                     const StationGeometry& initial, const AutoChordOptions& options = {});

// Made-up polars for verification only.
XFoilPolarFamily synthetic_polar_family(const std::vector<double>& Re_values = {100000.0, 200000.0, 500000.0,
                                                                                 1000000.0});

}  // namespace halvane::jones
