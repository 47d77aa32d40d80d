// The structural analysis panel, its worker, the tab set and the dialog, run
// on fake span-loading methods: signal order under a stop, the table and
// summary of a run, results of an earlier target, the "1 G" trim, closing
// while a run goes on, and the tab set in a dock.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>

#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/window_utils.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/dock_page.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "structure/ui/structure_plot.h"
#include "structure/ui/wood_spar_view.h"
#include "support/condition_wait.h"
#include "wing/span_loading_fixtures.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "support/ui/lifting_line_sweep_dialog_access.h"
#include "support/ui/qt_message_capture.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/table_columns.h"
#include "support/ui/typing.h"
#include "wing/lifting_line_sweep.h"

namespace halvane::structure {
namespace {

using halvane::testing::Enter;
using halvane::testing::Focus;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

Eigen::VectorXd elliptic(int n) { return (1.0 - Eigen::VectorXd::LinSpaced(n, 0.0, 1.0).array().square()).sqrt(); }

// A fake method: elliptic lift over the right half wing (or a failure), with
// an action run first (a stop request, a wait).
wing::MethodEntry fake(const std::string& key, std::function<void()> before = {}, bool fail = false,
                       double cl_slope = 0.1) {
    wing::MethodEntry entry;
    entry.key = key;
    entry.label = key + " method";
    entry.adapter = [key, before, fail, cl_slope](const aircraft::AircraftSpec& a, double alpha, double, double, int,
                                                  double, double) -> wing::MethodOutput {
        if (before) before();
        if (fail) throw InvalidValue("解けません");
        wing::MethodResult m;
        m.y = Eigen::VectorXd::LinSpaced(21, 0.0, 0.5 * a.span_m);
        m.lift_per_length = 40.0 * elliptic(21);
        m.cl = 0.3 + cl_slope * alpha;
        return m;
    };
    return entry;
}

// A method table whose one method, once a run reaches it, says so
// (`running`) and holds the run until `release` is set.
struct HeldMethod {
    std::promise<void> release, entered;
    std::shared_future<void> go = release.get_future().share();
    std::future<void> running = entered.get_future();
    const std::vector<wing::MethodEntry> table = {fake("schrenk", [go = go, this] {
        entered.set_value();
        go.wait();
    })};
};

void deliver_events() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the panel's calculation to its end.
void run_to_end(StructuralAnalysisPanel& panel) {
    panel.start_calculation();
    ASSERT_TRUE(panel.worker());
    panel.worker()->wait();
    deliver_events();
    ASSERT_FALSE(panel.worker());
}

wing::TargetPtr glider() { return std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{}); }

// Ticks the methods `keys` alone and runs the panel's calculation to its end.
void run_methods(StructuralAnalysisPanel& panel, std::initializer_list<std::string_view> keys) {
    panel.set_all(false);
    for (auto& [key, box] : panel.method_boxes)
        box->setChecked(std::find(keys.begin(), keys.end(), key) != keys.end());
    run_to_end(panel);
}

TEST(StructureWorker, SignalOrderForAStopBeforeDuringAndAfterTheSweep) {
    struct Case {
        const char* when;
        int stop_in;  // method whose run asks for the stop; -1: before the start
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"before", -1, {"failed Cancelled: 揚力線理論群の計算を停止しました", "finished"}},
        {"during", 0,
         {"advanced 0/2 a method を計算中…", "failed Cancelled: 揚力線理論群の計算を停止しました", "finished"}},
        {"after", 1,
         {"advanced 0/2 a method を計算中…", "advanced 1/2 b method を計算中…", "advanced 2/2 完了: 2 / 2 手法",
          "failed Cancelled: 構造計算を停止しました", "finished"}},
    };
    for (const Case& c : cases) {
        StructureWorker* self = nullptr;
        auto stop = [&self] { self->requestInterruption(); };
        const std::vector<wing::MethodEntry> table = {fake("a", c.stop_in == 0 ? stop : std::function<void()>{}),
                                                      fake("b", c.stop_in == 1 ? stop : std::function<void()>{})};
        StructuralSettings settings;
        settings.keys = {"a", "b"};
        StructureWorker worker(aircraft::AircraftSpec{}, settings, nullptr, &table);
        self = &worker;
        QStringList seen;
        QObject receiver;
        QObject::connect(&worker, &StructureWorker::advanced, &receiver, [&](int done, int total, const QString& m) {
            seen << QStringLiteral("advanced %1/%2 %3").arg(done).arg(total).arg(m);
        });
        QObject::connect(&worker, &StructureWorker::completed, &receiver, [&](const StructuralRunPtr&) { seen << "completed"; });
        QObject::connect(&worker, &StructureWorker::failed, &receiver, [&](const QString& m) { seen << "failed " + m; });
        QObject::connect(&worker, &QThread::finished, &receiver, [&] { seen << "finished"; });
        // The thread's start resets a stop request: ask as it starts.
        if (c.stop_in < 0)
            QObject::connect(&worker, &QThread::started, &worker, [&worker] { worker.requestInterruption(); },
                             Qt::DirectConnection);
        worker.start();
        worker.wait();
        deliver_events();
        EXPECT_EQ(seen, c.expected) << c.when;
    }
}

