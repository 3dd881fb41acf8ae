// Run-string collections: an ordered list of entries, searched by ID or by
// name, loaded from and saved to INI files as a whole (prop_storage.h).
//
// CBraktRunStrings and CBraktRunStringsCOB differ in two points only: the
// class IDFindAll activates for its result (the collection's own CLSID) and
// the class of the entries IniLoad creates. NameFindAll gives a
// CBraktRunStrings for both.
#pragma once

#include <cstddef>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/collection.h"
#include "kit/com_ptr.h"
#include "kit/dispatch.h"
#include "kit/support_error_info.h"
#include "kit/variant.h"
#include "runstrings/prop_map.h"
#include "runstrings/prop_storage.h"
#include "resources/string_ids.h"
#include "runstrings/run_string.h"

namespace comobjs {

// A new, empty CBraktRunStrings made in this module, without COM activation.
HRESULT CreateRunStrings(DIBraktRunStrings2** out) noexcept;

namespace run_strings_detail {

// Copies of `bstrName` up to its first NUL, and of an empty text for null
// names, compared as VarBstrCmp does under the user's locale, case-sensitive.
class NameMatch {
public:
    explicit NameMatch(BSTR name) noexcept;
    bool ok() const noexcept { return wanted_ && empty_; }
    bool operator()(DIBraktRunString* entry) const noexcept;

private:
    kit::UniqueBstr wanted_;
    kit::UniqueBstr empty_;
};

struct IdMatch {
    LONG id;
    bool operator()(DIBraktRunString* entry) const noexcept {
        LONG value = 0;
        return SUCCEEDED(entry->get_ID(&value)) && value == id;
    }
};

}  // namespace run_strings_detail

template <class T, const CLSID* pclsid, class StorageBase>
class CBraktRunStringsImpl : public ISupportErrorInfo,
                             public kit::IDispatchImpl<T, StorageBase, DIBraktRunStrings2>,
                             public kit::CComCoClass<T, pclsid> {
    KIT_BEGIN_INTERFACE_TABLE(CBraktRunStringsImpl)
    KIT_INTERFACE(DIBraktRunStrings2)  // and DIBraktRunStrings, IDispatch
    KIT_INTERFACE(IOrvexPropStorage)
    KIT_INTERFACE(IOrvexNamedObject)
    KIT_INTERFACE(ISupportErrorInfo)
    KIT_END_INTERFACE_TABLE()

public:
    // ISupportErrorInfo
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return kit::SupportsErrorInfo<DIBraktRunStrings, IOrvexPropStorage>(riid);
    }

    // The primary table's own operation, right after
    // InterfaceSupportsErrorInfo (slot 4 of ISupportErrorInfo's table; a
    // binary contract checked by binary_contract_test): one row, the
    // collection's name. The collection's persistence writes its name and
    // count itself.
    virtual const PROP_MAP_ENTRY* GetPropMap() noexcept {
        static const MapRows rows = BuildMap(this);
        return rows.rows;
    }

    CBraktRunStringsImpl() noexcept { this->idsTypeName = IDS_RUNSTRINGS; }

    // Named "RunStrings" before the first interface is handed out.
    HRESULT FinalConstruct() noexcept {
        this->LoadInitialName();
        return S_OK;
    }

    // DIBraktRunStrings
    STDMETHOD(IDFind)(LONG lID, IDispatch** ppdispRunString) override {
        return FindFirst(run_strings_detail::IdMatch{lID}, ppdispRunString);
    }
    STDMETHOD(NameFind)(BSTR bstrName, IDispatch** ppdispRunString) override {
        run_strings_detail::NameMatch match(bstrName);
        if (!match.ok()) return E_OUTOFMEMORY;
        return FindFirst(match, ppdispRunString);
    }

