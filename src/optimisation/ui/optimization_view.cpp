#include "optimisation/ui/optimization_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_kinds.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "flight/flight_model.h"
#include "optimisation/glider.h"
#include "optimisation/scgra3.h"
#include "optimisation/vizizi_glide.h"

namespace halvane::optimisation {

namespace {


// The height axis reaches this multiple of the path's highest point.
constexpr double HEIGHT_HEADROOM = 1.1;

const QStringList METHODS = {QStringLiteral("SCGRA2"), QStringLiteral("SCGRA3"), QStringLiteral("DCNLP")};

// The modelled glider's mass and polar: the flight spec's, or the defaults without one.
struct ModelledPolar {
    double mass_kg, cd0, oswald, cl_min, cl_max;
};
ModelledPolar modelled_polar(const std::optional<flight::GliderSpec>& f, double mass_without) {
    if (!f) return {mass_without, 0.022, 0.9, 0.15, 1.45};
    return {f->mass_kg, f->cd0, f->oswald, f->cl_min, f->cl_max};
}

// The polar a run on the target (0 the glider, 1 the human-powered aircraft)
// flies: the glider's flight spec, and the human-powered aircraft's own
// flight data, as the simulator flies it (with the glider's polar it flew
// its own wing at the glider's CD0, e and C_Lmax).
ModelledPolar target_polar(int index, const std::optional<flight::GliderSpec>& glider, const AirframeSource& hpa,
                           double mass_without) {
    if (index == 1 && hpa) return modelled_polar(flight::airframe_flight_spec(hpa(), "prop"), mass_without);
    return modelled_polar(glider, mass_without);
}

const QString SCGRA2_INTRO = QStringLiteral("SCGRA2: モデリング機体の翼幅・平均コードを使用します。");

QString scgra2_intro(const ModelledPolar& polar) {
    return SCGRA2_INTRO + QStringLiteral(" 極曲線はDCNLPと同じモデリング機体のもの — CD0 ") + fixed_text(polar.cd0, 3) +
           QStringLiteral(" / e ") + fixed_text(polar.oswald, 2) + QStringLiteral(" / CLmax ") +
           fixed_text(polar.cl_max, 2);
}

// The polar the collocation flies, as its status line names it: the C_L range is its control's.
QString polar_text(const ModelledPolar& polar) {
    return QStringLiteral(" / 極曲線 CD0 ") + fixed_text(polar.cd0, 3) + QStringLiteral(" / e ") +
           fixed_text(polar.oswald, 2) + QStringLiteral(" / CLmin ") + fixed_text(polar.cl_min, 2) +
           QStringLiteral(" / CLmax ") + fixed_text(polar.cl_max, 2);
}

}  // namespace

WorkerCollection& glide_optimisation_runs() {
    static WorkerCollection runs;
    return runs;
}

// ---------------------------------------------------------------------------------------- worker

OptimizationWorker::OptimizationWorker(OptimizationParams p) : QObject(nullptr), params(std::move(p)) {}

bool OptimizationWorker::stop_requested() const {
    return stop_flag_ || QThread::currentThread()->isInterruptionRequested();
}

double OptimizationWorker::number(const char* key) const {
    const auto it = params.find(QString::fromLatin1(key));
    if (it == params.end()) throw InvalidValue(std::string("パラメータ '") + key + "' がありません");
    bool ok = false;
    const double v = it->toDouble(&ok);
    if (!ok) throw InvalidValue(std::string("パラメータ '") + key + "' が数値ではありません");
    return v;
}

int OptimizationWorker::integer(const char* key) const { return static_cast<int>(std::lround(number(key))); }

void OptimizationWorker::run() {
    try {
        const auto it = params.find(QStringLiteral("method"));
        if (it == params.end()) throw InvalidValue("パラメータ 'method' がありません");
        const QString m = it->toString();
        auto result = std::make_shared<const OptimizationResult>(m == QLatin1String("SCGRA3") ? _run_scgra3()
                                                                 : m == QLatin1String("DCNLP") ? _run_dcnlp()
                                                                                               : _run_scgra());
        emit finished(std::move(result));
    } catch (const Cancelled& e) {
        const QString text = QString::fromUtf8(e.what());
        emit stopped(text.isEmpty() ? QStringLiteral("停止しました") : text);
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_text(e)));
    }
}

