// The simulator view's heads-up display: the labels over the view and their
// places, the key help, the walker's position readout and its copy, and the
// instruments painted over each frame.
#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "common/ui/qt_tr.h"
#include "flight/sim_hud_layout.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/walk_minimap.h"
#include "flight/ui/scene_tree.h"
#include "flight/ui/sim_pictures.h"

namespace halvane::flight {

namespace {

QString from_std(const std::string& text) { return QString::fromStdString(text); }

void move_to(QWidget* widget, PixelPoint p) { widget->move(p.x, p.y); }

}  // namespace

QBrush FlightSimWidget::_background_brush() const {
    if (!_sky_visible) return QBrush(QColor(0, 0, 0));
    if (bg_gradient_enabled) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, std::max(height(), 1)));
        gradient.setColorAt(0.0, bg_gradient_top);
        gradient.setColorAt(1.0, bg_gradient_bottom);
        return QBrush(gradient);
    }
    return QBrush(bg_color);
}

QLabel* FlightSimWidget::_make_hud_label(int size, bool bold, const QString& color, const std::optional<QColor>& glow) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(hud_font(size, bold));
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: ") + color +
                         QStringLiteral("; border: none; padding: 2px 4px; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* effect = new QGraphicsDropShadowEffect(label);
    effect->setOffset(0, 0);
    effect->setBlurRadius(glow ? 7 : 9);
    effect->setColor(glow.value_or(QColor(255, 255, 255, 235)));
    label->setGraphicsEffect(effect);
    return label;
}

// ------------------------------------------------------------------- labels

void FlightSimWidget::update_hud_labels() {
    if (walk_mode && walk_minimap) walk_minimap->refresh();
    if (walk_mode) {
        info_label->setText(halvane::tr(from_std(walk_info_text(fps, walk_view, walk))));
        rank_label->clear();
        stat_label->setText(_walk_position_text());
    } else {
        FlightHudState hud;
        hud.fps = fps;
        hud.aircraft = aircraft;
        hud.camera_mode = _camera.mode();
        hud.flight_no = flight_no;
        hud.replay_active = _replay.active();
        hud.replay_time_s = _replay.time_s();
        hud.replay_total_s = _replay.total_s();
        info_label->setText(halvane::tr(from_std(flight_info_text(model, airframe, hud))));
        const std::string ranking = rank_text(records(), selected_record, show_leaderboard);
        if (ranking.empty()) rank_label->clear();
        else rank_label->setText(halvane::tr(from_std(ranking)));
        stat_label->setText(halvane::tr(from_std(flight_stat_text(model, airframe, aircraft))));
    }
    for (QLabel* label : {info_label, rank_label, stat_label}) {
        label->adjustSize();
        label->setVisible(show_hud && !label->text().isEmpty());
    }
    result_label->setVisible(show_hud && result_text && !result_text->isEmpty());
    result_sub_label->setVisible(show_hud && result_sub && !result_sub->isEmpty());
    _layout_hud_labels();
}

void FlightSimWidget::_layout_hud_labels() {
    const int W = width(), H = height();
    move_to(info_label, INFO_LABEL_POS);
    move_to(rank_label, rank_label_pos(H, rank_label->height()));
    move_to(stat_label, stat_label_pos(W, H, stat_label->width(), stat_label->height()));
    if (result_label->isVisible()) {
        result_label->adjustSize();
        result_sub_label->adjustSize();
        const PixelPoint top = result_label_pos(W, H, result_label->width());
        move_to(result_label, top);
        move_to(result_sub_label, result_sub_label_pos(W, result_sub_label->width(), top.y, result_label->height()));
        result_label->raise();
        result_sub_label->raise();
    }
    _place_help_label();
    for (QLabel* label : {info_label, rank_label, stat_label, help_label}) label->raise();
}

void FlightSimWidget::_place_help_label() {
    if (!help_label) return;
    std::optional<PixelRect> info;
    if (info_label && info_label->isVisible()) {
        const QRect r = info_label->geometry();
        info = PixelRect{r.x(), r.y(), r.width(), r.height()};
    }
    move_to(help_label, help_label_pos(width(), help_label->width(), info));
}

