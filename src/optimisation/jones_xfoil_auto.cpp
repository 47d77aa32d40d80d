// GCC 12 warns about its own <regex> internals at -O2 under the sanitizers (a
// false maybe-uninitialized inside std::function); nothing of ours is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "optimisation/jones_xfoil_auto.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>

#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "common/text.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::jones {

namespace {

ArrayXd to_array(const std::vector<double>& v) {
    return Eigen::Map<const ArrayXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Linear in x over ascending xp, end values held, NaN for NaN.
double held_interp(double x, const ArrayXd& xp, const ArrayXd& fp) { return interp(x, xp.matrix(), fp.matrix()); }

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFound("ファイルを開けません: " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    // Bytes that are not text are dropped.
    std::string text = s.str(), out;
    for (unsigned char c : text)
        if (c < 0x80) out.push_back(static_cast<char>(c));
    return out;
}

std::vector<std::string> split_whitespace(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string field; in >> field;) out.push_back(field);
    return out;
}

}  // namespace

// ---- Polar tables -------------------------------------------------------------------------------

PolarTable::PolarTable(double reynolds_, std::vector<double> a, std::vector<double> l, std::vector<double> d,
                       std::vector<double> m)
    : reynolds(reynolds_) {
    std::vector<size_t> order(a.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return a[i] < a[j]; });
    const auto sorted = [&](const std::vector<double>& v) {
        ArrayXd out(static_cast<Eigen::Index>(order.size()));
        for (size_t i = 0; i < order.size(); ++i) out[static_cast<Eigen::Index>(i)] = v.at(order[i]);
        return out;
    };
    alpha_deg = sorted(a);
    cl = sorted(l);
    cd = sorted(d);
    cm = sorted(m);
}

namespace {

// One angle's coefficients of a table, without an array per value (the
// nonlinear iteration reads every station's at every pass).
struct Sample {
    double cl, cd, cm;
};

Sample sample(const PolarTable& t, double a) {
    return {held_interp(a, t.alpha_deg, t.cl), held_interp(a, t.alpha_deg, t.cd), held_interp(a, t.alpha_deg, t.cm)};
}

}  // namespace

PolarTable::Coefficients PolarTable::at_alpha(const ArrayXd& a) const {
    Coefficients out{ArrayXd(a.size()), ArrayXd(a.size()), ArrayXd(a.size())};
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        const Sample s = sample(*this, a[i]);
        out.cl[i] = s.cl;
        out.cd[i] = s.cd;
        out.cm[i] = s.cm;
    }
    return out;
}

XFoilPolarFamily::XFoilPolarFamily(std::vector<PolarTable> tables_) : tables(std::move(tables_)) {
    std::stable_sort(tables.begin(), tables.end(),
                     [](const PolarTable& a, const PolarTable& b) { return a.reynolds < b.reynolds; });
    if (tables.empty()) throw InvalidValue("At least one polar table is required.");
}

XFoilPolarFamily XFoilPolarFamily::from_xfoil_files(const std::vector<std::string>& paths) {
    std::vector<PolarTable> tables;
    for (const auto& path : paths) tables.push_back(read_xfoil_polar(path));
    return XFoilPolarFamily(std::move(tables));
}

