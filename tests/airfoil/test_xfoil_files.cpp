// XFOIL run records and the working files the driver exchanges with XFOIL.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "airfoil/xfoil_interface.h"
#include "airfoil/xfoil_session.h"
#include "common/number_text.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::xfoil;
using halvane::testing::TempDir;
using halvane::testing::write_file;

namespace {

std::string write(const TempDir& dir, const std::string& name, const std::string& text) {
    const auto path = dir / name;
    write_file(path, text);
    return path.string();
}

std::string rows(int n, const char* format, double scale = 0.01) {
    std::string out;
    for (int i = 0; i < n; ++i) out += cformat(format, 1.0 - i * scale, 0.001 * i, -0.1 * i);
    return out;
}

}  // namespace

// ------------------------------------------------------------------ records

TEST(XfoilRecords, SweepValues) {
    RunConfig cfg;
    auto values = cfg.sweep_values();
    ASSERT_EQ(values.size(), 17u);
    EXPECT_EXACT(values.front(), -4.0);
    EXPECT_EXACT(values.back(), 12.0);

    struct Case {
        double start, end, step;
        std::vector<double> expected;
    };
    for (const auto& c : std::vector<Case>{
             {12, -4, 2, {12, 10, 8, 6, 4, 2, 0, -2, -4}},
             {12, -4, -2, {12, 10, 8, 6, 4, 2, 0, -2, -4}},
             {0, -3, 1, {0, -1, -2, -3}},
             {0, 1, 0.3, {0, 0.3, 0.6, 0.9}},
             {0, 1, 0.1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
             {0.1234567, 5, 0, {0.1234567}},
             {0.1234567, 0.1234567, 1, {0.1234567}},
             {0.1234567, 1.1234567, 1, {0.123457, 1.123457}},
         }) {
        cfg.start = c.start;
        cfg.end = c.end;
        cfg.step = c.step;
        EXPECT_EXACT(cfg.sweep_values(), c.expected) << c.start << " " << c.end << " " << c.step;
    }
}

TEST(XfoilRecords, Labels) {
    RunConfig cfg;
    EXPECT_EQ(cfg.label(), "NACA 0012 / Re=1e+06 N=9");
    cfg.source = "file";
    cfg.dat_path = "C:\\work\\sample.dat";
    cfg.reynolds = 250000;
    cfg.ncrit = 11.5;
    EXPECT_EQ(cfg.label(), "sample.dat / Re=2.5e+05 N=11.5");
    cfg.viscous = false;
    EXPECT_EQ(cfg.label(), "sample.dat / 非粘性");
    cfg.mach = 0.3;
    cfg.flow_type = 2;
    EXPECT_EQ(cfg.label(), "sample.dat / 非粘性 M=0.3 TYPE2");
    cfg.dat_path = "C:sample.dat";
    cfg.airfoil_label = "My foil";
    EXPECT_EQ(cfg.label(), "My foil / 非粘性 M=0.3 TYPE2");
    cfg.airfoil_label.clear();
    cfg.dat_path = "/home/u/foils/e387.dat";
    EXPECT_EQ(cfg.label().substr(0, 8), "e387.dat");
}

TEST(XfoilRecords, PointTitlesAlphaAndColumns) {
    OperPoint p(0.5);
    EXPECT_TRUE(std::isnan(p.alpha()));
    EXPECT_EQ(p.title("cl"), "CL = 0.5  (未収束)");
    EXPECT_EQ(p.title("cli"), "CLi = 0.5  (未収束)");
    EXPECT_EQ(p.title("other"), "値 = 0.5  (未収束)");
    p.converged = true;
    p.values["alpha"] = 2.0;
    p.values["CL"] = 0.45678;
    EXPECT_EQ(p.title("alpha"), "alpha = 2.000   CL = 0.4568   CD = nan");
    p.values["CD"] = 0.00789;
    EXPECT_EQ(p.title("alpha"), "alpha = 2.000   CL = 0.4568   CD = 0.00789");
    EXPECT_EXACT(p.alpha(), 2.0);

    RunResult r("l", RunConfig{});
    EXPECT_FALSE(r.column("CL"));
    EXPECT_TRUE(r.converged_points().empty());
    r.columns = {"alpha", "CL"};
    r.polar = Table(2, 2);
    r.polar << 0, 0.1, 2, 0.3;
    EXPECT_EXACT(*r.column("CL"), Eigen::Vector2d(0.1, 0.3));
    EXPECT_FALSE(r.column("CD"));
    r.points = {p, OperPoint(1.0)};
    EXPECT_EQ(r.converged_points().size(), 1u);
    RunResult fresh1, fresh2;
    fresh1.points.emplace_back(1.0);
    EXPECT_TRUE(fresh2.points.empty());
}

// ----------------------------------------------------------- number scanner

TEST(XfoilFiles, NumberScanner) {
    EXPECT_EXACT(scan_numbers("NACA 0012"), std::vector<double>{12});
    EXPECT_EXACT(scan_numbers("0.5e0 -1D-2"), (std::vector<double>{0.5, -0.01}));
    EXPECT_EXACT(scan_numbers("Re =     1.000 e 6"), (std::vector<double>{1.0, 6.0}));
    EXPECT_EXACT(scan_numbers("1.  .5 +3 -.25E+1 4e"), (std::vector<double>{1.0, 0.5, 3, -2.5, 4}));
    EXPECT_EXACT(scan_numbers("- + . e5 x"), (std::vector<double>{5}));
    EXPECT_TRUE(scan_numbers("").empty());
}

// ---------------------------------------------------- coordinate file reader

TEST(XfoilFiles, FirstLineNameRules) {
    TempDir dir;
    const std::string pts = rows(10, "%.4f %.4f\n");
    struct Case {
        std::string first;
        std::string name;
        int points;
    };
    for (const auto& c : std::vector<Case>{
             {"NACA 0012", "NACA 0012", 10},
             {"NACA 2412 12%", "NACA 2412 12%", 10},
             {"1.0 0.0", "f", 11},
             {"0.95e0 5D-3", "f", 11},
             {"2412 12", "f", 10},  // far from the outline: text, not a point
         }) {
        const auto [name, coords] = parse_airfoil_dat(write(dir, "f.dat", c.first + "\n" + pts));
        EXPECT_EQ(name, c.name) << c.first;
        EXPECT_EQ(coords.rows(), c.points) << c.first;
        if (c.points == 11) {
            EXPECT_EXACT(coords(0, 0), scan_numbers(c.first)[0]) << c.first;
        }
    }
    const auto [n2, c2] = parse_airfoil_dat(write(dir, "e387.dat", pts));
    EXPECT_EQ(n2, "e387");
    EXPECT_EXACT(c2(1, 1), 0.001);
}

TEST(XfoilFiles, PointFilterAndCounts) {
    TempDir dir;
    const std::string nine = rows(9, "%.4f %.4f\n");
    try {
        parse_airfoil_dat(write(dir, "a.dat", "name\n" + nine));
        FAIL();
    } catch (const XfoilError& e) {
        EXPECT_EQ(std::string(e.what()), "座標点が足りません (9 点、最低 10 点必要です): " + (dir / "a.dat").string());
    }
    // A third number is ignored; points far from the outline at its ends are
    // text, also without a text line between.
    const std::string spread = rows(9, "%.4f %.4f\n", 0.1);
    const auto [n, c] = parse_airfoil_dat(write(dir, "b.dat", "name\n" + spread + "0.5 0.02 0.7\n10000 0.1\n3\n0.5 12345\n"));
    ASSERT_EQ(c.rows(), 10);
    EXPECT_EXACT(c(9, 0), 0.5);
    EXPECT_EXACT(c(9, 1), 0.02);
    EXPECT_THROW(parse_airfoil_dat(write(dir, "c.dat", "  \n\n\t\n")), XfoilError);
    EXPECT_THROW(parse_airfoil_dat((dir / "missing.dat").string()), FileNotFound);
}

TEST(XfoilFiles, LednicerOrder) {
    TempDir dir;
    // Upper (0,0) (0.5,0.05) (1,0), then lower (0,0) (0.5,-0.04) (1,0), padded
    // on each surface so that the file holds 10 points or more.
    const std::string text =
        "led\n0 0\n0.25 0.04\n0.5 0.05\n0.75 0.03\n0.9 0.01\n1 0\n0 0\n0.25 -0.03\n0.5 -0.04\n0.75 -0.02\n1 0\n";
    const auto [name, c] = parse_airfoil_dat(write(dir, "l.dat", text));
    ASSERT_EQ(c.rows(), 10);  // the leading edge only once
    EXPECT_EXACT(c(0, 0), 1);
    EXPECT_EXACT(c(5, 0), 0);
    EXPECT_EXACT(c(6, 0), 0.25);
    EXPECT_EXACT(c(6, 1), -0.03);
    // With its point-count line.
    const auto [n2, c2] = parse_airfoil_dat(write(dir, "l2.dat", "led\n6. 5.\n" + text.substr(4)));
    EXPECT_EQ(c2.rows(), 10);
    EXPECT_EXACT(c2(0, 0), 1);
    // Near-zero x at rows 0 and 5 only (difference 5): not Lednicer order.
    const std::string not_led = "n\n0 0\n0.2 0.01\n0.4 0.02\n0.6 0.02\n0.8 0.01\n0 0\n1 0\n0.5 -0.01\n0.7 0\n0.9 0\n";
    const auto [n3, c3] = parse_airfoil_dat(write(dir, "n.dat", not_led));
    EXPECT_EXACT(c3(0, 0), 0);
}

TEST(XfoilFiles, WriterNamesAndNumbers) {
    TempDir dir;
    const auto foil = halvane::testing::naca4(0, 0, 12, 5);
    const std::string path = (dir / "in.dat").string();
    auto first_line = [&](const std::string& name) {
        write_airfoil_dat(path, name, foil);
        const std::string text = halvane::testing::read_file(path);
        return text.substr(0, text.find('\n'));
    };
    EXPECT_EQ(first_line(""), "airfoil");
    EXPECT_EQ(first_line("翼型"), "airfoil");
    EXPECT_EQ(first_line("  e387 "), "e387");
    // XFOIL reads a first line of two numbers, apart by blanks or commas,
    // as a coordinate line and asks for a name on its input.
    for (const char* numbers : {"1 2", "12,5", "0.5, 0.3", "1,000"}) {
        EXPECT_EQ(first_line(numbers), std::string("foil ") + numbers);
    }
    EXPECT_EQ(first_line("12,"), "12,");
    // Fortran's list-directed read of two numbers that XFOIL makes of the
    // first line also succeeds with text after them, a repeat count, a bare
    // exponent sign, or a value left unset by a slash or a null comma (XFOIL
    // then stops on a floating-point trap); such names get the prefix too.
    for (const char* numbers : {"0.5 0.3 mod", "12 15 Clark", "1/4 Clark Y", "1 2/3", "12 /", ", 5 6", "1,,2",
                                "2*5 x", "3* x", "1+5 2 x", "1.5d0 2", "Inf 1 x", "-.5 +1.e-1 z"}) {
        EXPECT_EQ(first_line(numbers), std::string("foil ") + numbers);
    }
    // A read that fails on a field that is no number leaves the name a name.
    for (const char* name : {"12", "5 x", "1 2x", "1 -", "1e 2 x", "/x", "20-32C AIRFOIL", "74-130 WP2",
                             "12% JOUKOWSKI AIRFOIL", "NACA 2412"}) {
        EXPECT_EQ(first_line(name), name);
    }
    EXPECT_EQ(first_line(std::string(70, 'x')), std::string(60, 'x'));
    // A long name is judged as the line it is cut to: two numbers once its
    // 61st character, the "x", goes (XFOIL took the cut line for a point).
    const std::string cut_to_numbers = "1 " + std::string(58, '2') + "x";
    EXPECT_EQ(first_line(cut_to_numbers), ("foil " + cut_to_numbers).substr(0, 60));
    EXPECT_EQ(first_line("wing c> OPER y/n> s>"), "wing c OPER y/n s");
    Eigen::MatrixX2d one(1, 2);
    one << 1.0, 0.00126;
    write_airfoil_dat(path, "n", one);
    EXPECT_EQ(halvane::testing::read_file(path), "n\n    1.000000000000    0.001260000000\n");
    // XFOIL stops on a repeated first or last point: the repeats at the ends
    // go, one inside (a corner to XFOIL) stays.
    Eigen::MatrixX2d repeated(7, 2);
    repeated << 1, 0, 1, 0, 0.5, 0.05, 0, 0, 0, 0, 0.5, -0.05, 1, 0;
    Eigen::MatrixX2d ends(8, 2);
    ends << repeated, Eigen::RowVector2d(1, 0);
    write_airfoil_dat(path, "n", ends);
    const std::string one_zero = "    1.000000000000    0.000000000000\n";
    const std::string zero = "    0.000000000000    0.000000000000\n";
    EXPECT_EQ(halvane::testing::read_file(path), "n\n" + one_zero + "    0.500000000000    0.050000000000\n" + zero +
                                                     zero + "    0.500000000000   -0.050000000000\n" + one_zero);
}

// ------------------------------------------------------------ result files

TEST(XfoilFiles, PolarFile) {
    TempDir dir;
    const auto none = parse_polar_file((dir / "missing.txt").string());
    EXPECT_TRUE(none.columns.empty());
    EXPECT_EQ(none.table.size(), 0);
    EXPECT_FALSE(none.info.name);

    const std::string header =
        "\n       XFOIL         Version 6.99\n\n Calculated polar for: NACA 0012    \n\n"
        " 1 1 Reynolds number fixed          Mach number fixed\n\n"
        " xtrf =   0.900 (top)        1.000 (bottom)\n"
        " Mach =   0.100     Re =     1.500 e 6     Ncrit =   9.000  9.000\n\n";
    const auto header_only = parse_polar_file(write(dir, "h.txt", header));
    EXPECT_EQ(*header_only.info.name, "NACA 0012");
    EXPECT_EXACT(*header_only.info.re, 1.5e6);
    EXPECT_EXACT(*header_only.info.mach, 0.1);
    EXPECT_EXACT(*header_only.info.ncrit, 9.0);
    EXPECT_EXACT(*header_only.info.xtr_top, 0.9);
    EXPECT_EQ(header_only.table.rows(), 0);
    EXPECT_EQ(header_only.table.cols(), 0);

    const std::string body = header +
                             "   alpha    CL        CD       CDp       CM     Top_Xtr  Bot_Xtr\n"
                             "  ------ -------- --------- --------- -------- -------- --------\n"
                             "   0.000   0.0000   0.00541   0.00051  -0.0000   0.6875   0.6875  26.0 174.9\n"
                             "   2.000   0.2\n"
                             "   4.000   0.4283   0.00730   0.00124   0.0059   0.2536   0.9680\n";
    const auto polar = parse_polar_file(write(dir, "p.txt", body));
    EXPECT_EQ(polar.columns, (std::vector<std::string>{"alpha", "CL", "CD", "CDp", "CM", "Top_Xtr", "Bot_Xtr"}));
    ASSERT_EQ(polar.table.rows(), 2);
    EXPECT_EQ(polar.table.cols(), 7);
    EXPECT_EXACT(polar.table(1, 1), 0.4283);

    const auto mach_only = parse_polar_file(write(dir, "m.txt", " Mach =   0.100  5  6\n"));
    EXPECT_FALSE(mach_only.info.mach || mach_only.info.re || mach_only.info.ncrit);
}

TEST(XfoilFiles, PressureFileBothForms) {
    TempDir dir;
    const std::string three = "NACA 0012\n Alfa =  4.00000\n#    x        y        Cp  1 2 3\n" +
                              rows(12, "%.5f %.5f %.5f\n") + "1 2\n1 2 3 4\n";
    const auto cp = parse_cp_file(write(dir, "cp3.txt", three));
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->rows(), 12);
    EXPECT_FALSE(cp_file_has_two_columns(write(dir, "cp3b.txt", three)));
    EXPECT_FALSE(parse_cp_file(write(dir, "cp9.txt", rows(9, "%.5f %.5f %.5f\n"))));
    EXPECT_FALSE(parse_cp_file((dir / "none.txt").string()));

    // This XFOIL build writes "#  x  Cp" and two columns; y comes from the nodes.
    const std::string two = "#      x          Cp  \n" + rows(12, "%.5f %.5f\n");
    const std::string path = write(dir, "cp2.txt", two);
    EXPECT_TRUE(cp_file_has_two_columns(path));
    Eigen::MatrixX2d nodes(12, 2);
    for (int i = 0; i < 12; ++i) nodes.row(i) << 1.0 - i * 0.01, 0.5 * i;
    const auto merged = parse_cp_file(path, &nodes);
    ASSERT_TRUE(merged);
    EXPECT_EXACT((*merged)(3, 1), 1.5);
    EXPECT_EXACT((*merged)(3, 2), 0.003);
    const auto unknown_y = parse_cp_file(path);
    ASSERT_TRUE(unknown_y);
    EXPECT_TRUE(std::isnan((*unknown_y)(0, 1)));
}

