#pragma once
// The client side of the generation service: one blocking call that turns a
// prompt into image bytes (an answer at once, or a job polled until its image
// can be fetched), the balance query and the store page address. Without any
// service address a developer mode sends the prompt straight to the direct
// image API. Calls share nothing but read-only settings, so the overlay's
// workers run them in parallel; none may run on the interface thread.
#include <QByteArray>
#include <QString>
#include <optional>

#include "common/app_paths.h"
#include "common/json_file.h"

namespace generator_openrouter {

// The key sent when a caller names no model.
inline constexpr const char* DEFAULT_MODEL = "nano_banana_2_lite";

struct ModelInfo {
    const char* key;
    const char* label_key;
    int credits;
    const char* slug;  // the model asked for in direct mode
};

// In the order the windows offer them; "mini" is preselected.
inline constexpr ModelInfo MODELS[] = {
    {"mini", "md_mini", 6, "openai/gpt-image-2"},
    {"standard", "md_standard", 10, "google/gemini-3.1-flash-lite-image"},
    {"premium", "md_premium", 20, "openai/gpt-image-2"},
};

// The credits the windows show for a key; nothing for a key not in the table.
std::optional<int> credits_for(const QString& model);

// The direct-mode slug; a key not in the table is sent as the slug itself.
QString slug_for(const QString& model);

// A prompt map as the service receives it: members in map order, ", "
// between members, ": " after keys, everything outside ASCII as it is.
// A string prompt is the text itself.
QString prompt_text(const ojson& prompt);

// The sibling endpoint of the generate address: its last path segment
// replaced by `name` ("result", "balance").
QString _sibling(const QString& proxy_url, const QString& name);

// How long each exchange may take, and the direct image API address.
// Tests shorten the times so the suite stays fast.
struct Tuning {
    int generate_ms = 60000;
    int poll_wait_ms = 4000;
    int poll_ms = 30000;
    int fetch_ms = 90000;
    int deadline_ms = 200000;
    int balance_ms = 15000;
    QString direct_url;  // empty: the built-in address
};
Tuning _tuning();
void _set_tuning(const Tuning& tuning);

struct Options {
    std::optional<qint64> seed;  // null for a first generation
    QString user_id;
    std::optional<QString> proxy_url;      // absent or empty: the developer settings file's, else direct mode
    std::optional<QString> client_secret;  // absent or empty: the developer settings file's, else none
    ojson* meta = nullptr;                 // receives "credits_remaining" as soon as the service reports it
    QString game = QStringLiteral("fm24");
    QString aspect_ratio = QStringLiteral("3:4");  // direct mode
    int timeout_s = 120;                           // direct mode, the whole exchange
    // Supplies proxy_url, client_secret, token and openrouter_api_key.
    QString dev_settings_path = app_paths::dev_settings_file();
};

// `prompt` is a map of prompt fields or a text. Returns the image bytes
// exactly as received (PNG or JPEG). Throws OperationError with the message
// the windows show; an out-of-credits failure contains "insufficient".
QByteArray generate(const ojson& prompt, const QString& model, const Options& options);

// The wallet's credits, or nothing when unknown (no address, any status but
// 200, no integer "credits", any transport or parse failure). Never throws.
std::optional<qint64> balance(const QString& proxy_url, const std::optional<QString>& client_secret,
                              const QString& user_id);

// The store page for the wallet.
QString buy_url(const QString& user_id);

}  // namespace generator_openrouter
