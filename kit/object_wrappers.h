// The object wrappers that a class factory instantiates: a plain object, an
// aggregated object with its contained part, and the cached object used for
// class factories. Each plain or aggregated object holds one module lock.
#pragma once

#include <new>

#include "kit/hresult.h"
#include "kit/module.h"
#include "kit/object_root.h"

namespace kit {

// Allocates a T(pv) and completes its construction with the reference count
// held at one, `finish(*p)` in FinalConstruct's place; on failure the new
// object is destroyed and *out stays null. Every creator goes through here.
template <class T, class Finish>
HRESULT ConstructObject(void* pv, T** out, Finish finish) noexcept {
    *out = nullptr;
    T* p = nullptr;
    HRESULT hr = Guard([&] {
        p = new (std::nothrow) T(pv);
        return p ? S_OK : E_OUTOFMEMORY;
    });
    if (FAILED(hr)) return hr;
    hr = Guard([&] {
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT step = p->InitialConstruct();
        if (SUCCEEDED(step)) step = finish(*p);
        if (SUCCEEDED(step)) step = p->FinalConstructRoot();
        p->InternalFinalConstructRelease();
        return step;
    });
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    *out = p;
    return S_OK;
}

template <class T>
HRESULT ConstructObject(void* pv, T** out) noexcept {
    return ConstructObject(pv, out, [](T& object) { return object.FinalConstruct(); });
}

// Set while an object is destroyed, so that a stray AddRef and Release pair
// in FinalRelease cannot destroy it a second time.
constexpr LONG kDestroyingRefCount = -(0x7FFFFFFF / 2);

template <class Base>
class CComObject : public Base {
public:
    explicit CComObject(void* = nullptr) { ModuleLock(); }
    // Virtual, so that it follows the class's own virtual operations.
    virtual ~CComObject() {
        this->m_dwRef = kDestroyingRefCount;
        this->FinalRelease();
        ModuleUnlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->QueryInterfaceTable(iid, ppv); }

    // A new object with reference count 0 after FinalConstruct, as ATL does.
    static HRESULT CreateInstance(CComObject<Base>** pp) noexcept {
        if (!pp) return E_POINTER;
        return ConstructObject(nullptr, pp);
    }
    // The same with `finish(object)` in FinalConstruct's place: for a creator
    // that completes the object in another way.
    template <class Finish>
    static HRESULT CreateInstance(CComObject<Base>** pp, Finish finish) noexcept {
        if (!pp) return E_POINTER;
        return ConstructObject(nullptr, pp, finish);
    }
};

// The inner object of an aggregate: every IUnknown call goes to the outer object.
template <class Base>
class CComContainedObject : public Base {
public:
    explicit CComContainedObject(void* outer) { this->m_pOuterUnknown = static_cast<IUnknown*>(outer); }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->OuterQueryInterface(iid, ppv); }
};

// The aggregated object: its own IUnknown is the non-delegating one that the
// outer object holds.
template <class Contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename Contained::ThreadModelType> {
public:
    explicit CComAggObject(void* outer) : m_contained(outer) { ModuleLock(); }
    virtual ~CComAggObject() {
        this->m_dwRef = kDestroyingRefCount;
        m_contained.FinalRelease();
        ModuleUnlock();
    }
    HRESULT InitialConstruct() {
        HRESULT hr = m_contained.InitialConstruct();
        if (SUCCEEDED(hr)) hr = CComObjectRootEx<typename Contained::ThreadModelType>::InitialConstruct();
        return hr;
    }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    HRESULT FinalConstructRoot() { return m_contained.FinalConstructRoot(); }
    void SetVoid(void* pv) { m_contained.SetVoid(pv); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.QueryInterfaceTable(iid, ppv);
    }

    CComContainedObject<Contained> m_contained;
};

// Used for class factories held in the object map: the map's own reference
// does not lock the module; a client's reference (the step from one to two)
// does, once, whatever the number of client references.
template <class Base>
class CComObjectCached : public Base {
public:
    explicit CComObjectCached(void* = nullptr) {}
    virtual ~CComObjectCached() {
        this->m_dwRef = kDestroyingRefCount;
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override {
        ULONG l = this->InternalAddRef();
        if (l == 2) ModuleLock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1)
            ModuleUnlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->QueryInterfaceTable(iid, ppv); }
};

}  // namespace kit
