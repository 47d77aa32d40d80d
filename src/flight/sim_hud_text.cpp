#include "flight/sim_hud_text.h"

#include <algorithm>
#include <cmath>

#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "flight/scene_terrain.h"
#include "geometry3d/coordinate_system.h"

namespace halvane::flight {

namespace {

// A fixed-point number right-aligned in `width` characters; with `sign` a
// plus sign before positive numbers and zero.
std::string num(double value, int decimals, int width = 0, bool sign = false) {
    return cformat(sign ? "%+*.*f" : "%*.*f", width, decimals, value);
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// The first `width` characters of a text, filled with blanks up to `width`.
std::string cut_and_pad(std::string_view text, std::size_t width) {
    std::u32string chars = utf8_decode(text);
    if (chars.size() > width) chars.resize(width);
    return pad_right(utf8_encode(chars), width);
}

// The engine object of the kind when it is the selected one and exists.
const Zephrim6DOFState* quaternion_engine(const FlightModel& m) {
    if (m.engine_kind == FlightModel::ENGINE_6DOF) return m.sixdof.get();
    if (m.engine_kind == FlightModel::ENGINE_NONLINEAR_6DOF) return m.nonlinear6dof.get();
    if (m.engine_kind == FlightModel::ENGINE_GAME6DOF) return m.game6dof.get();
    return nullptr;
}

// A diagnostic of the nonlinear engine, or "----" before its first step.
std::string diagnostic(const Diagnostics& last, std::string_view key, int decimals, int width, bool sign) {
    const DiagnosticValue* value = last.find(key);
    if (!value) return std::string(static_cast<std::size_t>(std::max(width, 4)), '-');
    return num(last.number(key), decimals, width, sign);
}

}  // namespace

// ------------------------------------------------------------- vocabularies

const KeyTable& WALK_KEYS() {
    static const KeyTable table{
        "W / A / S / D (矢印)   移動",
        "Shift                  走る (4.2 → 9.0 m/s)",
        "1 / 2 / 3              一人称 / 三人称 / トップダウン",
        "左ドラッグ             視点を向ける",
        "C                      立ち位置の座標をコピー",
        "R                      出発地点(桟橋の付け根)へ戻る",
        "H                      この表示を消す",
    };
    return table;
}

const KeyTable& FLIGHT_KEYS() {
    static const KeyTable table{
        "Ctrl+L                 機体モデリングの機体を読み込む",
        "Space                  発進 / 着水後は再セット",
        "↑ ↓ (W / S)            昇降舵 (機首上げ・下げ)",
        "← → (A / D)            バンク (旋回)",
        "Z / X                  ペダル出力 (人力プロペラ機)",
        "1 / 2 / 3 / 4 / 5      パイロット / 発進台 / 追尾 / 側面 / 自由 カメラ",
        "左ドラッグ / ホイール   視点を回す / ズーム",
        "R / Backspace / H      視点リセット / 発進位置へ / この表示を消す",
    };
    return table;
}

const KeyTable& HANG_GLIDER_KEYS() {
    static const KeyTable table{
        "Ctrl+L                 モデリングのハンググライダーを読み込む",
        "Space                  発進 / 着水後は再セット",
        "↑ / W                  重心を前へ・プルダウン（増速）",
        "↓ / S                  重心を後へ・プルアップ（引き起こし）",
        "←→ / A D               左右へ重心移動（バンク）",
        "Q / E                  方向操作（6DOF系）",
        "1 / 2 / 3 / 4 / 5      パイロット / 発進台 / 追尾 / 側面 / 自由 カメラ",
        "R / Backspace / H      視点リセット / 発進位置へ / この表示を消す",
    };
    return table;
}

const KeyTable& ZEPHRIM_KEYS() {
    static const KeyTable table{
        "Ctrl+L                 機体モデリングの機体を読み込む",
        "Space                  発進 / 着水後は再セット",
        "↑ / W                  引き起こし: 尾翼角を増やす",
        "↓ / S                  機首下げ: 尾翼角を減らす",
        "← → (A / D)            無効 (縦3自由度)",
        "Z / X                  ペダル出力 (人力プロペラ機)",
        "1 / 2 / 3 / 4 / 5      パイロット / 発進台 / 追尾 / 側面 / 自由 カメラ",
        "R / Backspace / H      視点リセット / 発進位置へ / この表示を消す",
    };
    return table;
}

const KeyTable& SIXDOF_KEYS() {
    static const KeyTable table{
        "Ctrl+L                 機体モデリングの機体を読み込む",
        "Space                  発進 / 着水後は再セット",
        "↑ / W                  引き起こし: 尾翼角を増やす",
        "↓ / S                  機首下げ: 尾翼角を減らす",
        "← → (A / D)            補助翼 (ロール)",
        "Q / E                  方向舵 (左 / 右)",
        "Z / X                  ペダル出力 (人力プロペラ機)",
        "1 / 2 / 3 / 4 / 5      パイロット / 発進台 / 追尾 / 側面 / 自由 カメラ",
        "R / Backspace / H      視点リセット / 発進位置へ / この表示を消す",
    };
    return table;
}

const KeyTable& ZIRI6DOF_KEYS() {
    static const KeyTable table{
        "Ctrl+L                 機体モデリングの機体を読み込む",
        "Space                  発進 / 着水後は再セット",
        "↑ / W                  昇降舵 (引き起こし)",
        "↓ / S                  昇降舵 (機首下げ)",
        "← → (A / D)            方向舵による旋回",
        "Q / E                  方向舵 (左 / 右)",
        "Z / X                  ペダル出力 (人力プロペラ機)",
        "1 / 2 / 3 / 4 / 5      パイロット / 発進台 / 追尾 / 側面 / 自由 カメラ",
        "R / Backspace / H      視点リセット / 発進位置へ / この表示を消す",
    };
    return table;
}

std::string aircraft_label(std::string_view aircraft_kind) {
    return aircraft_kind == "prop" ? "人力プロペラ機" : "滑空機";
}

std::string wind_label(double wind_dir_deg) {
    const double d = floor_mod(wind_dir_deg + 360.0, 360.0);
    if (d < 45.0 || d >= 315.0) return "向かい風";
    if (d >= 135.0 && d < 225.0) return "追い風";
    return "横風";
}

// ------------------------------------------------------------ flight labels

std::string flight_status_line(const FlightModel& m, const FlightHudState& hud) {
    std::string line;
    if (m.state == FlightModel::READY) line = "発進待機  [Space] で発進";
    else if (m.state == FlightModel::TAKEOFF) line = "助走中...";
    else if (m.state == FlightModel::FLYING) line = "飛行中";
    else if (m.state == FlightModel::SPLASH) line = "着水中...";
    else if (m.state == FlightModel::LANDED) line = "着水  [Space] で再挑戦";

    if (hud.replay_active) {
        line = "記録再生中  " + num(hud.replay_time_s, 1, 5) + " / " + num(hud.replay_total_s, 1, 5) +
               " 秒  [Space]で停止";
    }
    if (m.state == FlightModel::LANDED && m.crashed) {
        line = std::string(m.disqualified ? "失格! " : "墜落! ") + m.crash_reason + "  [Space] で再挑戦";
    }
    if (m.state == FlightModel::SPLASH && m.crashed) line = "墜落中... " + m.crash_reason;
    if (m.state == FlightModel::FLYING) {
        if (m.stalled) line = "★ 失速!  機首を下げろ [↓ / S]";
        else if (m.shown_stall_alpha_deg() - m.alpha_deg < 1.5) line = "失速注意  迎角が大きすぎます";
    }
    return line;
}

std::string flight_info_text(const FlightModel& m, const aircraft::AircraftSpec& airframe, const FlightHudState& hud) {
    const KeyLabel* camera = find_label(CAMERA_LABELS, hud.camera_mode);
    std::vector<std::string> lines;
    lines.push_back("fps " + num(hud.fps, 1, 4) + "   " + aircraft_label(hud.aircraft) + "   カメラ: " +
                    std::string(camera ? camera->label : std::string_view(hud.camera_mode)) + "   試技 #" +
                    std::to_string(hud.flight_no));
    lines.push_back("機体: " + user_part(airframe.label) + "  翼幅 " + num(airframe.span_m, 1) + " m / S " +
                    num(airframe.wing_area(), 1) + " m² / AR " + num(airframe.aspect_ratio(), 1) + " / L/D " +
                    format_finite_shown(m.spec.best_glide_ratio(), 1));
    lines.push_back(flight_status_line(m, hud));
    lines.push_back("風速 " + num(m.wind_speed, 1) + " m/s (" + wind_label(m.wind_dir_deg) + ")");
    if (!hud.replay_active && m.state != FlightModel::SPLASH && m.state != FlightModel::LANDED) {
        const bool launched = m.state == FlightModel::FLYING;
        const std::string remark =
            launched ? launch_remark(m.launched_forward_airspeed, m.launched_heading_turn_deg)
                     : launch_remark(m.launch_forward_airspeed(), m.launch_heading_turn_deg());
        if (!remark.empty()) lines.push_back(remark);
    }
    return join_lines(lines);
}

std::string attempt_name(int number, bool crashed) {
    return "試技" + std::to_string(number) + (crashed ? "(墜落)" : "");
}

bool is_attempt_name(std::string_view name) {
    constexpr std::string_view word = "試技", crash = "(墜落)";
    if (!name.starts_with(word)) return false;
    std::size_t digits = word.size();
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == word.size()) return false;
    const std::string_view rest = name.substr(digits);
    return rest.empty() || rest == crash;
}

int shared_rank(const std::vector<AttemptRecord>& records, std::size_t index) {
    std::size_t first = std::min(index, records.size());
    // Exactly equal on purpose: the store's ranking compares the stored
    // numbers, and a near tie is no tie there either.
    while (first > 0 && first < records.size() && records[first - 1].second == records[first].second) --first;
    return static_cast<int>(first) + 1;
}

std::string rank_text(const std::vector<AttemptRecord>& records, int selected_record, bool show_leaderboard) {
    if (!show_leaderboard || records.empty()) return {};
    std::vector<std::string> lines{"飛距離ランキング [m]"};
    const std::size_t n = std::min<std::size_t>(records.size(), 12);
    // The simulator's names in the language on show: marked as the user's
    // names are, they would stay Japanese in English ("試技3", not "Attempt 3").
    std::vector<std::string> names;
    std::size_t width = 14;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = records[i].first;
        if (is_attempt_name(name)) {
            names.push_back(tr(name));
            width = std::max(width, utf8_decode(names.back()).size());
        } else {
            names.push_back(cut_and_pad(name, 14));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const bool selected = static_cast<long long>(i) == selected_record;
        lines.push_back(std::string(selected ? "*" : " ") + cformat("%2d", shared_rank(records, i)) + ". " +
                        user_part(pad_right(names[i], width)) + " " + num(records[i].second, 2, 8));
    }
    return join_lines(lines);
}

std::string flight_stat_text(const FlightModel& m, const aircraft::AircraftSpec& airframe, std::string_view aircraft) {
    const std::string& kind = m.engine_kind;
    const bool zephrim_kind = kind == FlightModel::ENGINE_ZEPHRIM || kind == FlightModel::ENGINE_6DOF;
    const bool nonlinear = kind == FlightModel::ENGINE_NONLINEAR_6DOF && m.nonlinear6dof;
    const bool ziri = kind == FlightModel::ENGINE_ZIRI6DOF && m.ziri6dof;
    const bool game = kind == FlightModel::ENGINE_GAME6DOF && m.game6dof;
    const bool sixdof = kind == FlightModel::ENGINE_6DOF && m.sixdof;
    const bool weight_shift = m.weight_shift_enabled && m.can_weight_shift();

    std::vector<std::string> lines;
    if (zephrim_kind || nonlinear || ziri || game) {
        std::string suffix;
        if (kind == FlightModel::ENGINE_NONLINEAR_6DOF) suffix = " / XFOIL非線形";
        else if (kind == FlightModel::ENGINE_ZIRI6DOF) suffix = " / ZIRI6";
        else if (kind == FlightModel::ENGINE_GAME6DOF) suffix = " / Game要素8分割";
        lines.push_back("計算機体 " + user_part(airframe.label) + suffix);
    }
    lines.push_back("高度   " + num(std::max(m.pos.y() - lake_scene::WATER_LEVEL, 0.0), 2, 6) + " m");
    lines.push_back("対気   " + num(m.airspeed, 2, 6) + " m/s");
    lines.push_back("沈下   " + num(std::max(m.sink_rate, 0.0), 2, 6) + " m/s");
    lines.push_back(m.glide_ratio > 0.01 ? "滑空比 " + num(m.glide_ratio, 2, 6) : std::string("滑空比   ----"));
    std::string alpha = "迎角   " + num(m.alpha_deg, 1, 6) + " °";
    if (m.state == FlightModel::FLYING) alpha += " / 失速 " + format_finite_shown(m.shown_stall_alpha_deg(), 1) + "°";
    lines.push_back(alpha);
    lines.push_back("CL     " + num(m.cl, 2, 6));
    if (sixdof || nonlinear || ziri || game) {
        const Diagnostics& last = ziri ? m.ziri6dof->last : quaternion_engine(m)->last;
        lines.push_back("横滑り " + num(last.number_or("beta_deg", 0.0), 1, 6) + " °");
    }
    if (zephrim_kind || nonlinear || ziri || game) {
        // Under weight shift a built horizontal tail stays, fixed at its trim
        // setting (ZIRI6: the elevator at zero), for the pitch stability it
        // gives; only an airframe without one flies with the tail off.
        const bool tail_built = airframe.tail_span_m > 0.0 && airframe.tail_chord_m > 0.0;
        if (ziri) {
            const ZIRI6DOFState& e = *m.ziri6dof;
            lines.push_back(m.weight_shift_enabled
                                ? std::string(tail_built ? "水平尾翼 固定" : "水平尾翼 OFF") + " / 垂直尾翼・方向舵 " +
                                      num(e.rudder_deg(), 1, 6, true) + " °"
                                : "昇降舵 " + num(e.elevator_deg(), 1, 6, true) + " °  方向舵 " +
                                      num(e.rudder_deg(), 1, 6, true) + " °");
        } else if (m.weight_shift_enabled) {
            lines.push_back(tail_built ? "尾翼角 " + num(m.tail_angle_deg, 1, 6) + " ° (固定) / 垂直尾翼・方向舵 ON"
                                       : std::string("水平尾翼 OFF / 垂直尾翼・方向舵 ON"));
        } else {
            lines.push_back("尾翼角 " + num(m.tail_angle_deg, 1, 6) + " ° (手動)");
        }
    }
    if (nonlinear) {
        const Diagnostics& last = m.nonlinear6dof->last;
        lines.push_back("断面CL " + diagnostic(last, "section_cl_min", 2, 0, true) + "～" +
                        diagnostic(last, "section_cl_max", 2, 0, true));
        const std::string iterations = last.contains("nonlinear_iterations")
                                           ? cformat("%2d", static_cast<int>(last.number("nonlinear_iterations")))
                                           : std::string("--");
        lines.push_back("循環反復 " + iterations + " 回 / 誤差 " + diagnostic(last, "nonlinear_error_deg", 3, 0, false) +
                        "°");
    }
    if (sixdof || game) {
        lines.push_back("補助翼 " + num(100.0 * m.bank_cmd, 0, 5, true) + " %  方向舵 " +
                        num(100.0 * m.rudder_cmd, 0, 5, true) + " %");
    }
    lines.push_back("バンク " + num(m.bank_deg, 1, 6) + " °");
    if (weight_shift) {
        const Eigen::Vector3d cg = m.weight_shift.cg_shift_body_m();
        lines.push_back("重心移動 縦 " + num(cg[0], 2, 5, true) + " m / 横 " + num(cg[1], 2, 5, true) + " m");
        lines.push_back("操縦角 δ " + num(m.weight_shift.longitudinal_deg, 1, 5, true) + "° / ξ " +
                        num(m.weight_shift.lateral_deg, 1, 5, true) + "°");
    }
    lines.push_back("経過   " + num(m.time_s, 1, 6) + " s");
    if (aircraft == "prop") {
        lines.push_back("出力   " + num(m.power_w, 0, 6) + " W");
        lines.push_back("推力   " + num(m.thrust_n, 1, 6) + " N");
        lines.push_back("体力   " + num(100.0 * m.stamina, 0, 5) + " %");
    }
    return join_lines(lines);
}

// ---------------------------------------------------------- walking labels

std::string walk_surface_text(const WalkModel& walk) {
    if (walk.on_structure) return "桟橋・発進台の上";
    if (walk.in_water > 0.1) return "水の中 (深さ " + num(walk.in_water, 1) + " m)";
    return "浜・草地";
}

std::string sim_status_text(bool walk_mode, std::string_view walk_view, const WalkModel& walk,
                            const FlightModel& model, const aircraft::AircraftSpec& airframe,
                            std::string_view aircraft_kind, std::string_view camera_mode) {
    // The items stand apart by marked gaps, which English keeps.
    const std::string gap = item_gap(4);
    const std::string deck = gap + "高台: " + num(model.cfg.deck_height_m(), 1) + " m";
    if (walk_mode) {
        const Eigen::Vector3d M = coordinate_system::analysis_to_modeling_point(Eigen::Vector3d(walk.x, walk.y, walk.z));
        const std::string ground = walk.on_structure ? "桟橋・発進台" : walk.in_water > 0.1 ? "水中" : "浜・草地";
        const KeyLabel* view = find_label(WALK_VIEW_LABELS, walk_view);
        return "水泳場散策" + gap + "視点: " + std::string(view ? view->label : walk_view) + gap + "位置: X " +
               num(M.x(), 1, 7) + " m  Y " + num(M.y(), 1, 7) + " m" + gap + "標高 Z " + num(M.z(), 2, 5) + " m" + gap +
               ground + deck;
    }
    std::string power;
    if (aircraft_kind == "prop")
        power = gap + "出力: " + num(model.power_w, 0) + " W" + gap + "体力: " + num(model.stamina * 100.0, 0) + " %";
    const std::string frame = model.engine_kind != FlightModel::ENGINE_POINT_MASS ? " / " + user_part(airframe.label) : "";
    const KeyLabel* camera = find_label(CAMERA_LABELS, camera_mode);
    return aircraft_label(aircraft_kind) + deck + gap + "計算: " + model.engine_label() + frame + gap + "風: " +
           num(model.wind_speed, 1) + " m/s (" + wind_label(model.wind_dir_deg) + ")" + gap +
           "L/D: " + format_finite_shown(model.spec.best_glide_ratio(), 1) + power + gap + "カメラ: " +
           std::string(camera ? camera->label : camera_mode);
}

std::string walk_info_text(double fps, std::string_view walk_view, const WalkModel& walk) {
    const KeyLabel* view = find_label(WALK_VIEW_LABELS, walk_view);
    // The items stand apart by marked gaps, which English keeps.
    return "fps " + num(fps, 1, 4) + item_gap(3) + "水泳場散策" + item_gap(3) + "視点: " +
           std::string(view ? view->label : walk_view) + "\n" + walk_surface_text(walk) + item_gap(4) + "標高 " +
           num(walk.y, 2, 5) + " m" + item_gap(4) + "速さ " + num(walk.speed, 1, 4) + " m/s";
}

// Rounded to the tenth it is shown to, so that 359.97° reads 0.0°, not 360.0°.
double walk_heading(double yaw) { return floor_mod(std::round(floor_mod(yaw, 360.0) * 10.0) / 10.0, 360.0); }

std::string_view walk_facing_label(double yaw) {
    const double sector = floor_mod(walk_heading(yaw) + 22.5, 360.0) / 45.0;
    return WALK_FACING_LABELS[static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor(sector)), 0, 7))];
}

