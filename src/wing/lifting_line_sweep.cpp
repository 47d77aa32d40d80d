#include "wing/lifting_line_sweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "common/atomic_file.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "wing/lifting_line_airframe.h"
#include "wing/span_loading.h"

namespace halvane::wing {

using aircraft::AircraftSpec;
using Eigen::VectorXd;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string DASH = "—";

VectorXd to_vector(const Eigen::ArrayXd& a) { return a.matrix(); }

// The shared sample count as Lippisch's span grid (twice as many points)
// and the extended lifting line (half as many) take it: not below 360.
int fine_sample_count(int samples) { return std::max(samples, 360); }

// The value of a one-value field, NaN when absent.
double scalar(const ResultFields& r, const std::string& name) {
    auto it = r.values.find(name);
    return it != r.values.end() && it->second.size() > 0 ? it->second[0] : NaN;
}

VectorXd array(const ResultFields& r, const std::string& name) {
    auto it = r.values.find(name);
    return it != r.values.end() ? it->second : VectorXd();
}

// Fields of the results that carry a lift distribution.
template <class R>
ResultFields lifting_fields(const R& r) {
    ResultFields f;
    f.set("y", r.y).set("lift_per_length", r.lift_per_length).set("cl", r.cl).set("lift_n", r.lift_n);
    return f;
}

template <class R>
ResultFields full_fields(const R& r) {
    ResultFields f = lifting_fields(r);
    f.set("local_cl", r.local_cl).set("cdi", r.cdi).set("induced_drag_n", r.induced_drag_n);
    return f;
}

// `cdi` is the Trefftz-plane induced-drag coefficient of the result.
template <class R>
ResultFields weissinger_fields(const R& r, double cdi) {
    ResultFields f;
    f.set("y", r.y).set("gamma", r.gamma).set("cl_strip", r.cl_strip).set("cl", r.cl).set("cdi", cdi);
    f.set("lift", r.lift).set("induced_drag", r.induced_drag);
    return f;
}

// An iterative result is a loading only when its record converged.
template <class R>
const R& converged(const R& r) {
    if (!r.convergence.converged()) throw InvalidValue(r.convergence.message());
    return r;
}

std::string failure_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_text(e);
    } catch (...) {
        return "unknown: 不明なエラー";
    }
}

std::string failure_kind(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_kind_of(e);
    } catch (...) {
        return "unknown";
    }
}

// Stations ordered by y and the values reordered alike.
std::pair<VectorXd, VectorXd> ordered(const VectorXd& y, const VectorXd& v) {
    std::vector<Eigen::Index> order(static_cast<size_t>(y.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return y[a] < y[b]; });
    VectorXd ys(y.size()), vs(y.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ys[static_cast<Eigen::Index>(k)] = y[order[k]];
        vs[static_cast<Eigen::Index>(k)] = v[order[k]];
    }
    return {ys, vs};
}

std::string g6(double v) { return format_g(v, 6); }

}  // namespace

double MethodResult::lift_to_induced_drag() const {
    if (!std::isfinite(cl) || !std::isfinite(cdi) || !(cdi > 0.0)) return NaN;
    return cl / cdi;
}

std::vector<MethodResult> SweepResult::succeeded() const {
    std::vector<MethodResult> out;
    for (const MethodResult& m : methods)
        if (m.ok) out.push_back(m);
    return out;
}

std::vector<MethodResult> SweepResult::failed() const {
    std::vector<MethodResult> out;
    for (const MethodResult& m : methods)
        if (!m.ok) out.push_back(m);
    return out;
}

