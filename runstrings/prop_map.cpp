#include "runstrings/prop_map.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/bstr.h"
#include "kit/hresult.h"
#include "platform/file_names.h"
#include "platform/profile_scope.h"
#include "runstrings/text_values.h"
#include "support/catalogue_format.h"
#include "support/ini_access.h"
#include "support/module_strings.h"
#include "support/narrow_text.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace {

using WideString = std::basic_string<OLECHAR>;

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

}  // namespace

// (Outside the unnamed namespace: PropMapLoad's place holds them.)
// The narrow texts a map's load or save needs besides the values: its key
// names in row order and the type name of the section. Every entry of a
// catalogue asks for the same map, so they are kept per module, map and type
// name and used again while the map holds the same key ids; once kept, they
// are never changed, so that readers need no lock.
struct MapTexts {
    HINSTANCE module = nullptr;
    const PROP_MAP_ENTRY* map = nullptr;
    UINT idsTypeName = 0;
    std::vector<UINT> ids;
    std::vector<std::string> names;
    // What a load reads: the names of `names`, then "SameAs".
    std::vector<LPCSTR> loadKeys;
    std::string typeName;
    MapTexts* next = nullptr;
};

namespace {

bool SameIds(const MapTexts& texts, const PROP_MAP_ENTRY* map) noexcept {
    size_t i = 0;
    for (; map[i].idsKeyName != 0; ++i)
        if (i >= texts.ids.size() || texts.ids[i] != map[i].idsKeyName) return false;
    return i == texts.ids.size();
}

// A list that only grows, published with one compare-exchange per entry and
// released when the module is unloaded. A few maps are kept; beyond that the
// texts are built for each call.
class MapTextsCache {
public:
    constexpr MapTextsCache() noexcept = default;
    MapTextsCache(const MapTextsCache&) = delete;
    MapTextsCache& operator=(const MapTextsCache&) = delete;
    ~MapTextsCache() {
        MapTexts* texts = head_.exchange(nullptr);
        while (texts) delete std::exchange(texts, texts->next);
    }

    const MapTexts* Find(HINSTANCE module, const PROP_MAP_ENTRY* map, UINT idsTypeName) const noexcept {
        for (const MapTexts* t = head_.load(std::memory_order_acquire); t; t = t->next)
            if (t->map == map && t->module == module && t->idsTypeName == idsTypeName && SameIds(*t, map)) return t;
        return nullptr;
    }

