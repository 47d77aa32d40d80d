// Section measures (thickness, camber and their positions) that a catalogue
// file written by another program holds as no finite number are read as
// unknown, so that every list and information line shows a dash for them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;

template <class Record>
void expect_measures_unknown(const Record& r, const std::string& where) {
    EXPECT_FALSE(r.max_thickness.has_value()) << where;
    EXPECT_FALSE(r.max_thickness_x.has_value()) << where;
    EXPECT_FALSE(r.max_camber.has_value()) << where;
    EXPECT_FALSE(r.max_camber_x.has_value()) << where;
}

TEST(CatalogueStoredMeasures, NonFiniteOrTextMeasuresReadAsUnknownWhileFiniteOnesStay) {
    ScopedCatalogue cat;
    const auto foil = testing::naca4(2, 4, 12, 20);
    const int64_t damaged = cat.add_airfoil("damaged", foil);
    const int64_t sound = cat.add_airfoil("sound", foil);
    {
        // SQLite reads 1e999 as an infinity in a REAL column.
        auto conn = database::connect(cat.path);
        conn.prepare("UPDATE airfoils SET max_thickness = 1e999, max_thickness_x = -1e999, max_camber = 'Inf', "
                     "max_camber_x = 'abc' WHERE id = ?")
            .bind(1, damaged)
            .run();
    }
    const auto found = database::find_airfoil(cat.path, damaged);
    ASSERT_TRUE(found);
    expect_measures_unknown(*found, "find_airfoil");

    const auto [record, points] = database::get_airfoil(cat.path, damaged);
    ASSERT_TRUE(record);
    expect_measures_unknown(*record, "get_airfoil");
    EXPECT_EQ(points.rows(), foil.rows());

    bool listed = false;
    for (const auto& row : database::search(cat.path)) {
        if (row.id == damaged) {
            listed = true;
            expect_measures_unknown(row, "search");
        } else if (row.id == sound) {
            ASSERT_TRUE(row.max_thickness);
            EXPECT_NEAR(*row.max_thickness, 0.12, 0.002);
            ASSERT_TRUE(row.max_camber);
            EXPECT_NEAR(*row.max_camber, 0.02, 0.002);
            ASSERT_TRUE(row.max_thickness_x);
            EXPECT_TRUE(std::isfinite(*row.max_thickness_x));
        }
    }
    EXPECT_TRUE(listed);
}

// A thickness or camber bound of the search takes only airfoils whose stored
// measure is known to meet it: one that reads as unknown (a dash) met the
// lower bounds as SQL orders text and an infinity above every number, and
// the camber bounds as text, which ABS reads as 0 (or as the number the
// text begins with).
TEST(CatalogueStoredMeasures, AnUnknownMeasureMeetsNoBoundOfTheSearch) {
    struct Bound {
        const char* what;
        std::optional<double> min_thickness, max_thickness, min_camber, max_camber;
    };
    const std::vector<Bound> bounds = {
        {"thickness at least 10 %", 0.10, std::nullopt, std::nullopt, std::nullopt},
        {"thickness at most 14 %", std::nullopt, 0.14, std::nullopt, std::nullopt},
        {"camber at least 1 %", std::nullopt, std::nullopt, 0.01, std::nullopt},
        {"camber at most 3 %", std::nullopt, std::nullopt, std::nullopt, 0.03},
    };
    for (const char* literal : {"'abc'", "'0.12 mm'", "x'3132'", "1e999", "-1e999"}) {
        ScopedCatalogue cat;
        const auto foil = testing::naca4(2, 4, 12, 20);
        const int64_t sound = cat.add_airfoil("sound", foil);
        const int64_t damaged = cat.add_airfoil("damaged", foil);
        {
            auto conn = database::connect(cat.path);
            conn.exec(std::string("UPDATE airfoils SET max_thickness = ") + literal + ", max_camber = " + literal +
                      " WHERE id = " + std::to_string(damaged));
        }
        const auto unbounded = database::search(cat.path);
        EXPECT_EQ(unbounded.size(), 2u) << literal << ": an unbounded search lists every airfoil";
        for (const Bound& b : bounds) {
            SCOPED_TRACE(std::string(literal) + ", " + b.what);
            std::vector<int64_t> ids;
            for (const auto& row :
                 database::search(cat.path, "", b.min_thickness, b.max_thickness, b.min_camber, b.max_camber))
                ids.push_back(row.id);
            EXPECT_EQ(ids, std::vector<int64_t>{sound});
        }
    }
}

TEST(CatalogueStoredMeasures, PointFiguresOfNoFiniteNumberReadAsNone) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    const int64_t run = cat.add_run(id, 2e5, {{0.0, 0.25, 0.008}, {2.0, 0.45, 0.009}});
    {
        auto conn = database::connect(cat.path);
        conn.prepare("UPDATE polar_points SET alpha = 'abc', cl = 1e999, cd = -1e999 WHERE run_id = ? AND sequence = "
                     "(SELECT MIN(sequence) FROM polar_points WHERE run_id = ?)")
            .bind_all(run, run)
            .run();
    }
    const auto [summary_run, summary] = database::get_analysis_run_summary(cat.path, run);
    const auto [full_run, full] = database::get_analysis_run(cat.path, run);
    ASSERT_EQ(summary.size(), 2u);
    ASSERT_EQ(full.size(), 2u);
    for (const database::PointRecordBase* p : {static_cast<const database::PointRecordBase*>(&summary[0]),
                                               static_cast<const database::PointRecordBase*>(&full[0])}) {
        EXPECT_FALSE(p->alpha.has_value());
        EXPECT_FALSE(p->cl.has_value());
        EXPECT_FALSE(p->cd.has_value());
    }
    ASSERT_TRUE(summary[1].cl);
    EXPECT_NEAR(*summary[1].cl, 0.45, 1e-12);
    ASSERT_TRUE(full[1].alpha);
    EXPECT_NEAR(*full[1].alpha, 2.0, 1e-12);
}

}  // namespace
}  // namespace halvane
