#include "client/face_pipeline.h"

#include "common/errors.h"
#include "common/logging.h"

namespace face_pipeline {

int price(const QString& tier, int fallback) {
    return generator_openrouter::credits_for(tier).value_or(fallback);
}

FailureKind classify(const QString& message) {
    // The service says so in its 402 answer and in a job's error text alike.
    return message.contains(QLatin1String("insufficient"), Qt::CaseInsensitive) ? FailureKind::insufficient_credits
                                                                                : FailureKind::other;
}

Prepared prepare(const VisarroClient& client, qint64 uid, const std::optional<QString>& name, const ojson& overrides) {
    auto [demo, cust] = client.build_demo_cust(uid, name, overrides);
    Prepared p{std::move(demo), std::move(cust), {}};
    p.fields = client.prompt_fields(p.demo, p.cust);
    return p;
}

namespace {

std::optional<qint64> credits_in(const ojson& meta) {
    const auto it = meta.find("credits_remaining");
    if (it != meta.end() && it->is_number_integer()) {
        return it->get<qint64>();
    }
    return std::nullopt;
}

}  // namespace

Made make(const VisarroClient& client, const QString& wallet, const prompt_builder::PromptFields& fields,
          const QString& model, std::optional<qint64> seed, qint64 uid, const std::optional<QString>& name,
          std::optional<qint64>* credits) {
    ojson meta = ojson::object();
    Made made;
    try {
        made.image = client.generate_for(wallet, prompt_builder::to_json(fields), model, seed, &meta);
    } catch (...) {
        if (credits != nullptr) {
            *credits = credits_in(meta);
        }
        throw;
    }
    if (credits != nullptr) {
        *credits = credits_in(meta);
    }
    made.backup = client.save_backup(made.image, uid, name);
    return made;
}

fm_installer::InstallResult install(const VisarroClient& client, qint64 uid, const QByteArray& image,
                                    std::mutex* lock) {
    if (lock == nullptr) {
        return client.install(uid, image);
    }
    const std::lock_guard<std::mutex> hold(*lock);
    return client.install(uid, image);
}

namespace {

bool cancelled(const Hooks& hooks) {
    return hooks.cancel != nullptr && hooks.cancel->load();
}

}  // namespace

Outcome run(const VisarroClient& client, const Request& request, const Hooks& hooks) {
    Outcome out;
    if (cancelled(hooks)) {
        out.status = Outcome::Status::skipped;
        return out;
    }
    try {
        if (hooks.step) {
            hooks.step(Step::reading);
        }
        const Prepared p = prepare(client, request.uid, request.name, request.overrides);
        if (p.demo.name && !p.demo.name->isEmpty() && hooks.named) {
            hooks.named(*p.demo.name);
        }
        if (cancelled(hooks)) {
            out.status = Outcome::Status::skipped;
            return out;
        }
        if (hooks.step) {
            hooks.step(Step::cooking);
        }
        const Made made = make(client, request.wallet, p.fields, request.model, std::nullopt, request.uid, request.name,
                               &out.credits);
        out.image_arrived = true;
        const fm_installer::InstallResult installed = install(client, request.uid, made.image, hooks.install_lock);
        out.token = installed.token;
        out.conflicts = installed.conflicts;
        out.status = Outcome::Status::installed;
    } catch (const std::exception& e) {
        out.status = Outcome::Status::failed;
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.status = Outcome::Status::failed;
        out.error = QStringLiteral("generation failed");
    }
    if (out.status == Outcome::Status::failed) {
        out.kind = classify(out.error);
    }
    return out;
}

}  // namespace face_pipeline
