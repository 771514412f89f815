#pragma once
// The main window's workers: each runs one client operation on its own
// thread and reports through a signal delivered on the UI thread. A worker
// never lets a failure out of its thread.
#include <QThread>
#include <QVariant>
#include <memory>

class VisarroClient;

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
