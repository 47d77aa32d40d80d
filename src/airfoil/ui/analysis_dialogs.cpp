#include "airfoil/ui/analysis_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <optional>

#include "airfoil/analysis_workers.h"
#include "airfoil_theory/moriguchi_analysis.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"

namespace halvane::airfoil_database_main {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QSpinBox* whole(int low, int high, int value, int step = 1) {
    auto* box = new_whole_number_box();
    box->setRange(low, high);
    if (step != 1) box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// A spin box for reals: range, then decimals, then value, optionally with
// digit-group separators.
QDoubleSpinBox* real_field(double value, double low, double high, int decimals, bool grouped = false) {
    auto* box = new_number_box();
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setGroupSeparatorShown(grouped);
    return box;
}

void put_angles(Json& out, const QDoubleSpinBox* a0, const QDoubleSpinBox* a1, const QDoubleSpinBox* da) {
    out["alpha_start"] = a0->value();
    out["alpha_end"] = a1->value();
    out["alpha_step"] = da->value();
}

QComboBox* resolution_box() {
    auto* box = new QComboBox;
    box->addItem(QStringLiteral("256（高速）"), 256);
    box->addItem(QStringLiteral("512（標準）"), 512);
    box->addItem(QStringLiteral("1024（高精度）"), 1024);
    box->setCurrentIndex(1);
    return box;
}

// The analysis goes on with the settings read from the boxes: a number typed
// and not entered, or one a box cannot read and would turn back into its old
// value, is not left behind.
bool numbers_refused(QWidget* form) {
    return tell_typed_numbers_refusal(form, Prompts::standard(), typed_numbers_refusal(form));
}

}  // namespace

// ------------------------------------------------------------ shared form

EngineDialog::EngineDialog(std::string key, const char* title_prefix, const std::string& airfoil_name,
                           QWidget* parent)
    : QDialog(parent), engine_key(std::move(key)) {
    // The airfoil's name is the user's: only the words around it follow the
    // language.
    LanguageManager::show_composed_title(this, QString::fromUtf8(title_prefix) + text(airfoil_name));
    form_ = new QFormLayout(this);
    // The notes' English takes more lines than their Japanese.
    keep_layout_room(this);
}

void EngineDialog::add_note(const QString& note) {
    auto* label = new QLabel(note, this);
    label->setWordWrap(true);
    form_->addRow(label);
}

void EngineDialog::add_rows(const Rows& rows) {
    for (const auto& [label, field] : rows) form_->addRow(QString::fromUtf8(label), field);
}

QCheckBox* EngineDialog::add_check(const char* label, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(label), this);
    box->setChecked(checked);
    form_->addRow(box);
    return box;
}

EngineDialog::Rows EngineDialog::angle_rows(double low, double high_start, double high_end, double step_high,
                                            bool grouped) {
    a0 = real_field(-4.0, low, high_start, 2, grouped);
    a1 = real_field(14.0, low, high_end, 2, grouped);
    da = real_field(1.0, 0.05, step_high, 2, grouped);
    return {{"開始迎角 [deg]", a0}, {"終了迎角 [deg]", a1}, {"迎角刻み [deg]", da}};
}

