#include "structure/ui/wood_spar_view.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

#include "aircraft/section_zero_lift.h"
#include "airfoil/airfoil_source.h"
#include "common/csv.h"
#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "propeller/geometry.h"
#include "structure/ui/run_controls.h"

namespace halvane::structure {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
// printf "%.6g": 1 for 1.0, 1.5 for 1.5.
QString short_general(double v) { return q(format_g(v, 6)); }

const QString TITLE = QStringLiteral("木製ボックス桁");

}  // namespace

// ---- LinePlot ---------------------------------------------------------------

const QColor LinePlot::BACKGROUND(252, 252, 255);
const QColor LinePlot::FRAME(150, 160, 180);
const QColor LinePlot::GRID(226, 230, 238);
const QColor LinePlot::TEXT(40, 48, 64);
const std::array<const char*, 8> LinePlot::SERIES_COLORS = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e",
                                                            "#9467bd", "#8c564b", "#17becf", "#7f7f0e"};

LinePlot::LinePlot(const QString& title_, const QString& unit_, QWidget* parent)
    : QWidget(parent), title(title_), unit(unit_) {
    install_plot_export(this, QStringLiteral("wood_spar"));
    _fit_height();
    // The unit caption's length follows the language on screen.
    LanguageManager::follow_language(this, [this] { _fit_height(); });
}

void LinePlot::set_series(const std::vector<PlotSeries>& new_series, const QString& new_x_label) {
    series = new_series;
    if (!new_x_label.isEmpty()) x_label = new_x_label;
    _fit_height();  // the owner may have changed the unit
    update();
}

namespace {

// Pixels between the title box and the plot area, and under the area for
// the value labels and the x caption.
constexpr double TITLE_TOP = 4.0, TITLE_GAP = 4.0, FOOT_BAND = 44.0;

}  // namespace

QRectF LinePlot::plot_area(double width, double height, double top) {
    constexpr double legend_width = 150.0;
    return QRectF(62.0, top, std::max(width - 80.0 - legend_width, 60.0), std::max(height - top - FOOT_BAND, 40.0));
}

double LinePlot::title_height() const { return std::max(18.0, std::ceil(QFontMetricsF(font()).height())); }

QRectF LinePlot::shown_area() const {
    return plot_area(width(), height(), TITLE_TOP + title_height() + TITLE_GAP);
}

int LinePlot::least_height() const {
    // The turned caption runs along the area's height, centred on it, and
    // may reach past the area's top into the gap but not into the title.
    const double caption = QFontMetricsF(font()).horizontalAdvance(halvane::tr(unit)) + 2.0;
    const double top = TITLE_TOP + title_height() + TITLE_GAP;
    const double area_height = std::max(40.0, caption - 2.0 * TITLE_GAP);
    return std::max(180, static_cast<int>(std::ceil(top + area_height + FOOT_BAND)));
}

void LinePlot::_fit_height() {
    const int least = least_height();
    if (minimumHeight() != least) setMinimumHeight(least);
}

void LinePlot::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) _fit_height();
    QWidget::changeEvent(event);
}

int LinePlot::grid_columns(const QRectF& area) {
    const double n = round_half_even(area.width() / std::max(area.height() / 4.0, 1.0));
    return std::max(4, static_cast<int>(n));
}

void LinePlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const double W = width();
    p.fillRect(rect(), BACKGROUND);

    p.setPen(TEXT);
    p.drawText(QRectF(8, TITLE_TOP, W - 16, title_height()), Qt::AlignLeft | Qt::AlignVCenter, halvane::tr(title));

    const QRectF area = shown_area();
    constexpr int grid_rows = 4;
    const int columns = grid_columns(area);
    p.setPen(QPen(GRID, 1));
    for (int i = 0; i <= grid_rows; ++i) {
        const double y = area.top() + area.height() * i / grid_rows;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    for (int j = 0; j <= columns; ++j) {
        const double x = area.left() + area.width() * j / columns;
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    p.setPen(QPen(FRAME, 1));
    p.drawRect(area);

    if (series.empty()) {
        p.setPen(QPen(FRAME, 1));
        paint_room_note(p, area, halvane::tr(QStringLiteral("計算するとここに出ます")));
        return;
    }

    double low = INFINITY, high = -INFINITY;
    for (const auto& s : series)
        for (double y : s.y)
            if (std::isfinite(y)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
    if (!std::isfinite(low)) return;
    if (high - low < 1e-9) {
        low -= 1.0;
        high += 1.0;
    }
    const double pad = (high - low) * 0.08;
    low -= pad;
    high += pad;

    double x_low = INFINITY, x_high = -INFINITY;
    for (const auto& s : series)
        for (double x : s.x) {
            x_low = std::min(x_low, x);
            x_high = std::max(x_high, x);
        }
    if (!std::isfinite(x_low)) {  // finite y values but no x values: nothing to place them at
        x_low = 0.0;
        x_high = 1.0;
    }
    if (x_high - x_low < 1e-9) x_high = x_low + 1.0;

    const PlotAxes axes = plot_axes(area, p.font(), x_low, x_high, low, high);
    AxesLook look;
    look.text = TEXT;
    look.tick = FRAME;
    draw_axes(p, axes, halvane::tr(x_label), halvane::tr(unit), look);
    const auto point = [&](double x, double y) { return axes.to_pixel(x, y); };

    if (low < 0.0 && 0.0 < high) {
        p.setPen(QPen(FRAME, 1));
        const double y0 = point(x_low, 0.0).y();
        p.drawLine(QPointF(area.left(), y0), QPointF(area.right(), y0));
    }


    std::vector<LegendEntry> legend_entries;
    for (size_t k = 0; k < series.size(); ++k) {
        const auto& s = series[k];
        const QColor color(SERIES_COLORS[k % SERIES_COLORS.size()]);
        p.setPen(QPen(color, 1.8));
        const size_t count = std::min(s.x.size(), s.y.size());
        if (s.style == QStringLiteral("points")) {
            p.setBrush(color);
            for (size_t i = 0; i < count; ++i)
                if (std::isfinite(s.y[i])) p.drawEllipse(point(s.x[i], s.y[i]), 3.5, 3.5);
            p.setBrush(Qt::NoBrush);
        } else {
            QPolygonF run;
            const auto flush = [&] {
                if (run.size() >= 2) p.drawPolyline(run);
                run.clear();
            };
            for (size_t i = 0; i < count; ++i) {
                if (std::isfinite(s.y[i]))
                    run << point(s.x[i], s.y[i]);
                else
                    flush();
            }
            flush();
        }
        legend_entries.push_back({QPen(color, 2.4), halvane::tr(s.name)});
    }
    paint_side_legend(p, legend(), legend_entries, TEXT);
}

SideLegend LinePlot::legend() const {
    const QRectF area = shown_area();
    const double left = area.right() + 12.0;
    const QRectF band(left, area.top(), std::max(width() - 4.0 - left, 0.0), std::max(height() - 4.0 - area.top(), 0.0));
    return side_legend(band, static_cast<int>(series.size()), std::max(16.0, QFontMetricsF(font()).height()));
}

// ---- WoodSparPanel: layout and form -----------------------------------------

const QStringList WoodSparPanel::COLUMNS = {
    "WST [mm]", "コード [mm]", "桁高 H", "フランジ幅 B", "設計 F [kgf]", "設計 M [kgf·m]",
    "最大 |Q| [kgf·m]", "Hu最低", "Hl最低", "Hu採用", "Hl採用", "接着必要Hl",
    "ボックス幅最低", "ウェブt1最低", "ボックスt2最低", "I [mm⁴]", "たわみ [mm]", "捩れ [°]"};

WoodSparPanel::WoodSparPanel(QWidget* parent) : QWidget(parent), prompts(&Prompts::standard()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    auto* header = new QLabel(QStringLiteral(
        "運動包囲線図から桁寸法までを、木製ボックス桁(ワグナービーム)の手順で通して計算します。単位は kgf・mm・m 系です。"
        "手順、フランジ厚みのチャート近似と木材の許容応力は、公刊された木製ボックス桁の設計法によります。"));
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(_settings_widget());
    splitter->addWidget(_results_widget());
    splitter->setSizes({340, 900});
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    status = new QLabel(QStringLiteral("機体を取り込んで「桁を計算」を押してください。"));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);

    run_button = new QPushButton(QStringLiteral("桁を計算"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    fetch_button = new QPushButton(QStringLiteral("機体から取り込む"));
    suggest_button = new QPushButton(QStringLiteral("フランジ幅の目安"));
    suggest_button->setToolTip(QStringLiteral("いまの荷重で、曲げ強度 M/(σc·B·H²) が 0.15 くらいに収まる\n"
                                              "フランジ幅を入れます（0.24 を超えると重量効率が落ちます）。"));
    csv_button = new QPushButton(QStringLiteral("結果をCSV保存…"));
    csv_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, [this] { calculate(); });
    connect(fetch_button, &QPushButton::clicked, this, [this] { fetch_from_aircraft(false); });
    connect(suggest_button, &QPushButton::clicked, this, [this] { suggest_flange_width(0.15); });
    connect(csv_button, &QPushButton::clicked, this, [this] { export_csv(); });
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    for (auto* b : {run_button, fetch_button, suggest_button, csv_button}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    stack_when_narrow(buttons);
}

QDoubleSpinBox* WoodSparPanel::_spin(double value, double low, double high, int decimals, const QString& suffix,
                                     std::optional<double> step) {
    auto* box = new_number_box();
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    if (step) box->setSingleStep(*step);
    return box;
}

QScrollArea* WoodSparPanel::_settings_widget() {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    const auto group = [&](const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };

    auto* f = group("機体と荷重条件");
    f->addRow(QStringLiteral("全備重量 W"), mass = _spin(100.0, 5.0, 2000.0, 1, " kg"));
    f->addRow(QStringLiteral("主翼面積 S"), area = _spin(18.0, 1.0, 200.0, 2, " m²"));
    f->addRow(QStringLiteral("翼幅"), span = _spin(17.0, 2.0, 60.0, 2, " m"));
    f->addRow(QStringLiteral("全機 CLmax"), cl_max = _spin(1.59, 0.3, 3.0, 2));
    f->addRow(QStringLiteral("片翼の構造重量"), wing_mass = _spin(10.0, 0.0, 300.0, 1, " kg"));
    f->addRow(QStringLiteral("制限荷重倍数 n1"), n1 = _spin(2.0, 1.0, 10.0, 2, " G"));
    f->addRow(QStringLiteral("負の荷重倍数 n2"), n2 = _spin(1.0, -5.0, 10.0, 2, " G"));
    f->addRow(QStringLiteral("設計急降下速度 VD"), speed_dive = _spin(14.0, 2.0, 80.0, 1, " m/s"));
    f->addRow(QStringLiteral("巡航速度 VC"), speed_cruise = _spin(11.0, 2.0, 80.0, 1, " m/s"));
    f->addRow(QStringLiteral("安全率 (終極/制限)"), safety = _spin(2.5, 1.0, 5.0, 2));
    f->addRow(QStringLiteral("たわみ評価荷重"), deflection_load = _spin(1.0, 0.0, 10.0, 2, " G"));
    stations = new_whole_number_box();
    stations->setRange(5, 80);
    stations->setValue(18);
    f->addRow(QStringLiteral("ステーション数"), stations);
    // The sizing knows the manoeuvring envelope only; a light wing at speed
    // can meet gusts beyond it.
    auto* gust_note = new QLabel(QStringLiteral(
        "突風荷重は含みません。桁は運動包囲線図の 7 ケースだけで決めます。突風荷重倍数 (Pratt の式など) が n1 か n2 を超える機体では、n1 と n2 をその値まで広げてください。"));
    gust_note->setWordWrap(true);
    f->addRow(gust_note);
    // The loads in the chord's direction are computed but size nothing, as in
    // the published method: the rest of the wing has to carry them.
    auto* chordwise_note = new QLabel(QStringLiteral(
        "翼弦方向 (抗力方向) の曲げとせん断は桁の寸法に含みません。前縁の D ボックスや抗力材など、翼のほかの構造で受けてください。"));
    chordwise_note->setWordWrap(true);
    f->addRow(chordwise_note);
    speed_check = new QLabel;
    speed_check->setWordWrap(true);
    speed_check->setStyleSheet(QStringLiteral("color: #9b1c1c;"));
    speed_check->hide();
    f->addRow(speed_check);
    for (QDoubleSpinBox* box : {mass, area, cl_max, n1, speed_dive, speed_cruise})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _check_speeds(); });
    _check_speeds();

    f = group("翼型と構造主軸");
    f->addRow(QStringLiteral("空力中心の Cm,a.c."), cm_ac = _spin(-0.12, -0.5, 0.2, 3, {}, 0.01));
    f->addRow(QStringLiteral("構造主軸 ζ"), axis_position = _spin(0.37, 0.05, 0.9, 3, " c", 0.01));
    f->addRow(QStringLiteral("コードと構造軸の角 θ"), axis_angle = _spin(0.0, -20.0, 20.0, 2, " °"));
    f->addRow(QStringLiteral("翼厚比"), thickness = _spin(0.15, 0.05, 0.3, 3, {}, 0.005));
    f->addRow(QStringLiteral("桁高さの控え"), height_margin = _spin(30.0, 0.0, 200.0, 1, " mm"));

    f = group("桁とボックスの寸法");
    f->addRow(QStringLiteral("フランジ幅 (翼根)"), flange_root = _spin(36.0, 3.0, 200.0, 1, " mm"));
    f->addRow(QStringLiteral("フランジ幅 (翼端)"), flange_tip = _spin(10.0, 3.0, 200.0, 1, " mm"));
    f->addRow(QStringLiteral("フランジ厚みの余裕"), flange_margin = _spin(1.05, 1.0, 2.0, 2, " ×最低", 0.05));
    f->addRow(QStringLiteral("最小フランジ厚み"), flange_min = _spin(5.0, 1.0, 30.0, 1, " mm"));
    f->addRow(QStringLiteral("桁ウェブ板厚 t1"), web_thickness = _spin(1.0, 0.3, 6.0, 1, " mm", 0.5));
    f->addRow(QStringLiteral("ボックスウェブ板厚 t2"), box_web_thickness = _spin(1.0, 0.3, 6.0, 1, " mm", 0.5));
    f->addRow(QStringLiteral("ボックス幅 (翼根)"), box_root = _spin(100.0, 5.0, 400.0, 1, " mm"));
    f->addRow(QStringLiteral("ボックス幅 (翼端)"), box_tip = _spin(20.0, 5.0, 400.0, 1, " mm"));

    f = group("材料");
    material = new QComboBox;
    for (size_t i = 0; i < FLANGE_MATERIALS.size(); ++i)
        material->addItem(q(FLANGE_MATERIALS[i].name), static_cast<int>(i));
    connect(material, &QComboBox::currentIndexChanged, this, [this] { _material_changed(); });
    web_allowable = _spin(0.8, 0.1, 5.0, 2, " kgf/mm²", 0.1);
    web_modulus = _spin(PLYWOOD_SHEAR_MODULUS, 50.0, 2000.0, 0, " kgf/mm²", 25.0);
    material_note = new QLabel;
    material_note->setWordWrap(true);
    f->addRow(QStringLiteral("フランジ材"), material);
    f->addRow(QStringLiteral("ベニヤ許容剪断応力"), web_allowable);
    f->addRow(QStringLiteral("ベニヤ剪断剛性 G"), web_modulus);
    f->addRow(material_note);

    column->addStretch(1);
    _material_changed();

    auto* scroll = new QScrollArea;
    scroll->setWidget(widget);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // As wide as the fields and captions need, in either language: the
    // results beside it take the rest.
    keep_scrolled_width(scroll);
    return scroll;
}

QWidget* WoodSparPanel::_results_widget() {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    const auto chart = [&](const char* tab, const char* title, const char* unit) {
        auto* plot = new LinePlot(QString::fromUtf8(title), QString::fromUtf8(unit));
        tabs->addTab(plot, QString::fromUtf8(tab));
        return plot;
    };
    plot_envelope = chart("V-n", "運動包囲線図", "n [G]");
    plot_envelope->x_label = QStringLiteral("速度 V [m/s]");
    plot_load = chart("SFD/BMD", "N軸 SFD・BMD", "F [kgf] / M [kgf·m]");
    plot_torque = chart("TMD", "捩りモーメント TMD", "Q [kgf·m]");
    plot_flange = chart("フランジ", "フランジ厚み", "フランジ厚み [mm]");
    plot_box = chart("ボックス", "ボックス幅・板厚", "ボックス幅・板厚 [mm]");
    plot_deflection = chart("たわみ", "たわみ", "ω [mm]");
    plot_twist = chart("捩れ角", "捩れ角", "θ [°]");
    layout->addWidget(tabs, 3);

    table = new QTableWidget(0, static_cast<int>(COLUMNS.size()));
    table->setHorizontalHeaderLabels(COLUMNS);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setVisible(false);
    take_grid_keys(table);
    layout->addWidget(table, 2);

    summary = new QLabel;
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);
    return widget;
}

