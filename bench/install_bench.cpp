// The installation's costs and its reliability in one run:
//   - the configuration scan of an 80,000-record face pack (about 10 MB)
//     against a plain read of the same bytes, and its peak memory for that
//     file and for a 1 GB single-line one (flat: the ratio stays near 1);
//   - the target pack search over a graphics tree of 2,000 folders;
//   - format_portrait of a 1024x1536 PNG against Qt's smooth scaling;
//   - 200 whole install_face calls into the 80,000-record pack, with the
//     configuration given and resolved (median and 99th percentile; the
//     targets are 20 ms and 50 ms);
//   - the parallel install run (8 threads x 500 uids) repeated 20 times;
//   - with --kills N, instead of all the above: N kills -9 of an appending
//     process and N of one that installs and purges, each checked for a
//     torn configuration or a partial backup (the test suite runs 500 of
//     each).
//   bench_install [ROUNDS_OF_PARALLEL_RUN] [--no-gigabyte] [--kills N]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install_stress.h"
#include "temp_user_dirs.h"

namespace {

// Peak resident memory since the last reset, in KiB (Linux /proc).
long peak_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray pack_of(int records) {
    QByteArray out = "<record>\r\n\t<boolean id=\"preload\" value=\"false\"/>\r\n\t<list id=\"maps\">\r\n";
    for (int i = 0; i < records; ++i) {
        const QByteArray t = QByteArray::number(30000000 + i);
        out += "\t\t<record from=\"" + t + "\" to=\"graphics/pictures/person/" + t + "/portrait\"/> <!-- Person " + t +
               " -->\r\n";
    }
    return out + "\t</list>\r\n</record>\r\n";
}

QByteArray png_of(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgb((x * 7 + y) & 255, (x * y) & 255, (x ^ y) & 255);
        }
    }
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

