// The persons of a career as the game's screens name them, for the window
// and for the headless command loop alike.
#include <map>

#include "screen.h"

namespace screen {
namespace {

using json = nlohmann::json;

// Yields an empty string for null or any other non-string value, so a missing or mistyped text
// field never throws.
std::string text_of(const json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

std::vector<Person> persons_of(const json& career) {
    std::vector<Person> out;
    if (!career.is_object()) {
        return out;
    }
    std::map<std::string, std::string> clubs;
    for (const json& c : career.value("clubs", json::array())) {
        // When two clubs share an id, the later name replaces the earlier one.
        clubs[text_of(c.value("id", json()))] = text_of(c.value("name", json()));
    }
    std::map<std::int64_t, std::string> club_of;
    for (const json& s : career.value("squads", json::array())) {
        const auto it = clubs.find(text_of(s.value("club", json())));
        for (const json& m : s.value("members", json::array())) {
            // The first squad with a known club wins: if member 7 is listed under club A and then
            // club B, 7 stays with A. A squad whose club is not in the map is passed over, so a
            // later squad can still claim its members.
            if (it != clubs.end() && m.is_number() && !club_of.count(m.get<std::int64_t>())) {
                club_of[m.get<std::int64_t>()] = it->second;
            }
        }
    }
    for (const json& p : career.value("persons", json::array())) {
        Person person;
        // The null default works only for text; a uid or index that is present must be a number,
        // or value() throws.
        person.uid = p.value("uid", std::int64_t{0});
        person.index = p.value("index", std::int64_t{0});
        person.first_name = text_of(p.value("first_name", json()));
        person.last_name = text_of(p.value("last_name", json()));
        person.screen_name = text_of(p.value("screen_name", json()));
        person.screen_club = text_of(p.value("screen_club", json()));
        // A person in no matched squad is still kept, with an empty club.
        person.club = club_of.count(person.uid) ? club_of[person.uid] : std::string();
        out.push_back(std::move(person));
    }
    return out;
}

}  // namespace screen
