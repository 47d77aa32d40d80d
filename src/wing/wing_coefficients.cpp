#include "wing/wing_coefficients.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>

#include "common/dense_solver.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::wing::coefficients {

namespace {

using Eigen::MatrixX3d;
using Eigen::Vector3d;
using Eigen::VectorXd;

constexpr double PI = std::numbers::pi;
const Vector3d EX(1.0, 0.0, 0.0);

double radians(double deg) { return deg * PI / 180.0; }

void check_values(const WingShape& s, const std::vector<double>& values) {
    if (s.etas.empty()) throw InvalidValue("翼形状の断面がありません");
    if (values.size() != s.etas.size()) throw InvalidValue("翼形状の断面値の数が断面位置の数と合いません");
}

void check_stages(const WingShape& s) {
    if (s.dihedral_deg.size() >= s.etas.size() && !s.dihedral_deg.empty())
        throw InvalidValue("上反角の数は断面の数より少なくしてください");
}

double interpolate(const WingShape& s, const std::vector<double>& values, double eta) {
    check_values(s, values);
    return interp(std::abs(eta), eigen_view(s.etas), eigen_view(values));
}

// The values checked and bound once for all the positions (the sampled
// integrals below take 20,000 of them), each interpolated as alone.
VectorXd interpolate(const WingShape& s, const std::vector<double>& values, const VectorXd& eta) {
    VectorXd out(eta.size());
    if (eta.size() == 0) return out;
    check_values(s, values);
    const Eigen::Ref<const VectorXd> xp(eigen_view(s.etas));
    const StridedValues fp(eigen_view(values));
    for (Eigen::Index i = 0; i < eta.size(); ++i) out[i] = interp(std::abs(eta[i]), xp, fp);
    return out;
}

// The midpoints (k + 0.5) / samples, k = 0 .. samples - 1.
VectorXd midpoints(int samples) {
    VectorXd eta(samples);
    for (int k = 0; k < samples; ++k) eta[k] = (k + 0.5) / samples;
    return eta;
}

// Velocity at x0 of a segment x1 -> x2 whose circulation runs from x2 to x1.
Vector3d wgb(const Vector3d& x0, const Vector3d& x1, const Vector3d& x2) {
    const Vector3d a = x1 - x0, b = x2 - x0, l = x2 - x1;
    const double ll = l.norm();
    const Vector3d d = a.cross(b) / ll;
    const Vector3d f = ((a / a.norm() - b / b.norm()).dot(l / ll)) * d;
    return f / (4.0 * PI * d.squaredNorm());
}

// Semi-infinite vortex along x from far downstream into x1.
Vector3d wgt(const Vector3d& x0, const Vector3d& x1) {
    const Vector3d a = x1 - x0;
    const Vector3d d = a.cross(a + EX);
    const Vector3d f = (1.0 + (a / a.norm()).dot(EX)) * d;
    return f / (4.0 * PI * d.squaredNorm());
}

// Infinite vortex through x1 parallel to x.
Vector3d wgt_inf(const Vector3d& x0, const Vector3d& x1) {
    const Vector3d a = x1 - x0;
    const Vector3d d = a.cross(a + EX);
    return d / (2.0 * PI * d.squaredNorm());
}

Vector3d row(const MatrixX3d& m, Eigen::Index i) { return m.row(i).transpose(); }

// What the rows take of the planform alone, whatever the flight condition.
struct ShapeFigures {
    PlanformMetrics metrics;
    EquivalentAngles angles;
    double taper = 0.0;
};

// The figures of a shape, those of the last shape asked kept: they are sums
// over 20,000 span stations each, and every page of an analysis window holds
// a table of the same wing, refreshed again at each angle of attack typed.
// Keyed on the exact shape, as the tables' models are.
ShapeFigures shape_figures(const WingShape& shape) {
    static std::mutex mutex;
    static std::optional<std::pair<WingShape, ShapeFigures>> last;
    {
        std::lock_guard lock(mutex);
        if (last && last->first == shape) return last->second;
    }
    const ShapeFigures figures{shape.planform_metrics(), shape.equivalent_angles(), equivalent_taper(shape)};
    std::lock_guard lock(mutex);
    last.emplace(shape, figures);
    return figures;
}

}  // namespace

double WingShape::chord(double eta) const { return interpolate(*this, chords_m, eta); }
double WingShape::twist(double eta) const { return interpolate(*this, twist_deg, eta); }
VectorXd WingShape::chord(const VectorXd& eta) const { return interpolate(*this, chords_m, eta); }
VectorXd WingShape::leading_edge(const VectorXd& eta) const { return interpolate(*this, le_m, eta); }
VectorXd WingShape::twist(const VectorXd& eta) const { return interpolate(*this, twist_deg, eta); }

