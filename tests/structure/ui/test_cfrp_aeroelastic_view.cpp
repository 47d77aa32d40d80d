// The composite aeroelastic panel, its worker and its dialog, on a coarse
// wing: the settings and their refusals, the signal order under a stop, a
// run of both models with its tables and export, the settled wing's figures
// in the units of the summary's headings, a result of an earlier target, and
// the switches and closes refused while a run goes on.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "aircraft/aircraft_kinds.h"
#include "common/csv.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "structure/cfrp_case.h"
#include "structure/cfrp_case_setup.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/dock_page.h"
#include "wing/ui/analysis_db_picker.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/table_columns.h"
#include "support/ui/typing.h"

namespace halvane::structure {
namespace {

using halvane::testing::ScriptedPrompts;
using halvane::testing::type_over;
namespace fs = std::filesystem;

void deliver_events() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

wing::TargetPtr target(const std::string& label = "試験機") {
    aircraft::AircraftSpec a;
    a.label = label;
    return std::make_shared<wing::AirframeTarget>(a);
}

// Another target object showing the same airframe.
struct Wrapper final : wing::AnalysisTarget {
    explicit Wrapper(wing::TargetPtr inner) : inner(std::move(inner)) {}
    const aircraft::AircraftSpec* airframe() const override { return inner->airframe(); }
    wing::TargetPtr inner;
};

// The coarsest lattice and structure the panel offers, QVLM loads.
void coarse(CFRPAeroelasticPanel& p) {
    p.aero_solver->setCurrentIndex(2);
    p.nx->setValue(2);
    p.ny->setValue(3);
    p.iterations->setValue(2);
    p.structure_span->setValue(2);
    p.tube_circ->setValue(4);
}

void finish(CFRPAeroelasticPanel& p) {
    ASSERT_TRUE(p.worker());
    p.worker()->wait();
    deliver_events();
    ASSERT_FALSE(p.worker());
}

// A run of the tube spar at a 50 mm tip radius, which completes.
void run_sound_tube(CFRPAeroelasticPanel& p) {
    p.tube_tip->setValue(50.0);
    p.start_calculation();
    finish(p);
    EXPECT_EQ(p.summary->rowCount(), 1);
}

// What an outcome of an airframe edited while it ran leaves: the stale note,
// no warning, and no results, neither the run's nor those shown before.
void expect_stale(const CFRPAeroelasticPanel& p, const ScriptedPrompts& prompts) {
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_TRUE(p.status->text().startsWith(QStringLiteral("計算中に解析対象が変わった"))) << p.status->text().toStdString();
    EXPECT_EQ(p.summary->rowCount(), 0);
    EXPECT_FALSE(p.results());
    EXPECT_FALSE(p.csv_button->isEnabled());
}

TEST(CFRPAeroelasticPanel, SettingsAndTheirRefusals) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    EXPECT_EQ(p.tolerance->text(), QStringLiteral("0.000050 m"));
    p.front_spar->setValue(0.6);
    p.rear_spar->setValue(0.4);
    p.start_calculation();  // no target comes first
    p.set_target(target());
    for (const auto& [front, rear] : {std::pair{0.6, 0.4}, std::pair{0.5, 0.5}}) {
        p.front_spar->setValue(front);
        p.rear_spar->setValue(rear);
        p.start_calculation();
    }
    EXPECT_EQ(prompts.shown, (QStringList{"CFRP構造解析|解析対象の機体がありません",
                                          "CFRP構造解析|後桁は前桁より後ろに設定してください",
                                          "CFRP構造解析|後桁は前桁より後ろに設定してください"}));
    EXPECT_FALSE(p.worker());
    EXPECT_TRUE(p.run_button->isEnabled());

