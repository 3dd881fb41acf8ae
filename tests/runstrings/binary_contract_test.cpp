// What callers reach by position rather than by name: the slots of
// GetPropMap and of the collections' nine persistence hooks, and the entry's
// field table against the interface and the string table it is built on.
#include <gtest/gtest.h>

#include <string>

#include "kit/member_binding.h"
#include "resources/string_ids.h"
#include "runstrings/run_string.h"
#include "runstrings/run_string_fields.h"
#include "runstrings/run_strings.h"

namespace {

using comobjs::CBraktRunString;
using comobjs::CBraktRunStringCOB;
using comobjs::CBraktRunStrings;
using comobjs::CBraktRunStringsCOB;
using kit::VtableSlot;

// IUnknown's three, then IniSave and IniLoad: the map is the entry's own
// first operation.
TEST(BinaryContract, TheEntrysMapFollowsIniLoad) {
    EXPECT_EQ(4, VtableSlot(&IOrvexPropStorage::IniLoad));
    EXPECT_EQ(5, VtableSlot(&CBraktRunString::GetPropMap));
    EXPECT_EQ(5, VtableSlot(&CBraktRunStringCOB::GetPropMap));
}

// IUnknown's three, then InterfaceSupportsErrorInfo.
TEST(BinaryContract, TheCollectionsMapFollowsInterfaceSupportsErrorInfo) {
    EXPECT_EQ(3, VtableSlot(&ISupportErrorInfo::InterfaceSupportsErrorInfo));
    EXPECT_EQ(4, VtableSlot(&CBraktRunStrings::GetPropMap));
    EXPECT_EQ(4, VtableSlot(&CBraktRunStringsCOB::GetPropMap));
}

// The hooks follow the dual interface's last member in the table that
// DIBraktRunStrings2 callers hold.
template <class Collection>
void ExpectHookSlots() {
    const int first = VtableSlot(&DIBraktRunStrings2::Add) + 1;
    EXPECT_EQ(16, first);
    const int slots[] = {
        VtableSlot(&Collection::BeginPersist), VtableSlot(&Collection::EndPersist),
        VtableSlot(&Collection::PreLoadItem),  VtableSlot(&Collection::PostLoadItem),
        VtableSlot(&Collection::PreLoad),      VtableSlot(&Collection::PreSave),
        VtableSlot(&Collection::PostLoad),     VtableSlot(&Collection::PostSave),
        VtableSlot(&Collection::AddLoadedItem),
    };
    for (int i = 0; i < 9; ++i) EXPECT_EQ(first + i, slots[i]) << "hook " << i + 1;
}

TEST(BinaryContract, TheNineHooksFollowTheDualInterface) {
    ExpectHookSlots<CBraktRunStrings>();
    ExpectHookSlots<CBraktRunStringsCOB>();
}

// The table's rows are the dual interface's getters in slot order (DISPIDs
// 1 to 8 follow IDispatch's seven), each of its type.
TEST(RunStringFields, RowsFollowTheGettersOfTheDualInterface) {
    ASSERT_EQ(8u, comobjs::kRunStringFieldCount);
    for (size_t i = 0; i < comobjs::kRunStringFieldCount; ++i) {
        const comobjs::RunStringField& field = comobjs::kRunStringFields[i];
        const bool number = field.type == comobjs::RunStringFieldType::Number;
        EXPECT_EQ(number, field.number != nullptr) << field.key;
        EXPECT_EQ(!number, field.text != nullptr) << field.key;
        const int slot = number ? VtableSlot(field.number) : VtableSlot(field.text);
        EXPECT_EQ(static_cast<int>(7 + i), slot) << field.key;
    }
}

TEST(RunStringFields, KeysAreTheStringTablesTexts) {
    const char* const keys[] = {"Name", "ID", "ModuleID", "Exe", "Params", "DisplayTitle", "DisplayMessage", "VuvedID"};
    for (size_t i = 0; i < comobjs::kRunStringFieldCount; ++i) {
        const comobjs::RunStringField& field = comobjs::kRunStringFields[i];
        EXPECT_STREQ(keys[i], field.key);
        EXPECT_STREQ(comobjs::StringTableText(field.ids), field.key);
    }
    EXPECT_EQ(nullptr, comobjs::StringTableText(111));
    EXPECT_STREQ("RunStrings", comobjs::StringTableText(comobjs::IDS_RUNSTRINGS));
}

// The map an entry hands out is the table's: ids, codes and counts by row,
// each row bound to the member its getter reads.
TEST(RunStringFields, TheEntrysMapIsBuiltFromTheTable) {
    kit::CComObject<CBraktRunString>* entry = nullptr;
    ASSERT_EQ(S_OK, kit::CComObject<CBraktRunString>::CreateInstance(&entry));
    kit::ComPtr<DIBraktRunString3> dual;
    ASSERT_EQ(S_OK, entry->QueryInterface(IID_DIBraktRunString3, dual.put_void()));
    const comobjs::PROP_MAP_ENTRY* map = entry->GetPropMap();
    char* base = reinterpret_cast<char*>(static_cast<CBraktRunString*>(entry));
    for (size_t i = 0; i < comobjs::kRunStringFieldCount; ++i) {
        const comobjs::RunStringField& field = comobjs::kRunStringFields[i];
        const bool number = field.type == comobjs::RunStringFieldType::Number;
        EXPECT_EQ(static_cast<UINT>(field.ids), map[i].idsKeyName) << field.key;
        EXPECT_EQ(number ? comobjs::PROP_TYPE_NUMBERS : comobjs::PROP_TYPE_TEXT, map[i].propType) << field.key;
        EXPECT_EQ(number ? 1 : 0, map[i].count) << field.key;
        if (number) {
            *reinterpret_cast<LONG*>(base + map[i].offset) = static_cast<LONG>(1000 + i);
            LONG value = 0;
            ASSERT_EQ(S_OK, (dual.get()->*field.number)(&value));
            EXPECT_EQ(static_cast<LONG>(1000 + i), value) << field.key;
        } else {
            BSTR& member = *reinterpret_cast<BSTR*>(base + map[i].offset);
            SysFreeString(member);
            member = SysAllocString(COMOBJS_W("bound"));
            kit::UniqueBstr value;
            ASSERT_EQ(S_OK, (dual.get()->*field.text)(value.put()));
            ASSERT_NE(nullptr, value.get());
            EXPECT_EQ(5u, SysStringLen(value.get())) << field.key;
        }
    }
    EXPECT_EQ(0u, map[comobjs::kRunStringFieldCount].idsKeyName);
}

}  // namespace
