// What the theories' catalogue adapters share: the leading edge of a sampled
// nose, the reading of a loop's last segment and the turning of a loop that
// does not start at its trailing edge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/moriya_analysis.h"
#include "airfoil_theory/naca4.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace ta = halvane::theory_adapter;

namespace {

// NACA 0012 from the trailing edge over the upper surface and back, the
// trailing edge at both ends; without its leading-edge point the two points
// next to it share the least x.
Eigen::MatrixX2d naca0012(int stations, bool leading_edge_point) {
    const halvane::naca4::Surfaces s = halvane::naca4::surfaces({0.0, 0.0, 0.12}, stations, true);
    std::vector<Eigen::RowVector2d> rows;
    for (int i = stations - 1; i >= (leading_edge_point ? 0 : 1); --i) rows.emplace_back(s.xu[i], s.yu[i]);
    for (int i = 1; i < stations; ++i) rows.emplace_back(s.xl[i], s.yl[i]);
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(rows.size()), 2);
    for (size_t i = 0; i < rows.size(); ++i) m.row(static_cast<Eigen::Index>(i)) = rows[i];
    return m;
}

Eigen::Index least_x(const Eigen::MatrixX2d& m) {
    Eigen::Index i = 0;
    m.col(0).minCoeff(&i);
    return i;
}

// A symmetric section from its upper trailing edge round the nose, whose
// base (2 * base) is thicker than the section at x = 0.9 (0.02).
Eigen::MatrixX2d flared_base(double base) {
    const double upper[][2] = {{1.0, base}, {0.9, 0.01}, {0.6, 0.05}, {0.3, 0.06}, {0.05, 0.03}};
    Eigen::MatrixX2d m(11, 2);
    for (int i = 0; i < 5; ++i) {
        m.row(i) << upper[i][0], upper[i][1];
        m.row(10 - i) << upper[i][0], -upper[i][1];
    }
    m.row(5) << 0.0, 0.0;
    return m;
}

}  // namespace

TEST(TheoryAdapter, SweepCountBoundLetsTheDialogsLargestSweepThrough) {
    // -90° to 90° by 0.05° is the most the catalogue dialogs give: 3601 angles.
    EXPECT_EQ(halvane::sweep_angles(-90.0, 90.0, 0.05).size(), static_cast<std::size_t>(ta::MAX_SWEEP_ANGLES));
    struct Case {
        double start, end, step;
        bool refused;
    };
    const Case cases[] = {
        {-90.0, 90.0, 0.05, false}, {90.0, -90.0, -0.05, false}, {5.0, 5.0, 1e-300, false}, {0.0, 4.0, 0.0, false},
        {-90.0, 90.0, 0.0499, true}, {-90.0, 90.0, 1e-300, true}, {-1e12, 1e12, 1.0, true},
    };
    for (const Case& c : cases) {
        const std::string message =
            halvane::testing::error_message<halvane::InvalidValue>([&] { ta::check_sweep_count(c.start, c.end, c.step, 1e-09); });
        EXPECT_EQ(message, c.refused ? "迎角の数が多すぎます（1回の解析は 3601 点まで）。" : "(accepted)")
            << c.start << " .. " << c.end << " by " << c.step;
    }
}

