#include "optimisation/scgra.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Eigenvalues>

#include "common/dense_solver.h"
#include "common/log.h"
#include "common/number_text.h"
#include "optimisation/npz_writer.h"

namespace halvane::scgra {

const std::array<const char*, 52> Scgra::RESERVED = {
    "x",       "u",        "pi",      "lam",     "mu",          "rho",   "tau",       "dt",     "history", "n",
    "m",       "p",        "k",       "q",       "N",           "e1",    "e2",        "e1_rest", "Past",   "max_iter",
    "eps_gs",  "conjugate", "verbose", "save_enable", "iter_cnt", "A_hat", "B_hat",     "C_hat",  "restore_stalled",
    "f",       "fx",       "fu",      "fpi",     "g",           "gx",    "gpi",       "Phi",    "Phix",    "Phiu",
    "Phipi",   "S",        "Sx",      "Su",      "Spi",         "Psi",   "Psix",      "Psipi",  "H",       "Hx",
    "Hu",      "Hpi",      "Brho"};

namespace {

// Runs before the base stores anything: sizes, grid, then the problem's own names.
int checked(const Sizes& s, const ProblemData& own) {
    if (std::min({s.n, s.m, s.k, s.q}) <= 0 || s.p < 0)
        throw InvalidValue("n, m, k, q は 1 以上、p は 0 以上である必要があります");
    if (s.N < 2) throw InvalidValue("分割数 N は 2 以上である必要があります");
    std::string clash;
    for (const char* name : Scgra::RESERVED) {
        if (std::find(own.names.begin(), own.names.end(), name) == own.names.end()) continue;
        if (!clash.empty()) clash += ", ";
        clash += name;
    }
    if (!clash.empty())
        throw NameClash(own.class_name + " が SCGRA の予約名をインスタンス属性で上書きしています: " + clash +
                        "。別名に変更してください。");
    return s.n;
}

std::string shape_text(std::initializer_list<Eigen::Index> dims) {
    std::string s = "(";
    for (const Eigen::Index d : dims) s += (s.size() > 1 ? ", " : "") + std::to_string(d);
    return s + (dims.size() == 1 ? ",)" : ")");
}

}  // namespace

Scgra::Scgra(const Sizes& s, const Settings& st, const ProblemData& own)
    : n(checked(s, own)), m(s.m), p(s.p), k(s.k), q(s.q), N(s.N), e1(st.e1), e2(st.e2),
      e1_rest(st.e1_rest ? *st.e1_rest : st.e1 * 0.01), Past(st.Past), max_iter(st.max_iter), eps_gs(st.eps_gs),
      conjugate(st.conjugate), verbose(st.verbose), save_enable(st.save_enable), tau(N + 1), dt(1.0 / N) {
    for (int j = 0; j < N; ++j) tau[j] = j * dt;
    tau[N] = 1.0;
    init();
}

bool Scgra::is_admissible(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    return x_.allFinite() && u_.allFinite() && pi_.allFinite();
}

double Scgra::H(double t, VecIn x_, VecIn u_, VecIn pi_, VecIn lam_, VecIn rho_) const {
    Vec phi(n), s(k);
    Phi(t, x_, u_, pi_, phi);
    S(t, x_, u_, pi_, s);
    return f(t, x_, u_, pi_) - lam_.dot(phi) + rho_.dot(s);
}

Vec Scgra::Hx(double t, VecIn x_, VecIn u_, VecIn pi_, VecIn lam_, VecIn rho_) const {
    Vec a(n);
    Mat phix(n, n), sx(k, n);
    fx(t, x_, u_, pi_, a);
    Phix(t, x_, u_, pi_, phix);
    Sx(t, x_, u_, pi_, sx);
    return a - phix.transpose() * lam_ + sx.transpose() * rho_;
}

Vec Scgra::Hu(double t, VecIn x_, VecIn u_, VecIn pi_, VecIn lam_, VecIn rho_) const {
    Vec a(m);
    Mat phiu(n, m), su(k, m);
    fu(t, x_, u_, pi_, a);
    Phiu(t, x_, u_, pi_, phiu);
    Su(t, x_, u_, pi_, su);
    return a - phiu.transpose() * lam_ + su.transpose() * rho_;
}

Vec Scgra::Hpi(double t, VecIn x_, VecIn u_, VecIn pi_, VecIn lam_, VecIn rho_) const {
    Vec a(p);
    Mat phipi(n, p), spi(k, p);
    fpi(t, x_, u_, pi_, a);
    Phipi(t, x_, u_, pi_, phipi);
    Spi(t, x_, u_, pi_, spi);
    return a - phipi.transpose() * lam_ + spi.transpose() * rho_;
}

void Scgra::init() {
    _first_run = true;
    iter_cnt = 0;
    A_hat = Mat::Zero(n, N + 1);
    B_hat = Mat::Zero(m, N + 1);
    C_hat = Vec::Zero(p);
    _x_old.resize(0, 0);
    _u_old.resize(0, 0);
    _pi_old.resize(0);
    _e_nodes.resize(0, 0);
    lam_g.resize(0, 0);
    mu_g.resize(0);
    rho_g.resize(0, 0);
    Q_terms.reset();
    restore_stalled = false;
    history.clear();
    convergence = ConvergenceRecord();
}

void Scgra::set_initial_guess(const Mat& x_est, const Mat& u_est, const Vec& pi_est) {
    const auto check = [&](const char* what, Eigen::Index rows, Eigen::Index cols, const Mat& given) {
        if (given.rows() != rows || given.cols() != cols)
            throw InvalidValue(std::string(what) + " の形状は " + shape_text({rows, cols}) + " である必要があります: " +
                               shape_text({given.rows(), given.cols()}));
    };
    check("x_est", n, N + 1, x_est);
    check("u_est", m, N + 1, u_est);
    if (pi_est.size() != p)
        throw InvalidValue("pi_est の形状は " + shape_text({p}) + " である必要があります: " +
                           shape_text({pi_est.size()}));
    x = x_est;
    u = u_est;
    pi = pi_est;
}

void Scgra::save(std::filesystem::path filename) const {
    if (filename.extension() != ".npz") filename += ".npz";
    if (!has_point() || lam.size() == 0) throw InvalidValue("保存する反復解がありません");
    npz::save_npz(filename, {npz::float_array("x", x), npz::float_array("u", u), npz::float_vector("pi", pi),
                             npz::float_array("lam", lam), npz::float_vector("mu", mu), npz::float_array("rho", rho),
                             npz::int_scalar("iter", iter_cnt)});
}

std::string Scgra::gen_file_name() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "iter_%03d.npz", iter_cnt);
    return buf;
}

