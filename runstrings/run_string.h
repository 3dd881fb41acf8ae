// A run-string entry: one launchable item of the catalogue (name, ID,
// ModuleID, Exe, Params, DisplayTitle, DisplayMessage, VuvedID), read
// through DIBraktRunString3 and loaded from and saved to one INI section by
// the property-map engine.
#pragma once

#include <cstddef>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/dispatch.h"
#include "kit/support_error_info.h"
#include "resources/string_ids.h"
#include "runstrings/find_keys.h"
#include "runstrings/prop_map.h"
#include "runstrings/run_string_fields.h"
#include "support/base_object.h"

namespace comobjs {

// An entry's map: a row for each field of runstrings/run_string_fields.h and
// the end row; offsets are taken from the start of the entry as handed to
// the engine.
constexpr size_t kRunStringMapRows = kRunStringFieldCount + 1;

// A field type's property-map code and count.
constexpr LONG PropTypeOf(RunStringFieldType type) noexcept {
    return type == RunStringFieldType::Number ? PROP_TYPE_NUMBERS : PROP_TYPE_TEXT;
}
constexpr LONG PropCountOf(RunStringFieldType type) noexcept { return type == RunStringFieldType::Number ? 1 : 0; }

template <class T, const CLSID* pclsid>
class CBraktRunStringImpl
    : public IOrvexPropStorage,
      public COrvexBaseObject,
      public IOrvexNamedObject,
      public ISupportErrorInfo,
      public IRunStringFindKeys,
      public kit::IDispatchImpl<T, DIBraktRunString3>,
      public kit::CComCoClass<T, pclsid> {
    KIT_BEGIN_INTERFACE_TABLE(CBraktRunStringImpl)
    KIT_INTERFACE(DIBraktRunString3)  // and DIBraktRunString2, DIBraktRunString, IDispatch
    KIT_INTERFACE(IOrvexPropStorage)
    KIT_INTERFACE(IOrvexNamedObject)
    KIT_INTERFACE(ISupportErrorInfo)
    KIT_INTERFACE(IRunStringFindKeys)
    KIT_END_INTERFACE_TABLE()

public:
    // The primary table's own operation, right after IniSave and IniLoad
    // (slot 5 of IOrvexPropStorage's table; a binary contract that callers
    // reach by position, checked by in_process_test and binary_contract_test):
    // the map shared by every entry of both classes.
    virtual const PROP_MAP_ENTRY* GetPropMap() noexcept {
        static const MapRows rows = BuildMap(this);
        return rows.rows;
    }

    CBraktRunStringImpl() noexcept { idsTypeName = IDS_RUNSTRING; }
    ~CBraktRunStringImpl() {
        // The texts the entry owns; the name is the base's to free.
#define COMOBJS_FREE_TEXT(ids, type, member, getter) COMOBJS_FIELD_IF_##type##_Text(SysFreeString(member);)
        COMOBJS_RUN_STRING_OWN_FIELDS(COMOBJS_FREE_TEXT)
#undef COMOBJS_FREE_TEXT
    }

    // Named "RunString" before the first interface is handed out.
    HRESULT FinalConstruct() noexcept {
        LoadInitialName();
        return S_OK;
    }
    // Final construction of an entry that a collection creates to load it
    // at once (LoadInScope): the load gives the name, so the initial one
    // is only made when the load leaves none.
    HRESULT FinalConstructToLoad() noexcept { return S_OK; }

    // IOrvexPropStorage
    STDMETHOD(IniSave)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override {
        return IniSavePropMap(static_cast<const void*>(this), GetPropMap(), idsTypeName,
                              kit::Module().GetResourceInstance(), lIndex, bstrSection, bstrFileName);
    }
    STDMETHOD(IniLoad)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override {
        const HRESULT hr = IniLoadPropMap(static_cast<void*>(this), GetPropMap(), idsTypeName,
                                          kit::Module().GetResourceInstance(), lIndex, bstrSection, bstrFileName);
        findKeys_.Changed();
        return hr;
    }
    // IniLoad in the caller's profile scope, with the file and section
    // names `load` composed for every entry of the collection: how a
    // collection loads the entries it creates (with FinalConstructToLoad),
    // so that its load opens one scope.
    HRESULT LoadInScope(PropMapLoad& load, LONG lIndex) noexcept {
        const HRESULT hr = load.Load(static_cast<void*>(this), GetPropMap(), idsTypeName, lIndex);
        if (!name_) LoadInitialName();
        findKeys_.Changed();
        return hr;
    }

    // IOrvexNamedObject, forwarded to the base; a new name is news for the
    // finds.
    STDMETHOD(GetName)(BSTR* pVal) override { return COrvexBaseObject::GetName(pVal); }
    STDMETHOD(PutName)(BSTR newVal) override {
        const HRESULT hr = COrvexBaseObject::PutName(newVal);
        findKeys_.Changed();
        return hr;
    }

    // IRunStringFindKeys
    STDMETHOD_(LONG, FindKeyID)() override { return ID; }
    STDMETHOD_(BSTR, FindKeyName)() override { return name_; }
    STDMETHOD_(void, WatchFindKeys)() override { findKeys_.Watch(); }

    // ISupportErrorInfo
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return kit::SupportsErrorInfo<DIBraktRunString, IOrvexPropStorage>(riid);
    }