// The status lines of the three strength windows name the airframe: in
// English its label stays as typed, also one made of words the phrase tables
// hold (主翼改 read "Main WingDetails"), the fixed words around it in English,
// and the line turns Japanese again with the language.
TEST(StrengthWindows, InEnglishTheStatusLineNamesTheAirframeAsTyped) {
    aircraft::AircraftSpec a;
    a.label = "主翼改";
    const auto airframe = std::make_shared<wing::AirframeTarget>(a);
    StructuralAnalysisPanel beam;
    WingAeroelasticPanel aeroelastic;
    CFRPAeroelasticPanel cfrp;
    struct Case {
        const char* window;
        QWidget* panel;
        std::function<void()> set;
        QLabel* status;
    };
    const Case cases[] = {
        {"strength", &beam, [&] { beam.set_target(airframe); }, beam.status()},
        {"aeroelastic", &aeroelastic, [&] { aeroelastic.set_target(airframe); }, aeroelastic.status},
        {"cfrp", &cfrp, [&] { cfrp.set_target(airframe); }, cfrp.status},
    };
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    for (const Case& c : cases) {
        c.panel->show();
        c.set();
        QCoreApplication::processEvents();
        const QString english = c.status->text();
        manager->set_language("ja", false);
        const QString japanese = c.status->text();
        manager->set_language("en", false);
        EXPECT_TRUE(english.startsWith(QStringLiteral("Analysis target: 主翼改"))) << c.window << ": " << english.toStdString();
        EXPECT_FALSE(contains_japanese(QString(english).remove(QStringLiteral("主翼改")).toStdString()))
            << c.window << ": " << english.toStdString();
        EXPECT_TRUE(japanese.startsWith(QStringLiteral("解析対象: 主翼改"))) << c.window << ": " << japanese.toStdString();
        c.panel->hide();
    }
    manager->set_language("ja", false);
    delete manager;
}

// A method's name with an ampersand ("Falkner (ARC R&M 1910)") shows it as
// written, no Alt letter taken from it, as every method box reads its name.
TEST(StructuralAnalysisPanel, MethodBoxesShowTheirNamesAsWritten) {
    StructuralAnalysisPanel panel;
    const auto names = wing::available_methods();
    ASSERT_EQ(panel.method_boxes.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QCheckBox* box = panel.method_boxes[i].second;
        EXPECT_TRUE(QKeySequence::mnemonic(box->text()).isEmpty()) << names[i].second;
        EXPECT_EQ(box->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(), names[i].second);
    }
}

TEST(StructuralAnalysisPanel, TargetFieldsAndRefusals) {
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    // No method and no target: only the first refusal.
    panel.set_all(false);
    panel.start_calculation();
    EXPECT_EQ(prompts.shown, QStringList{"構造解析|構造荷重に使うLLTを1つ以上選択してください"});
    EXPECT_FALSE(panel.worker());

    aircraft::AircraftSpec a;
    a.label = "試験機";
    a.camber = 0.3;
    a.flight_alpha0_deg = -20.0;
    panel.set_target(std::make_shared<wing::AirframeTarget>(a));
    EXPECT_DOUBLE_EQ(panel.cm0->value(), -0.4);
    EXPECT_DOUBLE_EQ(panel.zero_lift->value(), -15.0);
    EXPECT_EQ(panel.status()->text(),
              "解析対象: 試験機 — LLT荷重と構造条件を設定してください。（「1 G」ボタンで、つり合う迎角が入ります）");
    // Thin-airfoil theory for the built-in parabolic mean line of camber h:
    // Cm about c/4 = −π·h (A1 = 4h, A2 = 0), shown to three decimals, and the
    // zero-lift angle −2h to two (not the glider's flight_alpha0_deg of −3°,
    // the whole wing's, to which the lifting lines would add the twist).
    panel.set_target(glider());
    EXPECT_NEAR(panel.cm0->value(), -std::numbers::pi * 0.025, 0.0005);
    EXPECT_NEAR(panel.zero_lift->value(), -2.0 * 0.025 * 180.0 / std::numbers::pi, 0.005);
    EXPECT_NE(panel.zero_lift->value(), glider()->airframe()->flight_alpha0_deg);
    panel.set_target(nullptr);
    EXPECT_TRUE(panel.status()->text().startsWith("解析対象: 機体 — "));
    panel.set_all(true);
    panel.start_calculation();
    EXPECT_EQ(prompts.shown.back(), "構造解析|解析対象の機体がありません");

    // The ticked methods and the fields make the settings.
    panel.set_all(false);
    panel.set_target(glider());
    for (auto& [key, box] : panel.method_boxes) box->setChecked(key == "tani" || key == "multhopp");
    const StructuralSettings s = panel.settings();
    EXPECT_EQ(s.keys, (std::vector<std::string>{"tani", "multhopp"}));
    EXPECT_EQ(s.samples, 181);
    EXPECT_EQ(s.stations_half, 51);
    EXPECT_DOUBLE_EQ(s.ei_tip, 150000.0);

    // A model's spar is typed as it is (a 5 × 10 mm spruce spar, 4.17 N·m²;
    // a 2 mm carbon rod, 0.12), not held at a floor of 1000 that stood for a
    // stress ten times too low.
    for (QDoubleSpinBox* box : {panel.ei_root, panel.ei_tip, panel.gj_root, panel.gj_tip}) {
        box->setLocale(QLocale::c());
        type_over(box, box == panel.ei_tip ? QStringLiteral("0.12") : QStringLiteral("4.17"), Focus::as_is, Enter::yes);
    }
    const StructuralSettings model = panel.settings();
    EXPECT_NEAR(model.ei_root, 4.17, 1e-12);
    EXPECT_NEAR(model.ei_tip, 0.12, 1e-12);
    EXPECT_NEAR(model.gj_root, 4.17, 1e-12);
    EXPECT_NEAR(model.gj_tip, 4.17, 1e-12);
}

// The two windows that run the ticked methods of the standard table on a
// shared lift slope and sample count: the structural panel and the
// comparison window.
struct SharedFieldsWindow {
    const char* name;
    std::function<void(const std::function<bool(const std::string&)>&)> tick;
    QDoubleSpinBox* slope;
    QSpinBox* samples;
};

