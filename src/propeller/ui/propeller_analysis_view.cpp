#include "propeller/ui/propeller_analysis_view.h"

#include <QCloseEvent>
#include <QEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "propeller/figure_text.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

using propeller_analysis::Conditions;
using propeller_analysis::PropellerSpec;
using propeller_analysis::QuickResult;

WorkerCollection& quick_analysis_workers() {
    static WorkerCollection workers;
    return workers;
}

// ------------------------------------------------------- distribution plot

const QString DistributionPlot::DEFAULT_TITLE = QStringLiteral("半径方向の循環分布");

DistributionPlot::DistributionPlot(QWidget* parent) : QWidget(parent), title(DEFAULT_TITLE) { install_plot_export(this, QStringLiteral("propeller_distribution")); setMinimumHeight(170); }

void DistributionPlot::set_data(std::vector<double> xs, std::vector<double> ys, const QString& heading) {
    x = std::move(xs);
    y = std::move(ys);
    title = heading;
    update();
}

std::optional<DistributionPlot::Ranges> DistributionPlot::ranges(const std::vector<double>& xs,
                                                                 const std::vector<double>& ys) {
    if (xs.size() < 2 || ys.size() != xs.size()) return std::nullopt;
    std::optional<Ranges> r;
    size_t kept = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        ++kept;
        if (!r) r = Ranges{xs[i], xs[i], ys[i], ys[i]};
        r->xmin = std::min(r->xmin, xs[i]);
        r->xmax = std::max(r->xmax, xs[i]);
        r->ymin = std::min(r->ymin, ys[i]);
        r->ymax = std::max(r->ymax, ys[i]);
    }
    if (kept < 2) return std::nullopt;
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
    if (close(r->xmin, r->xmax)) r->xmax = r->xmin + 1.0;
    if (close(r->ymin, r->ymax)) {
        const double m = std::max(0.1 * std::fabs(r->ymin), 0.1);
        r->ymin -= m;
        r->ymax += m;
    }
    const double m = 0.08 * (r->ymax - r->ymin);
    r->ymin -= m;
    r->ymax += m;
    return r;
}

void DistributionPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(250, 252, 255));
    p.setPen(QColor(38, 57, 84));
    p.drawText(QPointF(8, 18), halvane::tr(title));
    const QRect area = rect().adjusted(58, 28, -12, -40);
    p.setPen(QPen(QColor(175, 185, 200), 1));
    p.drawRect(area);
    if (x.size() < 2 || y.size() != x.size()) {
        p.setPen(QColor(120, 130, 145));
        paint_room_note(p, area, halvane::tr(QStringLiteral("計算後に分布を表示します")));
        return;
    }
    const auto r = ranges(x, y);
    if (!r) return;
    const PlotAxes axes = plot_axes(area, p.font(), r->xmin, r->xmax, r->ymin, r->ymax);
    AxesLook look;
    look.text = look.tick = QColor(70, 80, 95);
    look.grid = QColor(215, 222, 232);
    draw_axes(p, axes, halvane::tr(QStringLiteral("半径位置 r/R [-]")), halvane::tr(QStringLiteral("循環 Γ [m²/s]")),
              look);
    auto point = [&](double xv, double yv) { return axes.to_pixel(xv, yv); };
    QPolygonF curve;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i])) curve << point(x[i], y[i]);
    }
    p.setPen(QPen(QColor(35, 105, 205), 2));
    p.drawPolyline(curve);
    p.setBrush(QColor(245, 139, 35));
    p.setPen(Qt::NoPen);
    for (const QPointF& c : curve) p.drawEllipse(c, 2.3, 2.3);
}

// ------------------------------------------------------------------ worker

const QString AnalysisWorker::STOPPED = QStringLiteral("計算を停止しました");

AnalysisWorker::AnalysisWorker(const QString& method_key, const PropellerSpec& propeller, const Conditions& condition,
                               QObject* parent)
    : QThread(parent), method(method_key), spec(propeller), settings(condition) {}