std::string walk_position_text(const WalkModel& walk, const lake_scene::SceneConfig& cfg) {
    const Eigen::Vector3d M = coordinate_system::analysis_to_modeling_point(Eigen::Vector3d(walk.x, walk.y, walk.z));
    const double d = walk.z - lake_scene::shoreline_z(walk.x);
    std::vector<std::string> lines{
        "立ち位置 (景色デバッグ用)",
        "X " + num(M.x(), 2, 9) + " m   (右が +X)",
        "Y " + num(M.y(), 2, 9) + " m   (湖が -Y)",
        "Z " + num(M.z(), 2, 9) + " m   標高",
        "向き " + num(walk_heading(walk.yaw), 1, 5) + "°  " + std::string(walk_facing_label(walk.yaw)),
        "汀線から " + num(std::abs(d), 2, 7) + " m " + (d > 0.0 ? "陸側" : "沖側"),
        "発進台天板まで " + num(walk.z - cfg.deck_front_z(), 1, 7) + " m",
        "内部 lake_scene: (x, y, z) = (" + num(walk.x, 2) + ", " + num(walk.y, 2) + ", " + num(walk.z, 2) + ")",
        "[C] この座標をコピー",
    };
    return join_lines(lines);
}

std::string walk_position_copy_text(const WalkModel& walk) {
    const Eigen::Vector3d M = coordinate_system::analysis_to_modeling_point(Eigen::Vector3d(walk.x, walk.y, walk.z));
    return "modeling (X, Y, Z) = (" + num(M.x(), 2) + ", " + num(M.y(), 2) + ", " + num(M.z(), 2) +
           ")   yaw = " + num(walk_heading(walk.yaw), 1) + "deg   internal lake_scene (x, y, z) = (" +
           num(walk.x, 2) + ", " + num(walk.y, 2) + ", " + num(walk.z, 2) + ")";
}

