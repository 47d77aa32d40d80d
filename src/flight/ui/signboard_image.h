// The built-in picture of the venue's signboard (the list of entrants), a
// portrait JPEG of 1244 x 1536 pixels shipped as a Qt resource; the viewport
// paints it on the board when the user has chosen no picture of their own.
#pragma once

#include <QByteArray>
#include <QImage>

namespace halvane::flight {

// The resource path of the picture.
inline constexpr const char* SIGNBOARD_IMAGE_RESOURCE = ":/flight/signboard.jpg";

// A new image decoded from the built-in picture on every call, or a null
// image when it cannot be decoded.
QImage load_signboard_image();
// The same steps for any bytes: decoded as a JPEG, or a null image (no error).
QImage decode_signboard_image(const QByteArray& bytes);

}  // namespace halvane::flight