void EngineDialog::finish() {
    const bool ready = theory_engines::available(engine_key);
    if (!ready) {
        unavailable_note = new QLabel(QStringLiteral("この解析エンジンはまだ組み込まれていないため、解析できません（実装予定）。"), this);
        unavailable_note->setWordWrap(true);
        unavailable_note->setStyleSheet(QStringLiteral("color: #9a6400; font-weight: 700;"));
        form_->addRow(unavailable_note);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_button = buttons->button(QDialogButtonBox::Ok);
    ok_button->setEnabled(ready);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form_->addRow(buttons);
}

void EngineDialog::accept() {
    if (numbers_refused(this)) return;
    QDialog::accept();
}

void EngineDialog::prepare_for_batch() {
    if (cp == nullptr) return;
    cp->setChecked(false);
    cp->setEnabled(false);
}

// ------------------------------------------------------------ XFOIL

AnalysisDialog::AnalysisDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog(theory_engines::XFOIL_KEY, "XFOIL解析 — ", airfoil_name, parent) {
    reynolds = real_field(1000000.0, 1000.0, 1000000000.0, 0, true);
    mach = real_field(0.0, 0.0, 0.95, 3, true);
    ncrit = real_field(9.0, 0.01, 20.0, 2, true);
    xtr_top = real_field(1.0, 0.0, 1.0, 3, true);
    xtr_bot = real_field(1.0, 0.0, 1.0, 3, true);
    panels = whole(40, 300, 200);
    iterations = whole(20, 1000, 200);
    retries = whole(0, 10, 1);
    add_rows({{"Reynolds数", reynolds},
              {"Mach数", mach},
              {"Ncrit", ncrit},
              {"上面強制遷移 x/c", xtr_top},
              {"下面強制遷移 x/c", xtr_bot}});
    add_rows(angle_rows(-90.0, 90.0, 90.0, 20.0, true));
    add_rows({{"パネル数", panels}, {"最大反復回数", iterations}, {"再試行回数", retries}});
    cp = add_check("各収束点のCp分布を保存");
    bl = add_check("境界層データを保存");
    finish();
}

Json AnalysisDialog::settings() const {
    Json out = Json::object();
    out["reynolds"] = reynolds->value();
    out["mach"] = mach->value();
    out["ncrit"] = ncrit->value();
    out["xtr_top"] = xtr_top->value();
    out["xtr_bot"] = xtr_bot->value();
    put_angles(out, a0, a1, da);
    out["n_panel"] = panels->value();
    out["iter_limit"] = iterations->value();
    out["retries"] = retries->value();
    out["want_cp"] = cp->isChecked();
    out["want_bl"] = bl->isChecked();
    return out;
}

// ------------------------------------------------------------ Theodorsen

TheodorsenDialog::TheodorsenDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("theodorsen", "Theodorsen解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("NACA TR-452の非粘性・非圧縮理論です。\nReynolds数と粘性抗力は扱いません。"));
    resolution = resolution_box();
    axis = new QComboBox;
    axis->addItem(QStringLiteral("Report 452 推奨軸"), QStringLiteral("report"));
    axis->addItem(QStringLiteral("翼弦基準軸"), QStringLiteral("chord"));
    max_iter = whole(10, 300, 60);
    Rows rows = angle_rows();
    rows.insert(rows.end(), {{"写像格子", resolution}, {"軸の選択", axis}, {"最大写像反復回数", max_iter}});
    add_rows(rows);
    cp = add_check("各迎角のCp分布を保存");
    finish();
}

Json TheodorsenDialog::settings() const {
    Json out = Json::object();
    put_angles(out, a0, a1, da);
    out["resolution"] = resolution->currentData().toInt();
    out["axis"] = axis->currentData().toString().toStdString();
    out["max_iter"] = max_iter->value();
    out["tolerance"] = 1e-10;
    out["want_cp"] = cp->isChecked();
    return out;
}

// ------------------------------------------------------------ Eppler

EpplerDialog::EpplerDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("eppler", "Epplerコード解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("Eppler PROFIL 1.1のパネル法・境界層法を使用します。\n"
                            "MU=1/2は指定位置遷移、MU=3以上はEppler遷移判定です。"));
    reynolds = real_field(1000000.0, 1000.0, 1000000000.0, 0, true);
    mach = real_field(0.0, 0.0, 0.95, 3, true);
    mu = whole(1, 9, 4);
    xtr_top = real_field(1.0, 0.0, 1.0, 3, true);
    xtr_bot = real_field(1.0, 0.0, 1.0, 3, true);
    panels = whole(31, 220, 81);
    add_rows({{"Reynolds数", reynolds},
              {"Mach数", mach},
              {"遷移モード MU", mu},
              {"上面指定遷移 x/c", xtr_top},
              {"下面指定遷移 x/c", xtr_bot}});
    add_rows(angle_rows(-30.0, 30.0, 40.0, 10.0, true));
    add_rows({{"Epplerパネル点数", panels}});
    cp = add_check("各迎角のCp分布を保存");
    bl = add_check("Eppler境界層・粘性抗力を計算");
    finish();
}