TEST(XfoilFiles, BoundaryLayerFileAndWakeSplit) {
    TempDir dir;
    std::string text = "#    s        x        y     Ue/Vinf    Dstar     Theta      Cf       H\n   # indented\n";
    for (int i = 0; i < 12; ++i) {
        const double s = i < 8 ? i : i - 1;  // steps back once at the trailing edge
        text += cformat("%.3f 1 0 0.9 0.003 0.002 0.002 1.6%s\n", s, i < 8 ? " 1.7 0.1" : "");
    }
    text += "1 2 3 4 5 6 7\n";
    const auto bl = parse_bl_file(write(dir, "bl.txt", text));
    ASSERT_TRUE(bl);
    EXPECT_EQ(bl->rows(), 12);
    EXPECT_EQ(bl->cols(), 8);
    const auto [surface, wake] = split_bl_wake(*bl);
    EXPECT_EQ(surface.rows(), 8);
    EXPECT_EQ(wake.rows(), 4);
    EXPECT_EXACT(wake(0, 0), 7);
    EXPECT_FALSE(parse_bl_file(write(dir, "few.txt", "1 2 3 4 5 6 7 8\n")));

    Table s5(5, 8);
    s5.setZero();
    s5.col(0) << 0, 1, 2, 2, 3;
    const auto [a, b] = split_bl_wake(s5);
    EXPECT_EQ(a.rows(), 3);
    EXPECT_EQ(b.rows(), 2);
    const auto [c, d] = split_bl_wake(Table(0, 8));
    EXPECT_EQ(c.rows() + d.rows(), 0);
    EXPECT_EQ(BL_COLUMNS[3], std::string("Ue/Vinf"));
}