OptimizationResult OptimizationWorker::_run_scgra() {
    scgra::GliderSpec spec;
    spec.m_pilot = number("pilot_mass");
    spec.m_airframe = number("airframe_mass");
    spec.span = number("span");
    spec.chord = number("chord");
    spec.h0 = 10.0;
    spec.N = integer("N");
    // The modelled glider's polar, the one the collocation flies too.
    spec.CD0 = number("cd0");
    spec.oswald = number("oswald");
    spec.CLmax = number("cl_max");
    scgra::GliderSettings settings;
    settings.max_iter = integer("max_iter");
    settings.verbose = false;
    const double cl = number("guess_cl");
    scgra::Glider gl(spec, settings);
    gl.stop_requested = [this] { return stop_requested(); };
    gl.on_progress = [this](const scgra::Scgra::Progress& p) { emit progress(p.iteration, p.limit); };
    const scgra::GliderGuess g = gl.initial_guess(cl > 0.0 ? std::optional<double>(cl) : std::nullopt);
    gl.set_initial_guess(g.x, g.u, g.pi);
    OptimizationResult r;
    r.guess = gl.physical(g.x, g.u, g.pi);
    bool stopped_at_start = false;
    try {
        gl.solve();
        r.convergence = gl.convergence;
        r.stopped = gl.stopped;
    } catch (const Cancelled&) {
        // Stopped before the first accepted cycle: the run's iterate is still its start, the
        // steady glide of the guess, which the equations of motion fly. It is the stopped path,
        // iteration 0, its constraint error that of the guess (whatever of a restoration under
        // way is dropped), as a later stop keeps the last accepted cycle's point.
        if (gl.iter_cnt != 0) throw;
        stopped_at_start = true;
        r.convergence = ConvergenceRecord(SolverControl{gl.max_iter, gl.e1});
        r.convergence.close_with(gl.con_err(g.x, g.u, g.pi));
        r.convergence.mark_not_converged("停止しました");
        r.stopped = true;
    }
    const scgra::PhysicalPath p = stopped_at_start ? *r.guess : gl.physical();
    r.method = "SCGRA2";
    r.t = to_vector(p.t);
    r.x = to_vector(p.x);
    r.h = to_vector(p.h);
    r.V = to_vector(p.V);
    r.gamma = to_vector(p.gamma);
    r.CL = to_vector(p.CL);
    r.CD = to_vector(p.CD);
    r.LD = to_vector(p.LD);
    r.tf = p.tf;
    r.range = p.range;
    r.iterations = gl.iter_cnt;
    // The best glide the polar reaches within |C_L| ≤ CLmax: the free optimum √(CD0/k)
    // where it lies within the limit, else the limit (the ratio rises up to the optimum).
    r.cl_star = std::min(gl.CL_star, gl.CLmax);
    r.ld_max = r.cl_star / gl.drag_coefficient(r.cl_star);
    r.h0 = 10.0;
    return r;
}

OptimizationResult OptimizationWorker::_run_scgra3() {
    const auto it = params.find(QStringLiteral("paper_ground_effect"));
    if (it == params.end()) throw InvalidValue("パラメータ 'paper_ground_effect' がありません");
    return scgra3::solve(number("paper_ar"), number("paper_v0"), it->toBool(), integer("N"), integer("max_iter"),
                         [this] { return stop_requested(); }, [this](int i, int limit) { emit progress(i, limit); });
}

