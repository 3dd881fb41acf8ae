// Run-string collections through the built module: the list, Add, the four
// searches, shared entries, the two classes, the interface table and late
// binding.
#include <gtest/gtest.h>

#include "kit/variant.h"
#include "runstrings/prop_map.h"
#include "tests/common/wide.h"
#include "tests/runstrings/catalogue_objects.h"

namespace catalogue_test {

// The collection's own operation after ISupportErrorInfo's members. Outside
// the unnamed namespace, so that the compiler cannot take this declaration
// for the only one there is.
struct PropMapTable : ISupportErrorInfo {
    // The order of declaration is what matters. After the three IUnknown methods and
    // InterfaceSupportsErrorInfo this becomes the fifth entry of the table. Another virtual method
    // placed before it would make the call land on the wrong function.
    virtual const comobjs::PROP_MAP_ENTRY* GetPropMap() noexcept = 0;
};

// Calls it through the table the module built, which the sanitizer's type
// check cannot match with this view of it.
__attribute__((no_sanitize("vptr"))) const comobjs::PROP_MAP_ENTRY* CallGetPropMap(ISupportErrorInfo* p) {
    // The cast converts nothing; it merely reads the same table through another type. The pointer
    // must therefore be the one the collection returns for ISupportErrorInfo, since its other
    // interfaces have tables of a different layout.
    return reinterpret_cast<PropMapTable*>(p)->GetPropMap();
}

namespace {

class RunStringsTest : public CatalogueTest {};

// The loops below run over both classes where they are expected to behave alike.
const CLSID* const kCollectionClasses[] = {&CLSID_BraktRunStrings, &CLSID_BraktRunStringsCOB};

// ---- A new collection ----

TEST_F(RunStringsTest, ANewCollectionIsEmptyNamedRunStringsAndFindsNothing) {
    for (const CLSID* clsid : kCollectionClasses) {
        // Both counters are declared outside the inner block, so they outlive the collections made
        // in it. IDFindAll creates its result through COM and needs the class to be available
        // there.
        CountingClassObject plain(module(), CLSID_BraktRunStrings);
        CountingClassObject cob(module(), CLSID_BraktRunStringsCOB);
        {
            auto c = NewCollection(*clsid);
            ASSERT_TRUE(c);
            EXPECT_EQ(0, Count(c.get()));
            EXPECT_EQ("RunStrings", Name(c.get()));
            // A marker that is compared and not dereferenced. Had the search written null on
            // failure, the comparison below would fail.
            IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
            EXPECT_EQ(E_FAIL, c->IDFind(1, &out));
            EXPECT_EQ(reinterpret_cast<IDispatch*>(0x1), out) << "no match leaves the out-pointer alone";
            EXPECT_EQ(E_FAIL, c->NameFind(Bstr("RunString").get(), &out));
            EXPECT_EQ(reinterpret_cast<IDispatch*>(0x1), out);

            // The FindAll searches hand out an empty collection all the same.
            for (bool byId : {true, false}) {
                kit::ComPtr<IDispatch> all;
                // The result is a failure code and an object at the same time, so a caller has to
                // release the out-pointer even after E_FAIL; here the ComPtr does it.
                EXPECT_EQ(E_FAIL, byId ? c->IDFindAll(1, all.put()) : c->NameFindAll(Bstr("x").get(), all.put()));
                ASSERT_TRUE(all);
                kit::ComPtr<DIBraktRunStrings2> result;
                ASSERT_EQ(S_OK, all->QueryInterface(IID_DIBraktRunStrings2, result.put_void()));
                EXPECT_EQ(0, Count(result.get()));
                EXPECT_EQ("RunStrings", Name(result.get()));
            }
            EXPECT_EQ(E_POINTER, c->get_Name(nullptr));
        }
    }
}

// ---- Add ----

TEST_F(RunStringsTest, AddAppendsAnyEntryAndRefusesEverythingElse) {
    auto c = NewCollection();
    auto entry = NewEntry();
    ASSERT_TRUE(c && entry);
    // The list does not look for duplicates: the same entry added twice takes two places, and both
    // give back the same pointer.
    EXPECT_EQ(S_OK, c->Add(entry.get()));
    EXPECT_EQ(S_OK, c->Add(entry.get()));
    EXPECT_EQ(2, Count(c.get()));
    EXPECT_EQ(static_cast<IDispatch*>(entry.get()), Item(c.get(), 1).get());
    EXPECT_EQ(Item(c.get(), 1).get(), Item(c.get(), 2).get());

    auto other = NewCollection();
    kit::ComPtr<IDispatch> otherDispatch;
    ASSERT_EQ(S_OK, other->QueryInterface(IID_IDispatch, otherDispatch.put_void()));
    // Three kinds of refusal share E_FAIL: a null pointer, an object of another kind, and one that
    // stops short of answering for the entry interface. The count of 2 afterwards shows that none
    // of them was appended.
    EXPECT_EQ(E_FAIL, c->Add(nullptr));
    EXPECT_EQ(E_FAIL, c->Add(otherDispatch.get())) << "a collection is no entry";
    FakeEntry notAnEntry;
    notAnEntry.answersEntry = false;
    EXPECT_EQ(E_FAIL, c->Add(notAnEntry.Passed()));
    EXPECT_EQ(2, Count(c.get()));
    // A refused object is left without references, so whatever Add took while asking it has been
    // given back.
    EXPECT_EQ(0, notAnEntry.refs());
}

TEST_F(RunStringsTest, AddKeepsThePointerPassedWithAReferenceOfItsOwn) {
    // Declared outside the block so that it is still there to be checked when the collection lets
    // go of it.
    FakeEntry fake;
    {
        auto c = NewCollection();
        ASSERT_EQ(S_OK, c->Add(fake.Passed()));
        // Add may take further references while it examines the object, but exactly one may remain
        // when it returns.
        EXPECT_EQ(1, fake.refs()) << "the list's reference only";
        // The list hands back the very pointer it was given, not another interface pointer of the
        // same object.
        EXPECT_EQ(fake.Passed(), Item(c.get(), 1).get());
    }
    EXPECT_EQ(0, fake.refs()) << "released with the collection";
}

TEST_F(RunStringsTest, TheEnumeratorWalksTheLiveListAndKeepsTheCollection) {
    // Both outlive the block in which the collection is made. After the block the enumerator is
    // what keeps the list alive, and the loop below still reads three entries from it.
    kit::ComPtr<IEnumVARIANT> items;
    kit::ComPtr<IDispatch> first;
    {
        auto c = Loaded(CatalogueText({{"a", 1}, {"b", 2}}));
        kit::ComPtr<IUnknown> unknown;
        ASSERT_EQ(S_OK, c->get__NewEnum(unknown.put()));
        ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, items.put_void()));
        first = Item(c.get(), 1);
        ASSERT_EQ(S_OK, c->Add(first.get()));  // seen by the enumerator made before
        kit::UniqueVariant none;
        // Positions start at 1. Zero is an invalid argument, while a position past the end, here 4
        // in a list of three, is a plain failure.
        EXPECT_EQ(E_INVALIDARG, c->get_Item(0, none.put()));
        EXPECT_EQ(E_FAIL, c->get_Item(4, none.put()));
    }
    std::vector<LONG> ids;
    // Fetches one element at a time until Next returns something other than S_OK. The variant is
    // made anew in each round, so the entry it holds is released before the next fetch.
    for (;;) {
        kit::UniqueVariant v;
        ULONG fetched = 0;
        if (items->Next(1, v.put(), &fetched) != S_OK) break;
        ASSERT_EQ(VT_DISPATCH, v->vt);
        ids.push_back(ReadEntry(v->pdispVal).id);
    }
    // The trailing 1 is the entry added after the enumerator was made; a copy taken at creation
    // would have ended after 2.
    EXPECT_EQ((std::vector<LONG>{1, 2, 1}), ids);
    items = nullptr;
    first = nullptr;
}