TEST(SharedSpanLoadingFields, FieldsNoTickedMethodReadsAreDisabledWithTheReasonAndEveryCountIsTaken) {
    // Which method reads the shared lift slope and sample count: the thin
    // plate methods keep 2π; Falkner, the two Weissinger methods and
    // Sivells place their own stations.
    struct Case {
        const char* key;
        bool slope, samples;
    };
    const Case cases[] = {
        {"schrenk", true, true},    {"tani", true, true},          {"lippisch", true, true},
        {"lotz", true, true},       {"prandtl", true, true},       {"mutterperl", false, true},
        {"falkner", false, false},  {"multhopp", true, true},      {"weissinger", true, false},
        {"weissinger_l", false, false}, {"sivells", true, false}, {"wickenheiser", true, true},
    };
    StructuralAnalysisPanel panel;
    wing::LiftingLineSweepDialog dialog(halvane::testing::rectangular_wing(8.0));
    using A = wing::LiftingLineSweepDialogTestAccess;
    const SharedFieldsWindow windows[] = {
        {"structure",
         [&](const auto& on) {
             for (auto& [key, box] : panel.method_boxes) box->setChecked(on(key));
         },
         panel.slope, panel.samples},
        {"comparison",
         [&](const auto& on) {
             for (const auto& [key, label] : wing::available_methods()) A::box(dialog, key)->setChecked(on(key));
         },
         A::slope(dialog), A::samples(dialog)},
    };
    ASSERT_EQ(wing::available_methods().size(), std::size(cases));
    for (const SharedFieldsWindow& w : windows) {
        for (const Case& c : cases) {
            w.tick([&](const std::string& key) { return key == c.key; });
            EXPECT_EQ(w.slope->isEnabled(), c.slope) << w.name << " " << c.key;
            EXPECT_EQ(w.samples->isEnabled(), c.samples) << w.name << " " << c.key;
            EXPECT_EQ(w.slope->toolTip().contains(QStringLiteral("どれもこの値を使いません")), !c.slope) << c.key;
            EXPECT_EQ(w.samples->toolTip().contains(QStringLiteral("どれもこの値を使いません")), !c.samples) << c.key;
        }
        // One ticked method that reads a field opens it; none ticked leaves
        // both open (the run is refused with its own message).
        w.tick([](const std::string& key) { return key == "weissinger_l" || key == "weissinger"; });
        EXPECT_TRUE(w.slope->isEnabled()) << w.name;
        EXPECT_FALSE(w.samples->isEnabled()) << w.name;
        w.tick([](const std::string&) { return false; });
        EXPECT_TRUE(w.slope->isEnabled() && w.samples->isEnabled()) << w.name;

        // The smallest count the box takes is the count a method that reads
        // it calculates with (Schrenk's stations, an odd count).
        w.samples->setValue(1);
        {
            wing::SweepSettings s;
            s.samples = w.samples->value();
            s.keys = std::vector<std::string>{"schrenk"};
            const wing::SweepResult r = wing::run_sweep(halvane::testing::rectangular_wing(8.0), s);
            ASSERT_EQ(r.methods.size(), 1u);
            EXPECT_EQ(r.methods[0].y.size(), w.samples->value()) << w.name;
        }
    }
}

// A factor is shown rounded down: a part just past its allowable stress
// (0.9996) read "1.000" as if it held.
TEST(StructuralAnalysisPanel, SafetyFactorsAreShownRoundedDown) {
    struct Case {
        double factor;
        const char* shown;
    };
    for (const Case& c : {Case{0.9996, "0.999"}, Case{1.0, "1.000"}, Case{1.2, "1.200"}, Case{2.3456, "2.345"},
                          Case{0.0, "0.000"}}) {
        EXPECT_EQ(safety_factor_text(c.factor), QString::fromLatin1(c.shown)) << c.factor;
    }
}

TEST(StructuralAnalysisPanel, RunFillsPlotsTableAndSummary) {
    const std::vector<wing::MethodEntry> table = {fake("schrenk"), fake("tani", {}, true), fake("prandtl")};
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(glider());
    run_methods(panel, {"schrenk", "tani", "prandtl"});

    ASSERT_EQ(panel.table->rowCount(), 2);
    EXPECT_EQ(panel.table->item(0, 0)->text(), "schrenk method");
    const StructuralCase& first = panel.cases()[0];
    const double lowest = std::min(panel.cases()[0].safety_factor, panel.cases()[1].safety_factor);
    EXPECT_EQ(panel.status()->text(),
              QStringLiteral("構造計算完了: 2手法 / LLT失敗 1手法") + QChar(0x3000) + "最小安全率 " +
                  safety_factor_text(lowest));
    EXPECT_EQ(panel.table->item(0, 2)->text(),
              (first.result.root_bending_moment_left >= 0 ? "+" : "") +
                  QString::number(first.result.root_bending_moment_left, 'f', 3));
    EXPECT_TRUE(panel.csv_button->isEnabled());
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.stop_button->isEnabled());
    for (StructurePlot* plot : panel.plots) EXPECT_EQ(plot->cases().size(), 2u);
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A failed run keeps the results and disables the CSV button.
    std::vector<wing::MethodEntry> nan_table = {fake("schrenk")};
    nan_table[0].adapter = [](const aircraft::AircraftSpec&, double, double, double, int, double,
                              double) -> wing::MethodOutput {
        wing::MethodResult m;
        m.y = Eigen::VectorXd::LinSpaced(3, 0.0, 1.0);
        m.lift_per_length = Eigen::VectorXd::Constant(3, std::nan(""));
        m.lift_per_length[0] = 1.0;
        return m;
    };
    panel.set_method_table(&nan_table);
    run_to_end(panel);
    EXPECT_EQ(prompts.shown, QStringList{"構造解析|InvalidValue: schrenk method: 揚力分布点が不足しています"});
    EXPECT_EQ(panel.table->rowCount(), 2);
    EXPECT_FALSE(panel.csv_button->isEnabled());
}

