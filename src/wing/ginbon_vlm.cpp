#include "wing/ginbon_vlm.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/airfoil_source.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "common/text.h"
#include "wing/lattice_services.h"

namespace halvane::wing::ginbon {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

constexpr double EPS = 1e-12;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A leg of no length leaves the bound vortices without a wake, one of
// negative length sheds it upstream, and a NaN leg is dropped by the
// velocity kernel: each would still give a solution.
void check_wake_length(const LatticeOptions& o) {
    if (!(o.wake_length_chords > 0.0) || !std::isfinite(o.wake_length_chords)) throw InvalidValue(BAD_WAKE);
}

void tick(const LatticeOptions& o, double value, const std::string& message) {
    if (o.progress) o.progress(value, message);
    if (o.cancel && o.cancel()) throw Cancelled(STOPPED);
}

// Velocities of elements (points x elements) as 3-vectors.
Vector3d at(const lattice::InducedVelocities& v, Eigen::Index p, Eigen::Index e) {
    return {v.x(p, e), v.y(p, e), v.z(p, e)};
}

Eigen::Matrix<double, Eigen::Dynamic, 3> as_points(const Points3& p) { return p; }

// The influence matrix of the elements at the control points and the
// circulations of both cases (the requested angle and delta more), with
// the condition number from the singular values and the residual.
MatrixXd solve_both_cases(const Points3& control, const Points3& normals,
                          const std::vector<lattice::VortexElement>& elements, const LatticeOptions& o,
                          LatticeSolution& out);

// The direction the trailing legs leave the wing in.
Vector3d wake_direction(const LatticeOptions& o) {
    const Vector3d v = freestream_vector(o.speed, o.alpha_deg, o.wake_without_sideslip ? 0.0 : o.beta_deg);
    return v / std::max(v.norm(), EPS);
}

// Past a million chords a longer trailing leg changes none of the digits the
// lattices give, while a leg longer than about 1e154 m overflows the
// velocity kernel, which then drops it: the default wing's bound vortices
// alone gave CL 0.503 in place of 0.450, reported as a result.
constexpr double LONGEST_WAKE_CHORDS = 1e6;

// The trailing leg from the trailing edge downstream.
Vector3d trailing_leg(const WingSections& s, const LatticeOptions& o) {
    return std::min(o.wake_length_chords, LONGEST_WAKE_CHORDS) * s.chord.maxCoeff() * wake_direction(o);
}

// The local velocity at each point of w: the stream v and what the elements
// of circulation gamma induce there (nothing on an element's own line).
Points3 local_velocities(const lattice::InducedVelocities& w, const Eigen::VectorXd& gamma, const Vector3d& v) {
    Points3 out(w.x.rows(), 3);
    out.col(0) = w.x * gamma;
    out.col(1) = w.y * gamma;
    out.col(2) = w.z * gamma;
    out.rowwise() += v.transpose();
    return out;
}

// The midpoints of the pieces from front.row(e) to rear.row(e).
Points3 midpoints(const Points3& front, const Points3& rear) { return 0.5 * (front + rear); }

// The chordwise pieces of vortex on the surface along the strip edges: edge e
// (0 ... n) runs from front.row(e) aft to rear.row(e) carrying the net
// circulation gamma[e - 1] - gamma[e] (a tip edge its one strip's), and in
// the local velocity v.row(e) at its midpoint takes rho (net) v x l: in
// sideslip the spanwise stream gives lift, the normal velocity (the stream's
// and the downwash) a side force. Each piece's force goes half to either
// strip beside it (a tip edge's wholly to its strip), into force, and its
// moment about that strip's arm point into couple when one is given.
void add_chordwise_pieces(const Points3& front, const Points3& rear, const Eigen::RowVectorXd& gamma, int offset,
                          const Points3& velocity, double rho, const Points3& arms, Points3& force, Points3* couple) {
    const Eigen::Index n = gamma.size();
    for (Eigen::Index e = 0; e <= n; ++e) {
        const Vector3d v = velocity.row(e).transpose();
        const double left = e > 0 ? gamma[e - 1] : 0.0, right = e < n ? gamma[e] : 0.0;
        const Vector3d a = front.row(e).transpose(), l = Vector3d(rear.row(e).transpose()) - a;
        const Vector3d f = rho * (left - right) * v.cross(l);
        const double share = e > 0 && e < n ? 0.5 : 1.0;
        for (const Eigen::Index strip : {e - 1, e}) {
            if (strip < 0 || strip >= n) continue;
            const Eigen::Index k = offset + strip;
            force.row(k) += share * f.transpose();
            if (couple) couple->row(k) += (share * (a + 0.5 * l - Vector3d(arms.row(k).transpose())).cross(f)).transpose();
        }
    }
}

}  // namespace

