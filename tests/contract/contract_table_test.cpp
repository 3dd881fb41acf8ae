// The contract table against the C++ declarations of comobjs_interfaces.h:
// vtable slots and parameter types of every method, the GUID constants, the
// record's layout, and the rules the table itself must keep.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"
#include "tests/contract/member_slot.h"
#include "tests/contract/narrow.h"

namespace comobjs::contract {
namespace {

using testing::CppMethod;
using testing::Narrow;
using testing::Wide;

// One interface as C++ declares it. The order of the methods matters:
// MembersMatchVtableSlotsAndParameterTypes pairs them with the table's members by index.
struct CppInterface {
    const GUID* iid;
    const char* name;
    // Inherited methods are listed under the base interface that declares them, just as the table
    // keeps them with the base entry.
    std::vector<CppMethod> methods;  // own methods only
};

// The C++ methods of every interface as the compiler laid them out, listed
// by the member list derived from the IDL with the declarations.
const std::vector<CppInterface>& CppInterfaces() {
    // The included list calls the macros defined here, so each interface line becomes one
    // initializer: address of its IID, its name as text, its methods. Dual and custom interfaces
    // expand alike, because their kind is checked from the table alone. The macros are undefined
    // afterwards so that the list can be included again with other meanings.
    static const std::vector<CppInterface> all = {
#define COMOBJS_MEMBER(Interface, method) COMOBJS_CPP_METHOD(Interface, method)
#define COMOBJS_DUAL(Interface, ...) {&IID_##Interface, #Interface, {__VA_ARGS__}},
#define COMOBJS_CUSTOM(Interface, ...) {&IID_##Interface, #Interface, {__VA_ARGS__}},
#include "contract/interface_members.inc"
#undef COMOBJS_CUSTOM
#undef COMOBJS_DUAL
#undef COMOBJS_MEMBER
    };
    return all;
}

// The C++ name of a table member: properties carry get_/put_/putref_.
std::u16string CppName(const MemberInfo& member) {
    switch (member.invkind) {
        case INVOKE_PROPERTYGET: return u"get_" + Wide(member.name);
        case INVOKE_PROPERTYPUT: return u"put_" + Wide(member.name);
        case INVOKE_PROPERTYPUTREF: return u"putref_" + Wide(member.name);
        // Plain methods (INVOKE_FUNC) keep their name, while a property yields one C++ name per
        // kind: ContextID gives get_ContextID and put_ContextID.
        default: return Wide(member.name);
    }
}

bool IsInterface(const TypeEntry& type) {
    return type.kind == TypeKind::DualInterface || type.kind == TypeKind::CustomInterface;
}

// The pointers lead to the library's own entries, not to copies, so tests can compare them by
// address with what FindInterface returns.
std::vector<const TypeEntry*> Interfaces() {
    std::vector<const TypeEntry*> out;
    const LibraryInfo& lib = Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        if (IsInterface(lib.types[i])) {
            out.push_back(&lib.types[i]);
        }
    }
    return out;
}

const TypeEntry& TypeNamed(const char16_t* name) {
    const LibraryInfo& lib = Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        if (Wide(lib.types[i].name) == name) {
            return lib.types[i];
        }
    }
    // ADD_FAILURE marks the test as failed but lets it run on. The caller therefore still gets a
    // valid reference, to a static value-initialized entry, and has to check kind or members
    // before relying on them.
    ADD_FAILURE() << "no type " << Narrow(name);
    static const TypeEntry none{};
    return none;
}

// The invoke kind belongs to the key because a property's get and put are two members with one
// name. Only the type's own members are searched, not those of its base; null means there is no
// match.
const MemberInfo* MemberNamed(const TypeEntry& type, const char16_t* name, INVOKEKIND invkind) {
    for (SHORT i = 0; i < type.memberCount; ++i) {
        if (Wide(type.members[i].name) == name && type.members[i].invkind == invkind) {
            return &type.members[i];
        }
    }
    return nullptr;
}

// ---- C++ headers against the table ----

