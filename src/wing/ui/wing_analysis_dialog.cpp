#include "wing/ui/wing_analysis_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <numbers>

#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/plot_widget.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/local_circulation_figure.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString fixed(double v, int decimals) { return qs(format_real(v, decimals)); }

PlotWidget* distribution_plot(const QString& ylabel) {
    auto* plot = new PlotWidget(QStringLiteral("スパン方向 y [m]"), ylabel);
    plot->x_from_zero = false;
    // The empty charts name the window's own run button.
    plot->prompt = QStringLiteral("「計算する」を押すとグラフが表示されます");
    return plot;
}

}  // namespace

WingAnalysisDialog::WingAnalysisDialog(TargetPtr glwidget_, QWidget* parent, Prompts* prompts)
    : QDialog(parent), glwidget(glwidget_), view(std::move(glwidget_)),
      _prompts(prompts ? *prompts : Prompts::standard()) {
    _update_title();
    _fit_to_screen(1500, 940, parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_fields_by_tab(scroll);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(_build_input_panel(), 0);
    geometry = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Strip);
    geometry->set_target(view);
    connect(geometry, &WingAnalysisGeometryEditor::geometry_applied, this, [this] { _geometry_applied(); });
    connect(geometry, &WingAnalysisGeometryEditor::airframe_registered, this,
            [this](const QString& name) { _on_registered(name); });
    top->addWidget(geometry, 1);
    column->addLayout(top, 0);
    // The figure of the method stands beside the results: in the top row
    // it would leave the wing table and its preview too little room (the
    // page then scrolled sideways on a 1366 px screen).
    auto* results = new QHBoxLayout;
    results->setSpacing(8);
    results->addWidget(_build_output_panel(), 1);
    results->addWidget(_build_figure_box(), 0);
    column->addLayout(results, 1);

    picker = new AnalysisAircraftPicker(spec().has_propeller ? aircraft::KIND_HPA : aircraft::KIND_GLIDER);
    connect(picker, &AnalysisAircraftPicker::applied, this,
            [this](const aircraft::AircraftSpec& a) { _apply_database_spec(a); });
    connect(picker, &AnalysisAircraftPicker::restored, this, [this] { _restore_modeling_spec(); });
    _show_target_status();
    column->addWidget(picker, 0);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    status = new QLabel(QStringLiteral("計算する を押してください"));
    status->setStyleSheet(QStringLiteral("color:#345;"));
    btn_run = new QPushButton(QStringLiteral("計算する"));
    btn_run->setDefault(true);
    connect(btn_run, &QPushButton::clicked, this, [this] { calculate(); });
    btn_csv = new QPushButton(QStringLiteral("分布をCSVで保存..."));
    btn_csv->setEnabled(false);
    connect(btn_csv, &QPushButton::clicked, this, [this] { _save_csv(); });
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(status, 1);
    bottom->addWidget(btn_run);
    bottom->addWidget(btn_csv);
    bottom->addWidget(close);
    outer->addLayout(bottom);
    info->setText(_planform_text());
}

const aircraft::AircraftSpec& WingAnalysisDialog::spec() const {
    static const aircraft::AircraftSpec none;
    const aircraft::AircraftSpec* a = view ? view->airframe() : nullptr;
    return a ? *a : none;
}

