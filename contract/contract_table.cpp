// The type library of comobjs.idl as constant data. Everything here is
// initialised statically (addresses of constants only), so the table is
// usable from any static constructor.
#include "contract/contract_table.h"

#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"

namespace comobjs::contract {
namespace {

constexpr USHORT kIn = PARAMFLAG_FIN;
constexpr USHORT kOut = PARAMFLAG_FOUT;
constexpr USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

// A dual interface is declared dual and OLE-automation (dispatchable
// follows); the library hands out its dispatch half, which reports dual and
// dispatchable only. The vtable half reports all three.
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
constexpr WORD kCustomFlags = 0;
constexpr WORD kClassFlags = TYPEFLAG_FCANCREATE;

constexpr INVOKEKIND kGet = INVOKE_PROPERTYGET;
constexpr INVOKEKIND kPut = INVOKE_PROPERTYPUT;
constexpr INVOKEKIND kFunc = INVOKE_FUNC;

// Custom interfaces take the library's default member ids in slot order.
constexpr DISPID kCustomMemid = 0x60010000;

// ---- parameter lists shared by several members ----
const ParamInfo kRetBstr[] = {{u"pVal", ParamType::BstrPtr, kRetval}};
const ParamInfo kRetLong[] = {{u"pVal", ParamType::LongPtr, kRetval}};
const ParamInfo kRetUnknown[] = {{u"pVal", ParamType::UnknownPtrPtr, kRetval}};
const ParamInfo kItem[] = {{u"lIndex", ParamType::Long, kIn}, {u"pVal", ParamType::VariantPtr, kRetval}};
const ParamInfo kIniCall[] = {{u"bstrFileName", ParamType::Bstr, kIn},
                              {u"bstrSection", ParamType::Bstr, kIn},
                              {u"lIndex", ParamType::Long, kIn}};

// ---- DIBraktRunString, DIBraktRunString2, DIBraktRunString3 ----
const MemberInfo kRunStringMembers[] = {
    {u"Name", 1, kGet, 7, u"property Name", kRetBstr, 1},
    {u"ID", 2, kGet, 8, u"property ID", kRetLong, 1},
    {u"ModuleID", 3, kGet, 9, u"property ModuleID", kRetLong, 1},
    {u"Exe", 4, kGet, 10, u"property Exe", kRetBstr, 1},
    {u"Params", 5, kGet, 11, u"property Params", kRetBstr, 1},
};
const MemberInfo kRunString2Members[] = {
    {u"DisplayTitle", 6, kGet, 12, u"property DisplayTitle", kRetBstr, 1},
    {u"DisplayMessage", 7, kGet, 13, u"property DisplayMessage", kRetBstr, 1},
};
const MemberInfo kRunString3Members[] = {
    {u"VuvedID", 8, kGet, 14, u"property VuvedID", kRetLong, 1},
};

// ---- DIBraktRunStrings, DIBraktRunStrings2 ----
const ParamInfo kIDFind[] = {{u"lID", ParamType::Long, kIn}, {u"ppdispRunString", ParamType::DispatchPtrPtr, kRetval}};
const ParamInfo kNameFind[] = {{u"bstrName", ParamType::Bstr, kIn},
                               {u"ppdispRunString", ParamType::DispatchPtrPtr, kRetval}};
const ParamInfo kIDFindAll[] = {{u"lID", ParamType::Long, kIn},
                                {u"ppdispRunStrings", ParamType::DispatchPtrPtr, kRetval}};
const ParamInfo kNameFindAll[] = {{u"bstrName", ParamType::Bstr, kIn},
                                  {u"ppdispRunStrings", ParamType::DispatchPtrPtr, kRetval}};
const ParamInfo kAdd[] = {{u"pdispRunString", ParamType::DispatchPtr, kIn}};

const MemberInfo kRunStringsMembers[] = {
    {u"_NewEnum", DISPID_NEWENUM, kGet, 7, u"property _NewEnum", kRetUnknown, 1},
    {u"Item", DISPID_VALUE, kGet, 8, u"property Item", kItem, 2},
    {u"Count", 1, kGet, 9, u"property Count", kRetLong, 1},
    {u"Name", 2, kGet, 10, u"property Name", kRetBstr, 1},
    {u"IDFind", 3, kFunc, 11, u"method IDFind", kIDFind, 2},
    {u"NameFind", 4, kFunc, 12, u"method NameFind", kNameFind, 2},
};
const MemberInfo kRunStrings2Members[] = {
    {u"IDFindAll", 5, kFunc, 13, u"method IDFindAll", kIDFindAll, 2},
    {u"NameFindAll", 6, kFunc, 14, u"method NameFindAll", kNameFindAll, 2},
    {u"Add", 7, kFunc, 15, u"method Add", kAdd, 1},
};

// ---- IOrvexPropStorage, IOrvexNamedObject ----
const MemberInfo kPropStorageMembers[] = {
    {u"IniSave", kCustomMemid + 0, kFunc, 3, nullptr, kIniCall, 3},
    {u"IniLoad", kCustomMemid + 1, kFunc, 4, nullptr, kIniCall, 3},
};
const ParamInfo kPutName[] = {{u"newVal", ParamType::Bstr, kIn}};
const MemberInfo kNamedObjectMembers[] = {
    {u"GetName", kCustomMemid + 0, kFunc, 3, nullptr, kRetBstr, 1},
    {u"PutName", kCustomMemid + 1, kFunc, 4, nullptr, kPutName, 1},
};

// ---- DIOrvexCollector ----
// The found interface goes back through an [in] parameter, as declared.
const ParamInfo kByName[] = {{u"bstrComponentName", ParamType::Bstr, kIn},
                             {u"ppIDispatch", ParamType::DispatchPtrPtr, kIn}};
const ParamInfo kByIDS[] = {{u"idsName", ParamType::Uint, kIn}, {u"ppIDispatch", ParamType::DispatchPtrPtr, kIn}};
const ParamInfo kByIndex[] = {{u"iIndex", ParamType::Int, kIn}, {u"ppIDispatch", ParamType::DispatchPtrPtr, kIn}};
const ParamInfo kCollectorUpdate[] = {{u"punkRootObject", ParamType::UnknownPtr, kIn},
                                      {u"punkDescObject", ParamType::UnknownPtr, kIn},
                                      {u"punkIOObject", ParamType::UnknownPtr, kIn},
                                      {u"lUpdateFlags", ParamType::Long, kIn}};
const MemberInfo kCollectorMembers[] = {
    {u"Item", DISPID_VALUE, kGet, 7, u"property Item", kItem, 2},
    {u"_NewEnum", DISPID_NEWENUM, kGet, 8, u"property _NewEnum", kRetUnknown, 1},
    {u"Count", 1, kGet, 9, u"property Count", kRetLong, 1},
    {u"Name", 2, kGet, 10, u"property Name", kRetBstr, 1},
    {u"GetIDispatchByName", 3, kFunc, 11, u"method GetIDispatchByName", kByName, 2},
    {u"GetIDispatchByIDS", 4, kFunc, 12, u"method GetIDispatchByIDS", kByIDS, 2},
    {u"GetIDispatchByIndex", 5, kFunc, 13, u"method GetIDispatchByIndex", kByIndex, 2},
    {u"UpdateInterfaces", 6, kFunc, 14, u"method UpdateInterfaces", kCollectorUpdate, 4},
};

// ---- IOrvexCollectorInit ----
const ParamInfo kCreateComponents[] = {{u"sListSize", ParamType::Int, kIn},
                                       {u"pObjectList", ParamType::RecordPtr, kIn},
                                       {u"plVal", ParamType::LongPtr, kRetval}};
const MemberInfo kCollectorInitMembers[] = {
    {u"CreateComponents", kCustomMemid + 0, kFunc, 3, u"method CreateComponents", kCreateComponents, 3},
};

// ---- _OBJECT_COLLECTION_DATA ----
const FieldInfo kCollectionDataFields[] = {
    {u"wcObjName", 0x40000000, ParamType::UshortArray30, 0},
    {u"idsObjectName", 0x40000001, ParamType::Uint, 60},
    {u"pclsidObject", 0x40000002, ParamType::GuidPtr, 64},
    {u"piidObject", 0x40000003, ParamType::GuidPtr, 68},
};

// ---- IOrvexDeviceObject ----
const ParamInfo kGetRoot[] = {{u"riid", ParamType::GuidPtr, kIn}, {u"ppIRoot", ParamType::VoidPtrPtr, kOut}};
const ParamInfo kPutRoot[] = {{u"pUnkDevice", ParamType::UnknownPtr, kIn}};
const ParamInfo kGetDesc[] = {{u"riid", ParamType::GuidPtr, kIn}, {u"ppIDesc", ParamType::VoidPtrPtr, kOut}};
const ParamInfo kPutDesc[] = {{u"pUnkCtxDesc", ParamType::UnknownPtr, kIn}};
const ParamInfo kGetIO[] = {{u"riid", ParamType::GuidPtr, kIn}, {u"ppIIO", ParamType::VoidPtrPtr, kOut}};
const ParamInfo kPutIO[] = {{u"pUnkDeviceIO", ParamType::UnknownPtr, kIn}};
const ParamInfo kDeviceUpdate[] = {{u"pUnkDevice", ParamType::UnknownPtr, kIn},
                                   {u"pUnkCtxDesc", ParamType::UnknownPtr, kIn},
                                   {u"pUnkDeviceIO", ParamType::UnknownPtr, kIn},
                                   {u"lUpdateFlags", ParamType::Long, kIn}};
const MemberInfo kDeviceObjectMembers[] = {
    {u"GetRootObject", kCustomMemid + 0, kFunc, 3, nullptr, kGetRoot, 2},
    {u"PutRootObject", kCustomMemid + 1, kFunc, 4, nullptr, kPutRoot, 1},
    {u"GetDescObject", kCustomMemid + 2, kFunc, 5, nullptr, kGetDesc, 2},
    {u"PutDescObject", kCustomMemid + 3, kFunc, 6, nullptr, kPutDesc, 1},
    {u"GetIOObject", kCustomMemid + 4, kFunc, 7, nullptr, kGetIO, 2},
    {u"PutIOObject", kCustomMemid + 5, kFunc, 8, nullptr, kPutIO, 1},
    {u"UpdateInterfaces", kCustomMemid + 6, kFunc, 9, nullptr, kDeviceUpdate, 4},
};

// ---- DIOrvexComObjInit ----
// The library leaves the put parameter unnamed.
const ParamInfo kPutContextID[] = {{nullptr, ParamType::Bstr, kIn}};
const MemberInfo kComObjInitMembers[] = {
    {u"ContextID", 1, kGet, 7, u"property ContextID", kRetBstr, 1},
    {u"ContextID", 1, kPut, 8, u"property ContextID", kPutContextID, 1},
};

// ---- classes ----
const GUID* const kRunStringImplemented[] = {&IID_DIBraktRunString3, &IID_DIBraktRunString2, &IID_DIBraktRunString,
                                             &IID_IOrvexPropStorage, &IID_IOrvexNamedObject};
const GUID* const kRunStringsImplemented[] = {&IID_DIBraktRunStrings2, &IID_DIBraktRunStrings, &IID_IOrvexPropStorage,
                                              &IID_IOrvexNamedObject};
const GUID* const kCollectorImplemented[] = {&IID_DIOrvexCollector, &IID_IOrvexCollectorInit,
                                             &IID_IOrvexDeviceObject, &IID_IOrvexPropStorage,
                                             &IID_IOrvexNamedObject};
const GUID* const kComObjInitImplemented[] = {&IID_DIOrvexComObjInit};

template <typename T, size_t N>
constexpr SHORT CountOf(const T (&)[N]) {
    return static_cast<SHORT>(N);
}

constexpr UINT kTypeCount = 18;
extern const TypeEntry kTypes[kTypeCount];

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

// Index order of the library's type infos.
const TypeEntry kTypes[kTypeCount] = {
    /*  0 */ Dual(u"DIBraktRunString", &IID_DIBraktRunString, u"DIBraktRunString Interface", nullptr,
                  kRunStringMembers, CountOf(kRunStringMembers)),
    /*  1 */ Dual(u"DIBraktRunString2", &IID_DIBraktRunString2, u"DIBraktRunString2 Interface", &kTypes[0],
                  kRunString2Members, CountOf(kRunString2Members)),
    /*  2 */ Dual(u"DIBraktRunString3", &IID_DIBraktRunString3, u"DIBraktRunString3 Interface", &kTypes[1],
                  kRunString3Members, CountOf(kRunString3Members)),
    /*  3 */ Dual(u"DIBraktRunStrings", &IID_DIBraktRunStrings, u"DIBraktRunStrings Interface", nullptr,
                  kRunStringsMembers, CountOf(kRunStringsMembers)),
    /*  4 */ Dual(u"DIBraktRunStrings2", &IID_DIBraktRunStrings2, u"DIBraktRunStrings2 Interface", &kTypes[3],
                  kRunStrings2Members, CountOf(kRunStrings2Members)),
    /*  5 */ Class(u"BraktRunString", &CLSID_BraktRunString, u"BraktRunString Class", kRunStringImplemented,
                   CountOf(kRunStringImplemented)),
    /*  6 */ Custom(u"IOrvexPropStorage", &IID_IOrvexPropStorage, u"IOrvexPropStorage Interface",
                    kPropStorageMembers, CountOf(kPropStorageMembers)),
    /*  7 */ Custom(u"IOrvexNamedObject", &IID_IOrvexNamedObject, u"IOrvexNamedObject Interface",
                    kNamedObjectMembers, CountOf(kNamedObjectMembers)),
    /*  8 */ Class(u"BraktRunStrings", &CLSID_BraktRunStrings, u"BraktRunStrings Class", kRunStringsImplemented,
                   CountOf(kRunStringsImplemented)),
    /*  9 */ Class(u"BraktRunStringCOB", &CLSID_BraktRunStringCOB, u"BraktRunStringCOB Class",
                   kRunStringImplemented, CountOf(kRunStringImplemented)),
    /* 10 */ Class(u"BraktRunStringsCOB", &CLSID_BraktRunStringsCOB, u"BraktRunStringsCOB Class",
                   kRunStringsImplemented, CountOf(kRunStringsImplemented)),
    /* 11 */ Dual(u"DIOrvexCollector", &IID_DIOrvexCollector, u"DIOrvexCollector Interface", nullptr,
                  kCollectorMembers, CountOf(kCollectorMembers)),
    /* 12 */ Custom(u"IOrvexCollectorInit", &IID_IOrvexCollectorInit, u"IOrvexCollectorInit Interface",
                    kCollectorInitMembers, CountOf(kCollectorInitMembers)),
    /* 13 */ {TypeKind::Record, u"_OBJECT_COLLECTION_DATA", nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0,
              kCollectionDataFields, CountOf(kCollectionDataFields), 72},
    /* 14 */ Class(u"OrvexCollector", &CLSID_OrvexCollector, u"OrvexCollector Class", kCollectorImplemented,
                   CountOf(kCollectorImplemented)),
    /* 15 */ Custom(u"IOrvexDeviceObject", &IID_IOrvexDeviceObject, u"IOrvexDeviceObject Interface",
                    kDeviceObjectMembers, CountOf(kDeviceObjectMembers)),
    /* 16 */ Dual(u"DIOrvexComObjInit", &IID_DIOrvexComObjInit, u"DIOrvexComObjInit Interface", nullptr,
                  kComObjInitMembers, CountOf(kComObjInitMembers)),
    /* 17 */ Class(u"OrvexComObjInit", &CLSID_OrvexComObjInit, u"OrvexComObjInit Class", kComObjInitImplemented,
                   CountOf(kComObjInitImplemented)),
};

const LibraryInfo kLibrary = {u"COMOBJSLib", &LIBID_COMOBJSLib, 1, 0, 0x409, u"Orvex Common Objects 1.0",
                              kTypes, kTypeCount};

}  // namespace

const LibraryInfo& Library() {
    return kLibrary;
}

const TypeEntry* FindInterface(REFIID iid) {
    return kit::FindInterface(kLibrary, iid);
}

}  // namespace comobjs::contract
