#include "flight/ui/signboard_image.h"

#include <QFile>

// The resource lives in a static library: registered by hand before its
// first use (outside any namespace, as the registration function is).
static void register_signboard_resource() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(signboard);
        return true;
    }();
    (void)registered;
}

namespace halvane::flight {

QImage decode_signboard_image(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "JPG");
    return image;
}

QImage load_signboard_image() {
    register_signboard_resource();
    QFile file(QString::fromLatin1(SIGNBOARD_IMAGE_RESOURCE));
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    return decode_signboard_image(file.readAll());
}

}  // namespace halvane::flight
