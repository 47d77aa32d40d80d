#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "common/errors.h"
#include "structure/composite_laminate.h"
#include "structure/composite_shell.h"

using namespace halvane::structure;

namespace {

OrthotropicLamina isotropic(double E, double nu) {
    OrthotropicLamina m;
    m.E1 = m.E2 = E;
    m.nu12 = nu;
    m.G12 = E / (2.0 * (1.0 + nu));
    m.Xt = m.Xc = m.Yt = m.Yc = m.S12 = 1e8;
    return m;
}

Laminate stack(const OrthotropicLamina& m, const std::vector<double>& angles) { return ply_stack(m, angles, 0.25e-3); }

}  // namespace

TEST(CompositeLaminate, ReducedStiffnessOfCarbonAtZeroAndPlusMinus45) {
    const OrthotropicLamina c = reference_carbon();
    EXPECT_NEAR(c.nu21(), 0.3 * 10.0 / 135.0, 1e-15);
    const Matrix3 q = c.Q();
    EXPECT_NEAR(q(0, 0) / 1e9, 135.906, 1e-3);
    EXPECT_NEAR(q(0, 1) / 1e9, 3.0201, 1e-4);
    EXPECT_NEAR(q(1, 1) / 1e9, 10.0671, 1e-4);
    EXPECT_DOUBLE_EQ(q(2, 2), 5e9);
    EXPECT_EXACT(q(0, 2), 0.0);

    for (double sign : {1.0, -1.0}) {
        const Matrix3 qb = transformed_Q(c, 45.0 * sign) / 1e9;
        EXPECT_NEAR(qb(0, 0), 43.003, 1e-3);
        EXPECT_NEAR(qb(1, 1), 43.003, 1e-3);
        EXPECT_NEAR(qb(0, 1), 33.003, 1e-3);
        EXPECT_NEAR(qb(2, 2), 34.983, 1e-3);
        EXPECT_NEAR(qb(0, 2), 31.460 * sign, 1e-3);
        EXPECT_NEAR(qb(1, 2), 31.460 * sign, 1e-3);
        EXPECT_TRUE(qb.isApprox(qb.transpose()));
    }
    const Matrix3 q90 = transformed_Q(c, 90.0);
    EXPECT_NEAR(q90(0, 0), q(1, 1), 1e-6 * q(0, 0));
    EXPECT_NEAR(q90(1, 1), q(0, 0), 1e-6 * q(0, 0));
}

TEST(CompositeLaminate, QuasiIsotropicStackIsInPlaneIsotropicAndUncoupled) {
    const Laminate lam = quasi_isotropic_laminate(reference_carbon());
    ASSERT_EQ(lam.z.size(), 9u);
    EXPECT_NEAR(lam.h, 2e-3, 1e-18);
    EXPECT_NEAR(lam.z.front(), -1e-3, 1e-18);
    EXPECT_NEAR(lam.z.back(), 1e-3, 1e-15);
    const LaminateMatrices m = lam.matrices();
    const double a = m.A(0, 0);
    EXPECT_NEAR(m.A(1, 1), a, 1e-12 * a);
    EXPECT_NEAR(m.A(0, 2), 0.0, 1e-12 * a);
    EXPECT_NEAR(m.A(1, 2), 0.0, 1e-12 * a);
    EXPECT_NEAR(m.A(2, 2), 0.5 * (m.A(0, 0) - m.A(0, 1)), 1e-12 * a);
    EXPECT_LT(m.B.cwiseAbs().maxCoeff(), 1e-12 * a * lam.h);
}

TEST(CompositeLaminate, IsotropicLimitGivesPlateStiffness) {
    const double E = 70e9, nu = 0.33;
    const Laminate lam = stack(isotropic(E, nu), {0, 30, -60, 90, 17});
    const LaminateMatrices m = lam.matrices();
    const double h = lam.h;
    const double Dref = E * h * h * h / (12.0 * (1.0 - nu * nu));
    EXPECT_NEAR(m.D(0, 0), Dref, 1e-10 * Dref);
    EXPECT_NEAR(m.D(1, 1), Dref, 1e-10 * Dref);
    EXPECT_NEAR(m.D(0, 1), nu * Dref, 1e-10 * Dref);
    EXPECT_NEAR(m.A(0, 0), E * h / (1.0 - nu * nu), 1e-10 * E * h);
    // Shear moduli fall back to G12 for every angle.
    EXPECT_TRUE(m.As.isApprox(lam.ks * E / (2 * (1 + nu)) * h * Matrix2::Identity(), 1e-12));
}

