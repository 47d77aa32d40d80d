// The catalogue's polar plot read as its exported picture: axis titles with
// their units and a labelled tick at every step of both axes.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/ui/catalogue_plots.h"
#include "common/ui/plot_export.h"

namespace halvane::airfoil_database_main {
namespace {

QStringList texts_of(QWidget& plot) {
    QStringList texts;
    QXmlStreamReader reader(plot_svg(plot));
    bool in_text = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("text")) {
            in_text = true;
            texts << QString();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("text")) {
            in_text = false;
        } else if (in_text && reader.isCharacters()) {
            texts.back() += reader.text().toString();
        }
    }
    EXPECT_FALSE(reader.hasError());
    return texts;
}

// The numbers among the texts.
std::vector<double> numbers_of(const QStringList& texts) {
    std::vector<double> numbers;
    for (const QString& t : texts) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok) numbers.push_back(v);
    }
    return numbers;
}

TEST(PolarPlot, AxesCarryTitlesUnitsAndTicks) {
    std::vector<database::PointSummary> points;
    for (int a = -4; a <= 10; ++a) {
        database::PointSummary p;
        p.converged = true;
        p.alpha = a;
        p.cl = 0.25 + 0.11 * a;
        p.cd = 0.008 + 0.0004 * a * a;
        p.cm = -0.05;
        points.push_back(p);
    }
    PolarPlot plot;
    plot.resize(520, 380);
    plot.set_data("e387", points, 0);
    // A text may reach the picture in pieces (one per font it needs), one
    // after the other.
    const QStringList texts = texts_of(plot);
    EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("迎角 α [°]"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("揚力係数 CL [-]"))) << texts.join('|').toStdString();
    // α from -4° to 10° and CL from -0.19 to 1.35: the x ticks, then the
    // y ticks, each rising in equal steps over the whole data range.
    const std::vector<double> ticks = numbers_of(texts);
    size_t split = 1;
    while (split < ticks.size() && ticks[split] > ticks[split - 1]) ++split;
    const std::vector<double> xs(ticks.begin(), ticks.begin() + static_cast<std::ptrdiff_t>(split));
    const std::vector<double> ys(ticks.begin() + static_cast<std::ptrdiff_t>(split), ticks.end());
    auto even = [](const std::vector<double>& t) {
        for (size_t i = 2; i < t.size(); ++i) {
            if (std::abs((t[i] - t[i - 1]) - (t[1] - t[0])) > 1e-9 * std::abs(t[1] - t[0])) return false;
        }
        return t.size() >= 3;
    };
    EXPECT_TRUE(even(xs)) << texts.join('|').toStdString();
    EXPECT_TRUE(even(ys)) << texts.join('|').toStdString();
    ASSERT_FALSE(xs.empty());
    ASSERT_FALSE(ys.empty());
    EXPECT_LE(xs.front(), -4.0);
    EXPECT_GE(xs.back(), 10.0);
    EXPECT_LE(ys.front(), -0.19);
    EXPECT_GE(ys.back(), 1.35);

    plot.set_data("e387", points, 1);
    const QString drag = texts_of(plot).join(QString());
    EXPECT_TRUE(drag.contains(QStringLiteral("抗力係数 CD [-]")));
    EXPECT_TRUE(drag.contains(QStringLiteral("揚力係数 CL [-]")));
}

// A value that is not finite (a damaged store, or CL/CD over a vanishing CD)
// is no point: the axes still span the finite points of the polar.
TEST(PolarPlot, ValuesThatAreNotFiniteAreLeftOut) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct Case {
        int mode;  // 0: CL-α, 3: CL/CD-α
        double cl, cd;
    };
    for (const Case& c : {Case{0, Inf, 0.2}, Case{0, -Inf, 0.2}, Case{3, 1.0, 1e-310}}) {
        std::vector<database::PointSummary> points;
        for (int a = 0; a <= 8; ++a) {
            database::PointSummary p;
            p.converged = true;
            p.alpha = 10 + a;
            p.cl = 0.5 + 0.2 * a;
            p.cd = 0.2;
            points.push_back(p);
        }
        points[4].cl = c.cl;  // in place of 1.3
        points[4].cd = c.cd;
        PolarPlot plot;
        plot.resize(520, 380);
        plot.set_data("e387", points, c.mode);
        const std::vector<double> ticks = numbers_of(texts_of(plot));
        size_t split = 1;
        while (split < ticks.size() && ticks[split] > ticks[split - 1]) ++split;
        ASSERT_LT(split, ticks.size()) << c.mode;
        const double low = *std::min_element(ticks.begin() + static_cast<std::ptrdiff_t>(split), ticks.end());
        const double high = *std::max_element(ticks.begin() + static_cast<std::ptrdiff_t>(split), ticks.end());
        // CL from 0.5 to 2.1; CL/CD from 2.5 to 10.5.
        const double bottom = c.mode == 0 ? 0.5 : 2.5;
        const double top = c.mode == 0 ? 2.1 : 10.5;
        EXPECT_LE(low, bottom) << c.mode << " " << c.cl;
        EXPECT_GE(high, top) << c.mode << " " << c.cl;
        EXPECT_LE(high - low, 2.0 * (top - bottom)) << c.mode << " " << c.cl;
    }
}

// A point its method did not converge on (or withheld, as a theory withholds
// a lift the panel check disowns) keeps its values in the store but is no
// point of the polar: the axes span the converged points, and a run of none
// says so.
TEST(PolarPlot, PointsNotConvergedAreLeftOut) {
    std::vector<database::PointSummary> points;
    for (int a = 0; a <= 8; ++a) {
        database::PointSummary p;
        p.converged = true;
        p.alpha = a;
        p.cl = 0.1 * a;
        p.cd = 0.01;
        points.push_back(p);
    }
    database::PointSummary stray;
    stray.alpha = 30.0;
    stray.cl = 5.0;
    stray.cd = 0.01;
    points.push_back(stray);
    PolarPlot plot;
    plot.resize(520, 380);
    plot.set_data("e387", points, 0);
    const std::vector<double> ticks = numbers_of(texts_of(plot));
    ASSERT_FALSE(ticks.empty());
    EXPECT_LT(*std::max_element(ticks.begin(), ticks.end()), 10.0);  // α to 8°, CL to 0.8

    for (auto& p : points) p.converged = false;
    plot.set_data("e387", points, 0);
    EXPECT_TRUE(texts_of(plot).join(QString()).contains(QStringLiteral("収束データなし")));
}

}  // namespace
}  // namespace halvane::airfoil_database_main