void AnalysisWorker::report(double value) {
    if (isInterruptionRequested()) throw Cancelled("計算を停止しました");
    emit progress(method, static_cast<int>(std::trunc(value)));
}

void AnalysisWorker::run() {
    try {
        const QuickResult result = propeller_analysis::calculate_method(method.toStdString(), spec, settings,
                                                                        [this](double v) { report(v); });
        if (isInterruptionRequested()) return;
        emit completed(method, result);
    } catch (const Cancelled&) {
        emit failed(method, STOPPED);
    } catch (const Error& e) {
        emit failed(method, QString::fromUtf8(e.kind()) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        emit failed(method,
                    QStringLiteral("Error: ") + QString::fromStdString(error_message(e)));
    }
}

// ------------------------------------------------------------- method page

namespace {

QString note_of(const QString& method) {
    if (method == QLatin1String("moriya")) {
        return QStringLiteral("守屋式(471)の正弦級数から循環を解き、推力・トルクを積分します。");
    }
    if (method == QLatin1String("local_circulation")) {
        return QStringLiteral("現在のコード長・ピッチ角分布から局所循環と翼素荷重を計算します。");
    }
    return QStringLiteral("現在選択中のプロペラ寸法と共通運転条件を使う簡易計算です。");
}

}  // namespace

MethodPage::MethodPage(const QString& caption, const QString& method_key, QWidget* parent)
    : QWidget(parent), method(method_key), available(propeller_analysis::method_available(method_key.toStdString())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 4);
    note = new QLabel(note_of(method), this);
    note->setWordWrap(true);
    button = new QPushButton(caption + QStringLiteral("で計算"), this);
    summary = new QLabel(QStringLiteral("推力・パワー・効率をここに表示します"), this);
    summary->setAlignment(Qt::AlignCenter);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("QLabel { background: #f7f9fc; border: 1px solid #9eabba; border-radius: 4px; "
                                          "padding: 8px; color: #15375f; }"));
    plot = new DistributionPlot();
    layout->addWidget(note);
    layout->addWidget(button);
    layout->addWidget(summary);
    layout->addWidget(plot);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { emit calculateRequested(method); });
    if (!available) {
        button->setEnabled(false);
        button->setToolTip(QStringLiteral("まだ利用できません"));
        summary->setText(caption + QStringLiteral("はまだ利用できません"));
    }
}

const QString MethodPage::OUTDATED_NOTE = QStringLiteral("この結果は、いまの対象とは別の諸元で計算したものです");

const QString MethodPage::HELD_NOTE =
    QStringLiteral("ほかの計算法の計算中です。終わるとこのボタンで計算できます");

void MethodPage::set_held(bool held) {
    if (!available) return;
    button->setEnabled(!held);
    button->setToolTip(held ? HELD_NOTE : QString());
}

void MethodPage::set_busy(bool busy, int progress) {
    button->setEnabled(!busy && available);
    if (!busy) return;
    _result_text.clear();
    summary->setText(QStringLiteral("計算中… %1 %").arg(progress));
}