// A result file cut while XFOIL wrote it (a run ended part-way: the last line
// has no line break and may have lost digits), or holding a number past the
// range of a double, loses the rows so damaged and keeps the others.
TEST(XfoilFiles, DamagedResultRowsAreLeftOut) {
    TempDir dir;
    const std::string head =
        " Mach =   0.000     Re =     1.000 e 6     Ncrit =   9.000  9.000\n"
        "   alpha    CL        CD       CDp       CM     Top_Xtr  Bot_Xtr\n"
        "  ------ -------- --------- --------- -------- -------- --------\n"
        "   0.000   0.0000   0.00534   0.00021  -0.0000   0.6857   0.6857\n";
    const std::string last = "   2.000   0.2138   0.00576   0.00039   0.0031   0.4733   0.8662";
    struct Case {
        const char* label;
        std::string text;
        Eigen::Index rows;
    };
    const std::vector<Case> polars = {
        {"whole", head + last + "\n", 2},
        {"last line cut inside its last number", head + last.substr(0, last.size() - 2), 1},
        {"last line cut after its last number", head + last, 1},
        {"CRLF, whole", head + last + "\r\n", 2},
        {"a number past a double", head + "   2.000   0.2138   0.00576   0.00039   0.0031   0.4733   1.0E+999\n", 1},
    };
    for (const Case& c : polars) {
        SCOPED_TRACE(c.label);
        const auto polar = parse_polar_file(write(dir, "polar.txt", c.text));
        ASSERT_EQ(polar.table.rows(), c.rows);
        EXPECT_TRUE(polar.table.allFinite());
        EXPECT_EXACT(polar.table(0, 6), 0.6857);
    }
    const auto huge_re = parse_polar_file(write(dir, "re.txt", " Mach =   0.100     Re =     1.000 e 999     Ncrit =   1E999\n"));
    EXPECT_EXACT(*huge_re.info.mach, 0.1);
    EXPECT_FALSE(huge_re.info.re || huge_re.info.ncrit);
    const auto huge_xtr = parse_polar_file(write(dir, "xtr.txt", " xtrf =   1E999 (top)        1.000 (bottom)\n"));
    EXPECT_FALSE(huge_xtr.info.xtr_top);
    EXPECT_EXACT(*huge_xtr.info.xtr_bot, 1.0);

    const std::string cp12 = rows(12, "%.5f %.5f %.5f\n");
    const std::string bl12 = [] {
        std::string t;
        for (int i = 0; i < 12; ++i) t += cformat("%d 1 0 0.9 0.003 0.002 0.002 1.6\n", i);
        return t;
    }();
    const std::vector<Case> cps = {
        {"Cp whole", cp12 + "0.5 0.01 0.3\n", 13},
        {"Cp last line cut", cp12 + "0.5 0.01 0.3", 12},
        {"Cp number past a double", cp12 + "0.5 0.01 -1e999\n", 12},
    };
    for (const Case& c : cps) {
        SCOPED_TRACE(c.label);
        const auto cp = parse_cp_file(write(dir, "cp.txt", c.text));
        ASSERT_TRUE(cp);
        EXPECT_EQ(cp->rows(), c.rows);
        EXPECT_TRUE(cp->allFinite());
    }
    const std::vector<Case> bls = {
        {"BL whole", bl12 + "12 1 0 0.9 0.003 0.002 0.002 1.6\n", 13},
        {"BL last line cut", bl12 + "12 1 0 0.9 0.003 0.002 0.002 1.6", 12},
        {"BL number past a double", bl12 + "12 1 0 0.9 0.003 1e999 0.002 1.6\n", 12},
        // A surface row of XFOIL 6.99 holds twelve numbers: a field that is
        // no number would shift the next ones into the eight columns read.
        {"BL field overflowed", bl12 + "12 1 0 ********* 0.003 0.002 0.002 1.6 1.7 0.003 0.005 0.004\n", 12},
        {"BL field not a number", bl12 + "12 1 0 0.9 NaN 0.002 0.002 1.6 1.7 0.003 0.005 0.004\n", 12},
        {"BL field infinite", bl12 + "12 1 0 0.9 0.003 0.002 -Infinity 1.6 1.7 0.003 0.005 0.004\n", 12},
    };
    for (const Case& c : bls) {
        SCOPED_TRACE(c.label);
        const auto bl = parse_bl_file(write(dir, "bl.txt", c.text));
        ASSERT_TRUE(bl);
        EXPECT_EQ(bl->rows(), c.rows);
        EXPECT_TRUE(bl->allFinite());
    }
}

