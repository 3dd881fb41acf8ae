// On Windows the type library built from comobjs.idl calls the members
// itself, so the kit gets the library's identity and no bindings.
#include "contract/contract_table.h"

namespace comobjs::contract {

const kit::TypeLibrary& TypeLibrary() noexcept {
    static const kit::TypeLibrary library = {&Library(), nullptr};
    return library;
}

}  // namespace comobjs::contract
