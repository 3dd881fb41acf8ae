// The type library as oleaut32 loads it, compared with the contract table:
// library header, every type description in index order, every member with
// its ids, invoke kind, vtable offset, names, parameter flags and types, the
// classes' interface lists and the record's fields. Both widths' libraries
// are checked; what may differ between them is listed below.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"
#include "tests/contract/narrow.h"

// The library under test; the module's own copy is checked as well once it
// has been built.
#ifndef COMOBJS_TYPELIB_PATH
#  error "COMOBJS_TYPELIB_PATH must name the type library to check"
#endif
#ifndef COMOBJS_MODULE_PATH
#  define COMOBJS_MODULE_PATH L""
#endif
#ifndef COMOBJS_MODULE_REQUIRED
// Becomes LibrarySource::required for the module. False lets SetUp skip the cases when the file is
// absent; a build that defines it as true turns the absence into a failed load.
#  define COMOBJS_MODULE_REQUIRED false
#endif

namespace comobjs::contract {
namespace {

using testing::Narrow;
using testing::Wide;

// ---- small owners for what oleaut32 hands out ----

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Leaves the source null, so the one reference is released once. TypeInfo and VtableSide need
    // this to return a local Ref by value; assignment stays deleted, for temporaries as well.
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~Ref() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    // For out parameters. The old reference is dropped first, because the callee overwrites the
    // pointer with one that already carries its own reference. For the same reason nothing here
    // calls AddRef.
    T** put() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s_); }
    // The pointer is cleared after the free, so a call that fails without writing to it leaves
    // null behind and the destructor does not free the old string twice.
    BSTR* put() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR get() const { return s_; }
    // A null string reads as empty text, and so does a null name or help in the contract table, so
    // the two compare equal. Use get() where null and empty must be told apart.
    std::u16string text() const { return Wide(s_); }

private:
    BSTR s_ = nullptr;
};

// Pairs GetTypeAttr with ReleaseTypeAttr for one scope. The type info is borrowed without a
// reference, so the Ref that owns it must be declared before this object and outlive it. After a
// failed call the pointer is null; check hr() before using the arrow.
class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) {
        hr_ = info_->GetTypeAttr(&attr_);
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    ~TypeAttr() {
        if (attr_ != nullptr) {
            info_->ReleaseTypeAttr(attr_);
        }
    }
    HRESULT hr() const { return hr_; }
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
    HRESULT hr_;
};

