// The face library's file names as the fuzzer makes them (one name a line):
// grouped by uid, the variants dated by the time in the name. Only files of
// the folder are reported, each under one uid.
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "client/face_library.h"
#include "fuzz_sandbox.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = path(QStringLiteral("library"));
    reset_dir(dir);
    int made = 0;
    for (const QByteArray& name : bytes(data, size).split('\n')) {
        // Names the file system can hold: UTF-8, as the folder's names are to Qt.
        if (made == 16 || name.isEmpty() || name.size() > 200 || name.contains('/') || name.contains('\0') ||
            name == "." || name == ".." || QString::fromUtf8(name).toUtf8() != name) {
            continue;
        }
        write(dir + QLatin1Char('/') + QFile::decodeName(name), "x");
        ++made;
    }
    QDir().mkpath(dir + QStringLiteral("/123_sub_20250101-120000.png"));  // a folder is never a face

    QSet<qint64> seen;
    for (const auto& [uid, player] : face_library::generated_players(dir)) {
        check(!seen.contains(uid), "one uid reported twice");
        seen.insert(uid);
        check(!player.variants.isEmpty(), "a person without a variant");
        for (const face_library::Variant& v : player.variants) {
            check(QFileInfo(v.path).isFile(), "a variant that is not a file of the library", v.path.toUtf8());
        }
    }
    return 0;
}
