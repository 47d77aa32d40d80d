// The nonplanar optimum-loading panel driven by a test host: defaults and
// targets, runs on the worker (summary, plots, overlay, CSV), stops at the
// first row and late, failures, stale results, a panel closed mid-run; the
// plot's pixels; the figure browser's navigation and zoom, and its figures
// and their labels in English; the detail page.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/number_text.h"
#include "panel/ui/tr797_figure_art.h"
#include "panel/ui/tr797_figures.h"
#include "panel/ui/tr797_view.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/wing_station_table.h"
#include "support/ui/tr797_figure_view_access.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "support/ui/refusal_text.h"

namespace halvane::panel_ui {
namespace {

using halvane::testing::colour_hits;
using halvane::testing::pump_until;
using halvane::testing::read_file;
using halvane::testing::ScriptedPrompts;
using halvane::testing::TempDir;
using halvane::testing::type_over;

std::shared_ptr<wing::AirframeTarget> target_of(aircraft::AircraftSpec spec = aircraft::glider_airframe()) {
    return std::make_shared<wing::AirframeTarget>(std::move(spec));
}

// A panel on the default glider with scripted prompts, the overlays it
// publishes counted.
struct OnTheGlider {
    NonplanarOptimizationPanel panel;
    ScriptedPrompts prompts;
    int overlays = 0;
    std::shared_ptr<wing::AirframeTarget> target = target_of();

    OnTheGlider() {
        panel.prompts = &prompts;
        panel.overlay_callback = [this](const wing::OverlayPtr&) { ++overlays; };
        panel.set_target(target);
    }
};

bool run_to_end(NonplanarOptimizationPanel& panel) {
    panel.run_analysis();
    return pump_until([&] { return panel.worker() == nullptr; });
}

TEST(Tr797Panel, BasisNodesGoNoFurtherThanHalfThePanels) {
    // The optimisation takes at most half as many nodes as panels; the box
    // offers no more, so what it shows is what runs.
    NonplanarOptimizationPanel panel;
    EXPECT_EQ(panel.basis_nodes->maximum(), 28);
    panel.panels->setValue(140);
    EXPECT_EQ(panel.basis_nodes->maximum(), 70);
    panel.basis_nodes->setValue(70);
    panel.panels->setValue(20);
    EXPECT_EQ(panel.basis_nodes->maximum(), 10);
    EXPECT_EXACT(panel.settings().basis_nodes, 10.0);
    EXPECT_FALSE(panel.basis_nodes->toolTip().isEmpty());
}

TEST(Tr797Panel, DefaultsTargetsAndTheLiftDefault) {
    NonplanarOptimizationPanel panel;
    const tr797::NonplanarSettings s = panel.settings();
    EXPECT_EXACT(s.lift_kgf, 97.0);
    EXPECT_EXACT(s.speed_mps, 7.5);
    EXPECT_EXACT(s.rho, 1.184);
    EXPECT_EXACT(s.panels, 56);
    EXPECT_EXACT(s.basis_nodes, 28);
    EXPECT_FALSE(s.structural);
    EXPECT_EXACT(s.max_tip_deflection_m, 0.8);
    EXPECT_EXACT(s.ei_nm2, 300000.0);
    EXPECT_EQ(panel.conditions->title(), QStringLiteral("設計条件"));
    EXPECT_EQ(panel.result_tabs->count(), 6);
    EXPECT_EQ(panel.result_tabs->tabText(3), QStringLiteral("たわみ"));
    // Before any target the run button is disabled and running does nothing.
    EXPECT_FALSE(panel.run_button->isEnabled());
    panel.run_analysis();
    EXPECT_EQ(panel.worker(), nullptr);

    aircraft::AircraftSpec hpa = aircraft::human_powered_airframe();
    panel.set_target(target_of(hpa));
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_EXACT(panel.lift->value(), 110.0);
    EXPECT_EQ(panel.airframe_label->text().toStdString(),
              hpa.label + "  b=" + format_fixed(hpa.span_m, 2) + " m  AR=" + format_fixed(hpa.aspect_ratio(), 1));
    panel.lift->setValue(80.0);
    panel.set_target(target_of());  // a later target keeps the lift
    EXPECT_EXACT(panel.lift->value(), 80.0);
    panel.set_target(nullptr);
    EXPECT_EQ(panel.airframe_label->text(), QStringLiteral("機体未選択"));
    EXPECT_FALSE(panel.run_button->isEnabled());
    NonplanarOptimizationPanel glider;
    glider.set_target(target_of());
    EXPECT_EXACT(glider.lift->value(), 97.0);
    // The limit box changes the solver's switch only; the stiffness is passed.
    glider.structural->setChecked(true);
    glider.ei->setValue(5e5);
    EXPECT_TRUE(glider.settings().structural);
    EXPECT_EXACT(glider.settings().ei_nm2, 5e5);
}

TEST(Tr797Panel, ALiftCoefficientAboveTheAirframesMaximumIsSaidBesideTheResult) {
    // The glider's 97 kgf on its wing: C_L = W / (q S) by hand, above its
    // CLmax at the window's 7.5 m/s, below it at 15 m/s.
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    ASSERT_GT(glider.flight_cl_max, 0.0);
    for (const double speed : {7.5, 15.0}) {
        NonplanarOptimizationPanel panel;
        panel.set_target(target_of(glider));
        panel.speed->setValue(speed);
        ASSERT_TRUE(run_to_end(panel));
        const double cl = 97.0 * tr797::GRAVITY / (0.5 * 1.184 * speed * speed * glider.wing_area());
        const bool beyond = cl > glider.flight_cl_max;
        EXPECT_EQ(beyond, speed < 10.0) << cl;
        ASSERT_TRUE(panel.last_result());
        EXPECT_NEAR(panel.last_result()->cl / cl, 1.0, 1e-3);
        const QString text = panel.result_label->text();
        const QString remark = QStringLiteral("必要な揚力係数 CL ") +
                               QString::fromStdString(format_fixed(panel.last_result()->cl, 3)) +
                               QStringLiteral(" が機体の最大揚力係数 CLmax ") +
                               QString::fromStdString(format_fixed(glider.flight_cl_max, 2)) +
                               QStringLiteral(" を超えています");
        EXPECT_EQ(text.contains(remark), beyond) << speed << " m/s: " << text.toStdString();
        set_current_language(LANG_EN);
        const std::string english = halvane::tr(text.toStdString());
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_EQ(english.find("exceeds the aircraft's maximum lift coefficient CLmax") != std::string::npos, beyond)
            << english;
    }
}

// The default glider's first run (97 kgf at the window's 7.5 m/s) asks for
// C_L 2.24 against its CLmax 1.45: the remark said to raise the speed or lower
// the lift, but not how far. It names both, worked out here from the wing's
// area by hand, V = √(2W / (ρ S CLmax)) and L = ½ρV²S·CLmax, rounded up and
// down to the boxes' tenth; each typed in, the wing carries the lift.
TEST(Tr797Panel, ALiftBeyondCLmaxIsToldWithTheSpeedAndLiftThatFit) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    const double area = glider.wing_area();
    const double cl_max = glider.flight_cl_max;
    const double speed_needed = std::sqrt(2.0 * 97.0 * tr797::GRAVITY / (1.184 * area * cl_max));
    const double lift_carried = 0.5 * 1.184 * 7.5 * 7.5 * area * cl_max / tr797::GRAVITY;
    ASSERT_GT(speed_needed, 7.5);

