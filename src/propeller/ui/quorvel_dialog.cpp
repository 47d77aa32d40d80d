#include "propeller/ui/quorvel_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "common/eigen_values.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "propeller/geometry.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_analysis.h"

namespace halvane {

using geometry::MM;
using quorvel::QuorvelCondition;
using quorvel::QuorvelError;
using quorvel::QuorvelProp;
using quorvel::QuorvelResult;
using quorvel::SectionAirfoil;

const std::array<SectionColumn, 11> QUORVEL_SECTION_COLUMNS = {{
    {"r/R", &SectionAirfoil::position, 3},
    {"Cl", &SectionAirfoil::cl, 3},
    {"dCl/dα\n[1/rad]", &SectionAirfoil::dcl_dalpha, 3},
    {"α0L\n[deg]", &SectionAirfoil::zero_lift_deg, 2},
    {"Cl max", &SectionAirfoil::max_cl, 3},
    {"Cl min", &SectionAirfoil::min_cl, 3},
    {"Cd min", &SectionAirfoil::min_cd, 4},
    {"Cl@Cdmin", &SectionAirfoil::cl_at_min_cd, 3},
    {"d²Cd/dCl²", &SectionAirfoil::dcd_dcl2, 4},
    {"Re ref", &SectionAirfoil::re_ref, 0},
    {"Re exp", &SectionAirfoil::re_exp, 2},
}};

const std::array<std::pair<const char*, const char*>, 4> QuorvelDialog::METHODS = {{
    {"渦法 (Harada) — パワー指定", "harada"},
    {"Larrabee — パワー指定", "larrabee_power"},
    {"Larrabee — 推力指定", "larrabee_thrust"},
    {"BEM (Adkins & Liebeck) — パワー指定", "bem"},
}};

namespace {

const char* AIRFOIL_ID = "airfoil_id";

PlotSeriesInput series(const QString& label, const Eigen::VectorXd& x, const Eigen::VectorXd& y) {
    return {label, to_vector(x), to_vector(y), std::nullopt};
}

QWidget* two_plots(PlotWidget* upper, PlotWidget* lower) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(upper);
    layout->addWidget(lower);
    return page;
}

}  // namespace

// ================================================================ design

