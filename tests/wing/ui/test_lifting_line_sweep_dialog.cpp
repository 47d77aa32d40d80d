// The comparison window: its initial state and settings, the settings pane's
// width in either language, a refused start, a real run filled into table,
// plots and summary, hiding a method, the CSV export and its failure, a
// stopped run that keeps the earlier result, a run whose methods all fail,
// and closing during a run (the run goes on detached and its thread is never
// destroyed while it runs).
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <numbers>
#include <optional>
#include <thread>

#include "common/errors.h"
#include "common/ui/job_guard.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/lifting_line_sweep_dialog_access.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/table_columns.h"
#include "wing/span_loading_fixtures.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane::wing {
namespace {

using A = LiftingLineSweepDialogTestAccess;
using halvane::testing::pump_until;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

bool idle(const LiftingLineSweepDialog& d) { return A::worker(d) == nullptr; }

bool no_sweep_running() { return lifting_line_sweeps().first_running() == nullptr; }

SweepResult all_failed(const SweepSettings& s) {
    SweepResult r;
    for (const std::string& key : *s.keys) {
        MethodResult m;
        m.key = key;
        m.label = key;
        m.error = "InvalidValue: だめ";
        r.methods.push_back(m);
    }
    return r;
}

TEST(LiftingLineSweepDialog, StartsIdleAndRefusesARunWithoutMethods) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("揚力線理論群 全計算＋比較 — 揚力分布の重ね描き"));
    EXPECT_TRUE(A::run_button(d)->isEnabled());
    EXPECT_FALSE(A::cancel_button(d)->isEnabled());
    EXPECT_FALSE(A::csv_button(d)->isEnabled());
    EXPECT_TRUE(A::progress(d)->isHidden());
    EXPECT_EQ(A::summary(d)->text(), QStringLiteral("条件を決めて「全手法をまとめて計算」を押してください。"));
    const SweepSettings s = LiftingLineSweepDialogTestAccess::settings(d);
    EXPECT_EXACT(s.alpha_deg, 3.0);
    EXPECT_EXACT(s.speed_mps, 12.0);
    EXPECT_EXACT(s.rho, 1.225);
    // The zero-lift angle of the airframe's sections (the built-in section's
    // -2f, in the box's two decimals), as the methods' own tabs take it.
    EXPECT_NEAR(s.zero_lift_deg, -2.86, 1e-12);
    EXPECT_EXACT(s.slope_per_rad, 6.283);
    EXPECT_EQ(s.samples, 181);
    ASSERT_EQ(s.keys->size(), 12u);
    EXPECT_EQ(s.keys->front(), "schrenk");

    A::set_all(d, false);
    A::cancel(d);  // nothing under way: nothing happens
    EXPECT_EQ(A::summary(d)->text(), QStringLiteral("条件を決めて「全手法をまとめて計算」を押してください。"));
    A::start(d);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("入力エラー|計算する手法を1つ以上選んでください")});
    EXPECT_TRUE(idle(d));
    EXPECT_TRUE(A::run_button(d)->isEnabled());
    EXPECT_TRUE(A::progress(d)->isHidden());
    A::export_csv(d);  // no result: no dialog
    EXPECT_EQ(prompts.shown.size(), 1);
}

// Every method is handed the zero-lift angle of the airframe's sections, as
// each method's own tab takes it: at 0 the comparison showed CL about 0.18
// for the default glider, whose tabs show about 0.47. It is the sections'
// (here the built-in section's -2f), not the wing's flight_alpha0_deg. The
// box's range holds.
TEST(LiftingLineSweepDialog, TheZeroLiftAngleIsTheSections) {
    for (const auto& [given, held] : {std::pair{-2.5, -2.5}, std::pair{-20.0, -15.0}}) {
        aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
        airframe.camber = -given * std::numbers::pi / 360.0;
        airframe.flight_alpha0_deg = 1.0;
        ScriptedPrompts prompts;
        LiftingLineSweepDialog d(airframe, nullptr, &prompts);
        EXPECT_NEAR(LiftingLineSweepDialogTestAccess::settings(d).zero_lift_deg, held, 1e-12) << given;
    }
}

