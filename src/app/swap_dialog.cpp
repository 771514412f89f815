#include "app/swap_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "client/api_client.h"
#include "i18n/i18n.h"
#include "ui/theme.h"

namespace swap_dialog {

namespace {

std::optional<QString> _name_of(const face_library::GeneratedPlayer& p) {
    if (!p.name || p.name->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return p.name->trimmed();
}

QString _last_word(const QString& name) {
    return name.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
}

}  // namespace

QString _display_name(qint64 uid, const face_library::GeneratedPlayer& player) {
    return _name_of(player).value_or(QStringLiteral("UID %1").arg(uid));
}

Entries _sorted(Entries entries, const QString& mode) {
    using Entry = QPair<qint64, face_library::GeneratedPlayer>;
    const auto by_name = [](const Entry& a, const Entry& b, bool last) {
        const auto na = _name_of(a.second);
        const auto nb = _name_of(b.second);
        if (!na || !nb) {
            return na.has_value() && !nb.has_value();  // the nameless go last
        }
        if (last) {
            const int c = QString::compare(_last_word(*na), _last_word(*nb), Qt::CaseInsensitive);
            if (c != 0) {
                return c < 0;
            }
        }
        return QString::compare(*na, *nb, Qt::CaseInsensitive) < 0;
    };
    if (mode == QLatin1String("date")) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const auto& va = a.second.variants;
            const auto& vb = b.second.variants;
            if (va.isEmpty() || vb.isEmpty()) {
                return !va.isEmpty() && vb.isEmpty();
            }
            // Fixed-width stamps compare as text.
            return va.first().ts > vb.first().ts;
        });
    } else {
        const bool last = mode == QLatin1String("last");
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& a, const Entry& b) { return by_name(a, b, last); });
    }
    return entries;
}

}  // namespace swap_dialog

SwapDialog::SwapDialog(std::shared_ptr<const VisarroClient> client, QWidget* parent)
    : QDialog(parent), _client(std::move(client)), _entries(_client->generated_players()) {
    setWindowTitle(i18n::tr(QStringLiteral("swap_title")));
    setStyleSheet(theme::DARK);
    setMinimumSize(780, 540);
    auto* root = new QHBoxLayout(this);

    auto* left = new QWidget(this);
    left->setFixedWidth(250);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(new QLabel(i18n::tr(QStringLiteral("swap_players_hdr")), left));
    _search = new QLineEdit(left);
    _search->setPlaceholderText(i18n::tr(QStringLiteral("swap_search")));
    _search->setClearButtonEnabled(true);
    lv->addWidget(_search);
    auto* sort_row = new QHBoxLayout();
    sort_row->addWidget(new QLabel(i18n::tr(QStringLiteral("swap_sort_lbl")), left));
    _sort = new QComboBox(left);
    for (const char* mode : {"first", "last", "date"}) {
        _sort->addItem(i18n::tr(QStringLiteral("swap_sort_") + QLatin1String(mode)), QString::fromLatin1(mode));
    }
    sort_row->addWidget(_sort, 1);
    lv->addLayout(sort_row);
    _list = new QListWidget(left);
    lv->addWidget(_list, 1);
    root->addWidget(left);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    _grid = new QGridLayout(content);
    _grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    connect(_search, &QLineEdit::textChanged, this, &SwapDialog::_fill);
    connect(_sort, &QComboBox::currentIndexChanged, this, &SwapDialog::_fill);
    connect(_list, &QListWidget::currentItemChanged, this,
            [this](const QListWidgetItem* current) { _show_variants(current); });

    if (_entries.isEmpty()) {
        _search->setEnabled(false);
        _sort->setEnabled(false);
        _grid_message(i18n::tr(QStringLiteral("swap_none")));
    } else {
        _fill();
    }
}

void SwapDialog::_fill() {
    const QListWidgetItem* selected = _list->currentItem();
    // Ids are never negative: -1 is no selection.
    const qint64 keep = selected != nullptr ? selected->data(Qt::UserRole).toLongLong() : -1;
    _list->blockSignals(true);
    _list->clear();
    const QString needle = _search->text().trimmed().toLower();
    int keep_row = -1;
    for (const auto& [id, player] : swap_dialog::_sorted(_entries, _sort->currentData().toString())) {
        const QString shown = swap_dialog::_display_name(id, player);
        if (!needle.isEmpty() && !shown.toLower().contains(needle) && !QString::number(id).contains(needle)) {
            continue;
        }
        auto* item = new QListWidgetItem(QStringLiteral("%1   (%2)").arg(shown).arg(player.variants.size()), _list);
        item->setData(Qt::UserRole, id);
        if (keep == id) {
            keep_row = _list->count() - 1;
        }
    }
    _list->blockSignals(false);
    if (_list->count() == 0) {
        _grid_message(i18n::tr(QStringLiteral("swap_no_match")));
        return;
    }
    _list->setCurrentRow(keep_row < 0 ? 0 : keep_row);
    // The same row as before reports no change, yet the grid was not cleared.
    _show_variants(_list->currentItem());
}

void SwapDialog::_clear_grid() {
    while (QLayoutItem* item = _grid->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void SwapDialog::_grid_message(const QString& text) {
    _clear_grid();
    auto* l = new QLabel(text, _grid->parentWidget());
    l->setStyleSheet(QStringLiteral("color: #8a929c;"));
    _grid->addWidget(l, 0, 0);
}

void SwapDialog::_show_variants(const QListWidgetItem* item) {
    _clear_grid();
    if (item == nullptr) {
        return;
    }
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    const auto entry = std::find_if(_entries.cbegin(), _entries.cend(), [id](const auto& e) { return e.first == id; });
    if (entry == _entries.cend()) {
        return;
    }
    QWidget* content = _grid->parentWidget();
    for (int n = 0; n < entry->second.variants.size(); ++n) {
        const face_library::Variant& v = entry->second.variants[n];
        auto* cell = new QWidget(content);
        auto* cv = new QVBoxLayout(cell);
        auto* picture = new QLabel(cell);
        picture->setObjectName(QStringLiteral("preview"));
        picture->setAlignment(Qt::AlignCenter);
        const QPixmap image(v.path);
        if (!image.isNull()) {
            picture->setPixmap(image.scaled(150, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        cv->addWidget(picture);
        auto* stamp = new QLabel(QString(v.ts).replace(QLatin1Char('-'), QLatin1Char(' ')), cell);
        stamp->setAlignment(Qt::AlignCenter);
        stamp->setStyleSheet(QStringLiteral("color: #8a929c; font-size: 10px;"));
        cv->addWidget(stamp);
        auto* use = new QPushButton(i18n::tr(QStringLiteral("swap_use")), cell);
        connect(use, &QPushButton::clicked, this, [this, id, path = v.path] { _use(id, path); });
        cv->addWidget(use);
        _grid->addWidget(cell, n / 3, n % 3);
    }
}

void SwapDialog::_use(qint64 uid, const QString& path) {
    try {
        const fm_installer::InstallResult r = _client->install_variant(uid, path);
        const auto answer = QMessageBox::question(this, i18n::tr(QStringLiteral("swapped_title")),
                                                  i18n::tr(QStringLiteral("swapped_reload_q"), {{"token", r.token}}),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            _client->reload_skin();
        }
    } catch (const std::exception& e) {
        QMessageBox::critical(this, i18n::tr(QStringLiteral("swap_failed_title")), QString::fromUtf8(e.what()));
    }
}
