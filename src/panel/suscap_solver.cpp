#include "panel/suscap_solver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>

#include "common/log.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/text.h"
#include "panel/panel_krylov.h"

namespace halvane::suscap {

namespace {

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string gigabytes(std::uint64_t bytes) { return cformat("%.1f", static_cast<double>(bytes) / 1073741824.0); }

// Rows of points per parallel task in the streamed evaluations.
constexpr Index ROW_BLOCK = 32;

// max |v_i|, NaN when any value is not finite (a residual that is not
// finite must not read as small).
double largest_magnitude(const VectorXd& v) {
    if (!v.allFinite()) return std::numeric_limits<double>::quiet_NaN();
    return v.size() == 0 ? 0.0 : v.cwiseAbs().maxCoeff();
}


}  // namespace

// ---------------------------------------------------------------- records

Vec3 Freestream::vector() const {
    const double a = alpha * DEG;
    const double b = sideslip * DEG;
    return Vec3(speed * std::cos(a) * std::cos(b), speed * std::sin(b), speed * std::sin(a) * std::cos(b));
}

std::string Freestream::str() const {
    return "alpha=" + format_g(alpha) + "deg, beta=" + format_g(sideslip) + "deg, M=" + format_g(mach) +
           ", U=" + format_g(speed);
}

std::string Result::report(const std::optional<std::vector<std::string>>& /*patch_names*/) const {
    if (cp.size() == 0) throw InvalidValue("圧力係数がないため結果を表示できません");
    std::vector<std::string> lines;
    lines.push_back(cformat("  CL = % .6f   CD = % .6f   CY = % .6f", CL, CD, CY));
    lines.push_back(cformat("  CX = % .6f   CY_b=% .6f   CZ = % .6f", cf[0], cf[1], cf[2]));
    lines.push_back(cformat("  Cl = % .6f   Cm = % .6f   Cn = % .6f", cm[0], cm[1], cm[2]));
    lines.push_back(cformat("  Cp: min=% .4f max=% .4f", cp.minCoeff(), cp.maxCoeff()));
    lines.push_back(cformat("  boundary-condition residual max|V.n|/U = %.3e", bc_residual));
    lines.push_back(cformat("  wall time = %.2f s", seconds));
    if (!patch_forces.empty()) {
        lines.push_back("  --- 部位別 ---");
        for (const auto& [name, pf] : patch_forces) {
            lines.push_back("   " + pad_right(name, 16) + cformat(" CX=% .5f CZ=% .5f Cl=% .6f", pf.cf[0], pf.cf[2], pf.cm[0]));
        }
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\n";
        text += lines[i];
    }
    return text;
}

std::string LinearSolve::summary() const {
    if (!iterative || !record) return "連立方程式: LU 分解";
    if (fell_back) return "連立方程式: GMRES " + record->message() + " — LU 分解で解きました";
    return "連立方程式: GMRES 反復 " + std::to_string(record->iterations()) + " 回、相対残差 " +
           cformat("%.1e", residual.value_or(record->last_residual())) +
           (on_the_fly ? "（影響係数は積ごとにその場で計算）" : "");
}

// ---------------------------------------------------------------- dense solve

VectorXd solve_dense(Eigen::Ref<Eigen::MatrixXd> A, const VectorXd& rhs, int workers) {
    const Index n = A.rows();
    if (A.cols() != n || rhs.size() != n) throw InvalidValue("連立方程式の大きさが一致しません");
    if (n == 0) return VectorXd(0);
    const bool finite = A.outerStride() == n ? panel_krylov::all_finite(A.data(), A.size(), workers) : A.allFinite();
    if (!finite || !rhs.allFinite()) {
        throw non_finite_system();
    }
    const DenseLu lu(A, workers);
    // Partial pivoting stops only at an exactly zero column; a numerically
    // singular matrix shows in the estimated reciprocal condition number.
    const double rcond = lu.rcond();
    const double tolerance = static_cast<double>(n) * std::numeric_limits<double>::epsilon();
    if (!(rcond > tolerance)) {
        throw SingularSystem(cformat("連立方程式の係数行列が特異です (条件数の逆数 %.1e): "
                                     "重なったパネル・退化したパネル・後流の配置を確かめてください",
                                     rcond));
    }
    const VectorXd x = lu.solve(rhs);
    if (!x.allFinite()) throw SingularSystem("連立方程式の解が有限になりません: パネルの形状を確かめてください");
    return x;
}

// ---------------------------------------------------------------- set-up

Suscap::Suscap(Model& model, const Freestream& freestream, std::string velocity_method, bool verbose,
               SuscapOptions options)
    : model_(model), fs_(freestream), velocity_method_(std::move(velocity_method)), verbose_(verbose),
      options_(options) {
    // Checked here so that a bad ratio is refused before any work.
    InfluenceRows::check_far_ratio(options_.far_field_ratio);
    ComputationalModel cm = prandtl_glauert(model_, fs_.mach, fs_.alpha, fs_.sideslip);
    if (cm.transformed) {
        transformed_.emplace(std::move(*cm.transformed));
        cmodel_ = &*transformed_;
    } else {
        cmodel_ = &model_;
    }
    beta_ = cm.beta;
    R_ = cm.R;
    u_comp_ = R_ ? Vec3(fs_.speed, 0.0, 0.0) : fs_.vector();
    for (Wake& w : cmodel_->wakes) w.orient_to(cmodel_->surface);
    if (options_.storage == InfluenceStorage::on_the_fly && velocity_method_ == "influence") {
        throw InvalidValue("速度影響係数の表面速度は影響係数行列を記憶して解く場合にだけ使えます");
    }
    on_the_fly_ = choose_on_the_fly();
    log("panels : body " + std::to_string(surf().n()) + ",  wake " + std::to_string(cmodel_->n_wake_panels()) +
        ",  beta=" + cformat("%.4f", beta_));
}

void Suscap::log(const std::string& msg) const {
    if (verbose_) log_message(LogLevel::info, "suscap", msg);
}

void Suscap::check_stop() const {
    if (options_.cancel && options_.cancel()) throw Cancelled::for_method("パネル法解析");
}

void Suscap::report(double fraction, const std::string& text) const {
    if (options_.progress) options_.progress(fraction, text);
}

int Suscap::workers() const { return options_.workers > 0 ? options_.workers : max_workers(); }

VectorXd Suscap::onset_normal() const {
    const Points& nrm = surf().normal();
    VectorXd un(surf().n());
    for (Index h = 0; h < surf().n(); ++h) {
        un[h] = nrm(h, 0) * u_comp_[0] + nrm(h, 1) * u_comp_[1] + nrm(h, 2) * u_comp_[2];
    }
    return un;
}

const VectorXd& Suscap::stored_phi() const {
    if (!phi_) throw Error("まだ解いていません: 先に run を実行してください");
    return *phi_;
}

std::uint64_t Suscap::required_memory_bytes() const {
    if (!on_the_fly_) return stored_memory_bytes();
    const std::uint64_t n = static_cast<std::uint64_t>(surf().n());
    std::uint64_t te_columns = 0;
    for (const Wake& w : wakes()) te_columns += 2 * static_cast<std::uint64_t>(std::max<Index>(w.n_strips(), 0));
    te_columns = std::min(te_columns, n);
    // No N×N matrix: the wake's trailing-edge columns, GMRES's basis, the
    // preconditioner's blocks (their squares, at most n times the largest),
    // per-panel arrays and one row per worker.
    std::uint64_t blocks = 128 * n;
    if (strips_) {
        blocks = 0;
        for (const auto& b : *strips_) blocks += static_cast<std::uint64_t>(b.size()) * b.size();
    }
    const std::uint64_t basis = static_cast<std::uint64_t>(panel_krylov::RESTART + 1) * n;
    return 8 * (n * te_columns + basis + blocks + 64 * n + 8 * n * static_cast<std::uint64_t>(workers()));
}

bool Suscap::choose_on_the_fly() const {
    if (velocity_method_ == "influence" || options_.storage == InfluenceStorage::stored) return false;
    if (options_.storage == InfluenceStorage::on_the_fly) return true;
    const Index N = surf().n();
    if (N < std::max<Index>(options_.krylov_min_panels, 1)) return false;
    return panel_krylov::past_dense_limit(N, stored_memory_bytes(), options_.memory_limit_bytes);
}

std::uint64_t Suscap::stored_memory_bytes() const {
    const std::uint64_t n = static_cast<std::uint64_t>(surf().n());
    // C, B and the system matrix; Cg and Bg (three components each) for the
    // influence method. Where GMRES solves with the gradient method, C alone:
    // the sources enter as B·un summed during the assembly, and the system
    // matrix is made only when the LU has to step in.
    const std::uint64_t square = velocity_method_ == "influence" ? 9 : (streams_sources() ? 1 : 3);
    std::uint64_t te_columns = 0;
    for (const Wake& w : wakes()) te_columns += 2 * static_cast<std::uint64_t>(std::max<Index>(w.n_strips(), 0));
    te_columns = std::min(te_columns, n);
    // Wake influence and its gradient on the trailing-edge columns, per-panel
    // arrays and the work rows of the parallel evaluations.
    const std::uint64_t linear = 4 * n * te_columns + 64 * n + 8 * n * static_cast<std::uint64_t>(workers());
    return 8 * (square * n * n + linear);
}

void Suscap::check_memory() const {
    const std::optional<std::uint64_t> limit = panel_krylov::memory_limit_or_available(options_.memory_limit_bytes);
    if (!limit) return;
    const std::uint64_t need = required_memory_bytes();
    if (need > *limit) {
        const std::string way = on_the_fly_ ? " の計算には影響係数をその場で計算しても約 " : " の計算には約 ";
        throw ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(surf().n()) + way + gigabytes(need) +
                            " GB のメモリが必要ですが、使用できるメモリは約 " + gigabytes(*limit) +
                            " GB です。パネル数を減らしてください");
    }
}

