// The pilot-position dialog of the glider and human-powered modelling views:
// a side view (Y-Z plane of the analysis frame, nose on the left, up at the
// top) of the fuselage silhouette on a 0.5 m grid with the pilot figure as a
// cloud of points that the mouse drags fore and aft and up and down, and two
// fields that stay in step with the drawing. The lateral position X = 0 never
// changes. The dialog writes nothing outside itself: the caller takes
// values() after the dialog was accepted.
//
// Offsets are the view's pilot_offset_z_m (aft) and pilot_offset_y_m (up),
// metres from the figure's seat position; the texts name them as the
// modelling frame does (Y aft, Z up).
#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/ui/close_questions.h"
#include "geometry3d/part_mesh.h"

class QDoubleSpinBox;

namespace halvane {

class AircraftGLWidget;
class Prompts;

// The standard pilot offsets (aft, up) of a view of this kind: 0.5 m aft in
// the glider view, 0.0 in the human-powered view, 0.0 up in both.
std::pair<double, double> standard_pilot_offsets(aircraft::AircraftKind kind);

class PilotPositionCanvas : public QWidget {
    Q_OBJECT

public:
    using Changed = std::function<void(double z_offset, double y_offset)>;
    using Mapping = std::function<QPointF(double z, double y)>;

    // `pilot_vertices` is the figure as built at (z_offset, y_offset); it is
    // drawn shifted by the difference between the shown and these offsets.
    PilotPositionCanvas(const MeshVertices& fuselage_vertices, const MeshVertices& pilot_vertices, double z_offset,
                        double y_offset, Changed changed, QWidget* parent = nullptr);

    // Shows other offsets; never calls `changed`.
    void set_offsets(double z_offset, double y_offset);
    MeshVertices fuselage;
    MeshVertices pilot;
    double base_z_offset = 0.0;
    double base_y_offset = 0.0;
    double z_offset = 0.0;
    double y_offset = 0.0;
    Changed changed;
    bool dragging = false;
    QPointF last_pos{0.0, 0.0};
    double scale = 1.0;  // pixels per metre of the last paint
    double z_min = 0.0, z_max = 0.0, y_min = 0.0, y_max = 0.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend struct PilotPositionCanvasTestAccess;

    // Plot area and scale of the current size; stores the scale and returns
    // (z, y) -> widget point.
    Mapping _mapping();
    // The side silhouette: per distinct Z (rounded to 1 um) the highest point
    // from nose to tail, then the lowest from tail to nose.
    static std::vector<std::pair<double, double>> _side_outline(const MeshVertices& vertices);
};

class PilotPositionDialog : public QDialog, public CloseQuestions {
    Q_OBJECT

public:
    // The view's offsets and the vertices of its "fuselage" and "pilot_body"
    // parts; the caller makes sure that both parts exist.
    // `prompts` asks whether a moved pilot may be dropped (the standard
    // dialogs when null).
    explicit PilotPositionDialog(AircraftGLWidget* glwidget, QWidget* parent = nullptr, Prompts* prompts = nullptr);
    // The same from the data themselves; `kind` chooses the standard position.
    PilotPositionDialog(const MeshVertices& fuselage_vertices, const MeshVertices& pilot_vertices, double z_offset,
                        double y_offset, aircraft::AircraftKind kind, QWidget* parent = nullptr,
                        Prompts* prompts = nullptr);

    // (aft, up) as the fields hold them, metres.
    std::pair<double, double> values() const;
    // OK: an offset a box cannot read is told and the dialog stays open; one
    // typed and not entered is taken in.
    void accept() override;
    // Cancel, Escape and the close button: a position moved from where the
    // dialog opened is dropped only after the user agrees.
    void reject() override;

    PilotPositionCanvas* canvas = nullptr;
    QDoubleSpinBox* z_spin = nullptr;
    QDoubleSpinBox* y_spin = nullptr;
    aircraft::AircraftKind kind;

private:
    bool _ask_before_closing() override;
    void _canvas_changed(double z_offset, double y_offset);
    void _spin_changed(double value);
    void _set_values(double z_offset, double y_offset);
    Prompts* _prompts;
    std::pair<double, double> _initial;  // values() right after construction
};

}  // namespace halvane
