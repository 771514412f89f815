// kovral-diag: the game link — processes, modules, regions and the readers.
#include <QStringList>

#include "common/errors.h"
#include "diag_args.h"
#include "diag_registry.h"
#include "game/fm26_recon.h"
#include "game/fm26_roster_all.h"
#include "game/fm_demographics.h"
#include "game/mem_reader.h"
#include "game/person_db_array_fm26.h"
#include "game/team_roster.h"
#include "platform/process.h"

namespace diag_game {
namespace {

const char* const HELP =
    "  pids NAME...                              ids of the processes with that executable name\n"
    "  find-pid                                  the running Football Manager 26\n"
    "  modules PID                               a process's modules\n"
    "  regions PID [--private] [--list]          region count and bytes (and the regions)\n"
    "  scan-u32 PID VALUE [--limit N] [--all]    addresses of a 32-bit value\n"
    "  read UID [--pid N]                        the person record\n"
    "  demographics [UID] [--pid N]              the memory demographics\n"
    "  list-players [--pid N]                    every loaded person, sorted by name\n"
    "  uid-for-index IDX [--pid N]               the person behind a row index\n"
    "  scan-team UID [--pid N]                   the squad of a person\n"
    "  current-club [UID] [--pid N]              the club of a person\n"
    "  colour-name R G B                         the word for a colour\n";

using diag_args::Args;
using diag_args::print;
using diag_args::UsageError;

std::int64_t number(const QString& word, const char* what) {
    bool ok = false;
    const qlonglong v = word.toLongLong(&ok, 0);
    if (!ok) {
        throw UsageError(std::string(what) + " must be a number, got " + word.toStdString());
    }
    return v;
}

std::optional<int> pid_option(const Args& args) {
    if (const auto p = args.option(QStringLiteral("pid"))) {
        return static_cast<int>(number(*p, "--pid"));
    }
    return std::nullopt;
}

int failed(const std::exception& e) {
    print({{"error", e.what()}});
    return 1;
}

std::optional<int> run(const QString& command, const QStringList& words) {
    const Args args = diag_args::parse(words, {QStringLiteral("pid"), QStringLiteral("limit")});
    if (command == QLatin1String("pids")) {
        if (args.positional.isEmpty()) {
            throw UsageError("pids NAME...");
        }
        std::vector<std::string> names;
        for (const QString& n : args.positional) {
            names.push_back(n.toStdString());
        }
        print(process::pids_by_name(names));
        return 0;
    }
    if (command == QLatin1String("find-pid")) {
        const auto pid = fm26_recon::find_fm26_pid();
        print(pid ? ojson{{"pid", *pid}} : ojson::object());
        return 0;
    }
    if (command == QLatin1String("modules")) {
        ojson out = ojson::array();
        for (const process::Module& m : process::_modules(static_cast<int>(number(args.at(0, "PID"), "PID")))) {
            out.push_back({{"base", m.base}, {"size", m.size}, {"name", m.name}, {"path", m.path}});
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("regions")) {
        const int pid = static_cast<int>(number(args.at(0, "PID"), "PID"));
        try {
            mem_reader::ProcMem pm(pid);
            ojson list = ojson::array();
            std::uint64_t count = 0;
            std::uint64_t bytes = 0;
            for (const mem_reader::Region& r : pm.regions(args.has(QStringLiteral("private")))) {
                ++count;
                bytes += r.size;
                if (args.has(QStringLiteral("list"))) {
                    list.push_back({{"base", r.base}, {"size", r.size}, {"protect", r.protect}, {"type", r.type}});
                }
            }
            ojson out{{"count", count}, {"bytes", bytes}};
            if (args.has(QStringLiteral("list"))) {
                out["regions"] = list;
            }
            print(out);
            return 0;
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    if (command == QLatin1String("scan-u32")) {
        const int pid = static_cast<int>(number(args.at(0, "PID"), "PID"));
        const auto value = static_cast<std::uint64_t>(number(args.at(1, "VALUE"), "VALUE"));
        const auto limit = args.option(QStringLiteral("limit"));
        try {
            mem_reader::ProcMem pm(pid);
            print(pm.scan_u32(value, !args.has(QStringLiteral("all")),
                              limit ? static_cast<std::size_t>(number(*limit, "--limit")) : 10000));
            return 0;
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    if (command == QLatin1String("read")) {
        const std::int64_t uid = number(args.at(0, "UID"), "UID");
        try {
            PersonDBFM26 db(pid_option(args));
            print(person_db::to_json(db.read(uid)));
            return 0;
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    if (command == QLatin1String("demographics")) {
        std::optional<std::int64_t> uid;
        if (!args.positional.isEmpty()) {
            uid = number(args.positional[0], "UID");
        }
        try {
            print(fm_demographics::to_json(fm_demographics::read_demographics(pid_option(args), uid)));
            return 0;
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    if (command == QLatin1String("list-players")) {
        ojson out = ojson::array();
        try {
            for (const auto& [uid, name] : fm26_roster_all::list_loaded_players(pid_option(args))) {
                out.push_back({uid, name.toStdString()});
            }
        } catch (const std::exception&) {
            out = ojson::array();  // a game that cannot be read lists nobody
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("uid-for-index")) {
        const auto [uid, name] = fm26_roster_all::uid_for_index(number(args.at(0, "IDX"), "IDX"), pid_option(args));
        ojson out = ojson::object();
        if (uid) {
            out["uid"] = *uid;
            if (name) {
                out["name"] = name->toStdString();
            }
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("scan-team")) {
        std::optional<std::int64_t> uid;
        if (!args.positional.isEmpty()) {
            uid = number(args.positional[0], "UID");
        }
        print(team_roster::to_json(team_roster::scan_team(uid, pid_option(args))));
        return 0;
    }
    if (command == QLatin1String("current-club")) {
        std::optional<std::int64_t> uid;
        if (!args.positional.isEmpty()) {
            uid = number(args.positional[0], "UID");
        }
        try {
            print(team_roster::to_json(team_roster::current_club(uid, pid_option(args))));
        } catch (const std::exception&) {
            print(ojson::object());
        }
        return 0;
    }
    if (command == QLatin1String("colour-name")) {
        team_roster::Rgb rgb{};
        for (int i = 0; i < 3; ++i) {
            const std::int64_t v = number(args.at(i, "R G B"), "a colour component");
            if (v < 0 || v > 255) {
                throw UsageError("colour components are 0..255");
            }
            rgb[static_cast<std::size_t>(i)] = static_cast<int>(v);
        }
        print({{"word", team_roster::colour_name(rgb)->toStdString()}});
        return 0;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_game
