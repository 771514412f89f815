// The window of the game, drawn with Qt.
#include "screen.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QSaveFile>
#include <QTimer>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "sim_system.h"

namespace screen {

const bool BUILT = true;

namespace {

// "First Last", or the last name alone for a person known by one name.
QString full_name(const Person& p) {
    const QString last = QString::fromStdString(p.last_name);
    return p.first_name.empty() ? last : QString::fromStdString(p.first_name) + QLatin1Char(' ') + last;
}

using json = nlohmann::json;

// Where the application looks for the bridge file: the roaming folder
// (APPDATA when set) / FM26Visarro / current_player.txt.
QString bridge_path() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_CONFIG_HOME");
    }
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return QDir(QDir::cleanPath(base)).filePath(QStringLiteral("FM26Visarro/current_player.txt"));
}

const QColor BACKGROUND(0x1b, 0x1d, 0x24);
const QColor PANEL(0x26, 0x29, 0x33);
const QColor TEXT(0xf2, 0xf2, 0xf2);
const QColor MUTED(0xa8, 0xad, 0xb8);

QFont font(int pixels, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

class ProfileWindow : public QRasterWindow {
public:
    explicit ProfileWindow(std::vector<Person> persons) : _persons(std::move(persons)) {}

    const Person* find(std::int64_t uid) const {
        for (const Person& p : _persons) {
            if (p.uid == uid) {
                return &p;
            }
        }
        return nullptr;
    }
    void show_person(const Person* p) {
        _shown = p;
        _header.reset();
        ++_wanted;
    }
    // A header no person of the career has, e.g. an id the memory does not know.
    void show_header(const std::string& text) {
        _shown = nullptr;
        _header = text;
        ++_wanted;
    }
    void changed() { ++_wanted; }
    bool painted() const { return _painted >= _wanted; }
    const Person* shown() const { return _shown; }
    // Called when a name in the squad list is clicked.
    std::function<void(const Person*)> on_open;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !on_open) {
            return;
        }
        for (const auto& [area, person] : _rows) {
            if (area.contains(event->position().toPoint())) {
                on_open(person);
                return;
            }
        }
    }

    void paintEvent(QPaintEvent*) override {
        _painted = _wanted;
        _rows.clear();
        QPainter g(this);
        g.fillRect(QRect(0, 0, width(), height()), BACKGROUND);
        // The menu bar and the panels of a profile screen.
        g.fillRect(QRect(0, 0, width(), 56), PANEL);
        g.setPen(MUTED);
        g.setFont(font(18));
        g.drawText(QPoint(40, 36),
                   QStringLiteral("Home      Inbox      Squad      Tactics      Scouting      Finances"));
        g.fillRect(QRect(40, 300, 440, 720), PANEL);
        g.fillRect(QRect(1440, 300, 440, 720), PANEL);
        if (_header) {
            g.setPen(TEXT);
            g.setFont(font(36, true));
            g.drawText(QPoint(560, 170), QString::fromStdString(*_header));
        }
        if (_shown == nullptr) {
            return;
        }
        const QString name =
            _shown->screen_name.empty() ? full_name(*_shown) : QString::fromStdString(_shown->screen_name);
        g.setPen(TEXT);
        g.setFont(font(36, true));
        g.drawText(QPoint(560, 170), QStringLiteral("%1 (ID: %2)").arg(name).arg(_shown->uid));
        g.setFont(font(24));
        g.drawText(QRect(560, 195, 230, 40), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(_shown->screen_club.empty() ? _shown->club : _shown->screen_club));
        g.setPen(MUTED);
        g.setFont(font(18));
        g.drawText(QPoint(820, 222), QStringLiteral("Central Midfielder"));
        // Other people of the career: team-mates on the left, news on the
        // right, so a misread id could find a matching name elsewhere.
        g.setPen(TEXT);
        g.drawText(QPoint(60, 340), QStringLiteral("Squad"));
        g.drawText(QPoint(1460, 340), QStringLiteral("Latest News"));
        g.setPen(MUTED);
        int y = 380;
        for (const Person& p : _persons) {
            if (&p == _shown || y > 980) {
                continue;
            }
            g.drawText(QPoint(60, y), full_name(p));
            _rows.emplace_back(QRect(40, y - 26, 440, 36), &p);
            y += 36;
        }
        for (const Person& p : _persons) {
            if (&p != _shown && !p.last_name.empty()) {
                g.drawText(QRect(1460, 370, 400, 200), Qt::TextWordWrap,
                           QStringLiteral("%1 praises the team spirit after the win.")
                               .arg(QString::fromStdString(p.last_name)));
                break;
            }
        }
    }

private:
    std::vector<Person> _persons;
    const Person* _shown = nullptr;
    std::optional<std::string> _header;
    std::vector<std::pair<QRect, const Person*>> _rows;  // the clickable names of the squad list
    int _wanted = 0;
    int _painted = -1;
};

