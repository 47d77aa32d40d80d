// The recorder of validation rows and the main() of every validation program.
//
// Rows of the test that runs are written when it ends, one file per test:
// <HALVANE_VALIDATION_DIR>/<program>/<Suite>.<Test>.json. Each run also
// writes <program>.tests, the list of every test the program holds, so that
// validation_report knows which cases exist and which of them have run.
#include "validation/validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "common/json_text.h"
#include "common/language.h"
#include "support/test_support.h"

#ifndef HALVANE_VALIDATION_DIR
#error "HALVANE_VALIDATION_DIR must name the folder of the validation rows"
#endif

namespace halvane::validation {

namespace {

namespace fs = std::filesystem;

const char* measure_name(Measure m) {
    switch (m) {
        case Measure::relative: return "relative";
        case Measure::absolute: return "absolute";
        case Measure::at_most: return "at_most";
        case Measure::at_least: return "at_least";
    }
    return "relative";
}

struct Recorder {
    std::mutex mutex;
    std::vector<Json> rows;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

std::string program_name() {
    return ::testing::internal::GetArgvs().empty()
               ? std::string("validation")
               : fs::path(::testing::internal::GetArgvs().front()).filename().string();
}

fs::path program_folder() { return fs::path(HALVANE_VALIDATION_DIR) / program_name(); }

// Several processes of one program write at once under a parallel ctest: each
// writes its own temporary file and renames it into place.
void write_whole(const fs::path& file, const std::string& bytes) {
    const fs::path temporary = file.string() + "." + std::to_string(::getpid()) + ".tmp";
    halvane::testing::write_file(temporary, bytes);
    fs::rename(temporary, file);
}

void add_row(const Case& c, const std::string& quantity, double value, const Reference& reference,
             Measure measure, double tolerance, const Outcome& outcome) {
    Json row = Json::object();
    row["family"] = c.family;
    row["method"] = c.method;
    row["case"] = c.name;
    row["quantity"] = quantity;
    row["reference"] = reference.value;
    row["source"] = reference.source;
    row["value"] = value;
    row["measure"] = measure_name(measure);
    row["tolerance"] = tolerance;
    row["error"] = outcome.error;
    row["verdict"] = outcome.verdict;
    std::lock_guard lock(recorder().mutex);
    recorder().rows.push_back(std::move(row));
}

// A test's name as a file name: parameterised tests hold "/" ("Suite/Case.Name/0").
std::string file_name(std::string test) {
    for (char& ch : test) {
        if (ch == '/') ch = '~';
    }
    return test;
}

// Writes the rows of each test as it ends and the list of tests at the start.
class RowWriter : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest& unit) override {
        std::string list;
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(i);
            for (int j = 0; j < suite->total_test_count(); ++j) {
                list += std::string(suite->name()) + "." + suite->GetTestInfo(j)->name() + "\n";
            }
        }
        fs::create_directories(program_folder());
        write_whole(fs::path(HALVANE_VALIDATION_DIR) / (program_name() + ".tests"), list);
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        std::lock_guard lock(recorder().mutex);
        recorder().rows.clear();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        Json rows = Json::array();
        {
            std::lock_guard lock(recorder().mutex);
            for (auto& r : recorder().rows) rows.push_back(std::move(r));
            recorder().rows.clear();
        }
        const fs::path file = program_folder() / (file_name(std::string(info.test_suite_name()) + "." + info.name()) + ".json");
        Json out = Json::object();
        out["test"] = std::string(info.test_suite_name()) + "." + info.name();
        out["skipped"] = info.result()->Skipped();
        out["rows"] = std::move(rows);
        write_whole(file, dump_json(out, JsonStyle{.ensure_ascii = false, .indent = 1}));
    }
};

}  // namespace

Outcome record(const Case& c, const std::string& quantity, double value, const Reference& reference,
               Measure measure, double tolerance, const std::string& known_miss) {
    Outcome o;
    const double diff = value - reference.value;
    switch (measure) {
        case Measure::relative:
            o.error = reference.value != 0.0 ? std::fabs(diff) / std::fabs(reference.value) : std::fabs(diff);
            o.pass = o.error <= tolerance;
            break;
        case Measure::absolute:
            o.error = std::fabs(diff);
            o.pass = o.error <= tolerance;
            break;
        case Measure::at_most:
            o.error = diff;
            o.pass = value <= reference.value;
            break;
        case Measure::at_least:
            o.error = diff;
            o.pass = value >= reference.value;
            break;
    }
    // NaN compares false above; say it outright.
    if (!std::isfinite(value) || !std::isfinite(o.error)) o.pass = false;
    if (o.pass) {
        o.verdict = known_miss.empty() ? "pass" : "pass (was a known miss: " + known_miss + ")";
    } else if (!known_miss.empty()) {
        o.verdict = "known miss: " + known_miss;
    } else {
        o.verdict = "FAIL";
    }
    add_row(c, quantity, value, reference, measure, tolerance, o);
    // A known miss is documented, not failed.
    if (!known_miss.empty()) o.pass = true;
    return o;
}

Outcome record_withheld(const Case& c, const std::string& quantity, const Reference& reference,
                        const std::string& why) {
    Outcome o;
    o.pass = true;
    o.error = std::nan("");
    // The page is in English; a method's own message comes in the window language.
    o.verdict = "withheld: " + english_form(why);
    add_row(c, quantity, std::nan(""), reference, Measure::absolute, 0.0, o);
    return o;
}

}  // namespace halvane::validation

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new halvane::validation::RowWriter);
    return RUN_ALL_TESTS();
}
