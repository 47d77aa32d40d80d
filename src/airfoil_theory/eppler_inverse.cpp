// Recovery-function integrals, the records of the inverse design and the
// table of transcendental-equation results. The routine itself is in
// eppler_trapro.cpp.
#include "airfoil_theory/eppler_inverse.h"

#include <cmath>

#include "common/number_text.h"

namespace halvane::eppler {

namespace {

Json vector_json(const Eigen::VectorXd& v) {
    Json a = Json::array();
    for (Eigen::Index i = 0; i < v.size(); ++i) a.push_back(v[i]);
    return a;
}

Json pair_json(const std::array<double, 2>& p) { return Json::array({p[0], p[1]}); }

}  // namespace

Json IterationRecord::to_json() const {
    Json j = Json::object();
    j["iteration"] = iteration;
    j["K_plus_H"] = K_plus_H;
    j["delta"] = delta;
    return j;
}

Json DesignSummary::to_json() const {
    Json j = Json::object();
    j["name"] = name;
    j["number"] = number;
    j["nq"] = nq;
    j["x"] = vector_json(x);
    j["y"] = vector_json(y);
    j["vf"] = vector_json(vf);
    j["arg"] = vector_json(arg);
    j["thickness_percent"] = thickness_percent;
    j["cm0"] = cm0;
    j["alpha0_deg"] = alpha0_deg;
    j["eta"] = eta;
    j["K_plus_H"] = K_plus_H;
    j["HK"] = pair_json(HK);
    j["K"] = pair_json(K);
    j["mu"] = pair_json(mu);
    j["lambda"] = pair_json(lambda);
    j["lambda_star"] = pair_json(lambda_star);
    j["phi_s"] = phi_s;
    j["nu"] = vector_json(nu);
    j["alpha_star"] = vector_json(alpha_star);
    j["jst"] = jst;
    Json its = Json::array();
    for (const IterationRecord& r : iterations) its.push_back(r.to_json());
    j["iterations"] = std::move(its);
    return j;
}

// The recovery function over a region of FL steps of AG degrees, phi its
// angle: WL is the logarithmic term, WC and WS the cosine- and sine-type
// integrals that enter the closure conditions.
RecoveryIntegrals edraw(double DK, double DM, double FL, double AG, int MA) {
    const double COSP = cosg(AG * FL);
    double FK = DK;
    if (MA == 0) FK = DK * (1.0 - COSP) / (1.0 + COSP);
    const double SINP = sing(AG * FL);
    RecoveryIntegrals r;
    r.WL = -DM * alog(1.0 + FK);
    if (FL == 0.0) FK = 1.0;
    if (FK == 0.0) FK = 1.0;
    const double BETA = (COSP - 1.0) / FK + COSP;
    const double BQM1 = BETA * BETA - 1.0;
    const double WUBEQ = std::sqrt(std::fabs(BQM1));
    // A region of half the circle: with K given directly the quotient has no
    // value and the call fails; with K of a surface it is carried on as an
    // infinity, which the closure solution then refuses.
    const double U = MA != 0 ? fdiv((1.0 + BETA) * SINP, 1.0 + COSP)
                             : (1.0 + BETA) * SINP / (1.0 + COSP);
    double WF = 0.0;
    if (BQM1 < 0.0) {
        const double num = WUBEQ + U;
        const double den = WUBEQ - U;
        if (den != 0.0) WF = alog(std::fabs(num / den));
    } else if (BQM1 > 0.0) {
        if (WUBEQ != 0.0) WF = 2.0 * std::atan(U / WUBEQ);
    }
    r.WC = (WUBEQ * WF - SINP - BETA * FL * AG * 0.01745329) * DM;
    r.WS = (COSP - 1.0) * (1.0 - (1.0 / FK + 1.0) * alog(1.0 + FK)) * DM;
    return r;
}

void print_table(State& st, const IterationTable& t) {
    st.write();
    st.write(cformat(" TRANSCENDENTAL EQUATION RESULTS   AIRFOIL %4d   ITERATION%2d   MODE %1d",
                     st.NUPRO, t.MER, t.ITMR));
    st.write("     NU ALPHA*  OMEGA'  OMEGA       K      MU      K H  LAMBDA LAMBDA*");
    int j = 1;
    double previous = 0.0;
    for (int i = 1; i <= t.JAB; ++i) {
        const double nu = (*t.ANI)(i);
        const double alpha = (*t.ALFA)(i);
        if (i == 1 || i == t.JAB) {
            const double K = t.DRAK[j];
            const double mu = t.DRAM[j];
            const double w = 0.5 * (1.0 + cosg(t.FLA[j] * t.ABGR));
            const double omega = std::pow(1.0 + K * (1.0 - w) / w, -mu);
            const double omega_prime = mu * K / w;
            st.write(cformat("%7.3f%7.2f%8.3f%7.3f%8.3f%8.3f%9.6f%7.2f%7.2f", nu, alpha, omega_prime,
                             omega, K, mu, t.HK[j], t.FLA[j], t.FLS[j]));
            j = 2;
        } else {
            st.write(cformat("%7.3f%7.2f", nu, alpha));
        }
        if (nu <= previous) st.write(cformat(" WARNING, NUE(%2d) NOT INCREASING", i));
        previous = nu;
    }
}

}  // namespace halvane::eppler
