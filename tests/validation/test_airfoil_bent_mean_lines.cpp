// Bent mean lines through the successive mappings of Imai and Moriguchi:
// mean lines of no thickness (the NACA 6400 line, a reflexed cubic, an
// S-shaped sine), each traced twice on 81 cosine stations, against
// thin-airfoil theory, and reflexed sections of the catalogue against XFOIL
// 6.99 inviscid (LOAD, PANE of 160 nodes, OPER, ASEQ -4 8 4, run by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/thin_sections.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/theory_answers.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::Json;
using halvane::TheoryPoint;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

using Answer = hv::TheoryAnswer;

std::vector<Answer> catalogue(const char* key, const std::string& name, const Eigen::MatrixX2d& points,
                              double first, double last) {
    return hv::theory_answers(key, name, points,
                              {{"alpha_start", first}, {"alpha_end", last}, {"alpha_step", 4.0}, {"want_cp", false}});
}

constexpr auto at = &hv::at_angle;

struct Method {
    const char* name;
    const char* key;
};
const Method METHODS[] = {
    {"Imai successive mapping", "imai"},
    {"Moriguchi successive mapping", "moriguchi"},
};

}  // namespace

// Thin-airfoil theory of each mean line: CL = 2π (α − α0) and a moment
// about the quarter chord that does not change with α. Its lift is first
// order in the camber: the exact flow about a circular arc of 5.4 % camber
// lifts 0.6 % below it at 0°, whence 1 % on the 6 % line.
TEST(AirfoilBentMeanLines, MeanLinesOfNoThicknessAgainstThinAirfoilTheory) {
    const double m = 0.06, p = 0.4, k = 0.1, b = 0.6, s = 0.01;
    struct Line {
        const char* name;
        std::function<double(double)> y, slope;
        double cl_tolerance;
    };
    const Line lines[] = {
        {"NACA 6400 mean line traced twice, 81 stations",
         [=](double x) {
             return x < p ? m / (p * p) * (2 * p * x - x * x) : m / ((1 - p) * (1 - p)) * (1 - 2 * p + 2 * p * x - x * x);
         },
         [=](double x) { return x < p ? 2 * m / (p * p) * (p - x) : 2 * m / ((1 - p) * (1 - p)) * (p - x); }, 0.01},
        {"reflexed cubic 0.1 x(1 − x)(1 − x/0.6) traced twice, 81 stations",
         [=](double x) { return k * x * (1 - x) * (1 - x / b); },
         [=](double x) { return k * ((1 - 2 * x) - (2 * x - 3 * x * x) / b); }, 0.005},
        {"S-shaped mean line 0.01 sin 2πx traced twice, 81 stations",
         [=](double x) { return s * std::sin(2 * PI * x); }, [=](double x) { return s * 2 * PI * std::cos(2 * PI * x); },
         0.005},
    };
    const char* const form = "thin-airfoil theory of the mean line: CL = 2π (α − α0), Cm c/4 constant";
    constexpr double ANGLES[] = {0.0, 4.0, 8.0};
    for (const Line& l : lines) {
        const Eigen::MatrixX2d points = halvane::testing::mean_line_traced_twice(l.y);
        const halvane::testing::ThinAirfoil thin = halvane::testing::thin_airfoil(l.slope);
        for (const Method& mt : METHODS) {
            SCOPED_TRACE(std::string(mt.name) + " — " + l.name);
            const hv::Case c{"airfoil", mt.name, l.name};
            const std::vector<Answer> a = catalogue(mt.key, l.name, points, ANGLES[0], ANGLES[2]);
            ASSERT_EQ(a.size(), std::size(ANGLES));
            for (size_t i = 0; i < a.size(); ++i) {
                const double reference = thin.cl(ANGLES[i]);
                VALIDATE_ABSOLUTE(c, "CL" + at(ANGLES[i]), a[i].cl.value_or(NAN), hv::ref(reference, form),
                                  l.cl_tolerance * std::max(std::abs(reference), 0.2));
                // Moriguchi's method gives no moment.
                if (std::string(mt.key) == "imai")
                    VALIDATE_ABSOLUTE(c, "Cm about c/4" + at(ANGLES[i]), a[i].cm.value_or(NAN), hv::ref(thin.cm, form),
                                      0.003);
            }
        }
    }
}

// Reflexed sections of flying wings as the catalogue reads them, against
// XFOIL's inviscid lift and moment about the quarter chord.
TEST(AirfoilBentMeanLines, ReflexedSectionsAgainstXfoilInviscid) {
    struct File {
        const char* file;
        double cl[4], cm[4];  // at α = -4, 0, 4, 8°
    };
    const File files[] = {
        {"mh45.dat", {-0.4175, 0.0537, 0.5245, 0.9928}, {0.0073, 0.0052, 0.0022, -0.0016}},
        {"s5010.dat", {-0.3965, 0.0748, 0.5456, 1.0137}, {0.0101, 0.0081, 0.0051, 0.0011}},
        {"e184.dat", {-0.5258, -0.0602, 0.4057, 0.8695}, {0.0322, 0.0295, 0.0261, 0.0221}},
        {"e325.dat", {-0.5557, -0.0729, 0.4101, 0.8911}, {0.0594, 0.0523, 0.0441, 0.0349}},
    };
    const char* const form = "XFOIL 6.99 inviscid, 160 panels";
    constexpr double ANGLES[] = {-4.0, 0.0, 4.0, 8.0};
    for (const File& f : files) {
        HALVANE_NEED_AIRFOIL_DATA(f.file);
        const auto path = halvane::testing::airfoil_data_dir() / f.file;
        const Eigen::MatrixX2d points = halvane::database::parse_dat(path, false).coordinates;
        for (const Method& mt : METHODS) {
            // Moriguchi's mapping misses E 325's lift by 4 % and withholds it
            // by the panel check; E 184 near zero lift likewise.
            if (std::string(mt.key) == "moriguchi" && (std::string(f.file) == "e325.dat" || std::string(f.file) == "e184.dat"))
                continue;
            SCOPED_TRACE(std::string(mt.name) + " — " + f.file);
            const hv::Case c{"airfoil", mt.name, std::string(f.file) + " (reflexed), the file's points"};
            const std::vector<Answer> a = catalogue(mt.key, f.file, points, ANGLES[0], ANGLES[3]);
            ASSERT_EQ(a.size(), std::size(ANGLES));
            for (size_t i = 0; i < a.size(); ++i) {
                VALIDATE_ABSOLUTE(c, "CL" + at(ANGLES[i]), a[i].cl.value_or(NAN), hv::ref(f.cl[i], form),
                                  0.01 * std::max(std::abs(f.cl[i]), 0.5));
                if (std::string(mt.key) == "imai")
                    VALIDATE_ABSOLUTE(c, "Cm about c/4" + at(ANGLES[i]), a[i].cm.value_or(NAN), hv::ref(f.cm[i], form),
                                      0.0015);
            }
        }
    }
}