    NonplanarOptimizationPanel panel;
    panel.set_target(target_of(glider));
    ASSERT_EXACT(panel.speed->value(), 7.5);
    ASSERT_EXACT(panel.lift->value(), 97.0);
    ASSERT_TRUE(run_to_end(panel));
    const QString text = panel.result_label->text();
    const QRegularExpression told(QStringLiteral("（速度を ([0-9.]+) m/s 以上に上げるか、目標揚力を ([0-9.]+) kgf 以下に下げてください）$"));
    const QRegularExpressionMatch match = told.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const double speed = match.captured(1).toDouble();
    const double lift = match.captured(2).toDouble();
    EXPECT_GE(speed, speed_needed - 1e-9);
    EXPECT_LT(speed, speed_needed + 0.1);
    EXPECT_LE(lift, lift_carried + 1e-9);
    EXPECT_GT(lift, lift_carried - 0.1);

    set_current_language(LANG_EN);
    const std::string english = halvane::tr(text.toStdString());
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_NE(english.find("exceeds the aircraft's maximum lift coefficient CLmax " + format_fixed(cl_max, 2) +
                           ": the wing cannot carry this lift (raise the speed to " + format_fixed(speed, 1) +
                           " m/s or more, or lower the target lift to " + format_fixed(lift, 1) + " kgf or less)"),
              std::string::npos)
        << english;

