// The result database of the glide calculations: schema, journal mode and
// cascades, what one stored run holds, the thinned track, the rankings,
// deleting and compacting, concurrent writers; and the storing of ranked
// designs of a search.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>

#include "airfoil/airfoil_test_support.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "autocalc_fixtures.h"
#include "common/errors.h"
#include "common/language.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/autocalc_search.h"
#include "support/damaged_copies.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

namespace halvane::autocalc_db {
namespace {

using halvane::testing::TempDir;

std::vector<double> ramp(size_t n) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
    return v;
}

optimisation::Nonlinear3DOFResult glide(size_t samples, double distance = 20.0, double duration = 3.0) {
    optimisation::Nonlinear3DOFResult r;
    r.time_s = r.x_m = r.z_m = r.pitch_deg = r.speed_mps = r.wing_cl = ramp(samples);
    r.distance_m = distance;
    r.duration_s = duration;
    r.touchdown = true;
    return r;
}

wing::SectionCase section(int panel, int64_t airfoil_id, const std::string& name) {
    wing::SectionCase c;
    c.panel = panel;
    c.eta_start = (panel - 1) * 0.5;
    c.eta_end = panel * 0.5;
    c.chord_m = 1.0 - 0.2 * panel;
    c.airfoil_id = airfoil_id;
    c.airfoil_name = name;
    c.reynolds = 3e5;
    return c;
}

int64_t count(const std::filesystem::path& path, const std::string& sql) {
    return halvane::testing::query_int(path, sql);
}

class AutocalcDb : public ::testing::Test {
protected:
    int64_t store(const optimisation::Nonlinear3DOFResult& result, const std::vector<wing::SectionCase>& cases = {},
                  SaveOptions options = {}) {
        options.path = path;
        return save_run(result, flight::vr36_params(), aircraft::glider_airframe(), cases, options);
    }
    TempDir dir;
    std::filesystem::path path = dir / "autocalc.db";
};

TEST_F(AutocalcDb, SchemaJournalAndCascades) {
    EXPECT_EQ(db_path().filename(), "autocalc.db");
    initialize(path);
    {
        sqlite::Connection conn = connect(path);
        auto mode = conn.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.get_text(0), "wal");
        EXPECT_EQ(sqlite::user_version(conn), 1);
        EXPECT_EQ(sqlite::table_columns(conn, "autocalc_runs").size(), 32u);
        EXPECT_EQ(sqlite::table_columns(conn, "autocalc_track"),
                  (std::vector<std::string>{"id", "run_id", "sequence", "time_s", "x_m", "z_m", "pitch_deg", "speed_mps"}));
    }
    const int64_t a = store(glide(10), {section(1, 0, "A"), section(2, 0, "B")});
    const int64_t b = store(glide(10), {section(1, 0, "A")});
    EXPECT_NE(a, b);  // the same glide twice is two runs
    delete_run(a, path);
    delete_run(9999, path);
    EXPECT_EQ(run_count(path), 1);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_sections"), 1);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_track"), 10);
    EXPECT_EQ(delete_all(path), 1);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_track"), 0);
    EXPECT_EQ(delete_all(path), 0);

    // Reading a run does not lay down the schema.
    EXPECT_THROW(sections_of(1, dir / "bare.db"), sqlite::DatabaseError);
    const auto [before, after] = vacuum(dir / "new.db");
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
}

TEST_F(AutocalcDb, AnEmptyFileIsSetUpAndDamagedCopiesAreNeverWrittenNorReadWithRowsMissing) {
    halvane::testing::write_file(path, "");
    initialize(path);
    EXPECT_EQ(run_count(path), 0);
    {
        sqlite::Connection conn = connect(path);
        EXPECT_EQ(sqlite::table_columns(conn, "autocalc_runs").size(), 32u);
    }

    const int64_t a = store(glide(10), {section(1, 0, "A")});
    const int64_t b = store(glide(30), {section(1, 0, "A"), section(2, 0, "B")});
    const int refused = halvane::testing::expect_damage_reported(
        dir.path(), halvane::testing::read_file(path),
        [&](const std::filesystem::path& p) {
            initialize(p);
            return run_count(p) * 1000 + static_cast<int64_t>(track_of(a, p).size() + track_of(b, p).size()) +
                   static_cast<int64_t>(sections_of(b, p).size()) * 100;
        },
        2240);
    EXPECT_GT(refused, 0);
}

