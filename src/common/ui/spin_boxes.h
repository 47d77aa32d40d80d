// A number box of the settings forms: range, then decimals, then value (so
// that the value shows as given and is not clamped to the default range or
// rounded to the default decimals), then the suffix.
#pragma once

#include <QDoubleSpinBox>
#include <QString>

namespace halvane {

inline QDoubleSpinBox* double_spin(double value, double low, double high, int decimals, const QString& suffix = {}) {
    auto* box = new QDoubleSpinBox;
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace halvane