// Same borrowing and hr() rules as TypeAttr. The index is the function's position in the type
// info, from 0 to cFuncs - 1, not its member id.
class FuncDesc {
public:
    FuncDesc(ITypeInfo* info, UINT index) : info_(info) { hr_ = info_->GetFuncDesc(index, &desc_); }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    ~FuncDesc() {
        if (desc_ != nullptr) {
            info_->ReleaseFuncDesc(desc_);
        }
    }
    HRESULT hr() const { return hr_; }
    const FUNCDESC* operator->() const { return desc_; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
    HRESULT hr_;
};

// Same rules again, for a data member: the index runs from 0 to cVars - 1.
class VarDesc {
public:
    VarDesc(ITypeInfo* info, UINT index) : info_(info) { hr_ = info_->GetVarDesc(index, &desc_); }
    VarDesc(const VarDesc&) = delete;
    VarDesc& operator=(const VarDesc&) = delete;
    ~VarDesc() {
        if (desc_ != nullptr) {
            info_->ReleaseVarDesc(desc_);
        }
    }
    HRESULT hr() const { return hr_; }
    const VARDESC* operator->() const { return desc_; }

private:
    ITypeInfo* info_;
    VARDESC* desc_ = nullptr;
    HRESULT hr_;
};

std::string GuidText(REFGUID guid) {
    // A GUID in braces takes 38 characters and the terminator makes 39, so 40 is enough.
    OLECHAR text[40] = {};
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

// ---- types as text, on both sides ----

const GUID kStdOle2 = {0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The expected side of each type comparison. These strings must match, character for character,
// what the TYPEDESC overload below builds, so a change of spelling has to be made in both. VT_I4
// and VT_INT stay distinct here, which the C++ type check cannot manage where LONG and INT are one
// type.
std::string TypeText(ParamType type) {
    switch (type) {
        case ParamType::Long: return "VT_I4";
        case ParamType::LongPtr: return "VT_PTR(VT_I4)";
        case ParamType::Int: return "VT_INT";
        case ParamType::Uint: return "VT_UINT";
        case ParamType::Bstr: return "VT_BSTR";
        case ParamType::BstrPtr: return "VT_PTR(VT_BSTR)";
        case ParamType::VariantPtr: return "VT_PTR(VT_VARIANT)";
        // The automation type already stands for an interface pointer, so IUnknown* has no VT_PTR
        // around it and IUnknown** has just one. IDispatch follows the same pattern.
        case ParamType::UnknownPtr: return "VT_UNKNOWN";
        case ParamType::UnknownPtrPtr: return "VT_PTR(VT_UNKNOWN)";
        case ParamType::DispatchPtr: return "VT_DISPATCH";
        case ParamType::DispatchPtrPtr: return "VT_PTR(VT_DISPATCH)";
        case ParamType::GuidPtr: return "VT_PTR(stdole.GUID)";
        case ParamType::VoidPtrPtr: return "VT_PTR(VT_PTR(VT_VOID))";
        case ParamType::RecordPtr: return "VT_PTR(COMOBJSLib._OBJECT_COLLECTION_DATA)";
        // The second number is the element count, not the last index: 0..30 means 30 elements,
        // indexed 0 to 29.
        case ParamType::UshortArray30: return "VT_CARRAY(VT_UI2[0..30])";
    }
    // Reached for a value outside the enumeration. The TYPEDESC overload has no result that is a
    // bare question mark, so the comparison fails instead of matching by accident.
    return "?";
}

// A referenced type as library.name, the library named by its LIBID when it
// is stdole2 or ours.
std::string UserTypeText(ITypeInfo* owner, HREFTYPE ref) {
    // A reference handle has meaning only within the type info that issued it, so owner must be
    // the one the TYPEDESC was read from.
    Ref<ITypeInfo> info;
    if (FAILED(owner->GetRefTypeInfo(ref, info.put()))) {
        return "VT_USERDEFINED(?)";
    }
    Bstr name;
    info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
    Ref<ITypeLib> lib;
    UINT index = 0;
    // Stays in place when the containing library or its attributes cannot be read. The result then
    // matches no contract text, and the test reports a mismatch rather than stopping here.
    std::string libText = "?";
    if (SUCCEEDED(info->GetContainingTypeLib(lib.put(), &index))) {
        TLIBATTR* attr = nullptr;
        if (SUCCEEDED(lib->GetLibAttr(&attr))) {
            if (IsEqualGUID(attr->guid, kStdOle2)) {
                libText = "stdole";
            } else if (IsEqualGUID(attr->guid, LIBID_COMOBJSLib)) {
                libText = "COMOBJSLib";
            } else {
                // A type from some other library shows that library's GUID, so the failure message
                // tells where the reference leads.
                libText = GuidText(attr->guid);
            }
            lib->ReleaseTLibAttr(attr);
        }
    }
    return libText + "." + Narrow(name.get());
}

// Recurses through pointers and array elements. A VT_PTR whose target is a user-defined type named
// GUID in stdole2 comes out as "VT_PTR(stdole.GUID)", the text the contract side gives for
// GuidPtr.
std::string TypeText(ITypeInfo* owner, const TYPEDESC& desc) {
    switch (desc.vt) {
        case VT_I2: return "VT_I2";
        case VT_UI2: return "VT_UI2";
        case VT_I4: return "VT_I4";
        case VT_UI4: return "VT_UI4";
        case VT_INT: return "VT_INT";
        case VT_UINT: return "VT_UINT";
        case VT_BSTR: return "VT_BSTR";
        case VT_VARIANT: return "VT_VARIANT";
        case VT_UNKNOWN: return "VT_UNKNOWN";
        case VT_DISPATCH: return "VT_DISPATCH";
        case VT_VOID: return "VT_VOID";
        case VT_HRESULT: return "VT_HRESULT";
        case VT_PTR: return "VT_PTR(" + TypeText(owner, *desc.lptdesc) + ")";
        case VT_USERDEFINED: return UserTypeText(owner, desc.hreftype);
        case VT_CARRAY: {
            std::string text = "VT_CARRAY(" + TypeText(owner, desc.lpadesc->tdescElem);
            // Adds one bracket pair per dimension. A single dimension with lower bound 0 and 30
            // elements of VT_UI2 gives "VT_CARRAY(VT_UI2[0..30])".
            for (USHORT d = 0; d < desc.lpadesc->cDims; ++d) {
                const SAFEARRAYBOUND& bound = desc.lpadesc->rgbounds[d];
                text += "[" + std::to_string(bound.lLbound) + ".." + std::to_string(bound.cElements) + "]";
            }
            return text + ")";
        }
        // Types the contract does not use keep their number, so VT_BOOL, which is 11, shows as
        // "VT_11" in the mismatch.
        default: return "VT_" + std::to_string(desc.vt);
    }
}

// ---- what depends on the width ----
//
// The 64-bit library is made from the same IDL as the 32-bit one and is
// compared with the same contract. Exactly these fields may differ, and only
// as stated; every other field is compared as it is:
//   - TLIBATTR::syskind: SYS_WIN64 instead of SYS_WIN32;
//   - FUNCDESC::oVft and TYPEATTR::cbSizeVft: the slot times the pointer
//     size, 8 instead of 4;
//   - the record's TYPEATTR::cbSizeInstance and the VARDESC::oInst of its
//     pointer fields: _OBJECT_COLLECTION_DATA has its natural 64-bit layout,
//     80 bytes with its two pointers at 64 and 72 (72 bytes, 64 and 68 on
//     32-bit, as the contract table states).

constexpr bool kWin64 = sizeof(void*) == 8;
// The width of the test program picks the expectations, so a 64-bit build has to be pointed at the
// 64-bit library and a 32-bit build at the 32-bit one.
constexpr SYSKIND kSysKind = kWin64 ? SYS_WIN64 : SYS_WIN32;
constexpr SHORT kPointerSize = static_cast<SHORT>(sizeof(void*));

// The offsets are in the order of the contract's fields and are indexed by the same number. The
// array sets a limit of four fields per record; a longer record needs it enlarged.
struct RecordLayout64 {
    const char16_t* name;
    ULONG size;
    ULONG offsets[4];
};
// The 30 two-byte characters fill bytes 0 to 59 and the next field sits at 60. The first pointer
// lands on 64, already a multiple of 8, so it does not move. Being 8 bytes wide, it pushes the
// second from 68 to 72, and the record ends at 80.
const RecordLayout64 kRecordLayouts64[] = {
    {u"_OBJECT_COLLECTION_DATA", 80, {0, 60, 64, 72}},
};

// Matches by the text of the name, not by pointer. Null means the record has no entry, and the two
// functions below then fall back to the 32-bit numbers of the contract table.
const RecordLayout64* Layout64(const TypeEntry& record) {
    for (const RecordLayout64& layout : kRecordLayouts64) {
        if (Wide(layout.name) == Wide(record.name)) {
            return &layout;
        }
    }
    return nullptr;
}

ULONG ExpectedRecordSize(const TypeEntry& record) {
    const RecordLayout64* layout = kWin64 ? Layout64(record) : nullptr;
    return layout != nullptr ? layout->size : record.recordSize;
}

// The index is not checked here. It must be below the record's fieldCount and, on 64-bit, below 4.
ULONG ExpectedFieldOffset(const TypeEntry& record, SHORT field) {
    const RecordLayout64* layout = kWin64 ? Layout64(record) : nullptr;
    return layout != nullptr ? layout->offsets[field] : record.fields[field].offset;
}

// Calls Layout64 directly, without regard to the width, so a 32-bit run also notices a record that
// was added to the contract without a 64-bit layout.
TEST(TypeLibWidth, EveryRecordHasA64BitLayout) {
    const LibraryInfo& expected = Library();
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        if (type.kind != TypeKind::Record) {
            continue;
        }
        const RecordLayout64* layout = Layout64(type);
        ASSERT_NE(layout, nullptr) << Narrow(type.name);
        // Keeps ExpectedFieldOffset within the four offsets when RecordFields walks the fields.
        ASSERT_LE(type.fieldCount, 4);
        // What does not follow a pointer keeps its 32-bit offset.
        EXPECT_EQ(layout->offsets[0], type.fields[0].offset);
        EXPECT_EQ(layout->offsets[1], type.fields[1].offset);
    }
}

// Ties the C++ struct to the same expected numbers that RecordFields compares with the library, so
// when both pass the struct and the library agree. The loop keeps the last record it meets, which
// suits a contract with a single one.
TEST(TypeLibWidth, TheRecordInCppHasTheLayoutTheLibraryStates) {
    const TypeEntry* record = nullptr;
    for (UINT i = 0; i < Library().typeCount; ++i) {
        if (Library().types[i].kind == TypeKind::Record) {
            record = &Library().types[i];
        }
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(sizeof(_OBJECT_COLLECTION_DATA), ExpectedRecordSize(*record));
    // Needed besides the offsets: on 64-bit, packing to 4 would still give 0, 60, 64 and 72 with a
    // size of 80, and only the alignment would differ.
    EXPECT_EQ(alignof(_OBJECT_COLLECTION_DATA), alignof(void*)) << "natural alignment";
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, wcObjName), ExpectedFieldOffset(*record, 0));
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, idsObjectName), ExpectedFieldOffset(*record, 1));
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, pclsidObject), ExpectedFieldOffset(*record, 2));
    EXPECT_EQ(offsetof(_OBJECT_COLLECTION_DATA, piidObject), ExpectedFieldOffset(*record, 3));
}

