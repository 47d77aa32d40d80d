// The wing coefficient table (attaching, refreshing with the angle, the
// model cache, the failure row), the QVLM tab with a stand-in solver (run,
// summary, strip table, plot pixels, overlay, CSV; no solver registered),
// and the lattice-methods container in its compact and detailed forms.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <future>

#include "support/test_support.h"
#include "wing/ui/span_loading_host.h"
#include "wing/qvlm_core.h"
#include "wing/ui/qvlm_tab.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/span_loading_plot.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"
#include "wing/ui/wing_geometry_previews.h"

namespace halvane::wing {
namespace {

using halvane::testing::read_file;
using halvane::testing::TempDir;

using span_loading_host::HostedTab;
using span_loading_host::target_of;

void run_to_end(SpanLoadingTab& tab) {
    tab.run_analysis();
    span_loading_host::wait_idle(tab);
}

// A stand-in for the airframe's planform and camber: a rectangle of the
// airframe's span with its root chord, flat.
qvlm::Wing3DResult stand_in(const aircraft::AircraftSpec& a, const QvlmSettings& s) {
    const int strips = s.spanwise;
    const qvlm::Planform pf{{qvlm::Section{0.0, a.span_m / 2, 0.0, a.root_chord_m, 0.0, a.root_chord_m, strips + 1}},
                            a.label};
    return qvlm::solve_wing(pf, s.chordwise, s.alpha_deg * std::numbers::pi / 180.0, s.mach, s.multhopp);
}

struct SolverGuard {
    explicit SolverGuard(QvlmSolver solver) { set_qvlm_solver(std::move(solver)); }
    ~SolverGuard() { set_qvlm_solver({}); }
};

// ---------------------------------------------------------- coefficient table

TEST(WingCoefficientTable, AttachesRefreshesAndCachesItsModel) {
    QGroupBox box;
    auto* form = new QFormLayout(&box);
    QDoubleSpinBox* alpha = new QDoubleSpinBox();
    alpha->setRange(-15, 20);
    alpha->setValue(3.0);
    form->addRow(QStringLiteral("迎角:"), alpha);
    WingCoefficientTable* table = attach_coefficient_table(&box, nullptr, alpha);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(form->itemAt(form->rowCount() - 1, QFormLayout::SpanningRole)->widget(), table);
    // The note just above says what the numbers mean.
    auto* note = qobject_cast<QLabel*>(form->itemAt(form->rowCount() - 2, QFormLayout::SpanningRole)->widget());
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("v = cos α·sin β")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("展開面積")));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("計算"));

    aircraft::AircraftSpec airframe;
    airframe.label = "試験機";
    auto target = std::make_shared<AirframeTarget>(airframe);
    table->set_target(target);
    ASSERT_EQ(table->rowCount(), 44);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("deg"));
    EXPECT_EQ(table->item(5, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table->item(5, 2)->foreground().color(), QColor(QStringLiteral("#5f6b7a")));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    alpha->setValue(5.0);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("5"));
    EXPECT_EQ(table->models_built(), 1);
    // The wing changed in place: a new model at the next refresh.
    target->editable_airframe()->twist_deg = -4.0;
    table->refresh();
    EXPECT_EQ(table->models_built(), 2);

    // A wing the model cannot take: one failure row.
    target->editable_airframe()->span_m = std::nan("");
    table->refresh();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_TRUE(table->item(0, 0)->text().startsWith(QStringLiteral("計算できません: ")));
    // Nothing of the earlier rows stays beside the failure.
    for (int column : {1, 2}) EXPECT_TRUE(!table->item(0, column) || table->item(0, column)->text().isEmpty()) << column;
    table->set_target(nullptr);
    EXPECT_EQ(table->rowCount(), 0);

    // Other layouts, and nothing without one.
    QWidget plain;
    auto* column = new QVBoxLayout(&plain);
    WingCoefficientTable* other = attach_coefficient_table(&plain, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(column->itemAt(column->count() - 1)->widget(), other);
    other->set_target(target_of(aircraft::AircraftSpec{}));
    EXPECT_EQ(other->item(0, 1)->text(), QStringLiteral("3"));
    QWidget bare;
    EXPECT_EQ(attach_coefficient_table(&bare, nullptr, nullptr), nullptr);
    EXPECT_EQ(attach_coefficient_table(nullptr, nullptr, nullptr), nullptr);
}

