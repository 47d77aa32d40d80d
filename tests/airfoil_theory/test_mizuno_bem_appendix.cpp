// The appendix reader, the printed-output parser, the verification report,
// the JSON summary and the console report of the boundary-element engine, on
// transcriptions written here (the book's pages are not part of the
// program): the "printed" numbers are the solver's own, rounded as a
// printer would, so the report's bookkeeping can be checked exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "airfoil_theory/mizuno_bem.h"
#include "airfoil_theory/mizuno_bem_analysis.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "mizuno_test_sections.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::mizuno_bem;

namespace {

std::string numbered(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) out += cformat("%3zu: ", k + 1) + lines[k] + (k + 1 < lines.size() ? "\n" : "");
    return out;
}

std::string block(const std::vector<std::string>& lines, const std::string& options = "") {
    return "\\begin{Verbatim}" + options + "\n" + numbered(lines) + "\n\\end{Verbatim}\n";
}

// A closed Kármán–Trefftz section in twenty elements, turned so that the
// trailing edge lies on the -10 degree line as in the book.
Case karman_case() {
    const halvane::testing::KarmanTrefftzLoop kt(2000);
    return Case{"kt", 1.0, 10.0, mizuno_bem_analysis::closed_resample(kt.coordinates, 20)};
}

std::vector<std::string> printed_output(const Case& c, bool labels = true) {
    std::vector<std::string> lines;
    if (labels) {
        lines.push_back(cformat("  一様流速 = %.4f", c.u_vel));
        lines.push_back(cformat("  流入角   = %.4f", c.u_ang));
    }
    lines.push_back("   番号      x          y          γ");
    for (const Result::Row& r : sng_b(c).table())
        lines.push_back(cformat("  %3d  %9.4f  %9.4f  %+.10E", r.number, r.x, r.y, r.gamma));
    return lines;
}

std::string transcription() {
    const Case k = karman_case();
    std::vector<std::string> input{cformat("%.4f", k.u_vel), cformat("%.4f", k.u_ang)};
    for (const auto& z : k.z) input.push_back(cformat("%.10f %.10f", z.real(), z.imag()));
    return "\\section{付2.3}\nText outside the blocks.\n" +
           block({"program sng_b;", "  { calc2 }", "begin", "end."}) + block(printed_output(CASE_FLAT_PLATE_4())) +
           block(input, "[fontsize=\\small]") + block(printed_output(k));
}

std::filesystem::path write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(MizunoAppendix, ReadsTheFourListingsAndTheirNumbers) {
    halvane::testing::TempDir dir;
    const Document doc = load_document(write(dir / "a.tex", transcription()));
    ASSERT_EQ(doc.listings.size(), 4u);
    EXPECT_EQ(doc.listings.begin()->first, "リスト付2.3.4");
    const Listing& program = doc["リスト付2.3.4"];
    EXPECT_EQ(program.filename, "SNG_B.PAS");
    EXPECT_EQ(program.kind, "pascal");
    EXPECT_EQ(program.n_lines(), 4u);
    EXPECT_EQ(program.lines[1], "  { calc2 }");  // indentation kept, one blank after the colon dropped
    EXPECT_EQ(program.text(), "program sng_b;\n  { calc2 }\nbegin\nend.");
    EXPECT_EQ(doc["リスト付2.3.6"].n_lines(), 23u);
    EXPECT_THROW(doc["リスト付9"], InvalidValue);

    // CR LF and lone CR read as line feeds.
    std::string crlf = transcription();
    for (size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2) crlf.replace(p, 1, "\r\n");
    EXPECT_EQ(load_document(write(dir / "crlf.tex", crlf))["リスト付2.3.6"].lines,
              doc["リスト付2.3.6"].lines);

    // Numbers of a line, as the printed listings hold them.
    Listing l{"n", "", "", "", "input", {"  1.0000000000E+00  -2.5", "calc2 2.3.6 1. .5 +1.5D+02", "none", "１２"}};
    const auto nums = l.numbers();
    EXPECT_EXACT(nums[0], (std::vector<double>{1.0, -2.5}));
    EXPECT_EXACT(nums[1], (std::vector<double>{2.0, 2.3, 0.6, 1.0, 0.5, 150.0}));
    EXPECT_TRUE(nums[2].empty());
    EXPECT_EXACT(nums[3], std::vector<double>{12.0});  // full-width digits are digits
}

