#include "optimisation/jones_overlay.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"

namespace halvane::jones {

wing::AnalysisOverlay jones_overlay(const JonesResult& result, const aircraft::AircraftSpec& airframe) {
    const Eigen::Index n = result.y.size();
    const Eigen::Index step = std::max<Eigen::Index>(n / 80, 1);
    const Eigen::Index kept = n > 0 ? (n - 1) / step + 1 : 0;
    const double s = std::max(result.semi_span, 1e-12);

    wing::AnalysisOverlay overlay;
    const auto point = result.label.find('.');
    overlay.label = "Jones 最適荷重（" + result.label.substr(0, point) + "）";
    overlay.method = "lifting_line";
    overlay.eta.resize(kept);
    overlay.chord.resize(kept);
    Eigen::VectorXd gamma(kept), lift(kept);
    for (Eigen::Index i = 0; i < kept; ++i) {
        const Eigen::Index j = i * step;
        const double eta = std::clamp(result.y[j] / s, -1.0, 1.0);
        overlay.eta[i] = eta;
        overlay.chord[i] = result.chord ? (*result.chord)[j] : airframe.chord_at(std::abs(eta));
        gamma[i] = result.gamma[j];
        lift[i] = result.lift_per_span[j];
    }
    overlay.gamma = std::move(gamma);
    overlay.lift = std::move(lift);
    const auto [A1, A3] = shown_coefficients(result.A1, result.A3);
    overlay.summary = cformat("Dᵢ %.3f N / A₁ %+.4e / A₃ %+.4e", result.induced_drag, A1, A3);
    overlay.details = {
        {"誘導抵抗 Dᵢ", cformat("%.4f N", result.induced_drag)},
        {"半翼幅 s", cformat("%.3f m", result.semi_span)},
        {"楕円解の半翼幅", cformat("%.3f m", result.s_elliptical)},
        {"定常点の半翼幅", cformat("%.3f m", result.s_stationary)},
    };
    return overlay;
}

}  // namespace halvane::jones
