#include "wing/ui/span_loading_method_kit.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/section_zero_lift.h"
#include "common/eigen_values.h"
#include "common/number_text.h"
#include "common/ui/spin_boxes.h"
#include "wing/main_wing_analysis.h"
#include "wing/span_loading.h"

namespace halvane::wing {

QDoubleSpinBox* double_box(double value, double minimum, double maximum, const QString& suffix, int decimals,
                           double step) {
    auto* box = new_number_box();
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

namespace {

// A box for counts of one parity (1 odd, 0 even): a value of the other is
// completed to the one above (below at the maximum).
class ParitySpinBox : public QSpinBox {
public:
    explicit ParitySpinBox(int parity) : parity_(parity) {
        connect(this, &QSpinBox::valueChanged, this, [this](int v) {
            if (!fits(v)) setValue(fitting_above(v));
        });
    }

    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state == QValidator::Acceptable && !fits(valueFromText(text))) return QValidator::Intermediate;
        return state;
    }

    void fixup(QString& text) const override {
        QSpinBox::fixup(text);
        bool read = false;
        const int v = locale().toInt(text.trimmed(), &read);
        if (read && v >= minimum() && v <= maximum() && !fits(v)) text = textFromValue(fitting_above(v));
    }

private:
    bool fits(int v) const { return (v % 2 != 0 ? 1 : 0) == parity_; }
    int fitting_above(int v) const { return v + 1 <= maximum() ? v + 1 : v - 1; }
    int parity_;
};

// Range, step, value.
QSpinBox* set_up(QSpinBox* box, int value, int minimum, int maximum, int step) {
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

}  // namespace

QSpinBox* odd_integer_box(int value, int minimum, int maximum, int step) {
    return set_up(new ParitySpinBox(1), value, minimum, maximum, step);
}

QSpinBox* even_integer_box(int value, int minimum, int maximum, int step) {
    return set_up(new ParitySpinBox(0), value, minimum, maximum, step);
}

QSpinBox* integer_box(int value, int minimum, int maximum, int step) {
    return set_up(new_whole_number_box(), value, minimum, maximum, step);
}

FlightInputs add_flight_rows(QFormLayout& form) {
    FlightInputs in;
    in.alpha = add_row(form, "胴体迎角:", double_box(3.0, -20.0, 30.0, QStringLiteral(" °"), 2, 0.5));
    in.speed = add_row(form, "速度:", double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 2, 0.5));
    in.rho = add_row(form, "空気密度:", double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005));
    return in;
}

void take_zero_lift(QDoubleSpinBox& box, const aircraft::AircraftSpec& airframe) {
    box.setValue(aircraft::sections_zero_lift_deg(airframe));
}

void explain_angle(QFormLayout& form, QDoubleSpinBox& box, const char* tip) {
    const QString text = QString::fromUtf8(tip);
    box.setToolTip(text);
    if (QWidget* label = form.labelForField(&box)) label->setToolTip(text);
}

std::string airframe_line(const aircraft::AircraftSpec& airframe) {
    return airframe.label + "  b=" + format_real(airframe.span_m, 2) + " m  S=" + format_real(airframe.wing_area(), 2) +
           " m²  AR=" + format_real(airframe.aspect_ratio(), 1);
}

std::vector<std::vector<std::string>> titled_csv(const std::string& title, const std::string& summary,
                                                 const std::vector<std::string>& headers,
                                                 const std::vector<std::vector<std::string>>& rows_of_table) {
    std::vector<std::vector<std::string>> rows{{title}};
    size_t start = 0;
    while (start <= summary.size()) {
        const size_t end = std::min(summary.find('\n', start), summary.size());
        rows.push_back({summary.substr(start, end - start)});
        start = end + 1;
    }
    rows.emplace_back();
    rows.push_back(headers);
    rows.insert(rows.end(), rows_of_table.begin(), rows_of_table.end());
    return rows;
}

