// The quick analysis tab: the default operating condition of a propeller,
// the pages' texts, a calculation on its worker thread with progress, stop
// and close, and the radial distribution plot.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QTest>
#include <QSignalSpy>
#include <QTabWidget>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "common/ui/window_utils.h"
#include "propeller/larrabee.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "propeller/ui/propeller_view.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/typing.h"

using namespace halvane;
using propeller_analysis::PropellerSpec;
using propeller_analysis::QuickResult;
using halvane::testing::type_over;

namespace {

PropellerSpec propeller(double diameter_mm, double pitch_mm) {
    PropellerSpec s;
    s.diameter_mm = diameter_mm;
    s.pitch_mm = pitch_mm;
    return s;
}

// An engine for "harada" that reports progress until it is stopped.
void register_endless_engine(std::atomic<bool>& started) {
    propeller_analysis::register_quick_engine(
        "harada", [&started](const PropellerSpec&, const propeller_analysis::Conditions&,
                             const propeller_analysis::DesignCondition&, const propeller_analysis::Progress& progress) {
            started = true;
            for (;;) progress(4.9);
            return QuickResult{};
        });
}

// A gate that a stand-in calculation waits at; it opens at the latest as it
// goes, so that a failed check leaves no calculation waiting.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool is_open = false;

    void open() {
        if (!is_open) promise.set_value();
        is_open = true;
    }
    ~Gate() { open(); }
};

}  // namespace

TEST(PropellerAnalysisTab, TheDefaultConditionFollowsThePropellerSize) {
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->rpm = 1200.0;
    struct Case {
        PropellerSpec spec;
        bool with_view;
        double velocity, rpm, power;
    };
    const double omega_floor = std::nearbyint(6000.0 / (2.0 * M_PI * 0.5));
    for (const Case& c : {Case{propeller(254.0, 127.0), true, 15.0, 7519.0, 300.0},
                          Case{propeller(1000.0, 500.0), true, 15.0, std::max(1200.0, omega_floor), 300.0},
                          Case{propeller(3000.0, 3000.0), true, 8.0, 165.0, 250.0},
                          Case{propeller(3000.0, 0.0), true, 8.0, 9888.0, 250.0},
                          Case{propeller(254.0, 127.0), false, 15.0, std::nearbyint(6000.0 / (2 * M_PI * 0.127)), 300.0},
                          Case{propeller(12.0, 6.0), false, 15.0, 95493.0, 300.0}}) {
        PropellerAnalysisPanel panel;
        if (c.with_view) panel.set_target_view(view.get());
        panel.rho->setValue(1.1);
        panel.set_spec(&c.spec, "p");
        EXPECT_EXACT(panel.velocity->value(), c.velocity) << c.spec.diameter_mm;
        EXPECT_EXACT(panel.rpm->value(), c.rpm) << c.spec.diameter_mm;
        EXPECT_EXACT(panel.power->value(), c.power) << c.spec.diameter_mm;
        EXPECT_EXACT(panel.rho->value(), 1.1);
        EXPECT_EQ(panel.target_label->text(), "対象: p　" + QString::fromStdString(c.spec.label()));
    }

    // A view given while a target is set only replaces the view.
    PropellerAnalysisPanel panel;
    const PropellerSpec chosen = propeller(300.0, 200.0);
    panel.set_spec(&chosen, "選択");
    panel.set_target_view(view.get());
    EXPECT_EXACT(panel.spec->diameter_mm, 300.0);
    PropellerAnalysisPanel fresh;
    fresh.set_target_view(view.get());
    EXPECT_TRUE(fresh.target_label->text().startsWith("対象: 現在のGUIプロペラ　"));
}

TEST(PropellerAnalysisTab, WithoutATargetNothingStarts) {
    PropellerAnalysisPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    const PropellerSpec spec = propeller(254.0, 127.0);
    panel.set_spec(&spec, "x");
    panel.rpm->setValue(1234.0);
    panel.set_spec(nullptr, "");
    EXPECT_EQ(panel.target_label->text(), "対象: プロペラを選択してください");
    EXPECT_EXACT(panel.rpm->value(), 1234.0);
    panel.calculate("local_circulation");
    EXPECT_EQ(prompts.shown, QStringList{"プロペラ解析|ライブラリでプロペラを選択してください。"});
    EXPECT_FALSE(panel.worker);
}

