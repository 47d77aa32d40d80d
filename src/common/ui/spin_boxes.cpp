#include "common/ui/spin_boxes.h"

#include <QAbstractSpinBox>
#include <QLocale>
#include <QStringView>
#include <QValidator>

namespace halvane {

QValidator::State NumberBox::validate(QString& text, int& pos) const {
    if (_grouped(text)) return QValidator::Intermediate;
    return QDoubleSpinBox::validate(text, pos);
}

void NumberBox::fixup(QString& text) const {
    if (!_grouped(text)) QDoubleSpinBox::fixup(text);
}

bool NumberBox::_grouped(const QString& text) const {
    const QString group = locale().groupSeparator();
    if (group.isEmpty()) return false;
    QStringView number(text);
    if (number.startsWith(prefix())) number = number.mid(prefix().size());
    if (number.endsWith(suffix())) number.chop(suffix().size());
    return number.contains(group);
}

QDoubleSpinBox* new_number_box(QWidget* parent) { return new NumberBox(parent); }

void take_typed_numbers(QWidget* form) {
    for (QAbstractSpinBox* box : form->findChildren<QAbstractSpinBox*>()) box->interpretText();
}

}  // namespace halvane
