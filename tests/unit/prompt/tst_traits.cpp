// Personality cues and labels from the hidden attributes, and the two build
// rules, at the thresholds where a wrong comparison would show.
#include <QtTest>

#include "prompt/traits.h"

namespace {

const QString TEMPER10 = QString::fromUtf8(
    "a fierce, volatile intensity in the eyes and a tight, combative set to the jaw - the hard, edgy stare of a "
    "hot-headed player who lives on the edge");
const QString TEMPER6 =
    QString::fromUtf8("an intense, hard-edged and confrontational stare, visibly hot-headed and quick to anger");
const QString PERFECTIONIST = QString::fromUtf8(
    "the single-minded, laser-focused intensity of a relentless perfectionist - outwardly calm and controlled, with a "
    "hard, unwavering determination in the eyes");
const QString PROFESSIONAL6 =
    QString::fromUtf8("a focused, composed and thoroughly professional expression, quietly and seriously determined");
const QString LEADER = QString::fromUtf8(
    "the calm, commanding presence of a natural leader and captain - self-assured, authoritative and unshakeable, "
    "meeting the camera with a steady, confident gaze");
const QString SHY = QString::fromUtf8(
    "a shy, quiet and withdrawn look - modest and unassuming, a little uncomfortable in front of the camera, eyes "
    "slightly averted");
const QString LIKEABLE5 = QString::fromUtf8("a friendly, warm and approachable expression, relaxed and good-natured");
const QString CASUAL =
    QString::fromUtf8("a relaxed, easy-going and casual air - laid-back, nonchalant and a touch unbothered");

const char* const NONE = "<none>";

// "key=value,key=value"; a value "x" is present but not a number.
std::optional<Attributes> attrs(const QString& pairs) {
    if (pairs == QLatin1String(NONE)) {
        return std::nullopt;
    }
    Attributes a;
    for (const QString& pair : pairs.split(',', Qt::SkipEmptyParts)) {
        const QStringList kv = pair.split('=');
        bool ok = false;
        const double v = kv[1].toDouble(&ok);
        a[kv[0]] = ok ? std::optional<double>(v) : std::nullopt;
    }
    return a;
}

QString all_ten() {
    return "adaptability=10,ambition=10,loyalty=10,pressure=10,professionalism=10,sportsmanship=10,temperament=10,"
           "controversy=10";
}

QString text(const std::optional<QString>& v) {
    return v.value_or(NONE);
}

}  // namespace

class TstTraits : public QObject {
    Q_OBJECT
private slots:
    void personality_data() {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("label");

        QTest::newRow("temper before perfectionist")
            << "temperament=3,professionalism=18" << TEMPER10 + "; " + PERFECTIONIST << "Professional";
        QTest::newRow("leader weighs 17, composure dropped")
            << "professionalism=20,pressure=20,loyalty=12" << LEADER + "; " + PERFECTIONIST << "Professional";
        QTest::newRow("equal weights keep the order of collection")
            << "temperament=5,professionalism=15" << TEMPER6 + "; " + PROFESSIONAL6 << "Professional";
        QTest::newRow("all ten: no cue, balanced") << all_ten() << NONE << "Balanced";
        QTest::newRow("only adaptability") << "adaptability=15" << NONE << "Balanced";
        QTest::newRow("none of the eight keys") << "strength=15,natural_fitness=3" << NONE << NONE;
        QTest::newRow("empty map") << "" << NONE << NONE;
        QTest::newRow("no map") << NONE << NONE << NONE;
        QTest::newRow("controversy 14 is temperamental, not unsporting")
            << "controversy=14,temperament=12,sportsmanship=5"
            << "a slightly tense, guarded and combative look"
            << "Temperamental";
        QTest::newRow("a value that is not a number counts as missing")
            << "temperament=x,controversy=x" << NONE << "Balanced";
        QTest::newRow("zero reads as ten for the label")
            << "professionalism=0,ambition=0,sportsmanship=0" << CASUAL << "Balanced";
        QTest::newRow("shy with a single cue") << "controversy=3,ambition=4,professionalism=7" << SHY << "Unambitious";
        QTest::newRow("likeable lower band") << "sportsmanship=14,loyalty=12,controversy=7" << LIKEABLE5 << "Balanced";
        QTest::newRow("model citizen") << "professionalism=18,loyalty=15,sportsmanship=15,controversy=5"
                                       << PERFECTIONIST + "; " + LIKEABLE5 << "Model Citizen";
        QTest::newRow("mercenary") << "ambition=17,loyalty=8"
                                   << "a driven, ambitious look, eyes set on making it to the top"
                                   << "Very Ambitious / Mercenary";
        QTest::newRow("volatile") << "temperament=6,controversy=13"
                                  << "a slightly tense, guarded and combative look"
                                  << "Volatile";
        QTest::newRow("resolute") << "pressure=16"
                                  << "a calm, composed and self-assured expression"
                                  << "Resolute";
        QTest::newRow("loyal") << "loyalty=16" << NONE << "Loyal / Devoted";
        QTest::newRow("fractional values are numbers") << "professionalism=14.5,pressure=14.9"
                                                       << "a composed, businesslike and professional look"
                                                       << "Balanced";
    }
    void personality() {
        QFETCH(QString, attributes);
        QFETCH(QString, expression);
        QFETCH(QString, label);
        QCOMPARE(text(traits::expression_from_traits(attrs(attributes))), expression);
        QCOMPARE(text(traits::personality_label(attrs(attributes))), label);
    }