TEST(PropellerAnalysisTab, PagesShowProgressResultsAndErrors) {
    PropellerAnalysisPanel panel;
    ASSERT_EQ(panel.pages.size(), 5u);
    MethodPage* page = panel.pages.at("local_circulation");
    EXPECT_EQ(page->button->text(), "局所循環法で計算");
    EXPECT_EQ(page->note->text(), "現在のコード長・ピッチ角分布から局所循環と翼素荷重を計算します。");
    EXPECT_EQ(panel.pages.at("moriya")->note->text(), "守屋式(471)の正弦級数から循環を解き、推力・トルクを積分します。");
    // Methods whose engines are not in the program say so.
    EXPECT_FALSE(panel.pages.at("bem")->button->isEnabled());
    EXPECT_EQ(panel.pages.at("bem")->summary->text(), "BEMはまだ利用できません");

    for (int p : {0, 37, 100}) {
        page->set_busy(true, p);
        EXPECT_EQ(page->summary->text(), QString("計算中… %1 %").arg(p));
        EXPECT_FALSE(page->button->isEnabled());
    }
    page->set_busy(false);
    EXPECT_TRUE(page->button->isEnabled());

    QuickResult r;
    r.method = "局所循環法（現在形状）";
    r.thrust = 3.14159;
    r.power = 123.456;
    r.efficiency = 70.0;
    r.iterations = 12;
    r.r = Eigen::Vector3d(0.02, 0.06, 0.10);
    r.gamma = Eigen::Vector3d(1.0, 2.0, 0.5);
    page->set_result(r);
    EXPECT_EQ(page->summary->text(),
              "<b>局所循環法（現在形状）</b><br><span style='font-size:16pt; color:#0757a6;'>推力 3.14 N</span><br>パワー "
              "123.5 W　効率 70.0 %<br>反復 12 回");
    ASSERT_EQ(page->plot->x.size(), 3u);
    EXPECT_DOUBLE_EQ(page->plot->x[0], 0.2);
    EXPECT_DOUBLE_EQ(page->plot->x[1], 0.6);
    EXPECT_DOUBLE_EQ(page->plot->x[2], 1.0);
    page->set_error("InvalidValue: だめ");
    EXPECT_EQ(page->summary->text(), "<span style='color:#a51d20;'>計算できません</span><br>InvalidValue: だめ");
    EXPECT_EQ(page->plot->y.size(), 3u);
}

// The tab standing alone at 900 × 700: the summary of a result with two
// notes took 7 px less than its wrapped lines need, and its last line was
// cut. It keeps its whole height, in either language; the page asks for it.
TEST(PropellerAnalysisTab, ASummaryKeepsItsWholeHeightInAShortWindow) {
    PropellerAnalysisPanel panel;
    panel.resize(900, 700);
    panel.show();
    QuickResult r;
    r.method = "Larrabee(パワー指定)";
    r.thrust = 11.2;
    r.power = 300.0;
    r.efficiency = 56.0;
    r.iterations = 4;
    r.note = std::string(larrabee::BEYOND_LIGHT_LOADING) + "\n" + larrabee::FEW_BLADES_TIP_FACTOR;
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        manager->set_language(language, false);
        for (const int index : {0, 1}) {
            panel.tabs->setCurrentIndex(index);
            auto* page = static_cast<MethodPage*>(panel.tabs->currentWidget());
            page->set_result(r);
            halvane::testing::settle();
            const QLabel* summary = page->summary;
            ASSERT_TRUE(summary->isVisible());
            EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()))
                << summary->width() << " wide, window " << panel.height() << " high";
            // Whole inside the page as well.
            EXPECT_LE(summary->geometry().bottom(), page->height());
        }
    }
    manager->set_language("ja", false);
}

