#include "airfoil_theory/eppler_aero.h"

#include <cmath>

#include "airfoil_theory/eppler_bl.h"
#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_panel.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::eppler {

void set_hinge(State& st, int nala) {
    st._moment_XDS = st.XDA;
    st._moment_YDS = st.YDA;
    st._moment_KS = nala;
}

void set_moment_reference(State& st, double x, double y) {
    st._moment_XDS = x;
    st._moment_YDS = y;
    st._moment_KS = 1;
}

namespace {

// Squared speed at point N for angle M, through the compressible pressure
// relation when a Mach number is set.
double squared_speed(State& st, int N, int M) {
    const double v = vpr(st, N, M);
    double q = v * v;
    if (st.FMACH != 0.0) q = cpcor(st, q);
    return q;
}

}  // namespace

void moment(State& st, const RealArray& X, const RealArray& Y, int NQ, int NALA, int NALE) {
    if (NQ == 0) {
        set_hinge(st, NALA);
        return;
    }
    const double XDS = st._moment_XDS;
    const double YDS = st._moment_YDS;
    const int KS = st._moment_KS;

    if (st.MOMAG == 1) {
        st.write();
        st.write(" AIRFOIL " + pad_right(st.NAMP, 12) +
                 cformat(" MOMENTS, CM REL. X=%5.3f, Y=%5.3f", XDS, YDS) +
                 (KS != 1 ? "  (=SECOND HINGE)" : ""));
        st.write(cformat(" ALPHA      CM         CR    BETA=%6.2f DEG., HINGE AT X=%5.3f Y=%5.3f",
                         st.DEFLG, st.XDA, st.YDA));
    }

    for (int M = NALA; M <= NALE; ++M) {
        double XD = XDS, YD = YDS;
        double CM_loc = 0.0;
        double CX = 0.0, CY = 0.0, CR = 0.0;
        for (int K = 1; K <= 2; ++K) {
            double SWITCH = 1.0;
            double DRQV = -1.0;
            double XV = X(NQ), YV = Y(NQ);
            double RQV = (XV - XD) * (XV - XD) + (YV - YD) * (YV - YD);
            double VQV = squared_speed(st, NQ, M);
            CX = 0.0;
            CY = 0.0;
            CR = 0.0;
            for (int I = 1; I <= NQ; ++I) {
                const double XI = X(I), YI = Y(I);
                const double RQ = (XI - XD) * (XI - XD) + (YI - YD) * (YI - YD);
                const double DRQ = RQ - RQV;
                const double VQ = squared_speed(st, I, M);
                CX = CX + (VQ + VQV) * (YI - YV);
                CY = CY - (VQV + VQ) * (XI - XV);
                if (K != KS && XD != 0.0 && DRQV < 0.0 && DRQ >= 0.0) {
                    CR = CR + SWITCH * RQV * VQV;
                    SWITCH = -SWITCH;
                }
                if (SWITCH > 0.0) CR = (CR + RQ * VQV) - RQV * VQ;
                XV = XI;
                YV = YI;
                RQV = RQ;
                DRQV = DRQ;
                VQV = VQ;
            }
            CR = 0.25 * CR;
            if (K == 1) CM_loc = CR;
            XD = st.XDA;
            YD = st.YDA;
        }
        const double D = st.ALV(M) - fdiv(st.ALN, st.BEMACH);
        const double CL = (CY * cosg(D) - CX * sing(D)) * 0.5;
        st.CRL(M) = CL;
        if (st.IVI != 0) {
            lsqp(st.AVI, st.IVI, st.ALV(M), CM_loc);
            lsqp(st.BVI, st.IVI, CL, st.ALV(M));
        } else {
            st.CML(M) = CM_loc;
        }
        st.CM = CM_loc;
        if (st.MOMAG == 1) st.write(cformat("%6.2f%11.6f%11.6f", st.ALV(M), CM_loc, CR));
    }
}

