// The Jones panel's inputs: its state when built, the switch between the
// solution versions and k modes, the versions' names shown whole in either
// language, and the two semi-span buttons.
#include <QComboBox>
#include <QFontMetrics>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <tuple>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/json_text.h"
#include "common/language.h"
#include "common/number_text.h"
#include "optimisation/ui/jones_plot.h"
#include "optimisation/ui/jones_view.h"
#include "support/test_support.h"
#include "support/ui/jones_panel_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include <filesystem>
#include "support/ui/scripted_prompts.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"
#include <QLayout>

#include <QSignalSpy>
#include <QScrollArea>
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane::jones {
namespace {

using halvane::testing::ScopedEnv;
using halvane::testing::Focus;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

TEST(JonesPanel, StartsIdleWithTheFirstVersionAndEmptyResults) {
    JonesPanel panel;
    ASSERT_EQ(panel.version->count(), int(VERSIONS.size()));
    for (int i = 0; i < panel.version->count(); ++i) {
        EXPECT_EQ(panel.version->itemData(i).toString(), QString(VERSIONS[std::size_t(i)].key));
        EXPECT_EQ(panel.version->itemText(i), QString::fromUtf8(VERSIONS[std::size_t(i)].label));
    }
    EXPECT_EQ(panel.version->currentData().toString(), "basic");
    EXPECT_TRUE(panel.nonlinear_box->isHidden());
    EXPECT_EQ(panel.run_button->text(), "Jones 最適荷重を計算");
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.cancel_button->isEnabled());
    EXPECT_FALSE(panel.export_button->isEnabled());
    EXPECT_EQ(panel.k_mode->currentData().toString(), "elliptical");
    EXPECT_TRUE(panel.k_reference->isEnabled());
    EXPECT_FALSE(panel.k_value->isEnabled());
    EXPECT_EQ(panel.xfoil_progress->value(), 0);
    EXPECT_EQ(panel.xfoil_progress->format(), "未実行");
    EXPECT_EQ(panel.polar_label->text(), "検証用の合成ポーラ（XFOILではありません）");
    EXPECT_EQ(panel.airframe_label->text(), "機体未選択");
    EXPECT_EQ(panel.progress_label->text(), "解析待機中");
    EXPECT_EQ(panel.result_label->text(), "計算結果: --");
    EXPECT_FALSE(panel.view);
    EXPECT_FALSE(panel.last_result);
    EXPECT_FALSE(panel.polar_family);
    ASSERT_EQ(panel.result_tabs->count(), 7);
    for (int i = 0; i < 7; ++i) {
        auto* plot = qobject_cast<JonesPlot*>(panel.result_tabs->widget(i));
        ASSERT_NE(plot, nullptr);
        EXPECT_EQ(plot->kind(), QString(JONES_PLOTS[std::size_t(i)].kind));
        EXPECT_EQ(panel.result_tabs->tabText(i), QString(JONES_PLOTS[std::size_t(i)].tab));
        EXPECT_EQ(panel.plots.at(plot->kind()), plot);
        EXPECT_FALSE(plot->result());
    }
    // Values rounded to the boxes' decimals; the viscosity keeps eight.
    EXPECT_EQ(panel.mu->decimals(), 8);
    EXPECT_DOUBLE_EQ(panel.mu->value(), 1.81e-05);
    EXPECT_DOUBLE_EQ(panel.k_value->value(), 0.02814);
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 6.7);
}

TEST(JonesPanel, VersionAndKModeSwitchTheirInputs) {
    JonesPanel panel;
    panel.alpha->setValue(7.5);
    const struct {
        int version;
        bool nonlinear;
        const char* run_text;
    } cases[] = {{2, true, "コードを自動設計する"},
                 {1, false, "多段平面形へ Jones 荷重を載せる"},
                 {0, false, "Jones 最適荷重を計算"},
                 {2, true, "コードを自動設計する"}};
    for (const auto& c : cases) {
        panel.version->setCurrentIndex(c.version);
        EXPECT_EQ(!panel.nonlinear_box->isHidden(), c.nonlinear) << c.version;
        EXPECT_EQ(panel.run_button->text(), QString(c.run_text)) << c.version;
    }
    EXPECT_DOUBLE_EQ(panel.alpha->value(), 7.5);

    panel.k_mode->setCurrentIndex(1);
    EXPECT_TRUE(panel.k_value->isEnabled());
    EXPECT_FALSE(panel.k_reference->isEnabled());
    EXPECT_EQ(panel.version->currentIndex(), 2);
    EXPECT_EQ(panel.run_button->text(), "コードを自動設計する");
    panel.k_mode->setCurrentIndex(0);
    EXPECT_FALSE(panel.k_value->isEnabled());
    EXPECT_TRUE(panel.k_reference->isEnabled());
}

TEST(JonesPanel, SemiSpanButtons) {
    JonesPanel panel;
    // The stationary point is √(12W/(kL)) = √(3/2) · √(8W/(kL)): from the
    // elliptic semi-span, or with k given directly from k, the same on every
    // press (95 kgf, 15 kgf, k = 0.02814: 8.206 m).
    for (int mode : {0, 1}) {
        panel.k_mode->setCurrentIndex(mode);
        panel.semi_span->setValue(3.0);
        for (int press = 0; press < 3; ++press) {
            panel.use_stationary_span->click();
            EXPECT_DOUBLE_EQ(panel.semi_span->value(), 8.206) << mode << " " << press;
        }
    }

    panel.semi_span->setValue(4.0);
    panel.use_aircraft_span->click();  // no target: nothing changes
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 4.0);
    aircraft::AircraftSpec airframe;
    airframe.span_m = 13.4;
    panel.k_reference->setValue(5.0);
    panel.view = std::make_shared<wing::AirframeTarget>(airframe);
    panel.use_aircraft_span->click();
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 6.7);
    EXPECT_DOUBLE_EQ(panel.k_reference->value(), 5.0);
    airframe.span_m = 150.0;  // clamped by the box
    panel.view = std::make_shared<wing::AirframeTarget>(airframe);
    panel.use_aircraft_span->click();
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 60.0);
}

TEST(JonesPanel, StepsAndTheConditionsGroupTakenOutByTheHost) {
    JonesPanel panel;
    panel.points->stepUp();
    EXPECT_EQ(panel.points->value(), 421);
    panel.points->setValue(5000);
    EXPECT_EQ(panel.points->value(), 2001);
    panel.terms->stepUp();
    EXPECT_EQ(panel.terms->value(), 23);
    panel.terms->setValue(1);
    EXPECT_EQ(panel.terms->value(), 7);

    EXPECT_EQ(wing::take_conditions_group(&panel), panel.conditions_box);
    EXPECT_EQ(wing::take_conditions_group(&panel), nullptr);  // the third version's group is not one
}

TEST(JonesPanel, PublishesTheOverlayOnlyWithAReceiverAndATarget) {
    JonesPanel panel;
    JonesResult result;
    result.label = "2. x";
    result.semi_span = 5.0;
    result.y = Eigen::ArrayXd::LinSpaced(41, -5.0, 5.0);
    result.gamma = result.lift_per_span = result.downwash = Eigen::ArrayXd::Ones(41);
    JonesPanelTestAccess::publish_overlay(panel, result);  // neither: nothing happens
    std::vector<wing::OverlayPtr> received;
    panel.overlay_callback = [&](const wing::OverlayPtr& overlay) { received.push_back(overlay); };
    JonesPanelTestAccess::publish_overlay(panel, result);
    EXPECT_TRUE(received.empty());
    panel.view = std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{});
    JonesPanelTestAccess::publish_overlay(panel, result);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->label, "Jones 最適荷重（2）");
    EXPECT_EQ(received[0]->eta.size(), 41);
}

