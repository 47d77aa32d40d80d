#include "airfoil/ui/inverse_design_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/atomic_file.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/dark_plot_palette.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/progress_job.h"

namespace halvane::inverse_design_view {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

using dark_plot::BACKGROUND, dark_plot::FRAME, dark_plot::TEXT;
const QColor PLOT_RANGE{150, 162, 186};
const QColor CONTOUR{92, 210, 255};
const QColor ALPHA_STAR{255, 178, 72};

const QString DEFAULT_TOP = QStringLiteral("逆設計翼型形状");
const QString DEFAULT_BOTTOM = QStringLiteral("設計迎角 α* 分布");
const QString REGISTER_TITLE = QStringLiteral("DB登録");

// What a Sato design on a target speed asked for with the target box left
// empty (the page's start) is told besides the reader's own refusal: where
// the target goes and the button that fills one in.
const char* const SATO_EMPTY_TARGET =
    "目標分布の欄が空です。設計迎角における翼面流速 q_α(θ) を「θ[deg]  値」の形で1行に1組ずつ8組以上書くか、"
    "「Joukowski翼から目標分布を生成」で作ってから計算してください。";

// The names a change of method may overwrite.
bool automatic_name(const QString& text) {
    static const QStringList names = {QStringLiteral("Eppler逆設計翼型-1"), QStringLiteral("佐藤JP逆設計翼型-1"),
                                      QStringLiteral("佐藤ENG逆設計翼型-1"), QStringLiteral("Lighthill逆設計翼型-1")};
    const QString t = text.trimmed();
    return t.isEmpty() || names.contains(t);
}

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(const std::vector<double>& v) {
        for (const double d : v)
            if (std::isfinite(d)) {
                low = std::min(low, d);
                high = std::max(high, d);
            }
    }
    bool valid() const { return low <= high; }
};

// Every s-th polar entry, s = max(n / 5, 1), at most five.
template <class Entries>
QString polar_sample(const Entries& polar) {
    const std::size_t step = std::max<std::size_t>(polar.size() / 5, 1);
    QStringList parts;
    for (std::size_t i = 0; i < polar.size() && parts.size() < 5; i += step)
        parts << qs("α=" + format_fixed(polar[i].alpha, 0) + "°:C_L=" + format_fixed(polar[i].CL, 3));
    return parts.join(QStringLiteral("  "));
}

QString joined_notes(const std::vector<std::string>& notes) {
    QStringList out;
    for (const auto& n : notes) out << qs(n);
    return out.join(QStringLiteral(" / "));
}

std::vector<double> column(const Eigen::MatrixX2d& m, int c) {
    std::vector<double> out(static_cast<std::size_t>(m.rows()));
    for (Eigen::Index i = 0; i < m.rows(); ++i) out[static_cast<std::size_t>(i)] = m(i, c);
    return out;
}

}  // namespace

const std::map<QString, QString>& METHOD_HEADERS() {
    static const std::map<QString, QString> headers = {
        {QString::fromLatin1(METHOD_EPPLER),
         QStringLiteral("Eppler PROFIL 1.1のTRAPRO等角写像法で、設計迎角α*分布から翼型を逆設計します。")},
        {QString::fromLatin1(METHOD_SATO_JP),
         QStringLiteral("佐藤コード（JP版）: 手書き草稿「望ましい圧力分布を有する二次元翼断面形の設計法」の厳密二次元ポテンシャル理論。"
                        "単位円 |ζ|=1 から写像 dz/dζ=(1-1/ζ)^(1-τ/π)F(ζ) で翼型を作ります（後縁 z=1）。")},
        {QString::fromLatin1(METHOD_SATO_ENG),
         QStringLiteral("佐藤コード（ENG版）: Trans. Japan Soc. Aero. Space Sci. Vol.9 No.14 (1966) 掲載の英語版。"
                        "理論はJP版と同一で、後縁を z=0 に置いた座標系と式番号が異なります。")},
        {QString::fromLatin1(METHOD_LIGHTHILL),
         QStringLiteral("Lighthillコード: “A New Method of Two-dimensional Aerodynamic Design,” A.R.C. R&M No.2112 (1945)"
                        "。log(q0)(θ) をFourier級数(n≧2)で与え、式(7)の閉曲条件→式(10)の共役函数(周期Hilbert変換)→式(8)の座標再構成、"
                        "の順で翼型を作ります。C_Lは式(9)、C_M0は式(48)。")},
    };
    return headers;
}

// ------------------------------------------------------------------ plot

InverseDesignPlot::InverseDesignPlot(QWidget* parent) : QWidget(parent) {
    install_plot_export(this, QStringLiteral("inverse_design"));
    setMinimumHeight(280);
}

void InverseDesignPlot::set_curves(const Eigen::MatrixX2d& coordinates, const std::vector<Curve>& curves,
                                   const QString& bottom_title, const QString& top_title,
                                   const std::array<QString, 2>& axis_titles) {
    coordinates_ = coordinates;
    axis_titles_ = axis_titles;
    curves_.clear();
    for (const Curve& c : curves)
        if (c.x.size() >= 2) curves_.push_back(c);
    bottom_title_ = bottom_title;
    top_title_ = top_title;
    update();
}

void InverseDesignPlot::set_result(const Eigen::MatrixX2d& coordinates, const std::vector<double>& nu,
                                   const std::vector<double>& alpha_star) {
    set_curves(coordinates, {Curve{nu, alpha_star, ALPHA_STAR, QStringLiteral("α*")}}, DEFAULT_BOTTOM,
               QStringLiteral("逆設計翼型形状"), {QStringLiteral("円周角 ν [°]"), QStringLiteral("設計迎角 α* [°]")});
}

QPolygonF InverseDesignPlot::_map_points(const std::vector<double>& x, const std::vector<double>& y,
                                         const QRectF& area, bool equal_scale,
                                         const std::optional<std::array<double, 4>>& bounds) {
    Range rx, ry;
    if (bounds) {
        rx = {(*bounds)[0], (*bounds)[1]};
        ry = {(*bounds)[2], (*bounds)[3]};
    } else {
        rx.add(x);
        ry.add(y);
    }
    QPolygonF out;
    if (!rx.valid() || !ry.valid()) return out;
    const double dx = std::max(rx.high - rx.low, 1e-9);
    const double dy = std::max(ry.high - ry.low, 1e-9);
    const std::size_t n = std::min(x.size(), y.size());
    if (equal_scale) {
        const double s = std::min(area.width() / dx, area.height() / std::max(dy, 0.2));
        const double cx = 0.5 * (rx.low + rx.high), cy = 0.5 * (ry.low + ry.high);
        const QPointF c = area.center();
        for (std::size_t i = 0; i < n; ++i) out << QPointF(c.x() + (x[i] - cx) * s, c.y() - (y[i] - cy) * s);
    } else {
        const double bottom = area.top() + area.height();
        for (std::size_t i = 0; i < n; ++i)
            out << QPointF(area.left() + (x[i] - rx.low) / dx * area.width(),
                           bottom - (y[i] - ry.low) / dy * area.height());
    }
    return out;
}

namespace {

// The titles' place: 14 px in from the left, as much kept on the right.
constexpr double TITLE_X = 14.0;

}  // namespace

QSize InverseDesignPlot::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int width = 240;
    for (const QString& title : {DEFAULT_TOP, DEFAULT_BOTTOM}) {
        // A few pixels over the rounded advance, which the ellipsis's
        // measure of the same line may pass.
        width = std::max(width, metrics.horizontalAdvance(halvane::tr(title)) + static_cast<int>(2 * TITLE_X) + 4);
    }
    return {width, 280};
}

