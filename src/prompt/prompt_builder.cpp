#include "prompt/prompt_builder.h"

#include <QStringList>
#include <map>
#include <random>

#include "prompt/traits.h"

namespace prompt_builder {
namespace {

const char* const STYLE = "photorealistic professional studio headshot portrait, sharp focus";

const char* const HERITAGE =
    "base the ethnicity, facial features, bone structure and complexion on the skin tone, place of birth, second "
    "nationality and native language(s) stated here — do NOT infer ethnicity from the football nationality (that is "
    "only who the player represents, not their ancestry). If a skin tone is given, match it exactly; if the player "
    "was born in or has a second nationality from a different region than where they now play, their features "
    "follow that heritage";

const char* const FRAMING =
    "tightly-cropped close-up head-and-shoulders portrait, the face large and filling most of the frame; the whole "
    "head and hairstyle in frame with only a small margin above the hair (do not cut off the top of the head); "
    "centered, looking straight at the camera, realistic skin texture and pores, high detail, vertical portrait";

const char* const NEGATIVE =
    "no text, no watermark, no logos, not a cartoon, not a drawing, head not cropped, hair not cut off at the top, no "
    "tight crop";

const char* const STICKER_STYLE =
    "authentic mid-1990s Panini football sticker studio portrait photograph, shot on period 35mm film with soft "
    "matte grain and slightly faded warm 1990s colour, gentle soft focus and low contrast, the classic football "
    "sticker headshot look";
const char* const STICKER_LIGHTING =
    "flat even 1990s studio flash, soft frontal fill light with minimal shadow and slightly blown-out highlights "
    "typical of the era";
const char* const STICKER_BACKGROUND =
    "plain smooth out-of-focus studio backdrop with a soft blue-to-grey graduated sky tone, no crowd and no pitch";
const char* const STICKER_FRAMING =
    "posed head-and-shoulders sticker portrait facing the camera with a slightly stiff, awkward posed expression, "
    "centered with a small margin above the head, a single player only, upper body and face";
const char* const STICKER_NEGATIVE =
    ", no card border, no sticker frame, no name banner, no club badge, no sticker number, no text overlay";

QString _u(const char* text) {
    return QString::fromUtf8(text);
}

bool _known(const std::optional<QString>& v) {
    return v && !v->isEmpty();
}

// Uniform over [0, n) without the bias of a plain modulo, so the draws are
// the same for one seed on every standard library.
std::size_t _draw(std::mt19937_64& rng, std::size_t n) {
    const std::uint64_t limit = std::mt19937_64::max() - std::mt19937_64::max() % n;
    std::uint64_t x;
    do {
        x = rng();
    } while (x >= limit);
    return static_cast<std::size_t>(x % n);
}

template <std::size_t N>
QString _draw_from(std::mt19937_64& rng, const std::array<const char*, N>& pool) {
    return _u(pool[_draw(rng, N)]);
}

std::optional<QString> _variation(const QString& level, std::optional<std::uint64_t> seed) {
    if (level == QLatin1String("off")) {
        return std::nullopt;
    }
    std::mt19937_64 rng(seed ? *seed : (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}());
    QStringList clauses;
    if (level == QLatin1String("subtle")) {
        clauses << _draw_from(rng, vocab::_VARIETY_SKIN);
    } else {
        clauses << _draw_from(rng, vocab::_VARIETY_FACE) << _draw_from(rng, vocab::_VARIETY_SKIN)
                << _draw_from(rng, vocab::_VARIETY_POSE);
        if (level == QLatin1String("wild")) {
            clauses.prepend(_draw_from(rng, vocab::_VARIETY_WILD));
        }
    }
    clauses << _u(vocab::VARIETY_CLOSING);
    return clauses.join(QStringLiteral("; "));
}

QString _coach_garment(const std::optional<QString>& name) {
    const QString basis = _known(name) ? *name : QStringLiteral("coach");
    std::uint64_t sum = 0;
    for (char32_t c : basis.toUcs4()) {
        sum += c;
    }
    return _u(vocab::COACH_GARMENTS[sum % vocab::COACH_GARMENTS.size()]);
}

}  // namespace

std::optional<QString> _pick(const std::optional<QString>& user, const std::optional<QString>& fallback) {
    if (user) {
        const QString trimmed = user->trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return fallback;
}

PromptFields build_prompt_fields(const Demographics& demo, const std::optional<Customization>& cust_in,
                                 std::optional<std::uint64_t> variety_seed) {
    const Customization cust = cust_in.value_or(Customization{});
    std::map<QString, QString> f;
    auto set = [&](const char* field, const std::optional<QString>& value) {
        if (_known(value)) {
            f[QString::fromLatin1(field)] = *value;
        }
    };

    const bool female = demo.sex && demo.sex->trimmed().toLower() == QLatin1String("female");

    set("style", _u(STYLE));

    QString role = demo.is_staff ? (female ? QStringLiteral("professional female football coach")
                                           : QStringLiteral("professional football coach"))
                                 : (female ? QStringLiteral("professional female footballer")
                                           : QStringLiteral("professional footballer"));
    set("subject",
        demo.age && *demo.age != 0 ? QString::number(*demo.age) + QStringLiteral("-year-old ") + role : role);

    if (female) {
        set("gender", _u(vocab::FEMALE_CUE));
    }
    set("nationality", demo.nationality);
    set("second_nationality", demo.second_nationality);
    if (_known(demo.birth_city)) {
        QString place = *demo.birth_city;
        if (_known(demo.birth_region)) {
            place += QStringLiteral(", ") + *demo.birth_region + QStringLiteral(" region");
        }
        set("birthplace", place);
    }
    const bool has_languages = demo.languages && !demo.languages->isEmpty();
    if (has_languages) {
        set("languages", demo.languages->mid(0, 4).join(QStringLiteral(", ")));
    }

    // Skin is decided before the heritage instruction, from the user, the
    // record, and only as a last resort the football nationality.
    std::optional<QString> skin =
        _pick(cust.skin_tone_override, _known(demo.skin_tone) ? demo.skin_tone : std::nullopt);
    if (!skin && !_known(demo.birth_city) && !_known(demo.second_nationality) && _known(demo.nationality)) {
        skin = vocab::skin_for_nationality(*demo.nationality);
    }
    if (skin) {
        set("skin_tone", *skin + QStringLiteral(" skin tone"));
    }
    if (_known(demo.skin_tone) || _known(demo.birth_city) || _known(demo.second_nationality) || has_languages ||
        _known(demo.nationality)) {
        set("appearance", _u(HERITAGE));
    }

    QStringList hair_words;
    for (const auto& word : {demo.hair_length, demo.hair_colour}) {
        if (_known(word)) {
            hair_words << *word;
        }
    }
    set("hair", _pick(cust.hair_override,
                      hair_words.isEmpty() ? std::nullopt
                                           : std::optional<QString>(hair_words.join(' ') + QStringLiteral(" hair"))));

    const QString hair_level = _known(cust.hair_style) ? *cust.hair_style : _u(vocab::DEFAULT_HAIR_STYLE);
    const vocab::HairLevel* level = vocab::hair_level(hair_level);
    if (level && level->texture) {
        set("hair_texture", _u(level->texture));
    }
    set("facial_hair", _pick(cust.facial_hair));

    auto attr = [&](const char* key) { return traits::_value(demo.attributes, key); };
    auto to_double = [](const std::optional<int>& v) { return v ? std::optional<double>(*v) : std::nullopt; };
    std::optional<QString> build = traits::build_from_physique(to_double(demo.height_cm), to_double(demo.weight_kg),
                                                               attr("natural_fitness"), attr("strength"));
    if (!build) {
        build = traits::build_from_height(to_double(demo.height_cm));
    }
    if (!build && !demo.is_staff) {
        build = QStringLiteral("athletic footballer's build");
    }
    set("build", _pick(cust.build, build));

    const std::optional<QString> expression = _pick(cust.expression);
    if (expression && expression->toLower() != QLatin1String("neutral")) {
        set("expression", vocab::phrase_of(vocab::EXPRESSIONS, *expression).value_or(*expression));
    } else {
        set("expression",
            traits::expression_from_traits(demo.attributes).value_or(QStringLiteral("neutral expression")));
    }

    const std::optional<QString> shirt = _pick(cust.shirt);
    if (shirt && *shirt != QLatin1String("club")) {
        set("kit", *shirt);
    } else {
        QStringList colours;
        for (const QString& c : cust.club_colours.mid(0, 2)) {
            if (!c.trimmed().isEmpty()) {
                colours << c;
            }
        }
        const QString tail = colours.isEmpty() ? QString()
                                               : QStringLiteral(" in the club's exact kit colours ") +
                                                     colours.join(QStringLiteral(" and "));
        set("kit",
            (demo.is_staff ? _coach_garment(demo.name) : QStringLiteral("plain football training shirt")) + tail);
    }

    const QString backdrop = *_pick(cust.backdrop, QStringLiteral("grey"));
    set("background", vocab::phrase_of(vocab::BACKDROPS, backdrop).value_or(_u(vocab::BACKDROPS[0].phrase)));
    const QString art_style = *_pick(cust.art_style, QStringLiteral("studio"));
    set("lighting", vocab::phrase_of(vocab::ART_STYLES, art_style).value_or(_u(vocab::ART_STYLES[0].phrase)));
    set("framing", _u(FRAMING));
    set("extras", _pick(cust.extras));

    set("variation", _variation(_known(cust.variety) ? *cust.variety : _u(vocab::DEFAULT_VARIETY), variety_seed));

    QString negative = _u(NEGATIVE) + (level ? _u(level->negative_tail) : QString());

    if (art_style == QLatin1String("panini_94")) {
        set("style", _u(STICKER_STYLE));
        set("lighting", _u(STICKER_LIGHTING));
        set("background", _u(STICKER_BACKGROUND));
        set("framing", _u(STICKER_FRAMING));
        negative += _u(STICKER_NEGATIVE);
    }
    set("negative", negative);

    PromptFields out;
    for (const char* name : vocab::FIELD_ORDER) {
        auto it = f.find(QString::fromLatin1(name));
        if (it != f.end()) {
            out.emplace_back(it->first, it->second);
        }
    }
    return out;
}

QString flatten(const PromptFields& fields) {
    QStringList parts;
    for (const auto& [name, value] : fields) {
        if (!value.isEmpty()) {
            parts << value;
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString build_prompt(const Demographics& demo, const std::optional<Customization>& cust,
                     std::optional<std::uint64_t> variety_seed) {
    return flatten(build_prompt_fields(demo, cust, variety_seed));
}

ojson to_json(const PromptFields& fields) {
    ojson out = ojson::object();
    for (const auto& [name, value] : fields) {
        out[name.toStdString()] = value.toStdString();
    }
    return out;
}

std::string to_prompt_text(const PromptFields& fields) {
    return json_file::python_text(to_json(fields), false);
}

}  // namespace prompt_builder