OptimizationResult OptimizationWorker::_run_dcnlp() {
    const double S = number("wing_area"), AR = number("aspect_ratio"), cd0 = number("cd0"), e = number("oswald");
    const double k = 1.0 / (std::numbers::pi * AR * e);
    const auto label_it = params.find(QStringLiteral("aircraft_label"));
    if (label_it == params.end()) throw InvalidValue("パラメータ 'aircraft_label' がありません");
    const std::string label = label_it->toString().toStdString();
    vizizi::GlideCase fields;
    fields.name = "DCNLP " + label + " 高度10m";
    fields.h0 = 10.0;
    fields.wing_area = S;
    fields.weight = number("mass_kg");
    // kgf·s²/m⁴: the standard sea-level density over standard gravity.
    fields.rho = 0.12491523608979622;
    fields.g = 9.80665;
    fields.cd0 = cd0;
    fields.k = k;
    fields.cl_min = number("cl_min");
    fields.cl_max = number("cl_max");
    const auto hold_it = params.find(QStringLiteral("hold_final_gamma"));
    if (hold_it == params.end()) throw InvalidValue("パラメータ 'hold_final_gamma' がありません");
    fields.hold_gamma_f = hold_it->toBool();
    const vizizi::GlideCase c = vizizi::make_case(fields);
    const vizizi::GlideSolve s = vizizi::solve(c, integer("N"), "dcnlp", true, 1, integer("max_iter"), 1e-8,
                                               [this] { return stop_requested(); },
                                               [this](int i, int limit) { emit progress(i, limit); });
    const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
    OptimizationResult r;
    r.method = "DCNLP";
    r.t = to_vector(sum.t.matrix());
    r.x = to_vector(sum.x.matrix());
    r.h = to_vector(sum.h.matrix());
    r.V = to_vector(sum.V.matrix());
    r.gamma = to_vector((sum.gamma_deg * (std::numbers::pi / 180.0)).matrix());
    r.CL = to_vector(sum.CL.matrix());
    r.tf = sum.tf;
    r.range = sum.range;
    r.reference_glide = c.ref;
    // The solver's verdict, a largest defect under 1e-6, and a path that the
    // equations of motion fly with its C_L history.
    r.convergence = rejudged(s.best->convergence, 1e-6, true);
    r.stopped = s.best->stopped;
    if (r.stopped && r.convergence.converged()) r.convergence.mark_not_converged(vizizi::STOPPED_REASON);
    if (r.convergence.converged())
        if (const auto why = vizizi::unflown_path(sum, integer("N"))) r.convergence.mark_not_converged(*why);
    r.ground_touch_x = mid_flight_ground_touch(r.x, r.h);
    r.iterations = s.best->nit;
    r.max_defect = sum.max_defect;
    // The best glide the polar reaches in still air: the free optimum
    // √(CD0/k) where it lies within [cl_min, cl_max], else the bound.
    r.ld_max = c.ref.glide_ratio;
    r.cl_star = c.ref.C_L;
    r.h0 = 10.0;
    r.aircraft_label = label;
    r.wing_area = S;
    r.aspect_ratio = AR;
    r.summary = sum;
    return r;
}

// ------------------------------------------------------------------------------------------ plot

OptimizationPlot::OptimizationPlot(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("optimization")); setMinimumSize(620, 360); }

void OptimizationPlot::set_result(ResultPtr r) {
    result = std::move(r);
    update();
}

void OptimizationPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#fbfcff")));
    const QRect r = rect().adjusted(62, 28, -24, -52);
    painter.setPen(QPen(QColor(QStringLiteral("#c9d2df")), 1));
    for (int i = 0; i <= 5; ++i) {
        const int y = static_cast<int>(r.top() + r.height() * i / 5.0);
        painter.drawLine(r.left(), y, r.right(), y);
    }
    const QPen axis(QColor(QStringLiteral("#425466")), 1.5);
    painter.setPen(axis);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.topLeft());
    painter.setFont(QFont(QStringLiteral("Meiryo"), 10));
    // A run that did not converge leaves the path it ended on, no optimum; a stopped one the path
    // of the iterate it stopped at.
    const bool last_iterate = result && !result->x.empty() && !result->converged();
    painter.drawText(8, 20, halvane::tr(!last_iterate     ? QStringLiteral("最適飛行経路")
                                        : result->stopped ? QStringLiteral("停止時の反復の経路（未収束）")
                                                          : QStringLiteral("最終反復の経路（未収束）")));
    AxesLook look;
    look.text = look.tick = QColor(QStringLiteral("#34495e"));
    const QString x_title = halvane::tr(QStringLiteral("水平距離 x [m]"));
    const QString y_title = halvane::tr(QStringLiteral("高度 h [m]"));
    // A record without a path has nothing to scale: the axes keep their
    // titles, without ticks, over the hint.
    if (!result || result->x.empty() || result->h.empty()) {
        PlotAxes titles_only;  // no ticks
        titles_only.area = r;
        draw_axes(painter, titles_only, x_title, y_title, look);
        painter.setPen(QPen(QColor(QStringLiteral("#68788a")), 1));
        paint_room_note(painter, r, halvane::tr(QStringLiteral("最適化を実行するとグラフを表示します")));
        return;
    }
    const std::vector<double>& x = result->x;
    const std::vector<double>& h = result->h;
    const size_t n = std::min(x.size(), h.size());
    // Only points with a finite place span the axes and are drawn; the line
    // breaks at the others.
    auto finite = [&](size_t i) { return std::isfinite(x[i]) && std::isfinite(h[i]); };
    double xmax = 1.0, hmax = 1.0;
    for (size_t i = 0; i < n; ++i) {
        if (!finite(i)) continue;
        xmax = std::max(xmax, x[i]);
        hmax = std::max(hmax, h[i]);
    }
    // A tenth of headroom above the highest point: the path's top (the
    // launch, or a climb above it) stays clear of the frame.
    const PlotAxes axes = plot_axes(r, painter.font(), 0.0, xmax, 0.0, hmax * HEIGHT_HEADROOM);
    draw_axes(painter, axes, x_title, y_title, look);
    painter.setPen(QPen(QColor(QStringLiteral("#df2b2b")), 3));
    auto point = [&](size_t i) { return QPoint(static_cast<int>(axes.px(x[i])), static_cast<int>(axes.py(h[i]))); };
    for (size_t i = 1; i < n; ++i)
        if (finite(i - 1) && finite(i)) painter.drawLine(point(i - 1), point(i));
}

