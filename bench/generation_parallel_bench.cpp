// Eight faces at once, as the overlay's pool asks for them, against a
// kovral-devserver whose every answer takes a fixed time: the wall time of
// eight parallel generate calls against eight in a row, and the client's own
// cost per call against the server's delay.
//   bench_generation_parallel [SERVER_DELAY_MS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <cstdio>

#include "client/generator_openrouter.h"
#include "devserver_process.h"

namespace go = generator_openrouter;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 250;
    constexpr int FACES = 8;
    DevServerProcess server({"--slow", QString::number(delay_ms)});
    if (!server.ok()) {
        std::printf("kovral-devserver did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    server.control({{"credits", {{"u_BENCHbench000001", 1000}}}});
    go::Options o;
    o.user_id = QStringLiteral("u_BENCHbench000001");
    o.proxy_url = server.url(QStringLiteral("/generate"));
    o.dev_settings_path = QStringLiteral("/nonexistent/secrets.local.json");
    const ojson prompt = {{"subject", "professional footballer"}, {"kit", "training shirt (#D00027)"}};

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < FACES; ++i) {
        go::generate(prompt, QStringLiteral("mini"), o);
    }
    const double serial = static_cast<double>(timer.elapsed());

    QThreadPool pool;
    pool.setMaxThreadCount(FACES);
    std::atomic<int> failures = 0;
    timer.restart();
    for (int i = 0; i < FACES; ++i) {
        pool.start([&] {
            try {
                go::generate(prompt, QStringLiteral("mini"), o);
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    pool.waitForDone();
    const double parallel = static_cast<double>(timer.elapsed());
    const double per_call = serial / FACES;
    std::printf("generation: %d faces, server delay %d ms\n", FACES, delay_ms);
    std::printf("  in a row   %7.0f ms (%.0f ms a face, %.2fx the server's delay)\n", serial, per_call,
                per_call / delay_ms);
    std::printf("  at once    %7.0f ms (%d failed)\n", parallel, failures.load());
    std::printf("  speed-up   %7.2fx (ideal %d.00x)\n", serial / parallel, FACES);
    return failures == 0 ? 0 : 1;
}
