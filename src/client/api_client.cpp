#include "client/api_client.h"

#include "client/bridge_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <array>
#include <mutex>

#include "client/bridge_file.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/user_paths.h"
#include "game/fm26_recon.h"
#include "game/fm26_roster_all.h"
#include "game/fm_demographics.h"
#include "game/person_db_array_fm26.h"
#include "game/team_roster.h"
#include "install/pack_scan.h"
#include "platform/file_sync.h"
#include "platform/ocr.h"
#include "platform/window.h"
#include "prompt/club_db.h"
#include "prompt/customization.h"

face_doctor::Report VisarroClient::diagnose_face(qint64 uid) const {
    return face_doctor::diagnose(uid);
}

fm26_prefs::WriteResult VisarroClient::enable_game_prefs() const {
    return fm26_prefs::set_all_on();
}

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
    std::string error;
    if (!file_sync::replace_file(tmp_path.toStdString(), path.toStdString(), error)) {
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
        const std::string live = wallet_id().toStdString();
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
    const std::lock_guard<std::mutex> hold(_wallet_lock);
    _user_id = QString::fromStdString(id);
    _provisional_id = false;
    return _user_id;
}

QString VisarroClient::wallet_id() const {
    const std::lock_guard<std::mutex> hold(_wallet_lock);
    return _user_id;
}

std::optional<qint64> VisarroClient::balance() const {
    return generator_openrouter::balance(_proxy_url, _client_secret, wallet_id());
}

QString VisarroClient::buy_url() const {
    return generator_openrouter::buy_url(wallet_id());
}

QByteArray VisarroClient::generate(const ojson& prompt, const QString& model, std::optional<qint64> seed,
                                   ojson* meta) const {
    return generate_for(wallet_id(), prompt, model, seed, meta);
}

QByteArray VisarroClient::generate_for(const QString& wallet, const ojson& prompt, const QString& model,
                                       std::optional<qint64> seed, ojson* meta) const {
    generator_openrouter::Options options;
    options.seed = seed;
    options.user_id = wallet;
    options.proxy_url = _proxy_url;
    options.client_secret = _client_secret;
    options.meta = meta;
    options.game = QStringLiteral("fm26");
    options.dev_settings_path = _dev_settings_path;
    return generator_openrouter::generate(
        prompt, model.isEmpty() ? QString::fromLatin1(generator_openrouter::DEFAULT_MODEL) : model, options);
}

QByteArray VisarroClient::generate(const Demographics& demo, const Customization& cust, const QString& model,
                                   std::optional<qint64> seed, ojson* meta) const {
    return generate(prompt_builder::to_json(prompt_fields(demo, cust)), model, seed, meta);
}

prompt_builder::PromptFields VisarroClient::prompt_fields(const Demographics& demo, const Customization& cust) const {
    return prompt_builder::build_prompt_fields(demo, cust);
}

QString VisarroClient::preview_prompt(const Demographics& demo, const Customization& cust) const {
    return prompt_builder::build_prompt(demo, cust);
}

std::optional<QString> VisarroClient::save_backup(const QByteArray& image, qint64 uid,
                                                  const std::optional<QString>& name) const {
    return face_library::save_backup(outputs_dir(), image, uid, name);
}

QString VisarroClient::outputs_dir() const {
    return user_paths::face_library_dir();
}

QList<QPair<qint64, face_library::GeneratedPlayer>> VisarroClient::generated_players() const {
    return face_library::generated_players(outputs_dir());
}

fm_installer::InstallResult VisarroClient::install(qint64 uid, const QByteArray& image) const {
    fm_installer::InstallResult r = fm_installer::install_face(uid, image);
    // Told at once, so the user knows before starting the game; the walk of
    // the whole graphics tree stays out of the installer's own timing.
    r.conflicts = pack_scan::other_packs(r.config, fm_installer::tokens_for(uid));
    return r;
}

fm_installer::InstallResult VisarroClient::install_variant(qint64 uid, const QString& path) const {
    auto bytes = json_file::read_bytes(path);
    if (!bytes) {
        throw OperationError(QStringLiteral("cannot read %1").arg(path));
    }
    return install(uid, *bytes);
}

int VisarroClient::count_generated() const {
    return fm_installer::count_generated();
}

