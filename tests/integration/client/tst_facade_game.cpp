// The facade's rules that need a running game: the bridge file against the
// game's own index, the player list across a restart of the game, and the
// squad scan against the faces already installed.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

#include "client/api_client.h"
#include "common/user_paths.h"
#include "install/fm_paths.h"
#include "live_game.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace {

constexpr qint64 SQUAD_CAPTAIN = 2000412345;  // Molde's one member in the base career

QJsonObject person(qint64 uid, int index, const QString& first, const QString& last) {
    return QJsonObject{{"uid", uid},          {"index", index},
                       {"first_name", first}, {"last_name", last},
                       {"nation", "ESP"},     {"height", 180},
                       {"birth_year", 2001},  {"birth_doy", 100},
                       {"skin", 6},           {"personality", QJsonArray{10, 10, 10, 10, 10, 10, 10, 10}}};
}

// The screen-reading career with more people: one uid above the game's
// range, two people sharing an index, and Molde grown to 25.
QByteArray grown_career() {
    QJsonObject career =
        QJsonDocument::fromJson(TempUserDirs::read(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/live/career.json")))
            .object();
    QJsonArray persons = career.value("persons").toArray();
    persons.append(person(2600000001, 5100, "Over", "Range"));
    persons.append(person(3000101, 5200, "Twin", "Oneson"));
    persons.append(person(3000102, 5200, "Twin", "Twoson"));
    QJsonArray squads = career.value("squads").toArray();
    QJsonArray molde;
    molde.append(SQUAD_CAPTAIN);
    for (int i = 1; i <= 24; ++i) {
        persons.append(person(3000000 + i, 6000 + i, "Squad", QStringLiteral("Member%1").arg(i)));
        molde.append(3000000 + i);
    }
    for (int i = 0; i < squads.size(); ++i) {
        QJsonObject s = squads[i].toObject();
        if (s.value("club") == "MOL") {
            s["members"] = molde;
            squads[i] = s;
        }
    }
    career["persons"] = persons;
    career["squads"] = squads;
    return QJsonDocument(career).toJson(QJsonDocument::Compact);
}

}  // namespace

class TstFacadeGame : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString _career;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _career = _dirs->root() + "/career.json";
        TempUserDirs::write(_career, grown_career());
    }
    void cleanup() { _dirs.reset(); }

    // The bridge names a row of the game; what it cannot name for sure is
    // left to the screen, which shows Busquets.
    void bridge_then_screen_data() {
        QTest::addColumn<QByteArray>("bridge");
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("via");
        QTest::newRow("an index of one person") << QByteArray("idx:5001") << qint64(2002066606) << "bridge";
        QTest::newRow("an index two people carry") << QByteArray("idx:5200") << qint64(7458500) << "ocr";
        QTest::newRow("a uid above the game's range") << QByteArray("idx:5100") << qint64(7458500) << "ocr";
        QTest::newRow("index 0") << QByteArray("idx:0") << qint64(7458500) << "ocr";
        QTest::newRow("an index nobody carries") << QByteArray("idx:987654") << qint64(7458500) << "ocr";
    }
    void bridge_then_screen() {
        QFETCH(QByteArray, bridge);
        QFETCH(qint64, uid);
        QFETCH(QString, via);
        LiveGame game({"--career", _career, "--show", "7458500"});
        QVERIFY(game.ready());
        TempUserDirs::write(user_paths::bridge_file(), bridge);
        const fm26_live::PlayerInfo info = VisarroClient().current_player();
        QVERIFY2(!info.error, qPrintable(info.error.value_or(QString())));
        QCOMPARE(info.uid.value_or(0), uid);
        QCOMPARE(info.via.value_or(QString()), via);
        QCOMPARE(info.resolved_via.value_or(QString()), via == "ocr" ? QString("ocr") : QString());
    }

    // A list never outlives its game: the next game's list is read even
    // without a rescan, and no game at all gives an empty list.
    void player_list_follows_a_restarted_game() {
        const VisarroClient client;
        auto contains = [](const auto& list, qint64 uid) {
            return std::any_of(list.begin(), list.end(), [uid](const auto& p) { return p.first == uid; });
        };
        {
            LiveGame first(LiveGame::career({"--no-window"}));
            QVERIFY(first.ready());
            const auto list = client.list_players();
            QVERIFY(contains(list, 2002066606));
            QVERIFY(!contains(list, 3000001));
        }
        {
            LiveGame second({"--career", _career, "--no-window"});
            QVERIFY(second.ready());
            QVERIFY(contains(client.list_players(false), 3000001));
        }
        QVERIFY(client.list_players(false).empty());
    }

    // Faces already in the pack are counted, the rest listed in squad order.
    void squad_scan_counts_the_faces_installed() {
        const QString data = _dirs->root() + "/profile/Documents/Sports Interactive/Football Manager 26";
        QDir().mkpath(data + "/graphics");
        fm_paths::save_override(data);
        const VisarroClient client;
        const QByteArray face = test_image::png(64, 64, QColor(90, 120, 150));
        const QList<qint64> without = {SQUAD_CAPTAIN, 3000003, 3000010, 3000017, 3000024};
        for (int i = 1; i <= 24; ++i) {
            if (!without.contains(3000000 + i)) {
                client.install(3000000 + i, face);
            }
        }
        LiveGame game({"--career", _career, "--no-window"});
        QVERIFY(game.ready());
        const TeamSummary team = client.scan_team(3000005);
        QVERIFY2(!team.error, qPrintable(team.error.value_or(QString())));
        QCOMPARE(team.club_name.value_or(QString()), QStringLiteral("Molde FK"));
        QCOMPARE(team.count, 25);
        QCOMPARE(team.have, 20);
        QList<qint64> missing;
        for (const auto& [uid, name] : team.missing) {
            missing.append(uid);
            QVERIFY(name.has_value());
        }
        QCOMPARE(missing, without);
        QCOMPARE(team.missing[1].second.value_or(QString()), QStringLiteral("Squad Member3"));
    }
};

QTEST_GUILESS_MAIN(TstFacadeGame)
#include "tst_facade_game.moc"