// The shaft power is read by the designs only: on the page of an analysis
// of the present blade the box is disabled and its tooltip says why.
TEST(PropellerAnalysisTab, ThePowerBoxIsOpenOnlyOnTheDesignsPages) {
    PropellerAnalysisPanel panel;
    const std::pair<const char*, bool> cases[] = {
        {"larrabee", true}, {"harada", true}, {"bem", true}, {"local_circulation", false}, {"moriya", false}};
    for (const auto& [key, reads] : cases) {
        panel.tabs->setCurrentWidget(panel.pages.at(key));
        EXPECT_EQ(panel.power->isEnabled(), reads) << key;
        EXPECT_EQ(panel.power->toolTip().contains(QStringLiteral("軸出力を使いません")), !reads) << key;
        EXPECT_TRUE(panel.velocity->isEnabled() && panel.rpm->isEnabled() && panel.rho->isEnabled()) << key;
    }
}

// A method's word on figures outside its range stands under them, in the
// language on show.
TEST(PropellerAnalysisTab, AResultsNoteStandsUnderItsFigures) {
    MethodPage page(QStringLiteral("Larrabee"), QStringLiteral("larrabee"));
    QuickResult r;
    r.method = "Larrabee(パワー指定)";
    r.thrust = 11.2;
    r.power = 300.0;
    r.efficiency = 56.0;
    r.note = larrabee::BEYOND_LIGHT_LOADING;
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    for (const char* language : {"en", "ja"}) {
        manager->set_language(language, false);
        page.set_result(r);
        EXPECT_TRUE(page.summary->text().endsWith(QStringLiteral("<br><span style='color:#a51d20;'>") +
                                                  halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)) +
                                                  QStringLiteral("</span>")))
            << language << ": " << page.summary->text().toStdString();
        EXPECT_EQ(page.summary->text().contains(QStringLiteral("Beyond the range of the light-loading theory")),
                  std::string_view(language) == "en");
    }
    EXPECT_TRUE(page.summary->text().contains(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)));

    // Two notes, one a line (a design of two blades beyond the light
    // loading): each is translated and set on a line of its own; the pair was
    // looked up whole and shown untranslated on one line.
    r.note = std::string(larrabee::BEYOND_LIGHT_LOADING) + "\n" + larrabee::FEW_BLADES_TIP_FACTOR;
    for (const char* language : {"en", "ja"}) {
        manager->set_language(language, false);
        page.set_result(r);
        EXPECT_TRUE(page.summary->text().endsWith(
            QStringLiteral("<br><span style='color:#a51d20;'>") +
            halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)) + QStringLiteral("<br>") +
            halvane::tr(QString::fromUtf8(larrabee::FEW_BLADES_TIP_FACTOR)) + QStringLiteral("</span>")))
            << language << ": " << page.summary->text().toStdString();
    }
    manager->set_language("en", false);
    page.set_result(r);
    EXPECT_FALSE(page.summary->text().contains(QStringLiteral("ブレード数"))) << page.summary->text().toStdString();
    manager->set_language("ja", false);
}

// A result shown in English and then the interface switched to Japanese
// kept its notes in English ("Beyond the range of the light-loading
// theory ..." under 推力 and パワー): they were put into English as the
// summary was written. The whole summary, notes and the outdated line too,
// follows each switch.
TEST(PropellerAnalysisTab, AResultsNotesFollowASwitchOfLanguage) {
    MethodPage page(QStringLiteral("Larrabee"), QStringLiteral("larrabee"));
    page.show();
    QuickResult r;
    r.method = "Larrabee(パワー指定)";
    r.thrust = 11.2;
    r.power = 300.0;
    r.efficiency = 56.0;
    r.note = std::string(larrabee::BEYOND_LIGHT_LOADING) + "\n" + larrabee::FEW_BLADES_TIP_FACTOR;
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    const QString beyond = QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING);
    const QString few = QString::fromUtf8(larrabee::FEW_BLADES_TIP_FACTOR);
    manager->set_language("en", false);
    std::vector<std::pair<QString, QString>> notes;  // Japanese, English
    for (const QString& note : {beyond, few, MethodPage::OUTDATED_NOTE}) notes.emplace_back(note, halvane::tr(note));
    page.set_result(r);
    page.mark_result_outdated(true);
    for (const char* language : {"ja", "en", "ja"}) {
        manager->set_language(language, false);
        const QString text = page.summary->text();
        SCOPED_TRACE(std::string(language) + ": " + text.toStdString());
        const bool english = std::string_view(language) == "en";
        for (const auto& [japanese, in_english] : notes) {
            ASSERT_NE(japanese, in_english);
            EXPECT_EQ(text.contains(japanese), !english);
            EXPECT_EQ(text.contains(in_english), english);
        }
        EXPECT_EQ(text.contains(QStringLiteral("推力 11.20 N")), !english);
    }
}

