// The collector through the loaded module: its interface table, component
// creation, lookups, and the calls it hands on to its components.
#include <gtest/gtest.h>

#include "tests/objects/collector_fixture.h"

namespace {

using objects_test::CollectorFixture;
using objects_test::CountingUnknown;
using objects_test::Entry;
using objects_test::ErrorInfoMarker;
using objects_test::Identity;
using objects_test::Journal;
using objects_test::kAnonymous;
using objects_test::kDeviceKind;
using objects_test::kFailing;
using objects_test::kLoadFailure;
using objects_test::kMute;
using objects_test::kNamedStore;
using objects_test::kPlainStore;
using objects_test::kSaveFailure;
using objects_test::kUnregistered;
using objects_test::NameOf;
using testing_support::FromBstr;
using testing_support::MakeBstr;
using testing_support::W;
using testing_support::WString;
using Names = std::vector<std::string>;

// Class id of the ordinary test component: it takes a name and takes part in IniSave and IniLoad,
// but is no device object. Tests put the pointer into entries, pass those to CreateComponents,
// mostly through Fill, and then compare what the collector's lookups and the Journal report.
const CLSID* Named() { return &kNamedStore.clsid; }

// The fixture makes a new collector for each test, and its TearDown fails a test that leaves a
// component alive.
class CollectorTest : public CollectorFixture {};

TEST_F(CollectorTest, AnswersItsTableOnlyAndDefaultDualIsIdentity) {
    struct Case {
        const char* what;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"DIOrvexCollector", &IID_DIOrvexCollector, S_OK},
        {"IOrvexCollectorInit", &IID_IOrvexCollectorInit, S_OK},
        {"IDispatch", &IID_IDispatch, S_OK},
        {"IOrvexPropStorage", &IID_IOrvexPropStorage, S_OK},
        {"IOrvexNamedObject", &IID_IOrvexNamedObject, S_OK},
        {"IUnknown", &IID_IUnknown, S_OK},
        // Declared by the class, but not answered.
        {"IOrvexDeviceObject", &IID_IOrvexDeviceObject, E_NOINTERFACE},
        {"ISupportErrorInfo", &IID_ISupportErrorInfo, E_NOINTERFACE},
        {"IEnumVARIANT", &IID_IEnumVARIANT, E_NOINTERFACE},
        {"DIBraktRunString", &IID_DIBraktRunString, E_NOINTERFACE},
        {"DIBraktRunStrings", &IID_DIBraktRunStrings, E_NOINTERFACE},
    };
    // Converted to the IUnknown base without QueryInterface, so the comparisons below demand that
    // the dual interface's own IUnknown is the identity of the object.
    IUnknown* self = collector.get();
    for (const Case& c : cases) {
        kit::ComPtr<IUnknown> p;
        EXPECT_EQ(collector->QueryInterface(*c.iid, p.put_void()), c.expected) << c.what;
        if (c.expected != S_OK) {
            // A refused interface must also leave the out pointer null, as COM requires.
            EXPECT_FALSE(p) << c.what;
            continue;
        }
        // Every interface leads back to the same identity.
        EXPECT_EQ(Identity(p.get()), self) << c.what;
    }
    kit::ComPtr<IDispatch> dispatch = collector.try_query<IDispatch>();
    // Compares the pointers themselves, not identities: the IDispatch handed out must be the base
    // of the dual interface and not some other IDispatch within the object.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.get()), self);
}

TEST_F(CollectorTest, FreshCollectorIsEmptyAndUnnamed) {
    EXPECT_EQ(Count(), 0);
    kit::UniqueBstr name;
    EXPECT_EQ(collector->get_Name(name.put()), S_OK);
    // A name that was not set is a success with a null BSTR, neither an error nor an empty string,
    // and both interfaces have to agree on that.
    EXPECT_EQ(name.get(), nullptr);
    auto named = collector.try_query<IOrvexNamedObject>();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetName(name.put()), S_OK);
    EXPECT_EQ(name.get(), nullptr);
}

