// The wing coefficient table's model: the multi-stage wing shape (stations,
// height, dihedral, planform integrals against closed forms), the linear
// Weissinger model (symmetry, the lift slope of an AR 6 rectangle, the signs
// of the roll derivatives) and the 44 display rows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "wing/qvlm_core.h"
#include "wing/wing_coefficients.h"

using namespace halvane;
using namespace halvane::wing::coefficients;
using aircraft::AircraftSpec;
using std::numbers::pi;

namespace {

double tand(double deg) { return std::tan(deg * pi / 180.0); }

WingShape broken_wing() { return {1.0, {0.0, 0.5, 1.0}, {1.0, 1.0, 0.5}, {0.0, 0.0, 0.0}, {4.0, 10.0}, {0.0, 0.0, 0.0}}; }

WingShape rectangle(double half_span, double chord, double dihedral = 0.0, double twist = 0.0) {
    return {half_span, {0.0, 1.0}, {chord, chord}, {0.0, 0.0}, {dihedral}, {0.0, twist}};
}

AircraftSpec rectangular_airframe(double span, double chord) {
    AircraftSpec s;
    s.span_m = span;
    s.root_chord_m = chord;
    s.tip_chord_m = chord;
    s.sweep_deg = 0.0;
    s.twist_deg = 0.0;
    s.dihedral_deg = 0.0;
    s.dihedral_outer_deg = 0.0;
    return s;
}

std::string value_of(const std::vector<CoefficientRow>& rows, const std::string& label) {
    for (const auto& r : rows)
        if (r.label == label) return r.value;
    return "(missing)";
}

double number_of(const std::vector<CoefficientRow>& rows, const std::string& label) {
    return std::stod(value_of(rows, label));
}

}  // namespace

TEST(WingShape, StationsHeightAndDihedral) {
    const WingShape s = broken_wing();
    EXPECT_EXACT(s.chord(-0.3), s.chord(0.3));
    EXPECT_EXACT(s.chord(1.2), 0.5);
    EXPECT_EXACT(s.twist(1.2), s.twist(1.0));
    EXPECT_EXACT(s.local_dihedral_deg(0.0), 4.0);
    EXPECT_EXACT(s.local_dihedral_deg(0.25), 4.0);
    EXPECT_EXACT(s.local_dihedral_deg(0.5), 10.0);
    EXPECT_EXACT(s.local_dihedral_deg(1.0), 10.0);
    EXPECT_EXACT(s.local_dihedral_deg(1.01), 0.0);
    EXPECT_NEAR(s.height(0.5), 0.5 * tand(4), 1e-15);
    EXPECT_NEAR(s.height(1.0), 0.123127, 1e-6);
    EXPECT_EXACT(s.height(1.5), s.height(1.0));
    EXPECT_NEAR(s.height(-0.75), 0.079045, 1e-6);
    EXPECT_NEAR(s.equivalent_angles().dihedral_deg, 154.0 / 19.0, 1e-6);

    WingShape bad = s;
    bad.dihedral_deg = {1, 2, 3};
    EXPECT_THROW(bad.height(0.5), InvalidValue);
    bad = s;
    bad.chords_m.pop_back();
    EXPECT_THROW(bad.chord(0.5), InvalidValue);
    EXPECT_THROW(s.equivalent_angles(1), InvalidValue);
}

TEST(WingShape, PlanformIntegralsAgainstClosedForms) {
    const WingShape rect = rectangle(1.0, 1.0, 5.0);
    const PlanformMetrics m = rect.planform_metrics();
    EXPECT_NEAR(m.area_m2, 2.0, 1e-12);
    EXPECT_NEAR(m.mac_m, 1.0, 1e-12);
    EXPECT_NEAR(equivalent_taper(rect), 1.0, 1e-12);
    EXPECT_NEAR(rect.equivalent_angles().dihedral_deg, 5.0, 1e-12);
    WingShape swept = rect;
    swept.le_m = {0.0, tand(20)};
    EXPECT_NEAR(swept.equivalent_angles().sweep_deg, 20.0, 1e-9);
    EXPECT_NEAR(swept.equivalent_angles(20000, "quarter_chord").sweep_deg, 20.0, 1e-9);

    const WingShape taper{1.0, {0.0, 1.0}, {1.0, 0.5}, {0.0, 0.0}, {0.0}, {0.0, 0.0}};
    const PlanformMetrics t = taper.planform_metrics();
    EXPECT_NEAR(t.area_m2, 1.5, 1e-9);
    EXPECT_NEAR(t.mean_chord_m, 0.75, 1e-9);
    EXPECT_NEAR(t.mac_m, 7.0 / 9.0, 1e-8);
    EXPECT_NEAR(equivalent_taper(taper), 0.6875, 1e-8);
    // The default reference line is the quarter chord; the leading edge on request.
    EXPECT_NEAR(taper.equivalent_angles().sweep_deg, -7.125, 1e-3);
    EXPECT_NEAR(taper.equivalent_angles(20000, "").sweep_deg, -7.125, 1e-3);
    EXPECT_NEAR(taper.equivalent_angles(20000, "leading_edge").sweep_deg, 0.0, 1e-12);
}

