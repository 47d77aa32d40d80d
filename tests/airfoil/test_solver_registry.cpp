#include <gtest/gtest.h>

#include <unordered_set>

#include "airfoil/solver_registry.h"
#include "common/errors.h"

using namespace halvane;

TEST(SolverRegistry, TableOrderKeysAndDesignOnlyRows) {
    std::vector<std::string> keys;
    std::vector<std::string> design;
    for (const auto& s : SOLVERS) {
        keys.push_back(s.key);
        if (s.design_only) design.push_back(s.key);
        EXPECT_TRUE(s.available) << s.key;
        EXPECT_FALSE(s.description.empty()) << s.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"xfoil", "eppler", "imai", "theodorsen", "moriya", "moriguchi", "sato",
                                              "sato_eng", "mizuno_bem", "lighthill"}));
    EXPECT_EQ(design, (std::vector<std::string>{"sato", "sato_eng", "lighthill"}));
    EXPECT_EQ(get_solver("sato_eng").capabilities, get_solver("sato").capabilities);
    EXPECT_EQ(get_solver("imai").capabilities[1], "Cm\u2013迎角");  // en dash
    EXPECT_EQ(get_solver("sato").name, "佐藤コード\uff08JP版\uff09");
    EXPECT_EQ(get_solver("theodorsen").category, "等角写像\u30fb非粘性翼型理論");
}

TEST(SolverRegistry, LookupAndDisplayNames) {
    EXPECT_EQ(&get_solver("xfoil"), &SOLVERS[0]);
    EXPECT_EQ(get_solver("xfoil").display_name(), "XFOIL 6.99");
    EXPECT_EQ(get_solver("eppler").display_name(), "Epplerコード PROFIL 1.1");
    EXPECT_EQ(&get_solver("sato"), &SOLVERS[6]);
    EXPECT_EQ(&get_solver("sato_eng"), &SOLVERS[7]);
    EXPECT_THROW(get_solver("Xfoil"), InvalidValue);
    EXPECT_THROW(get_solver(""), InvalidValue);
    const SolverSpec bare("k", "Name", "", "c", false, {}, "d");
    EXPECT_EQ(bare.display_name(), "Name");
    EXPECT_FALSE(bare.design_only);
}

TEST(SolverRegistry, EqualRowsAreEqualAndHashAlike) {
    const SolverSpec a("k", "n", "v", "c", true, {"x", "y"}, "d", true);
    const SolverSpec b("k", "n", "v", "c", true, {"x", "y"}, "d", true);
    const SolverSpec c("k", "n", "v", "c", true, {"y", "x"}, "d", true);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    std::unordered_set<SolverSpec> set(SOLVERS.begin(), SOLVERS.end());
    set.insert(a);
    set.insert(b);
    EXPECT_EQ(set.size(), SOLVERS.size() + 1);
}