// ---- the library under test ----

struct LibrarySource {
    // Also the suffix of the generated test names, so it must be unique among the sources and made
    // of letters, digits and underscores.
    const char* label;
    const wchar_t* path;
    bool required;  // when false, a missing file skips the cases
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LibrarySource. Without it a parameter is printed as raw bytes.
void PrintTo(const LibrarySource& source, std::ostream* os) {
    *os << source.label;
}

TYPEKIND ExpectedKind(TypeKind kind) {
    switch (kind) {
        case TypeKind::DualInterface: return TKIND_DISPATCH;  // as the library hands it out
        case TypeKind::CustomInterface: return TKIND_INTERFACE;
        case TypeKind::CoClass: return TKIND_COCLASS;
        case TypeKind::Record: return TKIND_RECORD;
    }
    // No type description has this kind, so a contract kind missing from the switch fails the
    // comparison.
    return TKIND_MAX;
}

// Loads the library afresh for each test and each source. GoogleTest does not run a test body
// after SetUp has skipped or failed fatally, so the bodies use lib_ without checking it.
class TypeLibContract : public ::testing::TestWithParam<LibrarySource> {
protected:
    void SetUp() override {
        const LibrarySource& source = GetParam();
        // A required file is not probed, so its absence shows up as a load error below. An
        // optional file that exists but does not load is a failure too, not a skip.
        if (!source.required && GetFileAttributesW(source.path) == INVALID_FILE_ATTRIBUTES) {
            GTEST_SKIP() << Narrow(source.path) << " is not built";
        }
        // REGKIND_NONE loads the library without registering it, so a test run leaves the
        // machine's registry as it was.
        const HRESULT hr = LoadTypeLibEx(source.path, REGKIND_NONE, lib_.put());
        ASSERT_EQ(hr, S_OK) << Narrow(source.path);
    }

