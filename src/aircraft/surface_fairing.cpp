#include "aircraft/surface_fairing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::fairing {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

void require_finite(double value, const char* message) {
    if (!std::isfinite(value)) throw InvalidValue(message);
}

// numpy's isclose(first, last) on both coordinates.
bool closing_copy(const Ring& points) {
    const auto n = points.rows();
    if (n < 2) return false;
    for (int c = 0; c < 2; ++c) {
        const double first = points(0, c), last = points(n - 1, c);
        if (!(std::abs(first - last) <= 1e-08 + 1e-05 * std::abs(last))) return false;
    }
    return true;
}

Ring without_closing_copy(const Ring& points) {
    return closing_copy(points) ? Ring(points.topRows(points.rows() - 1)) : points;
}

// The candidate exponents m of the fit, each computed from its index.
const std::vector<double>& m_candidates() {
    static const std::vector<double> grid = [] {
        std::vector<double> out;
        for (int i = 0; i <= 38; ++i) out.push_back(1.1 + 0.05 * i);
        for (int i = 0; i <= 14; ++i) out.push_back(3.2 + 0.2 * i);
        return out;
    }();
    return grid;
}

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// The slope at an end station of the monotone cubic: h0, d0 of the end
// interval, h1, d1 of its neighbour.
double end_slope(double h0, double h1, double d0, double d1) {
    double d = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if (sign(d) != sign(d0)) return 0.0;
    if (sign(d0) != sign(d1) && std::abs(d) > 3 * std::abs(d0)) return 3 * d0;
    return d;
}

std::vector<double> linear_series(const std::vector<double>& xs, const std::vector<double>& vs,
                                  const std::vector<double>& xq) {
    std::vector<double> out;
    out.reserve(xq.size());
    const Eigen::Map<const Eigen::VectorXd> X(xs.data(), static_cast<Eigen::Index>(xs.size()));
    const Eigen::Map<const Eigen::VectorXd> V(vs.data(), static_cast<Eigen::Index>(vs.size()));
    for (double x : xq) out.push_back(interp(x, X, V));
    return out;
}

std::vector<double> cosine_series(const std::vector<double>& xs, const std::vector<double>& vs,
                                  const std::vector<double>& xq) {
    std::vector<double> out = linear_series(xs, vs, xq);
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t q = 0; q < xq.size(); ++q) {
            const double x = xq[q];
            if (!(xs[i] <= x && x <= xs[i + 1])) continue;
            const double t = (x - xs[i]) / std::max(xs[i + 1] - xs[i], 1e-12);
            const double w = 0.5 - 0.5 * std::cos(M_PI * t);
            out[q] = vs[i] * (1 - w) + vs[i + 1] * w;
        }
    }
    return out;
}

// Monotone piecewise-cubic Hermite interpolation (strictly increasing xs,
// at least two stations); the end cubics continue beyond the stations.
std::vector<double> monotone_series(const std::vector<double>& xs, const std::vector<double>& vs,
                                    const std::vector<double>& xq) {
    const size_t n = xs.size();
    std::vector<double> h(n - 1), delta(n - 1), slope(n);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = xs[k + 1] - xs[k];
        delta[k] = (vs[k + 1] - vs[k]) / h[k];
    }
    if (n == 2) {
        slope[0] = slope[1] = delta[0];
    } else {
        for (size_t k = 1; k + 1 < n; ++k) {
            const double a = delta[k - 1], b = delta[k];
            if (a == 0 || b == 0 || sign(a) != sign(b)) {
                slope[k] = 0.0;
            } else {
                const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
                slope[k] = (w1 + w2) / (w1 / a + w2 / b);
            }
        }
        slope[0] = end_slope(h[0], h[1], delta[0], delta[1]);
        slope[n - 1] = end_slope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    }
    std::vector<double> out;
    out.reserve(xq.size());
    for (double x : xq) {
        // The interval whose left end is the last station at or before x,
        // kept within the first and the last interval.
        auto it = std::upper_bound(xs.begin(), xs.end(), x);
        size_t k = it == xs.begin() ? 0 : static_cast<size_t>(it - xs.begin()) - 1;
        k = std::min(k, n - 2);
        const double t = (x - xs[k]) / h[k];
        const double t2 = t * t, t3 = t2 * t;
        out.push_back((2 * t3 - 3 * t2 + 1) * vs[k] + (t3 - 2 * t2 + t) * h[k] * slope[k] +
                      (-2 * t3 + 3 * t2) * vs[k + 1] + (t3 - t2) * h[k] * slope[k + 1]);
    }
    return out;
}

