#include "propeller/ui/larrabee_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <map>

#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "common/data_location.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "propeller/larrabee_output.h"
#include "propeller/larrabee_xflr.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"

namespace halvane {

using geometry::MM;
using larrabee::DesignCondition;
using larrabee::DesignResult;
using larrabee::LarrabeeError;

namespace {

// The airfoil name of a listed polar set as its files have it.
constexpr int FOIL_NAME_ROLE = Qt::UserRole + 1;

const QString POLAR_FILE_EXAMPLE = QStringLiteral("'<翼型名>_T1_Re0.050_M0.00_N9.0.txt'");
const QString INFO_STYLE = QStringLiteral("color:#556; font-size:11px;");

std::filesystem::path to_path(const QString& text) { return std::filesystem::path(text.toStdString()); }

// The catalogue's line on an airfoil's polars with its name marked as the user's.
QString marked_summary(int64_t airfoil_id) {
    const QString summary = QString::fromStdString(airfoil_polar::summary(airfoil_id));
    if (airfoil_id == 0) return summary;
    return LanguageManager::with_user_part(summary, QString::fromStdString(airfoil_source::name_of(airfoil_id, "")));
}

QString polar_folder_candidate() {
    return QString::fromStdString((executable_folder() / "Larrabee-master" / "Larrabee-master" / "airfoil").string());
}

}  // namespace

QString default_polar_folder() {
    const QString candidate = polar_folder_candidate();
    if (QFileInfo(candidate).isDir()) return candidate;
    return QString::fromStdString(executable_folder().string());
}

LarrabeeDialog::LarrabeeDialog(std::unique_ptr<DesignTarget> target, QWidget* parent, DesignPrompts* prompts)
    : QDialog(parent), _target(std::move(target)), _prompts(prompts ? prompts : &DesignPrompts::standard()) {
    setWindowTitle(QStringLiteral("Larrabee設計 — 誘導損失最小プロペラ"));
    QHBoxLayout* buttons = dialog_frame(this, _build_input_panel(), _build_output_panel());
    btn_apply = plain_button(QStringLiteral("この設計を3Dモデルへ適用"), false);
    btn_save_txt = plain_button(QStringLiteral("result.txt に保存..."), false);
    btn_save_csv = plain_button(QStringLiteral("設計分布CSV..."), false);
    btn_save_cad = plain_button(QStringLiteral("CAD用断面CSV..."), false);
    connect(btn_apply, &QPushButton::clicked, this, [this] { _apply_to_model(); });
    connect(btn_save_txt, &QPushButton::clicked, this, [this] { _save_result_text(); });
    connect(btn_save_csv, &QPushButton::clicked, this, [this] { _save_design_csv(); });
    connect(btn_save_cad, &QPushButton::clicked, this, [this] { _save_cad_csv(); });
    for (QPushButton* b : {btn_apply, btn_save_txt, btn_save_csv, btn_save_cad}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close_button(this));

    _load_from_model();
    _scale_design_point_to_model();
    // Inside the screen's usable area (a laptop of 1366×768 too), centred,
    // as high as the inputs where the screen has the room.
    fit_to_screen(this, 1080, std::max(720, sizeHint().height()));
}

LarrabeeDialog::~LarrabeeDialog() = default;

QWidget* LarrabeeDialog::_build_input_panel() {
    // As wide as its fields, captions and choices need in either language
    // (never below 360 px): the plots beside it take the rest. The 360 px
    // is the column's strut, not a least width of the panel's own, which
    // would stand in for its layout's and cut the groups at the dialog's
    // least size.
    auto* panel = new QWidget;
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStrut(360);
    // The groups scroll where the window is short of height; the buttons
    // under them stay in sight.
    auto* inputs = new QWidget;
    auto* layout = new QVBoxLayout(inputs);
    layout->setContentsMargins(0, 0, 0, 0);

    in_blades = design_int_spin(1, 8, 1, QStringLiteral(" 枚"));
    in_ndiv = design_int_spin(10, 2000, 10);
    in_diameter = design_spin(3.2, 0.05, 20.0, QStringLiteral(" m"), 3, 0.05);
    in_rstart = design_spin(0.1, 0.001, 10.0, QStringLiteral(" m"), 3, 0.01);
    in_rpm = design_spin(120.0, 1.0, 30000.0, QStringLiteral(" rpm"), 0, 10.0);
    in_velocity = design_spin(7.0, 0.1, 200.0, QStringLiteral(" m/s"), 2, 0.5);
    in_thrust = design_spin(26.0, 0.01, 100000.0, QStringLiteral(" N"), 2, 1.0);
    in_cl_root = design_spin(0.6, 0.05, 2.0, QString(), 3, 0.05);
    in_cl_tip = design_spin(0.6, 0.05, 2.0, QString(), 3, 0.05);
    in_rho = design_spin(1.184, 0.05, 5.0, QStringLiteral(" kg/m^3"), 3, 0.01);
    in_nu = design_spin(15.4, 0.1, 200.0, QStringLiteral("×10⁻⁶ m²/s"), 3, 0.1);

    auto* cond_group = new QGroupBox(QStringLiteral("設計条件 (Larrabee_input)"));
    auto* form = new QFormLayout(cond_group);
    form->addRow(QStringLiteral("ブレード数 B:"), in_blades);
    form->addRow(QStringLiteral("分割数 n:"), in_ndiv);
    form->addRow(QStringLiteral("ペラ直径 D:"), in_diameter);
    form->addRow(QStringLiteral("ペラ開始位置 r0:"), in_rstart);
    form->addRow(QStringLiteral("回転数:"), in_rpm);
    form->addRow(QStringLiteral("機速 V:"), in_velocity);
    form->addRow(QStringLiteral("必要推力 T:"), in_thrust);
    form->addRow(QStringLiteral("揚力係数 Cl (根元):"), in_cl_root);
    form->addRow(QStringLiteral("揚力係数 Cl (翼端):"), in_cl_tip);
    layout->addWidget(cond_group);

    layout->addWidget(_build_foil_group());

    auto* env_group = new QGroupBox(QStringLiteral("環境条件"));
    auto* env = new QFormLayout(env_group);
    env->addRow(QStringLiteral("空気密度 ρ:"), in_rho);
    env->addRow(QStringLiteral("動粘性係数 ν:"), in_nu);
    layout->addWidget(env_group);
    layout->addStretch(1);
    // The groups scroll where the window is short of height (a 1366×768
    // screen less its title bar and taskbar under the interface font).
    column->addWidget(settings_pane(inputs, 8));

    add_design_actions(
        column, this, [this] { calculate(); }, QStringLiteral("既定値 (Larrabee_input)"), [this] { _load_matlab_defaults(); },
        [this] { _load_from_model(); });
    return panel;
}

QWidget* LarrabeeDialog::_build_foil_group() {
    auto* group = new QGroupBox(QStringLiteral("翼型データ"));
    auto* layout = new QVBoxLayout(group);

    cmb_foil_mode = new QComboBox;
    cmb_foil_mode->addItems({QStringLiteral("Cd・迎え角を直接指定 (Larrabee_airfoil_ini)"),
                             QStringLiteral("XFLR5のポーラから補間 (Larrabee_airfoil)"),
                             QStringLiteral("翼型データベースの解析結果 (airfoil解析モード)")});
    keep_choices_whole(cmb_foil_mode);
    connect(cmb_foil_mode, &QComboBox::currentIndexChanged, this, [this](int i) { _on_foil_mode_changed(i); });
    foil_stack = new QStackedWidget;
    layout->addWidget(cmb_foil_mode);
    layout->addWidget(foil_stack);

    // Page 0: fixed values.
    auto* fixed_page = new QWidget;
    auto* fixed_form = new QFormLayout(fixed_page);
    fixed_form->setContentsMargins(0, 4, 0, 4);
    in_cd = design_spin(0.01, 0.0001, 1.0, QString(), 5, 0.001);
    in_alpha = design_spin(4.0, -20.0, 20.0, QStringLiteral(" deg"), 2, 0.5);
    fixed_form->addRow(QStringLiteral("抗力係数 Cd:"), in_cd);
    fixed_form->addRow(QStringLiteral("迎え角 α:"), in_alpha);

    // Page 1: a folder of XFLR5 polars.
    auto* folder_page = new QWidget;
    auto* folder_layout = new QVBoxLayout(folder_page);
    folder_layout->setContentsMargins(0, 4, 0, 4);
    folder_layout->addWidget(new QLabel(QStringLiteral("ポーラのフォルダ:")));
    auto* dir_row = new QHBoxLayout;
    ed_foil_dir = new QLineEdit;
    auto* browse = new QPushButton(QStringLiteral("参照..."));
    browse->setFixedWidth(60);
    take_own_enter_only(browse);
    connect(browse, &QPushButton::clicked, this, [this] { _browse_foil_dir(); });
    dir_row->addWidget(ed_foil_dir);
    dir_row->addWidget(browse);
    folder_layout->addLayout(dir_row);
    auto* name_form = new QFormLayout;
    cmb_foil_name = new QComboBox;
    name_form->addRow(QStringLiteral("翼型:"), cmb_foil_name);
    folder_layout->addLayout(name_form);
    lbl_foil_info = new QLabel;
    lbl_foil_info->setWordWrap(true);
    lbl_foil_info->setStyleSheet(INFO_STYLE);
    folder_layout->addWidget(lbl_foil_info);

    // Page 2: the catalogue.
    auto* db_page = new QWidget;
    auto* db_layout = new QVBoxLayout(db_page);
    db_layout->setContentsMargins(0, 4, 0, 4);
    cmb_db_mode = new QComboBox;
    cmb_db_mode->addItem(QStringLiteral("r/R ごとの割り当てを使う (プロペラ正面図の設定)"), QStringLiteral("radial"));
    cmb_db_mode->addItem(QStringLiteral("1 つの翼型をブレード全体に使う"), QStringLiteral("single"));
    keep_choices_whole(cmb_db_mode);
    connect(cmb_db_mode, &QComboBox::currentIndexChanged, this, [this] { _update_db_foil_info(); });
    db_layout->addWidget(cmb_db_mode);
    auto* foil_row = new QHBoxLayout;
    foil_row->addWidget(new QLabel(QStringLiteral("翼型:")));
    cmb_db_foil = new QComboBox;
    cmb_db_foil->setEditable(true);
    cmb_db_foil->setInsertPolicy(QComboBox::NoInsert);
    cmb_db_foil->setMaxVisibleItems(24);
    connect(cmb_db_foil, &QComboBox::currentIndexChanged, this, [this] { _update_db_foil_info(); });
    foil_row->addWidget(cmb_db_foil, 1);
    db_layout->addLayout(foil_row);
    lbl_db_info = new QLabel;
    lbl_db_info->setWordWrap(true);
    lbl_db_info->setStyleSheet(INFO_STYLE);
    db_layout->addWidget(lbl_db_info);

    foil_stack->addWidget(fixed_page);
    foil_stack->addWidget(folder_page);
    foil_stack->addWidget(db_page);
    return group;
}

QWidget* LarrabeeDialog::_build_output_panel() {
    lbl_summary = summary_label();
    auto* tabs = new QTabWidget;
    auto* chord_page = new QWidget;
    auto* chord_layout = new QVBoxLayout(chord_page);
    plot_chord = new PlotWidget(QStringLiteral("r [m]"), QStringLiteral("chord [mm]"));
    plot_beta = new PlotWidget(QStringLiteral("r [m]"), QStringLiteral("beta [deg]"));
    chord_layout->addWidget(plot_chord);
    chord_layout->addWidget(plot_beta);
    tabs->addTab(chord_page, QStringLiteral("コード長・ピッチ角"));
    plot_thrust = new PlotWidget(QStringLiteral("r [m]"), QStringLiteral("Thrust [N/m] , Torque [Nm/m]"));
    tabs->addTab(plot_thrust, QStringLiteral("推力・トルク"));
    plot_re = new PlotWidget(QStringLiteral("r [m]"), QStringLiteral("Reynolds number [-]"));
    tabs->addTab(plot_re, QStringLiteral("レイノルズ数"));
    txt_result = new QPlainTextEdit;
    return design_output_panel(lbl_summary, tabs, txt_result);
}

// ------------------------------------------------------------- condition

DesignCondition LarrabeeDialog::condition() const {
    DesignCondition c;
    c.n_blades = in_blades->value();
    c.n_div = in_ndiv->value();
    c.diameter_m = in_diameter->value();
    c.r_start_m = in_rstart->value();
    c.rpm = in_rpm->value();
    c.velocity_ms = in_velocity->value();
    c.thrust_n = in_thrust->value();
    c.rho = in_rho->value();
    c.nu = in_nu->value() * 1e-6;
    c.cl_root = in_cl_root->value();
    c.cl_tip = in_cl_tip->value();
    return c;
}

void LarrabeeDialog::_set_condition(const DesignCondition& c) {
    in_blades->setValue(c.n_blades);
    in_ndiv->setValue(c.n_div);
    in_diameter->setValue(c.diameter_m);
    in_rstart->setValue(c.r_start_m);
    in_rpm->setValue(c.rpm);
    in_velocity->setValue(c.velocity_ms);
    in_thrust->setValue(c.thrust_n);
    in_cl_root->setValue(c.cl_root);
    in_cl_tip->setValue(c.cl_tip);
    in_rho->setValue(c.rho);
    in_nu->setValue(c.nu * 1e6);
}

void LarrabeeDialog::_load_matlab_defaults() {
    _set_condition(DesignCondition{});
    in_cd->setValue(0.01);
    in_alpha->setValue(4.0);
    _show_status(QStringLiteral("Larrabee_input の既定値を読み込みました"));
}

void LarrabeeDialog::_load_from_model() {
    // The speed and thrust stay as typed: one its box cannot read is told,
    // not written back as the value the box held before the typing.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal({in_velocity, in_thrust}))) return;
    const geometry::PropellerSpec& spec = _target->spec();
    DesignCondition c;
    c.n_blades = spec.n_blades;
    c.n_div = 100;
    c.diameter_m = spec.diameter_mm * MM;
    c.r_start_m = std::max(spec.hub_radius_mm * MM, spec.diameter_mm * MM * 0.02);
    c.rpm = std::max(_target->rpm(), 1.0);
    c.velocity_ms = in_velocity->value();
    c.thrust_n = in_thrust->value();
    _set_condition(c);
    if (ed_foil_dir->text().isEmpty()) ed_foil_dir->setText(default_polar_folder());
}

void LarrabeeDialog::_scale_design_point_to_model() {
    // The reference condition's speed and thrust belong to its own 3.2 m
    // propeller: a model propeller of another size or speed would need a
    // thrust coefficient far beyond reach. The same advance ratio V/(nD) and
    // thrust coefficient give a design point of the same kind for it.
    const DesignCondition reference;
    DesignCondition c = condition();
    const double advance = reference.velocity_ms / (reference.rpm / 60.0 * reference.diameter_m);
    c.velocity_ms = advance * c.rpm / 60.0 * c.diameter_m;
    const double R = c.radius_m();
    c.thrust_n = 0.5 * reference.thrust_coefficient() * c.rho * c.velocity_ms * c.velocity_ms * std::numbers::pi * R * R;
    in_velocity->setValue(c.velocity_ms);
    in_thrust->setValue(c.thrust_n);
}

// --------------------------------------------------------- airfoil modes

void LarrabeeDialog::_on_foil_mode_changed(int index) {
    foil_stack->setCurrentIndex(index);
    if (index == 1 && cmb_foil_name->count() == 0) {
        _scan_foil_dir();
    } else if (index == 2) {
        _fill_db_foils();
        _update_db_foil_info();
    }
}

void LarrabeeDialog::_browse_foil_dir() {
    const QString folder =
        _prompts->ask_folder(this, QStringLiteral("XFLR5ポーラのフォルダを選択"), ed_foil_dir->text());
    if (folder.isEmpty()) return;
    ed_foil_dir->setText(folder);
    _scan_foil_dir();
}

void LarrabeeDialog::_scan_foil_dir() {
    cmb_foil_name->clear();
    const QString dir = ed_foil_dir->text();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        _show_foil_info(QStringLiteral("フォルダが見つかりません。"));
        return;
    }
    std::map<std::string, larrabee::XflrPolarSet::FileList> found;
    try {
        found = larrabee::XflrPolarSet::scan_directory(to_path(dir));
    } catch (const std::exception& e) {
        _show_foil_info(QString::fromStdString(error_message(e)));
        return;
    }
    if (found.empty()) {
        _show_foil_info(POLAR_FILE_EXAMPLE + QStringLiteral(" 形式のファイルが見つかりません。"));
        return;
    }
    // The names are the files' own: listed as named, and the calculation
    // finds the files by the name shown.
    for (const auto& [name, files] : found) {
        cmb_foil_name->addItem(QString::fromStdString(name), static_cast<int>(files.size()));
        LanguageManager::keep_user_text(cmb_foil_name, cmb_foil_name->count() - 1);
        cmb_foil_name->setItemData(cmb_foil_name->count() - 1, QString::fromStdString(name), FOIL_NAME_ROLE);
    }
    cmb_foil_name->setCurrentIndex(0);
    const auto& [first, files] = *found.begin();
    _show_foil_info(QString::number(found.size()) + QStringLiteral("種類の翼型 / '") +
                    LanguageManager::user_part(QString::fromStdString(first)) + QStringLiteral("' は ") +
                    QString::number(files.size()) + QStringLiteral(" 個のRe条件を検出しました。"));
}