std::vector<std::string> SweepResult::summary_lines() const {
    const std::vector<MethodResult> ok = succeeded();
    std::vector<std::string> lines{
        "迎角 " + format_real(alpha_deg, 2) + "°  速度 " + format_real(speed_mps, 2) + " m/s  ρ=" +
            format_real(rho, 3) + " kg/m³",
        "翼幅 " + format_real(span_m, 2) + " m  翼面積 " + format_real(area_m2, 2) + " m²  AR " +
            format_real(aspect_ratio, 2),
        "揚抗比: 機体 CD0=" + format_real(profile_drag_coefficient, 4) + " を含む C_L / (CD0 + C_Di)",
        "共通条件: 零揚力角 " + format_real(zero_lift_deg, 2, 'f', true) + "°  2次元揚力傾斜 " +
            format_real(slope_per_rad, 3) + " /rad",
        "計算できた手法 " + std::to_string(ok.size()) + " / " + std::to_string(methods.size()),
    };
    std::vector<double> cls;
    for (const MethodResult& m : ok)
        if (std::isfinite(m.cl)) cls.push_back(m.cl);
    if (cls.size() >= 2) {
        const auto [lo, hi] = std::minmax_element(cls.begin(), cls.end());
        const double mean = std::accumulate(cls.begin(), cls.end(), 0.0) / static_cast<double>(cls.size());
        lines.push_back("C_L のばらつき " + format_real(*lo, 4) + "〜" + format_real(*hi, 4) + " (平均 " +
                        format_real(mean, 4) + " / 幅 " + format_real(*hi - *lo, 4) + ")");
    }
    return lines;
}

SpanLoadingSolvers SpanLoadingSolvers::standard() {
    SpanLoadingSolvers s;
    s.schrenk = [](const Airframe& a, const SchrenkSettings& x) { return analyze_schrenk(a, x); };
    s.tani = [](const Airframe& a, const TaniSettings& x) { return analyze_tani(a, x); };
    s.lippisch = [](const Airframe& a, const LippischSettings& x) { return analyze_lippisch(a, x); };
    s.lotz = [](const Airframe& a, const LotzSettings& x) { return analyze_lotz(a, x); };
    s.prandtl = [](const Airframe& a, const PrandtlSettings& x) { return analyze_prandtl(a, x); };
    s.mutterperl = [](const Airframe& a, const MutterperlSettings& x) { return analyze_mutterperl(a, x); };
    s.falkner = [](const Airframe& a, const FalknerSettings& x) { return analyze_falkner(a, x); };
    s.multhopp = [](const Airframe& a, const MulthoppSettings& x) { return analyze_multhopp(a, x); };
    s.weissinger = [](const Airframe& a, const weissinger_lifting_line::WeissingerSettings& x) {
        return weissinger_lifting_line::analyze(a, x);
    };
    s.weissinger_l = [](const Airframe& a, const weissinger_l_method::WeissingerLSettings& x) {
        return weissinger_l_method::analyze(a, x);
    };
    s.sivells = [](const Airframe& a, const SivellsSettings& x) { return analyze_sivells(a, x); };
    s.extended = [](const WingGeometry& g, double alpha, double u, double rho, int m, int big_m, int n) {
        return analyze_wing(g, alpha, u, rho, m, big_m, n);
    };
    return s;
}

