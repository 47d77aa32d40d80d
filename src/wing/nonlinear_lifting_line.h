// The main wing on real section data: its section cases (one per planform
// panel, with chord, catalogue airfoil and Reynolds number), the preparation
// of their polars from stored XFOIL runs (computing and storing a run where
// none matches), the spanwise lookup of those polars with blending across
// panel borders, and the nonlinear extended lifting line that iterates the
// circulation on them.
//
// Section cases describe one half-wing with eta 0 at the root and 1 at the
// tip; the lifting line uses the signed eta of morphing_wing_ll.h.
#pragma once

#include <Eigen/Core>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil/xfoil_session.h"
#include "common/convergence.h"
#include "common/json_text.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::optimisation {
struct MultiRePolar;
}

namespace halvane::wing {

// Origins of a section polar.
inline constexpr const char* POLAR_REUSED = "DB再利用";
inline constexpr const char* POLAR_COMPUTED = "新規解析・DB登録";

// The polar of one section case, made from one stored XFOIL run. Angles
// strictly increasing (more than 1e-8 apart); read-only once made.
struct XfoilPolar {
    int64_t airfoil_id = 0;
    std::string name;
    double reynolds = 0.0;  // of the case the polar was obtained for
    int64_t run_id = 0;
    Eigen::ArrayXd alpha_deg;
    Eigen::ArrayXd cl;
    Eigen::ArrayXd cd;
    std::string status;  // POLAR_REUSED or POLAR_COMPUTED