void LarrabeeDialog::_show_foil_info(const QString& marked) { LanguageManager::show_composed(lbl_foil_info, marked); }

std::shared_ptr<const larrabee::AirfoilModel> LarrabeeDialog::airfoil_model() const {
    switch (cmb_foil_mode->currentIndex()) {
        case 0:
            return std::make_shared<larrabee::ConstantAirfoil>(in_cd->value(), in_alpha->value());
        case 1: {
            const QString name = cmb_foil_name->currentData(FOIL_NAME_ROLE).toString();
            std::optional<std::string> foil;
            if (!name.isEmpty()) foil = name.toStdString();
            return std::make_shared<larrabee::XflrPolarSet>(
                larrabee::XflrPolarSet::from_directory(to_path(ed_foil_dir->text()), foil));
        }
        default:
            return _database_airfoil();
    }
}

// ------------------------------------------------------- catalogue page

void LarrabeeDialog::_fill_db_foils() {
    if (cmb_db_foil->count() > 0) return;
    const int64_t current = _target->spec().airfoil_id;
    {
        // Filling fires the change signal per entry; the label is brought up
        // to date once, by the caller.
        QSignalBlocker block(cmb_db_foil);
        for (const airfoil_source::CatalogueRow& row : airfoil_source::search("")) {
            cmb_db_foil->addItem(QString::fromStdString(row.name) + QStringLiteral("  [") +
                                     QString::fromStdString(row.filename) + QStringLiteral("]"),
                                 QVariant::fromValue<qlonglong>(row.id));
            LanguageManager::keep_user_text(cmb_db_foil, cmb_db_foil->count() - 1);
        }
        int index = cmb_db_foil->findData(QVariant::fromValue<qlonglong>(current));
        if (index < 0) index = cmb_db_foil->findData(QVariant::fromValue<qlonglong>(173));
        cmb_db_foil->setCurrentIndex(std::max(index, 0));
    }
}