double WingShape::height(double eta) const {
    check_stages(*this);
    const double e = std::abs(eta);
    double h = 0.0;
    for (std::size_t i = 0; i < dihedral_deg.size(); ++i) {
        const double length = std::min(std::max(e - etas[i], 0.0), etas[i + 1] - etas[i]);
        h += length * std::tan(radians(dihedral_deg[i]));
    }
    return h;
}

VectorXd WingShape::height(const VectorXd& eta) const {
    VectorXd out(eta.size());
    for (Eigen::Index i = 0; i < eta.size(); ++i) out[i] = height(eta[i]);
    return out;
}

double WingShape::local_dihedral_deg(double eta) const {
    check_stages(*this);
    const double e = std::abs(eta);
    double out = 0.0;
    for (std::size_t i = 0; i < dihedral_deg.size(); ++i)
        if (etas[i] <= e && e <= etas[i + 1]) out = dihedral_deg[i];
    return out;
}

PlanformMetrics WingShape::planform_metrics(int samples) const {
    if (samples < 1) throw InvalidValue("標本数は 1 以上にしてください");
    double sum = 0.0, sum2 = 0.0;
    const VectorXd chords = chord(midpoints(samples));
    for (int k = 0; k < samples; ++k) {
        const double c = chords[k];
        sum += c;
        sum2 += c * c;
    }
    PlanformMetrics m;
    m.mean_chord_m = sum / samples;
    m.area_m2 = 2.0 * half_span_m * m.mean_chord_m;
    m.mac_m = (sum2 / samples) / std::max(m.mean_chord_m, 1e-12);
    return m;
}

EquivalentAngles WingShape::equivalent_angles(int samples, const std::optional<std::string>& sweep_reference) const {
    if (samples < 2) throw InvalidValue("等価角の標本数は 2 以上にしてください");
    const std::string ref = sweep_reference && !sweep_reference->empty() ? *sweep_reference : SWEEP_REFERENCE;
    const int n = samples;
    const VectorXd eta = midpoints(n);
    const VectorXd c = chord(eta);
    VectorXd x = leading_edge(eta);
    if (ref == "quarter_chord") x += 0.25 * c;
    double w_sum = 0.0, dihedral = 0.0, sweep = 0.0;
    for (int k = 0; k < n; ++k) {
        const int lo = k == 0 ? 0 : (k == n - 1 ? n - 2 : k - 1);
        const int hi = k == 0 ? 1 : (k == n - 1 ? n - 1 : k + 1);
        const double slope = (x[hi] - x[lo]) / (half_span_m * (eta[hi] - eta[lo]));
        const double w = eta[k] * c[k];
        w_sum += w;
        dihedral += w * local_dihedral_deg(eta[k]);
        sweep += w * std::atan(slope) * 180.0 / PI;
    }
    return {dihedral / w_sum, sweep / w_sum};
}

double equivalent_taper(const WingShape& shape, int samples) {
    if (samples < 1) throw InvalidValue("標本数は 1 以上にしてください");
    double num = 0.0, den = 0.0;
    const VectorXd etas = midpoints(samples);
    const VectorXd chords = shape.chord(etas);
    for (int k = 0; k < samples; ++k) {
        const double eta = etas[k];
        const double c = chords[k];
        num += eta * eta * c;
        den += eta * c;
    }
    const double eta_w = num / std::max(den, 1e-12);
    return shape.chord(eta_w) / std::max(shape.chord(0.0), 1e-12);
}