// ----------------------------------------------------------------- key help

const KeyTable& help_keys(bool walk_mode, const FlightModel& m) {
    if (walk_mode) return WALK_KEYS();
    if (m.weight_shift_enabled && m.can_weight_shift()) return HANG_GLIDER_KEYS();
    if (m.engine_kind == FlightModel::ENGINE_ZIRI6DOF) return ZIRI6DOF_KEYS();
    if (m.engine_kind == FlightModel::ENGINE_6DOF || m.engine_kind == FlightModel::ENGINE_NONLINEAR_6DOF ||
        m.engine_kind == FlightModel::ENGINE_GAME6DOF)
        return SIXDOF_KEYS();
    if (m.engine_kind == FlightModel::ENGINE_ZEPHRIM) return ZEPHRIM_KEYS();
    return FLIGHT_KEYS();
}

std::string help_title(bool walk_mode) { return walk_mode ? "操作方法 (水泳場散策)" : "操作方法 (飛行)"; }

KeyRow split_key_row(std::string_view line) {
    const std::size_t gap = line.find("  ");
    if (gap == std::string_view::npos) return {line, {}};
    const std::size_t action = line.find_first_not_of(' ', gap);
    return {line.substr(0, gap), action == std::string_view::npos ? std::string_view{} : line.substr(action)};
}

