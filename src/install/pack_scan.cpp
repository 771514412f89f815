#include "install/pack_scan.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "install/fm_paths.h"

namespace pack_scan {

QStringList _mapped_in(const QString& config, const QStringList& tokens) {
    QFile f(config);
    if (tokens.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A record names its picture by `from` and the person it shows by the
    // folder in `to`; either one naming the token maps the person.
    std::vector<QByteArrayMatcher> needles;
    qsizetype longest = 0;
    for (const QString& t : tokens) {
        for (const QByteArray& n : {"from=\"" + t.toUtf8() + '"', "pictures/person/" + t.toUtf8() + '/'}) {
            longest = std::max(longest, n.size());
            needles.emplace_back(n);
        }
    }
    std::vector<bool> found(tokens.size(), false);
    qsizetype left = tokens.size();
    // A needle split across two pieces is whole in the next buffer, whose
    // start carries the last bytes of the one before; the carry is shorter
    // than any needle, so nothing is found twice.
    const qsizetype carry = longest - 1;
    QByteArray buf(fm_paths::READ_PIECE + carry, Qt::Uninitialized);
    qsizetype kept = 0;
    while (left > 0) {
        const qint64 n = f.read(buf.data() + kept, fm_paths::READ_PIECE);
        if (n <= 0) {
            break;
        }
        const qsizetype len = kept + n;
        for (size_t i = 0; i < needles.size(); ++i) {
            const size_t token = i / 2;
            if (!found[token] && needles[i].indexIn(buf.constData(), len) >= 0) {
                found[token] = true;
                --left;
            }
        }
        kept = std::min(carry, len);
        std::memmove(buf.data(), buf.constData() + len - kept, kept);
    }
    QStringList out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (found[i]) {
            out << tokens[i];
        }
    }
    return out;
}

std::vector<PackHit> packs_mapping(const QString& root, const QStringList& tokens, const QString& skip) {
    std::vector<PackHit> hits;
    const QString skip_abs = skip.isEmpty() ? QString() : QFileInfo(skip).absoluteFilePath();
    const QDir base(root);
    for (const QString& cfg : fm_paths::_iter_config_xml(root)) {
        if (!skip_abs.isEmpty() && QFileInfo(cfg).absoluteFilePath() == skip_abs) {
            continue;
        }
        QStringList mapped = _mapped_in(cfg, tokens);
        if (mapped.isEmpty()) {
            continue;
        }
        const QFileInfo info(cfg);
        hits.push_back({cfg, info.dir().dirName(), base.relativeFilePath(info.absolutePath()), std::move(mapped)});
    }
    return hits;
}

}  // namespace pack_scan
