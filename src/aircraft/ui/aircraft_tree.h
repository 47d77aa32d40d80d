// The model tree of the glider and human-powered modelling views: a small
// see-through tree over the top-left corner of the aircraft view listing the
// airframe on screen (key figures, flight data, main wing with dihedral,
// planform and stations, fuselage, tails, nose propeller, the analysis
// overlay's layers), or the shorter hang-glider layout. It owns no model
// data: every rebuild reads the view's airframe, part mesh map and propeller
// afresh, and every edit writes into the view's airframe (or its pilot
// offsets) at once and rebuilds the view.
//
// Row records: every row holds in column 0 under Qt::UserRole a QVariantList
// whose first element is its kind text:
//   ("aircraft")                                         opens the specification dialog
//   ("spec", attr, title, lo, hi, decimals, scale)       edits one AircraftSpec field;
//                                                        limits and decimals apply to
//                                                        the shown value (stored x scale)
//   ("section", index, "pos" | "chord" | "foil", title)  edits one planform station
//   ("airfoil", "wing" | "tail")                         picks the wing or tail airfoil
//   ("pilot_position")                                   opens the pilot-position dialog
//   ("propeller")                                        opens the nose-propeller dialog
//   ("overlay"), ("overlay_layer", key)                  the analysis group; a layer row's
//                                                        check box switches the layer
#pragma once

#include <QIcon>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "airfoil/ui/airfoil_picker.h"
#include "geometry3d/part_mesh.h"
#include "view3d/ui/model_tree_base.h"

class QTreeWidgetItem;

namespace halvane {

class AircraftGLWidget;

// ---------------------------------------------------------- airfoil picker

// The airfoil rows ask through this hook; the application sets it to the
// catalogue's picker (airfoil/ui/airfoil_picker.h), which answers the chosen
// airfoil (id 0 and an empty name for the built-in section) and whether to fit
// it to the specified thickness and camber. Without a hook (or without a
// catalogue) the rows' edits end without change, as a cancel does.
using AirfoilPicker = std::function<std::optional<PickedAirfoil>(
    QWidget* parent, const QString& title, int current_id, bool fit_to_spec, const QString& caption)>;
void set_airfoil_picker(AirfoilPicker picker);

// ------------------------------------------------------------------- tree


class AircraftTreeWidget : public ModelTreeBase {
    Q_OBJECT

public:
    using Color = Rgb;
    static constexpr Color GROUP_COLOR{0.88, 0.78, 0.45};

    // Builds the tree over `glwidget` (which is also its usual parent) and fills it once.
    explicit AircraftTreeWidget(AircraftGLWidget* glwidget, QWidget* parent = nullptr);

    // Refills the tree from the view with the tree's notifications blocked;
    // afterwards the root and its groups are open, deeper groups closed.
    void rebuild() override;

    AircraftGLWidget* glwidget = nullptr;

private:
    friend struct AircraftTreeTestAccess;

    // Forwards a layer row's check box to the view.
    void _on_item_changed(QTreeWidgetItem* item, int column);
    // The 16 x 16 box icon of a colour.
    static QIcon _icon(const Color& color);
    // A row appended to `parent` (null: a top-level row) with a box icon.
    QTreeWidgetItem* _group(QTreeWidgetItem* parent, const QString& text, const Color& color = GROUP_COLOR,
                            const QVariantList& data = {QStringLiteral("aircraft")});
    // A "label: value" row; with a record it gets the tool tip `tip` (or the
    // double-click hint), without one the record ("aircraft") and no tool tip.
    QTreeWidgetItem* _value(QTreeWidgetItem* parent, const QString& label, const QString& value,
                            const std::optional<QVariantList>& data = std::nullopt, const QString& tip = {});
    void _rebuild();

    // ---- editing
    void _build_overlay_group(QTreeWidgetItem* root);
    void _edit_spec_value(const QString& attr, const QString& title, double lo, double hi, int decimals,
                          double scale);
    void _edit_section(int index, const QString& kind, const QString& title);
    void _edit_airfoil(const QString& which);
    // Rebuilds the view, refreshes its dimension editor and the main window's
    // action states, and reports `message`.
    void _apply(const QString& message);
    void _edit_pilot_position();
    void _on_double_clicked(QTreeWidgetItem* item, int column);
    void _on_context_menu(const QPoint& pos);

    void _fill_conventional(QTreeWidgetItem* root);
    void _fill_hang_glider();
    QIcon _part_icon(const std::string& name, const Color& fallback = {0.8, 0.8, 0.8}) const;
    QTreeWidgetItem* _spec_row(QTreeWidgetItem* parent, const QString& label, const char* attr, const QString& title,
                               double lo, double hi, int decimals, double scale = 1.0, const QString& suffix = {});
};

}  // namespace halvane
