#include "game/fm26_live.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <mutex>

#include "common/text_fold.h"
#include "game/fm26_recon.h"
#include "game/person_db_array_fm26.h"
#include "platform/ocr.h"
#include "platform/window.h"

namespace fm26_live {
namespace {

std::optional<qint64> first_in_range(const QRegularExpression& re, const QString& text, qint64 lo) {
    for (auto it = re.globalMatch(text); it.hasNext();) {
        QString digits = it.next().captured(1);
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        if (ok && !digits.isEmpty() && value >= lo && value <= _UID_HI) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

const QRegularExpression& _RE_PAREN() {
    static const QRegularExpression re(QStringLiteral(R"((\d[\d\s]{5,11}\d)\s*\))"));
    return re;
}

const QRegularExpression& _RE_IDPFX() {
    static const QRegularExpression re(QStringLiteral(R"((?<![A-Za-z])[I1l|]?D[\s:.\)]+?(\d[\d\s]{0,11}\d|\d))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::optional<qint64> _parse_uid(const QString& text) {
    if (auto uid = first_in_range(_RE_PAREN(), text, _UID_LO)) {
        return uid;
    }
    return first_in_range(_RE_IDPFX(), text, 1);
}

QString _fold(const QString& text) {
    return text_fold::fold(text);
}

namespace {

// The a-z runs of folded text: what recognised text and name parts are
// compared by.
QStringList runs_of(const QString& folded) {
    static const QRegularExpression run(QStringLiteral("[a-z]+"));
    QStringList out;
    for (auto it = run.globalMatch(folded); it.hasNext();) {
        out << it.next().captured(0);
    }
    return out;
}

}  // namespace

bool _name_matches(const QString& pool_name, const QString& ocr_text) {
    if (pool_name.isEmpty()) {
        return false;
    }
    QHash<QString, int> words;
    for (const QString& w : runs_of(_fold(ocr_text))) {
        ++words[w];
    }
    // A part ("n'golo", "alexander-arnold", "ødegaard" folded to "odegaard")
    // stands for its runs of two letters or more; its length is its letters.
    struct Part {
        QStringList runs;
        qsizetype letters = 0;
    };
    QList<Part> all;
    for (const QString& p : _fold(pool_name).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        Part part;
        for (const QString& r : runs_of(p)) {
            part.letters += r.size();
            if (r.size() >= 2) {
                part.runs << r;
            }
        }
        if (!part.runs.isEmpty()) {
            all << part;
        }
    }
    auto longest = [&all](qsizetype min_len) {
        QList<Part> parts;
        for (const Part& p : all) {
            if (p.letters >= min_len) {
                parts << p;
            }
        }
        std::stable_sort(parts.begin(), parts.end(),
                         [](const Part& a, const Part& b) { return a.letters > b.letters; });
        return parts;
    };
    QList<Part> parts = longest(4);
    if (parts.size() < 2) {
        parts = longest(3);
    }
    if (parts.isEmpty()) {
        return false;
    }
    // Every run of the (at most) two parts, as often as they hold it.
    QHash<QString, int> needed;
    for (const Part& p : parts.mid(0, 2)) {
        for (const QString& r : p.runs) {
            ++needed[r];
        }
    }
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        if (words.value(it.key()) < it.value()) {
            return false;
        }
    }
    return true;
}

ScreenReading _read_screen(int pid) {
    const auto hwnd = window::_hwnd_for_pid(pid);
    if (!hwnd) {
        return {};
    }
    const auto image = window::_capture(*hwnd);
    if (!image) {
        return {};
    }
    const QString text = QString::fromStdString(ocr::_ocr_text(*image));
    return {_parse_uid(text), text};
}

std::optional<QString> _name_for(qint64 uid, int pid) {
    static std::mutex lock;
    static std::optional<int> cache_pid;
    static std::deque<std::pair<qint64, QString>> cache;  // oldest first
    {
        std::lock_guard guard(lock);
        if (cache_pid != pid) {
            cache.clear();
            cache_pid = pid;
        }
        for (const auto& [id, name] : cache) {
            if (id == uid) {
                return name;
            }
        }
    }
    std::optional<QString> name;
    try {
        PersonDBFM26 db(pid);
        name = db.read(uid).name;
        db.close();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (name) {
        std::lock_guard guard(lock);
        if (cache_pid == pid) {
            if (cache.size() > static_cast<size_t>(_NAME_CACHE_LIMIT)) {
                cache.pop_front();
            }
            cache.emplace_back(uid, *name);
        }
    }
    return name;
}

PlayerInfo current_player_info(std::optional<int> pid) {
    PlayerInfo info;
    try {
        if (!pid) {
            pid = fm26_recon::find_fm26_pid();
        }
        if (!pid) {
            info.error = QStringLiteral("FM26 not running");
            return info;
        }
        const ScreenReading screen = _read_screen(*pid);
        if (!screen.uid) {
            // A minimised window, or one on another desktop, shows no header
            // whatever the game's preferences.
            info.hint =
                window::_off_screen(*pid) ? QStringLiteral("window_off_screen") : QStringLiteral("enable_show_ids");
            return info;
        }
        const auto name = _name_for(*screen.uid, *pid);
        if (!name || !_name_matches(*name, screen.text)) {
            info.hint = QStringLiteral("unconfirmed_player");
            return info;
        }
        info.uid = screen.uid;
        info.name = name;
    } catch (const std::exception& e) {
        info.uid.reset();
        info.name.reset();
        info.error = QString::fromUtf8(e.what());
    }
    return info;
}

std::optional<qint64> current_uid(std::optional<int> pid) {
    if (!pid) {
        pid = fm26_recon::find_fm26_pid();
    }
    return pid ? _read_screen(*pid).uid : std::nullopt;
}

}  // namespace fm26_live
