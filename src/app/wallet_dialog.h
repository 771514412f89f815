#pragma once
// The wallet dialog: the install's wallet id to copy and back up, and the
// restore of a wallet from another computer, which switches the id this PC
// spends from. The credits of the previous id stay with it on the service.
#include <QDialog>

class QLabel;
class QLineEdit;
class VisarroClient;

class WalletDialog : public QDialog {
    Q_OBJECT
public:
    WalletDialog(VisarroClient& client, QWidget* parent);

signals:
    // A restore switched the wallet.
    void wallet_changed();

private:
    friend class TstWalletDialog;
    void _copy();
    void _restore();
    void _say(const QString& text, const char* colour);

    VisarroClient& _client;
    QLineEdit* _id_e = nullptr;
    QLineEdit* _restore_e = nullptr;
    QLabel* _msg = nullptr;
};
