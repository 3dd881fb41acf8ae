// The classes as in-process callers hold them, linked into the test: the
// base's operations and their slots, the collector's own GetComponentByKey,
// and the enumerator on a list of the test's own. The module's string table
// is borrowed from the built module.
#include <gtest/gtest.h>

#include <functional>

#include "contract/contract_table.h"
#include "kit/collection.h"
#include "kit/member_binding.h"
#include "objects/collector.h"
#include "runstrings/run_string.h"
#include "tests/objects/collector_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using comobjs::COrvexBaseObject;
using comobjs::COrvexCollector;
using objects_test::CountingUnknown;
using objects_test::Entry;
using objects_test::ErrorInfoMarker;
using objects_test::Identity;
using objects_test::Journal;
using objects_test::kNamedStore;
using objects_test::NameOf;
using testing_support::FromBstr;
using testing_support::MakeBstr;
using testing_support::W;
using testing_support::WString;

class InProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // String resources come from the built module, as they would inside it.
        const auto& loaded = testing_support::LoadedModule::Get();
        ASSERT_TRUE(loaded.loaded());
        kit::Module().Init(nullptr, reinterpret_cast<HINSTANCE>(loaded.handle()), &comobjs::contract::TypeLibrary());
    }
    void SetUp() override {
        CoInitialize(nullptr);
        Journal::Clear();
        classes_ = new objects_test::ComponentClasses();
        ASSERT_TRUE(classes_->ok());
    }
    void TearDown() override {
        EXPECT_EQ(Journal::Alive(), 0);
        EXPECT_EQ(kit::Module().GetLockCount(), 0) << "an object is still alive";
        delete classes_;
        CoUninitialize();
    }

    template <class T>
    static kit::ComPtr<kit::CComObject<T>> Make() {
        kit::CComObject<T>* p = nullptr;
        EXPECT_EQ(kit::CComObject<T>::CreateInstance(&p), S_OK);
        return kit::ComPtr<kit::CComObject<T>>(p);
    }

private:
    objects_test::ComponentClasses* classes_ = nullptr;
};

// A named object of the test's own, to reach the stored name itself.
class Named : public COrvexBaseObject {
public:
    BSTR Stored() const { return name_; }
};

TEST_F(InProcessTest, BaseOperationsKeepTheirSlots) {
    EXPECT_EQ(kit::VtableSlot(&COrvexBaseObject::GetName), 0);
    EXPECT_EQ(kit::VtableSlot(&COrvexBaseObject::GetTypeNameIDS), 1);
    EXPECT_EQ(kit::VtableSlot(&COrvexBaseObject::PutName), 2);
    EXPECT_EQ(kit::VtableSlot(&COrvexBaseObject::PutTypeNameIDS), 3);
    EXPECT_EQ(kit::VtableSlot(&COrvexCollector::GetComponentByKey), 4);
    // IniSave and IniLoad follow IUnknown's three; the map comes next.
    EXPECT_EQ(kit::VtableSlot(&comobjs::CBraktRunString::GetPropMap), 5);
    EXPECT_EQ(kit::VtableSlot(&comobjs::CBraktRunStringCOB::GetPropMap), 5);
}

TEST_F(InProcessTest, PutNameOfTheStoredPointerChangesNothing) {
    Named n;
    auto text = MakeBstr("Device");
    ASSERT_EQ(n.PutName(text.get()), S_OK);
    BSTR stored = n.Stored();
    EXPECT_NE(stored, text.get()) << "a put stores a copy";
    ASSERT_EQ(n.PutName(stored), S_OK);
    EXPECT_EQ(n.Stored(), stored);
    kit::UniqueBstr out;
    ASSERT_EQ(n.GetName(out.put()), S_OK);
    EXPECT_EQ(FromBstr(out.get()), W("Device"));
    EXPECT_NE(out.get(), stored) << "a get hands out a copy";
}