void WoodSparPanel::_material_changed() {
    const QVariant data = material->currentData();
    if (!data.isValid()) return;
    const WoodMaterial& m = FLANGE_MATERIALS.at(static_cast<size_t>(data.toInt()));
    QString text = QStringLiteral("σt ") + fixed_text(m.tensile, 2) + QStringLiteral(" / σc ") + fixed_text(m.compress, 2) +
                   QStringLiteral(" / τ// ") + fixed_text(m.shear, 2) + QStringLiteral(" kgf/mm²\u3000E ") +
                   fixed_text(m.young, 0) + QStringLiteral(" kgf/mm²\u3000比重 ") + fixed_text(m.gravity, 2);
    if (!m.note.empty()) text += QLatin1Char('\n') + q(m.note);
    material_note->setText(text);
}

void WoodSparPanel::_check_speeds() {
    const char* problem = envelope_speed_problem(mass->value(), area->value(), cl_max->value(), n1->value(),
                                                 speed_dive->value(), speed_cruise->value());
    speed_check->setText(problem ? QString::fromUtf8(problem) : QString());
    speed_check->setVisible(problem != nullptr);
}

void WoodSparPanel::set_target(wing::TargetPtr target) {
    view = std::move(target);
    fetch_from_aircraft(true);
}

// ---- Import and inputs -------------------------------------------------------