wing::TargetPtr target_of(double span, double mass = 95.0, const char* label = "A") {
    aircraft::AircraftSpec airframe;
    airframe.label = label;
    airframe.span_m = span;
    airframe.flight_mass_kg = mass;
    return std::make_shared<wing::AirframeTarget>(airframe);
}

TEST(JonesPanel, TargetsNameTheAirframeAndSetTheSpans) {
    JonesPanel panel;
    const auto first = target_of(13.4, 98.0);
    panel.set_target(first);
    const aircraft::AircraftSpec& a = *first->airframe();
    const auto stages = planform_stations(a).first.size() - 1;
    EXPECT_EQ(panel.airframe_label->text(),
              QString("A  b=13.40 m  S=%1 m²  AR=%2  多段=%3")
                  .arg(QString::fromStdString(cformat("%.2f", a.wing_area())))
                  .arg(QString::fromStdString(cformat("%.1f", a.aspect_ratio())))
                  .arg(stages));
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 6.7);
    EXPECT_DOUBLE_EQ(panel.k_reference->value(), 6.7);
    EXPECT_DOUBLE_EQ(panel.lift->value(), 98.0);
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_TRUE(panel.xfoil_button->isEnabled());

    panel.set_target(target_of(130.0, 120.0));  // only the first target sets the lift
    EXPECT_DOUBLE_EQ(panel.lift->value(), 98.0);
    EXPECT_DOUBLE_EQ(panel.semi_span->value(), 60.0);
    EXPECT_DOUBLE_EQ(panel.k_reference->value(), 60.0);

    panel.set_target(nullptr);
    EXPECT_EQ(panel.airframe_label->text(), "機体未選択");
    EXPECT_FALSE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.xfoil_button->isEnabled());
    panel.run_analysis();  // without a target: nothing
    EXPECT_EQ(panel.worker, nullptr);
    EXPECT_EQ(panel.progress_label->text(), "解析待機中");
}

TEST(JonesPanel, SettingsFollowTheInputs) {
    JonesPanel panel;
    const JonesSettings s = JonesPanelTestAccess::settings(panel);
    const std::vector<std::pair<std::string, Setting>> expected = {
        {"version", std::string("basic")}, {"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"speed_mps", 8.0},
        {"rho", 1.225}, {"mu", panel.mu->value()}, {"k_mode", std::string("elliptical")}, {"k_reference_m", 6.7},
        {"k_value", 0.02814}, {"semi_span_m", 6.7}, {"points", 401.0}, {"alpha_deg", 5.0}, {"min_chord_m", 0.15},
        {"terms_m", 21.0}, {"quad_M", 61.0}, {"outer_max_iter", 100.0}, {"polar_files", std::vector<std::string>{}},
        {"polar_family", std::shared_ptr<const XFoilPolarFamily>{}}, {"xfoil_alpha_start", -8.0},
        {"xfoil_alpha_end", 16.0}, {"xfoil_alpha_step", 1.0}};
    ASSERT_EQ(s.size(), expected.size());
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(s.count(key)) << key;
        EXPECT_TRUE(s.at(key) == value) << key;
    }
    panel.version->setCurrentIndex(2);
    panel.points->setValue(601);
    EXPECT_TRUE(JonesPanelTestAccess::settings(panel).at("version") == Setting(std::string("xfoil_auto")));
    EXPECT_TRUE(JonesPanelTestAccess::settings(panel).at("points") == Setting(601.0));
}

TEST(JonesPanel, ARunShowsItsResultPlotsAndOverlay) {
    testing::ScriptedPrompts prompts;
    JonesPanel panel(nullptr, &prompts);
    std::vector<wing::OverlayPtr> overlays;
    panel.overlay_callback = [&](const wing::OverlayPtr& o) { overlays.push_back(o); };
    panel.set_target(target_of(13.4));
    panel.run_analysis();
    ASSERT_NE(panel.worker, nullptr);
    EXPECT_FALSE(panel.run_button->isEnabled());
    EXPECT_TRUE(panel.cancel_button->isEnabled());
    panel.run_analysis();  // refused while running
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
    ASSERT_TRUE(panel.last_result);
    EXPECT_EQ(panel.result_label->text(), QString::fromStdString(panel.last_result->log));
    EXPECT_EQ(panel.progress_bar->value(), 100);
    EXPECT_EQ(panel.progress_label->text(), "Jones 最適翼平面形の計算が終わりました");
    EXPECT_TRUE(panel.export_button->isEnabled());
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.cancel_button->isEnabled());
    for (const auto& [kind, plot] : panel.plots) EXPECT_EQ(plot->result(), panel.last_result) << kind.toStdString();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->eta.size(), 81);
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A design that did not converge shows its state, not a planform.
    auto unsettled = std::make_shared<JonesResult>(*panel.last_result);
    unsettled->convergence_message = "コード反復: 収束しませんでした (反復 5 回、残差 3.0e-02、許容値 2e-03)";
    JonesPanelTestAccess::completed(panel, unsettled);
    EXPECT_FALSE(panel.last_result);
    EXPECT_EQ(panel.result_label->text().toStdString(), unsettled->convergence_message);
    EXPECT_FALSE(panel.export_button->isEnabled());
    for (const auto& [kind, plot] : panel.plots) EXPECT_FALSE(plot->result()) << kind.toStdString();
    EXPECT_EQ(overlays.size(), 1u);
    auto settled = std::make_shared<JonesResult>(*unsettled);
    settled->convergence_message.clear();
    JonesPanelTestAccess::completed(panel, settled);
    ASSERT_EQ(panel.last_result, settled);

    // A failure or a stop keeps the result; only a failure raises a box.
    const auto kept = panel.last_result;
    JonesPanelTestAccess::failed(panel, "InvalidValue: 多段平面形の折れ点が足りません");
    EXPECT_EQ(panel.progress_label->text(), "InvalidValue: 多段平面形の折れ点が足りません");
    EXPECT_EQ(panel.progress_bar->format(), "停止 / エラー");
    EXPECT_EQ(prompts.shown, QStringList{"Jones 解析エラー|InvalidValue: 多段平面形の折れ点が足りません"});
    JonesPanelTestAccess::failed(panel, "計算を停止しました");
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(panel.last_result, kept);
    EXPECT_TRUE(panel.export_button->isEnabled());

    panel.clear_results();
    EXPECT_EQ(panel.progress_label->text(), "計算を停止しました");
    EXPECT_FALSE(panel.last_result);
    EXPECT_FALSE(panel.export_button->isEnabled());
    EXPECT_EQ(panel.result_label->text(), "計算結果: --");
    for (const auto& [kind, plot] : panel.plots) EXPECT_FALSE(plot->result());
    // A reason is shown only for a result that went.
    panel.clear_results("解析する機体が変わりました。もう一度計算してください。");
    EXPECT_EQ(panel.progress_label->text(), "計算を停止しました");
    panel.last_result = kept;
    panel.clear_results("解析する機体が変わりました。もう一度計算してください。");
    EXPECT_EQ(panel.progress_label->text(), "解析する機体が変わりました。もう一度計算してください。");
}

