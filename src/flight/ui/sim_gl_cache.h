// What the simulator view keeps in its OpenGL context: the OpenGL 2.1
// functions, one display list per ground tile of each part drawn (with the
// tile's box, for culling against the view volume of the frame) and the
// textures of the picture boards. All of it is valid in that one context
// only; callers make the context current.
#pragma once

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ordered_map.h"
#include "flight/lake_scene.h"
#include "flight/sim_view_geometry.h"

class QOpenGLContext;
class QOpenGLFunctions_2_1;

namespace halvane::flight {

class SimGlCache {
public:
    // The picture boards' textures.
    enum class Picture { platform_ad, signboard, deck_logo };

    // A new context (the first, or the widget moved to another window):
    // the names of the old one died with it and are forgotten. False, with
    // no functions, when the context has no OpenGL 2.1.
    bool attach(QOpenGLContext* context);
    // The functions of the attached context (null before attach, after
    // release or without OpenGL 2.1).
    QOpenGLFunctions_2_1* gl() const { return _gl; }
    // Deletes the lists and textures and lets the context go.
    void release();

    // The parts changed: their lists are compiled afresh at the next frame.
    void mark_lists_stale() { _lists_stale = true; }
    bool lists_stale() const { return _lists_stale; }
    // At the start of a frame: drops the lists of changed parts.
    void drop_stale_lists();
    bool has_lists(const std::string& part) const { return _display_lists.contains(part); }

    // The view volume of the frame, from the matrices in effect.
    void set_view_volume(const std::array<float, 16>& projection, const std::array<float, 16>& modelview);
    // One indexed triangle mesh from client arrays (3 or 4 colour components).
    void draw_arrays(const float* verts, const float* norms, const float* cols, const std::uint32_t* indices,
                     std::size_t index_count, int color_size = 3);
    // The water from its client arrays, only the tiles that meet the view
    // volume (the tiles are gathered on first use: the grid stays, its
    // heights move), its undersides culled while face culling is on.
    void draw_water(const lake_scene::WaterSurface& water);
    // A part through its display lists, compiled on first use. With `cull`,
    // only the tiles that meet the view volume (the scene's parts, drawn in
    // the scene frame; not the aircraft or the walker, drawn under their
    // own motion). The faces no camera sees (a height field's undersides,
    // closed pieces' back faces) are culled while face culling is on.
    void draw_part(const lake_scene::Part& part, bool cull = false);
    // Face culling off draws every face (the wireframe shows every edge).
    void set_face_culling(bool on) { _face_culling = on; }

    // Uploads a painted image as the board's texture, replacing the old one.
    void upload(Picture picture, const QImage& image);
    bool has_texture(Picture picture) const { return _textures[index(picture)].has_value(); }
    // Draws the board's textured quads with lighting off, filled even in
    // wireframe mode (`wireframe` is the polygon mode to go back to);
    // nothing without its texture.
    void draw_picture(Picture picture, std::span<const PictureVertex> corners, bool blend, bool wireframe);

private:
    friend struct SimGlCacheTestAccess;

    struct TileList {
        unsigned int list = 0;
        Vec3 lo = Vec3::Zero();
        Vec3 hi = Vec3::Zero();
        unsigned int culled_face = 0;  // GL_BACK, GL_FRONT or none
    };

    static std::size_t index(Picture picture) { return static_cast<std::size_t>(picture); }
    void _release_lists();
    // Culls the faces OpenGL takes for `face` (GL_BACK or GL_FRONT), or
    // nothing for 0.
    void _cull(unsigned int face);
    void _delete_texture(std::optional<unsigned int>& texture);

    QOpenGLFunctions_2_1* _gl = nullptr;
    OrderedMap<std::string, std::vector<TileList>> _display_lists;
    FrustumPlanes _frustum{};
    std::vector<TriangleTile> _water_tiles;
    VisibleTiles _water_visible;
    bool _lists_stale = false;
    bool _face_culling = true;
    std::array<std::optional<unsigned int>, 3> _textures;
};

}  // namespace halvane::flight
