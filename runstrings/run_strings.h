// Run-string collections: an ordered list of entries, searched by ID or by
// name, loaded from and saved to INI files as a whole (prop_storage.h).
//
// CBraktRunStrings and CBraktRunStringsCOB differ in two points only: the
// class IDFindAll activates for its result (the collection's own CLSID) and
// the class of the entries IniLoad creates. NameFindAll gives a
// CBraktRunStrings for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/collection.h"
#include "kit/com_ptr.h"
#include "kit/dispatch.h"
#include "kit/support_error_info.h"
#include "kit/variant.h"
#include "runstrings/find_index.h"
#include "runstrings/prop_map.h"
#include "runstrings/prop_storage.h"
#include "resources/string_ids.h"
#include "runstrings/run_string.h"

namespace comobjs {

// A new, empty CBraktRunStrings made in this module, without COM activation.
HRESULT CreateRunStrings(DIBraktRunStrings2** out) noexcept;

namespace run_strings_detail {

// `bstrName` up to its first NUL (a copy where it has one), an empty text
// for null names, compared as VarBstrCmp does under the user's locale,
// case-sensitive.
class NameMatch {
public:
    explicit NameMatch(BSTR name) noexcept;
    bool ok() const noexcept { return wanted_ && empty_; }
    bool operator()(DIBraktRunString* entry) const noexcept;
    // The comparison of a name as an entry stores it.
    bool Matches(BSTR name) const noexcept;
    BSTR wanted() const noexcept { return wanted_; }

private:
    kit::UniqueBstr copy_;
    BSTR wanted_ = nullptr;
    BSTR empty_ = nullptr;  // shared, the module's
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
    // The finds answer from the index (find_index.h) where the list has one,
    // and walk the list where it has none; both give the same entries.
    STDMETHOD(IDFind)(LONG lID, IDispatch** ppdispRunString) override {
        if (index_.PrepareIDs(this->m_coll)) return HandOut(index_.FirstID(lID), ppdispRunString);
        return FindFirst(run_strings_detail::IdMatch{lID}, ppdispRunString);
    }
    STDMETHOD(NameFind)(BSTR bstrName, IDispatch** ppdispRunString) override {
        run_strings_detail::NameMatch match(bstrName);
        if (!match.ok()) return E_OUTOFMEMORY;
        uint32_t at = FindIndex::kNone;
        if (index_.PrepareNames(this->m_coll)) {
            if (index_.SameTextChain(match.wanted(), at)) return HandOut(at, ppdispRunString);
            if (index_.FirstName(match.wanted(), at)) {
                while (at != FindIndex::kNone && !match.Matches(index_.NameAt(at))) at = index_.NextName(at);
                return HandOut(at, ppdispRunString);
            }
        }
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
        if (index_.PrepareIDs(this->m_coll)) {
            const uint32_t first = index_.FirstID(lID);
            return AddAll(first, [&](uint32_t at) { return index_.NextID(at); }, [](uint32_t) { return true; },
                          result, ppdispRunStrings);
        }
        return FindAll(run_strings_detail::IdMatch{lID}, result, ppdispRunStrings);
    }
    STDMETHOD(NameFindAll)(BSTR bstrName, IDispatch** ppdispRunStrings) override {
        if (ppdispRunStrings) *ppdispRunStrings = nullptr;
        run_strings_detail::NameMatch match(bstrName);
        if (!match.ok()) return E_OUTOFMEMORY;
        kit::ComPtr<DIBraktRunStrings2> result;
        RETURN_IF_FAILED(CreateRunStrings(result.put()));
        uint32_t first = FindIndex::kNone;
        if (index_.PrepareNames(this->m_coll)) {
            const auto next = [&](uint32_t at) { return index_.NextName(at); };
            if (index_.SameTextChain(match.wanted(), first))
                return AddAll(first, next, [](uint32_t) { return true; }, result, ppdispRunStrings);
            if (index_.FirstName(match.wanted(), first))
                return AddAll(first, next, [&](uint32_t at) { return match.Matches(index_.NameAt(at)); }, result,
                              ppdispRunStrings);
        }
        return FindAll(match, result, ppdispRunStrings);
    }
    STDMETHOD(Add)(IDispatch* pdispRunString) override {
        if (!pdispRunString) return E_FAIL;
        kit::ComPtr<DIBraktRunString> entry;
        if (FAILED(pdispRunString->QueryInterface(IID_DIBraktRunString, entry.put_void())) || !entry) return E_FAIL;
        // The list holds the pointer passed in, not the one the query gave.
        RETURN_IF_FAILED(kit::AppendDispatch(this->m_coll, pdispRunString));
        index_.Appended(this->m_coll);
        return S_OK;
    }

    // IOrvexPropStorage::IniLoad replaces the list: the index goes with it.
    STDMETHOD(IniLoad)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override {
        index_.Reset();
        const HRESULT hr = StorageBase::IniLoad(bstrFileName, bstrSection, lIndex);
        index_.Reset();
        return hr;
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

    // The element at `at` to the caller, as a walk's match would be.
    HRESULT HandOut(uint32_t at, IDispatch** out) noexcept {
        if (at == FindIndex::kNone) return E_FAIL;
        if (out) {
            IDispatch* stored = this->m_coll[at].get()->pdispVal;
            stored->AddRef();
            *out = stored;
        }
        return S_OK;
    }

    // Adds the elements of an index chain that `matches` accepts to
    // `result`, as FindAll does. They are taken from the list first: the
    // result's Add is a call out, which must not meet the index half-read.
    template <class Next, class Matches>
    HRESULT AddAll(uint32_t first, Next&& next, Matches&& matches, kit::ComPtr<DIBraktRunStrings2>& result,
                   IDispatch** out) noexcept {
        std::vector<kit::ComPtr<IDispatch>> found;
        HRESULT hr = kit::Guard([&] {
            for (uint32_t at = first; at != FindIndex::kNone; at = next(at)) {
                if (matches(at)) found.emplace_back(this->m_coll[at].get()->pdispVal);
            }
            return S_OK;
        });
        for (size_t i = 0; SUCCEEDED(hr) && i < found.size(); ++i) {
            if (result->Add(found[i].get()) == E_OUTOFMEMORY) hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            if (out) *out = nullptr;
            return hr;
        }
        if (out) *out = result.detach();
        return found.empty() ? E_FAIL : S_OK;
    }

    FindIndex index_;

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