// A run or a polar preparation started (a button, a shortcut) on a condition
// a box cannot read (emptied, beyond its range) went on with the value the
// box held before the typing. It is told with the range, nothing starts and
// the box keeps the text; a number typed then and not entered is the one run.
TEST(JonesPanel, ARunOnANumberABoxCannotReadTellsIt) {
    struct Case {
        const char* name;
        std::function<QAbstractSpinBox*(JonesPanel&)> box;
        const char* typed;
        bool xfoil;
    };
    const Case cases[] = {
        {"speed emptied", [](JonesPanel& p) { return p.speed; }, "", false},
        {"points below their range", [](JonesPanel& p) { return p.points; }, "20", false},
        {"points emptied", [](JonesPanel& p) { return p.points; }, "", false},
        {"speed emptied before the polars", [](JonesPanel& p) { return p.speed; }, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::testing::ScopedCatalogue catalogue;  // nothing of the user's is read
        halvane::testing::ScriptedPrompts prompts;
        JonesPanel panel(nullptr, &prompts);
        panel.set_target(target_of(13.4));
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(halvane::testing::window_active(&panel));
        QAbstractSpinBox* box = c.box(panel);
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed), Focus::first);
        const QString shown = box->text();
        if (c.xfoil) {
            panel.run_xfoil();
            EXPECT_EQ(panel.xfoil_worker, nullptr);
            EXPECT_TRUE(panel.xfoil_button->isEnabled());
        } else {
            panel.run_analysis();
            EXPECT_EQ(panel.worker, nullptr);
            EXPECT_TRUE(panel.run_button->isEnabled());
        }
        EXPECT_FALSE(panel.cancel_button->isEnabled());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]))
            << prompts.shown[0].toStdString();
        EXPECT_EQ(box->text(), shown);
        EXPECT_TRUE(box->hasFocus());
        if (c.xfoil) continue;

        const bool speed = box == panel.speed;
        select_and_type(box, speed ? QStringLiteral("15") : QStringLiteral("601"));
        panel.run_analysis();
        ASSERT_NE(panel.worker, nullptr);
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_NEAR(std::get<double>(JonesPanelTestAccess::settings(panel).at(speed ? "speed_mps" : "points")),
                    speed ? 15.0 : 601.0, 1e-9);
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
    }
}

// The stationary semi-span button worked the semi-span out from a box it
// reads that was emptied or held a number it cannot read, with the value the
// box held before the typing, and wrote it into the semi-span a run then
// used. It is told with the box's range and writes nothing; the semi-span it
// fills may itself be emptied. So too on the page that takes the conditions
// out of the panel.
TEST(JonesPanel, TheStationarySemiSpanFromABoxThatCannotReadTellsIt) {
    struct Case {
        const char* name;
        bool direct;
        QDoubleSpinBox* JonesPanel::*box;
        const char* typed;
        bool on_the_page;
    };
    const Case cases[] = {
        {"elliptic semi-span emptied", false, &JonesPanel::k_reference, "", false},
        {"wing weight grouped, k given", true, &JonesPanel::wing_weight, "1,500", false},
        {"lift emptied, k given", true, &JonesPanel::lift, "", false},
        {"k emptied on the page", true, &JonesPanel::k_value, "", true},
        {"elliptic semi-span emptied on the page", false, &JonesPanel::k_reference, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::testing::ScriptedPrompts prompts;
        std::optional<JonesPanel> alone;
        std::optional<JonesDetailPanel> page;
        if (c.on_the_page) {
            page.emplace(nullptr, &prompts);
        } else {
            alone.emplace(nullptr, &prompts);
        }
        JonesPanel& panel = c.on_the_page ? *page->panel : *alone;
        panel.k_mode->setCurrentIndex(c.direct ? 1 : 0);
        panel.semi_span->setValue(3.0);
        QDoubleSpinBox* box = panel.*c.box;
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed), Focus::first);
        const QString shown = box->text();
        panel.use_stationary_span->click();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]))
            << prompts.shown[0].toStdString();
        EXPECT_EQ(box->text(), shown);
        EXPECT_NEAR(panel.semi_span->value(), 3.0, 1e-12);

        // Mended, typed and not entered, with the semi-span emptied: the
        // stationary point √(3/2) · √(8W/(kL)) of the typed number.
        select_and_type(box, box == panel.k_reference ? QStringLiteral("4")
                             : box == panel.lift      ? QStringLiteral("95")
                             : box == panel.k_value   ? QStringLiteral("0.02814")
                                                      : QStringLiteral("15"));
        type_over(panel.semi_span, QString());
        panel.use_stationary_span->click();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_NEAR(panel.semi_span->value(), c.direct ? 8.206 : 4.0 * std::sqrt(1.5), 5e-4);
    }
}

// The detail page takes the condition groups out of the panel: a run, or a
// polar preparation, on a condition a box there cannot read went on with the
// value the box held before the typing, unseen by the panel's refusal. It is
// told as on the panel alone; the third version's group counts only while
// it is shown.
TEST(JonesDetailPanel, ARunOnANumberABoxBesideTheTableCannotReadTellsIt) {
    struct Case {
        const char* name;
        const char* version;
        std::function<QDoubleSpinBox*(JonesPanel&)> box;
        bool xfoil;
        bool told;
    };
    const Case cases[] = {
        {"speed emptied", "basic", [](JonesPanel& p) { return p.speed; }, false, true},
        {"speed emptied before the polars", "xfoil_auto", [](JonesPanel& p) { return p.speed; }, true, true},
        {"angle emptied, third version", "xfoil_auto", [](JonesPanel& p) { return p.alpha; }, false, true},
        {"angle emptied, its group hidden", "basic", [](JonesPanel& p) { return p.alpha; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::testing::ScopedCatalogue catalogue;  // nothing of the user's is read
        halvane::testing::ScriptedPrompts prompts;
        JonesDetailPanel page(nullptr, &prompts);
        JonesPanel& panel = *page.panel;
        panel.version->setCurrentIndex(panel.version->findData(QString::fromLatin1(c.version)));
        page.set_target(target_of(13.4));
        QDoubleSpinBox* box = c.box(panel);
        box->setLocale(QLocale::c());
        type_over(box, QString());
        if (c.xfoil) {
            panel.run_xfoil();
            EXPECT_EQ(panel.xfoil_worker, nullptr);
        } else {
            panel.run_analysis();
            EXPECT_EQ(panel.worker != nullptr, !c.told);
        }
        ASSERT_EQ(prompts.shown.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
                << prompts.shown[0].toStdString();
            EXPECT_TRUE(box->text().isEmpty() || box->text() == box->suffix()) << box->text().toStdString();
        }
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
    }
}

TEST(JonesDetailPanel, LaysOutTheConditionsBesideTheTableAndHandsOverTargets) {
    JonesDetailPanel page;
    auto* top = page.layout()->itemAt(0)->layout();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->count(), 3);
    EXPECT_EQ(top->itemAt(0)->widget(), page.panel->conditions_box);
    EXPECT_EQ(top->itemAt(1)->widget(), page.panel->nonlinear_box);
    EXPECT_EQ(top->itemAt(2)->widget(), page.geometry);
    EXPECT_EQ(page.layout()->itemAt(1)->widget(), page.panel);
    EXPECT_TRUE(page.panel->nonlinear_box->isHidden());
    ASSERT_EQ(page.method_pages.size(), 1u);
    EXPECT_EQ(page.method_pages[0].second, page.panel);
    EXPECT_EQ(page.pages().size(), 1u);
    EXPECT_EQ(page.worker(), nullptr);
    EXPECT_EQ(page.running_worker(), nullptr);

    std::vector<std::tuple<int, int, QString>> calls;
    bool answer = true;
    const wing::TargetProgress progress = [&](int done, int total, const QString& name) {
        calls.emplace_back(done, total, name);
        return answer;
    };
    EXPECT_TRUE(page.set_target(target_of(13.4, 95.0, "A")));
    EXPECT_TRUE(page.set_target(target_of(13.4, 95.0, "A"), progress));
    EXPECT_EQ(page.panel->progress_label->text(), "解析待機中");  // nothing calculated yet
    page.panel->last_result = std::make_shared<const JonesResult>();
    answer = false;
    EXPECT_FALSE(page.set_target(target_of(12.0, 95.0, "B"), progress));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_tuple(1, 1, QString("Jones 最適翼平面形")));
    EXPECT_TRUE(page.panel->airframe_label->text().startsWith("B  b=12.00 m"));
    EXPECT_EQ(page.panel->progress_label->text(), "解析する機体が「B」に変わりました。もう一度計算してください。");
    EXPECT_EQ(page.panel->result_label->text(), "計算結果: --");
    EXPECT_FALSE(page.panel->export_button->isEnabled());
}

