#include "airfoil/ui/airfoil_repair_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <array>
#include <exception>

#include "airfoil/database.h"
#include "airfoil/ui/before_after_plot.h"
#include "common/atomic_file.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

std::string percent(const std::optional<double>& v) { return v ? cformat("%.3f%%", *v * 100.0) : "—"; }
std::string station(const std::optional<double>& v) { return v ? cformat("%.3f", *v) : "—"; }

}  // namespace

AirfoilRepairDialog::AirfoilRepairDialog(const std::filesystem::path& db_path_, std::optional<int64_t> airfoil_id_,
                                         const std::string& name, const Eigen::MatrixX2d& coordinates,
                                         QWidget* parent)
    : QDialog(parent),
      db_path(db_path_),
      airfoil_id(airfoil_id_),
      airfoil_name(name),
      before(coordinates),
      after(coordinates) {
    prompts = &Prompts::standard();
    LanguageManager::show_composed_title(
        this, QStringLiteral("翼型座標の自動修正 — ") + LanguageManager::user_part(text(name)));
    resize(940, 640);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("XFOIL の NORM（翼弦長を 1 に）・DERO（迎え角を 0 に）・PANE（曲率の大きい所へ節点を寄せる）"
                       "と同じ手当てを掛けます。"),
        this));

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    plot = new BeforeAfterPlot(this);
    left->addWidget(plot, 1);
    summary = new QTextEdit(this);
    summary->setReadOnly(true);
    summary->setMinimumHeight(200);
    left->addWidget(summary);
    body->addLayout(left, 3);
    body->addWidget(_controls(), 2);
    layout->addLayout(body, 1);

    auto_check = new QCheckBox(QStringLiteral("翼型を読み込むときに、この修正を自動で掛ける"), this);
    auto_check->setToolTip(
        QStringLiteral("DAT フォルダの取り込みで、座標を直してから登録します。元のファイルの中身は raw_text に残ります"));
    auto_check->setChecked(database::auto_repair_enabled(db_path));
    connect(auto_check, &QCheckBox::toggled, this, &AirfoilRepairDialog::_toggle_auto);
    layout->addWidget(auto_check);

    auto* buttons = new QDialogButtonBox(this);
    apply_button = buttons->addButton(QStringLiteral("データベースの座標を直す"), QDialogButtonBox::ActionRole);
    apply_button->setToolTip(QStringLiteral("この翼型の座標を、直した物へ置き換えます（解析にもこれが使われます）"));
    connect(apply_button, &QPushButton::clicked, this, &AirfoilRepairDialog::_apply_to_database);
    save_button = buttons->addButton(QStringLiteral("DATで保存…"), QDialogButtonBox::ActionRole);
    connect(save_button, &QPushButton::clicked, this, &AirfoilRepairDialog::_save_dat);
    buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    // The repair follows every field as it changes: Enter in a field only
    // takes its value, and presses no button (the reset among them).
    for (QPushButton* b : findChildren<QPushButton*>()) take_own_enter_only(b);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (!airfoil_id) apply_button->setEnabled(false);
    _recompute();
}

// ------------------------------------------------------------------ controls

