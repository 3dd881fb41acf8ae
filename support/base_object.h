// The named-object base of the collector and the run-string objects: the
// object's name and the string-table id of its type name, read and written
// through four virtual operations so that every class shares one behaviour.
#pragma once

#include "platform/windows_api.h"
#include "support/module_strings.h"

namespace comobjs {

class COrvexBaseObject {
public:
    COrvexBaseObject() noexcept = default;
    // Not virtual: each class is destroyed through its own wrapper, which ends
    // here.
    ~COrvexBaseObject();
    COrvexBaseObject(const COrvexBaseObject&) = delete;
    COrvexBaseObject& operator=(const COrvexBaseObject&) = delete;

    // Byte-exact copy of the name (embedded NULs kept); null when unnamed.
    STDMETHOD(GetName)(BSTR* out);
    STDMETHOD(GetTypeNameIDS)(UINT* out);
    // Stores the text of `in` up to its first NUL; the pointer already stored
    // changes nothing.
    STDMETHOD(PutName)(BSTR in);
    STDMETHOD(PutTypeNameIDS)(UINT in);

    // Final construction of the run-string classes: the name becomes the
    // string `idsTypeName` of the module's table. A missing or empty string,
    // or no memory, leaves the name null; creation goes on regardless.
    void LoadInitialName() noexcept;

protected:
    // The map-driven persistence binds a row to it (run_string_fields.h).
    BSTR name_ = nullptr;

public:
    UINT idsTypeName = 0;
};

}  // namespace comobjs

// IOrvexNamedObject::GetName/PutName share their signatures with the base's
// operations, so one pair of overriders in the class that derives from both
// fills both tables and forwards to the base.
#define COMOBJS_NAMED_OBJECT_FORWARDERS()                                                       \
    STDMETHOD(GetName)(BSTR* pVal) override { return ::comobjs::COrvexBaseObject::GetName(pVal); } \
    STDMETHOD(PutName)(BSTR newVal) override { return ::comobjs::COrvexBaseObject::PutName(newVal); }