namespace {

// A result's notes, one a line: each is set on a line of its own (a pair of
// them is no entry of the phrase table) and translated there with the rest
// of the summary, in the language on show.
QString note_lines(const std::string& note) {
    QStringList lines = QString::fromStdString(note).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.toHtmlEscaped();
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace

void MethodPage::set_result(const QuickResult& result) {
    // A figure that is no finite number is no result: it is never shown as one.
    if (!std::isfinite(result.thrust) || !std::isfinite(result.power) || !std::isfinite(result.efficiency)) {
        set_error(QString::fromStdString(result.method) + QStringLiteral(": ") +
                  QStringLiteral("推力・パワー・効率が有限の数値になりませんでした"));
        return;
    }
    _outdated = false;
    _result_text = QStringLiteral("<b>") + QString::fromStdString(result.method) +
                   QStringLiteral("</b><br><span style='font-size:16pt; color:#0757a6;'>推力 ") +
                   QString::fromStdString(propeller::figure_text(result.thrust, 2)) +
                   QStringLiteral(" N</span><br>パワー ") + QString::fromStdString(propeller::figure_text(result.power, 1)) +
                   QStringLiteral(" W　効率 ") +
                   QString::fromStdString(format_fixed(result.efficiency, 1)) + QStringLiteral(" %<br>反復 ") +
                   QString::number(result.iterations) + QStringLiteral(" 回") +
                   (result.note.empty() ? QString()
                                        : QStringLiteral("<br><span style='color:#a51d20;'>") +
                                              note_lines(result.note) + QStringLiteral("</span>"));
    // Written in Japanese and shown in the language on show: a later switch
    // of language switches the whole summary, its notes too (a note put
    // into English here stayed English in the Japanese interface).
    LanguageManager::show_text(summary, _result_text);
    const double largest = result.r.size() > 0 ? std::max(result.r.maxCoeff(), 1e-9) : 1e-9;
    std::vector<double> xs, ys;
    for (Eigen::Index i = 0; i < result.r.size(); ++i) xs.push_back(result.r[i] / largest);
    for (Eigen::Index i = 0; i < result.gamma.size(); ++i) ys.push_back(result.gamma[i]);
    plot->set_data(std::move(xs), std::move(ys));
}

void MethodPage::set_error(const QString& message) {
    _result_text.clear();
    summary->setText(QStringLiteral("<span style='color:#a51d20;'>計算できません</span><br>") + message);
}

bool MethodPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A new text (a result, a translation) asks the layout again; a resize
    // gives the summary another width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        _keep_summary_whole();
    return handled;
}

void MethodPage::_keep_summary_whole() {
    // A page never laid out has no width to wrap at.
    if (!summary || !isVisible()) return;
    const int need = summary->heightForWidth(summary->width());
    if (need > 0 && summary->minimumHeight() != need) summary->setMinimumHeight(need);
}

void MethodPage::mark_result_outdated(bool outdated) {
    if (_result_text.isEmpty() || outdated == _outdated) return;
    _outdated = outdated;
    LanguageManager::show_text(summary, _result_text + (outdated ? QStringLiteral("<br><span style='color:#a51d20;'>") +
                                                                       OUTDATED_NOTE + QStringLiteral("</span>")
                                                                 : QString()));
}

// ----------------------------------------------------------- analysis panel

const QString PropellerAnalysisPanel::STORED_NOTE =
    QStringLiteral("ライブラリに保存された諸元です。画面のプロペラとは異なります。");
const QString PropellerAnalysisPanel::DEFAULTS_NOTE =
    QStringLiteral("使えない保存値は既定値に置き換えて解析します（「諸元」タブを参照）。");

namespace {

bool same_values(const PropellerSpec& a, const PropellerSpec& b) {
    return geometry::propeller_snapshot(a) == geometry::propeller_snapshot(b);
}

}  // namespace

PropellerAnalysisPanel::PropellerAnalysisPanel(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<QuickResult>();
    install_shutdown_guard(&quick_analysis_workers());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 4);
    target_label = new QLabel(QStringLiteral("対象: プロペラを選択してください"), this);
    target_label->setWordWrap(true);
    target_label->setStyleSheet(QStringLiteral("font-weight: bold; color: #1d3a63;"));
    layout->addWidget(target_label);

    auto* group = new QGroupBox(QStringLiteral("共通運転条件"), this);
    auto* form = new QFormLayout(group);
    velocity = _spin(15.0, 0.2, 150.0, QStringLiteral(" m/s"), 2);
    rpm = _spin(7000.0, 1.0, 100000.0, QStringLiteral(" rpm"), 0);
    power = _spin(300.0, 0.1, 100000.0, QStringLiteral(" W"), 1);
    rho = _spin(1.225, 0.1, 2.0, QStringLiteral(" kg/m³"), 3);
    form->addRow(QStringLiteral("機速:"), velocity);
    form->addRow(QStringLiteral("回転数:"), rpm);
    form->addRow(QStringLiteral("軸出力:"), power);
    form->addRow(QStringLiteral("空気密度:"), rho);
    layout->addWidget(group);

