// Lookup with English fallback and named placeholders, option labels, the
// language switch that never overwrites a damaged settings file, and the
// loading of the translation tables.
#include <QtTest>
#include <memory>
#include <set>

#include "common/user_paths.h"
#include "i18n/catalogue_en.h"
#include "i18n/i18n.h"
#include "temp_user_dirs.h"

// Runs the lookup, filling, language switch and table loading against a few small tables of its
// own, so that the expected texts do not hang on the shipped translations. The tables go in once
// for the whole class; init and cleanup run around each test and each data row, giving it a fresh
// set of user directories. The current language is shared by the whole process, so a test that
// needs another one sets it itself, and cleanup puts English back for the next.
class TstI18n : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

private slots:
    void initTestCase() {
        i18n::Tables tables;
        // The German table holds one text whose placeholder no test fills and one empty text, the
        // two cases where a found translation could be taken for a missing one.
        tables["de"] = {{"no_player", "Kein Spieler geladen"}, {"ov_broken", "{missing} fehlt"}, {"empty", ""}};
        tables["en"] = {{"only_in_en_table", "from the en table"}};
        i18n::_install_tables(tables);
    }
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() {
        // Switching writes the language into the user's configuration file, so it has to happen
        // while the temporary directories still exist.
        i18n::set_lang("en");
        _dirs.reset();
    }

    void english_catalogue_is_complete() {
        std::set<std::string> keys;
        for (const auto& [key, text] : i18n::english_catalogue()) {
            // insert() reports false for a key it already holds, so a key listed twice fails here
            // under its own name.
            QVERIFY2(keys.insert(key).second, key);
        }
        // The number is pinned on purpose: adding or dropping a key means changing it here. The
        // same count for EN() shows that no entry gets lost on the way from the list to the lookup
        // table.
        QCOMPARE(keys.size(), size_t(344));
        QCOMPARE(i18n::EN().size(), 344);
        QCOMPARE(i18n::tr("already_running"), QString("KOVRAL 26 is already running."));
    }

    void lookup_falls_back() {
        i18n::set_lang("de");
        QCOMPARE(i18n::tr("no_player"), QString("Kein Spieler geladen"));
        // The German table lacks this key, so the English text is taken, and it is filled just as
        // a translation would be.
        QCOMPARE(i18n::tr("ov_queued", {{"n", "3"}}), QString::fromUtf8("Queued 3 players — generating…"));
        QCOMPARE(i18n::tr("no_such_key_anywhere"), QString("no_such_key_anywhere"));
        QCOMPARE(i18n::tr("ov_broken", {{"n", "3"}}), QString("{missing} fehlt"));
        // An empty translation counts as found: neither the English text nor the key takes its
        // place.
        QCOMPARE(i18n::tr("empty"), QString(""));
        i18n::set_lang("en");
        QCOMPARE(i18n::tr("only_in_en_table"), QString("from the en table"));
        QCOMPARE(i18n::tr("error_prefix"), QString("Error: {msg}"));
        QCOMPARE(i18n::tr("uid_line", {{"uid", "2002066606"}, {"kind", i18n::tr("kind_regen")}}),
                 QString::fromUtf8("UID 2002066606 · regen · from memory"));
    }

    void fill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const i18n::Values values = {{"n", "7"}, {"name", "{x}"}};
        QTest::newRow("named") << "got {n} of {n}"
                               << "got 7 of 7";
        QTest::newRow("doubled braces are literal") << "{{n}} is {n}"
                                                    << "{n} is 7";
        QTest::newRow("value is not filled again") << "hi {name}"
                                                   << "hi {x}";
        // Filling is all or nothing. {other} has no value, so the whole text comes back as it was,
        // and {n} stays too although its value 7 is known.
        QTest::newRow("missing value") << "{n} and {other}"
                                       << "{n} and {other}";
        // A text with a malformed brace also comes back whole, with its valid {n} unfilled. The
        // three rows below hold the same rule for a stray closing brace, an empty name and a brace
        // left open at the end.
        QTest::newRow("lone opening brace") << "a { b {n}"
                                            << "a { b {n}";
        QTest::newRow("lone closing brace") << "a } {n}"
                                            << "a } {n}";
        QTest::newRow("empty name") << "{} {n}"
                                    << "{} {n}";
        QTest::newRow("unclosed at end") << "{n} {"
                                         << "{n} {";
    }
    void fill() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Two of the values are traps: "unused" occurs in no text and must do no harm, and the
        // value of "name" looks like a placeholder itself, which would show a second pass over the
        // result.
        QCOMPARE(i18n::_fill(text, {{"n", "7"}, {"name", "{x}"}, {"unused", "u"}}), expected);
    }

    void option_labels() {
        QCOMPARE(i18n::OPT_I18N().size(), 46);
        QCOMPARE(i18n::optlabel("kesmar"), QString("Kesmar"));
        QCOMPARE(i18n::optlabel("(default)"), QString("(default)"));
        QCOMPARE(i18n::optlabel("a red and gold striped shirt"), QString("a red and gold striped shirt"));
        QCOMPARE(i18n::optlabel("already_running"), QString("KOVRAL 26 is already running."));
    }

    void languages_in_picker_order() {
        const auto langs = i18n::available();
        QCOMPARE(langs.size(), 30);
        QCOMPARE(langs.first(), qMakePair(QString("en"), QString("English")));
        // The first, the twelfth and the last entry pin the order, so a language put in before one
        // of them or moved across them shows up here.
        QCOMPARE(langs[11], qMakePair(QString("ar"), QString::fromUtf8("العربية")));
        QCOMPARE(langs.last(), qMakePair(QString("fa"), QString::fromUtf8("فارسی")));
    }

    void switching_stores_the_language() {
        TempUserDirs::write(user_paths::config_file(), R"({"user_id": "u_STOREDstored0001", "lang": "en"})");
        // An unknown code is ignored and leaves the current language in place.
        i18n::set_lang("xx");
        QCOMPARE(i18n::get_lang(), QString("en"));
        i18n::set_lang("he");
        QVERIFY(i18n::is_rtl());
        // Only "lang" changes: the user id stays, the order of the keys stays, and the layout is
        // pinned down to the two-space indent.
        QCOMPARE(TempUserDirs::read(user_paths::config_file()),
                 QByteArray("{\n  \"user_id\": \"u_STOREDstored0001\",\n  \"lang\": \"he\"\n}"));
        i18n::set_lang("de");
        QVERIFY(!i18n::is_rtl());
    }

    void switching_never_overwrites_a_damaged_file_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("unparseable") << QByteArray("{\"user_id\": \"u_STOREDstored0001\", \"la");
        // This one parses, but an array has no place for a "lang" key, so it has to be treated
        // like the broken text above.
        QTest::newRow("not an object") << QByteArray(R"(["u_STOREDstored0001"])");
    }
    void switching_never_overwrites_a_damaged_file() {
        QFETCH(QByteArray, damaged);
        TempUserDirs::write(user_paths::config_file(), damaged);
        i18n::set_lang("fr");
        // The switch itself still takes effect for the running program; only the storing is given
        // up.
        QCOMPARE(i18n::get_lang(), QString("fr"));
        QCOMPARE(TempUserDirs::read(user_paths::config_file()), damaged);
    }

    void switching_without_a_file_creates_it() {
        i18n::set_lang("ja");
        QCOMPARE(TempUserDirs::read(user_paths::config_file()), QByteArray("{\n  \"lang\": \"ja\"\n}"));
    }

    void saved_language_is_restored() {
        TempUserDirs::write(user_paths::config_file(), R"({"lang": "pl"})");
        QCOMPARE(i18n::load_saved_lang(), QString("pl"));
        TempUserDirs::write(user_paths::config_file(), R"({"lang": "klingon"})");
        // The "pl" here is what the first load left behind: an unknown code, and below it an
        // unreadable file, keep the current language. The three steps depend on their order.
        QCOMPARE(i18n::load_saved_lang(), QString("pl"));
        TempUserDirs::write(user_paths::config_file(), "garbage");
        QCOMPARE(i18n::load_saved_lang(), QString("pl"));
    }

    void loading_takes_the_first_usable_file() {
        const QString bad = _dirs->root() + "/a/translations.json";
        const QString good = _dirs->root() + "/b/translations.json";
        const QString later = _dirs->root() + "/c/translations.json";
        TempUserDirs::write(bad, "{ not json");
        // Besides a good entry this file holds a value that is no string and a language that is no
        // object. Both are dropped without making the file unusable.
        TempUserDirs::write(good, R"({"de": {"no_player": "x", "n": 5}, "junk": 1})");
        TempUserDirs::write(later, R"({"fr": {"no_player": "y"}})");
        QString warning;
        const i18n::Tables t = i18n::_load_tables({bad, good, later}, &warning);
        QVERIFY(warning.isEmpty());
        // No "fr" here: the search ends at the first usable file and later ones are not merged in.
        // The broken file before it raises no warning, since a usable one followed.
        QCOMPARE(t.keys(), QStringList{"de"});
        QCOMPARE(t["de"], (i18n::Table{{"no_player", "x"}}));
    }

    void loading_nothing_warns_once() {
        const QString missing = _dirs->root() + "/none/translations.json";
        const QString bad = _dirs->root() + "/bad/translations.json";
        TempUserDirs::write(bad, "[1, 2]");
        QString warning;
        QVERIFY(i18n::_load_tables({missing, bad}, &warning).isEmpty());
        // One warning names each file tried, in order, with its own reason.
        QCOMPARE(warning, "[i18n] WARNING: no translations loaded; UI will be English only. " + missing +
                              ": not found | " + bad + ": not a JSON object");
    }
};

QTEST_GUILESS_MAIN(TstI18n)
#include "tst_i18n.moc"
