// The side-view fuselage editor: a transparent overlay over the aircraft view
// that comes up in the view's side-view dimension mode. It moves the model to
// the right to make room for its boxes, and carries the section coordinate
// boxes, the spine heights, the wing position, the reset button, the button
// of the surface-fairing window and, for human-powered aircraft, the buttons
// of the planned fuselage shapes.
//
// The view makes it through aircraft_view_factories().fuselage_editor
// (register_fuselage_editor installs the factory) and drives it through
// set_active, refresh and its geometry. The editor edits the view's airframe
// in place, rebuilds the model 180 ms after the last of a burst of edits and
// reports through the view's status callback. Its widget texts are Japanese;
// the language manager shows them in English when English is chosen.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/ui/fuselage_layout.h"
#include "view3d/ui/planform_editor_base.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

namespace halvane {

class AircraftGLWidget;
namespace aircraft {
struct AircraftSpec;
struct FuselageSection;
}  // namespace aircraft

namespace fuselage_style {

inline const QString FAIR_BUTTON_STYLE = QStringLiteral(
    "QPushButton { background: rgba(150, 12, 16, 235); color: white; border: 3px solid #f04040; border-radius: 4px; "
    "font-size: 15px; font-weight: bold; }QPushButton:hover { background: rgba(190, 22, 26, 245); }");
inline const QString PLANNED_BUTTON_STYLE = QStringLiteral(
    "QPushButton { background: rgba(255, 255, 255, 225); color: #8b95a1; border: 1px solid #9aa4b0; "
    "border-radius: 4px; font-size: 13px; }");
// Fill and outline of the section shapes beside the boxes.
inline const QColor SECTION_FILL{255, 255, 255, 205};
inline const QColor SECTION_LINE{180, 24, 20};
// The rings drawn on the model.
inline const QColor RING_LINE{235, 90, 60, 220};
// A section coordinate box (not the plan editor's value-box style).
inline const QString BOX_STYLE = QStringLiteral(
    "QPlainTextEdit { background: rgba(255,255,255,240); border: 1px solid #b02018; border-radius: 3px; "
    "font-family: Consolas, monospace; font-size: 11px; color: #202028; }");
// A box whose text was rejected: orange border on pale orange.
const QString& BOX_STYLE_BAD();
inline const QString SPIN_STYLE = QStringLiteral(
    "QDoubleSpinBox { background: rgba(255,255,255,238); border: 1px solid #b02018; border-radius: 3px; "
    "padding: 3px; color: #202028; font-size: 11px; }"
    "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 26px; subcontrol-origin: border; }"
    "QDoubleSpinBox::up-button { subcontrol-position: top right; }"
    "QDoubleSpinBox::down-button { subcontrol-position: bottom right; }");

}  // namespace fuselage_style

// The windows that the editor's buttons open, registered by the code that
// builds them; a button whose window is not registered is disabled and says
// so in its tool tip.
struct FuselageEditorHooks {
    // Runs the surface-fairing window modally on the view's airframe, with
    // `parent` as its parent window.
    std::function<void(AircraftGLWidget* view, QWidget* parent)> surface_fairing;
};
// The recumbent-fuselage button calls recumbent_iga_launcher()
// (tspline_launcher.h), which the T-spline window registers.
FuselageEditorHooks& fuselage_editor_hooks();
// The status once the surface-fairing window has closed, saying whether it
// changed the fuselage (closed after only a look, it leaves it as it was).
QString surface_fairing_closed_text(bool fuselage_changed);

// Installs the editor's factory in aircraft_view_factories().
void register_fuselage_editor();

// A section coordinate box: announces that its text is final when it loses
// the focus or on Ctrl+Enter.
class CoordinateEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CoordinateEdit(QWidget* parent = nullptr);

signals:
    void committed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class FuselageEditor : public PlanformEditorBase {
    Q_OBJECT

public:
    // A hidden child of `glwidget`. A null view gives an editor without an
    // airframe, which ignores activation.
    explicit FuselageEditor(AircraftGLWidget* glwidget);
    ~FuselageEditor() override;

    // Shows the editor (mode is not used: it serves the side view only),
    // moving the model aside, or hides it and moves the model back.
    // Activation without an airframe changes nothing.
    void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) override;
    // Writes the airframe's values into the controls and lays them out.
    void refresh() override;
    DrawingView view_mode() const override { return DrawingView::Side; }
    // Also the coordinate boxes whose editing has not ended; nothing while
    // the editor is hidden.
    void commit_pending() override;

