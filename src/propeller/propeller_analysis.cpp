#include "propeller/propeller_analysis.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"
#include "common/number_text.h"
#include "propeller/annulus_balance.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_fields.h"
#include "propeller/section_model.h"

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

const char* propulsion_note(double thrust, double power) {
    if (power < -1e-9) return WINDMILLING;
    if (power > 1e-9 && thrust < 0.0) return BRAKING;
    return "";
}

double propulsive_efficiency(double thrust, double speed, double power) {
    return power > 1e-9 && thrust > 0.0 ? 100.0 * thrust * speed / power : 0.0;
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
    // A speed or rotation that is no number, infinite or negative, or a density
    // that is not a positive number, would come back as NaN, infinite or
    // negative thrust and power reported as a result.
    const auto at_least_zero = [](double value) { return std::isfinite(value) && value >= 0.0; };
    if (!at_least_zero(condition.uinf) || !at_least_zero(condition.rpm) || !at_least_zero(condition.rho) ||
        !(condition.rho > 0.0)) {
        throw InvalidValue("局所循環法: 機速・回転数は0以上、空気密度は0より大きい有限の値にしてください");
    }
    const Eigen::VectorXd s = linspace(0.0, 1.0, 45);
    const geometry::BladeStations st = geometry::blade_stations(spec, s);
    const section_model::SectionAt section = section_model::blade_section(spec);
    const double omega = condition.omega();
    const double v = condition.uinf;
    const double rho = condition.rho;
    const double nu = condition.nu;
    const int blades = condition.n_blades;
    const double radius = std::max(spec.radius_mm() * geometry::MM, 1e-9);

    const Eigen::Index n = st.r.size();
    Eigen::VectorXd w = Eigen::VectorXd::Zero(n), cl = Eigen::VectorXd::Zero(n), t = Eigen::VectorXd::Zero(n),
                    m = Eigen::VectorXd::Zero(n), re = Eigen::VectorXd::Zero(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double r = st.r[i], c = st.chord[i], beta = st.beta[i];
        const double tangential = omega * r;
        re[i] = std::hypot(v, tangential) * c / nu;
        // A blade that does not turn takes no power and gives no thrust here.
        if (!(c > 0.0) || !(tangential > 0.0)) continue;
        const section_model::SectionPolar p = section(r / radius, re[i]);
        if (r >= radius * (1.0 - 1e-12)) continue;  // no loss-free tip: the tip carries nothing
        // A static element whose section lifts nothing at its blade angle (a
        // flat blade of no pitch) draws no air through it: the balance holds
        // at phi = 0 itself, where the momentum terms are 0 / 0, and the
        // element takes only the torque of its drag.
        if (v == 0.0 && std::abs(p.cl(beta)) <= 1e-9) {
            const double lift = p.cl(beta), drag = p.cd(lift);
            w[i] = tangential;
            cl[i] = lift;
            const double q = 0.5 * rho * tangential * tangential * c;
            t[i] = blades * q * lift;
            m[i] = blades * q * drag * r;
            continue;
        }
        // The annulus's momentum with Prandtl's tip loss against the blade
        // element.
        const std::optional<propeller::AnnulusElement> e =
            propeller::balance_annulus(p, beta, c, r, blades, radius, 0.0, v, omega);
        if (!e) {
            throw InvalidValue("局所循環法: r/R " + format_fixed(r / radius, 3) +
                               " で運動量と釣り合う流入角が見つかりません");
        }
        w[i] = e->speed;
        cl[i] = e->lift;
        const double q = 0.5 * rho * w[i] * w[i] * c;
        t[i] = blades * q * (e->lift * std::cos(e->phi) - e->drag * std::sin(e->phi));
        m[i] = blades * q * (e->lift * std::sin(e->phi) + e->drag * std::cos(e->phi)) * r;
    }
    const Eigen::VectorXd dr = station_widths(st.r);
    const double thrust = t.dot(dr);
    const double torque = m.dot(dr);
    const double power = torque * omega;

    QuickResult out;
    out.method = "局所循環法（現在形状）";
    out.thrust = thrust;
    out.power = power;
    out.efficiency = propulsive_efficiency(thrust, v, power);
    out.note = propulsion_note(thrust, power);
    if (blades <= larrabee::FEW_BLADES && out.efficiency > 0.0) out.note = FEW_BLADES_TIP_LOSS;
    // A propelling result has a speed and a rotation above 0.
    if (blades > larrabee::FEW_BLADES && out.efficiency > 0.0 &&
        larrabee::heavy_on_tip_speed(larrabee::thrust_coefficient(thrust, rho, v, radius), v / (omega * radius))) {
        out.note = HEAVY_LOADING_TIP_LOSS;
    }
    out.iterations = 1;
    out.r = st.r;
    out.gamma = 0.5 * w.cwiseProduct(st.chord).cwiseProduct(cl);
    out.chord = st.chord;
    out.reynolds = re;
    return out;
}

QuickResult calculate_method(const std::string& key, const PropellerSpec& spec, const Conditions& settings,
                             const Progress& progress) {
    // A field that no store would keep (a diameter, chord or pitch that is no
    // number) would come back as thrust and power of NaN.
    if (auto problem = geometry::propeller_problem(spec)) throw InvalidValue(*problem);
    const DesignCondition condition = design_condition(spec, settings);
    // Every method takes the air as incompressible: a tip at or past the
    // speed of sound (a 3 m blade at the 9,888 rpm a pitch of 0.05 m or less
    // proposes runs at Mach 4.6) came back as figures, 36 kN for 2.8 MW.
    if (settings.rpm >= 0.0 && settings.velocity >= 0.0) {
        if (auto past = geometry::tip_past_sound(condition.radius, settings.rpm, settings.velocity)) {
            throw InvalidValue(*past);
        }
    }
    if (key == "local_circulation") return local_circulation(spec, condition);
    const QuickMethod* method = method_of(key);
    if (method == nullptr) throw InvalidValue("unknown propeller analysis method: " + key);
    const QuickEngine engine = engine_of(key);
    if (!engine) throw InvalidValue(std::string(method->caption) + "はまだ利用できません");
    return engine(spec, settings, condition, progress);
}

}  // namespace halvane::propeller_analysis
