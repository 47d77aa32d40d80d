// The span-loading method tabs driven by a test host, as the analysis page
// will drive them: target, run on the worker thread, summary, plots, CSV,
// overlay; stale results after a change of target; failures; the host
// helpers; and each method's own inputs.
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

#include "aircraft/section_zero_lift.h"
#include "common/number_text.h"
#include "common/language.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/ginbon_vlm.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lotz_lifting_line.h"
#include "wing/morphing_wing_ll.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {
namespace {

using halvane::testing::read_file;
using halvane::testing::TempDir;
using span_loading_host::field;
using span_loading_host::HostedTab;
using span_loading_host::target_of;
using span_loading_host::wait_idle;

// The modelling view as far as the tabs see it.
struct View : QObject {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    TargetPtr target() {
        return std::make_shared<WidgetTarget>(this, [this] { return &airframe; });
    }
};

std::string summary(const SpanLoadingTab& tab) { return tab.result_text->toPlainText().toStdString(); }

// What each method's default inputs must give: the solver's own result.
struct Expectation {
    const char* first_line;
    const char* overlay_label;
    const char* csv_name;
    std::function<double(const aircraft::AircraftSpec&)> default_cl;
    std::function<double(const SpanLoadingOutcome&)> run_cl;
};

// The zero-lift box's value on a new target: the sections' angle in its two
// decimals.
double box_zero_lift(const aircraft::AircraftSpec& a) {
    return std::round(aircraft::sections_zero_lift_deg(a) * 100.0) / 100.0;
}

const std::map<std::string, Expectation>& expectations() {
    static const std::map<std::string, Expectation> all{
        {"prandtl",
         {"Zudezuz / Prandtl フーリエ級数・線形揚力線理論", "Prandtl 揚力線理論", "zudezuz_prandtl_lifting_line.csv",
          [](const aircraft::AircraftSpec& a) {
              PrandtlSettings s;
              s.fallback_lift_slope = 6.2832;
              s.fallback_zero_lift_deg = box_zero_lift(a);
              return analyze_prandtl(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<PrandtlResult>()->cl; }}},
        {"multhopp",
         {"Multhopp 選点法・線形揚力線理論", "Multhopp 揚力線理論", "multhopp_lifting_line.csv",
          [](const aircraft::AircraftSpec& a) {
              MulthoppSettings s;
              s.lift_curve_slope = 6.2832;
              s.zero_lift_deg = box_zero_lift(a);
              return analyze_multhopp(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<MulthoppResult>()->cl; }}},
        {"lotz",
         {"Lotz (1931) Fourier揚力線法", "Lotz 揚力線理論", "lotz_lifting_line.csv",
          [](const aircraft::AircraftSpec& a) {
              LotzSettings s;
              s.c1 = 3.1416;
              s.zero_lift_deg = box_zero_lift(a);
              return analyze_lotz(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<LotzResult>()->cl; }}},
        {"schrenk",
         {"シュレンクの近似法 (NACA TM-948)", "Schrenk 近似 揚力分布", "schrenk_lift.csv",
          [](const aircraft::AircraftSpec& a) {
              SchrenkSettings s;
              s.slope_2d_per_rad = 6.283;
              s.zero_lift_deg = box_zero_lift(a);
              return analyze_schrenk(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<SchrenkResult>()->cl; }}},
        {"tani",
         {"谷 平均値法・逐次近似", "Tani 揚力線理論", "tani_lifting_line.csv",
          [](const aircraft::AircraftSpec& a) {
              TaniSettings s;
              s.zero_lift_deg = box_zero_lift(a);
              return analyze_tani(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<TaniResult>()->cl; }}},
        {"mutterperl",
         {"Mutterperl NACA TN-834  NACA TN-834 式(15) 4点選点・数値解", "Mutterperl 揚力線理論",
          "mutterperl_tn834.csv", [](const aircraft::AircraftSpec& a) { return analyze_mutterperl(a).cl; },
          [](const SpanLoadingOutcome& o) { return o.record_as<MutterperlResult>()->cl; }}},
        {"falkner",
         {"Falkner R&M 1910  Layout 3 — 96渦", "Falkner 渦格子(揚力面)", "falkner_loading.csv",
          [](const aircraft::AircraftSpec& a) {
              FalknerSettings s;
              s.zero_lift_deg = box_zero_lift(a);
              return analyze_falkner(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<FalknerResult>()->cl; }}},
        {"sivells",
         {"Sivells & Neely — NACA TN 1269 非線形揚力線法", "Sivells (TN 1269) 揚力線", "sivells_tn1269.csv",
          [](const aircraft::AircraftSpec& a) { return analyze_sivells(a).cl; },
          [](const SpanLoadingOutcome& o) { return o.record_as<SivellsResult>()->cl; }}},
        {"lippisch",
         {"Lippisch (1935) 翼幅方向揚力分布法", "Lippisch 揚力線理論", "lippisch_lifting_line.csv",
          [](const aircraft::AircraftSpec& a) {
              LippischSettings s;
              s.lift_slope_per_rad = 5.592;
              return analyze_lippisch(a, s).cl;
          },
          [](const SpanLoadingOutcome& o) { return o.record_as<LippischResult>()->cl; }}},
    };
    return all;
}

TEST(SpanLoadingTabs, EveryMethodRunsShowsExportsAndPublishes) {
    TempDir dir;
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    for (std::string_view key : SPAN_LOADING_METHOD_KEYS) {
        SCOPED_TRACE(std::string(key));
        const Expectation& expect = expectations().at(std::string(key));
        HostedTab tab(key);
        EXPECT_EQ(tab.conditions->title(), "解析条件");
        EXPECT_EQ(tab.airframe_label->text(), "機体未選択");
        tab.set_target(target_of(glider));
        EXPECT_TRUE(tab.airframe_label->text().startsWith(QString::fromStdString(glider.label + "  b=13.40 m  S=")));
        EXPECT_TRUE(tab.run_button->isEnabled());

        tab.run_analysis();
        EXPECT_TRUE(tab.running());
        EXPECT_FALSE(tab.run_button->isEnabled());
        EXPECT_TRUE(tab.cancel_button->isEnabled());
        tab.run_analysis();  // refused while running
        ASSERT_TRUE(wait_idle(tab));
        EXPECT_TRUE(tab.warnings.empty()) << (tab.warnings.empty() ? "" : tab.warnings[0].second.toStdString());
        ASSERT_TRUE(tab.last_result());
        EXPECT_EQ(summary(tab).substr(0, summary(tab).find('\n')), expect.first_line);
        EXPECT_DOUBLE_EQ(expect.run_cl(*tab.last_result()), expect.default_cl(glider));
        EXPECT_TRUE(tab.run_button->isEnabled());
        EXPECT_FALSE(tab.cancel_button->isEnabled());
        EXPECT_TRUE(tab.export_button->isEnabled());
        for (const auto& [page, plot] : tab.plots) EXPECT_TRUE(plot->data) << page;

        // The overlay has stations on both halves, signed.
        ASSERT_EQ(tab.overlays.size(), 1u);
        const AnalysisOverlay& overlay = *tab.overlays[0];
        EXPECT_EQ(overlay.label, expect.overlay_label);
        EXPECT_EQ(overlay.method, "lifting_line");
        EXPECT_EQ(overlay.summary.rfind("CL ", 0), 0u);
        EXPECT_LT(overlay.eta.minCoeff(), -0.5);
        EXPECT_GT(overlay.eta.maxCoeff(), 0.5);
        EXPECT_TRUE(overlay.lift && overlay.lift->size() == overlay.eta.size());

        // CSV: byte-order mark, CR LF, one row per station.
        tab.answer = QString::fromStdString((dir / (std::string(key) + ".csv")).string());
        tab.export_csv();
        EXPECT_EQ(tab.asked_name.toStdString(), expect.csv_name);
        const std::string csv = read_file(dir / (std::string(key) + ".csv"));
        EXPECT_EQ(csv.rfind(key == "sivells" ? "\xEF\xBB\xBFy_m,eta,z_m,chord_m" : "\xEF\xBB\xBFy_m,eta,chord_m", 0), 0u);
        EXPECT_GE(std::count(csv.begin(), csv.end(), '\n'), key == "falkner" || key == "sivells" ? 22 : 82);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::count(csv.begin(), csv.end(), '\r'));
        EXPECT_TRUE(tab.warnings.empty());
    }
}

// The methods that compute the wing as a straight one say in their summary
// which sweep they leave out; those that take it in say nothing of it.
TEST(SpanLoadingTabs, StraightWingMethodsNameTheSweepTheyLeaveOut) {
    const std::map<std::string_view, bool> leaves_sweep_out{
        {"prandtl", true}, {"multhopp", true}, {"lotz", true},        {"schrenk", true}, {"tani", true},
        {"sivells", true}, {"lippisch", true}, {"mutterperl", false}, {"falkner", false}};
    const std::string note = "\nこの方法では後退角 20.0° を考慮しません(直線翼として計算)";
    const std::string english = "\nThis method leaves out the sweep of 20.0° (computed as a straight wing)";
    for (const auto& [key, leaves_out] : leaves_sweep_out) {
        for (const double sweep : {0.0, 20.0}) {
            SCOPED_TRACE(std::string(key) + " at " + format_real(sweep, 1) + "°");
            aircraft::AircraftSpec swept = aircraft::glider_airframe();
            swept.sweep_deg = sweep;
            HostedTab tab(key);
            tab.set_target(target_of(swept));
            tab.run_analysis();
            ASSERT_TRUE(wait_idle(tab));
            ASSERT_TRUE(tab.last_result());
            const bool noted = leaves_out && sweep > 0.0;
            EXPECT_EQ(summary(tab).find(note) != std::string::npos, noted) << summary(tab);
            EXPECT_EQ(english_form(summary(tab)).find(english) != std::string::npos, noted)
                << english_form(summary(tab));
        }
    }
    EXPECT_EQ(left_out_sweep_note(-20.0), "\nこの方法では後退角 -20.0° を考慮しません(直線翼として計算)");
    EXPECT_EQ(left_out_sweep_note(LEFT_OUT_SWEEP_LIMIT_DEG), "");
}

TEST(SpanLoadingTabs, ResultsOfAChangedTargetAreMarkedNotDrawnNorPublished) {
    // A different target set while the run goes on.
    HostedTab tab("multhopp");
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    tab.set_target(target_of(aircraft::human_powered_airframe()));
    EXPECT_FALSE(tab.run_button->isEnabled());
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind(SpanLoadingTab::STALE_NOTE, 0), 0u);
    EXPECT_NE(summary(tab).find("Multhopp 選点法"), std::string::npos);
    EXPECT_FALSE(tab.last_result());
    EXPECT_FALSE(tab.plots.begin()->second->data);
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_TRUE(tab.overlays.empty());
    EXPECT_TRUE(tab.run_button->isEnabled());

    // The airframe of the same view edited during the run.
    View view;
    HostedTab edited("falkner");
    edited.set_target(view.target());
    edited.run_analysis();
    view.airframe.span_m = 15.0;
    ASSERT_TRUE(wait_idle(edited));
    EXPECT_EQ(summary(edited).rfind(SpanLoadingTab::STALE_NOTE, 0), 0u);
    EXPECT_TRUE(edited.overlays.empty());
    // Run again on the edited airframe: shown and published.
    edited.run_analysis();
    ASSERT_TRUE(wait_idle(edited));
    EXPECT_TRUE(edited.last_result());
    EXPECT_EQ(edited.overlays.size(), 1u);

    // The target removed during the run: nothing drawn, and no run button.
    HostedTab removed("schrenk");
    removed.set_target(target_of(aircraft::glider_airframe()));
    removed.run_analysis();
    removed.set_target(nullptr);
    ASSERT_TRUE(wait_idle(removed));
    EXPECT_FALSE(removed.last_result());
    EXPECT_FALSE(removed.run_button->isEnabled());
    EXPECT_EQ(removed.airframe_label->text(), "機体未選択");
}

TEST(SpanLoadingTabs, ResultsOfChangedConditionsAreMarkedNotDrawnNorPublished) {
    // The angle changed while the run goes on: the result is of the old one.
    HostedTab tab("multhopp");
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    tab.alpha->setValue(tab.alpha->value() + 2.0);
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind(SpanLoadingTab::CONDITIONS_STALE_NOTE, 0), 0u);
    EXPECT_FALSE(tab.last_result());
    EXPECT_FALSE(tab.plots.begin()->second->data);
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_TRUE(tab.overlays.empty());
    // Run again at the new angle: shown and published.
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_TRUE(tab.last_result());
    EXPECT_EQ(tab.overlays.size(), 1u);
}

// Two methods read more of the airframe than its main wing: the textbook
// lattice builds the tail surfaces with the wing (a doubled tail moved the
// glider's neutral point from 0.79 to 1.47 MAC), and Sivells's sections take
// the airframe's drag base and lift limits. Such an input changed during the
// run leaves the result stale, though the wing is as it was.
TEST(SpanLoadingTabs, ResultsOfOtherAirframeInputsChangedDuringTheRunAreMarked) {
    const struct {
        const char* key;
        std::function<void(aircraft::AircraftSpec&)> edit;
    } cases[] = {
        {"katz", [](aircraft::AircraftSpec& a) { a.tail_span_m *= 2.0; }},
        {"katz", [](aircraft::AircraftSpec& a) { a.wing_z_m += 0.3; }},
        {"sivells", [](aircraft::AircraftSpec& a) { a.flight_cl_max = 0.6; }},
        {"sivells", [](aircraft::AircraftSpec& a) { a.flight_cd0 *= 2.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        View view;
        HostedTab tab(c.key);
        tab.set_target(view.target());
        tab.run_analysis();
        c.edit(view.airframe);
        ASSERT_TRUE(wait_idle(tab));
        EXPECT_EQ(summary(tab).rfind(SpanLoadingTab::STALE_NOTE, 0), 0u) << summary(tab);
        EXPECT_FALSE(tab.last_result());
        EXPECT_FALSE(tab.export_button->isEnabled());
        EXPECT_TRUE(tab.overlays.empty());
        // Run again on the edited airframe: shown and published.
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        EXPECT_TRUE(tab.last_result());
        EXPECT_EQ(tab.overlays.size(), 1u);
    }
}

// A run that fails after its target or its conditions changed failed for
// what is no longer on show: its error is marked as the earlier one's and
// opens no warning box, which would blame the wing or the boxes now shown.
TEST(SpanLoadingTabs, FailuresOfAChangedTargetOrConditionsAreMarkedNotWarned) {
    // The linear Weissinger method refuses a pointed tip (a chord of 0).
    aircraft::AircraftSpec pointed = halvane::testing::tapered_wing(10.0, 1.0, 0.0);
    HostedTab tab("weissinger");
    tab.set_target(target_of(pointed));
    tab.run_analysis();
    tab.set_target(target_of(aircraft::glider_airframe()));
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind(std::string(SpanLoadingTab::STALE_FAILURE_NOTE) + "\n線形Weissinger解析エラー:\n", 0), 0u)
        << summary(tab);
    EXPECT_TRUE(tab.warnings.empty());
    EXPECT_TRUE(tab.run_button->isEnabled());
    // The same failure on the wing on show is told and warned as before.
    tab.set_target(target_of(pointed));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind("線形Weissinger解析エラー:\n", 0), 0u) << summary(tab);
    EXPECT_EQ(tab.warnings.size(), 1u);

    // Five passes do not settle Tani's relaxation; the count raised during
    // the run is not the one that failed.
    HostedTab tani("tani");
    tani.set_target(target_of(halvane::testing::rectangular_wing(4.0)));
    auto* passes = field<QSpinBox>(tani, "最大逐次近似回数:");
    ASSERT_TRUE(passes);
    passes->setValue(5);
    tani.run_analysis();
    passes->setValue(100);
    ASSERT_TRUE(wait_idle(tani));
    EXPECT_EQ(summary(tani).rfind(std::string(SpanLoadingTab::CONDITIONS_STALE_FAILURE_NOTE) + "\n谷法解析エラー:\n", 0),
              0u)
        << summary(tani);
    EXPECT_TRUE(tani.warnings.empty());
}

// Where the mean-value share would overshoot for hundreds of passes, Tani's
// run takes a smaller one and its summary names it.
TEST(SpanLoadingTabs, TaniSummaryNamesTheShareItTook) {
    HostedTab tab("tani");
    tab.set_target(target_of(halvane::testing::rectangular_wing(4.5)));
    field<QSpinBox>(tab, "谷法の指定点数:")->setValue(4);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    const auto r = tab.last_result()->record_as<TaniResult>();
    ASSERT_TRUE(r);
    EXPECT_LT(r->relaxation, 0.5);
    EXPECT_NE(summary(tab).find("\n収束: " + std::to_string(r->convergence.iterations()) + " 回   緩和率 " +
                                format_real(r->relaxation, 3) + "   AR "),
              std::string::npos)
        << summary(tab);
}

// Outboard of its last station (0.9 of the semispan) Tani's loading is the
// family's extrapolation, several times the true tip loading on a wing with
// washout: the summary of a run on a twisted wing says so, in either
// language, and that of an untwisted one does not.
TEST(SpanLoadingTabs, TaniSaysItsTipLoadingIsAnExtrapolationOnATwistedWing) {
    for (const double twist : {0.0, -3.0}) {
        SCOPED_TRACE(twist);
        aircraft::AircraftSpec wing = halvane::testing::rectangular_wing(8.0);
        wing.twist_deg = twist;
        HostedTab tab("tani");
        tab.set_target(target_of(wing));
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        ASSERT_TRUE(tab.last_result());
        const std::string note = tani_twist_note(twist);
        EXPECT_EQ(note.empty(), twist == 0.0);
        if (!note.empty()) {
            EXPECT_NE(summary(tab).find("\n" + note), std::string::npos) << summary(tab);
            EXPECT_FALSE(contains_japanese(english_form(note))) << english_form(note);
        }
        EXPECT_EQ(summary(tab).find("外挿") != std::string::npos, twist != 0.0) << summary(tab);
    }
}

TEST(SpanLoadingTabs, FalknerSaysWhenItsCoreMovesTheLift) {
    HostedTab tab("falkner");
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).find("渦芯半径を 1/10 にすると"), std::string::npos) << summary(tab);
    field<QDoubleSpinBox>(tab, "渦芯半径:")->setValue(0.02);  // the box's largest
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    const double effect = tab.last_result()->record_as<FalknerResult>()->core_effect;
    const std::string note = "※ 渦芯半径を 1/10 にすると CL が " + format_real(100.0 * effect, 1, 'f', true) +
                             " % 変わります。渦芯半径を小さくしてください。";
    EXPECT_NE(summary(tab).find("\n" + note), std::string::npos) << summary(tab);
    EXPECT_FALSE(contains_japanese(english_form(note))) << english_form(note);
}

// From an aspect ratio of about 140 the default core (1e-4 spans) moves the
// lift past half a per cent and the summary asks for a smaller core: the box
// must take one. At A = 400 the default core lifts the wing above the
// thin-aerofoil value 2π·α, which no finite wing reaches; a core of 1e-5
// spans brings it below that bound and the note goes.
TEST(SpanLoadingTabs, FalknersAdviceOnTheCoreCanBeFollowed) {
    HostedTab tab("falkner");
    aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::rectangular_wing(400.0));
    wing.camber = 0.0;  // symmetric sections: the box at 0°, the angle measured from zero lift
    tab.set_target(target_of(wing));
    const double thin_aerofoil_cl = 2.0 * std::numbers::pi * 3.0 * std::numbers::pi / 180.0;  // at the default 3°
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    ASSERT_GT(tab.last_result()->record_as<FalknerResult>()->cl, thin_aerofoil_cl);
    EXPECT_NE(summary(tab).find("渦芯半径を小さくしてください。"), std::string::npos) << summary(tab);

    auto* core = field<QDoubleSpinBox>(tab, "渦芯半径:");
    ASSERT_TRUE(core);
    core->setValue(1e-5);
    EXPECT_NEAR(core->value(), 1e-5, 1e-12);
    EXPECT_NEAR(core->minimum(), 1e-6, 1e-12);  // the solver's own floor
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    const auto r = tab.last_result()->record_as<FalknerResult>();
    EXPECT_LT(r->cl, thin_aerofoil_cl);
    EXPECT_LT(std::abs(r->core_effect), 0.005);
    EXPECT_EQ(summary(tab).find("渦芯半径を 1/10 にすると"), std::string::npos) << summary(tab);
}

// A wing at its zero-lift angle has no centre of pressure: the summaries show
// the dash of no number, not "nan".
TEST(SpanLoadingTabs, AtNoLiftTheyShowNoCentreOfPressure) {
    aircraft::AircraftSpec untwisted = aircraft::glider_airframe();
    untwisted.twist_deg = 0.0;
    const struct {
        const char* key;
        const char* label;
        double (*centre)(const SpanLoadingOutcome&);
    } tabs[] = {
        {"falkner", "荷重点 x/c ",
         [](const SpanLoadingOutcome& o) { return o.record_as<FalknerResult>()->center_of_pressure_x_over_c; }},
        {"weissinger", "風圧中心 η_cp ",
         [](const SpanLoadingOutcome& o) {
             return o.record_as<weissinger_lifting_line::WeissingerResult>()->center_of_pressure;
         }},
        {"weissinger_l", "風圧中心 η_cp ",
         [](const SpanLoadingOutcome& o) {
             return o.record_as<weissinger_l_method::WeissingerLResult>()->center_of_pressure;
         }},
    };
    for (const auto& t : tabs) {
        HostedTab tab(t.key);
        tab.set_target(target_of(untwisted));
        field<QDoubleSpinBox>(tab, "胴体迎角:")->setValue(2.0);
        field<QDoubleSpinBox>(tab, "零揚力迎角:")->setValue(2.0);
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab)) << t.key;
        ASSERT_TRUE(std::isnan(t.centre(*tab.last_result()))) << t.key;
        EXPECT_NE(summary(tab).find(std::string(t.label) + NO_NUMBER_TEXT), std::string::npos) << summary(tab);
        EXPECT_EQ(summary(tab).find("nan"), std::string::npos) << summary(tab);
        EXPECT_FALSE(contains_japanese(english_form(summary(tab)))) << english_form(summary(tab));
    }
}