TEST(ContractTableVsCpp, EveryInterfaceHasItsCppDeclaration) {
    // The comparison runs both ways. The first loop looks up each C++ interface in the table and
    // collects its name; the second one finds interfaces of the table that the C++ list lacks.
    std::set<std::string> declared;
    for (const CppInterface& cpp : CppInterfaces()) {
        const TypeEntry* type = FindInterface(*cpp.iid);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(type, nullptr) << cpp.name;
        EXPECT_EQ(Narrow(type->name), cpp.name);
        declared.insert(cpp.name);
    }
    for (const TypeEntry* type : Interfaces()) {
        EXPECT_EQ(declared.count(Narrow(type->name)), 1u) << Narrow(type->name) << " has no C++ declaration here";
    }
}

TEST(ContractTableVsCpp, MembersMatchVtableSlotsAndParameterTypes) {
    for (const CppInterface& cpp : CppInterfaces()) {
        SCOPED_TRACE(cpp.name);
        const TypeEntry* type = FindInterface(*cpp.iid);
        ASSERT_NE(type, nullptr);
        // The counts must agree before the loop starts, since the same index is used for the
        // table's members and the C++ methods. The parameter counts are asserted below for the
        // same reason.
        ASSERT_EQ(static_cast<size_t>(type->memberCount), cpp.methods.size());
        for (SHORT i = 0; i < type->memberCount; ++i) {
            const MemberInfo& member = type->members[i];
            const CppMethod& method = cpp.methods[i];
            SCOPED_TRACE(Narrow(CppName(member).c_str()));
            EXPECT_EQ(CppName(member), method.name) << "table order differs from the C++ declaration";
            // The table's slot is a stored number, while the C++ slot comes from the compiled
            // declaration. A method moved in only one of the two places shows up here even when
            // the names still match.
            EXPECT_EQ(member.slot, method.slot);
            ASSERT_EQ(static_cast<size_t>(member.paramCount), method.params.size());
            for (SHORT p = 0; p < member.paramCount; ++p) {
                // Each element of method.params is a predicate: it takes the table's type
                // description and answers whether the C++ parameter at that position has this
                // type.
                EXPECT_TRUE(method.params[p](member.params[p].type))
                    << "parameter " << p << " (" << Narrow(member.params[p].name) << ") has another C++ type";
            }
        }
    }
}

TEST(ContractTableVsCpp, CppBasesFollowTheTable) {
    // Dual interfaces derive from IDispatch, custom ones from IUnknown only.
    EXPECT_TRUE((std::is_base_of_v<IDispatch, DIBraktRunString>));
    // std::is_base_of also holds for indirect bases, so each link of the chain is checked on its
    // own. The inner parentheses keep the comma between the template arguments from splitting the
    // macro argument.
    EXPECT_TRUE((std::is_base_of_v<DIBraktRunString, DIBraktRunString2>));
    EXPECT_TRUE((std::is_base_of_v<DIBraktRunString2, DIBraktRunString3>));
    EXPECT_TRUE((std::is_base_of_v<IDispatch, DIBraktRunStrings>));
    EXPECT_TRUE((std::is_base_of_v<DIBraktRunStrings, DIBraktRunStrings2>));
    EXPECT_TRUE((std::is_base_of_v<IDispatch, DIOrvexCollector>));
    EXPECT_TRUE((std::is_base_of_v<IDispatch, DIOrvexComObjInit>));
    // A custom interface that gained IDispatch as a base would move its own methods from slot 3 to
    // slot 7 and break its callers.
    EXPECT_FALSE((std::is_base_of_v<IDispatch, IOrvexPropStorage>));
    EXPECT_FALSE((std::is_base_of_v<IDispatch, IOrvexNamedObject>));
    EXPECT_FALSE((std::is_base_of_v<IDispatch, IOrvexCollectorInit>));
    EXPECT_FALSE((std::is_base_of_v<IDispatch, IOrvexDeviceObject>));

    // The base of an entry is a pointer to another entry of the table, so identity is compared
    // here, not the GUID.
    EXPECT_EQ(FindInterface(IID_DIBraktRunString2)->base, FindInterface(IID_DIBraktRunString));
    EXPECT_EQ(FindInterface(IID_DIBraktRunString3)->base, FindInterface(IID_DIBraktRunString2));
    EXPECT_EQ(FindInterface(IID_DIBraktRunStrings2)->base, FindInterface(IID_DIBraktRunStrings));
}