    Ref<ITypeInfo> TypeInfo(UINT index) {
        Ref<ITypeInfo> info;
        // ASSERT macros return void and cannot be used in a function with a result. A failure is
        // recorded here and a null Ref goes back, so the caller has to assert that it holds
        // something.
        EXPECT_EQ(lib_->GetTypeInfo(index, info.put()), S_OK) << index;
        return info;
    }

    // The vtable side: the interface itself, or for a dual interface the
    // TKIND_INTERFACE half behind its dispatch type info.
    Ref<ITypeInfo> VtableSide(UINT index, const TypeEntry& type) {
        Ref<ITypeInfo> info = TypeInfo(index);
        if (type.kind != TypeKind::DualInterface || !info) {
            return info;
        }
        HREFTYPE ref = 0;
        Ref<ITypeInfo> vtable;
        // Index -1 is no ordinary entry of the implemented types: on a dual interface's dispatch
        // info it asks for the vtable half. Other kinds have no such half, which is why they
        // returned above.
        EXPECT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
        EXPECT_EQ(info->GetRefTypeInfo(ref, vtable.put()), S_OK);
        return vtable;
    }

    Ref<ITypeLib> lib_;
};

TEST_P(TypeLibContract, LibraryHeader) {
    const LibraryInfo& expected = Library();
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, *expected.libid)) << GuidText(attr->guid);
    EXPECT_EQ(attr->lcid, expected.lcid);
    EXPECT_EQ(attr->syskind, kSysKind);
    EXPECT_EQ(attr->wMajorVerNum, expected.majorVersion);
    EXPECT_EQ(attr->wMinorVerNum, expected.minorVersion);
    // The loader adds FHASDISKIMAGE to any library it reads from a file.
    EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    // The checks since GetLibAttr are EXPECTs for this reason: a failing ASSERT would return
    // before the attributes are released.
    lib_->ReleaseTLibAttr(attr);

    Bstr name, help;
    // Index -1 asks for the name and help of the library itself rather than of one of its types.
    ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.text(), Wide(expected.name));
    EXPECT_EQ(help.text(), Wide(expected.help));
}