TEST(SpanLoadingTabs, AFailedRunKeepsTheEarlierResult) {
    HostedTab tab("tani");
    tab.set_target(target_of(halvane::testing::rectangular_wing(8.0)));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const OutcomePtr first = tab.last_result();
    ASSERT_TRUE(first);
    // Five passes do not settle Tani's relaxation: the record's state, not
    // a loading.
    field<QSpinBox>(tab, "最大逐次近似回数:")->setValue(5);
    tab.set_target(target_of(halvane::testing::rectangular_wing(4.0)));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind("谷法解析エラー:\n収束しませんでした (反復 5 回、", 0), 0u) << summary(tab);
    ASSERT_EQ(tab.warnings.size(), 1u);
    EXPECT_EQ(tab.warnings[0].first, "谷法解析エラー");
    EXPECT_EQ(tab.warnings[0].second.toStdString().rfind("収束しませんでした", 0), 0u);
    EXPECT_EQ(tab.last_result(), first);
    EXPECT_TRUE(tab.export_button->isEnabled());
    EXPECT_EQ(tab.overlays.size(), 1u);
}

TEST(SpanLoadingTabs, StopRequestsCsvFailuresAndClosingDuringARun) {
    TempDir dir;
    HostedTab tab("lotz");
    tab.run_analysis();  // no target: nothing happens
    EXPECT_FALSE(tab.running());
    tab.export_csv();  // no result: no dialog
    EXPECT_TRUE(tab.asked_caption.isEmpty());
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    tab.cancel_analysis();
    EXPECT_EQ(summary(tab), "停止要求を送信しました…");
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).rfind("Lotz (1931)", 0), 0u);

    // A file that cannot be written: a warning naming it, and an earlier
    // file of that name stays as it was.
    tab.answer = QString::fromStdString((dir / "nowhere" / "lotz.csv").string());
    tab.export_csv();
    ASSERT_EQ(tab.warnings.size(), 1u);
    EXPECT_TRUE(tab.warnings[0].second.contains(tab.answer)) << tab.warnings[0].second.toStdString();
    const std::filesystem::path kept = dir / "kept.CSV";
    halvane::testing::write_file(kept, "old");
    tab.answer = QString::fromStdString(kept.string());
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk);
        tab.export_csv();
    }
    EXPECT_EQ(tab.warnings.size(), 2u);
    EXPECT_EQ(read_file(kept), "old");

    // A tab closed during a run waits for its thread.
    auto* closing = new HostedTab("falkner");
    closing->set_target(target_of(aircraft::glider_airframe()));
    closing->run_analysis();
    EXPECT_TRUE(closing->running());
    delete closing;
    QCoreApplication::processEvents();
}