    p.front_spar->setValue(0.2);
    p.rear_spar->setValue(0.7);
    p.model->setCurrentIndex(2);
    const CFRPSettings s = p.settings();
    const CFRPSettings d;
    EXPECT_EQ(s.model_type, "both");
    EXPECT_EQ(s.aero_solver, d.aero_solver);
    EXPECT_EXACT(s.tolerance, d.tolerance);
    EXPECT_EXACT(s.e1_gpa, 135.0);  // display units
    EXPECT_EXACT(s.tube_root_mm, d.tube_root_mm);
    // The panel opens on the settings' divisions.
    EXPECT_EQ(s.nx, d.nx);
    EXPECT_EQ(s.ny_half, d.ny_half);
    EXPECT_EQ(s.structure_span, d.structure_span);
    EXPECT_EQ(s.tube_circ, d.tube_circ);
    EXPECT_EQ(s.neighbors, d.neighbors);
    EXPECT_EQ(p.status->text(), QStringLiteral("解析対象: 試験機"));
}

// A run on a number typed and not entered: a lattice of "1,0" strips was
// read as 10, an emptied front spar ran with the position shown before. Each
// is told and nothing runs; the numbers typed again, not entered, run.
TEST(CFRPAeroelasticPanel, ARunOnANumberABoxCannotReadIsToldNotRun) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target());
    coarse(p);
    type_over(p.ny, QStringLiteral("1,0"));
    p.run_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                prompts.shown[0].contains(QStringLiteral("1,0")))
        << prompts.shown[0].toStdString();
    EXPECT_FALSE(p.worker());
    type_over(p.ny, QStringLiteral("4"));
    const QString front = p.front_spar->cleanText();
    type_over(p.front_spar, QString());
    p.run_button->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[1].toStdString();
    EXPECT_FALSE(p.worker());
    type_over(p.front_spar, front);
    p.run_button->click();
    finish(p);
    EXPECT_EQ(prompts.shown.size(), 2) << prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(p.ny->value(), 4);
    EXPECT_EQ(p.settings().ny_half, 4);
}

TEST(CFRPAeroelasticPanel, SparFieldsTheChosenModelDoesNotReadAreDisabled) {
    // The box spar reads the front and rear spar positions, the tube spar
    // its radii, position and circumferential division; the comparison all.
    CFRPAeroelasticPanel p;
    p.set_target(target());
    struct Case {
        const char* model;
        bool box, tube;
    };
    for (const Case& c : {Case{"wingbox", true, false}, Case{"tube", false, true}, Case{"both", true, true}}) {
        p.model->setCurrentIndex(p.model->findData(QString::fromUtf8(c.model)));
        for (QWidget* w : std::initializer_list<QWidget*>{p.front_spar, p.rear_spar}) {
            EXPECT_EQ(w->isEnabled(), c.box) << c.model;
            EXPECT_EQ(w->toolTip().contains(QStringLiteral("この値を使いません")), !c.box) << c.model;
        }
        for (QWidget* w : std::initializer_list<QWidget*>{p.tube_root, p.tube_tip, p.tube_xc, p.tube_circ}) {
            EXPECT_EQ(w->isEnabled(), c.tube) << c.model;
            EXPECT_EQ(w->toolTip().contains(QStringLiteral("この値を使いません")), !c.tube) << c.model;
        }
        // Fields a model does not read change nothing of its structure.
        if (c.box && c.tube) continue;
        const CFRPSettings a = p.settings();
        CFRPSettings other = a;
        if (c.box) {
            other.tube_root_mm = 120.0, other.tube_tip_mm = 30.0, other.tube_xc = 0.4, other.tube_circ = 12;
        } else {
            other.front_spar = 0.3, other.rear_spar = 0.6;
        }
        const aircraft::AircraftSpec airframe = *target()->airframe();
        const VLMGeometry g = cfrp_vlm_geometry(airframe, a);
        const ShellMesh first = cfrp_structure(c.model, airframe, g, cfrp_material(a), a).first;
        const ShellMesh second = cfrp_structure(c.model, airframe, g, cfrp_material(a), other).first;
        ASSERT_EQ(first.node_count(), second.node_count()) << c.model;
        EXPECT_LT((first.nodes - second.nodes).cwiseAbs().maxCoeff(), 1e-12) << c.model;
    }
    // The tube spar alone takes box spar positions that it does not read.
    p.model->setCurrentIndex(p.model->findData(QStringLiteral("tube")));
    p.front_spar->setValue(0.6);
    p.rear_spar->setValue(0.4);
    EXPECT_NO_THROW(p.settings());
}

