// The nonlinear engine asked for again while its stopped preparation is still
// ending: the user switched away (the worker was asked to stop) and back
// before the worker's XFOIL run had ended. The request is served by a new
// preparation once the stopped worker has ended, unless it is dropped in turn
// (another aircraft loaded, the launch speed changed, the application
// quitting); what the stopped worker still reports (its progress, its stop
// message) never reaches the status line.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/json_text.h"
#include "flight/sim_view_test_support.h"
#include "flight/ui/nonlinear_preparation_guard.h"
#include "flight/xfoil_sweep_transcript.h"
#include "support/condition_wait.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/flight_sim_widget_access.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;
using halvane::testing::ScopedEnv;

const std::string NONLINEAR(FlightModel::ENGINE_NONLINEAR_6DOF);
const std::string RIGID(FlightModel::ENGINE_6DOF);

// Holds XFOIL's stand-in at its start while it lives: the stand-in counts its
// launches in a file under an exclusive lock, and waits for the lock before
// it answers anything.
class HeldLaunches {
public:
    explicit HeldLaunches(const std::filesystem::path& counter)
        : fd_(::open(counter.c_str(), O_RDWR | O_CREAT, 0600)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~HeldLaunches() { release(); }
    HeldLaunches(const HeldLaunches&) = delete;
    HeldLaunches& operator=(const HeldLaunches&) = delete;
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);  // and its lock
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// A folder of an XFOIL run (made for its airfoil file before the child
// starts) in `tmp`.
bool xfoil_run_folder_in(const std::filesystem::path& tmp) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tmp, ec)) {
        if (entry.path().filename().string().starts_with(xfoil::BATCH_FOLDER_PREFIX)) return true;
    }
    return false;
}

bool starts(const QString& text, const char* head) { return text.startsWith(QString::fromUtf8(head)); }

// The engine of the last emission of flight_engine_changed; empty without one.
std::string last_engine(const QSignalSpy& changed) {
    return changed.isEmpty() ? std::string() : changed.last().at(0).toString().toStdString();
}

