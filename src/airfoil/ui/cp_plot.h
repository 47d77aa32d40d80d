// The pressure-distribution plot of one analysed point, laid out like
// XFOIL's: Cp of both surfaces on an inverted axis over x/c, the airfoil in a
// strip below at the same horizontal scale, an information column at the
// right, and two optional overlays (the inviscid Cp of the same airfoil and
// angle, and the outline thickened by the displacement thickness with the
// wake behind it). The widget keeps only its data and derives everything
// else in each paint.
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

#include "airfoil/cp_plot_data.h"
#include "common/ui/dark_plot_palette.h"

class QPainter;

namespace halvane::cp_plot {

using dark_plot::BACKGROUND, dark_plot::FRAME, dark_plot::GRID, dark_plot::TEXT, dark_plot::SUB_TEXT;
using dark_plot::UPPER_COLOR, dark_plot::LOWER_COLOR;
inline const QColor INVISCID_COLOR{176, 190, 214};
inline const QColor DISPLACEMENT_COLOR{150, 214, 178};
// Width in pixels reserved for the information column.
inline constexpr int INFO_WIDTH = 218;

// The heading of the shown point; every field may be absent.
struct CpPlotInfo {
    std::optional<std::string> title;   // the airfoil's name
    bool title_fixed = false;           // title is a text of the program instead: shown in the language on show
    std::optional<std::string> solver;  // engine name and version
    std::optional<double> re;           // Reynolds number (absent or 0: "—")
    std::optional<double> mach;         // the Mach line only when present and not 0
    std::optional<double> ncrit;
    std::optional<double> alpha;  // degrees
    std::optional<double> cl;
    std::optional<double> cd;
    std::optional<double> cm;
};

// "—" for no value, else the value with `digits` decimals and the suffix.
std::string number(std::optional<double> value, int digits, const std::string& suffix = "");

class CpPlot : public QWidget {
    Q_OBJECT

public:
    explicit CpPlot(QWidget* parent = nullptr);

    // Replaces everything shown and asks for one repaint. rows: the stored
    // (x, y, Cp) or (x, Cp) rows; inviscid: rows of the same form; bl: the
    // boundary-layer rows (s, x, y, Ue/Vinf, δ*, θ, Cf, H). Absent or empty:
    // nothing of that kind.
    void set_data(const CpPlotInfo& info, std::optional<Table> rows, std::optional<Table> inviscid = std::nullopt,
                  std::optional<Table> bl = std::nullopt);

    const CpPlotInfo& info() const { return info_; }
    const std::optional<Table>& rows() const { return rows_; }
    const std::optional<Table>& inviscid() const { return inviscid_; }
    const std::optional<Table>& bl() const { return bl_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _draw_info(QPainter& painter, const QRectF& area, bool has_data) const;
    void _draw_cp(QPainter& painter, const QRectF& area, const std::vector<SurfacePoint>& upper,
                  const std::vector<SurfacePoint>& lower, const std::vector<double>& cps) const;
    void _draw_shape(QPainter& painter, const QRectF& area, const std::vector<SurfacePoint>& upper,
                     const std::vector<SurfacePoint>& lower) const;

    CpPlotInfo info_;
    std::optional<Table> rows_;
    std::optional<Table> inviscid_;
    std::optional<Table> bl_;
};

}  // namespace halvane::cp_plot
