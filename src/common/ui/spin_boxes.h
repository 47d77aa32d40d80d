// The number boxes of the settings forms: range, then decimals, then value
// (so that the value shows as given and is not clamped to the default range
// or rounded to the default decimals), then the suffix.
#pragma once

#include <algorithm>

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

namespace halvane {

// A number box that refuses a number holding the locale's group separator:
// Qt would drop the separator and read "2,5" typed in a decimal-point locale
// as 25 (and "2.5" under a decimal comma as 25). Such a text is left to be
// mended; on Enter or focus loss it gives way to the value the box had before
// the number was typed (key by key, the box followed the "2" typed before the
// separator), and Enter on it is kept from the dialog, which stays open with
// the old value shown. Boxes of their own look derive from it.
class NumberBox : public QDoubleSpinBox {
public:
    explicit NumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    // The base fixup drops group separators, which would let the grouped
    // text through after all.
    void fixup(QString& text) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The number between prefix and suffix holds a group separator.
    bool _grouped(const QString& text) const;
    // The value before the number being typed, and whether one is being
    // typed (from the first key edited to Enter or focus loss).
    double _typed_over = 0.0;
    bool _typing = false;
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
// that writes every box back leaves a value it was given as it was.
inline QDoubleSpinBox* reaching_double_spin(double value, double low, double high, int decimals,
                                            const QString& suffix = {}, double step = 0.0) {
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
// a question about unsaved changes weighs it like any other change.
void take_typed_numbers(QWidget* form);

inline QSpinBox* int_spin(int value, int low, int high, const QString& suffix = {}) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace halvane
