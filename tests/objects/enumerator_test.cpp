// _NewEnum and the enumerator over a collector's live list: fetched counts,
// the end of the list, pointer rules, Skip, Reset, Clone, lifetimes, and the
// "For Each" walk of a compiled client.
#include <gtest/gtest.h>

#include "tests/objects/collector_fixture.h"

namespace {

using objects_test::CollectorFixture;
using objects_test::CountingUnknown;
using objects_test::Entry;
using objects_test::Identity;
using objects_test::Journal;
using objects_test::kNamedStore;
using objects_test::NameOf;
using Names = std::vector<std::string>;

// Each test starts from a collector holding a, b and c, gets its own enumerator from NewEnum and
// reads it through Take, which turns one Next call into a list of names plus the HRESULT and the
// count. Tests that need finer control over pointers or old contents call Next directly.
// Enumerators are stateful, so the order of calls within a test is part of what it checks.
class EnumeratorTest : public CollectorFixture {
protected:
    // The base SetUp runs first because Fill and the collector are inherited from it. A fatal
    // failure here keeps the test body from running on a half-filled list.
    void SetUp() override {
        CollectorFixture::SetUp();
        ASSERT_EQ(Fill({Entry("a", &kNamedStore.clsid), Entry("b", &kNamedStore.clsid),
                        Entry("c", &kNamedStore.clsid)}),
                  3);
    }

    // Uses EXPECT because ASSERT returns without a value and would not compile here. The result is
    // null when the object does not answer IEnumVARIANT.
    kit::ComPtr<IEnumVARIANT> NewEnum() {
        kit::ComPtr<IUnknown> unk;
        EXPECT_EQ(collector->get__NewEnum(unk.put()), S_OK);
        return unk.try_query<IEnumVARIANT>();
    }

    // Names of the next `n` elements, one Next call; `hr` and `fetched` report it.
    static Names Take(IEnumVARIANT* e, ULONG n, HRESULT* hr, ULONG* fetched) {
        // One spare slot keeps data() non-null when n is 0, so that a request for nothing is not
        // mistaken for a null array, which Next refuses with E_POINTER.
        std::vector<VARIANT> out(n + 1);
        for (VARIANT& v : out) VariantInit(&v);
        *hr = e->Next(n, out.data(), fetched);
        Names names;
        // Only the first *fetched slots hold elements. The count can be below n, as when two are
        // asked for and only c is left.
        for (ULONG i = 0; i < *fetched; ++i) {
            EXPECT_EQ(out[i].vt, VT_DISPATCH);
            names.push_back(NameOf(out[i].pdispVal));
        }
        // Each element handed out carries a reference that the caller must release. Clearing comes
        // after the names are copied to strings, and is harmless for slots that are still
        // VT_EMPTY.
        for (VARIANT& v : out) VariantClear(&v);
        return names;
    }
};

// Walks any collection as a compiled client's "For Each" does: _NewEnum, then
// Next one element at a time until S_FALSE.
Names ForEach(DIOrvexCollector* collection) {
    Names names;
    kit::ComPtr<IUnknown> unk;
    // Failures come back as a one-name list, so a comparison with the expected names fails with
    // readable text and cannot pass for an empty collection.
    if (FAILED(collection->get__NewEnum(unk.put()))) return {"<no enumerator>"};
    auto e = unk.try_query<IEnumVARIANT>();
    if (!e) return {"<not IEnumVARIANT>"};
    for (;;) {
        kit::UniqueVariant item;
        ULONG fetched = 0;
        const HRESULT hr = e->Next(1, item.get(), &fetched);
        // Any result other than S_OK ends the walk, including an error, so a broken enumerator
        // cannot loop forever. The check for S_FALSE then tells the normal end from an error.
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(fetched, 0u);
            break;
        }
        EXPECT_EQ(fetched, 1u);
        names.push_back(NameOf(item->pdispVal));
    }
    return names;
}

TEST_F(EnumeratorTest, ForEachVisitsEveryComponentInOrder) {
    EXPECT_EQ(ForEach(collector.get()), (Names{"a", "b", "c"}));
    // A second walk starts from the beginning with a new enumerator.
    EXPECT_EQ(ForEach(collector.get()), (Names{"a", "b", "c"}));
}

