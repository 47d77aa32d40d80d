// Where the catalogue finds XFOIL: a program the search found is remembered
// but gives way to one named later through XFOIL_PATH; the user's choice
// (or a path stored before the rule) is tried first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "airfoil/database.h"
#include "airfoil/xfoil_location.h"
#include "support/test_support.h"

namespace halvane {
namespace {

class XfoilLocation : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        for (const char* name : {"a", "b", "c"}) {
            std::filesystem::create_directories(dir / name);
            std::ofstream(dir / name / "xfoil") << "#!/bin/sh\n";
            std::filesystem::permissions(dir / name / "xfoil", std::filesystem::perms::owner_all);
        }
        const char* old = std::getenv("XFOIL_PATH");
        if (old) saved_ = old;
    }
    void TearDown() override {
        if (saved_) {
            setenv("XFOIL_PATH", saved_->c_str(), 1);
        } else {
            unsetenv("XFOIL_PATH");
        }
    }
    std::string program(const char* name) const { return std::filesystem::canonical(dir / name / "xfoil").string(); }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    std::optional<std::string> saved_;
};

TEST_F(XfoilLocation, AFoundProgramGivesWayToALaterXfoilPathButAChosenOneDoesNot) {
    setenv("XFOIL_PATH", program("a").c_str(), 1);
    ASSERT_EQ(xfoil_location::resolve(db), program("a"));
    EXPECT_EQ(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY), program("a"));
    EXPECT_EQ(database::get_setting(db, xfoil_location::FOUND_KEY), "1");

    setenv("XFOIL_PATH", program("b").c_str(), 1);
    EXPECT_EQ(xfoil_location::resolve(db), program("b"));
    EXPECT_EQ(database::get_setting(db, database::XFOIL_EXECUTABLE_KEY), program("b"));

    xfoil_location::choose(db, program("c"));
    EXPECT_EQ(xfoil_location::find(db), program("c"));
    // A chosen program that has gone: the driver's own order again.
    std::filesystem::remove(dir / "c" / "xfoil");
    EXPECT_EQ(xfoil_location::find(db), program("b"));
}

TEST_F(XfoilLocation, APathStoredBeforeTheRuleIsTriedFirst) {
    database::set_setting(db, database::XFOIL_EXECUTABLE_KEY, program("a"));
    setenv("XFOIL_PATH", program("b").c_str(), 1);
    EXPECT_EQ(xfoil_location::find(db), program("a"));
}

}  // namespace
}  // namespace halvane
