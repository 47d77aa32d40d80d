// XFOIL's stand-in answering the nonlinear engine's polar preparation: a
// whole sweep of NACA 0012 with a lift told apart at every angle.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/json_text.h"
#include "common/number_text.h"
#include "flight/nonlinear_preparation.h"
#include "support/test_support.h"

namespace halvane::flight::testing {

// The lift of the stand-in's polar, 0.1 per degree, so that every angle's
// row is told apart.
inline double stand_in_lift(double alpha) { return 0.1 * alpha; }

// A transcript for XFOIL's stand-in (tests/airfoil/fake_xfoil) of the
// preparation's sweep of NACA 0012 over the thread's angles at `reynolds` and
// `mach`: the session's set-up as XFOIL answered it in the captured
// preparation (prepare_naca0012.json in the folder `transcripts`), then
// every angle in the order the sweep solves them (from 0° up, then from a
// fresh boundary layer down), each answered as converged and added to the
// polar file with the lift of stand_in_lift.
inline Json sweep_transcript(const std::string& transcripts, double reynolds, double mach) {
    using Thread = Nonlinear6DOFPreparationThread;
    const Json captured =
        parse_json(halvane::testing::read_file(transcripts + "/prepare_naca0012.json")).at("steps");
    Json steps = Json::array();
    size_t k = 0;
    std::string polar_header, converged, init;
    for (; !(captured[k].contains("in") && captured[k].at("in") == "ALFA 0.00000"); ++k) {
        Json step = captured[k];
        const std::string line = step.contains("in") ? step.at("in").get<std::string>() : "";
        if (line.starts_with("VISC ")) step["in"] = "VISC " + format_fixed(reynolds, 1);
        if (line.starts_with("MACH ")) step["in"] = "MACH " + format_fixed(mach, 5);
        if (step.contains("file") && step.at("file") == "polar0001.txt") polar_header = step.at("text").get<std::string>();
        steps.push_back(step);
    }
    for (; k < captured.size(); ++k) {
        if (captured[k].contains("in") && captured[k].at("in") == "ALFA 0.00000") converged = captured[k + 2].at("out");
        if (captured[k].contains("in") && captured[k].at("in") == "INIT") init = captured[k + 1].at("out");
    }
    std::vector<double> order;
    for (double a = 0.0; a <= Thread::ALPHA_END + 1e-9; a += Thread::ALPHA_STEP) order.push_back(a);
    const size_t up = order.size();
    for (double a = -Thread::ALPHA_STEP; a >= Thread::ALPHA_START - 1e-9; a -= Thread::ALPHA_STEP) order.push_back(a);
    std::string polar = polar_header;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == up) {
            steps.push_back(Json{{"in", "INIT"}});
            steps.push_back(Json{{"out", init}});
        }
        const double a = order[i], cl = stand_in_lift(a);
        // XFOIL's columns: alpha, CL, CD, CDp, CM, the transition points.
        const std::pair<double, int> columns[] = {{a, 3},   {cl, 4},  {0.006 + 0.01 * cl * cl, 5}, {0.001, 5}, {0.0, 4},
                                                  {0.5, 4}, {0.5, 4}, {20.0, 4},                   {140.0, 4}};
        for (const auto& [value, decimals] : columns) {
            const std::string text = format_fixed(value, decimals);
            polar += std::string(static_cast<size_t>(std::max(0, decimals + 5 - static_cast<int>(text.size()))), ' ') + text;
        }
        polar += '\n';
        steps.push_back(Json{{"in", "ALFA " + format_fixed(a, 5)}});
        steps.push_back(Json{{"file", "polar0001.txt"}, {"text", polar}});
        steps.push_back(Json{{"out", converged}});
    }
    steps.push_back(captured[captured.size() - 2]);  // PACC, closing the polar
    steps.push_back(captured.back());
    return Json{{"steps", steps}};
}

}  // namespace halvane::flight::testing
