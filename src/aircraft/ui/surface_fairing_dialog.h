// The fuselage surface-fairing window (Shimamoto's surface fairing with
// Kojima's section formula z/b = [1 - (y/a)^m]^n): fits the formula to every
// fuselage cross-section of the airframe on the aircraft view, lets the user
// edit the coefficients in a table and in the distribution figure, previews
// the faired fuselage in the lines drawing and the curve family, writes the
// coefficients and faired sections to CSV, and applies the faired sections
// to the airframe (from its button, and on closing after a change made in
// the window).
#pragma once

#include <QDialog>

#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/ui/close_questions.h"
#include "aircraft/fairing_output.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QVBoxLayout;

namespace halvane {

class Prompts;

namespace fairing {

class CurveFamilyView;
class DistributionView;
class LinesDrawingView;

class SurfaceFairingDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // `glwidget`: the aircraft view whose airframe is faired (any other
    // widget, or none, counts as a view without an airframe). Ends with a fit
    // of the current fuselage. Questions, warnings and the file choice go
    // through `prompts` (the real dialogs when null).
    explicit SurfaceFairingDialog(QWidget* glwidget, QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // The airframe on the view, or null.
    aircraft::AircraftSpec* spec() const;
    // The fitted or edited representative stations.
    const std::vector<FairingStation>& stations() const { return _stations; }

    // Fits the stations from the airframe's cross-sections, fills the table
    // and the figures, and reports in the status line.
    void fetch_from_model();

    QWidget* gl = nullptr;
    QSplitter* splitter = nullptr;
    QScrollArea* scroll = nullptr;
    QVBoxLayout* lower_layout = nullptr;
    QScrollArea* lower_scroll = nullptr;
    QSplitter* top_split = nullptr;
    LinesDrawingView* lines_view = nullptr;
    QScrollArea* lines_area = nullptr;
    CurveFamilyView* curve_view = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_fetch = nullptr;
    QPushButton* btn_apply = nullptr;
    QSpinBox* count_spin = nullptr;
    QComboBox* kind_combo = nullptr;
    QPushButton* btn_reset = nullptr;
    QTableWidget* table = nullptr;
    QLabel* info = nullptr;
    QComboBox* graph_surface = nullptr;
    DistributionView* dist_view = nullptr;
    QLabel* mn_help = nullptr;
    QLabel* status = nullptr;
    QPushButton* close_button = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool _ask_before_closing() override { return _may_close(); }
    void _reset_fuselage();
    void _graph_surface_changed(int index);
    void _representative_picked(const QString& letter, double x);
    void _graph_parameter_edited(int row, const QString& key, double value);
    double _length() const;
    void _fill_table();
    // The stations of the table's rows as they read now.
    TableReading _read_back() const;
    // Whether the table has rows but fewer than two read: the stations are
    // then those of an earlier reading, not what the table shows.
    bool _table_reads_too_little() const;
    void _table_changed();
    // (positions, output sections) of the current stations, count and kind.
    std::pair<std::vector<double>, std::vector<Section>> _preview_sections() const;
    void _refresh_preview();
    // Writes the output sections into the airframe; errors pass to the caller.
    void _apply_to_model();
    // The button: _apply_to_model with a failure shown as a warning; a table
    // of fewer than two readable rows is refused with a warning.
    void _apply_from_button();
    // Applies once on closing, after a change. A failure is shown with the
    // question whether to close without applying; false when the answer is
    // No, and the window stays with its table as it was.
    bool _apply_on_close();
    // Takes over the text of a cell whose editor is still open.
    void _commit_open_edit();
    // Whether the window may end: after a question when rows of the table do
    // not read as numbers and would be left out of what closing applies.
    bool _may_close();
    void _save_csv();
    // Whether a number a box cannot read was told (the command stops);
    // otherwise takes in what is typed and not entered.
    bool _numbers_refused();
    std::pair<QScrollArea*, QVBoxLayout*> _make_scroll(bool always_on = false);
    std::string _kind() const;

    Prompts* _prompts;
    std::vector<FairingStation> _stations;
    // The table row of each station, from the last fill or read-back.
    std::vector<int> _station_rows;
    bool _split_done = false;
    bool _loading = false;
    bool _closed_applied = false;
    // A change made in the window (table, figure, count, kind) since the
    // last fit: closing applies only then.
    bool _changed = false;
    // A change not yet in the airframe: made since the last fit and since
    // the last application. Fitting afresh asks before it drops one.
    bool _unapplied = false;
};

// Runs the window modally over `parent` on the view's airframe and deletes it.
void run_surface_fairing(QWidget* view, QWidget* parent);

}  // namespace fairing
}  // namespace halvane
