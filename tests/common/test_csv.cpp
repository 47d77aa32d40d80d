// CSV text: minimal quoting, CR LF records, the byte-order mark, the number
// form in any locale, texts a spreadsheet would take for formulas, and the
// writer's failures.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/csv.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace {

namespace support = halvane::testing;
using namespace halvane;

// The records of a CSV text as a spreadsheet splits them (RFC 4180): fields
// by commas, a quoted field's doubled quotes one quote, records by CR LF.
std::vector<std::vector<std::string>> read_records(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(std::exchange(field, {}));
            records.push_back(std::exchange(record, {}));
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quoted field runs to the end";
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no CR LF";
    return records;
}

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    EXPECT_EQ(csv_field("wing_right"), "wing_right");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csv_field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(csv_field("胴体"), "胴体");
    EXPECT_EQ(csv_record({"a", "b,c", ""}), "a,\"b,c\",\r\n");
    EXPECT_EQ(csv_record({""}), "\"\"\r\n");
    EXPECT_EQ(csv_record({}), "\r\n");
}

// A text that starts as a formula does ("=", "+", "-", "@", tab, CR) gets an
// apostrophe in front, so that a spreadsheet shows it as text; numbers, a
// lone sign and every other text are written as they are.
TEST(Csv, TextsThatWouldReadAsFormulasAreWrittenAsText) {
    struct Case {
        const char* text;
        const char* field;  // as written
        const char* shown;  // the cell a spreadsheet reads
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
         "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+1+1", "'+1+1", "'+1+1"},
        {"-1+cmd|' /C calc'!A0", "'-1+cmd|' /C calc'!A0", "'-1+cmd|' /C calc'!A0"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1+1", "'\t=1+1", "'\t=1+1"},
        {"\r=1+1", "\"'\r=1+1\"", "'\r=1+1"},
        {"=a,b", "\"'=a,b\"", "'=a,b"},
        {"=", "'=", "'="},
        {"--5", "'--5", "'--5"},
        {"---- 分布 ----", "'---- 分布 ----", "'---- 分布 ----"},
        {"-5 deg", "'-5 deg", "'-5 deg"},
        // Numbers and signs stay.
        {"-0.5", "-0.5", "-0.5"},
        {"-1e-05", "-1e-05", "-1e-05"},
        {"+3.25", "+3.25", "+3.25"},
        {"-0", "-0", "-0"},
        {"-inf", "-inf", "-inf"},
        {"-1e999", "-1e999", "-1e999"},
        {"-", "-", "-"},
        {"+", "+", "+"},
        // Other texts as before.
        {"", "", ""},
        {"NACA 0012", "NACA 0012", "NACA 0012"},
        {" =1+1", " =1+1", " =1+1"},
        {"a=1", "a=1", "a=1"},
        {"'quoted'", "'quoted'", "'quoted'"},
        {"a,b", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"two\nlines", "\"two\nlines\"", "two\nlines"},
        {"胴体", "胴体", "胴体"},
    };
    std::vector<std::string> texts;
    std::vector<std::string> shown;
    for (const Case& c : cases) {
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
        texts.push_back(c.text);
        shown.push_back(c.shown);
    }
    // The row back through a reader: every cell in its place.
    const auto records = read_records(csv_record(texts) + csv_record({"-2.5", "=x"}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], shown);
    EXPECT_EQ(records[1], (std::vector<std::string>{"-2.5", "'=x"}));
}

// The writer's records take the same form, texts and numbers alike.
TEST(Csv, WriterKeepsFormulasOutOfItsCells) {
    support::TempDir dir;
    CsvWriter writer(dir / "names.csv");
    writer.write_record({"name", "alpha_deg"});
    writer.write_record({"=HYPERLINK(\"http://x\")", "-0.5"});
    writer.write_values({std::string("@cmd"), -0.5, -3LL, std::string("-")});
    writer.close();
    const std::string text = support::read_file(dir / "names.csv");
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    const auto records = read_records(std::string_view(text).substr(3));
    const std::vector<std::vector<std::string>> expected{
        {"name", "alpha_deg"}, {"'=HYPERLINK(\"http://x\")", "-0.5"}, {"'@cmd", "-0.5", "-3", "-"}};
    EXPECT_EQ(records, expected);
}

TEST(Csv, NumberFormInAnyLocale) {
    support::DecimalCommaLocale comma;
    struct Case {
        CsvValue value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1"},          {0.1, "0.1"},        {0.000025, "2.5e-05"}, {0.0, "0"},
        {-0.0, "-0"},        {123456789.0, "123456789"}, {1234567890.0, "1.23456789e+09"},
        {1.0 / 3.0, "0.333333333"}, {0.0001, "0.0001"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},  // the NaN of 0/0 on x86-64
        {42LL, "42"},        {std::string("quad"), "quad"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_value_text(c.value), c.text);
}

TEST(Csv, WriterBytesAndFailures) {
    support::TempDir dir;
    {
        CsvWriter writer(dir / "a.csv");
        writer.write_record({"x", "y"});
        writer.write_values({1LL, 2.5, std::string("a\"b")});
        writer.close();
        writer.close();
    }
    EXPECT_EQ(support::read_file(dir / "a.csv"), "\xEF\xBB\xBFx,y\r\n1,2.5,\"a\"\"b\"\r\n");
    {
        CsvWriter dropped(dir / "a.csv", false);  // never closed: the old file stays
        dropped.write_record({"z"});
    }
    EXPECT_EQ(support::read_file(dir / "a.csv"), "\xEF\xBB\xBFx,y\r\n1,2.5,\"a\"\"b\"\r\n");
    {
        CsvWriter plain(dir / "a.csv", false);  // replaces the file
        plain.write_record({"z"});
        plain.close();
    }
    EXPECT_EQ(support::read_file(dir / "a.csv"), "z\r\n");
    EXPECT_THROW(CsvWriter(dir / "missing" / "a.csv"), FileNotFound);
    EXPECT_THROW(CsvWriter(dir.path()), Error);  // a folder cannot be opened as a file
}

}  // namespace
