#include "panel/ui/tr797_view.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/atomic_file.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "panel/ui/tr797_figures.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::panel_ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string fixed(double v, int decimals) { return format_fixed(v, decimals); }

}  // namespace

// ---------------------------------------------------------------- plot

TR797Plot::TR797Plot(QString kind_, QString title_, QString y_label_, QWidget* parent)
    : QWidget(parent), kind(std::move(kind_)), title(std::move(title_)), y_label(std::move(y_label_)) {
    install_plot_export(this, QStringLiteral("tr797"));
    setMinimumHeight(235);
}

void TR797Plot::set_result(tr797::NonplanarResultPtr result) {
    result_ = std::move(result);
    update();
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> TR797Plot::mirror(const Eigen::VectorXd& x,
                                                              const Eigen::VectorXd& values) {
    const Eigen::Index n = x.size();
    Eigen::VectorXd positions(2 * n), mirrored(2 * n);
    positions << -x.reverse(), x;
    mirrored << values.reverse(), values;
    return {positions, mirrored};
}

std::pair<Eigen::VectorXd, std::vector<TR797Plot::Curve>> TR797Plot::curves() const {
    const tr797::NonplanarResult& r = *result_;
    const QString blue = QStringLiteral("#1565c0");
    std::vector<Curve> out;
    Eigen::VectorXd positions;
    const auto add = [&](const Eigen::VectorXd& source, const QString& colour, const QString& name) {
        auto [x, values] = mirror(r.y, source);
        if (out.empty()) positions = x;
        out.push_back({std::move(values), colour, name});
    };
    if (kind == QLatin1String("circulation")) {
        add(r.circulation, blue, QStringLiteral("最適"));
        add(r.elliptical, QStringLiteral("#ef6c00"), QStringLiteral("楕円"));
    } else if (kind == QLatin1String("geometry")) {
        add(r.z, blue, QStringLiteral("非平面翼"));
    } else if (kind == QLatin1String("induced")) {
        add(r.induced_angle_deg, blue, y_label);
    } else if (kind == QLatin1String("bending")) {
        add(r.bending, blue, y_label);
    } else if (kind == QLatin1String("moment")) {
        add(r.bending_moment, blue, y_label);
    } else {
        add(r.shear_force, blue, y_label);
    }
    return {positions, out};
}

void TR797Plot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), QColor(QStringLiteral("#fbfdff")));
    const QRectF plot(55.0, 30.0, std::max(w - 78, 40), std::max(h - 78, 40));
    const double left = plot.left(), top = plot.top(), pw = plot.width(), ph = plot.height();
    const double right = left + pw, bottom = top + ph;

    p.setPen(QPen(QColor(QStringLiteral("#c1cad4")), 1));
    for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) p.drawLine(QPointF(left, top + ph * f), QPointF(right, top + ph * f));
    p.drawRect(plot);

    p.setPen(QColor(QStringLiteral("#25384d")));
    p.drawText(QRect(0, 4, w, 20), Qt::AlignCenter, halvane::tr(title));
    if (!result_) {
        paint_room_note(p, plot, halvane::tr(QStringLiteral("計算実行後に表示します")));
        return;
    }

    const auto [x, list] = curves();
    double y_min = 0.0, y_max = 0.0;
    bool first = true;
    for (const Curve& c : list) {
        if (c.values.size() == 0) continue;
        y_min = first ? c.values.minCoeff() : std::min(y_min, c.values.minCoeff());
        y_max = first ? c.values.maxCoeff() : std::max(y_max, c.values.maxCoeff());
        first = false;
    }
    const double x_min = x.size() ? x.minCoeff() : 0.0;
    const double x_max = x.size() ? x.maxCoeff() : 0.0;
    if (y_min >= 0.0) y_min = 0.0;
    if (y_max <= 0.0) y_max = 0.0;
    const double margin = std::max((y_max - y_min) * 0.08, 1e-9);
    y_min -= margin;
    y_max += margin;
    const PlotAxes axes = plot_axes(plot, p.font(), x_min, x_max, y_min, y_max);
    AxesLook look;
    look.text = look.tick = QColor(QStringLiteral("#40556c"));
    draw_axes(p, axes, halvane::tr(QStringLiteral("翼幅位置 y [m]")), halvane::tr(y_label), look);

    const double zero_y = axes.py(0.0);
    if (top <= zero_y && zero_y <= bottom) {
        p.setPen(QPen(QColor(QStringLiteral("#8d99a6")), 1));
        p.drawLine(QPointF(left, zero_y), QPointF(right, zero_y));
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Curve& c = list[k];
        const Eigen::Index n = std::min(x.size(), c.values.size());
        if (n > 0) {
            QPainterPath path;
            for (Eigen::Index i = 0; i < n; ++i) {
                const QPointF point = axes.to_pixel(x[i], c.values[i]);
                if (i == 0) {
                    path.moveTo(point);
                } else {
                    path.lineTo(point);
                }
            }
            p.setPen(QPen(QColor(c.colour), 2.2, k == 0 ? Qt::SolidLine : Qt::DashLine));
            p.drawPath(path);
        }
        p.setPen(QColor(c.colour));
        p.drawText(QPoint(static_cast<int>(left + 8 + 82.0 * static_cast<double>(k)), static_cast<int>(top + 18)),
                   halvane::tr(c.name));
    }
}

