// The Lippisch command line (`halvane lippisch ...`): usage errors, the table
// reader, the text and JSON output and the worked example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/test_support.h"
#include "wing/lippisch_cli.h"

using namespace halvane;
using namespace halvane::wing::lippisch;
using halvane::testing::TempDir;

namespace {

struct CliRun {
    int status = 0;
    std::string out, err;
};

CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun r;
    r.status = run_command_line(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string write(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(LippischCli, UsageErrorsExitTwoWithStdoutEmpty) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"flat"},
                                               {"--json"},
                                               {"null"},
                                               {"demo", "--json"},
                                               {"demo", "--example"},
                                               {"normal", "-n", "abc"},
                                               {"normal", "--cl", "nan"},
                                               {"normal", "--eta", "inf"},
                                               {"aileron", "--beta=-inf"},
                                               {"normal", "--stages"},
                                               {"roll", "--cl", "1"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, USAGE_STATUS) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage: halvane lippisch"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("error: "), std::string::npos);
    }
    const CliRun help = run({"normal", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--cl CL"), std::string::npos);

    const char* argv[] = {"halvane", "lippisch", "demo"};
    EXPECT_TRUE(is_lippisch_command_line(3, argv));
    EXPECT_FALSE(is_lippisch_command_line(1, argv));
}

TEST(LippischCli, TableReader) {
    TempDir dir;
    const std::string good =
        write(dir, "good.csv", "\xEF\xBB\xBF# y, t\n0.0, 0.3\n\n0.5;0.25 # Mitte\n0.75\t0.2\n1,,0.1, 9\n");
    const auto [ys, vs] = read_table(good);
    ASSERT_EQ(ys.size(), 4);
    EXPECT_EXACT(ys[1], 0.5);
    EXPECT_EXACT(vs[1], 0.25);
    EXPECT_EXACT(vs[2], 0.2);
    EXPECT_EXACT(ys[3], 1.0);
    EXPECT_EXACT(vs[3], 0.1);

    const std::string one_field = write(dir, "one.csv", "0 0.3\n 0.5   # halb\n1 0\n");
    try {
        read_table(one_field);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), one_field + ": zwei Spalten erwartet, gefunden: '0.5'");
    }
    const std::string one_row = write(dir, "row.csv", "0 0.3\n");
    EXPECT_THROW(
        {
            try {
                read_table(one_row);
            } catch (const InvalidValue& e) {
                EXPECT_EQ(std::string(e.what()), one_row + ": zu wenige Zeilen");
                throw;
            }
        },
        InvalidValue);
    const std::string header = write(dir, "header.csv", "y, t\n0 0.3\n1 0\n");
    try {
        read_table(header);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_NE(std::string(e.what()).find(header), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("y, t"), std::string::npos);
    }
    // nan and inf are no table values.
    for (const char* row : {"0.5 nan", "inf 0.2"}) {
        const std::string bad = write(dir, "bad.csv", std::string("0 0.3\n") + row + "\n1 0\n");
        try {
            read_table(bad);
            FAIL() << row;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), bad + ": keine Zahl in '" + row + "'");
        }
    }
    EXPECT_THROW(read_table((dir / "missing.csv").string()), FileNotFound);
    EXPECT_THROW(read_table(write(dir, "latin.csv", "0 0.3\n1 0 \xE9\n")), FileNotFound);
    EXPECT_THROW(read_table(dir.path().string()), FileNotFound);
    // A file past the cap is refused from its size, before it is read.
    const std::string big = write(dir, "big.csv", "0 0.3\n1 0\n");
    std::filesystem::resize_file(big, MAX_TABLE_BYTES + 1);
    try {
        read_table(big);
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), big + ": Datei zu gross (hoechstens 16 MiB)");
    }
    // A device that never ends is read up to the cap only.
    EXPECT_THROW(read_table("/dev/zero"), InvalidValue);
}

