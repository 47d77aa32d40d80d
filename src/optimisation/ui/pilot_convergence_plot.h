// The small chart of a pilot search: the best distance of each generation as
// a line from the first generation at the left edge to the latest at the
// right, and the reference flight's distance as a dashed line. It only
// paints what it was last handed.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

namespace halvane::pilot_ga {

class ConvergencePlot : public QWidget {
    Q_OBJECT

public:
    explicit ConvergencePlot(QWidget* parent = nullptr);

    // Keeps a copy of the history (m per generation) and the baseline (m,
    // none for no dashed line) and repaints.
    void set_history(const std::vector<double>& history, std::optional<double> baseline = std::nullopt);

    const std::vector<double>& history() const { return _history; }
    std::optional<double> baseline() const { return _baseline; }

    // The inner frame of a widget of the given size.
    static QRect plot_rect(const QRect& widget_rect) { return widget_rect.adjusted(56, 14, -14, -38); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> _history;
    std::optional<double> _baseline;
};

}  // namespace halvane::pilot_ga
