// The members of each dual interface, for late binding without a type
// library. Names, DISPIDs and parameter types come from the contract table,
// matched by vtable slot; a test checks that every table member is bound.
#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"
#include "kit/dispatch_bindings.h"

namespace comobjs::contract {
namespace {

using kit::Bind;
using kit::InterfaceBindings;
using kit::MemberBinding;

const MemberBinding kRunString[] = {
    Bind<&DIBraktRunString::get_Name>(),     Bind<&DIBraktRunString::get_ID>(),
    Bind<&DIBraktRunString::get_ModuleID>(), Bind<&DIBraktRunString::get_Exe>(),
    Bind<&DIBraktRunString::get_Params>(),
};
const MemberBinding kRunString2[] = {
    Bind<&DIBraktRunString2::get_DisplayTitle>(),
    Bind<&DIBraktRunString2::get_DisplayMessage>(),
};
const MemberBinding kRunString3[] = {
    Bind<&DIBraktRunString3::get_VuvedID>(),
};
const MemberBinding kRunStrings[] = {
    Bind<&DIBraktRunStrings::get__NewEnum>(), Bind<&DIBraktRunStrings::get_Item>(),
    Bind<&DIBraktRunStrings::get_Count>(),    Bind<&DIBraktRunStrings::get_Name>(),
    Bind<&DIBraktRunStrings::IDFind>(),       Bind<&DIBraktRunStrings::NameFind>(),
};
const MemberBinding kRunStrings2[] = {
    Bind<&DIBraktRunStrings2::IDFindAll>(),
    Bind<&DIBraktRunStrings2::NameFindAll>(),
    Bind<&DIBraktRunStrings2::Add>(),
};
const MemberBinding kCollector[] = {
    Bind<&DIOrvexCollector::get_Item>(),
    Bind<&DIOrvexCollector::get__NewEnum>(),
    Bind<&DIOrvexCollector::get_Count>(),
    Bind<&DIOrvexCollector::get_Name>(),
    Bind<&DIOrvexCollector::GetIDispatchByName>(),
    Bind<&DIOrvexCollector::GetIDispatchByIDS>(),
    Bind<&DIOrvexCollector::GetIDispatchByIndex>(),
    Bind<&DIOrvexCollector::UpdateInterfaces>(),
};
const MemberBinding kComObjInit[] = {
    Bind<&DIOrvexComObjInit::get_ContextID>(),
    Bind<&DIOrvexComObjInit::put_ContextID>(),
};

#define KIT_BINDINGS(iid, list) {&(iid), list, static_cast<int>(sizeof(list) / sizeof(list[0]))}
const InterfaceBindings kAll[] = {
    KIT_BINDINGS(IID_DIBraktRunString, kRunString),   KIT_BINDINGS(IID_DIBraktRunString2, kRunString2),
    KIT_BINDINGS(IID_DIBraktRunString3, kRunString3), KIT_BINDINGS(IID_DIBraktRunStrings, kRunStrings),
    KIT_BINDINGS(IID_DIBraktRunStrings2, kRunStrings2), KIT_BINDINGS(IID_DIOrvexCollector, kCollector),
    KIT_BINDINGS(IID_DIOrvexComObjInit, kComObjInit),
};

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
