// kovral-diag's generation service commands against a real kovral-devserver.
#include <QtTest>
#include <memory>

#include "child_process.h"
#include "common/user_paths.h"
#include "devserver_process.h"
#include "temp_user_dirs.h"

class TstDiagService : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    child_process::Result diag(const QStringList& args) {
        return child_process::run(child_process::bin("kovral-diag"), args, 60000, _dirs->env());
    }
    void configure(const QString& proxy_url) {
        TempUserDirs::write(
            user_paths::config_file(),
            QByteArray::fromStdString(
                ojson{{"user_id", "u_DIAGdiag00000001"}, {"proxy_url", proxy_url.toStdString()}}.dump()));
    }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void generate_balance_buy_url() {
        DevServerProcess server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        configure(server.url("/generate"));
        const QString prompt = _dirs->root() + "/prompt.json";
        const QString out = _dirs->root() + "/face.png";
        TempUserDirs::write(
            prompt, R"({"subject": "professional footballer", "background": "plain dark grey studio background"})");
        auto r = diag({"generate", "--prompt-file", prompt, "--model", "premium", "--seed", "42", "--out", out});
        QCOMPARE(r.exit_code, 0);
        const ojson printed = ojson::parse(r.out.toStdString());
        QCOMPARE(printed["format"].get<std::string>(), std::string("png"));
        QCOMPARE(printed["credits_remaining"].get<int>(), 0);
        QCOMPARE(printed["bytes"].get<qint64>(), QFileInfo(out).size());
        const ojson body = ojson::parse(server.requests("/generate")[0]["body"].get<std::string>());
        QCOMPARE(body["prompt"].get<std::string>(),
                 std::string(
                     R"({"subject": "professional footballer", "background": "plain dark grey studio background"})"));
        QCOMPARE(body["seed"].get<int>(), 42);

        r = diag({"balance"});
        QCOMPARE(r.out.trimmed(), QByteArray(R"({"credits":0})"));
        r = diag({"generate", "--prompt-file", prompt, "--model", "mini", "--out", out});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.out.trimmed(), QByteArray(R"({"error":"insufficient credits"})"));
        r = diag({"buy-url"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.contains("?uid=u_DIAGdiag00000001&game=fm26"));
        QCOMPARE(diag({"generate", "--out", out}).exit_code, 2);
    }

    void balance_unknown() {
        configure("http://127.0.0.1:1/generate");
        const auto r = diag({"balance"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out.trimmed(), QByteArray("{}"));
    }
};

QTEST_GUILESS_MAIN(TstDiagService)
#include "tst_diag_service.moc"
