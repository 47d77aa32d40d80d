#include "common/ui/plot_export.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextItem>
#include <QWidget>

#include <climits>
#include <cmath>
#include <memory>
#include <string_view>

#include "common/atomic_file.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/image_file.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"

namespace halvane {

namespace {

constexpr int SVG_DPI = 96;

QString num(double v) { return QString::number(v, 'g', 7); }

// Text as XML 1.0 character data or an attribute value: markup characters
// escaped, and the characters XML cannot hold at all (control characters
// other than tab, line feed and carriage return, unpaired surrogates, U+FFFE
// and U+FFFF) left out. One of them would make the whole file unreadable to
// an XML reader; a name read from a file may carry them.
QString escaped(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                kept += text[i];
                kept += text[i + 1];
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(c)) continue;
        const bool allowed = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        if (allowed) kept += text[i];
    }
    return kept.toHtmlEscaped();
}

QString colour_text(const QColor& c) { return c.name(QColor::HexRgb); }

// Shapes at positions that are not numbers are left out: "nan" or "inf" in
// an attribute makes the element, and in strict readers the whole drawing,
// invalid.
bool finite(double v) { return std::isfinite(v); }
bool finite(const QPointF& p) { return finite(p.x()) && finite(p.y()); }
bool finite(const QRectF& r) { return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height()); }

// The paint engine that writes what it is asked to paint as SVG elements.
// Every element carries the painter's transform, so no drawing is
// pre-transformed by QPainter (the engine claims every feature).
class SvgEngine : public QPaintEngine {
public:
    SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QString body;
    int clip_count = 0;

    bool begin(QPaintDevice*) override {
        body.clear();
        group_open_ = false;
        return true;
    }
    bool end() override {
        close_group();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyTransform) transform_ = state.transform();
        if (flags & DirtyFont) font_ = state.font();
        if (flags & DirtyOpacity) opacity_ = state.opacity();
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled | DirtyTransform)) update_clip();
    }

    void drawPath(const QPainterPath& path) override {
        for (int i = 0; i < path.elementCount(); ++i) {
            if (!finite(QPointF(path.elementAt(i)))) return;
        }
        QString d;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                d += QStringLiteral("M%1 %2 ").arg(num(e.x), num(e.y));
            } else if (e.isLineTo()) {
                d += QStringLiteral("L%1 %2 ").arg(num(e.x), num(e.y));
            } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                d += QStringLiteral("C%1 %2 %3 %4 %5 %6 ")
                         .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(end.x), num(end.y));
                i += 2;
            }
        }
        const QString rule =
            path.fillRule() == Qt::OddEvenFill ? QStringLiteral(" fill-rule=\"evenodd\"") : QString();
        element(QStringLiteral("<path d=\"%1\"%2").arg(d.trimmed(), rule), true);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode == PolylineMode) {
            // A polyline is broken at its points that are not numbers.
            int start = 0;
            for (int i = 0; i <= count; ++i) {
                if (i < count && finite(points[i])) continue;
                if (i - start >= 2) write_polygon(points + start, i - start, mode);
                start = i + 1;
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (!finite(points[i])) return;
        }
        write_polygon(points, count, mode);
    }

    void write_polygon(const QPointF* points, int count, PolygonDrawMode mode) {
        QString list;
        for (int i = 0; i < count; ++i) list += num(points[i].x()) + QLatin1Char(',') + num(points[i].y()) + QLatin1Char(' ');
        const bool line = mode == PolylineMode;
        const QString rule = mode == OddEvenMode ? QStringLiteral(" fill-rule=\"evenodd\"") : QString();
        element(QStringLiteral("<%1 points=\"%2\"%3").arg(line ? QStringLiteral("polyline") : QStringLiteral("polygon"),
                                                          list.trimmed(), rule),
                !line);
    }

    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            if (!finite(lines[i].p1()) || !finite(lines[i].p2())) continue;
            element(QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"")
                        .arg(num(lines[i].x1()), num(lines[i].y1()), num(lines[i].x2()), num(lines[i].y2())),
                    false);
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            if (!finite(rects[i])) continue;
            element(QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
                        .arg(num(rects[i].x()), num(rects[i].y()), num(rects[i].width()), num(rects[i].height())),
                    true);
        }
    }

    void drawEllipse(const QRectF& r) override {
        if (!finite(r)) return;
        element(QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"")
                    .arg(num(r.center().x()), num(r.center().y()), num(r.width() / 2), num(r.height() / 2)),
                true);
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        if (!finite(p)) return;
        const QFont font = item.font();
        const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * SVG_DPI / 72.0;
        QString style = QStringLiteral(" font-family=\"%1\" font-size=\"%2\"").arg(escaped(font.family()), num(px));
        if (font.bold()) style += QStringLiteral(" font-weight=\"bold\"");
        if (font.italic()) style += QStringLiteral(" font-style=\"italic\"");
        const QColor c = pen_.color();
        open_group();
        body += QStringLiteral("<text x=\"%1\" y=\"%2\"%3 fill=\"%4\"%5%6 xml:space=\"preserve\">%7</text>\n")
                    .arg(num(p.x()), num(p.y()), style, colour_text(c), opacity_attr(QStringLiteral("fill-opacity"), c),
                         transform_attr(), escaped(item.text()));
    }

    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        drawImage(r, pixmap.toImage(), source, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        if (!finite(r)) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.copy(source.toAlignedRect()).save(&buffer, "PNG");
        open_group();
        body += QStringLiteral(
                    "<image x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" preserveAspectRatio=\"none\"%5 "
                    "xlink:href=\"data:image/png;base64,%6\"/>\n")
                    .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()), transform_attr(),
                         QString::fromLatin1(png.toBase64()));
    }

