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
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/lanczos.h"
#include "temp_user_dirs.h"

namespace {

const QByteArray OWN =
    "<record>\n\t<!-- VO26 DA Direv - generated pack. FM26 has no Reload Skin, so any\n"
    "\t     new face is indexed only on the next FM restart. -->\n"
    "\t<boolean id=\"preload\" value=\"false\"/>\n\t<boolean id=\"amap\" value=\"false\"/>\n"
    "\t<list id=\"maps\">\n\t</list>\n</record>\n";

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

class TstFmInstaller : public QObject {
    Q_OBJECT

    std::unique_ptr<TempUserDirs> _dirs;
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
        const QByteArray before = cfg();
        auto r = fm_installer::install_face(2005212749, png_bytes(300, 400), _cfg);
        QVERIFY(r.mapping_added);
        QCOMPARE(r.token, QString("r-2005212749"));
        QVERIFY(r.regen && r.needs_restart && !r.created_own_pack);
        QCOMPARE(r.skipped_foreign, 0);
        QCOMPARE(r.pack_name, QString("Pack"));
        QCOMPARE(*r.image, _pack + "/r-2005212749.png");
        const QByteArray expected = QByteArray(OWN)
                                        .replace("\n", "\r\n")
                                        .replace("\t</list>", "\t" + fm_installer::_record_line("r-2005212749") +
                                                                  fm_installer::_record_line("2005212749") + "</list>");
        QCOMPARE(cfg(), expected);
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), before);
        for (const char* t : {"r-2005212749", "2005212749"}) {
            const QImage img(_pack + "/" + t + ".png");
            QCOMPARE(img.size(), QSize(260, 310));
            QVERIFY(img.hasAlphaChannel());
            QCOMPARE(qAlpha(img.pixel(5, 5)), 255);
        }
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()),
                 QByteArray("[\r\n\"2005212749\",\r\n\"r-2005212749\"\r\n]"));

        // Again: both images replaced, no new line, the first backup kept.
        QFile::remove(_pack + "/2005212749.png");
        r = fm_installer::install_face(2005212749, png_bytes(100, 100), _cfg);
        QVERIFY(!r.mapping_added);
        QCOMPARE(cfg(), expected);
        QCOMPARE(TempUserDirs::read(_cfg + ".bak"), before);
        QVERIFY(QFile::exists(_pack + "/2005212749.png"));
    }

    void same_person_installed_from_several_threads() {
        const QByteArray png = png_bytes(260, 310);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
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
        QCOMPARE(cfg().count("<record from="), 2);
        QCOMPARE(QDir(_pack).entryList({"*.tmp", "*.png.*"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void foreign_tokens_are_left_alone() {
        write_cfg("<list>\n<record from=\"2005212749\" to=\"x\"/>\n<record from=\"7500572\" to=\"y\"/>\n</list>\n");
        auto r = fm_installer::install_face(2005212749, png_bytes(260, 310), _cfg);
        QCOMPARE(r.skipped_foreign, 1);
        QVERIFY(r.mapping_added);
        QVERIFY(QFile::exists(_pack + "/r-2005212749.png"));
        QVERIFY(!QFile::exists(_pack + "/2005212749.png"));
        QCOMPARE(cfg().count("from=\"2005212749\""), 1);

        const QByteArray before = cfg();
        r = fm_installer::install_face(7500572, png_bytes(260, 310), _cfg);
        QCOMPARE(r.skipped_foreign, 1);
        QVERIFY(!r.image && !r.mapping_added);
        QCOMPARE(cfg(), before);
        QVERIFY(!QFile::exists(_pack + "/7500572.png"));
    }

    void append_mapping_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("expected");  // empty: unchanged, false
        QTest::newRow("before the last </list>")
            << QByteArray("<a>\n  <list>\n  </list>\n  <list>\n  </list>\n</a>") << "5"
            << QByteArray("<a>\r\n  <list>\r\n  </list>\r\n  <list>\r\n  ") + fm_installer::_record_line("5") +
                   "</list>\r\n</a>";
        QTest::newRow("only </record>") << QByteArray("<record>\r\n</record>") << "5"
                                        << QByteArray("<record>\r\n") + fm_installer::_record_line("5") + "</record>";
        QTest::newRow("prefix of a mapped token is new")
            << QByteArray("<list><record from=\"1234\"/><record from=\"r-123\"/></list>") << "123"
            << QByteArray("<list><record from=\"1234\"/><record from=\"r-123\"/>") + fm_installer::_record_line("123") +
                   "</list>";
        QTest::newRow("already mapped, even commented out")
            << QByteArray("<list><!-- <record from=\"123\"/> --></list>") << "123" << QByteArray();
        QTest::newRow("lone CR and invalid UTF-8 survive")
            << QByteArray("\xff\xfe<list>\r\xc3(\n</list>") << "9"
            << QByteArray("\xff\xfe<list>\r\n\xc3(\r\n") + fm_installer::_record_line("9") + "</list>";
    }
    void append_mapping() {
        QFETCH(QByteArray, config);
        QFETCH(QString, token);
        QFETCH(QByteArray, expected);
        write_cfg(config);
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
        // The install reports it; the image of that token was already written.
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::install_face(5, png_bytes(50, 50), _cfg));
        QVERIFY(QFile::exists(_pack + "/5.png"));
    }

    void undecodable_image_writes_nothing() {
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::install_face(5, "not an image", _cfg));
        QCOMPARE(cfg(), OWN);
        QVERIFY(!QFile::exists(_pack + "/5.png"));
        QVERIFY(!QFile::exists(user_paths::manifest_file()));
    }

    void manifest_that_is_not_json_stays_and_install_succeeds() {
        TempUserDirs::write(user_paths::manifest_file(), "{broken");
        auto r = fm_installer::install_face(42, png_bytes(50, 50), _cfg);
        QVERIFY(r.mapping_added);
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()), QByteArray("{broken"));
        QVERIFY(fm_installer::owned_tokens(_dirs->root() + "/nolib").isEmpty());
        // A manifest that is JSON but no array counts as empty and is replaced.
        TempUserDirs::write(user_paths::manifest_file(), "{\"a\": 1}");
        fm_installer::install_face(43, png_bytes(50, 50), _cfg);
        QCOMPARE(TempUserDirs::read(user_paths::manifest_file()), QByteArray("[\r\n\"43\"\r\n]"));
    }

    void owned_tokens_by_library_names_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("owned");
        QTest::newRow("png") << "123_Some Name_20260101-120000.png" << QStringList{"123"};
        QTest::newRow("jpg regen") << "2005212749_A B_20260101-120000.jpg" << QStringList{"r-2005212749", "2005212749"};
        QTest::newRow("leading zeros") << "0123_x_20260101-120000.png" << QStringList{"123"};
        QTest::newRow("no timestamp") << "123_x.png" << QStringList{};
        QTest::newRow("upper-case extension") << "123_x_20260101-120000.PNG" << QStringList{};
        QTest::newRow("not from the first character") << "a123_x_20260101-120000.png" << QStringList{};
    }
    void owned_tokens_by_library_names() {
        QFETCH(QString, file);
        QFETCH(QStringList, owned);
        const QString lib = _dirs->root() + "/lib";
        TempUserDirs::write(lib + "/" + file, "x");
        TempUserDirs::write(lib + "/sub/77_x_20260101-120000.png", "x");  // subfolders do not count
        const QSet<QString> got = fm_installer::owned_tokens(lib);
        QCOMPARE(got, QSet<QString>(owned.begin(), owned.end()));
    }

    void count_and_purge() {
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
            QFile f(_cfg);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old_stamp, QFileDevice::FileModificationTime));
        }
        QCOMPARE(fm_installer::count_generated(_cfg, owned), 2);
        QCOMPARE(fm_installer::count_generated(_dirs->root() + "/missing.xml", owned), 0);

        const auto r = fm_installer::purge_generated(_cfg, true, owned);
        QCOMPARE(r.removed_config, 4);  // the two-blank record matches the purge pattern too
        QCOMPARE(r.skipped_foreign, 1);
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
        QCOMPARE(QFileInfo(r.backup).lastModified().toSecsSinceEpoch(), old_stamp.toSecsSinceEpoch());
    }

    // Configurations the fuzzer built: every line that is not one of ours
    // comes out byte for byte.
    void purge_keeps_every_other_line_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a torn record of ours swallows no foreign record")
            << QByteArray("<list>\n<record from=\"1001\" to=\"x\"\n<record from=\"5\" to=\"y\"/>\n</list>\n")
            << QByteArray("<list>\n<record from=\"1001\" to=\"x\"\n<record from=\"5\" to=\"y\"/>\n</list>\n");
        QTest::newRow("trailing blanks of the line before stay")
            << QByteArray("<list>\n\t<record from=\"5\"/>  \n\t<record from=\"1001\"/>\n</list>\n")
            << QByteArray("<list>\r\n\t<record from=\"5\"/>  \r\n</list>\r\n");
        QTest::newRow("the rest of a line is not joined to the line before")
            << QByteArray("<list>\n\t<record from=\"5\"/>\n\t<record from=\"1001\"\n\t to=\"x\"/>tail\n</list>")
            << QByteArray("<list>\r\n\t<record from=\"5\"/>\r\ntail\r\n</list>");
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
        fm_installer::purge_generated(_cfg, false, QSet<QString>{"1001", "2000000001"});
        QCOMPARE(cfg(), after);
    }

    void empty_purge_still_backs_up_and_keeps_earlier_backups() {
        const QByteArray before = cfg();
        const auto a = fm_installer::purge_generated(_cfg, true, QSet<QString>{});
        const auto b = fm_installer::purge_generated(_cfg, true, QSet<QString>{});
        QCOMPARE(a.removed_config, 0);
        QCOMPARE(a.deleted_files, 0);
        QVERIFY(QFile::exists(a.backup) && QFile::exists(b.backup) && a.backup != b.backup);
        QCOMPARE(cfg(), before);  // not rewritten: its LF line ends stay
        QVERIFY_THROWS_EXCEPTION(OperationError, fm_installer::purge_generated(_dirs->root() + "/none.xml"));
    }

    void purge_uses_manifest_and_library_by_default() {
        fm_installer::install_face(2005212749, png_bytes(50, 50), _cfg);
        TempUserDirs::write(user_paths::face_library_dir() + "/31_x_20260101-120000.png", "x");
        fm_installer::append_mapping(_cfg, "31");
        fm_installer::append_mapping(_cfg, "32");
        QCOMPARE(fm_installer::count_generated(_cfg), 2);
        QVERIFY(fm_installer::has_face(2005212749, fm_installer::existing_face_tokens(_cfg)));
        QVERIFY(!fm_installer::has_face(33, fm_installer::existing_face_tokens(_cfg)));
        const auto r = fm_installer::purge_generated(_cfg, false);
        QCOMPARE(r.removed_config, 3);
        QCOMPARE(r.skipped_foreign, 1);
        QVERIFY(QFile::exists(_pack + "/r-2005212749.png"));
        QCOMPARE(fm_installer::existing_face_tokens(_cfg), QSet<QString>{"32"});
        // The manifest only grows.
        QVERIFY(fm_installer::owned_tokens().contains("r-2005212749"));
    }

    void format_portrait_cuts_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("cut");
        QTest::newRow("square") << QSize(1024, 1024) << QRect(83, 0, 858, 1024);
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
        const QImage expected = lanczos::resize(src.convertToFormat(QImage::Format_RGB888).copy(cut), 260, 310)
                                    .convertToFormat(QImage::Format_RGBA8888);
        const QImage got = fm_installer::format_portrait(bytes);
        QCOMPARE(got.format(), QImage::Format_RGBA8888);
        QCOMPARE(got, expected);
    }

    void format_portrait_drops_alpha_and_reads_jpeg() {
        const QImage a = fm_installer::format_portrait(png_bytes(260, 310, QImage::Format_ARGB32));
        QCOMPARE(a.pixel(10, 20), qRgba(70, 60, 30, 255));  // the colour as stored, not blended
        const QImage j = fm_installer::format_portrait(png_bytes(520, 620, QImage::Format_RGB32, "JPEG"));
        QCOMPARE(j.size(), QSize(260, 310));
    }

    void lanczos_matches_the_reference_byte_for_byte() {
        const QString dir = QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/lanczos/");
        const QImage in(dir + "input_858x1024.png");
        QVERIFY(!in.isNull());
        const QImage out = lanczos::resize(in, 260, 310);
        QByteArray raw;
        for (int y = 0; y < out.height(); ++y) {
            raw.append(reinterpret_cast<const char*>(out.constScanLine(y)), 3 * out.width());
        }
        QCOMPARE(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex(),
                 QByteArray("b2a5fce3399248dad55ef1ddf589d2e4d3af09bc0398805a17e65de7a9fdd403"));
        QCOMPARE(out, QImage(dir + "output_260x310_lanczos.png").convertToFormat(QImage::Format_RGB888));
    }
};

QTEST_GUILESS_MAIN(TstFmInstaller)
#include "tst_fm_installer.moc"
