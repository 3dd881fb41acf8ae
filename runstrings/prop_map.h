// The property-map engine: loads and saves the values of an object from and
// to one section of an INI file, driven by a constant table of rows (key
// name id, type code, count, member).
//
// Section: catalogue_format::SectionName(prefix, type name, index). Loading
// follows one "SameAs" redirection of that section; saving never does. Key
// names come from the module's string table ("#0x<id>" when the table has
// none). Texts, names, sections and file names are used whole.
//
// Both operations open a ProfileScope, so that the outermost caller decides
// when the file is parsed and written: a collection that saves all its
// entries inside its own scope writes the file once. A collection's load
// runs in its own scope and loads its entries with LoadPropMapInScope.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/windows_api.h"

namespace comobjs {

// Type codes of a row.
enum PropType : LONG {
    PROP_TYPE_NUMBERS = 1,        // `count` LONGs in the object; saved in decimal
    PROP_TYPE_NUMBERS2 = 2,       // as 1
    PROP_TYPE_TEXT = 3,           // a BSTR in the object
    PROP_TYPE_BYTES = 4,          // `count` bytes in the object; "0x" and two digits per byte
    PROP_TYPE_COUNTED = 5,        // LONG* to a calloc'ed array, element 0 = N, then N values; decimal
    PROP_TYPE_BYTE_POINTER = 6,   // BYTE* to a block of `count` bytes owned elsewhere
    PROP_TYPE_HEX_NUMBERS = 7,    // as 1, saved as "0x" and lowercase hexadecimal
    PROP_TYPE_HEX_NUMBERS2 = 8,   // as 7
    PROP_TYPE_HEX_COUNTED = 9,    // as 5, saved in hexadecimal
};

// One row of a property map; a map ends with a row whose idsKeyName is 0.
// The member sits `offset` bytes from the start of the object that is handed
// to the engine, so that one constant map serves every instance.
//
// Layout, natural for each width (offset is pointer-sized, as offsetof gives
// it): on 32-bit Windows 16 bytes, the four fields at 0, 4, 8 and 12; on
// 64-bit Windows and Linux 24 bytes, idsKeyName, propType and count at 0, 4
// and 8, four bytes of padding, offset at 16.
struct PROP_MAP_ENTRY {
    UINT idsKeyName;  // string-table id of the key's name
    LONG propType;    // PropType
    LONG count;       // numbers, bytes, or the bound on written counted elements; 0 for text
    size_t offset;    // member's offset from the start of the object
};

// Loads every row of `map` (up to the row whose idsKeyName is 0) into
// `object`. A missing file, section or key reads as empty texts, zero numbers
// and no bytes; the result is S_OK then. E_OUTOFMEMORY stops the load; rows
// handled before keep their new values.
HRESULT IniLoadPropMap(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept;
// The same load in the caller's ProfileScope, without one of its own.
HRESULT LoadPropMapInScope(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                           BSTR sectionPrefix, BSTR fileName) noexcept;

// LoadPropMapInScope for many objects beneath one section prefix of one
// file, as a collection loads its entries: the file's narrow name, the map's
// key names and the section name without its index are composed once, at
// the first Load (and again when the map or type name changes). The prefix
// and file name must outlive it.
class PropMapLoad {
public:
    PropMapLoad(HINSTANCE module, BSTR sectionPrefix, BSTR fileName) noexcept;
    ~PropMapLoad();
    PropMapLoad(const PropMapLoad&) = delete;
    PropMapLoad& operator=(const PropMapLoad&) = delete;

    // LoadPropMapInScope(object, map, idsTypeName, module, index, sectionPrefix, fileName).
    HRESULT Load(void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, LONG index) noexcept;

private:
    struct Place;
    HINSTANCE module_;
    BSTR sectionPrefix_;
    BSTR fileName_;
    std::unique_ptr<Place> place_;
};

// Writes every row of `map` from `object` in map order. S_OK; the first
// failed write as an HRESULT (the save stops there); E_OUTOFMEMORY. The object
// is not changed.
HRESULT IniSavePropMap(const void* object, const PROP_MAP_ENTRY* map, UINT idsTypeName, HINSTANCE module, LONG index,
                       BSTR sectionPrefix, BSTR fileName) noexcept;

// The text of string `id` of `module` as a new BSTR; "#" and the id in the
// hexadecimal number form ("#0x6f") when the table has no such string.
// nullptr only when memory is short.
BSTR LoadKeyName(HINSTANCE module, UINT id) noexcept;

// S_OK when the profile functions of this system can write the file `file`
// names; HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) when the name is too
// long for them, so that a save fails instead of writing elsewhere or nowhere.
HRESULT CheckProfileFileName(const std::string& file) noexcept;

// The section an object of type `idsTypeName` (a string of `module`) loads
// and saves at `index` under `sectionPrefix`, before any redirection.
// Throws std::bad_alloc.
std::string ObjectSectionName(HINSTANCE module, UINT idsTypeName, LONG index, BSTR sectionPrefix);

}  // namespace comobjs
