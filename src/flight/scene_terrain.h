// The ground of the venue as closed-form functions of the plan position, the
// blend helpers every scene builder is made from, and the terrain part.
#pragma once

#include <Eigen/Core>
#include <vector>

#include "flight/scene_config.h"
#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

// A field over a plan grid, stored row by row (row = one Z, column = one X).
using Grid = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Mean X of the opposite shore and the Z where its land has fully ended.
inline constexpr double ARM_X = 1000.0;
inline constexpr double ARM_TIP_Z = -2000.0;

// ---- blend helpers --------------------------------------------------------

// t^2 (3 - 2t) with t = clamp((x - edge0) / (edge1 - edge0), 0, 1); the edges
// may fall (edge0 > edge1), which gives the mirrored ramp.
double smoothstep(double edge0, double edge1, double x);
// Never below max(a, b); rounds the corner upward by blend_width / 4 at a == b.
double smooth_max(double a, double b, double blend_width);
// c0 (1 - t) + c1 t, t not clamped.
Vec3 mix(const Vec3& c0, const Vec3& c1, double t);
// v / |v|, or the up direction (0, 1, 0) when |v| <= 1e-12.
Vec3 unit_or_up(const Vec3& v);
// Fixed pseudo-noise of four sine-cosine products, |fbm| <= 1.07.
double fbm(double x, double z);
// Haze weight of the ground point (x, z) by its distance from the origin:
// 0 within 160 m, 0.7 at 800 m, 1 from 3000 m on (times strength, not clamped again).
double haze_at(double x, double z, double strength = 1.0);
// col blended toward HORIZON_COLOR by haze_at.
Vec3 haze_color(const Vec3& col, double x, double z, double strength = 1.0);

// ---- shore, river and height field -----------------------------------------

// Z of the beach waterline at x (meander plus the headland toward +X).
double shoreline_z(double x);
// X of the river's centreline at z (straight at 520 for z <= -8).
double velmar_river_center_x(double z);
// Inside the river bed (-16 <= z <= 745 and within 15 + margin of the centreline).
bool is_velmar_channel(double x, double z, double margin = 0.0);
// X of the opposite shore's waterline at z.
double arm_shoreline_x(double z);
// Crest height of the hills behind the beach at x.
double ridge(double x);

// Ground height Y at (x, z): lake bed, beach, terrace, inland rise, hills,
// headland, river channel and the opposite shore in one continuous field.
double terrain_height(double x, double z);
// The same, element by element over two grids of one shape (InvalidValue
// when the shapes differ).
Grid terrain_height(const Grid& x, const Grid& z);
double terrain_height_scalar(double x, double z);
// Ground above WATER_LEVEL + margin (strict).
bool is_over_land(double x, double z, double margin = 0.05);

// ---- terrain mesh ----------------------------------------------------------

// One evenly spaced run of a graded axis: n values from start to stop, both included.
struct AxisSegment {
    double start;
    double stop;
    int n;
};
// Joins the runs; every run after the first drops its first value, which is
// taken to repeat the previous run's stop.
Eigen::VectorXd piecewise_axis(const std::vector<AxisSegment>& segments);

// The terrain grid's axes: X increasing (182 values), Z falling (183 values).
Eigen::VectorXd terrain_x_axis();
Eigen::VectorXd terrain_z_axis();

// Slope of f along one axis of the grid (axis 0: along the rows' index, the
// column direction; axis 1: along a row) over the unevenly spaced
// coordinates: second-order central differences inside, one-sided at the
// ends. Signed, so a falling axis gives the true derivative.
Grid uneven_gradient(const Grid& f, const Eigen::VectorXd& coords, int axis);

// Colour of the ground at one grid point (h height, slope = 1 - normal's Y,
// dist horizontal distance from the origin), each channel in 0..1.
Vec3 terrain_color(double h, double slope, double dist, double x, double z);
// The same over whole grids, row by row.
std::vector<Vec3> terrain_colors(const Grid& h, const Grid& slope, const Grid& dist, const Grid& X,
                                  const Grid& Z);

// The part "terrain": one smooth-shaded grid of 183 x 182 vertices. The
// configuration is not read; every venue has the same ground.
Part build_terrain(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
