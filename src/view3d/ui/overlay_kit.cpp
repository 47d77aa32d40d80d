#include "view3d/ui/overlay_kit.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "common/ui/spin_boxes.h"
#include "geometry3d/view_math.h"

namespace halvane::overlay {

// ------------------------------------------------------------ projection

OverlayProjector::OverlayProjector(const OverlayCamera& camera)
    : _width(std::max(camera.width, 1)), _height(std::max(camera.height, 1)) {
    const double aspect = static_cast<double>(_width) / static_cast<double>(_height);
    const Eigen::Matrix4d proj = perspective_matrix(40.0, aspect, 0.01, 100.0);
    const double eye_dist = camera.zoom * camera.model_radius * 2.2;
    const Eigen::Matrix4d view =
        look_at_matrix(Eigen::Vector3d(0.0, 0.0, eye_dist), Eigen::Vector3d::Zero(), Eigen::Vector3d(0.0, 1.0, 0.0));
    Eigen::Matrix4d rot = Eigen::Matrix4d::Identity();
    rot.topLeftCorner<3, 3>() = camera.rotation;
    const Eigen::Vector3d& c = camera.center;
    _matrix = proj * (view * translate_matrix(camera.pan_x, camera.pan_y, 0.0) * rot *
                      rotate_x_matrix(camera.spin_deg) * translate_matrix(-c.x(), -c.y(), -c.z()));
}

std::optional<QPoint> OverlayProjector::operator()(const Eigen::Vector3d& point) const {
    const Eigen::Vector4d clip = _matrix * Eigen::Vector4d(point.x(), point.y(), point.z(), 1.0);
    if (std::abs(clip.w()) < 1e-9) return std::nullopt;
    const double nx = clip.x() / clip.w();
    const double ny = clip.y() / clip.w();
    const double px = (nx * 0.5 + 0.5) * _width;
    const double py = (1.0 - (ny * 0.5 + 0.5)) * _height;
    return QPoint(static_cast<int>(px), static_cast<int>(py));
}

// ---------------------------------------------------------------- lines

void arrow(QPainter& painter, QPoint tip, QPoint other) {
    double vx = tip.x() - other.x();
    double vy = tip.y() - other.y();
    const double n = std::hypot(vx, vy);
    if (n < 1e-6) return;
    vx /= n;
    vy /= n;
    const double base_x = tip.x() - 10.0 * vx;
    const double base_y = tip.y() - 10.0 * vy;
    for (double sign : {1.0, -1.0}) {
        const double qx = base_x + 4.0 * sign * -vy;
        const double qy = base_y + 4.0 * sign * vx;
        painter.drawLine(tip, QPoint(static_cast<int>(qx), static_cast<int>(qy)));
    }
}

void draw_lines(QPainter& painter, const std::vector<OverlayLine>& lines) {
    painter.setPen(QPen(LINE_COLOR, LINE_W));
    for (const OverlayLine& line : lines) {
        painter.drawLine(line.p1, line.p2);
        if (line.kind == OverlayLine::Dim) {
            arrow(painter, line.p1, line.p2);
            arrow(painter, line.p2, line.p1);
        }
    }
}

void paint_lines(QWidget* device, const std::vector<OverlayLine>& lines) {
    if (lines.empty()) return;
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw_lines(painter, lines);
}

// -------------------------------------------------------- inputs, placement

QDoubleSpinBox* make_spin(QWidget* parent, double lo, double hi, double step, int decimals, const QString& suffix,
                          int width) {
    QDoubleSpinBox* box = new_number_box(parent);
    box->setRange(lo, hi);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    box->setStyleSheet(BOX_STYLE);
    box->setFixedSize(width + 12, 42);
    box->setToolTip(SPIN_TOOL_TIP);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setKeyboardTracking(false);
    return box;
}

QLabel* make_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(LABEL_STYLE);
    label->adjustSize();
    return label;
}

QLabel* caption(const Captions& captions, const std::string& key) {
    for (const auto& [name, label] : captions) {
        if (name == key) return label;
    }
    return nullptr;
}

void place(QWidget* widget, double cx, double cy, bool visible) {
    if (!visible) {
        widget->hide();
        return;
    }
    if (widget->minimumSize() != widget->maximumSize()) widget->adjustSize();
    // Real halves, then truncation toward zero (not rounding, not floor).
    const int x = static_cast<int>(cx - widget->width() / 2.0);
    const int y = static_cast<int>(cy - widget->height() / 2.0);
    widget->move(x, y);
    widget->show();
    widget->raise();
}