template <class F>
double ms(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each result as soon as it is measured
    const int rounds = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 20;
    const bool gigabyte = !app.arguments().contains(QStringLiteral("--no-gigabyte"));
    TempUserDirs dirs;
    qputenv("WINEPREFIX", (dirs.root() + "/no-prefix").toUtf8());
    const qsizetype kills_at = app.arguments().indexOf(QStringLiteral("--kills"));
    if (kills_at > 0) {
        const int kills = app.arguments().value(kills_at + 1).toInt();
        const QString child = child_process::bin(QStringLiteral("install_child"));
        const auto a = install_stress::kill_appends(child, dirs.root() + "/kill-append", kills, 4);
        std::printf("kills during appends: %d, records appended through them: %d, failures: %lld\n", a.rounds,
                    a.appended, static_cast<long long>(a.failures.size()));
        const auto p = install_stress::kill_purges(child, dirs.root() + "/kill-purge", kills, 4);
        std::printf("kills during installs and purges: %d, purges finished: %d, failures: %lld\n", p.rounds, p.purges,
                    static_cast<long long>(p.failures.size()));
        for (const QString& f : (a.failures + p.failures).mid(0, 5)) {
            std::printf("FAIL %s\n", qPrintable(f));
        }
        return a.failures.isEmpty() && p.failures.isEmpty() ? 0 : 1;
    }

    // Scan against a plain read.
    const QString data = dirs.root() + "/Documents/Sports Interactive/Football Manager 26";
    const QString big = data + "/graphics/faces/Big/config.xml";
    TempUserDirs::write(big, pack_of(80000));
    const qint64 size = QFileInfo(big).size();
    double read_ms = 1e9, scan_ms = 1e9;
    for (int i = 0; i < 5; ++i) {
        read_ms = std::min(read_ms, ms([&] {
                               QFile f(big);
                               f.open(QIODevice::ReadOnly);
                               QByteArray piece(fm_paths::READ_PIECE, Qt::Uninitialized);
                               while (f.read(piece.data(), piece.size()) > 0) {
                               }
                           }));
        scan_ms = std::min(scan_ms, ms([&] { fm_paths::_scan_config(big); }));
    }
    reset_peak();
    const long base = peak_kib();
    const auto scan = fm_paths::_scan_config(big);
    const long small_peak = peak_kib() - base;
    std::printf("scan of %lld bytes, %lld records: %.2f ms, plain read %.2f ms, ratio %.2f\n",
                static_cast<long long>(size), static_cast<long long>(scan.count), scan_ms, read_ms, scan_ms / read_ms);
    if (gigabyte) {
        const QString huge = dirs.root() + "/huge/config.xml";
        QDir().mkpath(dirs.root() + "/huge");
        {
            QFile f(huge);
            f.open(QIODevice::WriteOnly);
            const QByteArray chunk(16 << 20, 'x');
            for (int i = 0; i < 64; ++i) {
                f.write(chunk);
            }
        }
        reset_peak();
        const long b2 = peak_kib();
        const double t = ms([&] { fm_paths::_scan_config(huge); });
        const long huge_peak = peak_kib() - b2;
        std::printf("peak memory of the scan: %ld KiB for 10 MB, %ld KiB for 1 GB of one line (%.0f ms), ratio %.2f\n",
                    small_peak, huge_peak, t, huge_peak / std::max(1.0, static_cast<double>(small_peak)));
        QFile::remove(huge);
    }

    // The walk over a graphics tree of 2,000 folders.
    for (int i = 0; i < 2000; ++i) {
        QDir().mkpath(data + QStringLiteral("/graphics/kits/set%1/club%2").arg(i / 50).arg(i));
    }
    const double walk_ms = ms([&] { fm_paths::_find_target_pack(data + "/graphics/faces", data + "/graphics"); });
    std::printf("target pack search over 2,000 folders and the 10 MB pack: %.2f ms (scan alone %.2f ms)\n", walk_ms,
                scan_ms);

    // format_portrait against Qt's smooth scaling of the same cut.
    const QByteArray tall = png_of(1024, 1536);
    double fmt_ms = 1e9, qt_ms = 1e9;
    for (int i = 0; i < 5; ++i) {
        fmt_ms = std::min(fmt_ms, ms([&] { fm_installer::format_portrait(tall); }));
        qt_ms = std::min(
            qt_ms, ms([&] {
                QImage img;
                img.loadFromData(tall);
                const QImage scaled =
                    img.copy(0, 94, 1024, 1220).scaled(260, 310, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                Q_UNUSED(scaled);
            }));
    }
    std::printf("format_portrait 1024x1536: %.2f ms, decode + Qt smooth scale %.2f ms, ratio %.2f\n", fmt_ms, qt_ms,
                fmt_ms / qt_ms);

    // Whole installs into the 80,000-record pack: with the service's image
    // size, with an image already at the portrait size (so that the pack work
    // shows without the decoding and resampling), with the resolution, and the
    // configuration rewrite alone.
    struct Case {
        const char* what;
        QByteArray image;
        bool given;
    };
    const Case cases[] = {{"1024x1536 image, configuration given", png_of(1024, 1536), true},
                          {"260x310 image, configuration given", png_of(260, 310), true},
                          {"1024x1536 image, resolved", png_of(1024, 1536), false}};
    qint64 next_uid = 2005000000;
    auto report = [](const char* what, const std::vector<double>& times) {
        const double med = percentile(times, 0.5), p99 = percentile(times, 0.99);
        std::printf("%s: median %.2f ms, p99 %.2f ms (target 20 / 50 ms: %s; median/target %.2f, p99/target %.2f)\n",
                    what, med, p99, med <= 20 && p99 <= 50 ? "met" : "MISSED", med / 20, p99 / 50);
    };
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            const qint64 uid = next_uid++;
            times.push_back(ms([&] {
                fm_installer::install_face(uid, c.image, c.given ? std::optional<QString>(big) : std::nullopt);
            }));
        }
        report(qPrintable(QStringLiteral("install_face of a regen (2 tokens) into 80,000 records, %1")
                              .arg(QLatin1String(c.what))),
               times);
    }
    std::vector<double> rewrites;
    for (int i = 0; i < 200; ++i) {
        rewrites.push_back(ms([&] { fm_installer::append_mapping(big, QStringLiteral("x%1").arg(i)); }));
    }
    report("append_mapping alone (read, insert, write, flush to disk, rename)", rewrites);
    // The same bytes written and renamed without waiting for the disk: the
    // share of the install that is the flush of the configuration.
    std::vector<double> unflushed;
    const QByteArray bytes = TempUserDirs::read(big);
    for (int i = 0; i < 50; ++i) {
        unflushed.push_back(ms([&] {
            QFile f(big + ".nf");
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
            f.close();
            QFile::remove(big + ".nf2");
            QFile::rename(big + ".nf", big + ".nf2");
        }));
    }
    std::printf(
        "the same %lld bytes written and renamed without the flush: median %.2f ms; "
        "append_mapping / unflushed write %.2f\n",
        static_cast<long long>(bytes.size()), percentile(unflushed, 0.5),
        percentile(rewrites, 0.5) / percentile(unflushed, 0.5));

    // The parallel install run, many times.
    int failed = 0;
    const double par_ms = ms([&] {
        for (int i = 0; i < rounds; ++i) {
            const auto r = install_stress::concurrent_installs(dirs.root() + "/par", 8, 500);
            if (!r.failures.isEmpty()) {
                ++failed;
                std::printf("FAIL round %d: %s\n", i, qPrintable(r.failures.first()));
            }
        }
    });
    std::printf("parallel installs, 8 threads x 500 uids with a reader: %d rounds, %d intact, %d damaged, %.1f s\n",
                rounds, rounds - failed, failed, par_ms / 1000);
    return failed == 0 ? 0 : 1;
}