// Each solution version's name is shown whole in either language (the
// English names were cut, and the Japanese first one by a few pixels); no
// English name is wider than the widest Japanese one, so the conditions
// column is no wider in English for its choice and leaves the wing table and
// its preview their room.
TEST(JonesDetailPanel, TheVersionChoiceShowsEachNameWhole) {
    {
        JonesDetailPanel page;
        const QFontMetrics metrics = page.panel->version->fontMetrics();
        int japanese = 0;
        for (const Version& v : VERSIONS) japanese = std::max(japanese, metrics.horizontalAdvance(QString::fromUtf8(v.label)));
        for (const Version& v : VERSIONS) {
            SCOPED_TRACE(v.key);
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(english_form(v.label))), japanese);
        }
    }
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        JonesDetailPanel page;
        page.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&page));
        page.resize(page.minimumSizeHint());
        halvane::testing::settle();
        for (int i = 0; i < page.panel->version->count(); ++i) {
            page.panel->version->setCurrentIndex(i);
            halvane::testing::settle();
            SCOPED_TRACE(page.panel->version->currentText().toStdString());
            EXPECT_EQ(halvane::testing::cut_choice_texts(page.panel->conditions_box).join("; ").toStdString(), "");
        }
    }
}

TEST(JonesDetailPanel, ARunOverTakenByAnotherAirframeIsNotShown) {
    JonesDetailPanel page;
    std::vector<wing::OverlayPtr> overlays;
    page.panel->overlay_callback = [&](const wing::OverlayPtr& o) { overlays.push_back(o); };
    page.set_target(target_of(13.4, 95.0, "A"));
    page.panel->run_analysis();
    ASSERT_NE(page.panel->worker, nullptr);
    // The run's result arrives only after the airframe has changed.
    page.set_target(target_of(9.0, 60.0, "B"));
    ASSERT_TRUE(halvane::testing::pump_until([&] { return page.panel->worker == nullptr; }));
    EXPECT_FALSE(page.panel->last_result);
    EXPECT_FALSE(page.panel->export_button->isEnabled());
    EXPECT_EQ(page.panel->result_label->text(), "計算結果: --");
    for (const auto& [kind, plot] : page.panel->plots) EXPECT_FALSE(plot->result()) << kind.toStdString();
    EXPECT_TRUE(overlays.empty());
    // A run on the new airframe is shown.
    page.panel->run_analysis();
    ASSERT_TRUE(halvane::testing::pump_until([&] { return page.panel->worker == nullptr; }));
    EXPECT_TRUE(page.panel->last_result);
    EXPECT_EQ(overlays.size(), 1u);
    // Nor is a run whose results the host cleared while it went (a new wing geometry).
    page.panel->run_analysis();
    ASSERT_NE(page.panel->worker, nullptr);
    wing::clear_analysis_results(*page.panel, "主翼の形状が変わりました。もう一度計算してください。");
    ASSERT_TRUE(halvane::testing::pump_until([&] { return page.panel->worker == nullptr; }));
    EXPECT_FALSE(page.panel->last_result);
    EXPECT_EQ(overlays.size(), 1u);
}

// The page's own wing table changes the analysed airframe in place: the
// result of the planform before, and a run started on it, are not shown as the
// new planform's, and the airframe line names the applied wing.
TEST(JonesDetailPanel, AWingAppliedFromThePagesTableRetiresTheResultOfTheOldWing) {
    JonesDetailPanel page;
    std::vector<wing::OverlayPtr> overlays;
    page.panel->overlay_callback = [&](const wing::OverlayPtr& o) { overlays.push_back(o); };
    const wing::TargetPtr target = target_of(13.4, 95.0, "A");
    page.set_target(target);
    page.panel->version->setCurrentIndex(1);  // the loading on the multi-stage planform
    const auto apply_tip_chord = [&](double chord) {
        wing::WingAnalysisGeometryEditor* table = page.geometry;
        table->table->item(wing::ROW_CHORD, table->table->columnCount() - 2)->setText(QString::number(chord, 'f', 4));
        ASSERT_TRUE(table->apply_to_airframe());
        ASSERT_NEAR(target->airframe()->planform_stations().back().chord_m, chord, 1e-9);
    };
    const auto run_to_end = [&] {
        ASSERT_TRUE(halvane::testing::pump_until([&] { return page.panel->worker == nullptr; }));
    };
    struct Case {
        const char* when;
        bool result_shown;  // a result of the wing before is on show
        bool running;       // a run on the wing before goes on
        double tip_chord;   // applied
    };
    const Case cases[] = {
        {"after a run", true, false, 0.4},
        {"during a run, a result shown", true, true, 0.35},
        {"during the first run, none shown", false, true, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        if (c.result_shown) {
            page.panel->run_analysis();
            run_to_end();
            ASSERT_TRUE(page.panel->last_result);
        }
        const std::size_t published = overlays.size();
        if (c.running) {
            page.panel->run_analysis();
            ASSERT_NE(page.panel->worker, nullptr);
        }
        apply_tip_chord(c.tip_chord);
        run_to_end();
        EXPECT_FALSE(page.panel->last_result);
        EXPECT_EQ(page.panel->result_label->text(), "計算結果: --");
        EXPECT_FALSE(page.panel->export_button->isEnabled());
        for (const auto& [kind, plot] : page.panel->plots) EXPECT_FALSE(plot->result()) << kind.toStdString();
        EXPECT_EQ(overlays.size(), published);
        EXPECT_EQ(page.panel->progress_label->text(), "主翼の形状が変わりました。もう一度計算してください。");
        EXPECT_TRUE(page.panel->airframe_label->text().contains(
            QString::fromStdString(cformat("S=%.2f m²", target->airframe()->wing_area()))))
            << page.panel->airframe_label->text().toStdString();
    }
    // A run on the applied wing is shown, with the applied tip chord.
    page.panel->run_analysis();
    run_to_end();
    ASSERT_TRUE(page.panel->last_result);
    ASSERT_TRUE(page.panel->last_result->station_chord);
    EXPECT_NEAR(page.panel->last_result->station_chord->tail(1)[0], 0.3, 1e-9);
}

// The XFOIL bar's state written while English is on goes back to Japanese
// with the switch, as the window's other texts do (it stayed "Stopped /
// Error" until the bar's next change).
TEST(JonesPanel, ABarStateWrittenInEnglishFollowsTheSwitchBack) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    testing::ScriptedPrompts prompts;
    JonesPanel panel(nullptr, &prompts);
    panel.version->setCurrentIndex(panel.version->findData(QStringLiteral("xfoil_auto")));
    panel.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&panel));
    ASSERT_TRUE(panel.xfoil_progress->isVisible());
    JonesPanelTestAccess::xfoil_failed(panel, "Interrupted: XFOIL非線形解析を停止しました");
    EXPECT_EQ(panel.xfoil_progress->format(), "Stopped / Error");
    language.manager->set_language("ja", false);
    EXPECT_EQ(panel.xfoil_progress->format(), "停止 / エラー");
    language.manager->set_language("en", false);
    EXPECT_EQ(panel.xfoil_progress->format(), "Stopped / Error");
}

