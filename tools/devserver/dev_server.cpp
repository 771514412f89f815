#include "dev_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include "placeholder_portrait.h"

namespace {

const QByteArray SECRET_HEADER = "x-visarro-secret";
constexpr int MAX_IMAGES = 200;
constexpr int MAX_JOBS = 1000;
constexpr int MAX_RENDERED = 32;
constexpr int MAX_RECORDED = 500;
const int STORE_PACKS[] = {60, 150, 400};

bool is_wallet_id(const QString& text) {
    // Anchored at both ends: "$" alone would let a trailing line end through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("u_[A-Za-z0-9]{16}")));
    return form.match(text).hasMatch();
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

QString html_escape(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

QJsonObject Faults::to_json() const {
    return {
        {"fail_next", QJsonObject{{"count", fail_count}, {"status", fail_status}}},
        {"job_error", job_error ? QJsonValue(job_error_text) : QJsonValue()},
        {"done_without_url", done_without_url},
        {"image_404", image_404},
        {"poll_500", poll_500},
        {"slow_ms", slow_ms},
        {"hang", hang},
        {"stall", stall},
        {"body", body},
        {"oversized_bytes", static_cast<double>(oversized_bytes)},
    };
}

bool Faults::apply(const QJsonObject& changes, QString* error) {
    // Bounded, so a typo cannot make the server allocate without end or
    // overflow a count.
    auto number = [&](const QJsonObject& from, const char* key, auto& target, double low, double high) {
        if (!from.contains(QLatin1String(key))) {
            return true;
        }
        const QJsonValue v = from.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() < low || v.toDouble() > high) {
            *error = QStringLiteral("%1 must be a number from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high);
            return false;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(v.toDouble());
        return true;
    };
    auto flag = [&](const char* key, bool& target) {
        if (changes.contains(QLatin1String(key))) {
            target = changes.value(QLatin1String(key)).toBool();
        }
    };
    if (changes.value(QStringLiteral("reset")).toBool()) {
        *this = Faults();
    }
    if (changes.contains(QStringLiteral("fail_next"))) {
        const QJsonObject next = changes.value(QStringLiteral("fail_next")).toObject();
        fail_status = 500;
        if (!number(next, "count", fail_count, 0, 1e6) || !number(next, "status", fail_status, 100, 599)) {
            return false;
        }
    }
    if (changes.contains(QStringLiteral("job_error"))) {
        const QJsonValue v = changes.value(QStringLiteral("job_error"));
        job_error = !v.isNull() && !(v.isBool() && !v.toBool());
        job_error_text = v.isString() ? v.toString() : QString();
    }
    flag("done_without_url", done_without_url);
    flag("image_404", image_404);
    flag("hang", hang);
    flag("stall", stall);
    if (!number(changes, "poll_500", poll_500, 0, 1e6) || !number(changes, "slow_ms", slow_ms, 0, 3.6e6) ||
        !number(changes, "oversized_bytes", oversized_bytes, 1, 1024.0 * 1024 * 1024)) {
        return false;
    }
    if (changes.contains(QStringLiteral("body"))) {
        const QString b = changes.value(QStringLiteral("body")).toString();
        if (!b.isEmpty() && b != QLatin1String("malformed") && b != QLatin1String("oversized") &&
            b != QLatin1String("bare")) {
            *error = QStringLiteral("body is \"malformed\", \"oversized\", \"bare\" or \"\"");
            return false;
        }
        body = b;
    }
    return true;
}

DevServer::DevServer(ServerConfig config, QObject* parent) : QAbstractHttpServer(parent), _config(std::move(config)) {}

int DevServer::price(const QString& model) {
    if (model == QLatin1String("standard")) {
        return 10;
    }
    if (model == QLatin1String("premium")) {
        return 20;
    }
    return 6;
}

quint16 DevServer::start(QString* error) {
    if (!QDir().mkpath(_config.state_dir)) {
        *error = QStringLiteral("cannot create the state folder %1").arg(_config.state_dir);
        return 0;
    }
    const QString path = QDir(_config.state_dir).filePath(QStringLiteral("wallets.json"));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return 0;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject()) {
            // Never start over a wallet file that cannot be read: its credits would be lost.
            *error = QStringLiteral("%1 is damaged; move it away to start with empty wallets").arg(path);
            return 0;
        }
        const QJsonObject wallets = doc.object().value(QStringLiteral("wallets")).toObject();
        for (auto it = wallets.begin(); it != wallets.end(); ++it) {
            _wallets.insert(it.key(), it.value().toInt());
        }
    }
    if (!_config.tls_cert.isEmpty()) {
        QFile cert_file(_config.tls_cert);
        QFile key_file(_config.tls_key);
        if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1 or %2").arg(_config.tls_cert, _config.tls_key);
            return 0;
        }
        const QSslCertificate cert(&cert_file, QSsl::Pem);
        const QSslKey key(&key_file, QSsl::Rsa, QSsl::Pem);
        if (cert.isNull() || key.isNull()) {
            *error = QStringLiteral("%1 and %2 are not a PEM certificate and RSA key")
                         .arg(_config.tls_cert, _config.tls_key);
            return 0;
        }
        sslSetup(cert, key);
        _tls = true;
    }
    // The first picture a process draws comes out slightly different (the
    // font database loads during it), so one is drawn before any is served
    // and the same prompt and seed always give the same bytes.
    placeholder_portrait::render(QString(), 0, placeholder_portrait::SQUARE);
    _port = listen(_config.host, _config.port);
    if (_port == 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(_config.host.toString()).arg(_config.port);
    }
    return _port;
}

bool DevServer::_save_wallets() {
    QJsonObject wallets;
    for (auto it = _wallets.begin(); it != _wallets.end(); ++it) {
        wallets.insert(it.key(), it.value());
    }
    QSaveFile file(QDir(_config.state_dir).filePath(QStringLiteral("wallets.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(QJsonObject{{"wallets", wallets}}).toJson());
    return file.commit();
}

int DevServer::_credits(const QString& user_id) {
    auto it = _wallets.find(user_id);
    if (it == _wallets.end()) {
        it = _wallets.insert(user_id, WELCOME_CREDITS);
        _save_wallets();
    }
    return it.value();
}

void DevServer::_set_credits(const QString& user_id, int credits) {
    _wallets.insert(user_id, credits);
    if (!_save_wallets()) {
        qWarning("kovral-devserver: the wallets could not be saved");
    }
}

bool DevServer::_secret_ok(const QHttpServerRequest& request) const {
    if (!_config.secret) {
        return true;
    }
    const QByteArray given = request.value(SECRET_HEADER);
    const QByteArray& want = *_config.secret;
    // Compared in full whatever the first difference, like the real service.
    unsigned diff = given.size() == want.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(given.size(), want.size()); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ want[i]);
    }
    return diff == 0;
}

void DevServer::_record(const QHttpServerRequest& request) {
    QJsonArray names;
    bool has_secret = false;
    for (const auto& [name, value] : request.headers()) {
        names.append(QString::fromLatin1(name.toLower()));
        has_secret = has_secret || name.compare(SECRET_HEADER, Qt::CaseInsensitive) == 0;
    }
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    _requests.append(QJsonObject{
        {"method", post ? "POST" : "GET"},
        {"path", request.url().path()},
        {"headers", names},
        {"has_secret", has_secret},
        {"body", QString::fromUtf8(request.body().left(1 << 20))},
        {"time_ms", static_cast<double>(QDateTime::currentMSecsSinceEpoch())},
    });
    while (_requests.size() > MAX_RECORDED) {
        _requests.removeFirst();
    }
}

QString DevServer::_base_url(const QHttpServerRequest& request) const {
    if (_config.host != QHostAddress::Any && _config.host != QHostAddress::AnyIPv6 &&
        _config.host != QHostAddress::AnyIPv4) {
        const QString host = _config.host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + _config.host.toString() + QLatin1Char(']')
                                 : _config.host.toString();
        return QStringLiteral("%1://%2:%3").arg(_tls ? "https" : "http", host, QString::number(_port));
    }
    return QStringLiteral("%1://%2:%3").arg(_tls ? "https" : "http", request.url().host(), QString::number(_port));
}

QString DevServer::_store_image(const QByteArray& bytes) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool jpeg = _config.image_format == "jpeg";
    _images.insert(id, {bytes, jpeg ? "image/jpeg" : "image/png"});
    _image_order.append(id);
    while (_image_order.size() > MAX_IMAGES) {
        _images.remove(_image_order.takeFirst());
    }
    return id;
}

QByteArray DevServer::_render(const QString& prompt, std::optional<qint64> seed, bool square) {
    // The same input always draws the same picture, so a repeated request
    // (a test loop, a benchmark) costs no drawing.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(seed ? QString::number(*seed) : QStringLiteral("-"))
                            .arg(square)
                            .arg(QString::fromLatin1(_config.image_format), prompt);
    if (auto it = _rendered.constFind(key); it != _rendered.constEnd()) {
        return *it;
    }
    const QImage image = placeholder_portrait::render(
        prompt, seed, square ? placeholder_portrait::SQUARE : placeholder_portrait::PORTRAIT);
    const QByteArray bytes = placeholder_portrait::encode(image, _config.image_format);
    if (_rendered.size() >= MAX_RENDERED) {
        _rendered.clear();
    }
    _rendered.insert(key, bytes);
    return bytes;
}

DevServer::Answer DevServer::_generate(const QJsonObject& body) {
    const QString user_id = body.value(QStringLiteral("user_id")).toString();
    if (!is_wallet_id(user_id)) {
        return {400, json({{"error", "user_id must be a wallet id"}})};
    }
    const QJsonValue prompt = body.value(QStringLiteral("prompt"));
    if (!prompt.isString() || prompt.toString().isEmpty()) {
        return {400, json({{"error", "prompt must be a non-empty string"}})};
    }
    const QString model = body.value(QStringLiteral("model")).toString();
    const int cost = price(model);
    const int credits = _credits(user_id);
    if (credits < cost) {
        return {402, json({{"error", "insufficient credits"}, {"credits_remaining", credits}})};
    }
    const QJsonValue seed_value = body.value(QStringLiteral("seed"));
    const std::optional<qint64> seed =
        seed_value.isDouble() ? std::optional<qint64>(static_cast<qint64>(seed_value.toDouble())) : std::nullopt;
    // Charged when the request is accepted, as the real service does.
    _set_credits(user_id, credits - cost);
    if (_config.faults.body == QLatin1String("bare")) {
        return {200, json({{"credits_remaining", credits - cost}})};
    }
    const QByteArray image = _render(prompt.toString(), seed, _config.square);
    if (!_config.job_mode) {
        return {200,
                json({{"credits_remaining", credits - cost}, {"b64_json", QString::fromLatin1(image.toBase64())}})};
    }
    const QString job_id = QStringLiteral("job_") + QUuid::createUuid().toString(QUuid::Id128);
    Job job{user_id, {}, _store_image(image)};
    job.since.start();
    _jobs.insert(job_id, job);
    _job_order.append(job_id);
    while (_job_order.size() > MAX_JOBS) {
        _jobs.remove(_job_order.takeFirst());
    }
    return {202, json({{"job_id", job_id}, {"credits_remaining", credits - cost}})};
}

DevServer::Answer DevServer::_result(const QJsonObject& body) {
    if (_config.faults.poll_500 > 0) {
        --_config.faults.poll_500;
        return {500, json({{"error", "result store unavailable"}})};
    }
    const QString job_id = body.value(QStringLiteral("job_id")).toString();
    auto it = _jobs.find(job_id);
    // Another wallet's job is as unknown as a job that never was.
    if (it == _jobs.end() || it->user_id != body.value(QStringLiteral("user_id")).toString()) {
        return {200, json({{"status", "error"}, {"error", "unknown job"}})};
    }
    if (it->since.elapsed() < _config.job_delay_ms) {
        return {200, json({{"status", "running"}})};
    }
    if (_config.faults.job_error) {
        QJsonObject answer{{"status", "error"}};
        if (!_config.faults.job_error_text.isEmpty()) {
            answer.insert(QStringLiteral("error"), _config.faults.job_error_text);
        }
        return {200, json(answer)};
    }
    if (_config.faults.done_without_url) {
        return {200, json({{"status", "done"}})};
    }
    const QString ext = _config.image_format == "jpeg" ? QStringLiteral(".jpg") : QStringLiteral(".png");
    return {200, json({{"status", "done"}, {"url", _last_base_url + QStringLiteral("/images/") + it->image_id + ext}})};
}

DevServer::Answer DevServer::_balance(const QJsonObject& body) {
    const QString user_id = body.value(QStringLiteral("user_id")).toString();
    if (!is_wallet_id(user_id)) {
        return {400, json({{"error", "user_id must be a wallet id"}})};
    }
    return {200, json({{"credits", _credits(user_id)}})};
}

DevServer::Answer DevServer::_image(const QString& path) {
    QString id = path.mid(QStringLiteral("/images/").size());
    id = id.left(id.lastIndexOf(QLatin1Char('.')) < 0 ? id.size() : id.lastIndexOf(QLatin1Char('.')));
    auto it = _images.find(id);
    if (_config.faults.image_404 || it == _images.end()) {
        Answer a{404, "not found", "text/plain"};
        return a;
    }
    Answer a{200, it->bytes, it->content_type};
    return a;
}

DevServer::Answer DevServer::_direct(const QHttpServerRequest& request) {
    const QByteArray auth = request.value("Authorization");
    if (!auth.startsWith("Bearer ") || auth.mid(7).trimmed().isEmpty()) {
        return {401, json({{"error", QJsonObject{{"message", "No auth credentials found"}, {"code", 401}}}})};
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QString prompt = body.value(QStringLiteral("prompt")).toString();
    if (prompt.isEmpty() || body.value(QStringLiteral("model")).toString().isEmpty()) {
        return {400, json({{"error", QJsonObject{{"message", "model and prompt are required"}, {"code", 400}}}})};
    }
    const QJsonValue seed_value = body.value(QStringLiteral("seed"));
    const std::optional<qint64> seed =
        seed_value.isDouble() ? std::optional<qint64>(static_cast<qint64>(seed_value.toDouble())) : std::nullopt;
    if (_config.faults.body == QLatin1String("bare")) {
        return {200, json({{"data", QJsonArray()}})};
    }
    const bool square = body.value(QStringLiteral("aspect_ratio")).toString() == QLatin1String("1:1");
    const QByteArray image = _render(prompt, seed, square);
    return {200, json({{"created", static_cast<double>(QDateTime::currentSecsSinceEpoch())},
                       {"data", QJsonArray{QJsonObject{{"b64_json", QString::fromLatin1(image.toBase64())}}}}})};
}

DevServer::Answer DevServer::_store(const QHttpServerRequest& request) {
    const QUrlQuery query = request.query();
    const QString uid = query.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
    const QString game = query.queryItemValue(QStringLiteral("game"), QUrl::FullyDecoded);
    QString page = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>KOVRAL 26 credits (local)</title>"
        "<style>body{font-family:sans-serif;background:#15171c;color:#e8e8e8;max-width:40em;margin:3em auto}"
        "button{font-size:1.1em;margin:.3em;padding:.5em 1em}code{background:#2a2d35;padding:.2em .4em}</style>"
        "</head><body><h1>KOVRAL 26 credits</h1><p><em>Local development store: no payment is taken.</em></p>");
    if (!is_wallet_id(uid)) {
        page += QStringLiteral("<p>No valid wallet id in the address (<code>?uid=u_…&amp;game=fm26</code>).</p>");
        Answer a{400, (page + QStringLiteral("</body></html>")).toUtf8(), "text/html; charset=utf-8"};
        return a;
    }
    page += QStringLiteral(
                "<p>Wallet <code id=\"uid\">%1</code> (game %2)</p><p>Balance: <b id=\"credits\">%3</b> "
                "credits</p>")
                .arg(html_escape(uid), html_escape(game), QString::number(_credits(uid)));
    for (int pack : STORE_PACKS) {
        page += QStringLiteral(
                    "<form method=\"post\" action=\"/store/buy\"><input type=\"hidden\" name=\"uid\" value=\"%1\">"
                    "<input type=\"hidden\" name=\"game\" value=\"%2\"><input type=\"hidden\" name=\"credits\" "
                    "value=\"%3\"><button type=\"submit\">Add %3 credits</button></form>")
                    .arg(html_escape(uid), html_escape(game), QString::number(pack));
    }
    Answer a{200, (page + QStringLiteral("</body></html>")).toUtf8(), "text/html; charset=utf-8"};
    return a;
}

DevServer::Answer DevServer::_store_buy(const QHttpServerRequest& request) {
    QUrlQuery form(QString::fromUtf8(request.body()).replace(QLatin1Char('+'), QLatin1Char(' ')));
    const QString uid = form.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
    const QString game = form.queryItemValue(QStringLiteral("game"), QUrl::FullyDecoded);
    const int credits = form.queryItemValue(QStringLiteral("credits")).toInt();
    if (!is_wallet_id(uid) ||
        std::find(std::begin(STORE_PACKS), std::end(STORE_PACKS), credits) == std::end(STORE_PACKS)) {
        Answer a{400, "unknown wallet or pack", "text/plain"};
        return a;
    }
    _set_credits(uid, _credits(uid) + credits);
    QUrlQuery back;
    back.addQueryItem(QStringLiteral("uid"), uid);
    back.addQueryItem(QStringLiteral("game"), game);
    Answer a{303, {}, "text/plain"};
    a.headers.append({"Location", "/store?" + back.toString(QUrl::FullyEncoded).toUtf8()});
    return a;
}

DevServer::Answer DevServer::_control(const QHttpServerRequest& request) {
    if (request.method() == QHttpServerRequest::Method::Post) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body());
        if (!doc.isObject()) {
            return {400, json({{"error", "the control body is a JSON object"}})};
        }
        const QJsonObject changes = doc.object();
        QString error;
        Faults next = _config.faults;
        if (!next.apply(changes, &error)) {
            return {400, json({{"error", error}})};
        }
        if (changes.contains(QStringLiteral("mode"))) {
            const QString mode = changes.value(QStringLiteral("mode")).toString();
            if (mode != QLatin1String("sync") && mode != QLatin1String("job")) {
                return {400, json({{"error", "mode is \"sync\" or \"job\""}})};
            }
            _config.job_mode = mode == QLatin1String("job");
        }
        if (changes.contains(QStringLiteral("job_delay_ms"))) {
            _config.job_delay_ms = std::max(0, changes.value(QStringLiteral("job_delay_ms")).toInt());
        }
        const QJsonObject credits = changes.value(QStringLiteral("credits")).toObject();
        for (auto it = credits.begin(); it != credits.end(); ++it) {
            if (!is_wallet_id(it.key())) {
                return {400, json({{"error", "credits are keyed by wallet id"}})};
            }
            _set_credits(it.key(), it.value().toInt());
        }
        if (changes.value(QStringLiteral("clear_requests")).toBool()) {
            _requests = QJsonArray();
        }
        _config.faults = next;
    }
    QJsonObject wallets;
    for (auto it = _wallets.begin(); it != _wallets.end(); ++it) {
        wallets.insert(it.key(), it.value());
    }
    return {200, json({{"faults", _config.faults.to_json()},
                       {"mode", _config.job_mode ? "job" : "sync"},
                       {"job_delay_ms", _config.job_delay_ms},
                       {"wallets", wallets},
                       {"requests", _requests}})};
}