// ---- IDFind, NameFind ----

TEST_F(RunStringsTest, IDFindReturnsTheFirstMatchInListOrder) {
    auto c = Loaded(CatalogueText({{"first five", 5}, {"seven", 7}, {"second five", 5}, {"minus", -3}}));
    ASSERT_EQ(4, Count(c.get()));
    const struct {
        LONG id;
        HRESULT hr;
        LONG item;  // 0: none
    } cases[] = {{5, S_OK, 1}, {7, S_OK, 2}, {-3, S_OK, 4}, {6, E_FAIL, 0}, {0, E_FAIL, 0}};
    for (const auto& k : cases) {
        kit::ComPtr<IDispatch> found;
        EXPECT_EQ(k.hr, c->IDFind(k.id, found.put())) << k.id;
        if (k.item)
            EXPECT_EQ(Item(c.get(), k.item).get(), found.get()) << k.id;
        else
            EXPECT_FALSE(found) << k.id;
    }
    // The return value alone tells whether there is a match, so a caller may use the search as a
    // test for existence.
    EXPECT_EQ(S_OK, c->IDFind(7, nullptr)) << "a match without an out-pointer";
    EXPECT_EQ(E_FAIL, c->IDFind(8, nullptr));
}

TEST_F(RunStringsTest, NameFindComparesCaseSensitivelyAndTakesNullAsEmpty) {
    auto c = Loaded(CatalogueText({{"RunString", 1}, {"", 2}, {"Scan", 3}, {"scan", 4}}));
    const struct {
        const char* name;  // nullptr: null BSTR
        HRESULT hr;
        LONG id;
    } cases[] = {
        {"RunString", S_OK, 1}, {"runstring", E_FAIL, 0}, {"Scan", S_OK, 3}, {"scan", S_OK, 4},
        {"", S_OK, 2},          {nullptr, S_OK, 2},        {"Sca", E_FAIL, 0}, {"Scan ", E_FAIL, 0},
    };
    for (const auto& k : cases) {
        kit::UniqueBstr name = k.name ? Bstr(k.name) : kit::UniqueBstr();
        kit::ComPtr<IDispatch> found;
        EXPECT_EQ(k.hr, c->NameFind(name.get(), found.put())) << (k.name ? k.name : "<null>");
        if (k.id) {
            EXPECT_EQ(k.id, ReadEntry(found.get()).id) << (k.name ? k.name : "<null>");
        }
    }
    // The name passed is taken up to its first NUL.
    auto withNul = testing_support::MakeBstr(testing_support::WString(COMOBJS_W("Scan\0tail"), 9));
    kit::ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, c->NameFind(withNul.get(), found.put()));
    EXPECT_EQ(3, ReadEntry(found.get()).id);
}

