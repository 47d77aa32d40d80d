#include "flight/scene_water.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::lake_scene {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

}  // namespace

Eigen::VectorXd WaterSurface::x_axis() {
    return piecewise_axis({{-20000.0, -1600.0, 5},
                            {-1600.0, -560.0, 6},
                            {-560.0, -150.0, 16},
                            {-150.0, 150.0, 72},
                            {150.0, 560.0, 16},
                            {560.0, 1600.0, 6},
                            {1600.0, 20000.0, 5}});
}

Eigen::VectorXd WaterSurface::z_axis() {
    return piecewise_axis({{260.0, 60.0, 8},
                            {60.0, -120.0, 56},
                            {-120.0, -360.0, 34},
                            {-360.0, -900.0, 16},
                            {-900.0, -2400.0, 8},
                            {-2400.0, -20000.0, 6}});
}

WaterSurface::WaterSurface() {
    const Eigen::VectorXd xs = x_axis(), zs = z_axis();
    X_.resize(ROWS, COLS);
    Z_.resize(ROWS, COLS);
    for (int r = 0; r < ROWS; ++r) {
        X_.row(r) = xs.transpose().array();
        Z_.row(r).setConstant(zs[r]);
    }
    const int n = ROWS * COLS;

    depth_ = (WATER_LEVEL - terrain_height(X_, Z_)).cwiseMax(0.0).cwiseMin(25.0);
    wave_scale_.resize(ROWS, COLS);
    colors_.resize(static_cast<size_t>(n) * 4);

    const Vec3 shallow(0.30, 0.56, 0.52), middle(0.12, 0.40, 0.55), deep(0.07, 0.26, 0.46);
    const Vec3 foam_col(0.95, 0.96, 0.97);
    const Vec3 haze_col = 0.94 * HORIZON_COLOR;
    for (int i = 0; i < n; ++i) {
        const double d = depth_.data()[i];
        const double x = X_.data()[i], z = Z_.data()[i];
        const double dist = std::sqrt(x * x + z * z);
        Vec3 col = mix(shallow, middle, smoothstep(0.3, 3.0, d));
        col = mix(col, deep, smoothstep(2.6, 7.5, d));
        const double haze = clamp01(0.72 * smoothstep(150.0, 800.0, dist) + 0.28 * smoothstep(800.0, 2000.0, dist));
        col = mix(col, haze_col, haze);
        double alpha = std::clamp(0.44 + 0.5 * smoothstep(0.0, 2.4, d), 0.0, 0.94);
        alpha = std::max(alpha, smoothstep(600.0, 2000.0, dist));
        const double foam = smoothstep(0.32, 0.02, d);
        col = mix(col, foam_col, 0.72 * foam);
        alpha = std::max(alpha, 0.85 * foam);
        float* out = colors_.data() + static_cast<size_t>(i) * 4;
        out[0] = static_cast<float>(col.x());
        out[1] = static_cast<float>(col.y());
        out[2] = static_cast<float>(col.z());
        out[3] = static_cast<float>(alpha);
        wave_scale_.data()[i] = smoothstep(0.05, 2.2, d) * (1.0 - smoothstep(350.0, 900.0, dist));
    }
    base_colors_ = colors_;

    indices_.reserve(static_cast<size_t>(ROWS - 1) * (COLS - 1) * 6);
    for_each_grid_triangle(ROWS, COLS, [this](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices_.insert(indices_.end(), {a, b, c});
    });

    for (const Wave& w : WAVES) {
        const double k = 2.0 * std::numbers::pi / w.wavelength;
        const double th = radians(w.direction_deg);
        SpacePhase sp{w.amplitude, k, std::cos(th), std::sin(th), w.speed, Grid(), Grid()};
        const Grid phase = k * (sp.cos_t * X_ + sp.sin_t * Z_);
        sp.sin_phase = phase.sin();
        sp.cos_phase = phase.cos();
        space_phase_.push_back(std::move(sp));
    }

    y_ = Grid::Zero(ROWS, COLS);
    dydx_ = Grid::Zero(ROWS, COLS);
    dydz_ = Grid::Zero(ROWS, COLS);
    sin_ = Grid::Zero(ROWS, COLS);
    cos_ = Grid::Zero(ROWS, COLS);
    verts_.assign(static_cast<size_t>(n) * 3, 0.0f);
    norms_.assign(static_cast<size_t>(n) * 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        verts_[static_cast<size_t>(i) * 3] = static_cast<float>(X_.data()[i]);
        verts_[static_cast<size_t>(i) * 3 + 2] = static_cast<float>(Z_.data()[i]);
    }
    update(0.0);
}