// ---- Grid numerics ------------------------------------------------------------------------------

Mat Scgra::finite_diff(const Mat& f, double h) {
    const Eigen::Index M = f.cols() - 1;
    Mat d(f.rows(), f.cols());
    d.col(0) = (-3.0 * f.col(0) + 4.0 * f.col(1) - f.col(2)) / (2.0 * h);
    d.col(M) = (3.0 * f.col(M) - 4.0 * f.col(M - 1) + f.col(M - 2)) / (2.0 * h);
    d.middleCols(1, M - 1) = (f.rightCols(M - 1) - f.leftCols(M - 1)) / (2.0 * h);
    return d;
}

Mat Scgra::cumint(const Mat& F) const {
    Mat I = Mat::Zero(F.rows(), F.cols());
    const double h = dt;
    for (int j = 0; j <= N - 2; ++j)
        I.col(j + 1) = I.col(j) + (h / 12.0) * ((5.0 * F.col(j) + 8.0 * F.col(j + 1)) - F.col(j + 2));
    I.col(N) = I.col(N - 1) + (h / 12.0) * ((-F.col(N - 2) + 8.0 * F.col(N - 1)) + 5.0 * F.col(N));
    return I;
}

Vec Scgra::quad(const Mat& F) const { return cumint(F).col(N); }

double Scgra::quad(const Vec& F) const { return quad(Mat(F.transpose()))[0]; }

Vec Scgra::interp(double t, const Mat& f) const {
    const double s = std::min(std::max(t * N, 0.0), static_cast<double>(N));
    int i = static_cast<int>(s);
    if (i >= N) i = N - 1;
    const double w = s - i;
    return (1.0 - w) * f.col(i) + w * f.col(i + 1);
}

// ---- Error measures and objectives ------------------------------------------------------------

Mat Scgra::_phi_nodes(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    Mat out(n, N + 1);
    for (int j = 0; j <= N; ++j) Phi(tau[j], x_.col(j), u_.col(j), pi_, out.col(j));
    return out;
}

Mat Scgra::_s_nodes(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    Mat out(k, N + 1);
    for (int j = 0; j <= N; ++j) S(tau[j], x_.col(j), u_.col(j), pi_, out.col(j));
    return out;
}

Mat Scgra::state_defect(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    const Mat C = cumint(_phi_nodes(x_, u_, pi_));
    return x_ - (C.colwise() + x_.col(0));
}

double Scgra::con_err() const { return con_err(x, u, pi); }

double Scgra::con_err(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    if (!is_admissible(x_, u_, pi_)) return BIG;
    double P;
    try {
        const Mat e = state_defect(x_, u_, pi_);
        const Mat s = _s_nodes(x_, u_, pi_);
        Vec psi(q);
        Psi(x_.col(N), pi_, psi);
        P = quad(Vec(e.colwise().squaredNorm().transpose())) + quad(Vec(s.colwise().squaredNorm().transpose())) +
            psi.dot(psi);
    } catch (const InvalidValue&) {
        return BIG;
    }
    if (!std::isfinite(P)) return BIG;
    return std::max(P, 0.0);
}

std::array<double, 4> Scgra::opt_err_terms(const Mat& x_, const Mat& u_, const Vec& pi_, const Mat& lam_,
                                           const Vec& mu_, const Mat& rho_) const {
    Mat hx(n, N + 1), hu(m, N + 1), hpi(p, N + 1);
    for (int j = 0; j <= N; ++j) {
        hx.col(j) = Hx(tau[j], x_.col(j), u_.col(j), pi_, lam_.col(j), rho_.col(j));
        hu.col(j) = Hu(tau[j], x_.col(j), u_.col(j), pi_, lam_.col(j), rho_.col(j));
        if (p > 0) hpi.col(j) = Hpi(tau[j], x_.col(j), u_.col(j), pi_, lam_.col(j), rho_.col(j));
    }
    const Mat e_lam = lam_ - (cumint(hx).colwise() + lam_.col(0));
    std::array<double, 4> t{};
    t[0] = quad(Vec(e_lam.colwise().squaredNorm().transpose()));
    t[1] = quad(Vec(hu.colwise().squaredNorm().transpose()));
    const Vec xf = x_.col(N);
    if (p > 0) {
        Mat psipi(q, p);
        Vec gp(p);
        Psipi(xf, pi_, psipi);
        gpi(xf, pi_, gp);
        const Vec r_pi = quad(hpi) + psipi.transpose() * mu_ + gp;
        t[2] = r_pi.dot(r_pi);
    }
    Mat psix(q, n);
    Vec gxv(n);
    Psix(xf, pi_, psix);
    gx(xf, pi_, gxv);
    const Vec r_lam = lam_.col(N) + psix.transpose() * mu_ + gxv;
    t[3] = r_lam.dot(r_lam);
    for (const double v : t)
        if (!std::isfinite(v)) return {BIG, 0.0, 0.0, 0.0};
    for (double& v : t) v = std::max(v, 0.0);
    return t;
}

double Scgra::opt_err(const Mat& x_, const Mat& u_, const Vec& pi_, const Mat& lam_, const Vec& mu_,
                      const Mat& rho_) const {
    const auto t = opt_err_terms(x_, u_, pi_, lam_, mu_, rho_);
    return ((t[0] + t[1]) + t[2]) + t[3];
}

double Scgra::eval_func() const { return eval_func(x, u, pi); }

double Scgra::eval_func(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    Vec fv(N + 1);
    for (int j = 0; j <= N; ++j) fv[j] = f(tau[j], x_.col(j), u_.col(j), pi_);
    return quad(fv) + g(x_.col(N), pi_);
}

double Scgra::aug_eval_func(const Mat& x_, const Mat& u_, const Vec& pi_, const Mat& lam_, const Vec& mu_,
                            const Mat& rho_) const {
    if (!is_admissible(x_, u_, pi_)) return BIG;
    double J;
    try {
        const Mat edot = finite_diff(state_defect(x_, u_, pi_), dt);
        Vec integ(N + 1), s(k), psi(q);
        for (int j = 0; j <= N; ++j) {
            S(tau[j], x_.col(j), u_.col(j), pi_, s);
            integ[j] = f(tau[j], x_.col(j), u_.col(j), pi_) + lam_.col(j).dot(edot.col(j)) + rho_.col(j).dot(s);
        }
        Psi(x_.col(N), pi_, psi);
        J = quad(integ) + mu_.dot(psi) + g(x_.col(N), pi_);
    } catch (const InvalidValue&) {
        return BIG;
    }
    return std::isfinite(J) ? J : BIG;
}

