// Coordinate repair: options and report, pre-cleaning, contour guards, the
// arc-length spline and leading edge, NORM / DERO, the measures, the
// curvature-weighted repanelling and the whole pipeline on analytic sections
// under the faults that coordinate files carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <tuple>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_repair.h"
#include "airfoil/database.h"
#include "common/errors.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::airfoil_repair;
using namespace halvane::airfoil_repair::detail;
using halvane::testing::error_message;
using halvane::testing::naca4;

namespace {

constexpr double PI = std::numbers::pi;

Eigen::MatrixX2d rows(std::initializer_list<std::pair<double, double>> points) {
    Eigen::MatrixX2d out(static_cast<Eigen::Index>(points.size()), 2);
    Eigen::Index i = 0;
    for (const auto& [x, y] : points) out.row(i++) << x, y;
    return out;
}

Eigen::MatrixX2d rotated(const Eigen::MatrixX2d& p, double deg, Eigen::RowVector2d about = {0.0, 0.0}) {
    const double a = deg * PI / 180.0;
    Eigen::Matrix2d r;
    r << std::cos(a), -std::sin(a), std::sin(a), std::cos(a);
    return ((p.rowwise() - about) * r.transpose()).rowwise() + about;
}

// Ellipse x = 0.5 + 0.5 cos t, y = b sin t from the trailing edge round over
// the upper surface; `n` intervals, shifted half a step so that no point lies
// at the nose (with even n).
Eigen::MatrixX2d ellipse(double b, int n, bool closed = true) {
    Eigen::MatrixX2d out(n + 1, 2);
    for (int i = 0; i <= n; ++i) {
        const double t = 2.0 * PI * i / n;
        out.row(i) << 0.5 + 0.5 * std::cos(t), b * std::sin(t);
    }
    if (!closed) out.row(n) << 1.0, -0.01;
    return out;
}

// Lednicer order of a Selig loop with its leading edge at row `le`: the
// count row (as files in fractions of the chord have it), the upper surface
// from the leading edge, then the lower.
Eigen::MatrixX2d lednicer(const Eigen::MatrixX2d& selig, Eigen::Index le) {
    const Eigen::Index n = selig.rows();
    const bool count_row = selig.cwiseAbs().maxCoeff() <= 1.5;
    Eigen::MatrixX2d out(n + 1 + count_row, 2);
    if (count_row) out.row(0) << static_cast<double>(le + 1), static_cast<double>(n - le);
    out.middleRows(count_row, le + 1) = selig.topRows(le + 1).colwise().reverse();
    out.bottomRows(n - le) = selig.bottomRows(n - le);
    return out;
}

}  // namespace

// ------------------------------------------------------------ options, report

TEST(RepairReportAndOptions, TextsAndNoRepair) {
    RepairReport r;
    EXPECT_FALSE(r.changed());
    EXPECT_EQ(r.summary(), "修正の必要はありませんでした。");
    EXPECT_EQ(r.one_line(), "");
    r.notes = {"一", "二"};
    EXPECT_TRUE(r.changed());
    EXPECT_EQ(r.summary(), "一\n二");
    EXPECT_EQ(r.one_line(), "一 / 二");

    RepairOptions stages_off;
    stages_off.normalize = stages_off.derotate = stages_off.repanel = false;
    EXPECT_EQ(NO_REPAIR, stages_off);
    EXPECT_FALSE(NO_REPAIR == RepairOptions{});
    EXPECT_EQ(RepairOptions{}.n_panel, 160);
    EXPECT_EXACT(RepairOptions{}.xsref, (std::pair<double, double>{1.0, 1.0}));
}

// ------------------------------------------------------------- pre-cleaning

TEST(RepairPreCleaning, CountRow) {
    const Eigen::MatrixX2d body = rows({{0, 0}, {0.5, 0.1}, {1, 0}, {0.5, -0.1}});
    auto with_first = [&](double x, double y) {
        Eigen::MatrixX2d p(5, 2);
        p.row(0) << x, y;
        p.bottomRows(4) = body;
        return p;
    };
    struct Case {
        double x, y;
        bool dropped;
    };
    for (const Case c : {Case{61, 61, true}, Case{61, 0.5, false}, Case{1.6, 1.6, true}, Case{-2, 2, true},
                         Case{1.5, 3, false}}) {
        RepairReport r;
        const auto out = drop_count_line(with_first(c.x, c.y), r);
        EXPECT_EQ(out.rows(), c.dropped ? 4 : 5) << c.x << " " << c.y;
        EXPECT_EQ(r.dropped_count_line, c.dropped);
    }
    RepairReport r;
    drop_count_line(with_first(61, 61), r);
    EXPECT_EQ(r.notes, std::vector<std::string>{"先頭の点数行（61. 61.）を座標から外しました"});
    // A non-finite value further down keeps the row.
    Eigen::MatrixX2d nan_below = with_first(61, 61);
    nan_below(3, 1) = NAN;
    RepairReport kept;
    EXPECT_EQ(drop_count_line(nan_below, kept).rows(), 5);
    EXPECT_TRUE(kept.notes.empty());
}

TEST(RepairPreCleaning, BadAndCoincidentPoints) {
    RepairReport r;
    const auto three = drop_bad_points(rows({{1, 0}, {0.5, 0.1}, {0.5, 0.1}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}, {1, 0}}), r);
    EXPECT_EQ(three.rows(), 5);
    EXPECT_EQ(r.dropped_points, 2);
    EXPECT_EQ(r.notes, std::vector<std::string>{"重なった連続点を 2 点外しました"});

    // The last point stays even on top of the one before; nothing counted.
    RepairReport last;
    const auto tail = drop_bad_points(rows({{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}, {1, 0}, {1, 0}}), last);
    EXPECT_EQ(tail.rows(), 6);
    EXPECT_EQ(last.dropped_points, 0);
    EXPECT_TRUE(last.notes.empty());

    RepairReport bad;
    const auto finite =
        drop_bad_points(rows({{1, 0}, {NAN, 0.1}, {0.5, 0.1}, {0, 0}, {0.5, INFINITY}, {0.5, -0.1}, {1, 0}}), bad);
    EXPECT_EQ(finite.rows(), 5);
    EXPECT_EQ(bad.dropped_points, 2);
    EXPECT_EQ(bad.notes, std::vector<std::string>{"数値でない座標を 2 点外しました"});

    // Too few: before any note when too few are finite, after the notes when
    // the coincident points take the count below four.
    RepairReport few;
    EXPECT_EQ(error_message<InvalidValue>([&] { drop_bad_points(rows({{1, 0}, {NAN, 0}, {0, 0}, {1, 0}, {NAN, NAN}}), few); }),
              "有効な座標が 4 点未満です");
    EXPECT_TRUE(few.notes.empty());
    RepairReport collapsed;
    EXPECT_EQ(error_message<InvalidValue>([&] { drop_bad_points(rows({{1, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}}), collapsed); }),
              "有効な座標が 4 点未満です");
    EXPECT_EQ(collapsed.dropped_points, 2);

    EXPECT_EQ(as_points(Eigen::MatrixXd::Ones(5, 3)).cols(), 2);
    EXPECT_EQ(error_message<InvalidValue>([] { as_points(Eigen::MatrixXd::Ones(5, 1)); }), "座標は (N, 2) の形で渡してください");
}

