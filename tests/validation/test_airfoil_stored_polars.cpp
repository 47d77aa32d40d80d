// The stored polar curves of the catalogue (the polar sets that propeller
// design and the span-loading methods read) against XFOIL driven by hand, on
// low-Reynolds sections whose sweeps run past the negative stall. The method
// side is the application's own path: the XFOIL driver sweeps −12…12° by
// 0.5° (out from zero, first upward, then downward, as the catalogue does),
// the run is stored in a catalogue, and the polar set reads it back. The
// reference is a careful sweep by hand on the same data file, from zero
// downward in steps of 0.1° past 3°, read at a lift on the attached branch
// close to the negative stall: the first crossing of that lift walking down
// in angle from zero, linear between the two rows astride it.
//
// The least lift the polar set reaches is held against the negative stall as
// read by hand off a fine sweep of XFOIL 6.99 (Ncrit 9, 160 panels, ITER 200,
// free transition), typed as
//   LOAD <file> / PPAR N 160 / OPER / VISC <Re> / ITER 200 / PACC /
//   ALFA 0 / ASEQ -0.1 -10 -0.1   (SD7037: ASEQ -0.1 -8 -0.1;
//                                   E387: ALFA 0 / ASEQ -0.5 -3 -0.5 / ASEQ -3.1 -10 -0.1)
// Past the stall XFOIL's lift scatters by one or two hundredths from one angle
// to the next, so the reach is held to 0.025.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_polar.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_by_hand.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane;
using halvane::testing::TempDir;

namespace {

// The coordinates of a data file as they stand in it.
Eigen::MatrixX2d file_points(const std::string& file) {
    const auto path = halvane::testing::airfoil_data_dir() / file;
    return database::detail::parse_dat_text(airfoil_coordinates::read_text(path), path, false).coordinates;
}

Json sweep_settings(double reynolds) {
    return Json{{"n_panel", 160},      {"reynolds", reynolds}, {"mach", 0.0},        {"ncrit", 9.0},
                {"xtr_top", 1.0},      {"xtr_bot", 1.0},       {"iter_limit", 200},  {"retries", 1},
                {"alpha_start", -12.0}, {"alpha_end", 12.0},    {"alpha_step", 0.5},  {"want_cp", false},
                {"want_bl", false}};
}

Eigen::Index column(const xfoil::PolarFile& polar, const std::string& name) {
    for (size_t j = 0; j < polar.columns.size(); ++j) {
        if (polar.columns[j] == name) return static_cast<Eigen::Index>(j);
    }
    return -1;
}

// Angle and drag where the hand sweep's lift first falls to `cl` walking down
// from zero incidence (its rows are in sweep order): linear between the two
// rows astride it. Absent when the sweep never gets there.
struct Reading {
    double alpha = 0.0;
    double cd = 0.0;
};
std::optional<Reading> first_crossing_downward(const xfoil::PolarFile& polar, double cl) {
    const Eigen::Index a = 0, l = column(polar, "CL"), d = column(polar, "CD");
    if (polar.table.cols() == 0 || l < 0 || d < 0) return std::nullopt;
    std::optional<Eigen::Index> previous;
    for (Eigen::Index r = 0; r < polar.table.rows(); ++r) {
        if (polar.table(r, a) > 1e-9) continue;  // the downward leg only
        if (previous && polar.table(r, a) < polar.table(*previous, a) - 1e-9) {
            const double c0 = polar.table(*previous, l), c1 = polar.table(r, l);
            if (c0 > cl && c1 <= cl) {
                const double t = (cl - c0) / (c1 - c0);
                return Reading{polar.table(*previous, a) + t * (polar.table(r, a) - polar.table(*previous, a)),
                               polar.table(*previous, d) + t * (polar.table(r, d) - polar.table(*previous, d))};
            }
        }
        if (!previous || polar.table(r, a) < polar.table(*previous, a) - 1e-9) previous = r;
    }
    return std::nullopt;
}

struct Section {
    const char* file;
    double reynolds;
    double cl;           // the lift read, on the attached branch near the negative stall
    double stall_cl;     // the negative stall read by hand
    const char* stall;   // where it was read
};

}  // namespace

