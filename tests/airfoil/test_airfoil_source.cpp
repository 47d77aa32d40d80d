// The read-only catalogue lookups of the modelling side and the sections
// built from catalogue coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_source.h"
#include "catalogue_fixture.h"
#include "naca_coordinates.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::airfoil_source;
using halvane::testing::PolarRow;
using halvane::testing::ScopedCatalogue;

namespace {

// Largest distance across the chord between the rows k and 2n-1-k.
double section_thickness(const Eigen::MatrixX2d& s) {
    const Eigen::Index n = s.rows() / 2;
    double t = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) t = std::max(t, s(k, 1) - s(2 * n - 1 - k, 1));
    return t;
}

Eigen::VectorXd mean_line(const Eigen::MatrixX2d& s) {
    const Eigen::Index n = s.rows() / 2;
    Eigen::VectorXd m(n);
    for (Eigen::Index k = 0; k < n; ++k) m[k] = 0.5 * (s(k, 1) + s(2 * n - 1 - k, 1));
    return m;
}

}  // namespace

TEST(AirfoilSource, MissingCatalogueAnswersAbsentAndCreatesNothing) {
    halvane::testing::TempDir dir;
    const auto previous = catalogue_file();
    set_catalogue_file(dir / "airfoils.sqlite3");
    EXPECT_FALSE(available());
    EXPECT_TRUE(search().empty());
    EXPECT_FALSE(info(5));
    EXPECT_FALSE(coordinates(5));
    EXPECT_FALSE(polar(5));
    EXPECT_FALSE(section(5, 1.0));
    EXPECT_EQ(name_of(5), "内蔵翼型");
    EXPECT_FALSE(std::filesystem::exists(dir / "airfoils.sqlite3"));
    set_catalogue_file(previous);
}

TEST(AirfoilSource, NamesAreKeptPerIdWithTheFirstDefault) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("NACA 4412", halvane::testing::naca4(4, 4, 12, 10));
    EXPECT_EQ(name_of(0), "内蔵翼型");
    EXPECT_EQ(name_of(0, "翼型"), "翼型");
    EXPECT_EQ(name_of(id), "NACA 4412");
    EXPECT_EQ(name_of(id + 7), "内蔵翼型");
    EXPECT_EQ(name_of(id + 7, "翼型"), "内蔵翼型");
    // A forgotten airfoil is read again.
    clear_airfoil_caches(id + 7);
    EXPECT_EQ(name_of(id + 7, "翼型"), "翼型");
}

TEST(AirfoilSource, SearchIgnoresBlanksAndLetterCase) {
    ScopedCatalogue cat;
    const auto foil = halvane::testing::naca4(0, 0, 12, 6);
    for (const char* name : {"naca 4412", "E387", "AG35", "clark y"}) cat.add_airfoil(name, foil);
    std::vector<std::string> all;
    for (const auto& row : search("   ")) all.push_back(row.name);
    EXPECT_EQ(all, (std::vector<std::string>{"AG35", "clark y", "E387", "naca 4412"}));
    ASSERT_EQ(search("  e38 ").size(), 1u);
    EXPECT_EQ(search("  e38 ")[0].name, "E387");
    EXPECT_EQ(search("", 2).size(), 2u);
    EXPECT_EQ(search("dat").size(), 4u);  // the file names
    EXPECT_EQ(search("Clark").size(), 1u);
    const auto row = info(search("AG")[0].id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->filename, "AG35.dat");
    EXPECT_NEAR(*row->max_thickness, 0.12, 0.005);
}

