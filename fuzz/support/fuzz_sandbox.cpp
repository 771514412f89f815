#include "fuzz_sandbox.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace fuzz_sandbox {
namespace {

// Plain storage: the clean-up at exit runs after the static QStrings are gone.
char g_root[4096];

QString make_root() {
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // The folders of runs that ended in a finding are left for a look; a
    // later run clears those whose process is gone.
    for (const QFileInfo& old : QDir(base).entryInfoList({QStringLiteral("kovral-fuzz-*")}, QDir::Dirs)) {
        const QString pid = old.fileName().mid(12);
        if (!QFileInfo::exists(QStringLiteral("/proc/") + pid)) {
            QDir(old.filePath()).removeRecursively();
        }
    }
    const QString dir = QStringLiteral("%1/kovral-fuzz-%2").arg(base).arg(::getpid());
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const QString sub = dir + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(sub);
        ::setenv(name, QFile::encodeName(sub).constData(), 1);
    }
    // No Wine prefix of the developer's may answer for the game's user.
    ::setenv("WINEPREFIX", QFile::encodeName(dir + QStringLiteral("/no-prefix")).constData(), 1);
    ::unsetenv("STEAM_COMPAT_DATA_PATH");
    std::snprintf(g_root, sizeof g_root, "%s", QFile::encodeName(dir).constData());
    std::atexit([] { QDir(QFile::decodeName(g_root)).removeRecursively(); });
    return dir;
}

// Nothing outside the sandbox is ever emptied or written by a target.
void require_inside(const QString& file) {
    const QString clean = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (!clean.startsWith(root() + QLatin1Char('/'))) {
        fail("a target tried to change a file outside its sandbox", file.toUtf8());
    }
}

}  // namespace

const QString& root() {
    static const QString dir = make_root();
    return dir;
}

// The variables are set before any target runs, before the first path of the
// code under test is computed.
[[maybe_unused]] static const QString& g_made_at_start = root();

QString path(const QString& relative) {
    return root() + QLatin1Char('/') + relative;
}

void reset_dir(const QString& dir) {
    require_inside(dir);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

void write(const QString& file, const QByteArray& bytes) {
    require_inside(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        fail("the sandbox cannot write a file", file.toUtf8());
    }
}

std::optional<QByteArray> read(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return f.readAll();
}

QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

std::pair<QByteArray, QByteArray> split(const QByteArray& input, char separator) {
    const qsizetype at = input.indexOf(separator);
    if (at < 0) {
        return {input, {}};
    }
    return {input.left(at), input.mid(at + 1)};
}

void fail(const char* what, const QByteArray& detail) {
    std::fprintf(stderr, "\n== broken promise: %s\n%s\n", what,
                 detail.toPercentEncoding(" /:{}\"=<>[]_-.,").constData());
    std::abort();
}

}  // namespace fuzz_sandbox