WingSections::WingSections(VectorXd y_, VectorXd x_le_, VectorXd z_le_, VectorXd chord_, VectorXd twist_deg_,
                           VectorXd camber_m_, VectorXd camber_p_)
    : y(std::move(y_)),
      x_le(std::move(x_le_)),
      z_le(std::move(z_le_)),
      chord(std::move(chord_)),
      twist_deg(std::move(twist_deg_)),
      camber_m(std::move(camber_m_)),
      camber_p(std::move(camber_p_)) {
    const Eigen::Index n = y.size();
    const std::pair<const char*, const VectorXd*> fields[]{{"x_le", &x_le},         {"z_le", &z_le},
                                                           {"chord", &chord},       {"twist_deg", &twist_deg},
                                                           {"camber_m", &camber_m}, {"camber_p", &camber_p}};
    for (const auto& [name, field] : fields) {
        if (field->size() != n) throw InvalidValue(std::string(name) + " の要素数が y と一致しません");
    }
    if (n < 2) throw InvalidValue("span station は最低 2 点必要です");
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        if (!(y[i + 1] - y[i] > 0.0)) throw InvalidValue("y は昇順にしてください");
    }
    if (!(chord.array() > 0.0).all()) throw InvalidValue("コード長はすべて正である必要があります");
    camber_m = camber_m.cwiseMax(0.0);
    camber_p = camber_p.cwiseMax(0.05).cwiseMin(0.95);
}

SectionProperties section_properties(const WingSections& s, double y) {
    return {interp(y, s.y, s.x_le),      interp(y, s.y, s.z_le),     interp(y, s.y, s.chord),
            interp(y, s.y, s.twist_deg), interp(y, s.y, s.camber_m), interp(y, s.y, s.camber_p)};
}

std::pair<double, double> naca_mean_camber(double xi, double chord, double m, double p) {
    xi = std::clamp(xi, 0.0, 1.0);
    if (m <= 0.0 || p <= 0.0 || p >= 1.0) return {0.0, 0.0};
    if (xi < p) return {chord * m / (p * p) * (2.0 * p * xi - xi * xi), 2.0 * m / (p * p) * (p - xi)};
    const double q = (1.0 - p) * (1.0 - p);
    return {chord * m / q * ((1.0 - 2.0 * p) + 2.0 * p * xi - xi * xi), 2.0 * m / q * (p - xi)};
}

Vector3d surface_point(const WingSections& s, double y, double xi) {
    const SectionProperties sp = section_properties(s, y);
    const double zc = naca_mean_camber(xi, sp.chord, sp.camber_m, sp.camber_p).first;
    const double th = radians(sp.twist_deg);
    const double xl = xi * sp.chord;
    return {sp.x_le + xl * std::cos(th) + zc * std::sin(th), y, sp.z_le - xl * std::sin(th) + zc * std::cos(th)};
}

Vector3d surface_normal(const WingSections& s, double y, double xi) {
    const double y0 = s.y[0], y1 = s.y[s.y.size() - 1];
    const double h = std::max(std::abs(y1 - y0) * 1e-06, 1e-07);
    const Vector3d tc = surface_point(s, y, std::min(1.0, xi + 1e-05)) - surface_point(s, y, std::max(0.0, xi - 1e-05));
    const Vector3d ts = surface_point(s, std::min(y1, y + h), xi) - surface_point(s, std::max(y0, y - h), xi);
    Vector3d n = tc.cross(ts);
    // Degenerate when the two tangents are (nearly) parallel or one is
    // missing, judged against their own lengths: a fixed floor refused every
    // wing of a few centimetres' span, whose tangents are that short.
    if (!(n.norm() > 1e-12 * tc.norm() * ts.norm())) throw InvalidValue("翼面法線が定義できません(平面形を確認してください)");
    n /= n.norm();
    if (n.z() < 0.0) n = -n;
    return n;
}