TEST(RepairPreCleaning, LednicerToSelig) {
    const Eigen::MatrixX2d selig = naca4(0, 0, 12, 60);  // 121 rows, leading edge at row 60
    // The upper block ends at x = 1, and so does the lower: i is the last
    // row of the first block. The leading edge of both blocks is kept once.
    Eigen::MatrixX2d led = lednicer(selig, 60).bottomRows(122);
    led.row(60).x() = 1.0;
    led.row(121).x() = 1.0;
    RepairReport r;
    const auto out = to_selig(led, r);
    EXPECT_TRUE(r.was_lednicer);
    EXPECT_EQ(r.notes, std::vector<std::string>{"Lednicer 形式（上面・下面を前縁から書く形）を Selig 形式へ直しました"});
    ASSERT_EQ(out.rows(), 121);
    EXPECT_EXACT(out.row(0), led.row(60));
    EXPECT_EXACT(out.row(60), led.row(0));
    EXPECT_EXACT(out.row(61), led.row(62));
    EXPECT_EXACT(out.row(120), led.row(121));
    // Two distinct leading-edge rows both stay.
    Eigen::MatrixX2d apart = led;
    apart(61, 1) = -1e-4;
    EXPECT_EQ(to_selig(apart, r).rows(), 122);

    // A lower trailing edge farther aft than the upper one: the upper block
    // still ends where the outline jumps back to the nose, not at the
    // largest x, and the whole contour comes out in Selig order.
    Eigen::MatrixX2d longer_lower = led;
    longer_lower.row(121).x() = 1.01;
    RepairReport longer;
    const auto reordered = to_selig(longer_lower, longer);
    EXPECT_TRUE(longer.was_lednicer);
    ASSERT_EQ(reordered.rows(), 121);
    EXPECT_EXACT(reordered.row(0), longer_lower.row(60));
    EXPECT_EXACT(reordered.row(60), longer_lower.row(0));
    EXPECT_EXACT(reordered.row(120), longer_lower.row(121));
    EXPECT_EQ(direction_changes(reordered), 1);

    // Selig input stays as it is, and so does a loop that starts near the
    // nose on the upper surface: it jumps nowhere from aft to the nose.
    RepairReport none;
    EXPECT_EXACT(to_selig(selig, none), selig);
    Eigen::MatrixX2d near_nose(121, 2);
    for (Eigen::Index k = 0; k < 121; ++k) near_nose.row(k) = selig.row((50 + k) % 120);
    EXPECT_EXACT(to_selig(near_nose, none), near_nose);
    EXPECT_FALSE(none.was_lednicer);
    EXPECT_TRUE(none.notes.empty());
}

// ------------------------------------------------------------- contour checks

TEST(RepairContourChecks, ReversalsClosureAndOrientation) {
    const Eigen::MatrixX2d foil = naca4(0, 0, 12, 40);
    EXPECT_EQ(direction_changes(foil), 1);
    EXPECT_TRUE(is_single_element(foil));
    EXPECT_TRUE(is_closed_contour(foil));

    const Eigen::MatrixX2d upper = foil.topRows(41);
    EXPECT_EQ(direction_changes(upper), 0);
    EXPECT_TRUE(is_single_element(upper));
    EXPECT_FALSE(is_closed_contour(upper));

    // A wiggle near the trailing edge below 15 % of the extent adds nothing;
    // two airfoils one after the other add reversals.
    Eigen::MatrixX2d wiggle = foil;
    wiggle(1, 0) = 1.05;
    EXPECT_EQ(direction_changes(wiggle), 1);
    Eigen::MatrixX2d two(2 * foil.rows(), 2);
    two << foil, foil.rowwise() + Eigen::RowVector2d(1.2, -0.1);
    EXPECT_GT(direction_changes(two), 1);
    EXPECT_FALSE(is_single_element(two));
    EXPECT_EQ(direction_changes(rows({{0.3, 0}, {0.3, 1}, {0.3, 2}})), 0);

    // A gap of exactly a quarter of the larger side counts as open.
    EXPECT_FALSE(is_closed_contour(rows({{1, 0}, {0, 0.5}, {0, -0.5}, {1, 0.25}})));
    EXPECT_TRUE(is_closed_contour(rows({{1, 0}, {0, 0.5}, {0, -0.5}, {1, 0.2499}})));

    RepairReport r;
    const auto turned = order_upper_first(foil.colwise().reverse(), r);
    EXPECT_EXACT(turned, foil);
    EXPECT_TRUE(r.reversed_order);
    EXPECT_EQ(r.notes, std::vector<std::string>{"一周の向きが逆だったので、上面から回る向きへ直しました"});
    RepairReport untouched;
    EXPECT_EXACT(order_upper_first(foil, untouched), foil);
    EXPECT_EXACT(order_upper_first(rows({{0, 0}, {1, 0.1}, {0.5, -0.1}, {1, -0.1}}), untouched).row(0),
              Eigen::RowVector2d(0, 0));  // smallest x at an end
    EXPECT_FALSE(untouched.reversed_order);
    EXPECT_TRUE(untouched.notes.empty());
}

// ------------------------------------------------------------ spline, edges

TEST(RepairSpline, ArcLengthRepeatedPointsAndEvaluation) {
    const Eigen::MatrixX2d p = rows({{1, 0}, {0.5, 0.1}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}, {1, 0}});
    const auto spline = contour_spline(p);
    const Eigen::VectorXd& s = spline.knots();
    EXPECT_EXACT(s[0], 0.0);
    EXPECT_NEAR(s[1], std::hypot(0.5, 0.1), 1e-15);
    EXPECT_EXACT(s[2], s[1] + 1e-12);
    for (Eigen::Index k = 1; k < s.size(); ++k) EXPECT_GT(s[k], s[k - 1]);
    EXPECT_LT((contour_points(s, spline) - p).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_LT((trailing_edge(rows({{1, 0.01}, {0, 0}, {1, -0.03}})) - Eigen::Vector2d(1, -0.01)).norm(), 1e-17);
}

