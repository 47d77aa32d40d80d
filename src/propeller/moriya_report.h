// What a Moriya analysis of the propeller becomes as text: the summary of one
// operating point, the sweep of the performance curve, and the result CSV
// (conditions, results, radial distribution, performance curve and
// circulation coefficients). Numbers are written in the C locale.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "propeller/geometry.h"
#include "propeller/moriya_propeller.h"

namespace halvane::moriya {

// The arguments of analyze_spec besides the propeller.
struct MoriyaSettings {
    double velocity = 15.0;  // m/s
    double rpm = 7000.0;
    double rho = 1.225;
    double lift_slope_factor = 1.0;  // x 2π per radian
    double zero_lift_deg = 0.0;
    double cd0 = 0.02;
    int stations = 10;
};

MoriyaResult analyze(const geometry::PropellerSpec& spec, const MoriyaSettings& s);

// 22 speeds evenly from max(0.6 rpm, 20) to 1.45 rpm, both ends included.
std::vector<double> sweep_rpms(double rpm);

// The summary: J, C_T, C_Q, η, the actuator-disk bound of η (with a warning
// line when η exceeds it), thrust, torque, power, condition number, residual
// and the coefficients A01 ... ; lines joined by "\n".
std::string summary_text(const MoriyaResult& r);

using PerformancePoints = std::vector<std::pair<double, MoriyaResult>>;

// The result file: UTF-8 with a byte-order mark, CR LF, fields quoted only
// where needed. The conditions are those the result was calculated with.
std::string result_csv(const geometry::PropellerSpec& spec, const MoriyaSettings& settings, const MoriyaResult& r,
                       const PerformancePoints& performance);
// result_csv through the saving helper.
void write_result_csv(const std::filesystem::path& path, const geometry::PropellerSpec& spec,
                      const MoriyaSettings& settings, const MoriyaResult& r, const PerformancePoints& performance);

}  // namespace halvane::moriya
