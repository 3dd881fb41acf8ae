// The C declarations of the Linux client header (c_layout.c reports them)
// lay out every type as the C++ declarations of the stand-in run time do.
#include <cstddef>
#include <cstdio>

#include "contract/comobjs_interfaces.h"

extern "C" const size_t comobjs_c_layout[];
extern "C" const size_t comobjs_c_layout_count;

int main() {
    // The union of VARIANT is anonymous in C++; it starts after vt and the reserved words.
    const size_t cxx[] = {
        sizeof(GUID),
        sizeof(VARIANT),
        offsetof(VARIANT, lVal),
        sizeof(DISPPARAMS),
        offsetof(DISPPARAMS, cNamedArgs),
        sizeof(EXCEPINFO),
        offsetof(EXCEPINFO, bstrSource),
        offsetof(EXCEPINFO, pfnDeferredFillIn),
        offsetof(EXCEPINFO, scode),
        sizeof(_OBJECT_COLLECTION_DATA),
        offsetof(_OBJECT_COLLECTION_DATA, idsObjectName),
        offsetof(_OBJECT_COLLECTION_DATA, pclsidObject),
        offsetof(_OBJECT_COLLECTION_DATA, piidObject),
        sizeof(OLECHAR),
        sizeof(HRESULT),
        sizeof(LONG),
        sizeof(VARIANT_BOOL),
    };
    const size_t count = sizeof cxx / sizeof cxx[0];
    if (comobjs_c_layout_count != count) {
        std::printf("FAIL: %zu C figures, %zu C++ figures\n", comobjs_c_layout_count, count);
        return 1;
    }
    int failures = 0;
    for (size_t i = 0; i < count; ++i) {
        if (comobjs_c_layout[i] != cxx[i]) {
            std::printf("FAIL: figure %zu is %zu in C, %zu in C++\n", i, comobjs_c_layout[i], cxx[i]);
            ++failures;
        }
    }
    std::printf("%zu sizes and offsets, %d differ\n", count, failures);
    return failures ? 1 : 0;
}
