// The venue's surroundings, seen only (no walk or collision query reads
// them): pine forest and far coast, beach details, islands, the lakeside
// hotel, the signboard, the beach facilities, the competition venue, the
// river with its road bridge and the distance buoys. Each builder fills one
// new mesh in one pass and returns one part under a fixed name.
//
// A builder that scatters objects draws from its own generator seeded with
// the configuration's seed plus a fixed offset, in a fixed order, so a layout
// depends only on the seed.
#pragma once

#include <array>
#include <cstdint>

#include "common/pcg64.h"
#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

// Distance of the venue's tents behind the waterline, m.
inline constexpr double TENT_SETBACK_Z = 53.0;

// Seed offsets of the scattering builders.
inline constexpr int SEED_OFFSET_FOREST = 0;
inline constexpr int SEED_OFFSET_FACILITIES = 3;
inline constexpr int SEED_OFFSET_BEACH = 11;
inline constexpr int SEED_OFFSET_ISLANDS = 21;
inline constexpr int SEED_OFFSET_FAR_COAST = 31;

// The generator of a builder: the configuration's seed plus the offset.
Pcg64 scenery_rng(const SceneConfig& cfg, int offset);

// ---- pines ----------------------------------------------------------------

// Circles (x, z, radius) where no forest tree may stand.
struct KeepOut {
    double x, z, radius;
};
inline constexpr std::array<KeepOut, 1> TREE_KEEPOUT{{{231.8, 122.0, 4.0}}};

// A low-poly pine, trunk foot at the origin: `trunk_seg` stacked trunk
// cylinders of min(sides, 6) facets (3.4 + seed_shift m tall, tapering) with
// a short top piece, then three crown cones of `sides` facets. `lean` shifts
// each piece toward +X by that much per metre of height. Takes no draw from
// the generator; `sides` below 3 count as 3.
Mesh pine_template(Pcg64& rng, double lean = 0.0, double seed_shift = 0.0, int sides = 7, int trunk_seg = 2);

// The part "trees": up to n_trees pines behind the beach and toward the
// headland, clear of the pier lane, the river and TREE_KEEPOUT, larger
// farther inland; at most 14 n_trees tries. The label gives the count placed.
Part build_trees(const SceneConfig& cfg);

// The part "far_coast": hazy pines and houses along the beach's shore beyond
// the forest and along the opposite (arm) shore. Reads only the seed.
Part build_far_coast(const SceneConfig& cfg);

// ---- lake and beach --------------------------------------------------------

// The part "beach_details": 420 pieces of flotsam along the waterline, pine
// cones on the grass and 14 driftwood logs. Reads only the seed.
Part build_beach_details(const SceneConfig& cfg);

// The part "islands": two flat island silhouettes far out on the lake, each
// a row of 25 quads with a ragged top. Reads only the seed.
Part build_islands(const SceneConfig& cfg);

// The part "velmar_river": the river's water surface from 4 m lakeward of
// its mouth up to z = 720, in 75 strips. Reads no field.
Part build_velmar_river(const SceneConfig& cfg);

// The part "velmar_bridge": the 48 m road bridge where the lakeside road
// crosses the river, 118 m behind the waterline. Reads no field.
Part build_velmar_bridge(const SceneConfig& cfg);

// The part "markers": arcs of floats about the launch point, one every
// marker_interval_m out to marker_count arcs, 42 degrees either side of the
// flight direction, with end buoys and, on every second arc, flags.
Part build_distance_markers(const SceneConfig& cfg);

// ---- buildings --------------------------------------------------------------

// The part "tolvere_hotel": the six-storey hotel on the shore 780 m toward
// -X, hazed as seen at its centre and turned to run across the shore. Reads
// no field.
Part build_tolvere_hotel(const SceneConfig& cfg);

// The part "signboard": posts, footings, panel, frame and cap of the board
// at the pier's land end (signboard_geometry); the picture is the viewport's.
Part build_signboard(const SceneConfig& cfg);

// The part "facilities": lifeguard tower, changing rooms, benches, parasols,
// net, the hotel on the arm shore and a row of houses. Reads only the seed.
Part build_facilities(const SceneConfig& cfg);

// The part "venue": 45 parking bays, four tents, stone steps and the road
// along the back of the beach. Reads no field.
Part build_venue(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
