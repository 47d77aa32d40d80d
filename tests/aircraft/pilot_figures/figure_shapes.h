// The two pilot figures the program carries, built from simple closed solids
// (ellipsoids, tapered cylinders, boxes) whose faces all point outward, in
// millimetres and in the axes of the stored figures:
//   body figure:      straight, legs together, arms along the sides; long
//                     axis +Y from the crown (min Y) to the soles (max Y),
//                     front toward -Z; about 1.70 m long.
//   recumbent figure: seated reclined for pedalling, back leaning back, knees
//                     raised, feet lowest; long axis +Z from the head (min Z)
//                     to the feet (max Z), up +Y; about 1.35 m long.
// make_pilot_figures packs them into the program; the tests build them again
// to check what the program carries.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace halvane::pilot_figures {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Triangle = std::array<Vector3d, 3>;

class Figure {
public:
    // An ellipsoid with semi-axes along the columns of axes (orthonormal,
    // right-handed); latitude rows closed by fans at the poles.
    void ellipsoid(const Vector3d& center, const Vector3d& radii, const Matrix3d& axes = Matrix3d::Identity(),
                   int n_lat = 12, int n_lon = 20) {
        auto point = [&](int i, int j) {
            const double phi = -std::numbers::pi / 2 + std::numbers::pi * i / n_lat;
            const double theta = 2.0 * std::numbers::pi * j / n_lon;
            const Vector3d local(radii.x() * std::cos(phi) * std::cos(theta), radii.y() * std::sin(phi),
                                 -radii.z() * std::cos(phi) * std::sin(theta));
            return Vector3d(center + axes * local);
        };
        const Vector3d south = center - axes.col(1) * radii.y();
        const Vector3d north = center + axes.col(1) * radii.y();
        for (int j = 0; j < n_lon; ++j) {
            const int j2 = (j + 1) % n_lon;
            add({south, point(1, j2), point(1, j)});
            add({north, point(n_lat - 1, j), point(n_lat - 1, j2)});
            for (int i = 1; i + 1 < n_lat; ++i) {
                add({point(i, j), point(i, j2), point(i + 1, j2)});
                add({point(i, j), point(i + 1, j2), point(i + 1, j)});
            }
        }
    }

    void sphere(const Vector3d& center, double r) { ellipsoid(center, Vector3d(r, r, r)); }

    // A capped cylinder from a (radius ra) to b (radius rb).
    void limb(const Vector3d& a, const Vector3d& b, double ra, double rb, int n = 20) {
        const Vector3d axis = (b - a).normalized();
        const Vector3d ref = std::fabs(axis.y()) > 0.9 ? Vector3d::UnitX() : Vector3d::UnitY();
        const Vector3d u = axis.cross(ref).normalized();
        const Vector3d v = axis.cross(u);
        auto ring = [&](const Vector3d& c, double r, int k) {
            const double theta = 2.0 * std::numbers::pi * k / n;
            return Vector3d(c + r * (std::cos(theta) * u + std::sin(theta) * v));
        };
        for (int k = 0; k < n; ++k) {
            const int k2 = (k + 1) % n;
            add({ring(a, ra, k), ring(a, ra, k2), ring(b, rb, k2)});
            add({ring(a, ra, k), ring(b, rb, k2), ring(b, rb, k)});
            add({a, ring(a, ra, k2), ring(a, ra, k)});
            add({b, ring(b, rb, k), ring(b, rb, k2)});
        }
    }

    // An axis-aligned box.
    void box(const Vector3d& center, const Vector3d& half) {
        auto c = [&](int sx, int sy, int sz) {
            return Vector3d(center + Vector3d(sx * half.x(), sy * half.y(), sz * half.z()));
        };
        const std::array<std::array<Vector3d, 4>, 6> faces{{
            {c(1, -1, -1), c(1, 1, -1), c(1, 1, 1), c(1, -1, 1)},
            {c(-1, -1, -1), c(-1, -1, 1), c(-1, 1, 1), c(-1, 1, -1)},
            {c(-1, 1, -1), c(-1, 1, 1), c(1, 1, 1), c(1, 1, -1)},
            {c(-1, -1, -1), c(1, -1, -1), c(1, -1, 1), c(-1, -1, 1)},
            {c(-1, -1, 1), c(1, -1, 1), c(1, 1, 1), c(-1, 1, 1)},
            {c(-1, -1, -1), c(-1, 1, -1), c(1, 1, -1), c(1, -1, -1)},
        }};
        for (const auto& f : faces) {
            add({f[0], f[1], f[2]});
            add({f[0], f[2], f[3]});
        }
    }

    // Moves the figure along Y and Z so that its bounding box starts at
    // y_min and z_min; it stays centred across.
    void move_min_to(double y_min, double z_min) {
        Vector3d lo = triangles_.front()[0];
        for (const auto& t : triangles_)
            for (const auto& p : t) lo = lo.cwiseMin(p);
        const Vector3d d(0.0, y_min - lo.y(), z_min - lo.z());
        for (auto& t : triangles_)
            for (auto& p : t) p += d;
    }

    const std::vector<Triangle>& triangles() const { return triangles_; }

