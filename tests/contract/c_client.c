/* A C client of the module, built from nothing but what widl makes from
 * comobjs.idl (comobjs_h.h and comobjs_i.c): proof that C clients can use
 * the published header. It talks to the context-ID object through the C
 * vtable only. Activation is registration-free, through
 * c_client.exe.manifest and the module copied next to this program.
 * Prints one line per check and exits with the number of failed checks. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "comobjs_h.h"

static int failures = 0;

static void check(int ok, const char* what, HRESULT hr) {
    printf("%s %s (hr=0x%08lx)\n", ok ? "ok  " : "FAIL", what, (unsigned long)hr);
    if (!ok) {
        ++failures;
    }
}

static int same_text(BSTR got, const OLECHAR* want) {
    UINT length = (UINT)wcslen(want);
    return got != NULL && SysStringLen(got) == length && memcmp(got, want, length * sizeof(OLECHAR)) == 0;
}

int main(void) {
    DIOrvexComObjInit* obj = NULL;
    BSTR value = NULL;
    BSTR got = NULL;
    ULONG refs;
    HRESULT hr = CoInitialize(NULL);
    check(SUCCEEDED(hr), "CoInitialize", hr);
    if (FAILED(hr)) {
        return 1;
    }

    hr = CoCreateInstance(&CLSID_OrvexComObjInit, NULL, CLSCTX_INPROC_SERVER, &IID_DIOrvexComObjInit,
                          (void**)&obj);
    check(hr == S_OK && obj != NULL, "CoCreateInstance(CLSID_OrvexComObjInit, IID_DIOrvexComObjInit)", hr);
    if (obj == NULL) {
        CoUninitialize();
        return failures;
    }

    hr = obj->lpVtbl->get_ContextID(obj, &got);
    check(hr == S_OK && got == NULL, "a new object's ContextID is null", hr);
    SysFreeString(got);
    got = NULL;

    value = SysAllocString(L"Printer-7");
    hr = obj->lpVtbl->put_ContextID(obj, value);
    check(hr == S_OK, "put_ContextID(\"Printer-7\")", hr);
    hr = obj->lpVtbl->get_ContextID(obj, &got);
    check(hr == S_OK && same_text(got, L"Printer-7"), "get_ContextID reads \"Printer-7\" back", hr);
    check(got != value, "get_ContextID hands out a copy", hr);
    printf("     ContextID = \"%ls\"\n", got != NULL ? got : L"(null)");
    SysFreeString(got);
    got = NULL;
    SysFreeString(value);

    hr = obj->lpVtbl->put_ContextID(obj, NULL);
    check(hr == S_OK, "put_ContextID(NULL)", hr);
    hr = obj->lpVtbl->get_ContextID(obj, &got);
    check(hr == S_OK && got == NULL, "ContextID is null again", hr);
    SysFreeString(got);

    hr = obj->lpVtbl->get_ContextID(obj, NULL);
    check(hr == E_POINTER, "get_ContextID(NULL) gives E_POINTER", hr);

    refs = obj->lpVtbl->Release(obj);
    check(refs == 0, "the last Release frees the object", (HRESULT)refs);

    CoUninitialize();
    printf("%d failure(s)\n", failures);
    return failures;
}
