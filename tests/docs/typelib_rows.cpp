// Prints the members of every dual interface of the type libraries named on
// the command line (a .tlb, or a DLL with one embedded), one
// "interface|DISPID|member|kind|parameters|result" line each, as
// docs/generate_objects_doc.py --rows prints the page's tables: the test
// compares the two.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace {

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

std::string TypeName(ITypeInfo* info, const TYPEDESC& desc) {
    switch (desc.vt) {
    case VT_I4: return "long";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_PTR: return TypeName(info, *desc.lptdesc) + "*";
    case VT_USERDEFINED: {
        kit::ComPtr<ITypeInfo> ref;
        BSTR name = nullptr;
        if (SUCCEEDED(info->GetRefTypeInfo(desc.hreftype, ref.put())) &&
            SUCCEEDED(ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) {
            std::string text = Narrow(name);
            SysFreeString(name);
            return text;
        }
        return "?";
    }
    default: return "vt" + std::to_string(desc.vt);
    }
}

std::string DefaultText(const VARIANT& value) {
    if (value.vt == VT_BSTR) return "\"" + Narrow(value.bstrVal) + "\"";
    VARIANT text;
    VariantInit(&text);
    std::string out = "?";
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR))) out = Narrow(text.bstrVal);
    VariantClear(&text);
    return out;
}

void PrintInterface(ITypeInfo* info, const std::string& name) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return;
    const WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        BSTR names[16] = {};
        UINT got = 0;
        info->GetNames(func->memid, names, 16, &got);
        const char* kind = func->invkind == INVOKE_PROPERTYGET   ? "get"
                           : func->invkind == INVOKE_PROPERTYPUT ? "put"
                           : func->invkind == INVOKE_PROPERTYPUTREF ? "putref"
                                                                     : "method";
        std::string params, result = "-";
        for (SHORT p = 0; p < func->cParams; ++p) {
            const ELEMDESC& elem = func->lprgelemdescParam[p];
            std::string type = TypeName(info, elem.tdesc);
            if (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) {
                result = type.substr(0, type.size() - 1);
                continue;
            }
            // A property put's value has no name of its own in the library.
            std::string text = type;
            if (static_cast<UINT>(p + 1) < got && func->invkind != INVOKE_PROPERTYPUT) text += " " + Narrow(names[p + 1]);
            if ((elem.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) && elem.paramdesc.pparamdescex) {
                text += " = " + DefaultText(elem.paramdesc.pparamdescex->varDefaultValue);
            }
            params += (params.empty() ? "" : ", ") + text;
        }
        std::printf("%s|%ld|%s|%s|%s|%s\n", name.c_str(), static_cast<long>(func->memid), Narrow(names[0]).c_str(),
                    kind, params.empty() ? "-" : params.c_str(), result.c_str());
        for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(func);
    }
}

int PrintLibrary(const char* path) {
    std::vector<wchar_t> wide(path, path + std::char_traits<char>::length(path));
    wide.push_back(0);
    kit::ComPtr<ITypeLib> library;
    const HRESULT hr = LoadTypeLibEx(wide.data(), REGKIND_NONE, library.put());
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot load the type library of %s (0x%08lX)\n", path,
                     static_cast<unsigned long>(static_cast<ULONG>(hr)));
        return 1;
    }
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        kit::ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) continue;
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
        info->ReleaseTypeAttr(attr);
        if (!dual) continue;
        BSTR name = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        const std::string text = Narrow(name);
        SysFreeString(name);
        // The vtable side of a dual interface lists only its own members.
        HREFTYPE ref = 0;
        kit::ComPtr<ITypeInfo> vtable;
        if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
            FAILED(info->GetRefTypeInfo(ref, vtable.put()))) {
            continue;
        }
        PrintInterface(vtable.get(), text);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rc = 0;
    for (int i = 1; i < argc; ++i) rc |= PrintLibrary(argv[i]);
    return rc;
}
