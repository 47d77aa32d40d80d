// The SUSCAP panel-method tab driven by a test host: settings, targets and
// the canopy switch, the preview note, runs on the worker thread (result
// text, table, plot, preview colours, overlay, CSV), stops, failures, stale
// results, a tab closed mid-run; and the pixels of the preview and the plot.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "panel/suscap_shapes.h"
#include "panel/ui/panel_method_view.h"
#include "support/condition_wait.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/panel_tab_base_access.h"
#include "support/ui/typing.h"
#include "panel/ui/panel_tab_fixtures.h"

namespace halvane::panel_ui {
namespace {

using halvane::testing::Focus;
using halvane::testing::read_file;
using halvane::testing::TempDir;
using halvane::testing::type_over;

using tab_fixtures::lines_of;
using tab_fixtures::View;
using tab_fixtures::wait_idle;
using tab_fixtures::wait_preview;

// A target whose part meshes cannot be built (an airframe the modeller
// cannot loft): the preview and a run both say so, no run starts, and the
// tab takes a good target afterwards.
TEST(PanelMethodTab, ATargetWhosePartsCannotBeBuiltIsReported) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    auto broken = std::make_shared<PanelTarget>();
    broken->airframe = [&airframe] { return &airframe; };
    broken->parts = []() -> const PartMeshMap* { throw InvalidValue("ロフトできません"); };
    PanelMethodPanel tab;
    tab.set_target(broken);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_EQ(tab.preview->note(), QStringLiteral("表示モデルを作れません: ロフトできません"));
    tab.run_analysis();
    EXPECT_EQ(tab.worker(), nullptr);
    EXPECT_EQ(tab.result_text->toPlainText(), QStringLiteral("パネル法解析エラー:\nロフトできません"));
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());

    View view;
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_NE(tab.preview->note(), QStringLiteral("表示モデルを作れません: ロフトできません"));
    tab.set_target(PanelTargetPtr{});
}

// Run clicked on a setting its box cannot read (an emptied angle of attack)
// ran with the angle shown before the typing, the click having turned the
// text back as it took the focus. It is told and no run starts.
TEST(PanelMethodTab, ARunOnASettingItsBoxCannotReadIsToldNotRun) {
    View view;
    PanelMethodPanel tab;
    std::vector<QString> warnings;
    tab.warn = [&](const QString& title, const QString&) { warnings.push_back(title); };
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    type_over(tab.alpha, QString(), Focus::first);
    QTest::mouseClick(tab.run_button, Qt::LeftButton);
    EXPECT_EQ(warnings, std::vector<QString>{QStringLiteral("入力した数値を読めません")});
    EXPECT_EQ(tab.worker(), nullptr);
    EXPECT_EQ(tab.alpha->text(), tab.alpha->suffix());
    tab.set_target(PanelTargetPtr{});
}

// The target line names the kind of airframe once: not again when its name is
// the kind itself (the default glider is called "グライダー").
TEST(PanelMethodTab, TheTargetLineNamesTheKindOnce) {
    struct Case {
        const char* label;
        bool propeller;
        const char* japanese;
        const char* english;
    };
    const Case cases[] = {
        {"グライダー", false, "グライダー  b=", "Glider b="},
        {"Kestrel", false, "グライダー  Kestrel  b=", "Glider Kestrel b="},
        {"人力飛行機", true, "人力飛行機  b=", "Human-Powered Aircraft b="},
    };
    PanelMethodPanel tab;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        View view(c.propeller ? aircraft::human_powered_airframe() : aircraft::glider_airframe());
        view.airframe.label = c.label;
        tab.set_target(view.target());
        ASSERT_TRUE(wait_preview(tab));
        EXPECT_TRUE(tab.airframe_label->text().startsWith(QString::fromUtf8(c.japanese)))
            << tab.airframe_label->text().toStdString();
        set_current_language(LANG_EN);
        tab.set_target(view.target());
        set_current_language(LANG_JA);
        ASSERT_TRUE(wait_preview(tab));
        EXPECT_TRUE(tab.airframe_label->text().startsWith(QString::fromUtf8(c.english)))
            << tab.airframe_label->text().toStdString();
    }
    tab.set_target(PanelTargetPtr{});
}