TEST(CFRPWorker, SignalOrderForAStopBeforeAndDuringTheRun) {
    CFRPSettings s;
    s.aero_solver = "qvlm";
    s.model_type = "both";
    s.nx = 2;
    s.ny_half = 3;
    s.structure_span = 2;
    for (const bool before : {true, false}) {
        CFRPWorker worker(aircraft::AircraftSpec{}, s);
        QStringList seen;
        QObject receiver;
        QObject::connect(&worker, &CFRPWorker::advanced, &receiver,
                         [&](int m, int n, int k, int max) { seen << QStringLiteral("pass %1/%2 %3/%4").arg(m).arg(n).arg(k).arg(max); });
        QObject::connect(&worker, &CFRPWorker::completed, &receiver, [&](const CFRPResults&) { seen << "completed"; });
        QObject::connect(&worker, &CFRPWorker::failed, &receiver,
                         [&](const QString& m, bool stopped) { seen << m + (stopped ? " (stop)" : ""); });
        QObject::connect(&worker, &QThread::finished, &receiver, [&] { seen << "finished"; });
        if (before)
            QObject::connect(&worker, &QThread::started, &worker, [&worker] { worker.requestInterruption(); },
                             Qt::DirectConnection);
        else  // asked during the first pass: the second is not run
            QObject::connect(&worker, &CFRPWorker::advanced, &worker, [&worker] { worker.requestInterruption(); },
                             Qt::DirectConnection);
        worker.start();
        worker.wait();
        deliver_events();
        QStringList expected;
        if (!before) expected << "pass 1/2 1/30";
        expected << "Cancelled: 空力弾性解析を停止しました (stop)" << "finished";
        EXPECT_EQ(seen, expected) << before;
    }
}

