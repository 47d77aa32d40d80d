// The state of one opening of the specified-velocity design window, without
// any Qt: the resampled contour, its panel solution and conformal map, the
// speed arrays the window shows and the user edits, the undo history, both
// inverse runs, the report text and the two outputs.
//
// The costly steps (the panel solve with the map fit, and the inverse runs)
// are split into a pure computation on values, which may run on a worker
// thread (compute_rebuild, compute_run), and an apply step that commits the
// result on the owner's thread. A computation that fails leaves the state as
// it was. Sections and flows are shared read-only objects: the state replaces
// them and never changes them in place, so snapshots and workers hold them
// safely.
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/qspec_panel.h"

namespace halvane::qspec_design {

using qspec_panel::Contour;
using qspec_panel::Mask;
using qspec_panel::PanelFlow;
using qspec_panel::Samples;
using inverse_design::MapSection;
using SectionPtr = std::shared_ptr<const MapSection>;
using FlowPtr = std::shared_ptr<const PanelFlow>;
using Report = std::variant<qspec_mixed::MixedReport, inverse_design::InverseReport>;
// True when the work should stop (it then throws CalculationCancelled).
using CancelTest = std::function<bool()>;

inline constexpr int RESAMPLE_POINTS = 110;
inline constexpr std::size_t HISTORY_LIMIT = 30;
inline constexpr double START_ALPHA = 2.0;
inline constexpr const char* MODE_QSPEC = "qspec";
inline constexpr const char* MODE_SHAPE = "shape";
inline constexpr const char* METHOD_PANEL = "panel";
inline constexpr const char* METHOD_THEODORSEN = "theodorsen";
inline constexpr const char* DESIGN_SOURCE = "逆翼型設計 (Qspec)";

// The engines the state calls; tests may replace any of them. The lengthy
// ones take the job's cancel test and poll it in their loops.
struct Engines {
    std::function<PanelFlow(const Samples&, const Samples&, double)> panel_solve;
    std::function<MapSection(const Samples&, const Samples&, const std::string&, const CancelTest&)> fit_map;
    std::function<qspec_mixed::MixedResult(const Samples&, const Samples&, double, const Samples&,
                                           const Mask&, const CancelTest&)>
        mixed_solve;
    std::function<inverse_design::InverseResult(const MapSection&, const Samples&,
                                                const std::string&, const CancelTest&)>
        full_solve;
    // The engines of the core with their default settings.
    static Engines standard();
};

// One undo snapshot: the editable state before a change.
struct Snapshot {
    Contour coords;
    SectionPtr section;
    FlowPtr flow;
    std::optional<Samples> qspec;
    bool map_failed = false;
    std::string notes;
};

// The outcome of one map attempt.
struct MapAttempt {
    SectionPtr section;  // null when the map failed
    bool failed = false;
    std::string notes;
};

// A panel solution of a contour and, unless skipped, its map attempt.
struct RebuildResult {
    FlowPtr flow;
    std::optional<MapAttempt> map;
};

// Everything a design run needs, as values.
struct RunInput {
    std::string method;
    std::string name;
    double alpha = START_ALPHA;
    Contour coords;
    SectionPtr section;
    Samples qspec;
    Samples q_now;
    Mask usable;
};

struct RunResult {
    Contour coords;
    FlowPtr flow;
    SectionPtr section;  // the designed section (full inverse) or the new map (mixed)
    std::optional<MapAttempt> map;  // the forced map attempt of a mixed run
    Report report;
};

// The resampled contour of an opening and its first rebuild.
struct Opening {
    Contour coords;
    RebuildResult rebuild;
};

// Resamples the catalogue points (n x 2) to unit chord and solves the first
// rebuild at the starting angle. Failures of the resampling or of the panel
// solve pass to the caller; a failed map is recorded, not raised.
Opening prepare_opening(const Eigen::MatrixX2d& coordinates, const std::string& name,
                        const Engines& engines = Engines::standard(), const CancelTest& cancel = {});

// The panel solution of `coords` at `alpha` and, when `attempt_map`, the map
// fit labelled `name`; every failure of the fit becomes the failure note.
RebuildResult compute_rebuild(const Contour& coords, double alpha, const std::string& name,
                              bool attempt_map, const Engines& engines = Engines::standard(),
                              const CancelTest& cancel = {});

// The mixed or the full inverse for `input`, with the forced rebuild of a
// mixed run. Refusals are Errors with the message the window shows.
RunResult compute_run(const RunInput& input, const Engines& engines = Engines::standard(),
                      const CancelTest& cancel = {});

// Slider value s to drag widths: circle angle, chord fraction, contour points.
double bump_width(int s);
double bump_width_x(int s);
double bump_points(int s, std::size_t rows);

class QspecDesignState {
public:
    QspecDesignState(std::string name, Opening opening, std::string db_path = {},
                     Engines engines = Engines::standard());
    // Opens synchronously (prepare_opening, then the constructor above).
    QspecDesignState(std::string name, const Eigen::MatrixX2d& coordinates,
                     std::string db_path = {}, Engines engines = Engines::standard());

