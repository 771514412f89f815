// kovral-diag's prompt commands: the prompt text exactly as the service
// receives it, the cue and build answers, the colour lookup and the profile,
// with their exit codes.
#include <QtTest>
#include <memory>

#include "child_process.h"
#include "common/json_file.h"
#include "temp_user_dirs.h"

namespace {

QString data(const char* name) {
    return QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/prompt/") + name;
}

}  // namespace

class TstDiagPrompt : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    child_process::Result diag(const QStringList& args) {
        return child_process::run(child_process::bin("kovral-diag"), args);
    }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("traits") << QStringList{"traits", "--attrs", R"({"temperament": 5, "professionalism": 15})"} << 0
                                << QByteArray(
                                       R"({"expression":"an intense, hard-edged and confrontational stare, visibly )"
                                       R"(hot-headed and quick to anger; a focused, composed and thoroughly )"
                                       R"(professional expression, quietly and seriously determined",)"
                                       R"("personality":"Professional"})");
        QTest::newRow("traits without a cue") << QStringList{"traits", "--attrs", R"({"adaptability": 15})"} << 0
                                              << QByteArray(R"({"personality":"Balanced"})");
        QTest::newRow("traits of no personality") << QStringList{"traits", "--attrs", "{}"} << 0 << QByteArray("{}");
        QTest::newRow("traits of a list") << QStringList{"traits", "--attrs", "[]"} << 2 << QByteArray();
        QTest::newRow("build") << QStringList{"build", "--height", "190", "--weight", "70"} << 0
                               << QByteArray(R"({"physique":"lean and slim tall footballer's build",)"
                                             R"("height":"tall, athletic footballer's build"})");
        QTest::newRow("build with strength")
            << QStringList{"build", "--height", "180", "--weight", "80", "--strength", "15"} << 0
            << QByteArray(R"({"physique":"powerfully built and muscular footballer's build",)"
                          R"("height":"athletic footballer's build"})");
        QTest::newRow("build out of range") << QStringList{"build", "--height", "221"} << 0 << QByteArray("{}");
        QTest::newRow("build without height") << QStringList{"build", "--weight", "70"} << 2 << QByteArray();
        QTest::newRow("build of a word") << QStringList{"build", "--height", "tall"} << 2 << QByteArray();
        QTest::newRow("club colours") << QStringList{"club-colours", "Real Madrid CF", "--db", data("clubs.json")} << 0
                                      << QByteArray(R"({"primary":"#ffffff","secondary":"#febe10",)"
                                                    R"("primary_word":"white","secondary_word":"yellow",)"
                                                    R"("matched":"R. Madrid"})");
        QTest::newRow("club colours of an academy")
            << QStringList{"club-colours", "Ajax U19 (NED)", "--db", data("clubs.json")} << 0
            << QByteArray(R"({"primary":"#d2122e","secondary":"#ffffff","primary_word":"red",)"
                          R"("secondary_word":"white","matched":"Ajax"})");
        QTest::newRow("club colours, no match")
            << QStringList{"club-colours", "Ajax (NED)", "--db", data("clubs.json")} << 0 << QByteArray("{}");
        QTest::newRow("club colours, missing table")
            << QStringList{"club-colours", "Ajax", "--db", data("missing.json")} << 0 << QByteArray("{}");
        QTest::newRow("club colours without a name") << QStringList{"club-colours"} << 2 << QByteArray();
        QTest::newRow("profile")
            << QStringList{"profile",           "7", "--demo", data("worked_example_demo.json"), "--profile",
                           data("profile.json")}
            << 0
            << QByteArray(R"({"demographics":{"age":18,"nationality":"Russia","languages":["Russian"],)"
                          R"("height_cm":174,"hair_colour":"light brown","hair_length":"medium length",)"
                          R"("skin_tone":"fair","is_staff":false,"source":"unknown"},)"
                          R"("customization":{"expression":"smiling","backdrop":"black","art_style":"studio",)"
                          R"("club_colours":[]}})");
        QTest::newRow("profile of a list") << QStringList{"profile", "7", "--profile", data("profile_list.json")} << 1
                                           << QByteArray(R"({"error":"customization.json: the profile must be a )"
                                                         R"(JSON object"})");
        QTest::newRow("profile of a bad uid") << QStringList{"profile", "seven"} << 2 << QByteArray();
        QTest::newRow("prompt without demographics") << QStringList{"prompt"} << 2 << QByteArray();
        QTest::newRow("prompt of a missing file")
            << QStringList{"prompt", "--demo", data("missing.json")} << 2 << QByteArray();
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        const auto r = diag(args);
        QCOMPARE(r.exit_code, status);
        if (status == 2) {
            QVERIFY(r.out.isEmpty());
            QVERIFY(r.err.contains("usage"));
        } else {
            QCOMPARE(r.out, out + "\n");
        }
    }

    void prompt_as_the_service_receives_it() {
        const QStringList args{"prompt", "--demo", data("worked_example_demo.json"), "--cust",
                               data("sticker_cust.json")};
        const auto r = diag(args);
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.startsWith("{\"style\": \"authentic mid-1990s Panini football sticker"));
        QVERIFY(
            r.out.contains("\", \"kit\": \"plain football training shirt in the club's exact kit colours "
                           "#86bbf0 (sky blue) and white\", \""));
        QVERIFY(r.out.contains(QString::fromUtf8("stated here — do NOT").toUtf8()));  // not escaped
        const ojson fields = ojson::parse(r.out.toStdString());
        QStringList names, values;
        for (const auto& [k, v] : fields.items()) {
            names << QString::fromStdString(k);
            values << QString::fromStdString(v.get<std::string>());
        }
        QCOMPARE(names, QStringList({"style", "subject", "nationality", "languages", "appearance", "skin_tone", "hair",
                                     "build", "expression", "kit", "background", "lighting", "framing", "negative"}));

        const auto flat = diag(args + QStringList{"--flat"});
        QCOMPARE(flat.exit_code, 0);
        QCOMPARE(QString::fromUtf8(flat.out), values.join(", ") + "\n");
    }

    void variety_seed_repeats_the_draw() {
        const QStringList args{"prompt", "--demo", data("worked_example_demo.json"), "--variety-seed", "11"};
        const auto a = diag(args), b = diag(args);
        QCOMPARE(a.exit_code, 0);
        QCOMPARE(a.out, b.out);
        QVERIFY(ojson::parse(a.out.toStdString()).contains("variation"));
    }
};

QTEST_GUILESS_MAIN(TstDiagPrompt)
#include "tst_diag_prompt.moc"