TEST_F(AutocalcDb, OneRunAsStored) {
    flight::ZephrimParams params = flight::vr36_params();
    params.vel0 = 7.6;
    params.theta_deg0 = -5.0;
    params.mass = 95.0;
    params.wsetang = 5.5;
    params.tsetang = 1.25;
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.dihedral_deg = 2.5;
    auto result = glide(5, 31.5, 4.25);
    result.stalled = true;
    result.notes = {"一行目", "二行目"};
    SaveOptions options;
    options.path = path;
    options.label = "L";
    options.pilot_mass_kg = 65.0;
    options.root_thickness = 0.12;
    options.dt_s = 0.05;
    options.strips = 20;
    options.alpha_range = {-6.0, 12.0, 2.0};
    const int64_t id = save_run(result, params, airframe, {section(1, 0, "A"), section(2, 0, "B")}, options);
    const auto rows = ranking(100, "", path);
    ASSERT_EQ(rows.size(), 1u);
    const sqlite::Row& run = rows[0];
    EXPECT_EQ(run.integer("id"), id);
    const std::string created = run.text("created_at");  // YYYY-MM-DDThh:mm:ss
    ASSERT_EQ(created.size(), 19u);
    EXPECT_EQ(created.substr(4, 1) + created.substr(7, 1) + created.substr(10, 1) + created.substr(13, 1) +
                  created.substr(16, 1),
              "--T::");
    EXPECT_EQ(run.text("label"), "L");
    EXPECT_EQ(run.text("engine"), "nonlinear3dof");
    EXPECT_EQ(run.text("kind"), "glider");
    EXPECT_EXACT(run.real("distance_m"), 31.5);
    EXPECT_EQ(run.integer("touchdown"), 1);
    EXPECT_EQ(run.integer("stalled"), 1);
    EXPECT_EXACT(run.real("launch_speed_mps"), 7.6);
    EXPECT_EXACT(run.real("launch_pitch_deg"), -5.0);
    EXPECT_EXACT(run.real("pilot_mass_kg"), 65.0);
    EXPECT_TRUE(run.is_null("airframe_mass_kg"));
    EXPECT_EXACT(run.real("total_mass_kg"), 95.0);
    EXPECT_EXACT(run.real("wing_area_m2"), airframe.wing_area());
    EXPECT_DOUBLE_EQ(*run.real("aspect_ratio"), 13.4 * 13.4 / airframe.wing_area());
    EXPECT_EXACT(run.real("wing_setting_deg"), 5.5);
    EXPECT_EXACT(run.real("tail_setting_deg"), 1.25);
    EXPECT_EXACT(run.real("dt_s"), 0.05);
    EXPECT_EQ(run.integer("strips"), 20);
    EXPECT_EXACT(run.real("alpha_min_deg"), -6.0);
    EXPECT_EXACT(run.real("alpha_step_deg"), 2.0);
    EXPECT_EXACT(run.real("speed_max_mps"), 4.0);
    EXPECT_EXACT(run.real("cl_min"), 0.0);
    EXPECT_EQ(run.text("notes"), "一行目\n二行目");

    const auto sections = sections_of(id, path);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].integer("panel"), 2);
    EXPECT_EXACT(sections[1].real("dihedral_deg"), 2.5);
    EXPECT_EXACT(sections[1].real("chord_m"), 0.6);
    EXPECT_EQ(sections[0].text("airfoil_name"), "A");

    // Empty series give NULL ranges; no notes give empty text.
    optimisation::Nonlinear3DOFResult bare;
    const int64_t bare_id = save_run(bare, params, airframe, {}, options);
    sqlite::Row stored;
    for (const auto& row : ranking(10, "", path)) {
        if (row.integer("id") == bare_id) stored = row;
    }
    EXPECT_TRUE(stored.is_null("speed_min_mps"));
    EXPECT_TRUE(stored.is_null("cl_max"));
    EXPECT_EQ(stored.text("notes"), "");
    EXPECT_TRUE(track_of(bare_id, path).empty());
    EXPECT_TRUE(sections_of(bare_id, path).empty());
}

