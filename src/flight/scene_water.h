// The moving lake surface: a fixed graded grid whose heights are three
// travelling sine waves, damped in shallow and far water, with colours and
// opacity by depth. The drawn arrays keep their storage for the surface's
// whole life; update() and set_display_color() only rewrite their contents.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

struct Wave {
    double amplitude;   // m
    double wavelength;  // m
    double direction_deg;  // from +X toward +Z
    double speed;       // phase speed, m/s
};

class WaterSurface {
public:
    static constexpr std::array<Wave, 3> WAVES{{
        {0.15, 31.0, 12.0, 3.6},
        {0.1, 19.0, -38.0, 2.8},
        {0.055, 13.0, 62.0, 2.1},
    }};
    static constexpr int ROWS = 123;
    static constexpr int COLS = 120;

    // Builds the grid, colours, damping and indices, then update(0.0).
    WaterSurface();

    // Heights and normals for animation time t (seconds); allocates nothing.
    void update(double t);
    // Undamped wave height at (x, z) and time t.
    static double height_at(double x, double z, double t);
    // Re-tints the colours toward rgb (each clamped to 0..1), keeping the
    // brightness pattern; the simulator's default (60, 130, 190)/255 restores
    // the built colours. Anything but three values fails with InvalidValue.
    void set_display_color(std::span<const double> rgb);

    std::array<int, 2> shape() const { return {ROWS, COLS}; }
    const Grid& X() const { return X_; }
    const Grid& Z() const { return Z_; }
    const Grid& depth() const { return depth_; }
    const Grid& wave_scale() const { return wave_scale_; }
    // n x 3 positions and unit normals, n x 4 RGBA colours, 3 indices per triangle.
    const std::vector<float>& verts() const { return verts_; }
    const std::vector<float>& norms() const { return norms_; }
    const std::vector<float>& colors() const { return colors_; }
    const std::vector<float>& base_colors() const { return base_colors_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::size_t vertex_count() const { return verts_.size() / 3; }

    // The grid axes: X increasing (120 values), Z falling (123 values).
    static Eigen::VectorXd x_axis();
    static Eigen::VectorXd z_axis();

private:
    struct SpacePhase {
        double amplitude, k, cos_t, sin_t, c;
        // Sine and cosine of the fixed phase k (cos t X + sin t Z), so that
        // a frame only turns them by the time term (angle addition).
        Grid sin_phase;
        Grid cos_phase;
    };

    Grid X_, Z_, depth_, wave_scale_;
    std::vector<float> colors_, base_colors_;
    std::vector<std::uint32_t> indices_;
    std::vector<SpacePhase> space_phase_;
    Grid y_, dydx_, dydz_, sin_, cos_;
    std::vector<float> verts_, norms_;
};

}  // namespace halvane::lake_scene