TEST(RepairSpline, LeadingEdgeOfEllipsesAndCurvatureOfACircle) {
    // The refined leading edge of an ellipse sampled without a point at its
    // nose: the vertex (0, 0), within 1e-8, between the two nearest points.
    for (const double b : {0.1, 0.15}) {
        for (const int n : {601, 801}) {
            const Eigen::MatrixX2d e = rotated(ellipse(b, n), 0.0);
            const auto [s_le, le] = leading_edge(e);
            EXPECT_LT(le.norm(), 1e-8) << b << " " << n;
            EXPECT_LT(e.col(0).minCoeff(), 1e-4);
            EXPECT_GT(e.col(0).minCoeff(), 1e-9);  // no data point at the nose
            // Unmoved by a turn and a shift of the whole picture.
            const Eigen::MatrixX2d moved = rotated(e, 17.0).rowwise() + Eigen::RowVector2d(3.0, -2.0);
            const Eigen::Vector2d expected = rotated(rows({{0, 0}}), 17.0).row(0).transpose() + Eigen::Vector2d(3, -2);
            EXPECT_LT((leading_edge(moved).second - expected).norm(), 1e-7);
            EXPECT_NEAR(leading_edge(moved).first, s_le, 1e-7);
        }
    }
    // The farthest point at an end: the bracket runs to its one neighbour.
    const auto end = leading_edge(rows({{0, 0}, {0.5, 0.1}, {1, 0.0}, {0.9, 0.0}}));
    EXPECT_TRUE(std::isfinite(end.first));

    // A circle of radius R: curvature 1/R within 1e-3 away from the free ends.
    const double R = 0.37;
    Eigen::MatrixX2d circle(201, 2);
    for (int i = 0; i <= 200; ++i) {
        const double t = 2.0 * PI * i / 200;
        circle.row(i) << R * std::cos(t), R * std::sin(t);
    }
    const auto spline = contour_spline(circle);
    const double L = spline.knots()[200];
    const Eigen::VectorXd inner = Eigen::VectorXd::LinSpaced(301, 0.1 * L, 0.9 * L);
    EXPECT_LT((contour_curvature(inner, spline).array() * R - 1.0).abs().maxCoeff(), 1e-3);
}

// -------------------------------------------------------- NORM, DERO, measures

TEST(RepairPlacement, NormaliseAndDerotate) {
    const Eigen::MatrixX2d foil = naca4(0, 0, 12, 50);
    {
        RepairReport r;
        const auto out = normalize(foil, &r);
        EXPECT_LT((out - foil).cwiseAbs().maxCoeff(), 1e-8);
        EXPECT_NEAR(r.chord_before, 1.0, 1e-12);
        EXPECT_TRUE(r.normalized);
        EXPECT_TRUE(r.notes.empty());
    }
    {
        RepairReport r;
        const auto out = normalize(foil.rowwise() + Eigen::RowVector2d(0.2, 0.05), &r);
        EXPECT_LT((out - foil).cwiseAbs().maxCoeff(), 1e-8);
        EXPECT_EQ(r.notes, std::vector<std::string>{"翼弦長 1.000000 を 1 に、前縁を原点に直しました（NORM）"});
    }
    {
        RepairReport r;
        const auto out = normalize(foil * 200.0, &r);
        EXPECT_NEAR(chord_and_angle(out).first, 1.0, 1e-12);
        EXPECT_EQ(r.notes, std::vector<std::string>{"翼弦長 200.000000 を 1 に、前縁を原点に直しました（NORM）"});
    }
    {
        RepairReport r;
        const auto out = derotate(rotated(foil, 2.5), &r);
        EXPECT_NEAR(r.angle_before_deg, 2.5, 1e-6);
        EXPECT_EQ(r.notes, std::vector<std::string>{"座標に付いていた迎え角 +2.5000° を 0 に戻しました（DERO）"});
        EXPECT_NEAR(trailing_edge(out).y(), leading_edge(out).second.y(), 1e-8);
    }
    {
        RepairReport r;
        const auto tilted = rotated(foil, 0.005);
        const auto out = derotate(tilted, &r);
        EXPECT_TRUE(r.derotated);
        EXPECT_TRUE(r.notes.empty());
        EXPECT_GT((out - tilted).cwiseAbs().maxCoeff(), 1e-8);
    }
    {
        // Trailing edge to the left: half a turn about the leading edge.
        const auto [chord, angle] = chord_and_angle(rotated(foil, 180.0));
        EXPECT_NEAR(std::fabs(angle), 180.0, 1e-6);
        const auto out = normalize(derotate(rotated(foil, 180.0) * 3.0));
        EXPECT_LT((trailing_edge(out) - Eigen::Vector2d(1.0, 0.0)).norm(), 1e-12);
        EXPECT_NEAR(chord, 1.0, 1e-12);
    }
    EXPECT_EQ(error_message<InvalidValue>([] { normalize(Eigen::MatrixX2d::Constant(5, 2, 0.3)); }),
              "前縁と後縁が重なっていて翼弦長を決められません");
    RepairReport flat;
    EXPECT_EXACT(derotate(Eigen::MatrixX2d::Constant(5, 2, 0.3), &flat), Eigen::MatrixX2d::Constant(5, 2, 0.3));
    EXPECT_EXACT(flat.angle_before_deg, 0.0);
}

TEST(RepairPlacement, ChordIncidenceAndGap) {
    const Eigen::MatrixX2d foil = naca4(0, 0, 12, 50);  // open trailing edge
    const auto [chord, angle] = chord_and_angle(foil);
    EXPECT_NEAR(chord, 1.0, 1e-12);
    // The leading edge is a maximum of the distance, found to about 1e-9
    // along the nose: the incidence to about 1e-7 degrees.
    EXPECT_NEAR(angle, 0.0, 1e-6);
    EXPECT_NEAR(chord_and_angle(rotated(foil, 10.0)).second, 10.0, 1e-6);
    EXPECT_NEAR(chord_and_angle(rotated(foil, -10.0)).second, -10.0, 1e-6);
    EXPECT_NEAR(chord_and_angle(rotated(foil, 10.0)).first, 1.0, 1e-12);
    const double gap = te_gap(foil);
    EXPECT_NEAR(gap, foil(0, 1) - foil(100, 1), 1e-12);
    EXPECT_NEAR(te_gap(foil * 2.0), gap, 1e-15);
    EXPECT_NEAR(chord_and_angle(foil * 2.0).first, 2.0, 1e-12);

    Eigen::MatrixX2d closed = foil;
    closed.row(0) << 1.0, 0.0;
    closed.row(100) << 1.0, 0.0;
    EXPECT_EXACT(te_gap(closed), 0.0);
    Eigen::MatrixX2d blunt = closed;
    blunt.row(0) << 1.0, 0.005;
    blunt.row(100) << 1.0, -0.005;
    EXPECT_NEAR(te_gap(blunt), 0.01, 1e-12);
    EXPECT_NEAR(te_gap(blunt * 200.0), 0.01, 1e-12);
}

// --------------------------------------------------------------- repanelling

