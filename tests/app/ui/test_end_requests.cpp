// The program told to end by a termination signal (SIGTERM, SIGHUP, SIGINT,
// raised in this very process) or by a logout: the main window is closed as
// its quit closes it, asking before edits are lost; kept by the user, the
// program goes on with the edit; a second signal while the question is up
// leaves the question; with nothing edited the application quits; one taken
// before the event loop runs (the application's or the catalogue's splash)
// ends it once it runs.
//
// This program has its own main(): the handling needs a HalvaneApplication
// (it sees through its notify whether a close is asking), and signals
// handled here hold for the whole process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSplashScreen>
#include <QSpinBox>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/application.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "app/ui/end_requests.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/launcher.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/condition_wait.h"
#include "support/test_support.h"
#include "support/ui/closing_asks.h"
#include "support/ui/event_wait.h"
#include "support/ui/qt_message_capture.h"
#include "support/ui/qt_test_run.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

using testing::full_registry;
using testing::pump_until;
using testing::Record;

// The main window of the other window tests, whose save / discard / cancel
// question at the quit is answered by `answer` (Cancel when not set).
class Window : public testing::Prompted<HalvaneMainWindow> {
public:
    using Prompted::Prompted;
    std::function<QMessageBox::StandardButton()> answer;

protected:
    QMessageBox::StandardButton _ask_save_discard_cancel(const QString& title, const QString& text) override {
        save_questions.push_back({title, text});
        return answer ? answer() : QMessageBox::Cancel;
    }
};

// A session manager that records what it is asked.
struct FakeSession final : SessionEnd {
    bool interaction = true;
    int cancels = 0;
    int releases = 0;
    bool allows_interaction() override { return interaction; }
    void cancel() override { ++cancels; }
    void release() override { ++releases; }
};

HalvaneApplication& application() { return *static_cast<HalvaneApplication*>(qApp); }

class EndRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        requests = std::make_unique<EndRequests>(application());
        QObject::connect(requests.get(), &EndRequests::end_requested,
                         [this](EndOutcome outcome) { outcomes.push_back(outcome); });
    }
    void TearDown() override { requests.reset(); }

    // The main window on screen, its propeller edited unless `edited` is false.
    std::unique_ptr<Window> shown_window(bool edited = true) {
        auto window = std::make_unique<Window>(full_registry(record));
        // Shown, but drawn nowhere, its 3-D views left out: the offscreen
        // platform has no OpenGL for them.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        for (QOpenGLWidget* view : window->findChildren<QOpenGLWidget*>()) view->hide();
        window->show();
        if (edited) window->glwidget->spec.n_blades = window->glwidget->spec.n_blades == 3 ? 4 : 3;
        return window;
    }

    // Runs the event loop until it quits, the signal raised from inside it;
    // the loop's status, or nothing when the quit did not come.
    static std::optional<int> exec_raising(int number) {
        QTimer::singleShot(0, qApp, [number] { ::kill(::getpid(), number); });
        return exec_until_quit();
    }

    // Runs the event loop until it quits; its status, or nothing when the
    // quit did not come.
    static std::optional<int> exec_until_quit() {
        bool gave_up = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [&gave_up] {
            gave_up = true;
            QCoreApplication::exit(99);
        });
        watchdog.start(testing::EVENTUAL_MS);
        const int status = QApplication::exec();
        if (gave_up) return std::nullopt;
        return status;
    }

    Record record;
    std::unique_ptr<EndRequests> requests;
    std::vector<EndOutcome> outcomes;
};