TEST_P(TypeLibContract, TypesInIndexOrder) {
    const LibraryInfo& expected = Library();
    // Fatal, because the loop uses one index for both the library and the table. The order is part
    // of the contract: two swapped types fail on their names.
    ASSERT_EQ(lib_->GetTypeInfoCount(), expected.typeCount);
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        SCOPED_TRACE(std::to_string(i) + " " + Narrow(type.name));

        TYPEKIND kind = TKIND_MAX;
        ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, ExpectedKind(type.kind));

        Bstr name, help;
        ASSERT_EQ(lib_->GetDocumentation(static_cast<INT>(i), name.put(), help.put(), nullptr, nullptr), S_OK);
        EXPECT_EQ(name.text(), Wide(type.name));
        EXPECT_EQ(help.text(), Wide(type.help));

        Ref<ITypeInfo> info = TypeInfo(i);
        ASSERT_TRUE(info);
        TypeAttr attr(info.get());
        ASSERT_EQ(attr.hr(), S_OK);
        EXPECT_EQ(attr->typekind, ExpectedKind(type.kind));
        EXPECT_EQ(attr->wTypeFlags, type.typeFlags);
        EXPECT_EQ(attr->wMajorVerNum, 0);
        if (type.guid != nullptr) {
            EXPECT_TRUE(IsEqualGUID(attr->guid, *type.guid)) << GuidText(attr->guid);
            Ref<ITypeInfo> byGuid;
            // The way back from the GUID must end at the same index. Two entries sharing a GUID
            // could not both pass, since the lookup returns a single type.
            ASSERT_EQ(lib_->GetTypeInfoOfGuid(*type.guid, byGuid.put()), S_OK);
            Ref<ITypeLib> owner;
            UINT index = 0;
            ASSERT_EQ(byGuid->GetContainingTypeLib(owner.put(), &index), S_OK);
            EXPECT_EQ(index, i);
        } else {
            EXPECT_TRUE(IsEqualGUID(attr->guid, GUID_NULL)) << GuidText(attr->guid);
        }
    }
}

