#include "tools/catalogue/catalogue_client.h"

#include <cstdio>

#include "kit/variant.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/system_text.h"

namespace catalogue {

bool SameValue(const EntryValues& a, const EntryValues& b, EntryKey key) {
    return IsTextKey(key) ? TextOf(a, key) == TextOf(b, key) : NumberOf(a, key) == NumberOf(b, key);
}

std::string KeyList() {
    std::string list;
    for (EntryKey key : kEntryKeys) list += (list.empty() ? "" : ", ") + std::string(KeyName(key));
    return list;
}

std::string CollectionSectionName(const std::string& prefix, LONG index) {
    return comobjs::catalogue_format::SectionName(prefix, comobjs::catalogue_format::kCollectionTypeName, index);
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
    for (EntryKey key : kEntryKeys) {
        const comobjs::RunStringField& field = comobjs::kRunStringFields[key];
        if (IsTextKey(key)) {
            kit::UniqueBstr text;
            hr = (entry.get()->*field.text)(text.put());
            if (SUCCEEDED(hr)) values.texts[key] = FromBstr(text.get());
        } else {
            hr = (entry.get()->*field.number)(&values.numbers[key]);
        }
        if (FAILED(hr)) {
            error = CallFailure(field.key, hr);
            return hr;
        }
    }
    return S_OK;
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
