// The quit of the main window over the other windows it has open: each window
// holding edits of its own asks its own question before it goes, the one the
// window's own close asks; kept, the window keeps the main window and the quit
// with it, everything open and edited; let go, both close. A window without
// edits closes unasked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/wired_application_fixture.h"
#include "common/ui/close_questions.h"
#include "common/ui/job_guard.h"
#include "common/ui/progress_job.h"
#include "optimisation/ui/optimization_view.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/closing_asks.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane {
namespace {

using testing::DROP_CHANGES_QUESTION;
using testing::pump_until;

// Ctrl+Q typed in a modal window that holds changed values: the main window
// asks its own questions, then the modal window asks its own (the question
// its Cancel and close button ask). No keeps the modal window with its change
// and the main window on screen; Yes closes both, the change dropped.
TEST(QuitOverOpenWindows, CtrlQInAModalWindowWithChangesAsksItsQuestionAndNoKeepsEverything) {
    testing::use_temp_tree_icon_dir();
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
    // Shown, but drawn nowhere, its 3-D views left out: the offscreen
    // platform has no OpenGL for them.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
    window.show();
    const int blades = window.glwidget->spec.n_blades;

    testing::ScriptedPrompts prompts;
    PropellerDialog dialog(window.glwidget->spec, &window, QStringLiteral("プロペラ諸元を編集"), 1.0, &prompts);
    dialog.setWindowModality(Qt::ApplicationModal);
    struct Seen {
        bool dialog_open = false;
        bool window_open = false;
        int typed_blades = 0;
        QStringList asked;
    };
    std::optional<Seen> after_no;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.blades->setValue(blades == 3 ? 4 : 3);
        prompts.answers = {QMessageBox::No};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        pump_until([&] { return !prompts.shown.isEmpty(); });
        after_no = Seen{dialog.isVisible(), window.isVisible(), dialog.blades->value(), prompts.shown};
        // Let go: the modal window closes, and the main window with it.
        prompts.answers = {QMessageBox::Yes};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(120000, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    ASSERT_TRUE(after_no.has_value());
    EXPECT_EQ(after_no->asked, QStringList{DROP_CHANGES_QUESTION});
    EXPECT_TRUE(after_no->dialog_open) << "the modal window kept";
    EXPECT_TRUE(after_no->window_open) << "the main window kept with it";
    EXPECT_EQ(after_no->typed_blades, blades == 3 ? 4 : 3) << "the change kept";
    EXPECT_EQ(prompts.shown, (QStringList{DROP_CHANGES_QUESTION, DROP_CHANGES_QUESTION}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.glwidget->spec.n_blades, blades) << "the change dropped as agreed";
    EXPECT_TRUE(window.save_questions.empty());
}

// Ctrl+Q typed in a propeller design window over a design it calculated and
// neither applied nor saved: the window asks, as its own close does. No keeps
// the design window with its design and the main window; Yes closes both, the
// propeller on screen as it was.
TEST(QuitOverOpenWindows, CtrlQInADesignWindowWithAnUnkeptDesignAsksAndNoKeepsEverything) {
    testing::use_temp_tree_icon_dir();
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
    window.setAttribute(Qt::WA_DontShowOnScreen);
    for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
    window.show();
    const Json propeller = geometry::propeller_snapshot(window.glwidget->spec);

    testing::FakeDesignPrompts prompts;
    LarrabeeDialog dialog(view_design_target(window.glwidget), &window, &prompts);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.calculate();
    ASSERT_TRUE(dialog.result()) << prompts.shown.join("\n").toStdString();
    struct Seen {
        bool dialog_open = false;
        bool window_open = false;
        bool design_kept = false;
        QStringList asked;
    };
    std::optional<Seen> after_no;
    QTimer::singleShot(0, &dialog, [&] {
        prompts.answers = {false};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        pump_until([&] { return !prompts.questions.isEmpty(); });
        after_no = Seen{dialog.isVisible(), window.isVisible(), dialog.result().has_value(), prompts.questions};
        prompts.answers = {true};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(120000, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    const QString question = testing::unkept_design_asked();
    ASSERT_TRUE(after_no.has_value());
    EXPECT_EQ(after_no->asked, QStringList{question});
    EXPECT_TRUE(after_no->dialog_open) << "the design window kept";
    EXPECT_TRUE(after_no->window_open) << "the main window kept with it";
    EXPECT_TRUE(after_no->design_kept);
    EXPECT_EQ(prompts.questions, (QStringList{question, question}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(geometry::propeller_snapshot(window.glwidget->spec), propeller) << "the design dropped as agreed";
    EXPECT_TRUE(window.save_questions.empty());
}

// Prompts that also tell when they are asked.
class WatchedPrompts : public testing::ScriptedPrompts {
public:
    std::function<void()> on_question;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        if (on_question) on_question();
        return ScriptedPrompts::ask_yes_no(parent, title, text);
    }
};

// Ctrl+Q in a modal window holding changes while a job runs: the job's
// question is asked first, then the modal window's, and nothing is stopped
// before the last answer. The job agreed to stop but the modal window kept
// leaves the job running, both windows open and the change in place; agreed
// twice, the job stops and both windows close.
TEST(QuitOverOpenWindows, CtrlQWithAJobRunningStopsItOnlyOnceTheModalWindowHasLetGo) {
    enum class Job { Batch, Search, Optimisation };
    const struct {
        const char* name;
        Job job;
        QString question;
    } cases[] = {
        {"batch", Job::Batch, QStringLiteral("翼型のバッチ解析が実行中です。停止して終了しますか?")},
        {"search", Job::Search, QStringLiteral("翼型自動選定＋GA探索が実行中です。停止して終了しますか?")},
        {"optimisation", Job::Optimisation, QStringLiteral("GA最適化(滑空距離最大化)が実行中です。停止して終了しますか?")},
    };
    testing::use_temp_tree_icon_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Record record;
        testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
        window.setAttribute(Qt::WA_DontShowOnScreen);
        for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
        window.show();
        testing::FakeWorker worker;
        WorkerCollection* registry = c.job == Job::Search         ? &active_searches()
                                     : c.job == Job::Optimisation ? &active_optimization_runs()
                                                                  : nullptr;
        if (registry) {
            worker.start();
            registry->add(&worker);
        } else {
            window.build_view(AppMode::Airfoil);  // a batch runs on the built page
            record.page.running = true;
        }
        const auto untouched = [&] {
            return registry ? worker.isRunning() && !worker.isInterruptionRequested()
                            : record.page.running && record.stop_batch_for_exit == 0;
        };
        const int blades = window.glwidget->spec.n_blades;

        WatchedPrompts prompts;
        std::vector<size_t> asked_after;  // the main window's questions before each of the modal window's
        prompts.on_question = [&] { asked_after.push_back(window.questions.size()); };
        PropellerDialog dialog(window.glwidget->spec, &window, QStringLiteral("プロペラ諸元を編集"), 1.0, &prompts);
        dialog.setWindowModality(Qt::ApplicationModal);
        struct Seen {
            bool job_untouched = false;
            bool dialog_open = false;
            bool window_open = false;
            int typed_blades = 0;
        };
        std::optional<Seen> after_no;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.blades->setValue(blades == 3 ? 4 : 3);
            // Yes to stopping the job, No to dropping the modal window's change.
            window.yes_no_answers = {QMessageBox::Yes};
            prompts.answers = {QMessageBox::No};
            QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
            pump_until([&] { return !prompts.shown.isEmpty(); });
            after_no = Seen{untouched(), dialog.isVisible(), window.isVisible(), dialog.blades->value()};
            window.yes_no_answers = {QMessageBox::Yes};
            prompts.answers = {QMessageBox::Yes};
            QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        });
        // A guard only: a dialog left open fails the test instead of hanging it.
        QTimer::singleShot(120000, &dialog, [&] { dialog.done(-1); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);

        EXPECT_TRUE(after_no.has_value());
        if (after_no) {
            EXPECT_TRUE(after_no->job_untouched) << "a quit cancelled by the modal window stopped the job";
            EXPECT_TRUE(after_no->dialog_open) << "the modal window kept";
            EXPECT_TRUE(after_no->window_open) << "the main window kept with it";
            EXPECT_EQ(after_no->typed_blades, blades == 3 ? 4 : 3) << "the change kept";
        }
        QStringList asked;
        for (const auto& question : window.questions) asked << question.text;
        EXPECT_EQ(asked.join(QLatin1Char('\n')), c.question + QLatin1Char('\n') + c.question);
        EXPECT_EQ(prompts.shown, (QStringList{DROP_CHANGES_QUESTION, DROP_CHANGES_QUESTION}));
        EXPECT_EQ(asked_after, (std::vector<size_t>{1u, 2u})) << "the job's question comes first";
        EXPECT_FALSE(window.isVisible());
        if (registry) {
            EXPECT_TRUE(worker.isFinished()) << "the agreed quit stopped the job";
            registry->clear();
            worker.requestInterruption();
            worker.wait();
        } else {
            EXPECT_EQ(record.stop_batch_for_exit, 1) << "the agreed quit stopped the batch";
        }
    }
}

// A main window on screen for a quit, drawn nowhere, its 3-D views left out:
// the offscreen platform has no OpenGL for them.
void show_for_quit(HalvaneMainWindow& window) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
    window.show();
}

// Ctrl+Q over two modal windows holding changes, one opened from the other:
// every modal window is asked before any closes. The upper one let go and the
// lower one kept keeps both open with their changes, the main window and the
// quit with them; asked again and let go twice, all close.
TEST(QuitOverOpenWindows, StackedModalWindowsAreAllAskedBeforeAnyCloses) {
    testing::use_temp_tree_icon_dir();
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
    show_for_quit(window);
    const int blades = window.glwidget->spec.n_blades;
    const int changed = blades == 3 ? 4 : 3;

    testing::ScriptedPrompts lower_prompts, upper_prompts;
    PropellerDialog lower(window.glwidget->spec, &window, QStringLiteral("プロペラ諸元を編集"), 1.0, &lower_prompts);
    lower.setWindowModality(Qt::ApplicationModal);
    PropellerDialog upper(window.glwidget->spec, &lower, QStringLiteral("プロペラ諸元を編集"), 1.0, &upper_prompts);
    upper.setWindowModality(Qt::ApplicationModal);
    struct Seen {
        bool upper_open = false, lower_open = false, window_open = false;
        int upper_blades = 0, lower_blades = 0;
        QStringList upper_asked, lower_asked;
    };
    std::optional<Seen> after_no;
    int upper_result = -2;
    QTimer::singleShot(0, &lower, [&] {
        lower.blades->setValue(changed);
        QTimer::singleShot(0, &upper, [&] {
            upper.blades->setValue(changed);
            // The upper window lets go, the lower one is kept.
            upper_prompts.answers = {QMessageBox::Yes};
            lower_prompts.answers = {QMessageBox::No};
            QTest::keyClick(&upper, Qt::Key_Q, Qt::ControlModifier);
            pump_until([&] { return !lower_prompts.shown.isEmpty(); });
            after_no = Seen{upper.isVisible(),         lower.isVisible(),         window.isVisible(),
                            upper.blades->value(),     lower.blades->value(),     upper_prompts.shown,
                            lower_prompts.shown};
            // Both let go: both close, and the main window with them.
            upper_prompts.answers = {QMessageBox::Yes};
            lower_prompts.answers = {QMessageBox::Yes};
            QTest::keyClick(after_no->upper_open ? static_cast<QWidget*>(&upper) : &lower, Qt::Key_Q,
                            Qt::ControlModifier);
        });
        upper_result = upper.exec();
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(120000, &lower, [&] {
        upper.done(-1);
        lower.done(-1);
    });
    EXPECT_EQ(lower.exec(), QDialog::Rejected);
    EXPECT_EQ(upper_result, QDialog::Rejected);

    ASSERT_TRUE(after_no.has_value());
    EXPECT_EQ(after_no->upper_asked, QStringList{DROP_CHANGES_QUESTION});
    EXPECT_EQ(after_no->lower_asked, QStringList{DROP_CHANGES_QUESTION});
    EXPECT_TRUE(after_no->upper_open) << "the upper window closed although the quit was kept";
    EXPECT_EQ(after_no->upper_blades, changed) << "the upper window's change kept";
    EXPECT_TRUE(after_no->lower_open);
    EXPECT_EQ(after_no->lower_blades, changed);
    EXPECT_TRUE(after_no->window_open);
    // Asked once more each, and not again as they closed.
    EXPECT_EQ(upper_prompts.shown, (QStringList{DROP_CHANGES_QUESTION, DROP_CHANGES_QUESTION}));
    EXPECT_EQ(lower_prompts.shown, (QStringList{DROP_CHANGES_QUESTION, DROP_CHANGES_QUESTION}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.glwidget->spec.n_blades, blades) << "the changes dropped as agreed";
    EXPECT_TRUE(window.questions.empty());
}

// Ctrl+Q in the glide optimisation window while its run goes: the quit asks
// once whether to stop the run (the window's own question, not the main
// window's as well). No keeps the window, the run and the main window; Yes
// stops the run and everything closes.
TEST(QuitOverOpenWindows, CtrlQOverARunningGlideOptimisationAsksOnceAboutTheRun) {
    testing::use_temp_tree_icon_dir();
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
    show_for_quit(window);
    const auto glider = [] { return aircraft::preset_airframe(aircraft::AircraftKind::Glider); };
    const auto hpa = [] { return aircraft::preset_airframe(aircraft::AircraftKind::Hpa); };
    testing::ScriptedPrompts prompts;
    optimisation::OptimizationDialog dialog(glider, hpa, &window, QStringLiteral("SCGRA3"));
    dialog.prompts = &prompts;
    dialog.setWindowModality(Qt::ApplicationModal);
    // The longest paper run: it is still going at the quit.
    dialog.nodes->setValue(dialog.nodes->maximum());
    dialog.iterations->setValue(dialog.iterations->maximum());
    const QString question = QStringLiteral("最適化の停止|飛行距離最適化の計算が実行中です。停止して閉じますか?");
    struct Seen {
        bool dialog_open = false, window_open = false, running = false, untouched = false;
        QStringList asked;
    };
    std::optional<Seen> after_no;
    QPointer<QThread> thread;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.start();
        thread = optimisation::glide_optimisation_runs().first_running();
        prompts.answers = {QMessageBox::No};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        pump_until([&] { return !prompts.shown.isEmpty(); });
        after_no = Seen{dialog.isVisible(), window.isVisible(), dialog.running(),
                        thread && thread->isRunning() && !thread->isInterruptionRequested(), prompts.shown};
        prompts.answers = {QMessageBox::Yes};
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(120000, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    ASSERT_TRUE(after_no.has_value());
    EXPECT_EQ(after_no->asked, QStringList{question});
    EXPECT_TRUE(after_no->dialog_open);
    EXPECT_TRUE(after_no->window_open);
    EXPECT_TRUE(after_no->running);
    EXPECT_TRUE(after_no->untouched) << "the kept run was stopped";
    EXPECT_EQ(prompts.shown, (QStringList{question, question})) << "asked once a quit";
    EXPECT_TRUE(window.questions.empty()) << "the main window asked about the run as well";
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(dialog.running());
    // The run was asked to stop: it ends long before its iteration limit.
    if (thread) {
        EXPECT_TRUE(thread->wait(QDeadlineTimer(60000)));
    }
}

// Ctrl+Q, Escape or the close button while a store job's busy dialog is up
// (a single statement that cannot stop part-way): the busy dialog stays up
// over the window until the job has ended, and the quit is taken only then;
// closed under a running job, it let the windows take commands while the
// store was being written.
TEST(QuitOverOpenWindows, CtrlQWhileAStoreJobIsBusyLeavesItsDialogUpOverTheJob) {
    testing::use_temp_tree_icon_dir();
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
    show_for_quit(window);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct Seen {
        bool busy_up = false, window_open = false;
    };
    std::optional<Seen> during;
    bool job_ended = false;
    QTimer::singleShot(0, &window, [&] {
        QWidget* busy = QApplication::activeModalWidget();
        ASSERT_NE(busy, nullptr);
        // Neither Escape nor its close button puts it away.
        QTest::keyClick(busy, Qt::Key_Escape);
        busy->close();
        QTest::keyClick(busy, Qt::Key_Q, Qt::ControlModifier);
        // Seen after the quit the keys asked for has been served.
        QTimer::singleShot(0, &window, [&, busy = QPointer<QWidget>(busy)] {
            during = Seen{busy && busy->isVisible(), window.isVisible()};
            release.set_value();
        });
    });
    run_store_job(&window, QStringLiteral("VACUUM"), QStringLiteral("データベースファイルを圧縮しています…"), [&] {
        released.wait();
        job_ended = true;
    });
    EXPECT_TRUE(job_ended);
    ASSERT_TRUE(during.has_value());
    EXPECT_TRUE(during->busy_up) << "the busy dialog was closed under its running job";
    EXPECT_TRUE(during->window_open) << "the window closed under a running store job";
    EXPECT_TRUE(pump_until([&] { return !window.isVisible(); })) << "the quit asked during the job was dropped";
    EXPECT_TRUE(window.questions.empty());
}

// Ctrl+Q over a job running behind its progress dialog, opened from a modal
// window, the propeller edited so that the quit has its own question to ask.
// Over a job that can stop the user is asked: Yes stops it as its Cancel
// button does and, once it has ended, the quit goes on with its usual
// questions; No leaves the job and every window as they were. Over a store
// job, which cannot stop, nothing is asked and the quit comes once it has
// ended. No window closes while the job runs.
TEST(QuitOverOpenWindows, CtrlQOverARunningJobStopsOrWaitsForItThenQuitsAsUsual) {
    const struct {
        const char* name;
        bool can_stop;
        QMessageBox::StandardButton answer;  // to the question about the job
        bool quits;
    } cases[] = {
        {"job that can stop, Yes", true, QMessageBox::Yes, true},
        {"job that can stop, No", true, QMessageBox::No, false},
        {"store job", false, QMessageBox::NoButton, true},
    };
    const QString question = QStringLiteral("終了の確認|実行中の処理を中止して終了しますか?");
    testing::use_temp_tree_icon_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Record record;
        testing::Prompted<HalvaneMainWindow> window{testing::full_registry(record)};
        show_for_quit(window);
        window.glwidget->spec.n_blades = window.glwidget->spec.n_blades == 3 ? 4 : 3;
        window.yes_no_answers = {c.answer};
        QDialog over(&window);
        over.setWindowModality(Qt::ApplicationModal);
        over.show();

        std::atomic<bool> released{false};
        struct Seen {
            QStringList asked;
            bool stopped = false, job_up = false, over_open = false, window_open = false;
            size_t save_questions = 0;
        };
        std::optional<Seen> during;
        // Ctrl+Q in the job's dialog once the job runs, seen once the quit
        // it asked for has been served; a job not stopped then is let end.
        const auto quit_during = [&](const std::function<bool()>& stopped) {
            QTimer::singleShot(0, &window, [&, stopped] {
                const QPointer<QWidget> job_dialog = QApplication::activeModalWidget();
                if (!job_dialog || job_dialog == &over) {
                    ADD_FAILURE() << "the job's dialog is not on top";
                    released = true;
                    return;
                }
                QTest::keyClick(job_dialog, Qt::Key_Q, Qt::ControlModifier);
                QTimer::singleShot(0, &window, [&, job_dialog, stopped] {
                    QStringList asked;
                    for (const testing::Prompt& p : window.questions) asked << p.title + QLatin1Char('|') + p.text;
                    during = Seen{asked,           stopped(),          job_dialog && job_dialog->isVisible(),
                                  over.isVisible(), window.isVisible(), window.save_questions.size()};
                    if (!during->stopped) released = true;
                });
            });
        };
        if (c.can_stop) {
            auto dialog = std::make_unique<QProgressDialog>(QStringLiteral("計算しています…"), QStringLiteral("中止"),
                                                            0, 100, &over);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            dialog->show();
            ProgressJob job(*dialog);
            quit_during([&job] { return job.cancelled(); });
            job.run([&](const ProgressJob::Report&, const ProgressJob& self) {
                while (!self.cancelled() && !released) std::this_thread::yield();
            });
            // Ended, the job has yet to put its dialog away: the quit waits.
            EXPECT_TRUE(busy_dialog_up());
            EXPECT_TRUE(over.isVisible());
            dialog.reset();
        } else {
            quit_during([] { return false; });
            run_store_job(&over, QStringLiteral("VACUUM"), QStringLiteral("データベースファイルを圧縮しています…"), [&] {
                while (!released) std::this_thread::yield();
            });
        }

        ASSERT_TRUE(during.has_value());
        EXPECT_EQ(during->asked, c.can_stop ? QStringList{question} : QStringList{});
        EXPECT_EQ(during->stopped, c.answer == QMessageBox::Yes);
        EXPECT_EQ(during->job_up, !during->stopped) << "a job stopped as its Cancel does hides its dialog";
        EXPECT_TRUE(during->over_open) << "a window closed under the running job";
        EXPECT_TRUE(during->window_open) << "the main window closed under the running job";
        EXPECT_EQ(during->save_questions, 0u) << "the quit went on before the job had ended";
        if (c.quits) {
            EXPECT_TRUE(pump_until([&] { return !window.isVisible(); })) << "the quit was not taken after the job";
            EXPECT_FALSE(over.isVisible());
            EXPECT_EQ(window.save_questions.size(), 1u) << "the quit's own question was not asked";
        } else {
            testing::settle();
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(over.isVisible());
            EXPECT_TRUE(window.save_questions.empty());
        }
        EXPECT_EQ(window.questions.size(), c.can_stop ? 1u : 0u) << "asked again about the job";
    }
}

class QuitOverMethodWindows : public testing::WiredApplication {};

// A method window opened from the menu, a value typed in its wing table and
// not applied: closing the main window asks the window's own question about
// the table. No keeps both windows and the typed value; Yes closes.
TEST_F(QuitOverMethodWindows, ATableValueNotAppliedInAMethodWindowIsAskedAboutAtTheQuit) {
    testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    QAction* vlm = nullptr;
    for (QAction* action : HalvaneMainWindowTestAccess::wing_method_actions(window)) {
        if (action->text().startsWith(QStringLiteral("渦格子法"))) vlm = action;
    }
    ASSERT_NE(vlm, nullptr);
    vlm->trigger();
    QPointer<QWidget> opened = HalvaneMainWindowTestAccess::wing_method_windows(window).at({"vlm", AppMode::GliderModel});
    auto* method = qobject_cast<wing::WingMethodDialog*>(opened.data());
    ASSERT_NE(method, nullptr);
    ASSERT_TRUE(method->isVisible());
    wing::WingAnalysisGeometryEditor* table =
        static_cast<wing::VLMMethodsPanel*>(method->analysis_panel)->geometries.at("QVLM");
    QTableWidgetItem* twist = table->table->item(wing::ROW_TWIST, table->table->columnCount() - 2);
    twist->setText(QStringLiteral("-5.00"));
    ASSERT_TRUE(table->has_unapplied_edits());

    window.yes_no_answers = {QMessageBox::No};
    EXPECT_FALSE(window.close());
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].title + QLatin1Char('|') + window.questions[0].text, DROP_CHANGES_QUESTION);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(method->isVisible());
    EXPECT_EQ(twist->text(), QStringLiteral("-5.00"));
    EXPECT_TRUE(table->has_unapplied_edits());

    window.yes_no_answers = {QMessageBox::Yes};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_TRUE(window.save_questions.empty());
}

// The surface-fairing window applies its table to the airframe as it closes,
// which at the quit comes after the main window's save question: the quit
// then asks again, with the same question, about a model the closing edited,
// and about no other. Cancel there keeps the main window, the fairing window
// closed and its fuselage in the model; a model answered Discard before is
// asked again only when the closing edited it.
TEST_F(QuitOverMethodWindows, AFuselageFairedAsItsWindowClosesAtTheQuitIsOfferedForSaving) {
    struct Case {
        const char* name;
        bool edited_before;  // the airframe changed before the quit, answered Discard
        bool faired;         // a change made in the fairing window: its close applies it
        QMessageBox::StandardButton answer;  // to the question after the windows closed
        size_t questions;    // save questions asked in all
        bool quits;
    };
    const Case cases[] = {
        {"faired, then Cancel", false, true, QMessageBox::Cancel, 1, false},
        {"faired, then Discard", false, true, QMessageBox::Discard, 1, true},
        {"Discard, faired, then Cancel", true, true, QMessageBox::Cancel, 2, false},
        {"Discard, only looked", true, false, QMessageBox::Cancel, 1, true},
    };
    const QString question_start = QStringLiteral("画面のモデルに保存していない変更があります（");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Prompted<HalvaneMainWindow> window{main_window_registry()};
        window.set_mode(AppMode::GliderModel);
        show_for_quit(window);
        auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
        ASSERT_NE(view, nullptr);
        if (c.edited_before) {
            view->airframe.span_m += 0.5;
            window.save_answers_on_quit = {QMessageBox::Discard, c.answer};
        } else {
            window.save_answers_on_quit = {c.answer};
        }
        testing::ScriptedPrompts prompts;
        fairing::SurfaceFairingDialog dialog(view, &window, &prompts);
        dialog.setWindowModality(Qt::ApplicationModal);
        const int sections = dialog.count_spin->value() == 9 ? 11 : 9;
        QTimer::singleShot(0, &dialog, [&] {
            if (c.faired) dialog.count_spin->setValue(sections);
            QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        });
        // A guard only: a dialog left open fails the test instead of hanging it.
        QTimer::singleShot(2 * testing::EVENTUAL_MS, &dialog, [&] { dialog.done(-1); });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
        if (c.faired) {
            EXPECT_EQ(view->airframe.fuselage_stations().size(), static_cast<size_t>(sections));
        }
        EXPECT_EQ(window.save_questions.size(), c.questions) << "the faired fuselage was not offered for saving";
        for (const testing::Prompt& asked : window.save_questions) {
            EXPECT_EQ(asked.title, QStringLiteral("終了の確認"));
            EXPECT_TRUE(asked.text.startsWith(question_start)) << asked.text.toStdString();
        }
        EXPECT_EQ(window.isVisible(), !c.quits);
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}

}  // namespace
}  // namespace halvane