TEST(MizunoAppendix, RefusesBadTranscriptions) {
    halvane::testing::TempDir dir;
    const std::string b = block({"a"});
    const auto message = [&](const std::string& text) {
        return halvane::testing::error_message<InvalidValue>([&] { load_document(write(dir / "x.tex", text)); });
    };
    EXPECT_EQ(message(b + b + b), "Verbatim ブロック数が想定と違う: 3");
    EXPECT_EQ(message(b + b + b + b + b), "Verbatim ブロック数が想定と違う: 5");
    // A blank after the name, or a ']' inside the options, is no block.
    EXPECT_EQ(message(b + b + b + "\\begin{Verbatim} \n  1: a\n\\end{Verbatim}\n"), "Verbatim ブロック数が想定と違う: 3");
    EXPECT_EQ(message(b + b + b + "\\begin{Verbatim}[a]b]\n  1: a\n\\end{Verbatim}\n"), "Verbatim ブロック数が想定と違う: 3");

    const std::string gap = "\\begin{Verbatim}\n1: a\n2: b\n4: c\n5: d\n6: e\n7: f\n8: g\n9: h\n\\end{Verbatim}\n";
    EXPECT_EQ(message(b + gap + b + b), "リスト付2.3.5: 行番号が不連続 [(3, 4), (4, 5), (5, 6), (6, 7), (7, 8)]");
    const std::string empty_line = "\\begin{Verbatim}\n1: a\n\n3: c\n\\end{Verbatim}\n";
    EXPECT_EQ(message(empty_line + b + b + b), "リスト付2.3.4: 行番号が不連続 [(2, -1)]");

    EXPECT_EQ(halvane::testing::error_message<InvalidValue>(
                  [&] { load_document(write(dir / "bad.tex", b + b + "\xff\xfe" + b + b)); }),
              "UTF-8 として読めません: " + (dir / "bad.tex").string());
    EXPECT_THROW(load_document(dir / "missing.tex"), FileNotFound);

    const auto [body, nums] = split_numbered("  3: \n12:    begin  \n12:x\nplain");
    EXPECT_EQ(body, (std::vector<std::string>{"", "   begin", "x", "plain"}));
    EXPECT_EQ(nums, (std::vector<long long>{3, 12, 12, -1}));
}

TEST(MizunoAppendix, PrintedOutputParser) {
    const Listing l{"o", "", "", "", "output",
                    {"一様流速 = 1.5 = m/s", "流入角 = 5", "一様流速 流入角 = 2.0", "  3  0.4924  -0.0868  +1.2E+00",
                     "3. 1 2 3", "+3 1 2 3", "1 2 3 4 5", "header"}};
    const PrintedOutput p = parse_printed_output(l);
    EXPECT_EXACT(p.u_vel, 2.0);  // the later speed line wins; a line with both labels sets the speed
    EXPECT_EXACT(p.u_ang, 5.0);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].number, 3);
    EXPECT_EXACT(p.rows[0].gamma, 1.2);
    EXPECT_FALSE(parse_printed_output(Listing{"o", "", "", "", "output", {"1 0 0 0"}}).u_vel.has_value());
    EXPECT_THROW(parse_printed_output(Listing{"o", "", "", "", "output", {"一様流速 1.0"}}), InvalidValue);
    EXPECT_THROW(parse_printed_output(Listing{"o", "", "", "", "output", {"1 0 x 0"}}), InvalidValue);
}

