#pragma once
// The built-in English table, in catalogue order.
#include <utility>
#include <vector>

namespace i18n {
const std::vector<std::pair<const char*, const char*>>& english_catalogue();
}