// ---------------------------------------------------------------- assembly

void Suscap::assemble_body() {
    if (assembled()) return;
    // Faces on one another leave the system without a solution worth
    // showing, whether or not the LU or GMRES happens to return one.
    if (const auto pair = coincident_panels(surf().corners(), surf().centroid(), surf().area())) {
        throw SingularSystem(coincident_panels_message(*pair));
    }
    const double t0 = wall_seconds();
    const bool need_grad = velocity_method_ == "influence";
    if (on_the_fly_ && !strips_) strips_ = panel_krylov::strip_blocks(surf(), wakes());
    check_memory();
    if (on_the_fly_ || streams_sources()) {
        assemble_doublets_and_sources();
        log((on_the_fly_ ? "source right-hand side b_hk.un : " : "influence coefficients c_hk, b_hk.un : ") +
            cformat("%.2f", wall_seconds() - t0) + " s");
        return;
    }
    try {
        check_stop();
        InfluenceMatrices res = panel_influence(surf().centroid(), surf(), need_grad, 256, false, workers(),
                                                [this] { check_stop(); }, options_.far_field_ratio);
        C_ = std::move(res.c);
        B_ = std::move(*res.b);
        if (need_grad) {
            Cg_ = std::move(*res.cg);
            Bg_ = std::move(*res.bg);
            // The own panel's normal derivative on the flow side: from the
            // principal value 0 to −1.
            const Points& nrm = surf().normal();
            for (Index h = 0; h < surf().n(); ++h) {
                for (int d = 0; d < 3; ++d) (*Bg_)[d](h, h) = (*Bg_)[d](h, h) - nrm(h, d);
            }
        }
    } catch (const std::bad_alloc&) {
        C_.reset();
        B_.reset();
        Cg_.reset();
        Bg_.reset();
        throw ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(surf().n()) +
                            " の影響係数行列を確保できません。パネル数を減らしてください");
    }
    log("influence coefficients c_hk, b_hk : " + cformat("%.2f", wall_seconds() - t0) + " s");
}

bool Suscap::assembled() const { return on_the_fly_ ? bun_.has_value() : C_ && (B_ || bun_); }

bool Suscap::streams_sources() const {
    return velocity_method_ != "influence" && surf().n() >= std::max<Index>(options_.krylov_min_panels, 1);
}

void Suscap::assemble_doublets_and_sources() {
    const Index N = surf().n();
    const VectorXd un = onset_normal();
    try {
        check_stop();
        RowMatrix C(on_the_fly_ ? 0 : N, on_the_fly_ ? 0 : N);
        VectorXd bun(N);
        if (!rows_) rows_.emplace(surf(), options_.far_field_ratio);
        const InfluenceRows& rows = *rows_;
        const Points& centroid = surf().centroid();
        for_row_blocks(N, 256, workers(), [&](Index i0, Index i1) {
            check_stop();
            // Each row of B contracted with un as it is evaluated.
            std::vector<Vec3> at(static_cast<size_t>(i1 - i0));
            std::vector<InfluenceRows::Out> outs(at.size());
            for (Index h = i0; h < i1; ++h) {
                InfluenceRows::Out& out = outs[static_cast<size_t>(h - i0)];
                at[static_cast<size_t>(h - i0)] = row3(centroid, h);
                if (!on_the_fly_) out.c = C.row(h).data();
                out.x = un.data();
                out.bx = &bun[h];
            }
            rows.eval(at.data(), outs.data(), i1 - i0);
        });
        if (!on_the_fly_) C_ = std::move(C);
        bun_ = std::move(bun);
    } catch (const std::bad_alloc&) {
        C_.reset();
        bun_.reset();
        throw ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(N) +
                            " の影響係数行列を確保できません。パネル数を減らしてください");
    }
}

