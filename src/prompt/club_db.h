#pragma once
// The club colour table: a club name as read off the screen or from memory
// → the club's real kit colours, each as its hex code and the nearest plain
// colour word. Names vary (licensed and unlicensed names, accents, reading
// errors, academy sides), so the match is tolerant: a normalised exact match,
// a fixed alias table, a bounded fuzzy match, then the parent club of an
// academy or reserve side.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json_file.h"

namespace club_db {

struct ClubColours {
    QString primary;
    std::optional<QString> secondary;
    std::optional<QString> primary_word;
    std::optional<QString> secondary_word;
    QString matched;  // the full name of the club found
};

struct Club {
    QString name;
    qsizetype name_length;  // in code points, for the shortest-name rule
    QString primary;
    std::optional<QString> secondary;
};

// Normalised names and the clubs they belong to; read-only once built.
class ClubIndex {
public:
    ClubIndex() = default;
    // An empty index when the document is not a table of clubs.
    static ClubIndex from_json(const ojson& document);
    // An empty index when the file cannot be read or parsed.
    static ClubIndex from_file(const QString& path);

    bool empty() const { return _keys.empty(); }
    std::size_t size() const { return _keys.size(); }

    std::optional<ClubColours> colours_for(const QString& name) const;

    // The best fuzzy candidate for a normalised key: the highest similarity
    // ratio of at least 0.9 (the greatest key among equals), or nothing. With
    // `prune` off every key's full ratio is computed; the answer is the same.
    std::optional<std::string> _fuzzy_best(const std::string& key, bool prune = true) const;
    // Exact, then alias, then fuzzy on one normalised key.
    const Club* _find(const std::string& key) const;

    // Adds one club under its normalised full and short names.
    void _add(const QString& name, const std::optional<QString>& short_name, const QString& primary,
              const std::optional<QString>& secondary);

private:
    using Counts = std::array<std::uint16_t, 36>;  // how often each of a-z, 0-9 occurs
    struct Candidate {
        std::size_t key;
        Counts counts;
    };
    std::vector<Club> _clubs;
    std::unordered_map<std::string, std::size_t> _by_key;  // key → club
    std::vector<std::string> _keys;                        // in insertion order
    // The keys by length, each with its characters, laid out so that one
    // length band is read front to back.
    std::vector<std::vector<Candidate>> _by_length;
};

// The process-wide lookup against the shipped table. Safe from several
// threads; the first call loads the table once, later calls never reload it.
std::optional<ClubColours> colours_for(const QString& name);

// The places the table is looked for, first existing wins.
QStringList _candidates();
std::optional<QString> _locate();

std::string _norm(const std::optional<QString>& name);
// The name without a trailing parenthesised part and trailing academy and
// reserve words, and whether a word was dropped.
std::pair<QString, bool> _strip_affiliate(const QString& name);
// The nearest plain colour word of "#rrggbb", or nothing.
std::optional<QString> _hex_word(const QString& code);
// Matching characters of the classic Ratcliff/Obershelp comparison of `a`
// with `b`: the longest common block (earliest in `a`, then in `b`), then the
// same left and right of it.
std::size_t _matches(const std::string& a, const std::string& b);

}  // namespace club_db
