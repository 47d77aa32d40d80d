// A progress callback and a cancel test for an adapter run that ask it to
// stop once its mapping has reported a given pass: the mapping's reports are
// those whose total is `mapping_total`; `seen` is the highest pass reported.
#pragma once

#include <algorithm>
#include <string>

#include "airfoil/theory_result.h"

namespace halvane::testing {

struct CancelDuringMapping {
    int mapping_total;
    int stop_at;
    int seen = 0;
    bool asked = false;

    ProgressFn progress() {
        return [this](int i, int n, const std::string&) {
            if (n != mapping_total) return;
            seen = std::max(seen, i);
            asked = asked || i >= stop_at;
        };
    }
    CancelFn cancelled() {
        return [this] { return asked; };
    }
};

}  // namespace halvane::testing
