// The generation service protocol against a real kovral-devserver: answers at
// once and as jobs, every failure the client must survive with its message,
// the balance and the store page, the exact request bodies and headers, and
// direct mode against the direct image API endpoint.
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThreadPool>
#include <QtTest>
#include <memory>

#include "client/api_client.h"
#include "client/generator_openrouter.h"
#include "client/http.h"
#include "common/errors.h"
#include "common/user_paths.h"
#include "devserver_process.h"
#include "temp_user_dirs.h"

namespace go = generator_openrouter;

namespace {

const QString WALLET = QStringLiteral("u_AAAAbbbbCCCC1234");

// Short waits so the suite stays fast; the real spacing has its own test.
go::Tuning fast() {
    go::Tuning t;
    t.poll_wait_ms = 50;
    t.deadline_ms = 10000;
    t.generate_ms = 20000;
    return t;
}

ojson prompt_map() {
    return ojson{{"subject", "18-year-old professional footballer"},
                 {"nationality", "España"},
                 {"kit", "plain football training shirt in the club's exact kit colours red (#D00027)"}};
}

QString png_or_jpeg(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG")) {
        return "png";
    }
    return bytes.startsWith("\xff\xd8") ? "jpg" : "other";
}

}  // namespace

Q_DECLARE_METATYPE(ojson)