int64_t LarrabeeDialog::_single_db_foil() const {
    if (cmb_db_foil->count() == 0 || cmb_db_foil->currentIndex() < 0) return 0;
    return cmb_db_foil->currentData().toLongLong();
}

bool LarrabeeDialog::_assignment_in_force(const geometry::BladeTable& table) const {
    if (cmb_db_mode->currentData().toString() != QStringLiteral("radial")) return false;
    return std::any_of(table.begin(), table.end(), [](const geometry::BladeRow& r) { return r.airfoil_id != 0; });
}

void LarrabeeDialog::_update_db_foil_info() {
    if (cmb_db_mode->currentData().toString() == QStringLiteral("radial")) {
        const geometry::BladeTable table = _target->spec().blade_table();
        const bool in_force = _assignment_in_force(table);
        cmb_db_foil->setEnabled(!in_force);
        if (!in_force) {
            _show_db_info(QStringList{QStringLiteral("r/R ごとの翼型がまだ割り当てられていません。"),
                                             QStringLiteral("「設計」→「プロペラ正面図で寸法・翼型を編集」で r/R ごとに"),
                                             QStringLiteral("翼型を選ぶと、その割り当てがそのまま設計に使われます。"),
                                             QStringLiteral("いまは上の翼型 1 つをブレード全体に使います。")}
                                     .join('\n'));
            return;
        }
        QStringList lines{QStringLiteral("r/R ごとの割り当て:")};
        for (const geometry::BladeRow& row : table) {
            const QString what = row.airfoil_id != 0 ? marked_summary(row.airfoil_id) : QStringLiteral("(全体の翼型)");
            lines << QStringLiteral("  r/R ") + fixed_text(row.rr, 2) + QStringLiteral(" … ") + what;
        }
        _show_db_info(lines.join('\n'));
        return;
    }
    cmb_db_foil->setEnabled(true);
    _show_db_info(marked_summary(_single_db_foil()));
}