std::string help_text(bool walk_mode, const FlightModel& m) {
    std::string text = help_title(walk_mode);
    for (std::string_view line : help_keys(walk_mode, m)) {
        text += '\n';
        text += line;
    }
    return text;
}

// --------------------------------------------------------- painted numbers

std::string altitude_tick_text(double top_m, int i) { return num(top_m * i / 5.0, 0, 4); }

// ----------------------------------------------------- settings and notices

std::string settings_info_text(double mass_kg, double wing_area_m2, double aspect_ratio, double cd0, double cl_trim,
                               double deck_height_m) {
    return settings_info_text(GliderSpec{}, mass_kg, wing_area_m2, aspect_ratio, cd0, cl_trim, deck_height_m);
}

std::string settings_info_text(const GliderSpec& flown, double mass_kg, double wing_area_m2, double aspect_ratio,
                               double cd0, double cl_trim, double deck_height_m) {
    GliderSpec spec = flown;
    spec.mass_kg = mass_kg;
    spec.wing_area_m2 = wing_area_m2;
    spec.aspect_ratio = aspect_ratio;
    spec.cd0 = cd0;
    spec.cl_trim = cl_trim;
    const double ld = spec.best_glide_ratio();
    return "翼幅 " + num(spec.span_m(), 1) + " m / 平均翼弦 " + num(spec.chord_m(), 2) + " m\u3000最良滑空比 L/D ≒ " +
           format_finite_shown(ld, 1) + "\u3000トリム速度 " + num(spec.trim_speed(), 1) + " m/s\n無風なら高さ " +
           num(deck_height_m, 1) + " m から理論上 約 " + format_finite_shown(ld * deck_height_m, 0) + " m 滑空";
}

