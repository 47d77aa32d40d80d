#include "common/csv.h"

#include <charconv>
#include <system_error>

#include "common/number_text.h"

namespace halvane {

namespace {

// A real in the C form, with at most one sign in front: "-0.5", "+3",
// "2.5e-05", "1e999", "inf", "-nan".
bool is_number_text(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return stop == end && (error == std::errc() || error == std::errc::result_out_of_range);
}

// Whether a spreadsheet would read `text` as a formula.
bool reads_as_formula(std::string_view text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) return false;
    // A lone sign has nothing to compute.
    if (text == "-" || text == "+") return false;
    return !is_number_text(text);
}

}  // namespace

std::string csv_field(std::string_view text) {
    if (reads_as_formula(text)) return csv_field("'" + std::string(text));
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_value_text(const CsvValue& value) {
    if (const auto* integer = std::get_if<long long>(&value)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value)) return format_g(*real, 9);
    return std::get<std::string>(value);
}

std::string csv_record(const std::vector<std::string>& fields) {
    // One empty field is quoted, so that the row does not read as a row without fields.
    if (fields.size() == 1 && fields.front().empty()) return "\"\"\r\n";
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_field(fields[i]);
    }
    out += "\r\n";
    return out;
}

CsvWriter::CsvWriter(const std::filesystem::path& path, bool byte_order_mark) : file_(path) {
    if (byte_order_mark) file_.write("\xEF\xBB\xBF");
}

void CsvWriter::write_record(const std::vector<std::string>& fields) { file_.write(csv_record(fields)); }

void CsvWriter::write_values(const std::vector<CsvValue>& values) {
    std::vector<std::string> fields;
    fields.reserve(values.size());
    for (const CsvValue& value : values) fields.push_back(csv_value_text(value));
    write_record(fields);
}

void CsvWriter::close() {
    if (file_.is_open()) file_.commit();
}

}  // namespace halvane