private:
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    QFont font_;
    double opacity_ = 1.0;
    QString clip_;  // the clip-path id in force, empty without clipping
    QPainterPath clip_path_;  // its outline in device coordinates
    bool group_open_ = false;
    QString group_clip_;

    QString transform_attr() const {
        if (transform_.isIdentity()) return QString();
        return QStringLiteral(" transform=\"matrix(%1 %2 %3 %4 %5 %6)\"")
            .arg(num(transform_.m11()), num(transform_.m12()), num(transform_.m21()), num(transform_.m22()),
                 num(transform_.dx()), num(transform_.dy()));
    }

    QString opacity_attr(const QString& name, const QColor& c) const {
        const double alpha = c.alphaF() * opacity_;
        if (alpha >= 1.0) return QString();
        return QStringLiteral(" %1=\"%2\"").arg(name, num(alpha));
    }

    QString stroke_attrs() const {
        if (pen_.style() == Qt::NoPen || pen_.brush().style() == Qt::NoBrush) return QStringLiteral(" stroke=\"none\"");
        const QColor c = pen_.color();
        QString a = QStringLiteral(" stroke=\"%1\"").arg(colour_text(c)) + opacity_attr(QStringLiteral("stroke-opacity"), c);
        const double width = pen_.widthF() > 0 ? pen_.widthF() : 1.0;
        a += QStringLiteral(" stroke-width=\"%1\"").arg(num(width));
        if (pen_.isCosmetic() || pen_.widthF() <= 0) a += QStringLiteral(" vector-effect=\"non-scaling-stroke\"");
        if (pen_.style() != Qt::SolidLine) {
            QStringList dashes;
            for (double v : pen_.dashPattern()) dashes << num(v * width);
            if (!dashes.isEmpty()) a += QStringLiteral(" stroke-dasharray=\"%1\"").arg(dashes.join(QLatin1Char(',')));
        }
        switch (pen_.capStyle()) {
            case Qt::FlatCap: a += QStringLiteral(" stroke-linecap=\"butt\""); break;
            case Qt::RoundCap: a += QStringLiteral(" stroke-linecap=\"round\""); break;
            default: a += QStringLiteral(" stroke-linecap=\"square\""); break;
        }
        switch (pen_.joinStyle()) {
            case Qt::RoundJoin: a += QStringLiteral(" stroke-linejoin=\"round\""); break;
            case Qt::BevelJoin: a += QStringLiteral(" stroke-linejoin=\"bevel\""); break;
            default: a += QStringLiteral(" stroke-linejoin=\"miter\""); break;
        }
        return a;
    }

    QString fill_attrs(bool filled) const {
        if (!filled || brush_.style() == Qt::NoBrush) return QStringLiteral(" fill=\"none\"");
        // Gradients and patterns are written as their main colour.
        QColor c = brush_.color();
        if (const QGradient* gradient = brush_.gradient(); gradient && !gradient->stops().isEmpty()) {
            c = gradient->stops().first().second;
        }
        return QStringLiteral(" fill=\"%1\"").arg(colour_text(c)) + opacity_attr(QStringLiteral("fill-opacity"), c);
    }

    void element(const QString& start, bool filled) {
        open_group();
        body += start + fill_attrs(filled) + stroke_attrs() + transform_attr() + QStringLiteral("/>\n");
    }

    // The clip in force as a path in device coordinates, written once as a
    // clipPath definition.
    void update_clip() {
        QPainter* p = painter();
        if (!p || !p->hasClipping()) {
            clip_.clear();
            return;
        }
        const QPainterPath clip = p->transform().map(p->clipPath());
        if (!clip_.isEmpty() && clip == clip_path_) return;
        clip_path_ = clip;
        const QString id = QStringLiteral("clip%1").arg(++clip_count);
        close_group();
        QString d;
        for (const QPolygonF& polygon : clip.toFillPolygons()) {
            for (int i = 0; i < polygon.size(); ++i) {
                d += (i == 0 ? QStringLiteral("M") : QStringLiteral("L")) + num(polygon[i].x()) + QLatin1Char(' ') +
                     num(polygon[i].y()) + QLatin1Char(' ');
            }
            d += QStringLiteral("Z ");
        }
        body += QStringLiteral("<clipPath id=\"%1\"><path d=\"%2\"/></clipPath>\n").arg(id, d.trimmed());
        clip_ = id;
    }

    void open_group() {
        if (group_open_ && group_clip_ == clip_) return;
        close_group();
        if (clip_.isEmpty()) return;
        body += QStringLiteral("<g clip-path=\"url(#%1)\">\n").arg(clip_);
        group_open_ = true;
        group_clip_ = clip_;
    }

    void close_group() {
        if (!group_open_) return;
        body += QStringLiteral("</g>\n");
        group_open_ = false;
    }
};