void WaterSurface::update(double t) {
    y_.setZero();
    dydx_.setZero();
    dydz_.setZero();
    for (const SpacePhase& w : space_phase_) {
        // sin and cos of (phase - c k t) from those of the fixed phase.
        const double ckt = w.c * w.k * t;
        const double cs = std::cos(ckt), sn = std::sin(ckt);
        sin_ = w.sin_phase * cs - w.cos_phase * sn;
        cos_ = w.cos_phase * cs + w.sin_phase * sn;
        y_ += w.amplitude * sin_;
        dydx_ += (w.amplitude * w.k * w.cos_t) * cos_;
        dydz_ += (w.amplitude * w.k * w.sin_t) * cos_;
    }
    y_ *= wave_scale_;
    y_ += WATER_LEVEL;
    dydx_ *= wave_scale_;
    dydz_ *= wave_scale_;
    const Eigen::Index n = y_.size();
    for (Eigen::Index i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i) * 3;
        verts_[k + 1] = static_cast<float>(y_.data()[i]);
        const double nx = -dydx_.data()[i], nz = -dydz_.data()[i];
        const double len = std::sqrt(nx * nx + 1.0 + nz * nz);
        norms_[k] = static_cast<float>(nx / len);
        norms_[k + 1] = static_cast<float>(1.0 / len);
        norms_[k + 2] = static_cast<float>(nz / len);
    }
}

double WaterSurface::height_at(double x, double z, double t) {
    double sum = 0.0;
    for (const Wave& w : WAVES) {
        const double k = 2.0 * std::numbers::pi / w.wavelength;
        const double th = radians(w.direction_deg);
        sum += w.amplitude * std::sin(k * (std::cos(th) * x + std::sin(th) * z) - w.speed * k * t);
    }
    return WATER_LEVEL + sum;
}

void WaterSurface::set_display_color(std::span<const double> rgb_in) {
    if (rgb_in.size() != 3) throw InvalidValue("water display color must contain three RGB values");
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const float f = static_cast<float>(rgb_in[static_cast<size_t>(i)]);
        rgb[static_cast<size_t>(i)] = std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), 0.0, 1.0);
    }
    const std::array<double, 3> def{60.0 / 255.0, 130.0 / 255.0, 190.0 / 255.0};
    bool is_default = true;
    for (size_t i = 0; i < 3; ++i)
        if (!isclose(rgb[i], def[i], 1e-05, 0.00196078431372549)) is_default = false;
    if (is_default) {
        std::copy(base_colors_.begin(), base_colors_.end(), colors_.begin());
        return;
    }
    const std::array<double, 3> wt{0.2126, 0.7152, 0.0722};
    const double target = std::max(rgb[0] * wt[0] + rgb[1] * wt[1] + rgb[2] * wt[2], 0.08);
    const size_t n = base_colors_.size() / 4;
    for (size_t v = 0; v < n; ++v) {
        const float* base = base_colors_.data() + v * 4;
        float* out = colors_.data() + v * 4;
        const double lum = base[0] * wt[0] + base[1] * wt[1] + base[2] * wt[2];
        const double shade = std::clamp(lum / target, 0.22, 2.4);
        const double foam = clamp01((lum - 0.72) / 0.24);
        for (size_t ch = 0; ch < 3; ++ch) {
            const double tinted = clamp01(rgb[ch] * shade);
            const double mixed = 0.84 * tinted + 0.16 * base[ch];
            const double o = mixed * (1.0 - 0.82 * foam) + base[ch] * (0.82 * foam);
            out[ch] = static_cast<float>(clamp01(o));
        }
    }
}

}  // namespace halvane::lake_scene
