#include "support/module_strings.h"

#include "kit/module.h"

namespace comobjs {

std::basic_string_view<OLECHAR> ModuleStringView(HINSTANCE module, UINT id) noexcept {
    // With no buffer size LoadStringW hands out a read-only pointer to the
    // resource's own text and its length.
    const OLECHAR* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return {};
    return {text, static_cast<size_t>(length)};
}

std::basic_string<OLECHAR> LoadModuleText(HINSTANCE module, UINT id) {
    const std::basic_string_view<OLECHAR> text = ModuleStringView(module, id);
    return std::basic_string<OLECHAR>(text.data(), text.size());
}

HRESULT LoadModuleString(UINT id, BSTR* out) noexcept {
    *out = nullptr;
    const std::basic_string_view<OLECHAR> text = ModuleStringView(kit::Module().GetResourceInstance(), id);
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace comobjs