// An empty collector must still hand out an enumerator, whose first Next returns S_FALSE. A
// failure to create one would give a marker name instead of an empty list.
TEST_F(EnumeratorTest, ForEachOverAnEmptyCollectorEndsAtOnce) {
    auto empty = module().Create<DIOrvexCollector>(CLSID_OrvexCollector, IID_DIOrvexCollector);
    ASSERT_TRUE(empty);
    EXPECT_EQ(ForEach(empty.get()), Names{});
}

TEST_F(EnumeratorTest, NewEnumAnswersIEnumVariantAndNeedsAnOutPointer) {
    EXPECT_EQ(collector->get__NewEnum(nullptr), E_POINTER);
    kit::ComPtr<IUnknown> unk;
    ASSERT_EQ(collector->get__NewEnum(unk.put()), S_OK);
    ASSERT_TRUE(unk);
    auto e = unk.try_query<IEnumVARIANT>();
    ASSERT_TRUE(e);
    // COM identity requires one IUnknown pointer per object, so the pointer handed out by
    // get__NewEnum is expected to be that very pointer.
    EXPECT_EQ(Identity(e.get()), unk.get());
    // The enumerator is an object of its own, not the collection.
    EXPECT_NE(Identity(e.get()), Identity(collector.get()));
    EXPECT_FALSE(unk.try_query<IDispatch>());
}

// The rows run in order on one enumerator. Asking for 2 moves it from position 0 to 2, the next 2
// finds only c and returns S_FALSE, and later requests stay at the end. Asking for 0 is S_OK
// because the request is met in full.
TEST_F(EnumeratorTest, NextReportsFetchedCountsAndTheEnd) {
    auto e = NewEnum();
    ASSERT_TRUE(e);
    struct Step {
        ULONG ask;
        HRESULT hr;
        Names got;
    };
    const Step steps[] = {
        {0, S_OK, {}},
        {2, S_OK, {"a", "b"}},
        {2, S_FALSE, {"c"}},
        {1, S_FALSE, {}},
        {3, S_FALSE, {}},
    };
    for (const Step& s : steps) {
        // The starting values match no row, so a Next that leaves either one unwritten is noticed.
        HRESULT hr = E_UNEXPECTED;
        ULONG fetched = 99;
        EXPECT_EQ(Take(e.get(), s.ask, &hr, &fetched), s.got) << s.ask;
        EXPECT_EQ(hr, s.hr) << s.ask;
        EXPECT_EQ(fetched, s.got.size()) << s.ask;
    }
}

TEST_F(EnumeratorTest, NextPointerRules) {
    auto e = NewEnum();
    VARIANT v[2];
    VariantInit(&v[0]);
    VariantInit(&v[1]);
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(e->Next(2, v, nullptr), E_POINTER);
    // The count pointer may be null only for a request of exactly one element; even a request for
    // none is refused.
    EXPECT_EQ(e->Next(0, v, nullptr), E_POINTER);
    EXPECT_EQ(v[0].vt, VT_EMPTY);
    // One element needs no count; the failures above did not move the position.
    ASSERT_EQ(e->Next(1, v, nullptr), S_OK);
    EXPECT_EQ(NameOf(v[0].pdispVal), "a");
    VariantClear(&v[0]);
}

