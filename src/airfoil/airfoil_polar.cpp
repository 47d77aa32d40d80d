#include "airfoil/airfoil_polar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "common/dense_solver.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::airfoil_polar {

using Eigen::Index;
using Eigen::VectorXd;

namespace {

// The three caches and their one lock.
struct Caches {
    std::mutex mutex;
    std::map<int64_t, std::shared_ptr<const std::vector<RunRow>>> runs;
    std::map<int64_t, std::shared_ptr<const Curves>> curves;
    std::map<std::pair<int64_t, std::optional<double>>, std::shared_ptr<const SectionParams>> fits;
};

Caches& caches() {
    static Caches c;
    return c;
}

template <class Map, class Key>
typename Map::mapped_type cached(Map& map, const Key& key) {
    std::lock_guard lock(caches().mutex);
    auto it = map.find(key);
    return it != map.end() ? it->second : nullptr;
}

template <class Map, class Key, class Value>
Value store(Map& map, const Key& key, Value value) {
    std::lock_guard lock(caches().mutex);
    map.insert_or_assign(key, value);
    return value;
}

// "%.0f" of a Reynolds number.
std::string whole(double value) { return format_fixed(value, 0); }

// The minimum-norm least-squares solution of a·x ≈ b, singular values at or
// below cutoff·σmax counting as zero. The one place where the fits factorise.
VectorXd least_squares(const Eigen::MatrixXd& a, const VectorXd& b, double cutoff) {
    return halvane::least_squares(a, b, cutoff).x.col(0);
}

// Coefficients of the least-squares polynomial of degree `degree` through
// (x, y), highest power first; columns scaled to unit length and the cut-off
// n·eps, as the usual polynomial fit does. Absent for non-finite data.
std::optional<VectorXd> polyfit(const VectorXd& x, const VectorXd& y, int degree) {
    if (!x.allFinite() || !y.allFinite() || x.size() == 0) return std::nullopt;
    Eigen::MatrixXd lhs(x.size(), degree + 1);
    for (int j = 0; j <= degree; ++j) lhs.col(j) = x.array().pow(degree - j);
    VectorXd scale = lhs.colwise().norm().transpose();
    for (Index j = 0; j < scale.size(); ++j) {
        if (scale[j] == 0.0) scale[j] = 1.0;
        lhs.col(j) /= scale[j];
    }
    const double cutoff = static_cast<double>(x.size()) * std::numeric_limits<double>::epsilon();
    VectorXd c = least_squares(lhs, y, cutoff).cwiseQuotient(scale);
    if (!c.allFinite()) return std::nullopt;
    return c;
}

VectorXd select(const VectorXd& v, const std::vector<Index>& rows) {
    VectorXd out(static_cast<Index>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) out[static_cast<Index>(i)] = v[rows[i]];
    return out;
}

}  // namespace

bool available() { return airfoil_source::available(); }

std::shared_ptr<const std::vector<RunRow>> runs(int64_t airfoil_id) {
    if (airfoil_id == 0 || !available()) return std::make_shared<const std::vector<RunRow>>();
    if (auto hit = cached(caches().runs, airfoil_id)) return hit;
    auto rows = std::make_shared<std::vector<RunRow>>();
    {
        sqlite::Connection conn = airfoil_source::read_connection();
        auto stmt = conn.prepare(
            "SELECT r.id, r.reynolds, r.mach, r.ncrit, r.converged_count, s.name AS solver FROM analysis_runs r "
            "LEFT JOIN solvers s ON s.id = r.solver_id WHERE r.airfoil_id = ? AND r.status = 'completed' "
            "AND r.converged_count > 0 ORDER BY r.reynolds");
        stmt.bind(1, airfoil_id);
        while (stmt.step()) {
            RunRow r;
            r.id = stmt.get_int("id");
            // Text or a blob there holds no number (NaN, which gives no
            // curve), where SQLite reads "2e5 Re" as 200000.
            r.reynolds = stmt.get_number_or("reynolds", 0.0);
            r.mach = stmt.get_number_or("mach", 0.0);
            r.ncrit = stmt.get_number_or("ncrit", 0.0);
            // A count that is text (which SQL sorts above every number, so the
            // test above lets it through), a fraction or an infinity holds no
            // count: none, not the 0, 2 of 2.5 or largest integer get_int gives.
            r.converged_count = stmt.get_whole_or("converged_count", 0);
            r.solver = stmt.get_optional_text("solver");
            rows->push_back(std::move(r));
        }
    }
    return store(caches().runs, airfoil_id, std::shared_ptr<const std::vector<RunRow>>(std::move(rows)));
}

