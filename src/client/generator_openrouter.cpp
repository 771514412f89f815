#include "client/generator_openrouter.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include "client/http.h"
#include "common/errors.h"
#include "common/logging.h"

namespace generator_openrouter {
namespace {

QMutex tuning_lock;
Tuning tuning_value;

const QByteArray SECRET_HEADER = "x-visarro-secret";

std::optional<QString> text_member(const ojson& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> non_empty(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? value : std::nullopt;
}

QString lossy(const QByteArray& bytes) {
    return QString::fromStdString(json_file::decode_utf8_lossy(bytes));
}

// The answer as JSON; an unparseable body ends the call with the parser's word.
ojson parse_answer(const QByteArray& body, const QString& who) {
    try {
        return ojson::parse(json_file::decode_utf8_lossy(body));
    } catch (const ojson::exception& e) {
        throw OperationError(QStringLiteral("unreadable answer from %1: %2").arg(who, QString::fromUtf8(e.what())));
    }
}

QByteArray decode_image(const std::string& b64, const QString& who) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        throw OperationError(QStringLiteral("unreadable image data from %1").arg(who));
    }
    return decoded.decoded;
}

QList<QPair<QByteArray, QByteArray>> service_headers(const std::optional<QString>& secret) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    if (secret && !secret->isEmpty()) {
        headers.append({SECRET_HEADER, secret->toUtf8()});
    }
    return headers;
}

QByteArray body_of(const ojson& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

QByteArray poll_job(const ojson& job_id, const QString& proxy_url, const Options& options,
                    const std::optional<QString>& secret, const Tuning& t) {
    const QString result_url = _sibling(proxy_url, QStringLiteral("result"));
    const ojson poll_body = {{"job_id", job_id}, {"user_id", options.user_id.toStdString()}};
    // The deadline is tested before each wait, so the last poll may start up
    // to one wait after it.
    const QDeadlineTimer deadline(t.deadline_ms);
    while (!deadline.hasExpired()) {
        QThread::msleep(static_cast<unsigned long>(t.poll_wait_ms));
        const http::Response r =
            http::send({result_url, "POST", body_of(poll_body), service_headers(secret), t.poll_ms});
        if (r.status != 200) {
            continue;
        }
        const ojson answer = parse_answer(r.body, QStringLiteral("the service"));
        const std::optional<QString> status = answer.is_object() ? text_member(answer, "status") : std::nullopt;
        if (status == QLatin1String("done")) {
            const std::optional<QString> url = text_member(answer, "url");
            if (!url) {
                throw OperationError(QStringLiteral("image unavailable (storage)"));
            }
            // A plain GET: the storage address must never see the secret.
            const QString absolute = QUrl(proxy_url).resolved(QUrl(*url)).toString();
            const http::Response image = http::send({absolute, "GET", {}, {}, t.fetch_ms});
            if (image.status != 200) {
                throw OperationError(QStringLiteral("image fetch failed (%1)").arg(image.status));
            }
            if (image.body.isEmpty()) {
                throw OperationError(QStringLiteral("image fetch failed (empty answer)"));
            }
            return image.body;
        }
        if (status == QLatin1String("error")) {
            throw OperationError(text_member(answer, "error").value_or(QStringLiteral("generation failed")));
        }
    }
    throw OperationError(QStringLiteral("timed out waiting for the image"));
}

QByteArray generate_service(const QString& prompt, const QString& model, const Options& options,
                            const QString& proxy_url, const std::optional<QString>& secret, const ojson& dev) {
    const Tuning t = _tuning();
    const auto token = text_member(dev, "token");
    const ojson request = {
        {"prompt", prompt.toStdString()},
        {"model", model.toStdString()},
        {"seed", options.seed ? ojson(*options.seed) : ojson(nullptr)},
        {"user_id", options.user_id.toStdString()},
        {"token", token ? ojson(token->toStdString()) : ojson(nullptr)},
        {"game", options.game.toStdString()},
    };
    const http::Response r = http::send({proxy_url, "POST", body_of(request), service_headers(secret), t.generate_ms});
    if (r.status == 402) {
        throw OperationError(QStringLiteral("insufficient credits"));
    }
    if (r.status != 200 && r.status != 202) {
        throw OperationError(QStringLiteral("proxy %1: %2").arg(r.status).arg(lossy(r.body).left(300)));
    }
    const ojson answer = parse_answer(r.body, QStringLiteral("the service"));
    auto unexpected = [&] {
        return OperationError(QStringLiteral("unexpected proxy response: ") +
                              QString::fromStdString(json_file::python_text(answer, true, 400)).left(200));
    };
    if (!answer.is_object()) {
        throw unexpected();
    }
    auto credits = answer.find("credits_remaining");
    if (options.meta && credits != answer.end() && credits->is_number()) {
        (*options.meta)["credits_remaining"] = *credits;
    }
    auto b64 = answer.find("b64_json");
    if (b64 != answer.end() && b64->is_string() && !b64->get_ref<const std::string&>().empty()) {
        return decode_image(b64->get<std::string>(), QStringLiteral("the service"));
    }
    auto job = answer.find("job_id");
    if (job == answer.end() || job->is_null() || job->is_structured() ||
        (job->is_string() && job->get_ref<const std::string&>().empty())) {
        throw unexpected();
    }
    return poll_job(*job, proxy_url, options, secret, t);
}

QByteArray generate_direct(const QString& prompt, const QString& model, const Options& options, const ojson& dev) {
    const Tuning t = _tuning();
    const QString key = text_member(dev, "openrouter_api_key").value_or(QString());
    ojson request = {{"model", slug_for(model).toStdString()}, {"prompt", prompt.toStdString()}};
    request["aspect_ratio"] =
        (options.aspect_ratio.isEmpty() ? QStringLiteral("3:4") : options.aspect_ratio).toStdString();
    if (options.seed) {
        request["seed"] = *options.seed;
    }
    const QList<QPair<QByteArray, QByteArray>> headers{
        {"Authorization", "Bearer " + key.toUtf8()},
        {"Content-Type", "application/json"},
        {"HTTP-Referer", KOVRAL_HTTP_REFERER},
        {"X-Title", "KOVRAL 26"},
    };
    const QString url = t.direct_url.isEmpty() ? QStringLiteral(KOVRAL_DIRECT_IMAGE_URL) : t.direct_url;
    const http::Response r = http::send({url, "POST", body_of(request), headers, options.timeout_s * 1000});
    if (r.status != 200) {
        throw OperationError(QStringLiteral("OpenRouter %1: %2").arg(r.status).arg(lossy(r.body).left(500)));
    }
    const ojson answer = parse_answer(r.body, QStringLiteral("OpenRouter"));
    const ojson* b64 = nullptr;
    if (answer.is_object()) {
        auto data = answer.find("data");
        if (data != answer.end() && data->is_array() && !data->empty() && data->front().is_object()) {
            auto it = data->front().find("b64_json");
            if (it != data->front().end() && it->is_string()) {
                b64 = &*it;
            }
        }
    }
    if (!b64) {
        throw OperationError(QStringLiteral("unexpected response: ") +
                             QString::fromStdString(json_file::python_text(answer, true, 1000)).left(500));
    }
    return decode_image(b64->get<std::string>(), QStringLiteral("OpenRouter"));
}

}  // namespace

