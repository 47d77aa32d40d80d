#include "common/ui/interface_font.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>

namespace halvane {

QStringList interface_font_families(const QFont& base) {
    QStringList families{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                         QStringLiteral("IPAexGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                         QStringLiteral("Droid Sans Fallback")};
    // The platform's font closes the list, so a system without any of the
    // families above still shows its usual font.
    QStringList own = base.families();
    if (own.isEmpty()) own << base.family();
    for (const QString& family : own) {
        if (!family.isEmpty() && !families.contains(family)) families << family;
    }
    return families;
}

void apply_interface_font(QApplication* app) {
    if (!app) return;
    QFont font = QApplication::font();
    font.setFamilies(interface_font_families(font));
    QApplication::setFont(font);
}

QFont font_fitting(QFont font, const QString& text, double width, int min_pixel_size) {
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    while (font.pixelSize() > min_pixel_size && QFontMetricsF(font).horizontalAdvance(text) > width) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

}  // namespace halvane
