// The repair dialog of the airfoil catalogue: the coordinate repair (NORM,
// DERO and PANE without XFOIL) tried on one airfoil with a live preview of
// before and after, a summary of what changed, the catalogue's
// automatic-repair switch, and the two ways out: replacing the stored
// coordinates or writing the repaired ones as a coordinate file.
//
// The dialog ends accepted only after the catalogue coordinates were
// replaced; the caller then reloads its list. Whatever the result, the
// automatic-repair setting may have changed. The settings shown here are the
// dialog's own: every opening starts from the defaults.
#pragma once

#include <QDialog>

#include <Eigen/Core>
#include <filesystem>
#include <optional>
#include <string>

#include "airfoil/airfoil_repair.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace halvane {

class BeforeAfterPlot;
class Prompts;

class AirfoilRepairDialog : public QDialog {
    Q_OBJECT

public:
    // `airfoil_id` absent: the coordinates belong to no stored airfoil, so
    // the dialog previews and exports but cannot replace. Runs the first
    // preview before it returns.
    AirfoilRepairDialog(const std::filesystem::path& db_path, std::optional<int64_t> airfoil_id,
                        const std::string& name, const Eigen::MatrixX2d& coordinates, QWidget* parent = nullptr);

    // The repair options as the settings controls stand.
    RepairOptions options() const;

    // What the dialog asks and tells through (the standard dialogs unless
    // its window hands it its own).
    Prompts* prompts = nullptr;

    std::filesystem::path db_path;
    std::optional<int64_t> airfoil_id;
    std::string airfoil_name;
    Eigen::MatrixX2d before;                // as given; never changed
    Eigen::MatrixX2d after;                 // the last successful repair (before until then)
    std::optional<RepairReport> report;     // of the last successful repair

    BeforeAfterPlot* plot = nullptr;
    QTextEdit* summary = nullptr;
    QCheckBox* auto_check = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* save_button = nullptr;
    QCheckBox* norm_check = nullptr;
    QCheckBox* dero_check = nullptr;
    QCheckBox* pane_check = nullptr;
    QCheckBox* force_check = nullptr;
    QSpinBox* n_panel = nullptr;
    QDoubleSpinBox* cvpar = nullptr;
    QDoubleSpinBox* cterat = nullptr;
    QDoubleSpinBox* ctrrat = nullptr;
    QDoubleSpinBox* xt1 = nullptr;
    QDoubleSpinBox* xt2 = nullptr;
    QDoubleSpinBox* xb1 = nullptr;
    QDoubleSpinBox* xb2 = nullptr;

private:
    friend struct AirfoilRepairDialogTestAccess;

    QGroupBox* _controls();
    QDoubleSpinBox* _spin(double value, double low, double high, double step, const QString& tip);
    static QWidget* _pair(QWidget* first, QWidget* second);
    void _reset();

    // Repairs `before` with the current options and refreshes the preview,
    // the summary and the two buttons.
    void _recompute();
    QString _summary_html(const RepairReport& report) const;
    void _toggle_auto(bool enabled);
    void _apply_to_database();
    void _save_dat();
};

}  // namespace halvane
