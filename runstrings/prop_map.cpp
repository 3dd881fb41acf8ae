#include "runstrings/prop_map.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "kit/bstr.h"
#include "kit/hresult.h"
#include "platform/file_names.h"
#include "platform/profile_scope.h"
#include "runstrings/text_values.h"
#include "support/ini_access.h"
#include "support/module_strings.h"
#include "support/narrow_text.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace {

using WideText = std::basic_string<OLECHAR>;

template <class T>
T* Member(void* object, const PROP_MAP_ENTRY& row) noexcept {
    return reinterpret_cast<T*>(static_cast<char*>(object) + row.offset);
}

template <class T>
const T* Member(const void* object, const PROP_MAP_ENTRY& row) noexcept {
    return reinterpret_cast<const T*>(static_cast<const char*>(object) + row.offset);
}

std::string NarrowKeyName(HINSTANCE module, UINT id) {
    // Every entry of a catalogue asks for the same few key names; the string
    // table is constant while the module that holds it is loaded, and this
    // cache lives in that module.
    static std::mutex lock;
    static std::map<std::pair<HINSTANCE, UINT>, std::string> names;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = names.find({module, id});
        if (it != names.end()) return it->second;
    }
    kit::UniqueBstr key = kit::UniqueBstr::attach(LoadKeyName(module, id));
    if (!key) throw std::bad_alloc();
    std::string narrow = ToNarrow(key.get());
    std::lock_guard<std::mutex> guard(lock);
    names.emplace(std::make_pair(module, id), narrow);
    return narrow;
}

// Number of ","-separated elements of `text` (an upper bound: every element
// but the last ends at a ",").
size_t ElementCount(const std::string& text) noexcept {
    size_t n = 1;
    for (char c : text) n += (c == ',');
    return n;
}

HRESULT LoadCountedArray(void* object, const PROP_MAP_ENTRY& row, const char* section, const char* key,
                         const char* file) {
    LONG*& array = *Member<LONG*>(object, row);
    std::string text;
    HRESULT hr = ReadIniText(section, key, -1, text, file);
    std::free(array);
    array = nullptr;
    if (FAILED(hr)) return hr;

    LONG n = 0;
    int one = 1;
    ParseNumberList(text.c_str(), &n, one);
    if (n < 1) return S_OK;
    const size_t elements = static_cast<size_t>(n) + 1;
    auto* values = static_cast<LONG*>(std::calloc(elements, sizeof(LONG)));
    if (!values) return E_OUTOFMEMORY;
    // The array is already zero, so only the slots the text can fill are
    // parsed; the rest would be zeroed again one by one.
    size_t slots = ElementCount(text);
    if (slots > elements) slots = elements;
    int count = static_cast<int>(slots);
    ParseNumberList(text.c_str(), values, count);
    array = values;
    return S_OK;
}

HRESULT LoadRow(void* object, const PROP_MAP_ENTRY& row, const char* section, const char* key, const char* file) {
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2: {
            int count = row.count;
            if (count <= 0) return S_OK;
            return ReadIniNumbers(section, key, -1, Member<LONG>(object, row), count, file);
        }
        case PROP_TYPE_TEXT: {
            BSTR* member = Member<BSTR>(object, row);
            SysFreeString(*member);
            *member = nullptr;
            std::string raw;
            HRESULT hr = ReadIniText(section, key, -1, raw, file);
            if (FAILED(hr)) return hr;
            UnescapeLineBreaks(raw);
            return ResolveTextValue(raw.c_str(), member, file);
        }
        case PROP_TYPE_BYTES: {
            int count = row.count;
            if (count <= 0) return S_OK;
            return ReadIniBytes(section, key, -1, Member<BYTE>(object, row), count, file);
        }
        case PROP_TYPE_BYTE_POINTER: {
            BYTE* block = *Member<BYTE*>(object, row);
            int count = row.count;
            if (!block || count <= 0) return S_OK;
            return ReadIniBytes(section, key, -1, block, count, file);
        }
        case PROP_TYPE_COUNTED:
        case PROP_TYPE_HEX_COUNTED:
            return LoadCountedArray(object, row, section, key, file);
        default:
            return S_OK;
    }
}

