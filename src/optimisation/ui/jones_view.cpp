#include "optimisation/ui/jones_view.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/prompts.h"
#include "common/ui/text_room.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"

#include "aircraft/aircraft_spec.h"
#include "optimisation/jones_csv.h"
#include "optimisation/jones_overlay.h"
#include "optimisation/jones_xfoil_auto.h"
#include "optimisation/ui/jones_plot.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::jones {

namespace {

QLabel* wrapped_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// typed_numbers_refusal for the panel's boxes wherever they sit: the detail
// page takes its condition groups out of the panel to lay them beside its
// wing table, where the panel's own search does not reach them. A group
// hidden (the third version's, for another version) is passed over.
std::optional<QString> panel_refusal(JonesPanel& panel) {
    for (QWidget* group : {static_cast<QWidget*>(panel.conditions_box), static_cast<QWidget*>(panel.nonlinear_box)}) {
        if (!group || group->isHidden() || panel.isAncestorOf(group)) continue;
        if (std::optional<QString> refusal = typed_numbers_refusal(group)) return refusal;
    }
    return typed_numbers_refusal(&panel);
}

}  // namespace

QDoubleSpinBox* JonesPanel::_double(double value, double minimum, double maximum, const QString& suffix,
                                    int decimals, double step) {
    return wing::double_box(value, minimum, maximum, suffix, decimals, step);
}

JonesWorker::JonesWorker(aircraft::AircraftSpec spec, JonesSettings settings, QObject* parent)
    : QThread(parent),
      spec_(std::move(spec)),
      settings_(std::move(settings)) {}

JonesWorker::~JonesWorker() {
    stop();
    wait();
}

void JonesWorker::stop() {
    stop_ = true;
    requestInterruption();
}

bool JonesWorker::stop_requested() const { return stop_ || isInterruptionRequested(); }

void JonesWorker::run() {
    try {
        auto result = std::make_shared<const JonesResult>(run_jones(
            spec_, settings_,
            [this](int percent, const std::string& message) {
                emit advanced(percent, QString::fromStdString(message));
            },
            [this] { return stop_requested(); }));
        if (stop_requested()) {
            emit failed(QStringLiteral("計算を停止しました"));
        } else {
            emit completed(std::move(result));
        }
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_text(e)));
    } catch (...) {
        emit failed(QString::fromStdString("Error: " + error_message(std::current_exception())));
    }
}

XfoilPolarWorker::XfoilPolarWorker(aircraft::AircraftSpec spec, JonesSettings settings, QObject* parent)
    : QThread(parent), spec_(std::move(spec)), settings_(std::move(settings)) {}

XfoilPolarWorker::~XfoilPolarWorker() {
    requestInterruption();
    wait();
}

void XfoilPolarWorker::run() {
    auto number = [this](const char* key) { return std::get<double>(settings_.at(key)); };
    try {
        auto [family, cases] = xfoil_polar_family(
            spec_, number("speed_mps"), number("rho"), number("mu"), number("xfoil_alpha_start"),
            number("xfoil_alpha_end"), number("xfoil_alpha_step"),
            [this](int done, int total, const std::string& message) {
                emit advanced(done, total, QString::fromStdString(message));
            },
            [this] { return isInterruptionRequested(); });
        emit completed(std::move(family), std::make_shared<const std::vector<wing::SectionCase>>(std::move(cases)));
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_text(e)));
    } catch (...) {
        emit failed(QString::fromStdString("Error: " + error_message(std::current_exception())));
    }
}

