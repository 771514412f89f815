// The loaded-player list and the row index lookup against fm-sim's test career.
#include <QFile>
#include <QJsonArray>
#include <QtEndian>
#include <QtTest>

#include "fm_sim.h"
#include "game/fm26_roster_all.h"
#include "platform/process.h"

using fm26_roster_all::Player;

namespace {

// SizeOfImage from a Windows program's headers.
std::uint32_t size_of_image(const QString& exe) {
    QFile f(exe);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray b = f.read(0x1000);
    auto u32 = [&](int at) { return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0u; };
    return u32(static_cast<int>(u32(0x3C)) + 80);
}

}  // namespace

class TstRosterAll : public QObject {
    Q_OBJECT
    std::unique_ptr<FmSim> sim;
    std::vector<Player> players;

    std::optional<QString> listed(std::uint32_t uid) const {
        std::optional<QString> name;
        int times = 0;
        for (const auto& [u, n] : players) {
            if (u == uid) {
                name = n;
                ++times;
            }
        }
        return times == 1 ? name : std::nullopt;
    }

private slots:
    void initTestCase() {
        sim = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(sim->ready());
        players = fm26_roster_all::list_loaded_players(sim->pid());
        QVERIFY(players.size() > 300);
    }

    void who_is_listed_data() {
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<QString>("name");  // empty: not listed
        QTest::newRow("a record") << 2002066606u << "Andrés Iniesta";
        QTest::newRow("Li") << 1000001u << "Li";
        QTest::newRow("12 34") << 1000002u << QString();
        QTest::newRow("one character") << 1000003u << QString();
        QTest::newRow("born in 1939") << 1000004u << QString();
        QTest::newRow("duplicate records: once") << 1000034u << "Dup Licate";
        QTest::newRow("only decoy pairs") << 1000031u << QString();
        QTest::newRow("a failing record") << 1000043u << QString();
    }
    void who_is_listed() {
        QFETCH(quint32, uid);
        QFETCH(QString, name);
        QCOMPARE(listed(uid), name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }

    void sorted_ignoring_case() {
        for (std::size_t i = 1; i < players.size(); ++i) {
            QVERIFY(players[i - 1].second.toLower() <= players[i].second.toLower());
        }
        auto pos = [&](std::uint32_t uid) {
            return std::find_if(players.begin(), players.end(), [&](const Player& p) { return p.first == uid; });
        };
        QVERIFY(pos(1000040) < pos(1000038));  // Carl Xu, Dan Smith
        QVERIFY(pos(1000038) < pos(1000037));  // Dan Smith, de Ligt
        QVERIFY(pos(1000037) < pos(1000039));  // de Ligt, Eve Stone
    }

    void plausible_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("Li") << "Li" << true;
        QTest::newRow("one letter") << "X" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digits") << "12 34" << false;
        QTest::newRow("another script") << "李 小龙" << true;
        QTest::newRow("60 percent letters") << "ab1c2" << true;
        QTest::newRow("under 60 percent") << "ab12c3" << false;
    }
    void plausible_names() {
        QFETCH(QString, name);
        QTEST(fm26_roster_all::_plausible_name(name), "plausible");
    }

    void uid_for_index_data() {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<quint32>("uid");  // 0: nothing
        QTest::addColumn<QString>("name");
        QTest::newRow("a record") << qint64(5001) << 2002066606u << "Andrés Iniesta";
        QTest::newRow("the same person twice") << qint64(7034) << 1000034u << "Dup Licate";
        QTest::newRow("two persons") << qint64(7035) << 0u << QString();
        QTest::newRow("born in 1939") << qint64(7004) << 0u << QString();
        QTest::newRow("no such index") << qint64(123456789) << 0u << QString();
        QTest::newRow("zero") << qint64(0) << 0u << QString();
        QTest::newRow("negative") << qint64(-5) << 0u << QString();
    }
    void uid_for_index() {
        QFETCH(qint64, index);
        QFETCH(quint32, uid);
        QFETCH(QString, name);
        const auto [u, n] = fm26_roster_all::uid_for_index(index, sim->pid());
        QCOMPARE(u, uid == 0 ? std::nullopt : std::optional<std::uint32_t>(uid));
        QCOMPARE(n, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }

    // Under Wine a Windows program's heap lies below 4 GiB or above the band
    // a Windows heap uses; the natively placed arenas show the same outside
    // Wine. The list and the row index must not depend on where it lies.
    void wherever_the_heap_lies_data() {
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("base");  // empty: wherever the system puts it
        QTest::newRow("natively, below 4 GiB") << false << "0x10000000";
        QTest::newRow("natively, above the Windows band") << false << "0x7F0000000000";
        QTest::newRow("a Windows program under Wine") << true << QString();
        QTest::newRow("under Wine, below 4 GiB") << true << "0x10000000";
    }
    void wherever_the_heap_lies() {
        QFETCH(bool, wine);
        QFETCH(QString, base);
        if (wine && !FmSim::wine_missing().isEmpty()) {
            QSKIP(qPrintable(FmSim::wine_missing()));
        }
        const QStringList more = base.isEmpty() ? QStringList() : QStringList{"--arena-base", base};
        FmSim there(FmSim::career(more), wine ? FmSim::Run::wine : FmSim::Run::native);
        QVERIFY(there.ready());
        // Wine 8 puts it near the top of the address space, above the band
        // or just below its end, as the Unix side's layout falls.
        if (!base.isEmpty()) {
            const auto first_area = static_cast<std::uint64_t>(
                there.layout().value("areas").toArray().first().toObject().value("base").toDouble());
            QCOMPARE(first_area, base.toULongLong(nullptr, 16));
        }
        QVERIFY(players == fm26_roster_all::list_loaded_players(there.pid()));
        QCOMPARE(fm26_roster_all::uid_for_index(5001, there.pid()),
                 std::make_pair(std::optional<std::uint32_t>(2002066606u), std::optional<QString>("Andrés Iniesta")));
        QCOMPARE(fm26_roster_all::uid_for_index(7004, there.pid()).first, std::nullopt);  // born in 1939
        QCOMPARE(fm26_roster_all::uid_for_index(7035, there.pid()).first, std::nullopt);  // two persons
        if (wine) {
            // The module (a copy of fm.exe) is as large as its image says, as
            // Windows lists it, not only as far as Wine mapped it from the file.
            const auto modules = process::_modules(there.pid());
            const auto plugin = std::find_if(modules.begin(), modules.end(),
                                             [](const process::Module& m) { return m.name == "game_plugin.dll"; });
            QVERIFY(plugin != modules.end());
            QCOMPARE(plugin->size, size_of_image(FmSim::windows_exe()));
        }
    }

    void nothing_from_a_process_that_cannot_be_opened() {
        QCOMPARE(fm26_roster_all::uid_for_index(5001, 0x3FFFFFFF).first, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstRosterAll)
#include "tst_roster_all.moc"
