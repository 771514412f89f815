// The prompt field builder: the worked example field by field, then one table
// of records against the field each rule decides, the variation draws, the
// flat text and the text the service receives.
#include <QtTest>

#include "prompt/prompt_builder.h"

using prompt_builder::PromptFields;

namespace {

const char* const NONE = "<none>";

const QString HERITAGE = QString::fromUtf8(
    "base the ethnicity, facial features, bone structure and complexion on the skin tone, place of birth, second "
    "nationality and native language(s) stated here — do NOT infer ethnicity from the football nationality (that is "
    "only who the player represents, not their ancestry). If a skin tone is given, match it exactly; if the player "
    "was born in or has a second nationality from a different region than where they now play, their features "
    "follow that heritage");
const QString MESSY = QString::fromUtf8(
    "distinctly un-styled, naturally messy hair: matte and dry, tousled with a few loose flyaway strands, slight "
    "bed-head texture, worn without any product");
const QString NEGATIVE = QString::fromUtf8(
    "no text, no watermark, no logos, not a cartoon, not a drawing, head not cropped, hair not cut off at the top, no "
    "tight crop");
const QString MESSY_TAIL = QString::fromUtf8(
    ", no hair gel, no wet-look, no greasy or glossy hair, no product sheen, no neat salon styling, not slicked back");
const QString FRAMING = QString::fromUtf8(
    "tightly-cropped close-up head-and-shoulders portrait, the face large and filling most of the frame; the whole "
    "head and hairstyle in frame with only a small margin above the hair (do not cut off the top of the head); "
    "centered, looking straight at the camera, realistic skin texture and pores, high detail, vertical portrait");
const QString CLOSING = QString::fromUtf8("make this a unique individual and avoid a generic idealized AI-model look");
const QString STICKER_BACKGROUND = QString::fromUtf8(
    "plain smooth out-of-focus studio backdrop with a soft blue-to-grey graduated sky tone, no crowd and no pitch");

template <typename Record>
Record record_from(const QByteArray& json) {
    Record record;
    const QStringList wrong = vocab::set_fields(record, ojson::parse(json.isEmpty() ? QByteArray("{}") : json));
    if (!wrong.isEmpty()) {
        qFatal("bad fields %s", qPrintable(wrong.join(", ")));
    }
    return record;
}

Demographics demo_from(const QByteArray& json) {
    return record_from<Demographics>(json);
}

Customization cust_from(const QByteArray& json) {
    return record_from<Customization>(json);
}

QString field(const PromptFields& fields, const QString& name) {
    for (const auto& [k, v] : fields) {
        if (k == name) {
            return v;
        }
    }
    return NONE;
}

QStringList names(const PromptFields& fields) {
    QStringList out;
    for (const auto& [k, v] : fields) {
        out << k;
    }
    return out;
}

}  // namespace

class TstPromptBuilder : public QObject {
    Q_OBJECT
private slots:
    void record_defaults() {
        const Customization c;
        QCOMPARE(c.backdrop, std::optional<QString>("grey"));
        QCOMPARE(c.art_style, std::optional<QString>("studio"));
        QVERIFY(c.club_colours.isEmpty());
        QCOMPARE(vocab::to_json(c).dump(), R"({"backdrop":"grey","art_style":"studio","club_colours":[]})");
        QCOMPARE(vocab::to_json(Demographics{}).dump(), R"({"is_staff":false,"source":"unknown"})");
    }

    void worked_example() {
        const Demographics demo = demo_from(R"({"age": 18, "nationality": "Russia", "languages": ["Russian"],
            "height_cm": 174, "hair_length": "medium length", "skin_tone": "fair"})");
        Customization cust;
        cust.shirt = "club";
        const PromptFields f = prompt_builder::build_prompt_fields(demo, cust, 7);