TEST(ContractTableVsCpp, StandardSlotsComeFirst) {
    using testing::VtableSlot;
    // The SDK's IUnknown adds a template QueryInterface; take the virtual one.
    using QueryInterfaceMethod = HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**);
    EXPECT_EQ(VtableSlot(static_cast<QueryInterfaceMethod>(&IUnknown::QueryInterface)), 0);
    // IUnknown fills slots 0 to 2 and the four methods of IDispatch fill 3 to 6. That is why the
    // first own method of a dual interface gets slot 7.
    EXPECT_EQ(VtableSlot(&IUnknown::Release), 2);
    EXPECT_EQ(VtableSlot(&IDispatch::Invoke), 6);
    EXPECT_EQ(VtableSlot(&DIBraktRunString3::get_Name), 7);  // inherited slots keep their place
}

// ---- GUID constants ----

struct GuidLiteral {
    const char* name;
    // Address of the constant as the rest of the program uses it; the table is expected to hold
    // this same address.
    const GUID* constant;
    // The value as spelled in contract/guids.inc, for comparison with what the constant really
    // holds.
    GUID value;
};

const std::vector<GuidLiteral>& GuidLiterals() {
    // One line of the included list supplies name, address and value together, so a GUID added
    // there is covered by the tests below without a change here.
    static const std::vector<GuidLiteral> all = {
#define COMOBJS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    {#name, &name, {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}},
#include "contract/guids.inc"
#undef COMOBJS_GUID
    };
    return all;
}

TEST(ContractGuids, ConstantsHoldTheirValues) {
    std::set<std::string> names;
    for (const GuidLiteral& g : GuidLiterals()) {
        EXPECT_TRUE(IsEqualGUID(*g.constant, g.value)) << g.name;
        names.insert(g.name);
    }
    // A set drops repeated names, so equal sizes prove that no name is listed twice.
    EXPECT_EQ(names.size(), GuidLiterals().size());
}

TEST(ContractGuids, AllDistinct) {
    const auto& all = GuidLiterals();
    for (size_t i = 0; i < all.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an entry with itself.
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_FALSE(IsEqualGUID(all[i].value, all[j].value)) << all[i].name << " = " << all[j].name;
        }
    }
}

TEST(ContractGuids, EveryTypeUsesTheConstantNamedAfterIt) {
    std::map<std::string, const GUID*> byName;
    for (const GuidLiteral& g : GuidLiterals()) {
        byName[g.name] = g.constant;
    }
    const LibraryInfo& lib = Library();
    // Addresses are compared, not values: the table has to point at the constant itself. For an
    // absent name, operator[] yields a null pointer instead of throwing.
    EXPECT_EQ(lib.libid, byName["LIBID_" + Narrow(lib.name)]);
    // Starts at 1 for the library's own LIBID, checked just above. With 18 types, one of them a
    // record, the loop adds 17 and the total becomes 18.
    size_t used = 1;
    for (UINT i = 0; i < lib.typeCount; ++i) {
        const TypeEntry& type = lib.types[i];
        SCOPED_TRACE(Narrow(type.name));
        // A record has no GUID, so it must hold null and is left out of the count.
        if (type.kind == TypeKind::Record) {
            EXPECT_EQ(type.guid, nullptr);
            continue;
        }
        // Both kinds of interface use the IID_ prefix; records have already been skipped at this
        // point.
        const std::string prefix = type.kind == TypeKind::CoClass ? "CLSID_" : "IID_";
        auto it = byName.find(prefix + Narrow(type.name));
        ASSERT_NE(it, byName.end());
        EXPECT_EQ(type.guid, it->second);
        ++used;
    }
    EXPECT_EQ(used, GuidLiterals().size()) << "a GUID constant names no type of the library";
}