WakeInfluence Suscap::assemble_wake(bool need_grad) const {
    return wake_influence(surf().centroid(), wakes(), surf().n(), need_grad, 256, workers());
}

std::pair<VectorXd, VectorXd> Suscap::solve_potential(const WakeInfluence& W) {
    if (!assembled()) assemble_body();
    const Index N = surf().n();
    VectorXd un = onset_normal();
    const VectorXd rhs = source_rhs(un);
    linear_ = LinearSolve{};
    gmres_residual_.reset();
    if (on_the_fly_) {
        // No stored matrix: a coefficient that is not finite shows as a
        // residual that is not finite, and GMRES says so.
        if (!rhs.allFinite() || !panel_krylov::all_finite(W.W.data(), W.W.size(), workers())) {
            throw non_finite_system();
        }
        if (gmres_potential(W, rhs)) return {std::move(*phi_gmres_), std::move(un)};
        throw SolveNotConverged::on_the_fly(linear_.record->message());
    }
    const RowMatrix& C = *C_;
    if (N >= std::max<Index>(options_.krylov_min_panels, 1) && rhs.allFinite() &&
        panel_krylov::all_finite(W.W.data(), W.W.size(), workers()) &&
        panel_krylov::all_finite(C.data(), C.size(), workers())) {
        if (gmres_potential(W, rhs)) return {std::move(*phi_gmres_), std::move(un)};
        // GMRES stalled or blew up: the dense LU solves the same system
        // (and refuses a singular one).
        linear_.fell_back = true;
        log("GMRES did not converge: solving by LU");
    }
    try {
        if (A_.rows() != N || A_.cols() != N) A_.resize(N, N);
    } catch (const std::bad_alloc&) {
        throw ModelTooLarge("モデルが大きすぎます: パネル数 " + std::to_string(N) +
                            " の連立方程式を確保できません。パネル数を減らしてください");
    }
    // A = I − C − W, written tile by tile from the row-major C into the
    // column-major buffer; each task owns a band of columns.
    constexpr Index T = 64;
    parallel_for(
        (N + T - 1) / T,
        [&](long tj) {
            const Index j0 = tj * T, j1 = std::min(N, j0 + T);
            for (Index i0 = 0; i0 < N; i0 += T) {
                const Index i1 = std::min(N, i0 + T);
                for (Index j = j0; j < j1; ++j) {
                    for (Index i = i0; i < i1; ++i) A_(i, j) = -C(i, j);
                }
            }
            for (Index j = j0; j < j1; ++j) A_(j, j) = A_(j, j) + 1.0;
        },
        workers());
    for (size_t j = 0; j < W.columns.size(); ++j) {
        const Index k = W.columns[j];
        for (Index i = 0; i < N; ++i) A_(i, k) = A_(i, k) - W.W(i, static_cast<Index>(j));
    }
    VectorXd phi = solve_dense(A_, rhs, workers());
    // Where GMRES is the rule the matrix was only the fallback's: give it back.
    if (linear_.fell_back) A_ = Eigen::MatrixXd();
    return {std::move(phi), std::move(un)};
}

void Suscap::fill_block(const WakeInfluence& W, const std::vector<Index>& wake_column, const std::vector<Index>& rows,
                        Eigen::MatrixXd& out) const {
    const Index m = static_cast<Index>(rows.size());
    // The doublet coefficients of the block: read from C, or evaluated from
    // the kernels over the block's own panels (the same numbers).
    Eigen::MatrixXd c(m, m);
    if (C_) {
        for (Index i = 0; i < m; ++i) {
            for (Index j = 0; j < m; ++j) c(i, j) = (*C_)(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(j)]);
        }
    } else {
        std::vector<Vec3> at(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) at[i] = row3(surf().centroid(), rows[i]);
        c = subset_doublets(surf(), rows, at, options_.far_field_ratio);
    }
    for (Index j = 0; j < m; ++j) {
        const Index k = rows[static_cast<size_t>(j)];
        const Index w = wake_column[static_cast<size_t>(k)];
        for (Index i = 0; i < m; ++i) {
            const Index h = rows[static_cast<size_t>(i)];
            out(i, j) = (h == k ? 1.0 : 0.0) - c(i, j) - (w >= 0 ? W.W(h, w) : 0.0);
        }
    }
}

bool Suscap::gmres_potential(const WakeInfluence& W, const VectorXd& rhs) {
    const Index N = surf().n();
    // The wake's column of every body panel, or −1.
    std::vector<Index> wake_column(static_cast<size_t>(N), -1);
    for (size_t j = 0; j < W.columns.size(); ++j) wake_column[static_cast<size_t>(W.columns[j])] = static_cast<Index>(j);
    if (!strips_) strips_ = panel_krylov::strip_blocks(surf(), wakes());
    const panel_krylov::BlockJacobi M(
        *strips_, [&](const std::vector<Index>& rows, Eigen::MatrixXd& out) { fill_block(W, wake_column, rows, out); },
        N, workers());
    // (I − C − W)·x without forming the system matrix; on the fly a product
    // is a pass over all the kernels, so a cancel is heard between products.
    const auto product = [&](const VectorXd& x, VectorXd& y) {
        if (on_the_fly_) check_stop();
        y = system_product(W, x);
    };
    panel_krylov::Solution s = panel_krylov::gmres(product, &M, rhs, options_.krylov);
    linear_.iterative = true;
    linear_.on_the_fly = on_the_fly_;
    linear_.residual = s.residual;
    log("GMRES : " + std::to_string(s.record.iterations()) + " iterations, relative residual " +
        cformat("%.2e", s.residual));
    const bool converged = s.record.converged() && s.x.allFinite();
    linear_.record = std::move(s.record);
    if (converged) {
        if (on_the_fly_) gmres_residual_.emplace(s.x, std::move(s.r));
        phi_gmres_ = std::move(s.x);
    }
    return converged;
}

