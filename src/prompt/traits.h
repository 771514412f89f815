#pragma once
// Personality and physique cues: the look on the face and the short
// personality label from the eight hidden attributes, and a body-build phrase
// from height and (when known) weight. They are defaults only: a user's own
// expression or build wins over them.
#include <QString>
#include <optional>

#include "prompt/vocab.h"

namespace traits {

// At most two weighted cues joined with "; ", or nothing.
std::optional<QString> expression_from_traits(const std::optional<Attributes>& attributes);
std::optional<QString> personality_label(const std::optional<Attributes>& attributes);
std::optional<QString> build_from_physique(std::optional<double> height_cm, std::optional<double> weight_kg,
                                           std::optional<double> natural_fitness = std::nullopt,
                                           std::optional<double> strength = std::nullopt);
std::optional<QString> build_from_height(std::optional<double> height_cm);

// The attribute's value when it is present and a number.
std::optional<double> _value(const std::optional<Attributes>& attributes, const char* key);

}  // namespace traits