std::string stages_line(const aircraft::AircraftSpec& airframe) {
    return "  多段=" + std::to_string(static_cast<long>(airframe.planform_sections().size()) - 1);
}

PlotLook lattice_look() {
    PlotLook look;
    look.curve_width = 2.2;
    look.zero_line = true;
    return look;
}

bool planar_wing(const aircraft::AircraftSpec& airframe) {
    // The half wing's panels end at the tip and, when it lies between root
    // and tip, at the break; each panel's angle is the one dihedral_at gives
    // at its outboard end. A break at the root leaves no inner panel.
    if (aircraft::dihedral_at(airframe, 1.0) != 0.0) return false;
    const double brk = airframe.dihedral_break;
    return !(brk > 0.0 && brk < 1.0) || aircraft::dihedral_at(airframe, brk) == 0.0;
}

std::string span_efficiency_text(double e, bool planar) {
    std::string text = format_real_shown(e, 4);
    if (!planar && e > SPAN_EFFICIENCY_LIMIT) text += DIHEDRAL_EFFICIENCY_NOTE;
    return text;
}

double shown_ratio(double ratio) { return std::isinf(ratio) ? std::numeric_limits<double>::quiet_NaN() : ratio; }

std::string planar_efficiency_note(double e, bool planar) {
    return planar && e > SPAN_EFFICIENCY_LIMIT ? std::string("\n") + EFFICIENCY_ABOVE_ONE_NOTE : std::string();
}

std::string left_out_sweep_note(double sweep_deg) {
    const std::string text = left_out_sweep_text(sweep_deg);
    return text.empty() ? text : "\n" + text;
}

std::vector<std::vector<std::string>> csv_columns(const std::vector<CsvColumn>& columns) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    Eigen::Index count = columns.empty() ? 0 : std::numeric_limits<Eigen::Index>::max();
    for (const auto& [name, values] : columns) {
        header.push_back(name);
        count = std::min(count, values->size());
    }
    rows.push_back(std::move(header));
    for (Eigen::Index i = 0; i < count; ++i) {
        std::vector<std::string> row;
        row.reserve(columns.size());
        for (const auto& column : columns) row.push_back(format_repr((*column.second)[i]));
        rows.push_back(std::move(row));
    }
    return rows;
}

PlotCurve curve(const Eigen::VectorXd& values, std::string label, const QColor& color) {
    return {to_vector(values), std::move(label), color};
}

std::shared_ptr<const PlotData> curve_page(const Eigen::VectorXd& x, std::vector<PlotCurve> curves,
                                           std::string xlabel, std::string ylabel) {
    auto page = std::make_shared<PlotData>();
    page->x = to_vector(x);
    page->curves = std::move(curves);
    page->xlabel = std::move(xlabel);
    page->ylabel = std::move(ylabel);
    return page;
}

void set_overlay(SpanLoadingOutcome& outcome, ResultFields fields, std::string label, double cl) {
    outcome.overlay = std::move(fields);
    outcome.overlay_label = std::move(label);
    outcome.overlay_summary = "CL " + format_real(cl, 4);
}

void set_lattice_overlay(SpanLoadingOutcome& outcome, ResultFields fields, std::string label, double cl, double cdi,
                         const std::string& summary_tail,
                         const std::vector<std::pair<std::string, std::string>>& details_tail) {
    outcome.overlay = std::move(fields);
    outcome.overlay_method = "vlm";
    outcome.overlay_label = std::move(label);
    outcome.overlay_summary = "CL " + format_real(cl, 4) + " / CDi " + format_real(cdi, 5) + summary_tail;
    outcome.overlay_details = {{"CL", format_real(cl, 5)}, {"CDi (遠方場)", format_real(cdi, 6)}};
    outcome.overlay_details.insert(outcome.overlay_details.end(), details_tail.begin(), details_tail.end());
}

}  // namespace halvane::wing
