// Comparison and concatenation of BSTRs. A null BSTR is the empty text.
// The comparison is by code units (after case folding for NORM_IGNORECASE);
// when one text is a prefix of the other, the shorter comes first. Lower-case
// folding keeps punctuation such as "_" ahead of letters, as the Windows
// locales sort it.
#include <cstring>

#include "platform/posix/case_fold.h"
#include "platform/windows_api.h"

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
    UINT leftLen = SysStringLen(bstrLeft);
    UINT rightLen = SysStringLen(bstrRight);
    bool ignoreCase = (dwFlags & NORM_IGNORECASE) != 0;
    UINT common = leftLen < rightLen ? leftLen : rightLen;
    for (UINT k = 0; k < common; ++k) {
        char16_t a = bstrLeft[k];
        char16_t b = bstrRight[k];
        if (ignoreCase) {
            a = complat::ToLowerSimple(a);
            b = complat::ToLowerSimple(b);
        }
        if (a != b) return a < b ? VARCMP_LT : VARCMP_GT;
    }
    if (leftLen == rightLen) return VARCMP_EQ;
    return leftLen < rightLen ? VARCMP_LT : VARCMP_GT;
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
