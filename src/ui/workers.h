#pragma once
// The windows' workers: each runs one client operation on its own thread and
// reports through a signal delivered on the UI thread. A worker never lets a
// failure out of its thread.
#include <QByteArray>
#include <QThread>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/api_client.h"

// The wallet's balance; `got` carries the credits, or a null QVariant when
// the read failed or the service gave none.
class BalanceWorker : public QThread {
    Q_OBJECT
public:
    BalanceWorker(std::shared_ptr<const VisarroClient> client, QObject* parent);

signals:
    void got(QVariant balance);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
};

// The person on screen (the bridge file, then the screen reading).
class CurrentPlayerWorker : public QThread {
    Q_OBJECT
public:
    CurrentPlayerWorker(std::shared_ptr<const VisarroClient> client, QObject* parent);

signals:
    void done(fm26_live::PlayerInfo info);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
};

// Both portrait records and the prompt fields of a person.
class PrepWorker : public QThread {
    Q_OBJECT
public:
    PrepWorker(std::shared_ptr<const VisarroClient> client, qint64 uid, QString name, ojson overrides, QObject* parent);

signals:
    void ready(Demographics demo, Customization cust, prompt_builder::PromptFields fields);
    void fail(QString message);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    qint64 _uid;
    QString _name;
    ojson _overrides;
};

// One generation request; spends credits. The image is in the face library
// before `done` is sent, so a face the service charged for survives the
// window. Charged to the wallet current when the worker was made.
class GenWorker : public QThread {
    Q_OBJECT
public:
    GenWorker(std::shared_ptr<const VisarroClient> client, Demographics demo, Customization cust, QString model,
              std::optional<qint64> seed, prompt_builder::PromptFields fields, qint64 uid, std::optional<QString> name,
              QObject* parent);

signals:
    // `credits` is the balance the service reported, or a null QVariant.
    void done(QByteArray image, bool saved, QVariant credits);
    void fail(QString message, QVariant credits);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    Demographics _demo;
    Customization _cust;
    QString _model;
    std::optional<qint64> _seed;
    prompt_builder::PromptFields _fields;
    qint64 _uid;
    std::optional<QString> _name;
    QString _wallet;
};

// Every loaded player as (unique id, display name), in the client's order.
using PlayerList = std::vector<std::pair<std::uint32_t, QString>>;

// Every loaded player; from the client's cache unless `refresh`.
class PlayersWorker : public QThread {
    Q_OBJECT
public:
    PlayersWorker(std::shared_ptr<const VisarroClient> client, bool refresh, QObject* parent);

signals:
    // Empty when the list could not be read.
    void done(PlayerList players);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    bool _refresh;
};

// The summary line of one player: nationality, club, personality.
class PlayerSummaryWorker : public QThread {
    Q_OBJECT
public:
    PlayerSummaryWorker(std::shared_ptr<const VisarroClient> client, qint64 uid, std::optional<QString> name,
                        QObject* parent);

    qint64 uid() const { return _uid; }

signals:
    // Empty when nothing could be read.
    void done(PlayerSummary summary);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    qint64 _uid;
    std::optional<QString> _name;
};

// The first show's one pass: the person on screen, his summary, the balance.
class StartupWorker : public QThread {
    Q_OBJECT
public:
    StartupWorker(std::shared_ptr<const VisarroClient> client, bool read_balance, QObject* parent);

signals:
    // `balance` is the credits, or a null QVariant when unknown or not read.
    void done(fm26_live::PlayerInfo info, PlayerSummary summary, QVariant balance);

protected:
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    bool _read_balance;
};
