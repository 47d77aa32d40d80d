#include "wing/ui/lifting_line_view.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <cmath>
#include <exception>
#include <limits>

#include "aircraft/section_zero_lift.h"
#include "common/ui/language_manager.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/job_guard.h"
#include "common/ui/logging.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_grid.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "common/ui/spin_boxes.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_tab.h"

namespace halvane::wing {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// `value` fixed with `decimals`, right-aligned in `width` (a dash for NaN).
std::string field(int width, int decimals, double value) { return format_real_field(value, width, decimals); }

// Lift over drag: infinite for lift without drag, NaN for neither (no lift).
double lift_to_drag(double cl, double cd) {
    if (std::abs(cd) > 1e-12) return cl / cd;
    return std::abs(cl) > 1e-12 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
}

// "kind: message" of any failure.
QString kind_and_message(const std::exception& e) { return QString::fromStdString(error_text(e)); }

const QString IDLE_LINEAR = QStringLiteral("線形Weissinger解析");
const QString IDLE_NONLINEAR = QStringLiteral("XFOIL非線形解析・DB登録");
const QString ERROR_HEAD = QStringLiteral("解析エラー:\n");

}  // namespace

// ---------------------------------------------------------------- the plot

DistributionPlot::DistributionPlot(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("lifting_line")); setMinimumHeight(230); }

void DistributionPlot::set_loads(WingLoadsPtr loads) {
    loads_ = std::move(loads);
    update();
}

QRectF DistributionPlot::plot_area(int width, int height) {
    return QRectF(48.0, 28.0, std::max(width - 68.0, 40.0), std::max(height - 70.0, 40.0));
}

std::vector<QPointF> DistributionPlot::points(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QRectF& rect) {
    std::vector<QPointF> out;
    const Eigen::Index n = std::min(x.size(), y.size());
    if (x.size() < 2 || y.size() < 2) return out;
    const double x_min = x.minCoeff(), x_span = std::max(x.maxCoeff() - x_min, 1e-9);
    const double magnitude = std::max(y.abs().maxCoeff(), 1e-9);
    const double low = y.minCoeff() < 0.0 ? -magnitude : 0.0;
    const double high = y.maxCoeff() > 0.0 || low == 0.0 ? magnitude : 0.0;
    for (Eigen::Index i = 0; i < n; ++i)
        out.emplace_back(rect.left() + (x[i] - x_min) / x_span * rect.width(),
                         rect.bottom() - (y[i] - low) / (high - low) * rect.height());
    return out;
}

void DistributionPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor(QStringLiteral("#fbfdff")));
    const QRectF area = plot_area(width(), height());
    draw_plot_grid(p, area);
    p.setPen(QPen(QColor(QStringLiteral("#9ba9b8")), 1));
    p.drawRect(area);
    p.drawLine(QPointF(area.center().x(), area.top()), QPointF(area.center().x(), area.bottom()));
    p.setPen(QColor(QStringLiteral("#25384d")));
    p.drawText(QRectF(0, 4, width(), 20), Qt::AlignCenter, halvane::tr(QStringLiteral("翼幅方向分布  ― 循環 Γ   ― 単位幅揚力")));
    if (!loads_) {
        paint_room_note(p, area, halvane::tr(QStringLiteral("解析実行後に分布を表示します")));
        return;
    }
    // Each curve is drawn to its own largest magnitude (points()), so the
    // y axis reads as the fraction of it: 0 to 1, or -1 to 1 with negatives.
    const Eigen::ArrayXd& y = loads_->y;
    const Eigen::ArrayXd& gamma = loads_->circulation;
    if (y.size() >= 2 && gamma.size() >= 2) {
        const bool negative = gamma.minCoeff() < 0.0;
        const bool positive = gamma.maxCoeff() > 0.0 || !negative;
        AxesLook look;
        look.text = look.tick = QColor(QStringLiteral("#40556c"));
        draw_axes(p, plot_axes(area, p.font(), y.minCoeff(), y.maxCoeff(), negative ? -1.0 : 0.0, positive ? 1.0 : 0.0),
                  halvane::tr(QStringLiteral("翼幅位置 y [m]")), halvane::tr(QStringLiteral("最大値に対する比 [-]")), look);
    }
    const std::pair<const Eigen::ArrayXd*, const char*> series[] = {{&loads_->circulation, "#1565c0"},
                                                                   {&loads_->lift_per_length, "#d84315"}};
    for (const auto& [values, colour] : series) {
        const std::vector<QPointF> pts = points(loads_->y, *values, area);
        if (pts.empty()) continue;
        QPainterPath path(pts.front());
        for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
        p.setPen(QPen(QColor(QString::fromLatin1(colour)), 2.2));
        p.drawPath(path);
    }
    p.setPen(QColor(QStringLiteral("#1565c0")));
    p.drawText(QPoint(static_cast<int>(area.left() + 8), static_cast<int>(area.top() + 18)), halvane::tr(QStringLiteral("循環 Γ")));
    p.setPen(QColor(QStringLiteral("#d84315")));
    p.drawText(QPoint(static_cast<int>(area.left() + 68), static_cast<int>(area.top() + 18)),
               halvane::tr(QStringLiteral("揚力 N/m")));
}

