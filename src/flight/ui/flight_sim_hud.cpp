// The simulator view's overlays: the background brush, the heads-up texts
// of the flight or the walk handed to the labels (SimHud), the places of the
// scene tree, the mini-map and the key help, and the walker's position
// readout and its copy.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/sim_hud_layout.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/scene_tree.h"
#include "flight/ui/sim_hud.h"
#include "flight/ui/walk_minimap.h"

namespace halvane::flight {

namespace {

QString from_std(const std::string& text) { return QString::fromStdString(text); }

// The height the scene tree at `place` may take in a view W x H: down to
// the view's margin, clear of the walking mini-map (`minimap`, none in
// flight) and of the labels at the bottom that share its column; in flight
// at least the 120 px of a small view, its rows scrolling.
int scene_tree_room(const QRect& place, const SimHud& hud, const QWidget* minimap, int W, int H) {
    int bottom = H - HUD_MARGIN;
    if (minimap) bottom = std::min(bottom, minimap->y() - HUD_MARGIN);
    // Where the labels go (they are put there after the tree).
    const QLabel* rank = hud.rank_label();
    const QLabel* stat = hud.stat_label();
    const std::pair<const QLabel*, PixelPoint> labels[] = {
        {rank, rank_label_pos(H, rank->height())},
        {stat, stat_label_pos(W, H, stat->width(), stat->height())},
    };
    const QRect column(place.x(), 0, place.width(), H);
    for (const auto& [label, at] : labels) {
        const bool shown = !label->isHidden() && !label->text().isEmpty();
        if (shown && column.intersects(QRect(QPoint(at.x, at.y), label->size()))) {
            bottom = std::min(bottom, at.y - HUD_GAP);
        }
    }
    return std::max(bottom - place.y(), minimap ? 0 : 120);
}

}  // namespace

QBrush FlightSimWidget::_background_brush() const {
    if (!_sky_visible) return QBrush(QColor(0, 0, 0));
    return background_brush(height());
}

// ------------------------------------------------------------------- labels

void FlightSimWidget::update_hud_labels() {
    if (walk_mode && walk_minimap) walk_minimap->refresh();
    if (walk_mode) {
        _hud->set_texts(halvane::tr(from_std(walk_info_text(fps, walk_view, walk))), QString(), _walk_position_text(),
                        show_hud);
    } else {
        FlightHudState hud;
        hud.fps = fps;
        hud.aircraft = aircraft;
        hud.camera_mode = _camera.mode();
        hud.flight_no = flight_no;
        hud.replay_active = _replay.active();
        hud.replay_time_s = _replay.time_s();
        hud.replay_total_s = _replay.total_s();
        const std::string ranking = rank_text(records(), selected_record, show_leaderboard);
        // The airframe's label and the attempts' names are the user's: composed
        // around them, they stay as typed in either language. The ranking is
        // columns laid out in blanks: composed line by line; the readings'
        // values are lined up again after their labels read.
        _hud->set_texts(LanguageManager::compose(from_std(flight_info_text(model, airframe, hud))),
                        ranking.empty() ? QString() : LanguageManager::compose_lines(from_std(ranking)),
                        compose_readings(from_std(flight_stat_text(model, airframe, aircraft)),
                                         _hud->stat_label()->font()),
                        show_hud, show_distance_big);
    }
    // The key help shows and hides with the rest of the display, also when
    // the switch was turned from outside (the host's menu refreshes only the
    // labels): the tree then takes back the width it gave up to the help.
    // Either way the labels are laid out once.
    if (_hud->help_wanted() != show_hud) _layout_tree();
    else _layout_hud();
}

void FlightSimWidget::_layout_hud() {
    if (!scene_tree) {
        _hud->layout(width(), height());
        return;
    }
    // As tall as its rows where the labels at the bottom leave room.
    const QRect place = scene_tree->geometry();
    const QWidget* minimap = walk_mode ? walk_minimap : nullptr;
    scene_tree->place_within(place, scene_tree_room(place, *_hud, minimap, width(), height()));
    const QRect tree = scene_tree->geometry();
    scene_tree->setVisible(_hud->layout(width(), height(), PixelRect{tree.x(), tree.y(), tree.width(), tree.height()}));
}

void FlightSimWidget::layout_scene_tree() { _layout_tree(); }

void FlightSimWidget::_layout_tree() {
    if (!scene_tree || !_hud) return;
    const int W = width(), H = height();
    const bool walking = walk_mode && walk_minimap;
    const PixelRect at = scene_tree_rect(W, H, walking);
    QRect tree(at.x, at.y, at.w, at.h);
    if (walk_minimap) {
        const PixelRect map = minimap_rect(W, H);
        walk_minimap->setGeometry(map.x, map.y, map.w, map.h);
        walk_minimap->setVisible(walk_mode);
    }
    // As wide as its rows and the scroll bar beside them (which shows where
    // the labels at the bottom leave too little room) where the view has
    // room; it covers at most half of the view. Else they scroll sideways.
    const int rows = scene_tree->rows_width() + scene_tree->verticalScrollBar()->sizeHint().width();
    if (rows > tree.width()) tree.setWidth(std::min(rows, std::max(tree.width(), W / 2 - tree.x())));
    _hud->set_help_wanted(show_hud);
    // In a narrow view the tree gives up width (its rows scroll) rather than
    // lie under the key help.
    const QRect help = _hud->place_help(W);
    if (show_hud && help.intersects(tree)) tree.setWidth(std::max(0, help.left() - HUD_GAP - tree.x()));
    scene_tree->place_within(tree, scene_tree_room(tree, *_hud, walking ? walk_minimap : nullptr, W, H));
    scene_tree->raise();
    if (walking) walk_minimap->raise();
    _layout_hud();
}

void FlightSimWidget::_update_help_label() {
    if (!_hud) return;
    // Each key and action is read on its own (in Japanese as written) and
    // the actions are lined up in the label's font. The whole table read in
    // English would have its runs of blanks closed up; the Japanese tables
    // are padded counting every arrow as one column, where the CJK font
    // draws it two wide.
    auto shown = [](std::string_view text) {
        return halvane::tr(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    std::vector<std::pair<QString, QString>> rows;
    for (std::string_view line : help_keys(walk_mode, model)) {
        const KeyRow row = split_key_row(line);
        rows.emplace_back(shown(row.keys), shown(row.action));
    }
    _hud->set_help_rows(shown(help_title(walk_mode)), rows);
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

}  // namespace halvane::flight
