// The run-string entry through both of its class objects: interface table,
// initial values, getters, naming, error-info support and loading.
#include <gtest/gtest.h>

#include <functional>

#include "runstrings/prop_map.h"
#include "tests/objects/collector_fixture.h"
#include "tests/support/temp_folder.h"

namespace objects_test {
// The operation that follows IniSave and IniLoad in the entry's primary
// table, as the collections reach it. Declared outside the unnamed namespace:
// its implementation lives in the module.
struct PropStorageWithMap : IOrvexPropStorage {
    // The call depends on position alone: this slot comes right after those IOrvexPropStorage
    // declares, so another virtual placed ahead of it would make PropMapOf call the wrong
    // operation.
    virtual const comobjs::PROP_MAP_ENTRY* GetPropMap() noexcept = 0;
};

// Calls that operation. Only the table's shape is declared here, not the
// object's class, so the sanitizer's dynamic type check is left out.
__attribute__((no_sanitize("vptr"))) const comobjs::PROP_MAP_ENTRY* PropMapOf(IOrvexPropStorage* storage) {
    // The cast changes no address and checks nothing. The argument must be the pointer the object
    // handed out for IOrvexPropStorage, since that pointer selects the table whose extra slot is
    // called.
    return reinterpret_cast<PropStorageWithMap*>(storage)->GetPropMap();
}
}  // namespace objects_test

namespace {

using objects_test::ErrorInfoMarker;
using objects_test::PropMapOf;
using objects_test::Identity;
using testing_support::FromBstr;
using testing_support::MakeBstr;
using testing_support::W;
using testing_support::WString;

// A row supplies the class to create and a label, which serves both in failure messages and as the
// suffix of the generated test names.
struct EntryClass {
    const char* name;
    const CLSID* clsid;
};
const EntryClass kClasses[] = {{"BraktRunString", &CLSID_BraktRunString},
                               {"BraktRunStringCOB", &CLSID_BraktRunStringCOB}};

// Every TEST_P below runs once for each row of kClasses, each time on a newly created entry, so
// one test's PutName or IniLoad cannot affect the next.
class RunStringTest : public testing_support::ModuleTest, public ::testing::WithParamInterface<EntryClass> {
protected:
    // The base set-up comes first because the entry is created through module(). A failed
    // assertion here keeps the test body from running, so the bodies use entry without checking
    // it.
    void SetUp() override {
        ModuleTest::SetUp();
        entry = module().Create<DIBraktRunString3>(*GetParam().clsid, IID_DIBraktRunString3);
        ASSERT_TRUE(entry);
    }
    void TearDown() override {
        // The entry is released while the base fixture is still up, so this reference does not
        // outlast what ModuleTest::TearDown takes down.
        entry = nullptr;
        ModuleTest::TearDown();
    }

    // Reads one text property through a pointer to its getter. The returned std::string cannot
    // tell a null BSTR from an empty one, so a caller that cares passes isNull.
    std::string Text(HRESULT (STDMETHODCALLTYPE DIBraktRunString::*get)(BSTR*), bool* isNull = nullptr) {
        kit::UniqueBstr b;
        EXPECT_EQ((entry.get()->*get)(b.put()), S_OK);
        if (isNull) *isNull = b.get() == nullptr;
        return testing_support::Ascii(b.get());
    }
    LONG Number(HRESULT (STDMETHODCALLTYPE DIBraktRunString::*get)(LONG*)) {
        // The start value differs from the zero a new entry reports, so a getter that returns S_OK
        // without writing is noticed.
        LONG v = -1;
        EXPECT_EQ((entry.get()->*get)(&v), S_OK);
        return v;
    }

