#include "structure/wing_box.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::structure {

double WingBoxDefinition::xle(double y) const { return std::tan(radians(sweep_deg)) * y; }

double WingBoxDefinition::zsurf(double xsi, double eta, bool upper) const {
    const double x = std::clamp(xsi, 0.0, 1.0);
    const double h = 0.5 * thickness_ratio * chord(eta) * std::sin(std::numbers::pi * x);
    return upper ? h : -h;
}

int merge_node(std::vector<Vector3d>& nodes, const Vector3d& p, double tol) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if ((nodes[i] - p).norm() <= tol) return int(i);
    nodes.push_back(p);
    return int(nodes.size()) - 1;
}

void q8_surface_patch(std::vector<Vector3d>& nodes, std::vector<ShellElement>& elements,
                      const std::function<Vector3d(double, double)>& xyz_fun, int nu, int nv,
                      const std::string& laminate_id, const std::string& region) {
    if (nu < 1 || nv < 1) throw InvalidValue("A surface patch needs at least one element each way.");
    std::map<std::pair<int, int>, int> grid;
    for (int i = 0; i <= 2 * nu; ++i)
        for (int j = 0; j <= 2 * nv; ++j) {
            if (i % 2 == 1 && j % 2 == 1) continue;
            grid[{i, j}] = merge_node(nodes, xyz_fun(double(i) / (2 * nu), double(j) / (2 * nv)));
        }
    for (int i0 = 0; i0 < 2 * nu; i0 += 2)
        for (int j0 = 0; j0 < 2 * nv; j0 += 2) {
            ShellElement el;
            el.nodes = {grid[{i0, j0}],         grid[{i0 + 1, j0}],     grid[{i0 + 2, j0}],
                        grid[{i0 + 2, j0 + 1}], grid[{i0 + 2, j0 + 2}], grid[{i0 + 1, j0 + 2}],
                        grid[{i0, j0 + 2}],     grid[{i0, j0 + 1}]};
            el.laminate_id = laminate_id;
            el.region = region;
            elements.push_back(std::move(el));
        }
}

ShellMesh make_closed_wingbox(const WingBoxDefinition& d, const Laminate& upper_laminate,
                              const Laminate& lower_laminate, const Laminate& front_spar_laminate,
                              const Laminate& rear_spar_laminate, const Laminate& rib_laminate) {
    std::vector<Vector3d> nodes;
    std::vector<ShellElement> elements;
    const double fs = d.front_spar, rs = d.rear_spar;
    // The section's surface is the skins' outer face; the shell's nodes lie
    // on the skins' mid-surfaces, half of each skin's thickness inside it.
    // On the surface itself the box would be a skin thickness deeper than
    // the box it models, stiffer in bending and its plies less stressed. The
    // webs and ribs run between the two mid-surfaces.
    const auto skin_z = [&](double xsi, double eta, bool upper) {
        return upper ? d.zsurf(xsi, eta, true) - 0.5 * upper_laminate.h
                     : d.zsurf(xsi, eta, false) + 0.5 * lower_laminate.h;
    };
    // The depth between the spars is least at a spar, at the root or the
    // tip; there the two skins must leave room between them.
    for (double xsi : {fs, rs})
        for (double eta : {0.0, 1.0})
            if (!(2.0 * d.zsurf(xsi, eta) > upper_laminate.h + lower_laminate.h))
                throw InvalidValue("翼厚が上下スキンの積層厚の和より薄い断面があります");
    for (bool upper : {true, false}) {
        auto skin = [&](double u, double v) {
            const double y = u * d.span_half, xsi = fs + v * (rs - fs);
            return Vector3d(d.xle(y) + xsi * d.chord(u), y, skin_z(xsi, u, upper));
        };
        q8_surface_patch(nodes, elements, skin, d.n_span, d.n_chord_skin, upper ? "upper" : "lower",
                         upper ? "upper_skin" : "lower_skin");
    }
    for (double xsi : {fs, rs}) {
        auto spar = [&](double u, double v) {
            const double y = u * d.span_half;
            const double lo = skin_z(xsi, u, false), up = skin_z(xsi, u, true);
            return Vector3d(d.xle(y) + xsi * d.chord(u), y, lo + v * (up - lo));
        };
        const std::string name = xsi == fs ? "front_spar" : "rear_spar";
        q8_surface_patch(nodes, elements, spar, d.n_span, 1, name, name);
    }
    std::vector<double> stations = d.rib_stations;
    if (stations.empty())
        for (int k = 1; k < d.n_span; ++k) stations.push_back(double(k) / d.n_span);
    for (double eta0 : stations) {
        if (!(eta0 > 0.0 && eta0 < 1.0)) continue;
        auto rib = [&](double u, double v) {
            const double xsi = fs + u * (rs - fs), y = eta0 * d.span_half;
            const double lo = skin_z(xsi, eta0, false), up = skin_z(xsi, eta0, true);
            return Vector3d(d.xle(y) + xsi * d.chord(eta0), y, lo + v * (up - lo));
        };
        q8_surface_patch(nodes, elements, rib, d.n_chord_skin, 1, "rib", "rib");
    }
    NodeCoordinates xyz(Eigen::Index(nodes.size()), 3);
    for (std::size_t n = 0; n < nodes.size(); ++n) xyz.row(Eigen::Index(n)) = nodes[n];
    return ShellMesh(std::move(xyz), std::move(elements),
                     {{"upper", upper_laminate},
                      {"lower", lower_laminate},
                      {"front_spar", front_spar_laminate},
                      {"rear_spar", rear_spar_laminate},
                      {"rib", rib_laminate}});
}

}  // namespace halvane::structure