// One half of a section in units of its highest point: height b (1 for the
// highest point itself) and exponents.
struct HalfFit {
    double b = 1.0;
    double m = 2.0;
    double n = 0.5;
};

// Sum of the squared deviations of the half's points (eta, zeta) from
// b [1 - eta^m]^n.
double half_deviation(const std::vector<double>& eta, const std::vector<double>& zeta, const HalfFit& f) {
    double sum = 0.0;
    for (size_t k = 0; k < eta.size(); ++k) {
        const double base = std::clamp(1.0 - std::pow(std::clamp(eta[k], 0.0, 1.0), f.m), 0.0, 1.0);
        const double d = f.b * std::pow(base, f.n) - zeta[k];
        sum += d * d;
    }
    return sum;
}

// The scan behind both fits of a half: for each m of m_candidates(), n by
// least squares in logarithms, log zeta = n log(1 - eta^m) (+ log b with
// `free_height`), each point weighted by `weight`; the m, n and b whose
// b (1 - eta^m)^n follows zeta with the least root mean square deviation.
// Nothing when no m of the scan is usable.
struct ExponentFit {
    HalfFit f;
    double rms = INF;
};
std::optional<ExponentFit> scan_exponents(const std::vector<double>& e, const std::vector<double>& z,
                                          const std::vector<double>& weight, bool free_height) {
    const double total = std::accumulate(weight.begin(), weight.end(), 0.0);
    std::vector<double> base(e.size()), log_base(e.size()), log_z(e.size());
    for (size_t k = 0; k < e.size(); ++k) log_z[k] = std::log(z[k]);
    std::optional<ExponentFit> best;
    for (double m : m_candidates()) {
        bool usable = true;
        double mean_x = 0.0, mean_y = 0.0;
        for (size_t k = 0; k < e.size() && usable; ++k) {
            base[k] = 1.0 - std::pow(e[k], m);
            usable = base[k] > 1e-09;
            log_base[k] = usable ? std::log(base[k]) : 0.0;
            if (free_height) {
                mean_x += weight[k] * log_base[k] / total;
                mean_y += weight[k] * log_z[k] / total;
            }
        }
        if (!usable) continue;
        double sxx = 0.0, sxy = 0.0;
        for (size_t k = 0; k < e.size(); ++k) {
            sxx += weight[k] * (log_base[k] - mean_x) * (log_base[k] - mean_x);
            sxy += weight[k] * (log_base[k] - mean_x) * (log_z[k] - mean_y);
        }
        if (sxx < 1e-12) continue;
        const double n = std::clamp(sxy / sxx, N_RANGE.first, N_RANGE.second);
        const double b = free_height ? std::exp(mean_y - n * mean_x) : 1.0;
        double sum = 0.0;
        for (size_t k = 0; k < e.size(); ++k) {
            const double d = b * std::pow(base[k], n) - z[k];
            sum += d * d;
        }
        const double rms = std::sqrt(sum / static_cast<double>(e.size()));
        if (!best || rms < best->rms) best = ExponentFit{HalfFit{b, m, n}, rms};
    }
    return best;
}

// A half whose crest falls between two points of the ring (no point near the
// centre line) is lower at its highest point than at its crest: the height b
// is fitted with n, for each m of the scan, by least squares in logarithms on
// the points inside the half (the highest ones included), each weighted by
// its squared height so that every point counts by its deviation in height.
std::optional<HalfFit> crest_between_points(const std::vector<double>& eta, const std::vector<double>& zeta) {
    std::vector<double> e, z, weight;
    for (size_t k = 0; k < eta.size(); ++k) {
        if (0.02 < eta[k] && eta[k] < 0.98 && 0.02 < zeta[k] && zeta[k] <= 1.0) {
            e.push_back(eta[k]);
            z.push_back(zeta[k]);
            weight.push_back(zeta[k] * zeta[k]);
        }
    }
    // Height, m and n take points at three widths at least: with two, every
    // m of the scan passes through them.
    std::vector<double> widths = e;
    std::sort(widths.begin(), widths.end());
    const auto distinct = std::unique(widths.begin(), widths.end(), [](double u, double v) { return v - u < 1e-9; });
    if (distinct - widths.begin() < 3) return std::nullopt;
    const std::optional<ExponentFit> best = scan_exponents(e, z, weight, true);
    if (!best) return std::nullopt;
    return best->f;
}

