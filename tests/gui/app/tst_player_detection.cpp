// The player box and the ways to a player: what applying a player or a
// summary shows, the start-up read, the picker opened from the window (its
// cancel, its pick, an empty list), and results that arrive late.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/main_app.h"
#include "gui_helpers.h"
#include "i18n/i18n.h"
#include "temp_user_dirs.h"
#include "ui/picker_dialog.h"
#include "ui/workers.h"

namespace {

fm26_live::PlayerInfo player(std::optional<qint64> uid, std::optional<QString> name,
                             std::optional<QString> error = std::nullopt) {
    fm26_live::PlayerInfo info;
    info.uid = uid;
    info.name = std::move(name);
    info.error = std::move(error);
    return info;
}

PlayerSummary summary(std::optional<QString> nationality, std::optional<QString> club,
                      std::optional<QString> personality, std::optional<QString> name = std::nullopt) {
    PlayerSummary s;
    s.nationality = std::move(nationality);
    s.club_name = std::move(club);
    s.personality = std::move(personality);
    s.name = std::move(name);
    return s;
}

// Ids no test career holds, so a summary read finds nothing wherever it looks.
const PlayerList kPlayers = {{4242001, "Erling Haaland"}, {4242002, "Kevin De Bruyne"}};

// Accepts a picker with the row whose id is `uid`.
DialogAnswers::Answer pick(std::uint32_t uid) {
    return [uid](QDialog* d) {
        auto* picker = qobject_cast<PickerDialog*>(d);
        if (picker == nullptr) {
            d->reject();
            return;
        }
        picker->findChild<QLineEdit*>()->setText(QString::number(uid));
        picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

}  // namespace

class TstPlayerDetection : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    // A window showing Kevin De Bruyne with his summary.
    static void show_kevin(MainWindow& w) {
        w._apply_player(player(2002066606, "Kevin De Bruyne"));
        w._apply_summary(summary("Belgian", "Manchester City", "Model Citizen"));
    }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() {
        i18n::set_lang("en");
        _dirs.reset();
    }

    void applying_a_player_data() {
        QTest::addColumn<std::optional<qint64>>("uid");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("player_text");
        QTest::addColumn<QString>("uid_text");
        const std::optional<QString> none;
        QTest::newRow("regen at 2,000,000,000")
            << std::optional<qint64>(2000000000) << std::optional<QString>("A Regen") << none << "A Regen"
            << QString::fromUtf8("UID 2000000000 · regen · from memory");
        QTest::newRow("premade one below")
            << std::optional<qint64>(1999999999) << std::optional<QString>("A Premade") << none << "A Premade"
            << QString::fromUtf8("UID 1999999999 · premade · from memory");
        QTest::newRow("no name") << std::optional<qint64>(37060899) << none << none << QString::fromUtf8("—")
                                 << QString::fromUtf8("UID 37060899 · premade · from memory");
        QTest::newRow("nobody") << std::optional<qint64>() << none << none << "No player loaded"
                                << "Read Player to auto-detect, or Pick to choose from the list";
        QTest::newRow("nobody, with a reason")
            << std::optional<qint64>() << std::optional<QString>("ignored")
            << std::optional<QString>("the game is not running") << "No player loaded"
            << "the game is not running";
    }
    void applying_a_player() {
        QFETCH(std::optional<qint64>, uid);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, player_text);
        QFETCH(QString, uid_text);
        MainWindow w;
        show_kevin(w);
        w._apply_player(player(uid, name, error));
        QCOMPARE(w.player_lbl->text(), player_text);
        QCOMPARE(w.uid_lbl->text(), uid_text);
        QCOMPARE(w.uid, uid);
        QCOMPARE(w.name, uid ? name : std::nullopt);
        // A new player keeps the line for his own summary; nobody clears it.
        QCOMPARE(w.summary_lbl->text().isEmpty(), !uid.has_value());
    }

