#pragma once
// Pictures the tests hand to the installer and the windows.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace test_image {

// A `width`×`height` picture of one colour, encoded as PNG.
inline QByteArray png(int width, int height, const QColor& fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace test_image