// ---------------------------------------------------------------------------------------- dialog

QString result_summary(const OptimizationResult& r, const QString& kind) {
    QString text = QString::fromStdString(r.method) + QLatin1Char(' ') +
                   QString::fromStdString(aircraft::kind_label(kind.toStdString())) + QStringLiteral("最適化: ");
    if (r.stopped) {
        // Stopped by the user: the path of the last accepted iterate, and whether it meets the
        // constraints, which the solver's record measures against its own tolerance.
        const double error = r.convergence.last_residual(), tolerance = r.convergence.control().tolerance;
        text += QStringLiteral("停止しました（未収束） — 反復 ") + QString::number(r.iterations) +
                QStringLiteral(" の経路を表示しています / ");
        if (error <= tolerance)  // false for NaN
            text += QStringLiteral("拘束条件は許容値内です (誤差 ");
        else
            text += QStringLiteral("拘束条件を満たしていません (誤差 ");
        return text + QString::fromUtf8(std::isfinite(error) ? format_real(error, 1, 'e').c_str() : NO_NUMBER_TEXT) +
               QStringLiteral("、許容値 ") +
               QString::fromStdString(format_real(tolerance, 0, 'e')) + QStringLiteral(") — 飛行距離は表示しません");
    }
    if (!r.converged()) {
        // Not a solution: the path it ended on has no range to claim.
        return text + QString::fromStdString(r.convergence.message()) + QStringLiteral(" / 反復 ") +
               QString::number(r.iterations) + QStringLiteral(" — 飛行距離は表示しません");
    }
    text += QStringLiteral("収束 / 飛行距離 ") + fixed_text(r.range, 2) + QStringLiteral(" m / 理論基準 ") +
            fixed_text(r.ld_max * r.h0, 2) + QStringLiteral(" m / 飛行時間 ") + fixed_text(r.tf, 2) +
            QStringLiteral(" s / 反復 ") + QString::number(r.iterations);
    if (r.paper && r.paper->paper_range && r.paper->paper_error)
        text += QStringLiteral(" / 論文表 ") + fixed_text(*r.paper->paper_range, 2) + QStringLiteral(" m (差 ") +
                QString::fromStdString(format_real(*r.paper->paper_error, 2, 'f', true)) + QStringLiteral(" m)");
    if (r.summary)
        text += QStringLiteral(" / 終端経路角 ") + QString::fromStdString(format_real(r.summary->gamma_end_deg, 1, 'f', true)) +
                QStringLiteral("°");
    if (r.ground_touch_x)
        text += QStringLiteral(" / ⚠ x = ") + fixed_text(*r.ground_touch_x, 0) +
                QStringLiteral(" m で地面に触れて再上昇しています（途中接地）");
    return text;
}

QDoubleSpinBox* OptimizationDialog::_spin(double value, double lo, double hi, double step, const QString& suffix) {
    return double_spin(value, lo, hi, 2, suffix, step);
}

