// Propeller and rotor analyses against answers written for the test
// (validation/propeller_references.h): a model propeller of our own (D 0.254
// m, 5000 rpm, a thin section of 4 % camber) over J 0.15 to 0.6, nearly
// static at J 0.05 and windmilling at J 0.9 by the vortex
// analysis and the dock's quick analyses against a blade-element momentum
// analysis with Prandtl's tip loss and the same section polars; Moriya's
// lifting line with 1, 2 and 4 blades; and the rotor local momentum theory in
// hover against hover blade-element momentum theory, and in forward flight on
// a blade of no lift against its strip drag, on an elliptic blade in
// uniform air against Prandtl's elliptic wing and on a rotor in Glauert's
// uniform inflow against blade-element theory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/number_text.h"
#include "propeller/moriya_propeller.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "propeller/rotor_analysis.h"
#include "propeller/rotor_lmt.h"
#include "propeller/section_model.h"
#include "validation/propeller_references.h"
#include "validation/propeller_blade_runs.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace ref = halvane::reference;
namespace geometry = halvane::geometry;
namespace sm = halvane::section_model;
using halvane::format_fixed;
using halvane::format_g;

namespace {

constexpr double PI = ref::PI;
constexpr double RPM = 5000.0;
constexpr double RHO = 1.225;
constexpr double DIAMETER = 0.254;

// Our own blade (ModelPropeller): root at 15 % of the radius, chord
// 0.17 - 0.09 (r/R)^2 of the radius, constant geometric pitch 0.15 m; `turn`
// turns the whole blade (rad, nose up).
hv::ModelPropeller model(int blades = 2, double turn = 0.0) { return {blades, 0.15, 1.0, turn}; }
geometry::PropellerSpec model_propeller(int blades = 2, double turn = 0.0) { return model(blades, turn).spec(); }

// The reference of the model propeller, its blade from the closed forms.
ref::Loads bem(const hv::ModelPropeller& m, double speed, double rpm) {
    return halvane::validation::blade_bem(m, speed, rpm, RHO);
}

double speed_at(double j, double rpm) { return j * rpm / 60.0 * DIAMETER; }

std::string j_case(double j) { return "model propeller D 0.254 m, 5000 rpm, J " + format_fixed(j, 2); }

void check_loads(const hv::Case& k, double thrust, double power, double speed, const ref::Loads& reference) {
    const std::string source = "BEM with Prandtl's tip loss, same polars (400 cells)";
    VALIDATE_RELATIVE(k, "thrust [N]", thrust, hv::ref(reference.thrust, source), 0.10);
    VALIDATE_RELATIVE(k, "power [W]", power, hv::ref(reference.power, source), 0.10);
    // A windmilling state (thrust reversed) has no efficiency to bound.
    if (!(thrust > 0.0)) return;
    VALIDATE_AT_MOST(k, "η, bound", power > 0.0 ? thrust * speed / power : 0.0,
                     hv::ref(ref::actuator_disc_efficiency(thrust, speed, DIAMETER / 2.0, RHO),
                             "actuator disc 2/(1+√(1+Tc))"));
}

}  // namespace

