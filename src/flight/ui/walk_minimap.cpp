#include "flight/ui/walk_minimap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/walk_map.h"

namespace halvane::flight {

namespace {

// The map recentres when the walker is further than this share of the span
// from its centre.
constexpr double RECENTRE_SHARE = 0.27;
constexpr double MIN_SPAN_M = 100.0;
constexpr double MAX_SPAN_M = 3200.0;
constexpr double ZOOM_IN = 0.8;
constexpr double ZOOM_OUT = 1.25;
// The title strip (zoom boxes) and the hint strip.
constexpr int TITLE_STRIP = 26;

QString num(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }

}  // namespace

QImage minimap_picture(const lake_scene::PartMap& parts, double cx, double cz, double span) {
    const int n = MINIMAP_PIXELS;
    const std::vector<std::uint8_t> ground = minimap_ground(cx, cz, span, n);
    QImage picture(n, n, QImage::Format_RGB888);
    for (int row = 0; row < n; ++row)
        std::memcpy(picture.scanLine(row), ground.data() + static_cast<std::size_t>(row) * n * 3,
                    static_cast<std::size_t>(n) * 3);
    const std::vector<MinimapTriangle> triangles = minimap_triangles(parts, cx, cz, span, n);
    if (triangles.empty()) return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (const MinimapTriangle& triangle : triangles) {
        painter.setBrush(QColor::fromRgbF(static_cast<float>(triangle.color[0]), static_cast<float>(triangle.color[1]),
                                          static_cast<float>(triangle.color[2])));
        const QPointF corners[3] = {{triangle.corners[0][0], triangle.corners[0][1]},
                                    {triangle.corners[1][0], triangle.corners[1][1]},
                                    {triangle.corners[2][0], triangle.corners[2][1]}};
        painter.drawPolygon(corners, 3);
    }
    return picture;
}

WalkMiniMap::WalkMiniMap(FlightSimWidget& simulator) : QWidget(&simulator), sim(simulator) {
    setFocusPolicy(Qt::NoFocus);
    setFont(QFont(QStringLiteral("Meiryo"), 9));
    setCursor(Qt::CrossCursor);
    setToolTip(QStringLiteral("ダブルクリックで移動 / ホイール・＋－で拡大縮小（湖は左側）"));
    hide();
}

QRectF WalkMiniMap::map_rect() const { return QRectF(5, 27, width() - 10, height() - 53); }

void WalkMiniMap::refresh() {
    const double x = sim.walk.x, z = sim.walk.z;
    if (!image || std::max(std::abs(x - cx), std::abs(z - cz)) > RECENTRE_SHARE * span) {
        cx = x;
        cz = z;
    }
    if (_painted && *_painted == _drawn_now()) return;
    update();
}

WalkMiniMap::Drawn WalkMiniMap::_drawn_now() const {
    return {_current_key(), sim.walk.x, sim.walk.z, sim.walk.yaw, is_english()};
}

void WalkMiniMap::zoom(double factor) {
    span = std::max(MIN_SPAN_M, std::min(MAX_SPAN_M, span * factor));
    cx = sim.walk.x;
    cz = sim.walk.z;
    update();
}

WalkMiniMap::CacheKey WalkMiniMap::_current_key() const {
    CacheKey key{cx, cz, span, {}};
    key.parts.reserve(sim.parts.size());
    for (const auto& [name, part] : sim.parts)
        key.parts.emplace_back(name, static_cast<const void*>(part.verts.data()), part.visible);
    return key;
}

void WalkMiniMap::_background() {
    CacheKey key = _current_key();
    if (cache_key && *cache_key == key && image) return;
    image = minimap_picture(sim.parts, cx, cz, span);
    cache_key = std::move(key);
}

void WalkMiniMap::paintEvent(QPaintEvent* /*event*/) {
    _background();
    _painted = _drawn_now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width(), h = height();
    painter.setPen(QPen(QColor(QStringLiteral("#354550")), 2));
    painter.setBrush(QColor(QStringLiteral("#f5f8f9")));
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 8, 8);

    painter.setPen(QColor(QStringLiteral("#183544")));
    // The map paints its own texts: in the language on show.
    painter.drawText(QRectF(9, 3, w - 75, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     halvane::tr(QStringLiteral("散策マップ\u3000湖 \u2190")));
    painter.drawText(QRectF(w - 62, 2, 28, 23), Qt::AlignCenter, QStringLiteral("\u2212"));
    painter.drawText(QRectF(w - 34, 2, 28, 23), Qt::AlignCenter, QStringLiteral("\uFF0B"));

    const QRectF rect = map_rect();
    if (image) painter.drawImage(rect, *image);

    auto [px, py] = map_point(sim.walk.x, sim.walk.z, cx, cz, span, rect.width());
    py *= rect.height() / rect.width();
    painter.save();
    painter.setClipRect(rect);
    painter.translate(rect.left() + px, rect.top() + py);
    painter.rotate(sim.walk.yaw - 90.0);
    const QPointF arrow[4] = {{0, -11}, {7, 8}, {0, 4}, {-7, 8}};
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(QStringLiteral("#eb681b")));
    painter.drawPolygon(arrow, 4);
    painter.restore();

    painter.setPen(QColor(QStringLiteral("#183544")));
    painter.drawText(QRectF(8, h - 24, w - 16, 21), Qt::AlignCenter,
                     halvane::tr(QStringLiteral("ダブルクリックで移動\u3000幅 ") + num(span, 0) + QStringLiteral(" m")));
}

void WalkMiniMap::wheelEvent(QWheelEvent* event) {
    zoom(event->angleDelta().y() > 0 ? ZOOM_IN : ZOOM_OUT);
    event->accept();
}

void WalkMiniMap::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() == Qt::LeftButton && at.y() < TITLE_STRIP) {
        if (at.x() > width() - 34) zoom(ZOOM_IN);
        else if (at.x() > width() - 62) zoom(ZOOM_OUT);
    }
    event->accept();
}

void WalkMiniMap::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void WalkMiniMap::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void WalkMiniMap::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QRectF rect = map_rect();
    const QPointF at = event->position();
    const bool inside = at.x() >= rect.left() && at.x() <= rect.right() && at.y() >= rect.top() &&
                        at.y() <= rect.bottom();
    if (event->button() != Qt::LeftButton || !inside) return;
    const double u = (at.x() - rect.left()) / rect.width();
    const double v = (at.y() - rect.top()) / rect.height();
    const auto [x, z] = world_point(u, v, cx, cz, span, 1.0);
    if (teleport(sim.walk, x, z)) {
        sim.release_input();
        sim.update_hud_labels();
        sim.update();
        sim.notify(QStringLiteral("マップ移動: X ") + num(x, 1) + QStringLiteral(" m / Z ") + num(z, 1) +
                   QStringLiteral(" m"));
    } else {
        sim.notify(QStringLiteral("水深が深いため移動できません。道路・浜・桟橋を選んでください。"));
    }
    sim.setFocus(Qt::MouseFocusReason);
}

}  // namespace halvane::flight
