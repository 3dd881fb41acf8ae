// Object roots: reference count, outer unknown for aggregation and the
// table-driven QueryInterface. A class lists the interfaces it answers for,
// in lookup order, between KIT_BEGIN_INTERFACE_TABLE and KIT_END_INTERFACE_TABLE;
// a row answers for its interface and that interface's bases, and IUnknown
// answers with the first row's pointer.
#pragma once

#include <type_traits>

#include "kit/interface_traits.h"
#include "kit/thread_model.h"
#include "platform/windows_api.h"

namespace kit {

// One row: which IIDs it answers for and how to get from the object to
// that interface.
struct InterfaceEntry {
    bool (*answers)(REFIID iid) noexcept;
    IUnknown* (*cast)(void* object);
};

template <class T, class I>
IUnknown* CastToInterface(void* object) {
    static_assert(std::is_base_of_v<I, T>, "an interface table lists an interface its class does not derive from");
    return static_cast<I*>(static_cast<T*>(object));
}

class CComObjectRootBase {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    HRESULT InitialConstruct() { return S_OK; }
    HRESULT FinalConstructRoot() { return S_OK; }
    void SetVoid(void*) {}
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    static HRESULT InternalQueryInterface(void* object, const InterfaceEntry* entries, REFIID iid,
                                          void** ppv) noexcept {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            IUnknown* p = entries[0].cast(object);
            p->AddRef();
            *ppv = p;
            return S_OK;
        }
        for (const InterfaceEntry* e = entries; e->answers; ++e) {
            if (e->answers(iid)) {
                IUnknown* p = e->cast(object);
                p->AddRef();
                *ppv = p;
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppv) { return m_pOuterUnknown->QueryInterface(iid, ppv); }

    LONG m_dwRef = 0;
    IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using ThreadModelType = ThreadModel;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    // Held at one while construction completes, so that a QueryInterface and
    // Release pair inside FinalConstruct does not destroy the object.
    void InternalFinalConstructAddRef() { InternalAddRef(); }
    void InternalFinalConstructRelease() { InternalRelease(); }
    HRESULT InitialConstruct() { return m_critsec.Init(); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    typename ThreadModel::AutoCriticalSection m_critsec;
};

}  // namespace kit

#define KIT_BEGIN_INTERFACE_TABLE(T)                                                  \
public:                                                                               \
    using InterfaceTableClass = T;                                                    \
    IUnknown* GetUnknown() { return InterfaceEntries()[0].cast(this); }               \
    HRESULT QueryInterfaceTable(REFIID iid, void** ppv) {                             \
        return ::kit::CComObjectRootBase::InternalQueryInterface(this, InterfaceEntries(), iid, ppv); \
    }                                                                                 \
    static const ::kit::InterfaceEntry* InterfaceEntries() {                          \
        static const ::kit::InterfaceEntry entries[] = {

// Row answering for interface `I` and its bases with the class's `I` base.
#define KIT_INTERFACE(I) {&::kit::AnswersFor<I>, &::kit::CastToInterface<InterfaceTableClass, I>},

#define KIT_END_INTERFACE_TABLE() \
    {nullptr, nullptr}            \
    }                             \
    ;                             \
    return entries;               \
    }