// The model propeller as the analyses read it, through the stored design's
// stations (geometry::blade_stations from geometry::blade_root_radius_m),
// against the closed forms of its definition: radius, chord and angle at the
// blade's root and at each of its 30 stations, and midway between the
// stations as linear interpolation leaves them, h²/8 |f''| short of the curve
// for a station spacing h. The chord is quadratic in r, f'' = -0.18 k / R
// for chord scale k, so its shortfall is that exactly; the angle's
// f'' = 2 a r / (r² + a²)², a = P / 2π, falls outwards of a / √3 (0.014 m,
// inside the first station), so its value at the first station bounds it.
TEST(PropellerAnalysis, TheModelPropellerAsTheAnalysesReadIt) {
    for (const hv::ModelPropeller& m : {model(), model(1, 0.2), hv::ModelPropeller{32, 0.15, 2.0 / 32, 0.0}}) {
        const geometry::PropellerSpec spec = m.spec();
        const double radius = hv::ModelPropeller::radius_m(), r0 = m.blade_root_m();
        const auto read = [&](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)); };
        double radius_error = 0.0, chord_error = 0.0, beta_error = 0.0;
        std::vector<double> stations{r0};
        for (int i = 0; i < hv::ModelPropeller::STATIONS; ++i) stations.push_back(m.station(i) * radius);
        for (const double r : stations) {
            const geometry::BladeStation st = read(r);
            radius_error = std::max(radius_error, std::abs(st.r - r));
            chord_error = std::max(chord_error, std::abs(st.chord / m.chord_m(r) - 1.0));
            beta_error = std::max(beta_error, std::abs(st.beta - m.beta_rad(r)));
        }
        double chord_between = 0.0, beta_between = 0.0;
        for (int i = 0; i + 1 < hv::ModelPropeller::STATIONS; ++i) {
            const double r = 0.5 * (m.station(i) + m.station(i + 1)) * radius;
            const geometry::BladeStation st = read(r);
            chord_between = std::max(chord_between, m.chord_m(r) - st.chord);
            beta_between = std::max(beta_between, std::abs(st.beta - m.beta_rad(r)));
        }
        const double h = (m.station(1) - m.station(0)) * radius;
        const double a = hv::ModelPropeller::PITCH_M / (2.0 * PI), first = m.station(0) * radius;
        const double chord_shortfall = h * h / 8.0 * 0.18 * m.chord_scale / radius;
        const double beta_bound = h * h / 8.0 * 2.0 * a * first / std::pow(first * first + a * a, 2);

        const hv::Case k{"propeller", "the stored blade as the analyses read it",
                         "model propeller D 0.254 m, " + std::to_string(m.blades) + (m.blades == 1 ? " blade" : " blades") +
                             ", chord ×" + format_g(m.chord_scale, 3) + ", turned " + format_fixed(m.turn, 2) + " rad"};
        const std::string source = "the closed forms of the model's definition, its blade from 0.9 of its first station";
        VALIDATE_ABSOLUTE(k, "radius at the root and the 30 stations, largest error [m]", radius_error, hv::ref(0.0, source),
                          1e-12);
        VALIDATE_ABSOLUTE(k, "chord at the root and the 30 stations, largest relative error", chord_error,
                          hv::ref(0.0, source), 1e-9);
        VALIDATE_ABSOLUTE(k, "blade angle at the root and the 30 stations, largest error [rad]", beta_error,
                          hv::ref(0.0, source), 1e-9);
        VALIDATE_RELATIVE(k, "chord midway between the stations, largest shortfall [m]", chord_between,
                          hv::ref(chord_shortfall, "linear interpolation of the quadratic closed form: h²/8 |c''|"),
                          1e-6);
        VALIDATE_AT_MOST(k, "blade angle midway between the stations, largest error [rad]", beta_between,
                         hv::ref(beta_bound, "linear interpolation of the closed form: h²/8 max|β''|"));
    }
}

TEST(PropellerAnalysis, ModelPropellerOverTheAdvanceRatio) {
    namespace pa = halvane::propeller_analysis;
    halvane::moriya::register_quick_engine();
    const geometry::PropellerSpec spec = model_propeller();
    for (const double j : {0.15, 0.30, 0.45, 0.60}) {
        const double speed = speed_at(j, RPM);
        const ref::Loads reference = bem(model(), speed, RPM);

        const halvane::quorvel::QuorvelResult vortex = halvane::validation::vortex_analysis(spec, speed, RPM);
        check_loads({"propeller", "vortex-method analysis (30 panels)", j_case(j)}, vortex.thrust, vortex.power, speed,
                    reference);

        const pa::Conditions settings{speed, RPM, 100.0, RHO};
        const pa::QuickResult moriya = pa::calculate_method("moriya", spec, settings);
        check_loads({"propeller", "Moriya lifting line (the dock's quick analysis)", j_case(j)}, moriya.thrust,
                    moriya.power, speed, reference);
        const pa::QuickResult local = pa::calculate_method("local_circulation", spec, settings);
        check_loads({"propeller", "local circulation (the dock's quick analysis)", j_case(j)}, local.thrust,
                    local.power, speed, reference);
    }
}