// A plain window of another program put over the game.
class Cover : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.fillRect(QRect(0, 0, width(), height()), QColor(0xe8, 0xe8, 0xe8));
        g.setPen(Qt::black);
        g.setFont(font(20));
        g.drawText(QPoint(20, 40), QStringLiteral("Notes - untitled"));
    }
};

void reply(const json& j) {
    std::cout << j.dump() << std::endl;
}

}  // namespace

int run(int& argc, char** argv, const Options& options, std::vector<Person> persons, const std::string& ready,
        volatile std::sig_atomic_t& term) {
    QGuiApplication app(argc, argv);
    ProfileWindow win(std::move(persons));
    win.setTitle(QStringLiteral("Football Manager 26"));
    win.resize(options.width, options.height);
    win.setPosition(0, 0);
    win.show_person(options.show != 0 ? win.find(options.show) : nullptr);
    win.show();
    Cover cover;
    cover.setTitle(QStringLiteral("Notes"));

    // The bridge file names the shown person for as long as they are shown.
    std::optional<std::int64_t> bridged;
    auto touch_bridge = [&] {
        if (!bridged || win.shown() == nullptr || win.shown()->uid != *bridged) {
            bridged.reset();
            return;
        }
        const QString path = bridge_path();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("idx:" + QByteArray::number(static_cast<qlonglong>(win.shown()->index)));
            f.commit();
        }
    };

    // Opening a profile from the squad list, as the game with the bridge
    // plug-in does: the profile is shown and the bridge names that person.
    auto open_profile = [&](const Person* p) {
        win.show_person(p);
        bridged = p->uid;
        touch_bridge();
    };
    win.on_open = open_profile;

    QTimer frame;  // a game draws every frame
    QObject::connect(&frame, &QTimer::timeout, &win, [&] {
        if (term != 0) {
            app.quit();
            return;
        }
        win.update();
    });
    frame.start(50);
    QTimer fresh;
    QObject::connect(&fresh, &QTimer::timeout, &win, touch_bridge);
    fresh.start(2000);

    // A command is answered once its picture is on the display.
    auto settle = [&] {
        win.update();
        cover.update();
        QElapsedTimer t;
        t.start();
        while (!win.painted() && t.elapsed() < 2000) {
            app.processEvents(QEventLoop::AllEvents, 20);
        }
        // The painted frame reaches the server after the paint returns.
        app.processEvents(QEventLoop::AllEvents, 20);
        QGuiApplication::sync();
    };
    auto command = [&](const std::string& line) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "quit") {
            app.quit();
        } else if (word == "pid") {
            reply({{"pid", sim_system::pid()}});
        } else if (word == "show" || word == "bridge" || word == "open") {
            std::int64_t uid = 0;
            in >> uid;
            const Person* p = win.find(uid);
            if (p == nullptr) {
                reply({{"error", "no person " + std::to_string(uid)}});
                return;
            }
            if (word == "open") {
                open_profile(p);
            } else {
                win.show_person(p);
            }
            settle();
            if (word == "bridge") {
                bridged = uid;
                touch_bridge();
            }
            if (word == "show") {
                reply({{"shown", uid}});
            } else {
                reply({{word == "open" ? "opened" : "shown", uid}, {"bridge", bridge_path().toStdString()}});
            }
        } else if (word == "header") {
            std::string text;
            std::getline(in >> std::ws, text);
            win.show_header(text);
            settle();
            reply({{"header", text}});
        } else if (word == "hide") {
            win.show_person(nullptr);
            settle();
            reply({{"shown", nullptr}});
        } else if (word == "resize") {
            int w = 0;
            int h = 0;
            in >> w >> h;
            if (w <= 0 || h <= 0) {
                reply({{"error", "resize needs a width and a height"}});
                return;
            }
            win.resize(w, h);
            win.changed();
            settle();
            reply({{"width", w}, {"height", h}});
        } else if (word == "cover") {
            int x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            if (w <= 0 || h <= 0) {
                x = 300, y = 100, w = 900, h = 500;
            }
            cover.setGeometry(x, y, w, h);
            cover.show();
            cover.raise();
            settle();
            reply({{"cover", {x, y, w, h}}});
        } else if (word == "uncover") {
            cover.hide();
            reply({{"cover", nullptr}});
        } else if (!word.empty()) {
            reply({{"error", "unknown command: " + line}});
        }
    };
    // Commands come from a thread of their own, one line at a time, and run
    // on the window's thread: standard input is a pipe that no event loop
    // can watch on Windows. At its end fm-sim runs until told to end.
    std::thread([&win, &command] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QMetaObject::invokeMethod(
                &win, [&command, line] { command(line); }, Qt::QueuedConnection);
        }
    }).detach();
    app.processEvents();
    std::cout << ready << std::endl;
    return app.exec();
}

}  // namespace screen
