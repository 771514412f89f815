#include "app/workers.h"

#include "client/api_client.h"
#include "common/logging.h"

BalanceWorker::BalanceWorker(std::shared_ptr<const VisarroClient> client, QObject* parent)
    : QThread(parent), _client(std::move(client)) {
    setObjectName(QStringLiteral("BalanceWorker"));
}

void BalanceWorker::run() {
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
