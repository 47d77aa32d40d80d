#include "airfoil_theory/ui/qspec_design_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPolygonF>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/progress_job.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"

namespace halvane::qspec_design_view {

using namespace qspec_design;

namespace {

const QString TITLE = QStringLiteral("Qspec逆設計");

QString qs(const std::string& s) { return QString::fromStdString(s); }

// "Kind: message" of a caught error; nothing for a stop the user asked for.
QString error_line(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CalculationCancelled&) {
        return {};
    } catch (const std::exception& e) {
        return qs(error_text(e));
    } catch (...) {
        return QStringLiteral("Error: ") + qs(error_message(std::current_exception()));
    }
}

}  // namespace

// ------------------------------------------------------------------ canvas

namespace {

// Values of `v` at the points of `keep` when the lengths agree, else all.
void extend_range(const Samples& v, const Mask& keep, double& low, double& high) {
    const bool masked = static_cast<std::size_t>(v.size()) == keep.size();
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        if (masked && !keep[static_cast<std::size_t>(i)]) continue;
        low = std::min(low, v[i]);
        high = std::max(high, v[i]);
    }
}

bool in_mask(const Mask& m, Eigen::Index i) {
    return static_cast<std::size_t>(i) < m.size() && m[static_cast<std::size_t>(i)];
}

}  // namespace

std::pair<double, double> speed_range(const Samples& origin, const Samples& target, const Samples& now,
                                      const Mask& usable) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    extend_range(origin, usable, low, high);
    extend_range(target, usable, low, high);
    for (Eigen::Index i = 0; i < now.size(); ++i)
        if (in_mask(usable, i)) {
            low = std::min(low, now[i]);
            high = std::max(high, now[i]);
        }
    const double pad = std::max(0.08 * (high - low), 0.05);
    return {low - pad, high + pad};
}

QspecCanvas::QspecCanvas(QspecDesignDialog* owner) : QWidget(nullptr), dlg_(owner) {
    install_plot_export(this, QStringLiteral("qspec"));
    setMinimumSize(620, 460);
    setMouseTracking(true);
}

void QspecCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), BACKGROUND);
    const double w = width();
    const double h = height();
    q_area_ = QRectF(58.0, 24.0, w - 80.0, 0.6 * h - 34.0);
    shape_area_ = QRectF(58.0, q_area_.bottom() + 34.0, q_area_.width(), 0.34 * h - 24.0);
    _draw_speed(p, q_area_);
    _draw_shape(p, shape_area_);
}