TEST_P(TypeLibContract, InterfacesOnTheVtableSide) {
    const LibraryInfo& expected = Library();
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        if (type.kind != TypeKind::DualInterface && type.kind != TypeKind::CustomInterface) {
            continue;
        }
        SCOPED_TRACE(Narrow(type.name));
        Ref<ITypeInfo> info = VtableSide(i, type);
        ASSERT_TRUE(info);
        TypeAttr attr(info.get());
        ASSERT_EQ(attr.hr(), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
        EXPECT_TRUE(IsEqualGUID(attr->guid, *type.guid));
        // The vtable half of a dual interface adds OLE-automation to the
        // flags of its dispatch half.
        const WORD vtableFlags =
            type.kind == TypeKind::DualInterface ? type.typeFlags | TYPEFLAG_FOLEAUTOMATION : type.typeFlags;
        EXPECT_EQ(attr->wTypeFlags, vtableFlags);

        // The base, by name and GUID.
        ASSERT_EQ(attr->cImplTypes, 1);
        HREFTYPE baseRef = 0;
        Ref<ITypeInfo> base;
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &baseRef), S_OK);
        ASSERT_EQ(info->GetRefTypeInfo(baseRef, base.put()), S_OK);
        Bstr baseName;
        base->GetDocumentation(MEMBERID_NIL, baseName.put(), nullptr, nullptr, nullptr);
        // A base named in the contract comes first. Without one, a dual interface must derive
        // straight from IDispatch and a custom one from IUnknown.
        const std::u16string expectedBase = type.base != nullptr ? Wide(type.base->name)
                                            : type.kind == TypeKind::DualInterface ? u"IDispatch"
                                                                                   : u"IUnknown";
        EXPECT_EQ(baseName.text(), expectedBase);

        // The own members, in slot order.
        const UINT own = type.memberCount;
        // On this side the count covers the interface's own functions, without inherited ones. It
        // is fatal because the loop below indexes both lists by it.
        ASSERT_EQ(attr->cFuncs, own);
        EXPECT_EQ(attr->cVars, 0);
        // With members in slot order the last one has the highest slot, and the table size is that
        // slot plus one, in pointers. A last slot of 11 gives 12 entries: 48 bytes on 32-bit, 96
        // on 64-bit.
        const SHORT lastSlot = own > 0 ? type.members[own - 1].slot : 0;
        EXPECT_EQ(attr->cbSizeVft, (lastSlot + 1) * kPointerSize);
        for (UINT m = 0; m < own; ++m) {
            const MemberInfo& member = type.members[m];
            // A get and a put share their name, so the put is marked to tell the two apart in a
            // failure message.
            SCOPED_TRACE(Narrow(member.name) + (member.invkind == INVOKE_PROPERTYPUT ? " (put)" : ""));
            FuncDesc desc(info.get(), m);
            ASSERT_EQ(desc.hr(), S_OK);
            EXPECT_EQ(desc->memid, member.memid);
            EXPECT_EQ(desc->invkind, member.invkind);
            EXPECT_EQ(desc->funckind, FUNC_PUREVIRTUAL);
            EXPECT_EQ(desc->callconv, CC_STDCALL);
            // Slots count from the start of the whole vtable, inherited entries included. The
            // first method after the seven of IDispatch is slot 7, at byte 28 on 32-bit and 56 on
            // 64-bit.
            EXPECT_EQ(desc->oVft, member.slot * kPointerSize);
            // On the vtable side the function returns HRESULT and a retval stays in the parameter
            // list. The dispatch side, tested further down, shows the same member differently.
            EXPECT_EQ(TypeText(info.get(), desc->elemdescFunc.tdesc), "VT_HRESULT");
            EXPECT_EQ(desc->cParamsOpt, 0);
            // Fatal, so that the loop does not run past the end of either parameter list.
            ASSERT_EQ(desc->cParams, member.paramCount);
            for (SHORT p = 0; p < member.paramCount; ++p) {
                SCOPED_TRACE("parameter " + std::to_string(p));
                const ELEMDESC& param = desc->lprgelemdescParam[p];
                EXPECT_EQ(param.paramdesc.wParamFlags, member.params[p].flags);
                EXPECT_EQ(TypeText(info.get(), param.tdesc), TypeText(member.params[p].type));
            }

            // Names and help go by member id. A property put that shares its
            // id with the get before it is answered with the get's entry, so
            // its own parameter names are out of reach here.
            const bool sharesIdWithEarlier = m > 0 && type.members[m - 1].memid == member.memid;
            Bstr name, help;
            ASSERT_EQ(info->GetDocumentation(member.memid, name.put(), help.put(), nullptr, nullptr), S_OK);
            EXPECT_EQ(name.text(), Wide(member.name));
            EXPECT_EQ(help.text(), Wide(member.help));
            // Only the member directly before was looked at, so the contract table has to list a
            // put right after its get.
            if (sharesIdWithEarlier) {
                continue;
            }
            // Room for the member's name and seven parameter names. GetNames writes no more than
            // that, so a member with more named parameters would fail the comparison until the
            // array grows.
            BSTR names[8] = {};
            UINT count = 0;
            ASSERT_EQ(info->GetNames(member.memid, names, 8, &count), S_OK);
            std::vector<std::u16string> got;
            for (UINT n = 0; n < count; ++n) {
                got.push_back(Wide(names[n]));
                // The caller owns these strings. The text has been copied by now, so each is freed
                // at once, before any check can leave the function.
                SysFreeString(names[n]);
            }
            std::vector<std::u16string> want = {Wide(member.name)};
            for (SHORT p = 0; p < member.paramCount; ++p) {
                // A parameter without a name in the contract is expected to be absent from the
                // library's list, not present as an empty entry.
                if (member.params[p].name != nullptr) {
                    want.push_back(Wide(member.params[p].name));
                }
            }
            EXPECT_EQ(got, want);
        }
    }
}

