// The simulator view's OpenGL side: the context set-up, the frame, the
// cameras' matrices, the haze and the water, the aircraft, the walker, the
// shadow, the tracks and the picture boards (the lists and textures they
// are drawn from are kept by SimGlCache).
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

#include "common/error_message.h"
#include "flight/scene_walker.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/sim_pictures.h"
#include "view3d/ui/gl_pixels.h"

namespace halvane::flight {

using lake_scene::WATER_LEVEL;

// ------------------------------------------------------------- context set-up

void FlightSimWidget::initializeGL() {
    QObject::disconnect(_context_connection);
    // A new context (the first, or the widget moved to another window): the
    // names of the old one died with it. Forget them and compile afresh.
    if (!_gl_cache.attach(context())) {
        notify(QStringLiteral("OpenGL 2.1 を利用できないため3D表示できません"));
        return;
    }
    _context_connection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { _release_gl(); });

    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glEnable(GL_DEPTH_TEST);
    f->glEnable(GL_LIGHTING);
    f->glEnable(GL_LIGHT0);
    f->glEnable(GL_COLOR_MATERIAL);
    f->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    f->glEnable(GL_NORMALIZE);
    f->glShadeModel(GL_SMOOTH);
    f->glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat key_position[] = {0.45f, 0.8f, 0.4f, 0.0f};
    const GLfloat key_ambient[] = {0.33f, 0.35f, 0.39f, 1.0f};
    const GLfloat key_diffuse[] = {0.72f, 0.7f, 0.64f, 1.0f};
    const GLfloat key_specular[] = {0.35f, 0.35f, 0.35f, 1.0f};
    f->glLightfv(GL_LIGHT0, GL_POSITION, key_position);
    f->glLightfv(GL_LIGHT0, GL_AMBIENT, key_ambient);
    f->glLightfv(GL_LIGHT0, GL_DIFFUSE, key_diffuse);
    f->glLightfv(GL_LIGHT0, GL_SPECULAR, key_specular);
    f->glEnable(GL_LIGHT1);
    const GLfloat fill_position[] = {-0.4f, 0.55f, -0.72f, 0.0f};
    const GLfloat fill_ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat fill_diffuse[] = {0.2f, 0.23f, 0.28f, 1.0f};
    const GLfloat fill_specular[] = {0.0f, 0.0f, 0.0f, 1.0f};
    f->glLightfv(GL_LIGHT1, GL_POSITION, fill_position);
    f->glLightfv(GL_LIGHT1, GL_AMBIENT, fill_ambient);
    f->glLightfv(GL_LIGHT1, GL_DIFFUSE, fill_diffuse);
    f->glLightfv(GL_LIGHT1, GL_SPECULAR, fill_specular);

    // Painted once and kept (_pictures): a context made again for the view
    // shown again only uploads them.
    _gl_cache.upload(SimGlCache::Picture::platform_ad, _pictures.platform_ad(platform_ad_image_path));
    _create_signboard_texture();
    _gl_cache.upload(SimGlCache::Picture::deck_logo, _pictures.deck_logo());

    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_LINE_SMOOTH);
    f->glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void FlightSimWidget::_release_gl() {
    if (!_gl_cache.gl()) return;
    makeCurrent();
    _gl_cache.release();
    doneCurrent();
}

void FlightSimWidget::resizeGL(int w, int h) {
    if (QOpenGLFunctions_2_1* f = _gl_cache.gl()) {
        const double ratio = devicePixelRatioF();
        f->glViewport(0, 0, gl_device_pixels(w, ratio), gl_device_pixels(h, ratio));
    }
    _layout_tree();
}

float FlightSimWidget::_line_width(double logical) const {
    return gl_device_size(logical, devicePixelRatioF());
}

// --------------------------------------------------------------------- frame