// Whether a half is a box: every point on its flat top (zeta at least
// 0.995), on its straight side (eta at least 0.98) or at its crest or its
// base, none inside it for the scan, and the top reaching out from the
// centre line to a point between eta 0.02 and 0.98.
bool box_half(const std::vector<double>& eta, const std::vector<double>& zeta) {
    bool flat_top = false;
    for (size_t k = 0; k < eta.size(); ++k) {
        const double e = std::clamp(eta[k], 0.0, 1.0), z = std::clamp(zeta[k], 0.0, 1.0);
        const bool top = z >= 0.995, side = e >= 0.98;
        if (!top && !side && e > 0.02 && z > 0.02) return false;
        flat_top = flat_top || (top && 0.02 < e && e < 0.98);
    }
    return flat_top;
}

}  // namespace

// ------------------------------------------------------------ one section

std::pair<Eigen::VectorXd, Eigen::VectorXd> curve(double m, double n, int samples) {
    const int count = std::max(samples, 0);
    Eigen::VectorXd Y(count), Z(count);
    for (int i = 0; i < count; ++i) {
        Y[i] = count == 1 ? 0.0 : (i == count - 1 ? 1.0 : static_cast<double>(i) / (count - 1));
        Z[i] = std::pow(std::clamp(1.0 - std::pow(Y[i], m), 0.0, 1.0), n);
    }
    return {Y, Z};
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> half_section(double a, double b, double m, double n, int samples) {
    auto [Y, Z] = curve(m, n, samples);
    return {a * Y, b * Z};
}

Ring section_points(double a, double bu, double mu, double nu, double bl, double ml, double nl, double z0,
                    int samples) {
    for (double v : {a, bu, mu, nu, bl, ml, nl, z0}) require_finite(v, "断面の係数が有限ではありません");
    if (samples < 2) throw InvalidValue("断面の分割数が足りません");
    a = std::max(a, 1e-06);
    bu = std::max(bu, 0.0);
    bl = std::max(bl, 0.0);
    const auto [y, zu] = half_section(a, bu, mu, nu, samples);
    const Eigen::VectorXd zl = half_section(a, bl, ml, nl, samples).second;
    const int s = samples;
    Ring ring(4 * s - 2, 2);
    int row = 0;
    for (int i = s - 1; i >= 0; --i) ring.row(row++) << y[i], z0 + zu[i];
    for (int i = 1; i <= s - 1; ++i) ring.row(row++) << -y[i], z0 + zu[i];
    for (int i = s - 2; i >= 0; --i) ring.row(row++) << -y[i], z0 - zl[i];
    for (int i = 1; i <= s - 1; ++i) ring.row(row++) << y[i], z0 - zl[i];
    ring.row(row) = ring.row(0);
    return ring;
}

Ring section_points(const SectionParams& p, int samples) {
    return section_points(p.a, p.bu, p.mu, p.nu, p.bl, p.ml, p.nl, p.z0, samples);
}

std::tuple<double, double, double> fit_exponents(const Eigen::VectorXd& eta, const Eigen::VectorXd& zeta) {
    std::vector<double> e, z;
    for (Eigen::Index i = 0; i < eta.size(); ++i) {
        const double et = std::clamp(eta[i], 0.0, 1.0), ze = std::clamp(zeta[i], 0.0, 1.0);
        if (0.02 < et && et < 0.98 && 0.02 < ze && ze < 0.995) {
            e.push_back(et);
            z.push_back(ze);
        }
    }
    if (e.size() < 3) return {2.0, 0.5, NaN};
    const std::optional<ExponentFit> best = scan_exponents(e, z, std::vector<double>(e.size(), 1.0), false);
    if (!best) return {2.0, 0.5, INF};
    return {best->f.m, best->f.n, best->rms};
}

SectionParams fit_station(const Ring& raw) {
    for (Eigen::Index i = 0; i < raw.size(); ++i) require_finite(raw.data()[i], "断面の点が有限ではありません");
    const Ring points = without_closing_copy(raw);
    const auto n = points.rows();
    if (n < 4) throw InvalidValue("断面の点が足りません");
    const Eigen::VectorXd y = points.col(0), z = points.col(1);
    const Eigen::VectorXd abs_y = y.cwiseAbs();
    const double a = abs_y.maxCoeff();
    if (a <= 1e-09) throw InvalidValue("断面の幅がありません");
    // The widest line: midway between the two widest points, or, where a
    // flat side holds more points as wide as the second of them, midway up
    // that side (taking the first two in ring order would put the line at
    // one end of the side).
    std::vector<Eigen::Index> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](auto i, auto j) { return abs_y[i] > abs_y[j]; });
    const double tie = abs_y[order[1]] - 1e-9 * std::max(a, 1.0);
    double z_low = std::min(z[order[0]], z[order[1]]), z_high = std::max(z[order[0]], z[order[1]]);
    for (size_t k = 2; k < order.size() && abs_y[order[k]] >= tie; ++k) {
        z_low = std::min(z_low, z[order[k]]);
        z_high = std::max(z_high, z[order[k]]);
    }
    const double z0 = (z_low + z_high) / 2;
    const double bu = z.maxCoeff() - z0;
    const double bl = z0 - z.minCoeff();

    SectionParams p;
    p.a = a;
    p.z0 = z0;
    std::vector<double> ue, uz, le, lz;
    // Which sides of the centre line each half has points on.
    const double side = 1e-9 * a;
    bool upper_left = false, upper_right = false, lower_left = false, lower_right = false;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (z[i] >= z0) {
            ue.push_back(abs_y[i] / a);
            uz.push_back(bu > 0 ? (z[i] - z0) / bu : 0.0);
            upper_left = upper_left || y[i] < -side;
            upper_right = upper_right || y[i] > side;
        } else {
            le.push_back(abs_y[i] / a);
            lz.push_back(bl > 0 ? (z0 - z[i]) / bl : 0.0);
            lower_left = lower_left || y[i] < -side;
            lower_right = lower_right || y[i] > side;
        }
    }
    // The exponents of one half from the scan, its height from its highest
    // point; where that point stands off the centre line and the half has
    // points on both sides of it, the crest lies between points, and the
    // fitted crest is taken when it is no lower than the highest point and
    // follows the half's points more closely. A half on one side only (a
    // lopsided sliver) has no crest between its points: one fitted there
    // would rise far above every point, to several times the half's height.
    auto fit_half = [](const std::vector<double>& eta, const std::vector<double>& zeta, double height,
                       bool both_sides) {
        if (eta.size() < 3 || !(height > 1e-06)) return HalfFit{};
        HalfFit plain;
        double scan_rms = 0.0;
        std::tie(plain.m, plain.n, scan_rms) =
            fit_exponents(Eigen::Map<const Eigen::VectorXd>(eta.data(), static_cast<Eigen::Index>(eta.size())),
                          Eigen::Map<const Eigen::VectorXd>(zeta.data(), static_cast<Eigen::Index>(zeta.size())));
        // A box leaves the scan nothing: [1 - eta^m]^n rises towards its
        // top at every eta < 1 as m grows and n falls, and every pair meets
        // its sides, so the boxiest pair of the ranges follows it most
        // closely (the ellipse's defaults would round it off).
        if (!std::isfinite(scan_rms) && box_half(eta, zeta)) {
            const HalfFit box{1.0, M_RANGE.second, N_RANGE.first};
            if (half_deviation(eta, zeta, box) < half_deviation(eta, zeta, plain)) plain = box;
        }
        double top_eta = INF, top_zeta = -INF;
        for (size_t k = 0; k < eta.size(); ++k) {
            if (zeta[k] > top_zeta || (zeta[k] == top_zeta && eta[k] < top_eta)) {
                top_zeta = zeta[k];
                top_eta = eta[k];
            }
        }
        if (top_eta <= 0.02 || !both_sides) return plain;
        const std::optional<HalfFit> crest = crest_between_points(eta, zeta);
        if (crest && crest->b >= 1.0 && half_deviation(eta, zeta, *crest) < half_deviation(eta, zeta, plain))
            return *crest;
        return plain;
    };
    const HalfFit upper = fit_half(ue, uz, bu, upper_left && upper_right);
    const HalfFit lower = fit_half(le, lz, bl, lower_left && lower_right);
    p.bu = std::max(bu * upper.b, 1e-06);
    p.bl = std::max(bl * lower.b, 1e-06);
    p.mu = upper.m;
    p.nu = upper.n;
    p.ml = lower.m;
    p.nl = lower.n;
    p.rms = section_rms(points, p);
    return p;
}

