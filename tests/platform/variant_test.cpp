// VARIANT copying, clearing and coercion, with counting fakes to see every
// AddRef and Release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::CountingUnknown;
using platform_test::OleString;
using platform_test::Text;
using platform_test::ValueDispatch;

// ---- copy and clear ----

TEST(VariantCopy, BstrIsCopiedByBytes) {
    VARIANT src, dst;
    VariantInit(&src);
    // The destination must be a valid variant before the copy, because VariantCopy clears it first
    // and would otherwise act on a random vt.
    VariantInit(&dst);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocStringByteLen("a\0bcd", 5);  // odd length, embedded NUL
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    ASSERT_EQ(dst.vt, VT_BSTR);
    // The copy needs its own allocation, since both variants are cleared below and each frees its
    // string.
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    // Measured in bytes: SysStringLen would report 2 for these 5 bytes and hide the loss of the
    // last one. The embedded NUL likewise catches a copy that stops at a terminator.
    EXPECT_EQ(SysStringByteLen(dst.bstrVal), 5u);
    EXPECT_EQ(std::memcmp(dst.bstrVal, src.bstrVal, 5), 0);
    EXPECT_EQ(VariantClear(&dst), S_OK);
    EXPECT_EQ(dst.vt, VT_EMPTY);
    VariantClear(&src);
}

TEST(VariantCopy, NullBstrCopiesAsEmpty) {
    VARIANT src, dst;
    VariantInit(&dst);
    // Setting vt and the value by hand replaces VariantInit for a source. It holds a null string,
    // so there is nothing to free afterwards.
    src.vt = VT_BSTR;
    src.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(dst.bstrVal), 0u);  // null here, an empty string under Wine
    VariantClear(&dst);
}

TEST(VariantCopy, InterfacesAreAddRefedAndReleased) {
    CountingUnknown object;
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_UNKNOWN;
    // The source borrows the object without adding a reference, so it must not be cleared; doing
    // so would release a reference it does not own.
    src.punkVal = &object;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    // The object's own reference plus the one held by dst.
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(dst.punkVal, &object);
    // Copying over a variant releases what it held.
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    // The second copy drops the reference dst held and takes a new one, 2 to 1 to 2. A count of 3
    // would mean that the old contents leaked.
    EXPECT_EQ(object.refs, 2);
    VariantClear(&dst);
    EXPECT_EQ(object.refs, 1);
    // A copy onto itself changes nothing.
    ASSERT_EQ(VariantCopy(&src, &src), S_OK);
    // Source and destination are the same variant here, so clearing the destination first would
    // release the very object that is to be copied.
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantCopy, NullInterfaceIsCopied) {
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_DISPATCH;
    src.pdispVal = nullptr;
    // The type is kept even though there is no object, and neither the copy nor the clear may call
    // a method through the null pointer.
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_DISPATCH);
    EXPECT_EQ(dst.pdispVal, nullptr);
    EXPECT_EQ(VariantClear(&dst), S_OK);
}