QuorvelDialog::QuorvelDialog(std::unique_ptr<DesignTarget> target, QWidget* parent, DesignPrompts* prompts)
    : QDialog(parent),
      _target(std::move(target)),
      _prompts(prompts ? prompts : &DesignPrompts::standard()),
      _runner(new DesignRunner(this)) {
    setWindowTitle(QStringLiteral("空力設計 — 渦法 / Larrabee / BEM"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1180, 760);

    QHBoxLayout* buttons = dialog_frame(this, _build_input_panel(), _build_output_panel());
    btn_apply = plain_button(QStringLiteral("この設計を3Dモデルへ適用"), false);
    btn_save_csv = plain_button(QStringLiteral("CSV保存..."), false);
    btn_analysis = plain_button(QStringLiteral("性能解析..."), false);
    connect(btn_apply, &QPushButton::clicked, this, [this] { _apply_to_model(); });
    connect(btn_save_csv, &QPushButton::clicked, this, [this] { _save_csv(); });
    connect(btn_analysis, &QPushButton::clicked, this, [this] { _open_analysis(); });
    for (QPushButton* b : {btn_apply, btn_save_csv, btn_analysis}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close_button(this));
}

QuorvelDialog::~QuorvelDialog() { _runner->stop_and_wait(); }

bool QuorvelDialog::_ask_before_closing() {
    // A calculation started over the shown design is to replace it: the run
    // is asked about alone.
    if (_runner->running())
        return _prompts->ask_yes_no(this, QStringLiteral("計算の停止"),
                                    QStringLiteral("プロペラ設計の計算が実行中です。停止して閉じますか?"));
    return !_result || _design_kept || may_drop_unkept_design(*_prompts, this);
}

void QuorvelDialog::reject() {
    if (!agrees_to_close()) return;
    _runner->stop_and_wait();
    QDialog::reject();
}

QWidget* QuorvelDialog::_build_input_panel() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_fields_by_tab(scroll);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 6, 0);

    auto* method_group = new QGroupBox(QStringLiteral("設計手法"));
    auto* method_layout = new QVBoxLayout(method_group);
    cmb_method = new QComboBox;
    for (const auto& [label, key] : METHODS) cmb_method->addItem(QString::fromUtf8(label));
    connect(cmb_method, &QComboBox::currentIndexChanged, this, [this] { _on_method_changed(); });
    method_layout->addWidget(cmb_method);
    layout->addWidget(method_group);

    auto* cond_group = new QGroupBox(QStringLiteral("設計条件"));
    auto* form = new QFormLayout(cond_group);
    in_blades = design_int_spin(1, 8, 1, QStringLiteral(" 枚"));
    in_blades->setValue(2);
    in_uinf = design_spin(8.0, 0.1, 200.0, QStringLiteral(" m/s"), 2, 0.5);
    in_rpm = design_spin(120.0, 1.0, 30000.0, QStringLiteral(" rpm"), 0, 10.0);
    in_radius = design_spin(1.6, 0.02, 10.0, QStringLiteral(" m"), 3, 0.05);
    in_radius_in = design_spin(0.0, 0.0, 10.0, QStringLiteral(" m"), 3, 0.01);
    in_power = design_spin(250.0, 0.1, 1000000.0, QStringLiteral(" W"), 1, 10.0);
    in_thrust = design_spin(28.0, 0.01, 100000.0, QStringLiteral(" N"), 2, 1.0);
    in_rho = design_spin(1.225, 0.05, 5.0, QStringLiteral(" kg/m^3"), 3, 0.01);
    in_nu = design_spin(14.6, 0.1, 200.0, QStringLiteral("×10⁻⁶ m²/s"), 3, 0.1);
    in_ndiv = design_int_spin(10, 200, 1);
    in_ndiv->setValue(50);
    form->addRow(QStringLiteral("ブレード数:"), in_blades);
    form->addRow(QStringLiteral("機速 V:"), in_uinf);
    form->addRow(QStringLiteral("回転数:"), in_rpm);
    form->addRow(QStringLiteral("半径 R:"), in_radius);
    form->addRow(QStringLiteral("内側半径 R_in:"), in_radius_in);
    form->addRow(QStringLiteral("設計パワー P:"), in_power);
    form->addRow(QStringLiteral("設計推力 T:"), in_thrust);
    form->addRow(QStringLiteral("空気密度 ρ:"), in_rho);
    form->addRow(QStringLiteral("動粘性係数 ν:"), in_nu);
    form->addRow(QStringLiteral("分割数 n:"), in_ndiv);
    layout->addWidget(cond_group);

    box_harada = new QGroupBox(QStringLiteral("渦法(Harada)のパラメータ"));
    auto* harada = new QFormLayout(box_harada);
    in_w1 = design_spin(0.1, 0.001, 10.0, QString(), 3, 0.01);
    cmb_error = new QComboBox;
    cmb_error->addItems({QStringLiteral("1e-4 (速い)"), QStringLiteral("1e-5"), QStringLiteral("1e-6 (高精度)")});
    in_factor = design_spin(0.0, 0.0, 1.0, QString(), 4, 0.001);
    harada->addRow(QStringLiteral("パワー偏差の重み w1:"), in_w1);
    harada->addRow(QStringLiteral("収束限界 error:"), cmb_error);
    harada->addRow(QStringLiteral("低Re時Cd増加係数:"), in_factor);
    layout->addWidget(box_harada);

    layout->addWidget(_build_section_group());
    set_sections({SectionAirfoil{.position = 0.0}, SectionAirfoil{.position = 1.0}});
    layout->addStretch(1);

    _on_method_changed();
    scroll->setWidget(content);
    // As wide as the fields and captions need, in either language: the
    // plots beside it take the rest.
    keep_scrolled_width(scroll);

    // The conditions and the section table run past the window's height:
    // they scroll, and the buttons that start the design stay in sight
    // under them at any height.
    auto* panel = new QWidget;
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->addWidget(scroll, 1);
    add_design_actions(
        panel_layout, this, [this] { calculate(); }, QStringLiteral("既定値に戻す"), [this] { _load_defaults(); },
        [this] { _load_from_model(); }, false);
    return panel;
}

QWidget* QuorvelDialog::_build_section_group() {
    auto* group = new QGroupBox(QStringLiteral("翼型断面 (半径方向に線形補間)"));
    auto* layout = new QVBoxLayout(group);
    QStringList headers;
    for (const SectionColumn& c : QUORVEL_SECTION_COLUMNS) headers << QString::fromUtf8(c.header);
    headers.insert(FOIL_COLUMN, QStringLiteral("翼型 (DB)"));
    table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(FOIL_COLUMN, QHeaderView::Interactive);
    table->setColumnWidth(FOIL_COLUMN, 190);
    table->verticalHeader()->setVisible(false);
    table->setMinimumHeight(120);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->viewport()->setAutoFillBackground(true);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: #ffffff; }QTableWidget::item { background-color: #ffffff; color: #111827; }"));
    take_grid_keys(table);
    layout->addWidget(table);

    auto* row1 = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("断面を追加"));
    auto* del = new QPushButton(QStringLiteral("削除"));
    connect(add, &QPushButton::clicked, this, [this] { _insert_section(); });
    connect(del, &QPushButton::clicked, this, [this] { _delete_section(); });
    row1->addWidget(add);
    row1->addWidget(del);
    row1->addStretch(1);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    auto* from_model = new QPushButton(QStringLiteral("3Dモデルの r/R 割り当てを読み込む"));
    from_model->setToolTip(QStringLiteral("プロペラ正面図で r/R ごとに選んだ翼型を、そのまま断面表にします"));
    auto* fit = new QPushButton(QStringLiteral("翼型DBの解析結果から係数を作る"));
    fit->setToolTip(QStringLiteral("各行の翼型のポーラ(airfoil 解析モードの解析結果)から\n"
                                   "α0L・dCl/dα・Cdmin・Cl@Cdmin・d²Cd/dCl²・Re_ref・Re_exp を同定します"));
    connect(from_model, &QPushButton::clicked, this, [this] { _sections_from_model(); });
    connect(fit, &QPushButton::clicked, this, [this] { fit_sections_from_db(false); });
    row2->addWidget(from_model);
    row2->addWidget(fit);
    layout->addLayout(row2);
    for (QPushButton* b : {add, del, from_model, fit}) take_own_enter_only(b);

    auto* note = new QLabel(QStringLiteral("既定はDAE51相当。r/R=0.0と1.0の行は必須です。"));
    note->setStyleSheet(QStringLiteral("color:#556; font-size:11px;"));
    layout->addWidget(note);
    return group;
}