TEST_F(CollectorTest, OwnNameCutAtFirstNulOnPutExactOnGet) {
    auto named = collector.try_query<IOrvexNamedObject>();
    // The flags tell a null BSTR from an empty one. Both have length zero, yet a name must come
    // back as the kind that was put.
    struct Case {
        WString in;
        bool nullIn;
        WString stored;
        bool nullOut;
    };
    // The length 5 is given for "Ma\0in" because a constructor that looks for the NUL would
    // already drop the rest. "Ma" is expected back.
    const Case cases[] = {
        {W("Main"), false, W("Main"), false},
        {WString(COMOBJS_W("Ma\0in"), 5), false, W("Ma"), false},
        {W(""), false, W(""), false},
        {WString(), true, WString(), true},
    };
    for (const Case& c : cases) {
        kit::UniqueBstr in = c.nullIn ? kit::UniqueBstr() : MakeBstr(c.in);
        ASSERT_EQ(named->PutName(in.get()), S_OK);
        kit::UniqueBstr viaNamed, viaDual;
        ASSERT_EQ(named->GetName(viaNamed.put()), S_OK);
        ASSERT_EQ(collector->get_Name(viaDual.put()), S_OK);
        EXPECT_EQ(viaNamed.get() == nullptr, c.nullOut);
        EXPECT_EQ(FromBstr(viaNamed.get()), c.stored);
        EXPECT_EQ(FromBstr(viaDual.get()), c.stored);
        if (!c.nullOut) {
            // The length prefix must fit the shortened name: "Ma" has to report 4 bytes, not the
            // 10 that were put.
            EXPECT_EQ(SysStringByteLen(viaNamed.get()), c.stored.size() * sizeof(OLECHAR));
        }
    }
    // A name read back and written again is stored as a new copy.
    auto first = MakeBstr("Again");
    ASSERT_EQ(named->PutName(first.get()), S_OK);
    kit::UniqueBstr read;
    ASSERT_EQ(named->GetName(read.put()), S_OK);
    ASSERT_EQ(named->PutName(read.get()), S_OK);
    // Freed before the name is fetched again. A collector that had kept the caller's string
    // instead of a copy would now hand out freed memory.
    read.reset();
    kit::UniqueBstr again;
    ASSERT_EQ(named->GetName(again.put()), S_OK);
    EXPECT_EQ(FromBstr(again.get()), W("Again"));
}

TEST_F(CollectorTest, NullCountPointerFailsWithoutErrorInfoAndCreatesNothing) {
    // Set before the call, so that an error object published by the collector would displace it.
    ErrorInfoMarker marker;
    auto entries = std::vector<_OBJECT_COLLECTION_DATA>{Entry("a", Named())};
    // The one entry is valid, so only the null count pointer can cause the failure. It must be
    // noticed before anything is created, which the Journal and the list confirm.
    EXPECT_EQ(init->CreateComponents(1, entries.data(), nullptr), E_POINTER);
    EXPECT_TRUE(marker.StillPublished()) << "the failure must not publish error information";
    EXPECT_EQ(Journal::Created(), 0);
    EXPECT_EQ(Count(), 0);
}

TEST_F(CollectorTest, ComponentsThatCannotBeCreatedAreSkipped) {
    // Two of three can be created, so 2 is returned and "third" closes up to index 2 without a
    // gap.
    EXPECT_EQ(Fill({Entry("first", Named()), Entry("missing", &kUnregistered), Entry("third", Named())}), 2);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ListedNames(), (Names{"first", "third"}));
    // The table's null class pointer counts as a failed creation too.
    EXPECT_EQ(Fill({Entry("nil", nullptr), Entry("fourth", Named())}), 1);
    // Components of the earlier call keep their places and the new one goes behind them.
    EXPECT_EQ(ListedNames(), (Names{"first", "third", "fourth"}));
}

