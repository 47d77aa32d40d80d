// The aircraft specification dialog: edits, in one form, the planform,
// fuselage and tail dimensions, the nose-propeller diameter and the flight
// data of the airframe on screen, with a live line of wing area, aspect
// ratio and taper ratio. Flight data that disagree (CLmax not above CLmin, a
// trim lift coefficient outside them) are named in red under the form, and
// OK is refused until they agree. It never changes the airframe it was
// opened on: the view writes back what the user changed (changed_values)
// through apply_airframe_values.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/ui/close_questions.h"
#include "view3d/ui/dialog_values.h"

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace halvane {

class Prompts;

// AircraftSpec field name -> value, in the dialog's order.
using AirframeValues = DialogValues;

// Writes each value into the airframe field of the same name, in order. The
// root and tip chords of a wing with a stored planform table change its first
// and last station (through set_planform_sections), so that the wing drawn,
// its area and its taper follow the edit; without a table they are the plain
// fields. An unknown or non-numeric field, or a value the airframe refuses,
// throws InvalidValue with nothing written.
void apply_airframe_values(aircraft::AircraftSpec& spec, const AirframeValues& values);

// Main-wing planform, fuselage and tail dimensions (主翼平面形・胴体・尾翼の寸法を編集する。).
class AircraftDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // `prompts` asks whether changed values may be dropped (the standard
    // dialogs when null).
    explicit AircraftDialog(const aircraft::AircraftSpec& spec, QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // All 24 values as the inputs hold them (the dihedral break as a fraction).
    AirframeValues values() const;
    // Only the values whose input the user changed from what it showed when
    // the dialog opened: OK without changes writes nothing back, and a stored
    // value with more decimals than its input shows is never rounded.
    AirframeValues changed_values() const;
    // The flight-data disagreement of the airframe as the inputs would leave
    // it, or the value of an input the airframe refuses; nothing when they
    // agree.
    std::optional<std::string> problem() const;
    // Accepts only data that agree.
    void accept() override;
    // Cancel, Escape and the close button: changed values are dropped only
    // after the user agrees.
    void reject() override;

    QDoubleSpinBox* span = nullptr;
    QDoubleSpinBox* root_c = nullptr;
    QDoubleSpinBox* tip_c = nullptr;
    QDoubleSpinBox* dihedral = nullptr;
    QDoubleSpinBox* dihedral_out = nullptr;
    QDoubleSpinBox* dihedral_brk = nullptr;  // percent of the semispan
    QDoubleSpinBox* sweep = nullptr;         // of the quarter-chord line
    QDoubleSpinBox* twist = nullptr;
    QDoubleSpinBox* thickness = nullptr;
    QDoubleSpinBox* camber = nullptr;
    QDoubleSpinBox* fuse_len = nullptr;
    QDoubleSpinBox* fuse_r = nullptr;
    QDoubleSpinBox* tail_span = nullptr;
    QDoubleSpinBox* tail_chord = nullptr;
    QDoubleSpinBox* fin_h = nullptr;
    QDoubleSpinBox* prop_dia = nullptr;  // shown only with a nose propeller
    QDoubleSpinBox* flight_mass = nullptr;
    QDoubleSpinBox* flight_cd0 = nullptr;
    QDoubleSpinBox* flight_oswald = nullptr;
    QDoubleSpinBox* flight_cl_trim = nullptr;
    QDoubleSpinBox* flight_cl_max = nullptr;
    QDoubleSpinBox* flight_cl_min = nullptr;
    QDoubleSpinBox* flight_launch_speed = nullptr;
    QDoubleSpinBox* flight_alpha0 = nullptr;
    QLabel* info = nullptr;
    QLabel* problem_label = nullptr;  // the disagreement, hidden without one

private:
    bool _ask_before_closing() override;
    // A spin box whose range reaches out to a current value outside the
    // nominal limits instead of clipping it; decimals, step and suffix are
    // set before the value.
    static QDoubleSpinBox* _spin(double value, double lo, double hi, const QString& suffix, int decimals,
                                 double step);

    // Area of one trapezoid of the span and the root and tip chords, aspect
    // ratio and taper ratio of the current inputs.
    void _update_info();
    void _update_problem();
    aircraft::AircraftSpec _spec;
    Prompts* _prompts;
    AirframeValues _initial;  // values() right after construction
    QDialogButtonBox* _buttons = nullptr;
};

}  // namespace halvane