// ----------------------------------------------------------------- the tab

LiftingLinePanel::LiftingLinePanel(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<WingLoadsPtr>();
    qRegisterMetaType<NonlinearLoadsPtr>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);

    auto* intro = new QLabel(QStringLiteral("Wickenheiser & Garcia, 2007 拡張非線形揚力線理論／Weissinger解析を使用します。\n"
                                            "現在の機体の翼幅、多段コード、後退角、ねじりを解析形状へ反映します。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    conditions = new QGroupBox(QStringLiteral("解析条件"), this);
    auto* form = new QFormLayout(conditions);
    alpha = double_box(3.0, -12.0, 25.0, QStringLiteral(" °"), 1, 0.5);
    speed = double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 1, 1.0);
    rho = double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005);
    viscosity = double_box(1.5e-05, 5e-06, 3e-05, QStringLiteral(" m²/s"), 7, 1e-06);
    terms = integer_box(101, 51, 151, 10);
    terms->setToolTip(QStringLiteral("揚力線の級数の項数と選点数。\n"
                                     "少ないと誘導抗力を過大評価します(楕円翼での実測: 51項で +22%、101項で +12%)。\n"
                                     "101 以上ではほとんど変わりません。"));
    form->addRow(QStringLiteral("迎角:"), alpha);
    form->addRow(QStringLiteral("速度:"), speed);
    form->addRow(QStringLiteral("空気密度:"), rho);
    form->addRow(QStringLiteral("動粘度:"), viscosity);
    form->addRow(QStringLiteral("級数・選点数:"), terms);
    alpha_start = double_box(-8.0, -30.0, 5.0, QStringLiteral("°"), 1, 1.0);
    alpha_end = double_box(16.0, 0.0, 35.0, QStringLiteral("°"), 1, 1.0);
    alpha_step = double_box(1.0, 0.25, 2.0, QStringLiteral("°"), 2, 0.25);
    auto* range = new QWidget(conditions);
    auto* range_row = new QHBoxLayout(range);
    range_row->setContentsMargins(0, 0, 0, 0);
    range_row->setSpacing(3);
    range_row->addWidget(alpha_start);
    range_row->addWidget(new QLabel(QStringLiteral("～"), range));
    range_row->addWidget(alpha_end);
    range_row->addWidget(new QLabel(QStringLiteral("刻み"), range));
    range_row->addWidget(alpha_step);
    form->addRow(QStringLiteral("XFOIL迎角:"), range);
    layout->addWidget(conditions);

    auto* buttons = new QHBoxLayout();
    airframe_label = airframe_line_label(this);
    buttons->addWidget(airframe_label, 1);
    run_button = new QPushButton(IDLE_LINEAR, this);
    connect(run_button, &QPushButton::clicked, this, &LiftingLinePanel::run_analysis);
    buttons->addWidget(run_button);
    nonlinear_button = new QPushButton(IDLE_NONLINEAR, this);
    nonlinear_button->setToolTip(QStringLiteral("各翼区間の局所Reynolds数でXFOILを実行し、結果を翼型DBへ登録してから\n"
                                                "Wickenheiser & Garciaの反復非線形揚力線解析を実行します"));
    connect(nonlinear_button, &QPushButton::clicked, this, &LiftingLinePanel::run_nonlinear_analysis);
    buttons->addWidget(nonlinear_button);
    cancel_button = new QPushButton(QStringLiteral("停止"), this);
    cancel_button->setEnabled(false);
    connect(cancel_button, &QPushButton::clicked, this, &LiftingLinePanel::cancel_analysis);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    auto* progress_row = new QHBoxLayout();
    progress_label = new QLabel(QStringLiteral("非線形解析ではXFOIL結果をairfoils.sqlite3へ保存します"), this);
    progress_label->setWordWrap(true);
    progress_label->setStyleSheet(QStringLiteral("color: #40556c;"));
    progress_row->addWidget(progress_label, 1);
    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setFormat(QStringLiteral("0 %"));
    progress_bar->setTextVisible(true);
    progress_bar->setMinimumWidth(145);
    progress_bar->setMaximumWidth(230);
    progress_row->addWidget(progress_bar);
    layout->addLayout(progress_row);

    section_table = new QTableWidget(0, 6, this);
    section_table->setHorizontalHeaderLabels({QStringLiteral("区間"), QStringLiteral("セミスパン"), QStringLiteral("翼型"),
                                              QStringLiteral("代表コード"), QStringLiteral("Reynolds数"),
                                              QStringLiteral("XFOIL DB")});
    section_table->verticalHeader()->setVisible(false);
    section_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    section_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    section_table->setMaximumHeight(132);
    take_grid_keys(section_table);
    for (int c = 0; c < 6; ++c)
        section_table->horizontalHeader()->setSectionResizeMode(
            c, c == 2 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    layout->addWidget(section_table);

    result = new QPlainTextEdit(this);
    result->setReadOnly(true);
    result->setMaximumHeight(122);
    result->setStyleSheet(QStringLiteral("font-family: Consolas, monospace;"));
    layout->addWidget(result);

    plot = new DistributionPlot(this);
    layout->addWidget(plot, 1);
}

