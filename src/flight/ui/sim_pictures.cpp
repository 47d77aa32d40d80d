#include "flight/ui/sim_pictures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "flight/scene_signs.h"
#include "flight/ui/signboard_image.h"

namespace halvane::flight {

namespace {

// The image converted and scaled to the largest size inside box_w x box_h,
// drawn centred on a canvas of canvas_w x canvas_h.
void draw_fitted(QPainter& painter, const QImage& picture, int canvas_w, int canvas_h, int box_w, int box_h) {
    const QImage scaled = picture.convertToFormat(QImage::Format_RGBA8888)
                              .scaled(box_w, box_h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((canvas_w - scaled.width()) / 2, (canvas_h - scaled.height()) / 2, scaled);
}

// What a picture painted from `path` depends on: the path, the file there
// (its size and time of change, nothing when it cannot be found) and the
// language of the texts drawn in place of a picture that cannot be read.
QString picture_key(const QString& path) {
    QString key = path + QLatin1Char('\n');
    if (!path.isEmpty()) {
        const QFileInfo file(path);
        if (file.exists()) {
            key += QString::number(file.size()) + QLatin1Char(' ') +
                   QString::number(file.lastModified().toMSecsSinceEpoch());
        }
    }
    const std::string_view language = current_language();
    return key + QLatin1Char('\n') + QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size()));
}

}  // namespace

QFont picture_font(int point_size, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Yu Gothic UI"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Sans Serif")});
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

QFont hud_font(int point_size, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Noto Sans Mono CJK JP"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QImage paint_platform_ad_image(const QString& path) {
    constexpr int W = 1024, H = 640;
    QImage canvas(W, H, QImage::Format_RGBA8888);
    canvas.fill(QColor(250, 246, 224, 255));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(126, 18, 32), 18));
    painter.drawRect(10, 10, W - 20, H - 20);
    const QImage picture = path.isEmpty() ? QImage() : QImage(path);
    if (!picture.isNull()) {
        draw_fitted(painter, picture, W, H, W - 56, H - 56);
    } else {
        // In the language of the interface; the English lines are longer, so
        // each takes the largest size up to its own at which it fits the board.
        const auto fitted_font = [](const QString& text, int point_size, QFont::Weight weight, int width) {
            QFont font = picture_font(point_size, weight);
            while (point_size > 12 && QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), 0, text).width() > width) {
                point_size -= 2;
                font = picture_font(point_size, weight);
            }
            return font;
        };
        const QString offer = halvane::tr(QStringLiteral("ゲーム内広告\n受付中"));
        const QString apply = halvane::tr(QStringLiteral("お申し込みは大会運営事務局まで"));
        painter.setPen(QColor(92, 12, 24));
        painter.setFont(fitted_font(offer, 76, QFont::Bold, W - 96));
        painter.drawText(QRect(38, 38, W - 76, 410), Qt::AlignCenter, offer);
        painter.setFont(fitted_font(apply, 42, QFont::DemiBold, W - 96));
        painter.drawText(QRect(38, 462, W - 76, 112), Qt::AlignCenter, apply);
    }
    painter.end();
    return canvas;
}

QImage paint_signboard_image(const QString& path) {
    constexpr int W = 1024, H = 1280;
    QImage canvas(W, H, QImage::Format_RGBA8888);
    canvas.fill(QColor(252, 251, 246, 255));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage picture;
    if (!path.isEmpty()) picture = QImage(path);
    if (picture.isNull() && path.isEmpty()) picture = load_signboard_image();
    if (!picture.isNull()) {
        draw_fitted(painter, picture, W, H, W - 52, H - 52);
    } else {
        painter.setPen(QColor(40, 48, 60));
        painter.setFont(picture_font(54, QFont::Bold));
        painter.drawText(QRect(48, 150, W - 96, 340), Qt::AlignCenter | Qt::TextWordWrap,
                         halvane::tr(QStringLiteral("滑空機部門\n出場者一覧")));
        painter.setFont(picture_font(26, QFont::Normal));
        painter.setPen(QColor(96, 104, 118));
        painter.drawText(QRect(48, 560, W - 96, 460), Qt::AlignCenter | Qt::TextWordWrap,
                         halvane::tr(QStringLiteral("差し替え用の画像ファイルが\n読み込めませんでした。\n\n"
                                                    "(PNG / JPG。縦長の画像が板面に合います)")));
    }
    painter.setPen(QPen(QColor(120, 124, 132), 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(4, 4, W - 8, H - 8);
    painter.end();
    return canvas;
}

QImage render_deck_logo_image(int width) {
    const int height = std::max(1, static_cast<int>(round_half_even(width / lake_scene::DECK_LOGO_ASPECT)));
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(0, 0, 0, 0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = picture_font(1, QFont::Bold);
    font.setItalic(true);
    font.setPixelSize(200);
    const QString text = QString::fromUtf8(DECK_LOGO_TEXT);
    const QRect measured = QFontMetrics(font).tightBoundingRect(text);
    const double scale = std::min(width * 0.9 / std::max(measured.width() + 44.0, 1.0),
                                  height * 0.74 / std::max(measured.height(), 1));
    font.setPixelSize(std::max(8, static_cast<int>(200 * scale)));
    const QRect fitted = QFontMetrics(font).tightBoundingRect(text);
    painter.setFont(font);
    painter.setPen(DECK_LOGO_COLOR);
    painter.drawText(static_cast<int>((width - fitted.width()) / 2.0 - fitted.left()),
                     static_cast<int>((height - fitted.height()) / 2.0 - fitted.top()), text);
    painter.end();
    return image;
}

const QImage& BoardPictures::platform_ad(const QString& path) {
    const QString key = picture_key(path);
    if (_platform_ad.image.isNull() || _platform_ad.key != key) _platform_ad = {key, paint_platform_ad_image(path)};
    return _platform_ad.image;
}

const QImage& BoardPictures::signboard(const QString& path) {
    const QString key = picture_key(path);
    if (_signboard.image.isNull() || _signboard.key != key) _signboard = {key, paint_signboard_image(path)};
    return _signboard.image;
}

const QImage& BoardPictures::deck_logo() {
    if (_deck_logo.image.isNull()) _deck_logo = {QString(), render_deck_logo_image()};
    return _deck_logo.image;
}

}  // namespace halvane::flight
