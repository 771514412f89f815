#include "game/fm26_prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "game/fm26_recon.h"
#include "i18n/i18n.h"
#include "platform/process.h"
#include "platform/user_prefs.h"
#include "platform/wine_prefix.h"

namespace fm26_prefs {

const std::array<Toggle, 3> TOGGLES = {{
    {"newgen_portraits", "UsePregeneratedNewgenPortraits", "UsePregeneratedNewgenPortraits_h2500537402",
     "Pre-generated newgen portraits"},
    {"regenerate_images", "UseRegeneratedImages", "UseRegeneratedImages_h2814629866",
     "Regenerate images (allow custom faces)"},
    {"show_unique_ids", "ShowDatabaseIDs", "ShowDatabaseIDs_h4117418045", "Show Unique IDs in Title Bar"},
}};

namespace {

std::string key_of(const QString& edition) {
    return ("Software\\Sports Interactive\\" + edition).toStdString();
}

std::optional<qint64>& field(ToggleState& s, size_t index) {
    return index == 0 ? s.newgen_portraits : index == 1 ? s.regenerate_images : s.show_unique_ids;
}

// Integer data as it is; text that is a decimal integer (optionally
// negative); anything else absent.
std::optional<qint64> number(const user_prefs::Data& data) {
    if (const auto* n = std::get_if<std::uint64_t>(&data)) {
        return static_cast<qint64>(*n);
    }
    if (const auto* text = std::get_if<std::string>(&data)) {
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        const QString t = QString::fromStdString(*text);
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (decimal.match(t).hasMatch() && ok) {
            return v;
        }
    }
    return std::nullopt;
}

QList<QString> edition_order(const std::optional<QString>& running) {
    QList<QString> order(EDITIONS.begin(), EDITIONS.end());
    if (running && order.contains(*running)) {
        order.removeAll(*running);
        order.prepend(*running);
    }
    return order;
}

}  // namespace

QString LABELS(const QString& tag) {
    for (const Toggle& t : TOGGLES) {
        if (tag == QLatin1String(t.tag)) {
            return QString::fromLatin1(t.label);
        }
    }
    return {};
}

std::optional<ToggleState> _read_edition(const QString& user_reg, const QString& edition) {
    const auto values = user_prefs::read_key(user_reg.toStdString(), key_of(edition));
    if (!values) {
        return std::nullopt;
    }
    ToggleState state;
    state.edition = edition;
    for (size_t i = 0; i < TOGGLES.size(); ++i) {
        for (const user_prefs::Value& v : *values) {
            if (v.name.rfind(TOGGLES[i].prefix, 0) == 0) {
                field(state, i) = number(v.data);
                break;
            }
        }
    }
    return state;
}

ToggleState _read_toggles(const QString& user_reg, const std::optional<QString>& running) {
    for (const QString& edition : edition_order(running)) {
        if (auto state = _read_edition(user_reg, edition)) {
            return *state;
        }
    }
    return {};
}

WriteResult _set_all_on(const QString& user_reg, const std::optional<QString>& running) {
    WriteResult result;
    const std::string path = user_reg.toStdString();
    auto failed = [&](const char* key) {
        // Without a prefix there is no file to name but the store's own.
        const QString file = user_reg.isEmpty() ? QStringLiteral("user.reg") : QDir::toNativeSeparators(user_reg);
        result.error = i18n::tr(QString::fromLatin1(key),
                                {{"file", file}, {"prefix", QDir::toNativeSeparators(QFileInfo(user_reg).path())}});
        return result;
    };
    if (QFileInfo::exists(user_reg) && !QFile(user_reg).open(QIODevice::ReadOnly)) {
        return failed("prefs_err_unreadable");
    }
    const ToggleState state = _read_toggles(user_reg, running);
    result.edition = state.edition;
    const auto values = state.edition ? user_prefs::read_key(path, key_of(*state.edition)) : std::nullopt;
    if (!values) {
        return failed("prefs_err_no_key");
    }
    // The running game keeps its own copy and writes it back at its end;
    // a write now would look done and be lost.
    if (user_prefs::held_by_owner(path)) {
        return failed("prefs_err_running");
    }
    std::optional<user_prefs::WriteStatus> first_failure;
    for (const Toggle& t : TOGGLES) {
        std::string name = t.full_name;
        for (const user_prefs::Value& v : *values) {
            if (v.name.rfind(t.prefix, 0) == 0) {
                name = v.name;
                break;
            }
        }
        const user_prefs::WriteStatus status = user_prefs::write_dword(path, key_of(*state.edition), name, 1);
        if (status == user_prefs::WriteStatus::written) {
            result.wrote << QString::fromLatin1(t.tag);
        } else if (!first_failure) {
            first_failure = status;
        }
    }
    result.ok = result.wrote.size() == static_cast<qsizetype>(TOGGLES.size());
    if (first_failure) {
        switch (*first_failure) {
            case user_prefs::WriteStatus::unreadable:
                return failed("prefs_err_unreadable");
            case user_prefs::WriteStatus::no_key:
                return failed("prefs_err_no_key");
            case user_prefs::WriteStatus::cut_off:
                return failed("prefs_err_cut_off");
            default:
                return failed("prefs_err_write");
        }
    }
    return result;
}

bool all_ok(const std::optional<ToggleState>& state) {
    const ToggleState s = state ? *state : read_toggles();
    return s.newgen_portraits == 1 && s.regenerate_images == 1 && s.show_unique_ids == 1;
}

std::optional<QString> _running_edition() {
    try {
        const auto pid = fm26_recon::find_fm26_pid();
        if (!pid) {
            return std::nullopt;
        }
        for (const process::Module& m : process::_modules(*pid)) {
            const QString path = QString::fromStdString(m.path).toLower();
            if (path.contains(QLatin1String("football manager 26 demo"))) {
                return EDITIONS[0];
            }
            if (path.contains(QLatin1String("football manager 26"))) {
                return EDITIONS[1];
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

QString _user_reg_path() {
    const auto prefix = wine_prefix::prefix_dir();
    return prefix ? QDir(QString::fromStdString(*prefix)).filePath(QStringLiteral("user.reg")) : QString();
}

ToggleState read_toggles() {
    return _read_toggles(_user_reg_path(), _running_edition());
}

WriteResult set_all_on() {
    return _set_all_on(_user_reg_path(), _running_edition());
}

}  // namespace fm26_prefs