// Each figure of the table is the beam's own result for the run's loads, in
// the unit its heading names: the same settings sent through the span-loading
// sweep and the beam again, outside the panel, give every cell to within its
// last decimal (the stress in MPa, not Pa; the twist in degrees, not radians).
TEST(StructuralAnalysisPanel, TheTableShowsTheBeamsFiguresInTheUnitsOfItsHeadings) {
    const std::vector<wing::MethodEntry> table = {fake("schrenk"), fake("prandtl")};
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(glider());
    run_methods(panel, {"schrenk", "prandtl"});
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

    const aircraft::AircraftSpec airframe;
    const StructuralSettings settings = panel.settings();
    const wing::SweepResult sweep = wing::run_sweep(airframe, sweep_settings(settings), {}, {}, &table);
    const std::vector<StructuralCase> cases = calculate_cases(airframe, sweep, settings).second;
    ASSERT_EQ(cases.size(), 2u);
    ASSERT_EQ(panel.table->rowCount(), 2);

    // Each case's figure of the side that carries more, as the table takes it.
    const auto side = [](double StructureResult::*left, double StructureResult::*right) {
        return [left, right](const StructuralCase& c) { return larger(c.result.*left, c.result.*right); };
    };
    struct Column {
        int index;
        const char* heading;
        std::function<double(const StructuralCase&)> shown;  // the model's figure in the heading's unit
        int decimals;
    };
    const Column columns[] = {
        {1, "翼根せん断力 [N]", side(&StructureResult::root_shear_left, &StructureResult::root_shear_right), 3},
        {2, "翼根曲げ [N·m]",
         side(&StructureResult::root_bending_moment_left, &StructureResult::root_bending_moment_right), 3},
        {3, "翼端たわみ [m]", side(&StructureResult::tip_deflection_left, &StructureResult::tip_deflection_right), 5},
        {4, "翼端ねじり [°]", side(&StructureResult::tip_twist_deg_left, &StructureResult::tip_twist_deg_right), 5},
        {5, "最大応力 [MPa]", [](const StructuralCase& c) { return c.max_stress_pa / 1e6; }, 3},
    };
    for (const Column& column : columns) {
        EXPECT_EQ(panel.table->horizontalHeaderItem(column.index)->text(), QString::fromUtf8(column.heading));
        const double last_digit = std::pow(10.0, -column.decimals);
        for (int row = 0; row < 2; ++row) {
            const StructuralCase& c = cases[static_cast<std::size_t>(row)];
            EXPECT_EQ(panel.table->item(row, 0)->text().toStdString(), c.label);
            const double expected = column.shown(c);
            // Large against the last decimal shown, so that the figure in
            // another unit could not pass for it.
            EXPECT_GT(std::fabs(expected), 100.0 * last_digit) << column.heading;
            bool number = false;
            const double shown = panel.table->item(row, column.index)->text().toDouble(&number);
            EXPECT_TRUE(number) << column.heading << ": " << panel.table->item(row, column.index)->text().toStdString();
            EXPECT_NEAR(shown, expected, 0.5 * last_digit + 1e-9 * std::fabs(expected))
                << column.heading << ", " << c.label;
        }
    }
}

// An emptied speed box is refused in words: the run does not go on with the
// speed the box showed before the typing, and the cases of the run before
// stay on show with their export, as after any refused start.
TEST(StructuralAnalysisPanel, ARunOnAnEmptiedBoxIsToldAndKeepsTheEarlierCases) {
    const std::vector<wing::MethodEntry> table = {fake("schrenk")};
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(glider());
    run_methods(panel, {"schrenk"});
    ASSERT_EQ(panel.table->rowCount(), 1);
    ASSERT_TRUE(panel.csv_button->isEnabled());
    const QString status = panel.status()->text();
    type_over(panel.speed, QString());
    panel.start_calculation();
    EXPECT_FALSE(panel.worker());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(panel.table->rowCount(), 1);
    EXPECT_EQ(panel.cases().size(), 1u);
    for (StructurePlot* plot : panel.plots) EXPECT_EQ(plot->cases().size(), 1u);
    EXPECT_TRUE(panel.csv_button->isEnabled());
    EXPECT_EQ(panel.status()->text(), status);
}

TEST(StructuralAnalysisPanel, ResultsOfAnEarlierTargetAreNotShown) {
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    const std::vector<wing::MethodEntry> table = {fake("schrenk", [go] { go.wait(); })};
    StructuralAnalysisPanel panel;
    panel.set_method_table(&table);
    panel.set_target(glider());
    panel.start_calculation();
    ASSERT_TRUE(panel.worker());
    panel.set_target(glider());  // a new target while the run goes on
    release.set_value();
    panel.worker()->wait();
    deliver_events();
    EXPECT_EQ(panel.table->rowCount(), 0);
    EXPECT_TRUE(panel.cases().empty());
    EXPECT_TRUE(panel.status()->text().contains("解析対象が変わった"));
    EXPECT_FALSE(panel.csv_button->isEnabled());
}

