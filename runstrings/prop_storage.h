// Persistence of a run-string collection as a whole: its own section holds
// "Name" and "Count"; entry i lives in the section that the entry composes
// from the collection's section, its type name and i.
//
//   IOrvexPersistHooks         the nine persistence hooks.
//   IOrvexPropStorageBaseImpl  Name, IOrvexNamedObject and IniSave.
//   IOrvexPropStorageImpl      IniLoad, which creates entries of EntryClass.
//
// Both operations run inside one ProfileScope: the file is parsed once for a
// whole load and written once for a whole save (on systems whose profile
// functions write through, the scope does nothing).
#pragma once

#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/collection.h"
#include "kit/com_ptr.h"
#include "kit/hresult.h"
#include "kit/module.h"
#include "kit/object_wrappers.h"
#include "kit/variant.h"
#include "runstrings/prop_map.h"
#include "support/base_object.h"
#include "support/catalogue_format.h"
#include "platform/profile_scope.h"
#include "platform/windows_api.h"

namespace comobjs {
namespace collection_io {

// The narrow file name and the collection's section (before redirection),
// composed from the prefix, the type name `idsTypeName` and the index.
// S_OK or E_OUTOFMEMORY.
HRESULT ComposeSection(BSTR fileName, BSTR sectionPrefix, LONG index, UINT idsTypeName, std::string& file,
                       std::string& section) noexcept;

// "Name": the name as narrow text with its line breaks in their stored form
// (text_values.h), or, for a null name, the key removed.
// Failures of the write come back as HRESULTs.
HRESULT WriteName(const std::string& section, BSTR name, const std::string& file) noexcept;
// "Count" in decimal.
HRESULT WriteCount(const std::string& section, LONG count, const std::string& file) noexcept;

// The section to read from: the non-empty "SameAs" of `section`, else itself.
HRESULT ResolveSection(const std::string& section, const std::string& file, std::string& resolved) noexcept;
// "Name" as a new BSTR: cut at a NUL, its stored line-break bytes restored;
// a copy of the current name when the key is missing (the empty text rather
// than null for a null name). S_OK or E_OUTOFMEMORY.
HRESULT ReadName(const std::string& section, BSTR current, const std::string& file, BSTR* name) noexcept;
// "Count" as an integer, 0 when missing. A Count above the entries any file
// can sensibly describe is refused as catalogue_format::CheckCount says:
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) and *count 0.
HRESULT ReadCount(const std::string& section, const std::string& file, LONG* count) noexcept;

// Wide form of narrow text as a new BSTR; nullptr when memory is short.
BSTR NewWideBstr(const std::string& text) noexcept;

}  // namespace collection_io

// The nine persistence hooks with their default behaviour; neither
// collection class overrides one, and callers ignore their results.
//
// Binary contract: in the table that DIBraktRunStrings2 callers hold, the
// hooks take the nine slots right after the interface's last member (16 to
// 24), in this order. They are declared on a class of their own directly
// over the collection base, so that no operation of the storage class comes
// before them (its overriders of other bases' members take slots of this
// table too); binary_contract_test checks the slots.
template <class CollectionBase, class EntryClass>
class IOrvexPersistHooks : public CollectionBase {
public:
    virtual HRESULT BeginPersist() { return S_OK; }
    virtual HRESULT EndPersist() { return S_OK; }
    virtual HRESULT PreLoadItem(EntryClass* entry) { return S_OK; }
    virtual HRESULT PostLoadItem(EntryClass* entry) { return S_OK; }
    virtual HRESULT PreLoad(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) { return S_OK; }
    virtual HRESULT PreSave(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) { return S_OK; }
    virtual HRESULT PostLoad(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) { return S_OK; }
    virtual HRESULT PostSave(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) { return S_OK; }
    // Appends a copy of `item` and clears the argument.
    virtual HRESULT AddLoadedItem(VARIANT item) {
        const HRESULT hr = kit::Guard([&] {
            this->m_coll.emplace_back();
            const HRESULT copied = kit::CopyVariantItem(this->m_coll.back().get(), &item);
            if (FAILED(copied)) this->m_coll.pop_back();
            return copied;
        });
        VariantClear(&item);
        return hr;
    }
};