OptimizationDialog::OptimizationDialog(AirframeSource glider, AirframeSource hpa, QWidget* parent,
                                       const QString& initial_method, std::optional<flight::GliderSpec> performance,
                                       const QString& initial_kind)
    : QDialog(parent), glider_view(std::move(glider)), hpa_view(std::move(hpa)),
      glider_performance(std::move(performance)), prompts(&Prompts::standard()),
      _home_target(initial_kind == QLatin1String("hpa") ? 1 : 0) {
    if (_home_target == 1) _running_kind = QStringLiteral("hpa");
    qRegisterMetaType<ResultPtr>();
    install_shutdown_guard(&glide_optimisation_runs());
    setWindowTitle(QStringLiteral("飛行距離最適化 — SCGRA2 / SCGRA3 / DCNLP"));
    resize(980, 650);

    method = new QComboBox;
    method->addItems(METHODS);
    method->setCurrentText(METHODS.contains(initial_method) ? initial_method : METHODS[0]);
    connect(method, &QComboBox::currentTextChanged, this, &OptimizationDialog::_method_changed);
    target = new QComboBox;
    target->addItems({QStringLiteral("グライダー"), QStringLiteral("人力飛行機")});
    target->setCurrentIndex(_home_target);
    connect(target, &QComboBox::currentIndexChanged, this, &OptimizationDialog::_load_target_defaults);
    span = _spin(20.0, 2.0, 80.0, 0.1, QStringLiteral(" m"));
    // Four decimals keep the loaded mean chord, and with it the aspect ratio and polar the
    // collocation flies, to 1e-4 m.
    chord = double_spin(1.0, 0.1, 8.0, 4, QStringLiteral(" m"), 0.01);
    pilot_mass = _spin(50.0, 1.0, 300.0, 0.5, QStringLiteral(" kg"));
    airframe_mass = _spin(30.0, 1.0, 500.0, 0.5, QStringLiteral(" kg"));
    // A constant-C_L start beyond the airframe's C_Lmax has no solution to start from.
    guess_cl = _spin(0.0, 0.0, target_polar(_home_target, glider_performance, hpa_view, 0.0).cl_max, 0.01, QString());
    guess_cl->setSpecialValueText(QStringLiteral("解析最適 C_L*"));
    nodes = new_whole_number_box();
    nodes->setRange(8, scgra::MAX_INTERVALS);
    iterations = new_whole_number_box();
    iterations->setRange(10, 2000);
    paper_ar = new QComboBox;
    paper_ar->addItems({QStringLiteral("20.0"), QStringLiteral("22.5"), QStringLiteral("25.0")});
    paper_ar->setCurrentText(QStringLiteral("22.5"));
    paper_v0 = new QComboBox;
    paper_v0->addItems({QStringLiteral("20.0"), QStringLiteral("25.0"), QStringLiteral("27.5")});
    paper_v0->setCurrentText(QStringLiteral("25.0"));
    connect(paper_ar, &QComboBox::currentTextChanged, this, &OptimizationDialog::_paper_condition_changed);
    connect(paper_v0, &QComboBox::currentTextChanged, this, &OptimizationDialog::_paper_condition_changed);
    paper_ground_effect = new QCheckBox(QStringLiteral("地面効果を考慮する（論文図7〜10）"));
    hold_final_gamma = new QCheckBox(QStringLiteral("終端の経路角を初期の滑空角に保つ（着地）"));
    hold_final_gamma->setToolTip(
        QStringLiteral("保たないと、最適経路は最後に急降下して残りの高度を速度に換えて着水します"));
    run_button = new QPushButton;
    stop_button = new QPushButton(QStringLiteral("停止"));
    stop_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, &OptimizationDialog::start);
    connect(stop_button, &QPushButton::clicked, this, &OptimizationDialog::stop);
    result_label = new QLabel;
    result_label->setWordWrap(true);
    plot = new OptimizationPlot;
    show_glider = new QPushButton(QStringLiteral("グライダー3Dへ最適経路を表示"));
    show_hpa = new QPushButton(QStringLiteral("人力機3Dへ最適経路を表示"));
    show_glider->setEnabled(false);
    show_hpa->setEnabled(false);
    connect(show_glider, &QPushButton::clicked, this, [this] { _send_path(QStringLiteral("glider")); });
    connect(show_hpa, &QPushButton::clicked, this, [this] { _send_path(QStringLiteral("hpa")); });

    settings_box = new QGroupBox;
    form_ = new QFormLayout(settings_box);
    form_->addRow(QStringLiteral("最適化方式"), method);
    form_->addRow(QStringLiteral("対象機"), target);
    form_->addRow(QStringLiteral("翼幅"), span);
    form_->addRow(QStringLiteral("平均コード"), chord);
    form_->addRow(QStringLiteral("パイロット質量"), pilot_mass);
    form_->addRow(QStringLiteral("機体質量"), airframe_mass);
    form_->addRow(QStringLiteral("初期 C_L (0=解析最適)"), guess_cl);
    form_->addRow(QStringLiteral("論文条件 AR"), paper_ar);
    form_->addRow(QStringLiteral("論文条件 初期速度"), paper_v0);
    form_->addRow(QString(), paper_ground_effect);
    form_->addRow(QString(), hold_final_gamma);
    form_->addRow(QStringLiteral("計算ノード数"), nodes);
    form_->addRow(QStringLiteral("最大反復数"), iterations);

    auto* left = new QVBoxLayout;
    left->addWidget(settings_box);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run_button);
    buttons->addWidget(stop_button);
    left->addLayout(buttons);
    left->addWidget(result_label);
    auto* sends = new QHBoxLayout;
    sends->addWidget(show_glider);
    sends->addWidget(show_hpa);
    left->addLayout(sends);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addWidget(plot, 1);

    _load_target_defaults(_home_target);
    _method_changed(method->currentText());
}

