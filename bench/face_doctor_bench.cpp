// The face doctor on a big graphics folder: 2,000 pack folders holding
// 300,000 record lines in all (about 30 MB), the person mapped by our pack
// and by three others at various depths. One doctor call against a plain
// read of the same configuration bytes (every config.xml read whole, once),
// both warm, median of several runs; the goal is within 0.5 s of the read.
//   bench_face_doctor [RUNS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "install/face_doctor.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/pack_scan.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace {

constexpr int PACKS = 2000;
constexpr int RECORDS = 300000;
constexpr qint64 UID = 2005212749;

QByteArray pack_of(int first, int records, const QByteArray& extra = {}) {
    QByteArray out = "<record>\r\n\t<boolean id=\"preload\" value=\"false\"/>\r\n\t<list id=\"maps\">\r\n";
    for (int i = 0; i < records; ++i) {
        const QByteArray t = QByteArray::number(30000000 + first + i);
        out += "\t\t<record from=\"" + t + "\" to=\"graphics/pictures/person/" + t + "/portrait\"/> <!-- Person " + t +
               " -->\r\n";
    }
    return out + extra + "\t</list>\r\n</record>\r\n";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    TempUserDirs dirs;
    qputenv("WINEPREFIX", (dirs.root() + "/no-prefix").toUtf8());
    const QString data = dirs.root() + "/Sports Interactive/Football Manager 26";
    QDir().mkpath(data + "/games");
    fm_paths::save_override(data);
    const QString g = data + "/graphics";

    // Our pack is the largest face pack, so it is the target.
    const QString ours = g + "/faces/Our Faces/config.xml";
    TempUserDirs::write(ours, pack_of(0, 1000));
    const QString t = fm_installer::token_for(UID);
    const QByteArray hit =
        "\t\t<record from=\"" + t.toUtf8() + "\" to=\"graphics/pictures/person/" + t.toUtf8() + "/portrait\"/>\r\n";
    qint64 bytes = 0;
    int written = 1000;
    for (int i = 0; i < PACKS - 1; ++i) {
        const int n = (RECORDS - 1000) / (PACKS - 1) + (i < (RECORDS - 1000) % (PACKS - 1) ? 1 : 0);
        // Half the packs under faces, the rest deeper in the graphics tree.
        const QString dir = i % 2 == 0 ? QStringLiteral("%1/faces/pack%2").arg(g).arg(i)
                                       : QStringLiteral("%1/more/set%2/pack%3").arg(g).arg(i / 100).arg(i);
        TempUserDirs::write(dir + "/config.xml", pack_of(written, n, i % 700 == 3 ? hit : QByteArray()));
        written += n;
    }
    const QByteArray png = test_image::png(512, 512, Qt::gray);
    fm_installer::install_face(UID, png, ours);

    const QStringList configs = fm_paths::_iter_config_xml(g);
    std::vector<double> plain, doctor;
    int conflicts = 0;
    for (int r = 0; r < runs + 1; ++r) {
        QElapsedTimer timer;
        timer.start();
        bytes = 0;
        for (const QString& c : configs) {
            QFile f(c);
            if (f.open(QIODevice::ReadOnly)) {
                bytes += f.readAll().size();
            }
        }
        const double p = timer.nsecsElapsed() / 1e6;
        timer.restart();
        face_doctor::Options o;
        o.game_pids = std::vector<int>{};
        const auto report = face_doctor::diagnose(UID, o);
        const double d = timer.nsecsElapsed() / 1e6;
        conflicts = static_cast<int>(face_doctor::find(report, QStringLiteral("conflict"))->details["packs"].size());
        if (r > 0) {  // the first round warms the page cache
            plain.push_back(p);
            doctor.push_back(d);
        }
    }
    const double p = median(plain), d = median(doctor);
    std::printf("graphics tree: %lld configurations, %d record lines, %.1f MB; other packs mapping the person: %d\n",
                static_cast<long long>(configs.size()), written + 1, bytes / 1e6, conflicts);
    std::printf("plain read of the same bytes: %.1f ms; one doctor call: %.1f ms (median of %d)\n", p, d, runs);
    QElapsedTimer part;
    part.start();
    fm_paths::_find_target_pack(g + "/faces", g);
    const double search = part.nsecsElapsed() / 1e6;
    part.restart();
    pack_scan::packs_mapping(g, fm_installer::tokens_for(UID), ours);
    const double scan = part.nsecsElapsed() / 1e6;
    part.restart();
    fm_paths::_iter_config_xml(g);
    const double walk = part.nsecsElapsed() / 1e6;
    std::printf("of which: the target pack search %.1f ms, the scan for other packs %.1f ms (its walk %.1f ms)\n",
                search, scan, walk);
    std::printf("ratio doctor / plain read: %.2f; difference %.1f ms (goal: within 500 ms)\n", d / p, d - p);
    return d - p <= 500.0 ? 0 : 1;
}