QGroupBox* AirfoilRepairDialog::_controls() {
    auto* group = new QGroupBox(QStringLiteral("直し方"), this);
    auto* form = new QFormLayout(group);
    const auto check = [this, form](const QString& label, bool on) {
        auto* box = new QCheckBox(label, this);
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this] { _recompute(); });
        form->addRow(box);
        return box;
    };
    norm_check = check(QStringLiteral("翼弦長を 1 にする（NORM）"), true);
    dero_check = check(QStringLiteral("座標の迎え角を 0 に戻す（DERO）"), true);
    pane_check = check(QStringLiteral("節点を配り直す（PANE）"), true);
    force_check = check(QStringLiteral("ずれが小さくても必ず掛ける"), false);
    force_check->setToolTip(
        text("翼弦長のずれが " + cformat("%.1f", airfoil_repair::NORMALIZE_TOLERANCE * 100.0) + "% 未満で、迎え角も " +
             cformat("%.1f", airfoil_repair::DEROTATE_MIN_DEG) +
             "° 未満のときは、前縁の採り方の誤差のほうが大きいので動かしません。それでも掛けたいときに入れてください"));

    n_panel = new_whole_number_box(this);
    n_panel->setRange(20, 600);
    n_panel->setSingleStep(1);
    n_panel->setValue(airfoil_repair::DEFAULT_PANEL_COUNT);
    n_panel->setToolTip(QStringLiteral("配り直したあとの節点の数（XFOIL の N）"));
    connect(n_panel, &QSpinBox::valueChanged, this, [this] { _recompute(); });
    form->addRow(QStringLiteral("節点の数"), n_panel);

    cvpar = _spin(airfoil_repair::DEFAULT_CVPAR, 0.0, 10.0, 0.1,
                  QStringLiteral("曲率の大きい所へどれだけ寄せるか（XFOIL の P）"));
    form->addRow(QStringLiteral("曲率の効き"), cvpar);
    cterat = _spin(airfoil_repair::DEFAULT_CTERAT, 0.01, 2.0, 0.05,
                   QStringLiteral("後縁の節点密度を、前縁の何倍にするか（XFOIL の T）"));
    form->addRow(QStringLiteral("後縁/前縁の密度比"), cterat);
    ctrrat = _spin(airfoil_repair::DEFAULT_CTRRAT, 0.01, 2.0, 0.05,
                   QStringLiteral("細分区間の節点密度を、前縁の何倍にするか（XFOIL の R）"));
    form->addRow(QStringLiteral("細分区間/前縁の密度比"), ctrrat);
    const QString upper_tip = QStringLiteral("上面の細分区間 x/c（XFOIL の XT）");
    xt1 = _spin(1.0, 0.0, 1.0, 0.05, upper_tip);
    xt2 = _spin(1.0, 0.0, 1.0, 0.05, upper_tip);
    form->addRow(QStringLiteral("上面の細分区間"), _pair(xt1, xt2));
    const QString lower_tip = QStringLiteral("下面の細分区間 x/c（XFOIL の XB）");
    xb1 = _spin(1.0, 0.0, 1.0, 0.05, lower_tip);
    xb2 = _spin(1.0, 0.0, 1.0, 0.05, lower_tip);
    form->addRow(QStringLiteral("下面の細分区間"), _pair(xb1, xb2));

    auto* reset = new QPushButton(QStringLiteral("XFOIL の既定値に戻す"), this);
    connect(reset, &QPushButton::clicked, this, &AirfoilRepairDialog::_reset);
    form->addRow(reset);
    return group;
}

QDoubleSpinBox* AirfoilRepairDialog::_spin(double value, double low, double high, double step, const QString& tip) {
    auto* spin = new_number_box(this);
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setDecimals(3);
    spin->setValue(value);
    spin->setToolTip(tip);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { _recompute(); });
    return spin;
}

QWidget* AirfoilRepairDialog::_pair(QWidget* first, QWidget* second) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(first);
    row->addWidget(second);
    return box;
}

void AirfoilRepairDialog::_reset() {
    n_panel->setValue(airfoil_repair::DEFAULT_PANEL_COUNT);
    cvpar->setValue(airfoil_repair::DEFAULT_CVPAR);
    cterat->setValue(airfoil_repair::DEFAULT_CTERAT);
    ctrrat->setValue(airfoil_repair::DEFAULT_CTRRAT);
    for (QDoubleSpinBox* end : {xt1, xt2, xb1, xb2}) end->setValue(1.0);
    force_check->setChecked(false);
}

RepairOptions AirfoilRepairDialog::options() const {
    RepairOptions o;
    o.normalize = norm_check->isChecked();
    o.derotate = dero_check->isChecked();
    o.repanel = pane_check->isChecked();
    o.n_panel = n_panel->value();
    o.cvpar = cvpar->value();
    o.cterat = cterat->value();
    o.ctrrat = ctrrat->value();
    o.xsref = {xt1->value(), xt2->value()};
    o.xpref = {xb1->value(), xb2->value()};
    o.force_place = force_check->isChecked();
    return o;
}

// ------------------------------------------------------------------- preview

void AirfoilRepairDialog::_recompute() {
    try {
        auto [points, repaired] = repair(before, options());
        after = std::move(points);
        report = std::move(repaired);
    } catch (const std::exception& e) {
        // Slots let no exception through: every failure is shown here.
        summary->setPlainText(text(std::string("直せませんでした: ") + error_message(e)));
        plot->set_curves(before, Eigen::MatrixX2d(0, 2));
        apply_button->setEnabled(false);
        save_button->setEnabled(false);
        return;
    }
    plot->set_curves(before, after);
    summary->setHtml(_summary_html(*report));
    apply_button->setEnabled(airfoil_id.has_value());
    save_button->setEnabled(true);
}

