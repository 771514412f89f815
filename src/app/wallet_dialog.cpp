#include "app/wallet_dialog.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "common/errors.h"
#include "i18n/i18n.h"
#include "ui/theme.h"

namespace {

QLabel* bold(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

}  // namespace

WalletDialog::WalletDialog(VisarroClient& client, QWidget* parent) : QDialog(parent), _client(client) {
    setWindowTitle(i18n::tr(QStringLiteral("wallet_title")));
    setStyleSheet(theme::DARK);
    setMinimumWidth(470);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(9);

    v->addWidget(bold(i18n::tr(QStringLiteral("wallet_your_id")), this));
    auto* id_row = new QHBoxLayout();
    _id_e = new QLineEdit(_client.wallet_id(), this);
    _id_e->setReadOnly(true);
    _id_e->setCursorPosition(0);
    // Named before it joins the styled dialog, so its style applies.
    auto* copy = new QPushButton(i18n::tr(QStringLiteral("wallet_copy")));
    copy->setObjectName(QStringLiteral("small"));
    connect(copy, &QPushButton::clicked, this, &WalletDialog::_copy);
    id_row->addWidget(_id_e, 1);
    id_row->addWidget(copy);
    v->addLayout(id_row);

    auto* explain = new QLabel(i18n::tr(QStringLiteral("wallet_explain")), this);
    explain->setWordWrap(true);
    explain->setStyleSheet(QStringLiteral("color: #8a929c; font-size: 12px;"));
    v->addWidget(explain);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #2c333c; border: none;"));
    v->addWidget(rule);

    v->addWidget(bold(i18n::tr(QStringLiteral("wallet_restore_lbl")), this));
    auto* restore_row = new QHBoxLayout();
    _restore_e = new QLineEdit(this);
    _restore_e->setPlaceholderText(i18n::tr(QStringLiteral("wallet_restore_ph")));
    auto* activate = new QPushButton(i18n::tr(QStringLiteral("wallet_activate")), this);
    connect(activate, &QPushButton::clicked, this, &WalletDialog::_restore);
    connect(_restore_e, &QLineEdit::returnPressed, this, &WalletDialog::_restore);
    restore_row->addWidget(_restore_e, 1);
    restore_row->addWidget(activate);
    v->addLayout(restore_row);

    _msg = new QLabel(this);
    _msg->setWordWrap(true);
    _msg->setTextFormat(Qt::PlainText);
    v->addWidget(_msg);

    auto* close = new QPushButton(i18n::tr(QStringLiteral("wallet_close")), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(close);
    // Enter belongs to the restore field alone: a dialog's default button
    // would copy the id as well, over the restore's message and the clipboard.
    for (auto* b : {copy, activate, close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void WalletDialog::_say(const QString& text, const char* colour) {
    _msg->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(colour)));
    _msg->setText(text);
}

void WalletDialog::_copy() {
    QGuiApplication::clipboard()->setText(_client.wallet_id());
    _say(i18n::tr(QStringLiteral("wallet_copied")), "#39d353");
}

void WalletDialog::_restore() {
    const QString id = _restore_e->text().trimmed();
    if (!api_client::_is_wallet_id(id.toStdString())) {
        _say(i18n::tr(QStringLiteral("wallet_bad_format")), "#e5534b");
        return;
    }
    if (id == _client.wallet_id()) {
        _say(i18n::tr(QStringLiteral("wallet_same")), "#e5534b");
        return;
    }
    const auto answer = QMessageBox::question(
        this, i18n::tr(QStringLiteral("wallet_confirm_title")),
        i18n::tr(QStringLiteral("wallet_confirm_msg"), {{"new", id}, {"old", _client.wallet_id()}}),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    try {
        _client.set_wallet_id(id);
    } catch (const OperationError& e) {
        const QString why = e.message();
        _say(why == QLatin1String("bad_wallet_format") ? i18n::tr(QStringLiteral("wallet_bad_format"))
             : why == QLatin1String("save_failed")     ? i18n::tr(QStringLiteral("wallet_save_failed"))
                                                       : why,
             "#e5534b");
        return;
    }
    _id_e->setText(_client.wallet_id());
    _id_e->setCursorPosition(0);
    _restore_e->clear();
    _say(i18n::tr(QStringLiteral("wallet_switched")), "#39d353");
    emit wallet_changed();
}
