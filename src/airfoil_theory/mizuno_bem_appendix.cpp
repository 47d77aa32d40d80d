// The appendix transcription, the built-in cases, the verification report
// and its JSON summary and console report of the boundary-element engine.
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>

#include "airfoil_theory/mizuno_bem.h"
#include "common/atomic_file.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::mizuno_bem {

namespace {

constexpr double kPi = std::numbers::pi;

const char* const kFlatPlateLabel = "平板翼4分割";
const char* const kKarmanLabel = "カルマン・トレフツ翼型20分割";

struct Meta {
    const char* number;
    const char* title;
    const char* subtitle;
    const char* filename;
    const char* kind;
};
// The expected listings, in the order of their blocks in the file.
constexpr Meta LISTING_META[] = {
    {"リスト付2.3.4", "分布渦法による任意翼まわりの流れ解析", "平板翼，任意翼兼用", "SNG_B.PAS", "pascal"},
    {"リスト付2.3.5", "リスト付2.3.4の出力例", "平板翼4分割", "hei4b.out", "output"},
    {"リスト付2.3.6", "リスト付2.3.4用の入力例", "カルマン・トレフツ翼型，迎角10°，20分割", "kar20.dat", "input"},
    {"リスト付2.3.7", "リスト付2.3.4の出力例", "リスト付2.3.6のカルマン・トレフツ翼型", "kar20.out", "output"},
};

bool is_digit(char32_t c) { return decimal_digit_value(c) >= 0; }

// A token of digits of any script, signs, points and exponent letters as a
// number (D or d as the exponent letter E).
std::optional<double> read_number(std::u32string_view token) {
    std::u32string ascii;
    for (char32_t c : token) {
        const int d = decimal_digit_value(c);
        if (d >= 0)
            ascii.push_back(U'0' + static_cast<char32_t>(d));
        else if (c == U'D' || c == U'd')
            ascii.push_back(U'E');
        else
            ascii.push_back(c);
    }
    return parse_double(utf8_encode(ascii));
}

double number_or_fail(const std::string& text) {
    const std::optional<double> v = read_number(utf8_decode(strip(text)));
    if (!v) throw InvalidValue("数値として読めません: " + text);
    return *v;
}

std::u32string rstrip(std::u32string s) {
    while (!s.empty() && is_space(s.back())) s.pop_back();
    return s;
}

// The real numbers of one line by the pattern [-+]?\d*\.?\d+(?:[EeDd][-+]?\d+)?,
// leftmost first, not overlapping.
std::vector<double> line_numbers(std::u32string_view s) {
    std::vector<double> out;
    const size_t n = s.size();
    const auto digits_from = [&](size_t p) {
        while (p < n && is_digit(s[p])) ++p;
        return p;
    };
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        if (s[j] == U'+' || s[j] == U'-') ++j;
        const size_t d_end = digits_from(j);
        size_t end = std::u32string_view::npos;
        if (d_end < n && s[d_end] == U'.' && d_end + 1 < n && is_digit(s[d_end + 1]))
            end = digits_from(d_end + 1);
        else if (d_end > j)
            end = d_end;
        if (end == std::u32string_view::npos) {
            ++i;
            continue;
        }
        if (end < n && (s[end] == U'E' || s[end] == U'e' || s[end] == U'D' || s[end] == U'd')) {
            size_t e = end + 1;
            if (e < n && (s[e] == U'+' || s[e] == U'-')) ++e;
            const size_t e_end = digits_from(e);
            if (e_end > e) end = e_end;
        }
        if (const std::optional<double> v = read_number(s.substr(i, end - i))) out.push_back(*v);
        i = end;
    }
    return out;
}

double largest(const std::vector<double>& v) {
    if (v.empty()) throw InvalidValue("比較する印字行がありません");
    double m = v.front();
    for (double x : v) m = std::max(m, x);
    return m;
}

double divide(double a, double b, const char* what) {
    if (b == 0.0) throw InvalidValue(std::string("ゼロ除算: ") + what);
    return a / b;
}

Json number_array(const std::vector<double>& v) {
    Json a = Json::array();
    for (double x : v) a.push_back(x);
    return a;
}

Json nodes_json(const std::vector<cd>& z) {
    Json a = Json::array();
    for (const cd& p : z) a.push_back(Json::array({p.real(), p.imag()}));
    return a;
}

// printf-style text of a real; a NaN never shows a minus sign.
std::string real_text(const char* spec, double v) { return cformat(spec, std::isnan(v) ? std::fabs(v) : v); }

}  // namespace

