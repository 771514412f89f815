// The wallet dialog: copying the id, and the restore with its refusals,
// its confirmation and the switch.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/wallet_dialog.h"
#include "client/api_client.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "temp_user_dirs.h"

namespace {

// Answers the next question box with `button`.
void answer_next_box(QMessageBox::StandardButton button, QString* text = nullptr) {
    // A question box blocks its caller, so the answer is queued beforehand and runs in the event
    // loop the box itself starts. If no box is open by then, the cast gives null and nothing is
    // clicked.
    QTimer::singleShot(0, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            if (text != nullptr) {
                *text = box->text();
            }
            box->button(button)->click();
        }
    });
}

}  // namespace

class TstWalletDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    // Held by the test alone; a dialog gets a reference, so the client has to outlive it. It does,
    // as dialogs are local to a test and the client goes in cleanup.
    std::unique_ptr<VisarroClient> _client;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        // The id is on disk before the client is built, so the tests start from a known wallet.
        TempUserDirs::write(user_paths::config_file(), "{\"user_id\": \"u_STOREDstored0001\"}");
        _client = std::make_unique<VisarroClient>();
    }
    void cleanup() {
        _client.reset();
        _dirs.reset();
    }

    void copy_puts_exactly_the_id_on_the_clipboard() {
        WalletDialog d(*_client, nullptr);
        QCOMPARE(d._id_e->text(), QString("u_STOREDstored0001"));
        d._copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("u_STOREDstored0001"));
        QCOMPARE(d._msg->text(), QString::fromUtf8("Copied ✓"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message_key");
        // A valid id is u_ and 16 ASCII letters or digits. RESTOREDrest001 has 15 characters, so
        // it is one short; the next row is one too long.
        QTest::newRow("15 characters") << "u_RESTOREDrest001"
                                       << "wallet_bad_format";
        QTest::newRow("17 characters") << "u_RESTOREDrest00011"
                                       << "wallet_bad_format";
        QTest::newRow("capital prefix") << "U_RESTOREDrest0001"
                                        << "wallet_bad_format";
        // The length is right with 16 characters, so only the letter outside ASCII can cause the
        // refusal.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("u_RESTOREDrest000ä") << "wallet_bad_format";
        // The blanks are dropped before the comparison, so this counts as the current id and gets
        // a message of its own.
        QTest::newRow("the id in use") << "  u_STOREDstored0001 "
                                       << "wallet_same";
    }
    void refusals() {
        QFETCH(QString, input);
        QFETCH(QString, message_key);
        WalletDialog d(*_client, nullptr);
        QSignalSpy changed(&d, &WalletDialog::wallet_changed);
        d._restore_e->setText(input);
        d._restore();  // no question box comes up: a box would block here
        QCOMPARE(d._msg->text(), i18n::tr(message_key));
        // A refusal leaves the client's id alone and sends no signal, so nobody reloads a balance
        // for nothing.
        QCOMPARE(_client->wallet_id(), QString("u_STOREDstored0001"));
        QCOMPARE(changed.count(), 0);
    }

    void declined_confirmation_changes_nothing() {
        WalletDialog d(*_client, nullptr);
        d._restore_e->setText("u_RESTOREDrest0001");
        answer_next_box(QMessageBox::No);
        d._restore();
        QCOMPARE(_client->wallet_id(), QString("u_STOREDstored0001"));
        // Declining is not an error, so no message appears.
        QVERIFY(d._msg->text().isEmpty());
    }

    void confirmed_restore_switches_the_wallet() {
        WalletDialog d(*_client, nullptr);
        QSignalSpy changed(&d, &WalletDialog::wallet_changed);
        // The blank and the line break imitate an id pasted from elsewhere; neither may reach the
        // client.
        d._restore_e->setText(" u_RESTOREDrest0001\n");
        QString asked;
        answer_next_box(QMessageBox::Yes, &asked);
        d._restore();
        // The question names the new id and, in brackets, the one being replaced, so the user can
        // still note the old one.
        QVERIFY(asked.contains("u_RESTOREDrest0001") && asked.contains("(u_STOREDstored0001)"));
        QCOMPARE(_client->wallet_id(), QString("u_RESTOREDrest0001"));
        QCOMPARE(d._id_e->text(), QString("u_RESTOREDrest0001"));
        QVERIFY(d._restore_e->text().isEmpty());
        QCOMPARE(d._msg->text(), QString::fromUtf8("Wallet restored — checking its balance…"));
        QCOMPARE(changed.count(), 1);
        // The new id must be in the config file too, not just in memory, or the next start would
        // bring back the old wallet.
        QVERIFY(TempUserDirs::read(user_paths::config_file()).contains("u_RESTOREDrest0001"));
    }

    // Enter in the restore field restores, and only that: the Copy button
    // neither answers it nor overwrites the clipboard.
    void enter_restores_only_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("wallet");
        QTest::newRow("a wallet id") << "u_RESTOREDrest0001"
                                     << "Wallet restored — checking its balance…"
                                     << "u_RESTOREDrest0001";
        // This row raises no box, so the queued answer finds nothing to click and does no harm.
        QTest::newRow("not a wallet id") << "u_short" << i18n::tr("wallet_bad_format") << "u_STOREDstored0001";
    }
    void enter_restores_only() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, wallet);
        // A known text on the clipboard shows whether the Copy button was set off by the key.
        QGuiApplication::clipboard()->setText("kept");
        WalletDialog d(*_client, nullptr);
        d.show();
        // The key has to reach a window that is really shown, as Enter may otherwise not be
        // handled the way a user would see it.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d._restore_e->setFocus();
        d._restore_e->setText(typed);
        answer_next_box(QMessageBox::Yes);
        QTest::keyClick(d._restore_e, Qt::Key_Return);
        QCOMPARE(d._msg->text(), message);
        QCOMPARE(_client->wallet_id(), wallet);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
        // Enter must not close the dialog either, or the message would go unseen.
        QVERIFY(d.isVisible());
    }

    void unsaved_restore_says_why() {
        WalletDialog d(*_client, nullptr);
        QFile::remove(user_paths::config_file());
        // Writing a file below the config path turns that path into a folder, so saving the config
        // file there has to fail.
        TempUserDirs::write(user_paths::config_file() + "/blocker", "x");
        d._restore_e->setText("u_RESTOREDrest0001");
        answer_next_box(QMessageBox::Yes);
        d._restore();
        QCOMPARE(d._msg->text(), i18n::tr("wallet_save_failed"));
        // The switch counts only once it is saved: after a failed save the client still has the
        // old id, although its file is gone.
        QCOMPARE(_client->wallet_id(), QString("u_STOREDstored0001"));
    }
};

QTEST_MAIN(TstWalletDialog)
#include "tst_wallet_dialog.moc"
