// The zero-lift angle of the sections an airframe's wing flies, as the
// span-loading methods take it for every section before the twist is added.
// It is not flight_alpha0_deg: that field is the whole wing's zero-lift angle
// of the point-mass flight model, which with washout lies well above the
// sections' angle (the human-powered aircraft: -3 deg against its sections'
// -5.16 deg).
#pragma once

#include <Eigen/Core>
#include <cstdint>

namespace halvane::aircraft {

struct AircraftSpec;

// Where sections_zero_lift_deg took its angle from.
enum class SectionZeroLiftSource { stored_polars, outline, builtin_section };

struct SectionZeroLift {
    double deg = 0.0;
    SectionZeroLiftSource source = SectionZeroLiftSource::builtin_section;
    int64_t airfoil_id = 0;  // the root panel's catalogue airfoil, 0 for the built-in section
};

// Degrees against the chord line, of the section of catalogue airfoil
// `airfoil_id` (0 for the built-in section) as the airframe flies it:
// - a catalogue airfoil flown as stored: the zero-lift angle fitted to its
//   stored polars (airfoil_polar::lift_line), where it has any;
// - a catalogue airfoil without polars, or one stretched to the airframe's
//   thickness and camber (airfoil_scale), whose stored polars are not of the
//   section flown: the thin-airfoil angle of the mean line of its outline as
//   the wing flies it;
// - otherwise, and where the outline cannot be read, the built-in section of
//   the airframe's camber: builtin_section_zero_lift_deg.
// Reads the catalogue (cached); database errors pass through.
SectionZeroLift airfoil_zero_lift(const AircraftSpec& airframe, int64_t airfoil_id);
// That of the root panel's section (its planform station's airfoil, else the
// wing's airfoil): the one angle of the methods that give every section the
// same.
SectionZeroLift section_zero_lift(const AircraftSpec& airframe);
inline double sections_zero_lift_deg(const AircraftSpec& airframe) { return section_zero_lift(airframe).deg; }

// The thin-airfoil zero-lift angle (degrees, against the line from the
// leading to the trailing edge) of a section loop in the form of
// geometry::airfoil_section: upper surface from the leading to the trailing
// edge, then the lower surface back at the same stations: the integral of
// airfoil_source::thin_airfoil_zero_lift, turned to the chord line. NaN for
// fewer than 2 stations per surface or a loop without chord.
double thin_airfoil_zero_lift_deg(const Eigen::MatrixX2d& loop);

}  // namespace halvane::aircraft