    kit::ComPtr<DIBraktRunString3> entry;
};

// COM lets an object return different pointers for different interfaces but demands one identity.
// The table therefore checks three things: which interfaces answer, that each leads back to the
// same identity, and which of them share the dual pointer.
TEST_P(RunStringTest, AnswersItsTableWithTheDualInterfaceAsIdentity) {
    struct Case {
        const char* what;
        const IID* iid;
        bool answers;
        bool dual;  // the one pointer of the dual interfaces
    };
    const Case cases[] = {
        {"DIBraktRunString3", &IID_DIBraktRunString3, true, true},
        {"DIBraktRunString2", &IID_DIBraktRunString2, true, true},
        {"DIBraktRunString", &IID_DIBraktRunString, true, true},
        {"IDispatch", &IID_IDispatch, true, true},
        {"IUnknown", &IID_IUnknown, true, true},
        {"IOrvexPropStorage", &IID_IOrvexPropStorage, true, false},
        {"IOrvexNamedObject", &IID_IOrvexNamedObject, true, false},
        {"ISupportErrorInfo", &IID_ISupportErrorInfo, true, false},
        {"IOrvexCollectorInit", &IID_IOrvexCollectorInit, false, false},
        {"IOrvexDeviceObject", &IID_IOrvexDeviceObject, false, false},
        {"DIOrvexCollector", &IID_DIOrvexCollector, false, false},
        {"DIBraktRunStrings", &IID_DIBraktRunStrings, false, false},
        {"IEnumVARIANT", &IID_IEnumVARIANT, false, false},
    };
    IUnknown* self = entry.get();
    for (const Case& c : cases) {
        kit::ComPtr<IUnknown> p;
        EXPECT_EQ(entry->QueryInterface(*c.iid, p.put_void()), c.answers ? S_OK : E_NOINTERFACE) << c.what;
        // A refused interface leaves no pointer to compare, so the identity checks apply to
        // answering rows only.
        if (!c.answers) continue;
        EXPECT_EQ(Identity(p.get()), self) << c.what;
        if (c.dual) {
            EXPECT_EQ(p.get(), self) << c.what;
        } else {
            // These interfaces are separate bases with tables of their own, so their pointers must
            // differ from the dual one even though the identity is equal.
            EXPECT_NE(p.get(), self) << c.what;
        }
    }
}

// Before any load the texts other than the name are null, not empty.
// LoadingAMissingSectionEmptiesEverything shows the other state, where a load leaves empty but
// non-null texts.
TEST_P(RunStringTest, NewEntryIsNamedRunStringWithZeroAndNullValues) {
    EXPECT_EQ(Text(&DIBraktRunString::get_Name), "RunString");
    EXPECT_EQ(Number(&DIBraktRunString::get_ID), 0);
    EXPECT_EQ(Number(&DIBraktRunString::get_ModuleID), 0);
    LONG vuved = -1;
    EXPECT_EQ(entry->get_VuvedID(&vuved), S_OK);
    EXPECT_EQ(vuved, 0);
    using Getter = HRESULT (STDMETHODCALLTYPE DIBraktRunString3::*)(BSTR*);
    // A pointer to a member of a base interface converts to one of the derived interface, so
    // getters introduced by different versions of the interface fit in one table.
    const std::pair<const char*, Getter> texts[] = {
        {"Exe", &DIBraktRunString3::get_Exe},
        {"Params", &DIBraktRunString3::get_Params},
        {"DisplayTitle", &DIBraktRunString3::get_DisplayTitle},
        {"DisplayMessage", &DIBraktRunString3::get_DisplayMessage},
    };
    for (const auto& t : texts) {
        // The out value starts as a non-null marker, so the null seen afterwards must have been
        // written by the getter. The marker is only compared, never dereferenced or freed.
        BSTR b = reinterpret_cast<BSTR>(0x1);
        EXPECT_EQ((entry.get()->*t.second)(&b), S_OK) << t.first;
        EXPECT_EQ(b, nullptr) << t.first;
    }
    // The same default name must be visible through the second interface, which has its own
    // GetName.
    auto named = entry.try_query<IOrvexNamedObject>();
    kit::UniqueBstr name;
    ASSERT_EQ(named->GetName(name.put()), S_OK);
    EXPECT_EQ(FromBstr(name.get()), W("RunString"));
}

TEST_P(RunStringTest, EveryGetterRejectsANullOutPointer) {
    // The getters differ in parameter type and one belongs to another interface, so each call is
    // wrapped in a lambda. Nothing runs until the loop below invokes them.
    const std::pair<const char*, std::function<HRESULT()>> getters[] = {
        {"Name", [&] { return entry->get_Name(nullptr); }},
        {"ID", [&] { return entry->get_ID(nullptr); }},
        {"ModuleID", [&] { return entry->get_ModuleID(nullptr); }},
        {"Exe", [&] { return entry->get_Exe(nullptr); }},
        {"Params", [&] { return entry->get_Params(nullptr); }},
        {"DisplayTitle", [&] { return entry->get_DisplayTitle(nullptr); }},
        {"DisplayMessage", [&] { return entry->get_DisplayMessage(nullptr); }},
        {"VuvedID", [&] { return entry->get_VuvedID(nullptr); }},
        {"IOrvexNamedObject::GetName",
         [&] { return entry.try_query<IOrvexNamedObject>()->GetName(nullptr); }},
    };
    // The marker has to exist before the first getter runs, so that error information set by a
    // getter would show up in the check after the loop.
    ErrorInfoMarker marker;
    for (const auto& g : getters) EXPECT_EQ(g.second(), E_POINTER) << g.first;
    EXPECT_TRUE(marker.StillPublished()) << "no getter reports error information";
}

// S_FALSE is a success code, so the test compares exact values; a SUCCEEDED check would accept the
// unsupported interfaces too. The later dual versions answer S_FALSE although QueryInterface hands
// them out.
TEST_P(RunStringTest, SupportsErrorInfoForTwoInterfacesOnly) {
    auto support = entry.try_query<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    struct Case {
        const char* what;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"DIBraktRunString", &IID_DIBraktRunString, S_OK},
        {"IOrvexPropStorage", &IID_IOrvexPropStorage, S_OK},
        {"DIBraktRunString2", &IID_DIBraktRunString2, S_FALSE},
        {"DIBraktRunString3", &IID_DIBraktRunString3, S_FALSE},
        {"IDispatch", &IID_IDispatch, S_FALSE},
        {"IOrvexNamedObject", &IID_IOrvexNamedObject, S_FALSE},
        {"IUnknown", &IID_IUnknown, S_FALSE},
    };
    for (const Case& c : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), c.expected) << c.what;
}

