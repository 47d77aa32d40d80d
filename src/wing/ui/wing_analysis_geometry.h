// The multi-stage wing table that the detailed wing-analysis windows share
// ("現行機体の多段平面形を表形式で編集する。"): the wing of the analysed
// airframe as one column per planform station (root, breaks, tip) and the
// rows ON/OFF, semispan ratio, chord, leading-edge set-back, dihedral, twist
// and airfoil (wing/wing_station_table.h has the model behind it), with a
// preview that follows every edit (beside the table, under it where the row
// cannot hold the table's columns and the preview), buttons to add and remove
// break stations, to write the table into the airframe, and to register the
// airframe under a new name in the aircraft database.
//
// Hosting it:
//
//     auto* table = new WingAnalysisGeometryEditor(page, WingAnalysisGeometryEditor::Preview::Strip);
//     table->set_target(target);          // again whenever the analysed airframe changes; null: none
//     table->set_lattice_counts(nc, ns);  // lattice hosts, whenever the counts change
//     connect(table, &WingAnalysisGeometryEditor::geometry_applied, ...);   // refresh what derives from the planform
//     connect(table, &WingAnalysisGeometryEditor::airframe_registered, ...);  // refresh the aircraft picker
//     table->refresh();                   // after the host changed the airframe itself
//
// The preview is the normalised planform and dihedral figure
// (Preview::Normalized), the vortex-lattice preview (Preview::Lattice) or the
// strip preview of the lifting-line methods (Preview::Strip), or a widget of
// the host, which receives the stations when it implements StationPreview.
//
// The table is the user's working copy: edits reach the airframe only
// through apply_to_airframe, which changes the target's airframe in place
// (AnalysisTarget::editable_airframe), rebuilds the target's model, emits
// geometry_applied and reloads the table. Numbers written by the table keep
// their exact values behind the shown text until the cell is edited, so
// writing back an unedited table changes nothing. A window that closes with
// its tables asks first while one holds unapplied edits
// (may_drop_unapplied_tables), and so does applying one table while another
// on the same target holds edits that the reload would drop. A cell that does not hold a
// number leaves the preview as it was; applying it shows a warning naming the
// station and the row and changes nothing.
//
// The airfoil selectors of every table in the application share one list
// model of the catalogue's airfoils (the built-in section and at most 4000
// airfoils by name), read once per run of the application on first need; a
// selector holds its own airfoil only and attaches the shared list when it is
// first opened.
//
// Everything runs on the GUI thread. Window texts are Japanese; the language
// manager translates them. Message boxes go through `prompts`.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "wing/ui/analysis_target.h"
#include "wing/wing_station_table.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::wing {

class StationPreview;

// The airfoil selector of one station: one item (its own airfoil) until its
// list is first opened, then the shared list (its list view is set up then
// too). An airfoil that the shared list does not hold stays selected (shown
// by its text) until the user picks another. Its look comes from the table's
// style sheet.
class LazyAirfoilCombo : public QComboBox {
    Q_OBJECT

public:
    LazyAirfoilCombo(int current_id, const QString& current_text, std::function<QStandardItemModel*()> model_factory,
                     QWidget* parent = nullptr);

    // The selected airfoil id, at least 0.
    int current_id() const;
    // Switches to the shared list once, keeping the selection, without a
    // change signal.
    void attach_full_model();
    bool full_model_attached() const { return _full_model_attached; }

    void showPopup() override;

private:
    std::function<QStandardItemModel*()> _model_factory;
    bool _full_model_attached = false;
    std::optional<int> _unlisted_id;  // an id kept while the list does not hold it
};

// The dialog that asks for the name and memo of the airframe to register.
class AirframeRegisterDialog : public QDialog {
    Q_OBJECT

public:
    AirframeRegisterDialog(const aircraft::AircraftSpec& airframe, const QString& default_name,
                           QWidget* parent = nullptr);

    struct Values {
        QString name;  // trimmed
        QString note;  // trimmed
        bool apply_first = true;
    };
    Values values() const;

    QLabel* summary = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* note_edit = nullptr;
    QCheckBox* apply_first = nullptr;
};

class WingAnalysisGeometryEditor;

// Why unapplied table edits would go: the window closes, or its tables are
// loaded again (another airframe, or the wing applied from another table).
enum class TableDrop { Closing, Reloading };

// Before the tables of `window` are closed or reloaded: true at once when no
// table in it holds unapplied edits, else only when the user agrees to drop
// them. With `applying`, the table whose edits are being applied, only the
// other tables on its target count. Without it the tables let go of their
// targets too: a stored airframe's copy (AirframeTarget::from_store) that
// holds applied edits not registered since asks as well, in the same one
// question when a table holds unapplied edits too.
bool may_drop_unapplied_tables(QWidget* window, Prompts& prompts, TableDrop drop = TableDrop::Closing,
                               const WingAnalysisGeometryEditor* applying = nullptr);

class WingAnalysisGeometryEditor : public QGroupBox {
    Q_OBJECT

public:
    enum class Preview { Normalized, Lattice, Strip };

    // Row labels (the vertical header) and units (the unit column).
    static const QStringList& ROW_LABELS();
    static const QStringList& UNITS();

