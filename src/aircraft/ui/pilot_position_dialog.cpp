#include "aircraft/ui/pilot_position_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "aircraft/ui/aircraft_view.h"
#include "common/number_text.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "view3d/ui/dialog_values.h"

namespace halvane {

namespace {

QString signed_metres(double value) { return QString::fromStdString(format_real(value, 3, 'f', true)); }

QDoubleSpinBox* offset_spin(double lo, double hi, double value) {
    auto* box = new_number_box();
    box->setRange(lo, hi);
    box->setDecimals(3);
    box->setSingleStep(0.05);
    box->setSuffix(QStringLiteral(" m"));
    box->setValue(value);
    return box;
}

}  // namespace

std::pair<double, double> standard_pilot_offsets(aircraft::AircraftKind kind) {
    return {kind == aircraft::AircraftKind::Glider ? 0.5 : 0.0, 0.0};
}

// ------------------------------------------------------------ PilotPositionCanvas

PilotPositionCanvas::PilotPositionCanvas(const MeshVertices& fuselage_vertices, const MeshVertices& pilot_vertices,
                                         double z, double y, Changed on_changed, QWidget* parent)
    : QWidget(parent),
      fuselage(fuselage_vertices),
      pilot(pilot_vertices),
      base_z_offset(z),
      base_y_offset(y),
      z_offset(z),
      y_offset(y),
      changed(std::move(on_changed)) {
    setMinimumSize(680, 330);
    setCursor(Qt::OpenHandCursor);

    double lo_z = 0.0, hi_z = 0.0, lo_y = 0.0, hi_y = 0.0;
    bool any = false;
    for (const MeshVertices* set : {&fuselage, &pilot}) {
        if (set->rows() == 0) continue;
        const double set_lo_z = set->col(2).minCoeff(), set_hi_z = set->col(2).maxCoeff();
        const double set_lo_y = set->col(1).minCoeff(), set_hi_y = set->col(1).maxCoeff();
        lo_z = any ? std::min(lo_z, set_lo_z) : set_lo_z;
        hi_z = any ? std::max(hi_z, set_hi_z) : set_hi_z;
        lo_y = any ? std::min(lo_y, set_lo_y) : set_lo_y;
        hi_y = any ? std::max(hi_y, set_hi_y) : set_hi_y;
        any = true;
    }
    // A margin round the shapes, then room to drag the pilot.
    z_min = lo_z - 0.25 - 0.8;
    z_max = hi_z + 0.25 + 0.8;
    y_min = lo_y - 0.22 - 0.45;
    y_max = hi_y + 0.22 + 0.45;
}

void PilotPositionCanvas::set_offsets(double z, double y) {
    z_offset = z;
    y_offset = y;
    update();
}

PilotPositionCanvas::Mapping PilotPositionCanvas::_mapping() {
    const double area_left = 58.0, area_top = 28.0;
    const double area_width = std::max(width() - 82.0, 80.0);
    const double area_height = std::max(height() - 76.0, 80.0);
    scale = std::min(area_width / std::max(z_max - z_min, 1e-9), area_height / std::max(y_max - y_min, 1e-9));
    const double left = area_left + (area_width - (z_max - z_min) * scale) * 0.5;
    const double bottom = area_top + area_height - (area_height - (y_max - y_min) * scale) * 0.5;
    const double s = scale;
    return [this, left, bottom, s](double z, double y) {
        return QPointF(left + (z - z_min) * s, bottom - (y - y_min) * s);
    };
}

std::vector<std::pair<double, double>> PilotPositionCanvas::_side_outline(const MeshVertices& vertices) {
    std::map<double, std::pair<double, double>> slices;  // rounded Z -> (lowest, highest) Y
    for (Eigen::Index i = 0; i < vertices.rows(); ++i) {
        const double z = round_decimals(vertices(i, 2), 6);
        const double y = vertices(i, 1);
        auto [it, fresh] = slices.try_emplace(z, y, y);
        if (!fresh) {
            it->second.first = std::min(it->second.first, y);
            it->second.second = std::max(it->second.second, y);
        }
    }
    std::vector<std::pair<double, double>> upper, lower;
    for (const auto& [z, range] : slices) {
        upper.emplace_back(z, range.second);
        lower.emplace_back(z, range.first);
    }
    std::sort(upper.begin(), upper.end());
    std::sort(lower.begin(), lower.end(), std::greater<>());
    upper.insert(upper.end(), lower.begin(), lower.end());
    return upper;
}

void PilotPositionCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor(QStringLiteral("#f8fafc")));
    const Mapping to_point = _mapping();

    painter.setPen(QPen(QColor(QStringLiteral("#d9e1e8")), 1));
    for (double z = std::ceil(2.0 * z_min) / 2.0; z <= z_max; z += 0.5) {
        painter.drawLine(to_point(z, y_min), to_point(z, y_max));
    }
    for (double y = std::ceil(2.0 * y_min) / 2.0; y <= y_max; y += 0.5) {
        painter.drawLine(to_point(z_min, y), to_point(z_max, y));
    }
    painter.setPen(QPen(QColor(QStringLiteral("#78909c")), 1, Qt::DashLine));
    painter.drawLine(to_point(z_min, 0.0), to_point(z_max, 0.0));

    QPolygonF outline;
    for (const auto& [z, y] : _side_outline(fuselage)) outline << to_point(z, y);
    painter.setPen(QPen(QColor(QStringLiteral("#263746")), 2.0));
    painter.setBrush(QColor(218, 226, 234, 115));
    painter.drawPolygon(outline);
    painter.setBrush(Qt::NoBrush);

    const double dz = z_offset - base_z_offset;
    const double dy = y_offset - base_y_offset;
    const Eigen::Index m = pilot.rows();
    const Eigen::Index step = std::max<Eigen::Index>(m / 1800, 1);
    QPolygonF cloud;
    for (Eigen::Index i = 0; i < m; i += step) cloud << to_point(pilot(i, 2) + dz, pilot(i, 1) + dy);
    painter.setPen(QPen(QColor(QStringLiteral("#173d7a")), 2.2));
    painter.drawPoints(cloud);
    if (m > 0) {
        const QPointF p = to_point(pilot.col(2).mean() + dz, pilot.col(1).mean() + dy);
        painter.setPen(QPen(QColor(QStringLiteral("#d62828")), 1.5));
        painter.drawLine(p - QPointF(8, 0), p + QPointF(8, 0));
        painter.drawLine(p - QPointF(0, 8), p + QPointF(0, 8));
    }

    painter.setPen(QColor(QStringLiteral("#263746")));
    // Painted texts follow the interface language as they are drawn.
    painter.drawText(QPointF(12, 20), halvane::tr(QStringLiteral("側面  Y: 機首 → 後方　Z: 上方")));
    painter.drawText(QPointF(12, height() - 12),
                     halvane::tr(QStringLiteral("ドラッグで移動　後方 ") + signed_metres(z_offset) +
                                 QStringLiteral(" m / 上下 ") + signed_metres(y_offset) + QStringLiteral(" m")));
}

void PilotPositionCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging = true;
    last_pos = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PilotPositionCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || scale <= 1e-9) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - last_pos;
    last_pos = event->position();
    const double z = std::min(std::max(z_offset + delta.x() / scale, -3.0), 5.0);
    const double y = std::min(std::max(y_offset - delta.y() / scale, -2.0), 2.0);
    set_offsets(z, y);
    if (changed) changed(z, y);
    event->accept();
}

void PilotPositionCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

// ------------------------------------------------------------ PilotPositionDialog

PilotPositionDialog::PilotPositionDialog(AircraftGLWidget* glwidget, QWidget* parent, Prompts* prompts)
    : PilotPositionDialog(glwidget->parts.at("fuselage").vertices, glwidget->parts.at("pilot_body").vertices,
                          glwidget->pilot_offset_z_m, glwidget->pilot_offset_y_m, glwidget->kind, parent, prompts) {}

PilotPositionDialog::PilotPositionDialog(const MeshVertices& fuselage_vertices, const MeshVertices& pilot_vertices,
                                         double z, double y, aircraft::AircraftKind view_kind, QWidget* parent,
                                         Prompts* prompts)
    : QDialog(parent), kind(view_kind), _prompts(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(QStringLiteral("パイロット位置 — 2次元平面移動"));
    resize(780, 470);
    auto* layout = new QVBoxLayout(this);

    auto* help = new QLabel(
        QStringLiteral("青いパイロットをマウスでドラッグして、側面の Y–Z 平面内を移動します。左右位置 X=0 は変更しません。"),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);

    canvas = new PilotPositionCanvas(fuselage_vertices, pilot_vertices, z, y,
                                     [this](double cz, double cy) { _canvas_changed(cz, cy); }, this);
    layout->addWidget(canvas, 1);

    z_spin = offset_spin(-3.0, 5.0, z);
    y_spin = offset_spin(-2.0, 2.0, y);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("前後オフセット (+後方):"), this));
    row->addWidget(z_spin);
    row->addSpacing(14);
    row->addWidget(new QLabel(QStringLiteral("上下オフセット (+上):"), this));
    row->addWidget(y_spin);
    row->addStretch();
    auto* standard = new QPushButton(QStringLiteral("標準位置"), this);
    row->addWidget(standard);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(z_spin, &QDoubleSpinBox::valueChanged, this, &PilotPositionDialog::_spin_changed);
    connect(y_spin, &QDoubleSpinBox::valueChanged, this, &PilotPositionDialog::_spin_changed);
    // The standard position of the kind of view on screen.
    connect(standard, &QPushButton::clicked, this, [this] {
        const auto [sz, sy] = standard_pilot_offsets(kind);
        _set_values(sz, sy);
    });
    _initial = values();
}

void PilotPositionDialog::accept() {
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    QDialog::accept();
}

void PilotPositionDialog::reject() {
    if (agrees_to_close()) QDialog::reject();
}

bool PilotPositionDialog::_ask_before_closing() {
    const auto named = [](const std::pair<double, double>& offsets) {
        DialogValues v;
        v.insert_or_assign("pilot_offset_z_m", offsets.first);
        v.insert_or_assign("pilot_offset_y_m", offsets.second);
        return v;
    };
    return may_drop_changes(this, *_prompts, changed_entries(named(values()), named(_initial)));
}

void PilotPositionDialog::_canvas_changed(double z, double y) {
    const bool z_blocked = z_spin->blockSignals(true);
    const bool y_blocked = y_spin->blockSignals(true);
    z_spin->setValue(z);
    y_spin->setValue(y);
    z_spin->blockSignals(z_blocked);
    y_spin->blockSignals(y_blocked);
}

void PilotPositionDialog::_spin_changed(double) { canvas->set_offsets(z_spin->value(), y_spin->value()); }

void PilotPositionDialog::_set_values(double z, double y) {
    z_spin->setValue(z);
    y_spin->setValue(y);
    canvas->set_offsets(z, y);
}

std::pair<double, double> PilotPositionDialog::values() const { return {z_spin->value(), y_spin->value()}; }

}  // namespace halvane
