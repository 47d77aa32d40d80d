// The texts that the main windows compose from model values: the status-bar
// summary and the specification box of the propeller viewer, the help and
// about texts, and the messages of the exports and the background jobs.
// All texts are UTF-8 and in Japanese; the windows pass them through `tr`
// where they show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/halvane_main.h"
#include "propeller/geometry.h"

namespace halvane {

// ------------------------------------------------ propeller viewer window

// The permanent status-bar summary: diameter, pitch, P/D, blades, airfoil,
// rotation and display mode, groups separated by marked gaps of four spaces
// (item_gap), which English keeps.
std::string stats_summary_text(const geometry::PropellerSpec& spec, bool wireframe, bool spin_enabled, double rpm,
                               std::string_view airfoil_label);

// The twelve lines of the specification box, joined by line breaks: the
// designation, diameter, pitch, blades, speed and the radial table of the
// parametric outline at five stations from 0.8 x hub radius to the tip, the
// items of a line set apart by marked gaps (item_gap). A
// propeller of zero diameter shows "-" for its stations' share of the
// radius instead of dividing by zero.
std::string spec_info_text(const geometry::PropellerSpec& spec, double rpm);

// "標準ビュー(-X)に切り替えました" for axis "x" and a negative sign.
std::string snap_view_message(std::string_view axis, double sign);

// The six lines of the propeller viewer's about box.
std::string viewer_about_text();

// The names of the libraries the viewer is drawn with, for its help title.
inline constexpr std::string_view VIEWER_LIBRARIES = "OpenGL + Qt 6 + Eigen";

// The viewer's description: title, what it draws and its controls. Shown by
// the controls help and written to standard output at start-up.
std::string viewer_description_text();

// ------------------------------------------------------ application window

// The fixed controls help of the application window.
std::string controls_help_text();

// What the about box shows of the flight scene and the airframe flown.
struct FlightAboutFacts {
    double deck_height_m = 0.0;
    double offshore_m = 0.0;
    double pier_length_m = 0.0;
    std::string airframe_label;
    double span_m = 0.0;
    double best_glide_ratio = 0.0;
};

// Which features of the about box this build has.
struct AboutFeatures {
    bool airfoil_catalogue = true;  // the airfoil database and its analyses
    bool simulator = true;          // the flight and walking view
    bool nonlinear_glide = true;    // the glider simulation with section polars
    bool airfoil_search = true;     // the automatic airfoil search
    bool lifting_line_sweep = true; // the comparison of all lifting-line methods
};

// The 30 lines of the application's about box. A feature line of a feature
// this build lacks ends in " (まだ利用できません)", so that the box
// describes the program as it is. Without facts (no flight view yet) the two
// settings lines say that they are not available yet.
std::string about_text(const std::optional<FlightAboutFacts>& facts, std::string_view parallel_info,
                       std::string_view autocalc_parallel_info, const AboutFeatures& features = {});

// "GA探索の並列プロセス数の既定 4 / 8 スレッド(探索ウィンドウで変更できます)".
std::string autocalc_parallel_info_text(int default_workers, int logical_processors);

// The text of the entries whose window is not part of this build yet.
inline constexpr std::string_view NOT_AVAILABLE_YET = "まだ利用できません";

// -------------------------------------------------------------- exports

// The proposed screenshot file: "halvane_sim.png" in the lake-scene modes,
// "propeller_view.png" otherwise.
std::string screenshot_proposed_name(AppMode mode);

// File stem of the exports: "glider" or "human_powered_aircraft" for the two
// aircraft modelling modes, nothing for any other mode.
std::optional<std::string> export_file_stem(AppMode mode);


std::string panel_csv_saved_message(long long panels, std::string_view path);
std::string stl_saved_message(long long panels, long long triangles, long long vertices, std::string_view path);

// ------------------------------------------------------- background jobs

inline constexpr std::string_view BATCH_TITLE = "翼型全解析バッチ作動中";

// "翼型全解析バッチ作動中 — XFOIL  1,234 / 2,000 ケース (61.7 %)".
std::string batch_progress_label(std::string_view title, std::string_view solver, long long done, long long total);
// "翼型全解析バッチを完了しました (12/12 ケース)" or "...停止しました...".
std::string batch_finished_message(bool stopped, long long done, long long total);
// The search's closing message: its failure with the reason, else the best
// distance with two decimals, or the plain end when there are no ranked
// results.
std::string search_finished_message(const std::optional<double>& best_distance_m,
                                    const std::optional<std::string>& failure = std::nullopt);

}  // namespace halvane