// ---- Linear two-point boundary-value problem ----------------------------------------------------

Scgra::BRho Scgra::Brho(double t, VecIn x_, VecIn u_, VecIn pi_, VecIn A, VecIn C, VecIn lam_, int kg,
                        int kr) const {
    Mat su(k, m), phiu(n, m), sx(k, n), spi(k, p);
    Vec fuv(m), s(k);
    Su(t, x_, u_, pi_, su);
    Mat kkt = Mat::Zero(m + k, m + k);
    kkt.topLeftCorner(m, m).setIdentity();
    kkt.topRightCorner(m, k) = su.transpose();
    kkt.bottomLeftCorner(k, m) = su;
    fu(t, x_, u_, pi_, fuv);
    Phiu(t, x_, u_, pi_, phiu);
    S(t, x_, u_, pi_, s);
    Sx(t, x_, u_, pi_, sx);
    Spi(t, x_, u_, pi_, spi);
    Vec rhs(m + k);
    rhs.head(m) = -double(kg) * fuv + phiu.transpose() * lam_;
    rhs.tail(k) = -(double(kr) * s + sx * A + spi * C);
    const Vec sol = lu_solve(kkt, rhs, 1);
    return {sol.head(m), sol.tail(k)};
}

Vec Scgra::_a_lambda_diff(double t, const Vec& y, const Vec& C, int kg, int kr) const {
    Vec A = y.head(n);
    const Vec lam_ = y.tail(n);
    if (kr != 0) A -= interp(t, _e_nodes);
    const Vec xt = interp(t, x), ut = interp(t, u);
    const BRho br = Brho(t, xt, ut, pi, A, C, lam_, kg, kr);
    Mat phix(n, n), phiu(n, m), phipi(n, p), sx(k, n);
    Vec fxv(n);
    Phix(t, xt, ut, pi, phix);
    Phiu(t, xt, ut, pi, phiu);
    Phipi(t, xt, ut, pi, phipi);
    fx(t, xt, ut, pi, fxv);
    Sx(t, xt, ut, pi, sx);
    Vec d(2 * n);
    d.head(n) = phix * A + phiu * br.B + phipi * C;
    d.tail(n) = double(kg) * fxv - phix.transpose() * lam_ + sx.transpose() * br.rho;
    return d;
}

Scgra::Shot Scgra::_shoot(const Vec& w, int kg, int kr) const {
    Shot s;
    Correction& c = s.c;
    c.C = w.segment(n, p);
    c.A = Mat::Zero(n, N + 1);
    c.B = Mat::Zero(m, N + 1);
    c.lam = Mat::Zero(n, N + 1);
    c.rho = Mat::Zero(k, N + 1);
    const auto F = [&](double t, const Vec& y) { return _a_lambda_diff(t, y, c.C, kg, kr); };
    Vec y = Vec::Zero(2 * n);
    y.tail(n) = w.head(n);
    for (int i = 0;; ++i) {
        c.A.col(i) = y.head(n) - double(kr) * _e_nodes.col(i);
        c.lam.col(i) = y.tail(n);
        BRho br = Brho(tau[i], x.col(i), u.col(i), pi, c.A.col(i), c.C, c.lam.col(i), kg, kr);
        c.B.col(i) = br.B;
        c.rho.col(i) = br.rho;
        if (i == N) break;
        y = rk4(F, dt, tau[i], y);
    }
    const Vec xf = x.col(N);
    Mat psix(q, n), psipi(q, p);
    Psix(xf, pi, psix);
    Psipi(xf, pi, psipi);
    s.hpi.resize(q + p + n);
    s.hpi.head(q) = psix * c.A.col(N) + psipi * c.C;
    if (p > 0) {
        Mat G(p, N + 1), phipi(n, p), spi(k, p);
        for (int j = 0; j <= N; ++j) {
            Phipi(tau[j], x.col(j), u.col(j), pi, phipi);
            Spi(tau[j], x.col(j), u.col(j), pi, spi);
            G.col(j) = -phipi.transpose() * c.lam.col(j) + spi.transpose() * c.rho.col(j);
        }
        s.hpi.segment(q, p) = quad(G) + c.C;
    }
    s.hpi.tail(n) = c.lam.col(N);
    return s;
}

Scgra::Correction Scgra::solve_ltpbvp(int kg, int kr) {
    const int ns = n + p + 1;
    _e_nodes = state_defect(x, u, pi);
    std::vector<Correction> shots;
    shots.reserve(static_cast<size_t>(ns));
    Mat M = Mat::Zero(ns + q, ns + q);
    for (int j = 0; j < ns; ++j) {
        Vec w = Vec::Zero(n + p);
        if (j < ns - 1) w[j] = 1.0;
        Shot s = _shoot(w, kg, kr);
        M.col(j).head(q + p + n) = s.hpi;
        shots.push_back(std::move(s.c));
    }
    const Vec xf = x.col(N);
    Mat psix(q, n), psipi(q, p);
    Psix(xf, pi, psix);
    Psipi(xf, pi, psipi);
    M.block(q, ns, p, q) = psipi.transpose();
    M.block(q + p, ns, n, q) = psix.transpose();
    M.row(ns + q - 1).head(ns).setOnes();
    Vec rhs = Vec::Zero(ns + q);
    Vec psi(q), gxv(n);
    Psi(xf, pi, psi);
    rhs.head(q) = -double(kr) * psi;
    if (p > 0) {
        Mat Fpi(p, N + 1);
        Vec col(p), gp(p);
        for (int j = 0; j <= N; ++j) {
            fpi(tau[j], x.col(j), u.col(j), pi, col);
            Fpi.col(j) = -double(kg) * col;
        }
        gpi(xf, pi, gp);
        rhs.segment(q, p) = quad(Fpi) - double(kg) * gp;
    }
    gx(xf, pi, gxv);
    rhs.segment(q + p, n) = -double(kg) * gxv;
    rhs[ns + q - 1] = 1.0;
    Vec sol;
    try {
        sol = lu_solve(M, rhs, 1);
    } catch (const SingularSystem& e) {
        throw SingularShots(e.what());
    }
    Correction r{Mat::Zero(n, N + 1), Mat::Zero(m, N + 1), Vec::Zero(p), Mat::Zero(n, N + 1), sol.tail(q),
                 Mat::Zero(k, N + 1)};
    for (int j = 0; j < ns; ++j) {
        const double a = sol[j];
        r.A += a * shots[j].A;
        r.B += a * shots[j].B;
        r.C += a * shots[j].C;
        r.lam += a * shots[j].lam;
        r.rho += a * shots[j].rho;
    }
    return r;
}

