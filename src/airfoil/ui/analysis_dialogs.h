// The settings dialogs of the catalogue's analyses: one per analysis engine
// (the external program XFOIL and the six built-in theories) and the XFOIL
// batch dialog with its list of Reynolds numbers.
//
// Every dialog is built anew for each use, starts from its initial values,
// checks nothing on OK (only the batch dialog checks its Reynolds list) and
// returns its conditions from settings() as the map the engine reads. A
// theory whose engine is not part of the program yet says so in its dialog,
// whose OK button is then disabled.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "common/json_text.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace halvane::airfoil_database_main {

// The form shared by the engine dialogs: a note, labelled rows, check boxes
// as rows of their own, and OK / Cancel.
class EngineDialog : public QDialog {
    Q_OBJECT

public:
    // The engine's settings map, read from the fields now.
    virtual Json settings() const = 0;
    // For a batch over all airfoils: the pressure-distribution box (where
    // the dialog has one) cleared and disabled.
    void prepare_for_batch();

    const std::string engine_key;
    // The sweep's start, end and step angles (degrees), made by angle_rows.
    QDoubleSpinBox* a0 = nullptr;
    QDoubleSpinBox* a1 = nullptr;
    QDoubleSpinBox* da = nullptr;
    QCheckBox* cp = nullptr;  // pressure distributions; null when the dialog has none
    QLabel* unavailable_note = nullptr;  // shown when the engine is not built in
    QPushButton* ok_button = nullptr;

    // OK: a number a box cannot read is told and the dialog stays open; one
    // typed and not entered is taken in.
    void accept() override;

protected:
    // title_prefix is followed by the airfoil name marked as the user's
    // (user_part), or by "全翼型バッチ".
    EngineDialog(std::string engine_key, const char* title_prefix, const std::string& airfoil_name,
                 QWidget* parent);
    void add_note(const QString& text);
    using Rows = std::vector<std::pair<const char*, QWidget*>>;
    void add_rows(const Rows& rows);
    // Makes the three angle fields (start -4 within low .. high_start, end 14
    // within low .. high_end, step 1 within 0.05 .. step_high; two decimals)
    // and returns their labelled rows.
    Rows angle_rows(double low = -90.0, double high_start = 90.0, double high_end = 90.0, double step_high = 20.0,
                    bool grouped = false);
    QCheckBox* add_check(const char* text, bool checked = true);
    // Adds the unavailability note when the engine cannot run here, then the
    // button box.
    void finish();

    QFormLayout* form_ = nullptr;
};

class AnalysisDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit AnalysisDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QDoubleSpinBox* reynolds = nullptr;
    QDoubleSpinBox* mach = nullptr;
    QDoubleSpinBox* ncrit = nullptr;
    QDoubleSpinBox* xtr_top = nullptr;
    QDoubleSpinBox* xtr_bot = nullptr;
    QSpinBox* panels = nullptr;
    QSpinBox* iterations = nullptr;
    QSpinBox* retries = nullptr;
    QCheckBox* bl = nullptr;
};

class TheodorsenDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit TheodorsenDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QComboBox* resolution = nullptr;
    QComboBox* axis = nullptr;
    QSpinBox* max_iter = nullptr;
};

class EpplerDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit EpplerDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QDoubleSpinBox* reynolds = nullptr;
    QDoubleSpinBox* mach = nullptr;
    QSpinBox* mu = nullptr;
    QDoubleSpinBox* xtr_top = nullptr;
    QDoubleSpinBox* xtr_bot = nullptr;
    QSpinBox* panels = nullptr;
    QCheckBox* bl = nullptr;
};

class ImaiDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit ImaiDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QComboBox* resolution = nullptr;
    QSpinBox* harmonics = nullptr;
    QSpinBox* max_iter = nullptr;
    QDoubleSpinBox* relax = nullptr;
};

class MoriguchiDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit MoriguchiDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QSpinBox* half_points = nullptr;
    QSpinBox* iterations = nullptr;
    QDoubleSpinBox* relax = nullptr;
    QCheckBox* quadrature = nullptr;
};

class MoriyaDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit MoriyaDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QComboBox* method = nullptr;
    QSpinBox* n_modes = nullptr;
    QSpinBox* n_theta = nullptr;
    QSpinBox* iterations = nullptr;
    QDoubleSpinBox* relax = nullptr;
    QSpinBox* contour = nullptr;
    QComboBox* chord = nullptr;
    QLabel* hint = nullptr;

private:
    // Enables the fields the chosen method uses and shows its hint.
    void _refresh();
};

class MizunoDialog : public EngineDialog {
    Q_OBJECT

public:
    explicit MizunoDialog(const std::string& airfoil_name, QWidget* parent = nullptr);
    Json settings() const override;

    QSpinBox* elements = nullptr;
};

// The dialog of an analysis engine key ("xfoil", "theodorsen", "eppler",
// "imai", "moriguchi", "moriya", "mizuno_bem"); null for any other key.
// `airfoil_name` as the title's of EngineDialog.
EngineDialog* make_engine_dialog(const std::string& key, const std::string& airfoil_name, QWidget* parent);

// The settings of an XFOIL batch over every airfoil at several Reynolds
// numbers.
class BatchDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* DEFAULT_RE = "50000, 100000, 200000, 500000, 1000000, 2000000, 5000000";

    explicit BatchDialog(int airfoil_count, QWidget* parent = nullptr);

    // The Reynolds list parsed (parse_reynolds_values); InvalidValue on bad text.
    std::vector<double> reynolds_values() const;
    // The batch settings map ("reynolds_values" in place of "reynolds");
    // throws as reynolds_values does.
    Json settings() const;

    QLineEdit* re_values = nullptr;
    QDoubleSpinBox* mach = nullptr;
    QDoubleSpinBox* ncrit = nullptr;
    QDoubleSpinBox* a0 = nullptr;
    QDoubleSpinBox* a1 = nullptr;
    QDoubleSpinBox* da = nullptr;
    QSpinBox* panels = nullptr;
    QSpinBox* iterations = nullptr;
    QLabel* summary = nullptr;

private:
    void _update_summary(int n);
    // OK: accepts only when the Reynolds list parses; otherwise a warning
    // "入力エラー" with the message and the dialog stays open.
    void _accept_checked();
};

}  // namespace halvane::airfoil_database_main
