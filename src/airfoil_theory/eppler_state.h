// The program state of the Eppler airfoil program and its result collector.
//
// One State per engine instance holds everything the routines share: the
// contour and its tangent angles, the basic solutions of the panel method,
// the settings of the input cards, the boundary-layer results, the work
// arrays of the inverse design and the values single routines keep between
// calls. Every routine takes the record first and changes it in place. Field
// names are the program's own; each array is a separate object.
//
// Names. Angles in degrees unless said; arrays one-based (eppler_ftn.h). The
// boundary-layer step's names are listed in eppler_bl.h, those of the inverse
// design's work record in eppler_trapro.h; the values that single routines
// keep between calls are named _<routine>_<name> and are private to those
// routines (tests reach them through tests/support/eppler_state_access.h).
//   contour    X, Y(1..NQ)  points from the trailing edge over the upper surface
//                           and back over the lower one; NQ their count
//              BETA         tangent angles (radians) of the contour spline;
//                           MSPLI = 1 while BETA belongs to X, Y
//              XF, YF, BETAF  second contour: the flapped one, or the input of
//                           the point-editing card
//              DS           panel lengths; NAMP, NUPRO  airfoil name and number
//              PUFF         numbers of the point-editing card, read with FCT5
//              DLT, DLTU    trailing-edge angles of the upper and lower surface
//              XDA, YDA     flap hinge, also the moment reference; FLCH flap
//                           chord (per cent), DEFLG deflection
//   flow       ITP          the flow solution held: 0 none, 1 the inverse
//                           design's, 2 the panel method's
//              GAMMA(K, 1..2)  basic solutions at 0 and 90 degrees (surface
//                           vorticity = speed); CAE(1..2) their lift coefficients
//              VF, ARG      ITP 1: design speed factor and contour angle at each
//                           point; ITP 2: the two basic solutions
//              ALN          zero-lift angle of the flow solution (ALN1: of the
//                           incompressible one of a compressible run, VIK1,
//                           VIK2 its basic solutions)
//              DARG, CM, ETA  zero-lift angle reported as ALPHA0, moment at
//                           zero lift, lift slope over 2 pi
//              FMACH, BEMACH  Mach number and sqrt(1 - M^2), the stretch of the
//                           contour for the compressibility correction
//   angles     ALV(1..NAL)  the angle list, from the zero-lift line; DARF 1
//                           when it was given from the chord line (ALV = given
//                           + DARF*DARG), else 0
//              CRL, CML     lift and moment of each angle; MOMAG 1 writes the
//                           moment table
//              ITIT1, ITIT2  the ALFA card's table: 1 speeds / 2 Cp, angles
//                           from 1 the zero-lift / 2 the chord line
//   layer      RE(1..JR), MUJ(1..JR)  Reynolds numbers and their transition
//                           criteria; ISTIFT, JP  kept from the RE card, unused
//              XTRI(1..4)   forced transition x: upper 1, lower 1, upper 2,
//                           lower 2 (XTRI(4) < 0: trip steps, XSTPI and STHI
//                           their stations and heights)
//              CW, SA, SU(J, surface, angle)  drag share of the surface
//                           (negative: laminar bubble), separated and
//                           turbulent arc length before the trailing edge
//              D1I(K, J)    displacement thickness at point K for RE(J), for
//                           the displacement iteration (DPIT): NAIT its card,
//                           NAI its pass, AVI, BVI its least-squares sums
//                           (lsqp), IVI the row the moments feed
//   design     ANI(1..JAB)  segment ends on the circle, in divisions (nu);
//                           ANI(JST) = 0 separates upper and lower surface and
//                           ANI(JAB) is the division count
//              ALFR, ALFA_STAR  alpha* of each segment as given and as used
//              PURES(1..13) lambda*, lambda, ifr, p3, p4 of the upper (1..5)
//                           and lower (6..10) surface; K+H mode, target and
//                           tolerance (11..13); FCT1 scales p3, p4 and 12, 13
//              P, P1, XP, YP  velocity exponent, its smooth part and the
//                           contour slopes on the circle points
//              IB, MQ, NKR  a quarter, half and all of the circle's divisions;
//                           ABSZ = NKR, ABGR = 360/ABSZ, HABGR = ABGR/2;
//                           FKERN the kernel of the conjugate function
//              IZZ          fourth-order correction of the contour integration
//              ABFA         factor on nu, lambda* and lambda; AGAM(2..5) report
//                           switches (Eppler::Options)
//   constants  PI, BOGEN    the program's pi and degree-to-radian factor
//              CDK, TFAC    turbulent dissipation constant; shift of the
//                           transition criterion per step of MU above 3
//              AA, BB, SON  kept from the program's declarations, unused
#pragma once