TEST(CompositeLaminate, SinglePlyAndReversedStacking) {
    const OrthotropicLamina c = reference_carbon();
    const double t = 1e-3;
    const LaminateMatrices one = Laminate({{c, 0.0, t}}).matrices();
    EXPECT_TRUE(one.A.isApprox(c.Q() * t));
    EXPECT_TRUE(one.D.isApprox(c.Q() * t * t * t / 12.0));
    EXPECT_EXACT(one.B.norm(), 0.0);
    EXPECT_NEAR(one.As(0, 0), 5.0 / 6.0 * t * 5e9, 1e-3);
    EXPECT_NEAR(one.As(1, 1), 5.0 / 6.0 * t * 3.8e9, 1e-3);

    const LaminateMatrices up = stack(c, {0, 30, 90}).matrices();
    const LaminateMatrices down = stack(c, {90, 30, 0}).matrices();
    EXPECT_GT(up.B.norm(), 1.0);
    EXPECT_TRUE(down.B.isApprox(-up.B, 1e-12));
    EXPECT_TRUE(down.A.isApprox(up.A, 1e-12));
    EXPECT_TRUE(down.D.isApprox(up.D, 1e-12));

    try {
        Laminate({});
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Laminate requires at least one ply.");
    }
}

TEST(CompositeLaminate, RefusesPliesWithoutAPositiveDefiniteStiffness) {
    // nu12² < E1/E2 keeps 1 − nu12·nu21 positive; past it Q11 = E1/(1 − nu12·nu21)
    // turns negative and a shell built on it reads as an unsupported model.
    const OrthotropicLamina carbon = reference_carbon();
    OrthotropicLamina stiff_across = carbon;  // E2/E1 = 6, nu12² = 0.2025 > 1/6
    stiff_across.E1 = 5e9;
    stiff_across.E2 = 30e9;
    stiff_across.nu12 = 0.45;
    OrthotropicLamina no_shear = carbon;
    no_shear.G12 = 0.0;
    no_shear.G13.reset();
    OrthotropicLamina nan_modulus = carbon;
    nan_modulus.E2 = NAN;
    OrthotropicLamina nan_poisson = carbon;
    nan_poisson.nu12 = NAN;
    const struct {
        const char* name;
        Ply ply;
    } bad[] = {
        {"nu12² > E1/E2", {stiff_across, 0.0, 1e-3}},
        {"zero shear modulus", {no_shear, 0.0, 1e-3}},
        {"NaN modulus", {nan_modulus, 0.0, 1e-3}},
        {"NaN Poisson's ratio", {nan_poisson, 0.0, 1e-3}},
        {"zero thickness", {carbon, 0.0, 0.0}},
        {"negative thickness", {carbon, 0.0, -1e-3}},
        {"infinite angle", {carbon, INFINITY, 1e-3}},
    };
    for (const auto& c : bad) EXPECT_THROW(Laminate({{carbon, 0.0, 1e-3}, c.ply}), halvane::InvalidValue) << c.name;

    // Just inside the bound the stiffness is positive definite and accepted.
    OrthotropicLamina inside = stiff_across;
    inside.nu12 = 0.4;  // 0.16 < 1/6
    const LaminateMatrices m = Laminate({{inside, 0.0, 1e-3}}).matrices();
    EXPECT_GT(m.A.determinant(), 0.0);
    EXPECT_GT(m.A(0, 0), 0.0);
}

TEST(CompositeLaminate, ShapeFunctionsInterpolateAndMatchComplexStep) {
    for (int node = 0; node < 8; ++node) {
        const Q8Values N = q8_shape(Q8_XI[node], Q8_ETA[node]);
        for (int a = 0; a < 8; ++a) EXPECT_NEAR(N[a], a == node ? 1.0 : 0.0, 1e-15);
    }
    const double h = 1e-30;
    for (double xi : {-1.0, -0.77, 0.0, 0.31, 1.0}) {
        for (double eta : {-1.0, -0.4, 0.0, 0.9}) {
            const auto [dxi, deta] = q8_derivatives(xi, eta);
            const auto cx = q8_shape_generic(std::complex<double>(xi, h), std::complex<double>(eta, 0));
            const auto ce = q8_shape_generic(std::complex<double>(xi, 0), std::complex<double>(eta, h));
            double sum = 0, sx = 0, se = 0;
            for (int a = 0; a < 8; ++a) {
                EXPECT_NEAR(dxi[a], cx[a].imag() / h, 1e-14);
                EXPECT_NEAR(deta[a], ce[a].imag() / h, 1e-14);
                sum += q8_shape(xi, eta)[a];
                sx += dxi[a];
                se += deta[a];
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
            EXPECT_NEAR(sx, 0.0, 1e-14);
            EXPECT_NEAR(se, 0.0, 1e-14);
        }
    }
    const auto [cxi, ceta] = q8_derivatives(-1, -1);
    EXPECT_EXACT(cxi, (Q8Values{-1.5, 2, -0.5, 0, 0, 0, 0, 0}));
    EXPECT_EXACT(ceta, (Q8Values{-1.5, 0, 0, 0, 0, 0, -0.5, 2}));
}
