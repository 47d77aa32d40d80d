#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/analysis_csv.h"
#include "airfoil/database.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_csv;

namespace {

using halvane::testing::read_file;

std::vector<std::string> names(const std::vector<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& p : paths) out.push_back(p.filename().string());
    return out;
}

// Run 1: XFOIL at Re 200000 with a converged point at 3 degrees (Cp and
// boundary layer), one that did not converge, and a second point at the same
// rounded angle with only a Cp table. Run 2: an inviscid engine, no points.
class RunCsv : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        sqlite::Connection conn(db);
        conn.exec(
            "INSERT INTO airfoils(id, name, filename, point_count, raw_text) VALUES (1, 'NACA 2412', 'n.dat', 0, '');"
            "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL), (2, 'Theodorsen', '1', NULL);"
            "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES "
            "(1, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -1.5, 3.0, 1.5, 160, '2024-05-01 10:00:00'),"
            "(2, 1, 2, 'completed', 1e6, 0.0, 9.0, 1.0, 1.0, 0, 0.0, 0.0, 0.0, 0, '');"
            "INSERT INTO polar_points(id, run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, top_xtr, "
            "bot_xtr, cp_json, bl_json) VALUES "
            "(1, 1, 0, -1.5, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[[1.0, 0.0, 0.5]]', NULL),"
            "(2, 1, 1, 3.0, 1, 3.0, 0.55, 1e-05, 0.004, -0.05, 0.6, 1.0, '[[1.0, 0.0, 0.2], [0.5, 0.06, -0.8]]', "
            "'[[0.0, 1.0, 0.0, 0.0, 0.001, 0.0005, 0.004, 2.5, 0.0, 0.0, 0.0]]'),"
            "(3, 1, 2, 3.001, 1, 3.001, NULL, 0.0, NULL, 0.0, NULL, NULL, '[[1.0, 0.0, 0.1]]', '[]');");
    }
    halvane::testing::TempDir dir;
    Path db = dir / "catalogue.db";
};

const char* const HEADER =
    "\xEF\xBB\xBF# 翼型,NACA 2412\r\n# 解析エンジン,XFOIL 6.99\r\n# Reynolds数,200000.0\r\n# Mach数,0.0\r\n"
    "# Ncrit,9.0\r\n# 強制遷移 x/c 上面・下面,1.0,1.0\r\n# 迎角 [deg] 開始・終了・刻み,-1.5,3.0,1.5\r\n"
    "# パネル数,160\r\n# 解析日時,2024-05-01 10:00:00\r\n";

}  // namespace

TEST_F(RunCsv, ViscousRunGoldenFiles) {
    const Path folder = dir / "out" / "csv";
    const std::vector<Path> written = export_run(db, 1, folder, "NACA 2412");
    EXPECT_EQ(names(written), (std::vector<std::string>{
                                  "NACA_2412_XFOIL_Re200000_polar.csv", "NACA_2412_XFOIL_Re200000_cp_a+3.00.csv",
                                  "NACA_2412_XFOIL_Re200000_bl_a+3.00.csv", "NACA_2412_XFOIL_Re200000_cp_a+3.00_2.csv"}));
    EXPECT_EQ(read_file(written[0]), std::string(HEADER) +
                                         "\r\nalpha_deg,CL,CD,CDp,CM,Top_Xtr,Bot_Xtr,converged\r\n"
                                         ",,,,,,,0\r\n3.0,0.55,1e-05,0.004,-0.05,0.6,1.0,1\r\n3.001,,0.0,,0.0,,,1\r\n");
    EXPECT_EQ(read_file(written[1]), std::string(HEADER) +
                                         "# この表の迎角 [deg],3.0\r\n# CL,0.55\r\n# CD,1e-05\r\n# CM,-0.05\r\n\r\n"
                                         "x/c,y/c,Cp\r\n1.0,0.0,0.2\r\n0.5,0.06,-0.8\r\n");
    EXPECT_NE(read_file(written[2]).find("s,x/c,y/c,Ue/Vinf,Dstar,Theta,Cf,H\r\n0.0,1.0,0.0,0.0,0.001,0.0005,0.004,2.5"),
              std::string::npos);
    EXPECT_NE(read_file(written[3]).find("# この表の迎角 [deg],3.001\r\n# CD,0.0\r\n# CM,0.0\r\n\r\n"),
              std::string::npos)
        << "no CL record for a missing CL; zeros are written";
    EXPECT_EQ(export_run(db, 1, folder, "NACA 2412"), written) << "a second export replaces the same files";
}