    // `preview`: a widget of the host shown instead of the built-in figure.
    // `title`: the group's title, or the default of the preview kind.
    // `preview_stretch`: the layout stretch of the preview; the table side
    // has none (it takes the width of its columns, the preview the rest).
    // The editor starts without a target and with an empty table.
    explicit WingAnalysisGeometryEditor(QWidget* parent = nullptr, Preview kind = Preview::Normalized,
                                        QWidget* preview = nullptr, const QString& title = {},
                                        int preview_stretch = 2);

    // Binds the editor to the analysed airframe (null: none), enables the
    // buttons exactly with a target and reloads the table.
    void set_target(TargetPtr target);
    const TargetPtr& target() const { return view; }
    // Reloads the whole table from the target's airframe (a two-station
    // placeholder without one), discarding unapplied edits, and updates the
    // preview.
    void refresh();
    // Whether the table differs from what it last loaded: a cell (one still
    // being typed into counted as typed), a selector, a station added or
    // removed that apply_to_airframe has not written.
    bool has_unapplied_edits() const;
    // After the target's airframe changed elsewhere: a table holding no
    // unapplied edit reloads when the wing's stations differ from those it
    // loaded (its figure takes a new span in either case) and answers true;
    // one holding an edit stays as it is (apply_to_airframe then asks before
    // it overwrites the changed wing).
    bool follow_airframe();
    // Passes the chordwise count Nc and the half-wing spanwise count Ns to the
    // lattice or strip preview ("VLM のコード方向渦数 Nc・半翼スパン方向格子数 Ns を図に反映する。");
    // nothing with another preview.
    void set_lattice_counts(int chordwise, int spanwise);

    // The station columns in table order, switched-off ones included. Throws
    // InvalidValue naming the station and row of a cell that is not a number.
    std::vector<StationRow> station_rows() const;
    // The airfoil id of a station column, at least 0.
    int airfoil_id(int column) const;

    // The catalogue airfoils the selectors offer, (id, name) by name, read
    // once per run; empty when the catalogue cannot be read.
    static const std::vector<std::pair<int, std::string>>& available_airfoils();
    // The list model that every selector shares (its parent is the application).
    static QStandardItemModel* shared_airfoil_model();
    // The selector of a station column showing `current_id`, made in the
    // table's viewport for the caller to set as the cell widget.
    LazyAirfoilCombo* make_airfoil_combo(int current_id, int column);

    // The store an airframe is registered in: the human-powered aircraft
    // store for an airframe with a propeller, the glider store otherwise.
    static aircraft_db::AircraftDB database_for(const aircraft::AircraftSpec& airframe);

    const bool lattice;       // built with the lattice or strip preview
    const Preview preview_kind;
    TargetPtr view;           // the target; null without one
    QTableWidget* table = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* register_button = nullptr;
    QWidget* preview = nullptr;
    Prompts* prompts;  // the standard dialogs unless a test sets others

signals:
    void geometry_applied();
    void airframe_registered(const QString& name);

public slots:
    // Inserts a station before the tip, halfway between it and its inner
    // neighbour, with their mean values and the inner neighbour's airfoil.
    void add_station();
    // Removes the current break station, or the one next to the tip; root
    // and tip stay.
    void remove_station();
    // Writes the ON stations into the target's airframe. False when nothing
    // was written (no target, a cell that is not a number, fewer than two ON
    // stations: the last two with a warning; a wing changed elsewhere since
    // the table was loaded, when the user declines to overwrite it).
    bool apply_to_airframe();
    // Asks for a name and memo, optionally applies the table, and stores the
    // target's airframe in the aircraft store of its kind.
    void register_to_database();

protected:
    // Runs the registration dialog modally; true when accepted.
    virtual bool exec_register_dialog(AirframeRegisterDialog& dialog);
    // Resizes and new columns place the preview beside the table or under it.
    bool event(QEvent* event) override;

private slots:
    void _table_changed(int row, int column);
    void _airfoil_changed(int index);

private:
    friend struct WingAnalysisGeometryEditorTestAccess;

    void _relabel();
    void _set_number(int row, int column, double value, int decimals);
    // The value of a number cell (exact while unedited); none when it does not read.
    std::optional<double> _cell_number(int row, int column) const;
    // The question before writing back rows whose dihedral the airframe
    // (of dihedral `before`, `written` after) cannot hold; none when it can.
    static std::optional<QString> _dihedral_loss_question(const std::vector<StationRow>& rows,
                                                          const AirframeDihedral& before,
                                                          const AirframeDihedral& written);
    void _update_preview();
    // The preview beside the table while the row holds the table's columns
    // and the preview's least width, else under the table.
    void _place_preview();
    std::optional<double> _half_span() const;
    // Every cell text (as typed in a cell still being edited) and selected
    // airfoil, column by column.
    QStringList _contents() const;

    QBoxLayout* _row = nullptr;  // [table side | preview]
    int _preview_least = 0;      // the preview's least width beside the table

    // Set while the program fills the table: cell and selector changes then
    // leave the preview alone.
    bool _loading = false;
    class LoadingGuard;
    QStringList _loaded;  // _contents() as refresh left them
    // The stations of the airframe as refresh read them: a wing changed since
    // (by a dimension editor, the model tree or the specification dialog) is
    // not overwritten by the table unasked.
    std::vector<StationRow> _loaded_rows;

    static inline std::optional<std::vector<std::pair<int, std::string>>> _airfoil_options;
    static inline QPointer<QStandardItemModel> _airfoil_model;
};

}  // namespace halvane::wing
