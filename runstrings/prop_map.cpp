#include "runstrings/prop_map.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "kit/bstr.h"
#include "kit/hresult.h"
#include "platform/file_names.h"
#include "platform/profile_api.h"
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

// The narrow key names of a map's rows, in row order. Every entry of a
// catalogue asks for the same map, so they are kept per module and map and
// used again while the map holds the same key ids.
struct MapKeys {
    std::vector<UINT> ids;
    std::vector<std::string> names;
};

bool SameIds(const MapKeys& keys, const PROP_MAP_ENTRY* map) noexcept {
    size_t i = 0;
    for (; map[i].idsKeyName != 0; ++i)
        if (i >= keys.ids.size() || keys.ids[i] != map[i].idsKeyName) return false;
    return i == keys.ids.size();
}

std::shared_ptr<const MapKeys> MapKeyNames(HINSTANCE module, const PROP_MAP_ENTRY* map) {
    static std::mutex lock;
    static std::map<std::pair<HINSTANCE, const PROP_MAP_ENTRY*>, std::shared_ptr<const MapKeys>> maps;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = maps.find({module, map});
        if (it != maps.end() && SameIds(*it->second, map)) return it->second;
    }
    auto keys = std::make_shared<MapKeys>();
    for (const PROP_MAP_ENTRY* row = map; row->idsKeyName != 0; ++row) {
        keys->ids.push_back(row->idsKeyName);
        keys->names.push_back(NarrowKeyName(module, row->idsKeyName));
    }
    std::lock_guard<std::mutex> guard(lock);
    maps[{module, map}] = keys;
    return keys;
}

// Number of ","-separated elements of `text` (an upper bound: every element
// but the last ends at a ",").
size_t ElementCount(const std::string& text) noexcept {
    size_t n = 1;
    for (char c : text) n += (c == ',');
    return n;
}

void LoadCountedArray(void* object, const PROP_MAP_ENTRY& row, const std::string& text, HRESULT& hr) {
    LONG*& array = *Member<LONG*>(object, row);
    std::free(array);
    array = nullptr;
    LONG n = 0;
    int one = 1;
    ParseNumberList(text.c_str(), &n, one);
    if (n < 1) return;
    const size_t elements = static_cast<size_t>(n) + 1;
    auto* values = static_cast<LONG*>(std::calloc(elements, sizeof(LONG)));
    if (!values) {
        hr = E_OUTOFMEMORY;
        return;
    }
    // The array is already zero, so only the slots the text can fill are
    // parsed; the rest would be zeroed again one by one.
    size_t slots = ElementCount(text);
    if (slots > elements) slots = elements;
    int count = static_cast<int>(slots);
    ParseNumberList(text.c_str(), values, count);
    array = values;
}

// Stores the raw value `text` of the row's key into its member; `text` may
// be changed on the way.
HRESULT LoadRow(void* object, const PROP_MAP_ENTRY& row, std::string& text, const char* file) {
    int count = row.count;
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2:
            if (count > 0) ParseNumberList(text.c_str(), Member<LONG>(object, row), count);
            return S_OK;
        case PROP_TYPE_TEXT: {
            BSTR* member = Member<BSTR>(object, row);
            SysFreeString(*member);
            *member = nullptr;
            UnescapeLineBreaks(text);
            return ResolveTextValue(text.c_str(), member, file);
        }
        case PROP_TYPE_BYTES:
            if (count > 0) ParseHexBytes(text.c_str(), Member<BYTE>(object, row), count);
            return S_OK;
        case PROP_TYPE_BYTE_POINTER: {
            BYTE* block = *Member<BYTE*>(object, row);
            if (block && count > 0) ParseHexBytes(text.c_str(), block, count);
            return S_OK;
        }
        case PROP_TYPE_COUNTED:
        case PROP_TYPE_HEX_COUNTED: {
            HRESULT hr = S_OK;
            LoadCountedArray(object, row, text, hr);
            return hr;
        }
        default:
            return S_OK;
    }
}

// Numbers joined by "," as WriteIniNumbers writes them.
HRESULT FormatNumbers(const LONG* values, int count, bool hex, std::string& value) {
    if (static_cast<size_t>(count) > (SIZE_MAX - 1) / 12) return E_OUTOFMEMORY;
    value.resize(12 * static_cast<size_t>(count) + 1);
    FormatNumberList(values, count, &value[0], value.size(), hex);
    value.resize(std::strlen(value.c_str()));
    return S_OK;
}

// Bytes as WriteIniBytes writes them.
HRESULT FormatBytes(const BYTE* bytes, int count, std::string& value) {
    if (static_cast<size_t>(count) > (SIZE_MAX - 4) / 2) return E_OUTOFMEMORY;
    value.resize(2 * static_cast<size_t>(count) + 4);
    FormatHexBytes(bytes, count, &value[0], value.size());
    value.resize(std::strlen(value.c_str()));
    return S_OK;
}

