#include "flight/scene_terrain.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::lake_scene {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double sq(double v) { return v * v; }

// Haze weight at a horizontal distance from the origin, in 0..1.
double haze_weight(double dist) {
    return clamp01(0.7 * smoothstep(160.0, 800.0, dist) + 0.3 * smoothstep(800.0, 3000.0, dist));
}

}  // namespace

double smoothstep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double smooth_max(double a, double b, double blend_width) {
    const double h = clamp01(0.5 + 0.5 * (a - b) / blend_width);
    return b * (1.0 - h) + a * h + blend_width * h * (1.0 - h);
}

Vec3 mix(const Vec3& c0, const Vec3& c1, double t) { return c0 * (1.0 - t) + c1 * t; }

Vec3 unit_or_up(const Vec3& v) {
    const double n = v.norm();
    if (n > 1e-12) return v / n;
    return Vec3(0.0, 1.0, 0.0);
}

double fbm(double x, double z) {
    double v = 0.55 * std::sin(0.031 * x + 0.7) * std::cos(0.0271 * z - 0.4);
    v += 0.3 * std::sin(0.0713 * x - 1.3) * std::cos(0.0634 * z + 0.9);
    v += 0.15 * std::sin(0.149 * x + 2.1) * std::cos(0.1312 * z + 1.7);
    v += 0.07 * std::sin(0.311 * x + 0.3) * std::cos(0.287 * z - 1.1);
    return v;
}

double haze_at(double x, double z, double strength) {
    return strength * haze_weight(std::sqrt(x * x + z * z));
}

Vec3 haze_color(const Vec3& col, double x, double z, double strength) {
    return mix(col, HORIZON_COLOR, haze_at(x, z, strength));
}

double shoreline_z(double x) {
    const double meander =
        4.5 * std::sin(0.0062 * x) + 2.2 * std::cos(0.018 * x + 1.1) + 1.1 * std::sin(0.045 * x + 0.4);
    const double cape = -58.0 * smoothstep(320.0, 670.0, x) * (1.0 - smoothstep(980.0, 1360.0, x));
    return meander + cape;
}

double velmar_river_center_x(double z) {
    const double inland = std::max(z + 8.0, 0.0);
    return 520.0 + 0.31 * inland + 8.0 * std::sin(0.018 * inland);
}

bool is_velmar_channel(double x, double z, double margin) {
    if (!(z >= -16.0 && z <= 745.0)) return false;
    return std::abs(x - velmar_river_center_x(z)) < 15.0 + margin;
}

double arm_shoreline_x(double z) {
    return ARM_X + 95.0 * std::sin(0.0016 * z) + 40.0 * std::cos(0.0043 * z + 0.7);
}

double ridge(double x) {
    return 8.0 + 26.0 * std::exp(-sq((x + 180.0) / 150.0)) + 40.0 * std::exp(-sq((x - 120.0) / 190.0)) +
           14.0 * std::exp(-sq((x - 430.0) / 160.0)) + 6.0 * std::sin(0.013 * x + 0.7);
}

double terrain_height(double x, double z) {
    const double s_beach = z - shoreline_z(x);
    const double tip = smoothstep(ARM_TIP_Z, ARM_TIP_Z + 700.0, z);
    const double s_arm = (x - arm_shoreline_x(z)) * tip + (tip - 1.0) * 700.0;
    const double s = smooth_max(s_beach, s_arm, 360.0);

    // Lake bed, 0 at the waterline down to -7.2 m from 90 m out.
    const double u = clamp01(-s / 90.0);
    const double lake = -7.2 * std::pow(u, 1.25);

    // Land bands, each on top of the ones before.
    const double beach = 1.75 * smoothstep(0.0, 30.0, s);
    const double terrace = 1.3 * smoothstep(26.0, 62.0, s);
    const double inland = 3.2 * smoothstep(60.0, 190.0, s);
    const double hills = ridge(x) * smoothstep(150.0, 330.0, s);
    const double cape_hill = 9.0 * std::exp(-sq((x - 820.0) / 170.0)) * smoothstep(0.0, 120.0, s);
    const double arm_ridge = 62.0 * smoothstep(25.0, 340.0, s_arm) *
                             (0.72 + 0.28 * std::sin(0.0021 * z + 0.6) + 0.18 * std::sin(0.0064 * z + 2.0));

    // River channel, measured from the beach waterline.
    const double river_x = velmar_river_center_x(z);
    const double river_gate = smoothstep(-10.0, 12.0, s_beach) * (1.0 - smoothstep(690.0, 750.0, z));
    const double river_core = std::exp(-std::pow((x - river_x) / 17.0, 4.0)) * river_gate;
    const double land =
        (beach + terrace + inland + cape_hill + hills + arm_ridge) * (1.0 - river_core) - 1.35 * river_core;

    // The channel opens 10 m out from the beach waterline, so it is cut into
    // the lake bed there too: the two branches then meet at s = 0, where the
    // land bands are all zero, and the mouth has no step.
    const double lake_bed = lake * (1.0 - river_core) - 1.35 * river_core;
    const double h = s < 0.0 ? lake_bed : land;
    const double amp = 0.1 + 0.85 * smoothstep(40.0, 200.0, s) + 0.3 * clamp01(-s / 220.0);
    return h + fbm(x, z) * amp;
}