double section_rms(const Ring& raw, const SectionParams& p) {
    const Ring points = without_closing_copy(raw);
    if (points.rows() == 0) return 0.0;
    const double a = std::max(p.a, 1e-09);
    // The distance of a point (|y|, height h above the widest line on the
    // half's side) from one half of height b: from the chord between the
    // point's feet on the curve straight below or above it and straight
    // beside it, which is the curve's own distance where it runs straight.
    // Measured only up and down, a point beside a steep side (a box's flat
    // side, a circle whose widest points stand off the widest line) would
    // count its whole height above the line where the curve meets it. A
    // point above the crest, or on the other side of the widest line, has no
    // foot beside it.
    const auto from_half = [a](double abs_y, double h, double b, double m, double n) {
        const double eta = std::min(abs_y / a, 1.0);
        const double dv = std::abs(h - b * std::pow(std::max(1.0 - std::pow(eta, m), 0.0), n));
        if (!(b > 0.0) || h < 0.0 || h > b) return dv;
        const double beside = a * std::pow(std::max(1.0 - std::pow(h / b, 1.0 / n), 0.0), 1.0 / m);
        const double dh = std::abs(abs_y - beside);
        return dv > 0.0 && dh > 0.0 ? dv * dh / std::hypot(dv, dh) : 0.0;
    };
    double sum = 0.0;
    // Each point is measured from the nearer of the two halves: a point on
    // the widest line, as on a flat floor at z0, lies on the lower half of no
    // depth, not under the crest of the upper one.
    for (Eigen::Index i = 0; i < points.rows(); ++i) {
        const double abs_y = std::abs(points(i, 0)), z = points(i, 1);
        const double d = std::min(from_half(abs_y, z - p.z0, p.bu, p.mu, p.nu),
                                  from_half(abs_y, p.z0 - z, p.bl, p.ml, p.nl));
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(points.rows()));
}