        QCOMPARE(names(f), QStringList({"style", "subject", "nationality", "languages", "appearance", "skin_tone",
                                        "hair", "hair_texture", "build", "expression", "kit", "background", "lighting",
                                        "framing", "variation", "negative"}));
        QCOMPARE(field(f, "style"), "photorealistic professional studio headshot portrait, sharp focus");
        QCOMPARE(field(f, "subject"), "18-year-old professional footballer");
        QCOMPARE(field(f, "nationality"), "Russia");
        QCOMPARE(field(f, "languages"), "Russian");
        QCOMPARE(field(f, "appearance"), HERITAGE);
        QCOMPARE(field(f, "skin_tone"), "fair skin tone");
        QCOMPARE(field(f, "hair"), "medium length hair");
        QCOMPARE(field(f, "hair_texture"), MESSY);
        QCOMPARE(field(f, "build"), "athletic footballer's build");
        QCOMPARE(field(f, "expression"), "neutral expression");
        QCOMPARE(field(f, "kit"), "plain football training shirt");
        QCOMPARE(field(f, "background"), "plain dark grey studio background");
        QCOMPARE(field(f, "lighting"), "professional sports studio photography, softbox lighting");
        QCOMPARE(field(f, "framing"), FRAMING);
        const QStringList clauses = field(f, "variation").split("; ");
        QCOMPARE(clauses.size(), 5);
        QVERIFY(std::find(vocab::_VARIETY_WILD.begin(), vocab::_VARIETY_WILD.end(), clauses[0].toStdString()) !=
                vocab::_VARIETY_WILD.end());
        QCOMPARE(clauses.last(), CLOSING);
        QCOMPARE(field(f, "negative"), NEGATIVE + MESSY_TAIL);
    }

    // One rule at a time: the records, the field it decides, and its value.
    void rules_data() {
        QTest::addColumn<QByteArray>("demo");
        QTest::addColumn<QByteArray>("cust");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("age 0 gives the bare role") << QByteArray(R"({"age": 0})") << QByteArray() << "subject"
                                                   << "professional footballer";
        QTest::newRow("no age") << QByteArray() << QByteArray() << "subject"
                                << "professional footballer";
        QTest::newRow("female staff role")
            << QByteArray(R"({"age": 41, "is_staff": true, "sex": " Female "})") << QByteArray() << "subject"
            << "41-year-old professional female football coach";
        QTest::newRow("female cue") << QByteArray(R"({"is_staff": true, "sex": "FEMALE"})") << QByteArray() << "gender"
                                    << QString::fromUtf8(vocab::FEMALE_CUE);
        QTest::newRow("male has no gender field")
            << QByteArray(R"({"sex": "male"})") << QByteArray() << "gender" << NONE;
        QTest::newRow("birthplace with region")
            << QByteArray(R"({"birth_city": "Lyon", "birth_region": "Auvergne-Rhône-Alpes"})") << QByteArray()
            << "birthplace" << QString::fromUtf8("Lyon, Auvergne-Rhône-Alpes region");
        QTest::newRow("region without a city is dropped")
            << QByteArray(R"({"birth_region": "Kent"})") << QByteArray() << "birthplace" << NONE;
        QTest::newRow("first four languages")
            << QByteArray(R"({"languages": ["French", "English", "Wolof", "Spanish", "Italian"]})") << QByteArray()
            << "languages"
            << "French, English, Wolof, Spanish";
        QTest::newRow("blank hair override does not count")
            << QByteArray(R"({"hair_colour": "black", "hair_length": "short"})")
            << QByteArray(R"({"hair_override": "   "})") << "hair"
            << "short black hair";
        QTest::newRow("hair override trimmed") << QByteArray(R"({"hair_colour": "black"})")
                                               << QByteArray(R"({"hair_override": " long dreadlocks "})") << "hair"
                                               << "long dreadlocks";
        QTest::newRow("hair colour alone") << QByteArray(R"({"hair_colour": "ginger"})") << QByteArray() << "hair"
                                           << "ginger hair";
        QTest::newRow("nothing known: no appearance")
            << QByteArray(R"({"age": 20})") << QByteArray() << "appearance" << NONE;
        QTest::newRow("nothing known: no skin tone")
            << QByteArray(R"({"age": 20})") << QByteArray() << "skin_tone" << NONE;
        QTest::newRow("table nationality with a birth city: no lookup")
            << QByteArray(R"({"nationality": "Nigeria", "birth_city": "London"})") << QByteArray() << "skin_tone"
            << NONE;
        QTest::newRow("table nationality with a second nationality: no lookup")
            << QByteArray(R"({"nationality": "Nigeria", "second_nationality": "England"})") << QByteArray()
            << "skin_tone" << NONE;
        QTest::newRow("nationality lookup trimmed and lower-cased")
            << QByteArray(R"({"nationality": "Ivory Coast "})") << QByteArray() << "skin_tone"
            << "dark skin tone";
        QTest::newRow("skin override with only a nationality")
            << QByteArray(R"({"nationality": "Brazil"})") << QByteArray(R"({"skin_tone_override": "deep brown"})")
            << "skin_tone"
            << "deep brown skin tone";
        QTest::newRow("appearance from the nationality alone")
            << QByteArray(R"({"nationality": "Brazil"})") << QByteArray(R"({"skin_tone_override": "deep brown"})")
            << "appearance" << HERITAGE;
        QTest::newRow("skin override alone gives no appearance")
            << QByteArray() << QByteArray(R"({"skin_tone_override": "pale"})") << "appearance" << NONE;
        QTest::newRow("record skin beats the table")
            << QByteArray(R"({"nationality": "Brazil", "skin_tone": "fair"})") << QByteArray() << "skin_tone"
            << "fair skin tone";
        QTest::newRow("facial hair") << QByteArray() << QByteArray(R"({"facial_hair": "goatee"})") << "facial_hair"
                                     << "goatee";
        QTest::newRow("user build wins") << QByteArray(R"({"height_cm": 190, "weight_kg": 70})")
                                         << QByteArray(R"({"build": "stocky"})") << "build"
                                         << "stocky";
        QTest::newRow("physique before height")
            << QByteArray(R"({"height_cm": 190, "weight_kg": 70})") << QByteArray() << "build"
            << "lean and slim tall footballer's build";
        QTest::newRow("profile strength refines the physique")
            << QByteArray(R"({"height_cm": 180, "weight_kg": 80, "attributes": {"strength": 15}})") << QByteArray()
            << "build"
            << "powerfully built and muscular footballer's build";
        QTest::newRow("staff without height has no build")
            << QByteArray(R"({"is_staff": true})") << QByteArray() << "build" << NONE;
        QTest::newRow("player without height is athletic")
            << QByteArray(R"({"height_cm": 300})") << QByteArray() << "build"
            << "athletic footballer's build";
        QTest::newRow("Neutral uses the personality") << QByteArray(R"({"attributes": {"pressure": 16}})")
                                                      << QByteArray(R"({"expression": "Neutral"})") << "expression"
                                                      << "a calm, composed and self-assured expression";
        QTest::newRow("key with a trailing blank")
            << QByteArray() << QByteArray(R"({"expression": "smile "})") << "expression"
            << "subtle confident smile";
        QTest::newRow("free-text expression")
            << QByteArray() << QByteArray(R"({"expression": "laughing"})") << "expression"
            << "laughing";
        QTest::newRow("keys are matched exactly")
            << QByteArray() << QByteArray(R"({"expression": "Smile"})") << "expression"
            << "Smile";
        QTest::newRow("blank expression is neutral")
            << QByteArray() << QByteArray(R"({"expression": "  "})") << "expression"
            << "neutral expression";
        QTest::newRow("own shirt ignores the colours")
            << QByteArray() << QByteArray("{\"shirt\": \"black t-shirt\", \"club_colours\": [\"#ff0000 (red)\"]}")
            << "kit"
            << "black t-shirt";
        QTest::newRow("three colours: the first two")
            << QByteArray() << QByteArray(R"({"shirt": "club", "club_colours": ["red", "white", "black"]})") << "kit"
            << "plain football training shirt in the club's exact kit colours red and white";
        QTest::newRow("an empty colour is skipped")
            << QByteArray() << QByteArray("{\"club_colours\": [\"\", \"navy (#000080)\", \"gold\"]}") << "kit"
            << "plain football training shirt in the club's exact kit colours navy (#000080)";
        QTest::newRow("staff without a name") << QByteArray(R"({"is_staff": true})") << QByteArray() << "kit"
                                              << "a team coaching polo shirt";
        QTest::newRow("staff garment from the name")  // "Ann": 65 + 110 + 110 = 285, index 1
            << QByteArray(R"({"is_staff": true, "name": "Ann"})") << QByteArray(R"({"club_colours": ["blue"]})")
            << "kit"
            << "a manager's quarter-zip club training top in the club's exact kit colours blue";
        QTest::newRow("staff garment counts code points")  // "é" is one code point, 233: 233 % 4 = 1
            << QByteArray(R"({"is_staff": true, "name": "é"})") << QByteArray() << "kit"
            << "a manager's quarter-zip club training top";
        QTest::newRow("backdrop keys are exact")
            << QByteArray() << QByteArray("{\"backdrop\": \"Stadium (night)\"}") << "background"
            << "plain dark grey studio background";
        QTest::newRow("backdrop cleared by a profile")
            << QByteArray() << QByteArray(R"({"backdrop": null})") << "background"
            << "plain dark grey studio background";
        QTest::newRow("unknown art style")
            << QByteArray() << QByteArray(R"({"art_style": "oil painting"})") << "lighting"
            << "professional sports studio photography, softbox lighting";
        QTest::newRow("sticker style replaces the club backdrop")
            << QByteArray() << QByteArray(R"({"art_style": "panini_94", "backdrop": "club"})") << "background"
            << STICKER_BACKGROUND;
        QTest::newRow("sticker negative")
            << QByteArray() << QByteArray(R"({"art_style": " panini_94", "hair_style": "polished"})") << "negative"
            << NEGATIVE +
                   ", no card border, no sticker frame, no name banner, no club badge, no sticker number, no "
                   "text overlay";
        QTest::newRow("sticker lighting")
            << QByteArray() << QByteArray(R"({"art_style": "panini_94"})") << "lighting"
            << "flat even 1990s studio flash, soft frontal fill light with minimal shadow and slightly blown-out "
               "highlights typical of the era";
        QTest::newRow("polished: no texture")
            << QByteArray() << QByteArray(R"({"hair_style": "polished"})") << "hair_texture" << NONE;
        QTest::newRow("unknown hair level: no tail")
            << QByteArray() << QByteArray(R"({"hair_style": "Messy"})") << "negative" << NEGATIVE;
        QTest::newRow("variety off") << QByteArray() << QByteArray(R"({"variety": "off"})") << "variation" << NONE;
        QTest::newRow("extras") << QByteArray() << QByteArray(R"({"extras": " gap in the front teeth "})") << "extras"
                                << "gap in the front teeth";
    }
    void rules() {
        QFETCH(QByteArray, demo);
        QFETCH(QByteArray, cust);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(field(prompt_builder::build_prompt_fields(demo_from(demo), cust_from(cust), 1), name), expected);
    }

    void plain_off_and_polished() {
        const PromptFields f =
            prompt_builder::build_prompt_fields({}, cust_from(R"({"variety": "off", "hair_style": "polished"})"));
        QCOMPARE(names(f), QStringList({"style", "subject", "build", "expression", "kit", "background", "lighting",
                                        "framing", "negative"}));
        QCOMPARE(field(f, "negative"), NEGATIVE);
    }

    void variation_levels_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("clauses");
        QTest::newRow("subtle") << "subtle" << 2;
        QTest::newRow("varied") << "varied" << 4;
        QTest::newRow("wild") << "wild" << 5;
        QTest::newRow("empty means wild") << "" << 5;
        QTest::newRow("unknown behaves like varied") << "Wild" << 4;
    }
    void variation_levels() {
        QFETCH(QString, level);
        QFETCH(int, clauses);
        Customization c;
        c.variety = level;
        const QStringList parts = field(prompt_builder::build_prompt_fields({}, c, 3), "variation").split("; ");
        QCOMPARE(parts.size(), clauses);
        QCOMPARE(parts.last(), CLOSING);
        const auto& skin = vocab::_VARIETY_SKIN;
        const std::string skin_clause = parts[clauses == 2 ? 0 : clauses - 3].toStdString();
        QVERIFY(std::find(skin.begin(), skin.end(), skin_clause) != skin.end());
    }

    void variation_is_seeded_or_fresh() {
        auto variation = [](std::optional<std::uint64_t> seed) {
            return field(prompt_builder::build_prompt_fields({}, std::nullopt, seed), "variation");
        };
        QCOMPARE(variation(42), variation(42));
        // Fresh draws: 720 combinations, so twenty builds that all agree mean no entropy.
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            seen.insert(variation(std::nullopt));
        }
        QVERIFY(seen.size() > 1);
        // Every entry of every pool can come out.
        QSet<QString> clauses;
        for (std::uint64_t seed = 0; seed < 400; ++seed) {
            for (const QString& c : variation(seed).split("; ")) {
                clauses.insert(c);
            }
        }
        QCOMPARE(clauses.size(), 3 + 6 + 8 + 5 + 1);
    }

    void flat_text() {
        const Demographics demo = demo_from(R"({"age": 30, "nationality": "Wales"})");
        const Customization cust = cust_from(R"({"variety": "off"})");
        const PromptFields f = prompt_builder::build_prompt_fields(demo, cust);
        QStringList values;
        for (const auto& [k, v] : f) {
            values << v;
        }
        QCOMPARE(prompt_builder::build_prompt(demo, cust), values.join(", "));
        QCOMPARE(prompt_builder::flatten({{"a", "x"}, {"b", ""}, {"c", "z"}}), "x, z");
    }

    void service_text() {
        const PromptFields f{{"subject", QString::fromUtf8("José \"Pepe\" Núñez")}, {"extras", "a\nb\\c"}};
        QCOMPARE(QString::fromStdString(prompt_builder::to_prompt_text(f)),
                 QString::fromUtf8("{\"subject\": \"José \\\"Pepe\\\" Núñez\", \"extras\": \"a\\nb\\\\c\"}"));
        QCOMPARE(prompt_builder::to_prompt_text({}), "{}");
    }
};

QTEST_GUILESS_MAIN(TstPromptBuilder)
#include "tst_prompt_builder.moc"
