// CSV files as the exports write them: UTF-8 text, optionally preceded by the
// byte-order mark (EF BB BF) that spreadsheet programs look for; fields
// separated by commas and quoted only when they hold a comma, a double quote,
// CR or LF (an embedded double quote doubled, as in RFC 4180); every record
// ended by CR LF. Integers are written in decimal, texts unchanged and reals
// in the printf "%.9g" form of the C locale (1.0 -> "1", 2.5e-05, "-0").
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvane {

using CsvValue = std::variant<long long, double, std::string>;

// The field as written: quoted only when it must be.
std::string csv_field(std::string_view text);
// The text of one value: decimal integer, "%.9g" real, or the text itself.
std::string csv_value_text(const CsvValue& value);
// The fields joined by commas, each quoted where needed, ended by CR LF.
std::string csv_record(const std::vector<std::string>& fields);

// Writes one CSV file record by record, so that a long table is never held
// in memory. The file is created or replaced when the writer is made.
class CsvWriter {
public:
    // Throws FileNotFound when the folder does not exist and Error when the
    // file cannot be created.
    explicit CsvWriter(const std::filesystem::path& path, bool byte_order_mark = true);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Throws Error when the record cannot be written.
    void write_record(const std::vector<std::string>& fields);
    void write_values(const std::vector<CsvValue>& values);
    // Flushes and closes; throws Error when the data did not reach the file.
    // Closing twice does nothing.
    void close();

private:
    void check();

    std::filesystem::path path_;
    std::ofstream out_;
};

}  // namespace halvane