int slot(int k, int count, int lo, int hi) {
    if (count <= 1) return static_cast<int>(floor_div(static_cast<long long>(lo) + hi, 2));
    return static_cast<int>(lo + static_cast<double>(hi - lo) * k / (count - 1));
}

QPoint floor_mid(QPoint a, QPoint b) {
    return QPoint(static_cast<int>(floor_div(static_cast<long long>(a.x()) + b.x(), 2)),
                  static_cast<int>(floor_div(static_cast<long long>(a.y()) + b.y(), 2)));
}

int label_x(int cx, int width, int gap) { return cx < 0.5 * width ? cx + gap : cx - gap; }

bool overlaps_others(const QWidget* parent, const std::vector<const QWidget*>& widgets, int margin) {
    for (const QWidget* widget : widgets) {
        const QRect grown = widget->geometry().adjusted(-margin, -margin, margin, margin);
        for (const QObject* child : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(child);
            if (!other || other->isHidden()) continue;
            if (std::find(widgets.begin(), widgets.end(), other) != widgets.end()) continue;
            if (grown.intersects(other->geometry())) return true;
        }
    }
    return false;
}

QRect footprint(QWidget* widget, double cx, double cy) {
    if (widget->minimumSize() != widget->maximumSize()) widget->adjustSize();
    const int x = static_cast<int>(cx - widget->width() / 2.0);
    const int y = static_cast<int>(cy - widget->height() / 2.0);
    return QRect(x, y, widget->width(), widget->height());
}

std::vector<int> clearing_offsets(const std::vector<Footprint>& footprints, int groups, int top, int bottom,
                                  int margin, int step, int reach) {
    std::vector<int> offsets(static_cast<size_t>(std::max(groups, 0)), 0);
    std::vector<QRect> settled;
    for (const Footprint& f : footprints) {
        if (f.group < 0 || f.group >= groups) settled.push_back(f.rect);
    }
    for (int g = 0; g < groups; ++g) {
        std::vector<QRect> own;
        for (const Footprint& f : footprints) {
            if (f.group == g) own.push_back(f.rect);
        }
        auto clear_at = [&](int dy) {
            for (const QRect& r : own) {
                const QRect moved = r.translated(0, dy);
                if (dy != 0 && (moved.top() < top || moved.bottom() > bottom)) return false;
                const QRect grown = moved.adjusted(-margin, -margin, margin, margin);
                for (const QRect& other : settled) {
                    if (grown.intersects(other)) return false;
                }
            }
            return true;
        };
        int chosen = 0;
        if (!clear_at(0)) {
            for (int distance = step; step > 0 && distance <= reach; distance += step) {
                if (clear_at(distance)) {
                    chosen = distance;
                    break;
                }
                if (clear_at(-distance)) {
                    chosen = -distance;
                    break;
                }
            }
        }
        offsets[static_cast<size_t>(g)] = chosen;
        for (const QRect& r : own) settled.push_back(r.translated(0, chosen));
    }
    return offsets;
}

QRect group_area(const std::vector<Footprint>& footprints, int group) {
    QRect area;
    for (const Footprint& f : footprints) {
        if (f.group == group) area = area.united(f.rect);
    }
    return area;
}

void follow(std::vector<OverlayLine>& lines, const std::vector<Footprint>& footprints,
            const std::vector<int>& offsets, int reach) {
    for (OverlayLine& line : lines) {
        if (line.kind != OverlayLine::Leader) continue;
        const Footprint* nearest = nullptr;
        long long best = 0;
        for (const Footprint& f : footprints) {
            if (!f.rect.adjusted(-reach, -reach, reach, reach).contains(line.p2)) continue;
            const QPoint d = f.rect.center() - line.p2;
            const long long distance = static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y();
            if (!nearest || distance < best) {
                nearest = &f;
                best = distance;
            }
        }
        if (nearest && nearest->group >= 0 && nearest->group < static_cast<int>(offsets.size()))
            line.p2.ry() += offsets[static_cast<size_t>(nearest->group)];
    }
}

}  // namespace halvane::overlay
