#pragma once
// The per-install settings store and the client facade. config.json holds the
// wallet id (the account the generation service meters credits under), the
// language, the behaviour flags and the favourite values of the customisation
// controls. The wallet id is never lost or silently replaced: a damaged file
// is copied away and its id salvaged, and every rewrite carries the id.
#include <QDateTime>
#include <QString>
#include <mutex>
#include <optional>
#include <string>

#include "client/bridge_file.h"
#include "client/face_library.h"
#include "client/generator_openrouter.h"
#include "common/json_file.h"
#include "game/fm26_live.h"
#include "game/fm26_prefs.h"
#include "install/face_doctor.h"
#include "install/fm_installer.h"
#include "prompt/prompt_builder.h"
#include "prompt/vocab.h"

// The squad of a person as the windows use it: who has a face already.
struct TeamSummary {
    std::optional<QString> error;
    std::optional<QString> club_name;
    int count = 0;
    int have = 0;
    std::vector<std::pair<qint64, std::optional<QString>>> missing;  // squad order
};

struct PlayerSummary {
    std::optional<QString> name;
    std::optional<QString> nationality;
    std::optional<QString> club_name;
    std::optional<QString> birth_city;
    std::optional<QString> personality;
};

namespace api_client {

// The bridge file counts only this fresh and this small.
inline constexpr qint64 _BRIDGE_MAX_AGE_MS = bridge_file::MAX_AGE_MS;
inline constexpr qint64 _BRIDGE_MAX_BYTES = bridge_file::MAX_BYTES;

// The database row index a fresh bridge file names ("idx:<n>"), or nothing.
std::optional<qint64> _bridge_index(const QString& path, const QDateTime& now);

// A club name read off the screen, the status words after it cut away.
std::optional<QString> _clean_club_text(const QString& text);

// "u_" and exactly 16 ASCII letters or digits, nothing around them.
bool _is_wallet_id(const std::string& text);

// "u_" and the first 16 hex digits of a random version-4 UUID.
std::string _mint_user_id();

// The file as an object, or an empty object for any failure.
ojson _load_json(const QString& path);

// The first "u_" + 16 letters/digits in the raw file that no further letter or
// digit follows, so a torn id is never taken.
std::optional<std::string> _salvage_user_id(const QString& path);
std::optional<std::string> _salvage_user_id_text(const std::string& text);

// Writes the whole map as config.json; true only when the new file is in place.
bool _persist_config(const ojson& data);

// What the settings resolution found, beyond the merged map.
struct Resolved {
    ojson settings;  // always holds "user_id"
    // The id is for this run only: config.json exists but could not be read,
    // so nothing was written over it.
    bool provisional_id = false;
};

// Built-in defaults, then the developer settings file, then config.json;
// creates or recovers the wallet id.
Resolved _secrets(const QString& dev_settings_path);

}  // namespace api_client

class VisarroClient {
public:
    VisarroClient();
    explicit VisarroClient(const QString& dev_settings_path);

    const QString& proxy_url() const { return _proxy_url; }
    const std::optional<QString>& client_secret() const { return _client_secret; }

    bool get_flag(const QString& key, bool default_value = false) const;
    bool set_flag(const QString& key, bool value);

    ojson favorites() const;
    ojson set_favorite(const QString& field, const std::optional<QString>& value);

    // Safe from any thread: a restore on the interface thread may replace the
    // id while workers read it.
    QString wallet_id() const;
    // Throws OperationError("bad_wallet_format") or OperationError("save_failed").
    QString set_wallet_id(const std::optional<QString>& new_id);

    // The wallet's credits on the service; nothing when unknown (never zero
    // for unknown). Makes no request without a service address. Never throws.
    std::optional<qint64> balance() const;
    // The store page for this wallet, opened in the user's web browser.
    QString buy_url() const;
    // Sends the prompt (a map of prompt fields or a text) with the live
    // settings and the game "fm26"; blocks a worker thread. `meta` receives
    // "credits_remaining" as soon as the service reports it. Failures pass
    // through as OperationError.
    QByteArray generate(const ojson& prompt,
                        const QString& model = QString::fromLatin1(generator_openrouter::DEFAULT_MODEL),
                        std::optional<qint64> seed = std::nullopt, ojson* meta = nullptr) const;
    // The same, charged to `wallet`: a face asked for before a wallet switch
    // stays on the wallet it was asked with.
    QByteArray generate_for(const QString& wallet, const ojson& prompt, const QString& model,
                            std::optional<qint64> seed = std::nullopt, ojson* meta = nullptr) const;

    // The person on screen: the bridge file first, then the screen reading.
    fm26_live::PlayerInfo current_player() const;
    // Every loaded person, cached per game process.
    std::vector<std::pair<std::uint32_t, QString>> list_players(bool refresh = false) const;
    TeamSummary scan_team(qint64 uid) const;
    PlayerSummary player_summary(std::optional<qint64> uid, const std::optional<QString>& name) const;
    // Both portrait records of a person: memory, the profile, club colours, then
    // the window's overrides in their order.
    std::pair<Demographics, Customization> build_demo_cust(qint64 uid, const std::optional<QString>& name,
                                                           const ojson& overrides = ojson::object()) const;
    // The club name in the game window's club strip, or nothing.
    std::optional<QString> _ocr_club_name() const;

    // The same with the prompt built from the two portrait records.
    QByteArray generate(const Demographics& demo, const Customization& cust,
                        const QString& model = QString::fromLatin1(generator_openrouter::DEFAULT_MODEL),
                        std::optional<qint64> seed = std::nullopt, ojson* meta = nullptr) const;
    prompt_builder::PromptFields prompt_fields(const Demographics& demo, const Customization& cust) const;
    QString preview_prompt(const Demographics& demo, const Customization& cust) const;

    // The face library: every generated image is backed up there.
    std::optional<QString> save_backup(const QByteArray& image, qint64 uid, const std::optional<QString>& name) const;
    QString outputs_dir() const;
    QList<QPair<qint64, face_library::GeneratedPlayer>> generated_players() const;

    // Installation into the game's face pack. Failures pass through.
    fm_installer::InstallResult install(qint64 uid, const QByteArray& image) const;
    fm_installer::InstallResult install_variant(qint64 uid, const QString& path) const;
    int count_generated() const;
    fm_installer::PurgeResult purge_generated() const;
    // The game has no live reload: false.
    bool reload_skin() const;
    // Why a person's face does not show in the game; only reads.
    face_doctor::Report diagnose_face(qint64 uid) const;
    // The game's three picture and id preferences written as on.
    fm26_prefs::WriteResult enable_game_prefs() const;
    // The colour table loads on first use; nothing to warm.
    void warm_club_index() const {}

private:
    // The map a read-modify-write starts from; nothing when writing would
    // put a provisional id over a file that could not be read.
    std::optional<ojson> _config_for_write() const;

    QString _dev_settings_path;
    QString _proxy_url;
    mutable std::mutex _wallet_lock;  // guards _user_id
    QString _user_id;
    std::optional<QString> _client_secret;
    bool _provisional_id = false;
};
