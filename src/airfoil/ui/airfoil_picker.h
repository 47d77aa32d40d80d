// The airfoil pickers of the modelling side: a modal dialog that searches the
// airfoil catalogue while the user types, lists the matches, draws the
// selected outline and returns one airfoil (or the built-in section, id 0);
// and its tabbed form that chooses a base airfoil and one airfoil per wing or
// blade section in one go, a section's id 0 meaning that it follows the base.
//
// The choice is what the caller passed in until the user selects a row (or
// presses the built-in button): refilling the list after a search, or showing
// another tab, never changes it. A choice that the current list does not
// show stays chosen, and OK returns it.
//
// Callers use pick_airfoil and pick_planform_airfoils; both return nothing at
// once when the catalogue file is missing.
#pragma once

#include <Eigen/Core>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace halvane {

// The default text of the scale check box and of the choice to follow the
// base airfoil (Japanese, English).
inline constexpr const char* DEFAULT_SCALE_LABEL = "翼厚・キャンバーを諸元の値に合わせる";
inline constexpr const char* DEFAULT_FOLLOW_LABEL_JA = "翼根の翼型に従う";
inline constexpr const char* DEFAULT_FOLLOW_LABEL_EN = "Follow Wing-Root Airfoil";

// An airfoil choice: catalogue id (0: built-in section, or for a section:
// follow the base airfoil) and its name (empty for 0).
struct AirfoilChoice {
    int64_t id = 0;
    QString name;
    bool operator==(const AirfoilChoice&) const = default;
};

// The outline of one airfoil on a dark ground, with its name in the corner.
class AirfoilPreview : public QWidget {
    Q_OBJECT

public:
    explicit AirfoilPreview(QWidget* parent = nullptr);
    // points: a coordinate loop (N x 2), or null for none.
    void set_airfoil(const QString& label, std::shared_ptr<const Eigen::MatrixX2d> points);

    std::shared_ptr<const Eigen::MatrixX2d> points;
    QString label;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class AirfoilPickerDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int SEARCH_DELAY_MS = 220;

    AirfoilPickerDialog(const QString& title, int64_t current_id = 0, bool scale = false, QWidget* parent = nullptr,
                        const QString& scale_label = QString::fromUtf8(DEFAULT_SCALE_LABEL));

    AirfoilChoice chosen() const { return _chosen; }
    bool scale_to_spec() const;

    QLineEdit* query = nullptr;
    QTableWidget* table = nullptr;
    AirfoilPreview* preview = nullptr;
    QLabel* info = nullptr;
    QCheckBox* scale_check = nullptr;
    QPushButton* btn_builtin = nullptr;

protected:
    // Refills the list with the current search text; selects the row of
    // select_id when it is listed, otherwise nothing. The choice stays.
    void _reload(std::optional<int64_t> select_id = std::nullopt);
    // A row selected by the user becomes the choice.
    virtual void _on_selection();
    // The built-in section, and the dialog closes accepted.
    virtual void _use_builtin();
    // The catalogue id of the selected row, if a row is selected.
    std::optional<int64_t> _selected_id() const;

    AirfoilChoice _chosen;

private:
    friend struct AirfoilPickerDialogTestAccess;

    // Preview and information line of the current choice.
    void _show_choice();
    // The information line tells that the catalogue could not be read.
    void _report_read_failure(const std::exception& error);

    QTimer* _timer = nullptr;
};

// One target of the multi-section picker: its tab text and current airfoil.
struct AirfoilTarget {
    QString label;
    int64_t id = 0;
    QString name;
};

class MultiSectionAirfoilPickerDialog : public AirfoilPickerDialog {
    Q_OBJECT

public:
    // targets: at least one; the first is the base airfoil.
    MultiSectionAirfoilPickerDialog(
        const QString& title, const std::vector<AirfoilTarget>& targets, bool scale = false, QWidget* parent = nullptr,
        const QString& scale_label = QString::fromUtf8(DEFAULT_SCALE_LABEL),
        const std::pair<QString, QString>& follow_label = {QString::fromUtf8(DEFAULT_FOLLOW_LABEL_JA),
                                                            QString::fromUtf8(DEFAULT_FOLLOW_LABEL_EN)});

    // The choice of every target, the base first.
    std::vector<AirfoilChoice> chosen_all() const { return _target_choices; }

    QTabWidget* target_tabs = nullptr;

private:
    void _on_selection() override;
    void _change_target(int index);
    void _load_target(int index);
    QString _follow_text() const;
    // On the base tab the built-in section, on a section tab following the
    // base; the dialog stays open.
    void _use_builtin() override;

    std::pair<QString, QString> _follow_label;
    std::vector<AirfoilTarget> _targets;
    std::vector<AirfoilChoice> _target_choices;
    int _active_target = 0;
    bool _track_target = false;
};

struct PickedAirfoil {
    int64_t id = 0;
    QString name;
    bool scale = false;
};

// Runs the picker modally; nothing when the catalogue is missing or the
// dialog is not accepted.
std::optional<PickedAirfoil> pick_airfoil(QWidget* parent, const QString& title, int64_t current_id = 0,
                                          bool scale = false, const std::optional<QString>& scale_label = std::nullopt);

// Runs the multi-section picker modally: (every target's choice, scale flag);
// nothing when the catalogue is missing, there are no targets, or the dialog
// is not accepted.
std::optional<std::pair<std::vector<AirfoilChoice>, bool>> pick_planform_airfoils(
    QWidget* parent, const QString& title, const std::vector<AirfoilTarget>& targets, bool scale = false,
    const std::optional<QString>& scale_label = std::nullopt,
    const std::optional<std::pair<QString, QString>>& follow_label = std::nullopt);

}  // namespace halvane
