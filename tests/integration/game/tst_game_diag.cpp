// kovral-diag's game-link commands against an fm-sim process.
#include <QtTest>

#include "child_process.h"
#include "common/json_file.h"
#include "fm_sim.h"

class TstGameDiag : public QObject {
    Q_OBJECT
    std::unique_ptr<FmSim> sim;

    ojson diag(const QStringList& args, int expected_status = 0) {
        const auto r = child_process::run(child_process::bin("kovral-diag"), args, 60000);
        if (r.exit_code != expected_status) {
            qWarning() << args << r.exit_code << r.err;
            return ojson("wrong exit status");
        }
        return expected_status == 2 ? ojson() : ojson::parse(r.out.toStdString(), nullptr, false);
    }
    QString pid() const { return QString::number(sim->pid()); }

private slots:
    void initTestCase() {
        sim = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(sim->ready());
    }

    void processes_and_memory() {
        const ojson pids = diag({"pids", "FM"});
        QVERIFY(pids.is_array());
        QVERIFY(std::find(pids.begin(), pids.end(), sim->pid()) != pids.end());
        QVERIFY(diag({"find-pid"}).contains("pid"));
        const ojson modules = diag({"modules", pid()});
        QVERIFY(std::any_of(modules.begin(), modules.end(), [](const ojson& m) {
            return m["name"] == "game_plugin.dll" && m["size"].get<std::uint64_t>() == 65536;
        }));
        const ojson regions = diag({"regions", pid(), "--private", "--list"});
        QCOMPARE(regions["count"].get<std::size_t>(), regions["regions"].size());
        QVERIFY(regions["bytes"].get<std::uint64_t>() > 0);
        QVERIFY(!diag({"regions", pid()}).contains("regions"));
        QCOMPARE(diag({"scan-u32", pid(), "2002066606", "--limit", "1"}).size(), std::size_t(1));
        QCOMPARE(diag({"regions", "1073741823"}, 1)["error"].get<std::string>().rfind("OpenProcess failed pid=", 0),
                 0u);
    }

    void readers() {
        QCOMPARE(diag({"read", "2002066606", "--pid", pid()})["name"], "Andrés Iniesta");
        QCOMPARE(diag({"read", "1234567", "--pid", pid()}), ojson({{"uid", 1234567}, {"error", "record not found"}}));
        QCOMPARE(diag({"demographics", "1000024", "--pid", pid()})["skin_tone"], "fair");
        const ojson players = diag({"list-players", "--pid", pid()});
        QVERIFY(players.size() > 300 && players[0].size() == 2);
        QCOMPARE(diag({"uid-for-index", "5001", "--pid", pid()}),
                 ojson({{"uid", 2002066606u}, {"name", "Andrés Iniesta"}}));
        QCOMPARE(diag({"uid-for-index", "7035", "--pid", pid()}), ojson::object());
        const ojson team = diag({"scan-team", "1100003", "--pid", pid()});
        QCOMPARE(team["club_name"], "Real Madrid");
        QCOMPARE(team["count"], 20);
        QCOMPARE(diag({"current-club", "1100005", "--pid", pid()})["club_primary_rgb"], ojson::array({255, 255, 255}));
        QCOMPARE(diag({"current-club", "2002066606", "--pid", pid()}), ojson::object());
        QCOMPARE(diag({"colour-name", "0", "128", "128"}), ojson({{"word", "teal"}}));
    }

    void wrong_usage() {
        diag({"colour-name", "1", "2"}, 2);
        diag({"read"}, 2);
        diag({"modules", "x"}, 2);
    }
};

QTEST_GUILESS_MAIN(TstGameDiag)
#include "tst_game_diag.moc"
