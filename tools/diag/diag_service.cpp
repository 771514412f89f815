// kovral-diag: the generation service (generate, balance, store page).
#include <QFile>
#include <QSaveFile>

#include "client/api_client.h"
#include "common/errors.h"
#include "diag_args.h"
#include "diag_registry.h"

namespace diag_service {
namespace {

const char* const HELP =
    "  generate --prompt-file FILE [--model KEY] [--seed N] --out FILE\n"
    "                                            send a prompt, write the image bytes\n"
    "  balance                                   the wallet's credits, or {} when unknown\n"
    "  buy-url                                   the store page address of the wallet\n";

using diag_args::print;
using diag_args::UsageError;

int generate(const diag_args::Args& args) {
    const auto prompt_file = args.option(QStringLiteral("prompt-file"));
    const auto out = args.option(QStringLiteral("out"));
    if (!prompt_file || !out) {
        throw UsageError("generate --prompt-file FILE [--model KEY] [--seed N] --out FILE");
    }
    std::optional<qint64> seed;
    if (const auto text = args.option(QStringLiteral("seed"))) {
        bool ok = false;
        seed = text->toLongLong(&ok);
        if (!ok || *seed < 0) {
            throw UsageError("--seed takes a non-negative integer");
        }
    }
    QFile file(*prompt_file);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError("cannot read " + prompt_file->toStdString());
    }
    const QByteArray content = file.readAll();
    // A JSON object is a map of prompt fields; anything else is the text itself.
    ojson prompt = json_file::parse_object(content).value_or(ojson(json_file::decode_utf8_lossy(content)));
    try {
        ojson meta = ojson::object();
        const QByteArray image =
            VisarroClient().generate(prompt, args.option(QStringLiteral("model")).value_or(QString()), seed, &meta);
        QSaveFile target(*out);
        if (!target.open(QIODevice::WriteOnly) || target.write(image) != image.size() || !target.commit()) {
            throw OperationError(QStringLiteral("cannot write %1: %2").arg(*out, target.errorString()));
        }
        ojson result = {{"bytes", image.size()}, {"format", image.startsWith("\x89PNG") ? "png" : "jpg"}};
        if (meta.contains("credits_remaining")) {
            result["credits_remaining"] = meta["credits_remaining"];
        }
        print(result);
        return 0;
    } catch (const OperationError& e) {
        print({{"error", e.what()}});
        return 1;
    }
}

std::optional<int> run(const QString& command, const QStringList& words) {
    if (command == QLatin1String("generate")) {
        return generate(diag_args::parse(words, {QStringLiteral("prompt-file"), QStringLiteral("model"),
                                                 QStringLiteral("seed"), QStringLiteral("out")}));
    }
    if (command == QLatin1String("balance")) {
        const std::optional<qint64> credits = VisarroClient().balance();
        print(credits ? ojson{{"credits", *credits}} : ojson::object());
        return 0;
    }
    if (command == QLatin1String("buy-url")) {
        print({{"url", VisarroClient().buy_url().toStdString()}});
        return 0;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_service
