#include "structure/ui/wing_aeroelastic_view.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "aircraft/section_zero_lift.h"
#include "common/csv.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_grid.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"

namespace halvane::structure {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }



const QString ANALYSIS = QStringLiteral("空力弾性解析");

// q/q_D with three significant digits: a wing stiff in torsion flies at a
// small part of its divergence pressure, which thousandths would show as
// "0.000", divergence at no pressure.
QString divergence_ratio_text(double ratio) {
    if (!std::isfinite(ratio)) return QString::fromUtf8(NO_NUMBER_TEXT);
    return q(std::fabs(ratio) >= 0.1 ? format_fixed(ratio, 3) : format_real(ratio, 2, 'e'));
}

}  // namespace

// ---- Plot --------------------------------------------------------------------------

AeroelasticPlot::AeroelasticPlot(const QString& title_, const QString& y_label_, QWidget* parent)
    : QWidget(parent), title(title_), y_label(y_label_) {
    install_plot_export(this, QStringLiteral("aeroelastic"));
    // Room for the frame's margins and the span caption under it.
    setMinimumSize(240, 270);
}

void AeroelasticPlot::set_curves(const std::vector<AeroelasticCurve>& new_curves) {
    curves = new_curves;
    update();
}

QRectF AeroelasticPlot::plot_area(double width, double height) {
    return QRectF(70.0, 32.0, std::max(width - 94.0, 40.0), std::max(height - 84.0, 40.0));
}

void AeroelasticPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double W = width(), H = height();
    p.fillRect(rect(), QColor("#fbfdff"));
    const QRectF area = plot_area(W, H);
    draw_plot_grid(p, area);
    p.setPen(QPen(QColor("#7f90a3"), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
    p.setPen(QPen(QColor("#25384d"), 1));
    p.drawText(QRectF(0, 5, W, 22), Qt::AlignCenter, halvane::tr(title));
    if (curves.empty()) {
        paint_room_note(p, area, halvane::tr(QStringLiteral("計算実行後に表示します")));
        return;
    }
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (const auto& c : curves) {
        for (double x : c.x)
            if (std::isfinite(x)) xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        for (double y : c.y)
            if (std::isfinite(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    if (!std::isfinite(xmin) || !std::isfinite(ymin)) return;
    if (ymin >= 0) ymin = 0;
    if (ymax <= 0) ymax = 0;
    const double pad = 0.05 * std::max(ymax - ymin, 1e-9);
    ymin -= pad;
    ymax += pad;
    const PlotAxes axes = plot_axes(area, p.font(), xmin, xmax, ymin, ymax);
    AxesLook look;
    look.text = QColor("#40556c");
    look.tick = QColor("#7f90a3");
    draw_axes(p, axes, halvane::tr(QStringLiteral("翼幅方向 y [m]")), halvane::tr(y_label), look);
    for (size_t i = 0; i < curves.size(); ++i) {
        const auto& c = curves[i];
        const size_t n = std::min(c.x.size(), c.y.size());
        if (n > 0) {
            QPainterPath path;
            for (size_t k = 0; k < n; ++k) {
                const QPointF point = axes.to_pixel(c.x[k], c.y[k]);
                if (k == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
            p.setPen(QPen(c.color, 2.1));
            p.drawPath(path);
        }
        p.setPen(QPen(c.color, 1));
        p.drawText(QPointF(static_cast<int>(area.left() + 8 + 150.0 * static_cast<double>(i)),
                           static_cast<int>(area.top() + 18)),
                   halvane::tr(c.name));
    }
}

// ---- Worker ------------------------------------------------------------------------

AeroelasticWorker::AeroelasticWorker(aircraft::AircraftSpec airframe_, AeroelasticSettings settings_,
                                     QObject* parent)
    : QThread(parent), airframe(std::move(airframe_)), settings(std::move(settings_)) {}

void AeroelasticWorker::run() {
    try {
        result = std::make_shared<const WingResult>(
            run_aeroelastic(airframe, settings, [this] { return isInterruptionRequested(); }));
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_text(e)));
        return;
    }
    emit completed();
}

// ---- Panel -------------------------------------------------------------------------

namespace {

struct Field {
    const char* key;
    const char* label;
    double low, high, value;
    int decimals;  // -1: a whole number
    const char* suffix;
};

struct Group {
    const char* title;
    std::vector<Field> fields;
};

const std::vector<Group>& form() {
    static const std::vector<Group> groups = {
        {"飛行条件",
         {{"speed", "速度", 0.1, 300.0, 12.0, 2, " m/s"},
          {"rho", "空気密度", 0.05, 2.0, 1.225, 4, " kg/m³"},
          {"nu", "動粘性係数", 1e-7, 0.001, 1.5e-5, 7, " m²/s"},
          {"alpha", "迎角", -20.0, 30.0, 3.0, 2, "°"},
          {"beta", "横滑り角", -30.0, 30.0, 0.0, 2, "°"},
          {"roll_rate", "ロール角速度", -180.0, 180.0, 0.0, 2, "°/s"},
          {"yaw_rate", "ヨー角速度", -180.0, 180.0, 0.0, 2, "°/s"},
          {"ground_height", "地面高さ", 0.01, 1000000.0, 1000000.0, 2, " m"}}},
        {"主翼構造",
         {{"stations_half", "半翼ステーション数", 5, 101, 31, -1, ""},
          {"ei_root", "翼根 EI", 100.0, 1e10, 2000000, 0, " N·m²"},
          {"ei_tip", "翼端 EI", 100.0, 1e10, 150000, 0, " N·m²"},
          {"gj_root", "翼根 GJ", 100.0, 1e10, 500000, 0, " N·m²"},
          {"gj_tip", "翼端 GJ", 100.0, 1e10, 50000, 0, " N·m²"},
          {"wing_mass", "主翼質量", 0.0, 1000.0, 20.0, 2, " kg"},
          {"h_ac", "空力中心", 0.0, 1.0, 0.25, 3, " c"},
          {"h_spar", "弾性軸", 0.0, 1.0, 0.3, 3, " c"}}},
        {"局所2次元翼型モデル",
         {{"cl_alpha", "Clα", 0.001, 0.3, 0.105, 4, " /deg"},
          {"alpha_l0", "零揚力角", -15.0, 10.0, -3.0, 2, "°"},
          {"cd0", "CD0", 0.0, 1.0, 0.01, 5, ""},
          {"polar_k", "抗力係数 k", 0.0, 1.0, 0.01, 5, ""},
          {"cm_ac", "Cm(ac)", -2.0, 2.0, -0.05, 4, ""},
          {"cl_min", "Cl最小", -5.0, 0.0, -1.4, 3, ""},
          {"cl_max", "Cl最大", 0.0, 5.0, 1.4, 3, ""}}},
        {"反復条件",
         {{"damping", "緩和係数", 0.001, 1.0, 0.1, 3, ""},
          {"tolerance", "収束許容値", 1e-9, 0.1, 1e-5, 8, ""},
          {"iterations", "最大反復数", 5, 5000, 500, -1, ""},
          {"alpha_min", "迎角下限", -60.0, 0.0, -10.0, 1, "°"},
          {"alpha_max", "迎角上限", 0.0, 60.0, 20.0, 1, "°"},
          {"re_min", "Re下限", 1000.0, 1e9, 100000, 0, ""},
          {"re_max", "Re上限", 1000.0, 1e9, 1000000, 0, ""}}},
    };
    return groups;
}

const char* const BLUE = "#1565c0";
const char* const RED = "#d84315";
const char* const GREEN = "#2e7d32";

}  // namespace

WingAeroelasticPanel::WingAeroelasticPanel(QWidget* parent) : QWidget(parent), prompts(&Prompts::standard()) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral(
        "非線形揚力線（TR-797系の誘導速度核）と主翼梁の曲げ・ねじりを反復し、変形後の上反角・ねじれ・空力荷重が収束するまで計算します。"));
    header->setWordWrap(true);
    layout->addWidget(header);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(_settings_scroll());
    splitter->addWidget(_results_widget());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({350, 980});
    layout->addWidget(splitter, 1);

    auto* row = new QHBoxLayout;
    // The line names the airframe and the file as the user typed them: every
    // text of it is composed in the language on show.
    status = new QLabel;
    LanguageManager::show_composed(status, QStringLiteral("解析対象の機体を設定してください。"));
    row->addWidget(status, 1);
    run_button = new QPushButton(QStringLiteral("空力弾性解析を実行"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    stop_button = new QPushButton(QStringLiteral("停止"));
    stop_button->setEnabled(false);
    csv_button = new QPushButton(QStringLiteral("CSV保存…"));
    csv_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, [this] { calculate(); });
    connect(stop_button, &QPushButton::clicked, this, [this] { stop(); });
    connect(csv_button, &QPushButton::clicked, this, [this] { export_csv(); });
    row->addWidget(run_button);
    row->addWidget(stop_button);
    row->addWidget(csv_button);
    layout->addLayout(row);
    // The saved file is of the results on show, which a run keeps until it
    // ends: the save button stays as it is.
    run_buttons_ = {run_button, stop_button};
}

WingAeroelasticPanel::~WingAeroelasticPanel() {
    // A run in progress ends at its next pass; the thread must be over
    // before the panel that owns it goes.
    if (worker && worker->isRunning()) {
        worker->requestInterruption();
        worker->wait();
    }
}

QDoubleSpinBox* WingAeroelasticPanel::_spin(double low, double high, double value, int decimals,
                                            const QString& suffix) {
    auto* box = new_number_box();
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    return box;
}

QDoubleSpinBox* WingAeroelasticPanel::spin(const std::string& key) const {
    return qobject_cast<QDoubleSpinBox*>(fields.at(key));
}

QScrollArea* WingAeroelasticPanel::_settings_scroll() {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    for (const Group& group : form()) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title));
        auto* rows = new QFormLayout(box);
        for (const Field& f : group.fields) {
            QWidget* field;
            if (f.decimals < 0) {
                auto* whole = new_whole_number_box();
                whole->setRange(static_cast<int>(f.low), static_cast<int>(f.high));
                whole->setValue(static_cast<int>(f.value));
                field = whole;
            } else {
                field = _spin(f.low, f.high, f.value, f.decimals, QString::fromUtf8(f.suffix));
            }
            fields[f.key] = field;
            order_.push_back(f.key);
            rows->addRow(QString::fromUtf8(f.label), field);
        }
        column->addWidget(box);
    }
    column->addStretch(1);
    stations = qobject_cast<QSpinBox*>(fields.at("stations_half"));
    iterations = qobject_cast<QSpinBox*>(fields.at("iterations"));
    auto* scroll = new QScrollArea;
    scroll->setWidget(widget);
    scroll->setWidgetResizable(true);
    // As wide as the fields and captions need, in either language: the
    // results beside it take the rest.
    keep_scrolled_width(scroll);
    scroll_fields_by_tab(scroll);
    return scroll;
}

