// The scene tree over the flight simulator's view: a see-through tree of the
// venue's parts in three groups (natural surroundings, structures,
// competition equipment) with a colour swatch and a check box per row. A
// check box shows or hides its scene key; double-clicking the sky, lake or
// one of the two track rows picks that colour, any other row opens the
// simulator settings. The tree keeps no model of its own: every rebuild reads
// the view afresh.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTreeWidget>

class QTreeWidgetItem;

namespace halvane::flight {

class FlightSimWidget;

class SceneTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    SceneTreeWidget(FlightSimWidget* sim, QWidget* parent = nullptr);

    // Throws every row away and builds them again from the view, with the
    // signals blocked (no check state reaches the view).
    void rebuild();

    // The text of a colour row ("sky", "water", "track", "track_drops"):
    // its plain name while the colour is the default, else with the colour.
    QString colour_text(const QString& key) const;

    FlightSimWidget* sim;

private:
    // The 16 x 16 colour swatch of a row.
    static QIcon _icon(const QColor& color);

    void _on_item_changed(QTreeWidgetItem* item, int column);
    void _on_double_clicked(QTreeWidgetItem* item, int column);
};


}  // namespace halvane::flight
