// A run's converged count and a point's converged flag that a catalogue
// written by another program holds as a value its own writers never store:
// every reader takes them one way. A count that is no whole number matches no
// request for a stored run, as it reads as unknown everywhere else; a flag
// other than 0 or 1 marks no converged point, neither in the polar the
// designs read nor in the point records, the plots and the CSV files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "support/sqlite_by_hand.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;
using testing::write_by_hand;

// The conditions ScopedCatalogue::add_run stores a run with.
RunSettings fixture_settings(double reynolds) {
    RunSettings s;
    s.reynolds = reynolds;
    s.ncrit = 9.0;
    s.iter_limit = 200;
    s.n_panel = 160;
    s.start = -4.0;
    s.end = 8.0;
    s.step = 1.0;
    return s;
}

// A stored converged count, whether it holds a whole number, and whether a
// request for at least two converged points takes the run.
struct CountCase {
    const char* literal;
    bool whole;
    bool matches;
};

TEST(CatalogueDamagedFlags, AStoredRunWhoseConvergedCountIsNoWholeNumberMatchesNoRequest) {
    const std::vector<CountCase> cases = {
        {"2", true, true},     {"3", true, true},      {"2.0", true, true},  // kept as the integer 2
        {"1", true, false},    {"2.5", false, false},  {"1e19", false, false},
        {"9e999", false, false}, {"'many'", false, false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
        ASSERT_EQ(database::find_analysis_run(cat.path, id, fixture_settings(2e5), "XFOIL", 2),
                  std::optional<int64_t>(run))
            << "the sound run is found";
        write_by_hand(cat.path, std::string("UPDATE analysis_runs SET converged_count = ") + c.literal +
                                    " WHERE id = " + std::to_string(run));
        const std::optional<int64_t> found =
            database::find_analysis_run(cat.path, id, fixture_settings(2e5), "XFOIL", 2);
        EXPECT_EQ(found.has_value(), c.matches) << "found run " << found.value_or(-1);
        // The stored-run test at no least count reads the count the same way.
        EXPECT_EQ(database::analysis_exists(cat.path, id, 2e5, 0.0, 9.0, -4.0, 8.0, 1.0, 1.0, 1.0, 160, 200),
                  c.whole);
        // The run's record tells the same: unknown where no run matches for
        // a fault of the count.
        const auto [record, points] = database::get_analysis_run_summary(cat.path, run);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->converged_count.has_value(), c.whole);
    }
}

// A converged flag, and whether it marks a converged point.
struct FlagCase {
    const char* literal;
    bool converged;
    bool known;
};

TEST(CatalogueDamagedFlags, AConvergedFlagOtherThanZeroOrOneIsNoConvergedPointInEveryReader) {
    const std::vector<FlagCase> cases = {
        {"1", true, true},    {"1.0", true, true},   {"0", false, true},   {"2", false, false},
        {"-1", false, false}, {"2.0", false, false}, {"2.5", false, false}, {"'yes'", false, false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t run = cat.add_run(
            id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}, {6.0, 0.85, 0.013}});
        write_by_hand(cat.path, std::string("UPDATE polar_points SET converged = ") + c.literal +
                                    " WHERE run_id = " + std::to_string(run) + " AND sequence = 1");
        const auto [record, full] = database::get_analysis_run(cat.path, run);
        const auto [summary_record, summary] = database::get_analysis_run_summary(cat.path, run);
        ASSERT_EQ(full.size(), 4u);
        ASSERT_EQ(summary.size(), 4u);
        size_t read_converged = 0;
        for (const database::PointRecordBase* p : {static_cast<const database::PointRecordBase*>(&full[1]),
                                                   static_cast<const database::PointRecordBase*>(&summary[1])}) {
            EXPECT_EQ(p->is_converged(), c.converged);
            EXPECT_EQ(p->converged.has_value(), c.known);
        }
        for (const auto& p : summary) read_converged += p.is_converged() ? 1 : 0;

        // The polar the designs read takes the same points.
        sqlite::Connection conn = airfoil_source::read_connection(cat.path);
        const airfoil_source::Polar polar = airfoil_source::run_points(conn, run);
        EXPECT_EQ(static_cast<size_t>(polar.alpha_deg.size()), read_converged);
        EXPECT_EQ(read_converged, c.converged ? 4u : 3u);
    }
}