TEST(TheoryAdapter, LeadingEdgeOfASampledNose) {
    // Two points astride the nose of a symmetric section: the nose on the
    // chord line, ahead of both.
    const Eigen::MatrixX2d pair = naca0012(41, false);
    const ta::LeadingEdge between = ta::leading_edge(pair, least_x(pair));
    EXPECT_NE(between.after, 0);
    EXPECT_NEAR(between.point[1], 0.0, 1e-15);
    EXPECT_LT(between.point[0], pair.col(0).minCoeff());
    // The surfaces cut there mirror each other.
    const auto [upper, lower] = ta::normalised_surfaces(pair, {5, "x"});
    ASSERT_EQ(upper.rows(), lower.rows());
    EXPECT_LT((upper.col(0) - lower.col(0)).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_LT((upper.col(1) + lower.col(1)).cwiseAbs().maxCoeff(), 1e-15);

    // A nose that is a parabola x = (y - 0.01)^2 / (2 * 0.02) about (0, 0.01),
    // sampled unevenly so that two points nearly tie for least x: its vertex.
    Eigen::MatrixX2d nose(6, 2);
    const double ys[] = {0.2, 0.05, 0.0125, 0.0074, -0.03, -0.2};
    for (int k = 0; k < 6; ++k) nose.row(k) = Eigen::RowVector2d(std::pow(ys[k] - 0.01, 2) / 0.04, ys[k]);
    const ta::LeadingEdge vertex = ta::leading_edge(nose, least_x(nose));
    EXPECT_NEAR(vertex.point[0], 0.0, 1e-15);
    EXPECT_NEAR(vertex.point[1], 0.01, 1e-15);

    // A contour that has its leading-edge point, and three points that make
    // no nose: the point itself.
    const Eigen::MatrixX2d with_point = naca0012(41, true);
    EXPECT_EQ(ta::leading_edge(with_point, least_x(with_point)).after, 0);
    Eigen::MatrixX2d corner(4, 2);
    corner << 1.0, 0.0, 0.0, 0.0, 0.5, -0.05, 1.0, -0.01;
    EXPECT_EQ(ta::leading_edge(corner, 1).after, 0);
}

TEST(TheoryAdapter, LoopThatRunsOnToItsTrailingEdge) {
    const Eigen::MatrixX2d closed = naca0012(41, true);
    // Given once, the sharp trailing edge first: closed, and left alone.
    Eigen::MatrixX2d once = closed.topRows(closed.rows() - 1);
    EXPECT_TRUE(ta::closes_on_a_surface(once));
    const Eigen::MatrixX2d before = once;
    EXPECT_NEAR(ta::close_loop_trailing_edge(once), 0.0, 1e-15);
    EXPECT_TRUE(once.cwiseEqual(before).all());  // not touched
    // An open trailing edge: a base, the surfaces opened apart in proportion
    // to x (moving the end points alone would make a base thicker than the
    // section ahead of it, which cannot be sheared shut); closed by shearing,
    // which gives the closed section back.
    Eigen::MatrixX2d open = closed;
    const Eigen::Index nose = least_x(closed);
    for (Eigen::Index i = 0; i < open.rows(); ++i) open(i, 1) += (i < nose ? 0.002 : -0.002) * open(i, 0);
    EXPECT_FALSE(ta::closes_on_a_surface(open));
    EXPECT_NEAR(ta::close_loop_trailing_edge(open), 0.004, 1e-15);
    EXPECT_NEAR(open(0, 1), open(open.rows() - 1, 1), 1e-15);
    EXPECT_LT((open - closed).cwiseAbs().maxCoeff(), 1e-15);
}

// A lower surface that stops 1 % of the chord short of the upper surface's
// trailing edge: the segment back to the first row is its last panel where
// it keeps the surface's course, and the base of an open edge where it
// turns off it (TsAGI R-3a's file: by 12.5 degrees, read as
// its surface a lift at zero incidence of 0.18 against XFOIL's 0.30 on the
// open file).
TEST(TheoryAdapter, SurfaceStoppingShortOfItsTrailingEdge) {
    const Eigen::MatrixX2d closed = naca0012(41, true);
    Eigen::Index kept = closed.rows() - 1;  // the trailing edge given once
    while (closed(kept - 1, 0) > 0.99) --kept;
    const Eigen::MatrixX2d cut = closed.topRows(kept);
    const Eigen::RowVector2d end = cut.row(kept - 1), panel = end - cut.row(kept - 2);
    const double course = std::atan2(panel[1], panel[0]);
    const double reach = 1.0 - end[0];
    struct Case {
        double off_course_deg;  // the segment's turn off the last panel
        bool surface;
    };
    for (const Case c : {Case{0.0, true}, Case{2.0, true}, Case{8.0, false}, Case{12.5, false}}) {
        SCOPED_TRACE(c.off_course_deg);
        // The upper surface sheared in proportion to x onto the point the
        // segment turned off course reaches at the trailing edge.
        const double lift = end[1] + reach * std::tan(course + c.off_course_deg * std::numbers::pi / 180.0);
        Eigen::MatrixX2d loop = cut;
        for (Eigen::Index i = 0; i <= least_x(cut); ++i) loop(i, 1) += lift * loop(i, 0);
        EXPECT_EQ(ta::closes_on_a_surface(loop), c.surface);
        // A surface's last panel is left alone, whichever way round the loop
        // runs; a base is closed.
        for (Eigen::MatrixX2d rows : {loop, Eigen::MatrixX2d(loop.colwise().reverse())}) {
            const Eigen::MatrixX2d before = rows;
            ta::close_loop_trailing_edge(rows);
            EXPECT_EQ(rows.cwiseEqual(before).all(), c.surface);
        }
    }
}

TEST(TheoryAdapter, LoopTurnedToStartAtItsTrailingEdge) {
    const Eigen::MatrixX2d closed = naca0012(41, true);  // 81 rows, the last repeating the first
    const Eigen::Index m = closed.rows() - 1;
    Eigen::MatrixX2d blunt = closed;  // corners at rows 0 and m
    blunt(0, 1) += 0.002;
    blunt(m, 1) -= 0.002;
    // The distinct rows of a loop taken round from `start`, `count` of them.
    const auto round = [](const Eigen::MatrixX2d& loop, Eigen::Index rows, Eigen::Index start, Eigen::Index count) {
        Eigen::MatrixX2d out(count, 2);
        for (Eigen::Index k = 0; k < count; ++k) out.row(k) = loop.row((start + k) % rows);
        return out;
    };
    // A cambered open edge: its corners lie apart in x by a third of the
    // last panel's length.
    Eigen::MatrixX2d cambered = blunt;
    cambered(0, 0) += 2e-4;
    cambered(m, 0) -= 2e-4;
    const Eigen::MatrixX2d reversed = closed.colwise().reverse();
    struct Case {
        const char* what;
        Eigen::MatrixX2d given;
        Eigen::MatrixX2d expected;
    };
    const std::vector<Case> cases{
        {"from the upper surface, first row repeated", round(closed, m, 10, m + 1), closed},
        {"from the upper surface, given once", round(closed, m, 10, m), closed},
        {"from the lower surface, first row repeated", round(closed, m, 60, m + 1), closed},
        {"the other way round", round(reversed, m, 25, m + 1), reversed},
        {"open edge from the upper surface", round(blunt, m + 1, 10, m + 1), blunt},
        {"open edge from the lower surface", round(blunt, m + 1, 70, m + 1), blunt},
        {"cambered open edge from the upper surface", round(cambered, m + 1, 10, m + 1), cambered},
        {"cambered open edge from the lower surface", round(cambered, m + 1, 70, m + 1), cambered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Eigen::MatrixX2d out = ta::trailing_edge_first(c.given);
        ASSERT_EQ(out.rows(), c.expected.rows());
        // The closing row repeats the first, which the trailing edge of the
        // lower surface matches to rounding.
        EXPECT_LT((out - c.expected).cwiseAbs().maxCoeff(), 1e-15);
    }
    // Lists that start at their trailing edge, and a Lednicer list (each
    // surface from the nose), come back as they are.
    Eigen::MatrixX2d lednicer(m + 2, 2);
    lednicer << closed.topRows(m / 2 + 1).colwise().reverse(), closed.bottomRows(m / 2 + 1);
    for (const Eigen::MatrixX2d& same : {closed, blunt, cambered, Eigen::MatrixX2d(closed.topRows(m)), reversed, lednicer}) {
        const Eigen::MatrixX2d out = ta::trailing_edge_first(same);
        ASSERT_EQ(out.rows(), same.rows());
        EXPECT_TRUE(out.cwiseEqual(same).all());
    }
    // The surfaces of a turned list are those of the list from its trailing edge.
    const ta::FiniteRowRule rule{5, "x"};
    const auto [u, l] = ta::normalised_surfaces(closed, rule);
    const auto [u10, l10] = ta::normalised_surfaces(round(closed, m, 10, m + 1), rule);
    ASSERT_EQ(u10.rows(), u.rows());
    ASSERT_EQ(l10.rows(), l.rows());
    EXPECT_LT((u10 - u).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_LT((l10 - l).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(TheoryAdapter, ClosureThatWouldCrossTheSurfacesIsRefused) {
    // Shearing a base of 0.06 shut moves each surface by 0.027 at x = 0.9,
    // where the section is 0.02 thick: the surfaces would swap there.
    const Eigen::MatrixX2d flared = flared_base(0.03);
    ASSERT_FALSE(ta::crosses_itself(flared, false));
    Eigen::MatrixX2d loop = flared;
    EXPECT_THROW(ta::close_loop_trailing_edge(loop), halvane::InvalidValue);
    EXPECT_TRUE(loop.cwiseEqual(flared).all());  // left as given
    auto [upper, lower] = ta::normalised_surfaces(flared, {3, "few"});
    const Eigen::MatrixX2d given_upper = upper, given_lower = lower;
    EXPECT_THROW(ta::close_trailing_edge(upper, lower), halvane::InvalidValue);
    EXPECT_TRUE(upper.cwiseEqual(given_upper).all() && lower.cwiseEqual(given_lower).all());
    EXPECT_THROW(halvane::moriya_analysis::clean_contour(flared, true), halvane::InvalidValue);

    // A base of 0.006 shears shut with the surfaces still apart.
    Eigen::MatrixX2d thin = flared_base(0.003);
    EXPECT_NEAR(ta::close_loop_trailing_edge(thin), 0.006, 1e-15);
    EXPECT_FALSE(ta::crosses_itself(thin, true));
    auto [thin_upper, thin_lower] = ta::normalised_surfaces(flared_base(0.003), {3, "few"});
    EXPECT_NEAR(ta::close_trailing_edge(thin_upper, thin_lower), 0.006, 1e-15);
    // The x = 0.9 rows moved by 0.9 * 0.003 towards each other.
    EXPECT_NEAR(thin(1, 1), 0.01 - 0.0027, 1e-15);
    EXPECT_NEAR(thin(9, 1), -0.01 + 0.0027, 1e-15);

    // A loop whose surfaces cross already is not the closure's doing.
    Eigen::MatrixX2d swapped = flared;
    swapped(1, 1) = -0.02;
    swapped(9, 1) = 0.02;
    ASSERT_TRUE(ta::crosses_itself(swapped, false));
    EXPECT_NEAR(ta::close_loop_trailing_edge(swapped), 0.06, 1e-15);
}

TEST(TheoryAdapter, RealSectionWithAFlaredBaseIsNotClosedAcrossItself) {
    HALVANE_NEED_AIRFOIL_DATA("mid173c.dat");
    const auto [x, y] = halvane::moriya_airfoil::load_selig_dat(halvane::testing::airfoil_data_dir() / "mid173c.dat");
    Eigen::MatrixX2d loop(x.size(), 2);
    loop.col(0) = x.matrix();
    loop.col(1) = y.matrix();
    ASSERT_FALSE(ta::crosses_itself(loop, false));
    EXPECT_THROW(ta::close_loop_trailing_edge(loop), halvane::InvalidValue);
    auto [upper, lower] = ta::normalised_surfaces(loop, {3, "few"});
    EXPECT_THROW(ta::close_trailing_edge(upper, lower), halvane::InvalidValue);
}

namespace {

// A loop read from a file in the catalogue's data folder.
Eigen::MatrixX2d data_loop(const char* file) {
    const auto [x, y] = halvane::moriya_airfoil::load_selig_dat(halvane::testing::airfoil_data_dir() / file);
    Eigen::MatrixX2d loop(x.size(), 2);
    loop.col(0) = x.matrix();
    loop.col(1) = y.matrix();
    return loop;
}

}  // namespace

TEST(TheoryAdapter, ShortSurfaceClosesAlikeEitherWayRound) {
    // mh112's lower surface stops at x/c 0.862; the segment on to the upper
    // surface's trailing edge continues it. Read in reverse, the same rows
    // must give the same outline.
    HALVANE_NEED_AIRFOIL_DATA("mh112.dat");
    Eigen::MatrixX2d forward = ta::trailing_edge_first(data_loop("mh112.dat"));
    Eigen::MatrixX2d reverse = ta::trailing_edge_first(Eigen::MatrixX2d(data_loop("mh112.dat").colwise().reverse()));
    const double forward_gap = ta::close_loop_trailing_edge(forward);
    const double reverse_gap = ta::close_loop_trailing_edge(reverse);
    EXPECT_NEAR(forward_gap, -reverse_gap, 1e-15);
    ASSERT_EQ(forward.rows(), reverse.rows());
    EXPECT_LT((forward - Eigen::MatrixX2d(reverse.colwise().reverse())).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(TheoryAdapter, TabbedSectionsStillCloseAfterTheCatalogueRepair) {
    // Sections that end in a tab of even thickness (VR-7b, VR-8b, NN 18-17):
    // shearing their gap shut leaves the surfaces (1 - x/c) times the gap
    // apart along the tab. Read as the catalogue reads them with its default
    // repair, both closures must still take them, as they take the file's own
    // rows: a spline that bowed the tab by 0.00015 of the chord (VR-7b) made
    // the closed outline cross itself, and every mapping theory refused them.
    HALVANE_NEED_AIRFOIL_DATA("vr7b.dat", "vr8b.dat", "nn1817.dat");
    for (const char* name : {"vr7b.dat", "vr8b.dat", "nn1817.dat"}) {
        for (const bool repaired : {false, true}) {
            SCOPED_TRACE(std::string(name) + (repaired ? ", repaired" : ", raw"));
            const Eigen::MatrixX2d points =
                halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / name, repaired).coordinates;
            Eigen::MatrixX2d loop = ta::trailing_edge_first(points);
            EXPECT_NO_THROW(ta::close_loop_trailing_edge(loop));
            auto [upper, lower] = ta::normalised_surfaces(points, {5, "few"});
            EXPECT_NO_THROW(ta::close_trailing_edge(upper, lower));
        }
    }
}
