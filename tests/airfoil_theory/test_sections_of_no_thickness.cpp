// Sections of no thickness (a flat plate, bent mean lines traced twice) and
// very thin ones across the catalogue's theories and the panel solution:
// each either gives thin-airfoil theory's answer or refuses the section by
// its cause, never the singular system of the panels nor a wrong lift shown
// as converged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_design_state.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/theory_adapter.h"
#include "airfoil_theory/thin_sections.h"
#include "common/language.h"
#include "common/errors.h"
#include "support/test_support.h"

using namespace halvane;
using halvane::testing::mean_line_traced_twice;
using halvane::testing::section_loop;
using halvane::testing::thin_airfoil;
using halvane::testing::ThinAirfoil;

namespace {

const char* const NO_THICKNESS =
    "翼型に厚みがありません（上面と下面が重なっています）。厚みのない翼型はこの方法では解析できません";

// A flat plate of chord 1 on `n` evenly spaced stations a surface, each x
// the number nearest i / (n - 1), as a coordinate file's "0.3" reads.
Eigen::MatrixX2d flat_plate_of_even_stations(int n) {
    naca4::Surfaces s;
    s.xu = Eigen::ArrayXd::NullaryExpr(n, [n](Eigen::Index i) { return static_cast<double>(i) / (n - 1); });
    s.yu = Eigen::ArrayXd::Zero(n);
    s.xl = s.xu;
    s.yl = s.yu;
    return section_loop(s);
}

struct Section {
    std::string name;
    Eigen::MatrixX2d points;
    bool no_thickness;
    ThinAirfoil reference;
    double thickness = 0.0;  // the lift grows by 1 + 0.77 t/c with it
};

const std::vector<Section>& sections() {
    const double h = 0.02, m = 0.06, p = 0.4;
    static const std::vector<Section> s = {
        {"flat plate", section_loop(naca4::surfaces({0, 0, 0}, 81)), true, {}},
        // Evenly spaced stations, as a hand-written file gives a plate: the
        // boundary elements' nodes of both surfaces fall on one another and
        // their system was singular ("境界要素法の連立方程式が特異で解けません").
        {"flat plate, 11 even stations", flat_plate_of_even_stations(11), true, {}},
        {"parabolic arc, 2 % camber", mean_line_traced_twice([=](double x) { return 4 * h * x * (1 - x); }), true,
         thin_airfoil([=](double x) { return 4 * h * (1 - 2 * x); })},
        {"NACA 6400 mean line", section_loop(naca4::surfaces({m, p, 0}, 81)), true,
         thin_airfoil([=](double x) { return x < p ? 2 * m / (p * p) * (p - x) : 2 * m / ((1 - p) * (1 - p)) * (p - x); })},
        {"NACA 00xx, 0.1 % thick", section_loop(naca4::surfaces({0, 0, 0.001}, 81)), false, {}, 0.001},
        {"NACA 00xx, 0.5 % thick", section_loop(naca4::surfaces({0, 0, 0.005}, 81)), false, {}, 0.005},
    };
    return s;
}

constexpr double ANGLES[] = {0.0, 4.0, 8.0};

// What a method made of a section: the run, or the message it refused it with.
struct Outcome {
    std::optional<TheoryResult> result;
    std::string refusal;
};

Outcome catalogue(const char* key, Json settings, const Section& s) {
    settings["alpha_start"] = ANGLES[0];
    settings["alpha_end"] = ANGLES[2];
    settings["alpha_step"] = ANGLES[1] - ANGLES[0];
    try {
        return {theory_engines::engine(key)->run_airfoil(s.name, s.points, settings).result, ""};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// The panel solution of the contour as it is given.
Outcome panels(const Section& s) {
    try {
        TheoryResult r;
        for (const qspec_panel::PanelFlow& f : qspec_panel::solve_angles(
                 s.points.col(0).array(), s.points.col(1).array(), {std::begin(ANGLES), std::end(ANGLES)})) {
            TheoryPoint p(f.alpha_deg);
            p.values.insert_or_assign("CL", f.cl());
            p.values.insert_or_assign("CM", f.cm());
            r.points.push_back(std::move(p));
        }
        return {r, ""};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// What a method must make of a section of no thickness.
enum class Plate {
    answer,   // thin-airfoil theory's lift and moment at every angle
    refuse,   // the refusal that names the cause
    either,   // one of those, or every point withheld with a reason in the log
};

struct Method {
    const char* name;
    std::function<Outcome(const Section&)> run;
    Plate plate;
    double cl_tolerance;  // share of the lift (of 0.1 at least)
    bool moment = true;   // checks a moment it shows (the pressure integral of a plate's panels is none)
    double cm_tolerance = 0.002;
};

}  // namespace

TEST(SectionsOfNoThickness, EachMethodAnswersOrRefusesByTheCause) {
    const auto key = [](const char* k, Json s = Json::object()) {
        return [k, s](const Section& sec) { return catalogue(k, s, sec); };
    };
    const Method methods[] = {
        // Flat plate exact; a bent one maps off its contour and is withheld.
        {"Theodorsen", key("theodorsen"), Plate::either, 0.01},
        {"Eppler inviscid", key("eppler", {{"want_bl", false}}), Plate::refuse, 0.02},
        {"Eppler viscous", key("eppler", {{"want_bl", true}}), Plate::refuse, 0.05, false},
        // Both map a bent plate as any contour; the moment of the 6 % mean
        // line drifts by 0.0023 from thin-airfoil theory's up to 8°, a
        // second-order drift 9 times the 2 % arc's 0.0003.
        {"Imai", key("imai"), Plate::answer, 0.01, true, 0.003},
        {"Moriguchi", key("moriguchi"), Plate::answer, 0.01},
        {"Moriya 1941", key("moriya", {{"method", "mapping1941"}}), Plate::refuse, 0.02},
        // The first approximation misses only what thickness adds; its
        // moment drifts with the incidence on a bent plate (0.0075 at 8° on
        // the 6400 mean line, 0.0026 on the arc, where the exact flow about
        // a circular arc of 2 % camber keeps within 0.0004 of thin-airfoil
        // theory's moment up to 8°).
        {"Moriya 1938", key("moriya", {{"method", "fourier1938"}}), Plate::answer, 0.01, true, 0.01},
        {"Moriya 1937", key("moriya", {{"method", "prager1937"}}), Plate::either, 0.025},
        {"Mizuno", key("mizuno_bem"), Plate::refuse, 0.04},
        {"panel solution", panels, Plate::refuse, 0.01, false},
    };
    for (const Method& m : methods) {
        for (const Section& s : sections()) {
            SCOPED_TRACE(std::string(m.name) + " — " + s.name);
            const Outcome o = m.run(s);
            if (!o.result) {
                // The refusal names the cause, and only a section of no thickness has it.
                EXPECT_TRUE(s.no_thickness && m.plate != Plate::answer) << o.refusal;
                EXPECT_EQ(o.refusal, NO_THICKNESS);
                continue;
            }
            EXPECT_FALSE(s.no_thickness && m.plate == Plate::refuse) << "not refused";
            ASSERT_EQ(o.result->points.size(), std::size(ANGLES));
            for (const TheoryPoint& p : o.result->points) {
                SCOPED_TRACE(p.request);
                if (!p.converged) {
                    EXPECT_FALSE(s.no_thickness && m.plate == Plate::answer) << "withheld";
                    EXPECT_FALSE(o.result->log.empty());
                    continue;
                }
                const double cl = p.values.at("CL").value_or(NAN);
                const double reference = s.reference.cl(p.request) * (1 + 0.77 * s.thickness);
                EXPECT_NEAR(cl, reference, m.cl_tolerance * std::max(std::abs(reference), 0.1));
                if (m.moment && p.values.contains("CM") && p.values.at("CM")) {
                    EXPECT_NEAR(*p.values.at("CM"), s.reference.cm, m.cm_tolerance);
                }
            }
        }
    }
}

// The window of the specified-velocity design opens a catalogue section on
// its panel solution: a plate is refused by the same words.
TEST(SectionsOfNoThickness, DesignWindowRefusesAPlateByTheCause) {
    const Eigen::MatrixX2d& plate = sections().front().points;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] {
                  qspec_design::prepare_opening(plate, "plate", qspec_design::Engines::standard(), {});
              }),
              NO_THICKNESS);
}

// Reflexed and S-shaped mean lines of no thickness, which the panel solution
// cannot check: the mappings give thin-airfoil theory's lift and moment, and
// a mapping too coarse for the S-shaped line is withheld with the reason.
TEST(SectionsOfNoThickness, MappingsAnswerForReflexedAndSShapedMeanLines) {
    constexpr double pi = std::numbers::pi;
    struct Line {
        const char* name;
        std::function<double(double)> y, slope;
    };
    const double k = 0.1, b = 0.6, s = 0.01;
    const Line lines[] = {
        // Camber forward, reflexed aft of 0.6 of the chord.
        {"reflexed cubic", [=](double x) { return k * x * (1 - x) * (1 - x / b); },
         [=](double x) { return k * ((1 - 2 * x) - (2 * x - 3 * x * x) / b); }},
        {"S-shaped sine", [=](double x) { return s * std::sin(2 * pi * x); },
         [=](double x) { return s * 2 * pi * std::cos(2 * pi * x); }},
    };
    for (const Line& l : lines) {
        const Section sec{l.name, mean_line_traced_twice(l.y), true, thin_airfoil(l.slope)};
        for (const char* key : {"imai", "moriguchi"}) {
            SCOPED_TRACE(std::string(key) + " — " + l.name);
            Json settings = Json::object();
            settings["want_cp"] = true;
            const Outcome o = catalogue(key, settings, sec);
            ASSERT_TRUE(o.result) << o.refusal;
            ASSERT_EQ(o.result->points.size(), std::size(ANGLES));
            for (const TheoryPoint& p : o.result->points) {
                SCOPED_TRACE(p.request);
                ASSERT_TRUE(p.converged) << o.result->log;
                // Thin-airfoil theory's 2π α runs 0.3 % above the plate's 2π sin α at 8°.
                const double reference = sec.reference.cl(p.request);
                EXPECT_NEAR(p.values.at("CL").value_or(NAN), reference, 0.005 * std::max(std::abs(reference), 0.2));
                if (p.values.at("CM")) {
                    EXPECT_NEAR(*p.values.at("CM"), sec.reference.cm, 0.002);
                }
                ASSERT_TRUE(p.cp.has_value());
                EXPECT_TRUE(p.cp->allFinite());
            }
        }
    }
    // Four harmonics fit the S-shaped line to 0.0012 of the chord and lift
    // 0.06 below it at every angle.
    const Section sine{"S-shaped sine", mean_line_traced_twice(lines[1].y), true, {}};
    const Outcome coarse = catalogue("imai", {{"n_harmonics", 4}}, sine);
    ASSERT_TRUE(coarse.result) << coarse.refusal;
    for (const TheoryPoint& p : coarse.result->points) EXPECT_FALSE(p.converged) << p.request;
    EXPECT_NE(coarse.result->log.find("薄翼理論の確認: 3 個の迎角で"), std::string::npos) << coarse.result->log;
    // The lines that say so read in English in full.
    EXPECT_NE(coarse.result->log.find(theory_adapter::NO_THICKNESS_CHECK_NOTE), std::string::npos);
    EXPECT_NE(coarse.result->log.find(theory_adapter::thin_airfoil_withheld_note(3)), std::string::npos);
    EXPECT_EQ(english_form(theory_adapter::NO_THICKNESS_CHECK_NOTE),
              "The airfoil has no thickness, so C_L was checked against thin-airfoil theory of its mean line, "
              "2π sin(α − α0), in place of the panel method.");
    EXPECT_EQ(english_form(theory_adapter::thin_airfoil_withheld_note(2, "半周分割数 m を増やしてください。")),
              "Check against thin-airfoil theory: 2 angles of attack differ from thin-airfoil theory of the mean line "
              "by 1.5 % or more in C_L (by 0.015 or more where |C_L| is below 1), so they count as not converged. "
              "Raise Half-circle divisions m.");
}