namespace {

// The amplification of one classical Runge–Kutta step on the mode e^{λt} of step z = λ·dt, taken
// in the left half-plane, where the exact motion does not grow: |1 + z + z²/2 + z³/6 + z⁴/24|, at
// most 1 inside the scheme's region.
double rk4_amplification(std::complex<double> z) {
    z = {-std::abs(z.real()), z.imag()};
    return std::abs(1.0 + z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z / 24.0))));
}

}  // namespace

Scgra::ShotStability Scgra::shot_stability() const {
    ShotStability s;
    Mat phix(n, n);
    double log_growth = 0.0;
    for (int j = 0; j <= N; ++j) {
        Phix(tau[j], x.col(j), u.col(j), pi, phix);
        if (!phix.allFinite()) continue;  // the measures themselves say so
        const Eigen::VectorXcd roots = Eigen::EigenSolver<Mat>(phix, false).eigenvalues();
        double step = 1.0;
        for (const std::complex<double> lambda : roots) {
            const double a = rk4_amplification(lambda * dt);
            if (!(a > 1.0)) continue;
            step = std::max(step, a);
            s.turn = std::max(s.turn, std::abs(lambda * dt));
            // One interval more until the step passes (the scheme's region is star-shaped).
            int M = N + 1;
            while (M < 1000000 && rk4_amplification(lambda / static_cast<double>(M)) > 1.0) ++M;
            s.needed_N = std::max(s.needed_N, M);
        }
        if (j < N) log_growth += std::log(step);  // the step from node j to node j + 1
    }
    s.growth = std::exp(log_growth);
    s.stable = s.growth <= 1.0 / std::numeric_limits<double>::epsilon();
    return s;
}

double Scgra::oscillation_period() const {
    Mat phix(n, n);
    double fastest = 0.0;  // the largest angular rate in τ
    for (int j = 0; j <= N; ++j) {
        Phix(tau[j], x.col(j), u.col(j), pi, phix);
        if (!phix.allFinite()) continue;
        const Eigen::VectorXcd roots = Eigen::EigenSolver<Mat>(phix, false).eigenvalues();
        for (const std::complex<double> lambda : roots) fastest = std::max(fastest, std::abs(lambda.imag()));
    }
    return fastest > 0.0 ? 2.0 * std::numbers::pi / fastest : 0.0;
}

std::string Scgra::_coarse_path_advice() const {
    const double period = oscillation_period();
    if (!(period > 0.0)) return "";
    const int needed = static_cast<int>(std::ceil(INTERVALS_PER_PERIOD / period));
    if (needed <= N) return "";
    return "。経路は 1 周期 " + format_real(period * N, 1) + " 区間で振動しています。" + finer_grid_advice(needed);
}

std::string Scgra::finer_grid_advice(int needed_N) const {
    return "分割数を " + std::to_string(needed_N) + " 以上にしてください";
}

std::string Scgra::unsolvable_grid_advice() const { return "分割数を増やすか、初期推定を変えてください"; }

// ---- Gradient phase -------------------------------------------------------------------------------

namespace {

// The bracket of the gradient step grows by doubling up to this step.
constexpr double MAX_GRADIENT_STEP = 1048576.0;

}  // namespace

double Scgra::find_alpha_grad(const Mat& A, const Mat& B, const Vec& C, const Mat& lam_, const Vec& mu_,
                              const Mat& rho_) const {
    const auto J = [&](double a) { return aug_eval_func(x + a * A, u + a * B, pi + a * C, lam_, mu_, rho_); };
    // The minimiser is bracketed first: while J still falls from a step to its double, the
    // bracket doubles, so that a direction whose minimum lies beyond the unit step is not cut
    // to it (such cuts left every cycle of a slow phugoid at α = 1 and the run at the iteration
    // limit far from the optimum). The step is then halved until it leaves P at most Past.
    // A fall that rounding of J could make does not count, and at a point whose optimality error
    // (of the cycle, when known) already meets e2 the step only polishes it and stays within the
    // unit step: there J falls along the direction by a few units of 1e-11 per step, P grows, and
    // a long step leaves a restoration error larger than the gain.
    const bool optimal = Q_terms && ((*Q_terms)[0] + (*Q_terms)[1]) + (*Q_terms)[2] + (*Q_terms)[3] <= e2;
    double low = 0.0, up = 1.0;
    for (double step = 1.0, J_step = J(step); !optimal && step < MAX_GRADIENT_STEP;) {
        const double J_double = J(2.0 * step);
        const double resolved = 1e3 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(J_step));
        if (!(J_double < J_step - resolved)) break;
        low = step;
        up = 4.0 * step;
        step *= 2.0;
        J_step = J_double;
    }
    double alpha = golden_selection(low, up, J);
    for (int trial = 0; trial < 60; ++trial) {
        const Vec pi_t = pi + alpha * C;
        const double P = con_err(x + alpha * A, u + alpha * B, pi_t);
        if (P <= Past && (p == 0 || (pi_t.array() > 0.0).all())) return alpha;
        alpha *= 0.5;
    }
    return alpha;
}

void Scgra::update(double alpha, const Mat& A, const Mat& B, const Vec& C, const Mat& lam_, const Vec& mu_,
                   const Mat& rho_) {
    x = x + alpha * A;
    u = u + alpha * B;
    pi = pi + alpha * C;
    lam = lam_;
    mu = mu_;
    rho = rho_;
}

void Scgra::_push() {
    _x_old = x;
    _u_old = u;
    _pi_old = pi;
}

void Scgra::_pop() {
    x = _x_old;
    u = _u_old;
    pi = _pi_old;
}

double Scgra::_grad_norm(const Mat& B, const Vec& C) const {
    return quad(Vec(B.colwise().squaredNorm().transpose())) + C.dot(C);
}