QWidget* WingAeroelasticPanel::_results_widget() {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    summary = new QTableWidget(0, 2);
    summary->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("計算結果")});
    summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(summary->horizontalHeader());
    summary->verticalHeader()->setVisible(false);
    summary->setMaximumHeight(190);
    take_grid_keys(summary);
    layout->addWidget(summary);
    plots = new QTabWidget;
    const std::pair<const char*, const char*> tabs[] = {{"荷重", "パネル荷重 [N]"}, {"内力", "M・T [N·m]"},
                                                        {"たわみ", "w [m]"},      {"ねじれ", "角度 [deg]"},
                                                        {"迎角", "角度 [deg]"},    {"局所Cl", "局所揚力係数 Cl [-]"}};
    for (const auto& [title, label] : tabs) {
        auto* plot = new AeroelasticPlot(QString::fromUtf8(title), QString::fromUtf8(label));
        plot_widgets[QString::fromUtf8(title)] = plot;
        plots->addTab(plot, QString::fromUtf8(title));
    }
    layout->addWidget(plots, 1);
    station_table = new QTableWidget(0, 9);
    station_table->setHorizontalHeaderLabels({"y [m]", "コード [m]", "αeff [°]", "Cl", "Re", "dL [N]", "M [N·m]",
                                              "たわみ [m]", "ねじれ [°]"});
    station_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(station_table->horizontalHeader());
    station_table->verticalHeader()->setVisible(false);
    // Its header and a few rows at the least: the window fits a small
    // screen under the interface font's taller lines, and the table takes
    // the window's height beyond that with the plots.
    station_table->setMinimumHeight(station_table->horizontalHeader()->sizeHint().height() +
                                    3 * station_table->verticalHeader()->defaultSectionSize() +
                                    2 * station_table->frameWidth());
    take_grid_keys(station_table);
    layout->addWidget(station_table);
    return widget;
}