TEST_F(InProcessTest, TypeNameIdsAndPointerRules) {
    Named n;
    UINT ids = 99;
    EXPECT_EQ(n.GetTypeNameIDS(&ids), S_OK);
    EXPECT_EQ(ids, 0u);
    EXPECT_EQ(n.PutTypeNameIDS(117), S_OK);
    EXPECT_EQ(n.GetTypeNameIDS(&ids), S_OK);
    EXPECT_EQ(ids, 117u);
    EXPECT_EQ(n.GetTypeNameIDS(nullptr), E_POINTER);
    EXPECT_EQ(n.GetName(nullptr), E_POINTER);

    auto collector = Make<COrvexCollector>();
    EXPECT_EQ(collector->GetTypeNameIDS(&ids), S_OK);
    EXPECT_EQ(ids, 116u);
    auto entry = Make<comobjs::CBraktRunStringCOB>();
    EXPECT_EQ(entry->GetTypeNameIDS(&ids), S_OK);
    EXPECT_EQ(ids, 118u);
}

TEST_F(InProcessTest, InitialNameComesFromTheStringTable) {
    struct Case {
        UINT ids;
        bool null;
        const char* name;
    };
    const Case cases[] = {{118, false, "RunString"}, {117, false, "RunStrings"}, {116, false, "Collector"},
                          {111, true, ""}, {0, true, ""}};
    for (const Case& c : cases) {
        Named n;
        n.idsTypeName = c.ids;
        n.LoadInitialName();
        EXPECT_EQ(n.Stored() == nullptr, c.null) << c.ids;
        EXPECT_EQ(testing_support::Ascii(n.Stored()), c.name) << c.ids;
    }
    // An entry built in process is named at final construction; a collector is not.
    auto entry = Make<comobjs::CBraktRunStringCOB>();
    kit::UniqueBstr name;
    ASSERT_EQ(entry->get_Name(name.put()), S_OK);
    EXPECT_EQ(testing_support::Ascii(name.get()), "RunString");
    auto collector = Make<COrvexCollector>();
    ASSERT_EQ(collector->get_Name(name.put()), S_OK);
    EXPECT_EQ(name.get(), nullptr);
}

TEST_F(InProcessTest, BothEntryClassesLoadTheSameValues) {
    comobjs_test::TempFolder folder;
    const std::string file = folder.Write("c.ini",
                                          "[R.RunString:1]\nName=N\nID=5\nModuleID=6\nExe=e\nParams=p\n"
                                          "DisplayTitle=t\nDisplayMessage=m\nVuvedID=8\n");
    auto fileName = MakeBstr(file.c_str());
    auto section = MakeBstr("R");
    auto plain = Make<comobjs::CBraktRunString>();
    auto cob = Make<comobjs::CBraktRunStringCOB>();
    ASSERT_EQ(plain->IniLoad(fileName.get(), section.get(), 1), S_OK);
    ASSERT_EQ(cob->IniLoad(fileName.get(), section.get(), 1), S_OK);
    using TextGetter = std::function<HRESULT(DIBraktRunString3*, BSTR*)>;
    using NumberGetter = std::function<HRESULT(DIBraktRunString3*, LONG*)>;
    const TextGetter texts[] = {
        [](DIBraktRunString3* e, BSTR* b) { return e->get_Name(b); },
        [](DIBraktRunString3* e, BSTR* b) { return e->get_Exe(b); },
        [](DIBraktRunString3* e, BSTR* b) { return e->get_Params(b); },
        [](DIBraktRunString3* e, BSTR* b) { return e->get_DisplayTitle(b); },
        [](DIBraktRunString3* e, BSTR* b) { return e->get_DisplayMessage(b); },
    };
    const NumberGetter numbers[] = {
        [](DIBraktRunString3* e, LONG* v) { return e->get_ID(v); },
        [](DIBraktRunString3* e, LONG* v) { return e->get_ModuleID(v); },
        [](DIBraktRunString3* e, LONG* v) { return e->get_VuvedID(v); },
    };
    const std::string wantTexts[] = {"N", "e", "p", "t", "m"};
    const LONG wantNumbers[] = {5, 6, 8};
    for (size_t i = 0; i < std::size(texts); ++i) {
        kit::UniqueBstr a, b;
        ASSERT_EQ(texts[i](plain.get(), a.put()), S_OK);
        ASSERT_EQ(texts[i](cob.get(), b.put()), S_OK);
        EXPECT_EQ(testing_support::Ascii(a.get()), wantTexts[i]);
        EXPECT_EQ(FromBstr(a.get()), FromBstr(b.get()));
    }
    for (size_t i = 0; i < std::size(numbers); ++i) {
        LONG a = 0, b = 0;
        ASSERT_EQ(numbers[i](plain.get(), &a), S_OK);
        ASSERT_EQ(numbers[i](cob.get(), &b), S_OK);
        EXPECT_EQ(a, wantNumbers[i]);
        EXPECT_EQ(a, b);
    }
}

