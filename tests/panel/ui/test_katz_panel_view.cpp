// The source–doublet tab driven by a test host: its start state and
// settings, targets and the canopy switch, the preview note and what
// rebuilds it; runs on the worker thread (result text, part table, chart,
// preview colours, overlay, CSV), stops, failures, stale results and a tab
// closed mid-run.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "common/number_text.h"
#include "common/ui/db_panel_base.h"
#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_tab_fixtures.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/modal_answers.h"
#include "support/ui/installed_language.h"
#include "support/ui/panel_tab_base_access.h"
#include "support/ui/table_columns.h"

namespace halvane::panel_ui {
namespace {

using halvane::testing::read_file;
using halvane::testing::TempDir;
using tab_fixtures::lines_of;
using tab_fixtures::View;
using tab_fixtures::wait_idle;
using tab_fixtures::wait_preview;

std::string note_of(const KatzModelPreview& preview) { return preview.note().toStdString(); }

// Main wing and horizontal tail only: a quick run.
void wing_and_tail(KatzPanelPanel& tab) {
    tab.include_body->setChecked(false);
    tab.include_fin->setChecked(false);
}

TEST(KatzTab, StartStateTargetsAndPreview) {
    KatzPanelPanel tab;
    const katz::KatzSettings s = tab.settings();
    EXPECT_EXACT(s.alpha_deg, 4.0);
    EXPECT_EXACT(s.sideslip_deg, 0.0);
    EXPECT_EXACT(s.speed, 12.0);
    EXPECT_EXACT(s.rho, 1.225);
    EXPECT_EXACT(s.wake_station_count, 4);
    EXPECT_TRUE(s.include_body && s.include_tail && s.include_fin);
    EXPECT_FALSE(s.include_canopy);
    EXPECT_EQ(tab.rho->text(), QStringLiteral("1.225 kg/m³"));
    EXPECT_EQ(tab.wake_stations->minimum(), 2);
    EXPECT_EQ(tab.wake_stations->maximum(), 12);
    // The loft reaches the resolution solved past the dense limit.
    EXPECT_EQ(tab.chord_points->maximum(), panel_method::FINEST_LOFT.chord_points);
    EXPECT_EQ(tab.span_panels->maximum(), panel_method::FINEST_LOFT.span_panels);
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_EQ(tab.airframe_label->text(), QStringLiteral("機体未選択"));
    EXPECT_EQ(note_of(*tab.preview), PanelModelPreview::DEFAULT_NOTE);
    EXPECT_TRUE(tab.progress_bar->text().isEmpty());
    tab.run_analysis();  // no target: nothing happens
    EXPECT_FALSE(tab.worker());
    EXPECT_TRUE(tab.result_text->toPlainText().isEmpty());

    View view;
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    const aircraft::AircraftSpec& a = view.airframe;
    EXPECT_EQ(tab.airframe_label->text().toStdString(),
              a.label + "  b=" + format_fixed(a.span_m, 2) + " m  S=" + format_fixed(a.wing_area(), 2) +
                  " m²  AR=" + format_fixed(a.aspect_ratio(), 1));
    ASSERT_TRUE(tab.preview->katz_model());
    const katz::KatzModel& m = *tab.preview->katz_model();
    ASSERT_TRUE(m.wake);
    EXPECT_GT(m.surface.size(), 1000);  // grouped with a comma
    EXPECT_EQ(note_of(*tab.preview), "物体パネル " + group_thousands(m.surface.size()) + " / 後流パネル " +
                                         group_thousands(m.wake->size()) + "\u3000(埋もれて除外 " +
                                         group_thousands(m.buried) + "／後流ステーション 4)");
    // The flow condition leaves the preview alone; the parts and the wake
    // stations rebuild it.
    const KatzModelPtr shown = tab.preview->katz_model();
    tab.alpha->setValue(7.0);
    tab.sideslip->setValue(2.0);
    tab.speed->setValue(20.0);
    tab.rho->setValue(1.1);
    EXPECT_EQ(tab.preview->katz_model(), shown);
    tab.wake_stations->setValue(6);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_NE(tab.preview->katz_model(), shown);
    EXPECT_NE(note_of(*tab.preview).find("／後流ステーション 6)"), std::string::npos);
    EXPECT_EQ(tab.preview->katz_model()->wake->size(), m.wake->size() / 4 * 6);
    const Eigen::Index with_body = tab.preview->katz_model()->surface.size();
    tab.include_body->setChecked(false);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_LT(tab.preview->katz_model()->surface.size(), with_body);
    // So does the loft, which the runs take too.
    ASSERT_TRUE(tab.settings().loft);
    EXPECT_EQ(tab.settings().loft->span_panels, panel_method::default_loft().span_panels);
    const Eigen::Index fine = tab.preview->katz_model()->surface.size();
    tab.span_panels->setValue(8);
    EXPECT_EQ(tab.settings().loft->span_panels, 8);
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_LT(tab.preview->katz_model()->surface.size(), fine);

    // The canopy box follows the airframe; a canopy comes back unchecked.
    tab.include_canopy->setChecked(true);
    View bare;
    bare.airframe.has_canopy = false;
    tab.set_target(bare.target());
    EXPECT_FALSE(tab.include_canopy->isChecked());
    EXPECT_FALSE(tab.include_canopy->isEnabled());
    tab.set_target(view.target());
    EXPECT_TRUE(tab.include_canopy->isEnabled());
    EXPECT_FALSE(tab.include_canopy->isChecked());

    View hpa(aircraft::human_powered_airframe());
    tab.set_target(hpa.target());
    EXPECT_TRUE(tab.airframe_label->text().startsWith(QStringLiteral("人力飛行機  ")));

    // A hang glider has no wing halves: the note says why, the run button stays.
    View hang(aircraft::hang_glider_airframe(), true);
    tab.set_target(hang.target());
    ASSERT_TRUE(wait_preview(tab));
    EXPECT_FALSE(tab.preview->katz_model());
    EXPECT_TRUE(tab.preview->note().startsWith(QStringLiteral("表示モデルを作れません: ")));
    EXPECT_TRUE(tab.run_button->isEnabled());

    tab.set_target(PanelTargetPtr{});
    EXPECT_EQ(tab.airframe_label->text(), QStringLiteral("機体未選択"));
    EXPECT_EQ(tab.preview->note(), QStringLiteral("機体を選ぶと表示します"));
    EXPECT_FALSE(tab.run_button->isEnabled());
}

TEST(KatzTab, ABurstOfChangesEndsWithTheLastOnesModelBuiltOffTheGuiThread) {
    KatzPanelPanel tab;
    wing_and_tail(tab);
    View view;
    tab.set_target(view.target());
    ASSERT_TRUE(wait_preview(tab));
    int ready = 0;
    QObject::connect(&tab, &PanelTabBase::preview_ready, &tab, [&] { ++ready; });
    for (int span : {6, 9, 11}) tab.span_panels->setValue(span);
    tab.wake_stations->setValue(5);
    EXPECT_EQ(note_of(*tab.preview), PanelTabBase::BUILDING_NOTE);
    ASSERT_TRUE(wait_preview(tab));
    ASSERT_TRUE(tab.preview->katz_model());
    const katz::KatzSettings s = tab.settings();
    const katz::KatzModel direct =
        katz::build_model(panel_method::panel_loft(view.parts, view.airframe, {s.loft->chord_points, 11}), view.airframe,
                          s.include_body, s.include_tail, s.include_canopy, s.include_fin, 5);
    EXPECT_EQ(tab.preview->katz_model()->surface.size(), direct.surface.size());
    EXPECT_EQ(tab.preview->katz_model()->wake->size(), direct.wake->size());
    EXPECT_EQ(ready, 1);
    QThread* built_on = PanelTabBaseTestAccess::preview_built_on(tab);
    ASSERT_NE(built_on, nullptr);
    EXPECT_NE(built_on, tab.thread());
}

TEST(KatzTab, RunShowsPublishesAndExports) {
    KatzPanelPanel tab;
    View view;
    wing_and_tail(tab);
    tab.set_target(view.target());
    std::vector<wing::OverlayPtr> published;
    tab.overlay_callback = [&](const wing::OverlayPtr& o) { published.push_back(o); };
    tab.run_analysis();
    KatzThread* worker = tab.worker();
    ASSERT_TRUE(worker);
    EXPECT_FALSE(tab.run_button->isEnabled());
    EXPECT_TRUE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("%p %"));
    EXPECT_EQ(tab.result_text->toPlainText(), QStringLiteral("影響係数行列を作ります。計算量はパネル数の2乗です…"));
    tab.run_analysis();  // a second run while one is active changes nothing
    EXPECT_EQ(tab.worker(), worker);
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.result() && tab.model());
    const katz::KatzPanelResult& r = *tab.result();
    const katz::KatzModel& m = *tab.model();
    const Eigen::Index n = r.cp.size();
    ASSERT_GT(n, 1000);

