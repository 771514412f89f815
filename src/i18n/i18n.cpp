#include "i18n/i18n.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/app_paths.h"
#include "common/json_file.h"
#include "common/user_paths.h"
#include "i18n/catalogue_en.h"

namespace i18n {

const std::array<Language, 30> LANGUAGES = {{
    {"en", "English"},    {"tr", "Türkçe"},  {"pt", "Português"},  {"es", "Español"},    {"zh", "中文"},
    {"ru", "Русский"},    {"de", "Deutsch"}, {"it", "Italiano"},   {"fr", "Français"},   {"pl", "Polski"},
    {"ko", "한국어"},     {"ar", "العربية"}, {"nl", "Nederlands"}, {"el", "Ελληνικά"},   {"sv", "Svenska"},
    {"ja", "日本語"},     {"no", "Norsk"},   {"da", "Dansk"},      {"uk", "Українська"}, {"cs", "Čeština"},
    {"ro", "Română"},     {"hu", "Magyar"},  {"hr", "Hrvatski"},   {"bg", "Български"},  {"id", "Bahasa Indonesia"},
    {"vi", "Tiếng Việt"}, {"th", "ไทย"},     {"he", "עברית"},      {"fi", "Suomi"},      {"fa", "فارسی"},
}};

const std::array<const char*, 3> RTL = {"ar", "fa", "he"};

namespace {

std::atomic<int> g_current{0};  // index into LANGUAGES
std::once_flag g_load_once;
std::unique_ptr<const Tables> g_tables;

int language_index(const QString& code) {
    for (size_t i = 0; i < LANGUAGES.size(); ++i) {
        if (code == QLatin1String(LANGUAGES[i].code)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const Tables& tables() {
    std::call_once(g_load_once, [] {
        if (g_tables) {
            return;
        }
        QStringList candidates = app_paths::data_file_candidates(QStringLiteral("translations.json"));
        QString warning;
        Tables loaded = _load_tables(candidates, &warning);
        if (!warning.isEmpty()) {
            std::fprintf(stderr, "%s\n", warning.toUtf8().constData());
        }
        g_tables = std::make_unique<const Tables>(std::move(loaded));
    });
    return *g_tables;
}

}  // namespace

const Table& EN() {
    static const Table table = [] {
        Table t;
        for (const auto& [key, text] : english_catalogue()) {
            t.insert(QString::fromUtf8(key), QString::fromUtf8(text));
        }
        return t;
    }();
    return table;
}

const QHash<QString, QString>& OPT_I18N() {
    static const QHash<QString, QString> map = {
        {"(default)", "opt_default"},
        {"neutral", "ex_neutral"},
        {"serious", "ex_serious"},
        {"smile", "ex_smile"},
        {"smiling", "ex_smiling"},
        {"confident", "ex_confident"},
        {"intense", "ex_intense"},
        {"friendly", "ex_friendly"},
        {"cocky smirk", "ex_cocky"},
        {"menacing stare", "ex_menacing"},
        {"steely / assassin", "ex_steely"},
        {"game-face", "ex_gameface"},
        {"brooding", "ex_brooding"},
        {"proud (chin up)", "ex_proud"},
        {"grey", "bd_grey"},
        {"black", "bd_black"},
        {"white", "bd_white"},
        {"club", "bd_club"},
        {"gradient", "bd_gradient"},
        {"stadium (night)", "bd_stadium_night"},
        {"changing room", "bd_changing"},
        {"pitch (blurred green)", "bd_pitch"},
        {"gym / training", "bd_gym"},
        {"studio", "ar_studio"},
        {"kesmar", "ar_kesmar"},
        {"truvik", "ar_truvik"},
        {"ilvana_dorschak", "ar_dorschak"},
        {"ruvel_hestrom", "ar_hestrom"},
        {"cinematic", "ar_cinematic"},
        {"natural", "ar_natural"},
        {"vintage", "ar_vintage"},
        {"panini_94", "ar_panini"},
        {"clean shaven", "fh_clean"},
        {"light stubble", "fh_light"},
        {"heavy stubble", "fh_heavy"},
        {"short beard", "fh_short_beard"},
        {"full beard", "fh_full_beard"},
        {"goatee", "fh_goatee"},
        {"moustache", "fh_moustache"},
        {"club colours", "sh_club"},
        {"black t-shirt", "sh_black"},
        {"white t-shirt", "sh_white"},
        {QString::fromUtf8("custom…"), "sh_custom"},
        {"mini", "md_mini"},
        {"standard", "md_standard"},
        {"premium", "md_premium"},
    };
    return map;
}

QString _fill(const QString& text, const Values& values) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
                out += c;
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                return text;
            }
            const QString name = text.mid(i + 1, close - i - 1);
            auto it = values.constFind(name);
            if (name.contains(QLatin1Char('{')) || it == values.constEnd()) {
                return text;
            }
            out += *it;
            i = close;
        } else if (c == QLatin1Char('}')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('}')) {
                out += c;
                ++i;
                continue;
            }
            return text;
        } else {
            out += c;
        }
    }
    return out;
}

