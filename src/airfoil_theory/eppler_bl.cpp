#include "airfoil_theory/eppler_bl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_aero.h"
#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_panel.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::eppler {

RangeError::RangeError() : Error("数値が表せる範囲を超えました") {}

namespace {

double fexp(double a) {
    const double e = std::exp(a);
    if (!std::isfinite(e)) throw RangeError();
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Closure relations

std::pair<double, double> h12b(double H) {
    if (H < 0.0) return {fdiv(H - 1.36364, H * 4.36364 + 5.36364), 0.0};
    if (H == 0.0) return {0.0, 0.0};
    if (H - 1.57258 < 0.0) {
        const double H12 =
            sqrt(H - 1.51509) * ((-227.1822 * H + 724.55916) * H - 583.60182) + 4.02922;
        const double EPST =
            ((-0.03172850655 * H12 + 0.3915405523) * H12 - 1.686094798) * H12 + 2.512588652;
        return {H12, EPST};
    }
    const double EPST = (H * 2.221687229 - 4.226252829) * H + 1.372390703;
    const double H12 = (25.71578574 * H - 89.58214201) * H + 79.87084472;
    return {H12, EPST};
}

ClosureValues cdcf(const State& st, double RET, double H) {
    const auto [H12, EPST] = h12b(H);
    ClosureValues c;
    c.H12 = H12;
    if (H < 0.0) {
        const double p = alog((H12 - 1.0) * RET);
        c.CD = st.CDK * fexp(-0.166692 * p);
        c.CF = 0.045716 * fexp((-1.26 * H12) - (0.232 * p));
    } else if (H > 0.0) {
        c.CD = fdiv((H * 6.8377961 - 20.521103) * H + 15.707952, RET);
        c.CF = fdiv(EPST, RET);
    }
    return c;
}

double ump(const State& st, double U, double D2, double H) {
    const int MU = st.MU;
    if (MU <= 0) return -18.4;
    if (MU >= 3) {
        return ((alog(((st.WRE * st.WRE) * D2) * U) + 21.74) +
                st.TFAC * static_cast<double>(MU - 3)) -
               18.4 * H;
    }
    const double XS = st.X(st.NU - st.ND);
    const double x = XS + fdiv(st.SUMP * (st.X(st.NU) - XS), st.DLV);
    return x - st.XTRI((2 * MU - 1) + idiv(st.ND + 1, 2));
}

// ---------------------------------------------------------------------------
// Boundary-layer equations

EquationIncrements grup(const State& st, double H, double D2, double U, double V) {
    EquationIncrements r;
    r.Z = D2 * std::fabs(H);
    const double RET = ((st.WRE * st.WRE) * U) * D2;
    const ClosureValues c = cdcf(st, RET, H);
    if (st.MA <= 0) V = 0.0;
    const double VDU = fdiv(V, U);
    const double USU = fdiv(st.USTR, U);
    r.DD2 = ((c.CF - ((2.0 + c.H12) * USU) * D2) + VDU) * st.DL;
    r.DZ = ((c.CD - (3.0 * r.Z) * USU) + VDU) * st.DL;
    r.V = V;
    return r;
}

// ---------------------------------------------------------------------------
// Panel step

namespace {

// Step trips of the trip-step mode on the panel just marched.
void step_trips(State& st, double HE, double D2E) {
    const double XEN = st.X(st.NU);
    const double XAN = st.X(st.NU - st.ND);
    for (int IST = 1; IST <= 2; ++IST) {
        const int KAST = 1 + st.ND + IST;
        if (KAST < 1 || KAST > 4) continue;
        const double XSTF = 100.0 * std::fabs(st.XTRI(KAST));
        const double XSF = 0.01 * aint(XSTF);
        if (XSF == 0.0) continue;
        if (XEN < XSF || XAN >= XSF) continue;
        const double STH = 0.01 * (XSTF - 100.0 * XSF);
        const double RET = ((st.D2R * st.WRE) * st.WRE) * st.UK1;
        const ClosureValues c = cdcf(st, RET, st.HR);
        const double WCF = sqrt(c.CF);
        double UH = 0.0;
        if (STH > 0.0) {
            UH = WCF * (2.17 * alog((((WCF * st.UK1) * st.WRE) * st.WRE) * STH) + 6.5);
        }
        const double DD2S = (0.15 * STH) * UH;
        st.D2R = st.D2R + DD2S;
        if (st.HR < 0.0) st.HR = st.HR - fdiv((1.0 + st.HR) * DD2S, st.D2R);
        if (st.HR >= 0.0) {
            st.HTR = st.HR;
            st.HR = -st.HR;
            st.UTR = st.UK1;
            st.D2TR = st.D2;
        }
        st.write(cformat(" H32=%7.4f/%7.4f  D2=%8.6f/%8.6f  CF=%8.6f UH=%7.5f U=%6.4f", st.HR, HE,
                         st.D2R, D2E, c.CF, UH, st.UK1));
        st.XSTPI(KAST) = XEN;
        st.STHI(KAST) = STH;
    }
}

}  // namespace

// One call of the panel step: the layer carried from the panel's start to
// its end by sub-steps of the mid-point rule on the momentum-integral
// equation (for the momentum thickness D2) and the energy-integral equation
// (for the energy thickness Z = D2 |H|), whose increments grup gives. The
// numbers in brackets are the program's own labels of each part.
class GrsPanelStep {
public:
    explicit GrsPanelStep(State& st)
        : st_(st), H(st.HVGL), HE(st._grs_HE), D2E(st._grs_D2E), D2(st.D2), UK(st.UK) {}

    // Marches the panel; true when the step gave the panel up.
    bool run() {
        if (start()) march();
        st_.HR = HE;
        st_.D2R = D2E;
        st_.D2 = D2;
        st_._grs_HE = HE;
        st_._grs_D2E = D2E;
        if (st_.XTRI(4) < 0.0) step_trips(st_, HE, D2E);
        return gave_up_;
    }

private:
    // What a part of the sub-step leads to.
    enum class Next { retry, accept, check_transition, end };

    // [101-10] The reuse of the previous call's result, the remembered
    // inputs, and the starts of a layer. True when the panel is to be
    // marched, false when its result is already set.
    bool start() {
        State& st = st_;
        st.V1 = 0.0;
        st.V = 0.0;
        // [1, 2] The same panel as the previous call at another Reynolds
        // number: its laminar end state scaled to this one.
        if (!(HE <= 0.0 || UK <= 0.0)) {
            const double d = std::fabs(UK - st._grs_UKV) + std::fabs(st.UK1 - st._grs_UK1V) +
                             std::fabs(st.DL - st.DLV) + std::fabs(H - st._grs_HV) - 1e-07;
            if (d < 0.0 && std::fabs(D2 * st.WRE - st._grs_D2V * st._grs_WREV) < 1e-07) {
                reuse_ = true;
                D2E = fdiv(D2E * st._grs_WREV, st.WRE);
            }
        }
        // [3] The inputs remembered for the next call.
        st._grs_D2V = D2;
        st._grs_HV = H;
        st._grs_UKV = UK;
        st._grs_UK1V = st.UK1;
        st._grs_WREV = st.WRE;
        st.DLV = st.DL;
        st.XA = st.DL;
        st.XU = st.DL;
        if (st.DL <= 0.0) {  // [4] a panel of no length
            HE = H;
            D2E = D2;
            return false;
        }
        st.USTR = (st.UK1 - UK) / st.DL;  // [5] the speed gradient along the panel
        if (!(UK != 0.0) || !((st.UK1 - UK) / UK - 1.0 <= 0.0)) {
            // [7] Stagnation-point start. A panel with no speed at either end
            // has no gradient to start from: it stays without a layer, and
            // the next panel starts again from its stagnation point.
            const double den = st.WRE * sqrt(st.USTR);
            if (den > 0.0) {
                D2E = 0.290043 / den;
                HE = 1.619977;
            } else {
                D2E = 0.0;
                HE = H;
            }
            return false;
        }
        if (D2 <= 0.0) {  // [9] flat-plate (Blasius) start
            D2E = fdiv(0.664108, st.WRE) * sqrt(fdiv(2.0 * st.DL, st.UK1 + UK));
            HE = 1.572584;
            return false;
        }
        // [10] The march starts at the panel's start.
        X = 0.0;
        st.SUMP = 0.0;
        ISTAB = 0;
        if (H < 0.0) st.XU = 0.0;
        return true;
    }

    // [11-47] Sub-steps until the panel's end, a separation, or giving up.
    void march() {
        Next next = Next::retry;
        if (reuse_) {
            // [11] The reused result stands unless the transition test over
            // the whole panel finds the layer turned turbulent on it.
            FUM = ump(st_, UK, D2, H);
            next = Next::check_transition;
        }
        for (;;) {
            switch (next) {
            case Next::retry:
                next = sub_step();
                break;
            case Next::check_transition:
                next = check_transition();
                break;
            case Next::accept:
                next = accept();
                break;
            case Next::end:
                return;
            }
        }
    }

    // [13-38] One attempt at a sub-step from X of length DL.
    Next sub_step() {
        State& st = st_;
        // [13] A march that makes no progress gives the panel up.
        if (++attempts_ > GRS_MAX_ATTEMPTS) return give_up();
        // [19] clipped to the panel's end.
        if (!((X + st.DL) - st.DLV <= 0.0)) st.DL = st.DLV - X;
        // [12-18] The state at the sub-step start: separation or transition.
        for (;;) {
            XS = X;
            UK = st._grs_UKV + X * st.USTR;
            if (H <= 0.0) {
                // [14] Turbulent separation: the layer is not marched
                // further; its momentum thickness grows with the falling
                // speed to the panel end (not at all when the speed there is
                // zero).
                HAP = 1.46;
                if ((HAP + EAP) <= -H || st.UK1 >= UK) break;
                st.XA = X;
                if (st.UK1 > 0.0) {
                    const double H12 = h12b(H).first;
                    D2E = D2 * fpow(UK / st.UK1, (5.0 + H12) * 0.5);
                } else {
                    D2E = D2;
                }
                HE = H;
                return Next::end;
            }
            // [16, 17] Laminar: turbulent from here at laminar separation or
            // where the transition function has reached its criterion.
            HAP = 1.515095;
            st.SUMP = X;
            if ((HAP + EAP) - H < 0.0) {
                FUM = ump(st, UK, D2, H);
                if (FUM + EUM < 0.0) break;
            }
            // [18] Transition at the sub-step start; [19] the rest of the
            // panel taken as the next sub-step.
            H = -H;
            st.HTR = -H;
            st.UTR = UK;
            st.D2TR = D2;
            st.XU = X;
            ISTAB = 0;
            st.DL = st.DLV - X;
        }
        // [20, 22] Predictor: the increments at the start, to the mid-point.
        const EquationIncrements at_start = grup(st, H, D2, UK, 0.0);
        Z = at_start.Z;
        DZ = at_start.DZ;
        DD2 = at_start.DD2;
        st.V = at_start.V;
        XS = XS + 0.5 * st.DL;
        D2M = D2 + 0.5 * DD2;
        ZM = Z + 0.5 * DZ;
        UM = st._grs_UKV + st.USTR * XS;
        ISG = 1;
        if (D2M <= 0.0) return reject();
        ISG = 2;
        HM = ZM / D2M;
        if (!(HM - 2.0 < 0.0)) return reject();
        // [30, 31] Aim the sub-step at the separation value only from above
        // it: a turbulent layer already at or below it (marched on a panel
        // of rising speed) is marched as it is.
        if ((HM - HAP) + EAP < 0.0 && std::fabs(H) - HAP >= EAP) {
            st.DL = ((0.5 * st.DL) * (std::fabs(H) - HAP)) / (std::fabs(H) - HM);
            return Next::retry;
        }
        // [32, 33] Corrector: the mid-point increments over the whole sub-step.
        if (H < 0.0) HM = -HM;
        const EquationIncrements at_mid = grup(st, HM, D2M, UM, 0.0);
        DZM = at_mid.DZ;
        DD2M = at_mid.DD2;
        ISG = 3;
        D2E = D2 + DD2M;
        if (D2E <= 0.0) return reject();
        HE = (Z + DZM) / D2E;
        ISG = 4;
        if (!(HE - 2.0 < 0.0)) return reject();
        // [34, 35] The shape factor's change and second difference.
        HDIFF = HE - std::fabs(H);
        ISG = 5;
        if (!(std::fabs(HDIFF) - 0.01 <= 0.0)) return reject();
        HS = std::fabs((std::fabs(H) - 2.0 * std::fabs(HM)) + HE);
        ISG = 6;
        if (!(HS - ESP <= 0.0)) return reject();
        // [36, 37] Shortened to end at the separation value.
        if ((HE - HAP) + EAP < 0.0 && std::fabs(H) - HAP >= EAP) {
            st.DL = (st.DL * (std::fabs(H) - HAP)) / (std::fabs(H) - HE);
            return Next::retry;
        }
        // [38, 39] A turbulent end state keeps its sign.
        if (H <= 0.0) {
            HE = -HE;
            return Next::accept;
        }
        return Next::check_transition;
    }

    // [40] Transition test at the sub-step end: a laminar sub-step whose end
    // lies past the criterion is shortened to where the transition function
    // crosses zero (the start of the sub-step when both values lie on the
    // same side).
    Next check_transition() {
        State& st = st_;
        UE = UK + st.USTR * st.DL;
        st.SUMP = X + st.DL;
        FUME = ump(st, UE, D2E, HE);
        if (!(FUME - EUM > 0.0)) return Next::accept;
        const double den = FUM - FUME;
        st.DL = den != 0.0 ? (st.DL * FUM) / den : 0.0;
        return Next::retry;
    }

    // [42-44, 47] The sub-step taken; the next one doubled where the test
    // that last rejected one allows.
    Next accept() {
        State& st = st_;
        X = X + st.DL;
        if (!(X - st.DLV < 0.0)) return Next::end;
        H = HE;
        D2 = D2E;
        bool doubled = false;
        if (ISGV == 1 || ISGV == 3 || ISGV == 6) {
            doubled = HS - 0.1 * ESP < 0.0;
        } else if (ISGV == 4) {
            doubled = HDIFF < 0.0;
        }
        if (doubled) {
            st.DL = 2.0 * st.DL;
            ISTAB = ISTAB - 1;
        }
        return Next::retry;
    }

    // [25, 26] A rejected attempt: halved and tried again, or the panel
    // given up after twelve halvings more than doublings.
    Next reject() {
        ISGV = ISG;
        if (ISTAB >= 12) return give_up();
        ISTAB = ISTAB + 1;
        st_.DL = 0.5 * st_.DL;
        return Next::retry;
    }

    // The panel given up with the values as they stand; a turbulent layer
    // keeps its sign (the rejected attempt holds the magnitude only).
    Next give_up() {
        if (H < 0.0 && HE > 0.0) HE = -HE;
        gave_up_ = true;
        return Next::end;
    }

    static constexpr double ESP = 0.002;  // bound of the second difference HS

    State& st_;
    // Shape factor, momentum thickness and speed at the sub-step start (H,
    // D2, UK) and end (HE, D2E).
    double H, HE, D2E, D2, UK;
    double X = 0.0, XS = 0.0, Z = 0.0, DZ = 0.0, DD2 = 0.0;
    double HM = 0.0, D2M = 0.0, ZM = 0.0, UM = 0.0, DZM = 0.0, DD2M = 0.0;
    double HAP = 0.0, HDIFF = 0.0, HS = 0.0, FUM = 0.0, FUME = 0.0, UE = 0.0;
    int ISG = 0, ISGV = 1, ISTAB = 0;
    int attempts_ = 0;
    bool reuse_ = false;
    bool gave_up_ = false;
};

bool grs(State& st) { return GrsPanelStep(st).run(); }

// ---------------------------------------------------------------------------
// Viscous corrections and least-squares sums

void lsqp(RealArray2& AVI, int K, double U, double V) {
    AVI(K, 1) += 1.0;
    AVI(K, 2) += U;
    AVI(K, 3) += U * U;
    AVI(K, 4) += V;
    AVI(K, 5) += U * V;
}

double lsqa(const RealArray2& AVI, int K, double VL, double /*RES*/) {
    const double S1 = AVI(K, 1), S2 = AVI(K, 2), S3 = AVI(K, 3), S4 = AVI(K, 4), S5 = AVI(K, 5);
    if (S1 == 0.0) return -9.0;
    const double DEN = S1 * S3 - S2 * S2;
    // Pairs that all share one U give no line: their mean V stands for it.
    if (std::fabs(DEN) < 1e-09) return S4 / S1;
    return ((S4 * S3 - S2 * S5) + VL * (S1 * S5 - S4 * S2)) / DEN;
}

ViscousCoefficients visc(const State& st, int I, int J) {
    const double XL = st.X(1);
    const double A = st.ALV(I);
    const double FU = amax1(A - st.ALN + st.DLT, 0.0);
    const double FL = amin1(A - st.ALN - st.DLTU, 0.0);
    const double SA1 = st.SA(J, 1, I);
    const double SA2 = st.SA(J, 2, I);
    const double DA = 0.5 * (FU * SA1 + FL * SA2);
    ViscousCoefficients r;
    r.CL = (0.11 * XL) * (A - DA);
    if (st.FMACH != 0.0) r.CL = (fdiv(st.CRL(I), st.ETA) - 0.11 * DA) * XL;
    r.CD = std::fabs(st.CW(J, 1, I)) + std::fabs(st.CW(J, 2, I));
    r.CM = st.CML(I);
    r.ACH = A;
    if (st.IVI != 0) {
        r.CM = lsqa(st.AVI, st.IVI, A, r.CM);
        r.ACH = lsqa(st.BVI, st.IVI, r.CL + (0.11 * XL) * DA, A);
    }
    r.CM = r.CM + (0.0275 * DA) * std::pow(std::fabs((1.0 - SA1) - SA2), 1.5);
    return r;
}

// ---------------------------------------------------------------------------
// Driver

namespace {

const char* surface_word(int JU) { return JU == 1 ? "UPPE" : "LOWE"; }

// Working values of one driver call, per Reynolds-number index 1..5.
struct DriverWork {
    RealArray WRE = z(5);
    IntArray LR = zi(5);
    RealArray D2arr = z(5), Harr = z(5), SAR = z(5), SUR = z(5), CPTR = z(5), BBL = z(5);
    RealArray DD = z(5);
    // Per index and surface: transition x, whether a step gave up, whether
    // the layer separated at transition.
    RealArray2 XTR = z2(5, 2);
    RealArray2 GAVE = z2(5, 2);
    RealArray2 LOST = z2(5, 2);
    // Per index and surface: whether more than SEP_PART of the arc is
    // separated, wherever the separation began.
    RealArray2 WIDE = z2(5, 2);
    // H-R diagram points of index MAG.
    std::vector<double> hr_x, hr_h;
};

// Stagnation point bracket: KAU the last upper-surface point, KAL the first
// lower-surface point; the stagnation point itself lies on the panel from K0
// to K0 + 1, at the share F of it where the speed interpolated linearly
// between them is zero.
struct Stagnation {
    int KAU = 0;
    int KAL = 0;
    int K0 = 0;
    double F = 0.0;
};

Stagnation stagnation_search(State& st, int IA, int NKR) {
    Stagnation s;
    s.KAL = NKR + 1;
    for (int k = 1; k <= NKR; ++k) {
        if (vpr(st, k, IA) <= -0.1) {
            s.KAL = k;
            break;
        }
    }
    // Flow reversed at the upper trailing-edge point: the upper surface would
    // have no point to march.
    if (s.KAL < 2) {
        throw InvalidValue("よどみ点が上面の後縁にあり、上面の境界層を計算できません");
    }
    // A point next to the stagnation point with a speed inside the +-0.1
    // band belongs to neither surface, unless it is the upper surface's
    // only point.
    s.KAU = s.KAL - 1;
    if (s.KAU > 1 && vpr(st, s.KAU, IA) < 0.1) s.KAU = s.KAU - 1;
    // The speed changes sign after the last point ahead of KAL whose flow
    // still runs towards point 1. A point behind it, inside the band, already
    // flows towards the lower surface and is no point of the upper one.
    s.K0 = s.KAL - 1;
    while (s.K0 >= 1 && !(vpr(st, s.K0, IA) > 0.0)) --s.K0;
    if (s.K0 < 1) throw InvalidValue("よどみ点が上面の後縁にあり、上面の境界層を計算できません");
    s.KAU = std::min(s.KAU, s.K0);
    const double v0 = vpr(st, s.K0, IA), v1 = vpr(st, s.K0 + 1, IA);
    s.F = v0 / (v0 - v1);
    return s;
}

// The first step of a surface on the contour: its points from the
// stagnation point to the surface's first point NUB (the stagnation point,
// the band points between, NUB), with their distances along the contour
// from the stagnation point.
struct FirstStepPath {
    std::vector<double> x, distance;
};

FirstStepPath first_step_path(const State& st, const Stagnation& s, int JU) {
    FirstStepPath p;
    p.x.push_back(st.X(s.K0) + s.F * (st.X(s.K0 + 1) - st.X(s.K0)));
    p.distance.push_back(0.0);
    if (JU == 1) {
        double d = s.F * st.DS(s.K0);
        for (int N = s.K0; N >= s.KAU; --N) {
            if (N < s.K0) d += st.DS(N);
            p.x.push_back(st.X(N));
            p.distance.push_back(d);
        }
    } else {
        double d = (1.0 - s.F) * st.DS(s.K0);
        for (int N = s.K0 + 1; N <= s.KAL; ++N) {
            if (N > s.K0 + 1) d += st.DS(N - 1);
            p.x.push_back(st.X(N));
            p.distance.push_back(d);
        }
    }
    return p;
}

// The settings and working values of one driver call.
struct DriverCall {
    DriverCall(State& s, const RealArray& re, const IntArray& mu, int jr)
        : st(s),
          RE(re),
          MU(mu),
          JR(jr),
          KDTX(static_cast<int>(aint(s.AGAM(3))) - 1),
          MAG(static_cast<int>(aint(s.AGAM(4)))),
          NQ(s.NQ),
          NKR(s.NQ - 1),
          SLM(s.NAIT(5) < 0 ? -0.0001 * static_cast<double>(s.NAIT(5)) : 0.5) {
        for (int J = 1; J <= JR; ++J) {
            w.LR(J) = static_cast<std::int64_t>(trunc_to_int(RE(J) * 0.001 + 0.5));
            w.WRE(J) = std::sqrt(RE(J));
        }
    }

    State& st;
    const RealArray& RE;
    const IntArray& MU;
    int JR;
    int KDTX;   // report level of the march tables, AGAM(3) - 1
    int MAG;    // Reynolds-number index of the H-R diagram, AGAM(4)
    int NQ;     // points of the contour
    int NKR;    // panels of the contour
    double SLM;  // curvature limit of the displacement thickness
    DriverWork w;
    // The displaced contour of the displacement iteration.
    RealArray XIT = z(NMAX), YIT = z(NMAX), BETI = z(NMAX);
};

// The heading of a surface's march table.
void surface_heading(DriverCall& c, int JU, int JRA, int JRE, double ALWR) {
    State& st = c.st;
    st.write();
    st.write(" BOUNDARY LAYER   AIRFOIL " + pad_right(st.NAMP, 12) + cformat("   ALPHA =%6.2f   DEG.", ALWR));
    std::string line = std::string(" ") + surface_word(JU) + "R SURFACE   ";
    for (int J = JRA; J <= JRE; ++J) {
        if (J > JRA) line += "  ";
        line += cformat("R =%6lld000 MU =%2lld", static_cast<long long>(c.w.LR(J)), static_cast<long long>(c.MU(J)));
    }
    st.write(line);
}

// The march table's value of the point just reached (the report level
// chooses which).
double table_value(DriverCall& c, int J, double UK1) {
    State& st = c.st;
    const double RTH = UK1 * st.D2R * c.RE(J);
    double DD = st.D2R;
    if (c.KDTX >= 3) {
        const ClosureValues cv = cdcf(st, RTH, st.HR);
        if (c.KDTX == 3 || c.KDTX >= 7) {
            DD = st.D2R * cv.H12;
        } else if (c.KDTX == 4) {
            DD = 2.0 * st.D2R * std::pow(UK1, (cv.H12 + 5.0) / 2.0);
        } else if (c.KDTX == 5) {
            DD = 18.4 * std::fabs(st.HR) - 21.74 - 0.36 * static_cast<double>(c.MU(J) - 3) - alog(RTH);
        } else {
            DD = cv.CF;
        }
    } else if (c.KDTX == 2) {
        DD = RTH * 1e-06;
    }
    return DD;
}

// Where one surface's march stands between its panels.
struct SurfaceMarch {
    int JU, ND, NDSD, NUB, NEND;
    int NUx, NUP, NUPP;
    double DSR, DSP;
    double S = 0.0, UK = 0.0, UK1 = 0.0;
};

// One panel of the surface at Reynolds-number index J: the panel step, the
// displacement thickness of the iteration's angle, and the surface's
// separation, transition, bubble and H-R records.
void march_panel(DriverCall& c, SurfaceMarch& m, int IA, int J, long long NAIF) {
    State& st = c.st;
    DriverWork& w = c.w;
    st.DL = m.DSR;
    st.UK = m.UK;
    st.HVGL = w.Harr(J);
    st.MU = static_cast<int>(c.MU(J));
    st.D2 = w.D2arr(J);
    st.WRE = w.WRE(J);
    double HVGL = w.Harr(J);
    if (grs(st)) w.GAVE(J, m.JU) = 1.0;

    if (IA == NAIF) {
        // Displacement thickness with its curvature limit.
        const double D1U = st.D2R * h12b(st.HR).first;
        double D1T = D1U;
        if (iabs(m.NUx - m.NUB) >= 3) {
            const double D1P = st.D1I(m.NUP, J);
            if (m.UK1 <= m.UK && D1U < D1P) D1T = D1P;
            const double D1PP = st.D1I(m.NUPP, J);
            const double CMB = ((D1T - D1P) / m.DSR - (D1P - D1PP) / m.DSP) / (m.DSP + m.DSR);
            if (std::fabs(CMB) > c.SLM) {
                D1T = ((m.DSP + m.DSR) * sign(c.SLM, CMB) + (D1P - D1PP) / m.DSP) * m.DSR + D1P;
                st.write(cformat(" CAMBER RED. FROM%9.3f TO%6.3f U=%7.4f D1U=%8.6f D1C=%8.6f", CMB, c.SLM, m.UK1,
                                 D1U, D1T));
            }
        }
        st.D1I(m.NUx, J) = D1T;
    }

    if (c.KDTX > 0) w.DD(J) = table_value(c, J, m.UK1);

    if (m.UK == 0.0) {
        w.SAR(J) = 0.0;
        w.SUR(J) = 0.0;
    }
    if (w.SAR(J) >= m.S - m.DSR - 1e-05) w.SAR(J) = w.SAR(J) + st.XA;
    if (HVGL * st.HR < 0.0) {
        if (J == c.MAG) {
            w.hr_x.push_back(alog(st.UTR * st.D2TR * c.RE(J)) / std::numbers::ln10);
            w.hr_h.push_back(std::fabs(st.HTR) + 0.25 * st.ALOS);
        }
        w.CPTR(J) = 1.0 - st.UTR * st.UTR;
        HVGL = -1.51509;
    }
    w.SUR(J) = w.SUR(J) + st.XU;
    if (HVGL > HBBL && st.HR <= HBBL && w.BBL(J) <= 0.1) {
        w.BBL(J) = m.UK + (m.UK1 - m.UK) * (HBBL - HVGL) / (st.HR - HVGL);
    }
    w.Harr(J) = st.HR;
    if (J == c.MAG) {
        w.hr_x.push_back(alog(m.UK1 * st.D2R * c.RE(J)) / std::numbers::ln10);
        w.hr_h.push_back(std::fabs(st.HR) + 0.25 * st.ALOS);
    }
    w.D2arr(J) = st.D2R;
}

// The trailing-edge results of a surface: friction drag (Squire-Young, its
// sign flagging a laminar bubble), separated and turbulent lengths, the
// transition position, and whether the layer separated at transition.
void surface_results(DriverCall& c, const SurfaceMarch& m, int IA, int JRA, int JRE, const std::vector<double>& arc,
                     const std::vector<double>& xs) {
    State& st = c.st;
    DriverWork& w = c.w;
    const int JU = m.JU;
    if (c.KDTX == 3) {
        std::string line(18, ' ');
        for (int J = JRA; J <= JRE; ++J) {
            if (J > JRA) line += "  ";
            line += cformat("CP(TRANS) =%6.2f", w.CPTR(J));
        }
        st.write(line);
    }
    const Eigen::Map<const Eigen::VectorXd> arc_v(arc.data(), static_cast<Eigen::Index>(arc.size()));
    const Eigen::Map<const Eigen::VectorXd> x_v(xs.data(), static_cast<Eigen::Index>(xs.size()));
    const double S = m.S;
    for (int K = JRA; K <= JRE; ++K) {
        double H12R = h12b(w.Harr(K)).first;
        if (H12R > 2.5) H12R = 2.5;
        if (w.Harr(K) < 0.0 && w.BBL(K) <= 0.1) w.BBL(K) = m.UK1;
        double BBF = 2.0;
        const double BBTR = w.BBL(K);
        const double utr2 = 1.0 - w.CPTR(K);
        if (utr2 > 0.0 && BBTR * BBTR / utr2 < BBLI * BBLI) BBF = -2.0;
        st.CW(K, JU, IA) = fpow(m.UK1, 2.5 + 0.5 * H12R) * w.D2arr(K) * BBF;
        st.SA(K, JU, IA) = S - w.SAR(K);
        st.SU(K, JU, IA) = S - w.SUR(K);
        w.XTR(K, JU) = interp(w.SUR(K), arc_v, x_v);
        const bool turbulent = w.SUR(K) < S - 1e-9;
        const double attached_run = w.SAR(K) - w.SUR(K);
        w.WIDE(K, JU) = st.SA(K, JU, IA) > SEP_PART * S ? 1.0 : 0.0;
        w.LOST(K, JU) = turbulent && attached_run < SEP_RUN * S && w.WIDE(K, JU) != 0.0 ? 1.0 : 0.0;
    }
}

// One surface (JU 1 upper, 2 lower) of angle IA at the Reynolds-number
// indices JRA..JRE, marched panel by panel from the stagnation point to the
// trailing edge.
void march_surface(DriverCall& c, int IA, int JU, const Stagnation& stag, int JRA, int JRE, long long NAIF) {
    State& st = c.st;
    DriverWork& w = c.w;
    const int KAU = stag.KAU, KAL = stag.KAL;
    const double ALWR = st.ALV(IA) - st.DARF * st.ALN;
    st.ALOS = static_cast<double>(JU - 1);
    SurfaceMarch m;
    m.JU = JU;
    m.ND = 2 * JU - 3;
    st.ND = m.ND;
    m.NDSD = JU - 1;
    m.NEND = 1 + c.NKR * m.NDSD;
    m.NUB = KAU + m.NDSD * (KAL - KAU);
    m.NUx = m.NUB;
    const double vb = vpr(st, m.NUB, IA);
    m.DSR = fdiv(st.DS(m.NUB - m.NDSD) * vb, vb - vpr(st, m.NUB - m.ND, IA));
    // Two band points whose speeds fall away from the stagnation point give
    // no zero ahead of NUB: the step is then the path along the contour.
    const FirstStepPath path = first_step_path(st, stag, JU);
    const double path_length = path.distance.back();
    if (!(m.DSR > 0.0)) m.DSR = path_length;
    for (int J = JRA; J <= JRE; ++J) {
        w.CPTR(J) = 0.99;
        w.Harr(J) = 1.0;
        w.BBL(J) = 0.1;
        w.D2arr(J) = 0.0;
        w.GAVE(J, JU) = 0.0;
    }
    // Arc length and x of the marched points, the stagnation point first,
    // for the transition position. The first step runs over the contour from
    // the stagnation point through any band points to NUB; its length DSR,
    // from the speeds at NUB and its neighbour, may differ from that path's
    // (it reaches past the neighbour when that lies inside the band), so the
    // path is stretched to it and a transition on the first step lies on the
    // contour, not on the neighbour's panel carried on beyond the neighbour.
    std::vector<double> arc{0.0};
    std::vector<double> xs{path.x.front()};
    for (size_t k = 1; k + 1 < path.x.size() && path_length > 0.0; ++k) {
        const double a = m.DSR * path.distance[k] / path_length;
        if (!(a > arc.back() && a < m.DSR)) continue;
        arc.push_back(a);
        xs.push_back(path.x[k]);
    }

    if (c.KDTX > 0) surface_heading(c, JU, JRA, JRE, ALWR);

    m.NUP = m.NUB;
    m.NUPP = m.NUB;
    m.DSP = m.DSR;
    while (true) {
        st.NU = m.NUx;
        m.UK1 = std::fabs(vpr(st, m.NUx, IA));
        st.UK1 = m.UK1;
        m.S = m.S + m.DSR;
        for (int J = JRA; J <= JRE; ++J) march_panel(c, m, IA, J, NAIF);
        arc.push_back(m.S);
        xs.push_back(st.X(m.NUx));

        if (c.KDTX > 0) {
            std::string row = cformat("%9.5f%8.3f", m.S, m.UK1);
            for (int J = JRA; J <= JRE; ++J) row += cformat("%13.4f%10.6f", w.Harr(J), w.DD(J));
            st.write(row);
        }
        if (m.NUx == m.NEND) break;
        m.NUPP = m.NUP;
        m.DSP = m.DSR;
        m.NUP = m.NUx;
        m.NUx = m.NUx + m.ND;
        m.UK = m.UK1;
        m.DSR = st.DS(m.NUx - m.NDSD);
    }
    surface_results(c, m, IA, JRA, JRE, arc, xs);
}

// One pass of the displacement iteration at angle IA: the panel method on
// the contour displaced by the recorded displacement thickness, for each
// Reynolds number.
void displacement_pass(DriverCall& c, int IA, const Stagnation& stag, bool with_moments) {
    State& st = c.st;
    const int NQ = c.NQ;
    RealArray &XIT = c.XIT, &YIT = c.YIT, &BETI = c.BETI;
    if (st.MSPLI == 0) splitz(st, st.X, st.Y, NQ, st.BETA);
    for (int LJ = 1; LJ <= c.JR; ++LJ) {
        for (int K = 1; K <= NQ; ++K) {
            const double D1A = (K <= stag.KAU || K >= stag.KAL) ? st.D1I(K, LJ)
                                                                 : 0.5 * (st.D1I(stag.KAU, LJ) + st.D1I(stag.KAL, LJ));
            XIT(K) = st.X(K) - D1A * std::cos(st.BETA(K));
            YIT(K) = st.Y(K) - D1A * std::sin(st.BETA(K));
        }
        splitz(st, XIT, YIT, NQ, BETI);
        panel(st, XIT, YIT, BETI, 1, c.NKR);
        st.IVI = LJ;
        if (with_moments) moment(st, st.X, st.Y, NQ, IA, IA);
        const double CLIT = st.CRL(IA);
        st.write();
        st.write(cformat(" DISPLACEMENT ITERATION WITH ALPHA=%6.2f DEG., R=%5lld000, CL=%6.2f", st.ALV(IA),
                         static_cast<long long>(c.w.LR(LJ)), CLIT));
    }
}

// The record of angle IA: the viscous coefficients of each Reynolds number
// and the summary lines.
BoundaryLayerRecord angle_summary(DriverCall& c, int IA) {
    State& st = c.st;
    DriverWork& w = c.w;
    const double ALWR = st.ALV(IA) - st.DARF * st.ALN;
    st.write();
    st.write(" SUMMARY AIRFOIL " + pad_right(st.NAMP, 12) + cformat(" ALPHA0=%5.2f DEG., ALPHA =%6.2f", st.ALN, ALWR));
    BoundaryLayerRecord rec;
    rec.alpha = ALWR;
    rec.alpha_internal = st.ALV(IA);
    st.IVI = 0;
    for (int J = 1; J <= c.JR; ++J) {
        if (st.NAI >= 3) st.IVI = J;
        const ViscousCoefficients v = visc(st, IA, J);
        ReynoldsResult r;
        r.cl = v.CL;
        r.cd = v.CD;
        r.cm = v.CM;
        r.alpha_eff = v.ACH;
        r.cd_upper = std::fabs(st.CW(J, 1, IA));
        r.cd_lower = std::fabs(st.CW(J, 2, IA));
        r.s_sep_upper = st.SA(J, 1, IA);
        r.s_sep_lower = st.SA(J, 2, IA);
        r.s_trans_upper = st.SU(J, 1, IA);
        r.s_trans_lower = st.SU(J, 2, IA);
        r.bubble_upper = st.CW(J, 1, IA) < 0.0;
        r.bubble_lower = st.CW(J, 2, IA) < 0.0;
        r.mu = static_cast<int>(c.MU(J));
        r.x_trans_upper = w.XTR(J, 1);
        r.x_trans_lower = w.XTR(J, 2);
        r.separated_at_transition = w.LOST(J, 1) != 0.0 || w.LOST(J, 2) != 0.0;
        r.separated_widely = w.WIDE(J, 1) != 0.0 || w.WIDE(J, 2) != 0.0;
        r.converged = w.GAVE(J, 1) == 0.0 && w.GAVE(J, 2) == 0.0 && !r.separated_widely;
        rec.re.insert_or_assign(c.RE(J), r);
        st.write(cformat("   R =%6lld000  CL =%7.4f  CD =%8.5f  CM =%8.4f  AC =%8.4f",
                         static_cast<long long>(w.LR(J)), v.CL, v.CD, v.CM, v.ACH));
        for (int K = 1; K <= 2; ++K) {
            st.write(std::string("   ") + surface_word(K) +
                     cformat("R S=%8.4f A=%8.4f CD=%8.5f", st.SU(J, K, IA), st.SA(J, K, IA),
                             std::fabs(st.CW(J, K, IA))) +
                     (st.CW(J, K, IA) < 0.0 ? "*" : " ") +
                     (w.LOST(J, K) != 0.0   ? "  SEPARATED AT TRANSITION: NOT RELIABLE"
                      : w.WIDE(J, K) != 0.0 ? "  SEPARATED OVER MUCH OF THE SURFACE: NOT RELIABLE"
                                            : ""));
        }
    }
    return rec;
}

}  // namespace

std::vector<BoundaryLayerRecord> grp(State& st, int NAX, const RealArray& RE, const IntArray& MU,
                                     int JR, int /*ISTIFT*/) {
    if (JR < 1 || JR > 5) throw InvalidValue("Reynolds 数は 1..5 個");
    if (std::abs(NAX) > 14) throw InvalidValue("迎角の番号は 1..14 の範囲で指定してください");

    st.MA = 0;
    st.V = 0.0;
    st.V1 = 0.0;
    st.NAI = 1;
    DriverCall c(st, RE, MU, JR);

    // All angles of the list, or only angle -NAX.
    const int NALE = static_cast<int>(std::abs(NAX));
    const int NALA = NAX < 0 ? NALE : 1;

    std::vector<BoundaryLayerRecord> records;
    for (int IA = NALA; IA <= NALE; ++IA) {
        // Displacement-iteration setting of this angle: the angle NAIF and
        // the number of passes MIM.
        const long long setting = st.NAI <= 5 ? st.NAIT(st.NAI) : 0;
        long long NAF = setting;
        const long long NAIF = idiv(NAF, 100LL);
        NAF = NAF - 100 * NAIF;
        const long long NDF = idiv(NAF, 10LL) - 1;
        const long long MIM = NAF - 10 * (NDF + 1);
        int MIT = 0;
        bool ITIM = false;
        int KRE = 1, JRA = 1, JRE = JR;
        st.IVI = 0;
        Stagnation stag;

        // The march of both surfaces; at the iteration's angle, again after
        // each displacement pass, one Reynolds number at a time.
        while (true) {
            for (int KR = 1; KR <= KRE; ++KR) {
                if (ITIM) {
                    JRA = JRE = KR;
                    st.IVI = KR;
                }
                stag = stagnation_search(st, IA, c.NKR);
                for (int JU = 1; JU <= 2; ++JU) march_surface(c, IA, JU, stag, JRA, JRE, NAIF);
            }
            if (IA != NAIF) break;
            displacement_pass(c, IA, stag, MIT + 1 >= MIM);
            KRE = JR;
            ITIM = true;
            MIT = MIT + 1;
            if (MIT >= MIM) {
                st.NAI = st.NAI + 1;
                st.IVI = 0;
                break;
            }
        }
        records.push_back(angle_summary(c, IA));
    }

    DriverWork& w = c.w;
    if (!w.hr_x.empty() && c.MAG >= 1 && c.MAG <= 5) {
        HRCurve curve;
        curve.re = RE(c.MAG);
        curve.log_re_d2 = std::move(w.hr_x);
        curve.h32 = std::move(w.hr_h);
        st.results.hr_curves.push_back(std::move(curve));
    }
    st.results.boundary_layer.insert(st.results.boundary_layer.end(), records.begin(), records.end());
    return records;
}

}  // namespace halvane::eppler
