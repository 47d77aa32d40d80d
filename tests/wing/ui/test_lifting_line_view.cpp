// The extended lifting-line tab, its distribution plot and the lifting-line
// methods container: conditions, target and section table, runs with their
// texts, plot and overlay, bad input, stale results, pixels of the plot, and
// the container's pages, routing and progress.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <fstream>
#include <limits>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/ui/image_checks.h"
#include "support/ui/typing.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/lifting_line_refusal.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

namespace halvane::wing {
namespace {

using halvane::testing::colour_hits;
using halvane::testing::ScopedCatalogue;

Eigen::ArrayXd arr(std::initializer_list<double> v) {
    Eigen::ArrayXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out[i++] = x;
    return out;
}

aircraft::AircraftSpec rectangle(int airfoil = 0, const std::string& label = "矩形翼") {
    aircraft::AircraftSpec a;
    a.label = label;
    a.span_m = 10.0;
    a.sweep_deg = 0.0;
    a.twist_deg = 0.0;
    a.wing_airfoil_id = airfoil;
    a.set_planform_sections({{0.0, 1.0, 0}, {1.0, 1.0, 0}});
    return a;
}

TargetPtr target_of(const aircraft::AircraftSpec& a) { return std::make_shared<AirframeTarget>(a); }

// Lets the tab's run end and its signals arrive.
void wait_idle(LiftingLinePanel& tab) {
    if (QThread* worker = tab.worker()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!worker->isFinished()) loop.exec();
    }
    for (int i = 0; i < 10 && tab.worker(); ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QImage render(QWidget& w, int width, int height) {
    w.resize(width, height);
    QImage image(w.size(), QImage::Format_RGB32);
    w.render(&image);
    return image;
}

// A catalogue airfoil with a stored run that a 12 m/s flight of a 1 m chord reuses.
struct StoredPolars {
    StoredPolars() {
        id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
        run = cat.add_run(id, 12.0 / 1.5e-5, halvane::testing::linear_polar(-8, 16), "", "XFOIL", 0, false,
                          12.0 / 340.0, -8.0, 16.0, 1.0);
        const auto exe = cat.dir / "xfoil";
        std::ofstream(exe) << "#!/bin/sh\nexit 1\n";
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, exe.string());
    }
    ScopedCatalogue cat;
    int64_t id = 0, run = 0;
};

}  // namespace

TEST(DistributionPlot, MapsEachCurveByItsLargestMagnitude) {
    const QRectF r(48, 28, 100, 200);
    struct Case {
        Eigen::ArrayXd x, y;
        std::vector<QPointF> expected;
    };
    const Case cases[] = {
        {arr({-1, 0, 1}), arr({0, 2, 1}), {{48, 228}, {98, 28}, {148, 128}}},
        {arr({0, 0}), arr({0, 0}), {{48, 228}, {48, 228}}},            // no span, no value
        {arr({0, 1}), arr({-2, -1}), {{48, 228}, {148, 128}}},         // negative lift is visible
        {arr({0, 1}), arr({-2, 1}), {{48, 228}, {148, 78}}},           // mixed: −m … m
        {arr({0}), arr({1}), {}},                                      // fewer than two
        {arr({0, 1, 2}), arr({1, 1}), {{48, 28}, {98, 28}}},           // the shorter sequence
    };
    for (const Case& c : cases) {
        const std::vector<QPointF> p = DistributionPlot::points(c.x, c.y, r);
        ASSERT_EQ(p.size(), c.expected.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].x(), c.expected[i].x(), 1e-9);
            EXPECT_NEAR(p[i].y(), c.expected[i].y(), 1e-9);
        }
    }
    EXPECT_EQ(DistributionPlot::plot_area(100, 100), QRectF(48, 28, 40, 40));
    EXPECT_EQ(DistributionPlot::plot_area(600, 300), QRectF(48, 28, 532, 230));
}