void InverseDesignPlot::changeEvent(QEvent* event) {
    // A language or font change changes the titles' room.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void InverseDesignPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    p.fillRect(rect(), BACKGROUND);
    const QRectF U(54.0, 34.0, W - 78.0, 0.48 * H - 48.0);
    const QRectF L(54.0, 0.53 * H, W - 78.0, 0.43 * H - 26.0);
    p.setPen(QPen(FRAME, 1));
    p.drawRect(U);
    p.drawRect(L);
    p.setPen(TEXT);
    // Titles and legends in the language on screen (titles with numbers or
    // names are composed in it when set).
    const QFontMetrics title_metrics = p.fontMetrics();
    const int title_room = std::max(0, static_cast<int>(W - 2 * TITLE_X));
    p.drawText(QPointF(TITLE_X, 23), title_metrics.elidedText(halvane::tr(top_title_), Qt::ElideRight, title_room));
    p.drawText(QPointF(TITLE_X, static_cast<int>(0.53 * H) - 8),
               title_metrics.elidedText(halvane::tr(bottom_title_), Qt::ElideRight, title_room));

    // A polyline broken at points that cannot be drawn.
    const auto polyline = [&](const QPolygonF& points) {
        QPolygonF run;
        for (const QPointF& q : points) {
            if (std::isfinite(q.x()) && std::isfinite(q.y())) {
                run << q;
            } else {
                if (run.size() > 1) p.drawPolyline(run);
                run.clear();
            }
        }
        if (run.size() > 1) p.drawPolyline(run);
    };
    if (coordinates_.rows() >= 4) {
        p.setPen(QPen(CONTOUR, 2.2));
        polyline(_map_points(column(coordinates_, 0), column(coordinates_, 1), U, true));
    }
    if (curves_.empty()) return;
    Range rx, ry;
    for (const Curve& c : curves_) {
        rx.add(c.x);
        ry.add(c.y);
    }
    if (!rx.valid() || !ry.valid()) return;
    const std::array<double, 4> bounds{rx.low, rx.high, ry.low, ry.high};
    AxesLook look;
    look.text = PLOT_RANGE;
    look.tick = FRAME;
    draw_axes(p, plot_axes(L, p.font(), rx.low, rx.high, ry.low, ry.high), halvane::tr(axis_titles_[0]),
              halvane::tr(axis_titles_[1]), look);
    int legend_x = static_cast<int>(L.right()) - 8;
    const QFontMetricsF metrics = p.fontMetrics();
    for (const Curve& c : curves_) {
        p.setPen(QPen(c.colour, 2.0));
        polyline(_map_points(c.x, c.y, L, false, bounds));
        if (!c.legend.isEmpty()) {
            const QString legend = halvane::tr(c.legend);
            legend_x -= static_cast<int>(metrics.horizontalAdvance(legend) + 10);
            p.drawText(QPointF(legend_x, static_cast<int>(L.top()) + 14), legend);
        }
    }
}

// ------------------------------------------------------------------ page

namespace {

// The room a group box's title takes beyond its text under the catalogue's
// style sheet: 10 px from the box's edge, 5 px of padding each side, the
// border and a little slack.
constexpr int TITLE_ROOM = 26;

// Keeps the recovery boxes' titles whole, and lays the boxes side by side
// while each box's own least width (its fields) holds its title, one above
// the other where a title is the wider (the English titles): side by side,
// those would hold the catalogue page wider than a 1280-pixel screen leaves
// it. Followed whenever the page's layout changes (a translated title, the
// style sheet's bold font); the direction depends on the boxes alone, so the
// change it makes does not turn it back.
class RecoveryRow : public QObject {
public:
    RecoveryRow(QWidget* page, QBoxLayout* row, std::vector<QGroupBox*> boxes)
        : QObject(page), row_(row), boxes_(std::move(boxes)) {
        page->installEventFilter(this);
        for (QGroupBox* box : boxes_) box->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fit() {
        bool titles_wider = false;
        for (QGroupBox* box : boxes_) {
            const int title = box->fontMetrics().horizontalAdvance(box->title()) + TITLE_ROOM;
            const int own = box->minimumSizeHint().width();
            titles_wider = titles_wider || title > own;
            // No least width set where the box's own is the wider: the
            // layout follows it as the fields change.
            const int least = title > own ? title : 0;
            if (box->minimumWidth() != least) box->setMinimumWidth(least);
        }
        const QBoxLayout::Direction wanted = titles_wider ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (row_->direction() != wanted) row_->setDirection(wanted);
    }

    QBoxLayout* row_;
    std::vector<QGroupBox*> boxes_;
};

}  // namespace

InverseDesignWidget::InverseDesignWidget(const std::filesystem::path& db, QWidget* parent, Prompts* prompts)
    : InverseDesignPage(parent), db_path(db), prompts_(prompts ? prompts : &Prompts::standard()) {
    auto* layout = new QVBoxLayout(this);

    // The method on a row of its own and the names under it: on one row
    // the English captions hold the catalogue page wider than a 1280-pixel
    // screen leaves it beside the search and side panes.
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("逆設計手法")));
    method_combo_ = new QComboBox;
    method_combo_->addItem(QStringLiteral("Eppler PROFIL (TRAPRO)"), QString::fromLatin1(METHOD_EPPLER));
    method_combo_->addItem(QStringLiteral("佐藤コード（JP版）"), QString::fromLatin1(METHOD_SATO_JP));
    method_combo_->addItem(QStringLiteral("佐藤コード（ENG版）"), QString::fromLatin1(METHOD_SATO_ENG));
    method_combo_->addItem(QStringLiteral("Lighthillコード (R&M 2112)"), QString::fromLatin1(METHOD_LIGHTHILL));
    keep_choices_whole(method_combo_);
    connect(method_combo_, &QComboBox::currentIndexChanged, this, &InverseDesignWidget::_method_changed);
    top->addWidget(method_combo_);
    top->addStretch(1);
    layout->addLayout(top);
    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("翼型名")));
    name = new QLineEdit(QStringLiteral("Eppler逆設計翼型-1"));
    names->addWidget(name, 1);
    names->addSpacing(16);
    names->addWidget(new QLabel(QStringLiteral("DBファイル名")));
    filename = new QLineEdit(QStringLiteral("eppler_inverse_1.dat"));
    names->addWidget(filename, 1);
    layout->addLayout(names);

    header = new QLabel(METHOD_HEADERS().at(method));
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* splitter = new QSplitter(Qt::Horizontal);
    pages = new QStackedWidget;
    pages->addWidget(_settings_panel());
    pages->addWidget(_sato_panel());
    pages->addWidget(_lighthill_panel());
    pages->setMaximumWidth(540);
    splitter->addWidget(pages);
    // Narrow enough that the page, beside the catalogue's search and side
    // panes, fits a small laptop's screen in either language (the plot's own
    // least width: 240 px, or its first titles in the language on screen).
    plot = new InverseDesignPlot;
    splitter->addWidget(plot);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({430, 720});
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    calculate_button = new QPushButton(QStringLiteral("逆設計を計算"));
    calculate_button->setObjectName(QStringLiteral("primaryButton"));
    connect(calculate_button, &QPushButton::clicked, this, &InverseDesignWidget::calculate);
    save_dat = new QPushButton(QStringLiteral("設計翼型をDAT保存…"));
    save_dat->setEnabled(false);
    connect(save_dat, &QPushButton::clicked, this, &InverseDesignWidget::export_dat);
    save_db = new QPushButton(QStringLiteral("設計翼型をDBへ登録"));
    save_db->setEnabled(false);
    connect(save_db, &QPushButton::clicked, this, &InverseDesignWidget::register_database);
    // The calculation above the two ways of keeping its result, for the
    // same room as the rows above.
    buttons->addWidget(calculate_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* keeping = new QHBoxLayout;
    keeping->addWidget(save_dat);
    keeping->addWidget(save_db);
    keeping->addStretch(1);
    layout->addLayout(keeping);

    summary = new QLabel(QStringLiteral("設計条件を設定して「逆設計を計算」を押してください。"));
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(130);
    scroll->setWidget(summary);
    layout->addWidget(scroll);
}