TEST(SpanLoadingTabs, HostHelpersClearTheTabAndTakeItsConditions) {
    HostedTab tab("prandtl");
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.last_result());
    clear_analysis_results(tab, target_changed_message(nullptr));
    EXPECT_EQ(tab.result_text->toPlainText(), target_changed_message(nullptr));
    EXPECT_FALSE(tab.last_result());
    EXPECT_FALSE(tab.export_button->isEnabled());
    for (const auto& [page, plot] : tab.plots) EXPECT_FALSE(plot->data) << page;

    QGroupBox* group = take_conditions_group(&tab);
    EXPECT_EQ(group, tab.conditions);
    QWidget side;
    group->setParent(&side);
    tab.run_analysis();  // still reads its inputs through the method
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_TRUE(tab.last_result());
}

TEST(SpanLoadingTabs, InputsTakenFromTheAirframeAndTheAirframeLine) {
    aircraft::AircraftSpec wing = halvane::testing::tapered_wing(10.0, 1.0, 0.5);
    wing.camber = 20.0 * std::numbers::pi / 360.0;  // sections at -20°
    wing.wing_airfoil_id = 5;
    wing.set_planform_sections({{0.0, 1.0, 3}, {0.5, 0.8, 0}, {1.0, 0.5, 3}});

    HostedTab prandtl("prandtl");
    prandtl.set_target(target_of(wing));
    EXPECT_EXACT(field<QDoubleSpinBox>(prandtl, "翼型DBなし時の零揚力迎角:")->value(), -15.0);
    EXPECT_TRUE(prandtl.airframe_label->text().endsWith("  平面形2段・翼型2種")) << prandtl.airframe_label->text().toStdString();
    EXPECT_EXACT(field<QDoubleSpinBox>(prandtl, "翼型DBなし時の揚力傾斜:")->value(), 6.2832);

    HostedTab multhopp("multhopp");
    wing.camber = -12.0 * std::numbers::pi / 360.0;  // sections at +12°
    multhopp.set_target(target_of(wing));
    EXPECT_EXACT(field<QDoubleSpinBox>(multhopp, "零揚力迎角:")->value(), 10.0);
    EXPECT_TRUE(multhopp.airframe_label->text().endsWith("  平面形2段"));

    HostedTab schrenk("schrenk");
    schrenk.set_target(target_of(wing));
    EXPECT_TRUE(schrenk.airframe_label->text().endsWith("  多段=2"));
    HostedTab lotz("lotz");
    lotz.set_target(target_of(wing));
    EXPECT_TRUE(lotz.airframe_label->text().endsWith(" AR=" + QString::fromStdString(format_real(wing.aspect_ratio(), 1))));

    lotz.set_target(nullptr);
    EXPECT_EQ(lotz.airframe_label->text(), "機体未選択");
    EXPECT_FALSE(lotz.run_button->isEnabled());
}