QWidget* QuorvelDialog::_build_output_panel() {
    lbl_summary = summary_label();
    const QString x = QStringLiteral("position [m]");
    plot_chord = new PlotWidget(x, QStringLiteral("chord [mm]"));
    plot_phi = new PlotWidget(x, QStringLiteral("phi [deg]"));
    plot_gamma = new PlotWidget(x, QStringLiteral("gamma [m^2/s]"));
    plot_re = new PlotWidget(x, QStringLiteral("10^3 x Re"));
    plot_cl = new PlotWidget(x, QStringLiteral("Cl"));
    plot_cd = new PlotWidget(x, QStringLiteral("Cd"));
    auto* tabs = new QTabWidget;
    tabs->addTab(two_plots(plot_chord, plot_phi), QStringLiteral("コード長・流入角"));
    tabs->addTab(two_plots(plot_gamma, plot_re), QStringLiteral("循環・レイノルズ数"));
    tabs->addTab(two_plots(plot_cl, plot_cd), QStringLiteral("Cl・Cd"));
    txt_result = new QPlainTextEdit;
    return design_output_panel(lbl_summary, tabs, txt_result);
}

QString QuorvelDialog::method_key() const {
    const int i = cmb_method->currentIndex();
    return QString::fromUtf8(METHODS[std::clamp(i, 0, int(METHODS.size()) - 1)].second);
}

void QuorvelDialog::_on_method_changed() {
    const QString key = method_key();
    in_thrust->setEnabled(key == QStringLiteral("larrabee_thrust"));
    in_power->setEnabled(key != QStringLiteral("larrabee_thrust"));
    box_harada->setVisible(key == QStringLiteral("harada"));
}

// ---------------------------------------------------------- section table

QPushButton* QuorvelDialog::_foil_button(int64_t airfoil_id) {
    auto* button = new QPushButton;
    button->setAutoFillBackground(true);
    take_own_enter_only(button);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 2px 6px; background-color: #ffffff; color: #111827; "
        "border: 1px solid #b8c3d3; border-radius: 3px; }QPushButton:hover { background-color: #eef3fb; }"
        "QPushButton:pressed { background-color: #dce7f7; }"));
    button->setToolTip(QStringLiteral("クリックすると翼型データベースから選べます"));
    button->setProperty(AIRFOIL_ID, QVariant::fromValue<qlonglong>(airfoil_id));
    _update_foil_button(button);
    connect(button, &QPushButton::clicked, this, [this, button] { _choose_foil(button); });
    return button;
}

void QuorvelDialog::_update_foil_button(QPushButton* button) {
    const int64_t id = button->property(AIRFOIL_ID).toLongLong();
    button->setText(id == 0 ? QStringLiteral("(指定なし)")
                            : QString::fromStdString(airfoil_source::name_of(id, "翼型 #" + std::to_string(id))));
}

void QuorvelDialog::_choose_foil(QPushButton* button) {
    const int64_t current = button->property(AIRFOIL_ID).toLongLong();
    const std::optional<int64_t> picked = _prompts->pick_airfoil(this, QStringLiteral("断面の翼型を選ぶ"), current);
    if (!picked) return;
    button->setProperty(AIRFOIL_ID, QVariant::fromValue<qlonglong>(*picked));
    _update_foil_button(button);
}

int64_t QuorvelDialog::row_foil(int row) const {
    auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, FOIL_COLUMN));
    return button ? button->property(AIRFOIL_ID).toLongLong() : 0;
}

void QuorvelDialog::set_sections(const std::vector<SectionAirfoil>& sections, const std::vector<int64_t>& ids) {
    table->setRowCount(0);
    for (size_t i = 0; i < sections.size(); ++i) _append_section_row(sections[i], i < ids.size() ? ids[i] : 0);
}

void QuorvelDialog::_append_section_row(const SectionAirfoil& section, int64_t airfoil_id) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (size_t i = 0; i < QUORVEL_SECTION_COLUMNS.size(); ++i) {
        const SectionColumn& c = QUORVEL_SECTION_COLUMNS[i];
        table->setItem(row, table_col(int(i)), new QTableWidgetItem(fixed_text(section.*c.field, c.decimals)));
    }
    table->setCellWidget(row, FOIL_COLUMN, _foil_button(airfoil_id));
}

