#pragma once

// The check of a record list's columns: every column as wide as its title,
// and each but the first (the name, which takes what is left) as its cells.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>

namespace halvane::testing {

inline void expect_whole_columns(const QTableWidget* table) {
    const QHeaderView* head = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        const QString title = table->horizontalHeaderItem(c)->text();
        EXPECT_GE(head->sectionSize(c), head->fontMetrics().horizontalAdvance(title)) << title.toStdString();
        for (int r = 0; r < table->rowCount() && c > 0; ++r) {
            const QString text = table->item(r, c)->text();
            EXPECT_GE(head->sectionSize(c), table->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
    }
}

}  // namespace halvane::testing