TEST(JonesPanel, SectionPolarsAreShownUsedAndDropped) {
    testing::ScriptedPrompts prompts;
    JonesPanel panel(nullptr, &prompts);
    panel.run_xfoil();  // no target: nothing
    EXPECT_EQ(panel.xfoil_worker, nullptr);
    panel.set_target(target_of(13.4));

    // During a Jones run the preparation is refused.
    JonesWorker idle(aircraft::AircraftSpec{}, {});
    panel.worker = &idle;
    panel.run_xfoil();
    EXPECT_EQ(prompts.shown, QStringList{"計算中|いまの計算が終わってから実行してください。"});
    EXPECT_EQ(panel.xfoil_worker, nullptr);
    panel.worker = nullptr;

    JonesPanelTestAccess::xfoil_progress(panel, 3, 0, "NACA 4412 Re 350000");
    EXPECT_EQ(panel.progress_bar->maximum(), 1);
    EXPECT_EQ(panel.xfoil_progress->value(), 1);
    EXPECT_EQ(panel.xfoil_progress->format(), "XFOIL 解析中 %p %  (%v/%m)");
    EXPECT_EQ(panel.xfoil_status->text(), "NACA 4412 Re 350000");

    std::vector<PolarTable> tables;
    for (double re : {350000.0, 1234567.0}) tables.emplace_back(re, std::vector<double>{0, 5, 10}, std::vector<double>{0.2, 0.7, 1.1}, std::vector<double>{0.01, 0.012, 0.02}, std::vector<double>{0, 0, 0});
    auto family = std::make_shared<const XFoilPolarFamily>(std::move(tables));
    std::vector<wing::SectionCase> cases(2);
    cases[0].airfoil_name = "DAE-11";
    cases[0].chord_m = 0.9;
    cases[1].airfoil_name = "DAE-21";
    cases[1].chord_m = 0.4567;
    JonesPanelTestAccess::xfoil_completed(panel, family, cases);
    EXPECT_EQ(panel.polar_family, family);
    EXPECT_EQ(panel.polar_label->text(),
              "XFOIL 解析のポーラ 2 本  Re = 350,000, 1,234,567\n翼型: DAE-11(0.900 m), DAE-21(0.457 m)");
    EXPECT_EQ(panel.xfoil_progress->format(), "完了 100 %");
    EXPECT_EQ(panel.xfoil_status->text(), "完了: 2 区間 / ポーラ 2 本。「コードを自動設計する」へ進めます。");
    EXPECT_TRUE(std::get<std::shared_ptr<const XFoilPolarFamily>>(JonesPanelTestAccess::settings(panel).at("polar_family")) == family);

    // A failure keeps the family; only a failure that is no stop raises a box.
    JonesPanelTestAccess::xfoil_failed(panel, "XfoilError: XFOIL 6.99が見つかりません");
    JonesPanelTestAccess::xfoil_failed(panel, "Interrupted: XFOIL非線形解析を停止しました");
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown.back(), "XFOIL解析エラー|XfoilError: XFOIL 6.99が見つかりません");
    EXPECT_EQ(panel.xfoil_progress->format(), "停止 / エラー");
    EXPECT_EQ(panel.polar_family, family);
    // The bar's text is no widget text that the language manager swaps: it
    // is set in the language shown.
    set_current_language(LANG_EN);
    JonesPanelTestAccess::xfoil_failed(panel, "Interrupted: XFOIL非線形解析を停止しました");
    set_current_language(LANG_JA);
    EXPECT_EQ(panel.xfoil_progress->format(), "Stopped / Error");

    // A new target drops the family.
    panel.set_target(target_of(12.0));
    EXPECT_FALSE(panel.polar_family);
    EXPECT_EQ(panel.polar_label->text(), "検証用の合成ポーラ（XFOILではありません）");
    EXPECT_EQ(panel.xfoil_progress->format(), "未実行");
}

// A preparation overtaken by a target change or by "外す" delivers nothing,
// and leaves no bar or status of a preparation still going: the panel is back
// on the synthetic polars, and the next run's progress fills its bar.
TEST(JonesPanel, AnOvertakenPreparationLeavesNoPreparingState) {
    std::vector<PolarTable> tables;
    tables.emplace_back(350000.0, std::vector<double>{0, 5, 10}, std::vector<double>{0.2, 0.7, 1.1},
                        std::vector<double>{0.01, 0.012, 0.02}, std::vector<double>{0, 0, 0});
    const auto family = std::make_shared<const XFoilPolarFamily>(std::move(tables));
    const std::vector<wing::SectionCase> cases(3);
    const std::vector<std::pair<const char*, std::function<void(JonesPanel&)>>> overtaken = {
        {"new target", [](JonesPanel& p) { p.set_target(target_of(12.0)); }},
        {"polars dropped", [](JonesPanel& p) { p.clear_polars_button->click(); }},
    };
    for (const auto& [why, overtake] : overtaken) {
        JonesPanel panel;
        panel.set_target(target_of(13.4));
        const int started = JonesPanelTestAccess::polar_generation(panel);
        JonesPanelTestAccess::xfoil_progress(panel, 3, 4, "XFOIL: DAE-11  Re=350,000");
        overtake(panel);
        JonesPanelTestAccess::xfoil_progress(panel, 4, 4, "XFOIL: DAE-21  Re=200,000");
        JonesPanelTestAccess::xfoil_delivered(panel, started, family, cases);
        EXPECT_FALSE(panel.polar_family) << why;
        EXPECT_EQ(panel.polar_label->text(), "検証用の合成ポーラ（XFOILではありません）") << why;
        EXPECT_EQ(panel.xfoil_progress->format(), "未実行") << why;
        EXPECT_EQ(panel.xfoil_progress->value(), 0) << why;
        EXPECT_EQ(panel.xfoil_status->text(), "翼型とレイノルズ数は機体データベースの機体から取ります") << why;
        EXPECT_EQ(panel.progress_bar->maximum(), 100) << why;
        EXPECT_EQ(panel.progress_label->text(), "解析待機中") << why;

        panel.run_analysis();
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; })) << why;
        EXPECT_EQ(panel.progress_bar->value(), 100) << why;

        // A preparation that was not overtaken installs its family.
        JonesPanelTestAccess::xfoil_delivered(panel, JonesPanelTestAccess::polar_generation(panel), family, cases);
        EXPECT_EQ(panel.polar_family, family) << why;
    }
}

TEST(JonesPanel, ExportWritesTheLastResultOrWarns) {
    testing::ScriptedPrompts prompts;
    JonesPanel panel(nullptr, &prompts);
    panel.export_csv();  // no result: no dialog
    EXPECT_TRUE(prompts.shown.isEmpty());
    auto result = std::make_shared<JonesResult>();
    result->y = result->gamma = result->lift_per_span = result->downwash = Eigen::ArrayXd::Ones(3);
    result->local_induced_drag = Eigen::ArrayXd::Ones(3);
    panel.last_result = result;

    halvane::testing::TempDir dir;
    panel.progress_label->setText("前");
    panel.export_csv();  // cancelled
    EXPECT_EQ(panel.progress_label->text(), "前");
    EXPECT_EQ(prompts.shown, QStringList{"Jones 最適翼平面形の結果を保存|jones_optimum_planform.csv|CSV (*.csv)"});
    const QString path = QString::fromStdString((dir.path() / "jones.csv").string());
    prompts.paths.push_back(path);
    panel.export_csv();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "jones.csv"));
    EXPECT_EQ(panel.progress_label->text(), "CSVを保存しました: " + path);

    std::filesystem::create_directory(dir.path() / "blocked.csv");
    prompts.paths.push_back(QString::fromStdString((dir.path() / "blocked.csv").string()));
    panel.export_csv();
    ASSERT_EQ(prompts.shown.size(), 4);
    EXPECT_TRUE(prompts.shown[3].startsWith("CSV保存エラー|"));
    EXPECT_EQ(panel.progress_label->text(), "CSVを保存しました: " + path);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "blocked.csv"));
}