// ------------------------------------------------------------------ QVLM tab

TEST(QvlmTab, AirframeRunReportsStopsAndFails) {
    // The signals of one run as they reach this thread; a stop may be asked
    // on the worker's thread when a report arrives.
    auto run = [](SpanLoadingJob job, int stop_at) {
        std::vector<std::string> events;
        SpanLoadingWorker worker(std::move(job));
        QObject::connect(&worker, &SpanLoadingWorker::advanced, &worker,
                         [&](int p, const QString&) { events.push_back(std::to_string(p)); });
        QObject::connect(&worker, &SpanLoadingWorker::advanced, &worker,
                         [&worker, stop_at](int p, const QString&) {
                             if (p == stop_at) worker.requestInterruption();
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &SpanLoadingWorker::completed, &worker, [&](OutcomePtr) { events.push_back("completed"); });
        QObject::connect(&worker, &SpanLoadingWorker::failed, &worker,
                         [&](const QString& m) { events.push_back(m.toStdString()); });
        QObject::connect(&worker, &QThread::finished, &worker, [&] { events.push_back("finished"); });
        worker.start();
        worker.wait();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return events;
    };
    HostedTab tab("qvlm");
    aircraft::AircraftSpec airframe;
    airframe.set_planform_sections({{0.0, 1.2, 0}, {1.0, 0.5, 0}});
    using Events = std::vector<std::string>;
    EXPECT_EQ(run(tab.method().prepare(airframe), -1), (Events{"8", "18", "95", "completed", "finished"}));
    EXPECT_EQ(run(tab.method().prepare(airframe), 8), (Events{"8", "QVLM解析を停止しました", "finished"}));
    // A stop asked while the solver runs does not cut it short.
    EXPECT_EQ(run(tab.method().prepare(airframe), 18), (Events{"8", "18", "95", "completed", "finished"}));
    QvlmSettings supersonic;
    supersonic.mach = 1.0;
    EXPECT_EQ(run([airframe, supersonic] {
                  qvlm_airframe_solution(airframe, supersonic);
                  return OutcomePtr();
              }, -1),
              (Events{"8", "18", "0 <= mach < 1 required", "finished"}));

    // Four stations and 4 strips asked: 4 strips over the semispan.
    airframe.set_planform_sections({{0.0, 1.2, 0}, {0.3, 1.0, 0}, {0.7, 0.8, 0}, {1.0, 0.5, 0}});
    QvlmSettings few;
    few.spanwise = 4;
    EXPECT_EQ(qvlm_airframe_solution(airframe, few).strips.size(), 4u);

    // Through the tab: the airframe's planform, 24 strips of 7 unknowns.
    tab.set_target(target_of(airframe));
    run_to_end(tab);
    EXPECT_TRUE(tab.result_text->toPlainText().startsWith(QStringLiteral("Lan 1974 QVLM  未知数 168  Nc=6  Ns=24")))
        << tab.result_text->toPlainText().toStdString();
    EXPECT_EQ(tab.overlays.size(), 1u);
}

TEST(QvlmTab, RunShowsSummaryTablePlotOverlayAndCsv) {
    SolverGuard guard(stand_in);
    TempDir dir;
    HostedTab tab("qvlm");
    aircraft::AircraftSpec airframe;
    airframe.label = "矩形";
    tab.set_target(target_of(airframe));
    run_to_end(tab);
    const QString summary = tab.result_text->toPlainText();
    ASSERT_TRUE(summary.startsWith(QStringLiteral("Lan 1974 QVLM  未知数 168  Nc=6  Ns=24"))) << summary.toStdString();
    EXPECT_EQ(summary.split('\n').size(), 8);
    EXPECT_TRUE(summary.contains(QStringLiteral("   CLα      ")));
    ASSERT_EQ(tab.table->rowCount(), 24);
    const double eta0 = tab.table->item(0, 0)->text().toDouble();
    EXPECT_GT(eta0, 0.0);
    EXPECT_LT(eta0, 0.1);
    EXPECT_EQ(tab.table->item(0, 0)->text().split('.').at(1).size(), 5);

    ASSERT_EQ(tab.overlays.size(), 1u);
    EXPECT_EQ(tab.overlays[0]->label, "QVLM (Lan 1974)");
    EXPECT_TRUE(tab.overlays[0]->summary.rfind("CL ", 0) == 0);

    // The distribution: both curves on the plot.
    SpanLoadingPlot* plot = tab.plots.at("span");
    plot->resize(600, 300);
    QImage image(plot->size(), QImage::Format_RGB32);
    plot->render(&image);
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 0x15) < 30 && std::abs(c.green() - 0x65) < 30 && std::abs(c.blue() - 0xc0) < 30) ++blue;
            if (std::abs(c.red() - 0xd8) < 30 && std::abs(c.green() - 0x43) < 30 && std::abs(c.blue() - 0x15) < 30) ++red;
        }
    EXPECT_GT(blue, 100);
    EXPECT_GT(red, 100);

    tab.answer = QString::fromStdString((dir.path() / "qvlm.csv").string());
    tab.export_csv();
    const std::string csv = read_file(dir.path() / "qvlm.csv");
    EXPECT_NE(csv.find("QVLM（Lan 1974 準連続渦格子法）解析結果"), std::string::npos);
    EXPECT_NE(csv.find("Lan 1974 QVLM"), std::string::npos);
    EXPECT_NE(csv.find("LE係数C"), std::string::npos);
}