TEST(DistributionPlot, PaintsTheCurvesOfARecordAndEmptiesAgain) {
    DistributionPlot plot;
    const QColor blue(0x15, 0x65, 0xc0), red(0xd8, 0x43, 0x15);
    QImage empty = render(plot, 600, 300);
    EXPECT_EQ(colour_hits(empty, blue).count, 0);
    auto loads = std::make_shared<WingLoads>(analyze_wing(straight_wing_geometry(5.0, 1.0), 4.0, 10.0, 1.225, 21, 21, 60));
    plot.set_loads(loads);
    const QImage shown = render(plot, 600, 300);
    const auto b = colour_hits(shown, blue), o = colour_hits(shown, red);
    // Lift per span is ρVΓ: the second curve covers the first, which shows in
    // its legend only. The curve spans the plot area and peaks at its top.
    EXPECT_GT(b.count, 20);
    EXPECT_GT(o.count, 300);
    EXPECT_LE(o.box.left(), 52);
    EXPECT_GE(o.box.right(), 575);
    EXPECT_LE(o.box.top(), 30);
    plot.clear_result();
    EXPECT_EQ(colour_hits(render(plot, 600, 300), blue).count, 0);
}

TEST(LiftingLinePanel, ConditionsTargetAndSectionTable) {
    LiftingLinePanel tab;
    EXPECT_EQ(tab.alpha->text(), QStringLiteral("3.0 °"));
    EXPECT_EQ(tab.viscosity->text(), QStringLiteral("0.0000150 m²/s"));
    EXPECT_EQ(tab.terms->value(), 101);
    EXPECT_EQ(tab.alpha_start->text(), QStringLiteral("-8.0°"));
    EXPECT_EQ(tab.alpha_step->text(), QStringLiteral("1.00°"));
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_EQ(tab.progress_bar->text(), QStringLiteral("0 %"));

    tab.set_target(nullptr);
    EXPECT_EQ(tab.airframe_label->text(), QStringLiteral("機体未選択"));
    EXPECT_FALSE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.nonlinear_button->isEnabled());

    StoredPolars polars;
    aircraft::AircraftSpec a = rectangle(static_cast<int>(polars.id), "");
    a.set_planform_sections({{0.0, 0.6, 0}, {0.25, 0.6, 0}, {1.0, 0.3, 0}});
    tab.set_target(target_of(a));
    EXPECT_TRUE(tab.airframe_label->text().startsWith(QStringLiteral("  b=10.00 m  S=")));
    EXPECT_TRUE(tab.run_button->isEnabled());
    ASSERT_EQ(tab.section_table->rowCount(), 2);
    const QStringList first = {"1", "0.00～0.25", "NACA 0012", "0.600 m", "480,000", "未解析"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(tab.section_table->item(0, c)->text(), first[c]) << c;

    // The second panel without an airfoil and no wing airfoil: the reason on one line.
    a.wing_airfoil_id = 0;
    a.set_planform_sections({{0.0, 0.6, static_cast<int>(polars.id)}, {0.25, 0.6, 0}, {1.0, 0.3, 0}});
    tab.set_target(target_of(a));
    EXPECT_EQ(tab.section_table->rowCount(), 0);
    EXPECT_EQ(tab.progress_label->text(),
              QStringLiteral("主翼の第2区間に翼型が選択されていません。 平面図またはモデリングツリーで翼型DBの翼型を選択してください。"));
    EXPECT_TRUE(tab.nonlinear_button->isEnabled());
}

// Hands a finished nonlinear result of the current run to the tab.
struct LiftingLinePanelTestAccess {
    static void complete_nonlinear(LiftingLinePanel& tab, NonlinearLoadsPtr loads) {
        tab.run_target_ = tab.view_;
        tab.run_signature_ = aircraft::airframe_signature(*tab.view_->airframe());
        tab._nonlinear_completed(std::move(loads));
    }
};

// A nonlinear run whose circulation did not converge shows its message and
// leaves no distribution of an earlier run drawn below it.
TEST(LiftingLinePanel, AnUnconvergedNonlinearRunEmptiesThePlot) {
    LiftingLinePanel tab;
    std::vector<OverlayPtr> overlays;
    tab.overlay_callback = [&](const OverlayPtr& o) { overlays.push_back(o); };
    tab.set_target(target_of(rectangle()));
    tab.terms->setValue(51);
    tab.run_analysis();
    wait_idle(tab);
    ASSERT_TRUE(tab.plot->loads());
    ASSERT_EQ(overlays.size(), 1u);

    auto unsettled = std::make_shared<NonlinearLoads>();
    unsettled->CL = 1.4;
    unsettled->convergence = ConvergenceRecord(SolverControl{3, 1e-3});
    for (double r : {0.5, 0.4, 0.3}) unsettled->convergence.add(r);
    LiftingLinePanelTestAccess::complete_nonlinear(tab, unsettled);
    EXPECT_EQ(tab.result->toPlainText().toStdString(),
              "Wickenheiser & Garcia 非線形揚力線\n" + unsettled->convergence.message());
    EXPECT_FALSE(tab.plot->loads());
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("未収束"));
    EXPECT_EQ(overlays.size(), 1u);
}

