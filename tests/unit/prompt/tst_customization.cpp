// Customisation profiles: the file written on first use, the precedence of
// the per-person block over the blanket, the null rules of subject and style
// fields, a damaged file kept as it is, and the developer copy's priority.
#include <QtTest>
#include <memory>

#include "common/errors.h"
#include "prompt/customization.h"
#include "temp_user_dirs.h"

namespace {

QString user_copy(const TempUserDirs& dirs) {
    return dirs.appdata() + "/FM24Visarro/customization.json";
}

Demographics game_demo() {
    Demographics d;
    d.name = "Ivan Petrov";
    d.nationality = "Russia";
    d.age = 18;
    d.hair_colour = "black";
    d.source = "memory";
    return d;
}

}  // namespace

class TstCustomization : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    void write_profile(const QByteArray& json) { TempUserDirs::write(user_copy(*_dirs), json); }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() { _dirs.reset(); }

    void first_use_writes_the_default_profile() {
        QCOMPARE(customization::config_path(), user_copy(*_dirs));
        const auto [demo, cust] = customization::resolve(7, game_demo());
        QCOMPARE(cust.expression, std::optional<QString>("neutral"));
        QCOMPARE(cust.backdrop, std::optional<QString>("grey"));
        QCOMPARE(cust.art_style, std::optional<QString>("studio"));
        QCOMPARE(cust.shirt, std::optional<QString>("club"));
        QCOMPARE(demo.nationality, std::optional<QString>("Russia"));

        const QByteArray written = TempUserDirs::read(user_copy(*_dirs));
        QCOMPARE(ojson::parse(written.toStdString()), customization::DEFAULT_CONFIG());
        QVERIFY(written.startsWith("{\n  \"blanket\": {\n    \"backdrop\": \"grey\","));
        QCOMPARE(ojson::parse(written.toStdString()).dump(),
                 R"({"blanket":{"backdrop":"grey","art_style":"studio","expression":"neutral","shirt":"club"},)"
                 R"("per_player":{}})");
    }

    void person_block_wins_over_the_blanket() {
        write_profile(R"({
            "blanket": {"backdrop": "black", "expression": "serious", "shirt": "club", "art_style": "cinematic",
                        "nationality": null, "club_name": "ignored", "club_colours": ["red", "white"]},
            "per_player": {
                "7": {"expression": "smiling", "hair_colour": "light brown", "shirt": null,
                      "attributes": {"strength": 15}, "hair_style": "polished"},
                "8": {"expression": "brooding"}
            }
        })");
        const auto [demo, cust] = customization::resolve(7, game_demo());
        QCOMPARE(cust.expression, std::optional<QString>("smiling"));
        QCOMPARE(demo.hair_colour, std::optional<QString>("light brown"));
        QCOMPARE(cust.backdrop, std::optional<QString>("black"));
        QCOMPARE(cust.art_style, std::optional<QString>("cinematic"));
        QCOMPARE(cust.club_colours, QStringList({"red", "white"}));
        QCOMPARE(cust.hair_style, std::optional<QString>("polished"));
        QVERIFY(!cust.shirt);                                          // a style null clears
        QCOMPARE(demo.nationality, std::optional<QString>("Russia"));  // a subject null does not
        QCOMPARE(demo.attributes->at("strength"), std::optional<double>(15));
        QCOMPARE(demo.name, std::optional<QString>("Ivan Petrov"));
        QCOMPARE(vocab::to_json(demo).count("club_name"), 0u);

        const auto other = customization::resolve(9, game_demo()).second;
        QCOMPARE(other.expression, std::optional<QString>("serious"));
        QCOMPARE(other.shirt, std::optional<QString>("club"));
    }

    void values_of_the_wrong_type_are_ignored() {
        write_profile(R"({"blanket": {"age": "eighteen", "height_cm": 181.0, "backdrop": 3, "is_staff": true}})");
        const auto [demo, cust] = customization::resolve(7, game_demo());
        QCOMPARE(demo.age, std::optional<int>(18));
        QCOMPARE(demo.height_cm, std::optional<int>(181));
        QVERIFY(demo.is_staff);
        QCOMPARE(cust.backdrop, std::optional<QString>("grey"));
    }

    void damaged_file_is_kept() {
        const QByteArray broken = "{\"blanket\": {\"backdrop\": \"black\",}";
        write_profile(broken);
        const auto [demo, cust] = customization::resolve(7);
        QCOMPARE(cust.backdrop, std::optional<QString>("grey"));
        QCOMPARE(cust.shirt, std::optional<QString>("club"));
        QCOMPARE(demo.source, "unknown");
        QCOMPARE(TempUserDirs::read(user_copy(*_dirs)), broken);
    }

    void bad_shapes_fail_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::newRow("top level a list") << QByteArray("[1, 2]");
        QTest::newRow("blanket a list") << QByteArray(R"({"blanket": ["backdrop"]})");
        QTest::newRow("per_player a text") << QByteArray(R"({"per_player": "7"})");
        QTest::newRow("the person's block a number") << QByteArray(R"({"per_player": {"7": 1}})");
    }
    void bad_shapes_fail() {
        QFETCH(QByteArray, profile);
        write_profile(profile);
        QVERIFY_THROWS_EXCEPTION(OperationError, customization::resolve(7));
    }

    void empty_blocks_and_nulls_are_allowed() {
        write_profile(R"({"blanket": null, "per_player": {"7": null}})");
        const auto [demo, cust] = customization::resolve(7, game_demo());
        QCOMPARE(cust.backdrop, std::optional<QString>("grey"));
        QVERIFY(!cust.shirt);
        QCOMPARE(demo.age, std::optional<int>(18));
    }

    void unreadable_file_fails() {
        QDir().mkpath(user_copy(*_dirs));  // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(OperationError, customization::resolve(7));
    }

    void given_profile_is_used_without_the_file() {
        const ojson profile = {{"blanket", {{"variety", "off"}}}};
        const auto cust = customization::resolve(7, std::nullopt, profile).second;
        QCOMPARE(cust.variety, std::optional<QString>("off"));
        QVERIFY(!cust.shirt);
        QVERIFY(!QFileInfo::exists(user_copy(*_dirs)));
        // An empty profile means "read the file".
        QCOMPARE(customization::resolve(7, std::nullopt, ojson::object()).second.shirt, std::optional<QString>("club"));
        QVERIFY(QFileInfo::exists(user_copy(*_dirs)));
    }

    void developer_copy_wins() {
        const QString dev = customization::_dev_copy();
        if (QFileInfo::exists(dev)) {
            QSKIP("a developer copy is already in place in this build");
        }
        QCOMPARE(dev, QDir::cleanPath(KOVRAL_BIN_DIR "/..") + "/config/customization.json");
        TempUserDirs::write(dev, R"({"blanket": {"backdrop": "white"}})");
        const auto guard = qScopeGuard([&] {
            QFile::remove(dev);
            QDir().rmdir(QFileInfo(dev).absolutePath());
        });
        write_profile(R"({"blanket": {"backdrop": "black"}})");
        const QByteArray user_before = TempUserDirs::read(user_copy(*_dirs));
        QCOMPARE(customization::config_path(), dev);
        QCOMPARE(customization::resolve(7).second.backdrop, std::optional<QString>("white"));
        QCOMPARE(TempUserDirs::read(user_copy(*_dirs)), user_before);
        QFile::remove(user_copy(*_dirs));
        customization::resolve(7);
        QVERIFY(!QFileInfo::exists(user_copy(*_dirs)));
    }
};

QTEST_GUILESS_MAIN(TstCustomization)
#include "tst_customization.moc"