void FlightSimWidget::_layout_tree() {
    if (!scene_tree) return;
    const int W = width(), H = height();
    const PixelRect tree = scene_tree_rect(W, H, false);
    scene_tree->setGeometry(tree.x, tree.y, tree.w, tree.h);
    scene_tree->raise();
    if (walk_minimap) {
        const PixelRect map = minimap_rect(W, H);
        walk_minimap->setGeometry(map.x, map.y, map.w, map.h);
        walk_minimap->setVisible(walk_mode);
        if (walk_mode) {
            const PixelRect walking = scene_tree_rect(W, H, true);
            scene_tree->resize(walking.w, walking.h);
            walk_minimap->raise();
        }
    }
    if (help_label) help_label->setVisible(show_hud);
    if (info_label) _layout_hud_labels();
    else _place_help_label();
}

void FlightSimWidget::_update_help_label() {
    if (!help_label) return;
    help_label->setText(halvane::tr(from_std(help_text(walk_mode, model))));
    help_label->adjustSize();
    _layout_tree();
}

QString FlightSimWidget::_walk_position_text() const {
    return halvane::tr(from_std(walk_position_text(walk, cfg())));
}

void FlightSimWidget::_copy_walk_position() {
    const QString text = from_std(walk_position_copy_text(walk));
    QApplication::clipboard()->setText(text);
    notify(QStringLiteral("座標をコピーしました: ") + text);
}

// -------------------------------------------------------------- instruments

void FlightSimWidget::_draw_hud(QPainter& painter) {
    if (walk_mode) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    _draw_wind_arrow(painter, 250, 78, model.wind_dir_deg);
    if (show_altitude_scale && model.state == FlightModel::FLYING) _draw_altitude_scale(painter);
    if (result_text && !result_text->isEmpty() && result_label->isVisible()) {
        painter.setPen(QPen(result_line_color, 3));
        const QRect r = result_label->geometry();
        painter.drawLine(0, r.y() - 4, width(), r.y() - 4);
        painter.drawLine(0, r.y() + r.height() + 4, width(), r.y() + r.height() + 4);
    }
}

void FlightSimWidget::_draw_wind_arrow(QPainter& painter, int cx, int cy, double deg) {
    painter.save();
    painter.translate(cx, cy);
    painter.rotate(-deg);
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.setBrush(QColor(255, 220, 120));
    painter.drawPolygon(QPolygon({QPoint(0, -14), QPoint(7, 6), QPoint(0, 1), QPoint(-7, 6)}));
    painter.restore();
}

void FlightSimWidget::_draw_altitude_scale(QPainter& painter) {
    std::optional<int> help_bottom;
    if (help_label && help_label->isVisible()) help_bottom = help_label->y() + help_label->height();
    const double deck = cfg().deck_height_m();
    const std::optional<AltitudeScale> s =
        altitude_scale(width(), height(), help_bottom, deck, model.pos.y() - lake_scene::WATER_LEVEL);
    if (!s) return;
    painter.setPen(QPen(QColor(235, 242, 250), 2));
    painter.drawLine(s->x, s->y0, s->x, s->y1);
    painter.setFont(_fonts.at("small"));
    for (int i = 0; i <= 5; ++i) {
        const int y = s->tick_y[static_cast<std::size_t>(i)];
        painter.setPen(QPen(QColor(225, 235, 245), 1));
        painter.drawLine(s->x - 7, y, s->x + 7, y);
        painter.drawText(s->x + 11, y + 4, from_std(altitude_tick_text(s->top_m, i)));
    }
    painter.setBrush(QColor(255, 60, 40));
    painter.setPen(QPen(QColor(255, 235, 235), 1));
    painter.drawPolygon(QPolygon({QPoint(s->x - 3, s->marker_y), QPoint(s->x - 17, s->marker_y - 6),
                                  QPoint(s->x - 17, s->marker_y + 6)}));
    painter.setPen(QPen(QColor(255, 210, 90), 1, Qt::DashLine));
    painter.drawLine(s->x - 14, s->deck_y, s->x + 8, s->deck_y);
}

}  // namespace halvane::flight
