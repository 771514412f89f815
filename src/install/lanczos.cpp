#include "install/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lanczos {
namespace {

constexpr int PRECISION_BITS = 22;
constexpr double SUPPORT = 3.0;

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) {
    if (-SUPPORT <= x && x < SUPPORT) {
        return sinc(x) * sinc(x / SUPPORT);
    }
    return 0.0;
}

// The taps of one output index: the first source index and its weights.
struct Taps {
    int first = 0;
    std::vector<std::int32_t> k;
};

std::vector<Taps> taps_for(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = SUPPORT * filterscale;
    std::vector<Taps> all(static_cast<size_t>(out_size));
    std::vector<double> w;
    for (int o = 0; o < out_size; ++o) {
        const double center = (o + 0.5) * scale;
        const int xmin = std::max(static_cast<int>(center - support + 0.5), 0);
        const int xmax = std::min(static_cast<int>(center + support + 0.5), in_size);
        w.assign(static_cast<size_t>(std::max(xmax - xmin, 0)), 0.0);
        double sum = 0.0;
        for (size_t i = 0; i < w.size(); ++i) {
            w[i] = lanczos3((static_cast<double>(i) + xmin - center + 0.5) / filterscale);
            sum += w[i];
        }
        Taps& t = all[static_cast<size_t>(o)];
        t.first = xmin;
        t.k.resize(w.size());
        for (size_t i = 0; i < w.size(); ++i) {
            const double v = sum != 0.0 ? w[i] / sum : w[i];
            const double fixed = v * (1 << PRECISION_BITS);
            t.k[i] = static_cast<std::int32_t>(v < 0 ? fixed - 0.5 : fixed + 0.5);
        }
    }
    return all;
}

std::uint8_t clip8(std::int32_t acc) {
    return static_cast<std::uint8_t>(std::clamp(acc >> PRECISION_BITS, 0, 255));
}

QImage horizontal(const QImage& in, int out_w) {
    const auto taps = taps_for(in.width(), out_w);
    QImage out(out_w, in.height(), QImage::Format_RGB888);
    for (int y = 0; y < in.height(); ++y) {
        const uchar* src = in.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int o = 0; o < out_w; ++o) {
            const Taps& t = taps[static_cast<size_t>(o)];
            std::int32_t acc[3] = {1 << (PRECISION_BITS - 1), 1 << (PRECISION_BITS - 1), 1 << (PRECISION_BITS - 1)};
            for (size_t i = 0; i < t.k.size(); ++i) {
                const uchar* px = src + 3 * (static_cast<size_t>(t.first) + i);
                for (int c = 0; c < 3; ++c) {
                    acc[c] += px[c] * t.k[i];
                }
            }
            for (int c = 0; c < 3; ++c) {
                dst[3 * o + c] = clip8(acc[c]);
            }
        }
    }
    return out;
}

QImage vertical(const QImage& in, int out_h) {
    const auto taps = taps_for(in.height(), out_h);
    QImage out(in.width(), out_h, QImage::Format_RGB888);
    const int row_bytes = 3 * in.width();
    std::vector<std::int32_t> acc(static_cast<size_t>(row_bytes));
    for (int o = 0; o < out_h; ++o) {
        const Taps& t = taps[static_cast<size_t>(o)];
        std::fill(acc.begin(), acc.end(), 1 << (PRECISION_BITS - 1));
        for (size_t i = 0; i < t.k.size(); ++i) {
            const uchar* src = in.constScanLine(t.first + static_cast<int>(i));
            const std::int32_t k = t.k[i];
            for (int b = 0; b < row_bytes; ++b) {
                acc[static_cast<size_t>(b)] += src[b] * k;
            }
        }
        uchar* dst = out.scanLine(o);
        for (int b = 0; b < row_bytes; ++b) {
            dst[b] = clip8(acc[static_cast<size_t>(b)]);
        }
    }
    return out;
}

}  // namespace

QImage resize(const QImage& rgb, int width, int height) {
    QImage img = rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888);
    if (img.width() != width) {
        img = horizontal(img, width);
    }
    if (img.height() != height) {
        img = vertical(img, height);
    }
    return img;
}

}  // namespace lanczos
