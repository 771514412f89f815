// kovral-diag: the game data folder, the target pack, folder pick
// verification and the installation, counting and purge of faces.
#include <QFile>
#include <algorithm>

#include "common/errors.h"
#include "common/json_file.h"
#include "diag_args.h"
#include "diag_registry.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/fm_verify.h"
#include "install/pack_scan.h"

namespace diag_install {
namespace {

const char* const HELP =
    "  data-dir                                  the data folder, its source and warnings\n"
    "  resolve                                   the full resolution with the target pack\n"
    "  verify-pick DIR                           classify a folder the user picked\n"
    "  override save DIR | clear | show          the confirmed data folder\n"
    "  format-portrait IN OUT                    write the 260x310 portrait PNG\n"
    "  tokens UID                                the picture ids of a person\n"
    "  install UID IMAGE [--config PATH]         install a face\n"
    "  count [--config PATH]                     faces the application installed\n"
    "  purge [--config PATH] [--keep-images]     remove the application's faces\n"
    "  existing-tokens [--config PATH]           tokens mapped in the pack\n"
    "  owned-tokens [--config PATH]              tokens this installation wrote into the pack\n";

using diag_args::Args;
using diag_args::print;
using diag_args::UsageError;

std::string s(const QString& q) {
    return q.toStdString();
}

ojson sorted(const QSet<QString>& set) {
    QStringList l(set.begin(), set.end());
    std::sort(l.begin(), l.end());
    return json_file::strings(l);
}

qint64 parse_uid(const QString& word) {
    bool ok = false;
    const qint64 uid = word.toLongLong(&ok);
    if (!ok || uid < 0) {
        throw UsageError("UID must be a non-negative integer, got " + s(word));
    }
    return uid;
}

ojson to_json(const fm_paths::Resolution& r) {
    ojson out = {{"data_dir", s(r.data_dir)},
                 {"faces_dir", s(r.faces_dir)},
                 {"target_config", s(r.target_config)},
                 {"pack_name", s(r.pack_name)},
                 {"record_count", r.record_count},
                 {"needs_restart", r.needs_restart},
                 {"created_own_pack", r.created_own_pack},
                 {"source_of_truth", s(r.source_of_truth)}};
    if (r.fm_running) {
        out["fm_running"] = *r.fm_running;
    }
    out["warnings"] = json_file::strings(r.warnings);
    return out;
}

ojson to_json(const fm_verify::VerifyResult& r) {
    ojson out = {{"ok", r.ok}};
    if (r.data_dir) {
        out["data_dir"] = s(*r.data_dir);
    }
    if (r.faces_dir) {
        out["faces_dir"] = s(*r.faces_dir);
    }
    out["kind"] = s(r.kind);
    out["message"] = s(r.message);
    if (r.fix) {
        out["fix"] = s(*r.fix);
    }
    return out;
}

ojson to_json(const fm_installer::InstallResult& r) {
    ojson out = {{"uid", r.uid}, {"token", s(r.token)}, {"regen", r.regen}};
    if (r.image) {
        out["image"] = s(*r.image);
    }
    out["config"] = s(r.config);
    out["pack_name"] = s(r.pack_name);
    out["mapping_added"] = r.mapping_added;
    out["created_own_pack"] = r.created_own_pack;
    out["skipped_foreign"] = r.skipped_foreign;
    out["needs_restart"] = r.needs_restart;
    if (!r.conflicts.isEmpty()) {
        out["conflicts"] = json_file::strings(r.conflicts);
    }
    return out;
}

ojson override_json() {
    const auto o = fm_paths::load_override();
    return o ? ojson{{"data_dir", s(*o)}} : ojson::object();
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw OperationError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    }
    return f.readAll();
}

std::optional<int> run(const QString& command, const QStringList& words) {
    const Args args = diag_args::parse(words, {QStringLiteral("config")});
    const std::optional<QString> config = args.option(QStringLiteral("config"));
    try {
        if (command == QLatin1String("data-dir")) {
            const auto d = fm_paths::_resolve_data_dir();
            print({{"data_dir", s(d.data_dir)},
                   {"source_of_truth", s(d.source_of_truth)},
                   {"warnings", json_file::strings(d.warnings)}});
            return 0;
        }
        if (command == QLatin1String("resolve")) {
            print(to_json(fm_paths::resolve()));
            return 0;
        }
        if (command == QLatin1String("verify-pick")) {
            print(to_json(fm_verify::verify_user_pick(args.at(0, "DIR"))));
            return 0;
        }
        if (command == QLatin1String("override")) {
            const QString action = args.at(0, "save, clear or show");
            if (action == QLatin1String("save")) {
                fm_paths::save_override(args.at(1, "DIR"));
            } else if (action == QLatin1String("clear")) {
                fm_paths::clear_override();
            } else if (action != QLatin1String("show")) {
                throw UsageError("override save DIR | clear | show");
            }
            print(override_json());
            return 0;
        }
        if (command == QLatin1String("format-portrait")) {
            const QString in = args.at(0, "IN");
            const QString out = args.at(1, "OUT");
            const QImage img = fm_installer::format_portrait(read_file(in));
            if (!img.save(out, "PNG")) {
                throw OperationError(QStringLiteral("cannot write %1").arg(out));
            }
            print({{"width", img.width()}, {"height", img.height()}});
            return 0;
        }
        if (command == QLatin1String("tokens")) {
            const qint64 uid = parse_uid(args.at(0, "UID"));
            print({{"token", s(fm_installer::token_for(uid))},
                   {"tokens", json_file::strings(fm_installer::tokens_for(uid))},
                   {"regen", fm_installer::is_regen(uid)}});
            return 0;
        }
        if (command == QLatin1String("install")) {
            const qint64 uid = parse_uid(args.at(0, "UID"));
            const QString image = args.at(1, "IMAGE");
            fm_installer::InstallResult r = fm_installer::install_face(uid, read_file(image), config);
            // As the application tells it.
            r.conflicts = pack_scan::other_packs(r.config, fm_installer::tokens_for(uid));
            print(to_json(r));
            return 0;
        }
        if (command == QLatin1String("count")) {
            print({{"count", fm_installer::count_generated(config)}});
            return 0;
        }
        if (command == QLatin1String("purge")) {
            const auto r = fm_installer::purge_generated(config, !args.has(QStringLiteral("keep-images")));
            print({{"removed_config", r.removed_config},
                   {"deleted_files", r.deleted_files},
                   {"skipped_foreign", r.skipped_foreign},
                   {"backup", s(r.backup)},
                   {"config", s(r.config)}});
            return 0;
        }
        if (command == QLatin1String("existing-tokens")) {
            print(sorted(fm_installer::existing_face_tokens(config)));
            return 0;
        }
        if (command == QLatin1String("owned-tokens")) {
            print(sorted(fm_installer::owned_tokens(config)));
            return 0;
        }
    } catch (const OperationError& e) {
        print({{"error", e.what()}});
        return 1;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_install