void LarrabeeDialog::_show_db_info(const QString& marked) { LanguageManager::show_composed(lbl_db_info, marked); }

std::shared_ptr<const larrabee::AirfoilModel> LarrabeeDialog::_database_airfoil() const {
    const geometry::PropellerSpec& spec = _target->spec();
    const int64_t single_id = _single_db_foil();
    const geometry::BladeTable table = spec.blade_table();
    if (_assignment_in_force(table)) {
        std::shared_ptr<const larrabee::AirfoilModel> fallback;
        if (single_id != 0 && airfoil_polar::has_polar(single_id))
            fallback = std::make_shared<airfoil_polar::PolarSet>(single_id);
        std::vector<std::pair<double, int64_t>> stations;
        for (const geometry::BladeRow& row : table) stations.emplace_back(row.rr, row.airfoil_id);
        // The design's stations start at its own start radius, not at the
        // blade root of the propeller on screen.
        const DesignCondition cond = condition();
        const double x_root = cond.diameter_m > 0.0 ? std::clamp(cond.r_start_m / cond.radius_m(), 0.0, 0.95) : 0.0;
        return std::make_shared<airfoil_polar::RadialPolarSet>(std::move(stations), x_root, fallback,
                                                               spec.airfoil_blend_rr);
    }
    if (single_id == 0) throw LarrabeeError("翼型データベースの翼型を選んでください。");
    return std::make_shared<airfoil_polar::PolarSet>(single_id);
}