void FlightSimWidget::paintGL() {
    QPainter painter(this);
    bool native = false;
    try {
        QOpenGLFunctions_2_1* f = _gl_cache.gl();
        if (!f) painter.fillRect(rect(), _background_brush());
        if (f) {
            painter.beginNativePainting();
            native = true;
            // The painter may leave its program, buffers and generic vertex
            // attributes behind; fixed-function client arrays need none.
            f->glUseProgram(0);
            f->glBindBuffer(GL_ARRAY_BUFFER, 0);
            f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            for (GLuint i = 0; i < 4; ++i) f->glDisableVertexAttribArray(i);
            f->glActiveTexture(GL_TEXTURE0);
            f->glDisable(GL_TEXTURE_2D);
            f->glDisable(GL_SCISSOR_TEST);
            f->glDisable(GL_STENCIL_TEST);
            f->glDisable(GL_CULL_FACE);
            const double ratio = devicePixelRatioF();
            f->glViewport(0, 0, gl_device_pixels(width(), ratio), gl_device_pixels(height(), ratio));
            f->glLineWidth(_line_width(1.0));

            _clear_frame();
            _gl_cache.drop_stale_lists();
            f->glEnable(GL_DEPTH_TEST);
            f->glDepthFunc(GL_LESS);
            f->glDepthMask(GL_TRUE);
            f->glEnable(GL_LIGHTING);
            f->glEnable(GL_COLOR_MATERIAL);
            f->glEnable(GL_BLEND);
            f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            f->glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
            _setup_projection();
            _setup_view();
            std::array<float, 16> projection{}, modelview{};
            f->glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
            f->glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
            _gl_cache.set_view_volume(projection, modelview);
            const GLfloat specular[] = {0.05f, 0.05f, 0.05f, 1.0f};
            f->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            f->glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 8.0f);
            // The opaque geometry first without blending (it has no alpha,
            // and a software rasteriser would read every covered pixel back
            // for nothing), then what is see-through over it.
            f->glDisable(GL_BLEND);
            _gl_cache.set_face_culling(!wireframe);
            for (const auto& [name, part] : parts) {
                if (part.visible) _gl_cache.draw_part(part, true);
            }
            _draw_platform_advertisements();
            _draw_signboard_face();
            if (glider_visible) _draw_glider();
            if (walk_mode && walk_view != "first") _draw_person();
            // The sky behind the opaque scene, filled only where it shows:
            // the half of the picture under the horizon is not shaded twice.
            _draw_sky();
            f->glEnable(GL_BLEND);
            _draw_deck_logo();
            if (is_visible("water")) _draw_water();
            if (show_track && model.track.size() > 2) _draw_track();
            if (show_track_drops && model.track.size() > 2) _draw_track_drops();
            if (show_optimized_track && optimized_track.size() > 1) _draw_optimized_track();
            if (glider_visible) _draw_glider_shadow();
            _end_scene_state();
            native = false;
            painter.endNativePainting();
        }
        if (show_hud && !walk_mode)
            _hud->paint(painter, width(), height(), model, cfg().deck_height_m(), show_altitude_scale);
    } catch (const std::exception& e) {
        if (native) {
            _end_scene_state();
            painter.endNativePainting();
        }
        notify(QString::fromStdString(error_message(e)));
    }
    painter.end();
}

void FlightSimWidget::_end_scene_state() {
    // Filled polygons again, and no depth test: the painter's own drawing
    // (the heads-up texts above all) does not pass the scene's depth buffer.
    // The next frame sets both anew.
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    f->glDisable(GL_DEPTH_TEST);
}

void FlightSimWidget::_setup_projection() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glMatrixMode(GL_PROJECTION);
    f->glLoadIdentity();
    const double aspect = static_cast<double>(width()) / std::max(height(), 1);
    gluPerspective(FIELD_OF_VIEW_DEG, aspect, near_plane(walk_mode, _camera.mode()), FAR_PLANE_M);
    f->glMatrixMode(GL_MODELVIEW);
}

