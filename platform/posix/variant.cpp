// VARIANT life cycle and the coercions a dispatch layer needs, with the
// results Automation gives (checked against Wine's oleaut32 where Windows
// documents nothing). Not here: safe arrays (only a null array is accepted),
// records, decimals, and the text form of dates.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hex_digits.h"
#include "platform/posix/boundary.h"
#include "platform/windows_api.h"

namespace {

// Serves both as the list of types a by-value VARIANT may hold and, in Coerce, as the list of
// types a conversion may aim at. A type added here also needs a case in ViewOf for by-reference
// use, and in ToNumber and ToNumericType if it is to convert.
bool IsScalar(VARTYPE base) {
    switch (base) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
        case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// VT_EMPTY and VT_NULL carry no data, so there is nothing a by-reference variant could point to
// and no element type for an array.
bool HasValue(VARTYPE base) { return IsScalar(base) && base != VT_EMPTY && base != VT_NULL; }

// A type a VARIANT may hold here. An array is accepted only while it is null
// (no safe arrays exist in this run time); the caller checks that.
bool IsValid(VARTYPE vt) {
    // Only the array flag is stripped, so VT_ARRAY | VT_I4 passes while a bare VT_ARRAY leaves
    // VT_EMPTY and fails.
    if ((vt & VT_ARRAY) && !(vt & VT_BYREF)) return HasValue(vt & ~VT_ARRAY);
    if (vt & VT_BYREF) {
        // VT_VARIANT is valid only behind VT_BYREF. An array flag would still be set in `base`,
        // which makes HasValue refuse by-reference arrays.
        VARTYPE base = vt & ~VT_BYREF;
        return base == VT_VARIANT || HasValue(base);
    }
    return IsScalar(vt);
}

// The gate in front of ViewOf, CopyValue and VariantClear, which act on the type tag without
// testing it fully themselves. `v` must not be null and must have been initialised, since a random
// tag could pass as a pointer type.
HRESULT Check(const VARIANT* v) {
    if (!IsValid(v->vt)) return DISP_E_BADVARTYPE;
    // The array pointer shares the union with `byref`, so testing that member is enough to see
    // that the array is null.
    if ((v->vt & VT_ARRAY) && !(v->vt & VT_BYREF) && v->byref) return DISP_E_BADVARTYPE;
    return S_OK;
}

// Byte width of an integer type, 0 for the others.
int IntegerWidth(VARTYPE vt) {
    switch (vt) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return 4;
        case VT_I8: case VT_UI8: return 8;
        // VT_BOOL lands here although it is stored as an integer. That keeps it off the bit-copy
        // path of ToNumericType and sends it through the `fromBool` rule of ToInteger.
        default: return 0;
    }
}

// A null result alone is ambiguous, because a null source gives null as well; `failed` is what
// tells an allocation failure apart.
BSTR CopyBstr(BSTR s, bool* failed) {
    *failed = false;
    if (!s) return nullptr;
    // Copying by byte length keeps embedded zero characters and an odd last byte, which a copy up
    // to the terminator would lose.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
    if (!copy) *failed = true;
    return copy;
}

// A by-value view of `src`: a by-reference source is read through its
// pointer; nothing is copied or AddRef'd.
HRESULT ViewOf(const VARIANT* src, VARIANT* view) {
    *view = *src;
    // The whole union was copied above, so a by-value source is already complete. The view borrows
    // its string or object from the source: it must not be cleared, and it is valid only as long
    // as the source is.
    if (!(src->vt & VT_BYREF)) return S_OK;
    if (!src->byref) return E_INVALIDARG;
    VARTYPE base = src->vt & ~VT_BYREF;
    view->vt = base;
    switch (base) {
        case VT_VARIANT: {
            const VARIANT* inner = src->pvarVal;
            // Refusing a second by-reference variant bounds the recursion. The inner variant may
            // still be, say, VT_BYREF | VT_I4, which takes one more call and ends there.
            if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
            // The caller checked only the outer variant, so the tag of the inner one has to pass
            // the same test before its union is read.
            HRESULT hr = Check(inner);
            return FAILED(hr) ? hr : ViewOf(inner, view);
        }
        case VT_I1: view->cVal = *src->pcVal; break;
        case VT_UI1: view->bVal = *src->pbVal; break;
        case VT_I2: view->iVal = *src->piVal; break;
        case VT_UI2: view->uiVal = *src->puiVal; break;
        case VT_I4: view->lVal = *src->plVal; break;
        case VT_UI4: view->ulVal = *src->pulVal; break;
        case VT_INT: view->intVal = *src->pintVal; break;
        case VT_UINT: view->uintVal = *src->puintVal; break;
        case VT_I8: view->llVal = *src->pllVal; break;
        case VT_UI8: view->ullVal = *src->pullVal; break;
        case VT_R4: view->fltVal = *src->pfltVal; break;
        case VT_R8: view->dblVal = *src->pdblVal; break;
        case VT_DATE: view->date = *src->pdate; break;
        // The other scalars have a typed pointer member in use here; the currency value is reached
        // through the untyped `byref`.
        case VT_CY: view->cyVal = *static_cast<const CY*>(src->byref); break;
        case VT_BOOL: view->boolVal = *src->pboolVal; break;
        case VT_ERROR: view->scode = *src->pscode; break;
        case VT_BSTR: view->bstrVal = *src->pbstrVal; break;
        case VT_DISPATCH: view->pdispVal = *src->ppdispVal; break;
        case VT_UNKNOWN: view->punkVal = *src->ppunkVal; break;
        default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Owning copy of a variant; a by-reference variant copies as its pointer.
HRESULT CopyValue(VARIANT* dest, const VARIANT* src) {
    // Starts from a bitwise copy and then replaces or counts what is owned. The tags are compared
    // whole, so VT_BYREF | VT_BSTR matches neither branch and stays a plain pointer. `dest` is
    // overwritten without being released, so the caller must pass a fresh variant or one that owns
    // nothing.
    VARIANT out = *src;
    if (src->vt == VT_BSTR) {
        bool failed;
        out.bstrVal = CopyBstr(src->bstrVal, &failed);
        if (failed) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
        // Goes through `punkVal` for both object types: IDispatch derives from IUnknown and the
        // two pointers share the union.
        src->punkVal->AddRef();
    }
    *dest = out;
    return S_OK;
}

// ---- numbers ----

struct Number {
    // `kind` says which of the three value members counts; the others keep their zero. Code that
    // switches on `kind` must read the matching member, as a Currency left in `i` is 10000 times
    // its real value.
    enum Kind { Signed, Unsigned, Real, Currency } kind = Signed;
    int64_t i = 0;   // Signed, and Currency (scaled by 10000)
    uint64_t u = 0;  // Unsigned
    double d = 0;    // Real
    bool fromBool = false;
    bool fromHex = false;  // "&H"/"&O" text: fills the target's width
};

// Each of these helpers starts from a fresh Number, so both flags come out false and have to be
// set after the call, not before it.
Number FromSigned(int64_t v) { Number n; n.kind = Number::Signed; n.i = v; return n; }
Number FromUnsigned(uint64_t v) { Number n; n.kind = Number::Unsigned; n.u = v; return n; }
Number FromReal(double v) { Number n; n.kind = Number::Real; n.d = v; return n; }

// 64-bit integers beyond 2^53 may be rounded here, which is why ToInteger and the currency
// conversion handle integer kinds without this step. A Currency of 12500 gives 1.25.
double AsDouble(const Number& n) {
    switch (n.kind) {
        case Number::Signed: return double(n.i);
        case Number::Unsigned: return double(n.u);
        case Number::Currency: return double(n.i) / 10000.0;
        default: return n.d;
    }
}

// Line breaks and other white space are not blanks, so text containing them does not parse as a
// number.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Digits after "&H" or "&O".
HRESULT ParseRadix(BSTR text, UINT k, UINT e, unsigned base, uint64_t* out) {
    if (k == e) return DISP_E_TYPEMISMATCH;
    uint64_t v = 0;
    for (; k < e; ++k) {
        char16_t c = text[k];
        int value = platform::HexDigitValue(c);
        // The digit lookup knows hexadecimal digits only, so octal needs the second test: "8"
        // yields 8, which is not below base 8.
        if (value < 0 || unsigned(value) >= base) return DISP_E_TYPEMISMATCH;
        unsigned digit = unsigned(value);
        // Tested before multiplying, because the product would wrap silently. In base 16 the limit
        // for digit 0 is 0x0FFFFFFFFFFFFFFF, so a 17th significant digit is refused while sixteen
        // "F" still fit.
        if (v > (UINT64_MAX - digit) / base) return DISP_E_OVERFLOW;
        v = v * base + digit;
    }
    *out = v;
    return S_OK;
}

// Text in the English (United States) number form: blanks, one sign before
// or after the number, parentheses for a negative number, a "$" before or
// after, digits with "," group marks, a "." fraction and an exponent; or
// "&H"/"&O" and hexadecimal or octal digits.
HRESULT ParseNumber(BSTR text, Number* out) {
    // Works inwards from both ends: `k` skips what may stand before the number, `end` drops what
    // may follow it, and the text between must then be consumed completely. A null BSTR has length
    // 0 and leaves at the first test below, before any character is read.
    UINT k = 0, e = SysStringLen(text);
    bool negative = false, signSeen = false, parenOpen = false, parenClosed = false, currency = false;
    for (;; ++k) {
        if (k >= e) return DISP_E_TYPEMISMATCH;
        char16_t c = text[k];
        if (IsBlank(c)) continue;
        // The seen flags are shared with the trailing loop, so a sign or "$" counts once for the
        // whole text. "5-" reads as -5, but in "-5-" the last sign stays in place and the text is
        // refused at the end.
        if ((c == u'-' || c == u'+') && !signSeen) { signSeen = true; negative = c == u'-'; continue; }
        if (c == u'(' && !parenOpen) { parenOpen = true; continue; }
        if (c == u'$' && !currency) { currency = true; continue; }
        break;
    }
    // The end of the number: trailing blanks, sign, ")" and "$".
    UINT end = e;
    for (;;) {
        // Reached when the marks enclose nothing: in "($)" the first loop stops at ")", and
        // removing it leaves an empty range.
        if (end <= k) return DISP_E_TYPEMISMATCH;
        char16_t c = text[end - 1];
        if (IsBlank(c)) { --end; continue; }
        if ((c == u'-' || c == u'+') && !signSeen) { signSeen = true; negative = c == u'-'; --end; continue; }
        if (c == u')' && parenOpen && !parenClosed) { parenClosed = true; --end; continue; }
        if (c == u'$' && !currency) { currency = true; --end; continue; }
        break;
    }
    if (parenOpen != parenClosed) return DISP_E_TYPEMISMATCH;
    // Parentheses set the sign rather than flip it, so "(-5)" is -5 and not 5.
    negative = negative || parenOpen;

    // More than two characters are required, so a bare "&H" falls through to the decimal path and
    // fails there for want of digits.
    if (end - k > 2 && text[k] == u'&') {
        char16_t r = text[k + 1];
        unsigned base = (r == u'H' || r == u'h') ? 16 : (r == u'O' || r == u'o') ? 8 : 0;
        if (!base) return DISP_E_TYPEMISMATCH;
        uint64_t v;
        HRESULT hr = ParseRadix(text, k + 2, end, base, &v);
        if (FAILED(hr)) return hr;
        if (negative) {
            // The magnitude must fit int64_t before it is cast and negated. A negative radix
            // number becomes an ordinary Signed value without `fromHex`, so it is range checked
            // like a decimal one.
            if (v > uint64_t(INT64_MAX)) return DISP_E_OVERFLOW;
            *out = FromSigned(-int64_t(v));
        } else {
            *out = FromUnsigned(v);
            // Keeps the note that the digits are a bit pattern: "&HFFFF" converts to -1 as VT_I2
            // but to 65535 as VT_I4.
            out->fromHex = true;
        }
        return S_OK;
    }

    // Collects a plain form for std::from_chars, without group marks, blanks or "$". Only a minus
    // sign is passed on, since from_chars does not accept a leading "+".
    std::string ascii;
    ascii.reserve(end - k + 1);
    if (negative) ascii.push_back('-');
    size_t digits = 0;
    bool integral = true;
    for (; k < end; ++k) {
        char16_t c = text[k];
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(char(c));
            ++digits;
        } else if (c == u',' && digits > 0) {
            // Group marks are dropped without checking their spacing, so "1,2,3" reads as 123. One
            // before the first digit ends the loop instead, and ",5" is refused.
            continue;
        } else {
            break;
        }
    }
    if (k < end && text[k] == u'.') {
        integral = false;
        ascii.push_back('.');
        for (++k; k < end && text[k] >= u'0' && text[k] <= u'9'; ++k) {
            ascii.push_back(char(text[k]));
            ++digits;
        }
    }
    // Digits on both sides of the point count together: ".5" and "5." pass, "." does not.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (k < end && (text[k] == u'e' || text[k] == u'E')) {
        integral = false;
        ascii.push_back('e');
        ++k;
        if (k < end && (text[k] == u'+' || text[k] == u'-')) ascii.push_back(char(text[k++]));
        size_t expDigits = 0;
        for (; k < end && text[k] >= u'0' && text[k] <= u'9'; ++k, ++expDigits) ascii.push_back(char(text[k]));
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    // Anything left between the number and the trimmed end makes the whole text invalid, such as
    // the "x" in "12x" or a comma inside the fraction.
    if (k != end) return DISP_E_TYPEMISMATCH;
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    if (integral) {
        // Exact for every 64-bit value; longer numbers go through double.
        if (negative) {
            int64_t v;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last) {
                *out = FromSigned(v);
                return S_OK;
            }
        } else {
            uint64_t v;
            auto r = std::from_chars(first, last, v);
            // Values up to INT64_MAX become Signed, so Unsigned from decimal text means a value
            // only uint64_t can hold. "9223372036854775808" is the first such value;
            // "18446744073709551616" fits neither and drops to the double path below.
            if (r.ec == std::errc() && r.ptr == last) {
                *out = v <= uint64_t(INT64_MAX) ? FromSigned(int64_t(v)) : FromUnsigned(v);
                return S_OK;
            }
        }
    }
    double d;
    auto r = std::from_chars(first, last, d);
    // A number such as "1E400" has valid syntax but no finite double, so it reports overflow
    // rather than a type mismatch.
    if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (r.ec != std::errc() || r.ptr != last) return DISP_E_TYPEMISMATCH;
    *out = FromReal(d);
    return S_OK;
}

// The words VT_BOOL reads: "True"/"False" in any case, "#TRUE#"/"#FALSE#".
int BoolWord(BSTR text) {
    // Gives 1 for true, 0 for false and -1 for any other text. On -1 CoerceValue goes on to read
    // the text as a number, which is how "1" becomes true.
    UINT len = SysStringLen(text);
    auto is = [&](const char* word, bool anyCase) {
        size_t n = std::strlen(word);
        // Comparing lengths first keeps the loop inside the text and rules out prefixes such as
        // "Tru". A null BSTR has length 0 and matches no word.
        if (len != n) return false;
        for (size_t k = 0; k < n; ++k) {
            char16_t c = text[k];
            // Only the text is lowered, so a word compared with `anyCase` has to be given in lower
            // case.
            if (anyCase && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
            if (c != char16_t(word[k])) return false;
        }
        return true;
    };
    if (is("true", true) || is("#TRUE#", false)) return 1;
    if (is("false", true) || is("#FALSE#", false)) return 0;
    return -1;
}

// Rounds half to even, as the Automation conversions do.
double RoundHalfEven(double d) {
    double r = std::nearbyint(d);
    // Halving first turns the tie into a case with one nearest integer: 2.5 becomes 1.25, rounds
    // to 1 and gives 2, while 3.5 becomes 1.75, rounds to 2 and gives 4.
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::nearbyint(d / 2.0);
    return r;
}

int64_t CurrencyToInteger(int64_t cy) {
    // Integer arithmetic keeps large amounts exact. Division truncates toward zero and the
    // remainder takes the sign of `cy`, hence the two mirrored tests: 25000 (2.5) stays 2, 35000
    // goes to 4, and -15000 goes from -1 to -2.
    int64_t q = cy / 10000, r = cy % 10000;
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    else if (r < -5000 || (r == -5000 && (q & 1))) --q;
    return q;
}

// The integer of `n` in the range [lo, hi] of a type `width` bytes wide.
// Bool and "&H" sources fill the width: VARIANT_TRUE and "&HFFFF" are all bits set.
HRESULT ToInteger(const Number& n, int width, bool isUnsigned, int64_t lo, uint64_t hi, uint64_t* bits) {
    // Width 8 is set apart because shifting a 64-bit value by 64 is undefined. Width 2 gives
    // 0xFFFF. The result is a bit pattern cut to the width, not a sign-extended number.
    uint64_t mask = width == 8 ? UINT64_MAX : (uint64_t(1) << (8 * width)) - 1;
    if (n.fromBool) {
        *bits = n.i ? mask : 0;
        return S_OK;
    }
    if (n.fromHex && !isUnsigned) {
        // Checked against the full width instead of `hi`, so "&H8000" is accepted for VT_I2 as
        // -32768 while "&H10000" overflows. Unsigned targets skip this branch, as their `hi`
        // already equals the mask.
        if (n.u > mask) return DISP_E_OVERFLOW;
        *bits = n.u;
        return S_OK;
    }
    int64_t s = 0;
    switch (n.kind) {
        case Number::Signed:
        case Number::Currency:
            s = n.kind == Number::Signed ? n.i : CurrencyToInteger(n.i);
            // The sign is tested before the cast, since a negative value turned into uint64_t
            // would look huge and fail every signed target. With `lo` 0, -1 is refused for the
            // unsigned types.
            if (s < lo || (s >= 0 && uint64_t(s) > hi)) return DISP_E_OVERFLOW;
            *bits = uint64_t(s) & mask;
            return S_OK;
        case Number::Unsigned:
            if (n.u > hi) return DISP_E_OVERFLOW;
            *bits = n.u & mask;
            return S_OK;
        case Number::Real: {
            // Both range comparisons below are false for a NaN, so without this test it would
            // reach the integer cast, which is undefined for it.
            if (std::isnan(n.d)) return DISP_E_OVERFLOW;
            double r = RoundHalfEven(n.d);
            // The range applies to the rounded value: for VT_UI1, 255.4 becomes 255 and fits,
            // 255.5 becomes 256 and overflows. For the 64-bit types double(hi) already rounds up
            // to 2^63 or 2^64, so the exclusive bound is the first value that does not fit.
            if (r < double(lo) || r >= double(hi) + 1.0) return DISP_E_OVERFLOW;
            *bits = (r < 0 ? uint64_t(int64_t(r)) : uint64_t(r)) & mask;
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

// Widens byte by byte, which is correct for the ASCII text FormatNumber passes in. `*out` is
// written only on success, and the caller then owns the string.
HRESULT NewBstr(const char* ascii, BSTR* out) {
    size_t len = std::strlen(ascii);
    BSTR s = SysAllocStringLen(nullptr, UINT(len));
    if (!s) return E_OUTOFMEMORY;
    for (size_t k = 0; k < len; ++k) s[k] = char16_t(static_cast<unsigned char>(ascii[k]));
    *out = s;
    return S_OK;
}

HRESULT FormatNumber(const Number& n, VARTYPE sourceType, USHORT flags, BSTR* out) {
    char buf[64];
    // Without VARIANT_ALPHABOOL a bool is formatted as its number, so VARIANT_TRUE gives "-1".
    if (n.fromBool && (flags & VARIANT_ALPHABOOL)) return NewBstr(n.i ? "True" : "False", out);
    switch (n.kind) {
        case Number::Signed: std::snprintf(buf, sizeof buf, "%lld", (long long)n.i); break;
        case Number::Unsigned: std::snprintf(buf, sizeof buf, "%llu", (unsigned long long)n.u); break;
        case Number::Currency: {
            // Negating in unsigned arithmetic gives the right magnitude even for INT64_MIN, whose
            // positive counterpart does not fit int64_t.
            uint64_t mag = n.i < 0 ? 0 - uint64_t(n.i) : uint64_t(n.i);
            int len = std::snprintf(buf, sizeof buf, "%s%llu.%04llu", n.i < 0 ? "-" : "",
                                    (unsigned long long)(mag / 10000), (unsigned long long)(mag % 10000));
            while (len > 0 && buf[len - 1] == '0') buf[--len] = 0;
            // The zeros are trimmed first, and the point stops that loop before it reaches the
            // whole part. 12500 goes from "1.2500" to "1.25", and 100000 from "10.0000" over "10."
            // to "10".
            if (len > 0 && buf[len - 1] == '.') buf[--len] = 0;
            break;
        }
        case Number::Real:
            if (sourceType == VT_DATE) return DISP_E_TYPEMISMATCH;
            // 15 significant digits (7 for VT_R4), exponent form when shorter: "1E+20", "1E-05".
            std::snprintf(buf, sizeof buf, sourceType == VT_R4 ? "%.7G" : "%.15G", n.d);
            break;
    }
    return NewBstr(buf, out);
}

// Expects a by-value variant and a freshly built `*n`: the currency case sets only `kind` and `i`
// and relies on the flags being false already.
HRESULT ToNumber(const VARIANT& v, Number* n) {
    switch (v.vt) {
        case VT_EMPTY: *n = FromSigned(0); return S_OK;
        // The cast is needed because plain char is unsigned on some platforms, where -1 would
        // otherwise arrive as 255.
        case VT_I1: *n = FromSigned(static_cast<signed char>(v.cVal)); return S_OK;
        case VT_UI1: *n = FromSigned(v.bVal); return S_OK;
        case VT_I2: *n = FromSigned(v.iVal); return S_OK;
        case VT_UI2: *n = FromSigned(v.uiVal); return S_OK;
        case VT_I4: *n = FromSigned(v.lVal); return S_OK;
        case VT_UI4: *n = FromSigned(v.ulVal); return S_OK;
        case VT_INT: *n = FromSigned(v.intVal); return S_OK;
        case VT_UINT: *n = FromSigned(v.uintVal); return S_OK;
        case VT_I8: *n = FromSigned(v.llVal); return S_OK;
        // The one integer source that may exceed int64_t; VT_UI4 and VT_UINT fit into it and stay
        // Signed.
        case VT_UI8: *n = FromUnsigned(v.ullVal); return S_OK;
        case VT_R4: *n = FromReal(v.fltVal); return S_OK;
        case VT_R8: *n = FromReal(v.dblVal); return S_OK;
        case VT_DATE: *n = FromReal(v.date); return S_OK;
        case VT_CY: n->kind = Number::Currency; n->i = v.cyVal.int64; return S_OK;
        // The flag makes ToInteger fill the target's width, so VARIANT_TRUE becomes 255 as VT_UI1
        // instead of overflowing as -1.
        case VT_BOOL: *n = FromSigned(v.boolVal); n->fromBool = true; return S_OK;
        case VT_BSTR: return ParseNumber(v.bstrVal, n);
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToNumericType(const VARIANT& src, VARTYPE vt, VARIANT* out) {
    int width = IntegerWidth(vt);
    int srcWidth = IntegerWidth(src.vt);
    if (width && srcWidth == width) {
        // Same width, other signedness: the bits carry over unchecked.
        uint64_t mask = width == 8 ? UINT64_MAX : (uint64_t(1) << (8 * width)) - 1;
        // The mask drops union bytes beyond the source's width, which can be left over from a
        // pointer or an earlier value. -1 as VT_I4 becomes 4294967295 as VT_UI4. Using `ullVal`
        // for narrower members relies on little-endian layout.
        out->ullVal = src.ullVal & mask;
        out->vt = vt;
        return S_OK;
    }
    Number n;
    HRESULT hr = ToNumber(src, &n);
    if (FAILED(hr)) return hr;
    uint64_t bits = 0;
    // Narrow members written below cover only part of the union; clearing it first leaves the
    // remaining bytes zero.
    out->ullVal = 0;
    switch (vt) {
        case VT_I1: hr = ToInteger(n, 1, false, INT8_MIN, INT8_MAX, &bits); break;
        case VT_UI1: hr = ToInteger(n, 1, true, 0, UINT8_MAX, &bits); break;
        case VT_I2: hr = ToInteger(n, 2, false, INT16_MIN, INT16_MAX, &bits); break;
        case VT_UI2: hr = ToInteger(n, 2, true, 0, UINT16_MAX, &bits); break;
        case VT_I4: case VT_INT: hr = ToInteger(n, 4, false, INT32_MIN, INT32_MAX, &bits); break;
        case VT_UI4: case VT_UINT: hr = ToInteger(n, 4, true, 0, UINT32_MAX, &bits); break;
        case VT_I8: hr = ToInteger(n, 8, false, INT64_MIN, INT64_MAX, &bits); break;
        case VT_UI8: hr = ToInteger(n, 8, true, 0, UINT64_MAX, &bits); break;
        case VT_BOOL: {
            // Tests the unrounded value, so 0.25 is true although it would round to 0 as an
            // integer.
            bool nonzero = n.kind == Number::Real ? n.d != 0 : n.kind == Number::Unsigned ? n.u != 0 : n.i != 0;
            out->boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_R8: out->dblVal = AsDouble(n); break;
        case VT_DATE: {
            double d = AsDouble(n);
            // The dates Automation accepts: years 100 to 9999.
            if (!(d >= -657434.0 && d < 2958466.0)) hr = DISP_E_OVERFLOW;
            out->date = d;
            break;
        }
        case VT_R4: {
            double d = AsDouble(n);
            // Infinities and NaN pass through to float unchanged; only finite values too large for
            // it count as overflow.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
            out->fltVal = float(d);
            break;
        }
        case VT_CY: {
            if (n.kind == Number::Currency) {
                out->cyVal.int64 = n.i;
            } else if (n.kind == Number::Signed && !n.fromBool) {
                // Whole numbers are scaled in integers to stay exact. The limit is
                // 922337203685477, the largest value whose product with 10000 still fits int64_t.
                if (n.i > INT64_MAX / 10000 || n.i < INT64_MIN / 10000) hr = DISP_E_OVERFLOW;
                else out->cyVal.int64 = n.i * 10000;
            } else {
                // Keeps four decimals, with ties going to the even digit: 1.23456 is scaled to
                // 12345.6 and stored as 12346, that is 1.2346.
                double d = RoundHalfEven((n.fromBool ? double(n.i) : AsDouble(n)) * 10000.0);
                // Written as a negated range so that a NaN, for which both comparisons are false,
                // is refused as well.
                if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) hr = DISP_E_OVERFLOW;
                else out->cyVal.int64 = int64_t(d);
            }
            break;
        }
        default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    if (IntegerWidth(vt)) out->ullVal = bits;
    out->vt = vt;
    return S_OK;
}

// Coerces a by-value, non-object `src` to `vt` into `*out` (owned).
HRESULT CoerceValue(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    // Must come before the refusals below: VT_NULL to VT_NULL and VT_ERROR to VT_ERROR are plain
    // copies, and text to text is copied without being parsed.
    if (src.vt == vt) return CopyValue(out, &src);
    if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) {
        BSTR s = nullptr;
        if (src.vt == VT_EMPTY) {
            // Empty converts to an allocated string of length 0, not to a null BSTR.
            s = SysAllocStringLen(nullptr, 0);
            if (!s) return E_OUTOFMEMORY;
        } else {
            Number n;
            HRESULT hr = ToNumber(src, &n);
            if (SUCCEEDED(hr)) hr = FormatNumber(n, src.vt, flags, &s);
            if (FAILED(hr)) return hr;
        }
        out->vt = VT_BSTR;
        out->bstrVal = s;
        return S_OK;
    }
    if (vt == VT_BOOL && src.vt == VT_BSTR) {
        int word = BoolWord(src.bstrVal);
        if (word >= 0) {
            out->vt = VT_BOOL;
            out->boolVal = word ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    HRESULT hr = ToNumericType(src, vt, out);
    if (FAILED(hr)) VariantInit(out);
    return hr;
}

// The value of an object: its default property (DISPID_VALUE).
HRESULT ValueProperty(IDispatch* disp, VARIANT* value) {
    // Invoke gets an initialised result, and the cleanup below can then clear it whether or not
    // the call stored something.
    VariantInit(value);
    if (!disp) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                              nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(value);
        // Whatever error the object reported, the conversion reports a type mismatch.
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT Coerce(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    if (!IsScalar(vt)) {
        // Types that exist but cannot be a target here give a type mismatch; an unknown tag gives
        // a bad variable type.
        bool known = (vt & (VT_ARRAY | VT_BYREF)) || vt == VT_VARIANT || vt == VT_RECORD || vt == VT_DECIMAL;
        return known ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    }
    if (vt == VT_NULL) {
        // Anything becomes null.
        out->vt = VT_NULL;
        return S_OK;
    }
    bool isObject = src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN;
    if (!isObject) return CoerceValue(src, flags, vt, out);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        out->vt = vt;
        out->punkVal = nullptr;
        if (!src.punkVal) return S_OK;
        // The reference QueryInterface returns belongs to `*out`, even when source and target
        // types are equal. A null object needs no query and stays null under the new tag.
        HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                 reinterpret_cast<void**>(&out->punkVal));
        if (FAILED(hr)) {
            VariantInit(out);
            return hr == E_NOINTERFACE ? E_NOINTERFACE : DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }
    // Reading the default property needs Invoke, which IUnknown lacks, and VARIANT_NOVALUEPROP
    // forbids the read for IDispatch.
    if (src.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = ValueProperty(src.pdispVal, &value);
    if (FAILED(hr)) return hr;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        hr = DISP_E_TYPEMISMATCH;  // one level of value property only
    } else {
        VARIANT view;
        hr = Check(&value);
        if (SUCCEEDED(hr)) hr = ViewOf(&value, &view);
        if (SUCCEEDED(hr)) hr = CoerceValue(view, flags, vt, out);
    }
    // `view` borrows from `value`, so the clearing has to wait until CoerceValue has built its own
    // result.
    VariantClear(&value);
    return hr;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    // Leaves the union as it is; with VT_EMPTY no code here reads it. Nothing is released, so
    // calling this on a variant that owns a string or object loses that reference.
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    // A tag that fails the check leaves the variant unchanged, so callers must initialise a
    // variant before its first clear.
    HRESULT hr = Check(pvarg);
    if (FAILED(hr)) return hr;
    // Compares the whole tag: a by-reference variant does not own its target, and only its tag is
    // reset.
    if (pvarg->vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if ((pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) && pvarg->punkVal) {
        pvarg->punkVal->Release();
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    HRESULT hr = Check(pvargSrc);
    if (FAILED(hr)) return hr;
    // Source and destination are one variant, so there is nothing to do and no reference to count.
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy;
    // The copy is taken before the destination is cleared, so running out of memory leaves the old
    // value in place. It also holds its own reference in case clearing the destination releases
    // the last other one.
    hr = CopyValue(&copy, pvargSrc);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The destination held an invalid tag and was not touched; the finished copy has no owner
        // and must be released here.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    HRESULT hr = Check(pvargSrc);
    if (FAILED(hr)) return hr;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT view;
    hr = ViewOf(pvargSrc, &view);
    if (FAILED(hr)) return hr;
    // Built aside first: the destination may be the source or what it points to.
    VARIANT copy;
    // Turns the borrowed view into an owned value. `view` itself is not cleared, as its string or
    // object still belongs to the source.
    hr = CopyValue(&copy, &view);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvarDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    // Parsing text builds a std::string, which may throw. That can only happen before the
    // destination is cleared, so its old value is still intact then.
    return complat::GuardHr([&]() -> HRESULT {
        if (!pvargDest || !pvarSrc) return E_INVALIDARG;
        HRESULT hr = Check(pvarSrc);
        if (FAILED(hr)) return hr;
        VARIANT view;
        hr = ViewOf(pvarSrc, &view);
        if (FAILED(hr)) return hr;
        // Check lets a null array through; it is refused here whatever the target type, even the
        // same array type.
        if ((view.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        VARIANT result;
        // `view` may borrow from the destination when both arguments are the same variant, so
        // `result` has to own all it holds before the clear below.
        hr = Coerce(view, wFlags, vt, &result);
        if (FAILED(hr)) return hr;
        // The result is complete before the destination, which may be the source, is cleared.
        hr = VariantClear(pvargDest);
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
        *pvargDest = result;
        return S_OK;
    });
}
