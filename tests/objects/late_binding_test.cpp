// The collector and the run-string entry as script hosts see them: names to
// DISPIDs, and Invoke of the collection members with the invoke kinds that
// VBScript and JScript use.
#include <gtest/gtest.h>

#include "tests/objects/collector_fixture.h"

namespace {

using objects_test::CollectorFixture;
using objects_test::Entry;
using objects_test::kNamedStore;
using objects_test::NameOf;
using testing_support::W;
using testing_support::WString;

// Script syntax often does not tell a property read from a method call without arguments, so hosts
// may pass both flags together. The tests loop over the three forms because a member has to answer
// to each of them.
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kBoth = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// GetIDsOfNames takes pointers to writable text, so the name is copied into a local string that
// lives through the call. Only the member name is passed, without argument names.
HRESULT IdOf(IDispatch* d, const char* name, DISPID* id) {
    WString w = W(name);
    LPOLESTR names[] = {&w[0]};
    return d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

// Invokes `id` with `args` given first to last (reversed into DISPPARAMS).
HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* excep = nullptr) {
    // Invoke expects the last argument first: for an index followed by an out variable, rgvarg[0]
    // is the variable and rgvarg[1] the index. The copies are shallow and are not cleared here, so
    // the caller keeps ownership of what the arguments hold.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT argErr = 0;
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep, &argErr);
}

VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// A 16-bit integer, which is narrower than the index parameter, so using it as an index makes
// Invoke convert the argument.
VARIANT I2(SHORT v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}

// Adds two components and keeps the collector's IDispatch, through which the tests make their
// calls by name or by DISPID.
class LateBindingTest : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        ASSERT_EQ(Fill({Entry("a", &kNamedStore.clsid), Entry("b", &kNamedStore.clsid)}), 2);
        dispatch = collector.try_query<IDispatch>();
        ASSERT_TRUE(dispatch);
    }
    void TearDown() override {
        // This is a further reference to the collector, so it is dropped before the base fixture
        // tears down.
        dispatch = nullptr;
        CollectorFixture::TearDown();
    }
    kit::ComPtr<IDispatch> dispatch;
};

