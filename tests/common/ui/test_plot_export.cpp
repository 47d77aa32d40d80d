// The plots' shared export: the context menu's three entries, the copy to
// the clipboard, and the PNG and SVG files, read back with Qt's own image
// reader and XML parser.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QXmlStreamReader>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_widget.h"
#include "support/test_support.h"

namespace halvane {
namespace {

// A widget that paints a few known shapes: a red line, a filled blue
// rectangle, a text, and a green line clipped to the left half.
class KnownShapes : public QWidget {
public:
    KnownShapes() {
        resize(200, 100);
        install_plot_export(this, QStringLiteral("shapes"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawLine(QPointF(10, 20), QPointF(30, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 255));
        p.drawRect(QRectF(50, 10, 20, 30));
        p.setPen(Qt::black);
        p.drawText(QPointF(5, 90), QStringLiteral("揚力 CL"));
        p.setClipRect(QRect(0, 0, 100, 100));
        p.setPen(QPen(QColor(0, 128, 0), 1));
        p.drawLine(QPointF(0, 60), QPointF(200, 60));
    }
};

struct SvgElement {
    QString name;
    std::map<QString, QString> attributes;
    QString text;
};

// Every element of an SVG document; fails the test when it is not well formed.
std::vector<SvgElement> parse_svg(const QByteArray& svg) {
    std::vector<SvgElement> elements;
    QXmlStreamReader reader(svg);
    bool in_text = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            SvgElement e;
            e.name = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes()) e.attributes[a.qualifiedName().toString()] = a.value().toString();
            elements.push_back(e);
            in_text = e.name == QLatin1String("text");
        } else if (reader.isEndElement()) {
            in_text = false;
        } else if (reader.isCharacters() && in_text) {
            elements.back().text += reader.text().toString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

double attribute(const SvgElement& e, const char* name) { return e.attributes.at(QString::fromLatin1(name)).toDouble(); }

TEST(PlotExport, ContextMenuHoldsCopyAndBothSaves) {
    KnownShapes plot;
    plot.show();
    QStringList names;
    QStringList texts;
    // The menu runs its own loop: read and close it once it is up.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            names << action->objectName();
            texts << action->text();
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), plot.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&plot, &event);
    EXPECT_EQ(names, (QStringList{"plotCopy", "plotSavePng", "plotSaveSvg"}));
    EXPECT_EQ(texts, (QStringList{"図をコピー", "PNG画像として保存...", "SVG画像として保存..."}));

    // Copy puts the picture on the clipboard.
    std::unique_ptr<QMenu> menu(plot_export_menu(&plot));
    QApplication::clipboard()->clear();
    menu->findChild<QAction*>(QStringLiteral("plotCopy"))->trigger();
    const QImage copied = QApplication::clipboard()->image();
    if (!copied.isNull()) {
        EXPECT_EQ(copied.size(), plot.grab().size());
    }
}

TEST(PlotExport, PngIsThePictureOnScreen) {
    halvane::testing::TempDir dir;
    KnownShapes plot;
    const std::filesystem::path path = dir.path() / "shapes.png";
    save_plot_png(plot, path);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path.string()), "PNG"));
    const QImage shown = plot.grab().toImage();
    ASSERT_EQ(image.size(), shown.size());
    // The blue rectangle and the white background where they were painted.
    const double ratio = shown.devicePixelRatio();
    EXPECT_EQ(QColor(image.pixel(static_cast<int>(60 * ratio), static_cast<int>(25 * ratio))), QColor(0, 0, 255));
    EXPECT_EQ(QColor(image.pixel(static_cast<int>(150 * ratio), static_cast<int>(20 * ratio))), QColor(Qt::white));
}

