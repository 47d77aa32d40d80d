// The Larrabee design dialog: a minimum-induced-loss propeller designed from a
// design condition and a section airfoil model (fixed drag and angle, a
// folder of XFLR5 polars, or the catalogue's stored polars per blade station
// or for the whole blade), shown as a summary, four radial plots and the
// result text, applied to the propeller on screen or saved as the result
// text, the radial design table and CAD sections. Closed on a design neither
// applied nor saved as its table or sections, it asks first.
//
// The design is quick (at most 25 Reynolds passes) and runs in calculate().
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

#include "common/ui/close_questions.h"
#include "propeller/larrabee.h"
#include "propeller/ui/design_support.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace halvane {

class PlotWidget;

class LarrabeeDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // prompts: null for the real dialogs.
    explicit LarrabeeDialog(std::unique_ptr<DesignTarget> target, QWidget* parent = nullptr,
                            DesignPrompts* prompts = nullptr);
    ~LarrabeeDialog() override;

    // The condition of the eleven fields (not validated here).
    larrabee::DesignCondition condition() const;
    // The section model of the chosen mode; LarrabeeError or the catalogue's
    // errors when it cannot be made.
    std::shared_ptr<const larrabee::AirfoilModel> airfoil_model() const;

    void calculate();

    DesignTarget& target() { return *_target; }
    const std::optional<larrabee::DesignResult>& result() const { return _result; }

    // ---- fields
    QSpinBox* in_blades = nullptr;
    QSpinBox* in_ndiv = nullptr;
    QDoubleSpinBox* in_diameter = nullptr;
    QDoubleSpinBox* in_rstart = nullptr;
    QDoubleSpinBox* in_rpm = nullptr;
    QDoubleSpinBox* in_velocity = nullptr;
    QDoubleSpinBox* in_thrust = nullptr;
    QDoubleSpinBox* in_cl_root = nullptr;
    QDoubleSpinBox* in_cl_tip = nullptr;
    QDoubleSpinBox* in_rho = nullptr;
    QDoubleSpinBox* in_nu = nullptr;  // shown x 1e6

    QComboBox* cmb_foil_mode = nullptr;
    QStackedWidget* foil_stack = nullptr;
    QDoubleSpinBox* in_cd = nullptr;
    QDoubleSpinBox* in_alpha = nullptr;
    QLineEdit* ed_foil_dir = nullptr;
    QComboBox* cmb_foil_name = nullptr;
    QLabel* lbl_foil_info = nullptr;
    QComboBox* cmb_db_mode = nullptr;
    QComboBox* cmb_db_foil = nullptr;
    QLabel* lbl_db_info = nullptr;

    QLabel* lbl_summary = nullptr;
    PlotWidget* plot_chord = nullptr;
    PlotWidget* plot_beta = nullptr;
    PlotWidget* plot_thrust = nullptr;
    PlotWidget* plot_re = nullptr;
    QPlainTextEdit* txt_result = nullptr;

    QPushButton* btn_apply = nullptr;
    QPushButton* btn_save_txt = nullptr;
    QPushButton* btn_save_csv = nullptr;
    QPushButton* btn_save_cad = nullptr;

    // Closing on a design neither applied nor saved asks first.
    void reject() override;

private:
    friend struct LarrabeeDialogTestAccess;

    bool _ask_before_closing() override;

    QWidget* _build_input_panel();
    QWidget* _build_foil_group();
    QWidget* _build_output_panel();

    void _set_condition(const larrabee::DesignCondition& cond);
    void _load_matlab_defaults();
    void _load_from_model();
    // At opening: the speed and thrust of the reference condition carried
    // over to the model's diameter and rotational speed.
    void _scale_design_point_to_model();

    void _on_foil_mode_changed(int index);
    void _browse_foil_dir();
    void _scan_foil_dir();
    // The line under the polar folder in the language on show, the airfoil
    // names of the polar files (the user's) marked as user parts.
    void _show_foil_info(const QString& marked);

    // Catalogue page.
    void _fill_db_foils();
    void _update_db_foil_info();
    bool _assignment_in_force(const geometry::BladeTable& table) const;
    int64_t _single_db_foil() const;
    // The lines under the catalogue choice, and the result text, in the
    // language on show: the catalogue's airfoil names (the user's) marked.
    void _show_db_info(const QString& marked);
    std::shared_ptr<const larrabee::AirfoilModel> _database_airfoil() const;

    void _update_output(const larrabee::DesignResult& result);
    void _apply_to_model();
    void _save_result_text();
    void _save_design_csv();
    void _save_cad_csv();
    void _show_status(const QString& text);

    std::unique_ptr<DesignTarget> _target;
    DesignPrompts* _prompts;
    std::optional<larrabee::DesignResult> _result;
    // The shown design has been applied to the model, or saved as its
    // radial table or its CAD sections.
    bool _design_kept = false;
};

// The polar folder preset of the dialog: "Larrabee-master/Larrabee-master/
// airfoil" beside the executable when it exists, else the executable's folder.
QString default_polar_folder();

}  // namespace halvane