TEST_F(RunCsv, InviscidRunAndUnknownRun) {
    const std::vector<Path> written = export_run(db, 2, dir / "out", "");
    EXPECT_EQ(names(written), std::vector<std::string>{"airfoil_Theodorsen_polar.csv"});
    EXPECT_EQ(read_file(written[0]),
              "\xEF\xBB\xBF# 翼型,\r\n# 解析エンジン,Theodorsen 1\r\n# 前提,非粘性・Reynolds数は非適用\r\n"
              "# 迎角 [deg] 開始・終了・刻み,0.0,0.0,0.0\r\n\r\nalpha_deg,CL,CD,CDp,CM,Top_Xtr,Bot_Xtr,converged\r\n");
    try {
        export_run(db, 99, dir / "none");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "解析結果が見つかりません");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

// The name line of a coordinate file is the airfoil's name: one that a
// spreadsheet would compute is written as text, the run's negative numbers as
// numbers.
TEST_F(RunCsv, ANameThatLooksLikeAFormulaIsWrittenAsText) {
    const std::string name = airfoil_coordinates::read_coordinates(
                                 "=HYPERLINK(\"http://example.invalid\",\"NACA 2412\")\n"
                                 "1 0\n0.5 0.05\n0 0\n0.5 -0.05\n1 0\n",
                                 "formula.dat")
                                 .name;
    ASSERT_EQ(name, "=HYPERLINK(\"http://example.invalid\",\"NACA 2412\")");
    const std::vector<Path> written = export_run(db, 1, dir / "out", name);
    ASSERT_EQ(written.size(), 4u);
    for (const Path& file : written) {
        const std::string text = read_file(file);
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF# 翼型,\"'=HYPERLINK(\"\"http://example.invalid\"\",\"\"NACA 2412\"\")\"\r\n", 0), 0u)
            << file;
        EXPECT_NE(text.find("# 迎角 [deg] 開始・終了・刻み,-1.5,3.0,1.5\r\n"), std::string::npos) << file;
    }
    EXPECT_NE(read_file(written[0]).find("3.0,0.55,1e-05,0.004,-0.05,0.6,1.0,1\r\n"), std::string::npos);
    EXPECT_NE(read_file(written[1]).find("0.5,0.06,-0.8\r\n"), std::string::npos);
}

// A name of 40 three-byte characters (120 bytes): the stem must still tell
// the two runs apart, so the second export keeps the first one's files.
TEST_F(RunCsv, TwoRunsOfALongNamedAirfoilKeepApart) {
    sqlite::Connection(db).exec(
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES "
        "(3, 1, 1, 'completed', 300000.0, 0.0, 9.0, 1.0, 1.0, 100, 3.0, 3.0, 0.0, 160, '');"
        "INSERT INTO polar_points(id, run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, top_xtr, "
        "bot_xtr, cp_json, bl_json) VALUES (4, 3, 0, 3.0, 1, 3.0, 0.6, 0.01, 0.005, -0.05, 0.6, 1.0, "
        "'[[1.0, 0.0, 0.3]]', '[[0.0, 1.0, 0.0, 0.0, 0.001, 0.0005, 0.004, 2.5]]');");
    std::string name;
    for (int i = 0; i < 40; ++i) name += "翼";
    const Path folder = dir / "out";
    const std::vector<Path> first = export_run(db, 1, folder, name);
    const std::vector<Path> second = export_run(db, 3, folder, name);
    std::set<Path> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), first.size() + second.size()) << "no file name is shared by the two runs";
    for (const auto& [paths, re] : {std::pair{&first, "200000.0"}, std::pair{&second, "300000.0"}}) {
        for (const Path& p : *paths) {
            EXPECT_LE(p.filename().string().size(), 255u);
            EXPECT_NE(read_file(p).find("# Reynolds数," + std::string(re) + "\r\n"), std::string::npos)
                << p.filename().string() << " still holds its own run";
        }
    }
    EXPECT_NE(first[0].filename().string().find("_XFOIL_Re200000_polar.csv"), std::string::npos);
    EXPECT_NE(second[0].filename().string().find("_XFOIL_Re300000_polar.csv"), std::string::npos);
}

