#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/language.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::structure;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

namespace {

wing::TargetPtr glider() { return std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{}); }

struct Panel {
    WingAeroelasticPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    Panel() { panel.prompts = &prompts; }
    bool finish() {
        return halvane::testing::pump_until([&] { return !panel.worker && panel.run_button->isEnabled(); });
    }
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WingAeroelasticPanel, TargetPrefillAndValidation) {
    Panel p;
    auto& w = p.panel;
    EXPECT_EQ(w.status->text(), QString("解析対象の機体を設定してください。"));
    w.run_button->click();
    ASSERT_EQ(p.prompts.shown.size(), 1);
    EXPECT_EQ(p.prompts.shown[0], QString("入力条件|解析対象の機体がありません"));
    EXPECT_TRUE(w.run_button->isEnabled());
    EXPECT_EQ(w.fields.size(), 30u);
    EXPECT_EXACT(w.spin("ground_height")->value(), 1000000.0);

    w.set_target(glider());
    EXPECT_DOUBLE_EQ(w.spin("speed")->value(), 7.6);
    // The sections' zero-lift angle, the built-in section's -2f in two
    // decimals, not the glider's flight_alpha0_deg (-3°), the whole wing's.
    EXPECT_DOUBLE_EQ(w.spin("alpha_l0")->value(), -2.86);
    EXPECT_DOUBLE_EQ(w.spin("cl_min")->value(), -1.45);
    EXPECT_DOUBLE_EQ(w.spin("cl_max")->value(), 1.45);
    EXPECT_DOUBLE_EQ(w.spin("wing_mass")->value(), 19.0);
    EXPECT_EQ(w.status->text(), QString("解析対象: グライダー"));
    aircraft::AircraftSpec heavy;
    heavy.flight_mass_kg = 6000.0;
    heavy.flight_cl_max = -1.2;
    w.set_target(std::make_shared<wing::AirframeTarget>(heavy));
    EXPECT_DOUBLE_EQ(w.spin("wing_mass")->value(), 1000.0);
    EXPECT_DOUBLE_EQ(w.spin("cl_min")->value(), -1.2);

    const auto s = w.settings();
    EXPECT_EQ(s.size(), 30u);
    EXPECT_EXACT(s.at("stations_half"), 31.0);
    w.spin("h_spar")->setValue(0.25);
    EXPECT_THROW(w.settings(), InvalidValue);
    w.spin("h_spar")->setValue(0.3);
    w.spin("re_max")->setValue(100000);
    w.calculate();
    EXPECT_EQ(p.prompts.shown.back(), QString("入力条件|Re上限はRe下限より大きくしてください"));
    EXPECT_EQ(w.worker, nullptr);
}

// The settings' boxes take a number on Enter or focus loss; a run started
// with the number typed and not entered (a shortcut, a button that takes no
// focus) went on with the one shown before the typing. Now the run takes it
// in, either decimal separator, and a box left empty is told, not run.
TEST(WingAeroelasticPanel, ARunGoesOnWithTheNumbersAsTyped) {
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    QDoubleSpinBox* spar = w.spin("h_spar");
    ASSERT_NEAR(spar->value(), 0.3, 1e-12);
    for (const char* typed : {"0.2", "0,2"}) {
        SCOPED_TRACE(typed);
        p.prompts.shown.clear();
        spar->setValue(0.3);
        select_and_type(spar, QString::fromLatin1(typed));
        ASSERT_NEAR(spar->value(), 0.3, 1e-12);  // typed, not entered
        w.calculate();
        // The elastic axis typed ahead of the aerodynamic centre (0.25 c).
        EXPECT_EQ(p.prompts.shown, QStringList{QStringLiteral("入力条件|弾性軸は空力中心より後方に設定してください")});
        EXPECT_NEAR(spar->value(), 0.2, 1e-12);
        EXPECT_FALSE(w.running());
    }
    p.prompts.shown.clear();
    type_over(spar, QString());
    w.calculate();
    ASSERT_EQ(p.prompts.shown.size(), 1);
    EXPECT_TRUE(p.prompts.shown[0].startsWith(QStringLiteral("入力条件|数値が入力されていません。"))) << p.prompts.shown[0].toStdString();
    EXPECT_FALSE(w.running());
}