// The airframe edited in place while the run goes on (the modelling view
// under a dock's tab): the run's figures, and those of the run before, are
// of the wing before the edit and are not shown as the target's.
TEST(StructuralAnalysisPanel, ResultsOfAnAirframeEditedDuringTheRunAreNotShown) {
    const std::vector<wing::MethodEntry> table = {fake("schrenk")};
    const wing::TargetPtr target = glider();
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(target);
    run_to_end(panel);
    ASSERT_EQ(panel.table->rowCount(), 1);

    panel.start_calculation();
    ASSERT_TRUE(panel.worker());
    target->editable_airframe()->span_m = 9.0;  // the worker holds its own copy
    panel.worker()->wait();
    deliver_events();
    EXPECT_EQ(panel.table->rowCount(), 0);
    EXPECT_TRUE(panel.cases().empty());
    EXPECT_FALSE(panel.last_run());
    for (StructurePlot* plot : panel.plots) EXPECT_TRUE(plot->cases().empty());
    EXPECT_TRUE(panel.status()->text().contains("解析対象が変わった"));
    EXPECT_FALSE(panel.csv_button->isEnabled());

    // Run again on the edited wing: its figures are shown.
    run_to_end(panel);
    ASSERT_EQ(panel.cases().size(), 1u);
    EXPECT_NEAR(panel.cases()[0].result.y.maxCoeff(), 4.5, 1e-9);
    EXPECT_TRUE(panel.csv_button->isEnabled());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// The CSV button writes the cases shown; a file that cannot be written is a
// warning, not a "saved" line; a cancelled choice does nothing.
TEST(StructuralAnalysisPanel, CsvSaveWritesTheCasesAndReportsAFailure) {
    const std::vector<wing::MethodEntry> table = {fake("schrenk"), fake("prandtl")};
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(glider());
    run_methods(panel, {"schrenk", "prandtl"});
    ASSERT_EQ(panel.cases().size(), 2u);
    ASSERT_TRUE(panel.csv_button->isEnabled());

    const halvane::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "structure.csv";
    prompts.paths.push_back(QString::fromStdString(file.string()));
    panel.csv_button->click();
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int rows = 0, schrenk = 0;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        ++rows;
        if (line.starts_with("schrenk method,")) ++schrenk;
    }
    const auto stations = [](const StructuralCase& c) { return static_cast<int>(c.result.y.size()); };
    EXPECT_EQ(rows, stations(panel.cases()[0]) + stations(panel.cases()[1]));
    EXPECT_EQ(schrenk, stations(panel.cases()[0]));
    EXPECT_TRUE(panel.status()->text().startsWith("構造解析結果を保存しました: ")) << panel.status()->text().toStdString();
    EXPECT_EQ(prompts.shown.size(), 1);  // the file question alone

    // A folder that is not there.
    const QString status = panel.status()->text();
    prompts.paths.push_back(QString::fromStdString((dir.path() / "missing" / "structure.csv").string()));
    panel.csv_button->click();
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_TRUE(prompts.shown.back().startsWith("構造解析|")) << prompts.shown.back().toStdString();
    EXPECT_EQ(panel.status()->text(), status);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));

    // No file chosen.
    panel.csv_button->click();
    EXPECT_EQ(prompts.shown.size(), 4);
    EXPECT_EQ(panel.status()->text(), status);
}

// The stop button ends a run without results and says so on the status line.
TEST(StructuralAnalysisPanel, TheStopButtonEndsARunWithoutResults) {
    HeldMethod held;
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&held.table);
    panel.set_target(glider());
    panel.start_calculation();
    ASSERT_TRUE(panel.worker());
    held.running.wait();
    ASSERT_TRUE(panel.stop_button->isEnabled());
    panel.stop_button->click();
    EXPECT_TRUE(panel.worker()->isInterruptionRequested());
    EXPECT_EQ(panel.status()->text(), "停止を要求しました…");
    held.release.set_value();
    panel.worker()->wait();
    deliver_events();
    EXPECT_FALSE(panel.worker());
    EXPECT_TRUE(panel.cases().empty());
    EXPECT_EQ(panel.table->rowCount(), 0);
    EXPECT_FALSE(panel.csv_button->isEnabled());
    EXPECT_TRUE(panel.run_button->isEnabled());
    EXPECT_FALSE(panel.stop_button->isEnabled());
    EXPECT_EQ(panel.status()->text(), "Cancelled: 構造計算を停止しました");
}

TEST(StructuralAnalysisPanel, APanelClosedMidRunLeavesItsWorkerToTheQuitGuard) {
    HeldMethod held;
    auto panel = std::make_unique<StructuralAnalysisPanel>();
    panel->set_method_table(&held.table);
    panel->set_target(glider());
    panel->start_calculation();
    QPointer<StructureWorker> worker = panel->worker();
    ASSERT_TRUE(worker);
    held.running.wait();
    // Closed from an event of the running event loop, as a window closes
    // while the application runs (after the quit, the run is waited for).
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        panel.reset();
        loop.quit();
    });
    loop.exec();
    ASSERT_FALSE(panel);
    ASSERT_TRUE(worker);  // not destroyed while running
    EXPECT_TRUE(worker->isInterruptionRequested());
    bool guarded = false;
    for (WorkerCollection* collection : shutdown_registries()) guarded = guarded || collection->contains(worker);
    EXPECT_TRUE(guarded);
    held.release.set_value();
    worker->wait();
    deliver_events();
    EXPECT_FALSE(worker);  // deleted once it ended
}

// Destroyed with no event loop running, as the main window goes after the
// quit: nothing would let a handed-over run go later, so the panel waits for
// it (the quit guard's limits) and the worker goes with the panel.
TEST(StructuralAnalysisPanel, APanelDestroyedAfterTheQuitWaitsForItsRun) {
    HeldMethod held;
    auto panel = std::make_unique<StructuralAnalysisPanel>();
    panel->set_method_table(&held.table);
    panel->set_target(glider());
    panel->start_calculation();
    QPointer<StructureWorker> worker = panel->worker();
    ASSERT_TRUE(worker);
    held.running.wait();
    // The run ends once the close has asked it to stop.
    std::thread releaser([&held, asked = worker.data()] {
        halvane::testing::wait_until([asked] { return asked->isInterruptionRequested(); });
        held.release.set_value();
    });
    panel.reset();
    releaser.join();
    EXPECT_FALSE(worker) << "the run was left running past the quit";
    if (worker) {
        worker->wait();
        deliver_events();
    }
}