// The out VARIANT is pure output: Next overwrites it without releasing what it held. Had it
// cleared the variant, the count of earlier would have dropped below 1. Callers must therefore
// clear a variant before reusing it.
TEST_F(EnumeratorTest, NextDoesNotClearWhatTheOutVariantHeld) {
    auto e = NewEnum();
    CountingUnknown earlier;
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = &earlier;
    ASSERT_EQ(e->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(earlier.refs, 1);
    VariantClear(&v);
}

TEST_F(EnumeratorTest, SkipStopsAtTheEnd) {
    struct Case {
        std::vector<ULONG> skips;
        std::vector<HRESULT> results;
        Names rest;
    };
    // A Skip past the end returns S_FALSE and stops at the end: after 2, a Skip of 5 passes only
    // c. A Skip of 0 is S_OK even there, as the row with 3 and 0 shows.
    const Case cases[] = {
        {{0}, {S_OK}, {"a", "b", "c"}},
        {{2}, {S_OK}, {"c"}},
        {{1, 1}, {S_OK, S_OK}, {"c"}},
        {{3}, {S_OK}, {}},
        {{4}, {S_FALSE}, {}},
        {{3, 1}, {S_OK, S_FALSE}, {}},
        {{2, 5}, {S_OK, S_FALSE}, {}},
        {{3, 0}, {S_OK, S_OK}, {}},
    };
    for (const Case& c : cases) {
        auto e = NewEnum();
        for (size_t i = 0; i < c.skips.size(); ++i) EXPECT_EQ(e->Skip(c.skips[i]), c.results[i]) << i;
        HRESULT hr;
        ULONG fetched = 0;
        EXPECT_EQ(Take(e.get(), 3, &hr, &fetched), c.rest);
    }
}

TEST_F(EnumeratorTest, ResetStartsAgain) {
    auto e = NewEnum();
    HRESULT hr;
    ULONG fetched = 0;
    EXPECT_EQ(Take(e.get(), 5, &hr, &fetched), (Names{"a", "b", "c"}));
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(Take(e.get(), 1, &hr, &fetched), Names{"a"});
    // Reset has to recover from both ways of reaching the end, a Next that asked for too much and
    // a Skip that went too far.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(Take(e.get(), 5, &hr, &fetched), (Names{"a", "b", "c"}));
}

TEST_F(EnumeratorTest, CloneStartsAtTheSamePositionAndMovesAlone) {
    auto e = NewEnum();
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    ASSERT_EQ(e->Skip(1), S_OK);
    kit::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    ASSERT_TRUE(clone);
    EXPECT_NE(Identity(clone.get()), Identity(e.get()));
    HRESULT hr;
    ULONG fetched = 0;
    // The clone was made at position 1, so it yields b and c. The original must still yield b
    // afterwards, and after the clone is reset it must go on to c, which shows that the two share
    // no position.
    EXPECT_EQ(Take(clone.get(), 5, &hr, &fetched), (Names{"b", "c"}));
    EXPECT_EQ(Take(e.get(), 1, &hr, &fetched), Names{"b"});
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(Take(clone.get(), 1, &hr, &fetched), Names{"a"});
    EXPECT_EQ(Take(e.get(), 1, &hr, &fetched), Names{"c"});
}

TEST_F(EnumeratorTest, EnumeratorsKeepTheCollectionAndTheModuleAlive) {
    auto e = NewEnum();
    kit::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    // Both fixture references go, so from here on only the two enumerators can keep the collection
    // alive.
    init = nullptr;
    collector = nullptr;
    EXPECT_EQ(Journal::Alive(), 3) << "the enumerators hold the collection, which holds its components";
    EXPECT_EQ(module().canUnloadNow(), S_FALSE);
    HRESULT hr;
    ULONG fetched = 0;
    EXPECT_EQ(Take(e.get(), 5, &hr, &fetched), (Names{"a", "b", "c"}));
    e = nullptr;
    EXPECT_EQ(module().canUnloadNow(), S_FALSE) << "the clone holds a lock of its own";
    EXPECT_EQ(Take(clone.get(), 5, &hr, &fetched), (Names{"a", "b", "c"}));
    clone = nullptr;
    EXPECT_EQ(Journal::Alive(), 0);
    EXPECT_EQ(module().canUnloadNow(), S_OK);
}

TEST_F(EnumeratorTest, ElementsAddedWhileEnumeratingAreVisitedInTurn) {
    auto e = NewEnum();
    HRESULT hr;
    ULONG fetched = 0;
    EXPECT_EQ(Take(e.get(), 2, &hr, &fetched), (Names{"a", "b"}));
    // Enough new components for the list to move to new storage.
    std::vector<_OBJECT_COLLECTION_DATA> more;
    std::vector<std::string> names;
    // All names are in place before any c_str() is taken, because a later push_back could move the
    // strings and leave the pointers in the entries dangling.
    for (int i = 0; i < 64; ++i) names.push_back("n" + std::to_string(i));
    for (const std::string& n : names) more.push_back(Entry(n.c_str(), &kNamedStore.clsid));
    ASSERT_EQ(Fill(more), 64);
    Names expected{"c"};
    expected.insert(expected.end(), names.begin(), names.end());
    // With two elements already taken, 65 of the 67 remain: c and the 64 new ones. Asking for 100
    // therefore ends in S_FALSE. The position has to survive the list's move to new storage, which
    // a stored iterator would not.
    EXPECT_EQ(Take(e.get(), 100, &hr, &fetched), expected);
    EXPECT_EQ(hr, S_FALSE);
    // An enumerator that had reached the end goes on when the list grows.
    ASSERT_EQ(Fill({Entry("late", &kNamedStore.clsid)}), 1);
    EXPECT_EQ(Take(e.get(), 1, &hr, &fetched), Names{"late"});
}

}  // namespace
