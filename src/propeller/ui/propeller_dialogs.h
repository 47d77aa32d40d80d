// The two small modal dialogs of the propeller view: the specification
// dialog (sixteen plain dimensions of a PropellerSpec, with a summary line of
// inch size, P/D and blade angles) and the rotation dialog (spin on or off,
// rpm, direction, with the tip speed). Neither changes anything while open:
// the specification dialog hands back values, the rotation dialog writes the
// view in apply().
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "common/ui/close_questions.h"
#include "propeller/geometry.h"
#include "view3d/ui/dialog_values.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace halvane {

class PropellerGLWidget;
class Prompts;

// Field name -> value, in the dialog's order. n_blades holds a whole number.
using SpecValues = DialogValues;

// Writes each entry into the spec field of the same name, in order. An
// unknown name throws InvalidValue before anything is written.
void apply_spec_values(geometry::PropellerSpec& spec, const SpecValues& values);

// Why a propeller cannot take its hub radius: it is not below the tip radius
// (the blade would begin outside its tip, and its root be held at 0.9 of the
// tip radius). The sentence, in the language on show, names both radii times
// `length_scale` (the size the propeller is shown at); nothing for a hub
// inside the tip. The specification dialog and the dimension editor refuse
// such a propeller with it.
std::optional<QString> hub_past_tip_refusal(const geometry::PropellerSpec& spec, double length_scale = 1.0);

class PropellerDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // `length_scale` > 0 shows the propeller's lengths (diameter, pitch, hub,
    // spinner, back plate and chords) and their ranges multiplied by it: a
    // propeller drawn at another size than its record (the nose propeller of
    // an airframe) is shown as it is drawn. values() still answers in the
    // record's own lengths.
    // `prompts` asks whether changed values may be dropped (the standard
    // dialogs when null).
    explicit PropellerDialog(const geometry::PropellerSpec& spec, QWidget* parent = nullptr,
                             const QString& title = QStringLiteral("プロペラ諸元を編集"), double length_scale = 1.0,
                             Prompts* prompts = nullptr);

    // The record's field names that hold lengths.
    static bool is_length_field(const std::string& name);

    // All sixteen fields as the spin boxes hold them, lengths divided by the
    // length scale.
    SpecValues values() const;
    // Only the fields whose input the user changed from what it showed when
    // the dialog opened. Writing these back leaves a value that the inputs
    // would clamp or round (from a design or a database) as it was.
    SpecValues changed_values() const;
    // Cancel, Escape and the close button: changed values are dropped only
    // after the user agrees.
    void reject() override;
    // OK: refused in words, the dialog left open, while the hub radius the
    // values would write is not below the tip radius (the blade would begin
    // outside its tip, and its root be held at 0.9 of the tip radius).
    void accept() override;

    QSpinBox* blades = nullptr;
    QDoubleSpinBox* diameter = nullptr;
    QDoubleSpinBox* pitch = nullptr;
    QDoubleSpinBox* hub_radius = nullptr;
    QDoubleSpinBox* spinner_len = nullptr;
    QDoubleSpinBox* backplate_len = nullptr;
    QDoubleSpinBox* root_chord = nullptr;
    QDoubleSpinBox* max_chord = nullptr;
    QDoubleSpinBox* tip_chord = nullptr;
    QDoubleSpinBox* th_root = nullptr;
    QDoubleSpinBox* th_tip = nullptr;
    QDoubleSpinBox* cam_root = nullptr;
    QDoubleSpinBox* cam_tip = nullptr;
    QDoubleSpinBox* rake = nullptr;
    QDoubleSpinBox* skew = nullptr;
    QDoubleSpinBox* pitch_offset = nullptr;
    QLabel* info_label = nullptr;

private:
    bool _ask_before_closing() override;
    // A spin box with range, decimals and step set before the value, so the
    // value is clamped to the range and rounded to the decimals.
    static QDoubleSpinBox* _spin(double value, double lo, double hi, const QString& suffix, int decimals = 2,
                                 double step = 1.0);

    void _update_info();
    geometry::PropellerSpec _spec;
    double _length_scale = 1.0;
    Prompts* _prompts;
    SpecValues _initial;  // values() right after construction
};

class RotationDialog : public QDialog {
    Q_OBJECT

public:
    // `prompts` tells a number the rpm box cannot read (the standard
    // dialogs when null).
    explicit RotationDialog(PropellerGLWidget* glwidget, QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // rpm, direction and spin switch into the view; nothing else.
    void apply();
    // OK: refused in words, the dialog left open on the text, while the rpm
    // box holds a number it cannot read (emptied, beyond its range).
    void accept() override;

    PropellerGLWidget* glwidget = nullptr;
    QCheckBox* chk_spin = nullptr;
    QDoubleSpinBox* rpm = nullptr;
    QCheckBox* chk_reverse = nullptr;
    QLabel* info = nullptr;

private:
    void _update_info();
    Prompts* _prompts;
};

}  // namespace halvane