// Own members of a type plus those of its bases.
std::vector<const MemberInfo*> AllMembers(const TypeEntry& type) {
    std::vector<const MemberInfo*> out;
    // The base's members go in first, at each level, so the result runs from the root interface
    // down to the type itself. The pointers refer to the contract table; nothing is copied.
    if (type.base != nullptr) {
        out = AllMembers(*type.base);
    }
    for (SHORT i = 0; i < type.memberCount; ++i) {
        out.push_back(&type.members[i]);
    }
    return out;
}

TEST_P(TypeLibContract, DualInterfacesOnTheDispatchSide) {
    // What late-bound clients see: every member, inherited ones included,
    // found by name with its DISPID and invoke kind.
    const LibraryInfo& expected = Library();
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        if (type.kind != TypeKind::DualInterface) {
            continue;
        }
        SCOPED_TRACE(Narrow(type.name));
        Ref<ITypeInfo> info = TypeInfo(i);
        ASSERT_TRUE(info);
        TypeAttr attr(info.get());
        ASSERT_EQ(attr.hr(), S_OK);
        EXPECT_EQ(attr->cImplTypes, 1);

        for (const MemberInfo* member : AllMembers(type)) {
            SCOPED_TRACE(Narrow(member->name));
            // A writable copy that lives as long as the array below, because LPOLESTR points to
            // non-const characters. The cast is needed as char16_t and the OLECHAR type are
            // distinct even at the same width.
            std::u16string name = Wide(member->name);
            LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
            MEMBERID id = 0;
            ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
            EXPECT_EQ(id, member->memid);

            bool found = false;
            // The functions are searched, not indexed, because their order on this side need not
            // follow the contract's list of members. The search ends at the first match.
            for (UINT f = 0; f < attr->cFuncs && !found; ++f) {
                FuncDesc desc(info.get(), f);
                ASSERT_EQ(desc.hr(), S_OK);
                // Both parts are needed: a get and its put have the same id and differ only in the
                // invoke kind.
                found = desc->memid == member->memid && desc->invkind == member->invkind;
                if (!found) {
                    continue;
                }
                // Late-bound callers see the retval parameter as the result.
                EXPECT_EQ(desc->funckind, FUNC_DISPATCH);
                const bool hasRetval = member->paramCount > 0 &&
                                       (member->params[member->paramCount - 1].flags & PARAMFLAG_FRETVAL) != 0;
                // A get whose single parameter is a retval of type VT_PTR(VT_BSTR) must show no
                // parameters here and VT_BSTR as its result. Without a retval the counts are
                // equal.
                ASSERT_EQ(desc->cParams, member->paramCount - (hasRetval ? 1 : 0));
                for (SHORT p = 0; p < desc->cParams; ++p) {
                    EXPECT_EQ(TypeText(info.get(), desc->lprgelemdescParam[p].tdesc),
                              TypeText(member->params[p].type))
                        << "parameter " << p;
                }
                if (hasRetval) {
                    // The result type has lost one pointer level compared with the contract's
                    // parameter, so the level is put back before comparing.
                    EXPECT_EQ("VT_PTR(" + TypeText(info.get(), desc->elemdescFunc.tdesc) + ")",
                              TypeText(member->params[member->paramCount - 1].type));
                }
            }
            EXPECT_TRUE(found) << "no dispatch function with this id and invoke kind";
        }
    }
}

