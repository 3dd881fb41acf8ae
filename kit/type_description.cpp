/*
 * Finds an interface's description by linear search: the first match wins, entries of other kinds
 * are passed over, and no match gives nullptr.
 */
#include "kit/type_description.h"

namespace kit {

const TypeEntry* FindInterface(const LibraryInfo& library, REFIID iid) noexcept {
    for (UINT i = 0; i < library.typeCount; ++i) {
        const TypeEntry& type = library.types[i];
        if ((type.kind == TypeKind::DualInterface || type.kind == TypeKind::CustomInterface) &&
            IsEqualGUID(*type.guid, iid)) {
            return &type;
        }
    }
    return nullptr;
}

}  // namespace kit
