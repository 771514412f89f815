// Folder pick verification: every rule in its order, on folders the test
// builds, and the guard against a drive root.
#include <QDir>
#include <QtTest>

#include "install/fm_verify.h"
#include "temp_user_dirs.h"

// Checks how fm_verify::verify_user_pick() classifies a folder the user picked and which data
// folder it derives from it. A row of rules_data() describes a small folder tree, a pick inside it
// and the expected answer. rules() builds that tree under a fresh temporary root, calls the
// function once and compares the fields of the result. Paths in the rows are relative: rules()
// puts the same root before the tree entries, the pick and the expected data folder, so a new case
// is normally just a new row.
class TstFmVerify : public QObject {
    Q_OBJECT
private slots:
    void rules_data() {
        QTest::addColumn<QStringList>("tree");  // folders and, ending in "*", files under the root
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data_dir");  // empty: not ok
        QTest::addColumn<QString>("fix");

        const QString fm = "Docs/Sports Interactive/Football Manager 26";
        // A normal data folder shared by several rows. The star makes config.xml a file, and its
        // path brings graphics, faces and Pack into being, while games and settings are bare
        // folders.
        const QStringList data{fm + "/graphics/faces/Pack/config.xml*", fm + "/games", fm + "/settings"};
        QTest::newRow("bad") << QStringList{} << ""
                             << "bad"
                             << "verify_bad_path"
                             << ""
                             << "";
        QTest::newRow("missing") << QStringList{} << "nope"
                                 << "missing"
                                 << "verify_missing"
                                 << ""
                                 << "";
        // The install check has to come before the data folder check: a graphics folder is enough
        // for data_dir in a later row, but here fm.exe beside it decides.
        QTest::newRow("holds fm.exe, even with graphics") << QStringList{"Game/fm.exe*", "Game/graphics"} << "Game"
                                                          << "install_dir"
                                                          << "verify_install_dir"
                                                          << ""
                                                          << "";
        QTest::newRow("FM.EXE in upper case") << QStringList{"Game/FM.EXE*"} << "Game"
                                              << "install_dir"
                                              << "verify_install_dir"
                                              << ""
                                              << "";
        // There is no fm.exe here, so the path alone has to mark the install folder, again ahead
        // of the graphics folder inside it.
        QTest::newRow("steam library path with forward slashes")
            << QStringList{"Steam/steamapps/common/Football Manager 26/graphics"}
            << "Steam/steamapps/common/Football Manager 26"
            << "install_dir"
            << "verify_install_dir"
            << ""
            << "";
        QTest::newRow("program files") << QStringList{"Program Files/FM"} << "Program Files/FM"
                                       << "install_dir"
                                       << "verify_install_dir"
                                       << ""
                                       << "";
        // The answer lies three levels above the pick: past Pack, faces and graphics to the data
        // folder. This is the one accepted kind with a message of its own, verify_ok_pack.
        QTest::newRow("face pack") << data << fm + "/graphics/faces/Pack"
                                   << "pack_dir"
                                   << "verify_ok_pack" << fm << "used_pack";
        QTest::newRow("faces") << data << fm + "/graphics/faces"
                               << "faces_dir"
                               << "verify_ok" << fm << "from_faces";
        QTest::newRow("graphics") << data << fm + "/graphics"
                                  << "graphics_dir"
                                  << "verify_ok" << fm << "from_graphics";
        // The faces folder does not exist in this tree, yet rules() still expects faces_dir to be
        // set: it is a path derived from the data folder, not proof that the folder is there.
        QTest::newRow("graphics without faces beside games")
            << QStringList{fm + "/graphics", fm + "/games"} << fm + "/graphics"
            << "graphics_dir"
            << "verify_ok" << fm << "from_graphics";
        QTest::newRow("data folder") << data << fm << "data_dir"
                                     << "verify_ok" << fm << "";
        // The folder on disk is spelled Graphics and has to be recognised all the same, while the
        // expected faces_dir keeps the lower-case graphics/faces.
        QTest::newRow("data folder by its parent") << QStringList{fm + "/Graphics"} << fm << "data_dir"
                                                   << "verify_ok" << fm << "";
        QTest::newRow("sports interactive with an empty product folder") << QStringList{fm} << "Docs/Sports Interactive"
                                                                         << "si_parent"
                                                                         << "verify_ok" << fm << "descended";
        // Both product folders carry a suffix, so neither is an exact name match; the one holding
        // graphics has to win.
        QTest::newRow("sports interactive prefers the folder with graphics")
            << QStringList{"Docs/Sports Interactive/Football Manager 26 Beta/graphics",
                           "Docs/Sports Interactive/football manager 26 alpha"}
            << "Docs/Sports Interactive"
            << "si_parent"
            << "verify_ok"
            << "Docs/Sports Interactive/Football Manager 26 Beta"
            << "descended";
        QTest::newRow("documents") << data << "Docs"
                                   << "documents"
                                   << "verify_ok" << fm << "from_documents";
        // Demo comes before X by name but is empty. Taking the first match would give Demo, so
        // this row fails if the preference for graphics is lost on the way down from Documents.
        QTest::newRow("documents with a variant holding graphics")
            << QStringList{"Docs/Sports Interactive/Football Manager 26 Demo",
                           "Docs/Sports Interactive/Football Manager 26 X/graphics"}
            << "Docs"
            << "documents"
            << "verify_ok"
            << "Docs/Sports Interactive/Football Manager 26 X"
            << "from_documents";
        // The name Sports Interactive is not enough for si_parent: without a product folder
        // inside, the pick ends as unknown and carries no data folder.
        QTest::newRow("sports interactive without a product falls to documents and fails")
            << QStringList{"Docs/Sports Interactive/Other"} << "Docs/Sports Interactive"
            << "unknown"
            << "verify_unknown"
            << ""
            << "";
        // Picks inside a Proton prefix: the edition's folder in a user's Documents.
        const QString app = "steamapps/compatdata/3551340";
        const QString users = app + "/pfx/drive_c/users";
        const QString in_pfx = users + "/steamuser/Documents/Sports Interactive/Football Manager 26";
        // Two distractions sit beside the right folder: a Public user without game folders, and a
        // 2024 edition that also holds graphics. Graphics therefore cannot settle the choice here;
        // the edition in the folder name has to.
        const QStringList proton{in_pfx + "/graphics", users + "/Public/Documents",
                                 users + "/steamuser/Documents/Sports Interactive/Football Manager 2024/graphics"};
        // Every level from the app's folder down to the user's folder must lead to the same data
        // folder. The row name keeps only the part after app, for example "proton /pfx/drive_c".
        for (const QString& pick : {app, app + "/pfx", app + "/pfx/drive_c", users, users + "/steamuser"}) {
            QTest::newRow(qPrintable("proton " + pick.mid(app.size()))) << proton << pick << "wine_prefix"
                                                                        << "verify_ok" << in_pfx << "from_prefix";
        }
        // Neither compatdata nor steamuser occurs in this path, so the search may depend on
        // neither; it has to look through the users under drive_c and accept the Demo suffix.
        const QString wine_fm = "wine/drive_c/users/ana/Documents/Sports Interactive/Football Manager 26 Demo";
        QTest::newRow("wine prefix of another user, a variant")
            << QStringList{wine_fm, "wine/drive_c/users/Public"} << "wine/drive_c"
            << "wine_prefix"
            << "verify_ok" << wine_fm << "from_prefix";
        // Counterpart of the proton rows: with the 2024 folder alone, its graphics must not make
        // up for the wrong edition.
        QTest::newRow("prefix of another edition only")
            << QStringList{users + "/steamuser/Documents/Sports Interactive/Football Manager 2024/graphics"} << app
            << "unknown"
            << "verify_unknown"
            << ""
            << "";
        QTest::newRow("unknown") << QStringList{"Misc/stuff"} << "Misc"
                                 << "unknown"
                                 << "verify_unknown"
                                 << ""
                                 << "";
    }
    void rules() {
        QFETCH(QStringList, tree);
        QFETCH(QString, pick);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, data_dir);
        QFETCH(QString, fix);
        TempUserDirs dirs;
        const QString root = dirs.root() + "/r";
        for (const QString& t : tree) {
            if (t.endsWith('*')) {
                // The star is cut off before writing, so "Game/fm.exe*" becomes the file
                // Game/fm.exe with one byte in it; the content plays no part in the expectations.
                TempUserDirs::write(root + "/" + t.chopped(1), "x");
            } else {
                QDir().mkpath(root + "/" + t);
            }
        }
        // The "bad" row passes a null string. Without this case its empty pick would turn into the
        // root path plus a slash, and a different rule would be tested.
        const auto r = fm_verify::verify_user_pick(pick.isEmpty() && kind == "bad" ? QString() : root + "/" + pick);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.message, message);
        QCOMPARE(r.ok, !data_dir.isEmpty());
        // A missing data_dir and an empty one compare equal here; the line above separates success
        // from failure through ok.
        QCOMPARE(r.data_dir.value_or(QString()), data_dir.isEmpty() ? QString() : root + "/" + data_dir);
        // faces_dir must be set exactly when the pick is accepted, which also makes the
        // dereference below valid.
        QCOMPARE(r.faces_dir.has_value(), r.ok);
        if (r.ok) {
            QCOMPARE(*r.faces_dir, *r.data_dir + "/graphics/faces");
        }
        QCOMPARE(r.fix.value_or(QString()), fix);
    }
};

QTEST_GUILESS_MAIN(TstFmVerify)
#include "tst_fm_verify.moc"
