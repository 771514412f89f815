/*
 * Finds a club's colours by name in a JSON table and adds a plain colour word for each hex code.
 * Loading files every club under normalised keys made from its full and short name; a lookup
 * normalises the asked name the same way, then tries the exact key, an alias and a near match. If
 * all fail, words that mark a youth or reserve side are removed from the end and the lookup starts
 * over. The free colours_for builds one index on first use and shares it between callers.
 */
#include "prompt/club_db.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/app_paths.h"
#include "common/logging.h"
#include "common/text_fold.h"

namespace club_db {
namespace {

const char* const DB_NAME = "club_colours_db.json";

// Both columns are in the form _norm produces, so a new entry must be lower case without spaces.
// _find comes here only after the exact key has failed, and looks the target up among the stored
// keys without following a second alias.
const std::unordered_map<std::string, std::string>& _aliases() {
    static const std::unordered_map<std::string, std::string> table = {
        {"realmadrid", "rmadrid"},
        {"manchesterunited", "manutd"},
        {"manutd", "manutd"},
        {"manchestercity", "mancity"},
        {"internazionale", "inter"},
        {"intermilan", "inter"},
        {"spartakmoskva", "spartakmoscow"},
        {"cskamoskva", "cskamoscow"},
        {"dynamomoskva", "dynamomoscow"},
        {"zenitstpetersburg", "zenit"},
        {"bayernmunich", "bayernmunchen"},
        {"bayernmunchen", "bayernmunchen"},
        {"athletichclub", "athleticbilbao"},
        {"wolverhamptonwanderers", "wolves"},
        {"tottenhamhotspur", "spurs"},
        {"tottenham", "spurs"},
        {"brightonhovealbion", "brighton"},
        {"alhilalsfc", "alhilal"},
    };
    return table;
}

// Compared with a word in lower case and stripped to a-z and 0-9, so "U-21" matches "u21".
const QSet<QString>& _affil() {
    static const QSet<QString> words = {
        "b",       "c",       "ii",      "dev",     "iii",     "u16",      "u17",         "u18",
        "u19",     "u20",     "u21",     "u23",     "acad",    "youth",    "academy",     "reserve",
        "under18", "under19", "under20", "under21", "under23", "reserves", "development",
    };
    return words;
}

// Index of a normalised character (a-z, 0-9).
int _slot(char c) {
    // Maps a-z to 0-25 and 0-9 to 26-35. Other characters would give a wrong index, so it may be
    // used only on keys from _norm.
    return c >= 'a' ? c - 'a' : 26 + (c - '0');
}

qsizetype _code_points(const QString& s) {
    return s.toUcs4().size();
}

// A missing member and one that is not a string, such as null, both give nullopt; an empty string
// is returned as it is.
std::optional<QString> _text(const ojson& record, const char* member) {
    auto it = record.find(member);
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Ratio a/b as the pair (2 × matches, total length), compared exactly.
struct Ratio {
    std::size_t twice_matches;
    std::size_t total;
    // Cross-multiplying avoids rounding: 18/20 and 9/10 both come to 180 and so compare equal,
    // which the tie rule in _fuzzy_best depends on.
    bool operator<(const Ratio& o) const { return twice_matches * o.total < o.twice_matches * total; }
    bool operator==(const Ratio& o) const { return twice_matches * o.total == o.twice_matches * total; }
    // At least 0.9.
    bool accepted() const { return 10 * twice_matches >= 9 * total; }
};

// Finds the longest common run of a[alo, ahi) and b[blo, bhi) and returns its two starts and its
// length, 0 when nothing is shared. The two rows are the caller's scratch space, reused between
// calls, and need b.size() + 1 elements.
void _longest_block(const std::string& a, const std::string& b, std::size_t alo, std::size_t ahi, std::size_t blo,
                    std::size_t bhi, std::vector<std::size_t>& row, std::vector<std::size_t>& next, std::size_t& besti,
                    std::size_t& bestj, std::size_t& bestk) {
    besti = alo;
    bestj = blo;
    bestk = 0;
    // The row still holds lengths from an earlier range, so the columns used here are cleared
    // first.
    std::fill(row.begin() + blo, row.begin() + bhi + 1, 0);
    // row[j + 1]: length of the common run ending at a[i - 1], b[j]. The
    // first longest run met, scanning `a` then `b`, starts earliest in both.
    for (std::size_t i = alo; i < ahi; ++i) {
        // Nothing lies to the left of the first column, so a run cannot reach back before blo.
        next[blo] = 0;
        for (std::size_t j = blo; j < bhi; ++j) {
            const std::size_t k = a[i] == b[j] ? row[j] + 1 : 0;
            next[j + 1] = k;
            if (k > bestk) {
                besti = i + 1 - k;
                bestj = j + 1 - k;
                bestk = k;
            }
        }
        std::swap(row, next);
    }
}

}  // namespace

// Sums the matching blocks: the longest common run, then the same again to its left and to its
// right. For "abxcd" and "abcd" it takes "ab", then "cd" from the remainders, 4 in all; the ratio
// 8/9 stays below the 0.9 needed.
std::size_t _matches(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    std::size_t total = 0;
    // Ranges still to compare, as {alo, ahi, blo, bhi}. A stack replaces recursion, and its order
    // is free because only the sum counts.
    std::vector<std::array<std::size_t, 4>> pending{{0, a.size(), 0, b.size()}};
    while (!pending.empty()) {
        const auto [alo, ahi, blo, bhi] = pending.back();
        pending.pop_back();
        if (alo >= ahi || blo >= bhi) {
            continue;
        }
        std::size_t i, j, k;
        _longest_block(a, b, alo, ahi, blo, bhi, row, next, i, j, k);
        if (k == 0) {
            continue;
        }
        total += k;
        pending.push_back({alo, i, blo, j});
        pending.push_back({i + k, ahi, j + k, bhi});
    }
    return total;
}

// Reduces a name to the a-z and 0-9 key used for storing and for searching, so "FC Porto" and
// "Porto" meet at "porto". A change here also changes which alias entries and stored keys can
// match. A name with nothing left, such as "AC", gives an empty key.
std::string _norm(const std::optional<QString>& name) {
    if (!name) {
        return {};
    }
    QString s = name->toLower();
    s.replace(QLatin1Char('&'), QStringLiteral(" and "));
    QString plain = text_fold::fold(s);
    static const QRegularExpression words(
        QStringLiteral("\\b(?:fc|cf|afc|sc|ac|cd|ca|kf|ks|fk|sk|ss|ssc|club|de|the)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Must run while the spaces are still there: the pattern removes whole words only, and the
    // loop below joins everything together.
    plain.replace(words, QStringLiteral(" "));
    std::string key;
    for (QChar c : plain) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            key += static_cast<char>(u);
        }
    }
    return key;
}

// Returns the name without a closing parenthesis and without trailing affiliate words; the flag
// tells only whether a word was dropped. "Ajax U-21" gives "Ajax" and true, while "Ajax
// (Amsterdam)" gives "Ajax" and false.
std::pair<QString, bool> _strip_affiliate(const QString& name) {
    static const QRegularExpression trailing_paren(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    static const QRegularExpression not_alnum(QStringLiteral("[^a-z0-9]"));
    QString rest = name;
    rest.replace(trailing_paren, QString());
    QStringList words = rest.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    bool dropped = false;
    // The last remaining word is kept, so a name that is just "Reserves" does not become empty.
    while (words.size() > 1 && _affil().contains(words.last().toLower().remove(not_alnum))) {
        words.removeLast();
        dropped = true;
    }
    return {words.join(QLatin1Char(' ')), dropped};
}

// Expects the form "#RRGGBB" and reads the channels at positions 1, 3 and 5; the first character
// is skipped unchecked. A channel that is missing or not hex gives nullopt.
std::optional<QString> _hex_word(const QString& code) {
    auto channel = [&](qsizetype at) -> std::optional<double> {
        const QString part = code.mid(at, 2);
        bool ok = false;
        const int v = part.toInt(&ok, 16);
        // Hex digits only: no sign, blank or "0x" is a colour channel.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
        if (!ok || !hex.match(part).hasMatch()) {
            return std::nullopt;
        }
        return v / 255.0;
    };
    const auto r = channel(1), g = channel(3), b = channel(5);
    if (code.isEmpty() || !r || !g || !b) {
        return std::nullopt;
    }
    // The standard RGB-to-HSV conversion (hue in degrees).
    const double maxc = std::max({*r, *g, *b}), minc = std::min({*r, *g, *b});
    const double v = maxc;
    double h = 0, s = 0;
    // With equal channels, black included, hue and saturation stay 0, which avoids dividing by
    // zero.
    if (maxc != minc) {
        s = (maxc - minc) / maxc;
        const double rc = (maxc - *r) / (maxc - minc), gc = (maxc - *g) / (maxc - minc),
                     bc = (maxc - *b) / (maxc - minc);
        if (*r == maxc) {
            h = bc - gc;
        } else if (*g == maxc) {
            h = 2.0 + rc - bc;
        } else {
            h = 4.0 + gc - rc;
        }
        // fmod keeps the sign, so reds leaning to blue come out negative and are turned once
        // round. Channels 1, 0, 0.5 give -0.5 / 6, and adding 1 makes that 330 degrees.
        h = std::fmod(h / 6.0, 1.0);
        if (h < 0) {
            h += 1.0;
        }
    }
    h *= 360.0;

    // The order of the tests matters: darkness first, then weak saturation, where hue means
    // little, then rising hue limits that each rely on the one before. "#87CEEB" has hue 197,
    // brightness 0.92 and saturation 0.43, hence "sky blue". The initial word remains for hues
    // from 290 to below 345 that are too dark for pink.
    const char* word = "purple";
    if (v < 0.16) {
        word = "black";
    } else if (s < 0.16 && v > 0.8) {
        word = "white";
    } else if (s < 0.16 && v > 0.6) {
        word = "silver";
    } else if (s < 0.16) {
        word = "grey";
    } else if (h < 15 || h >= 345) {
        word = v < 0.55 ? "maroon" : "red";
    } else if (h < 40) {
        word = v < 0.6 ? "brown" : "orange";
    } else if (h < 65) {
        word = v < 0.9 ? "gold" : "yellow";
    } else if (h < 160) {
        word = v < 0.55 ? "dark green" : "green";
    } else if (h < 195) {
        word = "teal";
    } else if (h < 255) {
        word = v < 0.5 ? "navy" : (v > 0.72 && s < 0.7 ? "sky blue" : "blue");
    } else if (h < 290) {
        word = "purple";
    } else if (v > 0.7) {
        word = "pink";
    }
    return QString::fromLatin1(word);
}

// Stores the club, then files it under the keys of its full and short name. A new key enters
// _by_key, _keys and _by_length together; a known key changes at most its owner in _by_key, and on
// equal name lengths the earlier club keeps it.
void ClubIndex::_add(const QString& name, const std::optional<QString>& short_name, const QString& primary,
                     const std::optional<QString>& secondary) {
    const std::size_t club = _clubs.size();
    _clubs.push_back({name, _code_points(name), primary, secondary});
    for (const std::optional<QString>& label : {std::optional<QString>(name), short_name}) {
        const std::string key = _norm(label);
        if (key.empty()) {
            continue;
        }
        auto it = _by_key.find(key);
        if (it == _by_key.end()) {
            _by_key.emplace(key, club);
            _keys.push_back(key);
            // Refers to the key by its position in _keys, so that list may grow but must not be
            // reordered.
            Candidate candidate{_keys.size() - 1, {}};
            for (char c : key) {
                candidate.counts[_slot(c)]++;
            }
            if (_by_length.size() <= key.size()) {
                _by_length.resize(key.size() + 1);
            }
            _by_length[key.size()].push_back(candidate);
        } else if (_clubs[club].name_length < _clubs[it->second].name_length) {
            // A key shared by several clubs belongs to the shortest full name.
            it->second = club;
        }
    }
}

// A document of the wrong shape gives an empty index. A record lacking a name or primary colour is
// left out and counted, so a damaged table causes one warning instead of one per record.
ClubIndex ClubIndex::from_json(const ojson& document) {
    ClubIndex index;
    if (!document.is_object() || !document.contains("clubs") || !document["clubs"].is_array()) {
        return index;
    }
    std::size_t skipped = 0;
    for (const ojson& record : document["clubs"]) {
        const auto name = record.is_object() ? _text(record, "name") : std::nullopt;
        const auto primary = record.is_object() ? _text(record, "primary") : std::nullopt;
        if (!name || !primary) {
            ++skipped;
            continue;
        }
        index._add(*name, _text(record, "short"), *primary, _text(record, "secondary"));
    }
    if (skipped > 0) {
        logging::warning(
            QStringLiteral("club colours: %1 records without a name or primary colour skipped").arg(skipped));
    }
    return index;
}

ClubIndex ClubIndex::from_file(const QString& path) {
    const auto bytes = json_file::read_bytes(path);
    if (!bytes) {
        return {};
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
    // tested next.
    const ojson document = ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false);
    if (document.is_discarded()) {
        logging::warning(QStringLiteral("club colours: %1 is not valid JSON").arg(path));
        return {};
    }
    return from_json(document);
}

// Returns the stored key most like the given one, or nullopt when none reaches 0.9. Pruning only
// skips keys that cannot win, so both settings give the same answer.
std::optional<std::string> ClubIndex::_fuzzy_best(const std::string& key, bool prune) const {
    const std::size_t lb = key.size();
    Counts wanted{};
    std::vector<int> present;  // the key's distinct characters
    for (char c : key) {
        if (wanted[_slot(c)]++ == 0) {
            present.push_back(_slot(c));
        }
    }
    std::optional<std::size_t> best;
    Ratio best_ratio{0, 1};
    auto full = [&](std::size_t k) {
        const std::string& cand = _keys[k];
        // The candidate always goes first, because the choice of blocks, and with it the count,
        // can differ when the two strings are swapped.
        const Ratio r{2 * _matches(cand, key), cand.size() + lb};
        // Equal ratios go to the key that sorts later, so the result does not depend on the order
        // of the scan.
        if (r.accepted() && (!best || best_ratio < r || (r == best_ratio && _keys[*best] < cand))) {
            best = k;
            best_ratio = r;
        }
    };
    if (!prune) {
        for (std::size_t k = 0; k < _keys.size(); ++k) {
            full(k);
        }
    } else {
        // Lengths outside 9/11 to 11/9 of the key's can never reach 0.9;
        // within them, the characters both share bound the matches from
        // above. A bound below the best so far cannot win either.
        const std::size_t lo = (9 * lb + 10) / 11, hi = std::min(_by_length.size(), 11 * lb / 9 + 1);
        for (std::size_t len = lo; len < hi; ++len) {
            const std::size_t total = len + lb;
            const Ratio by_length{2 * std::min(len, lb), total};
            if (!by_length.accepted() || by_length < best_ratio) {
                continue;
            }
            for (const Candidate& c : _by_length[len]) {
                std::size_t common = 0;
                for (int s : present) {
                    // Each match uses up one equal character on both sides, so the shared counts
                    // can never be less than the real matches.
                    common += std::min(wanted[s], c.counts[s]);
                }
                const Ratio by_chars{2 * common, total};
                // A bound equal to the best is still compared in full, since that key may win the
                // tie.
                if (by_chars.accepted() && !(by_chars < best_ratio)) {
                    full(c.key);
                }
            }
        }
    }
    return best ? std::optional<std::string>(_keys[*best]) : std::nullopt;
}

// Tries the exact key, then the alias, then the near match, so a guess never overrides a stored
// name. The pointer leads into _clubs and holds only while the index is unchanged.
const Club* ClubIndex::_find(const std::string& key) const {
    auto it = _by_key.find(key);
    if (it == _by_key.end()) {
        auto alias = _aliases().find(key);
        if (alias != _aliases().end()) {
            it = _by_key.find(alias->second);
        }
    }
    // Also reached when an alias target is not in the table; the search then uses the original
    // key, not the target.
    if (it == _by_key.end() && key.size() >= 5) {
        if (auto candidate = _fuzzy_best(key)) {
            // A near name is trusted only when it starts alike and is about as long.
            const auto diff = static_cast<long>(candidate->size()) - static_cast<long>(key.size());
            // "galatasary" finds a stored "galatasaray": 20/21 passes 0.9, both start with "gal"
            // and the lengths differ by 1.
            if (candidate->compare(0, 3, key, 0, 3) == 0 && std::labs(diff) <= 2) {
                it = _by_key.find(*candidate);
            }
        }
    }
    return it == _by_key.end() ? nullptr : &_clubs[it->second];
}

std::optional<ClubColours> ClubIndex::colours_for(const QString& name) const {
    if (name.trimmed().isEmpty() || empty()) {
        return std::nullopt;
    }
    // The full name comes first, so a reserve side with a record of its own is found before its
    // parent club.
    if (const Club* club = _find(_norm(name))) {
        return ClubColours{club->primary, club->secondary, _hex_word(club->primary),
                           club->secondary ? _hex_word(*club->secondary) : std::nullopt, club->name};
    }
    const auto [parent, dropped] = _strip_affiliate(name);
    // Repeats only after a word was dropped. Each round then has fewer words, so the recursion
    // ends.
    if (dropped && !parent.isEmpty()) {
        return colours_for(parent);
    }
    return std::nullopt;
}

QStringList _candidates() {
    const QString program = app_paths::program_dir();
    const QString root = app_paths::app_root();
    return {QDir(program).filePath(DB_NAME), QDir(root).filePath(DB_NAME),
            QDir(root).filePath(QStringLiteral("data/") + DB_NAME),
            QDir(root).filePath(QStringLiteral("share/kovral/") + DB_NAME)};
}

// The first existing file in the order of _candidates wins. The later ones are not read, even if
// that file turns out to be invalid.
std::optional<QString> _locate() {
    for (const QString& path : _candidates()) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<ClubColours> colours_for(const QString& name) {
    static std::once_flag loaded;
    // Written only inside call_once and only read afterwards, so lookups need no lock. When no
    // file is found the index stays empty and the search is not repeated.
    static ClubIndex index;
    // A second caller waits here until the first has built the index.
    std::call_once(loaded, [] {
        if (auto path = _locate()) {
            index = ClubIndex::from_file(*path);
            logging::info(QStringLiteral("club colours: %1 names from %2").arg(index.size()).arg(*path));
        } else {
            logging::warning(QStringLiteral("club colours: no %1 found").arg(DB_NAME));
        }
    });
    return index.colours_for(name);
}

}  // namespace club_db