TEST_F(CollectorTest, ListEndsAtSizeOrAtFirstEmptyName) {
    // size is kept apart from names so that the two can disagree. With size 5 and "a", "b", "",
    // "c", "d" the walk ends at the third entry and creates 2; with size 2 and three names the
    // size ends it.
    struct Case {
        const char* what;
        INT size;
        std::vector<const char*> names;  // "" ends the list
        bool nullList;
        LONG created;
    };
    const Case cases[] = {
        {"empty name ends the walk", 5, {"a", "b", "", "c", "d"}, false, 2},
        {"size bounds the walk", 2, {"a", "b", "c"}, false, 2},
        {"empty first name", 3, {"", "b", "c"}, false, 0},
        {"size zero", 0, {"a"}, false, 0},
        {"negative size", -1, {"a"}, false, 0},
        {"null list", 3, {}, true, 0},
    };
    for (const Case& c : cases) {
        // The Journal is shared by all collectors, so it is cleared for each case before Created()
        // is compared with that case's count.
        Journal::Clear();
        auto fresh = module().Create<IOrvexCollectorInit>(CLSID_OrvexCollector, IID_IOrvexCollectorInit);
        ASSERT_TRUE(fresh);
        std::vector<_OBJECT_COLLECTION_DATA> entries;
        for (const char* n : c.names) entries.push_back(Entry(n, Named()));
        // Starts at -1, so a call that leaves the count untouched cannot pass in the rows that
        // expect 0.
        LONG created = -1;
        EXPECT_EQ(fresh->CreateComponents(c.size, c.nullList ? nullptr : entries.data(), &created), S_OK) << c.what;
        EXPECT_EQ(created, c.created) << c.what;
        EXPECT_EQ(Journal::Created(), c.created) << c.what << ": entries beyond the end were processed";
    }
}

TEST_F(CollectorTest, RepeatedCreationAppendsAndCountsPerCall) {
    EXPECT_EQ(Fill({Entry("one", Named())}), 1);
    EXPECT_EQ(Fill({Entry("two", &kDeviceKind.clsid)}), 1);
    // The calls returned 1 each, what they added themselves, while get_Count gives the sum.
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ListedNames(), (Names{"one", "two"}));
}

TEST_F(CollectorTest, ComponentsAreNamedFromTheirEntry) {
    const std::string longest(30, 'x');  // the whole array, no terminating NUL
    const std::string longName(29, 'y');
    EXPECT_EQ(Fill({Entry(longest.c_str(), Named()), Entry(longName.c_str(), &kDeviceKind.clsid),
                    Entry("Collector", Named())}),
              3);
    // A name of 30 characters fills its array, so reading must stop at the array's end as well as
    // at a NUL. 29 characters is the longest name that still has its NUL.
    EXPECT_EQ(ListedNames(), (Names{longest, longName, "Collector"}));
    EXPECT_EQ(Journal::Summary(), (Names{longest + ".PutName", longName + ".PutName", "Collector.PutName"}));
}

TEST_F(CollectorTest, ComponentWithoutNamedInterfaceIsListedButStopsTheNameSearch) {
    EXPECT_EQ(Fill({Entry("before", Named()), Entry("anon", &kAnonymous.clsid), Entry("after", Named())}), 3);
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(ByName("before"));
    // The search goes in list order and gives up at "anon", which has no named interface. "before"
    // at position 1 is found earlier; "after" at position 3 is out of reach by name.
    EXPECT_FALSE(ByName("after", E_FAIL));
    EXPECT_FALSE(ByName("anon", E_FAIL));
    kit::ComPtr<IDispatch> second;
    // By index the same component can still be had, and get_Item must hand out the same object.
    ASSERT_EQ(collector->GetIDispatchByIndex(2, second.put()), S_OK);
    EXPECT_EQ(NameOf(second.get()), "<unnamed>");
    kit::UniqueVariant item;
    ASSERT_EQ(collector->get_Item(2, item.get()), S_OK);
    EXPECT_EQ(item->vt, VT_DISPATCH);
    // Compared by IUnknown, since two interface pointers to one object may differ.
    EXPECT_EQ(Identity(item->pdispVal), Identity(second.get()));
}

TEST_F(CollectorTest, NameSearchSkipsComponentsWhoseNameFails) {
    // mute has the named interface, but asking for its name fails. The search then moves on,
    // whereas a component without the interface ends it.
    EXPECT_EQ(Fill({Entry("mute", &kMute.clsid), Entry("target", Named())}), 2);
    EXPECT_TRUE(ByName("target"));
}