// Every tab with a zero-lift box flies the airframe's sections at their own
// zero-lift angle: on a new target the box takes the sections' angle
// (aircraft::sections_zero_lift_deg, here the built-in section's -2f), not
// flight_alpha0_deg, the whole wing's angle of the flight model (-3° on both
// presets, against their sections' -2.86° and -5.16°), clamped to its range
// and rounded to its decimals, and a value typed after that is the one the
// run takes. On the default glider and the human-powered preset at the tabs'
// defaults the lifting lines then agree with Prandtl's to the spread of their
// methods (Tani's sections have the slope 2π σ with σ = 0.875: Prandtl's
// times the lifting-line ratio a(σ)/a(1), a(σ) = 2πσ/(1 + 2σ/A)); with the
// box at 0 the lift falls to less than half of it.
TEST(SpanLoadingTabs, ZeroLiftBoxesFollowTheSections) {
    const struct {
        const char* key;
        const char* label;
        double minimum, maximum;
        double section_slope;  // of the tab's defaults, over 2π
    } tabs[] = {
        {"prandtl", "翼型DBなし時の零揚力迎角:", -15.0, 10.0, 1.0},
        {"schrenk", "零揚力迎角:", -12.0, 12.0, 1.0},
        {"tani", "零揚力迎角:", -12.0, 12.0, 0.875},
        {"lotz", "零揚力迎角:", -12.0, 12.0, 1.0},
        {"falkner", "零揚力迎角:", -12.0, 12.0, 1.0},
        {"multhopp", "零揚力迎角:", -15.0, 10.0, 1.0},
        {"weissinger", "零揚力迎角:", -15.0, 10.0, 1.0},
        {"weissinger_l", "零揚力迎角:", -15.0, 10.0, 1.0},
    };
    const auto cl_of = [](std::string_view key, const SpanLoadingOutcome& o) {
        if (key == "weissinger") return o.record_as<weissinger_lifting_line::WeissingerResult>()->cl;
        if (key == "weissinger_l") return o.record_as<weissinger_l_method::WeissingerLResult>()->cl;
        return expectations().at(std::string(key)).run_cl(o);
    };
    for (const aircraft::AircraftSpec& preset : {aircraft::glider_airframe(), aircraft::human_powered_airframe()}) {
        SCOPED_TRACE(preset.label);
        ASSERT_NEAR(preset.flight_alpha0_deg, -3.0, 1e-12);
        const double own = -2.0 * preset.camber * 180.0 / std::numbers::pi;
        const double own_shown = std::round(own * 100.0) / 100.0;
        ASSERT_GT(std::abs(own_shown - preset.flight_alpha0_deg), 0.1);
        const double span_ratio = 2.0 / preset.aspect_ratio();
        double prandtl_cl = std::nan("");
        for (const auto& t : tabs) {
            SCOPED_TRACE(t.key);
            HostedTab tab(t.key);
            auto* box = field<QDoubleSpinBox>(tab, t.label);
            ASSERT_TRUE(box);
            aircraft::AircraftSpec airframe = preset;
            for (const auto& [alpha0, shown] : {std::pair{-2.374, -2.37}, std::pair{-20.0, t.minimum},
                                               std::pair{14.0, t.maximum}, std::pair{own, own_shown}}) {
                airframe.camber = -alpha0 * std::numbers::pi / 360.0;  // the built-in section's -2f
                tab.set_target(target_of(airframe));
                EXPECT_NEAR(box->value(), shown, 1e-9) << alpha0;
            }

            tab.run_analysis();
            ASSERT_TRUE(wait_idle(tab));
            ASSERT_TRUE(tab.last_result());
            const double cl = cl_of(t.key, *tab.last_result());
            if (std::string_view(t.key) == "prandtl") prandtl_cl = cl;
            ASSERT_FALSE(std::isnan(prandtl_cl));
            const double ratio = t.section_slope * (1.0 + span_ratio) / (1.0 + t.section_slope * span_ratio);
            EXPECT_NEAR(cl / (prandtl_cl * ratio), 1.0, 0.03) << cl;

            // What the user types after the target is what runs, and stays.
            box->setValue(0.0);
            tab.run_analysis();
            ASSERT_TRUE(wait_idle(tab));
            EXPECT_EXACT(box->value(), 0.0);
            EXPECT_LT(cl_of(t.key, *tab.last_result()), 0.45 * cl);
        }
    }
}