    // Keeps `texts` unless the list is full; returns whether it did.
    bool Keep(std::unique_ptr<MapTexts>& texts) noexcept {
        if (kept_.fetch_add(1, std::memory_order_relaxed) >= kMaxKept) {
            kept_.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        MapTexts* node = texts.release();
        node->next = head_.load(std::memory_order_relaxed);
        while (!head_.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
        }
        return true;
    }

private:
    static constexpr int kMaxKept = 32;
    std::atomic<MapTexts*> head_{nullptr};
    std::atomic<int> kept_{0};
};

MapTextsCache g_mapTexts;

// The texts of `map`, from the cache or built; `own` holds them when they
// could not be kept.
const MapTexts& TextsOf(HINSTANCE module, const PROP_MAP_ENTRY* map, UINT idsTypeName,
                        std::unique_ptr<MapTexts>& own) {
    if (const MapTexts* kept = g_mapTexts.Find(module, map, idsTypeName)) return *kept;
    auto texts = std::make_unique<MapTexts>();
    texts->module = module;
    texts->map = map;
    texts->idsTypeName = idsTypeName;
    const std::basic_string_view<OLECHAR> typeName = ModuleStringView(module, idsTypeName);
    texts->typeName = ToNarrow(typeName.data(), typeName.size());
    for (const PROP_MAP_ENTRY* row = map; row->idsKeyName != 0; ++row) {
        texts->ids.push_back(row->idsKeyName);
        texts->names.push_back(NarrowKeyName(module, row->idsKeyName));
    }
    texts->loadKeys.reserve(texts->names.size() + 1);
    for (const std::string& name : texts->names) texts->loadKeys.push_back(name.c_str());
    texts->loadKeys.push_back(catalogue_format::kSameAsKey);
    const MapTexts* built = texts.get();
    if (!g_mapTexts.Keep(texts)) own = std::move(texts);
    return *built;
}

// Number of ","-separated elements of `text` (an upper bound: every element
// but the last ends at a ",").
size_t ElementCount(std::string_view text) noexcept {
    size_t n = 1;
    for (char c : text) n += (c == ',');
    return n;
}

void LoadCountedArray(void* object, const PROP_MAP_ENTRY& row, std::string_view text, HRESULT& hr) {
    LONG*& array = *Member<LONG*>(object, row);
    std::free(array);
    array = nullptr;
    LONG n = 0;
    int one = 1;
    ParseNumberList(text.data(), &n, one);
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
    ParseNumberList(text.data(), values, count);
    array = values;
}

// Stores the raw value `text` of the row's key into its member; a NUL
// follows `text`, and one inside it ends it.
HRESULT LoadRow(void* object, const PROP_MAP_ENTRY& row, std::string_view text, const char* file) {
    int count = row.count;
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2:
            if (count == 1)
                *Member<LONG>(object, row) = ParseOneNumber(text.data());
            else if (count > 0)
                ParseNumberList(text.data(), Member<LONG>(object, row), count);
            return S_OK;
        case PROP_TYPE_TEXT:
            return ResolveStoredTextValue(text, Member<BSTR>(object, row), file);
        case PROP_TYPE_BYTES:
            if (count > 0) ParseHexBytes(text.data(), Member<BYTE>(object, row), count);
            return S_OK;
        case PROP_TYPE_BYTE_POINTER: {
            BYTE* block = *Member<BYTE*>(object, row);
            if (block && count > 0) ParseHexBytes(text.data(), block, count);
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

// Numbers joined by "," as WriteIniNumbers writes them, and a terminator.
HRESULT AppendNumbers(const LONG* values, int count, bool hex, NarrowBuffer& out) {
    if (static_cast<size_t>(count) > (SIZE_MAX - 1) / 12) return E_OUTOFMEMORY;
    char* text = out.Reserve(12 * static_cast<size_t>(count) + 1);
    const size_t length = FormatNumbers(values, count, hex, text);
    text[length] = '\0';
    out.Commit(length + 1);
    return S_OK;
}

// Bytes as WriteIniBytes writes them, and a terminator.
HRESULT AppendBytes(const BYTE* bytes, int count, NarrowBuffer& out) {
    if (static_cast<size_t>(count) > (SIZE_MAX - 4) / 2) return E_OUTOFMEMORY;
    const size_t size = 2 * static_cast<size_t>(count) + 4;
    char* text = out.Reserve(size);
    FormatHexBytes(bytes, count, text, size);
    out.Commit(std::strlen(text) + 1);
    return S_OK;
}

// Appends the text the row's key is written with and its terminator to
// `values`; *writes false for a row that writes nothing (nothing appended).
HRESULT FormatRow(const void* object, const PROP_MAP_ENTRY& row, NarrowBuffer& values, bool* writes) {
    const bool hex = row.propType == PROP_TYPE_HEX_NUMBERS || row.propType == PROP_TYPE_HEX_NUMBERS2 ||
                     row.propType == PROP_TYPE_HEX_COUNTED;
    const int count = row.count > 0 ? row.count : 0;
    *writes = true;
    switch (row.propType) {
        case PROP_TYPE_NUMBERS:
        case PROP_TYPE_NUMBERS2:
        case PROP_TYPE_HEX_NUMBERS:
        case PROP_TYPE_HEX_NUMBERS2:
            return AppendNumbers(Member<LONG>(object, row), count, hex, values);
        case PROP_TYPE_TEXT: {
            const BSTR text = *Member<BSTR>(object, row);
            AppendStoredText(text, SysStringLen(text), values);
            values.Append('\0');
            return S_OK;
        }
        case PROP_TYPE_BYTES:
            return AppendBytes(Member<BYTE>(object, row), count, values);
        case PROP_TYPE_BYTE_POINTER:
            return AppendBytes(*Member<BYTE*>(object, row), count, values);
        case PROP_TYPE_COUNTED:
        case PROP_TYPE_HEX_COUNTED: {
            const LONG* array = *Member<LONG*>(object, row);
            *writes = array != nullptr;
            if (!array) return S_OK;
            // Element 0 and the N values it counts, at most `count` numbers.
            long long numbers = static_cast<long long>(array[0]) + 1;
            if (numbers < 1) numbers = 1;
            if (row.count > 0 && numbers > row.count) numbers = row.count;
            return AppendNumbers(array, static_cast<int>(numbers), hex, values);
        }
        default:
            *writes = false;
            return S_OK;
    }
}

// The narrow file name, with a terminator.
void AppendFileName(NarrowBuffer& file, BSTR fileName) {
    file.AppendNarrow(fileName, SysStringLen(fileName));
    file.Append('\0');
}

// Where a load or a save of one object works: the file's narrow name, the
// map's key and type names, and the object's section. Throws std::bad_alloc.
struct ObjectPlace {
    ObjectPlace(HINSTANCE module, const PROP_MAP_ENTRY* map, UINT idsTypeName, LONG index, BSTR sectionPrefix,
                BSTR fileName)
        : texts(TextsOf(module, map, idsTypeName, own)) {
        AppendFileName(file, fileName);
        catalogue_format::AppendSectionName(section, sectionPrefix, SysStringLen(sectionPrefix), texts.typeName, index);
    }
    ObjectPlace(const ObjectPlace&) = delete;
    ObjectPlace& operator=(const ObjectPlace&) = delete;

    std::unique_ptr<MapTexts> own;  // the names when the map is not among those kept
    const MapTexts& texts;
    NarrowBuffer file;
    NarrowBuffer section;
};

// Loads the rows of `map` into `object` from `section` of `file`. Throws
// std::bad_alloc.
// `keys`, when given, holds the keys of `texts` and "SameAs".
HRESULT LoadValues(void* object, const PROP_MAP_ENTRY* map, const MapTexts& texts, const char* file,
                   const char* section, ProfileKeyList* keys = nullptr) {
    // Every key of the map and "SameAs" with one lookup of the section;
    // when it redirects, the keys again from the target (whose own
    // "SameAs" is not followed).
    const size_t rows = texts.names.size();
    // An entry's values fit, as a rule, in the room inside `values`: no
    // allocation per value.
    ProfileTexts values;
    if (keys)
        RETURN_IF_FAILED(ReadProfileKeys(section, *keys, file, values));
    else
        RETURN_IF_FAILED(ReadProfileKeys(section, texts.loadKeys.data(), rows + 1, file, values));
    const std::string_view valuesSection = catalogue_format::ValuesSection(section, values.Text(rows));
    if (valuesSection.data() != section) {
        // Copied first: the second read replaces the texts it points into.
        const std::string target(valuesSection);
        RETURN_IF_FAILED(ReadProfileKeys(target.c_str(), texts.loadKeys.data(), rows, file, values));
    }
    for (size_t i = 0; i < rows; ++i) RETURN_IF_FAILED(LoadRow(object, map[i], values.Text(i), file));
    return S_OK;
}

HRESULT CheckProfileFileNameLength(size_t length) noexcept {
    return length <= platform::kProfileFileNameMax ? S_OK : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

// `count` slots, on the stack while they are few; only those are made.
template <class T>
class Slots {
    static_assert(std::is_nothrow_default_constructible<T>::value, "slots are made without failing");

public:
    explicit Slots(size_t count) : count_(count) {
        if (count > kFixed) {
            more_.resize(count);
            data_ = more_.data();
            return;
        }
        data_ = reinterpret_cast<T*>(fixed_);
        for (size_t i = 0; i < count; ++i) new (data_ + i) T();
    }
    ~Slots() {
        if (count_ <= kFixed)
            for (size_t i = 0; i < count_; ++i) data_[i].~T();
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    T& operator[](size_t i) noexcept { return data_[i]; }
    T* data() noexcept { return data_; }

private:
    static constexpr size_t kFixed = 16;
    alignas(T) unsigned char fixed_[kFixed * sizeof(T)];
    std::vector<T> more_;
    T* data_ = nullptr;
    size_t count_;
};

}  // namespace

std::string ObjectSectionName(HINSTANCE module, UINT idsTypeName, LONG index, BSTR sectionPrefix) {
    const std::basic_string_view<OLECHAR> typeName = ModuleStringView(module, idsTypeName);
    NarrowBuffer name;
    catalogue_format::AppendSectionName(name, sectionPrefix, SysStringLen(sectionPrefix),
                                        ToNarrow(typeName.data(), typeName.size()), index);
    return std::string(name.data(), name.size() - 1);
}

BSTR LoadKeyName(HINSTANCE module, UINT id) noexcept {
    BSTR name = nullptr;
    kit::Guard([&] {
        WideString text = LoadModuleText(module, id);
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

HRESULT IniLoadPropMap(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept {
    ProfileScope scope;
    return LoadPropMapInScope(object, map, idsTypeName, module, index, sectionPrefix, fileName);
}

HRESULT LoadPropMapInScope(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                           BSTR sectionPrefix, BSTR fileName) noexcept {
    if (!map) return S_OK;
    if (!object) return E_POINTER;
    return kit::Guard([&]() -> HRESULT {
        const ObjectPlace place(module, map, idsTypeName, index, sectionPrefix, fileName);
        return LoadValues(object, map, place.texts, place.file.data(), place.section.data());
    });
}

// What a load of many objects composes once: the map's texts, the file's
// narrow name and the section name without its index.
struct PropMapLoad::Place {
    const PROP_MAP_ENTRY* map = nullptr;
    UINT idsTypeName = 0;
    const MapTexts* texts = nullptr;
    std::unique_ptr<MapTexts> own;
    std::unique_ptr<ProfileKeyList> keys;  // texts->loadKeys
    NarrowBuffer file;
    std::string section;  // then ":" and the index of each object
    size_t baseLength = 0;
    LONG index = -1;  // the last object's, whose index ends `section`
};

PropMapLoad::PropMapLoad(HINSTANCE module, BSTR sectionPrefix, BSTR fileName) noexcept
    : module_(module), sectionPrefix_(sectionPrefix), fileName_(fileName) {}

PropMapLoad::~PropMapLoad() = default;

HRESULT PropMapLoad::Load(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, LONG index) noexcept {
    if (!map) return S_OK;
    if (!object) return E_POINTER;
    return kit::Guard([&]() -> HRESULT {
        if (!place_ || place_->map != map || place_->idsTypeName != idsTypeName) {
            auto place = std::make_unique<Place>();
            place->map = map;
            place->idsTypeName = idsTypeName;
            place->texts = &TextsOf(module_, map, idsTypeName, place->own);
            place->keys = std::make_unique<ProfileKeyList>(place->texts->loadKeys.data(), place->texts->loadKeys.size());
            AppendFileName(place->file, fileName_);
            NarrowBuffer base;
            catalogue_format::AppendSectionName(base, sectionPrefix_, SysStringLen(sectionPrefix_),
                                                place->texts->typeName, -1);
            place->section.assign(base.data(), base.size() - 1);
            place->baseLength = place->section.size();
            place_ = std::move(place);
        }
        Place& place = *place_;
        // As AppendSectionName adds an index; a load asks for one index
        // after another, so the digits of the one before are counted on.
        const LONG previous = place.index;
        place.index = -1;  // until `section` ends with this index
        if (index >= 1 && index - 1 == previous) {
            std::string& name = place.section;
            const size_t digits = place.baseLength + 1;
            size_t at = name.size();
            while (at > digits && name[at - 1] == '9') name[--at] = '0';
            if (at == digits)
                name.insert(digits, 1, '1');
            else
                ++name[at - 1];
        } else {
            place.section.resize(place.baseLength);
            if (index >= 0) {
                char suffix[13];
                suffix[0] = catalogue_format::kIndexSeparator;
                place.section.append(suffix, 1 + FormatNumber(index, false, suffix + 1));
            }
        }
        place.index = index;
        return LoadValues(object, map, *place.texts, place.file.data(), place.section.c_str(), place.keys.get());
    });
}

HRESULT IniSavePropMap(const void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept {
    if (!map) return S_OK;
    if (!object) return E_POINTER;
    ProfileScope scope;
    const HRESULT hr = kit::Guard([&] {
        const ObjectPlace place(module, map, idsTypeName, index, sectionPrefix, fileName);
        const MapTexts& texts = place.texts;
        const NarrowBuffer& file = place.file;
        const NarrowBuffer& section = place.section;
        RETURN_IF_FAILED(CheckProfileFileNameLength(file.size() - 1));
        // Every row's value first, one after another in one buffer, then the
        // whole entry in one call; rows formatted before a failure are still
        // written.
        const size_t rows = texts.names.size();
        NarrowBuffer values;
        Slots<LPCSTR> keys(rows);
        Slots<size_t> starts(rows);
        size_t written = 0;
        HRESULT formatted = S_OK;
        for (size_t i = 0; i < rows && SUCCEEDED(formatted); ++i) {
            bool writes = false;
            const size_t start = values.size();
            formatted = FormatRow(object, map[i], values, &writes);
            if (SUCCEEDED(formatted) && writes) {
                keys[written] = texts.names[i].c_str();
                starts[written] = start;
                ++written;
            }
        }
        if (written > 0) {
            Slots<LPCSTR> valueTexts(written);
            for (size_t k = 0; k < written; ++k) valueTexts[k] = values.data() + starts[k];
            RETURN_IF_FAILED(WriteIniKeys(section.data(), keys.data(), valueTexts.data(), written, file.data()));
        }
        return formatted;
    });
    const HRESULT committed = scope.Commit();
    return FAILED(hr) ? hr : committed;
}

HRESULT CheckProfileFileName(const std::string& file) noexcept { return CheckProfileFileNameLength(file.size()); }

}  // namespace comobjs
