// The screen reading against fm-sim's game window at 1920x1080: the time of
// each step of one reading (capture, recognition, name confirmation), and
// over 300 profile headers of varied names and ids the share read as the
// right person and the share read as a wrong one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "game/fm26_live.h"
#include "live_game.h"
#include "platform/ocr.h"
#include "platform/window.h"

namespace {

const char* const FIRST[] = {"Andrés",   "José",          "Luka",    "Ødegaard",       "Zoë",      "Björn",
                             "Sergio",   "Jean-Philippe", "Mohamed", "Kylian",         "Ángel",    "Çağlar",
                             "Dušan",    "Łukasz",        "Thiago",  "Jérôme",         "N'Golo",   "Hakim",
                             "Giovanni", "Rúben",         "Mikel",   "Pierre-Emerick", "Takefusa", "Wojciech",
                             "Son",      "Aurélien",      "Joško",   "Ismaïla",        "Florian",  "Dejan"};
const char* const LAST[] = {
    "Iniesta",     "Giménez",     "Modrić",    "Müller",   "Kanté",       "O'Shea",   "Fernández", "Hernández",
    "Ibrahimović", "Vlahović",    "Szczęsny",  "Söyüncü",  "Lewandowski", "Van Dijk", "de Ligt",   "Alexander-Arnold",
    "Mbappé",      "Tchouaméni",  "Gündoğan",  "Dembélé",  "Ziyech",      "Kubo",     "Gvardiol",  "Sarr",
    "Wirtz",       "Trippier",    "Oyarzabal", "Da Silva", "Szoboszlai",  "Hojbjerg", "Ferrán",    "McAllister",
    "D'Ambrosio",  "Guðmundsson", "Nuñez",     "Ødegaard"};
const char* const MIDDLE[] = {"Pablo", "Luis", "Maria", "Carlos", "Miguel"};

struct Header {
    qint64 uid;
    QString first;
    QString last;
};

std::vector<Header> headers(std::size_t n) {
    std::mt19937_64 rng(26);
    std::set<qint64> seen;
    std::vector<Header> out;
    while (out.size() < n) {
        qint64 uid = 0;
        switch (out.size() % 4) {
            case 0:
                uid = std::uniform_int_distribution<qint64>(2000000000, 2599999999)(rng);
                break;  // regens
            case 1:
                uid = std::uniform_int_distribution<qint64>(1000000, 9999999)(rng);
                break;
            case 2:
                uid = std::uniform_int_distribution<qint64>(10000000, 99999999)(rng);
                break;
            default:
                uid = std::uniform_int_distribution<qint64>(100000000, 1999999999)(rng);
                break;
        }
        if (!seen.insert(uid).second) {
            continue;
        }
        QString first = QString::fromUtf8(FIRST[rng() % std::size(FIRST)]);
        if (rng() % 4 == 0) {  // three parts
            first += QLatin1Char(' ') + QString::fromUtf8(MIDDLE[rng() % std::size(MIDDLE)]);
        }
        out.push_back({uid, first, QString::fromUtf8(LAST[rng() % std::size(LAST)])});
    }
    return out;
}

QByteArray career_of(const std::vector<Header>& people) {
    QJsonArray persons;
    int index = 100;
    for (const Header& h : people) {
        persons.append(QJsonObject{{"uid", h.uid},
                                   {"index", ++index},
                                   {"first_name", h.first},
                                   {"last_name", h.last},
                                   {"height", 180},
                                   {"birth_year", 1996},
                                   {"birth_doy", 120},
                                   {"personality", QJsonArray{10, 10, 10, 10, 10, 10, 10, 10}},
                                   {"skin", 5}});
    }
    return QJsonDocument(QJsonObject{{"persons", persons}}).toJson(QJsonDocument::Compact);
}

double ms(QElapsedTimer& t) {
    const double v = static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // bench_live [HEADERS [GAMES]]
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 300;
    const std::vector<Header> people = headers(count);
    QTemporaryDir dir;
    const QString career = dir.filePath("career.json");
    {
        QFile f(career);
        if (!f.open(QIODevice::WriteOnly) || f.write(career_of(people)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(career));
            return 1;
        }
    }

    // One reading, step by step.
    {
        LiveGame game({"--career", career, "--size", "1920x1080", "--show", QString::number(people[0].uid)});
        if (!game.ready()) {
            std::fprintf(stderr, "fm-sim did not start (is there a display?)\n");
            return 1;
        }
        QElapsedTimer t;
        t.start();
        const auto hwnd = window::_hwnd_for_pid(game.pid());
        const auto image = hwnd ? window::_capture(*hwnd) : std::nullopt;
        const double capture = ms(t);
        if (!image) {
            std::fprintf(stderr, "no window to capture\n");
            return 1;
        }
        const QString text = QString::fromStdString(ocr::_ocr_text(*image));
        const double recognition = ms(t);
        const auto uid = fm26_live::_parse_uid(text);
        const auto name = uid ? fm26_live::_name_for(*uid, game.pid()) : std::nullopt;
        const bool confirmed = name && fm26_live::_name_matches(*name, text);
        const double confirmation = ms(t);
        const auto info = fm26_live::current_player_info(game.pid());
        const double whole = ms(t);
        std::printf(
            "one reading at %dx%d: capture %.1f ms, recognition %.1f ms, name confirmation %.1f ms "
            "(memory read, uncached); whole current_player_info %.1f ms (target <= 1000 ms: %.2f of it)\n",
            image->width, image->height, capture, recognition, confirmation, whole, whole / 1000.0);
        std::printf("  confirmed: %s, uid %lld\n", confirmed ? "yes" : "no",
                    static_cast<long long>(info.uid.value_or(0)));
    }

    // Accuracy: GAMES games, each read by its own thread (an engine per thread).
    const unsigned workers = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2]))
                                      : 1u;  // one at a time: games read in parallel miss more headers
    std::atomic<int> right{0}, wrong{0}, unconfirmed{0}, no_uid{0};
    std::vector<std::thread> threads;
    QElapsedTimer all;
    all.start();
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            LiveGame game({"--career", career});
            if (!game.ready()) {
                return;
            }
            for (std::size_t i = w; i < people.size(); i += workers) {
                game.send("show " + QByteArray::number(people[i].uid));
                const auto info = fm26_live::current_player_info(game.pid());
                if (info.uid == people[i].uid) {
                    ++right;
                } else if (info.uid) {
                    ++wrong;
                    std::printf("  WRONG: %s %s (%lld) read as %lld\n", qPrintable(people[i].first),
                                qPrintable(people[i].last), static_cast<long long>(people[i].uid),
                                static_cast<long long>(*info.uid));
                } else if (info.hint == QStringLiteral("unconfirmed_player")) {
                    ++unconfirmed;
                    if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
                        std::printf("  unconfirmed: %s %s (%lld)\n", qPrintable(people[i].first),
                                    qPrintable(people[i].last), static_cast<long long>(people[i].uid));
                    }
                } else {
                    ++no_uid;
                    if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
                        std::printf("  no uid (game %u): %s %s (%lld) %s\n", w, qPrintable(people[i].first),
                                    qPrintable(people[i].last), static_cast<long long>(people[i].uid),
                                    qPrintable(info.error.value_or(info.hint.value_or(QString()))));
                        const auto again = fm26_live::_read_screen(game.pid());
                        std::printf("    read again: %s\n", qPrintable(again.text.left(120).replace('\n', ' ')));
                    }
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double n = static_cast<double>(people.size());
    std::printf(
        "accuracy over %zu headers (%u games in parallel, %.1f s): right uid %.3f, wrong uid %.3f "
        "(target 0), unconfirmed %.3f, no uid read %.3f\n",
        people.size(), workers, static_cast<double>(all.elapsed()) / 1000.0, right / n, wrong / n, unconfirmed / n,
        no_uid / n);
    return 0;
}
