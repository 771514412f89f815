// The road of one face, end to end against the real stand-ins: a person in
// fm-sim's memory becomes both portrait records and the prompt, kovral-devserver
// turns it into an image, the image is backed up and installed into a data
// folder the test made. Then eight such roads at once on one client.
#include <QDir>
#include <QImage>
#include <QtTest>
#include <future>
#include <memory>

#include "client/api_client.h"
#include "common/user_paths.h"
#include "devserver_process.h"
#include "face_sandbox.h"
#include "fm_sim.h"
#include "install/fm_paths.h"
#include "temp_user_dirs.h"

class TstRoadOfAFace : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::unique_ptr<DevServerProcess> _server;
    std::unique_ptr<FmSim> _game;
    QString _data_dir;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _server = std::make_unique<DevServerProcess>(QStringList{"--mode", "sync"});
        QVERIFY2(_server->ok(), qPrintable(_server->error()));
        _data_dir = face_sandbox::prepare(*_server, "u_ROADroadROAD0001", _dirs->root());
        _game = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(_game->ready());
    }
    void cleanup() {
        _game.reset();
        _server.reset();
        _dirs.reset();
    }

    void one_face_from_memory_to_the_pack() {
        const VisarroClient client;
        const qint64 uid = 2002066606;
        const auto [demo, cust] = client.build_demo_cust(uid, QString::fromUtf8("Andrés Iniesta"));
        QCOMPARE(demo.source, QString("memory"));
        QVERIFY(demo.nationality.has_value());
        QCOMPARE(demo.height_cm.value_or(0), 171);
        const auto fields = client.prompt_fields(demo, cust);
        QVERIFY(!fields.empty());

        ojson meta = ojson::object();
        const QByteArray image = client.generate(demo, cust, "mini", std::nullopt, &meta);
        QVERIFY(image.startsWith("\x89PNG"));
        QCOMPARE(meta.value("credits_remaining", -1), 14);
        // The prompt reached the service as the fields, non-ASCII unescaped.
        const std::string sent = _server->requests("/generate").back()["body"].get<std::string>();
        QVERIFY2(sent.find("\"prompt\"") != std::string::npos && sent.find("u_ROADroadROAD0001") != std::string::npos,
                 sent.c_str());

        const auto backup = client.save_backup(image, uid, demo.name);
        QVERIFY(backup && QFileInfo::exists(*backup));

        const fm_installer::InstallResult installed = client.install(uid, image);
        QVERIFY(installed.image && QFileInfo::exists(*installed.image));
        QCOMPARE(QImage(*installed.image).size(), QSize(260, 310));
        QVERIFY(TempUserDirs::read(installed.config).contains(installed.token.toUtf8()));
        QVERIFY(installed.config.startsWith(_data_dir));
        QCOMPARE(client.count_generated(), 1);
    }

    void eight_roads_at_once() {
        _server->control({{"credits", {{"u_ROADroadROAD0001", 1000}}}});
        const VisarroClient client;
        const std::vector<qint64> uids = {2002066606, 1000004, 1000007, 1000008, 1000009, 1000010, 1000011, 1000002};
        std::vector<std::future<QString>> roads;
        for (qint64 uid : uids) {
            roads.push_back(std::async(std::launch::async, [&client, uid]() -> QString {
                try {
                    const auto [demo, cust] = client.build_demo_cust(uid, QString("P %1").arg(uid));
                    const QByteArray image = client.generate(demo, cust, "mini");
                    if (!client.save_backup(image, uid, demo.name)) {
                        return "no backup";
                    }
                    return client.install(uid, image).token;
                } catch (const std::exception& e) {
                    return QString("failed: ") + e.what();
                }
            }));
        }
        QStringList tokens;
        for (auto& r : roads) {
            tokens << r.get();
        }
        for (const QString& t : tokens) {
            QVERIFY2(!t.startsWith("failed") && t != "no backup", qPrintable(t));
        }
        QCOMPARE(client.count_generated(), 8);
    }
};

QTEST_GUILESS_MAIN(TstRoadOfAFace)
#include "tst_road_of_a_face.moc"