std::vector<MethodEntry> method_table(const SpanLoadingSolvers& solvers) {
    const SpanLoadingSolvers s = solvers;
    std::vector<MethodEntry> t;
    t.push_back({"schrenk", "Schrenk (NACA TM-948)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     SchrenkSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.samples = n, x.zero_lift_deg = a0;
                     x.slope_2d_per_rad = slope;
                     const SchrenkResult r = s.schrenk(a, x);
                     ResultFields f = lifting_fields(r);
                     f.set("local_cl", r.local_cl);
                     return MethodOutput(f);
                 },
                 "", true, true, odd_sample_count});
    // Tani's section slope is 2πσ.
    t.push_back({"tani", "谷の平均値法",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     TaniSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.samples = n, x.zero_lift_deg = a0;
                     x.sigma = slope / (2.0 * std::numbers::pi);
                     return MethodOutput(full_fields(converged(s.tani(a, x))));
                 },
                 "", true});
    t.back().airframe_note = [](const AircraftSpec& a) { return tani_twist_note(a.twist_deg); };
    t.push_back({"lippisch", "Lippisch (1935)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     LippischSettings x;
                     x.alpha_deg = al - a0, x.speed_mps = v, x.rho = rho, x.lift_slope_per_rad = slope;
                     x.grid_points = 2 * fine_sample_count(n);
                     return MethodOutput(full_fields(s.lippisch(a, x)));
                 },
                 "", true, true, fine_sample_count});
    // Lotz's c1 is half the section lift slope.
    t.push_back({"lotz", "Lotz (1931)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     LotzSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.samples = n, x.zero_lift_deg = a0;
                     x.c1 = slope / 2.0;
                     const LotzResult r = s.lotz(a, x);
                     ResultFields f = lifting_fields(r);
                     f.set("cdi", r.cdi).set("induced_drag_n", r.induced_drag_n);
                     return MethodOutput(f);
                 },
                 "", true});
    // Prandtl's sections take the shared slope and zero-lift angle, not the
    // catalogue's polars.
    t.push_back({"prandtl", "Prandtl フーリエ級数",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     PrandtlSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.samples = n;
                     x.fallback_lift_slope = slope, x.fallback_zero_lift_deg = a0, x.catalogue_sections = false;
                     return MethodOutput(full_fields(s.prandtl(a, x)));
                 },
                 "", true});
    t.push_back({"mutterperl", "Mutterperl (NACA TN-834)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double) {
                     MutterperlSettings x;
                     x.alpha_deg = al - a0, x.speed_mps = v, x.rho = rho, x.samples = n;
                     const MutterperlResult r = s.mutterperl(a, x);
                     ResultFields f = lifting_fields(r);
                     f.set("cdi", r.cdi).set("induced_drag_n", r.induced_drag_n);
                     return MethodOutput(f);
                 },
                 MUTTERPERL_NOTE, false, true, odd_sample_count});
    t.push_back({"falkner", "Falkner (ARC R&M 1910)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int, double a0, double) {
                     FalknerSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.zero_lift_deg = a0;
                     const FalknerResult r = s.falkner(a, x);
                     ResultFields f = full_fields(r);
                     f.set("core_effect", r.core_effect);
                     return MethodOutput(f);
                 },
                 "", false, false});
    // The row's lift goes on to the structural window as loads: a core that
    // moves it is said there as in the Falkner tab, with the advice the
    // comparison can give (it has no core box; the tab has).
    t.back().result_note = [](const ResultFields& f) {
        return falkner_core_note(scalar(f, "core_effect"), FalknerCoreNoteFor::Comparison);
    };
    t.push_back({"multhopp", "Multhopp (1938)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     MulthoppSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.samples = n, x.lift_curve_slope = slope;
                     x.zero_lift_deg = a0;
                     return MethodOutput(full_fields(s.multhopp(a, x)));
                 },
                 "", true, true, multhopp_sample_count});
    t.push_back({"weissinger", "線形Weissinger",
                 [s](const AircraftSpec& a, double al, double v, double rho, int, double a0, double slope) {
                     weissinger_lifting_line::WeissingerSettings x;
                     x.alpha_deg = al, x.speed = v, x.rho = rho, x.zero_lift_deg = a0, x.lift_curve_slope = slope;
                     x.finite_slope = true;
                     const auto r = s.weissinger(a, x);
                     return MethodOutput(weissinger_fields(*r, r->cdi));
                 },
                 "", true, false});
    t.push_back({"weissinger_l", "Weissinger-L 法",
                 [s](const AircraftSpec& a, double al, double v, double rho, int, double a0, double slope) {
                     weissinger_l_method::WeissingerLSettings x;
                     x.alpha_deg = al, x.speed = v, x.rho = rho, x.zero_lift_deg = a0, x.lift_curve_slope = slope;
                     const auto r = s.weissinger_l(a, x);
                     return MethodOutput(weissinger_fields(*r, r->cdi_trefftz));
                 },
                 "", false, false});
    t.push_back({"sivells", "Sivells–Neely (TN-1269)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int, double a0, double slope) {
                     SivellsSettings x;
                     x.alpha_deg = al, x.speed_mps = v, x.rho = rho, x.zero_lift_deg = a0, x.lift_curve_slope = slope;
                     return MethodOutput(full_fields(converged(s.sivells(a, x))));
                 },
                 "", true, false});
    t.push_back({"wickenheiser", "Wickenheiser・Garcia (2007)",
                 [s](const AircraftSpec& a, double al, double v, double rho, int n, double a0, double slope) {
                     return MethodOutput(wickenheiser_result(a, al, v, rho, n, a0, slope, s));
                 },
                 "", true, true, fine_sample_count});
    for (MethodEntry& e : t) {
        for (const char* straight : {"schrenk", "tani", "lippisch", "lotz", "prandtl", "multhopp", "sivells"})
            if (e.key == straight) e.takes_sweep = false;
    }
    return t;
}

