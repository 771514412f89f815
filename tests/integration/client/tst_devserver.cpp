// kovral-devserver itself: its options, wallets that outlive a restart, a
// damaged wallet file that is never started over, the picture it draws and
// the shapes and formats it answers in.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "child_process.h"
#include "client/http.h"
#include "devserver_process.h"

namespace {

const QByteArray WALLET = "u_DEVSdevs00000001";

http::Response post(const DevServerProcess& server, const QString& path, const ojson& body, int timeout_ms = 10000) {
    return http::send({server.url(path),
                       "POST",
                       QByteArray::fromStdString(body.dump()),
                       {{"Content-Type", "application/json"}},
                       timeout_ms});
}

// The decoded picture of a generate answer at once.
QImage picture(const DevServerProcess& server, const std::string& prompt, const ojson& seed) {
    const http::Response r =
        post(server, "/generate",
             {{"prompt", prompt}, {"model", "mini"}, {"seed", seed}, {"user_id", WALLET.toStdString()}});
    const ojson answer = ojson::parse(r.body.toStdString());
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(answer["b64_json"].get<std::string>())));
}

}  // namespace

class TstDevServer : public QObject {
    Q_OBJECT

private slots:
    void help_names_every_option() {
        const auto r = child_process::run(child_process::bin("kovral-devserver"), {"--help"});
        QCOMPARE(r.exit_code, 0);
        for (const char* option : {"--host",
                                   "--port",
                                   "--state-dir",
                                   "--secret-file",
                                   "--tls-cert",
                                   "--tls-key",
                                   "--mode",
                                   "--job-delay",
                                   "--format",
                                   "--square",
                                   "--fail-next",
                                   "--job-error",
                                   "--job-error-without-text",
                                   "--done-without-url",
                                   "--image-404",
                                   "--poll-500",
                                   "--slow",
                                   "--hang",
                                   "--stall",
                                   "--malformed",
                                   "--bare",
                                   "--oversized",
                                   "/control",
                                   "/store"}) {
            QVERIFY2(r.out.contains(option), option);
        }
    }

    void wallets_outlive_a_restart() {
        QTemporaryDir state;
        {
            DevServerProcess server({}, state.path());
            QVERIFY2(server.ok(), qPrintable(server.error()));
            QCOMPARE(
                post(server, "/generate", {{"prompt", "x"}, {"model", "standard"}, {"user_id", WALLET.toStdString()}})
                    .status,
                200);
        }
        DevServerProcess again({}, state.path());
        QVERIFY2(again.ok(), qPrintable(again.error()));
        QCOMPARE(post(again, "/balance", {{"user_id", WALLET.toStdString()}}).body, QByteArray(R"({"credits":10})"));
    }

    void damaged_wallet_file_is_kept() {
        QTemporaryDir state;
        const QByteArray damaged = R"({"wallets": {"u_DEVSdevs00000001": 4)";
        QFile file(state.filePath("wallets.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        const auto r = child_process::run(child_process::bin("kovral-devserver"),
                                          {"--port", "0", "--state-dir", state.path()}, 10000);
        QCOMPARE(r.exit_code, 2);
        QVERIFY(r.err.contains("is damaged"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }

    void requests_it_refuses_data() {
        QTest::addColumn<ojson>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no wallet id") << ojson{{"prompt", "x"}, {"model", "mini"}} << 400;
        QTest::newRow("torn wallet id") << ojson{{"prompt", "x"}, {"user_id", "u_short"}} << 400;
        QTest::newRow("wallet id and a line end") << ojson{{"prompt", "x"}, {"user_id", "u_DEVSdevs00000001\n"}} << 400;
        QTest::newRow("empty prompt") << ojson{{"prompt", ""}, {"user_id", WALLET.toStdString()}} << 400;
        QTest::newRow("premium after premium")
            << ojson{{"prompt", "x"}, {"model", "premium"}, {"user_id", WALLET.toStdString()}} << 402;
    }
    void requests_it_refuses() {
        QFETCH(ojson, body);
        QFETCH(int, status);
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        server.control({{"credits", {{WALLET.toStdString(), 20}}}});
        post(server, "/generate", {{"prompt", "x"}, {"model", "premium"}, {"user_id", WALLET.toStdString()}});
        QCOMPARE(post(server, "/generate", body).status, status);
    }

    // The picture follows the prompt's fields and the seed, the same input
    // always gives the same picture, and the shapes are those image models return.
    void placeholder_portrait() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        server.control({{"credits", {{WALLET.toStdString(), 1000}}}});
        const std::string red =
            "{\"kit\": \"training shirt in red (#D00027) and white (#FFFFFF)\", \"background\": \"grey\"}";
        const std::string blue = "{\"kit\": \"training shirt in blue (#1030C0)\", \"background\": \"grey\"}";
        const QImage a = picture(server, red, 1);
        QCOMPARE(a.size(), QSize(1024, 1536));
        QCOMPARE(picture(server, red, 1), a);
        QVERIFY(picture(server, red, 2) != a);
        // The shirt at the lower left shows the first kit colour.
        const QColor shirt = a.pixelColor(300, 1400);
        QVERIFY2(shirt.red() > 150 && shirt.blue() < 80, qPrintable(shirt.name()));
        const QColor other = picture(server, blue, 1).pixelColor(300, 1400);
        QVERIFY2(other.blue() > 150 && other.red() < 80, qPrintable(other.name()));
        QVERIFY(picture(server, R"({"gender": "female", "kit": "x"})", 1) != picture(server, R"({"kit": "x"})", 1));

        const http::Response direct = http::send({server.url("/api/v1/images/generations"),
                                                  "POST",
                                                  R"({"model": "m", "prompt": "x", "aspect_ratio": "1:1"})",
                                                  {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}},
                                                  10000});
        const ojson answer = ojson::parse(direct.body.toStdString());
        const QImage square = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(answer["data"][0]["b64_json"].get<std::string>())));
        QCOMPARE(square.size(), QSize(1024, 1024));
    }

    void slow_answer_and_control_errors() {
        DevServerProcess server({"--slow", "400"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(post(server, "/balance", {{"user_id", WALLET.toStdString()}}).status, 200);
        QVERIFY(clock.elapsed() >= 400);
        const http::Response bad = http::send(
            {server.url("/control"), "POST", R"({"body": "sideways"})", {{"Content-Type", "application/json"}}, 5000});
        QCOMPARE(bad.status, 400);
    }
};

QTEST_GUILESS_MAIN(TstDevServer)
#include "tst_devserver.moc"