// Runs of one airfoil and engine at one Reynolds number that differ in
// another condition each get files of their own, exported into one folder;
// the run at the usual conditions keeps its plain names.
TEST_F(RunCsv, RunsDifferingInOneConditionKeepApart) {
    struct Case {
        const char* values;  // mach, ncrit, xtr_top, xtr_bot
        const char* stem;
        const char* condition;  // a record only this run's files hold
    };
    const std::vector<Case> cases = {
        {"0.0, 9.0, 1.0, 1.0", "NACA_2412_XFOIL_Re200000", "# Mach数,0.0\r\n# Ncrit,9.0\r\n# 強制遷移 x/c 上面・下面,1.0,1.0\r\n"},
        {"0.3, 9.0, 1.0, 1.0", "NACA_2412_XFOIL_Re200000_M0.3", "# Mach数,0.3\r\n"},
        {"0.0, 5.0, 1.0, 1.0", "NACA_2412_XFOIL_Re200000_N5", "# Ncrit,5.0\r\n"},
        {"0.0, 9.0, 0.3, 1.0", "NACA_2412_XFOIL_Re200000_Xtr0.3-1", "# 強制遷移 x/c 上面・下面,0.3,1.0\r\n"},
        {"0.0, 9.0, 1.0, 0.5", "NACA_2412_XFOIL_Re200000_Xtr1-0.5", "# 強制遷移 x/c 上面・下面,1.0,0.5\r\n"},
        {"0.1, 11.0, 0.2, 0.4", "NACA_2412_XFOIL_Re200000_M0.1_N11_Xtr0.2-0.4", "# Ncrit,11.0\r\n"},
    };
    sqlite::Connection conn(db);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string id = std::to_string(10 + i);
        conn.exec("INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, "
                  "xtr_bot, iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES (" +
                  id + ", 1, 1, 'completed', 200000.0, " + cases[i].values +
                  ", 100, 3.0, 3.0, 0.0, 160, '');"
                  "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cp_json) VALUES (" +
                  id + ", 0, 3.0, 1, 3.0, 0.5, '[[1.0, 0.0, 0.3]]')");
    }
    const Path folder = dir / "one folder";
    std::vector<std::vector<Path>> written;
    for (size_t i = 0; i < cases.size(); ++i) written.push_back(export_run(db, 10 + static_cast<int64_t>(i), folder, "NACA 2412"));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].stem);
        ASSERT_EQ(names(written[i]),
                  (std::vector<std::string>{std::string(cases[i].stem) + "_polar.csv",
                                            std::string(cases[i].stem) + "_cp_a+3.00.csv"}));
        for (const Path& p : written[i])
            EXPECT_NE(read_file(p).find(cases[i].condition), std::string::npos)
                << p.filename().string() << " holds another run";
    }
}

// Runs whose names agree, differing only in what the names do not tell (the
// angles swept, the panel count, a theory's settings), exported one after the
// other into one folder: the later one's files took the earlier one's names
// and replaced them without a word. The later run's names now carry its id;
// an export again of either run replaces its own files under its own names.
TEST_F(RunCsv, RunsOfOneNameExportedIntoOneFolderKeepEachOthersFiles) {
    struct Case {
        const char* what;
        int64_t first;   // exported first, under the plain names
        int64_t second;  // exported next into the same folder
        const char* stem;
    };
    sqlite::Connection(db).exec(
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at, settings_key) VALUES "
        "(30, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, 3.0, 6.0, 3.0, 160, '2024-05-01 10:00:00', NULL),"
        "(31, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -1.5, 3.0, 1.5, 240, '2024-05-01 10:00:00', NULL),"
        "(32, 1, 2, 'completed', 1e6, 0.0, 9.0, 1.0, 1.0, 0, 0.0, 0.0, 0.0, 0, '', '{\"terms\":8}'),"
        "(33, 1, 2, 'completed', 1e6, 0.0, 9.0, 1.0, 1.0, 0, 0.0, 0.0, 0.0, 0, '', '{\"terms\":32}');"
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cp_json, bl_json) VALUES "
        "(30, 0, 3.0, 1, 3.0, 0.61, '[[1.0, 0.0, 0.25]]', '[[0.0, 1.0, 0.0, 0.0, 0.002, 0.001, 0.003, 2.4]]'),"
        "(31, 0, 3.0, 1, 3.0, 0.56, '[[1.0, 0.0, 0.21]]', NULL),"
        "(32, 0, 0.0, 1, 0.0, 0.24, '[[1.0, 0.0, 0.3]]', NULL),"
        "(33, 0, 0.0, 1, 0.0, 0.25, '[[1.0, 0.0, 0.31]]', NULL)");
    const std::vector<Case> cases = {
        {"angles swept", 1, 30, "NACA_2412_XFOIL_Re200000"},
        {"panel count", 1, 31, "NACA_2412_XFOIL_Re200000"},
        {"theory settings", 32, 33, "NACA_2412_Theodorsen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path folder = dir / c.what;
        const std::vector<Path> first = export_run(db, c.first, folder, "NACA 2412");
        std::vector<std::string> first_bytes;
        for (const Path& p : first) first_bytes.push_back(read_file(p));
        const std::vector<Path> second = export_run(db, c.second, folder, "NACA 2412");
        EXPECT_EQ(first[0].filename().string(), std::string(c.stem) + "_polar.csv");
        EXPECT_EQ(second[0].filename().string(),
                  std::string(c.stem) + "_run" + std::to_string(c.second) + "_polar.csv");
        std::set<Path> all(first.begin(), first.end());
        all.insert(second.begin(), second.end());
        EXPECT_EQ(all.size(), first.size() + second.size()) << "a file name is shared by the two runs";
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_TRUE(read_file(first[i]) == first_bytes[i]) << first[i].filename().string() << " was replaced";
        // Each run's export again finds its own files and replaces them.
        EXPECT_EQ(export_run(db, c.first, folder, "NACA 2412"), first);
        EXPECT_EQ(export_run(db, c.second, folder, "NACA 2412"), second);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(all.size()));
    }
    // A polar file edited since its export is kept too: the run's files go
    // under the next free name.
    const Path folder = dir / cases.back().what;
    halvane::testing::write_file(folder / "NACA_2412_Theodorsen_run33_polar.csv", "edited\r\n");
    EXPECT_EQ(names(export_run(db, 33, folder, "NACA 2412")),
              (std::vector<std::string>{"NACA_2412_Theodorsen_run33_2_polar.csv",
                                        "NACA_2412_Theodorsen_run33_2_cp_a+0.00.csv"}));
    EXPECT_EQ(read_file(folder / "NACA_2412_Theodorsen_run33_polar.csv"), "edited\r\n");
}

