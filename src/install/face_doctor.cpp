#include "install/face_doctor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include "client/face_library.h"
#include "common/json_file.h"
#include "common/user_paths.h"
#include "game/fm26_prefs.h"
#include "i18n/i18n.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/pack_scan.h"
#include "platform/process.h"

namespace face_doctor {
namespace {

using i18n::tr;

std::string s(const QString& q) {
    return q.toStdString();
}

QString quoted_list(const QStringList& l) {
    QStringList q;
    for (const QString& x : l) {
        q << QStringLiteral("“%1”").arg(x);
    }
    return q.join(QStringLiteral(", "));
}

QString local_time(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Finding finding(const char* code) {
    Finding f;
    f.code = QString::fromLatin1(code);
    return f;
}

Finding undecided(const char* code, const QString& text) {
    Finding f = finding(code);
    f.decided = false;
    f.text = text;
    return f;
}

// What the checks share: the pack they look into and what it maps.
struct Target {
    QString graphics;
    QString config;  // empty when there is no pack yet
    QString pack_name;
    std::optional<QByteArray> bytes;  // the configuration, when it could be read
    bool complete = false;
    QStringList mapped;               // the person's tokens mapped in it
    std::vector<qint64> image_times;  // modification times of the mapped images that are fine
};

Finding check_data_folder(const fm_paths::DataDir& dd) {
    Finding f = finding("data_folder");
    const bool exists = QFileInfo(dd.data_dir).isDir();
    f.ok = exists;
    const i18n::Values v{{QStringLiteral("path"), QDir::toNativeSeparators(dd.data_dir)},
                         {QStringLiteral("source"), dd.source_of_truth}};
    f.text = tr(exists ? QStringLiteral("doc_data_ok") : QStringLiteral("doc_data_missing"), v);
    if (!exists) {
        f.fix = tr(QStringLiteral("doc_data_fix"));
    }
    f.details = {{"data_dir", s(dd.data_dir)},
                 {"source_of_truth", s(dd.source_of_truth)},
                 {"exists", exists},
                 {"warnings", json_file::strings(dd.warnings)}};
    return f;
}

Finding check_pack(Target& t) {
    Finding f = finding("pack");
    const QString faces = fm_paths::_child(t.graphics, QStringLiteral("faces"));
    const auto pack = fm_paths::_find_target_pack(faces, t.graphics);
    if (!pack) {
        // Only the installer creates the own pack; until then nothing can show.
        f.text = tr(QStringLiteral("doc_pack_none"), {{QStringLiteral("pack"), fm_paths::OWN_PACK_NAME}});
        f.fix = tr(QStringLiteral("doc_map_fix_generate"));
        f.details = {{"pack_name", s(fm_paths::OWN_PACK_NAME)}, {"exists", false}};
        return f;
    }
    t.config = pack->config;
    t.pack_name = pack->pack_name;
    t.bytes = json_file::read_bytes(t.config);
    t.complete = t.bytes && (t.bytes->contains("</list>") || t.bytes->contains("</record>"));
    f.ok = t.complete;
    const i18n::Values v{{QStringLiteral("pack"), t.pack_name}};
    f.text = tr(f.ok ? QStringLiteral("doc_pack_ok") : QStringLiteral("doc_pack_bad"), v);
    if (!f.ok) {
        f.fix = tr(QStringLiteral("doc_pack_fix"));
    }
    f.details = {{"config", s(t.config)},
                 {"pack_name", s(t.pack_name)},
                 {"record_count", pack->record_count},
                 {"readable", t.bytes.has_value()},
                 {"complete", t.complete}};
    return f;
}

std::optional<QString> saved_face(qint64 uid, const Options& options) {
    const QString dir = options.library_dir.value_or(user_paths::face_library_dir());
    for (const auto& [id, player] : face_library::generated_players(dir)) {
        if (id == uid && !player.variants.isEmpty()) {
            return player.variants.front().path;
        }
    }
    return std::nullopt;
}

void offer_install(Finding& f, const std::optional<QString>& saved) {
    f.fix = tr(saved ? QStringLiteral("doc_map_fix_saved") : QStringLiteral("doc_map_fix_generate"));
    f.action = saved ? Action::install_saved : Action::generate;
}

Finding check_mapping(qint64 uid, Target& t, const std::optional<QString>& saved) {
    const QStringList tokens = fm_installer::tokens_for(uid);
    if (!t.config.isEmpty() && !t.bytes) {
        return undecided("mapping", tr(QStringLiteral("doc_no_pack_to_read")));
    }
    Finding f = finding("mapping");
    QStringList missing;
    if (t.bytes) {
        const QSet<QString> mapped = fm_installer::_mapped_tokens(*t.bytes);
        for (const QString& token : tokens) {
            (mapped.contains(token) ? t.mapped : missing) << token;
        }
    } else {
        missing = tokens;
    }
    // Read-only: without a pack there is nothing of ours, and no resolution may create one.
    const QSet<QString> owned = t.config.isEmpty() ? QSet<QString>{} : fm_installer::owned_tokens(t.config);
    QStringList ours;
    for (const QString& token : t.mapped) {
        if (owned.contains(token)) {
            ours << token;
        }
    }
    f.ok = missing.isEmpty();
    f.text =
        f.ok ? tr(QStringLiteral("doc_map_ok"), {{QStringLiteral("tokens"), t.mapped.join(QStringLiteral(", "))}})
             : tr(QStringLiteral("doc_map_missing"), {{QStringLiteral("tokens"), missing.join(QStringLiteral(", "))}});
    if (!f.ok) {
        offer_install(f, saved);
    }
    f.details = {{"tokens", json_file::strings(tokens)},
                 {"mapped", json_file::strings(t.mapped)},
                 {"missing", json_file::strings(missing)},
                 {"owned", json_file::strings(ours)}};
    if (saved) {
        f.details["saved_face"] = s(*saved);
    }
    return f;
}

Finding check_images(Target& t, const std::optional<QString>& saved) {
    if (t.mapped.isEmpty()) {
        return undecided("image", tr(QStringLiteral("doc_img_none")));
    }
    Finding f = finding("image");
    const QDir pack = QFileInfo(t.config).dir();
    QStringList problems;
    ojson images = ojson::array();
    for (const QString& token : t.mapped) {
        const QString path = pack.filePath(token + QStringLiteral(".png"));
        const QFileInfo info(path);
        ojson image = {{"token", s(token)}, {"path", s(path)}, {"exists", info.isFile()}};
        const i18n::Values file{{QStringLiteral("file"), QDir::toNativeSeparators(path)}};
        if (!info.isFile()) {
            problems << tr(QStringLiteral("doc_img_missing"), file);
        } else {
            QImageReader reader(path);
            // The header alone can lie: only a full decode shows the game can read it.
            const QImage decoded = reader.read();
            if (decoded.isNull()) {
                problems << tr(QStringLiteral("doc_img_unreadable"), file);
                image["decodes"] = false;
            } else {
                image["decodes"] = true;
                image["width"] = decoded.width();
                image["height"] = decoded.height();
                if (decoded.size() != fm_installer::PORTRAIT_SIZE) {
                    problems << tr(QStringLiteral("doc_img_size"),
                                   {{QStringLiteral("file"), file.value(QStringLiteral("file"))},
                                    {QStringLiteral("w"), QString::number(decoded.width())},
                                    {QStringLiteral("h"), QString::number(decoded.height())}});
                } else {
                    t.image_times.push_back(info.lastModified().toMSecsSinceEpoch());
                }
            }
        }
        images.push_back(image);
    }
    f.ok = problems.isEmpty();
    f.text = f.ok ? tr(QStringLiteral("doc_img_ok")) : problems.join(QStringLiteral("; "));
    if (!f.ok) {
        f.fix = tr(QStringLiteral("doc_img_fix"));
        if (saved) {
            f.action = Action::install_saved;
        }
    }
    f.details = {{"images", images}};
    return f;
}

Finding check_conflict(qint64 uid, const Target& t) {
    Finding f = finding("conflict");
    const auto hits = pack_scan::packs_mapping(t.graphics, fm_installer::tokens_for(uid), t.config);
    ojson packs = ojson::array();
    QStringList names;
    for (const auto& hit : hits) {
        packs.push_back({{"pack_name", s(hit.pack_name)},
                         {"folder", s(hit.folder)},
                         {"config", s(hit.config)},
                         {"tokens", json_file::strings(hit.tokens)}});
        names << hit.folder;
    }
    f.ok = hits.empty();
    if (f.ok) {
        f.text = tr(QStringLiteral("doc_conflict_ok"));
    } else {
        const i18n::Values v{{QStringLiteral("packs"), quoted_list(names)}};
        f.text = tr(QStringLiteral("doc_conflict_found"), v);
        f.fix = tr(QStringLiteral("doc_conflict_fix"), v);
    }
    f.details = {{"packs", packs}};
    return f;
}

Finding check_preferences(qint64 uid, bool game_running) {
    const fm26_prefs::ToggleState state = fm26_prefs::read_toggles();
    const std::optional<qint64> values[] = {state.newgen_portraits, state.regenerate_images, state.show_unique_ids};
    ojson v = ojson::object();
    for (size_t i = 0; i < fm26_prefs::TOGGLES.size(); ++i) {
        v[fm26_prefs::TOGGLES[i].tag] = values[i] ? ojson(*values[i]) : ojson(nullptr);
    }
    ojson details = {{"values", v}, {"game_running", game_running}};
    if (state.edition) {
        details["edition"] = s(*state.edition);
    }
    // Custom pictures replace generated faces only with "regenerate images";
    // a regen's face is also hidden without pre-generated newgen portraits.
    // The unique ids in the title bar only help reading the screen.
    std::vector<size_t> relevant{1};
    if (fm_installer::is_regen(uid)) {
        relevant.insert(relevant.begin(), 0);
    }
    QStringList hides;
    QStringList hide_tags;
    bool unknown = !state.edition.has_value();
    for (size_t i : relevant) {
        if (!values[i]) {
            unknown = true;
        } else if (*values[i] != 1) {
            hides << QString::fromUtf8(fm26_prefs::TOGGLES[i].label);
            hide_tags << QString::fromLatin1(fm26_prefs::TOGGLES[i].tag);
        }
    }
    details["hides"] = json_file::strings(hide_tags);
    Finding f = finding("preferences");
    if (!hides.isEmpty()) {
        f.text = tr(QStringLiteral("doc_prefs_off"), {{QStringLiteral("names"), quoted_list(hides)}});
    } else if (unknown) {
        f = undecided("preferences", tr(QStringLiteral("doc_prefs_unknown")));
    } else {
        f.ok = true;
        f.text = tr(QStringLiteral("doc_prefs_ok"));
    }
    if (!f.ok) {
        f.fix = tr(QStringLiteral("doc_prefs_fix"));
        f.action = Action::enable_preferences;
    }
    f.details = details;
    return f;
}

Finding check_restart(const std::vector<int>& pids, const Target& t) {
    ojson games = ojson::array();
    std::vector<std::optional<std::int64_t>> starts;
    for (int pid : pids) {
        const auto started = process::start_time_ms(pid);
        ojson g = {{"pid", pid}};
        if (started) {
            g["started"] = s(QDateTime::fromMSecsSinceEpoch(*started).toUTC().toString(Qt::ISODateWithMs));
        }
        games.push_back(g);
        starts.push_back(started);
    }
    ojson details = {{"running", !pids.empty()}, {"games", games}};
    std::optional<qint64> installed;
    if (!t.image_times.empty()) {
        installed = *std::max_element(t.image_times.begin(), t.image_times.end());
        details["installed"] = s(QDateTime::fromMSecsSinceEpoch(*installed).toUTC().toString(Qt::ISODateWithMs));
    }
    Finding f = finding("restart");
    if (pids.empty()) {
        f.ok = true;
        f.text = tr(QStringLiteral("doc_restart_closed"));
    } else if (!installed) {
        f = undecided("restart", tr(QStringLiteral("doc_restart_no_face")));
    } else if (std::any_of(starts.begin(), starts.end(), [&](const auto& st) { return st && *st < *installed; })) {
        f.text = tr(QStringLiteral("doc_restart_needed"), {{QStringLiteral("time"), local_time(*installed)}});
        f.fix = tr(QStringLiteral("doc_restart_fix"));
        f.action = Action::restart_game;
    } else if (std::any_of(starts.begin(), starts.end(), [](const auto& st) { return !st; })) {
        f = undecided("restart", tr(QStringLiteral("doc_restart_unknown")));
    } else {
        f.ok = true;
        f.text = tr(QStringLiteral("doc_restart_ok"));
    }
    f.details = details;
    return f;
}

}  // namespace

Report diagnose(qint64 uid, const Options& options) {
    Report r;
    r.uid = uid;
    const fm_paths::DataDir dd = fm_paths::_resolve_data_dir();
    Target t;
    t.graphics = fm_paths::_child(dd.data_dir, QStringLiteral("graphics"));
    const std::vector<int> pids = options.game_pids.value_or(process::pids_by_name({"fm.exe", "fm"}));
    const std::optional<QString> saved = saved_face(uid, options);

    r.findings << check_data_folder(dd);
    r.findings << check_pack(t);
    r.findings << check_mapping(uid, t, saved);
    r.findings << check_images(t, saved);
    r.findings << check_conflict(uid, t);
    r.findings << check_preferences(uid, !pids.empty());
    r.findings << check_restart(pids, t);
    return r;
}

const Finding* find(const Report& report, const QString& code) {
    for (const Finding& f : report.findings) {
        if (f.code == code) {
            return &f;
        }
    }
    return nullptr;
}

QString action_name(Action action) {
    switch (action) {
        case Action::install_saved:
            return QStringLiteral("install_saved");
        case Action::generate:
            return QStringLiteral("generate");
        case Action::enable_preferences:
            return QStringLiteral("enable_preferences");
        case Action::restart_game:
            return QStringLiteral("restart_game");
        case Action::none:
            break;
    }
    return {};
}

ojson to_json(const Report& report) {
    ojson findings = ojson::array();
    for (const Finding& f : report.findings) {
        ojson o = {{"code", s(f.code)}, {"ok", f.ok}, {"decided", f.decided}, {"text", s(f.text)}};
        if (!f.fix.isEmpty()) {
            o["fix"] = s(f.fix);
        }
        if (f.action != Action::none) {
            o["action"] = s(action_name(f.action));
        }
        o["details"] = f.details;
        findings.push_back(o);
    }
    return {{"uid", report.uid}, {"findings", findings}};
}

}  // namespace face_doctor
