#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "airfoil/catalogue_fixture.h"
#include "common/language.h"
#include "structure/ui/wood_spar_view.h"
#include "structure/wood_spar.h"
#include "support/test_support.h"
#include "support/two_rectangles.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;
using namespace halvane::structure;

namespace {

// A symmetric four-digit NACA section of the given thickness ratio, as a
// Selig loop (upper surface from the trailing edge, then the lower back).
Eigen::MatrixX2d naca_symmetric(double t, int n = 61) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.5 * (1.0 - std::cos(M_PI * i / (n - 1)));
    const auto half = [t](double u) {
        return 5.0 * t *
               (0.2969 * std::sqrt(u) - 0.1260 * u - 0.3516 * u * u + 0.2843 * u * u * u - 0.1036 * u * u * u * u);
    };
    Eigen::MatrixX2d p(2 * n - 1, 2);
    int row = 0;
    for (int i = n - 1; i >= 0; --i) p.row(row++) << x[static_cast<size_t>(i)], half(x[static_cast<size_t>(i)]);
    for (int i = 1; i < n; ++i) p.row(row++) << x[static_cast<size_t>(i)], -half(x[static_cast<size_t>(i)]);
    return p;
}

// The depth over the chord of that section at the chord fraction x, twice
// its half-thickness there.
double naca_depth(double t, double x) {
    return 10.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
}

// A two-panel wing, break at 0.4 of the semi-span, the root panel on one
// catalogue airfoil and the outer panel on another, blended over `blend_m`.
struct TwoPanelWing {
    halvane::testing::ScopedCatalogue catalogue;
    double root_t, outer_t;
    int64_t root_id, outer_id;
    aircraft::AircraftSpec spec;
    double blend_s = 0.0;  // blend width over the semi-span

    TwoPanelWing(double root, double outer, double blend_m)
        : root_t(root),
          outer_t(outer),
          root_id(catalogue.add_airfoil("root", naca_symmetric(root))),
          outer_id(catalogue.add_airfoil("outer", naca_symmetric(outer))) {
        spec.span_m = 17.0;
        spec.thickness = 0.15;
        spec.flight_launch_speed_mps = 12.0;
        spec.wing_airfoil_id = static_cast<int>(root_id);
        spec.airfoil_scale = false;
        spec.airfoil_blend_m = blend_m;
        spec.set_planform_sections({{0.0, 1.2, 0}, {0.4, 1.0, static_cast<int>(outer_id)}, {1.0, 0.5, 0}});
        blend_s = spec.airfoil_blend_m / (0.5 * spec.span_m);
    }

    // The wing's section thickness ratio at s as the loft builds it: the
    // root airfoil up to the break, the outer one past the blend band,
    // blended linearly inside it (both sections have their largest
    // thickness at the same place, so the blend's is the blend of theirs).
    double ratio_at(double s) const {
        if (s <= 0.4) return root_t;
        const double f = blend_s > 0.0 ? std::min((s - 0.4) / blend_s, 1.0) : 1.0;
        return root_t + (outer_t - root_t) * f;
    }
};

// Largest hand-formula flange stress σ = M/(B·Hu·h) of the adopted upper
// flanges over σc at the stations, h the distance between the flanges'
// centres in a spar of height `height(i)`.
template <class Height>
double flange_stress_over_allowable(const SparInputs& in, const SparResult& r, Height height) {
    double worst = 0.0;
    for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
        const double h = height(i) - 0.5 * (r.flange_upper[i] + r.flange_lower[i]);
        const double sigma = r.ultimate_moment[i] * 1000.0 / (r.flange_width_mm[i] * r.flange_upper[i] * h);
        worst = std::max(worst, sigma / in.flange_material.compress);
    }
    return worst;
}

}  // namespace