TEST_F(RunStringsTest, TheWalkEndsAtAnElementThatIsNoLongerAnEntry) {
    // Both fakes come before the block with the collections, because the lists hold pointers to
    // them until the block ends.
    FakeEntry changed;
    FakeEntry failing;
    {
        auto c = Loaded(CatalogueText({{"five", 5}}));
        auto tail = Loaded(CatalogueText({{"six", 6}}));
        // An element whose ID getter fails is no match; the walk goes on.
        failing.id = 6;
        failing.idResult = E_FAIL;
        ASSERT_EQ(S_OK, c->Add(failing.Passed()));
        ASSERT_EQ(S_OK, c->Add(Item(tail.get(), 1).get()));
        kit::ComPtr<IDispatch> found;
        EXPECT_EQ(S_OK, c->IDFind(6, found.put()));
        EXPECT_EQ(Item(c.get(), 3).get(), found.get());

        // An element that stops answering DIBraktRunString ends the walk.
        ASSERT_EQ(S_OK, c->Add(changed.Passed()));
        ASSERT_EQ(S_OK, c->Add(Item(tail.get(), 1).get()));
        // In this list the changing element comes first and the real "five" second, so a search
        // that finds nothing must have stopped at the first.
        auto d = NewCollection();
        ASSERT_EQ(S_OK, d->Add(changed.Passed()));
        ASSERT_EQ(S_OK, d->Add(Item(c.get(), 1).get()));
        // Switched after the Add calls, since Add refuses an object that does not answer as an
        // entry.
        changed.answersEntry = false;
        EXPECT_EQ(E_FAIL, d->IDFind(5, found.put()));
        EXPECT_EQ(E_FAIL, d->NameFind(Bstr("five").get(), found.put()));
        kit::ComPtr<IDispatch> all;
        // The walk ends before the match, so the result is the same as for no match: E_FAIL
        // together with an empty collection.
        EXPECT_EQ(E_FAIL, d->NameFindAll(Bstr("five").get(), all.put()));
        ASSERT_TRUE(all);
        kit::ComPtr<DIBraktRunStrings2> result;
        ASSERT_EQ(S_OK, all->QueryInterface(IID_DIBraktRunStrings2, result.put_void()));
        EXPECT_EQ(0, Count(result.get()));
    }
    EXPECT_EQ(0, changed.refs());
    EXPECT_EQ(0, failing.refs());
}