    void applying_a_summary() {
        MainWindow w;
        w._apply_player(player(37060899, std::nullopt));
        w._apply_summary(summary("French", std::nullopt, "Driven", "Kylian Mbappe"));
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("French  ·  Driven"));
        // The summary's name stands in for the missing one, only on screen.
        QCOMPARE(w.player_lbl->text(), QString("Kylian Mbappe"));
        QVERIFY(!w.name);
        // An empty summary changes nothing; one without the three parts
        // leaves the line empty.
        w._apply_summary(PlayerSummary{});
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("French  ·  Driven"));
        w._apply_summary(summary(std::nullopt, std::nullopt, std::nullopt, "Kylian Mbappe"));
        QCOMPARE(w.summary_lbl->text(), QString());
        // With a name of his own the summary's name is not shown.
        show_kevin(w);
        w._apply_summary(summary("Belgian", std::nullopt, std::nullopt, "K. De Bruyne"));
        QCOMPARE(w.player_lbl->text(), QString("Kevin De Bruyne"));
    }

    void start_up_read() {
        MainWindow w;
        w._on_startup(player(2002066606, "Kevin De Bruyne"), summary("Belgian", "Manchester City", std::nullopt),
                      QVariant(qint64(1500)));
        QCOMPARE(w.player_lbl->text(), QString("Kevin De Bruyne"));
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("Belgian  ·  Manchester City"));
        QCOMPARE(w.credits_lbl->text(), QString("1,500 credits"));
        QVERIFY(w.status->text().isEmpty());
        // Nobody found and no balance: the hint, and the balance stays.
        w._on_startup(player(std::nullopt, std::nullopt), PlayerSummary{}, QVariant());
        QCOMPARE(w.player_lbl->text(), QString("No player loaded"));
        QCOMPARE(w.credits_lbl->text(), QString("1,500 credits"));
    }

    void first_show_reads_once_and_yields_to_a_choice() {
        MainWindow w;
        // No event is handled before the manual report below: the worker's own
        // report waits in the queue.
        w.show();
        QPointer<StartupWorker> first = w._startup_worker;
        QVERIFY(first != nullptr);
        w.hide();
        w.show();
        QCOMPARE(w._startup_worker.data(), first.data());
        // The user picks while the start-up read runs; its late player must
        // not replace his choice, its balance is still news.
        show_kevin(w);
        ++w._player_choice;
        emit first->done(player(1000004, "Erling Haaland"), summary("Norwegian", std::nullopt, std::nullopt),
                         QVariant(qint64(30)));
        QCOMPARE(w.player_lbl->text(), QString("Kevin De Bruyne"));
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("Belgian  ·  Manchester City  ·  Model Citizen"));
        QCOMPARE(w.credits_lbl->text(), QString("30 credits"));
        // The window lets its running read go when it is destroyed.
    }

    void cancelling_the_picker_keeps_the_player() {
        MainWindow w;
        show_kevin(w);
        DialogAnswers answers({DialogAnswers::reject()});
        w._open_picker(kPlayers);
        QCOMPARE(answers.titles, QStringList{"Pick a player"});
        QCOMPARE(w.uid, std::optional<qint64>(2002066606));
        QCOMPARE(w.player_lbl->text(), QString("Kevin De Bruyne"));
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("Belgian  ·  Manchester City  ·  Model Citizen"));
        QVERIFY(w.read_btn->isEnabled() && w.pick_btn->isEnabled());
    }

    void a_pick_reads_the_new_players_summary() {
        MainWindow w;
        show_kevin(w);
        DialogAnswers answers({pick(4242001)});
        w._open_picker(kPlayers);
        QCOMPARE(w.uid, std::optional<qint64>(4242001));
        QCOMPARE(w.player_lbl->text(), QString("Erling Haaland"));
        QVERIFY(w.summary_lbl->text().isEmpty());
        QCOMPARE(w.status->text(), QString::fromUtf8("Reading player…"));
        // The old player's summary does not come back with a rebuild while
        // the new one is read.
        w._change_lang("de");
        QVERIFY(!w.summary_lbl->text().contains("Belgian"));
    }

    void pick_with_no_career_loaded_drops_the_player() {
        MainWindow w;
        show_kevin(w);
        DialogAnswers answers({});
        w._open_picker({});
        QVERIFY(answers.titles.isEmpty());
        QVERIFY(!w.uid && !w.name);
        QCOMPARE(w.player_lbl->text(), QString("No player loaded"));
        QCOMPARE(w.uid_lbl->text(), QString::fromUtf8("No players loaded — open a career in FM26"));
        QVERIFY(w.summary_lbl->text().isEmpty());
        w._change_lang("de");
        QVERIFY(w.summary_lbl->text().isEmpty());
        QCOMPARE(w.player_lbl->text(), i18n::tr("no_player"));
    }

    void a_late_summary_of_an_earlier_player_is_kept_out() {
        MainWindow w;
        w._apply_player(player(1000004, "Erling Haaland"));
        w._read_summary(1000004, QString("Erling Haaland"));
        QPointer<PlayerSummaryWorker> earlier = w._summary_worker;
        show_kevin(w);
        emit earlier->done(summary("Norwegian", "Manchester City", std::nullopt));
        QCOMPARE(w.summary_lbl->text(), QString::fromUtf8("Belgian  ·  Manchester City  ·  Model Citizen"));
        QCOMPARE(w._last_summary->nationality, std::optional<QString>("Belgian"));
    }

    void a_detection_without_a_player_opens_the_list() {
        MainWindow w;
        DialogAnswers answers({DialogAnswers::reject()});
        w._on_detect(player(std::nullopt, std::nullopt, "no game window"));
        QCOMPARE(w.status->text(), QString::fromUtf8("Loading players…"));
        QVERIFY(!w.read_btn->isEnabled() && !w.pick_btn->isEnabled());
        QVERIFY(w._read_busy());
        // While the list loads, neither button starts a second read.
        QPointer<PlayersWorker> loading = w._players_worker;
        w.pick_player();
        w.refresh_player();
        QCOMPARE(w._players_worker.data(), loading.data());
        QVERIFY(w._detect_worker == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(w.read_btn->isEnabled() && w.pick_btn->isEnabled(), 90000);
        // The detection's own reason is not shown.
        QVERIFY(!w.uid_lbl->text().contains("no game window"));
    }
};

QTEST_MAIN(TstPlayerDetection)
#include "tst_player_detection.moc"