void clear_cache(std::optional<int64_t> airfoil_id) {
    Caches& c = caches();
    std::lock_guard lock(c.mutex);
    if (!airfoil_id) {
        c.runs.clear();
        c.curves.clear();
        c.fits.clear();
        return;
    }
    c.runs.erase(*airfoil_id);
    c.curves.erase(*airfoil_id);
    std::erase_if(c.fits, [&](const auto& entry) { return entry.first.first == *airfoil_id; });
}

// ------------------------------------------------------------------ curves

namespace detail {

std::optional<PolarCurve> polar_of_run(int64_t run_id) {
    sqlite::Connection conn = airfoil_source::read_connection();
    // A point without an angle has no place on a curve in ascending angle:
    // sorted ahead of the others it would start the rising part at its lift
    // and hand out its missing angle as a NaN.
    airfoil_source::Polar points = airfoil_source::run_points(conn, run_id);
    if (points.cl.size() < 3) return std::nullopt;
    return PolarCurve{std::move(points.cl), std::move(points.cd), std::move(points.alpha_deg)};
}

std::optional<PolarCurve> monotonic(const VectorXd& cl, const VectorXd& cd, const VectorXd& alpha_deg) {
    if (cl.size() == 0) return std::nullopt;
    const Index top = argmax(cl);
    // The attached branch begins at the negative stall. Below it in angle the
    // lift no longer falls: XFOIL's stalled points scatter around the minimum
    // (SD7037 at Re 70,370 has -0.4230 at -6 degrees, -0.42 to -0.36 down to
    // -12 degrees), and started there the curve kept those points and dropped
    // the attached ones between. Walk down in angle from the last point at or
    // below zero lift before the lift first turns positive (small wiggles
    // about zero lift and bubble kinks near the top lie past it) keeping the
    // lowest lift met; the branch starts there once the lift has stayed at or
    // above it for more than a degree and two points. A polar whose first
    // point already lifts holds no negative stall and starts at that point.
    Index start = 0;
    if (cl[0] <= 0.0) {
        Index anchor = top;
        for (Index i = 1; i <= top; ++i) {
            if (cl[i] > 0.0) {
                anchor = i - 1;
                break;
            }
        }
        start = anchor;
        for (Index i = anchor - 1; i >= 0; --i) {
            if (cl[i] < cl[start]) {
                start = i;
            } else if (start - i >= 2 && alpha_deg[start] - alpha_deg[i] > 1.0) {
                break;
            }
        }
    }
    std::vector<Index> keep{start};
    for (Index i = start + 1; i <= top; ++i) {
        if (cl[i] > cl[keep.back()] + 1e-09) keep.push_back(i);
    }
    if (keep.size() < 2) return std::nullopt;
    return PolarCurve{select(cl, keep), select(cd, keep), select(alpha_deg, keep)};
}

}  // namespace detail

