#pragma once
// Every visible text is looked up by key in the current language's table,
// with English (built in) as the fallback and the key itself as the last
// resort. The other 29 tables come from translations.json, read once.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>

namespace i18n {

struct Language {
    const char* code;
    const char* native_name;
};

// Picker order.
extern const std::array<Language, 30> LANGUAGES;
extern const std::array<const char*, 3> RTL;

using Values = QHash<QString, QString>;
using Table = QHash<QString, QString>;
using Tables = QHash<QString, Table>;

// The built-in English table.
const Table& EN();

// Option and model keys → their label keys.
const QHash<QString, QString>& OPT_I18N();

QString tr(const QString& key, const Values& values = {});
// The lookup in a given language instead of the current one.
QString _tr_in(const QString& lang, const QString& key, const Values& values = {});
QString optlabel(const QString& key);
QList<QPair<QString, QString>> available();
QString get_lang();
bool is_rtl();
QString load_saved_lang();
void set_lang(const QString& code);

// Fills named placeholders ("{{" and "}}" are literal braces); the text
// unfilled when any placeholder has no value or a brace stands alone.
QString _fill(const QString& text, const Values& values);

// Reads the first of `candidates` that can be read and parsed. When none
// can, `warning` receives the line to show on the error stream.
Tables _load_tables(const QStringList& candidates, QString* warning);

// Installs the language tables; done once at start-up, before any lookup.
void _install_tables(Tables tables);

}  // namespace i18n
