// Known-answer cases: a method run on a case whose answer is known without
// the method (a closed form, a published table, a limiting case, or a
// converged independent calculation written for the test), compared within a
// stated tolerance.
//
// A validation test checks its rows with the macros below: each row is an
// ordinary GoogleTest expectation and is also written, with its reference and
// where the reference comes from, to the build's validation folder. The
// program validation_report gathers the rows of every case into
// docs/validation.md (tools/update-validation.sh), so that a user sees how far
// to trust each method.
//
//   const halvane::validation::Case c{"wing", "Prandtl lifting line", "elliptic, aspect ratio 6"};
//   VALIDATE_RELATIVE(c, "CLα [1/rad]", cla, ref(2 * pi * 6 / 8, "closed form 2πA/(A+2)"), 0.005);
//   VALIDATE_AT_MOST(c, "e", e, ref(1.005, "planar wing: Munk, e ≤ 1"));
//
// A reference is never the method's own earlier output.
#pragma once

#include <string>

namespace halvane::validation {

// A known answer and where it comes from.
struct Reference {
    double value = 0.0;
    std::string source;
};

inline Reference ref(double value, std::string source) { return Reference{value, std::move(source)}; }

// How a row's value is held against its reference.
enum class Measure {
    relative,  // |value - reference| ≤ tolerance·|reference|
    absolute,  // |value - reference| ≤ tolerance
    at_most,   // value ≤ reference (a bound)
    at_least,  // value ≥ reference (a bound)
};

// One family (a table of docs/validation.md), one method and one case.
struct Case {
    std::string family;
    std::string method;
    std::string name;
};

// The outcome of one row as docs/validation.md shows it.
struct Outcome {
    bool pass = false;
    double error = 0.0;   // relative or absolute by the measure; for bounds, value − reference
    std::string verdict;  // "pass", "FAIL", "known miss: …", "withheld: …"
};

// Checks a value against its reference, records the row and returns whether
// it passed. `known_miss`, when not empty, says why a figure is out of reach
// today: the row shows "known miss" and the test does not fail on it (a row
// that starts to pass says so too).
Outcome record(const Case& c, const std::string& quantity, double value, const Reference& reference,
               Measure measure, double tolerance, const std::string& known_miss = "");

// The method reported that it did not converge, or withheld its result, in a
// case where that is an acceptable answer: the row shows "withheld: <why>"
// and passes. A case where a result is required must not call this.
Outcome record_withheld(const Case& c, const std::string& quantity, const Reference& reference,
                        const std::string& why);

}  // namespace halvane::validation

#define HALVANE_VALIDATE_(case_, quantity_, value_, reference_, measure_, tolerance_, ...)              \
    do {                                                                                                 \
        const ::halvane::validation::Case& halvane_case_ = (case_);                                      \
        const ::halvane::validation::Reference halvane_ref_ = (reference_);                              \
        const double halvane_value_ = (value_);                                                          \
        const auto halvane_outcome_ = ::halvane::validation::record(                                     \
            halvane_case_, (quantity_), halvane_value_, halvane_ref_, (measure_),                        \
            (tolerance_)__VA_OPT__(, ) __VA_ARGS__);                                                     \
        EXPECT_TRUE(halvane_outcome_.pass)                                                               \
            << halvane_case_.method << " — " << halvane_case_.name << " — " << (quantity_) << ": value "  \
            << halvane_value_ << ", reference " << halvane_ref_.value << " (" << halvane_ref_.source      \
            << "), error " << halvane_outcome_.error << ", tolerance " << (tolerance_);                  \
    } while (false)

// |value − reference| ≤ tol·|reference|. An optional last argument is the
// known-miss reason.
#define VALIDATE_RELATIVE(c, quantity, value, reference, tol, ...) \
    HALVANE_VALIDATE_(c, quantity, value, reference, ::halvane::validation::Measure::relative, tol __VA_OPT__(,) __VA_ARGS__)
// |value − reference| ≤ tol.
#define VALIDATE_ABSOLUTE(c, quantity, value, reference, tol, ...) \
    HALVANE_VALIDATE_(c, quantity, value, reference, ::halvane::validation::Measure::absolute, tol __VA_OPT__(,) __VA_ARGS__)
// value ≤ reference.
#define VALIDATE_AT_MOST(c, quantity, value, reference, ...) \
    HALVANE_VALIDATE_(c, quantity, value, reference, ::halvane::validation::Measure::at_most, 0.0 __VA_OPT__(,) __VA_ARGS__)
// value ≥ reference.
#define VALIDATE_AT_LEAST(c, quantity, value, reference, ...) \
    HALVANE_VALIDATE_(c, quantity, value, reference, ::halvane::validation::Measure::at_least, 0.0 __VA_OPT__(,) __VA_ARGS__)