std::shared_ptr<const Curves> curves(int64_t airfoil_id) {
    if (auto hit = cached(caches().curves, airfoil_id)) return hit;
    // Per Reynolds number the run with the most converged points, the first
    // listed winning ties. A damaged store may hold an infinite Reynolds
    // number (9e999 reads back as one): no curve belongs to it, and taken in
    // it would make the sets' first guess infinite and leave the section
    // fits without a polar to fit.
    std::vector<std::pair<double, const RunRow*>> best;
    const auto rows = runs(airfoil_id);
    for (const RunRow& row : *rows) {
        if (!(row.reynolds > 0.0) || !std::isfinite(row.reynolds)) continue;
        auto it = std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.first == row.reynolds; });
        if (it == best.end()) {
            best.emplace_back(row.reynolds, &row);
        } else if (row.converged_count > it->second->converged_count) {
            // A run whose count is unknown loses to every run with a count
            // (an empty optional orders below every value) and wins over no
            // other unknown one: its points still make a curve when it is the
            // only run of its Reynolds number.
            it->second = &row;
        }
    }
    std::stable_sort(best.begin(), best.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto result = std::make_shared<Curves>();
    std::vector<double> re_list;
    for (const auto& [re, row] : best) {
        auto raw = detail::polar_of_run(row->id);
        if (!raw) continue;
        auto rising = detail::monotonic(raw->cl, raw->cd, raw->alpha_deg);
        if (!rising) continue;
        re_list.push_back(re);
        result->polars.push_back(std::move(*rising));
    }
    result->re_list = eigen_view(re_list);
    return store(caches().curves, airfoil_id, std::shared_ptr<const Curves>(std::move(result)));
}

VectorXd mean_reynolds(const Curves& curves, Index n) {
    const double g = std::exp(curves.re_list.array().log().mean());
    return VectorXd::Constant(std::max<Index>(n, 0), g);
}

std::pair<VectorXd, VectorXd> interpolate_curves(const Curves& curves, const VectorXd& re, const VectorXd& cl) {
    const Index n = cl.size();
    if (re.size() < n) throw InvalidValue("レイノルズ数の数が揚力係数の数より少なくなっています");
    const Index k = static_cast<Index>(curves.polars.size());
    Eigen::MatrixXd cd_grid(k, n), al_grid(k, n);
    for (Index i = 0; i < k; ++i) {
        const PolarCurve& p = curves.polars[static_cast<size_t>(i)];
        cd_grid.row(i) = interp(cl, p.cl, p.cd).transpose();
        al_grid.row(i) = interp(cl, p.cl, p.alpha_deg).transpose();
    }
    VectorXd cd(n), alpha(n);
    for (Index j = 0; j < n; ++j) {
        cd[j] = interp(re[j], curves.re_list, cd_grid.col(j));
        alpha[j] = interp(re[j], curves.re_list, al_grid.col(j));
    }
    return {cd, alpha};
}

std::pair<VectorXd, VectorXd> lift_reach_of_curves(const Curves& curves, const VectorXd& re, Index n) {
    n = std::max<Index>(n, 0);
    if (re.size() < n) throw InvalidValue("レイノルズ数の数が揚力係数の数より少なくなっています");
    const Index k = static_cast<Index>(curves.polars.size());
    if (k == 0) {
        return {VectorXd::Constant(n, -std::numeric_limits<double>::infinity()),
                VectorXd::Constant(n, std::numeric_limits<double>::infinity())};
    }
    VectorXd first(k), last(k);
    for (Index i = 0; i < k; ++i) {
        const VectorXd& cl = curves.polars[static_cast<size_t>(i)].cl;
        first[i] = cl[0];
        last[i] = cl[cl.size() - 1];
    }
    VectorXd least(n), largest(n);
    for (Index j = 0; j < n; ++j) {
        least[j] = interp(re[j], curves.re_list, first);
        largest[j] = interp(re[j], curves.re_list, last);
    }
    return {least, largest};
}

bool has_polar(int64_t airfoil_id) { return !curves(airfoil_id)->polars.empty(); }

