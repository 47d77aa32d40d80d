// The structure plot, checked on its geometry and its pixels: the empty page
// with its prompt, the curves and legend samples of the cases, the scale
// that reaches down to zero for shear and bending, and legend names kept
// whole on two lines.
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include "common/ui/qt_tr.h"
#include "structure/ui/structure_plot.h"
#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"

namespace halvane::structure {
namespace {

using halvane::testing::colour_hits;

StructuralCase flat_case(const std::string& label, double level) {
    StructuralCase c;
    c.label = label;
    c.result.y = Eigen::VectorXd::LinSpaced(5, -2.0, 2.0);
    c.result.shear = Eigen::VectorXd::Constant(5, level);
    c.result.deflection = Eigen::VectorXd::Constant(5, level);
    return c;
}

QImage render(StructurePlot& plot, QSize size = {430, 260}) {
    plot.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    plot.render(&image);
    return image;
}

TEST(StructurePlot, AreaAndGrid) {
    struct Case {
        QSize size;
        int width, height, columns;
    };
    for (const Case& c : {Case{{430, 260}, 177, 180, 5}, Case{{800, 400}, 547, 320, 9}, Case{{300, 260}, 47, 180, 4}}) {
        const QRect area = StructurePlot::plot_area(c.size);
        EXPECT_EQ(area.topLeft(), QPoint(68, 38));
        EXPECT_EQ(area.width(), c.width);
        EXPECT_EQ(area.height(), c.height);
        EXPECT_EQ(StructurePlot::grid_columns(area), c.columns);
    }
    StructurePlot plot(&StructureResult::shear, "せん断力分布", "V [N]");
    EXPECT_EQ(plot.minimumSize(), QSize(430, 260));
}

TEST(StructurePlot, CurvesLegendAndScale) {
    StructurePlot plot(&StructureResult::shear, "せん断力分布", "V [N]");
    const QImage empty = render(plot);
    EXPECT_EQ(empty.pixelColor(2, 2), QColor("#fbfcff"));
    EXPECT_EQ(colour_hits(empty, QColor(StructurePlot::COLORS[0]), 20).count, 0);

    // Positive shear: the scale reaches down to zero, so the flat curve lies
    // at the top of the area, above the bottom axis.
    plot.set_cases({flat_case("A", 5.0), flat_case("B", 2.5)});
    const QImage image = render(plot);
    const QRect area = StructurePlot::plot_area(image.size());
    const auto first = colour_hits(image, QColor(StructurePlot::COLORS[0]), 20);
    const auto second = colour_hits(image, QColor(StructurePlot::COLORS[1]), 20);
    ASSERT_GT(first.count, 0);
    ASSERT_GT(second.count, 0);
    // Curve across the whole span at the top, legend sample at right + 10 … 30.
    EXPECT_LE(first.box.left(), area.left() + 1);
    EXPECT_GE(first.box.right(), area.right() + 30 - 1);
    EXPECT_NEAR(first.box.top(), area.top(), 2);
    // Half the value: half way down.
    const auto mid = colour_hits(image.copy(area.adjusted(0, 0, 0, 0)), QColor(StructurePlot::COLORS[1]), 20);
    EXPECT_NEAR(mid.box.center().y(), area.height() / 2, 2);

    // The same values as a deflection put their minimum on the bottom axis.
    StructurePlot deflection(&StructureResult::deflection, "主翼たわみ分布", "w [m]");
    deflection.set_cases({flat_case("A", 5.0), flat_case("B", 2.5)});
    const QImage low = render(deflection);
    const auto b = colour_hits(low.copy(area), QColor(StructurePlot::COLORS[1]), 20);
    EXPECT_NEAR(b.box.center().y(), area.height() - 1, 2);
}

// A long list of cases keeps its legend inside the plot at the plot's
// smallest size, each label whole in its row.
TEST(StructurePlot, ALongLegendStaysInsideTheSmallestPlot) {
    StructurePlot plot(&StructureResult::shear, "せん断力分布", "V [N]");
    std::vector<StructuralCase> cases;
    for (int k = 0; k < 14; ++k) cases.push_back(flat_case("n=" + std::to_string(k + 1) + " G", 1.0 + k));
    plot.set_cases(cases);
    plot.resize(plot.minimumSize());
    const SideLegend legend = plot.legend();
    EXPECT_EQ(legend.entries, 14);
    EXPECT_TRUE(QRectF(plot.rect()).contains(legend.bounds())) << legend.bounds().bottom() << " > " << plot.height();
    const QFontMetricsF metrics(plot.font());
    for (int k = 0; k < 14; ++k)
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(cases[k].label)), legend.label_room(k).width()) << k;
}

// A case name wider than the legend's room (142 px at the plot's least
// size) goes on a second line, broken between whole words, instead of
// losing its end; the names are painted whole, inside the plot and clear of
// each other, in either language.
TEST(StructurePlot, ALongCaseNameGoesOnASecondLineWhole) {
    halvane::testing::InstalledLanguage language;
    const std::vector<std::vector<std::string>> sets = {
        {"Schrenk (NACA TM-948)"},
        {"Schrenk (NACA TM-948)", "谷の平均値法", "Mutterperl (NACA TN-834)", "Falkner (ARC R&M 1910)",
         "Sivells–Neely (TN-1269)", "Wickenheiser・Garcia (2007)"},
    };
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const auto& names : sets) {
            StructurePlot plot(&StructureResult::shear, "せん断力分布", "V [N]");
            std::vector<StructuralCase> cases;
            for (size_t k = 0; k < names.size(); ++k) cases.push_back(flat_case(names[k], 1.0 + k));
            plot.set_cases(cases);
            plot.resize(plot.minimumSize());
            const auto texts = halvane::testing::painted_texts(&plot);
            const std::string where = std::string(code) + ", " + std::to_string(names.size()) + " cases";
            EXPECT_TRUE(halvane::testing::painted_text_faults(texts, plot.size()).isEmpty())
                << where << ": " << halvane::testing::painted_text_faults(texts, plot.size()).join("; ").toStdString();
            // The legend's texts, in the order painted: each name in one
            // line or two.
            const double band = StructurePlot::plot_area(plot.size()).right() + 10.0;
            QStringList shown;
            for (const auto& t : texts)
                if (t.ink.left() >= band) shown << t.text;
            int at = 0;
            for (const auto& name : names) {
                const QString whole = halvane::tr(QString::fromStdString(name));
                if (at < shown.size() && shown[at] == whole) {
                    ++at;
                    continue;
                }
                const bool two = at + 1 < shown.size() && (shown[at] + " " + shown[at + 1] == whole ||
                                                           shown[at] + shown[at + 1] == whole);
                EXPECT_TRUE(two) << where << ": \"" << whole.toStdString() << "\" shown as \""
                                 << shown.mid(at, 2).join("|").toStdString() << "\"";
                at += two ? 2 : 1;
            }
            EXPECT_TRUE(QRectF(plot.rect()).contains(plot.legend().bounds())) << where;
        }
    }
}

}  // namespace
}  // namespace halvane::structure