double Scgra::_grad_dot(const Mat& B, const Vec& C, const Mat& B_hat_, const Vec& C_hat_) const {
    return quad(Vec(B_hat_.cwiseProduct(B).colwise().sum().transpose())) + C_hat_.dot(C);
}

Scgra::GradientStep Scgra::conj_grad() {
    GradientStep step;
    Correction& d = step.direction;
    d = solve_ltpbvp(1, 0);
    step.Q = opt_err(x, u, pi, d.lam, d.mu, d.rho);
    lam_g = d.lam;
    mu_g = d.mu;
    rho_g = d.rho;
    Q_terms = opt_err_terms(x, u, pi, d.lam, d.mu, d.rho);
    // J falls at −∫‖B‖² − ‖C‖² per unit step along the gradient direction to first order; the
    // grid's J must fall along it too (central differences over a step of 1e-6 in the largest
    // component), unless the promised fall is below what rounding of J resolves. Where the grid
    // carries an oscillation on a few nodes a period (a glider's phugoid), the share of the
    // gradient that steers it is mis-scaled on the grid: J may show less than half of the promised
    // fall while the step search along the direction still lowers it, down to the optimum, so a
    // fall of any size is taken and the cycle's own test of I judges the step. At a point that
    // already meets both tolerances a direction the grid follows at less than half the rate is
    // the grid's own floor, and the point stays where it is.
    step.promised_slope = -_grad_norm(d.B, d.C);
    step.grid_slope = step.promised_slope;
    const auto largest = [](const auto& a) { return a.size() > 0 ? a.cwiseAbs().maxCoeff() : 0.0; };
    const double h = 1e-6 / std::max({1.0, largest(d.A), largest(d.B), largest(d.C)});
    const double J0 = aug_eval_func(x, u, pi, d.lam, d.mu, d.rho);
    const double Jp = aug_eval_func(x + h * d.A, u + h * d.B, pi + h * d.C, d.lam, d.mu, d.rho);
    const double Jm = aug_eval_func(x - h * d.A, u - h * d.B, pi - h * d.C, d.lam, d.mu, d.rho);
    // A direction of finite size is tested however large: on a grid whose steps are too long for
    // the path, the boundary-value shots grow by many orders per step, and Q with them past BIG.
    if (std::isfinite(step.promised_slope) && J0 < BIG && Jp < BIG && Jm < BIG) {
        step.grid_slope = (Jp - Jm) / (2.0 * h);
        const double resolved = 1e3 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(J0)) / h;
        const bool followed = -step.promised_slope <= resolved || step.grid_slope <= 0.5 * step.promised_slope;
        step.descends = followed || (step.grid_slope < 0.0 && !(step.Q <= e2 && con_err() <= e1));
    }
    if (!step.descends) return step;  // the point stays where it is
    double gamma = 0.0;
    if (!_first_run) {
        const double g_new = _grad_norm(d.B, d.C);
        const double g_old = _grad_norm(B_hat, C_hat);
        gamma = g_old > 0.0 ? g_new / g_old : 0.0;
        const double g_cross = _grad_dot(d.B, d.C, B_hat, C_hat);
        if (-(g_new + gamma * g_cross) >= 0.0) gamma = 0.0;
    } else if (conjugate) {
        _first_run = false;
    }
    d.A = d.A + gamma * A_hat;
    d.B = d.B + gamma * B_hat;
    d.C = d.C + gamma * C_hat;
    A_hat = d.A;
    B_hat = d.B;
    C_hat = d.C;
    step.alpha = find_alpha_grad(d.A, d.B, d.C, d.lam, d.mu, d.rho);
    update(step.alpha, d.A, d.B, d.C, d.lam, d.mu, d.rho);
    return step;
}

// ---- Restoration and main iteration ------------------------------------------------------------

void Scgra::log_line(const std::string& line) const {
    if (!verbose) return;
    if (log_sink)
        log_sink(line);
    else
        log_message(LogLevel::info, "scgra", line);
}

void Scgra::check_stop() const {
    if (stop_requested && stop_requested()) throw Cancelled::for_method("SCGRA");
}

Scgra::ConstraintLinearisation Scgra::linearise_constraints() const {
    // Unknowns: the states of nodes 1 … N (node 0 is fixed), the controls of every node, the
    // parameters. Residuals: the state defect of nodes 1 … N (that of node 0 is zero), S at every
    // node and ψ, each row scaled by the square root of its weight in P.
    const Eigen::Index nx = Eigen::Index(n) * N, nu = Eigen::Index(m) * (N + 1), nz = nx + nu + p;
    const Eigen::Index ne = nx, nk = Eigen::Index(k) * (N + 1), nr = ne + nk + q;
    const auto xcol = [&](int j) { return Eigen::Index(j - 1) * n; };
    const auto ucol = [&](int j) { return nx + Eigen::Index(j) * m; };
    // cumint is linear in its columns: ∫₀^τ_j F dτ = Σ_l W(j, l)·F(τ_l); its last row weighs P.
    const Mat W = cumint(Mat::Identity(N + 1, N + 1)).transpose();
    Vec root_w(N + 1);
    for (int j = 0; j <= N; ++j) root_w[j] = std::sqrt(std::max(W(N, j), 0.0));

    std::vector<Mat> phix(N + 1, Mat(n, n)), phiu(N + 1, Mat(n, m)), phipi(N + 1, Mat(n, p));
    for (int j = 0; j <= N; ++j) {
        Phix(tau[j], x.col(j), u.col(j), pi, phix[j]);
        Phiu(tau[j], x.col(j), u.col(j), pi, phiu[j]);
        Phipi(tau[j], x.col(j), u.col(j), pi, phipi[j]);
    }
    const Mat e = state_defect(x, u, pi);
    ConstraintLinearisation L{Mat::Zero(nr, nz), Vec(nr), Vec::Ones(nz)};
    Mat& J = L.J;
    for (int j = 1; j <= N; ++j) {
        const Eigen::Index row = xcol(j);
        L.r.segment(row, n) = root_w[j] * e.col(j);
        J.block(row, xcol(j), n, n).setIdentity();
        for (int l = 0; l <= N; ++l) {
            const double a = W(j, l);
            if (a == 0.0) continue;
            if (l >= 1) J.block(row, xcol(l), n, n) -= a * phix[l];
            J.block(row, ucol(l), n, m) -= a * phiu[l];
            if (p > 0) J.block(row, nx + nu, n, p) -= a * phipi[l];
        }
        J.middleRows(row, n) *= root_w[j];
    }
    Vec sv(k);
    Mat sx(k, n), su(k, m), spi(k, p);
    for (int j = 0; j <= N; ++j) {
        const Eigen::Index row = ne + Eigen::Index(j) * k;
        const double s = root_w[j];
        S(tau[j], x.col(j), u.col(j), pi, sv);
        Sx(tau[j], x.col(j), u.col(j), pi, sx);
        Su(tau[j], x.col(j), u.col(j), pi, su);
        Spi(tau[j], x.col(j), u.col(j), pi, spi);
        L.r.segment(row, k) = s * sv;
        if (j >= 1) J.block(row, xcol(j), k, n) = s * sx;
        J.block(row, ucol(j), k, m) = s * su;
        if (p > 0) J.block(row, nx + nu, k, p) = s * spi;
    }
    Vec psi(q);
    Mat psix(q, n), psipi(q, p);
    Psi(x.col(N), pi, psi);
    Psix(x.col(N), pi, psix);
    Psipi(x.col(N), pi, psipi);
    L.r.tail(q) = psi;
    J.block(ne + nk, xcol(N), q, n) = psix;
    if (p > 0) J.block(ne + nk, nx + nu, q, p) = psipi;
    if (!J.allFinite() || !L.r.allFinite()) throw InvalidValue("拘束誤差の線形化が有限値ではありません");

    // The restoration norm: columns scaled by the square roots of the node weights.
    for (int j = 0; j <= N; ++j) {
        if (j >= 1) L.scale.segment(xcol(j), n).setConstant(root_w[j]);
        L.scale.segment(ucol(j), m).setConstant(root_w[j]);
    }
    J = J * L.scale.cwiseInverse().asDiagonal();
    return L;
}

