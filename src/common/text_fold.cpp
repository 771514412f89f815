#include "common/text_fold.h"

#include <QList>

namespace text_fold {

QString fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    out.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::combiningClass(c) != 0) {
            continue;
        }
        switch (c) {
            case U'ø':
                out += QLatin1Char('o');
                break;
            case U'ł':
                out += QLatin1Char('l');
                break;
            case U'đ':
            case U'ð':
                out += QLatin1Char('d');
                break;
            case U'þ':
                out += QStringLiteral("th");
                break;
            case U'æ':
                out += QStringLiteral("ae");
                break;
            case U'œ':
                out += QStringLiteral("oe");
                break;
            case U'ß':
                out += QStringLiteral("ss");
                break;
            case U'ı':
                out += QLatin1Char('i');
                break;
            default:
                out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

}  // namespace text_fold