// The thread outlives the tab: asked to stop, and waited for at quit
// (hand_over_running_worker).
LiftingLinePanel::~LiftingLinePanel() { hand_over_running_worker(worker_, this); }

void LiftingLinePanel::set_target(TargetPtr target) {
    view_ = std::move(target);
    const aircraft::AircraftSpec* airframe = view_ ? view_->airframe() : nullptr;
    if (!airframe) {
        show_airframe_line(airframe_label);
        run_button->setEnabled(false);
        nonlinear_button->setEnabled(false);
        return;
    }
    show_airframe_line(airframe_label, airframe_line(*airframe), airframe->label);
    run_button->setEnabled(!worker_);
    nonlinear_button->setEnabled(!worker_);
    _preview_sections();
}

void LiftingLinePanel::_preview_sections() {
    const aircraft::AircraftSpec* airframe = view_ ? view_->airframe() : nullptr;
    if (!airframe) {
        section_table->setRowCount(0);
        return;
    }
    try {
        _populate_sections(section_cases(*airframe, speed->value(), viscosity->value()));
    } catch (const InvalidValue& e) {
        section_table->setRowCount(0);
        progress_label->setText(QString::fromUtf8(e.what()).replace('\n', ' '));
    } catch (const std::exception& e) {
        section_table->setRowCount(0);
        progress_label->setText(kind_and_message(e).replace('\n', ' '));
    }
}