// Beyond the working range on both sides: static and nearly static (J 0.05),
// where the sections stand at their lift limit and the lifting lines may leave
// their range (a plain refusal is an answer, a result must meet the
// reference), and windmilling past zero thrust (J 0.90), where thrust and
// power reverse.
TEST(PropellerAnalysis, ModelPropellerNearlyStaticAndWindmilling) {
    namespace pa = halvane::propeller_analysis;
    halvane::moriya::register_quick_engine();
    const geometry::PropellerSpec spec = model_propeller();
    {
        // Static: the reference's own momentum balance is 0 / 0 at V = 0 and
        // is taken at 1 mm/s, where it has settled to its static limit.
        const ref::Loads reference = bem(model(), 1e-3, RPM);
        const std::string source = "BEM with Prandtl's tip loss, same polars (400 cells), at 1 mm/s";
        const hv::Case k{"propeller", "local circulation (the dock's quick analysis)",
                         "model propeller D 0.254 m, 5000 rpm, static (V 0)"};
        const pa::QuickResult r = pa::calculate_method("local_circulation", spec, {0.0, RPM, 100.0, RHO});
        VALIDATE_RELATIVE(k, "thrust [N]", r.thrust, hv::ref(reference.thrust, source), 0.10);
        VALIDATE_RELATIVE(k, "power [W]", r.power, hv::ref(reference.power, source), 0.10);
        const double ideal = std::pow(r.thrust, 1.5) / std::sqrt(2.0 * RHO * PI * 0.25 * DIAMETER * DIAMETER);
        VALIDATE_AT_MOST(k, "figure of merit", ideal / r.power,
                         hv::ref(1.0, "momentum theory: ideal induced power T^1.5/√(2ρA) ≤ P"));
    }
    for (const double j : {0.05, 0.90}) {
        const double speed = speed_at(j, RPM);
        const ref::Loads reference = bem(model(), speed, RPM);
        const auto refusal = [&](const hv::Case& k, const halvane::Error& e) {
            if (j > 0.5) ADD_FAILURE() << k.method << " refused a windmilling state: " << e.what();
            hv::record_withheld(k, "thrust [N]",
                                hv::ref(reference.thrust, "BEM with Prandtl's tip loss, same polars (400 cells)"),
                                e.what());
        };
        const pa::Conditions settings{speed, RPM, 100.0, RHO};
        const hv::Case vortex_case{"propeller", "vortex-method analysis (30 panels)", j_case(j)};
        try {
            const halvane::quorvel::QuorvelResult vortex = halvane::validation::vortex_analysis(spec, speed, RPM);
            check_loads(vortex_case, vortex.thrust, vortex.power, speed, reference);
        } catch (const halvane::Error& e) {
            refusal(vortex_case, e);
        }
        for (const auto& [key, method] :
             {std::pair{"moriya", "Moriya lifting line (the dock's quick analysis)"},
              std::pair{"local_circulation", "local circulation (the dock's quick analysis)"}}) {
            const hv::Case k{"propeller", method, j_case(j)};
            try {
                const pa::QuickResult r = pa::calculate_method(key, spec, settings);
                check_loads(k, r.thrust, r.power, speed, reference);
            } catch (const halvane::Error& e) {
                refusal(k, e);
            }
        }
    }
}

// A blade the stream drives far past its zero thrust (pitch 0.4 D, J 4.56):
// a windmill by momentum theory, whose torque the stream gives the shaft
// (blade-element momentum with the same section: C_Q -0.99). Solved with
// few and with many terms, the method's answer is a windmill or is
// withheld as past its range, never a shaft driving the windmill.
TEST(PropellerAnalysis, MoriyaInADeepWindmill) {
    geometry::PropellerSpec spec;
    spec.pitch_mm = 0.4 * spec.diameter_mm;
    for (const int terms : {10, 24}) {
        const halvane::moriya::MoriyaResult r =
            halvane::moriya::analyze_spec(spec, 59.4, 3075.0, 1.225, 1.0, -2.1, 0.013, terms);
        const hv::Case k{"propeller", "Moriya lifting line",
                         "D 0.254 m, pitch 0.4 D, J 4.56 (a deep windmill), " + std::to_string(terms) + " terms"};
        const hv::Reference windmill = hv::ref(0.0, "momentum theory: a windmill's torque is the stream's, C_Q < 0");
        if (r.convergence.converged()) {
            VALIDATE_AT_MOST(k, "C_Q, bound", r.torque_coefficient, windmill);
        } else {
            hv::record_withheld(k, "C_Q, bound", windmill, r.convergence.reason());
        }
    }
}

