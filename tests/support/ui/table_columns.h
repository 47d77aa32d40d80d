#pragma once

// The checks of a list's columns: every column as wide as its title, and
// each that does not stretch (a name or a note takes what is left) as its
// cells, or every cell of a list that may cut none; a stretched cell cut
// short shows its whole text as a tooltip. And a list's rows by the id its
// first cell holds.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>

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

// Every shown title as wide as its own section, and the cells as theirs: all
// of them, or (`stretched_cells` false) all but those of stretched columns.
inline void expect_titles_and_cells_whole(const QTableWidget* table, bool stretched_cells) {
    const QHeaderView* head = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        if (head->isSectionHidden(c)) continue;
        const QString title = table->horizontalHeaderItem(c)->text();
        EXPECT_GE(head->sectionSize(c), head->fontMetrics().horizontalAdvance(title)) << title.toStdString();
        if (!stretched_cells && head->sectionResizeMode(c) == QHeaderView::Stretch) continue;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (const QTableWidgetItem* item = table->item(r, c)) {
                EXPECT_GE(head->sectionSize(c), table->fontMetrics().horizontalAdvance(item->text()))
                    << item->text().toStdString();
            }
        }
    }
}

}  // namespace detail

inline void expect_whole_columns(const QTableWidget* table) { detail::expect_titles_and_cells_whole(table, false); }

// Every cell of a list whose columns may cut none as wide as its text, and
// every title as wide as its own.
inline void expect_whole_cells(const QTableWidget* table) { detail::expect_titles_and_cells_whole(table, true); }

// Hovers every cell of the stretched columns whose text does not fit it on
// screen (wider than the cell, or, wrapped, higher than the row; the list
// scrolled to it): the tooltip begins with the whole text. Returns how many
// cells were cut.
inline int expect_cut_cells_shown_whole(QTableWidget* table) {
    const QHeaderView* head = table->horizontalHeader();
    const QFontMetrics metrics = table->fontMetrics();
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    int cut = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (head->isSectionHidden(c) || head->sectionResizeMode(c) != QHeaderView::Stretch) continue;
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