// ---------------------------------------------------------------- worker

TR797Worker::TR797Worker(aircraft::AircraftSpec airframe_, tr797::NonplanarSettings settings_, QObject* parent)
    : QThread(parent), airframe(std::move(airframe_)), settings(settings_) {}

void TR797Worker::run() {
    try {
        auto result = std::make_shared<const tr797::NonplanarResult>(tr797::optimize_nonplanar(
            airframe, settings, [this](int percent) { emit advanced(percent); },
            [this] { return isInterruptionRequested(); }));
        emit completed(std::move(result));
    } catch (const Cancelled& e) {
        emit failed(QString::fromUtf8(e.what()), true);
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_message(e)), false);
    } catch (...) {
        emit failed(QStringLiteral("TR-797非平面翼最適設計で予期しないエラーが発生しました"), false);
    }
}

// ---------------------------------------------------------------- panel

NonplanarOptimizationPanel::NonplanarOptimizationPanel(QWidget* parent)
    : QWidget(parent), prompts(&Prompts::standard()) {
    qRegisterMetaType<tr797::NonplanarResultPtr>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);

    auto* description = new QLabel(
        QStringLiteral("TR-797 非平面翼の最適設計に基づき、誘導抗力を最小にする循環分布を求めます。\n"
                       "現在の二段上反角・多段平面形を使用し、地面効果は鏡像渦で計算します。"));
    description->setWordWrap(true);
    layout->addWidget(description);

    conditions = new QGroupBox(QStringLiteral("設計条件"));
    auto* form = new QFormLayout(conditions);
    using wing::double_box;
    using wing::integer_box;
    lift = double_box(97.0, 5.0, 1000.0, QStringLiteral(" kgf"), 1, 5.0);
    speed = double_box(7.5, 1.0, 80.0, QStringLiteral(" m/s"), 1, 0.5);
    rho = double_box(1.184, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005);
    ground_height = double_box(0.0, 0.0, 100.0, QStringLiteral(" m"), 2, 0.1);
    tip_deflection = double_box(0.0, -5.0, 8.0, QStringLiteral(" m"), 2, 0.1);
    panels = integer_box(56, 20, 140, 4);
    basis_nodes = integer_box(28, 4, 70, 1);
    // The optimisation takes at most half as many basis nodes as the half wing
    // has panels (more let the loading vary from panel to panel), so the box
    // offers no more.
    basis_nodes->setToolTip(QStringLiteral("半翼パネル数の半分まで（それより多い節点では荷重がパネルごとに振動します）"));
    const auto limit_nodes = [this] { basis_nodes->setMaximum(std::max(4, panels->value() / 2)); };
    QObject::connect(panels, &QSpinBox::valueChanged, basis_nodes, limit_nodes);
    limit_nodes();
    structural = new QCheckBox(QStringLiteral("最大翼端たわみを制約する"));
    max_deflection = double_box(0.8, 0.01, 8.0, QStringLiteral(" m"), 2, 0.05);
    ei = double_box(300000.0, 1000.0, 1000000000.0, QStringLiteral(" N·m²"), 0, 10000.0);
    form->addRow(QStringLiteral("目標揚力:"), lift);
    form->addRow(QStringLiteral("速度:"), speed);
    form->addRow(QStringLiteral("空気密度:"), rho);
    form->addRow(QStringLiteral("翼の地上高 hE:"), ground_height);
    form->addRow(QStringLiteral("追加翼端たわみ:"), tip_deflection);
    form->addRow(QStringLiteral("半翼パネル数:"), panels);
    form->addRow(QStringLiteral("循環設計節点数:"), basis_nodes);
    form->addRow(structural);
    form->addRow(QStringLiteral("最大翼端たわみ:"), max_deflection);
    form->addRow(QStringLiteral("曲げ剛性 EI:"), ei);
    layout->addWidget(conditions);

    layout->addLayout(wing::analysis_run_row(QStringLiteral("TR-797 最適設計を計算"), QStringLiteral("CSV出力"),
                                             airframe_label, run_button, cancel_button, export_button));
    run_button->setEnabled(false);  // until a target airframe is set

    auto* progress_row = new QHBoxLayout;
    progress_label = new QLabel(QStringLiteral("解析待機中"));
    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setMinimumWidth(140);
    progress_row->addWidget(progress_label, 1);
    progress_row->addWidget(progress_bar);
    layout->addLayout(progress_row);

    result_label = new QLabel(QStringLiteral("計算結果: --"));
    result_label->setWordWrap(true);
    result_label->setStyleSheet(QStringLiteral("QLabel { background:#eef4fb; border:1px solid #aebdcb; padding:6px; }"));
    layout->addWidget(result_label);

    result_tabs = new QTabWidget;
    const struct {
        const char *kind, *tab, *title, *y_label;
    } pages[] = {
        {"circulation", "循環分布", "最適循環分布と楕円循環分布", "Γ [m²/s]"},
        {"induced", "誘導角度", "誘導角度分布", "角度 [deg]"},
        {"geometry", "非平面翼形状", "非平面翼形状", "高さ z [m]"},
        {"bending", "たわみ", "翼たわみ", "たわみ [m]"},
        {"moment", "曲げモーメント", "曲げモーメント", "M [N·m]"},
        {"shear", "せん断力", "せん断力", "V [N]"},
    };
    for (const auto& page : pages) {
        auto* plot = new TR797Plot(QString::fromUtf8(page.kind), QString::fromUtf8(page.title),
                                   QString::fromUtf8(page.y_label));
        plots.insert_or_assign(page.kind, plot);
        result_tabs->addTab(plot, QString::fromUtf8(page.tab));
    }
    layout->addWidget(result_tabs, 1);

    connect(run_button, &QPushButton::clicked, this, [this] { run_analysis(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_analysis(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
}

NonplanarOptimizationPanel::~NonplanarOptimizationPanel() {
    if (worker_) {
        // The thread ends before its object goes with this widget (a row of
        // the influence matrix is well under a millisecond).
        worker_->disconnect(this);
        worker_->requestInterruption();
        worker_->wait();
    }
}

void NonplanarOptimizationPanel::set_target(wing::TargetPtr target) {
    view_ = std::move(target);
    const aircraft::AircraftSpec* airframe = target_airframe();
    run_button->setEnabled(view_ != nullptr && worker_ == nullptr);
    if (!airframe) {
        wing::show_airframe_line(airframe_label);
        return;
    }
    wing::show_airframe_line(airframe_label,
                             airframe->label + "  b=" + fixed(airframe->span_m, 2) + " m  AR=" +
                                 fixed(airframe->aspect_ratio(), 1),
                             airframe->label);
    if (!target_initialized_) {
        lift->setValue(airframe->has_propeller ? 110.0 : 97.0);
        target_initialized_ = true;
    }
}

tr797::NonplanarSettings NonplanarOptimizationPanel::settings() const {
    tr797::NonplanarSettings s;
    s.lift_kgf = lift->value();
    s.speed_mps = speed->value();
    s.rho = rho->value();
    s.panels = panels->value();
    s.basis_nodes = basis_nodes->value();
    s.ground_height_m = ground_height->value();
    s.tip_deflection_m = tip_deflection->value();
    s.structural = structural->isChecked();
    s.max_tip_deflection_m = max_deflection->value();
    s.ei_nm2 = ei->value();
    return s;
}

void NonplanarOptimizationPanel::run_analysis() {
    const aircraft::AircraftSpec* airframe = target_airframe();
    if (!airframe || worker_) return;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("TR-797 影響係数行列と鏡像渦を計算しています…"));
    run_button->setEnabled(false);
    cancel_button->setEnabled(true);
    run_airframe_.take(*airframe);
    worker_ = new TR797Worker(*airframe, settings(), this);
    connect(worker_, &TR797Worker::advanced, progress_bar, &QProgressBar::setValue);
    connect(worker_, &TR797Worker::completed, this, &NonplanarOptimizationPanel::completed);
    connect(worker_, &TR797Worker::failed, this, &NonplanarOptimizationPanel::failed);
    connect(worker_, &QThread::finished, this, &NonplanarOptimizationPanel::worker_finished);
    if (before_start) before_start(*worker_);
    worker_->start();
}

void NonplanarOptimizationPanel::cancel_analysis() {
    if (!worker_) return;
    worker_->requestInterruption();
    progress_label->setText(QStringLiteral("停止要求を送信しました…"));
}

QString NonplanarOptimizationPanel::summary(const tr797::NonplanarResult& r, double cl_max, double speed_mps) {
    const double tip = r.tip_deflection_m;
    std::string beyond;
    if (cl_max > 0.0 && r.cl > cl_max) {
        beyond = "\n必要な揚力係数 CL " + fixed(r.cl, 3) + " が機体の最大揚力係数 CLmax " + fixed(cl_max, 2);
        // The same lift at CLmax asks for the speed in the ratio √(CL/CLmax);
        // the same speed carries the lift in the ratio CLmax/CL. Up to the
        // next tenth and down to the one below, so either, typed in, holds.
        const double faster = std::ceil(speed_mps * std::sqrt(r.cl / cl_max) * 10.0 - 1e-9) / 10.0;
        const double lighter = std::floor(r.lift_n / tr797::GRAVITY * cl_max / r.cl * 10.0 + 1e-9) / 10.0;
        if (std::isfinite(faster) && faster > 0.0 && std::isfinite(lighter))
            beyond += " を超えています。翼はこの揚力を出せません（速度を " + fixed(faster, 1) + " m/s 以上に上げるか、目標揚力を " +
                      fixed(lighter, 1) + " kgf 以下に下げてください）";
        else
            beyond += " を超えています。翼はこの揚力を出せません（速度を上げるか目標揚力を下げてください）";
    }
    return q("揚力 " + fixed(r.lift_n / tr797::GRAVITY, 2) + " kgf / 誘導抗力 " + fixed(r.induced_drag_n, 3) +
             " N / CL " + fixed(r.cl, 4) + " / CDi " + fixed(r.cdi, 6) + " / e " + fixed(r.span_efficiency, 3) +
             "\n地面効果による誘導抗力低減 " + fixed(r.ground_reduction_percent, 2) + " % / 翼端たわみ " +
             fixed(tip, 3) + " m / 条件数 " + format_real(r.condition_number, 3, 'e') + beyond);
}

bool NonplanarOptimizationPanel::run_is_stale() const {
    return !run_airframe_.holds(target_airframe());
}

void NonplanarOptimizationPanel::completed(tr797::NonplanarResultPtr result) {
    if (!result) return;
    if (run_is_stale()) {
        progress_label->setText(QString::fromUtf8(STALE_TEXT));
        return;
    }
    const aircraft::AircraftSpec* airframe = target_airframe();
    last_result_ = result;
    progress_bar->setValue(100);
    progress_label->setText(QStringLiteral("TR-797 非平面翼最適設計が完了しました"));
    export_button->setEnabled(true);
    result_label->setText(summary(*result, airframe->flight_cl_max, worker_ ? worker_->settings.speed_mps : speed->value()));
    for (auto& [kind, plot] : plots) plot->set_result(result);

    wing::ResultFields fields;
    fields.set("y", result->y);
    fields.set("circulation", result->circulation);
    const std::string overlay_summary = "CL " + fixed(result->cl, 4) + " / CDi " + fixed(result->cdi, 5) + " / e " +
                                        fixed(result->span_efficiency, 3);
    wing::publish_overlay(overlay_callback, airframe, fields, "TR-797 最適循環分布", "tr797", 0.0, overlay_summary,
                          {{"CL", fixed(result->cl, 5)},
                           {"CDi", fixed(result->cdi, 6)},
                           {"スパン効率 e", fixed(result->span_efficiency, 4)},
                           {"地面効果低減", fixed(result->ground_reduction_percent, 2) + " %"}});
}

void NonplanarOptimizationPanel::failed(const QString& message, bool stopped) {
    if (run_is_stale()) {
        // A refusal of the wing before the edit says nothing of the wing on
        // screen: no box, the stale note as for a result.
        progress_label->setText(QString::fromUtf8(STALE_TEXT));
        return;
    }
    progress_label->setText(message);
    if (!stopped) {
        prompts->warn(this, QStringLiteral("TR-797 計算エラー"), message);
    }
}

void NonplanarOptimizationPanel::worker_finished() {
    TR797Worker* done = worker_;
    worker_ = nullptr;
    run_airframe_.reset();
    run_button->setEnabled(view_ != nullptr);
    cancel_button->setEnabled(false);
    if (done) done->deleteLater();
}

void NonplanarOptimizationPanel::clear_results(const QString& message) {
    // The message says why a result went: with none shown, there is nothing
    // to calculate again.
    const bool had_result = last_result_ != nullptr;
    last_result_.reset();
    export_button->setEnabled(false);
    progress_bar->setValue(0);
    result_label->setText(QStringLiteral("計算結果: --"));
    // The message may name the airframe (marked as the user's): composed in
    // the language on show, and again after a change of language until the
    // next progress text.
    if (had_result && !message.isEmpty()) LanguageManager::write_composed(progress_label, message);
    for (auto& [kind, plot] : plots) plot->set_result(nullptr);
}

wing::AnalysisPanelMembers NonplanarOptimizationPanel::analysis_members() {
    wing::AnalysisPanelMembers members;
    members.results.push_back({nullptr, [this] { clear_results(); }});
    members.export_button = export_button;
    return members;
}

void NonplanarOptimizationPanel::export_csv() {
    if (!last_result_) return;
    const QString path = prompts->ask_save_path(this, QStringLiteral("TR-797 非平面翼最適設計結果を保存"),
                                                QStringLiteral("tr797_nonplanar_optimization.csv"),
                                                QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        save_file(path.toStdString(), tr797::nonplanar_csv(*last_result_));
    } catch (const std::exception& e) {
        // The earlier file stays as it was.
        prompts->warn(this, QStringLiteral("CSV出力"),
                      LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    LanguageManager::write_composed(progress_label, QStringLiteral("CSVを保存しました: ") + LanguageManager::user_part(path));
}

// ---------------------------------------------------------------- detail page

TR797DetailPanel::TR797DetailPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    panel = new NonplanarOptimizationPanel;
    figures = new TR797FigureView;
    geometry = new wing::WingAnalysisGeometryEditor(nullptr, wing::WingAnalysisGeometryEditor::Preview::Strip, figures,
                                                    QStringLiteral("多段翼・上反角入力 / TR-797 解説図"), 3);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (QGroupBox* group = wing::take_conditions_group(panel)) {
        group->setMaximumWidth(390);
        keep_layout_room(group, QSize(280, 0));
        top->addWidget(group, 0);
    }
    top->addWidget(geometry, 1);
    layout->addLayout(top, 0);
    panel->result_tabs->setMinimumHeight(290);
    layout->addWidget(panel, 1);
    method_pages = {{geometry, panel}};
    // The table writes the wing into the target's airframe in place: the
    // panel takes the applied wing as a new target, and a result of the wing
    // before is not shown as this one's (a run on it is dropped on arrival).
    connect(geometry, &wing::WingAnalysisGeometryEditor::geometry_applied, this, [this] {
        panel->set_target(geometry->target());
        panel->clear_results(wing::wing_changed_message());
    });
}

TR797Worker* TR797DetailPanel::worker() const { return panel->worker(); }

bool TR797DetailPanel::set_target(wing::TargetPtr target, const wing::TargetProgress& progress) {
    geometry->set_target(target);
    panel->set_target(target);
    panel->clear_results(wing::target_changed_marked(target.get()));
    if (progress && !progress(1, 1, QStringLiteral("TR-797"))) return false;
    return true;
}

// ---------------------------------------------------------------- page tab

NonplanarOptimizationGroup::NonplanarOptimizationGroup(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel = new NonplanarOptimizationPanel;
    layout->addWidget(panel);
}

bool NonplanarOptimizationGroup::set_target(wing::TargetPtr target, const wing::TargetProgress& progress) {
    panel->set_target(target);
    panel->clear_results(wing::target_changed_marked(target.get()));
    return !progress || progress(1, 1, QStringLiteral("非平面翼最適設計"));
}

}  // namespace halvane::panel_ui