// The lower and upper bounds of the section lift and of the effective angle
// meet at 0, the end of both boxes: an empty band is refused, naming its
// fields, before any run (it gave a converged wing with no lift at any angle,
// or a divergence for an angle range with nothing in it).
TEST(WingAeroelasticPanel, RefusesBoundsThatLeaveNothingBetweenThem) {
    struct Case {
        const char* lower;
        const char* upper;
        const char* message;
    };
    const Case cases[] = {
        {"cl_min", "cl_max", "Cl最大はCl最小より大きくしてください"},
        {"alpha_min", "alpha_max", "迎角上限は迎角下限より大きくしてください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        Panel p;
        auto& w = p.panel;
        w.set_target(glider());
        w.stations->setValue(11);
        w.spin(c.lower)->setValue(w.spin(c.lower)->maximum());
        w.spin(c.upper)->setValue(w.spin(c.upper)->minimum());
        w.calculate();
        EXPECT_EQ(w.worker, nullptr);
        if (w.worker) p.finish();
        EXPECT_EQ(p.prompts.shown, QStringList{QString("入力条件|") + QString::fromUtf8(c.message)});
        EXPECT_FALSE(contains_japanese(english_form(c.message))) << english_form(c.message);
    }
}

TEST(WingAeroelasticPanel, RunFillsResultsAndExportsCsv) {
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    w.stations->setValue(11);
    w.calculate();
    EXPECT_FALSE(w.run_button->isEnabled());
    EXPECT_TRUE(w.stop_button->isEnabled());
    ASSERT_TRUE(p.finish());
    ASSERT_TRUE(w.result);
    EXPECT_TRUE(w.status->text().startsWith("計算完了: 収束 / "));
    EXPECT_EQ(w.summary->rowCount(), 13);
    EXPECT_EQ(w.summary->item(0, 1)->text(), QString("収束"));
    EXPECT_EQ(w.summary->item(2, 0)->text(), QString("発散動圧比 q/q_D"));
    EXPECT_EQ(w.station_table->rowCount(), 20);
    EXPECT_EQ(w.plot_widgets.at("ねじれ")->curves.size(), 2u);
    EXPECT_TRUE(w.csv_button->isEnabled());
    EXPECT_FALSE(w.stop_button->isEnabled());

    halvane::testing::TempDir dir;
    p.prompts.paths.push_back(QString::fromStdString((dir / "result.csv").string()));
    w.export_csv();
    const auto file = dir / "result.csv";
    const std::string text = read_file(file);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFy_m,chord_m,alpha_effective_deg,", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 21);
    // A failing write warns and leaves the earlier file.
    p.prompts.paths.push_back(QString::fromStdString((dir / "no" / "x.csv").string()));
    w.export_csv();
    EXPECT_TRUE(p.prompts.shown.back().startsWith("空力弾性解析|CSVを保存できませんでした"));
    EXPECT_EQ(read_file(file), text);
}

TEST(WingAeroelasticPanel, AStiffWingsDivergenceRatioReadsAsItsValue) {
    // The default wing is stiff in torsion: its dynamic pressure is a tiny
    // part of the divergence pressure, which thousandths showed as zero.
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    w.stations->setValue(11);
    w.calculate();
    ASSERT_TRUE(p.finish());
    ASSERT_TRUE(w.result && w.result->converged);
    const double ratio = w.result->divergence_ratio;
    ASSERT_GT(ratio, 0.0);
    ASSERT_LT(ratio, 5e-4);
    ASSERT_EQ(w.summary->item(2, 0)->text(), QString("発散動圧比 q/q_D"));
    const QString text = w.summary->item(2, 1)->text();
    bool number = false;
    const double shown = text.toDouble(&number);
    ASSERT_TRUE(number) << text.toStdString();
    EXPECT_NEAR(shown, ratio, 5e-3 * ratio) << text.toStdString();
}

TEST(WingAeroelasticPanel, RootMomentIsThatOfTheHeavierHalf) {
    // Rolling, the rising right half carries little lift and a heavy wing's
    // weight bends it down: its root moment is the larger in magnitude, and
    // the summary's root moment is the right half's, summed here from the
    // panel loads.
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    w.stations->setValue(11);
    w.spin("roll_rate")->setValue(-10.0);
    w.spin("wing_mass")->setValue(30.0);
    w.calculate();
    ASSERT_TRUE(p.finish());
    ASSERT_TRUE(w.result && w.result->converged);
    const auto& r = *w.result;
    const Eigen::Index m = r.y_sp.size() / 2;
    // Each panel carries the weight of its area (fine midpoint sums of the
    // chord).
    const aircraft::AircraftSpec airframe;
    const double half = 0.5 * airframe.span_m;
    const auto area = [&](double from, double to) {
        double sum = 0.0;
        for (int i = 0; i < 1000; ++i) sum += airframe.chord_at((from + (i + 0.5) * (to - from) / 1000) / half);
        return sum * (to - from) / 1000;
    };
    const double per_area = w.spin("wing_mass")->value() * 9.80665 / 2.0 / area(0.0, half);
    double right = 0.0;
    for (Eigen::Index k = m; k < r.y_cp.size(); ++k) {
        // The panels of the wing as built, before it bends.
        const double step = half / (w.stations->value() - 1);
        const double weight = per_area * area(step * static_cast<double>(k - m), step * static_cast<double>(k - m + 1));
        const double delta = (r.alpha_effective_deg[k] - r.setting_deg[k]) * std::numbers::pi / 180.0;
        const double phi = r.dihedral_deg[k] * std::numbers::pi / 180.0;
        const double normal = r.dL[k] * std::cos(delta) + r.dD_profile[k] * std::sin(delta);
        right += (normal * std::cos(phi) - weight) * std::fabs(r.y_cp[k] - r.y_sp[m]) +
                 normal * std::sin(std::fabs(phi)) * std::fabs(r.z_cp[k] - r.z_sp[m]);
    }
    ASSERT_GT(std::fabs(right), 1.05 * std::fabs(r.bending_moment[m]));
    int row = -1;
    for (int i = 0; i < w.summary->rowCount(); ++i)
        if (w.summary->item(i, 0)->text() == QString("翼根曲げモーメント")) row = i;
    ASSERT_GE(row, 0);
    const QString text = w.summary->item(row, 1)->text();
    ASSERT_TRUE(text.endsWith(" N·m")) << text.toStdString();
    EXPECT_NEAR(text.chopped(4).toDouble(), right, 1e-3 + 1e-9 * std::fabs(right)) << text.toStdString();
}

TEST(WingAeroelasticPanel, ADivergedRunShowsItsStateInPlaceOfNumbers) {
    // A wing far softer in torsion than its dynamic pressure allows, the
    // elastic axis well behind the aerodynamic centre.
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    w.stations->setValue(11);
    w.spin("gj_root")->setValue(100.0);
    w.spin("gj_tip")->setValue(100.0);
    w.spin("h_spar")->setValue(0.6);
    w.calculate();
    ASSERT_TRUE(p.finish());
    ASSERT_TRUE(w.result);
    EXPECT_FALSE(w.result->converged);
    EXPECT_TRUE(w.status->text().startsWith("計算完了: 発散しました (反復 ")) << w.status->text().toStdString();
    EXPECT_TRUE(w.status->text().contains("ねじれ発散")) << w.status->text().toStdString();
    set_current_language(LANG_EN);
    const std::string english = tr(w.status->text().toStdString());
    set_current_language(LANG_JA);
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_EQ(w.summary->rowCount(), 3);
    EXPECT_TRUE(w.summary->item(0, 1)->text().startsWith("発散しました"));
    EXPECT_EQ(w.station_table->rowCount(), 0);
    EXPECT_TRUE(w.plot_widgets.at("ねじれ")->curves.empty());
    EXPECT_FALSE(w.csv_button->isEnabled());
    w.export_csv();  // nothing to save
    EXPECT_TRUE(p.prompts.shown.isEmpty());
}

TEST(WingAeroelasticPanel, StopEndsThroughTheFailurePathAndDialogWaits) {
    halvane::testing::ScriptedPrompts prompts;
    WingAeroelasticDialog dialog(glider());
    auto& w = *dialog.panel;
    w.prompts = &prompts;
    w.spin("tolerance")->setValue(1e-9);
    w.spin("damping")->setValue(0.001);
    w.iterations->setValue(5000);
    w.stations->setValue(101);
    dialog.show();
    w.calculate();
    ASSERT_TRUE(w.running());
    dialog.reject();  // Escape
    dialog.close();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompts.shown.count("計算中|計算が完了してから閉じてください。"), 3);
    w.stop();
    EXPECT_EQ(w.status->text(), QString("停止要求を受け付けました（現在の反復終了後に停止します）"));
    ASSERT_TRUE(halvane::testing::pump_until([&] { return w.run_button->isEnabled(); }));
    EXPECT_EQ(w.status->text(), QString("計算失敗: Cancelled: 空力弾性解析を停止しました"));
    EXPECT_EQ(prompts.shown.back(), QString("空力弾性解析|Cancelled: 空力弾性解析を停止しました"));
    EXPECT_FALSE(w.result);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
}