TEST_P(TypeLibContract, ClassesListTheirInterfacesDefaultFirst) {
    const LibraryInfo& expected = Library();
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        if (type.kind != TypeKind::CoClass) {
            continue;
        }
        SCOPED_TRACE(Narrow(type.name));
        Ref<ITypeInfo> info = TypeInfo(i);
        ASSERT_TRUE(info);
        TypeAttr attr(info.get());
        ASSERT_EQ(attr.hr(), S_OK);
        EXPECT_EQ(attr->cFuncs, 0);
        EXPECT_EQ(attr->cVars, 0);
        // Fatal, because the loop indexes the contract's list of implemented interfaces by the
        // same number.
        ASSERT_EQ(attr->cImplTypes, type.implementedCount);
        for (SHORT k = 0; k < type.implementedCount; ++k) {
            SCOPED_TRACE(k);
            // Starts at a value that is neither expected result, so a call that left it unwritten
            // could not pass for 0.
            INT flags = -1;
            ASSERT_EQ(info->GetImplTypeFlags(k, &flags), S_OK);
            // The whole value is compared, so a source or restricted flag on an interface fails as
            // well as a misplaced default.
            EXPECT_EQ(flags, k == 0 ? IMPLTYPEFLAG_FDEFAULT : 0);
            HREFTYPE ref = 0;
            Ref<ITypeInfo> implemented;
            ASSERT_EQ(info->GetRefTypeOfImplType(k, &ref), S_OK);
            ASSERT_EQ(info->GetRefTypeInfo(ref, implemented.put()), S_OK);
            TypeAttr implementedAttr(implemented.get());
            ASSERT_EQ(implementedAttr.hr(), S_OK);
            // For a dual interface the reference may lead to its dispatch half. That needs no
            // detour through VtableSide, because the tests above hold both halves to the same
            // GUID.
            EXPECT_TRUE(IsEqualGUID(implementedAttr->guid, *type.implemented[k])) << GuidText(implementedAttr->guid);
        }
    }
}

TEST_P(TypeLibContract, RecordFields) {
    const LibraryInfo& expected = Library();
    for (UINT i = 0; i < expected.typeCount; ++i) {
        const TypeEntry& type = expected.types[i];
        if (type.kind != TypeKind::Record) {
            continue;
        }
        SCOPED_TRACE(Narrow(type.name));
        Ref<ITypeInfo> info = TypeInfo(i);
        ASSERT_TRUE(info);
        TypeAttr attr(info.get());
        ASSERT_EQ(attr.hr(), S_OK);
        EXPECT_EQ(attr->cbSizeInstance, ExpectedRecordSize(type));
        EXPECT_EQ(attr->cFuncs, 0);
        // Fatal, because the loop reads the contract's fields and the library's variables by one
        // index.
        ASSERT_EQ(attr->cVars, type.fieldCount);
        for (SHORT v = 0; v < type.fieldCount; ++v) {
            const FieldInfo& field = type.fields[v];
            SCOPED_TRACE(Narrow(field.name));
            VarDesc desc(info.get(), v);
            ASSERT_EQ(desc.hr(), S_OK);
            EXPECT_EQ(desc->memid, field.memid);
            // The offset checked next shares a union with lpvarValue and is meaningful only for
            // this kind of variable.
            EXPECT_EQ(desc->varkind, VAR_PERINSTANCE);
            EXPECT_EQ(desc->oInst, ExpectedFieldOffset(type, v));
            EXPECT_EQ(TypeText(info.get(), desc->elemdescVar.tdesc), TypeText(field.type));

            Bstr name, help;
            ASSERT_EQ(info->GetDocumentation(field.memid, name.put(), help.put(), nullptr, nullptr), S_OK);
            EXPECT_EQ(name.text(), Wide(field.name));
            // Compares the pointer itself, so the library must return no help string at all;
            // text() would let an empty one through as well.
            EXPECT_EQ(help.get(), nullptr) << Narrow(help.get());
        }
    }
}

// The type library file must exist, while the module may be skipped depending on the build's
// settings. The labels give names such as Sources/TypeLibContract.RecordFields/ModuleResource,
// which a test filter can select.
INSTANTIATE_TEST_SUITE_P(Sources, TypeLibContract,
                         ::testing::Values(LibrarySource{"TypeLibraryFile", COMOBJS_TYPELIB_PATH, true},
                                           LibrarySource{"ModuleResource", COMOBJS_MODULE_PATH,
                                                         COMOBJS_MODULE_REQUIRED}),
                         [](const ::testing::TestParamInfo<LibrarySource>& info) { return info.param.label; });

}  // namespace
}  // namespace comobjs::contract