ArrayXd XFoilPolarFamily::reynolds_values() const {
    ArrayXd r(static_cast<Eigen::Index>(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) r[static_cast<Eigen::Index>(i)] = tables[i].reynolds;
    return r;
}

namespace {

// The tables that a lookup at Re blends, and the share f of the upper one:
// those at and below Re and the next above, by ln Re; the end tables outside.
struct Bracket {
    size_t lo, hi;
    double f;
};

Bracket bracket(const ArrayXd& R, double Re) {
    const Eigen::Index count = R.size();
    if (count == 1) return {0, 0, 0.0};
    // Tables at or below Re; NaN counts as above every table.
    const Eigen::Index h = std::isnan(Re) ? count : std::upper_bound(R.data(), R.data() + count, Re) - R.data();
    const Eigen::Index lo = h == 0 ? 0 : (h == count ? count - 1 : h - 1);
    const Eigen::Index hi = h == 0 ? 0 : (h == count ? count - 1 : h);
    if (lo == hi) return {static_cast<size_t>(lo), static_cast<size_t>(hi), 0.0};
    // A table's number, like the section's, counts as 1 at or below 1 (an
    // inviscid polar has Re = 0), so that ln stays finite.
    const double x = std::log(std::max(Re, 1.0)), x0 = std::log(std::max(R[lo], 1.0)),
                 x1 = std::log(std::max(R[hi], 1.0));
    const double f = x1 > x0 ? std::clamp((x - x0) / (x1 - x0), 0.0, 1.0) : 1.0;
    return {static_cast<size_t>(lo), static_cast<size_t>(hi), f};
}

}  // namespace

std::pair<double, double> XFoilPolarFamily::alpha_range(double reynolds) const {
    const Bracket b = bracket(reynolds_values(), reynolds);
    double lo = -INFINITY, hi = INFINITY;
    const auto hold = [&](const PolarTable& t) {
        if (t.alpha_deg.size() == 0) return;
        lo = std::max(lo, t.alpha_deg.minCoeff());
        hi = std::min(hi, t.alpha_deg.maxCoeff());
    };
    if (b.f < 1.0) hold(tables[b.lo]);
    if (b.f > 0.0) hold(tables[b.hi]);
    return {lo, hi};
}

namespace {

// The coefficients at angle a between the tables b blends.
Sample blended(const std::vector<PolarTable>& tables, const Bracket& b, double a) {
    const Sample lo = sample(tables[b.lo], a);
    if (b.lo == b.hi) return lo;
    const Sample hi = sample(tables[b.hi], a);
    const double f = b.f;
    return {(1 - f) * lo.cl + f * hi.cl, (1 - f) * lo.cd + f * hi.cd, (1 - f) * lo.cm + f * hi.cm};
}

// Lookups at fixed Reynolds numbers for angles that change from pass to pass:
// the tables each station blends (and the share, from ln Re) found once.
class FixedReynoldsLookup {
public:
    FixedReynoldsLookup(const XFoilPolarFamily& family, const ArrayXd& re) : _tables(family.tables) {
        const ArrayXd R = family.reynolds_values();
        _brackets.reserve(static_cast<size_t>(re.size()));
        for (Eigen::Index i = 0; i < re.size(); ++i) _brackets.push_back(bracket(R, re[i]));
    }
    // The lift coefficients of family.lookup(alpha_deg, re) alone, alpha_deg
    // one angle per station: all that a pass of the iteration reads.
    ArrayXd lift(const ArrayXd& alpha_deg) const {
        const auto n = static_cast<Eigen::Index>(_brackets.size());
        ArrayXd out(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const Bracket& b = _brackets[static_cast<size_t>(i)];
            const PolarTable& lo = _tables[b.lo];
            const double l = held_interp(alpha_deg[i], lo.alpha_deg, lo.cl);
            if (b.lo == b.hi) {
                out[i] = l;
                continue;
            }
            const PolarTable& hi = _tables[b.hi];
            out[i] = (1 - b.f) * l + b.f * held_interp(alpha_deg[i], hi.alpha_deg, hi.cl);
        }
        return out;
    }
    // As family.lookup(alpha_deg, re), alpha_deg one angle per station.
    PolarTable::Coefficients operator()(const ArrayXd& alpha_deg) const {
        const auto n = static_cast<Eigen::Index>(_brackets.size());
        PolarTable::Coefficients out{ArrayXd(n), ArrayXd(n), ArrayXd(n)};
        for (Eigen::Index i = 0; i < n; ++i) {
            const Sample s = blended(_tables, _brackets[static_cast<size_t>(i)], alpha_deg[i]);
            out.cl[i] = s.cl;
            out.cd[i] = s.cd;
            out.cm[i] = s.cm;
        }
        return out;
    }

private:
    const std::vector<PolarTable>& _tables;
    std::vector<Bracket> _brackets;
};

}  // namespace

PolarTable::Coefficients XFoilPolarFamily::lookup(const ArrayXd& alpha, const ArrayXd& re) const {
    if (alpha.size() != re.size() && alpha.size() != 1 && re.size() != 1)
        throw InvalidValue("operands could not be broadcast together");
    // A single value paired with no values gives no values (not one read
    // from the empty argument).
    const Eigen::Index n = alpha.size() == 0 || re.size() == 0 ? 0 : std::max(alpha.size(), re.size());
    PolarTable::Coefficients out{ArrayXd(n), ArrayXd(n), ArrayXd(n)};
    const ArrayXd R = reynolds_values();
    for (Eigen::Index i = 0; i < n; ++i) {
        const double a = alpha[alpha.size() == 1 ? 0 : i];
        const double Re = re[re.size() == 1 ? 0 : i];
        const Sample s = blended(tables, bracket(R, Re), a);
        out.cl[i] = s.cl;
        out.cd[i] = s.cd;
        out.cm[i] = s.cm;
    }
    return out;
}

double parse_re_from_text(const std::string& text) {
    static const std::regex pattern(R"(\bRe\s*=\s*([0-9.+\-Ee]+)\s*(?:e\s*([+\-]?\d+))?)", std::regex::icase);
    // The matcher recurses once for every character a repetition takes, so
    // the text is searched a line at a time, and a line longer than any
    // header line (a long run of digits would overflow the stack) is passed over.
    constexpr size_t longest_line = 1024;
    const std::vector<std::string> lines = split_lines(text);
    std::smatch match;
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& candidate) {
        return candidate.size() <= longest_line && std::regex_search(candidate, match, pattern);
    });
    if (line == lines.end()) throw InvalidValue("Could not find Reynolds number in XFOIL polar header.");
    std::string mantissa = match[1].str();
    std::optional<double> value = parse_double(mantissa);
    if (!value) {
        std::replace(mantissa.begin(), mantissa.end(), 'E', 'e');
        value = parse_double(mantissa);
    }
    if (!value) throw InvalidValue("could not convert string to float: '" + match[1].str() + "'");
    const bool has_e = mantissa.find_first_of("eE") != std::string::npos;
    if (match[2].matched && !has_e) *value *= std::pow(10.0, parse_double(match[2].str()).value_or(0.0));
    // An inviscid polar has Re = 0; a number below that or beyond the range
    // of a double is no Reynolds number.
    if (!(*value >= 0.0) || !std::isfinite(*value))
        throw InvalidValue("ポーラのレイノルズ数が 0 以上の有限の値ではありません: " + match[0].str());
    return *value;
}

