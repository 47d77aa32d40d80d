// The vortex-lattice tabs (Katz and the textbook lattice) in the
// span-loading tab frame: a run with its progress, summary, strip table,
// plots, overlay and CSV; a stop that ends in exactly one failure; a refused
// planform; the ground input; the textbook tab's method switch.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "support/test_support.h"
#include "support/ui/typing.h"
#include "wing/ginbon_vlm.h"
#include "wing/katz_vlm.h"
#include "wing/span_loading_fixtures.h"
#include "wing/main_wing_analysis.h"
#include "wing/qvlm_core.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {
namespace {

using halvane::testing::read_file;
using halvane::testing::shows_a_negative_zero;
using halvane::testing::TempDir;
using halvane::testing::Enter;
using halvane::testing::Focus;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

class HostedTab : public SpanLoadingTab {
public:
    explicit HostedTab(std::string_view key = "katz") : SpanLoadingTab(span_loading_method(key)) {
        overlay_callback = [this](const OverlayPtr& overlay) { overlays.push_back(overlay); };
    }
    QString answer;
    int warnings = 0;
    std::vector<OverlayPtr> overlays;

protected:
    QString ask_save_path(const QString&, const QString&, const QString&) override { return answer; }
    void warn(const QString&, const QString&) override { ++warnings; }
};

std::string summary(const SpanLoadingTab& tab) { return tab.result_text->toPlainText().toStdString(); }

// Runs the tab's job to its end and tells how it ended as the tab took it:
// the worker ends in exactly one of its two signals, which the tab shows as a
// new result or as its failure text. (Counters on the worker's signals,
// connected once the run has started, missed a fast run's signal.)
struct Finals {
    int completed = 0, failed = 0;
};
Finals run_to_end(HostedTab& tab, bool stop = false) {
    Finals finals;
    const OutcomePtr before = tab.last_result();
    tab.run_analysis();
    SpanLoadingWorker* worker = tab.worker();
    if (!worker) return finals;
    if (stop) tab.cancel_analysis();
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!worker->isFinished()) loop.exec();
    for (int i = 0; i < 10 && tab.running(); ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (tab.running()) return finals;
    if (tab.last_result() && tab.last_result() != before) ++finals.completed;
    if (summary(tab).rfind(tab.method().texts().failure_title + ":\n", 0) == 0) ++finals.failed;
    return finals;
}

template <class Box>
Box* field(SpanLoadingTab& tab, const char* label) {
    for (int row = 0; row < tab.form->rowCount(); ++row) {
        auto* text = qobject_cast<QLabel*>(tab.form->itemAt(row, QFormLayout::LabelRole)->widget());
        if (text && text->text() == QString::fromUtf8(label)) {
            return qobject_cast<Box*>(tab.form->itemAt(row, QFormLayout::FieldRole)->widget());
        }
    }
    return nullptr;
}

TEST(KatzVlmTab, RunShowsProgressSummaryTablePlotsOverlayAndCsv) {
    TempDir dir;
    HostedTab tab;
    ASSERT_TRUE(tab.table);
    auto* ground = field<QDoubleSpinBox>(tab, "地面高さ(翼根1/4c):");
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->text(), "自由飛行");
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    tab.set_target(std::make_shared<AirframeTarget>(glider));
    EXPECT_TRUE(tab.airframe_label->text().endsWith(QStringLiteral("  多段=1")));

    const Finals finals = run_to_end(tab);
    EXPECT_EQ(finals.completed, 1);
    EXPECT_EQ(tab.warnings, 0);
    const OutcomePtr outcome = tab.last_result();
    ASSERT_TRUE(outcome);
    const auto record = outcome->record_as<katz::KatzVLMResult>();
    ASSERT_TRUE(record && record->mesh);
    EXPECT_EQ(summary(tab).rfind("Katz VLM  パネル ", 0), 0u);
    EXPECT_FALSE(shows_a_negative_zero(summary(tab))) << summary(tab);
    EXPECT_NE(summary(tab).find("Nc=4  Ns=12  自由飛行"), std::string::npos);
    EXPECT_NE(summary(tab).find("\n  main_wing        CL="), std::string::npos);
    EXPECT_NE(summary(tab).find("\n  horizontal_tail  CL="), std::string::npos);
    EXPECT_EQ(tab.table->rowCount(), record->y.size());
    EXPECT_EQ(tab.table->columnCount(), 7);
    EXPECT_EQ(tab.table->horizontalHeaderItem(6)->text(), "誘導角 [°]");
    EXPECT_TRUE(tab.plots.at("span")->data);
    EXPECT_FALSE(tab.plots.at("history")->data);  // no sudden start asked for

