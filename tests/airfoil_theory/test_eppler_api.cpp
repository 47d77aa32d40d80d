// The front end of the Eppler program: construction, coordinate cards (Selig
// reader, punched deck), MACH and PAN, ALFA, RE and DPIT, the geometry cards,
// the design card and the template table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/xfoil_by_hand.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "eppler_test_checks.h"
#include "common/text.h"
#include "support/test_support.h"
#include "support/eppler_state_access.h"

using EpplerAccess = halvane::eppler::EpplerStateAccess;

namespace ep = halvane::eppler;
using halvane::InvalidValue;
using halvane::testing::TempDir;
using halvane::testing::write_file;

namespace {

void naca(ep::Eppler& e, const char* code = "2412", int n = 81) {
    const auto c = halvane::theodorsen::naca4(code, n, true);
    e.load_coordinates(Eigen::VectorXd(c.x.matrix()), Eigen::VectorXd(c.y.matrix()));
}

// ---------------------------------------------------------------------------
// Object and coordinate cards

TEST(EpplerFrontEnd, ConstructionAndTextForm) {
    ep::Eppler e;
    EXPECT_EQ(e.st.NAMP, "");
    EXPECT_EQ(e.st.NUPRO, 1);
    EXPECT_EXACT(e.st.ABFA, 1.0);
    EXPECT_EXACT(e.st.AGAM(2), 1.0);
    EXPECT_EXACT(e.st.AGAM(3), 1.0);
    EXPECT_EXACT(e.st.AGAM(4), 0.0);
    EXPECT_EXACT(e.st.AGAM(5), 1.0);
    EXPECT_EXACT(e.st.FCT1, 1.0);
    EXPECT_EQ(e.st.IZZ, 1);
    EXPECT_FALSE(e.st.echo);
    EXPECT_EQ(e.repr(), "<Eppler name='' nq=0 alpha0=0.000 cm0=0.0000>");
    EXPECT_EQ(e.report(), "");

    ep::Eppler v({.name = "it's", .number = 7, .verbose_bl = 2});
    EXPECT_EXACT(v.st.AGAM(3), 3.0);
    EXPECT_EQ(v.st.NUPRO, 7);
    EXPECT_EQ(v.repr(), "<Eppler name=\"it's\" nq=0 alpha0=0.000 cm0=0.0000>");
    ep::Eppler b({.name = "a\\b'\"\n"});
    EXPECT_EQ(b.repr(), "<Eppler name='a\\\\b\\'\"\\n' nq=0 alpha0=0.000 cm0=0.0000>");
}

TEST(EpplerFrontEnd, LoadCoordinatesChecksAndResets) {
    ep::Eppler e;
    const std::vector<double> x3{1.0, 0.0, 1.0}, y2{0.0, 0.0};
    EXPECT_INVALID(e.load_coordinates(x3, y2, std::string("A")), "x と y の長さが一致しません");
    EXPECT_EQ(e.st.NAMP, "A");  // stored before the check
    std::vector<double> big(257, 0.5);
    EXPECT_INVALID(e.load_coordinates(big, big), "点数が多すぎます (最大 256)");
    big.resize(256);
    EXPECT_NO_THROW(e.load_coordinates(big, big));
    EXPECT_EQ(e.st.NQ, 256);

    naca(e);
    e.set_mach(0.5);
    naca(e);
    EXPECT_EXACT(e.st.FMACH, 0.0);
    EXPECT_EXACT(e.st.BEMACH, 1.0);
    EXPECT_EQ(e.st.ITP, 0);
    EXPECT_EQ(e.st.MSPLI, 0);
    const auto [x, y] = e.coordinates();
    EXPECT_EQ(x.size(), 81);
    EXPECT_EXACT(x[0], e.st.X(1));
}

TEST(EpplerFrontEnd, SeligReader) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* name;  // given name, or null
        const char* title;
        int points;
    };
    const Case cases[] = {
        {"NACA 2412\n1.0 0.0\n0.5 0.1\n0.0 0.0\n", nullptr, "NACA 2412", 3},
        {"E387\r\n1.0 0.0\r\n0.0 0.0\r\n", nullptr, "E387", 2},
        {"\n  \nMY FOIL  \n1 0\r0 0\r", nullptr, "MY FOIL", 2},
        {"T\n61. 61.\n1.0 2.0\n1.5 0.0\n0.1 0.2 0.3\n", nullptr, "T", 2},
        {"FIRST\nSECOND LINE\n1 0\n", nullptr, "FIRST", 1},
        {"FILE TITLE\n1 0\n", "GIVEN", "GIVEN", 1},
        {"FILE TITLE\n1 0\n", "", "FILE TITLE", 1},
        {"ONLY A TITLE\n", nullptr, "ONLY A TITLE", 0},
        {"1.0 0.0\n0.0 0.0\nLATE TITLE\n", nullptr, "LATE TITLE", 2},
        {"\xEF\xBB\xBF"
         "1.0 0.0\n0.0 0.0\n",
         nullptr,
         "\xEF\xBB\xBF"
         "1.0 0.0",
         1},
        {"BAD \xFF NAME\nnan 0.0\n0.5 inf\n1 0\n", nullptr, "BAD \xEF\xBF\xBD NAME", 1},
    };
    for (const Case& c : cases) {
        const auto path = dir / "foil.dat";
        write_file(path, c.text);
        ep::Eppler e({.name = "OLD"});
        if (c.name) {
            e.load_selig(path, std::string(c.name));
        } else {
            e.load_selig(path);
        }
        EXPECT_EQ(e.st.NAMP, c.title) << c.text;
        EXPECT_EQ(e.st.NQ, c.points) << c.text;
    }
    ep::Eppler e;
    EXPECT_THROW(e.load_selig(dir / "missing.dat"), halvane::FileNotFound);

    // A real catalogue file.
    HALVANE_NEED_AIRFOIL_DATA("e387.dat");
    const auto data = halvane::testing::airfoil_data_dir();
    ep::Eppler real;
    real.load_selig(data / "e387.dat");
    EXPECT_GT(real.st.NQ, 40);
    EXPECT_NE(real.st.NAMP.find("387"), std::string::npos);
}