    const std::string& name() const { return name_; }
    const std::string& db_path() const { return db_path_; }
    double alpha() const { return alpha_; }
    const std::string& mode() const { return mode_; }
    const std::string& method() const { return method_; }
    const std::deque<Snapshot>& history() const { return history_; }
    const std::optional<Report>& report() const { return report_; }
    const std::string& notes() const { return notes_; }
    bool map_failed() const { return map_failed_; }
    const SectionPtr& section() const { return section_; }
    const FlowPtr& flow() const { return flow_; }
    const Samples& qspec() const { return qspec_; }
    const FlowPtr& origin_flow() const { return origin_flow_; }
    const SectionPtr& origin_section() const { return origin_section_; }
    const Contour& coords() const { return coords_; }
    const Contour& origin_coords() const { return origin_coords_; }
    const Samples& origin_speed() const { return origin_speed_; }
    const Samples& q_x() const { return q_x_; }
    const Samples& q_now() const { return q_now_; }
    const Mask& upper_mask() const { return upper_mask_; }
    const Mask& usable() const { return usable_; }
    const Engines& engines() const { return engines_; }

    // True when the full inverse drives the speed arrays (the map's grid).
    bool full_source() const;
    bool retry_visible() const { return map_failed_; }
    bool exec_enabled() const;
    bool filter_available() const;

    void set_mode(const std::string& mode);
    // New method or angle: the speeds follow, the target is reset; a method
    // change also drops the report.
    void set_method(const std::string& method);
    void set_alpha(double alpha_deg);

    void push_undo();
    // Restores the newest snapshot; false when the history is empty.
    bool undo();
    void qset();
    void smooth();
    // Keeps the Fourier orders below n_keep; false (nothing changed) unless
    // the full inverse with a section is in use.
    bool filter(int n_keep);

    // Editing by the mouse, from the copy taken at the press.
    void drag_target(const Samples& base, Eigen::Index index, double q, int slider);
    void drag_contour(const Contour& base, Eigen::Index index, double dx, double dy, int slider);

    // Whether a rebuild now would attempt the map.
    bool map_attempt_due(bool force) const;
    // Commits a rebuild of the current contour. Returns true when the full
    // inverse had to give way to the mixed one (the method is then "panel").
    bool apply_rebuild(const RebuildResult& result, bool first = false);
    // Synchronous rebuild of the current contour.
    bool rebuild(bool force = false);

    // The design run's input, or nothing when the target equals the current
    // speed (every difference below 1e-9).
    std::optional<RunInput> run_input() const;
    // Commits a finished run; the target becomes the achieved speed. Returns
    // true when the full inverse had to give way, as apply_rebuild.
    bool apply_run(RunResult result);
    // push_undo, compute_run and apply_run on this thread; false when the
    // target was unchanged.
    bool execute();

    std::string report_text() const;
    std::string output_name() const;
    Contour output_coords() const;
    std::string default_dat_name() const;
    void save_dat(const std::string& path) const;
    // Registers the output contour under the trimmed `entered` name; returns
    // the new airfoil id. Needs a catalogue path (Error otherwise).
    long long save_db(const std::string& entered) const;

private:
    struct Speeds {
        FlowPtr flow;
        Samples q_x;
        Samples q_now;
        Mask upper_mask;
        Mask usable;
        std::optional<Samples> origin_speed;
    };
    Speeds speeds_for(const Contour& coords, const FlowPtr& flow, const SectionPtr& section,
                      const std::string& method) const;
    void commit_speeds(Speeds speeds, bool reset);
    // The map fields after an attempt (or none) and the method that goes
    // with them: the full inverse gives way when there is no map.
    struct MapState {
        SectionPtr section;
        bool failed = false;
        std::string notes;
        std::string method;
        bool fell_back = false;
    };
    MapState map_state(SectionPtr section, const std::optional<MapAttempt>& attempt) const;
    void commit_map(MapState m);

    std::string name_;
    std::string db_path_;
    Engines engines_;
    double alpha_ = START_ALPHA;
    std::string mode_ = MODE_QSPEC;
    std::string method_ = METHOD_PANEL;
    std::deque<Snapshot> history_;
    std::optional<Report> report_;
    std::string notes_;
    bool map_failed_ = false;
    SectionPtr section_;
    FlowPtr flow_;
    Samples qspec_;
    FlowPtr origin_flow_;
    SectionPtr origin_section_;
    Contour coords_;
    Contour origin_coords_;
    Samples origin_speed_;
    Samples q_x_;
    Samples q_now_;
    Mask upper_mask_;
    Mask usable_;
};

}  // namespace halvane::qspec_design