// A model propeller's result of 0.0169 N for 0.145 W read "0.02 N" and
// "0.1 W": three figures now, in either language, and a large one as before.
TEST(PropellerAnalysisTab, SmallFiguresKeepThreeDigitsInEitherLanguage) {
    MethodPage page(QStringLiteral("BEM"), QStringLiteral("bem"));
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    const struct {
        double thrust, power;
        const char *thrust_shown, *power_shown;
    } cases[] = {{0.016901, 0.145416, " 0.0169 N</span>", " 0.145 W"}, {26.0, 250.211, " 26.00 N</span>", " 250.2 W"}};
    for (const auto& c : cases) {
        QuickResult r;
        r.method = "BEM";
        r.thrust = c.thrust;
        r.power = c.power;
        r.efficiency = 56.5;
        for (const char* language : {"en", "ja"}) {
            manager->set_language(language, false);
            page.set_result(r);
            const QString text = page.summary->text();
            SCOPED_TRACE(std::string(language) + ": " + text.toStdString());
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.thrust_shown)));
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.power_shown)));
        }
    }
    manager->set_language("ja", false);
}

// A result whose thrust, power or efficiency is no finite number is shown as
// a failure, never as "nan" or "inf"; the plot keeps what it showed.
TEST(PropellerAnalysisTab, AResultThatIsNoFiniteNumberIsAFailure) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double thrust, power, efficiency;
    } cases[] = {{nan, 100.0, 50.0}, {2.0, inf, 50.0}, {2.0, 100.0, nan}, {-inf, 100.0, 50.0}};
    for (const auto& c : cases) {
        MethodPage page(QStringLiteral("BEM"), QStringLiteral("bem"));
        QuickResult r;
        r.method = "BEM";
        r.thrust = c.thrust;
        r.power = c.power;
        r.efficiency = c.efficiency;
        r.r = Eigen::Vector3d(0.02, 0.06, 0.10);
        r.gamma = Eigen::Vector3d(1.0, 2.0, 0.5);
        page.set_result(r);
        const QString text = page.summary->text();
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("<span style='color:#a51d20;'>計算できません</span><br>")));
        EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
        EXPECT_TRUE(page.plot->x.empty());
    }
}

TEST(PropellerAnalysisTab, ACalculationRunsOnItsWorkerAndReturnsItsResult) {
    PropellerAnalysisPanel panel;
    const PropellerSpec spec = propeller(254.0, 127.0);
    panel.set_spec(&spec, "std");
    panel.calculate("local_circulation");
    ASSERT_TRUE(panel.worker);
    EXPECT_TRUE(quick_analysis_workers().contains(panel.worker));
    EXPECT_TRUE(std::count(shutdown_registries().begin(), shutdown_registries().end(), &quick_analysis_workers()));
    QPointer<AnalysisWorker> worker = panel.worker;
    panel.calculate("local_circulation");  // dropped silently
    EXPECT_EQ(panel.worker, worker);
    // The worker may finish before any spy could be connected: poll its state
    // while events are delivered.
    // The panel lets go of it when its queued end notices arrive, which may
    // take a while on a loaded machine.
    EXPECT_TRUE(halvane::testing::eventually([&] { return !panel.worker && (!worker || worker->isFinished()); }));
    ASSERT_TRUE(!worker || worker->isFinished());
    EXPECT_FALSE(panel.worker);
    MethodPage* page = panel.pages.at("local_circulation");
    EXPECT_TRUE(page->summary->text().startsWith("<b>局所循環法（現在形状）</b>"));
    EXPECT_EQ(page->plot->x.size(), 45u);
    EXPECT_TRUE(page->button->isEnabled());
}

