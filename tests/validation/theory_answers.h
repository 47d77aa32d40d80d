// The lift and moment the catalogue's built-in theories give on a section,
// as the known-answer cases of the airfoil theories read them.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/theory_engines.h"
#include "common/json_text.h"
#include "common/number_text.h"

namespace halvane::validation {

struct TheoryAnswer {
    std::optional<double> cl, cm;
};

// The theory `key` run on `points` with `settings` (its angle sweep among
// them): each angle's CL and CM, none where the point did not converge.
inline std::vector<TheoryAnswer> theory_answers(const char* key, const std::string& name,
                                                const Eigen::MatrixX2d& points, const Json& settings) {
    const TheoryRun run = theory_engines::engine(key)->run_airfoil(name, points, settings);
    std::vector<TheoryAnswer> out;
    for (const TheoryPoint& p : run.result.points) {
        TheoryAnswer a;
        if (p.converged && p.values.contains("CL")) a.cl = p.values.at("CL");
        if (p.converged && p.values.contains("CM")) a.cm = p.values.at("CM");
        out.push_back(a);
    }
    return out;
}

// " at α = 4°": the angle of a row's quantity.
inline std::string at_angle(double alpha) { return " at α = " + format_g(alpha, 3) + "°"; }

}  // namespace halvane::validation
