#pragma once
// The command line of kovral-diag: positional words, "--name value" options
// and bare "--flag" switches, and the one JSON document each command prints.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/json_file.h"

namespace diag_args {

// Wrong usage: the message goes to the error stream and the exit status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Args {
    QStringList positional;
    std::map<QString, QString> options;
    std::set<QString> switches;

    std::optional<QString> option(const QString& name) const;
    bool has(const QString& name) const { return switches.count(name) > 0; }
    // The positional word at `index`, or a UsageError naming `what`.
    QString at(qsizetype index, const char* what) const;
};

// `valued` names the options that take a value; every other "--x" is a switch.
Args parse(const QStringList& words, const std::set<QString>& valued);

void print(const ojson& value);

}  // namespace diag_args