QGroupBox* WingAnalysisDialog::_build_input_panel() {
    auto* box = new QGroupBox(QStringLiteral("解析の条件"));
    box->setMaximumWidth(330);
    keep_layout_room(box, QSize(300, 0));
    auto* form = new QFormLayout(box);
    method = new QComboBox;
    method->addItem(QStringLiteral("局所運動量理論 (NAL TR-657)"), QStringLiteral("lmt"));
    method->addItem(QStringLiteral("局所循環法 (楕円翼の重ね合わせ)"), QStringLiteral("lcm"));
    keep_choices_whole(method);
    speed = double_spin(12.0, 1.0, 120.0, 2, QStringLiteral(" m/s"), 1.0);
    alpha = double_spin(4.0, -15.0, 20.0, 2, QStringLiteral(" °"), 0.5);
    density = double_spin(1.225, 0.5, 1.5, 3, QStringLiteral(" kg/m³"), 0.005);
    slope = double_spin(2.0 * std::numbers::pi, 3.0, 8.0, 3, QString(), 0.1);
    divisions = new_whole_number_box();
    divisions->setRange(4, 200);
    divisions->setValue(50);
    upwash = new QCheckBox(QStringLiteral("翼端外の吹上げを含める"));
    upwash->setChecked(true);
    use_twist = new QCheckBox(QStringLiteral("ねじり下げを迎角に反映する"));
    use_twist->setChecked(true);
    info = new QLabel;
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color:#345; font-size: 11px;"));
    // The method's names are longer than a field: the choice takes a line
    // of its own below its label.
    form->addRow(new QLabel(QStringLiteral("計算法:")));
    form->addRow(method);
    form->addRow(QStringLiteral("対気速度:"), speed);
    form->addRow(QStringLiteral("胴体の迎角:"), alpha);
    // Neither method gives its sections a zero-lift angle: the root's angle
    // enters their lift relation as it is, as on the local circulation tab.
    explain_angle(*form, *alpha, ANGLE_FROM_ROOT_ZERO_LIFT_TIP);
    form->addRow(QStringLiteral("空気密度:"), density);
    form->addRow(QStringLiteral("2次元揚力傾斜 a₀:"), slope);
    form->addRow(QStringLiteral("分割数 n:"), divisions);
    form->addRow(upwash);
    form->addRow(use_twist);
    form->addRow(info);
    return box;
}

QGroupBox* WingAnalysisDialog::_build_figure_box() {
    auto* box = new QGroupBox(QStringLiteral("局所循環法の考え方"));
    box->setMaximumWidth(430);
    keep_layout_room(box, QSize(360, 0));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(new LocalCirculationFigure);
    layout->addWidget(scroll);
    return box;
}

QTabWidget* WingAnalysisDialog::_build_output_panel() {
    auto* tabs = new QTabWidget;
    auto* first = new QWidget;
    auto* first_layout = new QVBoxLayout(first);
    plot_lift = distribution_plot(QStringLiteral("揚力 dL/dy [N/m]"));
    plot_circ = distribution_plot(QStringLiteral("循環 Γ [m²/s]"));
    first_layout->addWidget(plot_lift, 1);
    first_layout->addWidget(plot_circ, 1);
    tabs->addTab(first, QStringLiteral("揚力・循環の分布"));
    auto* second = new QWidget;
    auto* second_layout = new QVBoxLayout(second);
    plot_down = distribution_plot(QStringLiteral("吹下し w [m/s]"));
    second_layout->addWidget(plot_down, 1);
    tabs->addTab(second, QStringLiteral("吹下し分布"));
    text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;"));
    tabs->addTab(text, QStringLiteral("結果"));
    return tabs;
}

QString WingAnalysisDialog::_planform_text() const {
    const aircraft::AircraftSpec& a = spec();
    const auto sections = a.planform_sections();
    QStringList points;
    for (const auto& p : sections)
        points << fixed(p.s * a.span_m / 2.0, 2) + "m:" + fixed(p.chord_m, 2) + "m";
    return QStringLiteral("モデリング中の主翼を使います。\n") + "翼幅 " + fixed(a.span_m, 2) + " m / 主翼面積 " +
           fixed(a.wing_area(), 2) + " m² / AR " + fixed(a.aspect_ratio(), 1) + "\n平面形(" +
           QString::number(static_cast<int>(sections.size()) - 1) + " 段): " + points.join("  ") +
           "\nねじり下げ(翼端) " + fixed(a.twist_deg, 1) + "°";
}

void WingAnalysisDialog::_update_title() {
    // The airframe's name as the user typed it, in either language.
    LanguageManager::show_composed_title(this, QStringLiteral("主翼の空力解析 — ") +
                                                   LanguageManager::user_part(qs(spec().label)) +
                                                   QStringLiteral(" (局所運動量理論 / 局所循環法)"));
}

QRect WingAnalysisDialog::fitted_rect(const QRect& g, int width, int height) {
    width = std::min(width, g.width() - 60);
    height = std::min(height, g.height() - 100);
    return {g.x() + std::max((g.width() - width) / 2, 0), g.y() + 30, width, height};
}

void WingAnalysisDialog::_fit_to_screen(int width, int height, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(width, height);
        return;
    }
    const QRect r = fitted_rect(screen->availableGeometry(), width, height);
    resize(r.size());
    move(r.topLeft());
}

