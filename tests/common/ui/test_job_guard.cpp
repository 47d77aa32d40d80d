// The single heavy job rule, window fitting, thread waiting and the quit
// guard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include "common/ui/job_guard.h"
#include "common/ui/window_utils.h"
#include "support/condition_wait.h"

namespace halvane {
namespace {

// A worker that runs until it is asked to stop (or, when `obedient` is
// false, until it is released).
class Worker : public QThread {
public:
    explicit Worker(bool obedient = true) : obedient_(obedient) {}
    ~Worker() override {
        release();
        wait();
    }
    void release() { released_ = true; }
    std::atomic<bool> finished_normally{false};

protected:
    void run() override {
        halvane::testing::hold_until([this] { return released_ || (obedient_ && isInterruptionRequested()); });
        finished_normally = true;
    }

private:
    bool obedient_;
    std::atomic<bool> released_{false};
};

std::unique_ptr<Worker> running_worker(bool obedient = true) {
    auto w = std::make_unique<Worker>(obedient);
    w->start();
    while (!w->isRunning()) QThread::yieldCurrentThread();
    return w;
}

// Closes every modal message box that opens and remembers its texts.
class MessageCatcher {
public:
    MessageCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titles.push_back(box->windowTitle());
                texts.push_back(box->text());
                box->accept();
            }
        });
        timer_.start(5);
    }
    std::vector<QString> titles, texts;

private:
    QTimer timer_;
};

class Page : public BatchJobPage {
public:
    bool running = false;
    bool batch_running() const override { return running; }
};

class MainWindow : public QMainWindow, public HeavyJobHost {
public:
    Page page;
    bool has_page = true;
    BatchJobPage* airfoil_view() const override { return has_page ? const_cast<Page*>(&page) : nullptr; }
    bool search_running() const override { return running_search() != nullptr; }
};

// Runs first: nothing of the job modules exists yet in this process.
TEST(JobGuard, AskingNeverBringsAJobModuleIntoUse) {
    ASSERT_EQ(active_searches_if_used(), nullptr);
    ASSERT_EQ(active_optimization_runs_if_used(), nullptr);
    MessageCatcher catcher;
    EXPECT_TRUE(running_jobs().empty());
    EXPECT_FALSE(refuse_if_busy(nullptr, OPTIMIZATION));
    EXPECT_EQ(running_search(), nullptr);
    EXPECT_EQ(running_optimization(), nullptr);
    EXPECT_EQ(active_searches_if_used(), nullptr);
    EXPECT_EQ(active_optimization_runs_if_used(), nullptr);
    EXPECT_TRUE(catcher.texts.empty());
}

TEST(JobGuard, RefusesASecondJobOfAnyKindWithTheMessage) {
    MainWindow window;
    window.statusBar();
    window.show();
    ASSERT_EQ(job_main_window(), &window);

    auto search = running_worker();
    auto optimisation = running_worker();
    MessageCatcher catcher;

    // Nothing running.
    EXPECT_FALSE(refuse_if_busy(&window, BATCH, std::set{OPTIMIZATION}));

    // An optimisation runs: a batch and a search are refused.
    active_optimization_runs().add(optimisation.get());
    EXPECT_EQ(running_jobs(), std::vector{OPTIMIZATION});
    EXPECT_TRUE(refuse_if_busy(&window, BATCH, std::set{OPTIMIZATION}));
    EXPECT_TRUE(refuse_if_busy(&window, SEARCH, std::set{OPTIMIZATION}));
    // Starting the kind that runs is not this rule's business.
    EXPECT_FALSE(refuse_if_busy(&window, OPTIMIZATION));
    ASSERT_EQ(catcher.texts.size(), 2u);
    EXPECT_EQ(catcher.titles[0], "ほかの計算が実行中です");
    EXPECT_EQ(catcher.texts[0],
              "「GA最適化(滑空距離最大化)」が実行中です。\n重い並列計算は同時に 1 つだけ動かします。\n\n"
              "終わるのを待つか、ステータスバー(またはその画面)の「停止」で止めてから、"
              "「翼型の全翼型バッチ解析」を始めてください。");
    EXPECT_TRUE(catcher.texts[1].startsWith("「GA最適化(滑空距離最大化)」"));
    EXPECT_TRUE(catcher.texts[1].endsWith("「翼型自動選定＋最大飛距離 探索(GA探索)」を始めてください。"));
    active_optimization_runs().remove(optimisation.get());

    // A batch and a search run: the optimisation is refused naming the batch.
    window.page.running = true;
    active_searches().add(search.get());
    EXPECT_EQ(running_jobs(), (std::vector{BATCH, SEARCH}));
    EXPECT_TRUE(refuse_if_busy(&window, OPTIMIZATION));
    ASSERT_EQ(catcher.texts.size(), 3u);
    EXPECT_TRUE(catcher.texts[2].startsWith("「翼型の全翼型バッチ解析」が実行中です。"));
    // Batch against search is left to their own confirmations.
    EXPECT_FALSE(refuse_if_busy(&window, BATCH, std::set{OPTIMIZATION}));
    EXPECT_FALSE(refuse_if_busy(&window, SEARCH, std::set{OPTIMIZATION}));
    EXPECT_EQ(catcher.texts.size(), 3u);

    // Without a main window the batch counts as not running, and a running
    // search is still found.
    window.close();
    window.hide();
    window.has_page = false;
    EXPECT_EQ(running_jobs(), std::vector{SEARCH});
    active_searches().clear();
}

