#pragma once
// The one JSON string writer of the program, for every JSON text it prints.
#include <string>
#include <string_view>

namespace extrator::plataforma {

// `s` as a JSON string, quotes included. Texts are UTF-8 already; only the characters JSON
// reserves are escaped (the quote, the backslash and the controls below the space).
std::string json_texto(std::string_view s);

} // namespace extrator::plataforma