TEST(LippischCli, JsonOutputAndTextTables) {
    TempDir dir;
    const std::string chord = write(dir, "chord.csv", "0 0.3\n0.5 0.25\n1 0\n");
    const CliRun json = run({"normal", "--chord", chord, "--stations", "0, 0.5 1", "--json", "-n", "360"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(json.out.back(), '\n');
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(parsed.begin().key(), "kind");
    EXPECT_EQ(parsed["y"].size(), 3u);
    EXPECT_TRUE(parsed["ca"][2].is_null());
    EXPECT_GT(parsed["ca"][0].get<double>(), 0.5);
    EXPECT_EXACT(parsed["cl"].get<double>(), 1.0);
    EXPECT_NE(json.out.find("\n \"kind\": \"normal\""), std::string::npos);

    const CliRun text = run({"roll", "--stations", "0,0.5,1"});
    ASSERT_EQ(text.status, 0);
    std::istringstream lines(text.out);
    std::string first, second, heading;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, heading);
    EXPECT_EQ(first.rfind("# normale Rollverteilung   (alpha_qm/y)/a_2 = -", 0), 0u) << first;
    EXPECT_EQ(second.rfind("# a_n/a_2 (letzte Stufe): a4/a2=", 0), 0u) << second;
    EXPECT_NE(heading.find("ca*t_q/a2 (4)"), std::string::npos) << heading;  // four stages by default

    const CliRun aileron = run({"aileron", "--json"});
    EXPECT_EXACT(nlohmann::ordered_json::parse(aileron.out)["beta_deg"].get<double>(), 10.0);

    // A failing table leaves standard output empty.
    std::ostringstream out, err;
    EXPECT_THROW(run_command_line({"null", "--twist", (dir / "none.csv").string()}, out, err), FileNotFound);
    EXPECT_TRUE(out.str().empty());
    EXPECT_THROW(run_command_line({"normal", "-n", "5"}, out, err), InvalidValue);
    EXPECT_TRUE(out.str().empty());
    // A grid or a stage count past the library's bounds is refused before any work.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"normal", "-n", "100001"}, {"demo", "-n", "100001"}, {"roll", "--stages", "101"},
             {"aileron", "--stages", "101"}}) {
        EXPECT_THROW(run_command_line(args, out, err), InvalidValue) << args[1] << ' ' << args[2];
    }
    EXPECT_TRUE(out.str().empty());

    // Degrees and radians give the same null distribution.
    const std::string deg = write(dir, "deg.csv", "0 0\n1 -3\n");
    const std::string rad = write(dir, "rad.csv", "0 0\n1 " + std::to_string(-3.0 * std::numbers::pi / 180.0) + "\n");
    const auto a = nlohmann::json::parse(run({"null", "--twist", deg, "--deg", "--json"}).out);
    const auto b = nlohmann::json::parse(run({"null", "--twist", rad, "--json"}).out);
    EXPECT_NEAR(a["epsilon"].get<double>(), b["epsilon"].get<double>(), 1e-6);

    // The text of either command prints the numbers of its JSON: eps in
    // radians and degrees, a_2 and the roll angles of the aileron.
    const std::string null_text = run({"null", "--twist", deg, "--deg"}).out;
    const double eps = a["epsilon"].get<double>();
    ASSERT_EQ(null_text.rfind("# Nullverteilung   eps = ", 0), 0u) << null_text;
    EXPECT_NEAR(std::stod(null_text.substr(null_text.find("eps = ") + 6)), eps, 1e-6);
    EXPECT_NEAR(std::stod(null_text.substr(null_text.find(" rad = ") + 7)), eps * 180.0 / std::numbers::pi, 1e-4);
    const auto aileron_json = nlohmann::json::parse(run({"aileron", "--beta", "5", "--json"}).out);
    const std::string aileron_text = run({"aileron", "--beta", "5"}).out;
    ASSERT_EQ(aileron_text.rfind("# Rollnullverteilung Querruder   beta = 5", 0), 0u) << aileron_text;
    for (const auto& [label, key] : {std::pair{"# a_2 = ", "a2"}, std::pair{"alpha_qm/y = ", "alpha_qm_over_y"},
                                      std::pair{"(alpha_qm/y)/a_2 = ", "roll_angle_over_a2"}}) {
        const std::size_t at = aileron_text.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        ASSERT_TRUE(aileron_json.contains(key)) << key;
        EXPECT_NEAR(std::stod(aileron_text.substr(at + std::string(label).size())), aileron_json[key].get<double>(), 1e-4)
            << label;
    }
}

// A wing given by a constant xi is elliptic, t = sin phi/(2 pi eta xi): its
// normal distribution is the ellipse itself, c_a t/a_1 = sin phi at every
// stage, with c_a = c_a_ges across the span, F = 1/(4 eta xi), Lambda = 4/F
// and alpha_m/a_1 = xi + 1/8 (eq. 12 with the xi constant). The text the
// command prints carries those numbers.
TEST(LippischCli, NormalTextOfAnEllipticWingGivenByItsXi) {
    TempDir dir;
    const double xi = 0.5, eta = 0.89, cl = 0.8;
    const std::string table = write(dir, "xi.csv", "0 0.5\n0.4 0.5\n1 0.5\n");
    const CliRun r = run({"normal", "--xi", table, "--cl", "0.8", "--stations", "0 0.5 0.8"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    auto number_after = [](const std::string& text, const std::string& label) {
        const std::size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << label << " in " << text;
        return at == std::string::npos ? NAN : std::stod(text.substr(at + label.size()));
    };
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("# Normalverteilung   F = ", 0), 0u) << line;
    EXPECT_NEAR(number_after(line, "F = "), 1.0 / (4.0 * eta * xi), 2e-4);
    EXPECT_NEAR(number_after(line, "Lambda = "), 16.0 * eta * xi, 2e-3);
    std::getline(lines, line);
    EXPECT_NEAR(number_after(line, "alpha_m/a_1 = "), xi + 0.125, 2e-4);
    std::getline(lines, line);  // the coefficients
    std::getline(lines, line);
    EXPECT_NE(line.find("ca*t/a1 (4)"), std::string::npos) << line;
    EXPECT_NE(line.find("ca*t (cl=0.8)"), std::string::npos) << line;
    int rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<double> v;
        for (double x; fields >> x;) v.push_back(x);
        ASSERT_EQ(v.size(), 7u) << line;  // y, four stages, ca*t, ca
        const double ellipse = std::sqrt(1.0 - v[0] * v[0]);
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(v[static_cast<size_t>(k)], ellipse, 1e-3) << line;
        EXPECT_NEAR(v[6], cl, 1e-3) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 3);
}

TEST(LippischCli, DemoPrintsFortyEightLines) {
    const CliRun demo = run({"demo", "-n", "360"});
    ASSERT_EQ(demo.status, 0);
    EXPECT_EQ(std::count(demo.out.begin(), demo.out.end(), '\n'), 48);
    std::ostringstream out;
    const Json result = run_demo(720, out);
    EXPECT_NEAR(result["alpha_m_over_a1"].get<double>(), 0.6997, 5e-5);
    EXPECT_NEAR(result["a2"].get<double>(), -0.4627, 5e-5);
    EXPECT_NE(out.str().find("F = 0.4873 (Tafel I: 0.4894), Lambda = 8.208 (8.173), eta = 0.89"), std::string::npos);
    EXPECT_NE(out.str().find("(Aufsatz, m = 2: -1.6412)"), std::string::npos);
}
