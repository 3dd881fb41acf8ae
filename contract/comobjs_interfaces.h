// C++ declarations of the module's interfaces, record and GUID constants.
// Slot orders match the type library built from comobjs.idl; the contract
// test checks both against each other on Windows and against the dispatch
// metadata on every target.
#pragma once

#include "kit/interface_traits.h"
#include "platform/windows_api.h"

#define COMOBJS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) EXTERN_C const GUID name;
#include "contract/guids.inc"
#undef COMOBJS_GUID

// One component a collector is to create. 72 bytes on 32-bit Windows.
#pragma pack(push, 4)
struct _OBJECT_COLLECTION_DATA {
    WCHAR wcObjName[30];
    UINT idsObjectName;
    GUID* pclsidObject;
    GUID* piidObject;
};
#pragma pack(pop)

struct IOrvexNamedObject : IUnknown {
    STDMETHOD(GetName)(BSTR* pVal) = 0;
    STDMETHOD(PutName)(BSTR newVal) = 0;
};

struct IOrvexPropStorage : IUnknown {
    STDMETHOD(IniSave)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) = 0;
    STDMETHOD(IniLoad)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) = 0;
};

struct IOrvexCollectorInit : IUnknown {
    STDMETHOD(CreateComponents)(INT sListSize, _OBJECT_COLLECTION_DATA* pObjectList, LONG* plVal) = 0;
};

struct IOrvexDeviceObject : IUnknown {
    STDMETHOD(GetRootObject)(GUID* riid, void** ppIRoot) = 0;
    STDMETHOD(PutRootObject)(IUnknown* pUnkDevice) = 0;
    STDMETHOD(GetDescObject)(GUID* riid, void** ppIDesc) = 0;
    STDMETHOD(PutDescObject)(IUnknown* pUnkCtxDesc) = 0;
    STDMETHOD(GetIOObject)(GUID* riid, void** ppIIO) = 0;
    STDMETHOD(PutIOObject)(IUnknown* pUnkDeviceIO) = 0;
    STDMETHOD(UpdateInterfaces)(IUnknown* pUnkDevice, IUnknown* pUnkCtxDesc, IUnknown* pUnkDeviceIO,
                                LONG lUpdateFlags) = 0;
};

struct DIOrvexCollector : IDispatch {
    STDMETHOD(get_Item)(LONG lIndex, VARIANT* pVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(GetIDispatchByName)(BSTR bstrComponentName, IDispatch** ppIDispatch) = 0;
    STDMETHOD(GetIDispatchByIDS)(UINT idsName, IDispatch** ppIDispatch) = 0;
    STDMETHOD(GetIDispatchByIndex)(INT iIndex, IDispatch** ppIDispatch) = 0;
    STDMETHOD(UpdateInterfaces)(IUnknown* punkRootObject, IUnknown* punkDescObject, IUnknown* punkIOObject,
                                LONG lUpdateFlags) = 0;
};

struct DIOrvexComObjInit : IDispatch {
    STDMETHOD(get_ContextID)(BSTR* pVal) = 0;
    STDMETHOD(put_ContextID)(BSTR newVal) = 0;
};

struct DIBraktRunString : IDispatch {
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(get_ID)(LONG* pVal) = 0;
    STDMETHOD(get_ModuleID)(LONG* pVal) = 0;
    STDMETHOD(get_Exe)(BSTR* pVal) = 0;
    STDMETHOD(get_Params)(BSTR* pVal) = 0;
};

struct DIBraktRunString2 : DIBraktRunString {
    STDMETHOD(get_DisplayTitle)(BSTR* pVal) = 0;
    STDMETHOD(get_DisplayMessage)(BSTR* pVal) = 0;
};

struct DIBraktRunString3 : DIBraktRunString2 {
    STDMETHOD(get_VuvedID)(LONG* pVal) = 0;
};

struct DIBraktRunStrings : IDispatch {
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Item)(LONG lIndex, VARIANT* pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(IDFind)(LONG lID, IDispatch** ppdispRunString) = 0;
    STDMETHOD(NameFind)(BSTR bstrName, IDispatch** ppdispRunString) = 0;
};

struct DIBraktRunStrings2 : DIBraktRunStrings {
    STDMETHOD(IDFindAll)(LONG lID, IDispatch** ppdispRunStrings) = 0;
    STDMETHOD(NameFindAll)(BSTR bstrName, IDispatch** ppdispRunStrings) = 0;
    STDMETHOD(Add)(IDispatch* pdispRunString) = 0;
};

KIT_DECLARE_INTERFACE(IOrvexNamedObject, IUnknown, IID_IOrvexNamedObject)
KIT_DECLARE_INTERFACE(IOrvexPropStorage, IUnknown, IID_IOrvexPropStorage)
KIT_DECLARE_INTERFACE(IOrvexCollectorInit, IUnknown, IID_IOrvexCollectorInit)
KIT_DECLARE_INTERFACE(IOrvexDeviceObject, IUnknown, IID_IOrvexDeviceObject)
KIT_DECLARE_INTERFACE(DIOrvexCollector, IDispatch, IID_DIOrvexCollector)
KIT_DECLARE_INTERFACE(DIOrvexComObjInit, IDispatch, IID_DIOrvexComObjInit)
KIT_DECLARE_INTERFACE(DIBraktRunString, IDispatch, IID_DIBraktRunString)
KIT_DECLARE_INTERFACE(DIBraktRunString2, DIBraktRunString, IID_DIBraktRunString2)
KIT_DECLARE_INTERFACE(DIBraktRunString3, DIBraktRunString2, IID_DIBraktRunString3)
KIT_DECLARE_INTERFACE(DIBraktRunStrings, IDispatch, IID_DIBraktRunStrings)
KIT_DECLARE_INTERFACE(DIBraktRunStrings2, DIBraktRunStrings, IID_DIBraktRunStrings2)

// Implemented by other modules; COMWndProc calls slot 3.
struct IWindowMessageHandler : IUnknown {
    STDMETHOD(HandleWindowMessage)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};
