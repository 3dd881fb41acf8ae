// Arbitrary text and capacities through the value codecs and the section
// names: nothing may be written outside the caller's arrays, counts stay
// within their capacities, what the formatters write parses back to the same
// values, and a section name read back composes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "support/catalogue_format.h"
#include "support/value_codecs.h"

using namespace comobjs;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first two bytes choose the capacities; the text starts at the fourth.
    const int slots = data[0] % 40;
    const int capacity = data[1] % 80;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const char* input = text.c_str();  // stops at the first NUL, as the callers' texts do
    const size_t inputLength = std::strlen(input);

    // Exactly sized heap arrays, so that any overrun shows under the sanitizer.
    std::vector<LONG> values(static_cast<size_t>(slots));
    int count = slots;
    ParseNumberList(input, values.empty() ? nullptr : values.data(), count);
    Require(count >= 0 && count <= slots);

    LONG single = 0;
    const char* end = ParseHexNumber(input, &single);
    Require(end >= input && end <= input + inputLength);

    std::vector<BYTE> bytes(static_cast<size_t>(capacity));
    int byteCount = capacity;
    ParseHexBytes(input, bytes.empty() ? nullptr : bytes.data(), byteCount);
    Require(byteCount >= 0 && byteCount <= capacity);

    // A section name read back composes the same name again (the type name
    // matched in either case).
    catalogue_format::SectionPlace place;
    const std::string_view section(input, inputLength);
    const catalogue_format::SectionMatch match = catalogue_format::ParseSectionName(section, "RunStrings", place);
    if (match == catalogue_format::SectionMatch::Match) {
        const std::string composed = catalogue_format::SectionName(place.prefix, "RunStrings", place.index);
        Require(composed.size() == section.size());
        for (size_t i = 0; i < section.size(); ++i) {
            const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            Require(fold(composed[i]) == fold(section[i]));
        }
    } else {
        Require(place.index == catalogue_format::kNoIndex);
    }

    // Round trips: the formatted forms of what was parsed parse back unchanged.
    for (bool hex : {false, true}) {
        if (count == 0) break;
        std::vector<char> formatted(12 * static_cast<size_t>(count));
        FormatNumberList(values.data(), count, formatted.data(), formatted.size(), hex);
        Require(std::strlen(formatted.data()) < formatted.size());
        std::vector<LONG> back(static_cast<size_t>(count));
        int backCount = count;
        ParseNumberList(formatted.data(), back.data(), backCount);
        Require(backCount == count);
        Require(std::memcmp(back.data(), values.data(), sizeof(LONG) * static_cast<size_t>(count)) == 0);
    }
    if (byteCount > 0) {
        std::vector<char> formatted(2 * static_cast<size_t>(byteCount) + 3);
        FormatHexBytes(bytes.data(), byteCount, formatted.data(), formatted.size());
        Require(std::strlen(formatted.data()) == formatted.size() - 1);
        std::vector<BYTE> back(static_cast<size_t>(byteCount));
        int backCount = byteCount;
        ParseHexBytes(formatted.data(), back.data(), backCount);
        Require(backCount == byteCount);
        Require(std::memcmp(back.data(), bytes.data(), static_cast<size_t>(byteCount)) == 0);
    }
    return 0;
}
