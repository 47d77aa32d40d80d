// Fuselage sections typed as polygons by their corners (four to eight of
// them: a box, a diamond, regular pentagons, hexagons and octagons) through
// the fairing, against the polygon's own figures. The body lofts such a
// section with straight sides; the fitted section must span its width and
// height (the corners are points of the fit) and hold its area, which is held
// against the closed form of the polygon (w h for the box, d1 d2 / 2 for the
// diamond, (k/2) R² sin(2π/k) for a regular k-gon of circumradius R). The
// section formula turns no corner: its straightest side (m 1.10, the bottom
// of the fit's scan of m, with n 1) encloses 2 a b / (1 + 1/1.1) = 1.048 a b
// where a triangle's half has a b, and its boxiest pair (the top of M_RANGE
// with the bottom of N_RANGE) rounds a box's corners off, so the area is held
// to 5 %. Fitted on its corners alone a half of such a ring holds fewer than
// three points inside it and is guessed as a quarter ellipse, or a hexagon is
// taken for a box: the areas came out from 22 % short to 57 % over.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/fairing_output.h"
#include "aircraft/surface_fairing.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace aircraft = halvane::aircraft;
using namespace halvane::fairing;

namespace {

constexpr double PI = std::numbers::pi;

// Area of a closed polygon.
double polygon_area(const Ring& ring) {
    double twice = 0.0;
    for (Eigen::Index i = 0; i + 1 < ring.rows(); ++i)
        twice += ring(i, 0) * ring(i + 1, 1) - ring(i + 1, 0) * ring(i, 1);
    return std::abs(twice) / 2;
}

struct Polygon {
    std::string name;
    Ring corners;        // counter-clockwise, not closed
    double area;         // m², the closed form
    const char* source;  // of the area
};

Ring box(double half_width, double half_height, double z0) {
    Ring r(4, 2);
    r << half_width, z0 + half_height, -half_width, z0 + half_height, -half_width, z0 - half_height, half_width,
        z0 - half_height;
    return r;
}

// k corners on a circle of radius R about (0, z0), the first `phase` above the
// right end of the widest line.
Ring regular(int k, double radius, double phase, double z0) {
    Ring r(k, 2);
    for (int i = 0; i < k; ++i) {
        const double th = phase + 2 * PI * i / k;
        r.row(i) << radius * std::cos(th), z0 + radius * std::sin(th);
    }
    return r;
}

std::vector<Polygon> polygons() {
    const char* regular_area = "(k/2) R² sin(2π/k)";
    auto regular_case = [&](const std::string& name, int k, double radius, double phase) {
        return Polygon{name, regular(k, radius, phase, 0.05), k / 2.0 * radius * radius * std::sin(2 * PI / k),
                       regular_area};
    };
    Ring diamond(4, 2);
    diamond << 0.2, 0.0, 0.0, 0.3, -0.2, 0.0, 0.0, -0.3;
    return {
        {"box 0.50 × 0.60 m, four corners", box(0.25, 0.30, 0.02), 0.50 * 0.60, "width times height"},
        {"diamond 0.40 × 0.60 m, four corners", diamond, 0.40 * 0.60 / 2, "half the product of the diagonals"},
        regular_case("regular pentagon R 0.30 m, apex up", 5, 0.30, PI / 2),
        regular_case("regular hexagon R 0.30 m, corners at the sides", 6, 0.30, 0.0),
        regular_case("regular hexagon R 0.30 m, flat top and keel", 6, 0.30, PI / 6),
        regular_case("regular octagon R 0.30 m, corners at the sides", 8, 0.30, 0.0),
        regular_case("regular octagon R 0.30 m, flat sides", 8, 0.30, PI / 8),
    };
}

}  // namespace

TEST(AirframeFairingPolygons, PolygonSectionsKeepThePolygonsFigures) {
    constexpr int STATIONS = 9;
    constexpr size_t AT = 4;
    for (const Polygon& polygon : polygons()) {
        for (const bool closed : {true, false}) {
            const std::string name = polygon.name + (closed ? ", closed" : ", open");
            SCOPED_TRACE(name);
            Ring typed(polygon.corners.rows() + (closed ? 1 : 0), 2);
            typed.topRows(polygon.corners.rows()) = polygon.corners;
            if (closed) typed.row(typed.rows() - 1) = polygon.corners.row(0);
            aircraft::AircraftSpec spec;
            std::vector<aircraft::FuselageSection> rows;
            for (int i = 0; i < STATIONS; ++i) {
                const double r = 0.3 - 0.01 * i;
                rows.push_back({i / double(STATIONS - 1), section_points(r, r, 2.0, 0.5, r, 2.0, 0.5, 0.0, 9)});
            }
            rows[AT].outline = typed;
            spec.set_fuselage_stations(rows);
            const FuselageFit fit = fit_fuselage(spec);
            ASSERT_EQ(fit.stations.size(), size_t{STATIONS});
            const SectionParams& p = fit.stations[AT].params;
            const hv::Case c{"airframe", "fuselage section fit of a polygon typed by its corners", name};
            const std::string own = "the polygon's corners";
            const double width = 2 * polygon.corners.col(0).cwiseAbs().maxCoeff();
            const double height = polygon.corners.col(1).maxCoeff() - polygon.corners.col(1).minCoeff();
            // The airframe stores its sections with 5 decimals: each end of
            // the width and of the height moves by up to 5e-6 m.
            VALIDATE_ABSOLUTE(c, "width 2a [m]", 2 * p.a, hv::ref(width, own), 1e-5);
            VALIDATE_ABSOLUTE(c, "height b_u + b_l [m]", p.bu + p.bl, hv::ref(height, own), 1e-5);
            VALIDATE_RELATIVE(c, "area [m²]", polygon_area(section_points(p, 4097)),
                              hv::ref(polygon.area, polygon.source), 0.05);
        }
    }
}