InverseDesignWidget::~InverseDesignWidget() {
    if (watcher_) watcher_->waitForFinished();
}

QWidget* InverseDesignWidget::_settings_panel() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    segments = new QTableWidget(5, 2);
    segments->setHorizontalHeaderLabels({QStringLiteral("区間端 ν"), QStringLiteral("設計迎角 α* [deg]")});
    segments->horizontalHeader()->setStretchLastSection(true);
    // A column narrower than the English titles scrolls instead of cutting them.
    keep_header_titles_whole(segments->horizontalHeader());
    take_grid_keys(segments);
    const int rows[5][2] = {{9, 4}, {18, 6}, {0, 9}, {44, -1}, {60, -4}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c) segments->setItem(r, c, new QTableWidgetItem(QString::number(rows[r][c])));
    v->addWidget(segments);
    upper_controls = _recovery_group(QStringLiteral("上面後縁回復"), {15.0, 10.0, 0.55, 1.0});
    lower_controls = _recovery_group(QStringLiteral("下面後縁回復"), {18.0, 12.0, 0.45, 1.0});
    auto* row = new QHBoxLayout;
    row->addWidget(upper_controls.first);
    row->addWidget(lower_controls.first);
    v->addLayout(row);
    v->addStretch(1);
    new RecoveryRow(page, row, {upper_controls.first, lower_controls.first});
    return page;
}

std::pair<QGroupBox*, std::vector<QDoubleSpinBox*>> InverseDesignWidget::_recovery_group(
    const QString& title, const std::vector<double>& defaults) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    std::vector<QDoubleSpinBox*> boxes;
    const QString labels[] = {QStringLiteral("λ*"), QStringLiteral("λ"), QStringLiteral("K"), QStringLiteral("μ")};
    for (std::size_t i = 0; i < std::min<std::size_t>(4, defaults.size()); ++i) {
        auto* box = new_number_box();
        box->setRange(-100.0, 100.0);
        box->setDecimals(3);
        box->setValue(defaults[i]);
        form->addRow(labels[i], box);
        boxes.push_back(box);
    }
    return {group, boxes};
}