// The linear run's sections carry the zero-lift angle of the airframe's
// sections (here the built-in section's -2f, not the wing's
// flight_alpha0_deg), as every other linear tab's do: an untwisted cambered
// wing lifts at 0° through its own zero-lift angle (flat-plate sections gave
// no lift at all), and the progress line says which angle the run took, in
// either language.
TEST(LiftingLinePanel, ALinearRunTakesTheSectionsZeroLiftAngle) {
    LiftingLinePanel tab;
    tab.terms->setValue(51);
    tab.alpha->setValue(0.0);
    double per_degree = 0.0;
    for (double zero_lift : {-4.5, 0.0, 2.0}) {
        aircraft::AircraftSpec a = rectangle();
        a.camber = -zero_lift * std::numbers::pi / 360.0;
        a.flight_alpha0_deg = 1.0;
        tab.set_target(target_of(a));
        tab.run_analysis();
        wait_idle(tab);
        ASSERT_TRUE(tab.plot->loads()) << tab.result->toPlainText().toStdString();
        const double cl = tab.plot->loads()->CL;
        if (zero_lift == -4.5) per_degree = cl / 4.5;
        EXPECT_GT(per_degree, 0.05);
        EXPECT_NEAR(cl, -zero_lift * per_degree, 1e-3 * std::abs(zero_lift * per_degree) + 1e-12) << zero_lift;
        const std::string line = tab.progress_label->text().toStdString();
        EXPECT_EQ(line, "線形解析: 各断面の零揚力角 " + format_real(zero_lift, 2) + "°");
        const std::string english = english_form(line);
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

TEST(LiftingLinePanel, LinearRunTextPlotOverlayAndStaleResults) {
    LiftingLinePanel tab;
    std::vector<OverlayPtr> overlays;
    tab.overlay_callback = [&](const OverlayPtr& o) { overlays.push_back(o); };
    tab.run_analysis();  // no target: nothing
    EXPECT_EQ(tab.worker(), nullptr);

    auto target = std::make_shared<AirframeTarget>(rectangle());
    tab.set_target(target);
    tab.terms->setValue(51);
    tab.run_analysis();
    EXPECT_EQ(tab.run_button->text(), QStringLiteral("線形解析中…"));
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    target->editable_airframe()->span_m = 10.0;  // an unchanged signature: still the same run
    wait_idle(tab);
    const QStringList lines = tab.result->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 5) << tab.result->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("CL       ")));
    EXPECT_EQ(lines[0].size(), 9 + 10 + 13 + 10);
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" m²  AR       ")));
    ASSERT_TRUE(tab.plot->loads());
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->label, "線形Weissinger 揚力線");
    EXPECT_EQ(overlays[0]->summary.rfind("CL ", 0), 0u);
    EXPECT_EQ(tab.run_button->text(), QStringLiteral("線形Weissinger解析"));
    EXPECT_TRUE(tab.run_button->isEnabled());

    // A run whose target is replaced before it ends: text only, marked stale.
    const WingLoadsPtr shown = tab.plot->loads();
    tab.run_analysis();
    tab.set_target(target_of(rectangle(0, "別機体")));
    wait_idle(tab);
    EXPECT_TRUE(tab.result->toPlainText().startsWith(QString::fromUtf8(SpanLoadingTab::STALE_NOTE)));
    EXPECT_EQ(tab.plot->loads(), shown);
    EXPECT_EQ(overlays.size(), 1u);

    // An infinite lift-to-drag ratio prints as inf.
    WingLoads zero;
    zero.CL = 0.5;
    EXPECT_TRUE(LiftingLinePanel::linear_text(zero).split('\n')[1].startsWith(QStringLiteral("L/D             inf")));
    // No lift, as at the zero-lift angle: neither a ratio nor a centre of
    // pressure (the loads' NaN), dashes in their columns.
    WingLoads none;
    none.x_cp = std::numeric_limits<double>::quiet_NaN();
    const QStringList none_lines = LiftingLinePanel::linear_text(none).split('\n');
    EXPECT_TRUE(none_lines[1].startsWith(QStringLiteral("L/D               —"))) << none_lines[1].toStdString();
    EXPECT_TRUE(none_lines[4].startsWith(QStringLiteral("圧力中心          — m"))) << none_lines[4].toStdString();

    // A nonlinear circulation that did not converge: its record's message
    // in place of the numbers.
    NonlinearLoads unsettled;
    unsettled.CL = 0.7;
    unsettled.convergence = ConvergenceRecord(SolverControl{3, 1e-3});
    for (double r : {0.5, 0.2, 0.1}) unsettled.convergence.add(r);
    const QString text = LiftingLinePanel::nonlinear_text(unsettled);
    EXPECT_EQ(text.toStdString(), "Wickenheiser & Garcia 非線形揚力線\n" + unsettled.convergence.message());
    EXPECT_FALSE(text.contains(QStringLiteral("CL")));
}