// A wing whose outer panel's airfoil is thinner than the root's holds a
// lower spar outboard: a spar sized from the root's thickness ratio along
// the whole span stands taller there than the wing, and its flanges are over
// their allowable in the real wing. Each station takes the section's own
// thickness (the thinner one at the break and in the blend band), so that at
// 64 points of every panel the spar is no taller than the wing's depth less
// the margin, and the flanges at the wing's height carry no more stress than
// at the spar's own.
TEST(WoodSparSectionThickness, ThinnerOuterAirfoilLowersTheSparThere) {
    struct Case {
        const char* name;
        double root, outer, blend_m;
    };
    const Case cases[] = {
        {"15 % root, 12 % outer, blended over 0.5 m", 0.15, 0.12, 0.5},
        {"15 % root, 12 % outer, no blending", 0.15, 0.12, 0.0},
        {"12 % root, 15 % outer, blended over 1.5 m", 0.12, 0.15, 1.5},
    };
    for (const Case& c : cases) {
        TwoPanelWing wing(c.root, c.outer, c.blend_m);
        WoodSparPanel w;
        halvane::testing::ScriptedPrompts prompts;
        w.prompts = &prompts;
        w.set_target(std::make_shared<wing::AirframeTarget>(wing.spec));
        w.stations->setValue(18);
        const SparInputs in = w.settings();
        const SparResult r = solve_spar(in);
        const double half = r.station_mm[r.station_mm.size() - 1];
        double worst = 0.0;  // largest spar height over the wing's depth less the margin
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q <= 64; ++q) {
                const double f = q / 64.0;
                const double y = r.station_mm[i] + f * (r.station_mm[i + 1] - r.station_mm[i]);
                const double H = r.height_mm[i] + f * (r.height_mm[i + 1] - r.height_mm[i]);
                const double depth =
                    wing.ratio_at(y / half) * wing.spec.chord_at(y / half) * 1000.0 - in.spar_height_margin_mm;
                worst = std::max(worst, H / depth);
            }
        // The catalogue's largest thickness of the stored points is the
        // section's to a few parts in 10⁵.
        EXPECT_LE(worst, 1.0 + 1e-3) << c.name;
        // The root keeps the root airfoil's depth at the structural axis ζ,
        // the tip the outer one's: the spar is not lowered where the wing is
        // thick.
        const double zeta = in.axis_position;
        EXPECT_NEAR(r.height_mm[0], naca_depth(c.root, zeta) * 1200.0 - in.spar_height_margin_mm, 1.0) << c.name;
        EXPECT_NEAR(r.height_mm[r.height_mm.size() - 1], naca_depth(c.outer, zeta) * 500.0 - in.spar_height_margin_mm,
                    1.0)
            << c.name;
        const auto real_height = [&](Eigen::Index i) {
            const double s = r.station_mm[i] / half;
            return wing.ratio_at(s) * wing.spec.chord_at(s) * 1000.0 - in.spar_height_margin_mm;
        };
        const auto own_height = [&](Eigen::Index i) { return r.height_mm[i]; };
        EXPECT_LE(flange_stress_over_allowable(in, r, real_height),
                  flange_stress_over_allowable(in, r, own_height) * (1.0 + 1e-3))
            << c.name;

        w.calculate();
        ASSERT_TRUE(w.result.has_value()) << c.name;
        const QStringList lines = w.summary->text().split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith(QStringLiteral("桁高さの翼厚比")); });
        ASSERT_NE(line, lines.end()) << c.name << ": " << w.summary->text().toStdString();
        EXPECT_EQ(english_form(line->toStdString()),
                  "Thickness ratio of the spar height: each airfoil's depth at the structural axis ζ (varying along the span)")
            << c.name;
    }
}

// A panel that names no airfoil flies the built-in section, the four-digit
// thickness distribution of the typed ratio either side of its mean line:
// 2·yt(x) = 10·t·(0.2969·√x − 0.1260·x − 0.3516·x² + 0.2843·x³ − 0.1015·x⁴)
// deep (Abbott and von Doenhoff, open trailing edge), its largest near 30 % of
// the chord. At the structural axis it is shallower: 0.983 t at the default
// ζ = 0.37, 0.882 t at 0.5. A spar drawn at the typed ratio stood taller than
// the wing there, and its flanges were over their allowable in the wing by
// 4 % at ζ = 0.37 and 40 % at ζ = 0.5 (the panel's 17 m wing, safety factor
// 2.5). The spar takes the section's depth at ζ, and the flanges carry the
// ultimate moments within their allowables at that height by σ = M·y/I of the
// two rectangles; the summary names the section it took.
TEST(WoodSparSectionThickness, BuiltInSectionsGiveTheirDepthAtTheStructuralAxis) {
    const auto builtin_depth = [](double t, double x) {
        return 10.0 * t * (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1015 * x * x * x * x);
    };
    aircraft::AircraftSpec spec;
    spec.span_m = 17.0;
    spec.thickness = 0.15;
    spec.flight_launch_speed_mps = 12.0;
    spec.set_planform_sections({{0.0, 1.2, 0}, {0.4, 1.0, 0}, {1.0, 0.5, 0}});
    for (const double zeta : {0.37, 0.5}) {
        WoodSparPanel w;
        halvane::testing::ScriptedPrompts prompts;
        w.prompts = &prompts;
        w.set_target(std::make_shared<wing::AirframeTarget>(spec));
        w.axis_position->setValue(zeta);
        const SparInputs in = w.settings();
        const SparResult r = solve_spar(in);
        const WoodMaterial& m = in.flange_material;
        double worst = 0.0;
        for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
            const double height = builtin_depth(spec.thickness, zeta) * r.chord_mm[i] - in.spar_height_margin_mm;
            EXPECT_NEAR(r.height_mm[i], height, 0.01) << "ζ " << zeta << ", station " << i;
            // Two rectangles B×Hu and B×Hl at the top and bottom of the depth
            // the wing's own spar height leaves inside its box webs, H − 2·t2,
            // from the centroid measured down from the top.
            const double H = height - 2.0 * in.box_web_thickness_mm;
            const double B = r.flange_width_mm[i], hu = r.flange_upper[i], hl = r.flange_lower[i];
            const halvane::testing::TwoRectangles section = halvane::testing::two_rectangles(B, H, hu, hl);
            const double from_top = section.top, I = section.inertia;
            for (const auto& [key, loads] : r.cases) {
                const double M = loads.net_moment[i] * 1000.0 * in.safety_factor;  // kgf·mm, + compresses the top
                worst = std::max({worst, std::fabs(M) * from_top / I / (M >= 0 ? m.compress : m.tensile),
                                  std::fabs(M) * (H - from_top) / I / (M >= 0 ? m.tensile : m.compress)});
            }
        }
        EXPECT_LE(worst, 1.0 + 1e-6) << "ζ " << zeta;

        w.calculate();
        ASSERT_TRUE(w.result.has_value()) << zeta;
        const QStringList lines = w.summary->text().split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith(QStringLiteral("桁高さの翼厚比")); });
        ASSERT_NE(line, lines.end()) << w.summary->text().toStdString();
        EXPECT_EQ(english_form(line->toStdString()),
                  "Thickness ratio of the spar height: the built-in airfoil's depth at the structural axis ζ (NACA "
                  "four-digit thickness distribution)");
    }
}
