#pragma once
// Which face packs map a person: every config.xml below a folder (any depth,
// the name compared case-insensitively) searched for the mapping records of
// given tokens. Configurations are streamed in pieces, never parsed, so a
// graphics tree of thousands of packs costs about one read of its bytes.
#include <QString>
#include <QStringList>
#include <vector>

namespace pack_scan {

struct PackHit {
    QString config;      // path of the config.xml
    QString pack_name;   // the folder that holds it
    QString folder;      // that folder relative to the scanned root
    QStringList tokens;  // the tokens it maps, in the order asked
};

// Every configuration under `root` that maps at least one of `tokens`, in
// walk order; the configuration `skip` (when given) is left out.
std::vector<PackHit> packs_mapping(const QString& root, const QStringList& tokens, const QString& skip = {});

// The packs other than `config` that map one of `tokens`, each named by its
// folder below the graphics folder that holds `config` (its nearest
// ancestor of that name); empty when there is none.
QStringList other_packs(const QString& config, const QStringList& tokens);

// The nearest folder above `config` named "graphics" (any case), or empty.
QString _graphics_of(const QString& config);

// The tokens, of those asked, that a record of the configuration names,
// as its picture (`from="<token>"`) or as its person
// (`to="graphics/pictures/person/<token>/..."`), anywhere in the text
// (commented-out records included, as the installer counts them); empty when
// it cannot be read.
QStringList _mapped_in(const QString& config, const QStringList& tokens);

}  // namespace pack_scan
