// The panel with which a detailed analysis window analyses a stored airframe
// instead of the modelled one: it lists the stored airframes of one kind
// (aircraft::stored_aircraft), emits the chosen airframe when the user applies
// it, and emits `restored` when the user goes back to the modelled airframe.
// It never writes a store and never changes the modelling view; the host
// window runs its analysis on what it receives and writes the status line
// through set_status.
//
// Texts are Japanese literals that the application's language switch
// translates like any widget's; the stored names and notes are the user's
// and are shown as typed in both languages.
#pragma once

#include <QGroupBox>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_kinds.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace halvane {

class AnalysisAircraftPicker : public QGroupBox {
    Q_OBJECT

public:
    // Header texts of the list, in column order.
    static const QStringList& COLUMNS();

    // kind: aircraft::KIND_GLIDER or KIND_HPA; any other text lists the
    // gliders.
    explicit AnalysisAircraftPicker(const std::string& kind = aircraft::KIND_GLIDER, QWidget* parent = nullptr);

    // Lists another kind (a kind outside KINDS, or the one listed, changes nothing).
    void set_kind(const std::string& kind);
    // Re-reads the list, keeping the selected airframe selected. A list
    // source that fails leaves the list empty and the title saying why.
    void refresh();
    // The selected row, absent without a selection.
    std::optional<aircraft::StoredAircraft> selected_row() const;
    std::optional<int64_t> selected_id() const;
    // "解析対象: " + text, in the language on show (the parts of `text`
    // marked with LanguageManager::user_part as typed); the restore button
    // is enabled exactly for a stored airframe.
    void set_status(const QString& text, bool from_database = false);

    std::string kind;
    std::vector<aircraft::StoredAircraft> rows;
    QTableWidget* table = nullptr;
    QLabel* note = nullptr;
    QLabel* status = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* restore_button = nullptr;
    QPushButton* reload_button = nullptr;

signals:
    void applied(const halvane::aircraft::AircraftSpec& airframe);
    void restored();

private:
    friend struct AnalysisAircraftPickerTestAccess;

    void _selection_changed();
    void _apply_selected();
    void _restore();

    std::string _problem;  // why the last refresh listed nothing, empty when it read the list
};

}  // namespace halvane
