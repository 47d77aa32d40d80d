// The simulator settings: wind, the venue's dimensions and the point-mass
// aircraft data of the flight in one modal dialog, with a line of the span,
// mean chord, best glide ratio, trim speed and still-air glide distance that
// the entered data give. Nothing is written before apply(); Cancel, Escape
// or the close button drop changed values only when the user agrees.
#pragma once

#include <QDialog>

#include "common/ui/close_questions.h"
#include "view3d/ui/dialog_values.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;

namespace halvane {
class Prompts;
}

namespace halvane::flight {

class FlightSimWidget;

class SimSettingsDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // `prompts` asks whether changed values may be dropped (the standard
    // dialogs when null).
    SimSettingsDialog(FlightSimWidget* sim, QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // Writes every value back: wind, flight spec, launch speed, propeller,
    // the venue (rebuilt only when it changed), then the aircraft parts and a
    // reset of the flight.
    void apply();

    // Every field by name, as the boxes stand.
    DialogValues values() const;
    // The fields that differ from what the dialog opened with.
    DialogValues changed_values() const;

    // OK: a number typed in full but not entered is taken in; one that a box
    // cannot read is told and keeps the dialog open.
    void accept() override;
    void reject() override;  // Cancel, Escape and the close button

    FlightSimWidget* sim;
    QDoubleSpinBox* wind;
    QDoubleSpinBox* wind_dir;
    QDoubleSpinBox* deck_h;
    QDoubleSpinBox* offshore;
    QDoubleSpinBox* pier_len;
    QDoubleSpinBox* slope_len;
    QDoubleSpinBox* mass;
    QDoubleSpinBox* area;
    QDoubleSpinBox* ar;
    QDoubleSpinBox* cd0;
    QDoubleSpinBox* cl_trim;
    QDoubleSpinBox* v0;
    QDoubleSpinBox* power;
    QDoubleSpinBox* prop_eff;
    QDoubleSpinBox* prop_dia;
    QGroupBox* prop_group;
    QLabel* info;

private:
    bool _ask_before_closing() override;
    // The line of what the entered data give.
    void _update_info();

    Prompts* _prompts;
    DialogValues _initial;  // values() right after construction
};

}  // namespace halvane::flight