TEST(RepairRepanel, CountEndsLeadingEdgeNodeAndNote) {
    const Eigen::MatrixX2d foil = naca4(2, 4, 12, 100);  // 201 points
    for (const auto& [asked, got] : std::vector<std::pair<double, int>>{{160, 160}, {5, 20}, {160.9, 160}}) {
        const auto out = repanel(foil, asked);
        ASSERT_EQ(out.rows(), got);
        EXPECT_EXACT(out.row(0), foil.row(0));
        EXPECT_EXACT(out.row(got - 1), foil.row(200));
    }
    // One node exactly on the leading edge of the spline.
    const auto spline = contour_spline(foil);
    const auto [s_le, le] = leading_edge(foil, &spline);
    const auto out = repanel(foil);
    double nearest = 1.0;
    for (Eigen::Index i = 0; i < out.rows(); ++i) nearest = std::min(nearest, (out.row(i).transpose() - le).norm());
    EXPECT_EXACT(nearest, 0.0);

    RepairReport r;
    repanel(naca4(0, 0, 12, 100).topRows(200), 160, 1.0, 0.15, 0.2, {1, 1}, {1, 1}, &r);
    EXPECT_TRUE(r.repaneled);
    EXPECT_EQ(r.notes,
              std::vector<std::string>{"節点を 200 点から 160 点へ配り直しました（PANE・曲率の効き 1.00／後縁密度比 0.15）"});
    RepairReport negative;
    repanel(foil, 160, -1.0, 0.15, 0.2, {1, 1}, {1, 1}, &negative);
    EXPECT_NE(negative.notes[0].find("曲率の効き -1.00／"), std::string::npos);

    EXPECT_EQ(error_message<InvalidValue>([] { repanel(Eigen::MatrixX2d::Constant(6, 2, 0.5)); }), "座標の周長が 0 です");
    EXPECT_NE(error_message<InvalidValue>([&] { repanel(foil, 1e9); }), "(accepted)");
}

TEST(RepairRepanel, DensityRules) {
    const Eigen::MatrixX2d foil = naca4(0, 0, 12, 100);
    const auto spline = contour_spline(foil);
    const double s_le = leading_edge(foil, &spline).first;
    auto arc_lengths = [&](const Eigen::MatrixX2d& nodes) {
        Eigen::VectorXd s(nodes.rows());
        s[0] = 0.0;
        for (Eigen::Index i = 1; i < nodes.rows(); ++i) s[i] = s[i - 1] + (nodes.row(i) - nodes.row(i - 1)).norm();
        return s;
    };

    // No curvature weight: equal steps of arc length but for the node moved
    // onto the leading edge.
    const auto even = repanel(foil, 101, 0.0, 1.0);
    const Eigen::VectorXd s = arc_lengths(even);
    const double step = s[100] / 100.0;
    int off = 0;
    for (Eigen::Index i = 1; i <= 100; ++i) {
        if (std::fabs(s[i] - s[i - 1] - step) > 0.02 * step) ++off;
    }
    EXPECT_LE(off, 2);

    // The default crowds the nose: the smallest step lies at the leading edge
    // and the trailing edge keeps at least its share of the leading-edge density.
    const auto crowded = repanel(foil);
    const Eigen::VectorXd c = arc_lengths(crowded);
    Eigen::Index smallest = 1;
    for (Eigen::Index i = 2; i < c.size(); ++i) {
        if (c[i] - c[i - 1] < c[smallest] - c[smallest - 1]) smallest = i;
    }
    EXPECT_NEAR(c[smallest], s_le, 0.02);
    // Steps a few nodes off the leading-edge node (whose neighbours are
    // uneven after the move onto s_LE) show the leading-edge density.
    const double le_step = (c[smallest + 4] - c[smallest + 2]) / 2.0;
    EXPECT_LT(c[1] - c[0], le_step / 0.15 * 1.1);
    EXPECT_GT(c[1] - c[0], le_step * 2.0);

    // A refinement interval on the upper surface adds nodes there, in either
    // order of its ends, and leaves the lower surface alone; an empty one
    // changes nothing.
    const auto refined = repanel(foil, 160, 1.0, 0.15, 0.2, {0.6, 0.2}, {1, 1});
    EXPECT_EXACT(refined, repanel(foil, 160, 1.0, 0.15, 0.2, {0.2, 0.6}, {1, 1}));
    EXPECT_EXACT(repanel(foil, 160, 1.0, 0.15, 0.2, {0.5, 0.5}, {1, 1}), crowded);
    auto upper_between = [](const Eigen::MatrixX2d& p) {
        int n = 0;
        for (Eigen::Index i = 0; i < p.rows(); ++i) n += p(i, 1) > 0 && p(i, 0) > 0.3 && p(i, 0) < 0.5;
        return n;
    };
    EXPECT_GT(upper_between(refined), upper_between(crowded) + 5);

    // Weight of [0.5, 0.51] peaks near 0.387 at 0.505; [0.3, 0.7] is 0.5 at
    // its end and close to 1 inside.
    Eigen::VectorXd x(3);
    x << 0.505, 0.3, 0.5;
    EXPECT_NEAR((*refine_weight(x, {0.5, 0.51}))[0], 0.387, 0.001);
    EXPECT_NEAR((*refine_weight(x, {0.7, 0.3}))[1], 0.5, 1e-3);
    EXPECT_NEAR((*refine_weight(x, {0.3, 0.7}))[2], 1.0, 1e-6);
    EXPECT_FALSE(refine_weight(x, {1.0, 1.0}));
}

TEST(RepairRepanel, TruncatedSmoothingMatchesTheFullSum) {
    const int m = 2400;
    const Eigen::VectorXd s = Eigen::VectorXd::LinSpaced(m, 0.0, 2.03);
    Eigen::VectorXd v(m);
    for (int i = 0; i < m; ++i) v[i] = 0.1 + 60.0 * std::exp(-std::pow((s[i] - 1.0) / 0.01, 2)) + std::sin(7 * s[i]);
    const double length = 0.002 * 2.03;
    const Eigen::VectorXd fast = gaussian_smooth(v, s, length);
    for (int i = 0; i < m; i += 7) {
        double sum = 0.0, weight = 0.0;
        for (int j = 0; j < m; ++j) {
            const double w = std::exp(-std::pow((s[j] - s[i]) / length, 2));
            sum += w * v[j];
            weight += w;
        }
        ASSERT_NEAR(fast[i], sum / weight, 1e-12 * std::fabs(sum / weight)) << i;
    }
    EXPECT_EXACT(gaussian_smooth(v, s, 0.0), v);
}