    // (cl, cd), linear in the angle, the end values held outside the table.
    std::pair<double, double> coefficients(double alpha_deg) const;
    std::pair<Eigen::ArrayXd, Eigen::ArrayXd> coefficients(const Eigen::ArrayXd& alpha_deg) const;
};

// One panel of the main wing's half span.
struct SectionCase {
    int panel = 1;             // 1 for the root panel, counting outward
    double eta_start = 0.0;    // semispan fractions
    double eta_end = 1.0;
    double eta_mid = 0.5;
    double chord_m = 0.0;      // at eta_mid
    int64_t airfoil_id = 0;    // never 0 in cases made by section_cases
    std::string airfoil_name;
    double reynolds = 0.0;
    std::shared_ptr<const XfoilPolar> polar;  // null until prepared
    // Polars at several Reynolds numbers, set in place of `polar` by callers
    // that prepare them; a consumer that reads it chooses its lookup by which
    // of the two is set.
    std::shared_ptr<const optimisation::MultiRePolar> multi_re_polar;
};

// One case per pair of neighbouring planform stations, root first, with only
// the panel's place filled in: its number, span fractions, the chord at
// mid-panel and the inner station's airfoil (else the wing's; 0 when neither
// names one). Name, Reynolds number and polar are for the caller to set.
std::vector<SectionCase> section_panels(const aircraft::AircraftSpec& airframe);

// One case per pair of neighbouring planform stations, root first: the chord
// at mid-panel, the inner station's airfoil (else the wing's), its catalogue
// name ("翼型 #<id>" when the catalogue has none), and
// Re = max(speed c / max(nu, 1e-12), 1000). A panel without any airfoil
// raises InvalidValue "主翼の第<n>区間に翼型が選択されていません。\n
// 平面図またはモデリングツリーで翼型DBの翼型を選択してください。".
std::vector<SectionCase> section_cases(const aircraft::AircraftSpec& airframe, double speed,
                                       double kinematic_viscosity);

// ------------------------------------------------------------ preparation

// Fixed numbers of the preparation.
inline constexpr double SPEED_OF_SOUND_MPS = 340.0;
inline constexpr double CASE_TIMEOUT_PER_POINT_S = 15.0;
inline constexpr double CASE_TIMEOUT_MIN_S = 90.0;
inline constexpr double CASE_TIMEOUT_MAX_S = 600.0;
// Points a polar needs; a new run with fewer is stored as failed.
inline constexpr int MIN_POLAR_POINTS = 4;

// Gives every case its polar for one speed and range of angles, in place, and
// returns the cases. A case first reuses the newest completed stored XFOIL run
// with the same settings (Reynolds number within 0.5, the same Mach number,
// transition, angle range, 160 panels, 200 iterations) that holds at least
// MIN_POLAR_POINTS converged points; otherwise XFOIL runs under a time-out
// (case_timeout seconds, else 15 s per angle within 90..600 s) and the run is
// stored. Cases that share airfoil, Reynolds number (to 0.1), Mach number and
// angles share one polar. After a completed preparation every stored-polar
// cache is cleared. Any failure ends the whole preparation; cases prepared
// before keep their polars and nothing of the failing case is stored, except
// a run with too few converged points, which is stored as failed (never
// reused) before InvalidValue "<name> Re=<Re>: XFOIL収束点が不足しています".
// A sweep that XFOIL ended before its last angle (its child's death) fails
// with XfoilError "<name> Re=<Re with separators>: <the driver's reason>",
// whatever it solved before.
// Errors: FileNotFound "XFOIL 6.99が見つかりません"; Cancelled
// "XFOIL非線形解析を停止しました"; InvalidValue "翼型座標を読み込めません: <name>";
// TimeoutError "<name> Re=<Re with separators>: XFOILを<s>秒で打ち切りました"
// (the driver's failure nested in it); XfoilError and database errors.
// `session` sets the XFOIL driver's options (its display). The cancel test
// is asked before each case and, on the calling thread, while XFOIL works
// (at least every 20 ms): once it answers true the running child is ended and
// Cancelled follows, whatever XFOIL was doing.
std::vector<SectionCase>& prepare_xfoil_polars(std::vector<SectionCase>& cases, double speed, double alpha_start,
                                               double alpha_end, double alpha_step, const ProgressFn& progress = {},
                                               const CancelFn& is_cancelled = {},
                                               std::optional<double> case_timeout = std::nullopt,
                                               const xfoil::SessionOptions& session = {});

namespace detail {
// The thirteen run settings of one case.
Json polar_run_settings(double reynolds, double mach, double alpha_start, double alpha_end, double alpha_step);
// The stored run a case reuses, or absent.
std::optional<int64_t> existing_run(const std::filesystem::path& db_path, int64_t airfoil_id, const Json& settings);
// The polar of a stored run: converged points with alpha, cl and cd, angles
// ascending with near-duplicates (within 1e-8) dropped. InvalidValue
// "<name> Re=<Re>: XFOIL収束点が不足しています" with fewer than 4 points.
std::shared_ptr<const XfoilPolar> polar_from_db(const std::filesystem::path& db_path, int64_t run_id,
                                                int64_t airfoil_id, const std::string& name, double reynolds,
                                                const std::string& status);
}  // namespace detail

// ------------------------------------------------------------ spanwise polars

// Section coefficients anywhere on the span: the panel whose eta_end is the
// first at or beyond |eta| (the last one beyond the tip), blended from its
// inner neighbour over min(blend_fraction, panel width) just outboard of its
// inner border. Holds the cases by reference; each must carry its polar.
class SpanwisePolars {
public:
    SpanwisePolars(const std::vector<SectionCase>& cases, double blend_fraction);
    // (cl, cd) per element; eta and alpha_deg have the same size.
    std::pair<Eigen::ArrayXd, Eigen::ArrayXd> coefficients(const Eigen::ArrayXd& eta,
                                                           const Eigen::ArrayXd& alpha_deg) const;