TEST(JonesWorker, ReportsErrorsAndStopsWithoutCompleting) {
    const struct {
        const char* version;
        bool stop;
        const char* message;
    } cases[] = {{"nope", false, "未知の計算法です: nope"}, {"multistage", true, "計算を停止しました"}};
    for (const auto& c : cases) {
        JonesWorker worker(aircraft::AircraftSpec{},
                           {{"version", std::string(c.version)}, {"lift_kgf", 95.0}, {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7}});
        QSignalSpy completed(&worker, &JonesWorker::completed);
        QSignalSpy failed(&worker, &JonesWorker::failed);
        if (c.stop) worker.stop();
        worker.start();
        ASSERT_TRUE(worker.wait(QDeadlineTimer(120000)));
        QCoreApplication::processEvents();
        EXPECT_EQ(completed.count(), 0) << c.version;
        ASSERT_EQ(failed.count(), 1) << c.version;
        const QString text = failed.at(0).at(0).toString();
        EXPECT_TRUE(c.stop ? text == c.message : text.endsWith(QString(": ") + c.message)) << text.toStdString();
    }
}


// A 10 m rectangle of 1 m chord whose wing airfoil is NACA 0012 stored in
// `catalogue`.
aircraft::AircraftSpec naca0012_rectangle(testing::ScopedCatalogue& catalogue) {
    aircraft::AircraftSpec airframe;
    airframe.label = "R";
    airframe.span_m = 10.0;
    airframe.root_chord_m = airframe.tip_chord_m = 1.0;
    airframe.wing_airfoil_id = static_cast<int>(catalogue.add_airfoil("NACA 0012", testing::naca4(0, 0, 12)));
    return airframe;
}

// The panel's XFOIL run against XFOIL's stand-in (tests/airfoil/fake_xfoil),
// which replays its captured preparation of NACA 0012 (alpha -2..4 by 2): the
// captured flow lines are those this airframe's run sends (its Reynolds and
// Mach numbers), `more` angles follow the captured ones, and the stand-in
// stops as `mode` on receiving `stop_at`. A stand-in that stops never
// answers: it exits, or dies on a floating-point trap as XFOIL does.
TEST(JonesPanel, TheXfoilRunGivesItsPolarsOrReportsAFailingXfoil) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    const testing::PrivateDisplayStop display;
    struct Case {
        const char* name;
        double alpha_start;
        std::vector<std::string> more;
        const char* stop_at;  // null: the stand-in answers to the end
        const char* mode;
    };
    const Case cases[] = {
        {"the whole sweep", -2.0, {}, nullptr, nullptr},
        {"exits while loading the airfoil", -2.0, {}, "LOAD input.dat", "exit"},
        {"crashes on the second angle", -2.0, {}, "ALFA 2.00000", "crash"},
        // Four angles (a polar's least) solved before the child ends, and
        // the child that takes over for -6 ends too (it replays the capture
        // from its start).
        {"crashes after four angles", -6.0, {"ALFA -4.00000"}, "ALFA -4.00000", "crash"},
        {"exits after four angles", -6.0, {"ALFA -4.00000"}, "ALFA -4.00000", "exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedCatalogue catalogue;  // no stored run to reuse
        database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
        const aircraft::AircraftSpec airframe = naca0012_rectangle(catalogue);
        testing::ScriptedPrompts prompts;
        JonesPanel panel(nullptr, &prompts);
        panel.set_target(std::make_shared<wing::AirframeTarget>(airframe));
        panel.speed->setValue(10.0);
        panel.rho->setValue(1.0);
        panel.mu->setValue(1e-05);  // Re = 10 m/s · 1 m / (1e-5 m²/s) = 1e6, as captured
        panel.xfoil_alpha_start->setValue(c.alpha_start);
        panel.xfoil_alpha_end->setValue(4.0);
        panel.xfoil_alpha_step->setValue(2.0);

        const std::vector<wing::SectionCase> sections = wing::section_cases(airframe, 10.0, 1e-05);
        ASSERT_EQ(sections.size(), 1u);
        Json steps = parse_json(testing::read_file(std::string(TRANSCRIPTS) + "/prepare_naca0012.json")).at("steps");
        for (Json& step : steps) {
            const std::string line = step.contains("in") ? step.at("in").get<std::string>() : "";
            if (line.starts_with("VISC ")) step["in"] = "VISC " + format_fixed(sections[0].reynolds, 1);
            if (line.starts_with("MACH ")) step["in"] = "MACH " + format_fixed(10.0 / wing::SPEED_OF_SOUND_MPS, 5);
        }
        // The further angles come before the closing PACC, the last line.
        ASSERT_EQ(steps[steps.size() - 2].at("in"), "PACC");
        for (const std::string& more : c.more) steps.insert(steps.end() - 2, Json{{"in", more}});
        const std::filesystem::path script = catalogue.dir / "script.json";
        testing::write_file(script, dump_json(Json{{"steps", steps}}));
        std::list<ScopedEnv> env;
        env.emplace_back("FAKE_XFOIL_TRANSCRIPT", script.string());
        if (c.stop_at) {
            const long line = testing::input_number(script.string(), c.stop_at);
            ASSERT_GT(line, 0);
            env.emplace_back("FAKE_XFOIL_STOP_AFTER", std::to_string(line));
            env.emplace_back("FAKE_XFOIL_STOP_MODE", std::string(c.mode));
        }

        panel.xfoil_button->click();
        ASSERT_NE(panel.xfoil_worker, nullptr);
        EXPECT_FALSE(panel.xfoil_button->isEnabled());
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
        testing::settle();
        EXPECT_TRUE(panel.xfoil_button->isEnabled());
        if (!c.stop_at) {
            EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
            ASSERT_TRUE(panel.polar_family);
            ASSERT_EQ(panel.polar_family->tables.size(), 1u);
            const PolarTable& polar = panel.polar_family->tables[0];
            EXPECT_NEAR(polar.reynolds, 1e6, 1e-3);
            ASSERT_EQ(polar.alpha_deg.size(), 4);
            EXPECT_NEAR(polar.alpha_deg[2], 2.0, 1e-9);
            EXPECT_NEAR(polar.cl[2], 0.2142, 1e-6);  // the captured polar's row
            EXPECT_NEAR(polar.cd[2], 0.0058, 1e-6);
            EXPECT_EQ(panel.polar_label->text(), "XFOIL 解析のポーラ 1 本  Re = 1,000,000\n翼型: NACA 0012(1.000 m)");
            EXPECT_EQ(panel.xfoil_status->text(), "完了: 1 区間 / ポーラ 1 本。「コードを自動設計する」へ進めます。");
            EXPECT_EQ(panel.xfoil_progress->format(), "完了 100 %");
            continue;
        }
        // No polar is installed, none of the run is kept for reuse, and the
        // warning names the child's end.
        EXPECT_FALSE(panel.polar_family);
        EXPECT_EQ(panel.polar_label->text(), "検証用の合成ポーラ（XFOILではありません）");
        EXPECT_EQ(panel.xfoil_progress->format(), "停止 / エラー");
        EXPECT_FALSE(panel.xfoil_status->text().startsWith("完了"));
        ASSERT_EQ(prompts.shown.size(), 1);
        const QString warning = prompts.shown[0];
        EXPECT_TRUE(warning.startsWith("XFOIL解析エラー|XfoilError: ") &&
                    warning.contains("XFOIL プロセスが予期せず終了しました"))
            << warning.toStdString();
        EXPECT_EQ(panel.xfoil_status->text(), warning.mid(warning.indexOf('|') + 1));
        EXPECT_EQ(testing::query_int(catalogue.path, "SELECT COUNT(*) FROM analysis_runs WHERE status <> 'failed'"), 0);
    }
}

}  // namespace
}  // namespace halvane::jones

