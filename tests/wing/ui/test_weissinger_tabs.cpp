// The two Weissinger tabs driven by a test host: inputs and settings, mode
// switching, runs with their summary, table, CSV, plots and overlay, stops
// and failures.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "aircraft/section_zero_lift.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"
#include "wing/span_loading_fixtures.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

namespace halvane::wing {
namespace {

namespace ll = weissinger_lifting_line;
namespace lm = weissinger_l_method;
using halvane::testing::read_file;
using halvane::testing::shows_a_negative_zero;
using halvane::testing::TempDir;
using span_loading_host::field;
using span_loading_host::HostedTab;
using span_loading_host::target_of;
using span_loading_host::wait_idle;

std::string first_line(const SpanLoadingTab& tab) {
    const std::string text = tab.result_text->toPlainText().toStdString();
    return text.substr(0, text.find('\n'));
}

// Runs a tab's job on a worker asked to stop as the job begins.
QString stopped_run(SpanLoadingTab& tab, const aircraft::AircraftSpec& airframe) {
    SpanLoadingWorker worker([job = tab.method().prepare(airframe)] {
        QThread::currentThread()->requestInterruption();
        return job();
    });
    QSignalSpy failed(&worker, &SpanLoadingWorker::failed);
    QSignalSpy completed(&worker, &SpanLoadingWorker::completed);
    worker.start();
    worker.wait();
    EXPECT_EQ(completed.count(), 0);
    return failed.count() == 1 ? failed.at(0).at(0).toString() : QString();
}

TEST(WeissingerTabs, LinearTabRunsShowsExportsAndPublishes) {
    TempDir dir;
    HostedTab tab("weissinger");
    EXPECT_EQ(tab.airframe_label->text(), "機体未選択");
    ASSERT_TRUE(tab.table);
    EXPECT_EQ(tab.table->columnCount(), 6);
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_FALSE(tab.run_button->isEnabled());
    EXPECT_EXACT(field<QDoubleSpinBox>(tab, "2次元揚力傾斜:")->value(), 6.2832);

    aircraft::AircraftSpec glider = aircraft::glider_airframe();
    glider.camber = 20.0 * std::numbers::pi / 360.0;  // sections at -20°: the box holds its -15°
    tab.set_target(target_of(glider));
    auto* zero_lift = field<QDoubleSpinBox>(tab, "零揚力迎角:");
    EXPECT_EXACT(zero_lift->value(), -15.0);
    EXPECT_TRUE(tab.airframe_label->text().endsWith("  平面形" + QString::number(std::max<int>(glider.planform_sections().size() - 1, 1)) + "段"));
    zero_lift->setValue(-3.0);

    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    ll::WeissingerSettings s;
    s.zero_lift_deg = -3.0;
    s.lift_curve_slope = 6.2832;
    const auto expected = ll::analyze(glider, s);
    const auto result = tab.last_result()->record_as<ll::WeissingerResult>();
    ASSERT_TRUE(result);
    EXPECT_EXACT(result->cl, expected->cl);
    EXPECT_EQ(first_line(tab), "B6.7 拡張された揚力線理論（Weissinger の方法）");
    EXPECT_NE(tab.result_text->toPlainText().indexOf("馬蹄渦 62 本   行列条件数 "), -1);
    EXPECT_EQ(tab.table->rowCount(), 62);
    EXPECT_EQ(tab.table->item(0, 1)->text().toStdString(), cformat("%.4f", result->y[0]));
    for (const auto& [page, plot] : tab.plots) EXPECT_TRUE(plot->data) << page;
    ASSERT_EQ(tab.overlays.size(), 1u);
    EXPECT_EQ(tab.overlays[0]->label, "線形Weissinger 法");
    EXPECT_EQ(tab.overlays[0]->summary, "CL " + format_real(result->cl, 4));

    tab.answer = QString::fromStdString((dir / "linear.csv").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "linear.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFy_m,eta,chord_m,x_quarter_m,x_control_m,gamma_m2_s,local_cl,ccl_m,"
                        "alpha_effective_deg,alpha_induced_deg\r\n",
                        0),
              0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 63);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 63);

    // A stop shows the solver's text alone; a bad planform its kind and message.
    EXPECT_EQ(stopped_run(tab, glider), ll::STOP_TEXT);
    tab.set_target(target_of(halvane::testing::tapered_wing(10.0, 1.0, 0.0)));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_EQ(tab.warnings.size(), 1u);
    EXPECT_EQ(tab.warnings[0].first, "線形Weissinger解析エラー");
    EXPECT_EQ(tab.warnings[0].second.toStdString(), std::string("InvalidValue: ") + weissinger::CHORD_NOT_POSITIVE);
    EXPECT_EQ(tab.last_result()->record_as<ll::WeissingerResult>(), result);
    EXPECT_EQ(tab.table->rowCount(), 62);
}

