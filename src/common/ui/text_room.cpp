#include "common/ui/text_room.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTextOption>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "common/language.h"

namespace halvane {

namespace {

// The widths the stretched sections take where the header's equal shares
// would leave one of them less than its room: each at least its room, and
// those whose room is below what the wider ones leave share the rest
// equally. Where the rooms together are wider than `spare`, each has its
// room.
std::vector<int> shared_out(const std::vector<int>& rooms, int spare) {
    std::vector<size_t> widest_first(rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i) widest_first[i] = i;
    std::stable_sort(widest_first.begin(), widest_first.end(), [&](size_t a, size_t b) { return rooms[a] > rooms[b]; });
    std::vector<int> sizes = rooms;
    int left = spare;
    int sharing = static_cast<int>(rooms.size());
    size_t i = 0;
    for (; i < widest_first.size() && rooms[widest_first[i]] * sharing > left; ++i) {
        left -= rooms[widest_first[i]];
        --sharing;
    }
    if (sharing == 0) return sizes;
    int extra = left % sharing;
    for (; i < widest_first.size(); ++i) sizes[widest_first[i]] = left / sharing + (extra-- > 0 ? 1 : 0);
    return sizes;
}

// Holds each section of a horizontal header at its own title's room,
// following the titles and the font. A section the user sizes is widened
// back to it. The stretched sections (the last one too, where the header
// stretches it) share what the others leave, as the header shares it, while
// that gives each its room, its title's and its cells'; where it would not,
// they are held (sized, not stretched) at their rooms at least and share
// what is left beyond them, the view scrolling sideways once the rooms are
// wider than it, and stretch again once there is room. The header's least
// section size is left alone: it holds every section, and the widest
// title's would widen each short figure to it and push the last columns out
// of view.
class HeaderTitles : public QObject {
public:
    explicit HeaderTitles(QHeaderView* header)
        : QObject(header), header_(header), room_(header->viewport()), stretched_(header) {
        header->installEventFilter(this);
        room_->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this] { refit(); });
        connect_model();
        refit();
    }

    // Compares the pointers alone: the header's parts still send events
    // while it is being destroyed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == header_ &&
            (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show)) {
            connect_model();
            refit();
        } else if (watched == room_ && type == QEvent::Resize) {
            refit();
        }
        return false;
    }

private:
    void connect_model() {
        QAbstractItemModel* model = header_->model();
        if (!model || model == model_) return;
        if (model_) disconnect(model_, nullptr, this, nullptr);
        model_ = model;
        const auto refit_all = [this] { refit(); };
        connect(model, &QAbstractItemModel::headerDataChanged, this, refit_all);
        connect(model, &QAbstractItemModel::columnsInserted, this, refit_all);
        connect(model, &QAbstractItemModel::rowsInserted, this, refit_all);
        connect(model, &QAbstractItemModel::modelReset, this, refit_all);
    }

    // Once the header has laid itself out: it tells each resize in the
    // middle of sharing out its stretch, and a size given in answer would be
    // laid over. The resizes the fit makes are not answered again.
    void refit() {
        if (fitting_ || due_) return;
        due_ = true;
        QTimer::singleShot(0, this, [this] {
            due_ = false;
            fitting_ = true;
            fit();
            fitting_ = false;
        });
    }

    // What the cells of a stretched column need, as their view reckons a
    // column's need (shown rows): a figure is not cut to its title's room.
    int cells_room(int section) const {
        const auto* view = qobject_cast<const QAbstractItemView*>(header_->parentWidget());
        return view ? view->sizeHintForColumn(section) : 0;
    }

    void fit() {
        if (!header_->model() || header_->count() == 0) return;
        std::vector<int> names, rooms;
        int others = 0;
        for (int c = 0; c < header_->count(); ++c) {
            if (header_->isSectionHidden(c)) continue;
            const int room = header_title_room(header_, c);
            if (stretched_.stretches(c)) {
                names.push_back(c);
                rooms.push_back(std::max(room, cells_room(c)));
                continue;
            }
            // A column sized to its contents takes its title's room with
            // them; a fixed one keeps its width.
            if (header_->sectionResizeMode(c) == QHeaderView::Interactive && header_->sectionSize(c) < room)
                header_->resizeSection(c, room);
            others += header_->sectionSize(c);
        }
        stretched_.settle(names, rooms, room_->width() - others, StretchedSections::Held::Filling);
    }

    QHeaderView* header_;
    QWidget* room_;  // the header's viewport, as wide as the view's
    QPointer<QAbstractItemModel> model_;
    StretchedSections stretched_;
    bool fitting_ = false;
    bool due_ = false;
};

