#include "common/stored_defaults.h"

#include <algorithm>

namespace halvane {

namespace {

// Each module's tests check that what it stores is listed here.
constexpr std::string_view TEXTS[] = {
    // Aircraft stores, glider files.
    "標準グライダー (既定)",
    "起動時の既定諸元。翼幅 13.4 m の 2 段上反角機。",
    "高アスペクト比機 16 m",
    "滑空比重視。細長い主翼で沈下率を下げる。",
    "小型軽量機 10 m",
    "取り回し重視の小型機。低速で扱いやすい。",
    "ハンググライダー (既定)",
    "デルタ翼・キール・Aフレーム・張線・吊下げパイロットを持つ既定モデル。平面図では左翼側で翼型、右翼側で各翼弦長を"
    "編集可能。正面図・側面図は今後実装予定。",
    "翠湖型グライダー (既定)",
    "滑空機部門の図面から起こした既定機体。コックピットのポッドは主翼のすぐ後ろですぼまり、そこから尾翼まで丸パイプの"
    "テールブームでつながる構造。水平尾翼は取付角 -6〜+2 deg のピン接合、垂直尾翼の上端コード 400 mm。(この機体は削除"
    "できません)",
    // Aircraft stores, human-powered aircraft files.
    "標準人力プロペラ機 (既定)",
    "起動時の既定諸元。翼幅 28.3 m。",
    "大翼幅機 34 m",
    "人力飛行機の大型機。低速・高効率。",
    "練習機 22 m",
    "テストフライト用の小さめの機体。",
    // Propeller stores.
    "標準 10x5 (2枚・既定)",
    "起動時の既定諸元。直径 10 インチ / ピッチ 5 インチ。",
    "スポーツ 11x7 (2枚)",
    "ピッチ高め。速度重視。",
    "低ピッチ 13x4 (2枚)",
    "大直径・低ピッチ。ゆっくり大きく空気をつかむ。",
    "3枚ペラ 9x6",
    "静かで振動が少ない 3 枚ブレード。",
    "シミター (2枚・スキュー大)",
    "翼端を後方へ反らせたシミター形状。",
    "人力機用 φ3.0 m 相当 (2枚)",
    "人力プロペラ機の機首に載せる大きなプロペラ。",
    // Default labels of airframes and their kinds.
    "グライダー",
    "人力プロペラ機",
    "ハンググライダー",
    "翠湖型グライダー",
    // Stand-in names.
    "無題",
    "翼型",
    "内蔵翼型",
    "(モデリング中の機体)",  // the pilot optimisation's run of the modelled airframe
};

}  // namespace

std::span<const std::string_view> stored_default_texts() { return TEXTS; }

bool is_stored_default_text(std::string_view text) {
    return std::find(std::begin(TEXTS), std::end(TEXTS), text) != std::end(TEXTS);
}

}  // namespace halvane
