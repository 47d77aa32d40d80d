// CSV files as the exports write them: UTF-8 text, optionally preceded by the
// byte-order mark (EF BB BF) that spreadsheet programs look for; fields
// separated by commas and quoted only when they hold a comma, a double quote,
// CR or LF (an embedded double quote doubled, as in RFC 4180); every record
// ended by CR LF. Integers are written in decimal and reals in the printf
// "%.9g" form of the C locale (1.0 -> "1", 2.5e-05, "-0"), every NaN as
// "nan". Texts are written unchanged, but for one that a spreadsheet would
// take for a formula: a text that starts with "=", "+", "-", "@", a tab or
// CR and is no number (an airfoil name from a coordinate file's title line,
// "=HYPERLINK(...)") gets an apostrophe in front ("'=HYPERLINK(...)"), so
// that it is read and shown as text. A number ("-0.5", "-1e-05", "-inf")
// and a lone sign ("-" for a quantity without unit) stay as they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/atomic_file.h"

namespace halvane {

using CsvValue = std::variant<long long, double, std::string>;

// The field as written: an apostrophe in front of a text that would read as
// a formula, quoted only when it must be.
std::string csv_field(std::string_view text);
// The text of one value: decimal integer, "%.9g" real, or the text itself.
std::string csv_value_text(const CsvValue& value);
// The fields joined by commas, each quoted where needed, ended by CR LF; a
// record of one empty field is written as two double quotes and one without
// fields as CR LF alone.
std::string csv_record(const std::vector<std::string>& fields);

// Writes one CSV file record by record, so that a long table is never held
// in memory. The records go to a temporary file that close() puts in place
// of the target (common/atomic_file.h): a writer dropped before close(), or
// one whose writing failed, leaves a file that stood there as it was.
class CsvWriter {
public:
    // Throws FileNotFound when the folder does not exist and Error when the
    // file cannot be created.
    explicit CsvWriter(const std::filesystem::path& path, bool byte_order_mark = true);

    // Throws Error when the record cannot be written.
    void write_record(const std::vector<std::string>& fields);
    void write_values(const std::vector<CsvValue>& values);
    // Writes out and puts the file in place; throws Error when the data did
    // not reach the file. Closing twice does nothing.
    void close();

private:
    AtomicFile file_;
};

}  // namespace halvane