TEST(RepairRepanel, RealTabsStayStraight) {
    // Sections whose surfaces run parallel into the trailing edge: VR-7b's
    // and VR-8b's flat tabs from 0.96 of the chord, NN 18-17's drooped one
    // (as placed, 0.0015 thick over the last 2.3 %). Every node between the
    // last two rows of each surface lies on the straight line between them;
    // a spline through the tab's corner bowed the strip (VR-8b's sagged by
    // 0.00095 of the chord, 19 % of its thickness).
    HALVANE_NEED_AIRFOIL_DATA("vr7b.dat", "vr8b.dat", "nn1817.dat");
    for (const char* name : {"vr7b.dat", "vr8b.dat", "nn1817.dat"}) {
        SCOPED_TRACE(name);
        const auto path = halvane::testing::airfoil_data_dir() / name;
        const Eigen::MatrixX2d raw =
            airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(path), name).points;
        RepairOptions placing;
        placing.repanel = false;
        const Eigen::MatrixX2d rows = repair(raw, placing).first;  // what the re-panelling starts from
        const Eigen::MatrixX2d nodes = repair(raw).first;
        ASSERT_EQ(nodes.rows(), DEFAULT_PANEL_COUNT);
        const Eigen::Index last = rows.rows() - 1, end = nodes.rows() - 1;
        // (end row, inner row, first node, step towards the nose) of each surface.
        const std::tuple<Eigen::Index, Eigen::Index, Eigen::Index, Eigen::Index> tabs[] = {{0, 1, 0, 1},
                                                                                           {last, last - 1, end, -1}};
        for (const auto& [tip, inner, first_node, step] : tabs) {
            const Eigen::RowVector2d a = rows.row(tip), b = rows.row(inner), along = (b - a).normalized();
            int on_tab = 0;
            for (Eigen::Index j = first_node; 0 <= j && j <= end && (nodes.row(j) - a).dot(along) < (b - a).norm();
                 j += step) {
                const Eigen::RowVector2d d = nodes.row(j) - a;
                EXPECT_NEAR(d.x() * along.y() - d.y() * along.x(), 0.0, 1e-12) << "node " << j;
                ++on_tab;
            }
            EXPECT_GE(on_tab, 4);
        }
    }
}

// -------------------------------------------------------------- the pipeline

TEST(RepairPipeline, AnalyticSectionsUnderFileFaults) {
    // Scaled, turned, shifted, and then reversed, in Lednicer order with its
    // count row, with non-finite rows, with repeated points or listed from a
    // point along the upper surface: always 160
    // nodes, the leading edge at the origin, the trailing edge's middle at
    // (1, 0) and the thickness of the section.
    using Transform = std::function<Eigen::MatrixX2d(const Eigen::MatrixX2d&)>;
    const std::vector<std::pair<std::string, Transform>> transforms = {
        {"scaled", [](const Eigen::MatrixX2d& p) { return Eigen::MatrixX2d(p * 250.0); }},
        {"+3 deg", [](const Eigen::MatrixX2d& p) { return rotated(p, 3.0, {0.25, 0.0}); }},
        {"-3 deg", [](const Eigen::MatrixX2d& p) { return rotated(p, -3.0, {0.25, 0.0}); }},
        {"shifted", [](const Eigen::MatrixX2d& p) { return Eigen::MatrixX2d(p.rowwise() + Eigen::RowVector2d(0.3, -0.2)); }},
        {"all", [](const Eigen::MatrixX2d& p) {
             return Eigen::MatrixX2d((rotated(p, -3.0) * 80.0).rowwise() + Eigen::RowVector2d(-5.0, 12.0));
         }},
    };
    const std::vector<std::pair<std::string, Transform>> faults = {
        {"as is", [](const Eigen::MatrixX2d& p) { return p; }},
        {"reversed", [](const Eigen::MatrixX2d& p) { return Eigen::MatrixX2d(p.colwise().reverse()); }},
        {"Lednicer", [](const Eigen::MatrixX2d& p) { return lednicer(p, p.rows() / 2); }},
        {"NaN rows", [](const Eigen::MatrixX2d& p) {
             Eigen::MatrixX2d q(p.rows() + 2, 2);
             q << p.topRows(30), Eigen::RowVector2d(NAN, 0.1), p.middleRows(30, 70), Eigen::RowVector2d(0.5, INFINITY),
                 p.bottomRows(p.rows() - 100);
             return q;
         }},
        {"repeated", [](const Eigen::MatrixX2d& p) {
             Eigen::MatrixX2d q(p.rows() + 3, 2);
             q << p.topRows(20), p.row(19), p.row(19), p.middleRows(20, 100), p.row(119), p.bottomRows(p.rows() - 120);
             return q;
         }},
        {"from row 40", [](const Eigen::MatrixX2d& p) {
             Eigen::MatrixX2d q(p.rows(), 2);
             q << p.bottomRows(p.rows() - 40), p.topRows(40);
             return q;
         }},
    };
    for (const int camber : {0, 4}) {
        // Unit chord from its own leading edge (the point farthest from the
        // trailing edge), un-turned: thickness 0.12 of that chord.
        const Eigen::MatrixX2d section = normalize(derotate(naca4(camber, camber == 0 ? 0 : 4, 12, 80)));
        for (const auto& [tname, transform] : transforms) {
            for (const auto& [fname, fault] : faults) {
                // A turned Lednicer table can end its lower surface aft of
                // its upper one; such a table is not recognised (and left
                // alone as no closed contour).
                if (fname == "Lednicer" && tname.find("deg") != std::string::npos) continue;
                SCOPED_TRACE(std::string(camber == 0 ? "NACA 0012, " : "NACA 4412, ") + tname + ", " + fname);
                const auto [out, report] = repair(fault(transform(section)));
                ASSERT_EQ(out.rows(), 160);
                EXPECT_EQ(report.point_count_after, 160);
                EXPECT_TRUE(report.normalized && report.derotated && report.repaneled);
                double nearest = 1.0;
                for (Eigen::Index i = 0; i < out.rows(); ++i) nearest = std::min(nearest, out.row(i).norm());
                EXPECT_LT(nearest, 1e-6);  // the leading-edge node
                const Eigen::Vector2d le = leading_edge(out).second;
                EXPECT_LT(std::fabs(le.x()), 1e-6);
                EXPECT_LT(le.norm(), 5e-6);  // along the nose, as far as 160 nodes tell
                EXPECT_LT((trailing_edge(out) - Eigen::Vector2d(1.0, 0.0)).norm(), 1e-8);
                const auto metrics = database::geometry_metrics(out);
                EXPECT_NEAR(*metrics.max_thickness, 0.120, 0.001);
                EXPECT_NEAR(report.te_gap_after, te_gap(section), 1e-9);
            }
        }
    }
}