// A run on a condition a box cannot read (emptied, grouped) went on with the
// value the box held before the typing. It is told with the box's range and
// nothing starts; a number typed then and not entered is the one run.
TEST(LiftingLineSweepDialog, ARunOnANumberABoxCannotReadTellsIt) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    struct Case {
        const char* name;
        std::function<QAbstractSpinBox*(const LiftingLineSweepDialog&)> box;
        const char* typed;
    };
    const Case cases[] = {
        {"slope emptied", [](const LiftingLineSweepDialog& d) { return A::slope(d); }, ""},
        {"slope grouped", [](const LiftingLineSweepDialog& d) { return A::slope(d); }, "5,500"},
        {"samples emptied", [](const LiftingLineSweepDialog& d) { return A::samples(d); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        LiftingLineSweepDialog d(airframe, nullptr, &prompts);
        std::optional<SweepSettings> ran;
        A::set_runner(d, [&ran](const aircraft::AircraftSpec&, const SweepSettings& s, const SweepProgress&,
                                const SweepCancelled&) {
            ran = s;
            return all_failed(s);
        });
        QAbstractSpinBox* box = c.box(d);
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed));
        const QString shown = box->text();
        A::start(d);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
        EXPECT_TRUE(idle(d));
        EXPECT_TRUE(A::run_button(d)->isEnabled());
        EXPECT_EQ(box->text(), shown);

        const bool slope = box == A::slope(d);
        select_and_type(box, slope ? QStringLiteral("5") : QStringLiteral("201"));
        A::start(d);
        ASSERT_TRUE(pump_until([&] { return idle(d); }));
        EXPECT_EQ(prompts.shown.size(), 1) << prompts.shown.join(QStringLiteral("\n")).toStdString();
        ASSERT_TRUE(ran);
        if (slope) {
            EXPECT_NEAR(ran->slope_per_rad, 5.0, 1e-12);
        } else {
            EXPECT_EQ(ran->samples, 201);
        }
    }
}

// Each method's box shows the method's name whole: an ampersand in it
// ("Falkner (ARC R&M 1910)") is shown, not taken as the box's mnemonic.
TEST(LiftingLineSweepDialog, MethodBoxesShowTheNamesAsTheyAre) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    int with_ampersand = 0;
    for (const auto& [key, label] : available_methods()) {
        SCOPED_TRACE(key);
        const QString text = A::box(d, key)->text();
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty());
        EXPECT_EQ(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), QString::fromStdString(label));
        if (label.find('&') != std::string::npos) ++with_ampersand;
    }
    EXPECT_GE(with_ampersand, 1);
}

// The settings pane beside the plots keeps its fields and method names whole
// in either language, as the window opens and at the least size it allows
// (the splitter gave it a fixed share that cut them at the right), and the
// window still takes the small screen.
TEST(LiftingLineSweepDialog, TheSettingsPaneKeepsItsWidth) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        LiftingLineSweepDialog d(airframe, nullptr, &prompts);
        d.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&d));
        halvane::testing::settle();
        EXPECT_TRUE(halvane::testing::opens_within_its_screen(&d));
        EXPECT_EQ(halvane::testing::panes_cut_at_the_side(&d).join("; ").toStdString(), "");
        d.resize(halvane::testing::least_size(&d));
        halvane::testing::settle();
        const QSize least = halvane::testing::least_size(&d);
        EXPECT_TRUE(halvane::testing::fits_small_screen(&d)) << least.width() << "×" << least.height();
        EXPECT_EQ(halvane::testing::panes_cut_at_the_side(&d).join("; ").toStdString(), "");
    }
}

TEST(LiftingLineSweepDialog, RunFillsTableAndPlotsAndExports) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    halvane::testing::TempDir dir;
    ScriptedPrompts prompts;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    A::start(d);
    EXPECT_FALSE(A::run_button(d)->isEnabled());
    EXPECT_TRUE(A::cancel_button(d)->isEnabled());
    ASSERT_TRUE(pump_until([&] { return idle(d); }));
    EXPECT_TRUE(A::run_button(d)->isEnabled());
    EXPECT_FALSE(A::cancel_button(d)->isEnabled());
    EXPECT_TRUE(A::progress(d)->isHidden());
    ASSERT_TRUE(A::sweep(d));
    QTableWidget* table = A::table(d);
    ASSERT_EQ(table->rowCount(), 12);
    EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole).toString(), QStringLiteral("schrenk"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("—"));  // Schrenk has no induced drag
    EXPECT_TRUE(A::csv_button(d)->isEnabled());
    EXPECT_TRUE(A::summary(d)->text().startsWith(QStringLiteral("迎角 3.00°")));
    EXPECT_EQ(A::lift_plot(d)->sweep(), A::sweep(d));
    EXPECT_EQ(A::cl_plot(d)->sweep(), A::sweep(d));

    // Hiding a method: its row turns pale, the plots leave it out.
    A::box(d, "tani")->setChecked(false);
    EXPECT_EQ(table->item(1, 3)->foreground().color(), QColor("#9aa5b5"));
    EXPECT_EQ(table->item(0, 3)->foreground().color(), QColor("#172033"));
    EXPECT_FALSE(A::lift_plot(d)->visible_keys()->count("tani"));

    const QString path = QString::fromStdString((dir / "cmp.csv").string());
    prompts.paths.push_back(path);
    A::export_csv(d);
    EXPECT_EQ(A::summary(d)->text(), QStringLiteral("11 手法ぶんの分布を保存しました: ") + path);
    const std::string text = halvane::testing::read_file(dir / "cmp.csv");
    EXPECT_EQ(text.find("谷の平均値法"), std::string::npos);

    const QString before = A::summary(d)->text();
    prompts.paths.push_back(QString::fromStdString((dir / "missing" / "x.csv").string()));
    A::export_csv(d);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("CSV出力|")));
    EXPECT_EQ(A::summary(d)->text(), before);
    A::export_csv(d);  // cancelled save dialog: nothing written, nothing said
    EXPECT_EQ(A::summary(d)->text(), before);
}

