#include "propeller/propeller_analysis.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"
#include "common/number_text.h"

namespace halvane::propeller_analysis {

namespace {

std::mutex& engines_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, QuickEngine, std::less<>>& engines() {
    static std::map<std::string, QuickEngine, std::less<>> map;
    return map;
}

QuickEngine engine_of(std::string_view key) {
    std::lock_guard lock(engines_mutex());
    auto it = engines().find(key);
    return it == engines().end() ? QuickEngine{} : it->second;
}

const QuickMethod* method_of(std::string_view key) {
    for (const auto& m : METHODS) {
        if (key == m.key) return &m;
    }
    return nullptr;
}

// Widths of the stations: the derivative of r over the station index.
Eigen::VectorXd station_widths(const Eigen::VectorXd& r) {
    const Eigen::Index n = r.size();
    Eigen::VectorXd dr = Eigen::VectorXd::Zero(n);
    if (n < 2) return dr;
    dr[0] = r[1] - r[0];
    dr[n - 1] = r[n - 1] - r[n - 2];
    for (Eigen::Index i = 1; i + 1 < n; ++i) dr[i] = 0.5 * (r[i + 1] - r[i - 1]);
    return dr;
}

}  // namespace

void register_quick_engine(const std::string& key, QuickEngine engine) {
    std::lock_guard lock(engines_mutex());
    engines()[key] = std::move(engine);
}

bool method_available(std::string_view key) {
    if (key == "local_circulation") return true;
    return method_of(key) != nullptr && bool(engine_of(key));
}

DesignCondition design_condition(const PropellerSpec& spec, const Conditions& settings) {
    const double radius = std::max(spec.radius_mm() * geometry::MM, 0.01);
    DesignCondition c;
    c.n_blades = std::max(1, spec.n_blades);
    c.n_div = 20;
    c.uinf = settings.velocity;
    c.rpm = settings.rpm;
    c.radius = radius;
    c.radius_in = std::min(std::max(geometry::blade_root_radius_m(spec), 0.01 * radius), 0.9 * radius);
    c.power = settings.power;
    c.thrust = std::max(0.65 * settings.power / std::max(settings.velocity, 0.1), 0.1);
    c.rho = settings.rho;
    c.nu = 1.46e-05;
    c.error = 0.0001;
    return c;
}

QuickResult local_circulation(const PropellerSpec& spec, const DesignCondition& condition) {
    const Eigen::VectorXd s = linspace(0.0, 1.0, 45);
    const geometry::BladeStations st = geometry::blade_stations(spec, s);
    const double omega = condition.omega();
    const double v = condition.uinf;
    const double rho = condition.rho;
    const double nu = condition.nu;
    const double blades = static_cast<double>(condition.n_blades);

    const Eigen::Index n = st.r.size();
    Eigen::VectorXd w(n), cl(n), t(n), m(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double tangential = omega * st.r[i];
        w[i] = std::sqrt(v * v + tangential * tangential);
        const double phi = std::atan2(v, std::max(tangential, 1e-9));
        const double alpha = st.beta[i] - phi;
        cl[i] = std::clamp(2.0 * std::numbers::pi * alpha, -1.25, 1.25);
        const double cd = 0.012 + 0.02 * cl[i] * cl[i];
        const double q = 0.5 * rho * w[i] * w[i];
        const double lift = q * st.chord[i] * cl[i];
        const double drag = q * st.chord[i] * cd;
        t[i] = blades * (lift * std::cos(phi) - drag * std::sin(phi));
        m[i] = blades * (lift * std::sin(phi) + drag * std::cos(phi)) * st.r[i];
    }
    const Eigen::VectorXd dr = station_widths(st.r);
    const double thrust = t.dot(dr);
    const double torque = m.dot(dr);
    const double power = torque * omega;

    QuickResult out;
    out.method = "局所循環法（現在形状）";
    out.thrust = thrust;
    out.power = power;
    out.efficiency = power > 1e-9 ? 100.0 * thrust * v / power : 0.0;
    out.iterations = 1;
    out.r = st.r;
    out.gamma = 0.5 * w.cwiseProduct(st.chord).cwiseProduct(cl);
    out.chord = st.chord;
    out.reynolds = w.cwiseProduct(st.chord) / nu;
    return out;
}

QuickResult calculate_method(const std::string& key, const PropellerSpec& spec, const Conditions& settings,
                             const Progress& progress) {
    const DesignCondition condition = design_condition(spec, settings);
    if (key == "local_circulation") return local_circulation(spec, condition);
    const QuickMethod* method = method_of(key);
    if (method == nullptr) throw InvalidValue("unknown propeller analysis method: " + key);
    const QuickEngine engine = engine_of(key);
    if (!engine) throw InvalidValue(std::string(method->caption) + "はまだ利用できません");
    return engine(spec, settings, condition, progress);
}

}  // namespace halvane::propeller_analysis
