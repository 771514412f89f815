// Finding a process's window and capturing it whole, also while another
// window covers it, and text recognition over what was captured. The
// properties a window manager sets (frames with their own pid, the client
// list, minimised and other-desktop states) are set here with Xlib.
#include <QPainter>
#include <QWidget>
#include <QtTest>
#include <future>
#include <vector>

#include "platform/ocr.h"
#include "platform/window.h"

// Xlib after Qt: its macros would rewrite Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef Unsorted
#undef Expose
#undef FocusIn
#undef FocusOut
#undef KeyPress
#undef KeyRelease
#undef FontChange
#undef CursorShape

namespace {

// A window in two halves, red and blue, with a line of text.
class Target : public QWidget {
public:
    // Left empty, the window shows only its two halves; otherwise a dark band 60 pixels high
    // covers the top of both and carries the text.
    QString text;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), QColor(200, 30, 30));
        // The right half takes what the division left over, so an odd width has no unpainted
        // column: 401 gives 200 and 201.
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
    // Blocking in get() straight away would stop this thread from painting the window being
    // captured, so it waits 5 ms at a time and handles events in between.
    while (pending.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // An exception thrown in the capture thread is rethrown here, in the test.
    return pending.get();
}

// Top-level windows as a window manager would leave them, made and
// destroyed on a connection of the test's own.
class FakeManaged {
public:
    // Without a display `d` is null; the tests check it before any other call, as only the
    // destructor copes with null.
    FakeManaged() : d(XOpenDisplay(nullptr)) {}
    ~FakeManaged() {
        if (d != nullptr) {
            // Children are made after their parents, so going backwards destroys them first.
            // Destroying a parent takes its children with it, and a later XDestroyWindow on one of
            // them would be an X error, which by default ends the process.
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                XDestroyWindow(d, *it);
            }
            // The root window outlives this connection and keeps its properties; a client list
            // left behind would name destroyed windows to the next test.
            XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_CURRENT_DESKTOP"));
            XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"));
            XSync(d, False);
            XCloseDisplay(d);
        }
    }
    Display* const d;

    Atom atom(const char* name) { return XInternAtom(d, name, False); }
    Window make(Window parent, int w, int h, bool mapped) {
        const Window win = XCreateSimpleWindow(d, parent, 0, 0, w, h, 0, 0, 0);
        made.push_back(win);
        if (mapped) {
            XMapWindow(d, win);
        }
        return win;
    }
    // Xlib takes format 32 values as an array of longs, even where a long has 64 bits, hence the
    // element type. The values replace what the property held before.
    void set(Window w, const char* name, Atom type, std::vector<unsigned long> values) {
        XChangeProperty(d, w, atom(name), type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }
    // Requests wait in this connection's buffer; the sync returns once the server has handled
    // them, so a lookup over another connection sees the finished setup.
    void done() { XSync(d, False); }

private:
    // In order of creation, which the destructor relies on.
    std::vector<Window> made;
};

unsigned long own_pid() {
    return static_cast<unsigned long>(QCoreApplication::applicationPid());
}

// Rows are packed, three bytes a pixel: in an image 400 wide, (10, 10) starts at byte (10 * 400 +
// 10) * 3 = 12030. The caller keeps x and y inside the image.
QColor at(const window::RgbImage& img, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * img.width + x) * 3;
    return QColor(img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]);
}

}  // namespace

class TstWindowCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase skips the test functions of the class as well.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X display (the test command runs under xvfb-run)");
        }
    }

    void largest_viewable_window_of_the_process() {
        // This number lies above the highest pid Linux hands out, so no process can own a window
        // under it.
        QVERIFY(!window::_hwnd_for_pid(0x7ffffff0).has_value());
        Target small;
        small.resize(120, 80);
        small.show();
        Target big;
        big.resize(500, 300);
        big.show();
        // Both must be on screen first, or one could be found merely for being the only one there.
        QVERIFY(QTest::qWaitForWindowExposed(&big) && QTest::qWaitForWindowExposed(&small));
        const auto found = window::_hwnd_for_pid(static_cast<int>(QCoreApplication::applicationPid()));
        QVERIFY(found.has_value());
        QCOMPARE(*found, static_cast<std::uint64_t>(big.winId()));
        big.hide();
        // Hiding reaches the X server with a delay, so the lookup is repeated until the small
        // window is the largest left.
        QTRY_COMPARE(window::_hwnd_for_pid(static_cast<int>(QCoreApplication::applicationPid())).value_or(0),
                     static_cast<std::uint64_t>(small.winId()));
    }

    void window_inside_a_frame_with_its_own_pid() {
        FakeManaged x;
        QVERIFY(x.d != nullptr);
        // A frame of the window manager, carrying the manager's pid, holds the
        // client's window; a deeper nest than the tree walk goes is found
        // through the client list.
        const Window frame = x.make(DefaultRootWindow(x.d), 420, 330, true);
        x.set(frame, "_NET_WM_PID", XA_CARDINAL, {1});
        const Window client = x.make(frame, 400, 300, true);
        x.set(client, "_NET_WM_PID", XA_CARDINAL, {own_pid()});
        x.done();
        QCOMPARE(window::_hwnd_for_pid(static_cast<int>(own_pid())).value_or(0), std::uint64_t(client));
        QVERIFY(!window::_off_screen(static_cast<int>(own_pid())));

        Window deep = x.make(DefaultRootWindow(x.d), 10, 10, true);
        // The innermost window ends up ten levels below a top-level one. Its 800 by 600 beats the
        // client's 400 by 300, so it must win once it is found; each level is mapped, as a window
        // is viewable only if its ancestors are.
        for (int level = 0; level < 10; ++level) {
            deep = x.make(deep, 800, 600, true);
        }
        x.set(deep, "_NET_WM_PID", XA_CARDINAL, {own_pid()});
        x.set(DefaultRootWindow(x.d), "_NET_CLIENT_LIST", XA_WINDOW, {client, deep});
        x.done();
        QCOMPARE(window::_hwnd_for_pid(static_cast<int>(own_pid())).value_or(0), std::uint64_t(deep));
    }

    void window_off_screen_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("off_screen");
        QTest::newRow("minimised, _NET_WM_STATE_HIDDEN") << "hidden" << true;
        QTest::newRow("minimised, IconicState") << "iconic" << true;
        QTest::newRow("on another desktop") << "desktop 1" << true;
        QTest::newRow("on every desktop") << "desktop all" << false;
        QTest::newRow("withdrawn, no state") << "" << false;
        QTest::newRow("minimised beside one on screen") << "hidden, one shown" << false;
    }
    void window_off_screen() {
        QFETCH(QString, state);
        QFETCH(bool, off_screen);
        FakeManaged x;
        QVERIFY(x.d != nullptr);
        const Window root = DefaultRootWindow(x.d);
        // Desktop 0 is the current one, so a window on desktop 1 is elsewhere, while 0xFFFFFFFF
        // stands for all desktops.
        x.set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
        const bool on_desktop = state.startsWith("desktop");
        // A window on another desktop is unmapped by most managers; one on
        // every desktop stays mapped.
        const Window w = x.make(root, 640, 480, state == "desktop all");
        x.set(w, "_NET_WM_PID", XA_CARDINAL, {own_pid()});
        // This also takes "hidden, one shown", whose second, mapped window is added below.
        if (state.startsWith("hidden")) {
            x.set(w, "_NET_WM_STATE", XA_ATOM, {x.atom("_NET_WM_STATE_HIDDEN")});
        } else if (state == "iconic") {
            // WM_STATE is its own type and holds two values, the state and the icon window, here
            // none.
            x.set(w, "WM_STATE", x.atom("WM_STATE"), {IconicState, 0});
        } else if (on_desktop) {
            x.set(w, "_NET_WM_DESKTOP", XA_CARDINAL, {state == "desktop 1" ? 1UL : 0xFFFFFFFFUL});
        }
        if (state.endsWith("one shown")) {
            x.set(x.make(root, 200, 100, true), "_NET_WM_PID", XA_CARDINAL, {own_pid()});
        }
        x.done();
        // The two answers are not opposites: a withdrawn window is not found, yet does not count
        // as off screen either.
        QCOMPARE(window::_off_screen(static_cast<int>(own_pid())), off_screen);
        QCOMPARE(window::_hwnd_for_pid(static_cast<int>(own_pid())).has_value(),
                 state == "desktop all" || state.endsWith("one shown"));
    }

    void covered_window_is_captured_whole() {
        Target target;
        target.setGeometry(50, 50, 400, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QWidget cover;
        cover.setStyleSheet("background: #10c010;");
        // The cover shares the target's corner but is 100 pixels narrower: (10, 10) and (150, 150)
        // lie beneath it, (390, 290) beside it.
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
        // An id that names no window must give an empty result, not an X error that ends the
        // process.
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
        // The number has to be read exactly, while of the name one word is enough.
        QVERIFY2(text.contains("(ID: 2002066606)"), qPrintable(text));
        QVERIFY2(text.contains("Bruyne"), qPrintable(text));
    }

    void bad_image_is_a_clear_failure() {
        // Ten by ten pixels need 300 bytes and there are none; the mismatch must raise OcrError
        // rather than pass for an image without text.
        window::RgbImage broken{10, 10, {}};
        QVERIFY_THROWS_EXCEPTION(ocr::OcrError, ocr::_ocr_text(broken));
    }
};

QTEST_MAIN(TstWindowCapture)
#include "tst_window_capture.moc"
