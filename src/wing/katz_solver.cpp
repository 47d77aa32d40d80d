#include "wing/katz_solver.h"

#include <algorithm>
#include <cmath>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "common/processors.h"

namespace halvane::wing::katz {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

namespace {

// Reports, then asks whether to stop.
struct Ticker {
    const Progress& progress;
    const CancelTest& cancel;
    void operator()(double value, const std::string& message = {}) const {
        if (progress) progress(value, message);
        if (cancel && cancel()) throw Cancelled(STOPPED);
    }
};

// Velocity of `rings` (with their ground images subtracted) at a point.
Vector3d ring_full(const Vector3d& p, const Ring& ring, const Ring* image, double core) {
    Vector3d v = ring_velocity(p, ring, core).full;
    if (image) v -= ring_velocity(p, *image, core).full;
    return v;
}

// The induced velocity that enters the near-field drag at a point of a bound
// segment: that of the ring and of its image, less the image's spanwise
// sides' velocity along x, parallel to the ground. That share only turns the
// lift, but with the stream inclined to the ground plane it would be
// projected onto the drag axis: with it a rectangle of aspect ratio 6, 0.3
// chords above the ground at 8°, came out 72 % below its far-field drag.
Vector3d drag_wash(const Vector3d& p, const Ring& ring, const Ring* image, double core) {
    Vector3d v = ring_velocity(p, ring, core).full;
    if (image) {
        const RingVelocity w = ring_velocity(p, *image, core);
        Vector3d spanwise = w.full - w.trailing;
        spanwise.x() = 0.0;
        v -= w.trailing + spanwise;
    }
    return v;
}

// The rings of the steady lattice with their images: the lattice rings, one
// per unknown, and the trailing-edge wakes, each carrying the circulation of
// the lattice ring `owner` names.
struct SteadyRings {
    Rings rings;
    Rings wakes;
    std::vector<long> owner;
    std::optional<Rings> ring_images, wake_images;
    double core = 0.0;  // m, core_radius of the main wing's span

