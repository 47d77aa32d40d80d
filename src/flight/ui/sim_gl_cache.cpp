#include "flight/ui/sim_gl_cache.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>

namespace halvane::flight {

bool SimGlCache::attach(QOpenGLContext* context) {
    _display_lists.clear();
    _lists_stale = false;
    for (auto& texture : _textures) texture.reset();
    _gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
    if (!_gl || !_gl->initializeOpenGLFunctions()) {
        _gl = nullptr;
        return false;
    }
    return true;
}

void SimGlCache::release() {
    if (!_gl) return;
    _release_lists();
    for (auto& texture : _textures) _delete_texture(texture);
    _gl = nullptr;
}

void SimGlCache::drop_stale_lists() {
    if (!_lists_stale) return;
    _release_lists();
    _lists_stale = false;
}

void SimGlCache::_release_lists() {
    if (_gl) {
        for (const auto& [name, lists] : _display_lists) {
            for (const TileList& tile : lists) _gl->glDeleteLists(tile.list, 1);
        }
    }
    _display_lists.clear();
}

void SimGlCache::set_view_volume(const std::array<float, 16>& projection, const std::array<float, 16>& modelview) {
    _frustum = frustum_planes(projection, modelview);
}

void SimGlCache::draw_arrays(const float* verts, const float* norms, const float* cols, const std::uint32_t* indices,
                             std::size_t index_count, int color_size) {
    QOpenGLFunctions_2_1* f = _gl;
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glEnableClientState(GL_NORMAL_ARRAY);
    f->glEnableClientState(GL_COLOR_ARRAY);
    f->glVertexPointer(3, GL_FLOAT, 0, verts);
    f->glNormalPointer(GL_FLOAT, 0, norms);
    f->glColorPointer(color_size, GL_FLOAT, 0, cols);
    f->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, indices);
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glDisableClientState(GL_NORMAL_ARRAY);
    f->glDisableClientState(GL_VERTEX_ARRAY);
}

void SimGlCache::draw_water(const lake_scene::WaterSurface& water) {
    if (_water_tiles.empty()) _water_tiles = water_tiles(water);
    _water_visible.update(_water_tiles, _frustum);
    const std::vector<std::uint32_t>& indices = _water_visible.indices();
    if (indices.empty()) return;
    // A height field, wound as the terrain is: its undersides culled.
    if (_face_culling) _cull(GL_FRONT);
    draw_arrays(water.verts().data(), water.norms().data(), water.colors().data(), indices.data(), indices.size(), 4);
    if (_face_culling) _cull(0);
}

void SimGlCache::draw_part(const lake_scene::Part& part, bool cull) {
    if (part.indices.empty()) return;
    QOpenGLFunctions_2_1* f = _gl;
    auto it = _display_lists.find(part.name);
    if (it == _display_lists.end()) {
        // The faces no camera sees are culled: a height field's undersides
        // (OpenGL's front faces for its clockwise winding), the back faces
        // of closed pieces; the rest is drawn two-sided. Those lists come
        // first so that a part changes the culling at most once.
        std::vector<std::uint32_t> two_sided, culled;
        unsigned int culled_face = GL_BACK;
        if (part.height_field) {
            culled = part.indices;
            culled_face = GL_FRONT;
        } else {
            std::vector<bool> worked_out;
            const std::vector<bool>& outward = part.closed_outward.size() == part.n_tris()
                                                   ? part.closed_outward
                                                   : (worked_out = lake_scene::closed_outward_triangles(part));
            for (std::size_t t = 0; t < outward.size(); ++t) {
                std::vector<std::uint32_t>& to = outward[t] ? culled : two_sided;
                to.insert(to.end(), part.indices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                          part.indices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3));
            }
        }
        std::vector<TileList> compiled;
        for (const auto& [indices, face] : {std::pair{&two_sided, 0u}, std::pair{&culled, culled_face}}) {
            for (const TriangleTile& tile : tile_triangles(part, *indices)) {
                const GLuint list = f->glGenLists(1);
                f->glNewList(list, GL_COMPILE);
                draw_arrays(part.verts.data(), part.norms.data(), part.cols.data(), tile.indices.data(),
                            tile.indices.size());
                f->glEndList();
                compiled.push_back({list, tile.lo, tile.hi, face});
            }
        }
        _display_lists.insert_or_assign(part.name, std::move(compiled));
        it = _display_lists.find(part.name);
    }
    unsigned int culling = 0;
    for (const TileList& tile : it->second) {
        if (cull && box_outside(_frustum, tile.lo, tile.hi)) continue;
        const unsigned int face = _face_culling ? tile.culled_face : 0u;
        if (face != culling) _cull(face);
        culling = face;
        f->glCallList(tile.list);
    }
    if (culling) _cull(0);
}

void SimGlCache::_cull(unsigned int face) {
    if (face) {
        _gl->glCullFace(face);
        _gl->glEnable(GL_CULL_FACE);
    } else {
        _gl->glDisable(GL_CULL_FACE);
    }
}

// ------------------------------------------------------------------ pictures

void SimGlCache::upload(Picture picture, const QImage& image) {
    std::optional<unsigned int>& texture = _textures[index(picture)];
    _delete_texture(texture);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QOpenGLFunctions_2_1* f = _gl;
    GLuint name = 0;
    f->glGenTextures(1, &name);
    f->glBindTexture(GL_TEXTURE_2D, name);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed (4 bytes a pixel), top row first: t = 0 is the top edge.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.constBits());
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // Back to OpenGL's default, which the painter's glyph uploads assume.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    texture = name;
}

void SimGlCache::_delete_texture(std::optional<unsigned int>& texture) {
    if (texture && _gl) {
        const GLuint name = *texture;
        _gl->glDeleteTextures(1, &name);
    }
    texture.reset();
}

void SimGlCache::draw_picture(Picture picture, std::span<const PictureVertex> corners, bool blend, bool wireframe) {
    const std::optional<unsigned int>& texture = _textures[index(picture)];
    if (!texture) return;
    QOpenGLFunctions_2_1* f = _gl;
    f->glDisable(GL_LIGHTING);
    f->glEnable(GL_TEXTURE_2D);
    if (blend) {
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    f->glBindTexture(GL_TEXTURE_2D, *texture);
    f->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    f->glBegin(GL_QUADS);
    for (const PictureVertex& v : corners) {
        f->glTexCoord2d(v.s, v.t);
        f->glVertex3d(v.p.x(), v.p.y(), v.p.z());
    }
    f->glEnd();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
    f->glEnable(GL_LIGHTING);
    f->glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

}  // namespace halvane::flight
