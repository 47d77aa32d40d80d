// Checks of a problem's named input fields before a solve: a field that is
// not a finite number, or not positive where it divides, would run through
// the model as NaN. Each throws InvalidValue naming the field and its value.
#pragma once

#include <cmath>
#include <string>

#include "common/errors.h"
#include "common/number_text.h"

namespace halvane::optimisation {

inline void require_finite(const char* name, double v) {
    if (!std::isfinite(v)) throw InvalidValue(std::string(name) + " は有限値である必要があります: " + format_repr(v));
}

inline void require_positive(const char* name, double v) {
    if (!(std::isfinite(v) && v > 0.0))
        throw InvalidValue(std::string(name) + " は正の有限値である必要があります: " + format_repr(v));
}

inline void require_not_negative(const char* name, double v) {
    if (!(std::isfinite(v) && v >= 0.0))
        throw InvalidValue(std::string(name) + " は 0 以上の有限値である必要があります: " + format_repr(v));
}

}  // namespace halvane::optimisation
