// Types over what a number box shows, as a user does who selects it all,
// deletes it and types a new number.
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

// Selects all the box shows (its prefix and suffix stay), deletes it and
// types `text` key by key; an empty `text` leaves the box emptied. The
// locale is the caller's: the box reads the keys as it stands.
inline void type_over(QAbstractSpinBox* box, const QString& text, Focus focus = Focus::as_is, Enter enter = Enter::no) {
    if (focus == Focus::first) box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    if (enter == Enter::yes) QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace halvane::testing