OptimizationDialog::~OptimizationDialog() { _release_run(); }

void OptimizationDialog::_load_target_defaults(int index) {
    const aircraft::AircraftSpec a = index == 0 ? glider_view() : hpa_view();
    span->setValue(a.span_m);
    chord->setValue(a.wing_area() / std::max(a.span_m, 0.01));
    // The human-powered aircraft's flying mass is its own flight data's.
    const ModelledPolar polar = target_polar(index, glider_performance, hpa_view, index == 0 ? 95.0 : 110.0);
    const double total = polar.mass_kg;
    const double pilot = index == 0 ? 50.0 : 55.0;
    pilot_mass->setValue(pilot);
    airframe_mass->setValue(std::max(1.0, total - pilot));
    // A constant-C_L start beyond the target's C_Lmax has no solution to start from.
    guess_cl->setMaximum(polar.cl_max);
    // The SCGRA2 line names the polar of the target it flies.
    if (method && method->currentText() == QLatin1String("SCGRA2") && !running() &&
        _result_marked.startsWith(SCGRA2_INTRO))
        _show_result(scgra2_intro(polar));
}

void OptimizationDialog::_method_changed(const QString& m) {
    const bool paper = m == QLatin1String("SCGRA3"), collocation = m == QLatin1String("DCNLP");
    // The paper's glider, or the aircraft the dialog was opened on.
    if (paper) target->setCurrentIndex(0);
    if (collocation) target->setCurrentIndex(_home_target);
    for (QWidget* w : std::initializer_list<QWidget*>{target, span, chord, pilot_mass, airframe_mass, guess_cl})
        w->setEnabled(!paper && !collocation);
    for (QWidget* w : std::initializer_list<QWidget*>{paper_ar, paper_v0, paper_ground_effect}) form_->setRowVisible(w, paper);
    form_->setRowVisible(hold_final_gamma, collocation);
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(nodes)))
        label->setText(paper ? QStringLiteral("コロケーション区間数") : QStringLiteral("計算ノード数"));
    if (paper) {
        run_button->setText(QStringLiteral("論文条件で最適化を実行（初期高度20 m）"));
        settings_box->setTitle(QStringLiteral("SCGRA3 論文条件"));
        // Fewer segments find poorer local optima with ground effect (a touch-and-go mid-flight).
        nodes->setValue(scgra3::DEFAULT_SEGMENTS);
        iterations->setValue(scgra3::DEFAULT_ITERATIONS);
        _show_result(QStringLiteral("SCGRA3: ") + QString::fromUtf8(scgra3::PAPER_CITATION) +
                     QStringLiteral("の論文条件 — 質量300 kg / 翼面積10 m² / CD0 0.017 / 初期高度20 m"));
    } else if (collocation) {
        const bool hpa = _home_target == 1;
        const aircraft::AircraftSpec a = hpa ? hpa_view() : glider_view();
        run_button->setText(QStringLiteral("10 mから最適化を実行"));
        settings_box->setTitle(QStringLiteral("DCNLP設定（高度は10 m固定）"));
        nodes->setValue(24);
        iterations->setValue(180);
        _show_result((hpa ? QStringLiteral("DCNLP: 人力飛行機モデリング「") : QStringLiteral("DCNLP: グライダーモデリング「")) +
                     LanguageManager::user_part(QString::fromStdString(a.label)) + QStringLiteral("」を使用 — 翼幅 ") +
                     fixed_text(a.span_m, 2) + QStringLiteral(" m / 面積 ") + fixed_text(a.wing_area(), 2) +
                     QStringLiteral(" m² / AR ") + fixed_text(a.aspect_ratio(), 2) + QStringLiteral(" / 高度10 m / 無風") +
                     polar_text(target_polar(_home_target, glider_performance, hpa_view, 0.0)));
    } else {
        run_button->setText(QStringLiteral("10 mから最適化を実行"));
        settings_box->setTitle(QStringLiteral("SCGRA2設定（高度は10 m固定）"));
        nodes->setValue(50);
        iterations->setValue(80);
        _show_result(scgra2_intro(target_polar(target->currentIndex(), glider_performance, hpa_view, 0.0)));
    }
}