TEST(XfoilFiles, SurfacesAndMetrics) {
    Eigen::MatrixX2d loop(7, 2);
    loop << 1, 0.001, 0.5, 0.06, 0, 0, 0, 0, 0.5, -0.06, 1, -0.001, 1, -0.001;
    const auto [upper, lower] = split_surfaces(loop);
    EXPECT_EQ(upper.rows(), 3);  // the first of the two leading-edge rows
    EXPECT_EXACT(upper(0, 0), 0);
    EXPECT_EQ(lower.rows(), 5);
    EXPECT_EXACT(lower.row(0), upper.row(0));
    EXPECT_THROW(split_surfaces(Eigen::MatrixX2d(0, 2)), InvalidValue);

    const auto foil = halvane::testing::naca4(2, 4, 12, 60);
    const auto m = geometry_metrics(foil);
    EXPECT_EQ(m.x.size(), 401);
    EXPECT_DOUBLE_EQ(m.x(1), 0.0025);
    EXPECT_NEAR(m.t_max, 0.12, 0.002);
    EXPECT_NEAR(m.t_max_x, 0.3, 0.03);
    EXPECT_NEAR(m.camber_max, 0.02, 0.0005);
    EXPECT_NEAR(m.te_gap, 0.00252, 1e-4);
    EXPECT_EQ(m.n, 121);
    Eigen::MatrixX2d closed = foil;
    closed(closed.rows() - 1, 1) = closed(0, 1);
    EXPECT_EXACT(geometry_metrics(closed).te_gap, 0.0);
}

