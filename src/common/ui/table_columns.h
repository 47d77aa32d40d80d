// The columns of a list of records or results, kept whole in either
// language: the stretched columns (a name, a note) never fall below their
// titles, the others fit theirs, and a cut cell shows its text as a tooltip.
#pragma once

#include <QObject>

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
// a column the user sizes starts at least as wide as its title. The least
// section size is the widest stretched title alone, not the widest title of
// all, which would widen every short figure and push the last columns out of
// view. A cell whose text is cut shows it whole as a tooltip, above the
// cell's own tooltip (a row's note).
class LibraryListColumns : public QObject {
public:
    explicit LibraryListColumns(QTableWidget* table);

    // Takes up the titles, the font and the header modes as they are now.
    void fit();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The room a title needs in its section (the sort mark's too, where the
    // list shows one).
    int title_room(int column) const;
    void give_names_their_room();

    QTableWidget* table_;
    QHeaderView* head_;
    QWidget* head_room_;  // the header's viewport
    QWidget* viewport_;
    bool fitting_ = false;
};

// Whether the cell's text is cut: wider than its part of the list that is in
// view, or, wrapped, higher than the row.
bool cell_text_cut(const QTableWidget* table, const QModelIndex& index);

}  // namespace halvane