// Lippisch's and Mutterperl's angles are measured from the zero-lift
// direction, not from the chord as the same rows of the other tabs: the row
// says so, in either language.
TEST(SpanLoadingTabs, AnglesFromTheZeroLiftDirectionSaySo) {
    for (const auto& [key, row] : {std::pair{"lippisch", "胴体迎角:"}, std::pair{"mutterperl", "迎角:"}}) {
        SCOPED_TRACE(key);
        HostedTab tab(key);
        auto* alpha = field<QDoubleSpinBox>(tab, row);
        ASSERT_TRUE(alpha);
        const std::string tip = alpha->toolTip().toStdString();
        EXPECT_NE(tip.find("零揚力方向から測ります"), std::string::npos) << tip;
        QWidget* label = tab.form->labelForField(alpha);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->toolTip().toStdString(), tip);
        const std::string english = english_form(tip);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("zero-lift direction"), std::string::npos) << english;
    }
}

TEST(SpanLoadingTabs, LotzDifferentialFromPercentRolls) {
    HostedTab tab("lotz");
    tab.set_target(target_of(aircraft::glider_airframe()));
    field<QDoubleSpinBox>(tab, "補助翼開始セミスパン:")->setValue(70.0);
    field<QDoubleSpinBox>(tab, "左右差動有効迎角:")->setValue(2.0);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::shared_ptr<const LotzResult> r = tab.last_result()->record_as<LotzResult>();
    ASSERT_TRUE(r);
    EXPECT_GT(r->roll_coefficient, 0.0);
    // The overlay keeps the two halves apart: more lift on the right tip.
    const AnalysisOverlay& overlay = *tab.overlays.at(0);
    EXPECT_GT(overlay.lift->tail(20).sum(), overlay.lift->head(20).sum());
}