TEST(PanelMethodTab, SettingsTargetsAndPreviewNote) {
    PanelMethodPanel tab;
    const panel_method::PanelAnalysisSettings s = tab.settings();
    EXPECT_EXACT(s.alpha_deg, 4.0);
    EXPECT_EXACT(s.sideslip_deg, 0.0);
    EXPECT_EXACT(s.speed, 12.0);
    EXPECT_EXACT(s.rho, 1.225);
    EXPECT_EXACT(s.mach, 0.035);
    EXPECT_EQ(s.wake_iterations, 0);
    EXPECT_EQ(s.wake_station_count, 8);
    EXPECT_EQ(s.velocity_method, "gradient");
    EXPECT_FALSE(s.parts.include_body || s.parts.include_tail || s.parts.include_fin || s.parts.include_canopy);
    tab.velocity_method->setCurrentIndex(1);
    EXPECT_EQ(tab.settings().velocity_method, "influence");
    EXPECT_EQ(tab.rho->decimals(), 3);
    EXPECT_EXACT(tab.rho->singleStep(), 0.005);
    EXPECT_TRUE(tab.mach->suffix().isEmpty());
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_EQ(tab.preview->note().toStdString(), PanelModelPreview::DEFAULT_NOTE);

    View view;
    tab.set_target(view.target());
    EXPECT_EQ(tab.preview->note().toStdString(), PanelTabBase::BUILDING_NOTE);
    ASSERT_TRUE(wait_preview(tab));
    const aircraft::AircraftSpec& a = view.airframe;
    EXPECT_EQ(tab.airframe_label->text().toStdString(),
              a.label + "  b=" + format_fixed(a.span_m, 2) + " m  S=" + format_fixed(a.wing_area(), 2) +
                  " m²  AR=" + format_fixed(a.aspect_ratio(), 1));
    ASSERT_TRUE(tab.preview->model());
    const long n = tab.preview->model()->n_panels();
    long wake = 0;
    for (const auto& w : tab.preview->model()->wakes) wake += w.n_strips() * 8;
    EXPECT_GT(n, 1000);
    EXPECT_EQ(tab.preview->note().toStdString(),
              "物体パネル " + group_thousands(n) + " / 後流パネル " + group_thousands(wake) + "\u3000(後流ステーション 8)");
    EXPECT_NE(tab.preview->note().toStdString().find(','), std::string::npos);
    const QString before = tab.preview->note();
    tab.alpha->setValue(7.0);
    tab.speed->setValue(20.0);
    EXPECT_EQ(tab.preview->note(), before);
    tab.wake_stations->setValue(9);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_NE(tab.preview->note().toStdString().find("(後流ステーション 9)"), std::string::npos);
    tab.include_body->setChecked(true);
    ASSERT_TRUE(wait_preview(tab));
    const long with_body = tab.preview->model()->n_panels();
    EXPECT_GT(with_body, n);
    // The preview and the runs follow the loft's boxes.
    ASSERT_TRUE(tab.settings().loft);
    EXPECT_EQ(tab.settings().loft->chord_points, panel_method::default_loft().chord_points);
    EXPECT_EQ(tab.settings().loft->span_panels, panel_method::default_loft().span_panels);
    tab.chord_points->setValue(16);
    tab.span_panels->setValue(8);
    EXPECT_EQ(tab.settings().loft->chord_points, 16);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_LT(tab.preview->model()->n_panels(), with_body);

    // Canopy switching follows the airframe.
    tab.include_canopy->setChecked(true);
    View bare;
    bare.airframe.has_canopy = false;
    tab.set_target(bare.target());
    EXPECT_FALSE(tab.include_canopy->isChecked());
    EXPECT_FALSE(tab.include_canopy->isEnabled());
    EXPECT_EQ(tab.include_canopy->toolTip(), QStringLiteral("この機体にはキャノピーがありません"));
    tab.set_target(view.target());
    EXPECT_TRUE(tab.include_canopy->isEnabled());
    EXPECT_FALSE(tab.include_canopy->isChecked());
    EXPECT_EQ(tab.include_canopy->toolTip(), QStringLiteral("胴体と重なる装飾面のため通常は除外します"));

    View hpa(aircraft::human_powered_airframe());
    tab.set_target(hpa.target());
    EXPECT_TRUE(tab.airframe_label->text().startsWith(QStringLiteral("人力飛行機")));

    tab.set_target(PanelTargetPtr{});
    EXPECT_EQ(tab.airframe_label->text(), QStringLiteral("機体未選択"));
    EXPECT_FALSE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.preview->model());
    EXPECT_EQ(tab.preview->note(), QStringLiteral("機体を選ぶと表示します"));
    tab.run_analysis();  // no target: nothing happens
    EXPECT_FALSE(tab.worker());
}

