// The interface font: one family list whose first member carries Latin
// letters, digits and kana alike, and fonts shrunk to fit a width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QRawFont>

#include "common/ui/interface_font.h"

namespace halvane {
namespace {

TEST(InterfaceFont, OneFamilyForDigitsAndKana) {
    const QFont before = QApplication::font();
    const QStringList families = interface_font_families(before);
    EXPECT_EQ(families.front(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_TRUE(families.contains(before.family()));  // the platform's own font stays the last resort
    EXPECT_EQ(families.count(families.front()), 1);

    apply_interface_font(qApp);
    const QFont applied = QApplication::font();
    EXPECT_EQ(applied.families(), families);
    EXPECT_EXACT(applied.pointSizeF(), before.pointSizeF());
    QLabel label(QStringLiteral("翼幅 15.00 m / アスペクト比 14.1"));
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK JP"))) {
        // The first family draws digits, Latin letters, kana and kanji, so
        // no character of a mixed line falls back to another family.
        const QRawFont raw = QRawFont::fromFont(label.font());
        EXPECT_EQ(raw.familyName(), QStringLiteral("Noto Sans CJK JP"));
        for (QChar c : QStringLiteral("1m翼ア")) EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
    }
    QApplication::setFont(before);
}

TEST(InterfaceFont, FittingShrinksOnlyWhatDoesNotFit) {
    QFont font = QApplication::font();
    font.setPixelSize(30);
    font.setBold(true);
    const QString title = QStringLiteral("Brisane＋Calvet version-0.05");
    const double wide = QFontMetricsF(font).horizontalAdvance(title) + 10.0;
    EXPECT_EQ(font_fitting(font, title, wide).pixelSize(), 30);

    const double narrow = 0.6 * wide;
    const QFont fitted = font_fitting(font, title, narrow);
    EXPECT_LT(fitted.pixelSize(), 30);
    EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(title), narrow);
    QFont one_larger = fitted;
    one_larger.setPixelSize(fitted.pixelSize() + 1);
    EXPECT_GT(QFontMetricsF(one_larger).horizontalAdvance(title), narrow);  // the largest that fits
    EXPECT_TRUE(fitted.bold());

    EXPECT_EQ(font_fitting(font, title, 1.0).pixelSize(), 8);  // never below the floor
    QFont points = QApplication::font();
    points.setPointSize(40);
    EXPECT_GT(font_fitting(points, title, 1e6).pixelSize(), 0);  // a point-size font gets its pixel size
}

}  // namespace
}  // namespace halvane