TEST(RepairPipeline, ALoopFromAnyRowGivesTheSectionListedFromItsTrailingEdge) {
    // NACA 2412 by its closed form (thickness 0.12 at x 0.30, camber 0.02 at
    // 0.40), with its open edge and closed to a point, listed round from the
    // nose, from rows beside it and from rows of either surface, either way
    // round; and the section itself turned by 10 or 170 degrees. Every one
    // repairs to the section of the list from the trailing edge.
    const std::string turn_note = "輪郭が面の途中から始まっていたので、後縁から始まるように並べ直しました";
    for (const bool closed : {false, true}) {
        Eigen::MatrixX2d selig = naca4(2, 4, 12, 80);
        const Eigen::Index n = selig.rows(), le = n / 2;  // 161 rows, the nose at row 80
        if (closed) {
            // Each surface sheared onto the middle of the edge, in proportion
            // to x: a sharp edge with the wedge of the section.
            const Eigen::RowVector2d middle = 0.5 * (selig.row(0) + selig.row(n - 1));
            const Eigen::RowVector2d up = selig.row(0) - middle, down = selig.row(n - 1) - middle;
            for (Eigen::Index k = 0; k < n; ++k)
                selig.row(k) -= selig(k, 0) * (k <= le ? up / selig(0, 0) : down / selig(n - 1, 0));
        }
        const Eigen::Index m = closed ? n - 1 : n;  // the distinct rows
        const auto from_row = [&](const Eigen::MatrixX2d& loop, Eigen::Index start, bool backwards, bool repeat) {
            Eigen::MatrixX2d out(m + repeat, 2);
            for (Eigen::Index k = 0; k < m; ++k) out.row(k) = loop.row((start + k) % m);
            if (backwards) out.topRows(m) = out.topRows(m).colwise().reverse().eval();
            if (repeat) out.row(m) = out.row(0);
            return out;
        };
        const auto row_at = [&](double x, bool upper) {  // the row of that surface nearest to x
            Eigen::Index best = upper ? 1 : le;
            for (Eigen::Index k = upper ? 1 : le; k < (upper ? le : n - 1); ++k)
                if (std::fabs(selig(k, 0) - x) < std::fabs(selig(best, 0) - x)) best = k;
            return best;
        };
        // Placed in every case: the chord runs from the farthest point of the
        // nose, a little off the origin of the closed form.
        RepairOptions placed;
        placed.force_place = true;
        const auto [reference, reference_report] = repair(selig, placed);
        const auto expected = database::geometry_metrics(reference);
        SCOPED_TRACE(closed ? "closed edge" : "open edge");
        ASSERT_TRUE(expected.max_thickness && expected.max_camber);
        // Closing the edge takes x times its gap, 0.0025, off the thickness.
        EXPECT_NEAR(*expected.max_thickness, closed ? 0.1193 : 0.1200, 5e-4);
        EXPECT_NEAR(*expected.max_thickness_x, 0.30, 0.01);
        // The chord runs to the point of the nose circle (radius 1.1019 t^2,
        // its centre on the mean line's slope 0.1 at the nose) farthest from
        // the trailing edge, h above the origin: the camber becomes the
        // closed form's less h (1 - x), greatest at x = 0.4 + h / 0.1111.
        const double r = 1.1019 * 0.12 * 0.12;
        const Eigen::Vector2d centre = r * Eigen::Vector2d(1.0, 0.1).normalized();
        const double h = (centre + r * (centre - Eigen::Vector2d(1.0, 0.0)).normalized()).y();
        const double x_c = 0.4 + h / (0.04 / 0.36);
        const double camber = 0.02 / 0.36 * (0.2 + 0.8 * x_c - x_c * x_c) - h * (1.0 - x_c);
        EXPECT_NEAR(h, 0.0016, 1e-4);
        EXPECT_NEAR(*expected.max_camber, camber, 5e-5);
        EXPECT_NEAR(*expected.max_camber_x, x_c, 0.005);

        struct Listing {
            std::string name;
            Eigen::MatrixX2d points;
            bool same_rows;  // the very rows of the list from the trailing edge, turned round
        };
        std::vector<Listing> listings;
        for (const bool backwards : {false, true}) {
            const std::string way = backwards ? ", backwards" : "";
            for (const Eigen::Index start : {le - 1, le, le + 1})
                listings.push_back({"from row " + std::to_string(start) + way, from_row(selig, start, backwards, false), true});
            listings.push_back({"from the nose, nose repeated" + way, from_row(selig, le, backwards, true), false});
            for (const double x : {0.05, 0.1, 0.14, 0.3, 0.6, 0.95}) {
                for (const bool upper : {true, false}) {
                    listings.push_back({std::string(upper ? "upper" : "lower") + " x " + std::to_string(x) + way,
                                        from_row(selig, row_at(x, upper), backwards, false), true});
                }
            }
        }
        for (const double deg : {10.0, 170.0, -170.0}) {
            const Eigen::MatrixX2d turned = rotated(selig, deg, {0.3, 0.1});
            const std::string by = std::to_string(static_cast<int>(deg)) + " deg";
            listings.push_back({"turned " + by, turned, false});
            listings.push_back({"turned " + by + ", from the nose", from_row(turned, le, false, false), false});
            listings.push_back({"turned " + by + ", from lower x 0.3", from_row(turned, row_at(0.3, false), true, false), false});
        }
        for (const Listing& l : listings) {
            SCOPED_TRACE(l.name);
            const auto [out, report] = repair(l.points, placed);
            ASSERT_EQ(out.rows(), 160);
            const auto got = database::geometry_metrics(out);
            ASSERT_TRUE(got.max_thickness && got.max_camber);
            EXPECT_NEAR(*got.max_thickness, *expected.max_thickness, 1e-5);
            EXPECT_NEAR(*got.max_thickness_x, *expected.max_thickness_x, 0.003);
            EXPECT_NEAR(*got.max_camber, *expected.max_camber, 1e-5);
            EXPECT_NEAR(*got.max_camber_x, *expected.max_camber_x, 0.003);
            EXPECT_LT((trailing_edge(out) - Eigen::Vector2d(1.0, 0.0)).norm(), 1e-8);
            EXPECT_NEAR(report.te_gap_after, reference_report.te_gap_after, 1e-9);
            if (l.same_rows) {
                EXPECT_LT((out - reference).cwiseAbs().maxCoeff(), 1e-12);
            }
            const auto notes = std::count(report.notes.begin(), report.notes.end(), turn_note);
            EXPECT_EQ(notes, l.name.rfind("turned", 0) == 0 && l.name.find(", from") == std::string::npos ? 0 : 1)
                << report.one_line();
        }
    }
    {
        // A sharp-edged list that runs from its trailing edge to a row of the
        // upper surface near it, without the rows between (as when the
        // file's edge row does not read), or from that row to the edge:
        // closed at the edge, as the same rows listed from it round to it.
        Eigen::MatrixX2d selig = naca4(2, 4, 12, 40);
        const Eigen::Index n = selig.rows();
        selig.row(0) = selig.row(n - 1) = 0.5 * (selig.row(0) + selig.row(n - 1));
        const Eigen::Index skip = 6;  // rows 1 to 5 missing: the list stops at x 0.95
        Eigen::MatrixX2d from_edge(n - skip + 1, 2), to_edge(n - skip, 2), ending_short(n - skip, 2);
        from_edge << selig.row(0), selig.middleRows(skip, n - skip);
        to_edge << selig.middleRows(skip, n - skip);
        ending_short = to_edge.colwise().reverse();
        const auto [reference, r0] = repair(from_edge);
        for (const auto& list : {to_edge, ending_short}) {
            const auto [out, report] = repair(list);
            EXPECT_LT((out - reference).cwiseAbs().maxCoeff(), 1e-12);
            EXPECT_EQ(std::count(report.notes.begin(), report.notes.end(), turn_note), 1) << report.one_line();
        }
    }
    // A list from the trailing edge and one not read as a single loop come
    // back as they are; so does a section whose ends are alike.
    const Eigen::MatrixX2d foil = naca4(2, 4, 12, 40);
    EXPECT_EXACT(thin_end_first(foil), foil);
    EXPECT_EXACT(thin_end_first(rotated(foil, 170.0)), rotated(foil, 170.0));
    EXPECT_EXACT(thin_end_first(ellipse(0.1, 40)), ellipse(0.1, 40));
    EXPECT_EXACT(thin_end_first(foil.topRows(3)), foil.topRows(3));
}

