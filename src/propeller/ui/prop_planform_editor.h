// The propeller's dimension editor: a transparent overlay over the propeller
// view that dimensions the blade in the front view (diameter, hub radius,
// blade count, airfoil blending width, the propeller-wide airfoil and one box
// cluster per station of the blade table: r/R, chord, pitch, airfoil) or
// shows each station's section with its airfoil selector in the side view.
//
// Every committed value rewrites all overall values and the whole station
// table from the boxes into the view's propeller and rebuilds it at once; a
// designed distribution is first turned into a station table. The overlay
// lays itself out again every 80 ms while it is active, so that it follows
// the picture when the view is zoomed or panned; pointer events over its
// empty parts go on to the view.
//
// The view makes it through propeller_view_factories().planform_editor
// (register_prop_planform_editor installs the factory).
#pragma once

#include <QFont>
#include <QPolygonF>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "propeller/ui/prop_planform_layout.h"
#include "view3d/ui/airfoil_selector.h"
#include "view3d/ui/overlay_kit.h"
#include "view3d/ui/planform_editor_base.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace halvane {

class PropellerGLWidget;
namespace geometry {
struct PropellerSpec;
}

// Installs the editor's factory in propeller_view_factories().
void register_prop_planform_editor();

namespace prop_planform {
// Fill and outline of the airfoil sections drawn in the side view.
inline const QColor SECTION_FILL{255, 255, 255, 210};
inline const QColor SECTION_LINE{180, 24, 20};
// Shadow of the side view's texts.
inline const QColor TEXT_SHADOW{20, 20, 40, 200};
}  // namespace prop_planform

class PropPlanformEditor : public PlanformEditorBase {
    Q_OBJECT

public:
    // A hidden child of `glwidget`; a null view gives an editor without a
    // propeller, which ignores activation and edits.
    explicit PropPlanformEditor(PropellerGLWidget* glwidget);
    ~PropPlanformEditor() override;

    // Shows the editor in the front or side view (the mode is kept also
    // when switching off): the spec gets a station table when it has none,
    // the editor is raised, refreshed and its 80 ms relayout runs.
    void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) override;
    // Writes the propeller into the boxes and the station rows, then lays out.
    void refresh() override;
    DrawingView view_mode() const override { return _view_mode; }

    // The view's propeller, or null without a view.
    geometry::PropellerSpec* spec() const;
    // The hide button is pressed: only it is shown.
    bool dimensions_hidden() const;

    // The widgets of one station of the table.
    struct StationRow {
        QDoubleSpinBox* pos = nullptr;    // r/R in percent (inner stations only)
        QDoubleSpinBox* chord = nullptr;  // mm
        QDoubleSpinBox* beta = nullptr;   // degrees
        QToolButton* del = nullptr;
        StableAirfoilComboBox* foil = nullptr;
        QLabel* foil_label = nullptr;
        // The station's stored values the boxes were given (a box rounds
        // and clamps what it shows): written back while its box is as given.
        double rr = 0.0, chord_mm = 0.0, angle_deg = 0.0;
    };

    PropellerGLWidget* gl = nullptr;
    QDoubleSpinBox* dia_box = nullptr;
    QDoubleSpinBox* hub_box = nullptr;
    QSpinBox* blades_box = nullptr;
    QDoubleSpinBox* blend_box = nullptr;
    // Captions by key: dia, hub, blades, blend, title.
    std::vector<std::pair<std::string, QLabel*>> labels;
    QPushButton* hide_button = nullptr;
    std::vector<StationRow> station_rows;
    QPushButton* add_button = nullptr;
    QLabel* airfoil_label = nullptr;
    StableAirfoilComboBox* airfoil_combo = nullptr;

protected:
    QLabel* label(const std::string& key) const;
    QWidget* widget_of(prop_planform::Widget widget, int row) const;

    // A whole-number box of the overlays' look: `width` x 38, right-aligned,
    // no keyboard tracking, connected to _on_value_changed.
    QSpinBox* _int_spin(int lo, int hi, const QString& suffix = QString(), int width = 92);
    // A decimal box, `width` x 38, connected to _on_value_changed.
    QDoubleSpinBox* _spin(double lo, double hi, double step, int decimals = 2, const QString& suffix = QStringLiteral(" mm"),
                          int width = 112);
    StableAirfoilComboBox* _airfoil_combo_widget(int width = 196,
                                                 const QString& first_item = QStringLiteral("プロペラ全体の翼型に従う"));
    // The name of a catalogue airfoil among the selectors' rows; "" for 0 or
    // an id they do not hold.
    std::string _airfoil_name(int airfoil_id);
    void _build_widgets();

    // Boxes and rows -> propeller (the whole table), then _apply.
    void _on_value_changed();
    // Rebuilds the propeller, reports the summary, lays out.
    void _apply();
    QString _summary();
    void _notify(const QString& text) const;
    std::vector<QWidget*> _all_widgets() const;
    void _on_hide_toggled(bool hidden);
    void _relayout();
    // The front view's group of a widget that moves with others when they
    // would stand on another group; -1 for one that stays.
    static int _front_group(prop_planform::Widget widget, int row);
    std::vector<int> _keep_front_groups_apart(const prop_planform::Layout& layout);
    QFont _painted_font(bool side) const;

    void _rebuild_stations();
    void _add_station();
    void _remove_station(int index);
    void _on_airfoil_changed();

    // What the layouts project with: the view's camera now.
    overlay::OverlayCamera _camera() const;

    void paintEvent(QPaintEvent* event) override;

    DrawingView _view_mode = DrawingView::Front;
    bool _updating = false;
    // Typed positions reordered the stored stations during a press; the rows
    // keep their order (row k no longer station k) until the press ends.
    bool _rows_unsorted = false;
    std::unordered_map<int, std::string> _airfoil_names;
    std::vector<overlay::OverlayLine> _lines;
    std::vector<prop_planform::PaintedText> _texts;
    std::vector<QPolygonF> _shapes;
    // What the last layout drew and placed: the editor's size, the language,
    // whether the dimensions were hidden, the layout with the front view's
    // group offsets, and the size each placed widget asked for.
    struct Drawn {
        QSize size;
        bool english = false;
        bool hidden = false;
        prop_planform::Layout layout;
        std::vector<int> offsets;
        std::vector<QSize> sizes;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> _drawn;
    QTimer* _timer = nullptr;
    AirfoilSelectors _selectors;

private:
    friend struct PropPlanformEditorTestAccess;
};

}  // namespace halvane