// A panel that goes while its run goes on stops the run and waits for its
// thread before the thread object goes with it (a running QThread destroyed
// ends the program).
TEST(WingAeroelasticPanel, APanelDestroyedMidRunStopsAndWaitsForItsWorker) {
    auto p = std::make_unique<Panel>();
    auto& w = p->panel;
    w.set_target(glider());
    w.spin("tolerance")->setValue(1e-9);
    w.spin("damping")->setValue(0.001);
    w.iterations->setValue(5000);
    w.stations->setValue(101);
    w.calculate();
    ASSERT_TRUE(w.running());
    QPointer<QThread> worker = w.worker;
    ASSERT_TRUE(worker);
    p.reset();
    EXPECT_FALSE(worker);
}

// Every run made a worker that stayed the panel's child until the panel
// went, and a call to run while one went made a second beside the first,
// which the panel then forgot: it went on unstopped and unwaited when the
// panel went. Now a call during a run starts nothing and each run's worker
// is let go once its end has been handled.
TEST(WingAeroelasticPanel, EachRunHasOneWorkerLetGoAtItsEnd) {
    Panel p;
    auto& w = p.panel;
    w.set_target(glider());
    w.stations->setValue(11);
    const auto workers = [&] { return w.findChildren<AeroelasticWorker*>().size(); };
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        w.calculate();
        QPointer<AeroelasticWorker> first = w.worker;
        ASSERT_TRUE(first);
        w.calculate();  // before the end of the first has been handled
        EXPECT_EQ(w.worker, first.data());
        EXPECT_EQ(workers(), 1);
        ASSERT_TRUE(p.finish());
        EXPECT_TRUE(halvane::testing::eventually([&] { return first.isNull(); }));
        EXPECT_EQ(workers(), 0);
    }
    EXPECT_TRUE(w.result);
    EXPECT_TRUE(p.prompts.shown.isEmpty());
}