fm_installer::PurgeResult VisarroClient::purge_generated() const {
    return fm_installer::purge_generated();
}

bool VisarroClient::reload_skin() const {
    try {
        return fm_installer::reload_skin();
    } catch (...) {
        return false;
    }
}

namespace api_client {

std::optional<qint64> _bridge_index(const QString& path, const QDateTime& now) {
    const auto text = bridge_file::reading(path, now);
    return text ? bridge_file::row_index(*text) : std::nullopt;
}

std::optional<QString> _clean_club_text(const QString& raw) {
    static const std::array<const char*, 15> status = {
        "regular starter", "star player", "important player", "squad player",  "hot prospect", "first team",
        "rotation",        "impact sub",  "backup",           "fringe player", "youngster",    "breakthrough prospect",
        "key player",      "on loan",     "future prospect"};
    QString text = raw.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QString lower = text.toLower();
    for (const char* word : status) {
        const qsizetype at = lower.indexOf(QLatin1String(word));
        if (at > 0) {
            text = text.left(at).trimmed();
            break;
        }
    }
    static const QString edges = QStringLiteral(" -·|");
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && (edges.contains(text[b]) || text[b].isSpace())) {
        ++b;
    }
    while (e > b && (edges.contains(text[e - 1]) || text[e - 1].isSpace())) {
        --e;
    }
    text = text.mid(b, e - b);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

namespace {

// One loaded-player list for every instance, with the game process it was
// read from; both are read and replaced together.
std::mutex g_players_lock;
std::vector<std::pair<std::uint32_t, QString>> g_players;
std::optional<int> g_players_pid;

}  // namespace
}  // namespace api_client

fm26_live::PlayerInfo VisarroClient::current_player() const {
    try {
        if (auto index = api_client::_bridge_index(user_paths::bridge_file(), QDateTime::currentDateTime())) {
            const auto [uid, name] = fm26_roster_all::uid_for_index(*index);
            if (uid && *uid >= 1 && *uid <= 2600000000u) {
                fm26_live::PlayerInfo info;
                info.uid = *uid;
                info.name = name;
                info.via = QStringLiteral("bridge");
                info.resolved_via.reset();
                return info;
            }
        }
    } catch (...) {
        // the bridge is optional: any failure moves on to the screen
    }
    fm26_live::PlayerInfo info;
    try {
        info = fm26_live::current_player_info();
    } catch (const std::exception& e) {
        info = {};
        info.error = QString::fromUtf8(e.what());
    }
    if (info.uid && !info.via) {
        info.via = QStringLiteral("ocr");
    }
    return info;
}

std::vector<std::pair<std::uint32_t, QString>> VisarroClient::list_players(bool refresh) const {
    std::optional<int> pid;
    try {
        pid = fm26_recon::find_fm26_pid();
    } catch (...) {
    }
    std::lock_guard lock(api_client::g_players_lock);
    if (refresh || api_client::g_players.empty() || api_client::g_players_pid != pid) {
        // A list never outlives its process: another career can give the same
        // regen uid to a different person.
        try {
            api_client::g_players =
                pid ? fm26_roster_all::list_loaded_players(pid) : std::vector<std::pair<std::uint32_t, QString>>();
            api_client::g_players_pid = pid;
        } catch (...) {
            api_client::g_players.clear();
            api_client::g_players_pid.reset();
        }
    }
    return api_client::g_players;
}

