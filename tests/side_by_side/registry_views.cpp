// Checks what both widths' registrations leave in the registry of a 64-bit
// prefix: registry_views <path32|-> <path64|->, each the module path that
// width's regsvr32 registered, or "-" when that width is not registered.
// Class keys are read in each width's view; ProgIDs and TypeLib are shared.
// Prints "ok"/"FAIL" lines and "END <failures>"; exits with the failure count.
#include <cstdio>
#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"

namespace {

using WString = std::wstring;

struct ClassKeys {
    const wchar_t* progId;
    const wchar_t* clsid;  // as the registration spells it
};

const ClassKeys kClasses[] = {
    {L"Orvex.Collector", L"{697F4201-0494-11d6-A2B0-0060B0FBD872}"},
    {L"Orvex.ComObjInit", L"{697F4202-0494-11d6-A2B0-0060B0FBD872}"},
    {L"Brakt.RunString", L"{B97E9079-53EB-4895-9441-8DD4181772B9}"},
    {L"Brakt.RunStrings", L"{A577C78B-2724-4C2B-BDE3-EBF239F06B84}"},
    {L"Brakt.RunStringCOB", L"{D35E4537-3D54-4731-876A-7BEC087B73FA}"},
    {L"Brakt.RunStringsCOB", L"{6C464B87-4DD9-4f8f-8CF1-C04D610494C5}"},
};
const wchar_t kLibrary[] = L"{697F4101-0494-11D6-A2B0-0060B0FBD872}";
const WString kMissing = L"<missing>";

int g_failures = 0;

void Check(const std::string& name, bool ok) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", name.c_str());
    if (!ok) ++g_failures;
}

std::string Narrow(const WString& s) { return std::string(s.begin(), s.end()); }

WString Lower(WString s) {
    for (wchar_t& c : s) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return s;
}

// The default value of HKCR\path in one view (KEY_WOW64_32KEY or _64KEY).
WString Value(const WString& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return kMissing;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG err = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (err != ERROR_SUCCESS || type != REG_SZ) return L"";
    return data;
}

void ExpectValue(const std::string& name, const WString& path, REGSAM view, const WString& expected) {
    const WString got = Value(path, view);
    const bool ok = Lower(got) == Lower(expected);
    Check(name + (ok ? "" : ": " + Narrow(got) + ", expected " + Narrow(expected)), ok);
}

// A module path from the command line (the build tree's paths are ASCII).
WString Argument(const char* arg) {
    const std::string text = arg;
    return text == "-" ? kMissing : WString(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: registry_views <path32|-> <path64|->\n");
        return 2;
    }
    const WString path32 = Argument(argv[1]);
    const WString path64 = Argument(argv[2]);
    const bool any = path32 != kMissing || path64 != kMissing;
    struct View {
        const char* label;
        REGSAM flag;
        const WString& module;
    };
    const View views[] = {{"32-bit view", KEY_WOW64_32KEY, path32}, {"64-bit view", KEY_WOW64_64KEY, path64}};

    for (const ClassKeys& c : kClasses) {
        const std::string progId = Narrow(c.progId);
        const WString clsidKey = WString(L"CLSID\\") + c.clsid;
        for (const View& v : views) {
            ExpectValue(progId + " server in the " + v.label, clsidKey + L"\\InprocServer32", v.flag, v.module);
        }
        // One set of ProgID keys serves both widths.
        const WString clsid = any ? WString(c.clsid) : kMissing;
        ExpectValue(progId + ".1 names the class", WString(c.progId) + L".1\\CLSID", KEY_WOW64_64KEY, clsid);
        ExpectValue(progId + " names the class", WString(c.progId) + L"\\CLSID", KEY_WOW64_64KEY, clsid);
        ExpectValue(progId + " current version", WString(c.progId) + L"\\CurVer", KEY_WOW64_64KEY,
                    any ? WString(c.progId) + L".1" : kMissing);
    }

    const WString version = WString(L"TypeLib\\") + kLibrary + L"\\1.0";
    ExpectValue("type library path win32", version + L"\\409\\win32", KEY_WOW64_64KEY, path32);
    ExpectValue("type library path win64", version + L"\\409\\win64", KEY_WOW64_64KEY, path64);

    ExpectValue("neutral-locale path win32", version + L"\\0\\win32", KEY_WOW64_64KEY, path32);
    ExpectValue("neutral-locale path win64", version + L"\\0\\win64", KEY_WOW64_64KEY, path64);

    // Each view has the Interface keys of its own width's proxy/stub while
    // that width is registered; a dual interface's also names the library.
    const WString proxyStub = L"{D8E573BC-E5D6-4FAF-B2DE-F3E7DF557C3B}";
    const comobjs::contract::LibraryInfo& lib = comobjs::contract::Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        const comobjs::contract::TypeEntry& type = lib.types[i];
        const bool dual = type.kind == comobjs::contract::TypeKind::DualInterface;
        if (!dual && type.kind != comobjs::contract::TypeKind::CustomInterface) continue;
        wchar_t iid[40] = {};
        StringFromGUID2(*type.guid, iid, 40);
        const std::string name(type.name, type.name + std::char_traits<char16_t>::length(type.name));
        for (const View& v : views) {
            const bool registered = v.module != kMissing;
            ExpectValue(name + " proxy/stub in the " + v.label, WString(L"Interface\\") + iid + L"\\ProxyStubClsid32",
                        v.flag, registered ? proxyStub : kMissing);
            if (dual) {
                ExpectValue(name + " interface's library in the " + v.label,
                            WString(L"Interface\\") + iid + L"\\TypeLib", v.flag,
                            registered ? WString(kLibrary) : kMissing);
            }
        }
    }
    std::printf("END %d\n", g_failures);
    return g_failures;
}
