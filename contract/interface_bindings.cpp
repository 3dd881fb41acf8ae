// The members of each dual interface, for late binding without a type
// library. Names, DISPIDs and parameter types come from the contract table,
// matched by vtable slot; both lists are derived from comobjs.idl, and a
// test checks that every table member is bound.
#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"
#include "kit/member_binding.h"

namespace comobjs::contract {
namespace {

using kit::Bind;
using kit::InterfaceBindings;
using kit::MemberBinding;

#define COMOBJS_MEMBER(I, method) Bind<&I::method>()
#define COMOBJS_DUAL(I, ...) const MemberBinding k##I[] = {__VA_ARGS__};
#define COMOBJS_CUSTOM(I, ...)
#include "contract/interface_members.inc"
#undef COMOBJS_DUAL

#define COMOBJS_DUAL(I, ...) {&IID_##I, k##I, static_cast<int>(sizeof(k##I) / sizeof(k##I[0]))},
const InterfaceBindings kAll[] = {
#include "contract/interface_members.inc"
};
#undef COMOBJS_DUAL
#undef COMOBJS_CUSTOM
#undef COMOBJS_MEMBER

const InterfaceBindings* FindBindings(REFIID iid) noexcept {
    for (const InterfaceBindings& b : kAll) {
        if (IsEqualIID(*b.iid, iid)) return &b;
    }
    return nullptr;
}

}  // namespace

const kit::TypeLibrary& TypeLibrary() noexcept {
    static const kit::TypeLibrary library = {&Library(), &FindBindings};
    return library;
}

}  // namespace comobjs::contract