TEST_F(AutocalcDb, TrackThinning) {
    EXPECT_EXACT(detail::thin(ramp(200)), ramp(200));
    std::vector<double> expected = ramp(199);
    expected.push_back(200.0);
    EXPECT_EXACT(detail::thin(ramp(201)), expected);
    const auto thousand = detail::thin(ramp(1000));
    ASSERT_EQ(thousand.size(), 200u);
    const std::vector<double> head(thousand.begin(), thousand.begin() + 5), tail(thousand.end() - 4, thousand.end());
    EXPECT_EXACT(head, (std::vector<double>{0, 5, 10, 15, 20}));
    EXPECT_EXACT(tail, (std::vector<double>{983, 988, 993, 999}));

    const int64_t id = store(glide(201));
    const auto track = track_of(id, path);
    ASSERT_EQ(track.size(), 200u);
    EXPECT_EQ(track[199].integer("sequence"), 199);
    EXPECT_EXACT(track[199].real("x_m"), 200.0);
    EXPECT_EXACT(track[198].real("time_s"), 198.0);
    SaveOptions no_track;
    no_track.store_track = false;
    const int64_t untracked = store(glide(50), {section(1, 0, "A")}, no_track);
    EXPECT_TRUE(track_of(untracked, path).empty());
    EXPECT_EQ(sections_of(untracked, path).size(), 1u);
}

TEST_F(AutocalcDb, RankingsAndAirfoilNames) {
    EXPECT_TRUE(ranking_with_airfoils(200, path).empty());
    SaveOptions hpa;
    hpa.kind = "hpa";
    const int64_t shorter = store(glide(3, 30.0, 3.0), {section(1, 0, "A"), section(2, 0, ""), section(3, 0, "C")});
    const int64_t longer = store(glide(3, 30.0, 5.0), {}, hpa);
    const int64_t first = store(glide(3, 40.0, 1.0), {section(1, 0, "X")});
    std::vector<int64_t> ids;
    for (const auto& row : ranking(100, "", path)) ids.push_back(*row.integer("id"));
    EXPECT_EQ(ids, (std::vector<int64_t>{first, longer, shorter}));
    EXPECT_EQ(ranking(100, "hpa", path).size(), 1u);
    EXPECT_EQ(ranking(1, "", path).size(), 1u);

    const auto named = ranking_with_airfoils(200, path);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].text("airfoils"), "X");
    EXPECT_EQ(named[1].text("airfoils"), "");
    EXPECT_EQ(named[2].text("airfoils"), "A / ? / C");
    EXPECT_EQ(named[2].columns().keys().back(), "airfoils");

    std::vector<int64_t> many(501);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int64_t>(i) + 1;
    const auto chunks = detail::id_chunks(many);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 500u);
    EXPECT_EQ(chunks[1], (std::vector<int64_t>{501}));
}