    ASSERT_EQ(tab.overlays.size(), 1u);
    EXPECT_EQ(tab.overlays[0]->method, "vlm");
    EXPECT_EQ(tab.overlays[0]->label, "VLM(Katz)");
    EXPECT_TRUE(tab.overlays[0]->has_panel_data());
    EXPECT_EQ(tab.overlays[0]->details.size(), 2u);

    tab.answer = QString::fromStdString((dir / "katz.csv").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "katz.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFVLM(Katz) 解析結果\r\nKatz VLM  パネル ", 0), 0u);
    EXPECT_NE(csv.find("\r\n\r\n2y/b,y [m],"), std::string::npos);

    // With the sudden start and a ground height: the history page and the ground line.
    ground->setValue(2.0);
    for (QCheckBox* box : tab.conditions->findChildren<QCheckBox*>()) {
        if (box->text().startsWith(QStringLiteral("非定常"))) box->setChecked(true);
    }
    field<QSpinBox>(tab, "非定常ステップ数:")->setValue(10);
    run_to_end(tab);
    EXPECT_NE(summary(tab).find("地面高さ 2.00 m (h/b=0.149)"), std::string::npos) << summary(tab);
    EXPECT_NE(summary(tab).find("(地面効果込み)"), std::string::npos);
    EXPECT_NE(summary(tab).find("\n非定常 10 ステップ  移動 "), std::string::npos);
    EXPECT_TRUE(tab.plots.at("history")->data);
}

// Run clicked on a condition its box cannot read (an emptied angle of attack)
// ran with the angle shown before the typing, the click having turned the
// text back as it took the focus. It is told, no run starts, and the text
// stays to be mended; an angle typed then runs.
TEST(KatzVlmTab, ARunOnAConditionItsBoxCannotReadIsToldNotRun) {
    HostedTab tab;
    tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    auto* alpha = field<QDoubleSpinBox>(tab, "迎角 α:");
    ASSERT_TRUE(alpha);
    alpha->setValue(3.0);
    type_over(alpha, QString(), Focus::first);
    QTest::mouseClick(tab.run_button, Qt::LeftButton);
    EXPECT_EQ(tab.warnings, 1);
    EXPECT_EQ(tab.worker(), nullptr);
    EXPECT_EQ(alpha->text(), alpha->suffix());

    QTest::keyClicks(alpha, QStringLiteral("4.5"));
    ASSERT_EQ(run_to_end(tab).completed, 1);
    EXPECT_EQ(tab.warnings, 1);
    EXPECT_NEAR(alpha->value(), 4.5, 1e-12);
}

