// A stop asked for while the lifting parts are lofted again: the loft of the
// finest panel model takes tens of seconds, and both panel methods end there
// with their own stop error instead of lofting on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"

namespace halvane::panel_method {
namespace {

struct DefaultGlider {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    PartMeshMap parts = aircraft::build_aircraft(spec);
};

// A cancel test that says stop from its first call on and counts its calls.
struct StopAtOnce {
    std::atomic<long> calls{0};
    std::function<bool()> test() {
        return [this] {
            ++calls;
            return true;
        };
    }
};

TEST(PanelLoftCancel, TheLoftAsksTheCancelTestAndEndsWithNoText) {
    const DefaultGlider g;
    StopAtOnce stop;
    EXPECT_THROW(panel_loft(g.parts, g.spec, FINEST_LOFT, stop.test()), CalculationCancelled);
    EXPECT_GE(stop.calls.load(), 1);
    // A test that never says stop changes nothing of the loft.
    const PanelLoft small{8, 4};
    const PartMeshMap plain = panel_loft(g.parts, g.spec, small);
    const PartMeshMap asked = panel_loft(g.parts, g.spec, small, [] { return false; });
    ASSERT_EQ(plain.size(), asked.size());
    for (const auto& [name, part] : plain) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(asked.contains(name));
        EXPECT_TRUE(part.vertices.isApprox(asked.at(name).vertices) ||
                    (part.vertices.size() == 0 && asked.at(name).vertices.size() == 0));
    }
}

// Both methods end a run stopped during the loft with their usual stop error,
// there and then: the solver is never reached (it reports its progress before
// it first asks for the stop), and the cancel test is asked just once.
TEST(PanelLoftCancel, AStopDuringTheLoftEndsEitherMethodStopped) {
    const DefaultGlider g;
    {
        SCOPED_TRACE("SUSCAP");
        StopAtOnce stop;
        PanelAnalysisSettings settings;
        settings.loft = FINEST_LOFT;
        suscap::SuscapOptions options;
        long reports = 0;
        options.progress = [&reports](double, const std::string&) { ++reports; };
        try {
            (void)analyze(g.parts, g.spec, settings, stop.test(), options);
            ADD_FAILURE() << "the run did not stop";
        } catch (const Cancelled& e) {
            EXPECT_EQ(std::string(e.what()), "パネル法解析を停止しました");
        }
        EXPECT_EQ(reports, 0) << "the run went on to the solver";
        EXPECT_EQ(stop.calls.load(), 1);
    }
    {
        SCOPED_TRACE("source-doublet");
        StopAtOnce stop;
        katz::KatzSettings settings;
        settings.loft = FINEST_LOFT;
        long reports = 0;
        try {
            (void)katz::analyze(g.parts, g.spec, settings, [&reports](int, const std::string&) { ++reports; },
                                stop.test());
            ADD_FAILURE() << "the run did not stop";
        } catch (const Cancelled& e) {
            EXPECT_EQ(std::string(e.what()), "パネル法(Katz)を停止しました");
        }
        EXPECT_EQ(reports, 0) << "the run went on to the solver";
        EXPECT_EQ(stop.calls.load(), 1);
    }
}

// The model build of either method (the buried panels and the trimming where
// parts cross) asks the cancel test too.
TEST(PanelLoftCancel, TheModelBuildAsksTheCancelTest) {
    const DefaultGlider g;
    const PartMeshMap lofted = panel_loft(g.parts, g.spec, PanelLoft{16, 9});
    {
        SCOPED_TRACE("SUSCAP");
        StopAtOnce stop;
        EXPECT_THROW((void)build_model(lofted, g.spec, {}, 8, stop.test()), CalculationCancelled);
        EXPECT_GE(stop.calls.load(), 1);
    }
    {
        SCOPED_TRACE("source-doublet");
        StopAtOnce stop;
        EXPECT_THROW((void)katz::build_model(lofted, g.spec, true, true, false, false, 4, stop.test()),
                     CalculationCancelled);
        EXPECT_GE(stop.calls.load(), 1);
    }
}

// A cancel test that counts its asks and says stop from the ask `from` on.
struct StopFrom {
    explicit StopFrom(long from_ask) : from(from_ask) {}
    long from;
    std::atomic<long> calls{0};
    std::function<bool()> test() {
        return [this] { return ++calls >= from; };
    }
};

// After the surface (the buried panels and the trimming) a fine model is
// still seconds of work for either method: the cuts of the neighbour links
// through the wakes and through other parts. The build asks the cancel test
// there too: a stop first asked for once the surface is done, or at the
// build's last ask, ends it with CalculationCancelled. A pass asks once per
// block of work, so the number of asks of a given model is fixed.
TEST(PanelLoftCancel, AStopAfterTheSurfaceEndsTheModelBuild) {
    const DefaultGlider g;
    const PartMeshMap lofted = panel_loft(g.parts, g.spec, PanelLoft{16, 9});
    const PartSwitches every_part{true, true, false, true};
    StopFrom never(std::numeric_limits<long>::max());
    (void)analysis_surface(lofted, every_part, never.test());
    const long surface_asks = never.calls.load();
    ASSERT_GE(surface_asks, 1);
    const std::vector<std::pair<std::string, std::function<void(const std::function<bool()>&)>>> methods{
        {"SUSCAP",
         [&](const std::function<bool()>& cancel) { (void)build_model(lofted, g.spec, every_part, 8, cancel); }},
        {"source-doublet",
         [&](const std::function<bool()>& cancel) {
             (void)katz::build_model(lofted, g.spec, true, true, false, true, 4, cancel);
         }},
    };
    for (const auto& [name, build] : methods) {
        SCOPED_TRACE(name);
        StopFrom counted(std::numeric_limits<long>::max());
        build(counted.test());
        const long build_asks = counted.calls.load();
        EXPECT_GT(build_asks, surface_asks) << "nothing after the surface asks the cancel test";
        for (const long stop_at : {surface_asks + 1, build_asks}) {
            SCOPED_TRACE(stop_at);
            StopFrom stop(stop_at);
            EXPECT_THROW(build(stop.test()), CalculationCancelled);
            EXPECT_GE(stop.calls.load(), stop_at);
        }
    }
}

}  // namespace
}  // namespace halvane::panel_method