namespace {

// The chord fraction of the built-in section's largest camber.
constexpr double BUILT_IN_CAMBER_POSITION = 0.5;

}  // namespace

std::pair<double, double> camber_from_airfoil(int airfoil_id, const aircraft::AircraftSpec& spec) {
    std::shared_ptr<const Eigen::MatrixX2d> points;
    if (airfoil_id != 0) points = airfoil_source::coordinates(airfoil_id);
    if (!points) return {spec.camber, BUILT_IN_CAMBER_POSITION};
    const auto [upper, lower] = airfoil_source::split_surfaces(airfoil_source::normalized(*points));
    const VectorXd xi = linspace(0.0, 1.0, 201);
    const VectorXd c = 0.5 * (interp(xi, upper.col(0), upper.col(1)) + interp(xi, lower.col(0), lower.col(1)));
    Eigen::Index k = 0;
    c.cwiseAbs().maxCoeff(&k);
    double m = std::abs(c[k]);
    if (spec.airfoil_scale && m > 1e-09) m = spec.camber;
    return {m, std::clamp(xi[k], 0.05, 0.95)};
}

WingSections mirror_half_wing(const VectorXd& y_half, const VectorXd& x_le_half, const VectorXd& z_le_half,
                              const VectorXd& chord_half, const VectorXd& twist_deg_half,
                              std::optional<VectorXd> camber_m_half, std::optional<VectorXd> camber_p_half) {
    const Eigen::Index n = y_half.size();
    if (n < 2) throw InvalidValue("半翼 station は最低 2 点必要です");
    if (std::abs(y_half[0]) > 1e-12) throw InvalidValue("y_half[0] は 0 にしてください");
    auto full = [n](const VectorXd& v, double sign) {
        if (v.size() != n) throw InvalidValue("station 配列の要素数が一致しません");
        VectorXd out(2 * n - 1);
        for (Eigen::Index i = 0; i < n; ++i) {
            out[n - 1 + i] = v[i];
            out[n - 1 - i] = i == 0 ? v[0] : sign * v[i];
        }
        return out;
    };
    return WingSections(full(y_half, -1.0), full(x_le_half, 1.0), full(z_le_half, 1.0), full(chord_half, 1.0),
                        full(twist_deg_half, 1.0), full(camber_m_half.value_or(VectorXd::Zero(n)), 1.0),
                        full(camber_p_half.value_or(VectorXd::Constant(n, 0.4)), 1.0));
}

WingSections sections_from_airframe(const aircraft::AircraftSpec& spec, bool camber) {
    struct Row {
        double eta, chord;
        int id;
    };
    const int fallback = spec.wing_airfoil_id;
    const double brk = std::clamp(spec.dihedral_break, 0.0, 1.0);
    std::vector<Row> rows;
    for (const aircraft::PlanformStation& st : spec.planform_stations()) {
        rows.push_back({st.s, st.chord_m, st.airfoil_id != 0 ? st.airfoil_id : fallback});
    }
    if (brk > 0.0 && brk < 1.0 &&
        std::none_of(rows.begin(), rows.end(), [brk](const Row& r) { return std::abs(r.eta - brk) < 1e-6; })) {
        int foil = fallback;
        for (const Row& r : rows) {
            if (r.eta <= brk && r.id != 0) foil = r.id;
        }
        rows.push_back({brk, spec.chord_at(brk), foil});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.eta < b.eta; });

    const double half = 0.5 * spec.span_m;
    const double sweep = std::tan(radians(spec.sweep_deg));
    const Eigen::Index n = static_cast<Eigen::Index>(rows.size());
    VectorXd y(n), x(n), z(n), c(n), t(n), m(n), p(n);
    std::map<int, std::pair<double, double>> cache;
    bool fell_back = false;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Row& r = rows[static_cast<size_t>(i)];
        y[i] = half * r.eta;
        // The sweep is that of the quarter-chord line.
        x[i] = y[i] * sweep + 0.25 * (spec.root_chord_m - r.chord);
        z[i] = aircraft::dihedral_rise(y[i], half, spec.dihedral_deg, spec.dihedral_outer_deg, brk);
        c[i] = r.chord;
        t[i] = spec.twist_deg * r.eta;
        std::pair<double, double> mp{0.0, 0.4};
        if (camber) {
            auto it = cache.find(r.id);
            if (it == cache.end()) it = cache.emplace(r.id, camber_from_airfoil(r.id, spec)).first;
            mp = it->second;
            fell_back = fell_back || airfoil_source::outline_missing(r.id);
        }
        m[i] = mp.first;
        p[i] = mp.second;
    }
    WingSections out = mirror_half_wing(y, x, z, c, t, m, p);
    out.camber_fallback = fell_back;
    return out;
}