TEST(ContractGuids, FrameworkItemsShareOneFamily) {
    // {697Fxxxx-0494-11D6-A2B0-0060B0FBD872}: only the first group differs.
    const GUID& family = LIBID_COMOBJSLib;
    for (const GuidLiteral& g : GuidLiterals()) {
        const std::string name = g.name;
        // Only names containing Orvex or COMOBJSLib belong to the family: IID_IOrvexPropStorage is
        // checked, IID_DIBraktRunString is passed over.
        if (name.find("Orvex") == std::string::npos && name.find("COMOBJSLib") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(name);
        // The upper 16 bits of Data1 are fixed and the lower 16 are free, so 0x697F0001 would pass
        // and 0x69800001 would not.
        EXPECT_EQ(g.value.Data1 >> 16, 0x697Fu);
        EXPECT_EQ(g.value.Data2, family.Data2);
        EXPECT_EQ(g.value.Data3, family.Data3);
        EXPECT_EQ(0, std::memcmp(g.value.Data4, family.Data4, sizeof family.Data4));
    }
}

TEST(ContractGuids, FindInterfaceAnswersOnlyForInterfaces) {
    for (const TypeEntry* type : Interfaces()) {
        EXPECT_EQ(FindInterface(*type->guid), type) << Narrow(type->name);
    }
    // Class and library IDs occur in the library too, but they must not be mistaken for
    // interfaces.
    EXPECT_EQ(FindInterface(CLSID_OrvexCollector), nullptr);
    EXPECT_EQ(FindInterface(LIBID_COMOBJSLib), nullptr);
    // The IDs of IUnknown and IDispatch, written out. The interfaces derive from them, yet the
    // table has no entries for them, so callers have to handle these two IDs themselves.
    const GUID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const GUID dispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_EQ(FindInterface(unknown), nullptr);
    EXPECT_EQ(FindInterface(dispatch), nullptr);
    GUID nearMiss = IID_DIOrvexCollector;
    // Flips a single bit in the last byte. A lookup that compared only the leading bytes would
    // still return the collector's entry.
    nearMiss.Data4[7] ^= 1;
    EXPECT_EQ(FindInterface(nearMiss), nullptr);
}

// ---- the record ----

TEST(ContractRecord, LayoutMatchesTheTable) {
    const TypeEntry& record = TypeNamed(u"_OBJECT_COLLECTION_DATA");
    ASSERT_EQ(record.kind, TypeKind::Record);
    // Fatal, because fields 0 to 3 are indexed below.
    ASSERT_EQ(record.fieldCount, 4);
    // The table describes the 32-bit layout on every target: 30 characters of 2 bytes are 60, the
    // UINT makes 64, and two 4-byte pointers make 72.
    EXPECT_EQ(record.recordSize, 72u);
    EXPECT_EQ(record.help, nullptr);
    EXPECT_TRUE(testing::IsCppTypeOf<decltype(_OBJECT_COLLECTION_DATA::wcObjName)>(record.fields[0].type));
    EXPECT_TRUE(testing::IsCppTypeOf<decltype(_OBJECT_COLLECTION_DATA::idsObjectName)>(record.fields[1].type));
    EXPECT_TRUE(testing::IsCppTypeOf<decltype(_OBJECT_COLLECTION_DATA::pclsidObject)>(record.fields[2].type));
    EXPECT_TRUE(testing::IsCppTypeOf<decltype(_OBJECT_COLLECTION_DATA::piidObject)>(record.fields[3].type));
    for (SHORT i = 0; i < record.fieldCount; ++i) {
        // Field ids count up from 0x40000000 in declaration order, so the fourth field has
        // 0x40000003.
        EXPECT_EQ(record.fields[i].memid, 0x40000000 + i) << Narrow(record.fields[i].name);
    }

    // The first two offsets are compared on every target, because no pointer comes before these
    // fields and their place does not depend on pointer size.
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, wcObjName), record.fields[0].offset);
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, idsObjectName), record.fields[1].offset);
    if constexpr (sizeof(void*) == 4) {
        EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, pclsidObject), record.fields[2].offset);
        EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, piidObject), record.fields[3].offset);
        EXPECT_EQ(sizeof(_OBJECT_COLLECTION_DATA), record.recordSize);
    } else {
        // 64-bit: the pointers follow the id, each on its own alignment.
        const size_t first = offsetof(_OBJECT_COLLECTION_DATA, pclsidObject);
        // Rounds the end of the id up to the next pointer boundary. With 8-byte pointers and the
        // id at offset 60 this is (60 + 4 + 7) / 8 * 8 = 64, so no padding is needed.
        EXPECT_EQ(first, (record.fields[1].offset + sizeof(UINT) + alignof(void*) - 1) / alignof(void*) *
                             alignof(void*));
        EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, piidObject), first + sizeof(void*));
        // Two pointers after offset 64 give 80 bytes on 64-bit, 8 more than the recordSize in the
        // table. Code that walks an array of records must use sizeof, not the table's number.
        EXPECT_EQ(sizeof(_OBJECT_COLLECTION_DATA), first + 2 * sizeof(void*));
    }
}

