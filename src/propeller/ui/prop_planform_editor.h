// The frame of the propeller's dimension editor: a transparent overlay over
// the propeller view in its front or side view, with the fixed boxes
// (diameter, hub radius, blade count, airfoil blending width), the captions,
// the hide and add buttons and the whole-propeller airfoil selector. The
// station rows, the write-back, the projection and the two layouts are the
// virtual steps below, which this frame leaves empty; the view registers the
// editor once they are built.
#pragma once

#include <QString>

#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "view3d/ui/airfoil_selector.h"
#include "view3d/ui/overlay_kit.h"
#include "view3d/ui/planform_editor_base.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace halvane {

class PropellerGLWidget;
namespace geometry {
struct PropellerSpec;
}

namespace prop_planform {
// Fill and outline of the airfoil sections drawn in the side view.
inline const QColor SECTION_FILL{255, 255, 255, 210};
inline const QColor SECTION_LINE{180, 24, 20};
}  // namespace prop_planform

class PropPlanformEditor : public PlanformEditorBase {
    Q_OBJECT

public:
    // A hidden child of `glwidget`; the catalogue is read once here.
    explicit PropPlanformEditor(PropellerGLWidget* glwidget);
    ~PropPlanformEditor() override;

    // Shows the editor in the front or side view (the mode is kept also
    // when switching off): the spec gets a station table when it has none,
    // the editor is raised, refreshed and its 80 ms relayout runs.
    void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) override;
    void refresh() override {}
    DrawingView view_mode() const override { return _view_mode; }

    // The view's propeller, or null without a view.
    geometry::PropellerSpec* spec() const;

    PropellerGLWidget* gl = nullptr;
    QDoubleSpinBox* dia_box = nullptr;
    QDoubleSpinBox* hub_box = nullptr;
    QSpinBox* blades_box = nullptr;
    QDoubleSpinBox* blend_box = nullptr;
    // Captions by key: dia, hub, blades, blend, title.
    std::vector<std::pair<std::string, QLabel*>> labels;
    QPushButton* hide_button = nullptr;
    QPushButton* add_button = nullptr;
    QLabel* airfoil_label = nullptr;
    StableAirfoilComboBox* airfoil_combo = nullptr;

protected:
    // A whole-number box of the overlays' look: `width` x 38, right-aligned,
    // no keyboard tracking, connected to _on_value_changed.
    QSpinBox* _int_spin(int lo, int hi, const QString& suffix = QString(), int width = 92);
    // A decimal box, `width` x 38, connected to _on_value_changed.
    QDoubleSpinBox* _spin(double lo, double hi, double step, int decimals = 2, const QString& suffix = QStringLiteral(" mm"),
                          int width = 112);
    StableAirfoilComboBox* _airfoil_combo_widget(int width = 196,
                                                 const QString& first_item = QStringLiteral("プロペラ全体の翼型に従う"));
    const StableAirfoilComboBox::Rows& _airfoil_rows();
    void _build_widgets();

    // The steps of the station rows and layouts (empty in this frame).
    virtual void _on_value_changed() {}
    virtual void _on_hide_toggled(bool) {}
    virtual void _add_station() {}
    virtual void _on_airfoil_changed() {}
    virtual void _relayout() {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    DrawingView _view_mode = DrawingView::Front;
    bool _updating = false;
    std::optional<StableAirfoilComboBox::Rows> _airfoil_cache;
    std::vector<overlay::OverlayLine> _lines;
    QTimer* _timer = nullptr;

private:
    friend struct PropPlanformEditorTestAccess;
};

// The largest station chord in metres of (radius, chord, pitch) triples, or
// 0.001 without stations: the scale of the side view's section drawings.
double largest_station_chord(const std::vector<std::tuple<double, double, double>>& stations);

}  // namespace halvane
