#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "common/language.h"
#include "structure/ui/wood_spar_view.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"
#include "support/two_rectangles.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;
using namespace halvane::structure;

namespace {

// A coordinate file's two surfaces, read straight from its Selig loop (upper
// surface from the trailing edge to the nose, then the lower one back), and
// its depth at a chord fraction by straight lines between the file's own
// points.
struct FileOutline {
    std::vector<std::pair<double, double>> upper, lower;  // ascending x

    explicit FileOutline(const Eigen::MatrixX2d& p) {
        Eigen::Index nose = 0;
        for (Eigen::Index i = 1; i < p.rows(); ++i)
            if (p(i, 0) < p(nose, 0)) nose = i;
        for (Eigen::Index i = nose; i >= 0; --i) upper.emplace_back(p(i, 0), p(i, 1));
        for (Eigen::Index i = nose; i < p.rows(); ++i) lower.emplace_back(p(i, 0), p(i, 1));
    }
    static double at(const std::vector<std::pair<double, double>>& s, double x) {
        for (std::size_t i = 1; i < s.size(); ++i)
            if (x <= s[i].first)
                return s[i - 1].second + (x - s[i - 1].first) / (s[i].first - s[i - 1].first) * (s[i].second - s[i - 1].second);
        return s.back().second;
    }
    double depth(double x) const { return at(upper, x) - at(lower, x); }
    double largest() const {
        double most = 0.0;
        for (int k = 0; k <= 4000; ++k) most = std::max(most, depth(k / 4000.0));
        return most;
    }
};

// σ = M·y/I of the adopted flanges, two rectangles B×Hu and B×Hl at the top
// and bottom of the depth H − 2·t2 that a spar of height H leaves them inside
// its box webs, over the allowable of the side (σc compressed, σt
// stretched); the largest over both faces, every case at the ultimate factor
// and every station that carries a moment.
double fibre_ratio_at(const SparInputs& in, const SparResult& r, const std::vector<double>& height) {
    const WoodMaterial& m = in.flange_material;
    double worst = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const double B = r.flange_width_mm[i], H = height[static_cast<std::size_t>(i)] - 2.0 * in.box_web_thickness_mm;
        const double hu = r.flange_upper[i], hl = r.flange_lower[i];
        const halvane::testing::TwoRectangles section = halvane::testing::two_rectangles(B, H, hu, hl);
        const double from_top = section.top, I = section.inertia;
        for (const auto& [key, loads] : r.cases) {
            const double M = loads.net_moment[i] * 1000.0 * in.safety_factor;  // kgf·mm, + compresses the top
            worst = std::max({worst, std::fabs(M) * from_top / I / (M >= 0 ? m.compress : m.tensile),
                              std::fabs(M) * (H - from_top) / I / (M >= 0 ? m.tensile : m.compress)});
        }
    }
    return worst;
}

// A 17 m wing on Wortmann's FX 74-080 (8.2 % thick at 43 % of the chord,
// strongly cambered), chord 1.2 m at the root to 0.5 m at the tip.
struct Fx74Wing {
    halvane::testing::ScopedCatalogue catalogue;
    Eigen::MatrixX2d points;
    aircraft::AircraftSpec spec;

    Fx74Wing() {
        points = database::parse_dat(halvane::testing::airfoil_data_dir() / "fx74080.dat", false).coordinates;
        spec.span_m = 17.0;
        spec.thickness = 0.0815;
        spec.flight_launch_speed_mps = 12.0;
        spec.wing_airfoil_id = static_cast<int>(catalogue.add_airfoil("FX 74-080", points));
        spec.set_planform_sections({{0.0, 1.2, 0}, {1.0, 0.5, 0}});
    }
};

SparInputs inputs_of(WoodSparPanel& w, const aircraft::AircraftSpec& spec, double zeta) {
    w.set_target(std::make_shared<wing::AirframeTarget>(spec));
    w.height_margin->setValue(10.0);
    w.axis_position->setValue(zeta);
    return w.settings();
}

}  // namespace