// ---- IDFindAll, NameFindAll ----

TEST_F(RunStringsTest, FindAllHandsOutEveryMatchInListOrderSharingTheEntries) {
    // Counts the plain collections created through COM, which tells the two FindAll methods apart
    // below.
    CountingClassObject plain(module(), CLSID_BraktRunStrings);
    {
        auto c = Loaded(CatalogueText({{"a", 5}, {"b", 7}, {"a", 5}, {"c", 5}}));
        for (bool byId : {true, false}) {
            kit::ComPtr<IDispatch> all;
            ASSERT_EQ(S_OK, byId ? c->IDFindAll(5, all.put()) : c->NameFindAll(Bstr("a").get(), all.put()));
            kit::ComPtr<DIBraktRunStrings2> result;
            ASSERT_EQ(S_OK, all->QueryInterface(IID_DIBraktRunStrings2, result.put_void()));
            EXPECT_EQ(all.get(), static_cast<IDispatch*>(result.get())) << "handed out as its DIBraktRunStrings2";
            // Positions in the source list: id 5 stands at 1, 3 and 4, the name "a" at 1 and 3.
            // The loop compares pointers, so copies with equal values would not pass.
            const std::vector<LONG> expected = byId ? std::vector<LONG>{1, 3, 4} : std::vector<LONG>{1, 3};
            ASSERT_EQ(static_cast<LONG>(expected.size()), Count(result.get()));
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(Item(c.get(), expected[i]).get(), Item(result.get(), static_cast<LONG>(i + 1)).get());
        }
        // The loop has called each method once, and a single creation was counted.
        EXPECT_EQ(1, plain.created()) << "IDFindAll activates through COM, NameFindAll does not";
        // Without an out-pointer the result is made and released again.
        EXPECT_EQ(S_OK, c->IDFindAll(7, nullptr));
        EXPECT_EQ(S_OK, c->NameFindAll(Bstr("b").get(), nullptr));
        EXPECT_EQ(E_FAIL, c->IDFindAll(8, nullptr));
    }
}

TEST_F(RunStringsTest, EntriesOutliveTheCollectionTheyWereFoundIn) {
    CountingClassObject plain(module(), CLSID_BraktRunStrings);
    kit::ComPtr<IDispatch> all;
    kit::ComPtr<IDispatch> first;
    {
        auto c = Loaded(CatalogueText({{"kept", 5}, {"dropped", 6}, {"kept too", 5}}));
        first = Item(c.get(), 1);
        // The result takes references of its own to the first and third entries. The block then
        // ends, which releases the source collection, and the entries have to stay readable.
        ASSERT_EQ(S_OK, c->IDFindAll(5, all.put()));
    }
    kit::ComPtr<DIBraktRunStrings2> result;
    ASSERT_EQ(S_OK, all->QueryInterface(IID_DIBraktRunStrings2, result.put_void()));
    ASSERT_EQ(2, Count(result.get()));
    EXPECT_EQ(first.get(), Item(result.get(), 1).get());
    EXPECT_EQ("kept", ReadEntry(Item(result.get(), 1).get()).name);
    EXPECT_EQ("kept too", ReadEntry(Item(result.get(), 2).get()).name);
    // Drops the test's own reference, leaving the entry to the result collection; its name must
    // still be there.
    first = nullptr;
    EXPECT_EQ("kept", ReadEntry(Item(result.get(), 1).get()).name);
    result = nullptr;
    all = nullptr;
}

