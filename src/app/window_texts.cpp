#include "app/window_texts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/halvane_main.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane {

namespace {

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

// The lines joined, each closed by a marked gap of no blanks: each line an
// item, laid out in English as in Japanese.
std::string lines_as_items(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += item_gap(0) + "\n";
        out += lines[i];
    }
    return out;
}

}  // namespace

// ------------------------------------------------ propeller viewer window

std::string stats_summary_text(const geometry::PropellerSpec& spec, bool wireframe, bool spin_enabled, double rpm,
                               std::string_view airfoil_label) {
    const std::string mode = wireframe ? "ワイヤーサーフェス" : "ソリッド";
    const std::string spin = spin_enabled ? format_fixed(rpm, 0) + " rpm" : "停止";
    const std::string gap = item_gap(4);
    return "直径: " + format_fixed(spec.diameter_mm, 1) + " mm" + gap + "ピッチ: " + format_fixed(spec.pitch_mm, 1) +
           " mm" + gap + "P/D: " + format_fixed(spec.pitch_diameter_ratio(), 2) + gap + "ブレード: " +
           std::to_string(spec.n_blades) + "枚" + gap + "翼型: " + std::string(airfoil_label) + gap + "回転: " + spin +
           gap + "表示モード: " + mode;
}

std::string spec_info_text(const geometry::PropellerSpec& spec, double rpm) {
    const double d = spec.diameter_mm;
    const double p = spec.pitch_mm;
    const double tip = d / 2.0;
    const double root = 0.8 * spec.hub_radius_mm;
    const std::string gap = item_gap(3);
    std::vector<std::string> lines = {
        "表記: " + spec.label() + item_gap(2) + "(= " + format_fixed(d / geometry::INCH_MM, 1) + " x " +
            format_fixed(p / geometry::INCH_MM, 1) + " inch)",
        "直径: " + format_fixed(d, 1) + " mm" + gap + "半径: " + format_fixed(tip, 1) + " mm",
        "ピッチ: " + format_fixed(p, 1) + " mm" + gap + "P/D: " + format_fixed(spec.pitch_diameter_ratio(), 3),
        "ブレード枚数: " + std::to_string(spec.n_blades) + " 枚" + gap + "ハブ半径: " +
            format_fixed(spec.hub_radius_mm, 1) + " mm",
        "回転数: " + format_fixed(rpm, 0) + " rpm" + gap + "翼端周速: " +
            format_fixed(geometry::tip_speed_mps(spec, rpm), 1) + " m/s",
        "",
        "半径方向の分布 (r / コード長 / 幾何ピッチ角):",
    };
    for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double r = root + (tip - root) * f;
        const double chord = geometry::chord_distribution(f, spec.root_chord_mm, spec.max_chord_mm, spec.tip_chord_mm);
        const double beta =
            geometry::pitch_angle(r * geometry::MM, p * geometry::MM, spec.pitch_offset_deg) * 180.0 / std::numbers::pi;
        const std::string share = tip != 0.0 ? cformat("%4.0f", r / tip * 100.0) : std::string("   -");
        // The row is an item of its own after the indentation's gap, and each
        // label closes an item before its figure's padding, so that English
        // keeps the figures right-aligned as Japanese does.
        lines.push_back(item_gap(2) + cformat("r = %6.1f mm (", r) + share + "%R)" + gap + "コード " + item_gap(0) +
                        cformat("%5.1f mm", chord) + gap + "ピッチ角 " + item_gap(0) + cformat("%5.1f°", beta));
    }
    return join_lines(lines);
}

std::string snap_view_message(std::string_view axis, double sign) {
    std::string letter(axis);
    for (char& c : letter) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return std::string("標準ビュー(") + (sign > 0 ? "+" : "-") + letter + ")に切り替えました";
}

std::string viewer_about_text() {
    return join_lines({
        "Dovovuviz 3A Zorazo",
        "",
        "模型飛行機用プロペラ(既定 10x5)の3Dモデルを、",
        "Qt 6 の OpenGL ウィジェット(QOpenGLWidget)上に OpenGL 2.1 で描画するビューアです。",
        "ブレードのねじりは beta(r) = arctan(pitch / (2*pi*r)) の",
        "幾何ピッチ分布から生成しています。",
    });
}

