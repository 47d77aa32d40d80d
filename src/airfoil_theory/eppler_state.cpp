#include "airfoil_theory/eppler_state.h"

#include "common/log.h"

namespace halvane::eppler {

void Results::clear() {
    inverse.reset();
    velocity.clear();
    boundary_layer.clear();
    hr_curves.clear();
    templates.clear();
    panel.clear();
    lines.clear();
}

State::State(bool echo_lines)
    : echo(echo_lines),
      _vpr_CDAL(cosg(99.0)),
      _vpr_SDAL(sing(99.0)),
      _macor_CDA(cosg(99.0)),
      _macor_SDA(sing(99.0)) {}

void State::write(const std::string& line) {
    results.lines.push_back(line);
    if (echo) log_message(LogLevel::info, "eppler", line);
}

std::string State::report() const {
    std::string text;
    for (size_t i = 0; i < results.lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += results.lines[i];
    }
    return text;
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> State::coords() const {
    return {X.slice(1, NQ), Y.slice(1, NQ)};
}

void State::set_coords(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) throw InvalidValue("x と y の長さが一致しません");
    if (x.size() > static_cast<size_t>(NMAX - 4)) {
        throw InvalidValue("点数が多すぎます (最大 " + std::to_string(NMAX - 4) + ")");
    }
    NQ = static_cast<int>(x.size());
    X.fill(0.0);
    Y.fill(0.0);
    for (int i = 1; i <= NQ; ++i) {
        X(i) = x[static_cast<size_t>(i - 1)];
        Y(i) = y[static_cast<size_t>(i - 1)];
    }
    MSPLI = 0;
    ITP = 0;
}

}  // namespace halvane::eppler
