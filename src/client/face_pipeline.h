#pragma once
// The road of one face below the windows: read the person from memory, build
// both portrait records and the prompt, have the service make the image, back
// it up the moment it arrives, install it. The main window walks it step by
// step (the user may review the prompt between preparing and sending); the
// overlay's jobs walk it whole. The prices the windows show, and what kind of
// failure a service failure is, are decided here once.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "client/api_client.h"

namespace face_pipeline {

// A tier outside the price table costs this much in the main window (the
// cheapest face) and in the overlay (a standard face, so the overlay's guard
// never lets an unknown tier through too cheaply).
inline constexpr int MAIN_WINDOW_FALLBACK = 6;
inline constexpr int OVERLAY_FALLBACK = 10;

// The credits a face of `tier` costs as the windows show and project it.
int price(const QString& tier, int fallback);

// What a failure of the road means to the windows.
enum class FailureKind {
    insufficient_credits,  // the wallet cannot pay: offer to buy, stop a burst
    other,
};
FailureKind classify(const QString& message);

struct Prepared {
    Demographics demo;
    Customization cust;
    prompt_builder::PromptFields fields;
};

// Both records and the prompt fields. Throws what the profile layer throws.
Prepared prepare(const VisarroClient& client, qint64 uid, const std::optional<QString>& name, const ojson& overrides);

struct Made {
    QByteArray image;
    std::optional<QString> backup;  // the face library's copy; nothing when it could not be written
};

// Sends the prompt, charged to `wallet`, and backs the image up at once: a
// face the service has charged for is kept even when nothing after this
// step happens. `credits` receives the credits remaining as soon as the
// service reports them, also when the call then fails. Throws the service's
// failure.
Made make(const VisarroClient& client, const QString& wallet, const prompt_builder::PromptFields& fields,
          const QString& model, std::optional<qint64> seed, qint64 uid, const std::optional<QString>& name,
          std::optional<qint64>* credits);

// Installs under `lock` (one whole install at a time among its holders);
// the installer's own lock orders it against every other install.
fm_installer::InstallResult install(const VisarroClient& client, qint64 uid, const QByteArray& image, std::mutex* lock);

// The steps a whole run reports as it enters them.
enum class Step { reading, cooking };

struct Request {
    qint64 uid = 0;
    std::optional<QString> name;  // as the window knows it; the backup's name
    ojson overrides = ojson::object();
    QString model;
    QString wallet;  // taken when the face was asked for
};

struct Hooks {
    std::function<void(Step)> step;
    std::function<void(const QString&)> named;  // the name read from memory
    // Checked before reading and again before sending; once the prompt is
    // sent, the face is paid for and goes on to the install.
    const std::atomic<bool>* cancel = nullptr;
    std::mutex* install_lock = nullptr;
};

struct Outcome {
    enum class Status { installed, skipped, failed };
    Status status = Status::failed;
    QString token;          // the installed primary token
    QStringList conflicts;  // other packs that map the person too
    QString error;
    FailureKind kind = FailureKind::other;
    std::optional<qint64> credits;  // remaining, when the service said
    bool image_arrived = false;
};

// The whole road; never throws.
Outcome run(const VisarroClient& client, const Request& request, const Hooks& hooks);

}  // namespace face_pipeline