// ------------------------------------------------------------ calculate

void LarrabeeDialog::calculate() {
    // A condition a box cannot read is told, not designed for with the value
    // the box held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    std::optional<DesignResult> result;
    const bool ok = run_design_step<LarrabeeError>(
        [&] {
            const DesignCondition cond = condition();
            const std::shared_ptr<const larrabee::AirfoilModel> foil = airfoil_model();
            result.emplace(larrabee::design(cond, foil.get()));
        },
        *_prompts, this, QStringLiteral("計算できません"), QStringLiteral("計算エラー"));
    if (!ok) return;
    _result = std::move(result);
    _design_kept = false;
    _update_output(*_result);
    for (QPushButton* b : {btn_apply, btn_save_txt, btn_save_csv, btn_save_cad}) b->setEnabled(true);
    // Reynolds numbers that did not settle: the state, not a success with
    // its efficiency.
    if (!_result->convergence.converged()) {
        _show_status(halvane::tr(QString::fromStdString(_result->convergence.message())));
        return;
    }
    // Past the light-loading theory the figures stand, but not as a sound
    // design.
    if (_result->beyond_light_loading()) {
        _show_status(halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)));
        return;
    }
    _show_status(QStringLiteral("Larrabee設計を計算しました (η = ") + fixed_text(_result->efficiency * 100.0, 1) +
                 QStringLiteral(" %)"));
}

