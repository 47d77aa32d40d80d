// The paper's checks of Moriguchi's engine (quadrature table, Morris'
// contradiction, Joukowski and elliptic exactness), the verification
// summary and the results report with its file and console text.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "airfoil_theory/moriguchi1938.h"
#include "common/errors.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::moriguchi;

namespace {

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> k;
    for (auto it = object.begin(); it != object.end(); ++it) k.push_back(it.key());
    return k;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(MoriguchiChecks, QuadratureTable) {
    const Json t = check_p228_table();
    ASSERT_EQ(t["rows"].size(), 9u);
    for (const Json& row : t["rows"]) {
        EXPECT_TRUE(row.contains("err_lambda_vs_printed"));
        EXPECT_TRUE(row.contains("diff_vs_theodorsen"));
    }
    EXPECT_EQ(t["note6_target"], "a_7");
    EXPECT_NEAR(t["note6_diff"].get<double>(), 0.007964, 5e-7);
    ASSERT_EQ(t["note6_neighbour_diffs"].size(), 2u);
    EXPECT_NEAR(t["note6_neighbour_diffs"][0].get<double>(), 0.000875, 5e-7);
    EXPECT_NEAR(t["note6_neighbour_diffs"][1].get<double>(), 0.0000383, 5e-8);
    EXPECT_TRUE(t["note6_supported"].get<bool>());
    EXPECT_NEAR(t["max_printing_error_lambda"].get<double>(), 0.000460, 5e-7);

    EXPECT_EQ(check_p228_table(8)["note6_neighbour_diffs"].size(), 1u);
    const Json t12 = check_p228_table(12);
    const Json& row10 = t12["rows"][9];
    EXPECT_TRUE(row10["theodorsen_a"].is_null());
    EXPECT_FALSE(row10.contains("diff_vs_theodorsen"));
    EXPECT_THROW(check_p228_table(7), InvalidValue);
}

TEST(MoriguchiChecks, MorrisContradiction) {
    EXPECT_NEAR(morris_eta0(0.05), 2.941346, 5e-7);
    EXPECT_NEAR(morris_eta0(0.22), 1.023583, 5e-7);
    for (const double bad : {0.0, 0.5, -0.1, std::nan("")})
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { morris_eta0(bad); }),
                  "ε は 0 < ε < 0.5 でなければならない");
    for (const double none : {0.25, 0.225})
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { morris_eta0(none); }),
                  "この ε では正の大きい根が存在しない");

    const Json m = morris_contradiction();
    EXPECT_EQ(m.size(), 10u);
    EXPECT_NEAR(m["exp_eta0"].get<double>(), 18.9413, 5e-5);
    EXPECT_LT(std::fabs(m["dz_deta_at_eta0"].get<double>()), 1e-13);
    EXPECT_NEAR(m["dOmega_deta_at_eta0"].get<double>(), 0.0055582, 5e-8);
    EXPECT_LT(m["identity_error"].get<double>(), 1e-15);
    EXPECT_NEAR(m["z0"].get<double>(), 9.0804, 5e-5);
    EXPECT_EXACT(m["z0_asymptotic"].get<double>(), 10.0);
}

TEST(MoriguchiChecks, JoukowskiAndEllipse) {
    const Json j = joukowski_check();
    EXPECT_EQ(keys(j), (std::vector<std::string>{"exact", "exact_beta_deg", "paper", "fourier"}));
    EXPECT_EQ(keys(j["paper"]), (std::vector<std::string>{"A", "B", "K", "beta_deg", "residual_X", "err_A", "err_B",
                                                          "err_K", "err_beta"}));
    EXPECT_LT(j["fourier"]["err_K"].get<double>(), 1e-13);
    EXPECT_LT(j["fourier"]["err_beta"].get<double>(), 1e-13);
    EXPECT_LT(j["paper"]["err_K"].get<double>(), 1e-4);

    const Json e = elliptic_exact_check();
    for (const char* k : {"err_I", "err_J", "err_I_quadrature", "err_X", "err_Y", "A", "B", "beta"})
        EXPECT_LT(std::fabs(e[k].get<double>()), 1e-14) << k;
    EXPECT_NEAR(e["K"].get<double>(), 0.6, 1e-15);
    // The flat plate and the circle are exact too.
    const Json plate = elliptic_exact_check(0.5, 0.0);
    EXPECT_EXACT(plate["err_I"].get<double>(), 0.0);
    EXPECT_EXACT(plate["err_X"].get<double>(), 0.0);
    EXPECT_NEAR(plate["K"].get<double>(), 0.5, 1e-15);
    EXPECT_NEAR(elliptic_exact_check(0.5, 0.5)["K"].get<double>(), 1.0, 1e-15);
    // Two samples hold the first harmonic only as the dropped Nyquist term.
    const Json two = elliptic_exact_check(0.5, 0.1, 1);
    EXPECT_NEAR(two["err_I"].get<double>(), 0.1, 1e-15);
    EXPECT_NEAR(two["K"].get<double>(), 0.5, 1e-15);
}