Scgra::DampedSteps::DampedSteps(const ConstraintLinearisation& L) : svd_(svd(L.J)), ur_(svd_.u.transpose() * L.r) {}

Eigen::ArrayXd Scgra::DampedSteps::kept(double damping) const {
    // σᵢ²/(σᵢ² + μ): the share of uᵢᵀr a step removes; none for singular values at rounding level.
    const Eigen::ArrayXd s2 = svd_.s.array().square();
    const double floor = std::numeric_limits<double>::epsilon() * static_cast<double>(svd_.vt.cols()) *
                         largest_singular_value();
    return (svd_.s.array() > floor).select(s2 / (s2 + damping), 0.0);
}

Vec Scgra::DampedSteps::step(double damping) const {
    // y = −Σ vᵢ·σᵢ/(σᵢ² + μ)·(uᵢᵀr), the minimiser of ‖r + Jy‖² + μ‖y‖²: as μ → 0 the least step
    // that zeroes the linearised residuals.
    const Eigen::ArrayXd f = kept(damping);
    const Eigen::ArrayXd scale = (f > 0.0).select(f / svd_.s.array(), 0.0);
    return -svd_.vt.transpose() * (scale * ur_.array()).matrix();
}

double Scgra::DampedSteps::predicted_reduction(double damping) const {
    // ‖r‖² − ‖r + Jy‖² of that step.
    const Eigen::ArrayXd f = kept(damping);
    return (ur_.array().square() * (1.0 - (1.0 - f).square())).sum();
}

Scgra::Correction Scgra::_correction(const ConstraintLinearisation& L, const Vec& y) const {
    const Vec dz = y.cwiseQuotient(L.scale);
    const Eigen::Index nx = Eigen::Index(n) * N;
    Correction c{Mat::Zero(n, N + 1), Mat::Zero(m, N + 1), dz.tail(p), Mat(), Vec(), Mat()};
    for (int j = 0; j <= N; ++j) {
        if (j >= 1) c.A.col(j) = dz.segment(Eigen::Index(j - 1) * n, n);
        c.B.col(j) = dz.segment(nx + Eigen::Index(j) * m, m);
    }
    return c;
}

Scgra::Correction Scgra::restoration_step(double damping) const {
    const ConstraintLinearisation L = linearise_constraints();
    return _correction(L, DampedSteps(L).step(damping));
}

bool Scgra::_damped_restoration(double& P, double& mu, int max_trials) {
    // Levenberg–Marquardt on P, the weighted sum of the squared residuals: the damping grows
    // after a step that P does not follow and shrinks after one it follows well (Nielsen's rule),
    // so that far from feasibility the steps turn towards the steepest descent of P and near it
    // become the least correction.
    ConstraintLinearisation L;
    try {
        L = linearise_constraints();
    } catch (const InvalidValue&) {
        return false;  // a point whose constraints cannot be linearised has no step
    }
    const DampedSteps steps(L);
    if (!(mu > 0.0)) mu = 1e-3 * steps.largest_singular_value() * steps.largest_singular_value();
    double growth = 2.0;
    for (int trial = 0; trial < max_trials; ++trial) {
        const Vec y = steps.step(mu);
        const double predicted = steps.predicted_reduction(mu);
        const Correction c = _correction(L, y);
        const double P_new = con_err(x + c.A, u + c.B, pi + c.C);
        const double gain = predicted > 0.0 ? (P - P_new) / predicted : -1.0;
        if (gain > 1e-4) {
            x += c.A;
            u += c.B;
            pi += c.C;
            P = P_new;
            mu *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * gain - 1.0, 3));
            return true;
        }
        mu *= growth;
        growth *= 2.0;
    }
    return false;
}

double Scgra::cycle_restoration_target(double fall) const {
    if (!(fall > 0.0) || !std::isfinite(fall)) return e1_rest;
    const double sensitivity = std::sqrt(quad(Vec(lam_g.colwise().squaredNorm().transpose())) +
                                         quad(Vec(rho_g.colwise().squaredNorm().transpose())) + mu_g.squaredNorm());
    if (!std::isfinite(sensitivity)) return e1_rest;
    const double error = 0.01 * fall / std::max(sensitivity, 1.0);
    return std::min(e1_rest, error * error);
}

