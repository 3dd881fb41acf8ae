#include "support/catalogue_format.h"

#include <cstdint>

#include "support/narrow_text.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace catalogue_format {
namespace {

bool IsTopLevel(std::string_view prefix) noexcept { return prefix == kTopLevelPrefix; }

char FoldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithFolded(std::string_view text, std::string_view end) noexcept {
    if (end.size() > text.size()) return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i)
        if (FoldAscii(tail[i]) != FoldAscii(end[i])) return false;
    return true;
}

// The index SectionName writes as `digits`: decimal without sign or leading
// zeros, within LONG.
bool ReadIndex(std::string_view digits, LONG& index) noexcept {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return false;
    index = static_cast<LONG>(value);
    return true;
}

// The prefix of `base` (a name without index) for `typeName`; false when no
// prefix composes it.
bool PrefixOf(std::string_view base, std::string_view typeName, std::string& prefix) {
    if (!EndsWithFolded(base, typeName)) return false;
    if (base.size() == typeName.size()) {
        prefix = kTopLevelPrefix;
        return true;
    }
    const size_t separator = base.size() - typeName.size() - 1;
    if (base[separator] != kPrefixSeparator) return false;
    const std::string_view written = base.substr(0, separator);
    // The prefix "^" composes the type name alone, never "^.T".
    if (IsTopLevel(written)) return false;
    prefix.assign(written.data(), written.size());
    return true;
}

void AppendIndex(std::string& name, LONG index) {
    if (index < 0) return;
    char digits[12];
    name += kIndexSeparator;
    name.append(digits, FormatNumber(index, false, digits));
}

}  // namespace

std::string SectionName(std::string_view prefix, std::string_view typeName, LONG index) {
    std::string name;
    name.reserve(prefix.size() + 1 + typeName.size() + 12);
    if (!IsTopLevel(prefix)) {
        name.append(prefix.data(), prefix.size());
        name += kPrefixSeparator;
    }
    name.append(typeName.data(), typeName.size());
    AppendIndex(name, index);
    return name;
}

std::string IndexedSectionName(std::string_view base, LONG index) {
    std::string name;
    name.reserve(base.size() + 12);
    name.append(base.data(), base.size());
    AppendIndex(name, index);
    return name;
}

void AppendSectionName(NarrowBuffer& out, const OLECHAR* prefix, size_t count, std::string_view typeName, LONG index) {
    if (count != 1 || prefix[0] != kTopLevelPrefix[0]) {
        out.AppendNarrow(prefix, count);
        out.Append(kPrefixSeparator);
    }
    out.Append(typeName.data(), typeName.size());
    if (index >= 0) {
        char* suffix = out.Reserve(13);
        suffix[0] = kIndexSeparator;
        out.Commit(1 + FormatNumber(index, false, suffix + 1));
    }
    out.Append('\0');
}

SectionMatch ParseSectionName(std::string_view section, std::string_view typeName, SectionPlace& place) {
    place = SectionPlace();
    // A name that ends with the type name has no index: every index ends the
    // name with ":" and digits.
    if (PrefixOf(section, typeName, place.prefix)) return SectionMatch::Match;
    const size_t colon = section.rfind(kIndexSeparator);
    if (colon == std::string_view::npos) return SectionMatch::Other;
    if (!PrefixOf(section.substr(0, colon), typeName, place.prefix)) return SectionMatch::Other;
    if (!ReadIndex(section.substr(colon + 1), place.index)) {
        place.index = kNoIndex;
        return SectionMatch::BadIndex;
    }
    return SectionMatch::Match;
}

HRESULT CheckCount(LONG count, size_t sectionsInFile) noexcept {
    if (!CountNeedsCheck(count) || static_cast<size_t>(count) <= sectionsInFile) return S_OK;
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

CountText ReadCountText(std::string_view text) noexcept {
    CountText reading;
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t start = i;
    uint32_t value = 0;
    unsigned long long whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        if (whole <= 0xFFFFFFFFull) whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    }
    reading.hasDigits = i > start;
    reading.prefixed = i == start + 1 && text[start] == '0' && i < text.size() &&
                       (text[i] == 'x' || text[i] == 'X' || text[i] == 'o' || text[i] == 'b');
    reading.outOfRange = whole > (negative ? 2147483648ull : 2147483647ull);
    reading.plainDecimal = reading.hasDigits && start == 0 && i == text.size();
    const uint32_t signedValue = negative ? 0u - value : value;
    reading.value = static_cast<LONG>(static_cast<int32_t>(signedValue));
    return reading;
}

LONG ReferenceNumber(std::string_view value) {
    if (value.empty() || value[0] != kReferenceMark) return 0;
    // The number ends at its first other character, or at a NUL in the value.
    return ParseDecimalNumber(std::string(value.substr(1)).c_str());
}

std::string StringKey(LONG n) {
    char digits[12];
    return std::string(digits, FormatNumber(n, false, digits));
}

std::string StringsFileFor(const std::string& iniFile, const std::string& fileNameValue) {
    if (fileNameValue.empty()) return iniFile;
    const bool relative = fileNameValue.size() >= 2 && fileNameValue[0] == '.' &&
                          (fileNameValue[1] == '\\' || fileNameValue[1] == '/');
    if (!relative) return fileNameValue;
    const size_t folderEnd = iniFile.find_last_of("\\/");
    std::string folder = folderEnd == std::string::npos ? std::string() : iniFile.substr(0, folderEnd + 1);
    return folder + fileNameValue.substr(2);
}

}  // namespace catalogue_format
}  // namespace comobjs