TEST(AeroelasticPlot, RangesAlwaysHoldZero) {
    AeroelasticPlot plot("T", "y");
    plot.resize(600, 400);
    const QRectF area = AeroelasticPlot::plot_area(600, 400);
    EXPECT_EQ(area, QRectF(70, 32, 506, 316));
    EXPECT_EXACT(AeroelasticPlot::plot_area(50, 50).width(), 40.0);
    // y from 2 to 10: range −0.5 … 10.5; a level curve at 5.
    plot.set_curves({{{0.0, 1.0}, {5.0, 5.0}, "c", QColor("#1565c0")}, {{0.0, 1.0}, {2.0, 10.0}, "d", QColor("#ffffff")}});
    QImage image(600, 400, QImage::Format_RGB32);
    plot.render(&image);
    const int y = qRound(area.bottom() - (5.0 + 0.5) / 11.0 * area.height());
    bool found = false;
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = image.pixelColor(qRound(area.center().x()), y + dy);
        found = found || (c.blue() > 150 && c.red() < 100);
    }
    EXPECT_TRUE(found);
}

TEST(AeroelasticPlot, CaptionsFitAtTheSmallestSize) {
    // The results column of the smallest window once left the plot 123 px,
    // where the span caption ran past both edges.
    for (std::string_view language : {LANG_JA, LANG_EN}) {
        set_current_language(language);
        AeroelasticPlot plot("たわみ", "w [m]");
        plot.resize(plot.minimumSize());
        plot.set_curves({{{0.0, 6.7}, {0.0, 0.4}, "たわみ", QColor("#1565c0")}});
        const auto painted = halvane::testing::painted_texts(&plot);
        const bool caption = std::any_of(painted.begin(), painted.end(), [](const auto& t) {
            return t.text.contains(QStringLiteral("y [m]"));
        });
        EXPECT_TRUE(caption) << language << ": no span caption at " << plot.width() << " px";
        const QStringList faults = halvane::testing::painted_text_faults(painted, plot.size());
        EXPECT_TRUE(faults.isEmpty()) << language << ": " << faults.join("; ").toStdString();
    }
    set_current_language(LANG_JA);
}

// The dialog opens inside its screen (it opened at 1480×900, past a laptop's
// 1366×768, its buttons below the screen's edge).
TEST(WingAeroelasticDialog, OpensInsideItsScreen) {
    WingAeroelasticDialog window(glider());
    EXPECT_TRUE(halvane::testing::opens_within_its_screen(&window)) << window.width() << "×" << window.height();
}
