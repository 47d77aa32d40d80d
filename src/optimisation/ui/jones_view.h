// The analysis panel of the Jones optimum span loading: the loading of least
// induced drag for a wing whose structural weight, not its span, is fixed,
// Γ = sV(A₁ sin θ + A₃ sin 3θ). It runs one of the solution versions of
// run_jones on the target airframe: the loading alone, the loading laid onto
// the airframe's multi-stage planform, or a nonlinear lifting line on section
// polars that designs the chords. Span, planform and airfoils come from the
// target airframe; the panel holds the design conditions only.
#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "optimisation/jones.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_target.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QThread;

namespace halvane::jones {

class JonesPlot;

class JonesPanel : public QWidget {
    Q_OBJECT

public:
    explicit JonesPanel(QWidget* parent = nullptr);

    // A new, unparented spin box: range, decimals, step, then value and suffix,
    // so the value shows rounded to the decimals.
    static QDoubleSpinBox* _double(double value, double minimum, double maximum, const QString& suffix,
                                   int decimals, double step);

    // Shows the third version's group for "xfoil_auto", enables the k input
    // of the chosen k mode and names the run button after the version.
    void _version_changed();
    // Half the target airframe's span as the analysed semi-span.
    void _span_from_aircraft();
    // The stationary semi-span √(12W/(kL)) = √(3/2) times the elliptic one.
    void _span_stationary();
    // Hands the result to overlay_callback as the overlay on the target
    // airframe; nothing without a receiver or a target.
    void _publish_overlay(const JonesResult& result);

    // The analysed airframe's holder; null while none is set.
    wing::TargetPtr view;
    std::shared_ptr<const JonesResult> last_result;
    std::vector<std::string> polar_files;
    std::shared_ptr<const XFoilPolarFamily> polar_family;
    // Where finished results go as overlays; set by the hosting window.
    wing::OverlayCallback overlay_callback;

    QGroupBox* conditions_box = nullptr;
    QComboBox* version = nullptr;
    QDoubleSpinBox* lift = nullptr;
    QDoubleSpinBox* wing_weight = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* mu = nullptr;
    QComboBox* k_mode = nullptr;
    QDoubleSpinBox* k_reference = nullptr;
    QDoubleSpinBox* k_value = nullptr;
    QDoubleSpinBox* semi_span = nullptr;
    QSpinBox* points = nullptr;
    QPushButton* use_aircraft_span = nullptr;
    QPushButton* use_stationary_span = nullptr;

    QGroupBox* nonlinear_box = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* min_chord = nullptr;
    QSpinBox* terms = nullptr;
    QSpinBox* quad = nullptr;
    QSpinBox* outer_iter = nullptr;
    QDoubleSpinBox* xfoil_alpha_start = nullptr;
    QDoubleSpinBox* xfoil_alpha_end = nullptr;
    QDoubleSpinBox* xfoil_alpha_step = nullptr;
    QPushButton* xfoil_button = nullptr;
    QPushButton* clear_polars_button = nullptr;
    QProgressBar* xfoil_progress = nullptr;
    QLabel* xfoil_status = nullptr;
    QLabel* polar_label = nullptr;

    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* result_label = nullptr;
    QTabWidget* result_tabs = nullptr;
    std::map<QString, JonesPlot*> plots;

private:
    void _build_conditions();
    void _build_nonlinear();

    bool _target_initialized = false;
};

}  // namespace halvane::jones