TEST(AirfoilSource, CoordinatesAreReadOnceAndSharedUntilForgotten) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("foil", halvane::testing::naca4(0, 0, 12, 6));
    const auto first = coordinates(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rows(), 13);
    EXPECT_EQ(coordinates(id).get(), first.get());

    // Three stored points are no airfoil, and that verdict is kept.
    const int64_t short_id = cat.add_airfoil("short", halvane::testing::naca4(0, 0, 12, 6));
    {
        auto conn = database::connect(cat.path);
        conn.prepare("DELETE FROM coordinates WHERE airfoil_id = ? AND sequence >= 3").bind(1, short_id).run();
    }
    EXPECT_FALSE(coordinates(short_id));
    EXPECT_FALSE(section(short_id, 1.0));

    // A changed shape is seen once the airfoil's caches are cleared.
    {
        auto conn = database::connect(cat.path);
        conn.prepare("UPDATE coordinates SET y = y * 2 WHERE airfoil_id = ?").bind(1, id).run();
    }
    EXPECT_EQ(coordinates(id).get(), first.get());
    clear_airfoil_caches(id);
    const auto second = coordinates(id);
    EXPECT_NE(second.get(), first.get());
    EXPECT_DOUBLE_EQ((*second)(2, 1), 2.0 * (*first)(2, 1));
}

// A stored value changed by damage (one flipped bit of 0.05 gives 4.6e307)
// or by another program is no outline for the analyses, and is logged.
TEST(AirfoilSource, StoredPointsThatNoCoordinateFileMayHoldAreNone) {
    ScopedCatalogue cat;
    halvane::testing::LogCapture log;
    for (const std::string value : {"4.6e307", "9e999", "-9e999", "y + 3", "'y'", "x'00'"}) {
        SCOPED_TRACE(value);
        const int64_t id = cat.add_airfoil("foil " + value, halvane::testing::naca4(2, 4, 12, 10));
        database::connect(cat.path).exec("UPDATE coordinates SET y = " + value +
                                         " WHERE sequence = 4 AND airfoil_id = " + std::to_string(id));
        EXPECT_FALSE(coordinates(id));
        EXPECT_FALSE(section(id, 1.0));
        EXPECT_NE(log.take().find("airfoil_source"), std::string::npos);
        // The catalogue's own reader shows the points as stored (text as
        // NaN, not 0), and the analyses' outline check refuses them.
        const Eigen::MatrixX2d stored = database::get_airfoil(cat.path, id).second;
        EXPECT_THROW(airfoil_coordinates::check_outline(stored, "foil"), InvalidValue);
    }
}

TEST(AirfoilSource, ARepairWrittenToTheCatalogueIsSeenAtOnce) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("foil", halvane::testing::naca4(0, 0, 12, 30));
    const auto before = coordinates(id);
    ASSERT_TRUE(before);
    database::repair_airfoil(cat.path, id);
    const auto after = coordinates(id);
    ASSERT_TRUE(after);
    EXPECT_NE(after->rows(), before->rows());
}