void LiftingLinePanel::_populate_sections(const std::vector<SectionCase>& cases) {
    section_table->setRowCount(static_cast<int>(cases.size()));
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const SectionCase& c = cases[row];
        const QString source =
            c.polar ? QStringLiteral("Run #%1 %2").arg(c.polar->run_id).arg(qs(c.polar->status)) : QStringLiteral("未解析");
        const QString cells[] = {QString::number(c.panel),
                                 qs(format_fixed(c.eta_start, 2) + "～" + format_fixed(c.eta_end, 2)),
                                 qs(c.airfoil_name),
                                 qs(format_fixed(c.chord_m, 3) + " m"),
                                 qs(group_thousands(static_cast<long long>(round_half_even(c.reynolds)))),
                                 source};
        for (int col = 0; col < 6; ++col)
            section_table->setItem(static_cast<int>(row), col, new QTableWidgetItem(cells[col]));
    }
}

AnalysisPanelMembers LiftingLinePanel::analysis_members() {
    AnalysisPanelMembers members;
    members.result_text = result;
    members.plots.push_back(plot);
    return members;
}

void LiftingLinePanel::_show_result(const QString& text) {
    if (result) result->setPlainText(text);
}

void LiftingLinePanel::_restore_buttons() {
    const bool has_target = view_ && view_->airframe();
    run_button->setText(IDLE_LINEAR);
    nonlinear_button->setText(IDLE_NONLINEAR);
    run_button->setEnabled(has_target);
    nonlinear_button->setEnabled(has_target);
    cancel_button->setEnabled(false);
}

bool LiftingLinePanel::_is_current_run() const {
    const aircraft::AircraftSpec* airframe = view_ ? view_->airframe() : nullptr;
    return view_ && view_ == run_target_ && airframe && aircraft::airframe_signature(*airframe) == run_signature_;
}

void LiftingLinePanel::_start(QThread* worker) {
    const aircraft::AircraftSpec* airframe = view_->airframe();
    run_target_ = view_;
    run_signature_ = aircraft::airframe_signature(*airframe);
    worker_ = worker;
    connect(worker, &QThread::finished, this, &LiftingLinePanel::_finished, Qt::QueuedConnection);
    worker->start();
}

void LiftingLinePanel::run_analysis() {
    const aircraft::AircraftSpec* airframe = view_ ? view_->airframe() : nullptr;
    if (!airframe || worker_) return;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (const std::optional<QString> refusal = typed_numbers_refusal(this)) {
        _show_result(ERROR_HEAD + *refusal);
        return;
    }
    run_button->setEnabled(false);
    nonlinear_button->setEnabled(false);
    run_button->setText(QStringLiteral("線形解析中…"));
    _show_result(QStringLiteral("揚力線理論を計算しています…"));
    try {
        auto* worker = new AnalysisThread(*airframe, alpha->value(), speed->value(), rho->value(), terms->value(), this);
        connect(worker, &AnalysisThread::completed, this, &LiftingLinePanel::_completed, Qt::QueuedConnection);
        connect(worker, &AnalysisThread::failed, this, &LiftingLinePanel::_failed, Qt::QueuedConnection);
        _start(worker);
    } catch (const std::exception& e) {
        worker_ = nullptr;
        _restore_buttons();
        _show_result(ERROR_HEAD + kind_and_message(e));
    }
}