// An angle of attack emptied in its box: the linear and the nonlinear run are
// refused in words, not run with the angle shown before the typing, and the
// distribution of the run before stays drawn.
TEST(LiftingLinePanel, ARunOnAnEmptiedBoxIsToldAndKeepsThePlot) {
    StoredPolars polars;
    LiftingLinePanel tab;
    tab.set_target(target_of(rectangle(static_cast<int>(polars.id))));
    tab.terms->setValue(51);
    tab.run_analysis();
    wait_idle(tab);
    const WingLoadsPtr drawn = tab.plot->loads();
    ASSERT_TRUE(drawn);
    testing::type_over(tab.alpha, QString());
    testing::expect_both_runs_refused(tab, QStringLiteral("解析エラー:\n数値が入力されていません。"), drawn);
}

TEST(LiftingLinePanel, NonlinearRunOnStoredPolarsAndBadInput) {
    StoredPolars polars;
    LiftingLinePanel tab;
    std::vector<OverlayPtr> overlays;
    tab.overlay_callback = [&](const OverlayPtr& o) { overlays.push_back(o); };
    tab.set_target(target_of(rectangle(static_cast<int>(polars.id))));

    // The XFOIL range must run upward.
    tab.alpha_end->setValue(tab.alpha_start->value() + 10.0);
    tab.alpha_start->setValue(tab.alpha_end->value());
    tab.run_nonlinear_analysis();
    EXPECT_EQ(tab.result->toPlainText(), QStringLiteral("解析エラー:\nXFOIL迎角の終了値を開始値より大きくしてください"));
    EXPECT_EQ(tab.worker(), nullptr);
    EXPECT_TRUE(tab.nonlinear_button->isEnabled());

    // A panel without an airfoil.
    tab.set_target(target_of(rectangle(0)));
    tab.alpha_start->setValue(-8.0);
    tab.alpha_end->setValue(16.0);
    tab.run_nonlinear_analysis();
    EXPECT_TRUE(tab.result->toPlainText().startsWith(QStringLiteral("解析エラー:\n主翼の第1区間に翼型が選択されていません。")));
    EXPECT_EQ(tab.worker(), nullptr);

    tab.set_target(target_of(rectangle(static_cast<int>(polars.id))));
    tab.terms->setValue(51);
    tab.run_nonlinear_analysis();
    EXPECT_TRUE(tab.cancel_button->isEnabled());
    EXPECT_EQ(tab.nonlinear_button->text(), QStringLiteral("XFOIL・非線形計算中…"));
    wait_idle(tab);
    const QStringList lines = tab.result->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 7) << tab.result->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Wickenheiser & Garcia 非線形揚力線  ")));
    EXPECT_EQ(tab.section_table->item(0, 5)->text(), QStringLiteral("Run #%1 DB再利用").arg(polars.run));
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("完了 100 %"));
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->label, "Wickenheiser 非線形揚力線");
    EXPECT_FALSE(tab.cancel_button->isEnabled());

    // Stopped before the polars are done.
    tab.run_nonlinear_analysis();
    tab.cancel_analysis();
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("停止処理中…"));
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("停止処理中"));
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    wait_idle(tab);
    EXPECT_TRUE(tab.result->toPlainText().startsWith(QStringLiteral("解析エラー:\n")));
    EXPECT_TRUE(tab.result->toPlainText().endsWith(QStringLiteral("を停止しました")));
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("停止 / エラー"));
    EXPECT_TRUE(tab.nonlinear_button->isEnabled());
    EXPECT_EQ(overlays.size(), 1u);
}

