// The tests' way to the panel-method tabs' preview builds: a hold run on the
// worker first in every build, and the thread that built the model on show;
// and to their CSV saving without a run.
#pragma once

#include <functional>
#include <string>

#include "panel/ui/panel_tab_base.h"

namespace halvane::panel_ui {

struct PanelTabBaseTestAccess {
    static void set_preview_hold(PanelTabBase& tab, std::function<void()> hold) { tab.preview_hold_ = std::move(hold); }
    static QThread* preview_built_on(const PanelTabBase& tab) { return tab.preview_built_on_; }
    static void save_csv(PanelTabBase& tab, const QString& caption, const QString& proposed, const std::string& content) {
        tab.save_csv(caption, proposed, [content] { return content; }, QStringLiteral("保存: "));
    }
};

}  // namespace halvane::panel_ui
