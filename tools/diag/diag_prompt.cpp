// kovral-diag: the portrait prompt, the personality and build cues, the club
// colour lookup and the customisation profile.
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "common/errors.h"
#include "diag_args.h"
#include "diag_registry.h"
#include "prompt/club_db.h"
#include "prompt/customization.h"
#include "prompt/prompt_builder.h"
#include "prompt/traits.h"

namespace diag_prompt {
namespace {

const char* const HELP =
    "  prompt --demo FILE [--cust FILE] [--variety-seed N] [--flat]\n"
    "                                            the prompt text as the service receives it\n"
    "  traits --attrs JSON                       {expression, personality} from an attribute map\n"
    "  build --height N [--weight N] [--natural-fitness N] [--strength N]\n"
    "                                            {physique, height}: the two build rules\n"
    "  club-colours NAME [--db FILE]             the club colour lookup, or {}\n"
    "  profile UID [--demo FILE] [--profile FILE]\n"
    "                                            {demographics, customization} after the profile\n";

using diag_args::Args;
using diag_args::print;
using diag_args::UsageError;

ojson parse_object(const std::string& text, const std::string& what) {
    ojson value = ojson::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        throw UsageError(what + " must hold a JSON object");
    }
    return value;
}

ojson read_object(const QString& path) {
    const auto bytes = json_file::read_bytes(path);
    if (!bytes) {
        throw UsageError("cannot read " + path.toStdString());
    }
    return parse_object(json_file::decode_utf8_lossy(*bytes), path.toStdString());
}

// Members that are not fields of the record are skipped, so the output of
// the demographics command can be given as it stands.
template <typename Record>
Record record_from(const QString& path) {
    Record record;
    const QStringList wrong = vocab::set_fields(record, read_object(path));
    if (!wrong.isEmpty()) {
        throw UsageError(path.toStdString() + ": wrong type of value for " + wrong.join(", ").toStdString());
    }
    return record;
}

std::optional<double> number(const Args& args, const char* name) {
    const auto text = args.option(QString::fromLatin1(name));
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = text->toDouble(&ok);
    if (!ok) {
        throw UsageError(std::string("--") + name + " takes a number");
    }
    return v;
}

void put(ojson& out, const char* key, const std::optional<QString>& value) {
    if (value) {
        out[key] = value->toStdString();
    }
}

ojson colours_json(const std::optional<club_db::ClubColours>& found) {
    ojson out = ojson::object();
    if (found) {
        out["primary"] = found->primary.toStdString();
        put(out, "secondary", found->secondary);
        put(out, "primary_word", found->primary_word);
        put(out, "secondary_word", found->secondary_word);
        out["matched"] = found->matched.toStdString();
    }
    return out;
}

void print_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<int> run(const QString& command, const QStringList& words) {
    const Args args = diag_args::parse(words, {"demo", "cust", "variety-seed", "attrs", "height", "weight",
                                               "natural-fitness", "strength", "db", "profile"});
    if (command == QLatin1String("prompt")) {
        const auto demo_file = args.option("demo");
        if (!demo_file) {
            throw UsageError("prompt --demo FILE [--cust FILE] [--variety-seed N] [--flat]");
        }
        std::optional<std::uint64_t> seed;
        if (const auto text = args.option("variety-seed")) {
            bool ok = false;
            const qlonglong v = text->toLongLong(&ok);
            if (!ok) {
                throw UsageError("--variety-seed takes an integer");
            }
            seed = static_cast<std::uint64_t>(v);
        }
        const auto cust_file = args.option("cust");
        const std::optional<Customization> cust =
            cust_file ? std::optional(record_from<Customization>(*cust_file)) : std::nullopt;
        const auto fields = prompt_builder::build_prompt_fields(record_from<Demographics>(*demo_file), cust, seed);
        print_text(args.has("flat") ? prompt_builder::flatten(fields).toStdString()
                                    : prompt_builder::to_prompt_text(fields));
        return 0;
    }
    if (command == QLatin1String("traits")) {
        const auto attrs = args.option("attrs");
        if (!attrs) {
            throw UsageError("traits --attrs JSON");
        }
        Demographics demo;
        vocab::set_demographics_field(demo, "attributes", parse_object(attrs->toStdString(), "--attrs"));
        ojson out = ojson::object();
        put(out, "expression", traits::expression_from_traits(demo.attributes));
        put(out, "personality", traits::personality_label(demo.attributes));
        print(out);
        return 0;
    }
    if (command == QLatin1String("build")) {
        const auto height = number(args, "height");
        if (!height) {
            throw UsageError("build --height N [--weight N] [--natural-fitness N] [--strength N]");
        }
        ojson out = ojson::object();
        put(out, "physique",
            traits::build_from_physique(height, number(args, "weight"), number(args, "natural-fitness"),
                                        number(args, "strength")));
        put(out, "height", traits::build_from_height(height));
        print(out);
        return 0;
    }
    if (command == QLatin1String("club-colours")) {
        const QString name = args.at(0, "NAME");
        const auto db = args.option("db");
        print(colours_json(db ? club_db::ClubIndex::from_file(*db).colours_for(name) : club_db::colours_for(name)));
        return 0;
    }
    if (command == QLatin1String("profile")) {
        bool ok = false;
        const qint64 uid = args.at(0, "UID").toLongLong(&ok);
        if (!ok || uid < 0) {
            throw UsageError("UID must be a non-negative integer");
        }
        const auto demo_file = args.option("demo");
        const auto profile_file = args.option("profile");
        try {
            std::optional<ojson> profile;
            if (profile_file) {
                if (!QFileInfo::exists(*profile_file)) {
                    throw UsageError("no such profile: " + profile_file->toStdString());
                }
                profile = customization::load_config(*profile_file);
                if (!profile->is_object()) {
                    throw OperationError(QStringLiteral("customization.json: the profile must be a JSON object"));
                }
                // An empty profile would send resolve to the profile file; this
                // one has no blocks either.
                if (profile->empty()) {
                    profile = ojson{{"blanket", ojson::object()}};
                }
            }
            const auto [demo, cust] = customization::resolve(
                uid, demo_file ? std::optional(record_from<Demographics>(*demo_file)) : std::nullopt, profile);
            print({{"demographics", vocab::to_json(demo)}, {"customization", vocab::to_json(cust)}});
            return 0;
        } catch (const OperationError& e) {
            print({{"error", e.what()}});
            return 1;
        }
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_prompt