const aircraft::AircraftSpec* WoodSparPanel::airframe() const { return view ? view->airframe() : nullptr; }

void WoodSparPanel::fetch_from_aircraft(bool quiet) {
    const aircraft::AircraftSpec* spec = airframe();
    if (!spec) {
        if (!quiet) prompts->inform(this, TITLE, QStringLiteral("対象の機体がありません。"));
        return;
    }
    // The airframe's own figures are taken as they are: a box held at its
    // range would size another wing, and a section thinner than the
    // thickness box's least (the hang glider's 0.035 against 0.05) would give
    // a spar taller than the wing can hold.
    const auto take = [](QDoubleSpinBox* box, double value) {
        if (std::isfinite(value)) box->setRange(std::min(box->minimum(), value), std::max(box->maximum(), value));
        box->setValue(value);
    };
    const double flight_mass = spec->flight_mass_kg;
    take(mass, flight_mass);
    take(area, spec->wing_area());
    take(span, spec->span_m);
    take(cl_max, spec->flight_cl_max);
    take(thickness, spec->thickness);
    // A tenth of the flight mass for one wing half, to one decimal with
    // halves to even (12.5 kg gives 1.2 kg), at least 1 kg.
    wing_mass->setValue(std::max(round_decimals(flight_mass * 0.1, 1), 1.0));
    const double launch = std::isfinite(spec->flight_launch_speed_mps) ? spec->flight_launch_speed_mps : 0.0;
    if (launch > 0.0) {
        take(speed_cruise, std::max(launch * 1.45, speed_cruise->minimum()));
        take(speed_dive, std::max(launch * 1.85, speed_dive->minimum()));
    }
    const QString label = spec->label.empty() ? QStringLiteral("機体") : q(spec->label);
    status->setText(QStringLiteral("「") + label + QStringLiteral("」の諸元を取り込みました。（翼幅 ") +
                    fixed_text(spec->span_m, 2) + QStringLiteral(" m / S ") + fixed_text(spec->wing_area(), 2) +
                    QStringLiteral(" m²） 桁とボックスの寸法を決めて「桁を計算」を押してください。"));
}

std::vector<std::pair<double, double>> WoodSparPanel::_station_table() const {
    const int n = stations->value();
    const double half_span = span->value() * 500.0;
    const aircraft::AircraftSpec* spec = airframe();
    std::vector<double> etas(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) etas[static_cast<size_t>(i)] = i == n - 1 ? 1.0 : static_cast<double>(i) / (n - 1);
    // The spar runs linearly between its stations, and its height follows
    // the chord there. Across a break of the planform the wing's chord is no
    // straight line: where it narrows faster inboard of the break, a spar
    // drawn straight past it is taller than the wing holds there, and its
    // flanges are over their allowable in the wing (18 % at 18 stations for
    // a chord falling from 1.2 m to 0.7 m over the first tenth). Each break
    // takes the place of the station nearest to it, so that the count stays
    // the one asked for; a break whose nearest station has gone to another
    // break is a station of its own.
    if (spec) {
        std::vector<bool> taken(etas.size(), false);
        std::vector<double> extra;
        for (const aircraft::PlanformSection& section : spec->planform_sections()) {
            if (!(section.s > 1e-9 && section.s < 1.0 - 1e-9)) continue;
            const int k = std::clamp(static_cast<int>(std::lround(section.s * (n - 1))), 1, n - 2);
            if (!taken[static_cast<size_t>(k)]) {
                taken[static_cast<size_t>(k)] = true;
                etas[static_cast<size_t>(k)] = section.s;
            } else {
                extra.push_back(section.s);
            }
        }
        etas.insert(etas.end(), extra.begin(), extra.end());
        std::sort(etas.begin(), etas.end());
        etas.erase(std::unique(etas.begin(), etas.end(), [](double a, double b) { return b - a < 1e-9; }), etas.end());
    }
    std::vector<std::pair<double, double>> out;
    for (const double eta : etas) {
        const double chord = spec ? spec->chord_at(eta) * 1000.0 : 1320.0 + (480.0 - 1320.0) * eta;
        out.emplace_back(eta * half_span, chord);
    }
    return out;
}

