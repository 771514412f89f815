#include "prompt/vocab.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace vocab {

const std::array<Option, 13> EXPRESSIONS{{
    {"neutral", "ex_neutral", "Neutral", "neutral expression"},
    {"serious", "ex_serious", "Serious", "serious, focused expression"},
    {"smile", "ex_smile", "Subtle smile", "subtle confident smile"},
    {"smiling", "ex_smiling", "Warm smile", "warm smile"},
    {"confident", "ex_confident", "Confident", "confident expression"},
    {"intense", "ex_intense", "Intense", "intense determined gaze"},
    {"friendly", "ex_friendly", "Friendly", "friendly approachable expression"},
    {"cocky smirk", "ex_cocky", "Cocky smirk",
     "a cocky, self-assured smirk, chin slightly raised, eyes full of swagger and confidence"},
    {"menacing stare", "ex_menacing", "Menacing stare",
     "a menacing, intimidating stare, hard and threatening, brows lowered, jaw set"},
    {"steely / assassin", "ex_steely", "Steely / assassin",
     "a cold, steely, ice-in-the-veins stare - the calm, ruthless, clinical look of a stone-cold finisher"},
    {"game-face", "ex_gameface", "Game-face",
     "a fierce, fired-up game-face, jaw clenched, eyes blazing with competitive intensity"},
    {"brooding", "ex_brooding", "Brooding", "a brooding, moody, smouldering expression, pensive and intense"},
    {"proud (chin up)", "ex_proud", "Proud (chin up)",
     "a proud, dignified expression with the chin lifted and head held high, standing tall, self-assured and "
     "commanding"},
}};

const std::array<Option, 9> BACKDROPS{{
    {"grey", "bd_grey", "Grey", "plain dark grey studio background"},
    {"black", "bd_black", "Black", "solid black studio background"},
    {"white", "bd_white", "White", "clean white studio background"},
    {"club", "bd_club", "Club colours", "subtly blurred stadium background in club colours"},
    {"gradient", "bd_gradient", "Gradient", "soft gradient studio background"},
    {"stadium (night)", "bd_stadium_night", "Stadium (night)",
     "dramatic floodlit night stadium behind, dark sky and glowing floodlights, softly blurred with shallow depth of "
     "field"},
    {"changing room", "bd_changing", "Changing room",
     "a subtly blurred team changing room / dressing room in the background, lockers and kit softly out of focus"},
    {"pitch (blurred green)", "bd_pitch", "Pitch (blurred green)",
     "a softly blurred green football pitch behind, out-of-focus grass and stadium bokeh, shallow depth of field"},
    {"gym / training", "bd_gym", "Gym / training",
     "a blurred gym / training-ground weights room in the background, equipment softly out of focus"},
}};

const std::array<Option, 9> ART_STYLES{{
    {"studio", "ar_studio", "Studio", "professional sports studio photography, softbox lighting"},
    {"kesmar", "ar_kesmar", "Kesmar",
     "iconic tight celebrity-portrait lighting: dramatic hard frontal light, very high micro-contrast, crisp detail "
     "and deep rich shadows on the face"},
    {"truvik", "ar_truvik", "Truvik",
     "iconic minimalist studio-portrait lighting: crisp, clean, even high-key light, razor-sharp focus with every "
     "pore and fine detail rendered"},
    {"ilvana_dorschak", "ar_dorschak", "Ilvana Dorschak",
     "dramatic editorial portrait lighting in the style of a famous celebrity photographer"},
    {"ruvel_hestrom", "ar_hestrom", "Ruvel Hestrom",
     "high-contrast black-and-white-leaning cinematic portrait lighting"},
    {"cinematic", "ar_cinematic", "Cinematic", "cinematic moody lighting, shallow depth of field"},
    {"natural", "ar_natural", "Natural", "natural daylight portrait, soft even lighting"},
    {"vintage", "ar_vintage", "Vintage", "warm vintage film photography look"},
    {"panini_94", "ar_panini", "Panini '94",
     "flat even 1990s studio flash, soft frontal fill, faded warm period-film look"},
}};

const Option DEFAULT_OPTION{"(default)", "opt_default", "(default)", nullptr};

const std::array<Option, 8> FACIAL_HAIR{{
    DEFAULT_OPTION,
    {"clean shaven", "fh_clean", "Clean shaven", nullptr},
    {"light stubble", "fh_light", "Light stubble", nullptr},
    {"heavy stubble", "fh_heavy", "Heavy stubble", nullptr},
    {"short beard", "fh_short_beard", "Short beard", nullptr},
    {"full beard", "fh_full_beard", "Full beard", nullptr},
    {"goatee", "fh_goatee", "Goatee", nullptr},
    {"moustache", "fh_moustache", "Moustache", nullptr},
}};