TEST(AirfoilSource, PolarOfTheNewestUsableRun) {
    ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("foil", halvane::testing::naca4(0, 0, 12, 6));
    EXPECT_FALSE(polar(id));
    cat.add_run(id, 2e5, halvane::testing::linear_polar(-4, 8), "", "Eppler");
    cat.add_run(id, 3e5, {{0.0, 0.2, 0.01}, {2.0, 0.4, 0.011}, {1.0, 0.3, 0.0105}});
    auto p = polar(id);
    ASSERT_TRUE(p);
    EXPECT_EXACT(p->alpha_deg, Eigen::Vector3d(0.0, 1.0, 2.0));
    EXPECT_EXACT(p->cl, Eigen::Vector3d(0.2, 0.3, 0.4));
    ASSERT_TRUE(polar(id, "Eppler"));
    EXPECT_EQ(polar(id, "Eppler")->alpha_deg.size(), 13);
    EXPECT_FALSE(polar(id, "Theodorsen"));

    // Newer runs that failed, were aborted or kept only two points leave the
    // older polar in view.
    cat.add_run(id, 4e5, halvane::testing::linear_polar(-4, 8), "XFOIL が落ちました");
    cat.add_run(id, 4e5, halvane::testing::linear_polar(-4, 8), "", "XFOIL", 0, true);
    cat.add_run(id, 4e5, {{0.0, 0.2, 0.01}, {1.0, 0.3, 0.01}});
    p = polar(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->alpha_deg.size(), 3);

    // A damaged store: text or an infinity in place of a number is no point
    // (text reads as 0, an infinity would pass as a coefficient), so the
    // newest run keeps two usable points and the older polar stays in view.
    const int64_t damaged = cat.add_run(id, 5e5, {{0.0, 0.2, 0.01}, {1.0, 0.3, 0.01}, {2.0, 0.4, 0.011},
                                                  {3.0, 0.5, 0.012}, {4.0, 0.6, 0.013}});
    {
        sqlite::Connection conn(cat.path);
        for (const char* sql : {"UPDATE polar_points SET cl = 'x' WHERE run_id = ? AND alpha = 1",
                                "UPDATE polar_points SET cd = 9e999 WHERE run_id = ? AND alpha = 2",
                                "UPDATE polar_points SET alpha = '3 deg' WHERE run_id = ? AND alpha = 3"})
            conn.prepare(sql).bind(1, damaged).run();
        const Polar rows = run_points(conn, damaged);
        EXPECT_EXACT(rows.alpha_deg, Eigen::Vector2d(0.0, 4.0));
        EXPECT_EXACT(rows.cd, Eigen::Vector2d(0.01, 0.013));
    }
    p = polar(id);
    ASSERT_TRUE(p);
    EXPECT_EXACT(p->alpha_deg, Eigen::Vector3d(0.0, 1.0, 2.0));
}

TEST(AirfoilSource, SurfacesAndNormalisation) {
    const Eigen::MatrixX2d loop = halvane::testing::naca4(4, 4, 12, 10);
    const auto [upper, lower] = split_surfaces(loop);
    const auto [upper_r, lower_r] = split_surfaces(loop.colwise().reverse().eval());
    EXPECT_EXACT(upper, upper_r);
    EXPECT_EXACT(lower, lower_r);
    EXPECT_EXACT(upper(0, 0), 0.0);
    EXPECT_EXACT(lower(0, 0), 0.0);
    EXPECT_GT(upper.col(1).mean(), lower.col(1).mean());
    for (Eigen::Index i = 1; i < upper.rows(); ++i) EXPECT_GE(upper(i, 0), upper(i - 1, 0));

    const Eigen::MatrixX2d unit = halvane::testing::naca4(0, 0, 12, 10);  // x from 0 to 1
    Eigen::MatrixX2d wide = unit;
    wide.col(0) *= 2.0;
    const Eigen::MatrixX2d n = normalized(wide);
    EXPECT_TRUE(n.col(0).isApprox(unit.col(0)));
    EXPECT_TRUE(n.col(1).isApprox(unit.col(1) / 2.0));
    EXPECT_EXACT(wide.col(0).maxCoeff(), 2.0);  // the input is not changed

    Eigen::MatrixX2d flat(3, 2);
    flat << 0.5, 1e-9, 0.5, 0.0, 0.5, -1e-9;
    const Eigen::MatrixX2d f = normalized(flat);
    EXPECT_EXACT(f.col(0), Eigen::Vector3d::Zero());
    EXPECT_DOUBLE_EQ(f(0, 1), 1.0);
}