QString tr(const QString& key, const Values& values) {
    return _tr_in(get_lang(), key, values);
}

QString _tr_in(const QString& lang, const QString& key, const Values& values) {
    QString text;
    bool found = false;
    const Tables& all = tables();
    if (auto t = all.constFind(lang); t != all.constEnd()) {
        if (auto it = t->constFind(key); it != t->constEnd()) {
            text = *it;
            found = true;
        }
    }
    if (!found) {
        const Table& en = EN();
        auto it = en.constFind(key);
        text = it != en.constEnd() ? *it : key;
    }
    return values.isEmpty() ? text : _fill(text, values);
}

QString optlabel(const QString& key) {
    return tr(OPT_I18N().value(key, key));
}

QList<QPair<QString, QString>> available() {
    QList<QPair<QString, QString>> out;
    for (const Language& l : LANGUAGES) {
        out.append({QString::fromLatin1(l.code), QString::fromUtf8(l.native_name)});
    }
    return out;
}

QString get_lang() {
    return QString::fromLatin1(LANGUAGES[static_cast<size_t>(g_current.load())].code);
}

bool is_rtl() {
    const QString code = get_lang();
    for (const char* r : RTL) {
        if (code == QLatin1String(r)) {
            return true;
        }
    }
    return false;
}

QString load_saved_lang() {
    const ojson config = json_file::load_object(user_paths::config_file());
    auto it = config.find("lang");
    if (it != config.end() && it->is_string()) {
        const int index = language_index(QString::fromStdString(it->get<std::string>()));
        if (index >= 0) {
            g_current.store(index);
        }
    }
    return get_lang();
}

void set_lang(const QString& code) {
    const int index = language_index(code);
    if (index < 0) {
        return;
    }
    g_current.store(index);
    // A settings file that cannot be read or parsed is never overwritten: it
    // may hold the wallet id.
    const QString path = user_paths::config_file();
    ojson config = ojson::object();
    if (QFileInfo::exists(path)) {
        auto bytes = json_file::read_bytes(path);
        auto parsed = bytes ? json_file::parse_object(*bytes) : std::nullopt;
        if (!parsed) {
            return;
        }
        config = std::move(*parsed);
    }
    config["lang"] = code.toStdString();
    try {
        json_file::atomic_write_json(path, config);
    } catch (const std::exception&) {
        // the language still applies for this run
    }
}

Tables _load_tables(const QStringList& candidates, QString* warning) {
    QStringList notes;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            notes << path + QStringLiteral(": not found");
            continue;
        }
        auto bytes = json_file::read_bytes(path);
        if (!bytes) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            notes << path + QStringLiteral(": ") +
                         (f.errorString().isEmpty() ? QStringLiteral("cannot read") : f.errorString());
            continue;
        }
        ojson doc = ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            notes << path + QStringLiteral(": ") +
                         (doc.is_discarded() ? QStringLiteral("not valid JSON") : QStringLiteral("not a JSON object"));
            continue;
        }
        Tables out;
        for (const auto& [code, table] : doc.items()) {
            if (!table.is_object()) {
                continue;
            }
            Table t;
            for (const auto& [key, text] : table.items()) {
                if (text.is_string()) {
                    t.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
                }
            }
            out.insert(QString::fromStdString(code), t);
        }
        return out;
    }
    if (warning != nullptr) {
        *warning = QStringLiteral("[i18n] WARNING: no translations loaded; UI will be English only. ") +
                   notes.join(QStringLiteral(" | "));
    }
    return {};
}

void _install_tables(Tables tables) {
    std::call_once(g_load_once, [] {});
    g_tables = std::make_unique<const Tables>(std::move(tables));
}

}  // namespace i18n