HRESULT SaveRow(const void* object, const PROP_MAP_ENTRY& row, const char* section, const char* key,
                const char* file) {
    const bool hex = row.propType == PROP_TYPE_HEX_NUMBERS || row.propType == PROP_TYPE_HEX_NUMBERS2 ||
                     row.propType == PROP_TYPE_HEX_COUNTED;
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2:
            return WriteIniNumbers(section, key, -1, Member<LONG>(object, row), row.count > 0 ? row.count : 0, hex,
                                   file);
        case PROP_TYPE_TEXT: {
            std::string text = ToNarrow(*Member<BSTR>(object, row));
            EscapeLineBreaks(text);
            return WriteIniText(section, key, -1, text.c_str(), file);
        }
        case PROP_TYPE_BYTES:
            return WriteIniBytes(section, key, -1, Member<BYTE>(object, row), row.count > 0 ? row.count : 0, file);
        case PROP_TYPE_BYTE_POINTER:
            return WriteIniBytes(section, key, -1, *Member<BYTE*>(object, row), row.count > 0 ? row.count : 0,
                                 file);
        case PROP_TYPE_COUNTED:
        case PROP_TYPE_HEX_COUNTED: {
            const LONG* array = *Member<LONG*>(object, row);
            if (!array) return S_OK;
            // Element 0 and the N values it counts, at most `count` numbers.
            long long numbers = static_cast<long long>(array[0]) + 1;
            if (numbers < 1) numbers = 1;
            if (row.count > 0 && numbers > row.count) numbers = row.count;
            return WriteIniNumbers(section, key, -1, array, static_cast<int>(numbers), hex, file);
        }
        default:
            return S_OK;
    }
}

}  // namespace

std::string ObjectSectionName(HINSTANCE module, UINT idsTypeName, LONG index, BSTR sectionPrefix) {
    const std::basic_string_view<OLECHAR> typeName = ModuleStringView(module, idsTypeName);
    kit::UniqueBstr type =
        kit::UniqueBstr::attach(SysAllocStringLen(typeName.data(), static_cast<UINT>(typeName.size())));
    if (!type) throw std::bad_alloc();
    return IndexedSectionName(ComposeSectionNameText(sectionPrefix, type.get()).c_str(), index);
}

BSTR LoadKeyName(HINSTANCE module, UINT id) noexcept {
    BSTR name = nullptr;
    kit::Guard([&] {
        WideText text = LoadModuleText(module, id);
        if (text.empty()) {
            LONG value = static_cast<LONG>(id);
            char number[16];
            FormatNumberList(&value, 1, number, sizeof number, true);
            text.push_back('#');
            for (const char* p = number; *p; ++p) text.push_back(static_cast<OLECHAR>(*p));
        }
        name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    });
    return name;
}

std::string ComposeSectionNameText(BSTR sectionPrefix, BSTR typeName) {
    const UINT prefixLength = SysStringLen(sectionPrefix);
    std::string type = ToNarrow(typeName);
    if (prefixLength == 1 && sectionPrefix[0] == '^') return type;
    std::string name = prefixLength ? ToNarrow(sectionPrefix) : std::string();
    name.reserve(name.size() + 1 + type.size());
    name += '.';
    name += type;
    return name;
}

char* ComposeSectionName(BSTR sectionPrefix, BSTR typeName) noexcept {
    char* text = nullptr;
    kit::Guard([&] {
        std::string name = ComposeSectionNameText(sectionPrefix, typeName);
        text = static_cast<char*>(LocalAlloc(LMEM_FIXED, name.size() + 1));
        if (text) std::memcpy(text, name.c_str(), name.size() + 1);
        return S_OK;
    });
    return text;
}

HRESULT IniLoadPropMap(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept {
    if (!map) return S_OK;
    if (!object) return E_POINTER;
    ProfileScope scope;
    return kit::Guard([&]() -> HRESULT {
        const std::string file = ToNarrow(fileName);
        const std::string section = ObjectSectionName(module, idsTypeName, index, sectionPrefix);
        std::string resolved;
        HRESULT hr = ResolveSameAs(section.c_str(), resolved, file.c_str());
        if (FAILED(hr)) return hr;
        for (const PROP_MAP_ENTRY* row = map; row->idsKeyName != 0; ++row) {
            const std::string key = NarrowKeyName(module, row->idsKeyName);
            hr = LoadRow(object, *row, resolved.c_str(), key.c_str(), file.c_str());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}

HRESULT IniSavePropMap(const void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept {
    if (!map) return S_OK;
    if (!object) return E_POINTER;
    ProfileScope scope;
    const HRESULT hr = kit::Guard([&] {
        const std::string file = ToNarrow(fileName);
        const std::string section = ObjectSectionName(module, idsTypeName, index, sectionPrefix);
        HRESULT saved = CheckProfileFileName(file);
        for (const PROP_MAP_ENTRY* row = map; row->idsKeyName != 0 && SUCCEEDED(saved); ++row) {
            const std::string key = NarrowKeyName(module, row->idsKeyName);
            saved = SaveRow(object, *row, section.c_str(), key.c_str(), file.c_str());
        }
        return saved;
    });
    const HRESULT committed = scope.Commit();
    return FAILED(hr) ? hr : committed;
}

HRESULT CheckProfileFileName(const std::string& file) noexcept {
    return file.size() <= platform::kProfileFileNameMax ? S_OK : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace comobjs
