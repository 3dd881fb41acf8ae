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
#include "support/base_object.h"
#include "runstrings/find_keys.h"
#include "runstrings/prop_map.h"

namespace comobjs {

// The eight rows of an entry's map and the end row; offsets are taken from
// the start of the entry as handed to the engine.
constexpr size_t kRunStringMapRows = 9;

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
    // The primary table's own operation, right after IniSave and IniLoad:
    // the map shared by every entry of both classes.
    virtual const PROP_MAP_ENTRY* GetPropMap() noexcept {
        static const MapRows rows = BuildMap(this);
        return rows.rows;
    }

    CBraktRunStringImpl() noexcept { idsTypeName = 118; }
    ~CBraktRunStringImpl() {
        SysFreeString(Exe);
        SysFreeString(Params);
        SysFreeString(DisplayTitle);
        SysFreeString(DisplayMessage);
    }

    // Named "RunString" before the first interface is handed out.
    HRESULT FinalConstruct() noexcept {
        LoadInitialName();
        return S_OK;
    }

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
    STDMETHOD(get_ID)(LONG* pVal) override { return GetNumber(ID, pVal); }
    STDMETHOD(get_ModuleID)(LONG* pVal) override { return GetNumber(ModuleID, pVal); }
    STDMETHOD(get_Exe)(BSTR* pVal) override { return GetText(Exe, pVal); }
    STDMETHOD(get_Params)(BSTR* pVal) override { return GetText(Params, pVal); }
    STDMETHOD(get_DisplayTitle)(BSTR* pVal) override { return GetText(DisplayTitle, pVal); }
    STDMETHOD(get_DisplayMessage)(BSTR* pVal) override { return GetText(DisplayMessage, pVal); }
    STDMETHOD(get_VuvedID)(LONG* pVal) override { return GetNumber(VuvedID, pVal); }

    LONG ID = 0;
    LONG ModuleID = 0;
    LONG VuvedID = 0;
    BSTR Exe = nullptr;
    BSTR Params = nullptr;
    BSTR DisplayTitle = nullptr;
    BSTR DisplayMessage = nullptr;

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
        return MapRows{{
            {112, PROP_TYPE_TEXT, 0, at(self->NameSlot())},
            {110, PROP_TYPE_NUMBERS, 1, at(&self->ID)},
            {119, PROP_TYPE_NUMBERS, 1, at(&self->ModuleID)},
            {120, PROP_TYPE_TEXT, 0, at(&self->Exe)},
            {121, PROP_TYPE_TEXT, 0, at(&self->Params)},
            {122, PROP_TYPE_TEXT, 0, at(&self->DisplayTitle)},
            {123, PROP_TYPE_TEXT, 0, at(&self->DisplayMessage)},
            {124, PROP_TYPE_NUMBERS, 1, at(&self->VuvedID)},
            {0, 0, 0, 0},
        }};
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
