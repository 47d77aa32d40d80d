// The tests' way to the values single routines of the Eppler program keep in
// its state from one call to the next.
#pragma once

#include "airfoil_theory/eppler_state.h"

namespace halvane::eppler {

struct EpplerStateAccess {
    static double& grs_HE(State& st) { return st._grs_HE; }
    static double& moment_XDS(State& st) { return st._moment_XDS; }
    static int& moment_KS(State& st) { return st._moment_KS; }
    static double& vpr_DALR(State& st) { return st._vpr_DALR; }
    static double& vpr_CDAL(State& st) { return st._vpr_CDAL; }
    static double& vpr_SDAL(State& st) { return st._vpr_SDAL; }
    static double& macor_DAR(State& st) { return st._macor_DAR; }
    static double& macor_CDA(State& st) { return st._macor_CDA; }
    static double& macor_SDA(State& st) { return st._macor_SDA; }
    static double& trapro_ABSZ(State& st) { return st._trapro_ABSZ; }
};

}  // namespace halvane::eppler
