#include "client/http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "common/errors.h"

namespace http {

Response send(const Request& request) {
    const QUrl url(request.url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        throw OperationError(QStringLiteral("invalid service address: %1").arg(request.url));
    }
    // One manager per exchange: managers are bound to their thread, and the
    // calls come from many workers at once.
    QNetworkAccessManager manager;
    QNetworkRequest req(url);
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }
    // Headers of its own may carry a credential (the client secret, an API
    // key), which a redirect must not hand to another server: such a request
    // follows redirects within its origin only and fails on any other. A
    // plain request (the image fetch) follows them as usual.
    if (!request.headers.isEmpty()) {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }

    std::unique_ptr<QNetworkReply> reply(request.method == "POST" ? manager.post(req, request.body) : manager.get(req));
    // Named in messages without credentials or query.
    const QString where = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    QByteArray body;
    QString failure;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("no complete answer from %1 within %2 s")
                      .arg(where, QString::number(request.timeout_ms / 1000.0));
        reply->abort();
    });
    auto too_large = [&] {
        failure = QStringLiteral("the answer from %1 is larger than %2 MiB")
                      .arg(where, QString::number(MAX_BODY_BYTES / (1024 * 1024)));
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MAX_BODY_BYTES) {
            too_large();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty()) {
            return;
        }
        if (body.size() + reply->bytesAvailable() > MAX_BODY_BYTES) {
            too_large();
            return;
        }
        body += reply->readAll();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(request.timeout_ms);
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    if (!failure.isEmpty()) {
        throw OperationError(failure);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: refused, reset, name or TLS failure.
        throw OperationError(reply->errorString());
    }
    if (body.size() + reply->bytesAvailable() > MAX_BODY_BYTES) {
        too_large();
        throw OperationError(failure);
    }
    body += reply->readAll();
    // Qt turns 4xx and 5xx statuses into errors of its own (content, protocol,
    // server, even proxy ones); those are answers. A network-layer error with
    // a status (a body cut off mid-way) or a broken protocol is a transport
    // failure.
    const QNetworkReply::NetworkError error = reply->error();
    const bool transport = (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError) ||
                           error == QNetworkReply::ProtocolFailure;
    if (transport) {
        throw OperationError(reply->errorString());
    }
    return {status.toInt(), body};
}

}  // namespace http
