// kovral-diag: the client facade's own operations.
#include <QFile>

#include "client/api_client.h"
#include "diag_args.h"
#include "diag_registry.h"

namespace diag_client {
namespace {

const char* const HELP =
    "  current-player                            the person on screen (bridge file, then screen)\n"
    "  players [--refresh]                       every loaded person\n"
    "  summary UID [NAME]                        the player summary\n"
    "  team UID                                  the squad with who has a face\n"
    "  demo-cust UID NAME [--overrides JSON]     both portrait records and the prompt fields\n"
    "  save-backup IMAGE UID NAME                back an image up in the face library\n"
    "  generated-players                         the face library per person\n"
    "  club-from-screen                          the club name in the game window\n";

using diag_args::print;
using diag_args::UsageError;

void put(ojson& o, const char* key, const std::optional<QString>& v) {
    if (v) {
        o[key] = v->toStdString();
    }
}

qint64 uid_arg(const diag_args::Args& args, qsizetype index = 0) {
    bool ok = false;
    const qint64 uid = args.at(index, "UID").toLongLong(&ok);
    if (!ok) {
        throw UsageError("UID must be a number");
    }
    return uid;
}

std::optional<int> run(const QString& command, const QStringList& words) {
    static const QStringList mine = {QStringLiteral("current-player"),    QStringLiteral("players"),
                                     QStringLiteral("summary"),           QStringLiteral("team"),
                                     QStringLiteral("demo-cust"),         QStringLiteral("save-backup"),
                                     QStringLiteral("generated-players"), QStringLiteral("club-from-screen")};
    // Making the client mints a wallet id and writes config.json: only the
    // commands that use it may do that.
    if (!mine.contains(command)) {
        return std::nullopt;
    }
    const diag_args::Args args = diag_args::parse(words, {QStringLiteral("overrides")});
    const VisarroClient client;
    if (command == QLatin1String("current-player")) {
        const fm26_live::PlayerInfo p = client.current_player();
        ojson o = ojson::object();
        if (p.uid) {
            o["uid"] = *p.uid;
        }
        put(o, "name", p.name);
        put(o, "via", p.via);
        put(o, "resolved_via", p.resolved_via);
        put(o, "error", p.error);
        put(o, "hint", p.hint);
        print(o);
        return 0;
    }
    if (command == QLatin1String("players")) {
        ojson out = ojson::array();
        for (const auto& [uid, name] : client.list_players(args.has(QStringLiteral("refresh")))) {
            out.push_back({uid, name.toStdString()});
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("summary")) {
        const qint64 uid = uid_arg(args);
        const auto name = args.positional.size() > 1 ? std::optional<QString>(args.positional[1]) : std::nullopt;
        const PlayerSummary s = client.player_summary(uid, name);
        ojson o = ojson::object();
        put(o, "name", s.name);
        put(o, "nationality", s.nationality);
        put(o, "club_name", s.club_name);
        put(o, "birth_city", s.birth_city);
        put(o, "personality", s.personality);
        print(o);
        return 0;
    }
    if (command == QLatin1String("team")) {
        const TeamSummary t = client.scan_team(uid_arg(args));
        if (t.error) {
            print({{"error", t.error->toStdString()}});
            return 0;
        }
        ojson o = ojson::object();
        put(o, "club_name", t.club_name);
        o["count"] = t.count;
        o["have"] = t.have;
        o["missing"] = ojson::array();
        for (const auto& [uid, name] : t.missing) {
            o["missing"].push_back({uid, name ? ojson(name->toStdString()) : ojson()});
        }
        print(o);
        return 0;
    }
    if (command == QLatin1String("demo-cust")) {
        const qint64 uid = uid_arg(args);
        const QString name = args.at(1, "NAME");
        ojson overrides = ojson::object();
        if (auto text = args.option(QStringLiteral("overrides"))) {
            overrides = ojson::parse(text->toStdString(), nullptr, false);
            if (overrides.is_discarded() || !overrides.is_object()) {
                throw UsageError("--overrides must be a JSON object");
            }
        }
        try {
            const auto [demo, cust] = client.build_demo_cust(uid, name, overrides);
            print({{"demographics", vocab::to_json(demo)},
                   {"customization", vocab::to_json(cust)},
                   {"fields", prompt_builder::to_json(client.prompt_fields(demo, cust))}});
            return 0;
        } catch (const std::exception& e) {
            print({{"error", e.what()}});
            return 1;
        }
    }
    if (command == QLatin1String("save-backup")) {
        QFile f(args.at(0, "IMAGE"));
        const qint64 uid = uid_arg(args, 1);
        const QString name = args.at(2, "NAME");
        const auto path = f.open(QIODevice::ReadOnly) ? client.save_backup(f.readAll(), uid, name) : std::nullopt;
        print(path ? ojson{{"path", path->toStdString()}} : ojson::object());
        return 0;
    }
    if (command == QLatin1String("generated-players")) {
        ojson out = ojson::array();
        for (const auto& [uid, player] : client.generated_players()) {
            ojson p = ojson::object();
            put(p, "name", player.name);
            p["variants"] = ojson::array();
            for (const auto& v : player.variants) {
                p["variants"].push_back({{"path", v.path.toStdString()}, {"ts", v.ts.toStdString()}});
            }
            out.push_back({uid, p});
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("club-from-screen")) {
        const auto club = client._ocr_club_name();
        print(club ? ojson{{"club_name", club->toStdString()}} : ojson::object());
        return 0;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_client