WingShape shape_from_airframe(const aircraft::AircraftSpec& spec) {
    WingShape s;
    s.half_span_m = std::max(spec.span_m * 0.5, 1e-06);
    for (const auto& section : spec.planform_sections()) {
        s.etas.push_back(section.s);
        s.chords_m.push_back(section.chord_m);
    }
    // The dihedral changes at the airframe's break wherever the planform
    // stations lie: a break inside a stage becomes a station of its own (the
    // chord straight between its neighbours), so that the stage dihedrals
    // below follow the airframe rather than moving the break to a station.
    const double brk = spec.dihedral_break;
    if (spec.dihedral_deg != spec.dihedral_outer_deg && brk > 0.0 && brk < 1.0) {
        for (std::size_t i = 0; i + 1 < s.etas.size(); ++i) {
            const double e0 = s.etas[i], e1 = s.etas[i + 1];
            if (brk > e0 + 1e-09 && brk < e1 - 1e-09) {
                const double t = (brk - e0) / (e1 - e0);
                const double chord = s.chords_m[i] + t * (s.chords_m[i + 1] - s.chords_m[i]);
                s.etas.insert(s.etas.begin() + static_cast<std::ptrdiff_t>(i + 1), brk);
                s.chords_m.insert(s.chords_m.begin() + static_cast<std::ptrdiff_t>(i + 1), chord);
                break;
            }
        }
    }
    // The quarter-chord line is straight and swept by sweep_deg.
    const double slope = std::tan(radians(spec.sweep_deg));
    const double root_chord = s.chords_m.front();
    for (std::size_t k = 0; k < s.etas.size(); ++k) {
        s.le_m.push_back(slope * s.half_span_m * s.etas[k] + 0.25 * (root_chord - s.chords_m[k]));
        s.twist_deg.push_back(spec.twist_deg * s.etas[k]);
    }
    for (std::size_t i = 0; i + 1 < s.etas.size(); ++i)
        s.dihedral_deg.push_back(s.etas[i + 1] <= spec.dihedral_break + 1e-09 ? spec.dihedral_deg
                                                                                : spec.dihedral_outer_deg);
    return s;
}

// ---------------------------------------------------------------------------

WeissingerModel::~WeissingerModel() = default;

WeissingerModel::WeissingerModel(const WingShape& shape, int n) : shape_(shape), n_(n) {
    if (n < 1) throw InvalidValue("半翼の帯数は 1 以上にしてください");
    const int N = 2 * n;
    const double half = shape.half_span_m;
    const double dth = PI / (2.0 * n);
    VectorXd eta_e(N + 1), eta_c(N);
    for (int k = 0; k <= N; ++k) eta_e[k] = std::sin(-PI / 2.0 + k * dth);
    eta_e[n] = 0.0;
    for (int j = 0; j < N; ++j) eta_c[j] = std::sin(-PI / 2.0 + (j + 0.5) * dth);

    auto bound_point = [&](const VectorXd& eta, MatrixX3d& points, VectorXd& c) {
        c = shape.chord(eta) / half;
        const VectorXd x_rear = shape.leading_edge(eta) / half + 0.25 * c;
        const VectorXd h = shape.height(eta);
        points.resize(eta.size(), 3);
        points.col(0) = -x_rear;
        points.col(1) = eta;
        points.col(2) = -h;
    };
    bound_point(eta_e, x_, c_edge_);
    xtv_ = x_;
    xtv_.col(0) -= c_edge_ / 3.0;
    bound_point(eta_c, xbv_, c_);
    xbc_ = xbv_;
    xbc_.col(0) -= 0.5 * c_;
    eta_c_ = eta_c;

    dy_.resize(N);
    nvect_.resize(N, 3);
    for (int j = 0; j < N; ++j) {
        const Vector3d raw = (row(x_, j) - row(xbc_, j)).cross(row(x_, j + 1) - row(xbc_, j)) / (0.5 * c_[j]);
        dy_[j] = raw.norm();
        nvect_.row(j) = (raw / dy_[j]).transpose();
    }
    S_ = c_.dot(dy_);
    MAC_ = c_.cwiseProduct(c_).dot(dy_) / S_;
    AR_ = 4.0 / S_;
    dx_ = x_.bottomRows(N) - x_.topRows(N);
    if (!x_.allFinite() || !xbc_.allFinite() || !nvect_.allFinite() || !std::isfinite(S_) || !std::isfinite(MAC_) ||
        S_ <= 0.0)
        throw InvalidValue("翼の形状から渦模型を作れません(有限でない値か面積のない翼です)");

    wnG_.resize(N, N);
    for (int i = 0; i < N; ++i) {
        const Vector3d x0 = row(xbc_, i);
        const Vector3d nv = row(nvect_, i);
        std::vector<Vector3d> wt(N + 1);
        for (int k = 0; k <= N; ++k) wt[k] = wgt(x0, row(x_, k));
        for (int j = 0; j < N; ++j) {
            const Vector3d w = wgb(x0, row(x_, j + 1), row(x_, j)) + wt[j] - wt[j + 1];
            wnG_(i, j) = w.dot(nv);
        }
    }
    factors_ = wnG_;
    lu_ = std::make_unique<DenseLu>(factors_, 1);
    if (lu_->singular()) throw SingularSystem("Weissinger 法の影響係数行列が特異です");

    w_inf_.resize(N);
    for (int j = 0; j < N; ++j) {
        w_inf_[j].resize(N + 1, 3);
        for (int k = 0; k <= N; ++k) w_inf_[j].row(k) = 0.5 * wgt_inf(row(xbv_, j), row(x_, k)).transpose();
    }
}

