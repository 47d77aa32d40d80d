// The catalogue's settings (the XFOIL program, the automatic repair) written
// into a store that cannot take them: the write fails and says so, the value
// stored stays, and the repair dialog's switch goes back to it.
#include <QCheckBox>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_repair_dialog.h"
#include "airfoil/xfoil_location.h"
#include "common/sqlite_db.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

namespace fs = std::filesystem;
using halvane::testing::UnprivilegedFiles;


bool can_create_in(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

struct Case {
    const char* what;
    fs::perms folder;
    fs::perms file;
};

constexpr fs::perms READ_ALL = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms WRITE_ALL = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
constexpr fs::perms ENTER_ALL = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

const Case CASES[] = {
    // Someone else's catalogue, readable by all.
    {"a read-only file", READ_ALL | ENTER_ALL | WRITE_ALL, READ_ALL | fs::perms::owner_write},
    // The file may be written, but no journal can be made beside it.
    {"a read-only folder", READ_ALL | ENTER_ALL, READ_ALL | WRITE_ALL},
};

class CatalogueSettingWrites : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        database::set_setting(db, database::XFOIL_EXECUTABLE_KEY, "/opt/xfoil/xfoil");
        database::set_setting(db, xfoil_location::FOUND_KEY, "0");
        database::set_auto_repair(db, true);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir.path(), fs::perms::owner_all, ignored);
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write, ignored);
    }
    // Makes the store unwritable as `c` says.
    void lock_up(const Case& c) {
        fs::permissions(db, c.file);
        fs::permissions(dir.path(), c.folder);
    }
    // Whether this process may write there all the same.
    bool still_writable() const {
        const int fd = ::open(db.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
        return fd >= 0 && can_create_in(dir.path());
    }
    void unlock() {
        fs::permissions(dir.path(), fs::perms::owner_all);
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
    }

    halvane::testing::TempDir dir;
    fs::path db = dir / "airfoils.sqlite3";
};

}  // namespace

TEST_F(CatalogueSettingWrites, AStoreThatCannotBeWrittenKeepsTheValuesAndTheSwitch) {
    const Eigen::MatrixX2d foil = halvane::testing::naca4(2, 4, 12, 40);
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        halvane::testing::ScriptedPrompts prompts;
        AirfoilRepairDialog dialog(db, std::nullopt, "x", foil);
        dialog.prompts = &prompts;
        ASSERT_TRUE(dialog.auto_check->isChecked());
        lock_up(c);
        {
            UnprivilegedFiles unprivileged;
            if (still_writable()) GTEST_SKIP() << "this process may write into any folder";
            EXPECT_THROW(database::set_auto_repair(db, false), sqlite::DatabaseError);
            EXPECT_THROW(xfoil_location::choose(db, "/home/me/xfoil"), sqlite::DatabaseError);
            dialog.auto_check->setChecked(false);
        }
        unlock();
        EXPECT_TRUE(dialog.auto_check->isChecked()) << "the switch shows a value that was not stored";
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("設定|設定を保存できませんでした: ")))
            << prompts.shown[0].toStdString();
        EXPECT_TRUE(database::auto_repair_enabled(db));
        EXPECT_EQ(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY), "/opt/xfoil/xfoil");
        EXPECT_EQ(database::get_setting(db, xfoil_location::FOUND_KEY), "0");
        dialog.reject();
    }
}

}  // namespace halvane
