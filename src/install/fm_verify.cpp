#include "install/fm_verify.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "install/fm_paths.h"

namespace fm_verify {
namespace {

const char* const INSTALL_MARKERS[] = {"steamapps\\common", "epic games", "windowsapps", "xboxgames", "program files"};

QString name_of(const QString& path) {
    return QFileInfo(path).fileName().toLower();
}

QString parent_of(const QString& path) {
    return QFileInfo(path).absolutePath();
}

bool holds(const QString& dir, const char* name) {
    return fm_paths::_holds(dir, QString::fromLatin1(name));
}

// Entries named "Football Manager 26*" (files too), by name ignoring case.
QStringList product_entries(const QString& dir) {
    QStringList out;
    const QDir d(dir);
    for (const QString& e : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (e.toLower().startsWith(QLatin1String("football manager 26"))) {
            out << d.filePath(e);
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return name_of(a) < name_of(b); });
    return out;
}

std::optional<QString> first_with_graphics(const QStringList& entries) {
    for (const QString& e : entries) {
        if (holds(e, "graphics")) {
            return e;
        }
    }
    return std::nullopt;
}

// The user folders of a Wine prefix's drive_c, Proton's "steamuser" first.
QStringList users_of(const QString& drive_c) {
    const QString users = fm_paths::_child(drive_c, QStringLiteral("users"));
    QStringList out;
    for (const QString& e : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        out << QDir(users).filePath(e);
    }
    std::stable_partition(out.begin(), out.end(),
                          [](const QString& u) { return name_of(u) == QLatin1String("steamuser"); });
    return out;
}

// A pick in a Wine prefix above the game's folders: the folder Steam makes
// for the game (compatdata/<appid>), its pfx, drive_c, drive_c/users or one
// user's folder. The edition's folder in the first user's Documents that has
// one: the one with graphics, else "Football Manager 26", else any variant.
std::optional<QString> from_prefix(const QString& p) {
    const QString parent = parent_of(p);
    const QString pfx = fm_paths::_child(p, QStringLiteral("pfx"));
    QStringList users;
    if (holds(pfx, "drive_c")) {
        users = users_of(fm_paths::_child(pfx, QStringLiteral("drive_c")));
    } else if (holds(p, "drive_c")) {
        users = users_of(fm_paths::_child(p, QStringLiteral("drive_c")));
    } else if (name_of(p) == QLatin1String("drive_c")) {
        users = users_of(p);
    } else if (name_of(p) == QLatin1String("users") && name_of(parent) == QLatin1String("drive_c")) {
        users = users_of(parent);
    } else if (name_of(parent) == QLatin1String("users") && name_of(parent_of(parent)) == QLatin1String("drive_c")) {
        users = {p};
    }
    for (const QString& user : users) {
        const QString si =
            fm_paths::_child(fm_paths::_child(user, QStringLiteral("Documents")), QStringLiteral("Sports Interactive"));
        QStringList entries = product_entries(si);
        entries.prepend(first_with_graphics(entries).value_or(QDir(si).filePath(fm_paths::FM_PRODUCT)));
        for (const QString& candidate : entries) {
            if (QFileInfo(candidate).isDir()) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

VerifyResult failure(const char* kind, const char* message) {
    return {false, std::nullopt, std::nullopt, QString::fromLatin1(kind), QString::fromLatin1(message), std::nullopt};
}

VerifyResult success(const QString& data_dir, const char* kind, const char* message, const char* fix) {
    VerifyResult r{true,
                   data_dir,
                   QDir(data_dir).filePath(QStringLiteral("graphics/faces")),
                   QString::fromLatin1(kind),
                   QString::fromLatin1(message),
                   std::nullopt};
    if (fix != nullptr) {
        r.fix = QString::fromLatin1(fix);
    }
    return r;
}

VerifyResult classify(const QString& p) {
    if (!QFileInfo::exists(p)) {
        return failure("missing", "verify_missing");
    }
    const QString windows_form = QString(p).replace(u'/', u'\\').toLower();
    const bool install_marker = std::any_of(std::begin(INSTALL_MARKERS), std::end(INSTALL_MARKERS),
                                            [&](const char* m) { return windows_form.contains(QLatin1String(m)); });
    if (holds(p, "fm.exe") || install_marker) {
        return failure("install_dir", "verify_install_dir");
    }
    const QString parent = parent_of(p);
    const QString grandparent = parent_of(parent);
    if (holds(p, "config.xml") && name_of(parent) == QLatin1String("faces") &&
        name_of(grandparent) == QLatin1String("graphics")) {
        return success(parent_of(grandparent), "pack_dir", "verify_ok_pack", "used_pack");
    }
    if (name_of(p) == QLatin1String("faces") && name_of(parent) == QLatin1String("graphics")) {
        return success(grandparent, "faces_dir", "verify_ok", "from_faces");
    }
    if (name_of(p) == QLatin1String("graphics") && (holds(p, "faces") || holds(parent, "games"))) {
        return success(parent, "graphics_dir", "verify_ok", "from_graphics");
    }
    if (holds(p, "graphics") && (name_of(parent) == QLatin1String("sports interactive") || holds(p, "games") ||
                                 holds(p, "settings") || holds(p, "editor data"))) {
        return success(p, "data_dir", "verify_ok", nullptr);
    }
    if (name_of(p) == QLatin1String("sports interactive")) {
        const QStringList entries = product_entries(p);
        if (!entries.isEmpty()) {
            return success(first_with_graphics(entries).value_or(entries.first()), "si_parent", "verify_ok",
                           "descended");
        }
    }
    const QString si = fm_paths::_child(p, QStringLiteral("Sports Interactive"));
    const QString candidate =
        first_with_graphics(product_entries(si)).value_or(QDir(si).filePath(fm_paths::FM_PRODUCT));
    if (QFileInfo::exists(candidate)) {
        return success(candidate, "documents", "verify_ok", "from_documents");
    }
    if (const auto inside = from_prefix(p)) {
        return success(*inside, "wine_prefix", "verify_ok", "from_prefix");
    }
    return failure("unknown", "verify_unknown");
}

// A drive root (the root plus at most nothing else) is never a data folder:
// picking D:\graphics\faces must not make the whole drive the target. The
// pick is absolute here, so a single component is always a root.
bool too_shallow(const QString& dir) {
    return QDir(dir).isRoot() || QDir::cleanPath(dir).split(u'/', Qt::SkipEmptyParts).isEmpty();
}

}  // namespace

VerifyResult verify_user_pick(const QString& picked) {
    if (picked.trimmed().isEmpty() || picked.contains(QChar(u'\0'))) {
        return failure("bad", "verify_bad_path");
    }
    const QString p = QDir::cleanPath(QFileInfo(picked).absoluteFilePath());
    VerifyResult r = classify(p);
    if (r.ok && too_shallow(*r.data_dir)) {
        return failure("unknown", "verify_unknown");
    }
    return r;
}

}  // namespace fm_verify