PolarTable read_xfoil_polar(const std::filesystem::path& path) {
    std::string text = read_text(path);
    const double reynolds = parse_re_from_text(text);
    // XFOIL ends every line it writes: a last line without its line break was
    // cut by a run ended part-way through writing it, and its last number
    // may have lost digits.
    const size_t last_break = text.find_last_of("\r\n");
    text.resize(last_break == std::string::npos ? 0 : last_break + 1);
    std::vector<double> a, l, d, m;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto fields = split_whitespace(line);
        if (fields.size() < 5) continue;
        double v[5];
        bool numbers = true;
        for (int i = 0; i < 5 && numbers; ++i) {
            const auto parsed = parse_double(fields[static_cast<size_t>(i)]);
            numbers = parsed.has_value();
            if (numbers) v[i] = *parsed;
        }
        if (!numbers) continue;
        // Rows of angles beyond ±90°, of a negative drag or of a number
        // that is not finite ("nan", "inf") are passed over.
        if (!(v[0] >= -90.0 && v[0] <= 90.0) || !(v[2] >= 0) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
            !std::isfinite(v[4]))
            continue;
        a.push_back(v[0]);
        l.push_back(v[1]);
        d.push_back(v[2]);
        m.push_back(v[4]);
    }
    if (a.size() < 3) throw InvalidValue("No usable polar rows in " + path.string());
    return PolarTable(reynolds, a, l, d, m);
}