TEST(ContractRecord, ArrayStrideIsTheRecordSize) {
    // The elements stay uninitialized; only their addresses and sizes are used.
    _OBJECT_COLLECTION_DATA list[2];
    const auto stride = reinterpret_cast<const char*>(&list[1]) - reinterpret_cast<const char*>(&list[0]);
    EXPECT_EQ(static_cast<size_t>(stride), sizeof(_OBJECT_COLLECTION_DATA));
    if constexpr (sizeof(void*) == 4) {
        EXPECT_EQ(stride, 72);
    }
    // 29 characters and the terminating NUL.
    EXPECT_EQ(sizeof(list[0].wcObjName) / sizeof(list[0].wcObjName[0]), 30u);
}

// ---- rules the table keeps ----

TEST(ContractRules, LibraryHeader) {
    const LibraryInfo& lib = Library();
    EXPECT_EQ(Wide(lib.name), u"COMOBJSLib");
    EXPECT_EQ(lib.libid, &LIBID_COMOBJSLib);
    EXPECT_EQ(lib.majorVersion, 1);
    EXPECT_EQ(lib.minorVersion, 0);
    EXPECT_EQ(lib.lcid, 0x409u);
    EXPECT_EQ(Wide(lib.help), u"Orvex Common Objects 1.0");
    // A new type changes this number and also needs a row in IndexOrder, whose list must have the
    // same length.
    EXPECT_EQ(lib.typeCount, 18u);
}

TEST(ContractRules, TypeFlagsFollowTheKind) {
    const LibraryInfo& lib = Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        const TypeEntry& type = lib.types[i];
        SCOPED_TRACE(Narrow(type.name));
        // The switch has no default, so a new TypeKind would pass unchecked until it gets a case
        // of its own here.
        switch (type.kind) {
            case TypeKind::DualInterface:
                // The dispatch half, as the library hands it out.
                EXPECT_EQ(type.typeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE);
                break;
            case TypeKind::CoClass: EXPECT_EQ(type.typeFlags, TYPEFLAG_FCANCREATE); break;
            case TypeKind::CustomInterface:
            case TypeKind::Record: EXPECT_EQ(type.typeFlags, 0); break;
        }
    }
}

