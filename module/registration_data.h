// What registration writes for each class: the one source of the registry data.
#pragma once

#include "platform/windows_api.h"

namespace comobjs {

struct ClassRegistration {
    const CLSID* clsid;
    const WCHAR* progId;       // version-independent ProgID (P)
    const WCHAR* description;  // D
    const WCHAR* clsidText;    // G, with the letter case the registry shows
    bool programmable;         // writes CLSID\G\Programmable
};

// One interface of the contract: its Interface\{IID} key.
struct InterfaceRegistration {
    const WCHAR* name;
    const WCHAR* iidText;
    const WCHAR* numMethods;  // vtable slots, the base interfaces' included
    bool dual;                // the key names the type library
};

// The six classes, in object-map order.
extern const ClassRegistration kClassRegistrations[6];

// "{697F4101-0494-11d6-A2B0-0060B0FBD872}", the TypeLib value of every class.
extern const WCHAR kTypeLibText[];
// "Orvex Common Objects 1.0", the default value of the library's version key.
extern const WCHAR kTypeLibName[];
// The library's FLAGS value, "8".
extern const WCHAR kTypeLibFlags[];

// Every interface of the contract, and the number of them.
extern const InterfaceRegistration kInterfaceRegistrations[];
extern const size_t kInterfaceCount;

// The proxy/stub factory's class (every interface's ProxyStubClsid32) and
// the description of its key.
extern const WCHAR kProxyStubClsidText[];
extern const WCHAR kProxyStubName[];

const ClassRegistration* FindClassRegistration(REFCLSID clsid) noexcept;

}  // namespace comobjs