void LiftingLinePanel::run_nonlinear_analysis() {
    const aircraft::AircraftSpec* airframe = view_ ? view_->airframe() : nullptr;
    if (!airframe || worker_) return;
    if (const std::optional<QString> refusal = typed_numbers_refusal(this)) {
        _show_result(ERROR_HEAD + *refusal);
        return;
    }
    if (alpha_end->value() <= alpha_start->value()) {
        _show_result(ERROR_HEAD + QStringLiteral("XFOIL迎角の終了値を開始値より大きくしてください"));
        return;
    }
    try {
        _populate_sections(section_cases(*airframe, speed->value(), viscosity->value()));
    } catch (const InvalidValue& e) {
        _show_result(ERROR_HEAD + QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        _show_result(ERROR_HEAD + kind_and_message(e));
        return;
    }
    run_button->setEnabled(false);
    nonlinear_button->setEnabled(false);
    nonlinear_button->setText(QStringLiteral("XFOIL・非線形計算中…"));
    cancel_button->setEnabled(true);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setFormat(QStringLiteral("%p %"));
    _show_result(QStringLiteral("各スパン区間の翼型を局所Reynolds数でXFOIL解析しています…\n"
                                "解析結果はairfoil解析データベースへ登録されます。"));
    try {
        auto* worker = new NonlinearAnalysisThread(*airframe, alpha->value(), speed->value(), rho->value(),
                                                   viscosity->value(), terms->value(), alpha_start->value(),
                                                   alpha_end->value(), alpha_step->value(), this);
        connect(worker, &NonlinearAnalysisThread::advanced, this, &LiftingLinePanel::_progress, Qt::QueuedConnection);
        connect(worker, &NonlinearAnalysisThread::completed, this, &LiftingLinePanel::_nonlinear_completed,
                Qt::QueuedConnection);
        connect(worker, &NonlinearAnalysisThread::failed, this, &LiftingLinePanel::_failed, Qt::QueuedConnection);
        _start(worker);
    } catch (const std::exception& e) {
        worker_ = nullptr;
        _restore_buttons();
        LanguageManager::show_state(progress_bar, QStringLiteral("停止 / エラー"));
        _show_result(ERROR_HEAD + kind_and_message(e));
    }
}

void LiftingLinePanel::cancel_analysis() {
    if (!worker_) return;
    worker_->requestInterruption();
    cancel_button->setEnabled(false);
    progress_label->setText(QStringLiteral("停止処理中…"));
    LanguageManager::show_state(progress_bar, QStringLiteral("停止処理中"));
}

void LiftingLinePanel::_progress(int current, int total, const QString& message) {
    progress_label->setText(QStringLiteral("%1  (%2/%3)").arg(message).arg(current).arg(total));
    const int top = std::max(total, 1);
    progress_bar->setRange(0, top);
    progress_bar->setValue(std::clamp(current, 0, top));
    progress_bar->setFormat(QStringLiteral("%p %  (%v/%m)"));
}

QString LiftingLinePanel::linear_text(const WingLoads& l) {
    const double ld = lift_to_drag(l.CL, l.CD);
    return qs("CL       " + field(10, 5, l.CL) + "    CDi      " + field(10, 6, l.CD) +
              "\nL/D      " + field(10, 2, ld) + "    揚力     " + field(10, 2, l.lift) + " N" +
              "\n誘導抗力 " + field(10, 3, l.drag) + " N  MAC      " + field(10, 3, l.MAC) + " m" +
              "\n翼面積   " + field(10, 3, l.S) + " m²  AR       " + field(10, 3, l.AR) +
              "\n圧力中心 " + field(10, 3, l.x_cp) + " m   空力中心 " + field(10, 3, l.x_cg) + " m");
}

QString LiftingLinePanel::nonlinear_text(const NonlinearLoads& l) {
    // A circulation that did not converge gives no loads worth a number.
    if (!l.convergence.converged()) return qs("Wickenheiser & Garcia 非線形揚力線\n" + l.convergence.message());
    const double ld = lift_to_drag(l.CL, l.CD);
    return qs("Wickenheiser & Garcia 非線形揚力線  収束" +
              std::string("\n反復 ") + cformat("%4d", l.convergence.iterations()) + " 回  最大相対差 " +
              format_real(l.convergence.last_residual(), 3, 'e') +
              "\nCL       " + field(10, 5, l.CL) + "    CD       " + field(10, 6, l.CD) +
              "\nCDi      " + field(10, 6, l.CDi) + "    CDprofile" + field(10, 6, l.CD_profile) +
              "\nL/D      " + field(10, 2, ld) + "    揚力     " + field(10, 2, l.lift) + " N" +
              "\n抗力     " + field(10, 3, l.drag) + " N  MAC      " + field(10, 3, l.MAC) + " m" +
              "\n翼面積   " + field(10, 3, l.S) + " m²  AR       " + field(10, 3, l.AR));
}

namespace {

ResultFields loads_fields(const WingLoads& l) {
    ResultFields f;
    f.set("eta", Eigen::VectorXd(l.eta.matrix()));
    f.set("circulation", Eigen::VectorXd(l.circulation.matrix()));
    f.set("cl", Eigen::VectorXd(l.cl_local.matrix()));
    f.set("lift_per_length", Eigen::VectorXd(l.lift_per_length.matrix()));
    return f;
}

}  // namespace

void LiftingLinePanel::_completed(WingLoadsPtr loads) {
    try {
        if (!loads) return;
        if (!_is_current_run()) {
            _show_result(QString::fromUtf8(SpanLoadingTab::STALE_NOTE) + '\n' + linear_text(*loads));
            return;
        }
        _show_result(linear_text(*loads));
        // The sections' zero-lift angle that the run took from the airframe.
        progress_label->setText(qs("線形解析: 各断面の零揚力角 " +
                                   format_real(aircraft::sections_zero_lift_deg(*view_->airframe()), 2) + "°"));
        plot->set_loads(loads);
        const double ld = lift_to_drag(loads->CL, loads->CD);
        publish_overlay(overlay_callback, view_->airframe(), loads_fields(*loads), "線形Weissinger 揚力線",
                        "lifting_line", 0.0,
                        "CL " + format_real(loads->CL, 4) + " / CDi " + format_real(loads->CD, 5) + " / L/D " +
                            format_real_shown(ld, 1),
                        {{"CL", format_real(loads->CL, 5)},
                         {"CDi", format_real(loads->CD, 6)},
                         {"揚力", format_real(loads->lift, 2) + " N"}});
    } catch (const std::exception& e) {
        qCWarning(lc_app) << "lifting line result" << e.what();
    }
}

void LiftingLinePanel::_nonlinear_completed(NonlinearLoadsPtr loads) {
    try {
        if (!loads) return;
        if (!_is_current_run()) {
            _show_result(QString::fromUtf8(SpanLoadingTab::STALE_NOTE) + '\n' + nonlinear_text(*loads));
            return;
        }
        _show_result(nonlinear_text(*loads));
        _populate_sections(loads->section_cases);
        if (!loads->convergence.converged()) {
            // No distribution of an earlier run stays drawn under the text of this one.
            plot->set_loads(nullptr);
            progress_label->setText(QString::fromStdString(loads->convergence.message()));
            LanguageManager::show_state(progress_bar, QStringLiteral("未収束"));
            return;
        }
        plot->set_loads(loads);
        publish_overlay(overlay_callback, view_->airframe(), loads_fields(*loads), "Wickenheiser 非線形揚力線",
                        "lifting_line", 0.0,
                        "CL " + format_real(loads->CL, 4) + " / CD " + format_real(loads->CD, 5) + " / " +
                            "収束",
                        {{"CL", format_real(loads->CL, 5)},
                         {"CD", format_real(loads->CD, 6)},
                         {"CDi", format_real(loads->CDi, 6)},
                         {"反復", std::to_string(loads->convergence.iterations()) + " 回"}});
        progress_label->setText(QStringLiteral("完了: XFOIL解析結果をairfoils.sqlite3へ登録し、非線形揚力線へ反映しました"));
        progress_bar->setRange(0, 100);
        progress_bar->setValue(100);
        LanguageManager::show_state(progress_bar, QStringLiteral("完了 100 %"));
    } catch (const std::exception& e) {
        qCWarning(lc_app) << "nonlinear lifting line result" << e.what();
    }
}

void LiftingLinePanel::_failed(const QString& message) {
    _show_result(ERROR_HEAD + message);
    LanguageManager::show_state(progress_bar, QStringLiteral("停止 / エラー"));
}

void LiftingLinePanel::_finished() {
    if (QThread* thread = worker_) thread->deleteLater();
    worker_ = nullptr;
    run_target_.reset();
    _restore_buttons();
}

}  // namespace halvane::wing