QString AirfoilRepairDialog::_summary_html(const RepairReport& r) const {
    const auto b = database::geometry_metrics(before);
    const auto a = database::geometry_metrics(after);
    // A refused contour was never measured: its report holds no chord,
    // incidence or gap of it, only the defaults.
    const bool measured = !r.not_an_airfoil && !r.multi_element;
    const std::string chord = measured ? cformat("%.6f", r.chord_before) : "—";
    const std::string angle = measured ? format_real(r.angle_before_deg, 4, 'f', true) + "°" : "—";
    const auto gap = [measured](double v) { return measured ? cformat("%.3f%%", v * 100.0) : std::string("—"); };
    const std::vector<std::array<std::string, 3>> rows = {
        {"座標点の数", std::to_string(r.point_count_before), std::to_string(r.point_count_after)},
        {"翼弦長", chord, r.normalized ? "1.000000" : chord},
        {"座標に付いた迎え角", angle, r.derotated ? "0.0000°" : angle},
        {"最大翼厚", percent(b.max_thickness), percent(a.max_thickness)},
        {"　その位置 x/c", station(b.max_thickness_x), station(a.max_thickness_x)},
        {"最大キャンバー", percent(b.max_camber), percent(a.max_camber)},
        {"　その位置 x/c", station(b.max_camber_x), station(a.max_camber_x)},
        {"後縁の開き", gap(r.te_gap_before), gap(r.te_gap_after)},
    };
    std::string table =
        "<table cellspacing='0' cellpadding='4'><tr><th align='left'>項目</th><th align='right'>直す前</th>"
        "<th align='right'>直した後</th></tr>";
    for (const auto& [label, was, is] : rows) {
        table += "<tr><td>" + label + "</td><td align='right'>" + was + "</td><td align='right'>" + is + "</td></tr>";
    }
    table += "</table>";
    std::string notes;
    for (const std::string& note : r.notes) notes += (notes.empty() ? "・" : "<br>・") + note;
    if (notes.empty()) notes = "・修正の必要はありませんでした。";
    return text("<b>直した内容</b><br>" + notes + "<br><br>" + table);
}

// ------------------------------------------------------------------- actions

void AirfoilRepairDialog::_toggle_auto(bool enabled) {
    try {
        database::set_auto_repair(db_path, enabled);
    } catch (const std::exception& e) {
        // The store kept its value: so does the switch, as the catalogue
        // window's does.
        {
            const QSignalBlocker block(auto_check);
            auto_check->setChecked(!enabled);
        }
        prompts->warn(this, QStringLiteral("設定"),
                      QStringLiteral("設定を保存できませんでした: ") +
                          LanguageManager::with_user_path(text(error_message(e)), text(db_path.string())));
    }
}

void AirfoilRepairDialog::_apply_to_database() {
    if (!airfoil_id) return;
    // A number a box cannot read is told, not repaired with the value the box
    // held before the typing; one typed and not entered is taken in (and the
    // preview follows it).
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    if (!apply_button->isEnabled()) return;  // the repair of those numbers failed: its summary says so
    const QString question = LanguageManager::user_part(text(airfoil_name)) +
                             text(" の座標を、直した物（" + std::to_string(after.rows()) +
                                  " 点）へ置き換えます。よろしいですか？\n"
                                  "（この翼型のこれまでの解析結果は、元の座標で計算した物のまま残ります）");
    if (!prompts->ask_yes_no(this, QStringLiteral("座標を直す"), question)) return;
    RepairReport stored;
    try {
        stored = database::repair_airfoil(db_path, *airfoil_id, options()).second;
    } catch (const std::exception& e) {
        prompts->critical(this, QStringLiteral("座標を直す"),
                          QStringLiteral("直せませんでした: ") +
                              LanguageManager::with_user_path(text(error_message(e)), text(db_path.string())));
        return;
    }
    prompts->inform(this, QStringLiteral("座標を直しました"), text(stored.summary()));
    accept();
}

void AirfoilRepairDialog::_save_dat() {
    // A number a box cannot read is told, not repaired with the value the box
    // held before the typing; one typed and not entered is taken in (and the
    // preview follows it).
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    if (!save_button->isEnabled()) return;  // the repair of those numbers failed: its summary says so
    std::string proposed = strip(airfoil_name);
    if (proposed.empty()) proposed = "airfoil";
    const QString path = prompts->ask_save_path(this, QStringLiteral("直した座標をDATで保存"),
                                                text(proposed + "_repaired.dat"), QStringLiteral("DAT (*.dat)"));
    if (path.isEmpty()) return;
    try {
        save_file(std::filesystem::path(path.toStdString()), format_dat(airfoil_name, after));
    } catch (const std::exception& e) {
        prompts->critical(this, QStringLiteral("保存"),
                          LanguageManager::with_user_path(text(std::string("保存できませんでした: ") + error_message(e)), path));
        return;
    }
    prompts->inform(this, QStringLiteral("保存"), QStringLiteral("保存しました:\n") + LanguageManager::user_part(path));
}

}  // namespace halvane