DevServer::Answer DevServer::_route(const QHttpServerRequest& request, bool* service) {
    const QString path = request.url().path();
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    *service = false;
    if (path == QLatin1String("/control")) {
        // Loopback only, whatever address the server listens on.
        if (!request.remoteAddress().isLoopback()) {
            return {403, json({{"error", "the control endpoint answers loopback only"}})};
        }
        return _control(request);
    }
    if (get && path == QLatin1String("/store")) {
        return _store(request);
    }
    if (post && path == QLatin1String("/store/buy")) {
        return _store_buy(request);
    }
    const bool api = (post && (path == QLatin1String("/generate") || path == QLatin1String("/") ||
                               path == QLatin1String("/result") || path == QLatin1String("/balance") ||
                               path == QLatin1String("/api/v1/images/generations"))) ||
                     (get && path.startsWith(QLatin1String("/images/")));
    if (!api) {
        return {404, json({{"error", "no such endpoint"}})};
    }
    *service = true;
    _record(request);
    _last_base_url = _base_url(request);
    if (_config.faults.fail_count > 0) {
        --_config.faults.fail_count;
        return {_config.faults.fail_status, json({{"error", "injected failure"}})};
    }
    if (get) {
        return _image(path);
    }
    if (path == QLatin1String("/api/v1/images/generations")) {
        return _direct(request);
    }
    if (!_secret_ok(request)) {
        return {401, json({{"error", "unauthorized"}})};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(request.body());
    if (!doc.isObject()) {
        return {400, json({{"error", "the body must be a JSON object"}})};
    }
    if (path == QLatin1String("/result")) {
        return _result(doc.object());
    }
    if (path == QLatin1String("/balance")) {
        return _balance(doc.object());
    }
    return _generate(doc.object());
}

bool DevServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    bool service = false;
    Answer answer = _route(request, &service);
    QPointer<QTcpSocket> peer(socket);
    if (service && _config.faults.hang) {
        return true;  // the connection stays open; the client's time-out has to end it
    }
    if (service && answer.json && answer.status == 200) {
        if (_config.faults.body == QLatin1String("malformed")) {
            answer.body = R"({"credits_remaining": 4, "b64_json": "iVBORw0KGgo)";
        } else if (_config.faults.body == QLatin1String("oversized")) {
            answer.body = R"({"b64_json": ")" + QByteArray(_config.faults.oversized_bytes, 'A') + R"("})";
            // No length up front: the client has to notice while the body streams in.
            answer.close_delimited = true;
        }
    }
    if (service && _config.faults.slow_ms > 0) {
        QTimer::singleShot(_config.faults.slow_ms, this, [this, peer, answer] { _send(peer, answer); });
        return true;
    }
    if (service && _config.faults.stall) {
        answer.stall = true;
    }
    _send(peer, std::move(answer));
    return true;
}

void DevServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    _send(QPointer<QTcpSocket>(socket), {404, json({{"error", "no such endpoint"}})});
}

void DevServer::_send(QPointer<QTcpSocket> socket, Answer answer) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    head += "Content-Type: " + answer.content_type + "\r\n";
    if (!answer.close_delimited) {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    if (answer.stall) {
        // Half the body, then silence: the client's time-out has to end it.
        socket->write(answer.body.left(answer.body.size() / 2));
        socket->flush();
        return;
    }
    socket->write(answer.body);
    socket->disconnectFromHost();
}