Points Suscap::surface_velocity(const VectorXd& phi, const VectorXd& un, const WakeInfluence& W) const {
    const Index N = surf().n();
    const Vec3& u = u_comp_;
    Points V(N, 3);
    const Points vt = surface_gradient(phi);
    if (velocity_method_ == "influence" && Cg_ && Bg_) {
        VectorXd phi_cols(static_cast<Index>(W.columns.size()));
        for (size_t j = 0; j < W.columns.size(); ++j) phi_cols[static_cast<Index>(j)] = phi[W.columns[j]];
        for (int d = 0; d < 3; ++d) {
            const VectorXd a = (*Cg_)[d] * phi;
            const VectorXd w = W.Wg ? VectorXd((*W.Wg)[d] * phi_cols) : VectorXd::Zero(N);
            const VectorXd b = (*Bg_)[d] * un;
            // The rings of constant-strength doublet panels carry the jump of
            // the potential on their edges only: at a panel's own centroid
            // they miss the local half of the sheet's tangential gradient,
            // which the flow side sees as +½∇φ (as the own source panel adds
            // its −½ normal jump through Bg). Without it a sphere's surface
            // speed would come out as 1.25 U instead of 1.5 U.
            for (Index h = 0; h < N; ++h) V(h, d) = u[d] + 0.5 * ((a[h] + w[h]) + b[h]) + 0.5 * vt(h, d);
        }
        return V;
    }
    const Points& nrm = surf().normal();
    for (Index h = 0; h < N; ++h) {
        for (int d = 0; d < 3; ++d) V(h, d) = (u[d] - un[h] * nrm(h, d)) + vt(h, d);
    }
    return V;
}

double Suscap::boundary_residual(const VectorXd& phi, const VectorXd& un, const WakeInfluence& W,
                                 const Points* influence_velocity) const {
    const Index N = surf().n();
    if (N == 0) return 0.0;
    if (influence_velocity) {
        const Points& nrm = surf().normal();
        VectorXd vn(N);
        for (Index h = 0; h < N; ++h) vn[h] = dot3(row3(*influence_velocity, h), row3(nrm, h));
        return largest_magnitude(vn) / fs_.speed;
    }
    // The surface-gradient velocity is tangential by construction: what can
    // fail is the solve of the interior condition that fixes the potential.
    // Its residual comes from the stored doublet matrix and the right-hand
    // side the solve used, one product and no new influence coefficients.
    const VectorXd b = source_rhs(un);
    // On the fly the solve's own b − A·φ stands in for a new pass over the
    // kernels (φ compared entry for entry: the very vector GMRES returned).
    const bool solved = gmres_residual_ && gmres_residual_->first.size() == phi.size() &&
                        (gmres_residual_->first.array() == phi.array()).all();
    const VectorXd r = solved ? gmres_residual_->second : VectorXd(b - system_product(W, phi));
    const double scale = largest_magnitude(b);
    const double worst = largest_magnitude(r);
    return scale > 0.0 ? worst / scale : worst;
}

VectorXd Suscap::source_rhs(const VectorXd& un) const {
    if (bun_) return *bun_;
    if (!B_) throw Error("まだ影響係数を計算していません");
    const Index N = surf().n();
    VectorXd rhs(N);
    // In fixed blocks of rows: each row's sum is formed the same way
    // whatever the thread count.
    for_row_blocks(N, 256, workers(), [&](Index i0, Index i1) {
        rhs.segment(i0, i1 - i0).noalias() = B_->middleRows(i0, i1 - i0) * un;
    });
    return rhs;
}

VectorXd Suscap::system_product(const WakeInfluence& W, const VectorXd& x) const {
    const Index N = surf().n();
    const Index n_wake = static_cast<Index>(W.columns.size());
    VectorXd xw(n_wake);
    for (Index j = 0; j < n_wake; ++j) xw[j] = x[W.columns[static_cast<size_t>(j)]];
    VectorXd y(N);
    if (!C_) {
        // Each row of C from the kernels, contracted with x and dropped.
        const Points& centroid = surf().centroid();
        for_row_blocks(N, ROW_BLOCK, workers(), [&](Index i0, Index i1) {
            std::vector<Vec3> at(static_cast<size_t>(i1 - i0));
            std::vector<InfluenceRows::Out> outs(at.size());
            VectorXd cx(i1 - i0);
            for (Index h = i0; h < i1; ++h) {
                InfluenceRows::Out& out = outs[static_cast<size_t>(h - i0)];
                at[static_cast<size_t>(h - i0)] = row3(centroid, h);
                out.x = x.data();
                out.cx = &cx[h - i0];
            }
            rows_->eval(at.data(), outs.data(), i1 - i0);
            y.segment(i0, i1 - i0) = x.segment(i0, i1 - i0) - cx;
            const Index m = i1 - i0;
            if (n_wake > 0) y.segment(i0, m).noalias() -= W.W.middleRows(i0, m) * xw;
        });
        return y;
    }
    const RowMatrix& C = *C_;
    // C is row-major: each band of rows is one pass over its memory.
    for_row_blocks(N, 256, workers(), [&](Index i0, Index i1) {
        const Index m = i1 - i0;
        y.segment(i0, m).noalias() = x.segment(i0, m) - C.middleRows(i0, m) * x;
        if (n_wake > 0) y.segment(i0, m).noalias() -= W.W.middleRows(i0, m) * xw;
    });
    return y;
}

// ---------------------------------------------------------------- surface gradient

const std::map<Index, std::set<Index>>& Suscap::cut_neighbors() const {
    if (cut_) return *cut_;
    std::vector<std::pair<Index, Index>> pairs;
    for (const Wake& w : wakes()) {
        const Index m = std::min(w.upper.size(), w.lower.size());
        for (Index s = 0; s < m; ++s) pairs.emplace_back(w.upper[s], w.lower[s]);
    }
    for (const auto& [a, b] : model_.cut_pairs) pairs.emplace_back(a, b);
    std::map<Index, std::set<Index>> cut;
    for (const auto& [a, b] : pairs) {
        cut[a].insert(b);
        cut[b].insert(a);
    }
    cut_ = std::move(cut);
    return *cut_;
}