    // Binary STL: an 80-byte header, the count, then per triangle the unit
    // normal of its winding, its corners and a zero attribute.
    std::string stl_bytes(const std::string& header) const {
        std::string out(80, '\0');
        std::memcpy(out.data(), header.data(), std::min<size_t>(header.size(), 80));
        put_u32(out, static_cast<std::uint32_t>(triangles_.size()));
        for (const auto& t : triangles_) {
            const Vector3d n = (t[1] - t[0]).cross(t[2] - t[0]).normalized();
            for (int k = 0; k < 3; ++k) put_f32(out, static_cast<float>(n[k]));
            for (const auto& p : t)
                for (int k = 0; k < 3; ++k) put_f32(out, static_cast<float>(p[k]));
            out.append(2, '\0');
        }
        return out;
    }

private:
    void add(const Triangle& t) { triangles_.push_back(t); }

    static void put_u32(std::string& out, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    }
    static void put_f32(std::string& out, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        put_u32(out, v);
    }

    std::vector<Triangle> triangles_;
};

// Both figures are built in a local frame x lateral, h down the body from the
// top of the head, z forward for the body figure (front toward -z).
inline Figure body_figure() {
    Figure f;
    auto p = [](double x, double h, double z) { return Vector3d(x, h, z); };
    f.ellipsoid(p(0, 115, 0), Vector3d(80, 115, 98));  // head
    f.limb(p(0, 205, 5), p(0, 290, 5), 52, 54);        // neck
    f.ellipsoid(p(0, 420, 0), Vector3d(175, 165, 112));  // chest
    f.ellipsoid(p(0, 640, 5), Vector3d(150, 170, 100));  // abdomen
    f.ellipsoid(p(0, 840, 8), Vector3d(165, 115, 105));  // pelvis
    for (double s : {-1.0, 1.0}) {
        f.sphere(p(s * 200, 300, 5), 60);                                // shoulder
        f.limb(p(s * 220, 300, 10), p(s * 246, 590, 15), 46, 40);       // upper arm
        f.sphere(p(s * 246, 590, 15), 40);                               // elbow
        f.limb(p(s * 246, 590, 15), p(s * 254, 840, 0), 38, 31);        // forearm
        f.ellipsoid(p(s * 254, 915, -5), Vector3d(24, 78, 45));         // hand
        f.limb(p(s * 88, 860, 5), p(s * 82, 1250, 0), 78, 58);          // thigh
        f.sphere(p(s * 82, 1250, 0), 56);                                // knee
        f.limb(p(s * 82, 1250, 0), p(s * 78, 1620, 10), 54, 38);        // shin
        f.box(p(s * 78, 1660, -55), Vector3d(46, 40, 125));             // foot, toes toward -z
    }
    f.move_min_to(-1234.4, 10883.4);
    return f;
}

// Local frame of the recumbent figure: x lateral, y up (top of the head at 0),
// z from the back of the head toward the feet.
inline Figure recumbent_figure() {
    Figure f;
    auto p = [](double x, double y, double z) { return Vector3d(x, y, z); };
    f.ellipsoid(p(0, -112, 100), Vector3d(80, 112, 100));  // head
    f.limb(p(0, -205, 140), p(0, -275, 195), 50, 52);      // neck
    // Torso leaning back from the shoulders to the hips.
    const Vector3d shoulders = p(0, -290, 210), hips = p(0, -610, 470);
    const Vector3d along = (shoulders - hips).normalized();  // toward the head
    Matrix3d axes;
    axes.col(1) = along;
    axes.col(0) = Vector3d::UnitX();
    axes.col(2) = axes.col(0).cross(axes.col(1));
    f.ellipsoid((shoulders + hips) / 2, Vector3d(170, 250, 110), axes);
    f.ellipsoid(p(0, -620, 480), Vector3d(160, 105, 120));  // pelvis
    for (double s : {-1.0, 1.0}) {
        f.sphere(p(s * 185, -300, 215), 60);                              // shoulder
        f.limb(p(s * 205, -300, 215), p(s * 225, -520, 400), 44, 38);    // upper arm
        f.sphere(p(s * 225, -520, 400), 37);                              // elbow
        f.limb(p(s * 225, -520, 400), p(s * 215, -560, 640), 36, 30);    // forearm
        f.ellipsoid(p(s * 212, -565, 700), Vector3d(26, 42, 70));        // hand
        f.limb(p(s * 95, -630, 500), p(s * 105, -430, 900), 76, 58);     // thigh, knee raised
        f.sphere(p(s * 105, -430, 900), 56);                              // knee
        f.limb(p(s * 105, -430, 900), p(s * 105, -930, 1210), 52, 38);   // shin
        f.box(p(s * 105, -985, 1270), Vector3d(45, 42, 80));             // foot, lowest
    }
    f.move_min_to(-1067.9, 512.9);
    return f;
}

inline std::string body_figure_stl() { return body_figure().stl_bytes("Halvane pilot figure body1"); }
inline std::string recumbent_figure_stl() { return recumbent_figure().stl_bytes("Halvane pilot figure hpa-pilot1"); }

}  // namespace halvane::pilot_figures