std::optional<int> credits_for(const QString& model) {
    for (const ModelInfo& m : MODELS) {
        if (model == QLatin1String(m.key)) {
            return m.credits;
        }
    }
    return std::nullopt;
}

QString slug_for(const QString& model) {
    for (const ModelInfo& m : MODELS) {
        if (model == QLatin1String(m.key)) {
            return QString::fromLatin1(m.slug);
        }
    }
    return model;
}

QString prompt_text(const ojson& prompt) {
    if (prompt.is_string()) {
        return QString::fromStdString(prompt.get<std::string>());
    }
    return QString::fromStdString(json_file::python_text(prompt, false));
}

QString _sibling(const QString& proxy_url, const QString& name) {
    // Only the path is cut, so an address without a path still names a
    // sibling on the same server.
    QUrl url(proxy_url);
    const QString path = url.path();
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    url.setPath((cut >= 0 ? path.left(cut) : QString()) + QLatin1Char('/') + name);
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

Tuning _tuning() {
    QMutexLocker lock(&tuning_lock);
    return tuning_value;
}

void _set_tuning(const Tuning& tuning) {
    QMutexLocker lock(&tuning_lock);
    tuning_value = tuning;
}

QByteArray generate(const ojson& prompt, const QString& model, const Options& options) {
    const ojson dev = json_file::load_object(options.dev_settings_path);
    const QString model_key = model.isEmpty() ? QString::fromLatin1(DEFAULT_MODEL) : model;
    const QString text = prompt_text(prompt);
    const std::optional<QString> proxy =
        non_empty(options.proxy_url) ? options.proxy_url : text_member(dev, "proxy_url");
    if (!proxy) {
        logging::info(QStringLiteral("generate: model %1, direct mode").arg(model_key));
        return generate_direct(text, model_key, options, dev);
    }
    const std::optional<QString> secret =
        non_empty(options.client_secret) ? options.client_secret : text_member(dev, "client_secret");
    logging::info(QStringLiteral("generate: model %1 through the service").arg(model_key));
    return generate_service(text, model_key, options, *proxy, secret, dev);
}

std::optional<qint64> balance(const QString& proxy_url, const std::optional<QString>& client_secret,
                              const QString& user_id) {
    if (proxy_url.isEmpty()) {
        return std::nullopt;
    }
    try {
        const ojson body = {{"user_id", user_id.toStdString()}};
        const http::Response r = http::send({_sibling(proxy_url, QStringLiteral("balance")), "POST", body_of(body),
                                             service_headers(client_secret), _tuning().balance_ms});
        if (r.status != 200) {
            return std::nullopt;
        }
        const ojson answer = ojson::parse(json_file::decode_utf8_lossy(r.body));
        if (!answer.is_object() || !answer.contains("credits") || !answer["credits"].is_number_integer()) {
            return std::nullopt;
        }
        return answer["credits"].get<qint64>();
    } catch (const std::exception& e) {
        logging::info(QStringLiteral("balance unknown: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

QString buy_url(const QString& user_id) {
    return QStringLiteral(KOVRAL_STORE_URL) + QStringLiteral("?uid=") + user_id + QStringLiteral("&game=fm26");
}

}  // namespace generator_openrouter
