#include "airfoil_theory/eppler_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "airfoil_theory/eppler_geometry.h"
#include "common/dense_solver.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::eppler {

// ---------------------------------------------------------------------------
// Linear solver

Eigen::MatrixXd solve_overdetermined(const Eigen::MatrixXd& equations, const Eigen::MatrixXd& rhs) {
    if (!equations.allFinite() || !rhs.allFinite()) {
        throw SingularSystem("パネル法の連立方程式に有限でない係数があります");
    }
    const double cutoff = std::numeric_limits<double>::epsilon() *
                          static_cast<double>(std::max(equations.rows(), equations.cols()));
    LeastSquares ls = least_squares(equations, rhs, cutoff);
    if (ls.rank < equations.cols()) {
        throw SingularSystem("パネル法の連立方程式が特異です (翼型の座標を確認してください)");
    }
    return std::move(ls.x);
}

// ---------------------------------------------------------------------------
// Assembly of the panel system

namespace {

struct PanelSystem {
    RealArray2 A;      // A(M, J), M, J = 1..NK
    RealArray2 G;      // right-hand sides G(M, 1..2), M = 1..NQ
    RealArray DELTA;   // chord angle of panel N (N = 1..NQ)
    RealArray ZZL;     // the equation of point NQ, or the trailing-edge condition
    RealArray DSP;     // chord length of panel N; DSP(1) is the trailing-edge gap
    RealArray DA;      // weights of one panel for four neighbouring points
    bool WAKE = false; // open trailing edge
};

// Velocities at (U, V), in chord units of a straight unit segment, induced by
// a vorticity 1 - xi (WU, WV), xi (WUS, WVS) and the quadratic part (DWU,
// DWV), all multiplied by 6.283185.
struct Kernel {
    double WU, WV, WUS, WVS, DWU, DWV;
};

Kernel kernel(double U, double V) {
    Kernel k{};
    const double VQ = V * V;
    const double UQ = U * U;
    double DEN1 = U - 0.333333;
    double DEN = DEN1 * DEN1 + VQ;
    if (DEN >= 10000.0) {
        // Far field: each linear part acts as a point vortex of strength one
        // half at its centroid.
        k.WU = 0.5 * V / DEN;
        k.WV = -0.5 * DEN1 / DEN;
        DEN1 = U - 0.6666667;
        DEN = DEN1 * DEN1 + VQ;
        k.WUS = 0.5 * V / DEN;
        k.WVS = -0.5 * DEN1 / DEN;
        k.DWU = 0.0;
        k.DWV = 0.0;
        return k;
    }
    const double ULM = U - 1.0;
    const double TAD = atan2(V, U * ULM + VQ);
    const double TAL = 0.5 * alog(fdiv(VQ + UQ, VQ + ULM * ULM));
    k.WU = (1.0 - U) * TAD + V * TAL;
    k.WV = V * TAD - (1.0 - U) * TAL - 1.0;
    k.WUS = U * TAD - V * TAL;
    k.WVS = 1.0 - U * TAL - V * TAD;
    k.DWU = (U - UQ + VQ) * TAD + V * (2.0 * U - 1.0) * TAL - V;
    k.DWV = (UQ - VQ - U) * TAL + (2.0 * U - 1.0) * (V * TAD - 0.5);
    return k;
}

void assemble(const State& st, const RealArray& X, const RealArray& Y, const RealArray& BETA,
              int NK, PanelSystem& s) {
    const int NQ = st.NQ;
    const double PI = st.PI;
    RealArray2& A = s.A;
    RealArray2& G = s.G;
    RealArray& DELTA = s.DELTA;
    RealArray& ZZL = s.ZZL;
    RealArray& DSP = s.DSP;
    RealArray& DA = s.DA;

    A.fill(0.0);
    DELTA(1) = 0.5 * (BETA(1) + BETA(NQ)) - PI;

    // Chords; panel 1 closes the contour across the trailing edge.
    double XHM = X(NQ), YHM = Y(NQ);
    for (int N = 1; N <= NQ; ++N) {
        const double DX = X(N) - XHM;
        const double DY = Y(N) - YHM;
        const double DL = std::hypot(DX, DY);
        DSP(N) = DL;
        bool set_angle = true;
        if (N == 1) {
            s.WAKE = DL > 0.0001 * X(1);
            set_angle = s.WAKE;
        }
        if (set_angle) DELTA(N) = atan2(DX, -DY);
        XHM = X(N);
        YHM = Y(N);
    }
    if (DELTA(1) > 0.0) DELTA(1) = DELTA(1) - 2.0 * PI;

    // Trailing-edge angles.
    const double EDGE1 = BETA(1) - DELTA(1);
    const double EDGE2 = BETA(NQ) - DELTA(1) - 2.0 * PI;
    const double COSAB = std::cos(EDGE1), SINAB = std::sin(EDGE1);
    const double COSAQ = std::cos(EDGE2), SINAQ = std::sin(EDGE2);

    ZZL.fill(0.0);
    ZZL(1) = PI * 0.5 * (SINAB - SINAQ) + COSAB + COSAQ;

    for (int M = 1; M <= NQ; ++M) {
        if (!s.WAKE && M == NQ) continue;

        // Control point and the direction of the condition (the tangent).
        double XMRE, YMRE, BEM;
        if (M > 1 && M < NQ) {
            XMRE = X(M);
            YMRE = Y(M);
            BEM = BETA(M);
        } else {
            XMRE = 0.5 * (X(1) + X(NQ));
            YMRE = 0.5 * (Y(1) + Y(NQ));
            BEM = DELTA(1) + static_cast<double>(idiv(M, NK)) * 0.5 * PI;
        }
        const double CBM = std::sin(BEM);
        const double SBM = -std::cos(BEM);
        G(M, 1) = -CBM * 6.283185;
        G(M, 2) = -SBM * 6.283185;

        double XNR = X(NQ), YNR = Y(NQ);
        for (int NKOR = 1; NKOR <= NQ; ++NKOR) {
            const double XNP = X(NKOR), YNP = Y(NKOR);
            double DAT = 0.0, DAS = 0.0, DAY = 0.0;
            double DLR = 1.0;
            bool goto8 = false;
            if (!s.WAKE && (NKOR == 1 || NKOR == M + NK)) goto8 = true;
            if (NKOR == 1 && M == NQ) goto8 = true;

            if (!goto8) {
                // Influence of panel NKOR on control point M.
                const int N = NKOR == 1 ? 1 : NKOR - 1;
                const double DU = XNP - XNR;
                const double DV = YNP - YNR;
                double DL = DSP(NKOR);
                double CP = fdiv(DU, DL);
                double SP = fdiv(DV, DL);
                const double GA = BETA(N) - DELTA(NKOR);
                const double GAS = DELTA(NKOR) - BETA(NKOR);
                const double XAA = XNR, YAA = YNR;
                DLR = DL;
                int branch = 200;
                if (M == NKOR || M == NKOR - 1) {
                    if (M != 1 && M != NQ) {
                        branch = 4;
                    } else if (!s.WAKE) {
                        branch = 6;
                    } else if (NKOR == 1) {
                        branch = 7;
                    }
                }

                if (branch == 4) {
                    // The control point is an end of the panel: closed form,
                    // to first order in the end angles, of the tangential
                    // velocity that the arc of the panel induces there. Both
                    // end weights carry GA - GAS with the same sign, so that
                    // a panel seen from its other end (its mirror image)
                    // gives the mirrored weights.
                    const double FLOM = NKOR - M;
                    DAS = 0.5 * GAS + (FLOM - 0.3333333) * (GA - GAS);
                    DAT = 0.5 * GA + (FLOM - 0.6666667) * (GA - GAS) + FLOM * PI;
                    DAY = (GA + GAS + 2.0 * (2.0 * FLOM - 1.0) * (GA - GAS)) / 12.0;
                } else if (branch == 6) {
                    DAT = alog(fdiv(DSP(NQ), DL));
                    DAS = -1.0;
                } else if (branch == 7) {
                    DAS = PI * 0.5 * (COSAB - COSAQ) - SINAB - SINAQ;
                } else {
                    double DX = XMRE - XNR;
                    double DY = YMRE - YNR;
                    double U = fdiv(DX * CP + DY * SP, DL);
                    double V = fdiv(DY * CP - DX * SP, DL);
                    double PK = 1.0, PKL = 1.0;
                    double TG = 0.0, TGS = 0.0;
                    if (NKOR != 1) {
                        // A curved panel close to the control point is cut
                        // into PK sub-panels along the spline.
                        const double EMAX = std::fabs(GA + GAS) / 8.0;
                        double RAB = std::fabs(V);
                        if (U < 0.0 || U > 1.0) RAB = amax1(RAB, std::fabs(U), std::fabs(U - 1.0));
                        const double FAB = RAB != 0.0 ? EMAX / (FED * RAB) : 0.0;
                        if (FAB >= 1.0) {
                            PK = std::trunc(fpow(FAB, 0.333333)) + 1.0;
                            TG = tandiff(GA);
                            TGS = tandiff(GAS);
                        }
                    }
                    for (;;) {
                        const double XI = PKL / PK;
                        double XZ, YZ;
                        if (PK != 1.0) {
                            const double ET = XI * (1.0 - XI) * (TG * (1.0 - XI) + TGS * XI);
                            XZ = XAA + XI * DU - ET * DV;
                            YZ = YAA + ET * DU + XI * DV;
                            const double DUZ = XZ - XNR;
                            const double DVZ = YZ - YNR;
                            DL = std::hypot(DUZ, DVZ);
                            CP = fdiv(DUZ, DL);
                            SP = fdiv(DVZ, DL);
                            DX = XMRE - XNR;
                            DY = YMRE - YNR;
                            U = fdiv(DX * CP + DY * SP, DL);
                            V = fdiv(DY * CP - DX * SP, DL);
                        } else {
                            XZ = XNP;
                            YZ = YNP;
                        }
                        const Kernel k = kernel(U, V);
                        const double FNMX = k.WU * CP - k.WV * SP;
                        const double FNMY = k.WV * CP + k.WU * SP;
                        const double FNMXS = k.WUS * CP - k.WVS * SP;
                        const double FNMYS = k.WVS * CP + k.WUS * SP;
                        const double DFX = k.DWU * CP - k.DWV * SP;
                        const double DFY = k.DWV * CP + k.DWU * SP;
                        double DAX = (FNMX * CBM + FNMY * SBM) / PK;
                        double DAZ = (FNMXS * CBM + FNMYS * SBM) / PK;
                        const double DAU = DFX * CBM + DFY * SBM;
                        if (NKOR == 1) {
                            // The gap panel of an open trailing edge.
                            DAX = DAX * COSAB + (FNMX * SBM - FNMY * CBM) * SINAB;
                            DAZ = -DAZ * COSAQ - (FNMXS * SBM - FNMYS * CBM) * SINAQ;
                        }
                        DAT = DAT + DAX * (PK + 1.0 - PKL) + DAZ * (PK - PKL);
                        DAS = DAS + DAX * (PKL - 1.0) + DAZ * PKL;
                        DAY = DAY + (DAU / PK + DAX * (PKL - 1.0) * (PK + 1.0 - PKL) +
                                     DAZ * PKL * (PK - PKL)) /
                                        PK;
                        if (PKL > PK - 0.01) break;
                        PKL = PKL + 1.0;
                        XNR = XZ;
                        YNR = YZ;
                    }
                }
            }

            // Distribution over the points NKOR-2 .. NKOR+1; the quadratic
            // part goes through second differences.
            DA.fill(0.0);
            if (NKOR == 1) {
                DA(3) = DAS + DAT;
            } else {
                double FM = 1.0, FP = 1.0;
                if (NKOR >= 3) FM = fdiv(DSP(NKOR - 1), DLR);
                if (NKOR <= NK) FP = fdiv(DSP(NKOR + 1), DLR);
                if (NKOR == 2) {
                    DA(2) = DAT - fdiv(DAY, FP + 1.0);
                    DA(3) = DAS + fdiv(DAY, FP);
                    DA(4) = -fdiv(DAY, FP * (FP + 1.0));
                } else if (NKOR == NQ) {
                    DA(1) = -fdiv(DAY, FM * (FM + 1.0));
                    DA(2) = DAT + fdiv(DAY, FM);
                    DA(3) = DAS - fdiv(DAY, FM + 1.0);
                } else {
                    const double DAH = DAY / 2.0;
                    DA(1) = -fdiv(DAH, FM * (FM + 1.0));
                    DA(2) = DAH * (fdiv(1.0, FM) - fdiv(1.0, FP + 1.0)) + DAT;
                    DA(3) = DAH * (fdiv(1.0, FP) - fdiv(1.0, FM + 1.0)) + DAS;
                    DA(4) = -fdiv(DAH, FP * (FP + 1.0));
                }
            }
            for (int L = 1; L <= 4; ++L) {
                const int NE = NKOR + L - 3;
                if (NE > NQ || NE < 1) continue;
                if (NE == NQ) {
                    // Point NQ carries minus the value of point 1.
                    if (M < NQ) {
                        A(M, 1) = A(M, 1) - DA(L);
                    } else {
                        ZZL(1) = ZZL(1) - DA(L);
                    }
                } else if (M < NQ) {
                    if (L == 4) {
                        A(M, NE) = DA(L);
                    } else {
                        A(M, NE) = A(M, NE) + DA(L);
                    }
                } else {
                    if (L == 4) {
                        ZZL(NE) = DA(L);
                    } else {
                        ZZL(NE) = ZZL(NE) + DA(L);
                    }
                }
            }
            XNR = XNP;
            YNR = YNP;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Panel solution

PanelResult panel(State& st, const RealArray& X, RealArray& Y, RealArray& BETA, int ITIC, int NK) {
    const int NQ = st.NQ;
    const long long NAGA = static_cast<long long>(aint(st.AGAM(5)));
    int MMA = 0;
    PanelSystem s{z2(NK, NK), z2(NQ, 2), z(NQ + 1), z(NQ + 1), z(NQ + 1), z(4), false};
    RealArray2 GAMMA = z2(NK, 2);
    RealArray2& A = s.A;
    RealArray& ZZL = s.ZZL;
    RealArray& DSP = s.DSP;
    double AL0 = 0.0;

    for (;;) {
        assemble(st, X, Y, BETA, NK, s);

        if (!s.WAKE) {
            // Closed trailing edge: the value at point 1 is half the value
            // extrapolated from the upper surface minus half that from the
            // lower surface, each linear in the arc length to the power 2/3.
            A(1, NK) = A(1, NK) - 1.0;
            for (int N = 1; N <= NK; ++N) ZZL(N) = 0.0;
            ZZL(1) = 1.0;
            double W = fpow(1.0 + fdiv(DSP(3), DSP(2)), 0.66667);
            ZZL(3) = fdiv(0.5, W - 1.0);
            ZZL(2) = -W * ZZL(3);
            W = fpow(1.0 + fdiv(DSP(NK), DSP(NQ)), 0.66667);
            ZZL(NK - 1) = -fdiv(0.5, W - 1.0);
            ZZL(NK) = -W * ZZL(NK - 1);
        }

        // The NK point equations and the closing equation (point NQ, or the
        // trailing-edge condition) for the NK unknowns, in the least-squares
        // sense.
        Eigen::MatrixXd equations(NK + 1, NK);
        Eigen::MatrixXd rhs(NK + 1, 2);
        for (int L = 1; L <= NK; ++L) {
            for (int N = 1; N <= NK; ++N) equations(L - 1, N - 1) = A(L, N);
            rhs(L - 1, 0) = s.G(L, 1);
            rhs(L - 1, 1) = s.G(L, 2);
        }
        for (int N = 1; N <= NK; ++N) equations(NK, N - 1) = ZZL(N);
        rhs(NK, 0) = s.WAKE ? s.G(NQ, 1) : 0.0;
        rhs(NK, 1) = s.WAKE ? s.G(NQ, 2) : 0.0;
        const Eigen::MatrixXd solved = solve_overdetermined(equations, rhs);
        for (int N = 1; N <= NK; ++N) {
            GAMMA(N, 1) = solved(N - 1, 0);
            GAMMA(N, 2) = solved(N - 1, 1);
        }

        for (int k = 1; k <= 2; ++k) {
            double CA = 0.0;
            for (int K = 2; K <= NK; ++K) CA = CA + (DSP(K) + DSP(K + 1)) * GAMMA(K, k);
            st.CAE(k) = fdiv(CA, X(1));
        }
        AL0 = atan2(st.CAE(1), st.CAE(2)) / st.BOGEN;

        st.GAMMA.fill(0.0);
        for (int J = 1; J <= NK; ++J) {
            st.GAMMA(J, 1) = GAMMA(J, 1);
            st.GAMMA(J, 2) = GAMMA(J, 2);
        }

        if (NAGA != 0) {
            st.write();
            st.write(cformat(" PANEL METHOD AIRFOIL %s  CL=%8.5f,%8.5f ALPHA0=%5.2f DEG.",
                             pad_right(st.NAMP, 12).c_str(), st.CAE(1), st.CAE(2), AL0));
            if (NAGA >= 3) {
                st.write("   N       X          Y        BETA      GAMMA1     GAMMA2     DS");
                for (int K = 1; K <= NK; ++K) {
                    st.write(cformat("%4d%10.5f%10.5f%11.5f%11.5f%11.5f%9.5f", K - 1, X(K), Y(K),
                                     BETA(K), GAMMA(K, 1), GAMMA(K, 2), DSP(K + 1)));
                }
                st.write(cformat("%4d%10.5f%10.5f%11.5f%11.5f%11.5f", NK, X(NQ), Y(NQ), BETA(NQ),
                                 GAMMA(1, 1), GAMMA(1, 2)));
            }
        }

        if (MMA != 0) {
            for (int K = 1; K <= NQ; ++K) Y(K) = fdiv(Y(K), st.BEMACH);
            splitz(st, X, Y, NQ, BETA);
            break;
        }
        st.ETA = 0.5 * st.CAE(2) / st.PI;
        if (ITIC == 0) {
            for (int K = 1; K <= NK; ++K) st.DS(K) = DSP(K + 1);
            st.ALN = AL0;
        }
        if (st.FMACH == 0.0) break;
        for (int K = 1; K <= NQ; ++K) {
            const auto [v1, v2] = vgamma(st, K);
            st.VIK1(K) = v1;
            st.VIK2(K) = v2;
            Y(K) = Y(K) * st.BEMACH;
        }
        st.ALN1 = AL0;
        splitz(st, X, Y, NQ, BETA);
        MMA = 1;
    }

    if (ITIC == 0) {
        st.ITP = 2;
        for (int K = 1; K <= NQ; ++K) {
            const auto [v1, v2] = vgamma(st, K);
            st.VF(K) = v1;
            st.ARG(K) = v2;
        }
    }
    st._vpr_DALR = 99.0;
    st._vpr_CDAL = cosg(99.0);
    st._vpr_SDAL = sing(99.0);

    PanelResult r;
    r.cae[0] = st.CAE(1);
    r.cae[1] = st.CAE(2);
    r.alpha0_deg = AL0;
    r.eta = st.ETA;
    r.gamma.resize(NK, 2);
    for (int J = 1; J <= NK; ++J) {
        r.gamma(J - 1, 0) = st.GAMMA(J, 1);
        r.gamma(J - 1, 1) = st.GAMMA(J, 2);
    }
    r.ds = DSP.slice(2, NQ);
    st.results.panel.push_back(r);
    return r;
}

// ---------------------------------------------------------------------------
// Surface velocity

std::pair<double, double> vgamma(const State& st, int N) {
    int NS = N;
    double F = 1.0;
    if (N == st.NQ) {
        NS = 1;
        F = -1.0;
    }
    return {F * st.GAMMA(NS, 1), F * st.GAMMA(NS, 2)};
}

double vpr(State& st, int N, int I) {
    if (st.ITP <= 1 && st.IVI == 0) {
        // The inverse design's distribution over the mapping angle.
        const double angle = fdiv(180.0 * static_cast<double>(N - 1), static_cast<double>(st.NQ - 1));
        return st.VF(N) * cosg(angle - st.ALV(I));
    }
    double DAL = st.ALV(I) - st.ALN;
    // With a Mach number set the basis belongs to the contour whose y is
    // stretched by BEMACH (Goethert's rule), and so must the free stream:
    // the angle DAL of the real flow becomes atan(BEMACH tan DAL) in the
    // stretched plane. macor takes the velocity back to the real contour;
    // at the full angle the lift would grow with 1/(1 - M^2) instead of
    // 1/sqrt(1 - M^2).
    if (st.FMACH != 0.0) DAL = std::atan2(st.BEMACH * sing(DAL), cosg(DAL)) / st.BOGEN;
    if (DAL != st._vpr_DALR) {
        st._vpr_CDAL = cosg(DAL);
        st._vpr_SDAL = sing(DAL);
        st._vpr_DALR = DAL;
    }
    double V1, V2;
    if (st.IVI >= 1 && st.IVI <= 5) {
        std::tie(V1, V2) = vgamma(st, N);
    } else {
        V1 = st.VF(N);
        V2 = st.ARG(N);
    }
    double VPZ = st._vpr_CDAL * V1 + st._vpr_SDAL * V2;
    if (st.FMACH != 0.0) VPZ = macor(st, VPZ, N, I);
    return VPZ;
}

double macor(State& st, double VA, int N, int I) {
    const double DA = st.ALV(I) - st.ALN1;
    if (DA != st._macor_DAR) {
        st._macor_CDA = cosg(DA);
        st._macor_SDA = sing(DA);
        st._macor_DAR = DA;
    }
    const double VIK = st._macor_CDA * st.VIK1(N) + st._macor_SDA * st.VIK2(N);
    const double FM = st.FMACH;
    const double BWQ = 1.0 - FM * FM * (1.0 - FM * (1.0 - VIK * VIK));
    if (BWQ < 0.0) {
        st.write(cformat(" WARNING, M =%5.3f, VIK=%5.3f, TOO HIGH, MACH-CORRECTION IMPOSSIBLE", FM,
                         std::fabs(VIK)));
        return std::copysign(std::fabs(VIK), VA);
    }
    const double BQ = st.BEMACH * st.BEMACH;
    const double D = st.BETA(N);
    const double CD = std::cos(D), SD = std::sin(D);
    const double CDQ = CD * CD, SDQ = SD * SD;
    const double VZ = fdiv((std::sqrt(BWQ) - fdiv(1.0, st.BEMACH)) * std::fabs(SD) +
                               std::fabs(VA) * std::sqrt(fdiv(SDQ, BQ) + CDQ),
                           std::sqrt(BWQ * SDQ + CDQ));
    if (VA != 0.0) return std::copysign(std::fabs(VZ), VA);
    return VZ;
}

double cpcor(const State& st, double VQ) {
    const double FMQ = st.FMACH * st.FMACH;
    return 1.0 - fdiv(1.42857143, FMQ) * (fpow(1.0 + 0.2 * (1.0 - VQ) * FMQ, 3.5) - 1.0);
}

}  // namespace halvane::eppler
