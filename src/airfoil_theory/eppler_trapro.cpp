// The inverse design routine trapro: from the TRA1/TRA2 cards in the state to
// the designed contour at unit chord.
//
// The stages run in a fixed order on one work record: division of the circle,
// recovery parameters of the two surfaces, then the design loop (segment
// angles and closure coefficients, the closure equation for the boundary
// between the surfaces, the closure integrals and the K+H iteration), then
// the velocity exponent on the circle, its conjugate function, the contour
// integration, scale and coefficients, normalisation to unit chord and the
// trailing-edge angles and thickness. The state's arrays are worked on in
// place.
#include <algorithm>
#include <cmath>
#include <string>

#include "airfoil_theory/eppler_trapro.h"

#include "airfoil_theory/eppler_geometry.h"
#include "common/number_text.h"

namespace halvane::eppler {

namespace trapro_stages {

namespace {

// exp(x) overflows a double above this argument.
constexpr double kExpLimit = 709.78;

[[noreturn]] void degenerate_contour() {
    throw InverseDesignError("設計された輪郭が退化しています (前縁の位置を決められません)");
}

[[noreturn]] void no_recovery_solution() {
    throw InverseDesignError(
        "TRA2 の omega', omega から回復関数の K, mu が求まりません (Newton 反復が収束しません)");
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry and division of the circle

std::optional<int> circle_divisions(double last_end) {
    if (!(std::isfinite(last_end) && last_end > 0.0 && last_end < 4.0 * NMAX)) return std::nullopt;
    const long long IB = trunc_to_int(0.25 * last_end + 0.1);
    if (IB < kMinQuarter || IB > kMaxQuarter) return std::nullopt;
    return static_cast<int>(4 * IB);
}

void check_cards(const State& st) {
    if (st.JAB < 1 || st.JAB > st.ANI.last()) {
        throw InverseDesignError("TRA1 の区間数 JAB=" + std::to_string(st.JAB) + " は 1 から " +
                                 std::to_string(st.ANI.last()) + " の範囲で指定してください");
    }
    const double ABZT = st.ANI(st.JAB);
    if (!circle_divisions(ABZT)) {
        throw InverseDesignError("円の分割数 (最後の区間の端 nu=" + cformat("%g", ABZT) +
                                 ") は 3.6 以上 259.6 未満にしてください");
    }
}

void entry(Work& w) {
    w.st.ALFR(w.st.JAB + 1) = 0.0;
    w.ABZT = w.st.ANI(w.st.JAB);
}

void divide_circle(Work& w) {
    State& st = w.st;
    if (std::fabs(w.ABZT - st._trapro_ABSZ) >= 0.1) {
        const int IB = static_cast<int>(trunc_to_int(0.25 * w.ABZT + 0.1));
        const int MQ = 2 * IB;
        const int NKR = 2 * MQ;
        const double ABSZ = static_cast<double>(NKR);
        const double ABGR = fdiv(360.0, ABSZ);
        const double HABGR = 0.5 * ABGR;
        RealArray FKERN = z(std::max(IB, 1));
        for (int M = 1; M <= IB; ++M) {
            const double ARI = static_cast<double>(MQ + 1 - 2 * M) * HABGR;
            FKERN(M) = ABGR * cosg(ARI) / (sing(ARI) * st.PI);
        }
        st._trapro_ABSZ = ABSZ;
        st.IB = IB;
        st.MQ = MQ;
        st.NKR = NKR;
        st.ABSZ = ABSZ;
        st.ABGR = ABGR;
        st.HABGR = HABGR;
        st.FKERN = std::move(FKERN);
    }
    w.IB = st.IB;
    w.MQ = st.MQ;
    w.NKR = st.NKR;
    w.ABSZ = st.ABSZ;
    w.ABGR = st.ABGR;
    w.HABGR = st.HABGR;
    w.MAGAM = trunc_to_int(st.AGAM(2));
    st.NQ = w.NKR + 1;
    w.NQ = st.NQ;
    if (w.MAGAM != 0) st.write();
}

// ---------------------------------------------------------------------------
// Recovery parameters

double recovery_exponent(double RS, int max_steps) {
    double U = 0.5 / RS + 2.727 / (RS + 7.0);
    double FU = 0.5;
    for (int step = 0;; ++step) {
        if (step >= max_steps || !std::isfinite(U) || U == 0.0 ||
            1.0 / U > kExpLimit) {
            no_recovery_solution();
        }
        const double EHRU = std::exp(1.0 / U);
        const double FUV = FU;
        FU = U * (EHRU - 1.0) - 1.0 - RS;
        U = U - FU / (EHRU * (1.0 - 1.0 / U) - 1.0);
        if (!(std::fabs(FU) > 0.01 || std::fabs(FU) < std::fabs(FUV) - 5e-10)) break;
    }
    if (!std::isfinite(U) || std::isnan(FU)) {
        no_recovery_solution();
    }
    return U;
}

void recovery_parameters(Work& w) {
    State& st = w.st;
    RealArray& ALFA = st.ALFA_STAR;
    const RealArray& PURES = st.PURES;
    for (int i = 1; i <= 29; ++i) ALFA(i) = st.ALFR(i);

    w.WLI = 0.0;
    for (int J = 1, I = 1; J <= 2; ++J, I += 5) {
        w.FLS(J) = PURES(I) * st.ABFA;
        const RecoveryIntegrals first = edraw(0.6, -1.0, w.FLS(J), w.ABGR, 1);
        const RecoveryIntegrals second = edraw(-0.6, -1.0, w.FLS(J), w.ABGR, 1);
        w.WCI(J) = second.WC;
        w.WSI(J) = second.WS;
        w.WLI = second.WL;
        w.WCI(J) = w.WCI(J) + first.WC;
        w.WSI(J) = w.WSI(J) + first.WS;
        w.WLI = w.WLI + first.WL;
        w.FLA(J) = PURES(I + 1) * st.ABFA;

        double DRAKS = 0.0;
        double DRAMS = 1.0;
        if (w.FLA(J) > 0.0) {
            const double WI = cosg(w.ABGR * w.FLA(J));
            long long IFR = trunc_to_int(PURES(I + 2) + 0.25);
            double PU3 = st.FCT1 * PURES(I + 3);
            const double PU4 = st.FCT1 * PURES(I + 4);
            // K from the velocity ratio PU4 at the trailing edge and mu = PU3.
            auto from_ratio = [&](double exponent) {
                DRAKS = (std::pow(PU4, exponent) - 1.0) * (1.0 + WI) / (1.0 - WI);
                if (IFR == 3) DRAKS = 0.5 * PU4 * (1.0 + WI) / PU3;
                DRAMS = PU3;
            };
            if (IFR < 1) {
                DRAKS = PU3;
                DRAMS = PU4;
            } else if (IFR > 1) {
                from_ratio(-1.0 / PU3);
            } else {
                const double AA = 0.5 * PU3 * (1.0 - WI);
                const double WILN = -alog(PU4);
                const double RS = AA / WILN - 1.0;
                if (std::fabs(RS) <= 0.00501664) {
                    PU3 = rund(100.0 * WILN, 1000.0);
                    IFR = 2;
                    from_ratio(fdiv(-1.0, PU3));
                } else {
                    const double U = recovery_exponent(RS);
                    const double FM = U * WILN;
                    DRAMS = rund(FM, 1000.0);
                    DRAKS = 0.5 * PU3 * (WI + 1.0) / FM;
                }
            }
        }
        w.DRAM(J) = DRAMS;
        w.DRAK(J) = rund(DRAKS, 1000.0);
    }

    w.WSI(2) = -w.WSI(2);
    w.D(1) = w.WLI * (w.WSI(2) + w.WSI(1));
    w.D(2) = -w.WLI * (w.WCI(2) + w.WCI(1));
    w.D(3) = w.WCI(1) * w.WSI(2) - w.WCI(2) * w.WSI(1);

    w.ITMOD = trunc_to_int(PURES(11));
    w.RUF = (w.ITMOD >= 4 && w.ITMOD <= 6) ? 1000.0 : 100.0;
    w.ITMR = w.ITMOD;
    w.SHKS = st.FCT1 * PURES(12);
    w.HKST = st.FCT1 * std::fabs(PURES(13));

    w.JAB = st.JAB;
    w.JST = st.JST;
    w.MER = 0;
    w.HKS = w.HKSV = w.DAL = w.DALV = w.PHISH = 0.0;
    w.iter_log.clear();
}

// ---------------------------------------------------------------------------
// The design loop

void segment_angles(Work& w) {
    State& st = w.st;
    const RealArray& ALFA = st.ALFA_STAR;
    const RealArray& ANI = st.ANI;
    RealArray2& AC = w.AC;
    AC(1, 1) = AC(1, 2) = AC(1, 3) = 0.0;
    double ALIV = 0.0, SINAI = 0.0, COSAI = 1.0, FNI = 0.0;
    w.ALIS = 0.0;
    w.ALISP = 0.0;
    for (int J = 1;; ++J) {
        const double CSAIP = cosg(2.0 * ALFA(J));
        const double SNAIP = sing(2.0 * ALFA(J));
        if (J == w.JST + 1) {
            AC(2, 1) = SINAI;
            AC(2, 2) = -1.0 - COSAI;
            AC(2, 3) = -1.0;
            AC(3, 1) = -SNAIP;
            AC(3, 2) = 1.0 + CSAIP;
            AC(3, 3) = 1.0;
            AC(4, 1) = COSAI - CSAIP;
            AC(4, 2) = SINAI - SNAIP;
            AC(4, 3) = 0.0;
            w.ALIS = ALIV;
            w.ALISP = ALFA(J);
        } else {
            const double f = w.HABGR * FNI - 90.0;
            const double FII = cslg(f, ALIV);
            const double FIIP = cslg(f, ALFA(J));
            const double PB = FNI * w.HABGR * st.BOGEN;
            AC(1, 1) = -FIIP * SNAIP + FII * SINAI + (COSAI - CSAIP) * PB + AC(1, 1);
            AC(1, 2) = -FII * (1.0 + COSAI) + FIIP * (1.0 + CSAIP) + (SINAI - SNAIP) * PB + AC(1, 2);
            AC(1, 3) = FIIP - FII + AC(1, 3);
        }
        if (J >= w.JAB + 1) break;
        ALIV = ALFA(J);
        SINAI = SNAIP;
        COSAI = CSAIP;
        FNI = ANI(J);
    }

    for (int J = 1; J <= 2; ++J) {
        if (!(w.FLA(J) > 0.0)) continue;
        RecoveryIntegrals r = edraw(w.DRAK(J), w.DRAM(J), w.FLA(J), w.ABGR, 0);
        AC(1, 1) = r.WC + AC(1, 1);
        if (J == 2) {
            r.WS = -r.WS;
            r.WL = -r.WL;
        }
        AC(1, 2) = r.WS + AC(1, 2);
        AC(1, 3) = -r.WL + AC(1, 3);
    }

    for (int i = 1; i <= 4; ++i) {
        w.A(i) = 0.0;
        for (int k = 1; k <= 3; ++k) w.A(i) = w.A(i) + w.D(k) * AC(i, k);
    }
    w.A1 = w.A(1) + 0.5 * st.PI * w.A(4);
    w.A2 = w.A(2);
    w.A3 = w.A(3);
    w.A4 = w.A(4);
}

void solve_closure(Work& w, int max_passes) {
    State& st = w.st;
    if (w.ALIS <= w.ALISP) {
        throw InverseDesignError(cformat("WRONG TRA1-, TRA2-CARDS SUPPOSED, ALPHA(IL)=%.2f, "
                                         "ALPHA(IL+1)=%.2f, PHISH=%.4f",
                                         w.ALIS, w.ALISP, w.PHISH));
    }
    double FP = 0.5;
    w.PHISH = 0.5 * (w.ALIS + w.ALISP);
    w.CSLI = w.CSLIP = 0.0;
    for (int pass = 0;; ++pass) {
        if (pass >= max_passes) {
            throw InverseDesignError(
                cformat("閉合条件の Newton 反復が %d 回で収束しません (TRA1/TRA2 の指定が不適切)",
                        max_passes));
        }
        w.CSLI = cslg(w.PHISH, w.ALIS);
        w.CSLIP = cslg(w.PHISH, w.ALISP);
        const double FV = FP;
        FP = ((w.A1 + w.A2 * w.CSLI) + w.A3 * w.CSLIP) + (w.A4 * st.BOGEN) * w.PHISH;
        if (std::fabs(FP) < 0.01 && std::fabs(FP) >= std::fabs(FV) - 5e-10) break;
        int IPRB = 0;
        double PDIF = -FP / (w.A2 / (w.PHISH - w.ALIS) + w.A3 / (w.PHISH - w.ALISP) +
                             w.A4 * st.BOGEN);
        for (;;) {
            w.PHISH = w.PHISH + PDIF;
            if (w.PHISH < w.ALIS && w.PHISH > w.ALISP) break;
            IPRB = IPRB + 1;
            PDIF = -0.5 * PDIF;
            st.write(" STEP REDUCTION IN LOTRA, PDIF=" + cformat("%9.5f", PDIF));
            if (IPRB > 1) PDIF = -PDIF;
            if (IPRB > 3) {
                throw InverseDesignError("STEP REDUCTION IN LOTRA failed (TRA1/TRA2 の指定が不適切)");
            }
        }
    }
}

void closure_integrals(Work& w) {
    State& st = w.st;
    st.ANI(w.JST) = (w.PHISH + 90.0) / w.HABGR;
    for (int I = 1; I <= 3; I += 2) {
        w.FINT(I) = ((w.AC(1, I) + w.AC(2, I) * w.CSLI) + w.AC(3, I) * w.CSLIP) +
                    (w.AC(4, I) * st.BOGEN) * (w.PHISH + 90.0);
    }
    w.HK(1) = (w.FINT(1) * w.WLI - w.FINT(3) * w.WCI(2)) / w.D(2);
    w.HK(2) = (w.FINT(1) * w.WLI + w.FINT(3) * w.WCI(1)) / w.D(2);
    w.HKS = w.HK(1) + w.HK(2);
}

void table(Work& w) {
    IterationTable t;
    t.MER = w.MER;
    t.ITMR = static_cast<int>(w.ITMR);
    t.JAB = w.JAB;
    t.ANI = &w.st.ANI;
    t.ALFA = &w.st.ALFA_STAR;
    for (int j = 1; j <= 2; ++j) {
        t.DRAK[j] = w.DRAK(j);
        t.DRAM[j] = w.DRAM(j);
        t.HK[j] = w.HK(j);
        t.FLA[j] = w.FLA(j);
        t.FLS[j] = w.FLS(j);
    }
    t.ABGR = w.ABGR;
    print_table(w.st, t);
}

bool kh_iteration(Work& w) {
    State& st = w.st;
    RealArray& ALFA = st.ALFA_STAR;
    bool show_table;
    if (w.ITMOD == 0 || std::fabs(w.HKS - w.SHKS) < w.HKST) {
        w.ITMOD = 0;
        if (w.MAGAM == 0) return true;
        show_table = true;
    } else {
        show_table = !(w.MAGAM < 2 && w.MAGAM - w.MER != 1);
    }
    if (show_table) {
        table(w);
        if (w.ITMOD == 0) return true;
    }

    if (w.MER == 0) {
        w.DAL = 0.1;
    } else if (w.HKS - w.HKSV == 0.0) {
        if (w.MAGAM != 0) table(w);
        return true;
    } else {
        w.DAL = ((w.SHKS - w.HKS) * w.DAL) / (w.HKS - w.HKSV);
        const double DALD = w.DAL;
        if (st.ITP == 0) w.DAL = rund(w.DAL, w.RUF);
        if (w.MAGAM != 0) {
            st.write(cformat(" ITERATION%2d   HK S =%9.6f   DELTA =%12.8f   ROUNDED =%7.3f", w.MER,
                             w.HKS, DALD, w.DAL));
        }
        if (w.DAL == 0.0 || (w.MER >= 3 && std::fabs(w.DALV) <= std::fabs(w.DAL))) {
            if (w.MAGAM != 0) table(w);
            return true;
        }
    }
    w.DALV = w.DAL;

    if (w.ITMOD <= 3) {
        for (int J = 1; J <= w.JAB; ++J) {
            if (w.ITMOD != 2 && J <= w.JST) ALFA(J) = ALFA(J) + w.DAL;
            if (w.ITMOD != 1 && J > w.JST) ALFA(J) = ALFA(J) - w.DAL;
        }
    } else if (w.ITMOD <= 6) {
        if (w.ITMOD != 5) w.DRAK(1) = w.DRAK(1) + w.DAL;
        if (w.ITMOD != 4) w.DRAK(2) = w.DRAK(2) + w.DAL;
    } else {
        if (w.ITMOD != 8) ALFA(w.JST) = ALFA(w.JST) + w.DAL;
        if (w.ITMOD != 7) ALFA(w.JST + 1) = ALFA(w.JST + 1) - w.DAL;
    }
    w.iter_log.push_back({w.MER, w.HKS, w.DAL});
    w.HKSV = w.HKS;
    w.MER = w.MER + 1;
    return false;
}

void design_loop(Work& w, int max_passes) {
    // Both terms of K+H are divided by D(2); it vanishes only when neither
    // surface has a recovery region.
    if (w.D(2) == 0.0) {
        throw InverseDesignError("TRA2 の lambda* が上下面とも 0 です: K+H が定まりません");
    }
    for (int pass = 0;; ++pass) {
        if (pass >= max_passes) {
            throw InverseDesignError(cformat(
                "K+H の反復が %d 回で終わりません (目標 K+H または許容幅を見直してください)",
                max_passes));
        }
        segment_angles(w);
        solve_closure(w);
        closure_integrals(w);
        if (kh_iteration(w)) return;
    }
}

// ---------------------------------------------------------------------------
// Velocity on the circle and the contour

void velocity_on_circle(Work& w) {
    State& st = w.st;
    const RealArray& ALFA = st.ALFA_STAR;
    const RealArray& ANI = st.ANI;
    RealArray& P = st.P;
    RealArray& P1 = st.P1;
    const int JST = w.JST;

    const double AK = 0.5 * (fdiv(cosg(w.PHISH - ALFA(JST + 1)), sing(w.PHISH - ALFA(JST + 1))) -
                             fdiv(cosg(w.PHISH - ALFA(JST)), sing(w.PHISH - ALFA(JST))));
    w.AKP = AK * 180.0 / 9.8696044;

    double PHIM = 0.0;
    int NU = 1;
    int I = 1;
    double ANU = 0.0;
    int JH = 0;
    double VI = 0.0;
    double FF1 = 0.0, FF2 = 0.0, FG1 = 0.0, FG3 = 0.0;

    // Segment I's end; the segment ends in ANI cover the division whenever
    // the boundary pair lies before the last one.
    auto segment_end = [&](int i) {
        if (i > ANI.last()) {
            throw InverseDesignError("TRA1 の区間の端が円の分割を覆いません (最後の nu を確かめてください)");
        }
        return ANI(i);
    };

    enum class Step { Surface, Enter, Point, Test, End, Leave };
    Step step = Step::Surface;
    for (;;) {
        switch (step) {
        case Step::Surface:
            JH = JH + 1;
            FF1 = cosg(w.ABGR * w.FLA(JH));
            FF2 = w.DRAK(JH) / (1.0 + FF1);
            FG1 = cosg(w.ABGR * w.FLS(JH));
            FG3 = fdiv(0.6, FG1 - 1.0);
            step = Step::Enter;
            break;
        case Step::Enter:
            VI = VI - cslg(PHIM - 90.0, ALFA(I));
            step = Step::Test;
            break;
        case Step::Point: {
            if (NU > P.last()) {
                throw InverseDesignError("TRA1 の区間の端が " + std::to_string(NMAX) +
                                         " 点を超えます (nu は増加順に、最後を分割数にしてください)");
            }
            double ARGN = ANU;
            if (ANU > 0.5 * w.ABSZ) ARGN = w.ABSZ - ANU;
            const double CSP = cosg(ARGN * w.ABGR);
            double F = 0.0;
            if (ARGN < w.FLA(JH)) F = w.DRAM(JH) * alog((CSP - FF1) * FF2 + 1.0);
            double G = 0.0;
            if (ARGN < w.FLS(JH)) {
                const double t = (CSP - FG1) * FG3;
                G = -w.HK(JH) * alog(1.0 - t * t);
            }
            P(NU) = ((F + G) + cslg(ANU * w.HABGR - 90.0, ALFA(I))) + VI;
            P1(NU) = P(NU) - AK * std::fabs(sing((ANU * w.HABGR - 90.0) - w.PHISH));
            NU = NU + 1;
            ANU = ANU + 1.0;
            step = Step::Test;
            break;
        }
        case Step::Test:
            step = ANU - segment_end(I) <= 0.0 ? Step::Point : Step::End;
            break;
        case Step::End:
            if (!(ANU - w.ABSZ < 0.0)) return;
            step = Step::Leave;
            break;
        case Step::Leave:
            PHIM = segment_end(I) * w.HABGR;
            VI = VI + cslg(PHIM - 90.0, ALFA(I));
            I = I + 1;
            step = (I - 1 == JST) ? Step::Surface : Step::Enter;
            break;
        }
    }
}

void conjugate_function(Work& w) {
    State& st = w.st;
    const RealArray& P = st.P;
    const RealArray& P1 = st.P1;
    const RealArray& FKERN = st.FKERN;
    double PS = 0.0;
    w.B2 = 0.0;
    for (int I = 1; I <= w.NKR; ++I) {
        PS = PS + P(I);
        const int BI = 2 * (I - 1);
        w.B2 = w.B2 + sing(static_cast<double>(BI) * w.ABGR) * P(I);
    }
    const double V1 = 2.0 * std::exp(PS / w.ABSZ);
    if (!std::isfinite(V1)) {
        throw InverseDesignError("設計速度分布が数値の範囲を超えます (TRA1/TRA2 の指定が不適切)");
    }
    w.SXI = 0.0;
    w.SY = 0.0;
    for (int N = 1; N <= w.NQ; ++N) {
        double Q = 0.0;
        for (int M = 1; M <= w.IB; ++M) {
            int MN = N + 1 + w.MQ - 2 * M;
            int MM = 2 * N - MN;
            if (MN > w.NKR) MN = MN - w.NKR;
            if (MM < 1) MM = MM + w.NKR;
            Q = Q + FKERN(M) * (P1(MN) - P1(MM));
        }
        const double ANU = static_cast<double>(N - 1);
        const double ZP = ANU * w.HABGR - 90.0;
        double ZL = cosg(ZP - w.PHISH);
        ZL = std::fabs(fdiv(1.0 - ZL, 1.0 + ZL));
        if (ZL != 0.0) ZL = alog(ZL);
        st.ARG(N) = (Q - (w.AKP * sing(ZP - w.PHISH)) * ZL) + ZP;
        st.VF(N) = V1 * std::exp(-P(N));
        if (!(st.VF(N) > 0.0) || !std::isfinite(st.VF(N))) {
            throw InverseDesignError("設計速度分布が数値の範囲を超えます (TRA1/TRA2 の指定が不適切)");
        }
        const double WV = cosg(ZP) / st.VF(N);
        st.XP(N) = WV * sing(st.ARG(N));
        st.YP(N) = -WV * cosg(st.ARG(N));
        w.SXI = w.SXI + st.XP(N);
        w.SY = w.SY + st.YP(N);
    }
}

void integrate_contour(Work& w) {
    State& st = w.st;
    w.SX = w.SXI;
    w.XPK = w.SX / (w.ABSZ - 1.0);
    w.YPK = w.SY / (w.ABSZ - 1.0);
    for (int N = 2; N <= w.NKR; ++N) {
        st.XP(N) = st.XP(N) - w.XPK;
        st.YP(N) = st.YP(N) - w.YPK;
    }
    cint(st.XP, st.X, w.NQ, st.IZZ);
    cint(st.YP, st.Y, w.NQ, st.IZZ);
    double RQV = 0.0;
    w.L = 2;
    for (int N = 2; N <= w.NKR; ++N) {
        const double RQ = st.X(N) * st.X(N) + st.Y(N) * st.Y(N);
        if (RQ > RQV) w.L = N;
        RQV = RQ;
    }
    for (int I = 1; I <= 3; ++I) {
        const int IEPPL = w.L - 2 + I;
        w.R(I) = std::hypot(st.X(IEPPL), st.Y(IEPPL));
    }
}

void scale_and_coefficients(Work& w) {
    State& st = w.st;
    const RealArray& X = st.X;
    const RealArray& Y = st.Y;
    const RealArray& R = w.R;
    const int L = w.L;
    const double den = 4.0 * (((R(2) + R(2)) - R(1)) - R(3));
    if (den == 0.0) degenerate_contour();
    const double TAU = (R(3) - R(1)) / den;
    const double XNAS =
        X(L) + TAU * ((X(L + 1) - X(L - 1)) + (2.0 * TAU) * (((X(L + 1) + X(L - 1)) - X(L)) - X(L)));
    const double YNAS =
        Y(L) + TAU * ((Y(L + 1) - Y(L - 1)) + (2.0 * TAU) * (((Y(L + 1) + Y(L - 1)) - Y(L)) - Y(L)));
    const double SQ = XNAS * XNAS + YNAS * YNAS;
    if (SQ == 0.0 || XNAS == 0.0 || !std::isfinite(SQ)) degenerate_contour();
    w.AT = XNAS / SQ;
    w.B = YNAS / SQ;
    w.STREF = 1.0 / std::sqrt(SQ);
    st.ETA = (w.ABSZ * w.STREF) / st.PI;
    st.CM = ((0.5 * st.ETA) * w.STREF) * w.B2;
    const double t = YNAS / XNAS;
    st.DARG = 19.09859 * ((3.0 * YNAS) / XNAS - std::pow(t, 3.0));
    w.DARG = st.DARG;
    if (std::fabs(w.SX) + std::fabs(w.SY) >= 0.0001 * w.ABSZ) {
        st.write(" WARNING - SX =" + cformat("%6.3f", (w.STREF * w.SX) * 200.0) + "   SY =" +
                 cformat("%6.3f", (w.STREF * w.SY) * 200.0));
    }
}

void normalise(Work& w) {
    State& st = w.st;
    RealArray& X = st.X;
    RealArray& Y = st.Y;
    const RealArray& XP = st.XP;
    const RealArray& YP = st.YP;
    for (int N = 2; N <= w.NQ; ++N) {
        const double XR = X(N);
        X(N) = (1.0 - w.B * Y(N)) - w.AT * XR;
        Y(N) = w.B * XR - w.AT * Y(N);
        st.ARG(N) = st.ARG(N) - w.DARG;
        const double sx = ((XP(N) + XP(N - 1)) - w.XPK) - w.XPK;
        const double sy = ((YP(N) + YP(N - 1)) - w.YPK) - w.YPK;
        const double WQ = sx * sx + sy * sy;
        if (WQ == 0.0) {
            // Both slope sums vanish: the panel has no length.
            st.DS(N - 1) = 0.0;
            continue;
        }
        const double c = ((XP(N) * YP(N - 1)) - (XP(N - 1) * YP(N))) / WQ;
        st.DS(N - 1) = (w.STREF * std::sqrt(WQ)) * (1.0 + 0.6666667 * (c * c));
    }
}

void finish(Work& w) {
    State& st = w.st;
    RealArray& X = st.X;
    RealArray& Y = st.Y;
    // The sample points of the trailing-edge angles; coarse divisions would
    // give the trailing edge itself, so the second point is the nearest used.
    int NHKW = std::max(st.NQ / 12, 2);
    st.DLT = Y(NHKW) / (st.BOGEN * (1.0 - X(NHKW)));
    NHKW = (st.NQ - NHKW) + 1;
    st.DLTU = (-Y(NHKW)) / (st.BOGEN * (1.0 - X(NHKW)));
    X(1) = 1.0;
    st.ARG(1) = st.ARG(1) - w.DARG;
    const double THK = dia(X, Y, w.NKR);
    w.THKP = 100.0 * THK;
    if (w.MAGAM != 0) {
        st.write(" THICKNESS" + cformat("%6.2f", w.THKP) + "%,  CM0=" + cformat("%6.4f", st.CM) +
                 ", ALFA0=" + cformat("%6.3f", w.DARG) + " DEG.");
    }
    st.ITP = 1;
    st.ALN = w.DARG;
    if (st.PURES(13) < 0.0) {
        st.PURES(12) = w.HKS / st.FCT1;
        st.PURES(13) = 1e-05;
    }
}

DesignSummary make_summary(const Work& w) {
    const State& st = w.st;
    DesignSummary s;
    s.name = st.NAMP;
    s.number = st.NUPRO;
    s.nq = st.NQ;
    s.x = st.X.slice(1, st.NQ);
    s.y = st.Y.slice(1, st.NQ);
    s.vf = st.VF.slice(1, st.NQ);
    s.arg = st.ARG.slice(1, st.NQ);
    s.thickness_percent = w.THKP;
    s.cm0 = st.CM;
    s.alpha0_deg = w.DARG;
    s.eta = st.ETA;
    s.K_plus_H = w.HKS;
    s.HK = {w.HK(1), w.HK(2)};
    s.K = {w.DRAK(1), w.DRAK(2)};
    s.mu = {w.DRAM(1), w.DRAM(2)};
    s.lambda = {w.FLA(1), w.FLA(2)};
    s.lambda_star = {w.FLS(1), w.FLS(2)};
    s.phi_s = w.PHISH;
    s.nu = st.ANI.slice(1, st.JAB);
    s.alpha_star = st.ALFA_STAR.slice(1, st.JAB);
    s.jst = st.JST;
    s.iterations = w.iter_log;
    return s;
}

}  // namespace trapro_stages

DesignSummary trapro(State& st) {
    using namespace trapro_stages;
    check_cards(st);
    Work w(st);
    entry(w);
    divide_circle(w);
    recovery_parameters(w);
    design_loop(w);
    velocity_on_circle(w);
    conjugate_function(w);
    integrate_contour(w);
    scale_and_coefficients(w);
    normalise(w);
    finish(w);

    DesignSummary s = make_summary(w);
    st.results.inverse = s.to_json();
    return s;
}

}  // namespace halvane::eppler