namespace halvane::jones {
namespace {

// The stand-in's script of NACA 0012 (alpha -2..4 by 2) for the one section
// of `airframe` at `speed` (its Reynolds and Mach numbers as the run sends them).
void write_polar_script(const std::filesystem::path& script, const aircraft::AircraftSpec& airframe, double speed,
                        double nu) {
    const std::vector<wing::SectionCase> sections = wing::section_cases(airframe, speed, nu);
    ASSERT_EQ(sections.size(), 1u);
    Json steps = parse_json(testing::read_file(std::string(TRANSCRIPTS) + "/prepare_naca0012.json")).at("steps");
    for (Json& step : steps) {
        const std::string line = step.contains("in") ? step.at("in").get<std::string>() : "";
        if (line.starts_with("VISC ")) step["in"] = "VISC " + format_fixed(sections[0].reynolds, 1);
        if (line.starts_with("MACH ")) step["in"] = "MACH " + format_fixed(speed / wing::SPEED_OF_SOUND_MPS, 5);
    }
    testing::write_file(script, dump_json(Json{{"steps", steps}}));
}

// A Jones panel on a 10 m rectangle of 1 m chord on NACA 0012, the chord
// design on XFOIL polars, whose stand-in reads its script from `script`: at
// 10 m/s, ρ 1 and μ 1e-5 the section's Re = 10 m/s · 1 m / (1e-5 m²/s) =
// 1,000,000; angles −2° to 4° by 2°.
struct JonesOnPreparedPolars {
    testing::PrivateDisplayStop display;
    testing::ScopedCatalogue catalogue;
    std::shared_ptr<wing::AirframeTarget> target;
    testing::ScriptedPrompts prompts;
    std::unique_ptr<JonesPanel> panel;
    std::filesystem::path script = catalogue.dir / "script.json";
    ScopedEnv transcript{"FAKE_XFOIL_TRANSCRIPT", script.string()};

    JonesOnPreparedPolars() {
        database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
        const aircraft::AircraftSpec airframe = naca0012_rectangle(catalogue);
        target = std::make_shared<wing::AirframeTarget>(airframe);
        panel = std::make_unique<JonesPanel>(nullptr, &prompts);
        panel->set_target(target);
        panel->version->setCurrentIndex(panel->version->findData(QStringLiteral("xfoil_auto")));
        panel->speed->setValue(10.0);
        panel->rho->setValue(1.0);
        panel->mu->setValue(1e-05);
        panel->xfoil_alpha_start->setValue(-2.0);
        panel->xfoil_alpha_end->setValue(4.0);
        panel->xfoil_alpha_step->setValue(2.0);
    }
};

// The refusal of a run on polars prepared at Re 1,000,000, %1 the Reynolds
// number of the conditions now.
constexpr const char* REFUSED_FOR_OTHER_POLARS =
    "用意したポーラは別の条件のものです（用意した区間: NACA 0012 Re=1,000,000 / いまの条件の区間: NACA 0012 "
    "Re=%1）。「XFOIL解析」でポーラを用意し直すか、「外す」で合成ポーラに戻してください。";

// Polars prepared (by XFOIL's stand-in) for one speed and chord were used by
// a chord design at another speed or after the chord changed: the design
// blended polars of other Reynolds numbers and said so only by naming them.
// The run is refused then, with both Reynolds numbers named, and goes as
// before on the conditions the polars were prepared for, or once they are
// prepared again.
TEST(JonesPanel, PolarsOfOtherReynoldsNumbersAreNotUsedSilently) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    JonesOnPreparedPolars on;
    const std::shared_ptr<wing::AirframeTarget>& target = on.target;
    testing::ScriptedPrompts& prompts = on.prompts;
    JonesPanel& panel = *on.panel;
    const std::filesystem::path& script = on.script;
    const auto prepare = [&](double speed) {
        write_polar_script(script, *target->airframe(), speed, 1e-05);
        panel.xfoil_button->click();
        ASSERT_NE(panel.xfoil_worker, nullptr);
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
        ASSERT_TRUE(panel.polar_family);
    };
    const auto runs = [&] {
        panel.run_analysis();
        const bool started = panel.worker != nullptr;
        EXPECT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
        return started;
    };
    prepare(10.0);
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

    // The conditions the polars were prepared for: the run goes on them.
    EXPECT_TRUE(runs());
    EXPECT_FALSE(panel.progress_label->text().contains("別の条件")) << panel.progress_label->text().toStdString();

    const QString shown = panel.result_label->text();
    const QString refused = REFUSED_FOR_OTHER_POLARS;
    // Another speed, and then another chord at the speed of the polars.
    panel.speed->setValue(12.0);
    EXPECT_FALSE(runs());
    EXPECT_EQ(panel.progress_label->text(), refused.arg("1,200,000"));
    EXPECT_FALSE(contains_japanese(english_form(panel.progress_label->text().toStdString())))
        << english_form(panel.progress_label->text().toStdString());
    panel.speed->setValue(10.0);
    target->editable_airframe()->root_chord_m = target->editable_airframe()->tip_chord_m = 0.8;
    EXPECT_FALSE(runs());
    EXPECT_EQ(panel.progress_label->text(), refused.arg("800,000"));
    EXPECT_EQ(panel.result_label->text(), shown);  // the result before stays
    // The same conditions again: the polars serve.
    target->editable_airframe()->root_chord_m = target->editable_airframe()->tip_chord_m = 1.0;
    EXPECT_TRUE(runs());