TEST(EpplerFrontEnd, PunchedDeck) {
    TempDir dir;
    ep::Eppler e({.name = "TEST"});
    const std::vector<double> x{1, 0.5, 0, 0.5, 1}, y{0, 0.1, 0, -0.1, 0};
    e.load_coordinates(x, y);
    halvane::testing::DecimalCommaLocale comma;
    e.write_coordinates(dir / "deck.txt");
    EXPECT_EQ(halvane::testing::read_file(dir / "deck.txt"),
              "OUTPUT FROM SUBROUTINE PUDECK\n"
              "TEST\n"
              "    3    3\n"
              "0.0000000 0.5000000 1.0000000\n"
              "0.0000000 0.1000000 0.0000000\n"
              "0.0000000 0.5000000 1.0000000\n"
              "0.0000000 -0.1000000 0.0000000\n");

    // Blocks of eight values a line; the first of two equal smallest x is
    // the leading edge.
    std::vector<double> xs, ys;
    for (int k = 0; k <= 10; ++k) xs.push_back(1.0 - 0.1 * k), ys.push_back(0.01 * k);
    xs.push_back(0.0), ys.push_back(-0.01);
    for (int k = 1; k <= 10; ++k) xs.push_back(0.1 * k), ys.push_back(-0.01 * k);
    e.load_coordinates(xs, ys);
    e.write_coordinates(dir / "deck2.txt");
    const auto lines = halvane::split_lines(halvane::testing::read_file(dir / "deck2.txt"));
    EXPECT_EQ(lines[2], "   11   12");
    EXPECT_EQ(lines[3].substr(0, 9), "0.0000000");
    EXPECT_EQ(halvane::split_whitespace(lines[3]).size(), 8u);
    EXPECT_EQ(halvane::split_whitespace(lines[4]).size(), 3u);

    ep::Eppler empty;
    EXPECT_THROW(empty.write_coordinates(dir / "none.txt"), InvalidValue);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

// ---------------------------------------------------------------------------
// MACH, PAN, ALFA

TEST(EpplerFrontEnd, MachAndPanelCards) {
    ep::Eppler e({.verbose_panel = 0});
    naca(e);
    e.set_mach(0.6);
    EXPECT_DOUBLE_EQ(e.st.BEMACH, 0.8);
    EXPECT_EQ(e.st.MSPLI, 1);
    EXPECT_EXACT(e.st.XF(5), e.st.X(5));
    e.set_mach(-0.6);
    EXPECT_DOUBLE_EQ(e.st.BEMACH, 0.8);
    // |M| < 1 is checked before anything is stored.
    for (const double m : std::vector<double>{1.0, 1.2, -1.0, NAN}) {
        EXPECT_INVALID(e.set_mach(m), "Mach 数は絶対値が 1 未満になるように指定してください");
        EXPECT_EXACT(e.st.FMACH, -0.6);
    }
    e.set_mach(0.0);
    EXPECT_EXACT(e.st.BEMACH, 1.0);

    const ep::PanelResult p = e.panel_method();
    EXPECT_EQ(e.st.ITP, 2);
    EXPECT_EXACT(p.alpha0_deg, e.st.ALN);
    EXPECT_EXACT(e.st.DARG, e.st.ALN);
    EXPECT_GT(p.alpha0_deg, 1.5);  // NACA 2412: zero lift at about -2 degrees
    EXPECT_EXACT(e.results().panel.back().gamma, p.gamma);
    e.panel_method();
    EXPECT_EQ(e.results().panel.size(), 2u);

    // The compressible pass belongs to the flow solution: a Mach number
    // given after the PAN card gives the lift and moment of the same Mach
    // number given before it, and going back to 0 the incompressible ones.
    ep::Eppler before({.verbose_panel = 0});
    naca(before);
    before.set_mach(0.5);
    const ep::VelocityDistribution vb = before.analyze({4.0}, false, true);
    ep::Eppler after({.verbose_panel = 0});
    naca(after);
    const ep::VelocityDistribution v0 = after.analyze({4.0}, false, true);
    after.set_mach(0.5);
    const ep::VelocityDistribution va = after.analyze({4.0}, false, true);
    EXPECT_NEAR(va.cl[0], vb.cl[0], 1e-9);
    EXPECT_NEAR(va.cm[0], vb.cm[0], 1e-9);
    after.set_mach(0.0);
    const ep::VelocityDistribution vz = after.analyze({4.0}, false, true);
    EXPECT_NEAR(vz.cl[0], v0.cl[0], 1e-9);
    EXPECT_NEAR(vz.cm[0], v0.cm[0], 1e-9);
}

// XFOIL's coefficient `column` (run by hand, inviscid, 160 panels) of the
// NACA section `code` at 2 degrees and Mach `mach` over the one at Mach 0.
double xfoil_ratio(const std::filesystem::path& dir, const std::string& code, double mach, const char* column) {
    auto value = [&](double m) -> double {
        const auto polar = halvane::testing::xfoil_by_hand(
            dir, {"NACA " + code, "PPAR", "N 160", "", "", "", "OPER", "MACH " + halvane::format_g(m), "PACC",
                  "hand_polar.txt", "", "ALFA 2", "PACC", "", "QUIT"});
        for (size_t j = 0; j < polar.columns.size(); ++j) {
            if (polar.columns[j] == column && polar.table.rows() == 1) return polar.table(0, static_cast<Eigen::Index>(j));
        }
        ADD_FAILURE() << "XFOIL by hand gave no " << column << " for NACA " << code << " at M " << m;
        return NAN;
    };
    return value(mach) / value(0.0);
}

// Lift, moment and pressures under the compressibility correction, against
// the closed forms of Prandtl-Glauert and Karman-Tsien and XFOIL by hand
// (inviscid, Karman-Tsien) on NACA 0012 and 2412 at 2 degrees to the chord.
// The contour is stretched by BEMACH (Goethert's rule), so the free stream
// must be turned with it: the lift then grows about as 1/sqrt(1 - M^2), not
// as 1/(1 - M^2).
TEST(EpplerFrontEnd, CompressibleLiftMomentAndPressures) {
    HALVANE_NEED_XFOIL();
    TempDir dir;
    for (const char* code : {"0012", "2412"}) {
        ep::Eppler inc({.verbose_panel = 0});
        naca(inc, code);
        const ep::VelocityDistribution vi = inc.analyze({2.0}, true, true);
        for (const double m : {0.2, 0.4, 0.5}) {
            SCOPED_TRACE(std::string("NACA ") + code + " M " + std::to_string(m));
            ep::Eppler comp({.verbose_panel = 0});
            naca(comp, code);
            comp.set_mach(m);
            const ep::VelocityDistribution vc = comp.analyze({2.0}, true, true);
            const double b = std::sqrt(1.0 - m * m);
            // Lift: not below Prandtl-Glauert by more than 1.5 %, not above
            // XFOIL's Karman-Tsien value (itself above Prandtl-Glauert).
            const double ratio = vc.cl[0] / vi.cl[0];
            const double xfoil = xfoil_ratio(dir.path(), code, m, "CL");
            EXPECT_GT(ratio, (1.0 / b) * (1.0 - 0.015));
            EXPECT_LT(ratio, xfoil + 0.005) << "Prandtl-Glauert " << 1.0 / b;
            // Moment of the cambered section about the quarter chord, as XFOIL's.
            if (code[0] != '0') {
                EXPECT_NEAR(vc.cm[0] / vi.cm[0], xfoil_ratio(dir.path(), code, m, "CM"), 0.01);
            }
            // Pressures over the middle of both surfaces: the change from the
            // incompressible value is the Karman-Tsien one to within a half.
            for (Eigen::Index n = 0; n < vi.x.size(); ++n) {
                if (vi.x[n] < 0.2 || vi.x[n] > 0.8) continue;
                const double cp = vi.values(n, 0);
                const double kt = cp / (b + m * m / (1.0 + b) * cp / 2.0);
                EXPECT_NEAR(vc.values(n, 0), kt, 0.5 * std::fabs(kt - cp) + 0.005)
                    << "x " << vi.x[n] << " y " << vi.y[n] << " incompressible " << cp;
            }
        }
    }
}

TEST(EpplerFrontEnd, AnalyzeSolvesOnlyWhenNeeded) {
    ep::Eppler e({.name = "N2412", .verbose_panel = 0});
    naca(e);
    const ep::VelocityDistribution a = e.analyze({0.0, 4.0}, false, true, true, true);
    EXPECT_EQ(e.results().panel.size(), 1u);
    e.analyze({2.0});
    EXPECT_EQ(e.results().panel.size(), 1u);
    EXPECT_EQ(e.st.MOMAG, 0);
    // Lift of a NACA 2412: about 2 pi (alpha - alpha0) and 0.11/degree.
    EXPECT_NEAR(a.cl[1] - a.cl[0], 4.0 * 2.0 * M_PI * M_PI / 180.0, 0.05);
    EXPECT_LT(a.cm[0], -0.03);
    // The moment table comes before the velocity table.
    const std::string r = e.report();
    EXPECT_LT(r.find("MOMENTS, CM REL."), r.find("V-DISTRIBUTIONS"));

    ep::AngleList fifteen(15, 1.0);
    EXPECT_INVALID(e.analyze(fifteen, false, false, false, true), "迎角は最大 14 個です");
    EXPECT_EQ(e.st.MOMAG, 1);

    // New coordinates: solved again.
    naca(e, "0012");
    e.analyze({1.0});
    EXPECT_EQ(e.results().panel.size(), 2u);
}

TEST(EpplerFrontEnd, SurfaceVelocity) {
    ep::Eppler e({.verbose_panel = 0});
    naca(e, "0012", 61);
    EXPECT_THROW(e.surface_velocity(2.0, 5), InvalidValue);  // no solution yet
    e.analyze({0.0, 4.0, 8.0});
    const double cl_before = e.st.CRL(1);
    const double v = e.surface_velocity(2.0, 10);
    EXPECT_EQ(e.st.NAL, 3);
    EXPECT_EXACT(e.st.ALV(1), 2.0);
    EXPECT_EXACT(e.st.CRL(1), cl_before);
    EXPECT_GT(v, 0.0);
    EXPECT_LT(e.surface_velocity(2.0, 50), 0.0);  // lower surface: signed
    EXPECT_THROW(e.surface_velocity(2.0, 0), InvalidValue);
    EXPECT_THROW(e.surface_velocity(2.0, 62), InvalidValue);
}

// ---------------------------------------------------------------------------
// RE and DPIT

TEST(EpplerFrontEnd, BoundaryLayerCardSettings) {
    ep::Eppler e({.verbose_panel = 0});
    naca(e, "0012", 61);
    EXPECT_INVALID(e.boundary_layer({1e6}), "先に analyze() で迎角を設定してください");
    ep::Eppler::BoundaryLayerOptions o;
    o.alphas = ep::AngleList{};
    EXPECT_INVALID(e.boundary_layer({1e6}, o), "先に analyze() で迎角を設定してください");

    e.analyze({1.0, 3.0}, true, false, false, true);
    o = {};
    o.x_transition = std::vector<double>{0.3, 0.4};
    auto recs = e.boundary_layer({2e5, 5e5, 1e6}, o);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(e.st.JR, 3);
    EXPECT_EQ(e.st.JP, 3);
    EXPECT_EQ(e.st.MUJ(1), 4);
    EXPECT_EQ(e.st.MUJ(3), 4);
    EXPECT_EQ(e.st.MUJ(4), 0);
    EXPECT_EXACT(e.st.XTRI(2), 0.4);
    EXPECT_EXACT(e.st.XTRI(3), 0.0);
    EXPECT_EQ(e.st.MSPLI, 0);
    EXPECT_EQ(recs[0].re.size(), 3u);

    o.x_transition = std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    e.boundary_layer({1e6}, o);
    EXPECT_EXACT(e.st.XTRI(4), 0.4);
    e.boundary_layer({1e6});
    EXPECT_EXACT(e.st.XTRI(1), 0.0);

    EXPECT_INVALID(e.boundary_layer({}), "Reynolds 数は 1..5 個");
    EXPECT_INVALID(e.boundary_layer({1e5, 2e5, 3e5, 4e5, 5e5, 6e5}), "Reynolds 数は 1..5 個");
    EXPECT_EQ(e.boundary_layer({1e5, 2e5, 3e5, 4e5, 5e5}).size(), 2u);
    // Nonsense Reynolds numbers and short criterion lists are refused.
    EXPECT_INVALID(e.boundary_layer({1e5, 0.0}), "Reynolds 数は正の値で指定してください");
    EXPECT_INVALID(e.boundary_layer({-1e5}), "Reynolds 数は正の値で指定してください");
    o = {};
    o.mu = std::vector<int>{4};
    EXPECT_INVALID(e.boundary_layer({1e5, 2e5}, o),
                   "遷移条件 mu は Reynolds 数と同じ個数だけ指定してください");
    o.mu = std::vector<int>{4, 2, 7};
    recs = e.boundary_layer({1e5, 2e5}, o);
    EXPECT_EQ(recs[0].re.at(2e5).mu, 2);

    // One angle of the list, or none.
    o = {};
    o.single_alpha = 2;
    recs = e.boundary_layer({1e6}, o);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_NEAR(recs[0].alpha, 3.0, 1e-12);
    o.single_alpha = 0;
    EXPECT_TRUE(e.boundary_layer({1e6}, o).empty());
    o.single_alpha = 3;
    EXPECT_THROW(e.boundary_layer({1e6}, o), InvalidValue);

    // A new angle list: analysed with speed ratios and no moments.
    o = {};
    o.alphas = ep::AngleList{2.0};
    o.relative_to_chord = true;
    recs = e.boundary_layer({1e6}, o);
    EXPECT_EQ(e.st.MOMAG, 0);
    EXPECT_EQ(e.st.ITIT1, 1);
    EXPECT_EXACT(recs[0].alpha, 2.0);

    // A changed contour without a new solution is refused.
    e.scale_thickness(10.0);
    EXPECT_THROW(e.boundary_layer({1e6}), InvalidValue);
}

TEST(EpplerFrontEnd, DisplacementIterationCodes) {
    ep::Eppler e;
    e.displacement_iteration(3);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(e.st.NAIT(k), 302);
    e.displacement_iteration(3, 4, 1);
    EXPECT_EQ(e.st.NAIT(1), 324);
    e.displacement_iteration(3, 2, -1, 0.02);
    EXPECT_EQ(e.st.NAIT(4), 302);
    EXPECT_EQ(e.st.NAIT(5), -200);
    e.displacement_iteration(3, 2, -1, 0.00005);
    EXPECT_EQ(e.st.NAIT(5), 0);
}

// ---------------------------------------------------------------------------
// Geometry cards

TEST(EpplerFrontEnd, FlapAndHinge) {
    ep::Eppler e({.verbose_panel = 0});
    naca(e, "0012", 81);
    e.deflect_flap(20.0, 0.05, 0.02, 0.02, 10.0);
    EXPECT_EXACT(e.st.FLCH, 20.0);
    EXPECT_DOUBLE_EQ(e.st.XDA, 0.8);
    EXPECT_DOUBLE_EQ(e.st.YDA, 0.05);
    EXPECT_EQ(e.st.MSPLI, 1);
    EXPECT_EQ(e.st.ITP, 0);
    const double dlt = e.st.DLT, dltu = e.st.DLTU;
    e.deflect_flap(20.0, 0.05, 0.02, 0.02, 10.0);
    EXPECT_DOUBLE_EQ(e.st.DLT, dlt + 10.0);
    EXPECT_DOUBLE_EQ(e.st.DLTU, dltu - 10.0);
    // The deflected trailing edge lies below the chord line.
    EXPECT_LT(e.st.Y(1), -0.05);
    // The second flap measures its chord on the deflected contour.
    EXPECT_LT(e.st.XDA, 0.8);
    e.set_hinge_moment_reference(2);
    EXPECT_EXACT(EpplerAccess::moment_XDS(e.st), e.st.XDA);
    EXPECT_EQ(EpplerAccess::moment_KS(e.st), 2);

    // A contour of chord 2 doubles the hinge position.
    ep::Eppler big;
    const auto c = halvane::theodorsen::naca4("0012", 81, true);
    big.load_coordinates(Eigen::VectorXd(2.0 * c.x.matrix()), Eigen::VectorXd(2.0 * c.y.matrix()));
    big.deflect_flap(20.0, 0.05, 0.02, 0.02, 5.0);
    EXPECT_DOUBLE_EQ(big.st.XDA, 1.6);
    EXPECT_DOUBLE_EQ(big.st.YDA, 0.1);

    ep::Eppler empty;
    EXPECT_THROW(empty.deflect_flap(20.0, 0.0, 0.0, 0.0, 5.0), InvalidValue);
}

// A refused flap keeps the whole state: the contour, the hinge and the
// trailing-edge angles, and so the viscous lift of the next analysis.
TEST(EpplerFrontEnd, RefusedFlapKeepsTheState) {
    ep::Eppler e({.verbose_panel = 0});
    naca(e, "0012", 81);
    e.analyze({4.0}, false, true);
    const double cl = e.boundary_layer({1e6})[0].re.at(1e6).cl;
    const double dlt = e.st.DLT, dltu = e.st.DLTU, xda = e.st.XDA, yda = e.st.YDA;
    const auto [x0, y0] = e.coordinates();
    // The hinge lies behind the trailing edge.
    EXPECT_THROW(e.deflect_flap(-20.0, 0.0, 0.02, 0.02, 10.0), InvalidValue);
    EXPECT_EXACT(e.st.DLT, dlt);
    EXPECT_EXACT(e.st.DLTU, dltu);
    EXPECT_EXACT(e.st.XDA, xda);
    EXPECT_EXACT(e.st.YDA, yda);
    EXPECT_EXACT(e.st.FLCH, 0.0);
    EXPECT_EXACT(e.st.DEFLG, 0.0);
    const auto [x1, y1] = e.coordinates();
    EXPECT_EXACT(x1, x0);
    EXPECT_EXACT(y1, y0);
    e.analyze({4.0}, false, true);
    EXPECT_NEAR(e.boundary_layer({1e6})[0].re.at(1e6).cl, cl, 1e-9);
}

// The lift a plain flap adds at a fixed angle to the chord, against thin-
// airfoil theory, dCL = 2 (pi - theta + sin theta) delta with cos theta =
// 2 E - 1 for a flap of chord ratio E (a 12 % section gives some 10 % more).
// Without rounding the two ends of the inner-side junction meet, and the
// panel solution on those coincident points was far off, even of the wrong
// sign (E 0.1: +0.18 for -5 deg, 0.87 for +5 deg against -+0.22): such a
// flap is refused.
TEST(EpplerFrontEnd, FlapLiftFollowsThinAirfoilTheory) {
    struct Case {
        double chord_ratio, deflection_deg, arc;
    };
    for (const Case k : {Case{0.1, 5.0, 0.01}, Case{0.1, -5.0, 0.01}, Case{0.25, 10.0, 0.03},
                         Case{0.1, 5.0, 0.0}, Case{0.1, -5.0, 0.0}, Case{0.25, 10.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "E " << k.chord_ratio << " deflection " << k.deflection_deg
                                        << " rounding " << k.arc);
        ep::Eppler e({.verbose_panel = 0});
        naca(e, "0012", 121);
        const double cl0 = e.analyze({0.0}, false, true).cl[0];
        if (k.arc == 0.0) {
            const double dlt = e.st.DLT;
            EXPECT_THROW(e.deflect_flap(100.0 * k.chord_ratio, 0.0, k.arc, k.arc, k.deflection_deg), InvalidValue);
            EXPECT_EXACT(e.st.DLT, dlt);
            continue;
        }
        e.deflect_flap(100.0 * k.chord_ratio, 0.0, k.arc, k.arc, k.deflection_deg);
        const double theta = std::acos(2.0 * k.chord_ratio - 1.0);
        const double thin = 2.0 * (std::numbers::pi - theta + std::sin(theta)) * k.deflection_deg * std::numbers::pi / 180.0;
        const double dcl = e.analyze({0.0}, false, true).cl[0] - cl0;
        EXPECT_GT(dcl / thin, 1.0);
        EXPECT_LT(dcl / thin, 1.2);
    }
}

TEST(EpplerFrontEnd, ThicknessScaleAndSymmetry) {
    ep::Eppler e;
    naca(e, "0010", 81);
    EXPECT_NEAR(e.thickness(), 0.10, 2e-3);
    const double y10 = e.st.Y(10);
    e.scale_thickness(12.0);
    EXPECT_NEAR(e.st.Y(10), y10 * 1.2, 1e-3 * std::fabs(y10));
    EXPECT_EQ(e.st.ITP, 0);
    ep::Eppler twice;
    const auto c = halvane::theodorsen::naca4("0010", 81, true);
    twice.load_coordinates(Eigen::VectorXd(2.0 * c.x.matrix()),
                           Eigen::VectorXd(2.0 * c.y.matrix()));
    EXPECT_NEAR(twice.thickness(), 0.10, 2e-3);

    ep::Eppler cambered({.verbose_panel = 0});
    naca(cambered, "4412", 81);
    cambered.analyze({0.0});
    cambered.symmetrize();
    EXPECT_EQ(cambered.st.ITP, 0);
    cambered.analyze({0.0});
    EXPECT_NEAR(cambered.st.ALN, 0.0, 0.1);

    ep::Eppler empty;
    EXPECT_THROW(empty.thickness(), InvalidValue);
    EXPECT_THROW(empty.scale_thickness(10.0), InvalidValue);
    EXPECT_THROW(empty.symmetrize(), InvalidValue);
}

TEST(EpplerFrontEnd, PointDeletion) {
    ep::Eppler e;
    std::vector<double> x(100), y(100);
    for (int k = 0; k < 100; ++k) x[k] = k, y[k] = -k;
    e.load_coordinates(x, y);
    e.st.ITP = 2;
    e.delete_points({{5, 2}});
    EXPECT_EQ(e.st.NQ, 98);
    EXPECT_EXACT(e.st.X(5), 6.0);  // old point 7
    EXPECT_EXACT(e.st.X(98), 99.0);
    EXPECT_EQ(e.st.ITP, 0);
    e.delete_points({{5, 1}, {5, 1}});
    EXPECT_EQ(e.st.NQ, 96);
    EXPECT_EXACT(e.st.X(5), 8.0);
    e.st.MSPLI = 1;
    e.st.ITP = 2;
    e.delete_points({});
    EXPECT_EQ(e.st.MSPLI, 0);
    EXPECT_EQ(e.st.ITP, 0);
    // Ranges outside the contour are refused before anything moves.
    for (const ep::PointDeletion d : {ep::PointDeletion{0, 1}, ep::PointDeletion{97, 1},
                                      ep::PointDeletion{95, 3}, ep::PointDeletion{3, 0}}) {
        EXPECT_INVALID(e.delete_points({d}), "削除する点の範囲が輪郭の点番号 1..96 を外れています");
        EXPECT_EQ(e.st.NQ, 96);
    }
}

TEST(EpplerFrontEnd, PointInsertion) {
    ep::Eppler e;
    naca(e, "0012", 61);
    e.st.ITP = 2;
    e.insert_points({});
    EXPECT_EQ(e.st.MSPLI, 1);
    EXPECT_EQ(e.st.ITP, 0);
    e.insert_points({{10, 3, 0.0}, {0, 1, 0.55}});
    EXPECT_EQ(e.st.NQ, 65);
    EXPECT_EQ(e.st.MSPLI, 1);
    // The inserted points lie between their neighbours.
    EXPECT_LT(e.st.X(11), e.st.X(10));
    EXPECT_GT(e.st.X(13), e.st.X(14));

    // At most 260 points: a contour of 256 takes four more, not five.
    ep::Eppler full;
    naca(full, "0012", 255);
    ASSERT_EQ(full.st.NQ, 255);
    EXPECT_INVALID(full.insert_points({{100, 6, 0.0}}), "点を挿入すると点数が最大 260 を超えます");
    EXPECT_EQ(full.st.NQ, 255);
    full.insert_points({{100, 5, 0.0}});
    EXPECT_EQ(full.st.NQ, 260);
    EXPECT_THROW(full.insert_points({{0, 1, 0.5}}), InvalidValue);
    EXPECT_THROW(e.insert_points({{-1, 1, 0.5}}), InvalidValue);
    EXPECT_THROW(e.insert_points({{65, 1, 0.5}}), InvalidValue);
    EXPECT_THROW(e.insert_points({{3, 0, 0.5}}), InvalidValue);
}

// ---------------------------------------------------------------------------
// Design card and templates

TEST(EpplerFrontEnd, DesignCard) {
    ep::Eppler e({.name = "INVERSE DESIGN", .verbose_design = 0, .verbose_panel = 0});
    e.st.XDA = 0.7;
    e.st.FLCH = 30.0;
    const ep::DesignSummary s = e.design({{12, 10.0}, {24, 8.0}, {0, 6.0}, {44, -1.0}, {60, -3.0}},
                                         {10, 15, 2, 2.0, 0.7}, {10, 10, 2, 2.0, 0.8});
    EXPECT_EXACT(e.st.ANI(1), 12.0);
    EXPECT_EXACT(e.st.ANI(5), 60.0);
    EXPECT_EXACT(e.st.ALFR(3), 6.0);
    EXPECT_EXACT(e.st.ALFR(5), -3.0);
    EXPECT_EXACT(e.st.ALFR(6), 0.0);
    EXPECT_EQ(e.st.JST, 3);
    EXPECT_EQ(e.st.JAB, 5);
    EXPECT_EXACT(e.st.PURES(2), 15.0);
    EXPECT_EXACT(e.st.PURES(10), 0.8);
    EXPECT_EQ(e.st.ITP, 1);
    EXPECT_EXACT(e.st.XDA, 0.0);
    EXPECT_EXACT(e.st.FLCH, 0.0);
    EXPECT_EQ(s.nq, e.st.NQ);
    EXPECT_GT(s.thickness_percent, 3.0);
    ASSERT_TRUE(e.results().inverse.has_value());
    EXPECT_EQ(e.results().inverse->at("nq").get<int>(), s.nq);
    // Later cards work on the designed airfoil, from its design speeds.
    const ep::VelocityDistribution vd = e.analyze({std::nullopt, 4.0});
    EXPECT_EQ(e.results().panel.size(), 0u);
    EXPECT_EXACT(vd.alphas_internal[0], e.st.ALFA_STAR(1));
    const auto recs = e.boundary_layer({1e6});
    EXPECT_EQ(recs.size(), 2u);
}

TEST(EpplerFrontEnd, DesignCardRefusals) {
    ep::Eppler e({.verbose_design = 0});
    const std::vector<double> up{10, 15, 2, 2.0, 0.7}, lo{10, 10, 2, 2.0, 0.8};
    EXPECT_INVALID(e.design({{12, 10.0}, {60, -3.0}}, up, lo, 0, 0.0, 0.0, 1, std::string("N")),
                   "nu_alpha に nu=0 の要素 (上面/下面の境界) が必要です");
    EXPECT_EQ(e.st.NAMP, "N");
    EXPECT_EXACT(e.st.ANI(2), 60.0);
    EXPECT_INVALID(e.design({{12, 10.0}, {0, 6.0}, {60, -3.0}}, {10, 15, 2, 2.0}, lo),
                   "upper / lower は 5 要素 (lambda*, lambda, ifr, p3, p4)");
    EXPECT_EQ(e.st.JST, 2);
    // A second boundary element ends the list; 0.0004 rounds to a boundary.
    EXPECT_THROW(e.design({{12, 10.0}, {0.0004, 6.0}, {60, -3.0}, {0, 1.0}, {70, 2.0}},
                          {10, 15, 2, 2.0, -0.0005}, {10, 10, 2, 2.0, 0.12345}),
                 std::exception);
    EXPECT_EQ(e.st.JAB, 3);
    EXPECT_EQ(e.st.JST, 2);
    EXPECT_EXACT(e.st.PURES(5), -0.001);
    EXPECT_EXACT(e.st.PURES(10), 0.123);
    // At most 28 segments.
    std::vector<std::pair<double, double>> many{{0, 1.0}};
    for (int k = 1; k <= 28; ++k) many.emplace_back(2.0 * k, 1.0);
    EXPECT_INVALID(e.design(many, up, lo), "TRA1 の区分は最大 28 個です");
    EXPECT_EXACT(e.st.ANI(28), 54.0);
}

TEST(EpplerFrontEnd, RecoveryRegionsAreJudgedInScaledDivisions) {
    // The card factor scales the recovery regions with the segment ends: on
    // 60 card divisions at factor 2 (120 divisions) a region of 35 card steps
    // covers 70 divisions, beyond half the circle, as it does at factor 1.
    // Such a region once passed and gave a design of 98 % thickness and a
    // zero-lift angle of -35 degrees (lambda 45) or a contour closed only by
    // a correction of 19 % of the chord (lambda* 35).
    const std::vector<std::pair<double, double>> cards{
        {12, 10.0}, {24, 8.0}, {0, 6.0}, {44, -1.0}, {60, -3.0}};
    const std::string star_upper =
        "上面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください";
    const std::string star_lower =
        "下面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください";
    const std::string region_upper =
        "上面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)";
    const std::string region_lower =
        "下面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)";
    struct Case {
        double factor;
        std::vector<double> upper, lower;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {1.0, {35, 15, 0, 0.55, 1.0}, {10, 10, 0, 0.45, 1.0}, star_upper},
        {2.0, {35, 15, 0, 0.55, 1.0}, {10, 10, 0, 0.45, 1.0}, star_upper},
        {2.0, {30, 15, 0, 0.55, 1.0}, {10, 10, 0, 0.45, 1.0}, star_upper},
        {2.0, {10, 45, 0, 0.55, 1.0}, {10, 10, 0, 0.45, 1.0}, region_upper},
        {2.0, {10, 15, 0, 0.55, 1.0}, {40, 10, 0, 0.45, 1.0}, star_lower},
        {2.0, {10, 15, 0, 0.55, 1.0}, {10, 30, 0, 0.45, 1.0}, region_lower},
    };
    for (const Case& c : cases) {
        ep::Eppler e({.absz_factor = c.factor, .verbose_design = 0});
        EXPECT_INVALID(e.design(cards, c.upper, c.lower), c.refusal);
    }
    // Regions within half the scaled circle are designed, scaled.
    ep::Eppler e({.absz_factor = 2.0, .verbose_design = 0});
    const ep::DesignSummary s =
        e.design(cards, {10, 15, 0, 0.55, 1.0}, {10, 10, 0, 0.45, 1.0});
    EXPECT_EQ(s.nq, 121);
    EXPECT_NEAR(s.lambda_star[0], 20.0, 1e-12);
    EXPECT_NEAR(s.lambda[0], 30.0, 1e-12);
}

TEST(EpplerFrontEnd, TemplateTable) {
    ep::Eppler e;
    naca(e, "0012", 41);
    const ep::TemplateTable t = e.template_table({100.0, 200.0, 100.0});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EXACT(t.keys(), (std::vector<double>{100.0, 200.0}));
    EXPECT_DOUBLE_EQ(t.at(200.0).first[5], 2.0 * t.at(100.0).first[5]);
    EXPECT_DOUBLE_EQ(t.at(200.0).second[5], 200.0 * e.st.Y(6));
    ASSERT_EQ(e.results().templates.size(), 1u);
    EXPECT_EXACT(e.results().templates[0].chords, (std::vector<double>{100.0, 200.0, 100.0}));
    EXPECT_TRUE(e.template_table({}).empty());
    EXPECT_EQ(e.results().templates.size(), 2u);
}

}  // namespace