std::string summary(int64_t airfoil_id) {
    if (airfoil_id == 0) return "翼型が指定されていません";
    const std::string name = airfoil_source::name_of(airfoil_id, "");
    const auto c = curves(airfoil_id);
    if (c->polars.empty()) return name + ": 解析結果なし(airfoil 解析モードで解析してください)";
    Index points = 0;
    for (const auto& p : c->polars) points += p.cl.size();
    return name + ": Re " + whole(c->re_list.minCoeff()) + "〜" + whole(c->re_list.maxCoeff()) + " の " +
           std::to_string(c->polars.size()) + " ポーラ / 計 " + std::to_string(points) + " 点";
}

// ------------------------------------------------------------ airfoil models

std::pair<VectorXd, VectorXd> AirfoilModel::lift_reach(const VectorXd& /*re*/, Index n) const {
    n = std::max<Index>(n, 0);
    return {VectorXd::Constant(n, -std::numeric_limits<double>::infinity()),
            VectorXd::Constant(n, std::numeric_limits<double>::infinity())};
}

std::pair<double, double> AirfoilModel::coefficients(double re, double cl) const {
    const auto [cd, alpha] = coefficients(VectorXd::Constant(1, re), VectorXd::Constant(1, cl));
    return {cd[0], alpha[0]};
}

PolarSet::PolarSet(int64_t airfoil_id, const std::string& name) : airfoil_id_(airfoil_id) {
    name_ = !name.empty() ? name : airfoil_source::name_of(airfoil_id, "翼型");
    curves_ = curves(airfoil_id);
    if (curves_->polars.empty()) {
        throw InvalidValue("翼型「" + name_ + "」には解析結果(ポーラ)がありません。\n" +
                           "airfoil 解析モードで先に解析してください。");
    }
}

VectorXd PolarSet::initial_re(Index n) const { return mean_reynolds(*curves_, n); }

std::pair<VectorXd, VectorXd> PolarSet::coefficients(const VectorXd& re, const VectorXd& cl) const {
    return interpolate_curves(*curves_, re, cl);
}

std::pair<VectorXd, VectorXd> PolarSet::lift_reach(const VectorXd& re, Index n) const {
    return lift_reach_of_curves(*curves_, re, n);
}

std::string PolarSet::describe_with(bool mark_names) const {
    return "翼型DB  " + (mark_names ? user_part(name_) : name_) + "   Re = " + whole(re_list().minCoeff()) + " 〜 " + whole(re_list().maxCoeff()) +
           " (" + std::to_string(re_list().size()) + "点)";
}

RadialPolarSet::RadialPolarSet(std::vector<std::pair<double, int64_t>> stations, double x_root,
                               std::shared_ptr<const AirfoilModel> fallback, double blend)
    : x_root_(x_root), blend_(std::max(blend, 0.0)), fallback_(std::move(fallback)) {
    std::stable_sort(stations.begin(), stations.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rr, foil] : stations) {
        if (foil != 0 && sets_.count(foil) == 0) {
            try {
                sets_.emplace(foil, std::make_shared<const PolarSet>(foil));
            } catch (const InvalidValue&) {
                missing_.push_back(airfoil_source::name_of(foil, std::to_string(foil)));
            }
        }
        stations_.emplace_back(rr, sets_.count(foil) != 0 ? foil : 0);
    }
    if (sets_.empty() && !fallback_) throw InvalidValue("解析結果のある翼型が 1 つも指定されていません。");
    // Stations without an airfoil of their own carry the one toward the root;
    // those ahead of the first airfoil take that first one.
    int64_t carried = 0;
    int64_t first = 0;
    for (auto& station : stations_) {
        if (station.second != 0) carried = station.second;
        station.second = carried;
        if (first == 0) first = carried;
    }
    for (auto& station : stations_) {
        if (station.second == 0) station.second = first;
    }
}

const AirfoilModel* RadialPolarSet::_model_for(int64_t foil) const {
    auto it = sets_.find(foil);
    if (it != sets_.end()) return it->second.get();
    return fallback_.get();
}

VectorXd RadialPolarSet::_x_grid(Index n) const {
    if (n <= 0) return VectorXd();
    if (n == 1) return VectorXd::Constant(1, x_root_);
    return linspace(x_root_, 1.0, static_cast<int>(n));
}