const std::vector<IndexArray>& Suscap::stencils() const {
    if (sten_) return *sten_;
    const std::vector<IndexArray>& nb = surf().neighbors();
    const auto& cut = cut_neighbors();
    // A panel of (nearly) no area for its size (corners collapsed to a point
    // or onto a line, as a strip of zero width or the cap of a section of no
    // thickness gives) is no piece of the surface: its centroid lies off it,
    // inside the body, and its potential is that of an interior point. Taken
    // into a neighbour's stencil it would turn that difference into a
    // spurious surface speed; it stays out of every stencil.
    const PanelSet& s = surf();
    std::vector<char> sliver(static_cast<size_t>(s.n()), 0);
    for (Index j = 0; j < s.n(); ++j) {
        double diam2 = 0.0;
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) diam2 = std::max(diam2, (corner_of(s.corners(), j, a) - corner_of(s.corners(), j, b)).squaredNorm());
        }
        sliver[static_cast<size_t>(j)] = !(s.area()[j] > 1e-14) || !(s.area()[j] > 1e-12 * diam2);
    }
    // Once the wakes have moved, the links the model cut for the sheets as
    // given are whole again unless they cross the moved ones: a relaxed main
    // wing sheet rises across the fin away from the station set where the
    // straight one crossed, and a link across it read the jump in potential
    // as a surface speed (the default glider at α 5°: Cp −308 on the fin).
    const auto key = [](Index a, Index b) { return std::pair<Index, Index>(std::min(a, b), std::max(a, b)); };
    std::set<std::pair<Index, Index>> released;
    if (moved_wake_cuts_) {
        for (const auto& [a, b] : model_.wake_cut_pairs) released.insert(key(a, b));
        for (const Wake& w : wakes()) {
            const Index m = std::min(w.upper.size(), w.lower.size());
            for (Index k = 0; k < m; ++k) released.erase(key(w.upper[k], w.lower[k]));
        }
    }
    std::vector<IndexArray> out(nb.size());
    for (size_t i = 0; i < nb.size(); ++i) {
        const Index me = static_cast<Index>(i);
        const auto it = cut.find(me);
        std::vector<std::int64_t> keep;
        for (Index m = 0; m < nb[i].size(); ++m) {
            const Index j = nb[i][m];
            if (sliver[static_cast<size_t>(j)]) continue;
            const bool model_cut = it != cut.end() && it->second.count(j) != 0 && released.count(key(me, j)) == 0;
            const bool sheet_cut = moved_wake_cuts_ && moved_wake_cuts_->count(key(me, j)) != 0;
            if (!model_cut && !sheet_cut) keep.push_back(j);
        }
        out[i] = Eigen::Map<const IndexArray>(keep.data(), static_cast<Index>(keep.size()));
    }
    sten_ = std::move(out);
    return *sten_;
}

void Suscap::cut_against_moved_wakes() {
    const std::vector<IndexArray>& nb = surf().neighbors();
    std::set<std::pair<Index, Index>> pairs;
    for (size_t i = 0; i < nb.size(); ++i) {
        for (Index k = 0; k < nb[i].size(); ++k) {
            const Index j = nb[i][k], me = static_cast<Index>(i);
            if (j != me) pairs.emplace(std::min(me, j), std::max(me, j));
        }
    }
    const std::vector<std::pair<Index, Index>> links(pairs.begin(), pairs.end());
    const std::vector<bool> through = links_through_wakes(surf().centroid(), wakes(), links, workers());
    std::set<std::pair<Index, Index>> cuts;
    for (size_t l = 0; l < links.size(); ++l) {
        if (through[l]) cuts.insert(links[l]);
    }
    moved_wake_cuts_ = std::move(cuts);
    sten_.reset();
    apex_sten_.reset();
}

const std::vector<IndexArray>& Suscap::apex_stencils() const {
    if (apex_sten_) return *apex_sten_;
    const PanelSet& s = surf();
    std::vector<IndexArray> wide = apex_fan_stencils(s.corners(), s.normal(), s.area(), s.patch());
    // A wide stencil with a link between two of its panels cut (a sheet or
    // another part crosses there) is dropped, and its panel keeps its own
    // stencil: the wide fit would read across the cut.
    drop_fans_across_cuts(wide, s.neighbors(), stencils());
    apex_sten_ = std::move(wide);
    return *apex_sten_;
}

namespace {

// The midpoint of the edge two panels share: a side of both, its nodes the
// same, or nothing.
std::optional<Vec3> shared_edge_midpoint(const PanelSet& s, Index a, Index b) {
    const auto corners = [&s](Index p) {
        std::array<Vec3, 4> c;
        for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = row3(s.nodes(), s.quads()(p, k));
        return c;
    };
    return shared_side_midpoint(corners(a), corners(b), row3(s.centroid(), a), row3(s.centroid(), b), 0.0);
}

}  // namespace

Points Suscap::surface_gradient(const VectorXd& phi) const {
    const PanelSet& s = surf();
    const GradientFrames frames{s.centroid(), s.lvec(), s.mvec(), s.normal()};
    Points grad = fitted_surface_gradient(frames, stencils(),
                                          [&s](Index a, Index b) { return shared_edge_midpoint(s, a, b); }, phi);
    refit_on_apex_fans(frames, apex_stencils(), phi, grad);
    return grad;
}

Points Suscap::physical_velocity(const Points& V) const {
    if (!R_) return V;
    const Mat3& R = *R_;
    const Vec3& u = u_comp_;
    const double b2 = beta_ * beta_;
    const Points& normal = model_.surface.normal();
    Points out(V.rows(), 3);
    for (Index i = 0; i < V.rows(); ++i) {
        const Vec3 va = row3(V, i) - u;
        const Vec3 v(va[0] / b2, va[1] / beta_, va[2] / beta_);
        const Vec3 w = v + u;
        Vec3 body;
        for (int j = 0; j < 3; ++j) body[j] = w[0] * R(0, j) + w[1] * R(1, j) + w[2] * R(2, j);
        // The transformed gradient keeps the tangency of the thin body only:
        // where the surface faces the stream it leaves a part U·(1/β² − 1)·n_x
        // through the surface (at a stagnation point the whole speed, 0.33 U
        // at M 0.5). The flow on the surface is its tangential part.
        const Vec3 n = row3(normal, i);
        body -= dot3(body, n) * n;
        for (int j = 0; j < 3; ++j) out(i, j) = body[j];
    }
    return out;
}

VectorXd Suscap::pressure(const Points& V) const {
    const double U = fs_.speed, M = fs_.mach, g = fs_.gamma;
    VectorXd cp(V.rows());
    for (Index i = 0; i < V.rows(); ++i) {
        const double q = std::sqrt(V(i, 0) * V(i, 0) + V(i, 1) * V(i, 1) + V(i, 2) * V(i, 2)) / U;
        if (M <= 0.0) {
            cp[i] = 1.0 - q * q;
        } else {
            // 2/(γM²)·(t^(γ/(γ−1)) − 1) with t = 1 + x, t floored at 1e-9,
            // formed from x itself: t − 1 taken after rounding t loses the
            // digits of x as M falls (a wing's pressure lift 2.5e-4 off its
            // incompressible limit at M 1e-6, and Cp 0 on every panel from
            // M 1e-8, where t rounds to 1).
            const double x = std::max(0.5 * (g - 1.0) * (M * M) * (1.0 - q * q), 1e-09 - 1.0);
            cp[i] = 2.0 / (g * (M * M)) * std::expm1(g / (g - 1.0) * std::log1p(x));
        }
    }
    return cp;
}

// ---------------------------------------------------------------- forces