// A calculation on a speed emptied in its box, after a result: it ran with
// the speed shown before the typing. It is told, nothing runs, and the page
// keeps its result: summary and circulation.
TEST(PropellerAnalysisTab, ACalculationOnAnEmptiedBoxIsToldAndKeepsThePagesResult) {
    halvane::testing::ScriptedPrompts prompts;
    PropellerAnalysisPanel panel;
    panel.prompts = &prompts;
    const PropellerSpec spec = propeller(254.0, 127.0);
    panel.set_spec(&spec, "std");
    panel.calculate("local_circulation");
    ASSERT_TRUE(halvane::testing::eventually([&] { return !panel.worker; }));
    MethodPage* page = panel.pages.at("local_circulation");
    ASSERT_FALSE(page->plot->x.empty());
    const QString summary = page->summary->text();
    const std::vector<double> gamma = page->plot->y;
    type_over(panel.velocity, QString());
    panel.calculate("local_circulation");
    EXPECT_FALSE(panel.worker);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(page->summary->text(), summary);
    ASSERT_EQ(page->plot->y.size(), gamma.size());
    for (size_t i = 0; i < gamma.size(); ++i) EXPECT_NEAR(page->plot->y[i], gamma[i], 1e-12);
}

TEST(PropellerAnalysisTab, AStopEndsTheVortexMethodAtItsNextReport) {
    std::atomic<bool> started{false};
    register_endless_engine(started);
    {
        PropellerAnalysisPanel panel;
        const PropellerSpec spec = propeller(254.0, 127.0);
        panel.set_spec(&spec, "std");
        panel.calculate("harada");
        ASSERT_TRUE(panel.worker);
        // The worker is reporting already: a QSignalSpy made now could take
        // a report before it knows the signal's arguments, so a plain
        // connection keeps the first percentage.
        std::atomic<int> percent{-1};
        QObject::connect(
            panel.worker.data(), &AnalysisWorker::progress, panel.worker.data(),
            [&percent](const QString&, int value) {
                int none = -1;
                percent.compare_exchange_strong(none, value);
            },
            Qt::DirectConnection);
        ASSERT_TRUE(halvane::testing::eventually([&] { return percent.load() >= 0; }));
        EXPECT_EQ(percent.load(), 4);  // 4.9 is reported as 4
        QSignalSpy failed(panel.worker.data(), &AnalysisWorker::failed);
        panel.stop();
        ASSERT_TRUE(failed.wait(halvane::testing::EVENTUAL_MS));
        EXPECT_EQ(failed.first().at(1).toString(), "計算を停止しました");
        QSignalSpy done(panel.worker.data(), &QThread::finished);
        if (panel.worker && panel.worker->isRunning()) {
            ASSERT_TRUE(done.wait(halvane::testing::EVENTUAL_MS));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.pages.at("harada")->summary->text(),
                  "<span style='color:#a51d20;'>計算できません</span><br>計算を停止しました");
    }
    // Closing the tab while a calculation runs stops it: the endless method
    // ends at its next report and its worker goes.
    {
        PropellerAnalysisPanel panel;
        const PropellerSpec spec = propeller(254.0, 127.0);
        panel.set_spec(&spec, "std");
        started = false;
        panel.calculate("harada");
        while (!started) QThread::yieldCurrentThread();
        QPointer<AnalysisWorker> worker = panel.worker;
        panel.close();
        EXPECT_TRUE(halvane::testing::eventually([&] { return worker.isNull(); }));
    }
    propeller_analysis::register_quick_engine("harada", {});
}

