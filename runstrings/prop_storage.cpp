#include "runstrings/prop_storage.h"

#include <cstring>
#include <new>
#include <vector>

#include "kit/hresult.h"
#include "kit/module.h"
#include "platform/profile_api.h"
#include "resources/string_ids.h"
#include "runstrings/prop_map.h"
#include "runstrings/text_values.h"
#include "support/ini_access.h"
#include "support/narrow_text.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace collection_io {
namespace {

const char kCountKey[] = "Count";
// The default that tells a missing key from every value: no value read from
// a line can hold a line feed.
const char kNoValue[] = "\n";

HINSTANCE Strings() noexcept { return kit::Module().GetResourceInstance(); }

std::string NameKey() {
    kit::UniqueBstr key = kit::UniqueBstr::attach(LoadKeyName(Strings(), IDS_NAME));
    if (!key) throw std::bad_alloc();
    return ToNarrow(key.get());
}

HRESULT WriteResult(BOOL written) noexcept {
    if (written) return S_OK;
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The whole value of a key, with `def` for a missing key (the profile
// function's own treatment of the default applies).
std::string ReadWithDefault(const char* section, const char* key, const char* def, const char* file) {
    std::string value;
    if (FAILED(ProfileReadText(section, key, def, file, value))) throw std::bad_alloc();
    return value;
}

// Number of sections in the file.
size_t SectionCount(const char* file) {
    std::vector<char> buffer;
    for (size_t size = 1 << 16;; size *= 2) {
        buffer.resize(size);
        const DWORD got = ProfileGetString(nullptr, nullptr, "", buffer.data(), static_cast<DWORD>(size), file);
        if (size_t{got} + 2 < size || size >= (size_t{1} << 30)) {
            size_t names = 0;
            for (size_t i = 0; i < got; ++i) names += buffer[i] == '\0';
            return names;
        }
    }
}

}  // namespace

HRESULT ComposeSection(BSTR fileName, BSTR sectionPrefix, LONG index, UINT idsTypeName, std::string& file,
                       std::string& section) noexcept {
    return kit::Guard([&]() -> HRESULT {
        file = ToNarrow(fileName);
        section = ObjectSectionName(Strings(), idsTypeName, index, sectionPrefix);
        return S_OK;
    });
}

HRESULT WriteName(const std::string& section, BSTR name, const std::string& file) noexcept {
    return kit::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(CheckProfileFileName(file));
        const std::string key = NameKey();
        if (!name) {
            SetLastError(0);
            return WriteResult(ProfileWriteString(section.c_str(), key.c_str(), nullptr, file.c_str()));
        }
        // Stored as entry texts are: line breaks as single bytes, so that the
        // name stays on its line; a NUL ends it.
        std::string text = ToNarrow(name);
        EscapeLineBreaks(text);
        return WriteIniText(section.c_str(), key.c_str(), -1, text.c_str(), file.c_str());
    });
}

HRESULT WriteCount(const std::string& section, LONG count, const std::string& file) noexcept {
    return WriteIniNumbers(section.c_str(), kCountKey, -1, &count, 1, false, file.c_str());
}

HRESULT ResolveSection(const std::string& section, const std::string& file, std::string& resolved) noexcept {
    return ResolveSameAs(section.c_str(), resolved, file.c_str());
}

HRESULT ReadName(const std::string& section, BSTR current, const std::string& file, BSTR* name) noexcept {
    *name = nullptr;
    return kit::Guard([&]() -> HRESULT {
        const std::string key = NameKey();
        std::string text = ReadWithDefault(section.c_str(), key.c_str(), kNoValue, file.c_str());
        if (text == kNoValue) {
            // No "Name": the current name stays as it is, not narrowed and back.
            *name = SysAllocStringLen(current ? current : COMOBJS_W(""), SysStringLen(current));
            return *name ? S_OK : E_OUTOFMEMORY;
        }
        // A NUL ends the name, as it ends entry texts.
        text.resize(strnlen(text.c_str(), text.size()));
        UnescapeLineBreaks(text);
        *name = ToWideBstr(text);
        return *name ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT ReadCount(const std::string& section, const std::string& file, LONG* count) noexcept {
    *count = static_cast<LONG>(ProfileGetInt(section.c_str(), kCountKey, 0, file.c_str()));
    if (*count <= kCountWithoutCheck) return S_OK;
    size_t sections = 0;
    const HRESULT hr = kit::Guard([&] {
        sections = SectionCount(file.c_str());
        return S_OK;
    });
    if (SUCCEEDED(hr) && static_cast<size_t>(*count) <= sections) return S_OK;
    *count = 0;
    if (FAILED(hr)) return hr;
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

BSTR WideText(const std::string& text) noexcept {
    BSTR wide = nullptr;
    kit::Guard([&] {
        wide = ToWideBstr(text);
        return S_OK;
    });
    return wide;
}

}  // namespace collection_io
}  // namespace comobjs
