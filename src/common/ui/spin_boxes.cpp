#include "common/ui/spin_boxes.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStringView>
#include <QValidator>

namespace halvane {

NumberBox::NumberBox(QWidget* parent) : QDoubleSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { _typing = true; });
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!_typing) _typed_over = value;
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        _typing = false;
        _typed_over = value();
    });
}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
    if (_grouped(text)) return QValidator::Intermediate;
    return QDoubleSpinBox::validate(text, pos);
}

void NumberBox::fixup(QString& text) const {
    if (!_grouped(text)) {
        QDoubleSpinBox::fixup(text);
    } else {
        text = prefix() + textFromValue(_typed_over) + suffix();
    }
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && _grouped(text())) {
        interpretText();
        selectAll();
        _typing = false;
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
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