// The name is cut at the first NUL whatever length the BSTR carries: the five characters of
// "Sc\0an" are stored as "Sc", and a lone NUL becomes an empty text. A null name stays null and is
// not turned into an empty one.
TEST_P(RunStringTest, PutNameCutsAtNulAndNameReadsBackExactly) {
    auto named = entry.try_query<IOrvexNamedObject>();
    struct Case {
        WString in;
        bool nullIn;
        WString stored;
    };
    const Case cases[] = {
        {W("Scan"), false, W("Scan")},
        {WString(COMOBJS_W("Sc\0an"), 5), false, W("Sc")},
        {WString(COMOBJS_W("\0"), 1), false, W("")},
        {WString(), true, WString()},
    };
    // All rows go to the same entry, so each PutName must also replace what the row before it
    // stored; the last row has to turn an empty name into a null one.
    for (const Case& c : cases) {
        kit::UniqueBstr in = c.nullIn ? kit::UniqueBstr() : MakeBstr(c.in);
        ASSERT_EQ(named->PutName(in.get()), S_OK);
        kit::UniqueBstr viaDual, viaNamed;
        ASSERT_EQ(entry->get_Name(viaDual.put()), S_OK);
        ASSERT_EQ(named->GetName(viaNamed.put()), S_OK);
        EXPECT_EQ(viaDual.get() == nullptr, c.nullIn);
        EXPECT_EQ(FromBstr(viaDual.get()), c.stored);
        EXPECT_EQ(FromBstr(viaNamed.get()), c.stored);
    }
}

// Neither a file without the wanted section nor a file that does not exist is an error: IniLoad
// returns S_OK in both cases and the values become empty or zero.
TEST_P(RunStringTest, LoadingAMissingSectionEmptiesEverything) {
    comobjs_test::TempFolder folder;
    const std::string file = folder.Write("catalog.ini", "[Other.RunString:0]\nName=x\nID=4\n");
    auto storage = entry.try_query<IOrvexPropStorage>();
    for (const std::string& path : {file, folder.Path("absent.ini")}) {
        auto fileName = MakeBstr(path.c_str());
        auto section = MakeBstr("RunStrings");
        ASSERT_EQ(storage->IniLoad(fileName.get(), section.get(), 0), S_OK) << path;
        // Text overwrites this flag on each call, and starting from true means a flag left
        // unwritten fails the check.
        bool isNull = true;
        EXPECT_EQ(Text(&DIBraktRunString::get_Name, &isNull), "");
        EXPECT_FALSE(isNull) << "the name is an empty text after a load";
        EXPECT_EQ(Text(&DIBraktRunString::get_Exe, &isNull), "");
        EXPECT_FALSE(isNull);
        EXPECT_EQ(Number(&DIBraktRunString::get_ID), 0);
        kit::UniqueBstr message;
        ASSERT_EQ(entry->get_DisplayMessage(message.put()), S_OK);
        EXPECT_NE(message.get(), nullptr);
    }
}