    // Prepared again for the new speed, the polars serve that speed.
    panel.speed->setValue(12.0);
    prepare(12.0);
    EXPECT_NEAR(panel.polar_family->reynolds_values()[0], 1.2e6, 1e-3);
    EXPECT_TRUE(runs());
    EXPECT_FALSE(panel.progress_label->text().contains("別の条件")) << panel.progress_label->text().toStdString();
    // The first two versions use no polars: never refused for them.
    panel.speed->setValue(8.0);
    panel.version->setCurrentIndex(panel.version->findData(QStringLiteral("multistage")));
    EXPECT_TRUE(runs());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
}

// A run started while a preparation goes takes the shared progress bar: its
// percent is no longer drawn on the preparation's count (where a value above
// the count was not shown at all) and the preparation's messages do not
// write over the run's; the preparation reports on its own bar. Each job's
// bar is named after it.
TEST(JonesPanel, TheSharedBarFollowsOneJobAtATime) {
    testing::ScriptedPrompts prompts;
    JonesPanel panel(nullptr, &prompts);
    panel.set_target(target_of(13.4));
    // A preparation going: the shared bar counts its cases.
    JonesPanelTestAccess::xfoil_progress(panel, 1, 4, "XFOIL: DAE-11  Re=350,000");
    EXPECT_EQ(panel.progress_bar->maximum(), 4);
    EXPECT_EQ(panel.progress_bar->format(), "XFOIL 準備 %v/%m");

    panel.version->setCurrentIndex(panel.version->findData(QStringLiteral("multistage")));
    panel.run_analysis();
    ASSERT_NE(panel.worker, nullptr);
    EXPECT_EQ(panel.progress_bar->maximum(), 100);
    EXPECT_EQ(panel.progress_bar->format(), "Jones 計算 %p%");
    JonesPanelTestAccess::xfoil_progress(panel, 2, 4, "XFOIL: DAE-21  Re=200,000");
    EXPECT_EQ(panel.progress_bar->maximum(), 100);
    EXPECT_NE(panel.progress_label->text(), "XFOIL: DAE-21  Re=200,000");
    EXPECT_EQ(panel.xfoil_progress->value(), 2);
    EXPECT_EQ(panel.xfoil_progress->maximum(), 4);
    EXPECT_EQ(panel.xfoil_status->text(), "XFOIL: DAE-21  Re=200,000");
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
    EXPECT_EQ(panel.progress_bar->value(), 100);
    EXPECT_EQ(panel.progress_bar->maximum(), 100);
    EXPECT_EQ(panel.progress_label->text(), "Jones 最適翼平面形の計算が終わりました");

    // The preparation's end is told on its own bar and status; the run's end stays shown.
    std::vector<PolarTable> tables;
    tables.emplace_back(350000.0, std::vector<double>{0, 5, 10}, std::vector<double>{0.2, 0.7, 1.1},
                        std::vector<double>{0.01, 0.012, 0.02}, std::vector<double>{0, 0, 0});
    JonesPanelTestAccess::xfoil_completed(panel, std::make_shared<const XFoilPolarFamily>(std::move(tables)),
                                          std::vector<wing::SectionCase>(2));
    EXPECT_EQ(panel.progress_label->text(), "Jones 最適翼平面形の計算が終わりました");
    EXPECT_EQ(panel.progress_bar->format(), "Jones 計算 %p%");
    EXPECT_EQ(panel.xfoil_progress->format(), "完了 100 %");
    JonesPanelTestAccess::xfoil_failed(panel, "XfoilError: XFOIL 6.99が見つかりません");
    EXPECT_EQ(panel.progress_label->text(), "Jones 最適翼平面形の計算が終わりました");
    EXPECT_EQ(panel.xfoil_status->text(), "XfoilError: XFOIL 6.99が見つかりません");

    // In English the bar's name is English.
    set_current_language(LANG_EN);
    panel.run_analysis();
    set_current_language(LANG_JA);
    EXPECT_EQ(panel.progress_bar->format(), "Jones run %p%");
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
}

// A run refused because the polars are for other Reynolds numbers, while a
// preparation for the new conditions goes (XFOIL's stand-in answering two
// angles, then going quiet): the preparation's progress lines wrote over the
// refusal on the shared text within moments. The refusal stays until the
// user acts (here: the stop) or the preparation ends, whose end answers it.
TEST(JonesPanel, ARefusedRunStaysToldWhileAPreparationReports) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    JonesOnPreparedPolars on;
    const std::shared_ptr<wing::AirframeTarget>& target = on.target;
    testing::ScriptedPrompts& prompts = on.prompts;
    JonesPanel& panel = *on.panel;
    const std::filesystem::path& script = on.script;
    write_polar_script(script, *target->airframe(), 10.0, 1e-05);
    panel.xfoil_button->click();
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
    ASSERT_TRUE(panel.polar_family);

    const QString refused = QString(REFUSED_FOR_OTHER_POLARS).arg("1,200,000");
    panel.speed->setValue(12.0);
    write_polar_script(script, *target->airframe(), 12.0, 1e-05);
    {
        // The stand-in stops answering at the third angle.
        const ScopedEnv stop_after("FAKE_XFOIL_STOP_AFTER",
                                   std::to_string(testing::input_number(script.string(), "ALFA 2.00000")));
        const ScopedEnv stop_mode("FAKE_XFOIL_STOP_MODE", "hang");
        panel.xfoil_button->click();
        ASSERT_NE(panel.xfoil_worker, nullptr);
        panel.run_analysis();
        EXPECT_EQ(panel.worker, nullptr);
        EXPECT_EQ(panel.progress_label->text(), refused);
        // The preparation's progress line (sent as its case begins, before
        // the stand-in goes quiet): on its own status only.
        ASSERT_TRUE(halvane::testing::pump_until(
            [&] { return panel.xfoil_status->text().startsWith("XFOIL: NACA 0012"); }));
        EXPECT_EQ(panel.xfoil_status->text(), "XFOIL: NACA 0012  Re=1,200,000");
        EXPECT_EQ(panel.progress_label->text(), refused);
        // The user's stop is told in its place.
        panel.cancel_analysis();
        EXPECT_EQ(panel.progress_label->text(), "停止要求を送信しました…");
        ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
    }
    EXPECT_FALSE(panel.progress_label->text().contains("別の条件")) << panel.progress_label->text().toStdString();

    // Refused again while a preparation runs to its end: the end is told, and
    // the run then goes on the polars prepared.
    panel.xfoil_button->click();
    ASSERT_NE(panel.xfoil_worker, nullptr);
    panel.run_analysis();
    EXPECT_EQ(panel.progress_label->text(), refused);
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.xfoil_worker == nullptr; }));
    EXPECT_EQ(panel.progress_label->text(),
              "XFOIL 解析が終わりました（1 区間 / ポーラ 1 本）。そのまま「コードを自動設計する」を押してください。");
    ASSERT_TRUE(panel.polar_family);
    EXPECT_NEAR(panel.polar_family->reynolds_values()[0], 1.2e6, 1e-3);
    panel.run_analysis();
    EXPECT_NE(panel.worker, nullptr);
    ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
}

}  // namespace
}  // namespace halvane::jones

namespace halvane::jones {
namespace {

// The Jones window at its default size and on a laptop's screen, in either
// language: once a run is done, its run row, its text and its plots are in
// the window's view together, with no scrolling by the user. The run's text
// stood above the plots and pushed them below the window's edge (on the
// laptop the plots started 300 px below it).
TEST(JonesDetailPanel, ARunsAnswerIsInViewWithoutScrolling) {
    wing::analysis_host_factories().jones_detail = [](QWidget*) -> wing::MethodGroup* { return new JonesDetailPanel; };
    halvane::testing::InstalledLanguage language;
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 800)}) {
        for (const char* code : {"ja", "en"}) {
            SCOPED_TRACE(std::string(code) + " " + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
            language.manager->set_language(code, false);
            wing::WingMethodDialog w(wing::METHOD_JONES, target_of(13.4), {});
            w.setGeometry(wing::WingMethodDialog::placement(wing::METHOD_JONES, QRect(QPoint(0, 0), screen)));
            w.show();
            ASSERT_TRUE(halvane::testing::window_exposed(&w));
            halvane::testing::settle();
            auto* page = w.findChild<JonesDetailPanel*>();
            ASSERT_NE(page, nullptr);
            QScrollArea* area = nullptr;
            for (auto* a : w.findChildren<QScrollArea*>())
                if (a->widget() == page) area = a;
            ASSERT_NE(area, nullptr);
            JonesPanel* panel = page->panel;
            panel->run_analysis();
            ASSERT_TRUE(halvane::testing::pump_until([&] { return panel->worker == nullptr; }));
            ASSERT_TRUE(panel->last_result);
            ASSERT_GT(panel->result_label->text().count('\n'), 5);  // a run's text of many lines
            halvane::testing::settle();
            const QRect view = area->viewport()->rect();
            for (QWidget* shown : std::initializer_list<QWidget*>{panel->run_button, page->result_view, panel->result_tabs}) {
                const QRect at(shown->mapTo(area->viewport(), QPoint(0, 0)), shown->size());
                EXPECT_TRUE(view.contains(at)) << shown->metaObject()->className() << " at " << at.y() << "+"
                                               << at.height() << " in a view of " << view.height() << " px";
            }
            EXPECT_GE(panel->result_tabs->height(), 290);
        }
    }
}

}  // namespace
}  // namespace halvane::jones