namespace {

// The depth over the chord at the chord fraction zeta of the built-in
// section of the typed thickness ratio, which the loft draws where a panel
// names no airfoil or one whose outline the catalogue lacks: the four-digit
// thickness distribution laid either side of the mean line, 2·yt(zeta). It is
// the typed ratio only near 30 % of the chord (98 % of it at 37 %, 88 % at
// 50 %, 76 % at 60 %).
double builtin_depth(double zeta, double typed) { return 2.0 * geometry::naca_thickness(zeta, typed); }

// The depth of a planform panel's section over the chord at any chord
// fraction, as the loft builds the section: a catalogue airfoil drawn as it
// is stored has its own depth, one scaled to the airframe's thickness has the
// typed ratio's share of it (its largest depth made the typed ratio), and the
// built-in section, or an airfoil whose outline the catalogue lacks, the
// built-in section's (nullopt: that one, or an outline with no depth where
// the spar stands, at the chord fraction zeta). A spar away from the thickest
// point is lower than the section's largest thickness, and flanges sized for
// that would be over their allowable in the wing; the box's rear web, further
// aft, is lower still.
std::optional<DepthProfile> panel_profile(const aircraft::AircraftSpec& spec, int panel_airfoil_id, double zeta,
                                          double typed) {
    const int id = panel_airfoil_id != 0 ? panel_airfoil_id : spec.wing_airfoil_id;
    if (id == 0) return std::nullopt;
    std::shared_ptr<const Eigen::MatrixX2d> points;
    try {
        points = airfoil_source::coordinates(id);
    } catch (const std::exception&) {
        return std::nullopt;  // a catalogue that cannot be read knows no outline
    }
    if (!points) return std::nullopt;
    const double depth = section_depth_ratio(*points, zeta);
    if (!std::isfinite(depth)) return std::nullopt;
    if (!spec.airfoil_scale) return [points](double x) { return section_depth_ratio(*points, x); };
    double largest = 0.0;
    constexpr int SAMPLES = 400;
    for (int k = 0; k <= SAMPLES; ++k) {
        const double d = section_depth_ratio(*points, static_cast<double>(k) / SAMPLES);
        if (std::isfinite(d)) largest = std::max(largest, d);
    }
    largest = std::max(largest, depth);
    if (!(largest > 0.0)) return std::nullopt;
    return [points, typed, largest](double x) { return typed * section_depth_ratio(*points, x) / largest; };
}

}  // namespace

WoodSparPanel::StationSections WoodSparPanel::_station_sections(const std::vector<std::pair<double, double>>& table) {
    thickness_label = QStringLiteral("入力した翼厚比（全翼幅）");
    const aircraft::AircraftSpec* spec = airframe();
    if (!spec || table.empty()) return {};
    const std::vector<aircraft::PlanformStation> breaks = spec->planform_stations();
    const double typed = thickness->value();
    const double zeta = axis_position->value();
    std::vector<std::optional<DepthProfile>> own;  // one a panel, breaks.size() - 1; nullopt: the built-in section
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
        own.push_back(panel_profile(*spec, breaks[i].airfoil_id, zeta, typed));
    if (own.empty()) return {};
    // Shared by the stations' profiles, which outlive this call.
    const auto sections_of = std::make_shared<const std::vector<std::optional<DepthProfile>>>(std::move(own));
    const auto depth_of = [sections_of, typed](std::size_t panel, double x) {
        const std::optional<DepthProfile>& section = (*sections_of)[panel];
        return section ? (*section)(x) : builtin_depth(x, typed);
    };
    // A panel's section holds from its inner break to its outer one, except
    // just outboard of an inner break, where the loft blends it with the
    // inboard panel's over the blend width. A station on a break or inside a
    // band takes the thinner of the two sections, since the spar runs
    // straight from it to its neighbours while the blended depth there lies
    // between the two; so does the box's rear web, at every chord fraction.
    const double half = std::max(0.5 * spec->span_m, 1e-6);
    const double blend = std::max(spec->airfoil_blend_m, 0.0) / half;
    const double half_span = table.back().first;
    StationSections out;
    for (const auto& [wst, chord] : table) {
        const double s = half_span > 0.0 ? wst / half_span : 0.0;
        std::vector<std::size_t> sections;  // the panels whose sections hold at the station
        for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
            const double s0 = breaks[i].s, s1 = breaks[i + 1].s;
            const bool inside = s >= s0 - 1e-9 && s <= s1 + 1e-9;
            const bool band = i > 0 && s >= s0 - 1e-9 && s <= s0 + std::min(blend, s1 - s0) + 1e-9;
            if (inside) sections.push_back(i);
            if (band) sections.push_back(i - 1);
        }
        const auto thinnest = [depth_of, sections, typed](double x) {
            double ratio = std::numeric_limits<double>::infinity();
            for (const std::size_t i : sections) ratio = std::min(ratio, depth_of(i, x));
            return std::isfinite(ratio) ? ratio : typed;
        };
        out.axis_ratios.push_back(thinnest(zeta));
        out.profiles.emplace_back(thinnest);
    }
    const auto known =
        std::count_if(sections_of->begin(), sections_of->end(), [](const auto& t) { return t.has_value(); });
    thickness_label = known == static_cast<long>(sections_of->size())
                          ? QStringLiteral("各翼型の構造主軸 ζ での翼厚（翼幅方向に変化）")
                      : known > 0 ? QStringLiteral("各翼型の構造主軸 ζ での翼厚（外形の分からない翼型は内蔵翼型の厚み分布）")
                                  : QStringLiteral("内蔵翼型 (NACA 4 桁の厚み分布) の構造主軸 ζ での翼厚");
    return out;
}

SectionPolar WoodSparPanel::_polar() {
    const aircraft::AircraftSpec* spec = airframe();
    const int64_t id = spec ? spec->wing_airfoil_id : 0;
    if (id != 0) {
        if (auto stored = airfoil_source::polar(id)) {
            const std::string name = airfoil_source::name_of(id, "主翼翼型");
            polar_label = QStringLiteral("翼型DBの解析結果（") + q(name) + QStringLiteral("）");
            return polar_from_table(to_vector(stored->alpha_deg), to_vector(stored->cl), to_vector(stored->cd));
        }
    }
    // The sections' zero-lift angle (that of a symmetric section is a true 0);
    // flight_alpha0_deg is the whole wing's, which washout sets apart.
    double zero_lift = spec ? aircraft::sections_zero_lift_deg(*spec) : -3.0;
    if (!std::isfinite(zero_lift)) zero_lift = -3.0;
    polar_label = QStringLiteral("簡易式（零揚力角 ") + fixed_text(zero_lift, 1) + QStringLiteral("°）");
    return simple_polar(zero_lift);
}

