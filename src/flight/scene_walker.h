// The walking mode's own figure: a body and, per side, six limb meshes that
// hang from their joints along -Y so the walking mode can swing them.
// Figure frame: origin on the ground, Y up, facing -Z, right side toward +X.
#pragma once

#include <array>

#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

inline constexpr std::array<double, 2> PERSON_HIP{0.115, 0.88};       // (+-x, y)
inline constexpr std::array<double, 2> PERSON_SHOULDER{0.255, 1.43};  // (+-x, y)
inline constexpr double PERSON_THIGH_LENGTH = 0.43;
inline constexpr double PERSON_SHIN_LENGTH = 0.39;
inline constexpr double PERSON_UPPER_ARM_LENGTH = 0.31;
inline constexpr double PERSON_FOREARM_LENGTH = 0.29;

// One closed smooth ellipsoid of (stacks + 1) rings of `slices` vertices,
// with outward normals, added through add_indexed as quads.
void add_ellipsoid(Mesh& mesh, const Vec3& center, const Vec3& radii, const Vec3& color, int stacks = 8,
                    int slices = 12);

// Thirteen parts: "body", then per side "l" and "r" the thigh, shin, shoe,
// upper arm, forearm and hand (keys "thigh_l" ..., names "person_thigh_l" ...).
PartMap build_person(const Vec3& shirt = Vec3(0.24, 0.72, 0.69));

}  // namespace halvane::lake_scene
