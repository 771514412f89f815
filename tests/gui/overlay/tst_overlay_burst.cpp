// The overlay against the real stand-ins: fm-sim's memory and window and a
// kovral-devserver. Bursts on the pool of eight, the wallet guard, the end of
// a burst, Clear list, the squad scan and batch, and following the game as a
// user opens profiles in it.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/main_app.h"
#include "devserver_process.h"
#include "face_sandbox.h"
#include "i18n/i18n.h"
#include "live_game.h"
#include "overlay/widget_mini.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace {

const char* WALLET = "u_BURSTburstBURST1";

// The most /generate requests the service held at once, when every answer
// waits `slow_ms`: a request is in flight from its arrival until then.
int most_in_flight(const ojson& requests, double slow_ms) {
    std::vector<double> times;
    for (const ojson& r : requests) {
        times.push_back(r["time_ms"].get<double>());
    }
    int most = 0;
    for (double t : times) {
        const auto held =
            std::count_if(times.begin(), times.end(), [&](double u) { return u <= t && u > t - slow_ms; });
        most = std::max(most, static_cast<int>(held));
    }
    return most;
}

// Clicks the button reading `button` in the next message box, noting its text.
void answer_box(const QString& button, QString* text = nullptr) {
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button) {
                if (text != nullptr) {
                    *text = box->text();
                }
                poll->deleteLater();
                b->click();
                return;
            }
        }
    });
    poll->start(20);
}

// The longest pause between two ticks of a timer on the interface thread.
class Heartbeat {
public:
    Heartbeat() {
        _clock.start();
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.elapsed();
            _worst = std::max(_worst, now - _last);
            _last = now;
        });
        _timer.start(10);
    }
    qint64 worst() const { return _worst; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _worst = 0;
};

// Opens nothing: the store page of a test goes nowhere.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

int library_images(const VisarroClient& client) {
    int n = 0;
    for (const auto& [uid, player] : client.generated_players()) {
        n += static_cast<int>(player.variants.size());
    }
    return n;
}

}  // namespace

class TstOverlayBurst : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::unique_ptr<LiveGame> _game;
    std::unique_ptr<DevServerProcess> _server;
    std::unique_ptr<QTemporaryDir> _root;
    std::shared_ptr<VisarroClient> _client;
    std::unique_ptr<MiniWidget> _w;

    void queue(qint64 uid, const QString& name) {
        _w->_set_current(uid, name);
        _w->gen_btn->click();
    }
    int rows_in(const QString& state, const MiniWidget* w = nullptr) const {
        const MiniWidget* o = w != nullptr ? w : _w.get();
        return static_cast<int>(
            std::count_if(o->_jobs.begin(), o->_jobs.end(), [&](const auto& e) { return e.second.state == state; }));
    }
    void wait_burst_end(int ms = 60000) { QTRY_VERIFY_WITH_TIMEOUT(_w->_outstanding == 0, ms); }
    void set_credits(int credits) { _server->control({{"credits", {{WALLET, credits}}}}); }