namespace {

const std::vector<MethodEntry>& standard_table() {
    static const std::vector<MethodEntry> table = method_table();
    return table;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& available_methods() {
    static const std::vector<std::pair<std::string, std::string>> methods = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const MethodEntry& e : standard_table()) out.emplace_back(e.key, e.label);
        return out;
    }();
    return methods;
}

const MethodEntry* standard_method(const std::string& key) {
    for (const MethodEntry& e : standard_table())
        if (e.key == key) return &e;
    return nullptr;
}

MethodResult extract_method_result(const ResultFields& r, const std::string& key, const std::string& label, double seconds,
                      double rho, double speed) {
    MethodResult m;
    m.key = key;
    m.label = label;
    m.ok = true;
    m.seconds = seconds;
    m.y = array(r, "y");
    m.lift_per_length = array(r, "lift_per_length");
    if (m.lift_per_length.size() == 0) {
        const VectorXd gamma = array(r, "gamma");
        if (gamma.size() > 0) m.lift_per_length = rho * speed * gamma;
    }
    m.local_cl = array(r, "local_cl");
    if (m.local_cl.size() == 0) m.local_cl = array(r, "cl_strip");
    m.cl = scalar(r, "cl");
    m.cdi = scalar(r, "cdi");
    auto first = [&](const char* a, const char* b) {
        const double v = scalar(r, a);
        return r.values.contains(a) ? v : scalar(r, b);
    };
    m.lift_n = first("lift_n", "lift");
    m.induced_drag_n = first("induced_drag_n", "induced_drag");
    return m;
}

MethodResult wickenheiser_result(const AircraftSpec& airframe, double alpha_deg, double speed, double rho, int samples,
                           double zero_lift_deg, double slope_per_rad, const SpanLoadingSolvers& solvers) {
    // The airframe's wing or none: the geometry stands a 20 cm wing in for a
    // span of 0 or less, and the row would give that wing's loading where
    // every other method refuses the airframe.
    flight_condition(airframe, speed, rho);
    WingGeometry geometry = wing_geometry(airframe);
    const double a0 = radians(zero_lift_deg);
    geometry.alpha0L = [a0](const Eigen::ArrayXd& eta) { return Eigen::ArrayXd::Constant(eta.size(), a0).eval(); };
    geometry.cl_alpha = [slope_per_rad](const Eigen::ArrayXd& eta) {
        return Eigen::ArrayXd::Constant(eta.size(), slope_per_rad).eval();
    };
    const WingLoads loads = solvers.extended(geometry, alpha_deg, speed, rho, 61, 61, fine_sample_count(samples) / 2);
    MethodResult m;
    m.y = to_vector(loads.y);
    m.lift_per_length = to_vector(loads.lift_per_length);
    m.local_cl = to_vector(loads.cl_local);
    m.cl = loads.CL;
    m.cdi = loads.CD;
    m.lift_n = loads.lift;
    m.induced_drag_n = loads.drag;
    return m;
}

