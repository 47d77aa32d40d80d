#include "common/ui/spin_boxes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringView>
#include <QValidator>
#include <vector>

#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"

namespace halvane {

namespace {

// Where the number of a box's `text` lies, between its prefix and suffix.
QStringView number_in(const QString& text, const QString& prefix, const QString& suffix) {
    qsizetype from = text.startsWith(prefix) ? prefix.size() : 0;
    qsizetype to = text.size();
    if (!suffix.isEmpty() && text.endsWith(suffix) && to - suffix.size() >= from) to -= suffix.size();
    return QStringView(text).mid(from, to - from);
}

// Whether `number` is grouped as a box showing its group separators shows
// it: one to three digits, then groups of three, each after the locale's
// group separator, then (`decimals`) the decimal separator and digits.
bool grouped_as_shown(QStringView number, const QLocale& locale, bool decimals) {
    const QString group = locale.groupSeparator();
    if (group.isEmpty() || !number.contains(group)) return false;
    const QString pattern = QStringLiteral("^[-+]?\\s*[0-9]{1,3}(%1[0-9]{3})+%2\\s*$")
                                .arg(QRegularExpression::escape(group),
                                     decimals ? QStringLiteral("(%1[0-9]*)?").arg(QRegularExpression::escape(
                                                    locale.decimalPoint()))
                                              : QString());
    return QRegularExpression(pattern).match(number).hasMatch();
}

}  // namespace

template <class Base>
TypingBox<Base>::TypingBox(QWidget* parent) : Base(parent) {
    QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this] {
        _typing = true;
        _refused.reset();
    });
    QObject::connect(this, &Base::valueChanged, this, [this](Value value) {
        if (!_typing) _typed_over = value;
        _refused.reset();
    });
    QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        _typing = false;
        _typed_over = this->value();
    });
}

template <class Base>
void TypingBox<Base>::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A text the box cannot read (grouped, empty, beyond the range) gives
    // way on Enter to the value the box held, and the Enter stays here: the
    // dialog it would close went on with that value as if it were typed.
    if (enter && !this->hasAcceptableInput()) {
        this->interpretText();
        this->selectAll();
        _typing = false;
        event->accept();
        return;
    }
    Base::keyPressEvent(event);
}

template <class Base>
void TypingBox<Base>::focusOutEvent(QFocusEvent* event) {
    std::optional<QString> refused;
    if (!this->hasAcceptableInput()) refused = this->text();
    // Gives way to the value held; a value followed key by key ("1,50" of
    // "1,500") goes back with it, and that change of value clears no text.
    Base::focusOutEvent(event);
    _refused = refused;
}

template <class Base>
bool TypingBox<Base>::put_back_refused() {
    if (!_refused) return false;
    const QString text = *_refused;
    _refused.reset();
    this->lineEdit()->setText(text);
    return true;
}

template <class Base>
QString TypingBox<Base>::typed_over_text() const {
    return this->prefix() + this->textFromValue(_typed_over) + this->suffix();
}

template class TypingBox<QDoubleSpinBox>;
template class TypingBox<QSpinBox>;

NumberBox::NumberBox(QWidget* parent) : TypingBox<QDoubleSpinBox>(parent) {}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
    std::optional<QString> number = _decimal_form(text);
    if (!number) return QValidator::Intermediate;
    // The text stays as typed; the base reads it with the locale's separator.
    const QValidator::State state = QDoubleSpinBox::validate(*number, pos);
    // A point or a comma read as the decimal separator with more digits after
    // it than the box takes may be a thousands separator being typed ("1,234"
    // in a box of two decimals): the keys are kept, for the text to be refused
    // or mended, not dropped one by one.
    if (state == QValidator::Invalid && *number != text) return QValidator::Intermediate;
    return state;
}

double NumberBox::valueFromText(const QString& text) const {
    return QDoubleSpinBox::valueFromText(_decimal_form(text).value_or(text));
}

void NumberBox::fixup(QString& text) const {
    if (std::optional<QString> number = _decimal_form(text)) {
        QDoubleSpinBox::fixup(*number);
        text = *number;
    } else {
        text = typed_over_text();
    }
}