    // DIBraktRunStrings2
    STDMETHOD(IDFindAll)(LONG lID, IDispatch** ppdispRunStrings) override {
        kit::ComPtr<DIBraktRunStrings2> result;
        const HRESULT hr = CoCreateInstance(T::GetObjectCLSID(), nullptr, CLSCTX_ALL,
                                            IID_DIBraktRunStrings2, result.put_void());
        if (FAILED(hr) || !result) {
            if (ppdispRunStrings) *ppdispRunStrings = nullptr;
            return E_FAIL;
        }
        return FindAll(run_strings_detail::IdMatch{lID}, result, ppdispRunStrings);
    }
    STDMETHOD(NameFindAll)(BSTR bstrName, IDispatch** ppdispRunStrings) override {
        if (ppdispRunStrings) *ppdispRunStrings = nullptr;
        run_strings_detail::NameMatch match(bstrName);
        if (!match.ok()) return E_OUTOFMEMORY;
        kit::ComPtr<DIBraktRunStrings2> result;
        RETURN_IF_FAILED(CreateRunStrings(result.put()));
        return FindAll(match, result, ppdispRunStrings);
    }
    STDMETHOD(Add)(IDispatch* pdispRunString) override {
        if (!pdispRunString) return E_FAIL;
        kit::ComPtr<DIBraktRunString> entry;
        if (FAILED(pdispRunString->QueryInterface(IID_DIBraktRunString, entry.put_void())) || !entry) return E_FAIL;
        // The list holds the pointer passed in, not the one the query gave.
        return kit::AppendDispatch(this->m_coll, pdispRunString);
    }

private:
    struct MapRows {
        PROP_MAP_ENTRY rows[2];
    };

    // The offset is measured on an instance: the class is not standard-layout,
    // but the name sits at the same place in every one.
    static MapRows BuildMap(CBraktRunStringsImpl* self) noexcept {
        const char* start = reinterpret_cast<const char*>(self);
        const char* name = reinterpret_cast<const char*>(&self->name_);
        return MapRows{{
            {IDS_NAME, PROP_TYPE_TEXT, 0, static_cast<size_t>(name - start)},
            {0, 0, 0, 0},
        }};
    }

    // Walks the list from its first element; `visit(stored, entry)` returns
    // true to end the walk. An element that does not answer
    // DIBraktRunString ends it too. S_OK, or E_OUTOFMEMORY.
    template <class Match, class Visit>
    HRESULT Scan(const Match& match, Visit&& visit) noexcept {
        for (size_t i = 0; i < this->m_coll.size(); ++i) {
            kit::UniqueVariant element;
            RETURN_IF_FAILED(element.copy_from(this->m_coll[i].get()));
            if (element->vt != VT_DISPATCH || !element->pdispVal) break;
            kit::ComPtr<DIBraktRunString> entry;
            if (FAILED(element->pdispVal->QueryInterface(IID_DIBraktRunString, entry.put_void())) || !entry) break;
            if (match(entry.get())) {
                HRESULT hr = S_OK;
                if (visit(element->pdispVal, hr)) return hr;
                if (FAILED(hr)) return hr;
            }
        }
        return S_OK;
    }

    template <class Match>
    HRESULT FindFirst(const Match& match, IDispatch** out) noexcept {
        bool found = false;
        const HRESULT hr = Scan(match, [&](IDispatch* stored, HRESULT&) {
            found = true;
            if (out) {
                stored->AddRef();
                *out = stored;
            }
            return true;
        });
        if (FAILED(hr)) return hr;
        return found ? S_OK : E_FAIL;
    }

    // Adds every match to `result`, then hands `result` out (or releases it).
    template <class Match>
    HRESULT FindAll(const Match& match, kit::ComPtr<DIBraktRunStrings2>& result, IDispatch** out) noexcept {
        bool found = false;
        const HRESULT hr = Scan(match, [&](IDispatch* stored, HRESULT& status) {
            found = true;
            // Entries are shared with the new collection, never copied.
            if (result->Add(stored) == E_OUTOFMEMORY) status = E_OUTOFMEMORY;
            return false;
        });
        if (FAILED(hr)) {
            if (out) *out = nullptr;
            return hr;
        }
        if (out) *out = result.detach();
        return found ? S_OK : E_FAIL;
    }
};

class CBraktRunStrings
    : public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
      public CBraktRunStringsImpl<
          CBraktRunStrings, &CLSID_BraktRunStrings,
          IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunString>> {
public:
    using CBraktRunStringsImpl::FinalConstruct;
};

class CBraktRunStringsCOB
    : public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
      public CBraktRunStringsImpl<
          CBraktRunStringsCOB, &CLSID_BraktRunStringsCOB,
          IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunStringCOB>> {
public:
    using CBraktRunStringsImpl::FinalConstruct;
};

}  // namespace comobjs
