#include "airfoil_theory/theodorsen_demo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "airfoil_theory/theodorsen.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::theodorsen {

const std::array<double, 20> NACA_M6_PSI = {0.192, 0.185, 0.192, 0.189, 0.174, 0.146, 0.11,
                                            0.077, 0.052, 0.041, 0.055, 0.049, 0.057, 0.071,
                                            0.077, 0.079, 0.082, 0.09,  0.111, 0.15};
const std::array<double, 20> NACA_M6_DPSI_DTHETA = {
    0.0,    0.027, 0.0,   -0.03, -0.064, -0.095, -0.114, -0.086, -0.066, 0.025,
    0.0,    -0.002, 0.05, 0.03,  0.011,  0.0,    0.016,  0.039,  0.091,  0.154};

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

Samples array20(const std::array<double, 20>& a) {
    return Eigen::Map<const Samples>(a.data(), 20);
}

double max_abs(const Samples& v) {
    double out = 0.0;
    for (Eigen::Index k = 0; k < v.size(); ++k) {
        if (std::isnan(v[k])) return v[k];
        out = std::max(out, std::fabs(v[k]));
    }
    return out;
}

std::string complex_parts(cd z) { return cformat("%+.6f%+.6f", z.real(), z.imag()); }

}  // namespace

void demo(std::ostream& out) {
    auto line = [&](const std::string& s) { out << s << '\n'; };
    auto heading = [&](const std::string& s) {
        line("");
        line(s);
    };
    const std::string rule(70, '=');

    line(rule);
    line("NACA Report No. 452 (Theodorsen & Garrick, 1933) -- 本実装によるデモンストレーション");
    line(rule);

    // [1] Appendix I twenty-point formula.
    heading("[1] 付録I 20点公式 (I) -- 論文 p.286 の N.A.C.A.-M6 の例");
    {
        std::vector<double> report(COEFF_20POINT_REPORT.begin(), COEFF_20POINT_REPORT.end());
        const Samples coeff = Eigen::Map<const Samples>(report.data(), 10);
        const Samples e20 =
            conjugate_20point(array20(NACA_M6_PSI), array20(NACA_M6_DPSI_DTHETA), coeff);
        line("    eps(theta=pi)     = " + cformat("%+.5f", e20[10]) + "   (論文 0.0105)");
        line("    eps(theta=3pi/10) = " + cformat("%+.5f", e20[3]) + "   (論文 0.0347)");
        line("    FFT による共役 (同じ 20 点):");
        const Samples ef = conjugate(array20(NACA_M6_PSI));
        line("      eps(pi) = " + cformat("%+.5f", ef[10]) + ",  eps(3pi/10) = " +
             cformat("%+.5f", ef[3]));
    }

    // [2] Flat plate.
    heading("[2] 平板 (p.277): psi = 0 -> R=a, beta=0, 風圧中心 = 1/4 翼弦");
    {
        PsiBarOptions o;
        o.a = 0.25;
        o.chord = 1.0;
        o.x0 = 0.5;
        o.n = 512;
        const WingSection s = solve_from_psi_bar(circle_grid(512), Samples::Zero(512), o);
        line("    R/a = " + cformat("%.8f", s.R() / s.a) + " (厳密 1)   beta = " +
             cformat("%+.2e", degrees(s.beta)) + " deg");
        line("    dCL/dalpha / 2pi    = " + cformat("%.8f", s.cl_slope() / (2.0 * kPi)) + "  (厳密 1)");
        line("    x_cp/c (alpha=5deg) = " + cformat("%.8f", s.cp_fraction(radians(5.0))) +
             "  (厳密 0.25)");
    }

    // [3] Elliptic cylinder.
    heading("[3] 楕円柱 (p.278) psi=0.2:  R=a e^psi, beta=0, F=a e^-psi");
    {
        const FramedContour c = ellipse(1.0, 0.2, 721);
        SolveOptions o;
        o.n = 512;
        o.a = c.a;
        o.x0 = c.x0;
        const WingSection s = solve_airfoil(c.x, c.y, o);
        line("    R = " + cformat("%.8f", s.R()) + " (厳密 " + cformat("%.8f", std::exp(0.2)) + ")");
        line("    F = " + cformat("%.8f", s.F().real()) + " (厳密 " + cformat("%.8f", std::exp(-0.2)) +
             ")");
        line("    EF/EE' = " +
             cformat("%.6f", std::exp(0.2) / (2.0 * (std::exp(0.2) + std::exp(-0.2)))) +
             "  = (1+tanh psi)/4 = " + cformat("%.6f", 0.25 * (1.0 + std::tanh(0.2))));
    }

    // [4] Circular arc from psi_bar(theta).
    heading("[4] 円弧翼 (p.278) s/a=0.1 -- psi_bar(theta) を直接与える");
    line("    厚みゼロなので輪郭からは逆写像できない (p.281 の二重点).");
    {
        const Samples th = circle_grid(2048);
        const Samples pb = (0.1 * th.sin() / 1.0).asinh();
        PsiBarOptions o;
        o.a = 1.0;
        o.chord = 4.0;
        o.x0 = 2.0;
        o.n = 2048;
        const WingSection s = solve_from_psi_bar(th, pb, o);
        line("    beta = " + cformat("%.8f", degrees(s.beta)) + " deg  (厳密 " +
             cformat("%.8f", degrees(std::atan(0.1))) + ")");
        line("    R    = " + cformat("%.8f", s.R()) + "  (厳密 sqrt(a^2+s^2) = " +
             cformat("%.8f", std::sqrt(1.0 * 1.0 + 0.1 * 0.1)) + ")");
        line("    c1   = " + complex_parts(s.c1) + "j  (厳密 0.1j)");
        line("    a1   = " + complex_parts(s.a1) + "j  (厳密 a^2 = 1)");
    }

    // [5] Joukowski section against eqs. (63) and (64).
    heading("[5] Joukowsky 翼 (a=1, s=0.1, d=0.1) -- 式(63)(64) の厳密解と比較");
    {
        const double a = 1.0, sp = 0.1, d = 0.1;
        const cd mc = joukowsky_center(a, sp, d);
        const Samples th = circle_grid(4096);
        PsiBarOptions o;
        o.a = a;
        o.x0 = 2.0 * a;
        o.n = 4096;
        const WingSection s = solve_from_psi_bar(th, joukowsky_psi_bar(th, a, mc), o);
        const PsiEpsilon ex = joukowsky_exact_psi_epsilon(s.phi, a, mc);
        line("    max|psi(phi) - 式(63)| = " + cformat("%.3e", max_abs(s.psi - ex.psi)));
        line("    max|eps(phi) - 式(64)| = " + cformat("%.3e", max_abs(s.epsilon - ex.epsilon)));
        line("    R    = " + cformat("%.8f", s.R()) + "  (厳密 sqrt(a^2+s^2)+d = " +
             cformat("%.8f", std::sqrt(a * a + sp * sp) + d) + ")");
        line("    beta = " + cformat("%.6f", degrees(s.beta)) + " deg  (厳密 arctan(s/a) = " +
             cformat("%.6f", degrees(std::atan2(sp, a))) + ")");
        line("    c1   = " + complex_parts(s.c1) + "j  (厳密 m = " + complex_parts(mc) + "j)");
        line("    a1   = " + complex_parts(s.a1) + "j  (厳密 a^2 = 1)");
        line("    gamma= " + cformat("%+.2e", degrees(s.gamma())) + " deg  (厳密 0)");
    }

    // [5b] Re-solution of a synthesised section from its coordinates.
    heading("[5b] 往復テスト: 逆問題で作った翼型の「座標だけ」から直接法で解き直す");
    {
        const WingSection src =
            airfoil_from_harmonics({{1, 0.1, radians(40.0)}, {2, 0.02, radians(10.0)}}, 0.12, 1.0, 2048);
        const Contour c = src.surface();
        SolveOptions o;
        o.n = 2048;
        o.a = src.a;
        o.x0 = src.x0;
        o.chord = src.chord;
        const WingSection s = solve_airfoil(c.x, c.y, o);
        line("    max|psi   - 元| = " + cformat("%.3e", max_abs(s.psi - src.psi)));
        line("    max|eps   - 元| = " + cformat("%.3e", max_abs(s.epsilon - src.epsilon)));
        line("    |beta - 元|     = " + cformat("%.3e", std::fabs(s.beta - src.beta)) + " rad");
        line("    |R - 元|        = " + cformat("%.3e", std::fabs(s.R() - src.R())));
        line("    |c1 - 元|       = " + cformat("%.3e", std::abs(s.c1 - src.c1)));
        line("    反復回数 = " + std::to_string(s.iterations));
    }

    // [6] NACA 2412 by the direct process.
    heading("[6] NACA 2412 (直接法)");
    const Contour naca = naca4("2412", 401);
    SolveOptions naca_options;
    naca_options.n = 1024;
    const WingSection naca_section = solve_airfoil(naca.x, naca.y, naca_options);
    for (const std::string& l : split_lines(naca_section.summary()))
        line(strip(l).empty() ? l : "    " + l);
    line("");
    line("    alpha[deg]   CL        Cm_c/4     x_cp/c   v_max/V");
    for (double alpha : {-4.0, 0.0, 4.0, 8.0}) {
        const double ar = radians(alpha);
        line("    " + cformat("%6.1f", alpha) + "    " + cformat("%+8.4f", naca_section.cl(ar)) +
             "  " + cformat("%+8.4f", naca_section.cm(ar)) + "  " +
             cformat("%8.4f", naca_section.cp_fraction(ar)) + "  " +
             cformat("%7.4f", max_abs(naca_section.surface_velocity(ar))));
    }

    // [7] Inverse process, a Clark Y look-alike.
    heading("[7] 逆問題 (p.285): eps = 0.1 sin(phi - 45deg), psi0 = 0.10");
    line("    論文いわく「Clark Y に酷似」");
    const WingSection clark = airfoil_from_harmonics({{1, 0.1, radians(45.0)}}, 0.1, 1.0);
    {
        const Contour c = clark.surface();
        const ShapeTable g = thickness_and_camber(c.x, c.y);
        line("    厚み比 t/c   = " + cformat("%.4f", g.at("t_c")) + " @ x/c = " +
             cformat("%.3f", g.at("x_t_c")) + "     (Clark Y: 0.117 @ 0.30)");
        line("    キャンバ f/c = " + cformat("%.4f", g.at("camber_c")) + " @ x/c = " +
             cformat("%.3f", g.at("x_camber_c")) + "     (Clark Y: 0.035 @ 0.40)");
        line("    beta = " + cformat("%+.4f", degrees(clark.beta)) +
             " deg   (Clark Y の alpha_0L ~ -3.6 deg)");
        line("    CL(0) = " + cformat("%+.4f", clark.cl(0.0)) + ",  Cm0 = " +
             cformat("%+.4f", clark.cm0()));
    }

    // [8] Constant centre of pressure by the second harmonic.
    heading("[8] 逆問題: 第2調和で風圧中心を一定にする (p.285, 脚注29)");
    {
        const WingSection A =
            airfoil_from_harmonics({{1, 0.1, radians(60.0)}, {2, 0.05, radians(-90.0)}}, 0.1, 1.0, 1024);
        line("    論文の式  eps = 0.1 sin(phi-60) + 0.05 cos 2phi :");
        line("      beta = " + cformat("%+.4f", degrees(A.beta)) + ", gamma = " +
             cformat("%+.4f", degrees(A.gamma())) + "  -> beta-gamma = " +
             cformat("%+.4f", degrees(A.beta - A.gamma())) + " deg");
        ConstantCpOptions o;
        o.A1 = 0.1;
        o.delta1 = radians(60.0);
        o.delta2 = radians(90.0);
        o.psi0 = 0.1;
        o.a = 1.0;
        o.n = 1024;
        const auto [A2, B] = tune_constant_cp(o);
        line("    beta=gamma を解くと A2 = " + cformat("%.6f", A2) + ", delta2 = 90 deg");
        line("      すなわち eps = 0.1 sin(phi-60) - " + cformat("%.4f", A2) + " cos 2phi (符号が逆)");
        line("      beta = " + cformat("%+.4f", degrees(B.beta)) + ", gamma = " +
             cformat("%+.4f", degrees(B.gamma())) + ",  h = " + cformat("%+.2e", B.h()));
        line("    x_cp/c の移動 (alpha = 0,4,8,12 deg):");
        const std::pair<const char*, const WingSection*> rows[] = {
            {"第1調和のみ", &clark}, {"論文の式  ", &A}, {"beta=gamma", &B}};
        for (const auto& [name, sec] : rows) {
            std::vector<double> f;
            for (double alpha : {0.0, 4.0, 8.0, 12.0}) f.push_back(sec->cp_fraction(radians(alpha)));
            std::string values;
            for (size_t i = 0; i < f.size(); ++i) {
                if (i > 0) values += ' ';
                values += cformat("%7.4f", f[i]);
            }
            const auto [lo, hi] = std::minmax_element(f.begin(), f.end());
            line("      " + pad_right(name, 11) + " " + values + "   移動幅 " + cformat("%.5f", *hi - *lo));
        }
    }

    // [9] Appendix II limits.
    heading("[9] 付録II 式(II) の限界 (NACA 2412, alpha=5deg)");
    {
        const ClLimits lim = cl_limits(naca_section.R(), naca_section.chord, radians(5.0));
        line("    2pi sin(a+b) = " + cformat("%.4f", lim.lower) + "  <=  CL = " +
             cformat("%.4f", lim.value) + "  <=  4pi sin(a+b) = " + cformat("%.4f", lim.upper));
    }
    line("");
}

}  // namespace halvane::theodorsen
