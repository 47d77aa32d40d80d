// The background of the 3-D views: the propeller view and the aircraft views
// derived from it, and the flight simulator view. The background settings
// dialog works on any of them through this interface.
//
// Header only, so that the view folders can take it without linking this
// library.
#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>

#include <algorithm>
#include <array>

namespace halvane {

class BackgroundView {
public:
    virtual ~BackgroundView() = default;

    QColor bg_color;            // solid background colour
    QColor bg_gradient_top;     // top colour of the vertical gradient
    QColor bg_gradient_bottom;  // bottom colour of the vertical gradient
    bool bg_gradient_enabled = true;

    // Paints one colour from now on; the gradient colours stay as they were.
    virtual void set_background_solid(const QColor& color) {
        bg_color = color;
        bg_gradient_enabled = false;
        background_changed();
    }

    // Paints the vertical gradient from now on; the solid colour stays.
    virtual void set_background_gradient(const QColor& top, const QColor& bottom) {
        bg_gradient_top = top;
        bg_gradient_bottom = bottom;
        bg_gradient_enabled = true;
        background_changed();
    }

protected:
    // What the background paints over a view `height` pixels high: the
    // vertical gradient from top to bottom, or the solid colour.
    QBrush background_brush(int height) const {
        if (bg_gradient_enabled) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, std::max(height, 1)));
            gradient.setColorAt(0.0, bg_gradient_top);
            gradient.setColorAt(1.0, bg_gradient_bottom);
            return QBrush(gradient);
        }
        return QBrush(bg_color);
    }

    // A new view starts with the gradient on.
    BackgroundView(const QColor& solid, const QColor& top, const QColor& bottom)
        : bg_color(solid), bg_gradient_top(top), bg_gradient_bottom(bottom) {}

    // Schedules a repaint of the view (QWidget::update).
    virtual void background_changed() = 0;
};

// The flight simulator view's background: besides the colours it keeps the
// haze colour of the sky (red, green and blue as fractions from 0 to 1),
// which follows the solid colour or the gradient's bottom colour.
class SkyBackground : public BackgroundView {
public:
    static constexpr std::array<int, 3> DEFAULT_SOLID_RGB = {120, 170, 220};

    std::array<double, 3> sky_haze_color;

    void set_background_solid(const QColor& color) override {
        sky_haze_color = fractions(color);
        BackgroundView::set_background_solid(color);
    }

    void set_background_gradient(const QColor& top, const QColor& bottom) override {
        sky_haze_color = fractions(bottom);
        BackgroundView::set_background_gradient(top, bottom);
    }

protected:
    // top and bottom: the view's DEFAULT_SKY_TOP and DEFAULT_SKY_BOTTOM.
    SkyBackground(const QColor& top, const QColor& bottom)
        : BackgroundView(QColor(DEFAULT_SOLID_RGB[0], DEFAULT_SOLID_RGB[1], DEFAULT_SOLID_RGB[2]), top,
                         bottom),
          sky_haze_color(fractions(bottom)) {}

    static std::array<double, 3> fractions(const QColor& c) {
        return {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
    }
};

}  // namespace halvane
