// The catalogue as any client of the module sees it: collections loaded and
// saved through IOrvexPropStorage, entries read through DIBraktRunString3.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "runstrings/run_string_fields.h"
#include "tools/catalogue/collection_source.h"
#include "tools/catalogue/text_codec.h"

namespace catalogue {

// An entry's field: its row in the one table of the entry's fields
// (runstrings/run_string_fields.h), which gives its key, its type and its
// getter. The table's order is the order a save writes the keys in.
using EntryKey = size_t;
constexpr size_t kFieldCount = comobjs::kRunStringFieldCount;

constexpr std::array<EntryKey, kFieldCount> MakeEntryKeys() {
    std::array<EntryKey, kFieldCount> keys{};
    for (size_t i = 0; i < kFieldCount; ++i) keys[i] = i;
    return keys;
}
constexpr std::array<EntryKey, kFieldCount> kEntryKeys = MakeEntryKeys();

constexpr EntryKey FieldOf(comobjs::StringId ids) {
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (comobjs::kRunStringFields[i].ids == ids) return i;
    }
    return kFieldCount;
}
constexpr EntryKey kNameField = FieldOf(comobjs::IDS_NAME);
constexpr EntryKey kIdField = FieldOf(comobjs::IDS_ID);
static_assert(kNameField < kFieldCount && kIdField < kFieldCount, "the entry has a Name and an ID");

constexpr bool IsTextKey(EntryKey key) { return comobjs::kRunStringFields[key].type == comobjs::RunStringFieldType::Text; }
constexpr const char* KeyName(EntryKey key) { return comobjs::kRunStringFields[key].key; }

// The order of the columns, the TSV fields and the JSON members: the name,
// the numbers, then the other texts, each in the table's order.
constexpr std::array<EntryKey, kFieldCount> MakeShownOrder() {
    std::array<EntryKey, kFieldCount> order{};
    size_t n = 0;
    order[n++] = kNameField;
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (!IsTextKey(i)) order[n++] = i;
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (IsTextKey(i) && i != kNameField) order[n++] = i;
    }
    return order;
}
constexpr std::array<EntryKey, kFieldCount> kShownOrder = MakeShownOrder();

// The values of one entry, as its getters give them: for each field its
// text or its number (the other stays empty).
struct EntryValues {
    WideString texts[kFieldCount];
    LONG numbers[kFieldCount] = {};
};

inline const WideString& TextOf(const EntryValues& entry, EntryKey key) { return entry.texts[key]; }
inline WideString& TextOf(EntryValues& entry, EntryKey key) { return entry.texts[key]; }
inline LONG NumberOf(const EntryValues& entry, EntryKey key) { return entry.numbers[key]; }
inline LONG& NumberOf(EntryValues& entry, EntryKey key) { return entry.numbers[key]; }
bool SameValue(const EntryValues& a, const EntryValues& b, EntryKey key);
// "Name, ID, ModuleID, ..." for messages.
std::string KeyList();

// How an entry is written in the file where that differs from its loaded
// values (UTF-8): a key's value as written after '=' (a reference, a
// remark, a hexadecimal number), and the section a SameAs names.
struct WrittenForms {
    std::vector<std::pair<EntryKey, std::string>> keys;
    std::string sameAs;
    bool hasSameAs = false;
};

struct CollectionValues {
    WideString name;
    std::vector<EntryValues> entries;
    // Beside the values when the file was read (export), or the document
    // gave them (import); empty otherwise.
    std::vector<WrittenForms> written;
    std::string sameAs;
    bool hasSameAs = false;
};

// Where a collection lives in a file: IniLoad's and IniSave's arguments.
struct CollectionPlace {
    std::string file;          // narrow, absolute
    std::string prefix = "^";  // UTF-8
    LONG index = -1;
    bool cob = false;
};

// The section the module composes for a collection at `place`.
std::string CollectionSectionName(const std::string& prefix, LONG index);

// Each returns S_OK or the failing HRESULT with `error` describing it.
HRESULT LoadCollection(CollectionSource& source, const CollectionPlace& place,
                       kit::ComPtr<DIBraktRunStrings2>& collection, std::string& error);
// IniLoad of an existing collection.
HRESULT IniLoadInto(DIBraktRunStrings2* collection, const CollectionPlace& place, std::string& error);
HRESULT SaveCollection(DIBraktRunStrings2* collection, const CollectionPlace& place, std::string& error);
HRESULT ReadCollection(DIBraktRunStrings2* collection, CollectionValues& values, std::string& error);
HRESULT ReadEntry(IDispatch* entry, EntryValues& values, std::string& error);

}  // namespace catalogue
