#include "airfoil_theory/mizuno_bem.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "common/atomic_file.h"
#include "common/data_location.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"

namespace halvane::mizuno_bem {

namespace {

constexpr double kPi = std::numbers::pi;

// (a - b)/(c - e); a zero divisor means a reference point on a node.
cd dv(cd a, cd b, cd c, cd e) {
    const cd d = c - e;
    if (d == cd(0.0, 0.0)) throw InvalidValue("参照点が境界要素の節点に重なっています");
    return (a - b) / d;
}

cd log_of(cd v) {
    if (v == cd(0.0, 0.0)) throw InvalidValue("参照点が境界要素の節点に重なっています");
    return std::log(v);
}

// Largest distance between two nodes.
double diameter(const std::vector<cd>& z) {
    double c = 0.0;
    for (size_t i = 0; i < z.size(); ++i)
        for (size_t j = i + 1; j < z.size(); ++j) c = std::max(c, std::abs(z[i] - z[j]));
    return c;
}

}  // namespace

cd Case::u_ccvel() const {
    const double theta = u_ang * (kPi / 180.0);
    return {u_vel * std::cos(theta), (-u_vel) * std::sin(theta)};
}

bool Case::is_closed() const {
    if (z.empty()) return false;
    return std::fabs(z.front().real() - z.back().real()) < EPS && std::fabs(z.front().imag() - z.back().imag()) < EPS;
}

std::vector<Result::Row> Result::table() const {
    std::vector<Row> rows;
    for (int k = 0; k <= case_.n_sng(); ++k)
        rows.push_back({k + 1, case_.z[static_cast<size_t>(k)].real(), case_.z[static_cast<size_t>(k)].imag(),
                        gamma[static_cast<size_t>(k) + 1]});
    return rows;
}

namespace {

// Entry 0 zero, entry k the midpoint of element k.
std::vector<cd> ref_calc(const std::vector<cd>& z) {
    std::vector<cd> zr{cd(0.0, 0.0)};
    for (size_t k = 1; k < z.size(); ++k) zr.push_back((z[k - 1] + z[k]) / 2.0);
    return zr;
}

// The element rows 1..n of the system, which hang on the nodes alone.
Matrix1 mk_matrix(int n, const std::vector<cd>& z, const std::vector<cd>& zr, bool calc2_as_printed) {
    if (static_cast<int>(z.size()) < n + 1 || static_cast<int>(zr.size()) < n + 1)
        throw InvalidValue("節点の数が要素数に足りません");
    std::vector<cd> zz{cd(0.0, 0.0)};
    zz.insert(zz.end(), z.begin(), z.end());
    const size_t size = static_cast<size_t>(n) + 3;
    Matrix1 A(size, std::vector<double>(size, 0.0));
    const auto node = [&](int j) { return zz[static_cast<size_t>(j)]; };
    const auto l_elem = [&](int k) {
        const double l = std::abs(node(k + 1) - node(k));
        if (l == 0.0) throw InvalidValue("長さ0の境界要素があります（連続する節点が一致しています）");
        return cd(l, 0.0);
    };
    const cd two_pi(2.0 * kPi, 0.0);
    const cd one(1.0, 0.0), minus_one(-1.0, 0.0);
    for (int k = 1; k <= n; ++k) {
        const cd r = zr[static_cast<size_t>(k)];
        const cd lk = l_elem(k);
        auto& row = A[static_cast<size_t>(k)];
        {  // first node: the start-node share of element 1
            const cd p1 = l_elem(1) / (two_pi * lk);
            const cd p2 = dv(node(k + 1), node(k), node(2), node(1));
            const cd p3 = dv(node(2), r, node(2), node(1));
            const cd p4 = log_of(dv(node(2), r, node(1), r));
            row[1] = (p1 * (p2 * (minus_one + p3 * p4))).real();
        }
        for (int j = 2; j <= n; ++j) {  // interior nodes: end of element j-1, start of element j
            const cd p1 = (node(k + 1) - node(k)) / (two_pi * lk);
            const cd p2 = l_elem(j - 1) / (node(j) - node(j - 1));
            const cd p3 = dv(node(j - 1), r, node(j), node(j - 1));
            const cd p4 = log_of(dv(node(j), r, node(j - 1), r));
            const cd p5 = l_elem(j) / (node(j + 1) - node(j));
            const cd p6 = dv(node(j + 1), r, node(j + 1), node(j));
            const cd p7 = log_of(dv(node(j + 1), r, node(j), r));
            const cd p8 = p2 * (one - p3 * p4);
            const cd p9 = p5 * (minus_one + p6 * p7);
            row[static_cast<size_t>(j)] = (p1 * (p8 + p9)).real();
        }
        {  // last node: the end-node share of element n
            const cd c = calc2_as_printed ? minus_one : one;
            const cd p1 = l_elem(n) / (two_pi * lk);
            const cd p2 = dv(node(k + 1), node(k), node(n + 1), node(n));
            const cd p3 = dv(node(n), r, node(n + 1), node(n));
            const cd p4 = log_of(dv(node(n + 1), r, node(n), r));
            row[static_cast<size_t>(n) + 1] = (p1 * (p2 * (c - p3 * p4))).real();
        }
    }
    return A;
}

// The right-hand side of the element rows: the normal component of the free
// stream u - iv at each element; the Kutta row's entry is 0.
std::vector<double> mk_rhs(int n, const std::vector<cd>& z, cd u_ccvel) {
    std::vector<double> B(static_cast<size_t>(n) + 3, 0.0);
    for (int k = 1; k <= n; ++k) {
        const cd d = z[static_cast<size_t>(k)] - z[static_cast<size_t>(k) - 1];
        B[static_cast<size_t>(k)] = -((u_ccvel * d) / cd(std::abs(d), 0.0)).imag();
    }
    return B;
}

// Row n_sng + 1: gamma_{n+1} = 0 for an open contour, gamma_1 + gamma_{n+1} = 0
// for a closed one.
void aw_kutta(int n_sng, const std::vector<cd>& z, Matrix1& A) {
    auto& row = A[static_cast<size_t>(n_sng) + 1];
    for (int j = 1; j <= n_sng + 1; ++j) row[static_cast<size_t>(j)] = 0.0;
    row[static_cast<size_t>(n_sng) + 1] = 1.0;
    if (std::fabs(z.front().real() - z.back().real()) < EPS && std::fabs(z.front().imag() - z.back().imag()) < EPS)
        row[1] = 1.0;
}

constexpr const char* SINGULAR_BEM = "境界要素法の連立方程式が特異で解けません（節点の配置を確認してください）";

// Rows and columns 1..n of a as a dense matrix.
Eigen::MatrixXd dense_matrix(int n, const Matrix1& a) {
    Eigen::MatrixXd m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i - 1, j - 1) = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return m;
}

// Solves entries 1..n of b by the factors; the others stay those of b.
std::vector<double> solve_by(const DenseLu& lu, const std::vector<double>& b) {
    const Eigen::Index n = lu.size();
    Eigen::VectorXd rhs(n);
    for (Eigen::Index i = 1; i <= n; ++i) rhs[i - 1] = b[static_cast<size_t>(i)];
    Eigen::VectorXd x;
    try {
        x = lu.solve(rhs);
    } catch (const SingularSystem&) {
        throw SingularSystem(SINGULAR_BEM);
    }
    std::vector<double> out = b;
    for (Eigen::Index i = 1; i <= n; ++i) out[static_cast<size_t>(i)] = x[i - 1];
    return out;
}

}  // namespace