TEST(MoriguchiReport, VerificationSummary) {
    const Json v = verify();
    EXPECT_EQ(keys(v), (std::vector<std::string>{"p228_table", "quadrature", "elliptic", "joukowski",
                                                 "thin_airfoil_circular_arc", "morris"}));
    EXPECT_LT(v["quadrature"]["max_err_lambda_formula_vs_exact"].get<double>(), 1e-14);
    EXPECT_LT(v["quadrature"]["max_err_trapezoid_vs_lambda_formula"].get<double>(), 1e-14);
    ASSERT_EQ(v["thin_airfoil_circular_arc"].size(), 3u);
    EXPECT_EXACT(v["thin_airfoil_circular_arc"][1]["expected"].get<double>(), -0.08);
    for (const Json& row : v["thin_airfoil_circular_arc"]) EXPECT_LT(row["error"].get<double>(), 1e-11);
}

TEST(MoriguchiReport, ResultsMap) {
    const Json all = compute_all(64, 3, false);
    EXPECT_EQ(keys(all), (std::vector<std::string>{"paper", "naca4412_mapping", "zero_lift_angle_deg",
                                                   "moriya_formula", "thin_airfoil", "lift",
                                                   "surface_velocity_alpha0", "leading_edge", "verification"}));
    EXPECT_EQ(all["paper"], paper());
    EXPECT_EQ(all["naca4412_mapping"].size(), 11u);
    EXPECT_EQ(all["surface_velocity_alpha0"].size(), 13u);
    EXPECT_EXACT(all["surface_velocity_alpha0"][12]["zeta"].get<double>(), 120 * std::numbers::pi / 64);
    EXPECT_EQ(keys(all["surface_velocity_alpha0"][0]),
              (std::vector<std::string>{"zeta", "x", "y", "v_over_V", "f", "g", "h", "k"}));
    ASSERT_EQ(all["lift"].size(), 4u);
    const double angles[] = {-4.0, 0.0, 4.0, 8.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EXACT(all["lift"][i]["alpha_deg"].get<double>(), angles[i]);
        EXPECT_NEAR(all["lift"][i]["C_a"].get<double>(), 2 * all["lift"][i]["Gamma"].get<double>(), 1e-15);
    }
    EXPECT_NEAR(all["leading_edge"]["r_over_c_naca4412"].get<double>(), 0.01586736, 1e-15);
    EXPECT_EXACT(all["leading_edge"]["dy_dzeta_TE"].get<double>(), 0.0);
    EXPECT_EQ(all["thin_airfoil"]["beta_deg"], all["zero_lift_angle_deg"]["thin_airfoil_theory"]);

    const Json full = compute_all();
    EXPECT_EQ(full["surface_velocity_alpha0"].size(), 180u);
    EXPECT_EQ(full["naca4412_mapping"].size(), 18u);
}

TEST(MoriguchiReport, FileAndConsole) {
    const halvane::testing::DecimalCommaLocale comma;  // numbers keep their point
    halvane::testing::TempDir dir;
    const std::string path = (dir / "report.json").string();
    std::ostringstream console;
    const Json results = main(path, console);

    const std::string text = halvane::testing::read_file(path);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 14), "{\n  \"paper\": {");
    EXPECT_NE(text.find("\"2\": \"J. Morris"), std::string::npos);
    EXPECT_NE(text.find("二次元ポテンシャル論"), std::string::npos);  // UTF-8, not escaped
    EXPECT_NE(text.find("\"residual_history\": [\n"), std::string::npos);
    const Json back = parse_json(text);
    EXPECT_EQ(keys(back), keys(results));
    EXPECT_EQ(keys(back["verification"]), keys(results["verification"]));
    EXPECT_EQ(back, results);

    const std::vector<std::string> lines = lines_of(console.str());
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], "=== 檢證 ===");
    EXPECT_TRUE(lines[1].starts_with("[p.228] λ_n 計算値 vs 印刷値 最大差       : 0.00046"));
    EXPECT_TRUE(lines[2].ends_with("→ 疑義は支持: True"));
    EXPECT_NE(lines[2].find(" / 近傍 ['8."), std::string::npos);
    EXPECT_TRUE(lines[7].starts_with("        fit=paper   err_A="));
    EXPECT_TRUE(lines[9].starts_with("[p.229] 圓弧キャンバー h=0.02: tanβ=-0.040000 (古典解 -0.040000, 誤差 "));
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "=== NACA 4412 (p.227 の作例) ===");
    EXPECT_TRUE(lines[17].starts_with("逐次近似 12 回: A="));
    EXPECT_EQ(lines[19], "零揚力角 β [deg]");
    EXPECT_EQ(lines[20].substr(0, 33), "    successive_approximation     ");
    EXPECT_EQ(lines[20].size(), 4u + 28 + 1 + 9);
    EXPECT_TRUE(lines[24].ends_with(" /rad (薄翼 2π = 6.2832)"));
    EXPECT_EQ(lines[25], "前縁 (dy/dζ₀)_LE = √(rK₀) = 0.089071  (r/c=0.01587),  後縁 (dy/dζ₀)_TE = 0.0");
    EXPECT_EQ(lines[27], "→ " + path + " に書き出しました");

    // Run again: the file is replaced. A missing folder: nothing written
    // or printed.
    std::ostringstream again;
    main(path, again);
    EXPECT_EQ(halvane::testing::read_file(path), text);
    std::ostringstream none;
    EXPECT_THROW(main((dir / "missing" / "r.json").string(), none), FileNotFound);
    EXPECT_TRUE(none.str().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
