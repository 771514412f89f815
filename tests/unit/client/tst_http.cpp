// The exchange's redirects: a request that carries headers of its own (the
// client secret, an API key) never follows a redirect to another server,
// while a plain request (the image fetch from storage) still does.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "client/http.h"
#include "common/errors.h"

namespace {

// A one-answer-per-connection HTTP server on loopback that keeps the request
// heads it saw.
class Server : public QObject {
public:
    explicit Server(QByteArray answer) : _answer(std::move(answer)) {
        _tcp.listen(QHostAddress::LocalHost);
        QObject::connect(&_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _tcp.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    _seen += s->readAll();
                    if (_seen.contains("\r\n\r\n")) {
                        s->write(_answer);
                        s->disconnectFromHost();
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_tcp.serverPort()).arg(path);
    }
    const QByteArray& seen() const { return _seen; }

private:
    QTcpServer _tcp;
    QByteArray _answer;
    QByteArray _seen;
};

}  // namespace

class TstHttp : public QObject {
    Q_OBJECT

private slots:
    void redirects_data() {
        QTest::addColumn<bool>("with_secret");
        QTest::newRow("request with the secret: refused") << true;
        QTest::newRow("plain request: followed") << false;
    }
    void redirects() {
        QFETCH(bool, with_secret);
        Server elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        Server service("HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\nConnection: close\r\nLocation: " +
                       elsewhere.url("/steal").toUtf8() + "\r\n\r\n");
        http::Request request;
        request.url = service.url("/generate");
        if (with_secret) {
            request.method = "POST";
            request.body = "{}";
            request.headers = {{"Content-Type", "application/json"}, {"x-visarro-secret", "s3cret"}};
        }
        request.timeout_ms = 5000;
        if (with_secret) {
            QVERIFY_THROWS_EXCEPTION(OperationError, http::send(request));
            QVERIFY(elsewhere.seen().isEmpty());
        } else {
            QCOMPARE(http::send(request).status, 200);
            QVERIFY(!elsewhere.seen().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TstHttp)
#include "tst_http.moc"