// ---------------------------------------------------------------------------
// Listings and the document

std::string Listing::text() const {
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) out += (k ? "\n" : "") + lines[k];
    return out;
}

std::vector<std::vector<double>> Listing::numbers() const {
    std::vector<std::vector<double>> out;
    for (const std::string& line : lines) out.push_back(line_numbers(utf8_decode(line)));
    return out;
}

const Listing& Document::operator[](const std::string& number) const {
    const auto it = listings.find(number);
    if (it == listings.end()) throw InvalidValue("リストがありません: " + number);
    return it->second;
}

std::filesystem::path TEX_PATH() { return executable_folder() / "appendix2_3.tex"; }

std::pair<std::vector<std::string>, std::vector<long long>> split_numbered(const std::string& block) {
    std::vector<std::string> body;
    std::vector<long long> nums;
    for (const std::string& raw : split(block, "\n")) {
        const std::u32string line = utf8_decode(raw);
        size_t i = 0;
        while (i < line.size() && is_space(line[i])) ++i;
        const size_t d0 = i;
        long long value = 0;
        while (i < line.size() && is_digit(line[i])) {
            value = value > 99'999'999'999LL ? value : value * 10 + decimal_digit_value(line[i]);
            ++i;
        }
        if (i == d0 || i >= line.size() || line[i] != U':') {
            body.push_back(raw);
            nums.push_back(-1);
            continue;
        }
        ++i;
        if (i < line.size() && is_space(line[i])) ++i;
        body.push_back(utf8_encode(rstrip(line.substr(i))));
        nums.push_back(value);
    }
    return {std::move(body), std::move(nums)};
}

Document load_document(const std::filesystem::path& tex_path) {
    std::ifstream in(tex_path, std::ios::binary);
    if (!in) throw FileNotFound("付録の転記ファイルが見つかりません: " + tex_path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!is_valid_utf8(bytes)) throw InvalidValue("UTF-8 として読めません: " + tex_path.string());
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }

    // \begin{Verbatim}, an optional [options] without ']', a line feed, the
    // shortest content, a line feed and \end{Verbatim}.
    const std::string begin = "\\begin{Verbatim}", end = "\n\\end{Verbatim}";
    std::vector<std::string> blocks;
    size_t pos = 0;
    while ((pos = text.find(begin, pos)) != std::string::npos) {
        size_t q = pos + begin.size();
        if (q < text.size() && text[q] == '[') {
            const size_t close = text.find(']', q + 1);
            q = close == std::string::npos ? text.size() : close + 1;
        }
        if (q >= text.size() || text[q] != '\n') {
            ++pos;
            continue;
        }
        const size_t content = q + 1;
        const size_t e = text.find(end, content);
        if (e == std::string::npos) {
            ++pos;
            continue;
        }
        blocks.push_back(text.substr(content, e - content));
        pos = e + end.size();
    }
    if (blocks.size() != std::size(LISTING_META))
        throw InvalidValue("Verbatim ブロック数が想定と違う: " + std::to_string(blocks.size()));

    Document doc{tex_path, {}};
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Meta& m = LISTING_META[b];
        auto [body, nums] = split_numbered(blocks[b]);
        std::vector<std::string> gaps;
        for (size_t k = 0; k < nums.size(); ++k) {
            const long long expected = static_cast<long long>(k) + 1;
            if (nums[k] != expected && gaps.size() < 5)
                gaps.push_back("(" + std::to_string(expected) + ", " + std::to_string(nums[k]) + ")");
            else if (nums[k] != expected)
                break;
        }
        if (!gaps.empty()) {
            std::string list;
            for (size_t k = 0; k < gaps.size(); ++k) list += (k ? ", " : "") + gaps[k];
            throw InvalidValue(std::string(m.number) + ": 行番号が不連続 [" + list + "]");
        }
        doc.listings[m.number] = Listing{m.number, m.title, m.subtitle, m.filename, m.kind, std::move(body)};
    }
    return doc;
}

// ---------------------------------------------------------------------------
// Cases and the printed output

const Case& CASE_FLAT_PLATE_4() {
    static const Case c{kFlatPlateLabel,
                        1.0,
                        0.0,
                        {{-0.9848, 0.1736}, {-0.4924, 0.0868}, {0.0, 0.0}, {0.4924, -0.0868}, {0.9848, -0.1736}}};
    return c;
}

