/*
 * Translates the texts chosen in the style selectors into a JSON record of overrides. Backdrop and
 * art style are always written, while the other keys appear only when a real choice was made.
 */
#include "ui/style_choices.h"

namespace style_choices {

ojson overrides(const QString& expression, const QString& backdrop, const QString& art_style, const QString& shirt,
                const QString& custom_shirt, const QStringList& club_colours, const QString& facial_hair) {
    ojson o = ojson::object();
    if (!expression.isEmpty() && expression != DEFAULT) {
        o["expression"] = expression.toStdString();
    }
    o["backdrop"] = backdrop.isEmpty() ? std::string("grey") : backdrop.toStdString();
    o["art_style"] = art_style.isEmpty() ? std::string("studio") : art_style.toStdString();
    if (shirt == QLatin1String("club colours")) {
        o["shirt"] = "club";
    } else if (shirt == CUSTOM_SHIRT) {
        // A custom shirt left blank writes no "shirt" key at all, rather than an empty one.
        if (!custom_shirt.trimmed().isEmpty()) {
            o["shirt"] = custom_shirt.trimmed().toStdString();
        }
    } else if (!shirt.isEmpty()) {
        o["shirt"] = shirt.toStdString();
    }
    // Order is kept: " red ", "" and "blue" become ["red", "blue"]. With nothing left the key is
    // omitted.
    ojson colours = ojson::array();
    for (const QString& colour : club_colours) {
        if (!colour.trimmed().isEmpty()) {
            colours.push_back(colour.trimmed().toStdString());
        }
    }
    if (!colours.empty()) {
        o["club_colours"] = colours;
    }
    if (!facial_hair.isEmpty() && facial_hair != DEFAULT) {
        o["facial_hair"] = facial_hair.toStdString();
    }
    return o;
}

}  // namespace style_choices