// ---------------------------------------------------------------- preview builds

// The body panels of the model built directly for one loft, with the tab's
// parts and wake stations.
long direct_panel_count(const View& view, const PanelMethodPanel& tab, const panel_method::PanelLoft& loft) {
    const panel_method::PanelAnalysisSettings s = tab.settings();
    return panel_method::build_model(panel_method::panel_loft(view.parts, view.airframe, loft), view.airframe, s.parts,
                                     s.wake_station_count)
        .model.n_panels();
}

// Holds the builds on their worker one by one: build k waits until k
// releases have been given, and counts as entered once it waits.
struct BuildHolds {
    std::atomic<int> entered{0};
    std::atomic<int> released{0};
    std::function<void()> hold() {
        return [this] {
            const int k = entered.fetch_add(1);
            halvane::testing::hold_until([this, k] { return released.load() > k; });
        };
    }
};

TEST(PanelPreviewBuild, ABurstOfChangesEndsWithTheLastOnesModelBuiltOffTheGuiThread) {
    PanelMethodPanel tab;
    View view;
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    int ready = 0;
    QObject::connect(&tab, &PanelTabBase::preview_ready, &tab, [&] { ++ready; });
    // Several steps in a row, no event served between them.
    for (int span : {6, 7, 9, 10}) tab.span_panels->setValue(span);
    tab.chord_points->setValue(20);
    EXPECT_EQ(tab.preview->note().toStdString(), PanelTabBase::BUILDING_NOTE);
    ASSERT_TRUE(wait_preview(tab));
    ASSERT_TRUE(tab.preview->model());
    EXPECT_EQ(tab.preview->model()->n_panels(), direct_panel_count(view, tab, {20, 10}));
    EXPECT_EQ(ready, 1);  // the models of the earlier steps never reached the preview
    EXPECT_NE(tab.preview->note().toStdString().find("物体パネル "), std::string::npos);
    QThread* built_on = PanelTabBaseTestAccess::preview_built_on(tab);
    ASSERT_NE(built_on, nullptr);
    EXPECT_NE(built_on, QThread::currentThread());
    EXPECT_NE(built_on, tab.thread());
}

TEST(PanelPreviewBuild, AResultOvertakenByANewerChangeIsNotShown) {
    PanelMethodPanel tab;
    View view;
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    const ModelPtr first = tab.preview->model();
    BuildHolds holds;
    PanelTabBaseTestAccess::set_preview_hold(tab, holds.hold());
    tab.span_panels->setValue(6);  // build 0 starts and is held
    ASSERT_TRUE(halvane::testing::pump_until([&] { return holds.entered.load() == 1; }));
    tab.span_panels->setValue(12);  // waits for build 0
    holds.released = 1;
    // Build 1 starts only once build 0's result has come to the GUI thread.
    ASSERT_TRUE(halvane::testing::pump_until([&] { return holds.entered.load() == 2; }));
    EXPECT_EQ(tab.preview->model(), first);
    EXPECT_EQ(tab.preview->note().toStdString(), PanelTabBase::BUILDING_NOTE);
    holds.released = 2;
    ASSERT_TRUE(wait_preview(tab));
    ASSERT_TRUE(tab.preview->model());
    EXPECT_EQ(tab.preview->model()->n_panels(),
              direct_panel_count(view, tab, {panel_method::default_loft().chord_points, 12}));

    // A target taken away while a build runs: its result is dropped too.
    tab.span_panels->setValue(7);
    ASSERT_TRUE(halvane::testing::pump_until([&] { return holds.entered.load() == 3; }));
    tab.set_target(PanelTargetPtr{});
    holds.released = 3;
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_FALSE(tab.preview->model());
    EXPECT_EQ(tab.preview->note(), QStringLiteral("機体を選ぶと表示します"));
}