std::string viewer_description_text() {
    return join_lines({
        "プロペラ 3Dビューア (" + std::string(VIEWER_LIBRARIES) + ")",
        std::string(64, '='),
        "",
        "模型飛行機用プロペラ(既定: 10x5 2枚ブレード)の3Dモデルを、",
        "OpenGLの固定機能パイプライン(glBegin/glEnd)で描画するビューア。",
        "ブレードのねじりは beta(r) = arctan(pitch / (2*pi*r)) の",
        "幾何ピッチ分布から生成している。",
        "",
        "操作方法:",
        "  - 左ドラッグ   : 回転 (トラックボール風、クォータニオンで実装 / trackball)",
        "  - 左クリック(ブレード上) : プロペラ編集メニュー(諸元/ブレード枚数/回転設定)",
        "  - 左クリック(右上の軸コンパス) : クリックした軸方向の標準ビューにスナップ",
        "  - 右ドラッグ   : パン (画面平行移動)",
        "  - ホイール     : ズーム (視点距離を変更)",
        "  - R キー       : 視点をリセット",
        "  - W キー / ツールバー / 表示メニュー : ソリッド表示⇔ワイヤーサーフェス表示の切り替え",
        "  - スペースキー : プロペラの回転アニメーション 開始/停止",
        "  - ESC / Qキー  : 終了",
        "",
        "必要ライブラリ:",
        "  Qt 6 (Widgets, OpenGL Widgets), OpenGL 2.1 + GLU, Eigen 3",
        "",
        "実行方法:",
        "  ./run.sh",
        "",
    });
}

// ------------------------------------------------------ application window

std::string controls_help_text() {
    // Every line is an item of its own (a marked gap closes it), which English
    // translates as a whole line: its indentation and the columns of its keys
    // and commands kept.
    return lines_as_items({
        "【モード切り替え】",
        "  Ctrl+1 : airfoil解析(2D翼型データベース / XFOIL・理論解析)",
        "  Ctrl+2 : プロペラ モデリング",
        "  Ctrl+3 : グライダー モデリング",
        "  Ctrl+4 : 人力飛行機 モデリング(プロペラを機首に搭載)",
        "  Ctrl+5 : グライダー シミュレータ(湖畔水泳場)",
        "  Ctrl+6 : 人力プロペラ シミュレータ(湖畔水泳場)",
        "  Ctrl+7 : 水泳場 散策",
        "",
        "【２D翼型データベース+（Brisane）】",
        "  左の検索・絞り込みで翼型を選ぶと、形状・座標・幾何特性が出ます。",
        "  右上の解析エンジン(XFOIL 6.99 / Theodorsen / 水野BEM)を選び、",
        "  「単一翼型を解析」か「全翼型バッチ」で計算します。",
        "  結果は解析履歴に残り、CL-α / CL-CD / CM-α / (CL/CD)-α で見られます。",
        "  ページ内のメニューから DAT/CSV 書き出し・DAT の取り込みもできます。",
        "",
        "【水泳場散策】",
        "  W/A/S/D    : 移動(Shift で走る)",
        "  1 / 2 / 3  : 一人称 / 三人称 / トップダウン視点",
        "  左ドラッグ : 視点を向ける   R: 出発地点へ戻る",
        "  C          : 立ち位置の座標をコピー   H: 表示を消す",
        "  桟橋を渡って発進台の天板まで登れます。水は腰の深さまで入れます。",
        "",
        "【プロペラモデリング】",
        "  左ドラッグ: 回転 / 右ドラッグ: パン / ホイール: ズーム",
        "  ブレードを左クリック: 諸元編集メニュー",
        "  W: ソリッド⇔ワイヤーサーフェス   Space: 回転アニメーション",
        "",
        "【フライトシミュレータ】",
        "  Space      : 発進 / 着水後は再セット",
        "  ↑↓ (W/S)  : 昇降舵(揚力係数の増減)",
        "  ←→ (A/D)  : バンク(旋回)",
        "  1/2/3/4/5  : カメラ(パイロット / 発進台 / 追尾 / 側面 / 自由)",
        "  Ctrl+L     : モデリングの機体を読み込む",
        "  左ドラッグ : 視点の回り込み  右ドラッグ: 注視点移動  ホイール: ズーム",
        "  R          : カメラをリセット   Backspace: 発進位置へ戻す",
        "  H          : HUD の表示切り替え",
        "  Z / X      : ペダル出力を下げる/上げる(人力プロペラ機のみ)",
        "",
        "競技: 湖岸の高さ 10 m の高台(スロープ付き)から発進し、",
        "      着水までの水平距離を競う。50 m ごとの距離ブイが目安。",
    });
}