// A tab closed while its run goes on: the run is asked to stop, reports
// nothing to the closed tab, and its thread is deleted once it has ended.
TEST(LiftingLinePanel, ClosingWhileARunGoesOnStopsAndFreesTheRun) {
    StoredPolars polars;
    int published = 0;
    for (const bool nonlinear : {false, true}) {
        auto tab = std::make_unique<LiftingLinePanel>();
        tab->overlay_callback = [&](const OverlayPtr&) { ++published; };
        tab->set_target(target_of(rectangle(static_cast<int>(polars.id))));
        tab->terms->setValue(51);
        // Closed from an event of the running event loop, as a window closes
        // while the application runs (after the quit, the run is waited for);
        // posted before the run starts, so that it comes before any event of
        // the run.
        QEventLoop closing;
        QMetaObject::invokeMethod(
            &closing,
            [&] {
                tab.reset();
                closing.quit();
            },
            Qt::QueuedConnection);
        if (nonlinear) {
            tab->run_nonlinear_analysis();
        } else {
            tab->run_analysis();
        }
        QPointer<QThread> worker = tab->worker();
        ASSERT_TRUE(worker) << nonlinear;
        closing.exec();
        ASSERT_FALSE(tab);
        // A run that had ended went with its tab (a running thread destroyed
        // would have aborted the program); one still going was let go.
        if (worker) {
            // A run hears the stop within milliseconds, and a thread that
            // has ended answers no interruption request: an ended run heard it.
            EXPECT_TRUE(worker->isInterruptionRequested() || worker->isFinished());
            EXPECT_EQ(worker->parent(), nullptr);
            QEventLoop loop;
            QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            if (worker) loop.exec();
        }
        EXPECT_FALSE(worker) << nonlinear;  // deleted once it has ended
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 0);
}

TEST(LiftingLineMethodsPanel, PagesRoutingAndProgress) {
    LiftingLineMethodsPanel panel;
    const QStringList captions = {"Schrenk", "Tani", "Lippisch", "Lotz", "Zudezuz", "Mutterperl",
                                  "Falkner", "Multhopp", "線形Weissinger", "Weiss-L-法", "Sivells", "Wickenheiser"};
    ASSERT_EQ(panel.tabs->count(), 12);
    ASSERT_EQ(panel.method_pages.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(panel.tabs->tabText(i), captions[i]);
    EXPECT_EQ(panel.method_pages[0].second, panel.schrenk);
    EXPECT_EQ(panel.method_pages[11].second, panel.wickenheiser);
    EXPECT_EQ(panel.worker(), nullptr);

    std::vector<std::pair<int, QString>> calls;
    auto a = target_of(rectangle());
    // Tabs with a result are told the target changed.
    panel.lippisch->result_text->setPlainText(QStringLiteral("結果"));
    panel.wickenheiser->result->setPlainText(QStringLiteral("結果"));
    EXPECT_FALSE(panel.set_target(a, [&](int done, int total, const QString& name) {
        EXPECT_EQ(total, 12);
        calls.emplace_back(done, name);
        return done < 3;
    }));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], std::make_pair(3, QStringLiteral("Lippisch")));
    EXPECT_EQ(panel.lippisch->target(), a);
    EXPECT_EQ(panel.lotz->target(), nullptr);
    EXPECT_EQ(panel.lippisch->result_text->toPlainText(),
              QStringLiteral("解析する機体が「矩形翼」に変わりました。もう一度計算してください。"));

    EXPECT_TRUE(panel.set_target(nullptr));
    EXPECT_EQ(panel.wickenheiser->result->toPlainText(), QStringLiteral("解析する機体が変わりました。もう一度計算してください。"));
    EXPECT_EQ(panel.schrenk->coefficient_table, nullptr);

    // Detailed form: conditions beside the wing table, a coefficient table each.
    LiftingLineMethodsPanel detailed(nullptr, true);
    for (const auto& [editor, method] : detailed.method_pages) {
        QWidget* w = method->panel_widget();
        auto* conditions = w->findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
        (void)conditions;
        EXPECT_EQ(editor->parentWidget(), w->parentWidget());
    }
    EXPECT_NE(detailed.schrenk->coefficient_table, nullptr);
    EXPECT_NE(detailed.wickenheiser->coefficient_table, nullptr);
    EXPECT_GE(detailed.wickenheiser->conditions->minimumWidth(), 280);
    EXPECT_TRUE(detailed.set_target(target_of(rectangle())));
    EXPECT_GT(qobject_cast<WingCoefficientTable*>(detailed.wickenheiser->coefficient_table)->rowCount(), 10);
}

}  // namespace halvane::wing