Vector3d freestream_vector(double speed, double alpha_deg, double beta_deg) {
    const double a = radians(alpha_deg), b = radians(beta_deg);
    return speed * Vector3d(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
}

namespace {

// The vortex segments' cut-off radius, m: a fixed fraction of the span the
// grid's edges cover, so that a wing drawn smaller keeps its coefficients.
double vortex_core(const LatticeSolution& out) {
    return lattice::SEGMENT_CORE * (out.edges.maxCoeff() - out.edges.minCoeff());
}

MatrixXd solve_both_cases(const Points3& control, const Points3& normals,
                          const std::vector<lattice::VortexElement>& elements, const LatticeOptions& o,
                          LatticeSolution& out) {
    const lattice::InducedVelocities v =
        lattice::segment_velocities(as_points(control), elements, vortex_core(out));
    const Eigen::Index n = control.rows();
    MatrixXd c(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index k = 0; k < n; ++k) c(i, k) = at(v, i, k).dot(normals.row(i).transpose());
    }
    tick(o, 58, "連立方程式を解いています…");
    out.cases[0] = freestream_vector(o.speed, o.alpha_deg, o.beta_deg);
    out.cases[1] = freestream_vector(o.speed, o.alpha_deg + out.delta, o.beta_deg);
    MatrixXd rhs(n, 2);
    for (int col = 0; col < 2; ++col) rhs.col(col) = -(normals * out.cases[col]);
    out.condition = condition_number(c);
    MatrixXd factors = c;
    DenseLu lu(factors);
    if (lu.singular()) throw SingularSystem("VLMの影響係数行列が特異です(平面形を確認してください)");
    MatrixXd gamma = lu.solve_many(rhs);
    out.residual = (c * gamma - rhs).norm();
    // A residual that is not finite is a failed solve, never a result.
    if (!gamma.allFinite() || !std::isfinite(out.residual)) throw SingularSystem(NOT_FINITE);
    return gamma;
}

}  // namespace

WindAxes wind_axes(const Vector3d& vinf) {
    WindAxes w;
    w.drag = vinf / std::max(vinf.norm(), EPS);
    w.side = Vector3d::UnitZ().cross(w.drag);
    w.side = w.side.norm() < 1e-14 ? Vector3d::UnitY() : Vector3d(w.side / w.side.norm());
    const Vector3d lift = w.drag.cross(w.side);
    w.lift = lift / std::max(lift.norm(), EPS);
    return w;
}

VectorXd make_edges(double a, double b, int count, const std::string& spacing) {
    const std::string s = to_lower_ascii(spacing);
    if (s != "cosine" && s != "uniform") throw InvalidValue("spacing は 'cosine' か 'uniform' です");
    VectorXd e(count + 1);
    for (int i = 0; i <= count; ++i) {
        const double t = static_cast<double>(i) / count;
        e[i] = a + (b - a) * (s == "cosine" ? 0.5 * (1.0 - std::cos(std::numbers::pi * t)) : t);
    }
    return e;
}

double reference_area(const WingSections& s) { return trapz(s.chord, s.y); }

double mean_aerodynamic_chord(const WingSections& s) {
    const VectorXd y = linspace(s.y[0], s.y[s.y.size() - 1], 2001);
    const VectorXd c = interp(y, s.y, s.chord);
    const double area = trapz(c, y);
    return area > 0.0 ? trapz(c.array().square().matrix(), y) / area : 0.0;
}

