// Every store file of the application met damaged at the level of its bytes:
// empty, noise, cut short, pages overwritten, another store's layout or a
// table without a column, a file or folder that may not be written, and
// journals left beside it. Each store is driven through its own interface
// (open, list, read every row, write one row) and must either refuse the
// file with its bytes as they were, or open it with every row it held;
// never crash, and never take a damaged file for a new, empty store.
// The stores live in different folders of the program; this folder's
// library is the first that reaches all of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/sqlite_db.h"
#include "flight/flight_record_support.h"
#include "flight/simulation_db.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/nonlinear3dof.h"
#include "propeller/propeller_db.h"
#include "support/killed_writer.h"
#include "support/sqlite_by_hand.h"
#include "support/short_glide.h"
#include "support/test_support.h"

namespace halvane {
namespace {

namespace fs = std::filesystem;
using halvane::testing::read_file;
using halvane::testing::TempDir;
using halvane::testing::write_file;

// One store, through its own interface. `fill` makes a sound file with a
// few rows of its own; `read` opens the file, lists it and reads every row
// listed, returning how many; `write` saves one more row.
struct Store {
    std::string name;
    std::function<void(const fs::path&)> fill;
    std::function<int64_t(const fs::path&)> read;
    std::function<void(const fs::path&)> write;
};

using halvane::testing::short_glide;

std::vector<Store> stores() {
    std::vector<Store> out;
    out.push_back({"propeller",
                   [](const fs::path& p) {
                       propeller_db::PropellerDB db(p);
                       db.save("一枚目", propeller_db::PropellerSpec{});
                   },
                   [](const fs::path& p) {
                       propeller_db::PropellerDB db(p);
                       const auto rows = db.list();
                       for (const auto& row : rows) {
                           const auto got = db.get(*row.integer("id"));
                           if (got) (void)propeller_db::PropellerDB::to_spec(*got);
                       }
                       return static_cast<int64_t>(rows.size());
                   },
                   [](const fs::path& p) { propeller_db::PropellerDB(p).save("監査", propeller_db::PropellerSpec{}); }});
    out.push_back({"aircraft",
                   [](const fs::path& p) {
                       aircraft_db::AircraftDB db(aircraft_db::KIND_GLIDER, p);
                       db.save("一機目", aircraft::glider_airframe());
                   },
                   [](const fs::path& p) {
                       aircraft_db::AircraftDB db(aircraft_db::KIND_GLIDER, p);
                       const auto rows = db.list();
                       for (const auto& row : rows) {
                           const auto got = db.get(*row.integer("id"));
                           if (got) {
                               (void)aircraft_db::AircraftDB::to_spec(*got);
                               (void)aircraft_db::AircraftDB::to_prop_spec(*got);
                           }
                       }
                       return static_cast<int64_t>(rows.size());
                   },
                   [](const fs::path& p) {
                       aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER, p).save("監査", aircraft::glider_airframe());
                   }});
    out.push_back({"flight records",
                   [](const fs::path& p) {
                       simulation_db::SimulationDB db(simulation_db::KIND_GLIDER, p);
                       db.save_flight("一回目", halvane::testing::flight_outcome(120.0), aircraft::AircraftSpec{},
                                      std::nullopt, lake_scene::SceneConfig{}, "機体", std::nullopt,
                                      halvane::testing::flight_track(5));
                   },
                   [](const fs::path& p) {
                       simulation_db::SimulationDB db(simulation_db::KIND_GLIDER, p);
                       const auto rows = db.list();
                       for (const auto& row : rows) {
                           (void)db.get(row.id);
                           (void)db.get_samples(row.id);
                       }
                       (void)db.list_engine_profiles();
                       return static_cast<int64_t>(rows.size());
                   },
                   [](const fs::path& p) {
                       simulation_db::SimulationDB(simulation_db::KIND_GLIDER, p)
                           .save_flight("監査", halvane::testing::flight_outcome(80.0), aircraft::AircraftSpec{},
                                        std::nullopt, lake_scene::SceneConfig{}, "機体");
                   }});
    const auto save_glide = [](const fs::path& p, double distance) {
        autocalc_db::SaveOptions options;
        options.path = p;
        autocalc_db::save_run(short_glide(distance), flight::vr36_params(), aircraft::glider_airframe(), {}, options);
    };
    out.push_back({"glide results", [save_glide](const fs::path& p) { save_glide(p, 30.0); },
                   [](const fs::path& p) {
                       // As the glide results window reads the store.
                       (void)autocalc_db::run_count(p);
                       (void)autocalc_db::orphaned_runs(p);
                       const auto rows = autocalc_db::ranking_with_airfoils(500, p);
                       for (const auto& row : rows) {
                           (void)autocalc_db::sections_of(*row.integer("id"), p);
                           (void)autocalc_db::track_of(*row.integer("id"), p);
                       }
                       return static_cast<int64_t>(rows.size());
                   },
                   [save_glide](const fs::path& p) { save_glide(p, 40.0); }});
    out.push_back({"airfoil catalogue",
                   [](const fs::path& p) {
                       database::initialize(p);
                       database::save_airfoil(p, "NACA 2412", "naca2412.dat", halvane::testing::naca4(2, 4, 12), "監査");
                   },
                   [](const fs::path& p) {
                       database::initialize(p);
                       const auto rows = database::all_airfoils(p);
                       for (const auto& row : rows) {
                           (void)database::get_airfoil(p, row.id);
                           (void)database::list_analysis_runs(p, row.id);
                       }
                       (void)database::auto_repair_enabled(p);
                       return static_cast<int64_t>(rows.size());
                   },
                   [](const fs::path& p) {
                       database::save_airfoil(p, "NACA 0012", "naca0012.dat", halvane::testing::naca4(0, 0, 12), "監査");
                   }});
    return out;
}

// The page size and the root page of the first table of the sound file.
struct SoundLayout {
    size_t page_size = 0;
    size_t table_root = 0;
    std::string table;
};

SoundLayout layout_of(const fs::path& file) {
    sqlite::Connection conn(file, sqlite::Access::ReadOnly);
    SoundLayout out;
    out.page_size = static_cast<size_t>(*sqlite::all_rows(conn, "PRAGMA page_size").front().integer("page_size"));
    const auto tables = sqlite::all_rows(conn,
                                         "SELECT name, rootpage FROM sqlite_master WHERE type = 'table' AND name NOT "
                                         "LIKE 'sqlite!_%' ESCAPE '!' AND rootpage > 1 ORDER BY rootpage");
    out.table = tables.front().text("name");
    out.table_root = static_cast<size_t>(*tables.front().integer("rootpage"));
    return out;
}

std::string noise(size_t n, unsigned seed) {
    std::mt19937 engine(seed);  // the same sequence everywhere
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
    return bytes;
}

// How a damaged file may end up.
enum class Expect {
    NewStore,  // an empty file: laid out as a new store
    Refused,   // StoreDamaged or SchemaTooNew, the bytes as they were
    AllRows,   // opened with every row it held, and written
    ReadOnly,  // every row read; the write failing; the bytes as they were
};

// What the test does to a sound store `file` (another store's sound file is
// `other`) before the store opens it.
struct Damage {
    std::string label;
    Expect expect;
    std::function<void(const fs::path& file, const SoundLayout& sound, const fs::path& other)> apply;
};

void overwrite(const fs::path& file, size_t offset, size_t n, unsigned seed) {
    std::string bytes = read_file(file);
    bytes.replace(offset, n, noise(n, seed));
    write_file(file, bytes);
}

void cut(const fs::path& file, size_t size) { fs::resize_file(file, size); }

// A table of the file without one of its columns: the last one SQLite lets
// go (one that no key, index or reference holds).
void drop_a_column(const fs::path& file, const std::string& table) {
    sqlite::Connection conn(file);
    auto columns = sqlite::table_columns(conn, table);
    while (!columns.empty()) {
        try {
            conn.exec("ALTER TABLE \"" + table + "\" DROP COLUMN \"" + columns.back() + "\"");
            return;
        } catch (const sqlite::DatabaseError&) {
            columns.pop_back();
        }
    }
    FAIL() << "no column of " << table << " could be dropped";
}

std::vector<Damage> damages() {
    const auto size = [](const fs::path& f) { return static_cast<size_t>(fs::file_size(f)); };
    return {
        {"empty file", Expect::NewStore,
         [](const fs::path& f, const SoundLayout&, const fs::path&) { write_file(f, ""); }},
        {"random bytes", Expect::Refused,
         [size](const fs::path& f, const SoundLayout&, const fs::path&) { write_file(f, noise(size(f), 7)); }},
        {"cut inside the header", Expect::Refused,
         [](const fs::path& f, const SoundLayout&, const fs::path&) { cut(f, 60); }},
        {"cut inside the first page", Expect::Refused,
         [](const fs::path& f, const SoundLayout& s, const fs::path&) { cut(f, s.page_size / 2); }},
        {"cut inside the last page", Expect::Refused,
         [size](const fs::path& f, const SoundLayout& s, const fs::path&) { cut(f, size(f) - s.page_size / 2); }},
        {"one page short", Expect::Refused,
         [size](const fs::path& f, const SoundLayout& s, const fs::path&) { cut(f, size(f) - s.page_size); }},
        {"a table's b-tree page overwritten", Expect::Refused,
         [](const fs::path& f, const SoundLayout& s, const fs::path&) {
             overwrite(f, (s.table_root - 1) * s.page_size, 64, 11);
         }},
        {"the schema page overwritten", Expect::Refused,
         [](const fs::path& f, const SoundLayout&, const fs::path&) { overwrite(f, 100, 64, 13); }},
        {"another store's file", Expect::Refused,
         [](const fs::path& f, const SoundLayout&, const fs::path& other) {
             fs::copy_file(other, f, fs::copy_options::overwrite_existing);
         }},
        {"a table lacking a column", Expect::Refused,
         [](const fs::path& f, const SoundLayout& s, const fs::path&) { drop_a_column(f, s.table); }},
        {"read-only file", Expect::ReadOnly,
         [](const fs::path& f, const SoundLayout&, const fs::path&) {
             fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
        {"folder not writable", Expect::ReadOnly,
         [](const fs::path& f, const SoundLayout&, const fs::path&) {
             fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
             fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
         }},
        {"noise in a -journal beside it", Expect::AllRows,
         [](const fs::path& f, const SoundLayout&, const fs::path&) {
             write_file(f.string() + "-journal", noise(3000, 17));
         }},
        {"noise in a -wal beside it", Expect::AllRows,
         [](const fs::path& f, const SoundLayout&, const fs::path&) {
             write_file(f.string() + "-wal", noise(5000, 19));
         }},
        {"a writer killed mid-transaction", Expect::AllRows,
         [](const fs::path& f, const SoundLayout& s, const fs::path&) {
             // Not for a file in WAL mode: there the killed writer's frames are
             // never committed, and nothing is left to play back. The filler
             // spills the deleted rows' pages into the file itself.
             sqlite::Connection conn(f, sqlite::Access::ReadOnly);
             const std::string mode = sqlite::all_rows(conn, "PRAGMA journal_mode").front().text("journal_mode");
             conn.close();
             if (mode != "wal") {
                 halvane::testing::kill_a_writer_mid_transaction(
                     f, "DELETE FROM \"" + s.table +
                            "\"; CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                            "n WHERE i < 500) INSERT INTO filler SELECT randomblob(500) FROM n");
             }
         }},
    };
}

// What came of one store operation on a damaged file.
struct Result {
    enum Kind { Done, Refused, Failed } kind = Done;  // Refused: StoreDamaged or SchemaTooNew
    std::string message;
};

template <class Operation>
Result attempt(Operation&& operation) {
    try {
        operation();
        return {};
    } catch (const sqlite::StoreDamaged& e) {
        return {Result::Refused, e.what()};
    } catch (const sqlite::SchemaTooNew& e) {
        return {Result::Refused, e.what()};
    } catch (const std::exception& e) {
        return {Result::Failed, e.what()};
    }
}

// The read, then the write whatever became of the read (a user may save
// into a store the list showed as refused).
struct Outcome {
    Result read, write;
    int64_t rows = -1;
};

Outcome drive(const Store& store, const fs::path& file) {
    Outcome out;
    out.read = attempt([&] { out.rows = store.read(file); });
    out.write = attempt([&] { store.write(file); });
    return out;
}

class StoreFileDamage : public ::testing::Test {
protected:
    void SetUp() override { set_store_folder(dir / "stores"); }
    void TearDown() override {
        set_store_folder({});
        // A folder left unwritable would stop the temporary folder's removal.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            std::error_code ignored;
            if (entry.is_directory(ignored)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
    }
    TempDir dir;
};

TEST_F(StoreFileDamage, EveryStoreRefusesAndKeepsADamagedFileOrReadsEveryRow) {
    fs::create_directories(dir / "stores");
    const auto all = stores();
    // Each store's sound file, once.
    std::vector<fs::path> sound(all.size());
    std::vector<int64_t> sound_rows(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        sound[i] = dir / ("sound-" + std::to_string(i) + ".db");
        all[i].fill(sound[i]);
        sound_rows[i] = all[i].read(sound[i]);
        ASSERT_GT(sound_rows[i], 0) << all[i].name;
        // A write-ahead log checkpointed, so that the copies below hold every
        // row in the main file.
        halvane::testing::write_by_hand(sound[i], "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    int case_number = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const SoundLayout layout = layout_of(sound[i]);
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(all[i].name + ": " + damage.label);
            const fs::path folder = dir / ("case-" + std::to_string(++case_number));
            fs::create_directory(folder);
            const fs::path file = folder / sound[i].filename();
            fs::copy_file(sound[i], file);
            ASSERT_NO_FATAL_FAILURE(damage.apply(file, layout, sound[(i + 1) % all.size()]));
            const std::string before = read_file(file);
            Outcome outcome;
            if (damage.expect == Expect::ReadOnly) {
                // As another user, since root's rights pass over every permission.
                const auto enter = fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
                fs::permissions(dir.path(), enter, fs::perm_options::add);
                fs::permissions(folder, enter, fs::perm_options::add);
                halvane::testing::UnprivilegedFiles unprivileged;
                outcome = drive(all[i], file);
            } else {
                outcome = drive(all[i], file);
            }
            const auto told = [&](const Result& r) {
                return r.message + " (rows " + std::to_string(outcome.rows) + ")";
            };
            switch (damage.expect) {
                case Expect::NewStore:
                    EXPECT_EQ(outcome.read.kind, Result::Done) << told(outcome.read);
                    EXPECT_EQ(outcome.write.kind, Result::Done) << told(outcome.write);
                    break;
                case Expect::Refused:
                    for (const Result* r : {&outcome.read, &outcome.write}) {
                        EXPECT_EQ(r->kind, Result::Refused) << told(*r);
                        EXPECT_NE(r->message.find(file.string()), std::string::npos) << r->message;
                    }
                    EXPECT_TRUE(read_file(file) == before) << "the damaged file was written";
                    break;
                case Expect::AllRows:
                    EXPECT_EQ(outcome.read.kind, Result::Done) << told(outcome.read);
                    EXPECT_EQ(outcome.rows, sound_rows[i]);
                    EXPECT_EQ(outcome.write.kind, Result::Done) << told(outcome.write);
                    break;
                case Expect::ReadOnly:
                    EXPECT_EQ(outcome.read.kind, Result::Done) << told(outcome.read);
                    EXPECT_EQ(outcome.rows, sound_rows[i]);
                    EXPECT_EQ(outcome.write.kind, Result::Failed) << told(outcome.write);
                    EXPECT_NE(outcome.write.message.find("読み取り専用"), std::string::npos) << outcome.write.message;
                    EXPECT_TRUE(read_file(file) == before) << "the file was written";
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace halvane