TEST(RepairPipeline, PlacementDecisionAndNotes) {
    const Eigen::MatrixX2d clean = normalize(naca4(0, 0, 12, 30));  // 61 points, chord 1, level
    {
        const auto [out, r] = repair(clean);
        ASSERT_EQ(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[0], "翼弦長 1.000000・座標の迎え角 +0.000° はそのまま使える範囲なので、位置と向きは動かしませんでした");
        EXPECT_EQ(r.notes[1].rfind("節点を 61 点から 160 点へ", 0), 0u);
        EXPECT_FALSE(r.normalized || r.derotated);
        EXPECT_EQ(out.rows(), 160);
        EXPECT_TRUE(r.changed());
    }
    // Tilted either way by a hundred-thousandth of a degree, it reads as
    // level: a zero without a minus sign.
    for (const double tilt : {1e-5, -1e-5}) {
        const double c = std::cos(tilt * std::numbers::pi / 180.0), s = std::sin(tilt * std::numbers::pi / 180.0);
        Eigen::MatrixX2d tilted(clean.rows(), 2);
        for (Eigen::Index i = 0; i < clean.rows(); ++i) {
            tilted.row(i) << c * clean(i, 0) - s * clean(i, 1), s * clean(i, 0) + c * clean(i, 1);
        }
        const auto [out, r] = repair(tilted);
        ASSERT_FALSE(r.notes.empty());
        EXPECT_NE(r.notes[0].find("座標の迎え角 +0.000° "), std::string::npos) << tilt << ": " << r.notes[0];
    }
    {
        RepairOptions forced;
        forced.force_place = true;
        const auto [out, r] = repair(clean, forced);
        EXPECT_TRUE(r.normalized && r.derotated);
        EXPECT_EQ(r.notes.size(), 1u);  // only PANE: nothing measurable moved
    }
    struct Case {
        double chord, angle;
        Eigen::RowVector2d shift;
        bool placed;
    };
    const Eigen::RowVector2d none(0, 0);
    for (const Case& c : {Case{1.0, 0.49, none, false}, Case{1.0, 0.51, none, true}, Case{1.004, 0.0, none, false},
                         Case{1.006, 0.0, none, true}, Case{1.0, 0.0, {0.0049, 0.0}, false},
                         Case{1.0, 0.0, {0.0, 0.0051}, true}}) {
        const Eigen::MatrixX2d p = rotated(clean * c.chord, c.angle).rowwise() + c.shift;
        for (const bool normalize_flag : {true, false}) {
            RepairOptions o;
            o.normalize = normalize_flag;  // either flag asks for both steps
            o.repanel = false;
            const auto [out, r] = repair(p, o);
            EXPECT_EQ(r.normalized, c.placed) << c.chord << " " << c.angle << " " << c.shift;
            EXPECT_EQ(r.derotated, c.placed);
            if (c.placed) {
                EXPECT_LT((trailing_edge(out) - Eigen::Vector2d(1, 0)).norm(), 1e-9);
            }
        }
    }
    {
        const auto [out, r] = repair(rotated(clean * 3.0, 1.0), NO_REPAIR);
        EXPECT_EXACT(out, rotated(clean * 3.0, 1.0));
        EXPECT_TRUE(r.notes.empty());
        EXPECT_NEAR(r.chord_before, 3.0, 1e-9);
        EXPECT_NEAR(r.angle_before_deg, 1.0, 1e-6);
        EXPECT_EXACT(r.te_gap_before, r.te_gap_after);
    }
}

TEST(RepairPipeline, RefusalsErrorsAndText) {
    {
        const Eigen::MatrixX2d upper = naca4(0, 0, 12, 40).topRows(41);
        const auto [out, r] = repair(upper);
        EXPECT_TRUE(r.not_an_airfoil);
        EXPECT_EQ(r.notes.back(),
                  "後縁で閉じた翼型の輪郭になっていません（前縁で折り返していない／始点と終点が離れている）。座標はそのままにしました");
        EXPECT_EXACT(out, upper);
        EXPECT_EXACT(r.te_gap_before, 0.0);
        EXPECT_EXACT(r.chord_before, 1.0);
    }
    {
        // A main wing and then its flap, each from its trailing edge round.
        const Eigen::MatrixX2d foil = naca4(0, 0, 12, 40);
        Eigen::MatrixX2d main_and_flap(2 * foil.rows(), 2);
        main_and_flap << foil, (foil * 0.3).rowwise() + Eigen::RowVector2d(0.72, -0.05);
        const auto [out, r] = repair(main_and_flap);
        EXPECT_TRUE(r.multi_element);
        EXPECT_EQ(r.notes.back(),
                  "1 つのファイルに翼型が複数入っています（多要素翼）。まとめて直すと形が崩れるので、座標はそのままにしました");
        EXPECT_EXACT(out, main_and_flap);
        EXPECT_EQ(r.point_count_after, out.rows());
    }
    EXPECT_EQ(error_message<InvalidValue>([] { repair(rows({{1, 0}, {0, 0}, {NAN, 1}, {1, 0}})); }), "有効な座標が 4 点未満です");
    EXPECT_EQ(error_message<InvalidValue>([] { repair(Eigen::MatrixXd(0, 0)); }), "座標は (N, 2) の形で渡してください");
    {
        // A Lednicer table behind its count row.
        const Eigen::MatrixX2d led = lednicer(naca4(0, 0, 12, 60), 60);
        const auto [out, r] = repair(led);
        ASSERT_GE(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[0], "先頭の点数行（61. 61.）を座標から外しました");
        EXPECT_EQ(r.notes[1], "Lednicer 形式（上面・下面を前縁から書く形）を Selig 形式へ直しました");
        EXPECT_EQ(out.rows(), 160);
        EXPECT_EQ(r.point_count_before, 123);
    }
    const Eigen::MatrixX2d foil = naca4(2, 4, 12, 40) * 2.0;
    const auto pairs = repair_points(foil);
    const auto out = repair(foil).first;
    ASSERT_EQ(pairs.size(), static_cast<size_t>(out.rows()));
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EXACT(pairs[i], (std::pair<double, double>{out(static_cast<Eigen::Index>(i), 0), out(static_cast<Eigen::Index>(i), 1)}));
    }

    EXPECT_EQ(format_dat("  NACA 0012 ", rows({{1.0, 0.0}, {-0.0123456789, 123.456}})),
              "NACA 0012\n  1.0000000   0.0000000\n -0.0123457 123.4560000\n");
    EXPECT_EQ(format_dat(" ", rows({{1.0, 0.0}}), 5), "airfoil\n  1.00000   0.00000\n");
    EXPECT_EQ(format_dat("x", Eigen::MatrixX2d(0, 2)), "x\n");
}