TEST(MizunoAppendix, BuiltInCasesAndVerification) {
    // No transcription beside the program: the Kármán–Trefftz case is absent,
    // the plates are there.
    EXPECT_FALSE(CASE_KARMAN_TREFFTZ().has_value());
    const Case& p = CASE_FLAT_PLATE_4();
    const Case& e = CASE_FLAT_PLATE_4_EXACT();
    for (size_t k = 0; k < 5; ++k) EXPECT_LT(std::abs(p.z[k] - e.z[k]), 5e-5 * std::sqrt(2.0));
    EXPECT_NEAR(std::abs(e.z[0]), 1.0, 1e-15);

    halvane::testing::TempDir dir;
    const Document doc = load_document(write(dir / "a.tex", transcription()));
    const Case k = karman_trefftz_case(doc);
    EXPECT_EQ(k.z.size(), 21u);
    EXPECT_EXACT(k.u_ang, 10.0);

    const Json r = verify_all(doc);
    EXPECT_EQ(r.size(), 5u);
    const Json& plate = r["cases"]["平板翼4分割"];
    const Json& kt = r["cases"]["カルマン・トレフツ翼型20分割"];
    EXPECT_EQ(plate.size(), 17u);
    EXPECT_TRUE(plate["gamma_matches_book"].get<bool>());
    EXPECT_TRUE(plate["coords_match_book"].get<bool>());
    EXPECT_EXACT(plate["u_vel_printed"].get<double>(), 1.0);
    EXPECT_TRUE(kt["gamma_matches_book"].get<bool>());
    EXPECT_TRUE(kt["closed_airfoil"].get<bool>());
    EXPECT_EQ(kt["gamma"].size(), 21u);
    // The misprinted constant cannot reproduce the closed section.
    const Json& evidence = r["errata_evidence"]["227行目の定数"];
    EXPECT_LT(evidence["comp(1,0)_max_abs_diff"].get<double>(), 1e-8);
    EXPECT_GT(evidence["comp(-1,0)_max_abs_diff"].get<double>(), 0.1);
    const Json& claims = r["text_claims"];
    EXPECT_TRUE(claims["平板翼の要素長さ0.5"]["ok"].get<bool>());
    EXPECT_NEAR(claims["γは離散渦の約2倍(=1/要素長さ)"]["factor"].get<double>(), 2.0000320, 1e-7);
    EXPECT_NEAR(claims["平板翼: 薄翼理論 Γ=πcU sinα"]["theory"].get<double>(), 1.0910636785, 1e-10);
    EXPECT_TRUE(claims["閉じた翼型ではγ[1]+γ[n+1]=0"]["ok"].get<bool>());
    // The trailing edge of the document's own airfoil.
    EXPECT_EXACT(claims["カルマン・トレフツ翼型は閉じた翼型(289-291行目)"]["te_gap"].get<double>(), 0.0);
    EXPECT_EQ(r["errata"][0]["line"].get<int>(), 227);
    EXPECT_EQ(ERRATA()[0].printed.size(), 39u);
}

TEST(MizunoAppendix, SummaryAndConsoleReport) {
    halvane::testing::TempDir dir;
    const std::filesystem::path tex = write(dir / "a.tex", transcription());
    const Document doc = load_document(tex);
    const std::filesystem::path out = export_json(dir / "summary.json", doc);
    EXPECT_EQ(out, dir / "summary.json");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\n \"listings\": {"), std::string::npos);  // one blank per level
    EXPECT_NE(text.str().find("カルマン"), std::string::npos);             // no \u escapes
    const Json j = Json::parse(text.str());
    std::vector<std::string> keys;
    for (const auto& [key, v] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "listings", "input_data", "errata", "verification"}));
    EXPECT_EQ(j["source"]["tex"], "a.tex");
    EXPECT_EQ(j["input_data"]["hei4.dat"].size(), 4u);
    EXPECT_EQ(j["input_data"]["kar20.dat"]["nodes"].size(), 21u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);  // the transcription and the summary: no temporary left behind

    std::ostringstream report;
    print_report(report, doc, dir / "again.json");
    const std::string s = report.str();
    EXPECT_NE(s.find("  リスト付2.3.4    SNG_B.PAS    pascal     4 行  行番号連番OK"), std::string::npos);
    EXPECT_NE(s.find("再計算: 平板翼4分割  →  リスト付2.3.5"), std::string::npos);
    EXPECT_NE(s.find("  分割数 n_sng            = 4   閉じた翼型 = False"), std::string::npos);
    EXPECT_NE(s.find("      印刷 : csub(comp(-1,0)^,"), std::string::npos);
    EXPECT_NE(s.find("→ まとめを書き出し: " + (dir / "again.json").string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "again.json"));

    // The command line: usage, a missing transcription, a whole run.
    const std::string json_arg = (dir / "cli.json").string(), tex_arg = tex.string();
    const char* usage[] = {"halvane", "mizuno-bem-report"};
    EXPECT_TRUE(is_report_command_line(2, usage));
    EXPECT_EQ(report_main(2, usage), 2);
    const std::string missing = (dir / "none.tex").string();
    const char* absent[] = {"halvane", "mizuno-bem-report", json_arg.c_str(), missing.c_str()};
    EXPECT_EQ(report_main(4, absent), 1);
    const char* whole[] = {"halvane", "mizuno-bem-report", json_arg.c_str(), tex_arg.c_str()};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(report_main(4, whole), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("本文記述の検算"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "cli.json"));
}
