// Progress dialogs that work on another thread drives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

#include "common/ui/progress_job.h"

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

}  // namespace
}  // namespace halvane
