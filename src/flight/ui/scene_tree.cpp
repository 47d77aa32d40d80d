#include "flight/ui/scene_tree.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <exception>

#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "flight/ui/flight_sim_widget.h"
#include "view3d/ui/model_tree_base.h"

namespace halvane::flight {

namespace {

enum Group { NATURE, STRUCTURES, EQUIPMENT };

// How a key row finds its text.
enum class RowText { PartLabel, Colour, Fixed, Layout, Glider, Optimised };

struct RowSpec {
    const char* key;
    Group group;
    QColor swatch;  // invalid: the view's current colour of the key
    RowText text;
    const char* fixed = "";
};

const std::array<RowSpec, 26>& row_table() {
    static const std::array<RowSpec, 26> rows{{
        {"sky", NATURE, {}, RowText::Colour},
        {"water", NATURE, {}, RowText::Colour},
        {"terrain", NATURE, {190, 175, 130}, RowText::PartLabel},
        {"velmar_river", NATURE, {45, 120, 150}, RowText::PartLabel},
        {"islands", NATURE, {120, 145, 140}, RowText::PartLabel},
        {"trees", NATURE, {50, 120, 60}, RowText::PartLabel},
        {"far_coast", NATURE, {110, 140, 120}, RowText::PartLabel},
        {"beach_details", NATURE, {120, 100, 70}, RowText::PartLabel},
        {"platform", STRUCTURES, {160, 158, 150}, RowText::PartLabel},
        {"deck_details", STRUCTURES, {210, 190, 60}, RowText::PartLabel},
        {"pier", STRUCTURES, {180, 178, 170}, RowText::PartLabel},
        {"pier_rails", STRUCTURES, {150, 158, 168}, RowText::PartLabel},
        {"velmar_bridge", STRUCTURES, {170, 172, 168}, RowText::PartLabel},
        {"tolvere_hotel", STRUCTURES, {202, 168, 124}, RowText::PartLabel},
        {"platform_merivon", STRUCTURES, {90, 190, 100}, RowText::Fixed,
         "第2形態: 大会規約のプラットホーム (12x20 m・扇形の前縁)"},
        {"platform_merivon2", STRUCTURES, {240, 170, 40}, RowText::Fixed,
         "第3形態: 規約図(更新版)の意匠 25x23.3 m・板張り/クレーン付き"},
        {"platform_merivon3", STRUCTURES, {60, 130, 230}, RowText::Fixed,
         "第4形態: 第3形態と同じ意匠・飛び込み台を青にしたもの"},
        {"layout_full", STRUCTURES, {240, 200, 90}, RowText::Layout},
        {"facilities", STRUCTURES, {190, 190, 200}, RowText::PartLabel},
        {"signboard", STRUCTURES, {236, 232, 220}, RowText::PartLabel},
        {"venue", EQUIPMENT, {215, 210, 195}, RowText::PartLabel},
        {"markers", EQUIPMENT, {230, 120, 40}, RowText::PartLabel},
        {"glider", EQUIPMENT, {230, 235, 245}, RowText::Glider},
        {"track", EQUIPMENT, {}, RowText::Colour},
        {"track_drops", EQUIPMENT, {}, RowText::Colour},
        {"optimized_track", EQUIPMENT, {255, 130, 20}, RowText::Optimised},
    }};
    return rows;
}

// Whether the view was last told (or built) with the row's check box ticked.
constexpr int ROLE_CHECKED = Qt::UserRole + 2;

QString key_of(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toString() : QString(); }

}  // namespace

SceneTreeWidget::SceneTreeWidget(FlightSimWidget* simulator, QWidget* parent) : QTreeWidget(parent), sim(simulator) {
    apply_overlay_tree_look(this);
    // No failure may cross the event loop: it is reported on the status line.
    auto guarded = [this](auto handler) {
        return [this, handler](QTreeWidgetItem* item, int column) {
            try {
                (this->*handler)(item, column);
            } catch (const std::exception& e) {
                sim->notify(QString::fromStdString(error_message(e)));
            }
        };
    };
    connect(this, &QTreeWidget::itemChanged, this, guarded(&SceneTreeWidget::_on_item_changed));
    connect(this, &QTreeWidget::itemDoubleClicked, this, guarded(&SceneTreeWidget::_on_double_clicked));
    // A group opened or closed changes the height of the rows and the width
    // of the widest open one: the view lays the tree out again to them (and
    // the labels around it).
    auto laid_out_again = [this] {
        try {
            sim->layout_scene_tree();
        } catch (const std::exception& e) {
            sim->notify(QString::fromStdString(error_message(e)));
        }
    };
    connect(this, &QTreeWidget::itemExpanded, this, laid_out_again);
    connect(this, &QTreeWidget::itemCollapsed, this, laid_out_again);
    // Re-texted before the language manager treats the open windows, which
    // then find the rows in the new language already.
    LanguageManager::follow_language(this, [this] { show_row_texts(this); });
    rebuild();
}

QIcon SceneTreeWidget::_icon(const QColor& color) {
    return kept_row_icon(QStringLiteral("scene ") + color.name(QColor::HexArgb), [&] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(20, 20, 25, 170), 1));
        painter.setBrush(color);
        painter.drawRect(QRectF(3, 4, 10, 9));
        painter.end();
        return pixmap;
    });
}

