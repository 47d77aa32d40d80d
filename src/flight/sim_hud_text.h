// The texts of the flight simulator's heads-up display and status line, built
// from the simulator's state without any widget: the information, ranking and
// statistics labels in flight and while walking, the key help of each mode
// and engine, the walker's position readout and its clipboard line, the wind
// word, the altitude scale's numbers, the settings dialog's information line
// and the simulator's status messages.
//
// Every text is Japanese, as the simulator writes it (but for the ranking's
// own attempt names, given in the language on show); the names the user
// gave (the airframe's label, attempts taken in under other names) are
// marked as the user's (user_part), and the view composes the text in the current language
// where it shows it, so that the names stay as typed. Numbers are formatted
// in the C locale, whatever the user's locale.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/flight_model.h"
#include "flight/glider_spec.h"
#include "flight/scene_config.h"
#include "flight/walk_model.h"

namespace halvane::flight {

// ------------------------------------------------------------- vocabularies

// A key with its display label.
struct KeyLabel {
    std::string_view key;
    std::string_view label;
};

// The flight cameras in menu order.
inline constexpr std::array<KeyLabel, 5> CAMERA_LABELS{{
    {"pilot", "パイロット"},
    {"launch", "発進台"},
    {"chase", "追尾"},
    {"side", "側面"},
    {"free", "自由"},
}};
// The walking views.
inline constexpr std::array<KeyLabel, 3> WALK_VIEW_LABELS{{
    {"first", "一人称"},
    {"third", "三人称"},
    {"top", "トップダウン"},
}};
// The label of a key, or nothing when the table lacks it.
template <std::size_t N>
constexpr const KeyLabel* find_label(const std::array<KeyLabel, N>& table, std::string_view key) {
    for (const KeyLabel& entry : table) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

// The eight 45-degree sectors of the walker's heading, from facing the lake.
inline constexpr std::array<std::string_view, 8> WALK_FACING_LABELS{
    "湖(-Y)", "湖・右", "右(+X)", "陸・右", "陸(+Y)", "陸・左", "左(-X)", "湖・左"};

// The key help tables. The key column is padded so that the descriptions line
// up in a monospaced font where a Japanese character is two Latin ones wide.
using KeyTable = std::vector<std::string_view>;
const KeyTable& WALK_KEYS();
const KeyTable& FLIGHT_KEYS();
const KeyTable& HANG_GLIDER_KEYS();
const KeyTable& ZEPHRIM_KEYS();
const KeyTable& SIXDOF_KEYS();
const KeyTable& ZIRI6DOF_KEYS();

// "人力プロペラ機" for the kind "prop", else "滑空機".
std::string aircraft_label(std::string_view aircraft_kind);

// "向かい風" within 45 degrees of 0, "追い風" within 45 degrees of 180,
// else "横風" (the sector starts count to the later word).
std::string wind_label(double wind_dir_deg);

// ------------------------------------------------------------ flight labels

// One attempt of the ranking: its name and distance, m.
using AttemptRecord = std::pair<std::string, double>;

// The name the simulator gives an attempt: "試技" and its number, with
// "(墜落)" after a crash ("試技12(墜落)").
std::string attempt_name(int number, bool crashed);
// Whether a name is one that attempt_name gives: the simulator's own
// wording, shown in the language on show, where any other name (one taken in
// from an archive) is the user's and stays as typed.
bool is_attempt_name(std::string_view name);

// What the flight labels show beside the flight model and the airframe.
struct FlightHudState {
    double fps = 0.0;
    std::string aircraft = "glider";  // "glider" or "prop"
    std::string camera_mode = "launch";
    int flight_no = 0;
    bool replay_active = false;
    double replay_time_s = 0.0;
    double replay_total_s = 0.0;  // time of the last replay sample, 0 without samples
};

// The state line of the information label, with the replay, crash and stall
// lines taking its place where they apply.
std::string flight_status_line(const FlightModel& model, const FlightHudState& hud);
// The four lines of the information label, and a fifth with the remark of
// launch_air_text while a launch meets the air from behind, or else of
// crosswind_heading_text: the one the present wind gives before the take-off
// run ends, the one the flight under way took off with after that (none in a
// replay).
std::string flight_info_text(const FlightModel& model, const aircraft::AircraftSpec& airframe,
                             const FlightHudState& hud);
// The ranking: a title and the first twelve attempts, the selected one
// marked; empty when it is off or there is no attempt. The simulator's own
// attempt names are given in the current language (their English forms
// widen the name column past its 14 characters where they need to); any
// other name is cut to 14 characters and marked as the user's.
std::string rank_text(const std::vector<AttemptRecord>& records, int selected_record, bool show_leaderboard);
// The rank of records[index] in a list sorted longest first: attempts of
// exactly equal distance share the rank of the first of them (1, 1, 3), as
// the flight store ranks its flights.
int shared_rank(const std::vector<AttemptRecord>& records, std::size_t index);
// The statistics label: the lines that apply to the engine, the weight
// shift and the aircraft kind, in their fixed order.
std::string flight_stat_text(const FlightModel& model, const aircraft::AircraftSpec& airframe,
                             std::string_view aircraft);

// ---------------------------------------------------------- walking labels

// Where the walker stands: on a structure, in the water (with the depth) or
// on the beach.
std::string walk_surface_text(const WalkModel& walk);
// The two lines of the information label while walking, the items apart by
// marked gaps (item_gap), shown through `tr`.
std::string walk_info_text(double fps, std::string_view walk_view, const WalkModel& walk);
// The walker's heading in [0, 360) to the tenth of a degree shown, and its
// facing word.
double walk_heading(double yaw);
std::string_view walk_facing_label(double yaw);
// The nine lines of the position readout (modelling and scene coordinates,
// heading, distance from the shoreline and to the deck's front edge).
std::string walk_position_text(const WalkModel& walk, const lake_scene::SceneConfig& cfg);
// The one line that the copy command puts on the clipboard.
std::string walk_position_copy_text(const WalkModel& walk);

// The main window's status line: the walker's view, position and ground in
// the walking mode; else the aircraft, deck, engine, wind, glide ratio, the
// pilot's power for the kind "prop", and the camera; the items apart by
// marked gaps (item_gap), shown through `tr`.
std::string sim_status_text(bool walk_mode, std::string_view walk_view, const WalkModel& walk,
                            const FlightModel& model, const aircraft::AircraftSpec& airframe,
                            std::string_view aircraft_kind, std::string_view camera_mode);

// ----------------------------------------------------------------- key help

// The key table of a mode: walking, hang-glider weight shift, or by engine.
const KeyTable& help_keys(bool walk_mode, const FlightModel& model);
// The title and the table's lines.
std::string help_text(bool walk_mode, const FlightModel& model);
// "操作方法 (水泳場散策)" walking, else "操作方法 (飛行)".
std::string help_title(bool walk_mode);
// A line of a key table split at the first run of two or more blanks: the
// keys before it and the action after it (empty when there is no such run).
struct KeyRow {
    std::string_view keys;
    std::string_view action;
};
KeyRow split_key_row(std::string_view line);

// --------------------------------------------------------- painted numbers

// The number of altitude-scale tick i (0 at the water, 5 at the top),
// rounded half to even, right-aligned in four characters.
std::string altitude_tick_text(double top_m, int i);

// ----------------------------------------------------- settings and notices

// The settings dialog's information line for the entered aircraft data and
// deck height (a flight spec with those fields and every other at its
// default): span, mean chord, best glide ratio, trim speed and the still-air
// glide distance from the deck.
std::string settings_info_text(double mass_kg, double wing_area_m2, double aspect_ratio, double cd0,
                               double cl_trim, double deck_height_m);
// The same for the aircraft flown: `flown` with the entered fields put in, so
// that its span efficiency and lift limit give the glide ratio the flight
// model flies and the heads-up display shows.
std::string settings_info_text(const GliderSpec& flown, double mass_kg, double wing_area_m2, double aspect_ratio,
                               double cd0, double cl_trim, double deck_height_m);

// "シーンを再生成しました (高台 10.0 m / 離岸 45 m / 桟橋 82 m)".
std::string scene_rebuilt_text(const lake_scene::SceneConfig& cfg);
// "設定を更新しました (風速 2.0 m/s / 高台 10.0 m)".
std::string settings_updated_text(double wind_speed, double deck_height_m);
// The walking mode's help on the status line.
inline constexpr std::string_view WALK_MODE_NOTICE =
    "水泳場散策: [W/A/S/D] 移動  [Shift] 走る  [1] 一人称 [2] 三人称 [3] トップダウン  左ドラッグで視点";
// "初速を 7.6 m/s に設定しました（次の発進から適用）".
std::string launch_speed_text(double speed);
// "滑空機 に切り替えました (翼幅 ... m / 最良滑空比 ...)", with the pedal
// power for the kind "prop".
std::string aircraft_loaded_text(std::string_view aircraft_kind, const GliderSpec& spec);
// The layout switch, with the dimensions read from cfg after the switch.
std::string layout_switched_text(std::string_view layout, const lake_scene::SceneConfig& cfg);
// The caption of a platform style, from the deck size of cfg; an unknown
// style is its own caption.
std::string platform_style_caption(std::string_view style, const lake_scene::SceneConfig& cfg);
std::string platform_switched_text(std::string_view style, const lake_scene::SceneConfig& cfg);
// The status line of an engine made active (the nonlinear engine with its
// number of section cases, the game engine with its thrust note).
std::string engine_activated_text(std::string_view engine_kind, std::size_t case_count, std::string_view aircraft_kind);
// "非線形6DOF XFOIL事前解析  25% — <message>".
std::string nonlinear_progress_text(int current, int total, std::string_view message);
// The nonlinear engine without a catalogue airfoil to prepare.
inline constexpr std::string_view STATED_POLAR_NOTICE =
    "非線形6DOF: 翼型データベースに主翼の翼型がないため、薄翼理論の断面ポーラ（揚力傾斜2π、零揚力角は主翼断面のキャンバー、最大揚力係数は飛行データ）で飛行します";
// The weight-shift switch.
std::string weight_shift_text(bool on);
// What the simulator adds to the status line when the selected engine's tail
// cannot start it in trim: the balance beyond the manual limit, or none
// found, with the tail angle the flight starts at. Empty when the tail trims
// the airframe or the engine does not trim with its tail.
std::string tail_trim_text(const FlightModel::TailTrim& trim, double start_tail_deg);
// What the simulator says when the air meets the aircraft from behind at
// launch (FlightModel::launch_air_from_behind of the forward air speed),
// with that air speed; empty when the air comes from ahead or the engine
// cannot start.
std::string launch_air_text(std::optional<double> forward_airspeed);
// What the simulator says when the point-mass model or the longitudinal
// engine turns the aircraft at launch to face a crosswind
// (FlightModel::launch_heading_turn_deg), with the angle and the side: they
// have no lateral motion and hold that heading. Empty for a turn under
// CROSSWIND_TURN_REMARK_DEG (what the pilot's view shows as straight ahead),
// for air from behind (launch_air_text speaks then) and for the other engines.
inline constexpr double CROSSWIND_TURN_REMARK_DEG = 5.0;
std::string crosswind_heading_text(std::optional<double> turn_deg);
// The one remark a launch takes: launch_air_text's when the air meets it from
// behind, else crosswind_heading_text's (empty when neither applies).
std::string launch_remark(std::optional<double> forward_airspeed, std::optional<double> turn_deg);

}  // namespace halvane::flight