class TstGenerationService : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString _dev;  // a developer settings file path (absent unless a test writes it)

    go::Options options(const DevServerProcess& server, ojson* meta = nullptr) const {
        go::Options o;
        o.user_id = WALLET;
        o.proxy_url = server.url("/generate");
        o.meta = meta;
        o.game = "fm26";
        o.dev_settings_path = _dev;
        return o;
    }

    // The failure message of a generate call, or "" when it succeeded.
    static QString failure_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const OperationError& e) {
            return e.message();
        }
        return {};
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _dev = _dirs->root() + "/app/proxy/secrets.local.json";
        go::_set_tuning(fast());
    }
    void cleanup() {
        go::_set_tuning(go::Tuning());
        _dirs.reset();
    }

    void answer_at_once() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        ojson meta = ojson::object();
        const QByteArray image = go::generate(prompt_map(), "standard", options(server, &meta));
        QImage decoded;
        QVERIFY(decoded.loadFromData(image));
        QCOMPARE(decoded.size(), QSize(1024, 1536));
        QCOMPARE(png_or_jpeg(image), QString("png"));
        QCOMPARE(meta["credits_remaining"].get<int>(), 10);
        QCOMPARE(server.requests("/result").size(), size_t(0));
    }

    // The body members in order, the prompt map as JSON text with ", " and
    // ": " and its non-ASCII text unescaped, and no secret header when none is known.
    void request_body_and_headers() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        go::Options o = options(server);
        o.seed = 1234567;
        go::generate(prompt_map(), "mini", o);
        const ojson recorded = server.requests("/generate");
        QCOMPARE(recorded.size(), size_t(1));
        const std::string expected_prompt =
            "{\"subject\": \"18-year-old professional footballer\", \"nationality\": \"Espa\xc3\xb1"
            "a\", \"kit\": \"plain football training shirt in the club's exact kit colours red (#D00027)\"}";
        const ojson body = ojson::parse(recorded[0]["body"].get<std::string>());
        const ojson expected = {{"prompt", expected_prompt},       {"model", "mini"},  {"seed", 1234567},
                                {"user_id", WALLET.toStdString()}, {"token", nullptr}, {"game", "fm26"}};
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump()));
        // Unescaped on the wire: the raw UTF-8 letter, not a \u escape.
        QVERIFY(recorded[0]["body"].get<std::string>().find("Espa\xc3\xb1"
                                                            "a") != std::string::npos);
        QCOMPARE(recorded[0]["has_secret"].get<bool>(), false);
        QVERIFY(go::balance(server.url("/generate"), std::nullopt, WALLET).has_value());
        QCOMPARE(server.requests("/balance")[0]["has_secret"].get<bool>(), false);
    }

    void job_polled_until_done() {
        TempUserDirs::write(_dirs->root() + "/secret", "s3cr3t\n");
        DevServerProcess server({"--mode", "job", "--job-delay", "300", "--poll-500", "2", "--secret-file",
                                 _dirs->root() + "/secret", "--format", "jpeg"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        ojson meta = ojson::object();
        go::Options o = options(server, &meta);
        o.client_secret = "s3cr3t";
        const QByteArray image = go::generate("a plain text prompt", "premium", o);
        QCOMPARE(png_or_jpeg(image), QString("jpg"));
        QCOMPARE(meta["credits_remaining"].get<int>(), 0);
        const ojson polls = server.requests("/result");
        QVERIFY(polls.size() >= 3);  // two answered 500, then running until done
        for (const ojson& poll : polls) {
            QCOMPARE(poll["has_secret"].get<bool>(), true);
            QCOMPARE(QString::fromStdString(poll["body"].get<std::string>()).left(10), QString("{\"job_id\":"));
        }
        // The image address never sees the secret.
        const ojson all = server.requests();
        QCOMPARE(all.back()["method"].get<std::string>(), std::string("GET"));
        QCOMPARE(all.back()["has_secret"].get<bool>(), false);
        // A wrong secret is refused by the service and reported with its status.
        o.client_secret = "wrong";
        QCOMPARE(failure_of([&] { go::generate("x", "mini", o); }), QString("proxy 401: {\"error\":\"unauthorized\"}"));
    }

    // The real spacing: the first poll goes out about 4 s after the job was accepted.
    void first_poll_after_four_seconds() {
        go::_set_tuning(go::Tuning());
        DevServerProcess server({"--mode", "job", "--job-delay", "0"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        go::generate("text", "mini", options(server));
        const ojson all = server.requests();
        QCOMPARE(all.size(), size_t(3));  // generate, one poll, the image
        const double gap = all[1]["time_ms"].get<double>() - all[0]["time_ms"].get<double>();
        QVERIFY2(gap >= 3900 && gap < 6000, qPrintable(QString::number(gap)));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<ojson>("control");
        QTest::addColumn<QString>("message");  // the start of the failure message
        QTest::addColumn<int>("credits");      // the balance handed on, or -1 for none
        QTest::addColumn<int>("polls");        // result requests made, or -1 for any number

        const ojson none = ojson::object();
        const QStringList job{"--mode", "job", "--job-delay", "0"};
        QTest::newRow("402: no poll") << job << ojson{{"credits", {{WALLET.toStdString(), 5}}}}
                                      << "insufficient credits" << -1 << 0;
        QTest::newRow("other status") << QStringList{"--fail-next", "1:503"} << none
                                      << "proxy 503: {\"error\":\"injected failure\"}" << -1 << 0;
        QTest::newRow("neither image nor job")
            << QStringList{"--bare"} << none << "unexpected proxy response: {\"credits_remaining\": 14}" << 14 << 0;
        QTest::newRow("done without url")
            << (job + QStringList{"--done-without-url"}) << none << "image unavailable (storage)" << 14 << 1;
        QTest::newRow("image 404") << (job + QStringList{"--image-404"}) << none << "image fetch failed (404)" << 14
                                   << 1;
        QTest::newRow("job error with text")
            << (job + QStringList{"--job-error", "the model refused"}) << none << "the model refused" << 14 << 1;
        QTest::newRow("job error without text")
            << (job + QStringList{"--job-error-without-text"}) << none << "generation failed" << 14 << 1;
        QTest::newRow("polls answer 500 until the deadline")
            << (job + QStringList{"--poll-500", "1000"}) << none << "timed out waiting for the image" << 14 << -1;
        QTest::newRow("job never done") << QStringList{"--mode", "job", "--job-delay", "100000"} << none
                                        << "timed out waiting for the image" << 14 << -1;
        QTest::newRow("malformed answer")
            << QStringList{"--malformed"} << none << "unreadable answer from the service: " << -1 << 0;
        QTest::newRow("oversized answer")
            << QStringList{"--oversized", "80"} << none << "the answer from http://127.0.0.1:" << -1 << 0;
        QTest::newRow("accepted and never answered")
            << QStringList{"--hang"} << none << "no complete answer from http://127.0.0.1:" << -1 << 0;
        QTest::newRow("stops sending half-way")
            << QStringList{"--stall"} << none << "no complete answer from http://127.0.0.1:" << -1 << 0;
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(ojson, control);
        QFETCH(QString, message);
        QFETCH(int, credits);
        QFETCH(int, polls);
        go::Tuning t = fast();
        // Only the rows that wait for nothing are cut short; the others keep
        // the ample limits, so a busy machine does not turn them into time-outs.
        if (message.startsWith("no complete answer") || message.startsWith("timed out")) {
            t.generate_ms = 1500;
            t.deadline_ms = 1500;
        }
        go::_set_tuning(t);
        DevServerProcess server(args);
        QVERIFY2(server.ok(), qPrintable(server.error()));
        server.control(control);
        ojson meta = ojson::object();
        const QString failure = failure_of([&] { go::generate(prompt_map(), "mini", options(server, &meta)); });
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY(failure.size() <= 300 + 20);
        if (credits < 0) {
            QVERIFY(!meta.contains("credits_remaining"));
        } else {
            QCOMPARE(meta["credits_remaining"].get<int>(), credits);
        }
        if (polls >= 0) {
            QCOMPARE(server.requests("/result").size(), size_t(polls));
        }
    }

    void oversized_and_time_out_messages() {
        go::Tuning t = fast();
        go::_set_tuning(t);
        DevServerProcess server({"--oversized", "70"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QString failure = failure_of([&] { go::generate("x", "mini", options(server)); });
        QVERIFY2(failure.endsWith("is larger than 64 MiB"), qPrintable(failure));
        t.generate_ms = 1000;
        go::_set_tuning(t);
        server.control({{"reset", true}, {"hang", true}});
        QElapsedTimer clock;
        clock.start();
        failure = failure_of([&] { go::generate("x", "mini", options(server)); });
        QVERIFY2(failure.endsWith("within 1 s"), qPrintable(failure));
        QVERIFY(clock.elapsed() < 5000);
    }

    // The overlay runs eight at once from its pool: the calls share nothing.
    void eight_at_once() {
        DevServerProcess server({"--mode", "job", "--job-delay", "200"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        server.control({{"credits", {{WALLET.toStdString(), 48}}}});
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        QMutex lock;
        QStringList formats;
        for (int i = 0; i < 8; ++i) {
            pool.start([&, i] {
                go::Options o = options(server);
                o.seed = i;
                QString result;
                try {
                    result = png_or_jpeg(go::generate(prompt_map(), "mini", o));
                } catch (const OperationError& e) {
                    result = e.message();
                }
                QMutexLocker locked(&lock);
                formats.append(result);
            });
        }
        QVERIFY(pool.waitForDone(30000));
        QCOMPARE(formats, QStringList(8, "png"));
        QCOMPARE(go::balance(server.url("/generate"), std::nullopt, WALLET), std::optional<qint64>(0));
    }

    // A poll that meets no server ends the call at once, not at the deadline.
    void server_gone_while_polling() {
        auto server = std::make_unique<DevServerProcess>(QStringList{"--mode", "job", "--job-delay", "100000"});
        QVERIFY2(server->ok(), qPrintable(server->error()));
        go::Tuning t = fast();
        t.poll_wait_ms = 300;
        t.deadline_ms = 60000;
        go::_set_tuning(t);
        const go::Options o = options(*server);
        QString failure;
        QElapsedTimer clock;
        clock.start();
        QThreadPool pool;
        pool.start([&] { failure = failure_of([&] { go::generate("x", "mini", o); }); });
        QTest::qWait(1000);
        server.reset();  // ended by its pid mid-job
        QVERIFY(pool.waitForDone(20000));
        QCOMPARE(failure, QString("Connection refused"));
        QVERIFY(clock.elapsed() < 10000);
    }

    // A certificate nobody vouches for is refused: the exchange never reaches the service.
    void untrusted_certificate_refused() {
        const QString tls = QStringLiteral(KOVRAL_SOURCE_DIR "/tests/integration/client/tls/");
        DevServerProcess server({"--tls-cert", tls + "cert.pem", "--tls-key", tls + "key.pem"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QVERIFY(server.url("/generate").startsWith("https://"));
        // The server does speak TLS: a socket that trusts its certificate gets through.
        QSslSocket socket;
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.setCaCertificates(QSslCertificate::fromPath(tls + "cert.pem"));
        socket.setSslConfiguration(trusting);
        socket.connectToHostEncrypted("127.0.0.1", static_cast<quint16>(QUrl(server.url("/")).port()));
        QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
        socket.disconnectFromHost();

        const QString failure = failure_of([&] { go::generate("x", "mini", options(server)); });
        QVERIFY2(failure.contains("certificate", Qt::CaseInsensitive), qPrintable(failure));
        QCOMPARE(go::balance(server.url("/generate"), std::nullopt, WALLET), std::nullopt);
    }

    void transport_failure() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();  // nothing listens there now
        go::Options o;
        o.user_id = WALLET;
        o.proxy_url = QStringLiteral("http://127.0.0.1:%1/generate").arg(port);
        o.dev_settings_path = _dev;
        QCOMPARE(failure_of([&] { go::generate("x", "mini", o); }), QString("Connection refused"));
        QCOMPARE(go::balance(*o.proxy_url, std::nullopt, WALLET), std::nullopt);
    }

    void balance_and_store() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const QString proxy = server.url("/generate");
        QCOMPARE(go::balance(proxy, std::nullopt, WALLET), std::optional<qint64>(20));
        server.control({{"fail_next", {{"count", 1}, {"status", 500}}}});
        QCOMPARE(go::balance(proxy, std::nullopt, WALLET), std::nullopt);
        server.control({{"body", "malformed"}});
        QCOMPARE(go::balance(proxy, std::nullopt, WALLET), std::nullopt);
        server.control({{"reset", true}, {"clear_requests", true}});
        // No address: unknown, and nothing is sent anywhere.
        QCOMPARE(go::balance(QString(), std::nullopt, WALLET), std::nullopt);
        QCOMPARE(server.requests().size(), size_t(0));

        // The store page's buttons add credits to the wallet.
        http::Response page = http::send({server.url("/store?uid=" + WALLET + "&game=fm26"), "GET", {}, {}, 5000});
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains(WALLET.toUtf8()));
        http::send({server.url("/store/buy"),
                    "POST",
                    "uid=" + WALLET.toUtf8() + "&game=fm26&credits=60",
                    {{"Content-Type", "application/x-www-form-urlencoded"}},
                    5000});
        QCOMPARE(go::balance(proxy, std::nullopt, WALLET), std::optional<qint64>(80));
        // A hostile wallet id is refused, never echoed into the page.
        page = http::send({server.url("/store?uid=%3Cscript%3E&game=fm26"), "GET", {}, {}, 5000});
        QCOMPARE(page.status, 400);
        QVERIFY(!page.body.contains("<script>"));
    }

    // The facade: live settings, the game "fm26", the balance and the store page.
    void client_facade() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        TempUserDirs::write(
            user_paths::config_file(),
            QByteArray::fromStdString(
                ojson{{"user_id", WALLET.toStdString()}, {"proxy_url", server.url("/generate").toStdString()}}.dump()));
        VisarroClient client(_dev);
        ojson meta = ojson::object();
        QVERIFY(!client.generate(prompt_map(), QString(), std::nullopt, &meta).isEmpty());
        const ojson body = ojson::parse(server.requests("/generate")[0]["body"].get<std::string>());
        QCOMPARE(body["game"].get<std::string>(), std::string("fm26"));
        QCOMPARE(body["model"].get<std::string>(), std::string("nano_banana_2_lite"));
        QCOMPARE(client.balance(), std::optional<qint64>(14));
        QCOMPARE(client.buy_url(), QString(KOVRAL_STORE_URL_FOR_TESTS "?uid=u_AAAAbbbbCCCC1234&game=fm26"));
    }

    // The developer settings file supplies the address, the secret and the token.
    void developer_settings_file() {
        TempUserDirs::write(_dirs->root() + "/secret", "devsecret\n");
        DevServerProcess server({"--secret-file", _dirs->root() + "/secret"});
        QVERIFY2(server.ok(), qPrintable(server.error()));
        TempUserDirs::write(_dev, QByteArray::fromStdString(ojson{
                                      {"proxy_url", server.url("/generate").toStdString()},
                                      {"client_secret", "devsecret"},
                                      {"token", "tok-1"}}.dump()));
        go::Options o;
        o.user_id = WALLET;
        o.dev_settings_path = _dev;
        QVERIFY(!go::generate("x", "mini", o).isEmpty());
        const ojson recorded = server.requests("/generate");
        QCOMPARE(recorded[0]["has_secret"].get<bool>(), true);
        QCOMPARE(ojson::parse(recorded[0]["body"].get<std::string>())["token"].get<std::string>(),
                 std::string("tok-1"));
    }

    void direct_mode() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        go::Tuning t = fast();
        t.direct_url = server.url("/api/v1/images/generations");
        go::_set_tuning(t);
        go::Options o;
        o.user_id = WALLET;
        o.dev_settings_path = _dev;
        o.seed = 7;
        ojson meta = ojson::object();
        o.meta = &meta;
        // Without a key the image API refuses, and its own text comes through.
        QVERIFY(failure_of([&] {
                    go::generate(prompt_map(), "standard", o);
                }).startsWith("OpenRouter 401: {\"error\":{\"code\":401,"));
        TempUserDirs::write(_dev, R"({"openrouter_api_key": "sk-test"})");
        const QByteArray image = go::generate(prompt_map(), "standard", o);
        QCOMPARE(png_or_jpeg(image), QString("png"));
        QVERIFY(meta.empty());
        const ojson recorded = server.requests("/api/v1/images/generations").back();
        const ojson body = ojson::parse(recorded["body"].get<std::string>());
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(ojson{
                                                          {"model", "google/gemini-3.1-flash-lite-image"},
                                                          {"prompt", go::prompt_text(prompt_map()).toStdString()},
                                                          {"aspect_ratio", "3:4"},
                                                          {"seed", 7}}.dump()));
        for (const char* name : {"authorization", "http-referer", "x-title", "content-type"}) {
            QVERIFY2(
                std::find(recorded["headers"].begin(), recorded["headers"].end(), name) != recorded["headers"].end(),
                name);
        }
        QCOMPARE(server.requests("/generate").size(), size_t(0));
        // The caller's overall time-out ends a direct request that is never answered.
        server.control({{"hang", true}});
        o.timeout_s = 1;
        QVERIFY(failure_of([&] { go::generate("x", "mini", o); }).endsWith("within 1 s"));
        server.control({{"reset", true}, {"body", "bare"}});
        QCOMPARE(failure_of([&] { go::generate("x", "mini", o); }), QString("unexpected response: {\"data\": []}"));
        // An answer that is not JSON at all.
        server.control({{"body", "malformed"}});
        QVERIFY(
            failure_of([&] { go::generate("x", "unknown/slug", o); }).startsWith("unreadable answer from OpenRouter"));
        QCOMPARE(ojson::parse(server.requests("/api/v1/images/generations").back()["body"].get<std::string>())["model"],
                 ojson("unknown/slug"));
    }
};

QTEST_GUILESS_MAIN(TstGenerationService)
#include "tst_generation_service.moc"
