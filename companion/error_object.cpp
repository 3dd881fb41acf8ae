#include "companion/error_object.h"

#include "companion/catalogues_h.h"
#include "companion/registration.h"
#include "kit/com_ptr.h"

namespace companion {

HRESULT Fail(HRESULT hr, const std::wstring& description) noexcept {
    kit::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    create->SetGUID(IID_ICatalogues);
    create->SetSource(const_cast<LPOLESTR>(kVersionedProgIdW));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    kit::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
    return hr;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace companion
