#include "runstrings/prop_storage.h"

#include <cstring>
#include <new>

#include "kit/hresult.h"
#include "kit/module.h"
#include "resources/string_ids.h"
#include "runstrings/prop_map.h"
#include "runstrings/text_values.h"
#include "support/catalogue_format.h"
#include "support/ini_access.h"
#include "support/narrow_text.h"

namespace comobjs {
namespace collection_io {
namespace {

// The module whose string table names the keys and types.
HINSTANCE ResourceModule() noexcept { return kit::Module().GetResourceInstance(); }

std::string NameKey() {
    kit::UniqueBstr key = kit::UniqueBstr::attach(LoadKeyName(ResourceModule(), IDS_NAME));
    if (!key) throw std::bad_alloc();
    return ToNarrow(key.get());
}

}  // namespace

HRESULT ComposeSection(BSTR fileName, BSTR sectionPrefix, LONG index, UINT idsTypeName, std::string& file,
                       std::string& section) noexcept {
    return kit::Guard([&]() -> HRESULT {
        file = ToNarrow(fileName);
        section = ObjectSectionName(ResourceModule(), idsTypeName, index, sectionPrefix);
        return S_OK;
    });
}

HRESULT WriteName(const std::string& section, BSTR name, const std::string& file) noexcept {
    return kit::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(CheckProfileFileName(file));
        const std::string key = NameKey();
        if (!name) return RemoveIniKey(section.c_str(), key.c_str(), file.c_str());
        // Stored as entry texts are: line breaks as single bytes, so that the
        // name stays on its line; a NUL ends it.
        std::string text = ToNarrow(name);
        EscapeLineBreaks(text);
        return WriteIniText(section.c_str(), key.c_str(), -1, text.c_str(), file.c_str());
    });
}

HRESULT WriteCount(const std::string& section, LONG count, const std::string& file) noexcept {
    return WriteIniNumbers(section.c_str(), catalogue_format::kCountKey, -1, &count, 1, false, file.c_str());
}

HRESULT ResolveSection(const std::string& section, const std::string& file, std::string& resolved) noexcept {
    return ResolveSameAs(section.c_str(), resolved, file.c_str());
}

HRESULT ReadName(const std::string& section, BSTR current, const std::string& file, BSTR* name) noexcept {
    *name = nullptr;
    return kit::Guard([&]() -> HRESULT {
        const std::string key = NameKey();
        std::string text;
        bool present = false;
        RETURN_IF_FAILED(ReadProfileValue(section.c_str(), key.c_str(), file.c_str(), text, &present));
        if (!present) {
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
    return ReadIniCount(section.c_str(), file.c_str(), count);
}

BSTR NewWideBstr(const std::string& text) noexcept {
    BSTR wide = nullptr;
    kit::Guard([&] {
        wide = ToWideBstr(text);
        return S_OK;
    });
    return wide;
}

}  // namespace collection_io
}  // namespace comobjs
