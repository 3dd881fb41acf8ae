#include "objects/collector.h"

#include "kit/bstr.h"
#include "platform/profile_scope.h"
#include "support/error_reporting.h"

namespace comobjs {
namespace {

constexpr const char* kSource = ".\\Collector";
constexpr const char* kStamp = "Fri Jan 25 16:16:35 2002";
// Capacity of the name array in characters; it bounds the scan in CreateComponents, since a name
// that fills the array has no NUL to stop at.
constexpr size_t kNameChars = sizeof(_OBJECT_COLLECTION_DATA::wcObjName) / sizeof(WCHAR);

void ReportPointerError(LONG line) noexcept {
    // The empty message publishes nothing: the caller sees the HRESULT only.
    ReportComError("", E_POINTER, CLSID_OrvexCollector, IID_DIOrvexCollector, kSource, line, kStamp);
}

}  // namespace

COrvexCollector::~COrvexCollector() {
    // Components go first, then the type name, then the base's own clean-up.
    m_coll.clear();
    idsTypeName = 0;
}

kit::ComPtr<IDispatch> COrvexCollector::ComponentAt(size_t i) const noexcept {
    // Past the end gives an empty pointer instead of reading outside the list.
    if (i >= m_coll.size()) return nullptr;
    return kit::ComPtr<IDispatch>(m_coll[i]->pdispVal);
}

STDMETHODIMP COrvexCollector::CreateComponents(INT sListSize, _OBJECT_COLLECTION_DATA* pObjectList, LONG* plVal) {
    if (!plVal) {
        ReportPointerError(463);
        return E_POINTER;
    }
    LONG created = 0;
    for (INT i = 0; pObjectList && i < sListSize; ++i) {
        const _OBJECT_COLLECTION_DATA& entry = pObjectList[i];
        if (entry.wcObjName[0] == 0) break;  // an empty name ends the list
        UINT length = 0;
        while (length < kNameChars && entry.wcObjName[length] != 0) ++length;
        kit::UniqueBstr name = kit::UniqueBstr::attach(SysAllocStringLen(entry.wcObjName, length));
        if (!name) return E_OUTOFMEMORY;

        // A class that cannot be created is skipped without a trace.
        if (!entry.pclsidObject) continue;
        kit::ComPtr<IDispatch> component;
        if (FAILED(CoCreateInstance(*entry.pclsidObject, nullptr, CLSCTX_ALL, IID_IDispatch,
                                    component.put_void())) ||
            !component)
            continue;
        if (FAILED(kit::AppendDispatch(m_coll, component.get()))) return E_OUTOFMEMORY;
        ++created;
        if (auto named = component.try_query<IOrvexNamedObject>()) named->PutName(name.get());
    }
    *plVal = created;
    return S_OK;
}

STDMETHODIMP COrvexCollector::GetIDispatchByName(BSTR bstrComponentName, IDispatch** ppIDispatch) {
    if (!ppIDispatch) return E_FAIL;
    *ppIDispatch = nullptr;
    bool ok = true;
    kit::UniqueBstr wanted = kit::UniqueBstr::attach(kit::CopyBstrToNul(bstrComponentName, &ok));
    if (!ok) return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_coll.size(); ++i) {
        kit::ComPtr<IDispatch> component = ComponentAt(i);
        auto named = component.try_query<IOrvexNamedObject>();
        // The search ends at the first component that cannot tell its name.
        if (!named) return E_FAIL;
        kit::UniqueBstr name;
        // A component that has the interface but fails to give its name is passed over, unlike one
        // without the interface.
        if (FAILED(named->GetName(name.put()))) continue;
        // With flags 0 the comparison follows the user's locale and keeps letter case apart.
        if (VarBstrCmp(name.get(), wanted.get(), LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) continue;
        // This QueryInterface adds the caller's reference. If it fails, the search goes on, so a
        // later component of the same name can still be returned.
        if (SUCCEEDED(named->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppIDispatch))) && *ppIDispatch)
            return S_OK;
        *ppIDispatch = nullptr;
    }
    return E_FAIL;
}

STDMETHODIMP COrvexCollector::GetIDispatchByIDS(UINT idsName, IDispatch** ppIDispatch) {
    if (!ppIDispatch) return E_FAIL;
    BSTR text = nullptr;
    const HRESULT hr = LoadModuleString(idsName, &text);
    // Takes ownership before hr is tested, so the text is freed on each path out.
    kit::UniqueBstr name = kit::UniqueBstr::attach(text);
    if (hr == E_OUTOFMEMORY) return hr;
    // Other success codes count as not found too; only S_OK goes on to the name lookup.
    if (hr != S_OK) return E_FAIL;
    return static_cast<DIOrvexCollector*>(this)->GetIDispatchByName(name.get(), ppIDispatch);
}

