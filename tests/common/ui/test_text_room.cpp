// Room for texts: header sections that keep their titles whole in a narrow
// table, and a widget whose minimum follows its layout and wrapped labels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/ui/text_room.h"
#include "support/ui/event_wait.h"
#include "support/ui/table_columns.h"

namespace halvane {
namespace {

int title_room(const QHeaderView* header, const QString& title) {
    return header->fontMetrics().horizontalAdvance(title) +
           2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

TEST(TextRoom, StretchedSectionsKeepTheirOwnTitlesAndFollowATranslation) {
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels({"y [m]", "Tip deflection [m]", "SF"});
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(table.horizontalHeader());
    table.resize(120, 200);
    table.show();
    QHeaderView* header = table.horizontalHeader();
    const auto own_titles = [&] {
        for (int i = 0; i < 3; ++i)
            if (header->sectionSize(i) < title_room(header, header->model()->headerData(i, Qt::Horizontal).toString()))
                return false;
        return true;
    };
    EXPECT_TRUE(testing::eventually(own_titles));
    // A short title is not widened to the longest one.
    EXPECT_LT(header->sectionSize(0), title_room(header, "Tip deflection [m]"));
    EXPECT_LT(header->sectionSize(2), title_room(header, "Tip deflection [m]"));

    // A longer title set later (as a translation is) widens its section.
    const QString longer = QStringLiteral("Maximum bending stress at the root [MPa]");
    table.horizontalHeaderItem(2)->setText(longer);
    EXPECT_TRUE(testing::eventually([&] { return header->sectionSize(2) >= title_room(header, longer); }));
    EXPECT_TRUE(own_titles());
}

// A results table as the strength window's: a name fitted to its contents,
// figures that stretch. As the view narrows, the figures share its width
// while that leaves each its own title and cells; then they keep those and
// share what is left beyond them, the view still filled; then they stand at
// them and the view scrolls. Widened again, they stretch again.
TEST(TextRoom, StretchedFiguresHoldTheirOwnTitlesAsTheViewNarrows) {
    const QStringList titles = {"LLT method",        "Root shear [N]",   "Root bending [N·m]", "Tip deflection [m]",
                                "Tip twist [°]",     "Max stress [MPa]", "Safety factor"};
    QTableWidget table(2, static_cast<int>(titles.size()));
    table.setHorizontalHeaderLabels(titles);
    // One figure wider than its title.
    const QStringList rows[] = {
        {"Schrenk (NACA TM-948)", "+159.470", "+420.412", "+0.00367", "-0.0125812345678", "0.776", "322.021"},
        {"Weissinger-L Method", "+152.209", "+386.968", "+0.00323", "-0.01336", "0.715", "349.150"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < titles.size(); ++c) table.setItem(r, c, new QTableWidgetItem(rows[r][c]));
    table.verticalHeader()->setVisible(false);
    QHeaderView* header = table.horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    keep_header_titles_whole(header);
    table.resize(1200, 200);
    table.show();
    ASSERT_TRUE(testing::window_exposed(&table));
    testing::settle();

    // A figure's room: its title's and its cells'.
    int rooms = 0, widest = 0;
    for (int c = 1; c < titles.size(); ++c) {
        const int room = std::max(header_title_room(header, c), testing::detail::cells_need(&table, c));
        rooms += room;
        widest = std::max(widest, room);
    }
    const int figures = static_cast<int>(titles.size()) - 1;
    const int name = header->sectionSize(0);
    const int frame = table.width() - table.viewport()->width();
    const auto total = [&] {
        int sum = 0;
        for (int c = 0; c < titles.size(); ++c) sum += header->sectionSize(c);
        return sum;
    };
    struct Case {
        const char* what;
        int figures_room;  // what the name leaves the figures
        bool fills;        // the sections fill the view (else it scrolls)
    };
    const Case cases[] = {
        {"each share wider than every title", figures * widest + 20, true},
        {"the titles fit, not in equal shares", (rooms + figures * widest) / 2, true},
        {"the titles wider than the view", rooms - 60, false},
        {"widened again", figures * widest + 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table.resize(name + c.figures_room + frame, 200);
        const int view = name + c.figures_room;
        EXPECT_TRUE(testing::eventually([&] {
            if (table.viewport()->width() != view) return false;
            return c.fills ? total() == view : total() > view;
        })) << "sections " << total() << " px in a view " << table.viewport()->width() << " px wide";
        testing::settle();
        // Settled too: the header fills the view at once, before the figures
        // are held at their rooms.
        if (c.fills) {
            EXPECT_EQ(total(), view);
        } else {
            EXPECT_GT(total(), view);
        }
        testing::expect_whole_cells(&table);
        if (c.figures_room >= figures * widest) {
            for (int col = 1; col < titles.size(); ++col)
                EXPECT_EQ(header->sectionResizeMode(col), QHeaderView::Stretch) << col;
        }
    }
}

// A table of columns the user sizes, its last stretched (the airfoil
// picker's): a column dragged narrower than its title is widened back to it,
// and the last keeps its title in a narrow view, which scrolls.
TEST(TextRoom, UserSizedColumnsAndTheStretchedLastKeepTheirTitles) {
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels({"Airfoil", "File", "Design angle of attack α* [deg]"});
    QHeaderView* header = table.horizontalHeader();
    header->setStretchLastSection(true);
    keep_header_titles_whole(header);
    table.resize(700, 200);
    table.show();
    ASSERT_TRUE(testing::window_exposed(&table));
    testing::settle();
    header->resizeSection(0, 4);
    EXPECT_TRUE(testing::eventually([&] { return header->sectionSize(0) >= header_title_room(header, 0); }))
        << header->sectionSize(0);

    table.resize(header->sectionSize(0) + header->sectionSize(1) + 40, 200);
    EXPECT_TRUE(testing::eventually([&] { return header->sectionSize(2) >= header_title_room(header, 2); }))
        << header->sectionSize(2) << " px for a title of " << header_title_room(header, 2) << " px";
    testing::settle();
    testing::expect_whole_cells(&table);

    // Widened again, the last stretches to the view's edge.
    table.resize(1200, 200);
    EXPECT_TRUE(testing::eventually([&] {
        return header->sectionViewportPosition(2) + header->sectionSize(2) == table.viewport()->width();
    }));
    EXPECT_TRUE(header->stretchLastSection());
}

TEST(TextRoom, LayoutRoomHoldsTheLayoutsMinimumAndTheWrappedLinesAboveTheFloor) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* wide = new QPushButton(QStringLiteral("A button whose caption is wider than the floor of this dialog"));
    auto* note = new QLabel(QStringLiteral("A wrapped note that takes several lines at the smallest width of the "
                                           "dialog, and must not be cut at its foot when the dialog is made as "
                                           "small as it allows. ")
                                .repeated(3));
    note->setWordWrap(true);
    layout->addWidget(wide);
    layout->addWidget(note);
    keep_layout_room(&dialog, QSize(200, 50));
    dialog.show();
    settle();

    const QSize least = dialog.minimumSize();
    EXPECT_GE(least.width(), wide->sizeHint().width());
    EXPECT_GE(least.width(), 200);
    dialog.resize(1, 1);
    settle();
    EXPECT_EQ(dialog.size(), least);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_GE(wide->width(), wide->sizeHint().width());

    // The floor holds when the layout needs less.
    wide->setText(QStringLiteral("OK"));
    note->setText(QStringLiteral("Short."));
    settle();
    EXPECT_GE(dialog.minimumWidth(), 200);
    EXPECT_GE(dialog.minimumHeight(), 50);
    EXPECT_LT(dialog.minimumWidth(), least.width());
}

TEST(TextRoom, AnElidedLineKeepsItsWholeTextAndAsksForNoMoreThanAnEllipsis) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new ElidedLabel;
    const QString whole = QStringLiteral("Glider    Platform: 10.0 m    Calculation: 3DOF Point Mass    Wind: 2.0 m/s");
    line->setText(whole);
    layout->addWidget(line);
    EXPECT_LT(line->minimumSizeHint().width(), line->fontMetrics().horizontalAdvance(whole) / 4);
    window.resize(line->fontMetrics().horizontalAdvance(whole) / 2, 60);
    window.show();
    settle();
    EXPECT_TRUE(line->elided());
    EXPECT_EQ(line->text(), whole);
    window.resize(line->fontMetrics().horizontalAdvance(whole) + 60, 60);
    settle();
    EXPECT_FALSE(line->elided());
}

}  // namespace
}  // namespace halvane
