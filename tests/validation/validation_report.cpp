// Gathers the rows that the validation programs wrote into one Markdown page:
// a table per family with method, case, quantity, reference and its source,
// value, error, tolerance and verdict.
//
//   validation_report --rows DIR --out FILE [--compare DOC] PROGRAM...
//
// PROGRAM are the validation programs (their paths; a row file older than its
// program is from an earlier build and counts as not run). With --compare the
// page is held against the checked-in DOC: the run fails when a row that ran
// differs from DOC (another verdict, reference or value; the figures a withheld
// row's reason quotes from an unconverged run are not compared), when it is missing
// from DOC, or, after a complete run, when DOC holds a row that no case wrote.
// tools/update-validation.sh runs every case with HALVANE_VALIDATION_UPDATE
// set, which makes the page of a complete run replace DOC instead.

// GCC 12 warns about its own <regex> internals at -O2 under the sanitizers (a
// false maybe-uninitialized inside std::function); nothing of ours is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using halvane::Json;

namespace {

struct Row {
    std::string family, method, case_name, quantity, reference, source, value, error, tolerance, verdict;
    // For the comparison with the checked-in page.
    double value_number = 0.0, slack = 0.0;

    std::string key() const { return family + "\x1f" + method + "\x1f" + case_name + "\x1f" + quantity; }
};

// Families in the order of the page; others follow by name.
const std::vector<std::string> FAMILY_ORDER = {"wing", "airfoil", "propeller", "structure",
                                               "glide", "flight", "airframe"};
const std::map<std::string, std::string> FAMILY_TITLE = {
    {"wing", "Wings: lifting lines, span loading, lattices and panel methods"},
    {"airfoil", "Airfoils: theories, inverse design and XFOIL"},
    {"propeller", "Propellers and rotors"},
    {"structure", "Structures"},
    {"glide", "Glide-path optimisation"},
    {"flight", "Flight engines"},
    {"airframe", "Airframe: fuselage surface fairing"},
};

std::string number(double v) { return std::isfinite(v) ? halvane::format_g(v, 6) : halvane::format_repr(v); }

std::string percent(double fraction) {
    if (!std::isfinite(fraction)) return "—";
    const double p = 100.0 * fraction;
    return halvane::format_g(p, p != 0.0 && std::fabs(p) < 0.01 ? 2 : 3) + " %";
}

Row row_of(const Json& j) {
    // A table cell holds one line: a text of several (a withheld run's
    // message) is read as the page shows it, its line breaks as blanks, so
    // that the run and the page written from it compare alike.
    const auto text = [&](const char* key) {
        std::string t = j.at(key).get<std::string>();
        std::replace(t.begin(), t.end(), '\n', ' ');
        return t;
    };
    Row r;
    r.family = text("family");
    r.method = text("method");
    r.case_name = text("case");
    r.quantity = text("quantity");
    const std::string measure = j.at("measure").get<std::string>();
    const double reference = j.at("reference").get<double>();
    const double value = j.at("value").get<double>();
    const double tolerance = j.at("tolerance").get<double>();
    const double error = j.at("error").get<double>();
    r.source = text("source");
    r.verdict = text("verdict");
    r.value_number = value;
    r.value = number(value);
    const bool withheld = r.verdict.rfind("withheld", 0) == 0;
    if (measure == "relative") {
        r.reference = number(reference);
        r.error = withheld ? "—" : percent(error);
        r.tolerance = percent(tolerance);
        r.slack = 1e-3 * tolerance * std::fabs(reference);
    } else if (measure == "absolute") {
        r.reference = number(reference);
        r.error = withheld ? "—" : number(error);
        r.tolerance = "± " + number(tolerance);
        r.slack = 1e-3 * tolerance;
    } else {
        r.reference = (measure == "at_most" ? "≤ " : "≥ ") + number(reference);
        r.error = withheld ? "—" : (error >= 0 ? "+" : "") + number(error);
        r.tolerance = "bound";
        r.slack = 1e-3 * std::fabs(reference);
    }
    if (withheld) r.value = "—";
    return r;
}

std::string cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

// The cells of one table line "| a | b |", with "\|" kept as '|'.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::string current;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            current += '|';
            ++i;
        } else if (line[i] == '|') {
            while (!current.empty() && current.front() == ' ') current.erase(current.begin());
            while (!current.empty() && current.back() == ' ') current.pop_back();
            cells.push_back(current);
            current.clear();
        } else {
            current += line[i];
        }
    }
    return cells;
}

struct Program {
    std::string name;
    std::vector<std::string> tests;
    bool listed = false;
};

struct Gathered {
    std::vector<Row> rows;
    std::vector<std::string> not_run;
    int tests = 0;
};

