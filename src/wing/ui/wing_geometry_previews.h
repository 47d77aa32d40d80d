// The figures beside the multi-stage wing table (wing_analysis_geometry.h):
//
//   - WingLatticePreview: the half wing in plan, divided the way the analysis
//     method divides it (spanwise strips of a lifting-line method, or the
//     Ns x Nc lattice of a vortex-lattice method, chordwise exaggerated), with
//     one horseshoe vortex and its control point, the sweep dimension, and
//     below it the front view with the dihedral polyline;
//   - WingNormalizedPreview: the planform and the dihedral heights against the
//     semispan ratio 0..1, the shape of the stage layout rather than a
//     drawing to scale.
//
// Both only draw what they are given: a copy of the table's stations
// (StationRow, the ON ones are drawn, sorted by semispan ratio), repainted on
// change. Leading edges lie aft of the root's and are drawn downwards (aft).
// Their painted texts are drawn as written in either interface language.
// The lattice preview keeps its captions apart whatever its size: the
// heading wraps onto the lines it needs and the plan starts below it; a
// legend line wider than the figure is cut with an ellipsis and shown whole
// as the tool tip.
//
// A host that shows a figure of its own beside the table receives the
// stations too when its widget implements StationPreview.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "wing/wing_station_table.h"

class QPainter;

namespace halvane::wing {

// Axis colours and letters of the previews: the modelling frame's x along
// the span (red), y aft (blue) and z up (green), as the 3-D view's compass.
inline const QColor AXIS_X_COLOR{230, 70, 70};
inline const QColor AXIS_Y_COLOR{90, 150, 235};
inline const QColor AXIS_Z_COLOR{90, 200, 90};
inline constexpr const char* PLAN_VERTICAL_AXIS = "y";
inline constexpr const char* FRONT_VERTICAL_AXIS = "z";

// A figure that takes the table's stations: every station column in table
// order, and the half span in metres when the table has an airframe.
class StationPreview {
public:
    virtual ~StationPreview() = default;
    virtual void show_stations(const std::vector<StationRow>& stations, std::optional<double> half_span) = 0;
    // The dihedral of the airframe the table writes into (none without an
    // airframe), given before show_stations: the dihedral a figure draws is
    // the wing written back (dihedral_stages). A figure that draws no
    // dihedral may ignore it.
    virtual void show_airframe_dihedral(std::optional<AirframeDihedral> airframe) { (void)airframe; }
};

class WingLatticePreview : public QWidget, public StationPreview {
public:
    // Lattice: Ns x Nc vortex lattice; Strip: m spanwise strips.
    enum class Mode { Lattice, Strip };

    explicit WingLatticePreview(QWidget* parent = nullptr, Mode mode = Mode::Lattice);

    // Keeps a copy of the stations and, when given, the half span (without
    // one the previous half span stays); repaints.
    void set_stations(const std::vector<StationRow>& stations, std::optional<double> half_span = std::nullopt);
    // Nc and Ns (or m), each raised to at least 1; repaints.
    void set_lattice(int chordwise, int spanwise);
    void show_stations(const std::vector<StationRow>& stations, std::optional<double> half_span) override {
        set_stations(stations, half_span);
    }
    void show_airframe_dihedral(std::optional<AirframeDihedral> airframe) override { airframe_dihedral = airframe; }
    // The sweep note of the last plan drawn ("前縁後退角 Λ = …°", or
    // "前縁後退量 … m" without a half span); empty before.
    const QString& sweep_note() const { return _sweep_note; }

    // An open two-stroke arrowhead at `tip` pointing along `direction`
    // (screen components), in the painter's pen.
    static void arrow(QPainter& painter, QPointF tip, QPointF direction, double size = 7.0);

    std::vector<StationRow> stations;  // as last given, table order
    const Mode mode;
    int chordwise = 4;
    int spanwise = 10;                 // 12 in strip mode
    std::optional<double> half_span;   // m
    std::optional<AirframeDihedral> airframe_dihedral;  // for the front view

protected:
    void paintEvent(QPaintEvent* event) override;
    // The tool tip shows the captions that the last paint had to cut.
    bool event(QEvent* event) override;

private:
    friend struct WingLatticePreviewTestAccess;

    // Where the last paint put the heading, the plan (with its vertical
    // axis and letter), the plan's legend, the front view's title, the front
    // view and its summary, in widget coordinates; empty before a paint
    // (and all but the heading without two stations).
    struct Layout {
        QRectF title, plan, plan_legend, front_title, front, front_legend;
    };

    // Each view with the lines of its legend below it, translated and fitted.
    void _draw_plan(QPainter& painter, const QRectF& rect, const QStringList& legend);
    void _draw_front(QPainter& painter, const QRectF& rect, const QStringList& legend);
    // The plan's legend (counts and sweep note, which it keeps) and the
    // front view's summary of `_rows`, in Japanese.
    QStringList _plan_legend();
    QStringList _front_summary() const;

    std::vector<StationRow> _rows;     // ON stations by eta, of the last full paint
    std::vector<StationRow> _stages;   // their dihedral stages (dihedral_stages)
    std::optional<double> _leg_bottom;  // lowest screen y of the horseshoe's legs
    QString _sweep_note;
    Layout _layout;
    QStringList _cut_captions;  // whole texts of the captions the last paint cut
};

class WingNormalizedPreview : public QWidget, public StationPreview {
public:
    explicit WingNormalizedPreview(QWidget* parent = nullptr);

    // Keeps a copy of the stations as given; repaints.
    void set_stations(const std::vector<StationRow>& stations);
    void show_stations(const std::vector<StationRow>& stations, std::optional<double>) override {
        set_stations(stations);
    }
    void show_airframe_dihedral(std::optional<AirframeDihedral> airframe) override { airframe_dihedral = airframe; }

    std::vector<StationRow> stations;
    std::optional<AirframeDihedral> airframe_dihedral;  // for the front view

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane::wing