std::string about_text(const std::optional<FlightAboutFacts>& facts, std::string_view parallel_info,
                       std::string_view autocalc_parallel_info, const AboutFeatures& features) {
    auto feature = [](std::string line, bool present) {
        if (!present) line += " (" + std::string(NOT_AVAILABLE_YET) + ")";
        return line;
    };
    const bool catalogue = features.airfoil_catalogue;
    const bool simulator = features.simulator;
    std::string settings_line;
    std::string airframe_line;
    if (facts) {
        settings_line = "現在の設定 — 発進台の高さ " + format_fixed(facts->deck_height_m, 1) + " m / 離岸 " +
                        format_fixed(facts->offshore_m, 0) + " m / 桟橋 " + format_fixed(facts->pier_length_m, 0) +
                        " m";
        airframe_line = "機体 — " + facts->airframe_label + " 翼幅 " + format_fixed(facts->span_m, 1) +
                        " m / 最良滑空比 " + format_finite_shown(facts->best_glide_ratio, 1);
    } else {
        settings_line = "現在の設定 — " + std::string(NOT_AVAILABLE_YET);
        airframe_line = "機体 — " + std::string(NOT_AVAILABLE_YET);
    }
    return join_lines({
        std::string(APP_NAME),
        "湖畔水泳場 滑空・人力機 距離競技シミュレータ",
        "",
        "【２D翼型データベース+（Brisane）】",
        feature("・2D翼型データベース(UIUC/Selig 1,665 翼型の SQLite カタログ)", catalogue),
        feature("・XFOIL 6.99 の迎角掃引(ポーラー・Cp分布・境界層・全翼型バッチ)", catalogue),
        feature("・Theodorsen(NACA TR-452) / 水野BEM の非粘性理論解析", catalogue),
        feature("・選んだ翼型は、プロペラ・主翼・尾翼の断面として使えます", catalogue),
        "・" + std::string(parallel_info),
        "",
        "【モデリング】",
        "・プロペラ 3D モデリング(幾何ピッチ分布からブレードを生成)",
        "・グライダー モデリング",
        "・人力飛行機 モデリング(機首にプロペラを搭載)",
        "",
        "【シミュレータ】",
        feature("・グライダー 滑空距離競技", simulator),
        feature("・人力プロペラ機 飛行距離競技(ペダル出力・疲労つき)", simulator),
        feature("・水泳場 散策(一人称 / 三人称 / トップダウン)", simulator),
        "",
        feature("モデリングした機体・プロペラは、そのままシミュレータで飛ばせます。", simulator),
        "",
        "【自動計算】",
        feature("・滑空機シム＋最大飛距離 翼型計算(多段平面形 + XFOIL断面ポーラの非線形3DOF)",
                features.nonlinear_glide),
        feature("・翼型自動選定＋最大飛距離 探索(GA・並列評価)", features.airfoil_search),
        feature("・揚力線理論群 全計算＋比較(12手法の翼幅荷重を重ね描き)", features.lifting_line_sweep),
        "・" + std::string(autocalc_parallel_info),
        "",
        settings_line,
        airframe_line,
    });
}

std::string autocalc_parallel_info_text(int default_workers, int logical_processors) {
    return "GA探索の並列プロセス数の既定 " + std::to_string(default_workers) + " / " +
           std::to_string(logical_processors) + " スレッド(探索ウィンドウで変更できます)";
}

// -------------------------------------------------------------- exports

std::string screenshot_proposed_name(AppMode mode) {
    return mode_in(mode, SCENE_MODES) ? "halvane_sim.png" : "propeller_view.png";
}

std::optional<std::string> export_file_stem(AppMode mode) {
    if (mode == AppMode::GliderModel) return std::string("glider");
    if (mode == AppMode::HpaModel) return std::string("human_powered_aircraft");
    return std::nullopt;
}

std::string panel_csv_saved_message(long long panels, std::string_view path) {
    return "四角形パネル " + group_thousands(panels) + " 面のXYZ座標を保存しました: " + std::string(path);
}

std::string stl_saved_message(long long panels, long long triangles, long long vertices, std::string_view path) {
    return "STLを保存しました: " + group_thousands(panels) + " パネル → " + group_thousands(triangles) +
           " 三角形 / " + group_thousands(vertices) + " 頂点 / 単位 mm: " + std::string(path);
}

// ------------------------------------------------------- background jobs

std::string batch_progress_label(std::string_view title, std::string_view solver, long long done, long long total) {
    // Composed in the language on screen: the title is one translated
    // text, the solver a name.
    return tr(title) + " — " + std::string(solver) + "  " + group_thousands(done) + " / " + group_thousands(total) +
           (is_english() ? " cases (" : " ケース (") + progress_percent_text(done, total) + " %)";
}

std::string batch_finished_message(bool stopped, long long done, long long total) {
    const std::string count = group_thousands(done) + "/" + group_thousands(total);
    if (is_english()) return std::string(stopped ? "All-airfoil batch stopped" : "All-airfoil batch finished") + " (" + count + " cases)";
    return std::string("翼型全解析バッチを") + (stopped ? "停止しました" : "完了しました") + " (" + count + " ケース)";
}

std::string search_finished_message(const std::optional<double>& best_distance_m,
                                    const std::optional<std::string>& failure) {
    if (failure) return "翼型自動選定＋GA探索に失敗しました: " + *failure;
    if (best_distance_m) return "翼型自動選定＋GA探索が完了しました(最良 " + format_fixed(*best_distance_m, 2) + " m)";
    return "翼型自動選定＋GA探索を終了しました";
}

}  // namespace halvane
