#pragma once
// The command groups of kovral-diag. Each diag_*.cpp registers one group with
// a static Registration; the dispatcher asks each group in turn whether it
// knows the command.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace diag_registry {

struct Group {
    const char* help;  // lines of "  command ...   what it prints\n"
    // Runs `command` when the group knows it: prints its one JSON document and
    // returns the exit status; nothing when the command is not this group's.
    std::optional<int> (*run)(const QString& command, const QStringList& words);
};

std::vector<Group>& groups();

struct Registration {
    explicit Registration(Group group) { groups().push_back(group); }
};

}  // namespace diag_registry