SweepResult run_sweep(const AircraftSpec& airframe, const SweepSettings& settings, const SweepProgress& progress,
                      const SweepCancelled& is_cancelled, const std::vector<MethodEntry>* table) {
    const std::vector<MethodEntry> own = table ? std::vector<MethodEntry>{} : method_table();
    const std::vector<MethodEntry>& all = table ? *table : own;
    std::vector<const MethodEntry*> selected;
    for (const MethodEntry& e : all) {
        if (!settings.keys || std::find(settings.keys->begin(), settings.keys->end(), e.key) != settings.keys->end())
            selected.push_back(&e);
    }
    const double span = airframe.span_m;
    const double area = airframe.wing_area();
    if (std::isnan(airframe.flight_cd0)) throw InvalidValue("機体の CD0 が数値ではありません");

    SweepResult sweep;
    sweep.alpha_deg = settings.alpha_deg;
    sweep.speed_mps = settings.speed_mps;
    sweep.rho = settings.rho;
    sweep.span_m = span;
    sweep.area_m2 = area;
    sweep.aspect_ratio = span * span / std::max(area, 1e-9);
    sweep.profile_drag_coefficient = std::max(airframe.flight_cd0, 0.0);
    sweep.zero_lift_deg = settings.zero_lift_deg;
    sweep.slope_per_rad = settings.slope_per_rad;

    using Clock = std::chrono::steady_clock;
    const int total = std::max(static_cast<int>(selected.size()), 1);
    int i = 0;
    for (const MethodEntry* e : selected) {
        ++i;
        if (is_cancelled && is_cancelled()) throw Cancelled(SWEEP_STOP_TEXT);
        if (progress) progress(i - 1, total, e->label + " を計算中…");
        const auto t0 = Clock::now();
        auto since = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
        try {
            MethodOutput out = e->adapter(airframe, settings.alpha_deg, settings.speed_mps, settings.rho,
                                          settings.samples, settings.zero_lift_deg, settings.slope_per_rad);
            const double dt = since();
            MethodResult m;
            if (auto* ready = std::get_if<MethodResult>(&out)) {
                m = std::move(*ready);
                m.key = e->key;
                m.label = e->label;
                m.ok = true;
                m.seconds = dt;
            } else {
                m = extract_method_result(std::get<ResultFields>(out), e->key, e->label, dt, settings.rho, settings.speed_mps);
            }
            if (m.y.size() < 2 || m.lift_per_length.size() < 2) throw InvalidValue(NO_DISTRIBUTION_TEXT);
            m.note = e->note;
            if (!e->takes_slope && std::abs(settings.slope_per_rad - 2.0 * std::numbers::pi) > 1e-9) {
                m.note += (m.note.empty() ? "" : " / ") + std::string(THIN_PLATE_SLOPE_NOTE);
            }
            if (e->takes_samples && e->samples_used) {
                const int used = e->samples_used(settings.samples);
                if (used != settings.samples)
                    m.note += (m.note.empty() ? "" : " / ") + std::string(SAMPLES_USED_NOTE) + " " + std::to_string(used);
            }
            if (!e->takes_sweep) {
                const std::string left_out = left_out_sweep_text(airframe.sweep_deg);
                if (!left_out.empty()) m.note += (m.note.empty() ? "" : " / ") + left_out;
            }
            if (e->result_note) {
                if (const auto* fields = std::get_if<ResultFields>(&out)) {
                    const std::string remark = e->result_note(*fields);
                    if (!remark.empty()) m.note += (m.note.empty() ? "" : " / ") + remark;
                }
            }
            if (e->airframe_note) {
                const std::string remark = e->airframe_note(airframe);
                if (!remark.empty()) m.note += (m.note.empty() ? "" : " / ") + remark;
            }
            sweep.methods.push_back(std::move(m));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            MethodResult m;
            m.key = e->key;
            m.label = e->label;
            m.seconds = since();
            m.error = failure_text(error);
            sweep.methods.push_back(std::move(m));
            if (progress) progress(i, total, e->label + ": 失敗 (" + failure_kind(error) + ")");
        }
    }
    if (progress)
        progress(total, total,
                 "完了: " + std::to_string(sweep.succeeded().size()) + " / " + std::to_string(total) + " 手法");
    return sweep;
}

