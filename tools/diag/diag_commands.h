#pragma once
// The command groups of kovral-diag. Each runner answers whether it knows
// the command; it prints its one JSON document and returns the exit status.
#include <QString>
#include <QStringList>
#include <optional>

namespace diag_settings {
std::optional<int> run(const QString& command, const QStringList& words);
extern const char* const HELP;
}  // namespace diag_settings
