#pragma once
// The portrait prompt: an ordered map of labelled text fields made from the
// two portrait records. The map is what the review dialog shows and edits and
// what the generation service receives as JSON; a field whose value is not
// known is left out rather than guessed.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json_file.h"
#include "prompt/vocab.h"

namespace prompt_builder {

// Field name → text, in FIELD_ORDER.
using PromptFields = std::vector<std::pair<QString, QString>>;

// Every build without a seed draws fresh variation cues, so two builds from
// the same records differ in their `variation` field.
PromptFields build_prompt_fields(const Demographics& demo, const std::optional<Customization>& cust = std::nullopt,
                                 std::optional<std::uint64_t> variety_seed = std::nullopt);

// The values in field order, empty ones skipped, joined with ", ".
QString build_prompt(const Demographics& demo, const std::optional<Customization>& cust = std::nullopt,
                     std::optional<std::uint64_t> variety_seed = std::nullopt);
QString flatten(const PromptFields& fields);

// The map as an ordered JSON object.
ojson to_json(const PromptFields& fields);
// The map as the text the service receives: members in order, ", " between
// them and ": " after each key, non-ASCII characters kept as they are.
std::string to_prompt_text(const PromptFields& fields);

// The user-value rule: a value counts when its trimmed text is not empty,
// and then the trimmed text is used; otherwise the fallback.
std::optional<QString> _pick(const std::optional<QString>& user, const std::optional<QString>& fallback = {});

}  // namespace prompt_builder