std::vector<double> gauss(int n, const Matrix1& a, const std::vector<double>& b) {
    Eigen::MatrixXd m = dense_matrix(n, a);
    return solve_by(DenseLu(m, 1), b);
}

NodeSystem::NodeSystem(std::vector<cd> z, bool calc2_as_printed) : _z(std::move(z)) {
    const int n = static_cast<int>(_z.size()) - 1;
    if (n + 1 > NSNGMAX) throw InvalidValue("分割数が nsngmax=" + std::to_string(NSNGMAX) + " を超えている");
    if (n < 1) throw InvalidValue("境界要素の節点が2つ未満です");
    _zr = ref_calc(_z);
    _a = mk_matrix(n, _z, _zr, calc2_as_printed);
    aw_kutta(n, _z, _a);
    _chord = diameter(_z);
    _factors = dense_matrix(n + 1, _a);
    _lu.emplace(_factors, 1);
}

Result NodeSystem::solve(const std::string& name, double u_vel, double u_ang) const {
    const int n = static_cast<int>(_z.size()) - 1;
    Result r;
    r.case_ = Case{name, u_vel, u_ang, _z};
    r.zr = _zr;
    r.A = _a;
    r.B0 = mk_rhs(n, _z, r.case_.u_ccvel());
    r.gamma = solve_by(*_lu, r.B0);
    double circulation = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double l = std::abs(_z[static_cast<size_t>(k)] - _z[static_cast<size_t>(k) - 1]);
        circulation = circulation + (0.5 * (r.gamma[static_cast<size_t>(k)] + r.gamma[static_cast<size_t>(k) + 1])) * l;
    }
    r.circulation = circulation;
    r.cl = u_vel != 0.0 && _chord != 0.0 ? (-2.0 * circulation) / (u_vel * _chord) : std::nan("");
    return r;
}

Result sng_b(const Case& c, bool calc2_as_printed) {
    return NodeSystem(c.z, calc2_as_printed).solve(c.name, c.u_vel, c.u_ang);
}

}  // namespace halvane::mizuno_bem
