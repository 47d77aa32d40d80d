#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json_scan.h"
#include "common/json_text.h"
#include "common/text.h"
#include "support/test_support.h"

using namespace halvane;

TEST(JsonText, WritesTheStoredForm) {
    Json rows = Json::array({Json::array({0.2, 15.0, 30.0, 0}), Json::array({1.0, 10.0, 12.5, 7})});
    EXPECT_EQ(dump_json(rows), "[[0.2, 15.0, 30.0, 0], [1.0, 10.0, 12.5, 7]]");

    Json obj;
    obj["zeta"] = 1;
    obj["alpha"] = Json::array();
    obj["name"] = "翼";
    obj["ok"] = true;
    obj["none"] = nullptr;
    EXPECT_EQ(dump_json(obj), R"({"zeta": 1, "alpha": [], "name": "\u7ffc", "ok": true, "none": null})");
    EXPECT_EQ(dump_json(obj, {.ensure_ascii = false}),
              R"({"zeta": 1, "alpha": [], "name": "翼", "ok": true, "none": null})");
    EXPECT_EQ(dump_json(Json::array({1, Json::array({2})}), {.indent = 2}), "[\n  1,\n  [\n    2\n  ]\n]");
    EXPECT_EQ(dump_json(obj, JsonStyle::compact()), R"({"zeta":1,"alpha":[],"name":"翼","ok":true,"none":null})");
    EXPECT_EQ(dump_json(Json("a\"b\\c\n\x01")), R"("a\"b\\c\n\u0001")");
    EXPECT_EQ(dump_json(Json("😀")), R"("\ud83d\ude00")");
}

// Every control character (a note pasted with CR LF line ends, a form feed)
// is written as an escape in both styles and reads back byte for byte.
TEST(JsonText, EveryControlCharacterIsEscapedAndReadsBack) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    controls += "\x7F";
    for (const JsonStyle& style : {JsonStyle{}, JsonStyle::compact()}) {
        const std::string text = dump_json(Json(controls), style);
        for (unsigned char c : text) EXPECT_GE(c, 0x20) << text;
        EXPECT_NE(text.find(R"(\r)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"(\b\t\n\u000b\f\r)"), std::string::npos) << text;
        const Json back = try_parse_json(text);
        ASSERT_TRUE(back.is_string()) << text;
        EXPECT_EQ(back.get<std::string>(), controls);
    }
}

TEST(JsonText, NonFiniteNumbersRoundTrip) {
    const double inf = std::numeric_limits<double>::infinity();
    Json v = Json::array({std::nan(""), inf, -inf, "NaN", 1e-05});
    std::string text = dump_json(v);
    EXPECT_EQ(text, R"([NaN, Infinity, -Infinity, "NaN", 1e-05])");
    Json back = parse_json(text);
    EXPECT_TRUE(std::isnan(back[0].get<double>()));
    EXPECT_EXACT(back[1].get<double>(), inf);
    EXPECT_EXACT(back[2].get<double>(), -inf);
    EXPECT_EQ(back[3].get<std::string>(), "NaN");
    EXPECT_EXACT(back[4].get<double>(), 1e-05);
}

TEST(JsonText, ADeeplyNestedTextWithNonFiniteNumbersIsRead) {
    // Deeper than any stack would take one call per level.
    const int depth = 200000;
    const std::string text = std::string(depth, '[') + "NaN, Infinity" + std::string(depth, ']');
    for (const Json& v : {parse_json(text), try_parse_json(text)}) {
        const Json* inner = &v;
        for (int level = 1; level < depth; ++level) inner = &(*inner)[0];
        ASSERT_TRUE(inner->is_array() && inner->size() == 2u);
        EXPECT_TRUE(std::isnan((*inner)[0].get<double>()));
        EXPECT_EXACT((*inner)[1].get<double>(), std::numeric_limits<double>::infinity());
    }
}

// The special tokens are read only outside strings, whatever the escapes
// inside the strings beside them; a text without them reads as it is.
TEST(JsonText, SpecialTokensOnlyOutsideStrings) {
    const Json v = parse_json(R"(["a\"NaN", NaN, {"k\\": -Infinity, "Infinity": "x\\"}, "\\", Infinity, -1.5])");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].get<std::string>(), "a\"NaN");
    EXPECT_TRUE(std::isnan(v[1].get<double>()));
    EXPECT_EXACT(v[2]["k\\"].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[2]["Infinity"].get<std::string>(), "x\\");
    EXPECT_EQ(v[3].get<std::string>(), "\\");
    EXPECT_EXACT(v[4].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EXACT(v[5].get<double>(), -1.5);
    EXPECT_EQ(parse_json(R"(["NaN", "-Infinity"])"), Json::array({"NaN", "-Infinity"}));
    struct End { const char* text; size_t from, end; };
    for (const End& e : {End{R"("ab\"c"x)", 1, 6}, End{R"("\\")", 1, 3}, End{R"("a\)", 1, 3}, End{R"(""x)", 1, 1},
                         End{"\"abc", 1, 4}, End{"\"", 2, 1}})
        EXPECT_EQ(json_string_end(e.text, e.from), e.end) << e.text;
    // A stored file's text: many escaped line ends, an escaped quote among them.
    std::string lines = "\"";
    for (int k = 0; k < 5000; ++k) lines += "x\\n";
    lines += "\\\"";
    for (int k = 0; k < 5000; ++k) lines += "y\\n";
    lines += "\"x";
    EXPECT_EQ(json_string_end(lines, 1), lines.size() - 2);
    EXPECT_THROW(parse_json("[NaNa]"), Json::parse_error);
    EXPECT_TRUE(try_parse_json("[Infinity").is_discarded());
}