double Scgra::restore(int max_steps, int max_trials, double target) {
    restore_stalled = false;
    const double e_target = std::min(e1_rest, target);
    double P = con_err();
    // The correction of the linear boundary-value problem first; where it stops reducing the
    // grid's own P (it linearises the continuous constraints, not their quadrature on the grid),
    // damped steps on the grid's residuals themselves take over. Below e1_rest a tighter target
    // is followed by the grid's own steps while they still halve P: slower, they have met the
    // rounding of P.
    bool on_grid = false;
    double mu = 0.0;
    int used = 0;  // steps taken
    for (int step = 0; step < max_steps; ++step) {
        if (P <= e_target) break;
        used = step + 1;
        check_stop();
        const double P_old = P;
        if (on_grid) {
            if (!_damped_restoration(P, mu, max_trials) || (P <= e1_rest && P > 0.5 * P_old)) break;
            continue;
        }
        if (P <= e1_rest) {
            on_grid = true;
            continue;
        }
        const Correction c = solve_ltpbvp(0, 1);
        double alpha = 1.0;
        P = con_err(x + alpha * c.A, u + alpha * c.B, pi + alpha * c.C);
        for (int halving = 0; P > P_old && halving < max_trials; ++halving) {
            alpha *= 0.5;
            P = con_err(x + alpha * c.A, u + alpha * c.B, pi + alpha * c.C);
        }
        if (P > 0.99 * P_old) on_grid = true;
        if (P > P_old) {
            P = P_old;
            continue;
        }
        update(alpha, c.A, c.B, c.C, c.lam, c.mu, c.rho);
    }
    // The end node. P weighs its state defect by its quadrature share only, so a point can meet ψ
    // by a jump of the state there, the path flown ending elsewhere: on a fast glider a path
    // flown that ends 2e-4 slower than its last node, the kinetic energy worth 1.7 % of range
    // past h·(L/D)max, costs 7e-10 of P. Removing the jump takes a correction of the whole path
    // (of norm 0.4 against residuals of 3e-5 there), a step the damped ones do not take.
    // Gauss–Newton steps, the least correction that zeroes the linearised residuals, halved until
    // P with the end defect counted pointwise falls, take it, within the same step budget, and
    // are followed while they halve it.
    if (double E = _end_error(x, u, pi); P <= e1_rest && E > e_target) {
        for (int step = used; step < max_steps; ++step) {
            check_stop();
            Correction c;
            try {
                c = restoration_step(0.0);
            } catch (const InvalidValue&) {
                break;  // a point whose constraints cannot be linearised has no step
            }
            double alpha = 1.0;
            double E_new = _end_error(x + c.A, u + c.B, pi + c.C);
            for (int halving = 0; !(E_new < E) && halving < max_trials; ++halving) {
                alpha *= 0.5;
                E_new = _end_error(x + alpha * c.A, u + alpha * c.B, pi + alpha * c.C);
            }
            if (!(E_new < E)) break;
            x += alpha * c.A;
            u += alpha * c.B;
            pi += alpha * c.C;
            const bool slow = E_new > 0.5 * E;
            E = E_new;
            if (slow && E <= e_target) break;
        }
        P = con_err();
    }
    restore_stalled = _end_error(x, u, pi) > e1_rest;
    return P;
}

double Scgra::_end_error(const Mat& x_, const Mat& u_, const Vec& pi_) const {
    const double P = con_err(x_, u_, pi_);
    if (!(P < BIG)) return BIG;
    const double jump = state_defect(x_, u_, pi_).col(N).squaredNorm();
    return std::isfinite(jump) ? P + jump : BIG;
}

namespace {

// The parameters as "[0.1234 5.]": at most four decimals, trailing zeros dropped.
std::string pi_text(const Vec& v) {
    std::string s = "[";
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        std::string e = format_fixed(v[i], 4);
        if (e.find('.') != std::string::npos && std::isfinite(v[i]))
            while (e.back() == '0') e.pop_back();
        s += (i > 0 ? " " : "") + e;
    }
    return s + "]";
}

std::string num(const char* format, double v) {
    // printf layout with the number-text helpers' "inf"/"nan".
    if (std::isfinite(v)) return cformat(format, v);
    const int width = std::atoi(format + 1);
    const std::string word = format_real(v, 0);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(word.size()))), ' ') + word;
}

}  // namespace

