// The application's error backstop: an exception that escapes a slot or an
// event handler is logged and reported, and the event loop goes on; the
// default report is one non-modal critical box in the current language. The
// start makes the window's native window while its splash waits.
//
// This program has its own main(): the backstop lives in the application
// object, so the application must be a HalvaneApplication (the shared Qt test
// main makes a plain QApplication); it is set up as every test program is
// (run_qt_tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <new>
#include <optional>

#include "app/ui/application.h"
#include "app/ui/launcher.h"
#include "common/errors.h"
#include "common/language.h"
#include "support/ui/event_wait.h"
#include "support/ui/qt_message_capture.h"
#include "support/ui/qt_test_run.h"

namespace halvane {
namespace {

// Throws from its event handler, as a window whose handler meets an error.
class Faulty : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw InvalidValue("値が範囲外です");
        return QObject::event(e);
    }
};

class Backstop : public ::testing::Test {
protected:
    Backstop() {
        previous_ = HalvaneApplication::set_error_reporter([this](const QString& message) { reported << message; });
    }
    ~Backstop() override { HalvaneApplication::set_error_reporter(previous_); }

    QStringList reported;

private:
    HalvaneApplication::ErrorReporter previous_;
};

TEST_F(Backstop, AnExceptionFromASlotIsReportedAndTheLoopGoesOn) {
    testing::QtMessageCapture log;
    QObject context;
    bool went_on = false;
    QMetaObject::invokeMethod(&context, [] { throw Error("保存できませんでした"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [] { throw std::bad_alloc(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [] { throw 42; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context,
        [&] {
            went_on = true;
            QCoreApplication::exit(7);
        },
        Qt::QueuedConnection);
    EXPECT_EQ(qApp->exec(), 7);
    EXPECT_TRUE(went_on);
    // A failed allocation is said in the user's words, and an exception of no
    // known kind in the language on show.
    EXPECT_EQ(reported, QStringList({QStringLiteral("保存できませんでした"), QStringLiteral("メモリが足りません"),
                                     QStringLiteral("不明なエラー")}));
    EXPECT_EQ(english_form("不明なエラー"), "Unknown error");
    const std::string logged = log.take();
    EXPECT_NE(logged.find("halvane.app: error escaped an event handler"), std::string::npos) << logged;
    EXPECT_NE(logged.find("保存できませんでした"), std::string::npos) << logged;

    // An event sent directly: the handler's error ends the delivery only.
    Faulty faulty;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&faulty, &event));
    EXPECT_EQ(reported.size(), 4);
    EXPECT_EQ(reported.back(), QStringLiteral("値が範囲外です"));
    QEvent other(QEvent::None);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&faulty, &other));
    EXPECT_EQ(reported.size(), 4);
}

QList<QMessageBox*> open_boxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
    }
    return boxes;
}

void close_boxes() {
    for (QMessageBox* box : open_boxes()) box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ErrorBox, OneNonModalCriticalBoxInTheCurrentLanguage) {
    show_error_box(QStringLiteral("first"));
    EXPECT_TRUE(open_boxes().isEmpty());  // shown from the event loop, not from inside the report
    show_error_box(QStringLiteral("second"));
    QCoreApplication::processEvents();
    auto boxes = open_boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_EQ(boxes[0]->windowTitle(), QStringLiteral("予期しないエラー"));
    EXPECT_TRUE(boxes[0]->text().startsWith(QString::fromUtf8(UNEXPECTED_ERROR_TEXT)));
    EXPECT_TRUE(boxes[0]->text().endsWith(QStringLiteral("\n\nfirst")));
    close_boxes();
    EXPECT_TRUE(open_boxes().isEmpty());

    set_current_language(LANG_EN);
    show_error_box(QStringLiteral("third"));
    QCoreApplication::processEvents();
    boxes = open_boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->windowTitle(), QStringLiteral("Unexpected Error"));
    EXPECT_EQ(boxes[0]->text(),
              QStringLiteral("An error occurred during processing. The application can still be used.\n\nthird"));
    set_current_language(LANG_JA);
    close_boxes();
}

// The splash waits at least a second from the window's construction: the
// window's native window is made in that wait, not by its show after it.
TEST(Start, TheWindowsNativeWindowIsMadeWhileTheSplashWaits) {
    // A guard only: a start that never shows the window fails the test
    // instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(testing::EVENTUAL_MS);
    // Once the window is shown, the start's event loop is ended as soon as
    // it runs (the splash serves events of its own before it).
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, qApp, [] { QCoreApplication::exit(0); });
    struct Shown : QObject {
        QTimer* end = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) end->start(0);
            return false;
        }
    } shown;
    shown.end = &end;
    std::optional<bool> made_in_wait;
    const int status = run_start(
        *static_cast<HalvaneApplication*>(qApp), [] {},
        [&] {
            auto window = std::make_unique<QWidget>();
            window->installEventFilter(&shown);
            // Served by the first pass of the wait.
            QTimer::singleShot(0, window.get(), [&made_in_wait, w = window.get()] {
                made_in_wait = w->windowHandle() != nullptr && !w->isVisible();
            });
            return window;
        });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(made_in_wait.has_value());
    EXPECT_TRUE(*made_in_wait);
}

}  // namespace
}  // namespace halvane

int main(int argc, char** argv) {
    return halvane::testing::run_qt_tests(argc, argv, [](int& count, char** values) -> std::unique_ptr<QApplication> {
        return std::make_unique<halvane::HalvaneApplication>(count, values);
    });
}
