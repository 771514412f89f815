#include "prompt/traits.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace traits {
namespace {

const std::array<const char*, 8> PERSONALITY_KEYS{{"adaptability", "ambition", "loyalty", "pressure", "professionalism",
                                                   "sportsmanship", "temperament", "controversy"}};

// The rules ask about a person's personality only when at least one of the
// eight attributes is present at all, whatever its value.
bool _has_personality(const std::optional<Attributes>& attributes) {
    if (!attributes) {
        return false;
    }
    return std::any_of(PERSONALITY_KEYS.begin(), PERSONALITY_KEYS.end(),
                       [&](const char* key) { return attributes->count(QString::fromLatin1(key)) > 0; });
}

struct Cue {
    double weight;
    const char* phrase;
};

}  // namespace

std::optional<double> _value(const std::optional<Attributes>& attributes, const char* key) {
    if (!attributes) {
        return std::nullopt;
    }
    auto it = attributes->find(QString::fromLatin1(key));
    if (it == attributes->end() || !it->second || !std::isfinite(*it->second)) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<QString> expression_from_traits(const std::optional<Attributes>& attributes) {
    if (!_has_personality(attributes)) {
        return std::nullopt;
    }
    auto low = [&](const char* key, double t) {
        auto v = _value(attributes, key);
        return v && *v <= t;
    };
    auto high = [&](const char* key, double t) {
        auto v = _value(attributes, key);
        return v && *v >= t;
    };

    std::vector<Cue> cues;
    if (low("temperament", 3) || high("controversy", 17)) {
        cues.push_back({10,
                        "a fierce, volatile intensity in the eyes and a tight, combative set to the jaw - the hard, "
                        "edgy stare of a hot-headed player who lives on the edge"});
    } else if (low("temperament", 5) || high("controversy", 15)) {
        cues.push_back({6, "an intense, hard-edged and confrontational stare, visibly hot-headed and quick to anger"});
    } else if (low("temperament", 7) || high("controversy", 13)) {
        cues.push_back({3, "a slightly tense, guarded and combative look"});
    }

    if (high("professionalism", 18)) {
        cues.push_back({9,
                        "the single-minded, laser-focused intensity of a relentless perfectionist - outwardly calm and "
                        "controlled, with a hard, unwavering determination in the eyes"});
    } else if (high("professionalism", 15)) {
        cues.push_back(
            {6, "a focused, composed and thoroughly professional expression, quietly and seriously determined"});
    } else if (high("professionalism", 13)) {
        cues.push_back({3, "a composed, businesslike and professional look"});
    }

    if (high("ambition", 18)) {
        cues.push_back(
            {7, "a hungry, single-minded ambition - a steely, determined stare fixed firmly on success and glory"});
    } else if (high("ambition", 15)) {
        cues.push_back({5, "a driven, ambitious look, eyes set on making it to the top"});
    }

    if (high("professionalism", 15) && high("pressure", 15) && high("loyalty", 12)) {
        const double weight =
            7 + (*_value(attributes, "professionalism") - 15) + (*_value(attributes, "pressure") - 15);
        cues.push_back({weight,
                        "the calm, commanding presence of a natural leader and captain - self-assured, authoritative "
                        "and unshakeable, meeting the camera with a steady, confident gaze"});
    }

    if (high("sportsmanship", 17) && high("loyalty", 15) && low("controversy", 4)) {
        cues.push_back({9,
                        "a warm, open and genuinely likeable expression - honest eyes and an easy, approachable "
                        "half-smile, the very picture of a model professional"});
    } else if (high("sportsmanship", 14) && high("loyalty", 12) && low("controversy", 7)) {
        cues.push_back({5, "a friendly, warm and approachable expression, relaxed and good-natured"});
    }

    if (high("pressure", 18)) {
        cues.push_back(
            {7, "an unflappable, ice-cool composure - calm, relaxed and completely at ease under the spotlight"});
    } else if (high("pressure", 15)) {
        cues.push_back({4, "a calm, composed and self-assured expression"});
    }

    if (low("controversy", 3) && low("ambition", 4)) {
        cues.push_back({8,
                        "a shy, quiet and withdrawn look - modest and unassuming, a little uncomfortable in front of "
                        "the camera, eyes slightly averted"});
    } else if (low("controversy", 6) && low("ambition", 6)) {
        cues.push_back({4, "a reserved, understated and modest expression, softly-spoken and quietly unassuming"});
    }

    if (low("professionalism", 4)) {
        cues.push_back({6, "a relaxed, easy-going and casual air - laid-back, nonchalant and a touch unbothered"});
    }

    if (cues.empty()) {
        return std::nullopt;
    }
    // Equal weights keep the order in which the groups were tested.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.weight > b.weight; });
    QStringList phrases;
    for (std::size_t i = 0; i < cues.size() && i < 2; ++i) {
        phrases << QString::fromUtf8(cues[i].phrase);
    }
    return phrases.join(QStringLiteral("; "));
}

std::optional<QString> personality_label(const std::optional<Attributes>& attributes) {
    if (!_has_personality(attributes)) {
        return std::nullopt;
    }
    // A missing, non-numeric or zero value reads as the middle of the scale.
    auto v = [&](const char* key) {
        auto value = _value(attributes, key);
        return value && *value != 0 ? *value : 10.0;
    };
    const double prof = v("professionalism"), loy = v("loyalty"), sport = v("sportsmanship");
    const double contr = v("controversy"), amb = v("ambition"), temp = v("temperament"), press = v("pressure");

    const char* label = "Balanced";
    if (prof >= 18 && loy >= 15 && sport >= 15 && contr <= 5) {
        label = "Model Citizen";
    } else if (prof >= 17 && amb >= 15) {
        label = "Perfectionist";
    } else if (prof >= 15) {
        label = "Professional";
    } else if (amb >= 17 && loy <= 8) {
        label = "Very Ambitious / Mercenary";
    } else if (amb >= 15) {
        label = "Ambitious";
    } else if (temp <= 6 && contr >= 13) {
        label = "Volatile";
    } else if (temp <= 8 || contr >= 13) {
        label = "Temperamental";
    } else if (sport >= 15 && contr <= 6) {
        label = "Sporting";
    } else if (sport <= 5) {
        label = "Unsporting";
    } else if (loy >= 16) {
        label = "Loyal / Devoted";
    } else if (amb <= 5 && prof <= 7) {
        label = "Unambitious";
    } else if (prof <= 6) {
        label = "Casual";
    } else if (press >= 16) {
        label = "Resolute";
    }
    return QString::fromLatin1(label);
}

std::optional<QString> build_from_physique(std::optional<double> height_cm, std::optional<double> weight_kg,
                                           std::optional<double> natural_fitness, std::optional<double> strength) {
    if (!height_cm || !weight_kg || *height_cm == 0 || *weight_kg == 0 || !std::isfinite(*height_cm) ||
        !std::isfinite(*weight_kg)) {
        return std::nullopt;
    }
    const double metres = *height_cm / 100.0;
    const double index = *weight_kg / (metres * metres);
    int lean = 0, power = 0;
    if (index < 19.5) {
        lean += 2;
    } else if (index < 20.6) {
        lean += 1;
    }
    if (index >= 24.0) {
        power += 2;
    } else if (index >= 22.9) {
        power += 1;
    }
    if (strength) {
        lean += *strength <= 7 ? 1 : 0;
        power += *strength >= 14 ? 1 : 0;
    }
    if (natural_fitness) {
        lean += *natural_fitness <= 8 ? 1 : 0;
        power += *natural_fitness >= 16 ? 1 : 0;
    }
    const int net = lean - power;
    const char* base = "athletic";
    if (net >= 3) {
        base = "very lean, slim and wiry";
    } else if (net == 2) {
        base = "lean and slim";
    } else if (net == 1) {
        base = "lean, athletic";
    } else if (net <= -2) {
        base = "powerfully built and muscular";
    } else if (net == -1) {
        base = "strong, well-built";
    }
    const char* frame = "";
    if (*height_cm >= 190) {
        frame = " tall";
    } else if (*height_cm <= 169) {
        frame = " short and compact";
    }
    return QString::fromLatin1(base) + QString::fromLatin1(frame) + QStringLiteral(" footballer's build");
}

std::optional<QString> build_from_height(std::optional<double> height_cm) {
    // Staff records and bad reads carry heights outside the human range.
    if (!height_cm || *height_cm != std::floor(*height_cm) || *height_cm < 140 || *height_cm > 220) {
        return std::nullopt;
    }
    const double h = *height_cm;
    const char* text = "athletic";
    if (h >= 192) {
        text = "tall, rangy and athletic";
    } else if (h >= 186) {
        text = "tall, athletic";
    } else if (h <= 168) {
        text = "short, compact and athletic";
    } else if (h <= 173) {
        text = "compact, athletic";
    }
    return QString::fromLatin1(text) + QStringLiteral(" footballer's build");
}

}  // namespace traits