Json EpplerDialog::settings() const {
    Json out = Json::object();
    out["reynolds"] = reynolds->value();
    out["mach"] = mach->value();
    out["mu"] = mu->value();
    out["xtr_top"] = xtr_top->value();
    out["xtr_bot"] = xtr_bot->value();
    put_angles(out, a0, a1, da);
    out["n_panel"] = panels->value();
    out["want_cp"] = cp->isChecked();
    out["want_bl"] = bl->isChecked();
    return out;
}

// ------------------------------------------------------------ Imai

ImaiDialog::ImaiDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("imai", "今井コード解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("今井『任意翼型の理論』(1942) の逐次等角写像法です。\n"
                            "非粘性・非圧縮理論のためReynolds数と粘性抗力は扱いません。"));
    resolution = resolution_box();
    harmonics = whole(4, 160, 40);
    max_iter = whole(10, 500, 120);
    relax = real_field(0.3, 0.05, 1.0, 2);
    Rows rows = angle_rows();
    rows.insert(rows.end(), {{"写像格子", resolution},
                             {"フーリエ調和次数", harmonics},
                             {"最大逐次反復回数", max_iter},
                             {"緩和係数", relax}});
    add_rows(rows);
    cp = add_check("各迎角のCp分布を保存");
    finish();
}

Json ImaiDialog::settings() const {
    Json out = Json::object();
    put_angles(out, a0, a1, da);
    out["resolution"] = resolution->currentData().toInt();
    out["n_harmonics"] = harmonics->value();
    out["max_iter"] = max_iter->value();
    out["relax"] = relax->value();
    out["tolerance"] = 1e-10;
    out["want_cp"] = cp->isChecked();
    return out;
}

// ------------------------------------------------------------ Moriguchi

MoriguchiDialog::MoriguchiDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("moriguchi", "森口コード解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("森口繁一『二次元ポテンシャル論に關する事』(1938) の\n"
                            "共役Fourier積分・逐次写像による非粘性翼型解析です。"));
    half_points = whole(10, 720, 90);
    iterations = whole(1, moriguchi_analysis::MAX_PASSES, moriguchi_analysis::DEFAULT_PASSES);
    relax = real_field(1.0, 0.05, 1.0, 2);
    Rows rows = angle_rows();
    rows.insert(rows.end(), {{"半周分割数 m", half_points}, {"逐次写像の反復上限", iterations}, {"緩和係数", relax}});
    add_rows(rows);
    quadrature = add_check("原論文 p.228 の λn 数値積分公式を使用");
    cp = add_check("各迎角のCp分布を保存");
    finish();
}

Json MoriguchiDialog::settings() const {
    Json out = Json::object();
    put_angles(out, a0, a1, da);
    out["half_points"] = half_points->value();
    out["iterations"] = iterations->value();
    out["relax"] = relax->value();
    out["use_quadrature"] = quadrature->isChecked();
    out["want_cp"] = cp->isChecked();
    return out;
}

// ------------------------------------------------------------ Moriya

