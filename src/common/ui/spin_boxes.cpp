#include "common/ui/spin_boxes.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringView>
#include <QValidator>

#include "common/ui/language_manager.h"

namespace halvane {

NumberBox::NumberBox(QWidget* parent) : QDoubleSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        _typing = true;
        _refused.reset();
    });
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!_typing) _typed_over = value;
        _refused.reset();
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        _typing = false;
        _typed_over = value();
    });
}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
    std::optional<QString> number = _decimal_form(text);
    if (!number) return QValidator::Intermediate;
    // The text stays as typed; the base reads it with the locale's separator.
    return QDoubleSpinBox::validate(*number, pos);
}

double NumberBox::valueFromText(const QString& text) const {
    return QDoubleSpinBox::valueFromText(_decimal_form(text).value_or(text));
}

void NumberBox::fixup(QString& text) const {
    if (std::optional<QString> number = _decimal_form(text)) {
        QDoubleSpinBox::fixup(*number);
        text = *number;
    } else {
        text = prefix() + textFromValue(_typed_over) + suffix();
    }
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A text the box cannot read (grouped, empty, beyond the range) gives
    // way on Enter to the value the box held, and the Enter stays here: the
    // dialog it would close went on with that value as if it were typed.
    if (enter && !hasAcceptableInput()) {
        interpretText();
        selectAll();
        _typing = false;
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
    if (hasAcceptableInput()) {
        _refused.reset();
    } else {
        _refused = text();
    }
    QDoubleSpinBox::focusOutEvent(event);  // gives way to the value held
}

bool NumberBox::put_back_refused() {
    if (!_refused) return false;
    const QString text = *_refused;
    _refused.reset();
    lineEdit()->setText(text);
    return true;
}

std::optional<QString> NumberBox::_decimal_form(const QString& text) const {
    if (!specialValueText().isEmpty() && text == specialValueText()) return text;
    qsizetype from = text.startsWith(prefix()) ? prefix().size() : 0;
    qsizetype to = text.size();
    if (!suffix().isEmpty() && text.endsWith(suffix()) && to - suffix().size() >= from) to -= suffix().size();
    const QStringView number = QStringView(text).mid(from, to - from);
    const QString group = locale().groupSeparator();
    if (!group.isEmpty() && number.contains(group)) {
        // A point or a comma grouping digits is weighed below; another
        // separator (an apostrophe, a blank) only ever groups.
        if (group != QStringLiteral(".") && group != QStringLiteral(",")) return std::nullopt;
    }
    const QString point_text = locale().decimalPoint();
    const QChar point = point_text.size() == 1 ? point_text.at(0) : QChar();
    qsizetype others = 0, at = -1;
    bool has_point = false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c == point) {
            has_point = true;
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            ++others;
            at = i;
        }
    }
    if (others == 0) return text;
    // "1,234.5" or "1,000,000": a grouped number.
    if (has_point || others > 1 || point.isNull()) return std::nullopt;
    // One separator before three digits reads as a thousand as well as a
    // decimal ("1,500"): neither is guessed.
    static const QRegularExpression thousands(QStringLiteral("^[-+]?\\s*[1-9][0-9]{0,2}[.,][0-9]{3}\\s*$"));
    if (thousands.match(number).hasMatch()) return std::nullopt;
    QString decimal = text;
    decimal[from + at] = point;
    return decimal;
}

QDoubleSpinBox* new_number_box(QWidget* parent) { return new NumberBox(parent); }

void take_typed_numbers(QWidget* form) {
    for (QAbstractSpinBox* box : form->findChildren<QAbstractSpinBox*>()) box->interpretText();
}

namespace {

struct Shown {
    QString number;  // as typed, between prefix and suffix
    QString low, high;  // the bounds as the box shows numbers, suffix included
};

template <class Box>
Shown shown(const Box* box, const QString& low, const QString& high) {
    QStringView number(box->text());
    if (number.startsWith(box->prefix())) number = number.mid(box->prefix().size());
    if (!box->suffix().isEmpty() && number.endsWith(box->suffix())) number.chop(box->suffix().size());
    return {number.trimmed().toString(), low + box->suffix(), high + box->suffix()};
}

Shown shown(const QAbstractSpinBox* box) {
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(box))
        return shown(real, real->textFromValue(real->minimum()), real->textFromValue(real->maximum()));
    const auto* whole = qobject_cast<const QSpinBox*>(box);
    return shown(whole, QString::number(whole->minimum()), QString::number(whole->maximum()));
}

}  // namespace

std::optional<QString> typed_numbers_refusal(QWidget* form) {
    const QList<QAbstractSpinBox*> boxes = form->findChildren<QAbstractSpinBox*>();
    for (QAbstractSpinBox* box : boxes) {
        // Only the number boxes: a date or time box is read by its own rules.
        if (!qobject_cast<QDoubleSpinBox*>(box) && !qobject_cast<QSpinBox*>(box)) continue;
        // A box the user cannot reach to mend goes back to its value below.
        if (!box->isEnabled() || !box->isVisibleTo(form)) continue;
        // A text turned back as the focus left the box is told as well.
        auto* number = dynamic_cast<NumberBox*>(box);
        if (box->hasAcceptableInput() && !(number && number->put_back_refused())) continue;
        const Shown text = shown(box);
        box->setFocus();
        box->selectAll();
        const QString low = LanguageManager::user_part(text.low), high = LanguageManager::user_part(text.high);
        if (text.number.isEmpty()) {
            return QStringLiteral("数値が入力されていません。%1 から %2 までの数値を入力してください。").arg(low, high);
        }
        return QStringLiteral("「%1」は数値として読めません。%2 から %3 までの数値を入力してください。")
            .arg(LanguageManager::user_part(text.number), low, high);
    }
    take_typed_numbers(form);
    return std::nullopt;
}

}  // namespace halvane