TEST(StructuralAnalysisPanel, TrimPutsTheOneGAngleIntoTheField) {
    const std::vector<wing::MethodEntry> table = {fake("prandtl")};
    StructuralAnalysisPanel panel;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.trim_button->click();
    EXPECT_EQ(prompts.shown, QStringList{"構造解析|解析対象の機体がありません。"});

    aircraft::AircraftSpec a;  // 95 kg
    panel.set_target(std::make_shared<wing::AirframeTarget>(a));
    panel.trim_button->click();
    const double required = 95.0 * 9.80665 / (0.5 * 1.225 * 144.0 * a.wing_area());
    const double trim = (required - 0.3) / 0.1;
    EXPECT_NEAR(panel.alpha->value(), trim, 0.005);
    EXPECT_TRUE(panel.status()->text().startsWith("1 G につり合う迎角 " + QString::number(trim, 'f', 2) + "° を入れました"));
    EXPECT_TRUE(panel.trim_button->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The trim's lift line takes the slope field's value only while a
    // ticked method reads it; else the ticked methods' thin-plate 2π.
    double slope_seen = 0.0;
    std::vector<wing::MethodEntry> recording = table;
    recording[0].adapter = [&slope_seen, inner = table[0].adapter](const aircraft::AircraftSpec& airframe, double alpha,
                                                                   double v, double rho, int n, double a0, double slope) {
        slope_seen = slope;
        return inner(airframe, alpha, v, rho, n, a0, slope);
    };
    panel.set_method_table(&recording);
    panel.slope->setValue(5.0);
    for (const auto& [ticked, expected] : {std::pair{"prandtl", 5.0}, std::pair{"weissinger_l", 2.0 * std::numbers::pi}}) {
        for (auto& [key, box] : panel.method_boxes) box->setChecked(key == ticked);
        panel.trim_button->click();
        EXPECT_NEAR(slope_seen, expected, 1e-3) << ticked;
    }
    panel.set_method_table(&table);

    // A 1 G lift past CLmax at an angle beyond the field's range: the field
    // takes its end and the status line says both, beside the true angle.
    for (auto& [key, box] : panel.method_boxes) box->setChecked(key == "prandtl");
    aircraft::AircraftSpec heavy = a;
    heavy.flight_mass_kg = 20.0 * a.flight_mass_kg;
    panel.set_target(std::make_shared<wing::AirframeTarget>(heavy));
    panel.trim_button->click();
    const double heavy_cl = 20.0 * required;
    const double heavy_trim = (heavy_cl - 0.3) / 0.1;
    ASSERT_GT(heavy_cl, heavy.flight_cl_max);
    ASSERT_GT(heavy_trim, panel.alpha->maximum());
    EXPECT_DOUBLE_EQ(panel.alpha->value(), panel.alpha->maximum());
    const QString said = panel.status()->text();
    EXPECT_TRUE(said.startsWith("1 G につり合う迎角 " + QString::number(heavy_trim, 'f', 2) + "° を入れました")) << said.toStdString();
    EXPECT_TRUE(said.contains(" — CLmax 1.45 を超えています。速度を上げてください。")) << said.toStdString();
    EXPECT_TRUE(said.endsWith(" — 迎角の入力範囲に収まらないので " + QString::number(panel.alpha->maximum(), 'f', 2) + "° にしました。"))
        << said.toStdString();

    // A failure leaves the angle and the status as they were.
    a.flight_mass_kg = 0.0;
    panel.set_target(std::make_shared<wing::AirframeTarget>(a));
    panel.alpha->setValue(4.5);
    const QString status = panel.status()->text();
    panel.trim_button->click();
    EXPECT_EQ(prompts.shown.back(), "構造解析|InvalidValue: 機体の飛行質量が入っていないので、つり合う迎角を出せません");
    EXPECT_DOUBLE_EQ(panel.alpha->value(), 4.5);
    EXPECT_EQ(panel.status()->text(), status);
    EXPECT_TRUE(panel.trim_button->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The 1 G button worked out the angle from a condition box emptied or
// holding a number it cannot read, with the value the box held before the
// typing, and wrote that angle into the field. It is told with the box's
// range, the angle and the text stay; the angle it fills may hold anything,
// and a number typed and not entered is the one trimmed for.
TEST(StructuralAnalysisPanel, TrimOnAConditionABoxCannotReadTellsIt) {
    struct Case {
        const char* name;
        const char* typed;
        const char* told;
    };
    const Case cases[] = {
        {"speed emptied", "", "数値が入力されていません。"},
        {"density grouped", "1,500", "「"},
        {"samples emptied", "", "数値が入力されていません。"},
    };
    const std::vector<wing::MethodEntry> table = {fake("prandtl")};
    aircraft::AircraftSpec a;  // 95 kg
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        StructuralAnalysisPanel panel;
        ScriptedPrompts prompts;
        panel.set_prompts(&prompts);
        panel.set_method_table(&table);
        panel.set_target(std::make_shared<wing::AirframeTarget>(a));
        // In the order of the cases.
        QAbstractSpinBox* const spoiled[] = {panel.speed, panel.rho, panel.samples};
        QAbstractSpinBox* box = spoiled[i];
        box->setLocale(QLocale::c());
        panel.alpha->setValue(4.5);
        type_over(panel.alpha, QString(), Focus::first);  // the field filled may be empty
        type_over(box, QString::fromUtf8(c.typed), Focus::first);
        const QString shown = box->text();
        panel.trim_button->click();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|") + QString::fromUtf8(c.told)) &&
                    prompts.shown[0].contains(QString::fromUtf8(c.typed)))
            << prompts.shown[0].toStdString();
        EXPECT_EQ(box->text(), shown);
        EXPECT_DOUBLE_EQ(panel.alpha->value(), 4.5);

        // Mended to 15 m/s (the others back as they were), typed and not
        // entered: the angle of 1 G at 15 m/s.
        select_and_type(box, box == panel.speed ? QStringLiteral("15") : box == panel.rho ? QStringLiteral("1.225")
                                                                                          : QStringLiteral("181"));
        if (box != panel.speed) select_and_type(panel.speed, QStringLiteral("15"));
        panel.trim_button->click();
        EXPECT_EQ(prompts.shown.size(), 1);
        const double required = 95.0 * 9.80665 / (0.5 * 1.225 * 225.0 * a.wing_area());
        EXPECT_NEAR(panel.alpha->value(), (required - 0.3) / 0.1, 0.005);
    }
}

TEST(StructuralAnalysisDialog, RefusesToCloseWhileRunning) {
    // The only method waits for the test: a stop during it is seen after the sweep.
    HeldMethod held;
    StructuralAnalysisDialog dialog(glider());
    EXPECT_EQ(dialog.windowTitle(), "強度計算と構造法の実際 — 主翼構造解析");
    ScriptedPrompts prompts;
    dialog.panel->set_prompts(&prompts);
    dialog.panel->set_method_table(&held.table);
    dialog.show();
    dialog.panel->start_calculation();
    ASSERT_TRUE(dialog.panel->worker());
    held.running.wait();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.panel->status()->text(), "解析を停止中です。停止完了後に閉じてください。");
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    held.release.set_value();
    dialog.panel->worker()->wait();
    deliver_events();
    EXPECT_EQ(prompts.shown, QStringList{"構造解析|Cancelled: 構造計算を停止しました"});
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

// In a dock as narrow as the library's each tab lays its settings whole above
// its results and its buttons one under another: every field and choice shows
// its text whole, and the page is no wider than the dock, the results'
// figures scrolling sideways on their own (the tabs were squeezed to the dock,
// cutting the numbers and leaving the results a sliver beside the settings).
TEST(StructuralAnalysisTabs, InADockTheSettingsLieAboveTheResults) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::DockPage<StructuralAnalysisTabs> page;
        StructuralAnalysisTabs* const tabs = page.panel;
        QScrollArea* const scroll = page.scroll;
        ASSERT_TRUE(tabs && tabs->spar && scroll);
        page.dock.resize(340, 700);
        page.dock.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&page.dock));
        for (int shown_tab = 0; shown_tab < tabs->tabs->count(); ++shown_tab) {
            SCOPED_TRACE(shown_tab);
            tabs->tabs->setCurrentIndex(shown_tab);
            halvane::testing::settle();
            QWidget* shown = tabs->tabs->currentWidget();
            EXPECT_EQ(halvane::testing::cut_spin_texts(shown).join("; ").toStdString(), "");
            EXPECT_EQ(halvane::testing::cut_choice_texts(shown).join("; ").toStdString(), "");
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << tabs->width() << " in " << scroll->viewport()->width();
            // The settings above the figures, each shown at its full height.
            auto* figures = shown->findChild<QTabWidget*>();
            ASSERT_TRUE(figures);
            const int figures_top = figures->mapTo(shown, QPoint(0, 0)).y();
            for (const QGroupBox* group : shown->findChildren<QGroupBox*>())
                EXPECT_LT(group->mapTo(shown, QPoint(0, group->height())).y(), figures_top) << group->title().toStdString();
            EXPECT_GE(figures->height(), figures->minimumSizeHint().height());
            const QList<QPushButton*> buttons = shown->findChildren<QPushButton*>("primaryButton");
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_LE(buttons[0]->sizeHint().width(), buttons[0]->width());
        }
    }
}