void LarrabeeDialog::_update_output(const DesignResult& r) {
    const DesignCondition& cond = r.condition;
    const double pitch = r.pitch_at(0.75);
    // Coefficients whose Reynolds numbers did not settle: the state, not
    // the figures.
    const QString warning = QStringLiteral("<b style='color:#a51d20;'>%1</b>");
    if (!r.convergence.converged()) {
        show_summary(lbl_summary, {{warning.arg(QString::fromStdString(r.convergence.message()))}});
    } else {
        std::vector<QStringList> lines{
            {QStringLiteral("<b>推力 T = ") + figure_qtext(r.thrust, 2) + QStringLiteral(" N</b>"),
             QStringLiteral("<b>トルク Q = ") + figure_qtext(r.torque, 2) + QStringLiteral(" Nm</b>"),
             QStringLiteral("<b>必要パワー W = ") + figure_qtext(r.power, 1) + QStringLiteral(" W</b>"),
             QStringLiteral("<b>効率 η = ") + fixed_text(r.efficiency * 100.0, 2) + QStringLiteral(" %</b>")},
            {QStringLiteral("ζ = ") + figure_qtext(r.zeta, 4), QStringLiteral("λ = ") + fixed_text(r.lambda_, 4),
             QStringLiteral("Tc = ") + fixed_text(r.tc, 4),
             QStringLiteral("最大コード長 = ") + figure_qtext(r.chord.size() ? r.chord.maxCoeff() * 1000.0 : 0.0, 1) +
                 QStringLiteral(" mm"),
             QStringLiteral("幾何ピッチ(0.75R) = ") + fixed_text(pitch * 1000.0, 1) + QStringLiteral(" mm (P/D = ") +
                 fixed_text(pitch / cond.diameter_m, 3) + QStringLiteral(")"),
             QStringLiteral("Re反復 = ") + QString::number(r.iterations) + QStringLiteral(" 回")}};
        if (const auto& t = r.theory) {
            lines.insert(lines.begin() + 1,
                         {QString::fromUtf8(larrabee::DESIGN_THEORY_FIGURES) + QStringLiteral(": T = ") +
                              figure_qtext(t->thrust, 2) + QStringLiteral(" N"),
                          QStringLiteral("Q = ") + figure_qtext(t->torque, 2) + QStringLiteral(" Nm"),
                          QStringLiteral("W = ") + figure_qtext(t->power, 1) + QStringLiteral(" W"),
                          QStringLiteral("η = ") + fixed_text(t->efficiency * 100.0, 2) + QStringLiteral(" %")});
        }
        if (r.beyond_light_loading()) lines.push_back({warning.arg(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING))});
        if (r.few_blades()) lines.push_back({warning.arg(QString::fromUtf8(larrabee::FEW_BLADES_TIP_FACTOR))});
        if (r.large_hub()) lines.push_back({warning.arg(QString::fromUtf8(larrabee::LARGE_HUB_NO_HUB_LOSS))});
        show_summary(lbl_summary, lines);
    }

    const std::vector<double> x = to_vector(r.r);
    plot_chord->set_series({{QStringLiteral("chord"), x, to_vector(r.chord * 1000.0), std::nullopt}});
    plot_beta->set_series({{QStringLiteral("beta"), x, to_vector(r.beta_deg()), std::nullopt}});
    plot_thrust->set_series({{QStringLiteral("Thrust [N/m]"), x, to_vector(r.dTdr), std::nullopt},
                             {QStringLiteral("Torque [Nm/m]"), x, to_vector(r.dQdr), std::nullopt}});
    plot_re->set_series({{QStringLiteral("Re"), x, to_vector(r.reynolds), std::nullopt}});
    DesignResult shown = r;
    shown.airfoil_label = r.airfoil_label_marked;
    LanguageManager::show_composed(txt_result, QString::fromStdString(larrabee::format_result_text(shown)), true);
}