SparInputs WoodSparPanel::settings() {
    const SectionPolar polar = _polar();
    SparInputs in;
    in.mass_kg = mass->value();
    in.area_m2 = area->value();
    in.span_m = span->value();
    in.cl_max = cl_max->value();
    in.wing_mass_kg = wing_mass->value();
    in.stations = _station_table();
    StationSections sections = _station_sections(in.stations);
    in.station_thickness_ratios = std::move(sections.axis_ratios);
    in.station_depth_profiles = std::move(sections.profiles);
    in.n1 = n1->value();
    in.n2 = n2->value();
    in.speed_dive = speed_dive->value();
    in.speed_cruise = speed_cruise->value();
    in.safety_factor = safety->value();
    in.deflection_load_factor = deflection_load->value();
    in.cm_ac = cm_ac->value();
    in.axis_position = axis_position->value();
    in.axis_angle_deg = axis_angle->value();
    in.alpha_of_cl = polar.alpha_of;
    in.cd_of_cl = polar.drag_of;
    in.thickness_ratio = thickness->value();
    in.spar_height_margin_mm = height_margin->value();
    in.flange_width_root_mm = flange_root->value();
    in.flange_width_tip_mm = flange_tip->value();
    in.flange_margin = flange_margin->value();
    in.flange_min_mm = flange_min->value();
    in.web_thickness_mm = web_thickness->value();
    in.box_web_thickness_mm = box_web_thickness->value();
    in.box_width_root_mm = box_root->value();
    in.box_width_tip_mm = box_tip->value();
    in.flange_material = FLANGE_MATERIALS.at(static_cast<size_t>(std::max(material->currentData().toInt(), 0)));
    in.web_shear_allowable = web_allowable->value();
    in.web_shear_modulus = web_modulus->value();
    in.box_shear_modulus = web_modulus->value();
    // The spar runs along the swept quarter-chord line of the airframe's
    // wing and up its dihedral, read afresh as the chords are.
    const aircraft::AircraftSpec* spec = airframe();
    in.sweep_deg = spec ? spec->sweep_deg : 0.0;
    if (spec) {
        in.dihedral_deg = spec->dihedral_deg;
        in.dihedral_outer_deg = spec->dihedral_outer_deg;
        in.dihedral_break = spec->dihedral_break;
    }
    return in;
}

// ---- Calculation, results and CSV --------------------------------------------

std::optional<std::pair<SparInputs, SparResult>> WoodSparPanel::_trial() {
    try {
        SparInputs in = settings();
        SparResult r = solve_spar(in);
        return std::make_pair(std::move(in), std::move(r));
    } catch (const std::exception& e) {
        prompts->warn(this, TITLE, q(error_text(e)));
    }
    return std::nullopt;
}

void WoodSparPanel::calculate() {
    // A number a box cannot read is told, not sized with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    auto trial = _trial();
    if (!trial) return;
    // Flanges left over their allowables between the stations are no sized
    // spar: the run fails with the reason, as a refused input does.
    if (const ConvergenceRecord& record = trial->second.convergence; !record.converged()) {
        prompts->warn(this, TITLE, q(record.message()));
        return;
    }
    inputs = std::move(trial->first);
    result = std::move(trial->second);
    _fill_plots(*inputs, *result);
    _fill_table(*result);
    _fill_summary(*inputs, *result);
    csv_button->setEnabled(true);
}

void WoodSparPanel::suggest_flange_width(double target) {
    // A number a box cannot read is told, not sized with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    const auto trial = _trial();
    if (!trial) return;
    const auto& [in, r] = *trial;
    const double compress = in.flange_material.compress;
    const Eigen::Index n = r.station_mm.size();
    const auto need = [&](Eigen::Index i) {
        // The strength ratio of the flanges' own depth, inside the box plywood.
        const double depth = r.flange_depth_mm[i];
        return r.ultimate_moment[i] * 1000.0 / std::max(compress * depth * depth * target, 1e-9);
    };
    const double root = std::ceil(need(0));
    const Eigen::Index k = std::max<Eigen::Index>(n / 2, 2);
    double inner = -INFINITY;
    for (Eigen::Index i = 1; i < k; ++i) inner = std::max(inner, need(i));
    const double tip = std::max(flange_tip->minimum(), std::min(0.3 * root, std::ceil(inner)));
    flange_root->setValue(std::min(root, flange_root->maximum()));
    flange_tip->setValue(std::min(std::max(tip, 5.0), flange_tip->maximum()));
    status->setText(QStringLiteral("曲げ強度 ") + fixed_text(target, 2) + QStringLiteral(" を目安に、フランジ幅を翼根 ") +
                    fixed_text(flange_root->value(), 0) + QStringLiteral(" mm / 翼端 ") + fixed_text(flange_tip->value(), 0) +
                    QStringLiteral(" mm にしました。この幅で「桁を計算」を押してください。"));
}