    // Either figure typed in: the wing carries the lift, and nothing is said.
    panel.speed->setValue(speed);
    ASSERT_TRUE(run_to_end(panel));
    EXPECT_LE(panel.last_result()->cl, cl_max);
    EXPECT_FALSE(panel.result_label->text().contains(QStringLiteral("CLmax"))) << panel.result_label->text().toStdString();
    panel.speed->setValue(7.5);
    panel.lift->setValue(lift);
    ASSERT_TRUE(run_to_end(panel));
    EXPECT_LE(panel.last_result()->cl, cl_max);
    EXPECT_FALSE(panel.result_label->text().contains(QStringLiteral("CLmax"))) << panel.result_label->text().toStdString();
}

TEST(Tr797Panel, RunShowsSummaryPlotsOverlayAndWritesCsv) {
    NonplanarOptimizationPanel panel;
    ScriptedPrompts prompts;
    panel.prompts = &prompts;
    std::vector<wing::OverlayPtr> overlays;
    panel.overlay_callback = [&](const wing::OverlayPtr& o) { overlays.push_back(o); };
    panel.set_target(target_of());
    ASSERT_TRUE(run_to_end(panel));
    ASSERT_TRUE(panel.last_result());
    const tr797::NonplanarResult& r = *panel.last_result();
    EXPECT_EQ(panel.result_label->text(),
              NonplanarOptimizationPanel::summary(r, aircraft::glider_airframe().flight_cl_max, panel.speed->value()));
    EXPECT_TRUE(panel.result_label->text().contains(QStringLiteral("揚力 97.00 kgf")));
    EXPECT_EQ(panel.progress_bar->value(), 100);
    EXPECT_EQ(panel.progress_label->text(), QStringLiteral("TR-797 非平面翼最適設計が完了しました"));
    EXPECT_TRUE(panel.export_button->isEnabled());
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.cancel_button->isEnabled());
    for (const auto& [kind, plot] : panel.plots) EXPECT_EQ(plot->result(), panel.last_result()) << kind;
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->label, "TR-797 最適循環分布");
    EXPECT_EQ(overlays[0]->method, "tr797");
    EXPECT_TRUE(prompts.shown.isEmpty());

    TempDir dir;
    const std::filesystem::path file = dir.path() / "loads";  // no extension added
    prompts.paths = {QString::fromStdString(file.string()), QString::fromStdString(file.string())};
    panel.export_csv();
    EXPECT_EQ(read_file(file), tr797::nonplanar_csv(r));
    EXPECT_EQ(panel.progress_label->text(), QStringLiteral("CSVを保存しました: ") + QString::fromStdString(file.string()));
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("TR-797 非平面翼最適設計結果を保存|tr797_nonplanar_optimization.csv|CSV (*.csv)"));
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk, 10);
        panel.export_csv();  // a failed write warns and keeps the earlier file
    }
    EXPECT_EQ(read_file(file), tr797::nonplanar_csv(r));
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("CSV出力|")));

    panel.clear_results();
    EXPECT_FALSE(panel.last_result());
    EXPECT_FALSE(panel.export_button->isEnabled());
    EXPECT_EQ(panel.result_label->text(), QStringLiteral("計算結果: --"));
    EXPECT_EQ(panel.progress_bar->value(), 0);
    EXPECT_TRUE(panel.progress_label->text().startsWith(QStringLiteral("CSVを保存しました")));
    EXPECT_FALSE(panel.plots.at("shear")->result());
    // A reason is shown only for a result that went.
    panel.clear_results(QStringLiteral("変わりました"));
    EXPECT_TRUE(panel.progress_label->text().startsWith(QStringLiteral("CSVを保存しました")));
    ASSERT_TRUE(run_to_end(panel));
    panel.clear_results(QStringLiteral("変わりました"));
    EXPECT_EQ(panel.progress_label->text(), QStringLiteral("変わりました"));
}

