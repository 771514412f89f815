// The player picker over a given list: the 2000 rows it shows of a larger
// list, the count line, the search by name or id, and what Enter, a double
// click and Select choose.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "client/api_client.h"
#include "gui_helpers.h"
#include "temp_user_dirs.h"
#include "ui/picker_dialog.h"

namespace {

PlayerList some_players() {
    return {{1000004, "Erling Haaland"},
            {2002066606, "Kevin De Bruyne"},
            {37060899, "Kylian Mbappe"},
            {2000001234, "Kalvin Phillips"}};
}

// n players named "Player <i>", their ids counting from 10000.
PlayerList many_players(int n) {
    PlayerList players;
    for (int i = 0; i < n; ++i) {
        players.emplace_back(10000 + i, QStringLiteral("Player %1").arg(i));
    }
    return players;
}

}  // namespace

class TstPicker : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::shared_ptr<const VisarroClient> _client;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _client = std::make_shared<VisarroClient>();
    }
    void cleanup() {
        _client.reset();
        _dirs.reset();
    }

    void shows_at_most_2000_rows_but_searches_all() {
        PickerDialog d(_client, many_players(2500), nullptr);
        QCOMPARE(d.windowTitle(), QString("Pick a player"));
        QCOMPARE(d.size(), QSize(460, 560));
        QCOMPARE(d._count->text(), QString("2500 players (showing 2000)"));
        QCOMPARE(d._list->count(), 2000);
        QCOMPARE(d._list->currentRow(), 0);
        QCOMPARE(d._list->item(1999)->text(), QString::fromUtf8("Player 1999   ·   11999"));
        d._search->setText("player 2400");
        QCOMPARE(rows(d._list), QStringList{QString::fromUtf8("Player 2400   ·   12400")});
        QCOMPARE(d._count->text(), QString("1 players"));
        d._search->clear();
        QCOMPARE(d._count->text(), QString("2500 players (showing 2000)"));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QStringList all = {"Erling Haaland", "Kevin De Bruyne", "Kylian Mbappe", "Kalvin Phillips"};
        QTest::newRow("empty shows all") << "" << all;
        QTest::newRow("blanks only show all") << "   " << all;
        QTest::newRow("name, any case, blanks around") << "  kYLIAN " << QStringList{"Kylian Mbappe"};
        QTest::newRow("part of a name") << "vin" << QStringList{"Kevin De Bruyne", "Kalvin Phillips"};
        QTest::newRow("digits of ids") << "200" << QStringList{"Kevin De Bruyne", "Kalvin Phillips"};
        QTest::newRow("digits inside an id") << "0608" << QStringList{"Kylian Mbappe"};
        QTest::newRow("nothing matches") << "zz" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        PickerDialog d(_client, some_players(), nullptr);
        d._search->setText(text);
        QStringList shown;
        for (int i = 0; i < d._list->count(); ++i) {
            shown << d._list->item(i)->data(Qt::UserRole + 1).toString();
        }
        QCOMPARE(shown, names);
        QCOMPARE(d._count->text(), QStringLiteral("%1 players").arg(names.size()));
        QCOMPARE(d._list->currentRow(), names.isEmpty() ? -1 : 0);
    }

    void enter_chooses_the_first_match() {
        PickerDialog d(_client, some_players(), nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClicks(d._search, "k");
        QTest::keyClick(d._search, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.picked.has_value());
        QCOMPARE(d.picked->first, std::uint32_t(2002066606));
        QCOMPARE(d.picked->second, QString("Kevin De Bruyne"));
    }

    void without_a_match_select_does_nothing() {
        PickerDialog d(_client, some_players(), nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d._search->setText("nobody");
        QTest::keyClick(d._search, Qt::Key_Return);
        QVERIFY(d.isVisible());
        QVERIFY(!d.picked.has_value());
        d.reject();
        QVERIFY(!d.picked.has_value());
    }

    void double_click_chooses_that_row() {
        PickerDialog d(_client, some_players(), nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QListWidgetItem* third = d._list->item(2);
        const QRect r = d._list->visualItemRect(third);
        QTest::mouseClick(d._list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d._list->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(d.picked.has_value());
        QCOMPARE(d.picked->first, std::uint32_t(37060899));
    }

    void rescan_replaces_the_list_and_keeps_the_search() {
        PickerDialog d(_client, some_players(), nullptr);
        d._search->setText("ro");
        d._rescan_btn->click();
        QVERIFY(!d._rescan_btn->isEnabled());
        QCOMPARE(d._count->text(), QString::fromUtf8("Rescanning FM memory…"));
        // Whatever the machine runs, the read ends and the button comes back.
        QTRY_VERIFY_WITH_TIMEOUT(d._rescan_btn->isEnabled(), 60000);
        QVERIFY(d._count->text().endsWith(" players") || d._count->text().endsWith(")"));
        d._on_rescanned({{7, "Karim Benzema"}, {8, "Luka Modric"}, {9, "Toni Kroos"}});
        QCOMPARE(rows(d._list), QStringList{QString::fromUtf8("Toni Kroos   ·   9")});
        d._search->clear();
        QCOMPARE(d._count->text(), QString("3 players"));
    }

    void closing_during_a_rescan() {
        auto d = std::make_unique<PickerDialog>(_client, some_players(), nullptr);
        d->_rescan_btn->click();
        QPointer<PlayersWorker> rescan = d->_rescan_worker;
        d.reset();  // the running read outlives the dialog and ends on its own
        QTRY_VERIFY_WITH_TIMEOUT(rescan == nullptr, 60000);
    }

    void an_empty_list() {
        PickerDialog d(_client, {}, nullptr);
        QCOMPARE(d._count->text(), QString("0 players"));
        d._choose();
        QVERIFY(!d.picked.has_value());
    }
};

QTEST_MAIN(TstPicker)
#include "tst_picker.moc"