void SceneTreeWidget::paintEvent(QPaintEvent* event) {
    // The light rows are read over the bright deck and sky on a dark,
    // see-through backing.
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(18, 24, 34, 150));
        painter.drawRoundedRect(QRectF(viewport()->rect()), 6, 6);
    }
    QTreeWidget::paintEvent(event);
}

int SceneTreeWidget::rows_width() const { return overlay_rows_width(*this); }

int SceneTreeWidget::rows_height(int width) const { return overlay_rows_height(*this, width - 2 * frameWidth()); }

void SceneTreeWidget::place_within(const QRect& place, int room) {
    // Where the room ends first, the scroll bar shows that the rows continue
    // and reaches them.
    const int rows = rows_height(place.width());
    show_vertical_bar_where_taller(*this, rows > room);
    setGeometry(place.x(), place.y(), place.width(), std::min(rows, room));
}

QString SceneTreeWidget::colour_text(const QString& key) const {
    struct ColourRow {
        const char* key;
        QColor current;
        QColor fallback;
        const char* plain;
        const char* named;
    };
    const std::array<ColourRow, 4> rows{{
        {"sky", sim->sky_color, DEFAULT_SKY_COLOR, "空", "空 (色 "},
        {"water", sim->water_color, DEFAULT_WATER_COLOR, "湖面 (湖畔沖)", "湖面 (色 "},
        {"track", sim->track_color, DEFAULT_TRACK_COLOR, "飛行経路1 (赤い線)", "飛行経路1 (線色 "},
        {"track_drops", sim->track_drops_color, DEFAULT_TRACK_DROPS_COLOR, "飛行経路2 (湖面への垂線)",
         "飛行経路2 (垂線色 "},
    }};
    for (const ColourRow& row : rows) {
        if (key != QLatin1String(row.key)) continue;
        if (row.current == row.fallback) return QString::fromUtf8(row.plain);
        return QString::fromUtf8(row.named) + row.current.name().toUpper() + QStringLiteral(")");
    }
    return {};
}