TEST(PanelPreviewBuild, ARunsResultOvertakesTheBuildUnderWay) {
    PanelMethodPanel tab;
    View view;
    BuildHolds holds;
    PanelTabBaseTestAccess::set_preview_hold(tab, holds.hold());
    tab.set_target(view.target());
    ASSERT_TRUE(halvane::testing::pump_until([&] { return holds.entered.load() == 1; }));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.last_output());
    ASSERT_TRUE(tab.preview->cp());
    holds.released = 1;
    ASSERT_TRUE(wait_preview(tab));
    // The Cp colours of the run stay; the mesh built for the same choices
    // does not replace them.
    ASSERT_TRUE(tab.preview->cp());
    EXPECT_EQ(tab.preview->model().get(), &tab.last_output()->model);
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(PanelPreviewBuild, TheShownPreviewRepaintsOnceWhenTheModelArrivesAndThenRests) {
    PanelMethodPanel tab;
    View view;
    tab.set_target(view.target());
    tab.show();
    ASSERT_TRUE(wait_preview(tab));
    PaintCount count;
    tab.preview->installEventFilter(&count);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    count.paints = 0;
    int at_arrival = -1;
    QObject::connect(&tab, &PanelTabBase::preview_ready, &tab, [&] { at_arrival = count.paints; });
    tab.span_panels->setValue(9);
    ASSERT_TRUE(wait_preview(tab));
    ASSERT_TRUE(halvane::testing::pump_until([&] { return count.paints > at_arrival; }));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(count.paints - at_arrival, 1);
    for (const QTimer* timer : tab.findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());
}

TEST(PanelPreviewBuild, ATabDestroyedDuringABuildLetsItFinishAlone) {
    View view;
    BuildHolds holds;
    auto tab = std::make_unique<PanelMethodPanel>();
    PanelTabBaseTestAccess::set_preview_hold(*tab, holds.hold());
    tab->set_target(view.target());
    ASSERT_TRUE(halvane::testing::wait_until([&] { return holds.entered.load() == 1; }));
    tab.reset();
    holds.released = 1;
    // The build ends on its own copies; its result has nowhere to go.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(PanelMethodTab, RunShowsPublishesAndExports) {
    PanelMethodPanel tab;
    View view;
    tab.set_target(view.target());
    std::vector<wing::OverlayPtr> published;
    tab.overlay_callback = [&](const wing::OverlayPtr& o) { published.push_back(o); };
    tab.run_analysis();
    ASSERT_TRUE(tab.worker());
    EXPECT_FALSE(tab.run_button->isEnabled());
    EXPECT_TRUE(tab.cancel_button->isEnabled());
    tab.run_analysis();  // a second run while one is active changes nothing
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.last_output());
    const panel_method::PanelAnalysisResult& out = *tab.last_output();

    const auto lines = lines_of(tab.result_text->toPlainText().toStdString());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "SUSCAP / Morino型 四辺形一定要素パネル法");
    EXPECT_EQ(lines[2].substr(0, std::string("CL 循環（主値） ").size()), "CL 循環（主値） ");
    EXPECT_EQ(lines[6], out.result.linear.summary());
    EXPECT_EQ(lines[6].rfind("連立方程式: ", 0), 0u) << lines[6];
    EXPECT_NE(lines[7].find("   解析除外: fuselage"), std::string::npos);
    EXPECT_EQ(tab.progress_bar->value(), 100);
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("完了 100 %"));
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("パネル法解析完了"));
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_TRUE(tab.export_button->isEnabled());

    // The table: one row per part, lift from the run's own angle.
    ASSERT_EQ(tab.patch_table->rowCount(), static_cast<int>(out.model.surface.patch_names().size()));
    EXPECT_EQ(tab.patch_table->item(0, 0)->text().toStdString(), out.model.surface.patch_names()[0]);
    const auto& f = out.result.patch_forces.at(out.model.surface.patch_names()[0]);
    const double a = 4.0 * M_PI / 180;
    EXPECT_EQ(tab.patch_table->item(0, 4)->text().toStdString(),
              format_fixed(-f.cf[0] * std::sin(a) + f.cf[2] * std::cos(a), 6));
    EXPECT_EQ(tab.plot->output(), tab.last_output());
    ASSERT_TRUE(tab.preview->cp());
    EXPECT_EQ(tab.preview->cp()->size(), out.model.n_panels());

    // The overlay: modelling frame, one polyline per wake line.
    ASSERT_EQ(published.size(), 1u);
    const wing::AnalysisOverlay& ov = *published[0];
    EXPECT_EQ(ov.method, "panel");
    EXPECT_EQ(ov.label, "パネル法 (SUSCAP) Cp・後流");
    ASSERT_EQ(ov.wake_lines.size(), static_cast<size_t>(out.model.wakes[0].n_lines()));
    const suscap::Vec3 te = out.model.wakes[0].lines.node(0, 0);
    EXPECT_EXACT(ov.wake_lines[0].row(0), Eigen::RowVector3d(te[1], te[2], te[0]));
    EXPECT_EQ(ov.surface_cp.size(), out.model.n_panels());
    EXPECT_EQ(ov.details.size(), 4u);

    // The CSV: header and n lines of nine "%.18e" numbers, no BOM.
    TempDir dir;
    tab.choose_save_path = [&](QWidget*, const QString&, const QString& proposed, const QString&) {
        EXPECT_EQ(proposed, QStringLiteral("panel_method_cp.csv"));
        return QString::fromStdString((dir / "result.csv").string());
    };
    tab.export_results();
    const std::string csv = read_file(dir / "result.csv");
    const auto rows = lines_of(csv);
    ASSERT_EQ(rows.size(), static_cast<size_t>(out.model.n_panels() + 1));
    EXPECT_EQ(rows[0], "x_flow_m,y_span_m,z_up_m,nx,ny,nz,area_m2,Cp,patch_id");
    EXPECT_EQ(static_cast<unsigned char>(csv[0]), 'x');
    const suscap::PanelSet& s = out.model.surface;
    EXPECT_EQ(rows[1].substr(0, rows[1].find(',')), cformat("%.18e", s.centroid()(0, 0)));
    EXPECT_EQ(rows.back().substr(rows.back().rfind(',') + 1), cformat("%.18e", double(s.patch()[s.n() - 1])));
    EXPECT_NE(tab.progress_label->text().indexOf(QStringLiteral("result.csv")), -1);

    // A failing save warns and keeps the old file.
    std::vector<QString> warnings;
    tab.warn = [&](const QString& title, const QString&) { warnings.push_back(title); };
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk, 100);
        tab.export_results();
    }
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(read_file(dir / "result.csv"), csv);
}

