// Types in a number box as a user does who selects all it shows and types a
// new number: over the selection, or after deleting it.
#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <QTest>

namespace halvane::testing {

// Whether the box is given the focus before the typing (the box that had it
// loses it, and reads its text) or typed into where the focus stands.
enum class Focus { as_is, first };

// Whether the typing ends with a Return (the box takes the number in) or
// leaves the text typed and not entered.
enum class Enter { no, yes };

namespace typing_detail {

enum class Delete { no, yes };

inline void type_selected(QAbstractSpinBox* box, const QString& text, Focus focus, Delete erase, Enter enter) {
    if (focus == Focus::first) box->setFocus();
    box->selectAll();
    if (erase == Delete::yes) QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    if (enter == Enter::yes) QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace typing_detail

// Selects all the box shows (its prefix and suffix stay), deletes it and
// types `text` key by key; an empty `text` leaves the box emptied. The
// locale is the caller's: the box reads the keys as it stands.
inline void type_over(QAbstractSpinBox* box, const QString& text, Focus focus = Focus::as_is, Enter enter = Enter::no) {
    typing_detail::type_selected(box, text, focus, typing_detail::Delete::yes, enter);
}

// Selects all the box shows and types `text` key by key with no Delete: the
// first key replaces the selection, so the box is never seen empty between
// the old number and the new one, and an empty `text` leaves the old number
// there, selected.
inline void select_and_type(QAbstractSpinBox* box, const QString& text, Focus focus = Focus::as_is,
                            Enter enter = Enter::no) {
    typing_detail::type_selected(box, text, focus, typing_detail::Delete::no, enter);
}

}  // namespace halvane::testing