    const std::vector<SectionCase>& cases;
    const double blend_fraction;
};

// ------------------------------------------------------------ iteration

struct NonlinearOptions {
    int terms = 51;               // sine terms and collocation stations
    int quadrature = 51;          // interior grid points of the correction integrals
    double tolerance = 0.001;     // largest relative circulation change
    int consecutive_required = 5; // passes below the tolerance that end the iteration
    double fading_memory = 0.05;  // share of the correction taken in the first update
    int max_iterations = 1000;
    int n_stations = 300;         // output stations (at least 2)
    ProgressFn progress;          // (iteration, max_iterations, text) at 1, 10, 20, ...
    CancelFn is_cancelled;        // asked at the start of every iteration
};

struct NonlinearLoads : WingLoads {
    double CDi = 0.0;         // cl sin αi part of CD
    double CD_profile = 0.0;  // cd cos αi part of CD
    // The largest relative circulation change of every iteration; converged
    // after consecutive_required of them in a row below the tolerance.
    ConvergenceRecord convergence;
    std::vector<SectionCase> section_cases;
};

// The extended lifting line iterated on the cases' polars: from the linear
// solution, the effective angle of each station (geometric angle minus the
// three-quarter-chord downwash plus the section's own two-dimensional
// bound-vortex wash y0 G / (π c)) gives cl from the polars and a new
// circulation c cl / 2 y0, until consecutive_required passes in a row change
// it by less than tolerance. With that wash a polar of slope 2π gives back the
// linear solution on any quarter-chord line, swept ones included (on an
// infinite swept wing the three-quarter-chord wash of the own bound vortex is
// y0 G / (π c cos Λ), so that cl = 2π α cos Λ as simple sweep theory has it);
// a wash reduced by cos Λ would take 13 % off the lift of a 45° wing.
//
// A change that is not finite (a polar value that is not a number) ends the
// iteration diverged; the limit of iterations ends it not converged. A
// circulation that settled with an effective angle beyond a polar's converged
// points (where the polar only holds its end values) is not converged either,
// the reason "有効迎角がXFOIL収束点の範囲を外れています: 区間 <n> (...)" naming
// the first such station. Nor is one with a station past either stall of its
// section lift (where the lift curve turns, from the attached range out to
// either side, a turn of less than 0.02 in cl passing as XFOIL's scatter):
// there the equations have many circulations, one per way of spreading the
// stall over the stations, and the one the iteration settles on changes with
// its share and number of terms ("有効迎角が失速域にあり、解が一つに定まりません:
// 区間 <n> (...)"); a lift held at its stall value beyond it (a plateau) leaves
// the circulation one. A search so refused, or one that ran out of
// iterations, is followed by a second from the linear circulation on the
// section lift held at its stall values beyond either stall; a circulation it
// finds with every station short of its stalls, confirmed by a search on the
// polars themselves, is the result, its record that of those two searches.
// Otherwise the loads of the first search's last circulation are returned
// with its record, and a window shows its message in place of them.
//
// Each update is a damped Newton step on G = c cl(alpha_eff(G)) / 2 y0 (the
// Jacobian from the polars' local slopes), of which a share is taken: first
// fading_memory, doubled up to 1 after a step that reduced the residual
// |G_new − G|, halved from the last accepted circulation after one that let
// it grow. The fixed point is the one of the plain fading-memory update
// G += f (G_new − G), but that update diverges on a wing with a finite tip
// chord at many stations: its error modes contract by |1 − f λ|, where the
// largest λ grows with the tip chord over the station spacing there, about
// 2.75 c_tip / Δy_tip, that is with m² (λ ≈ 62 for the default glider at
// m = 51, so f must stay below 0.03; λ ≈ 240 at m = 101).
//
// Loads as in wing_coefficients: lift from the circulation, profile drag from
// the polars at the effective angle, both turned by the induced angle at the
// bound vortex. Cancelled "非線形揚力線解析を停止しました" when is_cancelled
// answers true.
NonlinearLoads analyze_nonlinear(const WingGeometry& geom, const aircraft::AircraftSpec& airframe,
                                 const std::vector<SectionCase>& cases, double alpha_deg, double speed, double rho,
                                 const NonlinearOptions& options = {});

}  // namespace halvane::wing
