// The three-method design dialog (vortex method after Harada, Larrabee with
// the power or the thrust given, blade-element momentum after Adkins and
// Liebeck) with its section table of catalogue airfoils, and the off-design
// analysis dialog of a design.
//
// The vortex design and the off-design analysis run on a worker thread under
// a window-modal progress dialog whose cancel button stops them; Larrabee and
// BEM are quick and run in calculate(). Closed during a run (its progress
// dialog put away with Escape, or at the quit), a dialog asks whether to stop
// it (the vortex design takes seconds at fine divisions); Yes stops the
// worker and waits for it, No keeps the window and the run. Closed on a
// design neither applied nor saved as CSV, the design dialog asks first.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/ui/close_questions.h"
#include "propeller/quorvel.h"
#include "propeller/ui/design_support.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane {

class PlotWidget;

// A section table column: header, field of SectionAirfoil, decimals shown.
struct SectionColumn {
    const char* header;
    double quorvel::SectionAirfoil::* field;
    int decimals;
};
extern const std::array<SectionColumn, 11> QUORVEL_SECTION_COLUMNS;
// Table column of the airfoil buttons.
inline constexpr int FOIL_COLUMN = 1;

class QuorvelDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // (label, key) of every method, in list order.
    static const std::array<std::pair<const char*, const char*>, 4> METHODS;

    explicit QuorvelDialog(std::unique_ptr<DesignTarget> target, QWidget* parent = nullptr,
                           DesignPrompts* prompts = nullptr);
    ~QuorvelDialog() override;

    // The inputs as a condition (checked by the design object).
    quorvel::QuorvelCondition condition() const;
    // One section per table row, in table order; QuorvelError naming the row
    // and the column for a cell that is not a finite number.
    std::vector<quorvel::SectionAirfoil> sections() const;

    // Runs the chosen method; the vortex method returns at once and ends on
    // the worker (busy() until then).
    void calculate();
    bool busy() const { return _runner->busy(); }
    DesignRunner& runner() { return *_runner; }

    QString method_key() const;
    static int table_col(int index) { return index < FOIL_COLUMN ? index : index + 1; }
    // The airfoil of a table row; 0 without one.
    int64_t row_foil(int row) const;
    void set_sections(const std::vector<quorvel::SectionAirfoil>& sections, const std::vector<int64_t>& ids = {});
    // Fills the catalogue-fitted coefficients of every row with an airfoil:
    // its stored polars at the row's station Reynolds number (between the
    // polars), lift limits included. Returns the names of the rows'
    // airfoils without usable stored polars (sorted, each once), whose rows
    // keep the coefficients they had.
    QString fit_sections_from_db(bool quiet = false);
    // The Reynolds number of the station at a section position (0 at the
    // inner radius, 1 at the tip): the 3-D model's chord there (its blade
    // scaled to the radius of the condition) in the flight and rotation
    // speed of the condition.
    double station_reynolds(double position) const;

    const std::optional<quorvel::QuorvelResult>& result() const { return _result; }
    const std::shared_ptr<const quorvel::QuorvelProp>& prop() const { return _prop; }

    QComboBox* cmb_method = nullptr;
    QSpinBox* in_blades = nullptr;
    QDoubleSpinBox* in_uinf = nullptr;
    QDoubleSpinBox* in_rpm = nullptr;
    QDoubleSpinBox* in_radius = nullptr;
    QDoubleSpinBox* in_radius_in = nullptr;
    QDoubleSpinBox* in_power = nullptr;
    QDoubleSpinBox* in_thrust = nullptr;
    QDoubleSpinBox* in_rho = nullptr;
    QDoubleSpinBox* in_nu = nullptr;  // shown x 1e6
    QSpinBox* in_ndiv = nullptr;
    QGroupBox* box_harada = nullptr;
    QDoubleSpinBox* in_w1 = nullptr;
    QComboBox* cmb_error = nullptr;
    QDoubleSpinBox* in_factor = nullptr;
    QTableWidget* table = nullptr;

    QLabel* lbl_summary = nullptr;
    PlotWidget* plot_chord = nullptr;
    PlotWidget* plot_phi = nullptr;
    PlotWidget* plot_gamma = nullptr;
    PlotWidget* plot_re = nullptr;
    PlotWidget* plot_cl = nullptr;
    PlotWidget* plot_cd = nullptr;
    QPlainTextEdit* txt_result = nullptr;

    QPushButton* btn_apply = nullptr;
    QPushButton* btn_save_csv = nullptr;
    QPushButton* btn_analysis = nullptr;

    // Closing during a run stops the worker first; closing on a design
    // neither applied nor saved as CSV asks first.
    void reject() override;

private:
    bool _ask_before_closing() override;
    QWidget* _build_input_panel();
    QWidget* _build_section_group();
    QWidget* _build_output_panel();
    void _on_method_changed();

    QPushButton* _foil_button(int64_t airfoil_id);
    void _update_foil_button(QPushButton* button);
    void _choose_foil(QPushButton* button);
    void _append_section_row(const quorvel::SectionAirfoil& section, int64_t airfoil_id = 0);
    void _insert_section();
    void _delete_section();
    void _sections_from_model();
    // Tells a condition the stations' Reynolds numbers are taken from that
    // its box cannot read, and says whether it did.
    bool _reynolds_refused();

    void _load_defaults();
    void _load_from_model();

    void _finish(std::shared_ptr<const quorvel::QuorvelProp> prop, quorvel::QuorvelResult result);
    void _update_output(const quorvel::QuorvelResult& result);
    void _apply_to_model();
    void _save_csv();
    void _open_analysis();
    void _show_status(const QString& text);

    std::unique_ptr<DesignTarget> _target;
    DesignPrompts* _prompts;
    DesignRunner* _runner;
    std::shared_ptr<const quorvel::QuorvelProp> _prop;
    std::optional<quorvel::QuorvelResult> _result;
    // The shown design has been applied to the model or saved as CSV.
    bool _design_kept = false;
};

class QuorvelAnalysisDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    QuorvelAnalysisDialog(std::shared_ptr<const quorvel::QuorvelProp> prop, quorvel::QuorvelResult design,
                          QWidget* parent = nullptr, DesignPrompts* prompts = nullptr);
    ~QuorvelAnalysisDialog() override;

    // Starts the analysis on the worker.
    void run_analysis();
    bool busy() const { return _runner->busy(); }
    DesignRunner& runner() { return *_runner; }
    const std::optional<quorvel::QuorvelResult>& analysis() const { return _analysis; }

    QDoubleSpinBox* in_dtheta = nullptr;
    QDoubleSpinBox* in_drpm = nullptr;
    QDoubleSpinBox* in_duinf = nullptr;
    QDoubleSpinBox* in_rho = nullptr;
    QDoubleSpinBox* in_nu = nullptr;  // shown x 1e6
    QLabel* lbl_result = nullptr;
    PlotWidget* plot_cl = nullptr;
    PlotWidget* plot_gamma = nullptr;

    void reject() override;

private:
    bool _ask_before_closing() override;
    void _show_standard();
    void _show_analysis(const quorvel::QuorvelResult& result);

    std::shared_ptr<const quorvel::QuorvelProp> _prop;
    quorvel::QuorvelResult _design;
    DesignPrompts* _prompts;
    DesignRunner* _runner;
    std::optional<quorvel::QuorvelResult> _analysis;
};

}  // namespace halvane
