// Late-bound clients see the contract's members on both targets: the type
// information each object hands out (from the type library on Windows, from
// the contract table elsewhere) names every member with its DISPID, invoke
// kind, vtable slot and parameters.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "contract/contract_table.h"
#include "tests/common/loaded_module.h"
#include "kit/variant.h"
#include "tests/common/wide.h"

namespace {

namespace contract = comobjs::contract;
using testing_support::FromBstr;
using testing_support::ModuleTest;
using testing_support::WString;

// Compares what six creatable classes report about themselves at run time with the contract table.
// The first test creates an object of each class, collects the function descriptions from its
// ITypeInfo, then walks the contract entry and its base entries and looks for a matching
// description of each member. It also resolves the member's name through IDispatch, so type
// information and name lookup are checked against the same row. The second test sends calls with
// bad arguments to one object and checks that they fail.
struct DualOf {
    const CLSID* clsid;
    const IID* iid;
};
// The six rows cover four interfaces, because each COB class shares its interface with the class
// named without that suffix. The number of rows is asserted at the end of the first test and must
// change with this table.
const DualOf kDuals[] = {
    {&CLSID_OrvexComObjInit, &IID_DIOrvexComObjInit},  {&CLSID_OrvexCollector, &IID_DIOrvexCollector},
    {&CLSID_BraktRunString, &IID_DIBraktRunString3},   {&CLSID_BraktRunStringCOB, &IID_DIBraktRunString3},
    {&CLSID_BraktRunStrings, &IID_DIBraktRunStrings2}, {&CLSID_BraktRunStringsCOB, &IID_DIBraktRunStrings2},
};

// Copies one code unit at a time because the contract's char16_t need not be the same type as
// OLECHAR. A null pointer gives an empty string.
WString Text(const char16_t* s) {
    WString out;
    for (; s && *s; ++s) out.push_back(static_cast<OLECHAR>(*s));
    return out;
}

class DispatchContractTest : public ModuleTest {};

TEST_F(DispatchContractTest, TypeInfoOfEveryDualInterfaceMatchesTheContract) {
    int checked = 0;
    for (const DualOf& dual : kDuals) {
        auto disp = module().Create<IDispatch>(*dual.clsid, IID_IDispatch);
        ASSERT_TRUE(disp);
        ++checked;
        const contract::TypeEntry* entry = contract::FindInterface(*dual.iid);
        ASSERT_NE(entry, nullptr);
        SCOPED_TRACE(testing_support::Ascii(Text(entry->name)));

        kit::ComPtr<ITypeInfo> info;
        ASSERT_EQ(disp->GetTypeInfo(0, 0x409, info.put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, *entry->guid));
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
        // Descriptions are kept for the whole member walk and belong to the type info, so they go
        // back through ReleaseFuncDesc on the same object at the end of the iteration.
        std::vector<FUNCDESC*> funcs;
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* fd = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &fd), S_OK);
            funcs.push_back(fd);
        }
        info->ReleaseTypeAttr(attr);

        // Inherited members are looked for in the derived interface's own descriptions. The check
        // runs one way: a description that the contract lacks does not fail the test.
        for (const contract::TypeEntry* e = entry; e; e = e->base) {
            for (SHORT m = 0; m < e->memberCount; ++m) {
                const contract::MemberInfo& member = e->members[m];
                SCOPED_TRACE(testing_support::Ascii(Text(member.name)));
                const FUNCDESC* match = nullptr;
                for (const FUNCDESC* fd : funcs) {
                    // The DISPID alone is not enough, since the get and the put of a property
                    // share it and differ in invoke kind.
                    if (fd->memid == member.memid && fd->invkind == member.invkind) match = fd;
                }
                ASSERT_NE(match, nullptr);
                // The contract counts slots while oVft counts bytes, so slot 7 must show as 56
                // with 8-byte pointers and as 28 with 4-byte ones.
                EXPECT_EQ(match->oVft, member.slot * static_cast<SHORT>(sizeof(void*))) << "vtable slot times pointer size";
                // The dispatch view shows the [out, retval] parameter as the result.
                std::vector<const contract::ParamInfo*> visible;
                for (SHORT k = 0; k < member.paramCount; ++k) {
                    if (!(member.params[k].flags & PARAMFLAG_FRETVAL)) visible.push_back(&member.params[k]);
                }
                // Fatal on a mismatch, because the loop below indexes the description's parameter
                // array by the contract's count.
                ASSERT_EQ(match->cParams, static_cast<SHORT>(visible.size()));
                for (size_t k = 0; k < visible.size(); ++k) {
                    // The mask keeps the in, out, lcid and retval bits. Higher flags, such as the
                    // one for optional parameters, are not compared.
                    EXPECT_EQ(match->lprgelemdescParam[k].paramdesc.wParamFlags & 0xF, visible[k]->flags & 0xF);
                }
                // Name lookup, case-insensitive.
                WString name = Text(member.name);
                // Only ASCII is raised, as toupper is undefined for values that do not fit an
                // unsigned char.
                for (auto& c : name) c = static_cast<OLECHAR>(c < 128 ? toupper(c) : c);
                LPOLESTR names[] = {&name[0]};
                DISPID id = 12345;
                EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
                EXPECT_EQ(id, member.memid);
                // GetNames takes a DISPID without an invoke kind, so it cannot be asked for the
                // put of a property in particular.
                if (member.invkind != INVOKE_PROPERTYPUT) {
                    BSTR got[8] = {};
                    UINT count = 0;
                    ASSERT_EQ(info->GetNames(member.memid, got, 8, &count), S_OK);
                    ASSERT_GE(count, 1u);
                    EXPECT_EQ(FromBstr(got[0]), Text(member.name));
                    // The member's own name comes first, so name k belongs to parameter k - 1. The
                    // array of 8 has room for the member and seven parameters.
                    for (UINT k = 1; k < count && k <= static_cast<UINT>(member.paramCount); ++k) {
                        if (member.params[k - 1].name) {
                            EXPECT_EQ(FromBstr(got[k]), Text(member.params[k - 1].name));
                        }
                    }
                    for (UINT k = 0; k < count; ++k) SysFreeString(got[k]);
                }
            }
        }
        for (FUNCDESC* fd : funcs) info->ReleaseFuncDesc(fd);
    }
    EXPECT_EQ(checked, 6);
}

