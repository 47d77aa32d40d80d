// What the wing cases share: flat-plate sections at α = 4°, the figures of
// one run, and a method with the setting that refines it.
#pragma once

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "validation/validation.h"
#include "wing/span_loading_fixtures.h"

namespace halvane::validation::wing_cases {

inline constexpr double PI = std::numbers::pi;
inline constexpr double ALPHA_DEG = 4.0;
inline constexpr double ALPHA = ALPHA_DEG * PI / 180.0;
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What a run gives: the lift and induced-drag coefficients (NaN when the
// method has no drag) and the aspect ratio it used; e = CL²/(πA·CDi).
struct Figures {
    double cl = NaN, cdi = NaN, aspect_ratio = NaN;
    double slope() const { return cl / ALPHA; }
    double e() const { return cl * cl / (PI * aspect_ratio * cdi); }
};

// One method with its resolution setting: 0 is the method's default.
struct Method {
    std::string name;
    std::string resolution;    // what the resolution counts
    std::vector<int> refined;  // coarse, default and fine values; none: the default only
    std::function<Figures(const aircraft::AircraftSpec&, int)> run;
    // Why a quantity of a wing is out of the method's reach ("" where it is
    // within it); none: every row within reach.
    std::function<std::string(const std::string& wing, const std::string& quantity)> miss = nullptr;

    std::string known_miss(const std::string& wing, const std::string& quantity) const {
        return miss ? miss(wing, quantity) : "";
    }

    std::vector<int> levels() const { return refined.empty() ? std::vector<int>{0} : refined; }
    std::string at(int resolution_value) const {
        return resolution_value ? ", " + std::to_string(resolution_value) + " " + resolution : "";
    }
};

// The airframe with its wing drawn to `span_m`, every chord with it: the
// same shape, so the same coefficients. A planform table stores its chords
// raised to aircraft::MIN_STATION_CHORD_M, so a table wing cannot be drawn
// where a chord would fall below it (the elliptic wing of aspect ratio 6 at
// 1 cm: root chord 2.1 mm); the plain taper can.
inline aircraft::AircraftSpec drawn_to_span(aircraft::AircraftSpec a, double span_m) {
    const double k = span_m / a.span_m;
    std::vector<aircraft::PlanformStation> stations;
    if (!a.planform_json.empty()) stations = a.planform_stations();
    for (aircraft::PlanformStation& st : stations) {
        st.chord_m *= k;
        if (st.chord_m < aircraft::MIN_STATION_CHORD_M)
            throw std::invalid_argument("a planform table cannot hold a chord this small");
    }
    a.span_m = span_m;
    a.root_chord_m *= k;
    a.tip_chord_m *= k;
    if (!stations.empty()) a.set_planform_sections(stations);
    return a;
}

// A wing of one of the checked shapes drawn at another size than its own,
// held to the reference and tolerance of the shape's own row.
struct SizedWing {
    std::string shape;           // the name of the shape's own row
    aircraft::AircraftSpec own;  // the shape at its own size
    double span_m;
    std::string span;            // the span as the row reads it
    aircraft::AircraftSpec drawn() const { return drawn_to_span(own, span_m); }
    std::string name() const { return shape + ", span " + span; }
};

// The rectangle of aspect ratio 6 (unit chord) at 1 mm, 1 cm and 1 km of span,
// and the elliptic wing of aspect ratio 6 (10 m, `elliptic_segments`
// segments) at 1 km; it cannot be drawn at 1 cm (drawn_to_span).
inline std::vector<SizedWing> sized_wings(int elliptic_segments = 120) {
    using testing::flat;
    const aircraft::AircraftSpec rectangle = flat(testing::rectangular_wing(6.0));
    const aircraft::AircraftSpec ellipse = flat(testing::elliptic_wing(6.0, elliptic_segments));
    return {{"rectangular, aspect ratio 6", rectangle, 0.001, "1 mm"},
            {"rectangular, aspect ratio 6", rectangle, 0.01, "1 cm"},
            {"rectangular, aspect ratio 6", rectangle, 1000.0, "1 km"},
            {"elliptic, aspect ratio 6", ellipse, 1000.0, "1 km"}};
}

// The washed-out wings' first row: the lift the linear twist takes away,
// linear in the twist where CL itself nears zero.
inline constexpr const char* TWIST_TAKES = "lift taken by the twist, CL(0) − CL";

// Why a washed-out wing's row is out of a method's reach: method and wing by
// the start of their names, the tip twist (0 for both), the quantity.
struct WashoutMiss {
    const char* method;
    const char* wing;
    double twist;
    const char* quantity;
    const char* why;
};

// The reason of the first entry that covers the row, "" where none does.
inline std::string washout_miss(const std::vector<WashoutMiss>& misses, const std::string& method,
                                const std::string& wing, double twist, const std::string& quantity) {
    for (const WashoutMiss& m : misses)
        if (method.starts_with(m.method) && wing.starts_with(m.wing) && (m.twist == 0.0 || m.twist == twist) &&
            quantity == m.quantity)
            return m.why;
    return "";
}

// The wings the washout is checked on, untwisted: the rectangle and the
// elliptic wing (of `elliptic_segments` segments) of aspect ratio 6 and a
// straight wing of taper 0.4 and aspect ratio 8.
inline std::vector<std::pair<std::string, aircraft::AircraftSpec>> washed_out_wings(int elliptic_segments = 120) {
    using testing::flat;
    return {
        {"rectangular, aspect ratio 6", flat(testing::rectangular_wing(6.0))},
        {"elliptic, aspect ratio 6", flat(testing::elliptic_wing(6.0, elliptic_segments))},
        {"taper 0.4, aspect ratio 8", flat(testing::tapered_wing(8.0, 1.0 / 0.7, 0.4 / 0.7))},
    };
}

// Linear washout: at α = 4° a tip twist of −4° leaves the tip at zero
// incidence and −8° puts it at −4°. Every method at its default resolution
// on the washed-out wings, against `reference` (CL and CDi of the twisted
// wing): the lift the twist takes away, within lift_tolerance, and CDi,
// within drag_tolerance.
inline void validate_washed_out_wings(const std::vector<Method>& methods,
                                      const std::function<Figures(const aircraft::AircraftSpec&)>& reference,
                                      const std::string& source, double lift_tolerance, double drag_tolerance,
                                      const std::vector<WashoutMiss>& misses) {
    // The reference depends on the wing and its twist alone: figured once
    // for every method (a converged lattice takes seconds each).
    constexpr double TWISTS[] = {-4.0, -8.0};
    const auto wings = washed_out_wings();
    std::vector<double> untwisted;
    std::vector<std::vector<Figures>> twisted;
    for (auto [name, airframe] : wings) {
        airframe.twist_deg = 0.0;
        untwisted.push_back(reference(airframe).cl);
        twisted.emplace_back();
        for (double twist : TWISTS) {
            airframe.twist_deg = twist;
            twisted.back().push_back(reference(airframe));
        }
    }
    for (const Method& m : methods) {
        for (size_t w = 0; w < wings.size(); ++w) {
            auto [name, airframe] = wings[w];
            airframe.twist_deg = 0.0;
            const double method_untwisted = m.run(airframe, 0).cl;
            for (size_t t = 0; t < std::size(TWISTS); ++t) {
                const double twist = TWISTS[t];
                airframe.twist_deg = twist;
                const Figures& expected = twisted[w][t];
                const Figures r = m.run(airframe, 0);
                const Case c{"wing", m.name, name + ", α 4°, tip twist " + format_g(twist, 3) + "°"};
                VALIDATE_RELATIVE(c, TWIST_TAKES, method_untwisted - r.cl, ref(untwisted[w] - expected.cl, source),
                                  lift_tolerance, washout_miss(misses, m.name, name, twist, TWIST_TAKES));
                if (!std::isnan(r.cdi))
                    VALIDATE_RELATIVE(c, "CDi", r.cdi, ref(expected.cdi, source), drag_tolerance,
                                      washout_miss(misses, m.name, name, twist, "CDi"));
            }
        }
    }
}

}  // namespace halvane::validation::wing_cases