void OptimizationDialog::_paper_condition_changed(const QString&) {
    // The paper flew 27.5 m/s only with the aspect ratio 22.5.
    if (paper_v0->currentText() != QLatin1String("27.5") || paper_ar->currentText() == QLatin1String("22.5")) return;
    if (sender() == paper_v0)
        paper_ar->setCurrentText(QStringLiteral("22.5"));
    else
        paper_v0->setCurrentText(QStringLiteral("25.0"));
}

OptimizationParams OptimizationDialog::params() const {
    const aircraft::AircraftSpec a = _running_kind == QLatin1String("glider") ? glider_view() : hpa_view();
    OptimizationParams p;
    p.insert(QStringLiteral("method"), method->currentText());
    p.insert(QStringLiteral("span"), span->value());
    p.insert(QStringLiteral("chord"), chord->value());
    p.insert(QStringLiteral("pilot_mass"), pilot_mass->value());
    p.insert(QStringLiteral("airframe_mass"), airframe_mass->value());
    p.insert(QStringLiteral("guess_cl"), guess_cl->value());
    p.insert(QStringLiteral("N"), nodes->value());
    p.insert(QStringLiteral("max_iter"), iterations->value());
    p.insert(QStringLiteral("aircraft_label"), QString::fromStdString(a.label));
    p.insert(QStringLiteral("wing_area"), a.wing_area());
    p.insert(QStringLiteral("aspect_ratio"), a.aspect_ratio());
    const double form_mass = pilot_mass->value() + airframe_mass->value();
    const bool hpa = _running_kind != QLatin1String("glider");
    const ModelledPolar polar = target_polar(hpa ? 1 : 0, glider_performance, hpa_view, form_mass);
    // The human-powered aircraft flies the mass of its target defaults, its
    // own flying mass; the glider its flight spec's.
    p.insert(QStringLiteral("mass_kg"), hpa ? form_mass : polar.mass_kg);
    p.insert(QStringLiteral("cd0"), polar.cd0);
    p.insert(QStringLiteral("oswald"), polar.oswald);
    p.insert(QStringLiteral("cl_min"), polar.cl_min);
    p.insert(QStringLiteral("cl_max"), polar.cl_max);
    p.insert(QStringLiteral("paper_ar"), paper_ar->currentText().toDouble());
    p.insert(QStringLiteral("paper_v0"), paper_v0->currentText().toDouble());
    p.insert(QStringLiteral("paper_ground_effect"), paper_ground_effect->isChecked());
    p.insert(QStringLiteral("hold_final_gamma"), hold_final_gamma->isChecked());
    return p;
}

void OptimizationDialog::start() {
    if (running()) return;
    // A number a box cannot read is told, not optimised with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    _running_kind = target->currentIndex() == 0 ? QStringLiteral("glider") : QStringLiteral("hpa");
    const OptimizationParams p = params();
    _show_result(method->currentText() + QStringLiteral(" 最適化計算中… 他のモードは操作できます。"));
    run_button->setEnabled(false);
    stop_button->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{method, target, show_glider, show_hpa}) w->setEnabled(false);
    // Parentless: a dialog closed during a run never destroys the running thread; the thread and
    // its worker delete themselves when the run has ended.
    auto* thread = new QThread;
    auto* worker = new OptimizationWorker(p);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, [worker, hold = _run_hold] {
        if (hold) hold();
        worker->run();
    });
    const unsigned run = ++_run;
    connect(worker, &OptimizationWorker::finished, this, [this, run](ResultPtr result) {
        if (run == _run) _finished(std::move(result));
    });
    connect(worker, &OptimizationWorker::failed, this, [this, run](const QString& message) {
        if (run == _run) _failed(message);
    });
    connect(worker, &OptimizationWorker::stopped, this, [this, run](const QString& message) {
        if (run == _run) _stopped(message);
    });
    connect(worker, &OptimizationWorker::progress, this, [this, run](int iteration, int limit) {
        if (run == _run) _progress(iteration, limit);
    });
    // Ends the thread's loop from the thread itself, also while the interface thread waits for it.
    connect(worker, &OptimizationWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &OptimizationWorker::failed, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &OptimizationWorker::stopped, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, run] {
        if (run == _run) _thread_done();
    });
    _thread = thread;
    glide_optimisation_runs().add(thread);
    thread->start();
}

