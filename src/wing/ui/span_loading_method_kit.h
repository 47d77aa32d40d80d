// The pieces from which the span-loading methods are described for the tab
// frame (span_loading_tab.h): input boxes, the flight-condition rows, the
// airframe line, CSV columns, plot curves and the common overlay text.
#pragma once

#include <Eigen/Core>
#include <QColor>
#include <QFormLayout>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "wing/ui/span_loading_tab.h"

class QDoubleSpinBox;
class QSpinBox;

namespace halvane::wing {

// A method whose texts and pages are fixed at construction.
class BasicMethod : public SpanLoadingMethod {
public:
    BasicMethod(SpanLoadingTexts texts, std::vector<PlotPage> pages)
        : texts_(std::move(texts)), pages_(std::move(pages)) {}
    const SpanLoadingTexts& texts() const override { return texts_; }
    const std::vector<PlotPage>& pages() const override { return pages_; }

private:
    SpanLoadingTexts texts_;
    std::vector<PlotPage> pages_;
};

// A double box: range, decimals, step, value and suffix set in this order,
// so that the box holds the value rounded to its decimals.
QDoubleSpinBox* double_box(double value, double minimum, double maximum, const QString& suffix, int decimals,
                           double step);
// An integer box: range, step, value.
QSpinBox* integer_box(int value, int minimum, int maximum, int step = 1);
// An integer box for a count the method takes odd (odd range ends and
// value, even step): a typed even count is completed to the odd one above,
// as is an even value set by the program, so the box shows the count used.
QSpinBox* odd_integer_box(int value, int minimum, int maximum, int step);
// The same for a count the method takes even (even range ends and value,
// even step): a typed or set odd count shows as the even one above.
QSpinBox* even_integer_box(int value, int minimum, int maximum, int step);
// Adds a labelled row to the conditions; the box joins the group.
template <class Box>
Box* add_row(QFormLayout& form, const char* label, Box* box);

// The three rows that open every method's conditions: "胴体迎角:" (3°,
// -20 .. 30), "速度:" (12 m/s, 1 .. 80) and "空気密度:" (1.225 kg/m³, 0.5 .. 1.5).
struct FlightInputs {
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
};
FlightInputs add_flight_rows(QFormLayout& form);
// On a new target: sets a method's zero-lift box to the zero-lift angle of
// the airframe's sections (aircraft::sections_zero_lift_deg; not
// flight_alpha0_deg, the whole wing's angle of the flight model), which the
// box clamps to its range and rounds to its decimals. The fuselage angle of every method is then taken from the same
// zero-lift angle of the airframe's sections; a value typed after that stays
// until the next target.
void take_zero_lift(QDoubleSpinBox& box, const aircraft::AircraftSpec& airframe);
// Puts `tip` on an angle box and on its row's label: what a method whose
// angle is not measured from the chord tells where the angle is typed.
void explain_angle(QFormLayout& form, QDoubleSpinBox& box, const char* tip);
// The tip of an angle that enters the sections' lift relation as it is, the
// sections having no zero-lift angle of their own (Lippisch's method, the
// local circulation method): it is measured from the root section's
// zero-lift direction, the twist added outboard.
inline constexpr const char ANGLE_FROM_ROOT_ZERO_LIFT_TIP[] =
    "この迎角は翼根断面の零揚力方向から測ります。翼弦から測った迎角から翼型の零揚力迎角を引いた値を入力してください"
    "（零揚力迎角 −3° の翼型で翼弦の迎角 3° なら 6°）。";

// "<label>  b=<span, 2 decimals> m  S=<area, 2> m²  AR=<aspect ratio, 1>".
std::string airframe_line(const aircraft::AircraftSpec& airframe);

// A column of a CSV table: header and values.
using CsvColumn = std::pair<std::string, const Eigen::VectorXd*>;
// The header and one row per index up to the shortest column, numbers as format_repr.
std::vector<std::vector<std::string>> csv_columns(const std::vector<CsvColumn>& columns);

PlotCurve curve(const Eigen::VectorXd& values, std::string label, const QColor& color);
// A page of curves over x, its axes titled `xlabel` and `ylabel`.
std::shared_ptr<const PlotData> curve_page(const Eigen::VectorXd& x, std::vector<PlotCurve> curves,
                                           std::string xlabel, std::string ylabel);

// The overlay of a result over the whole span, with the label and the
// summary "CL <cl with 4 decimals>".
void set_overlay(SpanLoadingOutcome& outcome, ResultFields fields, std::string label, double cl);
// The overlay of a vortex lattice's result, its loads at three quarters of
// the chord: the summary "CL <cl, 4 decimals> / CDi <cdi, 5 decimals>" with
// `summary_tail` after it, and the details CL and the far field's CDi before
// `details_tail`.
void set_lattice_overlay(SpanLoadingOutcome& outcome, ResultFields fields, std::string label, double cl, double cdi,
                         const std::string& summary_tail = {},
                         const std::vector<std::pair<std::string, std::string>>& details_tail = {});

// A CSV with a title: the title, one single-cell row per summary line, an
// empty row, the table's headers, then its rows.
std::vector<std::vector<std::string>> titled_csv(const std::string& title, const std::string& summary,
                                                 const std::vector<std::string>& headers,
                                                 const std::vector<std::vector<std::string>>& rows);
// "  多段=<number of planform stages>".
std::string stages_line(const aircraft::AircraftSpec& airframe);
// The plot look of the lattice methods: a zero line and the scale's ends.
PlotLook lattice_look();
// Whether the airframe's main wing has no dihedral, inboard or outboard (the
// panel angles of aircraft::dihedral_at): the
// inner angle counts only with a break above the root, the outer one only
// with a break inside the tip.
bool planar_wing(const aircraft::AircraftSpec& airframe);
// The remark on a span efficiency above SPAN_EFFICIENCY_LIMIT of a wing with
// dihedral, whose wake is wider than its span.
inline constexpr const char* DIHEDRAL_EFFICIENCY_NOTE = "(上反角で有効翼幅が増えるため 1 を超えます)";
// e with 4 decimals ("—" when it is NaN), with DIHEDRAL_EFFICIENCY_NOTE when
// it is above SPAN_EFFICIENCY_LIMIT on a wing that is not planar.
std::string span_efficiency_text(double e, bool planar);
// A ratio as a summary shows it, through format_real_shown: NaN (the dash) in
// place of the infinity a record keeps for a ratio over no induced drag, which
// only a loading without lift gives (L/Di and e of nothing over nothing).
double shown_ratio(double ratio);
// A line break and EFFICIENCY_ABOVE_ONE_NOTE when a planar wing's e is above
// SPAN_EFFICIENCY_LIMIT, which only a division too coarse for the induced
// drag gives (Munk); nothing otherwise.
std::string planar_efficiency_note(double e, bool planar);
// A line break and left_out_sweep_text (span_loading.h) when |sweep_deg| is
// above LEFT_OUT_SWEEP_LIMIT_DEG; nothing otherwise. For the summaries of the
// methods that leave sweep out.
std::string left_out_sweep_note(double sweep_deg);
// Runs `job`; a stop passes with its own text, any other failure of the
// model code comes out as "<kind>: <text>".
template <class Job>
auto naming_failures(Job&& job) -> decltype(job()) {
    try {
        return job();
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error(std::string(e.kind()) + ": " + e.what());
    }
}

// The x-axis caption of span distributions.
inline constexpr const char* SPAN_AXIS = "翼幅位置 y [m]";

// The curve colours of the plots.
namespace plot_colors {
inline const QColor BLUE{0x15, 0x65, 0xc0};
inline const QColor ORANGE_RED{0xd8, 0x43, 0x15};
inline const QColor GREEN{0x2e, 0x7d, 0x32};
inline const QColor PURPLE{0x6a, 0x1b, 0x9a};
inline const QColor CYAN{0x00, 0x83, 0x8f};
inline const QColor TEAL{0x00, 0x89, 0x7b};
inline const QColor MAGENTA{0xad, 0x14, 0x57};
inline const QColor ORANGE{0xef, 0x6c, 0x00};
}  // namespace plot_colors

// ------------------------------------------------------------ template

template <class Box>
Box* add_row(QFormLayout& form, const char* label, Box* box) {
    form.addRow(QString::fromUtf8(label), box);
    return box;
}

}  // namespace halvane::wing