TEST(CFRPAeroelasticPanel, BothModelsFillTheTablesAndExport) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    const wing::TargetPtr airframe = target();
    p.set_target(airframe);
    coarse(p);
    p.model->setCurrentIndex(2);
    EXPECT_TRUE(p.ply_table_note->isHidden());
    p.start_calculation();
    EXPECT_FALSE(p.run_button->isEnabled());
    EXPECT_TRUE(p.stop_button->isEnabled());
    EXPECT_FALSE(p.progress->isHidden());
    finish(p);

    ASSERT_EQ(p.summary->rowCount(), 2);
    EXPECT_EQ(p.summary->item(0, 1)->text(), QStringLiteral("CFRP BOX桁（閉断面翼箱）"));
    EXPECT_EQ(p.summary->item(1, 1)->text(), QStringLiteral("CFRP薄肉円筒桁"));
    EXPECT_EQ(p.summary->item(0, 0)->text(), QStringLiteral("QVLM (Lan 1974)"));
    const CFRPCaseResult& box = p.results()->front();
    EXPECT_EQ(p.summary->item(0, 2)->text().toLongLong(), box.mesh.node_count());
    EXPECT_EQ(p.history->rowCount(), box.coupled.iterations);
    EXPECT_EQ(p.history->item(0, 0)->text(), QStringLiteral("1"));
    // Two passes do not settle the wing: its state stands in place of the
    // flexible wing's numbers, the rigid CL stays.
    ASSERT_FALSE(box.coupled.converged);
    EXPECT_EQ(p.summary->item(0, 5)->text(), QStringLiteral("—"));
    EXPECT_NE(p.summary->item(0, 4)->text(), QStringLiteral("—"));
    EXPECT_TRUE(p.summary->item(0, 12)->text().startsWith(QStringLiteral("× 収束しませんでした (反復 2 回")))
        << p.summary->item(0, 12)->text().toStdString();
    // The status line says it too, not a plain success.
    const int unsettled = 1 + (p.results()->back().coupled.converged ? 0 : 1);
    EXPECT_EQ(p.status->text(), QStringLiteral("CFRP空力弾性解析完了: 2モデル\u3000収束しなかったもの %1モデル").arg(unsettled));
    halvane::set_current_language(halvane::LANG_EN);
    const std::string english = halvane::tr(p.status->text().toStdString());
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    // With results, the note on where the ply table reads under the section
    // shows, in English too.
    EXPECT_FALSE(p.ply_table_note->isHidden());
    halvane::set_current_language(halvane::LANG_EN);
    const std::string note = halvane::tr(p.ply_table_note->text().toStdString());
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(halvane::contains_japanese(note)) << note;
    EXPECT_TRUE(p.csv_button->isEnabled());
    EXPECT_TRUE(p.progress->isHidden());
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A refused start changes nothing.
    p.rear_spar->setValue(0.4);
    p.front_spar->setValue(0.5);
    p.start_calculation();
    EXPECT_FALSE(p.worker());
    EXPECT_EQ(p.summary->rowCount(), 2);
    EXPECT_TRUE(p.csv_button->isEnabled());
    EXPECT_EQ(prompts.shown, QStringList{"CFRP構造解析|後桁は前桁より後ろに設定してください"});
    prompts.shown.clear();

    // The same airframe again keeps the results.
    p.set_target(std::make_shared<Wrapper>(airframe));
    EXPECT_EQ(p.summary->rowCount(), 2);

    const halvane::testing::TempDir dir;
    const fs::path root = dir.path();
    prompts.paths.push_back(QString::fromStdString(root.string()));
    p.export_results();
    for (const char* model : {"wingbox", "tube"}) {
        const fs::path folder = root / "qvlm" / model;
        for (const char* name : {"iteration_history.csv", "spanwise_structure.csv", "ply_stress_failure.csv",
                                 "summary.csv", "spanwise_aerodynamics.csv"})
            EXPECT_TRUE(fs::exists(folder / name)) << model << name;
        EXPECT_TRUE(fs::exists(folder / (std::string(model) + "_deformed.vtk")));
    }
    // The box that did not settle is saved as such beside its figures.
    std::ifstream box_summary(root / "qvlm" / "wingbox" / "summary.csv", std::ios::binary);
    const std::string box_csv{std::istreambuf_iterator<char>(box_summary), std::istreambuf_iterator<char>()};
    EXPECT_NE(box_csv.find(halvane::csv_record({"収束", "", "0", "-"})), std::string::npos) << box_csv;
    EXPECT_TRUE(p.status->text().startsWith(QStringLiteral("CSV／VTKを保存しました: ")));

    // A file in the way of a folder: a warning, and the earlier files stay.
    const fs::path blocked = root / "blocked";
    std::ofstream(blocked) << "x";
    prompts.paths.push_back(QString::fromStdString(blocked.string()));
    p.export_results();
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("CFRP構造解析|")));
}

// The note on the ply table's Gauss points concerns the box as much as the
// tube: it shows with the box's results alone.
TEST(CFRPAeroelasticPanel, ThePlyTableNoteShowsWithTheBoxAlone) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target());
    coarse(p);
    p.model->setCurrentIndex(p.model->findData(QStringLiteral("wingbox")));
    p.start_calculation();
    finish(p);
    ASSERT_EQ(p.summary->rowCount(), 1);
    EXPECT_FALSE(p.ply_table_note->isHidden());
}

