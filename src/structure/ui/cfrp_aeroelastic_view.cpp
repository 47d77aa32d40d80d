#include "structure/ui/cfrp_aeroelastic_view.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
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
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/qt_tr.h"
#include "common/ui/window_utils.h"
#include "structure/angles.h"
#include "structure/cfrp_case_export.h"
#include "structure/ui/run_controls.h"
#include "structure/ui/structural_analysis_view.h"
#include "wing/ui/analysis_db_picker.h"

namespace halvane::structure {

namespace {

const QString TITLE = QStringLiteral("CFRP構造解析");
const QString BUSY_TEXT = QStringLiteral("解析の停止ボタンを押し、停止完了後に機体を切り替えてください。");

QString qs(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* table(const QStringList& headers, QHeaderView::ResizeMode mode) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(mode);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    take_grid_keys(t);
    return t;
}

// The pane took the settings after the tables were made, and with them
// their place in the focus chain: Tab went through the tables first. The
// window's stops in the chain's order (a spin box or an editable choice
// once, not also its edit box), the pane's moved before `next`, as the
// window reads.
void settings_first_in_tab_order(QWidget* window, const QWidget* settings_pane, QWidget* next) {
    std::vector<QWidget*> stops, settings;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || (w->parentWidget() && w->parentWidget()->focusProxy() == w)) continue;
        (settings_pane->isAncestorOf(w) ? settings : stops).push_back(w);
    }
    stops.insert(std::find(stops.begin(), stops.end(), next), settings.begin(), settings.end());
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QString airframe_name(const wing::TargetPtr& target, const QString& fallback) {
    const aircraft::AircraftSpec* a = target ? target->airframe() : nullptr;
    return a && !a->label.empty() ? qs(a->label) : fallback;
}

}  // namespace

// ------------------------------------------------------------------ worker

CFRPWorker::CFRPWorker(aircraft::AircraftSpec airframe_, CFRPSettings settings_, QObject* parent)
    : QThread(parent), airframe(std::move(airframe_)), settings(std::move(settings_)) {}

void CFRPWorker::run() {
    try {
        const std::vector<std::string> models = settings.model_type == "both"
                                                    ? std::vector<std::string>{"wingbox", "tube"}
                                                    : std::vector<std::string>{settings.model_type};
        auto results = std::make_shared<std::vector<CFRPCaseResult>>();
        const int count = static_cast<int>(models.size());
        for (int m = 0; m < count && !isInterruptionRequested(); ++m) {
            CouplingMonitor monitor;
            monitor.cancel = [this] { return isInterruptionRequested(); };
            monitor.progress = [this, m, count](int pass, int max) { emit advanced(m + 1, count, pass, max); };
            results->push_back(calculate_cfrp_case(models[static_cast<std::size_t>(m)], airframe, settings, monitor));
        }
        if (isInterruptionRequested()) throw Cancelled::for_method("空力弾性解析");
        emit completed(std::move(results));
    } catch (const Cancelled& e) {
        emit failed(qs(error_text(e)), true);
    } catch (const std::exception& e) {
        emit failed(qs(error_text(e)), false);
    }
}

// ------------------------------------------------------------------- panel