Eigen::MatrixXd RadialPolarSet::_weights(const VectorXd& x) const {
    const Index m = static_cast<Index>(stations_.size());
    Eigen::MatrixXd w = Eigen::MatrixXd::Zero(m, x.size());
    if (m == 0) return w;
    auto s = [this](Index i) { return stations_[static_cast<size_t>(i)].first; };
    for (Index j = 0; j < x.size(); ++j) {
        Index i = 0;
        while (i < m - 2 && x[j] > s(i + 1)) ++i;
        w(i, j) = 1.0;
        if (blend_ > 0.0 && i > 0) {
            const double h = std::min(blend_, std::max(s(i + 1) - s(i), 1e-09));
            if (x[j] < s(i) + h) {
                const double t = std::clamp((x[j] - s(i)) / h, 0.0, 1.0);
                w(i, j) = t;
                w(i - 1, j) = 1.0 - t;
            }
        }
    }
    return w;
}

VectorXd RadialPolarSet::initial_re(Index n) const {
    n = std::max<Index>(n, 0);
    VectorXd sum = VectorXd::Zero(n);
    int count = 0;
    for (const auto& station : stations_) {
        if (const AirfoilModel* model = _model_for(station.second)) {
            sum += model->initial_re(n);
            ++count;
        }
    }
    if (count == 0) return VectorXd::Constant(n, 150000.0);
    return sum / count;
}

std::pair<VectorXd, VectorXd> RadialPolarSet::_blended(
    Index n, const std::function<std::pair<VectorXd, VectorXd>(const AirfoilModel&)>& of) const {
    const Eigen::MatrixXd w = _weights(_x_grid(n));
    VectorXd a_sum = VectorXd::Zero(n), b_sum = VectorXd::Zero(n), total = VectorXd::Zero(n);
    const AirfoilModel* first_model = nullptr;
    for (Index k = 0; k < w.rows(); ++k) {
        const AirfoilModel* model = _model_for(stations_[static_cast<size_t>(k)].second);
        if (model != nullptr && first_model == nullptr) first_model = model;
        if (model == nullptr || !(w.row(k).array() > 0.0).any()) continue;
        const auto [a, b] = of(*model);
        // Entries the station does not weigh in on are left out: an unbounded
        // reach (infinity) times a weight of zero is no number.
        for (Index j = 0; j < n; ++j) {
            if (!(w(k, j) > 0.0)) continue;
            a_sum[j] += w(k, j) * a[j];
            b_sum[j] += w(k, j) * b[j];
            total[j] += w(k, j);
        }
    }
    if (first_model != nullptr && (total.array() < 1e-09).any()) {
        const auto [a, b] = of(*first_model);
        for (Index j = 0; j < n; ++j) {
            if (total[j] >= 1e-09) continue;
            a_sum[j] = a[j];
            b_sum[j] = b[j];
            total[j] = 1.0;
        }
    }
    const VectorXd divisor = total.cwiseMax(1e-09);
    return {a_sum.cwiseQuotient(divisor), b_sum.cwiseQuotient(divisor)};
}

std::pair<VectorXd, VectorXd> RadialPolarSet::coefficients(const VectorXd& re, const VectorXd& cl) const {
    return _blended(cl.size(), [&](const AirfoilModel& model) { return model.coefficients(re, cl); });
}

std::pair<VectorXd, VectorXd> RadialPolarSet::lift_reach(const VectorXd& re, Index n) const {
    n = std::max<Index>(n, 0);
    return _blended(n, [&](const AirfoilModel& model) { return model.lift_reach(re, n); });
}

std::string RadialPolarSet::describe_with(bool mark_names) const {
    std::string out = "翼型DB(半径方向)  ";
    for (size_t i = 0; i < stations_.size(); ++i) {
        const auto& [rr, foil] = stations_[i];
        std::string name = foil != 0 ? airfoil_source::name_of(foil, "") : "";
        if (name.empty()) {
            name = "—";
        } else if (mark_names) {
            name = user_part(name);
        }
        if (i > 0) out += " / ";
        out += "r/R " + format_fixed(rr, 2) + ": " + name;
    }
    return out;
}