TEST_F(CollectorTest, NameSearchIsExactAndFirstMatchWins) {
    // Two components share the name Printer, at positions 2 and 3, so identity shows which of them
    // a lookup returned.
    EXPECT_EQ(Fill({Entry("Scanner", Named()), Entry("Printer", &kDeviceKind.clsid), Entry("Printer", Named())}), 3);
    kit::ComPtr<IDispatch> second, third;
    ASSERT_EQ(collector->GetIDispatchByIndex(2, second.put()), S_OK);
    ASSERT_EQ(collector->GetIDispatchByIndex(3, third.put()), S_OK);
    struct Case {
        WString name;
        HRESULT expected;
        IDispatch* found;
    };
    // The failing rows miss a listed name by case, by being only its start, or by a trailing
    // blank. The last row has 9 characters, of which the 7 before the NUL count.
    const Case cases[] = {
        {W("Printer"), S_OK, second.get()},
        {W("printer"), E_FAIL, nullptr},
        {W("SCANNER"), E_FAIL, nullptr},
        {W("Scan"), E_FAIL, nullptr},
        {W("Scanner "), E_FAIL, nullptr},
        // The wanted name counts up to its first NUL.
        {WString(COMOBJS_W("Printer\0x"), 9), S_OK, second.get()},
    };
    for (const Case& c : cases) {
        auto wanted = MakeBstr(c.name);
        kit::ComPtr<IDispatch> d;
        EXPECT_EQ(collector->GetIDispatchByName(wanted.get(), d.put()), c.expected) << testing_support::Ascii(c.name);
        // In a failing row both sides are null, because Identity passes null through, so this also
        // checks that nothing was handed out.
        EXPECT_EQ(Identity(d.get()), Identity(c.found)) << testing_support::Ascii(c.name);
    }
}

TEST_F(CollectorTest, NullAndEmptyNamesMatchEachOther) {
    EXPECT_EQ(Fill({Entry("a", Named()), Entry("b", Named())}), 2);
    kit::ComPtr<IDispatch> second;
    ASSERT_EQ(collector->GetIDispatchByIndex(2, second.put()), S_OK);
    auto named = second.try_query<IOrvexNamedObject>();
    // Renamed through the component's own interface, because an entry with an empty name would end
    // the creation walk instead.
    ASSERT_EQ(named->PutName(nullptr), S_OK);
    kit::ComPtr<IDispatch> d;
    // Null and empty are both tried against the null name. Component "a" comes first in the list
    // and must not match either.
    EXPECT_EQ(collector->GetIDispatchByName(nullptr, d.put()), S_OK);
    EXPECT_EQ(Identity(d.get()), Identity(second.get()));
    EXPECT_EQ(Identity(ByName("").get()), Identity(second.get()));
}

TEST_F(CollectorTest, LookupsWithNullOutPointerFail) {
    // The component exists and string 116 is its name, so the null out pointer is the only cause
    // of failure left. These lookups answer E_FAIL, where get_Item and get_Count answer E_POINTER.
    EXPECT_EQ(Fill({Entry("Collector", Named())}), 1);
    auto name = MakeBstr("Collector");
    EXPECT_EQ(collector->GetIDispatchByName(name.get(), nullptr), E_FAIL);
    EXPECT_EQ(collector->GetIDispatchByIDS(116, nullptr), E_FAIL);
    EXPECT_EQ(collector->GetIDispatchByIndex(1, nullptr), E_FAIL);
}