// The results' table of a run in a dock, in either language: each method's
// name whole ("Prandtl フーリエ級数" was cut in seven equal columns), every
// title and figure whole, the table scrolling sideways.
TEST(StructuralAnalysisTabs, InADockTheResultsKeepTheMethodsNamesWhole) {
    std::vector<wing::MethodEntry> table;
    for (const wing::MethodEntry& entry : wing::method_table()) {
        table.push_back(fake(entry.key));
        table.back().label = entry.label;
    }
    halvane::testing::InstalledLanguage language;
    halvane::testing::DockPage<StructuralAnalysisTabs> page;
    StructuralAnalysisPanel& panel = *page.panel->beam;
    ScriptedPrompts prompts;
    panel.set_prompts(&prompts);
    panel.set_method_table(&table);
    panel.set_target(glider());
    panel.set_all(true);
    page.dock.resize(340, 700);
    page.dock.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&page.dock));
    run_to_end(panel);
    ASSERT_GT(panel.table->rowCount(), 1);
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::settle();
        for (int r = 0; r < panel.table->rowCount(); ++r)
            EXPECT_GE(panel.table->columnWidth(0), panel.table->fontMetrics().horizontalAdvance(panel.table->item(r, 0)->text()))
                << panel.table->item(r, 0)->text().toStdString();
        halvane::testing::expect_whole_columns(panel.table);
    }
}

TEST(StructuralAnalysisTabs, BothTabsAndTheBeamTabAlone) {
    StructuralAnalysisTabs tabs;
    ASSERT_EQ(tabs.tabs->count(), 2);
    EXPECT_EQ(tabs.tabs->tabText(0), "梁解析 (LLT荷重)");
    EXPECT_EQ(tabs.tabs->tabText(1), "桁解析 (木製ボックス桁)");
    ASSERT_TRUE(tabs.spar);
    EXPECT_EQ(tabs.status(), tabs.beam->status());
    aircraft::AircraftSpec a;
    a.label = "二枚目";
    tabs.set_target(std::make_shared<wing::AirframeTarget>(a));
    EXPECT_TRUE(tabs.beam->status()->text().startsWith("解析対象: 二枚目"));

    // A box-spar panel that cannot be made leaves the beam tab alone.
    const std::function<QWidget*()> standard = spar_panel_factory();
    spar_panel_factory() = []() -> QWidget* { throw InvalidValue("no"); };
    halvane::testing::QtMessageCapture log;
    StructuralAnalysisTabs failing;
    spar_panel_factory() = standard;
    EXPECT_EQ(failing.tabs->count(), 1);
    EXPECT_EQ(failing.spar, nullptr);
    EXPECT_NE(log.take().find("桁解析タブを読み込めませんでした: no"), std::string::npos);
    failing.set_target(glider());
}

}  // namespace
}  // namespace halvane::structure