TEST_F(RunStringsTest, IDFindAllMakesTheCallersClassAndNameFindAllAlwaysThePlainOne) {
    CountingClassObject plain(module(), CLSID_BraktRunStrings);
    CountingClassObject cob(module(), CLSID_BraktRunStringsCOB);
    {
        auto c = Loaded(CatalogueText({{"a", 5}}), CLSID_BraktRunStringsCOB);
        kit::ComPtr<IDispatch> byId;
        ASSERT_EQ(S_OK, c->IDFindAll(5, byId.put()));
        // The caller is a COB collection, so its result is counted there and not under the plain
        // class.
        EXPECT_EQ(0, plain.created());
        EXPECT_EQ(1, cob.created());

        // A result's own IDFindAll shows its class.
        kit::ComPtr<DIBraktRunStrings2> fromId;
        ASSERT_EQ(S_OK, byId->QueryInterface(IID_DIBraktRunStrings2, fromId.put_void()));
        kit::ComPtr<IDispatch> again;
        ASSERT_EQ(S_OK, fromId->IDFindAll(5, again.put()));
        EXPECT_EQ(2, cob.created()) << "IDFindAll on a COB collection gives a COB collection";

        kit::ComPtr<IDispatch> byName;
        ASSERT_EQ(S_OK, c->NameFindAll(Bstr("a").get(), byName.put()));
        kit::ComPtr<DIBraktRunStrings2> fromName;
        ASSERT_EQ(S_OK, byName->QueryInterface(IID_DIBraktRunStrings2, fromName.put_void()));
        // The object made by NameFindAll did not pass through COM and left no count. Its class
        // shows when it makes a result itself: this call raises the plain count from 0 to 1 and
        // leaves the COB count at 2.
        ASSERT_EQ(S_OK, fromName->IDFindAll(5, again.put()));
        EXPECT_EQ(1, plain.created()) << "NameFindAll gives a plain collection";
        EXPECT_EQ(2, cob.created());
    }
}

TEST_F(RunStringsTest, IDFindAllFailsWithoutRegistrationWhileNameFindAllWorks) {
    ClassesUnregistered unregistered(module());
    for (const CLSID* clsid : kCollectionClasses) {
        // Checks the setup first; with the class still available the failures below would prove
        // nothing.
        ASSERT_FALSE(ClassAvailable(*clsid));
        auto c = Loaded(CatalogueText({{"a", 5}}), *clsid);
        IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
        // Entry 5 exists, so this failure comes from creating the result collection. The
        // out-pointer is set to null, unlike IDFind without a match, which leaves it untouched.
        EXPECT_EQ(E_FAIL, c->IDFindAll(5, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(E_FAIL, c->IDFindAll(5, nullptr));
        kit::ComPtr<IDispatch> byName;
        EXPECT_EQ(S_OK, c->NameFindAll(Bstr("a").get(), byName.put()));
        EXPECT_TRUE(byName);
    }
}

// ---- The two classes ----

TEST_F(RunStringsTest, BothClassesLoadTheSameValues) {
    // The two lines added at the end fall into the section of the last entry, which is why the
    // title is checked at index 1. "@1" is resolved through the strings section to "Title one".
    const std::string ini = "[(%s)::Strings]\r\n1=Title one\r\n" +
                            CatalogueText({{"a", 5}, {"b", 6}}) + "DisplayTitle=@1\r\nExe=run.exe ; x\r\n";
    auto plain = Loaded(ini, CLSID_BraktRunStrings);
    auto cob = Loaded(ini, CLSID_BraktRunStringsCOB);
    EXPECT_EQ(Entries(plain.get()), Entries(cob.get()));
    EXPECT_EQ("Title one", Entries(cob.get())[1].title);
}

// ---- Interfaces ----

TEST_F(RunStringsTest, QueryInterfaceAnswersTheListedInterfacesOnly) {
    for (const CLSID* clsid : kCollectionClasses) {
        auto c = NewCollection(*clsid);
        kit::ComPtr<IUnknown> unknown;
        ASSERT_EQ(S_OK, c->QueryInterface(IID_IUnknown, unknown.put_void()));
        // COM requires one IUnknown pointer per object, whichever interface is asked; the checks
        // below use it to recognise the collection.
        EXPECT_EQ(static_cast<IUnknown*>(c.get()), unknown.get()) << "the default interface is the identity";
        for (const IID* iid : {&IID_DIBraktRunStrings2, &IID_DIBraktRunStrings, &IID_IDispatch}) {
            kit::ComPtr<IUnknown> p;
            ASSERT_EQ(S_OK, c->QueryInterface(*iid, p.put_void()));
            EXPECT_EQ(static_cast<IUnknown*>(c.get()), p.get()) << "one pointer for the dual interfaces";
        }
        for (const IID* iid : {&IID_IOrvexPropStorage, &IID_IOrvexNamedObject, &IID_ISupportErrorInfo}) {
            kit::ComPtr<IUnknown> p;
            EXPECT_EQ(S_OK, c->QueryInterface(*iid, p.put_void()));
            kit::ComPtr<IUnknown> identity;
            // These interfaces may have pointers of their own, so they are not compared directly.
            // Asking each for IUnknown has to lead back to the same identity.
            ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, identity.put_void()));
            EXPECT_EQ(unknown.get(), identity.get());
        }
        // Interfaces of entries, enumerators, class objects and other kinds of object. A refusal
        // must also leave the out-pointer null.
        for (const IID* iid : {&IID_DIBraktRunString, &IID_DIBraktRunString3, &IID_IOrvexCollectorInit,
                               &IID_IEnumVARIANT, &IID_DIOrvexCollector, &IID_IClassFactory}) {
            kit::ComPtr<IUnknown> p;
            EXPECT_EQ(E_NOINTERFACE, c->QueryInterface(*iid, p.put_void()));
            EXPECT_FALSE(p);
        }
    }
}