TEST(WingShape, FromTheDefaultAirframe) {
    const AircraftSpec spec;
    const WingShape s = shape_from_airframe(spec);
    EXPECT_EXACT(s.half_span_m, 6.7);
    // The one taper is cut at the dihedral break: 4° inboard, 10° outboard.
    EXPECT_EXACT(s.etas, (std::vector<double>{0.0, 0.55, 1.0}));
    EXPECT_EXACT(s.dihedral_deg, (std::vector<double>{4.0, 10.0}));
    EXPECT_NEAR(s.chord(0.55), 1.35 - 0.8 * 0.55, 1e-12);
    EXPECT_NEAR(s.height(1.0) * s.half_span_m, aircraft::dihedral_rise(6.7, 6.7, 4.0, 10.0, 0.55), 1e-12);
    EXPECT_EXACT(s.twist_deg, (std::vector<double>{0.0, -2.5 * 0.55, -2.5}));
    const PlanformMetrics m = s.planform_metrics();
    EXPECT_NEAR(m.area_m2, 12.73, 1e-9);
    EXPECT_NEAR(m.mean_chord_m, 0.95, 1e-9);
    EXPECT_NEAR(m.mac_m, 1.00614, 1e-5);
    // sweep_deg is the quarter-chord sweep.
    EXPECT_NEAR(s.equivalent_angles(20000, "quarter_chord").sweep_deg, 2.0, 1e-9);
    // y·c-weighted mean of 4° and 10° over c = 1.35 - 0.8 η.
    auto moment = [](double a) { return 1.35 * a * a / 2.0 - 0.8 * a * a * a / 3.0; };
    EXPECT_NEAR(s.equivalent_angles().dihedral_deg,
                (4.0 * moment(0.55) + 10.0 * (moment(1.0) - moment(0.55))) / moment(1.0), 1e-6);
    EXPECT_NEAR(equivalent_taper(s), 0.637188, 1e-6);

    AircraftSpec stations = spec;
    stations.set_planform_sections({{0.0, 1.3, 0}, {0.55, 1.1, 0}, {1.0, 0.5, 0}});
    EXPECT_EXACT(shape_from_airframe(stations).dihedral_deg, (std::vector<double>{4.0, 10.0}));
    EXPECT_EXACT(shape_from_airframe(stations).etas, (std::vector<double>{0.0, 0.55, 1.0}));
    AircraftSpec zero = spec;
    zero.span_m = 0.0;
    EXPECT_EXACT(shape_from_airframe(zero).half_span_m, 1e-06);
}

// Stages that make one straight taper are that taper: the rows of a
// polyhedral wing do not depend on where its planform is divided.
TEST(CoefficientRows, StagesOfOneStraightTaperGiveTheTapersRows) {
    AircraftSpec single;  // 4° to 0.55 of the half span, 10° beyond
    single.span_m = 10.0;
    single.root_chord_m = 1.2;
    single.tip_chord_m = 0.4;
    single.planform_json.clear();
    AircraftSpec staged = single;
    staged.set_planform_sections({{0.0, 1.2, 0}, {0.37, 1.2 - 0.8 * 0.37, 0}, {0.81, 1.2 - 0.8 * 0.81, 0}, {1.0, 0.4, 0}});
    const auto a = compute_rows(single, 4.0, 2.0);
    const auto b = compute_rows(staged, 4.0, 2.0);
    for (const char* label : {"揚力係数z", "抗力係数", "Cl/beta", "Cl/p", "等価上反角", "空力中心Z"})
        EXPECT_NEAR(number_of(a, label), number_of(b, label), 2e-5) << label;
    const WingShape shape = shape_from_airframe(staged);
    EXPECT_NEAR(shape.height(1.0) * shape.half_span_m, aircraft::dihedral_rise(5.0, 5.0, 4.0, 10.0, 0.55), 1e-12);
}

