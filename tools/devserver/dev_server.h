#pragma once
// The local generation service: the generate, result, balance, image, store
// and direct image endpoints on one loopback HTTP server, a credit wallet per
// user id kept in a JSON file, answers at once or as polled jobs, and the
// failures a client must survive, injected by start option or through the
// control endpoint.
#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <optional>

// Everything a test can make go wrong, all off by default.
struct Faults {
    int fail_count = 0;  // the next N service requests answer fail_status
    int fail_status = 500;
    bool job_error = false;  // jobs end in "error", with job_error_text when it is not empty
    QString job_error_text;
    bool done_without_url = false;
    bool image_404 = false;
    int poll_500 = 0;    // the next N polls answer 500
    int slow_ms = 0;     // every service answer waits this long
    bool hang = false;   // service requests are accepted and never answered
    bool stall = false;  // service answers stop half-way through the body
    // "malformed" or "oversized": JSON answers are broken that way; "bare":
    // generate answers carry neither an image nor a job, direct answers no data.
    QString body;
    qint64 oversized_bytes = 80LL * 1024 * 1024;

    QJsonObject to_json() const;
    // Applies the members present in `changes`; false with `error` set on a bad value.
    bool apply(const QJsonObject& changes, QString* error);
};

struct ServerConfig {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8765;
    QString state_dir;
    std::optional<QByteArray> secret;
    bool job_mode = false;
    int job_delay_ms = 3000;
    QByteArray image_format = "png";  // or "jpeg"
    bool square = false;              // 1024x1024 instead of 1024x1536
    QString tls_cert, tls_key;        // PEM files: serve HTTPS instead of HTTP
    Faults faults;
};

class DevServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit DevServer(ServerConfig config, QObject* parent = nullptr);

    // Loads the wallets and listens; the port (the chosen one for port 0) or 0.
    // The scheme of the addresses it hands out is "https" with TLS.
    quint16 start(QString* error);

    static constexpr int WELCOME_CREDITS = 20;
    static int price(const QString& model);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        Answer() = default;
        Answer(int s, QByteArray b, QByteArray type = "application/json")
            : status(s), body(std::move(b)), content_type(std::move(type)), json(content_type == "application/json") {}
        int status = 200;
        QByteArray body;
        QByteArray content_type = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool json = true;              // subject to the body faults
        bool stall = false;            // half the body, then silence
        bool close_delimited = false;  // no Content-Length: the body ends when the connection does
    };
    struct Job {
        QString user_id;
        QElapsedTimer since;
        QString image_id;
    };
    struct Image {
        QByteArray bytes;
        QByteArray content_type;
    };

    Answer _route(const QHttpServerRequest& request, bool* service);
    Answer _generate(const QJsonObject& body);
    Answer _result(const QJsonObject& body);
    Answer _balance(const QJsonObject& body);
    Answer _image(const QString& path);
    Answer _direct(const QHttpServerRequest& request);
    Answer _store(const QHttpServerRequest& request);
    Answer _store_buy(const QHttpServerRequest& request);
    Answer _control(const QHttpServerRequest& request);

    bool _secret_ok(const QHttpServerRequest& request) const;
    void _record(const QHttpServerRequest& request);
    int _credits(const QString& user_id);
    void _set_credits(const QString& user_id, int credits);
    bool _save_wallets();
    QString _store_image(const QByteArray& bytes);
    QString _base_url(const QHttpServerRequest& request) const;
    QByteArray _render(const QString& prompt, std::optional<qint64> seed, bool square);
    void _send(QPointer<QTcpSocket> socket, Answer answer);

    ServerConfig _config;
    quint16 _port = 0;
    QHash<QString, int> _wallets;
    QHash<QString, Job> _jobs;
    QStringList _job_order;  // oldest first, so memory stays bounded
    QHash<QString, Image> _images;
    QHash<QString, QByteArray> _rendered;  // picture bytes by seed, shape, format and prompt
    QStringList _image_order;              // oldest first, so memory stays bounded
    QJsonArray _requests;                  // the recent service requests, for tests
    QString _last_base_url;
    bool _tls = false;
};
