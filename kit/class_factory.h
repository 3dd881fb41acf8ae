// Creators, the class factory and the class-object base. A creator allocates,
// completes construction with the reference count held at one, and answers
// the asked IID; any failure destroys the new object.
#pragma once

#include "kit/object_wrappers.h"

namespace kit {

template <class T>
struct CComCreator {
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        T* p = nullptr;
        HRESULT hr = ConstructObject(pv, &p);
        if (FAILED(hr)) return hr;
        hr = p->QueryInterface(riid, ppv);
        if (FAILED(hr)) delete p;
        return hr;
    }
};

// Plain creation without an outer object, aggregation with one.
template <class Plain, class Aggregated>
struct CComCreator2 {
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept {
        return pv == nullptr ? Plain::CreateInstance(nullptr, riid, ppv) : Aggregated::CreateInstance(pv, riid, ppv);
    }
};

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
    KIT_BEGIN_INTERFACE_TABLE(CComClassFactory)
    KIT_INTERFACE(IClassFactory)
    KIT_END_INTERFACE_TABLE()

public:
    virtual ~CComClassFactory() = default;
    void SetVoid(void* pv) { create_ = reinterpret_cast<CreatorFunc>(pv); }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Aggregation hands the outer object the inner IUnknown only.
        if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        return create_(outer, riid, ppv);
    }
    STDMETHOD(LockServer)(BOOL lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

private:
    CreatorFunc create_ = nullptr;
};

template <class T, const CLSID* pclsid>
class CComCoClass {
public:
    using ClassFactoryCreatorClass = CComCreator<CComObjectCached<CComClassFactory>>;
    using CreatorClass = CComCreator2<CComCreator<CComObject<T>>, CComCreator<CComAggObject<T>>>;
    static const CLSID& GetObjectCLSID() { return *pclsid; }
    static const char* GetObjectDescription() { return nullptr; }
    static const void* GetCategoryMap() { return nullptr; }
    static void ObjectMain(bool) {}
};

}  // namespace kit

// One object-map row for class T registered by `reg`.
#define KIT_OBJECT_ENTRY(clsid, T, reg)                                                        \
    {&(clsid), (reg), &T::ClassFactoryCreatorClass::CreateInstance, &T::CreatorClass::CreateInstance, \
     nullptr, &T::GetObjectDescription, &T::GetCategoryMap, &T::ObjectMain}