void WoodSparPanel::_fill_plots(const SparInputs& in, const SparResult& r) {
    const auto [upper, lower] = envelope_outline(in.mass_kg, in.area_m2, in.cl_max, in.n1, in.n2, in.speed_dive);
    const auto outline = [](const QString& name, const Outline& points) {
        PlotSeries s{name, {}, {}, {}};
        for (const auto& [v, n] : points) {
            s.x.push_back(v);
            s.y.push_back(n);
        }
        return s;
    };
    PlotSeries case_points{QStringLiteral("荷重ケース"), {}, {}, QStringLiteral("points")};
    for (const auto& [key, loads] : r.cases) {
        case_points.x.push_back(loads.load_case.speed);
        case_points.y.push_back(loads.load_case.load_factor);
    }
    plot_envelope->set_series({outline(QStringLiteral("包囲線"), upper), outline(QStringLiteral("下側"), lower), case_points},
                              QStringLiteral("速度 V [m/s]"));

    const std::vector<double> x = to_vector(r.station_mm.matrix());
    const auto line = [&](const QString& name, const ArrayXd& y) {
        return PlotSeries{name, x, to_vector(y.matrix()), {}};
    };
    std::vector<PlotSeries> load, torque, twist;
    for (const auto& [key, loads] : r.cases) load.push_back(line(q(key) + QStringLiteral(" F"), loads.net_shear));
    for (const auto& [key, loads] : r.cases) load.push_back(line(q(key) + QStringLiteral(" M"), loads.net_moment));
    for (const auto& [key, loads] : r.cases) torque.push_back(line(q(key), loads.torque));
    for (const auto& [key, angles] : r.twist_deg) twist.push_back(line(q(key), angles));
    plot_load->set_series(load);
    plot_torque->set_series(torque);
    plot_flange->set_series({line(QStringLiteral("Hu 最低"), r.flange_upper_min), line(QStringLiteral("Hl 最低"), r.flange_lower_min),
                             line(QStringLiteral("Hu 採用"), r.flange_upper), line(QStringLiteral("Hl 採用"), r.flange_lower),
                             line(QStringLiteral("桁高さ H"), r.height_mm)});
    plot_box->set_series({line(QStringLiteral("ボックス幅"), r.box_width_mm), line(QStringLiteral("最低ボックス幅"), r.box_width_min),
                          line(QStringLiteral("t1 最低"), r.web_thickness_min), line(QStringLiteral("t2 最低"), r.box_web_thickness_min)});
    plot_deflection->set_series(
        {line(short_general(in.deflection_load_factor) + QStringLiteral(" G たわみ"), r.deflection_mm)});
    plot_twist->set_series(twist);
}

namespace {

// The eighteen column values of one station; NaN for a twist the result lacks.
std::array<double, 18> row_values(const SparResult& r, const CaseLoads& design, const ArrayXd* twist, Eigen::Index i) {
    return {r.station_mm[i],       r.chord_mm[i],          r.height_mm[i],          r.flange_width_mm[i],
            design.net_shear[i],   design.net_moment[i],   r.max_torque[i],         r.flange_upper_min[i],
            r.flange_lower_min[i], r.flange_upper[i],      r.flange_lower[i],       r.glue_required_mm[i],
            r.box_width_min[i],    r.web_thickness_min[i], r.box_web_thickness_min[i], r.inertia_mm4[i],
            r.deflection_mm[i],    twist ? (*twist)[i] : NAN};
}

const ArrayXd* design_twist(const SparResult& r) {
    const auto it = r.twist_deg.find(r.design_case);
    return it == r.twist_deg.end() ? nullptr : &it->second;
}

}  // namespace

void WoodSparPanel::_fill_table(const SparResult& r) {
    const CaseLoads& design = r.cases.at(r.design_case);
    const ArrayXd* twist = design_twist(r);
    // The sized parts (flange width and thicknesses, glue depth, box width,
    // web thicknesses) are rounded up: a spar built to the figures shown
    // meets its allowable.
    const auto size = [](double value, int digits) {
        return std::isfinite(value) ? fixed_text_up(value, digits) : QStringLiteral("—");
    };
    const Eigen::Index n = r.station_mm.size();
    table->setRowCount(static_cast<int>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto v = row_values(r, design, twist, i);
        const QStringList texts = {
            fixed_text(v[0], 0), fixed_text(v[1], 0), fixed_text(v[2], 1), size(v[3], 1),  fixed_text(v[4], 1),
            fixed_text(v[5], 1), fixed_text(v[6], 2), size(v[7], 1),       size(v[8], 1),  size(v[9], 1),
            size(v[10], 1),      size(v[11], 2),      size(v[12], 1),      size(v[13], 2), size(v[14], 2),
            q(format_real(v[15], 3, 'e')),    fixed_text(v[16], 1),
            twist ? q(format_real(v[17], 2, 'f', true)) : QStringLiteral("—")};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(static_cast<int>(i), c, item);
        }
    }
}

