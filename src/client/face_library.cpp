#include "client/face_library.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace face_library {

QString _safe_name(const std::optional<QString>& name) {
    QString s = name.value_or(QString());
    if (s.isEmpty()) {
        s = QStringLiteral("player");
    }
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    s.replace(other, QStringLiteral("_"));
    while (s.startsWith(QLatin1Char('_'))) {
        s.remove(0, 1);
    }
    while (s.endsWith(QLatin1Char('_'))) {
        s.chop(1);
    }
    s = s.left(40);
    return s.isEmpty() ? QStringLiteral("player") : s;
}

std::optional<QString> save_backup(const QString& dir, const QByteArray& image, qint64 uid,
                                   const std::optional<QString>& name, const QDateTime& now) {
    if (!QDir().mkpath(dir)) {
        return std::nullopt;
    }
    const bool png = image.size() >= 4 && static_cast<unsigned char>(image[0]) == 0x89 && image.mid(1, 3) == "PNG";
    const QString file = QStringLiteral("%1_%2_%3.%4")
                             .arg(uid)
                             .arg(_safe_name(name), now.toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                  png ? QStringLiteral("png") : QStringLiteral("jpg"));
    const QString path = QDir(dir).filePath(file);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(image) != image.size() || !f.flush()) {
        f.close();
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

QList<QPair<qint64, GeneratedPlayer>> generated_players(const QString& dir) {
    QList<QPair<qint64, GeneratedPlayer>> groups;
    const QDir folder(dir);
    if (!folder.exists()) {
        return groups;
    }
    // The middle text runs to the last "_" that a valid time stamp follows.
    static const QRegularExpression re(QStringLiteral("^([0-9]+)_(.*)_([0-9]{8}-[0-9]{6})\\.(png|jpg)$"));
    QStringList files;
    for (const char* pattern : {"*.png", "*.jpg"}) {
        files << folder.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name);
    }
    for (const QString& file : files) {
        const auto m = re.match(file);
        bool ok = false;
        const qint64 uid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok) {
            continue;
        }
        const QString middle = m.captured(2).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
        auto it = std::find_if(groups.begin(), groups.end(), [uid](const auto& g) { return g.first == uid; });
        if (it == groups.end()) {
            groups.append(qMakePair(uid, GeneratedPlayer{}));
            it = groups.end() - 1;
        }
        if (!it->second.name && !middle.isEmpty()) {
            it->second.name = middle;
        }
        it->second.variants.append({folder.filePath(file), m.captured(3)});
    }
    for (auto& group : groups) {
        std::stable_sort(group.second.variants.begin(), group.second.variants.end(),
                         [](const Variant& a, const Variant& b) { return a.ts > b.ts; });
    }
    return groups;
}

}  // namespace face_library