    void physique_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("weight");   // 0: unknown
        QTest::addColumn<int>("fitness");  // 0: not given
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("physique");
        QTest::addColumn<QString>("by_height");

        QTest::newRow("190/70 lean and slim tall") << 190 << 70 << 0 << 0 << "lean and slim tall footballer's build"
                                                   << "tall, athletic footballer's build";
        QTest::newRow("180/80 strength 15 powerfully built")
            << 180 << 80 << 0 << 15 << "powerfully built and muscular footballer's build"
            << "athletic footballer's build";
        QTest::newRow("174 without weight") << 174 << 0 << 0 << 0 << NONE << "athletic footballer's build";
        QTest::newRow("168 short") << 168 << 0 << 0 << 0 << NONE << "short, compact and athletic footballer's build";
        QTest::newRow("169 short and compact frame")
            << 169 << 64 << 0 << 0 << "athletic short and compact footballer's build"
            << "compact, athletic footballer's build";
        QTest::newRow("221 out of range") << 221 << 0 << 0 << 0 << NONE << NONE;
        QTest::newRow("139 out of range") << 139 << 0 << 0 << 0 << NONE << NONE;
        QTest::newRow("140 is in range") << 140 << 0 << 0 << 0 << NONE
                                         << "short, compact and athletic footballer's build";
        QTest::newRow("192 rangy") << 192 << 0 << 0 << 0 << NONE << "tall, rangy and athletic footballer's build";
        QTest::newRow("186 tall") << 186 << 0 << 0 << 0 << NONE << "tall, athletic footballer's build";
        QTest::newRow("173 compact") << 173 << 0 << 0 << 0 << NONE << "compact, athletic footballer's build";
        QTest::newRow("index 20.4, weak and unfit")
            << 180 << 66 << 8 << 7 << "very lean, slim and wiry footballer's build"
            << "athletic footballer's build";
        QTest::newRow("index 23.1 strong") << 180 << 75 << 0 << 0 << "strong, well-built footballer's build"
                                           << "athletic footballer's build";
        QTest::newRow("index 21.6 athletic, fit and strong")
            << 180 << 70 << 16 << 14 << "powerfully built and muscular footballer's build"
            << "athletic footballer's build";
        QTest::newRow("lean athletic") << 180 << 70 << 8 << 0 << "lean, athletic footballer's build"
                                       << "athletic footballer's build";
        QTest::newRow("height zero") << 0 << 70 << 0 << 0 << NONE << NONE;
    }
    void physique() {
        QFETCH(int, height);
        QFETCH(int, weight);
        QFETCH(int, fitness);
        QFETCH(int, strength);
        QFETCH(QString, physique);
        QFETCH(QString, by_height);
        auto opt = [](int v) { return v ? std::optional<double>(v) : std::nullopt; };
        QCOMPARE(text(traits::build_from_physique(height, opt(weight), opt(fitness), opt(strength))), physique);
        QCOMPARE(text(traits::build_from_height(height)), by_height);
    }

    void height_must_be_whole() { QVERIFY(!traits::build_from_height(180.5)); }
};

QTEST_GUILESS_MAIN(TstTraits)
#include "tst_traits.moc"
