// Contours shared by the inverse-design tests and benchmarks: catalogue
// airfoils from the shared data (when the folder is there) and the exact
// Kármán–Trefftz section of the tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/mapped_circle_flows.h"

namespace halvane::testing {

// The outline of a file of the airfoil data folder, or nothing when the
// folder or the file is absent.
inline std::optional<theodorsen::Contour> catalogue_contour(const std::filesystem::path& folder,
                                                            const std::string& file) {
    if (folder.empty() || !std::filesystem::exists(folder / file)) return std::nullopt;
    const auto f = airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(folder / file), file);
    return theodorsen::Contour{f.points.col(0).array(), f.points.col(1).array()};
}

// A cambered Kármán–Trefftz section of about 13 % thickness and 4 % camber
// with a trailing-edge angle of 10.8 degrees.
inline MappedCircle test_karman_trefftz() { return MappedCircle::karman_trefftz(1.94, {-0.1, 0.04}); }

}  // namespace halvane::testing
