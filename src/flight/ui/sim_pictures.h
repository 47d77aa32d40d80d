// The pictures and fonts of the flight simulator view: the advertisement
// boards on the platform, the guide signboard, the logo on the fan-shaped
// decks, and the font families of the painted texts and heads-up labels.
// Each picture is painted into an 8-bit RGBA image (top row first) that the
// view uploads as a texture; nothing here needs an OpenGL context.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace halvane::flight {

inline constexpr const char* DECK_LOGO_TEXT = "Calvet";
inline const QColor DECK_LOGO_COLOR{198, 24, 22};

// Texts painted into pictures: "Yu Gothic UI", else a Japanese sans serif.
QFont picture_font(int point_size, QFont::Weight weight);
// Heads-up texts: "Consolas", else a monospaced family whose Japanese
// characters are two Latin ones wide.
QFont hud_font(int point_size, bool bold = false);

// The advertisement boards (1024 x 640): the picture of `path` fitted inside
// a dark red frame, or the offer of the space when it cannot be read.
QImage paint_platform_ad_image(const QString& path);
// The signboard face (1024 x 1280): the picture of `path`, the built-in
// picture when `path` is empty, or the title and a note that the file could
// not be read.
QImage paint_signboard_image(const QString& path);
// The logo lying on the deck: DECK_LOGO_TEXT centred on a transparent image
// of `width` x max(1, width / DECK_LOGO_ASPECT rounded).
QImage render_deck_logo_image(int width = 1024);

// The three pictures as last painted, for the view's next OpenGL context:
// the simulator view gets a new context each time its mode is entered again,
// and decoding and painting them took about as long as making the context.
// A picture is painted again when what it shows may differ: another path,
// the file at the path changed (its size or time of change), or the texts'
// language changed.
class BoardPictures {
public:
    const QImage& platform_ad(const QString& path);
    const QImage& signboard(const QString& path);
    const QImage& deck_logo();
    // The next signboard call reads and paints again (an explicit reload).
    void forget_signboard() { _signboard = {}; }

private:
    struct Kept {
        QString key;
        QImage image;
    };
    Kept _platform_ad;
    Kept _signboard;
    Kept _deck_logo;
};

}  // namespace halvane::flight