void SceneTreeWidget::rebuild() {
    const QSignalBlocker blocker(this);
    clear();
    auto* root = new QTreeWidgetItem(this);
    set_row_text(root, QStringLiteral("湖畔水泳場_滑空競技場 (高台 ") +
                            QString::fromStdString(format_fixed(sim->cfg().deck_height_m(), 1)) + QStringLiteral(" m)"));
    root->setIcon(0, _icon(QColor(70, 130, 220)));
    const std::array<std::pair<const char*, QColor>, 3> groups{{
        {"自然環境", QColor(90, 170, 200)},
        {"構造物", QColor(200, 180, 110)},
        {"競技設備", QColor(220, 140, 90)},
    }};
    std::array<QTreeWidgetItem*, 3> group_items{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        group_items[i] = new QTreeWidgetItem(root);
        set_row_text(group_items[i], QString::fromUtf8(groups[i].first));
        group_items[i]->setIcon(0, _icon(groups[i].second));
    }

    for (const RowSpec& row : row_table()) {
        const QString key = QString::fromLatin1(row.key);
        QString text;
        QColor swatch = row.swatch;
        switch (row.text) {
            case RowText::PartLabel: {
                auto it = sim->parts.find(row.key);
                if (it == sim->parts.end()) continue;
                text = QString::fromStdString(it->second.label);
                break;
            }
            case RowText::Colour:
                text = colour_text(key);
                swatch = key == QLatin1String("sky")     ? sim->sky_color
                         : key == QLatin1String("water") ? sim->water_color
                         : key == QLatin1String("track") ? sim->track_color
                                                         : sim->track_drops_color;
                break;
            case RowText::Fixed:
                text = QString::fromUtf8(row.fixed);
                break;
            case RowText::Layout:
                text = QStringLiteral("実寸レイアウト (会場図の全長 180 m) — 現在 ") +
                       QString::fromStdString(format_fixed(sim->cfg().structure_length_m(), 0)) + QStringLiteral(" m");
                break;
            case RowText::Glider:
                // The airframe's name as the user typed it, in both languages.
                text = LanguageManager::with_user_part(QString::fromStdString(sim->glider_part.label),
                                                       QString::fromStdString(sim->airframe.label));
                break;
            case RowText::Optimised:
                text = sim->optimized_track_label.isEmpty() ? QStringLiteral("最適化経路 (オレンジ線)")
                                                            : sim->optimized_track_label + QStringLiteral(" (オレンジ線)");
                break;
        }
        auto* item = new QTreeWidgetItem(group_items[static_cast<std::size_t>(row.group)]);
        set_row_text(item, text);
        item->setIcon(0, _icon(swatch));
        item->setData(0, Qt::UserRole, key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool visible = sim->is_visible(row.key);
        item->setData(0, ROLE_CHECKED, visible);
        item->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
    }
    expandAll();
}

void SceneTreeWidget::_on_item_changed(QTreeWidgetItem* item, int) {
    const QString key = key_of(item);
    if (key.isEmpty()) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    // Re-applying an unchanged state is not harmless: an unticked platform
    // row asks for the default platform, an unticked layout row for the
    // compact layout, each a new scene and a flight reset.
    if (item->data(0, ROLE_CHECKED).toBool() == checked) return;
    {
        const QSignalBlocker blocker(this);
        item->setData(0, ROLE_CHECKED, checked);
    }
    sim->set_visible(key.toStdString(), checked);
}

void SceneTreeWidget::_on_double_clicked(QTreeWidgetItem* item, int) {
    const QString key = key_of(item);
    QColor initial;
    QString title;
    if (key == QLatin1String("sky")) {
        initial = sim->sky_color;
        title = QStringLiteral("空の色を選択");
    } else if (key == QLatin1String("water")) {
        initial = sim->water_color;
        title = QStringLiteral("湖面の色を選択");
    } else if (key == QLatin1String("track")) {
        initial = sim->track_color;
        title = QStringLiteral("飛行経路1の線色を選択");
    } else if (key == QLatin1String("track_drops")) {
        initial = sim->track_drops_color;
        title = QStringLiteral("飛行経路2の垂線色を選択");
    } else {
        sim->open_settings();
        return;
    }
    const QColor chosen = QColorDialog::getColor(initial, this, halvane::tr(title));
    if (!chosen.isValid()) return;
    QColor stored;
    if (key == QLatin1String("sky")) {
        sim->set_sky_color(chosen);
        stored = sim->sky_color;
    } else if (key == QLatin1String("water")) {
        sim->set_water_color(chosen);
        stored = sim->water_color;
    } else if (key == QLatin1String("track")) {
        sim->track_color = chosen;
        stored = sim->track_color;
    } else {
        sim->track_drops_color = chosen;
        stored = sim->track_drops_color;
    }
    item->setIcon(0, _icon(stored));
    set_row_text(item, colour_text(key));
    if (key.startsWith(QLatin1String("track"))) sim->update();
}

}  // namespace halvane::flight
