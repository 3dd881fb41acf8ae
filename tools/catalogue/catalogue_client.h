// The catalogue as any client of the module sees it: collections loaded and
// saved through IOrvexPropStorage, entries read through DIBraktRunString3.
#pragma once

#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "tools/catalogue/collection_source.h"
#include "tools/catalogue/text_codec.h"

namespace catalogue {

// The eight values of one entry, as its getters give them.
struct EntryValues {
    WideString name;
    LONG id = 0;
    LONG moduleId = 0;
    LONG vuvedId = 0;
    WideString exe;
    WideString params;
    WideString displayTitle;
    WideString displayMessage;
};

// The keys of an entry, in the order the module saves them.
enum class EntryKey { Name, ID, ModuleID, Exe, Params, DisplayTitle, DisplayMessage, VuvedID };
constexpr EntryKey kEntryKeys[] = {EntryKey::Name,   EntryKey::ID,           EntryKey::ModuleID,
                                   EntryKey::Exe,    EntryKey::Params,       EntryKey::DisplayTitle,
                                   EntryKey::DisplayMessage, EntryKey::VuvedID};
const char* KeyName(EntryKey key);
bool IsTextKey(EntryKey key);
const WideString& TextOf(const EntryValues& entry, EntryKey key);
WideString& TextOf(EntryValues& entry, EntryKey key);
LONG NumberOf(const EntryValues& entry, EntryKey key);
LONG& NumberOf(EntryValues& entry, EntryKey key);
bool SameValue(const EntryValues& a, const EntryValues& b, EntryKey key);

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