VelocityDistribution velocity_distribution(State& st, const AngleList& alphas, bool as_cp,
                                           bool relative_to_chord, bool print_table) {
    st.ITIT1 = as_cp ? 2 : 1;
    st.ITIT2 = relative_to_chord ? 2 : 1;
    st.DARF = relative_to_chord ? 1.0 : 0.0;
    if (alphas.size() > 14) throw InvalidValue("迎角は最大 14 個です");
    const int NAL = static_cast<int>(alphas.size());
    st.NAL = NAL;
    for (int i = 1; i <= NAL; ++i) {
        const auto& entry = alphas[static_cast<size_t>(i - 1)];
        st.ALV(i) = entry ? *entry + st.DARF * st.DARG : st.ALFA_STAR(i);
    }
    st.IVI = 0;
    moment(st, st.X, st.Y, st.NQ, 1, NAL);
    const double thickness = 100.0 * dia(st.X, st.Y, st.NQ);

    const int NQ = st.NQ;
    Eigen::MatrixXd values = Eigen::MatrixXd::Zero(NQ, NAL);
    // The surface velocity writes a report line exactly where the Mach
    // correction is impossible and goes on with the uncorrected speed; the
    // angles where that happened are marked.
    std::vector<bool> correction_failed(static_cast<size_t>(NAL), false);
    for (int n = 1; n <= NQ; ++n) {
        for (int l = 1; l <= NAL; ++l) {
            const size_t written = st.results.lines.size();
            values(n - 1, l - 1) =
                st.ITIT1 == 2 ? 1.0 - squared_speed(st, n, l) : std::fabs(vpr(st, n, l));
            if (st.FMACH != 0.0 && st.results.lines.size() != written)
                correction_failed[static_cast<size_t>(l - 1)] = true;
        }
    }
    const std::string reference = st.ITIT2 == 1 ? "ZERO-LIFT LINE" : "CHORD LINE";

    if (print_table) {
        st.write();
        st.write(" AIRFOIL " + pad_right(st.NAMP, 12) +
                 cformat("%6.2f%% THICKNESS,%9.2f%% FLAP,%7.2f DEGREES DEFLECTION / MACH=%5.3f",
                         thickness, st.FLCH, st.DEFLG, st.FMACH));
        std::string angles = "       ";
        for (int l = 1; l <= NAL; ++l) angles += cformat("%7.2f", st.ALV(l) - st.DARF * st.DARG);
        st.write(angles);
        st.write(std::string("   N       X          Y   ") + (st.ITIT1 == 2 ? "  CP" : "   V") +
                 "-DISTRIBUTIONS FOR THE ABOVE");
        st.write("         ANGLES OF ATTACK RELATIVE TO THE " + reference);
        for (int n = 1; n <= NQ; ++n) {
            std::string line = cformat("%4d%11.7f%11.7f", n, st.X(n), st.Y(n));
            for (int l = 1; l <= NAL; ++l) line += cformat("%7.3f", values(n - 1, l - 1));
            st.write(line);
        }
        st.write(
            cformat(" ALPHA0 =%5.2f DEGREES,   CM0 =%7.4f,   ETA =%6.3f", st.DARG, st.CM, st.ETA));
    }

    VelocityDistribution rec;
    rec.name = st.NAMP;
    rec.alphas = (st.ALV.slice(1, NAL).array() - st.DARF * st.DARG).matrix();
    rec.alphas_internal = st.ALV.slice(1, NAL);
    rec.x = st.X.slice(1, NQ);
    rec.y = st.Y.slice(1, NQ);
    rec.values = std::move(values);
    rec.is_cp = st.ITIT1 == 2;
    rec.cl = st.CRL.slice(1, NAL);
    rec.cm = st.CML.slice(1, NAL);
    rec.thickness_percent = thickness;
    rec.alpha0_deg = st.DARG;
    rec.cm0 = st.CM;
    rec.eta = st.ETA;
    rec.reference = reference;
    rec.mach_correction_failed = std::move(correction_failed);
    st.results.velocity.push_back(rec);
    return rec;
}

}  // namespace halvane::eppler
