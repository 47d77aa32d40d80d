#include "support/ui/painted_texts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <cmath>

namespace halvane::testing {

namespace {

// A paint engine that keeps the text items and draws nothing else.
class TextRecorder : public QPaintEngine {
public:
    explicit TextRecorder(const QPaintDevice& device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

    std::vector<PaintedText> texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty()) return;
        const QTransform to_device = painter()->combinedTransform();
        const QFontMetricsF metrics(item.font(), &device_);
        const QRectF ink = to_device.mapRect(metrics.tightBoundingRect(text).translated(origin));
        std::optional<QRectF> clip;
        if (painter()->hasClipping()) clip = to_device.mapRect(painter()->clipBoundingRect());
        // A line in two scripts comes as one item per run: the runs of one
        // line are one text.
        const double end = origin.x() + item.width();
        if (!texts.empty() && std::abs(origin.y() - last_baseline_) < 0.01 && std::abs(origin.x() - last_end_) < 0.5 &&
            clip == texts.back().clip) {
            texts.back().text += text;
            texts.back().ink |= ink;
        } else {
            texts.push_back({text, ink, clip});
        }
        last_baseline_ = origin.y();
        last_end_ = end;
    }

private:
    const QPaintDevice& device_;
    double last_baseline_ = 0.0;
    double last_end_ = 0.0;
};

// A device of the widget's size and resolution that paints into the recorder.
class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QWidget& widget) : widget_(widget), engine_(*this) {}

    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<PaintedText>& texts() { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return widget_.width();
            case PdmHeight: return widget_.height();
            case PdmWidthMM: return widget_.widthMM();
            case PdmHeightMM: return widget_.heightMM();
            case PdmNumColors: return widget_.colorCount();
            case PdmDepth: return widget_.depth();
            case PdmDpiX: return widget_.logicalDpiX();
            case PdmDpiY: return widget_.logicalDpiY();
            case PdmPhysicalDpiX: return widget_.physicalDpiX();
            case PdmPhysicalDpiY: return widget_.physicalDpiY();
            case PdmDevicePixelRatio: return static_cast<int>(widget_.devicePixelRatio());
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(widget_.devicePixelRatio() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget& widget_;
    mutable TextRecorder engine_;
};

QString quoted(const QString& text) { return "\"" + text + "\""; }

bool overlap(const QRectF& a, const QRectF& b) {
    const QRectF both = a & b;
    return both.width() > 1.0 && both.height() > 1.0;
}

}  // namespace

std::vector<PaintedText> painted_texts(QWidget* widget) {
    TextDevice device(*widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return std::move(device.texts());
}

QStringList painted_text_faults(const std::vector<PaintedText>& texts, QSize widget_size) {
    QStringList faults;
    const QRectF whole(QPointF(0, 0), QSizeF(widget_size));
    // The letters' boxes are whole pixels rounded outwards, and antialiasing
    // may reach half a pixel further: that much past an edge cuts nothing.
    auto inside = [](const QRectF& ink, const QRectF& room) { return room.adjusted(-1.5, -1.5, 1.5, 1.5).contains(ink); };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PaintedText& a = texts[i];
        if (!inside(a.ink, whole)) faults << "painted text " + quoted(a.text) + " runs past the widget's edge";
        else if (a.clip && !inside(a.ink, *a.clip)) faults << "painted text " + quoted(a.text) + " is clipped";
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const PaintedText& b = texts[j];
            // The same text painted twice in one place (a halo) is one text.
            const bool again = a.text == b.text && std::abs(a.ink.center().x() - b.ink.center().x()) < 3.0 &&
                               std::abs(a.ink.center().y() - b.ink.center().y()) < 3.0;
            if (!again && overlap(a.ink, b.ink)) {
                faults << "painted texts " + quoted(a.text) + " and " + quoted(b.text) + " overlap";
            }
        }
    }
    return faults;
}

}  // namespace halvane::testing