    const auto lines = lines_of(tab.result_text->toPlainText().toStdString());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Katz & Plotkin PROGRAM No.14 / 一定強さ 吹き出し＋二重吹き出し");
    EXPECT_EQ(lines[1].rfind("物体パネル " + group_thousands(n) + "  後流パネル " + group_thousands(r.wake_panels), 0), 0u);
    EXPECT_EQ(lines[2], "CL 圧力積分 " + cformat("%11.6f", r.CL) + "   CL 循環(Kutta-Joukowski) " +
                            cformat("%11.6f", r.CL_circulation));
    // A system solved by GMRES has no condition estimate to show.
    const std::string residual = "残差 " + cformat("%.3e", r.residual);
    EXPECT_EQ(lines[6].rfind(r.linear.iterative && !r.linear.fell_back
                                 ? residual
                                 : "条件数 " + cformat("%.3e", r.condition_number) + "   " + residual,
                             0),
              0u)
        << lines[6];
    EXPECT_NE(lines[6].find("   解析除外: fuselage、"), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7], r.linear.summary());
    EXPECT_GT(r.CL_circulation, 0.2);  // a lifting glider at 4°
    EXPECT_EQ(tab.progress_bar->value(), 100);
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("完了 100 %"));
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("パネル法（Katz）の計算が終わりました"));
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_TRUE(tab.export_button->isEnabled());

    // The part table: forces on the run's reference q∞·S of the airframe.
    ASSERT_EQ(tab.patch_table->rowCount(), static_cast<int>(r.patch_names.size()));
    const double qs = 0.5 * 1.225 * 12.0 * 12.0 * view.airframe.wing_area();
    for (int row = 0; row < tab.patch_table->rowCount(); ++row) {
        long count = 0;
        double fx = 0, fz = 0, lo = 1e300, hi = -1e300;
        for (Eigen::Index i = 0; i < n; ++i) {
            if (r.patch[i] != row) continue;
            ++count;
            fx += r.force(i, 0);
            fz += r.force(i, 2);
            lo = std::min(lo, r.cp[i]);
            hi = std::max(hi, r.cp[i]);
        }
        ASSERT_GT(count, 0);
        auto cell = [&](int c) { return tab.patch_table->item(row, c)->text().toStdString(); };
        EXPECT_EQ(cell(0), r.patch_names[static_cast<size_t>(row)]);
        EXPECT_EQ(cell(1), group_thousands(count));
        EXPECT_NEAR(std::stod(cell(3)), fx / qs, 1e-6);
        EXPECT_NEAR(std::stod(cell(4)), fz / qs, 1e-6);
        EXPECT_EQ(cell(5), cformat("%.4f", lo));
        EXPECT_EQ(cell(6), cformat("%.4f", hi));
    }
    EXPECT_EQ(tab.plot->result(), tab.result());
    ASSERT_TRUE(tab.preview->cp());
    EXPECT_EQ(tab.preview->cp()->size(), n);
    EXPECT_EQ(tab.preview->katz_model(), tab.model());

    // The overlay: modelling frame; wing stations from tip to tip with the
    // signed −Γ, positive where the wing lifts.
    ASSERT_EQ(published.size(), 1u);
    const wing::AnalysisOverlay& ov = *published[0];
    EXPECT_EQ(ov.method, "panel");
    EXPECT_EQ(ov.label, "パネル法 (Katz) Cp・循環・後流");
    EXPECT_EQ(ov.summary, "CL " + cformat("%.4f", r.CL_circulation) + " / CDi " + cformat("%.5f", r.CDi));
    ASSERT_EQ(ov.details.size(), 6u);
    EXPECT_EQ(ov.details[5].first, "Cm");
    long wing_strips = 0;
    double wing_circulation = 0.0;
    for (size_t s = 0; s < r.strip_part.size(); ++s) {
        if (r.strip_part[s] != "wing") continue;
        ++wing_strips;
        wing_circulation += r.circulation[static_cast<Eigen::Index>(s)];
    }
    ASSERT_EQ(ov.eta.size(), wing_strips);
    ASSERT_TRUE(ov.gamma);
    EXPECT_NEAR(ov.gamma->sum(), -wing_circulation, 1e-9 * std::abs(wing_circulation));
    for (Eigen::Index i = 0; i < ov.eta.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(ov.eta[i - 1], ov.eta[i]);
        }
        EXPECT_LE(std::abs(ov.eta[i]), 1.0);
        EXPECT_EXACT(ov.chord[i], view.airframe.chord_at(std::abs(ov.eta[i])));
    }
    EXPECT_LT(ov.eta[0], -0.9);
    EXPECT_GT(ov.eta[ov.eta.size() - 1], 0.9);
    EXPECT_GT((*ov.gamma)[ov.eta.size() / 2], 0.0);
    ASSERT_EQ(ov.wake_lines.size(), m.wake_lines.size());
    const katz::Points& first = m.wake_lines[0];
    EXPECT_EXACT(ov.wake_lines[0].row(0), Eigen::RowVector3d(first(0, 1), first(0, 2), first(0, 0)));
    EXPECT_EQ(ov.surface_cp.size(), n);

    // The CSV: header and n lines of twelve "%.18e" numbers, in the file the
    // save dialog gave (which adds ".csv" to a name that does not end in it).
    TempDir dir;
    const struct {
        const char* typed;
        const char* written;
    } names[] = {{"result.csv", "result.csv"}, {"upper.CSV", "upper.CSV"}, {"values.txt.csv", "values.txt.csv"}};
    QString proposed;
    for (const auto& name : names) {
        tab.choose_save_path = [&](QWidget*, const QString&, const QString& p, const QString&) {
            proposed = p;
            return QString::fromStdString((dir / name.typed).string());
        };
        tab.export_results();
        EXPECT_TRUE(std::filesystem::exists(dir / name.written)) << name.typed;
    }
    EXPECT_EQ(proposed, QStringLiteral("katz_panel_cp.csv"));
    EXPECT_TRUE(tab.progress_label->text().endsWith(QStringLiteral("values.txt.csv")));
    const std::string csv = read_file(dir / "result.csv");
    const auto rows = lines_of(csv);
    ASSERT_EQ(rows.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(rows[0], "x_flow_m,y_span_m,z_up_m,area_m2,Cp,mu,sigma,speed_mps,fx_N,fy_N,fz_N,patch_id");
    std::string expected_first;
    for (double v : {r.collocation(0, 0), r.collocation(0, 1), r.collocation(0, 2), r.area[0], r.cp[0], r.mu[0],
                     r.sigma[0], r.speed[0], r.force(0, 0), r.force(0, 1), r.force(0, 2), double(r.patch[0])}) {
        expected_first += (expected_first.empty() ? "" : ",") + cformat("%.18e", v);
    }
    EXPECT_EQ(rows[1], expected_first);
    EXPECT_EQ(csv.back(), '\n');

    // A cancelled dialog writes nothing; a failing save warns and keeps the
    // old file.
    tab.choose_save_path = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    const QString shown_label = tab.progress_label->text();
    tab.export_results();
    EXPECT_EQ(tab.progress_label->text(), shown_label);
    std::vector<QString> warnings;
    tab.warn = [&](const QString& title, const QString&) { warnings.push_back(title); };
    tab.choose_save_path = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString((dir / "result.csv").string());
    };
    {
        halvane::testing::FailingSaves failing(halvane::testing::SaveFault::full_disk, 100);
        tab.export_results();
    }
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(read_file(dir / "result.csv"), csv);
    EXPECT_EQ(tab.progress_label->text(), shown_label);
}