void WingAeroelasticPanel::set_target(wing::TargetPtr target) {
    view = std::move(target);
    result.reset();
    csv_button->setEnabled(false);
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (airframe) {
        spin("speed")->setValue(airframe->flight_launch_speed_mps);
        // The sections' zero-lift angle, not the whole wing's flight_alpha0_deg.
        spin("alpha_l0")->setValue(aircraft::sections_zero_lift_deg(*airframe));
        const double c = std::fabs(airframe->flight_cl_max);
        spin("cl_min")->setValue(-c);
        spin("cl_max")->setValue(c);
        spin("wing_mass")->setValue(std::max(0.0, 0.2 * airframe->flight_mass_kg));
    }
    LanguageManager::show_composed(status, QStringLiteral("解析対象: ") + (airframe && !airframe->label.empty()
                                                        ? LanguageManager::user_part(q(airframe->label))
                                                        : QStringLiteral("機体")));
}

AeroelasticSettings WingAeroelasticPanel::settings() const {
    if (!view || !view->airframe()) throw InvalidValue("解析対象の機体がありません");
    AeroelasticSettings out;
    for (const std::string& key : order_) {
        QWidget* field = fields.at(key);
        if (auto* whole = qobject_cast<QSpinBox*>(field))
            out.insert_or_assign(key, whole->value());
        else
            out.insert_or_assign(key, qobject_cast<QDoubleSpinBox*>(field)->value());
    }
    if (out.at("h_spar") <= out.at("h_ac")) throw InvalidValue("弾性軸は空力中心より後方に設定してください");
    check_aeroelastic_settings(out);
    return out;
}

bool WingAeroelasticPanel::running() const { return worker && worker->isRunning(); }

void WingAeroelasticPanel::calculate() {
    // One run at a time: the run button is disabled while one goes, and a
    // call meanwhile (a shortcut, the code) starts nothing.
    if (worker) return;
    // A number typed in full and not entered (its boxes take one on Enter or
    // focus loss) is the one the run goes on with.
    if (const std::optional<QString> refusal = typed_numbers_refusal(this)) {
        prompts->warn(this, QStringLiteral("入力条件"), *refusal);
        return;
    }
    AeroelasticSettings values;
    try {
        values = settings();
    } catch (const InvalidValue& e) {
        prompts->warn(this, QStringLiteral("入力条件"), q(e.what()));
        return;
    }
    run_buttons_.show_running();
    LanguageManager::show_composed(status, QStringLiteral("空力と梁変形を反復計算しています…"));
    worker = new AeroelasticWorker(*view->airframe(), std::move(values), this);
    AeroelasticWorker* started = worker;
    connect(worker, &AeroelasticWorker::completed, this, [this, started] { _completed(started->result); });
    connect(worker, &AeroelasticWorker::failed, this, [this](const QString& message) { _failed(message); });
    connect(worker, &QThread::finished, this, [this] { _finished(); });
    worker->start();
}