class SvgDevice : public QPaintDevice {
public:
    explicit SvgDevice(const QSize& size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    QByteArray document() const {
        const QString w = QString::number(size_.width());
        const QString h = QString::number(size_.height());
        QString svg = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "version=\"1.1\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                          .arg(w, h);
        svg += engine_.body;
        svg += QStringLiteral("</svg>\n");
        return svg.toUtf8();
    }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmWidthMM: return qRound(size_.width() * 25.4 / SVG_DPI);
            case PdmHeightMM: return qRound(size_.height() * 25.4 / SVG_DPI);
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return SVG_DPI;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    QSize size_;
    mutable SvgEngine engine_;
};

// Opens the context menu of a plot on its own request.
class PlotMenuFilter : public QObject {
public:
    explicit PlotMenuFilter(QWidget* plot) : QObject(plot) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu) return false;
        auto* plot = qobject_cast<QWidget*>(watched);
        if (!plot) return false;
        std::unique_ptr<QMenu> menu(plot_export_menu(plot));
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
};

void save_with_dialog(QWidget* plot, const QString& stem, bool svg) {
    const QString suffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
    const QString title = svg ? QStringLiteral("SVG画像として保存") : QStringLiteral("PNG画像として保存");
    const QString filter = svg ? QStringLiteral("SVG画像 (*.svg)") : QStringLiteral("PNG画像 (*.png)");
    const QString path = ask_save_file_name(plot, halvane::tr(title), stem + QLatin1Char('.') + suffix, halvane::tr(filter));
    if (path.isEmpty()) return;
    try {
        const std::filesystem::path target = path.toStdString();
        if (svg) {
            save_plot_svg(*plot, target);
        } else {
            save_plot_png(*plot, target);
        }
    } catch (const std::exception& e) {
        // The chosen path is the user's: shown as typed in either language.
        show_message(plot, QMessageBox::Warning, halvane::tr(title),
                     LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
    }
}

constexpr const char* STEM_PROPERTY = "halvane_plot_file_stem";

}  // namespace

QImage plot_image(QWidget& plot) { return plot.grab().toImage(); }

QByteArray plot_svg(QWidget& plot) {
    SvgDevice device(plot.size());
    plot.render(&device);
    return device.document();
}

void save_plot_png(QWidget& plot, const std::filesystem::path& path) { save_image(plot_image(plot), path, "PNG"); }

void save_plot_svg(QWidget& plot, const std::filesystem::path& path) {
    const QByteArray svg = plot_svg(plot);
    save_file(path, std::string_view(svg.constData(), static_cast<size_t>(svg.size())));
}

QMenu* plot_export_menu(QWidget* plot) {
    auto* menu = new QMenu(plot);
    const QString stem = plot->property(STEM_PROPERTY).toString();
    QPointer<QWidget> guard(plot);
    QAction* copy = menu->addAction(halvane::tr(QStringLiteral("図をコピー")));
    copy->setObjectName(QStringLiteral("plotCopy"));
    QObject::connect(copy, &QAction::triggered, plot, [guard] {
        if (guard) QApplication::clipboard()->setImage(plot_image(*guard));
    });
    QAction* png = menu->addAction(halvane::tr(QStringLiteral("PNG画像として保存...")));
    png->setObjectName(QStringLiteral("plotSavePng"));
    QObject::connect(png, &QAction::triggered, plot, [guard, stem] {
        if (guard) save_with_dialog(guard, stem, false);
    });
    QAction* svg = menu->addAction(halvane::tr(QStringLiteral("SVG画像として保存...")));
    svg->setObjectName(QStringLiteral("plotSaveSvg"));
    QObject::connect(svg, &QAction::triggered, plot, [guard, stem] {
        if (guard) save_with_dialog(guard, stem, true);
    });
    return menu;
}

void install_plot_export(QWidget* plot, const QString& file_stem) {
    if (!plot || plot->property(STEM_PROPERTY).isValid()) return;
    plot->setProperty(STEM_PROPERTY, file_stem.isEmpty() ? QStringLiteral("plot") : file_stem);
    plot->setContextMenuPolicy(Qt::DefaultContextMenu);
    plot->installEventFilter(new PlotMenuFilter(plot));
}

}  // namespace halvane