    // DIBraktRunString3 and its ancestors
    STDMETHOD(get_Name)(BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        return COrvexBaseObject::GetName(pVal);
    }
#define COMOBJS_FIELD_GETTER(ids, type, member, getter)                                             \
    COMOBJS_FIELD_IF_##type##_Number(STDMETHOD(getter)(LONG * pVal) override { return GetNumber(member, pVal); }) \
    COMOBJS_FIELD_IF_##type##_Text(STDMETHOD(getter)(BSTR * pVal) override { return GetText(member, pVal); })
    COMOBJS_RUN_STRING_OWN_FIELDS(COMOBJS_FIELD_GETTER)
#undef COMOBJS_FIELD_GETTER

    // The numbers, then the texts, each in table order: the declaration
    // order of the entry's members (ID, ModuleID, VuvedID, Exe, Params,
    // DisplayTitle, DisplayMessage), which the map's offsets show.
#define COMOBJS_NUMBER_MEMBER(ids, type, member, getter) COMOBJS_FIELD_IF_##type##_Number(LONG member = 0;)
#define COMOBJS_TEXT_MEMBER(ids, type, member, getter) COMOBJS_FIELD_IF_##type##_Text(BSTR member = nullptr;)
    COMOBJS_RUN_STRING_OWN_FIELDS(COMOBJS_NUMBER_MEMBER)
    COMOBJS_RUN_STRING_OWN_FIELDS(COMOBJS_TEXT_MEMBER)
#undef COMOBJS_NUMBER_MEMBER
#undef COMOBJS_TEXT_MEMBER

private:
    FindKeysWatch findKeys_;

    struct MapRows {
        PROP_MAP_ENTRY rows[kRunStringMapRows];
    };

    // Offsets measured on an entry: the class is not standard-layout, so
    // offsetof does not apply, but member positions are the same in every
    // instance.
    static MapRows BuildMap(CBraktRunStringImpl* self) noexcept {
        const char* start = reinterpret_cast<const char*>(self);
        auto at = [start](const void* member) {
            return static_cast<size_t>(static_cast<const char*>(member) - start);
        };
#define COMOBJS_MAP_ROW(ids, type, member, getter) \
    {ids, PropTypeOf(RunStringFieldType::type), PropCountOf(RunStringFieldType::type), at(&self->member)},
        return MapRows{{
            COMOBJS_RUN_STRING_FIELDS(COMOBJS_MAP_ROW){0, 0, 0, 0},
        }};
#undef COMOBJS_MAP_ROW
    }

    static HRESULT GetNumber(LONG value, LONG* pVal) noexcept {
        if (!pVal) return E_POINTER;
        *pVal = value;
        return S_OK;
    }
    static HRESULT GetText(BSTR value, BSTR* pVal) noexcept {
        if (!pVal) return E_POINTER;
        bool ok = true;
        *pVal = kit::CopyBstrExact(value, &ok);
        return ok ? S_OK : E_OUTOFMEMORY;
    }
};

class CBraktRunString : public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
                        public CBraktRunStringImpl<CBraktRunString, &CLSID_BraktRunString> {
public:
    using CBraktRunStringImpl<CBraktRunString, &CLSID_BraktRunString>::FinalConstruct;
};

// The entries a COB collection loads. Same bases and arguments as
// CBraktRunString, so both class objects create CBraktRunString and nothing
// outside the entry can tell the two apart.
class CBraktRunStringCOB : public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
                           public CBraktRunStringImpl<CBraktRunString, &CLSID_BraktRunString> {
public:
    using CBraktRunStringImpl<CBraktRunString, &CLSID_BraktRunString>::FinalConstruct;
};

}  // namespace comobjs
