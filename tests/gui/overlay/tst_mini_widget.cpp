// The overlay window without a game: its flags and place, its threads
// (one warm-up, one poller, the graveyard), the bridge rules the poller
// follows, the current-player line, the balance rule, the preset panel, and
// the main window's way in and out of it.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QtTest>
#include <atomic>
#include <memory>

#include "app/main_app.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "overlay/preset_panel.h"
#include "overlay/widget_mini.h"
#include "temp_user_dirs.h"
#include "ui/doctor_dialog.h"

namespace {

// Backdates the file's modification time by the given seconds, so a test gets a stale bridge file
// without waiting. The file is opened first because setFileTime() works on an open file.
void set_age(const QString& path, int seconds) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

// Finds the overlays through the application's top-level widgets, which works because an overlay
// has no parent. This also reaches the ones a MainWindow made by itself.
QList<MiniWidget*> overlays() {
    QList<MiniWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<MiniWidget*>(w)) {
            out << m;
        }
    }
    return out;
}

// The overlay with a resolution that counts its calls and names uid 42, as a
// bridge answer, after `delay_ms`.
std::unique_ptr<MiniWidget> counted_overlay(std::shared_ptr<VisarroClient> client, MainWindow* main,
                                            std::atomic<int>* calls, int delay_ms) {
    auto w = std::make_unique<MiniWidget>(std::move(client));
    if (main != nullptr) {
        // The main window gets a plain pointer while the unique_ptr returned here still owns the
        // overlay.
        main->_adopt_overlay(w.get());
    }
    // Replaced before the overlay is shown, because the poller's first pass runs at once and would
    // otherwise use the real lookup. The delay blocks the calling thread, which lets a test hold a
    // call open.
    w->_resolve = [calls, delay_ms] {
        ++*calls;
        QThread::msleep(static_cast<unsigned long>(delay_ms));
        fm26_live::PlayerInfo info;
        info.uid = 42;
        info.name = QString("Follow Me");
        info.via = QString("bridge");
        return info;
    };
    return w;
}

}  // namespace

// Tests the overlay with the parts that depend on a running game replaced: the player lookup is a
// counting stub, the bridge is a plain file and balance reads go to an address that refuses them.
// Some tests show the overlay and let its poller run; others call its handlers (_on_balance,
// _on_scan, _on_detect) with made-up answers. The last two go through MainWindow, which then
// creates and replaces the overlay itself.
class TstMiniWidget : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::shared_ptr<VisarroClient> _client;
    // Atomic because the stubbed lookup counts on the poller's thread while the test reads the
    // number on the interface thread.
    std::atomic<int> _calls{0};

    std::unique_ptr<MiniWidget> overlay(MainWindow* main = nullptr, int delay_ms = 0) {
        return counted_overlay(_client, main, &_calls, delay_ms);
    }