const std::array<Option, 4> SHIRT_OPTIONS{{
    {"club colours", "sh_club", "Club colours", "club"},
    {"black t-shirt", "sh_black", "Black t-shirt", "black t-shirt"},
    {"white t-shirt", "sh_white", "White t-shirt", "white t-shirt"},
    {"custom…", "sh_custom", "Custom…", nullptr},
}};

const std::array<SkinEntry, 32> NATIONALITY_SKIN{{
    {"nigeria", "dark"},       {"senegal", "dark"},       {"ghana", "dark"},
    {"ivory coast", "dark"},   {"cameroon", "dark"},      {"mali", "dark"},
    {"guinea", "dark"},        {"morocco", "olive"},      {"algeria", "olive"},
    {"tunisia", "olive"},      {"egypt", "olive"},        {"brazil", "tan"},
    {"colombia", "tan"},       {"mexico", "tan"},         {"argentina", "light olive"},
    {"italy", "light olive"},  {"spain", "light olive"},  {"portugal", "light olive"},
    {"greece", "light olive"}, {"turkey", "light olive"}, {"russia", "fair"},
    {"ukraine", "fair"},       {"poland", "fair"},        {"sweden", "fair"},
    {"norway", "fair"},        {"denmark", "fair"},       {"england", "fair"},
    {"germany", "fair"},       {"japan", "light"},        {"korea", "light"},
    {"south korea", "light"},  {"china", "light"},
}};

const std::array<HairLevel, 3> HAIR_LEVELS{{
    {"polished", "hs_polished", "Polished", nullptr, ""},
    {"natural", "hs_natural", "Natural",
     "natural realistic hair with individual strands and a matte, dry finish, slightly tousled and lived-in; not "
     "gelled, not wet-look, not glossy, no hair-product sheen",
     ", no hair gel, no wet-look hair, no greasy or oily hair, no glossy hair sheen, no over-styled salon hairdo, no "
     "plastic-looking hair"},
    {"messy", "hs_messy", "Messy",
     "distinctly un-styled, naturally messy hair: matte and dry, tousled with a few loose flyaway strands, slight "
     "bed-head texture, worn without any product",
     ", no hair gel, no wet-look, no greasy or glossy hair, no product sheen, no neat salon styling, not slicked back"},
}};
const char* const DEFAULT_HAIR_STYLE = "messy";

const std::array<Level, 4> VARIETY_LEVELS{{
    {"off", "vr_off", "Off"},
    {"subtle", "vr_subtle", "Subtle"},
    {"varied", "vr_varied", "Varied"},
    {"wild", "vr_wild", "Wild"},
}};
const char* const DEFAULT_VARIETY = "wild";

const std::array<const char*, 3> _VARIETY_WILD{{
    "a strikingly unusual, memorable face far from the average footballer look",
    "unconventional, quirky features — this is nobody's idea of a stock model",
    "a rough, characterful, hard-lived face full of personality",
}};

const std::array<const char*, 6> _VARIETY_FACE{{
    "a distinctive one-of-a-kind face with natural asymmetry",
    "irregular individual features you would not mistake for anyone else",
    "an ordinary real-person face rather than a polished model",
    "a characterful face with a distinct nose and jaw shape",
    "naturally uneven features, one eyebrow set slightly differently",
    "an everyman face, plain and believable, not conventionally handsome",
}};

const std::array<const char*, 8> _VARIETY_SKIN{{
    "visible pores and real skin texture, not airbrushed",
    "a few freckles and faint blemishes",
    "faint under-eye shadows and lived-in skin",
    "slightly uneven skin tone with natural imperfections",
    "a small mole or faint scar somewhere natural",
    "ruddy, weather-exposed outdoor-athlete skin",
    "rough, coarse weather-beaten skin with real texture and imperfections",
    "a rugged, rough-around-the-edges complexion, pockmarks and uneven texture",
}};

const std::array<const char*, 5> _VARIETY_POSE{{
    "head straight to camera",
    "head turned a couple of degrees",
    "a very slight natural head tilt",
    "chin a touch down, relaxed",
    "shoulders angled slightly off-axis",
}};

const char* const VARIETY_CLOSING = "make this a unique individual and avoid a generic idealized AI-model look";

const std::array<const char*, 4> COACH_GARMENTS{{
    "a club training tracksuit jacket",
    "a manager's quarter-zip club training top",
    "a team coaching polo shirt",
    "a smart club-branded training jacket",
}};

const char* const FEMALE_CUE =
    "this player is a woman — render an adult female face with clearly feminine features: softer jawline and brow, "
    "feminine bone structure and skin, unmistakably a woman, absolutely not a man and not androgynous";

