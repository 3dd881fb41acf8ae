#include "tools/catalogue/catalogue_client.h"

#include <cstdio>

#include "kit/variant.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/module_strings.h"
#include "tools/catalogue/system_text.h"

namespace catalogue {

const char* KeyName(EntryKey key) {
    switch (key) {
        case EntryKey::Name: return "Name";
        case EntryKey::ID: return "ID";
        case EntryKey::ModuleID: return "ModuleID";
        case EntryKey::Exe: return "Exe";
        case EntryKey::Params: return "Params";
        case EntryKey::DisplayTitle: return "DisplayTitle";
        case EntryKey::DisplayMessage: return "DisplayMessage";
        case EntryKey::VuvedID: return "VuvedID";
    }
    return "";
}

bool IsTextKey(EntryKey key) { return key != EntryKey::ID && key != EntryKey::ModuleID && key != EntryKey::VuvedID; }

WideString& TextOf(EntryValues& entry, EntryKey key) {
    switch (key) {
        case EntryKey::Exe: return entry.exe;
        case EntryKey::Params: return entry.params;
        case EntryKey::DisplayTitle: return entry.displayTitle;
        case EntryKey::DisplayMessage: return entry.displayMessage;
        default: return entry.name;
    }
}

const WideString& TextOf(const EntryValues& entry, EntryKey key) {
    return TextOf(const_cast<EntryValues&>(entry), key);
}

LONG& NumberOf(EntryValues& entry, EntryKey key) {
    switch (key) {
        case EntryKey::ModuleID: return entry.moduleId;
        case EntryKey::VuvedID: return entry.vuvedId;
        default: return entry.id;
    }
}

LONG NumberOf(const EntryValues& entry, EntryKey key) { return NumberOf(const_cast<EntryValues&>(entry), key); }

bool SameValue(const EntryValues& a, const EntryValues& b, EntryKey key) {
    return IsTextKey(key) ? TextOf(a, key) == TextOf(b, key) : NumberOf(a, key) == NumberOf(b, key);
}

std::string CollectionSectionName(const std::string& prefix, LONG index) {
    return comobjs::catalogue_format::SectionName(prefix, kCollectionType, index);
}

namespace {

HRESULT PlaceArguments(const CollectionPlace& place, kit::UniqueBstr& file, kit::UniqueBstr& prefix,
                       std::string& error) {
    WideString widePrefix;
    if (!Utf8ToWide(place.prefix, widePrefix)) {
        error = "the prefix is not UTF-8";
        return E_INVALIDARG;
    }
    file = NarrowBstr(place.file);
    prefix = MakeBstr(widePrefix);
    if (!file || !prefix) {
        error = "out of memory";
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TextGetter(HRESULT (STDMETHODCALLTYPE DIBraktRunString3::*getter)(BSTR*), DIBraktRunString3* entry,
                   WideString& out, const char* what, std::string& error) {
    kit::UniqueBstr text;
    HRESULT hr = (entry->*getter)(text.put());
    if (FAILED(hr)) {
        error = CallFailure(what, hr);
        return hr;
    }
    out = FromBstr(text.get());
    return S_OK;
}

HRESULT NumberGetter(HRESULT (STDMETHODCALLTYPE DIBraktRunString::*getter)(LONG*), DIBraktRunString3* entry,
                     LONG& out, const char* what, std::string& error) {
    HRESULT hr = (entry->*getter)(&out);
    if (FAILED(hr)) error = CallFailure(what, hr);
    return hr;
}

}  // namespace

HRESULT LoadCollection(CollectionSource& source, const CollectionPlace& place,
                       kit::ComPtr<DIBraktRunStrings2>& collection, std::string& error) {
    HRESULT hr = source.CreateCollection(place.cob, collection);
    if (FAILED(hr)) {
        error = "cannot create a run-string collection from " + source.Describe() + ": " +
                CallFailure("CreateInstance", hr);
        return hr;
    }
    return IniLoadInto(collection.get(), place, error);
}

namespace {

// IniLoad or IniSave of `collection` at `place`, with the failure in words.
HRESULT Persist(DIBraktRunStrings2* collection, const CollectionPlace& place,
                HRESULT (STDMETHODCALLTYPE IOrvexPropStorage::*call)(BSTR, BSTR, LONG), const char* name,
                std::string& error) {
    kit::UniqueBstr file, prefix;
    HRESULT hr = PlaceArguments(place, file, prefix, error);
    if (FAILED(hr)) return hr;
    kit::ComPtr<IOrvexPropStorage> storage;
    hr = collection->QueryInterface(IID_IOrvexPropStorage, storage.put_void());
    if (FAILED(hr)) {
        error = "the collection does not answer IOrvexPropStorage";
        return hr;
    }
    hr = (storage.get()->*call)(file.get(), prefix.get(), place.index);
    if (FAILED(hr)) error = CallFailure(name, hr);
    return hr;
}

}  // namespace

HRESULT IniLoadInto(DIBraktRunStrings2* collection, const CollectionPlace& place, std::string& error) {
    return Persist(collection, place, &IOrvexPropStorage::IniLoad, "IniLoad", error);
}

HRESULT SaveCollection(DIBraktRunStrings2* collection, const CollectionPlace& place, std::string& error) {
    return Persist(collection, place, &IOrvexPropStorage::IniSave, "IniSave", error);
}

HRESULT ReadEntry(IDispatch* dispatch, EntryValues& values, std::string& error) {
    kit::ComPtr<DIBraktRunString3> entry;
    HRESULT hr = dispatch ? dispatch->QueryInterface(IID_DIBraktRunString3, entry.put_void()) : E_POINTER;
    if (FAILED(hr)) {
        error = "an element does not answer DIBraktRunString3";
        return hr;
    }
    if (FAILED(hr = TextGetter(&DIBraktRunString3::get_Name, entry.get(), values.name, "Name", error)) ||
        FAILED(hr = NumberGetter(&DIBraktRunString::get_ID, entry.get(), values.id, "ID", error)) ||
        FAILED(hr = NumberGetter(&DIBraktRunString::get_ModuleID, entry.get(), values.moduleId, "ModuleID", error)) ||
        FAILED(hr = TextGetter(&DIBraktRunString3::get_Exe, entry.get(), values.exe, "Exe", error)) ||
        FAILED(hr = TextGetter(&DIBraktRunString3::get_Params, entry.get(), values.params, "Params", error)) ||
        FAILED(hr = TextGetter(&DIBraktRunString3::get_DisplayTitle, entry.get(), values.displayTitle,
                               "DisplayTitle", error)) ||
        FAILED(hr = TextGetter(&DIBraktRunString3::get_DisplayMessage, entry.get(), values.displayMessage,
                               "DisplayMessage", error))) {
        return hr;
    }
    hr = entry->get_VuvedID(&values.vuvedId);
    if (FAILED(hr)) error = CallFailure("VuvedID", hr);
    return hr;
}

HRESULT ReadCollection(DIBraktRunStrings2* collection, CollectionValues& values, std::string& error) {
    values = CollectionValues();
    kit::UniqueBstr name;
    HRESULT hr = collection->get_Name(name.put());
    if (FAILED(hr)) {
        error = CallFailure("Name", hr);
        return hr;
    }
    values.name = FromBstr(name.get());
    LONG count = 0;
    hr = collection->get_Count(&count);
    if (FAILED(hr)) {
        error = CallFailure("Count", hr);
        return hr;
    }
    for (LONG i = 1; i <= count; ++i) {
        kit::UniqueVariant item;
        hr = collection->get_Item(i, item.put());
        if (FAILED(hr)) {
            error = CallFailure("Item", hr);
            return hr;
        }
        if (item->vt != VT_DISPATCH) {
            error = "Item(" + std::to_string(i) + ") is not an object";
            return E_UNEXPECTED;
        }
        EntryValues entry;
        hr = ReadEntry(item->pdispVal, entry, error);
        if (FAILED(hr)) return hr;
        values.entries.push_back(std::move(entry));
    }
    return S_OK;
}

}  // namespace catalogue
