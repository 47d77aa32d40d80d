// Ply materials the structure tests share.
#pragma once

#include "structure/composite_laminate.h"

namespace halvane::testing {

// An isotropic sheet of ν = 0 (E = 70 GPa), every strength 1 GPa.
inline structure::OrthotropicLamina isotropic_without_poisson() {
    structure::OrthotropicLamina m;
    m.E1 = m.E2 = 70e9;
    m.nu12 = 0.0;
    m.G12 = 35e9;
    m.Xt = m.Xc = m.Yt = m.Yc = m.S12 = 1e9;
    return m;
}

}  // namespace halvane::testing