Grid terrain_height(const Grid& x, const Grid& z) {
    if (x.rows() != z.rows() || x.cols() != z.cols())
        throw InvalidValue("terrain_height: x と z の形が一致しません");
    Grid out(x.rows(), x.cols());
    for (Eigen::Index i = 0; i < x.size(); ++i) out.data()[i] = terrain_height(x.data()[i], z.data()[i]);
    return out;
}

double terrain_height_scalar(double x, double z) { return terrain_height(x, z); }

bool is_over_land(double x, double z, double margin) {
    return terrain_height_scalar(x, z) > WATER_LEVEL + margin;
}

// ---- terrain mesh ----------------------------------------------------------

Eigen::VectorXd piecewise_axis(const std::vector<AxisSegment>& segments) {
    std::vector<double> out;
    for (size_t k = 0; k < segments.size(); ++k) {
        const Eigen::VectorXd run = linspace(segments[k].start, segments[k].stop, segments[k].n);
        for (Eigen::Index i = (k == 0 ? 0 : 1); i < run.size(); ++i) out.push_back(run[i]);
    }
    return Eigen::Map<const Eigen::VectorXd>(out.data(), static_cast<Eigen::Index>(out.size()));
}

namespace {

// The union of a graded axis and extra values, sorted and without exact repeats.
Eigen::VectorXd sorted_union(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    std::vector<double> v(a.data(), a.data() + a.size());
    v.insert(v.end(), b.data(), b.data() + b.size());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

}  // namespace

Eigen::VectorXd terrain_x_axis() {
    const Eigen::VectorXd base = piecewise_axis({{-6000.0, -2800.0, 5},
                                                  {-2800.0, -620.0, 6},
                                                  {-620.0, -140.0, 18},
                                                  {-140.0, 140.0, 64},
                                                  {140.0, 620.0, 18},
                                                  {620.0, 1450.0, 8},
                                                  {1450.0, 2200.0, 26},
                                                  {2200.0, 3400.0, 6},
                                                  {3400.0, 6000.0, 5}});
    // Finer columns over the river's course.
    return sorted_union(base, linspace(480.0, 790.0, 34));
}

Eigen::VectorXd terrain_z_axis() {
    const Eigen::VectorXd base = piecewise_axis({{9000.0, 3000.0, 4},
                                                  {3000.0, 1800.0, 3},
                                                  {1800.0, 320.0, 6},
                                                  {320.0, 70.0, 10},
                                                  {70.0, -90.0, 46},
                                                  {-90.0, -320.0, 32},
                                                  {-320.0, -760.0, 14},
                                                  {-760.0, -1600.0, 10},
                                                  {-1600.0, -3400.0, 12}});
    // Finer rows along the river inland, then far inland first.
    const Eigen::VectorXd rising = sorted_union(base, linspace(-12.0, 740.0, 54));
    return rising.reverse();
}

namespace {

// d/dc of samples f[0..n) at coordinates c, written to out (stride apart).
void uneven_derivative(const double* f, std::ptrdiff_t stride, const double* c, Eigen::Index n, double* out) {
    if (n < 2) {
        if (n == 1) out[0] = 0.0;
        return;
    }
    out[0] = (f[stride] - f[0]) / (c[1] - c[0]);
    for (Eigen::Index i = 1; i + 1 < n; ++i) {
        const double d1 = c[i] - c[i - 1];
        const double d2 = c[i + 1] - c[i];
        const double fm = f[(i - 1) * stride], f0 = f[i * stride], fp = f[(i + 1) * stride];
        out[i * stride] = (d1 * d1 * fp - d2 * d2 * fm + (d2 * d2 - d1 * d1) * f0) / (d1 * d2 * (d1 + d2));
    }
    out[(n - 1) * stride] = (f[(n - 1) * stride] - f[(n - 2) * stride]) / (c[n - 1] - c[n - 2]);
}

}  // namespace

Grid uneven_gradient(const Grid& f, const Eigen::VectorXd& coords, int axis) {
    if (axis != 0 && axis != 1) throw InvalidValue("uneven_gradient: axis は 0 か 1 です");
    const Eigen::Index len = axis == 0 ? f.rows() : f.cols();
    if (coords.size() != len) throw InvalidValue("uneven_gradient: 座標の数が格子と一致しません");
    Grid out(f.rows(), f.cols());
    const Eigen::Index W = f.cols();
    if (axis == 0) {
        for (Eigen::Index c = 0; c < W; ++c)
            uneven_derivative(f.data() + c, W, coords.data(), f.rows(), out.data() + c);
    } else {
        for (Eigen::Index r = 0; r < f.rows(); ++r)
            uneven_derivative(f.data() + r * W, 1, coords.data(), W, out.data() + r * W);
    }
    return out;
}

Vec3 terrain_color(double h, double slope, double dist, double x, double z) {
    static const Vec3 bed{0.3, 0.29, 0.25};
    static const Vec3 sand_wet{0.48, 0.4, 0.3};
    static const Vec3 sand{0.78, 0.66, 0.47};
    static const Vec3 grass{0.47, 0.58, 0.3};
    static const Vec3 grass_dry{0.6, 0.6, 0.37};
    static const Vec3 forest{0.15, 0.31, 0.16};
    static const Vec3 rock{0.47, 0.45, 0.42};

    Vec3 c = bed;
    c = mix(c, sand_wet, smoothstep(-3.0, -0.35, h));
    c = mix(c, sand, smoothstep(-0.05, 0.6, h));
    const double patch = 0.5 + 0.5 * fbm(0.08 * x, 0.08 * z);
    const Vec3 green = mix(grass, grass_dry, clamp01(0.85 * patch));
    const double grass_mix =
        clamp01(smoothstep(1.55, 3.1, h) * (0.75 + 0.45 * (0.5 + 0.5 * fbm(0.22 * x, 0.22 * z))));
    c = mix(c, green, grass_mix);
    c = mix(c, forest, smoothstep(6.0, 26.0, h));
    c = mix(c, rock, smoothstep(0.55, 0.85, slope) * smoothstep(4.0, 9.0, h));
    const double wet = 0.2 * std::exp(-sq((h - 0.05) / 0.3));
    c = c * (1.0 - wet);
    c = c * (1.0 - 0.55 * smoothstep(0.0, -3.5, h));
    const double mottle = 0.055 * fbm(1.6 * x, 1.6 * z) + 0.035 * fbm(0.4 * x, 0.4 * z);
    c = c * (1.0 + mottle);
    const double haze = haze_weight(dist);
    const Vec3 land_haze = mix(LAND_HAZE_COLOR, HORIZON_COLOR, smoothstep(4000.0, 8000.0, dist));
    const double land_ratio = smoothstep(-0.6, 0.6, h);
    const Vec3 haze_col = land_haze * land_ratio + HORIZON_COLOR * (1.0 - land_ratio);
    c = mix(c, haze_col, haze);
    return c.cwiseMax(0.0).cwiseMin(1.0);
}

std::vector<Vec3> terrain_colors(const Grid& h, const Grid& slope, const Grid& dist, const Grid& X,
                                  const Grid& Z) {
    std::vector<Vec3> out(static_cast<size_t>(h.size()));
    for (Eigen::Index i = 0; i < h.size(); ++i)
        out[static_cast<size_t>(i)] =
            terrain_color(h.data()[i], slope.data()[i], dist.data()[i], X.data()[i], Z.data()[i]);
    return out;
}

Part build_terrain(const SceneConfig&) {
    const Eigen::VectorXd xs = terrain_x_axis();
    const Eigen::VectorXd zs = terrain_z_axis();
    const Eigen::Index H = zs.size(), W = xs.size();
    Grid X(H, W), Z(H, W);
    for (Eigen::Index r = 0; r < H; ++r) {
        X.row(r) = xs.transpose().array();
        Z.row(r).setConstant(zs[r]);
    }
    const Grid Y = terrain_height(X, Z);
    const Grid dydz = uneven_gradient(Y, zs, 0);
    const Grid dydx = uneven_gradient(Y, xs, 1);

    std::vector<Vec3> P(static_cast<size_t>(H * W)), N(P.size());
    Grid slope(H, W), dist(H, W);
    for (Eigen::Index i = 0; i < H * W; ++i) {
        const auto k = static_cast<size_t>(i);
        P[k] = Vec3(X.data()[i], Y.data()[i], Z.data()[i]);
        const Vec3 n(-dydx.data()[i], 1.0, -dydz.data()[i]);
        N[k] = n / n.norm();
        slope.data()[i] = 1.0 - N[k].y();
        dist.data()[i] = std::sqrt(X.data()[i] * X.data()[i] + Z.data()[i] * Z.data()[i]);
    }
    const std::vector<Vec3> C = terrain_colors(Y, slope, dist, X, Z);

    Mesh mesh;
    mesh.add_grid(static_cast<int>(H), static_cast<int>(W), P, N, C);
    Part terrain("terrain", mesh, "湖岸地形 (湖底・砂浜・草地)");
    terrain.height_field = true;
    return terrain;
}

}  // namespace halvane::lake_scene
