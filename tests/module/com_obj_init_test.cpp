// The context-ID object through its vtable and through late binding.
#include <gtest/gtest.h>

#include "kit/variant.h"
#include "tests/common/loaded_module.h"
#include "tests/common/wide.h"

namespace {

using testing_support::FromBstr;
using testing_support::MakeBstr;
using testing_support::ModuleTest;
using testing_support::W;
using testing_support::WString;

// Tests the ContextID text property of one object, by direct calls through its interface and
// through IDispatch. The fixture creates a new object for each test, so no test sees a value that
// another one stored. The late-bound test also crosses the two paths: it puts a number through
// Invoke and reads the resulting text through the direct getter.
class ComObjInitTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        obj = module().Create<DIOrvexComObjInit>(CLSID_OrvexComObjInit, IID_DIOrvexComObjInit);
        ASSERT_TRUE(obj);
    }
    void TearDown() override {
        // Releases the object while the base fixture is still set up, since the member itself
        // would be destroyed only after TearDown.
        obj = nullptr;
        ModuleTest::TearDown();
    }
    kit::ComPtr<DIOrvexComObjInit> obj;
};

// The unset value is a null BSTR, which the tests below keep apart from a stored empty text.
TEST_F(ComObjInitTest, FreshValueIsNull) {
    kit::UniqueBstr v;
    EXPECT_EQ(obj->get_ContextID(v.put()), S_OK);
    EXPECT_EQ(v.get(), nullptr);
}

TEST_F(ComObjInitTest, PutCutsAtFirstNulGetIsByteExact) {
    struct Case {
        WString in;
        WString stored;
    };
    // Texts with an inner NUL need an explicit length, or the string constructor would stop at the
    // NUL itself. The five characters of the second case must come back as "ab", and a leading NUL
    // must leave an empty text.
    const Case cases[] = {
        {W("ctx-1"), W("ctx-1")},
        {WString(COMOBJS_W("ab\0cd"), 5), W("ab")},
        {WString(COMOBJS_W("\0x"), 2), WString()},
        {W(""), W("")},
    };
    for (const Case& c : cases) {
        auto in = MakeBstr(c.in);
        ASSERT_EQ(obj->put_ContextID(in.get()), S_OK);
        kit::UniqueBstr out;
        ASSERT_EQ(obj->get_ContextID(out.put()), S_OK);
        EXPECT_EQ(FromBstr(out.get()), c.stored);
        ASSERT_NE(out.get(), nullptr) << "a non-null put stores a text";
        // The byte length shows that nothing is kept behind the cut: "ab" must report two
        // characters' worth of bytes, not five.
        EXPECT_EQ(SysStringByteLen(out.get()), c.stored.size() * sizeof(OLECHAR));
    }
}

TEST_F(ComObjInitTest, PutNullEmpties) {
    // A text is stored first, so that the null put has something to clear.
    auto in = MakeBstr("x");
    ASSERT_EQ(obj->put_ContextID(in.get()), S_OK);
    ASSERT_EQ(obj->put_ContextID(nullptr), S_OK);
    kit::UniqueBstr out;
    EXPECT_EQ(obj->get_ContextID(out.put()), S_OK);
    EXPECT_EQ(out.get(), nullptr);
}

TEST_F(ComObjInitTest, GetWithNullPointerLeavesEarlierErrorInfo) {
    // Publish an error object first; the failing get must not replace it.
    kit::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    auto marker = MakeBstr("earlier");
    create->SetDescription(marker.get());
    // SetErrorInfo takes an IErrorInfo, which the object from CreateErrorInfo offers beside the
    // interface used to fill it.
    auto info = create.try_query<IErrorInfo>();
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);

    EXPECT_EQ(obj->get_ContextID(nullptr), E_POINTER);

    kit::ComPtr<IErrorInfo> current;
    ASSERT_EQ(GetErrorInfo(0, current.put()), S_OK);
    // Comparing pointers proves that the very same error object is still there, where equal
    // descriptions would not.
    EXPECT_EQ(current.get(), info.get());
}

TEST_F(ComObjInitTest, LateBoundPutAndGetShareDispidOne) {
    kit::ComPtr<IDispatch> disp = obj.try_query<IDispatch>();
    ASSERT_TRUE(disp);
    UINT count = 0;
    EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    WString name = W("contextid");  // names are case-insensitive
    LPOLESTR names[] = {&name[0]};
    DISPID id = 99;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
    EXPECT_EQ(id, 1);

    WString missing = W("NoSuchMember");
    LPOLESTR missingNames[] = {&missing[0]};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, missingNames, 1, 0x409, &id), DISP_E_UNKNOWNNAME);

    kit::UniqueVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(COMOBJS_W("late"));
    // A property put passes its new value as a named argument with this reserved DISPID, hence one
    // argument and one named argument in the structure below.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put = {value.get(), &putId, 1, 1};
    ASSERT_EQ(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);

    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    kit::UniqueVariant result;
    ASSERT_EQ(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, result.get(), nullptr, nullptr), S_OK);
    // Fatal, because bstrVal is a union member and may be read only when the type is VT_BSTR.
    ASSERT_EQ(result->vt, VT_BSTR);
    EXPECT_EQ(FromBstr(result->bstrVal), W("late"));

    // Script hosts read properties with DISPATCH_METHOD too.
    kit::UniqueVariant again;
    EXPECT_EQ(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, again.get(), nullptr,
                           nullptr),
              S_OK);
    EXPECT_EQ(again->vt, VT_BSTR);

    // A number is coerced to text on the put.
    kit::UniqueVariant number;
    number->vt = VT_I4;
    number->lVal = 42;
    DISPPARAMS putNumber = {number.get(), &putId, 1, 1};
    ASSERT_EQ(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &putNumber, nullptr, nullptr, nullptr), S_OK);
    kit::UniqueBstr text;
    ASSERT_EQ(obj->get_ContextID(text.put()), S_OK);
    EXPECT_EQ(FromBstr(text.get()), W("42"));

    // The name lookup is bypassed here, so Invoke itself has to refuse a DISPID that the object
    // does not have.
    EXPECT_EQ(disp->Invoke(77, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
