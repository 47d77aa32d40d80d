#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/data_location.h"
#include "support/test_support.h"

using namespace halvane;
using halvane::testing::TempDir;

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

TEST(DataLocation, ExecutableFolderHoldsThisTest) {
    const auto folder = executable_folder();
    EXPECT_TRUE(std::filesystem::exists(folder / "common_test_data_location"));
}