void QuorvelDialog::_insert_section() { _append_section_row(SectionAirfoil{.position = 0.5}); }

void QuorvelDialog::_delete_section() {
    std::set<int, std::greater<int>> rows;
    for (QTableWidgetItem* item : table->selectedItems()) rows.insert(item->row());
    if (rows.empty()) return;
    if (table->rowCount() - int(rows.size()) < 2) {
        _prompts->warn(this, QStringLiteral("削除できません"), QStringLiteral("断面は最低2つ必要です。"));
        return;
    }
    for (int row : rows) table->removeRow(row);
}

void QuorvelDialog::_sections_from_model() {
    if (_reynolds_refused()) return;
    const geometry::PropellerSpec& spec = _target->spec();
    const geometry::BladeTable stations = spec.blade_table();
    if (stations.empty()) {
        _prompts->inform(this, QStringLiteral("割り当てがありません"),
                         QStringLiteral("プロペラ正面図(設計メニュー)で r/R ごとの翼型を選んでから使ってください。"));
        return;
    }
    const double root = spec.blade_root_rr();
    const double span = std::max(1.0 - root, 1e-6);
    int64_t last = spec.airfoil_id;
    std::vector<SectionAirfoil> sections;
    std::vector<int64_t> ids;
    for (const geometry::BladeRow& row : stations) {
        if (row.airfoil_id != 0) last = row.airfoil_id;
        sections.push_back(SectionAirfoil{.position = std::clamp((row.rr - root) / span, 0.0, 1.0)});
        ids.push_back(last);
    }
    const auto first_it = std::find_if(ids.begin(), ids.end(), [](int64_t id) { return id != 0; });
    const int64_t first = first_it != ids.end() ? *first_it : 0;
    for (int64_t& id : ids)
        if (id == 0) id = first;
    sections.front().position = 0.0;
    sections.back().position = 1.0;
    set_sections(sections, ids);
    // A station whose airfoil has no stored polars keeps the default
    // coefficients under that airfoil's name: said, as the fit button says it.
    const QString missing = fit_sections_from_db(true);
    QString text = QStringLiteral("3Dモデルの r/R 割り当てから断面 ") + QString::number(sections.size()) +
                   QStringLiteral(" 個を作りました");
    if (!missing.isEmpty()) text += QStringLiteral(" (解析結果なし: ") + missing + QStringLiteral(")");
    _show_status(text);
}

double QuorvelDialog::station_reynolds(double position) const {
    // The section's station on the blade of the condition, with the chord of
    // the 3-D model's blade there and the speed of the flight and rotation.
    const double r = in_radius_in->value() + position * (in_radius->value() - in_radius_in->value());
    const geometry::PropellerSpec& spec = _target->spec();
    const double tip = std::max(spec.radius_mm() * MM, 1e-9), root = spec.blade_root_rr();
    const double s = std::clamp((r / in_radius->value() - root) / std::max(1.0 - root, 1e-9), 0.0, 1.0);
    const double chord = geometry::blade_stations(spec, s).chord * in_radius->value() / tip;
    const double speed = std::hypot(in_uinf->value(), in_rpm->value() * 2.0 * M_PI / 60.0 * r);
    return speed * chord / (in_nu->value() * 1e-6);
}

bool QuorvelDialog::_reynolds_refused() {
    // The coefficients are fitted at each station's Reynolds number: a
    // condition it is taken from that its box cannot read is told, not
    // fitted at with the value the box held before the typing.
    return tell_typed_numbers_refusal(this, *_prompts,
                                      typed_numbers_refusal({in_uinf, in_rpm, in_radius, in_radius_in, in_nu}));
}

QString QuorvelDialog::fit_sections_from_db(bool quiet) {
    if (!quiet && _reynolds_refused()) return {};
    int filled = 0;
    std::set<std::string> missing;
    for (int row = 0; row < table->rowCount(); ++row) {
        const int64_t id = row_foil(row);
        if (id == 0) continue;
        const QTableWidgetItem* position_item = table->item(row, table_col(0));
        const double position =
            std::clamp(parse_double(position_item ? position_item->text().trimmed().toStdString() : "").value_or(0.5),
                       0.0, 1.0);
        // The stored polars at the station's Reynolds number, between them.
        const std::optional<airfoil_polar::SectionParams> params =
            airfoil_polar::section_params_at(id, station_reynolds(position));
        if (!params) {
            missing.insert(airfoil_source::name_of(id, std::to_string(id)));
            continue;
        }
        // The fit gives every coefficient but the position and the design Cl.
        SectionAirfoil fitted;
        fitted.zero_lift_deg = params->zero_lift_deg;
        fitted.dcl_dalpha = params->dcl_dalpha;
        fitted.max_cl = params->max_cl;
        fitted.min_cl = params->min_cl;
        fitted.min_cd = params->min_cd;
        fitted.cl_at_min_cd = params->cl_at_min_cd;
        fitted.dcd_dcl2 = params->dcd_dcl2;
        fitted.re_ref = params->re_ref;
        fitted.re_exp = params->re_exp;
        for (size_t i = 2; i < QUORVEL_SECTION_COLUMNS.size(); ++i) {
            const SectionColumn& c = QUORVEL_SECTION_COLUMNS[i];
            table->setItem(row, table_col(int(i)), new QTableWidgetItem(fixed_text(fitted.*c.field, c.decimals)));
        }
        ++filled;
    }
    QStringList names;
    for (const std::string& n : missing) names << QString::fromStdString(n);
    const QString missing_names = names.join(QStringLiteral(", "));
    if (quiet) return missing_names;
    if (filled == 0 && missing.empty()) {
        _prompts->inform(this, QStringLiteral("翼型が選ばれていません"),
                         QStringLiteral("断面表の「翼型 (DB)」の列で翼型を選んでから押してください。"));
        return missing_names;
    }
    QString text = QString::number(filled) + QStringLiteral(" 断面の係数を翼型DBの解析結果から作りました");
    if (!missing.empty()) text += QStringLiteral(" (解析結果なし: ") + missing_names + QStringLiteral(")");
    _show_status(text);
    return missing_names;
}

