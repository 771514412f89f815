// The setup wizard's ways through: detection found or not, the wrong-folder
// path, the folder check, the preference rows and the onboarded flag.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

#include "client/api_client.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "install/fm_paths.h"
#include "onboarding/onboarding.h"
#include "temp_user_dirs.h"

// Drives a SetupWizard directly through its underscore members, in temporary user folders with a
// real VisarroClient. init() gives each test new folders, a WINEPREFIX below them and a new
// client, and cleanup() takes them down in reverse. A test first lays out the disk state it needs
// (a data folder, a saved override, a user.reg), then builds the wizard, because several texts are
// read at construction. From there it clicks a button found by its translated text or calls a step
// such as _apply_pick(), and checks labels, page index, saved override or the onboarded flag.
class TstSetupWizard : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::unique_ptr<VisarroClient> _client;

    // Returns the game's data folder below the temporary root. The games folder is made in both
    // cases; graphics/faces exists only with with_graphics, which is what the two found_folder
    // rows differ in.
    QString make_data_dir(bool with_graphics) {
        const QString dir = _dirs->root() + "/profile/Documents/Sports Interactive/Football Manager 26";
        QDir().mkpath(dir + "/games");
        if (with_graphics) {
            QDir().mkpath(dir + "/graphics/faces");
        }
        return dir;
    }

    // Waits up to ten seconds for the title to leave the searching text, so that text must already
    // be there when _start_detection() returns. A timeout records a failure but returns only from
    // this helper, and the calling test goes on to its next line.
    void detect(SetupWizard& w) {
        w._start_detection();
        QTRY_VERIFY_WITH_TIMEOUT(w._find_title->text() != i18n::tr("ob_finding"), 10000);
    }

    // Matches on the translated text, so it works in whichever language is active. The first match
    // wins and a missing button gives nullptr, which callers that click at once do not check.
    QPushButton* button(QWidget* in, const QString& key) {
        for (auto* b : in->findChildren<QPushButton*>()) {
            if (b->text() == i18n::tr(key)) {
                return b;
            }
        }
        return nullptr;
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        // Only the variable is set here. Tests that need a prefix with something in it create the
        // files or folders below pfx themselves.
        qputenv("WINEPREFIX", QFile::encodeName(_dirs->root() + "/pfx"));
        _client = std::make_unique<VisarroClient>();
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _client.reset();
        _dirs.reset();
    }

    void skip_sets_the_flag_and_closing_does_not() {
        {
            // The inner scope destroys this wizard before the second one is built on the same
            // client, so the two ways of leaving do not overlap.
            SetupWizard w(*_client);
            w.show();
            w.close();
            QVERIFY(!_client->get_flag("onboarded"));
        }
        SetupWizard w(*_client);
        w.show();
        // The search is limited to page 0 because the detection page can hold a button with the
        // same ob_skip text.
        button(w._stack->widget(0), "ob_skip")->click();
        QVERIFY(_client->get_flag("onboarded"));
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void found_folder_data() {
        QTest::addColumn<bool>("graphics");
        QTest::addColumn<QString>("body_key");
        QTest::newRow("with graphics") << true << "ob_found_pack";
        QTest::newRow("without graphics") << false << "ob_found_new";
    }
    void found_folder() {
        QFETCH(bool, graphics);
        QFETCH(QString, body_key);
        const QString dir = make_data_dir(graphics);
        // Saved before the wizard exists, so that detection has this folder to find and the
        // wrong-folder click has a choice to forget.
        fm_paths::save_override(dir);
        SetupWizard w(*_client);
        detect(w);
        QCOMPARE(w._find_title->text(), i18n::tr("ob_found_title"));
        QCOMPARE(w._find_body->text(), i18n::tr(body_key));
        // Canonical paths make links and separators compare equal. The folder exists, so neither
        // side is compared as an empty string.
        QCOMPARE(QDir(w._find_folder->text()).canonicalPath(), QDir(dir).canonicalPath());
        // "That's not the right one" forgets the saved choice at once.
        button(w._find_buttons, "ob_wrong_folder")->click();
        QCOMPARE(w._stack->currentIndex(), 2);
        QVERIFY(!fm_paths::load_override().has_value());
        QVERIFY(!w.data_dir.has_value());
    }

    void detection_runs_one_at_a_time() {
        SetupWizard w(*_client);
        _DetectThread* still_running = new _DetectThread();
        QSemaphore gate;
        // A detection that has not ended yet: held until the test lets it go.
        connect(
            still_running, &QThread::started, still_running, [&gate] { gate.acquire(); }, Qt::DirectConnection);
        // QThread emits started from the new thread before run(), and the direct connection runs
        // the lambda there. The thread therefore counts as running while it blocks on the gate.
        still_running->start();
        w._detect = still_running;
        // Page 3 serves as a marker: if the second start went ahead, it would not leave both this
        // page and the _detect pointer untouched.
        w._stack->setCurrentIndex(3);
        w._start_detection();
        QCOMPARE(w._detect.data(), still_running);
        QCOMPARE(w._stack->currentIndex(), 3);
        gate.release();
        // The thread must have ended before it is deleted, and before the gate its lambda refers
        // to goes out of scope.
        still_running->wait();
        delete still_running;
    }

    void nothing_found_offers_two_ways() {
        SetupWizard w(*_client);
        detect(w);
        QCOMPARE(w._find_title->text(), i18n::tr("ob_notfound_title"));
        // The click swaps the content of _find_buttons, so the next two lookups search the same
        // container for the new pair.
        button(w._find_buttons, "ob_notfound_notlaunched")->click();
        QCOMPARE(w._find_title->text(), i18n::tr("ob_launch_title"));
        QVERIFY(button(w._find_buttons, "ob_look_again") != nullptr);
        QVERIFY(button(w._find_buttons, "ob_skip") != nullptr);
    }

    void folder_pick_is_checked_and_corrected() {
        const QString dir = make_data_dir(true);
        SetupWizard w(*_client);
        // The pick is two levels too deep: "…/Football Manager 26/graphics/faces" is corrected to
        // "…/Football Manager 26", and that parent is what gets saved as the override.
        w._apply_pick(dir + "/graphics/faces");
        QVERIFY2(!w._pick_continue->isHidden(), qPrintable(w._pick_status->text()));
        QCOMPARE(w._pick_status->text(), QString::fromUtf8("✓ ") + i18n::tr("verify_ok") + "\n" + *w.data_dir);
        QCOMPARE(QDir(*fm_paths::load_override()).canonicalPath(), QDir(dir).canonicalPath());

        const QString install = _dirs->root() + "/steamapps/common/Football Manager 26";
        // The install folder has the same name as the data folder, so the name alone cannot tell
        // them apart; here it holds fm.exe. The refusal must also hide the Continue button that
        // the first pick had shown.
        TempUserDirs::write(install + "/fm.exe", "MZ");
        w._apply_pick(install);
        QCOMPARE(w._pick_status->text(), i18n::tr("verify_install_dir"));
        QVERIFY(w._pick_continue->isHidden());
    }

    void preference_rows() {
        // Only the Demo key: whichever edition may run on this machine, it is the one read.
        const QByteArray full = TempUserDirs::read(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-reg/user.reg"));
        const qsizetype demo = full.indexOf("[Software\\\\Sports Interactive\\\\Football Manager 26 Demo]");
        QVERIFY(demo > 0);
        // Cuts one key out of the sample, from its header to the blank line after it. With the
        // header at 100 and the blank line at 340 the length is 340 - 100 + 2 = 242, the 2 keeping
        // both line breaks. The file must be in place before the wizard, whose rows are checked
        // right after construction.
        TempUserDirs::write(_dirs->root() + "/pfx/user.reg",
                            "WINE REGISTRY Version 2\n\n" + full.mid(demo, full.indexOf("\n\n", demo) - demo + 2));
        SetupWizard w(*_client);
        QCOMPARE(w._rows["newgen_portraits"]->text(), QString::fromUtf8("•  Pre-generated newgen portraits"));
        QCOMPARE(w._rows["regenerate_images"]->text(), QString::fromUtf8("✓  Regenerate images (allow custom faces)"));
        QCOMPARE(w._rows["show_unique_ids"]->text(), QString::fromUtf8("✓  Show Unique IDs in Title Bar"));
        QCOMPARE(w._summary->text(), i18n::tr("ob_toggles_fix"));
        w._enable_all();
        QCOMPARE(w._summary->text(), i18n::tr("ob_autoenable_done"));
        w._refresh_toggles();
        QCOMPARE(w._summary->text(), QString::fromUtf8("✓ ") + i18n::tr("ob_toggles_ok"));
    }

    void preferences_without_a_key() {
        // A well-formed registry file without the game's key, so there is nothing to read and
        // nothing to switch on: the rows keep their bullet after _enable_all().
        TempUserDirs::write(_dirs->root() + "/pfx/user.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
        SetupWizard w(*_client);
        QCOMPARE(w._summary->text(), i18n::tr("ob_toggles_none"));
        w._enable_all();
        QCOMPARE(w._rows["show_unique_ids"]->text(), QString::fromUtf8("•  Show Unique IDs in Title Bar"));
        // The reason follows: the game has saved no settings yet.
        QCOMPARE(w._summary->text(),
                 i18n::tr("ob_autoenable_fail") + "\n" +
                     i18n::tr("prefs_err_no_key", {{"file", QDir::toNativeSeparators(_dirs->root() + "/pfx/user.reg")},
                                                   {"prefix", QDir::toNativeSeparators(_dirs->root() + "/pfx")}}));
    }

    void pick_page_under_wine_names_the_prefix() {
        const QString docs = _dirs->root() + "/pfx/drive_c/users/steamuser/Documents";
        // Made before the wizard, since the hint naming this folder is read straight after
        // construction.
        QDir().mkpath(docs);
        SetupWizard w(*_client);
        const QString hint = w._pick_hint->text();
        QVERIFY2(hint.startsWith(i18n::tr("ob_pick_hint")), qPrintable(hint));
        QVERIFY2(
            hint.endsWith(i18n::tr("ob_pick_hint_prefix", {{"prefix", _dirs->root() + "/pfx"}, {"documents", docs}})),
            qPrintable(hint));
        // The folder dialog opens in the prefix's Documents until a folder is known.
        QCOMPARE(w._browse_start(), docs);
        w._apply_pick(_dirs->root() + "/pfx");
        QVERIFY(w._pick_continue->isHidden());  // no game folder in it yet
        QDir().mkpath(docs + "/Sports Interactive/Football Manager 26");
        // This pick is too high rather than too deep: from drive_c the wizard finds the game
        // folder further down, and browsing then starts there.
        w._apply_pick(_dirs->root() + "/pfx/drive_c");
        QVERIFY(!w._pick_continue->isHidden());
        QCOMPARE(w._browse_start(), docs + "/Sports Interactive/Football Manager 26");
    }

    void done_page_finishes() {
        SetupWizard w(*_client);
        w.show();
        // Jumps straight to the last page. Finishing and skipping both set the flag; the dialog
        // result is what tells them apart.
        w._stack->setCurrentIndex(4);
        button(w._stack->widget(4), "ob_done_btn")->click();
        QVERIFY(_client->get_flag("onboarded"));
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TstSetupWizard)
#include "tst_setup_wizard.moc"
