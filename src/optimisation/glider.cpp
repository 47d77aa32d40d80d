#include "optimisation/glider.h"

#include <cmath>
#include <tuple>
#include <vector>
#include <numbers>

#include "common/number_text.h"
#include "optimisation/field_checks.h"
#include "optimisation/ode_events.h"

namespace halvane::scgra {

namespace {

// Sizes of the problem, after the terminal mode and the airframe data have been checked.
Sizes glider_sizes(const GliderSpec& s) {
    int q = 0;
    if (s.terminal == "h")
        q = 1;
    else if (s.terminal == "h_gamma")
        q = 2;
    else if (s.terminal == "h_V_gamma")
        q = 3;
    else
        throw InvalidValue("terminal は ('h_V_gamma', 'h_gamma', 'h') のいずれか");
    const auto positive = optimisation::require_positive;
    positive("m_pilot", s.m_pilot);
    positive("m_airframe", s.m_airframe);
    positive("span", s.span);
    positive("chord", s.chord);
    positive("rho", s.rho);
    positive("g", s.g);
    positive("h0", s.h0);
    positive("CLmax", s.CLmax);
    positive("CD0", s.CD0);
    positive("oswald", s.oswald);
    if (s.CL_trim) positive("CL_trim", *s.CL_trim);
    return {4, 2, 1, 1, q, s.N};
}

Settings solver_settings(const GliderSettings& g) {
    return {g.e1, g.e2, g.Past, g.e1_rest, g.max_iter, g.eps_gs, g.conjugate, g.verbose, g.save_enable};
}

}  // namespace

Glider::Glider(const GliderSpec& s, const GliderSettings& settings)
    : Scgra(glider_sizes(s), solver_settings(settings),
            {"Glider",
             {"terminal", "mass", "span", "chord", "Sw", "AR", "CD0", "oswald", "k_ind", "CLmax", "rho_air", "g_acc",
              "h0", "CL_star", "CD_star", "LD_star", "V_star", "l_ref", "x_ref", "V_ref", "t_ref", "mu_a", "Ghat",
              "h_over_x", "CL_trim", "CD_trim", "LD_trim", "gam0", "U0"}}),
      terminal(s.terminal) {
    mass = s.m_pilot + s.m_airframe;
    span = s.span;
    chord = s.chord;
    Sw = span * chord;
    AR = span * span / Sw;
    CD0 = s.CD0;
    oswald = s.oswald;
    k_ind = 1.0 / (std::numbers::pi * AR * oswald);
    CLmax = s.CLmax;
    rho_air = s.rho;
    g_acc = s.g;
    h0 = s.h0;
    CL_star = std::sqrt(CD0 / k_ind);
    CD_star = 2.0 * CD0;
    LD_star = CL_star / CD_star;
    V_star = std::sqrt(2.0 * mass * g_acc / (rho_air * Sw * CL_star));
    l_ref = h0;
    x_ref = LD_star * h0;
    V_ref = V_star;
    t_ref = l_ref / V_ref;
    mu_a = rho_air * Sw * l_ref / (2.0 * mass);
    Ghat = g_acc * l_ref / (V_ref * V_ref);
    h_over_x = l_ref / x_ref;
    CL_trim = s.CL_trim ? *s.CL_trim : CL_star;
    CD_trim = drag_coefficient(CL_trim);
    LD_trim = CL_trim / CD_trim;
    gam0 = -std::atan(1.0 / LD_trim);
    U0 = std::sqrt(Ghat * std::cos(gam0) / (mu_a * CL_trim));
}

bool Glider::is_admissible(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    if (!Scgra::is_admissible(x_, u_, pi_)) return false;
    return (x_.row(2).array() > 0.15).all() && (pi_.array() > 0.0).all() && (x_.row(3).array().abs() < 1.5).all();
}

double Glider::f(double, VecIn x_, VecIn, VecIn pi_) const {
    return -pi_[0] * x_[2] * std::cos(x_[3]) * h_over_x;
}

void Glider::fx(double, VecIn x_, VecIn, VecIn pi_, VecOut o) const {
    o << 0.0, 0.0, -std::cos(x_[3]), x_[2] * std::sin(x_[3]);
    o *= pi_[0] * h_over_x;
}

void Glider::fu(double, VecIn, VecIn, VecIn, VecOut o) const { o.setZero(); }

void Glider::fpi(double, VecIn x_, VecIn, VecIn, VecOut o) const { o << -x_[2] * std::cos(x_[3]) * h_over_x; }

double Glider::g(VecIn, VecIn) const { return 0.0; }
void Glider::gx(VecIn, VecIn, VecOut o) const { o.setZero(); }
void Glider::gpi(VecIn, VecIn, VecOut o) const { o.setZero(); }

void Glider::Phi(double, VecIn x_, VecIn u_, VecIn pi_, VecOut o) const {
    const double U = x_[2], c = std::cos(x_[3]), s = std::sin(x_[3]), CL = u_[0];
    o << U * c * h_over_x, U * s, -mu_a * drag_coefficient(CL) * U * U - Ghat * s, mu_a * CL * U - Ghat * c / U;
    o *= pi_[0];
}

void Glider::Phix(double, VecIn x_, VecIn u_, VecIn pi_, MatOut o) const {
    const double U = x_[2], c = std::cos(x_[3]), s = std::sin(x_[3]), CL = u_[0];
    o.setZero();
    o.col(2) << c * h_over_x, s, -2.0 * mu_a * drag_coefficient(CL) * U, mu_a * CL + Ghat * c / (U * U);
    o.col(3) << -U * s * h_over_x, U * c, -Ghat * c, Ghat * s / U;
    o *= pi_[0];
}

void Glider::Phiu(double, VecIn x_, VecIn u_, VecIn pi_, MatOut o) const {
    const double U = x_[2];
    o.setZero();
    o(2, 0) = -2.0 * mu_a * k_ind * u_[0] * U * U;
    o(3, 0) = mu_a * U;
    o *= pi_[0];
}

void Glider::Phipi(double t, VecIn x_, VecIn u_, VecIn, MatOut o) const {
    Vec one = Vec::Ones(1), col(4);
    Phi(t, x_, u_, one, col);
    o.col(0) = col;
}

void Glider::S(double, VecIn, VecIn u_, VecIn, VecOut o) const { o << u_[0] - CLmax * std::sin(u_[1]); }
void Glider::Sx(double, VecIn, VecIn, VecIn, MatOut o) const { o.setZero(); }
void Glider::Su(double, VecIn, VecIn u_, VecIn, MatOut o) const { o << 1.0, -CLmax * std::cos(u_[1]); }
void Glider::Spi(double, VecIn, VecIn, VecIn, MatOut o) const { o.setZero(); }

void Glider::Psi(VecIn x_, VecIn, VecOut o) const {
    if (q == 1)
        o << x_[1];
    else if (q == 2)
        o << x_[1], x_[3] - gam0;
    else
        o << x_[1], x_[2] - U0, x_[3] - gam0;
}

void Glider::Psix(VecIn, VecIn, MatOut o) const {
    o.setZero();
    o(0, 1) = 1.0;
    if (q == 2) o(1, 3) = 1.0;
    if (q == 3) {
        o(1, 2) = 1.0;
        o(2, 3) = 1.0;
    }
}

void Glider::Psipi(VecIn, VecIn, MatOut o) const { o.setZero(); }

std::string Glider::finer_grid_advice(int needed_N) const {
    if (needed_N <= MAX_INTERVALS) return Scgra::finer_grid_advice(needed_N);
    return "必要な分割数 " + std::to_string(needed_N) + " は上限 " + std::to_string(MAX_INTERVALS) +
           " を超えます。機体を重くするか翼面積を小さくして滑空速度を上げるか、初期 C_L を変えてください";
}

std::string Glider::unsolvable_grid_advice() const {
    if (N < MAX_INTERVALS) return Scgra::unsolvable_grid_advice();
    return "分割数はこれ以上増やせません (上限 " + std::to_string(MAX_INTERVALS) +
           ")。初期推定か機体の諸元を変えてください";
}

// ---- Initial guess and results ------------------------------------------------------------------

std::pair<Mat, double> Glider::_integrate_const_CL(double CL) const {
    using State = std::array<double, 4>;
    const Vec u_c = (Vec(2) << CL, std::asin(CL / CLmax)).finished();
    const Vec one = Vec::Ones(1);
    // With T_f = 1 the state equations are rates in the nondimensional time t / t_ref.
    const auto rhs = [&](const State& y, State& dydt, double) {
        Vec d(4);
        Phi(0.0, Eigen::Map<const Vec>(y.data(), 4), u_c, one, d);
        for (int i = 0; i < 4; ++i) dydt[static_cast<size_t>(i)] = d[i];
    };
    const State y0{0.0, 1.0, U0, gam0};
    const auto end = ode::integrate_to_event(rhs, y0, 0.0, 500.0, [](double, const State& y) { return y[1]; });
    // The C_L may be a computed one (the trim's, say): four figures, as the other glide messages show it.
    if (!end.hit) throw Error("C_L = " + format_g(CL, 4) + " では地面に到達しませんでした");
    const double Tf = end.t;
    std::vector<double> times(static_cast<size_t>(N) + 1);
    for (int j = 0; j <= N; ++j) times[static_cast<size_t>(j)] = Tf * j / N;
    times.back() = Tf;
    const std::vector<State> samples = ode::sample_dense(rhs, y0, times);
    Mat x_(4, N + 1);
    for (int j = 0; j <= N; ++j)
        x_.col(j) = Eigen::Map<const Vec>(samples[static_cast<size_t>(j)].data(), 4);
    return {x_, Tf};
}

GliderGuess Glider::initial_guess(std::optional<double> CL) const {
    GliderGuess g;
    double cl = CL ? *CL : CL_trim, Tf = 0.0;
    // Beyond the bound the slack angle has no real value and the guess would run as NaN.
    if (CL && !(std::abs(cl) <= CLmax))
        throw InvalidValue("初期 C_L = " + format_repr(cl) + " は CLmax = " + format_repr(CLmax) + " の範囲外です");
    // Every start, steady or not, leaves from the equilibrium glide at CL_trim, which the solver
    // holds fixed and the default terminal condition returns to. A trim past CLmax (a slender
    // wing's best glide C_L* can lie there) is a glide slower than the stall speed: no path of
    // this problem starts from it, whatever C_L the path is given. The refusal names the wing's
    // figures, and the longest glide the bound leaves, the steady one at CLmax.
    if (!(CL_trim <= CLmax)) {
        const double V_stall = std::sqrt(2.0 * mass * g_acc / (rho_air * Sw * CLmax));
        const double bounded_range = h0 * CLmax / drag_coefficient(CLmax);
        throw InvalidValue((CL_trim == CL_star ? "最良滑空の C_L* = " : "釣り合いの C_L (trim) = ") +
                           format_fixed(CL_trim, 3) + " が CLmax = " + format_repr(CLmax) +
                           " を超えるため、初期状態の釣り合い滑空 (V0 = " + format_fixed(U0 * V_ref, 2) +
                           " m/s) は失速速度 " + format_fixed(V_stall, 2) +
                           " m/s より遅く、飛べません。CLmax での定常滑空が最長です (" +
                           format_fixed(bounded_range, 1) + " m、高度 " + format_g(h0) + " m から)");
    }
    if (!CL) {
        Tf = 1.0 / (U0 * std::abs(std::sin(gam0)));
        g.x.resize(4, N + 1);
        g.x.row(0) = (U0 * std::cos(gam0) * h_over_x * Tf) * tau.transpose();
        g.x.row(1) = (1.0 + (U0 * std::sin(gam0) * Tf) * tau.array()).transpose();
        g.x.row(2).setConstant(U0);
        g.x.row(3).setConstant(gam0);
    } else {
        std::tie(g.x, Tf) = _integrate_const_CL(cl);
    }
    g.u.resize(2, N + 1);
    g.u.row(0).setConstant(cl);
    g.u.row(1).setConstant(std::asin(cl / CLmax));
    g.pi = Vec::Constant(1, Tf);
    return g;
}

PhysicalPath Glider::physical() const { return physical(x, u, pi); }

PhysicalPath Glider::physical(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    if (x_.rows() != n || x_.cols() != N + 1 || u_.rows() != m || u_.cols() != N + 1 || pi_.size() != p)
        throw InvalidValue("physical: 解の形状が格子と一致しません");
    PhysicalPath r;
    r.tf = pi_[0] * t_ref;
    r.t = tau * r.tf;
    r.x = x_.row(0).transpose() * x_ref;
    r.h = x_.row(1).transpose() * l_ref;
    r.V = x_.row(2).transpose() * V_ref;
    r.gamma = x_.row(3).transpose();
    r.CL = u_.row(0).transpose();
    r.CD = r.CL.unaryExpr([this](double c) { return drag_coefficient(c); });
    r.LD = r.CL.cwiseQuotient(r.CD);
    r.range = x_(0, N) * x_ref;
    return r;
}

std::string Glider::summary() const {
    const double deg = 180.0 / std::numbers::pi;
    const std::string lines[] = {
        "--- 機体諸元 ---------------------------------------------",
        "  全備質量           m      = " + cformat("%8.2f", mass) + " kg (パイロット + 機体)",
        "  スパン / コード    b, c   = " + cformat("%8.2f", span) + " m, " + cformat("%.2f", chord) + " m",
        "  翼面積 / アス比    S, AR  = " + cformat("%8.2f", Sw) + " m², " + cformat("%.2f", AR),
        "  翼面荷重           W/S    = " + cformat("%8.2f", mass * g_acc / Sw) + " N/m²",
        "  抗力極曲線         C_D    = " + cformat("%.4f", CD0) + " + " + cformat("%.6f", k_ind) +
            "·C_L²   (楕円翼 e = " + cformat("%.2f", oswald) + ")",
        "--- 最良滑空比 -------------------------------------------",
        "  C_L*                      = " + cformat("%8.4f", CL_star),
        "  (L/D)max                  = " + cformat("%8.3f", LD_star),
        "  対気速度 V*               = " + cformat("%8.3f", V_star) + " m/s",
        "  沈下率                    = " + cformat("%8.4f", V_star / LD_star) + " m/s",
        "  定常滑空の飛距離          = " + cformat("%8.2f", LD_star * h0) + " m (= (L/D)max × h0)",
        "--- 初期条件（C_L = CL_trim での釣り合い、SCGRA では固定）----",
        "  C_L (trim)                = " + cformat("%8.4f", CL_trim),
        "  L/D                       = " + cformat("%8.3f", LD_trim),
        "  対気速度 V0               = " + cformat("%8.3f", U0 * V_ref) + " m/s",
        "  経路角 γ0                 = " + cformat("%8.3f", gam0 * deg) + " deg",
        "  この定常滑空の飛距離      = " + cformat("%8.2f", LD_trim * h0) + " m"};
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace halvane::scgra
