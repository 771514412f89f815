// Reading the uid out of recognised text and confirming the person's name.
#include <QtTest>

#include "game/fm26_live.h"

class TstFm26Live : public QObject {
    Q_OBJECT
private slots:
    void parse_uid_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("uid");  // 0: none
        QTest::newRow("header") << "Kevin De Bruyne (ID: 2002066606)" << qint64(2002066606);
        QTest::newRow("split digits") << "Kevin De Bruyne (ID: 2002 066 606)" << qint64(2002066606);
        QTest::newRow("no parenthesis") << "Kevin De Bruyne ID: 2002066606" << qint64(2002066606);
        QTest::newRow("1D") << "Name 1D 2002066606" << qint64(2002066606);
        QTest::newRow("lD") << "Name lD: 2002066606" << qint64(2002066606);
        QTest::newRow("|D and a closing parenthesis as separator") << "|D) 734512" << qint64(734512);
        QTest::newRow("short id through the prefix") << "(ID: 12345)" << qint64(12345);
        QTest::newRow("above the range") << "(ID: 2600000001)" << qint64(0);
        QTest::newRow("upper bound") << "(ID: 2600000000)" << qint64(2600000000);
        QTest::newRow("a word ending in d") << "2nd 5 and 3rd 7" << qint64(0);
        QTest::newRow("parenthesis form before the prefix form") << "ID: 55 Someone (1234567)" << qint64(1234567);
        QTest::newRow("first valid parenthesis match") << "(9999999999) (2002066606)" << qint64(2002066606);
        QTest::newRow("nothing") << "Squad overview" << qint64(0);
    }
    void parse_uid() {
        QFETCH(QString, text);
        QFETCH(qint64, uid);
        QCOMPARE(fm26_live::_parse_uid(text).value_or(0), uid);
    }

    void name_matches_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        const QString header = "Profile  Kevin De Bruyne (ID: 2002066606)  Manchester City";
        QTest::newRow("both long parts") << "Kevin De Bruyne" << header << true;
        QTest::newRow("only the surname on screen") << "Kevin De Bruyne"
                                                    << "Bruyne (ID: 2002066606)" << false;
        QTest::newRow("one short part needs both") << "Kim Minjae"
                                                   << "KIM MINJAE (ID: 1)" << true;
        QTest::newRow("one short part missing") << "Kim Minjae"
                                                << "Minjae (ID: 1)" << false;
        QTest::newRow("all parts short") << "Li Yu"
                                         << "Li Yu (ID: 1)" << false;
        QTest::newRow("single name") << "Pelé"
                                     << "Pele (ID: 1)" << true;
        QTest::newRow("accent in the record, plain on screen")
            << QString::fromUtf8("Théo Hernández") << "Theo Hernandez (ID: 1)" << true;
        QTest::newRow("accent on screen") << "Andre Gomes" << QString::fromUtf8("André Gomes") << true;
        // Names as the screen shows them: letters without a decomposition,
        // hyphens and apostrophes.
        QTest::newRow("letter without decomposition")
            << QString::fromUtf8("Martin Ødegaard") << QString::fromUtf8("Martin Ødegaard (ID: 5)") << true;
        QTest::newRow("ø read as o") << QString::fromUtf8("Martin Ødegaard") << "Martin Odegaard (ID: 5)" << true;
        QTest::newRow("ø alone on screen is not the person")
            << QString::fromUtf8("Martin Ødegaard") << QString::fromUtf8("Ødegaard (ID: 5)") << false;
        QTest::newRow("ð, þ, æ, ß, ł") << QString::fromUtf8("Guðmundur Þórsson Bæk Łukasz Groß")
                                       << "Gudmundur Thorsson (ID: 7)" << true;
        QTest::newRow("apostrophe") << QString::fromUtf8("N'Golo Kanté") << QString::fromUtf8("N'Golo Kanté (ID: 9)")
                                    << true;
        QTest::newRow("apostrophe lost by the recognition")
            << QString::fromUtf8("N'Golo Kanté") << "NGolo Kante (ID: 9)" << false;
        QTest::newRow("apostrophe read as a blank") << QString::fromUtf8("N'Golo Kanté") << "N Golo Kante" << true;
        QTest::newRow("hyphenated part") << "Jean-Philippe Mateta"
                                         << "Jean-Philippe Mateta" << true;
        QTest::newRow("hyphenated part, one half on screen") << "Trent Alexander-Arnold"
                                                             << "Trent Arnold (ID: 3)" << false;
        QTest::newRow("hyphenated part, both halves elsewhere on screen") << "Trent Alexander-Arnold"
                                                                          << "Trent Alexander  Arnold" << true;
        QTest::newRow("only the first name and a hyphen half") << "Jean-Philippe Mateta"
                                                               << "Jean Mateta (ID: 2)" << false;
        QTest::newRow("apostrophe part of one letter runs only") << "O' Li"
                                                                 << "O Li" << false;
        QTest::newRow("repeated run inside the two parts needs it twice") << "Jean-Jean Dupont"
                                                                          << "Jean Dupont" << false;
        QTest::newRow("same word twice needs two") << "Luis Luis"
                                                   << "Luis Garcia" << false;
        QTest::newRow("same word twice present") << "Luis Luis"
                                                 << "Luis Luis" << true;
        QTest::newRow("empty name") << "" << header << false;
    }
    void name_matches() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(fm26_live::_name_matches(name, text), match);
    }

    void fold() {
        QCOMPARE(fm26_live::_fold(QString::fromUtf8("Ñúñez ŞÜKÜR ﬁ")), QString("nunez sukur fi"));
        QCOMPARE(fm26_live::_fold(QString::fromUtf8("Ø Łódź Æsir Þór Straße Đorđe")),
                 QString("o lodz aesir thor strasse dorde"));
    }
};

QTEST_GUILESS_MAIN(TstFm26Live)
#include "tst_fm26_live.moc"