const std::array<const char*, 21> FIELD_ORDER{{
    "style",     "subject",    "gender",    "nationality", "second_nationality", "birthplace",
    "languages", "appearance", "skin_tone", "hair",        "hair_texture",       "facial_hair",
    "build",     "expression", "kit",       "background",  "lighting",           "framing",
    "extras",    "variation",  "negative",
}};

std::optional<QString> phrase_of(std::span<const Option> table, const QString& key) {
    for (const Option& o : table) {
        if (key == QString::fromUtf8(o.key) && o.phrase != nullptr) {
            return QString::fromUtf8(o.phrase);
        }
    }
    return std::nullopt;
}

std::optional<QString> skin_for_nationality(const QString& nationality) {
    const QString wanted = nationality.trimmed().toLower();
    for (const SkinEntry& e : NATIONALITY_SKIN) {
        if (wanted == QLatin1String(e.nationality)) {
            return QString::fromLatin1(e.skin);
        }
    }
    return std::nullopt;
}

const HairLevel* hair_level(const QString& key) {
    for (const HairLevel& h : HAIR_LEVELS) {
        if (key == QLatin1String(h.key)) {
            return &h;
        }
    }
    return nullptr;
}

namespace {

// Field setters by kind. Each answers false, leaving the field alone, for a
// value of the wrong type; null clears.
bool _set_text(std::optional<QString>& field, const ojson& v) {
    if (v.is_null()) {
        field.reset();
    } else if (v.is_string()) {
        field = QString::fromStdString(v.get<std::string>());
    } else {
        return false;
    }
    return true;
}

bool _set_int(std::optional<int>& field, const ojson& v) {
    if (v.is_null()) {
        field.reset();
        return true;
    }
    if (!v.is_number()) {
        return false;
    }
    const double d = v.get<double>();
    // Whole numbers only, so a height of 180.0 is accepted and 180.5 is not guessed at.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return false;
    }
    field = static_cast<int>(d);
    return true;
}

std::optional<QStringList> _text_list(const ojson& v) {
    if (!v.is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const ojson& item : v) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

bool _set_list(std::optional<QStringList>& field, const ojson& v) {
    if (v.is_null()) {
        field.reset();
        return true;
    }
    auto list = _text_list(v);
    if (!list) {
        return false;
    }
    field = *list;
    return true;
}

bool _set_attributes(std::optional<Attributes>& field, const ojson& v) {
    if (v.is_null()) {
        field.reset();
        return true;
    }
    if (!v.is_object()) {
        return false;
    }
    Attributes attrs;
    for (const auto& [key, value] : v.items()) {
        // Booleans are JSON's own type, not numbers, so they count as missing.
        attrs[QString::fromStdString(key)] =
            value.is_number() ? std::optional<double>(value.get<double>()) : std::optional<double>();
    }
    field = std::move(attrs);
    return true;
}

using DemoSetter = std::function<bool(Demographics&, const ojson&)>;
using CustSetter = std::function<bool(Customization&, const ojson&)>;

#define KOVRAL_TEXT(rec, f)                                           \
    {                                                                 \
#f, [](rec & r, const ojson& v) { return _set_text(r.f, v); } \
    }

const std::map<QString, DemoSetter>& _demo_setters() {
    static const std::map<QString, DemoSetter> setters = {
        KOVRAL_TEXT(Demographics, name),
        {"age", [](Demographics& d, const ojson& v) { return _set_int(d.age, v); }},
        KOVRAL_TEXT(Demographics, nationality),
        KOVRAL_TEXT(Demographics, second_nationality),
        KOVRAL_TEXT(Demographics, birth_city),
        KOVRAL_TEXT(Demographics, birth_region),
        {"languages", [](Demographics& d, const ojson& v) { return _set_list(d.languages, v); }},
        {"height_cm", [](Demographics& d, const ojson& v) { return _set_int(d.height_cm, v); }},
        {"weight_kg", [](Demographics& d, const ojson& v) { return _set_int(d.weight_kg, v); }},
        KOVRAL_TEXT(Demographics, hair_colour),
        KOVRAL_TEXT(Demographics, hair_length),
        KOVRAL_TEXT(Demographics, skin_tone),
        KOVRAL_TEXT(Demographics, club),
        {"attributes", [](Demographics& d, const ojson& v) { return _set_attributes(d.attributes, v); }},
        {"is_staff",
         [](Demographics& d, const ojson& v) {
             if (!v.is_boolean() && !v.is_null()) {
                 return false;
             }
             d.is_staff = v.is_boolean() && v.get<bool>();
             return true;
         }},
        KOVRAL_TEXT(Demographics, sex),
        {"source",
         [](Demographics& d, const ojson& v) {
             if (!v.is_string() && !v.is_null()) {
                 return false;
             }
             d.source = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QStringLiteral("unknown");
             return true;
         }},
    };
    return setters;
}

const std::map<QString, CustSetter>& _cust_setters() {
    static const std::map<QString, CustSetter> setters = {
        KOVRAL_TEXT(Customization, expression),
        KOVRAL_TEXT(Customization, backdrop),
        KOVRAL_TEXT(Customization, art_style),
        KOVRAL_TEXT(Customization, shirt),
        {"club_colours",
         [](Customization& c, const ojson& v) {
             std::optional<QStringList> list;
             if (!_set_list(list, v)) {
                 return false;
             }
             c.club_colours = list.value_or(QStringList());
             return true;
         }},
        KOVRAL_TEXT(Customization, facial_hair),
        KOVRAL_TEXT(Customization, hair_override),
        KOVRAL_TEXT(Customization, skin_tone_override),
        KOVRAL_TEXT(Customization, build),
        KOVRAL_TEXT(Customization, extras),
        KOVRAL_TEXT(Customization, hair_style),
        KOVRAL_TEXT(Customization, variety),
    };
    return setters;
}

#undef KOVRAL_TEXT

// Whole numbers print as integers (14, not 14.0).
ojson _number(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15) {
        return static_cast<std::int64_t>(v);
    }
    return v;
}