TEST(PanelMethodTab, AWakeRelaxationThatDidNotConvergeShowsItsStateInsteadOfTheLift) {
    panel_method::PanelAnalysisResult out{suscap::Result{}, suscap::Model(suscap::sphere(1.0, 4, 3)), 0.63, 0.61, 0.01,
                                          88.2, 0.0, 0.0, 0, 0, {}, 0, 4.0, 0.0};
    out.result.cp = Eigen::VectorXd::Zero(2);
    ConvergenceRecord record(SolverControl{2, suscap::WAKE_TOLERANCE});
    record.add(0.02);
    record.add(std::numeric_limits<double>::quiet_NaN());
    out.result.wake_convergence = record;
    const std::string text = PanelMethodPanel::result_summary(out).toStdString();
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_EQ(lines[2], "後流緩和: " + record.message());
    EXPECT_EQ(text.find("CL 循環"), std::string::npos);
    EXPECT_EQ(text.find("Cm "), std::string::npos);
    EXPECT_EQ(lines[5], "解析除外: なし");
    EXPECT_EQ(PanelMethodPanel::make_overlay(out).summary, "後流緩和: " + record.message());
    EXPECT_EQ(PanelMethodPanel::make_overlay(out).surface_cp.size(), 0);
    auto detail_names = [&] {
        std::vector<std::string> names;
        for (const auto& [name, value] : PanelMethodPanel::make_overlay(out).details) names.push_back(name);
        return names;
    };
    EXPECT_EQ(detail_names(), (std::vector<std::string>{"物体パネル", "後流パネル"}));
    // Converged: the lift and drag lines are back.
    ConvergenceRecord settled(SolverControl{2, suscap::WAKE_TOLERANCE});
    settled.add(0.001);
    out.result.wake_convergence = settled;
    EXPECT_EQ(lines_of(PanelMethodPanel::result_summary(out).toStdString()).size(), 9u);
    EXPECT_EQ(detail_names(), (std::vector<std::string>{"物体パネル", "後流パネル", "CL (循環)", "CDi (Trefftz)"}));
    // A main-wing sheet broken at the fuselage says so under the figures.
    out.wing_wake_breaks = true;
    const auto told = lines_of(PanelMethodPanel::result_summary(out).toStdString());
    ASSERT_EQ(told.size(), 10u);
    EXPECT_EQ(told.back(), panel_method::WAKE_BREAKS_AT_ROOT_NOTE);
}

