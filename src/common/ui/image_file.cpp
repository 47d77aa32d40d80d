#include "common/ui/image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <string_view>

#include "common/atomic_file.h"
#include "common/errors.h"

namespace halvane {

void save_image(const QImage& image, const std::filesystem::path& path, const char* format) {
    if (image.isNull()) throw Error(save_failure_message(path, "画像がありません"));
    const QByteArray chosen =
        format ? QByteArray(format) : QByteArray::fromStdString(path.extension().string()).mid(1).toLower();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, chosen);
    if (!writer.write(image)) throw Error(save_failure_message(path, writer.errorString().toStdString()));
    buffer.close();
    save_file(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace halvane