TEST(Tr797Panel, StopsFailuresAndStaleResults) {
    OnTheGlider on;
    NonplanarOptimizationPanel& panel = on.panel;
    ScriptedPrompts& prompts = on.prompts;
    const int& overlays = on.overlays;
    const std::shared_ptr<wing::AirframeTarget>& target = on.target;
    ASSERT_TRUE(run_to_end(panel));
    const tr797::NonplanarResultPtr first = panel.last_result();

    // Stopped before the first row: the stop text, no box, the result kept.
    panel.before_start = [](TR797Worker& w) { w.requestInterruption(); };
    panel.run_analysis();
    EXPECT_FALSE(panel.run_button->isEnabled());
    EXPECT_TRUE(panel.cancel_button->isEnabled());
    panel.cancel_analysis();
    EXPECT_EQ(panel.progress_label->text(), QStringLiteral("停止要求を送信しました…"));
    ASSERT_TRUE(pump_until([&] { return panel.worker() == nullptr; }));
    EXPECT_EQ(panel.progress_label->text(), QString::fromUtf8(tr797::STOP_TEXT));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(panel.last_result(), first);
    EXPECT_TRUE(panel.export_button->isEnabled());
    EXPECT_TRUE(panel.run_button->isEnabled());

    // A stop that comes after the solver returned: the result stands.
    panel.before_start = {};
    panel.run_analysis();
    ASSERT_TRUE(pump_until([&] { return panel.worker() && panel.worker()->isFinished(); }) || !panel.worker());
    panel.cancel_analysis();
    ASSERT_TRUE(pump_until([&] { return panel.worker() == nullptr; }));
    EXPECT_NE(panel.last_result(), first);
    EXPECT_EQ(overlays, 2);

    // Bad input: the message in a box and on the progress line.
    const tr797::NonplanarResultPtr kept = panel.last_result();
    target->editable_airframe()->dihedral_deg = -8.0;
    panel.ground_height->setValue(0.3);
    ASSERT_TRUE(run_to_end(panel));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("TR-797 計算エラー|")));
    EXPECT_TRUE(panel.progress_label->text().contains(QStringLiteral("地面")));
    EXPECT_EQ(panel.last_result(), kept);
    EXPECT_TRUE(panel.export_button->isEnabled());

    // The airframe changed during the run: nothing shown or published.
    panel.ground_height->setValue(0.0);
    panel.run_analysis();
    target->editable_airframe()->span_m = 20.0;
    ASSERT_TRUE(pump_until([&] { return panel.worker() == nullptr; }));
    EXPECT_EQ(panel.progress_label->text(), QString::fromUtf8(NonplanarOptimizationPanel::STALE_TEXT));
    EXPECT_EQ(panel.last_result(), kept);
    EXPECT_EQ(overlays, 2);
}

// The airframe edited in place while a run goes on: a refusal of the wing
// before the edit (it reached the ground) is not warned of, and a result is
// stale also after an edit of a field the airframe signature leaves out (the
// wing's seat, the maximum lift coefficient the summary reads).
TEST(Tr797Panel, AnOutcomeOfAWingEditedDuringTheRunIsStale) {
    OnTheGlider on;
    NonplanarOptimizationPanel& panel = on.panel;
    ScriptedPrompts& prompts = on.prompts;
    const int& overlays = on.overlays;
    const std::shared_ptr<wing::AirframeTarget>& target = on.target;
    ASSERT_TRUE(run_to_end(panel));
    const tr797::NonplanarResultPtr kept = panel.last_result();
    ASSERT_TRUE(kept);
    ASSERT_EQ(overlays, 1);

    struct Case {
        const char* what;
        double ground_height_m;  // 0.3 m with -8° of dihedral: the tip reaches the ground
        void (*edit)(aircraft::AircraftSpec&);
    };
    const Case cases[] = {
        {"failure, dihedral", 0.3, [](aircraft::AircraftSpec& a) { a.dihedral_deg = 2.0; }},
        {"result, wing seat", 0.0, [](aircraft::AircraftSpec& a) { a.wing_z_m -= 0.05; }},
        {"result, maximum lift coefficient", 0.0, [](aircraft::AircraftSpec& a) { a.flight_cl_max = 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target->editable_airframe()->dihedral_deg = c.ground_height_m > 0.0 ? -8.0 : 2.0;
        panel.ground_height->setValue(c.ground_height_m);
        // The worker copies the airframe before its thread starts.
        panel.before_start = [&](TR797Worker&) { c.edit(*target->editable_airframe()); };
        ASSERT_TRUE(run_to_end(panel));
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
        EXPECT_EQ(panel.progress_label->text(), QString::fromUtf8(NonplanarOptimizationPanel::STALE_TEXT));
        EXPECT_EQ(panel.last_result(), kept);
        EXPECT_EQ(overlays, 1);
    }

    // Unedited, the refusal is warned of again.
    panel.before_start = {};
    target->editable_airframe()->dihedral_deg = -8.0;
    panel.ground_height->setValue(0.3);
    ASSERT_TRUE(run_to_end(panel));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("TR-797 計算エラー|")));
}

// A lift emptied in its box, after a result: the run went on with the lift
// shown before the typing. It is told, nothing runs, and the result before
// stays with its export.
TEST(Tr797Panel, ARunOnAnEmptiedBoxIsToldAndKeepsTheResult) {
    NonplanarOptimizationPanel panel;
    ScriptedPrompts prompts;
    panel.prompts = &prompts;
    panel.set_target(target_of());
    ASSERT_TRUE(run_to_end(panel));
    const tr797::NonplanarResultPtr kept = panel.last_result();
    ASSERT_TRUE(kept);
    const QString result = panel.result_label->text();
    type_over(panel.lift, QString());
    panel.run_analysis();
    EXPECT_EQ(panel.worker(), nullptr);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(panel.last_result(), kept);
    EXPECT_TRUE(panel.export_button->isEnabled());
    EXPECT_EQ(panel.result_label->text(), result);
}