// Pixels of any part colour of the Cp scatter: the points and the legend.
int part_colour_pixels(QWidget& plot) {
    const QImage image = plot.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            for (const char* name : CpDistributionPlot::COLORS) {
                const QColor part(name);
                n += std::abs(c.red() - part.red()) < 24 && std::abs(c.green() - part.green()) < 24 &&
                     std::abs(c.blue() - part.blue()) < 24;
            }
        }
    }
    return n;
}

// The whole glider on the coarsest loft at 12° with one relaxation pass: the
// pass changes CL by 0.7 %, more than the tolerance of 0.5 %, a run of a
// fraction of a second (at 8° the pass failed only while the wing's root
// filament, inside the fin, was thrown into the boom; it now settles).
// Nothing of that pass is shown as a number: not in the text, the part
// table, the Cp plot, the preview, the overlay or the CSV. A run without
// relaxation afterwards shows them all again.
TEST(PanelMethodTab, ARunWhoseWakeRelaxationDidNotConvergeShowsItsStateInPlaceOfEveryFigure) {
    PanelMethodPanel tab;
    View view;
    tab.set_target(view.target());
    std::vector<wing::OverlayPtr> published;
    tab.overlay_callback = [&](const wing::OverlayPtr& o) { published.push_back(o); };
    int save_asked = 0;
    tab.choose_save_path = [&](QWidget*, const QString&, const QString&, const QString&) {
        ++save_asked;
        return QString();
    };
    for (QCheckBox* box : {tab.include_body, tab.include_tail, tab.include_fin}) box->setChecked(true);
    tab.alpha->setValue(12.0);
    tab.wake_iterations->setValue(1);
    tab.chord_points->setValue(tab.chord_points->minimum());
    tab.span_panels->setValue(tab.span_panels->minimum());
    tab.wake_stations->setValue(tab.wake_stations->minimum());
    tab.plot->resize(400, 245);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.last_output());
    const panel_method::PanelAnalysisResult& out = *tab.last_output();
    ASSERT_TRUE(out.result.wake_convergence);
    ASSERT_FALSE(out.result.wake_convergence->converged()) << "the case no longer fails to converge";
    const std::string state = "後流緩和: " + out.result.wake_convergence->message();

    // The text: the state, the model and the solve, no coefficient.
    const std::string text = tab.result_text->toPlainText().toStdString();
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_EQ(lines[2], state);
    for (const char* figure : {"CL", "CDi", "Cm", "CY", "Cp", "揚力", "抗力"}) {
        EXPECT_EQ(text.find(figure), std::string::npos) << figure << " in\n" << text;
    }
    EXPECT_NE(text.find("境界条件残差"), std::string::npos) << text;
    EXPECT_NE(text.find(out.result.linear.summary()), std::string::npos) << text;

    // The table: each part's name and panel count, its figures one cell of the state.
    const auto& names = out.model.surface.patch_names();
    ASSERT_EQ(tab.patch_table->rowCount(), static_cast<int>(names.size()));
    for (int r = 0; r < tab.patch_table->rowCount(); ++r) {
        EXPECT_EQ(tab.patch_table->item(r, 0)->text().toStdString(), names[static_cast<size_t>(r)]);
        ASSERT_TRUE(tab.patch_table->item(r, 2)) << r;
        EXPECT_EQ(tab.patch_table->item(r, 2)->text().toStdString(), state) << r;
        EXPECT_EQ(tab.patch_table->columnSpan(r, 2), 5) << r;
        for (int c = 3; c < 7; ++c) EXPECT_FALSE(tab.patch_table->item(r, c)) << r << "," << c;
    }

    // The plot draws no point and no legend; the preview no Cp colour.
    EXPECT_EQ(part_colour_pixels(*tab.plot), 0);
    EXPECT_FALSE(tab.preview->cp());
    EXPECT_EQ(tab.preview->note().toStdString(), state);

    // The overlay: the state, no Cp and no relaxed wake.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]->summary, state);
    EXPECT_EQ(published[0]->surface_cp.size(), 0);
    EXPECT_TRUE(published[0]->wake_lines.empty());

    // No CSV of the pass; the progress says so.
    EXPECT_FALSE(tab.export_button->isEnabled());
    tab.export_results();
    EXPECT_EQ(save_asked, 0);
    EXPECT_EQ(tab.progress_label->text().toStdString(), state);
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("未収束"));

    // Without relaxation the same model shows its figures again.
    tab.wake_iterations->setValue(0);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.last_output());
    EXPECT_FALSE(tab.last_output()->result.wake_convergence);
    EXPECT_EQ(lines_of(tab.result_text->toPlainText().toStdString()).size(), 9u);
    ASSERT_GT(tab.patch_table->rowCount(), 0);
    EXPECT_EQ(tab.patch_table->columnSpan(0, 2), 1);
    const auto& f = tab.last_output()->result.patch_forces.at(tab.last_output()->model.surface.patch_names()[0]);
    EXPECT_EQ(tab.patch_table->item(0, 2)->text().toStdString(), format_fixed(f.cf[0], 6));
    ASSERT_TRUE(tab.patch_table->item(0, 6));
    EXPECT_GT(part_colour_pixels(*tab.plot), 100);
    EXPECT_TRUE(tab.preview->cp());
    EXPECT_TRUE(tab.export_button->isEnabled());
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("完了 100 %"));
    ASSERT_EQ(published.size(), 2u);
    EXPECT_GT(published[1]->surface_cp.size(), 0);
}

