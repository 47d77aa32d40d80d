// Figures of the Eppler program's results: the airfoil outline, the velocity
// distribution (DIAG card), the four-panel polar (CDCL card), the
// boundary-layer summary against the angle of attack, the H-R diagram, the
// full-size templates (STRK card) and the inverse-design summary; and saving
// a set of figures as PNG files.
//
// Every figure function returns the figure it drew into: a new one, or the
// figure of the panel / figure passed in the options. The computations never
// need this module.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_api.h"
#include "common/json_text.h"
#include "common/ordered_map.h"
#include "common/ui/chart.h"

namespace halvane::eppler::plotting {

using FigurePtr = std::shared_ptr<chart::Figure>;

// The colour cycle: the curve counted k takes CYCLE[k % 8].
extern const std::array<const char*, 8> CYCLE;

// The common look of a panel: major and minor grid, minor ticks, and the
// labels and title that are not empty.
void style(chart::Axes& ax, const std::string& xlabel = {}, const std::string& ylabel = {},
           const std::string& title = {});

// "Re = 1 000 000": the Reynolds number rounded and grouped in threes.
std::string reynolds_label(double re, const std::string& prefix = "Re = ");

struct AirfoilOptions {
    chart::Axes* ax = nullptr;              // draw into this panel
    bool smooth = true;                     // the spline outline (computes BETA when needed)
    bool show_points = false;               // mark the contour points
    std::optional<std::string> label = {};  // legend label (NAMP, else "airfoil")
    std::optional<std::string> color = {};  // outline colour (first of the cycle)
    chart::LineStyle line_style = chart::LineStyle::Solid;
};
FigurePtr plot_airfoil(State& st, const AirfoilOptions& o = {});

struct VelocityOptions {
    chart::Axes* ax = nullptr;
    std::optional<double> show_sonic = {};  // a dashed line at this value
    bool annotate = true;                   // legend and the box of key numbers
};
FigurePtr plot_velocity_distribution(const VelocityDistribution& result,
                                     const VelocityOptions& o = {});

struct PolarOptions {
    FigurePtr fig = {};                 // a figure with exactly four panels
    std::string name = {};              // joined to the figure title
    std::optional<double> cd_lim = {};  // upper drag limit of the drag polar
};
// InvalidValue "境界層計算の結果 (records) が空です" for no records.
FigurePtr plot_polar(const std::vector<BoundaryLayerRecord>& records, const PolarOptions& o = {});

struct BoundaryLayerOptions {
    FigurePtr fig = {};  // a figure with at least two panels
    std::string name = {};
};
FigurePtr plot_boundary_layer(const std::vector<BoundaryLayerRecord>& records,
                              const BoundaryLayerOptions& o = {});

FigurePtr plot_hr_diagram(const std::vector<HRCurve>& curves, chart::Axes* ax = nullptr);

// The contour at full size for each chord (millimetres), largest first,
// stacked; appends a template record to st.results.templates.
FigurePtr plot_template(State& st, const std::vector<double>& chords, chart::Axes* ax = nullptr);

// The design of a design summary (its JSON form): outline, TRA1 steps and
// the design velocity at the angles of the TRA1 cards. A missing key raises
// InvalidValue naming it.
FigurePtr plot_inverse_summary(State& st, const Json& result, FigurePtr fig = nullptr);

// Writes each figure as <directory>/<name>.png at `dpi`, creating the
// folder; returns the paths in the map's order. FileNotFound for a missing
// figure, the saving helper's Error when a file cannot be written.
std::vector<std::filesystem::path> save_all(const OrderedMap<std::string, FigurePtr>& figures,
                                            const std::filesystem::path& directory = ".",
                                            double dpi = 150.0);

// ---------------------------------------------------------------------------
// Figure requests of an Eppler object (its stored results).

FigurePtr plot_airfoil(Eppler& e, const AirfoilOptions& o = {});
// The distribution at `index` of results().velocity, counted from the end
// when negative; IndexOutOfRange outside the list.
FigurePtr plot_velocity_distribution(Eppler& e, int index = -1, const VelocityOptions& o = {});
// Every stored boundary-layer record, named after NAMP (o.name is ignored).
FigurePtr plot_polar(Eppler& e, const PolarOptions& o = {});
FigurePtr plot_boundary_layer(Eppler& e, const BoundaryLayerOptions& o = {});
FigurePtr plot_hr_diagram(Eppler& e, chart::Axes* ax = nullptr);
FigurePtr plot_template(Eppler& e, const std::vector<double>& chords, chart::Axes* ax = nullptr);
// Error "design() を先に実行してください" before any design.
FigurePtr plot_inverse_summary(Eppler& e, FigurePtr fig = nullptr);

}  // namespace halvane::eppler::plotting