// The table of a run at the window's opening size, in either language: the
// methods' names and figures whole, a note too long for the rest of the
// width whole as a tooltip (seven equal columns cut "Wickenheiser・Garcia
// (2007)" and most notes).
TEST(LiftingLineSweepDialog, TheTableKeepsTheMethodsAndFiguresWhole) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    halvane::testing::InstalledLanguage language;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    d.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&d));
    A::start(d);
    ASSERT_TRUE(pump_until([&] { return idle(d); }));
    QTableWidget* table = A::table(d);
    ASSERT_EQ(table->rowCount(), 12);
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::settle();
        for (int r = 0; r < table->rowCount(); ++r)
            EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(table->item(r, 0)->text()))
                << table->item(r, 0)->text().toStdString();
        halvane::testing::expect_whole_columns(table);
        halvane::testing::expect_cut_cells_shown_whole(table);
    }
}

TEST(LiftingLineSweepDialog, StoppedRunKeepsTheEarlierResultAndAllFailedRunCompletes) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    A::set_runner(d, [](const aircraft::AircraftSpec&, const SweepSettings& s, const SweepProgress&,
                        const SweepCancelled&) { return all_failed(s); });
    A::start(d);
    ASSERT_TRUE(pump_until([&] { return idle(d); }));
    EXPECT_EQ(A::table(d)->rowCount(), 12);
    EXPECT_EQ(A::table(d)->item(3, 6)->text(), QStringLiteral("InvalidValue: だめ"));
    EXPECT_FALSE(A::csv_button(d)->isEnabled());
    const SweepResultPtr first = A::sweep(d);

    // A run that goes on until it is asked to stop.
    A::set_runner(d, [](const aircraft::AircraftSpec&, const SweepSettings&, const SweepProgress& progress,
                        const SweepCancelled& cancelled) -> SweepResult {
        progress(0, 0, "待機");
        while (!cancelled()) std::this_thread::yield();
        throw Cancelled(SWEEP_STOP_TEXT);
    });
    A::start(d);
    ASSERT_TRUE(pump_until([&] { return A::summary(d)->text() == QStringLiteral("待機"); }));
    EXPECT_EQ(A::progress(d)->maximum(), 1);  // a total of 0 is shown as 1
    A::cancel(d);
    EXPECT_EQ(A::summary(d)->text(), QStringLiteral("停止を要求しました…"));
    ASSERT_TRUE(pump_until([&] { return idle(d); }));
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("揚力線理論群 全計算|Cancelled: 揚力線理論群の計算を停止しました"));
    EXPECT_EQ(A::sweep(d), first);
    EXPECT_EQ(A::table(d)->rowCount(), 12);
    EXPECT_FALSE(A::csv_button(d)->isEnabled());
}

// A run that breaks off tells why in the user's words: a failed allocation
// read "bad_alloc: std::bad_alloc", the library's English in either language.
TEST(LiftingLineSweepDialog, ARunThatRunsOutOfMemorySaysSo) {
    const aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    LiftingLineSweepDialog d(airframe, nullptr, &prompts);
    A::set_runner(d, [](const aircraft::AircraftSpec&, const SweepSettings&, const SweepProgress&,
                        const SweepCancelled&) -> SweepResult { throw std::bad_alloc(); });
    A::start(d);
    ASSERT_TRUE(pump_until([&] { return idle(d); }));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.back().toStdString(), "揚力線理論群 全計算|bad_alloc: メモリが足りません");
    EXPECT_EQ(A::sweep(d), nullptr);
}

TEST(LiftingLineSweepDialog, ClosingDuringARunLetsItFinishDetached) {
    aircraft::AircraftSpec airframe = halvane::testing::rectangular_wing(8.0);
    ScriptedPrompts prompts;
    std::atomic<bool> release{false};
    std::atomic<double> seen_span{0.0};
    QPointer<SweepWorker> worker;
    {
        LiftingLineSweepDialog d(airframe, nullptr, &prompts);
        A::set_runner(d, [&](const aircraft::AircraftSpec& a, const SweepSettings& s, const SweepProgress& progress,
                             const SweepCancelled&) {
            while (!release) std::this_thread::yield();
            seen_span = a.span_m;
            progress(1, 1, "done");
            return all_failed(s);
        });
        d.show();
        A::start(d);
        worker = A::worker(d);
        ASSERT_TRUE(worker);
        EXPECT_TRUE(lifting_line_sweeps().contains(worker));
        d.close();
        EXPECT_TRUE(d.isHidden());
        EXPECT_TRUE(idle(d));
        airframe.span_m = 99.0;  // the model changes after the window has gone
        release = true;
        ASSERT_TRUE(pump_until([&] { return no_sweep_running(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(A::table(d)->rowCount(), 0);  // the result was dropped unseen
        EXPECT_FALSE(A::sweep(d));
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
    EXPECT_EXACT(seen_span, 8.0);
    ASSERT_TRUE(pump_until([&] { return worker.isNull(); }));  // released once its thread ended
}

}  // namespace
}  // namespace halvane::wing
