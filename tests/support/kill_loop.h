#pragma once
// Kills a process that rewrites config.json in a loop at random moments and
// checks after every kill that the file still parses and holds the wallet id
// the first start created.
#include <QString>
#include <QStringList>

namespace kill_loop {

struct Result {
    int kills = 0;
    QStringList failures;
};

// `writer` is the settings_child program; the per-user folders of the
// calling test are used.
Result run(const QString& writer, int kills);

}  // namespace kill_loop
