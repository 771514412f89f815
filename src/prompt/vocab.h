#pragma once
// The two portrait records and the fixed vocabularies the prompt is made of.
// The phrases are sent to the image model as they stand, so every character
// of them (dashes, punctuation, casing) is observable; the windows list each
// vocabulary in table order, and the option keys are also the values they
// store and the keys of the label table.
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <span>

#include "common/json_file.h"

// Personality and body attributes by name; a value that was not a number is
// kept as an empty entry, because "the key is there" and "the value counts"
// are different questions for the personality rules.
using Attributes = std::map<QString, std::optional<double>>;

// What is known about the person.
struct Demographics {
    std::optional<QString> name;
    std::optional<int> age;
    std::optional<QString> nationality;
    std::optional<QString> second_nationality;
    std::optional<QString> birth_city;
    std::optional<QString> birth_region;
    std::optional<QStringList> languages;
    std::optional<int> height_cm;
    std::optional<int> weight_kg;
    std::optional<QString> hair_colour;
    std::optional<QString> hair_length;
    std::optional<QString> skin_tone;
    std::optional<QString> club;
    std::optional<Attributes> attributes;
    bool is_staff = false;
    std::optional<QString> sex;
    QString source = QStringLiteral("unknown");
};

// How the user wants the face to look.
struct Customization {
    std::optional<QString> expression;
    std::optional<QString> backdrop = QStringLiteral("grey");
    std::optional<QString> art_style = QStringLiteral("studio");
    std::optional<QString> shirt;
    QStringList club_colours;
    std::optional<QString> facial_hair;
    std::optional<QString> hair_override;
    std::optional<QString> skin_tone_override;
    std::optional<QString> build;
    std::optional<QString> extras;
    std::optional<QString> hair_style;
    std::optional<QString> variety;
};

namespace vocab {

// One entry of a vocabulary. `phrase` is what the prompt carries; it is null
// for vocabularies whose key is the phrase itself.
struct Option {
    const char* key;
    const char* label_key;
    const char* label;
    const char* phrase;
};

extern const std::array<Option, 13> EXPRESSIONS;
extern const std::array<Option, 9> BACKDROPS;
extern const std::array<Option, 9> ART_STYLES;
extern const std::array<Option, 8> FACIAL_HAIR;  // "(default)" first: it sends nothing
// The shirt choices of the windows; `phrase` is the value put into `shirt`,
// null for the custom entry (the typed text is the value).
extern const std::array<Option, 4> SHIRT_OPTIONS;

// The entry before the expressions in the windows; it sends no expression.
extern const Option DEFAULT_OPTION;

struct SkinEntry {
    const char* nationality;  // lower case
    const char* skin;
};
extern const std::array<SkinEntry, 32> NATIONALITY_SKIN;

// A hair level: its optional texture field and its tail of the negative field.
struct HairLevel {
    const char* key;
    const char* label_key;
    const char* label;
    const char* texture;        // null: no hair_texture field
    const char* negative_tail;  // empty: nothing appended
};
extern const std::array<HairLevel, 3> HAIR_LEVELS;
extern const char* const DEFAULT_HAIR_STYLE;

struct Level {
    const char* key;
    const char* label_key;
    const char* label;
};
extern const std::array<Level, 4> VARIETY_LEVELS;
extern const char* const DEFAULT_VARIETY;

extern const std::array<const char*, 3> _VARIETY_WILD;
extern const std::array<const char*, 6> _VARIETY_FACE;
extern const std::array<const char*, 8> _VARIETY_SKIN;
extern const std::array<const char*, 5> _VARIETY_POSE;
extern const char* const VARIETY_CLOSING;

extern const std::array<const char*, 4> COACH_GARMENTS;
extern const char* const FEMALE_CUE;

extern const std::array<const char*, 21> FIELD_ORDER;

// The phrase of `key` (matched exactly), or nothing.
std::optional<QString> phrase_of(std::span<const Option> table, const QString& key);
// The skin word for a nationality (trimmed, lower-cased), or nothing.
std::optional<QString> skin_for_nationality(const QString& nationality);
// The hair level `key` (matched exactly), or null.
const HairLevel* hair_level(const QString& key);

// The records by field name, as customisation profiles, override maps and
// kovral-diag give them. `set_*_field` answers false for a name that is not a
// field of the record or a value of the wrong type, and leaves the record as
// it was then; a null value makes the field absent (the flag false, the
// colour list empty, the source "unknown").
bool is_demographics_field(const QString& name);
bool is_customization_field(const QString& name);
bool set_demographics_field(Demographics& demo, const QString& name, const ojson& value);
bool set_customization_field(Customization& cust, const QString& name, const ojson& value);

// Sets every member of a JSON object that names a field of the record;
// other members are skipped. Answers the names whose value had the wrong type.
QStringList set_fields(Demographics& demo, const ojson& object);
QStringList set_fields(Customization& cust, const ojson& object);

// Absent fields are left out.
ojson to_json(const Demographics& demo);
ojson to_json(const Customization& cust);

}  // namespace vocab
