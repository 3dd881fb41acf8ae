// Comparison and concatenation of BSTRs. A null BSTR is the empty text.
//
// With locale 0 the comparison is binary, by code units (flags unused). With
// any other locale it follows the Windows sort rules closely enough for names:
// letters compare without regard to case first (punctuation before digits
// before letters, "-" and "'" ignored), then lower case sorts before upper
// case, then the longer text comes last. Two texts are equal only when they
// are the same code units, or differ only in case under NORM_IGNORECASE.
#include <cstring>

#include "platform/posix/case_fold.h"
#include "platform/windows_api.h"

namespace {

bool IsIgnorable(char16_t c) { return c == u'-' || c == u'\''; }

unsigned Weight(char16_t c) {
    if (c < 0x80) {
        char16_t lower = complat::ToLowerSimple(c);
        if (lower >= u'a' && lower <= u'z') return 0x300 + (lower - u'a');
        if (c >= u'0' && c <= u'9') return 0x200 + (c - u'0');
        return 0x100 + c;
    }
    return 0x400 + complat::ToLowerSimple(c);
}

bool IsLower(char16_t c) { return complat::ToUpperSimple(c) != c; }

HRESULT Order(long difference) { return difference < 0 ? VARCMP_LT : difference > 0 ? VARCMP_GT : VARCMP_EQ; }

HRESULT CompareBinary(const char16_t* a, UINT na, const char16_t* b, UINT nb) {
    UINT common = na < nb ? na : nb;
    for (UINT k = 0; k < common; ++k) {
        if (a[k] != b[k]) return a[k] < b[k] ? VARCMP_LT : VARCMP_GT;
    }
    return Order(long(na) - long(nb));
}

HRESULT CompareLocale(const char16_t* a, UINT na, const char16_t* b, UINT nb, bool ignoreCase) {
    // First level: letters without case, ignorable characters skipped.
    UINT i = 0, j = 0;
    int caseOrder = 0;  // the first difference in case only
    for (;;) {
        while (i < na && IsIgnorable(a[i])) ++i;
        while (j < nb && IsIgnorable(b[j])) ++j;
        if (i == na || j == nb) break;
        unsigned wa = Weight(a[i]), wb = Weight(b[j]);
        if (wa != wb) return wa < wb ? VARCMP_LT : VARCMP_GT;
        if (!caseOrder && a[i] != b[j]) caseOrder = IsLower(a[i]) ? -1 : 1;
        ++i;
        ++j;
    }
    bool aLeft = false, bLeft = false;
    for (; i < na; ++i) aLeft = aLeft || !IsIgnorable(a[i]);
    for (; j < nb; ++j) bLeft = bLeft || !IsIgnorable(b[j]);
    if (aLeft != bLeft) return aLeft ? VARCMP_GT : VARCMP_LT;
    if (!ignoreCase && caseOrder) return Order(caseOrder);
    // Equal so far: only the ignored characters differ.
    if (na != nb) return Order(long(na) - long(nb));
    if (ignoreCase) {
        for (UINT k = 0; k < na; ++k) {
            char16_t x = complat::ToLowerSimple(a[k]), y = complat::ToLowerSimple(b[k]);
            if (x != y) return x < y ? VARCMP_LT : VARCMP_GT;
        }
        return VARCMP_EQ;
    }
    return CompareBinary(a, na, b, nb);
}

}  // namespace

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
    UINT leftLen = SysStringLen(bstrLeft);
    UINT rightLen = SysStringLen(bstrRight);
    const char16_t* left = bstrLeft ? bstrLeft : u"";
    const char16_t* right = bstrRight ? bstrRight : u"";
    if (lcid == 0) return CompareBinary(left, leftLen, right, rightLen);
    return CompareLocale(left, leftLen, right, rightLen, (dwFlags & NORM_IGNORECASE) != 0);
}

HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, BSTR* pbstrResult) {
    if (!pbstrResult) return E_INVALIDARG;
    *pbstrResult = nullptr;
    UINT leftBytes = SysStringByteLen(bstrLeft);
    UINT rightBytes = SysStringByteLen(bstrRight);
    if (rightBytes > 0xFFFFFFFFu - leftBytes) return E_OUTOFMEMORY;
    // Joined byte for byte, so odd byte lengths survive.
    BSTR joined = SysAllocStringByteLen(nullptr, leftBytes + rightBytes);
    if (!joined) return E_OUTOFMEMORY;
    auto* bytes = reinterpret_cast<unsigned char*>(joined);
    if (leftBytes) std::memcpy(bytes, bstrLeft, leftBytes);
    if (rightBytes) std::memcpy(bytes + leftBytes, bstrRight, rightBytes);
    *pbstrResult = joined;
    return S_OK;
}
