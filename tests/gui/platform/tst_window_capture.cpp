// Finding a process's window and capturing it whole, also while another
// window covers it, and text recognition over what was captured.
#include <QPainter>
#include <QWidget>
#include <QtTest>
#include <future>

#include "platform/ocr.h"
#include "platform/window.h"

namespace {

// A window in two halves, red and blue, with a line of text.
class Target : public QWidget {
public:
    QString text;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), QColor(200, 30, 30));
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), QColor(30, 30, 200));
        if (!text.isEmpty()) {
            p.fillRect(0, 0, width(), 60, QColor(20, 24, 28));
            p.setPen(Qt::white);
            QFont f("DejaVu Sans");
            f.setPixelSize(26);
            p.setFont(f);
            p.drawText(QRect(10, 0, width() - 20, 60), Qt::AlignVCenter, text);
        }
    }
};

// Captures from another thread while this one keeps serving the window's
// repaints, as the game process does for a capture of its window.
std::optional<window::RgbImage> capture(WId id) {
    auto pending = std::async(std::launch::async, [id] { return window::_capture(id); });
    while (pending.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return pending.get();
}

QColor at(const window::RgbImage& img, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * img.width + x) * 3;
    return QColor(img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]);
}

}  // namespace

class TstWindowCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X display (the test command runs under xvfb-run)");
        }
    }

    void largest_viewable_window_of_the_process() {
        QVERIFY(!window::_hwnd_for_pid(0x7ffffff0).has_value());
        Target small;
        small.resize(120, 80);
        small.show();
        Target big;
        big.resize(500, 300);
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big) && QTest::qWaitForWindowExposed(&small));
        const auto found = window::_hwnd_for_pid(static_cast<int>(QCoreApplication::applicationPid()));
        QVERIFY(found.has_value());
        QCOMPARE(*found, static_cast<std::uint64_t>(big.winId()));
        big.hide();
        QTRY_COMPARE(window::_hwnd_for_pid(static_cast<int>(QCoreApplication::applicationPid())).value_or(0),
                     static_cast<std::uint64_t>(small.winId()));
    }

    void covered_window_is_captured_whole() {
        Target target;
        target.setGeometry(50, 50, 400, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QWidget cover;
        cover.setStyleSheet("background: #10c010;");
        cover.setGeometry(50, 50, 300, 300);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTest::qWait(100);
        const auto img = capture(target.winId());
        QVERIFY(img.has_value());
        QCOMPARE(img->width, 400);
        QCOMPARE(img->height, 300);
        QCOMPARE(at(*img, 10, 10), QColor(200, 30, 30));
        QCOMPARE(at(*img, 390, 290), QColor(30, 30, 200));
        QCOMPARE(at(*img, 150, 150), QColor(200, 30, 30));  // under the cover
        QVERIFY(!window::_capture(0x1).has_value());
    }

    void captured_text_is_recognised() {
        Target target;
        target.text = "Kevin De Bruyne (ID: 2002066606)";
        target.setGeometry(80, 80, 700, 200);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const auto img = capture(target.winId());
        QVERIFY(img.has_value());
        const QString text = QString::fromStdString(ocr::_ocr_text(*img));
        QVERIFY2(text.contains("(ID: 2002066606)"), qPrintable(text));
        QVERIFY2(text.contains("Bruyne"), qPrintable(text));
    }

    void bad_image_is_a_clear_failure() {
        window::RgbImage broken{10, 10, {}};
        QVERIFY_THROWS_EXCEPTION(ocr::OcrError, ocr::_ocr_text(broken));
    }
};

QTEST_MAIN(TstWindowCapture)
#include "tst_window_capture.moc"