TEST(JobGuard, DestroyedWorkersCountAsNotRunning) {
    auto worker = running_worker();
    active_optimization_runs().add(worker.get());
    EXPECT_EQ(running_optimization(), worker.get());
    worker.reset();
    EXPECT_EQ(running_optimization(), nullptr);
    EXPECT_TRUE(running_jobs().empty());
    // A finished worker does not count either.
    auto finished = running_worker();
    finished->requestInterruption();
    finished->wait();
    active_optimization_runs().add(finished.get());
    EXPECT_EQ(running_optimization(), nullptr);
    active_optimization_runs().clear();
}

// The main window's search panel, counting how often it lets go.
class SearchPanelWindow : public MainWindow, public SearchStatusHost {
public:
    int detached = 0;
    void attach_autocalc_search(SearchWorker*) override {}
    void detach_autocalc_search() override { ++detached; }
};

TEST(JobGuard, StoppingTheSearchWaitsAndLetsTheMainWindowGo) {
    SearchPanelWindow window;
    window.show();
    EXPECT_TRUE(stop_running_search(0));  // none runs
    EXPECT_EQ(window.detached, 0);

    // One that stops in time is let go by the application's main window.
    auto search = running_worker();
    active_searches().add(search.get());
    EXPECT_TRUE(stop_running_search(5000));
    EXPECT_TRUE(search->finished_normally);
    EXPECT_EQ(window.detached, 1);

    // One that outlasts the wait is still running and still shown.
    auto stubborn = running_worker(false);
    active_searches().add(stubborn.get());
    EXPECT_FALSE(stop_running_search(20));
    EXPECT_TRUE(stubborn->isRunning());
    EXPECT_TRUE(stubborn->isInterruptionRequested());
    EXPECT_EQ(window.detached, 1);
    // A given host is the one that lets go.
    SearchPanelWindow other;
    stubborn->release();
    EXPECT_TRUE(stop_running_search(5000, &other));
    EXPECT_EQ(other.detached, 1);
    EXPECT_EQ(window.detached, 1);
    active_searches().clear();
}

TEST(WorkerCollection, HoldsEachWorkerOnceInOrder) {
    Worker a, b;
    WorkerCollection c;
    c.add(&a);
    c.add(&b);
    c.add(&a);
    c.add(nullptr);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.snapshot()[0], &a);
    c.remove(&a);
    EXPECT_FALSE(c.contains(&a));
    EXPECT_TRUE(c.contains(&b));
}

struct FitCase {
    QRect area;
    int width, height;
    QRect want;
};

TEST(FitToScreen, PreferredSizeInsideTheUsableArea) {
    const FitCase cases[] = {
        // Room enough: the preferred size, centred (centre 959, 519).
        {QRect(0, 0, 1920, 1040), 1150, 800, QRect(384, 119, 1150, 800)},
        // Low screen: height 728 - 80, top at max(10, 363 - 324).
        {QRect(0, 0, 1366, 728), 1150, 800, QRect(107, 39, 1150, 648)},
        // Tiny screen: the floor of 480 x 420 wins, top at area top + 10.
        {QRect(0, 0, 500, 400), 1150, 800, QRect(9, 10, 480, 420)},
        // The pilot optimisation window's 1120 x 760 on 1000 x 700 and 500 x 400.
        {QRect(0, 0, 1000, 700), 1120, 760, QRect(39, 39, 920, 620)},
        {QRect(0, 0, 500, 400), 1120, 760, QRect(9, 10, 480, 420)},
        // A small preferred size stays as it is.
        {QRect(0, 0, 1920, 1040), 300, 200, QRect(809, 419, 300, 200)},
        // Offset areas (a second screen, a top task bar).
        {QRect(1920, 40, 1280, 984), 1150, 800, QRect(1984, 131, 1150, 800)},
    };
    for (const auto& c : cases) EXPECT_EQ(fitted_geometry(c.area, c.width, c.height), c.want);
}

