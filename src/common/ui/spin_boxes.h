// The number boxes of the settings forms: range, then decimals, then value
// (so that the value shows as given and is not clamped to the default range
// or rounded to the default decimals), then the suffix.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSpinBox>
#include <QString>

namespace halvane {

class Prompts;

// What the number boxes share: the value a box held before a number was
// typed (what a text it cannot read gives way to), Enter on such a text kept
// from the dialog, and the text it gave way on as the focus left, until the
// next edit or change of value. `Base` is QDoubleSpinBox or QSpinBox.
template <class Base>
class TypingBox : public Base {
public:
    using Value = decltype(std::declval<const Base&>().value());
    explicit TypingBox(QWidget* parent = nullptr);

    // Puts back the text the box last gave way on as the focus left it (one
    // it could not read, typed since its value last changed) and says
    // whether there was one: the click on an OK or a run button takes the
    // focus and so turns the text back just before the form goes on.
    bool put_back_refused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The box's text of the value it held before the number being typed.
    QString typed_over_text() const;

private:
    // The value before the number being typed, and whether one is being
    // typed (from the first key edited to Enter or focus loss).
    Value _typed_over{};
    bool _typing = false;
    std::optional<QString> _refused;
};

// A number box that reads a point or a comma typed in the number as the
// decimal separator, whichever the locale uses: "1,5" typed key by key or
// pasted under a decimal point ends as 1.5, as "1.5" does under a decimal
// comma; the box shows it with the locale's separator once entered. A
// grouped number is never read as one (Qt would drop the separator and read
// "2,5" as 25), nor guessed: "1,234.5", "1,000,000", "1,500" (a thousand and
// a half as much as one and a half) and a number holding the locale's own
// group separator where that is neither a point nor a comma are left to be
// mended; on Enter or focus loss such a text gives way to the value the box
// had before the number was typed. Enter on a text the box cannot read
// (grouped, empty, beyond the range) is kept from the dialog, which stays
// open with the old value shown. Boxes of their own look derive from it.
class NumberBox : public TypingBox<QDoubleSpinBox> {
public:
    explicit NumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    // The base fixup drops group separators, which would let the grouped
    // text through after all.
    void fixup(QString& text) const override;

private:
    // `text` with the point or comma typed in its number (between prefix and
    // suffix) as the locale's decimal separator; nothing when the number is
    // grouped: it holds the locale's group separator where that is neither
    // a point nor a comma, a point and a comma, two of them, or one before
    // exactly three digits after one to three others ("1,500").
    std::optional<QString> _decimal_form(const QString& text) const;
};

// A NumberBox.
QDoubleSpinBox* new_number_box(QWidget* parent = nullptr);

// A new_number_box. `step` 0 keeps the box's own step of 1.
inline QDoubleSpinBox* double_spin(double value, double low, double high, int decimals, const QString& suffix = {},
                                   double step = 0.0) {
    QDoubleSpinBox* box = new_number_box();
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    if (step > 0.0) box->setSingleStep(step);
    return box;
}

// A box whose range reaches out to a `value` beyond [low, high]: a form
// that writes every box back leaves a value it was given as it was. Such a
// value is shown with the decimals it needs (up to nine): rounded to the
// box's own, a mass of 0.01 kg would read "0.0 kg" and the box's reach end
// at a value its form refuses. Within [low, high] the box's decimals are
// its precision.
inline QDoubleSpinBox* reaching_double_spin(double value, double low, double high, int decimals,
                                            const QString& suffix = {}, double step = 0.0) {
    constexpr int MOST_DECIMALS = 9;
    const auto shown_as_it_is = [value](int places) {
        const double scale = std::pow(10.0, places);
        return std::abs(std::round(value * scale) / scale - value) <= 1e-9 * std::max(1.0, std::abs(value));
    };
    if (std::isfinite(value) && (value < low || value > high)) {
        while (decimals < MOST_DECIMALS && !shown_as_it_is(decimals)) ++decimals;
    }
    return double_spin(value, std::min(low, value), std::max(high, value), decimals, suffix, step);
}

// Shows `value` in a box made with a fixed range, reaching that range out to
// a value beyond it (set elsewhere, in a window of wider range) so that the
// box never shows a stored value as another; the range the box was made
// with stays the bound of what is typed otherwise.
inline void set_reaching_value(QDoubleSpinBox* box, double value) {
    if (!box->property("made_low").isValid()) {
        box->setProperty("made_low", box->minimum());
        box->setProperty("made_high", box->maximum());
    }
    const double low = box->property("made_low").toDouble(), high = box->property("made_high").toDouble();
    box->setRange(std::min(low, value), std::max(high, value));
    box->setValue(value);
}

// A box whose value bounds other boxes (and so may clamp their values), or
// asks a question when it changes, takes a typed number once it is typed in
// full (Enter or focus loss) instead of key by key: "250" typed over a pier
// length passed through 25 and cut the slope the pier bounds to 17 m for
// good. Steps and the wheel still apply at once; take_typed_numbers takes in
// a number left unentered.
template <class Box>
Box* typed_in_full(Box* box) {
    box->setKeyboardTracking(false);
    return box;
}

// Takes in what is typed but not yet entered in the form's boxes (the focus
// never left the box, as when Escape or a shortcut closes the form), so that
// a question about unsaved changes weighs it like any other change. A text a
// box cannot read gives way to the value it held (see typed_numbers_refusal).
void take_typed_numbers(QWidget* form);

// What an OK, a run or a command that goes on with a form's numbers does
// first. When every box of `form` can read what it holds, takes in what is
// typed but not yet entered (a tool button, a shortcut or a toolbar action
// leaves the focus in the box, so nothing took it in) and gives nothing.
// When a box the user can reach (enabled, not hidden) cannot (left empty, a
// lone sign, a number beyond its range or grouped, which taking in would
// silently turn back into the value it held), takes in nothing, puts the
// focus on that box with its text selected and still as typed, and gives the
// line that tells it with the box's range, for the caller to show before it
// stops.
std::optional<QString> typed_numbers_refusal(QWidget* form);

// The same for the boxes a command reads wherever they sit, as a button
// does that fills another box from them: the box it fills, or a box it does
// not read, may hold what it likes. A box the user cannot reach (disabled,
// or hidden in its window) is passed over; the boxes are taken in when each
// can read what it holds.
std::optional<QString> typed_numbers_refusal(std::initializer_list<QAbstractSpinBox*> boxes);

// Tells `refusal`, a line of typed_numbers_refusal, as the warning of every
// window, over `parent`: "入力した数値を読めません" over the line, which
// names the text typed and the range of the box it left focused. That box
// shows the text as typed again once the warning is closed (the warning's
// window took the focus from it, and it gave way to the value it held). True
// when there was a refusal, and the caller goes no further.
bool tell_typed_numbers_refusal(QWidget* parent, Prompts& prompts, const std::optional<QString>& refusal);
// The same through a window's own warning (`warn(title, text)`).
bool tell_typed_numbers_refusal(QWidget* parent, const std::optional<QString>& refusal,
                                const std::function<void(const QString& title, const QString& text)>& warn);

// Has typed_numbers_refusal(form) and take_typed_numbers(form) weigh the
// boxes of `group` as the form's own wherever the group is placed later: a
// host page that lays a form's group of conditions beside widgets of its own
// takes the group out of the form, beyond the form's own search. A group
// hidden is passed over, one put back into the form is searched once.
void keep_boxes_of_group(QWidget* form, QWidget* group);

// A whole-number box that refuses a number holding a point, a comma or the
// locale's group separator: Qt drops a group separator and read "1,5" as 15
// and, under a decimal comma, "1.5" as 15. Such a text is left to be mended
// and gives way, on Enter or focus loss, to the value the box had before the
// number was typed; Enter on a text the box cannot read stays in the box, as
// in a NumberBox. A box that shows its group separators reads a number
// grouped as it shows them.
class WholeNumberBox : public TypingBox<QSpinBox> {
public:
    explicit WholeNumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    // The base fixup drops group separators, which would let the separated
    // text through after all.
    void fixup(QString& text) const override;

private:
    // Whether the number in `text` (between prefix and suffix) holds a
    // point, a comma or the locale's group separator, other than as the
    // box's own shown grouping.
    bool _separated(const QString& text) const;
};

// A WholeNumberBox.
QSpinBox* new_whole_number_box(QWidget* parent = nullptr);

inline QSpinBox* int_spin(int value, int low, int high, const QString& suffix = {}) {
    QSpinBox* box = new_whole_number_box();
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace halvane