// ------------------------------------------------------ along the fuselage

std::vector<double> smooth_series(const std::vector<double>& xs_in, const std::vector<double>& values_in,
                                  const std::vector<double>& x_query, std::string_view kind) {
    for (double v : xs_in) require_finite(v, "ステーション位置が有限ではありません");
    for (double v : values_in) require_finite(v, "断面の係数が有限ではありません");
    for (double v : x_query) require_finite(v, "補間位置が有限ではありません");
    if (xs_in.size() < 2) {
        return std::vector<double>(x_query.size(), values_in.empty() ? 0.0 : values_in.front());
    }
    if (values_in.size() != xs_in.size()) throw InvalidValue("ステーションと係数の数が一致しません");
    std::vector<size_t> order(xs_in.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return xs_in[i] < xs_in[j]; });
    std::vector<double> xs, vs;
    for (size_t i : order) {
        xs.push_back(xs_in[i]);
        vs.push_back(values_in[i]);
    }
    if (kind == "linear") return linear_series(xs, vs, x_query);
    if (kind == "cosine") return cosine_series(xs, vs, x_query);
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        if (!(xs[k] < xs[k + 1])) return cosine_series(xs, vs, x_query);
    }
    return monotone_series(xs, vs, x_query);
}

std::vector<SectionParams> interpolate_params(const std::vector<FairingStation>& stations,
                                              const std::vector<double>& x_query, std::string_view kind) {
    std::vector<double> xs;
    for (const auto& s : stations) xs.push_back(s.x);
    std::vector<SectionParams> out(x_query.size());
    for (auto member : PARAM_MEMBERS) {
        std::vector<double> values;
        for (const auto& s : stations) values.push_back(s.params.*member);
        const std::vector<double> series = smooth_series(xs, values, x_query, kind);
        for (size_t q = 0; q < out.size(); ++q) out[q].*member = series[q];
    }
    for (auto& p : out) {
        p.mu = std::clamp(p.mu, M_RANGE.first, M_RANGE.second);
        p.ml = std::clamp(p.ml, M_RANGE.first, M_RANGE.second);
        p.nu = std::clamp(p.nu, N_RANGE.first, N_RANGE.second);
        p.nl = std::clamp(p.nl, N_RANGE.first, N_RANGE.second);
        p.a = std::max(p.a, 0.0001);
    }
    return out;
}

std::vector<Section> faired_sections(const std::vector<FairingStation>& stations, const std::vector<double>& x_query,
                                     int samples, std::string_view kind) {
    const std::vector<SectionParams> params = interpolate_params(stations, x_query, kind);
    std::vector<Section> out;
    out.reserve(params.size());
    for (size_t q = 0; q < params.size(); ++q) out.emplace_back(x_query[q], section_points(params[q], samples));
    return out;
}

