// kovral-diag's installation commands against folders the test builds: the
// output shapes, the exit codes of a failed change and of wrong usage.
#include <QBuffer>
#include <QImage>
#include <QtTest>

#include "child_process.h"
#include "common/json_file.h"
#include "temp_user_dirs.h"

class TstDiagInstall : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    ojson diag(const QStringList& args, int status = 0) {
        const auto r = child_process::run(child_process::bin("kovral-diag"), args);
        if (r.exit_code != status) {
            qWarning() << args << r.exit_code << r.out << r.err;
        }
        [&] { QCOMPARE(r.exit_code, status); }();
        const ojson v = ojson::parse(r.out.toStdString(), nullptr, false);
        return status == 2 ? ojson() : v;
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        qputenv("WINEPREFIX", (_dirs->root() + "/no-prefix").toUtf8());
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _dirs.reset();
    }

    void install_count_purge_round_trip() {
        const QString image = _dirs->root() + "/in.png";
        QImage(600, 600, QImage::Format_RGB32).save(image);
        const ojson res = diag({"resolve"});
        QCOMPARE(res["pack_name"], "VO26 DA Direv");
        QCOMPARE(res["created_own_pack"], true);
        QCOMPARE(res["source_of_truth"], "userprofile_fallback");

        const ojson inst = diag({"install", "2005212749", image});
        QCOMPARE(inst["token"], "r-2005212749");
        QCOMPARE(inst["mapping_added"], true);
        QCOMPARE(inst["config"], res["target_config"]);
        QCOMPARE(diag({"count"}), ojson({{"count", 1}}));
        QCOMPARE(diag({"existing-tokens"}), ojson({"2005212749", "r-2005212749"}));
        QCOMPARE(diag({"owned-tokens"}), ojson({"2005212749", "r-2005212749"}));
        const QString cfg = QString::fromStdString(res["target_config"].get<std::string>());
        QCOMPARE(diag({"count", "--config", cfg}), ojson({{"count", 1}}));
        QCOMPARE(diag({"owned-tokens", "--config", cfg}), ojson({"2005212749", "r-2005212749"}));
        // In another pack the regen's bare token is somebody else's record.
        const QString other = _dirs->root() + "/other/config.xml";
        TempUserDirs::write(other, "<list>\r\n<record from=\"2005212749\" to=\"x\"/>\r\n</list>\r\n");
        QCOMPARE(diag({"owned-tokens", "--config", other}), ojson::array());
        QCOMPARE(diag({"install", "2005212749", image, "--config", other})["skipped_foreign"], 1);
        QCOMPARE(diag({"owned-tokens", "--config", other}), ojson({"r-2005212749"}));
        const ojson purged = diag({"purge", "--config", other});
        QCOMPARE(purged["removed_config"], 1);
        QCOMPARE(purged["skipped_foreign"], 1);
        QVERIFY(TempUserDirs::read(other).contains("from=\"2005212749\" to=\"x\""));

        const ojson purge = diag({"purge", "--keep-images"});
        QCOMPARE(purge["removed_config"], 2);
        QCOMPARE(purge["deleted_files"], 0);
        QVERIFY(QFile::exists(QString::fromStdString(purge["backup"].get<std::string>())));
        QCOMPARE(diag({"count"}), ojson({{"count", 0}}));
    }

    void doctor_prints_the_findings_in_order() {
        QImage(300, 300, QImage::Format_RGB32).save(_dirs->root() + "/in.png");
        diag({"install", "2005212749", _dirs->root() + "/in.png"});
        // A pid that runs no game: the restart check cannot tell, the rest can.
        const ojson out = diag({"doctor", "2005212749", "--pid", "999999999"});
        QCOMPARE(out["uid"], 2005212749);
        std::vector<std::string> codes;
        for (const auto& f : out["findings"]) {
            codes.push_back(f["code"].get<std::string>());
            QVERIFY(f.contains("ok") && f.contains("text") && f.contains("details"));
        }
        QCOMPARE(codes, (std::vector<std::string>{"data_folder", "pack", "mapping", "image", "conflict", "preferences",
                                                  "restart"}));
        QCOMPARE(out["findings"][2]["ok"], true);
        QCOMPARE(out["findings"][3]["ok"], true);
        QCOMPARE(out["findings"][6]["decided"], false);
        diag({"doctor"}, 2);
        diag({"doctor", "-5"}, 2);
    }

    void single_commands() {
        QCOMPARE(diag({"tokens", "7500572"}), ojson({{"token", "7500572"}, {"tokens", {"7500572"}}, {"regen", false}}));
        const ojson dd = diag({"data-dir"});
        QCOMPARE(dd["source_of_truth"], "userprofile_fallback");
        QCOMPARE(dd["warnings"].size(), 2u);
        QCOMPARE(diag({"verify-pick", _dirs->root() + "/none"}),
                 ojson({{"ok", false}, {"kind", "missing"}, {"message", "verify_missing"}}));

        const QString data = _dirs->root() + "/Data";
        QDir().mkpath(data + "/graphics");
        QDir().mkpath(data + "/settings");
        QCOMPARE(diag({"override", "save", data}), ojson({{"data_dir", data.toStdString()}}));
        QCOMPARE(diag({"override", "show"}), ojson({{"data_dir", data.toStdString()}}));
        QCOMPARE(diag({"data-dir"})["source_of_truth"], "user_override");
        QCOMPARE(diag({"override", "clear"}), ojson::object());

        const QString in = _dirs->root() + "/wide.png";
        const QString out = _dirs->root() + "/out.png";
        QImage(1536, 1024, QImage::Format_ARGB32).save(in);
        QCOMPARE(diag({"format-portrait", in, out}), ojson({{"width", 260}, {"height", 310}}));
        QCOMPARE(QImage(out).size(), QSize(260, 310));
    }

    void failures_and_usage() {
        TempUserDirs::write(_dirs->root() + "/bad.png", "not an image");
        const ojson e = diag({"install", "5", _dirs->root() + "/bad.png"}, 1);
        QVERIFY(e.contains("error"));
        TempUserDirs::write(_dirs->root() + "/p/config.xml", "<nothing/>");
        QImage(50, 50, QImage::Format_RGB32).save(_dirs->root() + "/ok.png");
        QCOMPARE(diag({"install", "5", _dirs->root() + "/ok.png", "--config", _dirs->root() + "/p/config.xml"}, 1),
                 ojson({{"error", "no </list> or </record> in " + (_dirs->root() + "/p/config.xml").toStdString()}}));
        QVERIFY(diag({"purge", "--config", _dirs->root() + "/none.xml"}, 1).contains("error"));
        // Read-side commands never fail.
        QCOMPARE(diag({"count", "--config", _dirs->root() + "/none.xml"}), ojson({{"count", 0}}));
        QCOMPARE(diag({"existing-tokens", "--config", _dirs->root() + "/none.xml"}), ojson::array());
        diag({"tokens", "-4"}, 2);
        diag({"install", "5"}, 2);
        diag({"override", "move"}, 2);
    }
};

QTEST_GUILESS_MAIN(TstDiagInstall)
#include "tst_diag_install.moc"
