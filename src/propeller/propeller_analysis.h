// The quick propeller analyses of the propeller database dock: five methods
// run on one propeller description under one operating condition, each giving
// the same result record. Three design methods (Larrabee with the power
// specified, the vortex method, blade-element momentum) design a new blade
// for the propeller's diameter, hub and blade count; the local circulation
// method and the Moriya lifting line analyse the present blade.
//
// The local circulation method is computed here. The other four run engines
// that other parts of the program provide: each registers its method with
// register_quick_engine(); a method without a registered engine is not
// available.
//
// Nothing here keeps state between calls; a calculation may run on any
// thread.
#pragma once

#include <Eigen/Core>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "propeller/geometry.h"
#include "propeller/quorvel.h"

namespace halvane::propeller_analysis {

using geometry::PropellerSpec;

// One quick method: the caption of its page and button, its key, and the
// number of radial stations of its result.
struct QuickMethod {
    const char* caption;
    const char* key;
    int stations;
    // The designs lay out a blade for the shaft power; the analyses of the
    // present blade find the power from its rotation and leave it unread.
    bool reads_power = true;
};

// In the order of the analysis tab's pages.
inline constexpr std::array<QuickMethod, 5> METHODS{{
    {"Larrabee", "larrabee", 20, true},
    {"渦法", "harada", 20, true},
    {"BEM", "bem", 20, true},
    {"局所循環法", "local_circulation", 45, false},
    {"守屋解", "moriya", 10, false},
}};

// The operating condition of the analysis tab.
struct Conditions {
    double velocity = 15.0;  // flight speed, m/s
    double rpm = 7000.0;     // rotational speed, rev/min
    double power = 300.0;    // shaft power, W
    double rho = 1.225;      // air density, kg/m³
};

// The result of every quick method. Arrays over the stations, root to tip.
struct QuickResult {
    std::string method;        // the method's own caption of the run
    double thrust = 0.0;       // N, all blades
    double power = 0.0;        // W
    double efficiency = 0.0;   // thrust x speed / power, percent
    int iterations = 1;
    Eigen::VectorXd r;         // station radius, m
    Eigen::VectorXd gamma;     // circulation, m²/s
    Eigen::VectorXd chord;     // m
    Eigen::VectorXd reynolds;  // chord Reynolds number (zeros for the Moriya method)
    std::string note;          // a method's word on figures outside its range (Japanese), or empty
};

// What a result of a blade that does not propel says beside its figures: a
// blade that the air drives round takes no shaft power (it windmills), and
// one that takes power for a thrust against its way brakes. Neither has a
// propulsive efficiency, which is given as 0.
inline constexpr const char* WINDMILLING = "風車状態です(気流がプロペラを回し、軸動力が負です)。推進効率はありません";
inline constexpr const char* BRAKING = "推力が負です(プロペラが機体を減速させるブレーキ状態です)。推進効率はありません";

// The note beside a propelling result of the local-circulation analysis on
// at most larrabee::FEW_BLADES blades. Its blade-element momentum balance
// with Prandtl's tip factor finds more thrust than the same blade gives in
// Goldstein's rigid helical wake (which the vortex analysis meets within
// 1.5 %), by the shares given, on the Larrabee blades of the three-method
// engine at their design points, light loading ζ 0.02 to 0.06 to ζ 0.37 to
// 0.91. With three blades or more the excess grows with the loading as well
// (HEAVY_LOADING_TIP_LOSS).
inline constexpr const char* FEW_BLADES_TIP_LOSS =
    "ブレード数が2枚以下のため、Prandtl の翼端損失係数が Goldstein の循環を過大に見積もり、"
    "この解析の推力は翼が実際に出す推力より大きくなります(揚力線の渦法解析に対し、2枚では λ 0.2 で 0〜3 %、"
    "λ 0.34 で 1〜13 %、λ 0.5 で 3〜25 %。1枚では λ 0.2 で 1〜12 %、λ 0.34 で 4〜36 %、λ 0.5 で 10〜63 %。"
    "小さい方は軽荷重 ζ 0.05 前後、大きい方は ζ 0.4〜0.9)。効率の過大は2枚で約 5 %、1枚で約 11 % までです。"
    "推力は渦法で確かめてください。";

// The note beside a propelling result of the local-circulation analysis on
// more than larrabee::FEW_BLADES blades in flight (V above 0) that is loaded
// past larrabee::heavy_on_tip_speed(). Its blade-element momentum balance
// with Prandtl's tip factor then finds more thrust than the same blade gives
// in Goldstein's rigid helical wake, by the shares given, on the Larrabee
// blades of the three-method engine at their design points (D 3.0 m,
// 140 rpm, power 0.05 to 0.3 ρV³πR², Tc 0.09 to 0.49); below the bound the
// excess is 1.5 % or less. Like the designs' miss it grows with λ at a given
// Tc.
inline constexpr const char* HEAVY_LOADING_TIP_LOSS =
    "翼端速度に対する推力係数 Tc·λ² が 0.015 を超える重荷重のため、この解析の推力は翼が実際に出す推力より大きくなります"
    "(Goldstein の剛体らせん後流に置いた同じ翼に対し、3枚では λ 0.34 で 3〜6 %、λ 0.5 で 4〜14 %、"
    "4枚では λ 0.34 で 1〜4 %、λ 0.5 で 2〜9 %、6枚では λ 0.34 で 2 % 以内、λ 0.5 で 1〜5 %、λ 0.2 では 1.5 % 以内。"
    "Tc 0.5 まで)。推力は渦法で確かめてください。";

// WINDMILLING for a power below -1e-9 W, BRAKING for a negative thrust with a
// power above 1e-9 W, empty otherwise (a propelling blade, one that does not
// turn).
const char* propulsion_note(double thrust, double power);
// thrust x speed / power in percent for a propelling blade, 0 for any other
// (a power of 1e-9 W or less, a thrust of 0 or less).
double propulsive_efficiency(double thrust, double speed, double power);

// The design condition that the quick methods derive from the propeller and
// the operating condition: the three-method engine's condition with light
// settings (20 divisions, tolerance 1e-4) and the engine's whole wake.
using DesignCondition = quorvel::QuorvelCondition;

// Progress in percent, from a method that reports it. It may throw (a stop
// request: halvane::Cancelled), which ends the calculation.
using Progress = std::function<void(double percent)>;

// The engine of a quick method that another part of the program provides.
using QuickEngine =
    std::function<QuickResult(const PropellerSpec& spec, const Conditions& settings, const DesignCondition& condition,
                              const Progress& progress)>;

// Makes a method available (replacing an earlier engine of the key).
void register_quick_engine(const std::string& key, QuickEngine engine);
// Whether the method can run: the local circulation method always, the
// others once their engine is registered.
bool method_available(std::string_view key);

// R = max(radius, 0.01 m); inner radius = min(max(blade root, 0.01 R), 0.9 R);
// n_blades = max(1, n_blades); the thrust estimate max(0.65 power /
// max(velocity, 0.1), 0.1) N; velocity, rpm, power and rho as given.
DesignCondition design_condition(const PropellerSpec& spec, const Conditions& settings);

// The present blade over 45 stations: each station's inflow from the
// momentum of its annulus with Prandtl's tip loss balanced against its blade
// element (solved to the last bits), with the blade's own section at the
// station's Reynolds number (section_model::blade_section); the tip carries
// nothing. InvalidValue (naming the station) where no inflow angle between
// 0 and 90 degrees balances the two.
QuickResult local_circulation(const PropellerSpec& spec, const DesignCondition& condition);

// Runs the method of `key` (the design condition is built first, whatever the
// key). InvalidValue for a propeller with a field that
// geometry::propeller_problem refuses (its message), a key that is no method
// or a method whose engine is not there; an engine's own errors pass through.
QuickResult calculate_method(const std::string& key, const PropellerSpec& spec, const Conditions& settings,
                             const Progress& progress = {});

}  // namespace halvane::propeller_analysis
