// The collector: a named set of components that it creates from a caller's
// table of names and class identifiers, finds by name, string id or
// position, hands persistence and device-wiring calls on to, and exposes as
// an automation collection.
#pragma once

#include "contract/comobjs_interfaces.h"
#include "kit/class_factory.h"
#include "kit/collection.h"
#include "kit/dispatch.h"
#include "resources/string_ids.h"
#include "support/base_object.h"

namespace comobjs {

class COrvexCollector
    : public COrvexBaseObject,
      public IOrvexNamedObject,
      public IOrvexPropStorage,
      public IOrvexCollectorInit,
      public kit::IDispatchImpl<COrvexCollector, kit::ICollectionOnSTLImpl<DIOrvexCollector>, DIOrvexCollector>,
      public kit::CComObjectRootEx<kit::CComMultiThreadModel>,
      public kit::CComCoClass<COrvexCollector, &CLSID_OrvexCollector> {
    // The class lists IOrvexDeviceObject, but the collector does not answer
    // for it, nor for ISupportErrorInfo.
    KIT_BEGIN_INTERFACE_TABLE(COrvexCollector)
    KIT_INTERFACE(DIOrvexCollector)  // and IDispatch
    KIT_INTERFACE(IOrvexCollectorInit)
    KIT_INTERFACE(IOrvexPropStorage)
    KIT_INTERFACE(IOrvexNamedObject)
    KIT_END_INTERFACE_TABLE()

public:
    // The class's own operation, after the base's four: for in-process
    // callers that hold the collector itself. A VT_BSTR key looks up by name,
    // an integer key by 1-based position; any other type gives E_FAIL.
    // Declared first so that it takes the slot after the base's operations.
    STDMETHOD(GetComponentByKey)(VARIANT key, VARIANT* result);

    COrvexCollector() noexcept { idsTypeName = IDS_COLLECTOR; }
    ~COrvexCollector();

    COMOBJS_NAMED_OBJECT_FORWARDERS()

    // IOrvexPropStorage: handed on to every component that supports it.
    STDMETHOD(IniSave)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override;
    STDMETHOD(IniLoad)(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) override;

    // IOrvexCollectorInit
    STDMETHOD(CreateComponents)(INT sListSize, _OBJECT_COLLECTION_DATA* pObjectList, LONG* plVal) override;

    // DIOrvexCollector (Item, _NewEnum and Count come from the collection)
    STDMETHOD(get_Name)(BSTR* pVal) override { return COrvexBaseObject::GetName(pVal); }
    STDMETHOD(GetIDispatchByName)(BSTR bstrComponentName, IDispatch** ppIDispatch) override;
    STDMETHOD(GetIDispatchByIDS)(UINT idsName, IDispatch** ppIDispatch) override;
    STDMETHOD(GetIDispatchByIndex)(INT iIndex, IDispatch** ppIDispatch) override;
    STDMETHOD(UpdateInterfaces)(IUnknown* punkRootObject, IUnknown* punkDescObject, IUnknown* punkIOObject,
                                LONG lUpdateFlags) override;

private:
    enum class Persist { Save, Load };
    HRESULT ForwardPersistence(Persist which, BSTR file, BSTR section, LONG index) noexcept;
    // The component at 0-based `i` with a reference of its own, so that a
    // call into it survives whatever it does to the list.
    kit::ComPtr<IDispatch> ComponentAt(size_t i) const noexcept;
};

}  // namespace comobjs