Gathered gather(const fs::path& rows_dir, const std::vector<fs::path>& programs) {
    Gathered g;
    for (const fs::path& binary : programs) {
        const std::string name = binary.filename().string();
        const fs::path list = rows_dir / (name + ".tests");
        std::error_code ec;
        const auto built = fs::last_write_time(binary, ec);
        if (ec || !fs::exists(list)) {
            g.not_run.push_back(name + " (all cases)");
            continue;
        }
        std::istringstream in(halvane::testing::read_file(list));
        std::string test;
        while (std::getline(in, test)) {
            if (test.empty()) continue;
            ++g.tests;
            std::string file_name = test;  // as validation.cpp names it
            std::replace(file_name.begin(), file_name.end(), '/', '~');
            const fs::path file = rows_dir / name / (file_name + ".json");
            if (!fs::exists(file) || fs::last_write_time(file) < built) {
                g.not_run.push_back(name + ": " + test);
                continue;
            }
            const Json j = halvane::parse_json(halvane::testing::read_file(file));
            if (j.value("skipped", false)) {
                g.not_run.push_back(name + ": " + test + " (skipped)");
                continue;
            }
            for (const Json& r : j.at("rows")) g.rows.push_back(row_of(r));
        }
    }
    return g;
}

std::string page(const Gathered& g) {
    std::vector<std::string> families;
    for (const auto& f : FAMILY_ORDER) {
        if (std::any_of(g.rows.begin(), g.rows.end(), [&](const Row& r) { return r.family == f; })) {
            families.push_back(f);
        }
    }
    std::set<std::string> others;
    for (const Row& r : g.rows) {
        if (std::find(FAMILY_ORDER.begin(), FAMILY_ORDER.end(), r.family) == FAMILY_ORDER.end()) others.insert(r.family);
    }
    families.insert(families.end(), others.begin(), others.end());

    std::ostringstream out;
    out << "# Validation\n\n"
           "How far to trust each method: every row is a method run on a case whose answer is known without it (a "
           "closed form, a published table, a limiting case, or a converged independent calculation written for "
           "the case), held against that answer within the stated tolerance. \"known miss\" marks a figure that is "
           "out of reach today, with the reason; \"withheld\" a case where the method says it did not converge "
           "instead of giving a number, which is an acceptable answer there.\n\n"
           "This page is written by `tests/validation/validation_report` from the validation cases "
           "(`tests/validation/test_*.cpp`, CTest label `validation`); do not edit it by hand. "
           "`tools/update-validation.sh` runs the cases and writes it again.\n\n";
    out << "| family | rows | pass | known miss | withheld | fail |\n|---|---|---|---|---|---|\n";
    for (const auto& f : families) {
        int n = 0, pass = 0, miss = 0, withheld = 0, fail = 0;
        for (const Row& r : g.rows) {
            if (r.family != f) continue;
            ++n;
            if (r.verdict == "FAIL") ++fail;
            else if (r.verdict.rfind("known miss", 0) == 0) ++miss;
            else if (r.verdict.rfind("withheld", 0) == 0) ++withheld;
            else ++pass;
        }
        const std::string title = FAMILY_TITLE.count(f) ? FAMILY_TITLE.at(f) : f;
        out << "| " << title << " | " << n << " | " << pass << " | " << miss << " | " << withheld << " | " << fail
            << " |\n";
    }
    for (const auto& f : families) {
        out << "\n## " << (FAMILY_TITLE.count(f) ? FAMILY_TITLE.at(f) : f) << "\n\n"
            << "<!-- family: " << f << " -->\n\n"
            << "| method | case | quantity | reference | source of the reference | value | error | tolerance | verdict |\n"
            << "|---|---|---|---|---|---|---|---|---|\n";
        for (const Row& r : g.rows) {
            if (r.family != f) continue;
            out << "| " << cell(r.method) << " | " << cell(r.case_name) << " | " << cell(r.quantity) << " | "
                << cell(r.reference) << " | " << cell(r.source) << " | " << cell(r.value) << " | " << cell(r.error)
                << " | " << cell(r.tolerance) << " | " << cell(r.verdict) << " |\n";
        }
    }
    return out.str();
}

// The rows of a page written earlier, by key.
std::map<std::string, Row> rows_of_page(const std::string& text) {
    std::map<std::string, Row> rows;
    std::istringstream in(text);
    std::string line, family;
    const std::string marker = "<!-- family: ";
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0) {
            family = line.substr(marker.size(), line.find(" -->") - marker.size());
            continue;
        }
        if (family.empty() || line.rfind("| ", 0) != 0) continue;
        const std::vector<std::string> c = cells_of(line);
        if (c.size() != 9 || c[0] == "method") continue;
        Row r;
        r.family = family;
        r.method = c[0];
        r.case_name = c[1];
        r.quantity = c[2];
        r.reference = c[3];
        r.source = c[4];
        r.value = c[5];
        r.verdict = c[8];
        r.value_number = halvane::parse_double(c[5]).value_or(std::nan(""));
        rows.emplace(r.key(), r);
    }
    return rows;
}