TEST(SpanLoadingTabs, LotzPointCountIsNeverBelowFourPointsATerm) {
    // The solver places max(4 T, points, 81) points: the box holds the count
    // the run takes for every number of terms.
    HostedTab tab("lotz");
    tab.set_target(target_of(aircraft::glider_airframe()));
    auto* terms = field<QSpinBox>(tab, "Fourier項数:");
    auto* points = field<QSpinBox>(tab, "選点数:");
    for (const int t : {41, 15}) {
        terms->setValue(t);
        points->setValue(81);
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        const std::shared_ptr<const LotzResult> r = tab.last_result()->record_as<LotzResult>();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->y.size(), points->value()) << t << " terms";
        EXPECT_EQ(points->value(), std::max(81, 4 * t)) << t << " terms";
    }
}

TEST(SpanLoadingTabs, OddCountBoxesHoldTheCountTheRunTakes) {
    // Multhopp's and Weissinger-L's stations, Schrenk's and Mutterperl's
    // samples and Lippisch's highest order are odd in the solvers: a typed
    // or set even count shows as the odd one above, the count the run takes.
    // The linear Weissinger method's horseshoes and the textbook lattice's
    // strips are even (both halves alike): a typed or set odd count shows as
    // the even one above.
    struct Case {
        const char* method;
        const char* label;
        std::function<Eigen::Index(const SpanLoadingOutcome&)> count;
    };
    const Case cases[] = {
        {"multhopp", "Multhopp選点数 m:",
         [](const SpanLoadingOutcome& o) { return o.record_as<MulthoppResult>()->station_y.size(); }},
        {"schrenk", "分布表示点数:", [](const SpanLoadingOutcome& o) { return o.record_as<SchrenkResult>()->y.size(); }},
        {"mutterperl", "分布表示点数:",
         [](const SpanLoadingOutcome& o) { return o.record_as<MutterperlResult>()->eta.size(); }},
        {"lippisch", "Fourier最高次数:",
         [](const SpanLoadingOutcome& o) {
             return static_cast<Eigen::Index>(o.record_as<LippischResult>()->harmonic_orders.back());
         }},
        {"weissinger_l", "選点数 m:",
         [](const SpanLoadingOutcome& o) {
             return static_cast<Eigen::Index>(o.record_as<weissinger_l_method::WeissingerLResult>()->stations);
         }},
        {"weissinger", "馬蹄渦の数(全翼):",
         [](const SpanLoadingOutcome& o) {
             return static_cast<Eigen::Index>(o.record_as<weissinger_lifting_line::WeissingerResult>()->panels);
         }},
        {"ginbon", "翼幅方向パネル数 Ny:",
         [](const SpanLoadingOutcome& o) { return static_cast<Eigen::Index>(o.record_as<ginbon::GinbonResult>()->n_span); }},
    };
    for (const Case& c : cases) {
        HostedTab tab(c.method);
        tab.set_target(target_of(aircraft::glider_airframe()));
        auto* box = field<QSpinBox>(tab, c.label);
        const int other = box->minimum() + 1;  // of the parity the method does not take
        box->findChild<QLineEdit*>()->setText(QString::number(other));
        box->interpretText();
        EXPECT_EQ(box->value(), other + 1) << c.method;
        box->setValue(other + 4);
        EXPECT_EQ(box->value(), other + 5) << c.method;
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        ASSERT_TRUE(tab.last_result());
        EXPECT_EQ(c.count(*tab.last_result()), box->value()) << c.method;
    }
}

TEST(SpanLoadingTabs, SchrenkKappaModeIsTheRunsOwn) {
    HostedTab tab("schrenk");
    tab.set_target(target_of(aircraft::glider_airframe()));
    QDoubleSpinBox* kappa = field<QDoubleSpinBox>(tab, "補正係数 κ:");
    EXPECT_EQ(kappa->text(), "図1から自動");
    tab.run_analysis();
    kappa->setValue(0.1);  // changed while the run goes on
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_NE(summary(tab).find("(図1から自動)"), std::string::npos) << summary(tab);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_NE(summary(tab).find("κ 0.1000 (手入力)"), std::string::npos) << summary(tab);
    kappa->setValue(-0.7);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_NE(summary(tab).find("(図1から自動)"), std::string::npos);
    // The break points read "η=0.00: 1.350 m", the unit apart from its number, in either language.
    const auto record = tab.last_result()->record_as<SchrenkResult>();
    ASSERT_TRUE(record && !record->stations.empty());
    const std::string root = "η=0.00: " + format_fixed(record->stations[0].chord_m, 3) + " m";
    EXPECT_NE(summary(tab).find("\n折れ点  " + root), std::string::npos) << summary(tab);
    set_current_language(LANG_EN);
    const std::string english = tr(summary(tab));
    set_current_language(LANG_JA);
    EXPECT_NE(english.find("\nBreak Point " + root), std::string::npos) << english;
}