TeamSummary VisarroClient::scan_team(qint64 uid) const {
    TeamSummary out;
    try {
        const team_roster::SquadScan scan = team_roster::scan_team(uid);
        if (scan.error) {
            out.error = scan.error;
            return out;
        }
        const QSet<QString> tokens = fm_installer::existing_face_tokens();
        out.club_name = scan.club_name;
        out.count = static_cast<int>(scan.uids.size());
        for (std::uint32_t member : scan.uids) {
            if (!fm_installer::has_face(member, tokens)) {
                const auto name = scan.names.find(member);
                out.missing.emplace_back(member, name == scan.names.end() ? std::nullopt : name->second);
            }
        }
        out.have = out.count - static_cast<int>(out.missing.size());
    } catch (const std::exception& e) {
        out = {};
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

PlayerSummary VisarroClient::player_summary(std::optional<qint64> uid, const std::optional<QString>& name) const {
    PlayerSummary out;
    out.name = name;
    if (!uid) {
        return out;
    }
    try {
        PersonDBFM26 db;
        const person_db::PersonRecord r = db.read(*uid);
        db.close();
        if (!r.error) {
            out.name = r.name ? r.name : name;
            out.nationality = r.nationality;
            out.birth_city = r.birth_city;
            out.personality = fm_demographics::personality_of(r);
        }
    } catch (...) {
    }
    try {
        out.club_name = team_roster::current_club(*uid).club_name;
    } catch (...) {
    }
    return out;
}

std::pair<Demographics, Customization> VisarroClient::build_demo_cust(qint64 uid, const std::optional<QString>& name,
                                                                      const ojson& overrides) const {
    Demographics demo;
    demo.name = name;
    demo.source = QStringLiteral("memory");
    ojson memory = ojson::object();
    try {
        const fm_demographics::MemoryDemographics d = fm_demographics::read_demographics(std::nullopt, uid);
        if (!d.error_form()) {
            memory = fm_demographics::to_json(d);
        }
    } catch (...) {
    }
    for (const char* key :
         {"name", "age", "nationality", "second_nationality", "birth_city", "birth_region", "languages", "height_cm",
          "weight_kg", "hair_colour", "hair_length", "skin_tone", "attributes", "is_staff", "sex"}) {
        const auto it = memory.find(key);
        if (it == memory.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) {
            continue;
        }
        vocab::set_demographics_field(demo, QString::fromLatin1(key), *it);
    }
    auto [d, cust] = customization::resolve(uid, demo);
    const bool club_shirt = cust.shirt == QStringLiteral("club");
    if (club_shirt && cust.club_colours.isEmpty()) {
        if (const auto it = memory.find("club_colours"); it != memory.end() && it->is_array()) {
            for (const auto& c : *it) {
                if (c.is_string() && !c.get_ref<const std::string&>().empty()) {
                    cust.club_colours << QString::fromStdString(c.get<std::string>());
                }
            }
        }
    }
    if (club_shirt && cust.club_colours.isEmpty()) {
        std::optional<QString> club;
        if (const auto it = overrides.find("club_name"); it != overrides.end() && it->is_string()) {
            club = QString::fromStdString(it->get<std::string>());
        } else if (const auto m = memory.find("club_name"); m != memory.end() && m->is_string()) {
            club = QString::fromStdString(m->get<std::string>());
        } else {
            club = _ocr_club_name();
        }
        try {
            if (club && !club->isEmpty()) {
                if (const auto colours = club_db::colours_for(*club)) {
                    auto entry = [](const QString& hex, const std::optional<QString>& word) {
                        return word ? QStringLiteral("%1 (%2)").arg(hex, *word) : hex;
                    };
                    cust.club_colours << entry(colours->primary, colours->primary_word);
                    if (colours->secondary) {
                        cust.club_colours << entry(*colours->secondary, colours->secondary_word);
                    }
                }
            }
        } catch (...) {
            cust.club_colours.clear();
        }
    }
    for (const auto& [key, value] : overrides.items()) {
        const QString field = QString::fromStdString(key);
        if (vocab::is_customization_field(field)) {
            vocab::set_customization_field(cust, field, value);
        } else if (vocab::is_demographics_field(field)) {
            vocab::set_demographics_field(d, field, value);
        }
    }
    return {d, cust};
}

std::optional<QString> VisarroClient::_ocr_club_name() const {
    try {
        const auto pid = fm26_recon::find_fm26_pid();
        const auto hwnd = pid ? window::_hwnd_for_pid(*pid) : std::nullopt;
        const auto image = hwnd ? window::_capture(*hwnd) : std::nullopt;
        if (!image || image->width < 790 || image->height < 235) {
            return std::nullopt;
        }
        window::RgbImage strip{230, 40, {}};
        strip.rgb.reserve(230 * 40 * 3);
        for (int y = 195; y < 235; ++y) {
            const auto* row = image->rgb.data() + (static_cast<size_t>(y) * image->width + 560) * 3;
            strip.rgb.insert(strip.rgb.end(), row, row + 230 * 3);
        }
        return api_client::_clean_club_text(QString::fromStdString(ocr::_ocr_text(strip)));
    } catch (...) {
        return std::nullopt;
    }
}
