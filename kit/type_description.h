// A type library as constant data: every type description in library order,
// with its members, DISPIDs, invoke kinds, vtable slots and parameter names.
// A module describes its own library with these types and hands it to the
// kit at start-up (TypeLibrary); late binding without the Windows type
// library machinery runs on it.
#pragma once

#include "platform/windows_api.h"

namespace kit {

struct InterfaceBindings;

enum class TypeKind { DualInterface, CustomInterface, CoClass, Record };

// Parameter and field types a description can carry.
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
    RecordPtr,      // pointer to a record of the library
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
    SHORT slot;            // vtable slot (oVft / sizeof(void*) on Windows)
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
    const GUID* guid;          // nullptr for a record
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

// The interface with this IID in `library`, or nullptr.
const TypeEntry* FindInterface(const LibraryInfo& library, REFIID iid) noexcept;

// What a module tells the kit about its type library. The Windows dispatch
// loads the library named by `library->libid` and its version; elsewhere the
// description itself and the vtable bindings of its dual interfaces serve.
struct TypeLibrary {
    const LibraryInfo* library;
    // nullptr where the platform's type library calls the members itself.
    const InterfaceBindings* (*findBindings)(REFIID iid) noexcept;
};

}  // namespace kit
