// Every plot of the application, each with a small data set, read back from
// its SVG picture (the texts as painted, with their places, fonts and turns):
// each panel has an x axis with at least three tick labels in a row and a y
// axis with at least three right-aligned in a column, labels that read as an
// evenly stepped 1-2-5 scale and do not overlap, and an axis title with a unit
// in brackets on each axis (the y title turned). Run in Japanese and in
// English: in English no axis title holds Japanese.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/ui/before_after_plot.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/cp_plot.h"
#include "airfoil/ui/inverse_design_view.h"
#include "common/language.h"
#include "common/ui/plot_export.h"
#include "common/ui/plot_widget.h"
#include "optimisation/nonlinear3dof.h"
#include "optimisation/ui/glide_plots.h"
#include "optimisation/ui/jones_plot.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_convergence_plot.h"
#include "panel/panel_method.h"
#include "panel/suscap_shapes.h"
#include "panel/ui/cp_distribution_plot.h"
#include "panel/ui/katz_result_plot.h"
#include "panel/ui/tr797_view.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "structure/structural_cases.h"
#include "structure/ui/structure_plot.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "structure/ui/wood_spar_view.h"
#include "wing/lifting_line_sweep.h"
#include "wing/morphing_wing_ll.h"
#include "wing/ui/comparison_plot.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_plot.h"

