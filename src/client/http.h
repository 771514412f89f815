#pragma once
// Blocking HTTP exchanges for the service client, on Qt Network. A call runs
// its own event loop on the calling worker thread (never the interface
// thread), verifies TLS certificates as Qt does by default, ends an exchange
// that outlives its time-out and refuses an answer larger than any image can
// be, so a broken or hostile server can neither hang a worker nor exhaust
// memory.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace http {

// Larger than any portrait an image model returns, base64 and all.
inline constexpr qint64 MAX_BODY_BYTES = 64LL * 1024 * 1024;

struct Request {
    QString url;
    QByteArray method = "GET";  // "GET" or "POST"
    QByteArray body;            // sent with POST
    QList<QPair<QByteArray, QByteArray>> headers;
    int timeout_ms = 30000;  // for the whole exchange, answer body included
};

struct Response {
    int status = 0;
    QByteArray body;
};

// Any HTTP status is an answer. Throws OperationError with the transport's
// own message when there is none (refused, reset, TLS, time-out, too large).
// A request with headers follows redirects only within its own origin; a
// redirect to another one fails the exchange.
Response send(const Request& request);

}  // namespace http
