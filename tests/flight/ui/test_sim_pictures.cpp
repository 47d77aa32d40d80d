// The pictures the simulator view uploads as textures: the advertisement
// boards, the signboard face and the deck logo.
#include <QImage>
#include <gtest/gtest.h>

#include "common/language.h"
#include "flight/scene_signs.h"
#include "flight/ui/sim_pictures.h"
#include "support/test_support.h"

namespace halvane::flight {
namespace {

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString write_picture(const halvane::testing::TempDir& dir, const char* name, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    const QString path = QString::fromStdString((dir.path() / name).string());
    EXPECT_TRUE(picture.save(path));
    return path;
}

TEST(SimPictures, AdvertisementBoard) {
    const QImage offer = paint_platform_ad_image(QString());
    ASSERT_EQ(offer.size(), QSize(1024, 640));
    EXPECT_EQ(offer.format(), QImage::Format_RGBA8888);
    EXPECT_TRUE(near(offer.pixelColor(10, 320), QColor(126, 18, 32)));     // the frame
    EXPECT_TRUE(near(offer.pixelColor(30, 320), QColor(250, 246, 224)));   // the cream ground
    EXPECT_EQ(paint_platform_ad_image(QStringLiteral("/no/such/picture.png")), offer);

    // The offer is written in the interface's language (it stayed Japanese
    // in English), and a picture is shown as it is in either.
    set_current_language("en");
    const QImage english = paint_platform_ad_image(QString());
    set_current_language("ja");
    EXPECT_NE(english, offer);
    EXPECT_TRUE(near(english.pixelColor(30, 320), QColor(250, 246, 224)));

    // A picture fills the 968 x 584 box keeping its proportions, centred.
    halvane::testing::TempDir dir;
    const QImage wide = paint_platform_ad_image(write_picture(dir, "wide.png", 400, 100));
    EXPECT_TRUE(near(wide.pixelColor(512, 320), QColor(0, 160, 0)));
    EXPECT_TRUE(near(wide.pixelColor(40, 320), QColor(0, 160, 0)));           // 968 wide: from x = 28
    EXPECT_TRUE(near(wide.pixelColor(512, 150), QColor(250, 246, 224)));      // 242 high: from y = 199
}

TEST(SimPictures, SignboardFace) {
    const QImage builtin = paint_signboard_image(QString());
    ASSERT_EQ(builtin.size(), QSize(1024, 1280));
    EXPECT_TRUE(near(builtin.pixelColor(4, 640), QColor(120, 124, 132)));  // the frame, painted last
    // A file that cannot be read shows the title and the note, not the built-in picture.
    const QImage unreadable = paint_signboard_image(QStringLiteral("/no/such/board.jpg"));
    EXPECT_NE(unreadable, builtin);
    EXPECT_TRUE(near(unreadable.pixelColor(512, 100), QColor(252, 251, 246)));
    // Its title and note are written in the interface's language (they
    // stayed Japanese in English).
    set_current_language("en");
    const QImage english = paint_signboard_image(QStringLiteral("/no/such/board.jpg"));
    set_current_language("ja");
    EXPECT_NE(english, unreadable);
    for (const char* text : {"滑空機部門\n出場者一覧",
                             "差し替え用の画像ファイルが\n読み込めませんでした。\n\n(PNG / JPG。縦長の画像が板面に合います)"}) {
        EXPECT_TRUE(halvane::is_whole_text_entry(text)) << text;
    }

    halvane::testing::TempDir dir;
    // Narrower than 972 : 1228 fills the height, with bands left and right.
    const QImage tall = paint_signboard_image(write_picture(dir, "tall.png", 100, 400));
    EXPECT_TRUE(near(tall.pixelColor(512, 40), QColor(0, 160, 0)));
    EXPECT_TRUE(near(tall.pixelColor(200, 640), QColor(252, 251, 246)));
    // Wider fills the width, with bands above and below.
    const QImage wide = paint_signboard_image(write_picture(dir, "wide.png", 400, 100));
    EXPECT_TRUE(near(wide.pixelColor(40, 640), QColor(0, 160, 0)));
    EXPECT_TRUE(near(wide.pixelColor(512, 200), QColor(252, 251, 246)));
}

TEST(SimPictures, DeckLogo) {
    const QImage logo = render_deck_logo_image();
    ASSERT_EQ(logo.size(), QSize(1024, 336));
    EXPECT_EQ(render_deck_logo_image(1).size(), QSize(1, 1));
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    int ink = 0, left = logo.width(), right = -1;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            const QColor c = logo.pixelColor(x, y);
            if (c.alpha() > 200 && near(c, DECK_LOGO_COLOR, 30)) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(ink, 5000);
    // The ink is centred and within 90 % of the width.
    EXPECT_NEAR((left + right) / 2.0, 512.0, 20.0);
    EXPECT_LE(right - left, 0.9 * 1024);
}

// The pictures kept for the view's next context: the same image while
// nothing it shows changed, painted again for a changed file, another
// language or a reload, and always what the painters give.
TEST(SimPictures, KeptPicturesArePaintedAgainOnlyWhenWhatTheyShowChanged) {
    halvane::testing::TempDir dir;
    const QString path = write_picture(dir, "board.png", 300, 600);
    BoardPictures kept;
    const qint64 first = kept.signboard(path).cacheKey();
    EXPECT_EQ(kept.signboard(path).cacheKey(), first);
    EXPECT_EQ(kept.signboard(path), paint_signboard_image(path));
    EXPECT_TRUE(near(kept.signboard(path).pixelColor(512, 640), QColor(0, 160, 0)));

    // Another picture written to the same path.
    QImage red(200, 700, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    ASSERT_TRUE(red.save(path));
    EXPECT_TRUE(near(kept.signboard(path).pixelColor(512, 640), QColor(200, 0, 0)));
    EXPECT_EQ(kept.signboard(path), paint_signboard_image(path));
    // A reload paints again whatever the file.
    const qint64 before_reload = kept.signboard(path).cacheKey();
    kept.forget_signboard();
    EXPECT_NE(kept.signboard(path).cacheKey(), before_reload);

    // The offer of the space in the language of the moment. (A text's first
    // painting in a process, which loads its fonts, may differ from the
    // next ones in a few edge pixels: both languages are painted once first.)
    set_current_language("en");
    paint_platform_ad_image(QString());
    set_current_language("ja");
    paint_platform_ad_image(QString());
    const QImage japanese = kept.platform_ad(QString());
    EXPECT_EQ(japanese, paint_platform_ad_image(QString()));
    EXPECT_EQ(kept.platform_ad(QString()).cacheKey(), japanese.cacheKey());
    set_current_language("en");
    const QImage english = kept.platform_ad(QString());
    const QImage english_painted = paint_platform_ad_image(QString());
    set_current_language("ja");
    EXPECT_NE(english, japanese);
    EXPECT_EQ(english, english_painted);
    EXPECT_EQ(kept.platform_ad(QString()), japanese);

    const qint64 logo = kept.deck_logo().cacheKey();
    EXPECT_EQ(kept.deck_logo().cacheKey(), logo);
    EXPECT_EQ(kept.deck_logo(), render_deck_logo_image());
}

}  // namespace
}  // namespace halvane::flight
