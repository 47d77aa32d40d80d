#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::inverse_design;

namespace {

constexpr double kPi = std::numbers::pi;

Samples spike(Eigen::Index n, Eigen::Index at) {
    Samples q = Samples::Zero(n);
    q[at] = 1.0;
    return q;
}

}  // namespace

TEST(InverseDesignTools, DragAndBell) {
    const Samples phi = theodorsen::circle_grid(64);
    // The bell reaches round phi = 0 the short way.
    Samples p(2);
    p << 6.2, 0.05 + 0.183;
    const Samples b = bump(p, 0.05, 1.0, 0.2);
    const double d = 6.2 - 2 * kPi - 0.05;
    EXPECT_NEAR(b[0], std::exp(-(d / 0.2) * (d / 0.2)), 1e-15);
    EXPECT_NEAR(b[0], 0.64, 0.01);
    EXPECT_NEAR(b[1], std::exp(-(0.183 / 0.2) * (0.183 / 0.2)), 1e-15);

    const Samples q = Samples::Constant(64, 1.2);
    const Samples dragged = drag_speed(q, phi, phi[10], 0.3, 0.216);
    EXPECT_DOUBLE_EQ(dragged[10], 1.5);
    EXPECT_NEAR(dragged[11] - 1.2, 0.3 * std::exp(-std::pow((phi[1]) / 0.216, 2)), 1e-15);
    // A width of zero moves the centre only.
    const Samples narrow = drag_speed(q, phi, phi[10], 0.3, 0.0);
    EXPECT_DOUBLE_EQ(narrow[10], 1.5);
    EXPECT_EXACT(narrow[11], 1.2);

    // Mixed family: plain x distance, both surfaces.
    Samples mid_x(4), qp(4);
    mid_x << 0.9, 0.3, 0.31, 0.9;
    qp << 1.0, 1.0, -1.0, -1.0;
    const Samples m = qspec_mixed::drag_speed(qp, mid_x, 0.3, 0.1, 0.066);
    EXPECT_DOUBLE_EQ(m[1], 1.1);
    EXPECT_NEAR(m[2], -1.0 + 0.1 * std::exp(-std::pow(0.01 / 0.066, 2)), 1e-15);
    EXPECT_NEAR(m[0], 1.0, 1e-30);
}

TEST(InverseDesignTools, SmoothAndFilter) {
    const Samples one = smooth_speed(spike(6, 2));
    EXPECT_TRUE((one - (Samples(6) << 0, 0.25, 0.5, 0.25, 0, 0).finished()).abs().maxCoeff() == 0.0);
    const Samples wrapped = qspec_mixed::smooth_speed(spike(6, 0));
    EXPECT_EXACT(wrapped[5], 0.25);
    EXPECT_EXACT(wrapped[1], 0.25);
    // passes: at least one, integer part.
    EXPECT_TRUE((smooth_speed(spike(6, 2), std::nullopt, 0) == one).all());
    EXPECT_TRUE((smooth_speed(spike(6, 2), std::nullopt, -3) == one).all());
    EXPECT_TRUE((smooth_speed(spike(6, 2), std::nullopt, 2.9) == smooth_speed(one)).all());
    // Unmasked entries stay exactly as they were.
    const Samples q = Samples::Random(40);
    std::vector<bool> mask(40, false);
    for (int i = 10; i < 20; ++i) mask[size_t(i)] = true;
    const Samples sm = smooth_speed(q, theodorsen::circle_grid(40), mask, 8);
    for (int i = 0; i < 40; ++i)
        if (!mask[size_t(i)]) {
            EXPECT_EXACT(sm[i], q[i]);
        }
    EXPECT_NE(sm[15], q[15]);
    EXPECT_THROW(smooth_speed(q, std::vector<bool>(39, true)), InvalidValue);
    const Samples flat = Samples::Constant(33, 0.7);
    EXPECT_LT((smooth_speed(flat, std::nullopt, 5) - 0.7).abs().maxCoeff(), 1e-15);

    // Filter: the mean and the harmonics below n_keep.
    const Samples phi = theodorsen::circle_grid(33);
    const Samples wave = 1.0 + (2 * phi).cos() + 0.5 * (7 * phi).sin();
    EXPECT_LT((filter_speed(wave, 1) - 1.0).abs().maxCoeff(), 1e-14);
    EXPECT_LT((filter_speed(wave, 3) - (1.0 + (2 * phi).cos())).abs().maxCoeff(), 1e-14);
    EXPECT_LT((filter_speed(wave, 17) - wave).abs().maxCoeff(), 1e-14);
    EXPECT_EQ(filter_speed(wave, 17).size(), 33);
    EXPECT_LT((filter_speed(flat, 4) - 0.7).abs().maxCoeff(), 1e-15);
    EXPECT_LT((filter_speed(wave, 0) - 1.0).abs().maxCoeff(), 1e-14);
    EXPECT_THROW(filter_speed(Samples(), 4), InvalidValue);
}

