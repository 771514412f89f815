/*
 * Lets the user search a player list, refresh it from the game and choose one entry, which is left
 * in picked. _players holds the full list, and _filter always starts from it and hands _fill the
 * part to show, so shortening the search text brings rows back. A rescan runs in a PlayersWorker,
 * replaces _players and filters again. Select and a double click both end in _choose.
 */
#include "ui/picker_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/api_client.h"
#include "ui/theme.h"

PickerDialog::PickerDialog(std::shared_ptr<const VisarroClient> client, PlayerList players, QWidget* parent)
    : QDialog(parent), _client(std::move(client)), _players(std::move(players)) {
    setWindowTitle(QStringLiteral("Pick a player"));
    resize(460, 560);
    auto* v = new QVBoxLayout(this);

    _search = new QLineEdit(this);
    _search->setPlaceholderText(QString::fromUtf8("Type a player name…"));
    connect(_search, &QLineEdit::textChanged, this, &PickerDialog::_filter);
    v->addWidget(_search);

    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("color: #7a828c; font-size: 11px;"));
    v->addWidget(_count);

    _list = new QListWidget(this);
    connect(_list, &QListWidget::itemDoubleClicked, this, &PickerDialog::_choose);
    v->addWidget(_list, 1);

    auto* bottom = new QHBoxLayout();
    // Named before it joins the styled window, so the grey style applies.
    _rescan_btn = new QPushButton(QString::fromUtf8("↻ Rescan"));
    _rescan_btn->setObjectName(QStringLiteral("ghost"));
    // Enter in the search field must press Select, never Rescan.
    _rescan_btn->setAutoDefault(false);
    connect(_rescan_btn, &QPushButton::clicked, this, &PickerDialog::_rescan);
    bottom->addWidget(_rescan_btn);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* select = buttons->button(QDialogButtonBox::Ok);
    select->setText(QStringLiteral("Select"));
    select->setDefault(true);
    // An auto-default button takes over Enter while it has the focus, so this is turned off for
    // Cancel as well.
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    theme::_plain_buttons(buttons);
    // Goes to _choose and not straight to accept, so the dialog is not accepted through Select
    // with nothing picked.
    connect(buttons, &QDialogButtonBox::accepted, this, &PickerDialog::_choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    v->addLayout(bottom);

    _fill(_players);
    _search->setFocus();
}

PickerDialog::~PickerDialog() {
    // A rescan still running outlives the dialog and deletes itself when done.
    if (_rescan_worker != nullptr && _rescan_worker->isRunning()) {
        // Cut first, so that no result is delivered to a dialog being destroyed.
        _rescan_worker->disconnect(this);
        // The worker is a child of the dialog and would be deleted with it; destroying a QThread
        // that still runs aborts the program.
        _rescan_worker->setParent(nullptr);
        connect(_rescan_worker, &QThread::finished, _rescan_worker, &QObject::deleteLater);
    }
}

void PickerDialog::_fill(const PlayerList& players) {
    _list->clear();
    // With 5000 players, 2000 rows are made and the label reads "5000 players (showing 2000)".
    const int shown = static_cast<int>(std::min<size_t>(players.size(), MAX_ROWS));
    for (int i = 0; i < shown; ++i) {
        const auto& [id, name] = players[static_cast<size_t>(i)];
        auto* item = new QListWidgetItem(QStringLiteral("%1   ·   %2").arg(name).arg(id), _list);
        // The id and the bare name travel with the row, so _choose need not take the label text
        // apart.
        item->setData(Qt::UserRole, QVariant::fromValue(id));
        item->setData(Qt::UserRole + 1, name);
    }
    QString count = QStringLiteral("%1 players").arg(players.size());
    if (players.size() > static_cast<size_t>(MAX_ROWS)) {
        count += QStringLiteral(" (showing %1)").arg(MAX_ROWS);
    }
    _count->setText(count);
    // The top match is preselected, so Enter right after typing picks it. An empty list has no
    // current row.
    if (_list->count() > 0) {
        _list->setCurrentRow(0);
    }
}

// Matches any part of the name, ignoring case, or of the decimal id: "12" finds id 4123. Blank
// text shows everyone.
void PickerDialog::_filter() {
    const QString needle = _search->text().trimmed().toLower();
    if (needle.isEmpty()) {
        _fill(_players);
        return;
    }
    PlayerList matches;
    for (const auto& player : _players) {
        if (player.second.toLower().contains(needle) || QString::number(player.first).contains(needle)) {
            matches.push_back(player);
        }
    }
    _fill(matches);
}

void PickerDialog::_rescan() {
    // The pointer is null before the first rescan and again after a finished worker has deleted
    // itself.
    if (_rescan_worker != nullptr && _rescan_worker->isRunning()) {
        return;
    }
    _count->setText(QString::fromUtf8("Rescanning FM memory…"));
    _rescan_btn->setEnabled(false);
    _rescan_worker = new PlayersWorker(_client, true, this);
    connect(_rescan_worker, &PlayersWorker::done, this, &PickerDialog::_on_rescanned);
    connect(_rescan_worker, &QThread::finished, _rescan_worker, &QObject::deleteLater);
    _rescan_worker->start();
}

void PickerDialog::_on_rescanned(const PlayerList& players) {
    _players = players;
    _rescan_btn->setEnabled(true);
    // Filtering instead of filling keeps the typed search in force, and it replaces the
    // "Rescanning" text with the new count.
    _filter();
}

void PickerDialog::_choose() {
    const QListWidgetItem* item = _list->currentItem();
    if (item == nullptr) {
        return;
    }
    // Set before accept, so the choice is there when the caller sees the dialog accepted. The
    // roles match those written in _fill.
    picked = std::pair{item->data(Qt::UserRole).value<std::uint32_t>(), item->data(Qt::UserRole + 1).toString()};
    accept();
}