template <class CollectionBase, class EntryClass>
class IOrvexPropStorageBaseImpl : public IOrvexPersistHooks<CollectionBase, EntryClass>,
                                  public COrvexBaseObject,
                                  public IOrvexNamedObject,
                                  public IOrvexPropStorage {
public:
    using Entry = EntryClass;

    // DIBraktRunStrings::Name
    STDMETHOD(get_Name)(BSTR* pVal) override { return COrvexBaseObject::GetName(pVal); }

    // IOrvexNamedObject
    COMOBJS_NAMED_OBJECT_FORWARDERS()

    // IOrvexPropStorage::IniSave: "Name", "Count" = 0, every entry in list
    // order, then "Count" = the number of entries written. An entry that
    // fails does not use up its position; the result is that of the last
    // entry handled. An element without IOrvexPropStorage ends the loop.
    STDMETHOD(IniSave)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override {
        return RunPersist(&Hooks::PreSave, &Hooks::PostSave, true, bstrFileName, bstrSection, lIndex,
                          [&] { return SaveAll(bstrFileName, bstrSection, lIndex); });
    }

protected:
    using Hooks = IOrvexPersistHooks<CollectionBase, EntryClass>;
    using Hook = HRESULT (Hooks::*)(BSTR, BSTR, LONG);

    // A whole save or load: BeginPersist and `pre`, then `body` in one
    // ProfileScope, then `post` and EndPersist. With `commits`, a failed
    // commit is the result when `body` succeeded.
    template <class Body>
    HRESULT RunPersist(Hook pre, Hook post, bool commits, BSTR bstrFileName, BSTR bstrSection, LONG lIndex,
                       Body body) noexcept {
        this->BeginPersist();
        (this->*pre)(bstrFileName, bstrSection, lIndex);
        HRESULT hr;
        {
            ProfileScope scope;
            hr = body();
            const HRESULT committed = scope.Commit();
            if (commits && SUCCEEDED(hr) && FAILED(committed)) hr = committed;
        }
        (this->*post)(bstrFileName, bstrSection, lIndex);
        this->EndPersist();
        return hr;
    }

private:
    HRESULT SaveAll(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) noexcept {
        std::string file;
        std::string section;
        RETURN_IF_FAILED(
            collection_io::ComposeSection(bstrFileName, bstrSection, lIndex, this->idsTypeName, file, section));
        RETURN_IF_FAILED(collection_io::WriteName(section, this->name_, file));
        RETURN_IF_FAILED(collection_io::WriteCount(section, 0, file));
        if (this->m_coll.empty()) return S_OK;

        kit::UniqueBstr entryPrefix = kit::UniqueBstr::attach(collection_io::NewWideBstr(section));
        RETURN_IF_NULL_ALLOC(entryPrefix.get());
        HRESULT hr = S_OK;
        LONG written = 0;
        // The list is looked up again for every element: an entry's save may
        // run code that changes it.
        for (size_t i = 0; i < this->m_coll.size(); ++i) {
            kit::UniqueVariant element;
            RETURN_IF_FAILED(element.copy_from(this->m_coll[i].get()));
            kit::ComPtr<IOrvexPropStorage> storage;
            hr = QueryStorage(*element.get(), storage);
            if (FAILED(hr)) break;
            const HRESULT saved = storage->IniSave(bstrFileName, entryPrefix.get(), written);
            if (SUCCEEDED(saved)) {
                if (saved != S_FALSE) ++written;
                hr = S_OK;
            } else {
                hr = saved;
            }
        }
        const HRESULT counted = collection_io::WriteCount(section, written, file);
        return FAILED(hr) ? hr : counted;
    }

    static HRESULT QueryStorage(const VARIANT& element, kit::ComPtr<IOrvexPropStorage>& storage) noexcept {
        IUnknown* p = nullptr;
        if (element.vt == VT_DISPATCH)
            p = element.pdispVal;
        else if (element.vt == VT_UNKNOWN)
            p = element.punkVal;
        if (!p) return E_NOINTERFACE;
        return p->QueryInterface(IID_IOrvexPropStorage, storage.put_void());
    }
};