TEST_P(RunStringTest, LoadReplacesEveryValueAndTheNameUntilRenamed) {
    comobjs_test::TempFolder folder;
    // The section name is built from the prefix, the fixed part .RunString and the index after a
    // colon, so loading with "RunStrings" and 2 reads [RunStrings.RunString:2].
    const std::string file = folder.Write("catalog.ini",
                                          "[RunStrings.RunString:2]\n"
                                          "Name=Scan document\nID=7\nModuleID=0x20\nExe=scan.exe\n"
                                          "Params=/a\nDisplayTitle=Title\nDisplayMessage=Message\nVuvedID=-3\n");
    auto storage = entry.try_query<IOrvexPropStorage>();
    auto named = entry.try_query<IOrvexNamedObject>();
    auto fileName = MakeBstr(file.c_str());
    auto section = MakeBstr("RunStrings");
    ASSERT_EQ(storage->IniLoad(fileName.get(), section.get(), 2), S_OK);
    EXPECT_EQ(Text(&DIBraktRunString::get_Name), "Scan document");
    EXPECT_EQ(Number(&DIBraktRunString::get_ID), 7);
    // Numbers may be written in hexadecimal: 0x20 is read as 32. The VuvedID below shows that a
    // negative decimal keeps its sign.
    EXPECT_EQ(Number(&DIBraktRunString::get_ModuleID), 32);
    EXPECT_EQ(Text(&DIBraktRunString::get_Exe), "scan.exe");
    EXPECT_EQ(Text(&DIBraktRunString::get_Params), "/a");
    kit::UniqueBstr title, message;
    ASSERT_EQ(entry->get_DisplayTitle(title.put()), S_OK);
    ASSERT_EQ(entry->get_DisplayMessage(message.put()), S_OK);
    EXPECT_EQ(testing_support::Ascii(title.get()), "Title");
    EXPECT_EQ(testing_support::Ascii(message.get()), "Message");
    LONG vuved = 0;
    ASSERT_EQ(entry->get_VuvedID(&vuved), S_OK);
    EXPECT_EQ(vuved, -3);

    auto other = MakeBstr("Renamed");
    ASSERT_EQ(named->PutName(other.get()), S_OK);
    EXPECT_EQ(Text(&DIBraktRunString::get_Name), "Renamed");
    EXPECT_EQ(Text(&DIBraktRunString::get_Exe), "scan.exe") << "PutName changes the name alone";
    // A name given by PutName is not kept across loads; reading the same section again brings back
    // the name in the file.
    ASSERT_EQ(storage->IniLoad(fileName.get(), section.get(), 2), S_OK);
    EXPECT_EQ(Text(&DIBraktRunString::get_Name), "Scan document");
}

TEST_P(RunStringTest, SavedEntryLoadsBackIntoAFreshEntry) {
    comobjs_test::TempFolder folder;
    const std::string source = folder.Write("in.ini",
                                            "[RunString]\nName=Copy\nID=12\nModuleID=3\nExe=copy.exe\n"
                                            "Params=-x\nDisplayTitle=T\nDisplayMessage=M\nVuvedID=9\n");
    // With the prefix "^" and index -1 the section is plain [RunString], without prefix, dot or
    // index. A null prefix keeps the dot, so it looks for .RunString and finds nothing in this
    // file.
    auto prefixRoot = MakeBstr("^");
    auto in = MakeBstr(source.c_str());
    auto out = MakeBstr(folder.Path("out.ini").c_str());
    auto section = MakeBstr("Saved");
    auto storage = entry.try_query<IOrvexPropStorage>();
    ASSERT_EQ(storage->IniLoad(in.get(), nullptr, -1), S_OK);
    EXPECT_EQ(Text(&DIBraktRunString::get_Name), "") << "a null prefix reads .RunString, not the ^ section";
    ASSERT_EQ(storage->IniLoad(in.get(), prefixRoot.get(), -1), S_OK);
    ASSERT_EQ(Text(&DIBraktRunString::get_Name), "Copy");
    // The save and the load below must use the same prefix and index, since together they select
    // the section.
    ASSERT_EQ(storage->IniSave(out.get(), section.get(), 0), S_OK);

    // The values are read into a second entry so that they can only come from the file, not from
    // what the first entry still holds in memory.
    auto fresh = module().Create<DIBraktRunString3>(*GetParam().clsid, IID_DIBraktRunString3);
    auto freshStorage = fresh.try_query<IOrvexPropStorage>();
    ASSERT_EQ(freshStorage->IniLoad(out.get(), section.get(), 0), S_OK);
    kit::UniqueBstr name, exe;
    LONG id = 0, vuved = 0;
    ASSERT_EQ(fresh->get_Name(name.put()), S_OK);
    ASSERT_EQ(fresh->get_Exe(exe.put()), S_OK);
    ASSERT_EQ(fresh->get_ID(&id), S_OK);
    ASSERT_EQ(fresh->get_VuvedID(&vuved), S_OK);
    EXPECT_EQ(testing_support::Ascii(name.get()), "Copy");
    EXPECT_EQ(testing_support::Ascii(exe.get()), "copy.exe");
    EXPECT_EQ(id, 12);
    EXPECT_EQ(vuved, 9);
}