MoriyaDialog::MoriyaDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("moriya", "守屋コード解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("守屋富次郎の任意翼型理論による非粘性解析です。\n"
                            "1937年の渦面積分方程式、1938年のFourier級数（第一次近似）、\n"
                            "1941年の逐次写像（正解）から選べます。圧力分布は1942年の補遺に\n"
                            "従い、第一次近似では式(16)を用います。"));
    method = new QComboBox;
    for (const auto& [key, caption] : theory_engines::MORIYA_METHODS) {
        method->addItem(QString::fromUtf8(caption), QString::fromUtf8(key));
    }
    method->setCurrentIndex(0);
    connect(method, &QComboBox::currentIndexChanged, this, [this] { _refresh(); });
    form_->addRow(QStringLiteral("計算法"), method);
    n_modes = whole(4, 200, 15);
    n_theta = whole(64, 8192, 720, 64);
    iterations = whole(1, 2000, 300);
    relax = real_field(0.7, 0.05, 1.0, 2);
    contour = whole(20, 2000, 300);
    chord = new QComboBox;
    chord->addItem(QStringLiteral("x最小・最大（DATの弦線）"), QStringLiteral("x"));
    chord->addItem(QStringLiteral("最遠2点（原論文の定義）"), QStringLiteral("farthest"));
    Rows rows = angle_rows();
    rows.insert(rows.end(), {{"Fourier打切り次数 n", n_modes},
                             {"円周分割 n_θ", n_theta},
                             {"逐次写像の反復上限", iterations},
                             {"緩和係数", relax},
                             {"輪廓離散点数（1937法）", contour},
                             {"弦の取り方", chord}});
    add_rows(rows);
    cp = add_check("各迎角のCp分布を保存");
    hint = new QLabel(this);
    hint->setWordWrap(true);
    form_->addRow(hint);
    finish();
    _refresh();
}

void MoriyaDialog::_refresh() {
    const QString key = method->currentData().toString();
    const bool integral = key == QStringLiteral("prager1937");
    n_modes->setEnabled(!integral);
    n_theta->setEnabled(!integral);
    iterations->setEnabled(key == QStringLiteral("mapping1941"));
    relax->setEnabled(key == QStringLiteral("mapping1941"));
    contour->setEnabled(integral);
    hint->setText(integral ? QStringLiteral("輪廓上に渦を配列した積分方程式を直接解きます。形状を選ばず安定です。"
                                            "後縁は両端の点の中点に置き、その両側の速さが等しい Kutta 条件で循環を決めます。"
                                            "尖った後縁では上下面が点の間隔より近づくため、揚力が小さめに出ます。")
                           : QStringLiteral("前縁が丸い翼型では中心線に√x項が入り Σn·aₙ が緩やかに発散するため、"
                                            "原論文と同じく n=7〜20 程度で打ち切ります（既定15）。"));
}

Json MoriyaDialog::settings() const {
    Json out = Json::object();
    out["method"] = method->currentData().toString().toStdString();
    put_angles(out, a0, a1, da);
    out["n_modes"] = n_modes->value();
    out["n_theta"] = n_theta->value();
    out["max_iter"] = iterations->value();
    out["relax"] = relax->value();
    out["contour_points"] = contour->value();
    out["chord_mode"] = chord->currentData().toString().toStdString();
    out["want_cp"] = cp->isChecked();
    return out;
}

// ------------------------------------------------------------ Mizuno

MizunoDialog::MizunoDialog(const std::string& airfoil_name, QWidget* parent)
    : EngineDialog("mizuno_bem", "水野BEM解析 — ", airfoil_name, parent) {
    add_note(QStringLiteral("線形分布渦による非粘性境界要素法です。\n原コードの制約により輪郭を最大49要素へ再標本化します。"));
    elements = whole(4, 49, 40);
    Rows rows = angle_rows();
    rows.emplace_back("境界要素数", elements);
    add_rows(rows);
    finish();
}

Json MizunoDialog::settings() const {
    Json out = Json::object();
    put_angles(out, a0, a1, da);
    out["n_elements"] = elements->value();
    return out;
}

EngineDialog* make_engine_dialog(const std::string& key, const std::string& airfoil_name, QWidget* parent) {
    if (key == theory_engines::XFOIL_KEY) return new AnalysisDialog(airfoil_name, parent);
    if (key == "theodorsen") return new TheodorsenDialog(airfoil_name, parent);
    if (key == "eppler") return new EpplerDialog(airfoil_name, parent);
    if (key == "imai") return new ImaiDialog(airfoil_name, parent);
    if (key == "moriguchi") return new MoriguchiDialog(airfoil_name, parent);
    if (key == "moriya") return new MoriyaDialog(airfoil_name, parent);
    if (key == "mizuno_bem") return new MizunoDialog(airfoil_name, parent);
    return nullptr;
}