TEST(ContractRules, HelpStringsFollowTheRule) {
    const LibraryInfo& lib = Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        const TypeEntry& type = lib.types[i];
        SCOPED_TRACE(Narrow(type.name));
        switch (type.kind) {
            case TypeKind::DualInterface:
            // For example, DIOrvexCollector has the help text "DIOrvexCollector Interface", and
            // the class OrvexCollector has "OrvexCollector Class".
            case TypeKind::CustomInterface: EXPECT_EQ(Wide(type.help), Wide(type.name) + u" Interface"); break;
            case TypeKind::CoClass: EXPECT_EQ(Wide(type.help), Wide(type.name) + u" Class"); break;
            case TypeKind::Record: EXPECT_EQ(type.help, nullptr); break;
        }
        for (SHORT m = 0; m < type.memberCount; ++m) {
            const MemberInfo& member = type.members[m];
            SCOPED_TRACE(Narrow(member.name));
            // Get, put and putref all count as property, so both ContextID members carry the text
            // "property ContextID".
            const std::u16string word = member.invkind == INVOKE_FUNC ? u"method " : u"property ";
            // Members of dual interfaces need a help string. In the other types only a member
            // named CreateComponents has one, and for the rest the pointer must be null, not an
            // empty text.
            if (type.kind == TypeKind::DualInterface || Wide(member.name) == u"CreateComponents") {
                ASSERT_NE(member.help, nullptr);
                EXPECT_EQ(Wide(member.help), word + Wide(member.name));
            } else {
                EXPECT_EQ(member.help, nullptr);
            }
        }
    }
}

// Own members of a type plus those of its bases, base first.
std::vector<const MemberInfo*> AllMembers(const TypeEntry& type) {
    // The recursion ends at a type without a base. Since the base's members are put in first, a
    // member's index in the result is its distance from the first slot after the standard methods.
    std::vector<const MemberInfo*> out;
    if (type.base != nullptr) {
        out = AllMembers(*type.base);
    }
    for (SHORT i = 0; i < type.memberCount; ++i) {
        out.push_back(&type.members[i]);
    }
    return out;
}

TEST(ContractRules, SlotsAreContiguousAfterTheBase) {
    for (const TypeEntry* type : Interfaces()) {
        SCOPED_TRACE(Narrow(type->name));
        // The 7 slots of IDispatch or the 3 of IUnknown come first.
        const int first = type->kind == TypeKind::DualInterface ? 7 : 3;
        const auto all = AllMembers(*type);
        for (size_t i = 0; i < all.size(); ++i) {
            // Numbering continues through the bases and does not restart in a derived interface:
            // if the bases hold n members, the first own member of a dual interface has slot 7 +
            // n.
            EXPECT_EQ(all[i]->slot, first + static_cast<int>(i)) << Narrow(all[i]->name);
        }
        if (type->kind == TypeKind::CustomInterface) {
            // A null base stands for IUnknown here and for IDispatch in a dual interface, as
            // neither has an entry in the table.
            EXPECT_EQ(type->base, nullptr);
        } else if (type->base != nullptr) {
            EXPECT_EQ(type->base->kind, TypeKind::DualInterface);
        }
    }
}

TEST(ContractRules, CustomMembersTakeTheDefaultIds) {
    for (const TypeEntry* type : Interfaces()) {
        if (type->kind != TypeKind::CustomInterface) {
            continue;
        }
        for (SHORT i = 0; i < type->memberCount; ++i) {
            // The id follows from the position among the interface's own members and starts over
            // in each interface: the third member has 0x60010002. Reordering members therefore
            // changes their ids as well as their slots.
            EXPECT_EQ(type->members[i].memid, 0x60010000 + i) << Narrow(type->name) << "::" << Narrow(type->members[i].name);
            EXPECT_EQ(type->members[i].invkind, INVOKE_FUNC);
        }
    }
}

TEST(ContractRules, DispidsIdentifyOneNameEach) {
    // Within an interface and its bases a DISPID names one member; only a
    // property's get and put share it.
    for (const TypeEntry* type : Interfaces()) {
        if (type->kind != TypeKind::DualInterface) {
            continue;
        }
        SCOPED_TRACE(Narrow(type->name));
        // Holds the first name seen for each DISPID, while kinds records which pairs of DISPID and
        // invoke kind have occurred.
        std::map<DISPID, std::u16string> names;
        std::set<std::pair<DISPID, int>> kinds;
        for (const MemberInfo* member : AllMembers(*type)) {
            // emplace leaves an existing entry alone, so it->second is the name that claimed the
            // id first and the next line compares against it.
            auto [it, added] = names.emplace(member->memid, Wide(member->name));
            EXPECT_EQ(it->second, Wide(member->name)) << "DISPID " << member->memid;
            EXPECT_TRUE(kinds.emplace(member->memid, member->invkind).second) << Narrow(member->name);
            // An id met again must belong to a property. ContextID passes: its get enters id 1,
            // its put finds the same name under 1, and (1, get) and (1, put) are different pairs.
            if (!added) {
                EXPECT_NE(member->invkind, INVOKE_FUNC) << Narrow(member->name);
            }
        }
    }
}

