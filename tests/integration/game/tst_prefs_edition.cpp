// The game's preferences are read from the key of the edition that runs:
// the Demo edition's when the Demo runs, the full game's when it runs.
#include <QtTest>
#include <memory>

#include "fm_sim.h"
#include "game/fm26_prefs.h"
#include "temp_user_dirs.h"

class TstPrefsEdition : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        TempUserDirs::write(_dirs->root() + "/pfx/user.reg",
                            TempUserDirs::read(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-reg/user.reg")));
        qputenv("WINEPREFIX", QFile::encodeName(_dirs->root() + "/pfx"));
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _dirs.reset();
    }

    void running_edition_decides_the_key_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("edition");
        QTest::addColumn<qint64>("newgen");  // -1: absent
        QTest::newRow("demo runs") << QStringList{"--demo"} << "Football Manager 26 Demo" << qint64(-1);
        QTest::newRow("full game runs") << QStringList{} << "Football Manager 26" << qint64(0);
    }
    void running_edition_decides_the_key() {
        QFETCH(QStringList, args);
        QFETCH(QString, edition);
        QFETCH(qint64, newgen);
        FmSim game(args);
        QVERIFY(game.ready());
        QCOMPARE(fm26_prefs::_running_edition().value_or(""), edition);
        const fm26_prefs::ToggleState state = fm26_prefs::read_toggles();
        QCOMPARE(state.edition.value_or(""), edition);
        QCOMPARE(state.newgen_portraits.value_or(-1), newgen);
        QCOMPARE(state.show_unique_ids.value_or(-1), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TstPrefsEdition)
#include "tst_prefs_edition.moc"