TEST_F(LateBindingTest, NamesMapToTheCollectorsDispids) {
    struct Case {
        const char* name;
        DISPID id;
    };
    // The last two kinds of spelling, count and ITEM, check that names are matched without regard
    // to case. The starting id 12345 belongs to no row, so an id left unwritten fails the
    // comparison.
    const Case cases[] = {
        {"Item", DISPID_VALUE},       {"_NewEnum", DISPID_NEWENUM},  {"Count", 1},
        {"Name", 2},                  {"GetIDispatchByName", 3},     {"GetIDispatchByIDS", 4},
        {"GetIDispatchByIndex", 5},   {"UpdateInterfaces", 6},       {"count", 1},
        {"ITEM", DISPID_VALUE},
    };
    for (const Case& c : cases) {
        DISPID id = 12345;
        EXPECT_EQ(IdOf(dispatch.get(), c.name, &id), S_OK) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    DISPID id = 0;
    // CreateComponents can be called on the class but is not offered to late-bound callers, so its
    // name has to stay unknown here.
    EXPECT_EQ(IdOf(dispatch.get(), "CreateComponents", &id), DISP_E_UNKNOWNNAME);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(LateBindingTest, CountAndNameAsPropertyAndAsMethod) {
    auto named = collector.try_query<IOrvexNamedObject>();
    auto name = testing_support::MakeBstr("Main");
    // A new collector has no name, so one is put through the other interface first; reading it
    // back by DISPID shows that both interfaces work on the same object.
    ASSERT_EQ(named->PutName(name.get()), S_OK);
    for (WORD flags : {kGet, kMethod, kBoth}) {
        kit::UniqueVariant count;
        ASSERT_EQ(Call(dispatch.get(), 1, flags, {}, count.get()), S_OK) << flags;
        EXPECT_EQ(count->vt, VT_I4);
        EXPECT_EQ(count->lVal, 2);
        kit::UniqueVariant text;
        ASSERT_EQ(Call(dispatch.get(), 2, flags, {}, text.get()), S_OK) << flags;
        ASSERT_EQ(text->vt, VT_BSTR);
        EXPECT_EQ(testing_support::Ascii(text->bstrVal), "Main");
    }
}

TEST_F(LateBindingTest, ItemByDefaultMemberWithCoercedIndex) {
    for (WORD flags : {kGet, kMethod, kBoth}) {
        kit::UniqueVariant item;
        ASSERT_EQ(Call(dispatch.get(), DISPID_VALUE, flags, {I4(2)}, item.get()), S_OK) << flags;
        ASSERT_EQ(item->vt, VT_DISPATCH);
        EXPECT_EQ(NameOf(item->pdispVal), "b");
        kit::UniqueVariant first;
        // The short 1 is converted to the index type and gives a, while the long 2 above needs no
        // conversion and gives b.
        ASSERT_EQ(Call(dispatch.get(), DISPID_VALUE, flags, {I2(1)}, first.get()), S_OK) << flags;
        ASSERT_EQ(first->vt, VT_DISPATCH);
        EXPECT_EQ(NameOf(first->pdispVal), "a");
    }
}

TEST_F(LateBindingTest, ItemOutOfRangeFailsAsAnException) {
    struct Case {
        LONG index;
        HRESULT scode;
    };
    // Invoke reports a failing member as DISP_E_EXCEPTION and puts the member's own result in
    // scode. Index 0 is an invalid argument, while 3 is well formed but one past the two
    // components, so the codes differ.
    for (const Case& c : {Case{0, E_INVALIDARG}, Case{3, E_FAIL}}) {
        kit::UniqueVariant item;
        EXCEPINFO excep{};
        EXPECT_EQ(Call(dispatch.get(), DISPID_VALUE, kGet, {I4(c.index)}, item.get(), &excep), DISP_E_EXCEPTION)
            << c.index;
        EXPECT_EQ(excep.scode, c.scode) << c.index;
        // The strings in EXCEPINFO belong to the caller once Invoke returns. SysFreeString accepts
        // null, so strings that were not filled in need no test.
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
}

TEST_F(LateBindingTest, NewEnumAsPropertyAndAsMethodGivesAnEnumerator) {
    for (WORD flags : {kGet, kMethod, kBoth}) {
        kit::UniqueVariant result;
        ASSERT_EQ(Call(dispatch.get(), DISPID_NEWENUM, flags, {}, result.get()), S_OK) << flags;
        // Either tag is acceptable, because an IDispatch pointer is also an IUnknown pointer and
        // punkVal shares its storage in the union. The query below then proves that it is an
        // enumerator.
        ASSERT_TRUE(result->vt == VT_UNKNOWN || result->vt == VT_DISPATCH) << result->vt;
        kit::ComPtr<IEnumVARIANT> e;
        ASSERT_EQ(result->punkVal->QueryInterface(IID_IEnumVARIANT, e.put_void()), S_OK);
        kit::UniqueVariant v;
        ULONG fetched = 0;
        ASSERT_EQ(e->Next(1, v.get(), &fetched), S_OK);
        EXPECT_EQ(NameOf(v->pdispVal), "a");
    }
}

TEST_F(LateBindingTest, LookupMethodsThroughInvoke) {
    // GetIDispatchByIndex's result parameter is declared [in] IDispatch**: a
    // late-bound caller passes a by-reference dispatch variable.
    IDispatch* found = nullptr;
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_BYREF | VT_DISPATCH;
    // The call writes the pointer into found through this reference. The variant owns nothing and
    // is not cleared; the reference received belongs to the test, hence the Release at the end.
    out.ppdispVal = &found;
    kit::UniqueVariant ignored;
    ASSERT_EQ(Call(dispatch.get(), 5, kMethod, {I4(2), out}, ignored.get()), S_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(NameOf(found), "b");
    found->Release();
}

// Entries are created on their own, so this fixture builds on the module alone, without a
// collector.
class EntryLateBindingTest : public testing_support::ModuleTest {};

TEST_F(EntryLateBindingTest, EntryMembersByNameAndInvoke) {
    // Both classes must answer with the same DISPIDs and types, so that a script can use either
    // one without noticing the difference.
    for (const CLSID* clsid : {&CLSID_BraktRunString, &CLSID_BraktRunStringCOB}) {
        auto entry = module().Create<IDispatch>(*clsid, IID_IDispatch);
        ASSERT_TRUE(entry);
        struct Case {
            const char* name;
            DISPID id;
            VARTYPE vt;
        };
        const Case cases[] = {
            {"Name", 1, VT_BSTR},         {"ID", 2, VT_I4},           {"ModuleID", 3, VT_I4},
            {"Exe", 4, VT_BSTR},          {"Params", 5, VT_BSTR},     {"DisplayTitle", 6, VT_BSTR},
            {"DisplayMessage", 7, VT_BSTR}, {"VuvedID", 8, VT_I4},
        };
        for (const Case& c : cases) {
            DISPID id = 0;
            ASSERT_EQ(IdOf(entry.get(), c.name, &id), S_OK) << c.name;
            EXPECT_EQ(id, c.id) << c.name;
            kit::UniqueVariant v;
            // Nothing has been loaded into the entry, yet every property must be readable: numbers
            // as VT_I4 with the value 0 and texts as VT_BSTR, not as VT_EMPTY.
            ASSERT_EQ(Call(entry.get(), id, kBoth, {}, v.get()), S_OK) << c.name;
            EXPECT_EQ(v->vt, c.vt) << c.name;
            if (c.vt == VT_I4) {
                EXPECT_EQ(v->lVal, 0) << c.name;
            }
        }
        kit::UniqueVariant name;
        ASSERT_EQ(Call(entry.get(), 1, kGet, {}, name.get()), S_OK);
        // The name is the one text with a known starting value, since an entry is named when it is
        // created.
        EXPECT_EQ(testing_support::Ascii(name->bstrVal), "RunString");
    }
}

}  // namespace