TEST_F(CollectorTest, LookupByStringIdUsesTheModuleTable) {
    // Listed in another order than the ids, so a lookup by position would fail: 116 is the second
    // component, 117 the third and 118 the first.
    EXPECT_EQ(Fill({Entry("RunString", Named()), Entry("Collector", Named()), Entry("RunStrings", Named())}), 3);
    struct Case {
        UINT ids;
        HRESULT expected;
        const char* found;
    };
    const Case cases[] = {
        {116, S_OK, "Collector"},
        {117, S_OK, "RunStrings"},
        {118, S_OK, "RunString"},
        {112, E_FAIL, nullptr},  // "Name": no such component
        {111, E_FAIL, nullptr},  // no such string
        {0, E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        kit::ComPtr<IDispatch> d;
        EXPECT_EQ(collector->GetIDispatchByIDS(c.ids, d.put()), c.expected) << c.ids;
        // found is null in the failing rows, which must leave the out pointer null.
        if (c.found) {
            EXPECT_EQ(NameOf(d.get()), c.found) << c.ids;
        } else {
            EXPECT_FALSE(d) << c.ids;
        }
    }
}

TEST_F(CollectorTest, LookupByIndexIsOneBased) {
    EXPECT_EQ(Fill({Entry("a", Named()), Entry("b", Named()), Entry("c", Named())}), 3);
    // With three components 1 to 3 are valid, so 0 and 4 are the nearest values on either side.
    const INT bad[] = {0, -1, 4, 1000};
    for (INT i : bad) {
        // A raw pointer, because a ComPtr would start at null and could not show that the call
        // clears it. The address is only compared, not used.
        IDispatch* d = reinterpret_cast<IDispatch*>(0x1);  // must be cleared
        EXPECT_EQ(collector->GetIDispatchByIndex(i, &d), E_FAIL) << i;
        EXPECT_EQ(d, nullptr) << i;
    }
    EXPECT_EQ(ListedNames(), (Names{"a", "b", "c"}));
}

TEST_F(CollectorTest, ItemIsOneBasedAndHandsOutACopy) {
    EXPECT_EQ(Fill({Entry("a", Named()), Entry("b", Named())}), 2);
    struct Case {
        LONG index;
        HRESULT expected;
    };
    // Two kinds of miss: an index below 1 is an invalid argument, while one past the end, such as
    // 3 with two components, is a plain failure.
    const Case cases[] = {{0, E_INVALIDARG}, {-3, E_INVALIDARG}, {3, E_FAIL}, {100, E_FAIL}};
    for (const Case& c : cases) {
        kit::UniqueVariant v;
        EXPECT_EQ(collector->get_Item(c.index, v.get()), c.expected) << c.index;
        // A failed call leaves the variant empty, so the caller has nothing to release.
        EXPECT_EQ(v->vt, VT_EMPTY) << c.index;
    }
    EXPECT_EQ(collector->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(collector->get_Count(nullptr), E_POINTER);
    kit::UniqueVariant v;
    ASSERT_EQ(collector->get_Item(2, v.get()), S_OK);
    ASSERT_EQ(v->vt, VT_DISPATCH);
    EXPECT_EQ(NameOf(v->pdispVal), "b");
}

TEST_F(CollectorTest, ItemDoesNotClearWhatTheOutVariantHeld) {
    EXPECT_EQ(Fill({Entry("a", Named())}), 1);
    CountingUnknown earlier;
    VARIANT v;
    v.vt = VT_UNKNOWN;
    // Stored without AddRef, so the count stays at 1 unless get_Item clears the variant first and
    // so releases the object.
    v.punkVal = &earlier;
    ASSERT_EQ(collector->get_Item(1, &v), S_OK);
    EXPECT_EQ(earlier.refs, 1) << "the earlier content was released";
    EXPECT_EQ(v.vt, VT_DISPATCH);
    // Releases the component reference that get_Item put in; the earlier pointer has been
    // overwritten and is not touched.
    VariantClear(&v);
}

TEST_F(CollectorTest, ItemCopyHoldsItsOwnReference) {
    EXPECT_EQ(Fill({Entry("a", Named())}), 1);
    // A local, so its reference is gone before TearDown counts the living components.
    kit::UniqueVariant v;
    ASSERT_EQ(collector->get_Item(1, v.get()), S_OK);
    // Both fixture pointers hold the same collector, so both have to go before it can be
    // destroyed.
    collector = nullptr;
    init = nullptr;
    // The collector is gone; the copy keeps its component.
    EXPECT_EQ(objects_test::Journal::Alive(), 1);
    EXPECT_EQ(NameOf(v->pdispVal), "a");
}

TEST_F(CollectorTest, UpdateInterfacesReachesDeviceObjectsOnlyWithArgumentsUnchanged) {
    EXPECT_EQ(Fill({Entry("dev1", &kDeviceKind.clsid), Entry("plain", Named()), Entry("anon", &kAnonymous.clsid),
                    Entry("dev2", &kDeviceKind.clsid)}),
              4);
    Journal::Calls().clear();
    // Separate objects for the three arguments: their addresses show which one arrived where,
    // their counts whether one was kept.
    CountingUnknown root, desc, io;
    struct Case {
        IUnknown* root;
        IUnknown* desc;
        IUnknown* io;
        LONG flags;
    };
    // The rows shift the objects between positions and mix in nulls, so swapped arguments would be
    // noticed. The flags are a positive number, a negative one and zero.
    const Case cases[] = {
        {&root, &desc, &io, 0x12345678},
        {nullptr, nullptr, nullptr, -1},
        {&io, &root, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Drops the calls of the previous row, so the summary shows a single walk.
        Journal::Calls().clear();
        EXPECT_EQ(collector->UpdateInterfaces(c.root, c.desc, c.io, c.flags), S_OK);
        // plain and anon stand between the two device objects and must not end the walk, unlike in
        // the name search.
        ASSERT_EQ(Journal::Summary(), (Names{"dev1.UpdateInterfaces", "dev2.UpdateInterfaces"}));
        for (const auto& call : Journal::Calls()) {
            EXPECT_EQ(call.root, c.root);
            EXPECT_EQ(call.desc, c.desc);
            EXPECT_EQ(call.io, c.io);
            EXPECT_EQ(call.flags, c.flags);
        }
    }
    // The collector keeps none of the three.
    EXPECT_EQ(root.refs, 1);
    EXPECT_EQ(desc.refs, 1);
    EXPECT_EQ(io.refs, 1);
}

TEST_F(CollectorTest, UpdateInterfacesWithoutDeviceObjectsCallsNothing) {
    // An empty collector succeeds as well, just like one whose components are not device objects.
    EXPECT_EQ(collector->UpdateInterfaces(nullptr, nullptr, nullptr, 1), S_OK);
    EXPECT_EQ(Fill({Entry("plain", Named()), Entry("anon", &kAnonymous.clsid)}), 2);
    Journal::Calls().clear();
    CountingUnknown root;
    EXPECT_EQ(collector->UpdateInterfaces(&root, &root, &root, 7), S_OK);
    EXPECT_TRUE(Journal::Calls().empty());
}

TEST_F(CollectorTest, PersistenceIsHandedOnInOrderAndStopsAtFirstFailure) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const CLSID*>> components;
        HRESULT saveResult;
        Names saveCalls;
        HRESULT loadResult;
        Names loadCalls;
    };
    // Saving and loading fail with different codes, so each result can be traced to the component
    // that gave it. In the middle case anon is passed over, bad ends the walk and s3 is not
    // called.
    const Case cases[] = {
        {"empty collector", {}, S_OK, {}, S_OK, {}},
        {"all succeed, non-storage skipped",
         {{"s1", Named()}, {"dev", &kDeviceKind.clsid}, {"s2", Named()}},
         S_OK,
         {"s1.IniSave", "s2.IniSave"},
         S_OK,
         {"s1.IniLoad", "s2.IniLoad"}},
        {"first fails",
         {{"bad", &kFailing.clsid}, {"s2", Named()}},
         kSaveFailure,
         {"bad.IniSave"},
         kLoadFailure,
         {"bad.IniLoad"}},
        {"failure in the middle",
         {{"s1", Named()}, {"anon", &kAnonymous.clsid}, {"bad", &kFailing.clsid}, {"s3", Named()}},
         kSaveFailure,
         {"s1.IniSave", "bad.IniSave"},
         kLoadFailure,
         {"s1.IniLoad", "bad.IniLoad"}},
        // A success code other than S_OK does not stop the walk and is what the
        // last component said.
        {"success codes pass",
         {{"s1", Named()}, {"p", &kPlainStore.clsid}},
         S_FALSE,
         {"s1.IniSave", "plain-store.IniSave"},
         S_FALSE,
         {"s1.IniLoad", "plain-store.IniLoad"}},
    };
    auto file = MakeBstr("C:\\data\\device.ini");
    auto section = MakeBstr("Device");
    for (const Case& c : cases) {
        // A new collector for each case, because CreateComponents appends and would carry over the
        // components of the case before.
        auto fresh = module().Create<IOrvexCollectorInit>(CLSID_OrvexCollector, IID_IOrvexCollectorInit);
        ASSERT_TRUE(fresh);
        std::vector<_OBJECT_COLLECTION_DATA> entries;
        for (const auto& comp : c.components) entries.push_back(Entry(comp.first, comp.second));
        LONG created = 0;
        ASSERT_EQ(fresh->CreateComponents(static_cast<INT>(entries.size()), entries.data(), &created), S_OK);
        auto storage = fresh.try_query<IOrvexPropStorage>();
        ASSERT_TRUE(storage);

        // Removes the PutName calls recorded during creation, which would otherwise stand in front
        // of the saves.
        Journal::Calls().clear();
        EXPECT_EQ(storage->IniSave(file.get(), section.get(), 3), c.saveResult) << c.what;
        EXPECT_EQ(Journal::Summary(), c.saveCalls) << c.what;
        for (const auto& call : Journal::Calls()) {
            // Compares pointers, not text: components must receive the caller's own strings, not
            // copies.
            EXPECT_EQ(call.file, file.get()) << c.what;
            EXPECT_EQ(call.section, section.get()) << c.what;
            EXPECT_EQ(call.index, 3) << c.what;
        }
        Journal::Calls().clear();
        // A null section and a negative index go through as they are; the collector neither
        // rejects nor replaces them.
        EXPECT_EQ(storage->IniLoad(file.get(), nullptr, -1), c.loadResult) << c.what;
        EXPECT_EQ(Journal::Summary(), c.loadCalls) << c.what;
        for (const auto& call : Journal::Calls()) {
            EXPECT_EQ(call.file, file.get()) << c.what;
            EXPECT_EQ(call.section, nullptr) << c.what;
            EXPECT_EQ(call.index, -1) << c.what;
        }
    }
}

TEST_F(CollectorTest, ReleasingTheCollectorReleasesEveryComponent) {
    EXPECT_EQ(Fill({Entry("a", Named()), Entry("b", &kDeviceKind.clsid), Entry("c", &kAnonymous.clsid)}), 3);
    EXPECT_EQ(Journal::Alive(), 3);
    kit::ComPtr<IDispatch> kept;
    // Takes a reference to "b", so dropping the collector must bring the living components from 3
    // down to 1.
    ASSERT_EQ(collector->GetIDispatchByIndex(2, kept.put()), S_OK);
    init = nullptr;
    collector = nullptr;
    EXPECT_EQ(Journal::Alive(), 1) << "only the component the test holds survives";
    // The surviving component belongs to the tests' own classes, so it does not keep the module in
    // use.
    EXPECT_EQ(module().canUnloadNow(), S_OK);
}

TEST_F(CollectorTest, CollectorCanBeAComponentOfAnotherCollector) {
    // The module's own classes are reached through the same activation when
    // the module is registered or its class object is.
    kit::ComPtr<IClassFactory> cf = module().Factory(CLSID_OrvexCollector);
    ASSERT_TRUE(cf);
    DWORD cookie = 0;
    // Makes the class object available in this process, so that creation by class id finds it. The
    // cookie is needed to revoke it later.
    ASSERT_EQ(CoRegisterClassObject(CLSID_OrvexCollector, cf.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(Fill({Entry("Inner", &CLSID_OrvexCollector), Entry("dev", &kDeviceKind.clsid)}), 2);
    // Found by name because a collector answers IOrvexNamedObject itself, so it was given its
    // entry's name like other components.
    auto inner = ByName("Inner");
    ASSERT_TRUE(inner);
    kit::UniqueBstr name;
    auto innerCollector = inner.try_query<DIOrvexCollector>();
    ASSERT_TRUE(innerCollector);
    EXPECT_EQ(innerCollector->get_Name(name.put()), S_OK);
    EXPECT_EQ(testing_support::Ascii(name.get()), "Inner");
    // The test's own pointers to the inner collector go first, then the class registration and
    // last the factory, so none of them still holds on to the module when TearDown runs.
    innerCollector = nullptr;
    inner = nullptr;
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    cf = nullptr;
}

}  // namespace