void QspecCanvas::_draw_speed(QPainter& p, const QRectF& area) {
    const QspecDesignState& s = dlg_->state();
    p.setPen(QPen(FRAME, 1));
    p.drawRect(area);
    QFont font;
    font.setPixelSize(11);
    p.setFont(font);

    const Samples& xs = s.q_x();
    const Samples& now = s.q_now();
    const Samples& target = s.qspec();
    const Samples& origin = s.origin_speed();
    std::tie(q_low_, q_high_) = axis_lock_ ? *axis_lock_ : speed_range(origin, target, now, s.usable());
    const double low = q_low_;
    const double high = q_high_;
    auto point = [&](double xc, double q) {
        return QPointF(area.left() + area.width() * std::clamp(xc, 0.0, 1.0),
                       area.bottom() - area.height() * (q - low) / (high - low));
    };
    const Eigen::Index n = std::min<Eigen::Index>(xs.size(), now.size());
    Mask upper(static_cast<std::size_t>(n)), lower(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        upper[i] = in_mask(s.upper_mask(), i) && in_mask(s.usable(), i);
        lower[i] = !in_mask(s.upper_mask(), i) && in_mask(s.usable(), i);
    }

    if (std::isfinite(low) && std::isfinite(high) && high > low) {
        const PlotAxes axes = plot_axes(area, font, 0.0, 1.0, low, high);
        p.setPen(QPen(GRID, 1, Qt::DotLine));
        for (double v : axes.y.values) p.drawLine(QPointF(area.left(), axes.py(v)), QPointF(area.right(), axes.py(v)));
        for (double v : axes.x.values) p.drawLine(QPointF(axes.px(v), area.top()), QPointF(axes.px(v), area.bottom()));
        AxesLook look;
        look.text = SUB_TEXT;
        look.tick = FRAME;
        draw_axes(p, axes, halvane::tr(QStringLiteral("翼弦位置 x/c [-]")),
                  halvane::tr(QStringLiteral("表面速度 Q/V [-]")), look);
    }

    p.save();
    p.setClipRect(area);
    auto curve = [&](const Samples& v, const Mask& mask, const QPen& pen) {
        QPolygonF line;
        const Eigen::Index m = std::min<Eigen::Index>(n, v.size());
        for (Eigen::Index i = 0; i < m; ++i)
            if (mask[static_cast<std::size_t>(i)]) line << point(xs[i], v[i]);
        if (line.size() < 2) return;
        p.setPen(pen);
        p.drawPolyline(line);
    };
    for (const Mask* m : {&upper, &lower}) curve(origin, *m, QPen(ORIGIN_COLOR, 1.2, Qt::DashLine));
    for (const Mask* m : {&upper, &lower}) curve(target, *m, QPen(SPEC_COLOR, 1.6, Qt::DashLine));
    curve(now, upper, QPen(UPPER_COLOR, 2.0));
    curve(now, lower, QPen(LOWER_COLOR, 2.0));
    if (hover_ && s.mode() == MODE_QSPEC && n > 0 && target.size() > 0) {
        // An index left from longer arrays marks the last point.
        const Eigen::Index i = std::min({*hover_, n - 1, target.size() - 1});
        p.setPen(QPen(GRAB_COLOR, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(point(xs[i], target[i]), 4.0, 4.0);
    }
    p.restore();

    struct Entry {
        QColor colour;
        QString text;
        Qt::PenStyle style;
    };
    const Entry legend[] = {
        {ORIGIN_COLOR, QStringLiteral("元の翼型"), Qt::DashLine},
        {SPEC_COLOR, QStringLiteral("指定 Qspec（つまんで動かす）"), Qt::DashLine},
        {UPPER_COLOR, QStringLiteral("いまの翼型 上面"), Qt::SolidLine},
        {LOWER_COLOR, QStringLiteral("下面"), Qt::SolidLine},
    };
    const QFontMetricsF metrics(p.font());
    const double first_x = area.left() + 12;
    double lx = first_x;
    double ly = area.top() + 14;
    for (const Entry& e : legend) {
        const QString text = halvane::tr(e.text);
        // An entry that would run past the area starts a second row.
        if (lx > first_x && lx + 26 + metrics.horizontalAdvance(text) > area.right() - 4) {
            lx = first_x;
            ly += metrics.lineSpacing() + 2;
        }
        p.setPen(QPen(e.colour, 2.0, e.style));
        p.drawLine(QPointF(lx, ly - 4), QPointF(lx + 20, ly - 4));
        p.setPen(SUB_TEXT);
        p.drawText(QPointF(lx + 26, ly), text);
        lx += 34 + metrics.horizontalAdvance(text);
    }
}

void QspecCanvas::_draw_shape(QPainter& p, const QRectF& area) {
    const QspecDesignState& s = dlg_->state();
    const Contour& now = s.coords();
    const Contour& origin = s.origin_coords();
    p.setPen(QPen(FRAME, 1));
    p.drawRect(area);
    p.setPen(TEXT);
    p.drawText(QRectF(area.left() - 52, area.top() - 20, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               halvane::tr(QStringLiteral("翼型  (x/c)")));
    double big = 0.0;
    if (origin.y.size()) big = origin.y.abs().maxCoeff();
    if (now.y.size()) big = std::max(big, now.y.abs().maxCoeff());
    const double span = std::max(2.2 * big, 0.02);
    const double scale = std::min(area.width(), area.height() / span);
    const double base = area.center().y();
    auto point = [&](double x, double y) { return QPointF(area.left() + area.width() * x, base - scale * y); };
    auto polyline = [&](const Contour& c) {
        QPolygonF line;
        for (Eigen::Index i = 0; i < c.x.size(); ++i) line << point(c.x[i], c.y[i]);
        p.drawPolyline(line);
    };
    p.save();
    p.setClipRect(area);
    p.setPen(QPen(ORIGIN_COLOR, 1.2, Qt::DashLine));
    polyline(origin);
    p.setPen(QPen(UPPER_COLOR, 1.8));
    polyline(now);
    if (hover_ && s.mode() == MODE_SHAPE && now.x.size() > 0) {
        const Eigen::Index i = std::min(*hover_, now.x.size() - 1);
        p.setPen(QPen(GRAB_COLOR, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(point(now.x[i], now.y[i]), 4.0, 4.0);
    }
    p.restore();
    shape_scale_ = scale;
    shape_base_ = base;
}

Eigen::Index QspecCanvas::_nearest_speed(const QPointF& pos) const {
    const QspecDesignState& s = dlg_->state();
    const Samples& xs = s.q_x();
    const Samples& q = s.qspec();
    const QRectF& a = q_area_;
    Eigen::Index best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (Eigen::Index k = 0; k < std::min(xs.size(), q.size()); ++k) {
        if (!in_mask(s.usable(), k)) continue;
        const double x = a.left() + a.width() * std::clamp(xs[k], 0.0, 1.0);
        const double y = a.bottom() - a.height() * (q[k] - q_low_) / (q_high_ - q_low_);
        const double d = (x - pos.x()) * (x - pos.x()) + (y - pos.y()) * (y - pos.y());
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

Eigen::Index QspecCanvas::_nearest_shape(const QPointF& pos) const {
    const Contour& c = dlg_->state().coords();
    const QRectF& a = shape_area_;
    Eigen::Index best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (Eigen::Index k = 0; k < c.x.size(); ++k) {
        const double x = a.left() + a.width() * c.x[k];
        const double y = shape_base_.value_or(0.0) - c.y[k] * shape_scale_.value_or(0.0);
        const double d = (x - pos.x()) * (x - pos.x()) + (y - pos.y()) * (y - pos.y());
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

void QspecCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    QspecDesignState& s = *dlg_->state_;
    if (s.mode() == MODE_QSPEC && q_area_.contains(pos) && s.qspec().size() > 0) {
        const Eigen::Index i = _nearest_speed(pos);
        s.push_undo();
        axis_lock_ = std::make_pair(q_low_, q_high_);
        grab_ = Grab{MODE_QSPEC, i, s.qspec(), {}, pos};
    } else if (s.mode() == MODE_SHAPE && shape_area_.contains(pos) && shape_scale_ && s.coords().x.size() > 0) {
        const Eigen::Index i = _nearest_shape(pos);
        s.push_undo();
        grab_ = Grab{MODE_SHAPE, i, {}, s.coords(), pos};
    }
}

void QspecCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    QspecDesignState& s = *dlg_->state_;
    if (!grab_) {
        if (s.mode() == MODE_QSPEC && q_area_.contains(pos)) hover_ = _nearest_speed(pos);
        else if (s.mode() == MODE_SHAPE && shape_area_.contains(pos) && shape_scale_) hover_ = _nearest_shape(pos);
        else hover_.reset();
        update();
        return;
    }
    const int slider = dlg_->width_slider->value();
    dlg_->_guarded([&] {
        if (grab_->kind == MODE_QSPEC) {
            const double q = q_high_ - (pos.y() - q_area_.top()) / q_area_.height() * (q_high_ - q_low_);
            s.drag_target(grab_->base_q, grab_->index, q, slider);
        } else {
            const double dx = (pos.x() - grab_->start.x()) / q_area_.width();
            const double dy = -(pos.y() - grab_->start.y()) / *shape_scale_;
            s.drag_contour(grab_->base_coords, grab_->index, dx, dy, slider);
        }
    });
    update();
}

void QspecCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (!grab_) return;
    const std::string kind = grab_->kind;
    grab_.reset();
    axis_lock_.reset();
    if (kind == MODE_SHAPE) dlg_->_rebuild_from_coords();
    else dlg_->refresh();
}

// ------------------------------------------------------------------ dialog

QspecDesignDialog::QspecDesignDialog(const QString& name, Opening opening, const QString& db_path,
                                     QWidget* parent, Prompts* prompts, Engines engines)
    : QDialog(parent), prompts_(prompts ? prompts : &Prompts::standard()) {
    LanguageManager::show_composed_title(this, QStringLiteral("Qspec逆設計 — ") + LanguageManager::user_part(name));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1120, 760);
    state_ = std::make_unique<QspecDesignState>(name.toStdString(), std::move(opening),
                                                db_path.toStdString(), std::move(engines));
    _build_ui();
    keep_layout_room(this);
    refresh();
}

QspecDesignDialog::~QspecDesignDialog() {
    if (watcher_) {
        cancel_->store(true);
        watcher_->waitForFinished();
    }
}

void QspecDesignDialog::_build_ui() {
    auto* layout = new QHBoxLayout(this);
    canvas = new QspecCanvas(this);
    layout->addWidget(canvas, 1);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    layout->addLayout(side, 0);

    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    struct ModeRow {
        const char* key;
        QString text;
        QString tip;
    };
    const ModeRow modes[] = {
        {MODE_QSPEC, QStringLiteral("Qspec を編集"), QStringLiteral("上の速度分布をつまんで動かし「翼型を作る」を押す")},
        {MODE_SHAPE, QStringLiteral("形状を編集"), QStringLiteral("下の輪郭を直につまんで動かす")},
    };
    for (const ModeRow& m : modes) {
        auto* radio = new QRadioButton(m.text);
        radio->setToolTip(m.tip);
        radio->setChecked(state_->mode() == m.key);
        mode_group->addButton(radio);
        side->addWidget(radio);
        const QString key = QString::fromLatin1(m.key);
        connect(radio, &QRadioButton::toggled, this, [this, key](bool on) {
            if (on) _set_mode(key);
        });
    }
    side->addSpacing(6);
    side->addWidget(new QLabel(QStringLiteral("逆解法")));
    method_combo = new QComboBox;
    method_combo->addItem(QStringLiteral("混合逆解法（パネル法・QDES相当）"), QString::fromLatin1(METHOD_PANEL));
    method_combo->addItem(QStringLiteral("完全逆解法（Theodorsen写像・MDES相当）"),
                          QString::fromLatin1(METHOD_THEODORSEN));
    method_combo->setToolTip(QStringLiteral("混合: 書き換えたところのまわりだけ直す。翼型を選ばない。\n"
                                            "完全: 翼型全体を作り直す。薄くてキャンバの強い翼型は扱えない。"));
    side->addWidget(method_combo);

    auto* alpha_row = new QHBoxLayout;
    alpha_row->addWidget(new QLabel(QStringLiteral("設計迎角 α")));
    // A new angle may ask before it drops a target: it is taken when typed in
    // full, not at each key.
    alpha_box = typed_in_full(new_number_box());
    alpha_box->setRange(-15.0, 20.0);
    alpha_box->setSingleStep(0.5);
    alpha_box->setDecimals(2);
    alpha_box->setSuffix(QStringLiteral(" °"));
    alpha_box->setValue(state_->alpha());
    alpha_row->addWidget(alpha_box);
    side->addLayout(alpha_row);

    side->addWidget(new QLabel(QStringLiteral("なじませる幅")));
    width_slider = new QSlider(Qt::Horizontal);
    width_slider->setRange(3, 60);
    width_slider->setValue(18);
    width_slider->setToolTip(QStringLiteral("つまんだ点のまわりをどれだけ引きずるか"));
    side->addWidget(width_slider);
    side->addSpacing(8);

    struct ButtonRow {
        QString text;
        void (QspecDesignDialog::*slot)();
        QString tip;
    };
    const ButtonRow target_buttons[] = {
        {QStringLiteral("指定を現状に戻す (QSET)"), &QspecDesignDialog::_qset,
         QStringLiteral("指定 Qspec をいまの翼型のものに戻す")},
        {QStringLiteral("なめらかに (SMOO)"), &QspecDesignDialog::_smooth,
         QStringLiteral("指定 Qspec のギザギザをならす")},
        {QStringLiteral("高次を落とす (FILT)"), &QspecDesignDialog::_filter,
         QStringLiteral("指定 Qspec を低次のフーリエ成分だけにする")},
    };
    for (const ButtonRow& b : target_buttons) {
        auto* button = new QPushButton(b.text);
        button->setToolTip(b.tip);
        side->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    exec_button = new QPushButton(QStringLiteral("翼型を作る (EXEC)"));
    exec_button->setToolTip(QStringLiteral("指定した Qspec にいちばん近い翼型を解く"));
    exec_button->setDefault(true);
    side->addWidget(exec_button);
    undo_button = new QPushButton(QStringLiteral("1 つ戻す"));
    side->addWidget(undo_button);
    retry_button = new QPushButton(QStringLiteral("速度分布を計算し直す"));
    retry_button->setToolTip(QStringLiteral("写像できなかった翼型を、いじったあとでもう一度試す"));
    // It comes and goes with the state: as an auto-default button holding the
    // focus it would take the dialog's default, and a window not active when
    // it is hidden sends it no focus-out, so the default stayed hidden with it
    // and Enter pressed nothing.
    retry_button->setAutoDefault(false);
    side->addWidget(retry_button);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    side->addWidget(line);
    // Its lines are broken by hand and not wrapped: a wrapped label would
    // make the window as tall as its whole column likes to be (the report's
    // preferred height too), taller than a small laptop's screen under the
    // interface font.
    auto* hint = new QLabel(QStringLiteral("上の曲線をつまんで動かし\n「翼型を作る」を押します"));
    hint->setStyleSheet(QStringLiteral("color:#5a6478;"));
    side->addWidget(hint);

    // While a job runs: what it is and a way to stop it.
    auto* busy_row = new QHBoxLayout;
    busy_label = new QLabel;
    cancel_button = new QPushButton(QStringLiteral("中止"));
    // The only button left enabled while a job runs takes the focus then; as
    // an auto-default button it would also take the dialog's default and keep
    // it hidden once the job ends, so that Enter pressed nothing.
    cancel_button->setAutoDefault(false);
    busy_row->addWidget(busy_label, 1);
    busy_row->addWidget(cancel_button);
    side->addLayout(busy_row);
    busy_label->hide();
    cancel_button->hide();
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        if (cancel_) cancel_->store(true);
    });

    // The report scrolls in its own box: the longer one of a contour that
    // the full method cannot take would make the window taller than a small
    // laptop's screen.
    info = new QPlainTextEdit;
    info->setReadOnly(true);
    info->setMinimumWidth(250);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(12);
    info->setFont(mono);
    side->addWidget(info, 1);

    const ButtonRow closing[] = {
        {QStringLiteral("DATで保存…"), &QspecDesignDialog::_save_dat, {}},
        {QStringLiteral("データベースに登録…"), &QspecDesignDialog::_save_db, {}},
    };
    // The outputs and the close side by side, in one row under the report.
    auto* closing_row = new QHBoxLayout;
    for (const ButtonRow& b : closing) {
        auto* button = new QPushButton(b.text);
        closing_row->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    closing_row->addWidget(close);
    side->addLayout(closing_row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    connect(method_combo, &QComboBox::currentIndexChanged, this, &QspecDesignDialog::_method_changed);
    connect(alpha_box, &QDoubleSpinBox::valueChanged, this, &QspecDesignDialog::_alpha_changed);
    connect(exec_button, &QPushButton::clicked, this, &QspecDesignDialog::_execute);
    connect(undo_button, &QPushButton::clicked, this, &QspecDesignDialog::_undo);
    connect(retry_button, &QPushButton::clicked, this, &QspecDesignDialog::_retry_map);
}

bool QspecDesignDialog::_design_unsaved() const {
    const auto same = [](const qspec_design::Contour& a, const qspec_design::Contour& b) {
        return a.x.size() == b.x.size() && a.y.size() == b.y.size() && (a.x == b.x).all() && (a.y == b.y).all();
    };
    const qspec_design::Contour& now = state_->coords();
    return !same(now, state_->origin_coords()) && !(saved_ && same(now, *saved_));
}

bool QspecDesignDialog::_target_pending() const { return state_->run_input().has_value(); }

bool QspecDesignDialog::_may_reset_target() {
    return !_target_pending() ||
           prompts_->ask_yes_no(this, QStringLiteral("変更の確認"),
                                QStringLiteral("指定した速度分布から翼型をまだ作っていません。指定を破棄しますか?"));
}

bool QspecDesignDialog::_keeps_unconverged(const QString& title) {
    const auto& report = state_->report();
    if (!report) return true;
    return keeps_unconverged_design(
        this, *prompts_, title,
        std::visit([](const auto& r) -> const ConvergenceRecord& { return r.convergence; }, *report));
}

bool QspecDesignDialog::_ask_before_closing() {
    if (_design_unsaved())
        return prompts_->ask_yes_no(this, TITLE, QStringLiteral("設計した翼型を保存していません。保存せずに閉じますか?"));
    return !_target_pending() || agrees_to_drop_changes(this, *prompts_);
}

void QspecDesignDialog::done(int result) {
    if (!agrees_to_close()) return;
    if (watcher_) {
        cancel_->store(true);
        watcher_->waitForFinished();
        _job_finished();
    }
    QDialog::done(result);
}

void QspecDesignDialog::_show_error(std::exception_ptr error, const QString& path) {
    const QString text = error_line(error);
    if (!text.isEmpty()) prompts_->warn(this, TITLE, LanguageManager::with_user_path(text, path));
}

bool QspecDesignDialog::_guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        _show_error(std::current_exception());
        return false;
    }
}

void QspecDesignDialog::_set_mode(const QString& mode) {
    state_->set_mode(mode.toStdString());
    canvas->update();
}

void QspecDesignDialog::_method_changed(int) {
    if (guard_method_) return;
    const std::string method = method_combo->currentData().toString().toStdString();
    if (!_may_reset_target() || !_guarded([&] { state_->set_method(method); })) {
        // The state kept its method: the choice shows that one again.
        const int kept = method_combo->findData(QString::fromStdString(state_->method()));
        guard_method_ = true;
        if (kept >= 0) method_combo->setCurrentIndex(kept);
        guard_method_ = false;
    }
    refresh();
}

void QspecDesignDialog::_alpha_changed(double value) {
    if (_may_reset_target()) _guarded([&] { state_->set_alpha(value); });
    if (state_->alpha() != value) {
        const QSignalBlocker block(alpha_box);
        alpha_box->setValue(state_->alpha());
    }
    refresh();
}

void QspecDesignDialog::_undo() {
    _guarded([&] { state_->undo(); });
    refresh();
}

void QspecDesignDialog::_qset() {
    _guarded([&] { state_->qset(); });
    refresh();
}

void QspecDesignDialog::_smooth() {
    _guarded([&] { state_->smooth(); });
    refresh();
}

void QspecDesignDialog::_filter() {
    if (!state_->filter_available()) {
        prompts_->inform(this, TITLE,
                         QStringLiteral("高次を落とすのは完全逆解法（Theodorsen写像）のときだけです。\n"
                                        "混合逆解法では「なめらかに」を使ってください。"));
        return;
    }
    bool ok = false;
    const int order = QInputDialog::getInt(this, QStringLiteral("高次を落とす"), QStringLiteral("残すフーリエ次数"), 40,
                                           4, 200, 1, &ok);
    if (!ok) return;
    _guarded([&] { state_->filter(order); });
    refresh();
}

void QspecDesignDialog::_apply_rebuild(const RebuildResult& result) {
    if (state_->apply_rebuild(result)) _show_mixed_method();
}

void QspecDesignDialog::_show_mixed_method() {
    // The state already did what a method change does: the combo only follows.
    guard_method_ = true;
    method_combo->setCurrentIndex(0);
    guard_method_ = false;
}

void QspecDesignDialog::_retry_map() {
    if (busy() || !_may_reset_target()) return;
    const Contour coords = state_->coords();
    const double alpha = state_->alpha();
    const std::string name = state_->name();
    const Engines engines = state_->engines();
    _start_job(
        QStringLiteral("速度分布を計算しています…"),
        [=, this](const CancelTest& cancel) -> Apply {
            auto result = compute_rebuild(coords, alpha, name, true, engines, cancel);
            return [this, result] { _apply_rebuild(result); };
        },
        [this](std::exception_ptr e) { _show_error(e); });
}

void QspecDesignDialog::_rebuild_from_coords() {
    if (busy()) return;
    const Contour coords = state_->coords();
    const double alpha = state_->alpha();
    const std::string name = state_->name();
    const bool attempt = state_->map_attempt_due(false);
    const Engines engines = state_->engines();
    _start_job(
        QStringLiteral("速度分布を計算しています…"),
        [=, this](const CancelTest& cancel) -> Apply {
            auto result = compute_rebuild(coords, alpha, name, attempt, engines, cancel);
            return [this, result] { _apply_rebuild(result); };
        },
        [this](std::exception_ptr e) {
            // Back to the contour from before the drag.
            _guarded([&] { state_->undo(); });
            _show_error(e);
        });
}

void QspecDesignDialog::_execute() {
    if (busy()) return;
    // An angle its box cannot read is told and left as typed, not run with
    // the angle the box held before the typing; one typed and not entered is
    // taken in first.
    if (tell_typed_numbers_refusal(this, *prompts_, typed_numbers_refusal({alpha_box}))) return;
    const auto input = state_->run_input();
    if (!input) {
        prompts_->inform(this, TITLE,
                         QStringLiteral("速度分布が書き換えられていません。\n上の曲線をつまんで動かしてください。"));
        return;
    }
    state_->push_undo();
    const Engines engines = state_->engines();
    const RunInput in = *input;
    _start_job(
        QStringLiteral("翼型を解いています…"),
        [=, this](const CancelTest& cancel) -> Apply {
            auto result = std::make_shared<RunResult>(compute_run(in, engines, cancel));
            return [this, result] {
                if (state_->apply_run(std::move(*result))) _show_mixed_method();
            };
        },
        [this](std::exception_ptr e) { _show_error(e); });
}

void QspecDesignDialog::_start_job(const QString& label, Work work,
                                   std::function<void(std::exception_ptr)> failed) {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel_flag = cancel_;
    failed_ = std::move(failed);
    watcher_ = new QFutureWatcher<Outcome>(this);
    connect(watcher_, &QFutureWatcher<Outcome>::finished, this, &QspecDesignDialog::_job_finished);
    _set_busy(true, label);
    watcher_->setFuture(QtConcurrent::run([work = std::move(work), cancel_flag]() {
        Outcome out;
        try {
            out.apply = work([cancel_flag] { return cancel_flag->load(); });
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    }));
}

void QspecDesignDialog::wait_for_job() {
    if (!watcher_) return;
    watcher_->waitForFinished();
    _job_finished();
}

void QspecDesignDialog::_job_finished() {
    if (!watcher_) return;
    Outcome out = watcher_->result();
    watcher_->deleteLater();
    watcher_ = nullptr;
    _set_busy(false);
    auto failed = std::move(failed_);
    if (out.error) {
        if (failed) failed(out.error);
    } else {
        try {
            if (out.apply) out.apply();
        } catch (...) {
            _show_error(std::current_exception());
        }
    }
    refresh();
}

void QspecDesignDialog::_set_busy(bool on, const QString& label) {
    busy_label->setText(label);
    busy_label->setVisible(on);
    cancel_button->setVisible(on);
    canvas->setEnabled(!on);
    const auto buttons = findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b != cancel_button) b->setEnabled(!on);
    method_combo->setEnabled(!on);
    alpha_box->setEnabled(!on);
    for (QAbstractButton* b : mode_group->buttons()) b->setEnabled(!on);
    if (on) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

void QspecDesignDialog::_save_dat() {
    if (!_keeps_unconverged(QStringLiteral("DATを保存"))) return;
    const QString path = prompts_->ask_save_path(this, QStringLiteral("DATを保存"), qs(state_->default_dat_name()),
                                                 QStringLiteral("DAT (*.dat)"));
    if (path.isEmpty()) return;
    try {
        state_->save_dat(path.toStdString());
    } catch (...) {
        _show_error(std::current_exception(), path);
        return;
    }
    saved_ = state_->coords();
    prompts_->inform(this, TITLE, QStringLiteral("保存しました。\n") + LanguageManager::user_part(path));
}

void QspecDesignDialog::_save_db() {
    if (state_->db_path().empty()) {
        prompts_->inform(this, TITLE, QStringLiteral("データベースがありません。"));
        return;
    }
    if (!_keeps_unconverged(QStringLiteral("データベースに登録"))) return;
    const auto entered = prompts_->ask_text(this, QStringLiteral("データベースに登録"), QStringLiteral("翼型名"),
                                            qs(state_->output_name()));
    if (!entered || entered->trimmed().isEmpty()) return;
    try {
        state_->save_db(entered->toStdString());
    } catch (...) {
        _show_error(std::current_exception());
        return;
    }
    saved_ = state_->coords();
    prompts_->inform(this, TITLE, QStringLiteral("データベースに登録しました。\n") + entered->trimmed());
}

void QspecDesignDialog::refresh() {
    try {
        info->setPlainText(qs(state_->report_text()));
    } catch (...) {
        info->setPlainText(error_line(std::current_exception()));
    }
    retry_button->setVisible(state_->retry_visible());
    if (!busy()) exec_button->setEnabled(state_->exec_enabled());
    canvas->update();
}

// ------------------------------------------------------------------ opener

bool open_qspec_design(QWidget* parent, const QString& name, const Eigen::MatrixX2d& points,
                       const QString& db_path, Prompts& prompts, const Engines& engines) {
    if (points.rows() < 8) {
        prompts.inform(parent, TITLE, QStringLiteral("翼型を選択してください。"));
        return false;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const std::string key = name.toStdString();
    QFutureWatcher<std::shared_ptr<Opening>> watcher;
    std::exception_ptr error;
    QProgressDialog progress(QStringLiteral("速度分布を計算しています…"), QStringLiteral("中止"), 0, 0, parent);
    progress.setWindowTitle(TITLE);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    escape_cancels(progress);
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [cancel] { cancel->store(true); });
    watcher.setFuture(QtConcurrent::run([points, key, engines, cancel, &error]() -> std::shared_ptr<Opening> {
        try {
            return std::make_shared<Opening>(
                prepare_opening(points, key, engines, [cancel] { return cancel->load(); }));
        } catch (...) {
            error = std::current_exception();
            return nullptr;
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    progress.reset();
    const auto opening = watcher.result();
    if (!opening) {
        const QString text = error_line(error);
        if (!text.isEmpty()) prompts.warn(parent, TITLE, text);
        return false;
    }
    QspecDesignDialog dialog(name, std::move(*opening), db_path, parent, &prompts, engines);
    prompts.run_dialog(dialog);
    return true;
}

}  // namespace halvane::qspec_design_view
