// The columns of a list of records or results, kept whole in either
// language: the stretched columns (a name, a note) never fall below their
// titles, the others fit theirs, and a cut cell shows its text as a tooltip.
#pragma once

#include <QObject>

#include "common/ui/text_room.h"

class QHeaderView;
class QModelIndex;
class QTableWidget;
class QWidget;

namespace halvane {

// The columns of a list, as the table's header modes set them. The columns
// that stretch (a name, a note) share the width the others leave but never
// less than their own titles (nor more, where there is no rest), so that a
// narrow dock scrolls the list sideways instead of squeezing them away; the
// columns that fit their contents fit their titles and cells by themselves;
// a column the user sizes starts at least as wide as its title. The names
// are held at their titles column by column, not by the header's least
// section size, which would widen every short figure to the widest name's
// title and push the figures after it out of view. A cell whose text is cut
// shows it whole as a tooltip, above the cell's own tooltip (a row's note).
class LibraryListColumns : public QObject {
public:
    explicit LibraryListColumns(QTableWidget* table);

    // Takes up the titles, the font and the header modes as they are now.
    void fit();

    // Keeps the stretched columns as wide as their widest cells too, for a
    // list whose names tell its rows apart: a narrow list then scrolls
    // sideways to the figures instead of cutting every name to a few
    // letters. Off by default.
    void keep_names_whole(bool whole);

    // The keeper of `table`'s columns; none when it has none.
    static LibraryListColumns* of(const QTableWidget* table);

    // A name of the list: a stretched column, or one held at its room
    // while the others leave it too little.
    bool is_name(int column) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The room a title needs in its section (the sort mark's too, where the
    // list shows one).
    int title_room(int column) const;
    // The width a stretched column is kept at where the others leave it too
    // little: its title's, or with keep_names_whole its widest cell's if
    // wider.
    int name_room(int column) const;
    // Gives the stretched columns their room once the header has laid
    // itself out.
    void give_names_their_room();
    void settle_names();

    QTableWidget* table_;
    QHeaderView* head_;
    QWidget* head_room_;  // the header's viewport
    QWidget* viewport_;
    bool fitting_ = false;
    bool names_whole_ = false;
    bool names_due_ = false;
    // The stretched columns, held at their room while the others leave them
    // too little.
    StretchedSections names_;
};

// Whether the cell's text is cut: wider than its part of the list that is in
// view, or, wrapped, higher than the row.
bool cell_text_cut(const QTableWidget* table, const QModelIndex& index);

}  // namespace halvane