std::vector<std::vector<std::string>> comparison_table(const SweepResult& sweep) {
    std::vector<std::vector<std::string>> rows;
    for (const MethodResult& m : sweep.methods) {
        if (!m.ok) {
            rows.push_back({m.label, DASH, DASH, DASH, DASH, format_fixed(m.seconds, 2), m.error});
            continue;
        }
        std::string peak = DASH;
        if (m.local_cl.size() > 0) {
            double best = NaN;
            for (double v : m.local_cl)
                if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
            peak = format_real(best, 3);
        }
        const double cd = sweep.profile_drag_coefficient + m.cdi;
        const double ratio = std::isfinite(m.cl) && std::isfinite(cd) && cd > 0.0 ? m.cl / cd : NaN;
        auto fixed_or_dash = [](double v, int d) { return std::isfinite(v) ? format_fixed(v, d) : DASH; };
        rows.push_back({m.label, fixed_or_dash(m.cl, 4), fixed_or_dash(m.cdi, 5), fixed_or_dash(ratio, 1), peak,
                        format_fixed(m.seconds, 2), m.note});
    }
    return rows;
}

int export_csv(const SweepResult& sweep, const std::filesystem::path& path, int points,
               const std::optional<std::vector<std::string>>& keys) {
    std::vector<MethodResult> methods;
    for (MethodResult& m : sweep.succeeded()) {
        if (!keys || std::find(keys->begin(), keys->end(), m.key) != keys->end()) methods.push_back(std::move(m));
    }
    if (methods.empty()) throw InvalidValue(NO_METHOD_TEXT);
    if (points < 2) throw InvalidValue("CSV の点数は 2 以上にしてください");

    const double half = std::max(0.5 * sweep.span_m, 1e-9);
    const VectorXd eta = linspace(-1.0, 1.0, points);
    const VectorXd y = eta * half;
    std::vector<std::string> header{"y[m]", "eta"};
    std::vector<VectorXd> columns{y, eta};
    std::vector<std::string> cl_header;
    std::vector<VectorXd> cl_columns;
    for (const MethodResult& m : methods) {
        // A method whose counts disagree is read only over the common length.
        const Eigen::Index n = std::min(m.y.size(), m.lift_per_length.size());
        const auto [ys, lift] = ordered(m.y.head(n), m.lift_per_length.head(n));
        header.push_back(m.label + " dA/dx[N/m]");
        columns.push_back(interp(y, ys, lift));
        if (m.local_cl.size() == m.y.size()) {
            const auto [yc, cl] = ordered(m.y, m.local_cl);
            cl_header.push_back(m.label + " Cl");
            cl_columns.push_back(interp(y, yc, cl));
        }
    }
    header.insert(header.end(), cl_header.begin(), cl_header.end());
    columns.insert(columns.end(), cl_columns.begin(), cl_columns.end());

    auto join = [](const std::vector<std::string>& parts, const std::string& sep) {
        std::string out;
        for (size_t k = 0; k < parts.size(); ++k) out += (k ? sep : "") + parts[k];
        return out;
    };
    std::string text = "\xEF\xBB\xBF# " + join(sweep.summary_lines(), " / ") + "\n" + join(header, ",") + "\n";
    for (int k = 0; k < points; ++k) {
        std::vector<std::string> cells;
        cells.reserve(columns.size());
        for (const VectorXd& c : columns) cells.push_back(g6(c[k]));
        text += join(cells, ",") + "\n";
    }
    save_file(path, text);
    return static_cast<int>(methods.size());
}

}  // namespace halvane::wing