#include <Eigen/Core>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "airfoil_theory/eppler_ftn.h"
#include "airfoil_theory/eppler_records.h"
#include "common/json_text.h"

namespace halvane::eppler {

namespace trapro_stages {
struct Work;
void divide_circle(Work& w);
}  // namespace trapro_stages

// Size of the contour arrays: elements 1..NMAX (DS: 1..NMAX+2). A stored
// contour has at most NMAX - 4 points.
inline constexpr int NMAX = 260;

// What one call of the panel method returns and appends to Results::panel.
struct PanelResult {
    double cae[2] = {0.0, 0.0};  // lift coefficients of the 0 and 90 degree solutions
    double alpha0_deg = 0.0;     // zero-lift angle of the last pass
    double eta = 0.0;            // State::ETA
    Eigen::MatrixXd gamma;       // NK x 2 basic solutions, zero-based
    Eigen::VectorXd ds;          // NK panel lengths DSP(2..NQ), zero-based
};

// Structured results for the plots and reports, and the report lines.
struct Results {
    std::optional<Json> inverse;          // inverse-design summary
    std::vector<VelocityDistribution> velocity;      // one per velocity distribution
    std::vector<BoundaryLayerRecord> boundary_layer;  // one per angle of every run
    std::vector<HRCurve> hr_curves;                   // H-R diagram curves
    std::vector<TemplateRecord> templates;            // template requests
    std::vector<PanelResult> panel;       // one entry per panel solution
    std::vector<std::string> lines;       // report lines in call order

    // Empties everything in place (the lists stay the same objects).
    void clear();
};

struct State {
    explicit State(bool echo = false);

    // --- contour, inverse-design input, main results
    RealArray P1 = z(NMAX), P = z(NMAX);
    RealArray XP = z(NMAX), YP = z(NMAX);
    RealArray PUFF = z(22);
    RealArray AGAM = z(6);
    RealArray X = z(NMAX), Y = z(NMAX);
    RealArray DS = z(NMAX + 2);
    RealArray VF = z(NMAX), ARG = z(NMAX);
    RealArray ANI = z(28);
    RealArray ALFR = z(29);
    RealArray ALFA_STAR = z(29);
    int IZZ = 0;
    int NQ = 0;
    int NUPRO = 0;
    int JAB = 0;
    int JST = 0;
    double CM = 0.0;
    double ETA = 0.0;
    double ABFA = 1.0;
    double PI = eppler::PI;
    double BOGEN = eppler::BOGEN;
    double DARG = 0.0;
    RealArray PURES = z(13);
    std::string NAMP;

    // --- contour derivatives and panel solution
    RealArray BETA = z(NMAX);
    RealArray XF = z(NMAX), YF = z(NMAX), BETAF = z(NMAX);
    RealArray2 GAMMA = z2(NMAX, 2);
    RealArray CAE = z(2);

    // --- PRAL: analysis settings and results
    double DLT = 0.0, DLTU = 0.0;
    double ALN = 0.0;
    RealArray ALV = z(14);
    int NAL = 0;
    int ITP = 0;
    RealArray CML = z(14), CRL = z(14);
    double DARF = 0.0;
    int ITIT1 = 1;
    int ITIT2 = 1;
    RealArray2 D1I = z2(NMAX, 5);
    RealArray2 AVI = z2(5, 5), BVI = z2(5, 5);
    double FMACH = 0.0;
    double BEMACH = 1.0;
    int IVI = 0;
    IntArray NAIT = zi(5);
    double XDA = 0.0, YDA = 0.0;
    double DEFLG = 0.0;
    int MOMAG = 0;
    int NAI = 0;

