// The tests' way to the manual's link handling.
#pragma once

#include <QUrl>

#include "app/ui/manual_dialog.h"

namespace halvane {

struct ManualDialogTestAccess {
    static void open_link(ManualDialog& d, const QUrl& url) { d._open_link(url); }
};

}  // namespace halvane