// Closing the tab mid-run waited up to 5 s for the calculation, the screen
// held. The close returns at once: the run is asked to stop and let go, its
// page says it stopped and every button opens; the worker ends on its own,
// held for the quit meanwhile, and is deleted then. Nothing of the run
// reaches the tab, neither a report queued before the close nor its late
// failure; a tab destroyed mid-run goes at once too.
TEST(PropellerAnalysisTab, ClosingMidRunReturnsAtOnceAndTheRunsLateWordIsDropped) {
    enum class Close { Closed, ClosedWithAReportQueued, Destroyed };
    const std::pair<const char*, Close> closes[] = {{"closed", Close::Closed},
                                                    {"closed, a report queued", Close::ClosedWithAReportQueued},
                                                    {"destroyed", Close::Destroyed}};
    for (const auto& [name, close] : closes) {
        SCOPED_TRACE(name);
        // The calculation reports 37 %, then waits for the release (given at
        // the latest as the case's scope goes) and fails late, after the stop.
        const auto reported = std::make_shared<std::promise<void>>();
        std::future<void> reported_future = reported->get_future();
        Gate release;
        propeller_analysis::register_quick_engine(
            "harada", [reported, held = release.opened](const PropellerSpec&, const propeller_analysis::Conditions&,
                                                        const propeller_analysis::DesignCondition&,
                                                        const propeller_analysis::Progress& progress) -> QuickResult {
                progress(37.0);
                reported->set_value();
                held.wait();
                throw InvalidValue("遅れて届いた失敗");
            });
        halvane::testing::ScriptedPrompts prompts;
        auto panel = std::make_unique<PropellerAnalysisPanel>();
        panel->prompts = &prompts;
        const PropellerSpec spec = propeller(254.0, 127.0);
        panel->set_spec(&spec, "std");
        panel->show();
        panel->calculate("harada");
        const QPointer<AnalysisWorker> worker = panel->worker;
        ASSERT_TRUE(worker);
        reported_future.wait();
        MethodPage* page = panel->pages.at("harada");
        if (close != Close::ClosedWithAReportQueued) {
            ASSERT_TRUE(halvane::testing::eventually([&] { return page->summary->text() == "計算中… 37 %"; }));
        }
        if (close == Close::Destroyed) {
            panel.reset();
        } else {
            panel->close();
        }
        // The calculation is still held: the close did not wait for it.
        ASSERT_TRUE(worker);
        EXPECT_TRUE(worker->isRunning());
        EXPECT_TRUE(worker->isInterruptionRequested());
        EXPECT_TRUE(quick_analysis_workers().contains(worker));
        const QString stopped = "<span style='color:#a51d20;'>計算できません</span><br>計算を停止しました";
        const auto check_tab = [&] {
            if (!panel) return;
            EXPECT_FALSE(panel->isVisible());
            EXPECT_FALSE(panel->worker);
            EXPECT_EQ(page->summary->text().toStdString(), stopped.toStdString());
            for (const auto& [key, each] : panel->pages) {
                SCOPED_TRACE(key.toStdString());
                EXPECT_EQ(each->button->isEnabled(), each->available);
            }
        };
        check_tab();
        release.open();
        EXPECT_TRUE(halvane::testing::eventually([&] { return worker.isNull(); }));
        halvane::testing::settle();
        check_tab();
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("; ").toStdString();
    }
    propeller_analysis::register_quick_engine("harada", {});
}