// A user whose desktop writes a decimal comma: the number boxes show and read
// the comma, as the desktop's other programs do, while the summary and the CSV
// file keep the point, so that an exported table reads the same everywhere.
TEST(KatzVlmTab, UnderADecimalCommaLocaleBoxesUseItAndResultsKeepThePoint) {
    halvane::testing::DecimalCommaLocale c_library;
    if (!c_library.active()) GTEST_SKIP() << "this machine has no decimal-comma locale";
    struct DefaultLocale {
        QLocale previous;
        ~DefaultLocale() { QLocale::setDefault(previous); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TempDir dir;
    HostedTab tab;
    tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
    auto* alpha = field<QDoubleSpinBox>(tab, "迎角 α:");
    ASSERT_TRUE(alpha);
    alpha->setValue(3.0);
    EXPECT_TRUE(alpha->text().startsWith(QStringLiteral("3,0"))) << alpha->text().toStdString();
    select_and_type(alpha, QStringLiteral("4,5"), Focus::as_is, Enter::yes);
    EXPECT_EXACT(alpha->value(), 4.5);

    ASSERT_EQ(run_to_end(tab).completed, 1);
    const auto record = tab.last_result()->record_as<katz::KatzVLMResult>();
    ASSERT_TRUE(record && record->y.size() > 0);
    const std::string text = summary(tab);
    const size_t at = text.find("\nCL ");
    ASSERT_NE(at, std::string::npos) << text;
    const auto cl = parse_double(split_whitespace(text.substr(at + 4, 40)).at(0));
    ASSERT_TRUE(cl) << text;
    EXPECT_NEAR(*cl, record->cl, 1e-5) << text;

    tab.answer = QString::fromStdString((dir / "katz.csv").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "katz.csv");
    const size_t header = csv.find("\r\n\r\n2y/b,y [m],");
    ASSERT_NE(header, std::string::npos) << csv;
    const size_t row = csv.find("\r\n", header + 4) + 2;
    const std::vector<std::string> cells = split(csv.substr(row, csv.find("\r\n", row) - row), ",");
    ASSERT_GE(cells.size(), 2u) << csv;
    const auto y = parse_double(cells[1]);
    ASSERT_TRUE(y) << cells[1];
    EXPECT_NEAR(*y, record->y[0], 1e-4) << csv.substr(header, 200);
}

// The sudden start of the main wing is stated as a share of the steady lift
// it tends to, the main wing's own (not the airframe's with its tail): below
// zero lift the two have the same sign and the share stays a fraction near one.
TEST(KatzVlmTab, SuddenStartShareOfTheMainWingsSteadyLift) {
    HostedTab tab;
    tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
    for (QCheckBox* box : tab.conditions->findChildren<QCheckBox*>()) {
        if (box->text().startsWith(QStringLiteral("非定常"))) box->setChecked(true);
    }
    for (const auto& [alpha, steps] : {std::pair{3.0, 120}, std::pair{-10.0, 10}}) {
        field<QDoubleSpinBox>(tab, "迎角 α:")->setValue(alpha);
        field<QSpinBox>(tab, "非定常ステップ数:")->setValue(steps);
        ASSERT_EQ(run_to_end(tab).completed, 1);
        const auto record = tab.last_result()->record_as<katz::KatzVLMResult>();
        ASSERT_TRUE(record);
        // The main wing alone, as the sudden start has it: near the
        // airframe's main wing, far from the airframe with its tail.
        const double wing = record->unsteady_steady_cl;
        EXPECT_NEAR(wing, record->surfaces.at("main_wing").CL, 0.03 * std::abs(wing)) << alpha;
        ASSERT_GT(std::abs(record->cl - wing), 0.01 * std::abs(wing)) << alpha;  // the tail carries lift
        const std::string text = summary(tab);
        const size_t at = text.find("(定常比 ");
        ASSERT_NE(at, std::string::npos) << text;
        const double share = std::stod(text.substr(at + std::string("(定常比 ").size()));
        EXPECT_NEAR(share, record->unsteady.back().cl / wing, 1e-3) << text;
        EXPECT_GT(share, 0.2) << text;
        EXPECT_LT(share, 1.2) << text;
        const auto page = tab.plots.at("history")->data;
        ASSERT_TRUE(page && page->curves.size() == 2u);
        EXPECT_NEAR(page->curves[1].values.front(), wing, 1e-12);
    }
}

// The near-field induced drag is shown beside the far field's; on a planar
// wing alone in free flight a figure below CL²/(πA), which no planar wing's
// induced drag is under (Munk), is the dash with its reason: a cambered wing
// of aspect ratio 0.8, taper 0.25 and 40° of sweep at 12 strips gives e 1.09
// from the near field. A plain rectangle's near field stands within the
// bound and is shown, and so does the chord-step wing's (chord_step_wing),
// which gave e 1.16 while its lattice stood on the steep cambered surface of
// the step.
TEST(KatzVlmTab, ANearFieldDragBelowMunksBoundIsNotShown) {
    aircraft::AircraftSpec swept_low_aspect_ratio =
        halvane::testing::flat(halvane::testing::tapered_wing(1.0, 2.0, 0.5, 40.0));
    swept_low_aspect_ratio.camber = 0.08;
    struct Wing {
        const char* name;
        aircraft::AircraftSpec spec;
        bool shown;
    };
    const Wing wings[] = {
        {"aspect ratio 0.8, taper 0.25, sweep 40°, camber 0.08", swept_low_aspect_ratio, false},
        {"chord step, washout 4.55°", halvane::testing::chord_step_wing(1.0, 23.4, -4.55), true},
        {"chord step, washout 8°", halvane::testing::chord_step_wing(1.0, 23.4, -8.0), true},
        {"rectangle, aspect ratio 6", halvane::testing::flat(halvane::testing::rectangular_wing(6.0)), true},
    };
    const std::string note = "※ 近傍場の CDi は平面翼の下限 CL²/(πA) を下回ったため表示しません。";
    for (const Wing& w : wings) {
        HostedTab tab;
        for (QCheckBox* box : tab.conditions->findChildren<QCheckBox*>()) {
            if (box->text().startsWith(QStringLiteral("尾翼を連成する"))) box->setChecked(false);
        }
        tab.set_target(std::make_shared<AirframeTarget>(w.spec));
        ASSERT_EQ(run_to_end(tab).completed, 1) << w.name;
        const auto record = tab.last_result()->record_as<katz::KatzVLMResult>();
        ASSERT_TRUE(record && record->surfaces.size() == 1u) << w.name;
        const double least = record->cl * record->cl / (std::numbers::pi * record->aspect_ratio);
        const std::string text = summary(tab);
        const auto near_field = [](double value) {
            return "   CDi近傍  " + format_real_field(value, 9, 6) + "   翼幅効率 e ";
        };
        if (w.shown) {
            EXPECT_GE(record->cdi, least / SPAN_EFFICIENCY_LIMIT) << w.name;
            EXPECT_NE(text.find(near_field(record->cdi)), std::string::npos) << w.name << "\n" << text;
            EXPECT_EQ(text.find(note), std::string::npos) << text;
        } else {
            ASSERT_LT(record->cdi, least / SPAN_EFFICIENCY_LIMIT) << w.name;  // the record keeps the sum
            EXPECT_NE(text.find(near_field(std::numeric_limits<double>::quiet_NaN())), std::string::npos)
                << w.name << "\n" << text;
            EXPECT_NE(text.find(note), std::string::npos) << text;
            // The far field and its e stay.
            EXPECT_NE(text.find("CDi遠方  " + format_real_field(record->cdi_trefftz, 10, 6)), std::string::npos) << text;
        }
    }
}

TEST(KatzVlmTab, StopEndsInOneFailureAndABadPlanformIsNamed) {
    HostedTab tab;
    tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
    field<QSpinBox>(tab, "コード方向パネル数 Nc:")->setValue(16);
    field<QSpinBox>(tab, "半翼スパン方向パネル数 Ns:")->setValue(60);
    const Finals stopped = run_to_end(tab, true);
    EXPECT_EQ(stopped.failed, 1);
    EXPECT_EQ(stopped.completed, 0);
    EXPECT_EQ(summary(tab), "VLM(Katz)解析エラー:\nVLM解析を停止しました");
    EXPECT_EQ(tab.warnings, 0);
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.last_result());

    aircraft::AircraftSpec flat = aircraft::glider_airframe();
    flat.span_m = 0.0;
    tab.set_target(std::make_shared<AirframeTarget>(flat));
    const Finals refused = run_to_end(tab);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(summary(tab), "VLM(Katz)解析エラー:\nInvalidValue: 平面形の折れ点は翼幅方向に増加している必要があります");
}

// A chosen airfoil whose stored outline cannot be read (a damaged row) is
// calculated on the mean line of the airframe's camber, as the built-in
// section is: the same figures, and the summary says so in either language.
// A planar wing's e cannot exceed 1 (Munk): above 1.005 on the coarsest
// divisions the windows allow, the summary says the division is too coarse
// for the induced drag, not that dihedral widens the wake; a wing with
// dihedral keeps that remark.
TEST(VortexLatticeTabs, APlanarWingAboveUnitEfficiencyIsCalledTooCoarse) {
    aircraft::AircraftSpec planar = aircraft::glider_airframe();
    planar.dihedral_deg = 0.0;
    planar.dihedral_outer_deg = 0.0;
    const struct {
        const char* key;
        const char* label;
        int count;
        bool cosine, dihedral, coarse;
    } cases[] = {{"ginbon", "翼幅方向パネル数 Ny:", 4, false, false, true},
                 {"ginbon", "翼幅方向パネル数 Ny:", 40, false, false, false},
                 {"katz", "半翼スパン方向パネル数 Ns:", 4, true, false, true},
                 {"weissinger", "馬蹄渦の数(全翼):", 8, false, false, true},
                 {"ginbon", "翼幅方向パネル数 Ny:", 4, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.count) + (c.dihedral ? " dihedral" : ""));
        HostedTab tab(c.key);
        tab.set_target(std::make_shared<AirframeTarget>(c.dihedral ? aircraft::glider_airframe() : planar));
        field<QSpinBox>(tab, c.label)->setValue(c.count);
        for (QCheckBox* box : tab.findChildren<QCheckBox*>()) {
            if (box->text() == "翼幅方向を余弦分割") box->setChecked(c.cosine);
        }
        ASSERT_EQ(run_to_end(tab).completed, 1);
        const std::string text = summary(tab);
        const bool coarse_note = text.find(EFFICIENCY_ABOVE_ONE_NOTE) != std::string::npos;
        EXPECT_EQ(coarse_note, c.coarse) << text;
        if (!c.dihedral) {
            EXPECT_EQ(text.find(DIHEDRAL_EFFICIENCY_NOTE), std::string::npos) << text;
        }
        if (c.coarse) {
            EXPECT_NE(text.find("\n" + std::string(EFFICIENCY_ABOVE_ONE_NOTE)), std::string::npos) << text;
        }
    }
}

