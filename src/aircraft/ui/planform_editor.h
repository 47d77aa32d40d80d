// The plan and front dimension editor of the aircraft view: a transparent
// overlay that dimensions the airframe in the plan or the front view (span,
// fuselage length, sweep, tail, dihedral, fin, each planform break with its
// chord, position and stage airfoil, the root airfoil) and reshapes it when
// a value changes. Edits rebuild the model once, 180 ms after the last of a
// burst; the overlay follows the view every 80 ms, laying out again only
// when what the layouts read has changed.
//
// The view makes it through aircraft_view_factories().planform_editor
// (register_planform_editor installs the factory). Only the field or the
// station that the user changed is written back into the airframe.
#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/ui/planform_layout.h"
#include "airfoil/airfoil_source.h"
#include "view3d/ui/airfoil_selector.h"
#include "view3d/ui/planform_editor_base.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace halvane {

class AircraftGLWidget;
namespace aircraft {
struct AircraftSpec;
}

// Installs the editor's factory in aircraft_view_factories().
void register_planform_editor();

class PlanformEditor : public PlanformEditorBase {
    Q_OBJECT

public:
    // A hidden child of `glwidget`; a null view gives an editor without an
    // airframe, which ignores activation.
    explicit PlanformEditor(AircraftGLWidget* glwidget);
    ~PlanformEditor() override;

    // Shows the editor in the plan or front view (a side mode is ignored)
    // or hides it; hiding carries out a pending rebuild at once.
    void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) override;
    // Writes the airframe into the boxes, rebuilds the stage rows, lays out.
    void refresh() override;
    DrawingView view_mode() const override { return _view_mode; }

    aircraft::AircraftSpec* spec() const;
    // The status line of an edit: view, span, area, aspect ratio, planform
    // stages (with their airfoils when they differ), dihedral.
    QString summary() const;

    struct StageRow {
        QDoubleSpinBox* pct = nullptr;
        QDoubleSpinBox* dist = nullptr;
        QDoubleSpinBox* chord = nullptr;
        QLabel* chord_label = nullptr;
        QToolButton* minus = nullptr;
        QToolButton* plus = nullptr;
        QToolButton* del = nullptr;
        StableAirfoilComboBox* foil = nullptr;
        QLabel* foil_label = nullptr;
    };

    QPointer<AircraftGLWidget> gl;
    QDoubleSpinBox* span_box = nullptr;
    QDoubleSpinBox* fuse_box = nullptr;
    QDoubleSpinBox* tail_span_box = nullptr;
    QDoubleSpinBox* tail_chord_box = nullptr;
    QDoubleSpinBox* sweep_box = nullptr;
    QDoubleSpinBox* dihedral_box = nullptr;
    QDoubleSpinBox* dihedral_out_box = nullptr;
    QDoubleSpinBox* break_box = nullptr;
    QDoubleSpinBox* fin_box = nullptr;
    QDoubleSpinBox* tail_span_box2 = nullptr;
    QDoubleSpinBox* blend_box = nullptr;
    // Captions by key: span, fuse, tail_span, tail_chord, sweep, dihedral,
    // dihedral_out, break, fin, tail_span2, blend.
    std::vector<std::pair<std::string, QLabel*>> labels;
    std::vector<StageRow> section_rows;
    QPushButton* add_button = nullptr;
    QLabel* airfoil_label = nullptr;
    StableAirfoilComboBox* airfoil_combo = nullptr;

protected:
    // The airframe fields the fixed boxes edit.
    enum class Field { Span, Fuse, TailSpan, TailChord, Sweep, Dihedral, DihedralOut, Break, Fin, TailSpan2, Blend };
    // What a stage row edits.
    enum class RowInput { Pct, Dist, Chord, Foil };

    QLabel* label(const std::string& key) const;
    QWidget* widget_of(EditorWidget widget, int row) const;

    void _build_widgets();
    void _rebuild_sections();
    // Writes the one changed field, or the one changed station, back.
    void _on_field_changed(Field field);
    void _on_row_changed(int row, RowInput input);
    void _add_section();
    void _remove_section(int index);
    void _on_airfoil_changed();
    StableAirfoilComboBox* _airfoil_combo_widget(int width = 186,
                                                 const QString& first_item = QStringLiteral("翼根の翼型に従う"));

    void _relayout();
    void _apply_layout(const OverlayLayout& layout);
    // The front view's group of a widget that moves with others when they
    // would stand on another group; -1 for one that stays.
    static int _front_group(EditorWidget widget, int row);
    // Moves the front view's groups of `layout` off each other, up or down,
    // with the leaders that end on them.
    void _keep_front_groups_apart(OverlayLayout& layout);
    void _apply();
    void _apply_now();
    void _notify(const QString& text) const;

    void paintEvent(QPaintEvent* event) override;

    // What the last layout was made for: the view's size, camera and model
    // bounds and every airframe value the layouts read, rounded.
    struct Signature {
        DrawingView mode;
        std::vector<double> values;
        std::string planform_json;
        std::string model_style;
        bool operator==(const Signature&) const = default;
    };
    Signature _signature() const;

    DrawingView _view_mode = DrawingView::Plan;
    bool _updating = false;
    std::optional<Signature> _layout_signature;
    std::vector<overlay::OverlayLine> _lines;
    QTimer* _timer = nullptr;
    AirfoilSelectors _selectors;
    QTimer* _apply_timer = nullptr;
    std::vector<QWidget*> _plan_only;
    std::vector<QWidget*> _front_only;

private:
    friend struct PlanformEditorTestAccess;
};

}  // namespace halvane
