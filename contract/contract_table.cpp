// The type library of comobjs.idl as constant data. Everything here is
// initialised statically (addresses of constants only), so the table is
// usable from any static constructor.
#include "contract/contract_table.h"

#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"

namespace comobjs::contract {
namespace {

constexpr USHORT kIn = PARAMFLAG_FIN;
[[maybe_unused]] constexpr USHORT kOut = PARAMFLAG_FOUT;
constexpr USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

// A dual interface is declared dual and OLE-automation (dispatchable
// follows); the library hands out its dispatch half, which reports dual and
// dispatchable only. The vtable half reports all three.
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
constexpr WORD kCustomFlags = 0;
constexpr WORD kClassFlags = TYPEFLAG_FCANCREATE;

constexpr INVOKEKIND kGet = INVOKE_PROPERTYGET;
[[maybe_unused]] constexpr INVOKEKIND kPut = INVOKE_PROPERTYPUT;
[[maybe_unused]] constexpr INVOKEKIND kPutRef = INVOKE_PROPERTYPUTREF;
constexpr INVOKEKIND kFunc = INVOKE_FUNC;

// Custom interfaces take the library's default member ids in slot order.
constexpr DISPID kCustomMemid = 0x60010000;

template <typename T, size_t N>
constexpr SHORT CountOf(const T (&)[N]) {
    return static_cast<SHORT>(N);
}

constexpr TypeEntry Dual(const char16_t* name, const GUID* iid, const char16_t* help, const TypeEntry* base,
                         const MemberInfo* members, SHORT count) {
    return {TypeKind::DualInterface, name, iid, kDualFlags, help, base, members, count, nullptr, 0, nullptr, 0, 0};
}
constexpr TypeEntry Custom(const char16_t* name, const GUID* iid, const char16_t* help, const MemberInfo* members,
                           SHORT count) {
    return {TypeKind::CustomInterface, name, iid, kCustomFlags, help, nullptr, members, count, nullptr, 0,
            nullptr, 0, 0};
}
constexpr TypeEntry Class(const char16_t* name, const GUID* clsid, const char16_t* help,
                          const GUID* const* implemented, SHORT count) {
    return {TypeKind::CoClass, name, clsid, kClassFlags, help, nullptr, nullptr, 0, implemented, count,
            nullptr, 0, 0};
}
constexpr TypeEntry Record(const char16_t* name, const FieldInfo* fields, SHORT count, ULONG size) {
    return {TypeKind::Record, name, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, fields, count, size};
}

// Members, parameters, classes and the library header, derived from
// comobjs.idl at build time (contract/generate_contract.py).
#include "contract/contract_table.inc"

}  // namespace

const LibraryInfo& Library() {
    return kLibrary;
}

const TypeEntry* FindInterface(REFIID iid) {
    return kit::FindInterface(kLibrary, iid);
}

}  // namespace comobjs::contract
