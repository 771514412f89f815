// Demographics assembly from the record reader and the squad reader.
#include "game/fm_demographics.h"

#include "game/fm26_live.h"
#include "prompt/traits.h"

namespace fm_demographics {

std::optional<QString> personality_of(const person_db::PersonRecord& person) {
    if (!person.personality_attrs) {
        return std::nullopt;
    }
    Attributes attrs;
    for (const auto& [name, value] : *person.personality_attrs) {
        attrs[name] = value;
    }
    return traits::personality_label(attrs);
}

std::optional<QString> skin_word(std::optional<int> code) {
    if (!code || *code <= 0 || *code >= 255) {
        return std::nullopt;
    }
    const int c = *code;
    if (c <= 3) {
        return QStringLiteral("fair");
    }
    if (c <= 6) {
        return QStringLiteral("light");
    }
    if (c <= 9) {
        return QStringLiteral("tan");
    }
    if (c <= 11) {
        return QStringLiteral("light brown");
    }
    if (c <= 13) {
        return QStringLiteral("brown");
    }
    if (c <= 15) {
        return QStringLiteral("dark brown");
    }
    return QStringLiteral("very dark brown, near-black");
}

MemoryDemographics read_demographics(std::optional<int> pid, std::optional<std::int64_t> uid) {
    MemoryDemographics d;
    if (!uid) {
        try {
            uid = fm26_live::current_uid(pid);
        } catch (const std::exception&) {
            uid.reset();  // a failing recognition counts as no uid on screen
        }
    }
    if (!uid) {
        d.has_uid = false;
        d.person.error = QStringLiteral("no current player uid");
        return d;
    }
    {
        PersonDBFM26 db(pid);
        d.person = db.read(*uid);
        db.close();
        pid = db.pid;
    }
    if (d.person.error) {
        return d;
    }
    d.skin_tone = skin_word(d.person.skin_raw);
    d.is_staff = !(d.person.height_cm && *d.person.height_cm >= 140 && *d.person.height_cm <= 220);
    d.attributes = d.person.personality_attrs;
    d.personality = personality_of(d.person);
    try {
        d.club = team_roster::current_club(*uid, pid);
    } catch (const std::exception&) {
        d.club = {};
    }
    return d;
}

ojson to_json(const MemoryDemographics& d) {
    if (d.error_form()) {
        ojson o;
        if (d.has_uid) {
            o["uid"] = d.person.uid;
        }
        o["error"] = d.person.error->toStdString();
        return o;
    }
    ojson o = person_db::to_json(d.person);
    if (d.skin_tone) {
        o["skin_tone"] = d.skin_tone->toStdString();
    }
    o["is_staff"] = d.is_staff;
    if (d.attributes) {
        o["attributes"] = o["personality_attrs"];
    }
    if (d.personality) {
        o["personality"] = d.personality->toStdString();
    }
    const ojson club = team_roster::to_json(d.club);
    if (club.contains("club_name")) {
        o["club_name"] = club["club_name"];
        o["club"] = club["club_name"];
    }
    if (!d.club.club_colours.empty()) {
        for (const char* k : {"club_colours", "club_primary_rgb", "club_secondary_rgb"}) {
            if (club.contains(k)) {
                o[k] = club[k];
            }
        }
    }
    return o;
}

}  // namespace fm_demographics