// The front view of a wing is flat when every angle that some part of the
// half wing carries is zero: the inner angle up to the break, the outer one
// beyond it. An outer angle with the break at the tip (or an inner one with
// the break at the root) bends no panel.
TEST(VortexLatticeTabs, APlanarWingIsTheOneWhosePanelsAreFlat) {
    const struct {
        double inner, outer, brk;
        bool planar;
    } cases[] = {{0.0, 0.0, 0.55, true}, {0.0, 10.0, 1.0, true}, {6.0, 0.0, 0.0, true},
                 {0.0, 10.0, 0.55, false}, {3.0, 0.0, 0.55, false}, {3.0, 3.0, 1.0, false}, {0.0, 4.0, 0.0, false}};
    for (const auto& c : cases) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.dihedral_deg = c.inner;
        spec.dihedral_outer_deg = c.outer;
        spec.dihedral_break = c.brk;
        const double half = 0.5 * spec.span_m;
        const bool flat_tip = aircraft::dihedral_rise(half, half, c.inner, c.outer, c.brk) == 0.0;
        EXPECT_EQ(flat_tip, c.planar) << c.inner << " " << c.outer << " " << c.brk;
        EXPECT_EQ(planar_wing(spec), c.planar) << c.inner << " " << c.outer << " " << c.brk;
    }
}

