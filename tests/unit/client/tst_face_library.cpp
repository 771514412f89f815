// The face library: backup names, the image type by signature, and the
// grouping of backups per person with the newest variant first.
#include <QDir>
#include <QtTest>

#include "client/face_library.h"
#include "temp_user_dirs.h"

class TstFaceLibrary : public QObject {
    Q_OBJECT
private slots:
    void safe_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("blanks and accents")
            << QString::fromUtf8("Jean-Philippe  Mateta Ødegård") << "Jean-Philippe_Mateta_deg_rd";
        QTest::newRow("trimmed underscores") << "  __Kane__ "
                                             << "Kane";
        QTest::newRow("nothing left") << QString::fromUtf8("李 明") << "player";
        QTest::newRow("absent") << QString() << "player";
        QTest::newRow("cut at 40") << QString(50, 'a') << QString(40, 'a');
    }
    void safe_name() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(face_library::_safe_name(name.isNull() ? std::nullopt : std::optional<QString>(name)), safe);
    }

    void backups_and_their_grouping() {
        TempUserDirs dirs;
        const QString lib = dirs.root() + "/Documents/VO26 DA Direv";
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "pixels";
        const QDateTime older(QDate(2026, 3, 1), QTime(9, 5, 7));
        const QDateTime newer(QDate(2026, 3, 2), QTime(10, 0, 0));
        const auto a = face_library::save_backup(lib, png, 2002066606, QString("Kevin De Bruyne"), older);
        QVERIFY(a.has_value());
        QCOMPARE(QFileInfo(*a).fileName(), QString("2002066606_Kevin_De_Bruyne_20260301-090507.png"));
        QCOMPARE(TempUserDirs::read(*a), png);
        const auto b = face_library::save_backup(lib, "\xff\xd8\xff jpeg", 2002066606, QString(), newer);
        QCOMPARE(QFileInfo(*b).fileName(), QString("2002066606_player_20260302-100000.jpg"));
        // A name whose own text ends like a time stamp, and files that do not belong.
        TempUserDirs::write(lib + "/77_Odd_Name_20250101-000000_20260101-120000.png", "x");
        TempUserDirs::write(lib + "/88__20260101-120000.jpg", "x");
        TempUserDirs::write(lib + "/notes.png", "x");
        TempUserDirs::write(lib + "/99_Upper_20260101-120000.PNG", "x");
        TempUserDirs::write(lib + "/sub/5_Deep_20260101-120000.png", "x");

        const auto groups = face_library::generated_players(lib);
        QCOMPARE(groups.size(), 3);
        // .png files first (by name), then .jpg files.
        QCOMPARE(groups[0].first, qint64(2002066606));
        QCOMPARE(groups[0].second.name.value_or(""), QString("Kevin De Bruyne"));
        QCOMPARE(groups[0].second.variants.size(), 2);
        QCOMPARE(groups[0].second.variants[0].ts, QString("20260302-100000"));
        QCOMPARE(groups[1].first, qint64(77));
        QCOMPARE(groups[1].second.name.value_or(""), QString("Odd Name 20250101-000000"));
        QCOMPARE(groups[2].first, qint64(88));
        QVERIFY(!groups[2].second.name.has_value());
        QVERIFY(face_library::generated_players(dirs.root() + "/none").isEmpty());
    }

    void backup_failure_answers_nothing() {
        TempUserDirs dirs;
        TempUserDirs::write(dirs.root() + "/blocked", "a file where the folder should be");
        QVERIFY(!face_library::save_backup(dirs.root() + "/blocked", "x", 1, QString("A")).has_value());
    }
};

QTEST_GUILESS_MAIN(TstFaceLibrary)
#include "tst_face_library.moc"