// A stored pressure or boundary-layer body, and whether the point holds one.
struct PayloadCase {
    const char* literal;
    bool present;
};

TEST(CatalogueDamagedFlags, AnEmptyOrBlobPayloadIsNoPressureOrBoundaryLayerBody) {
    const std::vector<PayloadCase> cases = {
        {"'[[0.0, 0.0, 1.0], [0.5, 0.06, -0.4], [1.0, 0.0, 0.2]]'", true},
        {"''", false},
        {"X''", false},
        {"X'5b5b302c302c315d5d'", false},  // the bytes of [[0,0,1]] as a blob
        {"NULL", false},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.literal);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
        write_by_hand(cat.path, std::string("UPDATE polar_points SET cp_json = ") + c.literal + ", bl_json = " +
                                    c.literal + " WHERE run_id = " + std::to_string(run) + " AND sequence = 1");
        const auto [record, summary] = database::get_analysis_run_summary(cat.path, run);
        ASSERT_EQ(summary.size(), 3u);
        // The angle list of the pressure plot offers only a point whose rows
        // can be read; the others hold none.
        EXPECT_EQ(summary[1].has_cp, c.present);
        EXPECT_EQ(summary[1].has_bl, c.present);
        EXPECT_EQ(database::get_point_cp(cat.path, summary[1].id).has_value(), c.present);
        EXPECT_EQ(database::get_point_bl(cat.path, summary[1].id).has_value(), c.present);
        EXPECT_FALSE(summary[0].has_cp || summary[0].has_bl);
    }
}


// Damage written over a stored run's points (`where` picks them), and
// whether a run of the same conditions then still counts as stored.
struct DamagedRunCase {
    const char* what;
    const char* set;
    const char* where;
    bool stored;
};

// The cases of a three-point run whose points a foreign writer damaged.
std::vector<DamagedRunCase> damaged_run_cases() {
    return {
        {"sound points", "converged = 1", "1", true},
        {"every flag 2", "converged = 2", "1", false},
        {"every flag 'yes'", "converged = 'yes'", "1", false},
        {"every angle a blob", "alpha = X'00'", "1", false},
        {"every lift text", "cl = 'lots'", "1", false},
        {"every drag infinite", "cd = 9e999", "1", false},
        {"each point damaged its own way",
         "converged = CASE sequence WHEN 0 THEN 2 ELSE 1 END, cl = CASE sequence WHEN 1 THEN 'x' ELSE cl END, "
         "cd = CASE sequence WHEN 2 THEN -9e999 ELSE cd END",
         "1", false},
        {"one usable point left", "converged = 2", "sequence < 2", true},
    };
}

TEST(CatalogueDamagedFlags, AStoredRunWithoutOneUsablePointIsNotStored) {
    for (const DamagedRunCase& c : damaged_run_cases()) {
        SCOPED_TRACE(c.what);
        ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
        const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}, {4.0, 0.65, 0.011}});
        const auto exists = [&] {
            return database::analysis_exists(cat.path, id, 2e5, 0.0, 9.0, -4.0, 8.0, 1.0, 1.0, 1.0, 160, 200);
        };
        ASSERT_TRUE(exists()) << "the sound run is stored";
        write_by_hand(cat.path, std::string("UPDATE polar_points SET ") + c.set + " WHERE run_id = " +
                                    std::to_string(run) + " AND " + c.where);
        EXPECT_EQ(exists(), c.stored);
        // The stored count is untouched: only the points tell the damage.
        const auto [record, points] = database::get_analysis_run_summary(cat.path, run);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->converged_count, std::optional<int64_t>(3));
    }
}

}  // namespace
}  // namespace halvane