// GetIDsOfNames answers every spelling of every member, and names that are
// none, as the type info's own search does, the first time and every time
// after, from several threads at once.
TEST_F(DispatchContractTest, NamesResolveAsTheTypeInfoResolvesThemEveryTimeFromEveryThread) {
    auto spellings = [](const char16_t* member) {
        WString asIs = Text(member), upper = asIs, lower = asIs, mixed = asIs;
        for (size_t i = 0; i < asIs.size(); ++i) {
            const OLECHAR c = asIs[i];
            if (c >= 128) continue;
            upper[i] = static_cast<OLECHAR>(toupper(c));
            lower[i] = static_cast<OLECHAR>(tolower(c));
            mixed[i] = static_cast<OLECHAR>(i % 2 ? toupper(c) : tolower(c));
        }
        return std::vector<WString>{asIs, upper, lower, mixed, asIs + Text(u"x"), Text(u"x") + asIs,
                                    asIs.substr(0, asIs.size() / 2)};
    };
    auto check = [&](int rounds) {
        for (const DualOf& dual : kDuals) {
            auto disp = module().Create<IDispatch>(*dual.clsid, IID_IDispatch);
            ASSERT_TRUE(disp);
            kit::ComPtr<ITypeInfo> info;
            ASSERT_EQ(disp->GetTypeInfo(0, 0x409, info.put()), S_OK);
            for (const contract::TypeEntry* e = contract::FindInterface(*dual.iid); e; e = e->base) {
                for (SHORT m = 0; m < e->memberCount; ++m) {
                    for (WString name : spellings(e->members[m].name)) {
                        LPOLESTR names[] = {&name[0]};
                        DISPID expected = 777;
                        const HRESULT expectedResult = info->GetIDsOfNames(names, 1, &expected);
                        for (int round = 0; round < rounds; ++round) {
                            DISPID id = 777;
                            ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), expectedResult)
                                << testing_support::Ascii(name) << " round " << round;
                            if (SUCCEEDED(expectedResult)) {
                                ASSERT_EQ(id, expected) << testing_support::Ascii(name);
                            }
                        }
                    }
                }
            }
        }
    };
    check(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            check(2);
            CoUninitialize();
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST_F(DispatchContractTest, InvokeErrors) {
    auto disp = module().Create<IDispatch>(CLSID_OrvexComObjInit, IID_IDispatch);
    ASSERT_TRUE(disp);
    kit::UniqueVariant extra;
    extra->vt = VT_I4;
    DISPPARAMS oneArg = {extra.get(), nullptr, 1, 0};
    kit::UniqueVariant result;
    // Too many arguments: refused (the exact DISP_E_ code is the dispatcher's).
    EXPECT_TRUE(FAILED(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &oneArg, result.get(), nullptr, nullptr)));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(disp->Invoke(1, IID_IDispatch, 0x409, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // The interface ID is valid again here, so the unknown DISPID is what makes this call fail.
    EXPECT_EQ(disp->Invoke(-77, IID_NULL, 0x409, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ITypeInfo* bad = nullptr;
    // The object has one type info, at index 0, which makes 1 the first index out of range.
    EXPECT_EQ(disp->GetTypeInfo(1, 0x409, &bad), DISP_E_BADINDEX);
}

}  // namespace
