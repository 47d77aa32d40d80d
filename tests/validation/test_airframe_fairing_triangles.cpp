// Triangular fuselage sections through the fairing, against the triangle's
// own figures: a fuselage of nine circles with one section a triangle, apex up
// on a flat floor or apex down under a flat deck, typed closed (its first
// corner repeated, as the fuselage editor takes it) or stored open (three
// corners, as an airframe file may hold it; the body lofts both alike), at
// the tail or between. The fitted section spans the triangle's width and
// height exactly (its corners are points of the fit); its area is held
// against half base times height. The section formula's straightest side
// (m 1.10, the bottom of the fit's scan of m, with n 1) encloses
// 2 a b / (1 + 1/1.1) = 1.048 a b where the triangle's half has a b, so the
// area may exceed the triangle's by that 4.8 % and is held to 6 %. The
// fuselage faired keeps its length: a tail triangle left out would end it at
// the station before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/fairing_output.h"
#include "aircraft/surface_fairing.h"
#include "common/number_text.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace aircraft = halvane::aircraft;
using namespace halvane::fairing;

namespace {

// Area of a closed polygon.
double polygon_area(const Ring& ring) {
    double twice = 0.0;
    for (Eigen::Index i = 0; i + 1 < ring.rows(); ++i)
        twice += ring(i, 0) * ring(i + 1, 1) - ring(i + 1, 0) * ring(i, 1);
    return std::abs(twice) / 2;
}

struct Triangle {
    const char* name;
    double half_base;  // m
    double height;     // m
    double floor;      // z of the flat side, m
    bool apex_up;
};

// The three corners, or four with the first repeated.
Ring corners(const Triangle& t, bool closed) {
    const double apex = t.apex_up ? t.floor + t.height : t.floor - t.height;
    Ring r(closed ? 4 : 3, 2);
    r.row(0) << t.half_base, t.floor;
    if (t.apex_up) {
        r.row(1) << 0.0, apex;
        r.row(2) << -t.half_base, t.floor;
    } else {
        r.row(1) << -t.half_base, t.floor;
        r.row(2) << 0.0, apex;
    }
    if (closed) r.row(3) = r.row(0);
    return r;
}

}  // namespace

TEST(AirframeFairingTriangles, TriangularSectionsKeepTheTrianglesFigures) {
    const std::vector<Triangle> triangles = {
        {"apex up, base 0.10 m, height 0.09 m", 0.05, 0.09, -0.03, true},
        {"apex down, base 0.16 m, height 0.06 m", 0.08, 0.06, 0.02, false},
    };
    constexpr int STATIONS = 9;
    for (const Triangle& tri : triangles) {
        for (const bool closed : {false, true}) {
            for (const size_t at : {size_t{STATIONS - 1}, size_t{4}}) {
                const std::string name = std::string(tri.name) + (closed ? ", closed" : ", open (three points)") +
                                         (at == 4 ? ", mid-fuselage" : ", at the tail");
                SCOPED_TRACE(name);
                aircraft::AircraftSpec spec;
                std::vector<aircraft::FuselageSection> rows;
                for (int i = 0; i < STATIONS; ++i) {
                    const double r = 0.2 - 0.01 * i;
                    rows.push_back({i / double(STATIONS - 1), section_points(r, r, 2.0, 0.5, r, 2.0, 0.5, 0.0, 9)});
                }
                rows[at].outline = corners(tri, closed);
                spec.set_fuselage_stations(rows);
                const FuselageFit fit = fit_fuselage(spec);
                const hv::Case c{"airframe", "fuselage section fit of a triangle", name};
                const std::string own = "the triangle's corners";
                VALIDATE_ABSOLUTE(c, "sections fitted", static_cast<double>(fit.stations.size()),
                                  hv::ref(STATIONS, "every section of the fuselage"), 0.0);
                ASSERT_EQ(fit.stations.size(), size_t{STATIONS});
                const SectionParams& p = fit.stations[at].params;
                VALIDATE_ABSOLUTE(c, "width 2a [m]", 2 * p.a, hv::ref(2 * tri.half_base, own), 1e-6);
                // The flat side is a half of no depth, which the fit gives a
                // depth of a micrometre.
                VALIDATE_ABSOLUTE(c, "height b_u + b_l [m]", p.bu + p.bl, hv::ref(tri.height, own), 1e-5);
                VALIDATE_RELATIVE(c, "area [m²]", polygon_area(section_points(p, 4097)),
                                  hv::ref(tri.half_base * tri.height, "half base times height"), 0.06);
                if (at == STATIONS - 1) {
                    VALIDATE_RELATIVE(c, "faired length [m]", fit.stations.back().x - fit.stations.front().x,
                                      hv::ref(spec.fuselage_len_m, "the airframe's fuselage length"), 1e-9);
                }
            }
        }
    }
}
