// Progress dialogs that work on another thread drives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/ui/close_questions.h"
#include "common/ui/load_progress.h"
#include "common/ui/progress_job.h"
#include "support/condition_wait.h"
#include "support/ui/close_button.h"

namespace halvane {
namespace {

// A window-modal dialog serves the application's events in its setValue;
// a report from the work must not, since the work's end (which deletes the
// dialog) waits among them. The value is shown all the same.
TEST(ProgressValue, AReportServesNoEventsAndShowsTheValue) {
    QWidget owner;
    QProgressDialog dialog(QStringLiteral("l"), QStringLiteral("c"), 0, 100, &owner);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    dialog.show();
    dialog.setValue(5);  // shown: from here setValue serves the events
    QCoreApplication::processEvents();

    for (int value : {10, 50, 100}) {
        bool served = false;
        QMetaObject::invokeMethod(&owner, [&served] { served = true; }, Qt::QueuedConnection);
        set_progress_value(dialog, value);
        EXPECT_FALSE(served) << value;
        EXPECT_EQ(dialog.value(), value);
        QCoreApplication::processEvents();
        EXPECT_TRUE(served) << value;
    }
    // The setValue this replaces does serve them.
    bool served = false;
    QMetaObject::invokeMethod(&owner, [&served] { served = true; }, Qt::QueuedConnection);
    dialog.setValue(60);
    EXPECT_TRUE(served);
}

using testing::PutAway;

// Escape, and the close button in the title bar, on a progress dialog do
// what its Cancel button does; QDialog took Escape for reject() and
// QProgressDialog a close for a hide, either of which put the dialog away and
// left its work running. A dialog without a Cancel button (work that cannot
// stop), or with it disabled, stays up; the code's own close() still puts it
// away.
TEST(ProgressEscape, CancelsWhereTheDialogCanAndIsIgnoredWhereNot) {
    const struct {
        const char* name;
        QString cancel_text;
        bool cancel_enabled;
        bool cancels;
    } cases[] = {
        {"with a Cancel button", QStringLiteral("キャンセル"), true, true},
        {"with its Cancel button disabled", QStringLiteral("キャンセル"), false, false},
        {"without one", QString(), true, false},
    };
    for (const auto& c : cases) {
        for (const PutAway way : {PutAway::Escape, PutAway::CloseButton}) {
            SCOPED_TRACE(std::string(c.name) + ", " + testing::put_away_name(way));
            QWidget owner;
            owner.setAttribute(Qt::WA_DontShowOnScreen);
            owner.show();
            QProgressDialog dialog(QStringLiteral("l"), c.cancel_text, 0, 100, &owner);
            dialog.setWindowModality(Qt::WindowModal);
            dialog.setAutoClose(false);
            dialog.setAutoReset(false);
            escape_cancels(dialog);
            if (auto* button = dialog.findChild<QPushButton*>()) button->setEnabled(c.cancel_enabled);
            dialog.show();
            QSignalSpy canceled(&dialog, &QProgressDialog::canceled);
            ASSERT_TRUE(testing::ask_to_put_away(dialog, way));
            EXPECT_EQ(canceled.count(), c.cancels ? 1 : 0);
            EXPECT_EQ(dialog.wasCanceled(), c.cancels);
            // Put away only as Cancel puts it away.
            EXPECT_EQ(dialog.isVisible(), !c.cancels);
            if (dialog.isVisible()) {
                dialog.close();
                EXPECT_FALSE(dialog.isVisible()) << "the code's own close left the dialog up";
            }
        }
    }
}

// A load on the GUI thread cannot stop part-way: Escape and the close button
// leave its dialog up (they used to hide it, the windows under it taking
// commands mid-load).
TEST(ProgressEscape, LeavesALoadsDialogUp) {
    for (const PutAway way : {PutAway::Escape, PutAway::CloseButton}) {
        SCOPED_TRACE(testing::put_away_name(way));
        QWidget owner;
        owner.setAttribute(Qt::WA_DontShowOnScreen);
        owner.show();
        LoadProgressDialog load(&owner, QStringLiteral("t"), QStringLiteral("h"));
        load.show_percent(10, QStringLiteral("m"));
        ASSERT_TRUE(load.dialog()->isVisible());
        ASSERT_TRUE(testing::ask_to_put_away(*load.dialog(), way));
        EXPECT_TRUE(load.dialog()->isVisible());
    }
}

// A job's window-modal progress dialog with a Cancel button, shown over its
// window, as the long runs make it.
struct ShownJobDialog {
    QWidget owner;
    QProgressDialog dialog{QStringLiteral("l"), QStringLiteral("中止"), 0, 100, &owner};

    ShownJobDialog() {
        owner.setAttribute(Qt::WA_DontShowOnScreen);
        owner.show();
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.show();
    }
};

// The long runs behind a ProgressJob (imports, archives, the T-spline read)
// are stopped by Escape as by their Cancel button.
TEST(ProgressEscape, StopsAProgressJob) {
    ShownJobDialog shown;
    QProgressDialog& dialog = shown.dialog;
    ProgressJob job(dialog);
    QMetaObject::invokeMethod(&dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); }, Qt::QueuedConnection);
    bool stopped = false;
    job.run([&stopped](const ProgressJob::Report&, const ProgressJob& self) {
        // Held until stopped, or for long past any run's stop.
        stopped = testing::wait_until([&self] { return self.cancelled(); });
    });
    EXPECT_TRUE(stopped) << "Escape left the job running";
}

// The user's own Cancel hides the dialog at once while the work winds down
// until its next stop check; a quit taken in that moment (the window closed,
// the event loop told to end) is not held by the hidden dialog and ends the
// job's wait early. The job still returns only once its work has ended, so
// the caller never goes on, nor the program ends, under a running worker.
TEST(ProgressJobQuit, AQuitRightAfterTheUsersCancelStillWaitsForTheWork) {
    ShownJobDialog shown;
    QWidget& owner = shown.owner;
    QProgressDialog& dialog = shown.dialog;
    ProgressJob job(dialog);
    std::atomic<bool> quit_taken{false};
    std::atomic<bool> work_ended{false};
    bool held_by_dialog = true;
    bool ended_before_return = false;
    QTimer::singleShot(0, &owner, [&] {
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                emit dialog.canceled();  // as its Cancel button
                held_by_dialog = busy_dialog_up();
                owner.close();
                QCoreApplication::quit();
                quit_taken = true;
            },
            Qt::QueuedConnection);
        job.run([&](const ProgressJob::Report&, const ProgressJob& self) {
            // The stop check comes only well after the quit.
            (void)testing::wait_until([&] { return quit_taken.load(); });
            const auto wind_down = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < wind_down) std::this_thread::yield();
            work_ended = self.cancelled();
        });
        ended_before_return = work_ended;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(held_by_dialog);
    EXPECT_TRUE(ended_before_return) << "the job returned under its running work";
}

}  // namespace
}  // namespace halvane
