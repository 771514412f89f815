// The icon set and the dark style sheet, checked on pixels.
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/theme.h"

namespace {

const QStringList kKinds = {"wand", "dice", "install", "refresh", "swap", "folder", "window", "coin", "wallet", "eye"};

// Whether some pixel of `image` lies within `tolerance` of `colour` on every channel.
bool has_colour(const QImage& image, const QColor& colour, int tolerance) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class TstTheme : public QObject {
    Q_OBJECT
private slots:
    void unknown_kind_is_transparent() {
        const QImage img = theme::_icon_image("no-such-icon", "#ff0000");
        QCOMPARE(img.size(), QSize(40, 40));
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                QCOMPARE(qAlpha(img.pixel(x, y)), 0);
            }
        }
        QVERIFY(!theme::mkicon("no-such-icon").isNull());
    }

    void colours_differ_only_in_colour_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& k : kKinds) {
            QTest::newRow(qPrintable(k)) << k;
        }
    }
    void colours_differ_only_in_colour() {
        QFETCH(QString, kind);
        const QImage on = theme::_icon_image(kind, "#7cc4ff").convertToFormat(QImage::Format_ARGB32);
        const QImage off = theme::_icon_image(kind, "#242a31").convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QRgb a = on.pixel(x, y);
                const QRgb b = off.pixel(x, y);
                QCOMPARE(qAlpha(a), qAlpha(b));
                if (qAlpha(a) == 255) {
                    ++solid;
                    QCOMPARE(QColor(a), QColor("#7cc4ff"));
                    QCOMPARE(QColor(b), QColor("#242a31"));
                }
            }
        }
        QVERIFY2(solid > 20, "the icon draws something");
    }

    void filled_primitives_are_filled() {
        // The dice's dots and the eye's pupil are filled; the dice's face is not.
        const QImage dice = theme::_icon_image("dice");
        QCOMPARE(qAlpha(dice.pixel(20, 20)), 255);
        QCOMPARE(qAlpha(dice.pixel(18, 23)), 0);
        QCOMPARE(qAlpha(theme::_icon_image("eye").pixel(20, 20)), 255);
    }

    void disabled_buttons_data() {
        QTest::addColumn<QString>("object_name");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << ""
                               << "#242a31"
                               << "#616a74";
        QTest::newRow("hero") << "hero"
                              << "#26313f"
                              << "#69788c";
        QTest::newRow("ghost") << "ghost"
                               << "#242a31"
                               << "#616a74";
    }
    void disabled_buttons() {
        QFETCH(QString, object_name);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QWidget host;
        host.setStyleSheet(theme::DARK);
        auto* layout = new QVBoxLayout(&host);
        auto* button = new QPushButton("Generate Generate", &host);
        button->setObjectName(object_name);
        button->setEnabled(false);
        layout->addWidget(button);
        host.resize(300, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage img = button->grab().toImage();
        QCOMPARE(img.pixelColor(img.width() / 2, 4).name(), background);
        QVERIFY2(has_colour(img, QColor(text), 8), "the label is drawn in the disabled text colour");
        QVERIFY(!has_colour(img, QColor("#1f6feb"), 4));
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
