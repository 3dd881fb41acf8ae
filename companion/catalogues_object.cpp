#include "companion/catalogues_object.h"

#include <new>
#include <string>

#include "companion/catalogues_h.h"
#include "companion/error_object.h"
#include "companion/file_checks.h"
#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/hresult.h"

namespace companion {
namespace {

HINSTANCE g_instance = nullptr;
LONG g_locks = 0;

// The type information of ICatalogues, read once from the DLL's own type
// library; dispatch runs on it. Kept for the life of the process: releasing
// it at unload would call into oleaut32 while the loader lock is held.
ITypeInfo* CataloguesTypeInfo() noexcept {
    static ITypeInfo* const info = [] {
        wchar_t path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return static_cast<ITypeInfo*>(nullptr);
        kit::ComPtr<ITypeLib> library;
        if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.put()))) return static_cast<ITypeInfo*>(nullptr);
        ITypeInfo* found = nullptr;
        if (FAILED(library->GetTypeInfoOfGuid(IID_ICatalogues, &found))) return static_cast<ITypeInfo*>(nullptr);
        return found;
    }();
    return info;
}

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Why a file that is to be read cannot be, as the end of a description.
std::wstring Reason(const FileCheck& check) {
    switch (check.state) {
    case FileState::Missing:
        return L"the file does not exist";
    case FileState::NoFolder:
        return L"its folder does not exist";
    case FileState::Folder:
        return L"it is a folder, not a file";
    default:
        return L"it cannot be read: " + ReasonText(HRESULT_FROM_WIN32(check.error));
    }
}

HRESULT CheckFailure(const FileCheck& check) {
    switch (check.state) {
    case FileState::Missing:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case FileState::NoFolder:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case FileState::Folder:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    default:
        return check.error ? HRESULT_FROM_WIN32(check.error) : E_FAIL;
    }
}

class Catalogues final : public ICatalogues, public ISupportErrorInfo {
public:
    Catalogues() noexcept { LockModule(); }
    ~Catalogues() { UnlockModule(); }
    Catalogues(const Catalogues&) = delete;
    Catalogues& operator=(const Catalogues&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_ICatalogues)) {
            *ppv = static_cast<ICatalogues*>(this);
        } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() noexcept override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) noexcept override {
        return IsEqualIID(riid, IID_ICatalogues) ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override {
        if (!count) return E_POINTER;
        *count = CataloguesTypeInfo() ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* found = CataloguesTypeInfo();
        if (!found) return TYPE_E_CANTLOADLIBRARY;
        found->AddRef();
        *info = found;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override {
        ITypeInfo* info = CataloguesTypeInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        return DispGetIDsOfNames(info, names, count, ids);
    }
    // The type information converts the arguments, fills in the defaults of
    // the optional ones and turns a failure with an error object into an
    // exception the script host shows with its source and description.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                        UINT* argError) noexcept override {
        ITypeInfo* type = CataloguesTypeInfo();
        if (!type) return TYPE_E_CANTLOADLIBRARY;
        return DispInvoke(static_cast<ICatalogues*>(this), type, id, flags, params, result, info, argError);
    }

    STDMETHODIMP Load(BSTR file, BSTR prefix, long index, IDispatch** collection) noexcept override {
        if (!collection) return E_POINTER;
        *collection = nullptr;
        return kit::Guard([&] { return DoLoad(file, prefix, index, collection); });
    }
    STDMETHODIMP Save(IDispatch* collection, BSTR file, BSTR prefix, long index) noexcept override {
        return kit::Guard([&] { return DoSave(collection, file, prefix, index); });
    }
    STDMETHODIMP Exists(BSTR file, VARIANT_BOOL* exists) noexcept override {
        if (!exists) return E_POINTER;
        return kit::Guard([&] {
            *exists = FileExists(FullPath(Text(file).c_str())) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

private:
    static HRESULT DoLoad(BSTR file, BSTR prefix, long index, IDispatch** collection) {
        const std::wstring path = FullPath(Text(file).c_str());
        if (path.empty()) return Fail(E_INVALIDARG, L"Load needs the name of a catalogue file");
        const FileCheck check = CheckReadable(path);
        if (check.state != FileState::Readable) {
            return Fail(CheckFailure(check), L"cannot load " + Quoted(path) + L": " + Reason(check));
        }
        kit::ComPtr<IOrvexPropStorage> storage;
        HRESULT hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvexPropStorage,
                                      storage.put_void());
        if (FAILED(hr)) return Fail(hr, NotCreated(hr));
        kit::UniqueBstr full = kit::UniqueBstr::attach(SysAllocStringLen(path.data(), static_cast<UINT>(path.size())));
        if (!full) return E_OUTOFMEMORY;
        hr = storage->IniLoad(full.get(), prefix, index);
        if (FAILED(hr)) return Fail(hr, L"cannot load " + Quoted(path) + L": " + ReasonText(hr));
        return storage->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(collection));
    }

    static HRESULT DoSave(IDispatch* collection, BSTR file, BSTR prefix, long index) {
        kit::ComPtr<IOrvexPropStorage> storage;
        if (!collection ||
            FAILED(collection->QueryInterface(IID_IOrvexPropStorage, storage.put_void()))) {
            return Fail(E_INVALIDARG, L"Save needs a run-string collection (or another object of the module that "
                                      L"is saved to INI files) as its first argument");
        }
        const std::wstring path = FullPath(Text(file).c_str());
        if (path.empty()) return Fail(E_INVALIDARG, L"Save needs the name of a catalogue file");
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return Fail(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                        L"cannot save to " + Quoted(path) + L": it is a folder, not a file");
        }
        if (!ParentFolderExists(path)) {
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                        L"cannot save to " + Quoted(path) + L": its folder does not exist");
        }
        kit::UniqueBstr full = kit::UniqueBstr::attach(SysAllocStringLen(path.data(), static_cast<UINT>(path.size())));
        if (!full) return E_OUTOFMEMORY;
        const HRESULT hr = storage->IniSave(full.get(), prefix, index);
        if (FAILED(hr)) return Fail(hr, L"cannot save to " + Quoted(path) + L": " + ReasonText(hr));
        return S_OK;
    }

    static std::wstring NotCreated(HRESULT hr) {
        if (hr == REGDB_E_CLASSNOTREG) {
            return L"Brakt.RunStrings.1 is not registered for this width: register comobjs.dll with the regsvr32 "
                   L"of the script host's width, or install the package of that width";
        }
        return L"cannot create Brakt.RunStrings.1: " + ReasonText(hr);
    }

    LONG refs_ = 1;
};

}  // namespace

HRESULT CreateCatalogues(REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Catalogues* object = new (std::nothrow) Catalogues();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

void LockModule() noexcept { InterlockedIncrement(&g_locks); }
void UnlockModule() noexcept { InterlockedDecrement(&g_locks); }
bool ModuleInUse() noexcept { return g_locks != 0; }
void SetModuleHandle(HINSTANCE instance) noexcept { g_instance = instance; }
HINSTANCE ModuleHandle() noexcept { return g_instance; }

}  // namespace companion