// ------------------------------------------------------- condition, sections

QuorvelCondition QuorvelDialog::condition() const {
    QuorvelCondition c;
    c.n_blades = in_blades->value();
    c.n_div = in_ndiv->value();
    c.uinf = in_uinf->value();
    c.rpm = in_rpm->value();
    c.radius = in_radius->value();
    c.radius_in = in_radius_in->value();
    c.power = in_power->value();
    c.thrust = in_thrust->value();
    c.rho = in_rho->value();
    c.nu = in_nu->value() * 1e-6;
    c.w1 = in_w1->value();
    static constexpr double ERRORS[] = {1e-4, 1e-5, 1e-6};
    c.error = ERRORS[std::clamp(cmb_error->currentIndex(), 0, 2)];
    c.factor = in_factor->value();
    return c;
}

std::vector<SectionAirfoil> QuorvelDialog::sections() const {
    std::vector<SectionAirfoil> out;
    for (int row = 0; row < table->rowCount(); ++row) {
        SectionAirfoil s;
        for (size_t i = 0; i < QUORVEL_SECTION_COLUMNS.size(); ++i) {
            const SectionColumn& c = QUORVEL_SECTION_COLUMNS[i];
            const QTableWidgetItem* item = table->item(row, table_col(int(i)));
            const QString text = item ? item->text().trimmed() : QString();
            const std::optional<double> value = parse_double(text.toStdString());
            if (!value || !std::isfinite(*value)) {
                throw QuorvelError("翼型断面テーブルの " + std::to_string(row + 1) + "行目「" + c.header +
                                   "」が数値ではありません: '" + text.toStdString() + "'");
            }
            s.*c.field = *value;
        }
        out.push_back(s);
    }
    return out;
}

void QuorvelDialog::_load_defaults() {
    const QuorvelCondition c;
    in_blades->setValue(c.n_blades);
    in_uinf->setValue(c.uinf);
    in_rpm->setValue(c.rpm);
    in_radius->setValue(c.radius);
    in_radius_in->setValue(c.radius_in);
    in_power->setValue(c.power);
    in_thrust->setValue(c.thrust);
    in_rho->setValue(c.rho);
    in_nu->setValue(c.nu * 1e6);
    in_ndiv->setValue(c.n_div);
    in_w1->setValue(c.w1);
    // The limit the window opens with (the fast one), like every other value here.
    cmb_error->setCurrentIndex(0);
    in_factor->setValue(c.factor);
    set_sections({SectionAirfoil{.position = 0.0}, SectionAirfoil{.position = 1.0}});
    _show_status(QStringLiteral("空力設計の既定値を読み込みました"));
}

void QuorvelDialog::_load_from_model() {
    const geometry::PropellerSpec& spec = _target->spec();
    in_blades->setValue(spec.n_blades);
    in_radius->setValue(spec.diameter_mm * MM / 2.0);
    in_radius_in->setValue(spec.hub_radius_mm * MM);
    in_rpm->setValue(std::max(_target->rpm(), 1.0));
}

// ------------------------------------------------------------ calculate

