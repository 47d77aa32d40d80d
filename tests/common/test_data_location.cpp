#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/data_location.h"
#include "support/test_support.h"

using namespace halvane;
using halvane::testing::ScopedEnv;
using halvane::testing::TempDir;
using halvane::testing::write_file;

TEST(DataLocation, BesideTheProgramWhenWritableElseThePerUserFolder) {
    TempDir dir;
    const auto program = dir / "bin";
    const auto user = dir / "user" / "BrisaneCalvet";
    std::filesystem::create_directories(program);
    EXPECT_EQ(data_folder(program, user), program);
    EXPECT_EQ(data_file("airfoils.sqlite3", program, user), program / "airfoils.sqlite3");
    EXPECT_FALSE(std::filesystem::exists(user));
    // No probe file is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(program));

    EXPECT_EQ(data_folder(dir / "missing", user), user);
    EXPECT_TRUE(std::filesystem::is_directory(user));

    if (::geteuid() != 0) {  // root may write anywhere
        ::chmod(program.c_str(), 0555);
        EXPECT_EQ(data_file("glider.db", program, user), user / "glider.db");
        ::chmod(program.c_str(), 0755);
    }
}

TEST(DataLocation, PerUserFolderThatCannotBeMadeIsNoFailure) {
    // A file where a parent folder should be: no one, root included, can
    // make the folder. The stores opened there report it themselves.
    TempDir dir;
    write_file(dir / "share", "a file, not a folder");
    const auto user = dir / "share" / "BrisaneCalvet";
    std::filesystem::path folder;
    EXPECT_NO_THROW(folder = data_folder(dir / "missing", user));
    EXPECT_EQ(folder, user);
    EXPECT_NO_THROW(folder = data_file("glider.db", "", user));
    EXPECT_EQ(folder, user / "glider.db");
}

TEST(DataLocation, ExecutableFolderHoldsThisTest) {
    const auto folder = executable_folder();
    EXPECT_TRUE(std::filesystem::exists(folder / "common_tests"));
}

TEST(TemporaryFolders, NamedWithTheirOwnerAndRemovedOnlyWhenTheOwnerHasEnded) {
    TempDir dir;
    const auto tmp = dir / "tmp";
    halvane::testing::ScopedTmpdir scoped(tmp);
    const std::filesystem::path own = make_temp_folder("work_");
    EXPECT_EQ(own.parent_path(), tmp);
    EXPECT_EQ(own.filename().string().rfind("work_" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(own.filename().string().size(), std::string("work_-XXXXXX").size() + std::to_string(::getpid()).size());

    const pid_t child = ::fork();  // a process id that no longer runs
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);

    // What the link inside the stale folder and the stale-looking link point to.
    const auto outside = dir / "outside";
    std::filesystem::create_directories(outside);
    write_file(outside / "keep.txt", "keep");

    const auto stale = tmp / ("work_" + ended + "-aZ09xy");
    std::filesystem::create_directories(stale / "sub");
    write_file(stale / "sub" / "polar.txt", "x");
    std::filesystem::create_directory_symlink(outside, stale / "link");
    const std::vector<std::string> kept = {
        "other_" + ended + "-aZ09xy",  // another prefix
        "work_" + ended + "-abc",      // not a name of make_temp_folder
        "work_" + ended + "x-abcdef", "work_-abcdef", "work_" + ended,
    };
    for (const auto& name : kept) std::filesystem::create_directory(tmp / name);
    std::filesystem::create_directory_symlink(outside, tmp / ("work_" + ended + "-linked"));
    write_file(tmp / ("work_" + ended + "-file01"), "a file, not a folder");

    EXPECT_EQ(remove_stale_temp_folders({"none_", "work_"}), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::is_directory(own));  // its owner runs
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::is_directory(tmp / name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / ("work_" + ended + "-linked")));
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / ("work_" + ended + "-file01")));
    EXPECT_EQ(halvane::testing::read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(remove_stale_temp_folders({"work_"}), 0);
}

TEST(DataLocation, StoreFilesGoToTheChosenFolder) {
    TempDir dir;
    set_store_folder(dir.path());
    EXPECT_EQ(store_folder(), dir.path());
    EXPECT_EQ(store_file("hpa.db"), dir / "hpa.db");
    set_store_folder({});
    // The default: beside this program, whose folder the build can write.
    EXPECT_EQ(store_folder(), executable_folder());

    const ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    EXPECT_EQ(user_data_folder(), dir / "BrisaneCalvet");
}

TEST(DataLocation, PerUserFolderNeverFallsIntoTheWorkingFolder) {
    // A relative XDG_DATA_HOME is ignored; HOME decides then.
    const ScopedEnv xdg("XDG_DATA_HOME", "relative/xdg");
    struct Case {
        const char* home;
        bool home_used;
    };
    const Case cases[] = {
        {"/srv/pilot", true}, {"", false}, {"relative/home", false}, {".", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        const ScopedEnv home("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
        const std::filesystem::path folder = user_data_folder();
        const std::string shown = c.home != nullptr ? c.home : "(unset)";
        EXPECT_TRUE(folder.is_absolute()) << shown << " -> " << folder;
        EXPECT_EQ(folder.filename(), "BrisaneCalvet") << shown;
        EXPECT_EQ(folder.parent_path().filename(), "share") << shown;
        if (c.home_used) {
            EXPECT_EQ(folder, std::filesystem::path(c.home) / ".local" / "share" / "BrisaneCalvet");
        }
    }
}