JonesPanel::JonesPanel(QWidget* parent, Prompts* prompts)
    : QWidget(parent), _prompts(prompts ? *prompts : Prompts::standard()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);

    layout->addWidget(wrapped_label(
        QStringLiteral("1G12「構造重量を制約条件とする誘導抵抗最小翼平面形の解析解」。\n"
                       "翼幅ではなく翼構造重量を拘束すると、最小誘導抵抗の循環は Γ = sV(A₁sinθ + A₃sin3θ) "
                       "になります（式 A-18・A-22・A-23）。\n"
                       "翼幅・多段平面形は機体データベース／モデリング中の機体から取ります。")));

    _build_conditions();
    _build_nonlinear();
    layout->addWidget(conditions_box);
    layout->addWidget(nonlinear_box);

    layout->addLayout(wing::analysis_run_row(QStringLiteral("Jones 最適荷重を計算"), QStringLiteral("CSV保存"),
                                             airframe_label, run_button, cancel_button, export_button));

    auto* progress_row = new QHBoxLayout;
    progress_label = wrapped_label(QStringLiteral("解析待機中"));
    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setMinimumWidth(140);
    progress_bar->setMaximumWidth(230);
    progress_row->addWidget(progress_label, 1);
    progress_row->addWidget(progress_bar);
    layout->addLayout(progress_row);

    result_label = wrapped_label(QStringLiteral("計算結果: --"));
    result_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_label->setStyleSheet(
        "QLabel { background:#eef4fb; border:1px solid #aebdcb; padding:6px; font-family: Consolas, monospace; }");
    layout->addWidget(result_label);

    result_tabs = new QTabWidget;
    for (const auto& spec : JONES_PLOTS) {
        auto* plot = new JonesPlot(spec.kind, spec.title, spec.y_label);
        plots[spec.kind] = plot;
        result_tabs->addTab(plot, spec.tab);
    }
    layout->addWidget(result_tabs, 1);

    connect(use_aircraft_span, &QPushButton::clicked, this, [this] { _span_from_aircraft(); });
    connect(clear_polars_button, &QPushButton::clicked, this, [this] { _clear_polars(); });
    connect(xfoil_button, &QPushButton::clicked, this, [this] { run_xfoil(); });
    connect(run_button, &QPushButton::clicked, this, [this] { run_analysis(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_analysis(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(use_stationary_span, &QPushButton::clicked, this, [this] { _span_stationary(); });
    _version_changed();
}

void JonesPanel::_build_conditions() {
    conditions_box = new QGroupBox(QStringLiteral("設計条件"));
    auto* form = new QFormLayout(conditions_box);

    version = new QComboBox;
    for (const auto& v : VERSIONS) version->addItem(QString::fromUtf8(v.label), QString::fromUtf8(v.key));
    // Each version's whole name in either language.
    keep_choices_whole(version);
    connect(version, &QComboBox::currentIndexChanged, this, [this] { _version_changed(); });
    lift = _double(95.0, 1.0, 5000.0, " kgf", 1, 1.0);
    wing_weight = _double(15.0, 0.1, 2000.0, " kgf", 2, 0.5);
    speed = _double(8.0, 1.0, 80.0, " m/s", 1, 0.5);
    rho = _double(1.225, 0.5, 1.5, " kg/m³", 3, 0.005);
    mu = _double(1.81e-05, 1e-06, 5e-05, " Pa·s", 8, 1e-06);
    k_mode = new QComboBox;
    k_mode->addItem(QStringLiteral("楕円解の半翼幅から逆算 (A-25)"), QStringLiteral("elliptical"));
    k_mode->addItem(QStringLiteral("k を直接入力"), QStringLiteral("direct"));
    connect(k_mode, &QComboBox::currentIndexChanged, this, [this] { _version_changed(); });
    k_reference = _double(6.7, 0.5, 60.0, " m", 3, 0.1);
    k_value = _double(0.02814, 1e-06, 10.0, "", 8, 0.001);
    semi_span = _double(6.7, 0.5, 60.0, " m", 3, 0.1);
    points = wing::integer_box(401, 41, 2001, 20);

    // The method's name on a row of its own under its caption: the longest
    // name sets the column's width, not the name beside the widest caption.
    auto* version_caption = new QLabel(QStringLiteral("計算法:"));
    version_caption->setBuddy(version);
    form->addRow(version_caption);
    form->addRow(version);
    form->addRow(QStringLiteral("目標揚力 L:"), lift);
    form->addRow(QStringLiteral("翼構造重量 W:"), wing_weight);
    form->addRow(QStringLiteral("速度 V:"), speed);
    form->addRow(QStringLiteral("空気密度 ρ:"), rho);
    form->addRow(QStringLiteral("粘性係数 μ:"), mu);
    form->addRow(QStringLiteral("k の決め方:"), k_mode);
    form->addRow(QStringLiteral("楕円解の半翼幅:"), k_reference);
    form->addRow(QStringLiteral("比例定数 k:"), k_value);
    form->addRow(QStringLiteral("解析する半翼幅 s:"), semi_span);
    form->addRow(QStringLiteral("分布の点数:"), points);

    use_aircraft_span = new QPushButton(QStringLiteral("機体の翼幅"));
    use_aircraft_span->setToolTip(QStringLiteral("解析する半翼幅を、いまの機体の翼幅に戻します"));
    use_stationary_span = new QPushButton(QStringLiteral("定常点 √(3/2)倍"));
    use_stationary_span->setToolTip(QStringLiteral("式(A-24) の定常点。楕円解より √(3/2)=1.2247 倍長く、\n"
                                                   "同じ翼重量で誘導抵抗が 8/9 になります"));
    // Each overwrites the typed semi-span: Enter in a field never presses them.
    take_own_enter_only(use_aircraft_span);
    take_own_enter_only(use_stationary_span);
    auto* span_row = new QHBoxLayout;
    span_row->addWidget(use_aircraft_span);
    span_row->addWidget(use_stationary_span);
    form->addRow(QStringLiteral("半翼幅の目安:"), span_row);
}

void JonesPanel::_build_nonlinear() {
    nonlinear_box = new QGroupBox(QStringLiteral("計算法3（非線形揚力線＋コード自動設計）"));
    auto* form = new QFormLayout(nonlinear_box);
    alpha = _double(5.0, -10.0, 20.0, " °", 2, 0.5);
    min_chord = _double(0.15, 0.01, 3.0, " m", 3, 0.01);
    terms = wing::integer_box(21, 7, 101, 2);
    quad = wing::integer_box(61, 21, 401, 10);
    outer_iter = wing::integer_box(AutoChordOptions{}.outer_max_iter, 5, 400, 1);
    form->addRow(QStringLiteral("迎角 α:"), alpha);
    form->addRow(QStringLiteral("最小コード:"), min_chord);
    form->addRow(QStringLiteral("級数・選点数 m:"), terms);
    form->addRow(QStringLiteral("数値積分点数 M:"), quad);
    form->addRow(QStringLiteral("コード反復の上限:"), outer_iter);

    xfoil_alpha_start = _double(-8.0, -30.0, 5.0, "°", 1, 1.0);
    xfoil_alpha_end = _double(16.0, 0.0, 35.0, "°", 1, 1.0);
    xfoil_alpha_step = _double(1.0, 0.25, 2.0, "°", 2, 0.25);
    xfoil_alpha_start->setToolTip(QStringLiteral("掃引の開始迎角"));
    xfoil_alpha_end->setToolTip(QStringLiteral("掃引の終了迎角"));
    xfoil_alpha_step->setToolTip(QStringLiteral("迎角の刻み"));
    auto* sweep = new QWidget;
    auto* sweep_row = new QHBoxLayout(sweep);
    sweep_row->setContentsMargins(0, 0, 0, 0);
    sweep_row->setSpacing(2);
    for (QWidget* w : std::initializer_list<QWidget*>{xfoil_alpha_start, new QLabel(QStringLiteral("〜")),
                                                      xfoil_alpha_end, new QLabel("/"), xfoil_alpha_step}) {
        if (qobject_cast<QDoubleSpinBox*>(w)) w->setMinimumWidth(72);
        sweep_row->addWidget(w);
    }
    form->addRow(QStringLiteral("XFOIL迎角:"), sweep);

    xfoil_button = new QPushButton(QStringLiteral("XFOIL解析"));
    xfoil_button->setToolTip(QStringLiteral("機体データベースの機体の翼型とレイノルズ数（Re = ρVc/μ）で\n"
                                            "XFOIL を自動実行し、そのポーラでコードを設計します。\n"
                                            "同じ条件の解析が翼型データベースにあれば再利用します。"));
    clear_polars_button = new QPushButton(QStringLiteral("外す"));
    clear_polars_button->setToolTip(QStringLiteral("検証用の合成ポーラへ戻します"));
    auto* polar_row = new QHBoxLayout;
    polar_row->addWidget(xfoil_button);
    polar_row->addWidget(clear_polars_button);
    form->addRow(QStringLiteral("2次元ポーラ:"), polar_row);

    xfoil_progress = new QProgressBar;
    xfoil_progress->setRange(0, 100);
    xfoil_progress->setValue(0);
    xfoil_progress->setTextVisible(true);
    LanguageManager::show_state(xfoil_progress, QStringLiteral("未実行"));
    xfoil_status = wrapped_label(QStringLiteral("翼型とレイノルズ数は機体データベースの機体から取ります"));
    xfoil_status->setMinimumHeight(34);
    xfoil_status->setAlignment(Qt::AlignTop);
    xfoil_status->setStyleSheet("color:#40556c;");
    polar_label = wrapped_label(QStringLiteral("検証用の合成ポーラ（XFOILではありません）"));
    polar_label->setMinimumHeight(46);
    polar_label->setAlignment(Qt::AlignTop);
    polar_label->setStyleSheet("color:#a04a00;");
    form->addRow(QString(), xfoil_progress);
    form->addRow(QString(), xfoil_status);
    form->addRow(QString(), polar_label);
}

void JonesPanel::_version_changed() {
    const QString key = version->currentData().toString();
    nonlinear_box->setVisible(key == "xfoil_auto");
    const bool direct = k_mode->currentData().toString() == "direct";
    k_value->setEnabled(direct);
    k_reference->setEnabled(!direct);
    if (key == "multistage") {
        run_button->setText(QStringLiteral("多段平面形へ Jones 荷重を載せる"));
    } else if (key == "xfoil_auto") {
        run_button->setText(QStringLiteral("コードを自動設計する"));
    } else {
        run_button->setText(QStringLiteral("Jones 最適荷重を計算"));
    }
}

void JonesPanel::_span_from_aircraft() {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (!airframe) return;
    semi_span->setValue(0.5 * airframe->span_m);
}

void JonesPanel::_span_stationary() {
    // In the elliptic mode the base is the elliptic semi-span √(8W/(kL));
    // with k given directly the stationary semi-span follows from k itself,
    // so pressing again gives the same value. A box it reads that cannot
    // read what it holds is told, not computed from the value it held
    // before the typing (the semi-span it fills may hold anything).
    const bool direct = k_mode->currentData().toString() == "direct";
    if (tell_typed_numbers_refusal(this, _prompts,
                                   direct ? typed_numbers_refusal({lift, wing_weight, k_value})
                                          : typed_numbers_refusal({k_reference})))
        return;
    if (direct) {
        const double stationary = std::sqrt(12.0 * wing_weight->value() / (k_value->value() * lift->value()));
        semi_span->setValue(stationary);
    } else {
        semi_span->setValue(k_reference->value() * std::sqrt(1.5));
    }
}

JonesPanel::~JonesPanel() {
    if (worker) worker->stop();
    if (xfoil_worker) xfoil_worker->requestInterruption();
    for (QThread* thread : {static_cast<QThread*>(worker), static_cast<QThread*>(xfoil_worker)}) {
        if (thread) thread->wait();
    }
}

void JonesPanel::run_xfoil() {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (!airframe || xfoil_worker) return;
    if (worker) {
        _prompts.inform(this, QStringLiteral("計算中"), QStringLiteral("いまの計算が終わってから実行してください。"));
        return;
    }
    // A condition a box cannot read is told, not prepared with the value the
    // box held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, panel_refusal(*this))) return;
    xfoil_button->setEnabled(false);
    xfoil_button->setText(QStringLiteral("XFOIL解析中…"));
    cancel_button->setEnabled(true);
    // The shared bar is the preparation's now (no run goes), named as such.
    _run_holds_bar = false;
    _refusal_held = false;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    LanguageManager::show_state(progress_bar, QStringLiteral("XFOIL 準備 %p%"));
    progress_label->setText(QStringLiteral("XFOIL を準備しています…"));
    xfoil_progress->setRange(0, 100);
    xfoil_progress->setValue(0);
    LanguageManager::show_state(xfoil_progress, QStringLiteral("XFOIL 解析中 %p %"));
    xfoil_status->setText(QStringLiteral("XFOIL を準備しています…"));
    try {
        xfoil_worker = new XfoilPolarWorker(*airframe, _settings(), this);
        const int generation = _polar_generation;
        connect(xfoil_worker, &XfoilPolarWorker::advanced, this, &JonesPanel::_xfoil_progress);
        connect(xfoil_worker, &XfoilPolarWorker::completed, this,
                [this, generation](std::shared_ptr<const XFoilPolarFamily> family,
                                   std::shared_ptr<const std::vector<wing::SectionCase>> cases) {
                    _xfoil_delivered(generation, std::move(family), *cases);
                });
        // A preparation overtaken meanwhile (another airframe, the polars
        // dropped) ends as one whose family arrives late: its error is not
        // the shown airframe's, and no warning tells it as such.
        connect(xfoil_worker, &XfoilPolarWorker::failed, this, [this, generation](const QString& message) {
            if (generation == _polar_generation)
                _xfoil_failed(message);
            else
                _xfoil_delivered(generation, nullptr, {});
        });
        connect(xfoil_worker, &QThread::finished, this, &JonesPanel::_xfoil_finished);
        xfoil_worker->start();
    } catch (const std::exception& e) {
        delete xfoil_worker;
        xfoil_worker = nullptr;
        xfoil_button->setEnabled(true);
        xfoil_button->setText(QStringLiteral("XFOIL解析"));
        _update_cancel_button();
        progress_label->setText(QStringLiteral("計算を始められません: ") + QString::fromStdString(error_message(e)));
    }
}

void JonesPanel::_xfoil_progress(int done, int total, const QString& message) {
    total = std::max(total, 1);
    const int value = std::min(done, total);
    // A run started meanwhile holds the shared bar: its percent is not
    // mixed with the preparation's count.
    if (!_run_holds_bar) {
        progress_bar->setMaximum(total);
        progress_bar->setValue(value);
        LanguageManager::show_state(progress_bar, QStringLiteral("XFOIL 準備 %v/%m"));
        // The line goes on the preparation's own status below all the same.
        if (!_refusal_held) progress_label->setText(message);
    }
    xfoil_progress->setMaximum(total);
    xfoil_progress->setValue(value);
    LanguageManager::show_state(xfoil_progress, QStringLiteral("XFOIL 解析中 %p %  (%v/%m)"));
    xfoil_status->setText(message);
}

void JonesPanel::_xfoil_completed(std::shared_ptr<const XFoilPolarFamily> family,
                                  const std::vector<wing::SectionCase>& cases) {
    polar_family = std::move(family);
    _polar_cases = cases;
    const Eigen::ArrayXd re = polar_family->reynolds_values();
    QStringList values, sections;
    for (double r : re) values << QLocale(QLocale::English).toString(std::nearbyint(r), 'f', 0);
    for (const auto& c : cases) {
        sections << QString::fromStdString(c.airfoil_name + cformat("(%.3f m)", c.chord_m));
    }
    polar_label->setText(QStringLiteral("XFOIL 解析のポーラ %1 本  Re = %2\n翼型: %3")
                             .arg(re.size())
                             .arg(values.join(", "), sections.join(", ")));
    polar_label->setStyleSheet("color:#1d6a2f;");
    _refusal_held = false;
    if (!_run_holds_bar) {
        progress_bar->setMaximum(100);
        progress_bar->setValue(100);
        LanguageManager::show_state(progress_bar, QStringLiteral("XFOIL 準備 %p%"));
        progress_label->setText(
            QStringLiteral("XFOIL 解析が終わりました（%1 区間 / ポーラ %2 本）。そのまま「コードを自動設計する」を押してください。")
                .arg(cases.size())
                .arg(re.size()));
    }
    xfoil_progress->setMaximum(100);
    xfoil_progress->setValue(100);
    LanguageManager::show_state(xfoil_progress, QStringLiteral("完了 100 %"));
    xfoil_status->setText(QStringLiteral("完了: %1 区間 / ポーラ %2 本。「コードを自動設計する」へ進めます。")
                              .arg(cases.size())
                              .arg(re.size()));
}

void JonesPanel::_xfoil_delivered(int generation, std::shared_ptr<const XFoilPolarFamily> family,
                                  const std::vector<wing::SectionCase>& cases) {
    if (generation == _polar_generation) {
        _xfoil_completed(std::move(family), cases);
        return;
    }
    // Prepared for an airframe no longer analysed, or dropped meanwhile: not
    // installed. The panel holds no family then, so its XFOIL bar and status
    // return to the synthetic polars, and the shared bar leaves the
    // preparation's count for the percent scale of the runs (a run's steps
    // beyond that count were not drawn, its end never reached); a run that
    // took the bar meanwhile keeps it.
    _clear_polars();
    if (_run_holds_bar) return;
    _refusal_held = false;
    progress_bar->setMaximum(100);
    progress_bar->setValue(0);
    LanguageManager::show_state(progress_bar, QStringLiteral("%p%"));
    progress_label->setText(QStringLiteral("解析待機中"));
}

void JonesPanel::_xfoil_failed(const QString& message) {
    _refusal_held = false;
    if (!_run_holds_bar) {
        progress_label->setText(message);
        progress_bar->setMaximum(100);
        LanguageManager::show_state(progress_bar, QStringLiteral("停止 / エラー"));
    }
    LanguageManager::show_state(xfoil_progress, QStringLiteral("停止 / エラー"));
    xfoil_status->setText(message);
    if (!message.contains(QStringLiteral("停止"))) _prompts.warn(this, QStringLiteral("XFOIL解析エラー"), message);
}

void JonesPanel::_xfoil_finished() {
    XfoilPolarWorker* finished = xfoil_worker;
    xfoil_worker = nullptr;
    xfoil_button->setEnabled(view && view->airframe());
    xfoil_button->setText(QStringLiteral("XFOIL解析"));
    _update_cancel_button();
    if (finished) finished->deleteLater();
}

void JonesPanel::_clear_polars() {
    ++_polar_generation;
    polar_files.clear();
    polar_family.reset();
    _polar_cases.clear();
    _refusal_held = false;
    polar_label->setText(QStringLiteral("検証用の合成ポーラ（XFOILではありません）"));
    polar_label->setStyleSheet("color:#a04a00;");
    xfoil_progress->setRange(0, 100);
    xfoil_progress->setValue(0);
    LanguageManager::show_state(xfoil_progress, QStringLiteral("未実行"));
    xfoil_status->setText(QStringLiteral("翼型とレイノルズ数は機体データベースの機体から取ります"));
}

void JonesPanel::set_target(wing::TargetPtr target) {
    // Another target, or the same one whose wing changed (the host hands it
    // over again then): what was started on the airframe before is not this one's.
    ++_polar_generation;
    ++_run_generation;
    view = std::move(target);
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    run_button->setEnabled(airframe && !worker);
    xfoil_button->setEnabled(airframe && !xfoil_worker);
    if (polar_family) _clear_polars();
    if (!airframe) {
        wing::show_airframe_line(airframe_label);
        return;
    }
    const auto stations = planform_stations(*airframe).first;
    wing::show_airframe_line(airframe_label,
                             airframe->label + cformat("  b=%.2f m  S=%.2f m²  AR=%.1f  多段=%d", airframe->span_m,
                                                       airframe->wing_area(), airframe->aspect_ratio(),
                                                       int(stations.size()) - 1),
                             airframe->label);
    const double s = 0.5 * airframe->span_m;
    semi_span->setValue(s);
    k_reference->setValue(s);
    if (!_target_initialized) {
        lift->setValue(airframe->flight_mass_kg);
        _target_initialized = true;
    }
}

void JonesPanel::clear_results(const QString& message) {
    // The message says why a result went: with none shown and none on its
    // way, there is nothing to calculate again.
    const bool had_result = last_result != nullptr || worker != nullptr;
    // A run still going was started on what is cleared now.
    ++_run_generation;
    last_result.reset();
    export_button->setEnabled(false);
    progress_bar->setValue(0);
    result_label->setText(QStringLiteral("計算結果: --"));
    // The message may name the airframe (marked as the user's): composed in
    // the language on show, and again after a change of language until the
    // next progress text.
    if (had_result && !message.isEmpty()) {
        _refusal_held = false;
        LanguageManager::write_composed(progress_label, message);
    }
    for (auto& [kind, plot] : plots) plot->set_result(nullptr);
}

JonesSettings JonesPanel::_settings() const {
    JonesSettings s;
    s["version"] = version->currentData().toString().toStdString();
    s["lift_kgf"] = lift->value();
    s["wing_weight_kgf"] = wing_weight->value();
    s["speed_mps"] = speed->value();
    s["rho"] = rho->value();
    s["mu"] = mu->value();
    s["k_mode"] = k_mode->currentData().toString().toStdString();
    s["k_reference_m"] = k_reference->value();
    s["k_value"] = k_value->value();
    s["semi_span_m"] = semi_span->value();
    s["points"] = double(points->value());
    s["alpha_deg"] = alpha->value();
    s["min_chord_m"] = min_chord->value();
    s["terms_m"] = double(terms->value());
    s["quad_M"] = double(quad->value());
    s["outer_max_iter"] = double(outer_iter->value());
    s["polar_files"] = polar_files;
    s["polar_family"] = polar_family;
    s["xfoil_alpha_start"] = xfoil_alpha_start->value();
    s["xfoil_alpha_end"] = xfoil_alpha_end->value();
    s["xfoil_alpha_step"] = xfoil_alpha_step->value();
    return s;
}

void JonesPanel::run_analysis() {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (!airframe || worker) return;
    _refusal_held = false;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, panel_refusal(*this))) return;
    // Polars prepared for other Reynolds numbers give no design for these.
    // Told on the shared text, where a preparation going on writes its
    // progress: held there.
    if (const std::optional<QString> refusal = _polar_conditions_refusal(*airframe)) {
        progress_label->setText(*refusal);
        _refusal_held = true;
        return;
    }
    // The shared bar is this run's from now on (a preparation going on
    // reports on its own bar), on the run's percent scale.
    _run_holds_bar = true;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    LanguageManager::show_state(progress_bar, QStringLiteral("Jones 計算 %p%"));
    progress_label->setText(QStringLiteral("Jones の解を計算しています…"));
    run_button->setEnabled(false);
    cancel_button->setEnabled(true);
    try {
        worker = new JonesWorker(*airframe, _settings(), this);
        const int generation = _run_generation;
        // Nor does its progress write over the reason its result went.
        connect(worker, &JonesWorker::advanced, this, [this, generation](int value, const QString& message) {
            if (generation == _run_generation) _progress(value, message);
        });
        connect(worker, &JonesWorker::completed, this,
                [this, generation](std::shared_ptr<const JonesResult> result) {
                    // Calculated for an airframe or conditions no longer shown: dropped.
                    if (generation == _run_generation) _completed(std::move(result));
                });
        // Nor its failure: the error of a run on the airframe before, shown
        // now, would be read as this airframe's (and would write over why
        // its result went).
        connect(worker, &JonesWorker::failed, this, [this, generation](const QString& message) {
            if (generation == _run_generation) _failed(message);
        });
        connect(worker, &QThread::finished, this, &JonesPanel::_worker_finished);
        worker->start();
    } catch (const std::exception& e) {
        delete worker;
        worker = nullptr;
        run_button->setEnabled(true);
        _update_cancel_button();
        progress_label->setText(QStringLiteral("計算を始められません: ") + QString::fromStdString(error_message(e)));
    }
}

void JonesPanel::cancel_analysis() {
    if (worker) {
        worker->stop();
        progress_label->setText(QStringLiteral("停止要求を送信しました…"));
    }
    if (xfoil_worker) {
        xfoil_worker->requestInterruption();
        xfoil_status->setText(QStringLiteral("停止要求を送信しました…"));
        if (!_run_holds_bar) {
            _refusal_held = false;
            progress_label->setText(QStringLiteral("停止要求を送信しました…"));
        }
    }
}

void JonesPanel::_progress(int value, const QString& message) {
    progress_bar->setValue(value);
    if (!message.isEmpty()) progress_label->setText(message);
}

void JonesPanel::_completed(std::shared_ptr<const JonesResult> result) {
    if (!result->convergence_message.empty()) {
        // A design that did not converge is no planform: its state, not its numbers.
        last_result.reset();
        progress_bar->setValue(100);
        progress_label->setText(QString::fromStdString(result->convergence_message));
        export_button->setEnabled(false);
        result_label->setText(QString::fromStdString(result->convergence_message));
        for (auto& [kind, plot] : plots) plot->set_result(nullptr);
        if (answer_shown) answer_shown();
        return;
    }
    last_result = result;
    progress_bar->setValue(100);
    progress_label->setText(QStringLiteral("Jones 最適翼平面形の計算が終わりました"));
    export_button->setEnabled(true);
    result_label->setText(QString::fromStdString(result->log));
    for (auto& [kind, plot] : plots) plot->set_result(result);
    _publish_overlay(*result);
    if (answer_shown) answer_shown();
}

void JonesPanel::_failed(const QString& message) {
    progress_label->setText(message);
    LanguageManager::show_state(progress_bar, QStringLiteral("停止 / エラー"));
    if (!message.contains(QStringLiteral("停止"))) _prompts.warn(this, QStringLiteral("Jones 解析エラー"), message);
}

void JonesPanel::_worker_finished() {
    JonesWorker* finished = worker;
    worker = nullptr;
    run_button->setEnabled(view && view->airframe());
    _update_cancel_button();
    if (finished) finished->deleteLater();
}

QThread* JonesPanel::running_worker() const {
    if (worker) return worker;
    return xfoil_worker;
}

wing::AnalysisPanelMembers JonesPanel::analysis_members() {
    wing::AnalysisPanelMembers members;
    for (const auto& spec : JONES_PLOTS) members.plots.push_back(plots.at(spec.kind));
    members.results.push_back({nullptr, [this] {
                                   ++_run_generation;
                                   last_result.reset();
                               }});
    members.export_button = export_button;
    return members;
}

std::optional<QString> JonesPanel::_polar_conditions_refusal(const aircraft::AircraftSpec& airframe) const {
    if (!polar_family || version->currentData().toString() != "xfoil_auto") return std::nullopt;
    std::vector<wing::SectionCase> now;
    try {
        now = family_section_cases(airframe, speed->value(), rho->value(), mu->value());
    } catch (const std::exception& e) {
        return QStringLiteral("計算を始められません: ") + QString::fromStdString(error_message(e));
    }
    if (same_section_conditions(_polar_cases, now)) return std::nullopt;
    const auto sections = [](const std::vector<wing::SectionCase>& cases) {
        QStringList items;
        for (const auto& c : cases) {
            items << QString::fromStdString(c.airfoil_name) + " Re=" +
                         QLocale(QLocale::English).toString(std::nearbyint(c.reynolds), 'f', 0);
        }
        return items.join(", ");
    };
    return QStringLiteral("用意したポーラは別の条件のものです（用意した区間: %1 / いまの条件の区間: %2）。"
                          "「XFOIL解析」でポーラを用意し直すか、「外す」で合成ポーラに戻してください。")
        .arg(sections(_polar_cases), sections(now));
}

void JonesPanel::_update_cancel_button() { cancel_button->setEnabled(worker || xfoil_worker); }

void JonesPanel::export_csv() {
    if (!last_result) return;
    const QString path = _prompts.ask_save_path(this, QStringLiteral("Jones 最適翼平面形の結果を保存"),
                                                QStringLiteral("jones_optimum_planform.csv"),
                                                QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    const auto result = last_result;
    if (!result) return;
    try {
        write_jones_csv(path.toStdString(), *result);
    } catch (const std::exception& e) {
        _prompts.warn(this, QStringLiteral("CSV保存エラー"),
                      LanguageManager::with_user_path(QString::fromStdString(error_text(e)), path));
        return;
    }
    _refusal_held = false;
    LanguageManager::write_composed(progress_label, QStringLiteral("CSVを保存しました: ") + LanguageManager::user_part(path));
}

void JonesPanel::_publish_overlay(const JonesResult& result) {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (!overlay_callback || !airframe) return;
    overlay_callback(std::make_shared<const wing::AnalysisOverlay>(jones_overlay(result, *airframe)));
}

JonesDetailPanel::JonesDetailPanel(QWidget* parent, Prompts* prompts) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    panel = new JonesPanel(nullptr, prompts);
    geometry = new wing::WingAnalysisGeometryEditor(nullptr, wing::WingAnalysisGeometryEditor::Preview::Strip);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (QGroupBox* group = wing::take_conditions_group(panel)) {
        group->setMaximumWidth(360);
        keep_layout_room(group, QSize(290, 0));
        top->addWidget(group, 0);
    }
    panel->layout()->removeWidget(panel->nonlinear_box);
    panel->nonlinear_box->setMaximumWidth(380);
    keep_layout_room(panel->nonlinear_box, QSize(290, 0));
    top->addWidget(panel->nonlinear_box, 0);
    top->addWidget(geometry, 1);
    layout->addLayout(top);
    panel->result_tabs->setMinimumHeight(290);
    // Below the table the run row, the progress and the answer: the run's
    // text (many lines) beside the plots, not above them, so the answer needs
    // no more height than the plots and a whole run fits in a window's view.
    auto* panel_column = static_cast<QBoxLayout*>(panel->layout());
    panel_column->removeWidget(panel->result_label);
    panel_column->removeWidget(panel->result_tabs);
    result_view = new QScrollArea;
    result_view->setWidgetResizable(true);
    result_view->setFrameShape(QFrame::NoFrame);
    result_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    result_view->setWidget(panel->result_label);
    panel->result_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result_view->setMinimumWidth(380);
    result_view->setMaximumWidth(480);
    auto* answer = new QHBoxLayout;
    answer->setSpacing(8);
    answer->addWidget(result_view, 0);
    answer->addWidget(panel->result_tabs, 1);
    panel_column->addLayout(answer, 1);
    layout->addWidget(panel, 1);
    // Tab reaches the plots after the run's text, as they stand right of it.
    QWidget::setTabOrder(result_view, panel->result_tabs);
    method_pages = {{geometry, panel}};
    // A finished run is brought into view in the window's scrolling page:
    // the plots' lower edge, then the run row above them.
    panel->answer_shown = [this] {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(up);
            if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
            area->ensureWidgetVisible(panel->result_tabs, 0, 0);
            area->ensureWidgetVisible(panel->run_button, 0, 0);
            return;
        }
    };
    // The table writes the wing into the target's airframe in place: the panel
    // takes the applied wing as a new target (its line, its semi-spans), and a
    // result of the wing before, or a run started on it, is not shown as this one's.
    connect(geometry, &wing::WingAnalysisGeometryEditor::geometry_applied, this, [this] {
        panel->set_target(geometry->target());
        panel->clear_results(wing::wing_changed_message());
    });
}

bool JonesDetailPanel::set_target(wing::TargetPtr target, const wing::TargetProgress& progress) {
    geometry->set_target(target);
    panel->set_target(target);
    panel->clear_results(wing::target_changed_marked(target.get()));
    return !progress || progress(1, 1, QStringLiteral("Jones 最適翼平面形"));
}

}  // namespace halvane::jones