// The coupling gives the largest displacement in metres and the tip twist in
// degrees; the summary heads them in millimetres and degrees and shows the
// same case's figures so, as the case computed again outside the panel has
// them.
TEST(CFRPAeroelasticPanel, TheSummaryShowsTheSettledWingInTheUnitsOfItsHeadings) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target());
    coarse(p);
    p.iterations->setValue(CFRPSettings{}.max_iterations);
    p.model->setCurrentIndex(p.model->findData(QStringLiteral("tube")));
    run_sound_tube(p);
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    const CFRPCaseResult c = calculate_cfrp_case("tube", *target()->airframe(), p.settings());
    ASSERT_TRUE(c.coupled.converged) << c.coupled.convergence.message();
    const struct {
        int column;
        const char* heading;
        double shown;  // the model's figure in the heading's unit
        int decimals;
    } columns[] = {
        {7, "最大変位 [mm]", c.max_displacement * 1000.0, 4},
        {8, "翼端ねじれ [°]", c.tip_twist_deg(), 5},
    };
    for (const auto& column : columns) {
        EXPECT_EQ(p.summary->horizontalHeaderItem(column.column)->text(), QString::fromUtf8(column.heading));
        const double last_digit = std::pow(10.0, -column.decimals);
        // Large against the last decimal shown, so that the figure in another
        // unit could not pass for it.
        EXPECT_GT(std::fabs(column.shown), 100.0 * last_digit) << column.heading;
        bool number = false;
        const double shown = p.summary->item(0, column.column)->text().toDouble(&number);
        EXPECT_TRUE(number) << column.heading << ": " << p.summary->item(0, column.column)->text().toStdString();
        EXPECT_NEAR(shown, column.shown, 0.5 * last_digit + 1e-9 * std::fabs(column.shown)) << column.heading;
    }
}

TEST(CFRPAeroelasticPanel, AResultOfAnEarlierTargetIsDropped) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target("一号機"));
    coarse(p);
    p.start_calculation();
    p.set_target(target("二号機"));  // the run goes on
    finish(p);
    EXPECT_EQ(p.summary->rowCount(), 0);
    EXPECT_FALSE(p.results());
    EXPECT_TRUE(p.status->text().startsWith(QStringLiteral("計算中に解析対象が変わった")));
    EXPECT_FALSE(p.csv_button->isEnabled());
}

// The airframe edited in place while the run goes on: the results of the
// wing before the edit, the run's and those shown before, are dropped.
TEST(CFRPAeroelasticPanel, AResultOfAnAirframeEditedMeanwhileIsDropped) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    const wing::TargetPtr edited = target();
    p.set_target(edited);
    coarse(p);
    p.start_calculation();
    finish(p);
    ASSERT_EQ(p.summary->rowCount(), 1);
    p.start_calculation();
    edited->editable_airframe()->span_m += 1.0;  // the worker holds its own copy
    finish(p);
    expect_stale(p, prompts);
}

// A run that fails (a tube tip thinner than its wall) warns of the failure;
// the same failure of a wing edited while it ran is of the wing before the
// edit: no warning, the stale note, and the results shown before go too.
TEST(CFRPAeroelasticPanel, AFailureOfAnAirframeEditedMeanwhileIsNotWarnedOf) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    const wing::TargetPtr edited = target();
    p.set_target(edited);
    coarse(p);
    p.model->setCurrentIndex(p.model->findData(QStringLiteral("tube")));
    p.tube_tip->setValue(p.tube_tip->minimum());  // 2 mm, the wall 8 × 0.35 mm
    p.start_calculation();
    finish(p);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("CFRP構造解析|")));
    EXPECT_TRUE(prompts.shown.front().contains(QStringLiteral("円筒桁の外半径"))) << prompts.shown.front().toStdString();
    EXPECT_TRUE(p.status->text().contains(QStringLiteral("円筒桁の外半径")));
    prompts.shown.clear();

    run_sound_tube(p);
    p.tube_tip->setValue(p.tube_tip->minimum());
    p.start_calculation();
    edited->editable_airframe()->span_m += 1.0;  // the worker holds its own copy
    finish(p);
    expect_stale(p, prompts);
}