void FlightSimWidget::_setup_view() {
    const CameraPlacement c = camera_placement();
    _camera.set_last_eye(c.eye);
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glMatrixMode(GL_MODELVIEW);
    f->glLoadIdentity();
    gluLookAt(c.eye.x(), c.eye.y(), c.eye.z(), c.target.x(), c.target.y(), c.target.z(), c.up.x(), c.up.y(),
              c.up.z());
    const GLfloat key[] = {0.42f, 0.82f, 0.38f, 0.0f};
    const GLfloat fill[] = {-0.4f, 0.55f, -0.72f, 0.0f};
    f->glLightfv(GL_LIGHT0, GL_POSITION, key);
    f->glLightfv(GL_LIGHT1, GL_POSITION, fill);
}

// ------------------------------------------------- background, haze, water

void FlightSimWidget::_clear_frame() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    const QColor solid = _sky_visible ? bg_color : QColor(0, 0, 0);
    f->glClearColor(static_cast<GLfloat>(solid.redF()), static_cast<GLfloat>(solid.greenF()),
                    static_cast<GLfloat>(solid.blueF()), 1.0f);
    f->glClearDepth(1.0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void FlightSimWidget::_draw_sky() {
    if (!_sky_visible) return;
    // Drawn after the opaque scene at the far end of the depth range and
    // passed only where the depth is still the cleared far value: the same
    // picture as the sky drawn first and covered, without shading the
    // covered pixels.
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDepthRange(1.0, 1.0);
    f->glDepthFunc(GL_LEQUAL);
    f->glDepthMask(GL_FALSE);
    f->glDisable(GL_LIGHTING);
    f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (bg_gradient_enabled) _draw_background_gradient();
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    _draw_sky_haze();
    f->glDisable(GL_BLEND);
    f->glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    f->glEnable(GL_LIGHTING);
    f->glDepthMask(GL_TRUE);
    f->glDepthFunc(GL_LESS);
    f->glDepthRange(0.0, 1.0);
}

void FlightSimWidget::_draw_background_gradient() {
    // The same picture as the painter's fill with _background_brush(), drawn
    // by OpenGL itself: a software rasteriser fills two colours interpolated
    // down the frame several times faster than the painter's gradient
    // program with its colour table.
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDisable(GL_BLEND);
    f->glMatrixMode(GL_PROJECTION);
    f->glPushMatrix();
    f->glLoadIdentity();
    f->glMatrixMode(GL_MODELVIEW);
    f->glPushMatrix();
    f->glLoadIdentity();
    // Top colour at the top edge, bottom colour at the bottom edge, linear
    // between (the painter's two-stop vertical gradient).
    f->glBegin(GL_QUADS);
    f->glColor4f(static_cast<GLfloat>(bg_gradient_bottom.redF()), static_cast<GLfloat>(bg_gradient_bottom.greenF()),
                 static_cast<GLfloat>(bg_gradient_bottom.blueF()), 1.0f);
    f->glVertex2f(-1.0f, -1.0f);
    f->glVertex2f(1.0f, -1.0f);
    f->glColor4f(static_cast<GLfloat>(bg_gradient_top.redF()), static_cast<GLfloat>(bg_gradient_top.greenF()),
                 static_cast<GLfloat>(bg_gradient_top.blueF()), 1.0f);
    f->glVertex2f(1.0f, 1.0f);
    f->glVertex2f(-1.0f, 1.0f);
    f->glEnd();
    f->glPopMatrix();
    f->glMatrixMode(GL_PROJECTION);
    f->glPopMatrix();
    f->glMatrixMode(GL_MODELVIEW);
}

// --------------------------------------------------------------- haze, water

void FlightSimWidget::_draw_sky_haze() {
    const std::optional<Vec3>& eye = _camera.last_eye();
    if (!eye) return;
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    const auto [r, g, b] = sky_haze_color;
    f->glBegin(GL_QUAD_STRIP);
    for (const auto& [x, z] : haze_ring(*eye)) {
        f->glColor4d(r, g, b, 0.95);
        f->glVertex3d(x, HAZE_BOTTOM_M, z);
        f->glColor4d(r, g, b, 0.0);
        f->glVertex3d(x, HAZE_TOP_M, z);
    }
    f->glEnd();
}

void FlightSimWidget::_draw_water() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    const GLfloat specular[] = {0.3f, 0.33f, 0.36f, 1.0f};
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    f->glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 24.0f);
    _gl_cache.draw_water(water);
    const GLfloat frame_specular[] = {0.05f, 0.05f, 0.05f, 1.0f};
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, frame_specular);
}

