// The facade's own rules that need no running game: the bridge file's
// freshness and form, the club name read off the screen, the layering of the
// portrait records with the window's overrides, and what the road of a face
// decides for both windows (prices, the kind of a service failure).
#include <QFile>
#include <QtTest>
#include <memory>

#include "client/api_client.h"
#include "client/face_pipeline.h"
#include "common/user_paths.h"
#include "temp_user_dirs.h"

class TstFacade : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void bridge_file_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("age_s");
        QTest::addColumn<qint64>("index");  // -1: none
        QTest::newRow("fresh") << QByteArray("idx:1234\n") << 1 << qint64(1234);
        QTest::newRow("white space around") << QByteArray("  idx: 77 \r\n") << 0 << qint64(77);
        QTest::newRow("index 0 is an index") << QByteArray("idx:0") << 0 << qint64(0);
        QTest::newRow("eleven seconds old") << QByteArray("idx:1234") << 11 << qint64(-1);
        QTest::newRow("not a number") << QByteArray("idx:abc") << 0 << qint64(-1);
        QTest::newRow("other content") << QByteArray("uid:1234") << 0 << qint64(-1);
        QTest::newRow("too large") << QByteArray("idx:1") + QByteArray(1100, ' ') << 0 << qint64(-1);
    }
    void bridge_file() {
        QFETCH(QByteArray, content);
        QFETCH(int, age_s);
        QFETCH(qint64, index);
        const QString path = user_paths::bridge_file();
        TempUserDirs::write(path, content);
        const QDateTime now = QDateTime::currentDateTime();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(-age_s), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(api_client::_bridge_index(path, now).value_or(-1), index);
        QVERIFY(!api_client::_bridge_index(_dirs->root() + "/none.txt", now));
    }

    // One price table; the two windows differ only for a tier it lacks.
    void prices_data() {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<int>("main_window");
        QTest::addColumn<int>("overlay");
        QTest::newRow("mini") << "mini" << 6 << 6;
        QTest::newRow("standard") << "standard" << 10 << 10;
        QTest::newRow("premium") << "premium" << 20 << 20;
        QTest::newRow("unknown") << "nano_banana_2_lite" << 6 << 10;
        QTest::newRow("none") << "" << 6 << 10;
    }
    void prices() {
        QFETCH(QString, tier);
        QFETCH(int, main_window);
        QFETCH(int, overlay);
        QCOMPARE(face_pipeline::price(tier, face_pipeline::MAIN_WINDOW_FALLBACK), main_window);
        QCOMPARE(face_pipeline::price(tier, face_pipeline::OVERLAY_FALLBACK), overlay);
    }

    void failure_kinds_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("insufficient");
        QTest::newRow("402") << "insufficient credits" << true;
        QTest::newRow("a job's error, any case") << "Insufficient Credits for premium" << true;
        QTest::newRow("proxy 500") << "proxy 500: upstream failed" << false;
        QTest::newRow("time-out") << "timed out waiting for the image" << false;
    }
    void failure_kinds() {
        QFETCH(QString, message);
        QFETCH(bool, insufficient);
        QCOMPARE(face_pipeline::classify(message) == face_pipeline::FailureKind::insufficient_credits, insufficient);
    }

    void club_name_off_the_screen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("club");  // "": none
        QTest::newRow("status words cut") << "Manchester City  REGULAR STARTER"
                                          << "Manchester City";
        QTest::newRow("first status word found wins") << "Ajax - Key Player (on loan)"
                                                      << "Ajax";
        QTest::newRow("begins with a status word") << "Rotation FC"
                                                   << "Rotation FC";
        QTest::newRow("edges stripped") << QString::fromUtf8(" | Celtic · ") << "Celtic";
        QTest::newRow("nothing") << "   "
                                 << "";
    }
    void club_name_off_the_screen() {
        QFETCH(QString, text);
        QFETCH(QString, club);
        QCOMPARE(api_client::_clean_club_text(text).value_or(""), club);
    }

    void overrides_layer_over_the_records() {
        // No game runs for this uid: the records come from the profile, the
        // club table by the override's club name, then the overrides.
        VisarroClient client;
        const ojson overrides =
            ojson::parse("{\"club_name\": \"Liverpool\", \"expression\": \"smiling\", \"age\": 23}");
        const auto [demo, cust] = client.build_demo_cust(123, QString("Test Person"), overrides);
        QCOMPARE(demo.name.value_or(""), QString("Test Person"));
        QCOMPARE(demo.age.value_or(0), 23);
        QCOMPARE(cust.expression.value_or(""), QString("smiling"));
        QCOMPARE(cust.shirt.value_or(""), QString("club"));
        QVERIFY2(!cust.club_colours.isEmpty() && cust.club_colours[0].startsWith("#"),
                 qPrintable(cust.club_colours.join(", ")));
        QVERIFY(cust.club_colours[0].contains("("));

        const auto [d2, replaced] = client.build_demo_cust(
            123, QString("Test Person"),
            ojson::parse("{\"club_name\": \"Liverpool\", \"club_colours\": [\"gold\", \"black\"]}"));
        QCOMPARE(replaced.club_colours, (QStringList{"gold", "black"}));
    }
};

QTEST_GUILESS_MAIN(TstFacade)
#include "tst_facade.moc"