// The tab's save dialog adds ".csv" to a name typed without it before
// asking about a file to replace, so typing "result" where result.csv
// exists asks before that file is replaced.
TEST(KatzTab, TheSaveDialogAsksAboutTheFileThatIsWritten) {
    KatzPanelPanel tab;
    TempDir dir;
    std::ofstream((dir / "result.csv").string()) << "kept";
    const testing::TypedSave typed =
        testing::type_into_save_dialog(QString::fromStdString(dir.path().string()), "result", [&] {
            return tab.choose_save_path(&tab, "CSV保存", QString(), "CSV (*.csv)");
        });
    EXPECT_TRUE(typed.asked_to_replace);
    EXPECT_EQ(QFileInfo(typed.path).fileName().toStdString(), "result.csv");
    EXPECT_EQ(read_file(dir / "result.csv"), "kept");
}

TEST(KatzTab, FailuresStopsStaleResultsAndClosingMidRun) {
    KatzPanelPanel tab;
    View hang(aircraft::hang_glider_airframe(), true);
    tab.set_target(hang.target());
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const std::string text = tab.result_text->toPlainText().toStdString();
    EXPECT_EQ(text.rfind("パネル法（Katz）エラー:\n", 0), 0u);
    EXPECT_NE(text.find("wing_"), std::string::npos) << text;
    EXPECT_EQ(tab.progress_bar->format(), QStringLiteral("停止 / エラー"));
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("パネル法（Katz）を完了できませんでした"));
    EXPECT_TRUE(tab.run_button->isEnabled());
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_FALSE(tab.export_button->isEnabled());
    EXPECT_FALSE(tab.result());

    // A stop during the assembly ends as a failure with the solver's message.
    View view;
    wing_and_tail(tab);
    tab.set_target(view.target());
    tab.run_analysis();
    tab.cancel_analysis();
    EXPECT_FALSE(tab.cancel_button->isEnabled());
    EXPECT_EQ(tab.progress_label->text(), QStringLiteral("停止要求済み — 現在の行列演算終了後に停止します…"));
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_EQ(tab.result_text->toPlainText(), QStringLiteral("パネル法（Katz）エラー:\nパネル法(Katz)を停止しました"));
    EXPECT_FALSE(tab.result());
    EXPECT_FALSE(tab.export_button->isEnabled());

    // The airframe changes during a run: the result is shown as stale, with
    // no overlay and no colours on the preview of the new airframe.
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

    // No target after a run: the results stay on screen and exportable.
    const QString shown = tab.result_text->toPlainText();
    tab.set_target(PanelTargetPtr{});
    EXPECT_EQ(tab.result_text->toPlainText(), shown);
    EXPECT_TRUE(tab.result());
    EXPECT_TRUE(tab.export_button->isEnabled());
    EXPECT_FALSE(tab.run_button->isEnabled());

    // A tab closed during a run stops and waits for its thread.
    auto closing = std::make_unique<KatzPanelPanel>();
    closing->set_target(view.target());
    closing->run_analysis();
    ASSERT_TRUE(closing->worker());
    closing.reset();
    QCoreApplication::processEvents();
}

// The parts' table of a run on a page as narrow as the library dock's, in
// either language: every part's name and figure whole, the table scrolling
// sideways (the name column took what the figures left and cut "wing_right").
TEST(KatzTab, OnANarrowPageThePartsTableKeepsItsNamesWhole) {
    halvane::testing::InstalledLanguage language;
    QWidget dock;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* tab = new KatzPanelPanel;
    scroll->setWidget(tab);
    (new QVBoxLayout(&dock))->addWidget(scroll);
    narrow_all(&dock);  // as the dock narrows its pages
    dock.resize(330, 700);
    dock.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&dock));
    View view;
    wing_and_tail(*tab);
    tab->set_target(view.target());
    tab->run_analysis();
    ASSERT_TRUE(wait_idle(*tab));
    ASSERT_GT(tab->patch_table->rowCount(), 1);
    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        halvane::testing::settle();
        halvane::testing::expect_whole_cells(tab->patch_table);
    }
    tab->set_target(PanelTargetPtr{});
}

}  // namespace
}  // namespace halvane::panel_ui