namespace {

// The mean surface without camber: the twisted chord line.
Vector3d plain_point(const WingSections& s, double y, double xi) {
    const SectionProperties sp = section_properties(s, y);
    const double th = radians(sp.twist_deg);
    const double xl = xi * sp.chord;
    return {sp.x_le + xl * std::cos(th), y, sp.z_le - xl * std::sin(th)};
}

// The thin-wing normal: the camber line's slope along the chord, and across
// the span the surface without camber, normal to the stream.
Vector3d thin_normal(const WingSections& s, double y, double xi) {
    const double y0 = s.y[0], y1 = s.y[s.y.size() - 1];
    const double h = std::max(std::abs(y1 - y0) * 1e-06, 1e-07);
    const Vector3d tc = surface_point(s, y, std::min(1.0, xi + 1e-05)) - surface_point(s, y, std::max(0.0, xi - 1e-05));
    Vector3d ts = plain_point(s, std::min(y1, y + h), xi) - plain_point(s, std::max(y0, y - h), xi);
    ts.x() = 0.0;
    Vector3d n = tc.cross(ts);
    if (!(n.norm() > 1e-12 * tc.norm() * ts.norm())) throw InvalidValue("翼面法線が定義できません(平面形を確認してください)");
    n /= n.norm();
    if (n.z() < 0.0) n = -n;
    return n;
}

// The surface a lattice is laid on: the cambered mean surface, or, where
// that stands steep across the span at some control point (see
// lattice::STEEP_MEAN_SURFACE_DEG), the surface without camber with the
// thin-wing normals.
struct LatticeSurface {
    const WingSections& s;
    bool flat = false;
    Vector3d point(double y, double xi) const { return flat ? plain_point(s, y, xi) : surface_point(s, y, xi); }
    Vector3d normal(double y, double xi) const { return flat ? thin_normal(s, y, xi) : surface_normal(s, y, xi); }
};

LatticeSurface lattice_surface(const WingSections& s, const VectorXd& middle, const std::vector<double>& xi) {
    LatticeSurface out{s};
    const double limit = std::cos(radians(lattice::STEEP_MEAN_SURFACE_DEG));
    for (Eigen::Index j = 0; j < middle.size() && !out.flat; ++j) {
        for (const double x : xi) {
            if (surface_normal(s, middle[j], x).dot(thin_normal(s, middle[j], x)) < limit) {
                out.flat = true;
                break;
            }
        }
    }
    return out;
}

// The stations the spanwise grid keeps as its lines (see grid_stations): a
// dihedral break 0.07 mm outboard of a planform station made the glider's
// span efficiency 0.54 in place of 0.97 when every station was a line.
VectorXd grid_breaks(const WingSections& s) { return lattice::grid_stations(s.y, s.chord); }

}  // namespace