bool same_value(const Row& run, const Row& doc) {
    if (run.value == doc.value) return true;
    if (!std::isfinite(run.value_number) || !std::isfinite(doc.value_number)) return false;
    const double scale = std::max(std::fabs(run.value_number), std::fabs(doc.value_number));
    return std::fabs(run.value_number - doc.value_number) <= 1e-3 * scale + run.slack;
}

// A withheld row quotes the failed run's own check, whose figures (a residual,
// an optimality error) are those of an iteration that did not settle and move
// with the last bits of the processor's arithmetic; a known miss may quote
// the figures that explain it, rounded where such bits can tip the last
// digit. Either reason is compared with its numbers masked.
bool same_verdict(const std::string& run, const std::string& doc) {
    if (run == doc) return true;
    const auto quoting = [](const std::string& v) { return v.rfind("withheld", 0) == 0 || v.rfind("known miss", 0) == 0; };
    if (!quoting(run) || run.substr(0, 8) != doc.substr(0, 8)) return false;
    static const std::regex figure(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    return std::regex_replace(run, figure, "#") == std::regex_replace(doc, figure, "#");
}

}  // namespace

int main(int argc, char** argv) {
    fs::path rows_dir, out_file, compare;
    std::vector<fs::path> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc) rows_dir = argv[++i];
        else if (a == "--out" && i + 1 < argc) out_file = argv[++i];
        else if (a == "--compare" && i + 1 < argc) compare = argv[++i];
        else programs.emplace_back(a);
    }
    if (rows_dir.empty() || out_file.empty()) {
        std::cerr << "usage: validation_report --rows DIR --out FILE [--compare DOC] PROGRAM...\n";
        return 2;
    }
    const Gathered g = gather(rows_dir, programs);
    const std::string text = page(g);
    halvane::testing::write_file(out_file, text);
    std::cout << g.rows.size() << " rows from " << g.tests - static_cast<int>(g.not_run.size()) << " of " << g.tests
              << " cases written to " << out_file.string() << "\n";
    for (const auto& n : g.not_run) std::cout << "not run: " << n << "\n";

    int failures = 0;
    for (const Row& r : g.rows) {
        if (r.verdict == "FAIL") {
            std::cout << "FAIL: " << r.method << " — " << r.case_name << " — " << r.quantity << "\n";
        }
        // The page is read in English: a method's own message must reach it translated.
        if (halvane::contains_japanese(r.method + r.case_name + r.quantity + r.source + r.verdict)) {
            std::cout << "Japanese text in a row: " << r.method << " — " << r.case_name << " — " << r.quantity
                      << "\n";
            ++failures;
        }
    }
    if (compare.empty()) return failures > 0 ? 1 : 0;

    // tools/update-validation.sh: the page of a complete run replaces DOC.
    if (std::getenv("HALVANE_VALIDATION_UPDATE") != nullptr) {
        if (!g.not_run.empty() || failures > 0) {
            std::cout << compare.string() << " is left as it was: " << g.not_run.size() << " cases did not run, "
                      << failures << " rows are not in English\n";
            return 1;
        }
        const fs::path temporary = compare.string() + ".tmp";
        halvane::testing::write_file(temporary, text);
        fs::rename(temporary, compare);
        std::cout << compare.string() << " written\n";
        return 0;
    }

    const std::map<std::string, Row> doc =
        fs::exists(compare) ? rows_of_page(halvane::testing::read_file(compare)) : std::map<std::string, Row>{};
    std::set<std::string> seen;
    auto say = [&](const std::string& what, const Row& r) {
        std::cout << what << ": " << r.family << " / " << r.method << " / " << r.case_name << " / " << r.quantity
                  << "\n";
        ++failures;
    };
    for (const Row& r : g.rows) {
        if (!seen.insert(r.key()).second) {
            say("the same row twice", r);
            continue;
        }
        auto it = doc.find(r.key());
        if (it == doc.end()) {
            say("not in " + compare.filename().string(), r);
        } else if (!same_verdict(r.verdict, it->second.verdict) || it->second.reference != r.reference ||
                   it->second.source != r.source || !same_value(r, it->second)) {
            say("changed (value " + r.value + " against " + it->second.value + ", verdict \"" + r.verdict +
                    "\" against \"" + it->second.verdict + "\")",
                r);
        }
    }
    if (g.not_run.empty()) {
        for (const auto& [key, r] : doc) {
            if (!seen.count(key)) say("no case writes this row of " + compare.filename().string(), r);
        }
    }
    if (failures > 0) {
        std::cout << compare.string() << " is out of date (" << failures
                  << " rows): run tools/update-validation.sh, or copy " << out_file.string() << " over it after a "
                  << "complete run\n";
        return 1;
    }
    std::cout << compare.string() << " agrees with this run\n";
    return 0;
}