// ---- Polar family of the airframe --------------------------------------------------------

std::pair<std::shared_ptr<const XFoilPolarFamily>, std::vector<wing::SectionCase>> xfoil_polar_family(
    const aircraft::AircraftSpec& spec, double speed, double rho, double mu, double alpha_start, double alpha_end,
    double alpha_step, const std::function<void(int, int, const std::string&)>& progress,
    const std::function<bool()>& is_cancelled) {
    if (!available()) throw FileNotFound("Jones 解析の計算エンジンが見つかりません: ");
    std::vector<wing::SectionCase> cases = family_section_cases(spec, speed, rho, mu);
    wing::prepare_xfoil_polars(cases, speed, alpha_start, alpha_end, alpha_step, progress, is_cancelled);
    auto family = family_from_cases(cases);
    return {std::move(family), std::move(cases)};
}

std::vector<wing::SectionCase> family_section_cases(const aircraft::AircraftSpec& spec, double speed, double rho,
                                                    double mu) {
    const double nu = std::max(mu / std::max(rho, 1e-12), 1e-12);
    return wing::section_cases(spec, speed, nu);
}

bool same_section_conditions(const std::vector<wing::SectionCase>& prepared,
                             const std::vector<wing::SectionCase>& now) {
    if (prepared.size() != now.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (prepared[i].airfoil_id != now[i].airfoil_id) return false;
        // A difference that is not a number (a damaged chord) is no match either.
        if (!(std::fabs(prepared[i].reynolds - now[i].reynolds) <= 0.5)) return false;
    }
    return true;
}

std::shared_ptr<const XFoilPolarFamily> family_from_cases(const std::vector<wing::SectionCase>& cases) {
    std::vector<PolarTable> tables;
    std::set<double> seen;
    for (const auto& c : cases) {
        if (!c.polar || c.polar->alpha_deg.size() < 3) continue;
        const double key = round_decimals(c.polar->reynolds, 1);
        if (!seen.insert(key).second) continue;
        tables.emplace_back(c.polar->reynolds, to_vector(c.polar->alpha_deg.matrix()), to_vector(c.polar->cl.matrix()),
                            to_vector(c.polar->cd.matrix()),
                            std::vector<double>(static_cast<size_t>(c.polar->alpha_deg.size()), 0.0));
    }
    if (tables.empty()) throw InvalidValue("XFOIL のポーラが得られませんでした");
    auto family = std::make_shared<XFoilPolarFamily>(std::move(tables));
    for (const auto& c : cases)
        if (std::find(family->airfoils.begin(), family->airfoils.end(), c.airfoil_name) == family->airfoils.end())
            family->airfoils.push_back(c.airfoil_name);
    return family;
}

// ---- Nonlinear lifting line ------------------------------------------------------------------

StationGeometry::Functions StationGeometry::functions() const {
    const auto y_arr = std::make_shared<const ArrayXd>(to_array(y));
    const double s = y.back();
    const auto table = [&](const std::optional<std::vector<double>>& v) {
        return std::make_shared<const ArrayXd>(v ? to_array(*v) : ArrayXd::Zero(static_cast<Eigen::Index>(y.size())));
    };
    const auto interpolating = [y_arr, s](std::shared_ptr<const ArrayXd> values, double scale) {
        return [y_arr, values, s, scale](const ArrayXd& eta) {
            ArrayXd out(eta.size());
            for (Eigen::Index i = 0; i < eta.size(); ++i)
                out[i] = held_interp(std::fabs(eta[i]) * s, *y_arr, *values) * scale;
            return out;
        };
    };
    return {s, interpolating(std::make_shared<const ArrayXd>(to_array(chord)), 1.0), interpolating(table(x_quarter), 1.0),
            interpolating(table(twist_deg), std::numbers::pi / 180.0)};
}

