// The tests' way to the flight-record dock's ranks and record menu.
#pragma once

#include <optional>

#include "flight/ui/simulation_db_view.h"

namespace halvane {

struct SimulationLibraryPanelTestAccess {
    using Panel = SimulationLibraryPanel;

    static QString rank_for(const Panel& panel, int64_t rec_id) { return panel._rank_for(rec_id); }
    static std::optional<Panel::RecordMenu> record_menu_at(Panel& panel, const QPoint& pos) {
        return panel._record_menu_at(pos);
    }
    static void replay(Panel& panel, const Panel::RecordMenu& menu) { panel._replay(menu); }
};

}  // namespace halvane
