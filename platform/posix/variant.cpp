// VARIANT life cycle and the coercions a dispatch layer needs. Types outside
// that set (arrays, records, decimals as values) are refused with
// DISP_E_BADVARTYPE rather than guessed at.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/boundary.h"
#include "platform/windows_api.h"

namespace {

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

bool IsValid(VARTYPE vt) {
    if (vt & VT_BYREF) {
        VARTYPE base = vt & ~VT_BYREF;
        return base == VT_VARIANT || (IsScalar(base) && base != VT_EMPTY && base != VT_NULL);
    }
    return IsScalar(vt);
}

BSTR CopyBstr(BSTR s, bool* failed) {
    *failed = false;
    if (!s) return nullptr;
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
    if (!copy) *failed = true;
    return copy;
}

// A by-value view of `src`: a by-reference source is read through its
// pointer; nothing is copied or AddRef'd.
HRESULT ViewOf(const VARIANT* src, VARIANT* view) {
    *view = *src;
    if (!(src->vt & VT_BYREF)) return S_OK;
    if (!src->byref) return E_INVALIDARG;
    VARTYPE base = src->vt & ~VT_BYREF;
    view->vt = base;
    switch (base) {
        case VT_VARIANT: {
            const VARIANT* inner = src->pvarVal;
            if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
            return ViewOf(inner, view);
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

// Owning copy of a by-value variant.
HRESULT CopyValue(VARIANT* dest, const VARIANT* src) {
    VARIANT out = *src;
    if (src->vt == VT_BSTR) {
        bool failed;
        out.bstrVal = CopyBstr(src->bstrVal, &failed);
        if (failed) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
        src->punkVal->AddRef();
    }
    *dest = out;
    return S_OK;
}

// ---- numbers ----

struct Number {
    enum Kind { Signed, Unsigned, Real, Currency } kind = Signed;
    int64_t i = 0;   // Signed, and Currency (scaled by 10000)
    uint64_t u = 0;  // Unsigned
    double d = 0;    // Real
    bool fromBool = false;
};

Number FromSigned(int64_t v) { Number n; n.kind = Number::Signed; n.i = v; return n; }
Number FromReal(double v) { Number n; n.kind = Number::Real; n.d = v; return n; }

double AsDouble(const Number& n) {
    switch (n.kind) {
        case Number::Signed: return double(n.i);
        case Number::Unsigned: return double(n.u);
        case Number::Currency: return double(n.i) / 10000.0;
        default: return n.d;
    }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Text in the English number form: optional sign, digits with optional ","
// group marks, optional "." fraction and exponent; or "&H"/"&O" and digits.
HRESULT ParseNumber(BSTR text, Number* out) {
    UINT len = SysStringLen(text);
    UINT b = 0, e = len;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b == e) return DISP_E_TYPEMISMATCH;
    if (e - b > 2 && text[b] == u'&' && (text[b + 1] == u'H' || text[b + 1] == u'h' || text[b + 1] == u'O' || text[b + 1] == u'o')) {
        unsigned base = (text[b + 1] == u'H' || text[b + 1] == u'h') ? 16 : 8;
        uint64_t v = 0;
        for (UINT k = b + 2; k < e; ++k) {
            char16_t c = text[k];
            unsigned digit;
            if (c >= u'0' && c <= u'9') digit = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
            else return DISP_E_TYPEMISMATCH;
            if (digit >= base) return DISP_E_TYPEMISMATCH;
            if (v > (UINT64_MAX - digit) / base) return DISP_E_OVERFLOW;
            v = v * base + digit;
        }
        out->kind = Number::Unsigned;
        out->u = v;
        return S_OK;
    }
    std::string ascii;
    ascii.reserve(e - b);
    UINT k = b;
    if (text[k] == u'+' || text[k] == u'-') ascii.push_back(char(text[k++]));
    size_t digits = 0;
    bool integral = true;
    for (; k < e; ++k) {
        char16_t c = text[k];
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(char(c));
            ++digits;
        } else if (c == u',' && digits > 0) {
            continue;
        } else {
            break;
        }
    }
    if (k < e && text[k] == u'.') {
        integral = false;
        ascii.push_back('.');
        for (++k; k < e && text[k] >= u'0' && text[k] <= u'9'; ++k) {
            ascii.push_back(char(text[k]));
            ++digits;
        }
    }
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (k < e && (text[k] == u'e' || text[k] == u'E')) {
        integral = false;
        ascii.push_back('e');
        ++k;
        if (k < e && (text[k] == u'+' || text[k] == u'-')) ascii.push_back(char(text[k++]));
        size_t expDigits = 0;
        for (; k < e && text[k] >= u'0' && text[k] <= u'9'; ++k, ++expDigits) ascii.push_back(char(text[k]));
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    if (k != e) return DISP_E_TYPEMISMATCH;
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    if (integral) {
        const char* start = *first == '+' ? first + 1 : first;
        if (*start != '-') {
            uint64_t v;
            auto r = std::from_chars(start, last, v);
            if (r.ec == std::errc() && r.ptr == last) {
                if (v <= uint64_t(INT64_MAX)) *out = FromSigned(int64_t(v));
                else { out->kind = Number::Unsigned; out->u = v; }
                return S_OK;
            }
        } else {
            int64_t v;
            auto r = std::from_chars(start, last, v);
            if (r.ec == std::errc() && r.ptr == last) {
                *out = FromSigned(v);
                return S_OK;
            }
        }
    }
    if (*first == '+') ++first;
    double d;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (r.ec != std::errc() || r.ptr != last) return DISP_E_TYPEMISMATCH;
    *out = FromReal(d);
    return S_OK;
}

bool EqualsIgnoreCase(BSTR text, const char* word) {
    UINT len = SysStringLen(text);
    UINT b = 0, e = len;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    size_t n = std::strlen(word);
    if (e - b != n) return false;
    for (size_t k = 0; k < n; ++k) {
        char16_t c = text[b + k];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != char16_t(word[k])) return false;
    }
    return true;
}

// Rounds half to even, as the Automation conversions do.
double RoundHalfEven(double d) {
    double r = std::nearbyint(d);
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::nearbyint(d / 2.0);
    return r;
}

int64_t CurrencyToInteger(int64_t cy) {
    int64_t q = cy / 10000, r = cy % 10000;
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    else if (r < -5000 || (r == -5000 && (q & 1))) --q;
    return q;
}

// Integer `n` in [lo, hi] (hi as unsigned so that UI8 fits); bool sources fill
// the target's width (VARIANT_TRUE gives all bits set).
HRESULT ToInteger(const Number& n, int64_t lo, uint64_t hi, bool isUnsigned, int64_t* sOut, uint64_t* uOut) {
    if (n.fromBool && isUnsigned) {
        *uOut = n.i ? hi : 0;
        return S_OK;
    }
    switch (n.kind) {
        case Number::Signed:
        case Number::Currency: {
            int64_t v = n.kind == Number::Signed ? n.i : CurrencyToInteger(n.i);
            if (v < lo || (v >= 0 && uint64_t(v) > hi)) return DISP_E_OVERFLOW;
            *sOut = v;
            *uOut = uint64_t(v);
            return S_OK;
        }
        case Number::Unsigned:
            if (n.u > hi) return DISP_E_OVERFLOW;
            *sOut = int64_t(n.u);
            *uOut = n.u;
            return S_OK;
        case Number::Real: {
            if (std::isnan(n.d)) return DISP_E_OVERFLOW;
            double r = RoundHalfEven(n.d);
            if (r < double(lo) || r >= double(hi) + 1.0) return DISP_E_OVERFLOW;
            if (r < 0) {
                *sOut = int64_t(r);
                *uOut = uint64_t(*sOut);
            } else {
                *uOut = uint64_t(r);
                *sOut = int64_t(*uOut);
            }
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT FormatNumber(const Number& n, VARTYPE sourceType, USHORT flags, BSTR* out) {
    char buf[64];
    if (n.fromBool && (flags & VARIANT_ALPHABOOL)) {
        std::snprintf(buf, sizeof buf, "%s", n.i ? "True" : "False");
    } else {
        switch (n.kind) {
            case Number::Signed: std::snprintf(buf, sizeof buf, "%lld", (long long)n.i); break;
            case Number::Unsigned: std::snprintf(buf, sizeof buf, "%llu", (unsigned long long)n.u); break;
            case Number::Currency: {
                uint64_t mag = n.i < 0 ? 0 - uint64_t(n.i) : uint64_t(n.i);
                int len = std::snprintf(buf, sizeof buf, "%s%llu.%04llu", n.i < 0 ? "-" : "",
                                        (unsigned long long)(mag / 10000), (unsigned long long)(mag % 10000));
                while (len > 0 && buf[len - 1] == '0') buf[--len] = 0;
                if (len > 0 && buf[len - 1] == '.') buf[--len] = 0;
                break;
            }
            case Number::Real:
                if (sourceType == VT_DATE) return DISP_E_TYPEMISMATCH;  // no date formatting here
                std::snprintf(buf, sizeof buf, sourceType == VT_R4 ? "%.7G" : "%.15G", n.d);
                break;
        }
    }
    size_t len = std::strlen(buf);
    BSTR s = SysAllocStringLen(nullptr, UINT(len));
    if (!s) return E_OUTOFMEMORY;
    for (size_t k = 0; k < len; ++k) s[k] = char16_t(static_cast<unsigned char>(buf[k]));
    *out = s;
    return S_OK;
}

HRESULT ToNumber(const VARIANT& v, Number* n) {
    switch (v.vt) {
        case VT_EMPTY: *n = FromSigned(0); return S_OK;
        case VT_I1: *n = FromSigned(static_cast<signed char>(v.cVal)); return S_OK;
        case VT_UI1: *n = FromSigned(v.bVal); return S_OK;
        case VT_I2: *n = FromSigned(v.iVal); return S_OK;
        case VT_UI2: *n = FromSigned(v.uiVal); return S_OK;
        case VT_I4: *n = FromSigned(v.lVal); return S_OK;
        case VT_UI4: *n = FromSigned(v.ulVal); return S_OK;
        case VT_INT: *n = FromSigned(v.intVal); return S_OK;
        case VT_UINT: *n = FromSigned(v.uintVal); return S_OK;
        case VT_I8: *n = FromSigned(v.llVal); return S_OK;
        case VT_UI8: n->kind = Number::Unsigned; n->u = v.ullVal; return S_OK;
        case VT_R4: *n = FromReal(v.fltVal); return S_OK;
        case VT_R8: *n = FromReal(v.dblVal); return S_OK;
        case VT_DATE: *n = FromReal(v.date); return S_OK;
        case VT_CY: n->kind = Number::Currency; n->i = v.cyVal.int64; return S_OK;
        case VT_BOOL: *n = FromSigned(v.boolVal); n->fromBool = true; return S_OK;
        case VT_BSTR: return ParseNumber(v.bstrVal, n);
        default: return DISP_E_TYPEMISMATCH;
    }
}

// Coerces a by-value, non-object `src` to `vt` into `*out` (owned).
HRESULT CoerceValue(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    if (vt == VT_EMPTY) return S_OK;
    if (src.vt == vt) return CopyValue(out, &src);
    if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_NULL || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = vt;
        out->punkVal = nullptr;
        return S_OK;
    }
    if (vt == VT_BSTR) {
        BSTR s = nullptr;
        if (src.vt == VT_EMPTY) {
            s = SysAllocStringLen(nullptr, 0);
            if (!s) return E_OUTOFMEMORY;
        } else {
            Number n;
            HRESULT hr = ToNumber(src, &n);
            if (FAILED(hr)) return hr;
            hr = FormatNumber(n, src.vt, flags, &s);
            if (FAILED(hr)) return hr;
        }
        out->vt = VT_BSTR;
        out->bstrVal = s;
        return S_OK;
    }
    if (vt == VT_BOOL && src.vt == VT_BSTR) {
        // Only a conversion to VT_BOOL reads the words.
        bool isTrue = EqualsIgnoreCase(src.bstrVal, "true");
        if (isTrue || EqualsIgnoreCase(src.bstrVal, "false")) {
            out->vt = VT_BOOL;
            out->boolVal = isTrue ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    HRESULT hr = ToNumber(src, &n);
    if (FAILED(hr)) return hr;
    int64_t s = 0;
    uint64_t u = 0;
    switch (vt) {
        case VT_I1: hr = ToInteger(n, INT8_MIN, INT8_MAX, false, &s, &u); out->cVal = CHAR(s); break;
        case VT_UI1: hr = ToInteger(n, 0, UINT8_MAX, true, &s, &u); out->bVal = BYTE(u); break;
        case VT_I2: hr = ToInteger(n, INT16_MIN, INT16_MAX, false, &s, &u); out->iVal = SHORT(s); break;
        case VT_UI2: hr = ToInteger(n, 0, UINT16_MAX, true, &s, &u); out->uiVal = USHORT(u); break;
        case VT_I4: case VT_INT: hr = ToInteger(n, INT32_MIN, INT32_MAX, false, &s, &u); out->lVal = LONG(s); break;
        case VT_UI4: case VT_UINT: hr = ToInteger(n, 0, UINT32_MAX, true, &s, &u); out->ulVal = ULONG(u); break;
        case VT_I8: hr = ToInteger(n, INT64_MIN, INT64_MAX, false, &s, &u); out->llVal = s; break;
        case VT_UI8: hr = ToInteger(n, 0, UINT64_MAX, true, &s, &u); out->ullVal = u; break;
        case VT_BOOL: {
            bool nonzero = n.kind == Number::Real ? n.d != 0 : n.kind == Number::Unsigned ? n.u != 0 : n.i != 0;
            out->boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_R8: out->dblVal = AsDouble(n); break;
        case VT_DATE: {
            double d = AsDouble(n);
            // The range of dates that Automation accepts: years 100 to 9999.
            if (!(d >= -657434.0 && d < 2958466.0)) hr = DISP_E_OVERFLOW;
            out->date = d;
            break;
        }
        case VT_R4: {
            double d = AsDouble(n);
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
            out->fltVal = float(d);
            break;
        }
        case VT_CY: {
            if (n.kind == Number::Currency) {
                out->cyVal.int64 = n.i;
            } else if (n.kind == Number::Real || n.kind == Number::Unsigned) {
                double d = RoundHalfEven(AsDouble(n) * 10000.0);
                if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) hr = DISP_E_OVERFLOW;
                else out->cyVal.int64 = int64_t(d);
            } else {
                if (n.i > INT64_MAX / 10000 || n.i < INT64_MIN / 10000) hr = DISP_E_OVERFLOW;
                else out->cyVal.int64 = n.i * 10000;
            }
            break;
        }
        default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) {
        VariantInit(out);
        return hr;
    }
    out->vt = vt;
    return S_OK;
}

// The value of an object: its default property (DISPID_VALUE).
HRESULT ValueProperty(IDispatch* disp, VARIANT* value) {
    VariantInit(value);
    if (!disp) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                              nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(value);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT Coerce(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    if (!IsScalar(vt)) return DISP_E_BADVARTYPE;
    bool isObject = src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN;
    if (!isObject) return CoerceValue(src, flags, vt, out);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        out->vt = vt;
        out->punkVal = nullptr;
        if (!src.punkVal) return S_OK;
        HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                 reinterpret_cast<void**>(&out->punkVal));
        if (FAILED(hr)) {
            VariantInit(out);
            return hr == E_NOINTERFACE ? E_NOINTERFACE : DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }
    if (src.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = ValueProperty(src.pdispVal, &value);
    if (FAILED(hr)) return hr;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        VARIANT view;
        hr = ViewOf(&value, &view);
        if (SUCCEEDED(hr)) hr = CoerceValue(view, flags, vt, out);
    }
    VariantClear(&value);
    return hr;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!IsValid(pvarg->vt)) return DISP_E_BADVARTYPE;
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
    if (!IsValid(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy;
    HRESULT hr = CopyValue(&copy, pvargSrc);  // a by-reference variant copies as its pointer
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!IsValid(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT view;
    HRESULT hr = ViewOf(pvargSrc, &view);
    if (FAILED(hr)) return hr;
    // Built aside first: the destination may be the source or what it points to.
    VARIANT copy;
    hr = CopyValue(&copy, &view);
    if (FAILED(hr)) return hr;
    if (pvarDest != pvargSrc) {
        hr = VariantClear(pvarDest);
        if (FAILED(hr)) {
            VariantClear(&copy);
            return hr;
        }
    }
    *pvarDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return complat::GuardHr([&]() -> HRESULT {
        if (!pvargDest || !pvarSrc) return E_INVALIDARG;
        if (!IsValid(pvarSrc->vt)) return DISP_E_BADVARTYPE;
        VARIANT view;
        HRESULT hr = ViewOf(pvarSrc, &view);
        if (FAILED(hr)) return hr;
        VARIANT result;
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