TEST(RepairPipeline, ARealSectionOfNearlyEvenEndsListedFromItsNoseIsNotTurnedOver) {
    // Sections whose ends are about as wide 5 % in (GOE 16K 1.6 : 1, S4096
    // 1 : 1, BW-3, Davis, FX 79-W-470A) listed round from the row of least
    // x, with and without that row repeated: the same section as the file's
    // own list from its trailing edge, not one turned upside down by a 180°
    // incidence. FX 79-W-470A's lower surface hooks up steeply to its blunt
    // edge's corner: its base, not that last segment, stays the open gap.
    HALVANE_NEED_AIRFOIL_DATA("goe16k.dat", "s4096.dat", "bw3.dat", "davissm.dat", "fx79w470a.dat");
    for (const char* name : {"goe16k.dat", "s4096.dat", "bw3.dat", "davissm.dat", "fx79w470a.dat"}) {
        const auto path = halvane::testing::airfoil_data_dir() / name;
        const Eigen::MatrixX2d raw =
            airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(path), name).points;
        const auto expected = database::geometry_metrics(repair(raw).first);
        ASSERT_TRUE(expected.max_camber && expected.max_thickness) << name;
        // The distinct rows (a sharp edge's repeated row dropped), from the nose.
        const Eigen::Index m = (raw.row(0) - raw.row(raw.rows() - 1)).norm() < 1e-12 ? raw.rows() - 1 : raw.rows();
        Eigen::Index nose = 0;
        raw.col(0).head(m).minCoeff(&nose);
        for (const bool repeat : {false, true}) {
            Eigen::MatrixX2d listed(m + repeat, 2);
            for (Eigen::Index k = 0; k < m; ++k) listed.row(k) = raw.row((nose + k) % m);
            if (repeat) listed.row(m) = listed.row(0);
            const auto got = database::geometry_metrics(repair(listed).first);
            ASSERT_TRUE(got.max_camber && got.max_thickness) << name;
            EXPECT_NEAR(*got.max_camber, *expected.max_camber, 3e-3) << name << repeat;
            EXPECT_NEAR(*got.max_thickness, *expected.max_thickness, 3e-3) << name << repeat;
        }
    }
}

TEST(RepairPipeline, EveryRealFileKeepsItsShapeAndIsPlaced) {
    // Each file of the collection: repaired without error into finite
    // points; when placed, the leading-edge node at the origin, the
    // trailing edge's middle at (1, 0) and nothing ahead of x = 0 by more
    // than the nose's own rounding; the gap kept; and every node within
    // 1 % of the chord of the file's own outline (its straight segments,
    // mapped by the similarity that carries the repaired ends onto the
    // file's ends).
    HALVANE_NEED_AIRFOIL_DATA();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        files.push_back(e.path());
    }
    EXPECT_EQ(files.size(), 2174u);
    int placed = 0, shapes = 0;
    std::vector<std::string> turned_files;
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const Eigen::MatrixX2d raw =
            airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(f), f.filename().string()).points;
        std::pair<Eigen::MatrixX2d, RepairReport> result;
        ASSERT_NO_THROW(result = repair(raw));
        const auto& [out, report] = result;
        ASSERT_TRUE(out.allFinite());
        EXPECT_FALSE(report.not_an_airfoil || report.multi_element) << report.one_line();
        EXPECT_NEAR(report.te_gap_after, report.te_gap_before, 1e-3);
        const Eigen::Index n = raw.rows(), m = out.rows();
        if (report.normalized) {
            ++placed;
            EXPECT_LT((trailing_edge(out) - Eigen::Vector2d(1.0, 0.0)).norm(), 1e-8);
            EXPECT_LT(out.rowwise().norm().minCoeff(), 1e-6);
            EXPECT_GT(out.col(0).minCoeff(), -2e-3);
        }
        // The ends of the file are the ends of the repaired outline.
        const bool turned = std::any_of(report.notes.begin(), report.notes.end(),
                                        [](const std::string& t) { return t.find("面の途中") != std::string::npos; });
        if (turned) {
            // The one file not listed from its trailing edge round to it,
            // with the thickness it has from its edge: MH 112, whose lower
            // surface stops at x 0.86, that of its title line ("10.01%").
            // (NACA 23021 prints its edge rows as "1.0000 (0.0022)"; read as
            // the ordinates they are, it starts at its edge.)
            turned_files.push_back(f.filename().string());
            const auto metrics = database::geometry_metrics(out);
            EXPECT_NEAR(metrics.max_thickness.value_or(0.0), 0.1001, 0.001);
        }
        if (report.was_lednicer || report.dropped_count_line || report.dropped_points > 0 || turned) continue;
        std::complex<double> a0(raw(0, 0), raw(0, 1)), a1(raw(n - 1, 0), raw(n - 1, 1));
        if (report.reversed_order) std::swap(a0, a1);
        const std::complex<double> b0(out(0, 0), out(0, 1)), b1(out(m - 1, 0), out(m - 1, 1));
        if (std::abs(b1 - b0) < 1e-6) continue;  // a closed edge fixes no similarity
        ++shapes;
        const std::complex<double> scale = (a1 - a0) / (b1 - b0), shift = a0 - scale * b0;
        double worst = 0.0;
        for (Eigen::Index i = 0; i < m; ++i) {
            const std::complex<double> z = scale * std::complex<double>(out(i, 0), out(i, 1)) + shift;
            const Eigen::Vector2d p(z.real(), z.imag());
            double nearest = INFINITY;
            for (Eigen::Index k = 0; k + 1 < n; ++k) {
                const Eigen::Vector2d q0 = raw.row(k).transpose(), d = raw.row(k + 1).transpose() - q0;
                const double t = d.squaredNorm() > 0.0 ? std::clamp((p - q0).dot(d) / d.squaredNorm(), 0.0, 1.0) : 0.0;
                nearest = std::min(nearest, (p - q0 - t * d).norm());
            }
            worst = std::max(worst, nearest / std::abs(scale));
        }
        EXPECT_LT(worst, 0.01);
    }
    EXPECT_GT(placed, 100);
    EXPECT_GT(shapes, 800);
    std::sort(turned_files.begin(), turned_files.end());
    EXPECT_EQ(turned_files, (std::vector<std::string>{"mh112.dat"}));
}