TEST(SpanLoadingTabs, MutterperlModesNoticesAndTheTable) {
    HostedTab tab("mutterperl");
    ASSERT_TRUE(tab.notice);
    EXPECT_EQ(tab.notice->text(), "現在機体の平面形（4選点の局所翼弦）・AR・後退角を用いて、論文式(15)を直接数値積分します。");
    auto* mode = field<QComboBox>(tab, "計算:");
    auto* panels = field<QSpinBox>(tab, "式(15)積分分割数:");
    auto* taper = field<QComboBox>(tab, "Table I テーパ:");
    EXPECT_TRUE(panels->isEnabled());
    EXPECT_FALSE(taper->isEnabled());
    tab.set_target(target_of(aircraft::glider_airframe()));  // tapered, with washout
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_NE(summary(tab).find("\n注意: ねじり下げは入りません"), std::string::npos) << summary(tab);

    mode->setCurrentIndex(1);
    EXPECT_FALSE(panels->isEnabled());
    EXPECT_TRUE(taper->isEnabled());
    EXPECT_TRUE(tab.notice->text().startsWith("Table Iに掲載された係数を使い"));
    taper->setCurrentIndex(1);
    field<QComboBox>(tab, "Table I 後退角:")->setCurrentIndex(2);  // 45°: the 5:1 wing has 30° only
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty());
    const std::shared_ptr<const MutterperlResult> r = tab.last_result()->record_as<MutterperlResult>();
    EXPECT_EXACT(r->sweep_deg, 30.0);
    EXPECT_EXACT(r->taper_root_tip, 5.0);
    EXPECT_NE(summary(tab).find("a1=+0.1382000  a3=-0.0062000"), std::string::npos) << summary(tab);
    EXPECT_NE(summary(tab).find("\nTable Iの総合値を採用"), std::string::npos);
    EXPECT_NE(summary(tab).find("\n注意: 5:1先細翼のCLαはTable Iの値で"), std::string::npos);
    EXPECT_EQ(summary(tab).find("ねじり下げ"), std::string::npos);  // the table's wings are untwisted
    taper->setCurrentIndex(0);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(summary(tab).find("5:1"), std::string::npos) << summary(tab);  // the caveat is the 5:1 rows' only
    EXPECT_TRUE(tab.plots.at("coefficients")->data->bars.size() == 4);
}

TEST(SpanLoadingTabs, SivellsConditionsPagesAndCsvBytes) {
    TempDir dir;
    HostedTab tab("sivells");
    EXPECT_EQ(tab.form->rowCount(), 8);
    EXPECT_EQ(field<QDoubleSpinBox>(tab, "動粘度:")->text(), "0.0000150 m²/s");
    EXPECT_EQ(field<QDoubleSpinBox>(tab, "CL収束許容差:")->text(), "0.00001000");
    EXPECT_EQ(field<QSpinBox>(tab, "半翼選点数:")->value(), 10);
    aircraft::AircraftSpec wing = aircraft::glider_airframe();
    wing.set_planform_sections({{0.0, 1.2, 0}, {0.3, 1.1, 0}, {0.6, 0.9, 0}, {0.8, 0.7, 0}, {1.0, 0.5, 0}});
    tab.set_target(target_of(wing));
    EXPECT_TRUE(tab.airframe_label->text().endsWith("  平面形4段")) << tab.airframe_label->text().toStdString();
    field<QSpinBox>(tab, "半翼選点数:")->setValue(6);
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::shared_ptr<const SivellsResult> r = tab.last_result()->record_as<SivellsResult>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->station_count, 6);
    const std::string text = summary(tab);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    const int iterations = r->convergence.iterations();
    EXPECT_NE(text.find("\n収束: " + std::to_string(iterations) + " 回   半翼選点 6   AR "), std::string::npos) << text;
    EXPECT_NE(text.find("\n断面データ: 機体諸元の非線形近似"), std::string::npos);
    const PlotData& convergence = *tab.plots.at("convergence")->data;
    ASSERT_EQ(convergence.x.size(), static_cast<size_t>(iterations));
    EXPECT_EXACT(convergence.x.front(), 1.0);
    EXPECT_NEAR(convergence.curves.at(0).values.back(), std::log10(std::max(r->convergence.last_residual(), 1e-12)),
                1e-12);

    tab.answer = QString::fromStdString((dir / "s.CSV").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "s.CSV");
    const std::string header =
        "\xEF\xBB\xBFy_m,eta,z_m,chord_m,dihedral_deg,alpha_geometric_deg,alpha_effective_deg,induced_angle_deg,"
        "circulation_m2_s,lift_N_m,induced_drag_N_m,profile_drag_N_m,local_cl,local_cd\r\n";
    ASSERT_EQ(csv.rfind(header, 0), 0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 14);  // header and 2n + 1 rows
    const std::string first_row = csv.substr(header.size(), csv.find("\r\n", header.size()) - header.size());
    EXPECT_EQ(first_row.substr(0, first_row.find(',')), format_repr(r->y[0]));
    EXPECT_NE(first_row.find(",1.0,"), std::string::npos);  // eta at the tip

    // A result that is not finite is the diverged record's message, and the
    // earlier result stays.
    aircraft::AircraftSpec broken = wing;
    broken.twist_deg = std::numeric_limits<double>::quiet_NaN();
    tab.set_target(target_of(broken));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::string failure = summary(tab);
    EXPECT_EQ(failure.rfind("Sivells TN 1269解析エラー:\n発散しました (反復 1 回、", 0), 0u) << failure;
    EXPECT_EQ(failure.substr(failure.size() - std::string(SIVELLS_NOT_FINITE_MESSAGE).size()), SIVELLS_NOT_FINITE_MESSAGE);
    EXPECT_EQ(tab.last_result()->record_as<SivellsResult>(), r);
}