TEST(FitToScreen, ResizesAndMovesTheDialog) {
    QWidget dialog;
    fit_to_screen(&dialog, 300, 200);
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_EQ(dialog.pos(), fitted_geometry(area, 300, 200).topLeft());
}

TEST(WaitForThread, ReturnsWhenTheThreadEndsOrTheTimeIsUp) {
    // Already ended, or gone.
    Worker ended;
    EXPECT_TRUE(wait_for_thread(&ended, 1000));
    EXPECT_TRUE(wait_for_thread(QPointer<QThread>(), 1000));

    // Still running: the wait gives up at its limit, with 0 ms at once, and
    // leaves the thread running.
    auto stubborn = running_worker(false);
    EXPECT_FALSE(wait_for_thread(stubborn.get(), 0));
    EXPECT_FALSE(wait_for_thread(stubborn.get(), 150));
    EXPECT_TRUE(stubborn->isRunning());
    EXPECT_FALSE(stubborn->finished_normally);

    // Events keep being delivered while waiting: a timer releases the worker.
    QTimer::singleShot(20, [w = stubborn.get()] { w->release(); });
    EXPECT_TRUE(wait_for_thread(stubborn.get(), testing::EVENTUAL_MS));
    EXPECT_TRUE(stubborn->finished_normally);
}

TEST(QuitGuard, RegistersEachCollectionOnceAndInstallsOneHandler) {
    static WorkerCollection mine;  // registered collections live as long as the process
    install_shutdown_guard(&mine);
    install_shutdown_guard(&mine);
    install_shutdown_guard();
    EXPECT_TRUE(shutdown_guard_installed());
    const auto& regs = shutdown_registries();
    EXPECT_EQ(std::count(regs.begin(), regs.end(), &mine), 1);
    EXPECT_EQ(std::count(regs.begin(), regs.end(), &active_searches()), 1);
}

TEST(QuitGuard, StopsWorkersCooperativelyAndNeverKillsOne) {
    static WorkerCollection searches_of_a_window;
    install_shutdown_guard(&searches_of_a_window);
    auto obedient = running_worker();
    auto stubborn = running_worker(false);
    Worker idle;
    searches_of_a_window.add(obedient.get());
    searches_of_a_window.add(&idle);
    searches_of_a_window.add(stubborn.get());

    std::vector<QPointer<QThread>> reported;
    StuckWorkerHandler previous =
        set_stuck_worker_handler([&](const std::vector<QPointer<QThread>>& stuck) { reported = stuck; });
    stop_all(100, 50);
    set_stuck_worker_handler(previous);

    EXPECT_TRUE(obedient->finished_normally);
    EXPECT_FALSE(obedient->isRunning());
    EXPECT_TRUE(searches_of_a_window.empty());
    // The worker that ignored the request was not terminated: it still runs
    // and the process would have been ended cleanly instead.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], stubborn.get());
    EXPECT_TRUE(stubborn->isRunning());
    stubborn->release();
    stubborn->wait();
    EXPECT_TRUE(stubborn->finished_normally);
}

// A quit that has to leave a stuck worker behind ends the process at once,
// with a status that tells that it did not end cleanly.
TEST(QuitGuardDeathTest, StuckWorkerEndsTheProcessUnsuccessfully) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static WorkerCollection stuck_searches;
            install_shutdown_guard(&stuck_searches);
            auto stubborn = running_worker(false);
            stuck_searches.add(stubborn.get());
            stop_all(20, 10);
            stubborn->release();
        },
        ::testing::ExitedWithCode(STUCK_WORKERS_EXIT_STATUS), "1 worker thread\\(s\\) did not stop");
    EXPECT_NE(STUCK_WORKERS_EXIT_STATUS, 0);
}

// Last: runs the event loop to its end, which emits aboutToQuit.
TEST(QuitGuard, QuittingStopsRegisteredWorkers) {
    install_shutdown_guard();
    auto worker = running_worker();
    active_searches().add(worker.get());
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(worker->finished_normally);
    EXPECT_TRUE(active_searches().empty());
}

}  // namespace
}  // namespace halvane