class ComponentByKeyTest : public InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        collector = Make<COrvexCollector>();
        std::vector<_OBJECT_COLLECTION_DATA> entries = {Entry("first", &kNamedStore.clsid),
                                                        Entry("second", &kNamedStore.clsid)};
        LONG created = 0;
        ASSERT_EQ(collector->CreateComponents(2, entries.data(), &created), S_OK);
        ASSERT_EQ(created, 2);
    }
    void TearDown() override {
        collector = nullptr;
        InProcessTest::TearDown();
    }
    kit::ComPtr<kit::CComObject<COrvexCollector>> collector;
};

VARIANT Key(VARTYPE vt, LONGLONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(value); break;
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_I8: v.llVal = value; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(value); break;
    case VT_INT: v.intVal = static_cast<INT>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    case VT_R8: v.dblVal = static_cast<double>(value); break;
    case VT_BOOL: v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: break;
    }
    return v;
}

TEST_F(ComponentByKeyTest, IntegerKeysLookUpByPosition) {
    const VARTYPE types[] = {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT};
    for (VARTYPE vt : types) {
        for (LONGLONG pos : {1, 2}) {
            kit::UniqueVariant result;
            ASSERT_EQ(collector->GetComponentByKey(Key(vt, pos), result.get()), S_OK) << vt;
            ASSERT_EQ(result->vt, VT_DISPATCH) << vt;
            EXPECT_EQ(NameOf(result->pdispVal), pos == 1 ? "first" : "second") << vt;
        }
        kit::UniqueVariant result;
        EXPECT_EQ(collector->GetComponentByKey(Key(vt, 0), result.get()), E_FAIL) << vt;
        EXPECT_EQ(result->vt, VT_EMPTY) << vt;
    }
    // Wider values are taken as a 32-bit position.
    kit::UniqueVariant wide;
    EXPECT_EQ(collector->GetComponentByKey(Key(VT_I8, (1LL << 32) + 2), wide.get()), S_OK);
    EXPECT_EQ(NameOf(wide->pdispVal), "second");
}

TEST_F(ComponentByKeyTest, TextKeysLookUpByName) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    auto name = MakeBstr("second");
    key.bstrVal = name.get();
    kit::UniqueVariant result;
    ASSERT_EQ(collector->GetComponentByKey(key, result.get()), S_OK);
    EXPECT_EQ(NameOf(result->pdispVal), "second");
    auto missing = MakeBstr("Second");
    key.bstrVal = missing.get();
    kit::UniqueVariant none;
    EXPECT_EQ(collector->GetComponentByKey(key, none.get()), E_FAIL);
    EXPECT_EQ(none->vt, VT_EMPTY);
}

TEST_F(ComponentByKeyTest, OtherKeyTypesFailAndLeaveTheResult) {
    LONG position = 1;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &position;
    const VARIANT keys[] = {Key(VT_R8, 1), Key(VT_BOOL, 1), Key(VT_EMPTY, 0), Key(VT_NULL, 0), byRef};
    for (const VARIANT& k : keys) {
        VARIANT result;
        result.vt = VT_I4;
        result.lVal = 77;
        EXPECT_EQ(collector->GetComponentByKey(k, &result), E_FAIL) << k.vt;
        EXPECT_EQ(result.vt, VT_I4) << k.vt;
        EXPECT_EQ(result.lVal, 77) << k.vt;
    }
}