// ------------------------------------------------------------ section fits

namespace detail {

std::pair<double, double> linear_lift_fit(const VectorXd& cl, const VectorXd& alpha_deg) {
    // Only points with both values take part: one without an angle would
    // spoil the whole line.
    std::vector<Index> finite, rows;
    for (Index i = 0; i < cl.size(); ++i) {
        if (!std::isfinite(cl[i]) || !std::isfinite(alpha_deg[i])) continue;
        finite.push_back(i);
        if (cl[i] > -0.3 && cl[i] < 0.9) rows.push_back(i);
    }
    const std::vector<Index>& used = rows.size() >= 3 ? rows : finite;
    const auto line = polyfit(select(alpha_deg, used), select(cl, used), 1);
    if (!line || !(std::fabs((*line)[0]) >= 1e-09)) return {0.0, 6.28};
    const double s = (*line)[0], b = (*line)[1];
    return {-b / s, s * 180.0 / std::numbers::pi};
}

std::tuple<double, double, double> drag_polar_fit(const VectorXd& cl, const VectorXd& cd) {
    auto fallback = [&]() -> std::tuple<double, double, double> {
        if (cd.size() == 0) return {0.0, 0.0, 0.004};
        const Index i = argmin(cd);
        return {cd[i], cl[i], 0.004};
    };
    if (cd.size() == 0) return fallback();
    const double limit = 3.0 * cd.minCoeff();
    std::vector<Index> rows;
    for (Index i = 0; i < cd.size(); ++i) {
        if (cd[i] <= limit) rows.push_back(i);
    }
    VectorXd l = cl, d = cd;
    if (rows.size() >= 3) {
        l = select(cl, rows);
        d = select(cd, rows);
    }
    if (l.size() < 3) return fallback();
    // A parabola through points of nearly one lift is no drag polar: its
    // curvature is the noise of the drag over the square of the spread (a
    // spread of 2e-7 gave a drag rise of 5e10, and a propeller of 10 in
    // thousands of kilowatts). The vertex may lie 0.1 beyond the points, so
    // they must span at least that.
    if (!(l.maxCoeff() - l.minCoeff() >= 0.1)) return fallback();
    const auto p = polyfit(l, d, 2);
    if (!p) return fallback();
    const double k = (*p)[0], b = (*p)[1], a = (*p)[2];
    if (!(k > 1e-09)) return fallback();
    const double cl0 = -b / (2.0 * k);
    const double cd0 = a - b * b / (4.0 * k);
    if (cd0 > 1e-05 && l.minCoeff() - 0.1 <= cl0 && cl0 <= l.maxCoeff() + 0.1) return {cd0, cl0, k};
    return fallback();
}

double re_exponent(const VectorXd& re_list, const VectorXd& cd_min_list) {
    if (re_list.size() < 2) return -0.4;
    const VectorXd x = re_list.array().log();
    const VectorXd y = cd_min_list.cwiseMax(1e-09).array().log();
    const auto line = polyfit(x, y, 1);
    if (!line) return -0.4;
    return std::clamp((*line)[0], -1.2, 0.0);
}

}  // namespace detail

