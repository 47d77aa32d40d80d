// The fonts of the interface: one family list for Latin and Japanese text,
// so that digits, Latin letters and kana come from the same family and line
// up, and a font shrunk until a one-line text fits a width.
#pragma once

#include <QFont>
#include <QStringList>

class QApplication;

namespace halvane {

// The families the interface asks for, in order: Japanese families that
// also carry Latin letters and digits (Noto Sans CJK JP first), then the
// families of `base` (the platform's font) as the last resort.
QStringList interface_font_families(const QFont& base);

// Gives the application font the family list of interface_font_families,
// keeping its size; every widget and painter that uses the application font
// follows.
void apply_interface_font(QApplication* app);

// `font` at the largest pixel size from its own down to `min_pixel_size`
// at which `text` on one line is no wider than `width` pixels.
QFont font_fitting(QFont font, const QString& text, double width, int min_pixel_size = 8);

}  // namespace halvane
