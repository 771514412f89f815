// kovral-devserver: the local stand-in for the remote generation service, for
// tests and for running the application with nothing outside the machine.
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include "dev_server.h"

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << "kovral-devserver: " << message << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kovral-devserver"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "The local generation service of KOVRAL 26: POST /generate, /result and /balance, GET /images/<id>,\n"
        "GET /store?uid=...&game=... (a page whose buttons add credits), POST /api/v1/images/generations\n"
        "(the direct image API's shape) and /control (failure injection; GET shows the state and the\n"
        "recent requests). A new wallet gets 20 credits; a face costs 6 (mini and unknown keys), 10\n"
        "(standard) or 20 (premium). Pictures are placeholder portraits drawn from the prompt's fields.\n"
        "Service requests (the failure options act on them) are those of /generate (also served at /),\n"
        "/result, /balance, /images and the direct image API. The first line on standard output names\n"
        "the address listened on, with the port chosen for --port 0.\n"
        "\n"
        "Control (POST /control, loopback only) takes a JSON object with any of: reset, fail_next\n"
        "{count, status}, job_error (text, \"\" for none, null to clear), done_without_url, image_404,\n"
        "poll_500, slow_ms, hang, stall, body (\"malformed\", \"oversized\", \"bare\" or \"\"), oversized_bytes,\n"
        "mode (\"sync\" or \"job\"), job_delay_ms, credits {wallet id: n}, clear_requests."));
    cli.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), "Address to listen on (default 127.0.0.1).", "address",
                                  "127.0.0.1");
    const QCommandLineOption port(QStringLiteral("port"), "Port to listen on; 0 picks a free one (default 8765).", "n",
                                  "8765");
    const QCommandLineOption state(QStringLiteral("state-dir"),
                                   "Folder of the wallet file wallets.json (default ./devserver-state).", "dir",
                                   "devserver-state");
    const QCommandLineOption secret_file(
        QStringLiteral("secret-file"),
        "Refuse service requests whose x-visarro-secret header is not the first line of this file.", "file");
    const QCommandLineOption tls_cert(QStringLiteral("tls-cert"), "Serve HTTPS with this PEM certificate.", "file");
    const QCommandLineOption tls_key(QStringLiteral("tls-key"), "The PEM RSA key of --tls-cert.", "file");
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  "sync: the image in the answer (b64_json); job: 202 and a polled job.", "sync|job",
                                  "sync");
    const QCommandLineOption delay(QStringLiteral("job-delay"), "Milliseconds until a job is done (default 3000).",
                                   "ms", "3000");
    const QCommandLineOption format(QStringLiteral("format"), "Picture format (default png).", "png|jpeg", "png");
    const QCommandLineOption square(QStringLiteral("square"),
                                    "Square 1024x1024 pictures instead of 1024x1536 portraits.");
    const QCommandLineOption fail_next(QStringLiteral("fail-next"), "The next N service requests answer status S.",
                                       "N:S");
    const QCommandLineOption job_error(QStringLiteral("job-error"), "Jobs end in \"error\" with this text.", "text");
    const QCommandLineOption job_error_bare(QStringLiteral("job-error-without-text"),
                                            "Jobs end in \"error\" without a text.");
    const QCommandLineOption no_url(QStringLiteral("done-without-url"), "Finished jobs answer \"done\" without a url.");
    const QCommandLineOption image_404(QStringLiteral("image-404"), "Image addresses answer 404.");
    const QCommandLineOption poll_500(QStringLiteral("poll-500"), "The next N polls of /result answer 500.", "n");
    const QCommandLineOption slow(QStringLiteral("slow"), "Every service answer waits this long.", "ms");
    const QCommandLineOption hang(QStringLiteral("hang"), "Accept service requests and never answer them.");
    const QCommandLineOption stall(QStringLiteral("stall"), "Send half of every service answer, then nothing.");
    const QCommandLineOption malformed(QStringLiteral("malformed"), "JSON answers are cut off (not valid JSON).");
    const QCommandLineOption bare(QStringLiteral("bare"),
                                  "Generate answers carry neither b64_json nor job_id; direct ones no data.");
    const QCommandLineOption oversized(QStringLiteral("oversized"), "JSON answers are this many MiB long.", "mib");
    for (const auto* o : {&host,   &port,   &state,     &secret_file, &tls_cert,       &tls_key,  &mode,      &delay,
                          &format, &square, &fail_next, &job_error,   &job_error_bare, &no_url,   &image_404, &poll_500,
                          &slow,   &hang,   &stall,     &malformed,   &bare,           &oversized}) {
        cli.addOption(*o);
    }
    cli.process(app);

    ServerConfig config;
    if (!config.host.setAddress(cli.value(host))) {
        return fail(QStringLiteral("not an address: %1").arg(cli.value(host)));
    }
    bool ok = false;
    config.port = static_cast<quint16>(cli.value(port).toUInt(&ok));
    if (!ok || cli.value(port).toUInt() > 65535) {
        return fail(QStringLiteral("not a port: %1").arg(cli.value(port)));
    }
    config.state_dir = cli.value(state);
    if (cli.isSet(secret_file)) {
        QFile file(cli.value(secret_file));
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("cannot read %1").arg(cli.value(secret_file)));
        }
        config.secret = file.readLine().trimmed();
    }
    if (cli.isSet(tls_cert) != cli.isSet(tls_key)) {
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    }
    config.tls_cert = cli.value(tls_cert);
    config.tls_key = cli.value(tls_key);
    if (cli.value(mode) != QLatin1String("sync") && cli.value(mode) != QLatin1String("job")) {
        return fail(QStringLiteral("--mode is sync or job"));
    }
    config.job_mode = cli.value(mode) == QLatin1String("job");
    config.job_delay_ms = cli.value(delay).toInt();
    if (cli.value(format) != QLatin1String("png") && cli.value(format) != QLatin1String("jpeg")) {
        return fail(QStringLiteral("--format is png or jpeg"));
    }
    config.image_format = cli.value(format).toLatin1();
    config.square = cli.isSet(square);

    QJsonObject faults;
    if (cli.isSet(fail_next)) {
        const QStringList parts = cli.value(fail_next).split(QLatin1Char(':'));
        if (parts.size() != 2) {
            return fail(QStringLiteral("--fail-next takes N:STATUS"));
        }
        faults.insert(QStringLiteral("fail_next"),
                      QJsonObject{{"count", parts[0].toInt()}, {"status", parts[1].toInt()}});
    }
    if (cli.isSet(job_error)) {
        faults.insert(QStringLiteral("job_error"), cli.value(job_error));
    }
    if (cli.isSet(job_error_bare)) {
        faults.insert(QStringLiteral("job_error"), QString());
    }
    faults.insert(QStringLiteral("done_without_url"), cli.isSet(no_url));
    faults.insert(QStringLiteral("image_404"), cli.isSet(image_404));
    faults.insert(QStringLiteral("hang"), cli.isSet(hang));
    faults.insert(QStringLiteral("stall"), cli.isSet(stall));
    if (cli.isSet(poll_500)) {
        faults.insert(QStringLiteral("poll_500"), cli.value(poll_500).toInt());
    }
    if (cli.isSet(slow)) {
        faults.insert(QStringLiteral("slow_ms"), cli.value(slow).toInt());
    }
    if (cli.isSet(malformed)) {
        faults.insert(QStringLiteral("body"), QStringLiteral("malformed"));
    }
    if (cli.isSet(bare)) {
        faults.insert(QStringLiteral("body"), QStringLiteral("bare"));
    }
    if (cli.isSet(oversized)) {
        faults.insert(QStringLiteral("body"), QStringLiteral("oversized"));
        faults.insert(QStringLiteral("oversized_bytes"), cli.value(oversized).toDouble() * 1024 * 1024);
    }
    QString error;
    if (!config.faults.apply(faults, &error)) {
        return fail(error);
    }

    DevServer server(config);
    const quint16 bound = server.start(&error);
    if (bound == 0) {
        return fail(error);
    }
    // The first line names the address, so a test that asked for port 0 learns the port.
    QTextStream(stdout) << "kovral-devserver listening on " << (cli.isSet(tls_cert) ? "https" : "http") << "://"
                        << cli.value(host) << ':' << bound << Qt::endl;
    return app.exec();
}