private slots:
    // The config file must be written before the client is built, and the counter is reset because
    // Qt Test runs all test functions on one object.
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        // A service address where nothing listens: balance reads fail at once.
        TempUserDirs::write(user_paths::config_file(),
                            "{\"user_id\": \"u_MINIminiMINI0001\", \"proxy_url\": \"http://127.0.0.1:9/generate\"}");
        _client = std::make_shared<VisarroClient>();
        _calls = 0;
    }
    void cleanup() {
        // Overlays held by a test's own unique_ptr are gone by now. For one that outlived its
        // test, the threads get five seconds to end before the client and folders are released.
        for (MiniWidget* m : overlays()) {
            m->wait_threads(5000);
        }
        _client.reset();
        _dirs.reset();
    }

    void window_flags_place_and_tree() {
        auto w = overlay();
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // The window type is masked out and compared whole, since Qt's types share bits:
        // testFlag(Qt::Tool) would also be true for a splash screen.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(w->parent() == nullptr);
        QVERIFY(!w->isVisible());
        w->show_overlay();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->width(), 310);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is one less than left plus width, hence the + 1 on both sides. On an area
        // 1920 wide starting at 0, the window's edge must lie at 1920 - 24 = 1896.
        QCOMPARE(w->frameGeometry().right() + 1, area.right() + 1 - 24);
        QCOMPARE(w->frameGeometry().top(), area.top() + 24);
        // Showing it never takes the keyboard focus from the game.
        QVERIFY(QApplication::activeWindow() != w.get());
        QCOMPARE(w->credits_lbl->text(), i18n::tr("credits_loading_ov"));
        QCOMPARE(w->viewing->text(), i18n::tr("ov_open_player"));
        QCOMPARE(w->footer->text(), i18n::tr("ov_queue_empty"));
        QStringList tiers;
        for (int i = 0; i < w->tier_c->count(); ++i) {
            tiers << w->tier_c->itemText(i);
        }
        QCOMPARE(tiers, QStringList({"Mini · 6 cr", "Standard · 10 cr", "Premium · 20 cr"}));
        // The tier key is separate from the text shown: "Mini · 6 cr" stands for "mini", and other
        // tests select a tier by that key.
        QCOMPARE(w->_tier_key(), QString("mini"));
        for (QPushButton* hidden : {w->batch_btn, w->clear_btn, w->buy_btn}) {
            QVERIFY(!hidden->isVisible());
        }
        QCOMPARE(w->findChildren<QWidget*>("miniRoot").size(), 1);
        QCOMPARE(w->findChildren<QPushButton*>("iconBtn").size(), 2);
        QCOMPARE(w->findChildren<QWidget*>("queueHolder").size(), 1);
    }

    void dragging_by_the_background_moves_the_window() {
        auto w = overlay();
        w->show_overlay();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QPoint start = w->pos();
        const QPoint grip(150, 4);  // the card's edge, no button there
        QTest::mousePress(w.get(), Qt::LeftButton, {}, grip);
        // The move is built by hand to give it a global position 40 left and 30 down with the left
        // button held. sendEvent() delivers it before returning, so the window must have moved by
        // exactly that much.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip), w->mapToGlobal(QPointF(grip)) + QPointF(-40, 30),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &move);
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, grip);
        QCOMPARE(w->pos(), start + QPoint(-40, 30));
        QVERIFY(!w->_drag_offset.has_value());
    }

    void two_shows_one_warm_thread_one_poller() {
        auto w = overlay();
        w->show_overlay();
        // Kept only to compare addresses: a second show must leave the running poller in place
        // instead of starting another.
        const QThread* poller = w->_poller.data();
        QVERIFY(poller != nullptr);
        QVERIFY(w->_warm_started);
        w->show_overlay();
        QCOMPARE(w->_poller.data(), poller);
        QVERIFY(w->busy());  // the poller runs while the overlay is shown
    }

    // What the poller makes of the bridge file after its first passes.
    void bridge_rules_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("age_s");
        QTest::addColumn<int>("calls");
        QTest::newRow("fresh") << QByteArray("idx:6001") << 0 << 1;
        // Eleven seconds is already too old to follow, so the limit lies somewhere between this
        // row and the fresh one.
        QTest::newRow("stale") << QByteArray("idx:6001") << 11 << 0;
        // These two rows pin the size limit. "idx:6001" has 8 bytes, so 1017 blanks make 1025 and
        // the file is ignored, while 1016 make 1024 and it is followed; the padding itself does no
        // harm.
        QTest::newRow("1025 bytes") << QByteArray("idx:6001") + QByteArray(1017, ' ') << 0 << 0;
        QTest::newRow("1024 bytes") << QByteArray("idx:6001") + QByteArray(1016, ' ') << 0 << 1;
        QTest::newRow("blank") << QByteArray(" \n") << 0 << 0;
    }
    // The file must have its content and age before the overlay is shown, because the first pass
    // reads it at once. No lookup must also mean no current player.
    void bridge_rules() {
        QFETCH(QByteArray, content);
        QFETCH(int, age_s);
        QFETCH(int, calls);
        TempUserDirs::write(user_paths::bridge_file(), content);
        if (age_s > 0) {
            set_age(user_paths::bridge_file(), age_s);
        }
        auto w = overlay();
        w->show_overlay();
        QTest::qWait(400);  // the first pass runs at once
        QCOMPARE(_calls.load(), calls);
        QCOMPARE(w->current_uid.has_value(), calls > 0);
    }

    void only_changes_are_followed() {
        TempUserDirs::write(user_paths::bridge_file(), "idx:6001");
        auto w = overlay();
        w->show_overlay();
        QTRY_COMPARE(w->current_uid.value_or(0), qint64(42));
        // Picked by hand: stays current while the file keeps its content.
        w->_set_current(7, QString("Picked"));
        TempUserDirs::write(user_paths::bridge_file(), "idx:6001");
        // Long enough for further passes. The file has a new time but the same content, so neither
        // the count nor the hand-picked player may change.
        QTest::qWait(2300);
        QCOMPARE(_calls.load(), 1);
        QCOMPARE(w->current_uid.value_or(0), qint64(7));
        // Stale for one pass, then fresh with the same content: followed again.
        set_age(user_paths::bridge_file(), 30);
        // The wait must cover a pass that sees the file as stale. Without one the poller would
        // meet only the content it already knows, and player 7 would stay.
        QTest::qWait(2100);
        TempUserDirs::write(user_paths::bridge_file(), "idx:6001");
        QTRY_COMPARE_WITH_TIMEOUT(w->current_uid.value_or(0), qint64(42), 4000);
        QCOMPARE(_calls.load(), 2);
    }

    void an_answer_not_from_the_bridge_is_ignored() {
        TempUserDirs::write(user_paths::bridge_file(), "idx:6001");
        // Built without the overlay() helper, whose stub answers with via "bridge"; this one has
        // to answer with another source.
        auto w = std::make_unique<MiniWidget>(_client);
        w->_resolve = [this] {
            ++_calls;
            fm26_live::PlayerInfo info;
            info.uid = 43;
            info.via = QString("ocr");
            return info;
        };
        w->show_overlay();
        QTRY_COMPARE(_calls.load(), 1);
        // The counter goes up before the answer is returned. The pause gives that answer time to
        // arrive, so the next check does not pass merely because it came too early.
        QTest::qWait(200);
        QVERIFY(!w->current_uid.has_value());
    }

    // The lookup takes 3.5 seconds, longer than closing is willing to wait for the poller. The
    // still running thread is then moved to _graveyard, where it keeps the overlay busy until it
    // ends.
    void returning_during_a_slow_call_parks_the_poller() {
        TempUserDirs::write(user_paths::bridge_file(), "idx:6001");
        MainWindow main;
        auto w = overlay(&main, 3500);
        main.hide();
        w->show_overlay();
        QTRY_COMPARE(_calls.load(), 1);
        QElapsedTimer t;
        t.start();
        w->close_btn->click();
        // Closing blocks during the click while it waits for the poller. The lower bound shows
        // that it gave the thread time before parking it.
        QVERIFY(t.elapsed() >= 2400);
        QVERIFY(w->_poller == nullptr);
        QCOMPARE(w->_graveyard.size(), size_t(1));
        QVERIFY(w->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 5000);
        // Its late answer reaches nobody.
        QVERIFY(!w->current_uid.has_value());
        // A new poller starts at once with the next show.
        w->show_overlay();
        QVERIFY(w->_poller != nullptr);
    }

    void close_button_hides_and_hands_back() {
        MainWindow main;
        auto w = overlay(&main);
        main.hide();
        w->show_overlay();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Opens the preset panel first, since closing the overlay must also hide that separate
        // window and release the gear button.
        w->gear_btn->click();
        QVERIFY(w->_presets->isVisible());
        w->close_btn->click();
        QVERIFY(!w->isVisible());
        QVERIFY(!w->_presets->isVisible());
        QVERIFY(!w->gear_btn->isChecked());
        QVERIFY(main.isVisible());
        QVERIFY(w->_poller == nullptr);
        // The poller has ended, but a balance read may still be under way. That is the one reason
        // for being busy accepted here.
        QVERIFY(!w->busy() || w->_credit_threads.size() > 0);
    }

    void names_show_literally_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << std::optional<QString>("Ben <b>& Jerry") << QString("▶ Ben <b>& Jerry");
        QTest::newRow("entity") << std::optional<QString>("A &amp; B") << QString("▶ A &amp; B");
        QTest::newRow("no name") << std::optional<QString>() << QString("▶ UID 2000000001");
    }
    // Reads the label back as rich text, so the comparison is with what the player sees. A name
    // like "A &amp; B" must be escaped once more to come out unchanged, and the leading bold tag
    // shows that the label's own markup still works.
    void names_show_literally() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, shown);
        auto w = overlay();
        w->_set_current(2000000001, name);
        QTextDocument doc;
        doc.setHtml(w->viewing->text());
        QCOMPARE(doc.toPlainText(), shown);
        QVERIFY(w->viewing->text().startsWith("<b>"));
    }

    // A balance that arrives while jobs are running may already include part of their cost, so it
    // is dropped as a whole. Once nothing is outstanding, the next valid one is taken and clears
    // the reservation.
    void a_balance_is_taken_only_while_nothing_is_outstanding() {
        auto w = overlay();
        w->_on_balance(QVariant::fromValue<qint64>(30));
        QCOMPARE(w->_balance.value_or(-1), qint64(30));
        QCOMPARE(w->credits_lbl->text(), QString("30 cr"));
        // Stands for two Mini faces at 6 credits each, without starting any job.
        w->_outstanding = 2;
        w->_reserved = 12;
        // None of the three may move: not the balance of 30, the 12 reserved or the label.
        w->_on_balance(QVariant::fromValue<qint64>(99));
        QCOMPARE(w->_balance.value_or(-1), qint64(30));
        QCOMPARE(w->_reserved, qint64(12));
        QCOMPARE(w->credits_lbl->text(), QString("30 cr"));
        w->_outstanding = 0;
        w->_on_balance(QVariant());  // a failed read
        QCOMPARE(w->_balance.value_or(-1), qint64(30));
        // The figure that fits the two finished jobs: 30 - 12 = 18.
        w->_on_balance(QVariant::fromValue<qint64>(18));
        QCOMPARE(w->_reserved, qint64(0));
        QCOMPARE(w->credits_lbl->text(), QString("18 cr"));
    }

    void without_a_player_nothing_is_queued_or_scanned() {
        auto w = overlay();
        w->gen_btn->click();
        QCOMPARE(w->footer->text(), i18n::tr("ov_pick_first"));
        // Overwrites the footer so that the check after the scan click cannot pass on the text
        // left by the generate click.
        w->_flash_footer("x");
        w->scan_btn->click();
        QCOMPARE(w->footer->text(), i18n::tr("ov_pick_first"));
        QVERIFY(w->_jobs.empty());
        QVERIFY(w->_scan == nullptr);
    }

    void failed_reads_say_what_to_do() {
        auto w = overlay();
        w->_set_current(7, QString("Kept"));
        // Puts the button in the state it has during a read. The handler has to enable it again on
        // failure too, or the user could not retry.
        w->detect_btn->setEnabled(false);
        w->_on_detect(fm26_live::PlayerInfo{});
        QCOMPARE(w->footer->text(), QString("Couldn't auto-detect — use Pick (custom skin blocks OCR)."));
        QVERIFY(w->detect_btn->isEnabled());
        QCOMPARE(w->detect_btn->text(), "🔍 " + i18n::tr("ov_detect"));
        w->pick_btn->setEnabled(false);
        // An empty player list opens no choice and goes to the footer instead.
        w->_open_picker({});
        QCOMPARE(w->footer->text(), QString("No players loaded — open a career in FM26"));
        QVERIFY(w->pick_btn->isEnabled());
        // Neither drops the player already chosen.
        QCOMPARE(w->current_uid.value_or(0), qint64(7));
    }

    void how_to_show_faces() {
        auto w = overlay();
        w->reload_btn->click();
        QCOMPARE(w->footer->text(), QString("FM26 shows new faces after you restart the game."));
        // With a player on screen: the reasons for his face instead.
        w->current_uid = 7;
        w->current_name = QString("Seven");
        w->reload_btn->click();
        // The dialog is looked up as a child of the overlay. Its report is filled in later, hence
        // the wait before the uid is compared.
        auto* d = w->findChild<DoctorDialog*>();
        QVERIFY(d != nullptr);
        QTRY_VERIFY(d->report().has_value());
        QCOMPARE(d->report()->uid, qint64(7));
        d->close();
    }

    void scan_reports_data() {
        QTest::addColumn<std::optional<QString>>("club");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("footer");
        // The footer's second number is derived: 25 players with 3 missing leave 22 that have a
        // face. Without a club name both texts fall back to "team".
        QTest::newRow("22 of 25 have faces")
            << std::optional<QString>("Overlay Athletic") << 25 << 3 << QString("⚡ Generate 3 — Overlay Athletic")
            << QString("Overlay Athletic: 3 need faces · 22 already have them");
        QTest::newRow("all have faces") << std::optional<QString>("Molde FK") << 18 << 0 << QString()
                                        << QString("Molde FK: all 18 players already have faces ✓");
        // No club in memory and no game window to read one from.
        QTest::newRow("no club") << std::optional<QString>() << 11 << 11 << QString("⚡ Generate 11 — team")
                                 << QString("team: 11 need faces · 0 already have them");
    }
    // Feeds a finished scan straight to the handler. The list of missing players has to end up in
    // _pending, since the batch button works from it.
    void scan_reports() {
        QFETCH(std::optional<QString>, club);
        QFETCH(int, count);
        QFETCH(int, missing);
        QFETCH(QString, button);
        QFETCH(QString, footer);
        auto w = overlay();
        // isVisible() is false for a child of a hidden window, so the batch button can be checked
        // that way only with the overlay shown.
        w->show_overlay();
        TeamSummary r;
        r.club_name = club;
        r.count = count;
        r.have = count - missing;
        for (int i = 0; i < missing; ++i) {
            r.missing.emplace_back(3000001 + i, std::nullopt);
        }
        w->_on_scan(r);
        QCOMPARE(w->footer->text(), footer);
        QCOMPARE(w->batch_btn->isVisible(), missing > 0);
        if (missing > 0) {
            QCOMPARE(w->batch_btn->text(), button);
        }
        QCOMPARE(w->_pending.size(), size_t(missing));
        if (club) {
            QCOMPARE(w->_squad_club, club);
        }
        QCOMPARE(w->scan_btn->text(), "🔍 " + i18n::tr("ov_scan_team"));
    }

    void a_failed_scan_names_the_reader_text() {
        auto w = overlay();
        TeamSummary r;
        r.error = QString("no squad list loaded — open the team's Squad screen in FM26");
        w->_on_scan(r);
        QCOMPARE(w->footer->text(), QString("Scan: no squad list loaded — open the team's Squad screen in FM26"));
        // isHidden() asks about the button itself. The overlay was never shown here, so
        // !isVisible() would be true whatever the handler did.
        QVERIFY(w->batch_btn->isHidden());
    }

    // The configured address refuses the balance read, so the batch cannot know how many faces it
    // can pay for. It queues nothing and keeps the list and the button, so that one more click
    // tries again.
    void batch_without_a_readable_balance_keeps_the_list() {
        auto w = overlay();
        w->show_overlay();
        TeamSummary r;
        r.club_name = QString("Overlay Athletic");
        r.count = 2;
        r.missing = {{3000001, std::nullopt}, {3000002, std::nullopt}};
        w->_on_scan(r);
        w->batch_btn->click();
        // The balance is read off the interface thread; the answer comes later.
        QTRY_COMPARE(w->footer->text(), i18n::tr("ov_balance_retry"));
        QCOMPARE(w->_pending, std::vector<qint64>({3000001, 3000002}));
        QVERIFY(w->batch_btn->isVisible());
        QVERIFY(w->_jobs.empty());
    }

    void batch_with_no_credits_drops_the_list() {
        auto w = overlay();
        w->show_overlay();
        w->tier_c->setCurrentIndex(w->tier_c->findData("premium"));
        // One credit short of a Premium face at 20, so not even a single one can be paid for.
        w->_on_balance(QVariant::fromValue<qint64>(19));
        TeamSummary r;
        r.count = 1;
        r.missing = {{3000001, std::nullopt}};
        w->_on_scan(r);
        w->batch_btn->click();
        // Compared without waiting, because the balance is already known here. Unlike a failed
        // read, a balance that is too low drops the list and offers the buy button.
        QCOMPARE(w->footer->text(), QString("Out of credits — a Premium face costs 20cr."));
        QVERIFY(w->buy_btn->isVisible());
        QVERIFY(w->_pending.empty());
        QVERIFY(w->batch_btn->isHidden());
    }

    void presets_before_first_use_say_nothing() {
        auto w = overlay();
        // Until the panel has been used the overrides are an empty object, which is different from
        // the defaults that Done gives.
        QCOMPARE(w->_overlay_overrides().dump(), std::string("{}"));
    }

    void done_without_changes_gives_the_defaults() {
        auto w = overlay();
        w->show_overlay();
        w->gear_btn->click();
        QVERIFY(w->_presets->isVisible());
        QVERIFY(w->gear_btn->isChecked());
        w->_presets->findChild<QPushButton*>("doneBtn")->click();
        QVERIFY(!w->_presets->isVisible());
        QVERIFY(!w->gear_btn->isChecked());
        // Comparing the dumped text fixes the order of the keys as well as their values, so a
        // change of order in the overrides breaks this test.
        QCOMPARE(w->_overlay_overrides().dump(),
                 std::string(R"({"backdrop":"grey","art_style":"studio","shirt":"club"})"));
        // One press opens it again.
        w->gear_btn->click();
        QVERIFY(w->_presets->isVisible());
        w->gear_btn->click();
        QVERIFY(!w->_presets->isVisible());
    }

    void preset_overrides_data() {
        QTest::addColumn<QString>("shirt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("facial");
        QTest::addColumn<QString>("expected");
        // Typed text counts only with "custom…" selected, and the blanks around it are cut off.
        QTest::newRow("custom shirt trimmed")
            << "custom…"
            << "  red and white hoops  "
            << "(default)"
            << "(default)"
            << R"({"backdrop":"grey","art_style":"studio","shirt":"red and white hoops"})";
        // Nothing is left after trimming, so the shirt key is left out altogether instead of being
        // sent empty.
        QTest::newRow("custom shirt of blanks") << "custom…"
                                                << "   "
                                                << "(default)"
                                                << "(default)"
                                                << R"({"backdrop":"grey","art_style":"studio"})";
        // The typed text is ignored because a ready-made shirt is chosen. Expression and facial
        // hair appear as keys here, while "(default)" in the other rows adds none.
        QTest::newRow("black t-shirt, expression and beard")
            << "black t-shirt"
            << "ignored"
            << "smiling"
            << "full beard"
            << R"({"expression":"smiling","backdrop":"grey","art_style":"studio","shirt":"black t-shirt","facial_hair":"full beard"})";
    }
    void preset_overrides() {
        QFETCH(QString, shirt);
        QFETCH(QString, typed);
        QFETCH(QString, expression);
        QFETCH(QString, facial);
        QFETCH(QString, expected);
        PresetPanel p(nullptr);
        p.shirt_c->setCurrentIndex(p.shirt_c->findData(shirt));
        // The panel is never shown in this test, so isVisible() would be false for any child.
        // isVisibleTo() tells whether the field would appear once the panel does.
        QCOMPARE(p.shirt_custom_e->isVisibleTo(&p), shirt == "custom…");
        p.shirt_custom_e->setText(typed);
        p.expr_c->setCurrentIndex(p.expr_c->findData(expression));
        p.facial_c->setCurrentIndex(p.facial_c->findData(facial));
        QCOMPARE(QString::fromStdString(p.overrides().dump()), expected);
        // Reset has to lead to the same defaults from each of the rows, and to empty and hide the
        // custom shirt field too.
        p.findChild<QPushButton*>("resetBtn")->click();
        QCOMPARE(QString::fromStdString(p.overrides().dump()),
                 QString(R"({"backdrop":"grey","art_style":"studio","shirt":"club"})"));
        QVERIFY(p.shirt_custom_e->text().isEmpty());
        QVERIFY(!p.shirt_custom_e->isVisibleTo(&p));
    }

    void panel_placement_data() {
        QTest::addColumn<int>("overlay_x");
        QTest::addColumn<bool>("pushed");
        // Here -1 is not a position: it leaves the overlay where show_overlay() put it.
        QTest::newRow("top right") << -1 << false;
        // At x = -200 the 310 wide overlay ends at 110. A panel 268 wide with the same right edge
        // would start at -158, so on a screen area starting at 0 it is pushed to 4.
        QTest::newRow("past the left edge") << -200 << true;
    }
    void panel_placement() {
        QFETCH(int, overlay_x);
        QFETCH(bool, pushed);
        auto w = overlay();
        w->show_overlay();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (overlay_x != -1) {
            w->move(overlay_x, 200);
        }
        w->gear_btn->click();
        PresetPanel* p = w->_presets;
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QCOMPARE(p->width(), 268);
        QVERIFY(p->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(p->testAttribute(Qt::WA_ShowWithoutActivating));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The panel opens five pixels below the gear button, measured in global coordinates
        // because it is a window of its own.
        QCOMPARE(p->frameGeometry().top(), w->gear_btn->mapToGlobal(QPoint(0, w->gear_btn->height())).y() + 5);
        if (pushed) {
            QCOMPARE(p->frameGeometry().left(), area.left() + 4);
        } else {
            // Without a push the two windows share their right edge, so the wider overlay sticks
            // out on the left.
            QCOMPARE(p->frameGeometry().right(), w->frameGeometry().right());
        }
    }

    void a_busy_overlay_is_replaced_only_once_idle() {
        MainWindow main;
        main.show();
        main._enter_mini();
        MiniWidget* first = overlays().first();
        first->back_btn->click();
        // Waits for the threads to finish first, so that the job count set next is the one thing
        // keeping the overlay busy.
        QTRY_VERIFY(!first->busy());
        first->_outstanding = 1;  // a job still cooking
        auto* lang = main.findChild<QComboBox*>("lang");
        // Changing a combo box from code does not emit activated, so the signal is sent by hand as
        // if the user had chosen the entry.
        emit lang->activated(lang->findData("de"));
        QCOMPARE(overlays(), QList<MiniWidget*>{first});
        // Still busy: shown again as it is, texts in the former language.
        main._enter_mini();
        QCOMPARE(overlays(), QList<MiniWidget*>{first});
        QCOMPARE(first->gen_btn->text(), QString("✨ Generate"));
        first->back_btn->click();
        first->_outstanding = 0;
        QTRY_VERIFY(!first->busy());
        // A QPointer turns null when its object is destroyed. That proves the replacement better
        // than comparing addresses, since a new overlay could be given the old one's address.
        const QPointer<MiniWidget> old(first);
        main._enter_mini();
        QVERIFY(old.isNull());
        QCOMPARE(overlays().size(), 1);
        // Compared with the German text itself, to show that the new overlay was built after the
        // switch had taken effect.
        QCOMPARE(overlays().first()->gen_btn->text(), QString("✨ Generieren"));
        overlays().first()->back_btn->click();
        // The switch rebuilt the window's widgets: the selector is a new one.
        lang = main.findChild<QComboBox*>("lang");
        // Puts English back, because other tests in this class compare English texts literally.
        emit lang->activated(lang->findData("en"));
    }

    // Goes back and forth between the two windows. Exactly one of them is visible after each step,
    // and the same overlay object returns until the language changes.
    void the_main_window_keeps_one_overlay_until_a_language_switch() {
        MainWindow main;
        main.show();
        main._enter_mini();
        QCOMPARE(overlays().size(), 1);
        MiniWidget* first = overlays().first();
        QVERIFY(!main.isVisible());
        QVERIFY(first->isVisible());
        first->back_btn->click();
        QVERIFY(main.isVisible());
        main._enter_mini();
        QCOMPARE(overlays().first(), first);
        first->back_btn->click();
        // The overlay must be idle before the switch; a busy one would be kept, as in the test
        // above, and the check for an empty list would fail.
        QTRY_VERIFY(!first->busy());
        // Idle at the switch: dropped at once, and made anew in the new language.
        auto* lang = main.findChild<QComboBox*>("lang");
        QVERIFY(lang != nullptr);
        emit lang->activated(lang->findData("de"));
        // Checked directly after the signal, so the idle overlay has to be destroyed during the
        // switch and not at some later event.
        QVERIFY(overlays().isEmpty());
        main._enter_mini();
        QCOMPARE(overlays().size(), 1);
        QCOMPARE(overlays().first()->gen_btn->text(), "✨ " + i18n::tr("ov_generate"));
        overlays().first()->back_btn->click();
        // The switch rebuilt the window's widgets: the selector is a new one.
        lang = main.findChild<QComboBox*>("lang");
        emit lang->activated(lang->findData("en"));
    }
};

QTEST_MAIN(TstMiniWidget)
#include "tst_mini_widget.moc"
