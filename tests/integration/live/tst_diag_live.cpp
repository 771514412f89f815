// kovral-diag's on-screen detection commands: uid parsing, name matching and
// recognition of an image file.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "child_process.h"
#include "live_game.h"
#include "temp_user_dirs.h"

class TstDiagLive : public QObject {
    Q_OBJECT
    // A reading starts a recognition engine in a new process each time: slow
    // under the sanitizers on a busy machine, so the limit is generous.
    child_process::Result diag(const QStringList& args) {
        return child_process::run(child_process::bin("kovral-diag"), args, 120000);
    }

private slots:
    void parsing_and_matching_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("uid") << QStringList{"parse-uid", "Rodri (ID: 2000 123 456)"}
                             << QByteArray("{\"uid\":2000123456}");
        QTest::newRow("no uid") << QStringList{"parse-uid", "Tactics"} << QByteArray("{}");
        QTest::newRow("match") << QStringList{"name-matches", "Rúben Dias", "RUBEN DIAS (ID: 7)"}
                               << QByteArray("{\"match\":true}");
        QTest::newRow("no match") << QStringList{"name-matches", "Rúben Dias", "Dias"}
                                  << QByteArray("{\"match\":false}");
        QTest::newRow("apostrophe and ø") << QStringList{"name-matches", "N'Golo Ødegaard", "N'Golo Odegaard (ID: 9)"}
                                          << QByteArray("{\"match\":true}");
    }
    void parsing_and_matching() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, out);
        const auto r = diag(args);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, out + "\n");
    }

    void recognises_an_image_file() {
        TempUserDirs dirs;
        QImage img(760, 90, QImage::Format_RGB32);
        img.fill(QColor(20, 24, 30));
        QPainter p(&img);
        p.setPen(Qt::white);
        QFont f("DejaVu Sans");
        f.setPixelSize(30);
        p.setFont(f);
        p.drawText(QRect(15, 0, 740, 90), Qt::AlignVCenter, "Florian Wirtz (ID: 2000401234)");
        p.end();
        const QString path = dirs.root() + "/header.png";
        QVERIFY(img.save(path));
        const auto r = diag({"ocr", path});
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(r.out.contains("Florian Wirtz (ID: 2000401234)"), r.out.constData());
        QVERIFY(r.err.isEmpty());
        const auto missing = diag({"ocr", dirs.root() + "/none.png"});
        QCOMPARE(missing.exit_code, 0);
        QVERIFY(missing.out.startsWith("{\"error\":\"cannot read the image"));
    }

    void reads_the_screen_of_a_game() {
        LiveGame game(LiveGame::career({"--show", "2002066606"}));
        QVERIFY(game.ready());
        const QString pid = QString::number(game.pid());
        auto r = diag({"screen", "--pid", pid});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray(R"({"uid":2002066606,"name":"Andrés Iniesta","resolved_via":"ocr"})"
                                   "\n"));
        r = diag({"current-uid", "--pid", pid});
        QCOMPARE(r.out, QByteArray("{\"uid\":2002066606}\n"));
        QVERIFY(game.send("header Jan Novák (ID: 2087654321)").contains("header"));
        QCOMPARE(diag({"screen", "--pid", pid}).out, QByteArray(R"({"resolved_via":"ocr","hint":"unconfirmed_player"})"
                                                                "\n"));
        QCOMPARE(diag({"current-uid", "--pid", pid}).out, QByteArray("{\"uid\":2087654321}\n"));
        QVERIFY(game.send("hide").contains("shown"));
        QCOMPARE(diag({"current-uid", "--pid", pid}).out, QByteArray("{}\n"));
        QCOMPARE(diag({"current-uid", "--pid", "none"}).exit_code, 2);
    }
};

QTEST_MAIN(TstDiagLive)
#include "tst_diag_live.moc"
