// A made-up airfoil catalogue for the benchmarks of the airfoil selectors:
// n rows with ids from 1, names "AF100000" onwards and their file names.
#pragma once

#include <string>
#include <vector>

#include "airfoil/airfoil_source.h"

namespace halvane::bench {

inline std::vector<airfoil_source::CatalogueRow> made_up_catalogue(int n) {
    std::vector<airfoil_source::CatalogueRow> rows;
    for (int i = 0; i < n; ++i) {
        airfoil_source::CatalogueRow row;
        row.id = i + 1;
        row.name = "AF" + std::to_string(100000 + i);
        row.filename = "af" + std::to_string(i) + ".dat";
        rows.push_back(row);
    }
    return rows;
}

}  // namespace halvane::bench