TEST(Tr797Panel, ClosedDuringARun) {
    auto panel = std::make_unique<NonplanarOptimizationPanel>();
    panel->set_target(target_of());
    panel->panels->setValue(140);
    panel->run_analysis();
    ASSERT_NE(panel->worker(), nullptr);
    panel.reset();  // interrupts and waits for the thread
    QCoreApplication::processEvents();
}

TEST(Tr797Plot, MirrorsAndPaintsAt600By235) {
    const auto [x, v] = TR797Plot::mirror((Eigen::VectorXd(2) << 0.25, 0.75).finished(),
                                          (Eigen::VectorXd(2) << -1.0, 2.0).finished());
    EXPECT_EXACT(x, (Eigen::VectorXd(4) << -0.75, -0.25, 0.25, 0.75).finished());
    EXPECT_EXACT(v, (Eigen::VectorXd(4) << 2.0, -1.0, -1.0, 2.0).finished());

    TR797Plot plot(QStringLiteral("circulation"), QStringLiteral("最適循環分布と楕円循環分布"),
                   QStringLiteral("Γ [m²/s]"));
    plot.resize(600, 235);
    const QColor blue(QStringLiteral("#1565c0")), orange(QStringLiteral("#ef6c00"));
    const QImage empty = plot.grab().toImage();
    EXPECT_EQ(empty.pixelColor(5, 100), QColor(QStringLiteral("#fbfdff")));
    EXPECT_EQ(colour_hits(empty, blue).count, 0);
    auto result = std::make_shared<const tr797::NonplanarResult>(tr797::optimize_nonplanar(aircraft::AircraftSpec{}));
    plot.set_result(result);
    const QImage image = plot.grab().toImage();
    const auto solid = colour_hits(image.copy(55, 52, 523, 136), blue, 60);
    const auto dashed = colour_hits(image.copy(55, 52, 523, 136), orange, 60);
    EXPECT_GT(solid.count, 50);  // the optimum follows the dashed elliptic curve closely, mostly under it
    EXPECT_GT(dashed.count, 200);
    // The curves span the plot area from x = 55 to 577; the zero line lies
    // 0.08/1.16 of the 157 px height above the bottom (y = 176).
    EXPECT_LE(solid.box.left(), 3);
    EXPECT_GE(solid.box.right(), 518);
    int darkest = 255;
    for (int y = 170; y <= 182; ++y) darkest = std::min(darkest, image.pixelColor(300, y).red());
    EXPECT_LT(darkest, 0xd8);
    EXPECT_EQ(image.pixelColor(300, 165), QColor(QStringLiteral("#fbfdff")));
    // The legend names in the curve colours at (63, 48) and (145, 48).
    EXPECT_GT(colour_hits(image.copy(63, 34, 60, 16), blue, 90).count, 5);
    EXPECT_GT(colour_hits(image.copy(145, 34, 60, 16), orange, 90).count, 5);
}

// The embedded figures are the generator's drawings: the same sizes and
// colour types. With HALVANE_TR797_FIGURES naming a folder, the generator
// writes them there again (tr797_figure_NN.png).
TEST(Tr797Figures, EmbeddedFiguresAreTheGeneratorsDrawings) {
    const std::vector<std::string>& data = tr797_figure_data();
    ASSERT_EQ(data.size(), 12u);
    EXPECT_EQ(figure_files().size(), 12u);
    EXPECT_EQ(TR797FigureView::CAPTIONS().size(), 12);
    const QString out = qEnvironmentVariable("HALVANE_TR797_FIGURES");
    for (int k = 0; k < 12; ++k) {
        QImage embedded;
        ASSERT_TRUE(embedded.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(data[k])), "PNG")) << k;
        EXPECT_EQ(embedded.size(), QSize(1024, k == 4 ? 559 : 576)) << k;
        EXPECT_EQ(embedded.hasAlphaChannel(), k == 4) << k;
        const QByteArray png = tr797_figure_png(k + 1);
        QImage drawn;
        ASSERT_TRUE(drawn.loadFromData(png, "PNG"));
        EXPECT_EQ(drawn.size(), embedded.size());
        EXPECT_EQ(drawn.hasAlphaChannel(), embedded.hasAlphaChannel());
        if (!out.isEmpty()) {
            QFile file(QStringLiteral("%1/tr797_figure_%2.png").arg(out).arg(k + 1, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(png), png.size());
        }
    }
    EXPECT_TRUE(paint_tr797_figure(13).isNull());
}

