// A symmetric section at zero incidence carries no lift: NACA 0012 sampled with
// and without a leading-edge point, and two coordinate files of it with the
// classic open trailing edge, through every inviscid theory that gives a result.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil_theory/naca4.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_engines.h"
#include "support/test_support.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::Json;

namespace {

// NACA 0012 (closed trailing edge) as `count` points from the trailing edge
// over the upper surface and back, the trailing edge at both ends: an odd
// count holds the leading-edge point, an even count has two points astride it.
Eigen::MatrixX2d naca0012(int count) {
    const int n = count % 2 ? (count + 1) / 2 : (count + 2) / 2;
    const halvane::naca4::Surfaces s = halvane::naca4::surfaces({0.0, 0.0, 0.12}, n, true);
    std::vector<Eigen::RowVector2d> rows;
    for (int i = n - 1; i >= (count % 2 ? 0 : 1); --i) rows.emplace_back(s.xu[i], s.yu[i]);
    for (int i = 1; i < n; ++i) rows.emplace_back(s.xl[i], s.yl[i]);
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(rows.size()), 2);
    for (size_t i = 0; i < rows.size(); ++i) m.row(static_cast<Eigen::Index>(i)) = rows[i];
    return m;
}

struct Contour {
    std::string name;
    Eigen::MatrixX2d points;
};

std::vector<Contour> samplings() {
    std::vector<Contour> out;
    for (const int count : {80, 81, 160, 161})
        out.push_back({"NACA 0012, " + std::to_string(count) + " points", naca0012(count)});
    return out;
}

std::vector<Contour> files() {
    std::vector<Contour> out;
    for (const char* file : {"n0012.dat", "naca0012.dat"}) {
        const std::filesystem::path path = halvane::testing::airfoil_data_dir() / file;
        const auto f = halvane::airfoil_coordinates::read_coordinates(halvane::airfoil_coordinates::read_text(path), file);
        out.push_back({file, f.points});
    }
    return out;
}

// The lift at zero incidence, or nothing when the theory gives no result.
std::optional<double> catalogue_cl0(const char* key, const Eigen::MatrixX2d& points, Json settings) {
    settings["alpha_start"] = 0.0;
    settings["alpha_end"] = 0.0;
    settings["alpha_step"] = 1.0;
    settings["want_cp"] = false;
    const halvane::TheoryRun run = halvane::theory_engines::engine(key)->run_airfoil("", points, settings);
    const halvane::TheoryPoint& p = run.result.points.at(0);
    if (!p.converged || !p.values.contains("CL")) return std::nullopt;
    return p.values.at("CL");
}

std::optional<double> qspec_cl0(const Eigen::MatrixX2d& points, bool resampled) {
    Eigen::ArrayXd x = points.col(0).array(), y = points.col(1).array();
    if (resampled) {
        const halvane::qspec_panel::Contour r = halvane::qspec_panel::resample(x, y, 110);
        x = r.x;
        y = r.y;
    }
    return halvane::qspec_panel::solve(x, y, 0.0).cl();
}

struct Theory {
    const char* method;
    std::optional<double> (*cl0)(const Eigen::MatrixX2d&);
};

const Theory THEORIES[] = {
    {"Theodorsen–Garrick conformal map", [](const Eigen::MatrixX2d& p) { return catalogue_cl0("theodorsen", p, Json::object()); }},
    {"Imai successive mapping", [](const Eigen::MatrixX2d& p) { return catalogue_cl0("imai", p, Json::object()); }},
    {"Specified-velocity panel method (Qspec)", [](const Eigen::MatrixX2d& p) { return qspec_cl0(p, false); }},
    {"Specified-velocity panel method (Qspec), resampled as the design window does",
     [](const Eigen::MatrixX2d& p) { return qspec_cl0(p, true); }},
    {"Mizuno boundary elements", [](const Eigen::MatrixX2d& p) { return catalogue_cl0("mizuno_bem", p, Json::object()); }},
    {"Moriguchi successive mapping", [](const Eigen::MatrixX2d& p) { return catalogue_cl0("moriguchi", p, Json::object()); }},
    {"Moriya 1941 successive mapping",
     [](const Eigen::MatrixX2d& p) { return catalogue_cl0("moriya", p, {{"method", "mapping1941"}}); }},
    {"Moriya 1938 Fourier series",
     [](const Eigen::MatrixX2d& p) { return catalogue_cl0("moriya", p, {{"method", "fourier1938"}}); }},
    {"Moriya 1937 vortex sheet",
     [](const Eigen::MatrixX2d& p) { return catalogue_cl0("moriya", p, {{"method", "prager1937"}}); }},
    {"Eppler panel method, inviscid",
     [](const Eigen::MatrixX2d& p) { return catalogue_cl0("eppler", p, {{"want_bl", false}}); }},
    {"Eppler program, Re 1e6 (boundary layer)",
     [](const Eigen::MatrixX2d& p) { return catalogue_cl0("eppler", p, {{"reynolds", 1e6}}); }},
};

void check(const std::vector<Contour>& contours) {
    for (const Contour& contour : contours) {
        for (const Theory& t : THEORIES) {
            SCOPED_TRACE(std::string(t.method) + " — " + contour.name);
            const hv::Case c{"airfoil", t.method, contour.name};
            const hv::Reference zero = hv::ref(0.0, "symmetric section at zero incidence");
            if (const std::optional<double> cl = t.cl0(contour.points)) {
                VALIDATE_ABSOLUTE(c, "CL at α = 0°", *cl, zero, 1e-3);
            } else {
                hv::record_withheld(c, "CL at α = 0°", zero, "the theory gives no result on this contour");
            }
        }
    }
}

}  // namespace

TEST(AirfoilSymmetry, Naca0012WithAndWithoutALeadingEdgePoint) { check(samplings()); }

TEST(AirfoilSymmetry, Naca0012FilesWithAnOpenTrailingEdge) {
    HALVANE_NEED_AIRFOIL_DATA("n0012.dat", "naca0012.dat");
    check(files());
}