std::string scene_rebuilt_text(const lake_scene::SceneConfig& cfg) {
    return "シーンを再生成しました (高台 " + num(cfg.deck_height_m(), 1) + " m / 離岸 " + num(cfg.offshore_m(), 0) +
           " m / 桟橋 " + num(cfg.pier_length_m(), 0) + " m)";
}

std::string settings_updated_text(double wind_speed, double deck_height_m) {
    return "設定を更新しました (風速 " + num(wind_speed, 1) + " m/s / 高台 " + num(deck_height_m, 1) + " m)";
}

std::string launch_speed_text(double speed) {
    return "初速を " + num(speed, 1) + " m/s に設定しました（次の発進から適用）";
}

std::string aircraft_loaded_text(std::string_view aircraft_kind, const GliderSpec& spec) {
    std::string text = aircraft_label(aircraft_kind) + " に切り替えました (翼幅 " + num(spec.span_m(), 1) +
                       " m / 最良滑空比 " + format_finite_shown(spec.best_glide_ratio(), 1);
    if (aircraft_kind == "prop") return text + " / ペダル出力 " + num(spec.pilot_power_w, 0) + " W)";
    return text + ")";
}

std::string layout_switched_text(std::string_view layout, const lake_scene::SceneConfig& cfg) {
    const std::string label = layout == "full" ? "実寸(全長180m)" : "既定";
    return "レイアウトを" + label + "に切り替えました (汀線から発進台前縁まで " + num(cfg.structure_length_m(), 0) +
           " m / 離岸 " + num(cfg.offshore_m(), 0) + " m / 桟橋 " + num(cfg.pier_length_m(), 0) + " m)";
}