LatticeSolution solve_horseshoe(const WingSections& s, const LatticeOptions& o) {
    check_wake_length(o);
    LatticeSolution out;
    out.edges = lattice::span_edges_from_breaks(grid_breaks(s), lattice::even_panel_count(o.n_span), o.span_spacing);
    const int n = static_cast<int>(out.edges.size()) - 1;
    out.middle = 0.5 * (out.edges.head(n) + out.edges.tail(n));
    tick(o, 12, "U字渦を配置中…（" + std::to_string(n) + " パネル）");
    const LatticeSurface surface = lattice_surface(s, out.middle, {0.75});
    out.flat_camber = surface.flat;
    Points3 a(n, 3), b(n, 3), control(n, 3), normals(n, 3);
    for (int j = 0; j < n; ++j) {
        a.row(j) = surface.point(out.edges[j], 0.25).transpose();
        b.row(j) = surface.point(out.edges[j + 1], 0.25).transpose();
        control.row(j) = surface.point(out.middle[j], 0.75).transpose();
        normals.row(j) = surface.normal(out.middle[j], 0.75).transpose();
    }
    const Vector3d leg = trailing_leg(s, o);
    // The trailing legs follow the surface to the trailing edge and only then
    // the free stream: a leg leaving the bound vortex along the stream would
    // pass below the control point by α times half a chord, which outweighs
    // the width of a fine strip near the tip and makes the loading there
    // swing from strip to strip. On a cambered section a leg drawn straight
    // from the bound vortex to the trailing edge passes below the control
    // points by the camber line's rise over that chord, the same fault (a
    // rectangle of aspect ratio 1 with 8 % camber on 40 strips: circulations
    // of both signs near the tips, CDi nearly three times the ring
    // lattice's), so each leg bends on the surface at the control points'
    // chord fraction.
    Points3 ta(n, 3), tb(n, 3), ma(n, 3), mb(n, 3);
    for (int j = 0; j < n; ++j) {
        ta.row(j) = surface.point(out.edges[j], 1.0).transpose();
        tb.row(j) = surface.point(out.edges[j + 1], 1.0).transpose();
        ma.row(j) = surface.point(out.edges[j], 0.75).transpose();
        mb.row(j) = surface.point(out.edges[j + 1], 0.75).transpose();
    }
    std::vector<lattice::VortexElement> horseshoes;
    for (int j = 0; j < n; ++j) {
        const Vector3d aj = a.row(j).transpose(), bj = b.row(j).transpose();
        const Vector3d taj = ta.row(j).transpose(), tbj = tb.row(j).transpose();
        const Vector3d maj = ma.row(j).transpose(), mbj = mb.row(j).transpose();
        horseshoes.push_back(
            {{taj + leg, taj}, {taj, maj}, {maj, aj}, {aj, bj}, {bj, mbj}, {mbj, tbj}, {tbj, tbj + leg}});
    }
    tick(o, 24, "影響係数 C_ij を計算中…");
    const MatrixXd gamma_all = solve_both_cases(control, normals, horseshoes, o, out);
    tick(o, 74, "各パネルの力を積分中…");

    // The velocity the horseshoes induce at the bound midpoints: of the
    // trailing legs, and of the other strips' bound vortices where sweep or
    // dihedral bends the line (a vortex induces nothing on its own line).
    out.arms = 0.5 * (a + b);
    const lattice::InducedVelocities w =
        lattice::segment_velocities(as_points(out.arms), horseshoes, vortex_core(out));
    // The legs' pieces on the surface, bound end to trailing edge, by edge,
    // and what the horseshoes induce on each leg where the straight piece
    // has its midpoint (five eighths of the chord, on the leg's fore part):
    // a point off a bent leg would take the leg's own swirl.
    Points3 leg_front(n + 1, 3), leg_bend(n + 1, 3), leg_rear(n + 1, 3);
    leg_front.topRows(n) = a;
    leg_front.row(n) = b.row(n - 1);
    leg_bend.topRows(n) = ma;
    leg_bend.row(n) = mb.row(n - 1);
    leg_rear.topRows(n) = ta;
    leg_rear.row(n) = tb.row(n - 1);
    const Points3 on_legs = leg_front + 0.75 * (leg_bend - leg_front);
    const lattice::InducedVelocities w_legs =
        lattice::segment_velocities(as_points(on_legs), horseshoes, vortex_core(out));
    out.couple = Points3::Zero(n, 3);
    for (int col = 0; col < 2; ++col) {
        const Vector3d vc = out.cases[col];
        const Points3 local = local_velocities(w, gamma_all.col(col), vc);
        Points3 force(n, 3);
        for (int j = 0; j < n; ++j) {
            const Vector3d l = (b.row(j) - a.row(j)).transpose();
            force.row(j) = (o.rho * gamma_all(j, col) * Vector3d(local.row(j).transpose()).cross(l)).transpose();
        }
        add_chordwise_pieces(leg_front, leg_rear, gamma_all.col(col).transpose(), 0,
                             local_velocities(w_legs, gamma_all.col(col), vc), o.rho, out.arms, force,
                             col == 0 ? &out.couple : nullptr);
        (col == 0 ? out.force : out.force_delta) = force;
    }
    out.gamma = gamma_all.col(0).transpose();
    out.wake.resize(n + 1, 3);
    out.wake.topRows(n) = ta;
    out.wake.row(n) = tb.row(n - 1);
    out.n_chord = 1;
    out.n_span = out.panels = n;
    return out;
}

