// CSV text: minimal quoting, CR LF records, the byte-order mark, the number
// form in any locale, and the writer's failures.
#include <gtest/gtest.h>

#include <limits>

#include "common/csv.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace {

namespace support = halvane::testing;
using namespace halvane;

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