    // The view's airframe, or null without one.
    aircraft::AircraftSpec* spec() const;
    // The user has hidden the sections (the hide button is down).
    bool dimensions_hidden() const;

    struct Row {
        CoordinateEdit* edit = nullptr;
        QLabel* label = nullptr;
        // The text the box was last given or committed with: focus leaving
        // an unchanged box rebuilds nothing.
        QString shown;
    };
    struct SpineRow {
        QDoubleSpinBox* spin = nullptr;
        QLabel* label = nullptr;
    };

    QPointer<AircraftGLWidget> gl;
    std::vector<Row> rows;
    std::vector<SpineRow> spine_rows;
    QLabel* title = nullptr;
    QPushButton* hide_button = nullptr;
    QPushButton* fair_button = nullptr;
    bool show_planned = false;
    QPushButton* recumbent_button = nullptr;
    QPushButton* upright_button = nullptr;
    std::pair<QPushButton*, QPushButton*> planned_buttons;
    QPushButton* reset_button = nullptr;
    QLabel* spine_title = nullptr;
    QLabel* wing_z_label = nullptr;
    QDoubleSpinBox* wing_z_spin = nullptr;
    QLabel* wing_y_label = nullptr;
    QDoubleSpinBox* wing_y_spin = nullptr;

protected:
    // A spin box of the editor's look: range, three decimals, step, suffix,
    // fixed 112 x 36, the shared tool tip; nothing connected, no value set.
    QDoubleSpinBox* _make_spin(double minimum, double maximum, double step, const QString& suffix = QString());
    // Moves the model to the right by 0.42 model radii (once), or takes
    // exactly that amount back.
    void _shift_view(bool on);
    void _on_hide_toggled(bool hidden);

    // Lays the controls out over the view's rectangle (every 120 ms while
    // active) and repaints when the drawing changed.
    void _relayout();
    // The sections, spine plot and wing mark of a full layout pass.
    void _lay_out_sections();
    // Rebuilds the model, brings the window's actions up to date, lays out.
    void _apply();
    void _notify(const QString& text) const;
    void _wing_position_changed(double value);
    // Restarts the 180 ms rebuild timer and lays out.
    void _queue_apply();
    // One coordinate box and label per station.
    void _rebuild_rows(const std::vector<aircraft::FuselageSection>& stations);
    // Stores the ring of box `index` and rebuilds; a text that does not read
    // as a closed outline keeps the station's previous ring and shows the
    // box in the warning style with the message.
    void _commit(int index);
    // One height box per spine point, labelled with its t.
    void _sync_spine_rows();
    void _spine_changed(int index);
    void _open_surface_fairing();
    void _open_recumbent_iga();
    void _reset_all();
    // Enables the fair and recumbent buttons whose windows are registered.
    void _update_launchers();

    void paintEvent(QPaintEvent* event) override;

    // What the layout draws, in editor pixels.
    std::vector<SideLine> _lines;
    std::vector<QPolygonF> _shapes;
    std::vector<QPolygonF> _rings;
    std::vector<SideText> _texts;
    std::vector<QPointF> _spine_points;
    std::optional<QPointF> _wing_reference;

    QTimer* _rebuild_timer = nullptr;
    bool _updating_controls = false;
    QTimer* _timer = nullptr;
    double _pan_delta = 0.0;

private:
    friend struct FuselageEditorTestAccess;

    // What the last full pass was made for: an idle tick with the same view,
    // airframe and rows does nothing.
    std::vector<double> _layout_key() const;
    std::optional<std::vector<double>> _laid_out_for;
    std::string _laid_out_json;
    // Counts the rebuilds of the rows (new widgets need placing).
    int _rows_generation = 0;

    // The drawing fields as last painted, to repaint only on change.
    struct Drawing;
    Drawing _drawing() const;
    std::unique_ptr<Drawing> _painted;
};

}  // namespace halvane
