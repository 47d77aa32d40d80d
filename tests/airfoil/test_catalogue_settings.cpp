// The catalogue's settings written: the XFOIL program's path and whose
// choice it is go in together or not at all, and a file damaged since it was
// checked takes no setting.
#include <gtest/gtest.h>

#include "airfoil/database.h"
#include "airfoil/xfoil_location.h"
#include "common/sqlite_db.h"
#include "support/damaged_copies.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using Path = std::filesystem::path;

class CatalogueSettings : public ::testing::Test {
protected:
    void SetUp() override { database::initialize(db); }
    std::optional<std::string> setting(const char* key) const { return database::get_setting(db, key); }

    halvane::testing::TempDir dir;
    Path db = dir / "airfoils.sqlite3";
};

}  // namespace

// A write of the second value that fails (here a rule of the file's refuses
// it, as a lock or a full disk could between the two) left the user's path
// stored under the mark of a path the search found, which a later search
// replaces without a word.
TEST_F(CatalogueSettings, TheChosenXfoilAndItsMarkAreWrittenTogether) {
    database::set_setting(db, database::XFOIL_EXECUTABLE_KEY, "/usr/bin/xfoil");
    database::set_setting(db, xfoil_location::FOUND_KEY, "1");
    sqlite::Connection(db).exec(
        "CREATE TRIGGER refuse_mark BEFORE UPDATE ON app_settings WHEN NEW.key = 'xfoil_executable_found' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(xfoil_location::choose(db, "/home/me/xfoil"), sqlite::DatabaseError);
    EXPECT_EQ(setting(database::XFOIL_EXECUTABLE_KEY), "/usr/bin/xfoil");
    EXPECT_EQ(setting(xfoil_location::FOUND_KEY), "1");

    sqlite::Connection(db).exec("DROP TRIGGER refuse_mark");
    xfoil_location::choose(db, "/home/me/xfoil");
    EXPECT_EQ(setting(database::XFOIL_EXECUTABLE_KEY), "/home/me/xfoil");
    EXPECT_EQ(setting(xfoil_location::FOUND_KEY), "0");
}

TEST_F(CatalogueSettings, AFileDamagedSinceItWasCheckedTakesNoSetting) {
    for (int i = 0; i < 40; ++i) database::set_setting(db, "filler " + std::to_string(i), std::string(600, 'x'));
    const std::string sound = halvane::testing::read_file(db);
    int refused = 0;
    for (const auto& copy : halvane::testing::damaged_copies(sound)) {
        if (!copy.must_be_refused) continue;
        SCOPED_TRACE(copy.label);
        halvane::testing::write_file(db, copy.bytes);  // the same file, damaged in place
        try {
            database::set_auto_repair(db, false);
            ADD_FAILURE() << "written into a damaged file";
        } catch (const sqlite::StoreDamaged& e) {
            EXPECT_NE(std::string(e.what()).find(db.string()), std::string::npos) << e.what();
            ++refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused as other than damaged: " << e.what();
        }
        EXPECT_TRUE(halvane::testing::read_file(db) == copy.bytes) << "the damaged file was changed";
    }
    EXPECT_GT(refused, 0);
}

}  // namespace halvane