// The text the row's key is written with, into `value` (whose storage is
// used again); *writes false for a row that writes nothing.
HRESULT FormatRow(const void* object, const PROP_MAP_ENTRY& row, std::string& value, bool* writes) {
    const bool hex = row.propType == PROP_TYPE_HEX_NUMBERS || row.propType == PROP_TYPE_HEX_NUMBERS2 ||
                     row.propType == PROP_TYPE_HEX_COUNTED;
    const int count = row.count > 0 ? row.count : 0;
    *writes = true;
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2:
            return FormatNumbers(Member<LONG>(object, row), count, hex, value);
        case PROP_TYPE_TEXT: {
            const BSTR text = *Member<BSTR>(object, row);
            ToNarrow(text, SysStringLen(text), value);
            EscapeLineBreaks(value);
            return S_OK;
        }
        case PROP_TYPE_BYTES:
            return FormatBytes(Member<BYTE>(object, row), count, value);
        case PROP_TYPE_BYTE_POINTER:
            return FormatBytes(*Member<BYTE*>(object, row), count, value);
        case PROP_TYPE_COUNTED:
        case PROP_TYPE_HEX_COUNTED: {
            const LONG* array = *Member<LONG*>(object, row);
            *writes = array != nullptr;
            if (!array) return S_OK;
            // Element 0 and the N values it counts, at most `count` numbers.
            long long numbers = static_cast<long long>(array[0]) + 1;
            if (numbers < 1) numbers = 1;
            if (row.count > 0 && numbers > row.count) numbers = row.count;
            return FormatNumbers(array, static_cast<int>(numbers), hex, value);
        }
        default:
            *writes = false;
            return S_OK;
    }
}

}  // namespace

std::string ObjectSectionName(HINSTANCE module, UINT idsTypeName, LONG index, BSTR sectionPrefix) {
    // As ComposeSectionNameText, then the index, built in one string.
    const std::basic_string_view<OLECHAR> typeName = ModuleStringView(module, idsTypeName);
    const UINT prefixLength = SysStringLen(sectionPrefix);
    std::string name;
    if (prefixLength != 1 || sectionPrefix[0] != '^') {
        if (prefixLength) name = ToNarrow(sectionPrefix);
        name += '.';
    }
    name += ToNarrow(typeName.data(), typeName.size());
    if (index >= 0) {
        char suffix[16] = ":";
        FormatNumberList(&index, 1, suffix + 1, sizeof suffix - 1, false);
        name += suffix;
    }
    return name;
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
        const std::shared_ptr<const MapKeys> mapKeys = MapKeyNames(module, map);
        const std::vector<std::string>& names = mapKeys->names;
        // Every key of the map and "SameAs" with one lookup of the section;
        // when it redirects, the keys again from the target (whose own
        // "SameAs" is not followed).
        const size_t rows = names.size();
        ProfileKey fixed[16];
        std::vector<ProfileKey> more;
        ProfileKey* keys = fixed;
        if (rows + 1 > sizeof fixed / sizeof fixed[0]) {
            more.resize(rows + 1);
            keys = more.data();
        }
        for (size_t i = 0; i < rows; ++i) keys[i].key = names[i].c_str();
        keys[rows].key = "SameAs";
        RETURN_IF_FAILED(ProfileReadKeys(section.c_str(), keys, rows + 1, file.c_str()));
        if (!keys[rows].value.empty()) {
            const std::string target = std::move(keys[rows].value);
            RETURN_IF_FAILED(ProfileReadKeys(target.c_str(), keys, rows, file.c_str()));
        }
        for (size_t i = 0; i < rows; ++i) RETURN_IF_FAILED(LoadRow(object, map[i], keys[i].value, file.c_str()));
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
        RETURN_IF_FAILED(CheckProfileFileName(file));
        const std::shared_ptr<const MapKeys> mapKeys = MapKeyNames(module, map);
        const size_t rows = mapKeys->names.size();
        // Every row's value first, then the whole entry in one call; rows
        // formatted before a failure are still written.
        std::string fixed[16];
        std::vector<std::string> more;
        std::string* values = fixed;
        if (rows > sizeof fixed / sizeof fixed[0]) {
            more.resize(rows);
            values = more.data();
        }
        LPCSTR keyList[16];
        LPCSTR valueList[16];
        std::vector<LPCSTR> moreKeys, moreValues;
        LPCSTR* keys = keyList;
        LPCSTR* texts = valueList;
        if (rows > sizeof keyList / sizeof keyList[0]) {
            moreKeys.resize(rows);
            moreValues.resize(rows);
            keys = moreKeys.data();
            texts = moreValues.data();
        }
        size_t written = 0;
        HRESULT formatted = S_OK;
        for (size_t i = 0; i < rows && SUCCEEDED(formatted); ++i) {
            bool writes = false;
            formatted = FormatRow(object, map[i], values[written], &writes);
            if (SUCCEEDED(formatted) && writes) {
                keys[written] = mapKeys->names[i].c_str();
                texts[written] = values[written].c_str();
                ++written;
            }
        }
        if (written > 0) {
            SetLastError(0);
            if (!ProfileWriteKeys(section.c_str(), keys, texts, written, file.c_str())) {
                const DWORD error = GetLastError();
                return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
            }
        }
        return formatted;
    });
    const HRESULT committed = scope.Commit();
    return FAILED(hr) ? hr : committed;
}

HRESULT CheckProfileFileName(const std::string& file) noexcept {
    return file.size() <= platform::kProfileFileNameMax ? S_OK : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace comobjs