TEST_F(RunStringsTest, ErrorInfoIsSupportedForTwoInterfacesOnly) {
    auto c = NewCollection(CLSID_BraktRunStringsCOB);
    kit::ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, c->QueryInterface(IID_ISupportErrorInfo, info.put_void()));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_DIBraktRunStrings));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IOrvexPropStorage));
    // S_FALSE is a success code, so a caller has to compare with S_OK. DIBraktRunStrings2 is
    // refused although the collection implements it.
    for (const IID* iid : {&IID_DIBraktRunStrings2, &IID_IDispatch, &IID_IOrvexNamedObject, &IID_IUnknown})
        EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(*iid));
}

TEST_F(RunStringsTest, ThePropertyMapHasOneRowBoundToTheName) {
    auto c = NewCollection();
    auto name = Bstr("Scanner tools");
    // A name other than the default, so that finding it through the map's offset cannot be a
    // coincidence.
    ASSERT_EQ(S_OK, PutName(c.get(), name.get()));
    kit::ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, c->QueryInterface(IID_ISupportErrorInfo, info.put_void()));
    const comobjs::PROP_MAP_ENTRY* map = CallGetPropMap(info.get());
    ASSERT_NE(nullptr, map);
    // Id 112 is the key "Name" and code 3 a text, for which the count of 0 has no use. The zero id
    // in the next row ends the map.
    EXPECT_EQ(112u, map[0].idsKeyName);
    EXPECT_EQ(3, map[0].propType);
    EXPECT_EQ(0, map[0].count);
    EXPECT_EQ(0u, map[1].idsKeyName);
    // The offset is applied to the ISupportErrorInfo pointer. What lies there is the collection's
    // own BSTR, which the test reads and must not free.
    const BSTR* bound = reinterpret_cast<const BSTR*>(reinterpret_cast<const char*>(info.get()) + map[0].offset);
    EXPECT_EQ("Scanner tools", Narrow(*bound));
}

TEST_F(RunStringsTest, TheNamedObjectInterfaceSharesTheName) {
    auto c = NewCollection();
    kit::ComPtr<IOrvexNamedObject> named;
    ASSERT_EQ(S_OK, c->QueryInterface(IID_IOrvexNamedObject, named.put_void()));
    // Length 7 takes in "Tools", the NUL and "x". The name is kept up to the NUL, and both
    // interfaces then return "Tools".
    auto name = testing_support::MakeBstr(testing_support::WString(COMOBJS_W("Tools\0x"), 7));
    EXPECT_EQ(S_OK, named->PutName(name.get()));
    EXPECT_EQ("Tools", Name(c.get()));
    kit::UniqueBstr back;
    EXPECT_EQ(S_OK, named->GetName(back.put()));
    EXPECT_EQ("Tools", Narrow(back.get()));
    // A null name is accepted and comes back as a null BSTR with S_OK, not as an empty string;
    // callers of get_Name have to expect it.
    EXPECT_EQ(S_OK, named->PutName(nullptr));
    kit::UniqueBstr none;
    EXPECT_EQ(S_OK, c->get_Name(none.put()));
    EXPECT_EQ(nullptr, none.get());
}

// ---- Late binding ----