private slots:
    void initTestCase() {
        _dirs = std::make_unique<TempUserDirs>();
        _game = std::make_unique<LiveGame>(
            QStringList{"--career", QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/overlay/career.json")});
        QVERIFY(_game->ready());
    }
    void cleanupTestCase() {
        _game.reset();
        _dirs.reset();
    }
    void init() {
        _server = std::make_unique<DevServerProcess>(QStringList{"--mode", "sync"});
        QVERIFY2(_server->ok(), qPrintable(_server->error()));
        _root = std::make_unique<QTemporaryDir>();
        face_sandbox::prepare(*_server, WALLET, _root->path());
        _client = std::make_shared<VisarroClient>();
        _w = std::make_unique<MiniWidget>(_client);
    }
    void cleanup() {
        if (_w) {
            wait_burst_end();
            _w->wait_threads(5000);
        }
        _w.reset();
        _client.reset();
        _server.reset();
        _root.reset();
    }

    void ten_players_with_the_pool_full() {
        set_credits(1000);
        _server->control({{"slow_ms", 2500}});
        for (int i = 0; i < 10; ++i) {
            queue(3000001 + i, QString("Player %1").arg(i + 1));
        }
        QCOMPARE(_w->_outstanding, 10);
        // Eight cook; two wait for a slot, "queued…" until they start reading.
        QTRY_COMPARE_WITH_TIMEOUT(_w->_cooking, 8, 20000);
        QCOMPARE(rows_in("queued"), 2);
        const auto waiting =
            std::find_if(_w->_jobs.begin(), _w->_jobs.end(), [](const auto& e) { return e.second.state == "queued"; });
        QCOMPARE(waiting->second.status_lbl->text(), QString("queued…"));
        QVERIFY(_w->footer->text().startsWith("8 cooking · 0 done"));
        QVERIFY(_w->footer->text().endsWith("10 in flight"));
        wait_burst_end();
        QCOMPARE(rows_in("done"), 10);
        const ojson generated = _server->requests("/generate");
        QCOMPARE(generated.size(), size_t(10));
        QCOMPARE(most_in_flight(generated, 2500), 8);
        QCOMPARE(_w->footer->text(), QString("0 cooking · 10 done"));
        QCOMPARE(_w->reload_lbl->text(), i18n::tr("ov_done_reload"));
        QVERIFY(_w->clear_btn->isVisible() || _w->clear_btn->isVisibleTo(_w.get()));
        // Newest first; the name each job read from memory replaced the given one.
        auto* top = qobject_cast<QFrame*>(_w->queue_box->itemAt(0)->widget());
        QCOMPARE(top, _w->_jobs.rbegin()->second.row);
        QCOMPARE(_w->_jobs.rbegin()->second.name_lbl->text(), QString("Dario Jensen"));
        QCOMPARE(_client->count_generated(), 10);
    }

    // The service runs out part way: what it refused and what had not been
    // cooked yet are skipped, and the burst ends with the matching line.
    void out_of_credits_skips_the_rest_data() {
        QTest::addColumn<int>("credits");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("line");
        // Jobs that take a slot freed by a paid one may reach the service
        // before the refusals do; with nothing paid no slot frees first.
        QTest::addColumn<int>("most_requests");
        QTest::newRow("two paid") << 12 << 2 << i18n::tr("ov_done_skipped", {{"done", "2"}, {"sk", "8"}}) << 10;
        QTest::newRow("none paid") << 0 << 0 << i18n::tr("ov_all_skipped") << 8;
    }
    void out_of_credits_skips_the_rest() {
        QFETCH(int, credits);
        QFETCH(int, done);
        QFETCH(QString, line);
        QFETCH(int, most_requests);
        set_credits(credits);
        _server->control({{"slow_ms", 1500}});
        // No balance read yet: nothing is refused before the service says so.
        for (int i = 0; i < 10; ++i) {
            queue(3000011 + i, QString("Player %1").arg(i + 1));
        }
        wait_burst_end();
        QCOMPARE(rows_in("done"), done);
        QCOMPARE(rows_in("skipped"), 10 - done);
        QCOMPARE(rows_in("failed"), 0);
        // Once refused, the jobs that waited for a slot skip themselves.
        QVERIFY(_server->requests("/generate").size() <= size_t(most_requests));
        QCOMPARE(_w->reload_lbl->text(), line);
        QVERIFY(_w->buy_btn->isVisibleTo(_w.get()));
        QVERIFY(_w->_shared->stop);
        // A new click starts afresh.
        set_credits(100);
        _server->control({{"slow_ms", 0}});
        _w->_refresh_balance();
        QTRY_COMPARE(_w->_balance.value_or(-1), qint64(100));
        queue(3000021, "Again");
        QVERIFY(!_w->_shared->stop);
        QVERIFY(!_w->buy_btn->isVisibleTo(_w.get()));
    }

    void fifteen_credits_and_the_standard_tier() {
        set_credits(15);
        _w->_refresh_balance();
        QTRY_COMPARE(_w->_balance.value_or(-1), qint64(15));
        _w->tier_c->setCurrentIndex(_w->tier_c->findData("standard"));
        queue(3000001, "Marco Alvarez");
        QCOMPARE(_w->_projected().value_or(-1), qint64(5));
        queue(3000002, "Luis Brandt");
        QCOMPARE(_w->footer->text(), QString("Out of credits — a Standard face costs 10cr."));
        QVERIFY(_w->buy_btn->isVisibleTo(_w.get()));
        QCOMPARE(_w->_jobs.size(), size_t(1));
        wait_burst_end();
        // The read at the end of the burst sets the balance right.
        QTRY_COMPARE(_w->credits_lbl->text(), QString("5 cr"));
        QTRY_COMPARE(_w->_balance.value_or(-1), qint64(5));
        QCOMPARE(_w->_reserved, qint64(0));
    }

    void the_same_player_twice() {
        set_credits(100);
        _server->control({{"slow_ms", 1000}});
        queue(3000003, "Jonas Costa");
        queue(3000003, "Jonas Costa");
        QCOMPARE(_w->footer->text(), QString("Jonas Costa is already in the queue."));
        QCOMPARE(_w->_jobs.size(), size_t(1));
        wait_burst_end();
        queue(3000003, "Jonas Costa");
        QCOMPARE(_w->_jobs.size(), size_t(2));
    }

    void clear_list_and_the_counts_over_bursts() {
        set_credits(1000);
        queue(3000004, "Ivan Duarte");
        wait_burst_end();
        _server->control({{"slow_ms", 3000}});
        queue(3000005, "Tomas Eriksen");
        queue(3000006, "Pedro Fonseca");
        QTRY_COMPARE_WITH_TIMEOUT(_w->_cooking, 2, 20000);
        // Clearing during a burst takes only the finished row.
        _w->clear_btn->click();
        QCOMPARE(_w->_jobs.size(), size_t(2));
        QCOMPARE(_w->footer->text(), QString("2 cooking · 0 done · 2 in flight"));
        QVERIFY(_w->reload_lbl->text().isEmpty());
        wait_burst_end();
        QCOMPARE(_w->reload_lbl->text(), i18n::tr("ov_done_reload"));

        // After Clear list, a burst of failures only: no end line.
        _w->_clear_list();
        QCOMPARE(_w->footer->text(), i18n::tr("ov_queue_empty"));
        _server->control({{"slow_ms", 0}, {"fail_next", {{"count", 2}, {"status", 500}}}});
        queue(3000007, "Kofi Garcia");
        queue(3000008, "Eric Holm");
        wait_burst_end();
        QCOMPARE(rows_in("failed"), 2);
        QVERIFY(_w->reload_lbl->text().isEmpty());
        QCOMPARE(_w->footer->text(), QString("0 cooking · 0 done · 2 failed"));
        const auto failed = _w->_jobs.begin()->second.status_lbl;
        QCOMPARE(failed->text(), QString("✗ failed"));
        QVERIFY2(failed->toolTip().contains("500"), qPrintable(failed->toolTip()));

        // The counts add up until the next Clear list.
        queue(3000009, "Nils Ibarra");
        wait_burst_end();
        QCOMPARE(_w->reload_lbl->text(), i18n::tr("ov_done_reload"));
        _server->control({{"fail_next", {{"count", 1}, {"status", 500}}}});
        queue(3000010, "Dario Jensen");
        wait_burst_end();
        QCOMPARE(_w->reload_lbl->text(), i18n::tr("ov_done_reload"));
        QCOMPARE(_w->footer->text(), QString("0 cooking · 1 done · 3 failed"));
    }

    void the_squad_scan_against_memory() {
        const QByteArray png = test_image::png(260, 310, Qt::darkGray);
        for (qint64 uid = 3000001; uid <= 3000022; ++uid) {
            _client->install(uid, png);
        }
        _w->_set_current(3000001, QString("Marco Alvarez"));
        _w->scan_btn->click();
        QCOMPARE(_w->scan_btn->text(), i18n::tr("ov_scanning"));
        QVERIFY(!_w->scan_btn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(_w->scan_btn->isEnabled(), 20000);
        QCOMPARE(_w->batch_btn->text(), QString("⚡ Generate 3 — Overlay Athletic"));
        QCOMPARE(_w->footer->text(), QString("Overlay Athletic: 3 need faces · 22 already have them"));
        QCOMPARE(_w->_pending, std::vector<qint64>({3000023, 3000024, 3000025}));
        // A second scan hides the first one's button until its own result.
        _w->scan_btn->click();
        QVERIFY(_w->batch_btn->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(_w->scan_btn->isEnabled(), 20000);
        QVERIFY(!_w->batch_btn->isHidden());
    }

    void a_squad_without_a_club_in_memory() {
        set_credits(25);
        _w->_refresh_balance();
        QTRY_COMPARE(_w->_balance.value_or(-1), qint64(25));
        // The user looks at the player's profile, whose club strip names the club.
        QCOMPARE(_game->send("show 3100001").value("shown").toInt(), 3100001);
        _w->_set_current(3100001, QString("Nacho Vidal"));
        _w->_scan_team();
        QTRY_VERIFY_WITH_TIMEOUT(_w->scan_btn->isEnabled(), 20000);
        QCOMPARE(_w->batch_btn->text(), QString("⚡ Generate 11 — team"));
        QCOMPARE(_w->footer->text(), QString("team: 11 need faces · 0 already have them"));
        // The club comes off the game window instead.
        QCOMPARE(_w->_squad_club.value_or("(none)"), QString("Real Madrid"));

        // 25 credits at 6 a face: the first four in squad order.
        _w->batch_btn->click();
        QCOMPARE(_w->footer->text(), QString("Queued 4 (all you can afford) · 7 need more credits."));
        QVERIFY(_w->buy_btn->isVisibleTo(_w.get()));
        std::vector<qint64> queued;
        for (const auto& [id, e] : _w->_jobs) {
            queued.push_back(e.uid);
        }
        QCOMPARE(queued, std::vector<qint64>({3100001, 3100002, 3100003, 3100004}));
        QCOMPARE(_w->_jobs.begin()->second.name_lbl->text(), QString("UID 3100001"));
        wait_burst_end();
        QCOMPARE(rows_in("done"), 4);
        QCOMPARE(_w->_jobs.begin()->second.name_lbl->text(), QString("Nacho Vidal"));
        const std::string body = _server->requests("/generate").back()["body"].get<std::string>();
        QVERIFY2(body.find("white") != std::string::npos, body.c_str());
    }

    void members_in_flight_are_not_queued_twice() {
        set_credits(1000);
        _server->control({{"slow_ms", 1500}});
        _w->_set_current(3100011, QString("Carlos Herrera"));
        _w->_scan_team();
        QTRY_VERIFY_WITH_TIMEOUT(_w->scan_btn->isEnabled(), 20000);
        QCOMPARE(_w->_pending.size(), size_t(11));
        _w->_refresh_balance();
        QTRY_COMPARE(_w->_balance.value_or(-1), qint64(1000));
        _w->gen_btn->click();  // the current member, on its own
        _w->batch_btn->click();
        QCOMPARE(_w->footer->text(), QString("Queued 10 players — generating…"));
        QCOMPARE(_w->_jobs.size(), size_t(11));
    }

    void pick_from_the_loaded_players() {
        _w->show_overlay();
        QString title;
        // The picker is modal: searched and chosen once it is up.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) {
                return;
            }
            poll.stop();
            title = d->windowTitle();
            auto* search = d->findChild<QLineEdit*>();
            search->setText("rossi");
            QTest::keyClick(search, Qt::Key_Return);
        });
        poll.start(50);
        _w->pick_btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(_w->pick_btn->isEnabled(), 30000);
        QCOMPARE(title, QString("Pick a player"));
        QCOMPARE(_w->current_uid.value_or(0), qint64(3000018));
        QCOMPARE(_w->current_name.value_or(""), QString("Bruno Rossi"));
        QCOMPARE(_w->pick_btn->text(), "👤 " + i18n::tr("ov_pick_player"));
    }

    void following_the_game_through_its_profiles() {
        _w->show_overlay();
        QCOMPARE(_game->send("open 3000005").value("opened").toInt(), 3000005);
        QTRY_COMPARE_WITH_TIMEOUT(_w->current_uid.value_or(0), qint64(3000005), 6000);
        QVERIFY2(_w->viewing->text().contains("Tomas Eriksen"), qPrintable(_w->viewing->text()));
        // A click on the first name of the game's squad list opens that profile.
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", "120", "372", "click", "1"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(_w->current_uid.value_or(0), qint64(3000001), 6000);
        QVERIFY2(_w->viewing->text().contains("Marco Alvarez"), qPrintable(_w->viewing->text()));
        // Read player finds the same person through the bridge.
        _w->_set_current(7, QString("Someone"));
        _w->detect_btn->click();
        QVERIFY(!_w->detect_btn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(_w->detect_btn->isEnabled(), 20000);
        QCOMPARE(_w->current_uid.value_or(0), qint64(3000001));
    }

    // Stop in a burst of ten: the two waiting for a slot are skipped at once,
    // the eight at the service are paid for and installed, and the overlay
    // ends idle with a line that says so.
    void stop_during_a_burst_of_ten() {
        set_credits(1000);
        _server->control({{"slow_ms", 2500}});
        for (int i = 0; i < 10; ++i) {
            queue(3000001 + i, QString("Player %1").arg(i + 1));
        }
        QVERIFY(_w->stop_btn->isVisibleTo(_w.get()));
        QTRY_COMPARE_WITH_TIMEOUT(_w->_cooking, 8, 20000);
        _w->stop_btn->click();
        QCOMPARE(rows_in("skipped"), 2);
        QCOMPARE(_w->footer->text(), i18n::tr("ov_stopping", {{"n", "8"}}));
        QVERIFY(!_w->stop_btn->isEnabled());
        wait_burst_end();
        QCOMPARE(rows_in("done"), 8);
        QCOMPARE(_server->requests("/generate").size(), size_t(8));
        QCOMPARE(_client->count_generated(), 8);
        QCOMPARE(_w->reload_lbl->text(), i18n::tr("ov_stopped", {{"done", "8"}, {"sk", "2"}}));
        QVERIFY(_w->stop_btn->isHidden());
        QVERIFY(!_w->buy_btn->isVisibleTo(_w.get()));
        QTRY_VERIFY(!_w->busy());
        // The next click starts afresh.
        queue(3000011, "After The Stop");
        QVERIFY(!_w->_shared->stop);
        wait_burst_end();
        QCOMPARE(rows_in("done"), 9);
    }

    // Closing the application while the service makes faces: the question,
    // then either every face at the service installed, or every image that
    // arrives kept in the face library; nothing waiting is sent any more.
    void closing_during_a_burst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("waits");
        QTest::newRow("wait") << i18n::tr("quit_wait") << true;
        QTest::newRow("quit anyway") << i18n::tr("quit_anyway") << false;
    }
    void closing_during_a_burst() {
        QFETCH(QString, answer);
        QFETCH(bool, waits);
        set_credits(1000);
        _server->control({{"slow_ms", 2500}});
        MainWindow main;
        main._enter_mini();
        MiniWidget* m = main._mini.get();
        for (int i = 0; i < 10; ++i) {
            m->_set_current(3000011 + i, QString("Player %1").arg(i + 1));
            m->gen_btn->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m->_cooking, 8, 20000);
        const int before = library_images(*_client);
        const int installed_before = _client->count_generated();
        QString asked;
        answer_box(answer, &asked);
        QVERIFY(main._settle_before_quit());
        QCOMPARE(asked, i18n::tr("quit_busy_msg", {{"n", "8"}}));
        QCOMPARE(rows_in("skipped", m), 2);
        if (waits) {
            QCOMPARE(m->_outstanding, 0);
            QCOMPARE(rows_in("done", m), 8);
            QCOMPARE(_client->count_generated() - installed_before, 8);
            // The main window shows what the burst left.
            QTRY_VERIFY(main.credits_lbl->text().startsWith("952"));
        } else {
            QVERIFY(m->_outstanding > 0);
            // The process would end here; the images the service delivers
            // meanwhile are in the face library before anything else is done.
            QTRY_VERIFY_WITH_TIMEOUT(m->_outstanding == 0, 20000);
        }
        QCOMPARE(_server->requests("/generate").size(), size_t(8));
        QCOMPARE(library_images(*_client) - before, 8);
    }

    // A slow service and the game's window read for the club: the interface
    // keeps answering through the scan and the batch's balance read.
    void the_scan_and_the_batch_leave_the_interface_responsive() {
        set_credits(25);
        _server->control({{"slow_ms", 1500}});
        QCOMPARE(_game->send("show 3100001").value("shown").toInt(), 3100001);
        _w->_set_current(3100001, QString("Nacho Vidal"));
        // The profile is on screen before the clock starts, so the scan does read it.
        QTRY_VERIFY_WITH_TIMEOUT(_client->_ocr_club_name().has_value(), 15000);
        Heartbeat beat;
        _w->_scan_team();
        QTRY_VERIFY_WITH_TIMEOUT(_w->scan_btn->isEnabled(), 20000);
        QCOMPARE(_w->_squad_club.value_or("(none)"), QString("Real Madrid"));
        // No balance read yet: the batch reads it first, and queues when it
        // knows. The click returns at once, not after the service's answer
        // (a read on this thread would also run queued reports inside it).
        QElapsedTimer click;
        click.start();
        _w->batch_btn->click();
        QVERIFY2(click.elapsed() < 100, qPrintable(QString::number(click.elapsed())));
        QVERIFY(_w->_jobs.empty());
        QTRY_COMPARE_WITH_TIMEOUT(_w->_jobs.size(), size_t(4), 10000);
        QCOMPARE(_w->_balance.value_or(-1), qint64(25));
        QVERIFY(_w->buy_btn->isVisibleTo(_w.get()));
        QVERIFY2(beat.worst() < 100, qPrintable(QString::number(beat.worst())));
        wait_burst_end();
    }

    // A purchase made from the overlay: the main window watches the store,
    // and the credits it sees reach the overlay, which then no longer says
    // that they ran out.
    void a_purchase_from_the_overlay_updates_its_credits() {
        set_credits(0);
        UrlSink sink;
        QDesktopServices::setUrlHandler("http", &sink, "open");
        MainWindow main;
        main._poll_interval_ms = 300;
        main._enter_mini();
        MiniWidget* m = main._mini.get();
        QTRY_COMPARE(m->credits_lbl->text(), QString("0 cr"));
        m->_set_current(3000001, QString("Marco Alvarez"));
        m->gen_btn->click();
        QCOMPARE(m->footer->text(), QString("Out of credits — a Mini face costs 6cr."));
        answer_box("OK");
        m->buy_btn->click();
        QCOMPARE(sink.opened.size(), 1);
        QVERIFY(sink.opened.first().contains(QString("uid=") + WALLET));
        // The overlay's own read after the purchase has seen the empty wallet:
        // what follows comes through the main window's watch of the store.
        QTRY_VERIFY(std::all_of(m->_credit_threads.begin(), m->_credit_threads.end(),
                                [](const QPointer<QThread>& t) { return t.isNull() || !t->isRunning(); }));
        set_credits(100);  // paid in the browser
        QTRY_COMPARE_WITH_TIMEOUT(m->credits_lbl->text(), QString("100 cr"), 10000);
        QVERIFY(!m->buy_btn->isVisibleTo(m));
        QCOMPARE(m->footer->text(), i18n::tr("ov_queue_empty"));
        QVERIFY(main.credits_lbl->text().startsWith("100"));
        QDesktopServices::unsetUrlHandler("http");
    }

    // The wallet restored back and forth while a burst reads it: every face
    // is charged to the wallet it was asked with.
    void a_wallet_change_during_a_burst_does_not_tear() {
        const char* other = "u_OTHERotherOTHER1";
        _server->control({{"credits", {{WALLET, 1000}, {other, 1000}}}, {"slow_ms", 800}});
        for (int i = 0; i < 6; ++i) {
            queue(3000001 + i, QString("Player %1").arg(i + 1));
        }
        for (int i = 0; i <= 20; ++i) {
            _client->set_wallet_id(QString::fromLatin1(i % 2 == 0 ? other : WALLET));
            QTest::qWait(15);
        }
        queue(3000007, "Asked Later");
        wait_burst_end();
        QCOMPARE(rows_in("done"), 7);
        std::map<std::string, int> charged;
        for (const ojson& r : _server->requests("/generate")) {
            ++charged[ojson::parse(r["body"].get<std::string>())["user_id"].get<std::string>()];
        }
        QCOMPARE(charged, (std::map<std::string, int>{{WALLET, 6}, {other, 1}}));
    }
};

QTEST_MAIN(TstOverlayBurst)
#include "tst_overlay_burst.moc"