    tabs = new QTabWidget(this);
    for (const auto& m : propeller_analysis::METHODS) {
        auto* page = new MethodPage(QString::fromUtf8(m.caption), QString::fromUtf8(m.key));
        connect(page, &MethodPage::calculateRequested, this, &PropellerAnalysisPanel::calculate);
        pages[page->method] = page;
        tabs->addTab(page, QString::fromUtf8(m.caption));
    }
    connect(tabs, &QTabWidget::currentChanged, this, [this] { _show_read_fields(); });
    _show_read_fields();
    layout->addWidget(tabs, 1);
}

void PropellerAnalysisPanel::_show_read_fields() {
    const int page = tabs->currentIndex();
    const bool read = page < 0 || static_cast<size_t>(page) >= propeller_analysis::METHODS.size() ||
                      propeller_analysis::METHODS[static_cast<size_t>(page)].reads_power;
    power->setEnabled(read);
    power->setToolTip(read ? QString()
                           : QStringLiteral("この手法は軸出力を使いません（いまのプロペラと回転数からパワーを求めます）"));
}

// The worker has no parent: one that still runs is asked to stop and ends on
// its own where quick_analysis_workers holds it (the quit waits for it). Its
// connections and its reports still queued go with the panel.
PropellerAnalysisPanel::~PropellerAnalysisPanel() { stop(); }

QDoubleSpinBox* PropellerAnalysisPanel::_spin(double value, double minimum, double maximum, const QString& suffix,
                                              int decimals) {
    auto* box = new_number_box();
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setGroupSeparatorShown(true);
    return box;
}

void PropellerAnalysisPanel::set_target_view(PropellerGLWidget* target) {
    if (view) disconnect(view, &PropellerGLWidget::propeller_changed, this, nullptr);
    view = target;
    // The view's propeller is edited in place: the tab follows each change
    // while it shows, and looks again when it is shown.
    if (target != nullptr) {
        connect(target, &PropellerGLWidget::propeller_changed, this, [this] {
            if (isVisible()) follow_view();
        });
    }
    if (target != nullptr && !spec) set_spec(&target->spec, QStringLiteral("現在のGUIプロペラ"));
}

void PropellerAnalysisPanel::set_spec(const PropellerSpec* propeller, const QString& name, bool defaults_used) {
    _defaults_used = propeller != nullptr && defaults_used;
    if (propeller == nullptr) {
        spec.reset();
        _follows_view = false;
        _shown_target = QStringLiteral("対象: プロペラを選択してください");
        LanguageManager::show_composed(target_label, _shown_target);
        return;
    }
    _follows_view = view && propeller == &view->spec;
    spec = *propeller;
    _target_name = name;
    _show_target(false);
    const double radius = std::max(spec->radius_mm() * geometry::MM, 0.01);
    if (radius > 0.5) {
        velocity->setValue(8.0);
        const double pitch = std::max(spec->pitch_mm * geometry::MM, 0.05);
        rpm->setValue(1.03 * velocity->value() * 60.0 / pitch);
        power->setValue(250.0);
    } else {
        velocity->setValue(15.0);
        const double tip_100 = 6000.0 / (2.0 * std::numbers::pi * radius);
        rpm->setValue(std::max(tip_100, view ? view->rpm : 0.0));
        power->setValue(300.0);
    }
}

void PropellerAnalysisPanel::_show_target(bool against_view) {
    QString text = QStringLiteral("対象: ") + _target_name + QStringLiteral("　") + QString::fromStdString(spec->label());
    if (against_view && !_follows_view && view &&
        !same_values(propeller_db::PropellerDB::stored_form(view->spec), *spec)) {
        text += QStringLiteral("\n") + STORED_NOTE;
    }
    if (_defaults_used) text += QStringLiteral("\n") + DEFAULTS_NOTE;
    if (text == _shown_target) return;
    _shown_target = text;
    LanguageManager::show_composed(target_label, text);
}