// UTF-8 is checked in runs of ASCII as well as byte by byte: a bad or cut
// sequence is found at any offset.
TEST(JsonText, Utf8IsCheckedAtEveryOffset) {
    for (size_t at = 0; at < 20; ++at) {
        const std::string ascii(at, 'a');
        EXPECT_TRUE(is_valid_utf8(ascii + "翼" + ascii)) << at;
        EXPECT_FALSE(is_valid_utf8(ascii + "\xFF" + ascii)) << at;
        EXPECT_FALSE(is_valid_utf8(ascii + "\xE7\xBF")) << at << ": a cut sequence";
        EXPECT_FALSE(is_valid_utf8(ascii + "\xED\xA0\x80" + ascii)) << at << ": a surrogate";
    }
}

TEST(JsonText, BytesThatAreNoUtf8AreOneReplacementEachOrLeftForTheCallersCheck) {
    // A Latin-1 e-acute (E9) would begin a three-byte sequence; a lone
    // continuation byte (B0) and a cut sequence begin none. In the ASCII
    // style each bad byte is one U+FFFD, the characters after it are kept,
    // and the text reads back.
    const std::string latin1 = "caf\xE9 au lait", degree = "12\xB0" "C", cut = "ab\xE7\xBF";
    EXPECT_EQ(dump_json(Json(latin1)), R"("caf\ufffd au lait")");
    EXPECT_EQ(dump_json(Json(degree)), R"("12\ufffdC")");
    EXPECT_EQ(dump_json(Json(cut)), R"("ab\ufffd\ufffd")");
    EXPECT_EQ(dump_json(Json("\xF0\x9F\x98")), R"("\ufffd\ufffd\ufffd")");
    const Json back = try_parse_json(dump_json(Json::array({latin1, degree, cut, "翼😀"})));
    ASSERT_FALSE(back.is_discarded());
    EXPECT_EQ(back[0], "caf\uFFFD au lait");
    EXPECT_EQ(back[1], "12\uFFFDC");
    EXPECT_EQ(back[2], "ab\uFFFD\uFFFD");
    EXPECT_EQ(back[3], "翼😀");
    // The UTF-8 style changes no byte of the text, so that a caller that
    // refuses text that is not UTF-8 still sees it.
    EXPECT_EQ(dump_json(Json(latin1), JsonStyle::compact()), "\"" + latin1 + "\"");
    EXPECT_EQ(dump_json(Json::array({cut, "翼😀"}), JsonStyle::compact()), "[\"" + cut + "\",\"翼😀\"]");
}

TEST(JsonText, ReadingKeepsKeyOrderAndNumberKinds) {
    Json v = parse_json(R"({"b": 15.0, "a": 15})");
    EXPECT_EQ(v.begin().key(), "b");
    EXPECT_TRUE(v["b"].is_number_float());
    EXPECT_TRUE(v["a"].is_number_integer());
    EXPECT_EQ(dump_json(v), R"({"b": 15.0, "a": 15})");
    EXPECT_TRUE(try_parse_json("[1, ").is_discarded());
    EXPECT_THROW(parse_json("{oops}"), nlohmann::json::parse_error);
}

TEST(JsonText, ANumberBeyondADoubleIsAParseError) {
    for (const char* text : {"1E400", "[1, -1e400]", R"({"a": {"b": 2e999}})"}) {
        EXPECT_THROW(parse_json(text), nlohmann::json::parse_error) << text;
        EXPECT_TRUE(try_parse_json(text).is_discarded()) << text;
    }
    EXPECT_EXACT(parse_json("1e308").get<double>(), 1e308);
}

TEST(JsonText, DecimalCommaLocaleDoesNotReachTheText) {
    halvane::testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(dump_json(Json::array({0.5, 1e-07})), "[0.5, 1e-07]");
    EXPECT_EXACT(parse_json("[0.25]")[0].get<double>(), 0.25);
}

TEST(JsonText, SortedAndCanonicalTextsDoNotDependOnKeyOrder) {
    Json a = parse_json(R"({"b": 3, "a": {"z": 1.0, "é": "翼", "Z": [2, {"y": 1, "x": 2}]}})");
    Json b = parse_json(R"({"a": {"Z": [2, {"x": 2, "y": 1}], "é": "翼", "z": 1.0}, "b": 3})");
    EXPECT_EQ(dump_json(a, JsonStyle::sorted()), R"({"a": {"Z": [2, {"x": 2, "y": 1}], "z": 1.0, "é": "翼"}, "b": 3})");
    EXPECT_EQ(dump_json(a, JsonStyle::canonical()), R"({"a":{"Z":[2,{"x":2,"y":1}],"z":1.0,"é":"翼"},"b":3})");
    EXPECT_EQ(dump_json(a, JsonStyle::canonical()), dump_json(b, JsonStyle::canonical()));
    // An integer and a real differ.
    EXPECT_NE(dump_json(parse_json(R"({"n": 3})"), JsonStyle::canonical()),
              dump_json(parse_json(R"({"n": 3.0})"), JsonStyle::canonical()));
    // Sorting reorders keys only: array order and the original object stay.
    EXPECT_EQ(a.begin().key(), "b");
}