// A store the user may not write (kept on a read-only share, say): in WAL
// mode without its log, which SQLite would make beside it before its first
// read, or in the rollback journal mode of a file that was never written in
// WAL mode (which a read must not switch). Its runs are listed and read; a
// write is refused as read-only and the file is left as it was.
TEST_F(AutocalcDb, AStoreThatMayNotBeWrittenIsReadAndLeftAsItWas) {
    namespace fs = std::filesystem;
    const int64_t shorter = store(glide(10, 20.0), {section(1, 0, "A")});
    const int64_t longer = store(glide(300, 30.0), {section(1, 0, "A"), section(2, 0, "B")});
    ASSERT_FALSE(fs::exists(path.string() + "-wal"));  // every commit is in the file
    constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms enter = read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    constexpr fs::perms read_write = read_only | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    struct Case {
        const char* label;
        fs::perms file, folder;
        bool rollback_journal = false;
    };
    const Case cases[] = {{"read-only file", read_only, enter | fs::perms::owner_write},
                          {"folder not writable", read_write, enter},
                          {"rollback journal, folder not writable", read_write, enter, true}};
    fs::permissions(dir.path(), enter, fs::perm_options::add);  // as another user below
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = dir / c.label;
        fs::create_directory(folder);
        const fs::path file = folder / "autocalc.db";
        fs::copy_file(path, file);
        if (c.rollback_journal) halvane::testing::write_by_hand(file, "PRAGMA journal_mode = DELETE");
        fs::permissions(file, c.file);
        fs::permissions(folder, c.folder);
        const std::string before = halvane::testing::read_file(file);
        {
            // As another user, since root's rights pass over every permission.
            halvane::testing::UnprivilegedFiles unprivileged;
            EXPECT_EQ(run_count(file), 2);
            const auto runs = ranking_with_airfoils(500, file);
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_EQ(runs[0].integer("id"), longer);
            EXPECT_EQ(runs[0].text("airfoils"), "A / B");
            EXPECT_EQ(runs[1].integer("id"), shorter);
            EXPECT_EQ(ranking(100, "glider", file).size(), 2u);
            EXPECT_EQ(sections_of(longer, file).size(), 2u);
            const auto track = track_of(longer, file);
            ASSERT_EQ(track.size(), static_cast<size_t>(TRACK_POINTS));
            EXPECT_NEAR(*track.back().real("x_m"), 299.0, 1e-9);
            SaveOptions options;
            options.path = file;
            for (const auto& write : std::vector<std::function<void()>>{
                     [&] { save_run(glide(10), flight::vr36_params(), aircraft::glider_airframe(), {}, options); },
                     [&] { delete_run(shorter, file); }}) {
                try {
                    write();
                    ADD_FAILURE() << "a store that may not be written was written";
                } catch (const sqlite::DatabaseError& e) {
                    EXPECT_EQ(e.code(), SQLITE_READONLY) << e.what();
                }
            }
        }
        EXPECT_TRUE(halvane::testing::read_file(file) == before) << "the file was written";
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(AutocalcDb, ThicknessFromTheCatalogue) {
    {
        halvane::testing::ScopedCatalogue cat;
        const int64_t id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
        const int64_t run = store(glide(2), {section(1, id, "NACA 0012"), section(2, 0, "built-in"), section(3, id + 7, "?")});
        const auto rows = sections_of(run, path);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_NEAR(*rows[0].real("thickness"), 0.12, 0.002);
        EXPECT_TRUE(rows[1].is_null("thickness"));
        EXPECT_TRUE(rows[2].is_null("thickness"));
    }
    // No catalogue file at all.
    TempDir elsewhere;
    const auto previous = airfoil_source::catalogue_file();
    airfoil_source::set_catalogue_file(elsewhere / "missing.sqlite3");
    EXPECT_FALSE(detail::thickness_of(1));
    airfoil_source::set_catalogue_file(previous);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "missing.sqlite3"));
}