TEST(AirfoilSource, SectionsInTheBuiltInLayout) {
    const Eigen::MatrixX2d loop = halvane::testing::naca4(4, 4, 12, 40);
    const Eigen::MatrixX2d s = section_from_points(loop, 0.3);
    ASSERT_EQ(s.rows(), 40);
    EXPECT_EXACT(s(0, 0), 0.0);
    EXPECT_EXACT(s(39, 0), 0.0);
    EXPECT_DOUBLE_EQ(s(19, 0), 0.3);
    EXPECT_DOUBLE_EQ(s(20, 0), 0.3);
    for (int k = 0; k < 20; ++k) {
        EXPECT_NEAR(s(k, 0), 0.3 * (1.0 - std::cos(k * M_PI / 19)) / 2.0, 1e-15);
        EXPECT_EXACT(s(k, 0), s(39 - k, 0));
    }
    EXPECT_NEAR(section_thickness(s), 0.3 * 0.12, 0.3 * 0.002);

    // Either loop direction, and a loop not starting at x = 0, give the same.
    EXPECT_TRUE(section_from_points(loop.colwise().reverse().eval(), 0.3).isApprox(s, 1e-14));
    Eigen::MatrixX2d shifted = loop;
    shifted.col(0).array() += 0.1;
    EXPECT_TRUE(section_from_points(shifted, 0.3).isApprox(s, 1e-12));

    // A thickness target keeps the mean line, a camber target the thickness.
    const Eigen::MatrixX2d thin = section_from_points(loop, 0.3, 20, 0.09);
    EXPECT_NEAR(section_thickness(thin), 0.09 * 0.3, 1e-12);
    EXPECT_TRUE(mean_line(thin).isApprox(mean_line(s), 1e-12));
    const Eigen::MatrixX2d flat = section_from_points(loop, 0.3, 20, std::nullopt, 0.0);
    EXPECT_LT(mean_line(flat).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_NEAR(section_thickness(flat), section_thickness(s), 1e-12);

    // A symmetric airfoil stays symmetric whatever camber is asked for.
    const Eigen::MatrixX2d sym = section_from_points(halvane::testing::naca4(0, 0, 12, 40), 1.0, 20, 0.1, 0.03);
    EXPECT_LT(mean_line(sym).cwiseAbs().maxCoeff(), 1e-12);
}

// Real files of symmetric airfoils carry a mean line of rounding (5e-6 to
// 2e-4 of the chord), which a camber target must not blow up into a
// saw-tooth; a lightly cambered file still takes the target.
TEST(AirfoilSource, CamberTargetsOnRealFiles) {
    HALVANE_NEED_AIRFOIL_DATA("sd8020.dat", "eh0009.dat", "naca66-018.dat", "joukowsk.dat", "naca1408.dat",
                              "goe429.dat");
    struct Case {
        const char* file;
        bool symmetric;
    };
    const Case table[] = {{"sd8020.dat", true},     {"eh0009.dat", true},  {"naca66-018.dat", true},
                          {"joukowsk.dat", true},   {"naca1408.dat", false}, {"goe429.dat", false}};
    for (const Case& c : table) {
        const auto file = airfoil_coordinates::read_coordinates(
            airfoil_coordinates::read_text(halvane::testing::airfoil_data_dir() / c.file), c.file);
        for (int n_pts : {20, 60}) {
            const Eigen::MatrixX2d own = section_from_points(file.points, 1.0, n_pts);
            const Eigen::MatrixX2d s = section_from_points(file.points, 1.0, n_pts, std::nullopt, 0.03);
            EXPECT_NEAR(section_thickness(s), section_thickness(own), 1e-12) << c.file;
            if (c.symmetric) {
                EXPECT_LT(mean_line(s).cwiseAbs().maxCoeff(), 1e-15) << c.file << " " << n_pts;
            } else {
                EXPECT_NEAR(mean_line(s).cwiseAbs().maxCoeff(), 0.03, 1e-12) << c.file << " " << n_pts;
                // The same shape of mean line, only taller.
                const Eigen::VectorXd m = mean_line(own);
                EXPECT_TRUE(mean_line(s).isApprox(m * (0.03 / m.cwiseAbs().maxCoeff()), 1e-12)) << c.file;
            }
        }
    }
}

TEST(AirfoilSource, CatalogueSectionOrNothing) {
    ScopedCatalogue cat;
    const Eigen::MatrixX2d loop = halvane::testing::naca4(4, 4, 12, 40);
    const int64_t id = cat.add_airfoil("NACA 4412", loop);
    const auto s = section(id, 2.0, 12, 0.1);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isApprox(section_from_points(loop, 2.0, 12, 0.1), 1e-12));
    EXPECT_FALSE(section(0, 2.0));
    EXPECT_FALSE(section(id + 1, 2.0));
}