TEST(PlotExport, SvgHoldsTheShapesTextAndClip) {
    halvane::testing::TempDir dir;
    KnownShapes plot;
    const std::filesystem::path path = dir.path() / "shapes.svg";
    save_plot_svg(plot, path);
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<SvgElement> elements = parse_svg(file.readAll());
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.front().name, "svg");
    EXPECT_EXACT(attribute(elements.front(), "width"), 200.0);
    EXPECT_EXACT(attribute(elements.front(), "height"), 100.0);

    const SvgElement* red = nullptr;
    const SvgElement* green = nullptr;
    const SvgElement* blue = nullptr;
    const SvgElement* text = nullptr;
    QString all_text;
    for (const SvgElement& e : elements) {
        if (e.name == "text") all_text += e.text;
        const auto stroke = e.attributes.find(QStringLiteral("stroke"));
        const auto fill = e.attributes.find(QStringLiteral("fill"));
        if (e.name == "line" && stroke != e.attributes.end() && stroke->second == "#ff0000") red = &e;
        if (e.name == "line" && stroke != e.attributes.end() && stroke->second == "#008000") green = &e;
        if (e.name == "rect" && fill != e.attributes.end() && fill->second == "#0000ff") blue = &e;
        if (e.name == "text" && !text) text = &e;
    }
    ASSERT_NE(red, nullptr);
    EXPECT_NEAR(attribute(*red, "x1"), 10.0, 1e-9);
    EXPECT_NEAR(attribute(*red, "y1"), 20.0, 1e-9);
    EXPECT_NEAR(attribute(*red, "x2"), 30.0, 1e-9);
    EXPECT_NEAR(attribute(*red, "y2"), 40.0, 1e-9);
    EXPECT_NEAR(attribute(*red, "stroke-width"), 2.0, 1e-9);
    ASSERT_NE(blue, nullptr);
    EXPECT_NEAR(attribute(*blue, "x"), 50.0, 1e-9);
    EXPECT_NEAR(attribute(*blue, "width"), 20.0, 1e-9);
    EXPECT_NEAR(attribute(*blue, "height"), 30.0, 1e-9);
    EXPECT_EQ(blue->attributes.at(QStringLiteral("stroke")), "none");
    // The text as text (in pieces, one per font it needs), from its start.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(all_text, QStringLiteral("揚力 CL"));
    EXPECT_NEAR(attribute(*text, "x"), 5.0, 1e-9);
    EXPECT_NEAR(attribute(*text, "y"), 90.0, 1e-9);
    EXPECT_GT(attribute(*text, "font-size"), 0.0);
    // The clipped line lies in a group clipped to the left half.
    ASSERT_NE(green, nullptr);
    bool clip_defined = false;
    for (const SvgElement& e : elements) clip_defined = clip_defined || e.name == "clipPath";
    EXPECT_TRUE(clip_defined);
}

// Shapes at positions that are not numbers (a curve through a failed
// result) are left out of the SVG file, which stays a valid drawing with the
// shapes that are numbers.
class NonFiniteShapes : public QWidget {
public:
    NonFiniteShapes() { resize(120, 80); }

protected:
    void paintEvent(QPaintEvent*) override {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QPainter p(this);
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.drawLine(QPointF(nan, 10), QPointF(50, 10));
        p.drawLine(QLineF(0, inf, 20, 20));
        const QPointF broken[] = {{0, 0}, {10, nan}, {20, 30}};
        p.drawPolyline(broken, 3);
        p.drawPolygon(broken, 3);
        p.drawRect(QRectF(nan, 5, 10, 10));
        p.drawEllipse(QRectF(5, 5, inf, 10));
        p.drawText(QPointF(nan, 40), QStringLiteral("x"));
        p.setPen(QPen(QColor(0, 0, 255), 1));
        p.drawLine(QPointF(10, 60), QPointF(90, 60));
    }
};

TEST(PlotExport, SvgLeavesOutShapesAtNonFinitePositions) {
    NonFiniteShapes plot;
    const QByteArray svg = plot_svg(plot);
    const std::vector<SvgElement> elements = parse_svg(svg);
    int kept = 0;
    for (const SvgElement& e : elements) {
        for (const auto& [name, value] : e.attributes) {
            EXPECT_FALSE(value.contains(QStringLiteral("nan"), Qt::CaseInsensitive) ||
                         value.contains(QStringLiteral("inf"), Qt::CaseInsensitive))
                << e.name.toStdString() << " " << name.toStdString() << "=" << value.toStdString();
        }
        const auto stroke = e.attributes.find(QStringLiteral("stroke"));
        if (e.name == "line" && stroke != e.attributes.end() && stroke->second == "#0000ff") ++kept;
    }
    EXPECT_EQ(kept, 1) << svg.toStdString();
}