std::pair<Vec3, Vec3> Suscap::forces(const VectorXd& cp, const std::optional<std::vector<bool>>& mask) const {
    const PanelSet& s = model_.surface;
    Vec3 F = Vec3::Zero(), Mo = Vec3::Zero();
    for (Index i = 0; i < s.n(); ++i) {
        if (mask && !(*mask)[static_cast<size_t>(i)]) continue;
        const Vec3 f = (cp[i] * s.area()[i]) * row3(s.normal(), i);
        const Vec3 r = row3(s.centroid(), i) - model_.x_ref;
        F += f;
        Mo += Vec3(r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]);
    }
    const Vec3 cf = -F / model_.s_ref;
    const Vec3 M = -Mo / model_.s_ref;
    const Vec3 cm(M[0] / model_.b_ref, M[1] / model_.l_ref, M[2] / model_.b_ref);
    return {cf, cm};
}

Vec3 Suscap::wind_axes(const Vec3& cf) const {
    const double a = fs_.alpha * DEG, b = fs_.sideslip * DEG;
    const double CD = cf[0] * std::cos(a) * std::cos(b) + cf[1] * std::sin(b) + cf[2] * std::sin(a) * std::cos(b);
    const double CY = -cf[0] * std::cos(a) * std::sin(b) + cf[1] * std::cos(b) - cf[2] * std::sin(a) * std::sin(b);
    const double CL = -cf[0] * std::sin(a) + cf[2] * std::cos(a);
    return Vec3(CL, CD, CY);
}

// ---------------------------------------------------------------- field velocities

Points Suscap::body_velocity(const Points& points, const VectorXd& phi, const VectorXd& un) const {
    const Index M = points.rows();
    const Index N = surf().n();
    Points v = Points::Zero(M, 3);
    if (N == 0) return v;
    const InfluenceRows rows(surf(), options_.far_field_ratio);
    for_row_blocks(M, ROW_BLOCK, workers(), [&](Index h0, Index h1) {
        std::vector<double> buf(static_cast<size_t>(6 * N));
        InfluenceRows::Out out;
        for (int d = 0; d < 3; ++d) {
            out.cg[d] = buf.data() + d * N;
            out.bg[d] = buf.data() + (3 + d) * N;
        }
        for (Index h = h0; h < h1; ++h) {
            rows.eval(row3(points, h), out);
            for (int d = 0; d < 3; ++d) {
                double a = 0.0, b = 0.0;
                for (Index k = 0; k < N; ++k) a += out.cg[d][k] * phi[k];
                for (Index k = 0; k < N; ++k) b += out.bg[d][k] * un[k];
                v(h, d) = 0.5 * (a + b);
            }
        }
    });
    return v;
}

Points Suscap::induced_at(const Points& points, const VectorXd& phi, const VectorXd& un) const {
    return body_velocity(points, phi, un) + wake_induced_velocity(points, wakes(), phi, 1e-06, 256, workers());
}

Points Suscap::relaxation_velocity(const Points& points, const VectorXd& phi, const VectorXd& un) const {
    Points v = induced_at(points, phi, un);
    const Index M = points.rows();
    const Index N = surf().n();
    if (N == 0) return v;
    // A straight wake may pass through another part (the main wing's through
    // the fin). Inside the body the potential's velocity is no flow at all,
    // its x component near zero, and the clipped slope of what is left
    // (the default glider: −4.6 U downwards inside the fin) threw the wing's
    // root filament into the boom, whose panels then took Cp −2·10⁴ and the
    // airframe a side force of 0.5 at no sideslip. A filament there goes with
    // the onset flow. The doublet coefficients of the closed body sum to −2
    // inside it and to 0 outside; −1 parts the two.
    const InfluenceRows rows(surf(), options_.far_field_ratio);
    const VectorXd ones = VectorXd::Ones(N);
    VectorXd solid(M);
    for_row_blocks(M, ROW_BLOCK, workers(), [&](Index h0, Index h1) {
        std::vector<Vec3> at(static_cast<size_t>(h1 - h0));
        std::vector<InfluenceRows::Out> outs(at.size());
        for (Index h = h0; h < h1; ++h) {
            at[static_cast<size_t>(h - h0)] = row3(points, h);
            outs[static_cast<size_t>(h - h0)].x = ones.data();
            outs[static_cast<size_t>(h - h0)].cx = &solid[h];
        }
        rows.eval(at.data(), outs.data(), h1 - h0);
    });
    for (Index h = 0; h < M; ++h) {
        if (solid[h] < -1.0) v.row(h).setZero();
    }
    return v;
}

Points Suscap::velocity_at(const Points& points, const std::optional<VectorXd>& phi) const {
    const VectorXd& f = phi ? *phi : stored_phi();
    Points P = points;
    if (R_) {
        const Mat3& R = *R_;
        for (Index i = 0; i < P.rows(); ++i) {
            const Vec3 p = row3(points, i);
            for (int j = 0; j < 3; ++j) P(i, j) = p[0] * R(j, 0) + p[1] * R(j, 1) + p[2] * R(j, 2);
            P(i, 0) = P(i, 0) * (1.0 / beta_);
        }
    }
    const Vec3& u = u_comp_;
    Points v = induced_at(P, f, onset_normal());
    if (!R_) {
        for (Index i = 0; i < v.rows(); ++i) {
            for (int d = 0; d < 3; ++d) v(i, d) = v(i, d) + u[d];
        }
        return v;
    }
    const Mat3& R = *R_;
    const double b2 = beta_ * beta_;
    Points out(v.rows(), 3);
    for (Index i = 0; i < v.rows(); ++i) {
        const Vec3 w(v(i, 0) / b2 + u[0], v(i, 1) / beta_ + u[1], v(i, 2) / beta_ + u[2]);
        for (int j = 0; j < 3; ++j) out(i, j) = w[0] * R(0, j) + w[1] * R(1, j) + w[2] * R(2, j);
    }
    return out;
}

std::vector<VectorXd> Suscap::wake_strengths() const { return suscap::wake_strengths(wakes(), stored_phi()); }

// ---------------------------------------------------------------- run

