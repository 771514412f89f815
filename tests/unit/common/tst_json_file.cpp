// The JSON file helpers: lossy UTF-8 decoding, the stored text form and the
// atomic replace that leaves no temporary file behind.
#include <QDir>
#include <QtTest>

#include "common/errors.h"
#include "common/json_file.h"
#include "temp_user_dirs.h"

class TstJsonFile : public QObject {
    Q_OBJECT
private slots:
    void decode_utf8_lossy_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("valid multibyte") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
                                         << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << QByteArray("az");
        QTest::newRow("truncated sequence") << QByteArray("a\xe2\x82z") << QByteArray("az");
        QTest::newRow("overlong") << QByteArray("\xc0\x80x\xe0\x80\x80") << QByteArray("x");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80!") << QByteArray("!");
        QTest::newRow("beyond unicode") << QByteArray("\xf5\x80\x80\x80y\xf4\x90\x80\x80") << QByteArray("y");
        QTest::newRow("cut at end") << QByteArray("ok\xf0\x9f\x98") << QByteArray("ok");
    }
    void decode_utf8_lossy() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(json_file::decode_utf8_lossy(bytes)), expected);
    }

    void stored_text_is_ascii_with_two_space_indent() {
        const ojson v = {{"user_id", "u_x"}, {"name", "Mérida 😀"}, {"list", {1, true}}, {"empty", ojson::object()}};
        QCOMPARE(QByteArray::fromStdString(json_file::to_text(v)),
                 QByteArray("{\n  \"user_id\": \"u_x\",\n  \"name\": \"M\\u00e9rida \\ud83d\\ude00\",\n"
                            "  \"list\": [\n    1,\n    true\n  ],\n  \"empty\": {}\n}"));
    }

    void load_object_never_fails_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("object") << QByteArray("{\"a\": 1}") << QByteArray("{\"a\":1}");
        QTest::newRow("array") << QByteArray("[1]") << QByteArray("{}");
        QTest::newRow("garbage") << QByteArray("\x01\x02{{") << QByteArray("{}");
        QTest::newRow("bad bytes inside a string") << QByteArray("{\"a\": \"x\xffy\"}") << QByteArray("{\"a\":\"xy\"}");
        QTest::newRow("empty") << QByteArray() << QByteArray("{}");
    }
    void load_object_never_fails() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        TempUserDirs dirs;
        const QString path = dirs.root() + "/f.json";
        TempUserDirs::write(path, bytes);
        QCOMPARE(QByteArray::fromStdString(json_file::load_object(path).dump()), expected);
        QCOMPARE(QByteArray::fromStdString(json_file::load_object(dirs.root() + "/missing.json").dump()),
                 QByteArray("{}"));
    }

    void atomic_write_creates_folders_and_leaves_no_temporary() {
        TempUserDirs dirs;
        const QString path = dirs.root() + "/a/b/c.json";
        json_file::atomic_write_json(path, {{"k", "v"}});
        json_file::atomic_write_json(path, {{"k", "w"}});
        QCOMPARE(TempUserDirs::read(path), QByteArray("{\n  \"k\": \"w\"\n}"));
        QCOMPARE(QDir(dirs.root() + "/a/b").entryList(QDir::Files | QDir::Hidden), QStringList{"c.json"});
    }

    void atomic_write_failure_throws_and_cleans_up() {
        TempUserDirs dirs;
        // A non-empty folder where the file should go: the rename must fail.
        const QString path = dirs.root() + "/target.json";
        TempUserDirs::write(path + "/inside", "x");
        QVERIFY_THROWS_EXCEPTION(OperationError, json_file::atomic_write_json(path, {{"k", 1}}));
        QCOMPARE(QDir(dirs.root()).entryList(QStringList{".cfg-*"}, QDir::Files | QDir::Hidden), QStringList{});
        QCOMPARE(TempUserDirs::read(path + "/inside"), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TstJsonFile)
#include "tst_json_file.moc"
