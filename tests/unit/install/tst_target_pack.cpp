// Target pack selection: the streamed scan, the walk, the ranking and the
// own pack that is created once and never rewritten; and the forms of a path
// the system takes where the plain one fails.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <thread>

#include "common/errors.h"
#include "install/fm_paths.h"
#include "platform/long_path.h"
#include "platform/narrow_path.h"
#include "temp_user_dirs.h"

namespace {

// Builds config.xml files in temporary folders and checks which pack fm_paths chooses, when it
// skips one with a warning, and how it creates its own pack. records() makes the XML for these
// tests: n entries that look like faces or like logos. init() gives each test function and each
// data row a new graphics/faces tree, so a pack left by an earlier row cannot be chosen. The other
// tests cover the path helpers, long_path for paths beyond the Windows limit and narrow_path for
// names handed to C functions.
QByteArray records(int n, bool face = true) {
    QByteArray out = "<record>\n<list id=\"maps\">\n";
    for (int i = 0; i < n; ++i) {
        // The outer <record> has no from attribute, so a scan counts exactly n entries. With n = 0
        // the text holds no pictures/person path either, whatever face says.
        out += "<record from=\"" + QByteArray::number(i) + "\" to=\"graphics/" + (face ? "pictures/person" : "logos") +
               "/" + QByteArray::number(i) + "/portrait\"/>\n";
    }
    return out + "</list>\n</record>\n";
}

}  // namespace

class TstTargetPack : public QObject {
    Q_OBJECT

