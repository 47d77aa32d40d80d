// A Jones result as CSV: the rows of each version and the bytes on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "optimisation/jones_csv.h"
#include "support/test_support.h"

namespace halvane::jones {
namespace {

using Rows = std::vector<std::vector<std::string>>;

JonesResult basic_result(int n) {
    JonesResult r;
    r.y = Eigen::ArrayXd::LinSpaced(n, -1.0, 1.0);
    r.gamma = Eigen::ArrayXd::Constant(n, 0.1);
    r.lift_per_span = Eigen::ArrayXd::Constant(n, 2.5);
    r.downwash = Eigen::ArrayXd::Constant(n, 1e-5);
    r.local_induced_drag = Eigen::ArrayXd::Constant(n, NAN);
    r.log = "行1\n\nRe = 120,000 〜 350,000";
    return r;
}

TEST(JonesCsv, BasicResultHasFiveColumnsAndNoStations) {
    const Rows rows = jones_csv_rows(basic_result(401));
    ASSERT_EQ(rows.size(), 1u + 3 + 1 + 1 + 401);
    EXPECT_EQ(rows[0], std::vector<std::string>{"構造重量を制約条件とする誘導抵抗最小翼平面形の解析解"});
    EXPECT_EQ(rows[2], std::vector<std::string>{""});
    EXPECT_TRUE(rows[4].empty());
    EXPECT_EQ(rows[5], (std::vector<std::string>{"y[m]", "Γ[m2/s]", "揚力[N/m]", "吹き下ろし[m/s]", "局所誘導抵抗[N/m]"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{"-1.0", "0.1", "2.5", "1e-05", "nan"}));
    EXPECT_EQ(rows.back()[0], "1.0");
}

TEST(JonesCsv, PlanformVersionsAddColumnsAndBreakStations) {
    JonesResult r = basic_result(5);
    r.chord = Eigen::ArrayXd::Constant(5, 0.75);
    r.cl = Eigen::ArrayXd::Constant(4, 0.9);  // the table stops at the shortest array
    r.reynolds = Eigen::ArrayXd::Constant(5, 350000.0);
    r.station_y = Eigen::ArrayXd::LinSpaced(3, 0.0, 1.0);
    r.station_chord = Eigen::ArrayXd::LinSpaced(3, 1.0, 0.5);
    const Rows rows = jones_csv_rows(r);
    EXPECT_EQ(rows[5].size(), 8u);
    EXPECT_EQ(rows[5][5], "コード[m]");
    EXPECT_EQ(rows[5][7], "Reynolds数");
    EXPECT_EQ(rows[6][7], "350000.0");
    ASSERT_EQ(rows.size(), 6u + 4 + 1 + 1 + 3);
    EXPECT_TRUE(rows[10].empty());
    EXPECT_EQ(rows[11], (std::vector<std::string>{"折れ点 y[m]", "コード[m]"}));
    EXPECT_EQ(rows[13], (std::vector<std::string>{"0.5", "0.75"}));
}

TEST(JonesCsv, FileBytesAndAFailedWriteKeepsTheOldFile) {
    testing::TempDir dir;
    const auto path = dir.path() / "jones.csv";
    write_jones_csv(path, basic_result(2));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected =
        "\xEF\xBB\xBF構造重量を制約条件とする誘導抵抗最小翼平面形の解析解\r\n行1\r\n\"\"\r\n\"Re = 120,000 〜 350,000\"\r\n\r\n"
        "y[m],Γ[m2/s],揚力[N/m],吹き下ろし[m/s],局所誘導抵抗[N/m]\r\n-1.0,0.1,2.5,1e-05,nan\r\n1.0,0.1,2.5,1e-05,nan\r\n";
    EXPECT_EQ(bytes, expected);

    // A target that cannot be replaced (a folder) stays as it was.
    const auto blocked = dir.path() / "blocked.csv";
    std::filesystem::create_directory(blocked);
    std::ofstream(blocked / "keep.txt") << "old";
    EXPECT_ANY_THROW(write_jones_csv(blocked, basic_result(2)));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_TRUE(std::filesystem::exists(blocked / "keep.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 2);
}

}  // namespace
}  // namespace halvane::jones
