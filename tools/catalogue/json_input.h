// The JSON document given to import, from a file or standard input.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace catalogue {

// Fails the command: exit 3 when the file cannot be read, 1 when it is not
// JSON (with the parser's line and column).
nlohmann::json ReadJsonDocument(const std::string& utf8Name);

}  // namespace catalogue