TEST_F(AutocalcDb, FailedStoreLeavesNothingAndWritersWait) {
    // A distance or duration that is no finite number is refused in a plain
    // sentence naming it (SQLite's "NOT NULL constraint failed" was shown).
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double distance, duration;
        const char* named;
    } refused[] = {{std::nan(""), 3.0, "滑空距離"}, {-inf, 3.0, "滑空距離"}, {20.0, inf, "滑空時間"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.named);
        const std::string message = halvane::testing::error_message<InvalidValue>(
            [&] { store(glide(5, r.distance, r.duration), {section(1, 0, "A")}); });
        EXPECT_EQ(message.rfind(r.named, 0), 0u) << message;
        EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
    }
    EXPECT_EQ(run_count(path), 0);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_sections"), 0);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_track"), 0);

    // A second writer waits for the first one within the busy time-out.
    sqlite::Connection holder = connect(path);
    holder.begin();
    holder.exec("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES ('x', 1, 1)");
    auto second = std::async(std::launch::async, [&] { return store(glide(3)); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    holder.commit();
    EXPECT_GT(second.get(), 0);
    EXPECT_EQ(run_count(path), 2);
}

// Another program deleted a run without the cascade (SQLite's foreign keys
// are off unless a connection turns them on): its panels and track stay
// under its id, which the runs table gives out again when its counter was
// reset or it was laid down without AUTOINCREMENT. A new run takes an id past
// those rows and reads only its own; the rows are counted and kept.
TEST_F(AutocalcDb, ANewRunNeverTakesUpTheRowsOfADeletedOne) {
    std::string plain = SCHEMA;
    for (size_t at; (at = plain.find(" AUTOINCREMENT")) != std::string::npos;) plain.erase(at, 14);
    const struct {
        const char* label;
        std::string schema;
        const char* after_delete;
    } cases[] = {{"the runs' counter reset", SCHEMA, "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'autocalc_runs'"},
                 {"tables without AUTOINCREMENT", plain, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        path = dir / (std::string(c.label) + ".db");
        sqlite::Connection(path).exec(c.schema);
        const int64_t kept = store(glide(10), {section(1, 0, "A")});
        const int64_t deleted = store(glide(20), {section(1, 0, "B"), section(2, 0, "C")});
        ASSERT_EQ(kept, 1);
        EXPECT_EQ(orphaned_runs(path), 0);
        halvane::testing::write_by_hand(path, "DELETE FROM autocalc_runs WHERE id = " + std::to_string(deleted) + ";" +
                                                  c.after_delete);
        EXPECT_EQ(orphaned_runs(path), 1);

        const int64_t next = store(glide(5, 50.0), {section(1, 0, "D")});
        EXPECT_GT(next, deleted);
        EXPECT_EQ(sections_of(next, path).size(), 1u);
        EXPECT_EQ(track_of(next, path).size(), 5u);
        const auto named = ranking_with_airfoils(10, path);
        ASSERT_EQ(named.size(), 2u);
        EXPECT_EQ(named[0].integer("id"), next);
        EXPECT_EQ(named[0].text("airfoils"), "D");
        EXPECT_EQ(orphaned_runs(path), 1);
        EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_sections WHERE run_id = " + std::to_string(deleted)), 2);
        EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_track WHERE run_id = " + std::to_string(deleted)), 20);
    }

    // Rows under the largest id there is leave no id past them: the run is
    // refused in words, storing nothing.
    halvane::testing::write_by_hand(path, "INSERT INTO autocalc_track (run_id, sequence) VALUES (9223372036854775807, 0)");
    const std::string message =
        halvane::testing::error_message<InvalidValue>([&] { store(glide(5), {section(1, 0, "E")}); });
    EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
    EXPECT_EQ(run_count(path), 2);
}

// The count of deleted runs whose rows remain, against its plain reading
// (every run id of the panel and track rows that no run holds, as one
// list), on stores another program wrote to: the count follows deletes by
// another connection and new runs, and takes every run id SQLite holds (a
// fraction, text, a blob, none where the table lets it be) as that reading
// does.
TEST_F(AutocalcDb, DeletedRunsWhoseRowsRemainAreCountedAsTheyAre) {
    const auto plainly = [this] {
        return count(path,
                     "SELECT COUNT(*) FROM (SELECT run_id FROM autocalc_sections UNION SELECT run_id FROM "
                     "autocalc_track) AS o WHERE NOT EXISTS (SELECT 1 FROM autocalc_runs AS r WHERE r.id = o.run_id)");
    };
    const auto expect_count = [&](int64_t expected) {
        EXPECT_EQ(plainly(), expected) << "the case itself";
        EXPECT_EQ(orphaned_runs(path), expected);
    };
    // Run ids, in the column's type, that no writer of this program puts there.
    const std::string foreign =
        "INSERT INTO autocalc_track (run_id, sequence) VALUES (2.5, 0), ('x', 0), ('x', 1), (X'07', 0), (-3, 0);"
        "INSERT INTO autocalc_sections (run_id, panel) VALUES ('x', 1), (9223372036854775807, 1);";
    std::string untyped = SCHEMA;
    for (size_t at; (at = untyped.find("run_id INTEGER NOT NULL")) != std::string::npos;)
        untyped.replace(at, 23, "run_id");
    const struct {
        const char* label;
        std::string schema;
        std::string written;  // by another program once runs 1 to 4 are stored
        int64_t expected;
    } cases[] = {
        {"foreign run ids", SCHEMA, foreign, 5},
        // Without a type a run's id may be text that reads as the id, and
        // without NOT NULL a row may have none: those rows count as one run.
        {"tables without types", untyped,
         foreign + "INSERT INTO autocalc_track (run_id, sequence) VALUES ('4', 9), (NULL, 0);"
                   "INSERT INTO autocalc_sections (run_id, panel) VALUES (NULL, 1), ('9', 1);",
         7},
        // Deleted runs of one row each, more than the count walks: every row is read.
        {"many deleted runs' tracks", SCHEMA,
         "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
         "INSERT INTO autocalc_track (run_id, sequence) SELECT i, 0 FROM n",
         5000},
        {"many deleted runs' panels", SCHEMA,
         "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
         "INSERT INTO autocalc_sections (run_id, panel) SELECT i, 1 FROM n",
         5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        path = dir / (std::string(c.label) + ".db");
        sqlite::Connection(path).exec(c.schema);
        store(glide(200), {section(1, 0, "A"), section(2, 0, "B")});
        store(glide(200));
        store(glide(0), {section(1, 0, "C")});
        store(glide(3), {section(1, 0, "D")});
        expect_count(0);
        // Deleted by another connection without the cascade: a run with its
        // panels and track, one with a track only and one with panels only.
        halvane::testing::write_by_hand(path, "DELETE FROM autocalc_runs WHERE id IN (1, 2, 3)");
        expect_count(3);
        const int64_t added = store(glide(50), {section(1, 0, "E")});
        expect_count(3);
        delete_run(added, path);
        expect_count(3);
        halvane::testing::write_by_hand(path, "DELETE FROM autocalc_track WHERE run_id = 1");
        expect_count(3);
        halvane::testing::write_by_hand(path, "DELETE FROM autocalc_sections WHERE run_id = 1");
        expect_count(2);
        halvane::testing::write_by_hand(path, c.written);
        expect_count(2 + c.expected);
    }
}

// Both windows count on every refresh: the count's work follows the number
// of run ids, not the length of their tracks.
TEST_F(AutocalcDb, TheDeletedRunsCountDoesNotGrowWithTheTracks) {
    const auto steps_with_tracks_of = [this](size_t samples) {
        path = dir / ("tracks of " + std::to_string(samples) + ".db");
        for (int i = 0; i < 20; ++i) store(glide(samples), {section(1, 0, "A"), section(2, 0, "B")});
        halvane::testing::write_by_hand(path, "DELETE FROM autocalc_runs WHERE id IN (3, 11)");
        EXPECT_EQ(orphaned_runs(path), 2);
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db, detail::ORPHANED_RUNS_QUERY, -1, &stmt, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), 2);
        const int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return steps;
    };
    const int short_tracks = steps_with_tracks_of(2);
    const int long_tracks = steps_with_tracks_of(TRACK_POINTS);
    EXPECT_GT(short_tracks, 0);
    EXPECT_LT(long_tracks, 2 * short_tracks) << short_tracks;
}

// A table whose run ids no index leads with in SQLite's plain comparison
// (another program's, or ours with its index dropped) is counted as the plain
// reading counts it, over its rows: a seek from one run id to the next would
// read the whole table each time (0.9 s for 500 runs of 100 samples), and a
// collation of the table's own pairs other ids than the plain reading does.
TEST_F(AutocalcDb, TheDeletedRunsCountWhereNoPlainIndexServesIsThePlainOne) {
    const std::string plain =
        "SELECT COUNT(*) FROM (SELECT run_id FROM autocalc_sections UNION SELECT run_id FROM autocalc_track) AS o "
        "WHERE NOT EXISTS (SELECT 1 FROM autocalc_runs AS r WHERE r.id = o.run_id)";
    const auto steps_of = [this](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return steps;
    };
    {
        SCOPED_TRACE("indexes dropped");
        path = dir / "no index.db";
        for (int i = 0; i < 20; ++i) store(glide(TRACK_POINTS), {section(1, 0, "A"), section(2, 0, "B")});
        halvane::testing::write_by_hand(
            path, "DROP INDEX idx_sections_run; DROP INDEX idx_track_run; DELETE FROM autocalc_runs WHERE id IN (3, 11)");
        EXPECT_EQ(orphaned_runs(path), 2);
        EXPECT_LT(steps_of(detail::ORPHANED_RUNS_QUERY), 3 * steps_of(plain.c_str()));
    }
    {
        SCOPED_TRACE("run ids compared without case");
        path = dir / "nocase.db";
        std::string nocase = SCHEMA;
        for (size_t at; (at = nocase.find("run_id INTEGER NOT NULL")) != std::string::npos;)
            nocase.replace(at, 23, "run_id TEXT COLLATE NOCASE");
        sqlite::Connection(path).exec(nocase);
        store(glide(3), {section(1, 0, "A")});
        store(glide(3), {section(1, 0, "B")});
        halvane::testing::write_by_hand(path,
                                        "INSERT INTO autocalc_sections (run_id, panel) VALUES ('X', 1);"
                                        "INSERT INTO autocalc_track (run_id, sequence) VALUES ('x', 0);");
        const int64_t expected = count(path, plain);
        EXPECT_GE(expected, 1) << "the case itself";
        EXPECT_EQ(orphaned_runs(path), expected);
    }
}

// JSON has no text for an infinity: one stored made every archive holding the
// run refused on import. Non-finite values are stored as NULL, which the
// nullable columns take; a non-finite distance or duration stores nothing.
TEST_F(AutocalcDb, NonFiniteValuesAreStoredAsNull) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    auto result = glide(5);
    result.speed_mps[3] = inf;
    result.wing_cl[1] = nan;
    result.x_m[2] = -inf;
    result.pitch_deg[4] = nan;
    wing::SectionCase c = section(1, 0, "A");
    c.reynolds = inf;
    SaveOptions options;
    options.alpha_range = {-4.0, inf, 1.0};
    const int64_t id = store(result, {c}, options);
    const sqlite::Row run = ranking(10, "", path).at(0);
    for (const char* column : {"speed_min_mps", "speed_max_mps", "cl_min", "cl_max", "alpha_max_deg"})
        EXPECT_TRUE(run.is_null(column)) << column;
    EXPECT_EXACT(run.real("alpha_min_deg"), -4.0);
    EXPECT_TRUE(sections_of(id, path).at(0).is_null("reynolds"));
    const auto track = track_of(id, path);
    ASSERT_EQ(track.size(), 5u);
    EXPECT_TRUE(track[2].is_null("x_m"));
    EXPECT_TRUE(track[3].is_null("speed_mps"));
    EXPECT_TRUE(track[4].is_null("pitch_deg"));
    EXPECT_EXACT(track[4].real("x_m"), 4.0);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM autocalc_track WHERE abs(x_m) > 1e308 OR abs(speed_mps) > 1e308"), 0);

    for (const auto& [distance, duration] : {std::pair{inf, 3.0}, std::pair{20.0, -inf}}) {
        EXPECT_THROW(store(glide(5, distance, duration)), InvalidValue);
        EXPECT_EQ(run_count(path), 1);
    }
}