NonlinearResult nonlinear_lifting_line(const wing::WingGeometry& geom, const XFoilPolarFamily& polars,
                                       double alpha_deg, double U_inf, double rho, double mu, int m, int M, double D,
                                       double tol, int consecutive, int max_iter) {
    // Without a station there is no circulation to iterate (and no change to
    // measure): refused rather than read past an empty array.
    if (m < 1 || M < 1) throw InvalidValue("m and M must be at least 1.");
    // The extended lifting line's one collocation matrix; its sine matrix S
    // satisfies S·S = ((m + 1)/2)·I, so a = 2/(m + 1)·S·G.
    const wing::CollocationSystem system = wing::collocation_system(geom, m, M);
    const ArrayXd& eta = system.eta;
    Eigen::MatrixXd S(m, m);
    for (int n = 0; n < m; ++n)
        for (int k = 0; k < m; ++k) S(n, k) = std::sin((k + 1) * system.phi[n]);
    const auto coefficients_of = [&](const ArrayXd& G) -> Eigen::VectorXd { return 2.0 / (m + 1) * S * G.matrix(); };

    Eigen::VectorXd a = wing::solve_circulation(geom, alpha_deg, system, M).a_k;
    ArrayXd G = (S * a).array();
    const ArrayXd alpha_geom = alpha_deg * std::numbers::pi / 180.0 + geom.twist(eta);
    const double y0 = geom.y0;
    // The chords, and with them the stations' Reynolds numbers and the
    // tables each blends, stay as they are through the passes.
    const ArrayXd chord = geom.chord(eta).max(1e-9);
    const ArrayXd reynolds = rho * U_inf * chord / mu;
    const FixedReynoldsLookup section_coefficients(polars, reynolds);

    // The effective angles (radians) of the circulation G with sine coefficients a.
    const auto effective_angles = [&](const Eigen::VectorXd& coeffs, const ArrayXd& g) -> ArrayXd {
        const ArrayXd alpha_3d = (system.matrix * coeffs).array();
        const ArrayXd alpha_2d = y0 * g / (std::numbers::pi * chord);
        return alpha_geom - alpha_3d + alpha_2d;
    };

    int count = 0;
    ConvergenceRecord record(SolverControl{max_iter, tol});
    for (int pass = 1; pass <= max_iter; ++pass) {
        const ArrayXd cl = section_coefficients.lift(effective_angles(a, G) * (180.0 / std::numbers::pi));
        const ArrayXd G_new = chord / (2.0 * y0) * cl;
        const ArrayXd change = (G_new - G).abs() / G.abs().max(1e-8);
        record.add(change.allFinite() ? change.maxCoeff() : NAN);
        if (record.state() == ConvergenceState::diverged) break;
        count = record.converged() ? count + 1 : 0;
        if (count >= consecutive) {
            G = G_new;
            a = coefficients_of(G);
            break;
        }
        G = (1.0 - D) * G + D * G_new;
        a = coefficients_of(G);
    }
    if (count < consecutive && record.converged())
        record.mark_not_converged("許容値を下回る反復が" + std::to_string(consecutive) + "回続きませんでした");
    const ArrayXd alpha_eff = effective_angles(a, G);
    const PolarTable::Coefficients coefficients = section_coefficients(alpha_eff * (180.0 / std::numbers::pi));
    NonlinearResult r;
    r.eta = eta;
    r.y = eta * y0;
    r.chord = chord;
    r.reynolds = reynolds;
    r.alpha_eff_deg = alpha_eff * (180.0 / std::numbers::pi);
    r.cl = coefficients.cl;
    r.cd = coefficients.cd;
    r.cm = coefficients.cm;
    r.G = G;
    r.gamma = y0 * U_inf * G;
    r.convergence = std::move(record);
    return r;
}

// ---- Chord design -------------------------------------------------------------------------

wing::WingGeometry StationGeometry::wing() const {
    const Functions f = functions();
    wing::WingGeometry g;
    g.y0 = f.s;
    g.quarter_chord = f.quarter_chord;
    g.chord = f.chord;
    g.twist = f.twist;
    return g;
}

