// The drop-down with which the dimension editors choose a catalogue airfoil.
// It is built holding its first item (id 0) and the airfoil it shows, and is
// filled with the whole catalogue only when its list first opens, so that
// rebuilding rows of selectors reads no catalogue (it is filled as well when it
// takes the focus, before the user types). While its list is open the
// owner holds its relayout (on_open / on_close).
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "airfoil/airfoil_source.h"

class QTimer;

namespace halvane {

class StableAirfoilComboBox : public QComboBox {
    Q_OBJECT

public:
    using Rows = std::vector<airfoil_source::CatalogueRow>;

    // Editable without inserting, `width` x 28, at most 14 visible items,
    // long texts elided; holds `first_item` with id 0.
    StableAirfoilComboBox(QWidget* parent, const QString& first_item, int width = 186);

    // The catalogue rows, asked when the list first opens (shared by every
    // selector of an editor).
    std::function<const Rows&()> catalogue;
    // Called before the list opens and after it has closed.
    std::function<void()> on_open;
    std::function<void()> on_close;

    // Fills the selector with the first item and the catalogue ("name  [file]")
    // once, keeping the airfoil shown, with its signals blocked. An airfoil
    // that the catalogue does not list keeps its own item.
    void populate();
    bool populated() const { return _airfoil_populated; }
    // The id last shown through select_airfoil.
    int pending_airfoil_id() const { return _pending_airfoil_id; }

    void showPopup() override;
    void hidePopup() override;

protected:
    // Focus fills the list too, so that typing finds any catalogue airfoil.
    void focusInEvent(QFocusEvent* event) override;

private:
    friend void select_airfoil(StableAirfoilComboBox* combo, int airfoil_id);

    QString _first_item_text;
    bool _airfoil_populated = false;
    int _pending_airfoil_id = 0;
};

// Shows the airfoil `airfoil_id` (0: the first item); an id the selector does
// not hold gets an item with its catalogue name ("翼型 #<id>" without one).
void select_airfoil(StableAirfoilComboBox* combo, int airfoil_id);
// The id of the current item (0 without one).
int selected_airfoil(const QComboBox* combo);

// What the selectors of one dimension editor share: the catalogue, read when
// a list first needs it and kept (one that cannot be read is told through
// `notify` and taken as empty), and the list that is open. As a list opens
// the editor's relayout timer stops; on the turn of the event loop after it
// has closed the editor is laid out again and the timer restarted, unless the
// editor is hidden or another list is open by then.
class AirfoilSelectors {
public:
    using Rows = StableAirfoilComboBox::Rows;

    // `relayout_timer` is the editor's member, read when a list opens or
    // closes (so it may be set after this is made).
    AirfoilSelectors(QWidget* editor, QTimer* const& relayout_timer, std::function<void()> relayout,
                     std::function<void(const QString&)> notify);

    // A selector of the editor, fed from rows().
    StableAirfoilComboBox* make(int width, const QString& first_item);
    const Rows& rows();
    // The rows read so far (none before the first list needed them).
    const std::optional<Rows>& cached() const { return _rows; }
    void set_rows(Rows rows) { _rows = std::move(rows); }
    // A selector of this editor has its list open.
    bool popup_open() const { return !_open.isNull(); }

private:
    QWidget* _editor;
    QTimer* const& _timer;
    std::function<void()> _relayout;
    std::function<void(const QString&)> _notify;
    std::optional<Rows> _rows;
    // A selector deleted with its list open leaves no stale flag behind.
    QPointer<QComboBox> _open;
};

}  // namespace halvane
