// The scene tree over the flight simulator's view: a see-through tree of the
// venue's parts in three groups (natural surroundings, structures,
// competition equipment) with a colour swatch and a check box per row. A
// check box shows or hides its scene key; double-clicking the sky, lake or
// one of the two track rows picks that colour, any other row opens the
// simulator settings. The tree keeps no model of its own: every rebuild reads
// the view afresh. Each row keeps its Japanese text beside the one on show, so
// that a change of language re-texts the rows in place (check states,
// selection and expansion stay); the language manager leaves the rows alone.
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

    // The width that shows every row whole, with its indentation, check box
    // and swatch.
    int rows_width() const;
    // The height that shows every row of the open groups in a tree `width`
    // wide, with the sideways scroll bar where the rows are wider.
    int rows_height(int width) const;
    // Puts the tree at the left, top and width of `place`, as tall as its
    // rows but at most `room`; its scroll bar shows where they are taller.
    void place_within(const QRect& place, int room);

    FlightSimWidget* sim;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct SceneTreeWidgetTestAccess;

    // The 16 x 16 colour swatch of a row.
    static QIcon _icon(const QColor& color);
    // A row's check box switches its part or layer: only a check state that
    // differs from the one the view was last told of is passed on (a new
    // text, icon or kept text is an item change too). A double click on a
    // colour row asks for the colour.
    void _on_item_changed(QTreeWidgetItem* item, int column);
    void _on_double_clicked(QTreeWidgetItem* item, int column);
};


}  // namespace halvane::flight