// While one method ran, the other pages' buttons stayed open and a press on
// one was dropped without a word. They wait for the run, their tool tip
// saying why, and open again when it ends; a page whose method is not in
// the program keeps its own state; a press then starts that method.
TEST(PropellerAnalysisTab, WhileOneMethodRunsTheOtherButtonsWaitAndSaySo) {
    std::atomic<bool> started{false};
    register_endless_engine(started);
    {
        PropellerAnalysisPanel panel;
        const PropellerSpec spec = propeller(254.0, 127.0);
        panel.set_spec(&spec, "std");
        MethodPage* running = panel.pages.at("harada");
        MethodPage* other = panel.pages.at("local_circulation");
        ASSERT_TRUE(running->available && other->available);
        const QString other_summary = other->summary->text();
        running->button->click();
        ASSERT_TRUE(panel.worker);
        while (!started) QThread::yieldCurrentThread();
        EXPECT_FALSE(running->button->isEnabled());
        for (const auto& [key, page] : panel.pages) {
            SCOPED_TRACE(key.toStdString());
            if (key == "harada") continue;
            EXPECT_FALSE(page->button->isEnabled());
            EXPECT_EQ(page->button->toolTip(),
                      page->available ? MethodPage::HELD_NOTE : QStringLiteral("まだ利用できません"));
        }
        QTest::mouseClick(other->button, Qt::LeftButton);
        EXPECT_EQ(panel.worker->method, QStringLiteral("harada"));
        EXPECT_EQ(other->summary->text(), other_summary);

        panel.stop();
        ASSERT_TRUE(halvane::testing::eventually([&] { return !panel.worker; }));
        for (const auto& [key, page] : panel.pages) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(page->button->isEnabled(), page->available);
            EXPECT_EQ(page->button->toolTip(), page->available ? QString() : QStringLiteral("まだ利用できません"));
        }
        other->button->click();
        ASSERT_TRUE(panel.worker);
        EXPECT_EQ(panel.worker->method, QStringLiteral("local_circulation"));
        EXPECT_FALSE(running->button->isEnabled());
        ASSERT_TRUE(halvane::testing::eventually([&] { return !panel.worker; }));
        EXPECT_TRUE(other->summary->text().startsWith("<b>局所循環法（現在形状）</b>"));
        EXPECT_TRUE(running->button->isEnabled());
        EXPECT_TRUE(other->button->isEnabled());

        // The English interface reads the reason in English.
        halvane::testing::InstalledLanguage language;
        panel.show();
        language.manager->set_language("en", false);
        started = false;
        running->button->click();
        ASSERT_TRUE(panel.worker);
        while (!started) QThread::yieldCurrentThread();
        panel.tabs->setCurrentWidget(other);
        const QString tip = other->button->toolTip();
        EXPECT_FALSE(tip.isEmpty());
        EXPECT_FALSE(contains_japanese(tip.toStdString())) << tip.toStdString();
        panel.stop();
        ASSERT_TRUE(halvane::testing::eventually([&] { return !panel.worker; }));
        EXPECT_TRUE(other->button->toolTip().isEmpty());
    }
    propeller_analysis::register_quick_engine("harada", {});
}

TEST(DistributionPlotRanges, WidenFlatDataAndKeepFinitePairs) {
    struct Case {
        std::vector<double> x, y;
        double top, bottom;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Flat data opened by a tenth of its value (at least 0.1) each way, then 8 % of the span added.
    for (const Case& c : {Case{{0, 0.5, 1}, {5, 5, 5}, 5.58, 4.42}, Case{{0, 1}, {0, 0}, 0.116, -0.116},
                          Case{{0, 1}, {-3, -3}, -2.652, -3.348}, Case{{0, 1}, {0, 10}, 10.8, -0.8},
                          Case{{0, nan, 1}, {0, 3, 10}, 10.8, -0.8}}) {
        const auto r = DistributionPlot::ranges(c.x, c.y);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->ymax, c.top, 1e-12);
        EXPECT_NEAR(r->ymin, c.bottom, 1e-12);
    }
    const auto flat_x = DistributionPlot::ranges({0.5, 0.5}, {1, 2});
    EXPECT_EXACT(flat_x->xmin, 0.5);
    EXPECT_EXACT(flat_x->xmax, 1.5);
    EXPECT_FALSE(DistributionPlot::ranges({0, 1, 2}, {0, 1}).has_value());
    EXPECT_FALSE(DistributionPlot::ranges({0}, {0}).has_value());
    EXPECT_FALSE(DistributionPlot::ranges({0, nan, 2}, {0, 1, std::numeric_limits<double>::infinity()}).has_value());
}

TEST(DistributionPlotRanges, ANewPlotPaintsItsEmptyState) {
    DistributionPlot plot;
    plot.resize(300, 170);
    EXPECT_EQ(plot.minimumHeight(), 170);
    QImage image(300, 170, QImage::Format_ARGB32);
    plot.render(&image);
    EXPECT_EQ(image.pixelColor(2, 100), QColor(250, 252, 255));
    EXPECT_LT(image.pixelColor(58, 100).red(), 240);  // the frame's left edge
    plot.set_data({0, 0.5, 1.0}, {1, 2, 1}, "題");
    EXPECT_EQ(plot.title, "題");
    plot.set_data({0, 1}, {1, 2});
    EXPECT_EQ(plot.title, DistributionPlot::DEFAULT_TITLE);
}