std::shared_ptr<const SectionParams> section_params(int64_t airfoil_id, std::optional<double> re) {
    // A non-finite Reynolds number is near no polar; as a key of the cache a
    // NaN would compare equal to every other Reynolds number of the airfoil
    // and hand its fit to them.
    if (re && !std::isfinite(*re)) return nullptr;
    const std::pair<int64_t, std::optional<double>> key{
        airfoil_id, re ? std::optional<double>(round_half_even(*re)) : std::nullopt};
    if (auto hit = cached(caches().fits, key)) return hit;
    const auto c = curves(airfoil_id);
    if (c->polars.empty()) return nullptr;

    Index i = static_cast<Index>(c->polars.size()) / 2;
    if (re) {
        const double target = std::log(std::max(*re, 1.0));
        i = argmin((c->re_list.array().log() - target).abs().matrix());
    }
    const PolarCurve& p = c->polars[static_cast<size_t>(i)];
    auto params = std::make_shared<SectionParams>();
    std::tie(params->zero_lift_deg, params->dcl_dalpha) = detail::linear_lift_fit(p.cl, p.alpha_deg);
    std::tie(params->min_cd, params->cl_at_min_cd, params->dcd_dcl2) = detail::drag_polar_fit(p.cl, p.cd);
    params->max_cl = p.cl.maxCoeff();
    params->min_cl = p.cl.minCoeff();
    params->re_ref = c->re_list[i];
    VectorXd cd_min(c->re_list.size());
    for (size_t k = 0; k < c->polars.size(); ++k) cd_min[static_cast<Index>(k)] = c->polars[k].cd.minCoeff();
    params->re_exp = detail::re_exponent(c->re_list, cd_min);
    params->name = airfoil_source::name_of(airfoil_id, "翼型");
    params->source = params->name + "  Re = " + whole(params->re_ref) + " のポーラ " + std::to_string(p.cl.size()) +
                     " 点から同定 (Re は " + std::to_string(c->re_list.size()) + " 通り)";
    return store(caches().fits, key, std::shared_ptr<const SectionParams>(std::move(params)));
}

std::optional<SectionParams> section_params_at(int64_t airfoil_id, double re) {
    const auto c = curves(airfoil_id);
    const Index n = c->re_list.size();
    if (n == 0 || !std::isfinite(re)) return std::nullopt;
    const double target = std::log(std::max(re, 1.0));
    Index upper = 0;
    while (upper < n && std::log(c->re_list[upper]) < target) ++upper;
    // The fits are looked up again: after a clear_cache on another thread
    // they come from curves read afresh, which may have none (the runs
    // deleted meanwhile), and then there is no fit.
    if (upper == 0 || upper == n) {
        const auto fit = section_params(airfoil_id, c->re_list[upper == 0 ? 0 : n - 1]);
        if (!fit) return std::nullopt;
        return *fit;
    }
    const double lo = std::log(c->re_list[upper - 1]), hi = std::log(c->re_list[upper]);
    const double t = (target - lo) / (hi - lo);
    const auto below = section_params(airfoil_id, c->re_list[upper - 1]);
    const auto above = section_params(airfoil_id, c->re_list[upper]);
    if (!below || !above) return std::nullopt;
    SectionParams out = blend(*below, *above, t);
    out.re_ref = re;
    return out;
}

SectionParams blend(const SectionParams& a, const SectionParams& b, double t) {
    SectionParams out = t < 0.5 ? a : b;
    auto mix = [t](double x, double y) { return x + t * (y - x); };
    out.zero_lift_deg = mix(a.zero_lift_deg, b.zero_lift_deg);
    out.dcl_dalpha = mix(a.dcl_dalpha, b.dcl_dalpha);
    out.max_cl = mix(a.max_cl, b.max_cl);
    out.min_cl = mix(a.min_cl, b.min_cl);
    out.min_cd = mix(a.min_cd, b.min_cd);
    out.cl_at_min_cd = mix(a.cl_at_min_cd, b.cl_at_min_cd);
    out.dcd_dcl2 = mix(a.dcd_dcl2, b.dcd_dcl2);
    out.re_exp = mix(a.re_exp, b.re_exp);
    return out;
}

std::optional<std::pair<double, double>> lift_line(int64_t airfoil_id, std::optional<double> re) {
    const auto p = section_params(airfoil_id, re);
    if (!p) return std::nullopt;
    return std::make_pair(p->dcl_dalpha, p->zero_lift_deg);
}

}  // namespace halvane::airfoil_polar
