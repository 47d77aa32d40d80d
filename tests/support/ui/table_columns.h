#pragma once

// The checks of a list's columns: every column as wide as its title, and
// each that is not a name (a name or a note takes what is left) as its
// cells, or every cell of a list that may cut none; a name's cell cut short
// shows its whole text as a tooltip. And a list's rows by the id its
// first cell holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QToolTip>

#include "common/ui/table_columns.h"

namespace halvane::testing {

// The texts of a list's first `columns` cells, row by row, keyed by the id
// (Qt::UserRole) of its first cell.
inline std::map<qlonglong, QStringList> rows_by_id(const QTableWidget* table, int columns) {
    std::map<qlonglong, QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList& cells = rows[table->item(r, 0)->data(Qt::UserRole).toLongLong()];
        for (int c = 0; c < columns; ++c) cells << table->item(r, c)->text();
    }
    return rows;
}

namespace detail {

// The widest line of a column's title, as the header draws it: in the
// section's own font, bold where the header marks the sections of a
// selection (a list's header does, so its titles turn bold while a row is
// selected), in fractions of a pixel as the text is laid out.
inline double title_advance(const QTableWidget* table, int column) {
    const QHeaderView* head = table->horizontalHeader();
    const QVariant own = head->model()->headerData(column, Qt::Horizontal, Qt::FontRole);
    QFont font = own.canConvert<QFont>() ? own.value<QFont>() : head->font();
    if (head->highlightSections() && table->selectionMode() != QAbstractItemView::NoSelection) font.setBold(true);
    const QFontMetricsF metrics(font, head);
    double widest = 0.0;
    for (const QString& line : head->model()->headerData(column, Qt::Horizontal).toString().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The room a section of the width it has now leaves its title: the style's
// margins off both ends, and the sort mark's room where the header shows
// one. A title wider than that is drawn clipped to it.
inline int title_room(const QHeaderView* head, int column) {
    QStyleOptionHeader option;
    option.initFrom(head);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.rect = QRect(0, 0, head->sectionSize(column), head->height());
    if (head->isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    return head->style()->subElementRect(QStyle::SE_HeaderLabel, &option, head).width();
}

// Whether a column's title is drawn whole at the section's width now.
inline bool title_whole(const QTableWidget* table, int column) {
    return title_advance(table, column) <= title_room(table->horizontalHeader(), column);
}

// Whether a column's cells are drawn whole at the section's width now: each
// needs what its delegate lays it out in (the text, the style's margins at
// both ends) and the grid line, as the view reckons a column's need. The
// bare advance of a text falls a few pixels short of it.
inline int cells_need(const QTableWidget* table, int column) {
    return static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(column);
}
inline bool cells_whole(const QTableWidget* table, int column) {
    return table->horizontalHeader()->sectionSize(column) >= cells_need(table, column);
}

// Whether a column is one of the list's names: stretched, or held at its
// title's room by the list's keeper while the other columns leave it too
// little.
inline bool is_name(const QTableWidget* table, int column) {
    if (table->horizontalHeader()->sectionResizeMode(column) == QHeaderView::Stretch) return true;
    const LibraryListColumns* keeper = LibraryListColumns::of(table);
    return keeper != nullptr && keeper->is_name(column);
}

// Every shown title whole in its own section, and the cells in theirs: all
// of them, or (`stretched_cells` false) all but those of the names.
inline void expect_titles_and_cells_whole(const QTableWidget* table, bool stretched_cells) {
    const QHeaderView* head = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        if (head->isSectionHidden(c)) continue;
        const std::string title = head->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        EXPECT_TRUE(title_whole(table, c)) << "title \"" << title << "\": " << title_advance(table, c) << " px in a room of "
                                           << title_room(head, c) << " px (section " << head->sectionSize(c) << " px)";
        if (!stretched_cells && is_name(table, c)) continue;
        EXPECT_TRUE(cells_whole(table, c)) << "the cells of \"" << title << "\": " << cells_need(table, c)
                                           << " px needed in a section of " << head->sectionSize(c) << " px";
    }
}

}  // namespace detail

inline void expect_whole_columns(const QTableWidget* table) { detail::expect_titles_and_cells_whole(table, false); }

// Every cell of a list whose columns may cut none as wide as its text, and
// every title as wide as its own.
inline void expect_whole_cells(const QTableWidget* table) { detail::expect_titles_and_cells_whole(table, true); }

// Hovers every cell of the names whose text does not fit it on
// screen (wider than the cell, or, wrapped, higher than the row; the list
// scrolled to it): the tooltip begins with the whole text. Returns how many
// cells were cut.
inline int expect_cut_cells_shown_whole(QTableWidget* table) {
    const QHeaderView* head = table->horizontalHeader();
    const QFontMetrics metrics = table->fontMetrics();
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    int cut = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (head->isSectionHidden(c) || !detail::is_name(table, c)) continue;
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem* item = table->item(r, c);
            if (!item || item->text().isEmpty()) continue;
            table->scrollToItem(item);
            const QRect cell = table->visualItemRect(item).intersected(table->viewport()->rect());
            const int room = cell.width() - 2 * margin;
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(room, 1), 1 << 20), Qt::TextWordWrap, item->text());
            if (metrics.horizontalAdvance(item->text()) <= room ||
                (table->wordWrap() && wrapped.width() <= room && wrapped.height() <= cell.height()))
                continue;
            ++cut;
            QToolTip::hideText();
            const QPoint at = cell.center();
            QHelpEvent event(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
            QApplication::sendEvent(table->viewport(), &event);
            EXPECT_TRUE(QToolTip::isVisible() && QToolTip::text().startsWith(item->text())) << item->text().toStdString();
        }
    }
    QToolTip::hideText();
    return cut;
}

}  // namespace halvane::testing
