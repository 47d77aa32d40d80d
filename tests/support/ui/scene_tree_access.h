// The tests' way to the simulator's scene tree's row handlers.
#pragma once

#include "flight/ui/scene_tree.h"

namespace halvane::flight {

struct SceneTreeWidgetTestAccess {
    static void double_click(SceneTreeWidget& tree, QTreeWidgetItem* item, int column) {
        tree._on_double_clicked(item, column);
    }
};

}  // namespace halvane::flight
