#include "flight/scene_walker.h"

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

void add_ellipsoid(Mesh& mesh, const Vec3& center, const Vec3& radii, const Vec3& color, int stacks, int slices) {
    if (stacks < 1 || slices < 3) throw InvalidValue("楕円体の分割数が小さすぎます");
    const Eigen::VectorXd phis = linspace(-std::numbers::pi / 2, std::numbers::pi / 2, stacks + 1);
    const Vec3 rn = radii.cwiseMax(1e-06);
    std::vector<Vec3> verts, norms;
    verts.reserve(static_cast<size_t>((stacks + 1) * slices));
    norms.reserve(verts.capacity());
    for (int i = 0; i <= stacks; ++i) {
        const double phi = phis[i];
        for (int k = 0; k < slices; ++k) {
            const double lam = 2.0 * std::numbers::pi * k / slices;
            const Vec3 d(std::cos(phi) * std::cos(lam), std::sin(phi), std::cos(phi) * std::sin(lam));
            verts.push_back(center + d.cwiseProduct(radii));
            norms.push_back(unit_or_up(d.cwiseQuotient(rn)));
        }
    }
    std::vector<std::array<int, 4>> quads;
    quads.reserve(static_cast<size_t>(stacks * slices));
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            const int jn = (j + 1) % slices;
            quads.push_back({i * slices + j, i * slices + jn, (i + 1) * slices + jn, (i + 1) * slices + j});
        }
    }
    mesh.add_indexed(verts, norms, color, quads);
}