// ------------------------------------------------------- aircraft and walker

void FlightSimWidget::_draw_glider() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glPushMatrix();
    const std::array<float, 16> m = model.attitude_matrix();
    f->glMultMatrixf(m.data());
    _gl_cache.draw_part(glider_part);
    if (prop_part) {
        f->glRotated(prop_angle, 0.0, 0.0, 1.0);
        _gl_cache.draw_part(*prop_part);
    }
    f->glPopMatrix();
}

void FlightSimWidget::_draw_person() {
    using namespace lake_scene;
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    const PersonPose pose = person_pose(walk.gait_blend, walk.run_blend, walk.step_phase);
    const double g = walk.gait_blend;
    const double hip_x = PERSON_HIP[0], hip_y = PERSON_HIP[1];
    const double shoulder_x = PERSON_SHOULDER[0], shoulder_y = PERSON_SHOULDER[1];
    auto draw = [&](const std::string& key) { _gl_cache.draw_part(person_parts.at(key)); };

    f->glPushMatrix();
    f->glTranslated(walk.x, walk.y + pose.bob, walk.z);
    f->glRotated(-walk.yaw, 0.0, 1.0, 0.0);

    f->glPushMatrix();
    f->glTranslated(0.0, hip_y, 0.0);
    f->glRotated(pose.twist, 0.0, 1.0, 0.0);
    f->glRotated(pose.sway, 0.0, 0.0, 1.0);
    f->glRotated(pose.lean, 1.0, 0.0, 0.0);
    f->glTranslated(0.0, -hip_y, 0.0);
    draw("body");
    f->glPopMatrix();

    for (const auto& [side, sigma, limb] : {std::tuple{std::string("l"), -1.0, pose.left},
                                           std::tuple{std::string("r"), 1.0, pose.right}}) {
        f->glPushMatrix();
        f->glTranslated(sigma * hip_x, hip_y, 0.0);
        f->glRotated(limb.hip, 1.0, 0.0, 0.0);
        draw("thigh_" + side);
        f->glTranslated(0.0, -PERSON_THIGH_LENGTH, 0.0);
        f->glRotated(-limb.knee, 1.0, 0.0, 0.0);
        draw("shin_" + side);
        f->glTranslated(0.0, -PERSON_SHIN_LENGTH, 0.0);
        f->glRotated(limb.foot, 1.0, 0.0, 0.0);
        draw("shoe_" + side);
        f->glPopMatrix();

        f->glPushMatrix();
        f->glTranslated(sigma * shoulder_x, shoulder_y, 0.0);
        f->glRotated(limb.arm, 1.0, 0.0, 0.0);
        f->glRotated(-sigma * 4.0 * g, 0.0, 0.0, 1.0);
        draw("upper_arm_" + side);
        f->glTranslated(0.0, -PERSON_UPPER_ARM_LENGTH, 0.0);
        f->glRotated(limb.elbow, 1.0, 0.0, 0.0);
        draw("forearm_" + side);
        f->glTranslated(0.0, -PERSON_FOREARM_LENGTH, 0.0);
        f->glRotated(-0.35 * limb.elbow, 1.0, 0.0, 0.0);
        draw("hand_" + side);
        f->glPopMatrix();
    }
    f->glPopMatrix();
}