std::optional<QString> NumberBox::_decimal_form(const QString& text) const {
    if (!specialValueText().isEmpty() && text == specialValueText()) return text;
    const QStringView number = number_in(text, prefix(), suffix());
    const qsizetype from = number.data() - text.data();
    const QString group = locale().groupSeparator();
    // A box that shows its group separators ("7,000 rpm") reads its own text
    // and a number grouped the same way as grouped; its group separator is
    // never its decimal one, and "8,00" is a number still being typed.
    if (isGroupSeparatorShown() && !group.isEmpty() && number.contains(group)) {
        if (grouped_as_shown(number, locale(), true)) return text;
        return std::nullopt;
    }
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
    // A box of no decimals has no decimal separator: "1,500" typed there
    // stopped at "1," and read 1.
    if (decimals() == 0) return std::nullopt;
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

WholeNumberBox::WholeNumberBox(QWidget* parent) : TypingBox<QSpinBox>(parent) {}

bool WholeNumberBox::_separated(const QString& text) const {
    if (!specialValueText().isEmpty() && text == specialValueText()) return false;
    const QStringView number = number_in(text, prefix(), suffix());
    const QString group = locale().groupSeparator();
    if (isGroupSeparatorShown() && grouped_as_shown(number, locale(), false)) return false;
    return number.contains(QLatin1Char('.')) || number.contains(QLatin1Char(',')) ||
           (!group.isEmpty() && number.contains(group));
}

QValidator::State WholeNumberBox::validate(QString& text, int& pos) const {
    if (_separated(text)) return QValidator::Intermediate;
    return QSpinBox::validate(text, pos);
}

void WholeNumberBox::fixup(QString& text) const {
    if (_separated(text)) {
        text = typed_over_text();
    } else {
        QSpinBox::fixup(text);
    }
}

QSpinBox* new_whole_number_box(QWidget* parent) { return new WholeNumberBox(parent); }

namespace {

// A child of a form: the groups of its boxes placed outside it.
class GroupsPlacedOut : public QObject {
public:
    static constexpr const char* NAME = "halvane_groups_placed_out";
    explicit GroupsPlacedOut(QObject* form) : QObject(form) { setObjectName(QString::fromLatin1(NAME)); }
    std::vector<QPointer<QWidget>> groups;
};

// The groups of `form`'s boxes (or of a form within it) that now sit
// outside it and are not hidden.
std::vector<QWidget*> groups_placed_out(const QWidget* form) {
    std::vector<QWidget*> out;
    for (QObject* child : form->findChildren<QObject*>(QString::fromLatin1(GroupsPlacedOut::NAME))) {
        const auto* kept = dynamic_cast<const GroupsPlacedOut*>(child);
        if (!kept) continue;
        for (const QPointer<QWidget>& group : kept->groups) {
            if (group && !group->isHidden() && !form->isAncestorOf(group)) out.push_back(group);
        }
    }
    return out;
}

}  // namespace

void keep_boxes_of_group(QWidget* form, QWidget* group) {
    if (!form || !group) return;
    auto* kept = form->findChild<QObject*>(QString::fromLatin1(GroupsPlacedOut::NAME), Qt::FindDirectChildrenOnly);
    auto* groups = dynamic_cast<GroupsPlacedOut*>(kept);
    if (!groups) groups = new GroupsPlacedOut(form);
    for (const QPointer<QWidget>& known : groups->groups) {
        if (known == group) return;
    }
    groups->groups.emplace_back(group);
}

void take_typed_numbers(QWidget* form) {
    for (QAbstractSpinBox* box : form->findChildren<QAbstractSpinBox*>()) box->interpretText();
    for (QWidget* group : groups_placed_out(form)) {
        for (QAbstractSpinBox* box : group->findChildren<QAbstractSpinBox*>()) box->interpretText();
    }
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

// The line that tells the first of `boxes` the user can reach (enabled,
// not hidden within `form`, or within its window when there is no form)
// that cannot read what it holds, that box focused with its text selected;
// nothing when each can.
std::optional<QString> first_refusal(const QList<QAbstractSpinBox*>& boxes, const QWidget* form) {
    for (QAbstractSpinBox* box : boxes) {
        // Only the number boxes: a date or time box is read by its own rules.
        if (!box || (!qobject_cast<QDoubleSpinBox*>(box) && !qobject_cast<QSpinBox*>(box))) continue;
        // A box the user cannot reach to mend goes back to its value below.
        if (!box->isEnabled() || !box->isVisibleTo(form ? form : box->window())) continue;
        // A text turned back as the focus left the box is told as well.
        auto* number = dynamic_cast<TypingBox<QDoubleSpinBox>*>(box);
        auto* whole = dynamic_cast<TypingBox<QSpinBox>*>(box);
        const bool put_back = (number && number->put_back_refused()) || (whole && whole->put_back_refused());
        if (box->hasAcceptableInput() && !put_back) continue;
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
    return std::nullopt;
}

}  // namespace

std::optional<QString> typed_numbers_refusal(QWidget* form) {
    if (std::optional<QString> refusal = first_refusal(form->findChildren<QAbstractSpinBox*>(), form)) return refusal;
    for (QWidget* group : groups_placed_out(form)) {
        if (std::optional<QString> refusal = first_refusal(group->findChildren<QAbstractSpinBox*>(), group))
            return refusal;
    }
    take_typed_numbers(form);
    return std::nullopt;
}

std::optional<QString> typed_numbers_refusal(std::initializer_list<QAbstractSpinBox*> boxes) {
    const QList<QAbstractSpinBox*> list(boxes);
    if (std::optional<QString> refusal = first_refusal(list, nullptr)) return refusal;
    for (QAbstractSpinBox* box : list) {
        if (box) box->interpretText();
    }
    return std::nullopt;
}

bool tell_typed_numbers_refusal(QWidget* parent, Prompts& prompts, const std::optional<QString>& refusal) {
    return tell_typed_numbers_refusal(parent, refusal, [parent, &prompts](const QString& title, const QString& text) {
        prompts.warn(parent, title, text);
    });
}

bool tell_typed_numbers_refusal(QWidget* parent, const std::optional<QString>& refusal,
                                const std::function<void(const QString& title, const QString& text)>& warn) {
    if (!refusal) return false;
    // The box the line names was left focused, holding the text it cannot
    // read. The warning's window takes the focus from it, and the box gives
    // way to the value it held: the text to be mended is put back once the
    // warning is closed.
    QPointer<QAbstractSpinBox> box;
    for (QWidget* focused : {QApplication::focusWidget(), parent ? parent->window()->focusWidget() : nullptr}) {
        auto* number = qobject_cast<QAbstractSpinBox*>(focused);
        if (number && !number->hasAcceptableInput()) {
            box = number;
            break;
        }
    }
    warn(QStringLiteral("入力した数値を読めません"), *refusal);
    auto* real = dynamic_cast<TypingBox<QDoubleSpinBox>*>(box.data());
    auto* whole = dynamic_cast<TypingBox<QSpinBox>*>(box.data());
    if ((real && real->put_back_refused()) || (whole && whole->put_back_refused())) box->selectAll();
    return true;
}

}  // namespace halvane
