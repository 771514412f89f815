#include "client/api_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "common/app_paths.h"
#include "common/errors.h"
#include "common/user_paths.h"

namespace api_client {
namespace {

bool is_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool file_present(const QString& path) {
    QFileInfo info(path);
    return info.exists() && info.size() > 0;
}

std::optional<std::string> string_member(const ojson& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// A byte-for-byte copy of the damaged file that keeps its times and mode.
void keep_corrupt_copy(const QString& from) {
    const QString to = user_paths::corrupt_copy_file();
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        return;
    }
    QFile src(from);
    QFile dst(to);
    if (src.open(QIODevice::ReadOnly) && dst.open(QIODevice::ReadWrite)) {
        dst.setFileTime(src.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
        dst.setFileTime(src.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    }
}

// The second attempt: a plain temporary beside the target, renamed over it.
bool persist_plain(const QString& path, const ojson& data) {
    const QFileInfo target(path);
    QDir().mkpath(target.absolutePath());
    const QString tmp_path = path + QStringLiteral(".tmp");
    {
        QFile tmp(tmp_path);
        const std::string text = json_file::to_text(data);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            tmp.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !tmp.flush()) {
            QFile::remove(tmp_path);
            return false;  // a short write must never be renamed into place
        }
    }
    if (std::rename(tmp_path.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
        QFile::remove(tmp_path);
        return false;
    }
    return true;
}

}  // namespace

bool _is_wallet_id(const std::string& text) {
    if (text.size() != 18 || text.compare(0, 2, "u_") != 0) {
        return false;
    }
    for (size_t i = 2; i < text.size(); ++i) {
        if (!is_id_char(text[i])) {
            return false;
        }
    }
    return true;
}

std::string _mint_user_id() {
    return "u_" + QUuid::createUuid().toString(QUuid::Id128).left(16).toLower().toStdString();
}

ojson _load_json(const QString& path) {
    return json_file::load_object(path);
}

std::optional<std::string> _salvage_user_id_text(const std::string& text) {
    for (size_t pos = text.find("u_"); pos != std::string::npos; pos = text.find("u_", pos + 1)) {
        size_t n = 0;
        while (pos + 2 + n < text.size() && is_id_char(text[pos + 2 + n]) && n <= 16) {
            ++n;
        }
        if (n == 16) {
            return text.substr(pos, 18);
        }
    }
    return std::nullopt;
}

std::optional<std::string> _salvage_user_id(const QString& path) {
    auto bytes = json_file::read_bytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return _salvage_user_id_text(json_file::decode_utf8_lossy(*bytes));
}

bool _persist_config(const ojson& data) {
    const QString path = user_paths::config_file();
    try {
        json_file::atomic_write_json(path, data);
        return true;
    } catch (const std::exception&) {
        return persist_plain(path, data);
    }
}

Resolved _secrets(const QString& dev_settings_path) {
    ojson merged = {{"proxy_url", KOVRAL_DEFAULT_PROXY_URL}, {"client_secret", nullptr}};
    const ojson dev = _load_json(dev_settings_path);
    for (const auto& [key, value] : dev.items()) {
        merged[key] = value;
    }
    const QString config_path = user_paths::config_file();
    const std::optional<QByteArray> raw = json_file::read_bytes(config_path);
    ojson config = raw ? json_file::parse_object(*raw).value_or(ojson::object()) : ojson::object();
    for (const auto& [key, value] : config.items()) {
        merged[key] = value;
    }
    if (string_member(merged, "user_id")) {
        return {merged, false};
    }

    const bool present = file_present(config_path);
    std::optional<std::string> id;
    if (present && raw) {
        id = _salvage_user_id_text(json_file::decode_utf8_lossy(*raw));
        if (config.empty()) {
            keep_corrupt_copy(config_path);
        }
    }
    if (!id) {
        auto previous = string_member(_load_json(user_paths::previous_edition_config()), "user_id");
        if (previous && _is_wallet_id(*previous)) {
            id = previous;
        }
    }
    if (!id) {
        id = _mint_user_id();
    }
    merged["user_id"] = *id;
    if (present && !raw) {
        // The file is there but locked or unreadable: it may hold the real id,
        // so it is left alone and this id serves this run only.
        return {merged, true};
    }
    config["user_id"] = *id;
    _persist_config(config);
    return {merged, false};
}

}  // namespace api_client

namespace {

// Python-style truth of a stored value: false, null, 0, "" and empty containers are false.
bool truthy(const ojson& v) {
    if (v.is_boolean()) {
        return v.get<bool>();
    }
    if (v.is_null()) {
        return false;
    }
    if (v.is_number()) {
        return v.get<double>() != 0.0;
    }
    if (v.is_string()) {
        return !v.get_ref<const std::string&>().empty();
    }
    if (v.is_array() || v.is_object()) {
        return !v.empty();
    }
    return true;
}

}  // namespace

VisarroClient::VisarroClient() : VisarroClient(app_paths::dev_settings_file()) {}

VisarroClient::VisarroClient(const QString& dev_settings_path) : _dev_settings_path(dev_settings_path) {
    const api_client::Resolved resolved = api_client::_secrets(dev_settings_path);
    const ojson& s = resolved.settings;
    _proxy_url = QString::fromStdString(api_client::string_member(s, "proxy_url").value_or(std::string()));
    _user_id = QString::fromStdString(s["user_id"].get<std::string>());
    if (auto secret = api_client::string_member(s, "client_secret")) {
        _client_secret = QString::fromStdString(*secret);
    }
    _provisional_id = resolved.provisional_id;
}

std::optional<ojson> VisarroClient::_config_for_write() const {
    const QString path = user_paths::config_file();
    const std::optional<QByteArray> raw = json_file::read_bytes(path);
    ojson data = raw ? json_file::parse_object(*raw).value_or(ojson::object()) : ojson::object();
    auto stored = data.find("user_id");
    if (stored == data.end() || !stored->is_string() || stored->get_ref<const std::string&>().empty()) {
        const bool present = QFileInfo(path).exists() && QFileInfo(path).size() > 0;
        if (_provisional_id && present && !raw) {
            return std::nullopt;  // the unreadable file may hold the real id
        }
        const std::string live = _user_id.toStdString();
        std::optional<std::string> id;
        if (api_client::_is_wallet_id(live) && !_provisional_id) {
            id = live;
        } else if (present && raw) {
            id = api_client::_salvage_user_id_text(json_file::decode_utf8_lossy(*raw));
        }
        if (!id && _provisional_id) {
            id = live;
        }
        if (id) {
            data["user_id"] = *id;
        }
    }
    return data;
}

bool VisarroClient::get_flag(const QString& key, bool default_value) const {
    const ojson data = api_client::_load_json(user_paths::config_file());
    auto it = data.find(key.toStdString());
    return it == data.end() ? default_value : truthy(*it);
}

bool VisarroClient::set_flag(const QString& key, bool value) {
    if (auto data = _config_for_write()) {
        (*data)[key.toStdString()] = value;
        api_client::_persist_config(*data);
    }
    return value;
}

ojson VisarroClient::favorites() const {
    const ojson data = api_client::_load_json(user_paths::config_file());
    auto it = data.find("field_favorites");
    return (it != data.end() && it->is_object()) ? *it : ojson::object();
}

ojson VisarroClient::set_favorite(const QString& field, const std::optional<QString>& value) {
    auto data = _config_for_write();
    ojson favs = ojson::object();
    if (data) {
        auto it = data->find("field_favorites");
        if (it != data->end() && it->is_object()) {
            favs = *it;
        }
    } else {
        favs = favorites();
    }
    if (value) {
        favs[field.toStdString()] = value->toStdString();
    } else {
        favs.erase(field.toStdString());
    }
    if (data) {
        (*data)["field_favorites"] = favs;
        api_client::_persist_config(*data);
    }
    return favs;
}

QString VisarroClient::set_wallet_id(const std::optional<QString>& new_id) {
    const std::string id = new_id.value_or(QString()).trimmed().toStdString();
    if (!api_client::_is_wallet_id(id)) {
        throw OperationError(std::string("bad_wallet_format"));
    }
    auto data = _config_for_write();
    if (!data) {
        throw OperationError(std::string("save_failed"));
    }
    (*data)["user_id"] = id;
    if (!api_client::_persist_config(*data)) {
        throw OperationError(std::string("save_failed"));
    }
    _user_id = QString::fromStdString(id);
    _provisional_id = false;
    return _user_id;
}

std::optional<qint64> VisarroClient::balance() const {
    return generator_openrouter::balance(_proxy_url, _client_secret, _user_id);
}

QString VisarroClient::buy_url() const {
    return generator_openrouter::buy_url(_user_id);
}

QByteArray VisarroClient::generate(const ojson& prompt, const QString& model, std::optional<qint64> seed,
                                   ojson* meta) const {
    generator_openrouter::Options options;
    options.seed = seed;
    options.user_id = _user_id;
    options.proxy_url = _proxy_url;
    options.client_secret = _client_secret;
    options.meta = meta;
    options.game = QStringLiteral("fm26");
    options.dev_settings_path = _dev_settings_path;
    return generator_openrouter::generate(
        prompt, model.isEmpty() ? QString::fromLatin1(generator_openrouter::DEFAULT_MODEL) : model, options);
}
