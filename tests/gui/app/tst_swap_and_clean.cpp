// Swapping a saved face back in and the clean start: the three sort orders
// with their ties and nameless entries, the search, the variant grid, "✓ Use
// this" with its question, both confirmations of the purge, and the face
// doctor's dialog with its fixes.
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/main_app.h"
#include "app/swap_dialog.h"
#include "client/api_client.h"
#include "common/user_paths.h"
#include "gui_helpers.h"
#include "i18n/i18n.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "temp_user_dirs.h"
#include "test_image.h"
#include "ui/doctor_dialog.h"

namespace {

// Tests the swap dialog, the purge of installed faces and the doctor dialog, each in its own class
// that main runs in turn under one QApplication. Before a test, init sets up temporary user
// folders, and the tests put saved faces, game folders or pack files below them. The code under
// test is driven through its widgets and methods, and the outcome is read from labels, lists and
// the client's count of generated faces. Modal boxes block their caller, so a DialogAnswers with
// the replies must exist before the call that opens them; its titles and texts then tell which
// boxes came up.
QByteArray png(Qt::GlobalColor colour) {
    return test_image::png(52, 62, colour);
}

// A saved face as the face library names it.
void save_face(const QString& file, Qt::GlobalColor colour = Qt::darkRed) {
    // The id, the name and the timestamp are read back from the file name:
    // 2000123_Kevin_De_Bruyne_20250101-101010.png is listed as Kevin De Bruyne, and an empty name,
    // as in 555__20250101-101010.png, is listed as UID 555.
    TempUserDirs::write(user_paths::face_library_dir() + QLatin1Char('/') + file, png(colour));
}

// A game data folder with a graphics folder, chosen as the install target.
void make_game_folder(const QString& root) {
    // The folder lies below the test's temporary root, so installs and the purge work there and
    // not on a game of the machine the test runs on.
    const QString data = root + "/profile/Documents/Sports Interactive/Football Manager 26";
    QDir().mkpath(data + "/graphics");
    fm_paths::save_override(data);
}

// Builds sort input in memory, without files. A row is an id, a name that may be absent, and a
// timestamp; an empty timestamp gives a player without variants.
swap_dialog::Entries entries(const QList<std::tuple<qint64, std::optional<QString>, QString>>& rows) {
    swap_dialog::Entries out;
    for (const auto& [id, name, ts] : rows) {
        face_library::GeneratedPlayer p;
        p.name = name;
        if (!ts.isEmpty()) {
            // The path only fills the field: the sort is expected to go by names and timestamps,
            // so no picture has to exist.
            p.variants.append({QStringLiteral("/nowhere.png"), ts});
        }
        out.append({id, p});
    }
    return out;
}

// Reduces a sorted list to its ids, so one comparison checks the whole order and a failure
// concerns plain numbers.
QList<qint64> ids(const swap_dialog::Entries& sorted) {
    QList<qint64> out;
    for (const auto& e : sorted) {
        out << e.first;
    }
    return out;
}

}  // namespace

class TstSwapDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    // Shared with the dialogs under test. A pointer to const is enough for them, even for
    // installing a face.
    std::shared_ptr<const VisarroClient> _client;

    // Reads the message the dialog puts in the top left cell when it has no variants to show. The
    // cell must be filled; if it holds something other than a label, the result is an empty string
    // and the comparison fails.
    static QString grid_message(const SwapDialog& d) {
        auto* l = qobject_cast<QLabel*>(d._grid->itemAtPosition(0, 0)->widget());
        return l != nullptr ? l->text() : QString();
    }

