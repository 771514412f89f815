// kovral-diag: the settings store and the languages.
#include <QStringList>

#include "client/api_client.h"
#include "common/errors.h"
#include "diag_args.h"
#include "diag_registry.h"
#include "i18n/i18n.h"

namespace diag_settings {
namespace {

const char* const HELP =
    "  settings                                  resolve the settings as at start-up\n"
    "  flag get KEY [--default true|false]       a behaviour flag\n"
    "  flag set KEY true|false                   store a behaviour flag\n"
    "  favorites                                 the favourites map\n"
    "  favorite set FIELD VALUE | clear FIELD    change a favourite\n"
    "  wallet | wallet set ID                    the wallet id; restore one\n"
    "  languages                                 the interface languages in picker order\n"
    "  tr KEY [--lang CODE] [NAME=VALUE ...]     look up a text\n"
    "  optlabel KEY [--lang CODE]                the label of an option key\n"
    "  set-lang CODE                             switch and store the language\n";

using diag_args::Args;
using diag_args::print;
using diag_args::UsageError;

bool parse_bool(const QString& word) {
    if (word == QLatin1String("true")) {
        return true;
    }
    if (word == QLatin1String("false")) {
        return false;
    }
    throw UsageError("expected true or false, got " + word.toStdString());
}

int error(const OperationError& e) {
    print({{"error", e.what()}});
    return 1;
}

QString language_for(const Args& args) {
    if (auto lang = args.option(QStringLiteral("lang"))) {
        return *lang;
    }
    return i18n::load_saved_lang();
}

std::optional<int> run(const QString& command, const QStringList& words) {
    const Args args = diag_args::parse(words, {QStringLiteral("default"), QStringLiteral("lang")});
    if (command == QLatin1String("settings")) {
        VisarroClient client;
        print({{"proxy_url", client.proxy_url().toStdString()},
               {"user_id", client.wallet_id().toStdString()},
               {"has_client_secret", client.client_secret().has_value()}});
        return 0;
    }
    if (command == QLatin1String("flag")) {
        const QString action = args.at(0, "get or set");
        const QString key = args.at(1, "KEY");
        VisarroClient client;
        bool value = false;
        if (action == QLatin1String("get")) {
            const auto def = args.option(QStringLiteral("default"));
            value = client.get_flag(key, def ? parse_bool(*def) : false);
        } else if (action == QLatin1String("set")) {
            value = client.set_flag(key, parse_bool(args.at(2, "true|false")));
        } else {
            throw UsageError("flag get|set KEY");
        }
        print({{"key", key.toStdString()}, {"value", value}});
        return 0;
    }
    if (command == QLatin1String("favorites")) {
        print(VisarroClient().favorites());
        return 0;
    }
    if (command == QLatin1String("favorite")) {
        const QString action = args.at(0, "set or clear");
        const QString field = args.at(1, "FIELD");
        VisarroClient client;
        if (action == QLatin1String("set")) {
            print(client.set_favorite(field, args.at(2, "VALUE")));
        } else if (action == QLatin1String("clear")) {
            print(client.set_favorite(field, std::nullopt));
        } else {
            throw UsageError("favorite set FIELD VALUE | favorite clear FIELD");
        }
        return 0;
    }
    if (command == QLatin1String("wallet")) {
        VisarroClient client;
        if (args.positional.isEmpty()) {
            print({{"user_id", client.wallet_id().toStdString()}});
            return 0;
        }
        if (args.positional[0] != QLatin1String("set")) {
            throw UsageError("wallet | wallet set ID");
        }
        try {
            print({{"user_id", client.set_wallet_id(args.at(1, "ID")).toStdString()}});
            return 0;
        } catch (const OperationError& e) {
            return error(e);
        }
    }
    if (command == QLatin1String("languages")) {
        ojson out = ojson::array();
        for (const auto& [code, name] : i18n::available()) {
            out.push_back({code.toStdString(), name.toStdString()});
        }
        print(out);
        return 0;
    }
    if (command == QLatin1String("tr")) {
        const QString key = args.at(0, "KEY");
        i18n::Values values;
        for (qsizetype i = 1; i < args.positional.size(); ++i) {
            const QString& pair = args.positional[i];
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                throw UsageError("placeholder values are NAME=VALUE, got " + pair.toStdString());
            }
            values.insert(pair.left(eq), pair.mid(eq + 1));
        }
        print({{"text", i18n::_tr_in(language_for(args), key, values).toStdString()}});
        return 0;
    }
    if (command == QLatin1String("optlabel")) {
        const QString key = args.at(0, "KEY");
        const QString label_key = i18n::OPT_I18N().value(key, key);
        print({{"text", i18n::_tr_in(language_for(args), label_key).toStdString()}});
        return 0;
    }
    if (command == QLatin1String("set-lang")) {
        i18n::set_lang(args.at(0, "CODE"));
        print({{"lang", i18n::get_lang().toStdString()}});
        return 0;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_settings