TEST(VariantClear, ByReferenceReleasesNothing) {
    CountingUnknown object;
    IUnknown* held = &object;
    VARIANT v;
    v.vt = VT_BYREF | VT_UNKNOWN;
    // The variant points at the caller's pointer and owns no reference, so clearing it resets the
    // type and leaves the count at 1.
    v.ppunkVal = &held;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantClear, RefusesUnknownTypes) {
    VARIANT v;
    // A type number that names no VARIANT type: without a known type there is no way to tell what
    // would have to be freed, so an error is expected.
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(VariantCopyInd, FollowsTheReference) {
    CountingUnknown object;
    IUnknown* held = &object;
    BSTR text = SysAllocString(OLESTR("text"));
    LONG number = 42;
    VARIANT inner;
    inner.vt = VT_I4;
    inner.lVal = 7;

    // One destination serves all four steps and is not cleared by the test in between, so each
    // copy must also release what the step before left in it.
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_BYREF | VT_I4;
    src.plVal = &number;
    ASSERT_EQ(VariantCopyInd(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_I4);
    EXPECT_EQ(dst.lVal, 42);

    src.vt = VT_BYREF | VT_BSTR;
    src.pbstrVal = &text;
    ASSERT_EQ(VariantCopyInd(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    // The reference is resolved to a string of its own, so the later SysFreeString of text does
    // not touch the copy.
    EXPECT_NE(dst.bstrVal, text);
    EXPECT_EQ(Text(dst.bstrVal), OleString(OLESTR("text")));

    src.vt = VT_BYREF | VT_UNKNOWN;
    src.ppunkVal = &held;
    ASSERT_EQ(VariantCopyInd(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_UNKNOWN);
    // Copying through the reference yields a plain VT_UNKNOWN that owns a reference, unlike the
    // source, which just points at held.
    EXPECT_EQ(object.refs, 2);

    // A reference to a variant yields what that variant holds: the result is VT_I4 with 7, not a
    // variant nested in another. Being a number, it leaves dst with nothing to clear at the end.
    src.vt = VT_BYREF | VT_VARIANT;
    src.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&dst, &src), S_OK);
    EXPECT_EQ(object.refs, 1);  // the previous contents were released
    EXPECT_EQ(dst.vt, VT_I4);
    EXPECT_EQ(dst.lVal, 7);
    SysFreeString(text);
}

TEST(VariantCopyInd, InPlace) {
    BSTR text = SysAllocString(OLESTR("kept"));
    VARIANT v;
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &text;
    // The one variant is both the reference and the place for the result, so the pointer must be
    // read before the result overwrites it.
    ASSERT_EQ(VariantCopyInd(&v, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_NE(v.bstrVal, text);
    EXPECT_EQ(Text(v.bstrVal), OleString(OLESTR("kept")));
    // Two strings exist by now, the copy owned by v and the original owned by the test, so both
    // have to be freed.
    VariantClear(&v);
    SysFreeString(text);
}

// ---- coercion ----

VARIANT I4(LONG v) { VARIANT r; r.vt = VT_I4; r.lVal = v; return r; }
// Like its neighbours, sets vt and the one union member that vt selects. The other fields stay
// unset, so a reader must go by vt.
VARIANT UI4(ULONG v) { VARIANT r; r.vt = VT_UI4; r.ulVal = v; return r; }
VARIANT I8(LONGLONG v) { VARIANT r; r.vt = VT_I8; r.llVal = v; return r; }
VARIANT R8(double v) { VARIANT r; r.vt = VT_R8; r.dblVal = v; return r; }
VARIANT R4(float v) { VARIANT r; r.vt = VT_R4; r.fltVal = v; return r; }
VARIANT UI1(BYTE v) { VARIANT r; r.vt = VT_UI1; r.bVal = v; return r; }
// VARIANT_TRUE is -1, with all 16 bits set, which is why the table expects -1 or 255 and not 1
// when true becomes a number.
VARIANT Bool(bool v) { VARIANT r; r.vt = VT_BOOL; r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return r; }
VARIANT Empty() { VARIANT r; VariantInit(&r); return r; }
// VT_NULL is a value of its own and differs from VT_EMPTY: the table turns empty into 0, but
// refuses to turn null into a number.
VARIANT Null() { VARIANT r; r.vt = VT_NULL; return r; }
// Allocates the string, so whoever receives the variant has to clear it.
VARIANT Str(const OLECHAR* s) { VARIANT r; r.vt = VT_BSTR; r.bstrVal = SysAllocString(s); return r; }

// The coerced value as text, so that one table covers every target type.
std::string Describe(const VARIANT& v) {
    // The prefix names the type, so a right number in a wrong type still fails the comparison.
    switch (v.vt) {
        case VT_EMPTY: return "empty";
        // Whether plain char is signed depends on the platform; the cast makes a byte of 0xFF read
        // as -1 everywhere.
        case VT_I1: return "i1:" + std::to_string(int(static_cast<signed char>(v.cVal)));
        case VT_UI1: return "ui1:" + std::to_string(v.bVal);
        case VT_I2: return "i2:" + std::to_string(v.iVal);
        case VT_UI2: return "ui2:" + std::to_string(v.uiVal);
        case VT_I4: return "i4:" + std::to_string(v.lVal);
        case VT_UI4: return "ui4:" + std::to_string(v.ulVal);
        case VT_I8: return "i8:" + std::to_string(v.llVal);
        case VT_UI8: return "ui8:" + std::to_string(v.ullVal);
        // std::to_string prints six decimals, hence expected texts such as "r8:-7.000000".
        case VT_R8: return "r8:" + std::to_string(v.dblVal);
        case VT_R4: return "r4:" + std::to_string(v.fltVal);
        // Anything but the two official values, for instance 1, shows up as "bool:?" instead of
        // passing as true.
        case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "bool:true" : v.boolVal == VARIANT_FALSE ? "bool:false" : "bool:?";
        case VT_BSTR: {
            // Null and empty strings are told apart here, although the BSTR functions treat both
            // as empty text.
            if (!v.bstrVal) return "bstr:null";
            std::string out = "bstr:";
            // Keeps the low byte of each character, which is enough for the ASCII texts in the
            // table. Going by length also keeps an embedded NUL visible.
            for (UINT k = 0; k < SysStringLen(v.bstrVal); ++k) out.push_back(char(v.bstrVal[k]));
            return out;
        }
        default: return "vt:" + std::to_string(v.vt);
    }
}

// One row of the conversion table. The source is a function, so its variant is built when the test
// runs and each run gets a string of its own to free. For a row that expects failure, result is
// not looked at.
struct Coercion {
    const char* name;
    std::function<VARIANT()> source;
    VARTYPE target;
    USHORT flags;
    HRESULT hr;
    const char* result;  // Describe() of the result when hr is S_OK
};

class VariantChangeTypeTable : public ::testing::TestWithParam<Coercion> {};

TEST_P(VariantChangeTypeTable, Converts) {
    const Coercion& c = GetParam();
    VARIANT src = c.source();
    VARIANT dst;
    VariantInit(&dst);
    // Source and destination are separate here, so a failure can be checked on a destination known
    // to be empty; the in-place case has its own test.
    HRESULT hr = VariantChangeType(&dst, &src, c.flags, c.target);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(c.hr)) {
        EXPECT_EQ(dst.vt, c.target);
        EXPECT_EQ(Describe(dst), c.result);
    } else {
        EXPECT_EQ(dst.vt, VT_EMPTY);  // untouched on failure
    }
    // Clear both: a text result and a text source each own an allocated string, and for the other
    // types in the table this is harmless.
    VariantClear(&dst);
    VariantClear(&src);
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and the text "1.5" gives 2. Hex
// text fills the bits of a signed target: &HFFFF is -1 as a 16-bit number, while &H10000 needs a
// 17th bit and overflows. A double becomes text with at most 15 significant digits, so a third
// ends after fifteen 3s. To become a boolean, text must be a known word without blanks around it
// or a number; any number but 0 is true.
const Coercion kCoercions[] = {
    {"I4ToI2", [] { return I4(42); }, VT_I2, 0, S_OK, "i2:42"},
    {"I4ToI2Overflow", [] { return I4(40000); }, VT_I2, 0, DISP_E_OVERFLOW, ""},
    {"NegativeToUI1", [] { return I4(-1); }, VT_UI1, 0, DISP_E_OVERFLOW, ""},
    {"I4ToUI1", [] { return I4(255); }, VT_UI1, 0, S_OK, "ui1:255"},
    // Same width, other signedness: the bits carry over; across widths the range counts.
    {"UI4ToI4SameWidth", [] { return UI4(4000000000u); }, VT_I4, 0, S_OK, "i4:-294967296"},
    {"NegativeI4ToUI4SameWidth", [] { return I4(-1); }, VT_UI4, 0, S_OK, "ui4:4294967295"},
    {"NegativeI4ToUI2", [] { return I4(-1); }, VT_UI2, 0, DISP_E_OVERFLOW, ""},
    {"UI4ToI2Overflow", [] { return UI4(70000); }, VT_I2, 0, DISP_E_OVERFLOW, ""},
    {"I8ToI4Overflow", [] { return I8(1LL << 40); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
    {"I8ToI4", [] { return I8(-123456); }, VT_I4, 0, S_OK, "i4:-123456"},
    {"UI1ToI4", [] { return UI1(200); }, VT_I4, 0, S_OK, "i4:200"},
    {"R8HalfToEvenDown", [] { return R8(2.5); }, VT_I4, 0, S_OK, "i4:2"},
    {"R8HalfToEvenUp", [] { return R8(3.5); }, VT_I4, 0, S_OK, "i4:4"},
    {"R8NegativeHalf", [] { return R8(-2.5); }, VT_I4, 0, S_OK, "i4:-2"},
    {"R8BelowHalf", [] { return R8(2.4999); }, VT_I4, 0, S_OK, "i4:2"},
    {"R8ToI4Overflow", [] { return R8(1e10); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
    {"R8ToR4Overflow", [] { return R8(1e300); }, VT_R4, 0, DISP_E_OVERFLOW, ""},
    {"I4ToR8", [] { return I4(-7); }, VT_R8, 0, S_OK, "r8:-7.000000"},
    {"TextToI4", [] { return Str(OLESTR("123")); }, VT_I4, 0, S_OK, "i4:123"},
    {"TextWithBlanksToI4", [] { return Str(OLESTR(" 12 ")); }, VT_I4, 0, S_OK, "i4:12"},
    {"NegativeTextToI4", [] { return Str(OLESTR("-7")); }, VT_I4, 0, S_OK, "i4:-7"},
    {"FractionTextToI4", [] { return Str(OLESTR("1.5")); }, VT_I4, 0, S_OK, "i4:2"},
    {"ExponentTextToI4", [] { return Str(OLESTR("1e3")); }, VT_I4, 0, S_OK, "i4:1000"},
    {"GroupedTextToI4", [] { return Str(OLESTR("1,000")); }, VT_I4, 0, S_OK, "i4:1000"},
    {"HexTextToI4", [] { return Str(OLESTR("&HFF")); }, VT_I4, 0, S_OK, "i4:255"},
    {"HexTextFillsI2", [] { return Str(OLESTR("&HFFFF")); }, VT_I2, 0, S_OK, "i2:-1"},
    {"HexTextTooWideForI2", [] { return Str(OLESTR("&H10000")); }, VT_I2, 0, DISP_E_OVERFLOW, ""},
    {"HexTextTooBigForUI1", [] { return Str(OLESTR("&HFFFF")); }, VT_UI1, 0, DISP_E_OVERFLOW, ""},
    {"OctalTextToI4", [] { return Str(OLESTR("&O17")); }, VT_I4, 0, S_OK, "i4:15"},
    {"TrailingMinusToI4", [] { return Str(OLESTR("5-")); }, VT_I4, 0, S_OK, "i4:-5"},
    {"ParenthesesToI4", [] { return Str(OLESTR("(5)")); }, VT_I4, 0, S_OK, "i4:-5"},
    {"CurrencySignToI4", [] { return Str(OLESTR("$5")); }, VT_I4, 0, S_OK, "i4:5"},
    {"InnerBlankToI4", [] { return Str(OLESTR("1 2")); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"WordsToI4", [] { return Str(OLESTR("abc")); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"TrailingJunkToI4", [] { return Str(OLESTR("12abc")); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"EmptyTextToI4", [] { return Str(OLESTR("")); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"HugeTextToI4", [] { return Str(OLESTR("99999999999")); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
    {"TrueTextToI4", [] { return Str(OLESTR("True")); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"TextToR8", [] { return Str(OLESTR("2.5")); }, VT_R8, 0, S_OK, "r8:2.500000"},
    {"I4ToText", [] { return I4(-5); }, VT_BSTR, 0, S_OK, "bstr:-5"},
    {"UI1ToText", [] { return UI1(200); }, VT_BSTR, 0, S_OK, "bstr:200"},
    {"R8ToText", [] { return R8(1.5); }, VT_BSTR, 0, S_OK, "bstr:1.5"},
    {"R8TenthToText", [] { return R8(0.1); }, VT_BSTR, 0, S_OK, "bstr:0.1"},
    {"R8ThirdToText", [] { return R8(1.0 / 3.0); }, VT_BSTR, 0, S_OK, "bstr:0.333333333333333"},
    {"R8LargeToText", [] { return R8(1e20); }, VT_BSTR, 0, S_OK, "bstr:1E+20"},
    {"R8SmallToText", [] { return R8(1e-5); }, VT_BSTR, 0, S_OK, "bstr:1E-05"},
    {"R8TenThousandthToText", [] { return R8(1e-4); }, VT_BSTR, 0, S_OK, "bstr:0.0001"},
    {"R8ManyDigitsToText", [] { return R8(123456789012345678.0); }, VT_BSTR, 0, S_OK, "bstr:1.23456789012346E+17"},
    {"R4TenthToText", [] { return R4(0.1f); }, VT_BSTR, 0, S_OK, "bstr:0.1"},
    {"TrueToI4", [] { return Bool(true); }, VT_I4, 0, S_OK, "i4:-1"},
    {"TrueToI2", [] { return Bool(true); }, VT_I2, 0, S_OK, "i2:-1"},
    {"FalseToI4", [] { return Bool(false); }, VT_I4, 0, S_OK, "i4:0"},
    {"TrueToText", [] { return Bool(true); }, VT_BSTR, 0, S_OK, "bstr:-1"},
    {"TrueToUI1", [] { return Bool(true); }, VT_UI1, 0, S_OK, "ui1:255"},
    {"TrueToR8", [] { return Bool(true); }, VT_R8, 0, S_OK, "r8:-1.000000"},
    {"TrueToTextAlpha", [] { return Bool(true); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "bstr:True"},
    {"FalseToTextAlpha", [] { return Bool(false); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "bstr:False"},
    {"I4ToBool", [] { return I4(5); }, VT_BOOL, 0, S_OK, "bool:true"},
    {"ZeroToBool", [] { return I4(0); }, VT_BOOL, 0, S_OK, "bool:false"},
    {"R8ToBool", [] { return R8(0.5); }, VT_BOOL, 0, S_OK, "bool:true"},
    {"TrueTextToBool", [] { return Str(OLESTR("True")); }, VT_BOOL, 0, S_OK, "bool:true"},
    {"FalseTextToBool", [] { return Str(OLESTR("false")); }, VT_BOOL, 0, S_OK, "bool:false"},
    {"ZeroTextToBool", [] { return Str(OLESTR("0")); }, VT_BOOL, 0, S_OK, "bool:false"},
    {"NumberTextToBool", [] { return Str(OLESTR("-3")); }, VT_BOOL, 0, S_OK, "bool:true"},
    {"HashTrueToBool", [] { return Str(OLESTR("#TRUE#")); }, VT_BOOL, 0, S_OK, "bool:true"},
    {"HashLowerTrueToBool", [] { return Str(OLESTR("#true#")); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
    {"BlankTrueToBool", [] { return Str(OLESTR(" true ")); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
    {"OtherWordToBool", [] { return Str(OLESTR("yes")); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
    {"EmptyToI4", [] { return Empty(); }, VT_I4, 0, S_OK, "i4:0"},
    {"EmptyToR8", [] { return Empty(); }, VT_R8, 0, S_OK, "r8:0.000000"},
    {"EmptyToBool", [] { return Empty(); }, VT_BOOL, 0, S_OK, "bool:false"},
    {"EmptyToText", [] { return Empty(); }, VT_BSTR, 0, S_OK, "bstr:"},
    {"NullToI4", [] { return Null(); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"NullToEmpty", [] { return Null(); }, VT_EMPTY, 0, DISP_E_TYPEMISMATCH, ""},
    {"NullToNull", [] { return Null(); }, VT_NULL, 0, S_OK, "vt:1"},
    {"EmptyToNull", [] { return Empty(); }, VT_NULL, 0, S_OK, "vt:1"},
    {"I4ToNull", [] { return I4(5); }, VT_NULL, 0, S_OK, "vt:1"},
    {"TextToNull", [] { return Str(OLESTR("x")); }, VT_NULL, 0, S_OK, "vt:1"},
    {"I4ToEmpty", [] { return I4(5); }, VT_EMPTY, 0, S_OK, "empty"},
    {"EmptyToUnknown", [] { return Empty(); }, VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToError", [] { return I4(5); }, VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToVariant", [] { return I4(5); }, VT_VARIANT, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToByReference", [] { return I4(5); }, VT_BYREF | VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToNoType", [] { return I4(5); }, 0x0FFF, 0, DISP_E_BADVARTYPE, ""},
    {"NullToText", [] { return Null(); }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToUnknown", [] { return I4(1); }, VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, ""},
    {"I4ToDispatch", [] { return I4(1); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, ""},
    {"TextToText", [] { return Str(OLESTR("same")); }, VT_BSTR, 0, S_OK, "bstr:same"},
};

// The row's name becomes part of the test's name, so names must be unique and consist of letters,
// digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, VariantChangeTypeTable, ::testing::ValuesIn(kCoercions),
                         [](const ::testing::TestParamInfo<Coercion>& info) { return std::string(info.param.name); });

TEST(VariantChangeType, Currency) {
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_CY;
    src.cyVal.int64 = 25000;  // 2.5
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), S_OK);
    // Currency is an integer counting ten-thousandths, so 25000 is 2.5, and that rounds to the
    // even 2.
    EXPECT_EQ(dst.lVal, 2);
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(dst), "bstr:2.5");
    // The text result is freed before the next conversion, although the call would also replace
    // it.
    VariantClear(&dst);
    src.cyVal.int64 = -12345678;
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), S_OK);
    // Four decimals are the full precision: -12345678 / 10000 is -1234.5678, and no digit may be
    // lost on the way to text.
    EXPECT_EQ(Describe(dst), "bstr:-1234.5678");
    VariantClear(&dst);
    VARIANT seven = I4(7);
    ASSERT_EQ(VariantChangeType(&dst, &seven, 0, VT_CY), S_OK);
    // The scale applies in the other direction too: 7 * 10000.
    EXPECT_EQ(dst.cyVal.int64, 70000);
}

TEST(VariantChangeType, ByReferenceSource) {
    LONG number = 300;
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_BYREF | VT_I4;
    src.plVal = &number;
    // The conversion reads through the pointer, so the result depends on number and not on the
    // address stored in the variant.
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(dst), "bstr:300");
    VariantClear(&dst);
    // The range check applies to the value behind the reference: 300 does not fit into a byte,
    // which ends at 255.
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_UI1), DISP_E_OVERFLOW);
}

TEST(VariantChangeType, InPlaceReplacesTheSource) {
    VARIANT v = Str(OLESTR("17"));
    // The text must be read before the number takes its place. The old string is the callee's to
    // free, so v holds a plain number afterwards and needs no clearing.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(Describe(v), "i4:17");
    VARIANT w = Str(OLESTR("x"));
    EXPECT_EQ(VariantChangeType(&w, &w, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Describe(w), "bstr:x");  // a failed coercion leaves it as it was
    // Unlike v, w still owns its string after the failed call.
    VariantClear(&w);
}

TEST(VariantChangeType, DestinationIsClearedFirst) {
    CountingUnknown object;
    VARIANT dst;
    dst.vt = VT_UNKNOWN;
    dst.punkVal = &object;
    // Gives dst a reference of its own, which makes 2. The conversion must release it when it
    // stores the number, and the object's first reference remains.
    object.AddRef();
    VARIANT src = I4(3);
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_R8), S_OK);
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantChangeType, UnknownToDispatchAsksForIDispatch) {
    ValueDispatch object(5);
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_UNKNOWN;
    src.punkVal = &object;
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(dst.vt, VT_DISPATCH);
    // The result has to be the IDispatch pointer of the same object, not the IUnknown pointer
    // under another type.
    EXPECT_EQ(dst.pdispVal, static_cast<IDispatch*>(&object));
    // The query adds one reference for dst, while the source keeps borrowing the object, so
    // clearing dst alone brings the count back to 1.
    EXPECT_EQ(object.refs, 2);
    VariantClear(&dst);
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantChangeType, DispatchToUnknownAsksForIUnknown) {
    ValueDispatch object(5);
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_DISPATCH;
    src.pdispVal = &object;
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(dst.vt, VT_UNKNOWN);
    // Going from the derived interface to its base must add a reference as well; reusing the
    // pointer without one would make the clear below release too much.
    EXPECT_EQ(object.refs, 2);
    VariantClear(&dst);
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantChangeType, UnknownWithoutIDispatchIsRefused) {
    CountingUnknown object;
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_UNKNOWN;
    src.punkVal = &object;
    // Any failure code is accepted, since the exact one is not the point. What counts is that the
    // destination stays empty and no reference is left behind.
    EXPECT_TRUE(FAILED(VariantChangeType(&dst, &src, 0, VT_DISPATCH)));
    EXPECT_EQ(dst.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantChangeType, ObjectToNumberReadsItsValueProperty) {
    ValueDispatch object(41);
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_DISPATCH;
    src.pdispVal = &object;
    // An object has no text of its own, so the conversion asks it for its value, 41, and turns
    // that into a string.
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(dst), "bstr:41");
    // One call is enough to fetch the value, and a second would be visible to a real object. The
    // count of 1 below shows that references taken on the way were given back.
    EXPECT_EQ(object.invokes, 1);
    EXPECT_EQ(object.refs, 1);
    VariantClear(&dst);
}

}  // namespace