// Checks the content of the map, then that its offsets differ, and finally that both classes
// return the very same array.
TEST_P(RunStringTest, PrimaryTableEndsWithTheSharedPropertyMap) {
    auto storage = entry.try_query<IOrvexPropStorage>();
    const comobjs::PROP_MAP_ENTRY* map = PropMapOf(storage.get());
    ASSERT_NE(map, nullptr);
    struct Row {
        UINT key;
        LONG type;
        LONG count;
    };
    // Rows are compared by position, so a map with the same keys in another order fails. Key 110,
    // for instance, must come second, ahead of 119.
    const Row expected[] = {{112, 3, 0}, {110, 1, 1}, {119, 1, 1}, {120, 3, 0},
                            {121, 3, 0}, {122, 3, 0}, {123, 3, 0}, {124, 1, 1}};
    size_t i = 0;
    // A zero key ends the map. If it has more than the eight expected rows, the assertion inside
    // the loop stops the test at index 8, before expected is read out of bounds.
    for (; map[i].idsKeyName != 0 && i < 20; ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(map[i].idsKeyName, expected[i].key) << i;
        EXPECT_EQ(map[i].propType, expected[i].type) << i;
        EXPECT_EQ(map[i].count, expected[i].count) << i;
    }
    // Catches a map that ends early, which the loop alone would accept.
    EXPECT_EQ(i, std::size(expected));
    // Offsets are distinct members of the entry.
    for (size_t a = 0; a < i; ++a)
        for (size_t b = a + 1; b < i; ++b) EXPECT_NE(map[a].offset, map[b].offset) << a << "," << b;

    // One constant map for every entry of both classes.
    for (const EntryClass& c : kClasses) {
        auto other = module().Create<IOrvexPropStorage>(*c.clsid, IID_IOrvexPropStorage);
        ASSERT_TRUE(other);
        // This compares addresses, not contents, so an equal copy of the map per class or per
        // object would fail.
        EXPECT_EQ(PropMapOf(other.get()), map) << c.name;
    }
}

// In COM aggregation the outer object may ask only for IUnknown at creation, because it needs the
// inner object's own, non-delegating unknown. A request for IDispatch is therefore refused.
TEST_P(RunStringTest, AggregatedEntryHandsOutItsInnerUnknownOnly) {
    objects_test::CountingUnknown outer;
    kit::ComPtr<IClassFactory> cf = module().Factory(*GetParam().clsid);
    ASSERT_TRUE(cf);
    kit::ComPtr<IUnknown> inner;
    EXPECT_EQ(cf->CreateInstance(&outer, IID_IDispatch, inner.put_void()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(cf->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
    kit::ComPtr<DIBraktRunString3> dual;
    ASSERT_EQ(inner->QueryInterface(IID_DIBraktRunString3, dual.put_void()), S_OK);
    // The outer count starts at 1, and the dual pointer obtained through inner raises it to 2.
    // Holding inner itself adds nothing, as the count of 1 after dual is released shows.
    EXPECT_EQ(outer.refs, 2) << "interfaces of the inner object count on the outer one";
    kit::UniqueBstr name;
    EXPECT_EQ(dual->get_Name(name.put()), S_OK);
    EXPECT_EQ(testing_support::Ascii(name.get()), "RunString");
    dual = nullptr;
    EXPECT_EQ(outer.refs, 1);
    inner = nullptr;
}

// The row's name becomes part of the test name, so names in kClasses must be unique and contain
// only letters, digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(BothClasses, RunStringTest, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<EntryClass>& info) { return std::string(info.param.name); });

}  // namespace