const Case& CASE_FLAT_PLATE_4_EXACT() {
    static const Case c = [] {
        const cd r = std::polar(1.0, -10.0 * (kPi / 180.0));
        Case out{"平板翼4分割(厳密座標)", 1.0, 0.0, {}};
        for (double x : {-1.0, -0.5, 0.0, 0.5, 1.0}) out.z.push_back(cd(x, 0.0) * r);
        return out;
    }();
    return c;
}

Case karman_trefftz_case(const std::optional<Document>& doc) {
    const Document d = doc ? *doc : load_document();
    const std::vector<std::vector<double>> nums = d["リスト付2.3.6"].numbers();
    const auto need = [&](size_t line, size_t count) -> const std::vector<double>& {
        if (line >= nums.size() || nums[line].size() < count)
            throw InvalidValue("リスト付2.3.6 の " + std::to_string(line + 1) + " 行目に必要な数値がありません");
        return nums[line];
    };
    Case c{kKarmanLabel, need(0, 1)[0], need(1, 1)[0], {}};
    for (size_t k = 2; k < nums.size(); ++k) {
        const std::vector<double>& v = need(k, 2);
        c.z.emplace_back(v[0], v[1]);
    }
    return c;
}

const std::optional<Case>& CASE_KARMAN_TREFFTZ() {
    static const std::optional<Case> c = []() -> std::optional<Case> {
        try {
            return karman_trefftz_case();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    return c;
}

PrintedOutput parse_printed_output(const Listing& listing) {
    PrintedOutput out;
    for (const std::string& line : listing.lines) {
        const bool speed = line.find("一様流速") != std::string::npos;
        if (speed || line.find("流入角") != std::string::npos) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) throw InvalidValue("「=」がありません: " + line);
            const size_t eq2 = speed ? line.find('=', eq + 1) : std::string::npos;
            const double v = number_or_fail(line.substr(eq + 1, eq2 == std::string::npos ? eq2 : eq2 - eq - 1));
            (speed ? out.u_vel : out.u_ang) = v;
            continue;
        }
        const std::vector<std::string> f = split_whitespace(line);
        if (f.size() != 4) continue;
        const std::u32string first = utf8_decode(f[0]);
        if (first.empty() || !std::all_of(first.begin(), first.end(), is_digit)) continue;
        out.rows.push_back({static_cast<int>(number_or_fail(f[0])), number_or_fail(f[1]), number_or_fail(f[2]),
                            number_or_fail(f[3])});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Verification

const std::vector<Erratum>& ERRATA() {
    static const std::vector<Erratum> e = {{
        "リスト付2.3.4",
        227,
        std::string(22, ' ') + "csub(comp(-1,0)^,",
        std::string(22, ' ') + "csub(comp(1,0)^,",
        "calc2 は A[k,n_sng+1]（要素 n の終端節点における γ の係数）を作る. 同じ役割の calc3 の p8（248行目）は "
        "csub(comp(1,0)^, cmul(p3,p4)^) であり, 線形渦分布の解析積分 (l/d)[((z0-z_a)/d)·L - 1] からも定数項は +1 が正しい. "
        "印刷どおり -1 とするとリスト付2.3.7 を再現できず（最大差 1.6）, +1 とすると 21 点すべてが 1e-8 以下で一致する.",
        "閉じた翼型のみ（平板翼は γ[n+1]=0 のため第 n+1 列が効かず影響なし）",
    }};
    return e;
}

namespace {

Json errata_json() {
    Json a = Json::array();
    for (const Erratum& e : ERRATA())
        a.push_back(Json{{"listing", e.listing},     {"line", e.line},   {"printed", e.printed},
                         {"corrected", e.corrected}, {"why", e.why},     {"affects", e.affects}});
    return a;
}

// The largest |gamma from entry 1 on - printed|, over the pairs.
double gamma_difference(const Result& r, const std::vector<Result::Row>& printed) {
    std::vector<double> d;
    for (size_t k = 0; k + 1 < r.gamma.size() && k < printed.size(); ++k)
        d.push_back(std::fabs(r.gamma[k + 1] - printed[k].gamma));
    return largest(d);
}

double largest_printed(const std::vector<Result::Row>& printed) {
    std::vector<double> g;
    for (const auto& row : printed) g.push_back(std::fabs(row.gamma));
    return largest(g);
}

Json case_entry(const Case& c, const Document& doc, const char* listing_number) {
    const PrintedOutput printed = parse_printed_output(doc[listing_number]);
    const Result r = sng_b(c);
    const std::vector<Result::Row> table = r.table();
    std::vector<double> coord, gam;
    for (size_t k = 0; k < table.size() && k < printed.rows.size(); ++k) {
        coord.push_back(std::max(std::fabs(table[k].x - printed.rows[k].x), std::fabs(table[k].y - printed.rows[k].y)));
        gam.push_back(std::fabs(table[k].gamma - printed.rows[k].gamma));
    }
    const double max_coord = largest(coord), max_abs = largest(gam);
    double scale = largest_printed(printed.rows);
    if (scale == 0.0) scale = 1.0;
    const double max_rel = max_abs / scale;
    std::vector<double> lengths, gamma, book;
    for (int k = 0; k < c.n_sng(); ++k) lengths.push_back(std::abs(c.z[static_cast<size_t>(k) + 1] - c.z[static_cast<size_t>(k)]));
    for (int m = 1; m <= c.n_sng() + 1; ++m) gamma.push_back(r.gamma[static_cast<size_t>(m)]);
    for (const auto& row : printed.rows) book.push_back(row.gamma);
    const auto maybe = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
    return Json{{"listing", listing_number},
                {"n_sng", c.n_sng()},
                {"closed_airfoil", c.is_closed()},
                {"u_vel", c.u_vel},
                {"u_ang", c.u_ang},
                {"u_vel_printed", maybe(printed.u_vel)},
                {"u_ang_printed", maybe(printed.u_ang)},
                {"max_coord_diff", max_coord},
                {"max_gamma_abs_diff", max_abs},
                {"max_gamma_rel_diff", max_rel},
                {"gamma_matches_book", max_rel < 1e-08},
                {"coords_match_book", max_coord <= 5e-05},
                {"circulation", r.circulation},
                {"cl", r.cl},
                {"panel_lengths", number_array(lengths)},
                {"gamma", number_array(gamma)},
                {"gamma_book", number_array(book)}};
}

}  // namespace

Json verify_all(const std::optional<Document>& given) {
    const Document doc = given ? *given : load_document();
    Json report = Json::object();
    report["listings"] = Json::object();
    report["cases"] = Json::object();
    report["text_claims"] = Json::object();
    report["errata"] = errata_json();
    report["errata_evidence"] = Json::object();

    for (const auto& [number, listing] : doc.listings)
        report["listings"][number] = Json{{"filename", listing.filename}, {"kind", listing.kind}, {"n_lines", listing.n_lines()}};

    const Case karman = karman_trefftz_case(doc);
    report["cases"][kFlatPlateLabel] = case_entry(CASE_FLAT_PLATE_4(), doc, "リスト付2.3.5");
    report["cases"][kKarmanLabel] = case_entry(karman, doc, "リスト付2.3.7");

    const std::vector<Result::Row> K = parse_printed_output(doc["リスト付2.3.7"]).rows;
    const std::vector<Result::Row> F = parse_printed_output(doc["リスト付2.3.5"]).rows;
    report["errata_evidence"]["227行目の定数"] = Json{
        {"comp(1,0)_max_abs_diff", gamma_difference(sng_b(karman, false), K)},
        {"comp(-1,0)_max_abs_diff", gamma_difference(sng_b(karman, true), K)}};
    const double f_scale = largest_printed(F);
    report["errata_evidence"]["平板翼の入力座標"] = Json{
        {"4桁入力_max_rel_diff", divide(gamma_difference(sng_b(CASE_FLAT_PLATE_4()), F), f_scale, "平板翼の印字γ")},
        {"厳密-10度回転_max_rel_diff",
         divide(gamma_difference(sng_b(CASE_FLAT_PLATE_4_EXACT()), F), f_scale, "平板翼の印字γ")}};

    const Json& P = report["cases"][kFlatPlateLabel];
    const Json& Q = report["cases"][kKarmanLabel];
    Json& claims = report["text_claims"];
    std::vector<double> exact;
    const Case& e = CASE_FLAT_PLATE_4_EXACT();
    for (size_t k = 0; k < 4; ++k) exact.push_back(std::abs(e.z[k + 1] - e.z[k]));
    bool lengths_ok = true;
    for (const Json& l : P["panel_lengths"]) lengths_ok = lengths_ok && std::fabs(l.get<double>() - 0.5) < 0.0001;
    claims["平板翼の要素長さ0.5"] = Json{{"computed", P["panel_lengths"]}, {"exact_geometry", number_array(exact)}, {"ok", lengths_ok}};
    const double factor = divide(1.0, P["panel_lengths"].at(0).get<double>(), "平板翼の要素長さ");
    claims["γは離散渦の約2倍(=1/要素長さ)"] = Json{{"factor", factor}, {"ok", std::fabs(factor - 2.0) < 0.0001}};
    const double s10 = std::sin(10.0 * (kPi / 180.0));
    claims["平板翼: 薄翼理論 Γ=πcU sinα"] = Json{{"theory", kPi * 2.0 * 1.0 * s10},
                                                  {"computed", std::fabs(P["circulation"].get<double>())},
                                                  {"cl_theory", 2 * kPi * s10},
                                                  {"cl_computed", std::fabs(P["cl"].get<double>())}};
    // The trailing edge of the airfoil of this document.
    claims["カルマン・トレフツ翼型は閉じた翼型(289-291行目)"] =
        Json{{"closed", Q["closed_airfoil"]}, {"te_gap", std::abs(karman.z.front() - karman.z.back())}};
    const double sum = Q["gamma"].front().get<double>() + Q["gamma"].back().get<double>();
    claims["閉じた翼型ではγ[1]+γ[n+1]=0"] = Json{{"sum", sum}, {"ok", std::fabs(sum) < 1e-12}};
    claims["迎角10°(幾何を-10°回転)"] =
        Json{{"te_angle_deg", std::atan2(karman.z.front().imag(), karman.z.front().real()) * (180.0 / kPi)}};
    return report;
}

std::filesystem::path export_json(const std::filesystem::path& path, const std::optional<Document>& given) {
    const Document doc = given ? *given : load_document();
    Json summary = Json::object();
    Json pages = Json::array();
    for (int p = 176; p <= 184; ++p) pages.push_back(p);
    summary["source"] = Json{{"book_section", "付2.3 境界要素法流体解析（付録2 サンプル・プログラム）"},
                             {"pages", pages},
                             {"tex", doc.tex_path.filename().string()}};
    summary["listings"] = Json::object();
    for (const auto& [number, l] : doc.listings) {
        Json lines = Json::array();
        for (const std::string& line : l.lines) lines.push_back(line);
        summary["listings"][number] = Json{{"number", l.number},   {"title", l.title}, {"subtitle", l.subtitle},
                                           {"filename", l.filename}, {"kind", l.kind},   {"n_lines", l.n_lines()},
                                           {"lines", lines}};
    }
    const Case& plate = CASE_FLAT_PLATE_4();
    const Case karman = karman_trefftz_case(doc);
    summary["input_data"] = Json{
        {"hei4.dat", Json{{"u_vel", plate.u_vel},
                          {"u_ang", plate.u_ang},
                          {"nodes", nodes_json(plate.z)},
                          {"note", "リスト付2.3.5 の印字座標（4桁）から復元。弦長2・迎角10°の平板を4分割"}}},
        {"kar20.dat", Json{{"u_vel", karman.u_vel}, {"u_ang", karman.u_ang}, {"nodes", nodes_json(karman.z)}}}};
    summary["errata"] = errata_json();
    summary["verification"] = verify_all(doc);
    JsonStyle style;
    style.ensure_ascii = false;
    style.indent = 1;
    save_file(path, dump_json(summary, style));
    return path;
}

// ---------------------------------------------------------------------------
// Console report

void print_report(std::ostream& out, const Document& doc, const std::filesystem::path& json_path) {
    const Json report = verify_all(doc);
    const std::string sep(72, '=');
    const auto line = [&out](const std::string& s) { out << s << '\n'; };
    const auto boolean = [](const Json& v) { return std::string(v.get<bool>() ? "True" : "False"); };
    const auto printed = [](const Json& v, const char* what) {
        if (v.is_null()) throw InvalidValue(std::string("原文の印字がありません: ") + what);
        return real_text("%.2f", v.get<double>());
    };

    line(sep);
    line("リスト抽出（appendix2_3.tex ← 原文画像 p.176-184）");
    line(sep);
    for (const auto& [number, l] : report["listings"].items())
        line("  " + pad_right(number, 12) + " " + pad_right(l["filename"].get<std::string>(), 12) + " " +
             pad_right(l["kind"].get<std::string>(), 7) + " " + cformat("%4d", l["n_lines"].get<int>()) +
             " 行  行番号連番OK");

    const Case karman = karman_trefftz_case(doc);
    for (const auto& [label, c] : report["cases"].items()) {
        line("");
        line(sep);
        line("再計算: " + label + "  →  " + c["listing"].get<std::string>());
        line(sep);
        line("  分割数 n_sng            = " + std::to_string(c["n_sng"].get<int>()) + "   閉じた翼型 = " +
             boolean(c["closed_airfoil"]));
        line("  一様流速/流入角          = " + real_text("%.2f", c["u_vel"].get<double>()) + " / " +
             real_text("%.2f", c["u_ang"].get<double>()) + "   （原文印字 " + printed(c["u_vel_printed"], "一様流速") +
             " / " + printed(c["u_ang_printed"], "流入角") + "）");
        line("  座標の最大差             = " + real_text("%.2e", c["max_coord_diff"].get<double>()) + "  (印字4桁, 判定 " +
             boolean(c["coords_match_book"]) + ")");
        line("  γ の最大差 (絶対/相対)   = " + real_text("%.3e", c["max_gamma_abs_diff"].get<double>()) + " / " +
             real_text("%.3e", c["max_gamma_rel_diff"].get<double>()) + "   一致 = " + boolean(c["gamma_matches_book"]));
        line("  循環 Γ                   = " + real_text("%+.10f", c["circulation"].get<double>()) + "    C_L = " +
             real_text("%+.6f", c["cl"].get<double>()));
        line("   番号        x          y        γ(再計算)         γ(原文)          差");
        const Case& nodes = label.find("平板") != std::string::npos ? CASE_FLAT_PLATE_4() : karman;
        const Json& g = c["gamma"];
        const Json& b = c["gamma_book"];
        for (size_t i = 0; i < g.size() && i < b.size() && i < nodes.z.size(); ++i) {
            const double gi = g[i].get<double>(), bi = b[i].get<double>();
            line("   " + cformat("%3d", static_cast<int>(i) + 1) + "  " + real_text("%9.4f", nodes.z[i].real()) + "  " +
                 real_text("%9.4f", nodes.z[i].imag()) + "  " + real_text("%+.10E", gi) + "  " +
                 real_text("%+.10E", bi) + "  " + real_text("%+.2e", gi - bi));
        }
    }

    line("");
    line(sep);
    line("原文リストの誤り（検算で判明）");
    line(sep);
    for (const Json& e : report["errata"]) {
        line("  " + e["listing"].get<std::string>() + " " + std::to_string(e["line"].get<int>()) + "行目");
        line("      印刷 : " + strip(e["printed"].get<std::string>()));
        line("      正   : " + strip(e["corrected"].get<std::string>()));
        line("      影響 : " + e["affects"].get<std::string>());
    }
    for (const auto& [name, members] : report["errata_evidence"].items()) {
        line("  根拠: " + name);
        for (const auto& [label, v] : members.items())
            line("      " + pad_right(label, 26) + ": " + real_text("%.3e", v.get<double>()));
    }

    line("");
    line(sep);
    line("本文記述の検算");
    line(sep);
    for (const auto& [name, members] : report["text_claims"].items()) {
        line("  " + name);
        for (const auto& [label, v] : members.items()) {
            std::string text;
            if (v.is_array()) {
                text = "[";
                for (size_t k = 0; k < v.size(); ++k) text += (k ? ", " : "") + real_text("%.6f", v[k].get<double>());
                text += "]";
            } else if (v.is_number_float()) {
                text = real_text("%.10g", v.get<double>());
            } else if (v.is_boolean()) {
                text = boolean(v);
            } else if (v.is_number()) {
                text = std::to_string(v.get<long long>());
            } else {
                text = v.is_string() ? v.get<std::string>() : v.dump();
            }
            line("      " + pad_right(label, 14) + ": " + text);
        }
    }
    const std::filesystem::path written = export_json(json_path, doc);
    line("");
    line("→ まとめを書き出し: " + written.string());
    line("   （他のプログラムからは mizuno_bem の関数を直接呼ぶか、この JSON を UTF-8 テキストとして読んでください）");
}

bool is_report_command_line(int argc, const char* const* argv) {
    return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "mizuno-bem-report";
}

int report_main(int argc, const char* const* argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: halvane mizuno-bem-report OUTPUT.json [APPENDIX.tex]\n";
        return 2;
    }
    try {
        const Document doc = load_document(argc == 4 ? std::filesystem::path(argv[3]) : TEX_PATH());
        print_report(std::cout, doc, argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 1;
    }
}

}  // namespace halvane::mizuno_bem