// ------------------------------------------------------------ ranked designs

class AutocalcRanking : public AutocalcDb {
protected:
    autocalc::EvaluationRecord ranked(double wsetang) {
        autocalc::Genome g = autocalc::testing::example_genome();
        g.wsetang_deg = wsetang;
        autocalc::EvaluationRecord r;
        r.ok = true;
        r.genome = g;
        return r;
    }
    autocalc::SearchSpec spec = autocalc::testing::quick_spec();
    autocalc::PolarLibrary library = autocalc::testing::library_of({12, 30, 7});
};

TEST_F(AutocalcRanking, DesignsFlownAgainAndStoredInRankOrder) {
    EXPECT_TRUE(autocalc::save_ranking(spec, library, {}, "", path).empty());
    EXPECT_EQ(run_count(path), 0);

    const auto ids = autocalc::save_ranking(spec, library, {ranked(4.0), ranked(6.0)}, "", path);
    ASSERT_EQ(ids.size(), 2u);
    const auto rows = ranking(10, "", path);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        const int64_t rank = row.integer("id") == ids[0] ? 1 : 2;
        EXPECT_EQ(row.text("label"), "GA探索 第" + std::to_string(rank) + "位");
        EXPECT_EXACT(row.real("wing_setting_deg"), rank == 1 ? 4.0 : 6.0);
        EXPECT_EXACT(row.real("dt_s"), 0.05);
        EXPECT_EQ(row.integer("strips"), 8);
        EXPECT_EXACT(row.real("alpha_min_deg"), -6.0);
        EXPECT_EXACT(row.real("alpha_max_deg"), 12.0);
        EXPECT_EXACT(row.real("alpha_step_deg"), 2.0);
        EXPECT_EXACT(row.real("pilot_mass_kg"), 65.0);
        EXPECT_EXACT(row.real("airframe_mass_kg"), 30.0);
        EXPECT_EXACT(row.real("root_thickness"), 0.12);
        EXPECT_EXACT(row.real("total_mass_kg"), 95.0);
        EXPECT_EXACT(row.real("launch_pitch_deg"), -5.0);
    }
    // The stored glide is the evaluation's glide, without the penalties.
    const auto evaluated = autocalc::evaluate_genome(spec, ranked(4.0).genome, library);
    for (const auto& row : rows) {
        if (row.integer("id") == ids[0]) {
            EXPECT_EXACT(row.real("distance_m"), evaluated.flight->distance_m);
        }
    }
    EXPECT_EQ(sections_of(ids[0], path).size(), 4u);

    autocalc::save_ranking(spec, library, {ranked(4.0), ranked(5.0)}, "手動", path);
    EXPECT_EQ(ranking(10, "", path).size(), 4u);
    for (const auto& row : ranking(10, "", path)) {
        if (*row.integer("id") > ids[1]) {
            EXPECT_EQ(row.text("label"), "手動");
        }
    }
}

TEST_F(AutocalcRanking, FailuresStoreNothingOrReportWhatWasStored) {
    // The third design cannot fly: nothing is stored at all.
    autocalc::EvaluationRecord unknown = ranked(5.0);
    unknown.genome.airfoil_ids[3] = 99;
    EXPECT_THROW(autocalc::save_ranking(spec, library, {ranked(4.0), ranked(6.0), unknown}, "", path),
                 autocalc::MissingPolar);
    EXPECT_EQ(run_count(path), 0);

    // A database that cannot be written: the failure says how many runs it holds.
    const std::filesystem::path folder = dir / "a folder";
    std::filesystem::create_directory(folder);
    try {
        autocalc::save_ranking(spec, library, {ranked(4.0), ranked(6.0)}, "", folder);
        FAIL() << "no failure";
    } catch (const autocalc::PartialSave& e) {
        EXPECT_TRUE(e.stored.empty());
        EXPECT_NE(std::string(e.what()).find("保存済み 0 / 2 件"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace halvane::autocalc_db
