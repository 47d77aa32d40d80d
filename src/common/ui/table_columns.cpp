#include "common/ui/table_columns.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "common/ui/text_room.h"

namespace halvane {

namespace {

// The header's least section size in a list with names: a column's own
// title and cells set its width, not another column's.
constexpr int LEAST_SECTION = 10;

// The width a cell needs for the list to draw its text on one line, as its
// delegate lays it out: the text's own font (a row's may differ from the
// list's), the margins the style keeps at both ends, an icon's room. The
// cell is its section less the grid line (visualRect's width). The text's
// bare advance falls short of it by a pixel or two, and a name the delegate
// cannot fit wraps or is elided.
int cell_text_need(const QTableWidget* table, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.state &= ~QStyle::State_HasFocus;
    option.font = table->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QSize icons = table->iconSize();
    const int icon = table->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, table);
    option.decorationSize = icons.isValid() ? icons : QSize(icon, icon);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = table->textElideMode();
    // No rect: the delegate measures the text unwrapped.
    option.rect = QRect();
    return table->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

}  // namespace

bool cell_text_cut(const QTableWidget* table, const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return false;
    const QRect cell = table->visualRect(index).intersected(table->viewport()->rect());
    if (cell_text_need(table, index) <= cell.width()) return false;
    if (!table->wordWrap()) return true;
    // Wrapped, in the room the delegate leaves the text.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const QRect room = cell.adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0) return true;
    const QFontMetrics metrics(index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : table->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
    return needed.width() > room.width() || needed.height() > room.height();
}

LibraryListColumns::LibraryListColumns(QTableWidget* table)
    : QObject(table),
      table_(table),
      head_(table->horizontalHeader()),
      head_room_(head_->viewport()),
      viewport_(table->viewport()),
      names_(head_) {
    head_->installEventFilter(this);
    head_room_->installEventFilter(this);
    viewport_->installEventFilter(this);
    connect(table->model(), &QAbstractItemModel::headerDataChanged, this, [this] { fit(); });
    connect(head_, &QHeaderView::sectionResized, this, [this] { give_names_their_room(); });
    // The names a list holds change its names' room. The rows go after the
    // list's header and view while the list is destroyed: they are heard
    // only while both are there.
    const auto names_changed = [this, view = QPointer<QWidget>(viewport_)] {
        if (names_whole_ && view) give_names_their_room();
    };
    const QAbstractItemModel* model = table->model();
    connect(model, &QAbstractItemModel::dataChanged, head_, names_changed);
    connect(model, &QAbstractItemModel::rowsInserted, head_, names_changed);
    connect(model, &QAbstractItemModel::rowsRemoved, head_, names_changed);
    connect(model, &QAbstractItemModel::modelReset, head_, names_changed);
    fit();
}

LibraryListColumns* LibraryListColumns::of(const QTableWidget* table) {
    for (QObject* child : table->children())
        if (auto* keeper = dynamic_cast<LibraryListColumns*>(child)) return keeper;
    return nullptr;
}

void LibraryListColumns::keep_names_whole(bool whole) {
    if (names_whole_ == whole) return;
    names_whole_ = whole;
    fit();
}

int LibraryListColumns::title_room(int column) const { return header_title_room(head_, column); }

bool LibraryListColumns::is_name(int column) const { return names_.stretches(column); }

void LibraryListColumns::fit() {
    const QAbstractItemModel* model = head_->model();
    if (!model || head_->count() == 0) return;
    bool stretched = false;
    for (int c = 0; c < head_->count(); ++c)
        if (!head_->isSectionHidden(c) && is_name(c)) stretched = true;
    // The header's least section size holds every column, a short figure's
    // too: the names are kept at their titles' room by settle_names instead.
    if (stretched) head_->setMinimumSectionSize(LEAST_SECTION);
    // A column the user sizes is never narrower than its title after a
    // change of language or font; a wider one keeps the user's width.
    for (int c = 0; c < head_->count(); ++c) {
        if (head_->isSectionHidden(c) || is_name(c) || head_->sectionResizeMode(c) != QHeaderView::Interactive) continue;
        const int room = title_room(c);
        if (head_->sectionSize(c) < room) head_->resizeSection(c, room);
    }
    give_names_their_room();
}

int LibraryListColumns::name_room(int column) const {
    const int least = title_room(column);
    if (!names_whole_) return least;
    // As cell_text_cut reckons a cell's need, and the grid line the list
    // takes off each section.
    const QAbstractItemModel* model = table_->model();
    const int grid = table_->showGrid() ? 1 : 0;
    int widest = 0;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->item(r, column) != nullptr) widest = std::max(widest, cell_text_need(table_, model->index(r, column)) + grid);
    return std::max(least, widest);
}

// Where the other columns leave too little room, the stretched columns get
// their room (name_room), the list scrolling sideways. The room is reckoned
// as the header reckons its stretch, from its own width, an equal share
// each; the resizes this makes are not answered again.
void LibraryListColumns::give_names_their_room() {
    if (fitting_ || head_->count() == 0) return;
    // The header stretches its columns to what is left in the middle of
    // laying itself out, telling each resize before it is done with it: a
    // size given in answer would be laid over. The names take their room
    // once it is done.
    if (!names_due_) {
        names_due_ = true;
        QTimer::singleShot(0, this, [this] {
            names_due_ = false;
            settle_names();
        });
    }
}

void LibraryListColumns::settle_names() {
    if (head_->count() == 0) return;
    int others = 0;
    std::vector<int> names;
    for (int c = 0; c < head_->count(); ++c) {
        if (head_->isSectionHidden(c)) continue;
        if (is_name(c)) names.push_back(c);
        else others += head_->sectionSize(c);
    }
    if (names.empty()) return;
    std::vector<int> rooms;
    for (const int c : names) rooms.push_back(name_room(c));
    fitting_ = true;
    names_.settle(names, rooms, head_room_->width() - others, StretchedSections::Held::AtRoom);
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