// ------------------------------------------------------------ batch

BatchDialog::BatchDialog(int airfoil_count, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("全翼型 XFOIL自動解析"));
    auto* form = new QFormLayout(this);
    keep_layout_room(this);
    auto* target = new QLabel(text(halvane::tr("対象: データベース内の全 " + group_thousands(airfoil_count) + " 翼型") +
                                   "\n" + halvane::tr("完了済みの同一条件は自動的にスキップされます。")),
                              this);
    target->setWordWrap(true);
    form->addRow(target);
    re_values = new QLineEdit(QString::fromUtf8(DEFAULT_RE), this);
    // As wide as the default list, so that every number of it shows.
    const QFontMetrics metrics = re_values->fontMetrics();
    re_values->setMinimumWidth(metrics.horizontalAdvance(re_values->text()) + 2 * metrics.averageCharWidth());
    mach = real_field(0.0, 0.0, 0.95, 3);
    ncrit = real_field(9.0, 0.01, 20.0, 2);
    a0 = real_field(-4.0, -30.0, 30.0, 1);
    a1 = real_field(14.0, -30.0, 40.0, 1);
    da = real_field(2.0, 0.1, 10.0, 1);
    panels = whole(40, 300, 160);
    iterations = whole(20, 1000, 150);
    form->addRow(QStringLiteral("Reynolds数（カンマ区切り）"), re_values);
    form->addRow(QStringLiteral("Mach数"), mach);
    form->addRow(QStringLiteral("Ncrit"), ncrit);
    form->addRow(QStringLiteral("開始迎角 [deg]"), a0);
    form->addRow(QStringLiteral("終了迎角 [deg]"), a1);
    form->addRow(QStringLiteral("迎角刻み [deg]"), da);
    form->addRow(QStringLiteral("パネル数"), panels);
    form->addRow(QStringLiteral("最大反復回数"), iterations);
    summary = new QLabel(this);
    summary->setWordWrap(true);
    form->addRow(summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(re_values, &QLineEdit::textChanged, this, [this, airfoil_count] { _update_summary(airfoil_count); });
    _update_summary(airfoil_count);
    connect(buttons, &QDialogButtonBox::accepted, this, &BatchDialog::_accept_checked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::vector<double> BatchDialog::reynolds_values() const {
    return parse_reynolds_values(re_values->text().toStdString());
}

void BatchDialog::_update_summary(int n) {
    try {
        const auto values = reynolds_values();
        summary->setText(text(halvane::tr("解析ケース数: 最大 ") +
                              group_thousands(static_cast<long long>(n) * static_cast<long long>(values.size())) +
                              halvane::tr(" ケース")));
    } catch (const InvalidValue&) {
        summary->setText(QStringLiteral("Reynolds数の入力を確認してください"));
    }
}

void BatchDialog::_accept_checked() {
    if (numbers_refused(this)) return;
    try {
        reynolds_values();
    } catch (const InvalidValue& e) {
        QMessageBox::warning(this, QStringLiteral("入力エラー"), text(halvane::tr(e.what())));
        return;
    }
    accept();
}

Json BatchDialog::settings() const {
    Json out = Json::object();
    out["reynolds_values"] = reynolds_values();
    out["mach"] = mach->value();
    out["ncrit"] = ncrit->value();
    out["xtr_top"] = 1.0;
    out["xtr_bot"] = 1.0;
    put_angles(out, a0, a1, da);
    out["n_panel"] = panels->value();
    out["iter_limit"] = iterations->value();
    out["retries"] = 1;
    out["want_cp"] = false;
    out["want_bl"] = false;
    return out;
}

}  // namespace halvane::airfoil_database_main
