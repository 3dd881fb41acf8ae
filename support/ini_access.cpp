/*
 * Gives profile-file reads and writes an HRESULT form, checking the pointers first. ResolveSameAs
 * builds on ReadProfileText to find the section that holds the values, and WriteIniNumbers formats
 * its list and hands it to WriteIniText. Every write ends in WriteResult, which turns a failure
 * into its result at once. Code here that builds strings or buffers runs inside kit::Guard,
 * because an exception must not leave a noexcept function.
 */
#include "support/ini_access.h"

#include <cstdint>
#include <vector>

#include "kit/hresult.h"
#include "platform/profile_api.h"
#include "support/catalogue_format.h"
#include "support/value_codecs.h"

namespace comobjs {

using catalogue_format::ProfileFailure;

namespace {

// The default that tells a missing key from every value: no value read from
// a line can hold a line feed.
const char kNoValue[] = "\n";

// A profile write's result, read from the thread's last error right after it.
template <class Write>
HRESULT WriteResult(Write write) noexcept {
    // Clears what an earlier call left behind, so that a failing write is not reported with a
    // stale code.
    SetLastError(0);
    return write() ? S_OK : ProfileFailure(GetLastError());
}

// Number of sections in the file.
size_t SectionCount(const char* file) {
    std::vector<char> buffer;
    for (size_t size = 1 << 16;; size *= 2) {
        buffer.resize(size);
        const DWORD got = ProfileGetString(nullptr, nullptr, "", buffer.data(), static_cast<DWORD>(size), file);
        // A list that did not fit comes back as size - 2 characters, so 65534 from the first 65536
        // bytes means cut, and the buffer doubles. At 1 << 30 bytes the list is counted as it
        // stands.
        if (size_t{got} + 2 < size || size >= (size_t{1} << 30)) {
            size_t names = 0;
            // Each name ends in its own NUL, so the NULs within `got` count the names: "A" and
            // "BC" take 5 characters and give 2.
            for (size_t i = 0; i < got; ++i) names += buffer[i] == '\0';
            return names;
        }
    }
}

}  // namespace

HRESULT ReadProfileText(const char* section, const char* key, const char* file, std::string& value) noexcept {
    if (!section || !key || !file) return E_INVALIDARG;
    return ProfileReadText(section, key, "", file, value);
}

HRESULT ReadProfileValue(const char* section, const char* key, const char* file, std::string& value,
                         bool* present) noexcept {
    *present = false;
    if (!section || !key || !file) return E_INVALIDARG;
    RETURN_IF_FAILED(ProfileReadText(section, key, kNoValue, file, value));
    // An existing key with an empty value differs from the default and goes on to set *present.
    if (value == kNoValue) {
        value.clear();
        return S_OK;
    }
    *present = true;
    return S_OK;
}

HRESULT ReadProfileKeys(const char* section, const LPCSTR* keys, size_t count, const char* file,
                        ProfileTexts& texts) noexcept {
    if (!section || !file) return E_INVALIDARG;
    return ProfileReadKeyTexts(section, keys, count, file, texts);
}

HRESULT ReadProfileKeys(const char* section, ProfileKeyList& keys, const char* file, ProfileTexts& texts) noexcept {
    if (!section || !file) return E_INVALIDARG;
    return ProfileReadKeyList(section, keys, file, texts);
}

HRESULT ResolveSameAs(const char* section, std::string& target, const char* file, bool* redirected) noexcept {
    if (redirected) *redirected = false;
    if (!section) return E_INVALIDARG;
    return kit::Guard([&]() -> HRESULT {
        std::string sameAs;
        RETURN_IF_FAILED(ReadProfileText(section, catalogue_format::kSameAsKey, file, sameAs));
        const std::string_view values = catalogue_format::ValuesSection(section, sameAs);
        if (redirected) *redirected = !sameAs.empty();
        // The view owns no text, so it is copied before `sameAs` goes out of scope.
        target.assign(values.data(), values.size());
        return S_OK;
    });
}

HRESULT ReadIniCount(const char* section, const char* file, LONG* count) noexcept {
    *count = 0;
    if (!section || !file) return E_INVALIDARG;
    const LONG read = static_cast<LONG>(ProfileGetInt(section, catalogue_format::kCountKey, 0, file));
    // Counting sections lists the whole file, so only counts that CountNeedsCheck picks out pay
    // for it.
    if (!catalogue_format::CountNeedsCheck(read)) {
        *count = read;
        return S_OK;
    }
    size_t sections = 0;
    RETURN_IF_FAILED(kit::Guard([&] {
        sections = SectionCount(file);
        return S_OK;
    }));
    // A refusal returns with *count still 0.
    RETURN_IF_FAILED(catalogue_format::CheckCount(read, sections));
    *count = read;
    return S_OK;
}

HRESULT WriteIniText(const char* section, const char* key, LONG index, const char* value, const char* file) noexcept {
    // A null key or value would make the profile function delete a section or key.
    if (!section || !key || !file) return E_INVALIDARG;
    return kit::Guard([&] {
        // A built section (index -1) is used as it stands, without a copy.
        const std::string name = index >= 0 ? catalogue_format::IndexedSectionName(section, index) : std::string();
        // `target` may point into `name`, which must therefore outlive the write.
        const char* target = index >= 0 ? name.c_str() : section;
        return WriteResult([&] { return ProfileWriteString(target, key, value ? value : "", file); });
    });
}

// Each number gets 12 bytes: -2147483648 takes 11 and its comma one. With the terminator, four
// numbers fit the 49 bytes on the stack, and five need a string of 61. A count of 0 writes the
// empty value.
HRESULT WriteIniNumbers(const char* section, const char* key, LONG index, const LONG* values, int count,
                        bool hexadecimal, const char* file) noexcept {
    if (count < 0) return E_INVALIDARG;
    if (count > 0 && !values) return E_POINTER;
    // Keeps 12 * count + 1 from wrapping where size_t has 32 bits.
    if (static_cast<size_t>(count) > (SIZE_MAX - 1) / 12) return E_OUTOFMEMORY;
    return kit::Guard([&] {
        // A few numbers, as every entry writes, format on the stack.
        char small[12 * 4 + 1];
        std::string large;
        char* text = small;
        size_t size = sizeof small;
        if (static_cast<size_t>(count) > 4) {
            large.assign(12 * static_cast<size_t>(count) + 1, '\0');
            text = &large[0];
            size = large.size();
        }
        FormatNumberList(values, count, text, size, hexadecimal);
        return WriteIniText(section, key, index, text, file);
    });
}

HRESULT WriteIniKeys(const char* section, const LPCSTR* keys, const LPCSTR* values, size_t count,
                     const char* file) noexcept {
    if (!section || !file) return E_INVALIDARG;
    return WriteResult([&] { return ProfileWriteKeys(section, keys, values, count, file); });
}

HRESULT RemoveIniKey(const char* section, const char* key, const char* file) noexcept {
    if (!section || !key || !file) return E_INVALIDARG;
    // The null value is meant here: it deletes the key, which WriteIniText never does.
    return WriteResult([&] { return ProfileWriteString(section, key, nullptr, file); });
}

}  // namespace comobjs