TEST(WeissingerModel, LayoutSymmetryAndSlope) {
    const WeissingerModel model(rectangle(3.0, 1.0));
    EXPECT_EQ(model.strips(), 32);
    EXPECT_EQ(model.x().rows(), 33);
    EXPECT_EXACT(model.x()(16, 1), 0.0);
    EXPECT_NEAR(model.eta_c()[0], -0.99880, 1e-5);
    EXPECT_NEAR(model.AR(), 6.0, 1e-12);

    const Coefficients zero = model.coefficients(0.0);
    EXPECT_EXACT(zero.force.norm(), 0.0);
    const double a = 0.05;
    const Coefficients c = model.coefficients(a);
    EXPECT_NEAR(c.force[1], 0.0, 1e-14);
    EXPECT_NEAR(c.moment[0], 0.0, 1e-14);
    EXPECT_NEAR(c.moment[2], 0.0, 1e-14);
    EXPECT_NEAR(c.moment[1], 0.0, 1e-12);  // about the root quarter chord of a rectangle
    const double slope = WeissingerModel::wind_axis(a, c.force).lift / a;
    EXPECT_NEAR(slope, 4.18, 0.02);
    EXPECT_NEAR(slope, 4.25, 0.02 * 4.25);
    const WindAxis w = WeissingerModel::wind_axis(0.0, Eigen::Vector3d(0.1, 0.2, -0.3));
    EXPECT_EXACT(w.lift, 0.3);
    EXPECT_EXACT(w.drag, -0.1);

    // Near-field induced drag of the flat wing against the QVLM far field.
    const double cdi = WeissingerModel::wind_axis(a, c.force).drag;
    const auto q = halvane::wing::qvlm::solve_wing(halvane::wing::qvlm::rectangular_wing(6.0, 16), 6, a);
    EXPECT_NEAR(cdi, q.CDi, 0.05 * q.CDi);
}

TEST(CoefficientRows, FortyFourRowsWithTheStabilityDerivatives) {
    AircraftSpec spec = rectangular_airframe(6.0, 1.0);
    spec.dihedral_deg = spec.dihedral_outer_deg = 6.0;
    const auto rows = compute_rows(spec, 5.0);
    ASSERT_EQ(rows.size(), 44u);
    EXPECT_EQ(rows[0], (CoefficientRow{"迎角", "5", "deg"}));
    EXPECT_EQ(rows[1].value, "0");
    EXPECT_EQ(rows[4], (CoefficientRow{"高度", "", "m"}));
    EXPECT_EQ(rows[5].unit, "m²");
    EXPECT_EQ(rows[14].value, rows[24].value);
    EXPECT_EQ(rows[32].label, "Cl/alpha");
    EXPECT_EQ(rows[35].label, "Cl/n");
    EXPECT_EQ(rows[43].label, "Cn/n");
    EXPECT_EQ(value_of(rows, "翼幅"), "6.00000");
    // No lateral coefficients in symmetric flight.
    for (const char* label : {"揚力係数y", "Cl", "Cn", "Cl/alpha", "Cn/alpha", "Cl_tv", "Cn_tv"})
        EXPECT_NEAR(number_of(rows, label), 0.0, 1e-5) << label;
    EXPECT_LT(number_of(rows, "Cl/p"), 0.0);
    EXPECT_LT(number_of(rows, "Cl/beta"), 0.0);  // dihedral effect
    EXPECT_GT(number_of(rows, "Cl/n"), 0.0);
    EXPECT_NEAR(number_of(rows, "揚力傾斜"), number_of(rows, "揚力係数z") / (5.0 * pi / 180.0), 0.05);

    // The model of the same shape gives the same rows.
    const WeissingerModel model(shape_from_airframe(spec));
    EXPECT_EQ(compute_rows(spec, 5.0, 0.0, 0.0, 0.0, &model), rows);

    // A flat, untwisted wing at zero incidence: the efficiency rows are nan.
    const auto flat = compute_rows(rectangular_airframe(6.0, 1.0), 0.0);
    EXPECT_EQ(value_of(flat, "空力効率"), "nan");
    EXPECT_EQ(value_of(flat, "e*c/MAC"), "nan");
    EXPECT_EQ(value_of(flat, "有効アスペクト比"), "nan");
    EXPECT_EQ(value_of(flat, "揚力係数z"), "0.00000");
}

TEST(CoefficientRows, NumberText) {
    EXPECT_EQ(number(std::nullopt), "");
    EXPECT_EQ(number(0.5), "0.50000");
    EXPECT_EQ(number(-0.0834), "-0.08340");
    EXPECT_EQ(number(2.0, 2), "2.00");
    EXPECT_EQ(number(-0.0), "-0.00000");
    EXPECT_EQ(number(std::nan("")), "nan");
    EXPECT_EQ(number(-INFINITY), "-inf");
}
