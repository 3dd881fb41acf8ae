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

struct CollectionValues {
    WideString name;
    std::vector<EntryValues> entries;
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
