#include "structure/ui/structural_analysis_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "aircraft/builtin_section.h"
#include "aircraft/section_zero_lift.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/grid_keys.h"
#include "common/ui/logging.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "common/ui/qt_tr.h"
#include "structure/ui/structure_plot.h"
#include "structure/ui/wood_spar_view.h"
#include "wing/ui/lifting_line_sweep_dialog.h"

Q_DECLARE_METATYPE(halvane::structure::StructuralRunPtr)

namespace halvane::structure {

namespace {

const QString TITLE = QStringLiteral("構造解析");
const QString IDEOGRAPHIC_SPACE = QString(QChar(0x3000));

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Restores the "1 G" button and the cursor however the trim ends.
class BusyGuard {
public:
    explicit BusyGuard(QPushButton* button) : button_(button) {
        button_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard() {
        QApplication::restoreOverrideCursor();
        if (button_) button_->setEnabled(true);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    QPointer<QPushButton> button_;
};

}  // namespace

QString failure_text(const std::exception& error) { return QString::fromStdString(error_text(error)); }

QString safety_factor_text(double factor) {
    // The slack keeps a factor given as 1.2 (1.19999…) at 1.200.
    return qs(format_fixed(std::floor(factor * 1000.0 + 1e-9) / 1000.0, 3));
}

// ------------------------------------------------------------------ worker

StructureWorker::StructureWorker(aircraft::AircraftSpec airframe, StructuralSettings settings, QObject* parent,
                                 const std::vector<wing::MethodEntry>* table)
    : QThread(parent), airframe_(std::move(airframe)), settings_(std::move(settings)), table_(table) {
    qRegisterMetaType<StructuralRunPtr>();
}

void StructureWorker::run() {
    try {
        const wing::SweepProgress progress = [this](int done, int total, const std::string& message) {
            emit advanced(done, std::max(total, 1), qs(message));
        };
        const wing::SweepCancelled cancelled = [this] { return isInterruptionRequested(); };
        wing::SweepResult sweep = wing::run_sweep(airframe_, sweep_settings(settings_), progress, cancelled, table_);
        if (isInterruptionRequested()) throw Cancelled("構造計算を停止しました");
        auto [structure, cases] = calculate_cases(airframe_, sweep, settings_);
        emit completed(std::make_shared<const StructuralRun>(
            StructuralRun{std::move(structure), std::move(sweep), std::move(cases)}));
    } catch (const std::exception& e) {
        emit failed(failure_text(e));
    } catch (...) {
        emit failed(QStringLiteral("Error: 不明なエラー"));
    }
}

// ------------------------------------------------------------------- panel

StructuralAnalysisPanel::StructuralAnalysisPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* intro = new QLabel(QStringLiteral(
        "選択した揚力線理論（LLT）の翼幅荷重を使い、主翼を翼根固定の梁としてせん断力・曲げモーメント・たわみ・ねじり角・曲げ応力を計算します。"
        "符号は、曲げ・たわみは上向きが正（負なら自重が勝って下へ曲がる）、ねじりは頭上げが正です。荷重倍数は空気力と主翼自重の両方に掛かります。"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Horizontal);
    layout->addWidget(splitter, 1);

    // Settings pane.
    auto* settings_widget = new QWidget;
    auto* settings_layout = new QVBoxLayout(settings_widget);

    auto* flight = new QGroupBox(QStringLiteral("飛行・LLT荷重条件"));
    auto* flight_form = new QFormLayout(flight);
    alpha = double_spin(3.0, -20.0, 25.0, 2, QStringLiteral(" °"));
    trim_button = new QPushButton(QStringLiteral("1 G"));
    trim_button->setFixedWidth(42);
    take_own_enter_only(trim_button);
    trim_button->setToolTip(QStringLiteral("いまの速度・空気密度で、主翼の揚力が機体重量とつり合う迎角を\n"
                                           "揚力線理論から求めて入れます(荷重倍数はこの 1 G に掛かります)。"));
    connect(trim_button, &QPushButton::clicked, this, [this] { set_trim_alpha(); });
    auto* alpha_row = new QHBoxLayout;
    alpha_row->setContentsMargins(0, 0, 0, 0);
    alpha_row->addWidget(alpha, 1);
    alpha_row->addWidget(trim_button);
    flight_form->addRow(QStringLiteral("胴体迎角"), alpha_row);
    speed = double_spin(12.0, 1.0, 80.0, 2, QStringLiteral(" m/s"));
    flight_form->addRow(QStringLiteral("速度"), speed);
    rho = double_spin(1.225, 0.5, 2.0, 3, QStringLiteral(" kg/m³"));
    flight_form->addRow(QStringLiteral("空気密度 ρ"), rho);
    zero_lift = double_spin(0.0, -15.0, 10.0, 2, QStringLiteral(" °"));
    flight_form->addRow(QStringLiteral("零揚力迎角"), zero_lift);
    slope = double_spin(6.283, 3.0, 8.0, 3, QStringLiteral(" /rad"));
    flight_form->addRow(QStringLiteral("2次元揚力傾斜"), slope);
    cm0 = double_spin(-0.05, -0.4, 0.2, 3);
    cm0->setSingleStep(0.01);
    cm0->setToolTip(QStringLiteral("翼型自身の空力モーメント係数(頭下げが負)。\n"
                                   "ねじり荷重に q·c²·Cm0 として効きます。キャンバー翼では\n"
                                   "弾性軸まわりの揚力モーメントと同じくらいの大きさになります。"));
    flight_form->addRow(QStringLiteral("翼型 Cm0"), cm0);
    samples = new_whole_number_box();
    samples->setRange(wing::MIN_SAMPLES, 1001);
    samples->setValue(181);
    flight_form->addRow(QStringLiteral("LLT分布点数"), samples);
    settings_layout->addWidget(flight);

    auto* structure = new QGroupBox(QStringLiteral("強度・構造条件"));
    auto* structure_form = new QFormLayout(structure);
    struct Field {
        QDoubleSpinBox** member;
        const char* label;
        double value, low, high;
        int decimals;
        const char* suffix;
    };
    // The stiffnesses reach down to a model's spar: a 5 × 10 mm spruce spar
    // of a 1 m glider is about 4 N·m², a 2 mm carbon rod 0.1. A floor of
    // 1000 stood for a second moment of area ten times the spar's, and so for
    // a stress ten times too low, at any modulus the window allows.
    const Field fields[] = {
        {&load_factor, "制限荷重倍数", 1.0, -3.0, 12.0, 2, " G"},
        {&wing_mass, "主翼構造重量", 20.0, 0.0, 500.0, 1, " kg"},
        {&ei_root, "翼根 曲げ剛性 EI", 2000000, STIFFNESS_FLOOR, 1000000000, 2, " N·m²"},
        {&ei_tip, "翼端 曲げ剛性 EI", 150000, STIFFNESS_FLOOR, 1000000000, 2, " N·m²"},
        {&gj_root, "翼根 ねじり剛性 GJ", 500000, STIFFNESS_FLOOR, 1000000000, 2, " N·m²"},
        {&gj_tip, "翼端 ねじり剛性 GJ", 50000, STIFFNESS_FLOOR, 1000000000, 2, " N·m²"},
        {&young, "材料ヤング率 E", 70.0, 1.0, 250.0, 1, " GPa"},
        {&allowable, "許容曲げ応力", 250.0, 1.0, 2000.0, 1, " MPa"},
        {&spar_depth, "桁高さ", 0.65, 0.05, 1.0, 2, " ×翼厚"},
        {&elastic_axis, "弾性軸位置", 0.35, 0.05, 0.8, 2, " c"},
    };
    for (const Field& f : fields) {
        *f.member = double_spin(f.value, f.low, f.high, f.decimals, QString::fromUtf8(f.suffix));
        structure_form->addRow(QString::fromUtf8(f.label), *f.member);
    }
    stations = new_whole_number_box();
    stations->setRange(11, 201);
    stations->setValue(51);
    structure_form->addRow(QStringLiteral("半翼ステーション数"), stations);
    settings_layout->addWidget(structure);

    auto* methods = new QGroupBox(QStringLiteral("構造荷重に使うLLT"));
    auto* methods_layout = new QVBoxLayout(methods);
    for (const auto& [key, label] : wing::available_methods()) {
        auto* box = new QCheckBox(wing::method_caption(label));
        box->setChecked(key == "schrenk" || key == "prandtl" || key == "weissinger_l");
        methods_layout->addWidget(box);
        method_boxes.emplace_back(key, box);
        connect(box, &QCheckBox::toggled, this, [this] { show_read_fields(); });
    }
    show_read_fields();
    auto* all_row = new QHBoxLayout;
    auto* all_on = new QPushButton(QStringLiteral("全選択"));
    auto* all_off = new QPushButton(QStringLiteral("全解除"));
    for (QPushButton* b : {all_on, all_off}) take_own_enter_only(b);
    connect(all_on, &QPushButton::clicked, this, [this] { set_all(true); });
    connect(all_off, &QPushButton::clicked, this, [this] { set_all(false); });
    all_row->addWidget(all_on);
    all_row->addWidget(all_off);
    methods_layout->addLayout(all_row);
    settings_layout->addWidget(methods);
    settings_layout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(settings_widget);
    // As wide as the fields and captions need, in either language: the
    // results beside it take the rest.
    keep_scrolled_width(scroll);
    splitter->addWidget(scroll);

    // Results pane.
    auto* results = new QWidget;
    auto* results_layout = new QVBoxLayout(results);
    results_layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    struct PlotSpec {
        const char* tab;
        ResultField field;
        const char* title;
        const char* unit;
    };
    const PlotSpec plot_specs[] = {
        {"曲げ", &StructureResult::bending_moment, "曲げモーメント分布", "M [N·m]"},
        {"せん断", &StructureResult::shear, "せん断力分布", "V [N]"},
        {"たわみ", &StructureResult::deflection, "主翼たわみ分布", "w [m]"},
        {"ねじり", &StructureResult::twist_deg, "主翼ねじり角分布", "φ [deg]"},
    };
    for (const PlotSpec& p : plot_specs) {
        auto* plot = new StructurePlot(p.field, QString::fromUtf8(p.title), QString::fromUtf8(p.unit));
        plots.push_back(plot);
        tabs->addTab(plot, QString::fromUtf8(p.tab));
    }
    results_layout->addWidget(tabs, 3);
    table = new QTableWidget(0, 7);
    table->setHorizontalHeaderLabels({QStringLiteral("LLT手法"), QStringLiteral("翼根せん断力 [N]"),
                                      QStringLiteral("翼根曲げ [N·m]"), QStringLiteral("翼端たわみ [m]"),
                                      QStringLiteral("翼端ねじり [°]"), QStringLiteral("最大応力 [MPa]"),
                                      QStringLiteral("安全率")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The method's name whole: in a dock the table scrolls sideways.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    keep_header_titles_whole(table->horizontalHeader());
    table->verticalHeader()->setVisible(false);
    take_grid_keys(table);
    results_layout->addWidget(table, 2);
    splitter->addWidget(results);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({330, 900});

    progress = new QProgressBar;
    progress->hide();
    layout->addWidget(progress);
    // The line names the airframe and the files as the user typed them: every
    // text of it is composed in the language on show.
    status_ = new QLabel;
    LanguageManager::show_composed(status_, QStringLiteral("LLT荷重と構造条件を選び、「構造計算」を押してください。"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    run_button = new QPushButton(QStringLiteral("選択したLLT荷重で構造計算"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    // Enter in a field starts the calculation.
    run_button->setDefault(true);
    stop_button = new QPushButton(QStringLiteral("停止"));
    stop_button->setEnabled(false);
    csv_button = new QPushButton(QStringLiteral("構造結果をCSV保存…"));
    csv_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, [this] { start_calculation(); });
    connect(stop_button, &QPushButton::clicked, this, [this] { stop_calculation(); });
    connect(csv_button, &QPushButton::clicked, this, [this] { export_csv(); });
    buttons->addWidget(run_button);
    buttons->addWidget(stop_button);
    buttons->addWidget(csv_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    stack_when_narrow(buttons);
    run_buttons_ = {run_button, stop_button, csv_button, progress};
}

// A method may run long: a running worker is asked to stop and handed over
// instead of being waited for here (hand_over_running_worker).
StructuralAnalysisPanel::~StructuralAnalysisPanel() { hand_over_running_worker(worker_, this); }

void StructuralAnalysisPanel::set_prompts(Prompts* prompts) { prompts_ = prompts; }

Prompts& StructuralAnalysisPanel::prompts() const { return prompts_ ? *prompts_ : Prompts::standard(); }

void StructuralAnalysisPanel::drop_results() {
    run_.reset();
    cases_.clear();
    for (StructurePlot* plot : plots) plot->set_cases({});
    table->setRowCount(0);
    csv_button->setEnabled(false);
}

bool StructuralAnalysisPanel::set_target(wing::TargetPtr target, const wing::TargetProgress& progress) {
    target_ = std::move(target);
    ++target_serial_;
    drop_results();

    const aircraft::AircraftSpec* airframe = target_ ? target_->airframe() : nullptr;
    QString label = QStringLiteral("機体");
    if (airframe) {
        if (!airframe->label.empty()) label = LanguageManager::user_part(qs(airframe->label));
        take_section_defaults(*airframe);
    } else {
        taken_section_.reset();
    }
    LanguageManager::show_composed(status_, QStringLiteral("解析対象: ") + label +
                     QStringLiteral(" — LLT荷重と構造条件を設定してください。（「1 G」ボタンで、つり合う迎角が入ります）"));
    if (progress) progress(1, 1, TITLE);
    return true;
}

std::pair<double, double> StructuralAnalysisPanel::section_defaults(const aircraft::AircraftSpec& airframe) const {
    // The moment of the built-in section of the airframe's camber.
    const double moment = std::max(std::min(aircraft::builtin_section_cm_quarter(airframe.camber), 0.0), cm0->minimum());
    // The sections' zero-lift angle, to which the lifting lines add the
    // twist; not flight_alpha0_deg, the whole wing's.
    const double sections = aircraft::sections_zero_lift_deg(airframe);
    const double alpha0 = std::isfinite(sections) ? sections : 0.0;
    return {moment, std::clamp(alpha0, zero_lift->minimum(), zero_lift->maximum())};
}

void StructuralAnalysisPanel::take_section_defaults(const aircraft::AircraftSpec& airframe) {
    taken_section_ = section_defaults(airframe);
    cm0->setValue(taken_section_->first);
    zero_lift->setValue(taken_section_->second);
}

void StructuralAnalysisPanel::follow_section() {
    const aircraft::AircraftSpec* airframe = target_ ? target_->airframe() : nullptr;
    if (!airframe || !taken_section_) return;
    // Called at each rebuild of the view: a catalogue that cannot be read
    // leaves the fields as they are (it is told when the next run reads it).
    try {
        if (section_defaults(*airframe) != *taken_section_) take_section_defaults(*airframe);
    } catch (const std::exception& e) {
        qCWarning(lc_app) << "follow_section" << e.what();
    }
}

bool StructuralAnalysisPanel::drop_outdated_results(const QString& why) {
    if (!run_ && cases_.empty()) return false;
    drop_results();
    LanguageManager::show_composed(status_, why);
    return true;
}

StructuralSettings StructuralAnalysisPanel::settings() const {
    StructuralSettings s;
    for (const auto& [key, box] : method_boxes)
        if (box->isChecked()) s.keys.push_back(key);
    if (s.keys.empty()) throw InvalidValue("構造荷重に使うLLTを1つ以上選択してください");
    if (!target_) throw InvalidValue("解析対象の機体がありません");
    s.alpha_deg = alpha->value();
    s.speed = speed->value();
    s.rho = rho->value();
    s.zero_lift_deg = zero_lift->value();
    s.slope_per_rad = slope->value();
    s.samples = samples->value();
    s.cm0 = cm0->value();
    s.load_factor = load_factor->value();
    s.wing_mass = wing_mass->value();
    s.ei_root = ei_root->value();
    s.ei_tip = ei_tip->value();
    s.gj_root = gj_root->value();
    s.gj_tip = gj_tip->value();
    s.young_gpa = young->value();
    s.allowable_mpa = allowable->value();
    s.spar_depth_ratio = spar_depth->value();
    s.elastic_axis = elastic_axis->value();
    s.stations_half = stations->value();
    return s;
}

void StructuralAnalysisPanel::start_calculation() {
    if (worker_) return;
    const auto taken = settings_for_run(this, prompts(), TITLE, [this] {
        StructuralSettings s = settings();
        const aircraft::AircraftSpec* airframe = target_->airframe();
        if (!airframe) throw InvalidValue("解析対象の機体がありません");
        return std::pair{std::move(s), airframe};
    });
    if (!taken) return;
    const auto& [s, airframe] = *taken;
    run_buttons_.show_running();
    LanguageManager::show_composed(status_, QStringLiteral("LLT荷重を計算しています…"));

    // The worker runs on its own copy of the airframe.
    auto* worker = new StructureWorker(*airframe, s, this, table_);
    worker_ = worker;
    run_signature_ = aircraft::airframe_signature(*airframe);
    const quint64 serial = target_serial_;
    connect(worker, &StructureWorker::advanced, this,
            [this](int done, int total, const QString& message) { advanced(done, total, message); });
    connect(worker, &StructureWorker::completed, this,
            [this, serial](const StructuralRunPtr& run) { completed(serial, run); });
    connect(worker, &StructureWorker::failed, this, [this, serial](const QString& message) { failed(serial, message); });
    connect(worker, &QThread::finished, this, [this] { finished(); });
    worker->start();
}

void StructuralAnalysisPanel::stop_calculation() {
    if (!worker_) return;
    worker_->requestInterruption();
    LanguageManager::show_composed(status_, QStringLiteral("停止を要求しました…"));
}

void StructuralAnalysisPanel::advanced(int done, int total, const QString& message) {
    progress->setRange(0, total);
    progress->setValue(done);
    LanguageManager::show_composed(status_, message);
}

namespace {

const QString STALE_TEXT =
    QStringLiteral("計算中に解析対象が変わったので、前の機体の構造計算結果は表示しません。もう一度計算してください。");

}  // namespace

bool StructuralAnalysisPanel::run_is_stale(quint64 serial) const {
    // The worker loaded its own copy of the airframe: an airframe edited in
    // the modelling view while it ran is not the one its figures describe.
    return serial != target_serial_ ||
           aircraft::airframe_signature(target_ ? target_->airframe() : nullptr) != run_signature_;
}

void StructuralAnalysisPanel::completed(quint64 serial, const StructuralRunPtr& run) {
    if (run_is_stale(serial)) {
        // The results on show are of the airframe before the change too.
        drop_results();
        LanguageManager::show_composed(status_, STALE_TEXT);
        return;
    }
    run_ = run;
    cases_ = run->cases;
    show_cases();

    const size_t failed_count = run->sweep.failed().size();
    double lowest = std::numeric_limits<double>::quiet_NaN();
    for (const StructuralCase& c : cases_)
        if (std::isnan(lowest) || c.safety_factor < lowest) lowest = c.safety_factor;
    QString text = QStringLiteral("構造計算完了: %1手法").arg(cases_.size());
    if (failed_count != 0) text += QStringLiteral(" / LLT失敗 %1手法").arg(failed_count);
    if (std::isfinite(lowest)) text += IDEOGRAPHIC_SPACE + QStringLiteral("最小安全率 ") + safety_factor_text(lowest);
    LanguageManager::show_composed(status_, text);
    csv_button->setEnabled(!cases_.empty());
}

void StructuralAnalysisPanel::show_cases() {
    for (StructurePlot* plot : plots) plot->set_cases(cases_);
    table->setRowCount(static_cast<int>(cases_.size()));
    auto signed_text = [](double v, int decimals) { return qs(format_real(v, decimals, 'f', true)); };
    for (size_t r = 0; r < cases_.size(); ++r) {
        const StructuralCase& c = cases_[r];
        const StructureResult& res = c.result;
        const QString cells[7] = {
            qs(c.label),
            signed_text(larger(res.root_shear_left, res.root_shear_right), 3),
            signed_text(larger(res.root_bending_moment_left, res.root_bending_moment_right), 3),
            signed_text(larger(res.tip_deflection_left, res.tip_deflection_right), 5),
            signed_text(larger(res.tip_twist_deg_left, res.tip_twist_deg_right), 5),
            qs(format_fixed(c.max_stress_pa / 1e6, 3)),
            std::isfinite(c.safety_factor) ? safety_factor_text(c.safety_factor) : QStringLiteral("∞"),
        };
        for (int column = 0; column < 7; ++column)
            table->setItem(static_cast<int>(r), column, new QTableWidgetItem(cells[column]));
    }
}

void StructuralAnalysisPanel::failed(quint64 serial, const QString& message) {
    if (run_is_stale(serial)) {
        // The results on show are of the airframe before the change too.
        drop_results();
        LanguageManager::show_composed(status_, STALE_TEXT);
        return;
    }
    LanguageManager::show_composed(status_, message);
    prompts().warn(this, TITLE, message);
}

void StructuralAnalysisPanel::finished() {
    if (StructureWorker* worker = worker_) worker->deleteLater();
    worker_ = nullptr;
    run_buttons_.show_ended();
}

void StructuralAnalysisPanel::show_read_fields() {
    std::vector<std::string> ticked;
    for (const auto& [key, box] : method_boxes)
        if (box->isChecked()) ticked.push_back(key);
    wing::show_read_fields(ticked, slope, samples);
}

void StructuralAnalysisPanel::set_all(bool checked) {
    for (const auto& [key, box] : method_boxes) box->setChecked(checked);
}

void StructuralAnalysisPanel::set_trim_alpha() {
    const aircraft::AircraftSpec* airframe = target_ ? target_->airframe() : nullptr;
    if (!airframe) {
        prompts().inform(this, TITLE, QStringLiteral("解析対象の機体がありません。"));
        return;
    }
    // A condition it reads that its box cannot read is told, not trimmed
    // for with the value the box held before the typing (the angle it fills
    // may hold anything; a closed field is passed over).
    if (tell_typed_numbers_refusal(this, prompts(), typed_numbers_refusal({speed, rho, zero_lift, slope, samples})))
        return;
    StructuralSettings s;
    s.speed = speed->value();
    s.rho = rho->value();
    s.zero_lift_deg = zero_lift->value();
    // With the field closed every ticked method keeps the thin-plate slope:
    // the trim balances their load, not that of the closed field's value.
    s.slope_per_rad = slope->isEnabled() ? slope->value() : 2.0 * std::numbers::pi;
    s.samples = samples->value();
    TrimResult trim;
    try {
        const BusyGuard busy(trim_button);
        trim = trim_alpha_deg(*airframe, s, 1.0, "prandtl", table_);
    } catch (const std::exception& e) {
        prompts().warn(this, TITLE, failure_text(e));
        return;
    }
    const double set = std::max(std::min(trim.alpha_deg, alpha->maximum()), alpha->minimum());
    alpha->setValue(set);
    QString text = QStringLiteral("1 G につり合う迎角 ") + qs(format_fixed(trim.alpha_deg, 2)) +
                   QStringLiteral("° を入れました（機体重量 ") + qs(format_fixed(airframe->flight_mass_kg * 9.80665, 0)) +
                   QStringLiteral(" N / 必要 CL ") + qs(format_fixed(trim.required_cl, 3)) +
                   QStringLiteral("）。荷重倍数はこの 1 G に掛かります。");
    const double cl_max = airframe->flight_cl_max;
    if (cl_max != 0.0 && trim.required_cl > cl_max)
        text += QStringLiteral(" — CLmax ") + qs(format_fixed(cl_max, 2)) + QStringLiteral(" を超えています。速度を上げてください。");
    if (std::fabs(set - trim.alpha_deg) > 1e-06)
        text += QStringLiteral(" — 迎角の入力範囲に収まらないので ") + qs(format_fixed(set, 2)) + QStringLiteral("° にしました。");
    LanguageManager::show_composed(status_, text);
}

void StructuralAnalysisPanel::export_csv() {
    if (cases_.empty()) return;
    const QString path = prompts().ask_save_path(this, QStringLiteral("構造解析結果をCSV保存"),
                                                 QStringLiteral("wing_structure_results.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        write_structural_csv(path.toStdString(), cases_);
    } catch (const std::exception& e) {
        // The earlier file stays as it was.
        prompts().warn(this, TITLE, LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    LanguageManager::show_composed(status_, QStringLiteral("構造解析結果を保存しました: ") + LanguageManager::user_part(path));
}

// --------------------------------------------------------------- tab set

std::function<QWidget*()>& spar_panel_factory() {
    static std::function<QWidget*()> factory = [] { return new WoodSparPanel; };
    return factory;
}

StructuralAnalysisTabs::StructuralAnalysisTabs(QWidget* parent, Host host) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    beam = new StructuralAnalysisPanel;
    tabs->addTab(beam, QStringLiteral("梁解析 (LLT荷重)"));
    try {
        QWidget* made = spar_panel_factory()();
        spar = qobject_cast<WoodSparPanel*>(made);
        if (made) tabs->addTab(made, QStringLiteral("桁解析 (木製ボックス桁)"));
    } catch (const std::exception& e) {
        spar = nullptr;
        qCWarning(lc_app).noquote() << QStringLiteral("桁解析タブを読み込めませんでした: ") + QString::fromUtf8(e.what());
    }
    layout->addWidget(tabs);
    if (host == Host::Window) {
        // A window on a laptop's screen is lower than the box spar's results
        // need (its summary runs to a dozen lines under its charts and
        // table): they scroll up and down, every text whole, at the width
        // their figures need. The beam tab, whose results take less, keeps
        // the window as high as its own need.
        if (QSplitter* panes = spar ? spar->findChild<QSplitter*>() : nullptr) {
            auto* results = new QScrollArea;
            results->setWidgetResizable(true);
            results->setFrameShape(QFrame::NoFrame);
            QSizePolicy policy = results->sizePolicy();
            policy.setHorizontalStretch(panes->widget(1)->sizePolicy().horizontalStretch());
            results->setSizePolicy(policy);
            results->setWidget(panes->replaceWidget(1, results));
            keep_scrolled_width(results);
        }
        return;
    }
    // A dock is narrow and high: each tab shows its settings whole above its
    // results, in one column that scrolls up and down as one (a splitter
    // would not give the settings the height their wrapped rows take). The
    // results keep the width their figures need and scroll sideways in a
    // narrower dock.
    for (QSplitter* panes : findChildren<QSplitter*>()) {
        QWidget* settings = panes->widget(0);
        if (auto* scrolled = qobject_cast<QScrollArea*>(settings)) settings = scrolled->takeWidget();
        auto* results = new QScrollArea;
        results->setWidgetResizable(true);
        results->setFrameShape(QFrame::NoFrame);
        results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        results->setWidget(panes->widget(1));
        keep_scrolled_height(results);
        auto* column = new QWidget;
        auto* column_layout = new QVBoxLayout(column);
        column_layout->setContentsMargins(0, 0, 0, 0);
        column_layout->addWidget(settings);
        column_layout->addWidget(results, 1);
        delete panes->parentWidget()->layout()->replaceWidget(panes, column);
        delete panes;
    }
    // The tab on show alone sets the least width of the set: a tab not shown
    // yet keeps the width of its layout before the changes above.
    const auto only_shown_tab = [this] {
        for (int i = 0; i < tabs->count(); ++i) {
            QSizePolicy policy = tabs->widget(i)->sizePolicy();
            policy.setHorizontalPolicy(i == tabs->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
            tabs->widget(i)->setSizePolicy(policy);
        }
    };
    only_shown_tab();
    connect(tabs, &QTabWidget::currentChanged, this, only_shown_tab);
}

void StructuralAnalysisTabs::set_target(const wing::TargetPtr& target) {
    beam->set_target(target);
    if (spar) spar->set_target(target);
}

// ------------------------------------------------------------------ dialog

StructuralAnalysisDialog::StructuralAnalysisDialog(const wing::TargetPtr& target, QWidget* parent)
    : QuestionedDialog(parent) {
    setWindowTitle(QStringLiteral("強度計算と構造法の実際 — 主翼構造解析"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1380, 850);
    auto* layout = new QVBoxLayout(this);
    group = new StructuralAnalysisTabs(this, StructuralAnalysisTabs::Host::Window);
    group->set_target(target);
    panel = group->beam;
    wood_panel = group->spar;
    tabs = group->tabs;
    layout->addWidget(group, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    connect(close, &QPushButton::clicked, this, &StructuralAnalysisDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    // The window opens in the beam tab's first field, the angle of attack:
    // left to Qt the focus went to the tab bar, and typing went nowhere
    // until Tab.
    panel->alpha->setFocus();
    // Enter in a field runs the tab shown, the beam's or the spar's
    // calculation. The beam panel marks its run as a default before it has a
    // window: that names no default of the window, and the first Tab past
    // the button took the mark away (Enter then pressed "閉じる"). Cleared
    // first, the mark is set again as the window's own.
    const auto name_default = [this] {
        QPushButton* run = tabs->currentWidget() == panel ? panel->run_button : wood_panel ? wood_panel->run_button : nullptr;
        if (!run) return;
        run->setDefault(false);
        run->setDefault(true);
    };
    connect(tabs, &QTabWidget::currentChanged, this, name_default);
    name_default();
}

bool StructuralAnalysisDialog::stop_running_analysis() {
    StructureWorker* worker = panel ? panel->worker() : nullptr;
    if (!worker || !worker->isRunning()) return false;
    worker->requestInterruption();
    LanguageManager::show_composed(panel->status(), QStringLiteral("解析を停止中です。停止完了後に閉じてください。"));
    return true;
}

// ---------------------------------------------------------- registrations

namespace {

// The dock's target as the panels' target.
class DockTarget final : public wing::AnalysisTarget {
public:
    explicit DockTarget(AnalysisTargetPtr inner) : inner_(std::move(inner)) {}
    const aircraft::AircraftSpec* airframe() const override { return inner_ ? inner_->airframe() : nullptr; }

private:
    AnalysisTargetPtr inner_;
};

}  // namespace

wing::TargetPtr dock_target(const AnalysisTargetPtr& target) {
    return target ? std::make_shared<DockTarget>(target) : nullptr;
}

QWidget* fitted_to_dock(QWidget* panel, QWidget* parent) {
    keep_fields_whole(panel);
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(panel);
    return scroll;
}

wing::TargetPtr aircraft_view_target(QWidget* view) {
    auto* aircraft_view = qobject_cast<AircraftGLWidget*>(view);
    return aircraft_view ? wing::view_target(aircraft_view) : nullptr;
}

void register_structural_page() {
    wing::analysis_host_factories().structural = [](QWidget* parent) -> wing::MethodGroup* {
        return new StructuralAnalysisPanel(parent);
    };
}

void register_structural_dock_tabs() {
    dock_analysis_factories().structural = panel_dock_tab_factory<StructuralAnalysisTabs>();
}

void run_structural_analysis_dialog(QWidget* view, QWidget* parent) {
    run_on_aircraft_view<StructuralAnalysisDialog>(view, parent);
}

}  // namespace halvane::structure