void WingAnalysisDialog::done(int result) {
    if (may_drop_unapplied_tables(this, _prompts)) QDialog::done(result);
}

void WingAnalysisDialog::set_target(TargetPtr target) {
    view = std::move(target);
    geometry->set_target(view);
    info->setText(_planform_text());
    _update_title();
    dist.reset();
    btn_csv->setEnabled(false);
    text->setPlainText(QString());
    for (PlotWidget* plot : {plot_lift, plot_circ, plot_down}) plot->set_series({});
    status->setText(QStringLiteral("計算する を押してください"));
}

void WingAnalysisDialog::_apply_database_spec(const aircraft::AircraftSpec& a) {
    if (may_drop_unapplied_tables(this, _prompts, TableDrop::Reloading)) {
        _db_target = AirframeTarget::from_store(a);
        set_target(_db_target);
    }
    _show_target_status();
}

void WingAnalysisDialog::_restore_modeling_spec() {
    if (may_drop_unapplied_tables(this, _prompts, TableDrop::Reloading)) {
        _db_target.reset();
        set_target(glwidget);
    }
    _show_target_status();
}

void WingAnalysisDialog::_show_target_status() {
    const QString label = LanguageManager::user_part(qs(spec().label));
    if (_db_target) {
        picker->set_status(label + QStringLiteral("（データベース）"), true);
    } else {
        picker->set_status(QStringLiteral("モデリング中の機体（") + label + QStringLiteral("）"));
    }
}

void WingAnalysisDialog::_geometry_applied() { info->setText(_planform_text()); }

void WingAnalysisDialog::_on_registered(const QString&) { picker->refresh(); }

WingConditions WingAnalysisDialog::_conditions() const {
    WingConditions c;
    c.speed = speed->value();
    c.alpha_deg = alpha->value();
    c.density = density->value();
    c.slope = slope->value();
    c.divisions = divisions->value();
    c.upwash = upwash->isChecked();
    c.use_twist = use_twist->isChecked();
    return c;
}

void WingAnalysisDialog::calculate() {
    // A condition a box cannot read is told, not calculated with the value
    // the box held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, typed_numbers_refusal(this))) return;
    const aircraft::AircraftSpec& a = spec();
    const WingConditions c = _conditions();
    const std::string key = method->currentData().toString().toStdString();
    WingRun run;
    try {
        run = run_main_wing(a, key, c);
    } catch (const std::exception& e) {
        _prompts.warn(this, QStringLiteral("計算できません"), qs(error_text(e)));
        return;
    }
    dist = run.dist;
    plot_lift->set_series({{QStringLiteral("揚力 dL/dy"), to_vector(run.dist.y), to_vector(run.dist.lift), {}}});
    plot_circ->set_series({{QStringLiteral("循環 Γ"), to_vector(run.dist.y), to_vector(run.dist.circulation), {}}});
    plot_down->set_series({{QStringLiteral("吹下し w"), to_vector(run.dist.y), to_vector(run.dist.downwash), {}}});
    // The report's airframe line names the airframe as the user typed it,
    // in either language; the rest of the report is translated.
    QString report = qs(main_wing_report(method->currentText().toStdString(), a, c, run));
    const QString airframe_line = qs(report_label("機体") + a.label + "\n");
    if (!a.label.empty() && report.contains(airframe_line)) {
        report.replace(report.indexOf(airframe_line), airframe_line.size(),
                       qs(report_label("機体")) + LanguageManager::user_part(qs(a.label)) + QLatin1Char('\n'));
    }
    LanguageManager::write_composed(text, report);
    btn_csv->setEnabled(true);
    status->setText(qs(main_wing_status(key, run)));
}

void WingAnalysisDialog::_save_csv() {
    if (!dist) return;
    const QString path = _prompts.ask_save_path(this, QStringLiteral("分布をCSVで保存"),
                                                QStringLiteral("wing_lmt_distribution.csv"),
                                                QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty()) return;
    try {
        save_distribution_csv(std::filesystem::path(path.toStdString()), *dist);
    } catch (const std::exception& e) {
        _prompts.warn(this, QStringLiteral("保存できません"), LanguageManager::with_user_path(qs(error_message(e)), path));
        return;
    }
    LanguageManager::write_composed(status, QStringLiteral("CSV を保存しました: ") + LanguageManager::user_part(path));
}

}  // namespace halvane::wing
