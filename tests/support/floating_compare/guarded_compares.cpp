// Compiled by the test support_floating_compare_guard (tests/support/
// CMakeLists.txt) with floating_compare.h forced in: as it is it must compile,
// and with REFUSED defined every line marked "refused" must fail, so that the
// guard still holds whatever GoogleTest does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <optional>
#include <string>
#include <utility>
#include <vector>

TEST(FloatingCompare, ExactCompares) {
    const double d = 0.1 * 3;
    const std::vector<double> v{d};
    const Eigen::Vector2d e(d, 1.0);
    EXPECT_EQ(3, 1 + 2);
    EXPECT_EQ(std::string("a"), "a");
    EXPECT_EQ(std::optional<double>(), std::nullopt);
    EXPECT_EQ(std::vector<int>{1}, std::vector<int>{1});
    EXPECT_EXACT(e, e);
    EXPECT_ALL_NEAR(v, std::vector<double>{0.3}, 1e-15);
#ifdef REFUSED
    EXPECT_EQ(d, 0.3);                                       // refused
    ASSERT_EQ(1, d);                                         // refused
    EXPECT_EQ(1.0f, 1);                                      // refused
    EXPECT_EQ(v, v);                                         // refused
    EXPECT_EQ(e, e);                                         // refused
    EXPECT_EQ(std::make_pair(1, d), std::make_pair(1, d));  // refused
    EXPECT_EQ(std::optional<double>(d), d);                  // refused
    EXPECT_THAT(v, ::testing::ElementsAre(0.3));             // refused
#endif
}