std::string platform_style_caption(std::string_view style, const lake_scene::SceneConfig& cfg) {
    const double w = cfg.deck_width_m(), l = cfg.deck_length_m();
    if (style == "default") return "既定の高台 (石積み)";
    if (style == "merivon")
        return "第2形態: 大会規約のプラットホーム (" + num(w, 0) + "x" + num(l, 0) + " m・前縁 3.5°下がり)";
    if (style == "merivon2")
        return "第3形態: 規約図(更新版) 全長 " + num(l, 0) + " m x 幅 " + num(w, 1) + " m・板張り/クレーン付き";
    if (style == "merivon3")
        return "第4形態: 第3形態と同じ意匠で飛び込み台が青 全長 " + num(l, 0) + " m x 幅 " + num(w, 1) + " m";
    return std::string(style);
}

std::string platform_switched_text(std::string_view style, const lake_scene::SceneConfig& cfg) {
    return "発進台を" + platform_style_caption(style, cfg) + "に切り替えました";
}

std::string engine_activated_text(std::string_view engine, std::size_t case_count, std::string_view aircraft_kind) {
    if (engine == FlightModel::ENGINE_NONLINEAR_6DOF)
        return "計算エンジン: 非線形6DOF — XFOIL断面ポーラ・Dovuzeradodu循環反復 (" + std::to_string(case_count) +
               "区間)・4次Runge-Kutta";
    if (engine == FlightModel::ENGINE_6DOF) return "計算エンジン: 6DOF — 6自由度剛体・手動3舵・4次Runge-Kutta";
    if (engine == FlightModel::ENGINE_ZIRI6DOF) return "計算エンジン: 6DOFNLFS — ZIRI6空力・舵角速度・4次Runge-Kutta";
    if (engine == FlightModel::ENGINE_GAME6DOF)
        return std::string("計算エンジン: 6DOFGame — Physics for Game Developers 要素分割空力・クォータニオン・Euler積分・") +
               (aircraft_kind == "prop" ? "プロペラ推力有効" : "グライダー推力0 N");
    if (engine == FlightModel::ENGINE_ZEPHRIM) return "計算エンジン: 3DOF — Zephrim3DOF 手動尾翼 (4次Runge-Kutta)";
    return "計算エンジン: 3DOF質点 — 準定常空力・サブステップEuler積分";
}

