// The checks of a list's columns (support/ui/table_columns.h) against what
// the list draws: a title or a cell counts as whole exactly when it is drawn
// whole, and a column as narrow as its text's bare advance is caught. And
// the room a header keeps for a title, against the same drawing.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <cmath>
#include <optional>

#include "common/ui/text_room.h"
#include "support/ui/painted_texts.h"
#include "support/ui/table_columns.h"

namespace {

using halvane::testing::PaintedText;
using halvane::testing::painted_texts;

// The same letters: a line in two scripts is drawn as runs, the spaces
// between them not drawn.
bool same_letters(QString drawn, QString text) { return drawn.remove(QLatin1Char(' ')) == text.remove(QLatin1Char(' ')); }

// A shown list of two rows: a title and a cell text in its first column.
struct TwoRowList {
    QTableWidget table{2, 2};

    TwoRowList(const QString& title, const QString& cell) {
        table.setHorizontalHeaderLabels({title, QStringLiteral("x")});
        table.setItem(0, 0, new QTableWidgetItem(cell));
        table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("a")));
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.verticalHeader()->hide();
        table.resize(600, 200);
        table.setAttribute(Qt::WA_DontShowOnScreen);
        table.show();
    }

    void set_width(int width) {
        table.horizontalHeader()->resizeSection(0, width);
        QCoreApplication::processEvents();
    }

    // The first section's title is drawn whole: all its letters, and not
    // clipped to less than its section (the header clips a title that does
    // not fit the room its margins leave).
    bool title_drawn_whole(const QString& title) {
        const QHeaderView* head = table.horizontalHeader();
        const QRectF section(0, 0, head->sectionSize(0), head->height());
        QString drawn;
        bool clipped = false;
        for (const PaintedText& text : painted_texts(table.horizontalHeader()->viewport())) {
            if (text.ink.center().x() >= section.right()) continue;
            drawn += text.text;
            clipped = clipped || (text.clip && !text.clip->contains(section.adjusted(0.5, 0.5, -0.5, -0.5)));
        }
        return !clipped && same_letters(drawn, title);
    }

    // The first row's first cell is drawn whole: all its letters (not
    // elided), inside the cell, on one line (a list's rows are one line
    // high; a text too wide for its cell is wrapped).
    bool cell_drawn_whole(const QString& cell) {
        const QRectF rect = table.visualRect(table.model()->index(0, 0));
        QString drawn;
        bool inside = true;
        std::optional<double> line;
        for (const PaintedText& text : painted_texts(table.viewport())) {
            if (!rect.contains(text.ink.center())) continue;
            drawn += text.text;
            inside = inside && rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.ink);
            if (!line) line = text.ink.center().y();
            inside = inside && std::abs(text.ink.center().y() - *line) < 4.0;
        }
        return inside && same_letters(drawn, cell);
    }
};

}  // namespace

// At each width about the text's own, with and without a sort mark, the
// checks count a title and a cell whole exactly when the list draws them
// whole: in bold with a row selected (a list's header marks the sections of
// the selection), and in the header's font where it marks none.
TEST(ListColumnChecks, CountATitleAndACellWholeExactlyWhenTheListDrawsThemWhole) {
    const QString texts[] = {
        QStringLiteral("Diameter [mm]"),
        QStringLiteral("Standard 10x5 (2 blades, default)"),
        QStringLiteral("最終更新"),
        QStringLiteral("人力機用 φ3.0 m 相当 (2枚)"),
    };
    for (const QString& text : texts) {
        for (const bool sorted : {false, true}) {
            for (const bool marked : {false, true}) {
                SCOPED_TRACE(text.toStdString() + (sorted ? ", sort mark" : "") + (marked ? ", row selected" : ""));
                TwoRowList list(text, text);
                list.table.horizontalHeader()->setSortIndicatorShown(sorted);
                list.table.horizontalHeader()->setHighlightSections(marked);
                if (marked) list.table.selectRow(0);
                const QHeaderView* head = list.table.horizontalHeader();
                const int advance = head->fontMetrics().horizontalAdvance(text);
                for (int width = advance - 2; width <= advance + 40; ++width) {
                    SCOPED_TRACE(width);
                    list.set_width(width);
                    EXPECT_EQ(halvane::testing::detail::title_whole(&list.table, 0), list.title_drawn_whole(text));
                    EXPECT_EQ(halvane::testing::detail::cells_whole(&list.table, 0), list.cell_drawn_whole(text));
                }
            }
        }
    }
}

// A column exactly as wide as its title's or its cell's bare advance is
// drawn cut, and the check says so; a column that fits its contents passes.
TEST(ListColumnChecks, ACutAtTheBareAdvanceIsCaught) {
    const QString title = QStringLiteral("Diameter [mm]");
    const QString cell = QStringLiteral("Standard 10x5 (2 blades, default)");
    TwoRowList titled(title, QStringLiteral("a"));
    titled.set_width(titled.table.horizontalHeader()->fontMetrics().horizontalAdvance(title));
    EXPECT_FALSE(titled.title_drawn_whole(title));
    EXPECT_NONFATAL_FAILURE(halvane::testing::expect_whole_cells(&titled.table), "title \"Diameter [mm]\"");

    TwoRowList filled(QStringLiteral("a"), cell);
    filled.set_width(filled.table.fontMetrics().horizontalAdvance(cell));
    EXPECT_FALSE(filled.cell_drawn_whole(cell));
    EXPECT_NONFATAL_FAILURE(halvane::testing::expect_whole_cells(&filled.table), "the cells of \"a\"");

    filled.table.resizeColumnsToContents();
    QCoreApplication::processEvents();
    halvane::testing::expect_whole_cells(&filled.table);
}

// The room a list's header keeps for a title is the least section that draws
// it whole, with a row selected (the titles drawn bold) and with a sort mark:
// sized for the title in the header's own font, a list's titles were clipped
// as soon as a row was selected ("Root bending [N·m]" by 13 px).
TEST(HeaderTitleRoom, IsTheLeastSectionThatDrawsTheTitleWholeWithARowSelected) {
    const QString titles[] = {QStringLiteral("Root bending [N·m]"), QStringLiteral("翼根せん断力 [N]"), QStringLiteral("P/D")};
    for (const QString& title : titles) {
        for (const bool sorted : {false, true}) {
            SCOPED_TRACE(title.toStdString() + (sorted ? ", sort mark" : ""));
            TwoRowList list(title, QStringLiteral("a"));
            list.table.horizontalHeader()->setSortIndicatorShown(sorted);
            list.table.selectRow(0);
            const int room = halvane::header_title_room(list.table.horizontalHeader(), 0);
            list.set_width(room);
            EXPECT_TRUE(list.title_drawn_whole(title));
            list.set_width(room - 1);
            EXPECT_FALSE(list.title_drawn_whole(title));
        }
    }
}