class LayoutRoom : public QObject {
public:
    LayoutRoom(QWidget* window, QSize at_least) : QObject(window), window_(window), at_least_(at_least) {
        window->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)) fit();
        return false;
    }

private:
    void fit() {
        QLayout* layout = window_->layout();
        if (!layout) return;
        const QSize least = layout->totalMinimumSize().expandedTo(at_least_);
        QSize wanted = least;
        if (layout->hasHeightForWidth()) wanted.setHeight(std::max(least.height(), layout->totalHeightForWidth(least.width())));
        if (window_->maximumWidth() < wanted.width()) window_->setMaximumWidth(wanted.width());
        if (window_->minimumSize() != wanted) window_->setMinimumSize(wanted);
    }

    QWidget* window_;
    const QSize at_least_;
};

// Follows the minimum width (or height) of a scroll area's widget.
class ScrolledRoom : public QObject {
public:
    ScrolledRoom(QScrollArea* area, Qt::Orientation across) : QObject(area), area_(area), across_(across) {
        if (area->widget()) area->widget()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fit();
        return false;
    }

private:
    void fit() {
        const QWidget* inner = area_->widget();
        if (!inner) return;
        const int frames = 2 * area_->frameWidth();
        if (across_ == Qt::Horizontal) {
            const int width = inner->minimumSizeHint().width() + area_->verticalScrollBar()->sizeHint().width() + frames;
            if (area_->minimumWidth() != width) area_->setMinimumWidth(width);
        } else {
            const int height = inner->minimumSizeHint().height() + area_->horizontalScrollBar()->sizeHint().height() + frames;
            if (area_->minimumHeight() != height) area_->setMinimumHeight(height);
        }
    }

    QScrollArea* area_;
    const Qt::Orientation across_;
};

// Turns a row inside a scroll area to a column while its room is narrower
// than its items side by side at their preferred widths (a page squeezed to
// its dock leaves its items no least width to go by). The room is what the
// area's view leaves: the row's own width never falls below its least width
// while it lies side by side, so the row gives up what the content overflows
// the view by. A hidden row keeps its direction until it shows.
class NarrowStack : public QObject {
public:
    explicit NarrowStack(QBoxLayout* row) : QObject(row), row_(row), owner_(row->parentWidget()) {
        if (owner_) owner_->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    // How far the content of the scroll area that holds the owner overflows
    // its view sideways; nothing outside one.
    std::optional<int> overflow() {
        for (QWidget* w = owner_; w; w = w->parentWidget()) {
            QWidget* view = w->parentWidget();
            auto* area = view ? qobject_cast<QScrollArea*>(view->parentWidget()) : nullptr;
            if (!area || area->widget() != w) continue;
            if (view_ != view) {
                view_ = view;
                view->installEventFilter(this);
            }
            return std::max(w->width() - view->width(), 0);
        }
        return std::nullopt;
    }

    void fit() {
        if (!owner_ || !owner_->isVisible() || row_->geometry().width() <= 0) return;
        const std::optional<int> over = overflow();
        if (!over) return;
        const int room = row_->geometry().width() - *over;
        int wide = 0, shown = 0;
        for (int i = 0; i < row_->count(); ++i) {
            const QLayoutItem* item = row_->itemAt(i);
            if (item->isEmpty()) continue;
            wide += item->sizeHint().width();
            ++shown;
        }
        const QMargins margins = row_->contentsMargins();
        wide += std::max(shown - 1, 0) * std::max(row_->spacing(), 0) + margins.left() + margins.right();
        const QBoxLayout::Direction wanted = room >= wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (row_->direction() != wanted) row_->setDirection(wanted);
    }

    QBoxLayout* row_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> view_;
};

}  // namespace

