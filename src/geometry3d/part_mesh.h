// Meshes as the modelling views build, draw and pick them. A mesh is a vertex
// array with quadrilateral and triangle index lists (indices from 0). A face's
// orientation is the right-hand rule over its index order: the normal of a
// quad (a, b, c, d) lies along (b - a) x (d - a), that of a triangle (a, b, c)
// along (b - a) x (c - a). The faces of a closed part face outward.
//
// The part mesh map holds one coloured mesh per named part, in the order the
// parts were added; the propeller and the airframe builders both make one.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string>
#include <vector>

#include "common/ordered_map.h"

namespace halvane {

// N x 3 vertex positions (x, y, z), one row per vertex, stored row by row so
// that data() is the packed x, y, z sequence the drawing code hands to OpenGL.
using MeshVertices = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
using Quad = std::array<int, 4>;
using Tri = std::array<int, 3>;
// Red, green, blue as fractions from 0 to 1.
using Rgb = std::array<double, 3>;

struct Mesh {
    MeshVertices vertices;
    std::vector<Quad> quads;
    std::vector<Tri> tris;
};

struct PartMesh : Mesh {
    Rgb color{0.0, 0.0, 0.0};
};

// Part name -> mesh and colour, in insertion order.
using PartMeshMap = OrderedMap<std::string, PartMesh>;

}  // namespace halvane
