// One spanwise distribution of a Jones result over the span station y: the
// circulation with its reference ellipse, the lift per span, the downwash,
// the local induced drag, the chord, the local lift coefficient or the
// Reynolds number. Drawn entirely with QPainter; no axes objects, no zoom.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "optimisation/jones.h"
#include "wing/ui/analysis_window_helpers.h"

namespace halvane::jones {

class JonesPlot : public QWidget, public wing::ResultPlot {
    Q_OBJECT

public:
    struct Curve {
        Eigen::ArrayXd values;
        QColor colour;
        QString legend;
    };
    using Curves = std::pair<Eigen::ArrayXd, std::vector<Curve>>;

    static inline const QColor JONES_COLOUR{0x15, 0x65, 0xc0};
    static inline const QColor ELLIPSE_COLOUR{0xef, 0x6c, 0x00};
    static inline const QColor BACKGROUND{0xfb, 0xfd, 0xff};
    static inline const QColor GRID{0xc1, 0xca, 0xd4};
    static inline const QColor INK{0x25, 0x38, 0x4d};
    static inline const QColor ZERO_LINE{0x8d, 0x99, 0xa6};
    static inline const QColor LABEL_INK{0x40, 0x55, 0x6c};

    JonesPlot(QString kind, QString title, QString y_label, QWidget* parent = nullptr);

    const QString& kind() const { return kind_; }
    const QString& title() const { return title_; }
    const QString& y_label() const { return y_label_; }
    const std::shared_ptr<const JonesResult>& result() const { return result_; }

    // Stores the result (absent clears the plot) and asks for a repaint.
    void set_result(std::shared_ptr<const JonesResult> result);
    void clear_result() override { set_result(nullptr); }

    // The stations and curves of the stored result; absent when there is no
    // result or the quantity is not part of it.
    std::optional<Curves> curves() const;

    // The message drawn in place of curves, or empty when curves are drawn.
    QString message() const;

    // The plot frame inside a widget of the given size.
    static QRectF plot_rect(double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString kind_, title_, y_label_;
    std::shared_ptr<const JonesResult> result_;
};

// The seven plots of a result, in tab order: (kind, tab text, title,
// vertical caption).
struct JonesPlotSpec {
    const char* kind;
    const char* tab;
    const char* title;
    const char* y_label;
};
extern const std::vector<JonesPlotSpec> JONES_PLOTS;

}  // namespace halvane::jones
