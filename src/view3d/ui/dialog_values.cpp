#include "view3d/ui/dialog_values.h"

namespace halvane {

DialogValues changed_entries(const DialogValues& now, const DialogValues& initial) {
    DialogValues out;
    for (const auto& [name, value] : now) {
        if (initial.at(name) != value) out.insert_or_assign(name, value);
    }
    return out;
}

}  // namespace halvane