template <typename T>
void _put(ojson& out, const char* key, const std::optional<T>& v) {
    if (v) {
        if constexpr (std::is_same_v<T, QString>) {
            out[key] = v->toStdString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
            ojson list = ojson::array();
            for (const QString& s : *v) {
                list.push_back(s.toStdString());
            }
            out[key] = list;
        } else {
            out[key] = *v;
        }
    }
}

}  // namespace

bool is_demographics_field(const QString& name) {
    return _demo_setters().count(name) > 0;
}

bool is_customization_field(const QString& name) {
    return _cust_setters().count(name) > 0;
}

bool set_demographics_field(Demographics& demo, const QString& name, const ojson& value) {
    auto it = _demo_setters().find(name);
    return it != _demo_setters().end() && it->second(demo, value);
}

bool set_customization_field(Customization& cust, const QString& name, const ojson& value) {
    auto it = _cust_setters().find(name);
    return it != _cust_setters().end() && it->second(cust, value);
}

template <typename Record, typename IsField, typename Set>
QStringList _set_fields(Record& record, const ojson& object, IsField is_field, Set set) {
    QStringList wrong;
    if (!object.is_object()) {
        return wrong;
    }
    for (const auto& [key, value] : object.items()) {
        const QString name = QString::fromStdString(key);
        if (is_field(name) && !set(record, name, value)) {
            wrong << name;
        }
    }
    return wrong;
}

QStringList set_fields(Demographics& demo, const ojson& object) {
    return _set_fields(demo, object, is_demographics_field, set_demographics_field);
}

QStringList set_fields(Customization& cust, const ojson& object) {
    return _set_fields(cust, object, is_customization_field, set_customization_field);
}

ojson to_json(const Demographics& d) {
    ojson out = ojson::object();
    _put(out, "name", d.name);
    _put(out, "age", d.age);
    _put(out, "nationality", d.nationality);
    _put(out, "second_nationality", d.second_nationality);
    _put(out, "birth_city", d.birth_city);
    _put(out, "birth_region", d.birth_region);
    _put(out, "languages", d.languages);
    _put(out, "height_cm", d.height_cm);
    _put(out, "weight_kg", d.weight_kg);
    _put(out, "hair_colour", d.hair_colour);
    _put(out, "hair_length", d.hair_length);
    _put(out, "skin_tone", d.skin_tone);
    _put(out, "club", d.club);
    if (d.attributes) {
        ojson attrs = ojson::object();
        for (const auto& [key, value] : *d.attributes) {
            attrs[key.toStdString()] = value ? _number(*value) : ojson();
        }
        out["attributes"] = attrs;
    }
    out["is_staff"] = d.is_staff;
    _put(out, "sex", d.sex);
    out["source"] = d.source.toStdString();
    return out;
}

ojson to_json(const Customization& c) {
    ojson out = ojson::object();
    _put(out, "expression", c.expression);
    _put(out, "backdrop", c.backdrop);
    _put(out, "art_style", c.art_style);
    _put(out, "shirt", c.shirt);
    _put(out, "club_colours", std::optional<QStringList>(c.club_colours));
    _put(out, "facial_hair", c.facial_hair);
    _put(out, "hair_override", c.hair_override);
    _put(out, "skin_tone_override", c.skin_tone_override);
    _put(out, "build", c.build);
    _put(out, "extras", c.extras);
    _put(out, "hair_style", c.hair_style);
    _put(out, "variety", c.variety);
    return out;
}

}  // namespace vocab
