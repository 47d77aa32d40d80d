// The range of dihedral angles that make a wing. A dihedral line rises
// tan(angle) per metre of span: at ±90° and beyond the wing has no shape (a
// tip 1e16 m high at 90°), so the dihedral angles stay below
// MAX_DIHEDRAL_DEG in magnitude wherever an airframe enters (the analysis
// windows' wing table, the stores, the nonplanar optimum).
#pragma once

#include <cmath>

namespace halvane::aircraft {

inline constexpr double MAX_DIHEDRAL_DEG = 90.0;
inline constexpr const char* DIHEDRAL_RANGE_MESSAGE =
    "上反角は ±90° 未満にしてください。±90° 以上では翼の形になりません";

inline bool dihedral_in_range(double degrees) { return std::abs(degrees) < MAX_DIHEDRAL_DEG; }

}  // namespace halvane::aircraft
