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

#include "common/ui/text_room.h"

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

TEST(TextRoom, StretchedSectionsKeepTheirTitlesAndFollowATranslation) {
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels({"y [m]", "Tip deflection [m]", "SF"});
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(table.horizontalHeader());
    table.resize(120, 200);
    table.show();
    settle();
    QHeaderView* header = table.horizontalHeader();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(header->sectionSize(i), title_room(header, "Tip deflection [m]")) << i;
    }

    // A longer title set later (as a translation is) widens the sections.
    const QString longer = QStringLiteral("Maximum bending stress at the root [MPa]");
    table.horizontalHeaderItem(2)->setText(longer);
    settle();
    for (int i = 0; i < 3; ++i) EXPECT_GE(header->sectionSize(i), title_room(header, longer)) << i;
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
