#include "placeholder_portrait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <utility>
#include <vector>

namespace placeholder_portrait {
namespace {

using Palette = std::vector<std::pair<const char*, QColor>>;

// Longer phrases first, so "very fair" wins over "fair".
const Palette SKIN = {
    {"very fair", QColor(0xf3d9c6)}, {"pale", QColor(0xf3d9c6)},      {"light brown", QColor(0xb07a50)},
    {"fair", QColor(0xeac4a8)},      {"light", QColor(0xe0b594)},     {"olive", QColor(0xb58a5e)},
    {"medium", QColor(0xc68e64)},    {"tan", QColor(0xa8764b)},       {"dark brown", QColor(0x5e3b22)},
    {"brown", QColor(0x8a5a36)},     {"very dark", QColor(0x45291a)}, {"deep", QColor(0x45291a)},
    {"dark", QColor(0x5e3b22)},      {"black", QColor(0x45291a)},
};

const Palette HAIR = {
    {"dark brown", QColor(0x3b2618)}, {"light brown", QColor(0x8a6240)}, {"strawberry", QColor(0xc0703a)},
    {"black", QColor(0x1a1411)},      {"brown", QColor(0x5a3a22)},       {"blond", QColor(0xd8b66a)},
    {"ginger", QColor(0xa44a25)},     {"auburn", QColor(0x8c3b22)},      {"red", QColor(0xa44a25)},
    {"grey", QColor(0x8d8d8d)},       {"gray", QColor(0x8d8d8d)},        {"white", QColor(0xe0e0e0)},
    {"silver", QColor(0xbdbdbd)},     {"dark", QColor(0x2a1c14)},        {"fair", QColor(0xc9a66b)},
};

const Palette BACKDROP = {
    {"night", QColor(0x17223b)},     {"stadium", QColor(0x2f5d3a)}, {"pitch", QColor(0x2f6b34)},
    {"grass", QColor(0x2f6b34)},     {"sky", QColor(0x8fb3d9)},     {"blue", QColor(0x2f4f8f)},
    {"white", QColor(0xe6e6e6)},     {"black", QColor(0x141414)},   {"red", QColor(0x7a2626)},
    {"dark grey", QColor(0x3a3c40)}, {"dark", QColor(0x2a2b2e)},    {"grey", QColor(0x5a5d63)},
    {"gray", QColor(0x5a5d63)},      {"studio", QColor(0x5a5d63)},
};

std::optional<QColor> match(const Palette& palette, const QString& text) {
    const QString lower = text.toLower();
    for (const auto& [word, colour] : palette) {
        if (lower.contains(QLatin1String(word))) {
            return colour;
        }
    }
    return std::nullopt;
}

QColor from_hash(const QString& text, int saturation, int value) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return QColor::fromHsv(static_cast<unsigned char>(digest[0]) * 359 / 255, saturation, value);
}

struct Look {
    QColor background, skin, shirt, trim;
    std::optional<QColor> hair;  // nothing: bald or shaved
    int hair_length = 1;         // 0 short, 1 medium, 2 long
    bool feminine = false;
    QString caption;
};

Look look_for(const QString& prompt) {
    QJsonObject fields;
    const QJsonDocument doc = QJsonDocument::fromJson(prompt.toUtf8());
    if (doc.isObject()) {
        fields = doc.object();
    }
    // A plain-text prompt is searched as a whole for every field.
    auto field = [&](const char* key) {
        return doc.isObject() ? fields.value(QLatin1String(key)).toVariant().toString() : prompt;
    };
    Look look;
    const QString background = field("background");
    look.background = match(BACKDROP, background).value_or(from_hash(background, 90, 120));
    const QString skin = field("skin_tone");
    look.skin = match(SKIN, skin).value_or(QColor(0xc99872));
    const QString hair = field("hair");
    const QString hair_lower = hair.toLower();
    if (!hair_lower.contains(QLatin1String("bald")) && !hair_lower.contains(QLatin1String("shaved"))) {
        look.hair = match(HAIR, hair).value_or(QColor(0x3b2618));
    }
    const QString gender = field("gender").toLower();
    look.feminine = gender.contains(QLatin1String("female")) || gender.contains(QLatin1String("woman")) ||
                    gender.contains(QLatin1String("feminine"));
    if (hair_lower.contains(QLatin1String("long"))) {
        look.hair_length = 2;
    } else if (hair_lower.contains(QLatin1String("short")) || hair_lower.contains(QLatin1String("buzz")) ||
               hair_lower.contains(QLatin1String("crop"))) {
        look.hair_length = 0;
    } else if (look.feminine && hair.isEmpty()) {
        look.hair_length = 2;
    }
    static const QRegularExpression hex(QStringLiteral("#([0-9a-fA-F]{6})\\b"));
    QList<QColor> kit;
    for (auto it = hex.globalMatch(field("kit")); it.hasNext();) {
        kit.append(QColor(QLatin1Char('#') + it.next().captured(1)));
    }
    look.shirt = kit.value(0, QColor(0x6b7280));
    look.trim = kit.value(1, look.shirt.lighter(140));
    look.caption = doc.isObject() ? field("subject") : QString();
    return look;
}

void draw_figure(QPainter& p, const Look& look, QRandomGenerator& rng, QSizeF s) {
    const double w = s.width(), h = s.height();
    const double cx = w / 2 + rng.bounded(-12, 13);
    const double head_w = w * (look.feminine ? 0.30 : 0.33);
    const double head_h = head_w * 1.3;
    const double head_top = h * 0.24;
    const QRectF head(cx - head_w / 2, head_top, head_w, head_h);

    // Long hair first: it falls behind the neck and the shoulders.
    p.setPen(Qt::NoPen);
    if (look.hair && look.hair_length == 2) {
        p.setBrush(*look.hair);
        p.drawRoundedRect(QRectF(head.left() - head_w * 0.12, head.top() + head_h * 0.1, head_w * 1.24, head_h * 1.15),
                          head_w * 0.3, head_w * 0.3);
    }
    // Then the neck: the shirt's neckline lies over it.
    p.setBrush(look.skin.darker(108));
    p.drawRect(QRectF(cx - head_w * 0.2, head.bottom() - head_h * 0.2, head_w * 0.4, head_h * 0.3));

    // Shoulders and shirt.
    const double shoulder = w * (look.feminine ? 0.36 : 0.44);
    QPainterPath body;
    const double neck_y = head.bottom() - head_h * 0.05;
    body.moveTo(cx - head_w * 0.22, neck_y);
    body.cubicTo(cx - shoulder * 0.6, neck_y + h * 0.06, cx - shoulder, neck_y + h * 0.09, cx - shoulder, h);
    body.lineTo(cx + shoulder, h);
    body.cubicTo(cx + shoulder, neck_y + h * 0.09, cx + shoulder * 0.6, neck_y + h * 0.06, cx + head_w * 0.22, neck_y);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(look.shirt);
    p.drawPath(body);
    // Collar in the second kit colour.
    p.setBrush(look.trim);
    QPainterPath collar;
    collar.moveTo(cx - head_w * 0.3, neck_y + h * 0.015);
    collar.lineTo(cx, neck_y + h * 0.08);
    collar.lineTo(cx + head_w * 0.3, neck_y + h * 0.015);
    collar.lineTo(cx + head_w * 0.22, neck_y);
    collar.lineTo(cx, neck_y + h * 0.05);
    collar.lineTo(cx - head_w * 0.22, neck_y);
    collar.closeSubpath();
    p.drawPath(collar);

    // Ears and head.
    p.setBrush(look.skin.darker(104));
    const double ear = head_w * (0.11 + rng.bounded(4) / 100.0);
    p.drawEllipse(QRectF(head.left() - ear * 0.5, head.top() + head_h * 0.42, ear, ear * 1.6));
    p.drawEllipse(QRectF(head.right() - ear * 0.5, head.top() + head_h * 0.42, ear, ear * 1.6));
    p.setBrush(look.skin);
    p.drawEllipse(head);

    // Hair on top.
    if (look.hair) {
        p.setBrush(*look.hair);
        const double depth = head_h * (look.hair_length == 0 ? 0.22 : 0.32);
        p.drawChord(QRectF(head.left() - 4, head.top() - depth * 0.35, head_w + 8, depth * 2.4), 0, 180 * 16);
    }

    // Face: eyes, brows, nose, mouth, varied by the seed.
    const double eye_y = head.top() + head_h * (0.47 + rng.bounded(4) / 100.0);
    const double eye_dx = head_w * (0.18 + rng.bounded(4) / 100.0);
    const double eye_r = head_w * 0.045;
    p.setBrush(QColor(0xf5f5f5));
    p.drawEllipse(QPointF(cx - eye_dx, eye_y), eye_r * 1.6, eye_r);
    p.drawEllipse(QPointF(cx + eye_dx, eye_y), eye_r * 1.6, eye_r);
    p.setBrush(QColor::fromHsv(static_cast<int>(rng.bounded(360)), 120, 90));
    p.drawEllipse(QPointF(cx - eye_dx, eye_y), eye_r * 0.8, eye_r * 0.8);
    p.drawEllipse(QPointF(cx + eye_dx, eye_y), eye_r * 0.8, eye_r * 0.8);
    QPen line(look.hair.value_or(look.skin.darker(160)), head_w * 0.03, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    const double tilt = rng.bounded(-6, 7);
    p.drawLine(QPointF(cx - eye_dx - eye_r * 1.6, eye_y - eye_r * 2 + tilt),
               QPointF(cx - eye_dx + eye_r * 1.6, eye_y - eye_r * 2.4));
    p.drawLine(QPointF(cx + eye_dx - eye_r * 1.6, eye_y - eye_r * 2.4),
               QPointF(cx + eye_dx + eye_r * 1.6, eye_y - eye_r * 2 + tilt));
    p.setPen(QPen(look.skin.darker(130), head_w * 0.02, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx, eye_y + eye_r), QPointF(cx - head_w * 0.03, eye_y + head_h * 0.17));
    const double mouth_y = head.top() + head_h * 0.78;
    const double smile = rng.bounded(-10, 25);
    QPainterPath mouth;
    mouth.moveTo(cx - head_w * 0.14, mouth_y);
    mouth.quadTo(cx, mouth_y + smile, cx + head_w * 0.14, mouth_y);
    p.setPen(QPen(look.skin.darker(180), head_w * 0.025, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
}

void draw_marks(QPainter& p, const Look& look, QSizeF s) {
    const double w = s.width(), h = s.height();
    // A diagonal word across the whole picture, so nobody mistakes it for a face.
    p.save();
    p.translate(w / 2, h / 2);
    p.rotate(-30);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setBold(true);
    big.setPixelSize(static_cast<int>(w * 0.13));
    p.setFont(big);
    p.setPen(QColor(255, 255, 255, 90));
    p.drawText(QRectF(-w, -h * 0.1, 2 * w, h * 0.2), Qt::AlignCenter, QStringLiteral("PLACEHOLDER"));
    p.restore();

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setBold(true);
    small.setPixelSize(static_cast<int>(w * 0.035));
    p.setFont(small);
    const QRectF band(0, 0, w, h * 0.06);
    p.fillRect(band, QColor(0, 0, 0, 170));
    p.setPen(QColor(0xffd54a));
    p.drawText(band, Qt::AlignCenter, QStringLiteral("KOVRAL DEVSERVER · PLACEHOLDER PORTRAIT"));
    if (!look.caption.isEmpty()) {
        small.setBold(false);
        small.setPixelSize(static_cast<int>(w * 0.028));
        p.setFont(small);
        const QRectF foot(0, h * 0.95, w, h * 0.05);
        p.fillRect(foot, QColor(0, 0, 0, 150));
        p.setPen(Qt::white);
        p.drawText(foot, Qt::AlignCenter, p.fontMetrics().elidedText(look.caption, Qt::ElideRight, int(w * 0.95)));
    }
}

}  // namespace

QImage render(const QString& prompt, std::optional<qint64> seed, QSize size) {
    const Look look = look_for(prompt);
    // Without a seed the prompt itself seeds the details: the same prompt
    // always gives the same picture.
    const quint64 seed_value = seed ? static_cast<quint64>(*seed)
                                    : QCryptographicHash::hash(prompt.toUtf8(), QCryptographicHash::Sha1)
                                          .left(8)
                                          .toHex()
                                          .toULongLong(nullptr, 16);
    QRandomGenerator rng(static_cast<quint32>(seed_value ^ (seed_value >> 32)));

    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, look.background.lighter(125));
    sky.setColorAt(1, look.background.darker(140));
    p.fillRect(image.rect(), sky);
    draw_figure(p, look, rng, QSizeF(size));
    draw_marks(p, look, QSizeF(size));
    p.end();
    return image;
}

QByteArray encode(const QImage& image, const QByteArray& format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format == "jpeg" ? "JPEG" : "PNG", format == "jpeg" ? 90 : -1);
    return bytes;
}

}  // namespace placeholder_portrait
