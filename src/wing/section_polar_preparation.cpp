// Section polars from stored XFOIL runs, computing and storing the runs that
// are missing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "airfoil/airfoil_polar.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_location.h"
#include "airfoil/airfoil_coordinates.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/number_text.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::wing {

namespace {

using Path = std::filesystem::path;

std::string stop_message() { return Cancelled::for_method("XFOIL非線形解析").what(); }

// "250,000": a Reynolds number with separators and no decimals.
std::string grouped(double re) { return group_thousands(static_cast<long long>(round_half_even(re))); }

// Ends a run that outlives its time-out: when the time is up it sets
// `timed_out` and asks the analysis to abort through the driver's own abort
// path (which only flags the session; the thread that runs XFOIL ends the
// child), and asks again every 50 ms until stopped, so that an abort that
// lands between two sessions of the analysis is not lost.
class RunWatch {
public:
    RunWatch(xfoil::CancellableAnalysis& analysis, double seconds) : analysis_(analysis) {
        const auto limit = std::chrono::duration<double>(std::max(seconds, 0.0));
        deadline_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
        thread_ = std::thread([this] { watch(); });
    }
    ~RunWatch() { stop(); }
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool timed_out() const { return timed_out_.load(); }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, deadline_, [this] { return stopped_; })) return;
        timed_out_ = true;
        do {
            analysis_.abort();
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; }));
    }

    xfoil::CancellableAnalysis& analysis_;
    std::chrono::steady_clock::time_point deadline_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> timed_out_{false};
    std::thread thread_;
};

// Converged points of a result with angle, lift and drag.
int usable_points(const xfoil::RunResult& result) {
    int n = 0;
    for (const auto& p : result.points) {
        auto has = [&p](const char* key) {
            auto it = p.values.find(key);
            return it != p.values.end() && it->second.has_value();
        };
        if (p.converged && has("alpha") && has("CL") && has("CD")) ++n;
    }
    return n;
}

std::string too_few_points(const std::string& name, double reynolds) {
    return name + " Re=" + format_fixed(reynolds, 0) + ": XFOIL収束点が不足しています";
}

}  // namespace

namespace detail {

Json polar_run_settings(double reynolds, double mach, double alpha_start, double alpha_end, double alpha_step) {
    Json s = Json::object();
    s["reynolds"] = reynolds;
    s["mach"] = mach;
    s["ncrit"] = 9.0;
    s["xtr_top"] = 1.0;
    s["xtr_bot"] = 1.0;
    s["iter_limit"] = 200;
    s["alpha_start"] = alpha_start;
    s["alpha_end"] = alpha_end;
    s["alpha_step"] = alpha_step;
    s["n_panel"] = 160;
    s["retries"] = 1;
    s["want_cp"] = false;
    s["want_bl"] = false;
    return s;
}

std::optional<int64_t> existing_run(const Path& db_path, int64_t airfoil_id, const Json& settings) {
    const RunSettings wanted{settings.at("reynolds").get<double>(),  settings.at("mach").get<double>(),
                             settings.at("ncrit").get<double>(),     settings.at("xtr_top").get<double>(),
                             settings.at("xtr_bot").get<double>(),   settings.at("iter_limit").get<int>(),
                             settings.at("alpha_start").get<double>(), settings.at("alpha_end").get<double>(),
                             settings.at("alpha_step").get<double>(), settings.at("n_panel").get<int>()};
    return database::find_analysis_run(db_path, airfoil_id, wanted, xfoil::SOLVER_NAME, MIN_POLAR_POINTS);
}

std::shared_ptr<const XfoilPolar> polar_from_db(const Path& db_path, int64_t run_id, int64_t airfoil_id,
                                                const std::string& name, double reynolds, const std::string& status) {
    sqlite::Connection conn = airfoil_source::read_connection(db_path);
    const airfoil_source::Polar rows = airfoil_source::run_points(conn, run_id);
    conn.close();
    if (rows.alpha_deg.size() < MIN_POLAR_POINTS) throw InvalidValue(too_few_points(name, reynolds));
    // Ascending already; of points at one angle (within 1e-8) the first stays.
    std::vector<Eigen::Index> kept{0};
    for (Eigen::Index i = 1; i < rows.alpha_deg.size(); ++i) {
        if (rows.alpha_deg[i] - rows.alpha_deg[i - 1] > 1e-08) kept.push_back(i);
    }
    auto polar = std::make_shared<XfoilPolar>();
    polar->airfoil_id = airfoil_id;
    polar->name = name;
    polar->reynolds = reynolds;
    polar->run_id = run_id;
    polar->status = status;
    const auto n = static_cast<Eigen::Index>(kept.size());
    polar->alpha_deg.resize(n);
    polar->cl.resize(n);
    polar->cd.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index k = kept[static_cast<size_t>(i)];
        polar->alpha_deg[i] = rows.alpha_deg[k];
        polar->cl[i] = rows.cl[k];
        polar->cd[i] = rows.cd[k];
    }
    return polar;
}

}  // namespace detail

