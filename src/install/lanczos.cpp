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

// The taps of every output index, with one stride for all so that the
// passes run over flat arrays: the first source index of each output index,
// its number of taps, and the fixed-point weights.
struct Taps {
    int stride = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> k;
};

Taps taps_for(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = SUPPORT * filterscale;
    Taps t;
    t.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<size_t>(out_size));
    t.count.resize(static_cast<size_t>(out_size));
    t.k.assign(static_cast<size_t>(out_size) * static_cast<size_t>(t.stride), 0);
    std::vector<double> w(static_cast<size_t>(t.stride));
    for (int o = 0; o < out_size; ++o) {
        const double center = (o + 0.5) * scale;
        const int xmin = std::max(static_cast<int>(center - support + 0.5), 0);
        const int xmax = std::min(static_cast<int>(center + support + 0.5), in_size);
        const int n = std::clamp(xmax - xmin, 0, t.stride);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            w[static_cast<size_t>(i)] = lanczos3((i + xmin - center + 0.5) / filterscale);
            sum += w[static_cast<size_t>(i)];
        }
        t.first[static_cast<size_t>(o)] = xmin;
        t.count[static_cast<size_t>(o)] = n;
        std::int32_t* k = &t.k[static_cast<size_t>(o) * static_cast<size_t>(t.stride)];
        for (int i = 0; i < n; ++i) {
            const double v = sum != 0.0 ? w[static_cast<size_t>(i)] / sum : w[static_cast<size_t>(i)];
            const double fixed = v * (1 << PRECISION_BITS);
            k[i] = static_cast<std::int32_t>(v < 0 ? fixed - 0.5 : fixed + 0.5);
        }
    }
    return t;
}

std::uint8_t clip8(std::int32_t acc) {
    return static_cast<std::uint8_t>(std::clamp(acc >> PRECISION_BITS, 0, 255));
}

constexpr std::int32_t HALF = 1 << (PRECISION_BITS - 1);

QImage horizontal(const QImage& in, int out_w) {
    const Taps t = taps_for(in.width(), out_w);
    QImage out(out_w, in.height(), QImage::Format_RGB888);
    for (int y = 0; y < in.height(); ++y) {
        const uchar* src = in.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int o = 0; o < out_w; ++o) {
            const std::int32_t* k = &t.k[static_cast<size_t>(o) * static_cast<size_t>(t.stride)];
            const uchar* px = src + 3 * t.first[static_cast<size_t>(o)];
            const int n = t.count[static_cast<size_t>(o)];
            std::int32_t r = HALF, g = HALF, b = HALF;
            for (int i = 0; i < n; ++i, px += 3) {
                r += px[0] * k[i];
                g += px[1] * k[i];
                b += px[2] * k[i];
            }
            dst[3 * o] = clip8(r);
            dst[3 * o + 1] = clip8(g);
            dst[3 * o + 2] = clip8(b);
        }
    }
    return out;
}

QImage vertical(const QImage& in, int out_h) {
    const Taps t = taps_for(in.height(), out_h);
    QImage out(in.width(), out_h, QImage::Format_RGB888);
    const int row_bytes = 3 * in.width();
    std::vector<std::int32_t> acc(static_cast<size_t>(row_bytes));
    for (int o = 0; o < out_h; ++o) {
        const std::int32_t* k = &t.k[static_cast<size_t>(o) * static_cast<size_t>(t.stride)];
        const int first = t.first[static_cast<size_t>(o)];
        std::fill(acc.begin(), acc.end(), HALF);
        std::int32_t* a = acc.data();
        for (int i = 0; i < t.count[static_cast<size_t>(o)]; ++i) {
            const uchar* src = in.constScanLine(first + i);
            const std::int32_t w = k[i];
            for (int x = 0; x < row_bytes; ++x) {
                a[x] += src[x] * w;
            }
        }
        uchar* dst = out.scanLine(o);
        for (int x = 0; x < row_bytes; ++x) {
            dst[x] = clip8(a[x]);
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
