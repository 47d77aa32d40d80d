#include "view3d/ui/dialog_values.h"

#include <QString>

#include "common/ui/prompts.h"

namespace halvane {

DialogValues changed_entries(const DialogValues& now, const DialogValues& initial) {
    DialogValues out;
    for (const auto& [name, value] : now) {
        if (initial.at(name) != value) out.insert_or_assign(name, value);
    }
    return out;
}

bool may_drop_changes(QWidget* dialog, Prompts& prompts, const DialogValues& changed) {
    if (changed.empty()) return true;
    return agrees_to_drop_changes(dialog, prompts);
}

}  // namespace halvane