private slots:
    void init() {
        // The temporary folders come before the client and, in cleanup, go after it, so the client
        // does not outlive the folders it works with.
        _dirs = std::make_unique<TempUserDirs>();
        _client = std::make_shared<VisarroClient>();
    }
    void cleanup() {
        _client.reset();
        _dirs.reset();
    }

    void sort_orders_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<qint64>>("order");
        // 1 and 4 tie on the last name; 5 has no name, 6 a blank one; 3 is
        // named by one word; 2 has no variants.
        QTest::newRow("first name") << "first" << QList<qint64>{4, 1, 2, 3, 5, 6};
        // Bruno sorts before Bruyne, so 2 leads. The tie of 4 and 1 is settled by the first name,
        // Bruno before kevin, although 1 comes first in the input. The nameless 5 and 6 stay at
        // the end.
        QTest::newRow("last name") << "last" << QList<qint64>{2, 4, 1, 3, 5, 6};
        // Here a missing name does not matter: 5 leads with the latest timestamp. Equal timestamps
        // keep the input order, 1 before 6 and 3 before 4, and 2 comes last because it has no
        // variant to date it.
        QTest::newRow("newest first") << "date" << QList<qint64>{5, 1, 6, 3, 4, 2};
    }
    void sort_orders() {
        QFETCH(QString, mode);
        QFETCH(QList<qint64>, order);
        // The lower-case kevin is deliberate input: by character code it would sort after Pele,
        // but the expected first-name order puts it between Bruno and Luka, so case must not
        // count.
        const auto list = entries({
            {1, QString("kevin De Bruyne"), "20250301-120000"},
            {2, QString("Luka Bruno"), ""},
            {3, QString("Pele"), "20250101-000000"},
            {4, QString("Bruno De Bruyne"), "20250101-000000"},
            {5, std::nullopt, "20251231-235959"},
            {6, QString("  "), "20250301-120000"},
        });
        QCOMPARE(ids(swap_dialog::_sorted(list, mode)), order);
    }

    void no_saved_faces() {
        SwapDialog d(_client, nullptr);
        QCOMPARE(d.windowTitle(), QString("Swap installed portraits"));
        // With nothing to search or sort both controls are off, and the grid explains why it is
        // empty.
        QVERIFY(!d._search->isEnabled() && !d._sort->isEnabled());
        QCOMPARE(grid_message(d), QString("No generated faces found yet.\nGenerate some, then come back."));
    }

    void search_keeps_the_selection() {
        save_face("2000123_Kevin_De_Bruyne_20250101-101010.png");
        save_face("1000004_Erling_Haaland_20250101-101010.png");
        save_face("1000004_Erling_Haaland_20250202-101010.png");
        save_face("372000_Pele_20250101-101010.png");
        save_face("555__20250101-101010.png");
        SwapDialog d(_client, nullptr);
        // The number in brackets counts the variants: the two Haaland files make one row. The
        // nameless player comes last here too.
        QCOMPARE(rows(d._list),
                 (QStringList{"Erling Haaland   (2)", "Kevin De Bruyne   (1)", "Pele   (1)", "UID 555   (1)"}));
        d._list->setCurrentRow(2);  // Pele
        // The blanks around the text are ignored, and the digits may stand anywhere in the id:
        // 2000 matches 2000123 and also 372000, which is Pele's.
        d._search->setText(" 2000 ");
        QCOMPARE(rows(d._list), (QStringList{"Kevin De Bruyne   (1)", "Pele   (1)"}));
        // Pele moves from row 2 to row 1, so the selection has to follow the player and not the
        // row number.
        QCOMPARE(d._list->currentItem()->text(), QString("Pele   (1)"));
        // A nameless player is found by the UID label he is listed under, whatever the case of the
        // letters typed.
        d._search->setText("uid 5");
        QCOMPARE(rows(d._list), QStringList{"UID 555   (1)"});
        d._search->setText("nobody");
        QCOMPARE(d._list->count(), 0);
        QCOMPARE(grid_message(d), QString("No players match your search."));
        d._search->setText("");
        QCOMPARE(d._list->count(), 4);
        // The search without a match left no player selected, so the full list starts again at its
        // first row.
        QCOMPARE(d._list->currentRow(), 0);
        d._list->setCurrentRow(2);
        d._search->clear();
        // The sort is chosen by the data of its entry, not by its text or position, so neither a
        // translation nor a new entry in the box disturbs the test.
        d._sort->setCurrentIndex(d._sort->findData("last"));
        // Haaland and De Bruyne change places, which proves the list was sorted anew, while Pele
        // stays selected.
        QCOMPARE(rows(d._list),
                 (QStringList{"Kevin De Bruyne   (1)", "Erling Haaland   (2)", "Pele   (1)", "UID 555   (1)"}));
        QCOMPARE(d._list->currentItem()->text(), QString("Pele   (1)"));
    }

    void seven_variants_in_rows_of_three() {
        for (int i = 1; i <= 7; ++i) {
            // The counter is the last digit of the day, so the files run from 20250101 to 20250107
            // and file 7 is the newest.
            save_face(QStringLiteral("2000123_Kevin_De_Bruyne_2025010%1-101010.png").arg(i));
        }
        SwapDialog d(_client, nullptr);
        d.show();
        QCOMPARE(d._grid->rowCount(), 3);
        // Cells in reading order. Seven variants fill two rows of three and the first cell of a
        // third.
        const QList<QPair<int, int>> cells = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
        for (int n = 0; n < cells.size(); ++n) {
            QLayoutItem* item = d._grid->itemAtPosition(cells[n].first, cells[n].second);
            QVERIFY2(item != nullptr, qPrintable(QString::number(n)));
            const auto labels = item->widget()->findChildren<QLabel*>();
            // The label shows the timestamp with a blank for the dash. Cell 0 expects 7 - 0, so
            // 20250107 101010, and cell 6 expects 20250101 101010.
            QCOMPARE(labels[1]->text(), QStringLiteral("2025010%1 101010").arg(7 - n));  // newest top left
            QCOMPARE(labels[0]->objectName(), QString("preview"));
            // The preview is bounded in both directions, so a large picture cannot stretch its
            // cell.
            QVERIFY(labels[0]->pixmap().width() <= 150 && labels[0]->pixmap().height() <= 180);
        }
        // The cell after the seventh variant must stay empty.
        QVERIFY(d._grid->itemAtPosition(2, 1) == nullptr);
    }

    void use_this_installs_and_asks() {
        make_game_folder(_dirs->root());
        save_face("2000123_Kevin_De_Bruyne_20250101-101010.png");
        save_face("2000123_Kevin_De_Bruyne_20250102-101010.png");
        TempUserDirs::write(user_paths::face_library_dir() + "/1000004_Broken_20250101-101010.png", "not an image");
        SwapDialog d(_client, nullptr);
        d.show();
        // The player named Broken sorts before Kevin, so Kevin is in row 1.
        d._list->setCurrentRow(1);  // Kevin
        {
            // No declines the question asked after the swap, and the dialog then stays open. The
            // block ends this set of answers before the next one is set up.
            DialogAnswers answers({DialogAnswers::press(QMessageBox::No)});
            // Cell (0, 1) holds the older of the two variants, as the newest is top left, so a
            // face other than the first one is installed.
            d._grid->itemAtPosition(0, 1)->widget()->findChild<QPushButton*>()->click();
            QCOMPARE(answers.titles, QStringList{"Swapped"});
            QVERIFY2(answers.texts[0].startsWith("Installed as 2000123"), qPrintable(answers.texts[0]));
            QVERIFY(answers.texts[0].endsWith("Restart FM26 to see the swapped face."));
        }
        QCOMPARE(_client->count_generated(), 1);
        QVERIFY(d.isVisible());

        // The file has a valid name but no image data, so it is listed like any other and fails
        // only when it is installed.
        d._list->setCurrentRow(0);  // the broken file
        DialogAnswers failure({DialogAnswers::press(QMessageBox::Ok)});
        d._grid->itemAtPosition(0, 0)->widget()->findChild<QPushButton*>()->click();
        QCOMPARE(failure.titles, QStringList{"Swap failed"});
    }
};