void stack_when_narrow(QBoxLayout* row) {
    // Asked twice (by its panel and by the dock that holds it), one watch.
    if (row->property("stacks_when_narrow").toBool()) return;
    row->setProperty("stacks_when_narrow", true);
    new NarrowStack(row);
}

QList<QWidget*> keep_fields_whole(QWidget* page) {
    for (QFormLayout* form : page->findChildren<QFormLayout*>()) form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // A selector in a table's cell is as wide as its column.
    const auto in_table = [page](const QWidget* field) {
        for (const QWidget* w = field->parentWidget(); w && w != page; w = w->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(w)) return true;
        return false;
    };
    QList<QWidget*> fields;
    for (QAbstractSpinBox* box : page->findChildren<QAbstractSpinBox*>()) {
        if (in_table(box)) continue;
        keep_number_text_whole(box, box->minimumWidth());
        fields << box;
    }
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        if (in_table(combo)) continue;
        keep_choices_whole(combo);
        fields << combo;
    }
    return fields;
}

void keep_scrolled_width(QScrollArea* area) { new ScrolledRoom(area, Qt::Horizontal); }

void keep_scrolled_height(QScrollArea* area) { new ScrolledRoom(area, Qt::Vertical); }

namespace {

class SettingsPane : public QScrollArea {
public:
    SettingsPane(QWidget* settings, int least_lines) : least_lines_(least_lines) {
        setWidget(settings);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        keep_scrolled_width(this);
        scroll_fields_by_tab(this);
    }
    QSize sizeHint() const override {
        const QSize inner = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        return {std::max(inner.width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), minimumWidth()),
                inner.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override {
        const int whole = sizeHint().height();
        return {minimumWidth(), std::min(whole, std::max(whole / 2, least_lines_ * fontMetrics().lineSpacing()))};
    }

private:
    int least_lines_;
};

}  // namespace

void scroll_fields_by_tab(QScrollArea* area) { area->setFocusPolicy(Qt::NoFocus); }

QScrollArea* settings_pane(QWidget* settings, int least_lines) { return new SettingsPane(settings, least_lines); }

void keep_number_text_whole(QAbstractSpinBox* box, int at_least) {
    const QString special = box->specialValueText();
    const QString suffix = box->property("suffix").toString();
    int width = std::max(at_least, box->minimumSizeHint().width());
    for (const QString& shown_special : {special, QString::fromStdString(english_form(special.toStdString()))}) {
        for (const QString& shown_suffix : {suffix, QString::fromStdString(english_form(suffix.toStdString()))}) {
            box->setSpecialValueText(shown_special);
            if (!suffix.isEmpty()) box->setProperty("suffix", shown_suffix);
            // The size hint holds the special text and the suffix; the
            // edit has side margins of 2 px each.
            width = std::max(width, box->sizeHint().width() + 4);
        }
    }
    box->setSpecialValueText(special);
    if (!suffix.isEmpty()) box->setProperty("suffix", suffix);
    box->setMinimumWidth(width);
}

void keep_choices_whole(QComboBox* combo) {
    const QFontMetrics metrics = combo->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        widest = std::max({widest, metrics.horizontalAdvance(text),
                           metrics.horizontalAdvance(QString::fromStdString(english_form(text.toStdString())))});
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QSize content(widest + 4, metrics.height());
    const int width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
    combo->setMinimumWidth(std::max(combo->minimumWidth(), width));
}

namespace {

// Follows the placeholder's font and style. The least width is the edit's
// own hint with the placeholder's advance in place of the 17 'x' Qt counts:
// the edit's 2-px side margins, its text and contents margins and the
// style's frame around them.
class PlaceholderRoom : public QObject {
public:
    explicit PlaceholderRoom(QLineEdit* edit) : QObject(edit), edit_(edit), least_(edit->minimumWidth()) {
        edit->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
        return false;
    }

private:
    void fit() {
        const QString shown = edit_->placeholderText();
        const QFontMetrics metrics = edit_->fontMetrics();
        int widest = 0;
        for (const QString& text : {shown, QString::fromStdString(english_form(shown.toStdString()))})
            widest = std::max(widest, metrics.horizontalAdvance(text));
        const QMargins text = edit_->textMargins(), contents = edit_->contentsMargins();
        QStyleOptionFrame option;
        option.initFrom(edit_);
        option.lineWidth = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
        const QSize content(widest + 1 + 2 * 2 + text.left() + text.right() + contents.left() + contents.right(),
                            metrics.height());
        const int width = edit_->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit_).width();
        const int wanted = std::max(least_, width);
        if (edit_->minimumWidth() != wanted) edit_->setMinimumWidth(wanted);
    }