void WingAeroelasticPanel::stop() {
    if (!running()) return;
    worker->requestInterruption();
    LanguageManager::show_composed(status, QStringLiteral("停止要求を受け付けました（現在の反復終了後に停止します）"));
}

void WingAeroelasticPanel::_finished() {
    // Its results have come before its end: the worker of the run is let go.
    if (AeroelasticWorker* ended = std::exchange(worker, nullptr)) ended->deleteLater();
    run_buttons_.show_ended();
}

void WingAeroelasticPanel::_failed(const QString& message) {
    LanguageManager::show_composed(status, QStringLiteral("計算失敗: ") + message);
    prompts->warn(this, ANALYSIS, message);
}

void WingAeroelasticPanel::_completed(std::shared_ptr<const WingResult> finished) {
    if (!finished) return;
    result = std::move(finished);
    const WingResult& r = *result;
    const QString state = r.converged ? QStringLiteral("収束") : q(r.convergence.message());
    LanguageManager::show_composed(status, QStringLiteral("計算完了: ") + state + QStringLiteral(" / ") + QString::number(r.iterations) +
                    QStringLiteral(" 反復"));
    const Eigen::Index m = r.y_sp.size() / 2;
    const auto f = [](double v, int decimals) { return q(format_fixed(v, decimals)); };
    const QString ratio = divergence_ratio_text(r.divergence_ratio);
    std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("収束"), state},
        {QStringLiteral("反復回数"), QString::number(r.iterations)},
        {QStringLiteral("発散動圧比 q/q_D"), ratio},
    };
    if (r.converged) {
        const std::vector<std::pair<QString, QString>> numbers = {
            {QStringLiteral("翼面積 S"), f(r.S, 4) + QStringLiteral(" m²")},
            {QStringLiteral("翼幅"), f(r.span, 4) + QStringLiteral(" m")},
            {QStringLiteral("アスペクト比"), f(r.AR, 4)},
            {QStringLiteral("CL"), f(r.CL, 6)},
            {QStringLiteral("CD profile"), f(r.CD_profile, 7)},
            {QStringLiteral("CD induced"), f(r.CD_induced, 7)},
            {QStringLiteral("揚力"), f(r.lift, 3) + QStringLiteral(" N")},
            // The root moment of the half that carries more (the halves
            // differ under roll, yaw or sideslip).
            {QStringLiteral("翼根曲げモーメント"),
             f(std::fabs(r.bending_moment_root_positive) > std::fabs(r.bending_moment[m]) ? r.bending_moment_root_positive
                                                                                          : r.bending_moment[m],
               3) +
                 QStringLiteral(" N·m")},
            {QStringLiteral("最大たわみ"), f(r.deflection.abs().maxCoeff(), 6) + QStringLiteral(" m")},
            {QStringLiteral("最大ねじれ"), f(r.twist_deg.abs().maxCoeff(), 6) + QStringLiteral("°")},
        };
        rows.insert(rows.end(), numbers.begin(), numbers.end());
    }
    summary->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        summary->setItem(i, 0, new QTableWidgetItem(rows[static_cast<size_t>(i)].first));
        summary->setItem(i, 1, new QTableWidgetItem(rows[static_cast<size_t>(i)].second));
    }
    // A run that did not converge has no result to show: its state stands in
    // place of the curves and the station table.
    csv_button->setEnabled(r.converged);
    if (!r.converged) {
        for (auto& [name, plot] : plot_widgets) plot->set_curves({});
        station_table->setRowCount(0);
        return;
    }
    const QColor blue(BLUE), red(RED), green(GREEN);
    const auto curve = [](const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const char* name, const QColor& c) {
        return AeroelasticCurve{to_vector(x.matrix()), to_vector(y.matrix()), QString::fromUtf8(name), c};
    };
    plot_widgets.at(QStringLiteral("荷重"))->set_curves({curve(r.y_cp, r.dL, "dL", blue)});
    plot_widgets.at(QStringLiteral("内力"))
        ->set_curves({curve(r.y_sp, r.bending_moment, "曲げ M", red), curve(r.y_sp, r.torque, "ねじり T", green)});
    plot_widgets.at(QStringLiteral("たわみ"))->set_curves({curve(r.y_sp, r.deflection, "たわみ", blue)});
    plot_widgets.at(QStringLiteral("ねじれ"))
        ->set_curves({curve(r.y_sp, r.twist_deg, "ねじれ", red), curve(r.y_sp, r.bend_angle_deg, "曲げ角", green)});
    plot_widgets.at(QStringLiteral("迎角"))
        ->set_curves({curve(r.y_cp, r.alpha_effective_deg, "有効迎角", blue),
                      curve(r.y_cp, r.alpha_induced_deg, "誘導角", red), curve(r.y_cp, r.setting_deg, "取付角", green)});
    plot_widgets.at(QStringLiteral("局所Cl"))->set_curves({curve(r.y_cp, r.cl, "Cl", blue)});

    const Eigen::Index n = r.y_cp.size();
    station_table->setRowCount(static_cast<int>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index j = i < m ? i : i + 1;
        const double cells[] = {r.y_cp[i], r.chord_cp[i], r.alpha_effective_deg[i], r.cl[i], r.Re[i],
                                r.dL[i],   r.bending_moment[j], r.deflection[j], r.twist_deg[j]};
        for (int c = 0; c < 9; ++c)
            station_table->setItem(static_cast<int>(i), c, new QTableWidgetItem(q(format_g(cells[c], 7))));
    }
}