bool Scgra::solve() {
    if (!has_point()) throw Error("set_initial_guess() を先に呼んでください");
    convergence = ConvergenceRecord(SolverControl{max_iter, e1});
    stopped = false;
    // The shots are checked at the start and before every cycle: on a grid too coarse for them
    // no cycle (nor the restoration) can be trusted, and the point stays where it is.
    std::optional<ShotStability> unstable;
    const auto shots_unstable = [&] {
        const ShotStability st = shot_stability();
        if (!st.stable) {
            unstable = st;
            log_line("  境界値問題の射撃が格子上で不安定なため停止します (1 区間に " + format_real(st.turn, 1) + " rad)");
        }
        return !st.stable;
    };
    // A shooting matrix that is singular leaves no correction: the run stops at the last point.
    bool singular = false;
    double P = HUGE_VAL;
    double Q = HUGE_VAL;
    bool in_cycle = false;
    int fails = 0;
    bool stalled = false;  // three cycles in a row made no progress (`stalls`)
    double lowest_Q = HUGE_VAL;  // of the cycles counted as progress
    // Counts a cycle that made no progress; true (the run has stalled) at the third in a row.
    const auto stalls = [&](double I1, double I3) {
        if (++fails < 3) return false;
        stalled = true;
        log_line("  評価関数を改善できないため停止します (I1=" + format_real(I1, 6) + ", I3=" + format_real(I3, 6) +
                 ")");
        return true;
    };
    std::optional<std::pair<double, double>> grid_too_coarse;  // grid's and promised slope of J
    try {
        P = shots_unstable() ? con_err() : restore();
        double I = eval_func();
        log_line(cformat("%4s %14s %11s %11s %9s  pi", "iter", "I", "P", "Q", "alpha"));
        log_line(cformat("%4d ", 0) + num("%14.6f", I) + " " + num("%11.3e", P) + cformat(" %11s %9s  ", "-", "-") +
                 pi_text(pi));
        history.push_back({0, I, P, std::nan(""), std::nan(""), pi});
        // A start whose restoration stalls above Past leaves no gradient step that keeps P at
        // most Past: every cycle would halve its step to nothing and count as accepted.
        const bool unrestored = !unstable && restore_stalled && P > Past;
        if (unrestored) log_line("  拘束条件を回復できないため停止します (P=" + format_real(P, 3, 'e') + ")");
        while (!unstable && !unrestored && (P > e1 || Q > e2) && iter_cnt < max_iter) {
            check_stop();
            if (shots_unstable()) break;
            const double I1 = eval_func();
            _push();
            in_cycle = true;
            GradientStep g = conj_grad();
            Q = g.Q;
            if (!g.descends) {
                // No cycle can lower I along a gradient that the grid's own J does not follow; a
                // point that meets both tolerances has converged where it stands.
                P = con_err();
                if (!(P <= e1 && Q <= e2)) {
                    grid_too_coarse = std::pair{g.grid_slope, g.promised_slope};
                    log_line("  勾配方向に格子上の拡張評価関数が下がらないため停止します (傾き " +
                             format_real(g.grid_slope, 2, 'e') + "、予測 " + format_real(g.promised_slope, 2, 'e') +
                             ")");
                }
                break;
            }
            if (!(Q < BIG)) {
                // A gradient that is not finite leads nowhere: back to the last point, and stop.
                _pop();
                P = con_err();
                break;
            }
            double alpha = g.alpha;
            const Correction& d = g.direction;
            // The fall of J that the step (or its halving) gains sets how closely the restoration
            // returns to the constraints.
            const double J1 = aug_eval_func(_x_old, _u_old, _pi_old, d.lam, d.mu, d.rho);
            const auto restore_after_step = [&] {
                return restore(200, 30, cycle_restoration_target(J1 - aug_eval_func(x, u, pi, d.lam, d.mu, d.rho)));
            };
            P = restore_after_step();
            double I3 = eval_func();
            const double tol_I = 1e-10 * std::max(1.0, std::abs(I1));
            for (int halving = 0; I3 > I1 + tol_I && halving < 15; ++halving) {
                _pop();
                alpha *= 0.5;
                update(alpha, d.A, d.B, d.C, d.lam, d.mu, d.rho);
                P = restore_after_step();
                I3 = eval_func();
            }
            if (I3 > I1 + tol_I) {
                _pop();
                P = con_err();
                _first_run = true;
                A_hat.setZero();
                B_hat.setZero();
                C_hat.setZero();
                if (stalls(I1, I3)) break;
                log_line("  改善できず: 共役方向をリセットします (" + std::to_string(fails) + "/3)");
                continue;
            }
            ++iter_cnt;
            P = con_err();
            history.push_back({iter_cnt, I3, P, Q, alpha, pi});
            convergence.add(P);
            log_line(cformat("%4d ", iter_cnt) + num("%14.6f", I3) + " " + num("%11.3e", P) + " " + num("%11.3e", Q) +
                     " " + num("%9.3e", alpha) + "  " + pi_text(pi));
            if (save_enable) save(gen_file_name());
            if (on_progress) on_progress({iter_cnt, max_iter, I3, P, Q});
            in_cycle = false;
            // The cycle is kept (I within its tolerance), but one that raised I past its rounding
            // without halving Q is no progress: where the grid's floor of Q lies above e2 the cycles
            // raise I by restoration noise one after another, and counted as progress they would
            // run to the iteration limit as if more cycles could bring Q down. A start already at
            // the optimum (a glide held at its lift bound) keeps I to its rounding while Q falls.
            const bool raised_I =
                I3 > I1 + 1e3 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(I1));
            if (!raised_I || Q < 0.5 * lowest_Q) {
                fails = 0;
                lowest_Q = std::min(lowest_Q, Q);
            } else if (stalls(I1, I3)) {
                break;
            }
        }
    } catch (const SingularShots& e) {
        log_line(std::string("  境界値問題の連立方程式が特異なため停止します: ") + e.what());
        if (in_cycle) _pop();
        P = con_err();
        singular = true;
    } catch (const Cancelled&) {
        // Stopped before any cycle was accepted: no point of the run's own to keep. Later, the
        // point of the last accepted cycle, which a cycle under way is taken back to.
        if (iter_cnt == 0) throw;
        if (in_cycle) _pop();
        P = con_err();
        stopped = true;
        log_line("  停止の求めにより、反復 " + std::to_string(iter_cnt) + " の点で停止します");
    }
    // What the user can do about a grid that the boundary-value problem cannot be solved on.
    const std::string refine =
        ": 分割数 N = " + std::to_string(N) + " では境界値問題を解けません。" + unsolvable_grid_advice();
    // P is recorded per accepted cycle; the optimality error is the record's second condition.
    if (stopped)
        convergence.mark_not_converged("停止しました");
    else if (unstable)
        convergence.mark_not_converged("境界値問題の射撃が不安定です (最も速い運動が 1 区間に " +
                                       format_real(unstable->turn, 1) + " rad 回り、Runge–Kutta の安定限界 2.8 rad を超えます" +
                                       "): 分割数 N = " + std::to_string(N) + " は経路の変化に対して粗すぎます。" +
                                       finer_grid_advice(unstable->needed_N));
    else if (singular)
        convergence.mark_not_converged("境界値問題の連立方程式が特異です" + refine);
    else if (grid_too_coarse)
        convergence.mark_not_converged("勾配方向に格子上の拡張評価関数が下がりません (傾き " +
                                       format_real(grid_too_coarse->first, 1, 'e') + "、予測 " +
                                       format_real(grid_too_coarse->second, 1, 'e') + "): 分割数 N = " +
                                       std::to_string(N) + " は経路の変化に対して粗すぎます" + _coarse_path_advice());
    else if (!(Q < BIG) && Q != HUGE_VAL)
        convergence.mark_diverged("最適性誤差 Q が有限値ではありません" + refine);
    else if (const double P_end = std::max(P, _end_error(x, u, pi)); P_end > e1)
        // The last node's state defect counts pointwise: a path flown that misses ψ is not converged.
        convergence.mark_not_converged("拘束条件を回復できませんでした (P = " + format_real(P_end, 1, 'e') + ")");
    else if (!(Q <= e2))
        convergence.mark_not_converged("最適性誤差 Q = " + format_real(Q, 1, 'e') + " が許容値 " + format_real(e2, 0, 'e') +
                                       " を超えています" +
                                       (stalled                 ? std::string(" (評価関数がこれ以上下がりません)")
                                        : iter_cnt >= max_iter ? std::string(" (反復上限に達しました)")
                                                               : std::string()));
    else if (convergence.iterations() == 0)
        // A start that meets both tolerances has converged without a cycle: its own P closes the
        // record, which would otherwise hold no residual to judge.
        convergence.close_with(P);
    const bool converged = convergence.converged();
    log_line(converged ? std::string("収束しました。")
                       : "収束していません (P=" + format_real(P, 3, 'e') + ", Q=" + format_real(Q, 3, 'e') +
                             ", iter=" + std::to_string(iter_cnt) + ")。");
    return converged;
}

}  // namespace halvane::scgra
