// The generation service's answers as the fuzzer writes them, through the
// client's answer handling: the generate exchange (an image at once, or a
// job polled until its image is fetched), the direct image API and the
// balance. The exchange itself is this file's: each answer is read from the
// input (status, body) in the order the client asks. Whatever the answers,
// a generation ends with image bytes or an OperationError, never anything
// else, and the balance never throws.
#include <QUrl>
#include <QtEndian>

#include "client/generator_openrouter.h"
#include "client/http.h"
#include "common/errors.h"
#include "fuzz_sandbox.h"

using namespace fuzz_sandbox;

namespace {

QByteArray g_input;
qsizetype g_at = 0;

}  // namespace

// Each answer: a two-byte status, a two-byte body length, the body. Without
// a further answer the connection counts as refused. An address the answers
// point the client to is refused the way the real exchange refuses it, and
// only the service itself may ever see the client secret.
http::Response http::send(const http::Request& request) {
    const QUrl url(request.url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        throw OperationError(QStringLiteral("invalid service address: %1").arg(request.url));
    }
    if (url.host() != QLatin1String("127.0.0.1") || url.port() != 9) {
        for (const auto& [name, value] : request.headers) {
            check(name.toLower() != "x-visarro-secret", "the client secret went to another address",
                  request.url.toUtf8());
        }
    }
    if (g_at + 4 > g_input.size()) {
        throw OperationError(QStringLiteral("Connection refused"));
    }
    const auto* p = reinterpret_cast<const uchar*>(g_input.constData() + g_at);
    const int status = qFromBigEndian<quint16>(p) % 600;
    const qsizetype length = std::min<qsizetype>(qFromBigEndian<quint16>(p + 2), g_input.size() - g_at - 4);
    http::Response r{status, g_input.mid(g_at + 4, length)};
    g_at += 4 + length;
    return r;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    generator_openrouter::Tuning t;
    t.poll_wait_ms = 0;
    t.deadline_ms = 200;
    t.direct_url = QStringLiteral("http://127.0.0.1:9/v1/images/generations");
    generator_openrouter::_set_tuning(t);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    g_input = bytes(data + 1, size - 1);
    g_at = 0;
    generator_openrouter::Options options;
    options.user_id = QStringLiteral("u_0123456789abcdef");
    options.dev_settings_path = path(QStringLiteral("no-dev-settings.json"));
    ojson meta = ojson::object();
    options.meta = &meta;
    const bool direct = data[0] & 1;
    if (!direct) {
        options.proxy_url = QStringLiteral("http://127.0.0.1:9/generate");
        options.client_secret = QStringLiteral("secret");
    }
    const ojson prompt = {{"subject", "a footballer"}, {"age", 23}};
    try {
        const QByteArray image = generator_openrouter::generate(prompt, QStringLiteral("mini"), options);
        check(!image.isEmpty(), "a generation answered no image bytes");
    } catch (const OperationError&) {
    } catch (const std::exception& e) {
        fail("a hostile answer escaped as another exception than OperationError", e.what());
    }
    if (const auto credits = generator_openrouter::balance(QStringLiteral("http://127.0.0.1:9/generate"), std::nullopt,
                                                           options.user_id)) {
        (void)credits;
    }
    return 0;
}