// ---------------------------------------------------- apply, save, status

void LarrabeeDialog::_apply_to_model() {
    if (!_result) return;
    const DesignResult& r = *_result;
    // Coefficients of Reynolds numbers that did not settle are no finished
    // design: the model is changed only when the user says so.
    if (!r.convergence.converged()) {
        const QString question = halvane::tr(QString::fromStdString(r.convergence.message())) +
                                 QStringLiteral("\n\n") +
                                 halvane::tr(QStringLiteral("Re反復が収束していない設計です。それでも3Dモデルへ適用しますか?"));
        if (!_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("未収束の設計")), question)) {
            _show_status(halvane::tr(QStringLiteral("未収束の設計は適用しませんでした")));
            return;
        }
    }
    if (!blade_cut_accepted(*_prompts, this, _target->spec().n_blades, r.condition.n_blades, in_blades->maximum(),
                            [this](const QString& text) { _show_status(text); }))
        return;
    // The stations stop one step short of the tip; the blade is closed at the
    // tip radius itself (zero chord, the tip's flow angle plus the last angle
    // of attack), so that applying keeps the designed diameter. The
    // propeller store keeps radii to the micrometre: a last station closer to
    // the tip than two of them (2000 divisions put one 0.25 µm short of it)
    // becomes the closing station itself, or the stored blade would read
    // back with two equal radii, which the store refuses as no blade.
    Eigen::VectorXd rr = r.r, chord = r.chord, beta = r.beta;
    const double tip = r.condition.radius_m();
    const Eigen::Index n = rr.size();
    if (n > 0 && rr[n - 1] < tip - 1e-12) {
        const double alpha_last = r.alpha_deg.size() ? r.alpha_deg[r.alpha_deg.size() - 1] * M_PI / 180.0 : 0.0;
        const Eigen::Index closing = n > 1 && tip - rr[n - 1] < 2e-6 ? n - 1 : n;
        rr.conservativeResize(closing + 1);
        chord.conservativeResize(closing + 1);
        beta.conservativeResize(closing + 1);
        rr[closing] = tip;
        chord[closing] = 0.0;
        beta[closing] = std::atan(r.lambda_ * (1.0 + r.zeta / 2.0)) + alpha_last;
    }
    const bool ok = guarded_action(*_prompts, this, QStringLiteral("適用できません"), [&] {
        geometry::PropellerSpec& spec = _target->spec();
        geometry::PropellerSpec changed = spec;
        changed.n_blades = r.condition.n_blades;
        geometry::apply_blade_design(changed, rr, chord, beta, "Larrabee");
        check_design_storable(changed);
        spec = std::move(changed);
    });
    if (!ok) return;
    _design_kept = true;
    _target->set_rpm(r.condition.rpm);
    _target->reset_geometry();
    const geometry::PropellerSpec& spec = _target->spec();
    _show_status(QStringLiteral("Larrabee設計を3Dモデルへ適用しました (D = ") + fixed_text(spec.diameter_mm, 0) +
                 QStringLiteral(" mm / ") + QString::number(spec.n_blades) + QStringLiteral("枚)"));
}