// At a lift just short of the negative stall the stored curve gives XFOIL's
// attached angle and drag, not a line across the stalled points of the
// sweep's far end; and it reaches down to the stall, not to a stalled point.
TEST(AirfoilStoredPolars, AttachedBranchNearTheNegativeStall) {
    HALVANE_NEED_XFOIL();
    HALVANE_NEED_AIRFOIL_DATA("sd7037.dat", "mh32.dat", "naca0012.dat", "e387.dat", "rg15.dat");
    const std::vector<Section> sections = {
        {"sd7037.dat", 70370, -0.32, -0.42,
         "lift on a plateau of −0.410…−0.426 from −5.0 to −7.2°, rising to −0.39 by −6.9°"},
        {"mh32.dat", 60000, -0.415, -0.435, "lift on a plateau of −0.421…−0.442 from −5.0 to −7.1°"},
        {"naca0012.dat", 60000, -0.88, -0.8957, "least lift −0.8957 at −8.9°, −0.8504 by −10°"},
        {"e387.dat", 60000, -0.38, -0.4132, "least lift −0.4132 at −4.6°, −0.3812 by −6°"},
        {"rg15.dat", 60000, -0.45, -0.4948, "least lift −0.4948 at −5.9°, −0.4074 at −6.1°"},
    };
    TempDir dir;
    halvane::testing::ScopedCatalogue catalogue;
    for (const Section& s : sections) {
        SCOPED_TRACE(s.file);
        const Eigen::MatrixX2d points = file_points(s.file);
        const auto run = xfoil::run_airfoil(s.file, points, sweep_settings(s.reynolds));
        const int64_t id = catalogue.add_airfoil(s.file, points);
        database::save_analysis(catalogue.path, id, run.config, &run.result, run.exe);
        airfoil_polar::clear_cache(id);
        const airfoil_polar::PolarSet set(id);

        const auto data = (halvane::testing::airfoil_data_dir() / s.file).string();
        const std::vector<std::string> sequence = {"ALFA 0", halvane::testing::aseq(-0.5, -3, -0.5),
                                                   halvane::testing::aseq(-3.1, -10, -0.1)};
        const auto hand = halvane::testing::xfoil_by_hand(
            dir.path(), halvane::testing::hand_polar_commands(data, 160, s.reynolds, 200, sequence));
        const std::optional<Reading> at = first_crossing_downward(hand, s.cl);
        ASSERT_TRUE(at) << "the hand sweep does not reach cl " << s.cl;
        const std::string where = std::string("xfoil by hand: LOAD ") + s.file + ", PPAR N 160, VISC " +
                                  format_g(s.reynolds) +
                                  ", ITER 200, ALFA 0, ASEQ -0.5 -3 -0.5, ASEQ -3.1 -10 -0.1; first crossing of cl " +
                                  format_g(s.cl) + " from 0° down";

        const hv::Case c{"airfoil", "stored polar curves (polar set)",
                         std::string(s.file) + " Re " + format_g(s.reynolds) + ", sweep −12…12° by 0.5°"};
        const auto [cd, alpha] = set.coefficients(s.reynolds, s.cl);
        // The stored sweep steps 0.5° across the bubble's burst, where the
        // drag jumps and XFOIL's solution depends on the angles before it.
        VALIDATE_ABSOLUTE(c, "α at cl " + format_g(s.cl) + " [°]", alpha, hv::ref(at->alpha, where), 0.3);
        VALIDATE_RELATIVE(c, "cd at cl " + format_g(s.cl), cd, hv::ref(at->cd, where), 0.10);
        const auto [least, largest] = set.lift_reach(Eigen::VectorXd::Constant(1, s.reynolds), 1);
        VALIDATE_ABSOLUTE(c, "least cl reached", least[0],
                          hv::ref(s.stall_cl, std::string("negative stall of xfoil by hand (0.1° steps): ") + s.stall),
                          0.025);
    }
}
