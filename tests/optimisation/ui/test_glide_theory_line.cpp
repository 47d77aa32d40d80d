// The theory line of the glide optimisation window beside the gradient-restoration run: the best
// glide the modelled polar reaches within its C_L limit.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/number_text.h"
#include "optimisation/ui/optimization_view.h"

namespace halvane::optimisation {
namespace {

// A slender wing (span 40 m, chord 0.5 m: aspect ratio 80) whose free best-glide C_L,
// √(CD0·πAe) = 2.23, lies past its C_L,max of 1.45; the run starts from C_L 1.2.
OptimizationParams slender_wing() {
    return {{"method", "SCGRA2"}, {"span", 40.0}, {"chord", 0.5}, {"pilot_mass", 50.0}, {"airframe_mass", 30.0},
            {"guess_cl", 1.2},    {"N", 20},      {"max_iter", 2},  {"cd0", 0.022},      {"oswald", 0.9},
            {"cl_max", 1.45}};
}

}  // namespace

// The parabolic polar's glide ratio C_L/(CD0 + k·C_L²) rises up to √(CD0/k): with that beyond
// C_L,max the best glide any allowed C_L gives is the one at C_L,max, and h0 times it is the
// distance a steady glide reaches. The free optimum 1/(2√(k·CD0)) is no glide of this polar.
// The run's fixed start, the equilibrium at the free optimum, is slower than the stall speed, so
// the run is refused, and the longest glide it names is the polar's own at C_L,max.
TEST(GlideTheoryLine, GradientRestorationsBestGlideStaysWithinThePolar) {
    qRegisterMetaType<ResultPtr>();
    OptimizationWorker worker(slender_wing());
    QSignalSpy finished(&worker, &OptimizationWorker::finished);
    QSignalSpy failed(&worker, &OptimizationWorker::failed);
    worker.run();
    EXPECT_EQ(finished.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    const std::string why = failed.first().first().toString().toStdString();
    const double cd0 = 0.022, cl_max = 1.45, k = 1.0 / (std::numbers::pi * 80.0 * 0.9);
    ASSERT_GT(std::sqrt(cd0 / k), cl_max);
    const double longest = 10.0 * cl_max / (cd0 + k * cl_max * cl_max);
    EXPECT_NE(why.find("CLmax での定常滑空が最長です (" + format_fixed(longest, 1) + " m、高度 10 m から)"),
              std::string::npos)
        << why;
    // The free optimum is some 9 % beyond (50.7 against 46.3: 507 m from 10 m where a steady
    // glide reaches 463 m).
    EXPECT_LT(longest, 10.0 / (2.0 * std::sqrt(k * cd0)) * (1.0 - 0.05));
}

}  // namespace halvane::optimisation
