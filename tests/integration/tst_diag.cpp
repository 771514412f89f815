// kovral-diag's settings and language commands: one JSON document out, the
// exit codes, and no secret ever printed.
#include <QtTest>
#include <memory>

#include "child_process.h"
#include "common/json_file.h"
#include "common/user_paths.h"
#include "temp_user_dirs.h"

class TstDiag : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    child_process::Result diag(const QStringList& args) {
        return child_process::run(child_process::bin("kovral-diag"), args);
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        TempUserDirs::write(user_paths::config_file(),
                            "{\"user_id\": \"u_STOREDstored0001\", \"client_secret\": "
                            "\"0123456789abcdef0123456789abcdef0123456789abcdef\"}");
    }
    void cleanup() { _dirs.reset(); }

    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("settings")
            << QStringList{"settings"} << 0
            << QByteArray(
                   "{\"proxy_url\":\"http://"
                   "127.0.0.1:8765\",\"user_id\":\"u_STOREDstored0001\",\"has_client_secret\":true}");
        QTest::newRow("flag set") << QStringList{"flag", "set", "onboarded", "true"} << 0
                                  << QByteArray("{\"key\":\"onboarded\",\"value\":true}");
        QTest::newRow("flag get default") << QStringList{"flag", "get", "x", "--default", "true"} << 0
                                          << QByteArray("{\"key\":\"x\",\"value\":true}");
        QTest::newRow("favorite set") << QStringList{"favorite", "set", "backdrop", "stadium (night)"} << 0
                                      << QByteArray("{\"backdrop\":\"stadium (night)\"}");
        QTest::newRow("favorite clear") << QStringList{"favorite", "clear", "backdrop"} << 0 << QByteArray("{}");
        QTest::newRow("wallet") << QStringList{"wallet"} << 0 << QByteArray("{\"user_id\":\"u_STOREDstored0001\"}");
        QTest::newRow("wallet set") << QStringList{"wallet", "set", " u_RESTOREDrest0001 "} << 0
                                    << QByteArray("{\"user_id\":\"u_RESTOREDrest0001\"}");
        QTest::newRow("wallet set bad") << QStringList{"wallet", "set", "u_abc"} << 1
                                        << QByteArray("{\"error\":\"bad_wallet_format\"}");
        QTest::newRow("tr filled") << QStringList{"tr", "ov_gen_n", "n=4", "club=Ajax"} << 0
                                   << QByteArray("{\"text\":\"⚡ Generate 4 — Ajax\"}");
        QTest::newRow("tr unfilled") << QStringList{"tr", "error_prefix"} << 0
                                     << QByteArray("{\"text\":\"Error: {msg}\"}");
        QTest::newRow("tr in a language")
            << QStringList{"tr", "ar_kesmar", "--lang", "de"} << 0 << QByteArray("{\"text\":\"Kesmar\"}");
        QTest::newRow("optlabel") << QStringList{"optlabel", "ilvana_dorschak"} << 0
                                  << QByteArray("{\"text\":\"Ilvana Dorschak\"}");
        QTest::newRow("set-lang unknown") << QStringList{"set-lang", "xx"} << 0 << QByteArray("{\"lang\":\"en\"}");
        QTest::newRow("set-lang") << QStringList{"set-lang", "fr"} << 0 << QByteArray("{\"lang\":\"fr\"}");
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QByteArray();
        QTest::newRow("missing argument") << QStringList{"flag", "set"} << 2 << QByteArray();
        QTest::newRow("bad boolean") << QStringList{"flag", "set", "k", "yes"} << 2 << QByteArray();
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        const auto r = diag(args);
        QCOMPARE(r.exit_code, status);
        QCOMPARE(r.out, out.isEmpty() ? QByteArray() : out + "\n");
        QVERIFY(!r.out.contains("0123456789abcdef"));
        if (status == 2) {
            QVERIFY(r.err.contains("usage: kovral-diag"));
        }
    }

    // Queries that need no wallet make none: a fresh sandbox stays without
    // settings.
    void queries_write_no_settings_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("tr") << QStringList{"tr", "already_running"};
        QTest::newRow("languages") << QStringList{"languages"};
        QTest::newRow("data-dir") << QStringList{"data-dir"};
    }
    void queries_write_no_settings() {
        QFETCH(QStringList, args);
        QVERIFY(QFile::remove(user_paths::config_file()));
        const auto r = diag(args);
        QCOMPARE(r.exit_code, 0);
        QVERIFY(!QFileInfo::exists(user_paths::config_file()));
    }

    void languages_and_the_stored_choice() {
        const auto langs = ojson::parse(diag({"languages"}).out.toStdString());
        QCOMPARE(langs.size(), size_t(30));
        QCOMPARE(langs[29].dump(), std::string("[\"fa\",\"فارسی\"]"));
        diag({"set-lang", "de"});
        QCOMPARE(diag({"tr", "no_player"}).out, QByteArray("{\"text\":\"Kein Spieler geladen\"}\n"));
        QCOMPARE(QString::fromStdString(json_file::load_object(user_paths::config_file())["user_id"]),
                 QString("u_STOREDstored0001"));
    }
};

QTEST_GUILESS_MAIN(TstDiag)
#include "tst_diag.moc"
