// One spanwise distribution ("lift_per_length" or "local_cl") of every
// succeeded method of a comparison run, overlaid in one chart with a legend
// on its right. Each method keeps the colour of its place in the run,
// whatever is shown; hiding a method only repaints from the stored run.
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "wing/lifting_line_sweep.h"

namespace halvane::wing {

using SweepResultPtr = std::shared_ptr<const SweepResult>;

class ComparisonPlot : public QWidget {
    Q_OBJECT

public:
    static inline const QColor BACKGROUND{0xfb, 0xfc, 0xff};
    static inline const QColor AXIS{0x42, 0x54, 0x66};
    static inline const QColor PLACEHOLDER{0x68, 0x78, 0x8a};
    static const std::array<QColor, 12> SERIES_COLORS;

    explicit ComparisonPlot(std::string field = "lift_per_length", QString title = {}, QString y_label = {},
                            QWidget* parent = nullptr);

    void set_sweep(SweepResultPtr sweep);
    // The keys of the methods drawn; none draws every method.
    void set_visible_keys(std::optional<std::set<std::string>> keys);

    const std::string& field() const { return _field; }
    const SweepResultPtr& sweep() const { return _sweep; }
    const std::optional<std::set<std::string>>& visible_keys() const { return _visible_keys; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct ComparisonPlotTestAccess;

    // The colour of a method: its place among the run's methods (failures
    // included) modulo 12; the first colour when it is not there.
    QColor _color_of(const MethodResult& method) const;
    const Eigen::VectorXd& _values(const MethodResult& method) const;

    std::string _field;
    QString _title;
    QString _y_label;
    SweepResultPtr _sweep;
    std::optional<std::set<std::string>> _visible_keys;
};

}  // namespace halvane::wing