std::optional<Result> Suscap::run(long wake_iterations, double relax, double max_slope) {
    const double t0 = wall_seconds();
    if (!traces_kept_) trace_wakes_ = wakes();
    report(0.0, "影響係数行列");
    assemble_body();
    const bool need_grad = velocity_method_ == "influence";
    std::optional<Result> rec;
    const double passes = static_cast<double>(std::max(wake_iterations, 0L) + 1);
    std::optional<ConvergenceRecord> relaxation;
    if (wake_iterations > 0 && !wakes().empty()) {
        relaxation.emplace(SolverControl{static_cast<int>(wake_iterations), WAKE_TOLERANCE});
    }
    for (long it = 0; it <= wake_iterations; ++it) {
        check_stop();
        report((0.5 + 0.5 * static_cast<double>(it) / passes), "連立方程式 " + std::to_string(it + 1));
        const WakeInfluence W = assemble_wake(need_grad);
        check_stop();
        auto [phi, un] = solve_potential(W);
        const Points V = surface_velocity(phi, un, W);
        phi_ = phi;
        un_ = un;
        const Points Vp = physical_velocity(V);
        const VectorXd cp = pressure(Vp);
        const auto [cf, cm] = forces(cp);
        const Vec3 wind = wind_axes(cf);
        const double resid = boundary_residual(phi, un, W, need_grad ? &V : nullptr);
        OrderedMap<std::string, PatchForces> patches;
        const PanelSet& body = model_.surface;
        for (size_t pid = 0; pid < body.patch_names().size(); ++pid) {
            std::vector<bool> mk(static_cast<size_t>(body.n()));
            bool any = false;
            for (Index i = 0; i < body.n(); ++i) {
                mk[static_cast<size_t>(i)] = body.patch()[i] == static_cast<std::int64_t>(pid);
                any = any || mk[static_cast<size_t>(i)];
            }
            if (!any) continue;
            const auto [f, m] = forces(cp, mk);
            patches.insert_or_assign(body.patch_names()[pid], PatchForces{f, m});
        }
        Result r;
        r.phi = phi;
        r.velocity = Vp;
        r.cp = cp;
        r.cf = cf;
        r.cm = cm;
        r.CL = wind[0];
        r.CD = wind[1];
        r.CY = wind[2];
        r.bc_residual = resid;
        r.patch_forces = std::move(patches);
        r.wake_iter = static_cast<int>(it);
        r.linear = linear_;
        r.seconds = wall_seconds() - t0;
        log("iter " + std::to_string(it) + ": CL=" + cformat("% .5f", r.CL) + " CD=" + cformat("% .5f", r.CD) +
            " Cl=" + cformat("% .6f", r.cm[0]) + " |V.n|max=" + cformat("%.2e", resid));
        if (!rec) {
            if (!std::isfinite(r.CL)) {
                throw SingularSystem("パネル法の揚力係数が有限になりません: パネルの形状を確かめてください");
            }
        } else {
            // The pass after a relaxation: its change of CL, CY, Cl and Cn is
            // the residual. A wake sheet that moved across the fin can break
            // the airframe's symmetry while CL hardly moves (the competition
            // glider at 8°: CY 0.42 then 0.36 at no sideslip, a pressure drag
            // of −0.23, while CL changed by 0.1 %).
            relaxation->add(relaxation_residual(r, *rec));
            if (relaxation->state() == ConvergenceState::diverged) {
                phi_ = rec->phi;
                break;
            }
        }
        rec = std::move(r);
        if (it == wake_iterations || wakes().empty()) break;
        check_stop();
        if (!relax_wakes(relax, max_slope)) {
            relaxation->add(std::numeric_limits<double>::quiet_NaN());
            relaxation->mark_diverged("後流の形が有限でなくなりました");
            break;
        }
    }
    if (rec) rec->wake_convergence = relaxation;
    result_ = rec;
    return rec;
}

double relaxation_residual(const Result& now, const Result& before) {
    const std::array<double, 4> a{now.CL, now.CY, now.cm[0], now.cm[2]};
    const std::array<double, 4> b{before.CL, before.CY, before.cm[0], before.cm[2]};
    for (size_t k = 0; k < a.size(); ++k) {
        if (!std::isfinite(a[k]) || !std::isfinite(b[k])) return std::numeric_limits<double>::quiet_NaN();
    }
    const double lift = std::max(std::fabs(a[0]), 0.05);
    double worst = std::fabs(a[0] - b[0]) / lift;
    for (size_t k = 1; k < a.size(); ++k) {
        worst = std::max(worst, std::fabs(a[k] - b[k]) / std::clamp(std::fabs(a[k]), 1e-3 * lift, lift));
    }
    return worst;
}

bool Suscap::relax_wakes(double relax, double max_slope) {
    if (!phi_ || !un_) throw InvalidValue("後流緩和の前に解が必要です");
    const VectorXd phi_pass = *phi_, un_pass = *un_;
    relax_wake(
        wakes(), [&](const Points& p) { return relaxation_velocity(p, phi_pass, un_pass); }, u_comp_, relax, true,
        max_slope);
    for (const Wake& w : wakes()) {
        for (Index i = 0; i < w.n_lines(); ++i) {
            for (Index j = 0; j < w.lines.n_nodes(); ++j) {
                if (!w.lines.node(i, j).allFinite()) return false;
            }
        }
    }
    cut_against_moved_wakes();
    return true;
}

void Suscap::place_wakes(const std::vector<Wake>& moved) {
    std::vector<Wake>& own = wakes();
    bool same = moved.size() == own.size();
    for (size_t k = 0; same && k < own.size(); ++k) {
        same = moved[k].n_lines() == own[k].n_lines() && moved[k].lines.n_nodes() == own[k].lines.n_nodes();
    }
    if (!same) throw InvalidValue("置き換える後流の本数または節点数が違います");
    if (!traces_kept_) trace_wakes_ = own;
    traces_kept_ = true;
    for (size_t k = 0; k < own.size(); ++k) own[k].lines = moved[k].lines;
    cut_against_moved_wakes();
}

// ---------------------------------------------------------------- far wake

double circulation_lift(const std::vector<Wake>& wakes, const std::vector<VectorXd>& strengths, double s_ref,
                        double speed, double beta) {
    double tot = 0.0;
    for (size_t w = 0; w < wakes.size(); ++w) {
        const Wake& wk = wakes[w];
        const VectorXd& g = strengths[w];
        const Index L = wk.n_lines();
        const Index S = wk.n_stations();
        const Index strips = std::min<Index>(g.size(), L - 1);
        double sum = 0.0;
        for (Index s = 0; s < strips; ++s) sum += g[s] * (wk.lines(s + 1, S, 1) - wk.lines(s, S, 1));
        tot += sum;
    }
    return 2.0 * tot / (s_ref * speed * beta);
}