TEST(ContractRules, CollectionsKeepItemAndNewEnumIds) {
    for (const char16_t* name : {u"DIOrvexCollector", u"DIBraktRunStrings"}) {
        SCOPED_TRACE(Narrow(name));
        const TypeEntry& type = TypeNamed(name);
        const MemberInfo* item = MemberNamed(type, u"Item", INVOKE_PROPERTYGET);
        const MemberInfo* newEnum = MemberNamed(type, u"_NewEnum", INVOKE_PROPERTYGET);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(newEnum, nullptr);
        // Automation clients rely on these fixed ids: DISPID_VALUE marks the default member, and
        // DISPID_NEWENUM is what For Each asks for. Neither depends on the vtable position checked
        // below.
        EXPECT_EQ(item->memid, DISPID_VALUE);
        EXPECT_EQ(newEnum->memid, DISPID_NEWENUM);
    }
    // The two collections list them in opposite orders.
    EXPECT_EQ(MemberNamed(TypeNamed(u"DIOrvexCollector"), u"Item", INVOKE_PROPERTYGET)->slot, 7);
    EXPECT_EQ(MemberNamed(TypeNamed(u"DIBraktRunStrings"), u"Item", INVOKE_PROPERTYGET)->slot, 8);
}

TEST(ContractRules, ContextIdGetAndPutShareOneDispid) {
    const TypeEntry& type = TypeNamed(u"DIOrvexComObjInit");
    const MemberInfo* get = MemberNamed(type, u"ContextID", INVOKE_PROPERTYGET);
    const MemberInfo* put = MemberNamed(type, u"ContextID", INVOKE_PROPERTYPUT);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(get->memid, 1);
    EXPECT_EQ(put->memid, 1);
    ASSERT_EQ(put->paramCount, 1);
    // The value parameter of the put has no name, so code that reads parameter names has to accept
    // null, as the next test does.
    EXPECT_EQ(put->params[0].name, nullptr);
}

TEST(ContractRules, ParametersAreWellFormed) {
    for (const TypeEntry* type : Interfaces()) {
        for (SHORT m = 0; m < type->memberCount; ++m) {
            const MemberInfo& member = type->members[m];
            SCOPED_TRACE(Narrow(type->name) + "::" + Narrow(member.name));
            std::set<std::u16string> seen;
            for (SHORT p = 0; p < member.paramCount; ++p) {
                const ParamInfo& param = member.params[p];
                if (param.name != nullptr) {
                    // insert reports false for a name already in the set, so two parameters of one
                    // member cannot share a name.
                    EXPECT_TRUE(seen.insert(Wide(param.name)).second) << Narrow(param.name);
                }
                // A parameter must be marked in, out or both; having neither mark is an error.
                EXPECT_NE(param.flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT), 0);
                if (param.flags & PARAMFLAG_FRETVAL) {
                    EXPECT_EQ(p, member.paramCount - 1) << "retval must be last";
                    EXPECT_NE(param.flags & PARAMFLAG_FOUT, 0);
                }
            }
            if (member.invkind == INVOKE_PROPERTYGET) {
                // Fatal, because without parameters the index on the next line would be -1.
                ASSERT_GT(member.paramCount, 0);
                // A property get delivers its value through the last parameter, so this one must
                // be the retval.
                EXPECT_NE(member.params[member.paramCount - 1].flags & PARAMFLAG_FRETVAL, 0);
            }
        }
    }
}

