// Finding the game among processes named fm.exe, and reading its memory,
// against fm-sim processes of different editions.
#include <QtTest>

#include "fm_sim.h"
#include "game/fm26_recon.h"
#include "game/mem_reader.h"
#include "platform/process.h"

class TstGameDiscovery : public QObject {
    Q_OBJECT
private slots:
    void the_older_edition_is_passed_over() {
        FmSim old({"--edition", "Football Manager 2024"});
        FmSim current({});
        QVERIFY(old.ready() && current.ready());
        QCOMPARE(fm26_recon::_first_fm26({old.pid(), current.pid()}), std::optional<int>(current.pid()));
        QCOMPARE(fm26_recon::_first_fm26({old.pid()}), std::nullopt);
        const auto by_name = process::pids_by_name({"fm.exe"});
        QVERIFY(std::find(by_name.begin(), by_name.end(), old.pid()) != by_name.end());
        QVERIFY(fm26_recon::find_fm26_pid().has_value());
    }

    void the_demo_edition_is_found() {
        FmSim demo({"--demo"});
        QVERIFY(demo.ready());
        QCOMPARE(fm26_recon::_first_fm26({demo.pid()}), std::optional<int>(demo.pid()));
        const auto modules = process::_modules(demo.pid());
        QVERIFY(std::any_of(modules.begin(), modules.end(), [](const process::Module& m) {
            return m.name == "game_plugin.dll" && m.path.find("Football Manager 26 Demo") != std::string::npos;
        }));
    }

    void names_with_and_without_extension_find_the_same_processes() {
        FmSim sim({});
        QVERIFY(sim.ready());
        // Other tests start and end fm-sims meanwhile, so compare this one's presence.
        for (const char* name : {"FM", "fm.exe", "FM.EXE", "fm"}) {
            const auto pids = process::pids_by_name({name});
            QVERIFY(std::find(pids.begin(), pids.end(), sim.pid()) != pids.end());
        }
        QCOMPARE(process::find_pid("fm.exe").has_value(), true);
        QCOMPARE(process::find_pid("no-such-game.exe"), std::nullopt);
    }

    void a_process_that_is_gone_is_passed_over() {
        int pid = 0;
        {
            FmSim sim({});
            pid = sim.pid();
        }
        QCOMPARE(fm26_recon::_first_fm26({pid}), std::nullopt);
    }

    void scan_u32_over_the_game() {
        FmSim sim(FmSim::career());
        QVERIFY(sim.ready());
        mem_reader::ProcMem pm(sim.pid());
        // The uid of a record sits at its anchor; anchors are 4-aligned, so
        // look for the value at an odd address too: the second byte of a
        // uid word is where its upper three bytes and the next word's low
        // byte start.
        const std::uint64_t a = sim.anchor(2002066606);
        const auto hits = pm.scan_u32(2002066606);
        QVERIFY(std::find(hits.begin(), hits.end(), a) != hits.end());
        QVERIFY(std::find(hits.begin(), hits.end(), a + 4) != hits.end());
        QVERIFY(std::is_sorted(hits.begin(), hits.end()));
        const auto b = pm.read(a + 1, 4);
        QVERIFY(b);
        const std::uint32_t odd = memory_scan::le32(b->data());
        const auto odd_hits = pm.scan_u32(odd);
        QVERIFY(std::find(odd_hits.begin(), odd_hits.end(), a + 1) != odd_hits.end());
        QCOMPARE(pm.scan_u32(2002066606, true, 1).size(), std::size_t(1));
        QVERIFY(!pm.read(0x10, 8));
    }
};

QTEST_GUILESS_MAIN(TstGameDiscovery)
#include "tst_game_discovery.moc"