// The spar stands at the structural axis ζ, and a thin cambered section is
// shallower there than at its thickest point: FX 74-080 is 81.5 mm deep per
// metre of chord at 43 % but 70.8 mm at 25 %. A spar drawn at the largest
// thickness is 10.7 mm too tall at a 1 m chord, and its flanges, sized for that
// height, are over their allowable in the real wing. The spar's height is
// the file's own depth at ζ (upper surface less lower, between its points)
// times the chord, less the margin, and the flanges carry the ultimate
// moments within their allowables at that height by σ = M·y/I.
TEST(WoodSparSparDepth, SparTakesTheSectionDepthAtTheStructuralAxis) {
    HALVANE_NEED_AIRFOIL_DATA("fx74080.dat");
    Fx74Wing wing;
    const FileOutline file(wing.points);
    for (const double zeta : {0.25, 0.37, 0.6}) {
        WoodSparPanel w;
        halvane::testing::ScriptedPrompts prompts;
        w.prompts = &prompts;
        const SparInputs in = inputs_of(w, wing.spec, zeta);
        const SparResult r = solve_spar(in);
        std::vector<double> real;  // the wing's depth at ζ less the margin
        for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
            real.push_back(file.depth(zeta) * r.chord_mm[i] - in.spar_height_margin_mm);
            EXPECT_NEAR(r.height_mm[i], real.back(), 0.01) << "ζ " << zeta << ", station " << i;
        }
        EXPECT_LE(fibre_ratio_at(in, r, real), 1.0 + 1e-6) << "ζ " << zeta;

        w.calculate();
        ASSERT_TRUE(w.result.has_value()) << zeta;
        const QStringList lines = w.summary->text().split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith(QStringLiteral("桁高さの翼厚比")); });
        ASSERT_NE(line, lines.end()) << w.summary->text().toStdString();
        EXPECT_EQ(english_form(line->toStdString()),
                  "Thickness ratio of the spar height: each airfoil's depth at the structural axis ζ (varying along "
                  "the span)");
    }
}

// An airfoil scaled to the airframe's thickness keeps its shape: its largest
// depth becomes the typed ratio, and the spar at ζ has the share of it that
// the file's depth at ζ is of the file's largest.
TEST(WoodSparSparDepth, ScaledAirfoilKeepsItsShareOfTheTypedRatioAtTheAxis) {
    HALVANE_NEED_AIRFOIL_DATA("fx74080.dat");
    Fx74Wing wing;
    wing.spec.airfoil_scale = true;
    wing.spec.thickness = 0.12;
    const FileOutline file(wing.points);
    WoodSparPanel w;
    halvane::testing::ScriptedPrompts prompts;
    w.prompts = &prompts;
    const double zeta = 0.25;
    const SparInputs in = inputs_of(w, wing.spec, zeta);
    ASSERT_NEAR(in.thickness_ratio, 0.12, 1e-12);
    const SparResult r = solve_spar(in);
    const double share = file.depth(zeta) / file.largest();  // 0.869
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i)
        EXPECT_NEAR(r.height_mm[i], 0.12 * share * r.chord_mm[i] - in.spar_height_margin_mm, 0.05) << i;
}

// The box's rear web stands b aft of the spar, where FX 74-080 aft of its
// thickest point is shallower than at the spar: the panel hands the sizing
// each station's section, and the rear web is as high as the file's own
// depth there times the chord, less the margin (never more than at the
// spar), so the box webs are sized on the box that is built.
TEST(WoodSparSparDepth, BoxRearWebTakesTheSectionDepthWhereItStands) {
    HALVANE_NEED_AIRFOIL_DATA("fx74080.dat");
    Fx74Wing wing;
    const FileOutline file(wing.points);
    WoodSparPanel w;
    halvane::testing::ScriptedPrompts prompts;
    w.prompts = &prompts;
    w.box_root->setValue(300.0);
    w.box_tip->setValue(120.0);
    const double zeta = 0.5;
    const SparInputs in = inputs_of(w, wing.spec, zeta);
    ASSERT_EQ(in.station_depth_profiles.size(), in.stations.size());
    const SparResult r = solve_spar(in);
    double shallower = 0.0;
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
        const double c = r.chord_mm[i];
        const double rear = std::min(file.depth(zeta + r.box_width_mm[i] / c), file.depth(zeta)) * c -
                            in.spar_height_margin_mm;
        EXPECT_NEAR(r.rear_height_mm[i], rear, 0.05) << "station " << i;
        shallower = std::max(shallower, r.height_mm[i] - r.rear_height_mm[i]);
    }
    EXPECT_GT(shallower, 5.0);  // mm at the root: the 300 mm box reaches 75 % of the chord
}