namespace halvane {
namespace {

// ------------------------------------------------------------ fixtures

Eigen::VectorXd span(int n, double half = 10.0) { return Eigen::VectorXd::LinSpaced(n, -half, half); }

// An elliptic load of the given peak over `y`.
Eigen::VectorXd elliptic(const Eigen::VectorXd& y, double peak) {
    const double half = y.cwiseAbs().maxCoeff();
    return (peak * (1.0 - (y / half).array().square()).cwiseMax(0.0).sqrt()).matrix();
}

// NACA 0012 from the trailing edge over the upper side and back.
Eigen::MatrixX2d naca0012(int n = 41) {
    Eigen::MatrixX2d p(2 * n - 1, 2);
    for (int i = 0; i < 2 * n - 1; ++i) {
        const double beta = std::numbers::pi * i / (n - 1);
        const double x = 0.5 * (1.0 + std::cos(beta));
        const double t = 0.6 * (0.2969 * std::sqrt(x) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                                0.1015 * x * x * x * x);
        p(i, 0) = x;
        p(i, 1) = i < n ? t : -t;
    }
    return p;
}

std::shared_ptr<optimisation::Nonlinear3DOFResult> glide() {
    auto r = std::make_shared<optimisation::Nonlinear3DOFResult>();
    for (int i = 0; i <= 50; ++i) {
        const double s = i / 50.0;
        r->x_m.push_back(50.0 * s);
        r->z_m.push_back(-10.0 + 10.0 * s);
        r->pitch_deg.push_back(5.0 - 10.0 * s);
        r->speed_mps.push_back(8.0);
    }
    return r;
}

std::vector<database::PointSummary> polar() {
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
    return points;
}

struct PlotCase {
    const char* name;
    int panels;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<PlotCase> every_plot() {
    return {
        {"PlotWidget", 1, {600, 380},
         [] {
             auto p = std::make_unique<PlotWidget>(QStringLiteral("迎角 α [°]"), QStringLiteral("揚力係数 CL [-]"));
             p->x_from_zero = false;
             std::vector<double> x, y;
             for (int a = -4; a <= 10; ++a) {
                 x.push_back(a);
                 y.push_back(0.25 + 0.11 * a);
             }
             p->set_series({{QStringLiteral("CL"), x, y, std::nullopt}});
             return p;
         }},
        {"wing::ComparisonPlot", 1, {760, 360},
         [] {
             auto p = std::make_unique<wing::ComparisonPlot>("lift_per_length", QStringLiteral("揚力分布 dA/dx の比較"),
                                                             QStringLiteral("dA/dx [N/m]"));
             auto sweep = std::make_shared<wing::SweepResult>();
             for (const char* key : {"prandtl", "multhopp"}) {
                 wing::MethodResult m;
                 m.key = key;
                 m.label = key;
                 m.ok = true;
                 m.y = span(41);
                 m.lift_per_length = elliptic(m.y, 60.0);
                 m.local_cl = elliptic(m.y, 0.8);
                 sweep->methods.push_back(m);
             }
             p->set_sweep(sweep);
             return p;
         }},
        {"wing::DistributionPlot", 1, {600, 300},
         [] {
             auto p = std::make_unique<wing::DistributionPlot>();
             auto loads = std::make_shared<wing::WingLoads>();
             loads->y = span(41).array();
             loads->circulation = elliptic(span(41), 4.0).array();
             loads->lift_per_length = elliptic(span(41), 60.0).array();
             p->set_loads(loads);
             return p;
         }},
        {"wing::SpanLoadingPlot", 1, {640, 300},
         [] {
             auto p = std::make_unique<wing::SpanLoadingPlot>("loads", "循環・揚力分布");
             const Eigen::VectorXd y = span(41);
             p->set_data(wing::curve_page(y, {wing::curve(elliptic(y, 4.0), "循環 Γ", QColor(21, 101, 192)),
                                               wing::curve(elliptic(y, 60.0), "揚力 N/m", QColor(216, 67, 21))},
                                          wing::SPAN_AXIS, "循環 Γ [m²/s]・揚力 [N/m]"));
             return p;
         }},
        {"structure::LinePlot", 1, {900, 300},
         [] {
             auto p = std::make_unique<structure::LinePlot>(QStringLiteral("たわみ"), QStringLiteral("ω [mm]"));
             std::vector<double> x, w;
             for (int i = 0; i <= 20; ++i) {
                 x.push_back(300.0 * i);
                 w.push_back(0.02 * 300.0 * i * 0.01 * i);
             }
             p->set_series({{QStringLiteral("ω"), x, w, {}}});
             return p;
         }},
        {"structure::AeroelasticPlot", 1, {640, 320},
         [] {
             auto p = std::make_unique<structure::AeroelasticPlot>(QStringLiteral("たわみ"), QStringLiteral("w [m]"));
             std::vector<double> x, w;
             for (int i = 0; i <= 20; ++i) {
                 x.push_back(0.6 * i);
                 w.push_back(0.001 * i * i);
             }
             p->set_curves({{x, w, QStringLiteral("w"), QColor(21, 101, 192)}});
             return p;
         }},
        {"inverse_design_view::InverseDesignPlot", 1, {640, 420},
         [] {
             auto p = std::make_unique<inverse_design_view::InverseDesignPlot>();
             std::vector<double> nu, alpha;
             for (int i = 0; i <= 36; ++i) {
                 nu.push_back(10.0 * i);
                 alpha.push_back(4.0 + 3.0 * std::sin(i * std::numbers::pi / 18.0));
             }
             p->set_result(naca0012(), nu, alpha);
             return p;
         }},
        {"structure::StructurePlot", 1, {640, 320},
         [] {
             auto p = std::make_unique<structure::StructurePlot>(&structure::StructureResult::shear,
                                                                 QStringLiteral("せん断力分布"), QStringLiteral("V [N]"));
             structure::StructuralCase c;
             c.label = "LLT";
             c.result.y = Eigen::VectorXd::LinSpaced(21, 0.0, 12.0);
             c.result.shear = (400.0 * (1.0 - c.result.y.array() / 12.0)).matrix();
             p->set_cases({c});
             return p;
         }},
        {"pilot_ga::ConvergencePlot", 1, {400, 300},
         [] {
             auto p = std::make_unique<pilot_ga::ConvergencePlot>();
             p->set_history({100.0, 104.0, 110.0, 118.0, 120.0}, 112.0);
             return p;
         }},
        {"optimisation::ui::TrajectoryPlot", 1, {600, 400},
         [] {
             auto p = std::make_unique<optimisation::ui::TrajectoryPlot>();
             p->set_result(glide());
             return p;
         }},
        {"optimisation::ui::PitchSpeedPlot", 1, {600, 400},
         [] {
             auto p = std::make_unique<optimisation::ui::PitchSpeedPlot>();
             p->set_result(glide());
             return p;
         }},
        {"optimisation::OptimizationPlot", 1, {620, 360},
         [] {
             auto p = std::make_unique<optimisation::OptimizationPlot>();
             auto r = std::make_shared<optimisation::OptimizationResult>();
             r->x = {0.0, 100.0, 200.0, 323.6};
             r->h = {10.0, 7.0, 3.0, 0.0};
             p->set_result(r);
             return p;
         }},
        {"jones::JonesPlot", 1, {600, 400},
         [] {
             const auto& spec = jones::JONES_PLOTS[1];
             auto p = std::make_unique<jones::JonesPlot>(spec.kind, spec.title, spec.y_label);
             auto r = std::make_shared<jones::JonesResult>();
             r->semi_span = 15.0;
             r->y = Eigen::ArrayXd::LinSpaced(81, -15.0, 15.0);
             r->gamma = 2.0 * (1.0 - (r->y / 15.0).square()).sqrt();
             r->lift_per_span = 1.225 * 8.0 * r->gamma;
             r->downwash = Eigen::ArrayXd::Constant(81, 0.3);
             r->local_induced_drag = 1.225 * r->downwash * r->gamma;
             p->set_result(r);
             return p;
         }},
        {"panel_ui::TR797Plot", 1, {600, 300},
         [] {
             auto p = std::make_unique<panel_ui::TR797Plot>(QStringLiteral("circulation"),
                                                            QStringLiteral("最適循環分布と楕円循環分布"),
                                                            QStringLiteral("Γ [m²/s]"));
             p->set_result(std::make_shared<const tr797::NonplanarResult>(
                 tr797::optimize_nonplanar(aircraft::AircraftSpec{})));
             return p;
         }},
        {"panel_ui::KatzResultPlot", 2, {900, 320},
         [] {
             auto p = std::make_unique<panel_ui::KatzResultPlot>();
             auto r = std::make_shared<katz::KatzPanelResult>();
             const int n = 400;
             r->collocation = katz::Points::Zero(n, 3);
             r->collocation.col(0) = Eigen::VectorXd::LinSpaced(n, 0.0, 2.0);
             r->cp = Eigen::VectorXd::LinSpaced(n, -1.0, 1.0);
             r->patch = katz::IndexArray::Zero(n);
             r->patch_names = {"wing_right"};
             r->strip_y = Eigen::VectorXd::LinSpaced(10, -5.0, 5.0);
             r->circulation = -Eigen::VectorXd::LinSpaced(10, 0.0, 1.0).array().sin().matrix();
             r->strip_part = std::vector<std::string>(10, "wing");
             p->set_result(r);
             return p;
         }},
        {"panel_ui::CpDistributionPlot", 1, {600, 300},
         [] {
             auto p = std::make_unique<panel_ui::CpDistributionPlot>();
             suscap::Model m = suscap::rectangular_wing();
             suscap::Result r;
             r.cp = Eigen::VectorXd::LinSpaced(m.n_panels(), -1.0, 1.0);
             p->set_output(std::make_shared<const panel_method::PanelAnalysisResult>(
                 panel_method::PanelAnalysisResult{r, m, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0}));
             return p;
         }},
        {"DistributionPlot (propeller)", 1, {600, 260},
         [] {
             auto p = std::make_unique<DistributionPlot>();
             std::vector<double> x, y;
             for (int i = 0; i <= 20; ++i) {
                 x.push_back(0.15 + 0.85 * i / 20.0);
                 y.push_back(0.4 * std::sin(std::numbers::pi * i / 20.0));
             }
             p->set_data(x, y);
             return p;
         }},
        {"cp_plot::CpPlot", 1, {820, 560},
         [] {
             auto p = std::make_unique<cp_plot::CpPlot>();
             const Eigen::MatrixX2d foil = naca0012();
             Table rows(foil.rows(), 3);
             for (Eigen::Index i = 0; i < foil.rows(); ++i) {
                 rows(i, 0) = foil(i, 0);
                 rows(i, 1) = foil(i, 1);
                 rows(i, 2) = 1.0 - 4.0 * std::sqrt(std::max(foil(i, 0), 0.0)) * (1.0 - foil(i, 0)) * (foil(i, 1) > 0 ? 1.2 : 0.8);
             }
             cp_plot::CpPlotInfo info;
             info.title = "NACA 0012";
             p->set_data(info, rows);
             return p;
         }},
        {"airfoil_database_main::AirfoilPlot", 1, {600, 320},
         [] {
             auto p = std::make_unique<airfoil_database_main::AirfoilPlot>();
             p->set_airfoil("NACA 0012", std::make_shared<const Eigen::MatrixX2d>(naca0012()));
             return p;
         }},
        {"airfoil_database_main::PolarPlot", 1, {520, 380},
         [] {
             auto p = std::make_unique<airfoil_database_main::PolarPlot>();
             p->set_data("e387", polar(), 0);
             return p;
         }},
        {"BeforeAfterPlot", 1, {520, 260},
         [] {
             auto p = std::make_unique<BeforeAfterPlot>();
             p->set_curves(naca0012(), naca0012(61));
             return p;
         }},
    };
}

// ------------------------------------------------------------ reading back

struct Text {
    QString text;
    QPointF at;      // the baseline start on the widget
    double width = 0.0, height = 0.0;
    bool turned = false;
    // Where it was drawn before the painter's transform, and that transform.
    QPointF local;
    QString matrix;
};

// The texts as drawn: the pieces Qt paints in turn for one text (a change of
// script picks a fallback font) joined again where one ends where the next
// starts on the same baseline.
std::vector<Text> joined(const std::vector<Text>& pieces) {
    std::vector<Text> out;
    for (const Text& t : pieces) {
        if (!out.empty()) {
            Text& last = out.back();
            if (last.matrix == t.matrix && std::fabs(last.local.y() - t.local.y()) < 0.5 &&
                std::fabs(last.local.x() + last.width - t.local.x()) < 3.0) {
                last.text += t.text;
                last.width = t.local.x() + t.width - last.local.x();
                last.height = std::max(last.height, t.height);
                continue;
            }
        }
        out.push_back(t);
    }
    return out;
}

std::vector<Text> painted_texts(QWidget& plot) {
    std::vector<Text> out;
    QXmlStreamReader reader(plot_svg(plot));
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("text")) continue;
        const auto a = reader.attributes();
        Text t;
        const QPointF local(a.value("x").toDouble(), a.value("y").toDouble());
        QTransform m;
        const QString matrix = a.value("transform").toString();
        if (!matrix.isEmpty()) {
            const QStringList v =
                matrix.mid(7, matrix.size() - 8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (v.size() == 6) m = QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(),
                                              v[4].toDouble(), v[5].toDouble());
        }
        t.at = m.map(local);
        t.local = local;
        t.matrix = matrix;
        t.turned = std::fabs(m.m12()) > 0.5;
        QFont font(a.value("font-family").toString());
        font.setPixelSize(std::max(1, qRound(a.value("font-size").toDouble())));
        t.text = reader.readElementText();
        const QFontMetricsF metrics(font);
        t.width = metrics.horizontalAdvance(t.text);
        t.height = metrics.height();
        out.push_back(t);
    }
    return joined(out);
}

bool numeric(const QString& s) {
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?(e[+-]\\d+)?$"));
    return number.match(s).hasMatch();
}

bool has_unit(const QString& s) {
    static const QRegularExpression unit(QStringLiteral("\\[[^\\]]+\\]"));
    return unit.match(s).hasMatch();
}

// Tick labels whose values step evenly by 1, 2 or 5 times a power of ten.
::testing::AssertionResult evenly_stepped(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double step = values[1] - values[0];
    if (!(step > 0.0)) return ::testing::AssertionFailure() << "repeated tick value " << values[0];
    for (size_t i = 2; i < values.size(); ++i) {
        if (std::fabs(values[i] - values[i - 1] - step) > 1e-6 * step)
            return ::testing::AssertionFailure() << "uneven steps at " << values[i];
    }
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    for (double m : {1.0, 2.0, 5.0}) {
        if (std::fabs(mantissa - m) < 1e-6) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "step " << step << " is not 1, 2 or 5 times a power of ten";
}

struct Axes {
    int x_axes = 0, y_axes = 0;
    QStringList x_titles, y_titles;
};

// The axes found in the painted texts, with every check on their labels.
Axes read_axes(const std::vector<Text>& texts, const char* name) {
    SCOPED_TRACE(name);
    Axes axes;
    std::map<long, std::vector<const Text*>> rows, columns;
    for (const Text& t : texts) {
        if (t.turned) {
            if (has_unit(t.text)) axes.y_titles << t.text;
            continue;
        }
        if (numeric(t.text)) {
            rows[std::lround(t.at.y())].push_back(&t);
            columns[std::lround(t.at.x() + t.width)].push_back(&t);
        } else if (has_unit(t.text)) {
            axes.x_titles << t.text;
        }
    }
    for (auto& [y, line] : rows) {
        std::sort(line.begin(), line.end(), [](const Text* a, const Text* b) { return a->at.x() < b->at.x(); });
        // Panels side by side share a row: an axis ends where the values stop rising.
        std::vector<std::vector<const Text*>> runs(1);
        for (const Text* t : line) {
            if (!runs.back().empty() && t->text.toDouble() <= runs.back().back()->text.toDouble()) runs.emplace_back();
            runs.back().push_back(t);
        }
        for (const auto& row : runs) {
            if (row.size() < 3) continue;
            ++axes.x_axes;
            std::vector<double> values;
            for (size_t i = 0; i < row.size(); ++i) {
                values.push_back(row[i]->text.toDouble());
                if (i > 0) {
                    EXPECT_LE(row[i - 1]->at.x() + row[i - 1]->width, row[i]->at.x() + 0.5)
                        << "x labels overlap: " << row[i - 1]->text.toStdString() << " "
                        << row[i]->text.toStdString();
                }
            }
            EXPECT_TRUE(evenly_stepped(values)) << "x row at " << y;
        }
    }
    for (auto& [x, column] : columns) {
        if (column.size() < 3) continue;
        ++axes.y_axes;
        std::sort(column.begin(), column.end(), [](const Text* a, const Text* b) { return a->at.y() < b->at.y(); });
        std::vector<double> values;
        for (size_t i = 0; i < column.size(); ++i) {
            values.push_back(column[i]->text.toDouble());
            if (i > 0) {
                EXPECT_GE(column[i]->at.y() - column[i - 1]->at.y() + 0.5, column[i]->height)
                    << "y labels overlap: " << column[i - 1]->text.toStdString() << " "
                    << column[i]->text.toStdString();
            }
        }
        EXPECT_TRUE(evenly_stepped(values)) << "y column at " << x;
    }
    return axes;
}

TEST(EveryPlot, HasTitledAxesWithUnitsAndAtLeastThreeReadableTicksInBothLanguages) {
    int japanese_titles = 0;
    for (const PlotCase& c : every_plot()) {
        SCOPED_TRACE(c.name);
        for (std::string_view language : {LANG_JA, LANG_EN}) {
            set_current_language(language);
            const std::unique_ptr<QWidget> plot = c.make();
            plot->resize(c.size);
            const std::vector<Text> texts = painted_texts(*plot);
            const Axes axes = read_axes(texts, c.name);
            QStringList all;
            for (const Text& t : texts) all << t.text;
            const std::string seen = all.join(QStringLiteral(" | ")).toStdString();
            EXPECT_GE(axes.x_axes, c.panels) << language << ": x axes with three tick labels; texts: " << seen;
            EXPECT_GE(axes.y_axes, c.panels) << language << ": y axes with three tick labels; texts: " << seen;
            EXPECT_GE(axes.x_titles.size(), c.panels) << language << ": x titles with a unit; texts: " << seen;
            EXPECT_GE(axes.y_titles.size(), c.panels) << language << ": turned y titles with a unit; texts: " << seen;
            for (const QString& title : axes.x_titles + axes.y_titles) {
                if (language == LANG_EN) {
                    EXPECT_FALSE(contains_japanese(title.toStdString())) << "English title: " << title.toStdString();
                } else {
                    japanese_titles += contains_japanese(title.toStdString());
                }
            }
        }
    }
    set_current_language(LANG_JA);
    // The Japanese run shows Japanese titles, so the English one switched them.
    EXPECT_GE(japanese_titles, 10);
}

}  // namespace
}  // namespace halvane