void WingAeroelasticPanel::export_csv() {
    if (!result || !result->converged) return;
    const QString path = prompts->ask_save_path(this, QStringLiteral("空力弾性解析結果をCSV保存"),
                                                QStringLiteral("wing_aeroelastic.csv"), QStringLiteral("CSVファイル (*.csv)"));
    if (path.isEmpty()) return;
    const WingResult& r = *result;
    const Eigen::Index m = r.y_sp.size() / 2;
    try {
        CsvWriter csv(path.toStdString());
        csv.write_record({"y_m", "chord_m", "alpha_effective_deg", "cl", "Re", "dL_N", "bending_moment_Nm",
                          "deflection_m", "twist_deg"});
        for (Eigen::Index i = 0; i < r.y_cp.size(); ++i) {
            const Eigen::Index j = i < m ? i : i + 1;
            csv.write_record({format_repr(r.y_cp[i]), format_repr(r.chord_cp[i]), format_repr(r.alpha_effective_deg[i]),
                              format_repr(r.cl[i]), format_repr(r.Re[i]), format_repr(r.dL[i]),
                              format_repr(r.bending_moment[j]), format_repr(r.deflection[j]),
                              format_repr(r.twist_deg[j])});
        }
        csv.close();
    } catch (const std::exception& e) {
        // The rows go to a temporary file put in place only when complete:
        // an earlier file of that name stays as it was.
        prompts->warn(this, ANALYSIS, QStringLiteral("CSVを保存できませんでした: ") +
                                              LanguageManager::with_user_path(q(error_message(e)), path));
        return;
    }
    LanguageManager::show_composed(status, QStringLiteral("CSVを保存しました: ") + LanguageManager::user_part(path));
}

// ---- Dialog ------------------------------------------------------------------------

WingAeroelasticDialog::WingAeroelasticDialog(wing::TargetPtr view, QWidget* parent) : QuestionedDialog(parent) {
    setWindowTitle(QStringLiteral("空力弾性解析 — 非線形揚力線＋曲げ・ねじり梁"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1480, 900);
    auto* layout = new QVBoxLayout(this);
    panel = new WingAeroelasticPanel(this);
    panel->set_target(std::move(view));
    layout->addWidget(panel, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    connect(close, &QPushButton::clicked, this, &WingAeroelasticDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
}

bool WingAeroelasticDialog::_ask_before_closing() {
    if (!panel->running()) return true;
    panel->prompts->inform(this, QStringLiteral("計算中"), QStringLiteral("計算が完了してから閉じてください。"));
    return false;
}

}  // namespace halvane::structure
