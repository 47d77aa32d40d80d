// The simulator view's overlays: the background brush, the heads-up texts
// of the flight or the walk handed to the labels (SimHud), the places of the
// scene tree, the mini-map and the key help, and the walker's position
// readout and its copy.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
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
    const QRect tree = scene_tree->geometry();
    scene_tree->setVisible(_hud->layout(width(), height(), PixelRect{tree.x(), tree.y(), tree.width(), tree.height()}));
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
    // As wide as its rows where the view has room (it covers at most half
    // of the view); else they scroll sideways.
    const int rows = scene_tree->rows_width();
    if (rows > scene_tree->width()) {
        scene_tree->resize(std::min(rows, std::max(scene_tree->width(), W / 2 - tree.x)), scene_tree->height());
    }
    if (!_hud) return;
    _hud->set_help_wanted(show_hud);
    // In a narrow view the tree gives up width (its rows scroll) rather than
    // lie under the key help.
    const QRect help = _hud->place_help(W);
    if (show_hud && help.intersects(scene_tree->geometry())) {
        scene_tree->resize(std::max(0, help.left() - HUD_GAP - scene_tree->x()), scene_tree->height());
    }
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