TEST(ContractRules, ClassesListKnownInterfacesDefaultFirst) {
    struct Expected {
        const char16_t* name;
        std::vector<const GUID*> implemented;
    };
    // The plain class and its COB counterpart share one list. The order counts, because the lists
    // are compared position by position: the newest dual interface leads, followed by its bases
    // and then the custom interfaces.
    const std::vector<const GUID*> runString = {&IID_DIBraktRunString3, &IID_DIBraktRunString2, &IID_DIBraktRunString,
                                                &IID_IOrvexPropStorage, &IID_IOrvexNamedObject};
    const std::vector<const GUID*> runStrings = {&IID_DIBraktRunStrings2, &IID_DIBraktRunStrings,
                                                 &IID_IOrvexPropStorage, &IID_IOrvexNamedObject};
    const std::vector<Expected> cases = {
        {u"BraktRunString", runString},
        {u"BraktRunStringCOB", runString},
        {u"BraktRunStrings", runStrings},
        {u"BraktRunStringsCOB", runStrings},
        {u"OrvexCollector",
         {&IID_DIOrvexCollector, &IID_IOrvexCollectorInit, &IID_IOrvexDeviceObject, &IID_IOrvexPropStorage,
          &IID_IOrvexNamedObject}},
        {u"OrvexComObjInit", {&IID_DIOrvexComObjInit}},
    };
    size_t classes = 0;
    const LibraryInfo& lib = Library();
    for (UINT i = 0; i < lib.typeCount; ++i) {
        // The comparison adds 1 for a class and 0 for other types. The total reveals a class of
        // the library that has no row in cases.
        classes += lib.types[i].kind == TypeKind::CoClass;
    }
    EXPECT_EQ(classes, cases.size());
    for (const Expected& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const TypeEntry& type = TypeNamed(c.name);
        ASSERT_EQ(type.kind, TypeKind::CoClass);
        ASSERT_EQ(static_cast<size_t>(type.implementedCount), c.implemented.size());
        for (SHORT k = 0; k < type.implementedCount; ++k) {
            EXPECT_TRUE(IsEqualGUID(*type.implemented[k], *c.implemented[k])) << k;
            // An interface a class claims to implement must also be described in the library
            // itself.
            EXPECT_NE(FindInterface(*type.implemented[k]), nullptr) << k;
        }
    }
}

TEST(ContractRules, IndexOrder) {
    // The position in this list is the type's index in the library. A type inserted in the middle
    // shifts the index of those after it, and each shifted row then fails.
    const std::vector<std::pair<TypeKind, const char16_t*>> order = {
        {TypeKind::DualInterface, u"DIBraktRunString"},    {TypeKind::DualInterface, u"DIBraktRunString2"},
        {TypeKind::DualInterface, u"DIBraktRunString3"},   {TypeKind::DualInterface, u"DIBraktRunStrings"},
        {TypeKind::DualInterface, u"DIBraktRunStrings2"},  {TypeKind::CoClass, u"BraktRunString"},
        {TypeKind::CustomInterface, u"IOrvexPropStorage"}, {TypeKind::CustomInterface, u"IOrvexNamedObject"},
        {TypeKind::CoClass, u"BraktRunStrings"},           {TypeKind::CoClass, u"BraktRunStringCOB"},
        {TypeKind::CoClass, u"BraktRunStringsCOB"},        {TypeKind::DualInterface, u"DIOrvexCollector"},
        {TypeKind::CustomInterface, u"IOrvexCollectorInit"}, {TypeKind::Record, u"_OBJECT_COLLECTION_DATA"},
        {TypeKind::CoClass, u"OrvexCollector"},            {TypeKind::CustomInterface, u"IOrvexDeviceObject"},
        {TypeKind::DualInterface, u"DIOrvexComObjInit"},   {TypeKind::CoClass, u"OrvexComObjInit"},
    };
    const LibraryInfo& lib = Library();
    // Fatal, because order is indexed with the library's count below.
    ASSERT_EQ(lib.typeCount, order.size());
    for (UINT i = 0; i < lib.typeCount; ++i) {
        EXPECT_EQ(lib.types[i].kind, order[i].first) << i;
        EXPECT_EQ(Wide(lib.types[i].name), order[i].second) << i;
    }
}

}  // namespace
}  // namespace comobjs::contract