void OptimizationDialog::stop() {
    if (!running()) return;
    _show_result(QStringLiteral("停止処理中…（現在の") + method->currentText() +
                 QStringLiteral("反復の終了を待っています）"));
    // The worker hears the request through its thread.
    _thread->requestInterruption();
}

void OptimizationDialog::_progress(int iteration, int limit) {
    _show_result(method->currentText() + QStringLiteral(" 最適化計算中… 反復 ") + QString::number(iteration) +
                 QLatin1Char('/') + QString::number(limit));
}

void OptimizationDialog::_finished(ResultPtr result) {
    // A run that did not converge shows where it ended, but is no optimum to fly in the simulator.
    const bool solution = result->converged();
    if (solution) _latest[_running_kind] = result;
    plot->set_result(result);
    _show_result(result_summary(*result, _running_kind));
    show_glider->setEnabled(solution && _send_available && _running_kind == QLatin1String("glider"));
    show_hpa->setEnabled(solution && _send_available && _running_kind == QLatin1String("hpa"));
}

void OptimizationDialog::set_send_available(bool available) {
    _send_available = available;
    const QString tip = available ? QString() : QStringLiteral("まだ利用できません");
    for (QPushButton* b : {show_glider, show_hpa}) {
        b->setToolTip(tip);
        if (!available) b->setEnabled(false);
    }
}

void OptimizationDialog::_failed(const QString& message) {
    _show_result(QStringLiteral("最適化に失敗しました: ") + message);
    prompts->warn(this, QStringLiteral("最適化エラー"), message);
}

void OptimizationDialog::_stopped(const QString& message) {
    // Asked for, not failed: said so without a failure box. The plot keeps
    // an earlier run's path, which the line says is not this run's.
    _show_result(message + (plot->result ? QStringLiteral("（この計算の経路はありません。グラフは前回の計算のものです）")
                                         : QStringLiteral("（この計算の経路はありません）")));
}

void OptimizationDialog::_thread_done() {
    _thread = nullptr;
    run_button->setEnabled(true);
    stop_button->setEnabled(false);
    method->setEnabled(true);
    const QString m = method->currentText();
    target->setEnabled(m != QLatin1String("SCGRA3") && m != QLatin1String("DCNLP"));
}

void OptimizationDialog::_send_path(const QString& kind) {
    const auto it = _latest.find(kind);
    if (it == _latest.end()) return;
    emit path_ready(kind, it->second);
    _show_result(_result_marked + QChar(0x3000) + QStringLiteral("3D画面へ反映しました"));
}

void OptimizationDialog::_show_result(const QString& marked) {
    _result_marked = marked;
    LanguageManager::show_composed(result_label, marked);
}

void OptimizationDialog::_release_run() {
    // The run is asked to stop and left to end on its own; its late result is dropped.
    if (!running()) return;
    ++_run;
    _thread->requestInterruption();
    _thread = nullptr;
}

bool OptimizationDialog::_ask_before_closing() {
    // A run that has ended, its end not yet heard here, stops nothing.
    return !running() || _thread->isFinished() ||
           prompts->ask_yes_no(this, QStringLiteral("最適化の停止"),
                               QStringLiteral("飛行距離最適化の計算が実行中です。停止して閉じますか?"));
}

void OptimizationDialog::reject() {
    if (!agrees_to_close()) return;
    _release_run();
    _thread_done();
    QDialog::reject();
}

void OptimizationDialog::closeEvent(QCloseEvent* event) {
    if (!agrees_to_close()) {
        event->ignore();
        return;
    }
    _release_run();
    _thread_done();
    // Asked once: QDialog's close rejects the window, which takes the answer.
    set_close_agreed(true);
    QDialog::closeEvent(event);
    set_close_agreed(false);
}

}  // namespace halvane::optimisation
