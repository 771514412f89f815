/*
 * Wraps slow client calls in threads, one class for each job. The constructor stores the inputs,
 * start() executes run() on the new thread, and run() reports its outcome through a signal, which
 * Qt queues to receivers living on the UI thread. No exception from a client call leaves run(), as
 * that would end the program; failures become empty values or error texts instead. Each worker
 * shares ownership of the client, so the client lives at least as long as the worker.
 */
#include "ui/workers.h"

#include "client/api_client.h"
#include "client/face_pipeline.h"
#include "common/logging.h"

BalanceWorker::BalanceWorker(std::shared_ptr<const VisarroClient> client, QObject* parent)
    : QThread(parent), _client(std::move(client)) {
    setObjectName(QStringLiteral("BalanceWorker"));
}

void BalanceWorker::run() {
    // Stays invalid both when the client has no figure and when the read throws, so the receiver
    // cannot tell the two apart; only the exception is logged.
    QVariant balance;
    try {
        if (auto credits = _client->balance()) {
            balance = QVariant::fromValue(*credits);
        }
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("balance read failed"), std::current_exception());
    }
    emit got(balance);
}

CurrentPlayerWorker::CurrentPlayerWorker(std::shared_ptr<const VisarroClient> client, QObject* parent)
    : QThread(parent), _client(std::move(client)) {
    setObjectName(QStringLiteral("CurrentPlayerWorker"));
}

// Always emits done, with any failure described in info.error. A standard exception passes on its
// own text, while anything else is logged and gets a fixed one.
void CurrentPlayerWorker::run() {
    fm26_live::PlayerInfo info;
    try {
        info = _client->current_player();
    } catch (const std::exception& e) {
        // Starts from an empty record, so the error is the only thing set in it.
        info = fm26_live::PlayerInfo{};
        info.error = QString::fromUtf8(e.what());
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("detection failed"), std::current_exception());
        info = fm26_live::PlayerInfo{};
        info.error = QStringLiteral("detection failed");
    }
    emit done(info);
}

PrepWorker::PrepWorker(std::shared_ptr<const VisarroClient> client, qint64 uid, QString name, ojson overrides,
                       QObject* parent)
    : QThread(parent), _client(std::move(client)), _uid(uid), _name(std::move(name)), _overrides(std::move(overrides)) {
    setObjectName(QStringLiteral("PrepWorker"));
}

// Sends either all three prepared parts through ready or one message through fail, so a receiver
// has to handle both.
void PrepWorker::run() {
    try {
        const face_pipeline::Prepared p = face_pipeline::prepare(*_client, _uid, _name, _overrides);
        emit ready(p.demo, p.cust, p.fields);
    } catch (const std::exception& e) {
        emit fail(QString::fromUtf8(e.what()));
    } catch (...) {
        emit fail(QStringLiteral("preparation failed"));
    }
}

// The wallet id is read here, on the creating thread, so the run uses the wallet that was current
// when the worker was made. It is read through _client because the parameter has already been
// moved from.
GenWorker::GenWorker(std::shared_ptr<const VisarroClient> client, Demographics demo, Customization cust, QString model,
                     std::optional<qint64> seed, prompt_builder::PromptFields fields, qint64 uid,
                     std::optional<QString> name, QObject* parent)
    : QThread(parent),
      _client(std::move(client)),
      _demo(std::move(demo)),
      _cust(std::move(cust)),
      _model(std::move(model)),
      _seed(seed),
      _fields(std::move(fields)),
      _uid(uid),
      _name(std::move(name)),
      _wallet(_client->wallet_id()) {
    setObjectName(QStringLiteral("GenWorker"));
}

namespace {

// Tests whether a figure is present, not its size: 0 credits gives a valid value of 0, and only a
// missing figure gives an invalid QVariant.
QVariant credits_value(const std::optional<qint64>& credits) {
    return credits ? QVariant::fromValue(*credits) : QVariant();
}

}  // namespace

void GenWorker::run() {
    // Declared outside the try and passed by pointer, so a figure that make stored before it threw
    // still reaches the fail signal.
    std::optional<qint64> credits;
    try {
        const face_pipeline::Made made =
            face_pipeline::make(*_client, _wallet, _fields, _model, _seed, _uid, _name, &credits);
        // The receiver learns only whether a backup exists, not what it is.
        emit done(made.image, made.backup.has_value(), credits_value(credits));
    } catch (const std::exception& e) {
        emit fail(QString::fromUtf8(e.what()), credits_value(credits));
    } catch (...) {
        emit fail(QStringLiteral("generation failed"), credits_value(credits));
    }
}

PlayersWorker::PlayersWorker(std::shared_ptr<const VisarroClient> client, bool refresh, QObject* parent)
    : QThread(parent), _client(std::move(client)), _refresh(refresh) {
    setObjectName(QStringLiteral("PlayersWorker"));
}

// A failed read is logged and sent as an empty list, so done arrives in either case and a waiting
// button can be enabled again.
void PlayersWorker::run() {
    PlayerList players;
    try {
        players = _client->list_players(_refresh);
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("player list read failed"),
                           std::current_exception());
        players.clear();
    }
    emit done(players);
}

PlayerSummaryWorker::PlayerSummaryWorker(std::shared_ptr<const VisarroClient> client, qint64 uid,
                                         std::optional<QString> name, QObject* parent)
    : QThread(parent), _client(std::move(client)), _uid(uid), _name(std::move(name)) {
    setObjectName(QStringLiteral("PlayerSummaryWorker"));
}

void PlayerSummaryWorker::run() {
    PlayerSummary summary;
    try {
        summary = _client->player_summary(_uid, _name);
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("player summary read failed"),
                           std::current_exception());
        // The default summary stands for "nothing known"; the failure itself appears only in the
        // log.
        summary = PlayerSummary{};
    }
    emit done(summary);
}

StartupWorker::StartupWorker(std::shared_ptr<const VisarroClient> client, bool read_balance, QObject* parent)
    : QThread(parent), _client(std::move(client)), _read_balance(read_balance) {
    setObjectName(QStringLiteral("StartupWorker"));
}

// Runs detection, summary and balance one after the other, each in a try of its own, so a failure
// in one does not cost the results of the others.
void StartupWorker::run() {
    fm26_live::PlayerInfo info;
    try {
        info = _client->current_player();
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("start-up detection failed"),
                           std::current_exception());
        info = fm26_live::PlayerInfo{};
    }
    // Only a found id counts; whatever else the detection said is not shown.
    if (!info.uid) {
        info = fm26_live::PlayerInfo{};
    }
    PlayerSummary summary;
    // The summary is looked up by the detected id, so without one it stays at its default and the
    // call is skipped.
    if (info.uid) {
        try {
            summary = _client->player_summary(info.uid, info.name);
        } catch (...) {
            summary = PlayerSummary{};
        }
    }
    QVariant balance;
    // When no balance was asked for, the receiver gets the same invalid value as after a failed
    // read.
    if (_read_balance) {
        try {
            if (auto credits = _client->balance()) {
                balance = QVariant::fromValue(*credits);
            }
        } catch (...) {
            balance = QVariant();
        }
    }
    // One signal carries all three results, so nothing is delivered until the slowest step is
    // done.
    emit done(info, summary, balance);
}