// An edit in place of a field the airframe signature leaves out (the wing's
// seat the fuselage editor writes, the body's length) still makes the run's
// outcome one of another airframe: its failure is not warned of, its result
// is not shown, and the results of before go too.
TEST(CFRPAeroelasticPanel, AnOutcomeOfAnAirframeEditedOutsideItsSignatureIsStale) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    const wing::TargetPtr edited = target();
    p.set_target(edited);
    coarse(p);
    p.model->setCurrentIndex(p.model->findData(QStringLiteral("tube")));
    run_sound_tube(p);
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

    struct Case {
        const char* what;
        bool fails;
        void (*edit)(aircraft::AircraftSpec&);
    };
    const Case cases[] = {
        {"failure, wing seat", true, [](aircraft::AircraftSpec& a) { a.wing_z_m -= 0.05; }},
        {"result, fuselage length", false, [](aircraft::AircraftSpec& a) { a.fuselage_len_m += 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (p.summary->rowCount() == 0) run_sound_tube(p);
        p.tube_tip->setValue(c.fails ? p.tube_tip->minimum() : 50.0);  // 2 mm, the wall 8 × 0.35 mm
        const auto before = aircraft::airframe_signature(*edited->airframe());
        p.start_calculation();
        c.edit(*edited->editable_airframe());  // the worker holds its own copy
        ASSERT_TRUE(aircraft::airframe_signature(*edited->airframe()) == before);  // outside it
        finish(p);
        expect_stale(p, prompts);
    }
}

// The stop button ends the run quietly: the status line says it stopped, no
// warning box, no results.
TEST(CFRPAeroelasticPanel, TheStopButtonEndsTheRunWithoutAWarning) {
    CFRPAeroelasticPanel p;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target());
    coarse(p);
    p.model->setCurrentIndex(2);
    p.start_calculation();
    ASSERT_TRUE(p.worker());
    p.stop_button->click();
    EXPECT_TRUE(p.worker()->isInterruptionRequested());
    EXPECT_EQ(p.status->text(), QStringLiteral("停止を要求しました。現在の連成反復の完了後に停止します…"));
    finish(p);
    EXPECT_EQ(p.status->text(), QStringLiteral("Cancelled: 空力弾性解析を停止しました"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_FALSE(p.results());
    EXPECT_EQ(p.summary->rowCount(), 0);
    EXPECT_FALSE(p.csv_button->isEnabled());
    EXPECT_TRUE(p.run_button->isEnabled());
    EXPECT_FALSE(p.stop_button->isEnabled());
}

TEST(AeroFEMElasticDialog, SwitchesAndClosesAreRefusedWhileRunning) {
    aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    AeroFEMElasticDialog d(target("模型機"));
    ScriptedPrompts prompts;
    d.set_prompts(&prompts);
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体（模型機）"));
    EXPECT_FALSE(d.picker->restore_button->isEnabled());

    aircraft::AircraftSpec stored;
    stored.label = "保存機";
    emit d.picker->applied(stored);
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: 保存機（データベース）"));
    EXPECT_EQ(d.panel->target()->airframe()->label, "保存機");

    coarse(*d.panel);
    d.show();
    d.panel->start_calculation();
    emit d.picker->restored();
    d.reject();
    d.accept();
    d.close();
    const QString busy = QStringLiteral("解析実行中|解析の停止ボタンを押し、停止完了後に機体を切り替えてください。");
    const QString closing = QStringLiteral("空力FEM弾性解析|連成計算を停止してから画面を閉じてください。");
    EXPECT_EQ(prompts.shown, (QStringList{busy, closing, closing, closing}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: 保存機（データベース）"));
    finish(*d.panel);

    emit d.picker->restored();
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体（模型機）"));
    EXPECT_EQ(d.panel->summary->rowCount(), 0);
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(prompts.shown.size(), 4);

    // A propeller aircraft is picked from the human-powered list.
    aircraft::AircraftSpec hpa;
    hpa.has_propeller = true;
    hpa.label.clear();
    AeroFEMElasticDialog h(std::make_shared<wing::AirframeTarget>(hpa));
    EXPECT_EQ(h.picker->kind, aircraft::KIND_HPA);
    EXPECT_EQ(h.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体"));
    aircraft::set_stored_aircraft_source(nullptr);
}

// The picker's line names the airframe as typed in English too, also where
// its label is made of words the phrase tables hold (主翼改 read "Main
// WingDetails" there).
TEST(AeroFEMElasticDialog, InEnglishThePickerNamesTheAirframeAsTyped) {
    aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    AeroFEMElasticDialog d(target("主翼改"));
    const QString modelled = d.picker->status->text();
    aircraft::AircraftSpec stored;
    stored.label = "尾翼改";
    emit d.picker->applied(stored);
    const QString applied = d.picker->status->text();
    manager->set_language("ja", false);
    const QString applied_ja = d.picker->status->text();
    delete manager;
    aircraft::set_stored_aircraft_source(nullptr);

    EXPECT_EQ(modelled.toStdString(), "Analysis target: Airframe being modeled (主翼改)");
    EXPECT_EQ(applied.toStdString(), "Analysis target: 尾翼改 (Database)");
    EXPECT_EQ(applied_ja.toStdString(), "解析対象: 尾翼改（データベース）");
}

// The dialog opens on a small laptop's screen in either language: its least
// size is within 1280×720, and it opens inside its screen.
TEST(AeroFEMElasticDialog, FitsASmallScreenInBothLanguages) {
    aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    LanguageManager* manager = LanguageManager::install(qApp);
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        AeroFEMElasticDialog d(target());
        d.show();
        ASSERT_TRUE(testing::window_exposed(&d));
        testing::settle();
        const QSize least = testing::least_size(&d);
        EXPECT_TRUE(testing::fits_small_screen(&d))
            << language << ": at least " << least.width() << "×" << least.height();
        // And it opens inside its screen (it opened at 1450×900).
        EXPECT_TRUE(testing::opens_within_its_screen(&d)) << language << ": " << d.width() << "×" << d.height();
    }
    manager->set_language("ja", false);
    delete manager;
    aircraft::set_stored_aircraft_source(nullptr);
}

// In a dock as narrow as the library's the page lays its groups and its
// buttons one under another and scrolls up and down, showing every field and
// choice whole in either language (side by side they were squeezed to a few
// letters and lost their captions); as wide as the window, they lie side by
// side again.
TEST(CFRPAeroelasticPanel, InANarrowDockTheGroupsAndButtonsStack) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        testing::DockPage<CFRPAeroelasticPanel> page;
        CFRPAeroelasticPanel* const panel = page.panel;
        QScrollArea* const scroll = page.scroll;
        ASSERT_TRUE(panel && scroll);
        const QList<QGroupBox*> groups = panel->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 3);
        page.dock.resize(330, 600);
        page.dock.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&page.dock));
        testing::settle();
        EXPECT_EQ(testing::cut_spin_texts(panel).join("; ").toStdString(), "");
        EXPECT_EQ(testing::cut_choice_texts(panel).join("; ").toStdString(), "");
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << panel->width() << " in " << scroll->viewport()->width();
        EXPECT_LT(groups[0]->geometry().bottom(), groups[1]->y());
        EXPECT_LT(groups[1]->geometry().bottom(), groups[2]->y());
        EXPECT_LT(panel->run_button->geometry().bottom(), panel->stop_button->y());

        page.dock.resize(1280, 700);
        testing::settle();
        EXPECT_EQ(groups[0]->y(), groups[2]->y());
        EXPECT_LT(groups[0]->geometry().right(), groups[1]->x());
        EXPECT_EQ(panel->run_button->y(), panel->stop_button->y());
    }
}

// The iteration history of a run in a dock as narrow as the library's, in
// either language: every title and figure whole, the table scrolling
// sideways (five equal columns cut the drag's and the updates' figures).
TEST(CFRPAeroelasticPanel, InANarrowDockTheHistoryKeepsItsFiguresWhole) {
    halvane::testing::InstalledLanguage language;
    testing::DockPage<CFRPAeroelasticPanel> page;
    CFRPAeroelasticPanel& p = *page.panel;
    ScriptedPrompts prompts;
    p.set_prompts(&prompts);
    p.set_target(target());
    coarse(p);
    page.dock.resize(330, 600);
    page.dock.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&page.dock));
    p.start_calculation();
    finish(p);
    ASSERT_GT(p.history->rowCount(), 0);
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        testing::settle();
        testing::expect_whole_cells(p.history);
    }
}

}  // namespace
}  // namespace halvane::structure
