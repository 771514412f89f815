// kovral-diag: the window, its capture, text recognition and the uid
// parsing of the on-screen detection.
#include <QImage>

#include "common/json_file.h"
#include "diag_args.h"
#include "diag_registry.h"
#include "game/fm26_live.h"
#include "game/fm26_prefs.h"
#include "platform/ocr.h"
#include "platform/window.h"

namespace diag_live {
namespace {

const char* const HELP =
    "  parse-uid TEXT                            the uid in a recognised text\n"
    "  name-matches NAME TEXT                    whether a person's name stands in a text\n"
    "  ocr IMAGE                                 the text recognised in an image file\n"
    "  capture --pid N OUT                       the process's window as PNG\n"
    "  screen [--pid N]                          the screen reading: the confirmed person on screen\n"
    "  current-uid [--pid N]                     the uid on screen, unconfirmed\n"
    "  prefs [--set-all-on]                      the game's three preferences; switch them on\n";

using diag_args::print;
using diag_args::UsageError;

window::RgbImage from_qimage(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    window::RgbImage out{img.width(), img.height(), {}};
    out.rgb.reserve(static_cast<size_t>(img.width()) * img.height() * 3);
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = img.constScanLine(y);
        out.rgb.insert(out.rgb.end(), row, row + static_cast<ptrdiff_t>(img.width()) * 3);
    }
    return out;
}

std::optional<int> run(const QString& command, const QStringList& words) {
    const diag_args::Args args = diag_args::parse(words, {QStringLiteral("pid")});
    if (command == QLatin1String("parse-uid")) {
        const auto uid = fm26_live::_parse_uid(args.at(0, "TEXT"));
        print(uid ? ojson{{"uid", *uid}} : ojson::object());
        return 0;
    }
    if (command == QLatin1String("name-matches")) {
        print({{"match", fm26_live::_name_matches(args.at(0, "NAME"), args.at(1, "TEXT"))}});
        return 0;
    }
    if (command == QLatin1String("ocr")) {
        const QImage image(args.at(0, "IMAGE"));
        // A read: a failure is answered as a record holding the error.
        if (image.isNull()) {
            print({{"error", "cannot read the image " + args.at(0, "IMAGE").toStdString()}});
            return 0;
        }
        try {
            print({{"text", ocr::_ocr_text(from_qimage(image))}});
        } catch (const ocr::OcrError& e) {
            print({{"error", e.what()}});
        }
        return 0;
    }
    if (command == QLatin1String("capture")) {
        const auto pid = args.option(QStringLiteral("pid"));
        if (!pid) {
            throw UsageError("capture needs --pid N");
        }
        const QString out = args.at(0, "OUT");
        const auto hwnd = window::_hwnd_for_pid(pid->toInt());
        const auto img = hwnd ? window::_capture(*hwnd) : std::nullopt;
        if (!img) {
            print(ojson::object());
            return 0;
        }
        QImage q(img->rgb.data(), img->width, img->height, img->width * 3, QImage::Format_RGB888);
        if (!q.save(out, "PNG")) {
            print({{"error", "cannot write " + out.toStdString()}});
            return 1;
        }
        print({{"width", img->width}, {"height", img->height}});
        return 0;
    }
    if (command == QLatin1String("screen") || command == QLatin1String("current-uid")) {
        std::optional<int> pid;
        if (const auto value = args.option(QStringLiteral("pid"))) {
            bool ok = false;
            pid = value->toInt(&ok);
            if (!ok || *pid <= 0) {
                throw UsageError("--pid needs a process id");
            }
        }
        if (command == QLatin1String("screen")) {
            const fm26_live::PlayerInfo info = fm26_live::current_player_info(pid);
            ojson out = ojson::object();
            if (info.uid) {
                out["uid"] = *info.uid;
            }
            if (info.name) {
                out["name"] = info.name->toStdString();
            }
            if (info.via) {
                out["via"] = info.via->toStdString();
            }
            if (info.resolved_via) {
                out["resolved_via"] = info.resolved_via->toStdString();
            }
            if (info.error) {
                out["error"] = info.error->toStdString();
            }
            if (info.hint) {
                out["hint"] = info.hint->toStdString();
            }
            print(out);
            return 0;
        }
        try {
            const auto uid = fm26_live::current_uid(pid);
            print(uid ? ojson{{"uid", *uid}} : ojson::object());
        } catch (const ocr::OcrError& e) {
            print({{"error", e.what()}});
        }
        return 0;
    }
    if (command == QLatin1String("prefs")) {
        if (args.has(QStringLiteral("set-all-on"))) {
            const fm26_prefs::WriteResult r = fm26_prefs::set_all_on();
            ojson out = {{"ok", r.ok}, {"wrote", json_file::strings(r.wrote)}};
            if (r.edition) {
                out["edition"] = r.edition->toStdString();
            }
            if (r.error) {
                out["error"] = r.error->toStdString();
            }
            print(out);
            return 0;
        }
        const fm26_prefs::ToggleState s = fm26_prefs::read_toggles();
        ojson out = ojson::object();
        for (const auto& [tag, value] :
             {std::pair{"newgen_portraits", s.newgen_portraits}, std::pair{"regenerate_images", s.regenerate_images},
              std::pair{"show_unique_ids", s.show_unique_ids}}) {
            if (value) {
                out[tag] = *value;
            }
        }
        if (s.edition) {
            out["edition"] = s.edition->toStdString();
        }
        print(out);
        return 0;
    }
    return std::nullopt;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_live
