// Error objects and the calling thread's current error object.
#include <atomic>
#include <new>

#include "platform/windows_api.h"

namespace {

// Keeps one error object per thread and passes its texts between a failing callee and its caller.
// CreateErrorInfo hands out an object with one reference, the caller fills it through
// ICreateErrorInfo, and SetErrorInfo puts its IErrorInfo side in the thread's slot with a
// reference of its own. GetErrorInfo moves that reference out again, so an error is read once per
// setting. Strings are copied on the way in and on the way out, so neither side shares memory with
// the object.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
public:
    // IUnknown, answered through ICreateErrorInfo's vtable for identity.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else if (riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Both interfaces share one counter, so a reference taken through one may be released
        // through the other.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ICreateErrorInfo
    STDMETHODIMP SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR text) override { return Store(&source_, text); }
    STDMETHODIMP SetDescription(LPOLESTR text) override { return Store(&description_, text); }
    STDMETHODIMP SetHelpFile(LPOLESTR text) override { return Store(&helpFile_, text); }
    STDMETHODIMP SetHelpContext(DWORD context) override {
        helpContext_ = context;
        return S_OK;
    }

    // IErrorInfo
    STDMETHODIMP GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* out) override { return Fetch(source_, out); }
    STDMETHODIMP GetDescription(BSTR* out) override { return Fetch(description_, out); }
    STDMETHODIMP GetHelpFile(BSTR* out) override { return Fetch(helpFile_, out); }
    STDMETHODIMP GetHelpContext(DWORD* out) override {
        if (!out) return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

private:
    // Private, so that outside code has to end the object through Release.
    ~ErrorObject() {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    // The copy is made before the old text is freed, so running out of memory leaves the field as
    // it was. A null text clears the field.
    static HRESULT Store(BSTR* field, LPOLESTR text) {
        BSTR copy = nullptr;
        if (text) {
            copy = SysAllocString(text);
            if (!copy) return E_OUTOFMEMORY;
        }
        SysFreeString(*field);
        *field = copy;
        return S_OK;
    }
    // Copies by byte length, so inner NULs survive. A field that was not set gives a null string
    // with S_OK.
    static HRESULT Fetch(BSTR field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!field) return S_OK;
        *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(field), SysStringByteLen(field));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at 1 for the creator, which is why CreateErrorInfo does not call AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_{};
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's current error object; released when the thread ends.
struct ThreadErrorSlot {
    IErrorInfo* info = nullptr;
    ~ThreadErrorSlot() {
        if (info) info->Release();
    }
};
thread_local ThreadErrorSlot t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = new (std::nothrow) ErrorObject();
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // Must come before the old object is released. Setting the object already in the slot, held
    // only there, takes its count from 1 to 2 and back to 1; the other order would delete it.
    if (perrinfo) perrinfo->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = perrinfo;
    // Released last: its destructor may publish an error object of its own.
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    // The caller takes over the reference; the thread's slot is left empty.
    *pperrinfo = t_error.info;
    // No Release here, since the reference has moved to the caller. A second call in a row finds
    // the slot empty and returns S_FALSE.
    t_error.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}