std::vector<std::pair<double, SectionParams>> fit_from_sections(const std::vector<Section>& sections) {
    std::vector<std::pair<double, SectionParams>> out;
    for (const auto& [t, ring] : sections) {
        if (!std::isfinite(t)) {
            log_message(LogLevel::warning, "fairing", "a section at a station that is not a number is left out");
            continue;
        }
        try {
            out.emplace_back(t, fit_station(ring));
        } catch (const InvalidValue& e) {
            log_message(LogLevel::warning, "fairing",
                        "the section at x = " + format_g(t, 6) + " is left out: " + std::string(e.what()));
        }
    }
    return out;
}

// --------------------------------------------------------- reference body

const std::array<ReferenceRow, 15> REFERENCE_BODY = {{
    {'A', 0.0, 0.0, 0.0, 0.0, 0.0, 2.1, 0.51},
    {'B', 0.071429, 0.571179, 0.31986, 0.251319, 0.0, 2.12963, 0.501852},
    {'C', 0.142857, 0.773704, 0.433274, 0.34043, 0.0, 2.203704, 0.481481},
    {'D', 0.214286, 0.896114, 0.501824, 0.39429, 0.0, 2.3, 0.455},
    {'E', 0.285714, 0.967499, 0.541799, 0.4257, 0.0, 2.396296, 0.428519},
    {'F', 0.357143, 0.998117, 0.558946, 0.439171, 0.0, 2.47037, 0.408148},
    {'G', 0.428571, 0.998227, 0.559007, 0.43922, 0.0, 2.5, 0.4},
    {'H', 0.5, 0.985747, 0.552018, 0.433729, 0.0, 2.478516, 0.404297},
    {'I', 0.571429, 0.95791, 0.53643, 0.421481, 0.0, 2.421875, 0.415625},
    {'J', 0.642857, 0.911419, 0.510395, 0.401024, 0.0, 2.341797, 0.431641},
    {'K', 0.714286, 0.842485, 0.471791, 0.370693, 0.0, 2.25, 0.45},
    {'L', 0.785714, 0.74569, 0.417586, 0.328104, 0.0, 2.158203, 0.468359},
    {'M', 0.857143, 0.611616, 0.342505, 0.269111, 0.0, 2.078125, 0.484375},
    {'N', 0.928571, 0.418492, 0.234355, 0.184136, 0.0, 2.021484, 0.495703},
    {'O', 1.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.5},
}};

char station_name(size_t index) { return STATION_NAMES[index % STATION_NAMES.size()]; }

std::vector<FairingStation> reference_stations(double length, double max_width, double max_height, double baseline) {
    const double width = std::max(max_width, 0.01);
    const double height = std::max(max_height, 0.01);
    std::vector<FairingStation> out;
    for (const ReferenceRow& row : REFERENCE_BODY) {
        SectionParams p;
        p.a = std::max(row.half_width * width, 0.0001);
        p.bu = std::max(row.upper * height, 0.0001);
        p.bl = std::max(row.lower * height, 0.0001);
        p.z0 = baseline + row.axis_offset * height;
        p.mu = p.ml = row.m;
        p.nu = p.nl = row.n;
        p.rms = 0.0;
        out.push_back({row.position * length, p});
    }
    return out;
}

std::vector<FairingStation> reference_mn(const std::vector<FairingStation>& stations) {
    if (stations.size() < 3) return stations;
    size_t peak = 1;
    for (size_t i = 2; i + 1 < stations.size(); ++i) {
        if (stations[i].params.a > stations[peak].params.a) peak = i;
    }
    const double xp = stations[peak].x, x0 = stations.front().x, x1 = stations.back().x;
    std::vector<FairingStation> out;
    for (const auto& station : stations) {
        FairingStation copy = station;
        const bool nose_side = station.x <= xp;
        const double t = nose_side ? (station.x - x0) / std::max(xp - x0, 1e-9)
                                   : (station.x - xp) / std::max(x1 - xp, 1e-9);
        const double w = t * t * (3 - 2 * t);
        const double m = nose_side ? 2.1 + 0.4 * w : 2.5 - 0.5 * w;
        const double n = nose_side ? 0.51 - 0.11 * w : 0.40 + 0.10 * w;
        copy.params.mu = copy.params.ml = m;
        copy.params.nu = copy.params.nl = n;
        out.push_back(copy);
    }
    return out;
}

}  // namespace halvane::fairing
