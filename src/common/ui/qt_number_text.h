// Number text for windows: the locale-independent forms of
// common/number_text.h as QString, for labels, tables, status lines and
// tree rows.
#pragma once

#include <QString>

#include "common/number_text.h"

namespace halvane {

// Fixed-point text with `decimals` digits.
inline QString fixed_text(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }

// Fixed-point text rounded up (format_fixed_up), for a required size.
inline QString fixed_text_up(double value, int decimals) {
    return QString::fromStdString(format_fixed_up(value, decimals));
}

// An integer with thousands separators ("12,345").
inline QString grouped_text(long long value) { return QString::fromStdString(group_thousands(value)); }

}  // namespace halvane
