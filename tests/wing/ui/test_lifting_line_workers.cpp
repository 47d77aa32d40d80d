// The extended lifting line's worker threads: signal order, progress scale,
// stops in either phase, failures, and runs that keep their own airframe.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "wing/ui/lifting_line_workers.h"

namespace halvane::wing {
namespace {

using halvane::testing::ScopedCatalogue;

// The signals of one run as they reached the test's thread.
struct Record {
    std::vector<std::string> events;
    WingLoadsPtr linear;
    NonlinearLoadsPtr nonlinear;
    std::vector<int> values;
};

template <class Thread>
void finish(Thread& worker, Record& record) {
    QObject::connect(&worker, &QThread::finished, &worker, [&] { record.events.push_back("finished"); });
    worker.start();
    worker.wait();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void watch(AnalysisThread& w, Record& r) {
    QObject::connect(&w, &AnalysisThread::completed, &w, [&](WingLoadsPtr p) {
        r.linear = p;
        r.events.push_back("completed");
    });
    QObject::connect(&w, &AnalysisThread::failed, &w, [&](const QString& m) { r.events.push_back("failed:" + m.toStdString()); });
}

void watch(NonlinearAnalysisThread& w, Record& r) {
    QObject::connect(&w, &NonlinearAnalysisThread::completed, &w, [&](NonlinearLoadsPtr p) {
        r.nonlinear = p;
        r.events.push_back("completed");
    });
    QObject::connect(&w, &NonlinearAnalysisThread::failed, &w,
                     [&](const QString& m) { r.events.push_back("failed:" + m.toStdString()); });
    QObject::connect(&w, &NonlinearAnalysisThread::advanced, &w, [&](int v, int total, const QString&) {
        EXPECT_EQ(total, 1000);
        r.values.push_back(v);
    });
}

aircraft::AircraftSpec rectangle(int airfoil = 0) {
    aircraft::AircraftSpec a;
    a.span_m = 10.0;
    a.sweep_deg = 0.0;
    a.twist_deg = 0.0;
    a.wing_airfoil_id = airfoil;
    a.set_planform_sections({{0.0, 1.0, 0}, {1.0, 1.0, 0}});
    return a;
}

// A catalogue with one airfoil whose stored run the preparation reuses for
// a 10 m/s flight of a 1 m chord (Re 666,667), -4 … 8°, and an executable
// that stands for XFOIL (never started: the run is reused).
struct StoredPolars {
    StoredPolars() {
        id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
        cat.add_run(id, 10.0 / 1.5e-5, halvane::testing::linear_polar(-4, 8), "", "XFOIL", 0, false, 10.0 / 340.0);
        const auto exe = cat.dir / "xfoil";
        std::ofstream(exe) << "#!/bin/sh\nexit 1\n";
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, exe.string());
    }
    ScopedCatalogue cat;
    int64_t id = 0;
};

NonlinearAnalysisThread* nonlinear_run(const aircraft::AircraftSpec& a) {
    return new NonlinearAnalysisThread(a, 3.0, 10.0, 1.225, 1.5e-5, 21, -4.0, 8.0, 1.0);
}

}  // namespace

TEST(LiftingLineWorkers, ProgressScaleAndStationCount) {
    struct Case {
        int current, total, xfoil, iteration;
    };
    const Case cases[] = {{0, 0, 0, 800}, {1, 0, 800, 999}, {3, 3, 800, 999}, {1, 3, 266, 866},
                          {10, 1000, 8, 801}, {2000, 1000, 1600, 999}};
    for (const Case& c : cases) {
        EXPECT_EQ(xfoil_progress_value(c.current, c.total), c.xfoil) << c.current << "/" << c.total;
        EXPECT_EQ(iteration_progress_value(c.current, c.total), c.iteration) << c.current << "/" << c.total;
    }
    for (auto [terms, n] : {std::pair{51, 180}, {61, 183}, {101, 303}, {151, 453}}) EXPECT_EQ(linear_run_stations(terms), n);
}

TEST(LiftingLineWorkers, LinearRunKeepsItsOwnAirframe) {
    aircraft::AircraftSpec a = rectangle();
    Record r;
    AnalysisThread worker(a, 5.0, 15.0, 1.2, 31);
    a.set_planform_sections({{0.0, 3.0, 0}, {1.0, 3.0, 0}});  // edited after the run was made
    a.span_m = 2.0;
    watch(worker, r);
    finish(worker, r);
    ASSERT_EQ(r.events, (std::vector<std::string>{"completed", "finished"}));
    EXPECT_EQ(r.linear->eta.size(), 180);
    EXPECT_NEAR(r.linear->b, 10.0, 0.1);
    EXPECT_NEAR(r.linear->S, 10.0, 0.2);
    EXPECT_GT(r.linear->CL, 0.3);
}

TEST(LiftingLineWorkers, NonlinearRunOnStoredPolars) {
    StoredPolars polars;
    aircraft::AircraftSpec a = rectangle(static_cast<int>(polars.id));
    Record r;
    std::unique_ptr<NonlinearAnalysisThread> worker(nonlinear_run(a));
    a.wing_airfoil_id = 0;  // no airfoil any more: the run has its own copy
    watch(*worker, r);
    finish(*worker, r);
    ASSERT_EQ(r.events, (std::vector<std::string>{"completed", "finished"}));
    ASSERT_FALSE(r.values.empty());
    EXPECT_TRUE(std::is_sorted(r.values.begin(), r.values.end()));
    EXPECT_EQ(r.values.front(), 0);
    EXPECT_GE(r.values.back(), 800);
    EXPECT_LE(r.values.back(), 999);
    ASSERT_EQ(r.nonlinear->section_cases.size(), 1u);
    EXPECT_EQ(r.nonlinear->section_cases[0].polar->status, POLAR_REUSED);
    EXPECT_GT(r.nonlinear->CL, 0.2);
}

TEST(LiftingLineWorkers, NonlinearStopsInEitherPhaseAndFailures) {
    StoredPolars polars;
    const aircraft::AircraftSpec a = rectangle(static_cast<int>(polars.id));
    struct Case {
        int stop_at;  // stop when a report reaches this value
        std::string message;
    };
    const Case cases[] = {{0, "XFOIL非線形解析を停止しました"},
                          {801, "非線形揚力線解析を停止しました"}};
    for (const Case& c : cases) {
        Record r;
        std::unique_ptr<NonlinearAnalysisThread> worker(nonlinear_run(a));
        watch(*worker, r);
        NonlinearAnalysisThread* w = worker.get();
        QObject::connect(
            w, &NonlinearAnalysisThread::advanced, w,
            [w, stop = c.stop_at](int v, int, const QString&) {
                if (v >= stop) w->requestInterruption();
            },
            Qt::DirectConnection);
        finish(*worker, r);
        EXPECT_EQ(r.events, (std::vector<std::string>{"failed:" + c.message, "finished"})) << c.stop_at;
        EXPECT_FALSE(r.nonlinear);
    }

    // A panel without an airfoil.
    Record r;
    std::unique_ptr<NonlinearAnalysisThread> worker(nonlinear_run(rectangle(0)));
    watch(*worker, r);
    finish(*worker, r);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_NE(r.events[0].find("failed:主翼の第1区間に翼型が選択されていません。"), std::string::npos);
}

}  // namespace halvane::wing