TEST(PanelMethodTab, FailuresStopsStaleResultsAndClosingMidRun) {
    // A hang glider has no wing halves: the message names the part.
    PanelMethodPanel tab;
    View hang(aircraft::hang_glider_airframe(), true);
    tab.set_target(hang.target());
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_TRUE(tab.preview->note().startsWith(QStringLiteral("表示モデルを作れません: ")));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::string text = tab.result_text->toPlainText().toStdString();
    EXPECT_EQ(text.rfind("パネル法解析エラー:\n", 0), 0u);
    EXPECT_NE(text.find("wing_"), std::string::npos) << text;
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("停止 / エラー"));
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("パネル法解析を完了できませんでした"));
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());

    // A horizontal tail without chord: the preview and the run say so.
    aircraft::AircraftSpec no_chord = aircraft::glider_airframe();
    no_chord.tail_chord_m = 0.0;
    View chordless(no_chord);
    const QString cause = QStringLiteral(
        "水平尾翼コードが 0 以下のため水平尾翼をパネルモデルに入れられません (解析部品の「水平尾翼」を外すと尾翼なしで解析できます)");
    tab.include_tail->setChecked(true);
    tab.set_target(chordless.target());
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_EQ(tab.preview->note(), QStringLiteral("表示モデルを作れません: ") + cause);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(tab.result_text->toPlainText(), QStringLiteral("パネル法解析エラー:\n") + cause);
    tab.include_tail->setChecked(false);
    tab.set_target(hang.target());
    EXPECT_FALSE(tab.last_output());

    // A stop during the solve ends as a failure with the stop message.
    View view;
    tab.set_target(view.target());
    tab.run_analysis();
    tab.cancel_analysis();
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("停止要求済み — 現在の行列演算終了後に停止します…"));
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(tab.result_text->toPlainText(), QStringLiteral("パネル法解析エラー:\nパネル法解析を停止しました"));
    EXPECT_FALSE(tab.export_button->isEnabled());

    // The target changes during a run: the result is stale, no overlay.
    int published = 0;
    tab.overlay_callback = [&](const wing::OverlayPtr&) { ++published; };
    tab.run_analysis();
    View other;
    other.airframe.span_m += 1.0;
    tab.set_target(other.target());
    EXPECT_FALSE(tab.run_button->isEnabled());
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_TRUE(tab.result_text->toPlainText().startsWith(QString::fromUtf8(PanelMethodPanel::STALE_NOTE)));
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(tab.preview->cp());
    EXPECT_TRUE(tab.export_button->isEnabled());
    EXPECT_TRUE(tab.run_button->isEnabled());

    // A tab closed during a run stops and waits for its thread.
    auto closing = std::make_unique<PanelMethodPanel>();
    closing->set_target(view.target());
    closing->run_analysis();
    ASSERT_TRUE(closing->worker());
    closing.reset();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- pixels

