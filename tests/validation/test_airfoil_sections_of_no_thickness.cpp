// Sections of no thickness and very thin ones against thin-airfoil theory:
// a flat plate and a parabolic arc of 2 % camber, each traced twice on 81
// cosine stations, and NACA 00xx sections 0.1 % and 0.5 % thick, through
// the inviscid theories that answer for them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/thin_sections.h"
#include "common/number_text.h"
#include "validation/theory_answers.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::Json;
using halvane::TheoryPoint;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
constexpr double ANGLES[] = {0.0, 4.0, 8.0};

using Answer = hv::TheoryAnswer;

std::vector<Answer> catalogue(const char* key, const Json& extra, const std::string& name,
                              const Eigen::MatrixX2d& points) {
    Json settings = extra;
    settings["alpha_start"] = ANGLES[0];
    settings["alpha_end"] = ANGLES[2];
    settings["alpha_step"] = ANGLES[1] - ANGLES[0];
    settings["want_cp"] = false;
    return hv::theory_answers(key, name, points, settings);
}

constexpr auto at = &hv::at_angle;

}  // namespace

// A flat plate lifts 2π sin α about its quarter chord, where it meets no
// moment; a parabolic arc y = 4h x(1 - x) has thin-airfoil theory's α0 = -2h
// and Cm about the quarter chord -πh at every incidence.
TEST(AirfoilSectionsOfNoThickness, PlateAndParabolicArc) {
    const double h = 0.02;
    const Eigen::MatrixX2d plate = halvane::testing::mean_line_traced_twice([](double) { return 0.0; });
    const Eigen::MatrixX2d arc = halvane::testing::mean_line_traced_twice([=](double x) { return 4 * h * x * (1 - x); });
    struct Method {
        const char* name;
        const char* key;
        Json settings;
        bool bent;  // answers for a bent plate too
    };
    const Method methods[] = {
        {"Theodorsen–Garrick conformal map", "theodorsen", Json::object(), false},
        {"Moriya 1938 Fourier series", "moriya", {{"method", "fourier1938"}}, true},
    };
    const char* const plate_form = "flat plate, exact: 2π sin α, no moment about c/4";
    const char* const arc_form = "thin-airfoil theory of the parabolic arc: α0 = −2h, Cm c/4 = −πh";
    for (const Method& m : methods) {
        SCOPED_TRACE(m.name);
        const hv::Case p{"airfoil", m.name, "flat plate traced twice, 81 stations"};
        const std::vector<Answer> a = catalogue(m.key, m.settings, p.name, plate);
        ASSERT_EQ(a.size(), std::size(ANGLES));
        for (size_t i = 1; i < a.size(); ++i) {
            VALIDATE_RELATIVE(p, "CL" + at(ANGLES[i]), a[i].cl.value_or(NAN), hv::ref(2 * PI * std::sin(ANGLES[i] * DEG), plate_form),
                              0.002);
            VALIDATE_ABSOLUTE(p, "Cm about c/4" + at(ANGLES[i]), a[i].cm.value_or(NAN), hv::ref(0.0, plate_form), 0.001);
        }
        if (!m.bent) continue;
        const hv::Case c{"airfoil", m.name, "parabolic arc of 2 % camber traced twice, 81 stations"};
        const std::vector<Answer> b = catalogue(m.key, m.settings, c.name, arc);
        ASSERT_EQ(b.size(), std::size(ANGLES));
        VALIDATE_RELATIVE(c, "CL" + at(0.0), b[0].cl.value_or(NAN), hv::ref(4 * PI * h, arc_form), 0.005);
        if (b[0].cl && b[1].cl) {
            // CL = A cos α + B sin α, zero at tan α = -A/B.
            const double A = *b[0].cl, B = (*b[1].cl - A * std::cos(ANGLES[1] * DEG)) / std::sin(ANGLES[1] * DEG);
            VALIDATE_ABSOLUTE(c, "zero-lift angle [°]", std::atan2(-A, B) / DEG, hv::ref(-2 * h / DEG, arc_form), 0.02);
        }
        for (size_t i = 0; i < b.size(); ++i)
            VALIDATE_ABSOLUTE(c, "Cm about c/4" + at(ANGLES[i]), b[i].cm.value_or(NAN), hv::ref(-PI * h, arc_form),
                              i == 0 ? 0.0005 : 0.004);
    }
}

// Sections a thousandth and a two-hundredth of the chord thick lift as the
// plate does, by 1 + 0.77 t/c more (the thickness factor of thin symmetric
// sections), with no moment about the quarter chord.
TEST(AirfoilSectionsOfNoThickness, VeryThinSymmetricSections) {
    struct Method {
        const char* name;
        const char* key;
        double cl_tolerance;
    };
    const Method methods[] = {
        {"Theodorsen–Garrick conformal map", "theodorsen", 0.005},
        {"Imai successive mapping", "imai", 0.005},
        {"Moriguchi successive mapping", "moriguchi", 0.005},
        // Straight elements of equal length, 40 by default.
        {"Mizuno boundary elements", "mizuno_bem", 0.03},
        {"Specified-velocity panel method (Qspec)", nullptr, 0.005},
    };
    const char* const form = "thin symmetric section: 2π (1 + 0.77 t/c) sin α, no moment about c/4";
    for (const double t : {0.001, 0.005}) {
        const Eigen::MatrixX2d points = halvane::testing::section_loop(halvane::naca4::surfaces({0, 0, t}, 81));
        const std::string name = "NACA 00xx " + halvane::format_g(100 * t, 2) + " % thick, 161 points";
        for (const Method& m : methods) {
            SCOPED_TRACE(std::string(m.name) + " — " + name);
            const hv::Case c{"airfoil", m.name, name};
            std::vector<Answer> a;
            if (m.key) {
                a = catalogue(m.key, Json::object(), name, points);
            } else {
                for (const halvane::qspec_panel::PanelFlow& f : halvane::qspec_panel::solve_angles(
                         points.col(0).array(), points.col(1).array(), {std::begin(ANGLES), std::end(ANGLES)}))
                    a.push_back({f.cl(), f.cm()});
            }
            ASSERT_EQ(a.size(), std::size(ANGLES));
            for (size_t i = 1; i < a.size(); ++i) {
                const double alpha = ANGLES[i] * DEG;
                VALIDATE_RELATIVE(c, "CL" + at(ANGLES[i]), a[i].cl.value_or(NAN),
                                  hv::ref(2 * PI * (1 + 0.77 * t) * std::sin(alpha), form), m.cl_tolerance);
                if (a[i].cm)
                    VALIDATE_ABSOLUTE(c, "Cm about c/4" + at(ANGLES[i]), *a[i].cm, hv::ref(0.0, form), 0.003);
            }
        }
    }
}
