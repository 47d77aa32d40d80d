// Mizuno's boundary-element method of the textbook program SNG_B: straight
// elements between nodes carry a vortex sheet whose strength varies linearly
// along each element; one zero-normal-velocity equation per element
// midpoint and the Kutta condition give the node strengths, the circulation
// and the lift of a flat plate or a closed airfoil. Arrays are indexed from
// 1 as in the printed listing (entry 0 exists and takes no part).
//
// Beside the solve: a reader of a transcription of the appendix's printed
// listings ("appendix2_3.tex", which is not part of the program), the
// built-in cases, the verification report against the printed output with
// the one misprint the recomputation found, and its JSON summary and console
// report.
#pragma once

#include <complex>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "common/dense_solver.h"
#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane::mizuno_bem {

using cd = std::complex<double>;

// Largest number of nodes of a case (49 elements).
inline constexpr int NSNGMAX = 50;
// Closure tolerance of the first and last node, in node units.
inline constexpr double EPS = 1e-06;

struct Case {
    std::string name;
    double u_vel = 1.0;  // free-stream speed
    double u_ang = 0.0;  // inflow angle, degrees counterclockwise from +x
    std::vector<cd> z;   // nodes in contour order (a closed airfoil repeats its first)

    int n_sng() const { return static_cast<int>(z.size()) - 1; }
    // u - iv of the free stream: u_vel e^(-i u_ang).
    cd u_ccvel() const;
    // First and last node within EPS (strictly) in x and in y.
    bool is_closed() const;
};

using Matrix1 = std::vector<std::vector<double>>;  // rows and columns from 1

struct Result {
    Case case_;
    std::vector<cd> zr;          // reference points 1..n_sng
    Matrix1 A;                   // the system with its Kutta row, (n_sng + 3)²
    std::vector<double> B0;      // its right-hand side
    std::vector<double> gamma;   // node strengths 1..n_sng + 1
    double circulation = 0.0;    // integral of the strength along the contour
    double cl = 0.0;             // -2 circulation/(u_vel chord); NaN when undefined

    struct Row {
        int number;
        double x, y, gamma;
    };
    // One row per node: number from 1, x, y, strength.
    std::vector<Row> table() const;
};

// Solves one case. calc2_as_printed gives the last-node column the constant
// -1 that the book printed in listing line 227 (see ERRATA). InvalidValue
// for more than NSNGMAX nodes, fewer than two, an element of zero length or
// a reference point on another element's node; SingularSystem for a system
// without a solution.
Result sng_b(const Case& c, bool calc2_as_printed = false);

// The system of one set of nodes, built and factorised once: the element
// rows and the Kutta row hang on the nodes alone and the free stream only
// enters the right-hand side, so each speed and inflow angle on the same
// nodes is one more solve of the same factors (sng_b is its one-case use).
// The constructor refuses what sng_b refuses for the nodes; solve refuses a
// system without a solution as sng_b does. It keeps the factors in place,
// so it is neither copied nor moved.
class NodeSystem {
public:
    explicit NodeSystem(std::vector<cd> z, bool calc2_as_printed = false);
    NodeSystem(const NodeSystem&) = delete;
    NodeSystem& operator=(const NodeSystem&) = delete;

    // The case of these nodes at free-stream speed u_vel and inflow angle
    // u_ang (degrees counterclockwise from +x).
    Result solve(const std::string& name, double u_vel, double u_ang) const;

private:
    std::vector<cd> _z;
    std::vector<cd> _zr;
    Matrix1 _a;
    double _chord = 0.0;
    Eigen::MatrixXd _factors;
    std::optional<DenseLu> _lu;
};

// The system of rows/columns 1..n, solved by the pivoted LU of the dense
// solver service; entries 0 and beyond n are those of b.
std::vector<double> gauss(int n, const Matrix1& a, const std::vector<double>& b);

// ---------------------------------------------------------------------------
// The appendix transcription

struct Listing {
    std::string number;  // e.g. "リスト付2.3.4"
    std::string title;
    std::string subtitle;
    std::string filename;
    std::string kind;  // "pascal", "input" or "output"
    std::vector<std::string> lines;

    size_t n_lines() const { return lines.size(); }
    std::string text() const;
    // The real numbers of each line, left to right.
    std::vector<std::vector<double>> numbers() const;
};

struct Document {
    std::filesystem::path tex_path;
    OrderedMap<std::string, Listing> listings;  // the four listings in table order

    // InvalidValue for a number that is not one of the four.
    const Listing& operator[](const std::string& number) const;
};

// "appendix2_3.tex" in the program's folder.
std::filesystem::path TEX_PATH();

// Reads the four Verbatim blocks, checks their count and numbering and
// strips the line numbers. FileNotFound for a missing file, InvalidValue for
// text that is not UTF-8, a wrong block count or a gap in the numbering.
Document load_document(const std::filesystem::path& tex_path = TEX_PATH());
// The lines of one block and their numbers (-1 for a line without one).
std::pair<std::vector<std::string>, std::vector<long long>> split_numbered(const std::string& block);

// ---------------------------------------------------------------------------
// Built-in cases and the printed output

// The flat plate of chord 2 at 10 degrees in four elements: from the
// printed four-digit coordinates, and exactly turned.
const Case& CASE_FLAT_PLATE_4();
const Case& CASE_FLAT_PLATE_4_EXACT();
// The Kármán–Trefftz airfoil of listing 2.3.6 of the default transcription,
// built on first use; absent when the transcription cannot be read.
const std::optional<Case>& CASE_KARMAN_TREFFTZ();
Case karman_trefftz_case(const std::optional<Document>& doc = std::nullopt);

struct PrintedOutput {
    std::optional<double> u_vel;
    std::optional<double> u_ang;
    std::vector<Result::Row> rows;
};
PrintedOutput parse_printed_output(const Listing& listing);

// ---------------------------------------------------------------------------
// Verification

struct Erratum {
    std::string listing;
    int line;
    std::string printed;
    std::string corrected;
    std::string why;
    std::string affects;
};
const std::vector<Erratum>& ERRATA();

// The comparison of the recomputed cases with the printed output, the
// evidence of the misprint and the checks of the book's statements.
Json verify_all(const std::optional<Document>& doc = std::nullopt);

// Writes the JSON summary (listings, input data, errata, verification) to
// `path` through a temporary file; returns the path.
std::filesystem::path export_json(const std::filesystem::path& path, const std::optional<Document>& doc = std::nullopt);

// The console report of the verification of `doc`, then the summary written
// to json_path.
void print_report(std::ostream& out, const Document& doc, const std::filesystem::path& json_path);

// `halvane mizuno-bem-report OUTPUT.json [APPENDIX.tex]`: the console report
// on standard output and the summary. Status 0 on success, 1 on a failure
// (its message on standard error), 2 on a usage error.
bool is_report_command_line(int argc, const char* const* argv);
int report_main(int argc, const char* const* argv);

}  // namespace halvane::mizuno_bem
