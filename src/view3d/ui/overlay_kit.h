// The look and the placement rules that every dimension overlay shares (the
// aircraft's plan/front and side editors, the propeller's blade editor): red
// lines on the model, inputs on an almost opaque white ground with a dark-red
// border, and widgets centred on screen points.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace halvane::overlay {

// Pen of the dimension and leader lines.
inline const QColor LINE_COLOR{214, 30, 26};
inline constexpr double LINE_W = 2.0;

// Value boxes of the plan/front editor.
inline const QString BOX_STYLE = QStringLiteral(
    "QDoubleSpinBox { background: rgba(255,255,255,240); border: 1px solid #b02018; border-radius: 3px; "
    "padding: 0 2px; font-size: 12px; }"
    "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 26px; subcontrol-origin: border; }"
    "QDoubleSpinBox::up-button { subcontrol-position: top right; }"
    "QDoubleSpinBox::down-button { subcontrol-position: bottom right; }");
// Every label of the overlays.
inline const QString LABEL_STYLE = QStringLiteral(
    "QLabel { background: rgba(255,255,255,220); color: #8a1410; border: 1px solid #d0605a; border-radius: 3px; "
    "padding: 0 3px; font-size: 11px; }");
// Push and tool buttons of the overlays.
inline const QString BUTTON_STYLE = QStringLiteral(
    "QPushButton, QToolButton { background: rgba(255,255,255,235); border: 1px solid #b02018; border-radius: 3px; "
    "padding: 1px 6px; font-size: 11px; }");

// The tool tip of every value box of the overlays.
inline const QString SPIN_TOOL_TIP = QStringLiteral("▲▼で少しずつ変えられます（ホイールでも動きます）");

// Hides `widget` (keeping its geometry) when `visible` is false; otherwise
// fits it to its size hint when its size is not fixed, centres it on
// (cx, cy) (the corner truncated toward zero), shows it and raises it.
void place(QWidget* widget, int cx, int cy, bool visible = true);

}  // namespace halvane::overlay