TEST_F(ComponentByKeyTest, ResultIsOverwrittenNotCleared) {
    CountingUnknown earlier;
    VARIANT result;
    result.vt = VT_UNKNOWN;
    result.punkVal = &earlier;
    ASSERT_EQ(collector->GetComponentByKey(Key(VT_I4, 1), &result), S_OK);
    EXPECT_EQ(earlier.refs, 1);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    VariantClear(&result);
}

TEST_F(ComponentByKeyTest, NullResultFailsWithoutErrorInfo) {
    ErrorInfoMarker marker;
    EXPECT_EQ(collector->GetComponentByKey(Key(VT_I4, 1), nullptr), E_POINTER);
    EXPECT_TRUE(marker.StillPublished());
}

// The enumerator on a list and an owner of the test's own.
class EnumOnListTest : public InProcessTest {
protected:
    kit::ComPtr<IEnumVARIANT> Enumerate(const kit::VariantList& list) {
        kit::ComPtr<IEnumVARIANT> e;
        EXPECT_EQ(kit::CComEnumOnSTL::Create(&owner, list, 0, IID_IEnumVARIANT, e.put_void()), S_OK);
        return e;
    }
    CountingUnknown owner;
};

TEST_F(EnumOnListTest, EachEnumeratorHoldsTheOwnerAndAModuleLock) {
    kit::VariantList list;
    {
        auto e = Enumerate(list);
        EXPECT_EQ(owner.refs, 2);
        EXPECT_EQ(kit::Module().GetLockCount(), 1);
        kit::ComPtr<IEnumVARIANT> clone;
        ASSERT_EQ(e->Clone(clone.put()), S_OK);
        EXPECT_EQ(owner.refs, 3);
        EXPECT_EQ(kit::Module().GetLockCount(), 2);
    }
    EXPECT_EQ(owner.refs, 1);
}

TEST_F(EnumOnListTest, FailedCopyHandsOutNothingAndKeepsThePosition) {
    CountingUnknown a, b;
    kit::VariantList list(3);
    list[0]->vt = VT_UNKNOWN;
    list[0]->punkVal = &a;
    a.AddRef();
    list[1]->vt = VT_UNKNOWN;
    list[1]->punkVal = &b;
    b.AddRef();
    list[2]->vt = 15;  // no such type: VariantCopy refuses it
    auto e = Enumerate(list);
    VARIANT out[3];
    ULONG fetched = 99;
    const HRESULT hr = e->Next(3, out, &fetched);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(out[0].vt, VT_EMPTY);
    EXPECT_EQ(out[1].vt, VT_EMPTY);
    EXPECT_EQ(a.refs, 2) << "the copies made before the failure were released";
    EXPECT_EQ(b.refs, 2);
    ASSERT_EQ(e->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].punkVal, &a);
    VariantClear(&out[0]);
    list[2]->vt = VT_EMPTY;
}

TEST_F(EnumOnListTest, EmptiedAndRefilledListEnumeratesFromTheSamePosition) {
    kit::VariantList list;
    CountingUnknown items[4];
    auto add = [&](CountingUnknown* p) {
        kit::UniqueVariant v;
        v->vt = VT_UNKNOWN;
        v->punkVal = p;
        p->AddRef();
        list.push_back(std::move(v));
    };
    add(&items[0]);
    add(&items[1]);
    add(&items[2]);
    auto e = Enumerate(list);
    ASSERT_EQ(e->Skip(2), S_OK);
    list.clear();
    VARIANT out;
    ULONG fetched = 9;
    EXPECT_EQ(e->Next(1, &out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    add(&items[0]);
    add(&items[1]);
    add(&items[2]);
    add(&items[3]);
    ASSERT_EQ(e->Next(1, &out, &fetched), S_OK);
    EXPECT_EQ(out.punkVal, &items[2]);
    VariantClear(&out);
}

}  // namespace