    QLineEdit* edit_;
    int least_;
};

}  // namespace

void keep_placeholder_whole(QLineEdit* edit) { new PlaceholderRoom(edit); }

void keep_header_titles_whole(QHeaderView* header) { new HeaderTitles(header); }

int StretchedSections::last_shown() const {
    for (int v = header_->count() - 1; v >= 0; --v) {
        const int section = header_->logicalIndex(v);
        if (!header_->isSectionHidden(section)) return section;
    }
    return -1;
}

bool StretchedSections::stretches(int section) const {
    if (held_.contains(section) || header_->sectionResizeMode(section) == QHeaderView::Stretch) return true;
    return (last_held_ || header_->stretchLastSection()) && section == last_shown();
}

void StretchedSections::settle(const std::vector<int>& sections, const std::vector<int>& rooms, int spare, Held width) {
    if (sections.empty()) return;
    const int share = spare / static_cast<int>(sections.size());
    if (std::all_of(rooms.begin(), rooms.end(), [&](int room) { return room <= share; })) {
        for (const int c : std::as_const(held_)) header_->setSectionResizeMode(c, QHeaderView::Stretch);
        held_.clear();
        if (last_held_) header_->setStretchLastSection(true);
        last_held_ = false;
        return;
    }
    for (const int c : sections) {
        if (header_->sectionResizeMode(c) == QHeaderView::Stretch) {
            held_.insert(c);
            header_->setSectionResizeMode(c, QHeaderView::Interactive);
        }
    }
    // Before the sizes: the header gives the last section back the size it
    // had before it stretched.
    if (header_->stretchLastSection()) {
        last_held_ = true;
        header_->setStretchLastSection(false);
    }
    const std::vector<int> sizes = width == Held::Filling ? shared_out(rooms, spare) : rooms;
    for (size_t i = 0; i < sections.size(); ++i)
        if (header_->sectionSize(sections[i]) != sizes[i]) header_->resizeSection(sections[i], sizes[i]);
}

int header_title_room(const QHeaderView* header, int section) {
    const QAbstractItemModel* model = header->model();
    if (!model) return 0;
    const QVariant own = model->headerData(section, Qt::Horizontal, Qt::FontRole);
    QFont font = own.canConvert<QFont>() ? own.value<QFont>() : header->font();
    const auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
    if (header->highlightSections() && (!view || view->selectionMode() != QAbstractItemView::NoSelection))
        font.setBold(true);
    const QFontMetricsF metrics(font, header);
    qreal widest = 0.0;
    for (const QString& line : model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // What the style keeps off a section of the header's height; the sort
    // mark's room grows with that height.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = section;
    option.rect = QRect(0, 0, 1000, std::max(header->minimumHeight(), header->sizeHint().height()));
    if (header->isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    const int label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    return static_cast<int>(std::ceil(widest)) + option.rect.width() - label;
}

void keep_layout_room(QWidget* window, QSize at_least) { new LayoutRoom(window, at_least); }

void paint_room_note(QPainter& painter, const QRectF& room, const QString& text) {
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(room, text, option);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QSize ElidedLabel::minimumSizeHint() const {
    // Room for an ellipsis: the label may be narrower than its line.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * margin(), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    // An elided line reads from its start.
    style()->drawItemText(&painter, room, int(Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask)), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (elided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

}  // namespace halvane