TEST(VortexLatticeTabs, AnUnreadableChosenOutlineIsToldInTheSummary) {
    halvane::testing::ScopedCatalogue catalogue;
    const int64_t damaged = catalogue.add_airfoil("wing", halvane::testing::naca4(4, 4, 12, 40));
    database::connect(catalogue.path)
        .exec("UPDATE coordinates SET y = 4.6e307 WHERE airfoil_id = " + std::to_string(damaged) + " AND sequence = 5");
    const std::string note = "※ 翼型の座標を読めなかった断面は、機体諸元のキャンバーから作った中心線で計算しました";
    EXPECT_FALSE(contains_japanese(english_form(note))) << english_form(note);
    using Lift = std::function<double(const SpanLoadingOutcome&)>;
    const std::vector<std::pair<std::string_view, Lift>> methods = {
        {"katz", [](const SpanLoadingOutcome& o) { return o.record_as<katz::KatzVLMResult>()->cl; }},
        {"ginbon", [](const SpanLoadingOutcome& o) { return o.record_as<ginbon::GinbonResult>()->cl; }},
        {"qvlm", [](const SpanLoadingOutcome& o) { return o.record_as<qvlm::Wing3DResult>()->CL; }},
    };
    for (const auto& [key, lift] : methods) {
        SCOPED_TRACE(std::string(key));
        aircraft::AircraftSpec glider = aircraft::glider_airframe();
        std::vector<double> cl;
        for (const int chosen : {0, static_cast<int>(damaged)}) {
            glider.wing_airfoil_id = chosen;
            HostedTab tab(key);
            tab.set_target(std::make_shared<AirframeTarget>(glider));
            ASSERT_EQ(run_to_end(tab).completed, 1);
            EXPECT_EQ(summary(tab).find(note) != std::string::npos, chosen != 0) << summary(tab);
            cl.push_back(lift(*tab.last_result()));
        }
        EXPECT_NEAR(cl[1], cl[0], 1e-12);
    }
}

