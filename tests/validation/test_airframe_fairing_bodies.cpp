// Bodies of revolution through the whole fairing, against their closed forms:
// a cylinder with hemispherical ends, prolate spheroids of fineness ratio
// 6.7 and 2, and a cone from a point at the nose to a flat tail. The airframe holds 41 circular sections of 22 points equally
// spaced along the body (the ends closed to a point); the window's fit, the
// interpolation of the coefficients along the fuselage and its 60 output
// sections (the most the window writes) are written back into the airframe
// and lofted, and the lofted fuselage's volume and wetted area are held
// against
//   capsule:  V = π R² (L − 2R) + 4/3 π R³,   S = 2π R (L − 2R) + 4π R²;
//   spheroid: V = 4/3 π A B²,   S = 2π B² (1 + A/(B e) asin e),  e² = 1 − B²/A²,
//   cone:     V = π R² L / 3,   S = π R √(R² + L²) + π R² (the loft's cap closes the flat tail),
// each times the share of its circle that the loft's 22-gon rings hold: of the
// area (22 / 2π) sin(2π/22) = 0.98652 for the volume, of the perimeter
// (22 / π) sin(π/22) = 0.99661 for the wetted area. What remains is the
// faired polygon of 33 samples per quarter inside its circle (0.21 % of the
// area, the known answers of the section areas), the chords of the meridian
// between the output sections and the interpolation of the radius near the
// closed ends, which falls as the sections are refined (0.6 % of the capsule's
// volume at 41 stations and 60 sections, 1.4 % at 30 sections): held to 1 %.
// The cone's radius grows in a straight line, which the interpolation of the
// coefficients follows exactly, and its tail cap is a 22-gon, which holds the
// area's share of its disc rather than the perimeter's (0.1 % of its S).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/fairing_output.h"
#include "aircraft/surface_fairing.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace aircraft = halvane::aircraft;
using namespace halvane::fairing;

namespace {

constexpr double PI = std::numbers::pi;
constexpr int STATIONS = 41;
constexpr int OUTPUT_SECTIONS = 60;

// Wetted area of a mesh: its quads and triangles.
double mesh_area(const halvane::Mesh& m) {
    auto v = [&](int i) { return Eigen::Vector3d(m.vertices.row(i).transpose()); };
    double area = 0.0;
    for (const auto& q : m.quads) area += 0.5 * (v(q[2]) - v(q[0])).cross(v(q[3]) - v(q[1])).norm();
    for (const auto& t : m.tris) area += 0.5 * (v(t[1]) - v(t[0])).cross(v(t[2]) - v(t[0])).norm();
    return area;
}

Ring circle(double r) {
    constexpr int n = aircraft::FUSELAGE_SEG;
    Ring c(n + 1, 2);
    for (int k = 0; k < n; ++k) c.row(k) << r * std::cos(2 * PI * k / n), r * std::sin(2 * PI * k / n);
    c.row(n) = c.row(0);
    return c;
}

struct Body {
    std::string name;
    double length;                        // m
    std::function<double(double)> radius;  // m at x m from the nose
    double volume, wetted;                 // closed forms, m³ and m²
    const char* volume_source;
    const char* wetted_source;
};

std::vector<Body> bodies() {
    const double L = 4.0, R = 0.3;
    auto capsule = [=](double x) {
        const double d = x < R ? R - x : (x > L - R ? x - (L - R) : 0.0);
        return std::sqrt(std::max(R * R - d * d, 0.0));
    };
    auto spheroid = [](double A, double B) {
        return [=](double x) {
            const double u = (x - A) / A;
            return B * std::sqrt(std::max(1 - u * u, 0.0));
        };
    };
    auto spheroid_area = [](double A, double B) {
        const double e = std::sqrt(1 - B * B / (A * A));
        return 2 * PI * B * B * (1 + A / (B * e) * std::asin(e));
    };
    const char* sv = "4/3 π A B²";
    const char* ss = "2π B² (1 + A/(B e) asin e)";
    return {
        {"cylinder with hemispherical ends, L 4 m, R 0.3 m", L, capsule,
         PI * R * R * (L - 2 * R) + 4.0 / 3 * PI * R * R * R, 2 * PI * R * (L - 2 * R) + 4 * PI * R * R,
         "π R² (L − 2R) + 4/3 π R³", "2π R (L − 2R) + 4π R²"},
        {"prolate spheroid 4 × 0.6 m (fineness 6.7)", 4.0, spheroid(2.0, 0.3), 4.0 / 3 * PI * 2.0 * 0.3 * 0.3,
         spheroid_area(2.0, 0.3), sv, ss},
        {"prolate spheroid 2 × 1 m (fineness 2)", 2.0, spheroid(1.0, 0.5), 4.0 / 3 * PI * 1.0 * 0.5 * 0.5,
         spheroid_area(1.0, 0.5), sv, ss},
        {"cone L 3 m, base radius 0.3 m at the tail", 3.0, [](double x) { return 0.3 * x / 3.0; },
         PI * 0.3 * 0.3 * 3.0 / 3, PI * 0.3 * std::sqrt(0.3 * 0.3 + 3.0 * 3.0) + PI * 0.3 * 0.3, "π R² L / 3",
         "π R √(R² + L²) + π R²"},
    };
}

}  // namespace

TEST(AirframeFairingBodies, FairedBodiesOfRevolutionHoldTheirVolumeAndWettedArea) {
    const double area_share = aircraft::FUSELAGE_SEG / (2 * PI) * std::sin(2 * PI / aircraft::FUSELAGE_SEG);
    const double perimeter_share = aircraft::FUSELAGE_SEG / PI * std::sin(PI / aircraft::FUSELAGE_SEG);
    for (const Body& body : bodies()) {
        SCOPED_TRACE(body.name);
        aircraft::AircraftSpec spec;
        spec.fuselage_len_m = body.length;
        spec.has_canopy = false;
        std::vector<aircraft::FuselageSection> rows;
        for (int k = 0; k < STATIONS; ++k) {
            const double t = static_cast<double>(k) / (STATIONS - 1);
            rows.push_back({t, circle(body.radius(t * body.length))});
        }
        spec.set_fuselage_stations(rows);
        const FuselageFit fit = fit_fuselage(spec);
        ASSERT_EQ(fit.stations.size(), size_t{STATIONS});
        const auto sections = faired_sections(fit.stations, output_positions(fit.stations, OUTPUT_SECTIONS),
                                              OUTPUT_SAMPLES);
        spec.set_fuselage_stations(fuselage_rows(sections, body.length));
        const halvane::Mesh mesh = aircraft::build_fuselage(spec);
        const hv::Case c{"airframe", "fuselage from faired sections",
                         body.name + ", 41 circular sections, 60 faired sections"};
        VALIDATE_RELATIVE(c, "volume [m³]", std::abs(aircraft::signed_volume(mesh)),
                          hv::ref(area_share * body.volume,
                                  std::string(body.volume_source) + ", times the 22-gon's share of its circle"),
                          0.01);
        VALIDATE_RELATIVE(c, "wetted area [m²]", mesh_area(mesh),
                          hv::ref(perimeter_share * body.wetted,
                                  std::string(body.wetted_source) + ", times the 22-gon's share of its perimeter"),
                          0.01);
    }
}