// The embedded figures are the Japanese drawings; in English the browser
// shows each figure painted with English labels, at the zoom it had, and
// Japanese brings the embedded one back. With HALVANE_TR797_ENGLISH_FIGURES
// naming a folder the English figures are written there.
TEST(Tr797Figures, EnglishFiguresArePaintedAndFollowTheLanguage) {
    const auto pixels = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    const auto embedded = [&](int k) {
        QImage image;
        image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(tr797_figure_data()[k])), "PNG");
        return pixels(image);
    };
    const QString out = qEnvironmentVariable("HALVANE_TR797_ENGLISH_FIGURES");
    halvane::testing::InstalledLanguage language;
    TR797FigureView view;
    view.viewport->resize(600, 400);
    for (int k = 0; k < 12; ++k) {
        view.set_index(k);
        if (k % 2) view.zoom_in();  // a manual factor, and fit mode
        const std::optional<double> zoom = view.zoom();
        const QSize scaled = view.image->pixmap().size();
        ASSERT_TRUE(pixels(view.pixmap().toImage()) == embedded(k)) << k;
        language.manager->set_language("en", false);
        const QImage english = pixels(paint_tr797_figure(k + 1));
        EXPECT_TRUE(pixels(view.pixmap().toImage()) == english) << k;
        EXPECT_FALSE(english == embedded(k)) << k;
        EXPECT_EXACT(view.zoom().value_or(0.0), zoom.value_or(0.0)) << k;  // 0: fit
        EXPECT_EQ(view.image->pixmap().size(), scaled) << k;
        if (!out.isEmpty()) {
            const QString file = QStringLiteral("%1/tr797_figure_%2.png").arg(out).arg(k + 1, 2, 10, QLatin1Char('0'));
            EXPECT_TRUE(view.pixmap().save(file));
        }
        language.manager->set_language("ja", false);
        EXPECT_TRUE(pixels(view.pixmap().toImage()) == embedded(k)) << k;
        view.zoom_fit();
    }
}

// Every text a figure draws in English is English (formulas and symbols as
// in Japanese), and each translated one lies inside the figure and clear of
// the other texts: English runs longer than the Japanese it replaces.
TEST(Tr797Figures, EnglishLabelsAreTranslatedAndFitTheFigure) {
    for (int number = 1; number <= 12; ++number) {
        const std::vector<Tr797FigureText> japanese = tr797_figure_texts(number);
        set_current_language(LANG_EN);
        const std::vector<Tr797FigureText> english = tr797_figure_texts(number);
        set_current_language(LANG_JA);
        ASSERT_EQ(english.size(), japanese.size()) << number;
        const QRectF figure(0, 0, 1024, number == 5 ? 559 : 576);
        int translated = 0;
        for (std::size_t n = 0; n < english.size(); ++n) {
            const Tr797FigureText& t = english[n];
            const std::string name = std::to_string(number) + ": " + japanese[n].text.toStdString();
            EXPECT_FALSE(contains_japanese(t.text.toStdString())) << name;
            if (!contains_japanese(japanese[n].text.toStdString())) {
                EXPECT_EQ(t.text, japanese[n].text) << name;
                continue;
            }
            ++translated;
            EXPECT_TRUE(figure.contains(t.box)) << name;
            for (std::size_t m = 0; m < english.size(); ++m) {
                if (m == n) continue;
                EXPECT_FALSE(t.box.intersects(english[m].box)) << name << " over " << english[m].text.toStdString();
            }
        }
        EXPECT_GE(translated, 1) << number;  // the title at least
        // No two texts of a figure touch, in either language.
        for (const auto* texts : {&japanese, &english})
            for (std::size_t n = 0; n < texts->size(); ++n)
                for (std::size_t m = n + 1; m < texts->size(); ++m)
                    EXPECT_FALSE((*texts)[n].box.intersects((*texts)[m].box))
                        << number << ": " << (*texts)[n].text.toStdString() << " over " << (*texts)[m].text.toStdString();
    }
    EXPECT_TRUE(tr797_figure_texts(13).empty());
}