class LateBound {
public:
    // Takes no reference, so the object has to outlive this helper.
    explicit LateBound(IDispatch* d) : d_(d) {}
    DISPID Id(const char* name) {
        // The converted name needs a variable of its own because the array below points into it
        // during the call.
        auto w = testing_support::W(name);
        LPOLESTR names[] = {const_cast<LPOLESTR>(w.c_str())};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(S_OK, d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) << name;
        return id;
    }
    // Calls a member by name as a script would. The arguments are given in reading order. Their
    // VARIANTs are copied bitwise and not cleared here, so strings and objects inside them still
    // belong to the caller.
    HRESULT Call(const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
        // DISPPARAMS expects the last argument first.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        // Reset for each call, so that the scode of an earlier failure cannot be mistaken for that
        // of this one.
        excep = EXCEPINFO{};
        UINT argErr = 0;
        const HRESULT hr = d_->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
        // The caller of Invoke owns these strings. They are freed and set to null at once, while
        // scode stays for the test to read.
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        excep.bstrSource = excep.bstrDescription = excep.bstrHelpFile = nullptr;
        return hr;
    }
    EXCEPINFO excep{};

private:
    IDispatch* d_;
};

VARIANT Long(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

TEST_F(RunStringsTest, LateBoundCallsReachTheMembersAndFailuresBecomeExceptions) {
    CountingClassObject plain(module(), CLSID_BraktRunStrings);
    {
        auto c = Loaded(CatalogueText({{"a", 5}, {"b", 6}}));
        LateBound late(c.get());

        kit::UniqueVariant count;
        ASSERT_EQ(S_OK, late.Call("Count", DISPATCH_PROPERTYGET, {}, count.put()));
        EXPECT_EQ(VT_I4, count->vt);
        EXPECT_EQ(2, count->lVal);

        kit::UniqueVariant found;
        // The out-parameter of the method arrives as the call's result, an object in a VT_DISPATCH
        // variant.
        ASSERT_EQ(S_OK, late.Call("IDFind", DISPATCH_METHOD, {Long(6)}, found.put()));
        ASSERT_EQ(VT_DISPATCH, found->vt);
        EXPECT_EQ(Item(c.get(), 2).get(), found->pdispVal);

        for (const char* method : {"IDFind", "IDFindAll"}) {
            kit::UniqueVariant none;
            // A failing member does not return its own code through Invoke. The call gives
            // DISP_E_EXCEPTION, and the E_FAIL of the search is found in scode.
            EXPECT_EQ(DISP_E_EXCEPTION, late.Call(method, DISPATCH_METHOD, {Long(9)}, none.put())) << method;
            EXPECT_EQ(E_FAIL, late.excep.scode) << method;
        }

        kit::UniqueVariant name;
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        // The variant now owns the string. Call does not free it, so VariantClear has to follow.
        text.bstrVal = Bstr("a").detach();
        EXPECT_EQ(S_OK, late.Call("NameFindAll", DISPATCH_METHOD, {text}, name.put()));
        VariantClear(&text);
        ASSERT_EQ(VT_DISPATCH, name->vt);
        kit::ComPtr<DIBraktRunStrings2> result;
        ASSERT_EQ(S_OK, name->pdispVal->QueryInterface(IID_DIBraktRunStrings2, result.put_void()));
        EXPECT_EQ(1, Count(result.get()));

        VARIANT entry;
        VariantInit(&entry);
        entry.vt = VT_DISPATCH;
        // Borrowed from found, which keeps the reference; clearing this variant as well would
        // release the entry once too often.
        entry.pdispVal = found->pdispVal;
        kit::UniqueVariant ignored;
        EXPECT_EQ(S_OK, late.Call("Add", DISPATCH_METHOD, {entry}, ignored.put()));
        EXPECT_EQ(3, Count(c.get()));
        VARIANT notEntry;
        VariantInit(&notEntry);
        notEntry.vt = VT_DISPATCH;
        // A collection, which Add refuses; late bound, its E_FAIL appears in scode as well. The
        // pointer is borrowed from result.
        notEntry.pdispVal = static_cast<IDispatch*>(result.get());
        EXPECT_EQ(DISP_E_EXCEPTION, late.Call("Add", DISPATCH_METHOD, {notEntry}, ignored.put()));
        EXPECT_EQ(E_FAIL, late.excep.scode);

        kit::UniqueVariant collectionName;
        ASSERT_EQ(S_OK, late.Call("Name", DISPATCH_PROPERTYGET, {}, collectionName.put()));
        ASSERT_EQ(VT_BSTR, collectionName->vt);
        EXPECT_EQ("RunStrings", Narrow(collectionName->bstrVal));
    }
}

}  // namespace
}  // namespace catalogue_test
