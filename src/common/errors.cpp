#include "common/errors.h"

namespace halvane {

void throw_error_of_kind(const std::string& kind, const std::string& message) {
    if (kind == "InvalidValue") throw InvalidValue(message);
    if (kind == "CalculationCancelled") throw CalculationCancelled();
    if (kind == "Cancelled") throw Cancelled(message);
    if (kind == "Timeout") throw TimeoutError(message);
    if (kind == "FileNotFound") throw FileNotFound(message);
    throw Error(message);
}

}  // namespace halvane
