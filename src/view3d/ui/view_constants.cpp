#include "view3d/ui/view_constants.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <cstdio>

#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "geometry3d/coordinate_system.h"

namespace halvane {

const AxisMap<QColor>& AXIS_COLORS() {
    static const AxisMap<QColor> colors = [] {
        AxisMap<QColor> out;
        for (const auto& entry : coordinate_system::MODELING_AXIS_COLORS) {
            out.emplace_back(QString::fromLatin1(entry.axis.data(), static_cast<qsizetype>(entry.axis.size())),
                             QColor(entry.rgb[0], entry.rgb[1], entry.rgb[2]));
        }
        return out;
    }();
    return colors;
}

void set_default_surface_format() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
}

const OpenGlProbe& default_opengl() {
    static const OpenGlProbe probe = [] {
        OpenGlProbe out;
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        if (!context.create()) {
            out.problem = QStringLiteral("OpenGL のコンテキストを作れません");
            return out;
        }
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface)) {
            out.problem = QStringLiteral("OpenGL のコンテキストを使えません");
            return out;
        }
        out.format = context.format();
        const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        out.renderer = text ? text : "";
        context.doneCurrent();
        return out;
    }();
    return probe;
}

std::optional<QString> missing_opengl() {
    const OpenGlProbe& probe = default_opengl();
    if (!probe.problem.isEmpty()) return probe.problem;
    if (probe.format.version() < qMakePair(2, 1)) return QStringLiteral("OpenGL の版が 2.1 より古いです");
    return std::nullopt;
}

bool refuse_start_without_opengl(const QString& title) {
    const std::optional<QString> reason = missing_opengl();
    if (!reason) return false;
    const QString text = tr(QStringLiteral("3D 表示に OpenGL 2.1 が必要なため起動できません: ")) + tr(*reason);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // The platforms without a screen have no one to answer a box.
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal")) {
        QMessageBox::critical(nullptr, title, text);
    }
    return true;
}

}  // namespace halvane
