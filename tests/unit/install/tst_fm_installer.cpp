// Face installation: tokens, the mapping append and its backup, the install
// with foreign and own tokens, the manifest, counting, purge and the
// portrait format with its Lanczos resampler.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <thread>

#include "common/errors.h"
#include "common/user_paths.h"
#include "file_size_limit.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/lanczos.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace {

// A pack with no faces yet. Its line ends are plain LF, which the tests rely on: a configuration
// that gets rewritten comes out with CRLF, so finding these very bytes again proves that the file
// was not written.
const QByteArray OWN =
    "<record>\n\t<!-- VO26 DA Direv - generated pack. FM26 has no Reload Skin, so any\n"
    "\t     new face is indexed only on the next FM restart. -->\n"
    "\t<boolean id=\"preload\" value=\"false\"/>\n\t<boolean id=\"amap\" value=\"false\"/>\n"
    "\t<list id=\"maps\">\n\t</list>\n</record>\n";

// Paints each pixel from its own position, so that a cut shifted by one row or column changes the
// result. Pixel (10, 20), for example, is red 10 * 7 = 70, green 20 * 3 = 60 and blue 10 ^ 20 =
// 30. The alpha of 128 survives only in a format that stores alpha.
QByteArray png_bytes(int w, int h, QImage::Format format = QImage::Format_RGB32, const char* kind = "PNG") {
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256, 128));
        }
    }
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, kind);
    return out;
}

}  // namespace

// Drives the installer through its public calls and a few internal ones on real files, then reads
// those files back byte for byte. Each test and data row starts with its own temporary user
// directories holding one empty pack, so the configuration, the pictures beside it and the
// manifest begin clean. The installs write all three and the purge decides from the manifest what
// it may remove, which is why many tests look at all of them after a single call.
class TstFmInstaller : public QObject {
    Q_OBJECT

    std::unique_ptr<TempUserDirs> _dirs;
    // The pack's folder. The pictures, the first backup and the temporary files are expected here,
    // beside the configuration.
    QString _pack;
    QString _cfg;

