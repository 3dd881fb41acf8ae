/*
 * Reads and writes INI values through the profile functions. String reads go down to
 * ReadProfileText: ReadIniText adds the indexed section name, and ReadDecoded puts a decoder on
 * top for numbers and bytes. Numbers and bytes to be written are turned into text first and leave
 * through WriteIniText. The buffer forms call ProfileGetString directly and return a length or a
 * flag instead of an HRESULT. Reads do not follow "SameAs" by themselves: a caller runs
 * ResolveSameAs first and passes the result on with index -1.
 */
#include "support/ini_access.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/profile_api.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace {

// ":" followed by the decimal index, which must be 0 or more.
size_t FormatIndexSuffix(LONG index, char (&out)[16]) noexcept {
    // The largest index gives ":2147483647", 11 characters and a terminator, so 16 bytes are
    // enough.
    out[0] = ':';
    LONG value = index;
    FormatNumberList(&value, 1, out + 1, sizeof out - 1, false);
    return 1 + std::strlen(out + 1);
}

// Call it right after the failed function, before another call changes the thread's last error.
// Error 0 becomes E_FAIL, since HRESULT_FROM_WIN32(0) would be S_OK.
HRESULT LastWriteError() noexcept {
    DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

const char* MakeIndexedSectionName(const char* base, LONG index) noexcept {
    if (index < 0) return base;
    if (!base) base = "";
    char suffix[16];
    size_t suffixLength = FormatIndexSuffix(index, suffix);
    size_t baseLength = std::strlen(base);
    char* name = new (std::nothrow) char[baseLength + suffixLength + 1];
    if (!name) return nullptr;
    std::memcpy(name, base, baseLength);
    // The + 1 takes the suffix's terminator along: "Key" and index 3 give "Key:3" in 6 bytes.
    std::memcpy(name + baseLength, suffix, suffixLength + 1);
    return name;
}

void FreeIndexedSectionName(const char* name, const char* base) noexcept {
    // Addresses are compared, not texts, so `base` must be the very pointer that
    // MakeIndexedSectionName was given.
    if (name && name != base) delete[] name;
}

std::string IndexedSectionName(const char* base, LONG index) {
    std::string name = base ? base : "";
    if (index >= 0) {
        char suffix[16];
        name.append(suffix, FormatIndexSuffix(index, suffix));
    }
    return name;
}

HRESULT ReadProfileText(const char* section, const char* key, const char* file, std::string& value) noexcept {
    if (!section || !key || !file) return E_INVALIDARG;
    return ProfileReadText(section, key, "", file, value);
}

HRESULT ResolveSameAs(const char* section, std::string& target, const char* file, bool* redirected) noexcept {
    if (redirected) *redirected = false;
    if (!section) return E_INVALIDARG;
    std::string sameAs;
    HRESULT hr = ReadProfileText(section, "SameAs", file, sameAs);
    if (FAILED(hr)) return hr;
    try {
        // The value was read into a text of its own, so a failed read leaves `target` as it was.
        if (sameAs.empty()) {
            target = section;
        } else {
            target.swap(sameAs);
            if (redirected) *redirected = true;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool ResolveSameAs(const char* section, char* buffer, size_t size, const char* file) noexcept {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    if (!section) return false;
    // A null file counts as no redirection here, while the string form returns E_INVALIDARG for
    // it.
    DWORD got = file ? ProfileGetString(section, "SameAs", "", buffer, static_cast<DWORD>(size), file) : 0;
    if (got > 0) return true;
    CopyTextBounded(buffer, section, size);
    return false;
}

HRESULT ReadIniText(const char* section, const char* key, LONG index, std::string& value, const char* file) noexcept {
    if (!section) return E_INVALIDARG;
    try {
        if (index < 0) return ReadProfileText(section, key, file, value);
        std::string name = IndexedSectionName(section, index);
        return ReadProfileText(name.c_str(), key, file, value);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

DWORD ReadIniText(const char* section, const char* key, LONG index, char* buffer, DWORD size, const char* file) noexcept {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!section || !key || !file) return 0;
    const char* name = MakeIndexedSectionName(section, index);
    if (!name) return 0;
    DWORD got = ProfileGetString(name, key, "", buffer, size, file);
    FreeIndexedSectionName(name, section);
    return got;
}

namespace {

// The whole value of a key handed to `decode(text, out, count)`; count is 0
// after a failed read.
template <class T, class Decode>
HRESULT ReadDecoded(const char* section, const char* key, LONG index, T* out, int& count, const char* file,
                    Decode decode) noexcept {
    // Checked before the read, so `count` keeps its value on E_POINTER. A null `out` with a count
    // of 0 is accepted.
    if (count > 0 && !out) return E_POINTER;
    std::string text;
    const HRESULT hr = ReadIniText(section, key, index, text, file);
    if (FAILED(hr)) {
        count = 0;
        return hr;
    }
    decode(text.c_str(), out, count);
    return S_OK;
}

}  // namespace

HRESULT ReadIniNumbers(const char* section, const char* key, LONG index, LONG* values, int& count,
                       const char* file) noexcept {
    return ReadDecoded(section, key, index, values, count, file,
                       [](const char* text, LONG* out, int& n) { ParseNumberList(text, out, n); });
}

HRESULT ReadIniBytes(const char* section, const char* key, LONG index, BYTE* bytes, int& count,
                     const char* file) noexcept {
    return ReadDecoded(section, key, index, bytes, count, file,
                       [](const char* text, BYTE* out, int& n) { ParseHexBytes(text, out, n); });
}

HRESULT WriteIniText(const char* section, const char* key, LONG index, const char* value, const char* file) noexcept {
    // A null key or value would make the profile function delete a section or key.
    if (!section || !key || !file) return E_INVALIDARG;
    try {
        // A built section (index -1) is used as it stands, without a copy.
        std::string name = index >= 0 ? IndexedSectionName(section, index) : std::string();
        // Clears any error left by an earlier call, so that LastWriteError reports this write's
        // own code or E_FAIL.
        SetLastError(0);
        if (!ProfileWriteString(index >= 0 ? name.c_str() : section, key, value ? value : "", file))
            return LastWriteError();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WriteIniNumbers(const char* section, const char* key, LONG index, const LONG* values, int count,
                        bool hexadecimal, const char* file) noexcept {
    if (count < 0) return E_INVALIDARG;
    if (count > 0 && !values) return E_POINTER;
    // A number takes at most 12 bytes: "-2147483648" is 11 characters, and a comma or the end
    // follows. The limit keeps 12 * count + 1 from wrapping.
    if (static_cast<size_t>(count) > (SIZE_MAX - 1) / 12) return E_OUTOFMEMORY;
    try {
        // A few numbers, as every entry writes, format on the stack.
        char small[12 * 4 + 1];
        std::string large;
        char* text = small;
        size_t size = sizeof small;
        // Four numbers fit the 49 bytes of `small`; five need 61 and go to `large`, which must
        // then stay unchanged while `text` points into it.
        if (static_cast<size_t>(count) > 4) {
            large.assign(12 * static_cast<size_t>(count) + 1, '\0');
            text = &large[0];
            size = large.size();
        }
        FormatNumberList(values, count, text, size, hexadecimal);
        return WriteIniText(section, key, index, text, file);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WriteIniBytes(const char* section, const char* key, LONG index, const BYTE* bytes, int count,
                      const char* file) noexcept {
    if (count < 0) return E_INVALIDARG;
    if (static_cast<size_t>(count) > (SIZE_MAX - 4) / 2) return E_OUTOFMEMORY;
    try {
        // Two digits per byte plus 4: three bytes get 10 characters of room, and "0xab01ff" with
        // its terminator uses 9. The c_str() below ends at the first NUL, so the spare room is not
        // written to the file.
        std::string text(2 * static_cast<size_t>(count) + 4, '\0');
        // Null bytes give the empty text, but a valid pointer with a count of 0 gives "0x".
        FormatHexBytes(bytes, count, &text[0], text.size());
        return WriteIniText(section, key, index, text.c_str(), file);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Not for names from MakeIndexedSectionName, which come from new[] and go back through
// FreeIndexedSectionName.
void FreeLocalText(char* text) noexcept {
    if (text) LocalFree(text);
}

}  // namespace comobjs
