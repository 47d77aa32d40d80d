// The tests' way to the figure browser's inner state: the figures it shows
// (a browser without figures, or with a figure that is no picture).
#pragma once

#include <string>
#include <vector>

#include "panel/ui/tr797_figures.h"

namespace halvane::panel_ui {

struct TR797FigureViewTestAccess {
    // Shows `data` (kept alive by the caller) from its first figure.
    static void set_figures(TR797FigureView& view, const std::vector<std::string>* data) {
        view.data_ = data;
        view.files_.clear();
        for (int k = 0; k < static_cast<int>(data->size()); ++k) view.files_.push_back(k);
        view.index_ = 0;
        view.load();
    }
};

}  // namespace halvane::panel_ui
