// Seeded random INI files and questions for comparing the engine with the
// system's profile functions. The same seed gives the same cases everywhere
// (no library distributions, whose results differ between libraries).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace profile_test {

class CaseRandom {
public:
    explicit CaseRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next();
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(static_cast<uint32_t>(items.size()))];
    }

private:
    uint64_t state_;
};

struct GeneratedFile {
    std::string narrow;             // the file's text in Windows-1252
    bool utf16 = false;             // written as UTF-16LE with a byte-order mark
    bool preambleHasContent = false;  // non-blank lines before the first header
    std::vector<std::string> sections;  // names as written (without blanks)
    std::vector<std::string> keys;
};

// A file of sections, keys, duplicates, comments, quotes, blanks, CR/LF/CRLF
// line ends, odd lines and long values.
GeneratedFile GenerateFile(CaseRandom& random);

// The file's bytes as they go to disk.
std::string FileBytes(const GeneratedFile& file);

struct Question {
    std::optional<std::string> section;  // none: null
    std::optional<std::string> key;
    std::optional<std::string> def;
    uint32_t size = 0;
    bool asInt = false;
    int32_t intDefault = 0;
};

Question GenerateQuestion(CaseRandom& random, const GeneratedFile& file);

struct WriteStep {
    std::string section;
    std::optional<std::string> key;    // none: delete the section
    std::optional<std::string> value;  // none: delete the key
};

// Writes on a new file whose result is defined on both sides: names and
// values without line breaks, brackets, '=' or ';', which the two sides
// would read back differently from their own output.
std::vector<WriteStep> GenerateWrites(CaseRandom& random);

// Text for messages: bytes outside printable ASCII as \xNN.
std::string Escape(const std::string& text);

}  // namespace profile_test