TEST(SimNonlinearRequest, ARequestMadeWhileAStoppedPreparationEndsIsKept) {
    if (xfoil::find_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is missing (XFOIL draws on a private display)";
    const halvane::testing::PrivateDisplayStop display;
    testing::use_temp_tree_icon_dir();
    enum class Then { wait, load_aircraft, change_speed, quit };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        {"the request waits for the stopped worker", Then::wait},
        {"another aircraft is loaded while it waits", Then::load_aircraft},
        {"the launch speed is changed while it waits", Then::change_speed},
        {"the application quits while it waits", Then::quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::testing::ScopedCatalogue catalogue;  // no stored run to reuse
        database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, FAKE_XFOIL);
        const halvane::testing::ScopedTmpdir tmp(catalogue.dir / "tmp");
        aircraft::AircraftSpec frame;
        frame.root_chord_m = frame.tip_chord_m = 1.0;
        frame.wing_airfoil_id = static_cast<int>(catalogue.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12)));
        frame.wing_airfoil_name = "NACA 0012";

        auto view = std::make_unique<FlightSimWidget>();
        QStringList messages;
        view->status_callback = [&](const QString& text) { messages << text; };
        view->set_aircraft("glider", std::nullopt, frame);
        view->set_flight_engine(RIGID);
        const double speed = view->model.spec.launch_speed;
        const std::vector<wing::SectionCase> sections = wing::section_cases(view->airframe, speed, 1.5e-05);
        ASSERT_EQ(sections.size(), 1u);
        const std::filesystem::path script = catalogue.dir / "script.json";
        halvane::testing::write_file(
            script, dump_json(testing::sweep_transcript(TRANSCRIPTS, sections[0].reynolds,
                                                        speed / wing::SPEED_OF_SOUND_MPS)));
        const ScopedEnv transcript("FAKE_XFOIL_TRANSCRIPT", script.string());
        const ScopedEnv launches("FAKE_XFOIL_LAUNCHES", (catalogue.dir / "launches").string());
        HeldLaunches hold(catalogue.dir / "launches");
        ASSERT_TRUE(hold.held());

        // The first preparation reaches its XFOIL run (its progress is then
        // on its way); the events stay unserved until the switches are made.
        view->set_flight_engine(NONLINEAR);
        ASSERT_TRUE(SimAccess::preparing_nonlinear6dof(*view));
        ASSERT_TRUE(halvane::testing::wait_until([&] { return xfoil_run_folder_in(catalogue.dir / "tmp"); }));
        const qsizetype from = messages.size();
        view->set_flight_engine(RIGID);
        EXPECT_EQ(view->model.engine_kind, RIGID);
        QSignalSpy changed(view.get(), &FlightSimWidget::flight_engine_changed);
        view->set_flight_engine(NONLINEAR);
        // The selector shows the request while it waits.
        EXPECT_EQ(view->pending_flight_engine(), NONLINEAR);
        EXPECT_EQ(last_engine(changed), NONLINEAR);

        if (c.then == Then::load_aircraft || c.then == Then::change_speed) {
            if (c.then == Then::load_aircraft) {
                view->set_aircraft("glider", std::nullopt, frame);
            } else {
                EXPECT_NEAR(view->set_launch_speed(speed - 1.0), speed - 1.0, 1e-9);
            }
            EXPECT_FALSE(view->pending_flight_engine().has_value());
            EXPECT_EQ(last_engine(changed), RIGID);
        }
        hold.release();
        if (c.then == Then::quit) {
            // The application's quit: its guard stops the worker and waits.
            QMetaMethod::fromSignal(&QCoreApplication::aboutToQuit).invoke(QCoreApplication::instance());
        }
        const qsizetype heard = changed.size();
        ASSERT_TRUE(halvane::testing::pump_until([&] {
            return !SimAccess::preparing_nonlinear6dof(*view) && !view->pending_flight_engine() &&
                   nonlinear_preparations().empty();
        }));
        halvane::testing::settle();

        // Nothing the stopped worker said reached the status line: no failure
        // at all, and progress only from a preparation started after it.
        qsizetype started = -1;
        for (qsizetype i = from; i < messages.size(); ++i) {
            SCOPED_TRACE(messages[i].toStdString());
            EXPECT_FALSE(starts(messages[i], "非線形6DOFを開始できません"));
            if (started < 0 && starts(messages[i], "非線形6DOF: 多段平面形")) started = i;
            if (starts(messages[i], "非線形6DOF XFOIL事前解析")) {
                EXPECT_GT(started, 0);
            }
        }
        if (c.then == Then::wait) {
            EXPECT_GT(started, 0) << "no second preparation";
            EXPECT_EQ(view->model.engine_kind, NONLINEAR);
            // It flies XFOIL's polar.
            const std::optional<std::vector<wing::SectionCase>>& held = view->model.nonlinear_cases;
            const bool one_polar = held && held->size() == 1 && held->front().polar;
            EXPECT_TRUE(one_polar);
            if (one_polar) {
                EXPECT_NEAR(held->front().polar->coefficients(5.0).first, testing::stand_in_lift(5.0), 1e-6);
            }
            EXPECT_TRUE(starts(messages.back(), "計算エンジン: 非線形6DOF")) << messages.back().toStdString();
            // The selector stayed with the request all along.
            for (const QList<QVariant>& emitted : changed) {
                EXPECT_EQ(emitted.at(0).toString().toStdString(), NONLINEAR);
            }
        } else {
            EXPECT_LT(started, 0) << "a preparation of a dropped request";
            EXPECT_EQ(view->model.engine_kind, RIGID);
            for (qsizetype i = heard; i < changed.size(); ++i) {
                EXPECT_EQ(changed[i].at(0).toString().toStdString(), RIGID);
            }
        }
        view.reset();
    }
}

}  // namespace
}  // namespace halvane::flight