    const Ring* ring_image(long n) const { return ring_images ? &(*ring_images)[n] : nullptr; }
    const Ring* wake_image(size_t w) const { return wake_images ? &(*wake_images)[w] : nullptr; }
};

// The normal wash matrix: entry (m, n) is the normal velocity at point m of
// ring n and its wake (less their images) at unit circulation. Points in
// chunks, each chunk over the worker threads; `after_chunk` gets the
// fraction done.
MatrixXd normal_wash(const Points3& points, const Points3& normals, const SteadyRings& set,
                     const std::function<void(double)>& after_chunk = {}) {
    const Rings& rings = set.rings;
    const long m_count = points.rows();
    const long n_count = static_cast<long>(rings.size());
    // Column-major, as the factorisation takes it: no second copy of the matrix.
    MatrixXd a(m_count, n_count);
    if (m_count == 0 || n_count == 0) return a;
    const long chunk = influence_chunk(m_count, n_count);
    for (long start = 0; start < m_count; start += chunk) {
        const long end = std::min(start + chunk, m_count);
        parallel_for(end - start, [&](long k) {
            const long m = start + k;
            const Vector3d p = points.row(m).transpose();
            const Vector3d nrm = normals.row(m).transpose();
            for (long n = 0; n < n_count; ++n)
                a(m, n) = ring_full(p, rings[n], set.ring_image(n), set.core).dot(nrm);
            for (size_t w = 0; w < set.wakes.size(); ++w)
                a(m, set.owner[w]) += ring_full(p, set.wakes[w], set.wake_image(w), set.core).dot(nrm);
        });
        if (after_chunk) after_chunk(std::min(static_cast<double>(start + chunk) / m_count, 1.0));
    }
    return a;
}

// Factorises the influence matrix once; SINGULAR_LATTICE when singular.
struct LatticeFactor {
    MatrixXd matrix;
    std::optional<DenseLu> lu;
    explicit LatticeFactor(MatrixXd a) : matrix(std::move(a)) {
        lu.emplace(matrix);
        if (lu->singular() || !(lu->rcond() > 1e-15)) throw SingularSystem(SINGULAR_LATTICE);
    }
    MatrixXd solve(const MatrixXd& rhs) const { return lu->solve_many(rhs); }
};

double checked_divisor(double value) {
    if (value == 0.0 || !std::isfinite(value)) throw InvalidValue(NO_DYNAMIC_PRESSURE);
    return value;
}

Vector3d lift_axis_of(const Vector3d& vinf) {
    Vector3d plane(vinf.x(), 0.0, vinf.z());
    const double n = plane.norm();
    plane = n > EPS ? Vector3d(plane / n) : Vector3d::UnitX();
    return {-plane.z(), 0.0, plane.x()};
}

// Bound (front) segment of every ring of a surface, k = i * ny + j.
Points3 bound_segments(const SurfaceMesh& mesh) {
    Points3 bound(mesh.panels(), 3);
    for (int i = 0; i < mesh.nx; ++i) {
        for (int j = 0; j < mesh.ny; ++j)
            bound.row(i * mesh.ny + j) = (mesh.corner(i, j + 1) - mesh.corner(i, j)).transpose();
    }
    return bound;
}

// Midpoint of the bound (front) segment of every ring, k = i * ny + j.
Points3 bound_midpoints(const SurfaceMesh& mesh) {
    Points3 mid(mesh.panels(), 3);
    for (int i = 0; i < mesh.nx; ++i) {
        for (int j = 0; j < mesh.ny; ++j)
            mid.row(i * mesh.ny + j) = (0.5 * (mesh.corner(i, j) + mesh.corner(i, j + 1))).transpose();
    }
    return mid;
}

}  // namespace

Vector3d freestream(double speed, double alpha_deg, double beta_deg) {
    const double a = radians(alpha_deg), b = radians(beta_deg);
    return speed * Vector3d(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
}

MatrixXd gamma_jump(const MatrixXd& gamma) {
    MatrixXd jump = gamma;
    for (Eigen::Index i = gamma.rows() - 1; i >= 1; --i) jump.row(i) -= gamma.row(i - 1);
    return jump;
}

std::vector<SteadyCase> solve_steady(const std::vector<SurfaceMesh>& surfaces, const std::vector<Vector3d>& cases,
                                     const SteadyOptions& options) {
    const Ticker tick{options.progress, options.cancel};
    const double span_ref = std::max(surfaces.front().span, 1e-06);
    const Vector3d wake_dir = cases.front() / std::max(cases.front().norm(), EPS);
    const double wake_length = options.wake_length_factor * span_ref;
    tick(10, "渦輪と後曳渦を配置中…");

    SteadyRings set;
    set.core = core_radius(span_ref);
    std::vector<std::pair<long, long>> offsets;
    long cursor = 0;
    for (const SurfaceMesh& s : surfaces) {
        const Rings block = ring_corners(s);
        set.rings.insert(set.rings.end(), block.begin(), block.end());
        const Rings wakes = trailing_edge_wakes(s, wake_length, wake_dir);
        set.wakes.insert(set.wakes.end(), wakes.begin(), wakes.end());
        for (int j = 0; j < s.ny; ++j) set.owner.push_back(cursor + static_cast<long>((s.nx - 1) * s.ny + j));
        offsets.emplace_back(cursor, cursor + static_cast<long>(block.size()));
        cursor += static_cast<long>(block.size());
    }
    const long m_count = cursor;
    Points3 points(m_count, 3), normals(m_count, 3);
    for (size_t k = 0; k < surfaces.size(); ++k) {
        points.middleRows(offsets[k].first, surfaces[k].panels()) = surfaces[k].qc;
        normals.middleRows(offsets[k].first, surfaces[k].panels()) = surfaces[k].normals;
    }
    if (options.ground) {
        set.ring_images = mirror_rings(set.rings);
        set.wake_images = mirror_rings(set.wakes);
    }

    tick(16, "影響係数を計算中…（" + std::to_string(m_count) + " パネル）");
    std::function<void(double)> reporter;
    if (options.progress) reporter = [&](double fraction) { tick(16.0 + 40.0 * fraction, "影響係数を計算中…"); };
    MatrixXd matrix = normal_wash(points, normals, set, reporter);
    if (options.ground) tick(58, "地面効果(鏡像渦)を加算中…");
    tick(64, "連立方程式を解いています…");

    const long c_count = static_cast<long>(cases.size());
    MatrixXd rhs(m_count, c_count);
    for (long c = 0; c < c_count; ++c) rhs.col(c) = -(normals * cases[c]);
    const LatticeFactor factor(std::move(matrix));
    const MatrixXd gamma_all = factor.solve(rhs);

    // Second pass: the induced velocity at the midpoints of the bound
    // segments, where each panel's force acts, of every side of every ring
    // (a segment's own line gives nothing there; drag_wash for the ground
    // images). Taken from the streamwise sides alone at the collocation
    // points, half a panel behind, the near-field drag of a rectangle of
    // aspect ratio 6 came out 47 % above the far field's on one chordwise
    // panel and 13 % on four, while a wing swept 45° lost the wash its two
    // halves' bound vortices induce on each other (e 1.56 against the far
    // field's 0.90).
    std::vector<Points3> induced(static_cast<size_t>(c_count), Points3::Zero(m_count, 3));
    Points3 bound_mid(m_count, 3);
    for (size_t k = 0; k < surfaces.size(); ++k)
        bound_mid.middleRows(offsets[k].first, surfaces[k].panels()) = bound_midpoints(surfaces[k]);
    parallel_for(m_count, [&](long m) {
        const Vector3d p = bound_mid.row(m).transpose();
        for (long n = 0; n < m_count; ++n) {
            const Vector3d t = drag_wash(p, set.rings[n], set.ring_image(n), set.core);
            for (long c = 0; c < c_count; ++c) induced[c].row(m) += gamma_all(n, c) * t.transpose();
        }
        for (size_t w = 0; w < set.wakes.size(); ++w) {
            const Vector3d t = drag_wash(p, set.wakes[w], set.wake_image(w), set.core);
            for (long c = 0; c < c_count; ++c) induced[c].row(m) += gamma_all(set.owner[w], c) * t.transpose();
        }
    });
    tick(76, "各パネルの力を積分中…");

    const Vector3d reference(options.x_ref, 0.0, options.z_ref);
    std::vector<SteadyCase> results;
    results.reserve(cases.size());
    for (long c = 0; c < c_count; ++c) {
        SteadyCase result;
        result.vinf = cases[c];
        const Vector3d stream = cases[c] / std::max(cases[c].norm(), EPS);
        for (size_t k = 0; k < surfaces.size(); ++k) {
            const SurfaceMesh& s = surfaces[k];
            const long start = offsets[k].first;
            SurfaceLoads loads;
            loads.surface = &s;
            loads.gamma = gamma_all.col(c).segment(start, s.panels()).reshaped<Eigen::RowMajor>(s.nx, s.ny);
            loads.vind = induced[c].middleRows(start, s.panels());
            const MatrixXd jump = gamma_jump(loads.gamma);
            const Points3 bound = bound_segments(s);
            loads.force.resize(s.panels(), 3);
            loads.moment.resize(s.panels(), 3);
            loads.force.setZero();
            loads.moment.setZero();
            // The streamwise sides on the surface, corner (i, j) to (i + 1, j),
            // carry the net circulation gamma(i, j - 1) - gamma(i, j) aft (the
            // whole ring's at a free edge): in a stream with a spanwise
            // component they carry rho gamma_net (V x l) as well. A shared
            // side's force and moment go half to each of its two panels, an
            // edge side's wholly to its one panel.
            for (int i = 0; i < s.nx; ++i) {
                for (int j = 0; j <= s.ny; ++j) {
                    const double left = j > 0 ? loads.gamma(i, j - 1) : 0.0;
                    const double right = j < s.ny ? loads.gamma(i, j) : 0.0;
                    const Vector3d a = s.corner(i, j), l = s.corner(i + 1, j) - a;
                    const Vector3d f = options.rho * (left - right) * cases[c].cross(l);
                    const Vector3d mo = (a + 0.5 * l - reference).cross(f);
                    const double share = j > 0 && j < s.ny ? 0.5 : 1.0;
                    if (j > 0) {
                        loads.force.row(i * s.ny + j - 1) += share * f.transpose();
                        loads.moment.row(i * s.ny + j - 1) += share * mo.transpose();
                    }
                    if (j < s.ny) {
                        loads.force.row(i * s.ny + j) += share * f.transpose();
                        loads.moment.row(i * s.ny + j) += share * mo.transpose();
                    }
                    result.force += f;
                    result.moment += mo;
                }
            }
            for (int i = 0; i < s.nx; ++i) {
                for (int j = 0; j < s.ny; ++j) {
                    const int k2 = i * s.ny + j;
                    const Vector3d b = bound.row(k2).transpose();
                    const Vector3d v = loads.vind.row(k2).transpose();
                    Vector3d f = options.rho * jump(i, j) * cases[c].cross(b);
                    f += (options.rho * jump(i, j) * v.cross(b)).dot(stream) * stream;
                    const Vector3d arm = 0.5 * (s.corner(i, j) + s.corner(i, j + 1)) - reference;
                    const Vector3d mo = arm.cross(f);
                    loads.force.row(k2) += f.transpose();
                    loads.moment.row(k2) += mo.transpose();
                    result.force += f;
                    result.moment += mo;
                }
            }
            result.entries.insert_or_assign(s.name, std::move(loads));
        }
        results.push_back(std::move(result));
    }
    return results;
}

CoefficientSet coefficients(const Vector3d& force, const Vector3d& moment, const Vector3d& vinf, double rho,
                            double area, double span, double mac) {
    CoefficientSet c;
    const double speed = vinf.norm();
    c.q = 0.5 * rho * speed * speed;
    const Vector3d drag_axis = vinf / std::max(speed, EPS);
    c.lift_axis = lift_axis_of(vinf);
    c.lift = force.dot(c.lift_axis);
    c.drag = force.dot(drag_axis);
    c.side = force.y();
    const double qs = checked_divisor(c.q * area);
    const double qsb = checked_divisor(qs * span);
    const double qsc = checked_divisor(qs * mac);
    c.CL = c.lift / qs;
    c.CDi = c.drag / qs;
    c.CY = force.y() / qs;
    c.Cl = moment.x() / qsb;
    c.Cm = moment.y() / qsc;
    c.Cn = moment.z() / qsb;
    return c;
}

lattice::TrefftzDrag trefftz_drag(const SurfaceMesh& mesh, const MatrixXd& gamma, double rho, const Vector3d& vinf,
                                  int refine, bool ground) {
    VectorXd y(mesh.ny + 1), z(mesh.ny + 1);
    const bool traced = mesh.wake_trace.rows() == mesh.ny + 1;
    for (int j = 0; j <= mesh.ny; ++j) {
        const Vector3d p = traced ? Vector3d(mesh.wake_trace.row(j).transpose()) : mesh.corner(mesh.nx, j);
        y[j] = p.y();
        z[j] = p.z();
    }
    // The loading falls to zero at the planform's tips, not at the lattice
    // edges inset from them: the trace's free ends are carried out that far.
    auto extend = [&](int end, int inner) {
        const double width = std::abs(mesh.span_pos[end] - mesh.span_pos[inner]);
        const double f = mesh.tip_inset / std::max(width, EPS);
        y[end] += f * (y[end] - y[inner]);
        z[end] += f * (z[end] - z[inner]);
    };
    if (mesh.tip_inset > 0.0 && mesh.ny > 0) {
        extend(mesh.ny, mesh.ny - 1);
        if (mesh.horizontal()) extend(0, 1);
    }
    const VectorXd circulation = gamma.row(gamma.rows() - 1).transpose();
    return lattice::trefftz_from_wake(y, z, circulation, rho, vinf.norm(), refine, ground);
}

UnsteadyResult solve_unsteady(const SurfaceMesh& mesh, const UnsteadyOptions& o) {
    const Ticker tick{o.progress, o.cancel};
    const int nx = mesh.nx, ny = mesh.ny, m_count = mesh.panels();
    const int steps = std::max(o.steps, 0);
    const int rows_max = std::max(o.wake_rows_max, 0);
    const Vector3d vinf = freestream(o.speed, o.alpha_deg);
    const double dt = o.dt ? *o.dt : mesh.mac / nx / std::max(o.speed, EPS) / 4.0;

    const Rings rings = ring_corners(mesh);
    const double core = core_radius(mesh.span);
    const std::optional<Rings> images = o.ground ? std::optional<Rings>(mirror_rings(rings)) : std::nullopt;
    tick(60, "非定常計算の影響係数を作成中…");

    const double q = 0.5 * o.rho * o.speed * o.speed;
    Vector3d plane(vinf.x(), 0.0, vinf.z());
    plane /= std::max(plane.norm(), EPS);
    const Vector3d lift_axis(-plane.z(), 0.0, plane.x());
    const Vector3d drag_axis = vinf / std::max(vinf.norm(), EPS);
    const Points3 bound = bound_segments(mesh);
    // Of the induced velocity v at panel m only v . (bound_m x drag axis)
    // enters the force (the streamwise share of rho jump (v x bound)).
    Points3 drag_lever(m_count, 3);
    for (int m = 0; m < m_count; ++m)
        drag_lever.row(m) = Vector3d(bound.row(m).transpose()).cross(drag_axis).transpose();

    // Influence of a set of rings: the normal wash at the collocation points
    // and the induced velocity along the drag lever at the bound segments'
    // midpoints, where the force acts (as in solve_steady).
    const Points3 bound_mid = bound_midpoints(mesh);
    struct Influence {
        RowMatrix wash, drag;
    };
    auto influence = [&](const Rings& set) {
        const long n_count = static_cast<long>(set.size());
        Influence in{RowMatrix(m_count, n_count), RowMatrix(m_count, n_count)};
        const std::optional<Rings> mirrored = o.ground ? std::optional<Rings>(mirror_rings(set)) : std::nullopt;
        parallel_for(m_count, [&](long m) {
            const Vector3d p = mesh.qc.row(m).transpose();
            const Vector3d mid = bound_mid.row(m).transpose();
            const Vector3d nrm = mesh.normals.row(m).transpose();
            const Vector3d lever = drag_lever.row(m).transpose();
            for (long n = 0; n < n_count; ++n) {
                const Ring* image = mirrored ? &(*mirrored)[n] : nullptr;
                in.wash(m, n) = ring_full(p, set[n], image, core).dot(nrm);
                in.drag(m, n) = drag_wash(mid, set[n], image, core).dot(lever);
            }
        });
        return in;
    };
    const Influence bound_influence = influence(rings);
    const LatticeFactor factor(bound_influence.wash);
    const VectorXd base_rhs = -(mesh.normals * vinf);

    UnsteadyResult out;
    Points3 te(ny + 1, 3);
    for (int j = 0; j <= ny; ++j) te.row(j) = mesh.corner(nx, j).transpose();
    out.wake_points = te;
    out.wake_gamma.resize(0, ny);
    MatrixXd previous_phi = MatrixXd::Zero(nx, ny);
    // Without roll-up wake row r always lies between te + r V dt and
    // te + (r + 1) V dt: its influence is built once.
    std::vector<Influence> row_influence;
    auto wake_row = [&](int r) {
        Points3 pts(2 * (ny + 1), 3);
        pts.topRows(ny + 1) = te.rowwise() + (r * dt * vinf).transpose();
        pts.bottomRows(ny + 1) = te.rowwise() + ((r + 1) * dt * vinf).transpose();
        return wake_rings(pts, 2, ny);
    };

    for (int step = 0; step < steps; ++step) {
        tick(62.0 + 36.0 * step / std::max(steps, 1),
             "非定常計算 " + std::to_string(step + 1) + "/" + std::to_string(steps) + " ステップ…");
        const int rows = static_cast<int>(out.wake_gamma.rows());
        VectorXd rhs = base_rhs;
        VectorXd wake_drag = VectorXd::Zero(m_count);
        const VectorXd strength = out.wake_gamma.reshaped<Eigen::RowMajor>();
        Rings current_wake;
        if (rows > 0) {
            if (o.rollup) {
                current_wake = wake_rings(out.wake_points, rows + 1, ny);
                const Influence in = influence(current_wake);
                rhs -= in.wash * strength;
                wake_drag = in.drag * strength;
            } else {
                while (static_cast<int>(row_influence.size()) < rows) {
                    row_influence.push_back(influence(wake_row(static_cast<int>(row_influence.size()))));
                }
                for (int r = 0; r < rows; ++r) {
                    const VectorXd g = out.wake_gamma.row(r).transpose();
                    rhs -= row_influence[r].wash * g;
                    wake_drag += row_influence[r].drag * g;
                }
            }
        }
        const VectorXd solved = factor.solve(rhs);
        const MatrixXd gamma = solved.reshaped<Eigen::RowMajor>(nx, ny);
        const VectorXd drag_share = bound_influence.drag * solved + wake_drag;
        const MatrixXd jump = gamma_jump(gamma);

        MatrixXd phi(nx, ny);
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                const double below = i > 0 ? gamma(i - 1, j) : 0.0;
                phi(i, j) = 0.5 * (gamma(i, j) + below) * mesh.chord_local(i, j) / nx;
            }
        }
        const MatrixXd dphi = (phi - previous_phi) / dt;
        previous_phi = phi;

        Vector3d total = Vector3d::Zero();
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                const int k = i * ny + j;
                const Vector3d b = bound.row(k).transpose();
                Vector3d f = o.rho * jump(i, j) * vinf.cross(b);
                f += o.rho * jump(i, j) * drag_share[k] * drag_axis;
                f += o.rho * dphi(i, j) * mesh.widths(i, j) * Vector3d(mesh.normals.row(k).transpose());
                total += f;
            }
        }
        const double qs = checked_divisor(q * mesh.area);
        out.history.push_back({(step + 1) * dt, total.dot(lift_axis) / qs, total.dot(drag_axis) / qs});

        // Convect the wake, then shed the trailing-edge row.
        Points3 moved = out.wake_points.rowwise() + (dt * vinf).transpose();
        if (o.rollup && rows > 0) {
            parallel_for(moved.rows(), [&](long p) {
                const Vector3d at = out.wake_points.row(p).transpose();
                Vector3d extra = Vector3d::Zero();
                for (int n = 0; n < m_count; ++n) extra += solved[n] * ring_velocity(at, rings[n], core).full;
                for (size_t n = 0; n < current_wake.size(); ++n)
                    extra += strength[n] * ring_velocity(at, current_wake[n], core).full;
                moved.row(p) += (dt * extra).transpose();
            });
        }
        const int kept = std::min(rows + 1, rows_max);
        Points3 points((kept + 1) * (ny + 1), 3);
        MatrixXd shed(kept, ny);
        points.topRows(ny + 1) = te;
        if (kept > 0) {
            points.bottomRows(kept * (ny + 1)) = moved.topRows(kept * (ny + 1));
            shed.row(0) = gamma.row(nx - 1);
            shed.bottomRows(kept - 1) = out.wake_gamma.topRows(kept - 1);
        }
        out.wake_points = std::move(points);
        out.wake_gamma = std::move(shed);
    }
    out.wake_rows = static_cast<int>(out.wake_gamma.rows());
    return out;
}

}  // namespace halvane::wing::katz
