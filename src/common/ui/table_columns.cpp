#include "common/ui/table_columns.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>

#include <algorithm>

namespace halvane {

bool cell_text_cut(const QTableWidget* table, const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return false;
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const QRect room = table->visualRect(index).intersected(table->viewport()->rect()).adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0) return true;
    const QFontMetrics metrics = table->fontMetrics();
    if (metrics.horizontalAdvance(text) <= room.width()) return false;
    if (!table->wordWrap()) return true;
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
    return needed.width() > room.width() || needed.height() > room.height();
}

LibraryListColumns::LibraryListColumns(QTableWidget* table)
    : QObject(table),
      table_(table),
      head_(table->horizontalHeader()),
      head_room_(head_->viewport()),
      viewport_(table->viewport()) {
    head_->installEventFilter(this);
    head_room_->installEventFilter(this);
    viewport_->installEventFilter(this);
    connect(table->model(), &QAbstractItemModel::headerDataChanged, this, [this] { fit(); });
    connect(head_, &QHeaderView::sectionResized, this, [this] { give_names_their_room(); });
    fit();
}

int LibraryListColumns::title_room(int column) const {
    const QFontMetrics metrics = head_->fontMetrics();
    int widest = 0;
    for (const QString& line : head_->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QStyle* style = head_->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head_);
    int room = widest + 2 * margin + 2;
    if (head_->isSortIndicatorShown()) room += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, head_) + margin;
    return room;
}

void LibraryListColumns::fit() {
    const QAbstractItemModel* model = head_->model();
    if (!model || head_->count() == 0) return;
    int least = 0;
    bool stretched = false;
    for (int c = 0; c < head_->count(); ++c) {
        if (head_->isSectionHidden(c) || head_->sectionResizeMode(c) != QHeaderView::Stretch) continue;
        least = std::max(least, title_room(c));
        stretched = true;
    }
    if (stretched) head_->setMinimumSectionSize(std::max(10, least));
    // A column the user sizes is never narrower than its title after a
    // change of language or font; a wider one keeps the user's width.
    for (int c = 0; c < head_->count(); ++c) {
        if (head_->isSectionHidden(c) || head_->sectionResizeMode(c) != QHeaderView::Interactive) continue;
        const int room = title_room(c);
        if (head_->sectionSize(c) < room) head_->resizeSection(c, room);
    }
    give_names_their_room();
}

// Where the other columns leave no room, the header keeps the stretched
// columns as wide as they were (as wide as a wider dock let them be, or as
// their titles in the other language): they then get the least width. The
// room is reckoned as the header reckons its stretch, from its own width;
// the resizes this makes are not answered again.
void LibraryListColumns::give_names_their_room() {
    if (fitting_ || head_->count() == 0) return;
    int others = 0, names = 0;
    for (int c = 0; c < head_->count(); ++c) {
        if (head_->isSectionHidden(c)) continue;
        if (head_->sectionResizeMode(c) == QHeaderView::Stretch) ++names;
        else others += head_->sectionSize(c);
    }
    if (names == 0) return;
    const int least = head_->minimumSectionSize();
    if (head_room_->width() - others > least * names) return;
    bool at_least = true;
    for (int c = 0; c < head_->count(); ++c)
        if (!head_->isSectionHidden(c) && head_->sectionResizeMode(c) == QHeaderView::Stretch && head_->sectionSize(c) != least)
            at_least = false;
    if (at_least) return;
    fitting_ = true;
    for (int c = 0; c < head_->count(); ++c)
        if (!head_->isSectionHidden(c) && head_->sectionResizeMode(c) == QHeaderView::Stretch) head_->resizeSection(c, least);
    fitting_ = false;
}

// Compares pointers before anything else: the list's parts still send
// events while the list is being destroyed.
bool LibraryListColumns::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == head_ && (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show)) {
        fit();
    } else if (watched == head_room_ && type == QEvent::Resize) {
        give_names_their_room();
    } else if (watched == viewport_ && type == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = table_->indexAt(help->pos());
        if (!index.isValid() || !cell_text_cut(table_, index)) return false;
        QString tip = index.data(Qt::DisplayRole).toString();
        const QString own = index.data(Qt::ToolTipRole).toString();
        if (!own.isEmpty()) tip += QStringLiteral("\n") + own;
        QToolTip::showText(help->globalPos(), tip, viewport_, table_->visualRect(index));
        return true;
    }
    return false;
}

}  // namespace halvane
