// A whole HTTP answer as the fuzzer writes it (status line, headers, body)
// through the real exchange and the client's answer handling. A server of
// this file on loopback answers every request of one input with the input's
// bytes and then closes; after three requests it closes without answering.
// No request ever leaves the machine.
// Whatever the bytes, a generation ends with image bytes or an
// OperationError (the balance's handling of the same answers is fuzzed with
// the exchange faked, in fuzz_service_answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <atomic>
#include <mutex>
#include <thread>

#include "client/generator_openrouter.h"
#include "common/errors.h"
#include "fuzz_sandbox.h"

using namespace fuzz_sandbox;

namespace {

std::mutex g_lock;
QByteArray g_answer;
int g_served = 0;
int g_port = 0;

// Reads the request head and as much body as it announces, so the client
// never sees its request cut off.
void read_request(int fd) {
    QByteArray in;
    char buf[4096];
    qsizetype need = -1;
    while (need < 0 || in.size() < need) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        in.append(buf, n);
        const qsizetype head = in.indexOf("\r\n\r\n");
        if (need < 0 && head >= 0) {
            qsizetype length = 0;
            for (const QByteArray& line : in.left(head).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            need = head + 4 + length;
        }
    }
}

void serve(int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        QByteArray answer;
        {
            const std::lock_guard<std::mutex> lock(g_lock);
            if (g_served++ < 3) {
                answer = g_answer;
            }
        }
        if (!answer.isNull()) {
            read_request(fd);
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(fd, answer.constData() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += n;
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// The answers may redirect the client anywhere; nothing may leave the
// machine. Every address but this server's goes to a proxy on a loopback
// port nobody listens on, so it fails at once without a name lookup.
class LoopbackOnly : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (query.peerHostName() == QLatin1String("127.0.0.1") && query.peerPort() == g_port) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1)};
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        fail("the loopback server cannot listen");
    }
    g_port = ntohs(addr.sin_port);
    std::thread(serve, listener).detach();
    generator_openrouter::Tuning t;
    t.generate_ms = t.poll_ms = t.fetch_ms = t.balance_ms = 300;
    t.poll_wait_ms = 0;
    t.deadline_ms = 100;
    generator_openrouter::_set_tuning(t);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_answer = bytes(data, size);
        g_served = 0;
    }
    const QString service = QStringLiteral("http://127.0.0.1:%1/generate").arg(g_port);
    generator_openrouter::Options options;
    options.user_id = QStringLiteral("u_0123456789abcdef");
    options.proxy_url = service;
    options.dev_settings_path = path(QStringLiteral("no-dev-settings.json"));
    try {
        const QByteArray image = generator_openrouter::generate(ojson{{"subject", "a footballer"}}, "mini", options);
        check(!image.isEmpty(), "a generation answered no image bytes");
    } catch (const OperationError&) {
    } catch (const std::exception& e) {
        fail("a hostile answer escaped as another exception than OperationError", e.what());
    }
    return 0;
}