// The lattices give each strip's induced angle in radians; their strip tables
// head that column in degrees and show it so, strip by strip.
TEST(VortexLatticeTabs, TheStripTablesShowTheInducedAngleInDegrees) {
    struct Strips {
        Eigen::VectorXd y, induced_rad;
    };
    const struct {
        const char* key;
        int column;
        std::function<Strips(const SpanLoadingOutcome&)> strips;
    } cases[] = {
        {"katz", 6,
         [](const SpanLoadingOutcome& o) {
             const auto r = o.record_as<katz::KatzVLMResult>();
             return Strips{r->y, r->alpha_ind};
         }},
        {"ginbon", 5,
         [](const SpanLoadingOutcome& o) {
             const auto r = o.record_as<ginbon::GinbonResult>();
             return Strips{r->y, r->alpha_ind};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        HostedTab tab(c.key);
        tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
        ASSERT_EQ(run_to_end(tab).completed, 1);
        EXPECT_EQ(tab.table->horizontalHeaderItem(c.column)->text(), QStringLiteral("誘導角 [°]"));
        const Strips strips = c.strips(*tab.last_result());
        ASSERT_EQ(tab.table->rowCount(), strips.y.size());
        // Some strip turns the flow by more than a tenth of a degree, so a
        // figure left in radians could not pass for one in degrees.
        EXPECT_GT(strips.induced_rad.cwiseAbs().maxCoeff(), 0.1 * std::numbers::pi / 180.0);
        for (int row = 0; row < tab.table->rowCount(); ++row) {
            const double y = strips.y[row];
            EXPECT_NEAR(tab.table->item(row, 1)->text().toDouble(), y, 0.5e-4 + 1e-9 * std::fabs(y));
            const double degrees = strips.induced_rad[row] * 180.0 / std::numbers::pi;
            EXPECT_NEAR(tab.table->item(row, c.column)->text().toDouble(), degrees, 0.5e-5 + 1e-9 * std::fabs(degrees))
                << "strip " << row;
        }
    }
}

TEST(GinbonVlmTab, MethodSwitchRunAndStop) {
    HostedTab tab("ginbon");
    auto* method = field<QComboBox>(tab, "解法:");
    auto* nx = field<QSpinBox>(tab, "コード方向パネル数 Nx:");
    auto* chord_spacing = field<QComboBox>(tab, "コード方向の分割:");
    ASSERT_TRUE(method && nx && chord_spacing);
    EXPECT_EQ(nx->value(), 1);
    EXPECT_FALSE(nx->isEnabled());
    method->setCurrentIndex(1);
    EXPECT_EQ(nx->value(), 5);
    EXPECT_TRUE(nx->isEnabled() && chord_spacing->isEnabled());
    nx->setValue(1);
    method->setCurrentIndex(0);
    EXPECT_EQ(nx->value(), 1);
    method->setCurrentIndex(1);
    EXPECT_EQ(nx->value(), 2);

    tab.set_target(std::make_shared<AirframeTarget>(aircraft::glider_airframe()));
    const Finals finals = run_to_end(tab);
    EXPECT_EQ(finals.completed, 1);
    const auto record = tab.last_result()->record_as<ginbon::GinbonResult>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->n_chord, 2);
    EXPECT_EQ(summary(tab).rfind("Vortex Ring  Nx=2 × Ny=", 0), 0u) << summary(tab);
    EXPECT_FALSE(shows_a_negative_zero(summary(tab))) << summary(tab);
    EXPECT_EQ(tab.table->rowCount(), record->n_span);
    EXPECT_EQ(tab.table->columnCount(), 6);
    ASSERT_EQ(tab.overlays.size(), 1u);
    EXPECT_EQ(tab.overlays[0]->label, "VLM銀本 (Vortex Ring)");
    EXPECT_EQ(tab.overlays[0]->method, "vlm");
    EXPECT_TRUE(tab.overlays[0]->has_distribution());

    method->setCurrentIndex(0);
    run_to_end(tab);
    EXPECT_EQ(summary(tab).rfind("U字渦 (U-VLM)  Ny=40(コード方向 1 列)  パネル 40", 0), 0u) << summary(tab);
    EXPECT_FALSE(shows_a_negative_zero(summary(tab))) << summary(tab);

    field<QSpinBox>(tab, "翼幅方向パネル数 Ny:")->setValue(120);
    method->setCurrentIndex(1);
    nx->setValue(16);
    const Finals stopped = run_to_end(tab, true);
    EXPECT_EQ(stopped.failed, 1);
    EXPECT_EQ(summary(tab), "VLM銀本 解析エラー:\nVLM解析を停止しました");
    EXPECT_EQ(tab.warnings, 0);
}

}  // namespace
}  // namespace halvane::wing