AutoChordResult auto_chord_for_jones(const JonesCase& c, const XFoilPolarFamily& polars, double alpha_deg,
                                     const StationGeometry& initial, const AutoChordOptions& o) {
    const ArrayXd y_st = to_array(initial.y);
    if (y_st.size() == 0 || std::fabs(y_st[y_st.size() - 1] - c.semi_span) > 1e-9)
        throw InvalidValue("Initial geometry semispan must match Jones case.");
    if (o.outer_max_iter < 1) throw InvalidValue("outer_max_iter must be at least 1.");
    StationGeometry g{initial.y, initial.chord, initial.x_quarter, initial.twist_deg};
    // The relaxed steps blend the chord with bounded ones: started inside the
    // bounds it stays there, started outside it would only approach them and
    // the design could end on chords beyond its own limits.
    ArrayXd chord = to_array(initial.chord).max(o.min_chord).min(o.max_chord);
    const FlightCondition& flight = c.flight;
    const auto inner = [&](const StationGeometry& geometry) {
        return nonlinear_lifting_line(geometry.wing(), polars, alpha_deg, flight.velocity, flight.rho,
                                      flight.mu, o.m, o.M, o.nonlinear_D, o.nonlinear_tol);
    };
    ConvergenceRecord outer(SolverControl{o.outer_max_iter, o.outer_tol});
    // The chord each station asked for in the last step, before its bounds.
    ArrayXd wanted = ArrayXd::Zero(y_st.size());
    for (int k = 1; k <= o.outer_max_iter; ++k) {
        if (o.cancel && o.cancel()) throw Cancelled("コード自動設計を停止しました");
        if (o.progress) o.progress(k - 1, o.outer_max_iter);
        g.chord.assign(chord.begin(), chord.end());
        const double s = y_st[y_st.size() - 1];
        const NonlinearResult r = inner(g);
        // Fold the stations onto the half span, one value per position.
        std::vector<std::pair<double, double>> folded;
        for (Eigen::Index i = 0; i < r.y.size(); ++i) folded.emplace_back(std::fabs(r.y[i]), r.cl[i]);
        std::stable_sort(folded.begin(), folded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<double> rr, cc;
        for (const auto& [a, cl] : folded) {
            const double key = round_decimals(a, 12);
            if (!rr.empty() && key == rr.back()) continue;
            rr.push_back(key);
            cc.push_back(cl);
        }
        const ArrayXd r_arr = to_array(rr), cl_arr = to_array(cc);
        ArrayXd cl_st(y_st.size());
        for (Eigen::Index i = 0; i < y_st.size(); ++i) cl_st[i] = held_interp(y_st[i], r_arr, cl_arr);
        const ArrayXd G_t = nondimensional_circulation(y_st, c);
        for (Eigen::Index i = 0; i < cl_st.size(); ++i) {
            if (cl_st[i] == 0.0)
                cl_st[i] = 1e-4;
            else if (std::fabs(cl_st[i]) < 1e-4)
                cl_st[i] = std::copysign(1e-4, cl_st[i]);
        }
        wanted = (2.0 * s * G_t / cl_st).abs();
        const ArrayXd c_new = wanted.max(o.min_chord).min(o.max_chord);
        const ArrayXd c_rel = (1.0 - o.outer_relax) * chord + o.outer_relax * c_new;
        const ArrayXd change = (c_rel - chord).abs() / chord.max(1e-8);
        chord = c_rel;
        if (outer.add(change.allFinite() ? change.maxCoeff() : NAN) || outer.state() == ConvergenceState::diverged)
            break;
    }
    g.chord.assign(chord.begin(), chord.end());
    AutoChordResult result;
    result.y_half = y_st;
    result.chord_half = chord;
    result.target_G_half = nondimensional_circulation(y_st, c);
    result.final_nonlinear = inner(g);

    // How close the designed wing comes to the target loading.
    const NonlinearResult& f = result.final_nonlinear;
    const ArrayXd target = nondimensional_circulation(f.y, c);
    const double scale = std::max(target.abs().maxCoeff(), 1e-12);
    result.loading_error = (f.G - target).abs().maxCoeff() / scale;
    for (Eigen::Index i = 0; i < target.size(); ++i)
        if (std::fabs(target[i]) > 1e-9 * scale && f.G[i] * target[i] < 0) ++result.sign_mismatches;
    // A chord |2sG/cl| may settle where the section lift has the opposite
    // sign of the target loading: the design has not reached it there.
    if (result.sign_mismatches > 0 && outer.converged())
        outer.mark_not_converged("目標と符号の逆な揚力の点が" + std::to_string(result.sign_mismatches) + "点あります");
    // A station that asks for more chord than the upper bound settles on the
    // bound with too little lift: the chord no longer changes, but the design
    // has not reached the target there.
    result.capped_stations = static_cast<int>((wanted > o.max_chord).count());
    if (result.capped_stations > 0 && outer.converged())
        outer.mark_not_converged("目標に届かず上限のコードで止まった点が" + std::to_string(result.capped_stations) +
                                 "点あります");
    // A section past the angles its polars hold reads a table's end row: the
    // design settled there on no section data.
    for (Eigen::Index i = 0; i < f.alpha_eff_deg.size(); ++i) {
        const auto [lowest, highest] = polars.alpha_range(f.reynolds[i]);
        constexpr double SLACK_DEG = 1e-9;
        if (!(f.alpha_eff_deg[i] >= lowest - SLACK_DEG && f.alpha_eff_deg[i] <= highest + SLACK_DEG))
            ++result.outside_polar_stations;
    }
    if (result.outside_polar_stations > 0 && outer.converged())
        outer.mark_not_converged("有効迎角がポーラの迎角範囲を外れた点が" +
                                 std::to_string(result.outside_polar_stations) + "点あります");
    // The lift the designed wing carries, from the sine series of its
    // circulation at the Multhopp stations: ∫G dη = π/(m + 1)·Σ G_n·sin φ_n.
    double integral = 0.0;
    for (Eigen::Index i = 0; i < f.G.size(); ++i) integral += f.G[i] * std::sqrt(std::max(1.0 - f.eta[i] * f.eta[i], 0.0));
    integral *= std::numbers::pi / static_cast<double>(f.G.size() + 1);
    const double s = y_st[y_st.size() - 1];
    result.lift = flight.rho * flight.velocity * flight.velocity * s * s * integral;
    const double lift_difference = std::fabs(result.lift - c.lift) / std::max(std::fabs(c.lift), 1e-12);
    if (!(lift_difference <= o.lift_tol) && outer.converged())
        outer.mark_not_converged("設計した翼の揚力 " + format_fixed(result.lift, 1) + " N が目標の " +
                                 format_fixed(c.lift, 1) + " N から " + format_fixed(100.0 * lift_difference, 1) +
                                 " % 離れています（コードを決める翼幅位置を増やしてください）");
    result.outer = std::move(outer);
    return result;
}

XFoilPolarFamily synthetic_polar_family(const std::vector<double>& Re_values) {
    std::vector<double> grid;
    for (int i = 0; i < 105; ++i) grid.push_back(i == 104 ? 14.0 : -12.0 + 26.0 * i / 104.0);
    std::vector<PolarTable> tables;
    for (double Re : Re_values) {
        if (Re == 0.0) throw InvalidValue("division by zero");
        const double L = std::log10(Re / 100000.0 + 1.0);
        const double slope = 2.0 * std::numbers::pi * (0.82 + 0.06 * L);
        std::vector<double> cl, cd, cm;
        for (double a : grid) {
            const double l =
                std::clamp(slope * (a - (-2.0)) * std::numbers::pi / 180.0, -1.1, 1.25 + 0.08 * L);
            cl.push_back(l);
            cd.push_back(0.018 * std::pow(100000.0 / Re, 0.18) + 0.012 * l * l);
            cm.push_back(-0.05);
        }
        tables.emplace_back(Re, grid, cl, cd, cm);
    }
    return XFoilPolarFamily(std::move(tables));
}

}  // namespace halvane::jones