void QuorvelDialog::calculate() {
    if (busy()) return;
    // A condition a box cannot read is told, not designed for with the value
    // the box held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    std::shared_ptr<const QuorvelProp> prop;
    std::optional<QuorvelResult> result;
    const QString key = method_key();
    const bool ok = run_design_step<QuorvelError>(
        [&] {
            const QuorvelCondition c = condition();
            // The designs take the air as incompressible.
            if (auto past = geometry::tip_past_sound(c.radius, c.rpm, c.uinf)) throw QuorvelError(*past);
            prop = std::make_shared<const QuorvelProp>(c, sections());
            if (key == QStringLiteral("harada")) return;
            if (key == QStringLiteral("larrabee_power")) {
                result.emplace(prop->design_larrabee("power"));
            } else if (key == QStringLiteral("larrabee_thrust")) {
                result.emplace(prop->design_larrabee("thrust"));
            } else {
                result.emplace(prop->design_bem());
            }
        },
        *_prompts, this, QStringLiteral("計算できません"), QStringLiteral("計算エラー"));
    if (!ok) return;
    if (result) {
        _finish(prop, std::move(*result));
        return;
    }
    _runner->start(
        QStringLiteral("空力設計"), QStringLiteral("渦法(Harada)で計算中..."),
        [prop](const quorvel::Progress& progress) { return prop->design_harada(progress); },
        [this, prop](std::optional<QuorvelResult> done, std::exception_ptr error) {
            if (done) return _finish(prop, std::move(*done));
            show_design_error<QuorvelError>(error, *_prompts, this, QStringLiteral("計算できません"),
                                            QStringLiteral("計算エラー"),
                                            [this] { _show_status(QStringLiteral("渦法の計算をキャンセルしました")); });
        });
}

void QuorvelDialog::_finish(std::shared_ptr<const QuorvelProp> prop, QuorvelResult result) {
    _prop = std::move(prop);
    _result = std::move(result);
    _design_kept = false;
    _update_output(*_result);
    for (QPushButton* b : {btn_apply, btn_save_csv, btn_analysis}) b->setEnabled(true);
    // Past the light-loading theory the figures stand, but not as a sound
    // design.
    if (_result->beyond_light_loading) {
        _show_status(halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)));
        return;
    }
    _show_status(QStringLiteral("空力設計を計算しました (") + QString::fromStdString(_result->method) +
                 QStringLiteral(" / η = ") + fixed_text(_result->efficiency, 1) + QStringLiteral(" %)"));
}

void QuorvelDialog::_update_output(const QuorvelResult& r) {
    const QString method = QString::fromStdString(r.method);
    QStringList second{QStringLiteral("最大コード長 = ") +
                       figure_qtext(r.chord.size() ? r.chord.maxCoeff() * 1000.0 : 0.0, 1) + QStringLiteral(" mm")};
    // The vortex method finds no displacement velocity ratio (its result
    // leaves ζ at 0): a "ζ = 0.0000" beside its thrust read as an unloaded
    // wake. Only the Larrabee and BEM designs show it, as the result text does.
    if (r.zeta > 0.0) second << QStringLiteral("ζ = ") + figure_qtext(r.zeta, 4);
    second << QStringLiteral("反復 = ") + QString::number(r.iterations) + QStringLiteral(" 回");
    std::vector<QStringList> lines{
        {QStringLiteral("<b>") + method + QStringLiteral("</b>"),
         QStringLiteral("<b>推力 T = ") + figure_qtext(r.thrust, 2) + QStringLiteral(" N</b>"),
         QStringLiteral("<b>パワー P = ") + figure_qtext(r.power, 1) + QStringLiteral(" W</b>"),
         QStringLiteral("<b>効率 η = ") + fixed_text(r.efficiency, 2) + QStringLiteral(" %</b>")},
        second};
    if (const auto& t = r.theory) {
        lines.push_back({QString::fromUtf8(larrabee::DESIGN_THEORY_FIGURES) + QStringLiteral(": T = ") +
                             figure_qtext(t->thrust, 2) + QStringLiteral(" N"),
                         QStringLiteral("P = ") + figure_qtext(t->power, 1) + QStringLiteral(" W"),
                         QStringLiteral("η = ") + fixed_text(t->efficiency, 2) + QStringLiteral(" %")});
    }
    for (const auto& [shown, note] : {std::pair{r.beyond_light_loading, larrabee::BEYOND_LIGHT_LOADING},
                                      std::pair{r.few_blades, larrabee::FEW_BLADES_TIP_FACTOR},
                                      std::pair{r.heavy_loading, larrabee::HEAVY_LOADING_TIP_FACTOR},
                                      std::pair{r.large_hub, larrabee::LARGE_HUB_NO_HUB_LOSS}}) {
        if (shown) {
            lines.push_back({QStringLiteral("<b style='color:#a51d20;'>") + QString::fromUtf8(note) +
                             QStringLiteral("</b>")});
        }
    }
    show_summary(lbl_summary, lines);
    plot_chord->set_series({series(method, r.r, r.chord * 1000.0)});
    plot_phi->set_series({series(method, r.r, r.phi_deg())});
    plot_gamma->set_series({series(method, r.r, r.gamma)});
    plot_re->set_series({series(method, r.r, r.reynolds / 1000.0)});
    plot_cl->set_series({series(method, r.r, r.cls)});
    plot_cd->set_series({series(method, r.r, r.cds)});
    // Line by line, so that the table's columns stay as written.
    LanguageManager::show_composed(txt_result, QString::fromStdString(quorvel::format_result_text(r)), true);
}

// ---------------------------------------------------- apply, save, analysis