namespace {

// Gauss–Legendre nodes on (0, 1) and their weights.
constexpr int GAUSS = 8;
constexpr std::array<double, GAUSS> GAUSS_T{0.019855071751231856, 0.10166676129318664, 0.2372337950418355,
                                             0.4082826787521751,   0.5917173212478249,  0.7627662049581645,
                                             0.8983332387068134,   0.9801449282487681};
constexpr std::array<double, GAUSS> GAUSS_W{0.05061426814518813, 0.11119051722668724, 0.15685332293894363,
                                             0.18134189168918100, 0.18134189168918100, 0.15685332293894363,
                                             0.11119051722668724, 0.05061426814518813};

// A straight segment of a trace from a to b carrying the trailing vorticity
// γ = dΓ/ds (its Γ going from ga to gb).
struct Segment {
    Eigen::Vector2d a, t;  // start and unit direction
    double length, ga, gb;
};

// Velocity at p induced by a segment's constant vorticity: with (ξ, η) the
// position from its start along t and m = t turned +90°,
// γ/2π·(½ ln((ξ² + η²)/((ξ − ℓ)² + η²))·m − (atan(ξ/η) − atan((ξ − ℓ)/η))·t).
// The tangential part is its mean over both sides on the segment's own line.
Eigen::Vector2d segment_velocity(const Segment& p, const Eigen::Vector2d& at) {
    const double gamma = (p.gb - p.ga) / p.length;
    const Eigen::Vector2d m(-p.t[1], p.t[0]);
    const Eigen::Vector2d r = at - p.a;
    const double xi = r.dot(p.t), eta = r.dot(m), l = p.length;
    const double r1 = xi * xi + eta * eta, r2 = (xi - l) * (xi - l) + eta * eta;
    Eigen::Vector2d v = Eigen::Vector2d::Zero();
    if (r1 > 0.0 && r2 > 0.0) v += 0.25 * std::log(r1 / r2) * m;
    if (std::fabs(eta) > 1e-14 * l) v -= 0.5 * (std::atan(xi / eta) - std::atan((xi - l) / eta)) * p.t;
    return gamma / M_PI * v;
}

}  // namespace

double trefftz_integral(const std::vector<TrefftzTrace>& traces) {
    std::vector<Segment> segments;
    for (const TrefftzTrace& t : traces) {
        const Index S = t.circulation.size();
        if (S == 0) continue;
        if (static_cast<Index>(t.nodes.size()) != S + 1) {
            throw InvalidValue("Trefftz 面の後流の点の数が帯の数に合いません");
        }
        // The points of the trace, Γ at each: the first node (0), every
        // strip's midpoint (its value) with the node after it (Γ linear along
        // the trace between the midpoints on either side), the last node (0).
        std::vector<Eigen::Vector2d> points{t.nodes.front()};
        std::vector<double> values{0.0};
        for (Index s = 0; s < S; ++s) {
            const Eigen::Vector2d mid = 0.5 * (t.nodes[static_cast<size_t>(s)] + t.nodes[static_cast<size_t>(s + 1)]);
            points.push_back(mid);
            values.push_back(t.circulation[s]);
            if (s + 1 == S) break;
            const Eigen::Vector2d& node = t.nodes[static_cast<size_t>(s + 1)];
            const Eigen::Vector2d next = 0.5 * (node + t.nodes[static_cast<size_t>(s + 2)]);
            const double before = (node - mid).norm(), after = (next - node).norm();
            const double f = before + after > 0.0 ? before / (before + after) : 0.5;
            points.push_back(node);
            values.push_back(t.circulation[s] + f * (t.circulation[s + 1] - t.circulation[s]));
        }
        points.push_back(t.nodes.back());
        values.push_back(0.0);
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            const Eigen::Vector2d d = points[k + 1] - points[k];
            const double l = d.norm();
            if (!(l > 1e-12)) continue;
            segments.push_back(Segment{points[k], d / l, l, values[k], values[k + 1]});
        }
    }
    double total = 0.0;
    for (const Segment& p : segments) {
        const Eigen::Vector2d nu(p.t[1], -p.t[0]);
        double sum = 0.0;
        for (int q = 0; q < GAUSS; ++q) {
            const double u = GAUSS_T[static_cast<size_t>(q)];
            const Eigen::Vector2d at = p.a + u * p.length * p.t;
            Eigen::Vector2d v = Eigen::Vector2d::Zero();
            for (const Segment& other : segments) v += segment_velocity(other, at);
            sum += GAUSS_W[static_cast<size_t>(q)] * (p.ga + u * (p.gb - p.ga)) * v.dot(nu);
        }
        total += sum * p.length;
    }
    return total;
}

double trefftz_induced_drag(const std::vector<Wake>& wakes, const std::vector<VectorXd>& strengths, double s_ref,
                            double speed, double beta) {
    if (wakes.empty()) throw InvalidValue("後流がないため Trefftz 面の誘導抵抗を計算できません");
    // The plane: normal to x through the farthest last node. Each filament
    // reaches it along its last segment; one that does not run downstream
    // there stays where it ends.
    double plane = -std::numeric_limits<double>::infinity();
    for (const Wake& wk : wakes) {
        for (Index i = 0; i < wk.n_lines(); ++i) plane = std::max(plane, wk.lines(i, wk.n_stations(), 0));
    }
    std::vector<TrefftzTrace> traces;
    for (size_t w = 0; w < wakes.size(); ++w) {
        const Wake& wk = wakes[w];
        const Index L = wk.n_lines();
        const Index S = wk.n_stations();
        if (strengths[w].size() > std::max<Index>(L - 1, 0)) {
            throw InvalidValue("後流 \"" + wk.name + "\" の帯の数がフィラメントの数に合いません");
        }
        TrefftzTrace t;
        for (Index i = 0; i <= strengths[w].size(); ++i) {
            const Vec3 end = wk.lines.node(i, S);
            Vec3 at = end;
            if (S > 0) {
                const Vec3 d = end - wk.lines.node(i, S - 1);
                if (d[0] > 1e-9 * d.norm() && std::isfinite(plane)) at = end + ((plane - end[0]) / d[0]) * d;
            }
            t.nodes.emplace_back(at[1], at[2]);
        }
        t.circulation = strengths[w];
        traces.push_back(std::move(t));
    }
    return -trefftz_integral(traces) / (s_ref * (speed * speed) * (beta * beta));
}

std::vector<Wake> Suscap::far_wakes() const {
    // The transformed wakes lie in wind axes; the body-axis wakes of an
    // untransformed run are read in them, so that the plane across the
    // stream is the same with or without the transformation.
    const std::vector<Wake>& traces = trace_wakes_ ? *trace_wakes_ : wakes();
    if (R_) return traces;
    const Mat3 wind = wind_axes_rotation(fs_.alpha, fs_.sideslip);
    std::vector<Wake> in_wind;
    in_wind.reserve(traces.size());
    for (const Wake& w : traces) in_wind.push_back(w.scaled(Vec3::Ones(), wind));
    return in_wind;
}

double Suscap::lift_from_circulation() const {
    // A strip's lift is ρUΓ times its extent along the wind axes' y (its
    // span across the stream): read in body axes, a sideslip would count the
    // whole span instead of its cos β share.
    return circulation_lift(far_wakes(), wake_strengths(), model_.s_ref, fs_.speed, beta_);
}

double Suscap::induced_drag_trefftz() const {
    return trefftz_induced_drag(far_wakes(), wake_strengths(), model_.s_ref, fs_.speed, beta_);
}

}  // namespace halvane::suscap
