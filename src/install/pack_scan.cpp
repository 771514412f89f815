#include "install/pack_scan.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "install/fm_paths.h"

namespace pack_scan {

namespace {

const QByteArray FROM = QByteArrayLiteral("from=\"");
const QByteArray PERSON = QByteArrayLiteral("pictures/person/");

// A record names its picture by `from` and the person it shows by the folder
// in `to`; either one naming the token maps the person.
bool maps_at(const char* b, qsizetype len, qsizetype at, const QByteArray& token) {
    if (at < 0 || at + token.size() >= len || std::memcmp(b + at, token.constData(), token.size()) != 0) {
        return false;
    }
    const char end = b[at + token.size()];
    const auto preceded = [&](const QByteArray& by) {
        return at >= by.size() && std::memcmp(b + at - by.size(), by.constData(), by.size()) == 0;
    };
    return (end == '"' && preceded(FROM)) || (end == '/' && preceded(PERSON));
}

// The tokens searched through one anchor: the shortest of them that ends
// every one (a regen's bare uid ends its "r-" form), so one pass finds both.
struct Group {
    QByteArrayMatcher anchor;
    qsizetype anchor_size = 0;
    std::vector<std::pair<QByteArray, qsizetype>> tokens;  // token, index asked
};

std::vector<Group> groups_of(const QStringList& tokens) {
    std::vector<QByteArray> bytes;
    for (const QString& t : tokens) {
        bytes.push_back(t.toUtf8());
    }
    std::vector<Group> groups;
    std::vector<QByteArray> anchors;
    for (size_t i = 0; i < bytes.size(); ++i) {
        QByteArray anchor = bytes[i];
        for (const QByteArray& other : bytes) {
            if (!other.isEmpty() && other.size() < anchor.size() && bytes[i].endsWith(other)) {
                anchor = other;
            }
        }
        const auto at = std::find(anchors.begin(), anchors.end(), anchor);
        if (at == anchors.end()) {
            anchors.push_back(anchor);
            groups.push_back({QByteArrayMatcher(anchor), anchor.size(), {}});
        }
        groups[static_cast<size_t>(std::distance(anchors.begin(), std::find(anchors.begin(), anchors.end(), anchor)))]
            .tokens.emplace_back(bytes[i], static_cast<qsizetype>(i));
    }
    return groups;
}

}  // namespace

QStringList _mapped_in(const QString& config, const QStringList& tokens) {
    QFile f(config);
    if (tokens.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<Group> groups = groups_of(tokens);
    qsizetype longest = 0;
    for (const QString& t : tokens) {
        longest = std::max(longest, PERSON.size() + t.toUtf8().size() + 1);
    }
    std::vector<bool> found(tokens.size(), false);
    qsizetype left = tokens.size();
    // A record split across two pieces is whole in the next buffer, whose
    // start carries the last bytes of the one before.
    const qsizetype carry = longest - 1;
    QByteArray buf(fm_paths::READ_PIECE + carry, Qt::Uninitialized);
    qsizetype kept = 0;
    while (left > 0) {
        const qint64 n = f.read(buf.data() + kept, fm_paths::READ_PIECE);
        if (n <= 0) {
            break;
        }
        const qsizetype len = kept + n;
        const char* b = buf.constData();
        for (Group& g : groups) {
            for (qsizetype p = g.anchor.indexIn(b, len); p >= 0 && left > 0; p = g.anchor.indexIn(b, len, p + 1)) {
                for (const auto& [token, index] : g.tokens) {
                    if (!found[index] && maps_at(b, len, p + g.anchor_size - token.size(), token)) {
                        found[index] = true;
                        --left;
                    }
                }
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

QString _graphics_of(const QString& config) {
    QDir dir = QFileInfo(config).absoluteDir();
    while (!dir.isRoot()) {
        if (dir.dirName().compare(QLatin1String("graphics"), Qt::CaseInsensitive) == 0) {
            return dir.absolutePath();
        }
        if (!dir.cdUp()) {
            break;
        }
    }
    return {};
}

QStringList other_packs(const QString& config, const QStringList& tokens) {
    const QString graphics = _graphics_of(config);
    QStringList out;
    if (graphics.isEmpty()) {
        return out;
    }
    for (const PackHit& hit : packs_mapping(graphics, tokens, config)) {
        out << hit.folder;
    }
    return out;
}

}  // namespace pack_scan
