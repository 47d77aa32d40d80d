// Sections of no thickness (a flat plate, bent mean lines traced twice) and
// very thin ones across the catalogue's theories and the panel solution:
// each either gives thin-airfoil theory's answer or refuses the section by
// its cause, never the singular system of the panels nor a wrong lift shown
// as converged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_design_state.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/thin_sections.h"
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
        {"Imai", key("imai"), Plate::refuse, 0.01},
        {"Moriguchi", key("moriguchi"), Plate::refuse, 0.01},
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