// The Eppler engine's runs are viscous: their files name their Reynolds
// number, and a transition mode other than its usual 4, and their header
// gives the conditions instead of calling the run inviscid.
TEST_F(RunCsv, EpplerRunsAreViscous) {
    sqlite::Connection(db).exec(
        "INSERT INTO solvers VALUES (3, 'Eppler-PROFIL', '1.1 / Halvane-Eppler 1.0.0', NULL);"
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES "
        "(20, 1, 3, 'completed', 1000000.0, 0.0, 4.0, 1.0, 1.0, 1, -4.0, 14.0, 1.0, 81, ''),"
        "(21, 1, 3, 'completed', 500000.0, 0.0, 4.0, 1.0, 1.0, 1, -4.0, 14.0, 1.0, 81, ''),"
        "(22, 1, 3, 'completed', 500000.0, 0.0, 1.0, 0.4, 0.6, 1, -4.0, 14.0, 1.0, 81, '')");
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {20, "NACA_2412_Eppler-PROFIL_Re1e+06_polar.csv"},
        {21, "NACA_2412_Eppler-PROFIL_Re500000_polar.csv"},
        {22, "NACA_2412_Eppler-PROFIL_Re500000_mu1_Xtr0.4-0.6_polar.csv"},
    };
    for (const auto& [id, name] : cases) {
        const std::vector<Path> written = export_run(db, id, dir / "eppler", "NACA 2412");
        ASSERT_EQ(names(written), std::vector<std::string>{name});
        const std::string text = read_file(written[0]);
        EXPECT_NE(text.find("# Reynolds数,"), std::string::npos) << name;
        EXPECT_EQ(text.find("# 前提"), std::string::npos) << name;
    }
}

TEST(RunCsvNames, SafeNamesStemsAndTags) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NACA 2412", "NACA_2412"}, {"a/b:c", "a_b_c"},  {"...", "airfoil"},     {"", "airfoil"},
        {"x\u3000\ty", "x_y"},      {"_.k._", "k"},     {"a\x01" "b", "a_b"}, {"翼*<型>", "翼_型"},
        {"a\x7f" "b", "a_b"},      {"\u0093NACA\u0094", "NACA"}, {"a\u009b" "b\u00a0c", "a_b_c"}, {"\u00e9\u00a1", "\u00e9\u00a1"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_name(in), out) << in;
    database::RunRecord run;
    run.solver_name = "XFOIL";
    run.ncrit = 9.0;  // XFOIL's usual conditions, which the stem does not name
    run.xtr_top = run.xtr_bot = 1.0;
    for (const auto& [re, stem] : std::vector<std::pair<double, std::string>>{
             {200000, "a_XFOIL_Re200000"}, {1e6, "a_XFOIL_Re1e+06"}, {1.5e6, "a_XFOIL_Re1.5e+06"}, {0, "a_XFOIL"}}) {
        run.reynolds = re;
        EXPECT_EQ(base_name(run, "a"), stem);
    }
    const std::string long_name(200, 'x');
    EXPECT_LE(base_name(run, long_name).size(), 120u);
    // The airfoil part gives way to "_XFOIL" (114 bytes left for it); a
    // character across the cut is left out whole, never cut in half.
    const std::string x113(113, 'x'), x114(114, 'x'), x119(119, 'x');
    EXPECT_EQ(base_name(run, x113 + "翼"), x113 + "_XFOIL") << "no character is cut in half";
    EXPECT_EQ(base_name(run, x119 + "翼"), x114 + "_XFOIL");
    EXPECT_EQ(alpha_tag(3.0), "a+3.00");
    EXPECT_EQ(alpha_tag(-1.5), "a-1.50");
    EXPECT_EQ(alpha_tag(0.0), "a+0.00");
    EXPECT_EQ(alpha_tag(std::nullopt), "a_none");
}
