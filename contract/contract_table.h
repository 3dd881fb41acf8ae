// The module's type library as data: every type description in library
// order, with its members, DISPIDs, invoke kinds, vtable slots and parameter
// names. The Linux dispatch layer is driven by it; on Windows the contract
// test compares it with the type library embedded in the DLL, so the IDL,
// the C++ headers and this table cannot drift apart.
#pragma once

#include "platform/windows_api.h"

namespace comobjs::contract {

enum class TypeKind { DualInterface, CustomInterface, CoClass, Record };

// Parameter and field types that occur in the contract.
enum class ParamType {
    Long,           // long (signed 32-bit)
    LongPtr,        // long*
    Int,            // INT
    Uint,           // UINT
    Bstr,           // BSTR
    BstrPtr,        // BSTR*
    VariantPtr,     // VARIANT*
    UnknownPtr,     // IUnknown*
    UnknownPtrPtr,  // IUnknown**
    DispatchPtr,    // IDispatch*
    DispatchPtrPtr, // IDispatch**
    GuidPtr,        // GUID* (stdole2's GUID record)
    VoidPtrPtr,     // void**
    RecordPtr,      // _OBJECT_COLLECTION_DATA*
    UshortArray30,  // unsigned short[30] (record field)
};

struct ParamInfo {
    const char16_t* name;  // nullptr when the library leaves it unnamed
    ParamType type;
    USHORT flags;          // PARAMFLAG_FIN / FOUT / FRETVAL
};

struct MemberInfo {
    const char16_t* name;
    DISPID memid;
    INVOKEKIND invkind;
    SHORT slot;            // vtable slot (oVft / sizeof(void*) on 32-bit Windows)
    const char16_t* help;  // nullptr when none
    const ParamInfo* params;
    SHORT paramCount;
};

struct FieldInfo {
    const char16_t* name;
    MEMBERID memid;
    ParamType type;
    ULONG offset;          // byte offset on 32-bit Windows
};

struct TypeEntry {
    TypeKind kind;
    const char16_t* name;
    const GUID* guid;          // nullptr for the record
    WORD typeFlags;            // TYPEFLAG_* as the library reports them
    const char16_t* help;      // nullptr when none
    const TypeEntry* base;     // interfaces: base of this library, nullptr = IUnknown/IDispatch
    const MemberInfo* members; // own members only, in slot order
    SHORT memberCount;
    const GUID* const* implemented; // coclasses: interfaces, default first
    SHORT implementedCount;
    const FieldInfo* fields;   // record
    SHORT fieldCount;
    ULONG recordSize;          // record: size on 32-bit Windows
};

struct LibraryInfo {
    const char16_t* name;
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    const char16_t* help;
    const TypeEntry* types;
    UINT typeCount;
};

const LibraryInfo& Library();

// The entry of the interface with this IID, or nullptr.
const TypeEntry* FindInterface(REFIID iid);

}  // namespace comobjs::contract