TEST(InverseDesignTools, SegmentsTaperAndNudge) {
    const Samples phi = theodorsen::circle_grid(64);
    const std::vector<bool> across = segment_mask(phi, 5.5, 0.5);
    for (int j = 0; j < 64; ++j) EXPECT_EQ(across[size_t(j)], phi[j] >= 5.5 || phi[j] <= 0.5) << j;
    const std::vector<bool> whole = segment_mask(phi, 0.0, 2 * kPi);
    EXPECT_TRUE(whole[0]);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), true), 1);

    const double step = phi[1];
    const std::vector<bool> mask = segment_mask(phi, phi[10], phi[30]);
    const Samples w = taper(mask, phi, 0.12);
    EXPECT_EXACT(w[9], 0.0);
    EXPECT_NEAR(w[10], step / 0.12, 1e-14);
    EXPECT_NEAR(w[11], std::min(1.0, 2 * step / 0.12), 1e-14);
    EXPECT_EXACT(w[20], 1.0);
    EXPECT_TRUE((taper(std::vector<bool>(64, false), phi) == 1.0).all());
    EXPECT_TRUE((taper(std::vector<bool>(64, true), phi) == 1.0).all());
    EXPECT_THROW(taper(mask, phi.head(10)), InvalidValue);

    const Samples x = Samples::LinSpaced(20, 0.0, 1.0), y = Samples::Zero(20);
    const Contour moved = nudge_coordinates(x, y, 0, 0.0, 0.01, 3.0);
    EXPECT_EXACT(moved.y[0], 0.01);
    EXPECT_NEAR(moved.y[19], 0.01 * std::exp(-1.0 / 9.0), 1e-17);
    EXPECT_EXACT(moved.y[19], moved.y[1]);
    EXPECT_TRUE((moved.x == x).all());
}

TEST(InverseDesignTools, FileStem) {
    EXPECT_EQ(safe_stem("NACA 4412 mod"), "NACA_4412_mod");
    EXPECT_EQ(safe_stem("  a  b\t\u3000c. "), "a_b_c");
    EXPECT_EQ(safe_stem("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(safe_stem("a__b"), "a__b");
    EXPECT_EQ(safe_stem("..."), "airfoil");
    EXPECT_EQ(safe_stem(""), "airfoil");
    EXPECT_EQ(safe_stem("", "x"), "x");
    EXPECT_EQ(safe_stem("翼型 (改).") , "翼型_(改)");
    EXPECT_EQ(safe_stem("v1.2 (mod)."), "v1.2_(mod)");
}

TEST(InverseDesignTools, CoordinateFile) {
    halvane::testing::TempDir dir;
    Samples x(3), y(3);
    x << 1.0, 100.0, -100.0;
    y << -0.0123456789, -0.0, 0.5;
    write_dat(dir / "a.dat", "翼型 α", x, y);
    EXPECT_EQ(halvane::testing::read_file(dir / "a.dat"),
              "翼型 α\n  1.0000000  -0.0123457\n100.0000000  -0.0000000\n-100.0000000   0.5000000\n");
    // Locale-independent numbers.
    {
        halvane::testing::DecimalCommaLocale comma;
        write_dat(dir / "b.dat", "b", x, y);
    }
    EXPECT_EQ(halvane::testing::read_file(dir / "b.dat").substr(2, 11), "  1.0000000");
    // A name that reads as numbers (the designer's output name of an airfoil
    // named "0.5 0.25") comes back as the name, not as an extra point.
    Samples dx(5), dy(5);
    dx << 1.0, 0.5, 0.0, 0.5, 1.0;
    dy << 0.0, 0.06, 0.0, -0.04, 0.0;
    for (const auto& [name, back] : std::vector<std::pair<std::string, std::string>>{
             {"0.5 0.25 (逆設計 α=2.0°)", "foil 0.5 0.25 (逆設計 α=2.0°)"}, {"12", "foil 12"}}) {
        write_dat(dir / "n.dat", name, dx, dy);
        const auto f = airfoil_coordinates::read_coordinates(halvane::testing::read_file(dir / "n.dat"), "n.dat");
        EXPECT_EQ(f.name, back);
        ASSERT_EQ(f.points.rows(), 5) << name;
        EXPECT_NEAR(f.points(1, 1), 0.06, 1e-9) << name;
    }

    // Unequal lengths and values that are not finite are refused before any file exists.
    using halvane::testing::error_message;
    EXPECT_EQ(error_message<InvalidValue>([&] { write_dat(dir / "c.dat", "c", x, y.head(2)); }),
              "座標の x と y の点の数が違います");
    Samples bad = y;
    bad[1] = std::nan("");
    EXPECT_EQ(error_message<InvalidValue>([&] { qspec_mixed::write_dat(dir / "c.dat", "c", x, bad); }),
              "座標に有限でない値があります");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.dat"));
    // A folder that is not there: an error naming it.
    EXPECT_NE(error_message<FileNotFound>([&] { write_dat(dir / "no" / "d.dat", "d", x, y); })
                  .find((dir / "no").string()),
              std::string::npos);
}