namespace halvane::structure {
namespace {

// A dock target of a stored airframe.
class StoredTarget final : public AnalysisTarget {
public:
    explicit StoredTarget(aircraft::AircraftSpec a) : airframe_(std::move(a)) {}
    const aircraft::AircraftSpec* airframe() const override { return &airframe_; }

private:
    aircraft::AircraftSpec airframe_;
};

TEST(StructuralDockTab, TheDocksCarryTheTabSet) {
    register_structural_dock_tabs();
    QWidget parent;
    std::unique_ptr<DockAnalysisTab> tab = make_dock_analysis_tab(dock_analysis_factories().structural, &parent);
    auto* tabs = tab->widget()->findChild<StructuralAnalysisTabs*>();
    ASSERT_TRUE(tabs);
    aircraft::AircraftSpec a;
    a.label = "記録機";
    tab->set_target(std::make_shared<StoredTarget>(a), "glider");
    EXPECT_TRUE(tabs->status()->text().startsWith("解析対象: 記録機 — "));
    tab->set_target(nullptr, "glider");
    EXPECT_TRUE(tabs->status()->text().startsWith("解析対象: 機体 — "));
    dock_analysis_factories().structural = {};
}

TEST(StructuralPage, TheAnalysisPageCarriesThePanel) {
    register_structural_page();
    wing::AircraftAnalysisPanel page(nullptr, true);
    wing::analysis_host_factories().structural = {};
    auto* panel = dynamic_cast<StructuralAnalysisPanel*>(page.structural);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(page.tabs->isTabEnabled(page.tabs->indexOf(page.structural_scroll)));
    aircraft::AircraftSpec a;
    a.label = "頁機";
    page.set_target(std::make_shared<wing::AirframeTarget>(a), "glider");
    EXPECT_TRUE(panel->status()->text().startsWith("解析対象: 頁機 — "));
    EXPECT_EQ(panel->running_worker(), nullptr);
    EXPECT_EQ(panel->tab_count(), 1);
}

// The dialog opens inside its screen (it opened at 1380×850, past a laptop's
// 1366×768, its buttons below the screen's edge).
TEST(StructuralAnalysisDialog, OpensInsideItsScreen) {
    StructuralAnalysisDialog window(glider());
    EXPECT_TRUE(halvane::testing::opens_within_its_screen(&window)) << window.width() << "×" << window.height();
}

// On a laptop's screen (1366×768 less a task bar) the window is lower than
// the box spar's results need: the summary under the charts and the table
// was cut at its foot (in Japanese, which takes more lines). The results
// scroll up and down instead, the summary whole.
TEST(StructuralAnalysisDialog, OnALaptopScreenTheSparSummaryIsWhole) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        StructuralAnalysisDialog window(glider());
        ASSERT_TRUE(window.wood_panel);
        window.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&window));
        window.resize(fitted_geometry(QRect(0, 0, 1366, 728), 1380, 850).size());
        window.tabs->setCurrentWidget(window.wood_panel);
        window.wood_panel->run_button->click();
        ASSERT_TRUE(window.wood_panel->result.has_value());
        halvane::testing::settle();
        const QLabel* summary = window.wood_panel->summary;
        EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()))
            << summary->width() << "×" << summary->height();
    }
}

// The settings panes of the structural windows (the beam and the box-spar
// tabs, the aeroelastic window) scroll only up and down: at the least size
// the window allows, in either language, every field, spin box arrow and
// button keeps its width (they were cut at the right with a sideways scroll
// bar while the results beside them had room to spare), and the window
// still takes the small screen.
TEST(StructuralWindowPanes, TheSettingsKeepTheirWidthAtTheLeastSize) {
    struct Opened {
        std::unique_ptr<QDialog> window;
        QTabWidget* pages;  // tabs each with its own settings, or none
    };
    const std::pair<const char*, std::function<Opened()>> windows[] = {
        {"strength calculation",
         [] {
             auto d = std::make_unique<StructuralAnalysisDialog>(glider());
             QTabWidget* pages = d->tabs;
             return Opened{std::move(d), pages};
         }},
        {"aeroelastic", [] { return Opened{std::make_unique<WingAeroelasticDialog>(glider()), nullptr}; }},
    };
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const auto& [name, open] : windows) {
            const Opened opened = open();
            QDialog* window = opened.window.get();
            window->show();
            ASSERT_TRUE(halvane::testing::window_exposed(window));
            EXPECT_TRUE(halvane::testing::opens_within_its_screen(window)) << name << " / " << code;
            for (int page = 0; page < (opened.pages ? opened.pages->count() : 1); ++page) {
                SCOPED_TRACE(std::string(name) + " / " + code + " / page " + std::to_string(page));
                if (opened.pages) opened.pages->setCurrentIndex(page);
                halvane::testing::settle();
                window->resize(halvane::testing::least_size(window));
                halvane::testing::settle();
                const QSize least = halvane::testing::least_size(window);
                EXPECT_TRUE(halvane::testing::fits_small_screen(window)) << least.width() << "×" << least.height();
                EXPECT_EQ(halvane::testing::panes_cut_at_the_side(window).join("; ").toStdString(), "");
            }
        }
    }
}

}  // namespace
}  // namespace halvane::structure
