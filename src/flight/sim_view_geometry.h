// The geometry of the flight simulator's 3-D view, free of any drawing: where
// each camera stands and looks, the near plane, the walker figure's pose, the
// aircraft's shadow on the lake, the horizon haze band, the shading and drop
// marks of the flight track, the optimised path in the scene, the
// corners of the picture boards with their texture coordinates, and the
// tiles of ground by which the view leaves out what it cannot see.
//
// Scene frame of the lake scene: metres, Y up with the still lake at
// WATER_LEVEL, flights leave the platform toward -Z, X to their right.
// Angles in degrees unless a name ends in _rad.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/flight_model.h"
#include "flight/scene_config.h"
#include "flight/scene_mesh.h"
#include "flight/scene_signs.h"
#include "flight/scene_water.h"
#include "flight/walk_model.h"

namespace halvane::flight {

// ------------------------------------------------------------------ cameras

// What gluLookAt takes: the eye, the point looked at and the up direction.
struct CameraPlacement {
    Vec3 eye = Vec3::Zero();
    Vec3 target = Vec3::Zero();
    Vec3 up = Vec3::UnitY();
};

// The flight cameras' settings: the camera key ("pilot", "launch", "chase",
// "side", anything else the free orbit camera) and the orbit camera's
// azimuth, elevation, distance and target.
struct FlightCameraSettings {
    std::string_view camera_mode = "launch";
    double cam_yaw = 8.0;
    double cam_pitch = -7.0;
    double cam_dist = 62.0;
    Vec3 cam_target{0.0, 8.0, -10.0};
};

// The pilot's eye in body coordinates: (height above the reference point,
// body Z fore-aft with aft positive), just above the canopy roof at the
// middle of the canopy.
std::pair<double, double> cockpit_offset(const aircraft::AircraftSpec& airframe);

// The cockpit view: placed by the model's body axes, looking 60 m ahead, the
// horizon banking with the aircraft; the eye never below 0.35 m over the lake.
CameraPlacement pilot_camera(const FlightModel& model, const aircraft::AircraftSpec& airframe);
// Beside and behind the launch point; it looks at a fixed point ahead of the
// deck until the take-off run starts, then at the aircraft.
CameraPlacement launch_camera(const FlightModel& model);
// 21 m back along the flight path and 5.2 m up (never below 2 m), looking
// 4 m ahead of the aircraft; straight out over the lake below 1 m/s. Up is
// the vertical, except where the camera looks straight down or up (a
// vertical dive or climb): there the vertical gives no picture, and the
// top of the picture lies along the heading `heading_rad` (0 toward -Z,
// positive toward +X) in a dive and against it in a climb, as it does in
// the limit of a flight path just short of the vertical.
CameraPlacement chase_camera(const Vec3& pos, const Vec3& vel, double heading_rad = 0.0);
// 46 m to +X, 6 m above the aircraft (never below 9 m) and 6 m landward.
CameraPlacement side_camera(const Vec3& pos);
// The orbit camera around its target; the eye never below 1 m over the lake.
CameraPlacement free_camera(double yaw_deg, double pitch_deg, double dist, const Vec3& target);
// The walking views "first", "third" and anything else the top-down view:
// (eye, target).
std::pair<Vec3, Vec3> walk_camera(const WalkModel& walk, std::string_view walk_view,
                                  const lake_scene::SceneConfig& cfg);

// The camera of a frame: the walking view while walking, else the flight
// camera by its key.
CameraPlacement camera_placement(bool walk_mode, std::string_view walk_view, const WalkModel& walk,
                                 const FlightCameraSettings& flight, const FlightModel& model,
                                 const aircraft::AircraftSpec& airframe);

// 0.25 m for the pilot camera in flight (the eye sits just above the
// canopy), else 0.8 m.
double near_plane(bool walk_mode, std::string_view camera_mode);

inline constexpr double FIELD_OF_VIEW_DEG = 48.0;
inline constexpr double FAR_PLANE_M = 26000.0;

// ------------------------------------------------------------ walker figure

// The joint angles of one side of the walker, degrees.
struct LimbPose {
    double hip = 0.0;    // thigh swing, positive swings the knee forward
    double knee = 0.0;   // knee bend
    double ankle = 0.0;  // ankle flex
    double foot = 0.0;   // rotation of the shoe against the shin: -hip + 0.72 knee + ankle
    double arm = 0.0;    // upper-arm swing
    double elbow = 0.0;  // elbow bend
};

// The whole figure: the vertical bounce (m), the torso's lean about X, sway
// about Z and twist about Y (degrees), and the two sides.
struct PersonPose {
    double bob = 0.0;
    double lean = 0.0;
    double sway = 0.0;
    double twist = 0.0;
    LimbPose left;
    LimbPose right;
};

// The pose for a gait blend (0 standing .. 1 in stride), a run blend
// (0 walking .. 1 running) and a stride phase in radians.
PersonPose person_pose(double gait_blend, double run_blend, double step_phase);

// ------------------------------------------------------------ lake overlays

// The aircraft's shadow: a flat ellipse at `y` centred under the aircraft,
// `semi_x` along scene X and `semi_z` along Z, with its opacity.
struct ShadowEllipse {
    double cx = 0.0;
    double cz = 0.0;
    double y = 0.0;
    double semi_x = 0.0;
    double semi_z = 0.0;
    double alpha = 0.0;
};
inline constexpr int SHADOW_RIM_POINTS = 26;

// None before launch and at 0.5 m or less over the still lake; larger and
// fainter the higher the aircraft flies.
std::optional<ShadowEllipse> glider_shadow(std::string_view state, const Vec3& pos);

// The haze band around the eye: 33 points (x, z) of a 24 km circle (the
// last repeats the first), drawn from -400 m (alpha 0.95) up to 4200 m
// (alpha 0).
inline constexpr int HAZE_RING_POINTS = 33;
inline constexpr double HAZE_RADIUS_M = 24000.0;
inline constexpr double HAZE_BOTTOM_M = -400.0;
inline constexpr double HAZE_TOP_M = 4200.0;
std::array<std::array<double, 2>, HAZE_RING_POINTS> haze_ring(const Vec3& eye);

// The shade (factor on the track colour) and alpha of track point i of n:
// oldest 0.58 and 0.45, newest 1.0 and 0.95.
std::pair<double, double> track_shade(std::size_t i, std::size_t n);

// The points of the drop lines under a track: every `interval` metres of
// horizontal travel from its first point (none at the start), interpolated
// along the segment; marks 0.05 m or less over the still lake keep their
// place in the spacing but get no line and are left out.
std::vector<Vec3> track_drop_marks(const std::vector<Vec3>& track, double interval);

// The optimised path as scene points: the pairs (x, h) of distance flown and
// height over the water, in the vertical plane through `origin` along -Z;
// as many points as the shorter list.
std::vector<Vec3> optimized_track_points(const Vec3& origin, const std::vector<double>& x,
                                         const std::vector<double>& h);

// ------------------------------------------------------------ picture boards

// A corner of a textured quad: texture coordinates (s, t) with t = 0 the
// picture's top edge, and its position.
struct PictureVertex {
    double s = 0.0;
    double t = 0.0;
    Vec3 p = Vec3::Zero();
};

// The two advertisement boards along the platform's long sides, right (+X)
// then left, four corners each, leaning outward by the revetment batter.
std::array<PictureVertex, 8> platform_ad_vertices(const lake_scene::SceneConfig& cfg);
// The signboard's picture face, upright to a viewer on the land side.
std::array<PictureVertex, 4> signboard_face_vertices(const lake_scene::SceneConfig& cfg);
// The deck logo's corners in the scene's order with the picture's
// bottom-left, bottom-right, top-right and top-left.
std::array<PictureVertex, 4> deck_logo_vertices(const lake_scene::LogoQuad& quad);

// ------------------------------------------------------------------ culling

// A part's triangles gathered by the square of ground (side tile_m, on X
// and Z) that holds their centroid, with the box around their vertices.
// The view compiles each tile on its own and draws only the tiles whose box
// meets the view volume: the terrain reaches kilometres past every edge of
// the picture, the trees and the venue lie behind the launch cameras.
struct TriangleTile {
    std::vector<std::uint32_t> indices;
    Vec3 lo = Vec3::Zero();
    Vec3 hi = Vec3::Zero();
};
inline constexpr double CULL_TILE_M = 500.0;
// Tiles in order of first appearance; a part without triangles has none.
std::vector<TriangleTile> tile_triangles(const lake_scene::Part& part, double tile_m = CULL_TILE_M);
// The same for some of its triangles (three indices into its vertices each).
std::vector<TriangleTile> tile_triangles(const lake_scene::Part& part, std::span<const std::uint32_t> indices,
                                         double tile_m = CULL_TILE_M);

// The water grid's triangles by tile as tile_triangles gathers them, each
// box reaching from the lowest trough to the highest crest the waves can
// make: the heights move every frame, the tiles and their boxes stay.
std::vector<TriangleTile> water_tiles(const lake_scene::WaterSurface& water, double tile_m = CULL_TILE_M);

// The six planes (a, b, c, d) of the view volume of the column-major
// OpenGL matrices: a point is inside where a x + b y + c z + d >= 0 for
// every plane.
using FrustumPlanes = std::array<Eigen::Vector4d, 6>;
FrustumPlanes frustum_planes(const std::array<float, 16>& projection, const std::array<float, 16>& modelview);
// Whether the box lies wholly on the outer side of one plane; a box that is
// only perhaps outside (beyond two planes at a corner) is kept.
bool box_outside(const FrustumPlanes& planes, const Vec3& lo, const Vec3& hi);

// The indices of the tiles whose box meets the view volume, in tile order,
// gathered again only when the set of such tiles changes: for one list of
// tiles that stays, as the water's, drawn every frame from the same boxes.
class VisibleTiles {
public:
    // True when the set changed since the last call, or the list has
    // another length (the indices were gathered afresh).
    bool update(const std::vector<TriangleTile>& tiles, const FrustumPlanes& planes);
    const std::vector<std::uint32_t>& indices() const { return _indices; }

private:
    std::vector<char> _seen;  // per tile, whether it met the view volume
    std::vector<std::uint32_t> _indices;
};

}  // namespace halvane::flight