TEST(XfoilFiles, FindExecutable) {
    TempDir dir;
    const std::string exe = write(dir, "my-xfoil", "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    EXPECT_EQ(find_xfoil_exe(exe), exe);
    std::filesystem::create_directories(dir / "sub");
    EXPECT_EQ(find_xfoil_exe((dir / "sub" / ".." / "my-xfoil").string()), exe);
    // A folder never counts; the search then goes on (and may find the
    // installed program on the search path).
    const auto fallback = find_xfoil_exe(dir.path().string());
    if (fallback) {
        EXPECT_NE(*fallback, dir.path().string());
    }
}

// --------------------------------------------------- polar rows for points

namespace {

RunResult sweep_with_rows(const std::string& mode, std::vector<double> requests, std::vector<std::vector<double>> rows) {
    RunConfig cfg;
    cfg.mode = mode;
    RunResult r("l", cfg);
    for (double q : requests) {
        r.points.emplace_back(q);
        r.points.back().converged = true;
        r.points.back().cp = Table::Zero(12, 3);
    }
    r.columns = {"alpha", "CL", "CD"};
    r.polar = Table(static_cast<Eigen::Index>(rows.size()), 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (Eigen::Index c = 0; c < 3; ++c) r.polar(static_cast<Eigen::Index>(i), c) = rows[i][static_cast<size_t>(c)];
    }
    return r;
}

}  // namespace

TEST(PolarRows, EachPointTakesOnlyItsOwnRow) {
    // A point that XFOIL reported as stored but whose row is missing: it must
    // not borrow its neighbour's row.
    auto r = sweep_with_rows("alpha", {-2, 0, 2}, {{-2, -0.2, 0.006}, {2, 0.2, 0.006}});
    detail::attach_polar_rows(r, r.config);
    EXPECT_TRUE(r.points[0].converged);
    EXPECT_EXACT(*r.points[0].values.at("CL"), -0.2);
    EXPECT_FALSE(r.points[1].converged);
    EXPECT_TRUE(r.points[1].values.empty());
    EXPECT_FALSE(r.points[1].cp);
    EXPECT_EXACT(*r.points[2].values.at("CL"), 0.2);

    // The row of a point stopped after XFOIL wrote it stays unused.
    auto stopped = sweep_with_rows("alpha", {0, 1}, {{0, 0, 0.005}, {1, 0.1, 0.005}, {2, 0.2, 0.006}});
    detail::attach_polar_rows(stopped, stopped.config);
    EXPECT_EXACT(*stopped.points[1].values.at("alpha"), 1.0);

    // Alpha printed with three decimals still matches its request.
    auto fine = sweep_with_rows("alpha", {0.123457}, {{0.123, 0.01, 0.005}});
    detail::attach_polar_rows(fine, fine.config);
    EXPECT_TRUE(fine.points[0].converged);

    // Lift-coefficient sweeps match on CL; "cli" pairs in solve order.
    auto cl = sweep_with_rows("cl", {0.2, 0.4}, {{1.5, 0.4, 0.006}});
    detail::attach_polar_rows(cl, cl.config);
    EXPECT_FALSE(cl.points[0].converged);
    EXPECT_EXACT(*cl.points[1].values.at("alpha"), 1.5);
    auto cli = sweep_with_rows("cli", {0.2, 0.4}, {{1.0, 0.25, 0.006}, {3.0, 0.46, 0.007}});
    detail::attach_polar_rows(cli, cli.config);
    EXPECT_EXACT(*cli.points[1].values.at("alpha"), 3.0);

    // No polar at all: nothing converged.
    auto none = sweep_with_rows("alpha", {0}, {});
    none.columns.clear();
    none.polar = Table(0, 0);
    detail::attach_polar_rows(none, none.config);
    EXPECT_FALSE(none.points[0].converged);
}