void QuorvelDialog::_apply_to_model() {
    if (!_result) return;
    const QuorvelResult& r = *_result;
    const double bound = std::max(0.04 * r.condition.radius, r.condition.radius_in);
    std::vector<Eigen::Index> used;
    for (Eigen::Index i = 0; i < r.r.size(); ++i)
        if (r.r[i] >= bound) used.push_back(i);
    if (used.size() < 4) {
        _prompts->warn(this, QStringLiteral("適用できません"), QStringLiteral("有効な半径方向の点が少なすぎます。"));
        return;
    }
    if (!blade_cut_accepted(*_prompts, this, _target->spec().n_blades, r.condition.n_blades, in_blades->maximum(),
                            [this](const QString& text) { _show_status(text); }))
        return;
    const Eigen::Index n = Eigen::Index(used.size());
    Eigen::VectorXd rr(n), chord(n), theta(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        rr[k] = r.r[used[size_t(k)]];
        chord[k] = r.chord[used[size_t(k)]];
        theta[k] = r.theta[used[size_t(k)]];
    }
    const bool ok = guarded_action(*_prompts, this, QStringLiteral("適用できません"), [&] {
        geometry::PropellerSpec changed = _target->spec();
        changed.n_blades = r.condition.n_blades;
        geometry::apply_blade_design(changed, rr, chord, theta, "空力");
        check_design_storable(changed);
        _target->spec() = std::move(changed);
    });
    if (!ok) return;
    _design_kept = true;
    _target->set_rpm(r.condition.rpm);
    _target->reset_geometry();
    const geometry::PropellerSpec& spec = _target->spec();
    _show_status(QStringLiteral("空力設計(") + QString::fromStdString(r.method) +
                 QStringLiteral(")を3Dモデルへ適用しました (D = ") + fixed_text(spec.diameter_mm, 0) +
                 QStringLiteral(" mm / ") + QString::number(spec.n_blades) + QStringLiteral("枚)"));
}

void QuorvelDialog::_save_csv() {
    if (!_result) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("設計結果をCSVで保存"),
                                                 QStringLiteral("prop_design.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    if (!guarded_action(*_prompts, this, QStringLiteral("出力できません"),
                        [&] { quorvel::write_prop_csv(*_result, std::filesystem::path(path.toStdString())); }, {path})) {
        return;
    }
    _design_kept = true;
    _show_status(QStringLiteral("設計結果を保存しました: ") + LanguageManager::user_part(path));
}

void QuorvelDialog::_open_analysis() {
    if (!_result || !_prop) return;
    QuorvelAnalysisDialog dialog(_prop, *_result, this, _prompts);
    dialog.exec();
}

void QuorvelDialog::_show_status(const QString& text) { _target->show_status(text); }

// ============================================================ off-design

QuorvelAnalysisDialog::QuorvelAnalysisDialog(std::shared_ptr<const QuorvelProp> prop, QuorvelResult design,
                                             QWidget* parent, DesignPrompts* prompts)
    : QDialog(parent),
      _prop(std::move(prop)),
      _design(std::move(design)),
      _prompts(prompts ? prompts : &DesignPrompts::standard()),
      _runner(new DesignRunner(this)) {
    setWindowTitle(QStringLiteral("性能解析 (off-design)"));
    fit_to_screen(this, 880, 620);
    const QuorvelCondition& c = _design.condition;

    auto* left = new QWidget;
    left->setFixedWidth(280);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("解析条件 (設計値からの差分)"));
    auto* form = new QFormLayout(group);
    // The pane keeps its width: a caption too long beside its field (the
    // English ones) puts the field under it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    in_dtheta = design_spin(0.0, -30.0, 30.0, QStringLiteral(" deg"), 2, 0.5);
    in_drpm = design_spin(0.0, 1.0 - c.rpm, 10000.0, QStringLiteral(" rpm"), 1, 5.0);
    in_duinf = design_spin(0.0, 0.1 - c.uinf, 100.0, QStringLiteral(" m/s"), 2, 0.5);
    in_rho = design_spin(c.rho, 0.05, 5.0, QStringLiteral(" kg/m^3"), 3, 0.01);
    in_nu = design_spin(c.nu * 1e6, 0.1, 200.0, QStringLiteral("×10⁻⁶ m²/s"), 3, 0.1);
    form->addRow(QStringLiteral("ピッチ角の減少 Δθ:"), in_dtheta);
    form->addRow(QStringLiteral("回転数の増分 Δrpm:"), in_drpm);
    form->addRow(QStringLiteral("機速の増分 ΔV:"), in_duinf);
    form->addRow(QStringLiteral("空気密度 ρ:"), in_rho);
    form->addRow(QStringLiteral("動粘性係数 ν:"), in_nu);
    left_layout->addWidget(group);
    auto* info = new QLabel(QStringLiteral("設計値: ") + fixed_text(c.rpm, 0) + QStringLiteral(" rpm / ") +
                            fixed_text(c.uinf, 2) + QStringLiteral(" m/s\n手法: ") +
                            QString::fromStdString(_design.method));
    info->setStyleSheet(QStringLiteral("color:#556;"));
    left_layout->addWidget(info);
    auto* run = new QPushButton(QStringLiteral("解析実行"));
    run->setDefault(true);
    connect(run, &QPushButton::clicked, this, [this] { run_analysis(); });
    left_layout->addWidget(run);
    lbl_result = summary_label(QStringLiteral("—"));
    left_layout->addWidget(lbl_result);
    left_layout->addStretch(1);

    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    plot_cl = new PlotWidget(QStringLiteral("position [m]"), QStringLiteral("Cl"));
    plot_gamma = new PlotWidget(QStringLiteral("position [m]"), QStringLiteral("Gamma [m^2/s]"));
    right_layout->addWidget(plot_cl);
    right_layout->addWidget(plot_gamma);

    QHBoxLayout* buttons = dialog_frame(this, left, right);
    buttons->addStretch(1);
    buttons->addWidget(close_button(this));

    _show_standard();
}

