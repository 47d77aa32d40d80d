// One Eppler inverse design on the largest circle division (256 steps), with
// the K+H iteration moving the design angles towards a target.
#include <benchmark/benchmark.h>

#include "airfoil_theory/eppler_inverse.h"

namespace ep = halvane::eppler;

namespace {

// Three upper segments (the third ends at the boundary between the surfaces)
// and two lower ones; recovery towards a trailing-edge velocity ratio on both
// surfaces; mode 3 iterates K+H to 1.9.
void load_cards(ep::State& st) {
    st.FCT1 = 1.0;
    st.IZZ = 1;
    st.AGAM(2) = 1.0;
    const double f = 256.0 / 60.0;
    const double nu[] = {12.0 * f, 24.0 * f, 0.0, 44.0 * f, 256.0};
    const double alpha[] = {10.0, 8.0, 6.0, -1.0, -3.0};
    st.ANI.fill(0.0);
    st.ALFR.fill(0.0);
    for (int i = 1; i <= 5; ++i) {
        st.ANI(i) = nu[i - 1];
        st.ALFR(i) = alpha[i - 1];
    }
    st.JAB = 5;
    st.JST = 3;
    const double pures[13] = {10 * f, 15 * f, 2, 2.0, 0.7, 10 * f, 10 * f, 2, 2.0, 0.8, 3, 1.9, 0.002};
    for (int k = 1; k <= 13; ++k) st.PURES(k) = pures[k - 1];
    st.ITP = 0;
}

}  // namespace

static void BM_EpplerInverseDesign(benchmark::State& state) {
    ep::State st;
    for (auto _ : state) {
        load_cards(st);
        st.results.lines.clear();
        benchmark::DoNotOptimize(ep::trapro(st));
    }
}
BENCHMARK(BM_EpplerInverseDesign)->Unit(benchmark::kMicrosecond);