CFRPAeroelasticPanel::CFRPAeroelasticPanel(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<CFRPResults>("halvane::structure::CFRPResults");
    auto* layout = new QVBoxLayout(this);
    auto* description = new QLabel(QStringLiteral(
        "Vortex-Ring VLM／VLM (Katz)／QVLMで得た空力荷重をCFRP積層シェルFEMへ渡し、変形した翼をVLMへ戻して収束するまで反復します。"
        "各層応力とTsai-Wu／Hashin破壊指数も計算します。"));
    description->setWordWrap(true);
    layout->addWidget(description);
    // Side by side in the window; one under another in a dock.
    settings_groups = new QWidget;
    auto* groups = new QBoxLayout(QBoxLayout::LeftToRight, settings_groups);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(analysis_group());
    groups->addWidget(material_group());
    groups->addWidget(geometry_group());
    layout->addWidget(settings_groups);
    stack_when_narrow(groups);
    connect(model, &QComboBox::currentIndexChanged, this, [this] { show_model_fields(); });
    show_model_fields();

    summary = table({QStringLiteral("空力解析法"), QStringLiteral("構造モデル"), QStringLiteral("節点"),
                     QStringLiteral("要素"), QStringLiteral("剛体CL"), QStringLiteral("弾性翼CL"),
                     QStringLiteral("Trefftz CDi"), QStringLiteral("最大変位 [mm]"), QStringLiteral("翼端ねじれ [°]"),
                     QStringLiteral("最大Tsai-Wu"), QStringLiteral("最大Hashin"), QStringLiteral("反復"),
                     QStringLiteral("収束")},
                    QHeaderView::ResizeToContents);
    summary->horizontalHeader()->setStretchLastSection(true);
    // As high as its rows (one or two models) while the window is short of
    // height: the settings and the iteration table take the rest.
    summary->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(summary, 2);
    history = table({QStringLiteral("反復"), QStringLiteral("CL"), QStringLiteral("近場CDi"),
                     QStringLiteral("格子更新量 [m]"), QStringLiteral("最大変位 [m]")},
                    QHeaderView::ResizeToContents);
    // Beside another pane the table may be narrow: its titles and figures
    // stay whole and the table scrolls sideways.
    keep_header_titles_whole(history->horizontalHeader());
    history_row = new QHBoxLayout;
    history_row->addWidget(history, 1);
    layout->addLayout(history_row, 1);

    progress = new QProgressBar;
    progress->hide();
    layout->addWidget(progress);
    // The line names the airframe and the folder as the user typed them:
    // every text of it is composed in the language on show.
    status = new QLabel;
    LanguageManager::show_composed(status, QStringLiteral("構造モデルと条件を選択してください。"));
    status->setWordWrap(true);
    layout->addWidget(status);

    run_button = new QPushButton(QStringLiteral("空力＋CFRP FEM連成計算"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    stop_button = new QPushButton(QStringLiteral("停止"));
    stop_button->setEnabled(false);
    csv_button = new QPushButton(QStringLiteral("CSV／VTK保存…"));
    csv_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, [this] { start_calculation(); });
    connect(stop_button, &QPushButton::clicked, this, [this] { stop_calculation(); });
    connect(csv_button, &QPushButton::clicked, this, [this] { export_results(); });
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons->addWidget(run_button);
    buttons->addWidget(stop_button);
    buttons->addWidget(csv_button);
    // Inside an element the strain along the span is linear, the moment of a
    // distributed load quadratic: the Gauss points near an element's ends
    // read under their section, its nodes over it. The note sits beside the
    // button that saves the ply table, where it takes no height from the
    // tables on a small screen; the tool tip says why.
    ply_table_note = new QLabel(QStringLiteral("各層応力表はガウス点の値で、粗い分割では断面の値を約2%下回ることがあります。"));
    ply_table_note->setToolTip(QStringLiteral(
        "各層応力表（ply_stress_failure.csv）はガウス点の値です。分布荷重では要素内のひずみが断面の曲げモーメントほど変わらないため、粗い分割では要素の両端寄りの点がその断面の値を下回ることがあります（BOX桁をスパン方向に4分割、一様荷重で約2%）。"
        "最大Tsai-Wu／最大Hashinは節点と固定端も読むので、積層理論の値を下回りません。"));
    ply_table_note->setWordWrap(true);
    ply_table_note->hide();
    buttons->addWidget(ply_table_note, 1);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    stack_when_narrow(buttons);
    run_buttons_ = {run_button, stop_button, csv_button, progress};
}

CFRPAeroelasticPanel::~CFRPAeroelasticPanel() { hand_over_running_worker(worker_, this); }

QGroupBox* CFRPAeroelasticPanel::analysis_group() {
    auto* group = new QGroupBox(QStringLiteral("空力弾性条件"));
    auto* form = new QFormLayout(group);
    aero_solver = new QComboBox;
    aero_solver->addItem(QStringLiteral("Vortex-Ring VLM"), QStringLiteral("vortex_ring"));
    aero_solver->addItem(QStringLiteral("VLM (Katz)"), QStringLiteral("katz"));
    aero_solver->addItem(QStringLiteral("QVLM (Lan 1974)"), QStringLiteral("qvlm"));
    model = new QComboBox;
    model->addItem(QStringLiteral("CFRP BOX桁（閉断面翼箱）"), QStringLiteral("wingbox"));
    model->addItem(QStringLiteral("CFRP薄肉円筒桁"), QStringLiteral("tube"));
    model->addItem(QStringLiteral("BOX桁・円筒桁を比較"), QStringLiteral("both"));
    for (QComboBox* choice : {aero_solver, model}) keep_choices_whole(choice);
    const CFRPSettings d;
    alpha = double_spin(d.alpha_deg, -10.0, 20.0, 2, QStringLiteral(" °"));
    speed = double_spin(d.speed, 1.0, 100.0, 2, QStringLiteral(" m/s"));
    rho = double_spin(d.rho, 0.5, 2.0, 3, QStringLiteral(" kg/m³"));
    nx = int_spin(d.nx, 2, 8);
    ny = int_spin(d.ny_half, 3, 48);
    iterations = int_spin(d.max_iterations, 1, 50);
    relaxation = double_spin(d.relaxation, 0.02, 0.8, 2);
    tolerance = double_spin(d.tolerance, 0.000001, 0.01, 6, QStringLiteral(" m"));
    form->addRow(QStringLiteral("空力解析法"), aero_solver);
    form->addRow(QStringLiteral("構造モデル"), model);
    form->addRow(QStringLiteral("迎角"), alpha);
    form->addRow(QStringLiteral("速度"), speed);
    form->addRow(QStringLiteral("空気密度"), rho);
    form->addRow(QStringLiteral("VLM コード分割"), nx);
    form->addRow(QStringLiteral("VLM 半翼分割"), ny);
    form->addRow(QStringLiteral("最大反復数"), iterations);
    form->addRow(QStringLiteral("緩和係数"), relaxation);
    form->addRow(QStringLiteral("収束許容値"), tolerance);
    return group;
}

QGroupBox* CFRPAeroelasticPanel::material_group() {
    auto* group = new QGroupBox(QStringLiteral("CFRP一方向材料"));
    auto* form = new QFormLayout(group);
    const QString gpa = QStringLiteral(" GPa"), mpa = QStringLiteral(" MPa");
    const CFRPSettings d;
    e1 = double_spin(d.e1_gpa, 1.0, 400.0, 1, gpa);
    e2 = double_spin(d.e2_gpa, 0.1, 100.0, 1, gpa);
    g12 = double_spin(d.g12_gpa, 0.1, 100.0, 1, gpa);
    nu12 = double_spin(d.nu12, 0.01, 0.49, 2);
    xt = double_spin(d.xt_mpa, 1, 5000, 0, mpa);
    xc = double_spin(d.xc_mpa, 1, 5000, 0, mpa);
    yt = double_spin(d.yt_mpa, 1, 1000, 0, mpa);
    yc = double_spin(d.yc_mpa, 1, 2000, 0, mpa);
    s12 = double_spin(d.s12_mpa, 1, 1000, 0, mpa);
    ply = double_spin(d.ply_mm, 0.02, 5.0, 3, QStringLiteral(" mm/層"));
    form->addRow(QStringLiteral("E1"), e1);
    form->addRow(QStringLiteral("E2"), e2);
    form->addRow(QStringLiteral("G12"), g12);
    form->addRow(QStringLiteral("ν12"), nu12);
    form->addRow(QStringLiteral("Xt"), xt);
    form->addRow(QStringLiteral("Xc"), xc);
    form->addRow(QStringLiteral("Yt"), yt);
    form->addRow(QStringLiteral("Yc"), yc);
    form->addRow(QStringLiteral("S12"), s12);
    form->addRow(QStringLiteral("1層の厚さ"), ply);
    return group;
}

QGroupBox* CFRPAeroelasticPanel::geometry_group() {
    auto* group = new QGroupBox(QStringLiteral("構造形状"));
    auto* form = new QFormLayout(group);
    const QString c = QStringLiteral(" c"), mm = QStringLiteral(" mm");
    const CFRPSettings d;
    structure_span = int_spin(d.structure_span, 2, 10);
    front_spar = double_spin(d.front_spar, 0.05, 0.6, 2, c);
    rear_spar = double_spin(d.rear_spar, 0.4, 0.95, 2, c);
    tube_root = double_spin(d.tube_root_mm, 5.0, 500.0, 1, mm);
    tube_tip = double_spin(d.tube_tip_mm, 2.0, 500.0, 1, mm);
    tube_xc = double_spin(d.tube_xc, 0.05, 0.9, 2, c);
    tube_circ = int_spin(d.tube_circ, 4, 20);
    neighbors = int_spin(d.neighbors, 4, 40);
    form->addRow(QStringLiteral("半翼シェル分割"), structure_span);
    form->addRow(QStringLiteral("前桁位置"), front_spar);
    form->addRow(QStringLiteral("後桁位置"), rear_spar);
    form->addRow(QStringLiteral("円筒翼根半径"), tube_root);
    form->addRow(QStringLiteral("円筒翼端半径"), tube_tip);
    form->addRow(QStringLiteral("円筒桁位置"), tube_xc);
    form->addRow(QStringLiteral("円周分割"), tube_circ);
    form->addRow(QStringLiteral("荷重補間近傍点"), neighbors);
    return group;
}

void CFRPAeroelasticPanel::show_model_fields() {
    const QString chosen = model->currentData().toString();
    const bool box = chosen != QStringLiteral("tube"), tube = chosen != QStringLiteral("wingbox");
    for (QDoubleSpinBox* field : {front_spar, rear_spar}) {
        field->setEnabled(box);
        field->setToolTip(box ? QString() : QStringLiteral("円筒桁の計算はこの値を使いません（BOX桁の寸法です）"));
    }
    for (QWidget* field : std::initializer_list<QWidget*>{tube_root, tube_tip, tube_xc, tube_circ}) {
        field->setEnabled(tube);
        field->setToolTip(tube ? QString() : QStringLiteral("BOX桁の計算はこの値を使いません（円筒桁の寸法です）"));
    }
}

void CFRPAeroelasticPanel::set_prompts(Prompts* prompts) { prompts_ = prompts; }

Prompts& CFRPAeroelasticPanel::prompts() const { return prompts_ ? *prompts_ : Prompts::standard(); }

void CFRPAeroelasticPanel::clear_results() {
    results_.reset();
    summary->setRowCount(0);
    history->setRowCount(0);
    ply_table_note->hide();
    csv_button->setEnabled(false);
}

bool CFRPAeroelasticPanel::drop_outdated_results(const QString& why) {
    if (!results_) return false;
    clear_results();
    LanguageManager::show_composed(status, why);
    return true;
}

void CFRPAeroelasticPanel::set_target(wing::TargetPtr target) {
    const auto signature = aircraft::airframe_signature(target ? target->airframe() : nullptr);
    const bool same = target && signature && signature == signature_;
    target_ = std::move(target);
    if (!same) {
        signature_ = signature;
        ++target_serial_;
        clear_results();
    }
    const QString name = airframe_name(target_, QString());
    LanguageManager::show_composed(status, QStringLiteral("解析対象: ") +
                    (name.isEmpty() ? QStringLiteral("機体") : LanguageManager::user_part(name)));
}

CFRPSettings CFRPAeroelasticPanel::settings() const {
    if (!target_ || !target_->airframe()) throw InvalidValue("解析対象の機体がありません");
    CFRPSettings s;
    s.aero_solver = aero_solver->currentData().toString().toStdString();
    s.model_type = model->currentData().toString().toStdString();
    s.alpha_deg = alpha->value();
    s.speed = speed->value();
    s.rho = rho->value();
    s.nx = nx->value();
    s.ny_half = ny->value();
    s.max_iterations = iterations->value();
    s.relaxation = relaxation->value();
    s.tolerance = tolerance->value();
    s.e1_gpa = e1->value();
    s.e2_gpa = e2->value();
    s.g12_gpa = g12->value();
    s.nu12 = nu12->value();
    s.xt_mpa = xt->value();
    s.xc_mpa = xc->value();
    s.yt_mpa = yt->value();
    s.yc_mpa = yc->value();
    s.s12_mpa = s12->value();
    s.ply_mm = ply->value();
    s.structure_span = structure_span->value();
    s.front_spar = front_spar->value();
    s.rear_spar = rear_spar->value();
    s.tube_root_mm = tube_root->value();
    s.tube_tip_mm = tube_tip->value();
    s.tube_xc = tube_xc->value();
    s.tube_circ = tube_circ->value();
    s.neighbors = neighbors->value();
    check_cfrp_settings(s.model_type, s);
    return s;
}

void CFRPAeroelasticPanel::start_calculation() {
    if (worker_) return;
    const std::optional<CFRPSettings> s = settings_for_run(this, prompts(), TITLE, [this] { return settings(); });
    if (!s) return;
    run_buttons_.show_running();
    LanguageManager::show_composed(status, aero_solver->currentText() + QStringLiteral("とCFRPシェルFEMを連成計算中…"));

    auto* worker = new CFRPWorker(*target_->airframe(), *s, this);  // its own copy of the airframe
    worker_ = worker;
    run_airframe_.take(*target_->airframe());
    const quint64 serial = target_serial_;
    connect(worker, &CFRPWorker::advanced, this,
            [this](int m, int models, int pass, int max) { advanced(m, models, pass, max); });
    connect(worker, &CFRPWorker::completed, this,
            [this, serial](const CFRPResults& results) { completed(serial, results); });
    connect(worker, &CFRPWorker::failed, this,
            [this, serial](const QString& message, bool stopped) { failed(serial, message, stopped); });
    connect(worker, &QThread::finished, this, [this] { finished(); });
    worker->start();
}

void CFRPAeroelasticPanel::stop_calculation() {
    if (!worker_) return;
    worker_->requestInterruption();
    LanguageManager::show_composed(status, QStringLiteral("停止を要求しました。現在の連成反復の完了後に停止します…"));
}

void CFRPAeroelasticPanel::advanced(int m, int models, int pass, int max_passes) {
    if (!worker_ || worker_->isInterruptionRequested()) return;
    const int total = models * max_passes;
    progress->setRange(0, total);
    progress->setValue((m - 1) * max_passes + pass - 1);
    LanguageManager::show_composed(status, aero_solver->currentText() +
                    QStringLiteral("とCFRPシェルFEMを連成計算中… モデル %1/%2、反復 %3/%4")
                        .arg(m)
                        .arg(models)
                        .arg(pass)
                        .arg(max_passes));
}

namespace {

const QString STALE_TEXT =
    QStringLiteral("計算中に解析対象が変わったので、前の機体の連成計算結果は表示しません。もう一度計算してください。");

}  // namespace

bool CFRPAeroelasticPanel::run_is_stale(quint64 serial) const {
    // The worker holds its own copy of the airframe: one edited in the
    // modelling view while it ran is not the one its outcome describes.
    const aircraft::AircraftSpec* airframe = target_ ? target_->airframe() : nullptr;
    return serial != target_serial_ || !run_airframe_.holds(airframe);
}

void CFRPAeroelasticPanel::completed(quint64 serial, const CFRPResults& results) {
    if (run_is_stale(serial)) {
        // The results on show are of the airframe before the change too.
        clear_results();
        LanguageManager::show_composed(status, STALE_TEXT);
        return;
    }
    results_ = results;
    const auto& list = *results_;
    summary->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const CFRPCaseResult& c = list[static_cast<std::size_t>(r)];
        // A coupling that did not converge shows its state in place of the
        // flexible wing's numbers.
        const bool settled = c.coupled.converged;
        const auto number = [settled](const std::string& text) { return settled ? qs(text) : QStringLiteral("—"); };
        const QStringList cells = {
            qs(c.aero_label),
            qs(c.model_label),
            QString::number(c.mesh.node_count()),
            QString::number(c.mesh.elements.size()),
            qs(format_fixed(c.rigid.CL, 6)),
            number(format_fixed(c.coupled.aero.CL, 6)),
            number(format_fixed(c.flexible_cdi_trefftz, 7)),
            number(format_fixed(c.max_displacement * 1000.0, 4)),
            number(format_fixed(c.tip_twist_deg(), 5)),
            number(format_g(c.coupled.failure.max_tsai_wu, 6)),
            number(format_g(c.coupled.failure.max_hashin, 6)),
            QString::number(c.coupled.iterations),
            settled ? QStringLiteral("収束") : QStringLiteral("× ") + qs(c.coupled.convergence.message()),
        };
        for (int col = 0; col < cells.size(); ++col) summary->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    ply_table_note->setVisible(!list.empty());
    show_history(list.empty() ? nullptr : &list.front());
    csv_button->setEnabled(!list.empty());
    // The status says so too when a coupling did not settle.
    const auto unsettled = std::count_if(list.begin(), list.end(),
                                         [](const CFRPCaseResult& c) { return !c.coupled.converged; });
    QString text = QStringLiteral("CFRP空力弾性解析完了: %1モデル").arg(list.size());
    if (unsettled > 0)
        text += QChar(0x3000) + QStringLiteral("収束しなかったもの %1モデル").arg(static_cast<int>(unsettled));
    LanguageManager::show_composed(status, text);
}

void CFRPAeroelasticPanel::show_history(const CFRPCaseResult* result) {
    const Eigen::Index rows = result ? result->coupled.records.rows() : 0;
    history->setRowCount(static_cast<int>(rows));
    for (Eigen::Index r = 0; r < rows; ++r)
        for (int c = 0; c < 5; ++c)
            history->setItem(static_cast<int>(r), c,
                             new QTableWidgetItem(qs(format_g(result->coupled.records(r, c), 8))));
}

void CFRPAeroelasticPanel::failed(quint64 serial, const QString& message, bool stopped) {
    if (run_is_stale(serial)) {
        // A failure of the wing before the change says nothing of the
        // target's; the results on show are of that wing too.
        clear_results();
        LanguageManager::show_composed(status, STALE_TEXT);
        return;
    }
    LanguageManager::show_composed(status, message);
    if (!stopped) prompts().warn(this, TITLE, message);
}

void CFRPAeroelasticPanel::finished() {
    if (CFRPWorker* w = worker_) w->deleteLater();
    worker_ = nullptr;
    run_buttons_.show_ended();
}

void CFRPAeroelasticPanel::export_results() {
    if (!results_ || results_->empty()) return;
    const QString folder = prompts().ask_folder(this, QStringLiteral("CFRP構造解析の保存先"), QString());
    if (folder.isEmpty()) return;
    try {
        export_cfrp_results(std::filesystem::path(folder.toStdString()), *results_);
    } catch (const std::exception& e) {
        prompts().warn(this, TITLE, LanguageManager::with_user_path(QString::fromStdString(error_message(e)), folder));
        return;
    }
    LanguageManager::show_composed(status, QStringLiteral("CSV／VTKを保存しました: ") + LanguageManager::user_part(QDir::toNativeSeparators(folder)));
}

// ------------------------------------------------------------------ dialog

AeroFEMElasticDialog::AeroFEMElasticDialog(wing::TargetPtr modeling_target, QWidget* parent)
    : QuestionedDialog(parent), modeling_target_(std::move(modeling_target)) {
    setWindowTitle(QStringLiteral("空力FEM弾性解析 — VLM／CFRPシェルFEM連成"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1450, 900);
    auto* layout = new QVBoxLayout(this);
    panel = new CFRPAeroelasticPanel(this);
    panel->set_target(modeling_target_);
    layout->addWidget(panel, 1);
    // The settings scroll where the window is short of height.
    auto* panel_layout = static_cast<QBoxLayout*>(panel->layout());
    const int settings_at = panel_layout->indexOf(panel->settings_groups);
    // Squeezed side by side with the tables, the fields cut their figures
    // at the bottom: they scroll in a pane of their own instead.
    QScrollArea* settings = settings_pane(panel->settings_groups, 6);
    panel_layout->insertWidget(settings_at, settings);
    const aircraft::AircraftSpec* a = modeling_target_ ? modeling_target_->airframe() : nullptr;
    picker = new AnalysisAircraftPicker(a && a->has_propeller ? aircraft::KIND_HPA : aircraft::KIND_GLIDER, this);
    connect(picker, &AnalysisAircraftPicker::applied, this,
            [this](const aircraft::AircraftSpec& airframe) { apply_database_airframe(airframe); });
    connect(picker, &AnalysisAircraftPicker::restored, this, [this] { restore_modeling_airframe(); });
    sync_picker_status();
    // Beside the iteration table: below it, the window would be taller
    // than a small laptop's screen.
    panel->history_row->addWidget(picker, 1);
    // Tab goes through the picker right after the iteration table, as the
    // rows read.
    QWidget* const order[] = {panel->history, picker->table, picker->apply_button, picker->restore_button,
                              picker->reload_button};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    connect(close, &QPushButton::clicked, this, &AeroFEMElasticDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
    settings_first_in_tab_order(this, settings, panel->summary);
    // Enter in a field runs the coupled calculation. Left to Qt, it pressed
    // the picker's apply once a stored airframe was selected.
    panel->run_button->setDefault(true);
}

void AeroFEMElasticDialog::set_prompts(Prompts* prompts) {
    prompts_ = prompts;
    panel->set_prompts(prompts);
}

Prompts& AeroFEMElasticDialog::prompts() const { return prompts_ ? *prompts_ : Prompts::standard(); }

void AeroFEMElasticDialog::sync_picker_status() {
    // The airframe's label is the user's: marked, the picker shows it as
    // typed with its own words in the language on show.
    const auto marked_name = [](const wing::TargetPtr& target) {
        const QString name = airframe_name(target, QString());
        return name.isEmpty() ? name : LanguageManager::user_part(name);
    };
    if (db_target_) {
        const QString name = marked_name(db_target_);
        picker->set_status((name.isEmpty() ? QStringLiteral("機体") : name) + QStringLiteral("（データベース）"), true);
        return;
    }
    const QString name = marked_name(modeling_target_);
    picker->set_status(name.isEmpty() ? QStringLiteral("モデリング中の機体")
                                      : QStringLiteral("モデリング中の機体（") + name + QStringLiteral("）"));
}

bool AeroFEMElasticDialog::refuse_switch() {
    if (!panel->worker()) return false;
    prompts().inform(this, QStringLiteral("解析実行中"), BUSY_TEXT);
    sync_picker_status();
    return true;
}

void AeroFEMElasticDialog::apply_database_airframe(const aircraft::AircraftSpec& airframe) {
    if (refuse_switch()) return;
    db_target_ = std::make_shared<wing::AirframeTarget>(airframe);
    panel->set_target(db_target_);
    sync_picker_status();
}

void AeroFEMElasticDialog::restore_modeling_airframe() {
    if (refuse_switch()) return;
    db_target_.reset();
    panel->set_target(modeling_target_);
    sync_picker_status();
}

bool AeroFEMElasticDialog::_ask_before_closing() {
    if (!panel->worker()) return true;
    prompts().inform(this, QStringLiteral("空力FEM弾性解析"), QStringLiteral("連成計算を停止してから画面を閉じてください。"));
    return false;
}

// ---------------------------------------------------------- registrations

void register_aero_fem_dock_tabs() {
    dock_analysis_factories().aero_fem = panel_dock_tab_factory<CFRPAeroelasticPanel>();
}

void run_aero_fem_elastic_dialog(QWidget* view, QWidget* parent) {
    run_on_aircraft_view<AeroFEMElasticDialog>(view, parent);
}

}  // namespace halvane::structure
