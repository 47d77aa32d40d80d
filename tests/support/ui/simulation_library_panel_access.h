// The tests' way to the flight-record panel's ranking and record menu.
#pragma once

#include <QPoint>
#include <optional>

#include "flight/ui/simulation_db_view.h"

namespace halvane {

struct SimulationLibraryPanelTestAccess {
    using P = SimulationLibraryPanel;
    static QString rank_for(const P& p, int64_t rec_id) { return p._rank_for(rec_id); }
    static std::optional<P::RecordMenu> record_menu_at(P& p, const QPoint& pos) { return p._record_menu_at(pos); }
    static void replay(P& p, const P::RecordMenu& menu) { p._replay(menu); }
};

}  // namespace halvane
