#pragma once
// Where the program's own files are. The application root is the folder
// above the one that holds the executables (<root>/bin/kovral); the data
// files the program reads live in <root>/share/kovral or beside the
// executable, and the developer settings file is <root>/proxy/secrets.local.json.
#include <QString>
#include <QStringList>
#include <optional>

namespace app_paths {

QString program_dir();
QString app_root();
QString dev_settings_file();

// The places a data file is looked for, in order: beside the executable,
// then the installed data folder.
QStringList data_file_candidates(const QString& name);

// The first candidate that exists, or nothing.
std::optional<QString> find_data_file(const QString& name);

}  // namespace app_paths