void PropellerAnalysisPanel::follow_view() {
    if (!spec) return;
    if (_follows_view && view && !same_values(view->spec, *spec)) spec = view->spec;
    _show_target(true);
    const Json target = geometry::propeller_snapshot(*spec);
    for (const auto& [method, values] : _result_for) {
        if (auto it = pages.find(method); it != pages.end()) it->second->mark_result_outdated(values != target);
    }
}

void PropellerAnalysisPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow_view();
}

Conditions PropellerAnalysisPanel::settings() const {
    return {velocity->value(), rpm->value(), power->value(), rho->value()};
}

void PropellerAnalysisPanel::calculate(const QString& method) {
    if (worker) return;
    follow_view();
    if (!spec) {
        prompts->inform(this, QStringLiteral("プロペラ解析"), QStringLiteral("ライブラリでプロペラを選択してください。"));
        return;
    }
    auto page = pages.find(method);
    if (page == pages.end() || !page->second->available) return;
    // A condition a box cannot read is told, not calculated with the value
    // the box held before the typing; the page keeps what it showed.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    page->second->set_busy(true);
    _result_for.erase(method);
    auto* w = new AnalysisWorker(method, *spec, settings());
    worker = w;
    connect_while_shown(w, &AnalysisWorker::progress, this, worker, &PropellerAnalysisPanel::_progress);
    connect_while_shown(w, &AnalysisWorker::completed, this, worker, &PropellerAnalysisPanel::_completed);
    connect_while_shown(w, &AnalysisWorker::failed, this, worker, &PropellerAnalysisPanel::_failed);
    connect_while_shown(w, &QThread::finished, this, worker, &PropellerAnalysisPanel::_worker_finished);
    hold_until_ended(w, quick_analysis_workers());
    // One calculation at a time: the other pages' buttons wait for its end
    // and say so (a press on one was dropped without a word).
    for (const auto& [key, other] : pages) {
        if (key != method) other->set_held(true);
    }
    w->start();
}

void PropellerAnalysisPanel::_progress(const QString& method, int value) {
    if (auto it = pages.find(method); it != pages.end()) it->second->set_busy(true, value);
}

void PropellerAnalysisPanel::_completed(const QString& method, const QuickResult& result) {
    auto it = pages.find(method);
    if (it == pages.end()) return;
    it->second->set_result(result);
    if (const auto* from = qobject_cast<const AnalysisWorker*>(sender())) {
        _result_for.insert_or_assign(method, geometry::propeller_snapshot(from->spec));
        follow_view();  // the target may have changed while it ran
    }
}

void PropellerAnalysisPanel::_failed(const QString& method, const QString& message) {
    _result_for.erase(method);
    if (auto it = pages.find(method); it != pages.end()) it->second->set_error(message);
}

void PropellerAnalysisPanel::_worker_finished() {
    AnalysisWorker* finished = worker.data();
    worker = nullptr;
    if (finished == nullptr) return;
    _release_pages(finished->method);
}

void PropellerAnalysisPanel::_release_pages(const QString& method) {
    for (const auto& [key, page] : pages) {
        if (key == method) {
            page->set_busy(false);
        } else {
            page->set_held(false);
        }
    }
}

void PropellerAnalysisPanel::stop() {
    if (worker) worker->requestInterruption();
}

void PropellerAnalysisPanel::closeEvent(QCloseEvent* event) {
    // Waiting for the calculation held the screen up to 5 s. One that has
    // ended already is kept: its last reports, on their way, end the run in
    // the tab as usual.
    stop();
    if (worker) {
        const QString method = worker->method;
        let_go_of_running_worker(worker, this);
        if (!worker) {
            if (auto it = pages.find(method); it != pages.end()) it->second->set_error(AnalysisWorker::STOPPED);
            _release_pages(method);
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace halvane