void FlightSimWidget::_draw_glider_shadow() {
    const std::optional<ShadowEllipse> s = glider_shadow(model.state, model.pos);
    if (!s) return;
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDisable(GL_LIGHTING);
    f->glDepthMask(GL_FALSE);
    f->glColor4d(0.02, 0.09, 0.16, s->alpha);
    f->glBegin(GL_TRIANGLE_FAN);
    f->glVertex3d(s->cx, s->y, s->cz);
    for (int i = 0; i < SHADOW_RIM_POINTS; ++i) {
        const double t = 2.0 * M_PI * i / (SHADOW_RIM_POINTS - 1);
        f->glVertex3d(s->cx + s->semi_x * std::cos(t), s->y, s->cz + s->semi_z * std::sin(t));
    }
    f->glEnd();
    f->glDepthMask(GL_TRUE);
    f->glEnable(GL_LIGHTING);
}

// ------------------------------------------------------------------- tracks

void FlightSimWidget::_draw_track() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDisable(GL_LIGHTING);
    f->glLineWidth(_line_width(2.4));
    f->glBegin(GL_LINE_STRIP);
    const std::size_t n = model.track.size();
    float r = 0, g = 0, b = 0;
    track_color.getRgbF(&r, &g, &b);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [shade, alpha] = track_shade(i, n);
        f->glColor4d(r * shade, g * shade, b * shade, alpha);
        const Vec3& p = model.track[i];
        f->glVertex3d(p.x(), p.y(), p.z());
    }
    f->glEnd();
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

void FlightSimWidget::_draw_track_drops() {
    if (model.track.size() < 2) return;
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDisable(GL_LIGHTING);
    f->glLineWidth(_line_width(1.6));
    f->glBegin(GL_LINES);
    float r = 0, g = 0, b = 0;
    track_drops_color.getRgbF(&r, &g, &b);
    for (const Vec3& p : track_drop_marks(model.track, track_drop_interval_m)) {
        f->glColor4d(r, g, b, 0.85);
        f->glVertex3d(p.x(), p.y(), p.z());
        f->glColor4d(r, g, b, 0.12);
        f->glVertex3d(p.x(), WATER_LEVEL + 0.05, p.z());
    }
    f->glEnd();
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

void FlightSimWidget::_draw_optimized_track() {
    QOpenGLFunctions_2_1* f = _gl_cache.gl();
    f->glDisable(GL_LIGHTING);
    f->glLineWidth(_line_width(3.2));
    f->glColor4d(1.0, 0.48, 0.04, 0.92);
    f->glBegin(GL_LINE_STRIP);
    for (const Vec3& p : optimized_track) f->glVertex3d(p.x(), p.y() + 0.08, p.z());
    f->glEnd();
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

// ------------------------------------------------------------------ pictures

void FlightSimWidget::_create_signboard_texture() {
    _gl_cache.upload(SimGlCache::Picture::signboard, _pictures.signboard(signboard_image_path));
}

void FlightSimWidget::_draw_platform_advertisements() {
    _gl_cache.draw_picture(SimGlCache::Picture::platform_ad, platform_ad_vertices(cfg()), false, wireframe);
}

void FlightSimWidget::_draw_signboard_face() {
    if (!_gl_cache.has_texture(SimGlCache::Picture::signboard)) return;
    auto it = parts.find("signboard");
    if (it == parts.end() || !it->second.visible) return;
    _gl_cache.draw_picture(SimGlCache::Picture::signboard, signboard_face_vertices(cfg()), false, wireframe);
}

void FlightSimWidget::_draw_deck_logo() {
    if (!_gl_cache.has_texture(SimGlCache::Picture::deck_logo)) return;
    auto it = parts.find("deck_details");
    if (it == parts.end() || !it->second.visible) return;
    const std::optional<lake_scene::LogoQuad> quad = lake_scene::deck_logo_quad(cfg());
    if (!quad) return;
    _gl_cache.draw_picture(SimGlCache::Picture::deck_logo, deck_logo_vertices(*quad), true, wireframe);
}

}  // namespace halvane::flight