TEST(WeissingerTabs, LTabModesSettingsAndSortedStations) {
    TempDir dir;
    HostedTab tab("weissinger_l");
    auto* mode = field<QComboBox>(tab, "解法:");
    auto* stations = field<QSpinBox>(tab, "選点数 m:");
    auto* integration = field<QSpinBox>(tab, "積分点数 M:");
    auto* sweep = field<QComboBox>(tab, "後退角の取り方:");
    auto* panels = field<QSpinBox>(tab, "馬蹄渦の数(全翼):");
    auto* spacing = field<QComboBox>(tab, "翼幅方向の分割:");
    ASSERT_TRUE(mode && stations && integration && sweep && panels && spacing);
    EXPECT_EQ(integration->text(), "自動 (m+2)");
    EXPECT_TRUE(stations->isEnabled() && integration->isEnabled() && sweep->isEnabled());
    EXPECT_FALSE(panels->isEnabled() || spacing->isEnabled());
    EXPECT_EQ(tab.table->columnCount(), 7);

    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    tab.set_target(target_of(glider));
    stations->setValue(40);  // raised to 41 by the solver
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
    EXPECT_EQ(first_line(tab).rfind("NACA TM 1120  L-Method（L関数 + Multhopp選点  m=41）  等価 c/4 後退角 ", 0), 0u);
    ASSERT_EQ(tab.table->rowCount(), 41);
    EXPECT_LT(tab.table->item(0, 1)->text().toDouble(), 0.0);  // ascending from the left tip
    EXPECT_GT(tab.table->item(40, 1)->text().toDouble(), 0.0);
    tab.answer = QString::fromStdString((dir / "l.CSV").string());
    tab.export_csv();
    const std::string csv = read_file(dir / "l.CSV");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFy_m,eta,chord_m,ccl_m,local_cl,gamma_m2_s,alpha_effective_deg,"
                        "alpha_induced_deg,local_sweep_quarter_deg\r\n",
                        0),
              0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 42);
    EXPECT_EQ(tab.overlays.at(0)->label, "Weissinger-L 法");

    mode->setCurrentIndex(1);
    EXPECT_FALSE(stations->isEnabled() || integration->isEnabled() || sweep->isEnabled());
    EXPECT_TRUE(panels->isEnabled() && spacing->isEnabled());
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    EXPECT_NE(first_line(tab).find("（c/4 馬蹄渦  62 本）"), std::string::npos) << first_line(tab);
    const auto biot = tab.last_result()->record_as<lm::WeissingerLResult>();
    lm::WeissingerLSettings s;
    s.mode = lm::BIOT;
    s.stations = 40;
    // The box's value: the sections' angle in two decimals.
    s.zero_lift_deg = std::round(aircraft::sections_zero_lift_deg(glider) * 100.0) / 100.0;
    EXPECT_EXACT(biot->cl, lm::analyze(glider, s)->cl);
    mode->setCurrentIndex(0);
    EXPECT_TRUE(stations->isEnabled());

    EXPECT_EQ(stopped_run(tab, glider), lm::STOP_TEXT);
}

// At zero lift the summaries show zeros without a minus (α0L 0.000, not -0.000).
TEST(WeissingerTabs, SummariesShowNoNegativeZero) {
    aircraft::AircraftSpec flat = aircraft::glider_airframe();
    flat.twist_deg = 0.0;
    for (const auto& [key, mode] : {std::pair{"weissinger", -1}, {"weissinger_l", 0}, {"weissinger_l", 1}}) {
        HostedTab tab(key);
        tab.set_target(target_of(flat));
        if (mode >= 0) field<QComboBox>(tab, "解法:")->setCurrentIndex(mode);
        field<QDoubleSpinBox>(tab, "胴体迎角:")->setValue(0.0);
        field<QDoubleSpinBox>(tab, "零揚力迎角:")->setValue(0.0);
        tab.run_analysis();
        ASSERT_TRUE(wait_idle(tab));
        ASSERT_TRUE(tab.warnings.empty()) << tab.warnings[0].second.toStdString();
        const std::string text = tab.result_text->toPlainText().toStdString();
        EXPECT_NE(text.find("α0L   0.000 °"), std::string::npos) << key << " " << mode << "\n" << text;
        EXPECT_FALSE(shows_a_negative_zero(text)) << key << " " << mode << "\n" << text;
    }
}