QuorvelAnalysisDialog::~QuorvelAnalysisDialog() { _runner->stop_and_wait(); }

bool QuorvelAnalysisDialog::_ask_before_closing() {
    return !_runner->running() ||
           _prompts->ask_yes_no(this, QStringLiteral("計算の停止"),
                                QStringLiteral("性能解析の計算が実行中です。停止して閉じますか?"));
}

void QuorvelAnalysisDialog::reject() {
    if (!agrees_to_close()) return;
    _runner->stop_and_wait();
    QDialog::reject();
}

void QuorvelAnalysisDialog::_show_standard() {
    plot_cl->set_series({series(QStringLiteral("Standard"), _design.r, _design.cls)});
    plot_gamma->set_series({series(QStringLiteral("Standard"), _design.r, _design.gamma)});
}

void QuorvelAnalysisDialog::run_analysis() {
    if (busy()) return;
    // A change a box cannot read (an emptied Δrpm) is told, not analysed
    // with the value the box held before the typing; one typed and not
    // entered is taken in.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    const double d_theta = in_dtheta->value();
    const double d_rpm = in_drpm->value();
    const double d_uinf = in_duinf->value();
    const double rho = in_rho->value();
    const double nu = in_nu->value() * 1e-6;
    std::shared_ptr<const QuorvelProp> prop = _prop;
    // The analysis takes the air as incompressible, as the design did.
    const QuorvelCondition& at = prop->cond();
    if (auto past = geometry::tip_past_sound(at.radius, at.rpm + d_rpm, at.uinf + d_uinf)) {
        _prompts->warn(this, QStringLiteral("解析できません"), QString::fromStdString(*past));
        return;
    }
    QuorvelResult design = _design;
    _runner->start(
        QStringLiteral("性能解析"), QStringLiteral("性能解析中..."),
        [prop, design, d_theta, d_rpm, d_uinf, rho, nu](const quorvel::Progress& progress) {
            return prop->analyze(design, d_theta, d_rpm, d_uinf, rho, nu, QuorvelProp::ANALYSIS_RELAX,
                                 QuorvelProp::ANALYSIS_ITERATIONS, progress);
        },
        [this](std::optional<QuorvelResult> done, std::exception_ptr error) {
            if (done) return _show_analysis(*done);
            show_design_error<QuorvelError>(error, *_prompts, this, QStringLiteral("解析できません"),
                                            QStringLiteral("解析エラー"));
        });
}

namespace {

// The word on a blade that does not propel at the analysed point, on a line
// of its own; empty for one that does.
QString propulsion_line(const QuorvelResult& r) {
    const char* note = propeller_analysis::propulsion_note(r.thrust, r.power);
    if (*note == '\0') return {};
    return QStringLiteral("<br><span style='color:#a51d20;'>") + QString::fromUtf8(note) + QStringLiteral("</span>");
}

}  // namespace

void QuorvelAnalysisDialog::_show_analysis(const QuorvelResult& r) {
    _analysis = r;
    plot_cl->set_series({series(QStringLiteral("Standard"), _design.r, _design.cls),
                         series(QStringLiteral("Analysis"), r.r, r.cls)});
    plot_gamma->set_series({series(QStringLiteral("Standard"), _design.r, _design.gamma),
                            series(QStringLiteral("Analysis"), r.r, r.gamma)});
    // Written in Japanese and shown in the language on show, so that a later
    // switch of language switches the whole summary, its note too.
    LanguageManager::show_text(
        lbl_result, QStringLiteral("<b>推力 T = ") + figure_qtext(r.thrust, 2) + QStringLiteral(" N</b><br><b>パワー P = ") +
                        figure_qtext(r.power, 1) + QStringLiteral(" W</b><br><b>効率 η = ") + fixed_text(r.efficiency, 2) +
                        QStringLiteral(" %</b><br>(") + fixed_text(r.condition.rpm, 0) + QStringLiteral(" rpm / ") +
                        fixed_text(r.condition.uinf, 2) + QStringLiteral(" m/s / 収束 ") +
                        QString::number(r.iterations) + QStringLiteral(" 回)") + propulsion_line(r));
}

}  // namespace halvane
