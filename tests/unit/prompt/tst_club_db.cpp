// The club colour lookup against a small table: normalisation, aliases, the
// bounded fuzzy match and its acceptance test, the parent-club retry, shared
// short names, colour words, and the pruned search agreeing with the full one.
#include <QRandomGenerator>
#include <QtTest>
#include <thread>

#include "prompt/club_db.h"

using club_db::ClubIndex;

namespace {

const char* const NONE = "<none>";

ClubIndex fixture() {
    return ClubIndex::from_file(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/prompt/clubs.json"));
}

}  // namespace

class TstClubDb : public QObject {
    Q_OBJECT
    ClubIndex _index;

private slots:
    void initTestCase() {
        _index = fixture();
        QVERIFY(!_index.empty());
    }

    void norm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "Manchester United"
                               << "manchesterunited";
        QTest::newRow("cf dropped") << "Real Madrid CF"
                                    << "realmadrid";
        QTest::newRow("only a removed word") << "FC"
                                             << "";
        QTest::newRow("ampersand") << "Brighton & Hove Albion"
                                   << "brightonandhovealbion";
        QTest::newRow("marks dropped") << QString::fromUtf8("Atlético de Madrid") << "atleticomadrid";
        QTest::newRow("umlaut") << QString::fromUtf8("FC Bayern München") << "bayernmunchen";
        QTest::newRow("o with stroke") << QString::fromUtf8("FK Bodø/Glimt") << "bodoglimt";
        QTest::newRow("sharp s") << QString::fromUtf8("SV Weißenfels") << "svweissenfels";
        QTest::newRow("l with stroke, ks inside a word") << QString::fromUtf8("ŁKS Łódź") << "lkslodz";
        QTest::newRow("capital o with stroke") << QString::fromUtf8("ØRN Horten") << "ornhorten";
        QTest::newRow("full-width letters decompose first") << QString::fromUtf8("ＦＣ Tokyo") << "tokyo";
        QTest::newRow("the and club") << "The New Saints Club"
                                      << "newsaints";
        QTest::newRow("removed words only as whole words") << "Sclub Acorn"
                                                           << "scluba"
                                                              "corn";
        QTest::newRow("digits kept") << "1. FC Köln"
                                     << "1koln";
        QTest::newRow("ss and ssc") << "SSC Napoli & SS Lazio"
                                    << "napoliandlazio";
        QTest::newRow("punctuation") << "St. Patrick's Athletic"
                                     << "stpatricksathletic";
    }
    void norm() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(club_db::_norm(name)), key);
    }

    void absent_name_normalises_empty() { QCOMPARE(club_db::_norm(std::nullopt), std::string()); }

    void lookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("matched");
        QTest::newRow("exact") << "Ajax"
                               << "Ajax";
        QTest::newRow("exact after normalisation") << "  ajax "
                                                   << "Ajax";
        QTest::newRow("short name") << "Dortmund"
                                    << "Borussia Dortmund";
        QTest::newRow("alias to the short form") << "Manchester United"
                                                 << "Man Utd";
        QTest::newRow("alias after dropping cf") << "Real Madrid CF"
                                                 << "R. Madrid";
        QTest::newRow("accents") << "Atletico Madrid" << QString::fromUtf8("Atlético de Madrid");
        QTest::newRow("fuzzy accept") << "Borussia Dortmnd"
                                      << "Borussia Dortmund";
        QTest::newRow("fuzzy accept, two longer") << "Sporting Clube Portugal XY"
                                                  << "Sporting Clube de Portugal";
        QTest::newRow("fuzzy reject: first three differ") << "Dorussia Dortmund" << NONE;
        QTest::newRow("fuzzy reject: three longer") << "Sporting Clube Portugal XYZ" << NONE;
        QTest::newRow("fuzzy reject: below 0.9") << "Borussia Dortm" << NONE;
        QTest::newRow("four characters never fuzzy") << "Ajix" << NONE;
        QTest::newRow("five characters fuzzy") << "Arsenl"
                                               << "Arsenal";
        QTest::newRow("equal ratios: greatest key") << "Testclub Alpha"
                                                    << "Testclub Alpha B";
        QTest::newRow("shared short name: shortest full name") << "United"
                                                               << "Leeds United";
        QTest::newRow("shared short name, equal lengths: first in the file") << "Rovers"
                                                                             << "Alpha Rovers";
        QTest::newRow("academy retried as the parent") << "Ajax Academy"
                                                       << "Ajax";
        QTest::newRow("two affiliate words") << "Ajax B II"
                                             << "Ajax";
        QTest::newRow("affiliate before a parenthesis") << "Ajax U19 (NED)"
                                                        << "Ajax";
        QTest::newRow("parenthesis alone is not retried") << "Ajax (NED)" << NONE;
        QTest::newRow("affiliate of an aliased club") << "Manchester United U21"
                                                      << "Man Utd";
        QTest::newRow("only a removed word") << "FC" << NONE;
        QTest::newRow("blank") << "   " << NONE;
        QTest::newRow("unknown") << "Nowhere Rovers" << NONE;
        QTest::newRow("record without a colour is not a club") << "No Colour At All" << NONE;
    }
    void lookup() {
        QFETCH(QString, name);
        QFETCH(QString, matched);
        const auto found = _index.colours_for(name);
        QCOMPARE(found ? found->matched : QString(NONE), matched);
    }

    void result_carries_codes_and_words() {
        const auto ajax = _index.colours_for("Ajax");
        QVERIFY(ajax);
        QCOMPARE(ajax->primary, "#d2122e");
        QCOMPARE(ajax->secondary, std::optional<QString>("#ffffff"));
        QCOMPARE(ajax->primary_word, std::optional<QString>("red"));
        QCOMPARE(ajax->secondary_word, std::optional<QString>("white"));

        const auto arsenal = _index.colours_for("Arsenal");
        QVERIFY(arsenal && !arsenal->secondary && !arsenal->secondary_word);

        const auto odd = _index.colours_for("Odd Colours");
        QVERIFY(odd);
        QCOMPARE(odd->primary, "#ff00zz");
        QVERIFY(!odd->primary_word && !odd->secondary_word);
        QCOMPARE(odd->secondary, std::optional<QString>("teal"));
    }

    void hex_word_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("word");
        QTest::newRow("sky blue") << "#86bbf0"
                                  << "sky blue";
        QTest::newRow("black") << "#000000"
                               << "black";
        QTest::newRow("white") << "#ffffff"
                               << "white";
        QTest::newRow("silver") << "#c0c0c0"
                                << "silver";
        QTest::newRow("grey") << "#808080"
                              << "grey";
        QTest::newRow("maroon") << "#800000"
                                << "maroon";
        QTest::newRow("red") << "#ff0000"
                             << "red";
        QTest::newRow("red just below 345 is pink") << "#ff0044"
                                                    << "pink";
        QTest::newRow("red from 345") << "#ff0030"
                                      << "red";
        QTest::newRow("brown") << "#8b4513"
                               << "brown";
        QTest::newRow("orange") << "#ffa500"
                                << "orange";
        QTest::newRow("yellow") << "#ffd700"
                                << "yellow";
        QTest::newRow("gold") << "#d4af37"
                              << "gold";
        QTest::newRow("dark green") << "#006400"
                                    << "dark green";
        QTest::newRow("green") << "#00ff00"
                               << "green";
        QTest::newRow("teal") << "#008080"
                              << "teal";
        QTest::newRow("navy") << "#000066"
                              << "navy";
        QTest::newRow("value 0.502 is blue") << "#000080"
                                             << "blue";
        QTest::newRow("blue") << "#0000ff"
                              << "blue";
        QTest::newRow("purple") << "#6a0dad"
                                << "purple";
        QTest::newRow("dark magenta is purple") << "#800080"
                                                << "purple";
        QTest::newRow("pink") << "#ff69b4"
                              << "pink";
        QTest::newRow("upper-case digits") << "#FDE100"
                                           << "yellow";
        QTest::newRow("extra characters ignored") << "#ff0000ff"
                                                  << "red";
        QTest::newRow("empty") << "" << NONE;
        QTest::newRow("not hex") << "#zz0000" << NONE;
        QTest::newRow("a colour word") << "red" << NONE;
        QTest::newRow("three digits") << "#fff" << NONE;
        QTest::newRow("a sign is not a digit") << "#+f0000" << NONE;
    }
    void hex_word() {
        QFETCH(QString, code);
        QFETCH(QString, word);
        QCOMPARE(club_db::_hex_word(code).value_or(NONE), word);
    }

    void strip_affiliate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("academy") << "Ajax Academy"
                                 << "Ajax" << true;
        QTest::newRow("parenthesis alone") << "Ajax (NED)"
                                           << "Ajax" << false;
        QTest::newRow("word before a parenthesis") << "Ajax U19 (NED)"
                                                   << "Ajax" << true;
        QTest::newRow("several words") << "Ajax Jong B II"
                                       << "Ajax Jong" << true;
        QTest::newRow("punctuation and case") << "Ajax  RESERVES."
                                              << "Ajax" << true;
        QTest::newRow("one word stays") << "Reserves"
                                        << "Reserves" << false;
        QTest::newRow("no affiliate") << "Real Madrid Castilla"
                                      << "Real Madrid Castilla" << false;
        QTest::newRow("only the last parenthesis") << "Inter (Milan) (ITA)"
                                                   << "Inter (Milan)" << false;
    }
    void strip_affiliate() {
        QFETCH(QString, name);
        QFETCH(QString, rest);
        QFETCH(bool, dropped);
        const auto [out, changed] = club_db::_strip_affiliate(name);
        QCOMPARE(out, rest);
        QCOMPARE(changed, dropped);
    }

    // Reference values of the classic algorithm, including pairs where the
    // order of the two texts changes the answer.
    void matches_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("matches");
        QTest::newRow("gap") << "abxcd"
                             << "abcd" << 4;
        QTest::newRow("dropped letter") << "borussiadortmund"
                                        << "borussiadortmnd" << 15;
        QTest::newRow("interleaved") << "aaabbb"
                                     << "ababab" << 4;
        QTest::newRow("rotated") << "xyzabcxyz"
                                 << "abcxyzabc" << 6;
        QTest::newRow("swapped halves") << "qwertyabcdef"
                                        << "abcdefqwerty" << 6;
        QTest::newRow("order matters 1") << "aac"
                                         << "abcabca" << 3;
        QTest::newRow("order matters 1 reversed") << "abcabca"
                                                  << "aac" << 2;
        QTest::newRow("order matters 2") << "abbcaba"
                                         << "bbab" << 2;
        QTest::newRow("order matters 2 reversed") << "bbab"
                                                  << "abbcaba" << 4;
        QTest::newRow("nothing shared") << "abc"
                                        << "xyz" << 0;
        QTest::newRow("empty") << ""
                               << "abc" << 0;
    }
    void matches() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, matches);
        QCOMPARE(int(club_db::_matches(a.toStdString(), b.toStdString())), matches);
    }

    void pruned_search_is_the_full_search() {
        // Keys from a small alphabet, so that many candidates come close.
        QRandomGenerator rng(26);
        auto word = [&](int lo, int hi) {
            std::string s;
            const int n = rng.bounded(lo, hi + 1);
            for (int i = 0; i < n; ++i) {
                s += "abcde0"[rng.bounded(6)];
            }
            return s;
        };
        ClubIndex index;
        std::vector<std::string> names;
        for (int i = 0; i < 2000; ++i) {
            names.push_back(word(5, 14));
            index._add(QString::fromStdString(names.back()), std::nullopt, "#000000", std::nullopt);
        }
        int found = 0;
        for (int i = 0; i < 200; ++i) {
            // Every other key is a stored name with one character changed.
            std::string key = word(5, 14);
            if (i % 2 == 0) {
                key = names[rng.bounded(int(names.size()))];
                key[rng.bounded(int(key.size()))] = 'x';
            }
            const auto pruned = index._fuzzy_best(key, true);
            QCOMPARE(pruned, index._fuzzy_best(key, false));
            found += pruned ? 1 : 0;
        }
        QVERIFY(found > 10);  // the comparison was not only between misses
    }

    void broken_tables_are_empty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"clubs\": [");
        QTest::newRow("no clubs") << QByteArray("{\"teams\": []}");
        QTest::newRow("clubs not a list") << QByteArray("{\"clubs\": {}}");
        QTest::newRow("a list") << QByteArray("[]");
    }
    void broken_tables_are_empty() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("db.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const ClubIndex index = ClubIndex::from_file(path);
        QVERIFY(index.empty());
        QVERIFY(!index.colours_for("Ajax"));
        QVERIFY(ClubIndex::from_file(dir.filePath("missing.json")).empty());
    }

    void search_path() {
        const QStringList candidates = club_db::_candidates();
        QCOMPARE(candidates.size(), 4);
        const QString bin = QDir::cleanPath(KOVRAL_BIN_DIR);
        const QString root = QDir::cleanPath(bin + "/..");
        QCOMPARE(candidates[0], bin + "/club_colours_db.json");
        QCOMPARE(candidates[1], root + "/club_colours_db.json");
        QCOMPARE(candidates[2], root + "/data/club_colours_db.json");
        QCOMPARE(candidates[3], root + "/share/kovral/club_colours_db.json");
        // The build puts the shipped table where the program finds it.
        QCOMPARE(club_db::_locate(), std::optional<QString>(candidates[3]));
    }

    void shipped_table_from_many_threads() {
        std::vector<std::optional<club_db::ClubColours>> results(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < results.size(); ++i) {
            threads.emplace_back([&results, i] { results[i] = club_db::colours_for("Arsenal"); });
        }
        for (auto& t : threads) {
            t.join();
        }
        for (const auto& r : results) {
            QVERIFY(r);
            QCOMPARE(r->matched, results[0]->matched);
            QVERIFY(r->primary.startsWith('#'));
        }
        QVERIFY(!club_db::colours_for(""));
    }
};

QTEST_GUILESS_MAIN(TstClubDb)
#include "tst_club_db.moc"
