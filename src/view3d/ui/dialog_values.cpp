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
    return prompts.ask_yes_no(dialog, QStringLiteral("変更の確認"),
                              QStringLiteral("変更した値は反映されません。変更を破棄して閉じますか?"));
}

}  // namespace halvane