PartMap build_person(const Vec3& shirt) {
    const Vec3 skin(0.82, 0.64, 0.5);
    const Vec3 skin_light(0.9, 0.73, 0.58);
    const Vec3 hair(0.16, 0.105, 0.075);
    const Vec3 shirt_dark = shirt.cwiseProduct(Vec3(0.78, 0.86, 0.86));
    const Vec3 trousers(0.12, 0.25, 0.4);
    const Vec3 denim_light(0.24, 0.39, 0.54);
    const Vec3 waistband(0.075, 0.15, 0.25);
    const Vec3 seam(0.68, 0.55, 0.34);
    const Vec3 shoes(0.23, 0.18, 0.12);
    const Vec3 soles(0.08, 0.07, 0.06);

    PartMap parts;

    Mesh body;
    add_ellipsoid(body, {0.0, 0.92, 0.015}, {0.215, 0.17, 0.145}, trousers);
    add_ellipsoid(body, {0.0, 1.25, 0.0}, {0.255, 0.35, 0.15}, shirt);
    add_ellipsoid(body, {0.0, 1.04, 0.0}, {0.22, 0.16, 0.145}, shirt);
    body.add_box({0.0, 1.005, 0.11}, {0.43, 0.055, 0.035}, shirt_dark);
    body.add_box({0.0, 0.955, 0.13}, {0.42, 0.05, 0.025}, waistband);
    for (double s : {-1.0, 1.0}) {
        double x0 = s * 0.035, x1 = s * 0.185;
        if (s < 0) std::swap(x0, x1);
        body.add_quad({x0, 0.92, 0.153}, {x1, 0.92, 0.153}, {x1, 0.79, 0.135}, {x0, 0.8, 0.135}, denim_light,
                      Vec3(0.0, 0.0, 1.0));
        body.add_beam({s * 0.035, 0.925, 0.158}, {s * 0.18, 0.79, 0.14}, 0.012, 0.008, seam);
    }
    body.add_beam({0.0, 0.96, 0.155}, {0.0, 0.78, 0.14}, 0.01, 0.008, seam);
    body.add_box({0.0, 1.43, 0.148}, {0.3, 0.018, 0.015}, shirt_dark);
    body.add_cylinder({0.0, 1.49, 0.0}, 0.065, 0.12, skin, 12);
    add_ellipsoid(body, {0.0, 1.69, -0.005}, {0.125, 0.155, 0.115}, skin_light);
    add_ellipsoid(body, {0.0, 1.79, 0.018}, {0.13, 0.075, 0.12}, hair);
    add_ellipsoid(body, {0.0, 1.745, 0.092}, {0.122, 0.075, 0.04}, hair, 6, 10);
    add_ellipsoid(body, {0.0, 1.69, -0.116}, {0.026, 0.034, 0.026}, skin_light, 5, 8);
    add_ellipsoid(body, {-0.128, 1.7, 0.0}, {0.022, 0.038, 0.025}, skin, 5, 8);
    add_ellipsoid(body, {0.128, 1.7, 0.0}, {0.022, 0.038, 0.025}, skin, 5, 8);
    parts.insert_or_assign("body", Part("person_body", body, "自分 (胴体)"));

    for (const char* side : {"l", "r"}) {
        const std::string s(side);

        Mesh thigh;
        thigh.add_cylinder({0.0, -PERSON_THIGH_LENGTH, 0.0}, 0.105, PERSON_THIGH_LENGTH, trousers, 12);
        add_ellipsoid(thigh, {0.0, -0.08, 0.0}, {0.112, 0.13, 0.105}, trousers, 6, 10);
        thigh.add_box({0.0, -0.25, 0.102}, {0.075, 0.24, 0.012}, denim_light);
        thigh.add_box({0.0, -0.25, 0.111}, {0.01, 0.36, 0.008}, seam);
        parts.insert_or_assign("thigh_" + s, Part("person_thigh_" + s, thigh, "自分 (大腿)"));

        Mesh shin;
        shin.add_cylinder({0.0, -PERSON_SHIN_LENGTH, 0.0}, 0.078, PERSON_SHIN_LENGTH, trousers, 12);
        add_ellipsoid(shin, {0.0, -0.025, 0.0}, {0.09, 0.08, 0.085}, trousers, 6, 10);
        shin.add_box({0.0, -0.2, 0.077}, {0.05, 0.22, 0.01}, denim_light);
        shin.add_box({0.0, -0.21, 0.085}, {0.009, 0.31, 0.007}, seam);
        parts.insert_or_assign("shin_" + s, Part("person_shin_" + s, shin, "自分 (下腿)"));

        Mesh shoe;
        add_ellipsoid(shoe, {0.0, -0.045, -0.075}, {0.09, 0.065, 0.17}, shoes, 6, 12);
        add_ellipsoid(shoe, {0.0, -0.088, -0.07}, {0.095, 0.027, 0.175}, soles, 5, 12);
        parts.insert_or_assign("shoe_" + s, Part("person_shoe_" + s, shoe, "自分 (靴)"));

        Mesh upper;
        upper.add_cylinder({0.0, -PERSON_UPPER_ARM_LENGTH, 0.0}, 0.072, PERSON_UPPER_ARM_LENGTH, shirt, 12);
        add_ellipsoid(upper, {0.0, -0.045, 0.0}, {0.085, 0.105, 0.08}, shirt, 6, 10);
        parts.insert_or_assign("upper_arm_" + s, Part("person_upper_arm_" + s, upper, "自分 (上腕)"));

        Mesh fore;
        fore.add_cylinder({0.0, -PERSON_FOREARM_LENGTH, 0.0}, 0.058, PERSON_FOREARM_LENGTH, shirt, 12);
        add_ellipsoid(fore, {0.0, -0.025, 0.0}, {0.066, 0.075, 0.063}, shirt, 6, 10);
        fore.add_cylinder({0.0, -PERSON_FOREARM_LENGTH, 0.0}, 0.061, 0.045, shirt_dark, 12);
        parts.insert_or_assign("forearm_" + s, Part("person_forearm_" + s, fore, "自分 (前腕)"));

        Mesh hand;
        add_ellipsoid(hand, {0.0, -0.055, -0.005}, {0.062, 0.09, 0.045}, skin_light, 6, 10);
        parts.insert_or_assign("hand_" + s, Part("person_hand_" + s, hand, "自分 (手)"));
    }
    return parts;
}

}  // namespace halvane::lake_scene