TEST(QvlmTab, ARunThatEndsAfterTheAirframeChangedIsStale) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    SolverGuard guard([gate](const aircraft::AircraftSpec& a, const QvlmSettings& s) {
        gate.wait();
        return stand_in(a, s);
    });
    HostedTab tab("qvlm");
    auto target = std::make_shared<AirframeTarget>(aircraft::AircraftSpec{});
    tab.set_target(target);
    tab.run_analysis();
    ASSERT_TRUE(tab.running());
    target->editable_airframe()->span_m = 12.0;  // edited in place during the run
    go.set_value();
    span_loading_host::wait_idle(tab);
    EXPECT_TRUE(tab.result_text->toPlainText().startsWith(QString::fromUtf8(SpanLoadingTab::STALE_NOTE)));
    EXPECT_TRUE(tab.overlays.empty());
    EXPECT_FALSE(tab.export_button->isEnabled());
}

TEST(QvlmTab, SummaryPrintsADashForUndefinedRatios) {
    qvlm::Wing3DResult r = qvlm::solve_wing(qvlm::rectangular_wing(6.0, 8), 4, 0.0);
    r.speed = 12.0;
    r.rho = 1.225;
    r.unknown_count = 35;
    const std::string text = qvlm_summary(r);
    EXPECT_NE(text.find("近方/遠方*        —"), std::string::npos) << text;
    EXPECT_NE(text.find("span効率 e          —"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_NE(text.find("空力中心 "), std::string::npos);
}

// ----------------------------------------------------------------- container

WingLatticePreview* preview_of(WingAnalysisGeometryEditor* editor) {
    return dynamic_cast<WingLatticePreview*>(editor->preview);
}

TEST(VLMMethodsPanel, CompactFormHoldsThreeScrollingTabs) {
    VLMMethodsPanel panel;
    ASSERT_EQ(panel.tabs->count(), 3);
    EXPECT_EQ(panel.tabs->tabText(0), QStringLiteral("VLM銀本"));
    EXPECT_EQ(panel.tabs->tabText(1), QStringLiteral("VLM(Katz)"));
    EXPECT_EQ(panel.tabs->tabText(2), QStringLiteral("QVLM"));
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    for (int i = 0; i < 3; ++i) {
        auto* scroll = qobject_cast<QScrollArea*>(panel.tabs->widget(i));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
    ASSERT_EQ(panel.method_pages.size(), 3u);
    EXPECT_EQ(panel.method_pages[0].second, panel.ginbon);
    EXPECT_EQ(panel.method_pages[2].second, panel.qvlm);
    EXPECT_EQ(panel.geometry, panel.geometries.at("QVLM"));
    EXPECT_EQ(panel.geometries.size(), 3u);
    EXPECT_EQ(panel.run_button, panel.qvlm->run_button);
    EXPECT_EQ(panel.worker(), nullptr);
    // The page keeps its conditions group and gets no coefficient table.
    EXPECT_EQ(panel.qvlm->conditions->parentWidget(), panel.qvlm);
    EXPECT_EQ(panel.qvlm->coefficient_table, nullptr);

    // Each preview follows its own tab's counts.
    WingLatticePreview* katz = preview_of(panel.geometries.at("VLM(Katz)"));
    WingLatticePreview* qvlm = preview_of(panel.geometry);
    ASSERT_TRUE(katz && qvlm);
    EXPECT_EQ(qvlm->chordwise, 6);
    EXPECT_EQ(qvlm->spanwise, 24);
    panel.katz->method().chordwise_count()->setValue(7);
    EXPECT_EQ(katz->chordwise, 7);
    EXPECT_EQ(qvlm->chordwise, 6);
    panel.run_button->setText(QStringLiteral("QVLM解析を実行"));
    EXPECT_EQ(panel.qvlm->run_button->text(), QStringLiteral("QVLM解析を実行"));
}

TEST(VLMMethodsPanel, DetailedFormMovesConditionsBesideTheWingTable) {
    VLMMethodsPanel panel(nullptr, true);
    for (const auto& [editor, page] : panel.method_pages) {
        ASSERT_NE(page->coefficient_table, nullptr);
        EXPECT_NE(page->conditions->parentWidget(), page);
        // At least 280 px and never narrower than its rows need (up to 390 px
        // unless they need more).
        EXPECT_GE(page->conditions->minimumWidth(), 280);
        EXPECT_GE(page->conditions->minimumWidth(), page->conditions->layout()->totalMinimumSize().width());
        EXPECT_EQ(page->conditions->maximumWidth(), std::max(390, page->conditions->minimumWidth()));
        EXPECT_TRUE(page->conditions->isAncestorOf(page->coefficient_table));
        EXPECT_EQ(page->conditions->parentWidget(), editor->parentWidget());
    }
    aircraft::AircraftSpec airframe;
    airframe.label = "新機体";
    std::vector<QString> titles;
    panel.qvlm->result_text->setPlainText(QStringLiteral("結果"));
    EXPECT_TRUE(panel.set_target(target_of(airframe), [&](int done, int total, const QString& title) {
        EXPECT_EQ(total, 3);
        EXPECT_EQ(done, static_cast<int>(titles.size()) + 1);
        titles.push_back(title);
        return true;
    }));
    EXPECT_EQ(titles, (std::vector<QString>{"VLM銀本", "VLM(Katz)", "QVLM"}));
    auto* table = qobject_cast<QTableWidget*>(panel.qvlm->coefficient_table);
    EXPECT_EQ(table->rowCount(), 44);
    EXPECT_TRUE(panel.qvlm->result_text->toPlainText().contains(QStringLiteral("新機体")));
    EXPECT_TRUE(panel.qvlm->run_button->isEnabled());
    int calls = 0;
    EXPECT_FALSE(panel.set_target(nullptr, [&](int, int, const QString&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(table->rowCount(), 44);  // the third tab was never reached
    EXPECT_EQ(qobject_cast<QTableWidget*>(panel.ginbon->coefficient_table)->rowCount(), 0);
}

}  // namespace
}  // namespace halvane::wing