    // --- EA
    double FCT1 = 0.1;
    double FCT5 = 100.0;

    // --- PLTM
    int MSPLI = 0;

    // --- TRIT: transition
    double DLV = 0.0, SUMP = 0.0;
    RealArray XTRI = z(4);
    int NU = 0, ND = 0;
    RealArray XSTPI = z(4), STHI = z(4);

    // --- BL: one boundary-layer step
    double HVGL = 0.0, D2 = 0.0, UK = 0.0, UK1 = 0.0, DL = 0.0, WRE = 0.0;
    double HR = 0.0, D2R = 0.0;
    int MU = 0;
    int MA = 0;
    double V = 0.0, V1 = 0.0, XA = 0.0, XU = 0.0, DCQ = 0.0, USTR = 0.0, VSTR = 0.0,
           UTR = 0.0, HTR = 0.0, D2TR = 0.0;

    // --- GRZK/CDK, VIK, SONIC, JGR, SF
    double CDK = 0.01;
    RealArray AA = z(7), BB = z(7);
    RealArray VIK1 = z(NMAX), VIK2 = z(NMAX);
    double ALN1 = 0.0;
    RealArray SON = z(2);
    double TFAC = 0.36;
    double ALOS = 0.0;

    // --- per Reynolds number, surface and angle of attack
    RealArray3 CW = z3(5, 2, 14);
    RealArray3 SA = z3(5, 2, 14);
    RealArray3 SU = z3(5, 2, 14);

    // --- Reynolds-number card
    RealArray RE = z(5);
    IntArray MUJ = zi(5);
    int JR = 1;
    int JP = 1;
    int ISTIFT = 1;
    double FLCH = 0.0;

    // --- inverse-design work values
    double ABSZ = 0.0;
    double ABGR = 0.0, HABGR = 0.0;
    int IB = 0, MQ = 0, NKR = 0;
    RealArray FKERN = z(30);

    // --- control
    bool echo = false;
    Results results;

    // Appends a report line; with echo also logs it (common/log.h, source "eppler").
    void write(const std::string& line = std::string());
    // All report lines joined by line feeds (no final line feed).
    std::string report() const;
    // Copies of X(1..NQ), Y(1..NQ), zero-based.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> coords() const;
    // Stores a contour in contour order (trailing edge, upper surface,
    // leading edge, lower surface, trailing edge). Fails with InvalidValue for
    // unequal lengths or more than NMAX - 4 points, before anything changes.
    void set_coords(std::span<const double> x, std::span<const double> y);

private:
    // Values single routines keep from one call to the next, reached by
    // those routines alone: the panel step's last inputs and results, the
    // moment reference, the rotation cached by vpr and macor, and the
    // division of the inverse design's circle.
    double _grs_HE = -1.0, _grs_D2E = 0.0;
    double _grs_UKV = 0.0, _grs_UK1V = 0.0, _grs_HV = 0.0, _grs_D2V = 0.0, _grs_WREV = 0.0;
    double _moment_XDS = 0.25, _moment_YDS = 0.0;
    int _moment_KS = 1;
    double _vpr_DALR = 99.0;
    double _vpr_CDAL;
    double _vpr_SDAL;
    double _macor_DAR = 99.0;
    double _macor_CDA;
    double _macor_SDA;
    double _trapro_ABSZ = 0.0;

    friend class GrsPanelStep;
    friend void set_hinge(State& st, int nala);
    friend void set_moment_reference(State& st, double x, double y);
    friend void moment(State& st, const RealArray& X, const RealArray& Y, int NQ, int NALA, int NALE);
    friend PanelResult panel(State& st, const RealArray& X, RealArray& Y, RealArray& BETA, int ITIC, int NK);
    friend double vpr(State& st, int N, int I);
    friend double macor(State& st, double VA, int N, int I);
    friend void trapro_stages::divide_circle(trapro_stages::Work& w);
    friend struct EpplerStateAccess;
};

}  // namespace halvane::eppler