TEST(WeissingerTabs, ProgressIsClampedAndATabClosedMidRunStops) {
    const std::vector<std::pair<double, int>> cases{{150, 100}, {-3, 0},      {42.9, 42},    {100.0, 100},
                                                    {NAN, 100}, {INFINITY, 100}, {-INFINITY, 0}};
    SpanLoadingWorker worker([&cases]() -> OutcomePtr {
        for (const auto& [value, shown] : cases) SpanLoadingWorker::report(value, shown == 42 ? "" : "text");
        return std::make_shared<SpanLoadingOutcome>();
    });
    QSignalSpy advanced(&worker, &SpanLoadingWorker::advanced);
    worker.start();
    worker.wait();
    ASSERT_EQ(advanced.count(), static_cast<int>(cases.size()));
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(advanced.at(static_cast<int>(k)).at(0).toInt(), cases[k].second) << k;
    }
    EXPECT_EQ(advanced.at(2).at(1).toString(), "");
    SpanLoadingWorker::report(50, "not on a worker");  // nothing happens

    auto* closing = new HostedTab("weissinger_l");
    closing->set_target(target_of(aircraft::glider_airframe()));
    field<QSpinBox>(*closing, "選点数 m:")->setValue(121);
    closing->run_analysis();
    EXPECT_TRUE(closing->running());
    delete closing;
    QCoreApplication::processEvents();
}

TEST(WeissingerTabs, PlotsDrawTheDistributions) {
    HostedTab tab("weissinger");
    tab.set_target(target_of(aircraft::glider_airframe()));
    tab.run_analysis();
    ASSERT_TRUE(wait_idle(tab));
    const SpanLoadingPlot* plot = tab.plots.at("loads");
    ASSERT_TRUE(plot->data);
    ASSERT_EQ(plot->data->curves.size(), 2u);
    EXPECT_EQ(plot->data->curves[0].label, "循環 Γ [m²/s]");
    EXPECT_EXACT(plot->data->x.front(), 2.0 * tab.last_result()->record_as<ll::WeissingerResult>()->y[0] /
                                         tab.last_result()->record_as<ll::WeissingerResult>()->span);
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        SpanLoadingPlot::paint(painter, QSizeF(600, 300), plot->title, plot->look, plot->data.get());
    }
    EXPECT_GT(halvane::testing::colour_hits(image, plot_colors::PURPLE).count, 100);
    EXPECT_GT(halvane::testing::colour_hits(image, plot_colors::GREEN).count, 100);
}

TEST(WeissingerTabs, EveryTextHasItsEnglishForm) {
    std::set<std::string> missing;
    auto english = [&](const std::string& text) {
        const std::string form = english_form(text);
        if (contains_japanese(form) || form.find("Details") != std::string::npos) missing.insert(text + " -> " + form);
    };
    aircraft::AircraftSpec wing = aircraft::glider_airframe();
    wing.set_planform_sections({{0.0, 1.3, 0}, {0.5, 1.0, 0}, {1.0, 0.5, 0}});
    for (std::string_view key : WEISSINGER_METHOD_KEYS) {
        for (int mode = 0; mode < 2; ++mode) {
            HostedTab tab(key);
            const SpanLoadingTexts& t = tab.method().texts();
            for (const std::string& text : {t.caption, t.description, t.run_caption, t.running_text, t.failure_title,
                                            t.save_title, t.failure_title + ":"}) {
                english(text);
            }
            for (const std::string& h : t.table_headers) english(h);
            for (const PlotPage& page : tab.method().pages()) {
                english(page.caption);
                english(page.title);
            }
            for (int row = 0; row < tab.form->rowCount(); ++row) {
                if (auto* item = tab.form->itemAt(row, QFormLayout::LabelRole)) {
                    english(qobject_cast<QLabel*>(item->widget())->text().toStdString());
                }
                QWidget* box = tab.form->itemAt(row, QFormLayout::FieldRole)->widget();
                if (auto* combo = qobject_cast<QComboBox*>(box)) {
                    for (int i = 0; i < combo->count(); ++i) english(combo->itemText(i).toStdString());
                    if (mode == 1 && combo->count() == 2 && row == 0 && key == "weissinger_l") combo->setCurrentIndex(1);
                }
                if (auto* check = qobject_cast<QCheckBox*>(box)) english(check->text().toStdString());
                if (auto* spin = qobject_cast<QSpinBox*>(box)) english(spin->specialValueText().toStdString());
            }
            tab.set_target(target_of(wing));
            english(tab.airframe_label->text().toStdString());
            tab.run_analysis();
            ASSERT_TRUE(wait_idle(tab));
            english(tab.result_text->toPlainText().toStdString());
            english(tab.overlays.at(0)->label);
            for (const auto& [page, data] : tab.last_result()->pages) {
                english(data->xlabel);
                english(data->ylabel);
                for (const PlotCurve& c : data->curves) english(c.label);
            }
        }
    }
    for (const char* text : {ll::STOP_TEXT, lm::STOP_TEXT, "c/4 線の馬蹄渦と 3c/4 線の選点を配置中…",
                             "影響係数を計算中…（62 パネル）", "連立方程式を解いています…",
                             "揚力・誘導抗力・分布をまとめています…", "c/4 線と局所アスペクト比を作成中…",
                             "Multhopp 係数と L 関数を計算中…（m=41, M=43）", "c/4 の馬蹄渦と 3/4 コードの選点を配置中…（62 本）",
                             "影響係数を計算中…"}) {
        english(text);
    }
    for (const std::string& m : missing) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace halvane::wing
