// Whether the number boxes and choices of a window show their texts whole:
// the text a spin box shows (its special-value text included) within its
// line edit, and a choice's current text within its text field.
#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace halvane::testing {

// The room a line edit gives its text: its width less the edit's side
// margins of 2 px each.
inline int text_room(const QLineEdit* edit) { return edit->width() - 4; }

// One line per visible spin box under `root` whose shown text is wider than
// its line edit: the text and both widths.
inline QStringList cut_spin_texts(const QWidget* root) {
    QStringList cut;
    for (const QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) {
        const auto* edit = box->findChild<QLineEdit*>();
        if (!box->isVisible() || !edit) continue;
        const int need = edit->fontMetrics().horizontalAdvance(edit->text());
        if (need > text_room(edit))
            cut << QStringLiteral("\"%1\" %2 px in %3 px").arg(edit->text()).arg(need).arg(text_room(edit));
    }
    return cut;
}

// The same for the visible choices under `root`.
inline QStringList cut_choice_texts(const QWidget* root) {
    QStringList cut;
    for (const QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisible()) continue;
        int room = 0;
        if (const QLineEdit* edit = combo->lineEdit()) {
            room = text_room(edit);
        } else {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        }
        const int need = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (need > room) cut << QStringLiteral("\"%1\" %2 px in %3 px").arg(combo->currentText()).arg(need).arg(room);
    }
    return cut;
}

}  // namespace halvane::testing