int count_pixels(const QImage& image, const std::function<bool(QColor)>& pick) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += pick(image.pixelColor(x, y));
    }
    return n;
}

TEST(PanelPictures, PreviewAndCpPlot) {
    EXPECT_EQ(PanelModelPreview::cp_color(-1.0, -1.0, 1.0), QColor(40, 120, 230, 225));
    EXPECT_EQ(PanelModelPreview::cp_color(0.0, -1.0, 1.0), QColor(100, 210, 190, 225));
    EXPECT_EQ(PanelModelPreview::cp_color(5.0, -1.0, 1.0), QColor(250, 60, 40, 225));
    // No pressure: grey, not the colour of some Cp.
    EXPECT_EQ(PanelModelPreview::cp_color(std::nan(""), -1.0, 1.0), QColor(128, 128, 128, 225));
    // A picture of one point: centred below the title, not divided by zero.
    const Eigen::Vector2d point(1, 2);
    const auto [scale, offset] = PanelModelPreview::fit(point, point, 400, 300);
    EXPECT_NEAR(point[0] * scale + offset[0], 200.0, 1e-6);
    EXPECT_NEAR(point[1] * scale + offset[1], 156.0, 1e-6);
    const auto range = cp_range(std::vector<double>(50, 0.3), CpDistributionPlot::style());
    EXPECT_NEAR(range.first, -0.7, 1e-12);
    EXPECT_NEAR(range.second, 1.3, 1e-12);

    PanelModelPreview preview;
    preview.resize(400, 300);
    auto light = [](QColor c) { return c.red() > 190 && c.green() > 200 && c.blue() > 220; };
    const int empty = count_pixels(preview.grab().toImage(), light);
    auto model = std::make_shared<const suscap::Model>(suscap::rectangular_wing());
    preview.set_model(model);
    const int mesh = count_pixels(preview.grab().toImage(), light);
    EXPECT_GT(mesh, empty + 500);
    // Cp colours: half the panels at the high end (red).
    Eigen::VectorXd cp(model->n_panels());
    for (Eigen::Index i = 0; i < cp.size(); ++i) cp[i] = i < cp.size() / 2 ? -1.0 : 1.0;
    preview.set_model(model, cp);
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 110; };
    const QImage coloured = preview.grab().toImage();
    EXPECT_GT(count_pixels(coloured, red), 500);
    // A picture worked out beforehand (as the tabs' workers do) draws the same.
    PanelModelPreview prepared;
    prepared.resize(400, 300);
    prepared.set_model(model, cp, preview.note(), PanelModelPreview::picture_of(*model));
    EXPECT_TRUE(prepared.grab().toImage() == coloured);
    preview.set_model(model, Eigen::VectorXd::Zero(3));  // wrong length: wire frame
    EXPECT_EQ(count_pixels(preview.grab().toImage(), red), 0);

    CpDistributionPlot plot;
    plot.resize(400, 245);
    auto blue = [](QColor c) { return std::abs(c.red() - 0x15) < 30 && std::abs(c.green() - 0x65) < 30 && c.blue() > 170; };
    EXPECT_EQ(count_pixels(plot.grab().toImage(), blue), 0);
    suscap::Model m = suscap::rectangular_wing();
    suscap::Result r;
    r.cp = Eigen::VectorXd::LinSpaced(m.n_panels(), -1.0, 1.0);
    plot.set_output(std::make_shared<const panel_method::PanelAnalysisResult>(
        panel_method::PanelAnalysisResult{r, m, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0}));
    EXPECT_GT(count_pixels(plot.grab().toImage(), blue), 100);
}

}  // namespace
}  // namespace halvane::panel_ui
