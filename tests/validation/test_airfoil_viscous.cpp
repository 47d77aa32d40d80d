// The Eppler program's viscous polar (its own boundary layer, catalogue
// settings: transition criterion MU 4, 81 outline points) against XFOIL run
// by hand on the same data file (160 panels, Ncrit 9, ASEQ 0 8 4): CL and CD
// at 0, 4 and 8 degrees. Both are integral boundary-layer methods with their
// own transition models, so 10 % is the agreement asked of them; a point the
// Eppler program reports as not converged is withheld, which is an
// acceptable answer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_by_hand.h"
#include "airfoil_theory/eppler_analysis.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane;

namespace {

// Why the drag stays above XFOIL's: NACA 0012 at Re 1e6 and small angles,
// sd7037 at Re 2e5 from 4 degrees.
constexpr const char* EARLY_TRANSITION =
    "transition criterion: MU 4 is one roughness step above the smooth criterion (MU 3) and puts transition at "
    "x/c 0.43 at 0° against XFOIL's 0.69 (Ncrit 9); MU 3 halves the excess";
constexpr const char* NO_BUBBLE =
    "transition at laminar separation: the method turns the layer turbulent where it separates (upper x/c 0.28 "
    "at 4°, 0.003 at 8°) while XFOIL carries a laminar separation bubble to 0.55 and 0.19, so the turbulent run "
    "and its drag are longer";

std::string drag_miss(const std::string& file, double alpha) {
    if (file == "naca0012.dat" && alpha < 6.0) return EARLY_TRANSITION;
    if (file == "sd7037.dat" && alpha > 2.0) return NO_BUBBLE;
    return "";
}

Eigen::Index column(const xfoil::PolarFile& polar, const std::string& name) {
    for (size_t j = 0; j < polar.columns.size(); ++j) {
        if (polar.columns[j] == name) return static_cast<Eigen::Index>(j);
    }
    return -1;
}

}  // namespace

