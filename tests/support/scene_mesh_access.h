// The tests' way to the scene mesh's vertex and normal steps.
#pragma once

#include "flight/scene_mesh.h"

namespace halvane::lake_scene {

struct MeshTestAccess {
    static std::uint32_t push(Mesh& m, const Vec3& p, const Vec3& n, const Vec3& c) { return m._push(p, n, c); }
    static Vec3 face_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) { return Mesh::_face_normal(p0, p1, p2); }
};

}  // namespace halvane::lake_scene