STDMETHODIMP COrvexCollector::GetIDispatchByIndex(INT iIndex, IDispatch** ppIDispatch) {
    if (!ppIDispatch) return E_FAIL;
    *ppIDispatch = nullptr;
    // Positions start at 1: with three components, 3 reads m_coll[2], while 0 and 4 give E_FAIL.
    if (iIndex < 1 || static_cast<size_t>(iIndex) > m_coll.size()) return E_FAIL;
    // The stored pointer itself, without a QueryInterface.
    IDispatch* p = m_coll[static_cast<size_t>(iIndex) - 1]->pdispVal;
    if (!p) return E_FAIL;
    p->AddRef();
    *ppIDispatch = p;
    return S_OK;
}

STDMETHODIMP COrvexCollector::UpdateInterfaces(IUnknown* punkRootObject, IUnknown* punkDescObject,
                                               IUnknown* punkIOObject, LONG lUpdateFlags) {
    for (size_t i = 0; i < m_coll.size(); ++i) {
        auto device = ComponentAt(i).try_query<IOrvexDeviceObject>();
        if (device) device->UpdateInterfaces(punkRootObject, punkDescObject, punkIOObject, lUpdateFlags);
    }
    return S_OK;
}

HRESULT COrvexCollector::ForwardPersistence(Persist which, BSTR file, BSTR section, LONG index) noexcept {
    // One scope round all components: their catalogues in one file are one
    // parse and one write (the components' own scopes nest inside it).
    ProfileScope scope;
    HRESULT result = S_OK;
    // The first failure ends the walk: if the second of three components fails, the third is not
    // called. Components that failed nothing but lack IOrvexPropStorage leave the result as it
    // was.
    for (size_t i = 0; i < m_coll.size() && SUCCEEDED(result); ++i) {
        auto storage = ComponentAt(i).try_query<IOrvexPropStorage>();
        if (!storage) continue;
        result = which == Persist::Save ? storage->IniSave(file, section, index)
                                        : storage->IniLoad(file, section, index);
    }
    // Runs after a failed walk as well. A component's error takes precedence over a failed commit,
    // which is reported only when the walk succeeded.
    const HRESULT written = scope.Commit();
    return SUCCEEDED(result) && FAILED(written) ? written : result;
}

STDMETHODIMP COrvexCollector::IniSave(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) {
    return ForwardPersistence(Persist::Save, bstrFileName, bstrSection, lIndex);
}

STDMETHODIMP COrvexCollector::IniLoad(BSTR bstrFileName, BSTR bstrSection, LONG lIndex) {
    return ForwardPersistence(Persist::Load, bstrFileName, bstrSection, lIndex);
}

STDMETHODIMP COrvexCollector::GetComponentByKey(VARIANT key, VARIANT* result) {
    if (!result) {
        ReportPointerError(204);
        return E_POINTER;
    }
    IDispatch* found = nullptr;
    HRESULT hr;
    switch (key.vt) {
    case VT_BSTR:
        hr = GetIDispatchByName(key.bstrVal, &found);
        break;
    case VT_I1: hr = GetIDispatchByIndex(static_cast<INT>(key.cVal), &found); break;
    case VT_I2: hr = GetIDispatchByIndex(static_cast<INT>(key.iVal), &found); break;
    case VT_I4: hr = GetIDispatchByIndex(static_cast<INT>(key.lVal), &found); break;
    case VT_I8: hr = GetIDispatchByIndex(static_cast<INT>(key.llVal), &found); break;
    case VT_UI1: hr = GetIDispatchByIndex(static_cast<INT>(key.bVal), &found); break;
    case VT_UI2: hr = GetIDispatchByIndex(static_cast<INT>(key.uiVal), &found); break;
    case VT_UI4: hr = GetIDispatchByIndex(static_cast<INT>(key.ulVal), &found); break;
    case VT_UI8: hr = GetIDispatchByIndex(static_cast<INT>(key.ullVal), &found); break;
    case VT_INT: hr = GetIDispatchByIndex(key.intVal, &found); break;
    case VT_UINT: hr = GetIDispatchByIndex(static_cast<INT>(key.uintVal), &found); break;
    // The type must match exactly, so a by-reference key such as VT_BYREF | VT_I4 ends here as
    // well.
    default:
        return E_FAIL;
    }
    // On failure the caller's VARIANT is left as it was.
    if (FAILED(hr)) return hr;
    // Overwritten, not cleared: the reference from the lookup passes on.
    result->vt = VT_DISPATCH;
    result->pdispVal = found;
    return S_OK;
}

}  // namespace comobjs