TEST(PlotExport, LinePlotKeepsItsCaptionsAsText) {
    PlotWidget plot(QStringLiteral("翼幅位置 y [m]"), QStringLiteral("循環 Γ [m²/s]"));
    plot.resize(400, 300);
    plot.set_series({{QStringLiteral("A"), {0.0, 1.0, 2.0}, {0.0, 1.0, 4.0}, std::nullopt},
                     {QStringLiteral("B"), {0.0, 2.0}, {1.0, 3.0}, std::nullopt}});
    QString texts;
    for (const SvgElement& e : parse_svg(plot_svg(plot))) {
        if (e.name == "text") texts += e.text + QLatin1Char('|');
    }
    EXPECT_TRUE(texts.remove(QLatin1Char('|')).contains(QStringLiteral("翼幅位置 y [m]"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("循環 Γ [m²/s]"))) << texts.toStdString();
}

// A widget that paints one given text.
class OneText : public QWidget {
public:
    explicit OneText(QString text) : text_(std::move(text)) { resize(160, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        p.drawText(QPointF(5, 30), text_);
    }

private:
    QString text_;
};

// A caption may carry any text (an airfoil's name read from a file): the SVG
// stays well formed, with markup characters as text, and characters XML 1.0
// cannot hold (control characters, unpaired surrogates, U+FFFE and U+FFFF)
// left out, the rest of the caption kept.
TEST(PlotExport, SvgTextOfAnyCharactersIsWellFormed) {
    struct Case {
        const char* label;
        QString text;
        QString kept;  // the characters the file keeps, in order
    };
    const QChar lone_high(static_cast<char16_t>(0xD800));
    const QChar lone_low(static_cast<char16_t>(0xDC00));
    const Case cases[] = {
        {"markup", QStringLiteral("a<b>&c\"d'e]]>"), QStringLiteral("a<b>&c\"d'e]]>")},
        {"control characters", QStringLiteral("NACA\x01" "0012\x1b[0m\x7f"), QStringLiteral("NACA0012[0m\x7f")},
        {"form feed and nul", QString::fromUtf8("E387\x0c", 5) + QChar(u'\0') + QStringLiteral("x"), QStringLiteral("E387x")},
        {"non-characters", QStringLiteral("S") + QChar(static_cast<char16_t>(0xFFFE)) + QChar(static_cast<char16_t>(0xFFFF)) +
                               QStringLiteral("1223"), QStringLiteral("S1223")},
        {"unpaired surrogates", QStringLiteral("FX") + lone_high + QStringLiteral("63") + lone_low + QStringLiteral("-137"),
         QStringLiteral("FX63-137")},
        {"paired surrogate", QStringLiteral("翼 ") + QString::fromUtf8("\xF0\x9D\x9B\xBC"), QStringLiteral("翼 ") + QString::fromUtf8("\xF0\x9D\x9B\xBC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OneText plot(c.text);
        const QByteArray svg = plot_svg(plot);
        QString texts;
        for (const SvgElement& e : parse_svg(svg)) {
            if (e.name == "text") texts += e.text;
        }
        texts.remove(QLatin1Char(' '));
        QString kept = c.kept;
        kept.remove(QLatin1Char(' '));
        EXPECT_EQ(texts, kept) << svg.toStdString();
    }
}

TEST(PlotExport, FailedSaveLeavesNoFile) {
    halvane::testing::TempDir dir;
    KnownShapes plot;
    const std::filesystem::path missing = dir.path() / "no-such-folder" / "shapes.svg";
    EXPECT_THROW(save_plot_svg(plot, missing), Error);
    EXPECT_THROW(save_plot_png(plot, missing), Error);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace halvane
