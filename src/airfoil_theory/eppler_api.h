// The front end of the Eppler airfoil design and analysis program: one object
// per run, each operation standing for an input card of the program.
//
//   load_coordinates (FXPR), load_selig, write_coordinates (PUXY)
//   set_mach (MACH), panel_method (PAN)
//   analyze (ALFA), surface_velocity
//   boundary_layer (RE), displacement_iteration (DPIT)
//   deflect_flap (FLAP), set_hinge_moment_reference, scale_thickness (SCAL),
//   symmetrize (SYM), insert_points, delete_points (VGEO), thickness
//   design (TRA1 + TRA2), template_table (STRD)
//
// The object owns one program state for its whole life; every card reads and
// changes it and every report line collects in it. The figures of the results
// are drawn by the UI layer (airfoil_theory/ui/eppler_plotting.h), so nothing
// here needs a drawing library.
#pragma once

#include <Eigen/Core>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "airfoil_theory/eppler_aero.h"
#include "airfoil_theory/eppler_inverse.h"
#include "airfoil_theory/eppler_state.h"
#include "common/ordered_map.h"

namespace halvane::eppler {

// Full-size template coordinates by chord, in the order the chords were first
// given.
using TemplateTable = OrderedMap<double, std::pair<Eigen::VectorXd, Eigen::VectorXd>>;

// One insertion of insert_points: KEI points between MEI and MEI + 1, or with
// MEI = 0 one point where the contour reaches x (see padd).
struct PointInsertion {
    int MEI = 0;
    int KEI = 0;
    double x = 0.0;
};

// One deletion of delete_points: `count` points from point `start` on.
struct PointDeletion {
    int start = 0;
    int count = 0;
};

class Eppler {
public:
    struct Options {
        std::string name = {};     // NAMP
        int number = 1;            // NUPRO
        double absz_factor = 1.0;  // ABFA
        bool echo = false;         // report lines also to the model log
        int verbose_design = 1;    // AGAM(2)
        int verbose_panel = 1;     // AGAM(5)
        int verbose_bl = 0;        // AGAM(3) - 1
        int hr_plot_re_index = 0;  // AGAM(4)
    };

    // Options of the RE card.
    struct BoundaryLayerOptions {
        std::optional<AngleList> alphas;                  // a new angle list (analyze first)
        std::variant<int, std::vector<int>> mu = 4;       // one criterion for all, or one each
        std::optional<std::vector<double>> x_transition;  // upper 1, lower 1, upper 2, lower 2
        bool relative_to_chord = false;                   // reference of `alphas`
        std::optional<int> single_alpha;                  // only this angle of the list
    };

    Eppler();
    explicit Eppler(const Options& options);

    // The program state (public like the program's own attribute).
    State st;

    // FXPR card. Fails (InvalidValue) for unequal lengths or more than 256
    // points; a given name is stored first.
    void load_coordinates(std::span<const double> x, std::span<const double> y,
                          const std::optional<std::string>& name = std::nullopt);
    void load_coordinates(const Eigen::VectorXd& x, const Eigen::VectorXd& y,
                          const std::optional<std::string>& name = std::nullopt);
    // A Selig coordinate file; the name is the given one when not empty, else
    // the file's title. FileNotFound when the file cannot be read.
    void load_selig(const std::filesystem::path& path,
                    const std::optional<std::string>& name = std::nullopt);
    std::pair<Eigen::VectorXd, Eigen::VectorXd> coordinates() const;
    // PUXY card: the punched deck of the contour.
    void write_coordinates(const std::filesystem::path& path) const;

    std::string report() const { return st.report(); }
    Results& results() { return st.results; }
    const Results& results() const { return st.results; }
    // "<Eppler name='...' nq=N alpha0=A.AAA cm0=C.CCCC>"
    std::string repr() const;

    // MACH card; |mach| < 1 or InvalidValue before anything is stored. A
    // panel solution of another Mach number is solved again by the next
    // angle card.
    void set_mach(double mach);
    // PAN card.
    PanelResult panel_method();

    // ALFA card (solves the panel method first when no flow solution exists).
    VelocityDistribution analyze(const AngleList& alphas, bool as_cp = false,
                                 bool relative_to_chord = false, bool print_table = false,
                                 bool moments = false);
    // Signed v/V at `point` (1..NQ) for the internal angle `alpha`.
    double surface_velocity(double alpha, int point);

    // RE card for 1..5 Reynolds numbers.
    std::vector<BoundaryLayerRecord> boundary_layer(const std::vector<double>& reynolds,
                                                    const BoundaryLayerOptions& options);
    std::vector<BoundaryLayerRecord> boundary_layer(const std::vector<double>& reynolds);
    // DPIT card.
    void displacement_iteration(int alpha_index, int iterations = 2, int diagram = -1,
                                std::optional<double> camber_limit = std::nullopt);

    // Geometry cards. Each refuses (InvalidValue) a state without contour.
    void deflect_flap(double flap_chord_percent, double hinge_y, double arc_upper, double arc_lower,
                      double deflection_deg);
    void set_hinge_moment_reference(int second_hinge = 1);
    void scale_thickness(double thickness_percent);
    void symmetrize();
    // Each insertion is checked against the contour and the 260-point arrays
    // before it is made.
    void insert_points(const std::vector<PointInsertion>& positions);
    // Each deletion is checked against the points of the contour before it
    // is made.
    void delete_points(const std::vector<PointDeletion>& specs);
    // Maximum thickness over the chord X(1).
    double thickness() const;

    // TRA1 + TRA2 cards: the inverse design. upper / lower: lambda*, lambda,
    // ifr, p3, p4. Refuses (InvalidValue, naming the surface) a lambda* at or
    // below 0, or either lambda at or beyond half the circle's divisions.
    DesignSummary design(const std::vector<std::pair<double, double>>& nu_alpha,
                         const std::vector<double>& upper, const std::vector<double>& lower,
                         int itmod = 0, double target_kh = 0.0, double tol = 0.0, int izz = 1,
                         const std::optional<std::string>& name = std::nullopt,
                         const std::optional<int>& number = std::nullopt);

    // STRD card: the contour at full size for each chord.
    TemplateTable template_table(const std::vector<double>& chords);

private:
    void require_contour() const;
};

}  // namespace halvane::eppler
