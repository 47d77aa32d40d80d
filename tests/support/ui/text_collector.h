// Reading what the interface shows: every text of a window, its menus and
// the modal dialogs and popups a command opens, with the Japanese text each
// was made from when the language manager keeps it; and the checks of a text
// shown in the English interface.
#pragma once

#include <QAction>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

namespace halvane::testing {

// One text on screen: where it is, what it shows, and the Japanese text it
// was made from when the language manager keeps that.
struct ShownText {
    QString where;
    QString shown;
    QString original;
};

// What is wrong with a text shown in the English interface (Japanese left,
// words glued together by a substitution, the "Details" that stands in for
// unknown Japanese, a placeholder such as "%1" left unfilled); empty when
// nothing.
QStringList problems_of(const ShownText& text);

// What is wrong with a text shown in the Japanese interface: English words
// left untranslated (words in a row, all but the first of small letters
// only: units and the methods' Latin names stand alone or are capitalised),
// and, as in English, a placeholder ("%1") left unfilled; empty when nothing.
QStringList japanese_problems_of(const ShownText& text);

// What is wrong with the numbers and the words around them, in either
// language: a number's place holding what only a failed calculation leaves
// ("nan", "inf", a zero with a minus sign: "-0", "-0.000", "-0.00e+00"), a
// number glued to its unit ("12.3m", "5.0deg", "0.35N·m", where the house
// writes "12.3 m"), a word said twice in a row ("Glider Glider"), and in the
// English interface a count glued to its word ("2blades") and a plural after
// one ("1 points"); empty when nothing.
QStringList number_problems_of(const ShownText& text, bool english);

// The texts of a window that do not fit their room or lie over one another,
// measured with each widget's own font metrics: labels (plain and wrapped),
// push, tool, check and radio buttons, group box titles, tabs, header sections
// and the rows of tree views; two of them overlap when the rectangles their
// texts are drawn in (as far as their parents show them) intersect, and a
// text also overlaps the rows of an item view it lies on. A text (fields
// too) that a pane narrower or lower than it cuts, where no scroll bar
// brings the rest into view, does not fit either (parent_cuts.h). The texts
// a figure paints itself are read from its painting (painted_texts.h): cut
// by its edge or clip, or lying over one another.
class LayoutCheck {
public:
    int windows = 0;  // windows checked
    int texts = 0;    // texts measured in them
    QStringList faults;
    // Whether a text cut by a pane narrower or lower than it counts
    // (texts_cut_by_their_parents).
    bool panes = true;

    // Checks the window at its size now.
    void window(QWidget* top, const QString& where);
    // Checks the window as it is and at the smallest size it allows, then
    // gives it back its size; one that the events served while it takes a
    // size close and delete is checked no further.
    void window_at_both_sizes(QWidget* top, const QString& where);
    // Checks the window at `size` (or the smallest it allows, when that is
    // larger), then gives it back its size.
    void window_at_size(QWidget* top, QSize size, const QString& where);
    // Checks the window at its size now with each page of its tab widgets
    // that lies behind the front one brought to the front in turn, nested
    // ones too (the front pages are put back afterwards); a window that the
    // events served meanwhile close and delete is checked no further.
    void pages_behind(QWidget* top, const QString& where);

private:
    void _pages_behind(const QPointer<QWidget>& top, QWidget* root, const QString& where);
};

// Keyboard use of a window: Tab stops at every field on show (edit, spin,
// combo and check boxes, sliders), and goes through each layout's fields in
// the order a reader meets them (row by row, each row from its leading
// side). The faults, each naming the fields.
QStringList tab_order_faults(QWidget* top);

class TextCollector {
public:
    std::vector<ShownText> texts;

    void add(const QString& where, const QString& shown, const QString& original = QString());
    // The action's texts and those of its submenu, each action once.
    void action(QAction* action, const QString& where, std::set<QAction*>& seen);
    // The texts of one widget (not its children), those it paints included.
    void widget(QWidget* w, const QString& where);
    // A window with its shown descendants and every action it holds.
    void window(QWidget* top, const QString& where);
    // The same with every page of every tab widget on show in it, nested
    // ones too, each brought to the front in turn (the first page is put
    // back in front afterwards).
    void window_every_tab(QWidget* top, const QString& where);

private:
    void _pages_behind(QWidget* top, const QString& where);
};

// Runs `open`, which shows modal dialogs or popup menus one after another;
// reads each as it appears, with its submenus, and then lets `answer` deal
// with it (by default it is closed). The window in front when `open` starts
// is not read. Returns whether anything appeared.
bool read_modal(TextCollector& collector, const QString& where, const std::function<void()>& open,
                const std::function<void(QWidget*)>& answer = {});

}  // namespace halvane::testing