class TstCleanStart : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void nothing_to_remove_asks_nothing() {
        make_game_folder(_dirs->root());
        MainWindow w;
        // One answer is enough: with no generated face installed, a notice takes the place of both
        // confirmations.
        DialogAnswers answers({DialogAnswers::press(QMessageBox::Ok)});
        w.clean_start();
        QCOMPARE(answers.titles, QStringList{"Clean start"});
        QCOMPARE(answers.texts,
                 QStringList{QString::fromUtf8("No AI-generated faces are installed — nothing to remove.")});
    }

    void confirmations_data() {
        QTest::addColumn<bool>("first_yes");
        QTest::addColumn<std::optional<QString>>("typed");  // absent: Cancel
        QTest::addColumn<bool>("purged");
        QTest::addColumn<QString>("status");
        const QString cancelled = "Clean start cancelled (confirmation not entered).";
        const QString done = "Clean start: purged 2 generated faces.";
        QTest::newRow("first box declined") << false << std::optional<QString>() << false << "Clean start cancelled.";
        // Only the typed word decides after the first Yes. Cancel, an empty text and PURGED, which
        // merely begins with the word, remove nothing; case and surrounding blanks are forgiven.
        QTest::newRow("typed box cancelled") << true << std::optional<QString>() << false << cancelled;
        QTest::newRow("nothing typed") << true << std::optional<QString>("") << false << cancelled;
        QTest::newRow("one more letter") << true << std::optional<QString>("PURGED") << false << cancelled;
        QTest::newRow("PURGE") << true << std::optional<QString>("PURGE") << true << done;
        QTest::newRow("lower case, blanks") << true << std::optional<QString>("  purge   ") << true << done;
    }
    void confirmations() {
        QFETCH(bool, first_yes);
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, purged);
        QFETCH(QString, status);
        make_game_folder(_dirs->root());
        MainWindow w;
        // A failed install throws. Catching it here fails the row with the reason, before the
        // purge is tried on an incomplete set.
        try {
            w.client().install(2000123, png(Qt::darkRed));
            w.client().install(1000004, png(Qt::darkBlue));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(w.client().count_generated(), 2);

        // Answers are used in the order in which boxes appear: the question, the typed word, the
        // closing notice. A row that stops early leaves the rest unused.
        QList<DialogAnswers::Answer> steps = {DialogAnswers::press(first_yes ? QMessageBox::Yes : QMessageBox::Cancel),
                                              typed ? DialogAnswers::type(*typed) : DialogAnswers::reject(),
                                              DialogAnswers::press(QMessageBox::Ok)};
        DialogAnswers answers(steps);
        w.clean_start();
        QCOMPARE(w.status->text(), status);
        QCOMPARE(w.client().count_generated(), purged ? 0 : 2);
        // value() gives an empty string for a box that never came, so the comparison fails cleanly
        // where an index would run past the end of the list.
        QCOMPARE(answers.titles.value(0), QString("Clean start — remove ALL generated faces?"));
        QVERIFY(answers.texts.value(0).startsWith("This permanently removes all 2 AI-generated faces"));
        if (first_yes) {
            QCOMPARE(answers.titles.value(1), QString("Final confirmation"));
            QCOMPARE(answers.texts.value(1), QString("To remove 2 generated faces, type  PURGE  and press OK:"));
        }
        if (purged) {
            QCOMPARE(answers.titles.value(2), QString("Clean start complete"));
            QVERIFY2(answers.texts.value(2).startsWith("Removed 2 config entries and deleted 2 image files."),
                     qPrintable(answers.texts.value(2)));
        } else {
            // A cancelled purge ends without a closing notice: one box if the first was declined,
            // two if the typed word was not accepted.
            QCOMPARE(answers.titles.size(), first_yes ? 2 : 1);
        }
    }
};

class TstDoctorDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::shared_ptr<const VisarroClient> _client;

    // Rows are found by object name, docRow_ plus the code of the check. They are looked up anew
    // for each question, because a new check can change what a row holds.
    static QFrame* row(const DoctorDialog& d, const QString& code) { return d.findChild<QFrame*>("docRow_" + code); }
    static QString mark(const DoctorDialog& d, const QString& code) {
        auto* r = row(d, code);
        return r != nullptr ? r->findChild<QLabel*>("docMark")->text() : QString();
    }
    // Gives null when the row offers no button, which is how a test sees that nothing is left to
    // fix.
    static QPushButton* action(const DoctorDialog& d, const QString& code) {
        auto* r = row(d, code);
        return r != nullptr ? r->findChild<QPushButton*>() : nullptr;
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        const QString data = _dirs->root() + "/Games/Sports Interactive/Football Manager 26";
        QDir().mkpath(data + "/games");
        fm_paths::save_override(data);
        // The pack maps person 123 only, so the mapping check has a readable file to look in but
        // finds neither of the players used below.
        TempUserDirs::write(data + "/graphics/faces/Our Faces/config.xml",
                            "<record>\r\n\t<list id=\"maps\">\r\n\t\t<record from=\"123\" "
                            "to=\"graphics/pictures/person/123/portrait\"/>\r\n\t</list>\r\n</record>\r\n");
        // The environment belongs to the whole process, so cleanup has to unset it again, or later
        // tests would still look in this prefix.
        qputenv("WINEPREFIX", (_dirs->root() + "/pfx").toUtf8());
        // A minimal Wine registry with the preference set to 0, which the doctor reports as a
        // cross. The four backslashes are two in the file, the way this format writes one.
        TempUserDirs::write(_dirs->root() + "/pfx/user.reg",
                            "WINE REGISTRY Version 2\n\n#arch=win64\n\n[Software\\\\Sports Interactive\\\\Football "
                            "Manager 26] 1797810375\n\"UseRegeneratedImages_h2814629866\"=dword:00000000\n\n");
        _client = std::make_shared<VisarroClient>();
    }
    void cleanup() {
        i18n::set_lang("en");
        qunsetenv("WINEPREFIX");
        _client.reset();
        _dirs.reset();
    }

    void fixes_from_the_dialog_turn_crosses_into_ticks() {
        const qint64 uid = 7500572;
        TempUserDirs::write(user_paths::face_library_dir() + "/7500572_Some_Player_20261220-101500.png", png(Qt::red));
        DoctorDialog d(_client, uid, QString("Some Player"), nullptr);
        // The check finishes after the constructor has returned, so a spy attached here still sees
        // its signal.
        QSignalSpy checked(&d, &DoctorDialog::checked);
        QVERIFY(checked.wait(10000));
        QCOMPARE(mark(d, "data_folder"), QString("✓"));
        QCOMPARE(mark(d, "mapping"), QString("✗"));
        // Without a mapping there is no picture to judge, so the image is neither right nor wrong
        // until the mapping is fixed.
        QCOMPARE(mark(d, "image"), QString("?"));
        QCOMPARE(mark(d, "preferences"), QString("✗"));
        QVERIFY(row(d, "preferences")->findChild<QLabel*>("docText")->text().contains("Regenerate images"));
        QVERIFY(!row(d, "mapping")->findChild<QLabel*>("docFix")->text().isEmpty());

        QSignalSpy installed(&d, &DoctorDialog::installed);
        QPushButton* install = action(d, "mapping");
        QVERIFY(install != nullptr);
        QCOMPARE(install->property("doctor_action").toString(), QString("install_saved"));
        install->click();
        // The click installs at once, but the check that follows reports later, through the event
        // loop. Marks may be read only after that second signal.
        QCOMPARE(installed.size(), 1);
        QVERIFY(checked.wait(10000));
        QCOMPARE(mark(d, "mapping"), QString("✓"));
        QCOMPARE(mark(d, "image"), QString("✓"));
        QVERIFY(action(d, "mapping") == nullptr);

        // Enabling is refused while a game runs: it would put its values back.
        QPushButton* enable = action(d, "preferences");
        QVERIFY(enable != nullptr);
        // Whether a game runs depends on the machine, so the test takes the doctor's own answer
        // and expects the button to be its opposite. The fix is tried only when it is allowed.
        const bool running = face_doctor::find(*d.report(), "preferences")->details["game_running"].get<bool>();
        QCOMPARE(enable->isEnabled(), !running);
        if (!running) {
            enable->click();
            QVERIFY(checked.wait(10000));
            QCOMPARE(mark(d, "preferences"), QString("✓"));
            QCOMPARE(d._status->text(), i18n::tr("ob_autoenable_done"));
        }
    }

    // The install tells of another pack that maps the person; the doctor
    // opens for the player on show.
    void main_window_tells_of_other_packs_and_opens_the_doctor() {
        const QString data = _dirs->root() + "/Games/Sports Interactive/Football Manager 26";
        // This second pack maps the same person as the face installed below. It is named by its
        // path under the graphics folder, Downloaded/Megapack.
        TempUserDirs::write(data + "/graphics/Downloaded/Megapack/config.xml",
                            "<record><list id=\"maps\"><record from=\"x\" "
                            "to=\"graphics/pictures/person/7500572/portrait\"/></list></record>");
        MainWindow w;
        w._face_uid = 7500572;
        w.current_png = png(Qt::blue);
        w.install_and_reload();
        const QString conflict = i18n::tr("install_conflict", {{"pack", "Downloaded/Megapack"}});
        QVERIFY2(w.status->text().endsWith(conflict), qPrintable(w.status->text()));

        w.uid = 7500572;
        w.name = QString("Some Player");
        w.doctor_btn->click();
        // The click returns with the dialog open as a child of the window, so it can be found
        // there and its check awaited.
        auto* d = w.findChild<DoctorDialog*>();
        QVERIFY(d != nullptr);
        QSignalSpy checked(d, &DoctorDialog::checked);
        QVERIFY(checked.wait(10000));
        QCOMPARE(mark(*d, "conflict"), QString("✗"));
        // The two checks are independent: the installed face is mapped even though another pack
        // maps the same person.
        QCOMPARE(mark(*d, "mapping"), QString("✓"));
        d->close();
    }

    void right_to_left_language() {
        // The language is set before the dialog is built, since the layout direction and the texts
        // are expected to follow it. cleanup sets English again for the tests after this one.
        i18n::set_lang("he");
        DoctorDialog d(_client, 2005212749, std::nullopt, nullptr);
        QSignalSpy checked(&d, &DoctorDialog::checked);
        QVERIFY(checked.wait(10000));
        QCOMPARE(d.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(d.windowTitle(), i18n::tr("doc_action"));
        QCOMPARE(row(d, "conflict")->findChild<QLabel*>("docText")->text(), i18n::tr("doc_conflict_ok"));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        TstSwapDialog swap;
        // Failures are combined with OR, so the exit code stays nonzero if any of the three
        // classes failed. It is not a sum: 1 and 2 failures give 3, but 1 and 1 give 1.
        status |= QTest::qExec(&swap, argc, argv);
    }
    {
        TstCleanStart clean;
        status |= QTest::qExec(&clean, argc, argv);
    }
    {
        TstDoctorDialog doctor;
        status |= QTest::qExec(&doctor, argc, argv);
    }
    return status;
}
#include "tst_swap_and_clean.moc"
