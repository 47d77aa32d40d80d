// Room for the texts of a window in either language: the sections of a table
// header and the lines of wrapped labels keep their whole text however small
// the window is made, and a translation that is longer than the Japanese
// text gets its room when it is applied.
#pragma once

#include <QLabel>
#include <QList>
#include <QSet>
#include <QSize>

#include <vector>

class QAbstractSpinBox;
class QBoxLayout;
class QComboBox;
class QHeaderView;
class QLineEdit;
class QPainter;
class QRectF;
class QScrollArea;

namespace halvane {

// Keeps every section of the horizontal header at least as wide as its own
// title with the style's margins (header_title_room), now and whenever a
// title, the font or the view's width changes: a section the user sizes is
// widened back to it, and the stretched sections hold their titles' and
// cells' room where the others leave them too little. A view narrower than its sections
// then scrolls instead of cutting the titles. A short figure is as wide as
// its own title and cells, not as the widest title.
void keep_header_titles_whole(QHeaderView* header);

// The width a section of the horizontal header needs to draw its title
// whole: its widest line as it is laid out (in fractions of a pixel), in the
// section's font, bold where the header marks the sections that a selection
// touches (a list's header does, so its titles turn bold while a row is
// selected), and the margins and the sort mark's room that the style takes
// off the section. A title with less room is drawn clipped.
int header_title_room(const QHeaderView* header, int section);

// The sections of a horizontal header that stretch (the last shown one too,
// where the header stretches its last), held (sized, not stretched) while an
// equal share of what the other sections leave would give one of them less
// than its room: the header would squeeze it to that share. They stretch
// again once every share is enough.
class StretchedSections {
public:
    explicit StretchedSections(QHeaderView* header) : header_(header) {}

    // Whether `section` stretches, or is held at its room in its stead.
    bool stretches(int section) const;

    // How wide a held section is: at its room, or at its room at least, the
    // narrower ones sharing what the wider leave so that the sections fill
    // the view while their rooms are narrower than it.
    enum class Held { AtRoom, Filling };

    // Settles the shown `sections` that stretch, each needing the room of
    // the same place in `rooms`, in the `spare` width the others leave.
    void settle(const std::vector<int>& sections, const std::vector<int>& rooms, int spare, Held width);

private:
    int last_shown() const;

    QHeaderView* header_;
    QSet<int> held_;
    // Whether the header's stretched last section is held.
    bool last_held_ = false;
};

// Keeps the window at least as large as its layout needs, with the height
// its wrapped labels take at that width, and never below `at_least`: brought
// up to date whenever the layout changes (a translated text, a new row). An
// explicit minimum size of its own would let the layout squeeze its texts.
void keep_layout_room(QWidget* window, QSize at_least = {});

// Keeps the scroll area at least as wide as its widget's minimum (and its
// vertical scroll bar), following the widget's layout: the pane scrolls up
// and down but never cuts its captions at the side.
void keep_scrolled_width(QScrollArea* area);
// Keeps the scroll area at least as high as its widget's minimum (and its
// horizontal scroll bar): the pane scrolls sideways but never cuts its
// figures at the bottom.
void keep_scrolled_height(QScrollArea* area);

// Makes a scroll area of fields no Tab stop of its own: a window opens in
// its first field, and Tab goes from field to field inside the area, the
// area scrolling to each.
void scroll_fields_by_tab(QScrollArea* area);

// A frameless pane that scrolls `settings` up and down, never sideways (as
// wide as they need and the scroll bar, keep_scrolled_width): as high as the
// settings where the window has the room, down to half of them (never below
// `least_lines` lines) where it has not, so that a window of many fields fits
// a small screen with each field at its own height; its fields scrolled by
// Tab (scroll_fields_by_tab).
QScrollArea* settings_pane(QWidget* settings, int least_lines);

// Inside a scroll area (a dock's page), lays the row's items side by side
// while the row has room for all of them at their preferred widths, and one
// under another while it has not: every field and caption stays whole, and
// the page scrolls up and down instead of squeezing them at the side.
// Outside one the row stays as it is: a window does not grow downwards.
void stack_when_narrow(QBoxLayout* row);

// On a dock's page: a field too wide beside its caption goes under it, and
// every number box and choice outside a table keeps its whole text in either
// language (keep_number_text_whole, keep_choices_whole). Returns those fields.
QList<QWidget*> keep_fields_whole(QWidget* page);

// Keeps the number box at least `at_least` wide and wide enough for its
// special-value text and its suffix in either language (the texts it has
// now, Japanese, and their English forms): the least size Qt gives a spin
// box leaves both out.
void keep_number_text_whole(QAbstractSpinBox* box, int at_least = 0);

// Keeps the choice at least as wide as its widest item in either language
// (its items as they are now, Japanese, and their English forms): Qt's least
// size of a combo box follows the texts it first had, so a translated choice
// was cut where the layout gave it only that.
void keep_choices_whole(QComboBox* combo);

// Keeps the line edit at least as wide as its placeholder in either language
// (the text it has now, Japanese, and its English form), following its font
// and style: Qt elides a placeholder wider than the edit, and the hint of an
// empty field is then lost.
void keep_placeholder_whole(QLineEdit* edit);

// Paints a figure's message of its empty state ("press Calculate") centred
// in `room`, wrapped between words (or letters, in Japanese or where one word
// is wider than the room), so that a translation longer than the room keeps
// its whole text on more lines.
void paint_room_note(QPainter& painter, const QRectF& room, const QString& text);

// A one-line label for a live data line (a status line rewritten as the view
// changes) in a place narrower than the line can be: it shows as much as
// fits with an ellipsis and the whole line as its tool tip; text() stays the
// whole line.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the line is cut to the label's width now.
    bool elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace halvane
