// The install settings store: the wallet id is created, adopted or salvaged
// and never lost; flags, favourites and the wallet restore keep everything
// else in the file.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "child_process.h"
#include "client/api_client.h"
#include "common/errors.h"
#include "common/user_paths.h"
#include "kill_loop.h"
#include "temp_user_dirs.h"

namespace {
const QByteArray kNone = "<none>";
const QString kMinted = "<minted>";

QByteArray pretty(const ojson& v) {
    return QByteArray::fromStdString(json_file::to_text(v));
}
}  // namespace

class TstSettingsStore : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString dev() const { return _dirs->root() + "/app/proxy/secrets.local.json"; }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void resolution_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("dev_file");
        QTest::addColumn<QString>("expected_id");
        QTest::addColumn<bool>("corrupt_copy");
        QTest::addColumn<QByteArray>("rest");  // the other members the rewritten file keeps, or kNone when unwritten

        const QByteArray prev = R"({"user_id": "u_PrevEdition00001"})";
        QTest::newRow("first start") << kNone << kNone << kNone << kMinted << false << QByteArray("{}");
        QTest::newRow("empty file counts as absent")
            << QByteArray() << kNone << kNone << kMinted << false << QByteArray("{}");
        QTest::newRow("adopted from the previous edition")
            << kNone << prev << kNone << "u_PrevEdition00001" << false << QByteArray("{}");
        QTest::newRow("previous edition id of the wrong form")
            << kNone << QByteArray(R"({"user_id": "u_short"})") << kNone << kMinted << false << QByteArray("{}");
        QTest::newRow("empty object is damage")
            << QByteArray("{}") << prev << kNone << "u_PrevEdition00001" << true << QByteArray("{}");
        QTest::newRow("cut off after a complete id")
            << QByteArray("{\"lang\": \"fr\", \"user_id\": \"u_AAAAbbbbCCCC1234\", \"onboar") << prev << kNone
            << "u_AAAAbbbbCCCC1234" << true << QByteArray("{}");
        QTest::newRow("torn id of 15 characters") << QByteArray("{\"user_id\": \"u_AAAAbbbbCCCC123") << prev << kNone
                                                  << "u_PrevEdition00001" << true << QByteArray("{}");
        QTest::newRow("run-on id of 17 characters") << QByteArray(R"({"user_id": "u_AAAAbbbbCCCC12345"  broken)")
                                                    << kNone << kNone << kMinted << true << QByteArray("{}");
        QTest::newRow("undecodable bytes around the id")
            << QByteArray("\xff\xfe u_AAAAbbbbCCCC1234\xff garbage") << prev << kNone << "u_AAAAbbbbCCCC1234" << true
            << QByteArray("{}");
        QTest::newRow("valid file without an id keeps its keys")
            << QByteArray(R"({"lang": "de", "onboarded": true})") << kNone << kNone << kMinted << false
            << QByteArray(R"({"lang":"de","onboarded":true})");
        QTest::newRow("valid file with an id is not rewritten")
            << QByteArray(R"({"user_id":"u_STOREDstored0001","lang":"it"})") << prev << kNone << "u_STOREDstored0001"
            << false << kNone;
        QTest::newRow("developer file id wins, nothing written")
            << kNone << prev << QByteArray(R"({"user_id": "u_DEVELOPERdevel01", "token": "t"})") << "u_DEVELOPERdevel01"
            << false << kNone;
    }
    void resolution() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, dev_file);
        QFETCH(QString, expected_id);
        QFETCH(bool, corrupt_copy);
        QFETCH(QByteArray, rest);

        const QString cfg = user_paths::config_file();
        if (config != kNone) {
            TempUserDirs::write(cfg, config);
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
        }
        if (previous != kNone) {
            TempUserDirs::write(user_paths::previous_edition_config(), previous);
        }
        if (dev_file != kNone) {
            TempUserDirs::write(dev(), dev_file);
        }

        VisarroClient client(dev());
        const QString id = client.wallet_id();
        if (expected_id == kMinted) {
            QVERIFY2(QRegularExpression("^u_[0-9a-f]{16}$").match(id).hasMatch(), qPrintable(id));
        } else {
            QCOMPARE(id, expected_id);
        }

        QCOMPARE(QFileInfo::exists(user_paths::corrupt_copy_file()), corrupt_copy);
        if (corrupt_copy) {
            QCOMPARE(TempUserDirs::read(user_paths::corrupt_copy_file()), config);
            QCOMPARE(QFileInfo(user_paths::corrupt_copy_file()).lastModified(),
                     QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        }
        if (rest == kNone) {
            QCOMPARE(QFileInfo::exists(cfg), config != kNone);
            if (config != kNone) {
                QCOMPARE(TempUserDirs::read(cfg), config);
            }
        } else {
            ojson expected = ojson::parse(rest.toStdString());
            expected["user_id"] = id.toStdString();
            QCOMPARE(TempUserDirs::read(cfg), pretty(expected));
        }
        QCOMPARE(QDir(_dirs->app_dir()).entryList(QStringList{".cfg-*", "*.tmp"}, QDir::Files | QDir::Hidden),
                 QStringList{});
    }

    void developer_file_supplies_service_settings() {
        TempUserDirs::write(dev(), "{\"proxy_url\": \"http://dev.invalid:1\", \"client_secret\": \"s3cret\"}");
        TempUserDirs::write(user_paths::config_file(),
                            "{\"user_id\": \"u_STOREDstored0001\", \"proxy_url\": \"http://cfg\"}");
        VisarroClient client(dev());
        QCOMPARE(client.proxy_url(), QString("http://cfg"));
        QCOMPARE(client.client_secret().value_or(""), QString("s3cret"));
        QCOMPARE(client.wallet_id(), QString("u_STOREDstored0001"));
    }

    void get_flag_truth_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("zero point zero") << QByteArray("0.0") << false;
        QTest::newRow("number") << QByteArray("2") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << false;
        QTest::newRow("text") << QByteArray("\"no\"") << true;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("list") << QByteArray("[0]") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void get_flag_truth() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        TempUserDirs::write(user_paths::config_file(), R"({"user_id": "u_STOREDstored0001", "f": )" + stored + "}");
        VisarroClient client(dev());
        QCOMPARE(client.get_flag("f", !expected), expected);
        QCOMPARE(client.get_flag("absent", true), true);
    }

    void flags_and_favourites_keep_the_rest_of_the_file() {
        TempUserDirs::write(user_paths::config_file(),
                            R"({"user_id": "u_STOREDstored0001", "lang": "pt", "custom": [1, 2]})");
        VisarroClient client(dev());
        QCOMPARE(client.set_flag("onboarded", true), true);
        QCOMPARE(client.set_favorite("model", QString("premium")).dump(), std::string(R"({"model":"premium"})"));
        QCOMPARE(client.set_favorite("backdrop", QString("stadium (night)")).dump(),
                 std::string(R"j({"model":"premium","backdrop":"stadium (night)"})j"));
        QCOMPARE(client.set_favorite("model", std::nullopt).dump(), std::string(R"j({"backdrop":"stadium (night)"})j"));
        QCOMPARE(TempUserDirs::read(user_paths::config_file()),
                 pretty(ojson::parse(R"j({"user_id": "u_STOREDstored0001", "lang": "pt", "custom": [1, 2],
                        "onboarded": true, "field_favorites": {"backdrop": "stadium (night)"}})j")));
        QVERIFY(client.get_flag("onboarded"));
        QCOMPARE(client.favorites().dump(), std::string(R"j({"backdrop":"stadium (night)"})j"));
    }

    void removing_an_absent_favourite_still_rewrites() {
        TempUserDirs::write(user_paths::config_file(),
                            R"({"user_id":"u_STOREDstored0001","field_favorites":{"model":"mini"}})");
        VisarroClient client(dev());
        QCOMPARE(client.set_favorite("backdrop", std::nullopt).dump(), std::string(R"({"model":"mini"})"));
        QCOMPARE(TempUserDirs::read(user_paths::config_file()),
                 pretty(ojson::parse(R"({"user_id":"u_STOREDstored0001","field_favorites":{"model":"mini"}})")));
    }

    void favourites_of_the_wrong_type_read_as_empty() {
        TempUserDirs::write(user_paths::config_file(), R"({"user_id":"u_STOREDstored0001","field_favorites":[1]})");
        VisarroClient client(dev());
        QCOMPARE(client.favorites().dump(), std::string("{}"));
        QCOMPARE(client.set_favorite("model", QString("mini")).dump(), std::string(R"({"model":"mini"})"));
    }

    void wallet_restore_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("expected");  // the adopted id, or the failure message
        QTest::newRow("trimmed") << "  u_RESTOREDrest0001 \n" << false << "u_RESTOREDrest0001";
        QTest::newRow("too short") << "u_abc" << false << "bad_wallet_format";
        QTest::newRow("trailing symbol") << "u_RESTOREDrest0001!" << false << "bad_wallet_format";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("u_RESTOREDrest000é") << false << "bad_wallet_format";
        QTest::newRow("absent") << QString() << true << "bad_wallet_format";
    }
    void wallet_restore() {
        QFETCH(QString, input);
        QFETCH(bool, absent);
        QFETCH(QString, expected);
        const QByteArray before = R"({"user_id": "u_STOREDstored0001", "lang": "es"})";
        TempUserDirs::write(user_paths::config_file(), before);
        VisarroClient client(dev());
        const std::optional<QString> arg = absent ? std::nullopt : std::optional<QString>(input);
        if (expected.startsWith("u_")) {
            QCOMPARE(client.set_wallet_id(arg), expected);
            QCOMPARE(client.wallet_id(), expected);
            QCOMPARE(TempUserDirs::read(user_paths::config_file()),
                     pretty({{"user_id", expected.toStdString()}, {"lang", "es"}}));
        } else {
            try {
                client.set_wallet_id(arg);
                QFAIL("no failure");
            } catch (const OperationError& e) {
                QCOMPARE(e.message(), expected);
            }
            QCOMPARE(client.wallet_id(), QString("u_STOREDstored0001"));
            QCOMPARE(TempUserDirs::read(user_paths::config_file()), before);
        }
    }

    void wallet_restore_that_cannot_be_saved_keeps_the_old_id() {
        VisarroClient client(dev());
        const QString old = client.wallet_id();
        // A non-empty folder in place of the file: neither write attempt can land.
        QFile::remove(user_paths::config_file());
        TempUserDirs::write(user_paths::config_file() + "/blocker", "x");
        try {
            client.set_wallet_id(QString("u_RESTOREDrest0001"));
            QFAIL("no failure");
        } catch (const OperationError& e) {
            QCOMPARE(e.message(), QString("save_failed"));
        }
        QCOMPARE(client.wallet_id(), old);
    }

    void unreadable_file_while_setting_a_flag_keeps_the_id() {
        TempUserDirs::write(user_paths::config_file(), R"({"user_id": "u_STOREDstored0001", "lang": "fr"})");
        open_to_nobody();
        QProcess child;
        child.start(child_process::bin("settings_child"), {"flag-after-lock", "--as-nobody"});
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("u_STOREDstored0001"));
        QFile(user_paths::config_file()).setPermissions(QFileDevice::Permissions());
        child.write("go\n");
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        QFile(user_paths::config_file()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const ojson written = json_file::load_object(user_paths::config_file());
        QCOMPARE(QString::fromStdString(written.value("user_id", "")), QString("u_STOREDstored0001"));
        QCOMPARE(written.value("onboarded", false), true);
    }

    void unreadable_file_at_start_is_left_alone() {
        const QByteArray stored = R"({"user_id": "u_STOREDstored0001"})";
        TempUserDirs::write(user_paths::config_file(), stored);
        open_to_nobody();
        QFile(user_paths::config_file()).setPermissions(QFileDevice::Permissions());
        const auto r = child_process::run(child_process::bin("settings_child"), {"start", "--as-nobody"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.startsWith("u_"));
        QFile(user_paths::config_file()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(TempUserDirs::read(user_paths::config_file()), stored);
        QVERIFY(!QFileInfo::exists(user_paths::corrupt_copy_file()));
    }

    void killed_writers_never_lose_the_id() {
        const auto result = kill_loop::run(child_process::bin("settings_child"), 60);
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join('\n')));
        QCOMPARE(result.kills, 60);
    }

private:
    // The child drops to the user nobody when the suite runs as root, so the
    // folders it works in must be open to it.
    void open_to_nobody() {
        for (QString p = _dirs->app_dir(); p.startsWith(_dirs->root()); p = QFileInfo(p).absolutePath()) {
            QFile(p).setPermissions(QFileDevice::Permissions(0x7777));
        }
    }
};

QTEST_GUILESS_MAIN(TstSettingsStore)
#include "tst_settings_store.moc"