LatticeSolution solve_ring(const WingSections& s, const LatticeOptions& o) {
    check_wake_length(o);
    LatticeSolution out;
    const int nx = std::max(o.n_chord, 1);
    const VectorXd xi_edges = make_edges(0.0, 1.0, nx, o.chord_spacing);
    out.edges = lattice::span_edges_from_breaks(grid_breaks(s), lattice::even_panel_count(o.n_span), o.span_spacing);
    const int ny = static_cast<int>(out.edges.size()) - 1;
    out.middle = 0.5 * (out.edges.head(ny) + out.edges.tail(ny));
    tick(o, 12, "渦輪を配置中…（" + std::to_string(nx * ny) + " パネル）");
    std::vector<double> control_xi;
    for (int i = 0; i < nx; ++i) control_xi.push_back(xi_edges[i] + 0.75 * (xi_edges[i + 1] - xi_edges[i]));
    const LatticeSurface surface = lattice_surface(s, out.middle, control_xi);
    out.flat_camber = surface.flat;

    auto vertex = [&](int i, int j) {
        const double xi = i < nx ? xi_edges[i] + 0.25 * (xi_edges[i + 1] - xi_edges[i]) : 1.0;
        return surface.point(out.edges[j], xi);
    };
    const int m_count = nx * ny;
    Points3 control(m_count, 3), normals(m_count, 3);
    out.chord_local.resize(nx, ny);
    for (int i = 0; i < nx; ++i) {
        const double xi = xi_edges[i] + 0.75 * (xi_edges[i + 1] - xi_edges[i]);
        for (int j = 0; j < ny; ++j) {
            control.row(i * ny + j) = surface.point(out.middle[j], xi).transpose();
            normals.row(i * ny + j) = surface.normal(out.middle[j], xi).transpose();
            out.chord_local(i, j) = interp(out.middle[j], s.y, s.chord);
        }
    }
    const Vector3d leg = trailing_leg(s, o);
    std::vector<lattice::VortexElement> rings;
    Points3 left(m_count, 3), right(m_count, 3);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const Vector3d fl = vertex(i, j), fr = vertex(i, j + 1), rr = vertex(i + 1, j + 1), rl = vertex(i + 1, j);
            left.row(i * ny + j) = fl.transpose();
            right.row(i * ny + j) = fr.transpose();
            if (i + 1 < nx) {
                rings.push_back({{fl, fr}, {fr, rr}, {rr, rl}, {rl, fl}});
            } else {
                rings.push_back({{fl, fr}, {fr, rr}, {rr, rr + leg}, {rr + leg, rl + leg}, {rl + leg, rl}, {rl, fl}});
            }
        }
    }
    tick(o, 24, "影響係数を計算中…");
    const MatrixXd gamma_all = solve_both_cases(control, normals, rings, o, out);
    tick(o, 72, "束縛渦の中点で力を積分中…");

    out.arms = 0.5 * (left + right);
    const lattice::InducedVelocities bv = lattice::segment_velocities(as_points(out.arms), rings, vortex_core(out));
    // The rings' chordwise sides, row by row and edge by edge, and what the
    // rings induce at their midpoints.
    std::vector<Points3> side_front(nx, Points3(ny + 1, 3)), side_rear(nx, Points3(ny + 1, 3));
    std::vector<lattice::InducedVelocities> side_induced;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j <= ny; ++j) {
            side_front[i].row(j) = vertex(i, j).transpose();
            side_rear[i].row(j) = vertex(i + 1, j).transpose();
        }
        side_induced.push_back(
            lattice::segment_velocities(as_points(midpoints(side_front[i], side_rear[i])), rings, vortex_core(out)));
    }
    out.couple = Points3::Zero(m_count, 3);
    for (int col = 0; col < 2; ++col) {
        const MatrixXd gamma = gamma_all.col(col).reshaped<Eigen::RowMajor>(nx, ny);
        const Points3 local = local_velocities(bv, gamma_all.col(col), out.cases[col]);
        Points3 force(m_count, 3);
        for (int k = 0; k < m_count; ++k) {
            const int i = k / ny, j = k % ny;
            const double jump = i == 0 ? gamma(i, j) : gamma(i, j) - gamma(i - 1, j);
            const Vector3d l = (right.row(k) - left.row(k)).transpose();
            force.row(k) = (o.rho * jump * Vector3d(local.row(k).transpose()).cross(l)).transpose();
        }
        for (int i = 0; i < nx; ++i)
            add_chordwise_pieces(side_front[i], side_rear[i], gamma.row(i), i * ny,
                                 local_velocities(side_induced[i], gamma_all.col(col), out.cases[col]), o.rho,
                                 out.arms, force, col == 0 ? &out.couple : nullptr);
        (col == 0 ? out.force : out.force_delta) = force;
        if (col == 0) out.gamma = gamma;
    }
    out.wake.resize(ny + 1, 3);
    for (int j = 0; j <= ny; ++j) out.wake.row(j) = vertex(nx, j).transpose();
    out.n_chord = nx;
    out.n_span = ny;
    out.panels = m_count;
    return out;
}

ResultFields GinbonResult::overlay_fields() const {
    ResultFields fields;
    fields.set("y", y).set("chord", chord).set("gamma_strip", gamma_strip).set("cl_strip", cl_strip).set("ccl", ccl);
    return fields;
}

