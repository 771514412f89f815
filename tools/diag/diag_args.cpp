#include "diag_args.h"

#include <cstdio>

namespace diag_args {

std::optional<QString> Args::option(const QString& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<QString>(it->second);
}

QString Args::at(qsizetype index, const char* what) const {
    if (index >= positional.size()) {
        throw UsageError(std::string("missing argument: ") + what);
    }
    return positional[index];
}

Args parse(const QStringList& words, const std::set<QString>& valued) {
    Args args;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w.startsWith(QLatin1String("--")) && w.size() > 2) {
            const QString name = w.mid(2);
            if (valued.count(name) > 0) {
                if (i + 1 >= words.size()) {
                    throw UsageError("option --" + name.toStdString() + " needs a value");
                }
                args.options[name] = words[++i];
            } else {
                args.switches.insert(name);
            }
        } else {
            args.positional << w;
        }
    }
    return args;
}

void print(const ojson& value) {
    const std::string text = value.dump(-1, ' ', false, ojson::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace diag_args
