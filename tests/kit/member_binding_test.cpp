// Without a type library every member of every dual interface must be bound
// to its vtable slot, or late-bound calls of it would fail.
#include <gtest/gtest.h>

#include "contract/contract_table.h"
#include "kit/member_binding.h"

namespace {

namespace contract = comobjs::contract;

TEST(DispatchBindingsTest, EveryDualMemberHasABindingAtItsSlot) {
    const contract::LibraryInfo& lib = contract::Library();
    int duals = 0;
    for (UINT t = 0; t < lib.typeCount; ++t) {
        const contract::TypeEntry& e = lib.types[t];
        if (e.kind != contract::TypeKind::DualInterface) continue;
        ++duals;
        const kit::InterfaceBindings* b = contract::TypeLibrary().findBindings(*e.guid);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->count, e.memberCount);
        for (SHORT m = 0; m < e.memberCount; ++m) {
            bool found = false;
            for (int i = 0; i < b->count; ++i) found = found || b->members[i].slot == e.members[m].slot;
            EXPECT_TRUE(found) << "member at slot " << e.members[m].slot;
        }
    }
    EXPECT_EQ(duals, 7);
}

}  // namespace