// Each signal asks the window's own question; Cancel keeps the window, its
// edit and the process; Discard lets it close, and the application quits.
TEST_F(EndRequestsTest, EachSignalAsksTheQuitQuestionAndEndsOnlyWhenLet) {
    for (int number : END_SIGNALS) {
        SCOPED_TRACE(::sigabbrev_np(number));
        outcomes.clear();
        auto window = shown_window();
        const int blades = window->glwidget->spec.n_blades;
        window->answer = [] { return QMessageBox::Cancel; };
        ASSERT_EQ(::kill(::getpid(), number), 0);
        ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
        EXPECT_EQ(outcomes, std::vector<EndOutcome>{EndOutcome::Refused});
        ASSERT_EQ(window->save_questions.size(), 1u);
        EXPECT_EQ(window->save_questions[0].title, QStringLiteral("終了の確認"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->glwidget->spec.n_blades, blades);

        // Agreed: the window closes and the event loop ends.
        window->answer = [] { return QMessageBox::Discard; };
        EXPECT_EQ(exec_raising(number), std::optional<int>(0));
        EXPECT_EQ(window->save_questions.size(), 2u);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(outcomes.back(), EndOutcome::Ended);
    }
}

// A signal while the question is on screen leaves it there: nothing closes
// unasked, and the answer given is the one that holds.
TEST_F(EndRequestsTest, ASecondSignalWhileTheQuestionIsUpLeavesIt) {
    auto window = shown_window();
    const int blades = window->glwidget->spec.n_blades;
    window->answer = [&] {
        if (window->save_questions.size() == 1) {
            ::kill(::getpid(), SIGTERM);
            EXPECT_TRUE(pump_until([&] { return outcomes.size() == 1; }));
        }
        return QMessageBox::Cancel;
    };
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(pump_until([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<EndOutcome>{EndOutcome::Held, EndOutcome::Refused}));
    EXPECT_EQ(window->save_questions.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->glwidget->spec.n_blades, blades);

    // The user's own quit question, too, is left to its answer.
    window->answer = [&] {
        ::kill(::getpid(), SIGINT);
        EXPECT_TRUE(pump_until([&] { return outcomes.size() == 3; }));
        return QMessageBox::Cancel;
    };
    EXPECT_FALSE(window->close());
    EXPECT_EQ(outcomes.back(), EndOutcome::Held);
    EXPECT_EQ(window->save_questions.size(), 2u);
    EXPECT_TRUE(window->isVisible());
}

// Nothing edited: the window closes unasked and the application quits.
TEST_F(EndRequestsTest, WithNothingEditedTheApplicationQuits) {
    auto window = shown_window(false);
    EXPECT_EQ(exec_raising(SIGTERM), std::optional<int>(0));
    EXPECT_TRUE(window->save_questions.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(outcomes, std::vector<EndOutcome>{EndOutcome::Ended});
}

// A signal during the stand-alone catalogue's splash, before the event loop
// runs and while the window is still being made, is not lost: the window
// comes up, the loop starts, and the window is closed as its quit closes it
// (nothing edited: at once), which ends the loop.
TEST_F(EndRequestsTest, ASignalDuringTheSplashEndsTheCatalogueOnceItsLoopRuns) {
    testing::TempDir dir;
    const std::filesystem::path db = dir.path() / "airfoils.sqlite3";
    database::initialize(db);
    for (int number : END_SIGNALS) {
        SCOPED_TRACE(::sigabbrev_np(number));
        outcomes.clear();
        QPixmap picture(16, 16);
        picture.fill(Qt::darkBlue);
        QSplashScreen splash(picture);
        splash.setAttribute(Qt::WA_DontShowOnScreen);
        splash.show();
        ASSERT_EQ(::kill(::getpid(), number), 0);
        // The splash serves the events while the window is being made.
        ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
        EXPECT_EQ(outcomes.front(), EndOutcome::Deferred);
        airfoil_database_main::MainWindow window(db);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        splash.close();
        ASSERT_EQ(exec_until_quit(), std::optional<int>(0));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(outcomes.back(), EndOutcome::Ended);
    }
}

// A signal while the application's main window is being made, its splash
// up, is not taken by the default action (the process gone at once, a store
// opened at the start left as it was): it is the ordinary end once the event
// loop runs. The window comes up and closes as its quit closes it (nothing
// edited: unasked), and the loop ends with the ordinary status and log.
TEST_F(EndRequestsTest, ASignalDuringTheStartEndsTheApplicationOnceItsLoopRuns) {
    requests.reset();  // the start takes the signals itself
    QLoggingCategory::setFilterRules(QStringLiteral("halvane.app.info=true"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // Stands in for the default action, which would end this test, to see
    // whether the start took the signal.
    static volatile sig_atomic_t untaken = 0;
    for (int number : END_SIGNALS) {
        SCOPED_TRACE(::sigabbrev_np(number));
        untaken = 0;
        struct sigaction stand_in {};
        stand_in.sa_handler = [](int) { untaken = 1; };
        sigemptyset(&stand_in.sa_mask);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(number, &stand_in, &before), 0);
        const auto restore = qScopeGuard([&] { ::sigaction(number, &before, nullptr); });
        // A guard only: a quit that never comes fails the test instead of
        // hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(testing::EVENTUAL_MS);
        int asked = 0;
        QPointer<Window> made;
        testing::QtMessageCapture log;
        const int status = run_start(application(), [] {}, [&]() -> std::unique_ptr<QWidget> {
            EXPECT_EQ(::kill(::getpid(), number), 0);
            auto window = std::make_unique<Window>(full_registry(record));
            window->answer = [&asked] {
                ++asked;
                return QMessageBox::Cancel;
            };
            window->setAttribute(Qt::WA_DontShowOnScreen);
            for (QOpenGLWidget* view : window->findChildren<QOpenGLWidget*>()) view->hide();
            made = window.get();
            return window;
        });
        const std::string logged = log.take();
        EXPECT_EQ(untaken, 0);
        ASSERT_EQ(status, 0) << logged;
        EXPECT_TRUE(made.isNull());  // put away with the start
        EXPECT_EQ(asked, 0);
        EXPECT_NE(logged.find(std::string("halvane.app: asked to end by ") + ::sigabbrev_np(number)),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find("halvane.app: the end waits for the event loop to run"), std::string::npos) << logged;
    }
}

// A running job's busy dialog holds the end back until it has gone; then
// the window is asked as before.
TEST_F(EndRequestsTest, TheEndWaitsForARunningJobsBusyDialog) {
    auto window = shown_window();
    auto busy = std::make_unique<QProgressDialog>(QStringLiteral("保存中"), QString(), 0, 0, window.get());
    busy->setCancelButton(nullptr);
    busy->setWindowModality(Qt::WindowModal);
    busy->show();
    // A modal window over it too: nothing is closed while the job runs.
    auto over = std::make_unique<QDialog>(window.get());
    over->setWindowModality(Qt::ApplicationModal);
    over->show();
    ASSERT_EQ(QApplication::activeModalWidget(), over.get());
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes.front(), EndOutcome::Waiting);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(over->isVisible());
    EXPECT_TRUE(window->save_questions.empty());

    busy.reset();  // the job is done
    ASSERT_TRUE(pump_until([&] { return outcomes.back() != EndOutcome::Waiting; }));
    EXPECT_EQ(outcomes.back(), EndOutcome::Refused);
    EXPECT_FALSE(over->isVisible());  // closed as its close button would
    EXPECT_EQ(window->save_questions.size(), 1u);
    EXPECT_TRUE(window->isVisible());
}

// A modal window holding changed values is asked first, with its own
// question (the one its Cancel asks): kept, it stays with its change and the
// main window stays unasked; the program goes on.
TEST_F(EndRequestsTest, AModalWindowWithChangesAsksItsOwnQuestionAndKeepsTheProgram) {
    auto window = shown_window(false);
    const int blades = window->glwidget->spec.n_blades;
    const int typed = blades == 3 ? 4 : 3;
    testing::ScriptedPrompts prompts;
    PropellerDialog dialog(window->glwidget->spec, window.get(), QStringLiteral("プロペラ諸元を編集"), 1.0, &prompts);
    dialog.setWindowModality(Qt::ApplicationModal);
    struct Seen {
        std::vector<EndOutcome> outcomes;
        bool dialog_open = false;
        bool window_open = false;
        int blades = 0;
        QStringList asked;
    };
    std::optional<Seen> seen;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.blades->setValue(typed);
        prompts.answers = {QMessageBox::No};
        ::kill(::getpid(), SIGTERM);
        pump_until([&] { return !outcomes.empty(); });
        seen = Seen{outcomes, dialog.isVisible(), window->isVisible(), dialog.blades->value(), prompts.shown};
        prompts.answers = {QMessageBox::Yes};
        dialog.reject();
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(2 * testing::EVENTUAL_MS, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->outcomes, std::vector<EndOutcome>{EndOutcome::Refused});
    EXPECT_EQ(seen->asked, QStringList{testing::DROP_CHANGES_QUESTION});
    EXPECT_TRUE(seen->dialog_open);
    EXPECT_TRUE(seen->window_open);
    EXPECT_EQ(seen->blades, typed);
    EXPECT_TRUE(window->save_questions.empty());
    EXPECT_TRUE(window->isVisible());
}

// The surface-fairing window applies its table to the airframe as it closes;
// the end closes the modal windows before the main window, whose question
// then offers the faired model for saving. Cancel keeps the program with the
// fuselage in the model.
TEST_F(EndRequestsTest, AFuselageFairedAsItsWindowClosesIsOfferedForSaving) {
    testing::TempDir stores;
    set_store_folder(stores.path());
    const auto unset = qScopeGuard([] { set_store_folder({}); });
    wire_application();
    Window window{main_window_registry()};
    window.set_mode(AppMode::GliderModel);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) view->hide();
    window.show();
    auto* view = dynamic_cast<AircraftGLWidget*>(window.glider_model);
    ASSERT_NE(view, nullptr);
    testing::ScriptedPrompts prompts;
    fairing::SurfaceFairingDialog dialog(view, &window, &prompts);
    dialog.setWindowModality(Qt::ApplicationModal);
    const int sections = dialog.count_spin->value() == 9 ? 11 : 9;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.count_spin->setValue(sections);
        ::kill(::getpid(), SIGTERM);
        pump_until([&] { return !outcomes.empty(); });
    });
    // A guard only: a dialog left open fails the test instead of hanging it.
    QTimer::singleShot(2 * testing::EVENTUAL_MS, &dialog, [&] { dialog.done(-1); });
    dialog.exec();
    EXPECT_EQ(outcomes, std::vector<EndOutcome>{EndOutcome::Refused});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(view->airframe.fuselage_stations().size(), static_cast<size_t>(sections));
    ASSERT_EQ(window.save_questions.size(), 1u);
    EXPECT_TRUE(window.save_questions[0].text.startsWith(QStringLiteral("画面のモデルに保存していない変更があります（")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A logout asks where the session manager lets the program ask, and is
// cancelled when the user keeps the window; without leave nothing closes.
TEST_F(EndRequestsTest, ALogoutAsksAndIsCancelledWhenTheUserKeepsTheWindow) {
    struct Case {
        const char* name;
        bool interaction;
        QMessageBox::StandardButton answer;
        size_t questions;
        int cancels;
        int releases;
        bool stays;
    };
    const Case cases[] = {
        {"no leave to ask", false, QMessageBox::Discard, 0, 0, 0, true},
        {"kept", true, QMessageBox::Cancel, 1, 1, 1, true},
        {"let go", true, QMessageBox::Discard, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = shown_window();
        window->answer = [&c] { return c.answer; };
        FakeSession session;
        session.interaction = c.interaction;
        requests->commit_data(session);
        EXPECT_EQ(window->save_questions.size(), c.questions);
        EXPECT_EQ(session.cancels, c.cancels);
        EXPECT_EQ(session.releases, c.releases);
        EXPECT_EQ(window->isVisible(), c.stays);
    }
}

// A signal ignored at the start (nohup's SIGHUP) stays ignored; the
// handling is given back as it was once the requests go.
TEST_F(EndRequestsTest, IgnoredSignalsStayIgnoredAndHandlingIsGivenBack) {
    requests.reset();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        EndRequests taken(application());
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        ::sigaction(SIGTERM, nullptr, &now);
        EXPECT_NE(now.sa_handler, SIG_DFL);
        EXPECT_THROW(EndRequests second(application()), std::runtime_error);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace halvane

int main(int argc, char** argv) {
    return halvane::testing::run_qt_tests(argc, argv, [](int& count, char** values) -> std::unique_ptr<QApplication> {
        return std::make_unique<halvane::HalvaneApplication>(count, values);
    });
}
