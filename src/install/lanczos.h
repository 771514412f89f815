#pragma once
// The Lanczos-3 resampler of the portraits. It works in fixed point with an
// 8-bit image between the horizontal and the vertical pass, so its output is
// the same bytes as that of the common imaging libraries' Lanczos filter.
#include <QImage>

namespace lanczos {

// `rgb` resized to `width` x `height` (both at least 1); the result is
// Format_RGB888. A source in another format is converted to RGB first.
QImage resize(const QImage& rgb, int width, int height);

}  // namespace lanczos
