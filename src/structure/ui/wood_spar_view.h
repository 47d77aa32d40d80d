// The wooden box-spar panel and its chart widget. All work runs on the GUI
// thread inside button clicks: one sizing takes well under a millisecond.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "common/ui/side_legend.h"
#include "structure/wood_spar.h"
#include "wing/ui/analysis_target.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::structure {

// One series of a LinePlot; NaN or ±inf in y marks a missing value.
struct PlotSeries {
    QString name;
    std::vector<double> x;
    std::vector<double> y;
    QString style;  // "points": dots; anything else: lines
};

// A small chart over the span (or over speed): title line, graph-paper grid,
// value labels, x caption, series as polylines or dots, and a legend.
class LinePlot : public QWidget {
    Q_OBJECT

public:
    static const QColor BACKGROUND, FRAME, GRID, TEXT;
    static const std::array<const char*, 8> SERIES_COLORS;

    explicit LinePlot(const QString& title, const QString& unit, QWidget* parent = nullptr);

    QString title;
    QString unit;
    std::vector<PlotSeries> series;
    QString x_label = QStringLiteral("翼幅方向 WST [mm]");

    // Replaces the series; a non-empty x_label replaces the caption.
    void set_series(const std::vector<PlotSeries>& series, const QString& x_label = QString());

    // The plot area of a widget of the given size below a title band of
    // `top` pixels, and its grid columns.
    static QRectF plot_area(double width, double height, double top = 26.0);
    static int grid_columns(const QRectF& area);
    // The title line's height in the widget's font (18 px at the least) and
    // the plot area at the widget's size below it.
    double title_height() const;
    QRectF shown_area() const;
    // The least height at which the turned unit caption, centred on the
    // plot area, stays clear of the title line: 180 px, or more for a
    // caption longer than that area in the language on screen.
    int least_height() const;
    // The legend of the series at the widget's size: right of the plot area,
    // from its top down to the widget's foot.
    SideLegend legend() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _fit_height();
};

class WoodSparPanel : public QWidget {
    Q_OBJECT

public:
    static const QStringList COLUMNS;

    explicit WoodSparPanel(QWidget* parent = nullptr);

    // Stores the modelling view and imports its aircraft quietly.
    void set_target(wing::TargetPtr view);

    // The slots of the four buttons.
    void calculate();
    void fetch_from_aircraft(bool quiet = false);
    void suggest_flange_width(double target = 0.15);
    void export_csv();

    // The form gathered into sizing inputs, with the section polar chosen.
    SparInputs settings();

    wing::TargetPtr view;
    std::optional<SparResult> result;
    std::optional<SparInputs> inputs;
    QString polar_label = QStringLiteral("簡易式");
    // Where the spar's height takes its thickness ratio from, as the summary
    // says it.
    QString thickness_label = QStringLiteral("入力した翼厚比（全翼幅）");
    Prompts* prompts;  // the dialogs; tests answer through their own

    QDoubleSpinBox *mass, *area, *span, *cl_max, *wing_mass, *n1, *n2, *speed_dive, *speed_cruise, *safety,
        *deflection_load;
    QSpinBox* stations;
    QDoubleSpinBox *cm_ac, *axis_position, *axis_angle, *thickness, *height_margin;
    QDoubleSpinBox *flange_root, *flange_tip, *flange_margin, *flange_min, *web_thickness, *box_web_thickness,
        *box_root, *box_tip;
    QComboBox* material;
    QDoubleSpinBox *web_allowable, *web_modulus;
    QLabel* material_note;
    // Why the envelope's speeds are refused, under the load conditions;
    // hidden while they are in order.
    QLabel* speed_check;

    QTabWidget* tabs;
    LinePlot *plot_envelope, *plot_load, *plot_torque, *plot_flange, *plot_box, *plot_deflection, *plot_twist;
    QTableWidget* table;
    QLabel* summary;
    QLabel* status;
    QPushButton *run_button, *fetch_button, *suggest_button, *csv_button;


private:
    static QDoubleSpinBox* _spin(double value, double low, double high, int decimals, const QString& suffix = {},
                                 std::optional<double> step = std::nullopt);
    QScrollArea* _settings_widget();
    QWidget* _results_widget();
    void _material_changed();
    void _check_speeds();
    std::vector<std::pair<double, double>> _station_table() const;
    // The sections at each station of the table, of the airframe's airfoils
    // (the built-in section's where a panel names none or the catalogue lacks
    // its outline): their depth over the chord at the structural axis ζ and
    // at any chord fraction (where the box's rear web stands); both empty
    // without an airframe, where only the typed ratio is known.
    struct StationSections {
        std::vector<double> axis_ratios;
        std::vector<DepthProfile> profiles;
    };
    StationSections _station_sections(const std::vector<std::pair<double, double>>& table);
    SectionPolar _polar();
    const aircraft::AircraftSpec* airframe() const;
    void _fill_plots(const SparInputs& inputs, const SparResult& result);
    void _fill_table(const SparResult& result);
    void _fill_summary(const SparInputs& inputs, const SparResult& result);
    // Runs settings and solve_spar; a failure is shown in the warning box.
    std::optional<std::pair<SparInputs, SparResult>> _trial();
};

}  // namespace halvane::structure
