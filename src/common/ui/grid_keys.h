// The keys of a table a user works through cell by cell inside a window that
// has a run button: Tab and Shift+Tab go from cell to cell (Qt's own, round
// and round the grid), so the way out has to be another key, and Enter on a
// cell is the table's, not the window's default button's.
#pragma once

class QAbstractItemView;

namespace halvane {

// Ctrl+Tab and Ctrl+Shift+Tab leave `table` (and the widgets in its cells; an
// open edit commits as the focus leaves it) for the next or previous stop of
// its window; Return and the keypad's Enter go no further than the table,
// whether a cell's edit is open (the edit commits on them) or not. Left to Qt,
// Ctrl+Tab moved to the next cell, and Enter on a cell with no edit open
// reached the window, which pressed its run. Once per table.
void take_grid_keys(QAbstractItemView* table);

}  // namespace halvane
