// The keys RegisterTypeLib writes for the module's library:
// TypeLib\{LIBID}\1.0 with the locale's win32 path, FLAGS and HELPDIR.
// Used where oleaut32's registration is not available: per-user
// registration (Wine writes that machine-wide) and the stand-in run time.
#include "kit/hresult.h"
#include "module/registrar.h"

namespace comobjs {
namespace {

const WCHAR kLibKey[] = COMOBJS_W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}");

}  // namespace

HRESULT WriteTypeLibKeys(const RegistryRoot& root, const WString& modulePath) noexcept {
    try {
        const WString ver = WString(kLibKey) + COMOBJS_W("\\1.0");
        WString helpDir = modulePath;
        const size_t slash = helpDir.find_last_of(COMOBJS_W("\\/"));
        helpDir = slash == WString::npos ? WString() : helpDir.substr(0, slash);
        const WString name = COMOBJS_W("Orvex Common Objects 1.0");
        const WString flags = COMOBJS_W("0");
        RETURN_IF_FAILED(WriteKey(root, ver, &name));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\409\\win32"), &modulePath));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\FLAGS"), &flags));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\HELPDIR"), &helpDir));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DeleteTypeLibKeys(const RegistryRoot& root) noexcept {
    try {
        const WString lib = kLibKey;
        DeleteTree(root, lib + COMOBJS_W("\\1.0"));
        DeleteIfLeaf(root, lib);  // the library key goes once no other version remains
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace comobjs