template <class CollectionBase, class EntryClass>
class IOrvexPropStorageImpl : public IOrvexPropStorageBaseImpl<CollectionBase, EntryClass> {
public:
    // IOrvexPropStorage::IniLoad: follows "SameAs" once, takes "Name" (the
    // current name when the key is missing) and "Count", empties the list and
    // loads Count new entries of EntryClass from beneath the section read.
    // The result is that of the last entry handled; a failing entry ends the
    // load, and the entries loaded before it stay.
    STDMETHOD(IniLoad)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override {
        using Hooks = typename IOrvexPropStorageImpl::Hooks;
        return this->RunPersist(&Hooks::PreLoad, &Hooks::PostLoad, false, bstrFileName, bstrSection, lIndex,
                                [&] { return LoadAll(bstrFileName, bstrSection, lIndex); });
    }

private:
    HRESULT LoadAll(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) noexcept {
        std::string file;
        std::string section;
        RETURN_IF_FAILED(
            collection_io::ComposeSection(bstrFileName, bstrSection, lIndex, this->idsTypeName, file, section));
        std::string resolved;
        RETURN_IF_FAILED(collection_io::ResolveSection(section, file, resolved));

        BSTR name = nullptr;
        RETURN_IF_FAILED(collection_io::ReadName(resolved, this->name_, file, &name));
        SysFreeString(this->name_);
        this->name_ = name;

        LONG count = 0;
        const HRESULT counted = collection_io::ReadCount(resolved, file, &count);
        this->m_coll.clear();
        if (FAILED(counted)) return counted;
        const LONG entries = catalogue_format::EntriesLoaded(count);
        if (entries == 0) return S_OK;
        RETURN_IF_FAILED(kit::Guard([&] {
            this->m_coll.reserve(static_cast<size_t>(entries));
            return S_OK;
        }));

        kit::UniqueBstr entryPrefix = kit::UniqueBstr::attach(collection_io::NewWideBstr(resolved));
        RETURN_IF_NULL_ALLOC(entryPrefix.get());
        PropMapLoad load(kit::Module().GetResourceInstance(), entryPrefix.get(), bstrFileName);
        HRESULT hr = S_OK;
        for (LONG i = 0; i < entries; ++i) {
            kit::CComObject<EntryClass>* entry = nullptr;
            hr = kit::CComObject<EntryClass>::CreateInstance(
                &entry, [](EntryClass& created) { return created.FinalConstructToLoad(); });
            if (FAILED(hr)) {
                if (hr == E_OUTOFMEMORY) break;
                continue;
            }
            this->PreLoadItem(entry);
            // The reference that keeps the entry while it loads, and that
            // the list's item is made of.
            IDispatch* dispatch = nullptr;
            hr = entry->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            if (FAILED(hr)) {
                delete entry;
                break;
            }
            // What the entry's IniLoad does, in this load's scope rather
            // than in one of its own.
            hr = entry->LoadInScope(load, i);
            if (FAILED(hr)) {
                dispatch->Release();
                break;
            }
            VARIANT item;
            VariantInit(&item);
            item.vt = VT_DISPATCH;
            item.pdispVal = dispatch;
            this->PostLoadItem(entry);
            // The list's copy becomes the entry's only lasting reference.
            const HRESULT added = this->AddLoadedItem(item);
            if (added == E_OUTOFMEMORY) {
                hr = added;
                break;
            }
        }
        return hr;
    }
};

}  // namespace comobjs