void LarrabeeDialog::_save_result_text() {
    if (!_result) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("計算結果を保存"), QStringLiteral("result.txt"),
                                                 QStringLiteral("テキスト (*.txt)"));
    if (path.isEmpty()) return;
    if (!guarded_action(*_prompts, this, QStringLiteral("出力できません"), [&] { larrabee::write_result_text(*_result, to_path(path)); }, {path})) {
        return;
    }
    _show_status(QStringLiteral("計算結果を保存しました: ") + LanguageManager::user_part(path));
}

void LarrabeeDialog::_save_design_csv() {
    if (!_result) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("設計分布をCSVで保存"),
                                                 QStringLiteral("larrabee_design.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    if (!guarded_action(*_prompts, this, QStringLiteral("出力できません"), [&] { larrabee::write_design_csv(*_result, to_path(path)); }, {path})) {
        return;
    }
    _design_kept = true;
    _show_status(QStringLiteral("設計分布を保存しました: ") + LanguageManager::user_part(path));
}

void LarrabeeDialog::_save_cad_csv() {
    if (!_result) return;
    const QString base = QString::fromStdString(executable_folder().string());
    const QString candidate = polar_folder_candidate();
    const QString start = QFileInfo(candidate).isDir() ? candidate : base;
    const QString foil = _prompts->ask_open_path(this, QStringLiteral("断面に使う翼型(.dat)を選択"), start,
                                                 QStringLiteral("翼型データ (*.dat)"));
    if (foil.isEmpty()) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("CAD用の断面座標を保存"),
                                                 QStringLiteral("larrabee_cad.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // The failure names the airfoil file it could not read or the file (or
    // its folder) it could not write.
    if (!guarded_action(*_prompts, this, QStringLiteral("出力できません"),
                        [&] { larrabee::write_cad_csv(*_result, to_path(foil), to_path(path)); }, {foil, path})) {
        return;
    }
    _design_kept = true;
    _show_status(QStringLiteral("CAD用の断面座標を保存しました: ") + LanguageManager::user_part(path));
}

void LarrabeeDialog::_show_status(const QString& text) { _target->show_status(text); }

// ---------------------------------------------------------------- close

void LarrabeeDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

// The result text is a summary of eleven stations: the design itself is kept
// only by applying it or by its table or sections.
bool LarrabeeDialog::_ask_before_closing() {
    return !_result || _design_kept || may_drop_unkept_design(*_prompts, this);
}

}  // namespace halvane
