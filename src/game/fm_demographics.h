#pragma once
// The demographics reading a portrait is built from: one person's record
// plus the derived fields the prompt needs (skin-tone word, staff flag,
// personality) and, when the squad is in memory, the club and its colours.
#include <QString>
#include <optional>

#include "game/person_db_array_fm26.h"
#include "game/team_roster.h"

namespace fm_demographics {

struct MemoryDemographics {
    person_db::PersonRecord person;  // every field of the record, or its error form
    std::optional<QString> skin_tone;
    bool is_staff = true;
    std::optional<std::vector<std::pair<QString, int>>> attributes;
    std::optional<QString> personality;
    team_roster::ClubInfo club;  // club_name, club (the same), colours and their rgb
    // The error form carries only the reader's uid (or none) and `error`.
    bool error_form() const { return person.error.has_value(); }
    bool has_uid = true;
};

// Without a uid, the person on screen. Throws OperationError when the game
// cannot be opened; a missing record is the reader's error form.
MemoryDemographics read_demographics(std::optional<int> pid = std::nullopt,
                                     std::optional<std::int64_t> uid = std::nullopt);

// The personality label of the record's eight values, when it has them.
std::optional<QString> personality_of(const person_db::PersonRecord& person);

// The word for a stored skin-tone code.
std::optional<QString> skin_word(std::optional<int> code);

ojson to_json(const MemoryDemographics& d);

}  // namespace fm_demographics