std::vector<SectionCase>& prepare_xfoil_polars(std::vector<SectionCase>& cases, double speed, double alpha_start,
                                               double alpha_end, double alpha_step, const ProgressFn& progress,
                                               const CancelFn& is_cancelled, std::optional<double> case_timeout,
                                               const xfoil::SessionOptions& session) {
    const Path db_path = airfoil_source::catalogue_file();
    const auto exe = xfoil_location::find(db_path);
    if (!exe || exe->empty()) throw FileNotFound("XFOIL 6.99が見つかりません");
    const double mach = std::min(std::max(speed / SPEED_OF_SOUND_MPS, 0.0), 0.7);
    const long long requested_points =
        trunc_to_int(std::fabs(alpha_end - alpha_start) / std::max(std::fabs(alpha_step), 1e-09)) + 1;
    const double timeout_s =
        case_timeout ? *case_timeout
                     : std::max(CASE_TIMEOUT_MIN_S,
                                std::min(CASE_TIMEOUT_MAX_S, CASE_TIMEOUT_PER_POINT_S * static_cast<double>(requested_points)));
    // Only the ratio of the progress counts means something; a huge count
    // (a zero step) is capped so that the counts stay integers.
    const int case_points = static_cast<int>(std::min<long long>(requested_points, 10000));
    using Key = std::tuple<int64_t, double, double, double, double, double>;
    std::map<Key, std::shared_ptr<const XfoilPolar>> cache;
    const int total = static_cast<int>(cases.size());

    for (int index = 1; index <= total; ++index) {
        SectionCase& c = cases[static_cast<size_t>(index - 1)];
        if (is_cancelled && is_cancelled()) throw Cancelled(stop_message());
        const Json settings = detail::polar_run_settings(c.reynolds, mach, alpha_start, alpha_end, alpha_step);
        const Key key{c.airfoil_id, round_decimals(c.reynolds, 1), mach, alpha_start, alpha_end, alpha_step};
        if (auto hit = cache.find(key); hit != cache.end()) {
            c.polar = hit->second;
            continue;
        }
        if (progress) progress(index - 1, total, "XFOIL: " + c.airfoil_name + "  Re=" + grouped(c.reynolds));

        std::string origin = POLAR_REUSED;
        std::optional<int64_t> run_id = detail::existing_run(db_path, c.airfoil_id, settings);
        if (!run_id) {
            origin = POLAR_COMPUTED;
            const auto [record, points] = database::get_airfoil(db_path, c.airfoil_id);
            if (!record || points.rows() < 4) throw InvalidValue("翼型座標を読み込めません: " + c.airfoil_name);
            airfoil_coordinates::check_outline(points, c.airfoil_name);
            // The stop is heard while XFOIL works on a point too, not only
            // between points: a child that went quiet is ended at once rather
            // than left to the session's read limits.
            xfoil::SessionOptions options = session;
            if (is_cancelled) {
                options.stop_test = [&is_cancelled, own = session.stop_test] {
                    return is_cancelled() || (own && own());
                };
            }
            xfoil::CancellableAnalysis analysis(*exe, options);
            auto point_progress = [&](int point, int point_total, const std::string& message) {
                if (progress) {
                    progress((index - 1) * point_total + point, std::max(total * point_total, 1),
                             "XFOIL: " + c.airfoil_name + " " + message);
                }
            };
            std::pair<xfoil::RunConfig, xfoil::RunResult> run;
            {
                RunWatch watch(analysis, timeout_s);
                auto timeout_error = [&] {
                    return TimeoutError(c.airfoil_name + " Re=" + grouped(c.reynolds) + ": XFOILを" +
                                        format_fixed(timeout_s, 0) + "秒で打ち切りました");
                };
                try {
                    run = analysis.run(c.airfoil_name, points, settings, point_progress, is_cancelled);
                } catch (const std::exception&) {
                    watch.stop();
                    // A stop that ended the child while it was being set up
                    // (before the sweep's points) is the stop, not a failure.
                    if (is_cancelled && is_cancelled()) throw Cancelled(stop_message());
                    if (watch.timed_out()) std::throw_with_nested(timeout_error());
                    throw;
                }
                watch.stop();
                // An abort that struck while the user's cancel test was true
                // ends the sweep as an aborted result rather than an error;
                // one of the watch alone ends it as a failure, which the
                // time-out carries as its cause.
                if (watch.timed_out() && !(is_cancelled && is_cancelled())) {
                    if (!run.second.failure.empty()) {
                        try {
                            throw xfoil::XfoilError(run.second.failure);
                        } catch (const xfoil::XfoilError&) {
                            std::throw_with_nested(timeout_error());
                        }
                    }
                    if (run.second.aborted) throw timeout_error();
                }
            }
            if (is_cancelled && is_cancelled()) throw Cancelled(stop_message());
            const auto& [cfg, result] = run;
            // A sweep that XFOIL did not finish (its child died) is no polar
            // of the angles asked for, however many of them it solved first:
            // the points held outside them would stand in for the rest. It
            // fails with the driver's reason and nothing of it is stored.
            if (!result.failure.empty())
                throw xfoil::XfoilError(c.airfoil_name + " Re=" + grouped(c.reynolds) + ": " + result.failure);
            if (usable_points(result) < MIN_POLAR_POINTS) {
                // Kept for the record, but as a failed run that is never reused.
                database::save_analysis(db_path, c.airfoil_id, cfg, &result, *exe, too_few_points(c.airfoil_name, c.reynolds),
                                        xfoil::SOLVER_NAME, xfoil::SOLVER_VERSION);
                throw InvalidValue(too_few_points(c.airfoil_name, c.reynolds));
            }
            run_id = database::save_analysis(db_path, c.airfoil_id, cfg, &result, *exe, "", xfoil::SOLVER_NAME,
                                             xfoil::SOLVER_VERSION);
        }
        c.polar = detail::polar_from_db(db_path, *run_id, c.airfoil_id, c.airfoil_name, c.reynolds, origin);
        cache.emplace(key, c.polar);
        if (progress) {
            progress(index * case_points, total * case_points,
                     origin + ": " + c.airfoil_name + "  Run #" + std::to_string(*run_id));
        }
    }
    try {
        airfoil_polar::clear_cache();
    } catch (const std::exception& e) {
        log_message(LogLevel::warning, "section_polars", e.what());
    }
    return cases;
}

}  // namespace halvane::wing