TEST(SpanLoadingTabs, LippischConditionsStagesAndCsvColumns) {
    TempDir dir;
    HostedTab tab("lippisch");
    EXPECT_EQ(tab.form->rowCount(), 7);
    EXPECT_EQ(field<QDoubleSpinBox>(tab, "2次元揚力傾斜:")->text(), "5.592 /rad");
    field<QSpinBox>(tab, "逐次近似段数:")->setValue(6);
    field<QSpinBox>(tab, "翼幅計算点数:")->setValue(240);
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::shared_ptr<const LippischResult> r = tab.last_result()->record_as<LippischResult>();
    ASSERT_TRUE(r);
    const std::string text = summary(tab);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(text.find("\n式(8)揚力保存残差 " + format_real(r->lift_residual, 3, 'e', true) + "   AR "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   ねじり零揚力方向 " + format_real(r->twist_zero_direction_deg, 4, 'f', true) + "°\n"),
              std::string::npos);
    EXPECT_LT(r->twist_zero_direction_deg, 0.0);  // washout
    const PlotData& stages = *tab.plots.at("stages")->data;
    ASSERT_EQ(stages.curves.size(), 6u);
    EXPECT_EQ(stages.curves[5].label, "第6近似");
    EXPECT_EXACT(tab.plots.at("coefficients")->data->x.back(), 19.0);
    EXPECT_EQ(tab.plots.at("stages")->look.legend_columns, 4);

    tab.answer = QString::fromStdString((dir / "l.csv").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "l.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBFy_m,eta,chord_m,alpha_geometric_deg,alpha_effective_deg,induced_angle_deg,ca_t,"
                        "local_cl,lift_N_m,stage_1,stage_2,stage_3,stage_4,stage_5,stage_6\r\n",
                        0),
              0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 242);
}

}  // namespace
}  // namespace halvane::wing

namespace halvane::wing {
namespace {

using span_loading_host::HostedTab;
using span_loading_host::target_of;
using span_loading_host::wait_idle;

TEST(SpanLoadingTabs, EveryTextHasItsEnglishForm) {
    auto english = [](const std::string& text) {
        const std::string form = english_form(text);
        EXPECT_FALSE(contains_japanese(form)) << text << " -> " << form;
        EXPECT_EQ(form.find("Details"), std::string::npos) << text << " -> " << form;
    };
    english(SpanLoadingTab::STALE_NOTE);
    english(SpanLoadingTab::CONDITIONS_STALE_NOTE);
    english(SpanLoadingTab::STALE_FAILURE_NOTE);
    english(SpanLoadingTab::CONDITIONS_STALE_FAILURE_NOTE);
    aircraft::AircraftSpec wing = aircraft::glider_airframe();
    wing.set_planform_sections({{0.0, 1.3, 0}, {0.5, 1.0, 0}, {1.0, 0.5, 0}});
    for (std::string_view key : SPAN_LOADING_METHOD_KEYS) {
        SCOPED_TRACE(std::string(key));
        HostedTab tab(key);
        const SpanLoadingTexts& t = tab.method().texts();
        for (const std::string& text : {t.caption, t.description, t.run_caption, t.running_text, t.failure_title,
                                        t.save_title, t.failure_title + ":"}) {
            english(text);
        }
        for (const PlotPage& page : tab.method().pages()) {
            english(page.caption);
            english(page.title);
        }
        for (int row = 0; row < tab.form->rowCount(); ++row) {
            auto* label = qobject_cast<QLabel*>(tab.form->itemAt(row, QFormLayout::LabelRole)->widget());
            english(label->text().toStdString());
            if (auto* combo = qobject_cast<QComboBox*>(tab.form->itemAt(row, QFormLayout::FieldRole)->widget())) {
                for (int i = 0; i < combo->count(); ++i) english(combo->itemText(i).toStdString());
            }
        }
        tab.set_target(target_of(wing));
        english(tab.airframe_label->text().toStdString());
        if (tab.notice) english(tab.notice->text().toStdString());
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        english(summary(tab));
        english(tab.overlays.at(0)->label);
        for (const auto& [page, data] : tab.last_result()->pages) {
            english(data->xlabel);
            english(data->ylabel);
            for (const PlotCurve& c : data->curves) english(c.label);
        }
    }
    for (const char* text : {"停止", "CSV出力", "機体未選択", "停止要求を送信しました…", "解析条件", "計算実行後に表示します",
                             "CSV出力エラー", "CSVファイルを保存できませんでした。", SpanLoadingTab::STALE_NOTE,
                             SPAN_AREA_SPEED_MESSAGE, DENSITY_VISCOSITY_MESSAGE, TANI_DIVERGED_MESSAGE,
                             MUTTERPERL_UNKNOWN_CASE, MUTTERPERL_SWEEP_MESSAGE, UNRESOLVED_SWEEP_MESSAGE}) {
        english(text);
    }
    english(target_changed_message(nullptr).toStdString());
    english(target_changed_message(target_of(wing).get()).toStdString());
}

// With no lift there is no induced drag either: the ratios of the two (L/Di,
// e, Prandtl's δ and τ) are nothing over nothing, a dash and never "inf",
// "nan" or Prandtl's e = 1 of an elliptic loading.
TEST(SpanLoadingTabs, AtNoLiftTheyShowNoRatioOfLiftToInducedDrag) {
    aircraft::AircraftSpec untwisted = aircraft::glider_airframe();
    untwisted.twist_deg = 0.0;
    const struct {
        const char* key;
        std::vector<std::string> dashed;
    } tabs[] = {
        {"prandtl", {"L/Di ", "   e ", "δ ", "   τ "}},
        {"multhopp", {"L/Di "}},
        {"lotz", {"L/Di "}},
        {"tani", {"L/Di "}},
        {"mutterperl", {"L/Di "}},
        {"falkner", {"L/Di "}},
        {"lippisch", {"L/Di ", "   e "}},
        {"schrenk", {}},
    };
    for (const auto& t : tabs) {
        HostedTab tab(t.key);
        tab.set_target(target_of(untwisted));
        // The body at the sections' zero-lift angle.
        for (const char* label : {"胴体迎角:", "零揚力迎角:", "翼型DBなし時の零揚力迎角:", "迎角:"}) {
            if (auto* box = field<QDoubleSpinBox>(tab, label)) box->setValue(0.0);
        }
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab)) << t.key;
        const std::string text = summary(tab);
        EXPECT_NE(text.find("CL 0.000000 "), std::string::npos) << text;
        for (const std::string& label : t.dashed) EXPECT_NE(text.find(label + NO_NUMBER_TEXT), std::string::npos) << text;
        for (const char* raw : {"nan", "inf"}) EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace halvane::wing