GinbonResult analyze(const aircraft::AircraftSpec& spec, const GinbonOptions& o) {
    WingSections sections = sections_from_airframe(spec, o.camber);
    const bool ring = o.method == RING;
    const LatticeSolution data = ring ? solve_ring(sections, o) : solve_horseshoe(sections, o);
    if (o.progress) o.progress(88, "係数と分布をまとめています…");

    GinbonResult r;
    r.area = reference_area(sections);
    r.span = sections.y[sections.y.size() - 1] - sections.y[0];
    r.mac = mean_aerodynamic_chord(sections);
    r.aspect_ratio = r.area > 0.0 ? r.span * r.span / r.area : 0.0;
    const Vector3d v = data.cases[0];
    const WindAxes axes = wind_axes(v);
    r.speed = v.norm();
    const double q = 0.5 * o.rho * r.speed * r.speed;
    const double qs = q * r.area;
    // A speed below zero gives a positive q too, but its stream comes from
    // behind and sheds the trailing legs forward across the wing.
    if (!(qs > 0.0) || !(o.speed > 0.0)) throw InvalidValue("動圧または基準面積が0です。速度・空気密度・翼面積は正の値にしてください。");
    const Vector3d f = data.force.colwise().sum().transpose();
    const Vector3d r0 = surface_point(sections, 0.0, 0.25);
    Vector3d moment = Vector3d::Zero();
    for (Eigen::Index k = 0; k < data.force.rows(); ++k) {
        moment += (Vector3d(data.arms.row(k).transpose()) - r0).cross(Vector3d(data.force.row(k).transpose()));
        if (data.couple.rows() == data.force.rows()) moment += data.couple.row(k).transpose();
    }
    const int ny = data.n_span;
    r.gamma_strip = data.gamma.row(data.gamma.rows() - 1).transpose();
    r.chord = ring ? VectorXd(data.chord_local.row(0).transpose()) : interp(data.middle, sections.y, sections.chord);
    const VectorXd wake_y = data.wake.col(1), wake_z = data.wake.col(2);
    const lattice::TrefftzDrag far = lattice::trefftz_from_wake(wake_y, wake_z, r.gamma_strip, o.rho, r.speed);

    r.lift = f.dot(axes.lift);
    r.cl = r.lift / qs;
    r.cdi = f.dot(axes.drag) / qs;
    r.cdi_trefftz = far.drag / qs;
    r.cy = f.dot(axes.side) / qs;
    r.cm = moment.y() / (qs * r.mac);
    r.cl_roll = moment.x() / (qs * r.span);
    r.cn_yaw = moment.z() / (qs * r.span);
    r.induced_drag = far.drag;
    r.span_efficiency = r.cdi_trefftz > 1e-12 ? r.cl * r.cl / (std::numbers::pi * r.aspect_ratio * r.cdi_trefftz) : NaN;
    const Vector3d f1 = data.force_delta.colwise().sum().transpose();
    r.cl_alpha = (f1.dot(wind_axes(data.cases[1]).lift) / qs - r.cl) / radians(data.delta);
    r.cl_zero = r.cl - r.cl_alpha * radians(o.alpha_deg);
    r.alpha_zero_deg = std::abs(r.cl_alpha) > 1e-9 ? degrees(-(r.cl_zero / r.cl_alpha)) : NaN;

    const VectorXd width = (data.edges.tail(ny) - data.edges.head(ny)).cwiseAbs();
    VectorXd strip_lift = VectorXd::Zero(ny);
    for (Eigen::Index k = 0; k < data.force.rows(); ++k)
        strip_lift[k % ny] += Vector3d(data.force.row(k).transpose()).dot(axes.lift);
    r.cl_strip = strip_lift.array() / (q * r.chord.array() * width.array()).max(1e-9);
    r.ccl = r.cl_strip.cwiseProduct(r.chord);
    r.alpha_ind = far.alpha;
    r.y = data.middle;
    r.gamma = data.gamma;
    r.method = o.method;
    r.alpha_deg = o.alpha_deg;
    r.beta_deg = o.beta_deg;
    r.rho = o.rho;
    r.panels = data.panels;
    r.n_chord = data.n_chord;
    r.n_span = data.n_span;
    r.condition_number = data.condition;
    r.residual_norm = data.residual;
    r.sections = std::move(sections);
    return r;
}

}  // namespace halvane::wing::ginbon