MatrixX3d WeissingerModel::velocity(const MatrixX3d& points, const Vector3d& centre, double alpha, double beta,
                                     double p, double r) {
    const Vector3d free(-std::cos(alpha) * std::cos(beta), -std::cos(alpha) * std::sin(beta), -std::sin(alpha));
    const Vector3d omega(p, 0.0, r);
    MatrixX3d out(points.rows(), 3);
    for (Eigen::Index i = 0; i < points.rows(); ++i)
        out.row(i) = (free + (row(points, i) - centre).cross(omega)).transpose();
    return out;
}

Coefficients WeissingerModel::coefficients(double alpha, double beta, double p, double r) const {
    const int N = strips();
    const VectorXd twist = shape_.twist(eta_c_) * (PI / 180.0);
    const Vector3d spar(0.0, 1.0, 0.0);
    // The rates turn the wing about the moment point, the root quarter chord,
    // so that a pure rate adds no sideslip or incidence there.
    const Vector3d x_root = row(x_, n_);
    const MatrixX3d u_c = velocity(xbc_, x_root, alpha, beta, p, r);
    VectorXd un(N);
    for (int j = 0; j < N; ++j) {
        const Vector3d nv0 = row(nvect_, j);
        const Vector3d nv = (nv0 + twist[j] * spar.cross(nv0)).normalized();
        un[j] = row(u_c, j).dot(nv);
    }
    const VectorXd gamma = lu_->solve(-un);

    VectorXd d_gamma(N + 1);
    d_gamma[0] = gamma[0];
    for (int k = 1; k < N; ++k) d_gamma[k] = gamma[k] - gamma[k - 1];
    d_gamma[N] = -gamma[N - 1];

    const MatrixX3d u_b = velocity(xbv_, x_root, alpha, beta, p, r);
    const MatrixX3d u_t = velocity(xtv_, x_root, alpha, beta, p, r);
    Vector3d f_bv = Vector3d::Zero(), f_di = Vector3d::Zero(), f_tv = Vector3d::Zero();
    Vector3d m_bv = Vector3d::Zero(), m_di = Vector3d::Zero(), m_tv = Vector3d::Zero();
    for (int j = 0; j < N; ++j) {
        const Vector3d dx = row(dx_, j);
        const Vector3d arm = row(xbv_, j) - x_root;
        const Vector3d fb = gamma[j] * row(u_b, j).cross(dx);
        const Vector3d w_ind = w_inf_[j].transpose() * d_gamma;
        const Vector3d fd = gamma[j] * w_ind.cross(dx);
        f_bv += fb;
        f_di += fd;
        m_bv += arm.cross(fb);
        m_di += arm.cross(fd);
    }
    for (int k = 0; k <= N; ++k) {
        const double length = (row(x_, k) - row(xtv_, k)).norm();
        const double strength = d_gamma[k] * length * 3.0 * 0.75;
        const Vector3d f = row(u_t, k).cross(strength * EX);
        f_tv += f;
        m_tv += (row(xtv_, k) - x_root).cross(f);
    }
    auto scale_force = [&](const Vector3d& f) -> Vector3d { return f / (0.5 * S_); };
    auto scale_moment = [&](const Vector3d& m) -> Vector3d {
        Vector3d out = m / S_;
        out[1] /= 0.5 * MAC_;
        return out;
    };
    Coefficients c;
    c.force = scale_force(f_bv) + scale_force(f_di) + scale_force(f_tv);
    c.moment = scale_moment(m_bv) + scale_moment(m_di) + scale_moment(m_tv);
    c.moment_tv = scale_moment(m_tv);
    const VectorXd weight = gamma.cwiseProduct(dy_);
    const double total = weight.sum();
    if (std::abs(total) > 1e-12)
        c.centre = (xbv_.transpose() * weight) / total;
    else
        c.centre = xbv_.colwise().mean().transpose();
    return c;
}

WindAxis WeissingerModel::wind_axis(double alpha, const Vector3d& force) {
    const double cx = force[0], cz = force[2];
    return {-cz * std::cos(alpha) + cx * std::sin(alpha), -cx * std::cos(alpha) - cz * std::sin(alpha)};
}

// ---------------------------------------------------------------------------

std::string number(std::optional<double> value, int digits) {
    if (!value) return {};
    // printf's "%.5f", whose negative zero keeps its minus sign ("-0.00000").
    if (std::isfinite(*value)) return cformat("%.*f", digits, *value);
    return format_real(*value, digits);
}

