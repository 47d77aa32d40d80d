// Editing tools of target speeds on the phi grid and of contours, file-name
// stems and Selig coordinate files.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/theodorsen_spectral.h"
#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::inverse_design {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWidthFloor = 1e-06;

}  // namespace

Samples bump(const Samples& phi, double phi_center, double amplitude, double width) {
    const double w = std::max(width, kWidthFloor);
    return phi.unaryExpr([&](double p) {
        const double d = detail::periodic_distance(p, phi_center) / w;
        return amplitude * std::exp(-(d * d));
    });
}

Samples drag_speed(const Samples& q, const Samples& phi, double phi_center, double delta,
                   double width) {
    if (phi.size() != q.size()) throw InvalidValue("q と phi の長さが違います");
    return q + bump(phi, phi_center, delta, width);
}

Samples smooth_speed(const Samples& q_in, const std::optional<std::vector<bool>>& mask,
                     double passes) {
    const Eigen::Index n = q_in.size();
    if (mask && static_cast<Eigen::Index>(mask->size()) != n)
        throw InvalidValue("マスクの長さが速度分布と違います");
    Samples q = q_in;
    // At least one pass (NaN included); the count is the integer part.
    const int count = passes >= 2.0 ? static_cast<int>(std::min(std::trunc(passes), 1e9)) : 1;
    Samples s(n);
    for (int pass = 0; pass < count && n > 0; ++pass) {
        for (Eigen::Index i = 0; i < n; ++i)
            s[i] = 0.25 * (q[(i - 1 + n) % n] + 2.0 * q[i] + q[(i + 1) % n]);
        for (Eigen::Index i = 0; i < n; ++i)
            if (!mask || (*mask)[size_t(i)]) q[i] = s[i];
    }
    return q;
}

Samples smooth_speed(const Samples& q, const Samples& /*phi*/,
                     const std::optional<std::vector<bool>>& mask, double passes) {
    return smooth_speed(q, mask, passes);
}

Samples filter_speed(const Samples& q, double n_keep) {
    if (q.size() == 0) throw InvalidValue("速度分布が空です");
    theodorsen::ComplexSamples c = theodorsen::real_fft(q);
    const double k = std::max(1.0, std::trunc(n_keep));
    for (Eigen::Index j = 0; j < c.size(); ++j)
        if (static_cast<double>(j) >= k) c[j] = 0.0;
    return theodorsen::inverse_real_fft(c, q.size());
}

std::vector<bool> segment_mask(const Samples& phi, double phi_a, double phi_b) {
    const double a = floor_mod(phi_a, 2.0 * kPi);
    const double b = floor_mod(phi_b, 2.0 * kPi);
    std::vector<bool> out(size_t(phi.size()));
    for (Eigen::Index j = 0; j < phi.size(); ++j) {
        const double p = floor_mod(phi[j], 2.0 * kPi);
        out[size_t(j)] = a <= b ? (a <= p && p <= b) : (p >= a || p <= b);
    }
    return out;
}

Samples taper(const std::vector<bool>& mask, const Samples& phi, double edge) {
    const Eigen::Index n = static_cast<Eigen::Index>(mask.size());
    if (phi.size() < n) throw InvalidValue("phi が mask より短いです");
    const auto inside = std::count(mask.begin(), mask.end(), true);
    if (inside == 0 || inside == n) return Samples::Ones(n);
    const double e = std::max(edge, kWidthFloor);
    Samples w = Samples::Zero(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!mask[size_t(i)]) continue;
        double d = std::numeric_limits<double>::infinity();
        for (Eigen::Index o = 0; o < n; ++o)
            if (!mask[size_t(o)]) d = std::min(d, std::abs(detail::periodic_distance(phi[i], phi[o])));
        w[i] = std::min(1.0, d / e);
    }
    return w;
}

Contour nudge_coordinates(const Samples& x, const Samples& y, double index, double dx, double dy,
                          double width_pts) {
    if (x.size() != y.size()) throw InvalidValue("x と y の長さが違います");
    const Eigen::Index n = x.size();
    const double centre = std::trunc(index);
    const double p = std::max(width_pts, kWidthFloor);
    Samples w(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        double k = std::abs(static_cast<double>(i) - centre);
        k = std::min(k, static_cast<double>(n) - k);
        w[i] = std::exp(-((k / p) * (k / p)));
    }
    return Contour{x + dx * w, y + dy * w};
}

std::string safe_stem(const std::string& text, const std::string& fallback) {
    const std::u32string in = utf8_decode(text);
    std::u32string out;
    bool in_run = false;
    for (const char32_t c : in) {
        const bool bad = is_space(c) || std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
        if (bad) {
            if (!in_run) out.push_back(U'_');
            in_run = true;
        } else {
            out.push_back(c);
            in_run = false;
        }
    }
    const auto strip = [](char32_t c) { return c == U'_' || c == U'.'; };
    size_t first = 0, last = out.size();
    while (first < last && strip(out[first])) ++first;
    while (last > first && strip(out[last - 1])) --last;
    const std::string stem = utf8_encode(std::u32string_view(out).substr(first, last - first));
    return stem.empty() ? fallback : stem;
}

void write_dat(const std::filesystem::path& path, const std::string& name, const Samples& x,
               const Samples& y) {
    if (x.size() != y.size()) throw InvalidValue("座標の x と y の点の数が違います");
    if (!x.isFinite().all() || !y.isFinite().all())
        throw InvalidValue("座標に有限でない値があります");
    // A blank name, or one that reads back as a name, is written as it is.
    const bool as_is = strip(name).empty() || airfoil_coordinates::reads_as_name(name);
    std::string text = (as_is ? name : airfoil_coordinates::name_line(name, name)) + "\n";
    for (Eigen::Index i = 0; i < x.size(); ++i) text += cformat("%11.7f %11.7f\n", x[i], y[i]);
    save_file(path, text);
}

}  // namespace halvane::inverse_design
