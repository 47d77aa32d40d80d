#include "airfoil_theory/eppler_geometry.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/number_text.h"

namespace halvane::eppler {

// ---------------------------------------------------------------------------
// Tangent angles

void splitz(State& st, const RealArray& X, const RealArray& Y, int NQ, RealArray& BETA) {
    st.MSPLI = 1;
    const int NK = NQ - 1;
    RealArray U = z(NQ + 1), V = z(NQ + 1), DSS = z(NQ + 1);

    // Panel lengths, turns and the start values of the slope iteration.
    double AV = 0.0, DXV = 0.0, DYV = 0.0;
    for (int N = 2; N <= NQ; ++N) {
        const double DX = X(N) - X(N - 1);
        const double DY = Y(N) - Y(N - 1);
        const int M = N - 1;
        const double AN = std::hypot(DX, DY);
        DSS(M) = AN;
        if (M >= 2) {
            U(M) = DXV * DX + DYV * DY;
            V(M) = DXV * DY - DYV * DX;
            const double DD = -fdiv(AV, AV + AN) * atan2(V(M), U(M));
            BETA(M) = tandiff(DD);
        }
        AV = AN;
        DXV = DX;
        DYV = DY;
    }
    BETA(NQ) = 0.0;

    // Gauss-Seidel sweeps with one Newton step per point. While they run,
    // BETA(2..NQ-1) holds the slope value tan(delta(N-1) - beta(N)).
    const double DBSOLL = 1.0e-6;
    int NIT = 0;
    double DBM = 0.0;
    double GN = 0.0;
    do {
        ++NIT;
        DBM = 0.0;
        AV = DSS(1);
        double GS = BETA(2);
        GN = 0.5 * GS;
        for (int N = 2; N <= NK; ++N) {
            const double UN = U(N), VN = V(N), AN = DSS(N);
            const double GP = fdiv(UN * GS + VN, VN * GS - UN);
            const double GPS = N == NK ? 0.5 * GP : BETA(N + 1);
            const double GSQ = GS * GS;
            const double GPQ = GP * GP;
            const double E = AV * (2.0 * GP - GPS) * (1.0 + GPQ) - AN * (2.0 * GS - GN) * (1.0 + GSQ);
            double ES = AN + AV;
            if (GSQ + GPQ >= 0.09) {
                ES = AV * (1.0 + 3.0 * GPQ - GP * GPS) * fdiv(UN - GP * VN, UN - GS * VN) +
                     AN * (1.0 + 3.0 * GSQ - GS * GN);
            }
            const double DE = fdiv(0.5 * E, ES);
            if (DBM < std::fabs(DE)) DBM = std::fabs(DE);
            GS = GS + DE;
            BETA(N) = GS;
            AV = AN;
            GN = fdiv(UN * GS + VN, VN * GS - UN);
            GS = GPS;
        }
    } while (DBM > DBSOLL && NIT <= 15);

    // Slope values back to angles.
    double DLT = 0.0;
    for (int N = 2; N <= NQ; ++N) {
        DLT = atan2(X(N) - X(N - 1), -(Y(N) - Y(N - 1)));
        if (N == 2) BETA(1) = DLT + std::atan(0.5 * BETA(2));
        BETA(N) = DLT - std::atan(BETA(N));
    }
    BETA(NQ) = DLT - std::atan(0.5 * GN);
}

// ---------------------------------------------------------------------------
// Point insertion

int padd(State& st, RealArray& X, RealArray& Y, RealArray& BETA, int NQ, int MEI, int KEI,
         double XST) {
    if (st.MSPLI == 0) splitz(st, X, Y, NQ, BETA);
    int M = MEI;
    int K = KEI;

    if (M == 0) {
        double XV = X(1);
        int I = 2;
        bool found = false;
        for (; I <= NQ; ++I) {
            const double XM = X(I);
            const double DX = XM - XV;
            if (K > 0 && DX < 0.0) {
                XV = XM;
                continue;
            }
            if ((XM - XST) * DX >= 0.0) {
                found = true;
                break;
            }
            XV = XM;
        }
        if (!found) I = NQ;
        M = I - 1;
        K = 1;
    }

    // Panel data, all read before anything moves.
    const double X0 = X(1);
    const double XM = X(M);
    const double XMP = X(M + 1);
    const double DX = XMP - XM;
    const double PH1 = atan2(sqrt(XM * (X0 - XM)), XM - 0.5 * X0);
    const double PH2 = atan2(sqrt(XMP * (X0 - XMP)), XMP - 0.5 * X0);
    const double DY = Y(M + 1) - Y(M);
    const double DLTA = atan2(DX, -DY);
    const double GA = BETA(M) - DLTA;
    const double GAS = DLTA - BETA(M + 1);
    const double TG = tandiff(GA);
    const double TGS = tandiff(GAS);

    // Points M+1..NQ move up by K, the highest first. The first write goes to
    // the highest index, so a contour that does not fit fails before any
    // point has moved.
    int KS = NQ;
    do {
        const int KR = KS + K;
        X.at(KR) = X(KS);
        Y.at(KR) = Y(KS);
        BETA.at(KR) = BETA(KS);
        --KS;
    } while (KS > M);

    const double FKP = K + 1.0;
    for (int KE = 1; KE <= K; ++KE) {
        double XI = KE / FKP;
        if (MEI == 0) {
            XI = fdiv(XST - XM, XMP - XM);
        } else if (XM >= XST || XMP >= XST) {
            XI = fdiv(0.5 * X0 * (1.0 + std::cos(PH1 + XI * (PH2 - PH1))) - XM, DX);
        }
        const double ETA = XI * (1.0 - XI) * (TG * (1.0 - XI) + TGS * XI);
        const int ME = M + KE;
        X(ME) = X(M) + XI * DX - ETA * DY;
        Y(ME) = Y(M) + ETA * DX + XI * DY;
        BETA(ME) =
            std::atan(TG * (1.0 - XI) * (1.0 - 3.0 * XI) + TGS * XI * (2.0 - 3.0 * XI)) + DLTA;
    }
    return NQ + K;
}

// ---------------------------------------------------------------------------
// Point-editing card

int vgeo(State& st, const RealArray& XF, const RealArray& YF, int NQF, const RealArray& PUFF,
         int NUPU, RealArray& X, RealArray& Y, RealArray& BETA, int NQ) {
    if (NUPU == 1) {
        for (int I = 1; I <= NQF; ++I) {
            X.at(I) = XF(I);
            Y.at(I) = YF(I);
        }
        NQ = NQF;
        for (int I = 1; I <= 14; ++I) {
            const long long NPT = ifix(PUFF(I));
            const long long NDL = ifix(st.FCT5 * PUFF(I) + 0.1) - 100 * NPT + 1;
            if (NPT == 0) return NQ;
            // A negative first point or an empty or negative count would move
            // points from outside the list; such an entry is refused.
            if (NPT < 0 || NDL < 1) {
                throw InvalidValue("削除する点の指定が正しくありません: " + format_g(PUFF(I), 8));
            }
            std::string line = cformat(" DELETED POINT %3lld", NPT);
            if (NDL != 1) line += cformat("    THROUGH%3lld", NPT + NDL - 1);
            st.write(line);
            NQ = static_cast<int>(NQ - NDL);
            if (NPT > NQ) continue;
            for (long long K = NPT; K <= NQ; ++K) {
                const long long KS = K + NDL;
                X(K) = X(KS);
                Y(K) = Y(KS);
            }
        }
        return NQ;
    }

    if (NUPU == 2 || NUPU == 3) {
        const double X0 = X(1);
        for (int I = 1; I <= 13; I += 2) {
            const double PFZ = fdiv(X0 * PUFF(I), st.FCT5);
            if (PFZ == 0.0) return NQ;
            const double PFY = fdiv(X0 * PUFF(I + 1), st.FCT5);
            st.write(cformat(" INSERTED POINT ON %sR SURFACE AT   X/C =%7.4f   Y/C =%7.4f",
                             NUPU == 2 ? "UPPE" : "LOWE", PFZ, PFY));
            const int NEW_NQ = NQ + 1;
            if (NUPU == 3) {
                X.at(NEW_NQ) = PFZ;
                Y.at(NEW_NQ) = PFY;
            } else {
                for (int K = 2; K <= NEW_NQ; ++K) {
                    const int KS = NEW_NQ + 1 - K;
                    X.at(KS + 1) = X(KS);
                    Y.at(KS + 1) = Y(KS);
                }
                X(1) = PFZ;
                Y(1) = PFY;
            }
            NQ = NEW_NQ;
        }
        return NQ;
    }

    if (NUPU == 4) {
        splitz(st, X, Y, NQ, BETA);
        for (int I = 1; I <= 22; ++I) {
            if (PUFF(I) == 0.0) return NQ;
            const long long MEIG = ifix(PUFF(I));
            const long long MEI = idiv(MEIG, 10LL);
            const long long KEI = MEIG - 10 * MEI;
            const double XSTX = std::fabs(PUFF(I) - static_cast<double>(MEIG));
            NQ = padd(st, X, Y, BETA, NQ, static_cast<int>(MEI), static_cast<int>(KEI), XSTX);
        }
        return NQ;
    }
    return NQ;
}

// ---------------------------------------------------------------------------
// Smoothed polyline

std::pair<Eigen::VectorXd, Eigen::VectorXd> smooth_polyline(State& st, const RealArray& X,
                                                            const RealArray& Y, RealArray& BT,
                                                            int NQ, double density) {
    const double HS = 0.4;
    if (st.MSPLI == 0) splitz(st, X, Y, NQ, BT);
    std::vector<double> xs{X(1)}, ys{Y(1)};
    double XV = X(1), YV = Y(1), BTV = BT(1);
    for (int N = 2; N <= NQ; ++N) {
        const double XR = X(N), YR = Y(N), BTR = BT(N);
        const double DX = XR - XV, DY = YR - YV;
        const double DL = std::hypot(DX, DY);
        const double DLT = atan2(DX, -DY);
        const double GA = tandiff(BTV - DLT);
        const double GAS = tandiff(DLT - BTR);
        double ESS = std::fabs(GA - 2.0 * GAS);
        const double ES = std::fabs(GAS - 2.0 * GA);
        if (ES > ESS) ESS = ES;
        const double radicand = DL * density * ESS / HS;
        if (radicand < 0.0 || std::isnan(radicand)) throw DomainError();
        // A tangent almost normal to its interval would ask for an unbounded
        // number of points; the count is capped.
        const double root = std::sqrt(radicand);
        const int NAB = root >= SMOOTH_MAX_POINTS_PER_INTERVAL
                            ? SMOOTH_MAX_POINTS_PER_INTERVAL
                            : static_cast<int>(root) + 1;
        const double FNAB = NAB;
        for (int K = 1; K <= NAB; ++K) {
            const double U = K / FNAB;
            const double V = U * (1.0 - U) * (GA * (1.0 - U) + GAS * U);
            xs.push_back(XV + U * DX - V * DY);
            ys.push_back(YV + U * DY + V * DX);
        }
        XV = XR;
        YV = YR;
        BTV = BTR;
    }
    return {Eigen::Map<Eigen::VectorXd>(xs.data(), static_cast<Eigen::Index>(xs.size())),
            Eigen::Map<Eigen::VectorXd>(ys.data(), static_cast<Eigen::Index>(ys.size()))};
}

// ---------------------------------------------------------------------------
// Plain flap

int flap(State& st, const RealArray& X, const RealArray& Y, const RealArray& BETA, int NQ,
         double XDA, double YDA, double ARCL, double ARCLU, double DEFL, RealArray& XF,
         RealArray& YF, RealArray& BETAF) {
    // The deflection is built in copies of the output arrays and handed over
    // only when it is complete, so a refused hinge leaves the outputs as they were.
    RealArray xf = XF, yf = YF, bf = BETAF;

    for (int N = 1; N <= NQ; ++N) {
        xf.at(N) = X(N);
        yf.at(N) = Y(N);
        bf.at(N) = BETA(N);
    }
    int NQF = NQ;
    const int NSUCH = static_cast<int>(idiv(NQ, 2));
    double XIT = 0.0;
    int NAB[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    int NPA[3] = {0, 0, 0};

    auto on_contour = [&](int n) { return n >= 1 && n <= NQ; };

    for (int M = 1; M <= 2; ++M) {
        // Nearest point of this half.
        double AQ = 1e10;
        int NDP = 1;
        double DBT = 0.0;
        for (int N = 1; N <= NSUCH; ++N) {
            const int NP = N + (M - 1) * NSUCH;
            const double DTX = XDA - X(NP);
            const double DTY = YDA - Y(NP);
            const double ANQ = DTX * DTX + DTY * DTY;
            if (ANQ >= AQ) continue;
            NDP = NP;
            AQ = ANQ;
            DBT = atan2(DTY, DTX) - BETA(NP);
        }
        // Foot segment from NDP to NDP + 1.
        if (std::sin(DBT) >= 0.0) NDP = NDP - 1;
        if (!on_contour(NDP) || !on_contour(NDP + 1)) {
            throw InvalidValue("フラップのヒンジが輪郭の範囲外にあります");
        }

        const double XVDP = X(NDP), YVDP = Y(NDP);
        const double DX = X(NDP + 1) - XVDP;
        const double DY = Y(NDP + 1) - YVDP;
        const double DLT = atan2(DX, -DY);
        const double GA = BETA(NDP) - DLT;
        const double GAS = DLT - BETA(NDP + 1);
        const double TG = tandiff(GA);
        const double TGS = tandiff(GAS);
        const double U = XDA - XVDP;
        const double V = YDA - YVDP;
        const double SDL = std::sin(DLT);
        const double CDL = std::cos(DLT);
        const double DL = std::hypot(DX, DY);
        const double XIDA = fdiv(U * SDL - V * CDL, DL);
        const double ETADA = fdiv(U * CDL + V * SDL, DL);

        // Foot of the perpendicular from the hinge on the panel cubic.
        XIT = XIDA;
        double DEIT = 0.0;
        double XKP = 0.0;
        for (int it = 0; it < 200; ++it) {
            XKP = 1.0 - XIT;
            DEIT = ETADA - XIT * XKP * (XKP * TG + XIT * TGS);
            const double XIN = XIDA + DEIT * (XKP * (1.0 - 3.0 * XIT) * TG +
                                              XIT * (3.0 * XKP - 1.0) * TGS);
            if (std::fabs(XIN - XIT) < 1e-05) break;
            XIT = XIN;
        }
        XKP = 1.0 - XIT;

        // Rounding length on this surface.
        const double AA = DL * std::hypot(XIT - XIDA, DEIT);
        double AL = ARCL + std::sin(0.5 * DEFL) * sign(AA, DX * DEIT);
        if (ARCLU > 1e-05 && DX > 0.0) AL = AL - ARCL + ARCLU;
        if (AL < 0.0001 * X(1)) AL = 0.0001 * X(1);

        // The two rounding ends, at polygon distance AL from the foot.
        double XST = XKP;
        for (int L = 1; L <= 2; ++L) {
            const int ND = 3 - 2 * L;
            double ALR = -XST * DL - AL;
            int NR = NDP + L - 1;
            double DXLV = 0.0;
            int NV = 0;
            for (;;) {
                NV = NR + ND;
                if (ALR >= 0.0) break;
                if (!on_contour(NV) || !on_contour(NR)) {
                    throw InvalidValue("フラップの丸め長さが輪郭の端を越えています");
                }
                const double DXS = X(NV) - X(NR);
                const double DLS = std::hypot(Y(NV) - Y(NR), DXS);
                ALR = ALR + DLS;
                NR = NR - ND;
                DXLV = fdiv(DXS, DLS);
            }
            if (!on_contour(NV)) throw InvalidValue("フラップの丸め長さが輪郭の端を越えています");
            const double XBR = X(NV) + ALR * DXLV;
            const int NOU = 2 * M - 3;
            NQF = padd(st, xf, yf, bf, NQF, 0, NOU, XBR);
            NAB[M][L] = NV + 2 * M - 1;
            XST = XIT;
        }
    }

    // Turn the flap, drop the points inside each rounding region.
    const double CDF = std::cos(DEFL);
    const double SDF = std::sin(DEFL);
    int M = 1;
    int N = 1;
    for (int L = 1; L <= NQF; ++L) {
        xf(N) = xf(L);
        yf(N) = yf(L);
        bf(N) = bf(L);
        if (L == NAB[M][1]) NPA[M] = N;
        if (!(NAB[1][1] < L && L < NAB[2][2])) {
            bf(N) = bf(N) - DEFL;
            const double DX = xf(N) - XDA;
            const double DY = yf(N) - YDA;
            xf(N) = XDA + DX * CDF + DY * SDF;
            yf(N) = YDA - DX * SDF + DY * CDF;
        }
        if (L == NSUCH) M = 2;
        if (static_cast<long long>(L - NAB[M][1]) * (L - NAB[M][2]) >= 0) ++N;
    }
    NQF = N - 1;
    if (NPA[1] == 0 || NPA[2] == 0) {
        throw InvalidValue("フラップの丸め範囲が翼型の中央に達しています");
    }
    // On the inner side of the bend the turn carries the flap-side rounding
    // end back by about 2 AA sin(DEFL/2), which the rounding length gives
    // back only on top of ARCL: with ARCL (ARCLU) near zero the two ends, and
    // the three rounding points between them, fall onto one spot, and the
    // panel method on such nearly coincident points gives lift and moment
    // far off (of either sign) without failing. The gap must keep at least
    // the method's own shortest rounding length.
    for (int H = 1; H <= 2; ++H) {
        const double gap = std::hypot(xf(NPA[H] + 1) - xf(NPA[H]), yf(NPA[H] + 1) - yf(NPA[H]));
        if (!(gap >= 0.0001 * X(1))) {
            throw InvalidValue("フラップの丸め長さが短すぎて、折れ目の両側の点が重なります");
        }
    }

    // Three rounding points per junction; the second half first so that
    // NPA(1), below it, stays valid.
    NQF = padd(st, xf, yf, bf, NQF, NPA[2], 3, xf(1));
    NQF = padd(st, xf, yf, bf, NQF, NPA[1], 3, xf(1));
    XF = std::move(xf);
    YF = std::move(yf);
    BETAF = std::move(bf);
    return NQF;
}

// ---------------------------------------------------------------------------
// Trailing-edge angles, thickness scaling, symmetric section

void trailing_edge_slopes(State& st) {
    const int NQ = st.NQ;
    const long long NQVT = idiv(NQ, 4);
    const double CH1 = st.X(1), YCH1 = st.Y(1);
    const double CH2 = st.X(NQ), YCH2 = st.Y(NQ);
    for (long long N = 2; N <= NQVT; ++N) {
        double XD = st.X(N);
        // A station at the trailing-edge abscissa gives an infinite angle, as
        // the floating-point division does; it is not an error here.
        if (XD > 0.94 * CH1) st.DLT = (st.Y(N) - YCH1) / (st.BOGEN * (CH1 - XD));
        const long long NS = NQ - N + 1;
        XD = st.X(NS);
        if (XD > 0.94 * CH2) st.DLTU = (YCH2 - st.Y(NS)) / (st.BOGEN * (CH2 - XD));
    }
    st.MSPLI = 0;
}

void scale_thickness(State& st, double thickness_percent) {
    // The thickness is measured square to the section (dia), and that
    // direction tilts as the ordinates of a cambered section grow: one
    // factor misses the thickness asked for (NACA 6406 taken to 30 % ends at
    // 28.9 %). The factor still missing is applied again while it brings the
    // thickness closer, until it meets the request to SCALE_TOLERANCE; a
    // section whose first factor meets it (a symmetric one) is scaled once.
    constexpr int SCALE_PASSES = 12;
    constexpr double SCALE_TOLERANCE = 1e-6;
    double THKP = 100.0 * dia(st.X, st.Y, st.NQ);
    double miss = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < SCALE_PASSES && THKP != 0.0; ++pass) {
        const double SCALFA = thickness_percent / THKP;
        const RealArray before = st.Y;
        for (int I = 1; I <= st.NQ; ++I) st.Y(I) = SCALFA * st.Y(I);
        THKP = 100.0 * dia(st.X, st.Y, st.NQ);
        const double now = std::fabs(THKP - thickness_percent);
        if (pass > 0 && !(now < miss)) {
            st.Y = before;
            break;
        }
        miss = now;
        if (!(thickness_percent > 0.0) || miss <= SCALE_TOLERANCE * thickness_percent) break;
    }
    trailing_edge_slopes(st);
}

void symmetrize(State& st) {
    RealArray& X = st.X;
    RealArray& Y = st.Y;
    const int NQ = st.NQ;

    double XMIN = 1000.0;
    int INDEX = 1;
    for (int I = 1; I <= NQ; ++I) {
        if (X(I) > XMIN || Y(I) < 0.0) continue;
        XMIN = X(I);
        INDEX = I;
    }
    for (int I = 1; I <= INDEX; ++I) {
        st.XF.at(I) = X(I);
        st.YF.at(I) = Y(I);
    }
    if (X(INDEX) != 0.0) {
        INDEX = INDEX + 1;
        st.XF.at(INDEX) = 0.0;
        st.YF.at(INDEX) = 0.0;
    }
    const int NNQ = 2 * INDEX - 1;
    // The symmetric section must fit the contour arrays; checked before the
    // lower-surface table is built so that nothing of the contour changes.
    if (NNQ > st.XF.last()) throw_index(NNQ, st.XF.last());

    int K = 0;
    for (int I = INDEX; I <= NQ; ++I) {
        ++K;
        st.XP.at(K) = X(I);
        st.YP.at(K) = Y(I);
    }
    const int NLO = NQ - INDEX + 1;
    for (int I = 1; I <= INDEX - 1; ++I) {
        const int KK = INDEX - I;
        const int J = INDEX + I;
        st.XF.at(J) = X(KK);
        st.YF.at(J) = ftlup(st.XF(J), st.XP, st.YP, NLO);
    }
    for (int I = 1; I <= NNQ; ++I) {
        X(I) = st.XF(I);
        Y(I) = st.YF(I);
    }
    st.NQ = NNQ;
    X(INDEX) = 0.0;
    Y(INDEX) = 0.0;
    for (int I = 1; I <= INDEX - 1; ++I) {
        const int KK = INDEX - I;
        const int J = INDEX + I;
        const double THKP = 0.5 * (Y(KK) - Y(J));
        Y(KK) = THKP;
        Y(J) = -THKP;
    }
    trailing_edge_slopes(st);
}

// ---------------------------------------------------------------------------
// Periodic integration, quadratic, maximum thickness

void cint(const RealArray& P, RealArray& Z, int NQ, int IZZ) {
    const double FCINT = IZZ != 0 ? 0.08333333333 : 0.0;
    Z(1) = 0.0;
    double PVV = P(NQ - 1), PV = P(1), PL = P(2);
    for (int N = 2; N <= NQ; ++N) {
        const long long NZ = N + 1 - (NQ - 1) * idiv(N, NQ);
        const double PZ = P(NZ);
        Z(N) = ((Z(N - 1) + PL) + PV) + (((PL + PV) - PZ) - PVV) * FCINT;
        PVV = PV;
        PV = PL;
        PL = PZ;
    }
}

void qip(const RealArray& X, const RealArray& Y, RealArray& A) {
    const double C1 = fdiv(Y(2) - Y(1), X(2) - X(1));
    A(3) = fdiv((Y(3) - Y(1)) - C1 * (X(3) - X(1)), (X(3) - X(1)) * (X(3) - X(2)));
    A(1) = (Y(1) - C1 * X(1)) + (A(3) * X(1)) * X(2);
    A(2) = C1 - A(3) * (X(1) + X(2));
}

double dia(const RealArray& X, const RealArray& Y, int NP) {
    RealArray U = z(3), V = z(3), W = z(3), Zz = z(3), A = z(3), B = z(3);

    // Coarse search: every upper point against the lower segment below it.
    double D = 0.0;
    int NM = 0, NRM = 0;
    double YF = 0.0;
    for (int N = 2; N <= NP; ++N) {
        int NR = NP - 1;
        const double XS = X(N);
        while (X(NR) - XS >= 0.0) {
            NR = NR - 1;
            if (NR < 1) break;
        }
        if (NR - N <= 3) break;
        const double YD = fdiv(Y(NR + 1) - Y(NR), X(NR + 1) - X(NR));
        const double DNN = ((Y(N) - Y(NR)) - (X(N) - X(NR)) * YD) * (1.0 - (0.5 * YD) * YD);
        if (DNN > D) {
            NM = N;
            NRM = NR;
            YF = YD;
            D = DNN;
        }
    }
    if (NM == 0 || NRM == 0) return D;

    // Refinement with a quadratic through three points of each surface, in
    // coordinates turned until the common tangent is level.
    int IIT = 0;
    double TA = 1.0 / std::sqrt(1.0 + YF * YF);
    for (;;) {
        ++IIT;
        if (IIT > 20) return D;
        for (int I = 1; I <= 3; ++I) {
            const int NO = NM + 2 - I;
            const int NUx = NRM - 2 + I;
            if (NO < 1 || NUx < 1 || NO > NP || NUx > NP) return D;
            U(I) = TA * (X(NO) + YF * Y(NO));
            V(I) = TA * (Y(NO) - YF * X(NO));
            W(I) = TA * (X(NUx) + YF * Y(NUx));
            Zz(I) = TA * (Y(NUx) - YF * X(NUx));
        }
        qip(U, V, A);
        qip(W, Zz, B);
        if (std::fabs(A(3) - B(3)) < 0.0001) return D;
        const double XST = ((B(2) - A(2)) * 0.5) / (A(3) - B(3));
        const double YS = A(2) + (2.0 * A(3)) * XST;
        const int NMZ = NM, NRMZ = NRM;
        const double F = 1.5;
        if (F * (U(3) - XST) < XST - U(2)) NM = NM - 1;
        if (F * (XST - U(1)) < U(2) - XST) NM = NM + 1;
        if (F * (W(3) - XST) < XST - W(2)) NRM = NRM + 1;
        if (F * (XST - W(1)) < W(2) - XST) NRM = NRM - 1;
        if (NM != NMZ || NRM != NRMZ) continue;
        if (std::fabs(YS) < 0.0001) {
            return (A(1) - B(1)) + (((A(2) - B(2)) + (A(3) - B(3)) * XST) * XST);
        }
        YF = YF + YS / TA;
        TA = 1.0 / std::sqrt(1.0 + YF * YF);
    }
}

// ---------------------------------------------------------------------------
// Table lookup

std::pair<double, double> table_derivatives(const RealArray& X, const RealArray& Y, int NP, int ISTART) {
    int FIRST = ISTART - 1;
    bool ENDP = false;
    if (FIRST < 1) {
        FIRST = 1;
        ENDP = true;
    }
    if (FIRST + 2 > NP) {
        FIRST = NP - 2;
        ENDP = true;
    }
    if (FIRST + 3 > NP) ENDP = true;

    double slope[2] = {0.0, 0.0};
    int INDEX = ISTART;
    for (int K2 = 0; K2 < 2; ++K2) {
        const double XP1 = X(FIRST) - X(FIRST + 1);
        const double XP2 = X(FIRST + 2) - X(FIRST + 1);
        const double YP1 = Y(FIRST) - Y(FIRST + 1);
        const double YP2 = Y(FIRST + 2) - Y(FIRST + 1);
        double A2 = fdiv(fdiv(YP1 * XP2, XP1) - fdiv(YP2 * XP1, XP2), XP2 - XP1);
        const double A3 = fdiv(fdiv(YP1, XP1) - fdiv(YP2, XP2), XP1 - XP2);
        A2 = A2 - (2.0 * A3) * X(FIRST + 1);
        slope[K2] = A2 + (2.0 * A3) * X(INDEX);
        INDEX = ISTART + 1;
        if (!ENDP) FIRST = FIRST + 1;
    }
    return {slope[0], slope[1]};
}

double ftlup(double x, const RealArray& VARI, const RealArray& VARD, int N) {
    // Tables too short for the three-entry slopes: constant or linear.
    if (N < 1) throw InvalidValue("補間表が空です");
    if (N == 1) return VARD(1);
    if (N == 2) {
        return VARD(1) + fdiv(VARD(2) - VARD(1), VARI(2) - VARI(1)) * (x - VARI(1));
    }

    int LLIMIT = 0, ULIMIT = N;
    while (ULIMIT - LLIMIT != 1) {
        const int INDEX = LLIMIT + static_cast<int>((ULIMIT - LLIMIT) / 2.0 + 0.5);
        const double d = x - VARI(INDEX);
        if (d < 0.0) {
            ULIMIT = INDEX;
        } else if (d == 0.0) {
            return VARD(INDEX);
        } else {
            LLIMIT = INDEX;
        }
    }
    if (ULIMIT < 2) ULIMIT = 2;
    LLIMIT = ULIMIT - 1;

    const double SLOPE = fdiv(VARD(ULIMIT) - VARD(LLIMIT), VARI(ULIMIT) - VARI(LLIMIT));
    const double YZERO = VARD(LLIMIT) + SLOPE * (x - VARI(LLIMIT));
    const auto [yp1, yp2] = table_derivatives(VARI, VARD, N, LLIMIT);
    const double DELTAY1 = (VARD(LLIMIT) + yp1 * (x - VARI(LLIMIT))) - YZERO;
    const double DELTAY2 = (VARD(ULIMIT) + yp2 * (x - VARI(ULIMIT))) - YZERO;
    const double TEST = DELTAY1 * DELTAY2;
    if (TEST < 0.0) {
        return YZERO + fdiv(TEST * (((x - VARI(LLIMIT)) + x) - VARI(ULIMIT)),
                            (DELTAY1 - DELTAY2) * (VARI(ULIMIT) - VARI(LLIMIT)));
    }
    if (TEST == 0.0) return YZERO;
    return YZERO + fdiv(TEST, DELTAY1 + DELTAY2);
}

}  // namespace halvane::eppler