std::vector<CoefficientRow> compute_rows(const aircraft::AircraftSpec& spec, double alpha_deg, double beta_deg,
                                         double roll_rate, double yaw_rate, const WeissingerModel* model) {
    const WingShape shape = shape_from_airframe(spec);
    std::unique_ptr<WeissingerModel> own;
    if (!model) {
        own = std::make_unique<WeissingerModel>(shape);
        model = own.get();
    }
    const double half = shape.half_span_m;
    const double alpha = radians(alpha_deg), beta = radians(beta_deg), p = roll_rate, r = yaw_rate;
    const Coefficients base = model->coefficients(alpha, beta, p, r);
    const WindAxis wind = WeissingerModel::wind_axis(alpha, base.force);
    const double span = 2.0 * half;
    const ShapeFigures figures = shape_figures(shape);
    const PlanformMetrics& metrics = figures.metrics;
    const double ar = span * span / metrics.area_m2;
    const double efficiency =
        wind.drag > 1e-9 ? wind.lift * wind.lift / (PI * model->AR() * wind.drag) : std::nan("");
    const double eff_ar = efficiency * ar;
    const EquivalentAngles& angles = figures.angles;

    // Moments at the base point ± STEP in each of α, β, p̂, r̂.
    std::array<std::array<double, 4>, 3> derivatives{};
    for (int which = 0; which < 4; ++which) {
        std::array<double, 4> plus{alpha, beta, p, r}, minus{alpha, beta, p, r};
        plus[which] += STEP;
        minus[which] -= STEP;
        const Vector3d m1 = model->coefficients(plus[0], plus[1], plus[2], plus[3]).moment;
        const Vector3d m0 = model->coefficients(minus[0], minus[1], minus[2], minus[3]).moment;
        for (int index = 0; index < 3; ++index) derivatives[index][which] = (m1[index] - m0[index]) / (2.0 * STEP);
    }
    const double lift_plus = WeissingerModel::wind_axis(alpha + STEP, model->coefficients(alpha + STEP, beta, p, r).force).lift;
    const double lift_minus =
        WeissingerModel::wind_axis(alpha - STEP, model->coefficients(alpha - STEP, beta, p, r).force).lift;
    const double lift_slope = (lift_plus - lift_minus) / (2.0 * STEP);
    const double x_ac = -base.centre[0] * half;
    const double z_ac = -base.centre[2] * half;

    std::vector<CoefficientRow> rows;
    rows.reserve(44);
    auto add = [&](std::string label, std::string value, std::string unit) {
        rows.push_back({std::move(label), std::move(value), std::move(unit)});
    };
    add("迎角", format_g(alpha_deg), "deg");
    add("横滑り角", format_g(beta_deg), "deg");
    add("ロール角速度", format_g(roll_rate), "-");
    add("ヨー角速度", format_g(yaw_rate), "-");
    add("高度", "", "m");
    add("翼面積", number(metrics.area_m2), "m²");
    add("翼幅", number(span), "m");
    add("アスペクト比", number(ar), "");
    add("幾何平均翼弦", number(metrics.mean_chord_m), "m");
    add("空力平均翼弦", number(metrics.mac_m), "m");
    add("MAC/c", number(metrics.mac_m / metrics.mean_chord_m), "");
    add("空力効率", number(efficiency), "");
    add("e*c/MAC", number(efficiency * metrics.mean_chord_m / metrics.mac_m), "");
    add("揚力係数z", number(wind.lift), "");
    add("揚力係数y", number(base.force[1]), "");
    add("抗力係数", number(wind.drag), "");
    add("空力中心X", number(x_ac), "m");
    add("空力中心Z", number(z_ac), "m");
    add("揚力傾斜", number(lift_slope), "/rad");
    add("有効アスペクト比", number(eff_ar), "");
    add("等価テーパー比", number(figures.taper), "");
    add("等価上反角", number(angles.dihedral_deg), "deg");
    add("等価後退角", number(angles.sweep_deg), "deg");
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) add(std::string("C") + axes[i], number(base.force[i]), "");
    const char* moments[3] = {"Cl", "Cm", "Cn"};
    for (int i = 0; i < 3; ++i) add(moments[i], number(base.moment[i]), "");
    for (int i = 0; i < 3; ++i) add(std::string(moments[i]) + "_tv", number(base.moment_tv[i]), "");
    const char* suffixes[4] = {"alpha", "beta", "p", "n"};
    for (int i = 0; i < 3; ++i)
        for (int w = 0; w < 4; ++w) add(std::string(moments[i]) + "/" + suffixes[w], number(derivatives[i][w]), "");
    return rows;
}

}  // namespace halvane::wing::coefficients