TEST(PropellerAnalysis, MoriyaWithOneTwoAndFourBlades) {
    const double j = 0.4;
    const double speed = speed_at(j, RPM);
    for (const int blades : {1, 2, 4}) {
        const geometry::PropellerSpec spec = model_propeller(blades);
        const halvane::moriya::MoriyaResult m =
            halvane::moriya::analyze_spec(spec, speed, RPM, RHO, sm::blade_section(spec), 10);
        const ref::Loads reference = bem(model(blades), speed, RPM);
        const double n = RPM / 60.0;
        const hv::Case k{"propeller", "Moriya lifting line", j_case(j) + ", " + std::to_string(blades) + " blades"};
        VALIDATE_RELATIVE(k, "CT", m.thrust_coefficient,
                          hv::ref(reference.thrust / (RHO * n * n * std::pow(DIAMETER, 4)),
                                  "BEM with Prandtl's tip loss, same polars (400 cells)"),
                          0.10);
        VALIDATE_RELATIVE(k, "η", m.efficiency,
                          hv::ref(reference.thrust * speed / reference.power,
                                  "BEM with Prandtl's tip loss, same polars (400 cells)"),
                          0.03);
        VALIDATE_AT_MOST(k, "η, bound", m.efficiency,
                         hv::ref(ref::actuator_disc_efficiency(m.thrust_n, speed, DIAMETER / 2.0, RHO),
                                 "actuator disc 2/(1+√(1+Tc))"));
    }

    // The same thrust (that of one blade at J 0.4) at the same speed with
    // more blades, each method at the rotational speed that gives it.
    const double target = bem(model(1), speed, RPM).thrust;
    auto rpm_for = [&](auto thrust_of) {
        double lo = 1000.0, hi = 9000.0;
        for (int k = 0; k < 50; ++k) {
            const double mid = 0.5 * (lo + hi);
            (thrust_of(mid) > target ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    };
    for (const int blades : {1, 2, 4}) {
        const geometry::PropellerSpec spec = model_propeller(blades);
        const double rpm_bem = rpm_for([&](double rpm) { return bem(model(blades), speed, rpm).thrust; });
        const double rpm_moriya = rpm_for([&](double rpm) {
            return halvane::moriya::analyze_spec(spec, speed, rpm, RHO, sm::blade_section(spec), 10).thrust_n;
        });
        const ref::Loads reference = bem(model(blades), speed, rpm_bem);
        const halvane::moriya::MoriyaResult m =
            halvane::moriya::analyze_spec(spec, speed, rpm_moriya, RHO, sm::blade_section(spec), 10);
        const hv::Case k{"propeller", "Moriya lifting line",
                         "model propeller at " + format_fixed(target, 3) + " N and " + format_fixed(speed, 2) +
                             " m/s, " + std::to_string(blades) + " blades"};
        VALIDATE_RELATIVE(k, "η at the same thrust", m.efficiency,
                          hv::ref(reference.thrust * speed / reference.power,
                                  "BEM with Prandtl's tip loss at its own rpm for the thrust"),
                          0.03);
    }

    // The same thrust at the same speed and rotational speed (J 0.4), each
    // method turning the whole blade until it gives the thrust: more blades
    // carry it at lower lift on more blade area, and the efficiency falls.
    auto turn_for = [&](auto thrust_of) {
        double lo = -0.3, hi = 0.3;
        for (int k = 0; k < 50; ++k) {
            const double mid = 0.5 * (lo + hi);
            (thrust_of(mid) > target ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    };
    double fewer_moriya = 1.0, fewer_bem = 1.0;
    for (const int blades : {1, 2, 4}) {
        const double turn_bem = turn_for([&](double t) { return bem(model(blades, t), speed, RPM).thrust; });
        const double turn_moriya = turn_for([&](double t) {
            const geometry::PropellerSpec spec = model_propeller(blades, t);
            return halvane::moriya::analyze_spec(spec, speed, RPM, RHO, sm::blade_section(spec), 10).thrust_n;
        });
        const ref::Loads reference = bem(model(blades, turn_bem), speed, RPM);
        const geometry::PropellerSpec spec = model_propeller(blades, turn_moriya);
        const halvane::moriya::MoriyaResult m =
            halvane::moriya::analyze_spec(spec, speed, RPM, RHO, sm::blade_section(spec), 10);
        const hv::Case k{"propeller", "Moriya lifting line",
                         j_case(j) + ", " + format_fixed(target, 3) + " N, " + std::to_string(blades) +
                             " blades turned for the thrust"};
        const double eta_bem = reference.thrust * speed / reference.power;
        VALIDATE_RELATIVE(k, "η at the same thrust", m.efficiency,
                          hv::ref(eta_bem, "BEM with Prandtl's tip loss, its blade turned for the thrust"), 0.03);
        EXPECT_LT(m.efficiency, fewer_moriya) << blades << " blades";
        EXPECT_LT(eta_bem, fewer_bem) << blades << " blades";
        fewer_moriya = m.efficiency;
        fewer_bem = eta_bem;
    }
}

TEST(PropellerAnalysis, RotorLocalMomentumTheoryInHover) {
    using namespace halvane::rotor_lmt;
    // Four blades of 0.3 m chord on a 5 m radius at 400 rpm, root cut-out
    // 0.2, lift slope 5.73, drag 0.01, the ideal twist θ = 6°/(r/R).
    const int blades = 4;
    const double radius = 5.0, omega = 400.0 * 2.0 * PI / 60.0, chord = 0.3, slope = 5.73, cd0 = 0.01, cutout = 0.2;
    const double tip_pitch = 6.0 * PI / 180.0;
    const RadialInput pitch(RadialInput::Function(
        [tip_pitch](const Eigen::VectorXd& x) { return Eigen::VectorXd((tip_pitch / x.array()).matrix()); }));
    const ref::HoverCoefficients bemt = ref::hover_bemt(blades, blades * chord / (PI * radius), slope, cd0, cutout,
                                                        [tip_pitch](double x) { return tip_pitch / x; });
    const RotorLMT lmt(RotorGeometry(radius, blades, omega, chord, pitch, slope, cutout, 20, RHO, cd0));
    for (const double decay : {0.0, 0.35, 0.5, 0.65, 0.8, 0.9, 0.95}) {
        const HoverResult h = lmt.solve_hover(decay);
        const hv::Case k{"propeller", "rotor local momentum theory, hover",
                         "4 blades, ideal twist 6°/(r/R), C " + format_fixed(decay, 2)};
        VALIDATE_AT_MOST(k, "figure of merit", std::pow(h.thrust_coefficient, 1.5) / std::sqrt(2.0) / h.power_coefficient,
                         hv::ref(1.0, "momentum theory: ideal induced power CT^1.5/√2 ≤ CP"));
        const std::string miss =
            decay >= 0.9 ? "a decay rate this near 1 keeps more wake than the annuli's momentum needs (about C 0.8 "
                          "here): the induced power grows without bound as C → 1"
                        : "";
        VALIDATE_RELATIVE(k, "CT/CP", h.thrust_coefficient / h.power_coefficient,
                          hv::ref(bemt.ct / bemt.cp, "hover BEMT with Prandtl's tip loss and profile power"), 0.10,
                          miss);
    }
    // No root cut-out, which the window allows: the innermost element meets
    // the air so slowly that its held-up wake must still settle. A constant
    // pitch, since the ideal twist has no value at the axis.
    const double flat_pitch = 10.0 * PI / 180.0;
    const ref::HoverCoefficients uncut_bemt = ref::hover_bemt(blades, blades * chord / (PI * radius), slope, cd0, 0.0,
                                                              [flat_pitch](double) { return flat_pitch; });
    const RotorLMT uncut(RotorGeometry(radius, blades, omega, chord, flat_pitch, slope, 0.0, 20, RHO, cd0));
    for (const double decay : {0.35, 0.5, 0.65, 0.8}) {
        const HoverResult h = uncut.solve_hover(decay);
        ASSERT_TRUE(h.converged) << decay << ": " << h.convergence.message();
        const hv::Case k{"propeller", "rotor local momentum theory, hover",
                         "4 blades, 10° pitch, no root cut-out, C " + format_fixed(decay, 2)};
        VALIDATE_RELATIVE(k, "CT/CP", h.thrust_coefficient / h.power_coefficient,
                          hv::ref(uncut_bemt.ct / uncut_bemt.cp, "hover BEMT with Prandtl's tip loss and profile power"),
                          0.10);
    }
}

TEST(PropellerAnalysis, RotorProfileTorqueInForwardFlight) {
    using namespace halvane::rotor_lmt;
    // A blade of no lift (zero pitch and slope) at advance ratio 0.6: on the
    // retreating side the inner part meets the air from its trailing edge,
    // and its drag turns the blade onward.
    const double radius = 5.0, omega = 40.0, speed = 120.0, cutout = 0.2, chord = 0.3, cd = 0.012;
    const RotorLMT lmt(RotorGeometry(radius, 4, omega, chord, 0.0, 0.0, cutout, 400, RHO, cd));
    for (const double azimuth_deg : {90.0, 270.0}) {
        const double azimuth = azimuth_deg * PI / 180.0;
        double strips = 0.0;  // the drag along the air each strip meets, ½ρU|U|c·cd·r dr
        const int cells = 100000;
        const double dr = radius * (1.0 - cutout) / cells;
        for (int i = 0; i < cells; ++i) {
            const double r = radius * cutout + (i + 0.5) * dr;
            const double u = speed * std::sin(azimuth) + omega * r;
            strips += 0.5 * RHO * u * std::abs(u) * chord * cd * r * dr;
        }
        const hv::Case k{"propeller", "rotor local momentum theory, forward flight",
                         "blade of no lift, μ 0.6, azimuth " + format_fixed(azimuth_deg, 0) + "°"};
        VALIDATE_RELATIVE(k, "profile torque per blade [N·m]", lmt.solve_blade(azimuth, speed).profile_torque_per_blade,
                          hv::ref(strips, "blade-element strip sum of ½ρU|U|c·cd·r (drag along the air met)"), 0.002);
    }
}

// The passages of a rotor in forward flight, averaged over the azimuth, meet
// blade-element theory in Glauert's uniform induced inflow, handed to them as
// the prior wake, and at advance ratio 0 hover momentum theory. The blades'
// chord of 0.1 mm keeps their own induced velocity (which the uniform inflow
// leaves out) some 1e-4 of the thrust; 36 azimuths average the sin ψ and
// sin² ψ of the loads exactly. Each passage's figures stand (no verdict).
TEST(PropellerAnalysis, RotorForwardFlightInGlauertsUniformInflow) {
    using namespace halvane::rotor_lmt;
    const int blades = 4;
    const double radius = 5.0, omega = 40.0, chord = 1e-4, slope = 5.73, pitch = 8.0 * PI / 180.0, cutout = 0.35;
    const double tip = omega * radius;
    const RotorLMT lmt(RotorGeometry(radius, blades, omega, chord, pitch, slope, cutout, 400, RHO, 0.0));
    for (const double mu : {0.0, 0.15, 0.3}) {
        const ref::UniformInflow glauert =
            ref::glauert_forward_flight(blades * chord / (PI * radius), slope, pitch, cutout, mu);
        double ct = 0.0;
        const int azimuths = 36;
        for (int k = 0; k < azimuths; ++k) {
            const halvane::rotor_analysis::RotorOutcome o =
                halvane::rotor_analysis::forward(lmt, 360.0 * k / azimuths, mu * tip, 0.0, glauert.lambda * tip);
            EXPECT_EQ(o.unsettled, "") << "μ " << mu << ", azimuth " << 360.0 * k / azimuths;
            ct += o.ct / azimuths;
        }
        const hv::Case k{"propeller", "rotor local momentum theory, forward flight",
                         "untwisted blade 8°, root cut-out 0.35, μ " + format_fixed(mu, 2) +
                             ", Glauert's inflow as prior wake, mean of 36 azimuths"};
        VALIDATE_RELATIVE(k, "CT", ct,
                          hv::ref(glauert.ct, mu == 0.0 ? "hover blade-element momentum theory, uniform inflow"
                                                        : "blade-element theory in Glauert's uniform inflow"),
                          1e-3);
    }
}

// A lifting blade in forward flight where its air is uniform: at ΩR/V 1e-6
// the blade of elliptic chord over the span from the root cut-out to the tip
// is an elliptic wing of aspect ratio A = 4b/(πc0) at the speed V sin ψ, and
// Prandtl's lifting line gives it CL = a·θe/(1 + a/(πA)) and the uniform
// downwash w = U·CL/(πA), θe the pitch less the inflow of the shaft's tilt
// and the prior wake; with no profile drag the torque is the lift's induced
// drag at the blade's centre of lift, L·(w/U)·r_m. The elements' midpoint
// sum of the elliptic loading is what keeps the two apart (4e-5 at 400
// elements).
TEST(PropellerAnalysis, RotorLiftingBladeInUniformAirIsAnEllipticWing) {
    using namespace halvane::rotor_lmt;
    const double radius = 5.0, cutout = 0.2, c0 = 0.4, slope = 5.73, pitch = 6.0 * PI / 180.0, speed = 60.0;
    const double omega = 1e-6 * speed / radius;
    const double span = radius * (1.0 - cutout), centre = 0.5 * radius * (1.0 + cutout);
    const RadialInput chord(RadialInput::Function([&](const Eigen::VectorXd& x) {
        const Eigen::ArrayXd eta = (2.0 * x.array() - 1.0 - cutout) / (1.0 - cutout);
        return Eigen::VectorXd((c0 * (1.0 - eta * eta).sqrt()).matrix());
    }));
    const RotorLMT lmt(RotorGeometry(radius, 2, omega, chord, pitch, slope, cutout, 400, RHO, 0.0));
    const double aspect = 4.0 * span / (PI * c0);
    struct Passage {
        double azimuth_deg, shaft_deg, prior_wake;
    };
    for (const Passage p : {Passage{90.0, 0.0, 0.0}, Passage{30.0, 1.0, 0.2}}) {
        const double u = speed * std::sin(p.azimuth_deg * PI / 180.0);
        const double inflow = (speed * std::sin(p.shaft_deg * PI / 180.0) + p.prior_wake) / u;
        const double cl = slope * (pitch - inflow) / (1.0 + slope / (PI * aspect));
        const double lift = 0.5 * RHO * u * u * (PI * span * c0 / 4.0) * cl;
        const double torque = lift * (inflow + cl / (PI * aspect)) * centre;
        const BladeSolution s = lmt.solve_blade(p.azimuth_deg * PI / 180.0, speed, p.shaft_deg * PI / 180.0,
                                                Eigen::VectorXd::Constant(1, p.prior_wake));
        const hv::Case k{"propeller", "rotor local momentum theory, forward flight",
                         "elliptic blade, ΩR/V 1e-6, azimuth " + format_fixed(p.azimuth_deg, 0) + "°, shaft " +
                             format_fixed(p.shaft_deg, 0) + "°, prior wake " + format_fixed(p.prior_wake, 1) +
                             " m/s, 400 elements"};
        const std::string source = "Prandtl's elliptic wing, CL = a·θe/(1 + a/(πA))";
        VALIDATE_RELATIVE(k, "thrust per blade [N]", s.thrust_per_blade, hv::ref(lift, source), 2e-4);
        VALIDATE_RELATIVE(k, "torque per blade [N·m]", s.torque_per_blade,
                          hv::ref(torque, source + ", torque L·(inflow + CL/(πA))·r_m"), 2e-4);
    }
}