    void write_cfg(const QByteArray& bytes) { TempUserDirs::write(_cfg, bytes); }
    QByteArray cfg() const { return TempUserDirs::read(_cfg); }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _pack = _dirs->root() + "/graphics/faces/Pack";
        _cfg = _pack + "/config.xml";
        write_cfg(OWN);
    }
    void cleanup() { _dirs.reset(); }

    void tokens_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<bool>("regen");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("regen") << qint64(2005212749) << true << QStringList{"r-2005212749", "2005212749"};
        QTest::newRow("database person") << qint64(7500572) << false << QStringList{"7500572"};
        // The border between the two kinds of person: 2000000000 is the first id counted as a
        // regen and 1999999999 the last that is not. A regen has two tokens, the prefixed one
        // first, and token_for() returns the first of the list.
        QTest::newRow("first regen") << qint64(2000000000) << true << QStringList{"r-2000000000", "2000000000"};
        QTest::newRow("last database id") << qint64(1999999999) << false << QStringList{"1999999999"};
    }
    void tokens() {
        QFETCH(qint64, uid);
        QFETCH(bool, regen);
        QFETCH(QStringList, tokens);
        QCOMPARE(fm_installer::is_regen(uid), regen);
        QCOMPARE(fm_installer::tokens_for(uid), tokens);
        QCOMPARE(fm_installer::token_for(uid), tokens.first());
    }

    void install_regen_into_empty_own_pack_then_again() {
        // Taken with its LF line ends. The backup below must equal these bytes and not the
        // rewritten CRLF text.
        const QByteArray before = cfg();
        auto r = fm_installer::install_face(2005212749, png_bytes(300, 400), _cfg);
        QVERIFY(r.mapping_added);
        QCOMPARE(r.token, QString("r-2005212749"));
        QVERIFY(r.regen && r.needs_restart && !r.created_own_pack);
        QCOMPARE(r.skipped_foreign, 0);
        QCOMPARE(r.pack_name, QString("Pack"));
        QCOMPARE(*r.image, _pack + "/r-2005212749.png");
        // Built from the starting file by two changes: each LF becomes CRLF, and the lines of both
        // tokens go in directly before the closing tag. The tab that used to indent the tag
        // therefore ends up in front of the first record, and the tag itself starts its line.
        const QByteArray expected = QByteArray(OWN)
                                        .replace("\n", "\r\n")
                                        .replace("\t</list>", "\t" + fm_installer::_record_line("r-2005212749") +
                                                                  fm_installer::_record_line("2005212749") + "</list>");
        QCOMPARE(cfg(), expected);
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), before);
        for (const char* t : {"r-2005212749", "2005212749"}) {
            const QImage img(_pack + "/" + t + ".png");
            // The source was 300 x 400; each token gets its own copy in the portrait size. The
            // pictures have an alpha channel, but it is fully opaque.
            QCOMPARE(img.size(), QSize(260, 310));
            QVERIFY(img.hasAlphaChannel());
            QCOMPARE(qAlpha(img.pixel(5, 5)), 255);
        }
        const QByteArray pack = fm_installer::_pack_key(_cfg).toUtf8();
        // The entries are sorted by token, so the plain number comes before "r-" although
        // tokens_for() lists it second. Each entry names the pack it was installed into, which is
        // what later tells own faces from somebody else's.
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()),
                 "[\r\n{\"token\":\"2005212749\",\"packs\":[\"" + pack +
                     "\"]},\r\n{\"token\":\"r-2005212749\",\"packs\":[\"" + pack + "\"]}\r\n]");

        // Again: both images replaced, no new line, the first backup kept.
        QFile::remove(_pack + "/2005212749.png");
        // Both tokens are mapped by now, but the manifest lists them as own in this pack, so they
        // are not skipped as foreign and the deleted picture is written again.
        r = fm_installer::install_face(2005212749, png_bytes(100, 100), _cfg);
        QVERIFY(!r.mapping_added);
        QCOMPARE(cfg(), expected);
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), before);
        QVERIFY(QFile::exists(_pack + "/2005212749.png"));
    }

    // Forty installs of one person from four threads share one configuration, one manifest and the
    // same two picture names. Each install reads and rewrites the configuration, so without mutual
    // exclusion two of them could both find the tokens unmapped and add them twice, or one could
    // lose the other's lines.
    void same_person_installed_from_several_threads() {
        const QByteArray png = png_bytes(260, 310);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    // An exception that left the thread's function would end the whole test
                    // program, so it is counted here and judged after the join.
                    try {
                        fm_installer::install_face(2005212749, png, _cfg);
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        QCOMPARE(failures.load(), 0);
        // One record for each of the person's two tokens, however many installs ran.
        QCOMPARE(cfg().count("<record from="), 2);
        QCOMPARE(QDir(_pack).entryList({"*.tmp", "*.png.*"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void foreign_tokens_are_left_alone() {
        // Only the plain number of the regen is taken here; the prefixed token is free. The
        // database person has just one token, and that one is taken.
        write_cfg("<list>\n<record from=\"2005212749\" to=\"x\"/>\n<record from=\"7500572\" to=\"y\"/>\n</list>\n");
        auto r = fm_installer::install_face(2005212749, png_bytes(260, 310), _cfg);
        // The free token is installed and the taken one left out, so the person gets a face
        // without a second record for a number that somebody else has mapped.
        QCOMPARE(r.skipped_foreign, 1);
        QVERIFY(r.mapping_added);
        QVERIFY(QFile::exists(_pack + "/r-2005212749.png"));
        QVERIFY(!QFile::exists(_pack + "/2005212749.png"));
        QCOMPARE(cfg().count("from=\"2005212749\""), 1);

        const QByteArray before = cfg();
        r = fm_installer::install_face(7500572, png_bytes(260, 310), _cfg);
        QCOMPARE(r.skipped_foreign, 1);
        // With the only token taken there is nothing left to install. That is a normal result with
        // no image and no mapping, not an error, and the configuration is not even rewritten.
        QVERIFY(!r.image && !r.mapping_added);
        QCOMPARE(cfg(), before);
        QVERIFY(!QFile::exists(_pack + "/7500572.png"));
    }

    void append_mapping_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("expected");  // empty: unchanged, false
        // Of two closing tags the last one counts, and the record goes right before it, behind the
        // blanks that indent it.
        QTest::newRow("before the last </list>")
            << QByteArray("<a>\n  <list>\n  </list>\n  <list>\n  </list>\n</a>") << "5"
            << QByteArray("<a>\r\n  <list>\r\n  </list>\r\n  <list>\r\n  ") + fm_installer::_record_line("5") +
                   "</list>\r\n</a>";
        // </record> serves as the place only where there is no </list>.
        QTest::newRow("only </record>") << QByteArray("<record>\r\n</record>") << "5"
                                        << QByteArray("<record>\r\n") + fm_installer::_record_line("5") + "</record>";
        // Tokens are compared whole: 123 is part of both 1234 and r-123, yet it still has to be
        // added.
        QTest::newRow("prefix of a mapped token is new")
            << QByteArray("<list><record from=\"1234\"/><record from=\"r-123\"/></list>") << "123"
            << QByteArray("<list><record from=\"1234\"/><record from=\"r-123\"/>") + fm_installer::_record_line("123") +
                   "</list>";
        // The search looks at the text and not at the XML structure, so a record inside a comment
        // counts as mapped.
        QTest::newRow("already mapped, even commented out")
            << QByteArray("<list><!-- <record from=\"123\"/> --></list>") << "123" << QByteArray();
        // The lone CR is turned into CRLF like any other line end. The bytes that are no valid
        // UTF-8 come out as they went in, which a decoding and encoding with replacement
        // characters would not manage.
        QTest::newRow("lone CR and invalid UTF-8 survive")
            << QByteArray("\xff\xfe<list>\r\xc3(\n</list>") << "9"
            << QByteArray("\xff\xfe<list>\r\n\xc3(\r\n") + fm_installer::_record_line("9") + "</list>";
    }
    void append_mapping() {
        QFETCH(QByteArray, config);
        QFETCH(QString, token);
        QFETCH(QByteArray, expected);
        write_cfg(config);
        // An empty expectation stands for three things at once: the call returns false, the
        // configuration keeps its bytes and no backup is made. A backup belongs only to a real
        // change.
        QCOMPARE(fm_installer::append_mapping(_cfg, token), !expected.isEmpty());
        QCOMPARE(cfg(), expected.isEmpty() ? config : expected);
        QCOMPARE(QFile::exists(_cfg + ".bak"), !expected.isEmpty());
        QCOMPARE(QDir(_pack).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void append_without_closing_tag_fails_and_changes_nothing_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no closing tag") << QByteArray("<record from=\"1\" to=\"x\"/>\n");
    }
    void append_without_closing_tag_fails_and_changes_nothing() {
        QFETCH(QByteArray, config);
        write_cfg(config);
        try {
            fm_installer::append_mapping(_cfg, "5");
            QFAIL("no failure");
        } catch (const OperationError& e) {
            QCOMPARE(e.message(), "no </list> or </record> in " + _cfg);
        }
        QCOMPARE(cfg(), config);
        // The install reports it and leaves no picture that nothing maps.
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::install_face(5, png_bytes(50, 50), _cfg));
        // The mapping failed, so the picture must not stay either, and the manifest must not list
        // the token as own.
        QVERIFY(!QFile::exists(_pack + "/5.png"));
        QVERIFY(!QFile::exists(user_paths::manifest_file()));
    }

    // The disk fills up while the configuration is written: the pictures
    // already written for the new records go again, the error names the
    // configuration, and nothing is recorded as installed.
    void failed_configuration_write_leaves_no_image() {
        // The 400000 bytes of comment push the configuration above the limit of 200000 set below,
        // so that its write fails while those of the pictures succeed.
        write_cfg(QByteArray(OWN).replace("<list", "<!--" + QByteArray(400000, 'x') + "-->\n\t<list"));
        const QByteArray image = test_image::png(260, 310, QColor(90, 60, 40));
        const QByteArray before = cfg();
        QString error;
        {
            // The limit object lives only inside this block, so the checks that follow run without
            // it.
            const FileSizeLimit limit(200000);  // above a portrait, below the configuration
            if (!limit.active()) {
                QSKIP("this system limits no file's size");
            }
            try {
                fm_installer::install_face(2005212749, image, _cfg);
            } catch (const OperationError& e) {
                error = e.message();
            }
        }
        // Only the start is compared, because the reason after the colon comes from the system.
        QVERIFY2(error.startsWith("cannot write " + _cfg + ": "), qPrintable(error));
        QCOMPARE(cfg(), before);
        // Neither a portrait nor a half-written temporary file may remain: a picture without a
        // record would count as somebody else's at the next install and block the token.
        QCOMPARE(QDir(_pack).entryList({"*.png", "*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
        QVERIFY(fm_installer::_manifest_tokens().isEmpty());
    }

    // The configuration as the user has it: its permissions stay, a link is
    // written through to its target, a read-only one is refused untouched.
    void configuration_as_the_user_has_it_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("permissions kept") << "0640";
        QTest::newRow("symbolic link written through") << "link";
        QTest::newRow("read-only refused") << "0444";
        QTest::newRow("read-only behind a link refused") << "link 0444";
    }
    void configuration_as_the_user_has_it() {
        // The kind is read by its parts: a leading "link" puts the real file elsewhere and a link
        // in its place, and a trailing "0444" makes the real file read-only.
        QFETCH(QString, kind);
        const QString real = _dirs->root() + "/elsewhere/config.xml";
        QString file = _cfg;
        if (kind.startsWith("link")) {
            TempUserDirs::write(real, OWN);
            QFile::remove(_cfg);
            // QFile::link() does not replace an existing file, hence the removal just before.
            // Reading the content back through the link is the real proof that it works here.
            if (!QFile::link(real, _cfg) || !QFileInfo(_cfg).isSymLink() || TempUserDirs::read(_cfg) != OWN) {
                QSKIP("this system makes no symbolic link a program can read through (a Windows shortcut)");
            }
            file = real;
        }
        // Applied to the real file and not to the link. The plain "link" row gets the permissions
        // it already has, so nothing changes for it.
        QVERIFY(QFile::setPermissions(file, kind.endsWith("0444")
                                                ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                            : kind == "0640" ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                             : QFile::permissions(file)));
        // Read back instead of taken from the request, since a system may store only part of what
        // was asked for. The later comparisons are against what it really kept.
        const auto perms = QFile::permissions(file);
        if (kind.endsWith("0444")) {
            try {
                fm_installer::install_face(2005212749, png_bytes(50, 50), _cfg);
                QFAIL("no failure");
            } catch (const OperationError& e) {
                // The message names the path the caller gave, even where the read-only file is the
                // target behind a link.
                QCOMPARE(e.message(), "cannot write " + _cfg + ": the file is read-only");
            }
            QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::append_mapping(_cfg, "5"));
            QCOMPARE(TempUserDirs::read(file), OWN);
            // The refusal has to come before anything is written: no picture, no backup and no
            // temporary file may be left in the pack.
            QCOMPARE(QDir(_pack).entryList({"*.png", "*.bak*", "*.tmp"}, QDir::Files), QStringList{});
            QVERIFY(!QFile::exists(user_paths::manifest_file()));
            return;
        }
        QVERIFY(fm_installer::install_face(2005212749, png_bytes(50, 50), _cfg).mapping_added);
        QVERIFY(TempUserDirs::read(file).contains(fm_installer::_record_line("2005212749")));
        // Replacing the configuration by a new file would give it default permissions and turn a
        // link into a plain file. Both are checked here, and again after the purge, which rewrites
        // the file too.
        QCOMPARE(QFile::permissions(file), perms);
        QCOMPARE(QFileInfo(_cfg).isSymLink(), kind.startsWith("link"));
        // The first backup sits beside the link, in the pack, and not beside the target.
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), OWN);
        QVERIFY(QFile::exists(_pack + "/r-2005212749.png"));
        QCOMPARE(fm_installer::owned_tokens(_cfg), (QSet<QString>{"r-2005212749", "2005212749"}));
        QCOMPARE(fm_installer::purge_generated(_cfg).removed_config, 2);
        QCOMPARE(QFile::permissions(file), perms);
        QCOMPARE(QFileInfo(_cfg).isSymLink(), kind.startsWith("link"));
    }

    // The leftovers of a writer killed while it made the first backup or
    // the new configuration block nothing and are swept; an existing
    // backup is never overwritten.
    void first_backup_appears_whole_and_once() {
        // The two leftovers differ in the middle of their names: this one has eight hexadecimal
        // digits there and is swept, the other has not and stays, because it could be a file of
        // the user's.
        const QString leftover = _cfg + ".0badc0de.tmp";
        TempUserDirs::write(leftover, "half a back");
        TempUserDirs::write(_pack + "/config.xml.notours.tmp", "x");
        QVERIFY(fm_installer::append_mapping(_cfg, "5"));
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), OWN);
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(_pack + "/config.xml.notours.tmp"));
        TempUserDirs::write(_cfg + ".bak", "the user's own backup");
        // Token 6 is new, so the configuration really is rewritten here, and still the backup that
        // is already there is left alone.
        QVERIFY(fm_installer::append_mapping(_cfg, "6"));
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), QByteArray("the user's own backup"));
    }

    void undecodable_image_writes_nothing() {
        // The picture has to be decoded before the configuration, the pictures or the manifest are
        // touched; in the other order a bad picture would leave a record with no face.
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::install_face(5, "not an image", _cfg));
        QCOMPARE(cfg(), OWN);
        QVERIFY(!QFile::exists(_pack + "/5.png"));
        QVERIFY(!QFile::exists(user_paths::manifest_file()));
    }

    void manifest_that_is_not_json_stays_and_install_succeeds() {
        TempUserDirs::write(user_paths::manifest_file(), "{broken");
        auto r = fm_installer::install_face(42, png_bytes(50, 50), _cfg);
        // The face itself is in place, so a manifest that cannot be read does not make the install
        // fail. The price is seen below: the token is not known as own.
        QVERIFY(r.mapping_added);
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()), QByteArray("{broken"));
        QVERIFY(fm_installer::owned_tokens(_cfg).isEmpty());
        // A manifest that is JSON but no array counts as empty and is replaced.
        TempUserDirs::write(user_paths::manifest_file(), "{\"a\": 1}");
        // The new manifest lists 43 alone. 42 is mapped in the configuration, but its install was
        // never recorded and is not made up for.
        fm_installer::install_face(43, png_bytes(50, 50), _cfg);
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()),
                 "[\r\n{\"token\":\"43\",\"packs\":[\"" + fm_installer::_pack_key(_cfg).toUtf8() + "\"]}\r\n]");
    }

    // Somebody else's faces in a pack against installs and a purge there.
    // {pack} and {other} stand for this pack's and another pack's
    // configuration in the manifest.
    void foreign_faces_survive_install_and_purge_data() {
        QTest::addColumn<QByteArray>("records");    // placed before </list>
        QTest::addColumn<QByteArray>("backup");     // config.xml.bak's records; "-": no backup
        QTest::addColumn<QByteArray>("manifest");   // empty: none
        QTest::addColumn<QStringList>("pictures");  // somebody else's files in the pack
        QTest::addColumn<QStringList>("library");   // files in the face library
        QTest::addColumn<QList<qint64>>("installs");
        QTest::addColumn<int>("skipped");         // skipped_foreign of all the installs
        QTest::addColumn<int>("removed");         // removed_config of the purge
        QTest::addColumn<QStringList>("mapped");  // tokens mapped after the purge
        const QByteArray foreign =
            "\t\t<record from=\"7500572\" to=\"graphics/pictures/person/7500572/portrait\"/>\r\n";
        // The first install is skipped, 42 adds one record and the regen two, so the purge removes
        // 1 + 2 = 3. A picture of 7500572 in the face library does not make the mapped face in
        // this pack an own one.
        QTest::newRow("skipped person of the library, then purged")
            << foreign << QByteArray("-") << QByteArray() << QStringList{"7500572.png"}
            << QStringList{"7500572_Some_One_20260101-120000.png", "42_x_20260101-120000.jpg"}
            << QList<qint64>{7500572, 42, 2005212749} << 1 << 3 << QStringList{"7500572"};
        // The manifest lists the token, but only for the other pack. Ownership goes by token and
        // pack together, so the record here stays foreign.
        QTest::newRow("own in another pack is not own here")
            << foreign << QByteArray("-") << QByteArray("[{\"token\":\"7500572\",\"packs\":[\"{other}\"]}]")
            << QStringList{"7500572.png"} << QStringList{} << QList<qint64>{7500572} << 1 << 0
            << QStringList{"7500572"};
        // Neither record has the person's number as its token; the number shows only in the path
        // the record points to. The second one adds backslashes, capitals and the attributes in
        // reverse order, and must be recognised all the same.
        QTest::newRow("to= path maps the person under another name")
            << QByteArray(
                   "\t\t<record from=\"kit_42\" to=\"graphics/pictures/person/42/portrait\"/>\r\n"
                   "\t\t<record to=\"Graphics\\Pictures\\Person\\9\\portrait\" from=\"x9\"/>\r\n")
            << QByteArray("-") << QByteArray() << QStringList{"kit_42.png", "x9.png"} << QStringList{}
            << QList<qint64>{42, 9} << 2 << 0 << QStringList{"kit_42", "x9"};
        // No record mentions 42, but a file of that name is there. Installing would overwrite it,
        // so the token counts as taken.
        QTest::newRow("a picture without a record")
            << QByteArray() << QByteArray("-") << QByteArray() << QStringList{"42.png"} << QStringList{}
            << QList<qint64>{42} << 1 << 0 << QStringList{};
        // The former manifest named no pack: an old token is own only where
        // its own record line was added after the first backup.
        QTest::newRow("old manifest: own line after the first backup")
            << (foreign + fm_installer::_record_line("42")) << foreign << QByteArray("[\r\n\"42\",\r\n\"7500572\"\r\n]")
            << QStringList{"7500572.png"} << QStringList{} << QList<qint64>{} << 0 << 1 << QStringList{"7500572"};
        // The line looks exactly like one of ours, but the first backup holds it too, so it was
        // there before the first change to the configuration. The look of a line alone does not
        // make it own.
        QTest::newRow("old manifest: record line as ours, but in the first backup")
            << fm_installer::_record_line("7500572") << fm_installer::_record_line("7500572")
            << QByteArray("[\"7500572\"]") << QStringList{"7500572.png"} << QStringList{} << QList<qint64>{7500572} << 1
            << 0 << QStringList{"7500572"};
        // Without a first backup nothing shows when the line was added, and in that doubt it is
        // treated as foreign.
        QTest::newRow("old manifest: a pack without a first backup")
            << fm_installer::_record_line("7500572") << QByteArray("-") << QByteArray("[\"7500572\"]")
            << QStringList{"7500572.png"} << QStringList{} << QList<qint64>{7500572} << 1 << 0
            << QStringList{"7500572"};
    }
    void foreign_faces_survive_install_and_purge() {
        QFETCH(QByteArray, records);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, library);
        QFETCH(QList<qint64>, installs);
        QFETCH(int, skipped);
        QFETCH(int, removed);
        QFETCH(QStringList, mapped);
        const auto with = [](const QByteArray& r) { return QByteArray(OWN).replace("\t</list>", r + "\t</list>"); };
        write_cfg(with(records));
        if (backup != "-") {
            TempUserDirs::write(_cfg + ".bak", with(backup));
        }
        if (!manifest.isEmpty()) {
            // The rows cannot hold these paths themselves: QtTest calls the data function before
            // init() has made the temporary directory they lie in.
            TempUserDirs::write(user_paths::manifest_file(),
                                QByteArray(manifest)
                                    .replace("{pack}", fm_installer::_pack_key(_cfg).toUtf8())
                                    .replace("{other}", (_dirs->root() + "/graphics/faces/Other/config.xml").toUtf8()));
        }
        for (const QString& f : pictures) {
            // Deliberately not a picture: if one of these files were replaced by an installed
            // portrait, the comparison at the end would show it.
            TempUserDirs::write(_pack + "/" + f, "somebody else's");
        }
        for (const QString& f : library) {
            TempUserDirs::write(user_paths::face_library_dir() + "/" + f, png_bytes(20, 20));
        }
        // Taken before the installs, so that the later comparison covers them as well as the
        // purge.
        const QByteArray theirs = cfg();
        int skips = 0;
        for (qint64 uid : installs) {
            skips += fm_installer::install_face(uid, png_bytes(260, 310), _cfg).skipped_foreign;
        }
        QCOMPARE(skips, skipped);
        const auto r = fm_installer::purge_generated(_cfg);
        QCOMPARE(r.removed_config, removed);
        // A QSet has no fixed order, so the tokens are sorted before they are compared with the
        // row's list.
        const QSet<QString> tokens = fm_installer::existing_face_tokens(_cfg);
        QStringList now(tokens.begin(), tokens.end());
        now.sort();
        QCOMPARE(now, mapped);
        // In these rows all the installs are skipped and nothing is purged, so the file must not
        // have been written at all; even its LF line ends are still there.
        if (removed == 0) {
            QCOMPARE(cfg(), theirs);
        }
        for (const QString& f : pictures) {
            QCOMPARE(TempUserDirs::read(_pack + "/" + f), QByteArray("somebody else's"));
        }
        QStringList left = QDir(_pack).entryList({"*.png"}, QDir::Files);
        // As many pictures as somebody else put there: those the installs added went with their
        // records.
        QCOMPARE(left.size(), pictures.size());
    }

    void count_and_purge() {
        // Two tokens of one regen, a foreign record, one person mapped twice, once with two blanks
        // after the tag name, and a record whose "from" is not the first attribute. The stray byte
        // 0xE9 is no valid UTF-8 and stands behind a record that will be removed.
        write_cfg(
            "<record>\n\t<list id=\"maps\">\n"
            "\t\t<record from=\"r-2005212749\" to=\"a\"/>\n"
            "\t\t<record from=\"555\" to=\"foreign\"/>\n"
            "\t\t<record from=\"2005212749\" to=\"b\"/>\n"
            "\t\t<record  from=\"777\" to=\"two blanks\"/>\n"
            "\t\t<record to=\"x\" from=\"888\"/>\n"
            "\t\t<record from=\"777\" to=\"c\"/>\xe9\n"
            "\t</list>\n</record>\n");
        for (const char* f : {"r-2005212749.png", "2005212749.png", "555.png", "777.png", "777.PNG.txt"}) {
            TempUserDirs::write(_pack + "/" + f, "x");
        }
        const QSet<QString> owned{"r-2005212749", "2005212749", "777", "999"};
        const QDateTime old_stamp = QDateTime::currentDateTime().addDays(-3);
        {
            // Set after the file was written, as writing would reset it. Three days back is far
            // enough to tell the old time from that of the purge.
            QFile f(_cfg);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old_stamp, QFileDevice::FileModificationTime));
        }
        // Persons are counted, not records: both tokens of the regen make one and 777 makes the
        // second. 999 is owned but not mapped, so it adds nothing.
        QCOMPARE(fm_installer::count_generated(_cfg, owned), 2);
        // A missing configuration simply counts as no faces, while purging one is an error.
        QCOMPARE(fm_installer::count_generated(_dirs->root() + "/missing.xml", owned), 0);

        const auto r = fm_installer::purge_generated(_cfg, true, owned);
        QCOMPARE(r.removed_config, 4);  // the two-blank record matches the purge pattern too
        // This is 555. The record of 888 is left in place as well but not counted, since its
        // "from" does not come first.
        QCOMPARE(r.skipped_foreign, 1);
        // One picture for each owned token that has one: both of the regen's and that of 777,
        // which goes once although two records named it.
        QCOMPARE(r.deleted_files, 3);
        // What followed a removed record on its line stays on that line.
        QCOMPARE(cfg(), QByteArray("<record>\r\n\t<list id=\"maps\">\r\n"
                                   "\t\t<record from=\"555\" to=\"foreign\"/>\r\n"
                                   "\t\t<record to=\"x\" from=\"888\"/>\r\n"
                                   "\t\t\xe9\r\n"
                                   "\t</list>\r\n</record>\r\n"));
        QVERIFY(QFile::exists(_pack + "/555.png"));
        QVERIFY(QFile::exists(_pack + "/777.PNG.txt"));
        QVERIFY(r.backup.startsWith(_cfg + ".bak-purge-"));
        QVERIFY(TempUserDirs::read(r.backup).contains("from=\"r-2005212749\""));
        // The backup carries the time of the configuration it was taken from and not that of the
        // copying. Whole seconds are compared, because a copy may lose the fraction.
        QCOMPARE(QFileInfo(r.backup).lastModified().toSecsSinceEpoch(), old_stamp.toSecsSinceEpoch());
    }

    // Configurations the fuzzer built: every line that is not one of ours
    // comes out byte for byte.
    void purge_keeps_every_other_line_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The first record has no closing "/>", and a pattern that ran on to the next one would
        // take the foreign record with it. Nothing is removed, so the file is not rewritten and
        // keeps its LF.
        QTest::newRow("a torn record of ours swallows no foreign record")
            << QByteArray("<list>\n<record from=\"1001\" to=\"x\"\n<record from=\"5\" to=\"y\"/>\n</list>\n")
            << QByteArray("<list>\n<record from=\"1001\" to=\"x\"\n<record from=\"5\" to=\"y\"/>\n</list>\n");
        QTest::newRow("trailing blanks of the line before stay")
            << QByteArray("<list>\n\t<record from=\"5\"/>  \n\t<record from=\"1001\"/>\n</list>\n")
            << QByteArray("<list>\r\n\t<record from=\"5\"/>  \r\n</list>\r\n");
        // The record of ours covers two lines. It goes together with its indentation, but the line
        // end before it stays, so "tail" begins a line of its own.
        QTest::newRow("the rest of a line is not joined to the line before")
            << QByteArray("<list>\n\t<record from=\"5\"/>\n\t<record from=\"1001\"\n\t to=\"x\"/>tail\n</list>")
            << QByteArray("<list>\r\n\t<record from=\"5\"/>\r\ntail\r\n</list>");
        // With both records gone only blanks are left on the line, so the line goes as a whole,
        // its end included.
        QTest::newRow("two of ours on one line leave no empty line")
            << QByteArray("<list>\r\n\t<record from=\"1001\"/> <record from=\"2000000001\"/>\r\n</list>")
            << QByteArray("<list>\r\n</list>");
        QTest::newRow("ours on the last line, without a line end")
            << QByteArray("<list>\r\n<record from=\"5\"/>\r\n</list>\r\n<record from=\"1001\"/>")
            << QByteArray("<list>\r\n<record from=\"5\"/>\r\n</list>\r\n");
    }
    void purge_keeps_every_other_line() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        write_cfg(before);
        // The tokens are passed in, so no manifest is needed, and false leaves the pictures in the
        // pack untouched.
        fm_installer::purge_generated(_cfg, false, QSet<QString>{"1001", "2000000001"});
        QCOMPARE(cfg(), after);
    }

    void empty_purge_still_backs_up_and_keeps_earlier_backups() {
        const QByteArray before = cfg();
        // An empty set means that nothing is own. Leaving the argument out is something else: then
        // the tokens come from the manifest.
        const auto a = fm_installer::purge_generated(_cfg, true, QSet<QString>{});
        const auto b = fm_installer::purge_generated(_cfg, true, QSet<QString>{});
        QCOMPARE(a.removed_config, 0);
        QCOMPARE(a.deleted_files, 0);
        // The two purges run within moments of each other, so a time in the file name is not
        // enough by itself to keep the second backup from replacing the first.
        QVERIFY(QFile::exists(a.backup) && QFile::exists(b.backup) && a.backup != b.backup);
        QCOMPARE(cfg(), before);  // not rewritten: its LF line ends stay
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::purge_generated(_dirs->root() + "/none.xml"));
    }

    void purge_uses_the_manifest_of_this_pack_by_default() {
        fm_installer::install_face(2005212749, png_bytes(50, 50), _cfg);
        // A picture in the face library, even one named after the person, is no proof of
        // ownership, so the record of 31 below still counts as foreign.
        TempUserDirs::write(user_paths::face_library_dir() + "/31_x_20260101-120000.png", "x");
        fm_installer::append_mapping(_cfg, "31");  // a line the manifest does not record
        fm_installer::append_mapping(_cfg, "32");
        // The two tokens of the installed regen make one person; 31 and 32 are mapped but not in
        // the manifest.
        QCOMPARE(fm_installer::count_generated(_cfg), 1);
        QVERIFY(fm_installer::has_face(2005212749, fm_installer::existing_face_tokens(_cfg)));
        QVERIFY(!fm_installer::has_face(33, fm_installer::existing_face_tokens(_cfg)));
        const auto r = fm_installer::purge_generated(_cfg, false);
        // The two records of the regen go, and those of 31 and 32 are reported as foreign and
        // stay.
        QCOMPARE(r.removed_config, 2);
        QCOMPARE(r.skipped_foreign, 2);
        QVERIFY(QFile::exists(_pack + "/r-2005212749.png"));
        QCOMPARE(fm_installer::existing_face_tokens(_cfg), (QSet<QString>{"31", "32"}));
        // The manifest only grows.
        QVERIFY(fm_installer::owned_tokens(_cfg).contains("r-2005212749"));
    }

    void format_portrait_cuts_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("cut");
        // The cut has the portrait's shape of 260 to 310, rounded down. Of 1024 rows that gives
        // 1024 * 260 / 310 = 858 columns, and the 166 left over are shared equally, so it starts
        // at 83.
        QTest::newRow("square") << QSize(1024, 1024) << QRect(83, 0, 858, 1024);
        // Here the width is kept and 1024 * 310 / 260 gives 1220 rows. Of the 316 left over, 94 go
        // at the top and 222 at the bottom, so the cut sits above the middle.
        QTest::newRow("tall") << QSize(1024, 1536) << QRect(0, 94, 1024, 1220);
        QTest::newRow("wide") << QSize(1536, 1024) << QRect(339, 0, 858, 1024);
        QTest::newRow("exact") << QSize(260, 310) << QRect(0, 0, 260, 310);
    }
    void format_portrait_cuts() {
        QFETCH(QSize, source);
        QFETCH(QRect, cut);
        const QByteArray bytes = png_bytes(source.width(), source.height());
        QImage src;
        src.loadFromData(bytes);
        // The expected picture is cut by hand but scaled with the same resampler, so a difference
        // here points to the cut. The resampler has its own test against a stored reference.
        const QImage expected = lanczos::resize(src.convertToFormat(QImage::Format_RGB888).copy(cut), 260, 310)
                                    .convertToFormat(QImage::Format_RGBA8888);
        const QImage got = fm_installer::format_portrait(bytes);
        QCOMPARE(got.format(), QImage::Format_RGBA8888);
        QCOMPARE(got, expected);
    }

    void format_portrait_drops_alpha_and_reads_jpeg() {
        const QImage a = fm_installer::format_portrait(png_bytes(260, 310, QImage::Format_ARGB32));
        // The source already has the portrait's size, so the pixel keeps its painted colour and
        // only the alpha of 128 becomes 255. Blending with a background would have changed the
        // colour.
        QCOMPARE(a.pixel(10, 20), qRgba(70, 60, 30, 255));  // the colour as stored, not blended
        const QImage j = fm_installer::format_portrait(png_bytes(520, 620, QImage::Format_RGB32, "JPEG"));
        // JPEG is lossy, so only the size is checked and not the pixels.
        QCOMPARE(j.size(), QSize(260, 310));
    }

    void lanczos_matches_the_reference_byte_for_byte() {
        const QString dir = QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/lanczos/");
        const QImage in(dir + "input_858x1024.png");
        QVERIFY(!in.isNull());
        const QImage out = lanczos::resize(in, 260, 310);
        QByteArray raw;
        for (int y = 0; y < out.height(); ++y) {
            // Only the three bytes of each pixel are taken, 780 a row. QImage may pad its rows,
            // and such bytes must not get into the hash.
            raw.append(reinterpret_cast<const char*>(out.constScanLine(y)), 3 * out.width());
        }
        // The hash pins the result independently of the stored picture compared below, so
        // replacing that picture cannot hide a change in the resampler.
        QCOMPARE(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex(),
                 QByteArray("b2a5fce3399248dad55ef1ddf589d2e4d3af09bc0398805a17e65de7a9fdd403"));
        QCOMPARE(out, QImage(dir + "output_260x310_lanczos.png").convertToFormat(QImage::Format_RGB888));
    }
};

QTEST_GUILESS_MAIN(TstFmInstaller)
#include "tst_fm_installer.moc"
