// The shipped translation tables: every language holds every key of the
// English catalogue, with the same placeholders and decoration glyphs.
#include <QRegularExpression>
#include <QtTest>
#include <set>

#include "i18n/i18n.h"

namespace {

// Collects the names in single braces. The lookarounds turn down a brace with a second one beside
// it, so "{{n}} {kind}" gives only "kind". The result is a set, so a translation may move or
// repeat a placeholder, but not drop or add one.
std::set<QString> placeholders(const QString& text) {
    static const QRegularExpression re(R"((?<!\{)\{([a-z_]+)\}(?!\}))");
    std::set<QString> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        out.insert(it.next().captured(1));
    }
    return out;
}

// Pictographs, dingbats, arrows, circled numbers: symbols from U+2190 up,
// without the full-width punctuation of East Asian scripts.
std::set<char32_t> glyphs(const QString& text) {
    std::set<char32_t> out;
    // Read as whole code points: a pictograph beyond U+FFFF would otherwise arrive as two
    // surrogates, neither of them a symbol.
    for (char32_t c : text.toUcs4()) {
        const auto cat = QChar::category(c);
        // The range alone is not enough, because Han characters lie above U+2190 too. The category
        // keeps U+2192, a mathematical symbol, and drops letters.
        if (c >= 0x2190 && !(c >= 0xFF00 && c <= 0xFFEF) &&
            (cat == QChar::Symbol_Other || cat == QChar::Symbol_Math || cat == QChar::Number_Other)) {
            out.insert(c);
        }
    }
    return out;
}

// A new placeholder in the English catalogue has to be added here as well. The list catches a
// mistyped name, which a comparison between languages would pass if each of them had copied it.
const std::set<QString> kPlaceholderNames = {"backup", "club",   "cost",    "deleted", "documents", "done",  "err",
                                             "file",   "h",      "have",    "kind",    "msg",       "n",     "name",
                                             "names",  "need",   "new",     "old",     "pack",      "packs", "path",
                                             "prefix", "reason", "removed", "restart", "short",     "sk",    "source",
                                             "tier",   "time",   "token",   "tokens",  "uid",       "w"};

}  // namespace

// Compares the shipped tables with the English catalogue, one data row for each other language.
// The tables are read once from the source tree, and if that fails, QtTest runs none of the tests
// below.
class TstTranslations : public QObject {
    Q_OBJECT
    i18n::Tables _tables;

private slots:
    void initTestCase() {
        QString warning;
        _tables = i18n::_load_tables({QStringLiteral(KOVRAL_SOURCE_DIR "/src/i18n/translations.json")}, &warning);
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
    }

    void english_uses_known_placeholders() {
        for (auto it = i18n::EN().cbegin(); it != i18n::EN().cend(); ++it) {
            for (const QString& name : placeholders(it.value())) {
                QVERIFY2(kPlaceholderNames.count(name), qPrintable(it.key() + ": " + name));
            }
        }
    }

    void table_matches_english_data() {
        QTest::addColumn<QString>("code");
        for (const auto& lang : i18n::LANGUAGES) {
            // English is the yardstick, so it gets no row of its own.
            if (QLatin1String(lang.code) != QLatin1String("en")) {
                QTest::newRow(lang.code) << QString::fromLatin1(lang.code);
            }
        }
    }
    void table_matches_english() {
        QFETCH(QString, code);
        QVERIFY(_tables.contains(code));
        const i18n::Table& table = _tables[code];
        // Gathered instead of failing at the first, so that one run lists all the gaps of a
        // language.
        QStringList problems;
        for (auto it = i18n::EN().cbegin(); it != i18n::EN().cend(); ++it) {
            if (!table.contains(it.key())) {
                problems << it.key() + ": missing";
                continue;
            }
            const QString& text = table[it.key()];
            if (placeholders(text) != placeholders(it.value())) {
                problems << it.key() + ": placeholders differ";
            }
            if (glyphs(text) != glyphs(it.value())) {
                problems << it.key() + ": glyphs differ";
            }
            if (text.trimmed().isEmpty()) {
                problems << it.key() + ": empty";
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        // The word must stand in each translation exactly like this, in Latin capitals with two
        // blanks on either side.
        QVERIFY(table[QStringLiteral("clean_type_msg")].contains(QStringLiteral("  PURGE  ")));
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