std::string nonlinear_progress_text(int current, int total, std::string_view message) {
    const int percent = static_cast<int>(100.0 * current / std::max(total, 1));
    std::string digits = std::to_string(percent);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return "非線形6DOF XFOIL事前解析 " + digits + "% — " + std::string(message);
}

std::string weight_shift_text(bool on) {
    return on ? "重心移動: ON — 尾翼制御OFF / ↑前方・プルダウン / ↓後方・引き起こし"
              : "重心移動: OFF — 通常の各計算エンジン操作";
}

std::string tail_trim_text(const FlightModel::TailTrim& trim, double start_tail_deg) {
    if (trim.no_tail_to_balance)
        return "水平尾翼がありません: この計算エンジンは尾翼で縦の釣り合いをとるため、トリムがなく縦に安定しません";
    if (!trim.out_of_reach()) return "";
    const std::string start = "。尾翼角 " + num(start_tail_deg, 1) + "° で発進します";
    if (!trim.balance_deg) return "手動尾翼角ではトリムが見つかりません" + start;
    return "手動尾翼角 ±" + num(trim.limit_deg, 1) + "° の範囲ではトリムできません (釣り合う尾翼角 " +
           num(*trim.balance_deg, 1) + "°)" + start;
}

std::string launch_air_text(std::optional<double> forward_airspeed) {
    if (!FlightModel::launch_air_from_behind(forward_airspeed)) return "";
    return "追い風が強いため、発進時に空気が機体の後ろから当たります (機首方向の対気速度 " + num(*forward_airspeed, 2) +
           " m/s)。計算エンジンの空力の適用範囲外です";
}

std::string crosswind_heading_text(std::optional<double> turn_deg) {
    if (!turn_deg || !(std::abs(*turn_deg) >= CROSSWIND_TURN_REMARK_DEG) || std::abs(*turn_deg) >= 90.0) return "";
    return std::string(*turn_deg > 0.0 ? "横風のため、発進時に機首を対気速度の向きへ右に "
                                       : "横風のため、発進時に機首を対気速度の向きへ左に ") +
           num(std::abs(*turn_deg), 1) + "° 向けます。この計算エンジンは横方向の運動を持たず、その向きのまま飛行します";
}

std::string launch_remark(std::optional<double> forward_airspeed, std::optional<double> turn_deg) {
    std::string behind = launch_air_text(forward_airspeed);
    return behind.empty() ? crosswind_heading_text(turn_deg) : behind;
}

}  // namespace halvane::flight