namespace {

// "縁応力 σ=M·y/I 12 断面, チャート 3 断面": how many stations each check sized.
QString sized_by_counts(const std::vector<FlangeCheck>& checks) {
    const std::pair<FlangeCheck, const char*> names[] = {{FlangeCheck::extreme_fibre, "縁応力 σ=M·y/I "},
                                                         {FlangeCheck::widened, "幅を拡大 "},
                                                         {FlangeCheck::chart, "チャート "},
                                                         {FlangeCheck::minimum, "最小厚み "}};
    QStringList parts;
    for (const auto& [check, name] : names) {
        const auto count = std::count(checks.begin(), checks.end(), check);
        if (count > 0) parts << QString::fromUtf8(name) + QString::number(count) + QStringLiteral(" 断面");
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void WoodSparPanel::_fill_summary(const SparInputs& in, const SparResult& r) {
    const CaseLoads& design = r.cases.at(r.design_case);
    const LoadCase& c = design.load_case;
    const double total = r.flange_mass_kg + r.web_mass_kg + r.box_mass_kg;
    // Required sizes rounded up, as in the table.
    const auto or_dash = [](double v) { return std::isfinite(v) ? fixed_text_up(v, 1) : QStringLiteral("—"); };
    const Eigen::Index tip = r.station_mm.size() - 1;
    QStringList twists;
    for (const auto& [key, angles] : r.twist_deg)
        twists << q(key) + QLatin1Char(' ') + q(format_real(angles[tip], 2, 'f', true)) + QStringLiteral("°");
    QStringList lines = {
        QStringLiteral("設計ケース ") + q(c.label) + QStringLiteral(": V=") + fixed_text(c.speed, 1) + QStringLiteral(" m/s, n=") +
            fixed_text(c.load_factor, 1) + QStringLiteral(" G, CL=") + fixed_text(c.cl, 2) + QStringLiteral(", α=") +
            fixed_text(c.alpha_deg, 1) + QStringLiteral("°, Cn=") + fixed_text(c.cn, 2) + QStringLiteral(", Ct=") +
            q(format_real(c.ct, 3, 'f', true)) + QStringLiteral(", Cmζ=") + q(format_real(c.cm_axis, 3, 'f', true)),
        QStringLiteral("翼根: 正味剪断 ") + fixed_text(design.net_shear[0], 1) + QStringLiteral(" kgf / 正味曲げ ") +
            fixed_text(design.net_moment[0], 1) + QStringLiteral(" kgf·m → 終極 ") + fixed_text(r.ultimate_moment[0], 1) +
            QStringLiteral(" kgf·m （安全率 ") + fixed_text(in.safety_factor, 2) + QStringLiteral("）"),
        QStringLiteral("翼根フランジ最低厚み: 上 ") + or_dash(r.flange_upper_min[0]) + QStringLiteral(" mm / 下 ") +
            or_dash(r.flange_lower_min[0]) + QStringLiteral(" mm\u3000断面二次モーメント ") +
            q(format_real(r.inertia_mm4[0], 2, 'e')) + QStringLiteral(" mm⁴") +
            // The table's H is the spar's height; the flanges lie in less of it.
            QStringLiteral("（フランジは桁高さ H から上下のボックスウェブ 2·t2 を除いた ") + fixed_text(r.flange_depth_mm[0], 1) +
            QStringLiteral(" mm の中で決めています）"),
        QStringLiteral("フランジの決定 (縁応力/許容応力 最大 ") + fixed_text(r.flange_stress_ratio.maxCoeff(), 2) +
            QStringLiteral("): 上 ") + sized_by_counts(r.upper_sized_by) + QStringLiteral(" / 下 ") +
            sized_by_counts(r.lower_sized_by),
        QStringLiteral("翼根の板厚: 桁ウェブ t1 ≥ ") + fixed_text_up(r.web_thickness_min[0], 2) + QStringLiteral(" mm (ケース ") +
            q(r.web_case.front()) + QStringLiteral("、捩りと剪断の流れ、終極) / ボックスウェブ t2 ≥ ") +
            fixed_text_up(r.box_web_thickness_min[0], 2) + QStringLiteral(" mm (ケース ") + q(r.box_case.front()) +
            QStringLiteral("、捩り、終極)"),
        // The spar web is sized as the flanges and the box are: the typed t1
        // is the least, and a thicker web the flows need is said so here.
        QStringLiteral("桁ウェブ t1 採用 ") + fixed_text_up(r.web_thickness_mm, 2) +
            (r.web_thickness_mm > in.web_thickness_mm
                 ? QStringLiteral(" mm（入力の ") + fixed_text(in.web_thickness_mm, 1) +
                       QStringLiteral(" mm では終極の剪断と捩りの流れに薄すぎるため厚くしました）")
                 : QStringLiteral(" mm（入力のまま）")),
        QStringLiteral("最低ボックス幅(翼根) ") + fixed_text_up(r.box_width_min[0], 1) + QStringLiteral(" mm\u3000翼端たわみ ") +
            fixed_text(r.deflection_mm[tip], 0) + QStringLiteral(" mm （") + short_general(in.deflection_load_factor) +
            QStringLiteral(" G, 半スパンの ") +
            fixed_text(100.0 * r.deflection_mm[tip] / std::max(r.station_mm[tip], 1.0), 1) + QStringLiteral("%）"),
        QStringLiteral("翼端捩れ角: ") + twists.join(QStringLiteral(" / ")),
        QStringLiteral("桁重量(片翼): フランジ ") + fixed_text(r.flange_mass_kg, 2) + QStringLiteral(" + ウェブ ") +
            fixed_text(r.web_mass_kg, 2) + QStringLiteral(" + ボックス ") + fixed_text(r.box_mass_kg, 2) + QStringLiteral(" = ") +
            fixed_text(total, 2) + QStringLiteral(" kg"),
        QStringLiteral("翼型の極曲線: ") + polar_label,
    };
    // The spar's height follows the airfoils' own depth at the structural
    // axis where they are known; the summary says so, the typed ratio
    // standing otherwise.
    if (!in.station_thickness_ratios.empty()) lines << QStringLiteral("桁高さの翼厚比: ") + thickness_label;
    if (!r.warnings.empty()) {
        QStringList warnings;
        for (const auto& w : r.warnings) warnings << q(w);
        lines << QStringLiteral("注意: ") + warnings.join(QStringLiteral(" / "));
    }
    summary->setText(lines.join(QLatin1Char('\n')));
    status->setText(QStringLiteral("計算しました。設計ケース ") + q(c.label) + QStringLiteral("、翼根終極曲げ ") +
                    fixed_text(r.ultimate_moment[0], 0) + QStringLiteral(" kgf·m（") +
                    fixed_text(r.ultimate_moment[0] * KGF_TO_N, 0) + QStringLiteral(" N·m）、桁重量 片翼 ") +
                    fixed_text(total, 2) + QStringLiteral(" kg。"));
}

void WoodSparPanel::export_csv() {
    if (!result) return;
    const QString path = prompts->ask_save_path(this, QStringLiteral("木製ボックス桁の結果をCSV保存"),
                                                QStringLiteral("wood_spar.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    const SparResult& r = *result;
    const CaseLoads& design = r.cases.at(r.design_case);
    const ArrayXd* twist = design_twist(r);
    try {
        CsvWriter csv(path.toStdString());
        std::vector<std::string> header;
        for (const auto& title : COLUMNS) header.push_back(title.toStdString());
        csv.write_record(header);
        for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
            const auto v = row_values(r, design, twist, i);
            std::vector<std::string> fields;
            for (size_t c = 0; c < v.size(); ++c)
                fields.push_back(c == 17 && !twist ? std::string() : format_repr(v[c]));
            csv.write_record(fields);
        }
        csv.close();
    } catch (const std::exception& e) {
        // The file is written aside and put in place only when complete, so
        // an earlier file of that name is kept as it was.
        prompts->warn(this, TITLE, QStringLiteral("CSV を保存できませんでした: ") +
                                            LanguageManager::with_user_path(q(error_message(e)), path));
        return;
    }
    LanguageManager::write_composed(status, QStringLiteral("CSV を保存しました: ") + LanguageManager::user_part(path));
}

}  // namespace halvane::structure