    std::unique_ptr<TempUserDirs> _dirs;
    QString _graphics;
    QString _faces;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _graphics = _dirs->root() + "/data/graphics";
        _faces = _graphics + "/faces";
        QDir().mkpath(_faces);
    }
    void cleanup() { _dirs.reset(); }

    void scan_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("face");
        // Taken from the scanner's own constant, so the boundary cases below move along when the
        // piece size changes.
        const qint64 piece = fm_paths::READ_PIECE;
        // The marker "<record from=" is 13 bytes long, and split takes the values 1, 6 and 11.
        // With 11, "<record fro" ends the first piece and "m=" opens the next, so a scanner that
        // forgets the tail of a piece would count 0.
        for (int split = 1; split < 13; split += 5) {
            QByteArray b(piece - split, ' ');
            b += "<record from=\"1\" to=\"pictures/person/1\"/>";
            QTest::addRow("marker split %d bytes before the boundary", split) << b << qint64(1) << true;
        }
        // Blanks and marker together fill one piece exactly. The entry has to be counted once,
        // although nothing follows it and no second piece arrives to complete it.
        QByteArray exact(piece - 13, ' ');
        QTest::newRow("marker ends at the boundary") << (exact + "<record from=") << qint64(1) << false;
        // The marker is matched literally: a second blank, or another attribute before from, keeps
        // an entry out of the count.
        QTest::newRow("two blanks and to before from")
            << QByteArray("<record  from=\"1\"/><record to=\"x\" from=\"2\"/>") << qint64(0) << false;
        QTest::newRow("empty") << QByteArray() << qint64(0) << false;
        // The entries start 5 bytes into the third piece, so both the count and the face flag
        // depend on reading past the second.
        QTest::newRow("three pieces") << (QByteArray(piece * 2 + 5, 'x') + records(3)) << qint64(3) << true;
    }
    void scan() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, count);
        QFETCH(bool, face);
        const QString path = _faces + "/p/config.xml";
        TempUserDirs::write(path, bytes);
        const auto r = fm_paths::_scan_config(path);
        QCOMPARE(r.count, count);
        QCOMPARE(r.face, face);
    }

    void unreadable_config_counts_as_empty() {
        const auto r = fm_paths::_scan_config(_faces + "/missing/config.xml");
        QCOMPARE(r.count, 0);
        QVERIFY(!r.face);
    }

    void choice_data() {
        QTest::addColumn<QStringList>("files");  // "relative path:records:face[:open]", open: no closing tag
        QTest::addColumn<QString>("chosen");     // relative path, or empty for none
        QTest::newRow("face pack beats a bigger non-face config")
            << QStringList{"faces/logos/config.xml:5000:0", "faces/small/config.xml:10:1"} << "faces/small/config.xml";
        QTest::newRow("larger face pack wins")
            << QStringList{"faces/a/config.xml:120:1", "faces/b/config.xml:80000:1"} << "faces/b/config.xml";
        QTest::newRow("non-face under faces is accepted")
            << QStringList{"faces/misc/config.xml:3:0"} << "faces/misc/config.xml";
        QTest::newRow("case-insensitive name") << QStringList{"faces/x/Config.XML:2:1"} << "faces/x/Config.XML";
        QTest::newRow("deep inside faces") << QStringList{"faces/a/b/c/config.xml:2:1"} << "faces/a/b/c/config.xml";
        // b is written first but a is expected, so a tie is settled by the order of the walk and
        // not by the order of creation.
        QTest::newRow("tie keeps the first in the walk")
            << QStringList{"faces/b/config.xml:7:1", "faces/a/config.xml:7:1"} << "faces/a/config.xml";
        // A pack with no entries does not count as a find, even under faces; the search has to go
        // on to the rest of graphics.
        QTest::newRow("face pack outside faces")
            << QStringList{"faces/empty/config.xml:0:1", "my packs/faces2/config.xml:4:1"}
            << "my packs/faces2/config.xml";
        // Outside faces a pack must hold faces to qualify. The same kind of config is accepted
        // under faces, as the misc row shows.
        QTest::newRow("logo pack outside faces is never chosen") << QStringList{"logos/clubs/config.xml:900:0"} << "";
        QTest::newRow("nothing at all") << QStringList{} << "";
        QTest::newRow("damaged largest pack is skipped")
            << QStringList{"faces/big/config.xml:80000:1:open", "faces/small/config.xml:10:1"}
            << "faces/small/config.xml";
        // Both packs are damaged, one under faces and one outside, so the search must return
        // nothing and report them in that order.
        QTest::newRow("damaged only pack leaves the own pack")
            << QStringList{"faces/big/config.xml:50:1:open", "my packs/x/config.xml:9:1:open"} << "";
    }
    void choice() {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        QStringList damaged;
        for (const QString& f : files) {
            const QStringList p = f.split(':');
            QByteArray bytes = records(p[1].toInt(), p[2] == "1");
            if (p.size() > 3) {
                // Chopping exactly the tail that records() appends leaves the entries whole and
                // takes away both closing tags. If the ending in records() changes, this text has
                // to change with it.
                bytes.chop(QByteArray("</list>\n</record>\n").size());
                damaged << "skipped the face pack " + _graphics + "/" + p[0] + ": no </list> or </record>";
            }
            TempUserDirs::write(_graphics + "/" + p[0], bytes);
        }
        QStringList warnings;
        const auto pack = fm_paths::_find_target_pack(_faces, _graphics, &warnings);
        // The lists are compared whole and in order, so an undamaged pack must not cause a
        // warning, even when it loses to another.
        QCOMPARE(warnings, damaged);
        if (chosen.isEmpty()) {
            QVERIFY(!pack);
            return;
        }
        QVERIFY(pack);
        QCOMPARE(pack->config, _graphics + "/" + chosen);
        QCOMPARE(pack->pack_name, QFileInfo(_graphics + "/" + chosen).dir().dirName());
    }

    void unreadable_pack_is_skipped_with_a_warning() {
        const QString broken = _faces + "/broken/config.xml";
        QDir().mkpath(_faces + "/broken");
        // The target does not exist, so the folder lists a config.xml that fails on opening.
        // Unlike a file without read permission, this fails for the root user as well.
        QVERIFY(QFile::link(_faces + "/broken/nowhere.xml", broken));
        if (QFile(broken).open(QIODevice::ReadOnly)) {
            QSKIP("a link to nowhere is a file that reads here (a Windows shortcut)");
        }
        TempUserDirs::write(_faces + "/small/config.xml", records(3));
        QStringList warnings;
        const auto pack = fm_paths::_find_target_pack(_faces, _graphics, &warnings);
        QVERIFY(pack);
        QCOMPARE(pack->config, _faces + "/small/config.xml");
        QCOMPARE(warnings, QStringList{"skipped the face pack " + broken + ": it cannot be read"});
    }

    void own_pack_is_created_once_and_never_rewritten() {
        // None of new, graphics and faces exists yet, so the call has to create the whole chain of
        // folders.
        const QString cfg = fm_paths::_ensure_own_pack(_dirs->root() + "/new/graphics/faces");
        QCOMPARE(cfg, _dirs->root() + "/new/graphics/faces/VO26 DA Direv/config.xml");
        QCOMPARE(TempUserDirs::read(cfg),
                 QByteArray("<record>\n\t<!-- VO26 DA Direv - generated pack. FM26 has no Reload Skin, so any\n"
                            "\t     new face is indexed only on the next FM restart. -->\n"
                            "\t<boolean id=\"preload\" value=\"false\"/>\n"
                            "\t<boolean id=\"amap\" value=\"false\"/>\n"
                            "\t<list id=\"maps\">\n\t</list>\n</record>\n"));
        // The changed text stands for content added later. A second call must return the same path
        // and leave that content alone, or entries in the pack would be lost.
        TempUserDirs::write(cfg, "changed");
        QCOMPARE(fm_paths::_ensure_own_pack(_dirs->root() + "/new/graphics/faces"), cfg);
        QCOMPARE(TempUserDirs::read(cfg), QByteArray("changed"));
        QCOMPARE(QDir(QFileInfo(cfg).absolutePath()).entryList(QDir::Files), QStringList{"config.xml"});
    }

    void own_pack_in_an_unwritable_place_fails() {
        // A regular file takes the place of a parent folder, so faces cannot be created below it
        // and the call has to throw.
        TempUserDirs::write(_dirs->root() + "/file", "x");
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_paths::_ensure_own_pack(_dirs->root() + "/file/faces"));
    }

    void own_pack_under_a_path_longer_than_windows_allows() {
        QString faces = _dirs->root();
        // Each round adds 25 characters, so a root of 40 ends at 315 after 11 rounds. The total
        // passes the classic Windows limit of 260 while each single folder name stays short.
        while (faces.size() < 300) {
            faces += "/Football Manager 26 deep";
        }
        const QString cfg = fm_paths::_ensure_own_pack(faces + "/graphics/faces");
        QVERIFY(TempUserDirs::read(cfg).endsWith("\t</list>\n</record>\n"));
    }

    void extended_length_form_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extended");
        QTest::newRow("drive") << "C:\\Users\\x\\faces"
                               << "\\\\?\\C:\\Users\\x\\faces";
        QTest::newRow("forward slashes") << "C:/Users/x"
                                         << "\\\\?\\C:\\Users\\x";
        // A network path does not simply get the prefix in front: its two leading backslashes give
        // way to \\?\UNC\.
        QTest::newRow("UNC") << "\\\\server\\share\\FM"
                             << "\\\\?\\UNC\\server\\share\\FM";
        // Converting twice must change nothing, so a caller may pass a path that already has the
        // long form.
        QTest::newRow("already extended") << "\\\\?\\C:\\x"
                                          << "\\\\?\\C:\\x";
    }
    void extended_length_form() {
        QFETCH(QString, path);
        QFETCH(QString, extended);
        QCOMPARE(QString::fromStdString(long_path::_extended(path.toStdString())), extended);
    }

    // The verdict goes by the error code alone, with no file involved. A refused permission must
    // not pass for a length problem, since a longer form of the path would not cure it.
    void rejections_for_length() {
        QVERIFY(long_path::_is_length_error(std::error_code(3, std::system_category())));
        QVERIFY(long_path::_is_length_error(std::error_code(206, std::system_category())));
        QVERIFY(long_path::_is_length_error(std::make_error_code(std::errc::filename_too_long)));
        QVERIFY(!long_path::_is_length_error(std::error_code(5, std::system_category())));
        QVERIFY(!long_path::_is_length_error(std::make_error_code(std::errc::permission_denied)));
        // A system with no longer form of a path has nothing to retry with.
        QVERIFY(!long_path::retry_form("C:\\x", std::make_error_code(std::errc::permission_denied)));
    }

    void narrow_form_opens_with_the_c_library_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("letters of the ANSI code page") << QString::fromUtf8("Jürgen");
        QTest::newRow("letters outside it") << QString::fromUtf8("Жорж 足球");
    }
    void narrow_form_opens_with_the_c_library() {
        // The language data of text recognition is opened with fopen.
        QFETCH(QString, folder);
        const QString file = QDir::toNativeSeparators(_dirs->root() + "/" + folder + "/tessdata/eng.traineddata");
        TempUserDirs::write(file, "model");
        const auto narrow = narrow_path::of(file.toStdString());
        QVERIFY(narrow);
        FILE* f = std::fopen(narrow->c_str(), "rb");
        QVERIFY2(f != nullptr, narrow->c_str());
        // The buffer is larger than the five bytes of "model", so extra content in the file would
        // show up in the comparison.
        char bytes[8] = {};
        const size_t n = std::fread(bytes, 1, sizeof bytes, f);
        // Closed before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the file open.
        std::fclose(f);
        QCOMPARE(QByteArray(bytes, static_cast<qsizetype>(n)), QByteArray("model"));
    }

    void concurrent_creation_gives_one_intact_pack() {
        const QString faces = _dirs->root() + "/race/graphics/faces";
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // Capturing faces by reference holds because the threads are joined before it goes out
            // of scope. An exception leaving a thread ends the whole program, so a thread that
            // loses the race has to return normally.
            threads.emplace_back([&] { fm_paths::_ensure_own_pack(faces); });
        }
        for (auto& t : threads) {
            t.join();
        }
        const QString dir = faces + "/VO26 DA Direv";
        // One file in the folder means that no thread left a temporary file behind; the ending
        // checked next shows that the pack was written to its last line.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"config.xml"});
        QVERIFY(TempUserDirs::read(dir + "/config.xml").endsWith("\t</list>\n</record>\n"));
    }
};

QTEST_GUILESS_MAIN(TstTargetPack)
#include "tst_target_pack.moc"