namespace {

// Segment ends that rise from above 0 without a step back or a repeat: the
// circle walk of the design skips a segment whose end does not lie beyond the
// one before, and the contour then neither closes nor carries the speeds
// asked for.
bool ends_increase(const std::vector<double>& ends) {
    double previous = 0.0;
    for (const double nu : ends) {
        if (!(nu > previous)) return false;
        previous = nu;
    }
    return true;
}

// Why a designed contour is no airfoil, or nothing: a point that is no
// number, a loop that crosses itself, or a thickness of the chord or more.
// The contour's last point is the trailing edge again; it closes the loop.
const char* contour_fault(const eppler::DesignSummary& design) {
    const Eigen::Index n = std::min(design.x.size(), design.y.size());
    if (n < 4) return "設計された輪郭の点が足りません";
    Eigen::MatrixX2d loop(n - 1, 2);
    loop.col(0) = design.x.head(n - 1);
    loop.col(1) = design.y.head(n - 1);
    if (!loop.allFinite() || !std::isfinite(design.x[n - 1]) || !std::isfinite(design.y[n - 1])) {
        return "設計された輪郭に数でない値があります";
    }
    if (theory_adapter::crosses_itself(loop, true)) {
        return "設計された輪郭が自己交差します (後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    }
    // From the trailing edge over the upper surface to the leading edge and
    // back, an airfoil runs counter-clockwise. A loop that runs the other way
    // without crossing is the section turned inside out (the upper surface
    // below the lower one), which large closure corrections of the contour
    // produce; its thickness reads as nothing or as a small positive figure.
    if (!(theory_adapter::signed_area(loop) > 0.0)) {
        return "設計された輪郭が裏返っています (上面が下面の下を通ります。後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    }
    if (!(design.thickness_percent < 100.0)) {
        return "設計された翼型の翼厚が翼弦長以上です (後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    }
    return nullptr;
}

double cell_number(const QString& text) {
    const auto v = parse_double(text.trimmed().toStdString());
    if (!v) throw InvalidValue("数値として読めません: '" + text.toStdString() + "'");
    return *v;
}

}  // namespace

std::vector<std::pair<double, double>> InverseDesignWidget::_nu_alpha() const {
    std::vector<std::pair<double, double>> out;
    for (int r = 0; r < segments->rowCount(); ++r) {
        const QTableWidgetItem* nu = segments->item(r, 0);
        const QTableWidgetItem* alpha = segments->item(r, 1);
        if (!nu || !alpha) continue;
        out.emplace_back(cell_number(nu->text()), cell_number(alpha->text()));
    }
    if (out.size() < 3) throw InvalidValue("設計区間を3個以上指定してください");
    for (const auto& [nu, alpha] : out) {
        if (!std::isfinite(nu) || !std::isfinite(alpha)) {
            throw InvalidValue("区間端 ν と設計迎角 α* は有限の数で指定してください");
        }
        // The design angles repeat every 180 degrees: one beyond +-90 would
        // silently stand for another.
        if (std::fabs(alpha) >= 90.0) throw InvalidValue("設計迎角 α* は -90° より大きく 90° より小さくしてください");
    }
    // The rows as the engine reads its segment list: the first end that
    // rounds to 0 marks the boundary between the surfaces and a second one
    // ends the list. A list without a boundary is left to the engine, which
    // names it; the other ends must increase.
    const auto at_boundary = [](double nu) { return eppler::rund(nu, 1000.0) == 0.0; };
    std::vector<double> ends;
    bool boundary = false;
    for (const auto& row : out) {
        if (!at_boundary(row.first)) ends.push_back(row.first);
        else if (boundary) break;
        else boundary = true;
    }
    if (boundary && !ends_increase(ends)) {
        throw InvalidValue("区間端 ν は上面/下面の境界 (ν=0) を除いて増加順に指定してください");
    }
    return out;
}

std::vector<double> InverseDesignWidget::_recovery(const std::vector<QDoubleSpinBox*>& controls) {
    return {controls[0]->value(), controls[1]->value(), 0.0, controls[2]->value(), controls[3]->value()};
}

namespace {

// A spin box set up in the order range, decimals, step, value, suffix (a
// value set before the range would be clamped to the default range).
// Lines "θ value": θ right-aligned in six characters with one decimal.
QString angle_lines(const std::vector<std::pair<double, double>>& rows, int decimals) {
    QStringList lines;
    for (const auto& [theta, value] : rows)
        lines << qs(cformat("%6.1f %.*f", theta, decimals, value));
    return lines.join(QLatin1Char('\n'));
}

constexpr qint64 SATO_FILE_LIMIT = 1 << 20;

// The fill for one engine: g of the Joukowski reference solved on the
// design aerofoil's grid, then g itself or the speed (or C_p) at alpha.
template <class Aerofoil, class Joukowski>
std::vector<std::pair<double, double>> joukowski_fill(int N, double c, double beta, bool velocity,
                                                      double alpha_upper, std::optional<double> alpha_lower, bool cp) {
    Aerofoil aerofoil(N);
    const Joukowski reference(c, beta);
    const satou::Array& theta = aerofoil.theta_full();
    aerofoil.solve(reference.g_theta(theta));
    satou::Array values = aerofoil.solution().g;
    if (velocity) {
        satou::Array alpha = satou::Array::Constant(theta.size(), alpha_upper);
        if (alpha_lower)
            for (Eigen::Index j = 0; j < theta.size(); ++j)
                if (theta[j] < 0.0) alpha[j] = *alpha_lower;
        values = aerofoil.q_alpha(alpha);
        if (cp) values = satou::pressure_coefficient(values);
    }
    std::vector<std::pair<double, double>> rows;
    for (Eigen::Index j = 0; j < theta.size(); ++j) {
        double deg = std::fmod(theta[j] * 180.0 / std::numbers::pi, 360.0);
        if (deg < 0.0) deg += 360.0;
        rows.emplace_back(deg, values[j]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

const std::vector<std::pair<QString, QString>>& SATO_SOURCES() {
    static const std::vector<std::pair<QString, QString>> sources = {
        {QStringLiteral("velocity"), QStringLiteral("目標流速分布 q_α(θ) から（逆設計の反復）")},
        {QStringLiteral("table"), QStringLiteral("g(θ) の表から（論文 表1 の形式）")},
        {QStringLiteral("joukowski"), QStringLiteral("Joukowski翼の g(θ) から")},
    };
    return sources;
}

QWidget* InverseDesignWidget::_sato_panel() {
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    auto* top = new QFormLayout;
    sato_source = new QComboBox;
    for (const auto& [key, caption] : SATO_SOURCES()) sato_source->addItem(caption, key);
    connect(sato_source, &QComboBox::currentIndexChanged, this, &InverseDesignWidget::_sato_source_changed);
    top->addRow(QStringLiteral("目標の与え方"), sato_source);
    sato_grid = int_spin(60, sato_design::SATO_GRID_MIN, sato_design::SATO_GRID_MAX);
    top->addRow(QStringLiteral("分割数 N (Δθ=180/N°)"), sato_grid);
    v->addLayout(top);

    sato_joukowski = new QGroupBox(QStringLiteral("参考 Joukowski 翼（式7-3）"));
    auto* jf = new QFormLayout(sato_joukowski);
    sato_c = double_spin(0.95, 0.05, 0.999, 4, {}, 0.01);
    jf->addRow(QStringLiteral("中心円の半径比 c"), sato_c);
    sato_beta = double_spin(3.0, -20.0, 20.0, 3, QStringLiteral(" °"), 1.0);
    jf->addRow(QStringLiteral("そり角 β"), sato_beta);
    v->addWidget(sato_joukowski);

    sato_table_group = new QGroupBox(QStringLiteral("目標分布（1行に「θ[deg]  値」）"));
    auto* tv = new QVBoxLayout(sato_table_group);
    sato_table_hint = new QLabel;
    sato_table_hint->setWordWrap(true);
    tv->addWidget(sato_table_hint);
    sato_text = new QPlainTextEdit;
    sato_text->setMinimumHeight(120);
    tv->addWidget(sato_text);
    auto* load_row = new QHBoxLayout;
    auto* table1 = new QPushButton(QStringLiteral("論文 表1 の g(θ) を読み込む"));
    auto* file = new QPushButton(QStringLiteral("ファイルから読み込む…"));
    load_row->addWidget(table1);
    load_row->addWidget(file);
    tv->addLayout(load_row);
    auto* fill = new QPushButton(QStringLiteral("Joukowski翼から目標分布を生成"));
    tv->addWidget(fill);
    connect(table1, &QPushButton::clicked, this, &InverseDesignWidget::_load_table1);
    connect(file, &QPushButton::clicked, this, &InverseDesignWidget::_load_sato_file);
    connect(fill, &QPushButton::clicked, this, &InverseDesignWidget::_fill_from_joukowski);
    v->addWidget(sato_table_group);

    sato_iteration = new QGroupBox(QStringLiteral("逆設計の反復（§5 手順3〜6 / 式7-4）"));
    auto* it = new QFormLayout(sato_iteration);
    sato_alpha = double_spin(6.0, -30.0, 30.0, 3, QStringLiteral(" °"), 1.0);
    it->addRow(QStringLiteral("設計迎角 α（無揚力軸基準）"), sato_alpha);
    sato_split_alpha = new QCheckBox(QStringLiteral("上下面で別の α を使う（手順1）"));
    sato_split_alpha->setToolTip(
        QStringLiteral("手順1「α は位置ごとに異なっていてもよいが、この場合 q_α の跳び量は (2-17) をみたされねばいけない」。"
                       "跳び量が条件から外れていると、滑らかな g(θ) では目標に完全には一致しません。"));
    it->addRow(QString(), sato_split_alpha);
    sato_alpha_lower = double_spin(4.5, -30.0, 30.0, 3, QStringLiteral(" °"), 1.0);
    sato_alpha_lower->setEnabled(false);
    it->addRow(QStringLiteral("下面の α（θ<0 側）"), sato_alpha_lower);
    connect(sato_split_alpha, &QCheckBox::toggled, sato_alpha_lower, &QWidget::setEnabled);
    sato_input_cp = new QCheckBox(QStringLiteral("入力は圧力分布 C_p（q=√(1-C_p) に変換）"));
    it->addRow(QString(), sato_input_cp);
    sato_tau = double_spin(0.15, 0.0, 0.9, 4, {}, 0.01);
    it->addRow(QStringLiteral("τ/π の初期値"), sato_tau);
    sato_iter = int_spin(300, 1, 5000);
    it->addRow(QStringLiteral("反復回数の上限"), sato_iter);
    sato_tol = double_spin(1e-6, 1e-8, 0.1, 8, {}, 1e-6);
    it->addRow(QStringLiteral("収束判定（相対残差）"), sato_tol);
    sato_relax = double_spin(1.5, 0.1, 2.0, 2, {}, 1.0);
    it->addRow(QStringLiteral("緩和指数"), sato_relax);
    v->addWidget(sato_iteration);

    auto* polar = new QGroupBox(QStringLiteral("C_L–α 表（迎角は弦長線基準）"));
    auto* pf = new QFormLayout(polar);
    sato_alpha_start = double_spin(-4.0, -30.0, 30.0, 2, {}, 1.0);
    pf->addRow(QStringLiteral("開始 α [deg]"), sato_alpha_start);
    sato_alpha_end = double_spin(12.0, -30.0, 40.0, 2, {}, 1.0);
    pf->addRow(QStringLiteral("終了 α [deg]"), sato_alpha_end);
    sato_alpha_step = double_spin(1.0, 0.1, 10.0, 2, {}, 1.0);
    pf->addRow(QStringLiteral("刻み [deg]"), sato_alpha_step);
    v->addWidget(polar);

    sato_note = new QLabel(_sato_engine_note(QStringLiteral("jp")));
    sato_note->setWordWrap(true);
    v->addWidget(sato_note);
    v->addStretch(1);
    _sato_source_changed();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    return scroll;
}

void InverseDesignWidget::_sato_source_changed() {
    const QString key = sato_source->currentData().toString();
    sato_table_group->setVisible(key != QLatin1String("joukowski"));
    sato_iteration->setVisible(key == QLatin1String("velocity"));
    const sato_design::Equations& eq = sato_design::equations(method == QLatin1String(METHOD_SATO_ENG) ? "eng" : "jp");
    if (key == QLatin1String("table")) {
        sato_table_hint->setText(
            QStringLiteral("写像関数の絶対値 g(θ)=|F(ζ)| を θ=0°〜360° で与えます。空欄のままなら論文 表1 の値（120点, Δθ=3°）を使います。"
                           "g から A・B・τ/π が式") +
            QString::fromUtf8(eq.closure) + QStringLiteral("で決まります。"));
    } else if (key == QLatin1String("velocity")) {
        sato_table_hint->setText(
            QStringLiteral("設計迎角における翼面流速 q_α(θ)（式") + QString::fromUtf8(eq.q) +
            QStringLiteral("、一様流 U=1 で無次元化）を θ=0°〜360° で与えます。θ=0° が後縁、θ=180° が前縁側です。"
                           "澱点と後縁では q が必ず 0 になるため、その近傍の指定値は使われません"
                           "（澱点は §5 手順3、後縁は §7「後縁附近について」）。"));
    }
}

void InverseDesignWidget::_load_table1() {
    std::vector<std::pair<double, double>> rows;
    for (std::size_t i = 0; i < sato_design::TABLE1_G.size(); ++i)
        rows.emplace_back(3.0 * static_cast<double>(i), sato_design::TABLE1_G[i]);
    sato_source->setCurrentIndex(1);
    sato_text->setPlainText(angle_lines(rows, 4));
}

void InverseDesignWidget::_load_sato_file() {
    const QString title = QStringLiteral("目標分布を読み込む");
    const QString path =
        prompts_->ask_open_path(this, title, QString(), QStringLiteral("テキスト (*.txt *.csv *.dat);;すべて (*)"));
    if (path.isEmpty()) return;
    // A pipe or a device so named would block the open or never end (its
    // size, 0, says nothing of what it holds): only a plain file is read.
    if (!QFileInfo(path).isFile()) {
        prompts_->warn(this, title, QStringLiteral("ファイルを読めません: ") + LanguageManager::user_part(path));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts_->warn(this, title, QStringLiteral("ファイルを読めません: ") + LanguageManager::user_part(path));
        return;
    }
    // Read to one byte past the limit only, in case the file grew since it
    // was measured.
    const QByteArray bytes = file.size() > SATO_FILE_LIMIT ? QByteArray() : file.read(SATO_FILE_LIMIT + 1);
    if (file.size() > SATO_FILE_LIMIT || bytes.size() > SATO_FILE_LIMIT) {
        prompts_->warn(this, title, QStringLiteral("ファイルが大きすぎます（1 MB まで）: ") + LanguageManager::user_part(path));
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        prompts_->warn(this, title, QStringLiteral("ファイルを読めません: ") + LanguageManager::user_part(path));
        return;
    }
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark would make the first angle no number.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    sato_text->setPlainText(text);
}

void InverseDesignWidget::_fill_from_joukowski() {
    // A number a box it reads cannot read is told, not filled in from the
    // value the box held before the typing (the lower α only when used).
    if (tell_typed_numbers_refusal(this, *prompts_,
                                   typed_numbers_refusal({sato_grid, sato_c, sato_beta, sato_alpha, sato_alpha_lower})))
        return;
    const bool jp = method == QLatin1String(METHOD_SATO_JP);
    const bool velocity = sato_source->currentData().toString() == QLatin1String("velocity");
    const double deg = std::numbers::pi / 180.0;
    const std::optional<double> lower =
        sato_split_alpha->isChecked() ? std::optional<double>(sato_alpha_lower->value() * deg) : std::nullopt;
    try {
        const auto rows =
            jp ? joukowski_fill<satou_jp::SatouAerofoilJP, satou_jp::JoukowskiAerofoilJP>(
                     sato_grid->value(), sato_c->value(), sato_beta->value() * deg, velocity,
                     sato_alpha->value() * deg, lower, sato_input_cp->isChecked())
               : joukowski_fill<satou_eng::SatouAerofoil, satou_eng::JoukowskiAerofoil>(
                     sato_grid->value(), sato_c->value(), sato_beta->value() * deg, velocity,
                     sato_alpha->value() * deg, lower, sato_input_cp->isChecked());
        sato_text->setPlainText(angle_lines(rows, 6));
    } catch (const std::exception& e) {
        prompts_->warn(this, QStringLiteral("佐藤コード"), qs(error_text(e)));
    }
}

QWidget* InverseDesignWidget::_lighthill_panel() {
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    auto* note = new QLabel(QStringLiteral(
        "log(q0)(θ) を n≧2 のFourier項 aₙcos(nθ)+bₙsin(nθ) の和として与えます。n=0,1成分は式(7)の閉曲条件でゼロでなければならないため、"
        "この表には含めません（誤って含めた場合は下の「閉曲条件を強制」でゼロに落とせます）。"));
    note->setWordWrap(true);
    v->addWidget(note);
    lighthill_harmonics = new QTableWidget(3, 3);
    lighthill_harmonics->setHorizontalHeaderLabels({QStringLiteral("n (≧2)"), QStringLiteral("aₙ"), QStringLiteral("bₙ")});
    lighthill_harmonics->horizontalHeader()->setStretchLastSection(true);
    // A thickness term of negative sign: the positive one describes no aerofoil.
    const char* rows[3][3] = {{"2", "-0.1", "0.0"}, {"3", "0.0", "-0.025"}, {"4", "0.015", "0.0"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) lighthill_harmonics->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(rows[r][c])));
    take_grid_keys(lighthill_harmonics);
    v->addWidget(lighthill_harmonics);
    auto* row_buttons = new QHBoxLayout;
    auto* add_row = new QPushButton(QStringLiteral("項を追加"));
    auto* remove_row = new QPushButton(QStringLiteral("末尾の項を削除"));
    row_buttons->addWidget(add_row);
    row_buttons->addWidget(remove_row);
    v->addLayout(row_buttons);
    connect(add_row, &QPushButton::clicked, this,
            [this] { lighthill_harmonics->setRowCount(lighthill_harmonics->rowCount() + 1); });
    connect(remove_row, &QPushButton::clicked, this,
            [this] { lighthill_harmonics->setRowCount(std::max(1, lighthill_harmonics->rowCount() - 1)); });
    auto* form = new QFormLayout;
    lighthill_grid = int_spin(720, 64, 8192);
    form->addRow(QStringLiteral("分割数 N（θ方向）"), lighthill_grid);
    lighthill_enforce = new QCheckBox(QStringLiteral("閉曲条件（式7）を数値的に強制する"));
    lighthill_enforce->setToolTip(QStringLiteral(
        "log(q0)からn=0,1成分を差し引いて式(7)を満たすようにします。誤ってn=0,1の項を表に入れてしまった場合の保険です。"));
    form->addRow(QString(), lighthill_enforce);
    lighthill_alpha = double_spin(5.0, -30.0, 30.0, 3, QStringLiteral(" °"), 1.0);
    form->addRow(QStringLiteral("C_L・C_M0を表示する迎角 α"), lighthill_alpha);
    v->addLayout(form);
    auto* polar = new QGroupBox(QStringLiteral("C_L–α 表（式9: C_L=(8π/chord)sinα）"));
    auto* polar_form = new QFormLayout(polar);
    lighthill_alpha_start = double_spin(-4.0, -30.0, 30.0, 2, {}, 1.0);
    polar_form->addRow(QStringLiteral("開始 α [deg]"), lighthill_alpha_start);
    lighthill_alpha_end = double_spin(12.0, -30.0, 40.0, 2, {}, 1.0);
    polar_form->addRow(QStringLiteral("終了 α [deg]"), lighthill_alpha_end);
    lighthill_alpha_step = double_spin(2.0, 0.1, 10.0, 2, {}, 1.0);
    polar_form->addRow(QStringLiteral("刻み [deg]"), lighthill_alpha_step);
    v->addWidget(polar);
    lighthill_note = new QLabel(_lighthill_engine_note());
    lighthill_note->setWordWrap(true);
    v->addWidget(lighthill_note);
    v->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    return scroll;
}

Json InverseDesignWidget::_lighthill_harmonics_values() const {
    Json out = Json::array();
    const auto text = [this](int r, int c) {
        const QTableWidgetItem* item = lighthill_harmonics->item(r, c);
        return item ? item->text().trimmed() : QString();
    };
    for (int r = 0; r < lighthill_harmonics->rowCount(); ++r) {
        const QString n = text(r, 0);
        if (n.isEmpty()) continue;
        const double nv = cell_number(n);
        if (!std::isfinite(nv)) throw InvalidValue("n が有限の数ではありません: '" + n.toStdString() + "'");
        const QString a = text(r, 1), b = text(r, 2);
        // An order beyond the integers goes on as a real, which the design
        // refuses by name (a conversion of it would be undefined).
        const double order = std::trunc(nv);
        const Json n_value = std::fabs(order) < 9.0e15 ? Json(static_cast<long long>(order)) : Json(order);
        out.push_back(Json::array({n_value, a.isEmpty() ? 0.0 : cell_number(a), b.isEmpty() ? 0.0 : cell_number(b)}));
    }
    if (out.empty()) throw InvalidValue("Fourier係数(n, aₙ, bₙ)を1つ以上指定してください");
    return out;
}

Json InverseDesignWidget::_lighthill_settings() const {
    Json harmonics = _lighthill_harmonics_values();
    return Json{{"harmonics", std::move(harmonics)},
                {"n_grid", lighthill_grid->value()},
                {"enforce_closure", lighthill_enforce->isChecked()},
                {"alpha_deg", lighthill_alpha->value()},
                {"alpha_start", lighthill_alpha_start->value()},
                {"alpha_end", lighthill_alpha_end->value()},
                {"alpha_step", lighthill_alpha_step->value()}};
}

QString InverseDesignWidget::_lighthill_summary(const lighthill_design::DesignResult& r) {
    const auto eq = [&r](const char* key) { return r.equations.contains(key) ? r.equations.at(key) : std::string(); };
    QStringList lines;
    lines << qs(cformat("計算完了: %s / 点数 %d / 弦長 %.4f（理論座標系）", r.label.c_str(), static_cast<int>(r.x.size()),
                        r.chord));
    lines << qs("式" + eq("closure") + "の閉曲条件 残差: 平均=" + format_real(r.closure_mean, 3, 'e', true) +
                "  cos1=" + format_real(r.closure_cos1, 3, 'e', true) + "  sin1=" +
                format_real(r.closure_sin1, 3, 'e', true) + "（最大 " + format_real(r.closure_max_abs, 3, 'e') + "）");
    lines << qs("幾何の閉じ残差 |Δz| = " + format_real(r.closure_geo_error, 3, 'e'));
    lines << qs(cformat("α = %.2f° で C_L = %.4f（式%s）  C_M0 = %+.5f（式%s）", r.design_alpha_deg, r.CL, eq("cl").c_str(),
                        r.Cm0, eq("cm0").c_str()));
    lines << polar_sample(r.polar);
    lines << joined_notes(r.notes);
    return lines.join(QLatin1Char('\n'));
}

QString InverseDesignWidget::_sato_engine_note(const QString& version) const {
    const std::string v = version.toStdString();
    const QString where = qs(sato_design::engine_file(v));
    return sato_design::available(v) ? QStringLiteral("計算エンジン: ") + where
                                     : QStringLiteral("⚠ 計算エンジンが見つかりません: ") + where;
}

QString InverseDesignWidget::_lighthill_engine_note() const {
    const QString where = qs(lighthill_design::engine_file());
    return lighthill_design::available() ? QStringLiteral("計算エンジン: ") + where
                                         : QStringLiteral("⚠ 計算エンジンが見つかりません: ") + where;
}

void InverseDesignWidget::_method_changed() {
    method = method_combo_->currentData().toString();
    header->setText(METHOD_HEADERS().at(method));
    if (method == QLatin1String(METHOD_EPPLER)) {
        pages->setCurrentIndex(0);
        return;
    }
    if (method == QLatin1String(METHOD_LIGHTHILL)) {
        pages->setCurrentIndex(2);
        lighthill_note->setText(_lighthill_engine_note());
        if (automatic_name(name->text())) {
            name->setText(QStringLiteral("Lighthill逆設計翼型-1"));
            filename->setText(QStringLiteral("lighthill_inverse_1.dat"));
        }
        return;
    }
    pages->setCurrentIndex(1);
    const QString version = method == QLatin1String(METHOD_SATO_JP) ? QStringLiteral("jp") : QStringLiteral("eng");
    sato_note->setText(_sato_engine_note(version));
    const sato_design::Equations& eq = sato_design::equations(version.toStdString());
    sato_joukowski->setTitle(QStringLiteral("参考 Joukowski 翼（式") + QString::fromUtf8(eq.joukowski) +
                             QStringLiteral("）"));
    sato_iteration->setTitle(QStringLiteral("逆設計の反復（") + QString::fromUtf8(eq.procedure) +
                             QStringLiteral(" / 修正式 ") + QString::fromUtf8(eq.correction) + QStringLiteral("）"));
    _sato_source_changed();
    if (automatic_name(name->text())) {
        name->setText(QStringLiteral("佐藤") + version.toUpper() + QStringLiteral("逆設計翼型-1"));
        filename->setText(QStringLiteral("sato_") + version + QStringLiteral("_inverse_1.dat"));
    }
}

void InverseDesignWidget::calculate() {
    // A number a box cannot read is told, not designed with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts_, typed_numbers_refusal(this))) return;
    if (method == QLatin1String(METHOD_LIGHTHILL)) calculate_lighthill();
    else if (method != QLatin1String(METHOD_EPPLER)) calculate_sato();
    else calculate_eppler();
}

void InverseDesignWidget::calculate_eppler() {
    const QString trimmed = name->text().trimmed();
    const std::string label = trimmed.isEmpty() ? "INVERSE DESIGN" : trimmed.toStdString();
    std::vector<std::pair<double, double>> nu_alpha;
    std::vector<double> upper, lower;
    try {
        nu_alpha = _nu_alpha();
        upper = _recovery(upper_controls.second);
        lower = _recovery(lower_controls.second);
    } catch (const std::exception& e) {
        prompts_->warn(this, QStringLiteral("逆設計エラー"), qs(error_text(e)));
        return;
    }
    _run(QStringLiteral("逆設計エラー"), [this, label, nu_alpha, upper, lower]() -> Apply {
        eppler::Eppler::Options options;
        options.name = label;
        options.verbose_design = 0;
        eppler::Eppler engine(options);
        auto design = std::make_shared<eppler::DesignSummary>(engine.design(nu_alpha, upper, lower));
        // The boundary end is found by the design; the segment on either side
        // must keep a length.
        if (!ends_increase(to_vector(design->nu))) {
            throw InvalidValue("設計で求めた上面/下面の境界が区間端 ν の間に収まりません (境界の前後の区間端を見直してください)");
        }
        // Cards the closure admits may still give a contour that is no
        // airfoil; it is not shown.
        if (const char* fault = contour_fault(*design)) throw eppler::InverseDesignError(fault);
        // The closure warning of the design (its slope sums in per cent of
        // the chord) is written whatever the report level: a contour that
        // needed a large closure does not carry the speeds asked for.
        std::string warnings;
        for (const std::string& line : engine.results().lines) {
            if (line.starts_with(" WARNING")) warnings += "\n" + line;
        }
        return [this, design, warnings] {
            Eigen::MatrixX2d points(design->x.size(), 2);
            points.col(0) = design->x;
            points.col(1) = design->y;
            plot->set_result(points, to_vector(design->nu), to_vector(design->alpha_star));
            const QString text = qs(cformat("計算完了: 点数 %d / 翼厚 %.3f%% / 零揚力角 %.3f° / Cm0 %.5f / K+H %.5f",
                                            static_cast<int>(points.rows()), design->thickness_percent,
                                            design->alpha0_deg, design->cm0, design->K_plus_H)) +
                                 qs(warnings);
            _show_design([&] { result = *design; }, std::move(points), text);
        };
    });
}

void InverseDesignWidget::_run(const QString& error_title, std::function<Apply()> work,
                               std::function<void()> on_cancel) {
    if (busy()) return;
    error_title_ = error_title;
    on_cancel_ = std::move(on_cancel);
    watcher_ = new QFutureWatcher<Outcome>(this);
    connect(watcher_, &QFutureWatcher<Outcome>::finished, this, &InverseDesignWidget::_run_finished);
    calculate_button->setEnabled(false);
    setCursor(Qt::BusyCursor);
    watcher_->setFuture(QtConcurrent::run([work = std::move(work)] {
        Outcome out;
        try {
            out.apply = work();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    }));
}

void InverseDesignWidget::wait_for_run() {
    if (!watcher_) return;
    watcher_->waitForFinished();
    _run_finished();
}

void InverseDesignWidget::_run_finished() {
    if (!watcher_) return;
    Outcome out = watcher_->result();
    watcher_->deleteLater();
    watcher_ = nullptr;
    calculate_button->setEnabled(true);
    unsetCursor();
    delete progress_.data();  // closed before any other reaction
    auto on_cancel = std::move(on_cancel_);
    try {
        if (out.error) std::rethrow_exception(out.error);
        if (out.apply) out.apply();
    } catch (const Cancelled&) {
        if (on_cancel) on_cancel();
    } catch (const std::exception& e) {
        prompts_->warn(this, error_title_, qs(error_text(e)));
    }
}

sato_design::SatoDesignSettings InverseDesignWidget::_sato_settings() const {
    sato_design::SatoDesignSettings s;
    s.version = method == QLatin1String(METHOD_SATO_JP) ? "jp" : "eng";
    s.source = sato_source->currentData().toString().toStdString();
    s.n_grid = sato_grid->value();
    s.c = sato_c->value();
    s.beta_deg = sato_beta->value();
    s.g_text = sato_text->toPlainText().toStdString();
    s.q_text = s.g_text;
    s.alpha_deg = sato_alpha->value();
    if (sato_split_alpha->isChecked()) s.alpha_lower_deg = sato_alpha_lower->value();
    s.input_is_cp = sato_input_cp->isChecked();
    s.tau_init = sato_tau->value();
    s.max_iter = sato_iter->value();
    s.tol = sato_tol->value();
    s.relax = sato_relax->value();
    s.alpha_start = sato_alpha_start->value();
    s.alpha_end = sato_alpha_end->value();
    s.alpha_step = sato_alpha_step->value();
    return s;
}


QString InverseDesignWidget::_sato_summary(const sato_design::SatoDesignResult& r) {
    const auto& eq = r.equations;
    // An iteration stopped short hands back the nearest shape it reached:
    // its state heads the summary, whose figures are that shape's.
    const std::string unsettled = r.convergence ? r.convergence->message() : std::string();
    QString text;
    if (!unsettled.empty()) text += qs(unsettled) + QLatin1Char('\n');
    text += qs(cformat("%s%s / 点数 %d / 翼厚比 %.2f%% / 弦長 %.4f（理論座標系）\n",
                       unsettled.empty() ? "計算完了: " : "未収束の設計: ", r.label.c_str(),
                       static_cast<int>(r.x.size()), r.thickness_percent, r.chord));
    text += qs(cformat("閉曲線条件（式%s） A=%+.6f  B=%+.6f  τ/π=%.6f（後縁角 τ=%.2f°）  m=%+.6f\n", eq.closure, r.A, r.B,
                       r.tau_over_pi, r.tau_over_pi * 180.0, r.m));
    text += qs(cformat("C_L = %.4f·sinα（式%s）  C_m0 = %+.5f（式%s）  零揚力角 α₀ = %+.2f°（基準弦長線と無揚力軸のなす角 %.2f°）\n",
                       r.CL_slope, eq.cl, r.Cm0, eq.cm0, -r.alpha0_deg, r.alpha0_deg));
    text += qs(cformat("θ* = %.1f°  理想迎角 α_i = %.2f°（式%s、基準弦長線からは %.2f°）  設計揚力係数 C_Li = 2πα_i = %.4f（式%s）\n",
                       r.theta_star_deg, r.alpha_i_deg, eq.ideal, r.alpha_i_deg - r.alpha0_deg, r.CL_i, eq.cli));
    text += polar_sample(r.polar) + QLatin1Char('\n');
    std::vector<std::string> notes = r.notes;
    if (!unsettled.empty()) std::erase(notes, unsettled);  // said above
    text += joined_notes(notes);
    return text;
}

void InverseDesignWidget::calculate_sato() {
    const QString version = method == QLatin1String(METHOD_SATO_JP) ? QStringLiteral("jp") : QStringLiteral("eng");
    if (!sato_design::available(version.toStdString())) {
        prompts_->warn(this, QStringLiteral("佐藤コード"), _sato_engine_note(version));
        return;
    }
    if (busy()) return;
    const sato_design::SatoDesignSettings settings = _sato_settings();
    // Only the table kind reads an empty box (as Table 1 of the paper); a
    // target speed or pressure given as nothing has no way to be designed.
    const bool no_target = settings.source == "velocity" && sato_text->toPlainText().trimmed().isEmpty();
    auto* dialog = new QProgressDialog(QStringLiteral("佐藤コードで逆設計を計算しています…"), QStringLiteral("キャンセル"), 0,
                                       100, this);
    dialog->setWindowTitle(QString::fromUtf8(sato_design::label(version.toStdString())));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    escape_cancels(*dialog);
    progress_ = dialog;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    connect(dialog, &QProgressDialog::canceled, this, [cancelled] { cancelled->store(true); });
    // Reports reach the dialog through its event queue; a stop asked for is
    // raised at the next report.
    QPointer<QProgressDialog> target(dialog);
    auto report = [cancelled, target](int step, int total, const std::string& message) {
        if (cancelled->load()) throw Cancelled("キャンセルされました");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, step, total, text = qs(message)] {
                if (!target) return;
                target->setMaximum(std::max(total, 1));
                set_progress_value(*target, std::min(step, total));
                target->setLabelText(text);
            },
            Qt::QueuedConnection);
    };
    _run(
        QStringLiteral("佐藤コード 逆設計エラー"),
        [this, settings, report, no_target]() -> Apply {
            std::shared_ptr<sato_design::SatoDesignResult> r;
            try {
                r = std::make_shared<sato_design::SatoDesignResult>(sato_design::run_design(settings, report));
            } catch (const InvalidValue& e) {
                if (!no_target) throw;
                throw InvalidValue(std::string(e.what()) + "\n" + SATO_EMPTY_TARGET);
            }
            return [this, r] {
                Eigen::MatrixX2d points(r->x.size(), 2);
                points.col(0) = r->x.matrix();
                points.col(1) = r->y.matrix();
                const std::vector<double> xs(r->x.begin(), r->x.end());
                std::vector<Curve> curves;
                if (r->cp_target_contour) {
                    const satou::Array minus = -*r->cp_target_contour;
                    curves.push_back(Curve{xs, {minus.begin(), minus.end()}, QColor(120, 220, 150), QStringLiteral("目標")});
                }
                const satou::Array minus = -r->cp_contour;
                curves.push_back(Curve{xs, {minus.begin(), minus.end()}, QColor(255, 178, 72), QStringLiteral("設計翼型")});
                const char* pressure_title =
                    is_english() ? "Pressure distribution -C_p (suction upwards)  design angle of attack α = %.2f° "
                                   "(from the zero-lift axis) / %.2f° (from the reference chord line)"
                                 : "圧力分布 -C_p（縦軸上向きが負圧）  設計迎角 α = %.2f°（無揚力軸から）/ %.2f°（基準弦長線から）";
                plot->set_curves(points, curves,
                                 qs(cformat(pressure_title, r->design_alpha_deg, r->design_alpha_geom_deg)),
                                 qs(r->label) + (is_english() ? QStringLiteral(" inverse-designed airfoil shape")
                                                              : QStringLiteral(" 逆設計翼型形状")) +
                                     (r->convergence && !r->convergence->converged()
                                          ? (is_english() ? QStringLiteral(" (not converged)") : QStringLiteral("（未収束）"))
                                          : QString()),
                                 {QStringLiteral("翼弦位置 x/c [-]"), QStringLiteral("負の圧力係数 -Cp [-]")});
                _show_design([&] { sato_result = *r; }, std::move(points), _sato_summary(*r));
            };
        },
        [this] { summary->setText(QStringLiteral("計算をキャンセルしました。")); });
}

void InverseDesignWidget::calculate_lighthill() {
    if (!lighthill_design::available()) {
        prompts_->warn(this, QStringLiteral("Lighthillコード"), _lighthill_engine_note());
        return;
    }
    const QString error_title = QStringLiteral("Lighthillコード 逆設計エラー");
    Json settings;
    try {
        settings = _lighthill_settings();
    } catch (const std::exception& e) {
        prompts_->warn(this, error_title, qs(error_text(e)));
        return;
    }
    _run(error_title, [this, settings]() -> Apply {
        auto r = std::make_shared<lighthill_design::DesignResult>(lighthill_design::run_design(settings));
        return [this, r] {
            // The contour on its chord line is what is kept and drawn.
            Eigen::MatrixX2d points(r->x_chord.size(), 2);
            points.col(0) = r->x_chord.matrix();
            points.col(1) = r->y_chord.matrix();
            std::vector<double> alpha, cl;
            for (const auto& e : r->polar) {
                alpha.push_back(e.alpha);
                cl.push_back(e.CL);
            }
            plot->set_curves(points, {Curve{alpha, cl, QColor(255, 178, 72), QStringLiteral("C_L")}},
                             qs(cformat(is_english() ? "C_L–α (eq. 9)  at α = %.2f°: C_L=%.4f" : "C_L–α（式9）  α = %.2f° で C_L=%.4f",
                                        r->design_alpha_deg, r->CL)),
                             QStringLiteral("Lighthill 逆設計翼型形状"),
                             {QStringLiteral("迎角 α [°]"), QStringLiteral("揚力係数 CL [-]")});
            _show_design([&] { lighthill_result = *r; }, std::move(points), _lighthill_summary(*r));
        };
    });
}

void InverseDesignWidget::_show_design(const std::function<void()>& holder, Eigen::MatrixX2d points,
                                       const QString& text) {
    result.reset();
    sato_result.reset();
    lighthill_result.reset();
    holder();
    coordinates = std::move(points);
    design_kept_ = false;
    summary->setText(text);
    save_dat->setEnabled(true);
    save_db->setEnabled(true);
}

QString InverseDesignWidget::_dat_text() const {
    QString label = QStringLiteral("EPPLER INVERSE DESIGN");
    if (sato_result) label = qs(sato_result->label);
    else if (lighthill_result) label = qs(lighthill_result->label);
    QString text = qs(airfoil_coordinates::name_line(name->text().toStdString(), label.toStdString())) +
                   QLatin1Char('\n');
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i)
        text += qs(format_fixed(coordinates(i, 0), 9) + " " + format_fixed(coordinates(i, 1), 9)) + QLatin1Char('\n');
    return text;
}

namespace {

bool finite_points(const Eigen::MatrixX2d& points) { return points.allFinite(); }

}  // namespace

bool InverseDesignWidget::_keeps_unconverged(const QString& title) {
    return !sato_result || !sato_result->convergence ||
           keeps_unconverged_design(this, *prompts_, title, *sato_result->convergence);
}

void InverseDesignWidget::export_dat() {
    if (coordinates.rows() == 0) return;
    if (!finite_points(coordinates)) {
        prompts_->warn(this, QStringLiteral("逆設計翼型をDAT保存"), QStringLiteral("設計翼型の座標に数でない値があります。"));
        return;
    }
    if (!_keeps_unconverged(QStringLiteral("逆設計翼型をDAT保存"))) return;
    const QString path = prompts_->ask_save_path(this, QStringLiteral("逆設計翼型をDAT保存"), filename->text(),
                                                 QStringLiteral("DAT (*.dat)"));
    if (path.isEmpty()) return;
    try {
        save_file(std::filesystem::path(path.toStdString()), _dat_text().toStdString());
    } catch (const std::exception& e) {
        prompts_->warn(this, QStringLiteral("逆設計翼型をDAT保存"), LanguageManager::with_user_path(qs(error_text(e)), path));
        return;
    }
    design_kept_ = true;
}

bool InverseDesignWidget::store_design() {
    // A registration refused (a file name taken, say) has been told and
    // leaves the design unsaved.
    register_database();
    return !holds_unsaved_design();
}

void InverseDesignWidget::register_database() {
    if (coordinates.rows() == 0) return;
    QString file = filename->text().trimmed();
    if (!file.toLower().endsWith(QLatin1String(".dat"))) {
        file += QStringLiteral(".dat");
        filename->setText(file);
    }
    static const QRegularExpression allowed(QStringLiteral("^[^\\\\/:*?\"<>|]+\\.dat$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!allowed.match(file).hasMatch()) {
        prompts_->warn(this, REGISTER_TITLE, QStringLiteral("使用できないファイル名です。"));
        return;
    }
    if (!finite_points(coordinates)) {
        prompts_->warn(this, REGISTER_TITLE, QStringLiteral("設計翼型の座標に数でない値があります。"));
        return;
    }
    if (!_keeps_unconverged(REGISTER_TITLE)) return;
    std::string source = "Eppler PROFIL 1.1 inverse design (TRAPRO)";
    std::string format = "Selig / Eppler";
    if (sato_result) {
        source = sato_result->label + " 厳密二次元ポテンシャル逆設計 (" + sato_design::solver_name(sato_result->version) + ")";
        format = "Selig / 佐藤コード";
    } else if (lighthill_result) {
        source = lighthill_result->label + " 二次元逆設計 (" + lighthill_design::SOLVER_NAME + ")";
        format = "Selig / Lighthillコード";
    }
    int64_t id = 0;
    try {
        id = database::save_airfoil(db_path, name->text().toStdString(), file.toStdString(), coordinates, source,
                                    format);
    } catch (const std::exception& e) {
        // The store's failure names its own file, or else the file name typed
        // here (one already registered): either is shown as it is.
        const QString error = qs(error_message(e));
        const QString marked = LanguageManager::with_user_path(error, QString::fromStdString(db_path.string()));
        prompts_->warn(this, REGISTER_TITLE, marked != error ? marked : LanguageManager::with_user_part(error, file));
        return;
    }
    design_kept_ = true;
    emit databaseChanged(id);
    save_db->setEnabled(false);
    prompts_->inform(this, REGISTER_TITLE, QStringLiteral("逆設計翼型を翼型データベースへ登録しました。"));
}

}  // namespace halvane::inverse_design_view