TEST(Tr797Figures, NavigationWrapsAndZoomFollowsTheFrame) {
    TR797FigureView view;
    EXPECT_EQ(view.counter->text(), QStringLiteral("1 / 12"));
    EXPECT_EQ(view.caption->text(), TR797FigureView::CAPTIONS()[0]);
    view.previous_figure();
    EXPECT_EQ(view.counter->text(), QStringLiteral("12 / 12"));
    view.next_figure();
    EXPECT_EQ(view.index(), 0);
    view.set_index(25);
    EXPECT_EQ(view.counter->text(), QStringLiteral("2 / 12"));
    view.set_index(-1);
    EXPECT_EQ(view.index(), 11);

    view.set_index(0);
    view.viewport->resize(600, 400);
    ASSERT_EQ(view.viewport->frameWidth(), 1);
    view.zoom_fit();
    EXPECT_EXACT(view.fit_scale(), 0.580078125);
    EXPECT_EQ(view.image->pixmap().size(), QSize(594, 334));
    EXPECT_EQ(view.zoom_label->text(), QStringLiteral("58 %（枠に合わせる）"));
    set_current_language(LANG_EN);
    view.zoom_fit();
    set_current_language(LANG_JA);
    EXPECT_EQ(view.zoom_label->text(), QStringLiteral("58 % (Fit)"));
    EXPECT_FALSE(view.zoom_out_button->isEnabled());
    EXPECT_FALSE(view.fit_button->isEnabled());
    view.zoom_in();
    EXPECT_EXACT(view.zoom(), 0.72509765625);
    EXPECT_EQ(view.image->pixmap().size(), QSize(742, 417));
    EXPECT_EQ(view.zoom_label->text(), QStringLiteral("73 %"));
    EXPECT_EQ(view.viewport->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    view.next_figure();  // the manual factor carries over
    EXPECT_EXACT(view.zoom(), 0.72509765625);
    view.zoom_out();  // 0.58, not above the fit factor: back to fit
    EXPECT_FALSE(view.zoom());
    for (int k = 0; k < 12; ++k) view.zoom_in();
    EXPECT_EXACT(view.zoom(), TR797FigureView::ZOOM_MAX);
    EXPECT_FALSE(view.zoom_in_button->isEnabled());
    EXPECT_EQ(view.zoom_label->text(), QStringLiteral("800 %"));
}

TEST(Tr797Figures, EmptyAndBrokenFigures) {
    TR797FigureView view;
    const std::vector<std::string> none;
    TR797FigureViewTestAccess::set_figures(view, &none);
    EXPECT_EQ(view.counter->text(), QStringLiteral("0 / 0"));
    EXPECT_EQ(view.image->text(), QStringLiteral("解説図が埋め込まれていません。"));
    for (QPushButton* b : {view.prev_button, view.next_button, view.zoom_in_button, view.zoom_out_button,
                           view.fit_button}) {
        EXPECT_FALSE(b->isEnabled());
    }
    view.set_index(3);
    EXPECT_EQ(view.counter->text(), QStringLiteral("0 / 0"));
    const std::vector<std::string> broken(13, "bm90IGEgcG5n");
    TR797FigureViewTestAccess::set_figures(view, &broken);
    view.set_index(12);
    EXPECT_EQ(view.counter->text(), QStringLiteral("13 / 13"));
    EXPECT_EQ(view.caption->text(), QStringLiteral("図 13"));
    EXPECT_TRUE(view.pixmap().isNull());
    EXPECT_EXACT(view.fit_scale(), 1.0);
}

TEST(Tr797DetailPage, LayoutAndTargets) {
    TR797DetailPanel page;
    EXPECT_EQ(page.worker(), nullptr);
    ASSERT_EQ(page.method_pages.size(), 1u);
    EXPECT_EQ(page.method_pages[0].second, page.panel);
    EXPECT_EQ(page.method_pages[0].first, page.geometry);
    EXPECT_EQ(page.geometry->title(), QStringLiteral("多段翼・上反角入力 / TR-797 解説図"));
    EXPECT_EQ(page.geometry->preview, page.figures);
    EXPECT_NE(page.panel->conditions->parentWidget(), page.panel);
    EXPECT_EQ(page.panel->conditions->minimumWidth(), 280);
    EXPECT_EQ(page.panel->conditions->maximumWidth(), 390);
    EXPECT_EQ(page.panel->result_tabs->minimumHeight(), 290);

    // Before any calculation a new target is no reason to calculate again.
    aircraft::AircraftSpec named = aircraft::glider_airframe();
    named.label = "試験機";
    EXPECT_TRUE(page.set_target(target_of(named)));
    EXPECT_EQ(page.panel->progress_label->text(), QStringLiteral("解析待機中"));
    ASSERT_TRUE(run_to_end(*page.panel));
    EXPECT_TRUE(page.set_target(target_of(named)));
    EXPECT_EQ(page.panel->progress_label->text(),
              QStringLiteral("解析する機体が「試験機」に変わりました。もう一度計算してください。"));
    aircraft::AircraftSpec anonymous = named;
    anonymous.label.clear();
    ASSERT_TRUE(run_to_end(*page.panel));
    int calls = 0;
    EXPECT_FALSE(page.set_target(target_of(anonymous), [&](int done, int total, const QString& name) {
        ++calls;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(total, 1);
        EXPECT_EQ(name, QStringLiteral("TR-797"));
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(page.panel->progress_label->text(),
              QStringLiteral("解析する機体が変わりました。もう一度計算してください。"));
    EXPECT_TRUE(page.geometry->apply_button->isEnabled());
    EXPECT_TRUE(page.panel->run_button->isEnabled());
}

// The detail page lays the panel's conditions beside its wing table, outside
// the panel: a lift emptied or grouped there ran with the lift shown before
// the typing. It is told, nothing runs, and the result before stays.
TEST(Tr797DetailPage, ARunOnAConditionItCannotReadIsToldAndKeepsTheResult) {
    for (const char* typed : {"", "1,500"}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        [&] {  // one case: a failed assertion goes on to the next
            TR797DetailPanel page;
            ScriptedPrompts prompts;
            page.panel->prompts = &prompts;
            ASSERT_FALSE(page.panel->isAncestorOf(page.panel->lift));
            ASSERT_TRUE(page.set_target(target_of()));
            ASSERT_TRUE(run_to_end(*page.panel));
            const tr797::NonplanarResultPtr kept = page.panel->last_result();
            ASSERT_TRUE(kept);
            const QString result = page.panel->result_label->text();
            page.panel->lift->setLocale(QLocale::c());
            type_over(page.panel->lift, QString::fromLatin1(typed));
            page.panel->run_analysis();
            EXPECT_EQ(page.panel->worker(), nullptr);
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]))
                << prompts.shown[0].toStdString();
            EXPECT_EQ(page.panel->last_result(), kept);
            EXPECT_TRUE(page.panel->export_button->isEnabled());
            EXPECT_EQ(page.panel->result_label->text(), result);
        }();
    }
}

// A wing applied from the page's own table retires the result of the wing
// before: it stayed on show as current, exportable.
TEST(Tr797DetailPage, AWingAppliedFromItsTableRetiresTheOldWingsResult) {
    TR797DetailPanel page;
    const auto target = target_of();
    ASSERT_TRUE(page.set_target(target));
    ASSERT_TRUE(run_to_end(*page.panel));
    ASSERT_TRUE(page.panel->last_result());
    wing::WingAnalysisGeometryEditor* table = page.geometry;
    table->table->item(wing::ROW_CHORD, table->table->columnCount() - 2)->setText(QStringLiteral("0.4000"));
    ASSERT_TRUE(table->apply_to_airframe());
    ASSERT_NEAR(target->airframe()->planform_stations().back().chord_m, 0.4, 1e-9);
    EXPECT_FALSE(page.panel->last_result());
    EXPECT_FALSE(page.panel->export_button->isEnabled());
    EXPECT_EQ(page.panel->progress_label->text(), QStringLiteral("主翼の形状が変わりました。もう一度計算してください。"));
    ASSERT_TRUE(run_to_end(*page.panel));  // the new wing calculates
    EXPECT_TRUE(page.panel->last_result());
}

TEST(Tr797Hosts, GroupsAndPanelAsTheHostsSeeThem) {
    NonplanarOptimizationGroup group;
    EXPECT_EQ(group.tab_count(), 1);
    ASSERT_EQ(group.publishing_panels().size(), 1u);
    EXPECT_EQ(group.publishing_panels()[0], group.panel);
    std::vector<QString> names;
    const auto target = target_of();
    EXPECT_TRUE(group.set_target(target, [&](int, int, const QString& name) {
        names.push_back(name);
        return true;
    }));
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("非平面翼最適設計")});
    EXPECT_EQ(group.panel->progress_label->text(), QStringLiteral("解析待機中"));  // nothing to calculate again
    int overlays = 0;
    group.set_overlay_callback([&](const wing::OverlayPtr&) { ++overlays; });
    ASSERT_TRUE(run_to_end(*group.panel));
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(group.running_worker(), nullptr);
    // The hosts' clearing forgets the result and disables the export.
    wing::clear_analysis_results(*group.panel, QStringLiteral("消去"));
    EXPECT_FALSE(group.panel->last_result());
    EXPECT_FALSE(group.panel->export_button->isEnabled());

    TR797DetailPanel page;
    ASSERT_EQ(page.pages().size(), 1u);
    EXPECT_EQ(page.pages()[0].first, page.geometry);
    EXPECT_EQ(page.pages()[0].second, page.panel);
    EXPECT_EQ(page.tab_count(), 1);
}

}  // namespace
}  // namespace halvane::panel_ui