TEST(AirfoilViscous, EpplerAgainstXfoilByHand) {
    HALVANE_NEED_XFOIL();
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat", "e387.dat", "sd7037.dat");
    struct Section {
        const char* file;
        double reynolds;
        bool symmetric;
    };
    halvane::testing::TempDir dir;
    for (const Section s : {Section{"naca0012.dat", 1e6, true}, Section{"e387.dat", 2e5, false},
                            Section{"sd7037.dat", 2e5, false}}) {
        const auto path = halvane::testing::airfoil_data_dir() / s.file;
        const auto points =
            database::detail::parse_dat_text(airfoil_coordinates::read_text(path), path, false).coordinates;
        const auto eppler = eppler_analysis::run(
            s.file, points,
            Json{{"reynolds", s.reynolds}, {"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0},
                 {"want_cp", false}});
        const auto hand = halvane::testing::xfoil_by_hand(
            dir.path(), halvane::testing::hand_polar_commands(path.string(), 160, s.reynolds, 200,
                                                               {halvane::testing::aseq(0, 8, 4)}));
        const std::string where = std::string("xfoil by hand on ") + s.file + ": PPAR N 160, VISC " +
                                  format_g(s.reynolds) + ", Ncrit 9, ASEQ 0 8 4";
        ASSERT_EQ(hand.table.rows(), 3) << s.file << ": the hand sweep did not converge everywhere";
        ASSERT_EQ(eppler.result.points.size(), 3u);
        for (Eigen::Index k = 0; k < 3; ++k) {
            const auto& p = eppler.result.points[static_cast<size_t>(k)];
            const hv::Case c{"airfoil", "Eppler viscous",
                             std::string(s.file) + " Re " + format_g(s.reynolds) + ", α " + format_g(p.request) + "°"};
            const double cl = hand.table(k, column(hand, "CL"));
            const double cd = hand.table(k, column(hand, "CD"));
            if (!p.converged) {
                hv::record_withheld(c, "CL", hv::ref(cl, where), "the boundary layer reports not converged");
                hv::record_withheld(c, "CD", hv::ref(cd, where), "the boundary layer reports not converged");
                continue;
            }
            if (s.symmetric && std::abs(p.request) < 1e-9) {
                VALIDATE_ABSOLUTE(c, "CL", *p.values.at("CL"), hv::ref(cl, where), 0.01);
            } else {
                VALIDATE_RELATIVE(c, "CL", *p.values.at("CL"), hv::ref(cl, where), 0.10);
            }
            VALIDATE_RELATIVE(c, "CD", *p.values.at("CD"), hv::ref(cd, where), 0.10, drag_miss(s.file, p.request));
        }
    }
}

// The same drag with transition forced at one place in both methods (the
// Eppler program's fixed-position criterion MU 1, XFOIL's XTR trip): what is
// left is the turbulent layer and the Squire-Young drag at the trailing edge,
// free of the two transition models. Trips at 0.3 and 0.5 chord only at zero
// incidence, where neither layer separates laminar before them.
TEST(AirfoilViscous, EpplerForcedTransitionAgainstXfoilByHand) {
    HALVANE_NEED_XFOIL();
    HALVANE_NEED_AIRFOIL_DATA("naca0012.dat");
    struct Trip {
        double reynolds;
        double xtr;
        std::vector<double> alphas;
    };
    const auto path = halvane::testing::airfoil_data_dir() / "naca0012.dat";
    const auto points = database::detail::parse_dat_text(airfoil_coordinates::read_text(path), path, false).coordinates;
    halvane::testing::TempDir dir;
    for (const Trip& t : {Trip{1e6, 0.05, {0.0, 4.0}}, Trip{1e6, 0.3, {0.0}}, Trip{1e6, 0.5, {0.0}},
                          Trip{3e6, 0.05, {0.0, 4.0}}, Trip{3e6, 0.3, {0.0}}, Trip{3e6, 0.5, {0.0}}}) {
        const double last = t.alphas.back();
        const auto eppler = eppler_analysis::run(
            "naca0012.dat", points,
            Json{{"reynolds", t.reynolds}, {"mu", 1}, {"xtr_top", t.xtr}, {"xtr_bot", t.xtr}, {"alpha_start", 0.0},
                 {"alpha_end", last}, {"alpha_step", 4.0}, {"want_cp", false}});
        std::vector<std::string> sequence;
        for (const double a : t.alphas) sequence.push_back("ALFA " + format_g(a));
        const auto hand = halvane::testing::xfoil_by_hand(
            dir.path(), halvane::testing::hand_polar_commands(path.string(), 160, t.reynolds, 200, sequence,
                                                               "hand_polar.txt", 9.0, t.xtr, t.xtr));
        const std::string where = "xfoil by hand on naca0012.dat: PPAR N 160, VISC " + format_g(t.reynolds) +
                                  ", XTR " + format_g(t.xtr) + " " + format_g(t.xtr);
        ASSERT_EQ(hand.table.rows(), static_cast<Eigen::Index>(t.alphas.size()))
            << "the hand run did not converge everywhere at Re " << t.reynolds << ", trip " << t.xtr;
        ASSERT_EQ(eppler.result.points.size(), t.alphas.size());
        for (size_t k = 0; k < t.alphas.size(); ++k) {
            const auto& p = eppler.result.points[k];
            const hv::Case c{"airfoil", "Eppler viscous, transition forced (MU 1)",
                             "naca0012.dat Re " + format_g(t.reynolds) + ", trip x/c " + format_g(t.xtr) + ", α " +
                                 format_g(p.request) + "°"};
            const double cd = hand.table(static_cast<Eigen::Index>(k), column(hand, "CD"));
            if (!p.converged) {
                hv::record_withheld(c, "CD", hv::ref(cd, where), "the boundary layer reports not converged");
                continue;
            }
            VALIDATE_RELATIVE(c, "CD", *p.values.at("CD"), hv::ref(cd, where), 0.10);
        }
    }
}

// Cambered sections with transition forced in both methods at 30 % of the
// chord on the upper surface and 60 % on the lower: as above, the drag of the
// turbulent layers and of Squire and Young at the trailing edge, free of the
// two transition models, now with the camber's unequal surfaces. A row
// stands where both layers turn turbulent at the trips; where either
// method's own transition or a laminar separation comes ahead of a trip the
// turbulent runs differ in length and the row is withheld. A transition
// behind a trip, or a trip put on the other surface, is a fault.
TEST(AirfoilViscous, EpplerCamberedForcedTransitionAgainstXfoilByHand) {
    HALVANE_NEED_XFOIL();
    HALVANE_NEED_AIRFOIL_DATA("naca2412.dat", "naca4415.dat", "e387.dat");
    constexpr double top = 0.3, bottom = 0.6;
    halvane::testing::TempDir dir;
    for (const char* file : {"naca2412.dat", "naca4415.dat", "e387.dat"}) {
        const auto path = halvane::testing::airfoil_data_dir() / file;
        const auto points =
            database::detail::parse_dat_text(airfoil_coordinates::read_text(path), path, false).coordinates;
        for (const double reynolds : {1e6, 3e6}) {
            const auto eppler = eppler_analysis::run(
                file, points,
                Json{{"reynolds", reynolds}, {"mu", 1}, {"xtr_top", top}, {"xtr_bot", bottom}, {"alpha_start", 0.0},
                     {"alpha_end", 4.0}, {"alpha_step", 4.0}, {"want_cp", false}});
            const auto hand = halvane::testing::xfoil_by_hand(
                dir.path(), halvane::testing::hand_polar_commands(path.string(), 160, reynolds, 200,
                                                                   {"ALFA 0", "ALFA 4"}, "hand_polar.txt", 9.0, top,
                                                                   bottom));
            const std::string where = std::string("xfoil by hand on ") + file + ": PPAR N 160, VISC " +
                                      format_g(reynolds) + ", Ncrit 9, XTR 0.3 0.6, ALFA 0 and 4";
            ASSERT_EQ(hand.table.rows(), 2) << file << ": the hand run did not converge at Re " << reynolds;
            ASSERT_EQ(eppler.result.points.size(), 2u);
            for (Eigen::Index k = 0; k < 2; ++k) {
                const auto& p = eppler.result.points[static_cast<size_t>(k)];
                const hv::Case c{"airfoil", "Eppler viscous, transition forced (MU 1)",
                                 std::string(file) + " Re " + format_g(reynolds) + ", trips x/c 0.3 upper 0.6 lower, α " +
                                     format_g(p.request) + "°"};
                const double cd = hand.table(k, column(hand, "CD"));
                if (!p.converged) {
                    hv::record_withheld(c, "CD", hv::ref(cd, where), "the boundary layer reports not converged");
                    continue;
                }
                const double eppler_top = *p.values.at("Top_Xtr"), eppler_bottom = *p.values.at("Bot_Xtr");
                EXPECT_LE(eppler_top, top + 0.01) << c.name << ": upper transition behind its trip";
                EXPECT_LE(eppler_bottom, bottom + 0.01) << c.name << ": lower transition behind its trip";
                const double hand_top = hand.table(k, column(hand, "Top_Xtr"));
                const double hand_bottom = hand.table(k, column(hand, "Bot_Xtr"));
                const bool at_trips = std::abs(eppler_top - top) < 0.01 && std::abs(eppler_bottom - bottom) < 0.01 &&
                                      std::abs(hand_top - top) < 0.005 && std::abs(hand_bottom - bottom) < 0.005;
                if (!at_trips) {
                    hv::record_withheld(c, "CD", hv::ref(cd, where),
                                        "transition ahead of a trip (Eppler x/c " + format_fixed(eppler_top, 3) +
                                            " / " + format_fixed(eppler_bottom, 3) + ", XFOIL " +
                                            format_fixed(hand_top, 3) + " / " + format_fixed(hand_bottom, 3) + ")");
                    continue;
                }
                VALIDATE_RELATIVE(c, "CD", *p.values.at("CD"), hv::ref(cd, where), 0.10);
            }
        }
    }
}
