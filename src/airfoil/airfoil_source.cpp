#include "airfoil/airfoil_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_polar.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/numeric.h"

namespace halvane::airfoil_source {

namespace {

// One lock for the file choice and both caches; held only for single
// accesses, never during a database read.
std::mutex& state_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& file_slot() {
    static std::filesystem::path path = [] {
        // A repair or a re-import that changes an airfoil's points makes
        // everything cached from the old shape stale.
        database::add_coordinates_listener(
            [](const std::filesystem::path&, int64_t airfoil_id) { clear_airfoil_caches(airfoil_id); });
        return store_folder() / database::CATALOGUE_FILE_NAME;
    }();
    return path;
}

std::map<int64_t, std::shared_ptr<const Eigen::MatrixX2d>>& coord_cache() {
    static std::map<int64_t, std::shared_ptr<const Eigen::MatrixX2d>> cache;
    return cache;
}

std::map<int64_t, std::string>& name_cache() {
    static std::map<int64_t, std::string> cache;
    return cache;
}

}  // namespace

std::filesystem::path catalogue_file() {
    std::lock_guard lock(state_mutex());
    return file_slot();
}

void set_catalogue_file(const std::filesystem::path& path) {
    {
        std::lock_guard lock(state_mutex());
        file_slot() = path;
    }
    detail::forget(std::nullopt);
    airfoil_polar::clear_cache();
}

sqlite::Connection read_connection() { return read_connection(catalogue_file()); }

sqlite::Connection read_connection(const std::filesystem::path& path) {
    sqlite::Connection conn(path);
    conn.exec("PRAGMA busy_timeout = " + std::to_string(sqlite::BUSY_TIMEOUT_MS));
    return conn;
}

bool available() { return database::usable(catalogue_file()); }

std::vector<CatalogueRow> search(const std::string& query, int limit) {
    if (!available()) return {};
    return database::search(catalogue_file(), query, std::nullopt, std::nullopt, std::nullopt, std::nullopt, limit);
}

std::optional<CatalogueRow> info(int64_t airfoil_id) {
    if (airfoil_id == 0 || !available()) return std::nullopt;
    return database::find_airfoil(catalogue_file(), airfoil_id);
}

std::string name_of(int64_t airfoil_id, const std::string& default_name) {
    if (airfoil_id == 0) return default_name;
    {
        std::lock_guard lock(state_mutex());
        auto it = name_cache().find(airfoil_id);
        if (it != name_cache().end()) return it->second;
    }
    const auto row = info(airfoil_id);
    const std::string name = row ? row->name : default_name;
    std::lock_guard lock(state_mutex());
    return name_cache().try_emplace(airfoil_id, name).first->second;
}

// A converged point whose angle, lift and drag are finite numbers: a damaged
// or foreign store may hold text (read as 0) or an infinity there, which no
// polar may take in.
using database::detail::usable_point;

Polar run_points(sqlite::Connection& conn, int64_t run_id) {
    auto stmt = conn.prepare("SELECT alpha, cl, cd FROM polar_points WHERE run_id = ? AND " + usable_point("") +
                             " ORDER BY alpha");
    stmt.bind(1, run_id);
    std::vector<double> a, l, d;
    while (stmt.step()) {
        a.push_back(stmt.get_double(0));
        l.push_back(stmt.get_double(1));
        d.push_back(stmt.get_double(2));
    }
    const auto n = static_cast<Eigen::Index>(a.size());
    return {Eigen::Map<Eigen::VectorXd>(a.data(), n), Eigen::Map<Eigen::VectorXd>(l.data(), n),
            Eigen::Map<Eigen::VectorXd>(d.data(), n)};
}

std::optional<Polar> polar(int64_t airfoil_id, const std::string& solver) {
    if (airfoil_id == 0 || !available()) return std::nullopt;
    try {
        sqlite::Connection conn = read_connection();
        // The newest completed run with three usable points, so that a later
        // run that failed or barely converged leaves an older polar in view.
        std::string sql =
            "SELECT r.id FROM analysis_runs r LEFT JOIN solvers s ON s.id = r.solver_id "
            "WHERE r.airfoil_id = ? AND r.status = 'completed' ";
        if (!solver.empty()) sql += "AND s.name = ? ";
        sql += "AND (SELECT COUNT(*) FROM polar_points p WHERE p.run_id = r.id AND " + usable_point("p.") +
               ") >= 3 ORDER BY r.id DESC LIMIT 1";
        auto run = conn.prepare(sql);
        run.bind(1, airfoil_id);
        if (!solver.empty()) run.bind(2, solver);
        if (!run.step()) return std::nullopt;
        Polar points = run_points(conn, run.get_int(0));
        if (points.alpha_deg.size() < 3) return std::nullopt;
        return points;
    } catch (const sqlite::DatabaseError&) {
        return std::nullopt;
    }
}

std::shared_ptr<const Eigen::MatrixX2d> coordinates(int64_t airfoil_id) {
    if (airfoil_id == 0 || !available()) return nullptr;
    {
        std::lock_guard lock(state_mutex());
        auto it = coord_cache().find(airfoil_id);
        if (it != coord_cache().end()) return it->second;
    }
    std::shared_ptr<const Eigen::MatrixX2d> points;
    {
        sqlite::Connection conn = read_connection();
        auto stmt = conn.prepare("SELECT x, y FROM coordinates WHERE airfoil_id = ? ORDER BY sequence");
        stmt.bind(1, airfoil_id);
        std::vector<std::pair<double, double>> rows;
        while (stmt.step()) rows.emplace_back(stmt.get_number(0), stmt.get_number(1));
        if (rows.size() >= 4) {
            auto m = std::make_shared<Eigen::MatrixX2d>(static_cast<Eigen::Index>(rows.size()), 2);
            for (size_t i = 0; i < rows.size(); ++i) {
                (*m)(static_cast<Eigen::Index>(i), 0) = rows[i].first;
                (*m)(static_cast<Eigen::Index>(i), 1) = rows[i].second;
            }
            // A stored value that a damaged file or another program changed
            // (one flipped bit turns 0.05 into 1e307) would reach every
            // analysis of the section: such an outline is none.
            try {
                airfoil_coordinates::check_outline(*m, "翼型 id " + std::to_string(airfoil_id));
                points = std::move(m);
            } catch (const InvalidValue& e) {
                log_message(LogLevel::warning, "airfoil_source", std::string("保存された座標を使いません: ") + e.what());
            }
        }
    }
    std::lock_guard lock(state_mutex());
    return coord_cache().try_emplace(airfoil_id, points).first->second;
}

bool outline_missing(int64_t airfoil_id) { return airfoil_id != 0 && !coordinates(airfoil_id); }

std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> split_surfaces(const Eigen::MatrixX2d& points) {
    const auto [upper, lower] = database::detail::surface(points);
    auto to_matrix = [](const database::detail::Surface& s) {
        Eigen::MatrixX2d m(static_cast<Eigen::Index>(s.size()), 2);
        for (size_t i = 0; i < s.size(); ++i) {
            m(static_cast<Eigen::Index>(i), 0) = s[i].first;
            m(static_cast<Eigen::Index>(i), 1) = s[i].second;
        }
        return m;
    };
    return {to_matrix(upper), to_matrix(lower)};
}

double thin_airfoil_zero_lift(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower) {
    const Eigen::Index n = upper.rows();
    if (n < 2 || lower.rows() < 2) throw InvalidValue("上面または下面の座標点が不足しています");
    // The lower surface's ordinate at x, by straight lines (held at its ends).
    const auto lower_at = [&](double x) {
        const Eigen::Index m = lower.rows();
        if (x <= lower(0, 0)) return lower(0, 1);
        if (x >= lower(m - 1, 0)) return lower(m - 1, 1);
        Eigen::Index k = 1;
        while (lower(k, 0) < x) ++k;
        const double t = (x - lower(k - 1, 0)) / (lower(k, 0) - lower(k - 1, 0));
        return lower(k - 1, 1) + t * (lower(k, 1) - lower(k - 1, 1));
    };
    const double x0 = upper(0, 0), chord = upper(n - 1, 0) - x0;
    if (!(chord > 0.0)) throw InvalidValue("翼弦長が0です");
    // theta of a station, and the integral of (cos theta - 1) from 0 to it.
    const auto theta = [&](double x) { return std::acos(std::clamp(1.0 - 2.0 * (x - x0) / chord, -1.0, 1.0)); };
    const auto primitive = [](double th) { return std::sin(th) - th; };
    double integral = 0.0;
    double x_prev = upper(0, 0), y_prev = 0.5 * (upper(0, 1) + lower_at(upper(0, 0)));
    for (Eigen::Index i = 1; i < n; ++i) {
        const double x = upper(i, 0), y = 0.5 * (upper(i, 1) + lower_at(x));
        if (x > x_prev) integral += (y - y_prev) / (x - x_prev) * (primitive(theta(x)) - primitive(theta(x_prev)));
        x_prev = x;
        y_prev = y;
    }
    return -integral / std::numbers::pi;
}

Eigen::MatrixX2d normalized(const Eigen::MatrixX2d& points) {
    Eigen::MatrixX2d p = points;
    if (p.rows() == 0) return p;
    const double x0 = p.col(0).minCoeff();
    const double c = std::max(p.col(0).maxCoeff() - x0, 1e-09);
    p.col(0) = (p.col(0).array() - x0) / c;
    p.col(1) /= c;
    return p;
}

Eigen::MatrixX2d section_from_points(const Eigen::MatrixX2d& points, double chord, int n_pts,
                                     std::optional<double> thickness, std::optional<double> camber) {
    if (n_pts < 1) throw InvalidValue("翼型断面の点数は1以上でなければなりません");
    if (points.rows() < 2) throw InvalidValue("翼型座標が2点未満です");
    const auto [upper, lower] = split_surfaces(normalized(points));
    // The stations of the built-in section: cosine spacing, 0 and 1 included.
    const Eigen::VectorXd beta = linspace(0.0, std::numbers::pi, n_pts);
    const Eigen::VectorXd x = (1.0 - beta.array().cos()) / 2.0;
    const Eigen::VectorXd yu = interp(x, upper.col(0), upper.col(1));
    const Eigen::VectorXd yl = interp(x, lower.col(0), lower.col(1));
    Eigen::VectorXd half = (yu - yl) / 2.0;
    Eigen::VectorXd mean = (yu + yl) / 2.0;
    const double t0 = 2.0 * half.maxCoeff();
    if (thickness) {
        if (t0 > 1e-09) half *= *thickness / t0;
    }
    if (camber) {
        // A symmetric airfoil's stored mean line is seldom exactly zero: its
        // coordinates are rounded to four to six decimals and the surfaces are
        // read between each other's points, which leaves up to about a
        // thousandth of the thickness (SD8020 5e-6, NACA 66-018 2e-4 of the
        // chord). Scaled to a target camber that rounding came out as a
        // saw-tooth (SD8020 asked for 3 % got a 3 % spike at 62 % of the
        // chord); below SYMMETRIC_MEAN_LINE of the thickness the airfoil is
        // symmetric and stays so. Designed cambers lie far above it (NACA
        // 1408: an eighth of its thickness). The nose station is left out of
        // that judgement: there both surfaces start at the point the loop was
        // cut at, which on a file holding two points astride the leading edge
        // (N+3 T100: y ±7.5e-4) lies off the chord by half the nose's width.
        const double c0 = mean.cwiseAbs().maxCoeff();
        const double shape = n_pts > 1 ? mean.tail(n_pts - 1).cwiseAbs().maxCoeff() : 0.0;
        if (shape > std::max(1e-09, SYMMETRIC_MEAN_LINE * t0)) {
            mean *= *camber / c0;
        } else {
            mean.setZero();
        }
    }
    Eigen::MatrixX2d loop(2 * n_pts, 2);
    for (int k = 0; k < n_pts; ++k) {
        loop(k, 0) = x[k];
        loop(k, 1) = mean[k] + half[k];
        const int lower_row = 2 * n_pts - 1 - k;
        loop(lower_row, 0) = x[k];
        loop(lower_row, 1) = mean[k] - half[k];
    }
    return loop * chord;
}

std::optional<Eigen::MatrixX2d> section(int64_t airfoil_id, double chord, int n_pts, std::optional<double> thickness,
                                        std::optional<double> camber) {
    const auto points = coordinates(airfoil_id);
    if (!points) return std::nullopt;
    return section_from_points(*points, chord, n_pts, thickness, camber);
}

void clear_airfoil_caches(int64_t airfoil_id) {
    detail::forget(airfoil_id);
    airfoil_polar::clear_cache(airfoil_id);
}

namespace detail {

void forget(std::optional<int64_t> airfoil_id) {
    std::lock_guard lock(state_mutex());
    if (!airfoil_id) {
        coord_cache().clear();
        name_cache().clear();
        return;
    }
    coord_cache().erase(*airfoil_id);
    name_cache().erase(*airfoil_id);
}

}  // namespace detail

}  // namespace halvane::airfoil_source
